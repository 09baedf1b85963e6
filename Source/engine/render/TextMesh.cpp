/*
 * Creates and releases the GPU side of a text buffer: two dynamic buffers as large as the CPU
 * arrays, and one geometry over them.
 */
#include "engine/render/TextMesh.h"

#include "engine/render/Geometry.h"
#include "engine/render/GpuBuffer.h"
#include "engine/render/RendererD3D11.h"
#include "engine/render/TextMeshBuffers.h"

TextMesh::TextMesh(int32_t indexCapacity_, int32_t vertexCapacity_) : TextBuffer(indexCapacity_, vertexCapacity_)
{
    for (uint16_t& index : indices)
        index = 0;
    constexpr int32_t kFlags = kj::MemoryMappable::kKeepCpuCopy | kj::MemoryMappable::kDynamic;
    indexBuffer = RendererD3D11::createIndexBuffer(indexCapacity * int32_t(sizeof(uint16_t)), kFlags, nullptr);
    vertexBuffer = RendererD3D11::createVertexBuffer(vertexCapacity * int32_t(sizeof(DefaultVertex)), kFlags, nullptr);
    // Made only when both buffers exist, so isValid can test the geometry alone.
    if (indexBuffer && vertexBuffer)
        geometry = RendererD3D11::createGeometry(kj::createBatch<TriangleU16>(), indexBuffer,
                                                 kj::createGeometry<DefaultVertex>(), vertexBuffer);
}

TextMesh::~TextMesh()
{
    // The geometry is released before the buffers it was built over.
    geometry = nullptr;
    vertexBuffer = nullptr;
    indexBuffer = nullptr;
}
