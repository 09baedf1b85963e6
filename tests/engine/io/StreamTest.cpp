/*
 * Checks the binary streams and the text reader and writer over them, by exact bytes, by reported
 * position and size, and by which reads and writes reach the source or sink. CountingInStream and
 * RecordingOutStream implement the block hooks readAt and writeAt over a string and log every
 * call, which shows when the base class refills, bypasses or flushes its buffer. Written bytes may
 * sit in that buffer, so the tests flush, close or destroy an output stream before they look at
 * its bytes. Tests on real files work in a TempDir and prepare or check contents with standard
 * streams, independent of the classes under test. Failures are expected as kj::IOException, often
 * with the exact message.
 */
#include "engine/core/Exception.h"
#include "engine/core/Memory.h"
#include "engine/io/FileStream.h"
#include "engine/io/MemoryStream.h"
#include "engine/io/Stream.h"
#include "engine/io/TextStream.h"

#include "support/FileSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using kjtest::TempDir;

// Returns an empty string for a file that cannot be opened, so a comparison with non-empty bytes
// also catches a missing file.
std::string readFileBytes(const std::string& path)
{
    // Binary mode keeps carriage returns as they are, which the line-end tests depend on.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFileBytes(const std::string& path, const std::string& bytes)
{
    // Opening truncates an existing file; the destructor flushes and closes, so the bytes are in
    // the file when the function returns.
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Bytes that do not repeat every 256, so data taken from the wrong buffer-sized offset does not
// compare equal. Index 0 gives 0, while index 256 gives (1792 + 1) & 0xff = 1; without the i / 251
// term both would be 0.
std::string patternBytes(int count)
{
    std::string bytes(size_t(count), 0);
    for (int i = 0; i < count; ++i)
        bytes[size_t(i)] = char((i * 7 + i / 251) & 0xff);
    return bytes;
}

// An input stream over a byte string that records every call of its block hook. It may claim
// a size other than its bytes', as a damaged source would.
class CountingInStream : public kj::InStream {
public:
    // A negative claim means the real size; a claim of 0 is taken as given. The size is taken from
    // m_bytes, which is declared before m_size and so already filled, because the parameter has
    // been moved from by then.
    explicit CountingInStream(std::string bytes, int64_t claimedSize = -1)
        : m_bytes(std::move(bytes)), m_size(claimedSize >= 0 ? claimedSize : int64_t(m_bytes.size()))
    {
    }

    const kj::String& getName() const override { return m_name; }
    bool canSeek() const override { return true; }
    // Reports the claim, while readAt stops at the real bytes; the tests of false sizes live off
    // this difference.
    int64_t getSize() const override { return m_size; }
    void close() override {}
    int32_t readAt(void* destination, int64_t position, int32_t count) override
    {
        // Logged before the end check, so a call that finds nothing left is counted too.
        calls.push_back({position, count});
        int64_t end = int64_t(m_bytes.size());
        if (position >= end)
            return 0;
        // Short at the end of the bytes: with six bytes, a request for 16 at position 4 takes 2.
        // The check above keeps the difference positive.
        int32_t take = int32_t(std::min<int64_t>(count, end - position));
        std::memcpy(destination, m_bytes.data() + position, size_t(take));
        return take;
    }

    struct Call {
        int64_t position;
        int32_t count;
    };
    std::vector<Call> calls;

private:
    kj::String m_name{"counting"};
    std::string m_bytes;
    int64_t m_size;
};

// An output stream that records every call of its block hook and fails on request.
class RecordingOutStream : public kj::OutStream {
public:
    // Pending bytes must go out here, while virtual calls still reach this class's writeAt; once
    // the base destructor runs, the override and the members it writes to are gone.
    ~RecordingOutStream() override { flushQuietly(); }

    const kj::String& getName() const override { return m_name; }
    bool canSeek() const override { return true; }
    void close() override { flush(); }
    bool writeAt(const void* source, int64_t position, int32_t count) override
    {
        // Failed attempts are logged as well, since this comes before the check of the fail flag.
        calls.push_back({position, count});
        if (fail)
            return false;
        // Grows but never shrinks, so patching earlier bytes keeps those after them. With 10 bytes
        // held, 4 at position 8 grow it to 12, while 4 at position 0 leave it at 10.
        if (bytes.size() < size_t(position + count))
            bytes.resize(size_t(position + count));
        std::memcpy(bytes.data() + position, source, size_t(count));
        return true;
    }

    struct Call {
        int64_t position;
        int32_t count;
    };
    std::vector<Call> calls;
    std::string bytes;
    // Public so that a test can make the sink fail, and work again, in the middle of a stream's
    // life.
    bool fail = false;

private:
    kj::String m_name{"recording"};
};

// Reading

TEST(InStream, ReadsLittleEndianValues)
{
    // 4 + 8 + 1 = 13 bytes, one for each byte of the three values read, with no padding between
    // them. The lowest byte comes first, so 01 02 03 04 reads as 0x04030201.
    const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0xfe};
    kj::MemoryInStream in(bytes, int32_t(sizeof(bytes)));
    EXPECT_EQ(in.readU32(), 0x04030201u);
    EXPECT_EQ(in.readU64(), 0x8877665544332211ull);
    EXPECT_EQ(in.readU8(), 0xfe);
    EXPECT_EQ(in.getPosition(), 13);
}

// Seven bytes hold one 32-bit value and three bytes of a second. The failed read still moves the
// position from 4 to 7, so a caller that catches the exception cannot retry from where the value
// began.
TEST(InStream, ReadingPastTheEndThrowsAfterConsumingWhatIsLeft)
{
    const uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7};
    kj::MemoryInStream in(bytes, 7);
    EXPECT_EQ(in.readU32(), 0x04030201u);
    try {
        in.readU32();
        FAIL() << "no exception";
    } catch (const kj::IOException& e) {
        EXPECT_STREQ(e.what(), "<memory>: reading past end-of-file (size = 7 bytes)");
    }
    // The three bytes were consumed before the throw.
    EXPECT_EQ(in.getPosition(), 7);
    EXPECT_THROW(in.readU8(), kj::IOException);
}

