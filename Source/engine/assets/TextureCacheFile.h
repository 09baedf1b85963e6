#pragma once
// The texture cache file: the reduced payloads of streamed textures, read back in one block on
// the next run. Little-endian, no header:
//
//   u32 entry count, then per entry, with no padding between entries:
//   u32 name length n, n name bytes (no terminating zero), u32 width, height and mip level count
//   of level 0, u32 TexFormat value, then the levels of one face, level 0 first
//   (kj::textureDataSize bytes).
//
//   kj::Array<kj::TextureCacheEntry> entries;
//   kj::String damage = kj::parseTextureCache(block, size, entries);   // empty: every entry usable
#include "engine/core/Array.h"
#include "engine/core/String.h"
#include "engine/render/TexFormat.h"

#include <cstdint>

namespace kj {

struct TextureCacheEntry {
    String name;
    int32_t width = 0;
    int32_t height = 0;
    int32_t mipLevels = 0;
    TexFormat format = TexFormat::Invalid;
    // Where the payload starts, from the block's first byte.
    int64_t payloadOffset = 0;
    int32_t payloadSize = 0;
};

// The most entries one cache holds (the table's 16-bit chains).
inline constexpr int64_t kMaxTextureCacheEntries = 32768;

// Parses a whole cache file held in memory into entries, in file order. Returns an empty string
// when the file is whole: every payload lies inside the block and every entry describes a texture
// the device can hold. Otherwise returns what is wrong with the first bad entry, and entries
// must not be used.
String parseTextureCache(const uint8_t* block, int64_t size, Array<TextureCacheEntry>& entries);

} // namespace kj
