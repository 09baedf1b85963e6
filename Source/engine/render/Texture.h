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

#include <cstdint>

namespace kj {

inline constexpr char kNullTextureName[] = "null texture";

// A texture of the device; the device backends derive from it.
class Texture2D {
public:
    Texture2D() noexcept = default;
    Texture2D(const Texture2D&) = default;
    Texture2D& operator=(const Texture2D&) = default;
    virtual ~Texture2D();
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

KJ_DECLARE_CLASS(kj::Texture2D);
KJ_DECLARE_CLASS(kj::SubTexture2D);
