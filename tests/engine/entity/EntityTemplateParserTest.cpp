/*
 * Feeds template texts to the parser and compares the resulting library, or the exact error
 * message, with what is expected. Most tests load a text into a library, fetch a template by name
 * and inspect its component prototypes, the fields marked as set, the recorded removals and the
 * parameter bindings. Others skip the template grammar and parse a single value straight into a
 * test object. Errors are compared as whole messages with source line, marker, line number and
 * stream name. The tests that go on to instantiate a template first clear the shared entity
 * database and shut it down at the end.
 */
#include "support/EntityTemplateSupport.h"

#include "engine/entity/EntityDatabase.h"

#include "support/EntitySupport.h"
#include "support/ParserSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace kjtest;
using kj::EntityTemplate;
using kj::EntityTemplateParser;

namespace {

constexpr uint32_t kParticle = ParticleComponent::s_typeId;
constexpr uint32_t kLineForce = ParticleLineForceComponent::s_typeId;
constexpr uint32_t kLocalForce = ParticleLocalForceComponent::s_typeId;

// The marked fields of an entry, by their names.
std::vector<std::string> markedFields(const EntityTemplate::ComponentEntry& entry)
{
    // The names come in the order of the class's field table, not in that of the text: a body that
    // assigns localTime before random still lists random first.
    std::vector<std::string> names;
    const kj::RTTIFieldList& fields = entry.type->fields();
    for (int i = 0; i < fields.count(); ++i)
        if (entry.isFieldSet(i))
            names.emplace_back(fields[i].name);
    return names;
}

// Every binding points into one of the template's prototypes.
void expectBindingsInsidePrototypes(const EntityTemplate& entityTemplate)
{
    // A null result means that every target lies inside a prototype. The failure message reads
    // through the pointer, which works because gtest builds the message only when the check fails,
    // that is, when the pointer is not null.
    const EntityTemplate::ParamBinding* outside = kjtest::bindingOutsidePrototypes(entityTemplate);
    EXPECT_EQ(outside, nullptr) << "binding of " << outside->paramField->name << " points outside the prototypes";
}

// The registered name of a component class.
std::string componentName(uint32_t typeId)
{
    // The table is indexed by type id, so the id must be within it. Tests use this to write texts
    // with many different components without listing their names.
    return kjtest::kComponentClasses[typeId].type()->name;
}

// Reads a value of T with the template parser, for a template with the given parameter struct.
template <class T>
void parseValueInto(T& object, EntityTemplate& entityTemplate, const std::string& text,
                    EntityTemplateParser* parser = nullptr)
{
    // A caller that passes its own parser keeps that parser's scratch buffers from one value to
    // the next; without one, every call starts with a new parser.
    EntityTemplateParser own;
    EntityTemplateParser& used = parser ? *parser : own;
    used.setSource("test.txt", text.c_str());
    used.parseValue(entityTemplate, &object, kj::typeOf<T>());
    // parseValue stops at the end of one value, so text left behind it would go unnoticed without
    // this check.
    EXPECT_EQ(used.getToken().kind, kj::TokenType::EndOfStream) << "text left after the value: " << text;
}

template <class T>
std::string valueError(const std::string& text, const kj::RTTITypeClass* params = nullptr)
{
    EntityTemplate entityTemplate("T");
    // With a null struct any '#' reference is refused because the template has no parameters; with
    // a struct, the reference is checked against its fields.
    entityTemplate.paramsType = params;
    T object;
    return errorOf([&] { parseValueInto(object, entityTemplate, text); });
}

} // namespace

TEST(EntityTemplateParser, ReadsComponentsAndMarksTheFieldsTheyAssign)
{
    auto library = loadText("Fire {\n"
                            "    TransformComponent {}\n"
                            "    ParticleComponent { isEnabled = true localTime = 0.5 random = 3 }\n"
                            "}\n");
    ASSERT_EQ(library->count(), 1);
    EntityTemplate* fire = library->getTemplate("Fire");
    ASSERT_NE(fire, nullptr);
    EXPECT_STREQ(fire->name.cStr(), "Fire");
    EXPECT_EQ(fire->paramsType, nullptr);
    ASSERT_EQ(fire->components.count(), 2);
    EXPECT_EQ(fire->components[0].type, kj::typeOf<TransformComponent>());
    EXPECT_EQ(fire->components[1].type, kj::typeOf<ParticleComponent>());
    // An empty body still adds the component, with its defaults, but marks no field. The marks
    // tell an assigned field from one that merely holds its default.
    EXPECT_TRUE(markedFields(fire->components[0]).empty());
    EXPECT_EQ(markedFields(fire->components[1]), (std::vector<std::string>{"isEnabled", "random", "localTime"}));

    const ParticleComponent* particle = prototypeOf<ParticleComponent>(fire);
    ASSERT_NE(particle, nullptr);
    EXPECT_TRUE(particle->isEnabled);
    // The text does not name this field, so it keeps its default and is missing from the marked
    // fields above.
    EXPECT_FALSE(particle->isVisible);
    EXPECT_EQ(particle->localTime, 0.5f);
    EXPECT_EQ(particle->random, 3);
    EXPECT_TRUE(fire->removedTypeIds.isEmpty());
    EXPECT_TRUE(fire->bindings.isEmpty());
}

