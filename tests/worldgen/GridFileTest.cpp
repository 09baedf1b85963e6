/*
 * Checks how FloatGrid is written to and read from height files, and how it is dumped as a TGA
 * image. Small helpers turn grids, integers and zlib blocks into byte strings, so a test can build
 * a file by hand or inspect a written one without going through the loader. A compressed height
 * file is width, height and block length as 32-bit integers, then a zlib block holding the high
 * bytes of all cells followed by their low bytes. A raw one is width, height and plain floats. The
 * flag passed to loadHeightFile picks between the two, since nothing in the header tells them
 * apart.
 */
#include "worldgen/Grid.h"

#include "engine/core/Exception.h"
#include "engine/io/WinFileSystem.h"
#include "engine/math/Color.h"
#include "support/FileSupport.h"
#include "support/WholeFileSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The caller must pass no more than w * h values: the copy is sized by the vector, not by the
// grid.
FloatGrid gridOf(int32_t w, int32_t h, std::vector<float> cells)
{
    FloatGrid grid(w, h);
    std::memcpy(grid.cells(), cells.data(), cells.size() * sizeof(float));
    return grid;
}

std::vector<float> cellsOf(const FloatGrid& grid)
{
    return std::vector<float>(grid.cells(), grid.cells() + grid.cellCount());
}

// Copies instead of casting the pointer, as the offset need not be aligned for an int32_t. Four
// bytes must exist from it on, so callers check the file size first.
int32_t i32At(const std::string& bytes, size_t at)
{
    int32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

std::string i32(int32_t v)
{
    // The explicit length keeps zero bytes, which small numbers are full of.
    return std::string(reinterpret_cast<const char*>(&v), 4);
}

std::string deflated(const std::string& raw)
{
    // length goes in as the worst-case capacity and comes back from compress as the size used,
    // which the resize then trims to.
    uLongf length = compressBound(uLong(raw.size()));
    std::string out(length, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()));
    out.resize(length);
    return out;
}

// A ".height" file of the given header and block.
std::string heightFile(int32_t w, int32_t h, const std::string& block)
{
    // The length field is taken from the block and so agrees with it; cases that need a wrong
    // length assemble their bytes themselves.
    return i32(w) + i32(h) + i32(int32_t(block.size())) + block;
}

class GridFileTest : public testing::Test {
protected:
    // googletest builds a new fixture for each test, so tests can reuse names such as
    // world.height.
    kjtest::TempDir dir;
};

TEST_F(GridFileTest, HeightFileStoresPlanesAndRoundTrips)
{
    const FloatGrid grid = gridOf(3, 2, {1.0f, 0.5f, -0.3f, 1.7f, 0.25f, 0.0f});
    const std::string path = dir.file("world.height");
    grid.saveHeightFile(path.c_str());

    const std::string file = kjtest::readFile(path);
    ASSERT_GE(file.size(), 12u);
    EXPECT_EQ(i32At(file, 0), 3);
    EXPECT_EQ(i32At(file, 4), 2);
    const int32_t n = i32At(file, 8);
    ASSERT_EQ(file.size(), size_t(12 + n));
    // Capacity on the way in, bytes produced on the way out. Six cells give 12 bytes, so an
    // overlong result would still show up in the comparison.
    uLongf length = 64;
    unsigned char planes[64];
    ASSERT_EQ(uncompress(planes, &length, reinterpret_cast<const Bytef*>(file.data() + 12), uLong(n)), Z_OK);
    // 65535, 32768, 0, 65535, 16384, 0 (each to the nearest step): high bytes, then low bytes.
    const std::vector<unsigned char> expected = {0xFF, 0x80, 0x00, 0xFF, 0x40, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00};
    EXPECT_EQ(std::vector<unsigned char>(planes, planes + length), expected);

    // Starts with another size and value, so the load has to replace both.
    FloatGrid loaded(7, 7, 0.3f);
    loaded.loadHeightFile(path.c_str(), true, kj::WinFileSystem::instance());
    ASSERT_EQ(loaded.width(), 3);
    ASSERT_EQ(loaded.height(), 2);
    // The factor is about 1 / 65535. 0.5 was stored as 32768 and returns as roughly 0.500008, so
    // the expectation is the product and not the original value.
    EXPECT_EQ(cellsOf(loaded),
              (std::vector<float>{1.0f, 32768 * 1.5259022e-05f, 0.0f, 1.0f, 16384 * 1.5259022e-05f, 0.0f}));
}