// Opening an empty file succeeds; the error comes with the first read and carries the path as it
// was passed in.
TEST(InStream, ReadingAnEmptyFilePastTheEndNamesTheFile)
{
    TempDir dir;
    std::string path = dir.file("empty.bin");
    writeFileBytes(path, "");
    kj::FileInStream in(path.c_str());
    try {
        in.readU8();
        FAIL() << "no exception";
    } catch (const kj::IOException& e) {
        EXPECT_EQ(std::string(e.what()), path + ": reading past end-of-file (size = 0 bytes)");
    }
}

TEST(InStream, BlockReadReturnsShortAtTheEnd)
{
    CountingInStream in("abcdef");
    // Zeroed so that the five bytes read are followed by a terminator, which the string comparison
    // needs.
    char buffer[16] = {};
    EXPECT_EQ(in.readU8(), 'a');
    // A block read reports a short count where the fixed-size reads throw, so its callers have to
    // check the result.
    EXPECT_EQ(in.read(buffer, 16), 5);
    EXPECT_STREQ(buffer, "bcdef");
    EXPECT_EQ(in.read(buffer, 16), 0);
    EXPECT_EQ(in.getPosition(), 6);
}

TEST(InStream, Seek)
{
    // Each seek starts at position 4 of ten bytes. Positions 0 to 10 are allowed, the end
    // included: -4 from Current gives 0 and succeeds, -5 would give -1 and fails. A refused seek
    // leaves the position at 4.
    struct Case {
        int64_t offset;
        kj::SeekOrigin origin;
        bool succeeds;
        int64_t position; // after the seek
    } cases[] = {
        {0, kj::SeekOrigin::End, true, 10},     {1, kj::SeekOrigin::End, false, 4},
        {-1, kj::SeekOrigin::Begin, false, 4},  {10, kj::SeekOrigin::Begin, true, 10},
        {11, kj::SeekOrigin::Begin, false, 4},  {-4, kj::SeekOrigin::Current, true, 0},
        {3, kj::SeekOrigin::Current, true, 7},  {-5, kj::SeekOrigin::Current, false, 4},
        {-10, kj::SeekOrigin::End, true, 0},    {-3, kj::SeekOrigin::End, true, 7},
        {2, kj::SeekOrigin(7), false, 4},
    };
    // A buffered source, and a memory block read in place.
    const char digits[] = "0123456789";
    // Every case runs on both kinds of source, which must agree although one goes through the
    // buffer and the other does not.
    for (int kind = 0; kind < 2; ++kind)
    for (const Case& c : cases) {
        CountingInStream counting("0123456789");
        kj::MemoryInStream memory(digits, 10);
        // One operand is cast to the base because two sibling classes give the conditional
        // operator no common type. The result is a reference, so no stream is copied.
        kj::InStream& in = kind == 0 ? static_cast<kj::InStream&>(counting) : memory;
        SCOPED_TRACE(kind == 0 ? "buffered" : "in place");
        char skip[4];
        // Moves to position 4 and, for the counting stream, loads the buffer, so the seek is tried
        // with bytes already buffered.
        ASSERT_EQ(in.read(skip, 4), 4);
        // Captures just the seek, and must be paired with the matching Get before the next round
        // captures again.
        testing::internal::CaptureStderr();
        EXPECT_EQ(in.seek(c.offset, c.origin), c.succeeds) << c.offset << " from " << int(c.origin);
        std::string logged = testing::internal::GetCapturedStderr();
        EXPECT_EQ(in.getPosition(), c.position) << c.offset << " from " << int(c.origin);
        // The row with origin 7 comes here: an unknown origin is logged and refused, not taken for
        // one of the known ones.
        if (int(c.origin) > 2) {
            EXPECT_EQ(logged, "invalid seek mode");
        }
        // The digit at position n is '0' + n, so reading one byte proves that the stream really is
        // where it says. Position 10 has no byte, and the read must throw.
        if (c.position < 10) {
            EXPECT_EQ(in.readU8(), '0' + c.position) << c.offset << " from " << int(c.origin);
        } else {
            EXPECT_THROW(in.readU8(), kj::IOException);
        }
    }
}

