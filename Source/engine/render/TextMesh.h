#pragma once
// TextMesh: the text geometry of one font. The layout (Fonter::addText) writes glyph quads into its
// CPU arrays at the counts; draw uploads what was written since the last draw into the GPU buffers
// and draws it with one call, then starts over. The arrays never grow, so drawing text allocates
// nothing.
//
//   TextMesh mesh(0x6000, 0x4000);                 // 24576 indices, 16384 vertices
//   Fonter::addText(mesh, box, false, params, "Hello");
//   mesh.draw(textEffect);                         // the uniforms and textures are bound first
//
// draw is defined with the shader programs (engine/shader/TextMeshDraw.cpp), which it draws
// through. Main thread only.
#include "engine/core/SharedPtr.h"
#include "engine/render/TextLayout.h"

#include <cstdint>

namespace kj {
class GeometryBase;
class IndexBufferBase;
class RenderEffect;
class VertexBufferBase;
} // namespace kj

class TextMesh : public TextBuffer {
public:
    // Zeroed indices, white vertices at the origin, dynamic index and vertex buffers of the
    // capacities and one geometry over them (triangles of 16-bit indices, DefaultVertex).
    TextMesh(int32_t indexCapacity_, int32_t vertexCapacity_);
    TextMesh(const TextMesh&) = delete;
    TextMesh& operator=(const TextMesh&) = delete;
    ~TextMesh();

    // Uploads and draws the indices and vertices written since the last draw, with the effect's
    // states and program; nothing is drawn when none were written. The counts are 0 afterwards.
    void draw(kj::RenderEffect& effect);

    // Whether the GPU side was made.
    bool isValid() const noexcept { return geometry.get() != nullptr; }

    kj::SharedPtr<kj::IndexBufferBase> indexBuffer;
    kj::SharedPtr<kj::VertexBufferBase> vertexBuffer;
    kj::SharedPtr<kj::GeometryBase> geometry;
};
