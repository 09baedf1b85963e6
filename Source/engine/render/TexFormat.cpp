/*
 * Turns a format and a level's extents into a byte count. The table supplies bits per pixel and
 * the compressed flag. Uncompressed formats are sized from those two alone, while compressed ones
 * go through a switch that applies each family's smallest extent or its block size. The arithmetic
 * is 64-bit throughout, and only textureLevelSize narrows the result.
 */
#include "engine/render/TexFormat.h"

#include "engine/io/Log.h"
#include "engine/reflection/Reflect.h"

#include <algorithm>
#include <climits>

namespace kj {

// The row order must match the enum values, because texFormatInfo indexes by value and nothing
// checks the name. BC3 is 22, so its row is the 23rd.
const TexFormatInfo kTexFormatInfo[kTexFormatCount] = {
    {"L8", 8, false},           {"A8", 8, false},           {"R16", 16, false},         {"L8A8", 16, false},
    {"R5G6B5", 16, false},      {"R4G4B4A4", 16, false},    {"R5G5B5A1", 16, false},    {"R8G8B8", 24, false},
    {"A8R8G8B8", 32, false},    {"R8G8B8X8", 32, false},    {"R8G8B8A8", 32, false},    {"B8G8R8A8", 32, false},
    {"B8G8R8X8", 32, false},    {"SRGB_R8G8B8A8", 32, false}, {"Depth16", 16, false},   {"PVRTC2_RGB", 2, true},
    {"PVRTC2_RGBA", 2, true},   {"PVRTC4_RGB", 4, true},    {"PVRTC4_RGBA", 4, true},   {"ETC1_RGB", 4, true},
    {"BC2", 8, true},           {"SRGB_BC2", 8, true},      {"BC3", 8, true},           {"SRGB_BC3", 8, true},
    {"BC4_SNORM", 4, true},     {"BC4_UNORM", 4, true},     {"BC4_TYPELESS", 4, true},  {"BC5_SNORM", 8, true},
    {"BC5_UNORM", 8, true},     {"BC5_TYPELESS", 8, true},
};

const TexFormatInfo* texFormatInfo(TexFormat format) noexcept
{
    const int32_t value = int32_t(format);
    // Rejects negative values as well as the markers 30 to 33, so a returned pointer is inside the
    // table.
    return value >= 0 && value < kTexFormatCount ? &kTexFormatInfo[value] : nullptr;
}

namespace {

int64_t blockCount(int64_t w, int64_t h)
{
    // Rounds each extent up to whole 4 x 4 blocks: 5 x 3 pixels take 2 x 1 = 2 blocks. The minimum
    // of 1 matters only for an extent of 0 or less.
    return std::max<int64_t>(1, (w + 3) / 4) * std::max<int64_t>(1, (h + 3) / 4);
}

} // namespace

int32_t textureLevelSize(int32_t width, int32_t height, TexFormat format)
{
    // A plain cast would wrap: 32768 x 32768 at 32 bits is 4294967296 bytes, which would become 0.
    return int32_t(std::min<int64_t>(detail::textureLevelBytes(width, height, format), INT32_MAX));
}

int64_t detail::textureLevelBytes(int32_t width, int32_t height, TexFormat format)
{
    // Widened before multiplying, since the bit count passes 32 bits early: 16384 x 16384 at 32
    // bits per pixel is 2^33 bits.
    const int64_t w = width;
    const int64_t h = height;
    const TexFormatInfo* info = texFormatInfo(format);
    if (!info) {
        print_message("invalid texture format %d\n", int32_t(format));
        return 0;
    }
    if (!info->compressed)
        return (info->bitsPerPixel * w * h + 7) / 8;
    switch (format) {
    case TexFormat::PVRTC2_RGB:
    case TexFormat::PVRTC2_RGBA:
        // Levels below 16 x 8 count as 16 x 8, so the smallest is 16 * 8 * 2 / 8 = 32 bytes. The
        // 4-bit variant below reaches the same 32 bytes with 8 x 8.
        return (std::max<int64_t>(16, w) * std::max<int64_t>(8, h) * 2 + 7) / 8;
    case TexFormat::PVRTC4_RGB:
    case TexFormat::PVRTC4_RGBA:
        return (std::max<int64_t>(8, w) * std::max<int64_t>(8, h) * 4 + 7) / 8;
    case TexFormat::ETC1_RGB:
        return (std::max<int64_t>(4, w) * std::max<int64_t>(4, h) * 4 + 7) / 8;
    case TexFormat::BC4_SNORM:
    case TexFormat::BC4_UNORM:
    case TexFormat::BC4_TYPELESS:
        return 8 * blockCount(w, h);
    case TexFormat::BC2:
    case TexFormat::SRGB_BC2:
    case TexFormat::BC3:
    case TexFormat::SRGB_BC3:
    case TexFormat::BC5_SNORM:
    case TexFormat::BC5_UNORM:
    case TexFormat::BC5_TYPELESS:
        return 16 * blockCount(w, h);
    default:
        // Every row now marked compressed has a case above. A new compressed row without one ends
        // here and counts 0.
        print_message("invalid compressed texture format\n");
        return 0;
    }
}

} // namespace kj

// The markers are registered along with the formats, so a reflected value can still have no table
// row.
KJ_REGISTER_ENUM(TexFormat, KJ_ENUM_VALUE(L8), KJ_ENUM_VALUE(A8), KJ_ENUM_VALUE(R16), KJ_ENUM_VALUE(L8A8),
                 KJ_ENUM_VALUE(R5G6B5), KJ_ENUM_VALUE(R4G4B4A4), KJ_ENUM_VALUE(R5G5B5A1), KJ_ENUM_VALUE(R8G8B8),
                 KJ_ENUM_VALUE(A8R8G8B8), KJ_ENUM_VALUE(R8G8B8X8), KJ_ENUM_VALUE(R8G8B8A8), KJ_ENUM_VALUE(B8G8R8A8),
                 KJ_ENUM_VALUE(Depth16), KJ_ENUM_VALUE(PVRTC2_RGB), KJ_ENUM_VALUE(PVRTC2_RGBA),
                 KJ_ENUM_VALUE(PVRTC4_RGB), KJ_ENUM_VALUE(PVRTC4_RGBA), KJ_ENUM_VALUE(ETC1_RGB), KJ_ENUM_VALUE(BC2),
                 KJ_ENUM_VALUE(SRGB_BC2), KJ_ENUM_VALUE(BC3), KJ_ENUM_VALUE(SRGB_BC3), KJ_ENUM_VALUE(BC4_SNORM),
                 KJ_ENUM_VALUE(BC4_UNORM), KJ_ENUM_VALUE(BC4_TYPELESS), KJ_ENUM_VALUE(BC5_SNORM),
                 KJ_ENUM_VALUE(BC5_UNORM), KJ_ENUM_VALUE(BC5_TYPELESS), KJ_ENUM_VALUE(Last), KJ_ENUM_VALUE(DontCare),
                 KJ_ENUM_VALUE(Invalid), KJ_ENUM_VALUE(Self));
