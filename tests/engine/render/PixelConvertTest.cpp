// Texel conversion: each readable source and writable destination, chunking, in-place use and
// the formats that are refused.
#include "engine/render/PixelConvert.h"

#include "support/CaptureSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Converts between two separate buffers and returns just the bytes that count texels take up in
// the destination format, so results can be compared with a literal list.
std::vector<uint8_t> convert(TexFormat from, TexFormat to, const std::vector<uint8_t>& in, int32_t count)
{
    TexFormatConverter c;
    c.source = from;
    c.destination = to;
    // Room for 4 bytes a texel, the widest destination used here, and 4 bytes to spare. The 0xCD
    // fill makes a byte the converter failed to write stand out in the comparison.
    std::vector<uint8_t> out(size_t(count) * 4 + 4, 0xCD);
    c.convert(count, in.data(), out.data());
    const kj::TexFormatInfo* info = kj::texFormatInfo(to);
    // One texel to R5G6B5 starts with 8 bytes and is cut to 1 * 16 / 8 = 2. A format without an
    // entry in the table counts as 32 bits.
    out.resize(size_t(count) * size_t(info ? info->bitsPerPixel : 32) / 8);
    return out;
}

// Except for the plain copy, each row has R8G8B8A8 on one side, so a failure points at the reader
// or the writer of the other format.
TEST(TexFormatConverter, ConvertsEachFormatPair)
{
    struct Case {
        const char* name;
        TexFormat from, to;
        std::vector<uint8_t> in, out;
    };
    using F = TexFormat;
    // Bytes are in memory order, so 16-bit texels have their low byte first: {0x00, 0xF8} is
    // 0xF800, all red. Reading R4G4B4A4 repeats each nibble: 0x1E8F gives 0x11, 0xEE, 0x88, 0xFF.
    // Writing R5G6B5 drops low bits: 200, 100, 50 become 25, 25, 6, packed as 0xCB26.
    const Case cases[] = {
        {"L8", F::L8, F::R8G8B8A8, {7}, {7, 7, 7, 255}},
        {"A8", F::A8, F::R8G8B8A8, {9}, {255, 255, 255, 9}},
        {"L8A8", F::L8A8, F::R8G8B8A8, {5, 6}, {5, 5, 5, 6}},
        {"R5G6B5 red", F::R5G6B5, F::R8G8B8A8, {0x00, 0xF8}, {255, 0, 0, 255}},
        {"R5G6B5 green", F::R5G6B5, F::R8G8B8A8, {0xE0, 0x07}, {0, 255, 0, 255}},
        {"R5G6B5 blue", F::R5G6B5, F::R8G8B8A8, {0x1F, 0x00}, {0, 0, 255, 255}},
        {"R4G4B4A4", F::R4G4B4A4, F::R8G8B8A8, {0x8F, 0x1E}, {0x11, 0xEE, 0x88, 0xFF}},
        {"R8G8B8", F::R8G8B8, F::R8G8B8A8, {1, 2, 3}, {1, 2, 3, 255}},
        {"A8R8G8B8", F::A8R8G8B8, F::R8G8B8A8, {4, 1, 2, 3}, {1, 2, 3, 4}},
        {"R8G8B8X8", F::R8G8B8X8, F::R8G8B8A8, {1, 2, 3, 9}, {1, 2, 3, 255}},
        {"B8G8R8A8", F::B8G8R8A8, F::R8G8B8A8, {1, 2, 3, 4}, {3, 2, 1, 4}},
        {"to L8", F::R8G8B8A8, F::L8, {200, 100, 50, 255}, {117}},
        {"to A8", F::R8G8B8A8, F::A8, {200, 100, 50, 77}, {77}},
        {"to L8A8", F::R8G8B8A8, F::L8A8, {200, 100, 50, 77}, {117, 77}},
        {"to R5G6B5", F::R8G8B8A8, F::R5G6B5, {200, 100, 50, 255}, {0x26, 0xCB}},
        {"to R5G5B5A1", F::R8G8B8A8, F::R5G5B5A1, {255, 255, 255, 128}, {0xFF, 0xFF}},
        {"to R4G4B4A4", F::R8G8B8A8, F::R4G4B4A4, {255, 255, 255, 128}, {0xF8, 0xFF}},
        {"to R8G8B8", F::R8G8B8A8, F::R8G8B8, {1, 2, 3, 4}, {1, 2, 3}},
        {"to A8R8G8B8", F::R8G8B8A8, F::A8R8G8B8, {1, 2, 3, 4}, {4, 1, 2, 3}},
        {"to R8G8B8X8", F::R8G8B8A8, F::R8G8B8X8, {1, 2, 3, 4}, {1, 2, 3, 255}},
        {"equal formats copy", F::BC3, F::BC3, std::vector<uint8_t>(16, 0x5A), std::vector<uint8_t>(16, 0x5A)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const kj::TexFormatInfo* info = kj::texFormatInfo(c.from);
        // The texel count follows from the input's size: 3 bytes of R8G8B8 are 3 * 8 / 24 = 1
        // texel. A compressed format is given one whole 4 by 4 block, 16 texels.
        const int32_t count =
            info->compressed ? 16 : int32_t(c.in.size() * 8 / size_t(info->bitsPerPixel));
        EXPECT_EQ(convert(c.from, c.to, c.in, count), c.out);
    }
}

TEST(TexFormatConverter, WorksInChunksAndInPlace)
{
    // 600 texels: the chunk boundaries at 256 and 512 must not shift a texel.
    std::vector<uint8_t> bgra(600 * 4);
    // Neighbouring bytes differ by 7, so a result that is one texel off has each channel wrong by
    // 28, modulo 256.
    for (size_t i = 0; i < bgra.size(); ++i)
        bgra[i] = uint8_t(i * 7);
    const std::vector<uint8_t> rgba = convert(TexFormat::B8G8R8A8, TexFormat::R8G8B8A8, bgra, 600);
    // Red and blue change places and alpha stays. The assert stops at the first wrong texel and
    // prints its index, which shows whether it sits at a chunk boundary.
    for (size_t t = 0; t < 600; ++t) {
        ASSERT_EQ(rgba[4 * t], bgra[4 * t + 2]) << t;
        ASSERT_EQ(rgba[4 * t + 2], bgra[4 * t]) << t;
        ASSERT_EQ(rgba[4 * t + 3], bgra[4 * t + 3]) << t;
    }

    // In place to a smaller texel: 1000 opaque texels become 2000 bytes of R5G6B5.
    std::vector<uint8_t> texels(1000 * 4);
    // The colour channels run differently (up, up at a quarter of the speed, down), so swapped
    // channels change the packed result.
    for (size_t t = 0; t < 1000; ++t) {
        texels[4 * t] = uint8_t(t);
        texels[4 * t + 1] = uint8_t(t >> 2);
        texels[4 * t + 2] = uint8_t(255 - t % 256);
        texels[4 * t + 3] = 255;
    }
    // Has to run before the in-place call, which overwrites the texels it reads.
    const std::vector<uint8_t> expected = convert(TexFormat::R8G8B8X8, TexFormat::R5G6B5, texels, 1000);
    TexFormatConverter c;
    c.source = TexFormat::R8G8B8X8;
    c.destination = TexFormat::R5G6B5;
    // In place works because writing stays behind reading: texel t is read at byte 4t and written
    // at 2t. A chunk of 256 texels takes in 1024 bytes and puts out 512, so the next chunk's input
    // is still whole.
    c.convert(1000, texels.data(), texels.data());
    // Only the first 1000 * 2 bytes are results; what follows them is not part of the output.
    EXPECT_EQ(std::vector<uint8_t>(texels.begin(), texels.begin() + 2000), expected);

    // Same format over the same memory, and a count of 0, leave the bytes alone.
    std::vector<uint8_t> same = {1, 2, 3, 4};
    c.source = c.destination = TexFormat::R8G8B8A8;
    c.convert(1, same.data(), same.data());
    // The formats now differ, so the count of 0 alone has to protect the bytes: one converted
    // texel would turn them into 1, 1, 1, 255.
    c.source = TexFormat::L8;
    c.convert(0, same.data(), same.data());
    EXPECT_EQ(same, (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST(TexFormatConverter, LogsFormatsItCannotReadOrWrite)
{
    struct Case {
        TexFormat from, to;
        const char* logged;
    };
    // Each row has one bad side. The refused sources go to a writable destination, and the refused
    // destinations get a readable source, so the logged message can come from one place only.
    // Reading and writing are separate lists: B8G8R8A8 is a valid source but not a valid
    // destination.
    const Case cases[] = {
        {TexFormat::R5G5B5A1, TexFormat::R8G8B8A8, "not implemented"},
        {TexFormat::R16, TexFormat::R8G8B8A8, "invalid texture format in TexFormatConverter::readPixels()"},
        {TexFormat::BC3, TexFormat::R8G8B8A8, "invalid texture format in TexFormatConverter::readPixels()"},
        {TexFormat::R8G8B8A8, TexFormat::B8G8R8A8, "invalid texture format in TexFormatConverter::writePixels()"},
        {TexFormat::R8G8B8A8, TexFormat::R16, "invalid texture format in TexFormatConverter::writePixels()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        TexFormatConverter converter;
        converter.source = c.from;
        converter.destination = c.to;
        // The two fills differ, so input copied through (0x11) can be told from output left alone
        // (0xCD).
        std::vector<uint8_t> in(64, 0x11), out(64, 0xCD);
        // Created last before the conversion, so that the log holds what the conversion itself
        // prints.
        kjtest::StderrCapture capture;
        converter.convert(4, in.data(), out.data());
        EXPECT_NE(capture.take().find(c.logged), std::string::npos);
        if (c.to != TexFormat::R8G8B8A8) {
            EXPECT_EQ(out, std::vector<uint8_t>(64, 0xCD));   // nothing written
        } else if (c.from == TexFormat::R5G5B5A1) {
            EXPECT_EQ(out[0], 0xFF);   // the buffer's opaque white repeats
        }
    }
}

} // namespace
