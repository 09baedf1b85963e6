/*
 * Buffers bytes between callers and a source or sink addressed by absolute position. Reading works
 * on a window: the cursor walks m_count bytes that begin at m_bufferStart, and m_refillPosition,
 * kept equal to the window's end, is where the next readAt starts. Writing mirrors this, with
 * m_bufferStart + m_count as the position and writeToSink as the way to writeAt. The header's
 * inline calls handle what fits the buffer and fall back to the slow methods here. A failed write
 * sets a flag that flush turns into an exception.
 */
#include "engine/io/Stream.h"

#include "engine/core/Exception.h"
#include "engine/io/Log.h"

#include <cstring>

namespace kj {

// InStream

InStream::InStream() noexcept
{
    std::memset(m_buffer, 0, sizeof(m_buffer));
}

InStream::~InStream() = default;

// Makes the whole block the window, so no refill runs and the position equals the cursor. A null
// block counts as empty whatever count says.
void InStream::readInPlace(const uint8_t* bytes, int32_t count) noexcept
{
    m_data = bytes;
    m_inPlace = true;
    m_bufferStart = 0;
    m_cursor = 0;
    m_count = bytes ? count : 0;
    m_refillPosition = m_count;
}

void InStream::refill()
{
    m_bufferStart = m_refillPosition;
    const int32_t got = readAt(m_buffer, m_refillPosition, kBufferSize);
    // A negative result counts as nothing read; the refill position then stays put, and a later
    // read asks for the same place again.
    m_count = got > 0 ? got : 0;
    m_cursor = 0;
    m_refillPosition += m_count;
}

uint8_t InStream::refillAndReadU8()
{
    if (m_cursor == m_count && !m_inPlace)
        refill();
    if (m_cursor < m_count)
        return m_data[m_cursor++];
    throw IOException(String::format("%s: reading past end-of-file (size = %i bytes)", getName().cStr(),
                                     int(getSize())));
}

// Going byte by byte lets the value straddle a refill. Bytes 78 56 34 12 (hex) give 0x12345678.
uint32_t InStream::readU32Slow()
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= uint32_t(readU8()) << (8 * i);
    return value;
}

uint64_t InStream::readU64()
{
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value |= uint64_t(readU8()) << (8 * i);
    return value;
}

int32_t InStream::readSlow(void* destination, int32_t count)
{
    if (count <= 0)
        return 0;
    uint8_t* out = static_cast<uint8_t*>(destination);
    int32_t take = m_count - m_cursor;
    if (take > count)
        take = count;
    if (take > 0) {
        std::memcpy(out, m_data + m_cursor, size_t(take));
        m_cursor += take;
    } else {
        take = 0;
    }
    int32_t got = 0;
    // With 10 bytes buffered, a request for 100 takes those 10, refills and copies 90 more. A
    // request for 20000 still lacks 19990, which is not below 16384, so they go straight to the
    // destination.
    if (count > take && !m_inPlace && count - take < kBufferSize && canSeek()) {
        // A small read goes through the buffer, so that the reads after it find their bytes
        // there instead of each calling readAt. (A source that cannot seek, a zip entry, hands
        // out its bytes in order whatever the position: it keeps reading only what is asked.)
        refill();
        got = m_count < count - take ? m_count : count - take;
        std::memcpy(out + take, m_buffer, size_t(got));
        m_cursor = got;
    } else if (count > take && !m_inPlace) {
        got = readAt(out + take, m_refillPosition, count - take);
        if (got < 0)
            got = 0;
        m_cursor = m_count = 0;
        m_refillPosition += got;
        m_bufferStart = m_refillPosition;
    }
    return take + got;
}

String InStream::readString()
{
    uint32_t length = readU32();
    // The length is checked against what is left before memory is taken for the text.
    int64_t remaining = getSize() - getPosition();
    if (int64_t(length) > remaining || length > uint32_t(INT32_MAX - 1))
        throw IOException(String::format("%s: invalid string length %u (size = %i bytes)", getName().cStr(),
                                         length, int(getSize())));
    Array<char> chars;
    int32_t got = readGrowing(chars, int32_t(length));
    return String(chars.data() ? chars.data() : "", got);
}

int32_t InStream::readGrowing(Array<char>& chars, int32_t count)
{
    // Bytes the source is known to hold are taken in the first block: one allocation for a text
    // in memory or on disk.
    const int64_t proven = getProvenSize() - getPosition();
    const int32_t first = proven > kTextFirstBlock ? (proven < count ? int32_t(proven) : count) : kTextFirstBlock;
    int32_t got = 0;
    while (got < count) {
        // A count of 300000 with nothing proven is read as 65536, 65536, 131072 and 37856 bytes.
        int32_t block = got > first ? got : first;
        int32_t want = count - got < block ? count - got : block;
        chars.resize(got + want);
        int32_t arrived = read(chars.data() + got, want);
        got += arrived;
        // After a short read chars is longer than the bytes that arrived, so callers must go by
        // the returned count.
        if (arrived < want)
            break;
    }
    return got;
}

