/*
 * Pins the binary archive's stored form and the reader's behaviour on good and damaged input.
 * Expected bytes are put together by hand with Builder, or as literal tables, and compared with
 * what the writer makes; the same bytes are then read into fresh or already filled values. The
 * later tests read one archive both from a block in memory and through BufferedInStream, and
 * expect equal results, errors and log lines. BlockSink and FailingOutStream stand at the writing
 * end to show how the stream's buffer is flushed. Enum warnings go to stderr, so tests that check
 * them bracket the call with gtest's capture, which must be ended before the next one starts.
 */
#include "support/ArchiveSupport.h"
#include "support/ReflectionSupport.h"

#include "engine/core/Memory.h"
#include "engine/io/MemoryStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace kjtest;

// Takes ints so that the byte tables can be written as plain literals; a list of uint8_t would
// make a computed int a narrowing error. Each value is cut to its low eight bits.
Bytes hex(std::initializer_list<int> values)
{
    Bytes out;
    for (int v : values)
        out.push_back(uint8_t(v));
    return out;
}

// The sizes follow from a few rules: a type id or tag takes 4 bytes, a tagged 32-bit value 8, and
// a tagged character 5.
TEST(BinaryArchive, WorkedSizes)
{
    Quad quad{1, 0.5f, 0, 1};
    // A plain class stores neither a field count nor field names: its 4-byte id and four tagged
    // floats of 8 bytes make 4 + 4 * 8 = 36.
    Bytes quadBytes = writeValue(quad);
    ASSERT_EQ(quadBytes.size(), 36u);
    EXPECT_EQ(Builder().u32(kj::crc32("Quad")).taggedFloat(1).taggedFloat(0.5f).taggedFloat(0).taggedFloat(1).bytes,
              quadBytes);

    // 4 bytes of string id, 8 of tagged length and 2 * 5 of characters give 22; no terminator is
    // stored.
    Bytes ab = writeValue(kj::String("ab"));
    EXPECT_EQ(ab, Builder().u32(0x9912B79F).tagged("i32", 2).u32(kj::crc32("u8")).u8('a').u32(kj::crc32("u8")).u8('b').bytes);
    EXPECT_EQ(ab.size(), 22u);

    // A class that is not plain adds a field count, and a name id and size before each value: 4 +
    // 4 + (4 + 4 + 8) = 24.
    Texture texture;
    texture.width = 3;
    Bytes textureBytes = writeValue(texture);
    EXPECT_EQ(textureBytes.size(), 24u);
    EXPECT_EQ(textureBytes, Builder().u32(kj::crc32("Texture")).u32(1).field("width", Builder().tagged("i32", 3).bytes).bytes);
}

// Every kind of field of a non-plain object, byte for byte: basic values of each width, a string,
// an enum by its value's name or (unknown) by the value itself, a fixed array and a plain object.
TEST(BinaryArchive, FieldsOfEveryKindByteForByte)
{
    // Gives the characters alone, without length or terminator, so the empty name adds no bytes
    // and the tagged length before it has to say 0.
    auto taggedChars = [](const char* text) {
        Builder chars;
        for (const char* c = text; *c; ++c)
            chars.u32(kj::crc32("u8")).u8(uint8_t(*c));
        return chars.bytes;
    };
    // Tone(3) has no registered name, so this pair covers both forms an enum can take in the
    // archive.
    for (Tone tone : {Tone::High, Tone(3)}) {
        for (const char* name : {"", "rock"}) {
            // m_state, speed and quad are not assigned, so their expected values below (7, 1.5 and
            // four ones) are the record's defaults.
            Record record;
            record.flag = true;
            record.i8 = -2;
            record.u8 = 200;
            record.i16 = -300;
            record.u16 = 60000;
            record.i32 = -70000;
            record.u32 = 4000000000u;
            record.i64 = -(int64_t(1) << 40);
            record.u64 = uint64_t(1) << 63;
            record.real = 0.1;
            record.name = name;
            record.tone = tone;
            record.matrix[3] = 2;
            uint64_t realBits;
            // The bit pattern is copied out so that the double can be expected as two 32-bit
            // words, the low one first; 0.1 has no exact binary form, so a detour through decimal
            // or float would show up as different bytes.
            std::memcpy(&realBits, &record.real, 8);
            Builder matrix;
            // A fixed array's count is a bare 32-bit word, unlike the tagged count of a growing
            // array or a string.
            matrix.u32(kj::typeOf<float[16]>()->id).u32(16);
            for (float v : record.matrix)
                matrix.taggedFloat(v);
            // A named value is stored as the checksum of its name, which survives renumbering of
            // the enum; without a name the number itself is all there is to store.
            uint32_t toneWord = tone == Tone::High ? kj::crc32("High") : 3u;
            uint32_t length = uint32_t(std::strlen(name));
            // The 16 after the class id is the number of fields, and the fields follow in a set
            // order, the parent's m_state and speed first. A negative 64-bit value shows the word
            // order: -(1 << 40) is 0xffffff0000000000, stored as 0 and then 0xffffff00.
            Bytes want = Builder()
                             .u32(kj::crc32("Record"))
                             .u32(16)
                             .field("m_state", Builder().tagged("i32", 7).bytes)
                             .field("speed", Builder().taggedFloat(1.5f).bytes)
                             .field("flag", Builder().u32(kj::crc32("bool")).u8(1).bytes)
                             .field("i8", Builder().u32(kj::crc32("i8")).u8(0xfe).bytes)
                             .field("u8", Builder().u32(kj::crc32("u8")).u8(200).bytes)
                             .field("i16", Builder().u32(kj::crc32("i16")).u16(uint16_t(-300)).bytes)
                             .field("u16", Builder().u32(kj::crc32("u16")).u16(60000).bytes)
                             .field("i32", Builder().tagged("i32", uint32_t(-70000)).bytes)
                             .field("u32", Builder().tagged("u32", 4000000000u).bytes)
                             .field("i64", Builder().u32(kj::crc32("i64")).u32(0).u32(0xffffff00u).bytes)
                             .field("u64", Builder().u32(kj::crc32("u64")).u32(0).u32(0x80000000u).bytes)
                             .field("real", Builder().u32(kj::crc32("double")).u32(uint32_t(realBits)).u32(uint32_t(realBits >> 32)).bytes)
                             .field("name", Builder().u32(kj::typeOf<kj::String>()->id).tagged("i32", length).raw(taggedChars(name)).bytes)
                             .field("tone", Builder().u32(kj::crc32("Tone")).u32(toneWord).bytes)
                             .field("matrix", matrix.bytes)
                             .field("quad", Builder().u32(kj::crc32("Quad")).taggedFloat(1).taggedFloat(1).taggedFloat(1).taggedFloat(1).bytes)
                             .bytes;
            // Only the write lies inside the capture, so the warning that is looked for cannot
            // have come from the read further down.
            testing::internal::CaptureStderr();
            Bytes written = writeValue(record);
            std::string log = testing::internal::GetCapturedStderr();
            EXPECT_EQ(written, want) << int32_t(tone) << " '" << name << "'";
            // Compares two booleans, so a missing warning for Tone(3) fails the test just as a
            // needless one for Tone::High does.
            EXPECT_EQ(log.find("WARNING: invalid enum value 3 for Tone") != std::string::npos, tone == Tone(3)) << log;
            Record back;
            readValue(written, back);
            EXPECT_EQ(back.u64, record.u64);
            EXPECT_EQ(back.name, record.name);
            EXPECT_EQ(back.tone, tone);
        }
    }
}

// A value of T read from bytes, then written again.
template <class T>
Bytes rewritten(const Bytes& bytes)
{
    // The value starts out as T's default, so whatever the second write yields has come from the
    // bytes or from that default.
    T value;
    readValue(bytes, value);
    return writeValue(value);
}

