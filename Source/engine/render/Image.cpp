#include "engine/render/Image.h"

#include "engine/core/Exception.h"
#include "engine/io/Stream.h"

#include <cstring>
#include <utility>

#include <stb/stb_image.h>

namespace kj {

void Image::allocatePixels(int32_t width, int32_t height)
{
    Array<RGBA> pixels;
    if (width > 0 && height > 0)
        pixels.resize(width * height);
    m_pixels.swap(pixels);
    m_width = width > 0 && height > 0 ? width : 0;
    m_height = width > 0 && height > 0 ? height : 0;
}

void Image::resize(int32_t width, int32_t height)
{
    const int64_t pixels64 = width > 0 && height > 0 ? int64_t(width) * height : 0;
    if (pixels64 > (int64_t(1) << 28))
        throw Exception(String::format("image of %d x %d pixels is too large", width, height));
    const int32_t count = int32_t(pixels64);
    m_width = count ? width : 0;
    m_height = count ? height : 0;
    if (m_pixels.size() == count)
        return;
    Array<RGBA> pixels;
    pixels.resize(count);
    m_pixels.swap(pixels);
}

void Image::flipVertically() noexcept
{
    RGBA* pixels = m_pixels.data();
    for (int32_t top = 0, bottom = m_height - 1; top < bottom; ++top, --bottom)
        for (int32_t x = 0; x < m_width; ++x)
            std::swap(pixels[top * m_width + x], pixels[bottom * m_width + x]);
}

void Image::writeTo(OutStream& stream) const
{
    if (m_width > 65535 || m_height > 65535)
        throw IOException(String::format("image of %d x %d pixels is too large for a TGA file", m_width, m_height));
    uint8_t header[18] = {};
    header[2] = 2; // uncompressed true colour
    header[12] = uint8_t(m_width);
    header[13] = uint8_t(m_width >> 8);
    header[14] = uint8_t(m_height);
    header[15] = uint8_t(m_height >> 8);
    header[16] = 32;
    header[17] = 0x20; // top row first
    for (uint8_t byte : header)
        stream.writeU8(byte);
    const int32_t count = m_width * m_height;
    Array<uint8_t> bytes;
    bytes.resize(count * 4);
    for (int32_t i = 0; i < count; ++i) {
        const RGBA& p = m_pixels[i];
        bytes[4 * i] = p.b;
        bytes[4 * i + 1] = p.g;
        bytes[4 * i + 2] = p.r;
        bytes[4 * i + 3] = p.a;
    }
    stream.write(bytes.data(), bytes.size());
}

namespace {

// Reads a TGA file held in memory into top-first RGBA pixels; false on anything unsupported.
bool decodeTga(const uint8_t* data, int64_t size, Array<RGBA>& pixels, int32_t& width, int32_t& height)
{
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
    const int32_t bytesPerPixel = bits / 8;
    const int64_t count = int64_t(width) * height;
    const uint8_t* p = data + 18 + idLength;
    const uint8_t* end = data + size;
    if (p > end)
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
    pixels.resize(int32_t(count));
    for (int32_t y = 0; y < height; ++y) {
        const int32_t storedRow = topFirst ? y : height - 1 - y;
        for (int32_t x = 0; x < width; ++x) {
            const int32_t storedColumn = rightFirst ? width - 1 - x : x;
            pixels[y * width + x] = decoded[storedRow * width + storedColumn];
        }
    }
    return true;
}

// PNG, JPEG and BMP through stb_image, as 8-bit RGBA.
bool decodeOther(const uint8_t* bytes, int32_t size, Array<RGBA>& pixels, int32_t& width, int32_t& height)
{
    int w = 0, h = 0, channels = 0;
    stbi_uc* decoded = stbi_load_from_memory(bytes, size, &w, &h, &channels, 4);
    if (!decoded)
        return false;
    const bool fits = w > 0 && h > 0 && int64_t(w) * h <= (int64_t(1) << 28);
    if (fits) {
        pixels.resize(w * h);
        std::memcpy(pixels.data(), decoded, std::size_t(w) * std::size_t(h) * 4);
        width = w;
        height = h;
    }
    stbi_image_free(decoded);
    return fits;
}

} // namespace

void Image::load(InStream& stream)
{
    const int64_t size = stream.getSize();
    Array<uint8_t> bytes;
    bool ok = size >= 0 && size < (int64_t(1) << 31);
    if (ok) {
        bytes.resize(int32_t(size));
        ok = stream.read(bytes.data(), int32_t(size)) == int32_t(size);
    }
    Array<RGBA> pixels;
    int32_t width = 0, height = 0;
    if (ok && !decodeTga(bytes.data(), size, pixels, width, height))
        ok = decodeOther(bytes.data(), int32_t(size), pixels, width, height);
    if (!ok)
        throw IOException(String::format("unable to load image: %s", stream.getName().cStr()));
    m_pixels.swap(pixels);
    m_width = width;
    m_height = height;
}

} // namespace kj
