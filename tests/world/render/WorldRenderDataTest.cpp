// The world renderer's data beside the shader: defaults, copies and the archive form of the
// blocks, the vertex layouts, the render targets by name, the buffer cells and the uploads on the
// null device.
#include "world/render/BufferCells.h"
#include "world/render/WorldResources.h"
#include "world/render/WorldUniforms.h"

#include "engine/core/Array.h"
#include "engine/core/String.h"
#include "engine/gpu/null/NullDevice.h"
#include "engine/io/MemoryStream.h"
#include "engine/reflection/BinaryArchive.h"
#include "engine/render/Camera.h"
#include "engine/render/FrameBuffer.h"
#include "engine/render/GeometryD3D11.h"
#include "engine/render/GpuBufferD3D11.h"
#include "engine/render/RendererD3D11.h"
#include "engine/render/Texture.h"
#include "engine/render/VertexLayout.h"
#include "support/CaptureSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>
#include <string>
#include <vector>

namespace {

// Compares bits with a default-constructed matrix, so a -0.0 where the identity has 0.0 counts as
// a difference.
bool isIdentity(const kj::Matrix44& m)
{
    const kj::Matrix44 identity;
    return std::memcmp(&m, &identity, sizeof(m)) == 0;
}

// Samples members of each kind instead of all of them. Matrices start at identity and most other
// members at zero; the values of 1 below are the exceptions, which clearing a block to zero would
// lose.
TEST(WorldUniformBlocks, StartAtIdentityAndZeroExceptTheirDefaults)
{
    const CameraUniforms camera;
    EXPECT_TRUE(isIdentity(camera.view) && isIdentity(camera.prevViewProjInvView) && isIdentity(camera.viewToWorldmap));
    EXPECT_EQ(camera.frameNum, 0);
    EXPECT_EQ(camera.playerOrigin.z, 0.0f);

    const CascadeShadowUniforms shadows;
    // Index 3 is the last element of the array, so the initialisation must reach its end and not
    // just the first matrix.
    EXPECT_TRUE(isIdentity(shadows.viewToShadowMap[3]) && isIdentity(shadows.viewToCookieAmbient));
    EXPECT_EQ(shadows.shadowCameraSize[3].w, 0.0f);

    const PostProcessUniforms post;
    EXPECT_EQ(post.sharpness, 1.0f);
    EXPECT_EQ(post.masterIntensity, 1.0f);
    EXPECT_EQ(post.monochromaticity, 0.0f);
    EXPECT_EQ(post.vignetteColorBias.y, 0.0f);

    const MaterialUniforms material;
    EXPECT_EQ(material.ghostDistortWeight, 0.0f);
    EXPECT_EQ(material.secondaryNormalTextureRepeatCount, 1.0f);
    EXPECT_EQ(material.secondaryNormalTextureOpacity, 1.0f);
    EXPECT_EQ(material.stormyWaterIntensity, 0.0f);

    // The 4 MiB block through its type, as the renderer makes it.
    const kj::RTTITypeClass* type = kj::typeOf<TransformsTextureBuffer>();
    // Created on the heap because an object of 4 MiB could overflow the stack. The test owns it
    // and hands it back to the same type's destroy below.
    auto* transforms = static_cast<TransformsTextureBuffer*>(type->ops.instantiate());
    ASSERT_NE(transforms, nullptr);
    // The last element: 4194304 bytes / 16 bytes each = 262144 elements, so the highest index is
    // 262143.
    EXPECT_EQ(transforms->transforms[262143].w, 0.0f);
    type->ops.destroy(transforms);
}

// Every reflected field gets bytes of its own; a copy and an archive round trip keep them all.
template <class T>
void expectCopiedAndArchived()
{
    // Fills a record through its field table, then checks the type's copy operation and a write
    // and read through the binary archive. T must be default-constructible; the objects live on
    // the heap because some blocks are large.
    const kj::RTTITypeClass* type = kj::typeOf<T>();
    SCOPED_TRACE(type->name);
    auto source = std::make_unique<T>();
    auto* bytes = reinterpret_cast<uint8_t*>(source.get());
    int32_t n = 0;
    // The bytes run from 0x3C to 0x42 and start again. As 7 is not a multiple of 4, neighbouring
    // floats differ: the first gets 3C 3D 3E 3F, the next 40 41 42 3C. Two swapped fields
    // therefore show up. Gaps between fields are not filled.
    for (const kj::RTTIField& field : type->fields())
        for (uint32_t i = 0; i < field.type->size; ++i)
            bytes[field.offset + i] = uint8_t(0x3C + (n++ % 7)); // finite floats, nonzero ints

    auto copy = std::make_unique<T>();
    type->ops.copy(copy.get(), source.get());
    // This comparison covers the whole object, including any gaps between its fields.
    EXPECT_EQ(std::memcmp(copy.get(), source.get(), sizeof(T)), 0);

    kj::MemoryOutStream out;
    kj::BinaryOutArchiver writer(out);
    writer.writeValue(*source);
    out.flush();
    auto back = std::make_unique<T>();
    kj::MemoryInStream in(out.getArray().data(), out.getArray().size());
    kj::BinaryInArchiver reader(in);
    reader.readValue(*back);
    // The reader must end exactly where the writer stopped; a field skipped or read at the wrong
    // size on one side would leave the position off.
    EXPECT_EQ(in.getPosition(), int64_t(out.getArray().size()));
    // Compared field by field because the archive stores fields, so bytes in the gaps have no
    // value to come back to.
    for (const kj::RTTIField& field : type->fields())
        EXPECT_EQ(std::memcmp(reinterpret_cast<uint8_t*>(back.get()) + field.offset, bytes + field.offset,
                              field.type->size),
                  0)
            << field.name;
}

// One call per record, as the type is a template argument. The helper uses only EXPECT, so a
// failing record does not hide those after it, and its trace names the record concerned.
TEST(WorldUniformBlocks, CopyAndArchiveEveryField)
{
    expectCopiedAndArchived<MeshOpacitiesTextureBuffer>();
    expectCopiedAndArchived<PerObjectUniforms>();
    expectCopiedAndArchived<InstancingInfoUniforms>();
    expectCopiedAndArchived<CameraUniforms>();
    expectCopiedAndArchived<FogUniforms>();
    expectCopiedAndArchived<WeatherUniforms>();
    expectCopiedAndArchived<ForwardRendererUniforms>();
    expectCopiedAndArchived<PostProcessUniforms>();
    expectCopiedAndArchived<LightUniforms>();
    expectCopiedAndArchived<PointLightUniforms>();
    expectCopiedAndArchived<CascadeShadowUniforms>();
    expectCopiedAndArchived<MaterialUniforms>();
    expectCopiedAndArchived<TextureUniforms>();
    expectCopiedAndArchived<TerrainUniforms>();
}

// The attribute list keeps its own order while each byte offset comes from the struct's memory
// layout, so neither can be worked out from the other.
TEST(WorldVertexFormats, LayoutsFollowTheOffsetsNotTheFieldOrder)
{
    struct Attribute {
        const char* name;
        VertexDataType type;
        int32_t components;
        bool normalized;
        int32_t offset;
    };
    struct Case {
        kj::SharedPtr<kj::VertexLayout> layout;
        int32_t stride;
        std::vector<Attribute> attributes;
    };
    using T = VertexDataType;
    // In WeaponTrailVertex the position takes bytes 0 to 11, the colour 12 to 15, the uv 16 to 23
    // and the alpha 24 to 27, 28 in all. The uv is still listed before the colour. The colour is
    // normalized, so its bytes 0 to 255 reach the shader as 0 to 1.
    const Case cases[] = {
        {kj::createGeometry<VertexId>(), 4, {{"a_id", T::UnsignedInt, 1, false, 0}}},
        {kj::createGeometry<WeaponTrailVertex>(),
         28,
         {{"a_position", T::Float, 3, false, 0},
          {"a_uv", T::Float, 2, false, 16},
          {"a_color", T::UnsignedByte, 4, true, 12},
          {"a_alpha", T::Float, 1, false, 24}}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.layout.get());
        EXPECT_EQ(c.layout->stride, c.stride);
        // Must be an ASSERT: the loop indexes the layout's attributes by the length of the
        // expected list.
        ASSERT_EQ(c.layout->attributes.size(), int32_t(c.attributes.size()));
        for (size_t i = 0; i < c.attributes.size(); ++i) {
            const VertexAttribute& got = c.layout->attributes[int32_t(i)];
            const Attribute& want = c.attributes[i];
            SCOPED_TRACE(want.name);
            EXPECT_EQ(got.name, want.name);
            EXPECT_EQ(got.dataType, want.type);
            EXPECT_EQ(got.numComponents, want.components);
            EXPECT_EQ(got.isNormalized, want.normalized);
            EXPECT_EQ(got.byteOffset, want.offset);
        }
    }
}

// The type's generic operations have to fail softly here: instantiate returns null, construct
// leaves the memory alone, and both report on stderr.
TEST(WorldVertexFormats, AWeaponTrailVertexCannotBeMadeThroughItsType)
{
    const kj::RTTITypeClass* type = kj::typeOf<WeaponTrailVertex>();
    {
        // Each call has a capture in a scope of its own, so the text found belongs to that call.
        kjtest::StderrCapture capture;
        EXPECT_EQ(type->ops.instantiate(), nullptr);
        EXPECT_NE(capture.take().find("trying to instantiate non-constructible type"), std::string::npos);
    }
    // Zeroed so that a write would show, and aligned as the vertex type requires because construct
    // receives it as storage for one.
    alignas(WeaponTrailVertex) uint8_t memory[sizeof(WeaponTrailVertex)] = {};
    {
        kjtest::StderrCapture capture;
        type->ops.construct(memory);
        EXPECT_NE(capture.take().find("trying to construct non-constructible type"), std::string::npos);
    }
    EXPECT_EQ(memory[0], 0) << "nothing is written";

    // Copyable byte for byte, and held by arrays that grow by the usual rule.
    kj::Array<WeaponTrailVertex> trail;
    // The three growth steps agree with taking the largest of 4, twice the old capacity and the
    // request: reserve(3) on an empty array gives 4, reserve(10) from 4 gives 10, and reserve(9)
    // from 8 gives 16.
    trail.reserve(3);
    EXPECT_EQ(trail.capacity(), 4);
    trail.append(WeaponTrailVertex({1, 2, 3}, kj::RGBA(255, 128, 0, 255), {0.5f, 1}, 0.25f));
    // Growing past 4 moves the elements to new storage, so the checks below also show that the
    // vertex survives the move.
    trail.reserve(10);
    EXPECT_EQ(trail.capacity(), 10);
    EXPECT_EQ(trail[0].position.z, 3.0f);
    EXPECT_EQ(trail[0].color.g, 128);
    EXPECT_EQ(trail[0].alpha, 0.25f);
    kj::Array<WeaponTrailVertex> eight;
    eight.reserve(8);
    eight.reserve(9);
    EXPECT_EQ(eight.capacity(), 16);
}

// The frame-buffer registry is shared by the whole process. Clearing it after each test keeps one
// test's targets from being found by the next.
class FrameBufferLookup : public testing::Test {
protected:
    void TearDown() override { kj::clearResources<kj::FrameBuffer>(); }
    kj::SharedPtr<kj::FrameBuffer> put(const char* name)
    {
        auto frame = kj::makeShared<kj::FrameBuffer>(0, nullptr, nullptr, 0);
        kj::registerResource<kj::FrameBuffer>(name, frame);
        return frame;
    }
};

TEST_F(FrameBufferLookup, FindsTargetsByTheirExactName)
{
    EXPECT_EQ(findFrameBuffer("HDR1"), nullptr) << "an empty registry";

    const auto older = put("HDR1");
    // Registering a name again replaces the earlier entry: the lookup must return this one.
    const auto newer = put("HDR1");
    const auto ping = put("PingA");
    // The literal is split because a hex escape takes in all the hex digits that follow. Written
    // in one piece, the b and e of "ber" would become part of \x9C.
    const auto high = put("\xC3\x9C" "ber"); // bytes above 0x7F hash as negative numbers
    struct Case {
        const char* name;
        const kj::FrameBuffer* found;
    };
    // Besides the three hits, these names differ from a registered one in case, by a missing last
    // character or by an extra one, or were never registered, or are empty. Each of those must
    // give null.
    const Case cases[] = {
        {"HDR1", newer.get()},        {"PingA", ping.get()},   {"\xC3\x9C" "ber", high.get()},
        {"hdr1", nullptr},            {"HDR", nullptr},        {"HDR12", nullptr},
        {"DofDownsample", nullptr},   {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The result points to a shared pointer and is null when the name is unknown, so it has to
        // be tested before the inner pointer is read.
        kj::SharedPtr<kj::FrameBuffer>* found = findFrameBuffer(c.name);
        EXPECT_EQ(found ? found->get() : nullptr, c.found);
    }
    // Worked out: -27 * 31 - 128 = -965. Were the byte taken as unsigned, 128 would be added and
    // the result would be -709. The sum is done in uint32_t because unsigned arithmetic wraps,
    // whereas signed overflow is undefined.
    EXPECT_EQ(kj::hashString("\x80", 1), int32_t(uint32_t(-27) * 31u + uint32_t(-128)));
    (void)older;
}

// The buffers on the null device.
class WorldBuffers : public testing::Test {
protected:
    static kj::gpu::Device* makeNullDevice(int32_t width, int32_t height, const char**)
    {
        return kj::gpu::createNullDevice(uint32_t(width), uint32_t(height));
    }
    void SetUp() override
    {
        // The factory has to be in place before initialize, which creates the device. initialize
        // returns null on success.
        RendererD3D11::setDeviceFactory(&makeNullDevice);
        ASSERT_EQ(RendererD3D11::initialize({64, 32}, 32, 1), nullptr);
    }
    // gtest calls this after a fatal failure too, so the next test's SetUp does not meet the
    // previous device.
    void TearDown() override { RendererD3D11::release(); }

    // Reads back what an upload wrote, from the buffer's CPU copy. The downcast is valid because
    // the renderer set up by this fixture makes D3D11 buffers; the buffer must hold at least
    // sizeof(TextureUniforms) bytes.
    static TextureUniforms textureUniforms(const kj::SharedPtr<kj::UniformBufferBase>& buffer)
    {
        TextureUniforms values;
        std::memcpy(&values, static_cast<kj::UniformBufferD3D11&>(*buffer).cpuCopy.data(), sizeof(values));
        return values;
    }
};

// A cell is a shared pointer to a shared pointer. Holders share the outer one, which lets the
// buffer inside be replaced for all of them at once.
TEST_F(WorldBuffers, EachCellHoldsABufferOfItsOwn)
{
    kj::SharedCell<kj::UniformBufferBase> cells[] = {makeUniformBufferCell<16>(), makeUniformBufferCell<16>(),
                                                     makeUniformBufferCell<16>()};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(cells[i].get() && cells[i]->get());
        EXPECT_EQ((*cells[i])->size, 16);
        EXPECT_EQ((*cells[i])->kind, kj::UniformBufferBase::kConstantBuffer);
        // Compares each cell with all earlier ones, at both levels: neither the cell nor the
        // buffer in it may be shared.
        for (int j = 0; j < i; ++j) {
            EXPECT_NE(cells[i].get(), cells[j].get());
            EXPECT_NE(cells[i]->get(), cells[j]->get());
        }
    }
    // A holder of the cell sees the buffer that replaces the inner pointer.
    kj::SharedCell<kj::UniformBufferBase> holder = cells[0];
    *cells[0] = *cells[1];
    // holder shares its outer pointer with cells[0], so it follows the assignment without being
    // touched itself.
    EXPECT_EQ(holder->get(), cells[1]->get());

    const kj::SharedCell<kj::UniformBufferBase> camera = makeUniformBufferCell<sizeof(CameraUniforms)>();
    EXPECT_EQ((*camera)->size, 1136);
    const kj::SharedCell<kj::UniformBufferBase> opacities = makeTextureBufferCell<32768>();
    EXPECT_EQ((*opacities)->size, 32768);
    EXPECT_EQ((*opacities)->kind, kj::UniformBufferBase::kTextureBuffer);
    const kj::SharedCell<kj::ResourceBufferBase> gbuffer = makeResourceBufferCell<GBufferResource>();
    // Five texture pointers of 8 bytes each.
    EXPECT_EQ((*gbuffer)->size, 40);
}

TEST_F(WorldBuffers, TheTerrainMaterialFillSetsAllSixSlots)
{
    const kj::SharedCell<kj::ResourceBufferBase> cell = makeResourceBufferCell<TerrainMaterialResource>();
    kj::ResourceBufferBase& buffer = **cell;
    kj::Texture2D texture;
    // Copies the buffer's data again on each call, so it shows the state after the latest fill.
    auto slots = [&] {
        TerrainMaterialResource values;
        std::memcpy(&values, static_cast<kj::ResourceBufferD3D11&>(buffer).data.data(), sizeof(values));
        return std::vector<kj::Texture2D*>{values.baseAlbedoAndSpecArray,     values.baseNormalAndGlossArray,
                                           values.coverAlbedoAndSpecArray,    values.coverNormalAndGlossArray,
                                           values.verticalAlbedoAndSpecArray, values.verticalNormalAndGlossArray};
    };
    fillTerrainMaterialResource(buffer, &texture);
    EXPECT_EQ(slots(), std::vector<kj::Texture2D*>(6, &texture));
    EXPECT_FALSE(static_cast<kj::ResourceBufferD3D11&>(buffer).mapped) << "unmapped again";
    // Filling with null comes second on purpose: the slots hold &texture by now, so a slot the
    // function missed would still show the old pointer.
    fillTerrainMaterialResource(buffer, nullptr);
    EXPECT_EQ(slots(), std::vector<kj::Texture2D*>(6, nullptr));
}

TEST_F(WorldBuffers, WeaponTrailVerticesAreMappedFromTheStart)
{
    const kj::SharedPtr<kj::VertexBufferBase> vertices =
        RendererD3D11::createVertexBuffer(28 * 8, kj::MemoryMappable::kDynamic, nullptr);
    ASSERT_TRUE(vertices.get());
    // Maps 3 of the 8 vertices the buffer has room for. The count is in vertices, not bytes.
    kj::MappedRange<WeaponTrailVertex> range = mapWeaponTrailVertices(*vertices, 3);
    EXPECT_EQ(range.buffer, vertices.get());
    EXPECT_EQ(range.first, 0);
    EXPECT_EQ(range.count, 3);
    ASSERT_NE(range.data, nullptr);
    // Writes the last mapped element, the one that a range mapped too short would not cover.
    range.data[2] = WeaponTrailVertex({1, 2, 3}, kj::RGBA(1, 2, 3, 4), {5, 6}, 7);
    kj::finishRange(range);
    EXPECT_FALSE(static_cast<kj::VertexBufferD3D11&>(*vertices).storage.mapped);

    // A range of no vertices is valid and can be finished like any other.
    const kj::MappedRange<WeaponTrailVertex> none = mapWeaponTrailVertices(*vertices, 0);
    EXPECT_EQ(none.count, 0);
    kj::finishRange(none);
}

// Records the unmaps a range makes.
class UnmapSpy final : public kj::VertexBufferBase {
public:
    // Room for four vertices of 28 bytes, more than the largest range the test maps.
    UnmapSpy() : kj::VertexBufferBase(28 * 4, kDynamic) {}
    // Ignores the offset and returns the start of the storage, which suits ranges that begin at
    // vertex 0.
    void* map(int32_t, int32_t) override { return bytes; }
    void unmap(int32_t offset, int32_t size) override { unmaps.push_back({offset, size}); }