TEST(MemoryInStream, ReadsOfAnySizeComeFromTheBlock)
{
    // Three buffers and five bytes, so a read limited to one buffer would come back short well
    // before the end.
    std::vector<uint8_t> block(kj::InStream::kBufferSize * 3 + 5);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = uint8_t(i * 7);
    kj::MemoryInStream in(block.data(), int32_t(block.size()));
    // Ten bytes longer than the block, so the second read asks for more than is left: block size +
    // 7 wanted, block size - 3 available.
    std::vector<uint8_t> copy(block.size() + 10);
    EXPECT_EQ(in.read(copy.data(), 3), 3);
    EXPECT_EQ(in.read(copy.data() + 3, int32_t(copy.size()) - 3), int32_t(block.size()) - 3) << "short only at the end";
    copy.resize(block.size());
    EXPECT_EQ(copy, block);
    EXPECT_EQ(in.read(copy.data(), 1), 0);
    ASSERT_TRUE(in.seek(-4, kj::SeekOrigin::End));
    // Built up with shifts, so the expected value does not depend on the host's byte order.
    EXPECT_EQ(in.readU32(), uint32_t(block[block.size() - 4]) | uint32_t(block[block.size() - 3]) << 8 |
                                uint32_t(block[block.size() - 2]) << 16 | uint32_t(block[block.size() - 1]) << 24);
    EXPECT_THROW(in.readU8(), kj::IOException);
}

TEST(InStream, SeekInsideTheBufferDoesNotReadAgain)
{
    // A hundred bytes fit in the buffer, so the first small read brings in the whole source and
    // the seeks that follow need no other call.
    CountingInStream in(patternBytes(100));
    in.readU32();
    ASSERT_EQ(in.calls.size(), 1u);
    ASSERT_TRUE(in.seek(50, kj::SeekOrigin::Begin));
    EXPECT_EQ(uint8_t(in.readU8()), uint8_t(patternBytes(100)[50]));
    // The read at 50 left the position at 51, so 20 back is 31.
    ASSERT_TRUE(in.seek(-20, kj::SeekOrigin::Current));
    EXPECT_EQ(uint8_t(in.readU8()), uint8_t(patternBytes(100)[31]));
    EXPECT_EQ(in.calls.size(), 1u);
}

// Reads of a few bytes at a time, as the binary archive makes them: one refill per buffer's
// worth, also for reads that straddle the end of the buffer or come after one that did.
TEST(InStream, SmallReadsRefillTheBufferOncePerBuffersWorth)
{
    const int32_t size = 3 * kj::InStream::kBufferSize + 100;
    const std::string bytes = patternBytes(size);
    CountingInStream in(bytes);
    std::string back;
    char chunk[12];
    int32_t got;
    while ((got = in.read(chunk, 12)) > 0)
        back.append(chunk, size_t(got));
    EXPECT_EQ(back, bytes);
    EXPECT_EQ(in.getPosition(), size);
    // Four calls bring the data and a fifth returns 0; the limit leaves room for one more.
    ASSERT_LE(in.calls.size(), 6u) << "four buffers' worth and one that finds the end";
    // Calls before the last must ask for a full buffer, even where just 100 bytes remain. Writing
    // i + 1 on the left avoids the wraparound of size() - 1 when no call was made.
    for (std::size_t i = 0; i + 1 < in.calls.size(); ++i)
        EXPECT_EQ(in.calls[i].count, kj::InStream::kBufferSize) << i;
    int64_t expected = 0;
    // Each call has to start where the delivered bytes ended, so nothing is fetched twice or
    // skipped. The fourth call adds 100, and a call at the end adds 0.
    for (const CountingInStream::Call& call : in.calls) {
        EXPECT_EQ(call.position, expected);
        expected += std::min<int64_t>(call.count, size - call.position);
    }
}

TEST(InStream, LargeBlockReadBypassesTheBuffer)
{
    TempDir dir;
    std::string path = dir.file("big.bin");
    std::string bytes = patternBytes(30000);
    writeFileBytes(path, bytes);

    CountingInStream counting(bytes);
    std::vector<char> block(20000);
    EXPECT_EQ(counting.read(block.data(), 20000), 20000);
    ASSERT_EQ(counting.calls.size(), 1u);
    EXPECT_EQ(counting.calls[0].position, 0);
    // The hook sees the caller's full count in one call; going through the buffer would show
    // requests of the buffer's size instead.
    EXPECT_EQ(counting.calls[0].count, 20000);

    kj::FileInStream in(path.c_str());
    EXPECT_EQ(in.getSize(), 30000);
    EXPECT_EQ(in.read(block.data(), 20000), 20000);
    EXPECT_EQ(std::memcmp(block.data(), bytes.data(), 20000), 0);
    EXPECT_EQ(in.getPosition(), 20000);
    // 20000 - 100 = 19900. The next 200 bytes are half already delivered and half new, so a wrong
    // idea of what the buffer holds after the large read would show here.
    ASSERT_TRUE(in.seek(-100, kj::SeekOrigin::Current));
    char back[200];
    EXPECT_EQ(in.read(back, 200), 200);
    EXPECT_EQ(std::memcmp(back, bytes.data() + 19900, 200), 0);
    EXPECT_EQ(in.readU8(), uint8_t(bytes[20100]));
}

