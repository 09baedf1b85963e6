/*
 * Checks how a mesh with separate channels is packed into one interleaved vertex block and an
 * index block, and how several meshes are baked into one. triangle() gives a small valid mesh, a
 * test adds or spoils channels, and pack() runs the packer, after which readAt() and find() look
 * into the bytes and the layout. Channels keep a fixed order and an absent one takes no room, so
 * an offset depends on the channels before it. Tests that check messages start a StderrCapture
 * before the call and take its text afterwards.
 */
#include "data/MeshBuffers.h"

#include "support/CaptureSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The last index names the last vertex, so the largest index grows with vertexCount, which the
// index size test relies on. Each x equals the vertex number, which makes a vertex recognisable
// after packing or baking.
Mesh triangle(int32_t vertexCount = 3)
{
    Mesh mesh;
    mesh.positions.resize(vertexCount);
    for (int32_t i = 0; i < vertexCount; ++i)
        mesh.positions[i] = kj::Vector3<float>(float(i), 2.0f, 3.0f);
    mesh.indices.append(0);
    mesh.indices.append(1);
    mesh.indices.append(uint32_t(vertexCount - 1));
    return mesh;
}

// Copying the bytes avoids reading a T through a pointer that may not be aligned for it. The
// caller must keep offset plus the size of T within the array.
template <typename T>
T readAt(const kj::Array<uint8_t>& bytes, int32_t offset)
{
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// The result points into the layout, so it is valid only as long as the layout is. An absent
// attribute gives null.
const VertexAttribute* find(const kj::VertexLayout& layout, const char* name)
{
    for (const VertexAttribute& a : layout.attributes)
        if (a.name == name)
            return &a;
    return nullptr;
}

// The scratch arrays are kept beside the result because out reaches its indices through an untyped
// pointer, and storage behind it has to live as long as it is read.
struct Packed {
    kj::Array<uint16_t> indexScratch;
    kj::Array<uint8_t> vertexScratch;
    PackedMeshBuffers out;
    bool ok = false;
};

// "Crate" is the label that the packer puts in front of its messages. With repeatUV the texture
// coordinates are stored as floats, otherwise as 16-bit fractions.
Packed pack(const Mesh& mesh, bool repeatUV = false)
{
    Packed p;
    p.ok = packMeshBuffers(mesh, p.indexScratch, p.vertexScratch, repeatUV, p.out, "Crate");
    return p;
}

TEST(MeshBuffersTest, FullSkinnedVertexIsFortyBytesInTheFixedOrder)
{
    // Only the layout matters here, so the channels just get the right length. Position takes 12
    // bytes, float texture coordinates 8 and the five other channels 4 each: 12 + 8 + 20 = 40.
    Mesh mesh = triangle();
    mesh.texCoords.resize(3);
    mesh.normals.resize(3);
    mesh.tangents.resize(3);
    mesh.colors.resize(3);
    mesh.boneIndices.resize(3);
    mesh.boneWeights.resize(3);
    const Packed p = pack(mesh, true);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.out.layout.stride, 40);
    // The spellings are part of the layout: nameCRC is taken from the same text, so changing a
    // letter changes the number too.
    const char* names[] = {"a_position", "a_texCoord0", "a_normal", "a_tanget", "a_color", "a_boneIndice", "a_boneWeight"};
    const int32_t offsets[] = {0, 12, 20, 24, 28, 32, 36};
    ASSERT_EQ(p.out.layout.attributes.size(), 7);
    for (int32_t i = 0; i < 7; ++i) {
        EXPECT_EQ(p.out.layout.attributes[i].name, names[i]);
        EXPECT_EQ(p.out.layout.attributes[i].byteOffset, offsets[i]);
        EXPECT_EQ(p.out.layout.attributes[i].nameCRC, kj::crc32(names[i]));
    }
    // Bone indices must arrive as whole numbers, not scaled to 0..1 like a fraction.
    EXPECT_FALSE(find(p.out.layout, "a_boneIndice")->isNormalized);
    EXPECT_EQ(find(p.out.layout, "a_texCoord0")->dataType, VertexDataType::Float);
    EXPECT_EQ(p.vertexScratch.size(), 3 * 40);
}

