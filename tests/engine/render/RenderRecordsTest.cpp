// The small reflected records of the renderer and its assets (the blur uniform block, the render
// material base, the "Image" record) and the text meshes' typed buffer windows and layouts.
#include "engine/render/GraphicsUniforms.h"
#include "engine/render/ImageRecord.h"
#include "engine/render/RenderMaterial.h"
#include "engine/render/TextMeshBuffers.h"

#include "engine/math/VectorReflection.h"
#include "engine/reflection/ReflectionContainers.h"
#include "support/ArchiveSupport.h"
#include "support/CaptureSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(GraphicsUniforms, FourVectorsNamingTheirBlurUniforms)
{
    const kj::RTTITypeClass* type = kj::typeOf<GraphicsUniforms>();
    EXPECT_EQ(kj::findTypeByName("GraphicsUniforms"), type);
    // Two pairs and two quadruples of floats: 8 + 8 + 16 + 16, without padding.
    EXPECT_EQ(type->size, 48u);
    EXPECT_EQ(type->parent, nullptr);
    EXPECT_FALSE(type->ops.isPlain);

    // The shader's name for a value differs from the field's name, and the attribute on the field
    // is the link between them.
    struct Field {
        const char* name;
        uint32_t offset;
        const kj::RTTIType* type;
        const char* uniform;
    };
    const Field expected[] = {
        {"blurTexelStep", 0, kj::typeOf<kj::Vector2<float>>(), "u_texelStep"},
        {"blurAxis", 8, kj::typeOf<kj::Vector2<float>>(), "u_axis"},
        {"blurOffsets", 16, kj::typeOf<kj::Vector4<float>>(), "u_blurOffsets"},
        {"blurWeights", 32, kj::typeOf<kj::Vector4<float>>(), "u_blurWeights"},
    };
    // The order of the fields is checked too, since the loop goes by index.
    ASSERT_EQ(type->fields().count(), 4);
    for (int32_t i = 0; i < 4; ++i) {
        const kj::RTTIField& field = type->fields()[i];
        EXPECT_STREQ(field.name, expected[i].name);
        EXPECT_EQ(field.offset, expected[i].offset) << field.name;
        EXPECT_EQ(field.type, expected[i].type) << field.name;
        const kj::ReflectUniform* uniform = field.findAttrib<kj::ReflectUniform>();
        // Asserted because the next line reads through the pointer.
        ASSERT_NE(uniform, nullptr) << field.name;
        EXPECT_EQ(uniform->name, expected[i].uniform);
    }
}

TEST(GraphicsUniforms, ConstructedZeroCopiedWholeAndArchivedFieldByField)
{
    const kj::RTTITypeClass* type = kj::typeOf<GraphicsUniforms>();
    // Raw, suitably aligned memory, since construct builds the object in place. Filling it with
    // 0xFF first means that zeros afterwards can come only from the constructor.
    alignas(GraphicsUniforms) unsigned char memory[sizeof(GraphicsUniforms)];
    std::memset(memory, 0xFF, sizeof memory);
    type->ops.construct(memory);
    EXPECT_EQ(std::vector<unsigned char>(memory, memory + 48), std::vector<unsigned char>(48, 0));

    GraphicsUniforms filled;
    filled.blurTexelStep = {1.0f / 640, 1.0f / 360};
    filled.blurAxis = {0.0f, 1.0f};
    filled.blurOffsets = {0.0f, 1.5f, 3.5f, 5.5f};
    filled.blurWeights = {0.4f, 0.3f, 0.2f, 0.1f};
    type->ops.copy(memory, &filled);
    // A bytewise comparison is enough because the four vectors fill all 48 bytes.
    EXPECT_EQ(std::memcmp(memory, &filled, 48), 0);

    GraphicsUniforms back;
    // Written to an archive and read into a fresh object, the values must come back bit for bit.
    kjtest::readValue(kjtest::writeValue(filled), back);
    EXPECT_EQ(std::memcmp(&back, &filled, 48), 0);
    // In the archive a field is known by the CRC of its name, in declaration order. Renaming a
    // field therefore gives it another id.
    EXPECT_EQ(kjtest::fieldIdsOf(kjtest::writeValue(filled)),
              (std::vector<uint32_t>{kj::crc32("blurTexelStep"), kj::crc32("blurAxis"), kj::crc32("blurOffsets"),
                                     kj::crc32("blurWeights")}));
}