// The text starts at the beginning of the stream, not at the current position, and the position is
// put back afterwards. Lone carriage returns go as well as those before a line feed: "b\rd"
// becomes "bd".
TEST(InStream, ReadAllTextKeepsThePositionAndDropsCarriageReturns)
{
    const char bytes[] = {'a', '\r', '\n', 'b', '\r', 'd'};
    CountingInStream in(std::string(bytes, sizeof(bytes)));
    EXPECT_EQ(in.readU8(), 'a');
    EXPECT_EQ(in.readU8(), '\r');
    EXPECT_EQ(in.readU8(), '\n');
    EXPECT_STREQ(in.readAllText().cStr(), "a\nbd");
    EXPECT_EQ(in.getPosition(), 3);
    EXPECT_EQ(in.readU8(), 'b');

    CountingInStream empty("");
    EXPECT_TRUE(empty.readAllText().isEmpty());
    // A size of 0 is enough to answer; the source is not asked for bytes.
    EXPECT_TRUE(empty.calls.empty());
}

TEST(InStream, ReadAllTextOfALargeFile)
{
    TempDir dir;
    std::string path = dir.file("text.txt");
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += "line " + std::to_string(i) + "\r\n";
    writeFileBytes(path, text);
    kj::FileInStream in(path.c_str());
    // Well inside the text, which is 80 + 810 + 9000 + 22000 = 31890 bytes, so both the restart
    // from 0 and the return to 12345 are put to the test.
    in.seek(12345, kj::SeekOrigin::Begin);
    kj::String all = in.readAllText();
    std::string expected;
    for (char c : text)
        if (c != '\r')
            expected += c;
    EXPECT_EQ(std::string(all.cStr(), size_t(all.length())), expected);
    EXPECT_EQ(in.getPosition(), 12345);
}

// A string is stored as a 32-bit length and its bytes, with no terminator. The stream here is 4 +
// 5 + 4 + 4 + 3 = 20 bytes, so the last length of 1000 cannot fit and must throw, not return the
// three bytes there are.
TEST(InStream, ReadStringRoundTripAndCorruptLength)
{
    kj::MemoryOutStream out;
    out.writeU32(5);
    out.write("hello", 5);
    out.writeU32(0);
    out.writeU32(1000); // longer than the stream
    out.write("abc", 3);
    out.flush();
    // Reads the array's storage in place, so the output stream must stay alive and unchanged while
    // this one is in use.
    kj::MemoryInStream in(out.getArray().data(), out.getArray().count());
    EXPECT_STREQ(in.readString().cStr(), "hello");
    EXPECT_TRUE(in.readString().isEmpty());
    try {
        in.readString();
        FAIL() << "no exception";
    } catch (const kj::IOException& e) {
        EXPECT_STREQ(e.what(), "<memory>: invalid string length 1000 (size = 20 bytes)");
    }
}

// Writing

TEST(OutStream, WritesLittleEndianValues)
{
    kj::MemoryOutStream out;
    out.writeU8(0xab);
    out.writeU16(0x0102);
    out.writeI16(-2);
    out.writeU32(0x03040506);
    out.writeI32(-1);
    out.writeU64(0x1112131415161718ull);
    out.flush();
    // 1 + 2 + 2 + 4 + 4 + 8 = 21 bytes without padding. Negative values are stored in two's
    // complement, so -2 in 16 bits is fe ff.
    const uint8_t expected[] = {0xab, 0x02, 0x01, 0xfe, 0xff, 0x06, 0x05, 0x04, 0x03, 0xff, 0xff, 0xff,
                                0xff, 0x18, 0x17, 0x16, 0x15, 0x14, 0x13, 0x12, 0x11};
    // Asserted, as the comparison below would otherwise read past a shorter array.
    ASSERT_EQ(out.getArray().count(), int32_t(sizeof(expected)));
    EXPECT_EQ(std::memcmp(out.getArray().data(), expected, sizeof(expected)), 0);
}

