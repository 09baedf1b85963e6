#include "engine/render/Texture.h"

#include "engine/reflection/Reflect.h"

#include <utility>

namespace kj {

Texture2D::~Texture2D() = default;

void Texture2D::swap(Texture2D& other)
{
    std::swap(lastUsedFrame, other.lastUsedFrame);
    std::swap(m_name, other.m_name);
    std::swap(m_baseWidth, other.m_baseWidth);
    std::swap(m_baseHeight, other.m_baseHeight);
    std::swap(m_numMipLevels, other.m_numMipLevels);
    std::swap(m_format, other.m_format);
    std::swap(m_filterMode, other.m_filterMode);
}

TextureCube::~TextureCube() = default;

void TextureCube::swap(TextureCube& other)
{
    std::swap(m_name, other.m_name);
    std::swap(m_baseEdgeLength, other.m_baseEdgeLength);
    std::swap(m_numMipLevels, other.m_numMipLevels);
    std::swap(m_format, other.m_format);
    std::swap(m_filterMode, other.m_filterMode);
}
SubTexture2D::~SubTexture2D() = default;

Handle<SubTexture2D> nullTexture()
{
    Handle<SubTexture2D> handle;
    getResource(handle, kNullTextureName);
    return handle;
}

} // namespace kj

KJ_REGISTER_CLASS(kj::Texture2D, kj::RTTINoParent);
KJ_REGISTER_CLASS(kj::TextureCube, kj::RTTINoParent);
KJ_REGISTER_CLASS(kj::SubTexture2D, kj::RTTINoParent);
