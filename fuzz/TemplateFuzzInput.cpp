#include "FuzzSeed.h"
#include "TemplateFuzzInput.h"

#include "data/components/ComponentTypes.h"
#include "engine/core/Exception.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTemplate.h"
#include "engine/entity/EntityTemplateParser.h"
#include "engine/io/MemoryStream.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace templatefuzz {

// The parameter struct the fuzz templates may name, with fields of the particle components' types.
struct Params {
    float force = 0;
    int32_t count = 0;
    bool enabled = false;
    float other = 0;
};

struct Spot {
    int32_t count = 0;
    float force = 0;
    bool enabled = false;
    float fixed[2] = {};
};

// Read as a value: "#" references bind where the value is part of the object and are refused
// inside containers, pointees and optional values.
struct Holder {
    int32_t count = 0;
    float force = 0;
    bool enabled = false;
    Spot spot;
    Spot spots2[2];
    kj::Array<Spot> spots;
    kj::Hash<kj::String, Spot> named;
    kj::Hash<int32_t, kj::Hash<kj::String, Spot>> nested;
    kj::Maybe<Spot> maybe;
    kj::AutoPtr<Spot> owned;
    kj::SharedPtr<kj::String> text;
    kj::AutoPtr<kj::Array<int32_t>> list;
    Spot* raw = nullptr; // a raw pointer: refused
    kj::SharedPtr<Holder> next; // nesting without a bound in the type

    ~Holder() { delete raw; }
};

} // namespace templatefuzz

KJ_DECLARE_CLASS(templatefuzz::Params);
KJ_DECLARE_CLASS(templatefuzz::Spot);
KJ_DECLARE_CLASS(templatefuzz::Holder);

KJ_REGISTER_CLASS_NAMED(templatefuzz::Params, "FuzzParams", kj::RTTINoParent,
    KJ_FIELD(force),
    KJ_FIELD(count),
    KJ_FIELD(enabled),
    KJ_FIELD(other));
KJ_REGISTER_CLASS_NAMED(templatefuzz::Spot, "FuzzSpot", kj::RTTINoParent,
    KJ_FIELD(count),
    KJ_FIELD(force),
    KJ_FIELD(enabled),
    KJ_FIELD(fixed));
KJ_REGISTER_CLASS_NAMED(templatefuzz::Holder, "FuzzHolder", kj::RTTINoParent,
    KJ_FIELD(count),
    KJ_FIELD(force),
    KJ_FIELD(enabled),
    KJ_FIELD(spot),
    KJ_FIELD(spots2),
    KJ_FIELD(spots),
    KJ_FIELD(named),
    KJ_FIELD(nested),
    KJ_FIELD(maybe),
    KJ_FIELD(owned),
    KJ_FIELD(text),
    KJ_FIELD(list),
    KJ_FIELD(raw),
    KJ_FIELD(next));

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
    for (const EntityTemplate::ParamBinding& binding : entityTemplate.bindings) {
        const unsigned char* target = static_cast<const unsigned char*>(binding.target);
        bool inside = false;
        for (const EntityTemplate::ComponentEntry& entry : entityTemplate.components) {
            const unsigned char* start = EntityTemplate::objectOf(entry);
            inside = inside || (target >= start && target < start + entry.type->size);
        }
        if (!inside)
            broken("a binding points outside the template's prototypes");
    }
}

// Loads the text as a template file and instantiates every template twice, then commits.
void loadAndInstantiate(const char* text, int32_t length)
{
    MemoryInStream stream(text, length);
    EntityTemplateParser parser;
    AutoPtr<EntityTemplateLibrary> library = parser.loadLibrary(stream);
    templatefuzz::Params params;
    params.force = 1.5f;
    params.count = 7;
    params.enabled = true;
    EntityTransaction& transaction = EntityDatabase::getTransaction();
    int32_t id = 0;
    for (const auto& entry : library->templates()) {
        EntityTemplate* entityTemplate = entry.value;
        if (entityTemplate->components.count() > Entity::kMaxComponents)
            broken("a parsed template holds more components than an entity");
        checkBindings(*entityTemplate);
        Entity* plain = entityTemplate->instantiate(transaction, id++);
        Entity* given = entityTemplate->instantiate(
            transaction, id++, entityTemplate->paramsType == typeOf<templatefuzz::Params>() ? &params : nullptr);
        if (plain->componentCount() != entityTemplate->components.count() ||
            given->componentCount() != entityTemplate->components.count())
            broken("an instance lacks components of its template");
    }
    transaction.commit();
}