// A height file read and written again is the same file: no height moves by a step, whatever its
// value (every 16-bit value once), through the file and through the bytes of a save's cache.
TEST_F(GridFileTest, AHeightFileReadAndWrittenAgainKeepsEveryByte)
{
    std::string planes(2 * 65536, '\0');
    for (int32_t q = 0; q < 65536; ++q) {
        // For q = 0x1234 (4660), 0x12 goes to byte 4660 and 0x34 to byte 65536 + 4660.
        planes[size_t(q)] = char(q >> 8);
        planes[size_t(65536 + q)] = char(q & 255);
    }
    // The comparisons below are of compressed bytes, so they also need the grid to compress just
    // as deflated does, at zlib's default level. Another level could fail them with no height
    // changed.
    const std::string file = heightFile(256, 256, deflated(planes));
    const std::string path = dir.file("world.height");
    kjtest::writeFile(path, file);
    FloatGrid grid;
    grid.loadHeightFile(path.c_str(), true, kj::WinFileSystem::instance());
    const kj::Array<uint8_t> encoded = grid.encodeHeightFile();
    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(encoded.data()), size_t(encoded.count())) == file)
        << "the bytes of the cache differ";
    grid.saveHeightFile(path.c_str());
    EXPECT_TRUE(kjtest::readFile(path) == file) << "the file differs";
    // The cells themselves, for a fault that a compressor would hide.
    FloatGrid again;
    again.loadHeightFile(path.c_str(), true, kj::WinFileSystem::instance());
    int32_t moved = 0;
    for (int64_t i = 0; i < grid.cellCount(); ++i)
        moved += again.cells()[i] != grid.cells()[i];
    EXPECT_EQ(moved, 0) << "cells a step lower or higher";
}

TEST_F(GridFileTest, RawHeightMapLoadsFloatsAsTheyAre)
{
    const std::vector<float> cells = {0.125f, -2.0f, 7.5f, 0.0f, 1.0f, 0.75f};
    // No length field here: 8 header bytes, then 24 bytes for six floats. Values outside 0 to 1
    // must survive, unlike in the compressed form, which clamps them.
    std::string raw = i32(2) + i32(3);
    raw.append(reinterpret_cast<const char*>(cells.data()), cells.size() * 4);
    const std::string path = dir.file("hill.heightmap");
    kjtest::writeFile(path, raw);

    FloatGrid loaded;
    loaded.loadHeightFile(path.c_str(), false, kj::WinFileSystem::instance());
    EXPECT_EQ(loaded.width(), 2);
    EXPECT_EQ(loaded.height(), 3);
    EXPECT_EQ(cellsOf(loaded), cells);
}

TEST_F(GridFileTest, EmptyGridRoundTrips)
{
    const std::string path = dir.file("empty.height");
    FloatGrid().saveHeightFile(path.c_str());
    FloatGrid loaded(2, 2, 1.0f);
    loaded.loadHeightFile(path.c_str(), true, kj::WinFileSystem::instance());
    EXPECT_TRUE(loaded.isEmpty());
    EXPECT_EQ(loaded.width(), 0);
}

