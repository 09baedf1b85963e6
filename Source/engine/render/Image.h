#pragma once
// kj::Image: a CPU image of width x height RGBA pixels (bytes r, g, b, a), row-major with the top
// row first. Decoding covers the TGA files the world generator reads (true-colour and grey,
// uncompressed or run-length encoded, 8, 24 or 32 bits per pixel, either row origin), and PNG,
// JPEG and BMP files.
#include "engine/core/Array.h"
#include "engine/math/Color.h"

#include <cstdint>

namespace kj {

class InStream;

class Image {
public:
    int32_t width() const noexcept { return m_width; }
    int32_t height() const noexcept { return m_height; }
    RGBA* pixels() noexcept { return m_pixels.data(); }
    const RGBA* pixels() const noexcept { return m_pixels.data(); }
    const RGBA& pixel(int32_t x, int32_t y) const noexcept { return m_pixels[y * m_width + x]; }

    // Gives the image the size, every pixel opaque white.
    void allocatePixels(int32_t width, int32_t height);
    // Decodes the whole stream, replacing the image; a stream that is not a supported image
    // (or is cut short) throws kj::IOException "unable to load image: %s" with the stream's name
    // and leaves the image as it was.
    void load(InStream& stream);

private:
    Array<RGBA> m_pixels;
    int32_t m_width = 0;
    int32_t m_height = 0;
};

} // namespace kj
