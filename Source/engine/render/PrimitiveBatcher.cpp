/*
 * Gathers small primitives into one mapped vertex buffer and turns each run that shares a draw
 * state into a render-queue item. Vertices accumulate from vertexCount on, and a flush submits
 * only those past flushedVertexCount, so several items can share one mapping. The index buffer is
 * filled once at init, because the pattern depends only on vertex position in the buffer. Ending
 * the frame submits what is left, unmaps and starts again at vertex 0.
 */
#include "engine/render/PrimitiveBatcher.h"

#include "engine/core/Crc32.h"
#include "engine/render/Geometry.h"
#include "engine/render/GpuBuffer.h"
#include "engine/render/RendererD3D11.h"

#include <algorithm>
#include <vector>

namespace {

// The CRC is derived from the same string as the name, so the two cannot disagree. Normalizing
// matters for the byte colour, which shaders then see as 0 to 1; float data is unaffected.
VertexAttribute attribute(const char* name, int32_t components, VertexDataType type, int32_t offset)
{
    VertexAttribute made;
    made.name = name;
    made.nameCRC = kj::crc32(name);
    made.numComponents = components;
    made.dataType = type;
    made.isNormalized = true;
    made.byteOffset = offset;
    return made;
}

constexpr kj::Vector3<float> kNormal{0.0f, 0.0f, 1.0f};

// Colour k of a cycling colour array; white without colours.
uint32_t colourOf(const uint32_t* colors, int32_t colorCount, int32_t k) noexcept
{
    // The count is tested before the modulo, which would otherwise divide by zero. With 3 colours,
    // k = 4 picks colour 1.
    return colorCount > 0 && colors ? colors[k % colorCount] : 0xFFFFFFFFu;
}

} // namespace

int32_t PrimitiveBatcher::room(int32_t start) const noexcept
{
    return mappedVertices ? getMaxVertices() - start : 0;
}

PrimitiveBatcher::~PrimitiveBatcher()
{
    geometry = nullptr;
    indexLayout = nullptr;
    indexBuffer = nullptr;
    vertexLayout = nullptr;
    vertexBuffer = nullptr;
    target = nullptr;
}

// Sizes, primitive type and indices come from virtual methods of the derived class, so this work
// cannot be done in the base constructor.
void PrimitiveBatcher::init(const kj::SharedPtr<RenderQueueTarget>& target_)
{
    release();
    target = target_;

    vertexLayout = kj::makeShared<kj::VertexLayout>();
    vertexLayout->stride = kVertexSize;
    // The offsets must follow BatchVertex: 12 bytes of position, 12 of normal, 16 of texture
    // coordinates and 4 of colour end at 44, the stride.
    vertexLayout->attributes.append(attribute("a_position", 3, VertexDataType::Float, 0));
    vertexLayout->attributes.append(attribute("a_normal", 3, VertexDataType::Float, 12));
    vertexLayout->attributes.append(attribute("a_texCoord0", 4, VertexDataType::Float, 24));
    vertexLayout->attributes.append(attribute("a_color", 4, VertexDataType::UnsignedByte, 40));

    indexLayout = kj::makeShared<kj::IndexLayout>();
    indexLayout->primitiveType = getPrimitiveType();
    indexLayout->indexType = IndexDataType::UnsignedShort;

    vertexBuffer = RendererD3D11::createVertexBuffer(getMaxVertices() * kVertexSize,
                                                     kj::MemoryMappable::kKeepCpuCopy | kj::MemoryMappable::kDynamic,
                                                     nullptr);
    std::vector<uint16_t> indices(size_t(getMaxIndices()), 0);
    fillIndices(indices.data());
    indexBuffer = RendererD3D11::createIndexBuffer(getMaxIndices() * int32_t(sizeof(uint16_t)), 0, indices.data());
    geometry = RendererD3D11::createGeometry(indexLayout, indexBuffer, vertexLayout, vertexBuffer);

    vertexCount = 0;
    // Release left idle false; without this an endFrame with no primitives would submit an empty
    // item.
    idle = true;
    flushedVertexCount = 0;
    drawState.clear();
}

void PrimitiveBatcher::release() noexcept
{
    drawState.clear();
    target = nullptr;
    idle = false;
    flushedVertexCount = 0;
    vertexBuffer = nullptr;
    vertexLayout = nullptr;
    indexBuffer = nullptr;
    indexLayout = nullptr;
    geometry = nullptr;
}