TEST(OutStream, BlockWritesUpToTheBufferSizeStayBuffered)
{
    const int32_t size = kj::OutStream::kBufferSize * 5 / 2;
    const int32_t part = kj::OutStream::kBufferSize * 5 / 8; // two do not fit
    std::string bytes = patternBytes(size);
    {
        RecordingOutStream out;
        // Exactly one buffer's worth still fits and waits there; the position already counts it.
        EXPECT_TRUE(out.write(bytes.data(), kj::OutStream::kBufferSize));
        EXPECT_TRUE(out.calls.empty());
        EXPECT_EQ(out.getPosition(), kj::OutStream::kBufferSize);
    }
    {
        RecordingOutStream out;
        // One byte more than the buffer holds goes to the sink as a single write, not as a full
        // buffer and a remainder.
        EXPECT_TRUE(out.write(bytes.data(), kj::OutStream::kBufferSize + 1));
        ASSERT_EQ(out.calls.size(), 1u);
        EXPECT_EQ(out.calls[0].position, 0);
        EXPECT_EQ(out.calls[0].count, kj::OutStream::kBufferSize + 1);
    }
    {
        // A block that does not fit flushes the buffer first and then stays buffered itself.
        RecordingOutStream out;
        out.write(bytes.data(), part);
        out.write(bytes.data() + part, part);
        ASSERT_EQ(out.calls.size(), 1u);
        EXPECT_EQ(out.calls[0].count, part);
        // The rest is 5/2 - 2 * 5/8 = 5/4 of a buffer and too big to be buffered, so the waiting
        // second part must go out before it or the bytes would land out of order.
        out.write(bytes.data() + 2 * part, size - 2 * part);
        out.flush();
        EXPECT_EQ(out.bytes, bytes);
        EXPECT_EQ(out.getLength(), size);
    }
}

TEST(OutStream, PatchingAValueThatStraddlesAFlush)
{
    TempDir dir;
    std::string path = dir.file("patch.bin");
    const int64_t at = kj::OutStream::kBufferSize - 1;
    {
        kj::FileOutStream out(path.c_str());
        for (int64_t i = 0; i < at; ++i)
            out.writeU8(uint8_t(i));
        out.writeU32(0); // the first byte fills the buffer, the next three go into a new one
        out.writeU8(0x99);
        // Splits across the flush: the lowest byte, 0xd4, belongs in the file at the last position
        // of the first buffer, and the other three are still in memory.
        out.writeU32At(at, 0xa1b2c3d4u);
        out.writeU32At(0, 0x0badf00du); // wholly before the buffer: straight to the file
        out.close();
    }
    std::string bytes = readFileBytes(path);
    // The bytes before the value, its 4 and the 0x99 after it: patching must not change the
    // length.
    ASSERT_EQ(bytes.size(), size_t(at + 5));
    const uint8_t patched[] = {0xd4, 0xc3, 0xb2, 0xa1, 0x99};
    EXPECT_EQ(std::memcmp(bytes.data() + at, patched, 5), 0);
    // The 4 and 5 are the loop's own bytes, which show that the patch stopped after four.
    const uint8_t head[] = {0x0d, 0xf0, 0xad, 0x0b, 4, 5};
    EXPECT_EQ(std::memcmp(bytes.data(), head, 6), 0);
}

