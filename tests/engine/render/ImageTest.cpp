/*
 * Tests which files kj::Image loads, the pixels it yields, the errors it raises, and how flipping,
 * writing, copying and resizing treat the pixels. Helpers build the inputs in memory, with stb's
 * writers for ordinary files and byte by byte for unusual or false headers, and load() passes them
 * through a MemoryInStream. Pixels are compared as 32-bit numbers with red in the lowest byte.
 * Refusals are expected as kj::IOException, often with the exact text, and where allocations can
 * be counted two tests also limit the memory requested before the refusal.
 */
#include "engine/render/Image.h"

#include "engine/core/Crc32.h"
#include "engine/core/Exception.h"
#include "engine/core/Memory.h"
#include "engine/io/MemoryStream.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

#include <string>
#include <vector>

namespace {

// Packs a pixel by its members, so the result does not depend on their order in memory: opaque red
// (255, 0, 0, 255) becomes 0xFF0000FF.
uint32_t value(const kj::RGBA& p)
{
    return uint32_t(p.r) | uint32_t(p.g) << 8 | uint32_t(p.b) << 16 | uint32_t(p.a) << 24;
}

// Encodes 8-bit samples without gaps between rows, so pixels has to hold width * height * channels
// bytes. The callback appends what it is given, which keeps the result right whether the encoder
// delivers it in one call or in several.
std::vector<uint8_t> png(int width, int height, int channels, const std::vector<uint8_t>& pixels)
{
    std::vector<uint8_t> out;
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            auto* bytes = static_cast<std::vector<uint8_t>*>(context);
            bytes->insert(bytes->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        },
        &out, width, height, channels, pixels.data(), width * channels);
    return out;
}