TEST(RenderMaterial, ItsTypeRefusesToCopyConstructOrInstantiateAndSaysWhy)
{
    const kj::RTTITypeClass* type = kj::typeOf<kj::RenderMaterial>();
    EXPECT_EQ(kj::findTypeByName("RenderMaterial"), type);
    EXPECT_EQ(type->fields().count(), 0);

    // Serves as the copy's source and as the reference for the check that the target stayed as it
    // was.
    unsigned char before[64];
    std::memset(before, 0x5A, sizeof before);
    unsigned char memory[64];
    std::memcpy(memory, before, sizeof memory);
    kjtest::StderrCapture capture;
    // These calls get plain bytes instead of a material. That works because each operation refuses
    // before it touches the memory; copy and construct have no result, so the log is how their
    // refusal shows.
    type->ops.copy(memory, before);
    type->ops.construct(memory);
    void* made = type->ops.instantiate();
    const std::string log = capture.take();
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(std::memcmp(memory, before, sizeof memory), 0) << "nothing was written";
    // The messages carry the qualified name, while the lookup by name above goes without the
    // namespace.
    for (const char* text : {"trying to copy non-copyable type 'kj::RenderMaterial'!",
                             "trying to construct non-constructible type 'kj::RenderMaterial'!",
                             "trying to instantiate non-constructible type 'kj::RenderMaterial'!"})
        EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
}

// The handle goes into archives as its name; an empty name reads back without asking the
// registry and leaves the handle as it was.
TEST(ImageRecord, IsTheTypeNamedImageAndArchivesItsTextureByName)
{
    EXPECT_EQ(kj::findTypeByName("Image"), kj::typeOf<ImageRecord>());
    const kj::RTTITypeClass* type = kj::typeOf<ImageRecord>();
    ASSERT_EQ(type->fields().count(), 1);
    EXPECT_STREQ(type->fields()[0].name, "m_texture");
    // The field is marked transient, and still the round trip below carries the handle.
    EXPECT_TRUE(type->fields()[0].isTransient());
    EXPECT_EQ(type->fields()[0].type, kj::typeOf<kj::Handle<kj::SubTexture2D>>());

    // The registry is shared by the whole process, so entries left by other tests are cleared
    // first.
    kj::clearResources<kj::SubTexture2D>();
    kj::SharedPtr<kj::SubTexture2D> portrait = kj::makeShared<kj::SubTexture2D>();
    kj::registerResource("Portraits/Ferryman", portrait);
    ImageRecord shown;
    // Fetched by name, so that the handle knows the name it will be archived under.
    shown.m_texture = kj::getResource<kj::SubTexture2D>("Portraits/Ferryman");
    const ImageRecord copy = shown;
    EXPECT_EQ(copy.m_texture, shown.m_texture);

    const kjtest::Bytes named = kjtest::writeValue(shown);
    ImageRecord back;
    kjtest::readValue(named, back);
    // The same object as before, not a second texture: the archive holds the name and reading
    // looks it up in the registry.
    EXPECT_EQ(back.m_texture.get(), portrait.get());
    EXPECT_EQ(back.m_texture.getName(), "Portraits/Ferryman");

    // From here on the name leads nowhere, while handles fetched earlier still hold their texture.
    kj::clearResources<kj::SubTexture2D>();
    // Starts with a texture set, since an empty record could not show that reading left it alone.
    ImageRecord kept = copy;
    kjtest::readValue(kjtest::writeValue(ImageRecord()), kept);
    EXPECT_EQ(kept.m_texture, copy.m_texture) << "an empty name changes nothing";
    // The bytes that were read without trouble above now fail, because the name is resolved at
    // each reading.
    EXPECT_EQ(kjtest::messageOf([&] { kjtest::readValue(named, back); }),
              "Resource \"Portraits/Ferryman\" (of type SubTexture2D) not found");
}

