/*
 * Checks how brush images become float grids and how a brush library finds them by name. The
 * decoding tests build small TIFF and TGA files in memory, damage or alter them where needed, and
 * pass the bytes to the decoder through one helper. The library tests write such files to a
 * temporary folder and load them by name, so the folder contents decide which format is picked.
 * Successful loads are judged by grid values, failures by the exception, the logged text and the
 * brush staying unfindable.
 */
#include "worldgen/BrushLibrary.h"

#include "TerrainFixtures.h"
#include "engine/core/Exception.h"
#include "support/CaptureSupport.h"
#include "support/FileSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kjtest::TiffSpec;
using kjtest::tiffOf;

FloatGrid decode(const std::string& bytes, bool isTiff = true)
{
    return decodeBrushImage(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()), isTiff, "test");
}

// Returns a fixed text when nothing is thrown, so that a case which decodes by mistake fails as a
// readable mismatch against its expected message.
std::string messageOf(const std::string& bytes)
{
    try {
        decode(bytes);
    } catch (const kj::Exception& e) {
        return e.what();
    }
    return "(no exception)";
}

// Samples run left to right from the top row. Compression 1 means stored; the callers also pass 8
// for deflate and 32773 for PackBits. Fields not set here keep the defaults of TiffSpec.
TiffSpec grey(int32_t w, int32_t h, std::vector<uint16_t> samples, uint16_t compression = 1)
{
    TiffSpec spec;
    spec.width = w;
    spec.height = h;
    spec.samples = std::move(samples);
    spec.compression = compression;
    return spec;
}

TEST(TiffBrushTest, UncompressedSamplesFlipIntoRows)
{
    // 1 x 4, top row first: its top row lands in grid row 3.
    const FloatGrid brush = decode(tiffOf(grey(1, 4, {65535, 32768, 0, 16384})));
    ASSERT_EQ(brush.width(), 1);
    ASSERT_EQ(brush.height(), 4);
    EXPECT_EQ(brush.at(0, 3), 1.0f);
    // Stored samples are only scaled by 1/65535: 32768 gives about 0.50001, with no sRGB curve
    // applied.
    EXPECT_NEAR(brush.at(0, 2), 0.50001f, 1e-5f);
    EXPECT_EQ(brush.at(0, 1), 0.0f);
    EXPECT_NEAR(brush.at(0, 0), 0.25f, 1e-4f);
}

// The same sample means something else once compressed: 32768 is about 0.5 and decodes through the
// sRGB curve to ((0.5 + 0.055) / 1.055)^2.4 = 0.2140, where a stored strip would give 0.5.
TEST(TiffBrushTest, CompressedStripsAreSrgbDecoded)
{
    for (uint16_t compression : {uint16_t(8), uint16_t(32773)}) {
        SCOPED_TRACE(compression);
        const FloatGrid brush = decode(tiffOf(grey(3, 2, {32768, 32768, 32768, 0, 65535, 1000}, compression)));
        ASSERT_EQ(brush.width(), 3);
        EXPECT_NEAR(brush.at(0, 1), 0.2140f, 1e-4f);
        EXPECT_EQ(brush.at(0, 0), 0.0f);
        EXPECT_NEAR(brush.at(1, 0), 1.0f, 1e-6f);
        // 1000 / 65535 is about 0.0153, below the sRGB threshold of 0.04045, so the linear part
        // applies: divide by 12.92, which is the factor 0.07739938.
        EXPECT_NEAR(brush.at(2, 0), 1000 * 1.5259022e-05f * 0.07739938f, 1e-7f);
    }
}

// Stored, deflated or PackBits: every pixel keeps its first sample.
TEST(TiffBrushTest, ExtraSamplesKeepTheFirst)
{
    for (uint16_t compression : {uint16_t(1), uint16_t(8), uint16_t(32773)}) {
        SCOPED_TRACE(compression);
        // Three pixels of two samples: (65535, 7), (0, 9), (65535, 40000). The first samples are
        // only 0 or full, values the sRGB curve leaves alone, so one expectation fits all three
        // compressions.
        TiffSpec spec = grey(3, 1, {65535, 7, 0, 9, 65535, 40000}, compression);
        spec.samplesPerPixel = 2;
        const FloatGrid brush = decode(tiffOf(spec));
        ASSERT_EQ(brush.width(), 3);
        EXPECT_EQ(brush.at(0, 0), 1.0f);
        EXPECT_EQ(brush.at(1, 0), 0.0f);
        EXPECT_NEAR(brush.at(2, 0), 1.0f, 1e-6f);
    }
}

TEST(TiffBrushTest, NoDirectoryGivesAnEmptyBrush)
{
    // The explicit length keeps the zero byte of the signature. The four zero bytes after it are
    // the offset of the first directory, and 0 means there is none.
    const std::string header = std::string("II*\0", 4) + std::string(4, '\0');
    EXPECT_TRUE(decode(header).isEmpty());
}

