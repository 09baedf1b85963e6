/*
 * Fills the texture registries during static initialisation, through s_registered, and again
 * whenever a WithoutNullTexture is destroyed. Both paths run registerStartupTextures, so the same
 * names come back.
 */
#include "support/TextureSupport.h"

#include "data/ResourceParsers.h"
#include "engine/reflection/Resource.h"
#include "engine/render/Texture.h"

namespace kjtest {

void registerStartupTextures()
{
    kj::SharedPtr<kj::Texture2D> texture = kj::makeShared<kj::Texture2D>();
    kj::registerResource(kj::kNullTextureName, texture);
    kj::SharedPtr<kj::SubTexture2D> sub = kj::makeShared<kj::SubTexture2D>();
    sub->container = texture.get();
    sub->name = kj::kNullTextureName;
    kj::registerResource(kj::kNullTextureName, sub);
    kj::registerResource("WeaponTrail-01", kj::makeShared<kj::SubTexture2D>());
    installResourceHandleParsers();
}

WithoutNullTexture::WithoutNullTexture()
{
    // Only the sub-textures go; the Texture2D of the same name stays registered.
    kj::clearResources<kj::SubTexture2D>();
}

WithoutNullTexture::~WithoutNullTexture()
{
    registerStartupTextures();
}

namespace {

const bool s_registered = (registerStartupTextures(), true);

} // namespace

} // namespace kjtest
