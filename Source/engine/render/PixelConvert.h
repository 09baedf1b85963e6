#pragma once
// TexFormatConverter: turns runs of uncompressed texels of one format into another through a
// 32-bit intermediate texel (bytes red, green, blue, alpha), 256 texels at a time.
//
//   TexFormatConverter converter;
//   converter.source = TexFormat::B8G8R8A8;
//   converter.destination = TexFormat::R8G8B8A8;
//   converter.convert(count, fileBytes, targetBytes);
//
// Source and destination may be the same memory when the destination texel is not larger.
#include "engine/render/TexFormat.h"

#include <cstdint>

struct TexFormatConverter {
    static constexpr int32_t kChunk = 256;

    TexFormat source = TexFormat::R8G8B8A8;
    TexFormat destination = TexFormat::R8G8B8A8;
    // Opaque white until the first chunk is read.
    uint32_t texels[kChunk];

    TexFormatConverter() noexcept;

    // Decodes count (at most kChunk) texels into texels; a format that cannot be read logs and
    // leaves the buffer as it was.
    void readPixels(int32_t count, const void* sourceBytes);
    // Encodes the first count texels; a format that cannot be written logs and writes nothing.
    void writePixels(int32_t count, void* destinationBytes);
    void convert(int32_t count, const void* sourceBytes, void* destinationBytes);
};
