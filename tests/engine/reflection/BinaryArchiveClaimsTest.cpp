// What reading costs when a stream claims more bytes than it holds, as a zip entry's header can.
#include "support/ArchiveSupport.h"
#include "support/ReflectionSupport.h"

#include "engine/io/MemoryStream.h"
#include "engine/io/ZipFileSystem.h"

#include "ZipWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

namespace {

using namespace kjtest;

constexpr int64_t kTwoGiB = int64_t(1) << 31;
// Well above the archiver's first reservation and the zip stream's buffers, far below what the
// claimed counts would take.
constexpr uint64_t kLittle = 1u << 20;

// Bytes in memory behind a size of the creator's choosing, of which none counts as proven.
class ClaimingInStream : public kj::InStream {
public:
    ClaimingInStream(const Bytes& bytes, int64_t claimedSize) : m_bytes(bytes), m_claimedSize(claimedSize) {}

    const kj::String& getName() const override { return m_name; }
    bool canSeek() const override { return false; }
    int64_t getSize() const override { return m_claimedSize; }
    void close() override {}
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
    const Bytes& m_bytes;
    int64_t m_claimedSize;
    kj::String m_name{"claiming"};
};

// Runs read; the engine error that stopped it ("none" when it finished) and what it allocated.
struct Outcome {
    std::string error = "none";
    uint64_t allocated = 0;
};

Outcome attempt(const std::function<void()>& read)
{
    Outcome outcome;
    kj::AllocationCounter counter;
    try {
        read();
    } catch (const kj::SerializationError&) {
        outcome.error = "SerializationError";
    } catch (const kj::IOException&) {
        outcome.error = "IOException";
    }
    outcome.allocated = counter.bytes();
    return outcome;
}

template <class T>
std::function<void(kj::InStream&)> readAs()
{
    return [](kj::InStream& in) {
        T value;
        kj::BinaryInArchiver reader(in);
        reader.readValue(value);
    };
}

// A count that fits the claimed 2 GiB, the first element, then the end of the real bytes.
TEST(BinaryArchiveClaims, CountsAStreamOnlyClaimsFailWithoutLargeAllocations)
{
    Bytes first = writeValue(kj::String("first"));
    struct Case {
        const char* what;
        Bytes bytes;
        std::function<void(kj::InStream&)> read;
    } cases[] = {
        {"array of strings", Builder().u32(kj::crc32("Array")).tagged("i32", 400000000).raw(first).bytes,
         readAs<kj::Array<kj::String>>()},
        {"hash", Builder().u32(kj::crc32("Hash")).tagged("u32", 250000000).raw(first).raw(first).bytes,
         readAs<kj::Hash<kj::String, kj::String, int32_t>>()},
        {"set", Builder().u32(kj::crc32("Set")).tagged("i32", 400000000).raw(first).bytes, readAs<kj::Set<kj::String>>()},
        {"string", Builder().u32(kj::crc32("String")).tagged("i32", 400000000).u32(kj::crc32("u8")).u8('a').bytes,
         readAs<kj::String>()},
        {"array of structs", Builder().u32(kj::crc32("Array")).tagged("i32", 400000000).raw(writeValue(Base())).bytes,
         readAs<kj::Array<Base>>()},
    };
    for (const Case& c : cases) {
        ClaimingInStream in(c.bytes, kTwoGiB);
        Outcome outcome = attempt([&] { c.read(in); });
        EXPECT_EQ(outcome.error, "IOException") << c.what;
        if (kj::allocationCountingAvailable()) {
            EXPECT_LT(outcome.allocated, kLittle) << c.what;
        }
    }
}

// The same damage inside a zip entry whose header claims 2 GiB, with more elements than the first
// fill of the stream's buffer holds, so that the count is read before the entry's end shows. The
// mount may refuse the entry outright; otherwise the read fails once the real bytes run out.
TEST(BinaryArchiveClaims, ZipEntryClaimingTwoGiBFailsWithoutALargeAllocation)
{
    Builder data;
    data.u32(kj::crc32("Array")).tagged("i32", 400000000);
    while (data.bytes.size() < 3 * std::size_t(kj::InStream::kBufferSize))
        data.raw(writeValue(kj::String("element")));
    packdata::ZipEntrySpec entry;
    entry.name = "save.bin";
    entry.data = data.bytes;
    entry.uncompressedSizeField = uint32_t(kTwoGiB);
    packdata::ZipWriter writer;
    ASSERT_TRUE(writer.add(entry)) << writer.error();
    ASSERT_TRUE(writer.finish());
    Bytes zip = writer.bytes();

    kj::MemoryInStream archive(zip.data(), int32_t(zip.size()));
    Outcome outcome = attempt([&] {
        kj::ZipFileSystem fileSystem(&archive);
        kj::AutoPtr<kj::InStream> in = fileSystem.openRead("save.bin");
        readAs<kj::Array<kj::String>>()(*in);
    });
    EXPECT_NE(outcome.error, "none");
    if (kj::allocationCountingAvailable()) {
        EXPECT_LT(outcome.allocated, kLittle);
    }
}

// Honest containers larger than the first reservation come back whole from a stream that proves
// nothing, and each from a stream that holds its bytes with one allocation.
TEST(BinaryArchiveClaims, HonestContainersGrowPastTheFirstReservation)
{
    Containers c;
    for (int32_t i = 0; i < 50000; ++i)
        c.ints.append(i * 3);
    for (int32_t i = 0; i < 2000; ++i)
        c.strings.append(kj::String::format("name %d", i));
    c.strings.append(kj::String(std::string(200000, 'x').c_str()));
    for (int32_t i = 0; i < 600; ++i)
        c.table.insert(kj::String::format("key %d", i), kj::String::format("value %d", i));
    ASSERT_GT(int64_t(c.strings.count() * sizeof(kj::String)), kj::BinaryInArchiver::kReserveChunkBytes);
    ASSERT_GT(int64_t(c.table.count() * sizeof(kj::Hash<kj::String, kj::String>::Entry)),
              kj::BinaryInArchiver::kReserveChunkBytes);
    Bytes bytes = writeValue(c);

    ClaimingInStream in(bytes, int64_t(bytes.size()));
    kj::BinaryInArchiver reader(in);
    Containers back;
    reader.readValue(back);
    EXPECT_EQ(in.getPosition(), int64_t(bytes.size()));
    EXPECT_EQ(back.ints, c.ints);
    EXPECT_EQ(back.strings, c.strings);
    ASSERT_EQ(back.table.count(), c.table.count());
    for (const auto& expected : c.table) {
        const kj::String* value = back.table.find(expected.key);
        ASSERT_NE(value, nullptr) << expected.key.cStr();
        EXPECT_EQ(*value, expected.value);
    }

    if (!kj::allocationCountingAvailable())
        return;
    kj::Array<Base> bases;
    for (int32_t i = 0; i < 20000; ++i)
        bases.append(Base{i, 0.5f});
    struct Case {
        const char* what;
        Bytes bytes;
        std::function<void(kj::InStream&)> read;
    } oneAllocation[] = {
        {"ints", writeValue(c.ints), readAs<kj::Array<int32_t>>()},
        {"structs", writeValue(bases), readAs<kj::Array<Base>>()},
        {"long string", writeValue(c.strings.last()), readAs<kj::String>()},
    };
    for (const Case& one : oneAllocation) {
        kj::MemoryInStream memory(one.bytes.data(), int32_t(one.bytes.size()));
        kj::AllocationCounter counter;
        one.read(memory);
        EXPECT_EQ(counter.count(), 1u) << one.what;
    }
}

} // namespace
