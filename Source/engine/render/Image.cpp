#include "engine/render/Image.h"

#include "engine/core/Array.h"
#include "engine/core/Exception.h"
#include "engine/core/Memory.h"
#include "engine/io/Stream.h"

#include <algorithm>
#include <utility>

#include <stb/stb_image.h>

namespace kj {

namespace {

// An uninitialised block of count pixels; throws kj::BadAlloc.
RGBA* allocatePixelBlock(int64_t count)
{
    return static_cast<RGBA*>(allocateAligned(std::size_t(count) * sizeof(RGBA), 64));
}

} // namespace

void Image::Free::operator()(RGBA* block) const noexcept
{
    deallocate(block);
}

Image::Image(const Image& other) : m_width(other.m_width), m_height(other.m_height), m_hasAlpha(other.m_hasAlpha)
{
    const int64_t count = int64_t(m_width) * m_height;
    if (count > 0) {
        m_pixels.reset(allocatePixelBlock(count));
        std::copy(other.m_pixels.get(), other.m_pixels.get() + count, m_pixels.get());
    }
}

Image& Image::operator=(const Image& other)
{
    if (this != &other)
        *this = Image(other);
    return *this;
}

void Image::allocatePixels(int32_t width, int32_t height)
{
    const bool some = width > 0 && height > 0;
    Pixels pixels;
    if (some) {
        const int64_t count = int64_t(width) * height;
        pixels.reset(allocatePixelBlock(count));
        std::fill(pixels.get(), pixels.get() + count, RGBA());
    }
    m_pixels = std::move(pixels);
    m_width = some ? width : 0;
    m_height = some ? height : 0;
    m_hasAlpha = false;
}

RGBA* Image::releasePixels() noexcept
{
    m_width = m_height = 0;
    m_hasAlpha = false;
    return m_pixels.release();
}

void Image::resize(int32_t width, int32_t height)
{
    const int64_t count = width > 0 && height > 0 ? int64_t(width) * height : 0;
    if (count > (int64_t(1) << 28))
        throw Exception(String::format("image of %d x %d pixels is too large", width, height));
    if (count == int64_t(m_width) * m_height) {
        m_width = count ? width : 0;
        m_height = count ? height : 0;
        return;
    }
    allocatePixels(width, height);
}

void Image::flipVertically() noexcept
{
    RGBA* pixels = m_pixels.get();
    for (int32_t top = 0, bottom = m_height - 1; top < bottom; ++top, --bottom)
        for (int32_t x = 0; x < m_width; ++x)
            std::swap(pixels[top * m_width + x], pixels[bottom * m_width + x]);
}

void fillTgaHeader(uint8_t* header, int32_t width, int32_t height) noexcept
{
    std::fill(header, header + kTgaHeaderSize, uint8_t(0));
    header[2] = 2; // uncompressed true colour
    header[12] = uint8_t(width);
    header[13] = uint8_t(width >> 8);
    header[14] = uint8_t(height);
    header[15] = uint8_t(height >> 8);
    header[16] = 32;
    header[17] = 0x20; // top row first
}

void Image::writeTo(OutStream& stream) const
{
    if (m_width > 65535 || m_height > 65535)
        throw IOException(String::format("image of %d x %d pixels is too large for a TGA file", m_width, m_height));
    uint8_t header[kTgaHeaderSize];
    fillTgaHeader(header, m_width, m_height);
    for (uint8_t byte : header)
        stream.writeU8(byte);
    const int32_t count = m_width * m_height;
    Array<uint8_t> bytes;
    bytes.resize(count * 4);
    for (int32_t i = 0; i < count; ++i) {
        const RGBA& p = m_pixels.get()[i];
        bytes[4 * i] = p.b;
        bytes[4 * i + 1] = p.g;
        bytes[4 * i + 2] = p.r;
        bytes[4 * i + 3] = p.a;
    }
    stream.write(bytes.data(), bytes.size());
}

namespace {

// Reads a TGA file held in memory into top-first RGBA pixels; false on anything unsupported.
// On success pixels is a new block of allocatePixelBlock. refused: a TGA of a kind read here
// that is damaged, which no other decoder is to try.
bool decodeTga(const uint8_t* data, int64_t size, RGBA*& pixels, int32_t& width, int32_t& height, bool& alpha,
               bool& refused)
{
    refused = false;
    if (size < 18)
        return false;
    const int32_t idLength = data[0], colorMapType = data[1], type = data[2];
    width = data[12] | (data[13] << 8);
    height = data[14] | (data[15] << 8);
    const int32_t bits = data[16], descriptor = data[17];
    const bool grey = type == 3 || type == 11;
    const bool rle = type == 10 || type == 11;
    if (colorMapType != 0 || !(type == 2 || type == 3 || type == 10 || type == 11) || width == 0 || height == 0)
        return false;
    if (grey ? bits != 8 : (bits != 24 && bits != 32))
        return false;
    // A kind read here: from now on a failure is damage.
    refused = true;
    const int32_t bytesPerPixel = bits / 8;
    const int64_t count = int64_t(width) * height;
    const uint8_t* p = data + 18 + idLength;
    const uint8_t* end = data + size;
    if (p > end)
        return false;
    // The pixels must fit in what the file holds before room is made for them: a plain file holds
    // each pixel's bytes, a run-length one at most 128 pixels per packet of 1 + bytesPerPixel.
    const int64_t left = end - p;
    if (rle ? count > left / (1 + bytesPerPixel) * 128 : count * bytesPerPixel > left)
        return false;

    Array<RGBA> decoded;
    decoded.resize(int32_t(count));
    auto toRgba = [&](const uint8_t* in) {
        if (grey)
            return RGBA(in[0], in[0], in[0], 255);
        return RGBA(in[2], in[1], in[0], bytesPerPixel == 4 ? in[3] : 255);
    };
    int64_t done = 0;
    while (done < count) {
        int64_t run = 1;
        bool repeat = false;
        if (rle) {
            if (p >= end)
                return false;
            repeat = (*p & 0x80) != 0;
            run = (*p & 0x7F) + 1;
            ++p;
            if (run > count - done)
                return false;
        } else {
            run = count;
        }
        const int64_t bytes = repeat ? bytesPerPixel : run * bytesPerPixel;
        if (end - p < bytes)
            return false;
        for (int64_t i = 0; i < run; ++i)
            decoded[int32_t(done + i)] = toRgba(p + (repeat ? 0 : i * bytesPerPixel));
        p += bytes;
        done += run;
    }

    // Stored bottom row first unless the descriptor says the origin is at the top; columns
    // right to left when bit 4 is set.
    const bool topFirst = (descriptor & 0x20) != 0;
    const bool rightFirst = (descriptor & 0x10) != 0;
    pixels = allocatePixelBlock(count);
    for (int32_t y = 0; y < height; ++y) {
        const int32_t storedRow = topFirst ? y : height - 1 - y;
        for (int32_t x = 0; x < width; ++x) {
            const int32_t storedColumn = rightFirst ? width - 1 - x : x;
            pixels[y * width + x] = decoded[storedRow * width + storedColumn];
        }
    }
    alpha = bytesPerPixel == 4;
    refused = false;
    return true;
}

// Every other format stb_image reads, as 8-bit RGBA. stb_image allocates on the engine
// allocator, so its block is kept as it is.
bool decodeOther(const uint8_t* bytes, int32_t size, RGBA*& pixels, int32_t& width, int32_t& height, bool& alpha)
{
    // This stb_image sums a table's counts without a bound and fills its tables by them, and
    // reads the numbers of a PNM header into an int without a bound.
    if (!jpegHuffmanCountsFit(bytes, size) || !pnmHeaderFits(bytes, size) || !tgaClaimFits(bytes, size))
        return false;
    int w = 0, h = 0, channels = 0;
    stbi_uc* decoded = stbi_load_from_memory(bytes, size, &w, &h, &channels, 4);
    if (!decoded)
        return false;
    const bool fits = w > 0 && h > 0 && int64_t(w) * h <= (int64_t(1) << 28);
    if (!fits) {
        stbi_image_free(decoded);
        return false;
    }
    pixels = reinterpret_cast<RGBA*>(decoded);
    width = w;
    height = h;
    // Grey with alpha, or RGBA.
    alpha = channels == 2 || channels == 4;
    return true;
}

} // namespace

bool tgaClaimFits(const uint8_t* bytes, int64_t size) noexcept
{
    const auto at = [&](int64_t i) -> int64_t { return i < size ? bytes[i] : 0; };
    const auto u16 = [&](int64_t i) { return at(i) | (at(i + 1) << 8); };
    const auto isDepth = [](int64_t bits) { return bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32; };
    // The decoder's own test of a TGA header.
    const int64_t mapType = at(1), type = at(2), mapBits = at(7), bits = at(16);
    const bool mapped = mapType == 1;
    if (mapType > 1 || (mapped ? type != 1 && type != 9 : type != 2 && type != 3 && type != 10 && type != 11))
        return true;
    if ((mapped && !isDepth(mapBits)) || u16(12) < 1 || u16(14) < 1 || (mapped && bits != 8 && bits != 16) ||
        !isDepth(bits))
        return true;
    if (size < 18)
        return false;
    // The decoder skips the map's first-entry index before it reads the map's entries.
    const int64_t mapBytes = mapped ? u16(3) + u16(5) * ((mapBits + 7) / 8) : 0;
    const int64_t left = size - 18 - at(0) - mapBytes;
    if (left < 0)
        return false;
    const int64_t count = u16(12) * u16(14);
    const int64_t pixelBytes = (bits + 7) / 8;
    const bool rle = type >= 9;
    return rle ? count <= left / (1 + pixelBytes) * 128 : count <= left / pixelBytes;
}

bool pnmHeaderFits(const uint8_t* bytes, int32_t size) noexcept
{
    const int64_t end = size > 0 ? size : 0;
    if (end < 2 || bytes[0] != 'P' || (bytes[1] != '5' && bytes[1] != '6'))
        return true;
    int64_t at = 2;
    const auto isSpace = [](uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    // Width, height and largest value, each after blanks and comments, as the decoder reads them.
    for (int32_t number = 0; number < 3; ++number) {
        for (;;) {
            while (at < end && isSpace(bytes[at]))
                ++at;
            if (at >= end || bytes[at] != '#')
                break;
            while (at < end && bytes[at] != '\n' && bytes[at] != '\r')
                ++at;
        }
        int64_t value = 0;
        while (at < end && bytes[at] >= '0' && bytes[at] <= '9') {
            value = value * 10 + (bytes[at] - '0');
            if (value > INT32_MAX)
                return false;
            ++at;
        }
    }
    return true;
}

bool jpegHuffmanCountsFit(const uint8_t* bytes, int32_t size) noexcept
{
    constexpr uint8_t kStartOfImage = 0xD8, kEndOfImage = 0xD9, kStartOfScan = 0xDA, kHuffmanTables = 0xC4;
    int64_t at = 0;
    const int64_t end = size > 0 ? size : 0;
    // A marker: 0xFF, any fill of 0xFF, then its code; -1 at the end of the bytes.
    auto marker = [&]() -> int32_t {
        while (at < end && bytes[at] != 0xFF)
            ++at; // the decoder passes over padding between segments
        while (at < end && bytes[at] == 0xFF)
            ++at;
        return at < end ? bytes[at++] : -1;
    };
    if (end < 2 || bytes[0] != 0xFF)
        return true;
    if (marker() != kStartOfImage)
        return true;
    for (;;) {
        int32_t code = marker();
        if (code < 0 || code == kEndOfImage)
            return true;
        if ((code >= 0xD0 && code <= 0xD7) || code == 0x01 || code == 0x00)
            continue; // restart markers and the like carry no length
        if (at + 2 > end)
            return true;
        const int64_t length = int64_t(bytes[at]) << 8 | bytes[at + 1];
        const int64_t segmentEnd = at + length;
        if (code == kHuffmanTables) {
            // Each table: its class and id, 16 counts, then the values they count.
            int64_t table = at + 2;
            while (table < segmentEnd && table < end) {
                // Past the end the decoder reads zeros.
                int32_t codes = 0;
                for (int64_t i = table + 1; i <= table + 16 && i < end; ++i)
                    codes += bytes[i];
                if (codes > 256)
                    return false;
                table += 17 + codes;
            }
        }
        if (length < 2)
            return true; // the decoder refuses it
        at = segmentEnd;
        if (code == kStartOfScan) {
            // Entropy-coded data: 0xFF only before a stuffed 0 or a restart marker, until the
            // next marker.
            while (at + 1 < end) {
                if (bytes[at] == 0xFF && bytes[at + 1] != 0 && !(bytes[at + 1] >= 0xD0 && bytes[at + 1] <= 0xD7) &&
                    bytes[at + 1] != 0xFF)
                    break;
                ++at;
            }
        }
    }
}

void Image::load(InStream& stream)
{
    const int64_t size = stream.getSize();
    Array<uint8_t> bytes;
    bool ok = size >= 0 && size < (int64_t(1) << 31);
    if (ok) {
        bytes.resize(int32_t(size));
        ok = stream.read(bytes.data(), int32_t(size)) == int32_t(size);
    }
    RGBA* pixels = nullptr;
    int32_t width = 0, height = 0;
    bool alpha = false;
    bool refused = false;
    if (ok && !decodeTga(bytes.data(), size, pixels, width, height, alpha, refused))
        ok = !refused && decodeOther(bytes.data(), int32_t(size), pixels, width, height, alpha);
    if (!ok)
        throw IOException(String::format("unable to load image: %s", stream.getName().cStr()));
    m_pixels.reset(pixels);
    m_width = width;
    m_height = height;
    m_hasAlpha = alpha;
}

} // namespace kj
