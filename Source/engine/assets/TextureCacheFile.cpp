/*
 * Walks a texture cache block once with a single running offset and turns it into a list of
 * entries. Each name length and payload size is checked against the bytes left before the offset
 * moves past it. The first failed check ends the walk with a message, leaving the entries parsed
 * so far in the list.
 */
#include "engine/assets/TextureCacheFile.h"

#include "engine/render/TextureData.h"
#include "engine/render/TextureFile.h"

#include <cstring>
#include <utility>

namespace kj {

namespace {

constexpr int64_t kEntryFixedBytes = 20; // name length, width, height, levels, format

uint32_t readU32At(const uint8_t* block, int64_t offset) noexcept
{
    // Names of any length leave the later fields unaligned, so the value is copied bytewise.
    uint32_t value;
    std::memcpy(&value, block + offset, 4);
    return value;
}

} // namespace

String parseTextureCache(const uint8_t* block, int64_t size, Array<TextureCacheEntry>& entries)
{
    entries.clear();
    if (size < 4)
        return String::format("%lld bytes hold no entry count", (long long)size);
    const uint32_t count = readU32At(block, 0);
    // Bounds the count before reserve uses it: a block of 44 bytes admits at most (44 - 4) / 20 =
    // 2 entries.
    if (int64_t(count) > (size - 4) / kEntryFixedBytes || int64_t(count) > kMaxTextureCacheEntries)
        return String::format("%u entries cannot fit in %lld bytes", count, (long long)size);
    entries.reserve(int32_t(count));
    int64_t at = 4;
    for (uint32_t i = 0; i < count; ++i) {
        if (size - at < 4)
            return String::format("entry %u starts past the end", i);
        const uint32_t nameLength = readU32At(block, at);
        at += 4;
        // The 16 bytes kept back are the four fields after the name; with fewer left the limit is
        // negative and even an empty name fails.
        if (int64_t(nameLength) > size - at - 16)
            return String::format("the name of entry %u runs past the end", i);
        TextureCacheEntry entry;
        entry.name = String(reinterpret_cast<const char*>(block + at), int32_t(nameLength));
        at += nameLength;
        const uint32_t width = readU32At(block, at);
        const uint32_t height = readU32At(block, at + 4);
        const uint32_t levels = readU32At(block, at + 8);
        const uint32_t format = readU32At(block, at + 12);
        at += 16;
        if (width < 1 || width > 65536 || height < 1 || height > 65536 || levels < 1 ||
            levels > uint32_t(TextureData::kMaxMipLevels))
            return String::format("entry %u has size %u x %u with %u levels", i, width, height, levels);
        // The range test comes first, so only values below Last are cast; a format that
        // textureStorageFormat maps to another one is refused.
        if (format >= uint32_t(TexFormat::Last) || textureStorageFormat(TexFormat(format)) != TexFormat(format))
            return String::format("entry %u has format %u", i, format);
        entry.width = int32_t(width);
        entry.height = int32_t(height);
        entry.mipLevels = int32_t(levels);
        entry.format = TexFormat(format);
        const int32_t payload = textureDataSize(1, entry.width, entry.height, entry.mipLevels, entry.format);
        if (payload <= 0 || payload > size - at)
            return String::format("the payload of entry %u (%d bytes) runs past the end", i, payload);
        entry.payloadOffset = at;
        entry.payloadSize = payload;
        at += payload;
        entries.append(std::move(entry));
    }
    return String();
}

} // namespace kj
