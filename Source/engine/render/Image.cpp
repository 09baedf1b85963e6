#include "engine/render/Image.h"

#include "engine/core/Array.h"
#include "engine/core/Exception.h"
#include "engine/core/Memory.h"
#include "engine/io/Stream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <stb/stb_image.h>

namespace kj {

namespace {

// The most pixels an image may have: 1 GiB of RGBA.
constexpr int64_t kMaxPixels = int64_t(1) << 28;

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
    if (count > kMaxPixels)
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
    if (count > kMaxPixels)
        return false; // the arrays below count in 32 bits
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

// PNG, JPEG, BMP and the TGA kinds not read above, as 8-bit RGBA. stb_image allocates on the
// engine allocator, so its block is kept as it is.
bool decodeOther(const uint8_t* bytes, int32_t size, RGBA*& pixels, int32_t& width, int32_t& height, bool& alpha)
{
    int w = 0, h = 0, channels = 0;
    stbi_uc* decoded = stbi_load_from_memory(bytes, size, &w, &h, &channels, 4);
    if (!decoded)
        return false;
    const bool fits = w > 0 && h > 0 && int64_t(w) * h <= kMaxPixels;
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

// Little- and big-endian numbers of a file in memory; past its end they read 0, as the decoder
// reads them.
struct Bytes {
    const uint8_t* data;
    int64_t size;
    int64_t u8(int64_t i) const noexcept { return i >= 0 && i < size ? data[i] : 0; }
    int64_t u16le(int64_t i) const noexcept { return u8(i) | u8(i + 1) << 8; }
    int64_t u16be(int64_t i) const noexcept { return u8(i) << 8 | u8(i + 1); }
    int64_t u32le(int64_t i) const noexcept { return u16le(i) | u16le(i + 2) << 16; }
    int64_t u32be(int64_t i) const noexcept { return u16be(i) << 16 | u16be(i + 2); }
};

// width x height, or kMaxPixels + 1 for any count past kMaxPixels.
int64_t pixelCount(int64_t width, int64_t height) noexcept
{
    if (width <= 0 || height <= 0)
        return 0;
    if (width > kMaxPixels || height > kMaxPixels)
        return kMaxPixels + 1;
    return std::min(width * height, kMaxPixels + 1);
}

// What a header claims, read as the decoder reads it. Each reader below returns false for bytes
// not of its format; held stays true where the decoder refuses the header before it makes room,
// or where the size alone is refused (pixelCount past kMaxPixels).
struct Claim {
    int64_t width = 0;
    int64_t height = 0;
    // What follows the header can hold the pixels claimed.
    bool held = true;
    // A header the decoder would make room for and then refuse.
    const char* fault = nullptr;
};

// Walks the segments of a JPEG file as the decoder walks them: visit(code, at, length) for each
// segment that has a length (at: where the length is) until it returns false, the end of the
// image or of the bytes. Nothing is visited for bytes that do not start as a JPEG file.
template <class Visit>
void walkJpeg(const uint8_t* bytes, int64_t end, Visit&& visit)
{
    constexpr uint8_t kStartOfImage = 0xD8, kEndOfImage = 0xD9, kStartOfScan = 0xDA;
    int64_t at = 0;
    // A marker: 0xFF, any fill of 0xFF, then its code; -1 at the end of the bytes.
    auto marker = [&]() -> int32_t {
        while (at < end && bytes[at] != 0xFF)
            ++at; // the decoder passes over padding between segments
        while (at < end && bytes[at] == 0xFF)
            ++at;
        return at < end ? bytes[at++] : -1;
    };
    if (end < 2 || bytes[0] != 0xFF || marker() != kStartOfImage)
        return;
    for (;;) {
        const int32_t code = marker();
        if (code < 0 || code == kEndOfImage)
            return;
        if ((code >= 0xD0 && code <= 0xD7) || code == 0x01 || code == 0x00)
            continue; // restart markers and the like carry no length
        if (at + 2 > end)
            return;
        const int64_t length = int64_t(bytes[at]) << 8 | bytes[at + 1];
        if (!visit(code, at, length) || length < 2)
            return; // the decoder refuses a length below 2
        at += length;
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

// The first baseline, extended or progressive frame, which the decoder takes. Every 8 x 8 block
// of every component takes at least one bit of what follows the frame header (a Huffman code is
// at least a bit long, and each block's first coefficient has one).
bool jpegClaim(const uint8_t* bytes, int64_t size, Claim& claim)
{
    bool found = false;
    walkJpeg(bytes, size, [&](int32_t code, int64_t at, int64_t length) {
        if (code < 0xC0 || code > 0xC2)
            return true;
        found = true;
        const Bytes in{bytes, size};
        claim.height = in.u16be(at + 3);
        claim.width = in.u16be(at + 5);
        const int64_t components = in.u8(at + 7);
        if (components != 1 && components != 3 && components != 4)
            return false;
        int64_t h[4], v[4], hMax = 1, vMax = 1;
        for (int64_t i = 0; i < components; ++i) {
            h[i] = in.u8(at + 9 + 3 * i) >> 4;
            v[i] = in.u8(at + 9 + 3 * i) & 15;
            if (h[i] < 1 || h[i] > 4 || v[i] < 1 || v[i] > 4)
                return false;
            hMax = std::max(hMax, h[i]);
            vMax = std::max(vMax, v[i]);
        }
        int64_t blocks = 0;
        for (int64_t i = 0; i < components; ++i) {
            const int64_t columns = (claim.width * h[i] + hMax - 1) / hMax;
            const int64_t rows = (claim.height * v[i] + vMax - 1) / vMax;
            blocks += (columns + 7) / 8 * ((rows + 7) / 8);
        }
        claim.held = blocks <= 8 * (size - (at + length));
        return false;
    });
    return found;
}

// Chunks after the signature, the first IHDR giving the size. Deflate codes at most 258 bytes in
// two bits, so the IDAT chunks hold at most 1032 bytes of samples for each of theirs. The decoder
// makes room for a chunk by its stated length before it reads it, so a chunk up to IEND that runs
// past the end of the file is a fault.
bool pngClaim(const uint8_t* bytes, int64_t size, Claim& claim)
{
    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    constexpr int64_t kHeader = 0x49484452, kData = 0x49444154, kEnd = 0x49454E44; // IHDR, IDAT, IEND
    if (size < 8 || !std::equal(kSignature, kSignature + 8, bytes))
        return false;
    const Bytes in{bytes, size};
    bool header = false;
    int64_t depth = 0, color = 0, data = 0;
    for (int64_t at = 8; at + 8 <= size;) {
        const int64_t length = in.u32be(at), type = in.u32be(at + 4);
        if (length > size - (at + 8)) {
            claim.fault = "a PNG chunk running past the end of the file";
            break;
        }
        if (type == kHeader && !header) {
            header = true;
            claim.width = in.u32be(at + 8);
            claim.height = in.u32be(at + 12);
            depth = in.u8(at + 16);
            color = in.u8(at + 17);
        } else if (type == kData) {
            data += length;
        } else if (type == kEnd) {
            break;
        }
        at += 12 + length;
    }
    // Samples per pixel by colour type: grey, -, RGB, palette index, grey and alpha, -, RGBA.
    static constexpr int64_t kSamples[7] = {1, 0, 3, 1, 2, 0, 4};
    const int64_t samples = color < 7 ? kSamples[color] : 0;
    const int64_t pixels = pixelCount(claim.width, claim.height);
    if (header && samples && pixels <= kMaxPixels)
        claim.held = (pixels * samples * depth + 7) / 8 <= 1032 * data;
    return true;
}

// "BM" and a header size the decoder knows. Rows of pixels start at the header's offset, each
// padded to 4 bytes but the last.
bool bmpClaim(const uint8_t* bytes, int64_t size, Claim& claim)
{
    const Bytes in{bytes, size};
    const int64_t headerSize = in.u32le(14);
    if (in.u8(0) != 'B' || in.u8(1) != 'M' ||
        (headerSize != 12 && headerSize != 40 && headerSize != 56 && headerSize != 108 && headerSize != 124))
        return false;
    const bool core = headerSize == 12;
    claim.width = core ? in.u16le(18) : in.u32le(18);
    claim.height = core ? in.u16le(20) : std::abs(int64_t(int32_t(uint32_t(in.u32le(22)))));
    const int64_t bits = in.u16le(core ? 24 : 28);
    // The decoder reads the compression as a signed number and refuses 1, 2 and 4 on (run-length
    // and embedded files) first; any other is read as none.
    const int64_t compression = core ? 0 : int32_t(uint32_t(in.u32le(30)));
    if (compression == 1 || compression == 2 || compression >= 4)
        return true;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        claim.fault = "a BMP of a bit depth not read";
        return true;
    }
    const int64_t pixels = pixelCount(claim.width, claim.height);
    if (pixels > 0 && pixels <= kMaxPixels) {
        const int64_t row = (claim.width * bits + 7) / 8;
        claim.held = (claim.height - 1) * ((row + 3) / 4 * 4) + row <= size - in.u32le(10);
    }
    return true;
}

// The decoder's own test of a TGA header (it has no signature), then the colour map and the
// pixels in what follows it.
bool tgaClaim(const uint8_t* bytes, int64_t size, Claim& claim)
{
    const Bytes in{bytes, size};
    const auto isDepth = [](int64_t bits) { return bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32; };
    const int64_t mapType = in.u8(1), type = in.u8(2), mapBits = in.u8(7), bits = in.u8(16);
    const bool mapped = mapType == 1;
    if (mapType > 1 || (mapped ? type != 1 && type != 9 : type != 2 && type != 3 && type != 10 && type != 11))
        return false;
    if ((mapped && !isDepth(mapBits)) || in.u16le(12) < 1 || in.u16le(14) < 1 || (mapped && bits != 8 && bits != 16) ||
        !isDepth(bits))
        return false;
    claim.width = in.u16le(12);
    claim.height = in.u16le(14);
    // The decoder skips the map's first-entry index before it reads the map's entries.
    const int64_t mapBytes = mapped ? in.u16le(3) + in.u16le(5) * ((mapBits + 7) / 8) : 0;
    const int64_t left = size - 18 - in.u8(0) - mapBytes;
    const int64_t count = claim.width * claim.height;
    const int64_t pixelBytes = (bits + 7) / 8;
    const bool rle = type >= 9;
    claim.held = size >= 18 && left >= 0 && (rle ? count <= left / (1 + pixelBytes) * 128 : count <= left / pixelBytes);
    return true;
}

// The formats the decoder is built without, by their signatures, to name them.
struct Signature {
    const char* format;
    const char* bytes;
    int64_t length;
};
const Signature kFormatsNotRead[] = {
    {"GIF", "GIF87a", 6},
    {"GIF", "GIF89a", 6},
    {"PSD", "8BPS", 4},
    {"PIC", "\x53\x80\xF6\x34", 4},
    {"PNM", "P5", 2},
    {"PNM", "P6", 2},
    {"Radiance HDR", "#?RADIANCE\n", 11},
    {"Radiance HDR", "#?RGBE\n", 7},
};

// Why the decoders are not to see these bytes, or an empty text when they may.
String refusalOf(const uint8_t* bytes, int64_t size)
{
    for (const Signature& signature : kFormatsNotRead)
        if (size >= signature.length && std::memcmp(bytes, signature.bytes, std::size_t(signature.length)) == 0)
            return String::format("a %s file; only PNG, JPEG, BMP and TGA files are read", signature.format);
    // This stb_image sums a table's counts without a bound and fills its tables by them.
    if (!jpegHuffmanCountsFit(bytes, int32_t(size)))
        return String("a JPEG Huffman table of more than 256 codes");
    Claim claim;
    const char* format = jpegClaim(bytes, size, claim)  ? "JPEG"
                         : pngClaim(bytes, size, claim) ? "PNG"
                         : bmpClaim(bytes, size, claim) ? "BMP"
                         : tgaClaim(bytes, size, claim) ? "TGA"
                                                        : nullptr;
    if (!format)
        return String();
    if (claim.fault)
        return String(claim.fault);
    if (pixelCount(claim.width, claim.height) > kMaxPixels)
        return String::format("a %s of %lld x %lld pixels, more than an image may have", format,
                              (long long)claim.width, (long long)claim.height);
    if (!claim.held)
        return String::format("a %s claiming %lld x %lld pixels, more than the file holds", format,
                              (long long)claim.width, (long long)claim.height);
    return String();
}

} // namespace

bool tgaClaimFits(const uint8_t* bytes, int64_t size) noexcept
{
    Claim claim;
    return !tgaClaim(bytes, size, claim) || claim.held;
}

bool jpegHuffmanCountsFit(const uint8_t* bytes, int32_t size) noexcept
{
    constexpr int32_t kHuffmanTables = 0xC4;
    const int64_t end = size > 0 ? size : 0;
    bool fits = true;
    walkJpeg(bytes, end, [&](int32_t code, int64_t at, int64_t length) {
        if (code != kHuffmanTables)
            return true;
        // Each table: its class and id, 16 counts, then the values they count.
        for (int64_t table = at + 2; table < at + length && table < end;) {
            // Past the end the decoder reads zeros.
            int32_t codes = 0;
            for (int64_t i = table + 1; i <= table + 16 && i < end; ++i)
                codes += bytes[i];
            if (codes > 256)
                return fits = false;
            table += 17 + codes;
        }
        return true;
    });
    return fits;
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
    if (ok) {
        const String refusal = refusalOf(bytes.data(), size);
        if (!refusal.isEmpty())
            throw IOException(
                String::format("unable to load image: %s (%s)", stream.getName().cStr(), refusal.cStr()));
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