// Damaged, truncated and oversized files are rejected and the grid keeps its cells.
TEST_F(GridFileTest, DamagedHeightFilesThrowAndKeepTheGrid)
{
    // Each cell is 0x8001, that is 32769: four high bytes, then four low bytes.
    const std::string planes = std::string(4, '\x80') + std::string(4, '\x01'); // a 2 x 2 grid
    const std::string block = deflated(planes);
    std::string flipped = block;
    flipped[block.size() / 2] = char(flipped[block.size() / 2] ^ 0x5A);
    std::string badTrailer = block;
    // A zlib stream ends in its Adler-32 checksum, so here the data still inflates correctly and
    // only the check at the end can fail.
    badTrailer.back() = char(badTrailer.back() ^ 1);
    struct Case {
        const char* what;
        std::string bytes;
        bool compressed;
    };
    // The block inflates to 8 bytes, while 3 x 2 needs 12 and 1 x 2 needs 4. 60000 x 60000 is 3.6
    // billion cells, past the int32_t range, and the raw 2^30 x 2^30 would take 2^62 bytes.
    const std::vector<Case> cases = {
        {"header cut short", i32(2) + "\x02", true},
        {"no length field", i32(2) + i32(2), true},
        {"block longer than the file", i32(2) + i32(2) + i32(int32_t(block.size()) + 10) + block, true},
        {"negative block length", i32(2) + i32(2) + i32(-4) + block, true},
        {"block cut short", heightFile(2, 2, block.substr(0, block.size() - 6)), true},
        {"block damaged", heightFile(2, 2, flipped), true},
        {"checksum wrong", heightFile(2, 2, badTrailer), true},
        {"block too short for the size", heightFile(3, 2, block), true},
        {"block too long for the size", heightFile(1, 2, block), true},
        {"size far beyond the block", heightFile(60000, 60000, block), true},
        {"negative size", heightFile(-2, 2, block), true},
        {"raw floats cut short", i32(2) + i32(2) + std::string(12, '\0'), false},
        {"raw size beyond the file", i32(1 << 30) + i32(1 << 30) + std::string(16, '\0'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("bad.height");
        kjtest::writeFile(path, c.bytes);
        FloatGrid grid(1, 1, 0.75f);
        EXPECT_THROW(grid.loadHeightFile(path.c_str(), c.compressed, kj::WinFileSystem::instance()), kj::IOException);
        ASSERT_EQ(grid.width(), 1);
        EXPECT_EQ(grid.at(0, 0), 0.75f);
    }
    // The intact file of the same planes loads.
    const std::string path = dir.file("good.height");
    // Shows that the block itself is good, so the throws above come from the damage done to it.
    kjtest::writeFile(path, heightFile(2, 2, block));
    FloatGrid grid;
    grid.loadHeightFile(path.c_str(), true, kj::WinFileSystem::instance());
    EXPECT_EQ(grid.at(1, 1), float(0x8001) * 1.5259022e-05f);
}

TEST_F(GridFileTest, AHeightFileThatFailsToWriteThrowsAndKeepsTheOneBefore)
{
    const std::string path = dir.file("world.height");
    gridOf(2, 1, {0.25f, 0.5f}).saveHeightFile(path.c_str());
    const std::string before = kjtest::readFile(path);
    {
        // The inner braces end this object's life before the file is read back.
        kjtest::FailingWholeFileWrites failing;
        EXPECT_THROW(gridOf(3, 2, {1.0f, 0.5f, 0.3f, 0.7f, 0.25f, 0.0f}).saveHeightFile(path.c_str()), kj::IOException);
    }
    EXPECT_EQ(kjtest::readFile(path), before);
}

TEST_F(GridFileTest, MissingFileThrowsIOException)
{
    FloatGrid grid;
    EXPECT_THROW(grid.loadHeightFile(dir.file("none.height").c_str(), true, kj::WinFileSystem::instance()),
                 kj::IOException);
}

TEST_F(GridFileTest, TgaDumpIsFlippedGreyWithWrap)
{
    const FloatGrid grid = gridOf(2, 2, {0.0f, 1.2f, 0.5f, 1.0f}); // row 0: 0, 1.2; row 1: 0.5, 1
    const std::string base = dir.file("dump");
    grid.saveTga(base.c_str());
    const std::string file = kjtest::readFile(base + ".tga");
    // An 18-byte TGA header and four pixels of four bytes.
    ASSERT_EQ(file.size(), 18u + 16u);
    EXPECT_EQ(file[2], 2);
    EXPECT_EQ(file[12], 2);
    EXPECT_EQ(file[14], 2);
    EXPECT_EQ(file[16], 32);
    // Bit 5 of the descriptor marks rows as stored from the top down.
    EXPECT_EQ(uint8_t(file[17]), 0x20);
    // First image row is grid row 1.
    const auto pixel = [&](int i) { return std::string(file.data() + 18 + 4 * i, 4); };
    // 0.5 * 255 = 127.5 is rounded up to 0x80. The length argument matters for the pixels that
    // contain zero bytes.
    EXPECT_EQ(pixel(0), std::string("\x80\x80\x80\xFF", 4));
    EXPECT_EQ(pixel(1), std::string("\xFF\xFF\xFF\xFF", 4));
    EXPECT_EQ(pixel(2), std::string("\x00\x00\x00\xFF", 4));
    EXPECT_EQ(pixel(3), std::string("\x32\x32\x32\xFF", 4)); // 306 wraps to 50

    grid.saveTga(base.c_str(), [](int32_t x, int32_t y, float) { return kj::Color(float(x), float(y), 0.0f, 1.0f); });
    const std::string coloured = kjtest::readFile(base + ".tga");
    // Bytes are blue, green, red, alpha; image row 0 holds grid row 1.
    EXPECT_EQ(std::string(coloured.data() + 18, 4), std::string("\x00\xFF\x00\xFF", 4));
    // Offset 12 is pixel 3, grid cell (1, 0): red is x = 1 and green is y = 0.
    EXPECT_EQ(std::string(coloured.data() + 18 + 12, 4), std::string("\x00\x00\xFF\xFF", 4));
}

} // namespace