// Takes three bytes a pixel. JPEG loses detail even at quality 90, so the tests compare the size
// of such a picture and not its pixels.
std::vector<uint8_t> jpeg(int width, int height, const std::vector<uint8_t>& rgb)
{
    std::vector<uint8_t> out;
    stbi_write_jpg_to_func(
        [](void* context, void* data, int size) {
            auto* bytes = static_cast<std::vector<uint8_t>*>(context);
            bytes->insert(bytes->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        },
        &out, width, height, 3, rgb.data(), 90);
    return out;
}

// Decodes bytes held in memory. This stream goes by the name <memory>, which is why the expected
// messages contain it. An IOException passes on to the caller.
kj::Image load(const std::vector<uint8_t>& bytes)
{
    kj::MemoryInStream stream(bytes.data(), int32_t(bytes.size()));
    kj::Image image;
    image.load(stream);
    return image;
}

// Pixels given as R | G << 8 | B << 16 | A << 24, row by row.
kj::Image image(int32_t width, int32_t height, const std::vector<uint32_t>& pixels)
{
    kj::Image out;
    // The loop below writes one pixel for each value without a check, so pixels must not hold more
    // than width * height values.
    out.allocatePixels(width, height);
    for (size_t i = 0; i < pixels.size(); ++i)
        out.pixels()[i] = kj::RGBA(uint8_t(pixels[i]), uint8_t(pixels[i] >> 8), uint8_t(pixels[i] >> 16),
                                   uint8_t(pixels[i] >> 24));
    return out;
}

// The inverse of image(): lists the pixels row by row in the packed form, so that a whole picture
// is compared in one step.
std::vector<uint32_t> values(const kj::Image& image)
{
    std::vector<uint32_t> out;
    for (int32_t i = 0; i < image.width() * image.height(); ++i)
        out.push_back(value(image.pixels()[i]));
    return out;
}

TEST(ImageTest, DecodedChannelsBecomeRgba)
{
    // Grey is spread to red, green and blue, and a missing alpha becomes 255. Grey 200 with alpha
    // 64 gives 0x40C8C8C8, as 200 is 0xC8 and 64 is 0x40.
    const struct {
        const char* what;
        int channels;
        std::vector<uint8_t> pixel;
        uint32_t expected;
    } cases[] = {
        {"grey", 1, {128}, 0xFF808080u},
        {"grey and alpha", 2, {200, 64}, 0x40C8C8C8u},
        {"rgb", 3, {1, 2, 3}, 0xFF030201u},
        {"rgba", 4, {1, 2, 3, 4}, 0x04030201u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const kj::Image decoded = load(png(1, 1, c.channels, c.pixel));
        ASSERT_EQ(decoded.width(), 1);
        ASSERT_EQ(decoded.height(), 1);
        EXPECT_EQ(value(decoded.pixel(0, 0)), c.expected);
    }
}

// Many of the files contain zero bytes. A literal passed here directly ends at its first one, so
// those files are built as strings with an explicit length.
std::vector<uint8_t> bytesOf(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// PNG stores its numbers with the high byte first: 16384 is written as 00 00 40 00.
void appendBigEndian(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(value >> shift));
}

// A PNG of width x height pixels of the depth and colour type, its rows (each led by its filter
// byte) compressed by zlib at its highest level.
std::vector<uint8_t> pngOf(uint32_t width, uint32_t height, uint8_t depth, uint8_t color,
                           const std::vector<uint8_t>& rows)
{
    // Nothing compares rows with width and height, so a test can claim 16384 x 16384 pixels over
    // five bytes of data.
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
        appendBigEndian(out, uint32_t(data.size()));
        // Taken after the length is written, because a PNG checksum covers the chunk's type and
        // data but not its length.
        const std::size_t start = out.size();
        out.insert(out.end(), type, type + 4);
        out.insert(out.end(), data.begin(), data.end());
        appendBigEndian(out, kj::crc32(out.data() + start, out.size() - start));
    };
    std::vector<uint8_t> header;
    appendBigEndian(header, width);
    appendBigEndian(header, height);
    // The three zeros are the compression, filter and interlace methods; the picture is not
    // interlaced.
    header.insert(header.end(), {depth, color, 0, 0, 0});
    chunk("IHDR", header);
    // compressBound gives the worst case. compress2 then sets length to the bytes it used, and
    // packed is cut to that so the IDAT chunk carries no unused tail.
    uLongf length = compressBound(uLong(rows.size()));
    std::vector<uint8_t> packed(length);
    compress2(packed.data(), &length, rows.data(), uLong(rows.size()), 9);
    packed.resize(length);
    chunk("IDAT", packed);
    chunk("IEND", {});
    return out;
}

std::vector<uint8_t> bmp(int width, int height, const std::vector<uint8_t>& rgb)
{
    std::vector<uint8_t> out;
    stbi_write_bmp_to_func(
        [](void* context, void* data, int size) {
            auto* bytes = static_cast<std::vector<uint8_t>*>(context);
            bytes->insert(bytes->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        },
        &out, width, height, 3, rgb.data());
    return out;
}

// The formats the game reads decode, beyond the PNG, JPEG and TGA files of the other tests: a red
// and a blue pixel in each, the smallest files they allow. The formats the decoder is built
// without are refused by name, whatever their header holds.
TEST(ImageTest, OnlyTheFormatsTheGameReadsDecode)
{
    // The literals have explicit lengths because of their zero bytes. TGA stores blue first, so
    // the colour map entry 00 00 FF is red, and the indices 0 and 1 pick red and blue. In the
    // 15-bit file 00 7C reads as 0x7C00, all five red bits, and 1F 00 as 0x001F, all five blue
    // bits.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        uint32_t first, second;
    } read[] = {
        {"colour-mapped TGA",
         bytesOf(std::string("\0\1\1\0\0\2\0\x18\0\0\0\0\2\0\1\0\x08\x20", 18) + std::string("\0\0\xFF\xFF\0\0", 6) +
                 std::string("\0\1", 2)),
         0xFF0000FFu, 0xFFFF0000u},
        {"15-bit TGA",
         bytesOf(std::string("\0\0\2\0\0\0\0\0\0\0\0\0\2\0\1\0\x10\x20", 18) + std::string("\0\x7C\x1F\0", 4)),
         0xFF0000FFu, 0xFFFF0000u},
        {"BMP", bmp(2, 1, {255, 0, 0, 0, 0, 255}), 0xFF0000FFu, 0xFFFF0000u},
        // The decoder takes 16-bit samples to 8 bits: the high byte.
        {"16-bit RGB PNG", pngOf(2, 1, 16, 2, {0, 0xFF, 0x00, 0x00, 0x7F, 0, 0, 0, 0, 0, 0, 0xFF, 0x01}), 0xFF0000FFu,
         0xFFFF0000u},
    };
    for (const auto& c : read) {
        SCOPED_TRACE(c.what);
        kj::Image decoded;
        ASSERT_NO_THROW(decoded = load(c.bytes));
        ASSERT_EQ(decoded.width(), 2);
        ASSERT_EQ(decoded.height(), 1);
        // For the 16-bit PNG the low bytes must vanish: the green sample 0x007F becomes 0, and the
        // blue sample 0xFF01 becomes 0xFF.
        EXPECT_EQ(values(decoded), (std::vector<uint32_t>{c.first, c.second}));
    }

    // Signature and version 1, six reserved bytes, three channels, height 1 before width 2, depth
    // 8, colour mode 3 for RGB, three empty sections of four length bytes each, and compression 0.
    const std::string psdHeader = std::string("8BPS\0\1", 6) + std::string(6, '\0') + std::string("\0\3", 2) +
                                  std::string("\0\0\0\1\0\0\0\2", 8) + std::string("\0\x08\0\3", 4) +
                                  std::string(12, '\0') + std::string("\0\0", 2);
    // Sizes such as 666666666666 do not fit in 32 bits. The refusal still has to name the format,
    // so it must not depend on those numbers being readable.
    const struct {
        const char* what;
        std::string bytes;
        const char* format;
    } notRead[] = {
        {"binary PPM", std::string("P6\n2 1\n255\n") + std::string("\xFF\0\0\0\0\xFF", 6), "PNM"},
        {"binary PGM", std::string("P5 2 1 255 ") + std::string("\0\xFF", 2), "PNM"},
        {"PPM with a width past the int range", "P6\n666666666666 1\n255\n", "PNM"},
        {"PGM with a height past the int range after a comment", "P5\n# made by hand\n2 21474836480\n255\n", "PNM"},
        {"GIF",
         std::string("GIF89a\2\0\1\0\x80\0\0", 13) + std::string("\xFF\0\0\0\0\xFF", 6) +
             std::string(",\0\0\0\0\2\0\1\0\0\2\2\x44\x0A\0;", 16),
         "GIF"},
        {"PSD", psdHeader + std::string("\xFF\0\0\0\0\xFF", 6), "PSD"},
        {"Radiance HDR",
         std::string("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 2\n") + std::string("\x80\0\0\x81\0\0\x80\x81", 8),
         "Radiance HDR"},
    };
    for (const auto& c : notRead) {
        SCOPED_TRACE(c.what);
        try {
            load(bytesOf(c.bytes));
            ADD_FAILURE() << "no exception";
        } catch (const kj::IOException& error) {
            // The whole message is compared, so format has to be the exact name the loader prints.
            EXPECT_EQ(std::string(error.what()), std::string("unable to load image: <memory> (a ") + c.format +
                                                     " file; only PNG, JPEG, BMP and TGA files are read)");
        }
    }
}

// The most a file can hold is read: zlib at its highest level and a flat JPEG pack these far
// tighter than any file of the game, and a BMP's last row needs no padding.
TEST(ImageTest, FilesPackedAsTightlyAsTheirFormatsAllowAreRead)
{
    // A row is one filter byte and 2048 grey samples, hence 2049. All zeros bring deflate close to
    // its best ratio, about 1000 to 1; a claim check that assumed less would refuse this valid
    // file.
    const kj::Image zeros = load(pngOf(2048, 2048, 8, 0, std::vector<uint8_t>(2049 * 2048, 0)));
    EXPECT_EQ(zeros.width(), 2048);
    EXPECT_EQ(value(zeros.pixel(2047, 2047)), 0xFF000000u);

    // In a flat picture the blocks after the first differ in nothing, so they take only a few bits
    // each. The claim check for JPEG has to allow for that.
    const kj::Image flat = load(jpeg(1024, 1024, std::vector<uint8_t>(1024 * 1024 * 3, 128)));
    EXPECT_EQ(flat.width(), 1024);

    std::vector<uint8_t> unpadded = bmp(3, 2, std::vector<uint8_t>(18, 7));
    // What stays is 9 + 3 + 9 = 21 bytes of pixels, so no sample is missing.
    unpadded.resize(unpadded.size() - 3); // 9 bytes a row, padded to 12
    EXPECT_EQ(load(unpadded).height(), 2);
    // One byte less leaves the last row with 8 of its 9 bytes, and the file no longer holds what
    // it claims.
    unpadded.pop_back();
    EXPECT_THROW(load(unpadded), kj::IOException);
}

TEST(ImageTest, EmptyOrUndecodableBytesThrowWithTheStreamsName)
{
    // One input is empty, the other has the letters PNG without the 0x89 that starts the real
    // signature. Neither is recognised, so the message ends at the stream's name with no reason in
    // brackets.
    for (const std::vector<uint8_t>& bytes : {std::vector<uint8_t>{}, std::vector<uint8_t>{'P', 'N', 'G', 0, 1}}) {
        try {
            load(bytes);
            ADD_FAILURE() << "no exception";
        } catch (const kj::IOException& error) {
            EXPECT_STREQ(error.what(), "unable to load image: <memory>");
        }
    }
}

// A Huffman table segment (class and id 0x00) with the given 16 counts and as many values as
// they sum to, at most `values` of them.
std::vector<uint8_t> huffmanSegment(const std::vector<uint8_t>& counts, std::size_t values = 1000)
{
    std::size_t sum = 0;
    for (uint8_t count : counts)
        sum += count;
    // The length field counts itself (2), the table's class and id (1), the 16 counts and the
    // values, but not the marker: 257 codes give 276, stored as 01 14. It states the full sum even
    // when fewer values follow.
    std::size_t length = 2 + 1 + 16 + sum;
    std::vector<uint8_t> out = {0xFF, 0xC4, uint8_t(length >> 8), uint8_t(length), 0x00};
    out.insert(out.end(), counts.begin(), counts.end());
    out.insert(out.end(), std::min(sum, values), uint8_t(0));
    return out;
}

// A JPEG whose Huffman tables claim more than 256 codes is refused before the decoder, which
// would write past its tables; one of 256 or fewer is not.
TEST(ImageTest, AJpegWhoseHuffmanTablesClaimMoreThan256CodesIsRefused)
{
    std::vector<uint8_t> rgb(16 * 8 * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = uint8_t(i * 7);
    const std::vector<uint8_t> good = jpeg(16, 8, rgb);
    ASSERT_GT(good.size(), 4u);
    EXPECT_EQ(load(good).width(), 16);

    // A count is one byte, so passing 256 takes at least two of them. 255 + 2 = 257 is the
    // smallest total refused, and 255 + 1 = 256 the largest accepted.
    std::vector<uint8_t> over(16, 0);
    over[15] = 255;
    over[14] = 2; // 257 codes
    std::vector<uint8_t> full(16, 0);
    full[15] = 255;
    full[14] = 1; // 256 codes
    auto afterStart = [&](const std::vector<uint8_t>& segment) {
        std::vector<uint8_t> bytes = good;
        // The first two bytes are the start marker FF D8, so the segment comes ahead of the file's
        // other segments.
        bytes.insert(bytes.begin() + 2, segment.begin(), segment.end());
        return bytes;
    };
    auto beforeEnd = [&](const std::vector<uint8_t>& segment) {
        std::vector<uint8_t> bytes = good;
        // The last two bytes are the end marker FF D9. The segment lands behind the scan data,
        // where a check that stopped at the first scan would miss it.
        bytes.insert(bytes.end() - 2, segment.begin(), segment.end());
        return bytes;
    };
    // A marker may be preceded by extra FF bytes. The table's marker then starts at the fourth FF
    // in a row, and the check has to skip the others to find it.
    std::vector<uint8_t> filled = {0xFF, 0xFF, 0xFF};
    std::vector<uint8_t> overWithFill = huffmanSegment(over);
    overWithFill.insert(overWithFill.begin(), filled.begin(), filled.end());
    // Only the start marker is kept, followed by a segment that breaks off within its counts. The
    // check has to stop at the end of the bytes and refuse.
    std::vector<uint8_t> cut = good;
    cut.resize(2);
    std::vector<uint8_t> counts = huffmanSegment(std::vector<uint8_t>(16, 0xFF), 0);
    cut.insert(cut.end(), counts.begin(), counts.begin() + 12); // eight counts, the rest past the end

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool fits;
    };
    // Input that is no JPEG, such as the PNG or no bytes at all, counts as fitting: this check
    // judges Huffman tables and leaves other refusals to load.
    const Case cases[] = {
        {"as written", good, true},
        {"256 codes in a table before the frame", afterStart(huffmanSegment(full)), true},
        {"257 codes in a table before the frame", afterStart(huffmanSegment(over)), false},
        {"257 codes in a table after the scan", beforeEnd(huffmanSegment(over)), false},
        {"257 codes behind fill bytes", afterStart(overWithFill), false},
        {"counts cut by the end of the file", cut, false},
        {"a PNG", png(1, 1, 3, {1, 2, 3}), true},
        {"no bytes", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(kj::jpegHuffmanCountsFit(c.bytes.data(), int32_t(c.bytes.size())), c.fits);
        // Loading is tried only where the check refuses. The empty input fits and yet cannot be
        // loaded, so fitting does not promise a picture.
        if (!c.fits) {
            EXPECT_THROW(load(c.bytes), kj::IOException);
        }
    }
}

// A TGA header may claim far more pixels than its file holds, or the file may end inside its
// header: it is refused before room is made for them (8192 x 8224 pixels would take 270 MB),
// whichever kind of TGA it is.
TEST(ImageTest, ATgaClaimingMorePixelsThanItsFileHoldsIsRefusedBeforeAnyRoomIsMade)
{
    const struct {
        const char* what;
        uint8_t type;
        uint8_t bits;
        uint8_t colorMapType = 0;
        // A whole 18-byte header and 64 bytes after it, unless a case cuts the file to 17.
        std::size_t size = 18 + 64;
    } cases[] = {{"plain true colour", 2, 32},
                 {"run-length true colour", 10, 24},
                 {"plain grey", 3, 8},
                 {"plain colour-mapped", 1, 8, 1},
                 {"run-length colour-mapped", 9, 8, 1},
                 {"plain 16-bit", 2, 16},
                 {"run-length 15-bit", 10, 15},
                 {"plain 8-bit true colour", 2, 8},
                 {"plain 16-bit grey", 3, 16},
                 {"colour-mapped with 16-bit indices", 1, 16, 1},
                 {"16-bit, cut inside its header", 2, 16, 0, 17},
                 {"grey, cut inside its header", 3, 8, 0, 17},
                 {"colour-mapped, cut inside its header", 1, 8, 1, 17}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // At least 18 bytes are made first, so that the header can be filled by index even for a
        // file of 17; the resize below then drops its last header byte.
        std::vector<uint8_t> bytes(std::max<std::size_t>(c.size, 18), 0x7f);
        std::fill(bytes.begin(), bytes.begin() + 18, uint8_t(0));
        bytes[1] = c.colorMapType;
        bytes[2] = c.type;
        if (c.colorMapType) {
            bytes[5] = 2;     // two entries
            bytes[7] = 24;    // of three bytes
        }
        // The fields are little-endian: 00 20 is 0x2000 = 8192 and 20 20 is 0x2020 = 8224. At four
        // bytes a pixel that makes 269484032 bytes, claimed by a file of 82 at most.
        bytes[12] = 0x00, bytes[13] = 0x20; // 8192 wide
        bytes[14] = 0x20, bytes[15] = 0x20; // 8224 high
        bytes[16] = c.bits;
        bytes.resize(c.size);
        EXPECT_FALSE(kj::tgaClaimFits(bytes.data(), int64_t(bytes.size())));
        // Created after the file is built, so the count covers the load and not the test's own
        // vectors.
        kj::AllocationCounter counter;
        EXPECT_THROW(load(bytes), kj::IOException);
        if (kj::allocationCountingAvailable()) {
            EXPECT_LT(counter.bytes(), uint64_t(1) << 20);
        }
    }
}

// A run-length TGA of grey pixels claiming width x height, and as many runs of 128 as they take.
std::vector<uint8_t> runLengthTga(uint16_t width, uint16_t height)
{
    std::vector<uint8_t> bytes(18, 0);
    // Type 11 is run-length grey, with one byte for each pixel.
    bytes[2] = 11;
    bytes[12] = uint8_t(width), bytes[13] = uint8_t(width >> 8);
    bytes[14] = uint8_t(height), bytes[15] = uint8_t(height >> 8);
    bytes[16] = 8;
    bytes[17] = 0x20;
    // Rounded up, so that a partial last run gets its packet: 46341 x 46341 = 2147488281 pixels
    // take 16777253 runs. The cast comes before the product, which would overflow an int at that
    // size.
    const std::size_t runs = (std::size_t(width) * height + 127) / 128;
    // A run is two bytes, a packet head and a grey value. The fill gives all of them the grey
    // 0x80, and the loop then overwrites the heads.
    bytes.resize(18 + 2 * runs, 0x80);
    for (std::size_t i = 0; i < runs; ++i)
        bytes[18 + 2 * i] = 0xFF; // 128 times the next byte
    return bytes;
}

// Files of other formats, and headers that claim more than their files hold or than an image may
// have, are refused before the decoder sees them: no room is made beyond the copy of the file, and
// the error says why.
TEST(ImageTest, AFileOfAFormatNotReadOrClaimingMoreThanItHoldsIsRefusedBeforeAnyRoomIsMade)
{
    const std::string notRead = " file; only PNG, JPEG, BMP and TGA files are read)";
    const std::string big16384 = std::string("\0\0\x40\0", 4); // 16384, big-endian 32 bits
    // "BM", the file's size, the pixels' offset (54), a 40-byte header, 16384 x 16384, one plane,
    // the bits per pixel, no compression and the rest of the header.
    auto bmpHeader = [](char bits, char compression = 0) {
        // The pieces add up to 54 bytes, the headers without a single pixel. The compression byte
        // is repeated four times, so '\xFF' gives 0xFFFFFFFF, which is -1 as a signed 32-bit
        // number.
        return std::string("BM\x36\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0", 18) + std::string("\0\x40\0\0\0\x40\0\0", 8) +
               std::string("\1\0", 2) + std::string(1, bits) + std::string(1, '\0') + std::string(4, compression) +
               std::string(20, '\0');
    };
    // 46340 squared still fits in a signed 32-bit integer and 46341 squared does not. This file
    // holds all the runs it claims, so the limit on an image's size is what has to refuse it.
    std::vector<uint8_t> tgaRuns = runLengthTga(46341, 46341); // 2^31 + 4633 pixels
    // A 1 x 1 grey PNG's signature and IHDR, then an IDAT stating 0x7FFFFF00 bytes and holding none.
    std::vector<uint8_t> pngLongChunk = pngOf(1, 1, 8, 0, {0, 0x80});
    // The signature takes 8 bytes and the IHDR chunk 25 (length 4, type 4, data 13, checksum 4).
    // Cutting at 33 removes the proper IDAT and IEND.
    pngLongChunk.resize(33);
    pngLongChunk.insert(pngLongChunk.end(), {0x7F, 0xFF, 0xFF, 0x00, 'I', 'D', 'A', 'T', 0, 0, 0, 0});
    // why is the bracketed end of the message. Files of formats not read share one text, even when
    // they are whole, while the others have to name the exact claim or defect found.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string why;
    } cases[] = {
        {"16-bit P6, whole", bytesOf(std::string("P6 2 2 65535\n") + std::string(24, '\x7F')), "(a PNM" + notRead},
        {"16-bit P5, whole", bytesOf(std::string("P5 2 2 65535\n") + std::string(8, '\x7F')), "(a PNM" + notRead},
        {"16-bit P6 claiming 16384 x 16384", bytesOf("P6\n16384 16384\n65535\n"), "(a PNM" + notRead},
        {"BMP claiming 16384 x 16384", bytesOf(bmpHeader(24)),
         "(a BMP claiming 16384 x 16384 pixels, more than the file holds)"},
        {"BMP claiming 16384 x 16384 with a compression of -1, read as none",
         bytesOf(bmpHeader(24, '\xFF')), "(a BMP claiming 16384 x 16384 pixels, more than the file holds)"},
        {"BMP of 0 bits per pixel", bytesOf(bmpHeader(0)), "(a BMP of a bit depth not read)"},
        {"GIF claiming 16384 x 16384",
         bytesOf(std::string("GIF89a\0\x40\0\x40\0\0\0,\0\0\0\0\0\x40\0\x40\0\2\0;", 25)), "(a GIF" + notRead},
        {"PIC claiming 16384 x 16384",
         bytesOf(std::string("\x53\x80\xF6\x34", 4) + std::string(84, '\0') + "PICT" +
                 std::string("\x40\0\x40\0\0\0\0\0\0\x01\x08\xC0", 12)),
         "(a PIC" + notRead},
        {"PSD claiming 16384 x 16384",
         bytesOf(std::string("8BPS\0\1", 6) + std::string(6, '\0') + std::string("\0\3", 2) + big16384 + big16384 +
                 std::string("\0\x08\0\3", 4) + std::string(12, '\0') + std::string("\0\0", 2)),
         "(a PSD" + notRead},
        {"HDR claiming 16384 x 16384", bytesOf("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 16384 +X 16384\n"),
         "(a Radiance HDR" + notRead},
        {"PNG claiming 16384 x 16384", pngOf(16384, 16384, 8, 6, {0, 1, 2, 3, 4}),
         "(a PNG claiming 16384 x 16384 pixels, more than the file holds)"},
        {"PNG whose IDAT states 0x7FFFFF00 bytes and holds none", pngLongChunk,
         "(a PNG chunk running past the end of the file)"},
        {"JPEG claiming 16384 x 16384",
         {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x40, 0x00, 0x40, 0x00, 0x01, 0x01, 0x11, 0x00, 0xFF, 0xD9},
         "(a JPEG claiming 16384 x 16384 pixels, more than the file holds)"},
        {"run-length TGA of 46341 x 46341 with all its runs", tgaRuns,
         "(a TGA of 46341 x 46341 pixels, more than an image may have)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kj::AllocationCounter counter;
        try {
            load(c.bytes);
            ADD_FAILURE() << "no exception";
        } catch (const kj::IOException& error) {
            EXPECT_EQ(std::string(error.what()), "unable to load image: <memory> " + c.why);
        }
        // The limit is the file's own size plus 1 MB, because load copies the file and the
        // run-length TGA alone is about 33.5 million bytes. Decoding a picture of 16384 x 16384
        // would take 1 GB at four bytes a pixel.
        if (kj::allocationCountingAvailable()) {
            EXPECT_LT(counter.bytes(), c.bytes.size() + (uint64_t(1) << 20));
        }
    }
}

TEST(ImageTest, FlippingReversesTheRows)
{
    // A single row is its own mirror, and its pixels must not be swapped from left to right.
    kj::Image one = image(2, 1, {1, 2});
    one.flipVertically();
    EXPECT_EQ(values(one), (std::vector<uint32_t>{1, 2}));

    // With an odd number of rows the middle one, 3 and 4, stays in place. A second flip restores
    // the picture.
    kj::Image three = image(2, 3, {1, 2, 3, 4, 5, 6});
    three.flipVertically();
    EXPECT_EQ(values(three), (std::vector<uint32_t>{5, 6, 3, 4, 1, 2}));
    three.flipVertically();
    EXPECT_EQ(values(three), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));

    // An even number of rows has no middle: 1 trades with 4, and 2 with 3.
    kj::Image four = image(1, 4, {1, 2, 3, 4});
    four.flipVertically();
    EXPECT_EQ(values(four), (std::vector<uint32_t>{4, 3, 2, 1}));
}

TEST(ImageTest, WrittenAsAnUncompressedTgaTopRowFirst)
{
    const kj::Image picture = image(2, 1, {0xFF0000FFu, 0x80FF0000u});
    kj::MemoryOutStream out;
    picture.writeTo(out);
    out.flush();
    const kj::Array<uint8_t>& bytes = out.getArray();
    // The 18 header bytes give type 2, width 2, height 1, 32 bits and 0x20 for the top row first.
    // Pixels follow as blue, green, red, alpha, so opaque red, 0xFF0000FF, is written as 00 00 FF
    // FF.
    const std::vector<uint8_t> expected = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 32, 0x20,
                                           0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x80};
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), expected);

    // Read back as it was written.
    const kj::Image back = load(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    EXPECT_EQ(values(back), values(picture));

    kj::Image wide;
    // A TGA header has 16 bits for the width, so 65535 is the most it can state; 65536 would come
    // out as 0. writeTo has to throw instead.
    wide.allocatePixels(65536, 1);
    kj::MemoryOutStream ignored;
    EXPECT_THROW(wide.writeTo(ignored), kj::IOException);
}

