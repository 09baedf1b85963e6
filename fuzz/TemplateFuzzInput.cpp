/*
 * Tests the entity template parser on one text in two ways. First the text is loaded as a template
 * library and each template is instantiated twice; then it is parsed as a single value of a test
 * struct, whose parameter bindings are checked and applied. Both ways share the global entity
 * database, which is cleared before the first and after the second. A ParseError is a normal end
 * for either, while a broken rule aborts.
 */
#include "FuzzSeed.h"
#include "TemplateFuzzInput.h"

#include "data/components/ComponentTypes.h"
#include "engine/core/Exception.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTemplate.h"
#include "engine/entity/EntityTemplateParser.h"
#include "engine/io/MemoryStream.h"

#include "support/EntityTemplateSupport.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace kj::fuzz {

namespace {

[[noreturn]] void broken(const char* what)
{
    std::fprintf(stderr, "template fuzz: %s\n", what);
    std::abort();
}

// Every binding must point into a live prototype of its template.
void checkBindings(const EntityTemplate& entityTemplate)
{
    if (kjtest::bindingOutsidePrototypes(entityTemplate))
        broken("a binding points outside the template's prototypes");
}

// Loads the text as a template file and instantiates every template twice, then commits.
void loadAndInstantiate(const char* text, int32_t length)
{
    // The length leaves out the terminating zero, so the stream ends with the last character of
    // the text.
    MemoryInStream stream(text, length);
    EntityTemplateParser parser;
    // A ParseError leaves the function here, before anything has been instantiated;
    // runTemplateInput catches it.
    AutoPtr<EntityTemplateLibrary> library = parser.loadLibrary(stream);
    kjtest::SpawnParams params;
    params.force = 1.5f;
    params.count = 7;
    params.enabled = true;
    params.precise = 0.25;
    EntityTransaction& transaction = EntityDatabase::getTransaction();
    // Ids run on across templates: the first template gets 0 and 1, the second 2 and 3.
    int32_t id = 0;
    for (const auto& entry : library->templates()) {
        EntityTemplate* entityTemplate = entry.value;
        // Comes before instantiate, so a template too large for an entity is reported before one
        // is built from it.
        if (entityTemplate->components.count() > Entity::kMaxComponents)
            broken("a parsed template holds more components than an entity");
        // The bindings are checked before instantiate gets to use them.
        checkBindings(*entityTemplate);
        Entity* plain = entityTemplate->instantiate(transaction, id++);
        // The params struct is passed only to a template declared for exactly this type. Any other
        // template gets null, because its bindings would not describe this struct.
        Entity* given = entityTemplate->instantiate(
            transaction, id++, entityTemplate->paramsType == typeOf<kjtest::SpawnParams>() ? &params : nullptr);
        // Both instances must have the full component count, whether or not parameters were given.
        if (plain->componentCount() != entityTemplate->components.count() ||
            given->componentCount() != entityTemplate->components.count())
            broken("an instance lacks components of its template");
    }
    transaction.commit();
}

// Reads the text as one value of a type with fields of every kind for a template with the
// parameter struct, then applies the bindings.
void parseEverything(const char* text)
{
    // Here the template only collects bindings. Its parameter type has to be set before parsing,
    // since names such as #count in the text refer to fields of that struct.
    EntityTemplate entityTemplate("Fuzz");
    entityTemplate.paramsType = typeOf<kjtest::SpawnParams>();
    // The bindings hold pointers into this object, so it must stay alive until the instantiate
    // call at the end.
    kjtest::TemplateEverything everything;
    EntityTemplateParser parser;
    parser.setSource("fuzz.txt", text);
    try {
        // An error may come halfway through the text. The bindings made up to then remain in the
        // template, so the checks below apply to them as well.
        parser.parseValue(entityTemplate, &everything, typeOf<kjtest::TemplateEverything>());
    } catch (const ParseError&) {
    }
    // A target must lie in the bytes of the object itself: with a size of 64, offset 63 passes and
    // 64 aborts. Memory that a container or pointer in the object owns lies outside this range,
    // which the hostile-binding-inside seeds try to reach.
    const unsigned char* start = reinterpret_cast<const unsigned char*>(&everything);
    for (const EntityTemplate::ParamBinding& binding : entityTemplate.bindings) {
        const unsigned char* target = static_cast<const unsigned char*>(binding.target);
        if (target < start || target >= start + sizeof(everything))
            broken("a binding points outside the object read");
    }
    // Scratch room must be returned on both ways out of the parser, after success and after a
    // ParseError.
    for (const auto& buffer : parser.scratchBuffers())
        if (buffer.used != 0)
            broken("scratch room not given back");
    kjtest::SpawnParams params;
    params.count = 3;
    // Applies the collected bindings, with #count giving 3. This function does not commit the
    // transaction; the caller clears the database right after.
    entityTemplate.instantiate(EntityDatabase::getTransaction(), -1, &params);
}

} // namespace

void runTemplateInput(const uint8_t* data, std::size_t size)
{
    if (size > (1u << 20))
        return;
    // Copied so that a zero can be appended, which gives strlen an end to find even when the input
    // has none. An empty input becomes an empty text.
    std::vector<char> text(data, data + size);
    text.push_back(0);
    const int32_t length = int32_t(std::strlen(text.data()));
    // Drops what follows the first zero. For the 8 bytes of "A {}", a zero and "xyz", the length
    // is 4 and the vector keeps 5 bytes, the last being the zero.
    text.resize(std::size_t(length) + 1);

    // The database outlives a single call, so entities from an earlier input must not affect this
    // one.
    EntityDatabase::clear();
    try {
        loadAndInstantiate(text.data(), length);
    } catch (const ParseError&) {
    }
    // Runs even if the library load was refused, since a text that is a valid value, such as the
    // seed-everything one, need not be a valid template file.
    parseEverything(text.data());
    EntityDatabase::clear();
}

