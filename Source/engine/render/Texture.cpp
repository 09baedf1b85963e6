/*
 * Implements the small shared part of the texture classes: their reflected types, the exchange of
 * their descriptions and the lookup of the null texture. getType lets code holding a base Texture
 * find the concrete class, whose fields are registered at the end together with the enums for
 * sampling and shader stages.
 */
#include "engine/render/Texture.h"

#include "engine/reflection/Reflect.h"

#include <utility>

namespace kj {

Texture::~Texture() = default;

Texture2D::~Texture2D() = default;

const RTTITypeClass* Texture2D::getType() const
{
    return typeOf<Texture2D>();
}

// Exchanges the members listed here one by one; a member added to the class stays with its object
// until it gets a line too. lastUsedFrame moves along although it is not among the reflected
// fields.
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

const RTTITypeClass* TextureCube::getType() const
{
    return typeOf<TextureCube>();
}

// Follows the same member-by-member rule, with a single edge length in place of width and height.
void TextureCube::swap(TextureCube& other)
{
    std::swap(m_name, other.m_name);
    std::swap(m_baseEdgeLength, other.m_baseEdgeLength);
    std::swap(m_numMipLevels, other.m_numMipLevels);
    std::swap(m_format, other.m_format);
    std::swap(m_filterMode, other.m_filterMode);
}
SubTexture2D::~SubTexture2D() = default;

// Looks the name up in the resource registry on each call, so a sub-texture must be registered as
// kNullTextureName beforehand.
Handle<SubTexture2D> nullTexture()
{
    Handle<SubTexture2D> handle;
    getResource(handle, kNullTextureName);
    return handle;
}

} // namespace kj

KJ_REGISTER_CLASS(kj::Texture, kj::RTTINoParent);
// Names kj::Texture as parent, as TextureCube does, which ties both to the common base in
// reflection.
KJ_REGISTER_CLASS(kj::Texture2D, kj::Texture, KJ_FIELD(m_name), KJ_FIELD(m_baseWidth), KJ_FIELD(m_baseHeight),
                  KJ_FIELD(m_numMipLevels), KJ_FIELD(m_format), KJ_FIELD(m_filterMode));
KJ_REGISTER_CLASS(kj::TextureCube, kj::Texture, KJ_FIELD(m_name), KJ_FIELD(m_baseEdgeLength), KJ_FIELD(m_numMipLevels),
                  KJ_FIELD(m_format), KJ_FIELD(m_filterMode));
KJ_REGISTER_CLASS(kj::SubTexture2D, kj::RTTINoParent);

KJ_REGISTER_ENUM(kj::FilterMode, KJ_ENUM_VALUE(Nearest), KJ_ENUM_VALUE(Bilinear), KJ_ENUM_VALUE(Trilinear),
                 KJ_ENUM_VALUE(Anisotropic));
KJ_REGISTER_ENUM(kj::TextureAddressMode, KJ_ENUM_VALUE(Wrap), KJ_ENUM_VALUE(Mirror), KJ_ENUM_VALUE(Clamp),
                 KJ_ENUM_VALUE(Border), KJ_ENUM_VALUE(MirrorOnce));
KJ_REGISTER_ENUM(kj::CubeFace, KJ_ENUM_VALUE(PosX), KJ_ENUM_VALUE(NegX), KJ_ENUM_VALUE(PosY), KJ_ENUM_VALUE(NegY),
                 KJ_ENUM_VALUE(PosZ), KJ_ENUM_VALUE(NegZ), KJ_ENUM_VALUE(Last));
KJ_REGISTER_ENUM(kj::TexUnitType, KJ_ENUM_VALUE(TexUnit2D), KJ_ENUM_VALUE(TexUnit2DArray), KJ_ENUM_VALUE(TexUnitCube),
                 KJ_ENUM_VALUE(Last));
KJ_REGISTER_ENUM(kj::SamplerType, KJ_ENUM_VALUE(Sampler2D), KJ_ENUM_VALUE(Sampler2DArray), KJ_ENUM_VALUE(SamplerCube),
                 KJ_ENUM_VALUE(Sampler2DShadow), KJ_ENUM_VALUE(Tbuffer), KJ_ENUM_VALUE(Last));
KJ_REGISTER_ENUM(kj::ShaderType, KJ_ENUM_VALUE(Vertex), KJ_ENUM_VALUE(Hull), KJ_ENUM_VALUE(Domain),
                 KJ_ENUM_VALUE(Geometry), KJ_ENUM_VALUE(Pixel), KJ_ENUM_VALUE(Compute), KJ_ENUM_VALUE(Last));
