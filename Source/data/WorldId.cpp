#include "data/WorldId.h"

#include "engine/reflection/Reflect.h"
#include "engine/text/ReflectParser.h"

KJ_REGISTER_CLASS(WorldId, kj::RTTINoParent, KJ_FIELD(identifier), KJ_FIELD(filename));

namespace {

// The text form: one string that names both the instance and its file.
[[maybe_unused]] const bool g_worldIdParser = [] {
    kj::ReflectParser::registerCustomParser<WorldId>([](kj::ReflectParser& parser, WorldId* world) {
        const kj::String name = parser.parseString();
        if (world)
            *world = WorldId(name);
    });
    return true;
}();

} // namespace

CompoundWorldDesc::~CompoundWorldDesc() = default;
KJ_REGISTER_CLASS(CompoundWorldDesc, kj::RTTINoParent, KJ_FIELD(worldName), KJ_FIELD(index), KJ_FIELD(count));
