/*
 * Turns a CPU mesh into interleaved vertex bytes and index bytes, and merges several placed meshes
 * into one. createGpuBuffers calls packMeshBuffers, which validates the mesh, records an offset
 * per attribute and then writes each vertex at those offsets. The caller's scratch arrays carry
 * the bytes from packing to buffer creation, so they must stay unchanged in between. bakeModels is
 * independent of that path: it checks its inputs, sizes the output and then copies, and its result
 * can be packed like another mesh.
 */
#include "data/MeshBuffers.h"

#include "engine/core/Crc32.h"
#include "engine/io/Log.h"
#include "engine/render/Geometry.h"
#include "engine/render/GpuBuffer.h"
#include "engine/render/RendererD3D11.h"

#include <cmath>
#include <cstring>

namespace {

// NaN to 0, then into lo..hi.
float clampTo(float v, float lo, float hi) noexcept
{
    // Comparisons with NaN are false, so the negated test catches it too and returns lo: 0 for the
    // unit packers, -1 for the signed ones.
    if (!(v >= lo))
        return lo;
    return v > hi ? hi : v;
}

bool outsideUnit(float v) noexcept
{
    // Written as a negation so that NaN counts as outside; v < 0 || v > 1 would let it through.
    return !(v >= 0.0f && v <= 1.0f);
}

uint16_t unitToU16(float v) noexcept
{
    // Adding 0.5 before the truncating cast rounds to nearest: 0.5 gives 32767.5 + 0.5 = 32768,
    // and 1.0 gives 65535.5, cut to 65535.
    return uint16_t(clampTo(v, 0.0f, 1.0f) * 65535.0f + 0.5f);
}

uint8_t unitToU8(float v) noexcept
{
    // Same rounding in eight bits: 0.5 becomes 128, 1.0 becomes 255.
    return uint8_t(clampTo(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

int8_t signedToS8(float v) noexcept
{
    // std::round takes halves away from zero, so 0.5 (63.5) becomes 64 and -0.5 becomes -64. The
    // range is -127..127; -128 is not produced.
    return int8_t(std::round(clampTo(v, -1.0f, 1.0f) * 127.0f));
}

int8_t signedToS8Truncated(float v) noexcept
{
    // The cast drops the fraction, so 0.5 becomes 63 where signedToS8 gives 64. Used for the
    // fourth components.
    return int8_t(clampTo(v, -1.0f, 1.0f) * 127.0f);
}

// Appends an attribute at the current end of the vertex and grows the stride by size, so the order
// of calls fixes the offsets. size must equal the bytes that components and type take up. The hash
// comes from the exact spelling of name.
void addAttribute(kj::VertexLayout& layout, const char* name, int32_t components, VertexDataType type,
                  bool normalized, int32_t size)
{
    VertexAttribute& a = layout.attributes.emplace();
    a.name = name;
    a.nameCRC = kj::crc32(name);
    a.numComponents = components;
    a.dataType = type;
    a.isNormalized = normalized;
    a.byteOffset = layout.stride;
    layout.stride += size;
}

// An empty channel means absent and passes; a partly filled one does not, since the loops index
// each present channel by vertex.
template <typename T>
bool channelFits(const kj::Array<T>& channel, int32_t vertexCount) noexcept
{
    return channel.isEmpty() || channel.size() == vertexCount;
}

} // namespace

bool packMeshBuffers(const Mesh& mesh, kj::Array<uint16_t>& indexScratch, kj::Array<uint8_t>& vertexScratch,
                     bool repeatUV, PackedMeshBuffers& out, const char* meshName)
{
    // Cleared first because out may be reused. Every failure below returns before an attribute is
    // added, so a failed call leaves the layout empty and indexBytes null.
    out.layout.stride = 0;
    out.layout.attributes.removeAll();
    out.indexType = IndexDataType::Last;
    out.indexBytes = nullptr;
    out.indexByteSize = 0;
    out.firstClampedVertex = -1;
    const int32_t vertexCount = mesh.positions.size();
    // Nothing to draw: fails without a log message, unlike the checks that follow.
    if (vertexCount == 0 || mesh.indices.isEmpty())
        return false;
    const char* name = meshName ? meshName : "mesh";
    if (!channelFits(mesh.normals, vertexCount) || !channelFits(mesh.tangents, vertexCount) ||
        !channelFits(mesh.texCoords, vertexCount) || !channelFits(mesh.colors, vertexCount) ||
        !channelFits(mesh.boneIndices, vertexCount) || !channelFits(mesh.boneWeights, vertexCount) ||
        !channelFits(mesh.normalW, vertexCount) || !channelFits(mesh.tangentW, vertexCount)) {
        print_message("%s: vertex channels differ in length\n", name);
        return false;
    }
    // Must precede the packing: the 16-bit branch narrows indices without a further check and
    // relies on each being below vertexCount.
    for (int32_t i = 0; i < mesh.indices.size(); ++i) {
        if (mesh.indices[i] >= uint32_t(vertexCount)) {
            print_message("%s: index %d refers to vertex %u of %d\n", name, i, mesh.indices[i], vertexCount);
            return false;
        }
    }

    kj::VertexLayout& layout = out.layout;
    // Added first, so positions sit at offset 0, where the vertex loop writes them without a
    // stored offset.
    addAttribute(layout, "a_position", 3, VertexDataType::Float, true, 12);
    // Byte offsets within a vertex; -1 marks an absent channel, which the vertex loop skips.
    int32_t uvAt = -1, normalAt = -1, tangentAt = -1, colorAt = -1, boneIndexAt = -1, boneWeightAt = -1;
    if (!mesh.texCoords.isEmpty()) {
        uvAt = layout.stride;
        // Repeating textures need coordinates beyond 1, which the normalized 16-bit form cannot
        // hold, so they stay floats at 8 bytes instead of 4.
        if (repeatUV)
            addAttribute(layout, "a_texCoord0", 2, VertexDataType::Float, true, 8);
        else
            addAttribute(layout, "a_texCoord0", 2, VertexDataType::UnsignedShort, true, 4);
    }
    if (!mesh.normals.isEmpty()) {
        normalAt = layout.stride;
        addAttribute(layout, "a_normal", 4, VertexDataType::Byte, true, 4);
    }
    if (!mesh.tangents.isEmpty()) {
        tangentAt = layout.stride;
        addAttribute(layout, "a_tanget", 4, VertexDataType::Byte, true, 4);
    }
    if (!mesh.colors.isEmpty()) {
        colorAt = layout.stride;
        addAttribute(layout, "a_color", 4, VertexDataType::UnsignedByte, true, 4);
    }
    if (!mesh.boneIndices.isEmpty()) {
        boneIndexAt = layout.stride;
        addAttribute(layout, "a_boneIndice", 4, VertexDataType::UnsignedByte, false, 4);
    }
    if (!mesh.boneWeights.isEmpty()) {
        boneWeightAt = layout.stride;
        addAttribute(layout, "a_boneWeight", 4, VertexDataType::UnsignedByte, true, 4);
    }

    // With all channels present the stride is 12 + 6 * 4 = 36 bytes, or 40 with repeatUV;
    // positions, normals and short UVs alone give 20.
    const int32_t stride = layout.stride;
    vertexScratch.resize(stride * vertexCount);
    uint8_t* base = vertexScratch.data();
    for (int32_t v = 0; v < vertexCount; ++v) {
        uint8_t* p = base + size_t(stride) * size_t(v);
        const kj::Vector3<float>& pos = mesh.positions[v];
        const float xyz[3] = {pos.x, pos.y, pos.z};
        std::memcpy(p, xyz, 12);
        bool clamped = false;
        if (uvAt >= 0) {
            const kj::Vector2<float>& uv = mesh.texCoords[v];
            if (repeatUV) {
                const float st[2] = {uv.x, uv.y};
                std::memcpy(p + uvAt, st, 8);
            } else {
                clamped = outsideUnit(uv.x) || outsideUnit(uv.y);
                const uint16_t st[2] = {unitToU16(uv.x), unitToU16(uv.y)};
                std::memcpy(p + uvAt, st, 4);
            }
        }
        if (normalAt >= 0) {
            const kj::Vector3<float>& n = mesh.normals[v];
            // Without normalW the fourth byte is 127, which stands for 1.0 in the normalized
            // format; the tangent below does the same with tangentW.
            const int8_t b[4] = {signedToS8(n.x), signedToS8(n.y), signedToS8(n.z),
                                 mesh.normalW.isEmpty() ? int8_t(127) : signedToS8Truncated(mesh.normalW[v])};
            std::memcpy(p + normalAt, b, 4);
        }
        if (tangentAt >= 0) {
            const kj::Vector3<float>& t = mesh.tangents[v];
            const int8_t b[4] = {signedToS8(t.x), signedToS8(t.y), signedToS8(t.z),
                                 mesh.tangentW.isEmpty() ? int8_t(127) : signedToS8Truncated(mesh.tangentW[v])};
            std::memcpy(p + tangentAt, b, 4);
        }
        if (colorAt >= 0) {
            const kj::Color& c = mesh.colors[v];
            // Keeps a mark already set by the texture coordinates, so one flag covers both
            // channels of this vertex.
            clamped = clamped || outsideUnit(c.r) || outsideUnit(c.g) || outsideUnit(c.b) || outsideUnit(c.a);
            const uint8_t b[4] = {unitToU8(c.r), unitToU8(c.g), unitToU8(c.b), unitToU8(c.a)};
            std::memcpy(p + colorAt, b, 4);
        }
        if (boneIndexAt >= 0)
            std::memcpy(p + boneIndexAt, mesh.boneIndices[v].data(), 4);
        if (boneWeightAt >= 0) {
            Mesh::BoneBytes w = mesh.boneWeights[v];
            // The first weight is derived from the other three so that the bytes sum to 255: 200,
            // 30, 20, 4 is stored as 201, 30, 20, 4. The mesh's own first weight has no effect,
            // and four zeros put the full weight on the first bone.
            w[0] = uint8_t(255 - w[1] - w[2] - w[3]);
            std::memcpy(p + boneWeightAt, w.data(), 4);
        }
        // Later clamped vertices are not reported, which limits the log to one such line per call.
        if (clamped && out.firstClampedVertex < 0) {
            out.firstClampedVertex = v;
            print_message("%s: vertex %d has texture coordinates or a colour outside 0..1; clamped\n", name, v);
        }
    }

    const int32_t indexCount = mesh.indices.size();
    // 65536 vertices still fit 16 bits, as the highest index is then 65535. Above that the mesh's
    // own array is used without a copy, so the mesh must outlive the use of out.indexBytes.
    if (vertexCount > 65536) {
        out.indexType = IndexDataType::UnsignedInt;
        out.indexBytes = mesh.indices.data();
        out.indexByteSize = indexCount * 4;
    } else {
        indexScratch.resize(indexCount);
        for (int32_t i = 0; i < indexCount; ++i)
            indexScratch[i] = uint16_t(mesh.indices[i]);
        out.indexType = IndexDataType::UnsignedShort;
        out.indexBytes = indexScratch.data();
        out.indexByteSize = indexCount * 2;
    }
    return true;
}

namespace MeshBuffers {

kj::SharedPtr<kj::GeometryBase> createGpuBuffers(const Mesh& mesh, kj::Array<uint16_t>& indexScratch,
                                                 kj::Array<uint8_t>& vertexScratch, bool repeatUV,
                                                 const char* meshName)
{
    PackedMeshBuffers packed;
    if (!packMeshBuffers(mesh, indexScratch, vertexScratch, repeatUV, packed, meshName))
        return {};
    kj::SharedPtr<kj::IndexBufferBase> indexBuffer =
        RendererD3D11::createIndexBuffer(packed.indexByteSize, 0, packed.indexBytes);
    // Packing resized the scratch to stride times vertex count, so its size is the exact byte
    // count even when the array served a larger mesh before.
    kj::SharedPtr<kj::VertexBufferBase> vertexBuffer =
        RendererD3D11::createVertexBuffer(vertexScratch.size(), 0, vertexScratch.data());
    // The layout is moved out of packed here; only indexType is read from it afterwards.
    kj::SharedPtr<kj::VertexLayout> layout = kj::makeShared<kj::VertexLayout>(std::move(packed.layout));
    auto indexLayout = kj::makeShared<kj::IndexLayout>();
    indexLayout->primitiveType = PrimitiveType::Triangle;
    indexLayout->indexType = packed.indexType;
    return RendererD3D11::createGeometry(indexLayout, indexBuffer, layout, vertexBuffer);
}

} // namespace MeshBuffers

namespace {

kj::Vector3<float> rotateNormal(const kj::Quaternion& q, const kj::Vector3<float>& v) noexcept
{
    kj::Vector3<float> r = kj::rotate(q, v);
    const float len = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
    // Rotation can leave the length slightly off 1, and the input need not be unit length. A zero
    // vector stays zero instead of being divided by 0.
    if (len > 0.0f)
        r = kj::Vector3<float>(r.x / len, r.y / len, r.z / len);
    return r;
}

// Returns false in every case so that callers can log and leave in one statement; a null message
// prints just the general line.
bool bakeFailed(const char* message)
{
    if (message)
        print_message("%s\n", message);
    print_message("ERROR: bakeModels() failed.\n");
    return false;
}

} // namespace

// The first pass validates and counts, the second copies. out is not written until all checks have
// passed, so a failure leaves it as it was. It must not be one of the input meshes, since it is
// resized before they are read.
bool bakeModels(const kj::Array<const Mesh*>& meshes, const kj::Array<kj::Matrix44>& transforms,
                const kj::Array<kj::Quaternion>& rotations, Mesh& out)
{
    if (meshes.isEmpty())
        return true;
    if (transforms.size() != meshes.size() || rotations.size() != meshes.size())
        return bakeFailed("Array sizes do not match!");
    // The first mesh decides which channels the result has; each later one must have the same set.
    const Mesh& first = *meshes[0];
    int32_t vertexSum = 0, indexSum = 0;
    for (int32_t m = 0; m < meshes.size(); ++m) {
        const Mesh& mesh = *meshes[m];
        const int32_t n = mesh.positions.size();
        if (!channelFits(mesh.normals, n) || !channelFits(mesh.tangents, n) || !channelFits(mesh.texCoords, n) ||
            !channelFits(mesh.colors, n) || !channelFits(mesh.normalW, n) || !channelFits(mesh.tangentW, n))
            return bakeFailed("Vertex channels differ in length!");
        vertexSum += n;
        indexSum += mesh.indices.size();
        if (m == 0)
            continue;
        if (mesh.normals.isEmpty() != first.normals.isEmpty())
            return bakeFailed("Some meshes contain normals, some don't.");
        if (mesh.tangents.isEmpty() != first.tangents.isEmpty())
            return bakeFailed("Some meshes contain tangents, some don't.");
        if (mesh.texCoords.isEmpty() != first.texCoords.isEmpty())
            return bakeFailed("Some meshes contain texcoords, some don't.");
        // This message also stands for a mismatch in normalW or tangentW.
        if (mesh.colors.isEmpty() != first.colors.isEmpty() || mesh.normalW.isEmpty() != first.normalW.isEmpty() ||
            mesh.tangentW.isEmpty() != first.tangentW.isEmpty())
            return bakeFailed("Some meshes contain colors, some don't.");
    }
    // Absent channels are resized to 0, which clears leftovers in a reused out and lets the copy
    // loop test isEmpty for presence.
    auto sized = [vertexSum](auto& channel, bool present) { channel.resize(present ? vertexSum : 0); };
    out.indices.resize(indexSum);
    out.positions.resize(vertexSum);
    sized(out.normals, !first.normals.isEmpty());
    sized(out.tangents, !first.tangents.isEmpty());
    sized(out.texCoords, !first.texCoords.isEmpty());
    sized(out.colors, !first.colors.isEmpty());
    sized(out.normalW, !first.normalW.isEmpty());
    sized(out.tangentW, !first.tangentW.isEmpty());
    out.boneIndices.removeAll();
    out.boneWeights.removeAll();

    int32_t vertexBase = 0, indexBase = 0;
    for (int32_t m = 0; m < meshes.size(); ++m) {
        const Mesh& mesh = *meshes[m];
        const kj::Matrix44& t = transforms[m];
        const kj::Quaternion& q = rotations[m];
        // Indices move up by the vertices already merged: after a first mesh of 4 vertices, index
        // 2 of the second becomes 6.
        for (int32_t k = 0; k < mesh.indices.size(); ++k)
            out.indices[indexBase + k] = uint32_t(vertexBase) + mesh.indices[k];
        for (int32_t v = 0; v < mesh.positions.size(); ++v) {
            const kj::Vector3<float>& p = mesh.positions[v];
            // The translation is in a[12] to a[14], and the fourth component of each group of four
            // is not read, so projective terms have no effect. With no rotation and a translation
            // of (5, 0, 0), (1, 2, 3) becomes (6, 2, 3).
            out.positions[vertexBase + v] = kj::Vector3<float>(p.x * t.a[0] + p.y * t.a[4] + p.z * t.a[8] + t.a[12],
                                                               p.x * t.a[1] + p.y * t.a[5] + p.z * t.a[9] + t.a[13],
                                                               p.x * t.a[2] + p.y * t.a[6] + p.z * t.a[10] + t.a[14]);
            // Directions use the quaternion alone, so it should agree with the rotation inside the
            // matrix; translation and scale do not reach them.
            if (!out.normals.isEmpty())
                out.normals[vertexBase + v] = rotateNormal(q, mesh.normals[v]);
            if (!out.tangents.isEmpty())
                out.tangents[vertexBase + v] = rotateNormal(q, mesh.tangents[v]);
            if (!out.texCoords.isEmpty())
                out.texCoords[vertexBase + v] = mesh.texCoords[v];
            if (!out.colors.isEmpty())
                out.colors[vertexBase + v] = mesh.colors[v];
            if (!out.normalW.isEmpty())
                out.normalW[vertexBase + v] = mesh.normalW[v];
            if (!out.tangentW.isEmpty())
                out.tangentW[vertexBase + v] = mesh.tangentW[v];
        }
        // Advanced after both loops, because the index and vertex copies of this mesh share the
        // same base.
        vertexBase += mesh.positions.size();
        indexBase += mesh.indices.size();
    }
    return true;
}