TEST(BinaryArchive, ContainerForms)
{
    struct Case {
        const char* what;
        Bytes written;
        Bytes expected;
        // A plain function pointer lets rows for different container types share one table: each
        // row names its own instance of rewritten.
        Bytes (*reread)(const Bytes&); // read into a fresh value, written again
    };
    kj::Array<int32_t> ints{7, -1};
    kj::Hash<kj::String, kj::String> ab;
    ab.insert("a", kj::String("b"));
    kj::Maybe<float> one(1.0f);
    Case cases[] = {
        {"empty array", writeValue(kj::Array<int32_t>()), hex({0xB3, 0xC1, 0xCD, 0x60, 0x0D, 0x1D, 0xFB, 0x84, 0, 0, 0, 0}), &rewritten<kj::Array<int32_t>>},
        {"ints", writeValue(ints),
         hex({0xB3, 0xC1, 0xCD, 0x60, 0x0D, 0x1D, 0xFB, 0x84, 2, 0, 0, 0, 0x0D, 0x1D, 0xFB, 0x84, 7, 0, 0, 0, 0x0D, 0x1D,
              0xFB, 0x84, 0xFF, 0xFF, 0xFF, 0xFF}), &rewritten<kj::Array<int32_t>>},
        {"empty hash", writeValue(kj::Hash<kj::String, kj::String>()), hex({0x86, 0xCD, 0x8A, 0x71, 0x82, 0xE1, 0x9C, 0xA4, 0, 0}), &rewritten<kj::Hash<kj::String, kj::String>>},
        {"hash a=b", writeValue(ab),
         hex({0x86, 0xCD, 0x8A, 0x71, 0x82, 0xE1, 0x9C, 0xA4, 1, 0, 0x9F, 0xB7, 0x12, 0x99, 0x0D, 0x1D, 0xFB, 0x84, 1, 0, 0,
              0, 0xD2, 0x27, 0x93, 0x3B, 0x61, 0x9F, 0xB7, 0x12, 0x99, 0x0D, 0x1D, 0xFB, 0x84, 1, 0, 0, 0, 0xD2, 0x27, 0x93,
              0x3B, 0x62}), &rewritten<kj::Hash<kj::String, kj::String>>},
        {"empty set", writeValue(kj::Set<int32_t>()), hex({0x3C, 0x63, 0x59, 0xDE, 0x0D, 0x1D, 0xFB, 0x84, 0, 0, 0, 0}), &rewritten<kj::Set<int32_t>>},
        {"empty maybe", writeValue(kj::Maybe<float>()), hex({0xAE, 0x34, 0xE8, 0xD4, 0x92, 0x36, 0x81, 0x55, 0}), &rewritten<kj::Maybe<float>>},
        {"maybe 1.0", writeValue(one),
         hex({0xAE, 0x34, 0xE8, 0xD4, 0x92, 0x36, 0x81, 0x55, 1, 0x95, 0x5E, 0xA5, 0xC9, 0, 0, 0x80, 0x3F}), &rewritten<kj::Maybe<float>>},
        {"null shared", writeValue(kj::SharedPtr<kj::String>()), hex({0xB3, 0x23, 0x81, 0xB9, 0, 0, 0, 0}), &rewritten<kj::SharedPtr<kj::String>>},
        {"empty handle", writeValue(kj::Handle<Texture>()),
         hex({0xEF, 0x25, 0x2C, 0x96, 0x9F, 0xB7, 0x12, 0x99, 0x0D, 0x1D, 0xFB, 0x84, 0, 0, 0, 0}), &rewritten<kj::Handle<Texture>>},
    };
    // Writing is compared with the literal bytes first. The reread then starts from those literals
    // and not from the written bytes, so a mistake made alike by writer and reader cannot cancel
    // itself out.
    for (const Case& c : cases) {
        EXPECT_EQ(c.written, c.expected) << c.what;
        EXPECT_EQ(c.reread(c.expected), c.expected) << c.what << " read back";
    }

    kj::BitSet<320> bits;
    EXPECT_EQ(writeValue(bits).size(), 4u + 4 + 8 + 88);
}

// The expected capacities agree with taking the largest of the stored count, twice the old
// capacity and 4, and only when the old room is too small. Two elements into an empty array give
// 4, six give 6, nine into capacity 8 give 16, and three into 8 leave 8.
TEST(BinaryArchive, ArraysGrowByTheGrowthRuleWhenRead)
{
    struct Case {
        int32_t held;     // elements already there
        int32_t capacity; // and the capacity before the read
        int32_t read;
        int32_t after;
    } cases[] = {{0, 0, 2, 4}, {0, 0, 6, 6}, {5, 8, 9, 16}, {5, 8, 3, 8}};
    for (const Case& c : cases) {
        kj::Array<int32_t> source;
        for (int32_t i = 0; i < c.read; ++i)
            source.append(i);
        kj::Array<int32_t> target;
        target.reserve(c.capacity);
        for (int32_t i = 0; i < c.held; ++i)
            target.append(-1);
        // The rows rest on reserve giving exactly the capacity asked for and on the held elements
        // fitting in it; this stops the test if either fails.
        ASSERT_EQ(target.capacity(), c.capacity);
        readValue(writeValue(source), target);
        EXPECT_EQ(target.count(), c.read);
        EXPECT_EQ(target.capacity(), c.after) << c.read << " into capacity " << c.capacity;
        // Count and capacity could both be right while old -1 elements were left in place, so the
        // contents are compared as well.
        EXPECT_TRUE(target == source);
    }
}

// Values are chosen to differ from the defaults and to use the sign or top bit of their width, so
// that a field skipped, cut short or widened with the wrong sign comes back different.
TEST(BinaryArchive, RoundTripOfEveryKind)
{
    Record record;
    record.m_state = -3;
    record.speed = 2.25f;
    record.flag = true;
    record.i8 = -8;
    record.u8 = 200;
    record.i16 = -1600;
    record.u16 = 60000;
    record.i32 = -32;
    record.u32 = 4000000000u;
    record.i64 = -(int64_t(1) << 40);
    record.u64 = uint64_t(1) << 63;
    record.real = 3.5;
    record.name = kj::String(std::string(200, 'n').c_str());
    record.tone = Tone::High;
    for (int i = 0; i < 16; ++i)
        record.matrix[i] = float(i) * 0.5f;
    record.quad = Quad{0.1f, 0.2f, 0.3f, 0.4f};

    Record back;
    readValue(writeValue(record), back);
    EXPECT_EQ(back.m_state, -3);
    EXPECT_EQ(back.speed, 2.25f);
    EXPECT_TRUE(back.flag);
    EXPECT_EQ(back.i8, -8);
    EXPECT_EQ(back.u8, 200);
    EXPECT_EQ(back.i16, -1600);
    EXPECT_EQ(back.u16, 60000);
    EXPECT_EQ(back.i32, -32);
    EXPECT_EQ(back.u32, 4000000000u);
    EXPECT_EQ(back.i64, record.i64);
    EXPECT_EQ(back.u64, record.u64);
    EXPECT_EQ(back.real, 3.5);
    EXPECT_EQ(back.name, record.name);
    EXPECT_EQ(back.tone, Tone::High);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(back.matrix[i], record.matrix[i]);
    EXPECT_EQ(back.quad.b, 0.3f);
    // loads stands at 1 after one read of the whole record; MissingUnknownAndReorderedFields
    // expects the same when the archive holds no fields at all.
    EXPECT_EQ(back.loads, 1);

    Containers c;
    c.ints = {1, 2, 3};
    c.strings = {kj::String("x"), kj::String("")};
    c.bases.append(Base{9, 9.5f});
    // The table keeps equal keys side by side: three inserts give a count of 3, and find gives the
    // later "second". Reading has to restore both entries and that preference.
    c.table.insert("dup", kj::String("first"));
    c.table.insert("dup", kj::String("second"));
    c.table.insert("other", kj::String("o"));
    // 70000 does not fit in 16 bits, so a key cut to the width of the table's chains would not be
    // found again.
    c.wide.insert(70000, 0.5f);
    c.flags.insert(kj::String("flag"));
    c.ids.insert(42);
    c.maybeFloat.set(4.0f);
    // The first and the last of the 320 bits, to catch a set that loses its ends in storage.
    c.bits.set(0);
    c.bits.set(319);
    Containers d;
    // Filled beforehand because the archive holds an empty maybeText: the read has to clear it,
    // not just leave it alone.
    d.maybeText.set("dropped");
    readValue(writeValue(c), d);
    EXPECT_EQ(d.ints, c.ints);
    EXPECT_EQ(d.strings, c.strings);
    ASSERT_EQ(d.bases.count(), 1);
    EXPECT_EQ(d.bases[0].m_state, 9);
    EXPECT_EQ(d.table.count(), 3);
    EXPECT_STREQ(d.table.find("dup")->cStr(), "second");
    EXPECT_EQ(*d.wide.find(70000), 0.5f);
    EXPECT_TRUE(d.flags.contains("flag"));
    EXPECT_TRUE(d.ids.contains(42));
    EXPECT_EQ(*d.maybeFloat, 4.0f);
    EXPECT_FALSE(d.maybeText.hasValue());
    EXPECT_TRUE(d.bits.test(0));
    EXPECT_TRUE(d.bits.test(319));
    EXPECT_FALSE(d.bits.test(1));
}

// The stored type id is that of the object pointed to, not of the pointer's declared type, which
// is how a Circle behind a pointer to Shape comes back as a Circle with its radius.
TEST(BinaryArchive, PointersKeepTheirDynamicType)
{
    Holder holder;
    auto* circle = new Circle;
    circle->id = 5;
    circle->radius = 2.5f;
    holder.shared.reset(circle);
    holder.owned.reset(new Shape);
    holder.owned->id = 6;
    holder.raw = new Circle;
    // The same object is now held twice, by shared and by many[0]; it is written out twice in full
    // and comes back as two objects.
    holder.many.append(holder.shared);
    holder.many.append(kj::SharedPtr<Shape>());

    Holder back;
    // Reading must put a Circle in place of this Shape; filling in the Shape that is already there
    // would lose the radius.
    back.shared.reset(new Shape); // replaced
    readValue(writeValue(holder), back);
    auto* readCircle = dynamic_cast<Circle*>(back.shared.get());
    ASSERT_NE(readCircle, nullptr);
    EXPECT_EQ(readCircle->id, 5);
    EXPECT_EQ(readCircle->radius, 2.5f);
    EXPECT_EQ(back.owned->id, 6);
    // The counterpart to the Circle check: an object stored as a plain Shape must not come back as
    // the derived class.
    EXPECT_EQ(dynamic_cast<Circle*>(back.owned.get()), nullptr);
    EXPECT_NE(dynamic_cast<Circle*>(back.raw), nullptr);
    ASSERT_EQ(back.many.count(), 2);
    EXPECT_NE(back.many[0].get(), back.shared.get()); // no object identity on the wire
    EXPECT_FALSE(back.many[1]);
}