TEST(EntityTemplateParser, ABodyChangesOnlyTheFieldsItAssigns)
{
    auto library = loadText("Base {\n"
                            "  ParticleComponent { isEnabled = true random = 2 localTime = 1 }\n"
                            "  ParticleLineForceComponent { force = 3 }\n"
                            "}\n"
                            "Child : Base { ParticleComponent { random = 5 } }\n"
                            "// the same component twice in one template: the second body edits the first\n"
                            "Twice { ParticleComponent { random = 1 localTime = 2 } ParticleComponent { random = 4 } }\n");
    const ParticleComponent* child = prototypeOf<ParticleComponent>(library->getTemplate("Child"));
    ASSERT_NE(child, nullptr);
    // The child starts from a copy of the base's prototypes and its body writes random alone: 5
    // replaces 2, while isEnabled and localTime = 1 come from Base.
    EXPECT_TRUE(child->isEnabled);
    EXPECT_EQ(child->random, 5);
    EXPECT_EQ(child->localTime, 1.0f);
    const auto* line = prototypeOf<ParticleLineForceComponent>(library->getTemplate("Child"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->force, 3.0f);
    // The base is untouched and does not share its prototypes.
    const ParticleComponent* base = prototypeOf<ParticleComponent>(library->getTemplate("Base"));
    // With a shared prototype the child's 5 would show up here.
    EXPECT_EQ(base->random, 2);
    EXPECT_NE(base, child);

    EntityTemplate* twice = library->getTemplate("Twice");
    ASSERT_EQ(twice->components.count(), 1);
    EXPECT_EQ(prototypeOf<ParticleComponent>(twice)->random, 4);
    EXPECT_EQ(prototypeOf<ParticleComponent>(twice)->localTime, 2.0f);
}

TEST(EntityTemplateParser, RemoveDropsInheritedAndEarlierComponents)
{
    auto library = loadText("Base { ParticleComponent { random = 2 } TransformComponent {} }\n"
                            "Bare : Base { ParticleComponent { REMOVE } }\n"
                            "Again : Bare { ParticleComponent { localTime = 4 } }\n"
                            "Undone { ParticleComponent { random = 1 } ParticleComponent { REMOVE } }\n"
                            "Never { HealthComponent { REMOVE } }\n");
    EntityTemplate* bare = library->getTemplate("Bare");
    ASSERT_EQ(bare->components.count(), 1);
    EXPECT_EQ(prototypeOf<ParticleComponent>(bare), nullptr);
    // The removal is recorded as well as carried out: the inherited prototype is gone, and its
    // type id stays in the template's list of removed types.
    EXPECT_EQ(bare->removedTypeIds.count(), 1);
    EXPECT_EQ(bare->removedTypeIds[0], int(kParticle));

    // Named again on top of the removal it comes back with its defaults.
    EntityTemplate* again = library->getTemplate("Again");
    const ParticleComponent* particle = prototypeOf<ParticleComponent>(again);
    ASSERT_NE(particle, nullptr);
    // The value is 0 and not Base's 2, because the direct base is Bare, where the component no
    // longer exists. A new prototype is made, and naming the component also drops the record of
    // its removal.
    EXPECT_EQ(particle->random, 0);
    EXPECT_EQ(particle->localTime, 4.0f);
    EXPECT_TRUE(again->removedTypeIds.isEmpty());

    EXPECT_TRUE(library->getTemplate("Undone")->components.isEmpty());
    EntityTemplate* never = library->getTemplate("Never");
    EXPECT_TRUE(never->components.isEmpty());
    // Removing a component that was never there is no error, and it is recorded all the same.
    EXPECT_EQ(never->removedTypeIds.count(), 1);
}

TEST(EntityTemplateParser, LaterTemplatesOfOneNameWin)
{
    auto library = loadText("Rock { ParticleComponent { random = 1 } }\n"
                            "Rock { ParticleComponent { random = 2 } }\n"
                            "Pebble : Rock {}\n");
    // Both templates named Rock stay in the library. A lookup by name finds the later one, and a
    // base name is resolved the same way, so Pebble gets 2 as well.
    EXPECT_EQ(library->count(), 3);
    EXPECT_EQ(prototypeOf<ParticleComponent>(library->getTemplate("Rock"))->random, 2);
    EXPECT_EQ(prototypeOf<ParticleComponent>(library->getTemplate("Pebble"))->random, 2);
    int rocks = 0;
    // Goes through the entries themselves, since a lookup by name can show only one of the two.
    for (const auto& entry : library->templates())
        rocks += std::string(entry.key.cStr()) == "Rock";
    EXPECT_EQ(rocks, 2);
}

TEST(EntityTemplateParser, EmptyTextsAddNothing)
{
    for (const char* text : {"", "   \n\n", "// a comment\n/* and a\n block */\n"}) {
        SCOPED_TRACE(text);
        auto library = loadText(text);
        ASSERT_NE(library.get(), nullptr);
        EXPECT_EQ(library->count(), 0);
    }
    // A template with an empty body still counts as a template; it just has no components.
    auto empty = loadText("Nothing {}\n");
    ASSERT_NE(empty->getTemplate("Nothing"), nullptr);
    EXPECT_TRUE(empty->getTemplate("Nothing")->components.isEmpty());
}

TEST(EntityTemplateParser, StreamsShareOneLibraryInOrder)
{
    std::string sounds = "Crackle { SoundComponent {} ParticleComponent { random = 6 } }\n";
    std::string objects = "Fire : Crackle { ParticleComponent { localTime = 1 } }\n";
    kj::Array<kj::AutoPtr<kj::InStream>> streams;
    streams.append(kj::AutoPtr<kj::InStream>(new NamedTextStream("Entities/Sounds.txt", sounds)));
    streams.append(kj::AutoPtr<kj::InStream>(new NamedTextStream("Entities/Objects.txt", objects)));
    EntityTemplateParser parser;
    // The streams are read in array order into one library, so Fire can name a base that an
    // earlier stream defines.
    auto library = parser.loadLibrary(streams);
    EXPECT_EQ(library->count(), 2);
    const ParticleComponent* fire = prototypeOf<ParticleComponent>(library->getTemplate("Fire"));
    ASSERT_NE(fire, nullptr);
    EXPECT_EQ(fire->random, 6);
    EXPECT_EQ(fire->localTime, 1.0f);
    EXPECT_NE(library->getTemplate("Fire")->findComponent(SoundComponent::s_typeId), nullptr);

    // An error names the stream it is in; a later stream's template is no base of an earlier one.
    std::string broken = "Smoke : Fire { ParticleComponent { random = many } }\n";
    std::string early = "Early : Late {}\n";
    std::string late = "Late {}\n";
    // Columns count from 0: 44 characters stand before 'many', which is 4 long. The substr drops
    // the final newline because the message shows the source line without it. The same parser is
    // used again here after a load that succeeded.
    EXPECT_EQ(errorOf([&] {
                  kj::Array<kj::AutoPtr<kj::InStream>> both;
                  both.append(kj::AutoPtr<kj::InStream>(new NamedTextStream("Entities/Sounds.txt", sounds)));
                  both.append(kj::AutoPtr<kj::InStream>(new NamedTextStream("Entities/Objects.txt", objects)));
                  both.append(kj::AutoPtr<kj::InStream>(new NamedTextStream("Entities/Smoke.txt", broken)));
                  parser.loadLibrary(both);
              }),
              located("expecting integer literal, got identifier 'many'", broken.substr(0, broken.size() - 1), 44, 4,
                      1, "Entities/Smoke.txt"));
    // The base is looked up only when the token after its name has been read, so the marker stands
    // under the brace at column 13 and not under 'Late' at column 8.
    EXPECT_EQ(errorOf([&] {
                  kj::Array<kj::AutoPtr<kj::InStream>> order;
                  order.append(kj::AutoPtr<kj::InStream>(new NamedTextStream("A.txt", early)));
                  order.append(kj::AutoPtr<kj::InStream>(new NamedTextStream("B.txt", late)));
                  parser.loadLibrary(order);
              }),
              located("invalid base template Late for Early", "Early : Late {}", 13, 1, 1, "A.txt"));
}

// Every message of the template grammar, with its location.
TEST(EntityTemplateParser, MalformedTemplateTable)
{
    struct Case {
        std::string text;
        std::string message;
    };
    auto one = [](const std::string& text, const std::string& message, int column, int length) {
        return Case{text, located(message, text, column, length)};
    };
    // The marker shows the token the parser has reached when it refuses. For a token of the wrong
    // kind that is the culprit itself; for a bad name it is often a later one: in "T<NoSuchStruct>
    // {}" the name starts at column 2, but the name and '>' have both been read, so the marker is
    // at column 16. At the end of the text the token is empty and the length is 0. ComponentBase
    // itself is refused too, because a component must be derived from it.
    const std::vector<Case> cases = {
        one("{ }", "unexpected token inside template file: '{'", 0, 1),
        one("T { } 42", "unexpected token inside template file: '42'", 6, 2),
        one("T<NoSuchStruct> {}", "unknown entity parameter struct 'NoSuchStruct'", 16, 1),
        one("T<TestMode> {}", "entity parameter template 'TestMode' must be a struct", 12, 1),
        one("T<> {}", "expecting identifier, got '>'", 2, 1),
        one("T<TemplateSpawnParams {}", "expecting token '>', got '{'", 22, 1),
        one("T : Missing {}", "invalid base template Missing for T", 12, 1),
        one("Child : Later {} Later {}", "invalid base template Later for Child", 14, 1),
        one("A {} T : A, {}", "expecting identifier, got '{'", 12, 1),
        one("T", "expecting token '{', got ''", 1, 0),
        one("T { 5 }", "unexpected token inside Entity: '5'", 4, 1),
        one("T { TransformComponent {} ", "unexpected token inside Entity: ''", 26, 0),
        one("T { Nope {} }", "got component of unknown type: Nope", 10, 1),
        one("T { Component {} }", "got component of unknown type: Component", 15, 1),
        one("T { TransformComponent }", "expecting token '{', got '}'", 23, 1),
        one("T { TemplateSpawnParams {} }",
            "component TemplateSpawnParams is invalid type, must be derived from ComponentBase", 25, 1),
        one("T { ComponentBase {} }", "component ComponentBase is invalid type, must be derived from ComponentBase",
            19, 1),
        one("T { i32 {} }", "component i32 is invalid type, must be derived from ComponentBase", 9, 1),
        one("T { ParticleComponent { 5 } }", "unexpected token inside Component: '5'", 24, 1),
        one("T { ParticleComponent {", "unexpected token inside Component: ''", 23, 0),
        one("T { ParticleComponent { nope = 1 } }", "unknown field ParticleComponent:nope", 31, 1),
        one("T { ParticleComponent { random 1 } }", "expecting token '=', got '1'", 31, 1),
        one("T { ParticleComponent { REMOVE x } }", "expecting token '}', got identifier 'x'", 31, 1),
        one("T { ParticleComponent { REMOVE = 1 } }", "expecting token '}', got '='", 31, 1),
        one("T { ParticleComponent { isEnabled = 3 } }", "expecting boolean value, got '3'", 36, 1),
        one("T { ParticleComponent { localTime = 'slow' } }", "expecting float literal, got 'slow'", 36, 4),
        one("T { ParticleComponent { requiredFlags = 1 } }", "trying to parse unsupported type u32", 40, 1),
        one("T { ParticleComponent { random = #count } }",
            "template T references parameters, but doesn't have a params struct defined", 40, 1),
        one("T<TemplateSpawnParams> { ParticleComponent { random = #missing } }",
            "invalid parameter TemplateSpawnParams.missing referenced", 63, 1),
        one("T<TemplateSpawnParams> { ParticleComponent { random = #force } }",
            "invalid parameter TemplateSpawnParams.force type (float vs i32)", 61, 1),
        one("T<TemplateSpawnParams> { ParticleComponent { random = # } }", "expecting identifier, got '}'", 56, 1),
        // Several lines and tabs: the line of the token, the marker keeping the tabs.
        {"Fire {\n\tParticleComponent {\n\t\tlocalTime = fast\n\t}\n}\n",
         located("expecting float literal, got identifier 'fast'", "\t\tlocalTime = fast", 14, 4, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(loadError(c.text), c.message);
    }
}

// Bytes that are no printable text show as "\xHH"; valid UTF-8 stays as it is.
TEST(EntityTemplateParser, UnprintableBytesAreEscapedInErrors)
{
    const std::string utf8 = "Wolf { ParticleComponent { random = '\xc3\xa9' } }";
    // An escaped byte takes up four characters in the shown line, so its marker grows from one
    // caret to four. The valid two-byte character is shown unchanged and its marker counts bytes,
    // hence the length of 2. Escaping also keeps a control sequence in a file from reaching the
    // terminal that prints the error.
    const std::pair<std::string, std::string> cases[] = {
        {"T\xff { }", "Parse error in test.txt:1:\n"
                      "  expecting token '{', got '\\xff'\n"
                      "> T\\xff { }\n"
                      ">  ^^^^\n"},
        {"T {}\n\x1b[31mRed {}", "Parse error in test.txt:2:\n"
                                 "  unexpected token inside template file: '\\x1b'\n"
                                 "> \\x1b[31mRed {}\n"
                                 "> ^^^^\n"},
        {utf8, located("expecting integer literal, got '\xc3\xa9'", utf8, 36, 2)},
    };
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(message);
        EXPECT_EQ(loadError(text), message);
    }
}

TEST(EntityTemplateParser, MoreComponentsThanAnEntityHoldsIsAnError)
{
    // 49 components named in one body: the 49th is refused at its body.
    std::string text = "Big {\n";
    // The bound is inclusive on purpose: ids 0 to 48 make 49 components. They have to be different
    // ones, because a repeated name would edit the existing prototype and add nothing to the
    // count.
    for (uint32_t t = 0; t <= uint32_t(kj::Entity::kMaxComponents); ++t)
        text += "  " + componentName(t) + " {}\n";
    text += "}\n";
    std::string last = "  " + componentName(uint32_t(kj::Entity::kMaxComponents)) + " {}";
    EXPECT_EQ(loadError(text), located("too many components in template Big (an entity holds at most 48)", last,
                                       int(last.size()) - 1, 1, kj::Entity::kMaxComponents + 2));

    // 48 are fine.
    std::string full = "Full {\n";
    for (uint32_t t = 0; t < uint32_t(kj::Entity::kMaxComponents); ++t)
        full += "  " + componentName(t) + " {}\n";
    full += "}\n";
    EXPECT_EQ(loadText(full)->getTemplate("Full")->components.count(), kj::Entity::kMaxComponents);

    // Two bases of 30 components each, 60 in all, are refused before the body.
    std::string merged = "A {";
    for (uint32_t t = 0; t < 30; ++t)
        merged += " " + componentName(t) + " {}";
    merged += " }\nB {";
    for (uint32_t t = 30; t < 60; ++t)
        merged += " " + componentName(t) + " {}";
    merged += " }\nC : A, B { ParticleComponent {} }\n";
    // Column 9 is the brace that opens the body. The 60 inherited components are refused there,
    // before the one in the body is looked at.
    EXPECT_EQ(loadError(merged), located("too many components in template C (an entity holds at most 48)",
                                         "C : A, B { ParticleComponent {} }", 9, 1, 3));
}

TEST(EntityTemplateParser, ParametersBindFieldsOfThePrototypes)
{
    auto library = loadText("Spark<TemplateSpawnParams> {\n"
                            "  ParticleComponent { random = #count particleCountMultiplier = #force\n"
                            "                      isEnabled = #enabled localTime = 2 }\n"
                            "  ParticleLocalForceComponent { localForce = #force }\n"
                            "}\n"
                            "Child : Spark { ParticleComponent { localTime = 3 } }\n");
    EntityTemplate* spark = library->getTemplate("Spark");
    EXPECT_EQ(spark->paramsType, kj::typeOf<SpawnParams>());
    // Each '#' reference gives one binding, in the order of the text. The parameter force is used
    // twice and so has two bindings with different targets.
    ASSERT_EQ(spark->bindings.count(), 4);
    const ParticleComponent* particle = prototypeOf<ParticleComponent>(spark);
    const auto* local = prototypeOf<ParticleLocalForceComponent>(spark);
    // The target is the plain address of a field inside the prototype. A prototype must therefore
    // neither move nor be freed while a binding refers to it.
    EXPECT_EQ(spark->bindings[0].target, &particle->random);
    EXPECT_EQ(spark->bindings[0].paramField, kj::typeOf<SpawnParams>()->findField("count"));
    EXPECT_EQ(spark->bindings[0].fieldType, kj::typeOf<int32_t>());
    EXPECT_EQ(spark->bindings[1].target, &particle->particleCountMultiplier);
    EXPECT_EQ(spark->bindings[2].target, &particle->isEnabled);
    EXPECT_EQ(spark->bindings[3].target, &local->localForce);
    // A bound field keeps its value in the prototype and counts as set.
    EXPECT_EQ(particle->random, 0);
    // Three of these fields are bound and localTime is assigned a literal; both ways of giving a
    // value mark the field.
    EXPECT_EQ(markedFields(spark->components[0]),
              (std::vector<std::string>{"isEnabled", "random", "localTime", "particleCountMultiplier"}));

    // Bindings are not inherited, nor is the parameter struct.
    EntityTemplate* child = library->getTemplate("Child");
    // The base's targets are addresses inside the base's own prototypes. Taken over unchanged,
    // they would make the child write into the wrong template.
    EXPECT_TRUE(child->bindings.isEmpty());
    EXPECT_EQ(child->paramsType, nullptr);
}

TEST(EntityTemplateParser, ABindingGoesWithTheComponentARemoveDeletes)
{
    auto library = loadText("Spark<TemplateSpawnParams> {\n"
                            "  ParticleLocalForceComponent { localForce = #force }\n"
                            "  ParticleComponent { random = #count isEnabled = #enabled REMOVE }\n"
                            "  ParticleComponent { localTime = 3 }\n"
                            "  ParticleLineForceComponent { force = #force }\n"
                            "  ParticleLineForceComponent { REMOVE }\n"
                            "}\n");
    EntityTemplate* spark = library->getTemplate("Spark");
    // The text makes four bindings. Two go when the ParticleComponent is removed and one goes with
    // the ParticleLineForceComponent, which leaves the one for localForce. A binding left behind
    // would point into a deleted prototype.
    ASSERT_EQ(spark->bindings.count(), 1);
    EXPECT_EQ(spark->bindings[0].target, &prototypeOf<ParticleLocalForceComponent>(spark)->localForce);
    expectBindingsInsidePrototypes(*spark);

    // Applying the parameters writes only into the live prototypes.
    kj::EntityDatabase::clear();
    SpawnParams params;
    params.force = 2.5f;
    params.count = 7;
    params.enabled = true;
    kj::Entity* entity = spark->instantiate(kj::EntityDatabase::getTransaction(), 1, &params);
    const auto* particle = entity->getComponent<ParticleComponent>();
    ASSERT_NE(particle, nullptr);
    // The parameters hold 7 and true, yet neither arrives: those bindings belonged to the removed
    // prototype, and the later body that brings the component back assigns only localTime.
    EXPECT_EQ(particle->random, 0);
    EXPECT_FALSE(particle->isEnabled);
    EXPECT_EQ(particle->localTime, 3.0f);
    EXPECT_EQ(entity->getComponent<ParticleLocalForceComponent>()->localForce, 2.5f);
    EXPECT_FALSE(entity->hasComponent<ParticleLineForceComponent>());
    kj::EntityDatabase::shutdown();
}

TEST(EntityTemplateParser, BindingsSurviveTheGrowthOfTheComponentList)
{
    // The first prototype is bound, then enough components follow to grow the list many times.
    std::string text = "Many<TemplateSpawnParams> {\n  ParticleComponent { random = #count }\n";
    // Types 0 to 39 come between the two bound components. The expected total of 42 stays under
    // the limit of 48, and it holds only because neither bound component is among these forty; a
    // repeated name would not add an entry.
    for (uint32_t t = 0; t < 40; ++t)
        text += "  " + componentName(t) + " {}\n";
    text += "  ParticleLocalForceComponent { localForce = #force }\n}\n";
    auto library = loadText(text);
    EntityTemplate* many = library->getTemplate("Many");
    ASSERT_EQ(many->components.count(), 42);
    ASSERT_EQ(many->bindings.count(), 2);
    expectBindingsInsidePrototypes(*many);
    // This binding was made before the list grew. It is still right only if growth moves the
    // list's entries and leaves the prototypes where they are.
    EXPECT_EQ(many->bindings[0].target, &prototypeOf<ParticleComponent>(many)->random);

    kj::EntityDatabase::clear();
    SpawnParams params;
    params.count = 11;
    params.force = -1.0f;
    kj::Entity* entity = many->instantiate(kj::EntityDatabase::getTransaction(), 5, &params);
    EXPECT_EQ(entity->componentCount(), 42);
    EXPECT_EQ(entity->getComponent<ParticleComponent>()->random, 11);
    EXPECT_EQ(entity->getComponent<ParticleLocalForceComponent>()->localForce, -1.0f);
    kj::EntityDatabase::shutdown();
}

TEST(EntityTemplateParser, ParameterReferencesInsideNestedValues)
{
    // Inside a class body that is part of the object the reference binds; anywhere the value is
    // copied or may move (containers, pointees, optional values) it is refused.
    EntityTemplate entityTemplate("T");
    entityTemplate.paramsType = kj::typeOf<SpawnParams>();
    kjtest::AllKinds object;
    // The member base is held by value, so its fields have a fixed place in the object and can be
    // bound like direct ones. One parameter may be bound more than once, as count is here.
    parseValueInto(object, entityTemplate, "{ base = { state = #count speed = #force } i32 = #count f = 2 }");
    ASSERT_EQ(entityTemplate.bindings.count(), 3);
    EXPECT_EQ(entityTemplate.bindings[0].target, &object.base.m_state);
    EXPECT_EQ(entityTemplate.bindings[1].target, &object.base.speed);
    EXPECT_EQ(entityTemplate.bindings[2].target, &object.i32);
    EXPECT_EQ(object.f, 2.0f);
    EXPECT_EQ(object.base.m_state, 7); // keeps its value

    const kj::RTTITypeClass* params = kj::typeOf<SpawnParams>();
    const char* refused = "parameter count referenced inside a container, pointer or optional value";
    struct Case {
        const char* text;
        int column;
    };
    // The three cases are a map value, an optional value and a pointee. The marker is on the token
    // after the reference: in the first case '#' is at column 28, but the error points to the
    // brace at column 35.
    const Case cases[] = {
        {"{ named = { 'a' : { state = #count } } }", 35},
        {"{ maybeBase = { state = #count } }", 31},
        {"{ shape = { id = #count } }", 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(valueError<Holders>(c.text, params), located(refused, c.text, c.column, 1));
    }
    EXPECT_EQ(valueError<kjtest::AllKinds>("{ bases = [{ state = #count }] }", params),
              located(refused, "{ bases = [{ state = #count }] }", 28, 1));
    // "#" stands only for an assigned field's value, not for a container's element.
    EXPECT_EQ(valueError<kjtest::AllKinds>("{ ints = [#count] }", params),
              located("expecting integer literal, got '#'", "{ ints = [#count] }", 10, 1));
}

TEST(EntityTemplateParser, ValuesOfEveryKindInsideTemplates)
{
    EntityTemplate entityTemplate("T");
    kjtest::AllKinds all;
    parseValueInto(all, entityTemplate,
                   "{ i32 = -4 u8 = 300 flag = TRUE f = 1 d = 0.25 text = 'a  b' mode = Auto small = Big\n"
                   "  triple = [1 2] ints = [3 4] nested = [[1] []] bases = [{ state = 1 }]\n"
                   "  table = { 'one' : 1 'two' : 2 } lists = { 3 : ['x' 'y'] 4 : [] }\n"
                   "  maybe = 12 maybeText = 'here' shape = Circle { id = 4 radius = 2.5 } shared = { id = 6 }\n"
                   "  base = { speed = 9 } }");
    EXPECT_EQ(all.i32, -4);
    // 300 does not fit into eight bits. It is no error; the low byte is kept, 300 - 256 = 44.
    EXPECT_EQ(all.u8, 44);
    EXPECT_TRUE(all.flag);
    EXPECT_EQ(all.d, 0.25);
    // A run of blanks inside a string literal comes out as a single blank.
    EXPECT_STREQ(all.text.cStr(), "a b");
    EXPECT_EQ(all.mode, kjtest::TestMode::Auto);
    EXPECT_EQ(all.small, kjtest::SmallEnum::Big);
    // The text does not name this field, so it must still hold the value it had before the parse.
    EXPECT_EQ(all.afterSmall, 0x5A);
    EXPECT_EQ(all.triple[1], 2.0f);
    // The text gives two of the three elements. The third keeps the value it had and is not set to
    // zero; a fourth would be an error.
    EXPECT_EQ(all.triple[2], 9.0f);
    ASSERT_EQ(all.ints.count(), 2);
    ASSERT_EQ(all.nested.count(), 2);
    EXPECT_EQ(all.bases[0].m_state, 1);
    EXPECT_EQ(*all.table.find("two"), 2);
    EXPECT_EQ(all.lists.find(3)->count(), 2);
    EXPECT_EQ(all.maybe.value(), 12);
    EXPECT_STREQ(all.maybeText.value().cStr(), "here");
    // The type name in front of the brace chooses the class to create, so a field declared as a
    // pointer to Shape ends up owning a Circle.
    const auto* circle = dynamic_cast<const kjtest::Circle*>(all.shape.get());
    ASSERT_NE(circle, nullptr);
    EXPECT_EQ(circle->radius, 2.5f);
    EXPECT_EQ(all.shared->id, 6);
    EXPECT_EQ(all.base.speed, 9.0f);
    EXPECT_EQ(all.base.m_state, 7);

    // Owning pointers also take a string literal (a pointee String) and "[" (a pointee's own value).
    Holders pointers;
    parseValueInto(pointers, entityTemplate, "{ text = 'hello  world' list = [1 2 3] shape = { id = 3 } }");
    ASSERT_NE(pointers.text.get(), nullptr);
    EXPECT_STREQ(pointers.text->cStr(), "hello world");
    ASSERT_NE(pointers.list.get(), nullptr);
    EXPECT_EQ(pointers.list->count(), 3);
    EXPECT_EQ((*pointers.list)[2], 3);
    // Without a type name the declared pointee class itself is created. typeid checks the exact
    // class, which a dynamic_cast would not.
    EXPECT_EQ(typeid(*pointers.shape), typeid(kjtest::Shape));
    EXPECT_EQ(pointers.shape->id, 3);
}

TEST(EntityTemplateParser, MalformedValueTable)
{
    struct Case {
        std::string text;
        std::string message;
    };
    auto at = [](const std::string& text, const std::string& message, int column, int length) {
        return Case{text, located(message, text, column, length)};
    };
    // An owning pointer accepts a string literal, '{', '[' or a type name; a bare number is none
    // of these, whatever the pointee. A string literal makes a String, which is then refused for
    // shape because String is not derived from Shape.
    const std::vector<Case> pointerCases = {
        at("{ shape = 'x' }", "invalid type 'String' (must be derived from Shape)", 10, 1),
        at("{ shape = 5 }", "expecting either '{', '[' or type identifier", 10, 1),
        at("{ shape = Nope {} }", "unknown type 'Nope' (must be a registered object)", 15, 1),
        at("{ shape = TemplateNestF {} }", "invalid type 'TemplateNestF' (must be derived from Shape)", 24, 1),
        at("{ raw = 1 }", "pointer to unsupported type Shape", 8, 1),
        at("{ text = 5 }", "expecting either '{', '[' or type identifier", 9, 1),
        at("{ text = { } }", "expecting string literal, got '{'", 9, 1),
        at("{ 5 = 1 }", "unexpected token '5' when parsing type TemplateHolders", 2, 1),
    };
    for (const Case& c : pointerCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(valueError<Holders>(c.text), c.message);
    }
    // Enum names are case-sensitive, so 'auto' fails although 'Auto' is accepted, while booleans
    // also take TRUE. The array error stands under the fourth element, the first that has no
    // place.
    const std::vector<Case> kindCases = {
        // The base grammar's two messages without a location.
        {"{ base = { nope = 1 } }", "field 'nope' not found in object 'Base'"},
        {"{ mode = auto }", "invalid enum value 'auto' for 'TestMode'"},
        at("{ triple = [1 2 3 4] }", "maximum array size (3) exceeded!", 18, 1),
        at("{ wide = 1 }", "trying to parse unsupported type i64", 9, 1),
        at("{ table = { 'a' 1 } }", "expecting token ':', got '1'", 16, 1),
        at("{ mode = 4 }", "expecting identifier, got '4'", 9, 1),
    };
    for (const Case& c : kindCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(valueError<kjtest::AllKinds>(c.text), c.message);
    }

    std::string deep;
    // Opens 2000 levels and closes none, far beyond the limit of 256, so the parser has to stop
    // with an error and not recurse until the stack runs out. The text is a single line of 18000
    // characters, which is why the check only searches for the phrase and prints just the first
    // 200 characters on failure.
    for (int i = 0; i < 2000; ++i)
        deep += "{ next = ";
    std::string error = valueError<kjtest::Node>(deep);
    EXPECT_NE(error.find("maximum nesting depth (256) exceeded!"), std::string::npos) << error.substr(0, 200);
}

TEST(EntityTemplateParser, NestedKeyValueContainersBorrowScratchBuffersThatStayPut)
{
    const std::string text = "{ a = { 'one' : { b = { 1 : { c = { 2 : { d = { 3 : { e = { 4 : {\n"
                             "          f = { 5 : { value = 42 } 6 : { value = 43 } } } } } } } } } } }\n"
                             "        'two' : { } }\n"
                             "  names = { 'k' : 'v' 'l' : 'w' } }";
    EntityTemplate entityTemplate("T");
    // One parser serves all three parses below, so that its buffers can be compared before and
    // after them.
    EntityTemplateParser parser;
    {
        NestTop top;
        parseValueInto(top, entityTemplate, text, &parser);
        const NestA* one = top.a.find("one");
        ASSERT_NE(one, nullptr);
        const NestE* e = one->b.find(1)->c.find(2)->d.find(3)->e.find(4);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->f.find(5)->value, 42);
        EXPECT_EQ(e->f.find(6)->value, 43);
        // The outer pair after the deep one was read through its old key and value room.
        ASSERT_NE(top.a.find("two"), nullptr);
        EXPECT_EQ(top.a.count(), 2);
        EXPECT_STREQ(top.names.find("l")->cStr(), "w");
    }
    // Each level needed a buffer of its own, so the list grew while the outer levels lent room.
    const kj::Array<EntityTemplateParser::ScratchBuffer>& buffers = parser.scratchBuffers();
    // Six key-value containers, a to f, lie inside one another and are all unfinished while the
    // value 42 is being read.
    EXPECT_GE(buffers.count(), 5);
    std::vector<const uint8_t*> addresses;
    for (const auto& buffer : buffers) {
        EXPECT_EQ(buffer.used, 0);
        EXPECT_EQ(buffer.bytes.count() % EntityTemplateParser::kScratchAlignment, 0);
        // Takes the address of the bytes, not of the list entry. The list may grow and move its
        // entries while an outer level is still using room it has borrowed, but the bytes
        // themselves must stay where they are.
        addresses.push_back(buffer.bytes.data());
    }

    // A failure deep inside gives every byte back; the buffers are reused, not added to.
    std::string broken = text;
    // Breaks the innermost value, so the error is thrown while all the outer levels still hold
    // borrowed room. That room has to be given back as the exception passes through them.
    broken.replace(broken.find("42"), 2, "oops");
    NestTop failed;
    EXPECT_NE(errorOf([&] { parseValueInto(failed, entityTemplate, broken, &parser); }).find(
                  "expecting integer literal, got identifier 'oops'"),
              std::string::npos);
    ASSERT_EQ(buffers.count(), int(addresses.size()));
    for (int i = 0; i < buffers.count(); ++i) {
        EXPECT_EQ(buffers[i].used, 0) << "buffer " << i;
        EXPECT_EQ(buffers[i].bytes.data(), addresses[std::size_t(i)]) << "buffer " << i;
    }
    NestTop again;
    parseValueInto(again, entityTemplate, text, &parser);
    EXPECT_EQ(again.a.find("one")->b.find(1)->c.find(2)->d.find(3)->e.find(4)->f.find(6)->value, 43);
    EXPECT_EQ(buffers.count(), int(addresses.size()));
}

TEST(EntityTemplateParser, OnlyOwnFieldsAreMarked)
{
    // Marks index the class's own field table: a parent's field is assigned but never marked.
    EntityTemplate entityTemplate("T");
    EntityTemplate::ComponentEntry entry;
    entry.type = kj::typeOf<kjtest::Record>();
    entityTemplate.markField(entry, entry.type->findField("state"));
    // All the words must stay zero. Looking up a parent's field in the class's own table must not
    // set the bit of some unrelated field instead.
    for (uint32_t word : entry.setFields)
        EXPECT_EQ(word, 0u);
    entityTemplate.markField(entry, entry.type->findField("i32"));
    EXPECT_TRUE(entry.isFieldSet(fieldIndex<kjtest::Record>("i32")));
    EXPECT_FALSE(entry.isFieldSet(fieldIndex<kjtest::Record>("flag")));
}

TEST(EntityTemplateParser, MoreTemplatesThanTheLibraryHoldsIsAParseError)
{
    const int32_t most = int32_t(kj::EntityTemplateLibrary::kMaxTemplates);
    std::string text;
    text.reserve(std::size_t(most + 1) * 5);
    // The inclusive bound makes one template more than the library holds. They can all have the
    // same name, since a repeated name still adds an entry.
    for (int32_t i = 0; i <= most; ++i)
        text += "T {}\n";
    // Every template ends with a newline, so after the one too many the parser has reached the
    // next line, number most + 2. That line is empty, hence the empty source text, column 0 and
    // length 0. Each template is 5 bytes long, so the resize below cuts off exactly the last one.
    EXPECT_EQ(loadError(text), located("too many templates (at most 32768)", "", 0, 0, most + 2));
    text.resize(std::size_t(most) * 5);
    EXPECT_EQ(loadText(text)->count(), most);
}

TEST(EntityTemplateParser, AFileOfNamesThatShareOneStringHashLoadsWhole)
{
    // Every template but the first names the first as its base: each base lookup reaches the
    // oldest entry of the names' one hash chain.
    const std::vector<std::string> names = collidingNames(15);
    std::string text;
    // The first name has no base and every later one names the first. The value i % 7 differs
    // between neighbouring templates, so a lookup that stops at the wrong entry of the chain shows
    // up.
    for (std::size_t i = 0; i < names.size(); ++i)
        text += names[i] + (i ? " : " + names[0] : "") + " { ParticleComponent { random = " +
                std::to_string(i % 7) + " } }\n";
    auto library = loadText(text);
    ASSERT_EQ(library->count(), int(names.size()));
    for (std::size_t i = 0; i < names.size(); ++i) {
        const EntityTemplate* found = library->getTemplate(names[i].c_str());
        ASSERT_NE(found, nullptr) << names[i];
        // The value alone would not do, because i % 7 repeats after seven templates; the name
        // settles which one was found.
        ASSERT_EQ(std::string(found->name.cStr()), names[i]);
        ASSERT_EQ(prototypeOf<ParticleComponent>(found)->random, int(i % 7)) << names[i];
    }
}

TEST(EntityTemplateParser, NothingPointsIntoATextAfterItsLoad)
{
    EntityTemplateParser parser;
    // One text loads and the other fails on 'x', because the parser has to let go of its source on
    // both ways out.
    for (const char* text : {"A { ParticleComponent { random = 1 } }", "A { ParticleComponent { random = x } }"}) {
        SCOPED_TRACE(text);
        {
            std::string owned = text;
            NamedTextStream stream("gone.txt", owned);
            // The result is ignored, as the first text gives no error. The block then ends the
            // life of the string and the stream while the parser lives on; it still knows the
            // stream name and line number, but the token and the source line in a later message
            // come out empty.
            errorOf([&] { parser.loadLibrary(stream); });
        }
        // The text is gone: an error made now must not read it.
        EXPECT_EQ(std::string(parser.makeError("late {token}").what()), "Parse error in gone.txt:1:\n  late ''\n> \n> \n");
    }
}
