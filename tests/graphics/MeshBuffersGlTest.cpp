// Mesh buffers made on the OpenGL device (llvmpipe): the device holds exactly the packed bytes.
#include "data/MeshBuffers.h"
#include "engine/gpu/gl/GlDevice.h"
#include "engine/render/GeometryD3D11.h"
#include "engine/render/GpuBufferD3D11.h"
#include "engine/render/RendererD3D11.h"
#include "support/CaptureSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Brings up the renderer on the OpenGL device for each test and releases it afterwards.
class MeshBuffersGlTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The factory has to be set before initialize, which creates the device.
        RendererD3D11::setDeviceFactory(&kj::gpu::createGlDevice);
        kjtest::StderrCapture capture;
        if (const char* error = RendererD3D11::initialize({64, 32}, 24, 1)) {
            // A skipped test still runs TearDown, so release is called a second time here and must
            // allow that.
            RendererD3D11::release();
            GTEST_SKIP() << "no OpenGL 4.5 core context: " << error;
        }
    }
    void TearDown() override { RendererD3D11::release(); }

    static std::vector<uint8_t> deviceBytes(kj::gpu::Buffer* buffer, int32_t size)
    {
        // The 0xCD filling makes bytes that the read did not write stand out in the comparison. A
        // null buffer is reported as a failure and returns the filling alone.
        std::vector<uint8_t> bytes(size_t(size), 0xCD);
        EXPECT_NE(buffer, nullptr);
        if (buffer) {
            kj::gpu::DeviceContext& context = RendererD3D11::device()->immediateContext();
            EXPECT_TRUE(context.readBuffer(*buffer, bytes.data(), 0, uint32_t(size)));
        }
        return bytes;
    }
};

// A fan of triangles over vertexCount vertices, textured, with normals.
Mesh fan(int32_t vertexCount)
{
    Mesh mesh;
    for (int32_t i = 0; i < vertexCount; ++i) {
        mesh.positions.append(kj::Vector3<float>(float(i), float(i % 7), 0.5f * float(i % 3)));
        mesh.normals.append(kj::Vector3<float>(0.0f, 0.0f, 1.0f));
        mesh.texCoords.append(kj::Vector2<float>(float(i % 5) / 4.0f, float(i % 3) / 2.0f));
    }
    // Each triangle joins vertex 0 to two neighbours, giving 3 * (vertexCount - 2) indices: 4
    // vertices give 0 1 2, 0 2 3. The last index is vertexCount - 1, so the vertex count decides
    // how wide an index must be.
    for (int32_t i = 1; i + 1 < vertexCount; ++i)
        for (uint32_t index : {0u, uint32_t(i), uint32_t(i + 1)})
            mesh.indices.append(index);
    return mesh;
}

TEST_F(MeshBuffersGlTest, TheDeviceHoldsThePackedVerticesAndIndicesAtTheirSizes)
{
    // The cases sit on both sides of the 16-bit limit: 65536 vertices end at index 65535, which
    // still fits, while 65537 need index 65536 and so four bytes each.
    struct Case {
        int32_t vertices;
        IndexDataType indexType;
        int32_t bytesPerIndex;
    } cases[] = {{3, IndexDataType::UnsignedShort, 2},
                 {65536, IndexDataType::UnsignedShort, 2},
                 {65537, IndexDataType::UnsignedInt, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vertices);
        const Mesh mesh = fan(c.vertices);
        kj::Array<uint16_t> expectedIndices;
        kj::Array<uint8_t> expectedVertices;
        PackedMeshBuffers packed;
        // Packs the mesh separately to get the expected bytes; createGpuBuffers below works with
        // its own scratch arrays.
        ASSERT_TRUE(packMeshBuffers(mesh, expectedIndices, expectedVertices, false, packed));
        // The indices come as an untyped pointer with a byte size, so one byte copy serves both
        // index widths.
        const std::vector<uint8_t> indexBytes(static_cast<const uint8_t*>(packed.indexBytes),
                                              static_cast<const uint8_t*>(packed.indexBytes) + packed.indexByteSize);

        // Scratch arrays as the asset library starts them: larger than any of these meshes.
        kj::Array<uint16_t> indexScratch;
        kj::Array<uint8_t> vertexScratch;
        // The largest case needs 196605 indices and 1310740 vertex bytes, against 524288 entries
        // and 2097152 bytes here. Buffers sized from the scratch arrays instead of the mesh would
        // fail the size checks.
        indexScratch.resize(512 * 1024);
        vertexScratch.resize(2 * 1024 * 1024);
        kj::SharedPtr<kj::GeometryBase> made =
            MeshBuffers::createGpuBuffers(mesh, indexScratch, vertexScratch, false, "Fan");
        ASSERT_TRUE(made);
        const auto& geometry = static_cast<const kj::GeometryD3D11&>(*made);
        EXPECT_EQ(geometry.indexLayout->indexType, c.indexType);
        EXPECT_EQ(geometry.indexLayout->primitiveType, PrimitiveType::Triangle);
        EXPECT_EQ(geometry.vertexLayout->stride, 20);

        // For 65537 vertices this is 1310740 bytes, and the indices take 3 * 65535 * 4 = 786420.
        // The 20 bytes a vertex are fewer than its eight floats would take, so the comparison is
        // with packed data.
        const int32_t vertexSize = 20 * c.vertices;
        const int32_t indexSize = 3 * (c.vertices - 2) * c.bytesPerIndex;
        EXPECT_EQ(geometry.vertexBuffer->size, vertexSize);
        EXPECT_EQ(geometry.indexBuffer->size, indexSize);
        // Fatal, so that the memcmp below cannot read past the end of the expected vertices.
        ASSERT_EQ(expectedVertices.size(), vertexSize);
        ASSERT_EQ(int32_t(indexBytes.size()), indexSize);

        auto* vertices = static_cast<kj::VertexBufferD3D11*>(geometry.vertexBuffer.get());
        auto* indices = static_cast<kj::IndexBufferD3D11*>(geometry.indexBuffer.get());
        const std::vector<uint8_t> deviceVertices = deviceBytes(vertices->storage.buffer, vertexSize);
        const std::vector<uint8_t> deviceIndices = deviceBytes(indices->storage.buffer, indexSize);
        EXPECT_TRUE(std::memcmp(deviceVertices.data(), expectedVertices.data(), size_t(vertexSize)) == 0);
        EXPECT_EQ(deviceIndices, indexBytes);
    }
}

} // namespace
