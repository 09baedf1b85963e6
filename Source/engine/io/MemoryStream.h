#pragma once
// Memory streams, named "<memory>" (an input stream may be given the name of its file).
#include "engine/core/Array.h"
#include "engine/io/Stream.h"

namespace kj {

// Reads a block the creator keeps alive.
class MemoryInStream : public InStream {
public:
    MemoryInStream(const void* bytes, int32_t count);
    // Named by name (a file the bytes were read from), so that a damage found in them names it.
    MemoryInStream(const void* bytes, int32_t count, String name);
    ~MemoryInStream() override;

    const String& getName() const override;
    bool canSeek() const override { return true; }
    int64_t getSize() const override { return m_size; }
    int64_t getProvenSize() const override { return m_size; }
    void close() override {}
    int32_t readAt(void* destination, int64_t position, int32_t count) override;

private:
    const uint8_t* m_bytes = nullptr;
    int32_t m_size = 0;
    String m_name;
};

// Collects everything flushed in an owned byte array. Writing past the end zero-fills the gap.
class MemoryOutStream : public OutStream {
public:
    MemoryOutStream() noexcept;
    ~MemoryOutStream() override;

    const String& getName() const override;
    bool canSeek() const override { return true; }
    void close() override {}
    bool writeAt(const void* source, int64_t position, int32_t count) override;

    // The bytes flushed so far; reserve it first for a large output.
    Array<uint8_t>& getArray() noexcept { return m_array; }
    const Array<uint8_t>& getArray() const noexcept { return m_array; }

private:
    Array<uint8_t> m_array;
};

} // namespace kj
