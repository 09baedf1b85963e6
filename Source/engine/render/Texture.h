#pragma once
// The renderer's textures as far as the data model uses them: a texture and a named rectangle of
// one (a sub-texture), both held through kj::SharedPtr and found by name in their resource
// registries (engine/reflection/Resource.h).
//
//   kj::Handle<kj::SubTexture2D> sky = kj::nullTexture();   // throws when it is not registered
//
// The graphics layer registers a texture and a sub-texture under kNullTextureName while it starts;
// every sub-texture handle of a game component starts on that one.
#include "engine/core/String.h"
#include "engine/math/Vector.h"
#include "engine/reflection/Reflection.h"
#include "engine/reflection/Resource.h"
#include "engine/render/TexFormat.h"
#include "engine/render/TextureEnums.h"

#include <cstdint>

namespace kj {

inline constexpr char kNullTextureName[] = "null texture";

// The base of the texture classes; not copyable.
class Texture : NoCopy {
public:
    virtual ~Texture();
    // The reflected type of the object's most-derived reflected class (a device backend's
    // texture reports its base's).
    virtual const RTTITypeClass* getType() const = 0;
};

// A texture of the device; the device backends derive from it.
class Texture2D : public Texture {
public:
    Texture2D() noexcept = default;
    Texture2D(const String& name, int32_t width, int32_t height, int32_t mipLevels, TexFormat format,
              int32_t filterMode)
        : m_name(name), m_baseWidth(width), m_baseHeight(height), m_numMipLevels(mipLevels), m_format(format),
          m_filterMode(FilterMode(filterMode))
    {
    }
    ~Texture2D() override;
    const RTTITypeClass* getType() const override;
    // Exchanges the whole contents with other (a reloaded texture takes the place of the old
    // one); a backend exchanges its device objects too.
    virtual void swap(Texture2D& other);

    // The renderer's frame number when the texture was last bound for drawing.
    uint32_t lastUsedFrame = 0;
    String m_name;
    int32_t m_baseWidth = 0;
    int32_t m_baseHeight = 0;
    int32_t m_numMipLevels = 0;
    TexFormat m_format = TexFormat::Invalid;
    // Nearest to Anisotropic; 4 for a texture made over device objects.
    FilterMode m_filterMode = FilterMode(4);
};

// A cube texture of the device: six square faces of one edge length.
class TextureCube : public Texture {
public:
    TextureCube() noexcept = default;
    TextureCube(const String& name, int32_t edgeLength, int32_t mipLevels, TexFormat format, int32_t filterMode)
        : m_name(name), m_baseEdgeLength(edgeLength), m_numMipLevels(mipLevels), m_format(format),
          m_filterMode(FilterMode(filterMode))
    {
    }
    ~TextureCube() override;
    const RTTITypeClass* getType() const override;
    virtual void swap(TextureCube& other);

    String m_name;
    int32_t m_baseEdgeLength = 0;
    int32_t m_numMipLevels = 0;
    TexFormat m_format = TexFormat::Invalid;
    FilterMode m_filterMode = FilterMode(4);
};

// A rectangle of a texture, such as one image of an atlas.
class SubTexture2D {
public:
    SubTexture2D() noexcept = default;
    // kj::makeShared<kj::SubTexture2D>(texture, name, width, height, scaleOffset) for one rectangle.
    SubTexture2D(Texture2D* container_, const String& name_, int32_t width_, int32_t height_,
                 const Vector4<float>& scaleOffset_)
        : container(container_), name(name_), width(width_), height(height_), scaleOffset(scaleOffset_)
    {
    }
    SubTexture2D(const SubTexture2D&) = default;
    SubTexture2D& operator=(const SubTexture2D&) = default;
    virtual ~SubTexture2D();

    // The texture the rectangle lies in; the registries own it.
    Texture2D* container = nullptr;
    String name;
    // In pixels; -1 until known.
    int32_t width = -1;
    int32_t height = -1;
    // x and y: the rectangle's size as a fraction of the container; z and w: its top-left corner.
    Vector4<float> scaleOffset{1.0f, 1.0f, 0.0f, 0.0f};
};

// A handle on the sub-texture registered as kNullTextureName; throws kj::Exception when none is.
Handle<SubTexture2D> nullTexture();

} // namespace kj

KJ_DECLARE_CLASS(kj::Texture);
KJ_DECLARE_CLASS(kj::Texture2D);
KJ_DECLARE_CLASS(kj::TextureCube);
KJ_DECLARE_CLASS(kj::SubTexture2D);