// Records what the text mesh helpers map and unmap.
class RecordingBuffer : public kj::MemoryMappable {
public:
    // The size is in bytes, and the storage has the same size, so an offset within the buffer is
    // valid in both.
    explicit RecordingBuffer(int32_t bytes) : MemoryMappable(bytes, kj::MemoryMappable::kDynamic), m_bytes(size_t(bytes)) {}
    // Returns the address at the offset, as a real mapping does, so element 0 of a mapped range is
    // the first element of its window.
    void* map(int32_t offset, int32_t size_) override
    {
        calls.push_back({'m', offset, size_});
        return m_bytes.data() + offset;
    }
    void unmap(int32_t offset, int32_t size_) override { calls.push_back({'u', offset, size_}); }

    // The letter is 'm' for a map and 'u' for an unmap; offset and size are in bytes.
    struct Call {
        char what;
        int32_t offset;
        int32_t size;
        bool operator==(const Call&) const = default;
    };
    std::vector<Call> calls;

private:
    std::vector<unsigned char> m_bytes;
};

TEST(TextMeshBuffers, RangesMapWholeElementsAndUnmapTheirOwnWindow)
{
    RecordingBuffer indices(64);
    // Counts are in elements and the buffer works in bytes: 6 indices of 2 bytes map 12 bytes.
    kj::MappedRange<uint16_t> triangles = kj::mapRange<uint16_t>(&indices, 6);
    EXPECT_EQ(triangles.buffer, &indices);
    EXPECT_EQ(triangles.first, 0);
    EXPECT_EQ(triangles.count, 6);
    ASSERT_NE(triangles.data, nullptr);
    // Writes the last element of the window, index 5 of 6.
    triangles.data[5] = 7;
    kj::finishRange(triangles);

    // Room for 8 vertices of 24 bytes, so that a window can also start further in.
    RecordingBuffer vertices(24 * 8);
    kj::MappedRange<DefaultVertex> quad = kj::mapRange<DefaultVertex>(&vertices, 4);
    kj::finishRange(quad);
    // A window further in unmaps from its first element on.
    kj::finishRange(kj::MappedRange<DefaultVertex>{&vertices, 2, 3, quad.data + 2});

    using Call = RecordingBuffer::Call;
    EXPECT_EQ(indices.calls, (std::vector<Call>{{'m', 0, 12}, {'u', 0, 12}}));
    EXPECT_EQ(vertices.calls, (std::vector<Call>{{'m', 0, 96}, {'u', 0, 96}, {'u', 48, 72}}));
}

TEST(TextMeshBuffers, LayoutsOfTheTextVertexAndIndexRecords)
{
    // The index layout comes from the record type alone: a triangle of 16-bit indices gives the
    // primitive and the index size.
    kj::SharedPtr<kj::IndexLayout> batch = kj::createBatch<TriangleU16>();
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->primitiveType, PrimitiveType::Triangle);
    EXPECT_EQ(batch->indexType, IndexDataType::UnsignedShort);

    kj::SharedPtr<kj::VertexLayout> geometry = kj::createGeometry<DefaultVertex>();
    ASSERT_TRUE(geometry);
    // The same 24 bytes a vertex that the mapped ranges count with; if the two differed, vertices
    // would be written at other places than they are drawn from.
    EXPECT_EQ(geometry->stride, 24);
    // Asserted before attributes are read by index; the colour is the last of the three.
    ASSERT_EQ(geometry->attributes.count(), 3);
    EXPECT_EQ(geometry->attributes[0].name, "a_position");
    EXPECT_EQ(geometry->attributes[2].name, "a_color");
}

} // namespace