// Reads the text as one value of the holder type for a template with the parameter struct, then
// applies the bindings.
void parseHolder(const char* text)
{
    EntityTemplate entityTemplate("Fuzz");
    entityTemplate.paramsType = typeOf<templatefuzz::Params>();
    templatefuzz::Holder holder;
    EntityTemplateParser parser;
    parser.setSource("fuzz.txt", text);
    try {
        parser.parseValue(entityTemplate, &holder, typeOf<templatefuzz::Holder>());
    } catch (const ParseError&) {
    }
    const unsigned char* start = reinterpret_cast<const unsigned char*>(&holder);
    for (const EntityTemplate::ParamBinding& binding : entityTemplate.bindings) {
        const unsigned char* target = static_cast<const unsigned char*>(binding.target);
        if (target < start || target >= start + sizeof(holder))
            broken("a binding points outside the object read");
    }
    for (const auto& buffer : parser.scratchBuffers())
        if (buffer.used != 0)
            broken("scratch room not given back");
    templatefuzz::Params params;
    params.count = 3;
    entityTemplate.instantiate(EntityDatabase::getTransaction(), -1, &params);
}

} // namespace

void runTemplateInput(const uint8_t* data, std::size_t size)
{
    if (size > (1u << 20))
        return;
    std::vector<char> text(data, data + size);
    text.push_back(0);
    const int32_t length = int32_t(std::strlen(text.data()));
    text.resize(std::size_t(length) + 1);

    EntityDatabase::clear();
    try {
        loadAndInstantiate(text.data(), length);
    } catch (const ParseError&) {
    }
    parseHolder(text.data());
    EntityDatabase::clear();
}

void writeTemplateSeeds(const char* folder)
{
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
        {"seed-params", "Spark<FuzzParams> {\n"
                        "    ParticleComponent { emitters = #count particleCountMultiplier = #force\n"
                        "                        isEnabled = #enabled }\n"
                        "    ParticleLineForceComponent { force = #other halfSegment = 4 offset = 1.5 }\n"
                        "}\n"
                        "Child : Spark { ParticleComponent { localTime = 3 } }\n"},
        {"seed-holder", "{ count = #count force = 2 spot = { count = #count force = #force fixed = [1 2] }\n"
                        "  spots2 = [{ enabled = #enabled } { count = 1 }]\n"
                        "  spots = [{ count = 1 } { force = 2 }] named = { 'a' : { count = 3 } }\n"
                        "  nested = { 1 : { 'x' : { fixed = [3] } } 2 : {} } maybe = { count = 4 }\n"
                        "  owned = FuzzSpot { force = 5 } text = 'shared' list = [1 2 3] }\n"},
        {"hostile-binding-removed", "Spark<FuzzParams> {\n"
                                    "    ParticleComponent { emitters = #count REMOVE }\n"
                                    "    ParticleComponent { localTime = 1 }\n"
                                    "    ParticleLocalForceComponent { localForce = #force }\n"
                                    "    ParticleLocalForceComponent { REMOVE }\n"
                                    "}\n"},
        {"hostile-binding-inside-container", "{ spots = [{ count = #count }] }"},
        {"hostile-binding-inside-hash", "{ nested = { 1 : { 'x' : { count = #count } } } }"},
        {"hostile-binding-inside-pointee", "{ owned = { count = #count } }"},
        {"hostile-raw-pointer", "{ raw = { count = 1 } }"},
        {"hostile-too-many-components", nullptr},
        {"hostile-merged-too-many", nullptr},
        {"hostile-deep-nesting", nullptr},
        {"hostile-open-body", "Fire { ParticleComponent { emitters = 1 "},
        {"hostile-unknown-names", "A : Nowhere {} B<Nothing> {} C { NoComponent {} } D { ParticleComponent { x = 1 } }"},
        {"hostile-component-base", "A { ComponentBase {} }"},
    };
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
            text = "Big {";
            for (const char* name : kComponents)
                text += std::string(" ") + name + " {}";
            text += " }\n";
        } else if (std::strcmp(seed[0], "hostile-merged-too-many") == 0) {
            text = "A {";
            for (int i = 0; i < 40; ++i)
                text += std::string(" ") + kComponents[i] + " {}";
            text += " }\nB {";
            for (int i = 40; i < 80; ++i)
                text += std::string(" ") + kComponents[i] + " {}";
            text += " }\nC : A, B {}\n";
        } else {
            text = deepNesting();
        }
        writeSeed(folder, seed[0], text);
    }
}

} // namespace kj::fuzz
