#pragma once
// kj::InStream and kj::OutStream: buffered, positioned byte streams over a source or sink that
// reads or writes a block at an absolute position. Multi-byte values are little-endian.
#include "engine/core/String.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace kj {

static_assert(std::endian::native == std::endian::little, "streams copy little-endian values as they are");

enum class SeekOrigin : int32_t {
    Begin = 0,
    Current = 1,
    End = 2,
};

enum class StreamMode : int32_t {
    In = 0,
    Out = 1,
};

// A buffered reader. A subclass supplies the source through the virtual operations; readAt is
// the block hook that refills the buffer and serves large block reads directly.
class InStream {
public:
    static constexpr int32_t kBufferSize = 16384;
    // The first block of readString and readAllText at least (more when the source proves more
    // bytes); each later one is as large as what was read so far.
    static constexpr int32_t kTextFirstBlock = 65536;

    InStream() noexcept;
    InStream(const InStream&) = delete;
    InStream& operator=(const InStream&) = delete;
    virtual ~InStream();

    // File path, zip entry path or "<memory>".
    virtual const String& getName() const = 0;
    virtual bool canSeek() const = 0;
    // Total size in bytes.
    virtual int64_t getSize() const = 0;
    // The part of getSize() the source is known to hold before it is read: all of it for a block
    // in memory or a file on disk, none where the size is only claimed (a zip entry's header).
    // Readers size their allocations by this, not by getSize().
    virtual int64_t getProvenSize() const { return 0; }
    // Releases the source; the stream is not read again afterwards.
    virtual void close() = 0;
    // Copies up to count bytes from the absolute position into destination; returns the number
    // copied: 0 at or past the end, or when the source fails. Never throws at the end.
    virtual int32_t readAt(void* destination, int64_t position, int32_t count) = 0;

    // The next byte; throws kj::IOException at the end of the stream.
    uint8_t readU8()
    {
        if (m_cursor < m_count)
            return m_data[m_cursor++];
        return refillAndReadU8();
    }
    uint32_t readU32()
    {
        if (m_count - m_cursor >= 4) {
            uint32_t value;
            std::memcpy(&value, m_data + m_cursor, 4);
            m_cursor += 4;
            return value;
        }
        return readU32Slow();
    }
    uint64_t readU64();
    // Copies up to count bytes; short only at the end of the stream. Never throws.
    int32_t read(void* destination, int32_t count)
    {
        if (count > 0 && count <= m_count - m_cursor) {
            std::memcpy(destination, m_data + m_cursor, std::size_t(count));
            m_cursor += count;
            return count;
        }
        return readSlow(destination, count);
    }
    // An unsigned 32-bit length, then that many characters (fewer when the bytes end first;
    // memory is taken as they arrive, not for the length).
    String readString();
    bool seek(int64_t offset, SeekOrigin origin);
    // The whole stream without carriage returns; the position is left where it was. The text
    // ends where the bytes do when fewer arrive than getSize() claims; memory is taken as they
    // arrive, not for the claim.
    String readAllText();

    int64_t getPosition() const noexcept { return m_bufferStart + m_cursor; }

    // The bytes already buffered past the position (the rest of the source when it is read in
    // place), for a reader that checks many values at once; returns how many there are.
    int32_t bufferedBytes(const uint8_t*& bytes) const noexcept
    {
        bytes = m_data + m_cursor;
        return m_count - m_cursor;
    }
    // Consumes count of the bytes bufferedBytes offered.
    void skipBuffered(int32_t count) noexcept { m_cursor += count; }

protected:
    // For a source that is one block in memory, alive as long as the stream: reads take the
    // bytes from it directly instead of copying them through the buffer.
    void readInPlace(const uint8_t* bytes, int32_t count) noexcept;

private:
    // Fills the buffer from the refill position on: the cursor at its start, the count what came.
    void refill();
    uint8_t refillAndReadU8();
    // Reads up to count bytes into chars, growing it only once the bytes before have arrived, so
    // a size or length the source cannot back costs no memory. Returns the bytes read.
    int32_t readGrowing(Array<char>& chars, int32_t count);
    uint32_t readU32Slow();
    int32_t readSlow(void* destination, int32_t count);