TEST(BinaryArchive, MissingUnknownAndReorderedFields)
{
    auto i32 = [](int32_t v) { return Builder().tagged("i32", uint32_t(v)).bytes; };
    auto f32 = [](float v) { return Builder().taggedFloat(v).bytes; };
    uint32_t baseId = kj::crc32("Base");

    // With one of the two fields absent, m_state keeps the 7 it was constructed with: the reader
    // sets what the archive names and touches nothing else.
    Base missing;
    readValue(Builder().u32(baseId).u32(1).field("speed", f32(4)).bytes, missing);
    EXPECT_EQ(missing.m_state, 7);
    EXPECT_EQ(missing.speed, 4.0f);

    Base unknown;
    // The middle field's contents match no type, so it can be passed over only by its stored size.
    // Trying to read it would fail, and a wrong step would lose the speed that follows.
    readValue(Builder().u32(baseId).u32(3).field("m_state", i32(1)).field("gone", Builder().u32(0xdeadbeef).u32(9).bytes).field("speed", f32(8)).bytes,
              unknown);
    EXPECT_EQ(unknown.m_state, 1);
    EXPECT_EQ(unknown.speed, 8.0f);

    Base reversed;
    readValue(Builder().u32(baseId).u32(2).field("speed", f32(3)).field("m_state", i32(2)).bytes, reversed);
    EXPECT_EQ(reversed.m_state, 2);
    EXPECT_EQ(reversed.speed, 3.0f);

    Base twice;
    // A repeated field is read both times, so the last one wins: 1 is overwritten by 2.
    readValue(Builder().u32(baseId).u32(2).field("m_state", i32(1)).field("m_state", i32(2)).bytes, twice);
    EXPECT_EQ(twice.m_state, 2);

    Record empty;
    readValue(Builder().u32(kj::crc32("Record")).u32(0).bytes, empty);
    EXPECT_EQ(empty.loads, 1);
    EXPECT_EQ(empty.m_state, 7);
}

// A fixed array accepts as many elements as it has or fewer, and refuses more. The elements beyond
// the stored count keep what they held.
TEST(BinaryArchive, FixedArrays)
{
    auto matrixWith = [](uint32_t count) {
        Builder array;
        // The id of a fixed array is its element type's id less one, here that of float, followed
        // by an untagged count.
        array.u32(kj::crc32("float") - 1).u32(count);
        for (uint32_t i = 0; i < count; ++i)
            array.taggedFloat(float(i + 1));
        return Builder().u32(kj::crc32("Record")).u32(1).field("matrix", array.bytes).bytes;
    };
    Record full;
    readValue(matrixWith(16), full);
    EXPECT_EQ(full.matrix[15], 16.0f);
    Record partial;
    // A marker just past the twelve stored elements (indices 0 to 11): it must still be -1 after
    // the read.
    partial.matrix[12] = -1;
    readValue(matrixWith(12), partial);
    EXPECT_EQ(partial.matrix[11], 12.0f);
    EXPECT_EQ(partial.matrix[12], -1.0f);
    Record tooMany;
    EXPECT_EQ(messageOf([&] { readValue(matrixWith(17), tooMany); }), "too many array elements found: got 17, array size 16");
}

// The tag in front of a value is compared with the expected type before the value is taken, and
// the error names both types as far as the reader knows them.
TEST(BinaryArchive, BasicValues)
{
    bool flag = false;
    // A stored byte other than 0 counts as true, yet true is written as 1, so such an archive
    // reads well but is not rewritten byte for byte.
    readValue(Builder().u32(kj::crc32("bool")).u8(2).bytes, flag);
    EXPECT_TRUE(flag);
    EXPECT_EQ(writeValue(true).back(), 1);
    EXPECT_EQ(writeValue(false).back(), 0);

    int32_t number = 0;
    EXPECT_EQ(messageOf([&] { readValue(Builder().tagged("u16", 0).bytes, number); }), "unmatched basic type: expecting i32, got u16");
    // 0x12345 belongs to no registered type, so the message has no name to give and says
    // <unknown>.
    EXPECT_EQ(messageOf([&] { readValue(Builder().u32(0x12345).u32(0).bytes, number); }),
              "unmatched basic type: expecting i32, got <unknown>");
    kj::Array<int32_t> array;
    // The mismatch lies in the tag of the array's count, which has to be i32; no element is
    // reached.
    EXPECT_EQ(messageOf([&] { readValue(Builder().u32(0x60CDC1B3).u32(kj::crc32("u16")).u16(0).bytes, array); }),
              "unmatched basic type: expecting i32, got u16");
    Base base;
    // The id at the head of an object is checked too. An array's id yields <invalid>, while
    // another registered class, as in the next check, is given by name.
    EXPECT_EQ(messageOf([&] { readValue(Builder().u32(0x60CDC1B3).bytes, base); }), "unmatched array type: expecting Base, got <invalid>");
    EXPECT_EQ(messageOf([&] { readValue(Builder().u32(kj::crc32("Record")).bytes, base); }),
              "unmatched array type: expecting Base, got Record");
}

TEST(BinaryArchive, Enums)
{
    Tone tone = Tone::Low;
    testing::internal::CaptureStderr();
    // With the reader's default setting a number without a name is kept as it is and logged, so 77
    // ends up in the enum. The refusing setting is tested in
    // AnEnumValueWithoutANameIsRefusedWhereTheReaderRefusesThem.
    readValue(Builder().u32(kj::crc32("Tone")).u32(77).bytes, tone);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(int32_t(tone), 77);
    EXPECT_NE(log.find("WARNING: invalid enum value 77 for Tone (using value as-is)"), std::string::npos) << log;

    testing::internal::CaptureStderr();
    Bytes written = writeValue(Tone(3));
    log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(written, Builder().u32(kj::crc32("Tone")).u32(3).bytes);
    EXPECT_NE(log.find("WARNING: invalid enum value 3 for Tone"), std::string::npos) << log;

    // A wrong tag is refused instead of leaving the value's bytes in the stream.
    testing::internal::CaptureStderr();
    // This holds for an enum read by itself. Inside an object a wrong enum type is logged and
    // reading goes on, as the "an enum's type" row of the damage test expects.
    std::string message = messageOf([&] { readValue(Builder().u32(kj::crc32("i32")).u32(1).bytes, tone); });
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(message, kj::String::format("invalid type 0x%08x, expecting enum Tone", kj::crc32("i32")).cStr());
}

// The type id stored with a pointer decides which object gets created, so it must name a class
// that fits the pointer's declared type. Id 0 stands for null.
TEST(BinaryArchive, PointerTypesAreChecked)
{
    auto holderWith = [](const Bytes& pointer) { return Builder().u32(kj::crc32("Holder")).u32(1).field("shared", pointer).bytes; };
    Holder nullHolder;
    // Held before the read, so that a stored null is seen to drop the object and not merely to
    // leave an empty pointer empty.
    nullHolder.shared.reset(new Shape);
    readValue(holderWith(Builder().u32(0xB98123B3).u32(0).bytes), nullHolder);
    EXPECT_FALSE(nullHolder.shared);

    struct Case {
        const char* what;
        uint32_t id;
    } cases[] = {
        {"unregistered", 0x0badf00d},
        {"unrelated class", kj::crc32("Base")},
        {"an enum", kj::crc32("Tone")},
        {"a basic type", kj::crc32("i32")},
        {"a pointer type", kj::crc32("Shape") + 1},
    };
    for (const Case& c : cases) {
        Holder holder;
        // What follows the id is a well-formed Shape without fields, so the id is the one thing
        // wrong with these bytes.
        Bytes bytes = holderWith(Builder().u32(0xB98123B3).u32(c.id).u32(kj::crc32("Shape")).u32(0).bytes);
        EXPECT_EQ(messageOf([&] { readValue(bytes, holder); }),
                  kj::String::format("got invalid type id 0x%08x when deserializing pointer type", c.id).cStr())
            << c.what;
    }
}

// A count comes from the archive and may be anything, so it is weighed against the bytes left
// before room is made or old contents are dropped.
TEST(BinaryArchive, CountsAreCheckedBeforeAllocating)
{
    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"negative array", Builder().u32(0x60CDC1B3).tagged("i32", uint32_t(-1)).bytes},
        {"huge array", Builder().u32(0x60CDC1B3).tagged("i32", 0x7fffffff).bytes},
        {"huge string", Builder().u32(0x9912B79F).tagged("i32", 1000).bytes},
    };
    for (const Case& c : cases) {
        kj::Array<int32_t> array;
        kj::String text;
        // Started after both targets exist, so that it counts the read, including the archiver's
        // and the exception's own allocations; 4096 bytes leaves room for those.
        kj::AllocationCounter counter;
        // Tells the rows apart by their first byte: ids are stored low byte first, so 0x60CDC1B3,
        // the array's id, begins with 0xB3.
        if (c.bytes[0] == 0xB3)
            EXPECT_THROW(readValue(c.bytes, array), kj::SerializationError) << c.what;
        else
            EXPECT_THROW(readValue(c.bytes, text), kj::SerializationError) << c.what;
        EXPECT_LT(counter.bytes(), 4096u) << c.what;
    }
    // A refused count leaves the container as it was: nothing held is dropped for it.
    kj::Hash<kj::String, kj::String> table;
    table.insert("kept", kj::String("yes"));
    kj::Set<int32_t> ids;
    ids.insert(5);
    kj::Array<int32_t> values{1, 2, 3};
    // The two hash reads fail for different reasons: 40000 is more than the 32768 entries a table
    // can hold, while 2 would fit but no bytes follow.
    EXPECT_THROW(readValue(Builder().u32(0x718ACD86).u32(kj::crc32("u16")).u16(40000).bytes, table), kj::SerializationError);
    EXPECT_THROW(readValue(Builder().u32(0x718ACD86).u32(kj::crc32("u16")).u16(2).bytes, table), kj::SerializationError);
    EXPECT_THROW(readValue(Builder().u32(0xDE59633C).tagged("i32", uint32_t(-3)).bytes, ids), kj::SerializationError);
    EXPECT_THROW(readValue(Builder().u32(0x60CDC1B3).tagged("i32", 100).bytes, values), kj::SerializationError);
    EXPECT_EQ(table.count(), 1);
    EXPECT_TRUE(ids.contains(5));
    EXPECT_EQ(values.count(), 3);
    Base base;
    // The number of an object's fields is a count from the archive like the others, and a million
    // of them cannot follow in zero bytes.
    EXPECT_THROW(readValue(Builder().u32(kj::crc32("Base")).u32(1000000).bytes, base), kj::SerializationError);
}

