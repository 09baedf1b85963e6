/*
 * Checks the runtime type information of the math types and the binary archive format built on it.
 * The tests take type objects from kj::typeOf and compare names, ids, sizes, field tables and
 * lifetime operations with tables written out by hand, so a change that would break stored
 * archives shows up here. Values then pass through writeValue into bytes and through readValue
 * back, with expected bytes assembled by Builder, and damaged input has to throw. Class ids are
 * the crc32 of the type name and stored components carry a tag of their own, so the expected sizes
 * can be worked out on paper.
 */
#include "engine/io/MemoryStream.h"
#include "engine/math/AABB.h"
#include "engine/math/Color.h"
#include "engine/math/Line.h"
#include "engine/math/Matrix.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Random.h"
#include "engine/math/Rect.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"

#include "support/ArchiveSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

// A reflected record whose fields are math types.
struct MathHolder {
    // Vector3<float> cannot be found in the registry by name or id, so the record has to reach it
    // through the type pointer in its field table.
    kj::Vector3<float> position;
    kj::Quaternion orientation;
    kj::Color tint;
    kj::Rect2i area;
    kj::Array<kj::Vector2<float>> path;
    // Matrix44 elements need 16-byte alignment, so reading this array back also exercises aligned
    // element storage.
    kj::Array<kj::Matrix44> bones;
    kj::Maybe<kj::RGBA> badge;
    kj::Maybe<kj::Vector2<int>> cell;
    // The one math type here that is not plain. It is written in the longer form with a field crc
    // and a length, which WorkedBinaryForms spells out, so the record mixes both forms.
    kj::Random random;
};
KJ_DECLARE_CLASS(MathHolder);
// A member takes part in reading and writing through this list. A field added to the struct needs
// a KJ_FIELD entry too, or it would keep its default value after a read.
KJ_REGISTER_CLASS(MathHolder, kj::RTTINoParent, KJ_FIELD(position), KJ_FIELD(orientation), KJ_FIELD(tint), KJ_FIELD(area),
                  KJ_FIELD(path), KJ_FIELD(bones), KJ_FIELD(badge), KJ_FIELD(cell), KJ_FIELD(random));