    int32_t m_cursor = 0;
    int32_t m_count = 0;
    int64_t m_bufferStart = 0;
    int64_t m_refillPosition = 0;
    // What the cursor reads: m_buffer, or the whole source when it is read in place.
    const uint8_t* m_data = m_buffer;
    bool m_inPlace = false;
    uint8_t m_buffer[kBufferSize];
};

// A buffered writer. A subclass supplies the sink through the virtual operations; writeAt is
// the block hook that receives flushed bytes and large block writes directly. A writeAt that
// fails makes the stream throw kj::IOException from the call that handed it the bytes, and from
// every later flush, so a lost write is never taken for success.
class OutStream {
public:
    static constexpr int32_t kBufferSize = 65536;

    OutStream() noexcept;
    OutStream(const OutStream&) = delete;
    OutStream& operator=(const OutStream&) = delete;
    virtual ~OutStream();

    // File path or "<memory>".
    virtual const String& getName() const = 0;
    virtual bool canSeek() const = 0;
    // Flushes and releases the sink.
    virtual void close() = 0;
    // Writes count bytes at the absolute position; true when all were written.
    virtual bool writeAt(const void* source, int64_t position, int32_t count) = 0;

    void writeU8(uint8_t value)
    {
        if (m_count >= kBufferSize)
            flush();
        m_buffer[m_count++] = value;
    }
    void writeU16(uint16_t value);
    void writeI16(int16_t value);
    void writeU32(uint32_t value)
    {
        if (m_count + 4 <= kBufferSize) {
            std::memcpy(m_buffer + m_count, &value, 4);
            m_count += 4;
            return;
        }
        writeU32Slow(value);
    }
    void writeI32(int32_t value) { writeU32(uint32_t(value)); }
    void writeU64(uint64_t value);
    // Always true; failures of the sink throw kj::IOException.
    bool write(const void* source, int32_t count)
    {
        if (count > 0 && count <= kBufferSize && m_count + count <= kBufferSize) {
            std::memcpy(m_buffer + m_count, source, std::size_t(count));
            m_count += count;
            return true;
        }
        return writeSlow(source, count);
    }
    // Overwrites the four bytes at a position already written.
    void writeU32At(int64_t position, uint32_t value)
    {
        if (!writeU32AtInBuffer(position, value))
            writeU32AtSlow(position, value);
    }
    // The same when all four bytes are still in the buffer (nothing reaches the sink, so nothing
    // can fail); false, changing nothing, otherwise.
    bool writeU32AtInBuffer(int64_t position, uint32_t value) noexcept
    {
        if (position < m_bufferStart || position + 4 > m_bufferStart + m_count)
            return false;
        std::memcpy(m_buffer + (position - m_bufferStart), &value, 4);
        return true;
    }
    // Hands the buffered bytes to writeAt.
    void flush();

    // The room left in the buffer, for a writer that fills many values at once; returns how many
    // bytes there are.
    int32_t bufferRoom(uint8_t*& bytes) noexcept
    {
        bytes = m_buffer + m_count;
        return kBufferSize - m_count;
    }
    // Takes count bytes of the room bufferRoom offered as written.
    void commitBuffered(int32_t count) noexcept { m_count += count; }

    int64_t getPosition() const noexcept { return m_bufferStart + m_count; }
    // The larger of the high-water mark and the current position.
    int64_t getLength() const noexcept
    {
        return m_highWater > getPosition() ? m_highWater : getPosition();
    }
    // True once a write to the sink has failed.
    bool hasWriteFailed() const noexcept { return m_writeFailed; }

protected:
    // Flush for destructors: a failure is logged, not thrown.
    void flushQuietly() noexcept;

private:
    void writeU32Slow(uint32_t value);
    bool writeSlow(const void* source, int32_t count);
    void writeU32AtSlow(int64_t position, uint32_t value);
    void writeToSink(const void* source, int64_t position, int32_t count);
    void throwWriteFailed() const;

    int32_t m_count = 0;
    int64_t m_bufferStart = 0;
    int64_t m_highWater = 0;
    bool m_writeFailed = false;
    uint8_t m_buffer[kBufferSize];
};

} // namespace kj
