#include "data/WorldId.h"

#include "engine/reflection/Reflect.h"
#include "engine/text/ReflectParser.h"

KJ_REGISTER_CLASS(WorldId, kj::RTTINoParent, KJ_FIELD(identifier), KJ_FIELD(filename));

namespace {

// The text form: one string that names both the instance and its file. The class body with its
// two keys, { identifier = 'Cellar' filename = 'Interiors/Cellar' }, still reads as before.
void parseWorldId(kj::ReflectParser& parser, WorldId* world)
{
    if (parser.getToken().kind != kj::TokenType::LeftBrace) {
        const kj::String name = parser.parseString();
        if (world)
            *world = WorldId(name);
        return;
    }
    parser.expect(kj::TokenType::LeftBrace);
    while (parser.getToken().kind != kj::TokenType::RightBrace) {
        const kj::String key = parser.parseIdentifier();
        kj::String* target = nullptr;
        if (key == "identifier")
            target = world ? &world->identifier : nullptr;
        else if (key == "filename")
            target = world ? &world->filename : nullptr;
        else
            throw parser.makeError("unknown field of WorldId");
        parser.expect(kj::TokenType::Assign);
        kj::String value = parser.parseString();
        if (target)
            *target = value;
    }
    parser.expect(kj::TokenType::RightBrace);
}

[[maybe_unused]] const bool g_worldIdParser = [] {
    kj::ReflectParser::registerCustomParser<WorldId>(parseWorldId);
    return true;
}();

} // namespace

CompoundWorldDesc::~CompoundWorldDesc() = default;
KJ_REGISTER_CLASS(CompoundWorldDesc, kj::RTTINoParent, KJ_FIELD(worldName), KJ_FIELD(index), KJ_FIELD(count));
