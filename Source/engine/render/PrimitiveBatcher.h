#pragma once
// Primitive batchers: the vertices of many small primitives (quads as triangles, or line
// segments) written into one dynamic vertex buffer that stays mapped for a cycle, drawn against
// an index buffer built once, and cut into render-queue items whenever the draw state changes.
//
//   QuadBatcher quads;
//   quads.init(target);                            // buffers, layouts, geometry
//   quads.drawState = state; quads.idle = false;   // the caller compares states and flushes
//   quads.map();                                   // on the first primitive of a cycle
//   quads.addVertices(positions, 4, nullptr, 0, texCoords, 4, &colour, 1);
//   quads.endFrame();                              // the last item, unmap, rewind
//
// One vertex is 44 bytes: position (3 floats), normal (3 floats, always (0, 0, 1)), texture
// coordinates (4 floats) and an RGBA colour. The caller makes sure the vertices fit: a quad
// batcher holds 1024 vertices (256 quads, 1536 indices), a line batcher 2048; vertices past that
// (or added while unmapped) are dropped rather than written out of the buffer, and an empty
// colour array colours white. Main thread only.
#include "engine/core/SharedPtr.h"
#include "engine/math/Vector.h"
#include "engine/render/RenderQueue.h"
#include "engine/render/VertexLayout.h"

#include <cstdint>

namespace kj {
class GeometryBase;
class IndexBufferBase;
class VertexBufferBase;
} // namespace kj

// One batched vertex.
struct BatchVertex {
    kj::Vector3<float> position;
    kj::Vector3<float> normal;
    kj::Vector4<float> texCoord;
    uint32_t color;
};
static_assert(sizeof(BatchVertex) == 44, "the batchers' vertex format");

class PrimitiveBatcher {
public:
    static constexpr int32_t kVertexSize = 44;

    PrimitiveBatcher(const PrimitiveBatcher&) = delete;
    PrimitiveBatcher& operator=(const PrimitiveBatcher&) = delete;

    // Appends vertices at vertexCount from array/count pairs; normals are never read.
    virtual void addVertices(const kj::Vector3<float>* positions, int32_t positionCount,
                             const kj::Vector3<float>* normals, int32_t normalCount,
                             const kj::Vector4<float>* texCoords, int32_t texCoordCount, const uint32_t* colors,
                             int32_t colorCount) noexcept = 0;
    virtual int32_t getMaxVertices() const noexcept = 0;
    virtual int32_t getMaxIndices() const noexcept = 0;
    virtual PrimitiveType getPrimitiveType() const noexcept = 0;
    virtual void fillIndices(uint16_t* indices) const noexcept = 0;
    // The first index of a draw that starts at a vertex, and the index count of n vertices.
    virtual int32_t getIndexCount(int32_t vertexCount) const noexcept = 0;
    virtual int32_t getIndexCountForPrimitives(int32_t vertexCount) const noexcept = 0;

    // Releases, then makes the vertex layout, index layout, buffers and geometry for the target.
    void init(const kj::SharedPtr<RenderQueueTarget>& target_);
    // Drops the state, the target and every resource; init makes the batcher usable again.
    void release() noexcept;
    // Maps the vertex buffer unless it is mapped.
    void map();
    // Submits the vertices added since the last flush as one item (index count 0 when none),
    // then goes idle with the state cleared.
    void flush();
    // Flushes when not idle, unmaps the written vertices and rewinds.
    void endFrame();

    kj::SharedPtr<RenderQueueTarget> target;
    RenderQueueDrawState drawState;
    BatchVertex* mappedVertices = nullptr;
    int32_t vertexCount = 0;
    kj::SharedPtr<kj::VertexBufferBase> vertexBuffer;
    kj::SharedPtr<kj::VertexLayout> vertexLayout;
    kj::SharedPtr<kj::IndexBufferBase> indexBuffer;
    kj::SharedPtr<kj::IndexLayout> indexLayout;
    kj::SharedPtr<kj::GeometryBase> geometry;
    int32_t flushedVertexCount = 0;
    // No draw state is active.
    bool idle = false;

protected:
    PrimitiveBatcher() noexcept = default;
    ~PrimitiveBatcher();

    // How many vertices fit from start on; none while unmapped.
    int32_t room(int32_t start) const noexcept;
};

// Quads as two triangles each (0, 1, 2 and 0, 2, 3); one colour per quad.
class QuadBatcher final : public PrimitiveBatcher {
public:
    QuadBatcher() noexcept = default;
    ~QuadBatcher() = default;

    // Whole quads only (a trailing partial quad is dropped); colours cycle per quad.
    void addVertices(const kj::Vector3<float>* positions, int32_t positionCount, const kj::Vector3<float>* normals,
                     int32_t normalCount, const kj::Vector4<float>* texCoords, int32_t texCoordCount,
                     const uint32_t* colors, int32_t colorCount) noexcept override;
    // One quad in one colour, the sprites' case, written straight into the mapped vertices;
    // dropped when it does not fit.
    void addQuad(const kj::Vector3<float> (&positions)[4], const kj::Vector4<float> (&texCoords)[4],
                 uint32_t colour) noexcept;
    int32_t getMaxVertices() const noexcept override { return 1024; }
    int32_t getMaxIndices() const noexcept override { return 1536; }
    PrimitiveType getPrimitiveType() const noexcept override { return PrimitiveType::Triangle; }
    void fillIndices(uint16_t* indices) const noexcept override;
    int32_t getIndexCount(int32_t n) const noexcept override { return (6 * n) >> 2; }
    int32_t getIndexCountForPrimitives(int32_t n) const noexcept override { return (6 * n) >> 2; }
};

// Line lists; texture coordinates are zero and colours cycle per segment (vertex index / 2).
class LineBatcher final : public PrimitiveBatcher {
public:
    LineBatcher() noexcept = default;
    ~LineBatcher() = default;

    void addVertices(const kj::Vector3<float>* positions, int32_t positionCount, const kj::Vector3<float>* normals,
                     int32_t normalCount, const kj::Vector4<float>* texCoords, int32_t texCoordCount,
                     const uint32_t* colors, int32_t colorCount) noexcept override;
    int32_t getMaxVertices() const noexcept override { return 2048; }
    int32_t getMaxIndices() const noexcept override { return 2048; }
    PrimitiveType getPrimitiveType() const noexcept override { return PrimitiveType::Line; }
    void fillIndices(uint16_t* indices) const noexcept override;
    int32_t getIndexCount(int32_t n) const noexcept override { return n; }
    int32_t getIndexCountForPrimitives(int32_t n) const noexcept override { return n; }
};
