#pragma once
// kj::BoundTexture: what the draw code reads of a texture that a resource record points at. A
// device texture class derives from it beside its texture base; the record's field holds the
// kj::Texture2D pointer, and the draw code reaches this face with a cross cast.
//
//   class MyTexture : public kj::Texture2D, public kj::BoundTexture { ... shaderView() ... };
//
// Binding a 2D texture for a draw stamps its kj::Texture2D::lastUsedFrame with the renderer's
// frame number (the texture streaming compares against it); cube textures are bound without it.
#include <cstdint>

namespace kj {

namespace gpu {
class View;
}

class BoundTexture {
public:
    virtual ~BoundTexture();
    // The view shaders read; null when the device made none.
    virtual gpu::View* shaderView() const noexcept = 0;
};

} // namespace kj