void PrimitiveBatcher::map()
{
    // A repeated call keeps the current pointer, so vertices already written in this cycle stay in
    // place.
    if (!mappedVertices)
        mappedVertices = static_cast<BatchVertex*>(vertexBuffer->map(0, kVertexSize));
}

// Needs a target from init. If 8 quad vertices were flushed and 4 were added since, the item
// starts at index 12 and has 6 indices. The vertex buffer stays mapped and vertexCount keeps
// growing, so the caller only has to set the state and clear idle again before adding more.
void PrimitiveBatcher::flush()
{
    const int32_t first = flushedVertexCount;
    const int32_t n = vertexCount - first;
    target->submit(geometry.get(), getIndexCount(first), getIndexCountForPrimitives(n), drawState);
    flushedVertexCount = vertexCount;
    idle = true;
    drawState.clear();
}

void PrimitiveBatcher::endFrame()
{
    if (!idle)
        flush();
    if (mappedVertices) {
        // The count covers the whole cycle, not just the last item, so this must run before
        // vertexCount is reset.
        vertexBuffer->unmap(0, vertexCount * kVertexSize);
        mappedVertices = nullptr;
    }
    vertexCount = 0;
    idle = true;
    flushedVertexCount = 0;
    drawState.clear();
}

void QuadBatcher::addVertices(const kj::Vector3<float>* positions, int32_t positionCount, const kj::Vector3<float>*,
                              int32_t, const kj::Vector4<float>* texCoords, int32_t, const uint32_t* colors,
                              int32_t colorCount) noexcept
{
    const int32_t start = uint16_t(vertexCount);
    // Limits to the free space first and then to whole quads: 10 positions make 2 quads, and at
    // vertex 1020 only one more fits. While unmapped the room is 0, so the return below comes
    // before the null pointer is used.
    const int32_t quads = std::min(positionCount, room(start)) / 4;
    if (quads < 1)
        return;
    BatchVertex* out = mappedVertices + start;
    for (int32_t j = 0; j < quads; ++j) {
        const uint32_t colour = colourOf(colors, colorCount, j);
        for (int32_t k = 0; k < 4; ++k) {
            BatchVertex& v = out[4 * j + k];
            v.position = positions[4 * j + k];
            v.normal = kNormal;
            // One texture coordinate is read per position used; the passed count is not consulted.
            v.texCoord = texCoords[4 * j + k];
            v.color = colour;
        }
    }
    vertexCount += 4 * quads;
}

void QuadBatcher::addQuad(const kj::Vector3<float> (&positions)[4], const kj::Vector4<float> (&texCoords)[4],
                          uint32_t colour) noexcept
{
    if (room(vertexCount) < 4)
        return;
    BatchVertex* out = mappedVertices + vertexCount;
    for (int32_t k = 0; k < 4; ++k)
        out[k] = BatchVertex{positions[k], kNormal, texCoords[k], colour};
    vertexCount += 4;
}

void QuadBatcher::fillIndices(uint16_t* indices) const noexcept
{
    // Quad 1 gets 4, 5, 6, 4, 6, 7. The last of the 256 quads ends at vertex 1023, well inside 16
    // bits.
    for (int32_t q = 0; 6 * q < getMaxIndices(); ++q) {
        const uint16_t base = uint16_t(4 * q);
        const uint16_t corners[6] = {0, 1, 2, 0, 2, 3};
        for (int32_t k = 0; k < 6; ++k)
            indices[6 * q + k] = uint16_t(base + corners[k]);
    }
}

void LineBatcher::addVertices(const kj::Vector3<float>* positions, int32_t positionCount, const kj::Vector3<float>*,
                              int32_t, const kj::Vector4<float>*, int32_t, const uint32_t* colors,
                              int32_t colorCount) noexcept
{
    const int32_t start = uint16_t(vertexCount);
    const int32_t n = std::min(positionCount, room(start));
    BatchVertex* out = mappedVertices + start;
    for (int32_t i = 0; i < n; ++i) {
        BatchVertex& v = out[i];
        v.position = positions[i];
        v.normal = kNormal;
        v.texCoord = {0.0f, 0.0f, 0.0f, 0.0f};
        // Vertices 0 and 1 take the first colour, 2 and 3 the second, so both ends of a segment
        // match.
        v.color = colourOf(colors, colorCount, i / 2);
    }
    // A negative position count must not move the write position backwards.
    vertexCount += std::max(n, 0);
}

void LineBatcher::fillIndices(uint16_t* indices) const noexcept
{
    for (int32_t i = 0; i < getMaxIndices(); ++i)
        indices[i] = uint16_t(i);
}
