/*
 * Converts texels by decoding a chunk of the source into 32-bit texels and encoding that chunk
 * into the destination. The texel buffer is the only link between the two halves, so each read
 * must be followed by the write of the same count before the next read. Equal formats bypass the
 * buffer and are copied as bytes.
 */
#include "engine/render/PixelConvert.h"

#include "engine/io/Log.h"

#include <algorithm>
#include <cstring>

namespace {

// Puts red in the lowest byte, so pack(1, 2, 3, 4) is 0x04030201 and lies in little-endian memory
// as 1, 2, 3, 4. The plain copies for R8G8B8A8 rely on that order. Each argument must be at most
// 255 or it spills into the next channel.
uint32_t pack(uint32_t r, uint32_t g, uint32_t b, uint32_t a) noexcept
{
    return r | g << 8 | b << 16 | a << 24;
}

// Reads the low byte first and one byte at a time, so the pointer needs no alignment: bytes 0x00,
// 0xF8 give 0xF800.
uint32_t word16(const uint8_t* p) noexcept
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}

void putWord16(uint8_t* p, uint32_t v) noexcept
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

} // namespace

TexFormatConverter::TexFormatConverter() noexcept
{
    std::fill(texels, texels + kChunk, 0xFFFFFFFFu);
}

void TexFormatConverter::readPixels(int32_t count, const void* sourceBytes)
{
    const auto* in = static_cast<const uint8_t*>(sourceBytes);
    // A negative count becomes 0 and a larger one stops at the end of the texel buffer.
    count = std::clamp(count, 0, kChunk);
    switch (source) {
    case TexFormat::L8:
        for (int32_t i = 0; i < count; ++i)
            texels[i] = pack(in[i], in[i], in[i], 255);
        break;
    case TexFormat::A8:
        // Alpha-only texels decode to white, so only their opacity carries information.
        for (int32_t i = 0; i < count; ++i)
            texels[i] = pack(255, 255, 255, in[i]);
        break;
    case TexFormat::L8A8:
        for (int32_t i = 0; i < count; ++i)
            texels[i] = pack(in[2 * i], in[2 * i], in[2 * i], in[2 * i + 1]);
        break;
    case TexFormat::R5G6B5:
        for (int32_t i = 0; i < count; ++i) {
            const uint32_t v = word16(in + 2 * i);
            const uint32_t r = v >> 11 & 31, g = v >> 5 & 63, b = v & 31;
            // The top bits are repeated in the freed low bits so that full intensity stays full:
            // red 31 gives 248 | 7 = 255, and red 16 gives 128 | 4 = 132.
            texels[i] = pack(r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2, 255);
        }
        break;
    case TexFormat::R4G4B4A4:
        // Each nibble is widened by repeating it (0xF gives 255).
        for (int32_t i = 0; i < count; ++i) {
            // Red is in the top nibble and alpha in the lowest, so 0xF00F decodes to opaque red.
            const uint32_t v = word16(in + 2 * i);
            texels[i] = pack((v >> 12 & 15) * 17, (v >> 8 & 15) * 17, (v >> 4 & 15) * 17, (v & 15) * 17);
        }
        break;
    case TexFormat::R8G8B8:
        for (int32_t i = 0; i < count; ++i)
            texels[i] = pack(in[3 * i], in[3 * i + 1], in[3 * i + 2], 255);
        break;
    case TexFormat::A8R8G8B8:
        // The name gives the byte order in memory: alpha is the first byte, blue the last.
        for (int32_t i = 0; i < count; ++i)
            texels[i] = pack(in[4 * i + 1], in[4 * i + 2], in[4 * i + 3], in[4 * i]);
        break;
    case TexFormat::R8G8B8X8:
        // The fourth source byte is ignored and the texel becomes opaque.
        for (int32_t i = 0; i < count; ++i)
            texels[i] = pack(in[4 * i], in[4 * i + 1], in[4 * i + 2], 255);
        break;
    case TexFormat::R8G8B8A8:
        std::memcpy(texels, in, std::size_t(count) * 4);
        break;
    case TexFormat::B8G8R8A8:
        for (int32_t i = 0; i < count; ++i)
            texels[i] = pack(in[4 * i + 2], in[4 * i + 1], in[4 * i], in[4 * i + 3]);
        break;
    case TexFormat::R5G5B5A1:
        print_message("not implemented\n");
        break;
    default:
        print_message("invalid texture format in TexFormatConverter::readPixels()\n");
        break;
    }
}