    uint8_t bytes[28 * 4] = {};
    std::vector<std::pair<int32_t, int32_t>> unmaps;
};

// The inner scopes matter: each range is destroyed at its closing brace, and it is the destructor
// that unmaps, without a call to finishRange.
TEST(WeaponTrailRange, ReleasingARangeUnmapsItsBytes)
{
    UnmapSpy spy;
    { const kj::MappedRange<WeaponTrailVertex> range = mapWeaponTrailVertices(spy, 3); }
    { const kj::MappedRange<WeaponTrailVertex> none = mapWeaponTrailVertices(spy, 0); }
    { const kj::MappedRange<WeaponTrailVertex> empty; }
    try {
        const kj::MappedRange<WeaponTrailVertex> range = mapWeaponTrailVertices(spy, 2);
        // Unwinding destroys the range before the handler runs, so a writer that fails still
        // leaves the buffer unmapped.
        throw std::runtime_error("the writer failed");
    } catch (const std::runtime_error&) {
    }
    using Unmap = std::pair<int32_t, int32_t>;
    // In order of release: 3 * 28 = 84 bytes, then 0, then 2 * 28 = 56. A mapped range of no
    // vertices still unmaps, with size 0, while the default-constructed one has no buffer to call.
    EXPECT_EQ(spy.unmaps, (std::vector<Unmap>{{0, 84}, {0, 0}, {0, 56}})) << "none for a range without a buffer";
}

TEST_F(WorldBuffers, TheTriangleGeometryHoldsItsIndicesAndVertices)
{
    const uint16_t indices[3] = {0, 2, 1};
    DefaultVertex vertices[3];
    vertices[1].position = {3, 1, 0};
    vertices[2].color = kj::RGBA(9, 8, 7, 6);
    const kj::SharedPtr<kj::GeometryBase> geometry = createTriangleGeometry(indices, vertices);
    ASSERT_TRUE(geometry.get());
    const auto& parts = static_cast<const kj::GeometryD3D11&>(*geometry);
    EXPECT_EQ(parts.indexLayout->primitiveType, PrimitiveType::Triangle);
    EXPECT_EQ(parts.indexLayout->indexType, IndexDataType::UnsignedShort);
    EXPECT_EQ(parts.vertexLayout->stride, 24);
    // Three 16-bit indices make 6 bytes, and three vertices of 24 bytes make the 72 below.
    EXPECT_EQ(parts.indexBuffer->size, 6);
    EXPECT_EQ(parts.indexBuffer->flags, 0) << "immutable";
    EXPECT_EQ(parts.vertexBuffer->size, 72);
    EXPECT_EQ(parts.vertexBuffer->flags, 0);
}

TEST_F(WorldBuffers, TextureSizeUploads)
{
    const kj::SharedCell<kj::UniformBufferBase> cell = makeUniformBufferCell<16>();
    const kj::SharedPtr<kj::UniformBufferBase>& buffer = *cell;
    kj::FrameBuffer frame(0, nullptr, nullptr, 0);
    frame.width = 640;
    frame.height = 360;

    // The template argument divides the frame buffer's size: 640 / 4 = 160 and 360 / 4 = 90. The
    // reciprocals are those of the divided size.
    uploadScaledFrameBufferTexSize<4>(buffer, frame);
    TextureUniforms got = textureUniforms(buffer);
    EXPECT_EQ(got.texSize.x, 160.0f);
    EXPECT_EQ(got.texSize.y, 90.0f);
    EXPECT_EQ(got.invTexSize.x, 1.0f / 160.0f); // 0.00625
    EXPECT_EQ(got.invTexSize.y, 1.0f / 90.0f);  // 0.0111111

    uploadScaledFrameBufferTexSize<128>(buffer, frame);
    // 640 / 128 = 5.
    EXPECT_EQ(textureUniforms(buffer).texSize.x, 5.0f);

    uploadFrameBufferTexSize(buffer, frame);
    got = textureUniforms(buffer);
    EXPECT_EQ(got.texSize.x, 640.0f);
    EXPECT_EQ(got.invTexSize.y, 1.0f / 360.0f);

    frame.width = 3;
    uploadFrameBufferTexSizePrecise(buffer, frame);
    // The expected value is divided in double and only then narrowed to float.
    EXPECT_EQ(textureUniforms(buffer).invTexSize.x, float(1.0 / 3.0));

    // A width of 32 and a height of 0, to show what a zero size does: under IEEE rules 1 / 0 gives
    // infinity.
    kj::SubTexture2D portrait(nullptr, kj::String("Portrait"), 32, 0, {1, 1, 0, 0});
    uploadSubTextureSize(buffer, portrait);
    got = textureUniforms(buffer);
    EXPECT_EQ(got.texSize.x, 32.0f);
    EXPECT_EQ(got.invTexSize.x, 1.0f / 32.0f);
    EXPECT_TRUE(std::isinf(got.invTexSize.y)) << "nothing checks a zero size";

    // The viewport writes only the reciprocals; the size stays the frame buffer's.
    uploadFrameBufferTexSize(buffer, frame);
    PerspectiveCamera camera;
    camera.viewport = {0, 0, 800, 400};
    uploadViewportInvTexSize(buffer, camera);
    got = textureUniforms(buffer);
    // The width is 3 since the change above. Both sizes come from the frame buffer upload just
    // before, while the reciprocals below come from the 800 by 400 viewport.
    EXPECT_EQ(got.texSize.x, 3.0f);
    EXPECT_EQ(got.texSize.y, 360.0f);
    EXPECT_EQ(got.invTexSize.x, 1.0f / 800.0f);
    EXPECT_EQ(got.invTexSize.y, 1.0f / 400.0f);
}

// The capacities are given in elements, indices first. 3 indices of 2 bytes make the 6-byte index
// buffer, and 5 vertices of 24 bytes the 120-byte vertex buffer.
TEST_F(WorldBuffers, DynamicGeometryHasZeroedArraysAndDynamicBuffersOfItsCapacities)
{
    const kj::SharedPtr<DynamicGeometry> mesh = makeDynamicGeometry(3, 5);
    ASSERT_EQ(mesh->indices.size(), 3);
    ASSERT_EQ(mesh->vertices.size(), 5);
    for (uint16_t index : mesh->indices)
        EXPECT_EQ(index, 0);
    // The last of the five vertices, so the zeroing has to cover the whole array.
    const DefaultVertex& last = mesh->vertices[4];
    EXPECT_EQ(last.position.z, 0.0f);
    EXPECT_EQ(last.color.a, 0) << "zeroed, not the default white";
    EXPECT_EQ(mesh->indexBuffer->size, 6);
    EXPECT_EQ(mesh->vertexBuffer->size, 120);
    EXPECT_EQ(mesh->indexBuffer->flags, 3);
    EXPECT_EQ(mesh->vertexBuffer->flags, 3);
    ASSERT_NE(mesh->geometry, nullptr);
}

} // namespace
