/*
 * Streams over memory: the input side reads a block it does not own, which must outlive the
 * stream, and the output side writes into an array that grows on demand.
 */
#include "engine/io/MemoryStream.h"

#include <cstring>
#include <utility>

namespace kj {

namespace {

const String& memoryInName()
{
    // Built on first use, so even a stream created during static initialisation finds it.
    static const String name("<memory>");
    return name;
}

const String& memoryOutName()
{
    static const String name("<memory>");
    return name;
}

} // namespace

// MemoryInStream

MemoryInStream::MemoryInStream(const void* bytes, int32_t count)
    : m_bytes(static_cast<const uint8_t*>(bytes)), m_size(bytes && count > 0 ? count : 0)
{
    readInPlace(m_bytes, m_size);
}

MemoryInStream::MemoryInStream(const void* bytes, int32_t count, String name) : MemoryInStream(bytes, count)
{
    m_name = std::move(name);
}

MemoryInStream::~MemoryInStream() = default;

const String& MemoryInStream::getName() const
{
    return m_name.isEmpty() ? memoryInName() : m_name;
}

int32_t MemoryInStream::readAt(void* destination, int64_t position, int32_t count)
{
    if (position < 0 || position >= m_size || count <= 0)
        return 0;
    // The cast loses nothing, since position is below m_size here. With size 10, reading 5 at
    // position 8 returns 2.
    int32_t available = m_size - int32_t(position);
    int32_t take = count < available ? count : available;
    std::memcpy(destination, m_bytes + position, size_t(take));
    return take;
}

// MemoryOutStream

MemoryOutStream::MemoryOutStream() noexcept = default;

MemoryOutStream::~MemoryOutStream()
{
    // Flushed here, while m_array still exists and virtual calls still reach this class's writeAt.
    flushQuietly();
}

const String& MemoryOutStream::getName() const
{
    return memoryOutName();
}

bool MemoryOutStream::writeAt(const void* source, int64_t position, int32_t count)
{
    if (position < 0 || count < 0 || position + count > int64_t(INT32_MAX))
        return false;
    int32_t end = int32_t(position) + count;
    int32_t oldCount = m_array.count();
    // A write inside the existing bytes leaves the size alone. With 4 bytes held, writing 3 at
    // position 6 grows the array to 9 and zeroes bytes 4 and 5.
    if (end > oldCount) {
        m_array.resizeForOverwrite(end);
        // Only a gap before the new bytes needs zeros: the rest is copied over below.
        if (position > oldCount)
            std::memset(m_array.data() + oldCount, 0, size_t(position - oldCount));
    }
    // An empty write never touches source, though one placed past the end has still extended the
    // array with zeros.
    if (count > 0)
        std::memcpy(m_array.data() + position, source, size_t(count));
    return true;
}

} // namespace kj