bool InStream::seek(int64_t offset, SeekOrigin origin)
{
    int64_t target;
    switch (origin) {
    case SeekOrigin::Begin:
        target = offset;
        break;
    case SeekOrigin::Current:
        target = m_bufferStart + m_cursor + offset;
        break;
    case SeekOrigin::End:
        target = getSize() + offset;
        break;
    default:
        print_message("invalid seek mode");
        return false;
    }
    int64_t inBuffer = target - m_bufferStart;
    if (m_inPlace) {
        // The whole source is the window: its end included, nothing outside it.
        if (inBuffer < 0 || inBuffer > m_count)
            return false;
        m_cursor = int32_t(inBuffer);
        return true;
    }
    // A target inside the window just moves the cursor. One at the window's end goes on below,
    // which empties the window and leaves the refill to the next read.
    if (inBuffer >= 0 && inBuffer < m_count) {
        m_cursor = int32_t(inBuffer);
        return true;
    }
    int64_t position = getPosition();
    m_cursor = m_count = 0;
    if (target < 0 || target > getSize()) {
        // A failed seek leaves the stream where it was, with an empty buffer.
        m_bufferStart = m_refillPosition = position;
        return false;
    }
    m_bufferStart = m_refillPosition = target;
    return true;
}

String InStream::readAllText()
{
    int64_t position = getPosition();
    int64_t size = getSize();
    if (size > int64_t(INT32_MAX - 1))
        throw IOException(String::format("%s: too large to read as text", getName().cStr()));
    int32_t n = int32_t(size);
    if (n <= 0)
        return String();
    Array<char> chars;
    seek(0, SeekOrigin::Begin);
    int32_t got = readGrowing(chars, n);
    seek(position, SeekOrigin::Begin);
    String text(chars.data(), got);
    text.removeChar('\r');
    return text;
}

// OutStream

OutStream::OutStream() noexcept
{
    std::memset(m_buffer, 0, sizeof(m_buffer));
}

OutStream::~OutStream() = default;

void OutStream::throwWriteFailed() const
{
    throw IOException(String::format("unable to write file '%s'", getName().cStr()));
}

void OutStream::writeToSink(const void* source, int64_t position, int32_t count)
{
    // The flag is not cleared again, so a later success cannot hide an earlier loss.
    if (!writeAt(source, position, count))
        m_writeFailed = true;
}

void OutStream::writeU16(uint16_t value)
{
    for (int i = 0; i < 2; ++i)
        writeU8(uint8_t(value >> (8 * i)));
}

void OutStream::writeI16(int16_t value)
{
    writeU16(uint16_t(value));
}

void OutStream::writeU32Slow(uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        writeU8(uint8_t(value >> (8 * i)));
}

void OutStream::writeU64(uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        writeU8(uint8_t(value >> (8 * i)));
}

bool OutStream::writeSlow(const void* source, int32_t count)
{
    if (count <= 0)
        return true;
    if (m_count + count <= kBufferSize) {
        std::memcpy(m_buffer + m_count, source, size_t(count));
        m_count += count;
        return true;
    }
    // Older bytes go out first to keep the order. With 60000 buffered, 10000 more exceed 65536:
    // the 60000 are flushed and the 10000 start a new buffer.
    if (m_count > 0)
        flush();
    if (count <= kBufferSize) {
        std::memcpy(m_buffer, source, size_t(count));
        m_count = count;
    } else {
        writeToSink(source, m_bufferStart, count);
        m_bufferStart += count;
        if (m_highWater < m_bufferStart)
            m_highWater = m_bufferStart;
        if (m_writeFailed)
            throwWriteFailed();
    }
    return true;
}

// Patches without moving the position. If the buffer starts at 100 and position is 98, the first
// two bytes go to the sink as one run and the last two land in m_buffer[0] and m_buffer[1].
void OutStream::writeU32AtSlow(int64_t position, uint32_t value)
{
    int64_t bufferEnd = m_bufferStart + m_count;
    uint8_t bytes[4];
    std::memcpy(bytes, &value, 4);
    // The bytes outside the buffer go to the sink in one write per run of them.
    int i = 0;
    while (i < 4) {
        int64_t at = position + i;
        if (at >= m_bufferStart && at < bufferEnd) {
            m_buffer[at - m_bufferStart] = bytes[i++];
            continue;
        }
        int run = 1;
        while (i + run < 4 && !(position + i + run >= m_bufferStart && position + i + run < bufferEnd))
            ++run;
        writeToSink(bytes + i, at, run);
        i += run;
    }
    if (m_writeFailed)
        throwWriteFailed();
}

void OutStream::flush()
{
    if (m_count > 0) {
        writeToSink(m_buffer, m_bufferStart, m_count);
        m_bufferStart += m_count;
        if (m_highWater < m_bufferStart)
            m_highWater = m_bufferStart;
        // Emptied before a failure is thrown, so refused bytes are not offered again.
        m_count = 0;
    }
    if (m_writeFailed)
        throwWriteFailed();
}

// Has to be called from the subclass's destructor: once ~OutStream runs, the override of writeAt
// is gone.
void OutStream::flushQuietly() noexcept
{
    try {
        flush();
    } catch (const Exception& e) {
        print_message("%s\n", e.what());
    } catch (...) {
    }
}

} // namespace kj
