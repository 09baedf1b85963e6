/*
 * Builds image files in memory and returns them as byte strings. A TiffSpec describes a TIFF, and
 * tiffOf packs its samples, compresses them if asked, and writes header, strip and directory in
 * that order. Several fields override what the directory claims without changing the data, so a
 * test can make a file that contradicts itself. tgaOf takes its size and pixels directly. Nothing
 * is shared between calls.
 */
#pragma once
// Brush files written by the tests and the fuzz seeds: 16-bit grey TIFFs (one strip, 13
// directory entries) and 32-bit TGAs.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace kjtest {

struct TiffSpec {
    int32_t width = 1;
    int32_t height = 1;
    std::vector<uint16_t> samples; // width * height * samplesPerPixel, top row first
    uint16_t bits = 16;
    uint16_t compression = 1; // 1, 8 (deflate) or 32773 (PackBits)
    uint16_t samplesPerPixel = 1;
    int64_t rowsPerStrip = -1; // -1: the height
    uint16_t photometric = 1;
    uint16_t fillOrder = 1;
    uint16_t planar = 1;
    uint16_t stripOffsetsType = 4;
    uint32_t nextDirectory = 0;
    int32_t dropEntries = 0;     // leaves the last entries out
    int64_t stripOffset = -1;    // -1: where the strip is
    int64_t stripLength = -1;    // -1: its length
    int32_t cutStrip = 0;        // bytes taken off the end of the strip
    // Changes the two signature bytes; the numbers after them are written low byte first either
    // way.
    bool bigEndian = false;
};

inline void put16(std::string& s, uint16_t v)
{
    s += char(v & 255);
    s += char(v >> 8);
}

inline void put32(std::string& s, uint32_t v)
{
    put16(s, uint16_t(v & 0xFFFF));
    put16(s, uint16_t(v >> 16));
}

// Writes literal runs and no repeats, so the output is valid but slightly longer than the input.
// Each run is a byte holding its length less one, then up to 128 bytes: 300 bytes become runs of
// 128, 128 and 44, 303 bytes in all.
inline std::string packBits(const std::string& raw)
{
    std::string out;
    for (size_t i = 0; i < raw.size(); i += 128) {
        const size_t n = std::min<size_t>(128, raw.size() - i);
        out += char(int8_t(n - 1));
        out += raw.substr(i, n);
    }
    return out;
}

inline std::string tiffOf(const TiffSpec& spec)
{
    std::string raw;
    for (uint16_t sample : spec.samples)
        put16(raw, sample);
    std::string strip = raw;
    if (spec.compression == 8) {
        // The buffer starts at zlib's worst-case size; compress then stores the real length, to
        // which the strip is trimmed.
        uLongf length = compressBound(uLong(raw.size()));
        strip.assign(length, '\0');
        compress(reinterpret_cast<Bytef*>(strip.data()), &length, reinterpret_cast<const Bytef*>(raw.data()),
                 uLong(raw.size()));
        strip.resize(length);
    } else if (spec.compression == 32773) {
        strip = packBits(raw);
    }
    // The cut is limited to the strip's size and comes before the length is recorded, so the
    // directory gives the shortened length unless stripLength overrides it.
    strip.resize(strip.size() - std::min<size_t>(strip.size(), size_t(spec.cutStrip)));
    // TIFF wants the directory at an even offset, and it starts at 8 plus the strip's size.
    if (strip.size() % 2)
        strip += '\0';

    std::string file = spec.bigEndian ? "MM" : "II";
    put16(file, 42);
    put32(file, uint32_t(8 + strip.size()));
    file += strip;
    struct Entry {
        uint16_t tag, type;
        uint32_t value;
    };
    const uint32_t rows = spec.rowsPerStrip < 0 ? uint32_t(spec.height) : uint32_t(spec.rowsPerStrip);
    // The tags must stay in ascending order, as TIFF requires.
    std::vector<Entry> entries = {
        {256, 4, uint32_t(spec.width)},
        {257, 4, uint32_t(spec.height)},
        {258, 3, spec.bits},
        {259, 3, spec.compression},
        {262, 3, spec.photometric},
        {266, 3, spec.fillOrder},
        {273, spec.stripOffsetsType, spec.stripOffset < 0 ? 8u : uint32_t(spec.stripOffset)},
        {274, 3, 1},
        {277, 3, spec.samplesPerPixel},
        {278, 4, rows},
        {279, 4, spec.stripLength < 0 ? uint32_t(strip.size()) : uint32_t(spec.stripLength)},
        {284, 3, spec.planar},
        {296, 3, 1},
    };
    // Entries go from the end, so dropping one loses tag 296 and dropping two also loses 284. The
    // number must lie between 0 and 13.
    entries.resize(entries.size() - size_t(spec.dropEntries));
    put16(file, uint16_t(entries.size()));
    for (const Entry& e : entries) {
        put16(file, e.tag);
        put16(file, e.type);
        put32(file, 1);
        // A 16-bit value fills the first half of the 4-byte field and zeros the rest, so each
        // entry stays 12 bytes long.
        if (e.type == 3) {
            put16(file, uint16_t(e.value));
            put16(file, 0);
        } else {
            put32(file, e.value);
        }
    }
    put32(file, spec.nextDirectory);
    return file;
}

// An uncompressed 32-bit TGA, top row first; pixels as (r, g, b, a).
inline std::string tgaOf(int32_t width, int32_t height, const std::vector<uint32_t>& rgba)
{
    std::string file(18, '\0');
    file[2] = 2;
    file[12] = char(width & 255);
    file[13] = char(width >> 8);
    file[14] = char(height & 255);
    file[15] = char(height >> 8);
    file[16] = 32;
    file[17] = 0x28;
    for (uint32_t p : rgba) {
        file += char((p >> 8) & 255);  // b
        file += char((p >> 16) & 255); // g
        file += char(p >> 24);         // r
        file += char(p & 255);         // a
    }
    return file;
}

} // namespace kjtest
