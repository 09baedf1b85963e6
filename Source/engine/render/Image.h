#pragma once
// kj::Image: a CPU image of width x height RGBA pixels (bytes r, g, b, a), row-major with the top
// row first. Decoding covers the TGA files the world generator reads (true-colour and grey,
// uncompressed or run-length encoded, 8, 24 or 32 bits per pixel, either row origin), and PNG,
// JPEG and BMP files; no other format is read. A file whose header claims more pixels than the
// file can hold, or more than 2^28, is refused before any room is made for them. An image is
// written as an uncompressed 32-bit TGA file, top row first.
#include "engine/math/Color.h"

#include <cstdint>
#include <memory>

namespace kj {

class InStream;
class OutStream;

// The header of an uncompressed 32-bit TGA file, as Image::writeTo writes it.
inline constexpr int32_t kTgaHeaderSize = 18;
// Fills the kTgaHeaderSize bytes at header for width x height pixels (each at most 65535) as
// B, G, R, A with the top row first.
void fillTgaHeader(uint8_t* header, int32_t width, int32_t height) noexcept;

// False for a JPEG file one of whose Huffman tables claims more than 256 codes, which no table
// can hold (the decoder would write past its tables); true for any other bytes. The segments are
// walked as the decoder walks them, the entropy-coded data of each scan skipped to its marker.
bool jpegHuffmanCountsFit(const uint8_t* bytes, int32_t size) noexcept;
// False for bytes the decoder would take as a TGA file (it has no signature: a header of a kind it
// reads, zeros past the end) that are shorter than the 18-byte header or whose colour map and
// pixels, as the header claims them, do not fit in what follows it: a raw pixel or index takes
// its bytes (2 for 15 and 16 bits), a run-length packet of 1 + those bytes at most 128 pixels.
// True for any other bytes.
bool tgaClaimFits(const uint8_t* bytes, int64_t size) noexcept;

class Image {
public:
    Image() = default;
    // A copy owns pixels of its own.
    Image(const Image& other);
    Image& operator=(const Image& other);
    Image(Image&&) noexcept = default;
    Image& operator=(Image&&) noexcept = default;

    int32_t width() const noexcept { return m_width; }
    int32_t height() const noexcept { return m_height; }
    RGBA* pixels() noexcept { return m_pixels.get(); }
    const RGBA* pixels() const noexcept { return m_pixels.get(); }
    const RGBA& pixel(int32_t x, int32_t y) const noexcept { return m_pixels.get()[y * m_width + x]; }
    // Whether the decoded file has an alpha channel; without one every alpha is 255.
    bool hasAlpha() const noexcept { return m_hasAlpha; }

    // Gives the image the size, every pixel opaque white.
    void allocatePixels(int32_t width, int32_t height);
    // Sets the size; the pixels are kept when their count stays the same, else every pixel is
    // opaque white.
    void resize(int32_t width, int32_t height);
    // Reverses the order of the rows in place.
    void flipVertically() noexcept;
    // Writes the image as an uncompressed 32-bit TGA file (origin at the top left, pixels as
    // B, G, R, A) at the stream's position. An image wider or taller than 65535 pixels, which
    // the format cannot hold, throws kj::IOException.
    void writeTo(OutStream& stream) const;
    // Decodes the whole stream, replacing the image; a stream that is not a supported image
    // (or is cut short) throws kj::IOException "unable to load image: %s" with the stream's name
    // and leaves the image as it was. A file refused before decoding (another format, a header
    // claiming more than the file holds, a PNG chunk running past its end) adds why in
    // parentheses: "unable to load image: %s (%s)".
    void load(InStream& stream);
    // Hands the pixel block to the caller, who frees it with kj::deallocate; the image is left
    // empty.
    RGBA* releasePixels() noexcept;

private:
    struct Free {
        void operator()(RGBA* block) const noexcept;
    };
    using Pixels = std::unique_ptr<RGBA, Free>;

    Pixels m_pixels;
    int32_t m_width = 0;
    int32_t m_height = 0;
    bool m_hasAlpha = false;
};

} // namespace kj