namespace {

using namespace kjtest;
using V2 = kj::Vector2<float>;
using V3 = kj::Vector3<float>;

// One expected row of a type's field table. Types are compared by pointer, so a field of the right
// size but of another type object still fails.
struct FieldSpec {
    const char* name;
    // Kept as a literal next to the name. The test compares the table with this number and also
    // with crc32 of the name, so a changed hash function fails even though names and table would
    // still agree with each other.
    uint32_t crc;
    uint32_t offset;
    const kj::RTTIType* type;
};

// Expected properties of one reflected class, with its fields in table order.
struct TypeSpec {
    const kj::RTTITypeClass* type;
    const char* name;
    uint32_t size;
    // Plain types are written as their id followed directly by the field values. Random is the one
    // row with false here, and its archive form has an extra header.
    bool plain;
    // False for the vector templates: the four instances of one dimension share a name, so a
    // lookup by that name could not tell them apart and must find nothing.
    bool registered;
    std::vector<FieldSpec> fields;
};

// Builds the field rows of a packed vector from a common list. The count cuts off the tail, so 2
// gives x and y; it must stay between 0 and 4, because the copy takes that many entries from a
// four-element array.
std::vector<FieldSpec> xyzw(const kj::RTTIType* element, uint32_t elementSize, int count)
{
    // Offsets are index times element size, which leaves no room for padding. With double, z is
    // expected at 16; with bool, at 2.
    const FieldSpec all[] = {{"x", 0x8cdc1683u, 0, element},
                             {"y", 0xfbdb2615u, elementSize, element},
                             {"z", 0x62d277afu, 2 * elementSize, element},
                             {"w", 0x1c630b12u, 3 * elementSize, element}};
    return std::vector<FieldSpec>(all, all + count);
}

// Rectangles store position and then size, not two corners. For Rect2d the element size is 8, so
// height is expected at offset 24 of 32 bytes.
std::vector<FieldSpec> rect(const kj::RTTIType* element, uint32_t elementSize)
{
    return {{"x", 0x8cdc1683u, 0, element},
            {"y", 0xfbdb2615u, elementSize, element},
            {"width", 0x8c1a452fu, 2 * elementSize, element},
            {"height", 0xf54de50fu, 3 * elementSize, element}};
}

// Serves both colour types: float channels give offsets 0, 4, 8, 12 for Color, and byte channels
// give 0, 1, 2, 3 for RGBA.
std::vector<FieldSpec> rgba(const kj::RTTIType* element, uint32_t elementSize)
{
    return {{"r", 0x6c09ff9du, 0, element},
            {"g", 0x01d41b76u, elementSize, element},
            {"b", 0x71beeff9u, 2 * elementSize, element},
            {"a", 0xe8b7be43u, 3 * elementSize, element}};
}

// Walks one table of expected types and checks the type object, its registration and then its
// fields row by row. A new reflected math type gets its coverage by a new row.
TEST(MathReflection, TypeObjectsAndFieldTables)
{
    const kj::RTTIType* f = kj::typeOf<float>();
    const kj::RTTIType* i = kj::typeOf<int32_t>();
    const kj::RTTIType* d = kj::typeOf<double>();
    const kj::RTTIType* b = kj::typeOf<bool>();
    const TypeSpec specs[] = {
        {kj::typeOf<kj::Vector2<float>>(), "Vector2", 8, true, false, xyzw(f, 4, 2)},
        {kj::typeOf<kj::Vector2<int>>(), "Vector2", 8, true, false, xyzw(i, 4, 2)},
        {kj::typeOf<kj::Vector2<double>>(), "Vector2", 16, true, false, xyzw(d, 8, 2)},
        {kj::typeOf<kj::Vector2<bool>>(), "Vector2", 2, true, false, xyzw(b, 1, 2)},
        {kj::typeOf<kj::Vector3<float>>(), "Vector3", 12, true, false, xyzw(f, 4, 3)},
        {kj::typeOf<kj::Vector3<int>>(), "Vector3", 12, true, false, xyzw(i, 4, 3)},
        {kj::typeOf<kj::Vector3<double>>(), "Vector3", 24, true, false, xyzw(d, 8, 3)},
        {kj::typeOf<kj::Vector3<bool>>(), "Vector3", 3, true, false, xyzw(b, 1, 3)},
        {kj::typeOf<kj::Vector4<float>>(), "Vector4", 16, true, false, xyzw(f, 4, 4)},
        {kj::typeOf<kj::Vector4<int>>(), "Vector4", 16, true, false, xyzw(i, 4, 4)},
        {kj::typeOf<kj::Vector4<double>>(), "Vector4", 32, true, false, xyzw(d, 8, 4)},
        {kj::typeOf<kj::Vector4<bool>>(), "Vector4", 4, true, false, xyzw(b, 1, 4)},
        {kj::typeOf<kj::Quaternion>(), "Quaternion", 16, true, true, xyzw(f, 4, 4)},
        {kj::typeOf<kj::Matrix33>(), "Matrix33", 36, true, true, {{"a", 0xe8b7be43u, 0, kj::typeOf<float[9]>()}}},
        {kj::typeOf<kj::Matrix44>(), "Matrix44", 64, true, true, {{"a", 0xe8b7be43u, 0, kj::typeOf<float[16]>()}}},
        {kj::typeOf<kj::Color>(), "Color", 16, true, true, rgba(f, 4)},
        {kj::typeOf<kj::RGBA>(), "RGBA", 4, true, true, rgba(kj::typeOf<uint8_t>(), 1)},
        {kj::typeOf<kj::Rect2i>(), "Rect2i", 16, true, true, rect(i, 4)},
        {kj::typeOf<kj::Rect2f>(), "Rect2f", 16, true, true, rect(f, 4)},
        {kj::typeOf<kj::Rect2d>(), "Rect2d", 32, true, true, rect(d, 8)},
        {kj::typeOf<kj::Line2f>(), "Line2f", 16, true, true,
         {{"start", 0x9f79558fu, 0, kj::typeOf<V2>()}, {"end", 0x00fc33b1u, 8, kj::typeOf<V2>()}}},
        {kj::typeOf<kj::Thickness>(), "Thickness", 16, true, true,
         {{"left", 0x7a67e768u, 0, f}, {"top", 0x1ed91fcau, 4, f}, {"right", 0xb4ca7514u, 8, f}, {"bottom", 0x895f72a4u, 12, f}}},
        {kj::typeOf<kj::Random>(), "Random", 16, false, true,
         {{"m_state", 0xef646d9fu, 0, kj::typeOf<uint32_t[4]>()}}},
    };
    for (const TypeSpec& spec : specs) {
        SCOPED_TRACE(spec.name);
        const kj::RTTITypeClass* type = spec.type;
        EXPECT_STREQ(type->name, spec.name);
        // The id is derived from the name alone, so all Vector2 instances have the same id
        // whatever their element type. Telling them apart while reading is left to the tags of the
        // components.
        EXPECT_EQ(type->id, kj::crc32(spec.name));
        EXPECT_EQ(type->size, spec.size);
        EXPECT_EQ(type->kind, kj::RTTIKind::Class);
        EXPECT_EQ(type->ops.isPlain, spec.plain);
        EXPECT_EQ(type->parent, nullptr);
        EXPECT_EQ(type->attributes.count(), 0);
        // Unregistered types must give null rather than some other instance with the same name.
        EXPECT_EQ(kj::findTypeByName(spec.name), spec.registered ? type : nullptr);
        if (spec.registered) {
            EXPECT_EQ(kj::findTypeByCrc(type->id), type);
        }
        // These types have no dynamic type of their own to find out, so the hook has to answer
        // with the static type even when there is no object.
        EXPECT_EQ(type->hooks.getDynamicType(nullptr), type);
        const kj::RTTIFieldList& fields = type->fields();
        // An assertion that ends the test on a mismatch, because the loop below uses the count of
        // the real table to index the expected one.
        ASSERT_EQ(fields.count(), int32_t(spec.fields.size()));
        for (int32_t n = 0; n < fields.count(); ++n) {
            EXPECT_STREQ(fields[n].name, spec.fields[n].name);
            EXPECT_EQ(fields[n].nameCrc, spec.fields[n].crc) << fields[n].name;
            EXPECT_EQ(fields[n].nameCrc, kj::crc32(fields[n].name));
            EXPECT_EQ(fields[n].offset, spec.fields[n].offset) << fields[n].name;
            EXPECT_EQ(fields[n].type, spec.fields[n].type) << fields[n].name;
            EXPECT_TRUE(fields[n].ownsAttributes);
            EXPECT_EQ(fields[n].attributes.count(), 0);
        }
    }
    // The vector instances of one dimension share their name and id but are distinct objects.
    EXPECT_NE(static_cast<const kj::RTTIType*>(kj::typeOf<kj::Vector3<float>>()), kj::typeOf<kj::Vector3<int>>());
    EXPECT_EQ(kj::typeOf<kj::Vector3<float>>(), kj::typeOf<kj::Vector3<float>>());
    EXPECT_EQ(kj::findTypeByCrc(kj::crc32("Vector3")), nullptr);
    // The lookup name drops the m_ prefix although the table entry and its crc keep it. The
    // prefixed spelling finds nothing, so code that looks fields up must use the short name.
    EXPECT_EQ(kj::typeOf<kj::Random>()->findField("state"), &kj::typeOf<kj::Random>()->fields()[0]);
    EXPECT_EQ(kj::typeOf<kj::Random>()->findField("m_state"), nullptr);
}

// Fixed arrays have their own kind of type object, without field table or registration. Their
// construct and instantiate operations just report an error, so such an array can live only inside
// an object that something else constructs.
TEST(MathReflection, FixedArrayTypes)
{
    struct Case {
        const kj::RTTITypeArray* type;
        const char* name;
        // Crc of the element's name minus one, without the length. float[9] and float[16]
        // therefore share an id, and a reader has to compare the stored count. The name hashed for
        // uint32_t is "u32", although its display name is "unsigned int".
        uint32_t id;
        uint32_t size;
        int32_t count;
        const kj::RTTIType* element;
        const char* elementName;
    } cases[] = {
        {kj::typeOf<float[9]>(), "float [9]", kj::crc32("float") - 1, 36, 9, kj::typeOf<float>(), "float"},
        {kj::typeOf<float[16]>(), "float [16]", kj::crc32("float") - 1, 64, 16, kj::typeOf<float>(), "float"},
        {kj::typeOf<uint32_t[4]>(), "unsigned int [4]", kj::crc32("u32") - 1, 16, 4, kj::typeOf<uint32_t>(), "unsigned int"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.type->name, c.name);
        EXPECT_EQ(c.type->id, c.id);
        EXPECT_EQ(c.type->size, c.size);
        EXPECT_EQ(c.type->count, c.count);
        EXPECT_EQ(c.type->elementType, c.element);
        EXPECT_EQ(c.type->kind, kj::RTTIKind::Array);
        EXPECT_FALSE(c.type->ops.isPlain);

        // Sixteen floats are 64 bytes, the size of the largest case. The value 5 makes any write
        // by construct visible, including one that zeroes the memory.
        float storage[16];
        for (float& v : storage)
            v = 5;
        // Capture has to start before both calls and be collected after them, since the two
        // messages are checked in the same log text.
        testing::internal::CaptureStderr();
        c.type->ops.construct(storage);
        void* made = c.type->ops.instantiate();
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(made, nullptr);
        EXPECT_EQ(storage[0], 5.0f) << "construct leaves the memory alone";
        std::string name = c.elementName;
        EXPECT_NE(log.find("trying to construct non-constructible type '" + name + "'!"), std::string::npos) << log;
        EXPECT_NE(log.find("trying to instantiate non-constructible type '" + name + "'!"), std::string::npos) << log;
    }
    // The shared array id must not resolve in the registry, as it would be ambiguous about the
    // length.
    EXPECT_EQ(kj::findTypeByCrc(kj::crc32("float") - 1), nullptr);
}

template <class T>
void expectOps(const T& expectedDefault, const T& other)
{
    // Runs the type-erased operations in the order of an object's life, once on caller-owned
    // storage and once on an object from instantiate. Comparison is by bytes, so T must have no
    // padding, and a -0 where 0 is expected counts as a failure.
    const kj::RTTITypeClass* type = kj::typeOf<T>();
    alignas(T) unsigned char storage[sizeof(T)];
    // Fills the storage with a pattern first, so a construct that leaves some bytes unwritten
    // cannot pass by finding zeros there.
    std::memset(storage, 0xAB, sizeof(storage));
    type->ops.construct(storage);
    EXPECT_EQ(std::memcmp(storage, &expectedDefault, sizeof(T)), 0) << type->name << ": construct";
    void* made = type->ops.instantiate();
    // Ends only this helper when it fails, not the calling test, so later types are still checked.
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(std::memcmp(made, &expectedDefault, sizeof(T)), 0) << type->name << ": instantiate";
    type->ops.copy(made, &other);
    EXPECT_EQ(std::memcmp(made, &other, sizeof(T)), 0) << type->name << ": copy";
    type->ops.onLoaded(made);
    // Objects from instantiate go back through destroy, while the local storage gets just
    // destruct, because its memory is not the type's to release.
    type->ops.destroy(made);
    type->ops.destruct(storage);
}

TEST(MathReflection, ConstructInstantiateCopy)
{
    expectOps(kj::Vector2<float>(0, 0), kj::Vector2<float>(1, 2));
    expectOps(kj::Vector3<bool>(false, false, false), kj::Vector3<bool>(true, false, true));
    expectOps(kj::Vector4<double>(0, 0, 0, 0), kj::Vector4<double>(1, 2, 3, 4));
    expectOps(kj::Quaternion(0, 0, 0, 1), kj::Quaternion(1, 2, 3, 4));
    // Left at its default, so it serves as the expected state for Matrix33; the other one differs
    // in the middle diagonal element.
    kj::Matrix33 identity33;
    kj::Matrix33 other33;
    other33.a[4] = 7;
    expectOps(identity33, other33);
    kj::Matrix44 identity44, other44;
    other44.a[14] = -3;
    expectOps(identity44, other44);
    expectOps(kj::Color(1, 1, 1, 1), kj::Color(0.25f, 0.5f, 0.75f, 0));
    expectOps(kj::RGBA(255, 255, 255, 255), kj::RGBA(1, 2, 3, 4));
    expectOps(kj::Rect2i(0, 0, 0, 0), kj::Rect2i(1, 2, 3, 4));
    expectOps(kj::Rect2d(0, 0, 0, 0), kj::Rect2d(1, 2, 3, 4));
    expectOps(kj::Line2f(), kj::Line2f({1, 2}, {3, 4}));
    expectOps(kj::Thickness{}, kj::Thickness{1, 2, 3, 4});
    // Above, a default matrix was compared with another default matrix, which says nothing about
    // its contents. This pins them to the identity.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(std::memcmp(identity44.a, identity, 64), 0);

    // A generator made through its type starts from the clocks; a copy continues its sequence.
    const kj::RTTITypeClass* random = kj::typeOf<kj::Random>();
    auto* made = static_cast<kj::Random*>(random->ops.instantiate());
    ASSERT_NE(made, nullptr);
    kj::Random copy;
    // Copying goes over an already constructed generator. Five equal draws show that the whole
    // state was taken over, since each draw advances both sides.
    random->ops.copy(&copy, made);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(copy.nextU32(), made->nextU32());
    random->ops.destroy(made);
}

// Spells out the stored bytes of one value per form, so that writer and reader cannot drift
// together unnoticed, as they could in a pure round trip.
TEST(MathReflection, WorkedBinaryForms)
{
    // A plain class is its id and then each component as a tag and a value, without field names or
    // lengths: 4 + 2 * 8 = 20 bytes here.
    Bytes vector = writeValue(V2(1.5f, -2));
    EXPECT_EQ(vector, Builder().u32(kj::crc32("Vector2")).taggedFloat(1.5f).taggedFloat(-2).bytes);

    Bytes color = writeValue(kj::Color(0.25f, 0.5f, 0.75f, 1));
    EXPECT_EQ(color, Builder().u32(kj::crc32("Color")).taggedFloat(0.25f).taggedFloat(0.5f).taggedFloat(0.75f).taggedFloat(1).bytes);

    // A nested plain class keeps its own id, so the Vector2 id appears twice and the line takes 4
    // + 2 * 20 = 44 bytes.
    Bytes line = writeValue(kj::Line2f({1, 2}, {3, 4}));
    EXPECT_EQ(line, Builder()
                        .u32(kj::crc32("Line2f"))
                        .u32(kj::crc32("Vector2"))
                        .taggedFloat(1)
                        .taggedFloat(2)
                        .u32(kj::crc32("Vector2"))
                        .taggedFloat(3)
                        .taggedFloat(4)
                        .bytes);

    // Each channel costs five bytes, a four-byte tag and one byte of value, so this four-byte
    // colour becomes 24 bytes in an archive.
    Bytes rgba = writeValue(kj::RGBA(1, 2, 3, 4));
    Builder expectedRgba;
    expectedRgba.u32(kj::crc32("RGBA"));
    for (uint8_t channel : {1, 2, 3, 4})
        expectedRgba.u32(kj::crc32("u8")).u8(channel);
    EXPECT_EQ(rgba, expectedRgba.bytes);

    Bytes flags = writeValue(kj::Vector3<bool>(true, false, true));
    Builder expectedFlags;
    expectedFlags.u32(kj::crc32("Vector3"));
    for (uint8_t flag : {1, 0, 1})
        expectedFlags.u32(kj::crc32("bool")).u8(flag);
    EXPECT_EQ(flags, expectedFlags.bytes);

    kj::Matrix44 m;
    // Puts 5, 6, 7 into elements 12 to 14. The array is written in storage order, so distinct
    // values there would expose a transposed writer.
    m.translation(V3(5, 6, 7));
    Builder expectedMatrix;
    expectedMatrix.u32(kj::crc32("Matrix44")).u32(kj::crc32("float") - 1).u32(16);
    for (float v : m.a)
        expectedMatrix.taggedFloat(v);
    EXPECT_EQ(writeValue(m), expectedMatrix.bytes);
    // The element tag is the same for both matrices; the count tells them apart.
    Bytes m33 = writeValue(kj::Matrix33());
    EXPECT_EQ(Bytes(m33.begin() + 4, m33.begin() + 12), Builder().u32(kj::crc32("float") - 1).u32(9).bytes);

    kj::Random random;
    // A fixed seed makes the archive repeatable. Its size is 24 bytes of header plus four tagged
    // words of 8 bytes, which gives 56.
    random.seed(3);
    Bytes state = writeValue(random);
    ASSERT_EQ(state.size(), 56u);
    // The 40 is the number of bytes that follow it: 4 for the array id, 4 for the count and 4 * 8
    // for the state words. The words themselves are not compared here, just the header.
    Bytes head = Builder().u32(kj::crc32("Random")).u32(1).u32(0xef646d9fu).u32(40).u32(kj::crc32("u32") - 1).u32(4).bytes;
    EXPECT_EQ(Bytes(state.begin(), state.begin() + 24), head);
}

template <class T>
void expectRoundTrip(const T& value, size_t size)
{
    // Checks the archive size and then the bits of the value read back. Pass a value unlike the
    // default of T, because a reader that left the target alone would otherwise go unnoticed.
    Bytes bytes = writeValue(value);
    EXPECT_EQ(bytes.size(), size) << kj::typeOf<T>()->name;
    T back;
    readValue(bytes, back);
    EXPECT_EQ(std::memcmp(&back, &value, sizeof(T)), 0) << kj::typeOf<T>()->name;
}

TEST(MathReflection, RoundTripsWithTheirSizes)
{
    // Sizes follow from 4 bytes of id plus tag and value per component. Doubles take 12 each, so
    // Vector2<double> is 4 + 2 * 12 = 28; bools take 5 each, so Vector2<bool> is 14.
    expectRoundTrip(kj::Vector2<float>(1.5f, -2), 20);
    expectRoundTrip(kj::Vector2<int>(-7, 1 << 30), 20);
    expectRoundTrip(kj::Vector2<double>(1e300, -0.125), 28);
    expectRoundTrip(kj::Vector2<bool>(true, false), 14);
    expectRoundTrip(kj::Vector3<float>(1, 2, 3), 28);
    expectRoundTrip(kj::Vector3<int>(-1, 0, 1), 28);
    expectRoundTrip(kj::Vector3<double>(0.1, 0.2, 0.3), 40);
    expectRoundTrip(kj::Vector3<bool>(true, false, true), 19);
    expectRoundTrip(kj::Vector4<float>(1, 2, 3, 4), 36);
    expectRoundTrip(kj::Vector4<int>(1, 2, 3, 4), 36);
    expectRoundTrip(kj::Vector4<double>(1, 2, 3, 4), 52);
    expectRoundTrip(kj::Vector4<bool>(false, true, true, false), 24);
    expectRoundTrip(kj::Quaternion::fromEulerAngles(0.1f, 0.2f, 0.3f), 36);
    kj::Matrix33 m33;
    for (int i = 0; i < 9; ++i)
        m33.a[i] = float(i) - 4.5f;
    // Matrices add an array id and a count to their own id: 12 + 9 * 8 = 84 here and 12 + 16 * 8 =
    // 140 for Matrix44.
    expectRoundTrip(m33, 84);
    kj::Matrix44 m44;
    m44.perspective(75, 1.25f, 0.1f, 500);
    expectRoundTrip(m44, 140);
    expectRoundTrip(kj::Color(0.1f, 0.2f, 0.3f, 0.4f), 36);
    expectRoundTrip(kj::RGBA(0, 128, 255, 7), 24);
    expectRoundTrip(kj::Rect2i(-5, 6, 64, 32), 36);
    expectRoundTrip(kj::Rect2f(0.5f, 1.5f, 2.5f, 3.5f), 36);
    expectRoundTrip(kj::Rect2d(0.5, 1.5, 2.5, 3.5), 52);
    expectRoundTrip(kj::Line2f({0, 0}, {1, 1}), 44);
    expectRoundTrip(kj::Thickness{1, 2, 3, 4}, 36);
    kj::Random random;
    random.seed(99);
    // One draw moves the generator away from its freshly seeded state, so the stored words are not
    // just those that seed would produce again.
    random.nextU32();
    expectRoundTrip(random, 56);
}

// Sends one record with each kind of math field through the archive: bare values, arrays,
// optionals and the generator.
TEST(MathReflection, MathFieldsInsideARecord)
{
    MathHolder holder;
    holder.position = V3(1, 2, 3);
    holder.orientation = kj::Quaternion::fromEulerAngles(0, 0, 1);
    holder.tint = kj::Color(0.5f, 0.5f, 0.5f, 0.5f);
    holder.area = kj::Rect2i(1, 2, 3, 4);
    holder.path.append(V2(1, 1));
    holder.path.append(V2(2, 3));
    holder.bones.emplace().translation(V3(9, 8, 7));
    holder.badge.set(kj::RGBA(9, 8, 7, 6));
    holder.cell.set(kj::Vector2<int>(-4, 4));
    holder.random.seed(12);

    MathHolder back;
    readValue(writeValue(holder), back);
    EXPECT_EQ(back.position, holder.position);
    EXPECT_EQ(back.orientation, holder.orientation);
    EXPECT_EQ(back.tint, holder.tint);
    EXPECT_EQ(back.area, holder.area);
    EXPECT_EQ(back.path.count(), 2);
    EXPECT_EQ(back.path[1], V2(2, 3));
    // Must hold before element 0 is read, so it ends the test when it fails. The optionals below
    // are guarded in the same way.
    ASSERT_EQ(back.bones.count(), 1);
    EXPECT_EQ(back.bones[0], holder.bones[0]);
    ASSERT_TRUE(back.badge.hasValue());
    EXPECT_EQ(back.badge.value(), kj::RGBA(9, 8, 7, 6));
    ASSERT_TRUE(back.cell.hasValue());
    EXPECT_EQ(back.cell.value(), kj::Vector2<int>(-4, 4));
    // The state is compared through its next output. The draw changes both generators, so it comes
    // after the other checks.
    EXPECT_EQ(back.random.nextU32(), holder.random.nextU32());
}

// Uses the container attributes the way generic code does, with void pointers and no static
// element type.
TEST(MathReflection, ContainerAttributes)
{
    auto* vectors = kj::typeOf<kj::Array<V2>>()->findAttrib<kj::RTTIAttribValueContainer>();
    ASSERT_NE(vectors, nullptr);
    EXPECT_EQ(vectors->getValueType(), kj::typeOf<V2>());
    EXPECT_EQ(kj::typeOf<kj::Array<V3>>()->findAttrib<kj::RTTIAttribValueContainer>()->getValueType(), kj::typeOf<V3>());
    EXPECT_EQ(kj::typeOf<kj::Array<kj::Vector4<float>>>()->findAttrib<kj::RTTIAttribValueContainer>()->getValueType(),
              kj::typeOf<kj::Vector4<float>>());

    auto* matrices = kj::typeOf<kj::Array<kj::Matrix44>>()->findAttrib<kj::RTTIAttribValueContainer>();
    ASSERT_NE(matrices, nullptr);
    EXPECT_EQ(matrices->getValueType(), kj::typeOf<kj::Matrix44>());
    kj::Array<kj::Matrix44> array;
    for (int i = 0; i < 5; ++i) {
        // Each append is checked for alignment, since growing the array may move its elements. An
        // element is 64 bytes, so if the buffer starts on a 16-byte boundary, all of them do.
        auto* added = static_cast<kj::Matrix44*>(matrices->appendDefault(&array));
        EXPECT_EQ(*added, kj::Matrix44());
        EXPECT_EQ(reinterpret_cast<uintptr_t>(added) % 16, 0u);
    }
    matrices->clear(&array);
    EXPECT_EQ(array.count(), 0);

    // Optional values sit after the flag at their own alignment.
    kj::Maybe<kj::RGBA> badge;
    auto* badgeAttrib = kj::typeOf<kj::Maybe<kj::RGBA>>()->findAttrib<kj::RTTIAttribSingleValueContainer>();
    ASSERT_NE(badgeAttrib, nullptr);
    EXPECT_EQ(badgeAttrib->getValueType(), kj::typeOf<kj::RGBA>());
    EXPECT_FALSE(badgeAttrib->hasValue(&badge));
    kj::RGBA red(255, 0, 0, 255);
    badgeAttrib->setValue(&badge, &red);
    EXPECT_TRUE(badgeAttrib->hasValue(&badge));
    // RGBA has byte alignment, so it follows the one-byte flag directly. The quaternion below is
    // made of floats and starts at offset 4.
    EXPECT_EQ(static_cast<char*>(badgeAttrib->getValuePtr(&badge)) - reinterpret_cast<char*>(&badge), 1);
    EXPECT_EQ(badge.value(), red);

    kj::Maybe<kj::Quaternion> turn;
    auto* turnAttrib = kj::typeOf<kj::Maybe<kj::Quaternion>>()->findAttrib<kj::RTTIAttribSingleValueContainer>();
    kj::Quaternion q(0, 0, 1, 0);
    turnAttrib->setValue(&turn, &q);
    EXPECT_EQ(static_cast<char*>(turnAttrib->getValuePtr(&turn)) - reinterpret_cast<char*>(&turn), 4);
    EXPECT_EQ(turn.value(), q);
    EXPECT_EQ(kj::typeOf<kj::Maybe<kj::Vector2<int>>>()->findAttrib<kj::RTTIAttribSingleValueContainer>()->getValueType(),
              kj::typeOf<kj::Vector2<int>>());
    EXPECT_EQ(kj::typeOf<kj::Maybe<V3>>()->findAttrib<kj::RTTIAttribSingleValueContainer>()->getValueType(), kj::typeOf<V3>());

    // The value types themselves carry no attributes.
    EXPECT_EQ(kj::typeOf<kj::Matrix44>()->findAttrib<kj::RTTIAttribValueContainer>(), nullptr);
    EXPECT_EQ(kj::typeOf<V2>()->findAttrib<kj::RTTIAttribSingleValueContainer>(), nullptr);
}

TEST(MathReflection, MismatchedAndCorruptArchives)
{
    // Vector2<int> where Vector2<float> was written: the type id matches, the first component not.
    Bytes floats = writeValue(V2(1, 2));
    kj::Vector2<int> ints;
    std::string message = messageOf([&] { readValue(floats, ints); });
    EXPECT_EQ(message, "unmatched basic type: expecting i32, got float");

    EXPECT_THROW(
        {
            kj::Matrix44 m;
            readValue(writeValue(kj::Matrix33()), m);
        },
        kj::SerializationError);

    // Layout of these bytes: type id at 0, array id at 4, element count at 8, then the tagged
    // elements.
    Bytes matrix = writeValue(kj::Matrix44());
    Bytes tooMany = matrix;
    // Values are stored low byte first, so this turns the count from 16 into 17.
    tooMany[8] = 17; // the element count
    message = messageOf([&] {
        kj::Matrix44 m;
        readValue(tooMany, m);
    });
    EXPECT_EQ(message, "too many array elements found: got 17, array size 16");
    Bytes badArray = matrix;
    // Flipping all bits of one byte is certain to change the id, whatever its value.
    badArray[4] ^= 0xFF; // the array id
    EXPECT_THROW(
        {
            kj::Matrix44 m;
            readValue(badArray, m);
        },
        kj::SerializationError);

    // Every truncation of every form fails cleanly.
    kj::Random random;
    random.seed(1);
    const Bytes forms[] = {matrix, writeValue(kj::Line2f({1, 2}, {3, 4})), writeValue(random),
                           writeValue(kj::Vector3<bool>(true, true, false)), writeValue(kj::Rect2d(1, 2, 3, 4))};
    for (const Bytes& form : forms) {
        // Starts at an empty archive and stops one byte short of the full form, so each cut lacks
        // something the reader needs.
        for (size_t length = 0; length < form.size(); ++length) {
            Bytes cut(form.begin(), form.begin() + length);
            kj::MemoryInStream in(cut.data(), int32_t(cut.size()));
            kj::BinaryInArchiver reader(in);
            // The id is taken from the uncut form, because a cut may be shorter than four bytes.
            // The bool vector is not registered and gives null here, which leads to the branch
            // below.
            const kj::RTTITypeClass* type = static_cast<const kj::RTTITypeClass*>(kj::findTypeByCrc(
                uint32_t(form[0]) | uint32_t(form[1]) << 8 | uint32_t(form[2]) << 16 | uint32_t(form[3]) << 24));
            // Holds the largest type among the forms, the 64-byte matrix, at its alignment. A
            // bigger type added to the list needs a bigger buffer.
            alignas(16) unsigned char storage[64] = {};
            if (type) {
                // readObject fills an existing object, so it has to be constructed first. It is
                // destructed even after the expected throw, because the exception is caught inside
                // the macro.
                type->ops.construct(storage);
                EXPECT_THROW(reader.readObject(type, storage), kj::Exception) << type->name << " cut at " << length;
                type->ops.destruct(storage);
            } else {
                // Written for the one unregistered form in the list; another one would need a
                // branch of its own.
                kj::Vector3<bool> flags;
                EXPECT_THROW(reader.readValue(flags), kj::Exception) << "Vector3<bool> cut at " << length;
            }
        }
    }
}

// AABB is an ordinary registered record, not a plain type, although it consists of two vectors.
// Its second field starts at 12, the size of a float Vector3.
TEST(MathReflection, AABBIsAReflectedRecord)
{
    const kj::RTTITypeClass* type = kj::typeOf<AABB>();
    EXPECT_EQ(kj::findTypeByName("AABB"), type);
    EXPECT_FALSE(type->ops.isPlain);
    ASSERT_EQ(type->fields().count(), 2);
    EXPECT_EQ(type->findField("center")->type, kj::typeOf<V3>());
    EXPECT_EQ(type->findField("halfExtents")->offset, 12u);
    AABB box{V3(1, 2, 3), V3(4, 5, 6)};
    AABB back;
    readValue(writeValue(box), back);
    EXPECT_EQ(back.center, box.center);
    EXPECT_EQ(back.halfExtents, box.halfExtents);
}

} // namespace