// A patch of bytes already flushed costs one write of the sink, not one per byte.
TEST(OutStream, APatchOutsideTheBufferIsOneWriteOfTheSink)
{
    struct Case {
        int64_t at;
        int32_t outside; // bytes of the patch before the buffer
    };
    const int64_t flushed = kj::OutStream::kBufferSize;
    // The part outside is the smaller of 4 and flushed - at. At flushed - 3, three bytes go to the
    // sink and the fourth is changed in the buffer.
    const Case cases[] = {{0, 4}, {flushed - 4, 4}, {flushed - 3, 3}, {flushed - 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        RecordingOutStream out;
        // The first buffer's worth goes out in one write and eight bytes stay behind, so the
        // patches below meet the boundary from either side.
        for (int64_t i = 0; i < flushed + 8; ++i)
            out.writeU8(uint8_t(i));
        ASSERT_EQ(out.calls.size(), 1u);
        out.writeU32At(c.at, 0xa1b2c3d4u);
        ASSERT_EQ(out.calls.size(), 2u);
        EXPECT_EQ(out.calls[1].position, c.at);
        EXPECT_EQ(out.calls[1].count, c.outside);
        // Needed before comparing, since the patched bytes inside the buffer have not reached the
        // sink yet.
        out.flush();
        const uint8_t patched[] = {0xd4, 0xc3, 0xb2, 0xa1};
        EXPECT_EQ(std::memcmp(out.bytes.data() + c.at, patched, 4), 0);
    }
}

TEST(OutStream, PatchInsideTheBufferDoesNotTouchTheSink)
{
    RecordingOutStream out;
    out.writeU32(1);
    out.writeU32(2);
    out.writeU32At(4, 0x55);
    EXPECT_TRUE(out.calls.empty());
    out.flush();
    const char expected[] = {1, 0, 0, 0, 0x55, 0, 0, 0};
    // The length is given because the expected bytes contain zeros, which would end a plain C
    // string.
    EXPECT_EQ(out.bytes, std::string(expected, 8));
}

TEST(MemoryOutStream, LengthIsTheHighWaterMarkOrThePosition)
{
    kj::MemoryOutStream out;
    // Enlarges the storage but not the count, so a length taken from the capacity would be 1 MiB
    // instead of 20004.
    out.getArray().reserve(1 << 20);
    std::string bytes = patternBytes(20000);
    out.write(bytes.data(), 20000);
    out.writeU32(7);
    // Asked before the flush too: bytes still in the buffer count towards the length.
    EXPECT_EQ(out.getLength(), 20004);
    out.flush();
    EXPECT_EQ(out.getLength(), 20004);
    ASSERT_EQ(out.getArray().count(), 20004);
    EXPECT_EQ(std::memcmp(out.getArray().data(), bytes.data(), 20000), 0);
    EXPECT_EQ(out.getArray()[20000], 7);
}

TEST(MemoryOutStream, WritingPastTheEndZeroFillsTheGap)
{
    kj::MemoryOutStream out;
    // Calls the hook directly, past the buffer. Two bytes at 6 in an empty array make it 8 long,
    // with 0 to 5 filled with zeros; the write at 0 that follows must not shorten it.
    EXPECT_TRUE(out.writeAt("xy", 6, 2));
    EXPECT_TRUE(out.writeAt("ab", 0, 2));
    ASSERT_EQ(out.getArray().count(), 8);
    EXPECT_EQ(std::memcmp(out.getArray().data(), "ab\0\0\0\0xy", 8), 0);
}

TEST(MemoryOutStream, TheGapIsZeroedOverStaleStorage)
{
    // Storage the array keeps from earlier bytes must not show through a gap.
    kj::MemoryOutStream out;
    out.getArray().resize(16);
    std::memset(out.getArray().data(), 0xee, 16);
    // Shrinking to 2 leaves 0xee in the storage behind the end. The write at 6 must then clear
    // positions 2 to 5 itself, as memory that has been used before does not come back zeroed.
    out.getArray().resize(2);
    EXPECT_TRUE(out.writeAt("xy", 6, 2));
    ASSERT_EQ(out.getArray().count(), 8);
    EXPECT_EQ(std::memcmp(out.getArray().data(), "\xee\xee\0\0\0\0xy", 8), 0);
    // A write that starts inside the bytes and runs past them keeps those before it.
    EXPECT_TRUE(out.writeAt("123", 7, 3));
    // 7 + 3 = 10: the 'y' at 7 is replaced, and the 'x' at 6 stays.
    ASSERT_EQ(out.getArray().count(), 10);
    EXPECT_EQ(std::memcmp(out.getArray().data(), "\xee\xee\0\0\0\0x123", 10), 0);
}

// Files

TEST(FileStream, WriteThenReadBack)
{
    TempDir dir;
    std::string path = dir.file("data.bin");
    std::string bytes = patternBytes(50000);
    {
        kj::FileOutStream out(path.c_str());
        EXPECT_EQ(out.getName(), path.c_str());
        // Four bytes in front shift the big block off the start of the file, so writing and
        // reading both mix a small value with a large block: 4 + 50000 = 50004.
        out.writeU32(0xdeadbeef);
        out.write(bytes.data(), int32_t(bytes.size()));
        out.close();
    }
    kj::FileInStream in(path.c_str());
    EXPECT_EQ(in.getSize(), 50004);
    EXPECT_EQ(in.readU32(), 0xdeadbeefu);
    std::vector<char> back(50000);
    EXPECT_EQ(in.read(back.data(), 50000), 50000);
    EXPECT_EQ(std::memcmp(back.data(), bytes.data(), 50000), 0);
}

TEST(FileStream, DestructorFlushes)
{
    TempDir dir;
    std::string path = dir.file("flushed.txt");
    {
        kj::FileOutStream out(path.c_str());
        // Neither flushed nor closed, so the bytes reach the file through the destructor alone.
        out.write("kept", 4);
    }
    EXPECT_EQ(readFileBytes(path), "kept");
}

TEST(FileStream, CreatesOneDirectoryLevel)
{
    TempDir dir;
    std::string nested = dir.file("a/b/c.txt");
    // With "a" in place just "b" is missing, and the stream creates it. In the second half both
    // "p" and "p/q" are missing, which is one level too many, and the constructor throws.
    std::filesystem::create_directory(dir.file("a"));
    {
        kj::FileOutStream out(nested.c_str());
        out.write("x", 1);
    }
    EXPECT_EQ(readFileBytes(nested), "x");

    std::string deeper = dir.file("p/q/r.txt");
    try {
        kj::FileOutStream out(deeper.c_str());
        FAIL() << "no exception";
    } catch (const kj::IOException& e) {
        EXPECT_EQ(std::string(e.what()), "unable to open file '" + deeper + "'");
    }
}

TEST(FileStream, OpeningAMissingFileThrows)
{
    TempDir dir;
    std::string missing = dir.file("missing.txt");
    try {
        kj::FileInStream in(missing.c_str());
        FAIL() << "no exception";
    } catch (const kj::IOException& e) {
        EXPECT_EQ(std::string(e.what()), "unable to open file '" + missing + "'");
    }
    // An empty name gives the directory itself, which must be refused when opened and not first
    // when read.
    EXPECT_THROW(kj::FileInStream in(dir.file("").c_str()), kj::IOException); // a directory
}

// A source that delivers fewer bytes than it claims gives the text of what arrived, and the
// claim costs no memory.
TEST(InStream, ReadAllTextTakesMemoryForTheBytesThatArrive)
{
    struct Case {
        const char* what;
        int delivered;
        int64_t claimed;
    };
    const Case cases[] = {
        {"claims 2 GiB", 1000, int64_t(INT32_MAX) - 1},
        {"ends in a later block", 150000, 200000},
        {"ends at a block edge", kj::InStream::kTextFirstBlock, 3 * kj::InStream::kTextFirstBlock},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes(size_t(c.delivered), 'x');
        // A leading carriage return checks that dropping still works when the source runs short;
        // the expected text is the bytes without it.
        bytes[0] = '\r';
        CountingInStream in(bytes, c.claimed);
        // Started after the source has copied its bytes, and read before the comparison builds
        // strings, so the total covers little besides readAllText itself.
        kj::AllocationCounter counter;
        kj::String text = in.readAllText();
        uint64_t allocated = counter.bytes();
        EXPECT_EQ(std::string(text.cStr(), size_t(text.length())), bytes.substr(1));
        if (kj::allocationCountingAvailable()) {
            // For the first case the limit is 8 * 1000 + 1048576 = 1056576 bytes, far below the 2
            // GiB claimed, so reserving by the claimed size fails the test.
            EXPECT_LT(allocated, uint64_t(8 * c.delivered + (1 << 20)));
        }
    }
}

// So does a string whose length the claimed size allows but the bytes do not back.
TEST(InStream, ReadStringTakesMemoryForTheBytesThatArrive)
{
    // Below the claimed size of 2147483646, so the length check lets it pass and the shortage
    // shows only while reading. The result is then the 1000 bytes that came, not an exception.
    const uint32_t length = 2000000000u;
    std::string bytes(4 + 1000, 'y');
    std::memcpy(bytes.data(), &length, 4);
    CountingInStream in(bytes, int64_t(INT32_MAX) - 1);
    kj::AllocationCounter counter;
    kj::String text = in.readString();
    uint64_t allocated = counter.bytes();
    EXPECT_EQ(std::string(text.cStr(), size_t(text.length())), std::string(1000, 'y'));
    if (kj::allocationCountingAvailable()) {
        EXPECT_LT(allocated, uint64_t(1 << 20));
    }
}

// A text the source proves it holds is read into one block of its size.
TEST(InStream, ProvenTextIsReadInOneAllocation)
{
    // Five first blocks long, so a text read in growing pieces would need more allocations than
    // the test allows.
    std::string bytes(5 * kj::InStream::kTextFirstBlock, 'z');
    // A stored string in the middle of the text, a length of 5 and its bytes, for the readString
    // case, which seeks to 100 first.
    std::memcpy(bytes.data() + 100, "\x05\0\0\0hello", 9);
    struct Case {
        const char* what;
        std::function<kj::String(kj::InStream&)> read;
        int32_t length;
    };
    const Case cases[] = {
        {"readAllText", [](kj::InStream& in) { return in.readAllText(); }, int32_t(bytes.size())},
        {"readString", [](kj::InStream& in) { in.seek(100, kj::SeekOrigin::Begin); return in.readString(); }, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kj::MemoryInStream in(bytes.data(), int32_t(bytes.size()));
        kj::AllocationCounter counter;
        kj::String text = c.read(in);
        uint64_t allocations = counter.count();
        EXPECT_EQ(text.length(), c.length);
        if (kj::allocationCountingAvailable()) {
            // The block and the string made of it (a short string stays inline).
            EXPECT_LE(allocations, c.length > 123 ? 2u : 1u);
        }
    }
}

TEST(FileStream, BackslashesInPathsAreSeparators)
{
    TempDir dir;
    std::string path = dir.file("sub\\file.txt");
    {
        kj::FileOutStream out(path.c_str());
        out.write("ok", 2);
    }
    // Looked up with a forward slash through the standard library: the backslash must have made a
    // folder, not become part of a file name. The stream's own name keeps the backslash.
    EXPECT_EQ(readFileBytes(dir.file("sub/file.txt")), "ok");
    kj::FileInStream in(path.c_str());
    EXPECT_EQ(in.getName(), path.c_str());
    EXPECT_STREQ(in.readAllText().cStr(), "ok");
}

// A lost write must never look like success.
TEST(FileStream, FailedWritesThrow)
{
    // On Linux this device opens normally and fails every write for lack of space; systems without
    // it skip the test.
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    const char* message = "unable to write file '/dev/full'";
    {
        kj::FileOutStream out("/dev/full");
        // Small enough to stay in the buffer, so the error cannot show before close.
        out.write("small", 5);
        try {
            out.close();
            FAIL() << "no exception";
        } catch (const kj::IOException& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
    {
        kj::FileOutStream out("/dev/full");
        out.write("abc", 3);
        EXPECT_THROW(out.flush(), kj::IOException);
        EXPECT_TRUE(out.hasWriteFailed());
        // The failure stays: a later flush or close does not report success.
        EXPECT_THROW(out.flush(), kj::IOException);
        EXPECT_THROW(out.close(), kj::IOException);
    }
    {
        kj::FileOutStream out("/dev/full");
        // One byte too many for the buffer, so the write goes straight to the file and throws
        // itself.
        std::string big = patternBytes(kj::OutStream::kBufferSize + 1);
        EXPECT_THROW(out.write(big.data(), int32_t(big.size())), kj::IOException);
    }
    {
        kj::FileOutStream out("/dev/full");
        // The loop runs kBufferSize + 1 times: the extra byte no longer fits, so a one-byte write
        // has to report the failed flush.
        EXPECT_THROW(
            {
                for (int i = 0; i <= kj::OutStream::kBufferSize; ++i)
                    out.writeU8(1);
            },
            kj::IOException);
    }
    {
        // The destructor cannot throw; it logs instead.
        testing::internal::CaptureStderr();
        {
            kj::FileOutStream out("/dev/full");
            out.write("lost", 4);
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(message) + "\n");
    }
}

TEST(OutStream, FailedSinkWritesThrow)
{
    RecordingOutStream out;
    out.writeU32(1);
    out.flush();
    // Leaves one value in the sink and one waiting in the buffer, so the patch at 0 can be made
    // only through the sink.
    out.writeU32(2);
    out.fail = true;
    EXPECT_THROW(out.writeU32At(0, 5), kj::IOException); // bytes before the buffer go to the sink
    try {
        out.flush();
        FAIL() << "no exception";
    } catch (const kj::IOException& e) {
        EXPECT_STREQ(e.what(), "unable to write file 'recording'");
    }
    out.fail = false;
    // The sink works again, but bytes may already be lost, so the stream keeps reporting failure.
    EXPECT_THROW(out.flush(), kj::IOException);
}

// Text

TEST(TextReader, LineEnds)
{
    struct Case {
        std::string bytes;
        // What readLine returns and the text it leaves. An empty line gives false just as the end
        // does, so false alone does not mean the end. A line too long for the buffer comes in
        // pieces: 1500 characters as 1023 and 477.
        std::vector<std::pair<bool, std::string>> lines;
    } cases[] = {
        {"x\r\n\r\ny", {{true, "x"}, {false, ""}, {true, "y"}, {false, ""}}},
        {"a\nb\n", {{true, "a"}, {true, "b"}, {false, ""}}},
        {"a\rb\r", {{true, "ab"}, {false, ""}}},
        {"", {{false, ""}}},
        {std::string(1500, 'z') + "\nq",
         {{true, std::string(1023, 'z')}, {true, std::string(477, 'z')}, {true, "q"}, {false, ""}}},
    };
    for (const Case& c : cases) {
        kj::MemoryInStream in(c.bytes.data(), int32_t(c.bytes.size()));
        kj::TextReader reader(&in);
        for (size_t i = 0; i < c.lines.size(); ++i) {
            char buffer[kj::TextReader::kLineBufferSize];
            // Overwrites the previous line, so old text left in the buffer cannot pass for a
            // result.
            std::memset(buffer, '#', sizeof(buffer));
            EXPECT_EQ(reader.readLine(buffer), c.lines[i].first) << c.bytes.substr(0, 20) << " line " << i;
            EXPECT_EQ(std::string(buffer), c.lines[i].second) << c.bytes.substr(0, 20) << " line " << i;
        }
    }
}

TEST(TextWriter, LineEnds)
{
    struct Case {
        const char* text;
        // Counts characters of the source, not bytes written: "ab\ncd" with a limit of 3 writes
        // the four bytes "ab\r\n". A line feed gets a carriage return in front unless one is there
        // already or it is the very first character.
        int32_t maxLength;
        std::string written;
    } cases[] = {
        {"a\nb\r\nd", 100, "a\r\nb\r\nd"},
        {"\nx", 100, "\nx"},
        {"\n\n", 100, "\n\r\n"},
        {"done\r\n", 100, "done\r\n"},
        {"abcdef", 3, "abc"},
        {"ab\ncd", 3, "ab\r\n"},
        {"", 10, ""},
    };
    for (const Case& c : cases) {
        kj::MemoryOutStream out;
        kj::TextWriter writer(&out);
        writer.write(c.text, c.maxLength);
        out.flush();
        // Built with a length, as the array has no terminator.
        std::string got(reinterpret_cast<const char*>(out.getArray().data()), size_t(out.getArray().count()));
        EXPECT_EQ(got, c.written) << c.text;
    }
}

TEST(TextStream, WrittenLinesReadBack)
{
    TempDir dir;
    std::string path = dir.file("lines.txt");
    {
        kj::FileOutStream out(path.c_str());
        kj::TextWriter writer(&out);
        writer.write("first\nsecond\n\nfourth", 1000);
        out.close();
    }
    EXPECT_EQ(readFileBytes(path), "first\r\nsecond\r\n\r\nfourth");
    kj::FileInStream in(path.c_str());
    kj::TextReader reader(&in);
    char line[kj::TextReader::kLineBufferSize];
    EXPECT_TRUE(reader.readLine(line));
    EXPECT_STREQ(line, "first");
    EXPECT_TRUE(reader.readLine(line));
    EXPECT_STREQ(line, "second");
    // The blank line gives false with "fourth" still to come, so a loop that stops at the first
    // false would lose the rest of the file.
    EXPECT_FALSE(reader.readLine(line));
    EXPECT_TRUE(reader.readLine(line));
    EXPECT_STREQ(line, "fourth");
    EXPECT_FALSE(reader.readLine(line));
}

} // namespace