// Reading into a filled array overwrites the elements in place and shortens it, without
// constructing them anew, so fields missing from the archive keep the old element's values.
TEST(BinaryArchive, ArrayReadingReusesElements)
{
    kj::Array<Base> five;
    for (int i = 0; i < 5; ++i)
        five.append(Base{i, float(i)});
    // Three elements that carry only "speed".
    Builder three;
    three.u32(0x60CDC1B3).tagged("i32", 3);
    for (int i = 0; i < 3; ++i)
        three.u32(kj::crc32("Base")).u32(1).field("speed", Builder().taggedFloat(10.0f + float(i)).bytes);
    int32_t capacity = five.capacity();
    readValue(three.bytes, five);
    ASSERT_EQ(five.count(), 3);
    EXPECT_EQ(five.capacity(), capacity);
    // The archive holds no m_state, so the 2 is what the third of the five elements had before the
    // read; speed is the stored 10 + 2.
    EXPECT_EQ(five[2].m_state, 2);
    EXPECT_EQ(five[2].speed, 12.0f);

    kj::Hash<kj::String, kj::String> twice;
    Bytes key = writeValue(kj::String("k"));
    // Two entries, each with "k" as key and as value. Equal keys are not merged on reading, so the
    // count is 2.
    readValue(Builder().u32(0x718ACD86).u32(kj::crc32("u16")).u16(2).raw(key).raw(key).raw(key).raw(key).bytes, twice);
    EXPECT_EQ(twice.count(), 2);
}

// Int keys whose hashes share their low `bits` bits: one chain in every table of up to 2^bits
// buckets.
std::vector<int32_t> collidingKeys(int count, int bits)
{
    // Tries keys from 0 upwards and keeps those whose hash agrees with that of key 0 under the
    // mask; with 4 bits the mask is 15. Key 0 is thus the first one kept. bits must stay below 32,
    // the width of the shifted value.
    std::vector<int32_t> keys;
    const uint32_t mask = (1u << bits) - 1;
    const uint32_t low = kj::hashKey(int32_t(0)) & mask;
    for (int32_t key = 0; int(keys.size()) < count; ++key)
        if ((kj::hashKey(key) & mask) == low)
            keys.push_back(key);
    return keys;
}

template <class K, class V>
std::vector<std::pair<K, V>> walkOf(const kj::Hash<K, V>& table)
{
    // Copies the entries out in iteration order, so that comparing two walks with == compares the
    // order as well as the contents.
    std::vector<std::pair<K, V>> walk;
    for (const auto& entry : table)
        walk.emplace_back(entry.key, entry.value);
    return walk;
}

// Keys of one chain, some of them equal, come back in the stored order: the same walk, the same
// entry found first for each key and the same bytes written again, also when the table read into
// is larger and the keys fall into other chains.
// A table being read makes room for its stored count at once; room it has already stays.
TEST(BinaryArchiveHash, RoomForTheStoredCountIsMadeOnce)
{
    // A table that is too small goes to a power of two that holds the stored count, so 5 entries
    // give 8 and 2 give 2. No entries leave it without room, and a table of 16 is not shrunk for
    // 3.
    struct Case {
        int32_t stored;
        int32_t capacityBefore;
        int32_t capacityAfter;
    } cases[] = {{0, 0, 0}, {2, 0, 2}, {5, 0, 8}, {3, 16, 16}};
    for (const Case& c : cases) {
        kj::Hash<int32_t, kj::String> source;
        for (int32_t i = 0; i < c.stored; ++i)
            source.insert(i, kj::String::format("v%d", i));
        kj::Hash<int32_t, kj::String> target;
        if (c.capacityBefore > 0)
            target.rehash(c.capacityBefore);
        const Bytes bytes = writeValue(source);
        // Created after the source has been written, so neither the writing nor the target's own
        // rehash is counted.
        kj::AllocationCounter allocations;
        readValue(bytes, target);
        // With room already there nothing is allocated for the table, so the rows that do not grow
        // are left out. The total of three also relies on values as short as "v0" needing no heap
        // memory of their own.
        if (kj::allocationCountingAvailable() && c.capacityAfter > c.capacityBefore) {
            EXPECT_EQ(allocations.count(), 3u) << c.stored << ": buckets, entries and links, once";
        }
        EXPECT_EQ(target.capacity(), c.capacityAfter) << c.stored;
        EXPECT_EQ(target.count(), c.stored);
        for (int32_t i = 0; i < c.stored; ++i)
            EXPECT_EQ(*target.find(i), *source.find(i));
    }
}

TEST(BinaryArchiveHash, CollidingAndEqualKeysKeepTheirOrderAcrossAWriteAndARead)
{
    // Five keys that agree in the low four hash bits, so they share one chain in a table of up to
    // 16 buckets. The table checked below has 8.
    const std::vector<int32_t> keys = collidingKeys(5, 4);
    kj::Hash<int32_t, int32_t> written;
    int32_t value = 0;
    for (int32_t key : keys)
        written.insert(key, ++value);
    // The values so far are 1 to 5 in key order. These three inserts add 6 for keys[1], 7 at the
    // far end for keys[3], and 8 for keys[1], which makes eight entries.
    written.insert(keys[1], ++value);     // found before the first one of keys[1]
    written.insertLast(keys[3], ++value); // found after the first one of keys[3]
    written.insert(keys[1], ++value);
    ASSERT_EQ(written.capacity(), 8);
    const Bytes bytes = writeValue(written);

    kj::Hash<int32_t, int32_t> read;
    readValue(bytes, read);
    EXPECT_EQ(walkOf(read), walkOf(written));
    // insert puts an entry ahead of its equals, so the newest, 8, is found. For keys[3] the 7 was
    // added with insertLast, so the older 4 still comes first.
    EXPECT_EQ(*read.find(keys[1]), 8);
    EXPECT_EQ(*read.find(keys[3]), 4);
    EXPECT_EQ(writeValue(read), bytes);

    // Holds a hundred unrelated entries, so the read has to clear them as well as place the stored
    // ones. The count of 8 shows that none is left.
    kj::Hash<int32_t, int32_t> larger;
    for (int32_t i = 0; i < 100; ++i)
        larger.insert(1000 + i, i);
    readValue(bytes, larger);
    EXPECT_EQ(larger.count(), 8);
    for (int32_t key : keys) {
        // In a larger table the five keys may lie in different chains and the overall walk may
        // differ, so only the order among entries with the same key is compared.
        auto valuesOf = [key](const kj::Hash<int32_t, int32_t>& table) {
            std::vector<int32_t> values;
            for (const auto& entry : table)
                if (entry.key == key)
                    values.push_back(entry.value);
            return values;
        };
        EXPECT_EQ(valuesOf(larger), valuesOf(written)) << "key " << key;
    }
}

// A read that fails part way keeps the entries read whole, in their order, and never one whose
// value was not read: every truncation of the archive, and a value of the wrong type.
TEST(BinaryArchiveHash, AFailedReadKeepsOnlyTheEntriesReadWhole)
{
    kj::Hash<kj::String, kj::String> written;
    written.insert("north", kj::String("cold"));
    written.insert("south", kj::String("warm"));
    written.insert("north", kj::String("colder"));
    written.insert("east", kj::String("dawn"));
    const Bytes bytes = writeValue(written);
    const auto walk = walkOf(written);
    const std::size_t header = 10; // the type id and the tagged u16 count
    std::vector<std::size_t> ends;  // where each entry ends
    std::vector<std::size_t> valueStarts;
    std::size_t at = header;
    // Works out where every key and value ends by writing each alone: entries are stored as key,
    // then value, with nothing between. "north" takes 12 + 5 * 5 = 37 bytes and "cold" 12 + 4 * 5
    // = 32. The assertion below confirms that the sum is the whole archive.
    for (const auto& [key, value] : walk) {
        at += writeValue(key).size();
        valueStarts.push_back(at);
        at += writeValue(value).size();
        ends.push_back(at);
    }
    ASSERT_EQ(at, bytes.size());

    // Catches the engine's base exception, since a cut archive may end in more than one kind of
    // error; an exception of another family escapes and fails the test.
    auto readFails = [](const Bytes& archive, kj::Hash<kj::String, kj::String>& table) {
        kj::MemoryInStream in(archive.data(), int32_t(archive.size()));
        kj::BinaryInArchiver reader(in);
        try {
            reader.readValue(table);
        } catch (const kj::Exception&) {
            return true;
        }
        return false;
    };
    // What the table holds before each read; finding it unchanged means the failure came before
    // the table was cleared.
    const std::vector<std::pair<kj::String, kj::String>> untouched = {{kj::String("stale"), kj::String("old")}};
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        SCOPED_TRACE(length);
        kj::Hash<kj::String, kj::String> read;
        read.insert("stale", kj::String("old"));
        ASSERT_TRUE(readFails(Bytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(length)), read));
        // The count of 4 is accepted once eight bytes an entry are left, so from length 10 + 4 * 8
        // = 42 on. Below that the stale entry stays; from there on it is gone, even though no
        // entry is whole yet.
        if (length < header + 4 * 8) {
            EXPECT_EQ(walkOf(read), untouched) << "a count the bytes cannot hold leaves the table alone";
            continue;
        }
        // Counts the entries whose end is at or before the cut. upper_bound, unlike lower_bound,
        // includes an entry that ends exactly there, which has been read in full.
        const auto whole = std::size_t(std::upper_bound(ends.begin(), ends.end(), length) - ends.begin());
        EXPECT_EQ(walkOf(read), decltype(walk)(walk.begin(), walk.begin() + std::ptrdiff_t(whole)));
    }

    Bytes damaged = bytes;
    // The third key is still good, so the reader already holds a key when the value fails. That
    // entry must not appear with an empty value, and just the two before it remain.
    damaged[valueStarts[2]] ^= 0x40; // the third value's type id
    kj::Hash<kj::String, kj::String> read;
    ASSERT_TRUE(readFails(damaged, read));
    EXPECT_EQ(walkOf(read), decltype(walk)(walk.begin(), walk.begin() + 2));
}