void writeTemplateSeeds(const char* folder)
{
    // Each row is a file name and its text. A null text marks a seed that the loop below builds,
    // choosing how by the file name.
    static const char* const kSeeds[][2] = {
        {"seed-objects", "// Particle effects.\n"
                         "ParticleEffect {\n"
                         "    TransformComponent {}\n"
                         "    ParticleComponent { isEnabled = true isVisible = true particleCountMultiplier = 1 }\n"
                         "}\n"
                         "Crackle { SoundComponent {} EventSoundComponent {} }\n"
                         "Campfire : ParticleEffect, Crackle {\n"
                         "    ParticleComponent { emitters = 2 localTime = 0.5 isPreSimulated = TRUE }\n"
                         "    ParticleLocalForceComponent { localForce = -0.75 killRadius = 2.5 isEnabled = true }\n"
                         "}\n"
                         "Embers : Campfire {\n"
                         "    ParticleLocalForceComponent { REMOVE }\n"
                         "    SoundComponent { REMOVE }\n"
                         "}\n"
                         "Embers : Embers, ParticleEffect { ParticleGlobalForceComponent { waves = 3 } }\n"},
        {"seed-params", "Spark<TemplateSpawnParams> {\n"
                        "    ParticleComponent { emitters = #count particleCountMultiplier = #force\n"
                        "                        isEnabled = #enabled }\n"
                        "    ParticleLineForceComponent { force = #force halfSegment = 4 offset = 1.5 }\n"
                        "}\n"
                        "Child : Spark { ParticleComponent { localTime = 3 } }\n"},
        {"seed-everything", "{ all = { i32 = #count f = 2 d = #precise flag = #enabled triple = [1 2]\n"
                            "          base = { state = #count speed = #force } bases = [{ speed = 1 }]\n"
                            "          table = { 'a' : 3 } shape = Circle { radius = 5 } }\n"
                            "  holders = { text = 'owned' list = [1 2 3] shape = { id = 1 }\n"
                            "              named = { 'b' : { state = 2 } } maybeBase = { speed = 4 } }\n"
                            "  nested = { 1 : { 'x' : { speed = 3 } } 2 : {} } next = { all = { i32 = 1 } }\n"
                            "  bases = [{ state = #count } { speed = 1 }] }\n"},
        {"hostile-binding-removed", "Spark<TemplateSpawnParams> {\n"
                                    "    ParticleComponent { emitters = #count REMOVE }\n"
                                    "    ParticleComponent { localTime = 1 }\n"
                                    "    ParticleLocalForceComponent { localForce = #force }\n"
                                    "    ParticleLocalForceComponent { REMOVE }\n"
                                    "}\n"},
        {"hostile-binding-inside-container", "{ all = { bases = [{ state = #count }] } }"},
        {"hostile-binding-inside-hash", "{ nested = { 1 : { 'x' : { state = #count } } } }"},
        {"hostile-binding-inside-pointee", "{ holders = { shape = { id = #count } } }"},
        {"hostile-raw-pointer", "{ holders = { raw = { id = 1 } } }"},
        {"hostile-too-many-components", nullptr},
        {"hostile-merged-too-many", nullptr},
        {"hostile-deep-nesting", nullptr},
        {"hostile-open-body", "Fire { ParticleComponent { emitters = 1 "},
        {"hostile-unknown-names", "A : Nowhere {} B<Nothing> {} C { NoComponent {} } D { ParticleComponent { x = 1 } }"},
        {"hostile-component-base", "A { ComponentBase {} }"},
    };
    // Turns the component type list into an array of names, so seeds built from it follow changes
    // to that list.
    static const char* const kComponents[] = {
#define TEMPLATE_FUZZ_NAME(Type) #Type,
        KJ_COMPONENT_TYPES(TEMPLATE_FUZZ_NAME)
#undef TEMPLATE_FUZZ_NAME
    };
    for (const auto& seed : kSeeds) {
        std::string text;
        if (seed[1]) {
            text = seed[1];
        } else if (std::strcmp(seed[0], "hostile-too-many-components") == 0) {
            // One template that names each listed component once.
            text = "Big {";
            for (const char* name : kComponents)
                text += std::string(" ") + name + " {}";
            text += " }\n";
        } else if (std::strcmp(seed[0], "hostile-merged-too-many") == 0) {
            // A takes the names at indices 0 to 39 and B those at 40 to 79. C lists none itself
            // but inherits from both, so the 80 come together only when the bases are merged.
            text = "A {";
            for (int i = 0; i < 40; ++i)
                text += std::string(" ") + kComponents[i] + " {}";
            text += " }\nB {";
            for (int i = 40; i < 80; ++i)
                text += std::string(" ") + kComponents[i] + " {}";
            text += " }\nC : A, B {}\n";
        } else {
            // Takes any null text not matched by name above, which today is only
            // hostile-deep-nesting. A new built seed needs its own branch before this one.
            text = deepNesting();
        }
        writeSeed(folder, seed[0], text);
    }
}

} // namespace kj::fuzz
