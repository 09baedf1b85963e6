/*
 * Checks how reflected structs become the vertex and index layouts that geometry is built from.
 * Small test structs are registered with field attributes, handed to createGeometryFromVertexType
 * or createBatchFromIndexType, and the resulting layout is compared with the expected offsets,
 * types and counts. Unsupported input does not stop the conversion: it is logged and marked with a
 * Last value, so those tests capture stderr around the call. Further tests cover the reflected
 * names and defaults of the geometry types, the uniform and resource attributes, and the archiving
 * of small integer vectors.
 */
#include "engine/render/Geometry.h"
#include "engine/render/VertexLayout.h"

#include "engine/math/VectorReflection.h"
#include "engine/reflection/Reflect.h"
#include "support/CaptureSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace kjtest {

// A vertex with a field that feeds no shader input and one of an unsupported type.
struct PaddedVertex {
    // The fields fall at offsets 0, 4, 12, 16 and 18. The last one ends at byte 22, and the
    // four-byte alignment of the struct rounds its size up to 24, which is the stride the layout
    // must report.
    float weight = 0.0f;
    kj::Vector4<uint16_t> bones{0, 0, 0, 0};
    uint32_t cacheTag = 0;
    kj::Vector2<int8_t> packed{0, 0};
    kj::Vector4<int8_t> normal{0, 0, 0, 0};
};

struct LineU16 {
    uint16_t i0 = 0;
    uint16_t i1 = 0;
};

// Four indices match no primitive, so this type exercises the error path for the field count while
// its index type is still valid.
struct QuadU16 {
    uint16_t i0 = 0, i1 = 0, i2 = 0, i3 = 0;
};

struct PointU8 {
    uint8_t i0 = 0;
};

// Three fields make a valid triangle, but float is no index type, so the count and the element
// type can be seen to be judged separately.
struct TriangleF {
    float i0 = 0, i1 = 0, i2 = 0;
};

} // namespace kjtest

KJ_DECLARE_CLASS(kjtest::PaddedVertex);
KJ_DECLARE_CLASS(kjtest::LineU16);
KJ_DECLARE_CLASS(kjtest::QuadU16);
KJ_DECLARE_CLASS(kjtest::PointU8);
KJ_DECLARE_CLASS(kjtest::TriangleF);

// The flag given to ReflectVertexAttribute comes back as isNormalized in the layout. The normal
// field carries a transient attribute in front of its vertex attribute, so a lookup that took just
// the first attribute of a field would miss it.
KJ_REGISTER_CLASS(kjtest::PaddedVertex, kj::RTTINoParent,
                  KJ_FIELD(weight, new kj::ReflectVertexAttribute("a_weight", false)),
                  KJ_FIELD(bones, new kj::ReflectVertexAttribute("a_bones", false)), KJ_FIELD(cacheTag),
                  KJ_FIELD(packed, new kj::ReflectVertexAttribute("a_packed", true)),
                  KJ_FIELD(normal, new kj::RTTIAttribTransient(), new kj::ReflectVertexAttribute("a_normal", true)));
// The index structs are registered without attributes: the number of fields and the type of the
// first one are enough to build an index layout.
KJ_REGISTER_CLASS(kjtest::LineU16, kj::RTTINoParent, KJ_FIELD(i0), KJ_FIELD(i1));
KJ_REGISTER_CLASS(kjtest::QuadU16, kj::RTTINoParent, KJ_FIELD(i0), KJ_FIELD(i1), KJ_FIELD(i2), KJ_FIELD(i3));
KJ_REGISTER_CLASS(kjtest::PointU8, kj::RTTINoParent, KJ_FIELD(i0));
KJ_REGISTER_CLASS(kjtest::TriangleF, kj::RTTINoParent, KJ_FIELD(i0), KJ_FIELD(i1), KJ_FIELD(i2));

