#pragma once
// kj::crc32: the reflected CRC-32 (IEEE 802.3, zlib) of a NUL-terminated name. It identifies every
// type, field and enum value name; usable at compile time for field ids. The byte-range form hashes
// records and can continue from an earlier result.
#include <array>
#include <cstddef>
#include <cstdint>

namespace kj {

namespace detail {

constexpr std::array<uint32_t, 256> makeCrc32Table()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

inline constexpr std::array<uint32_t, 256> kCrc32Table = makeCrc32Table();

static_assert(kCrc32Table[1] == 0x77073096u && kCrc32Table[255] == 0x2d02ef8du);

} // namespace detail

constexpr uint32_t crc32(const char* text) noexcept
{
    int length = 0;
    while (text[length])
        ++length;
    uint32_t crc = 0xFFFFFFFFu;
    for (int i = 0; i < length; ++i)
        crc = (crc >> 8) ^ detail::kCrc32Table[(crc ^ static_cast<unsigned char>(text[i])) & 0xFF];
    return crc ^ 0xFFFFFFFFu;
}

// The CRC-32 of size bytes, continuing from previous (0 starts afresh):
// crc32(b, n + m) == crc32(b + n, m, crc32(b, n)).
inline uint32_t crc32(const void* bytes, std::size_t size, uint32_t previous = 0) noexcept
{
    const auto* p = static_cast<const unsigned char*>(bytes);
    uint32_t crc = previous ^ 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i)
        crc = (crc >> 8) ^ detail::kCrc32Table[(crc ^ p[i]) & 0xFF];
    return crc ^ 0xFFFFFFFFu;
}

// The id of a name, forced to be computed at compile time.
consteval uint32_t nameId(const char* text)
{
    return crc32(text);
}

static_assert(crc32("") == 0 && crc32("position") == 0x462ce4f5u);

} // namespace kj