TEST(MeshBuffersTest, TexturedVertexWithNormalsIsTwentyBytes)
{
    Mesh mesh = triangle();
    mesh.texCoords.append({1.0f, 0.5f});
    mesh.texCoords.append({0.0f, 0.0f});
    mesh.texCoords.append({0.0f, 0.0f});
    mesh.normals.append({0.0f, -1.0f, 0.5f});
    mesh.normals.append({0.0f, 0.0f, 1.0f});
    mesh.normals.append({0.0f, 0.0f, 1.0f});
    const Packed p = pack(mesh);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.out.layout.stride, 20);
    EXPECT_EQ(find(p.out.layout, "a_texCoord0")->dataType, VertexDataType::UnsignedShort);
    EXPECT_EQ(readAt<float>(p.vertexScratch, 0), 0.0f);
    // The coordinates follow the 12 position bytes as two 16-bit values. 1.0 becomes 65535, and
    // 0.5 gives 32767.5, which rounds to 32768.
    EXPECT_EQ(readAt<uint16_t>(p.vertexScratch, 12), 65535);
    EXPECT_EQ(readAt<uint16_t>(p.vertexScratch, 14), 32768);
    // Rounded half away from zero; the fourth byte is 127 without normalW.
    EXPECT_EQ(readAt<int8_t>(p.vertexScratch, 16), 0);
    // A normal component is scaled by 127, so -1 gives -127 and 0.5 gives 63.5, stored as 64.
    EXPECT_EQ(readAt<int8_t>(p.vertexScratch, 17), -127);
    EXPECT_EQ(readAt<int8_t>(p.vertexScratch, 18), 64);
    EXPECT_EQ(readAt<int8_t>(p.vertexScratch, 19), 127);
    // -1 means that no vertex was clamped; a coordinate of exactly 1.0 is still in range.
    EXPECT_EQ(p.out.firstClampedVertex, -1);
}

TEST(MeshBuffersTest, FirstBoneWeightMakesTheSumTwoFiftyFive)
{
    Mesh mesh = triangle();
    mesh.boneWeights.resize(3);
    // The first weight is given as 0 and is replaced by what the others leave: 255 - 100 - 50 - 5
    // = 100.
    mesh.boneWeights[0] = {0, 100, 50, 5};
    mesh.boneIndices.resize(3);
    mesh.boneIndices[0] = {3, 1, 4, 1};
    const Packed p = pack(mesh);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.out.layout.stride, 20);
    // The indices 3, 1, 4, 1 lie in memory in that order. Read as one little-endian word, the
    // first becomes the lowest byte.
    EXPECT_EQ(readAt<uint32_t>(p.vertexScratch, 12), 0x01040103u);
    const uint8_t want[4] = {100, 100, 50, 5};
    EXPECT_EQ(std::memcmp(p.vertexScratch.data() + 16, want, 4), 0);
}

TEST(MeshBuffersTest, IndexSizeSwitchesAbove65536Vertices)
{
    // With 65536 vertices the largest index is 65535, which still fits in 16 bits. One vertex more
    // needs index 65536, which would wrap to 0 there.
    struct Case {
        int32_t vertices;
        IndexDataType type;
        int32_t bytesPerIndex;
    } cases[] = {{3, IndexDataType::UnsignedShort, 2},
                 {65536, IndexDataType::UnsignedShort, 2},
                 {65537, IndexDataType::UnsignedInt, 4}};
    for (const Case& c : cases) {
        const Mesh mesh = triangle(c.vertices);
        const Packed p = pack(mesh);
        ASSERT_TRUE(p.ok) << c.vertices;
        EXPECT_EQ(p.out.indexType, c.type) << c.vertices;
        EXPECT_EQ(p.out.indexByteSize, 3 * c.bytesPerIndex) << c.vertices;
        // indexBytes has no type of its own, so it must be read with the width that was chosen.
        // The third index is the largest one.
        if (c.bytesPerIndex == 2)
            EXPECT_EQ(static_cast<const uint16_t*>(p.out.indexBytes)[2], uint16_t(c.vertices - 1));
        else
            EXPECT_EQ(static_cast<const uint32_t*>(p.out.indexBytes)[2], uint32_t(c.vertices - 1));
    }
}

