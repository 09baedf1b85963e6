#include "engine/render/Image.h"

#include "engine/core/Exception.h"
#include "engine/io/Stream.h"

#include <cstring>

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
