#pragma once
// TexFormat: the pixel formats of textures, with the format table (name, bits per pixel, whether
// the format is block- or tile-compressed) and the byte size of one mip level.
//
//   int32_t bytes = kj::textureLevelSize(256, 128, TexFormat::BC3);   // 16 bytes per 4 x 4 block
//
// Values 0 to 29 are formats; Last, DontCare ("keep the file's format"), Invalid and Self are
// markers with no row in the table. B8G8R8X8 and SRGB_R8G8B8A8 have rows but no reflected names.
#include "engine/reflection/Reflection.h"

#include <cstdint>

enum class TexFormat : int32_t {
    L8 = 0,
    A8 = 1,
    R16 = 2,
    L8A8 = 3,
    R5G6B5 = 4,
    R4G4B4A4 = 5,
    R5G5B5A1 = 6,
    R8G8B8 = 7,
    A8R8G8B8 = 8,
    R8G8B8X8 = 9,
    R8G8B8A8 = 10,
    B8G8R8A8 = 11,
    B8G8R8X8 = 12,
    SRGB_R8G8B8A8 = 13,
    Depth16 = 14,
    PVRTC2_RGB = 15,
    PVRTC2_RGBA = 16,
    PVRTC4_RGB = 17,
    PVRTC4_RGBA = 18,
    ETC1_RGB = 19,
    BC2 = 20,
    SRGB_BC2 = 21,
    BC3 = 22,
    SRGB_BC3 = 23,
    BC4_SNORM = 24,
    BC4_UNORM = 25,
    BC4_TYPELESS = 26,
    BC5_SNORM = 27,
    BC5_UNORM = 28,
    BC5_TYPELESS = 29,
    Last = 30,
    DontCare = 31,
    Invalid = 32,
    Self = 33
};

namespace kj {

struct TexFormatInfo {
    const char* name;
    int32_t bitsPerPixel;
    bool compressed;
};

// The rows of the formats 0 to 29, indexed by value.
inline constexpr int32_t kTexFormatCount = 30;
extern const TexFormatInfo kTexFormatInfo[kTexFormatCount];

// The table row of format, or null for a marker or a value outside the table.
const TexFormatInfo* texFormatInfo(TexFormat format) noexcept;

// Byte size of one level of w x h pixels (callers pass at least 1 for each). A value without a
// table row logs "invalid texture format %d" and counts 0.
int32_t textureLevelSize(int32_t width, int32_t height, TexFormat format);

namespace detail {
// The same size without the 32-bit limit (textureLevelSize saturates at INT32_MAX).
int64_t textureLevelBytes(int32_t width, int32_t height, TexFormat format);
} // namespace detail

// Width or height of mip level `level` of a chain whose top level is `size`: halved per level,
// never below 1.
constexpr int32_t textureLevelExtent(int32_t size, int32_t level) noexcept
{
    return level >= 31 || (size >> level) < 1 ? 1 : size >> level;
}

} // namespace kj

KJ_DECLARE_ENUM(TexFormat);