// A table of 16-bit chains holds at most 32,768 entries: a stored count above that is refused
// by name, before any entry is read, even when the archive holds the entries.
TEST(BinaryArchiveHash, ACountAbove32768IsRefusedBeforeAnyEntryIsRead)
{
    // 16 bytes: a tagged key and a tagged value, both 0. The key's number lies at bytes 4 to 7,
    // where the loop below puts i, so that all keys differ.
    const Bytes entry = Builder().tagged("i32", 0).tagged("i32", 0).bytes;
    for (const int32_t count : {32768, 32769}) {
        SCOPED_TRACE(count);
        Builder archive;
        // 32769 still fits the 16-bit count, so it reaches the reader undamaged and has to be
        // refused by the table's own limit.
        archive.u32(kj::crc32("Hash")).u32(kj::crc32("u16")).u16(uint16_t(count));
        for (int32_t i = 0; i < count; ++i) {
            Bytes keyed = entry;
            std::memcpy(keyed.data() + 4, &i, 4);
            archive.raw(keyed);
        }
        kj::Hash<int32_t, int32_t> table;
        // An entry that is in neither archive: it must be gone after the good read (the count is
        // exactly 32768) and still there after the refused one.
        table.insert(-1, -1);
        if (count <= kj::Hash<int32_t, int32_t>::kMaxEntries) {
            readValue(archive.bytes, table);
            EXPECT_EQ(table.count(), count);
            EXPECT_EQ(*table.find(count - 1), 0);
        } else {
            EXPECT_EQ(messageOf([&] { readValue(archive.bytes, table); }), "hash table of 32769 entries: at most 32768 fit");
            EXPECT_EQ(table.count(), 1) << "the table is left as it was";
        }
    }
}

// A handle is stored as the name of its resource, not its contents, so reading looks the name up
// among the registered resources; this test registers "stone" and never "marble".
TEST(BinaryArchive, Handles)
{
    kj::SharedPtr<Texture> stone(new Texture);
    stone->width = 64;
    kj::registerResource("stone", stone);
    Textured textured;
    kj::getResource(textured.texture, "stone");
    Textured back;
    readValue(writeValue(textured), back);
    EXPECT_EQ(back.texture->width, 64);
    EXPECT_STREQ(back.texture.getName().cStr(), "stone");

    Textured kept;
    kj::getResource(kept.texture, "stone");
    // An empty handle is stored with an empty name, and reading that leaves the handle as it was.
    // This differs from a stored null pointer, which drops what was held.
    readValue(writeValue(Textured()), kept);
    EXPECT_EQ(kept.texture.get(), stone.get());

    // A string alone is refused, as the handle's own id has to come before the name. With the id
    // in place the read gets as far as the lookup and fails there.
    kj::Handle<Texture> missing;
    EXPECT_EQ(messageOf([&] { readValue(writeValue(kj::String("marble")), missing); }),
              "unmatched array type: expecting Handle, got String");
    Bytes named = writeValue(kj::Handle<Texture>());
    named = Builder().u32(0x962C25EF).raw(writeValue(kj::String("marble"))).bytes;
    EXPECT_EQ(messageOf([&] { readValue(named, missing); }), "Resource \"marble\" (of type Texture) not found");

    // A reload replaces the resource under every handle.
    kj::SharedPtr<Texture> reloaded(new Texture);
    reloaded->width = 128;
    kj::registerResource("stone", reloaded);
    // back was filled before the reload and is not read again, so it sees the new width through
    // the registry's entry for the name.
    EXPECT_EQ(back.texture->width, 128);
}

TEST(BinaryArchive, PrivateMembersAndNesting)
{
    Secret secret;
    secret.setValue(99);
    Secret back;
    readValue(writeValue(secret), back);
    EXPECT_EQ(back.value(), 99);

    // A chain of pointers deeper than the reader allows is refused, not followed down the stack.
    Builder deep;
    // Each round adds the field count of the node opened before it, a "next" field, a shared
    // pointer and the id of the next node: 24 bytes a level, about 480,000 in all. The field sizes
    // are 0 because a size is compared only after its value has been read, and the depth limit
    // stops the read before that.
    deep.u32(kj::crc32("Node"));
    for (int i = 0; i < 20000; ++i)
        deep.u32(1).u32(kj::crc32("next")).u32(0).u32(0xB98123B3).u32(kj::crc32("Node")).u32(kj::crc32("Node"));
    Node node;
    EXPECT_EQ(messageOf([&] { readValue(deep.bytes, node); }), "objects nested deeper than 256 levels");
}

// A damaged archive reads or throws the engine's errors, never anything else.
TEST(BinaryArchive, TruncatedAndFlippedArchivesFailCleanly)
{
    Containers c;
    c.ints = {1, 2, 3};
    c.strings = {kj::String("alpha"), kj::String("beta")};
    c.bases.append(Base{1, 2});
    c.table.insert("k", kj::String("v"));
    c.flags.insert(kj::String("f"));
    c.maybeText.set("text");
    Holder h;
    h.shared.reset(new Circle);
    h.many.append(h.shared);
    Bytes archives[] = {writeValue(c), writeValue(h), writeValue(Record())};

    auto readBoth = [](const Bytes& bytes) {
        try {
            kj::MemoryInStream in(bytes.data(), int32_t(bytes.size()));
            kj::BinaryInArchiver reader(in);
            // Chooses the type to read by the first four bytes, put together low byte first. If
            // the damage hit them, the bytes go to another type's reader, which is one more bad
            // input for it to cope with.
            if (bytes.size() >= 4 && kj::crc32("Holder") == (uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24)) {
                Holder out;
                reader.readValue(out);
            } else if (bytes.size() >= 4 && bytes[0] == writeValue(Record())[0]) {
                Record out;
                reader.readValue(out);
            } else {
                Containers out;
                reader.readValue(out);
            }
        } catch (const kj::SerializationError&) {
        } catch (const kj::IOException&) {
        }
    };

    // Damaged enum values are logged by the hundred; the output is caught and dropped to keep the
    // test's own log readable.
    testing::internal::CaptureStderr();
    for (const Bytes& archive : archives)
        for (std::size_t length = 0; length < archive.size(); ++length)
            readBoth(Bytes(archive.begin(), archive.begin() + std::ptrdiff_t(length)));
    // The fixed seed makes every run damage the same bytes, so a failure can be repeated.
    std::mt19937 random(2024);
    for (const Bytes& archive : archives) {
        for (int trial = 0; trial < 400; ++trial) {
            Bytes damaged = archive;
            int flips = 1 + int(random() % 4);
            for (int f = 0; f < flips; ++f)
                damaged[random() % damaged.size()] ^= uint8_t(1 + random() % 255);
            readBoth(damaged);
        }
    }
    testing::internal::GetCapturedStderr();
}

// Returns the message of a failed read as a string, so that reads of different types can stand in
// one table. T is value-initialised, which gives basic types a defined start as well.
template <class T>
std::string readError(const Bytes& bytes)
{
    T value{};
    return messageOf([&] { readValue(bytes, value); });
}

