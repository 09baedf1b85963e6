#pragma once
// kj::GeometryD3D11 and kj::BatchD3D11: a drawable (one vertex stream and its index buffer) and
// its instance streams, with the device input elements read off their vertex layouts once, at
// construction, and a 32-bit layout key over those elements. Both are immutable and make no
// device calls, so any thread may build them; binding belongs to the thread that draws.
//
//   kj::GeometryD3D11 geometry(indexLayout, indexBuffer, vertexLayout, vertexBuffer);
//   kj::bindGeometry(context, geometry);   // vertex slot 0 and the index buffer
//
// Semantics of the per-vertex elements, from the attribute names:
//   "a_position" (whole name)      SV_Position 0
//   "a_normal" (whole name)        NORMAL 0
//   "a_texCoord..."                TEXCOORD 0, 1, 2 ... in attribute order (the digits are not read)
//   "a_color..."                   COLOR 0, 1, 2 ... counted apart from the texture coordinates
//   any other name                 the next of ATTRIBUTE_A to ATTRIBUTE_P, index 0
// The per-instance elements of a batch take INSTANCE_A to INSTANCE_P, running on across its
// streams; stream j feeds input slot j + 1.
//
// Past the sixteenth name of either table an element is logged ("D3D11: Too many vertex
// attributes!" or "D3D11: Too many instance attributes!") and gets no semantic name: the device
// refuses such a layout and the input-layout cache keeps the refusal (InputLayoutCache.h).
//
// Layout key: kj::crc32 over the elements in order, each as seven little-endian u32 {semantic,
// semantic index, format, input slot, aligned byte offset, classification, step rate}, where the
// semantic is the position of the fixed name in the table above (SV_Position 0, NORMAL 1, TEXCOORD
// 2, COLOR 3, ATTRIBUTE_A to _P 4 to 19, INSTANCE_A to _P 20 to 35; none 0xFFFFFFFF). Elements
// that agree member for member give equal keys, in every run.
#include "engine/core/Array.h"
#include "engine/core/SharedPtr.h"
#include "engine/gpu/Device.h"
#include "engine/render/Geometry.h"
#include "engine/render/GpuBuffer.h"
#include "engine/render/VertexLayout.h"

#include <cstdint>

namespace kj {

class GeometryD3D11 final : public GeometryBase {
public:
    GeometryD3D11(SharedPtr<IndexLayout> indexLayout, SharedPtr<IndexBufferBase> indexBuffer,
                  SharedPtr<VertexLayout> vertexLayout, SharedPtr<VertexBufferBase> vertexBuffer);
    ~GeometryD3D11() override;
    const RTTITypeClass* getType() const override;

    SharedPtr<IndexLayout> indexLayout;
    SharedPtr<IndexBufferBase> indexBuffer;
    SharedPtr<VertexLayout> vertexLayout;
    SharedPtr<VertexBufferBase> vertexBuffer;
    // One per attribute of the vertex layout, in attribute order.
    Array<gpu::InputElementDesc> inputElements;
    uint32_t layoutKey = 0;
};

class BatchD3D11 final : public BatchBase {
public:
    // Copies the first streamCount entries of each list; a count beyond the shortest list is
    // cut down to it.
    BatchD3D11(const Array<SharedPtr<VertexLayout>>& streamLayouts,
               const Array<SharedPtr<VertexBufferBase>>& streamBuffers, const Array<int32_t>& stepRates,
               int32_t streamCount);
    ~BatchD3D11() override;
    const RTTITypeClass* getType() const override;

    uint32_t layoutKey = 0;
    // The attributes of every stream, stream by stream.
    Array<gpu::InputElementDesc> inputElements;
    // One entry per instance stream, in stream order.
    Array<SharedPtr<VertexLayout>> streamLayouts;
    Array<SharedPtr<VertexBufferBase>> streamBuffers;
    Array<int32_t> stepRates;
};

// The format of an attribute's input element (Unknown when the table has none). A data type
// outside Float to UnsignedInt, or a component count outside 1 to 4, logs "D3D11: Unknown format!".
gpu::Format vertexElementFormat(VertexDataType dataType, bool isNormalized, int32_t numComponents);
// The index buffer format of an index type: R16_UINT, R32_UINT, else Unknown.
gpu::Format indexBufferFormat(IndexDataType indexType);

// Sets vertex buffer slot 0 (stride = the vertex layout's, offset 0) and the index buffer.
void bindGeometry(gpu::DeviceContext& context, const GeometryD3D11& geometry);
// Sets vertex buffer slots 0 to n in one call: the geometry's buffer, then stream j at slot j + 1
// with its layout's stride. The index buffer is left to the caller.
void bindGeometryInstanced(gpu::DeviceContext& context, const GeometryD3D11& geometry, const BatchD3D11& batch);

} // namespace kj