TEST(ImageTest, CopiesOwnTheirPixelsAndResizeKeepsThemOnlyAtTheSameCount)
{
    kj::Image source = image(2, 2, {1, 2, 3, 4});
    kj::Image copy = source;
    // If the copy shared its pixels with source, this write would show up there.
    copy.pixels()[0] = kj::RGBA(9, 9, 9, 9);
    EXPECT_EQ(values(source), (std::vector<uint32_t>{1, 2, 3, 4}));

    // The count decides, not the shape: 2 x 2 and 4 x 1 both have four pixels, which keep their
    // order in memory and are not rearranged by rows.
    copy.resize(4, 1); // same count: the pixels stay
    EXPECT_EQ(copy.width(), 4);
    EXPECT_EQ(values(copy), (std::vector<uint32_t>{0x09090909u, 2, 3, 4}));
    // Three pixels instead of four: the old ones are not carried over, and the new ones read as
    // opaque white.
    copy.resize(3, 1);
    EXPECT_EQ(values(copy), (std::vector<uint32_t>(3, 0xFFFFFFFFu)));
    // One side of zero empties the whole image. The height becomes 0 as well, although 5 was asked
    // for, and pixels() returns null.
    copy.resize(0, 5);
    EXPECT_EQ(copy.width(), 0);
    EXPECT_EQ(copy.height(), 0);
    EXPECT_EQ(copy.pixels(), nullptr);
}

} // namespace