void TexFormatConverter::writePixels(int32_t count, void* destinationBytes)
{
    auto* out = static_cast<uint8_t*>(destinationBytes);
    count = std::clamp(count, 0, kChunk);
    // The intermediate texels already have this layout, so the run is copied whole.
    if (destination == TexFormat::R8G8B8A8) {
        std::memcpy(out, texels, std::size_t(count) * 4);
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t t = texels[i];
        const uint32_t r = t & 255, g = t >> 8 & 255, b = t >> 16 & 255, a = t >> 24;
        switch (destination) {
        case TexFormat::L8:
            // The average is rounded up: 10, 10, 11 gives 33 / 3 = 11. Equal channels come back
            // unchanged (100 gives 302 / 3 = 100), so grey survives a round trip.
            out[i] = uint8_t((r + g + b + 2) / 3);
            break;
        case TexFormat::A8:
            out[i] = uint8_t(a);
            break;
        case TexFormat::L8A8:
            out[2 * i] = uint8_t((r + g + b + 2) / 3);
            out[2 * i + 1] = uint8_t(a);
            break;
        case TexFormat::R5G6B5:
            // Low bits are cut off, which exactly undoes the widening in readPixels: 132 >> 3 is
            // 16 again.
            putWord16(out + 2 * i, (r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
            break;
        case TexFormat::R4G4B4A4:
            putWord16(out + 2 * i, (r >> 4) << 12 | (g >> 4) << 8 | (b >> 4) << 4 | a >> 4);
            break;
        case TexFormat::R5G5B5A1:
            // Alpha shrinks to one bit: 128 and above set it, 127 and below clear it.
            putWord16(out + 2 * i, (r >> 3) << 11 | (g >> 3) << 6 | (b >> 3) << 1 | a >> 7);
            break;
        case TexFormat::R8G8B8:
            out[3 * i] = uint8_t(r);
            out[3 * i + 1] = uint8_t(g);
            out[3 * i + 2] = uint8_t(b);
            break;
        case TexFormat::A8R8G8B8:
            out[4 * i] = uint8_t(a);
            out[4 * i + 1] = uint8_t(r);
            out[4 * i + 2] = uint8_t(g);
            out[4 * i + 3] = uint8_t(b);
            break;
        case TexFormat::R8G8B8X8:
            out[4 * i] = uint8_t(r);
            out[4 * i + 1] = uint8_t(g);
            out[4 * i + 2] = uint8_t(b);
            out[4 * i + 3] = 255;
            break;
        default:
            print_message("invalid texture format in TexFormatConverter::writePixels()\n");
            // Returning at the first texel keeps the message to one per call instead of one per
            // texel.
            return;
        }
    }
}

void TexFormatConverter::convert(int32_t count, const void* sourceBytes, void* destinationBytes)
{
    if (count <= 0)
        return;
    // No decoding is needed here, so this path also serves formats that readPixels rejects, as
    // long as they have a format description. The size is computed in 64 bits to keep large counts
    // from overflowing, and memmove permits overlapping memory.
    if (source == destination) {
        const kj::TexFormatInfo* info = kj::texFormatInfo(source);
        if (info && sourceBytes != destinationBytes)
            std::memmove(destinationBytes, sourceBytes, std::size_t(int64_t(count) * info->bitsPerPixel / 8));
        return;
    }
    const kj::TexFormatInfo* from = kj::texFormatInfo(source);
    const kj::TexFormatInfo* to = kj::texFormatInfo(destination);
    const int64_t fromBits = from ? from->bitsPerPixel : 0;
    const int64_t toBits = to ? to->bitsPerPixel : 0;
    const auto* in = static_cast<const uint8_t*>(sourceBytes);
    auto* out = static_cast<uint8_t*>(destinationBytes);
    // 600 texels go as 256, 256 and 88. Every chunk starts at a multiple of 256 texels, so its bit
    // offset divides evenly into bytes: the second chunk of a 24-bit source starts at byte 768. A
    // chunk is read completely before it is written, which is what allows converting in place to
    // texels of the same or smaller size.
    for (int64_t done = 0; done < count; done += kChunk) {
        const int32_t n = int32_t(std::min<int64_t>(kChunk, count - done));
        readPixels(n, in + done * fromBits / 8);
        writePixels(n, out + done * toBits / 8);
    }
}