namespace {

using kj::VertexLayout;

// Compares one layout entry in full. The stored CRC must be that of the attribute name itself, and
// the trace puts the name into a failure, since several entries are checked through the same
// lines.
void expectAttribute(const VertexAttribute& got, const char* name, int components, VertexDataType type,
                     bool normalized, int offset)
{
    SCOPED_TRACE(name);
    EXPECT_STREQ(got.name.cStr(), name);
    EXPECT_EQ(got.nameCRC, kj::crc32(name));
    EXPECT_EQ(got.numComponents, components);
    EXPECT_EQ(got.dataType, type);
    EXPECT_EQ(got.isNormalized, normalized);
    EXPECT_EQ(got.byteOffset, offset);
}

TEST(VertexLayout, DefaultVertexIsPositionTexCoordAndColourInTwentyFourBytes)
{
    // Three floats take bytes 0 to 11, two floats 12 to 19 and four colour bytes 20 to 23, which
    // gives the stride of 24.
    kj::SharedPtr<VertexLayout> layout = kj::createGeometryFromVertexType(*kj::typeOf<DefaultVertex>());
    EXPECT_EQ(layout->stride, 24);
    ASSERT_EQ(layout->attributes.size(), 3);
    expectAttribute(layout->attributes[0], "a_position", 3, VertexDataType::Float, true, 0);
    expectAttribute(layout->attributes[1], "a_texCoord0", 2, VertexDataType::Float, true, 12);
    expectAttribute(layout->attributes[2], "a_color", 4, VertexDataType::UnsignedByte, true, 20);

    DefaultVertex vertex;
    // The default colour is opaque white. A channel holds at most 255, so the sum of 1020 is
    // reached only when the four of them are full; the addition is done in int and does not wrap.
    EXPECT_EQ(vertex.color.r + vertex.color.g + vertex.color.b + vertex.color.a, 4 * 255);
}

TEST(VertexLayout, UnmarkedFieldsCountInTheStrideAndUnsupportedTypesAreLoggedButKept)
{
    // The unsupported type is reported while the layout is being built, so the capture has to be
    // in place before the call.
    kjtest::StderrCapture capture;
    kj::SharedPtr<VertexLayout> layout = kj::createGeometryFromVertexType(*kj::typeOf<kjtest::PaddedVertex>());
    const std::string log = capture.take();

    EXPECT_EQ(layout->stride, int32_t(sizeof(kjtest::PaddedVertex)));
    // Five fields give four attributes, because cacheTag is left out. Its four bytes still count:
    // a_packed starts at 16 and not at 12.
    ASSERT_EQ(layout->attributes.size(), 4);
    expectAttribute(layout->attributes[0], "a_weight", 1, VertexDataType::Float, false, 0);
    expectAttribute(layout->attributes[1], "a_bones", 4, VertexDataType::UnsignedShort, false, 4);
    // cacheTag has no attribute; the two-component i8 vector has no entry in the type table.
    expectAttribute(layout->attributes[2], "a_packed", 0, VertexDataType::Last, true, 16);
    // The first vertex attribute of a field's list is found among other attributes.
    expectAttribute(layout->attributes[3], "a_normal", 4, VertexDataType::Byte, true, 18);
    EXPECT_NE(log.find("invalid vertex data type: Vector2"), std::string::npos) << log;
}

TEST(IndexLayout, FieldCountGivesThePrimitiveAndTheFirstFieldTheIndexType)
{
    // The last two rows each spoil one half of the answer. Four fields give the primitive Last but
    // keep the index type, and float fields give the index type Last but keep Triangle.
    struct Case {
        const kj::RTTITypeClass* type;
        PrimitiveType primitive;
        IndexDataType index;
        const char* log; // expected in the log, or null for none
    } cases[] = {
        {kj::typeOf<TriangleU16>(), PrimitiveType::Triangle, IndexDataType::UnsignedShort, nullptr},
        {kj::typeOf<TriangleU32>(), PrimitiveType::Triangle, IndexDataType::UnsignedInt, nullptr},
        {kj::typeOf<kjtest::LineU16>(), PrimitiveType::Line, IndexDataType::UnsignedShort, nullptr},
        {kj::typeOf<kjtest::PointU8>(), PrimitiveType::Point, IndexDataType::UnsignedByte, nullptr},
        {kj::typeOf<kjtest::QuadU16>(), PrimitiveType::Last, IndexDataType::UnsignedShort,
         "invalid number of indices in primitive: 4"},
        {kj::typeOf<kjtest::TriangleF>(), PrimitiveType::Triangle, IndexDataType::Last, "invalid index data type float"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type->name);
        kjtest::StderrCapture capture;
        kj::SharedPtr<kj::IndexLayout> layout = kj::createBatchFromIndexType(*c.type);
        const std::string log = capture.take();
        EXPECT_EQ(layout->primitiveType, c.primitive);
        EXPECT_EQ(layout->indexType, c.index);
        // Rows without an expected message demand an empty log, so a stray warning for a valid
        // type fails the test as well.
        if (c.log)
            EXPECT_NE(log.find(c.log), std::string::npos) << log;
        else
            EXPECT_EQ(log, "");
    }
    EXPECT_EQ(int32_t(PrimitiveType::Last), 7);
}

TEST(GeometryModel, EnumsAndRecordsAreReflectedUnderTheirNames)
{
    const kj::RTTITypeEnum* primitive = kj::typeOf<PrimitiveType>();
    // Four entries are reflected, yet Last has the value 7, so for this enum a value must not be
    // taken for a position in the list.
    EXPECT_EQ(primitive->values.count(), 4);
    EXPECT_EQ(primitive->findValueByName("Last")->value, 7);
    EXPECT_EQ(kj::typeOf<VertexDataType>()->findValueByName("UnsignedInt")->value, 6);
    EXPECT_EQ(kj::typeOf<IndexDataType>()->findValueByName("UnsignedInt")->value, 2);
    EXPECT_EQ(kj::findTypeByName("TriangleU16"), kj::typeOf<TriangleU16>());
    EXPECT_EQ(kj::findTypeByName("DefaultVertex"), kj::typeOf<DefaultVertex>());
    EXPECT_EQ(kj::findTypeByName("BatchBase"), kj::typeOf<kj::BatchBase>());
    EXPECT_NE(kj::typeOf<TriangleU32>()->fields()[2].findAttrib<kj::ReflectIndexAttribute>(), nullptr);

    const kj::RTTITypeClass* attribute = kj::typeOf<VertexAttribute>();
    const char* names[] = {"name", "nameCRC", "numComponents", "dataType", "isNormalized", "byteOffset"};
    ASSERT_EQ(attribute->fields().count(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_STREQ(attribute->fields()[i].name, names[i]);
    // A new attribute describes nothing yet: its type is the Last marker and its offset is -1,
    // which no real field can have.
    VertexAttribute fresh;
    EXPECT_EQ(fresh.dataType, VertexDataType::Last);
    EXPECT_EQ(fresh.byteOffset, -1);
}

TEST(GeometryModel, AbstractBasesRefuseToBeMadeByTheReflection)
{
    kjtest::StderrCapture capture;
    // A refused instantiation returns null besides logging, so a caller creating objects by type
    // has to check the result.
    EXPECT_EQ(kj::typeOf<kj::BatchBase>()->ops.instantiate(), nullptr);
    const std::string log = capture.take();
    EXPECT_NE(log.find("trying to instantiate non-constructible type"), std::string::npos) << log;
}

TEST(ReflectUniform, TakesTheNameAndTwo)
{
    // The attribute takes a name alone and sets the value 2 itself. A null name becomes an empty
    // string, and a resource given no second number gets 0 for it.
    kj::ReflectUniform uniform("u_mvpMatrix");
    EXPECT_STREQ(uniform.name.cStr(), "u_mvpMatrix");
    EXPECT_EQ(uniform.value, 2);
    EXPECT_STREQ(kj::ReflectUniform(nullptr).name.cStr(), "");
    kj::ReflectResource resource("u_texture", 5);
    EXPECT_EQ(resource.value, 5);
    EXPECT_EQ(resource.second, 0);
}

} // namespace

#include "support/ArchiveSupport.h"

namespace {

TEST(PackedVectors, RoundTripAndRefuseAnotherElementTag)
{
    // The values sit at the limits of their types, -128 and 127 for i8 and 65535 for u16, where a
    // wrong sign or a narrowing on the way through the archive would show.
    kj::Vector4<int8_t> normal{-128, -1, 0, 127};
    kj::Vector4<int8_t> back;
    kjtest::readValue(kjtest::writeValue(normal), back);
    EXPECT_EQ(back.x, -128);
    EXPECT_EQ(back.w, 127);
    kj::Vector3<uint16_t> bones{1, 65535, 3};
    kj::Vector3<uint16_t> backBones;
    kjtest::readValue(kjtest::writeValue(bones), backBones);
    EXPECT_EQ(backBones.y, 65535);

    // The stream is built by hand: the tag of the vector type, then an element tag and one byte
    // for each component. The second element is tagged u8 instead of i8, so reading gets through
    // the first and stops with an error that names the expected type before the one found.
    const kjtest::Bytes bytes = kjtest::Builder()
                                    .u32(kj::crc32("Vector4"))
                                    .u32(kj::crc32("i8"))
                                    .u8(1)
                                    .u32(kj::crc32("u8"))
                                    .u8(2)
                                    .u32(kj::crc32("i8"))
                                    .u8(3)
                                    .u32(kj::crc32("i8"))
                                    .u8(4)
                                    .bytes;
    kj::MemoryInStream in(bytes.data(), int32_t(bytes.size()));
    kj::BinaryInArchiver reader(in);
    kj::Vector4<int8_t> v{7, 7, 7, 7};
    EXPECT_EQ(kjtest::messageOf([&] { reader.readValue(v); }), "unmatched basic type: expecting i8, got u8");
}

} // namespace
