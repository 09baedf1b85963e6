/*
 * Parses the input as a texture cache and, when the parser reports no error, reads every entry's
 * last payload byte and the first byte of its last level. The sizes the parser accepted and the
 * level layout TextureData works out therefore both have to stay inside the block. The seed writer
 * builds files by hand: a count, then for each entry its name, four fields and a filler payload.
 */
#include "CacheFuzzInput.h"
#include "FuzzSeed.h"

#include "engine/assets/TextureCacheFile.h"
#include "engine/core/Exception.h"
#include "engine/render/TextureData.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace kj::fuzz {

void runCacheInput(const uint8_t* data, std::size_t size)
{
    // The bytes in a block of their own size, as the reader has them.
    std::vector<uint8_t> block(data, data + size);
    Array<TextureCacheEntry> entries;
    if (!parseTextureCache(block.data(), int64_t(block.size()), entries).isEmpty())
        return;
    uint32_t sum = 0;
    for (const TextureCacheEntry& entry : entries) {
        // A payload that ends exactly at the end of the block passes; one byte more aborts.
        if (entry.payloadOffset < 0 || entry.payloadOffset + entry.payloadSize > int64_t(block.size()))
            std::abort();
        const TextureData texture(entry.width, entry.height, entry.mipLevels, entry.format, TextureDataPolicy::UsePtr,
                                  block.data() + entry.payloadOffset, false);
        const uint8_t* last = texture.levels[0][texture.mipLevels - 1];
        sum += *last + texture.data[entry.payloadSize - 1];
    }
    // The volatile store gives the reads above a visible use, so they cannot be optimised away.
    volatile uint32_t sink = sum;
    (void)sink;
}

namespace {

void putU32(std::string& bytes, uint32_t value)
{
    bytes.append(reinterpret_cast<const char*>(&value), 4);
}

std::string entry(const char* name, uint32_t width, uint32_t height, uint32_t levels, uint32_t format)
{
    std::string bytes;
    putU32(bytes, uint32_t(std::strlen(name)));
    bytes += name;
    putU32(bytes, width);
    putU32(bytes, height);
    putU32(bytes, levels);
    putU32(bytes, format);
    bytes.append(size_t(textureDataSize(1, int32_t(width), int32_t(height), int32_t(levels), TexFormat(format))), '\x5A');
    return bytes;
}

} // namespace

void writeCacheSeeds(const char* folder)
{
    std::string two;
    putU32(two, 2);
    two += entry("Textures/Rock", 4, 4, 3, uint32_t(TexFormat::R8G8B8A8));
    two += entry("Textures/Moss", 8, 8, 2, uint32_t(TexFormat::BC3));
    writeSeed(folder, "seed-two-entries", two);
    // The payload is written last, so dropping 5 bytes leaves the entry's fields promising more
    // than the file holds.
    writeSeed(folder, "cut-inside-the-second-payload", two.substr(0, two.size() - 5));
}

} // namespace kj::fuzz