TEST(TiffBrushTest, UnsupportedLayoutsThrowTheirMessages)
{
    const TiffSpec base = grey(2, 2, {1, 2, 3, 4});
    struct Case {
        const char* message;
        TiffSpec spec;
    };
    std::vector<Case> cases;
    const auto add = [&](const char* message, auto change) {
        // Each case alters a fresh copy of the valid base, so one changed field alone accounts for
        // the message.
        TiffSpec spec = base;
        change(spec);
        cases.push_back({message, spec});
    };
    add("TIFF:  Not a tiff or big-endian tiff which is not supported!", [](TiffSpec& s) { s.bigEndian = true; });
    add("TIFF: 8-bit formats are not supported!", [](TiffSpec& s) { s.bits = 8; });
    add("TIFF: Multiple strips/chunks are not supported!", [](TiffSpec& s) { s.rowsPerStrip = 1; });
    add("TIFF: Only B&W format (black == 0) is supported!", [](TiffSpec& s) { s.photometric = 0; });
    add("TIFF: Only baseline FillOrder (BitOrder) is supported!", [](TiffSpec& s) { s.fillOrder = 2; });
    add("TIFF: Planar formats are not supported!", [](TiffSpec& s) { s.planar = 2; });
    add("TIFF: Strip offsets must be of type Long!", [](TiffSpec& s) { s.stripOffsetsType = 3; });
    add("TIFF: Multiple subfiles are not supported!", [](TiffSpec& s) { s.nextDirectory = 8; });
    add("TIFF: Only baseline tiffs supported!", [](TiffSpec& s) { s.dropEntries = 1; });
    add("TIFF: Unsupported compression!", [](TiffSpec& s) { s.compression = 5; });
    for (const Case& c : cases)
        EXPECT_EQ(messageOf(tiffOf(c.spec)), c.message);
    std::string version = tiffOf(base);
    // Byte 2 is the low byte of the version number, 42 in a classic TIFF; 43 leaves the byte order
    // mark valid and reaches the version check.
    version[2] = 43;
    EXPECT_EQ(messageOf(version), "TIFF:  Unsupported tiff version!");
}

// Offsets and lengths that point past the file, and strips that decode short, are rejected.
TEST(TiffBrushTest, StripsAreCheckedAgainstTheFileAndTheImage)
{
    // 4 x 4 samples of two bytes make a strip of 32 bytes; the cases below are measured against
    // that.
    const TiffSpec base = grey(4, 4, std::vector<uint16_t>(16, 40000));
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::vector<Case> cases;
    const auto add = [&](const char* what, auto change) {
        TiffSpec spec = base;
        change(spec);
        cases.push_back({what, tiffOf(spec)});
    };
    add("offset past the end", [](TiffSpec& s) { s.stripOffset = 1 << 20; });
    add("length past the end", [](TiffSpec& s) { s.stripLength = 4000; });
    // 16 bytes lie inside the file but hold only half of the 32 the image needs, so a check
    // against the file size alone would let this through.
    add("raw strip shorter than the image", [](TiffSpec& s) { s.stripLength = 16; });
    // 400 x 4 samples need 3200 bytes, while the strip still holds 32.
    add("image larger than the strip", [](TiffSpec& s) { s.width = 400; });
    add("deflate strip cut short", [](TiffSpec& s) {
        s.compression = 8;
        s.cutStrip = 6;
    });
    add("PackBits strip cut short", [](TiffSpec& s) {
        s.compression = 32773;
        s.cutStrip = 10;
    });
    std::string directoryOutside = tiffOf(base);
    // Bytes 4 to 7 hold the directory offset, low byte first, so 0xF0 moves the directory to
    // offset 240 or beyond.
    directoryOutside[4] = '\xF0';
    cases.push_back({"directory past the end", directoryOutside});
    std::string cut = tiffOf(base);
    cases.push_back({"directory cut off", cut.substr(0, cut.size() - 20)});
    std::string damaged = tiffOf([&] {
        TiffSpec s = base;
        s.compression = 8;
        return s;
    }());
    // The exclusive or with a non-zero value is certain to change the byte, whatever the
    // compressor wrote there.
    damaged[12] = char(damaged[12] ^ 0x55);
    cases.push_back({"deflate strip damaged", damaged});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(decode(c.bytes), kj::Exception);
    }
    // The unaltered base still decodes, which shows that the failures above come from the changes.
    EXPECT_EQ(decode(tiffOf(base)).width(), 4);
}

