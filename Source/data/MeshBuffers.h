#pragma once
// The GPU form of a Mesh: one interleaved vertex buffer of a compact vertex format, 16-bit indices
// up to 65536 vertices and 32-bit ones above, and the drawable over both. bakeModels merges
// placed meshes into one on the CPU.
#include "data/Mesh.h"
#include "engine/core/Array.h"
#include "engine/core/SharedPtr.h"
#include "engine/math/Matrix.h"
#include "engine/math/Quaternion.h"
#include "engine/render/VertexLayout.h"

#include <cstdint>

namespace kj {
class GeometryBase;
}

// The bytes of one mesh's buffers, as packMeshBuffers leaves them. indexBytes points into the
// index scratch or the mesh's own indices.
struct PackedMeshBuffers {
    kj::VertexLayout layout;
    IndexDataType indexType = IndexDataType::Last;
    const void* indexBytes = nullptr;
    int32_t indexByteSize = 0;
    // The first vertex whose texture coordinates or colour lay outside 0..1, -1 for none.
    int32_t firstClampedVertex = -1;
};

// Packs the mesh into vertexScratch (stride × vertex count bytes) and, up to 65536 vertices, its
// indices into indexScratch. False for a mesh without positions or indices, or whose channels or
// indices do not fit its vertex count (logged). UVs without repeatUV and colours are clamped to
// 0..1; the first clamped vertex is logged with meshName.
bool packMeshBuffers(const Mesh& mesh, kj::Array<uint16_t>& indexScratch, kj::Array<uint8_t>& vertexScratch,
                     bool repeatUV, PackedMeshBuffers& out, const char* meshName = nullptr);

namespace MeshBuffers {
// The drawable of the mesh through the renderer, null where packMeshBuffers fails.
kj::SharedPtr<kj::GeometryBase> createGpuBuffers(const Mesh& mesh, kj::Array<uint16_t>& indexScratch,
                                                 kj::Array<uint8_t>& vertexScratch, bool repeatUV,
                                                 const char* meshName = nullptr);
} // namespace MeshBuffers

// Merges the meshes, each placed by its transform (positions) and rotation (normals, tangents),
// into out. Bone data is not merged. True also for no meshes (out untouched); false after logging
// when the array sizes or the meshes' channels disagree.
bool bakeModels(const kj::Array<const Mesh*>& meshes, const kj::Array<kj::Matrix44>& transforms,
                const kj::Array<kj::Quaternion>& rotations, Mesh& out);