// Damaged field tables and counts are refused with a message that names what is wrong.
TEST(BinaryArchive, FieldAndCountErrorsNameWhatIsWrong)
{
    // i32 gives a tagged int of 8 bytes, the measure for the sizes in the table: a field that
    // claims 12 or 4 bytes for it does not fit, and one that claims 9 runs past the end when it is
    // last.
    auto i32 = [](int32_t v) { return Builder().tagged("i32", uint32_t(v)).bytes; };
    uint32_t baseId = kj::crc32("Base");
    uint32_t stateId = kj::crc32("m_state");
    // A Shape through a shared pointer, with its own field table inside the holder's field.
    Bytes shape = Builder().u32(0xB98123B3).u32(kj::crc32("Shape")).u32(kj::crc32("Shape")).u32(1).field("id", i32(5)).bytes;
    // Each read runs while the table is being built, so message already holds the result. "more
    // fields than bytes" shows that a field is reckoned at more than its 8 bytes of id and size:
    // two fields against 16 bytes left are refused.
    struct Case {
        const char* what;
        std::string message;
        std::string expected;
    } cases[] = {
        {"a field longer than its value", readError<Base>(Builder().u32(baseId).u32(1).field("m_state", Builder().raw(i32(1)).u32(0).bytes).bytes),
         "field 'm_state' does not fill its 12 bytes in '<memory>'"},
        {"a field shorter than its value", readError<Base>(Builder().u32(baseId).u32(1).u32(stateId).u32(4).raw(i32(1)).bytes),
         "field 'm_state' does not fill its 4 bytes in '<memory>'"},
        {"the enclosing field's size after a nested object",
         readError<Holder>(Builder().u32(kj::crc32("Holder")).u32(1).field("shared", Builder().raw(shape).u32(0).bytes).bytes),
         kj::String::format("field 'shared' does not fill its %u bytes in '<memory>'", unsigned(shape.size() + 4)).cStr()},
        {"the first field past the end", readError<Base>(Builder().u32(baseId).u32(1).u32(stateId).u32(9).raw(i32(1)).bytes),
         kj::String::format("field 0x%08x of 9 bytes runs past the end of '<memory>'", stateId).cStr()},
        {"a later field past the end",
         readError<Base>(Builder().u32(baseId).u32(2).field("m_state", i32(1)).u32(0xdeadbeef).u32(100).raw(i32(2)).bytes),
         "field 0xdeadbeef of 100 bytes runs past the end of '<memory>'"},
        {"more fields than bytes", readError<Base>(Builder().u32(baseId).u32(2).field("m_state", i32(1)).bytes),
         "invalid element count 2: only 16 bytes left in '<memory>'"},
        {"a negative array", readError<kj::Array<int32_t>>(Builder().u32(0x60CDC1B3).tagged("i32", uint32_t(-1)).bytes),
         "invalid element count -1: only 0 bytes left in '<memory>'"},
        {"a string longer than the bytes left", readError<kj::String>(Builder().u32(0x9912B79F).tagged("i32", 3).u32(0).bytes),
         "invalid element count 3: only 4 bytes left in '<memory>'"},
        {"a set longer than the bytes left", readError<kj::Set<int32_t>>(Builder().u32(0xDE59633C).tagged("i32", 3).raw(i32(1)).bytes),
         "invalid element count 3: only 8 bytes left in '<memory>'"},
        {"a hash longer than the bytes left",
         readError<kj::Hash<kj::String, kj::String>>(Builder().u32(0x718ACD86).u32(kj::crc32("u16")).u16(3).bytes),
         "invalid element count 3: only 0 bytes left in '<memory>'"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.message, c.expected) << c.what;
}

// Fields a class does not know are skipped inside nested objects and as the last field, and
// the enclosing object goes on with its own fields afterwards.
TEST(BinaryArchive, UnknownFieldsAreSkippedAtEveryDepth)
{
    // Distinct numbers from 96 to 99 go into the unknown fields, so a skipped value that ends up
    // in a known field can be told by its number.
    auto i32 = [](int32_t v) { return Builder().tagged("i32", uint32_t(v)).bytes; };
    auto shape = [&](const Builder& fields, uint32_t count) {
        return Builder().u32(0xB98123B3).u32(kj::crc32("Shape")).u32(kj::crc32("Shape")).u32(count).raw(fields.bytes).bytes;
    };
    // A valid object with a field called "id" of its own. If the reader went into it instead of
    // stepping over it, 99 could land in the enclosing Shape's id.
    Bytes unknownObject = Builder().u32(kj::crc32("Shape")).u32(1).field("id", i32(99)).bytes;
    // Unknown fields lie both before and after the known one. The second of them shows that the
    // inner object ends in the right place, or the holder's next field would be misread.
    Bytes shared = shape(Builder().field("gone", unknownObject).field("id", i32(5)).field("tail", i32(98)), 3);
    Bytes owned = Builder().u32(kj::crc32("Shape")).u32(2).field("first", i32(97)).field("id", i32(6)).bytes;
    // Four fields, of which the holder knows two. "owned" comes after an unknown field, and "last"
    // leaves the archive ending in one.
    Bytes holder = Builder()
                       .u32(kj::crc32("Holder"))
                       .u32(4)
                       .field("shared", shared)
                       .field("unknown", unknownObject)
                       .field("owned", Builder().u32(kj::crc32("AutoPtr")).u32(kj::crc32("Shape")).raw(owned).bytes)
                       .field("last", i32(96))
                       .bytes;
    Holder back;
    readValue(holder, back);
    ASSERT_TRUE(back.shared);
    EXPECT_EQ(back.shared->id, 5);
    ASSERT_TRUE(back.owned);
    EXPECT_EQ(back.owned->id, 6);
}

// An output stream whose sink refuses every write.
class FailingOutStream : public kj::OutStream {
public:
    const kj::String& getName() const override { return m_name; }
    // Says it can seek, so that the refused write is what the archiver runs into and not a lack of
    // seeking.
    bool canSeek() const override { return true; }
    void close() override {}
    bool writeAt(const void*, int64_t, int32_t) override { return false; }

private:
    kj::String m_name{"failing"};
};

// Sizes and counts are patched in after their values, also when the placeholders have already
// been flushed, and a failing sink surfaces as its own error, not one from the patching.
TEST(BinaryArchive, ValuesLargerThanTheStreamBuffer)
{
    Containers c;
    // Eight bytes a tagged int, five a tagged character: each list is larger than the buffer.
    for (int32_t i = 0; i < kj::OutStream::kBufferSize / 8 * 3; ++i)
        c.ints.append(i);
    for (int32_t i = 0; i < 300; ++i)
        c.bases.append(Base{i, float(i)});
    // A quarter of the buffer in characters becomes 1.25 buffers at five bytes each, so the string
    // cannot fit whole either.
    c.strings.append(kj::String(std::string(std::size_t(kj::OutStream::kBufferSize / 4), 's').c_str()));
    Bytes bytes = writeValue(c);
    ASSERT_GT(bytes.size(), size_t(3 * kj::OutStream::kBufferSize));
    Containers back;
    readValue(bytes, back);
    EXPECT_EQ(back.ints, c.ints);
    ASSERT_EQ(back.bases.count(), 300);
    EXPECT_EQ(back.bases[299].m_state, 299);
    EXPECT_EQ(back.strings, c.strings);

    FailingOutStream failing;
    kj::BinaryOutArchiver writer(failing);
    // The writer meets the error when the buffer first goes out, in the middle of the object; the
    // message must still be the one about writing, naming the stream.
    EXPECT_EQ(messageOf([&] { writer.writeValue(c); }), "unable to write file 'failing'");
}

// Bytes read through the stream's buffer, never in place.
class BufferedInStream : public kj::InStream {
public:
    explicit BufferedInStream(const Bytes& bytes) : m_bytes(bytes) {}

    const kj::String& getName() const override { return m_name; }
    bool canSeek() const override { return true; }
    int64_t getSize() const override { return int64_t(m_bytes.size()); }
    // Vouches for the full size, so that counts are weighed against the bytes left just as for a
    // block in memory, and the error texts can be compared.
    int64_t getProvenSize() const override { return getSize(); }
    void close() override {}
    // Gives fewer bytes than asked near the end and 0 from the end on: with 10 bytes held, a
    // request for 5 at position 8 yields 2.
    int32_t readAt(void* destination, int64_t position, int32_t count) override
    {
        int64_t held = int64_t(m_bytes.size());
        if (position < 0 || position >= held || count <= 0)
            return 0;
        int32_t take = int32_t(std::min<int64_t>(count, held - position));
        std::memcpy(destination, m_bytes.data() + position, std::size_t(take));
        return take;
    }

private:
    // A reference, not a copy: the bytes have to outlive the stream.
    const Bytes& m_bytes;
    kj::String m_name{"buffered"};
};

// A string's characters are read and checked alike from a block in memory and through a
// stream's buffer, also where they straddle the buffer's end: a damaged tag is named.
TEST(BinaryArchive, StringCharactersInPlaceAndThroughTheBuffer)
{
    struct Case {
        const char* name;
        int32_t length;
        int32_t damagedAt; // character whose tag becomes u16's; -1 for none
    };
    // At five bytes a character, 5000 of them take 25,000 bytes, and the tag damaged in the last
    // row lies 12 + 4000 * 5 = 20,012 bytes in.
    const Case cases[] = {
        {"empty", 0, -1},
        {"short", 11, -1},
        {"longer than the buffer", 5000, -1},
        {"first tag damaged", 11, 0},
        {"last tag damaged", 11, 10},
        {"damaged past the buffer's end", 5000, 4000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        for (int32_t i = 0; i < c.length; ++i)
            text.push_back(char('a' + i % 26));
        Bytes bytes = writeValue(kj::String(text.c_str()));
        if (c.damagedAt >= 0) {
            uint32_t u16 = kj::crc32("u16");
            // The characters start after the string's id and tagged length, 12 bytes, and every
            // fifth byte from there begins a tag. Character 10 of the short string has its tag at
            // byte 62.
            std::memcpy(bytes.data() + 12 + std::size_t(c.damagedAt) * 5, &u16, 4);
        }
        const std::string expected = c.damagedAt >= 0 ? "unmatched basic type: expecting u8, got u16" : "<no exception>";

        kj::String inPlace;
        kj::MemoryInStream memory(bytes.data(), int32_t(bytes.size()));
        kj::BinaryInArchiver fromMemory(memory);
        EXPECT_EQ(messageOf([&] { fromMemory.readValue(inPlace); }), expected);

        kj::String buffered;
        BufferedInStream stream(bytes);
        kj::BinaryInArchiver fromBuffer(stream);
        EXPECT_EQ(messageOf([&] { fromBuffer.readValue(buffered); }), expected);
        if (c.damagedAt < 0) {
            EXPECT_EQ(std::string(inPlace.cStr()), text);
            EXPECT_EQ(std::string(buffered.cStr()), text);
            // The position must be exactly at the end: a fast path that took the characters but
            // moved the stream too little or too far would spoil whatever is read next.
            EXPECT_EQ(memory.getPosition(), int64_t(bytes.size()));
            EXPECT_EQ(stream.getPosition(), int64_t(bytes.size()));
        }
    }
}

} // namespace

// A record of every kind of field the reader takes straight from the buffer: basic values, an
// enum, a string and a plain object of floats read as one block.
namespace fieldpath {

// Read as one block of floats, so the two members must remain the only ones, in the order in which
// they are registered.
struct Pair {
    float a = 0, b = 0;
};

// The fields mix widths from one to eight bytes with a string of varying length, so that tags and
// values fall at shifting offsets in the buffer.
struct Reading {
    bool on = false;
    int16_t level = 0;
    int64_t stamp = 0;
    double weight = 0;
    // readingNumber produces High and Low but not Mid, so a tone that was never read can be told
    // from one that was.
    kjtest::Tone tone = kjtest::Tone::Mid;
    kj::String label;
    Pair at;
};

} // namespace fieldpath

template <>
struct kj::PlainFloatTuple<fieldpath::Pair> {
    // Must agree with the number of floats in Pair and of the fields registered for it below.
    static constexpr int count = 2;
};
KJ_DECLARE_CLASS(fieldpath::Pair);
KJ_DECLARE_CLASS(fieldpath::Reading);
// Registered as plain, so it is stored as its id and two tagged floats, 4 + 2 * 8 = 20 bytes,
// without names or sizes.
KJ_REGISTER_PLAIN_CLASS(fieldpath::Pair, kj::RTTINoParent, KJ_FIELD(a), KJ_FIELD(b));
KJ_REGISTER_CLASS(fieldpath::Reading, kj::RTTINoParent, KJ_FIELD(on), KJ_FIELD(level), KJ_FIELD(stamp),
                  KJ_FIELD(weight), KJ_FIELD(tone), KJ_FIELD(label), KJ_FIELD(at));

namespace {

using fieldpath::Reading;

// Everything follows from i, so a test can rebuild the record it expects. For 5 that is on, level
// -5, stamp 5 << 33, weight 1.25, Low (5 % 3 is 2), "fffff" and the pair 5, -5.
Reading readingNumber(int i)
{
    Reading r;
    r.on = i % 2 == 1;
    r.level = int16_t(-i);
    r.stamp = int64_t(i) << 33;
    r.weight = i * 0.25;
    r.tone = i % 3 == 0 ? Tone::High : Tone::Low;
    // Lengths run from 0 to 22, so successive records differ in size and their fields meet the
    // buffer's end at different places.
    r.label = kj::String(std::string(std::size_t(i % 23), char('a' + i % 26)).c_str());
    r.at = {float(i), -float(i)};
    return r;
}

// Reads T from bytes in place and through a stream's buffer; the error of each, or "" for none.
template <class T>
std::pair<std::string, std::string> readBothWays(const Bytes& bytes, T& inPlace, T& buffered,
                                                 kj::UnknownEnumValues unknownEnums = kj::UnknownEnumValues::Kept)
{
    // messageOf answers "<no exception>" when nothing is thrown; that becomes an empty string so
    // that callers can test for success with empty().
    auto error = [](const std::function<void()>& read) {
        std::string message = messageOf(read);
        return message == "<no exception>" ? std::string() : message;
    };
    kj::MemoryInStream memory(bytes.data(), int32_t(bytes.size()));
    kj::BinaryInArchiver fromMemory(memory, unknownEnums);
    BufferedInStream stream(bytes);
    kj::BinaryInArchiver fromBuffer(stream, unknownEnums);
    // Items in a braced list are evaluated from left to right, so the read in place runs first,
    // and its log lines precede those of the buffered one.
    return {error([&] { fromMemory.readValue(inPlace); }), error([&] { fromBuffer.readValue(buffered); })};
}

// Thousands of records, whose fields straddle the stream buffer's ends, read back alike in place
// and through the buffer.
TEST(BinaryArchiveFields, ReadAlikeInPlaceAndThroughTheBuffer)
{
    kj::Array<Reading> readings;
    for (int i = 0; i < 3000; ++i)
        readings.append(readingNumber(i));
    Bytes bytes = writeValue(readings);
    // Makes sure the data spans more than eight buffers; with less, few fields would straddle a
    // buffer's end and the test would prove little.
    ASSERT_GT(bytes.size(), std::size_t(8 * kj::InStream::kBufferSize));
    kj::Array<Reading> inPlace, buffered;
    auto errors = readBothWays(bytes, inPlace, buffered);
    EXPECT_EQ(errors.first, "");
    EXPECT_EQ(errors.second, "");
    // Writing back what was read compares all 3000 records in one step; the single checks below
    // guard against a fault that writer and reader share.
    EXPECT_EQ(writeValue(inPlace), bytes);
    EXPECT_EQ(writeValue(buffered), bytes);
    ASSERT_EQ(inPlace.count(), 3000);
    EXPECT_EQ(inPlace[2999].stamp, int64_t(2999) << 33);
    EXPECT_EQ(std::string(buffered[22].label.cStr()), std::string(22, 'w'));
    EXPECT_EQ(buffered[1234].at.b, -1234.0f);
}

// A damaged field reads, fails or is logged alike in place and through the buffer, with the
// general reader's message.
TEST(BinaryArchiveFields, DamageIsReportedAlikeInPlaceAndThroughTheBuffer)
{
    const Bytes good = writeValue(readingNumber(5));
    // Where a field's size word lies.
    auto sizeAt = [&](const char* field) {
        // Starts after the class id and field count, 8 bytes, and steps from field to field by 8
        // bytes of id and size plus the stored size. The result is the position of the size word,
        // 4 bytes past the field's id.
        for (std::size_t at = 8; at + 8 <= good.size(); at += 8 + u32At(good, at + 4))
            if (u32At(good, at) == kj::crc32(field))
                return at + 4;
        ADD_FAILURE() << field;
        return std::size_t(0);
    };
    // The value begins right after the size word with its tag, and a basic value's own bytes come
    // 4 further on.
    auto valueAt = [&](const char* field) { return sizeAt(field) + 4; };
    // word replaces four bytes at position at. error is the expected message, with NAME in place
    // of the stream's name, and log is what one reader prints.
    struct Case {
        const char* what;
        std::size_t at;
        uint32_t word;
        std::string error;
        std::string log;
    };
    const uint32_t fieldAt = kj::crc32("at");
    // A bool takes a single byte, so its row keeps the upper three bytes of the word, which
    // already belong to the next field's id. The pair's second float has its tag 12 bytes in: 4
    // for the id and 8 for the first float.
    const Case cases[] = {
        {"a bool's tag", valueAt("on"), kj::crc32("u16"), "unmatched basic type: expecting bool, got u16", ""},
        {"a bool stored as 2", valueAt("on") + 4, 2 | (u32At(good, valueAt("on") + 4) & 0xffffff00u), "", ""},
        {"an i64's tag", valueAt("stamp"), kj::crc32("float"), "unmatched basic type: expecting i64, got float", ""},
        {"a double's size", sizeAt("weight"), 13, "field 'weight' does not fill its 13 bytes in 'NAME'", ""},
        {"an i16's size", sizeAt("level"), 8, "field 'level' does not fill its 8 bytes in 'NAME'", ""},
        {"an enum's type", valueAt("tone"), kj::crc32("u32"), "",
         kj::String::format("invalid type 0x%08x, expecting enum Tone\n", kj::crc32("u32")).cStr()},
        {"an enum's value", valueAt("tone") + 4, 77, "", "WARNING: invalid enum value 77 for Tone (using value as-is)\n"},
        {"a string's third character", valueAt("label") + 12 + 2 * 5, kj::crc32("u16"),
         "unmatched basic type: expecting u8, got u16", ""},
        {"a string's size", sizeAt("label"), 12, "field 'label' does not fill its 12 bytes in 'NAME'", ""},
        {"a pair's type", valueAt("at"), kj::crc32("Quad"), "unmatched array type: expecting Pair, got Quad", ""},
        {"a pair's second float", valueAt("at") + 12, kj::crc32("u32"), "unmatched basic type: expecting float, got u32", ""},
        {"the last field past the end", sizeAt("at"), 1000,
         kj::String::format("field 0x%08x of 1000 bytes runs past the end of 'NAME'", fieldAt).cStr(), ""},
        {"the first field past the end", sizeAt("on"), 100000,
         kj::String::format("field 0x%08x of 100000 bytes runs past the end of 'NAME'", kj::crc32("on")).cStr(), ""},
    };
    // The two streams are called "<memory>" and "buffered", so the same expected text is completed
    // separately for each.
    auto named = [](std::string text, const char* name) {
        std::size_t at = text.find("NAME");
        return at == std::string::npos ? text : text.replace(at, 4, name);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = good;
        std::memcpy(bytes.data() + c.at, &c.word, 4);
        Reading inPlace, buffered;
        testing::internal::CaptureStderr();
        auto errors = readBothWays(bytes, inPlace, buffered);
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(errors.first, named(c.error, "<memory>"));
        EXPECT_EQ(errors.second, named(c.error, "buffered"));
        // Both reads run inside one capture, so the expected line appears twice.
        EXPECT_EQ(log, c.log + c.log);
        if (c.error.empty()) {
            // Writing the unnamed value 77 warns once more; the capture keeps that out of the
            // test's output.
            testing::internal::CaptureStderr();
            EXPECT_EQ(writeValue(inPlace), writeValue(buffered));
            // The rewritten bytes equal the good ones exactly when nothing was logged: a bool
            // stored as 2 is written back as the 1 it was, while a damaged enum stays changed.
            EXPECT_EQ(writeValue(inPlace) == good, c.log.empty());
            testing::internal::GetCapturedStderr();
            // The label comes after the damaged bool or enum, so finding it whole shows that
            // reading went on at the right place.
            EXPECT_EQ(std::string(inPlace.label.cStr()), "fffff");
        }
    }
}

// A reader of saves and caches refuses an enum value without a name, in a field (in place and
// through the buffer) as alone, where another reader takes the number; named values read alike.
TEST(BinaryArchiveFields, AnEnumValueWithoutANameIsRefusedWhereTheReaderRefusesThem)
{
    const Bytes good = writeValue(readingNumber(5));
    std::size_t toneAt = 0;
    for (std::size_t at = 8; at + 8 <= good.size(); at += 8 + u32At(good, at + 4))
        if (u32At(good, at) == kj::crc32("tone"))
            toneAt = at + 12;
    ASSERT_NE(toneAt, std::size_t(0));
    Bytes unnamed = good;
    const uint32_t number = 0xA0AD1F5Eu;
    std::memcpy(unnamed.data() + toneAt, &number, 4);
    // The message prints the number as signed, so the expected text converts it in the same way;
    // this one comes out negative.
    const std::string refusal = kj::String::format("invalid enum value %d for Tone", int32_t(number)).cStr();

    Reading inPlace, buffered;
    testing::internal::CaptureStderr();
    auto errors = readBothWays(unnamed, inPlace, buffered, kj::UnknownEnumValues::Refused);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "refused, not warned about";
    EXPECT_EQ(errors.first, refusal);
    EXPECT_EQ(errors.second, refusal);

    testing::internal::CaptureStderr();
    // The same bytes with the reader's default setting, which shows that the refusal depends on
    // the setting and not on the bytes.
    errors = readBothWays(unnamed, inPlace, buffered);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("(using value as-is)"), std::string::npos);
    EXPECT_EQ(errors, std::make_pair(std::string(), std::string()));
    EXPECT_EQ(uint32_t(inPlace.tone), number) << "the number taken where the reader keeps it";

    // The refusing reader must accept archives whose enum values all have names, or it could read
    // nothing that was saved properly.
    errors = readBothWays(good, inPlace, buffered, kj::UnknownEnumValues::Refused);
    EXPECT_EQ(errors, std::make_pair(std::string(), std::string()));
    EXPECT_EQ(inPlace.tone, readingNumber(5).tone);
    EXPECT_EQ(buffered.tone, readingNumber(5).tone);

    const Bytes alone = Builder().u32(kj::crc32("Tone")).u32(number).bytes;
    kj::MemoryInStream in(alone.data(), int32_t(alone.size()));
    kj::BinaryInArchiver reader(in, kj::UnknownEnumValues::Refused);
    Tone tone = Tone::Low;
    EXPECT_EQ(messageOf([&] { reader.readValue(tone); }), refusal);
    // A refused value leaves the variable untouched; it still holds what it was set to before the
    // read.
    EXPECT_EQ(tone, Tone::Low);
}

// Keeps the bytes flushed to it and the largest block handed over at once.
class BlockSink : public kj::OutStream {
public:
    const kj::String& getName() const override { return m_name; }
    bool canSeek() const override { return true; }
    void close() override {}
    // Grows to hold the furthest byte written, and lets a later write to an earlier position
    // replace what is there, as patching a size after its value does.
    bool writeAt(const void* source, int64_t position, int32_t count) override
    {
        if (bytes.size() < std::size_t(position + count))
            bytes.resize(std::size_t(position + count));
        std::memcpy(bytes.data() + position, source, std::size_t(count));
        // Every flush passes through here, so this shows whether the stream ever handed over more
        // than one buffer's worth.
        largestBlock = std::max(largestBlock, count);
        return true;
    }

    Bytes bytes;
    int32_t largestBlock = 0;

private:
    kj::String m_name{"blocks"};
};

// A string's characters are the same bytes whether they fit in the room left in the stream's
// buffer, fill it exactly or run past its end.
TEST(BinaryArchive, StringCharactersWrittenAtTheBuffersEnd)
{
    constexpr int32_t kBuffer = kj::OutStream::kBufferSize;
    struct Case {
        const char* name;
        int32_t length;
        int32_t roomLeft; // buffer bytes free when the characters are written
    };
    // At five bytes a character, a room of 100 holds exactly 20, and 21 need one more than there
    // is. A room of 52 holds ten and leaves two bytes over. With room 0 the string's header fills
    // the buffer to its last byte.
    const Case cases[] = {
        {"empty", 0, 100},
        {"plenty of room", 11, 100},
        {"filling the room", 20, 100},
        {"one character too many", 21, 100},
        {"a partial character's room", 11, 52},
        {"longer than a whole buffer", kBuffer / 5 + 3, kBuffer - 12},
        {"at the very end", 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        for (int32_t i = 0; i < c.length; ++i)
            text.push_back(char('A' + i % 50));
        // The string's tag and tagged length take 12 bytes before the characters.
        const int32_t padding = kBuffer - c.roomLeft - 12;
        Bytes expected(std::size_t(padding), 0x5a);
        Builder string;
        string.u32(kj::typeOf<kj::String>()->id).tagged("i32", uint32_t(c.length));
        for (char ch : text)
            string.u32(kj::crc32("u8")).u8(uint8_t(ch));
        expected.insert(expected.end(), string.bytes.begin(), string.bytes.end());

        BlockSink out;
        kj::BinaryOutArchiver writer(out);
        // Goes straight to the stream, past the archiver, so the padding carries no tags and
        // shifts the string by just its own length.
        out.write(Bytes(std::size_t(padding), 0x5a).data(), padding);
        writer.writeValue(kj::String(text.c_str()));
        out.flush();
        EXPECT_EQ(out.bytes, expected);
        EXPECT_LE(out.largestBlock, kBuffer) << "the buffer never holds more than its size";
    }
}

// An array of basic values, byte for byte as each tagged value is written, wherever it lies in
// the stream's buffer, read back alike in place and through the buffer, and a damaged tag named.
template <class T>
void checkBasicArrays(const char* typeName)
{
    SCOPED_TRACE(typeName);
    constexpr int32_t kBuffer = kj::OutStream::kBufferSize;
    // The space one element takes in the archive: a 4-byte tag and the value, so 5 for a bool and
    // 12 for a double.
    constexpr int32_t kCell = 4 + int32_t(sizeof(T));
    for (int32_t count : {1, 7, 3000}) {
        kj::Array<T> values;
        // The numbers start at -5, so unsigned types wrap round and small ones are cut to their
        // width, which brings high bits into play; bools are true at every third place.
        for (int32_t i = 0; i < count; ++i)
            values.append(std::is_same_v<T, bool> ? T(i % 3 == 0) : T(i * 7 - 5));
        Builder expected;
        expected.u32(kj::typeOf<kj::Array<T>>()->id).tagged("i32", uint32_t(count));
        for (const T& v : values) {
            expected.u32(kj::typeOf<T>()->id);
            // The expected bytes are the value's own bytes in memory order, except for bool, which
            // is written out as 1 or 0.
            const uint8_t* raw = reinterpret_cast<const uint8_t*>(&v);
            for (std::size_t b = 0; b < sizeof(T); ++b)
                expected.u8(std::is_same_v<T, bool> ? uint8_t(v ? 1 : 0) : raw[b]);
        }
        // Room for all the values, for exactly all, and for one fewer.
        for (int32_t roomLeft : {kBuffer - 12, count * kCell, count * kCell - 1}) {
            SCOPED_TRACE(testing::Message() << count << " values, room " << roomLeft);
            // Rooms larger than a buffer less the 12-byte header cannot be set up and are skipped;
            // the first choice, an empty buffer, is tried for each count.
            if (roomLeft < 0 || roomLeft > kBuffer - 12)
                continue;
            const int32_t padding = kBuffer - roomLeft - 12;
            BlockSink out;
            kj::BinaryOutArchiver writer(out);
            out.write(Bytes(std::size_t(padding), 0).data(), padding);
            writer.writeValue(values);
            out.flush();
            EXPECT_LE(out.largestBlock, kBuffer);
            EXPECT_EQ(Bytes(out.bytes.begin() + padding, out.bytes.end()), expected.bytes);
        }
        kj::Array<T> inPlace, buffered;
        auto errors = readBothWays(expected.bytes, inPlace, buffered);
        EXPECT_EQ(errors.first + errors.second, "");
        EXPECT_TRUE(inPlace == values);
        EXPECT_TRUE(buffered == values);

        Bytes damaged = expected.bytes;
        // The damaged tag has to differ from the right one, so for uint16_t itself i16 is used
        // instead of u16.
        const uint32_t u16 = kj::crc32(std::is_same_v<T, uint16_t> ? "i16" : "u16");
        // Damages the last element, so the elements before it have to pass and the check must
        // reach the very end: for 7 ints the tag lies at 12 + 6 * 8 = 60.
        std::memcpy(damaged.data() + 12 + std::size_t(count - 1) * kCell, &u16, 4);
        errors = readBothWays(damaged, inPlace, buffered);
        const std::string message = std::string("unmatched basic type: expecting ") + typeName + ", got " +
                                    (std::is_same_v<T, uint16_t> ? "i16" : "u16");
        EXPECT_EQ(errors.first, message);
        EXPECT_EQ(errors.second, message);
    }
}

// Covers values of one, two, four and eight bytes, signed and unsigned, the floating types, and
// bool, whose stored byte is set to 0 or 1.
TEST(BinaryArchive, ArraysOfBasicValuesInAndOutOfTheBuffer)
{
    checkBasicArrays<bool>("bool");
    checkBasicArrays<int8_t>("i8");
    checkBasicArrays<uint16_t>("u16");
    checkBasicArrays<int32_t>("i32");
    checkBasicArrays<float>("float");
    checkBasicArrays<int64_t>("i64");
    checkBasicArrays<double>("double");
}

} // namespace
