#pragma once
// Mesh: the vertex and index data of one mesh on the CPU, one array per vertex channel. Each
// channel but positions is empty (absent) or holds one element per position; indices hold three
// vertex indices per triangle. Reflected without fields: an archive holds a mesh as an empty
// object, so vertex data never travels in one. Made on the heap, copied deeply.
#include "engine/core/Array.h"
#include "engine/math/Color.h"
#include "engine/math/Vector.h"
#include "engine/reflection/Reflection.h"

#include <array>
#include <cstdint>

class Mesh {
public:
    // Four bone indices or weights of a vertex (a weight of 255 is 1.0).
    using BoneBytes = std::array<uint8_t, 4>;

    Mesh() = default;
    Mesh(const Mesh&) = default;
    Mesh(Mesh&&) noexcept = default;
    Mesh& operator=(const Mesh&) = default;
    Mesh& operator=(Mesh&&) noexcept = default;
    ~Mesh();

    // Empties every channel and keeps the storage for the next fill.
    void reset() noexcept;

    kj::Array<kj::Vector3<float>> positions;
    kj::Array<kj::Vector3<float>> normals;
    kj::Array<kj::Vector3<float>> tangents;
    kj::Array<kj::Vector2<float>> texCoords;
    kj::Array<BoneBytes> boneIndices;
    kj::Array<BoneBytes> boneWeights;
    kj::Array<kj::Color> colors;
    // Packed into the fourth components of the device's normal and tangent.
    kj::Array<float> normalW;
    kj::Array<float> tangentW;
    kj::Array<uint32_t> indices;
};
KJ_DECLARE_CLASS(Mesh);
