#include "support/TextureSupport.h"

#include "engine/core/Exception.h"
#include "engine/reflection/ReflectionContainers.h"
#include "engine/reflection/Resource.h"
#include "engine/render/Texture.h"
#include "engine/text/ReflectParser.h"

namespace kjtest {

void registerGameTextures()
{
    kj::registerResource("WeaponTrail-01", kj::SharedPtr<kj::SubTexture2D>(new kj::SubTexture2D()));
}

namespace {

// A string literal; a null target only skips it.
void parseSubTextureHandle(kj::ReflectParser& parser, unsigned char* target)
{
    kj::String name = parser.parseString();
    if (!target)
        return;
    try {
        kj::getResource(*reinterpret_cast<kj::Handle<kj::SubTexture2D>*>(target), name.cStr());
    } catch (const kj::ParseError&) {
        throw;
    } catch (const kj::Exception& error) {
        throw parser.makeError(error.what());
    }
}

const bool kRegistered = [] {
    registerGameTextures();
    kj::ReflectParser::registerCustomParser(kj::typeOf<kj::Handle<kj::SubTexture2D>>(), &parseSubTextureHandle);
    return true;
}();

} // namespace

} // namespace kjtest