// UVs of -0.25 or 1.5 used to wrap (or be undefined) in 16 bits; colours above 1 in 8.
TEST(MeshBuffersTest, UVsAndColoursOutsideUnitAreClampedAndTheFirstIsLogged)
{
    // Vertex 0 is within range, while vertices 1 and 2 both go outside it, so first and later
    // offenders can be told apart.
    Mesh mesh = triangle();
    mesh.texCoords.append({0.25f, 0.25f});
    mesh.texCoords.append({-0.25f, 1.5f});
    mesh.texCoords.append({2.0f, 0.0f});
    mesh.colors.append(kj::Color{0.0f, 0.0f, 0.0f, 1.0f});
    mesh.colors.append(kj::Color{1.0f, 1.0f, 1.0f, 1.0f});
    mesh.colors.append(kj::Color{2.0f, -1.0f, 0.5f, 1.0f});
    kjtest::StderrCapture capture;
    const Packed p = pack(mesh);
    const std::string log = capture.take();
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.out.firstClampedVertex, 1);
    EXPECT_NE(log.find("Crate: vertex 1 has texture coordinates or a colour outside 0..1; clamped"), std::string::npos)
        << log;
    // Vertex 2 is clamped as well, but only the first vertex is reported.
    EXPECT_EQ(log.find("vertex 2"), std::string::npos) << log;
    const int32_t stride = 20;
    EXPECT_EQ(readAt<uint16_t>(p.vertexScratch, stride + 12), 0);
    EXPECT_EQ(readAt<uint16_t>(p.vertexScratch, stride + 14), 65535);
    EXPECT_EQ(readAt<uint16_t>(p.vertexScratch, 2 * stride + 12), 65535);
    // 2.0 is held at 255 and -1.0 at 0, while 0.5 gives 127.5 and rounds to 128.
    const uint8_t colour[4] = {255, 0, 128, 255};
    EXPECT_EQ(std::memcmp(p.vertexScratch.data() + 2 * stride + 16, colour, 4), 0);
}

TEST(MeshBuffersTest, RepeatedUVsKeepTheirFloatsUnclamped)
{
    Mesh mesh = triangle();
    mesh.texCoords.append({-3.5f, 7.25f});
    // Resizing after the append keeps the first pair and brings the channel up to the three
    // vertices that packing requires.
    mesh.texCoords.resize(3);
    const Packed p = pack(mesh, true);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(readAt<float>(p.vertexScratch, 12), -3.5f);
    EXPECT_EQ(readAt<float>(p.vertexScratch, 16), 7.25f);
    // Values outside 0..1 are legitimate when the texture repeats, so they do not count as
    // clamped.
    EXPECT_EQ(p.out.firstClampedVertex, -1);
}

TEST(MeshBuffersTest, MeshesThatCannotBePackedAreRefused)
{
    Mesh empty;
    Mesh noIndices = triangle();
    noIndices.indices.removeAll();
    Mesh shortNormals = triangle();
    shortNormals.normals.resize(2);
    Mesh badIndex = triangle();
    // Three vertices allow indices 0 to 2, so 3 is the smallest one that must be refused.
    badIndex.indices[1] = 3;
    kjtest::StderrCapture capture;
    for (const Mesh* mesh : {&empty, &noIndices, &shortNormals, &badIndex})
        EXPECT_FALSE(pack(*mesh).ok);
    const std::string log = capture.take();
    EXPECT_NE(log.find("Crate: vertex channels differ in length"), std::string::npos) << log;
    EXPECT_NE(log.find("Crate: index 1 refers to vertex 3 of 3"), std::string::npos) << log;
}

