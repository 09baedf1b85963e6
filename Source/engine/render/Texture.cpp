#include "engine/render/Texture.h"

#include "engine/reflection/Reflect.h"

namespace kj {

Texture2D::~Texture2D() = default;
SubTexture2D::~SubTexture2D() = default;

Handle<SubTexture2D> nullTexture()
{
    Handle<SubTexture2D> handle;
    getResource(handle, kNullTextureName);
    return handle;
}

} // namespace kj

KJ_REGISTER_CLASS(kj::Texture2D, kj::RTTINoParent);
KJ_REGISTER_CLASS(kj::SubTexture2D, kj::RTTINoParent);
