#pragma once
// Helpers of the archive tests: values written to bytes and read back, archives built by hand.
#include "engine/io/MemoryStream.h"
#include "engine/reflection/BinaryArchive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace kjtest {

using Bytes = std::vector<uint8_t>;

template <class T>
Bytes writeValue(const T& value)
{
    kj::MemoryOutStream out;
    kj::BinaryOutArchiver writer(out);
    writer.writeValue(value);
    out.flush();
    return Bytes(out.getArray().begin(), out.getArray().end());
}

template <class T>
void readValue(const Bytes& bytes, T& value)
{
    kj::MemoryInStream in(bytes.data(), int32_t(bytes.size()));
    kj::BinaryInArchiver reader(in);
    reader.readValue(value);
    EXPECT_EQ(in.getPosition(), int64_t(bytes.size())) << "the whole archive is read";
}

// The little-endian word at a byte offset.
inline uint32_t u32At(const Bytes& bytes, std::size_t at)
{
    uint32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// The field ids of a stored object (type id, field count, then id, size and bytes of each field),
// in stored order.
inline std::vector<uint32_t> fieldIdsOf(const Bytes& object)
{
    std::vector<uint32_t> ids;
    std::size_t at = 8;
    for (uint32_t i = 0; i < u32At(object, 4); ++i) {
        ids.push_back(u32At(object, at));
        at += 8 + u32At(object, at + 4);
    }
    EXPECT_EQ(at, object.size());
    return ids;
}

// Builds archives by hand.
struct Builder {
    Bytes bytes;
    Builder& u8(uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
    Builder& u16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
    Builder& u32(uint32_t v) { return u16(uint16_t(v)).u16(uint16_t(v >> 16)); }
    Builder& f32(float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return u32(bits);
    }
    Builder& tagged(const char* type, uint32_t v) { return u32(kj::crc32(type)).u32(v); }
    Builder& taggedFloat(float v) { return u32(kj::crc32("float")).f32(v); }
    // A field: id, size, then the value bytes.
    Builder& field(const char* name, const Bytes& value)
    {
        u32(kj::crc32(name)).u32(uint32_t(value.size()));
        bytes.insert(bytes.end(), value.begin(), value.end());
        return *this;
    }
    Builder& raw(const Bytes& more)
    {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
};

// The message of the kj::Exception an action throws, or "<no exception>".
inline std::string messageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const kj::Exception& error) {
        return error.what();
    }
    return "<no exception>";
}

} // namespace kjtest
