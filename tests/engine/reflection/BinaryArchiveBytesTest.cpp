// The bytes the binary archive writes for fixed sets of records, held as their length and
// checksum: a faster writer or reader must keep every byte of the stored form.
#include "support/ArchiveSupport.h"
#include "support/ReflectionSupport.h"

#include "engine/core/Crc32.h"
#include "engine/io/MemoryStream.h"

#include <gtest/gtest.h>

#include <string>

namespace golden {

enum class Kind : int32_t { Rock, Tree, Water };

// The archive benchmark's record.
struct Sample {
    int32_t m_id = 0;
    float x = 0;
    float y = 0;
    double weight = 0;
    bool visible = false;
    uint8_t layer = 0;
    int64_t stamp = 0;
    uint16_t flags = 0;
    Kind kind = Kind::Rock;
    kj::String name;
};

} // namespace golden

KJ_DECLARE_ENUM(golden::Kind);
KJ_DECLARE_CLASS(golden::Sample);
KJ_REGISTER_ENUM(golden::Kind, KJ_ENUM_VALUE(Rock), KJ_ENUM_VALUE(Tree), KJ_ENUM_VALUE(Water));
KJ_REGISTER_CLASS(golden::Sample, kj::RTTINoParent, KJ_FIELD(m_id), KJ_FIELD(x), KJ_FIELD(y), KJ_FIELD(weight),
                  KJ_FIELD(visible), KJ_FIELD(layer), KJ_FIELD(stamp), KJ_FIELD(flags), KJ_FIELD(kind),
                  KJ_FIELD(name));

namespace {

using namespace kjtest;

// The benchmark's 10,000 records, made as it makes them.
kj::Array<golden::Sample> benchmarkSamples()
{
    kj::Array<golden::Sample> out;
    for (int i = 0; i < 10000; ++i) {
        golden::Sample& s = out.emplace();
        s.m_id = i;
        s.x = float(i) * 0.5f;
        s.y = float(i) * 0.25f;
        s.weight = i * 1.5;
        s.visible = i % 2 == 0;
        s.layer = uint8_t(i % 7);
        s.stamp = int64_t(i) << 20;
        s.flags = uint16_t(i * 3);
        s.kind = golden::Kind(i % 3);
        s.name = kj::String::format("Object_%d", i);
    }
    return out;
}

// Records with a field of every kind (a parent's fields, each basic width, a string in the
// inline area and on the heap, an enum, a fixed array, a plain object).
kj::Array<Record> everyKindRecords()
{
    kj::Array<Record> out;
    for (int i = 0; i < 3000; ++i) {
        Record& r = out.emplace();
        r.m_state = -i;
        r.speed = float(i) * 0.125f;
        r.flag = i % 3 == 0;
        r.i8 = int8_t(i * 5);
        r.u8 = uint8_t(i * 7);
        r.i16 = int16_t(-i * 11);
        r.u16 = uint16_t(i * 13);
        r.i32 = -i * 1001;
        r.u32 = uint32_t(i) * 2654435761u;
        r.i64 = -(int64_t(i) << 35);
        r.u64 = uint64_t(i) * 0x9E3779B97F4A7C15ull;
        r.real = i * 0.3;
        r.name = kj::String(std::string(std::size_t(i % 211), char('a' + i % 26)).c_str());
        r.tone = i % 3 == 0 ? Tone::Low : i % 3 == 1 ? Tone::Mid : Tone::High;
        for (int m = 0; m < 16; ++m)
            r.matrix[m] = float(i + m) * 0.75f;
        r.quad = Quad{float(i), 0.5f, -float(i), 2.0f};
    }
    return out;
}

struct Written {
    std::size_t length = 0;
    uint32_t crc = 0;
};

// T's bytes written after padding bytes already in the stream, without the padding.
template <class T>
Bytes writtenAfter(const T& value, int32_t padding)
{
    kj::MemoryOutStream out;
    kj::BinaryOutArchiver writer(out);
    for (int32_t i = 0; i < padding; ++i)
        out.writeU8(0x5a);
    writer.writeValue(value);
    out.flush();
    return Bytes(out.getArray().begin() + padding, out.getArray().end());
}

// The same bytes wherever the values start in the stream's buffer, and written again alike
// after they are read back.
template <class T>
void checkBytes(const T& value, Written expected)
{
    for (int32_t padding : {0, 1, 3, 6, 13}) {
        SCOPED_TRACE(testing::Message() << "after " << padding << " bytes");
        const Bytes bytes = writtenAfter(value, padding);
        EXPECT_EQ(bytes.size(), expected.length);
        EXPECT_EQ(kj::crc32(bytes.data(), bytes.size()), expected.crc);
    }
    const Bytes bytes = writeValue(value);
    T back;
    readValue(bytes, back);
    EXPECT_EQ(writeValue(back), bytes);
}

TEST(BinaryArchiveBytes, TheBenchmarkRecordsKeepTheirStoredBytes)
{
    checkBytes(benchmarkSamples(), {2264462, 0x9016e71du});
}

TEST(BinaryArchiveBytes, RecordsOfEveryKindKeepTheirStoredBytes)
{
    checkBytes(everyKindRecords(), {2825037, 0x144b3dbdu});
}

} // namespace