TEST(TgaBrushTest, OnlyRedCounts)
{
    // Red is the top byte of these pixel values. 0x80000000 gives 128 / 255 although its lowest
    // byte is 0, and 0x00FFFFFF gives 0 although its other bytes are full.
    const FloatGrid brush = decode(kjtest::tgaOf(2, 2, {0xFF0000FF, 0x00FFFFFF, 0x80000000, 0x00C8C8FF}), false);
    ASSERT_EQ(brush.width(), 2);
    EXPECT_EQ(brush.at(0, 1), 1.0f); // top-left pixel
    EXPECT_EQ(brush.at(1, 1), 0.0f);
    EXPECT_NEAR(brush.at(0, 0), 128 * 0.003921569f, 1e-6f);
    EXPECT_EQ(brush.at(1, 0), 0.0f);
    EXPECT_THROW(decode("not an image", false), kj::IOException);
    // A header claiming 8192 x 8224 pixels over a few bytes is refused before any room is made.
    std::string claim = kjtest::tgaOf(1, 1, {0xFF0000FF});
    // Bytes 13 and 15 are the high bytes of the width and height in the TGA header.
    claim[13] = 0x20;
    claim[15] = 0x20;
    EXPECT_THROW(decode(claim, false), kj::IOException);
    // Run-length data may be shorter than its pixels, so this form needs a check of its own, but a
    // packet still covers at most 128 pixels.
    claim[2] = 10; // run-length
    EXPECT_THROW(decode(claim, false), kj::IOException);
}

class BrushLibraryTest : public testing::Test {
protected:
    void write(const std::string& name, const std::string& bytes) { kjtest::writeFile(dir.file(name), bytes); }

    // Must stay above the library, whose initializer reads the folder's path; members are built in
    // this order.
    kjtest::TempDir dir;
    BrushLibrary library{kj::String(dir.path().c_str())};
};

TEST_F(BrushLibraryTest, TriesTifThenTiffThenTga)
{
    // The .tif is full and the .tga of the same name has no red, so the value 1 further down
    // proves which file was read.
    write("Rock.tif", tiffOf(grey(1, 1, {65535})));
    write("Rock.tga", kjtest::tgaOf(1, 1, {0x000000FF}));
    write("Sand.tga", kjtest::tgaOf(2, 1, {0xFF0000FF, 0x000000FF}));
    write("Clay.tiff", tiffOf(grey(1, 1, {0})));
    // Looking up a brush does not load it; only loadBrush fills the library.
    EXPECT_EQ(library.findBrush("Rock"), nullptr);
    for (const char* name : {"Rock", "Sand", "Clay"})
        library.loadBrush(name);
    ASSERT_NE(library.findBrush("Rock"), nullptr);
    EXPECT_EQ(library.findBrush("Rock")->at(0, 0), 1.0f);
    ASSERT_NE(library.findBrush("Sand"), nullptr);
    EXPECT_EQ(library.findBrush("Sand")->width(), 2);
    ASSERT_NE(library.findBrush("Clay"), nullptr);
    EXPECT_EQ(library.findBrush("rock"), nullptr);
    EXPECT_EQ(library.count(), 3);
}

TEST_F(BrushLibraryTest, MissingBrushLogsAndMalformedTiffThrows)
{
    kjtest::StderrCapture capture;
    library.loadBrush("Nothing");
    const std::string log = capture.take();
    EXPECT_NE(log.find("BrushLibrary: Could not find \"Nothing\" in \"" + dir.path() + "\""), std::string::npos);
    EXPECT_EQ(library.count(), 0);

    TiffSpec eightBit = grey(1, 1, {0});
    eightBit.bits = 8;
    // A valid .tga stands beside the malformed .tif. The exception shows that a bad file ends the
    // search and the next extension is not tried in its place.
    write("Bad.tif", tiffOf(eightBit));
    write("Bad.tga", kjtest::tgaOf(1, 1, {0xFF0000FF}));
    EXPECT_THROW(library.loadBrush("Bad"), kj::Exception);
    EXPECT_EQ(library.findBrush("Bad"), nullptr);
}

// A brush file that is there but that the image reader refuses is named with the reader's reason,
// not reported missing.
TEST_F(BrushLibraryTest, ARefusedBrushFileIsLoggedWithItsReason)
{
    std::string claim = kjtest::tgaOf(1, 1, {0xFF0000FF});
    claim[13] = 0x20; // 8192 x 8224 pixels over a few bytes
    claim[15] = 0x20;
    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::vector<Case> cases = {{"Forest-Blob-01", "not an image"}, {"Moss", claim}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = std::string(c.name) + ".tga";
        write(file, c.bytes);
        kjtest::StderrCapture capture;
        library.loadBrush(c.name);
        const std::string log = capture.take();
        const std::string refusal = "BrushLibrary: Could not read \"" + dir.file(file) + "\": ";
        const size_t at = log.find(refusal);
        // Fatal on purpose, because the checks below count from this position.
        ASSERT_NE(at, std::string::npos) << log;
        // A line break directly after the colon would mean an empty reason.
        EXPECT_GT(log.find('\n', at), at + refusal.size()) << "the reader's reason follows: " << log;
        EXPECT_EQ(log.find("unable to load image: " + dir.file(file), at), at + refusal.size())
            << "the reason names the file: " << log;
        EXPECT_EQ(log.find("Could not find"), std::string::npos) << log;
        EXPECT_EQ(library.findBrush(c.name), nullptr);
    }
    EXPECT_EQ(library.count(), 0);
}

} // namespace