TEST(MeshBuffersTest, BakeModelsPlacesAndAppendsMeshes)
{
    Mesh a = triangle();
    a.normals.resize(3);
    Mesh b = triangle();
    b.normals.resize(3);
    for (Mesh* m : {&a, &b})
        for (kj::Vector3<float>& n : m->normals)
            n = kj::Vector3<float>(2.0f, 0.0f, 0.0f);
    kj::Array<const Mesh*> meshes;
    meshes.append(&a);
    meshes.append(&b);
    kj::Array<kj::Matrix44> transforms;
    // The new matrices start as the identity, so setting two elements gives a scale of 2 and a
    // shift of 10 along x.
    transforms.resize(2);
    transforms[1].a[12] = 10.0f;
    transforms[1].a[0] = 2.0f;
    kj::Array<kj::Quaternion> rotations;
    rotations.resize(2);
    // A quarter turn about Z.
    rotations[1] = kj::Quaternion(0.0f, 0.0f, 0.70710677f, 0.70710677f);
    Mesh out;
    ASSERT_TRUE(bakeModels(meshes, transforms, rotations, out));
    ASSERT_EQ(out.positions.size(), 6);
    ASSERT_EQ(out.indices.size(), 6);
    // The second mesh's indices 0, 1, 2 are raised by the three vertices before them to 3, 4, 5.
    EXPECT_EQ(out.indices[5], 5u);
    EXPECT_EQ(out.indices[3], 3u);
    // Vertex 4 is the second mesh's vertex 1, so its x is 1 * 2 + 10 = 12.
    EXPECT_FLOAT_EQ(out.positions[4].x, 12.0f);
    EXPECT_FLOAT_EQ(out.positions[4].y, 2.0f);
    // Normals of length 2 come out with length 1.
    EXPECT_FLOAT_EQ(out.normals[0].x, 1.0f);
    // The matrix has no rotation, yet this normal turns from x to y, so normals follow the
    // rotations array. The absolute value leaves the direction of the turn open.
    EXPECT_NEAR(std::abs(out.normals[3].y), 1.0f, 1e-6f);
    EXPECT_NEAR(out.normals[3].x, 0.0f, 1e-6f);
    EXPECT_TRUE(out.texCoords.isEmpty());
}

TEST(MeshBuffersTest, BakeModelsRefusesMismatchedInput)
{
    Mesh plain = triangle();
    Mesh withNormals = triangle();
    withNormals.normals.resize(3);
    kj::Array<const Mesh*> meshes;
    meshes.append(&plain);
    meshes.append(&withNormals);
    kj::Array<kj::Quaternion> rotations;
    rotations.resize(2);
    Mesh out;
    {
        kj::Array<kj::Matrix44> transforms;
        transforms.resize(3);
        // Three transforms for two meshes must fail on the sizes. The enclosing block ends this
        // capture before the next one starts.
        kjtest::StderrCapture capture;
        EXPECT_FALSE(bakeModels(meshes, transforms, rotations, out));
        const std::string log = capture.take();
        EXPECT_NE(log.find("Array sizes do not match!\nERROR: bakeModels() failed."), std::string::npos) << log;
    }
    // With matching sizes the call gets as far as comparing channels, where only one of the two
    // meshes has normals.
    kj::Array<kj::Matrix44> transforms;
    transforms.resize(2);
    kjtest::StderrCapture capture;
    EXPECT_FALSE(bakeModels(meshes, transforms, rotations, out));
    const std::string log = capture.take();
    EXPECT_NE(log.find("Some meshes contain normals, some don't.\nERROR: bakeModels() failed."), std::string::npos)
        << log;
    // An empty list succeeds even though two transforms and two rotations come with it, so the
    // size mismatch does not apply to it.
    kj::Array<const Mesh*> none;
    EXPECT_TRUE(bakeModels(none, transforms, rotations, out));
}

} // namespace
