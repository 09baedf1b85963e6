// The world caches: every grid kind round-trips through its file; damaged, cut short and
// oversized files are refused, leaving the grid as it was; the "Data" file's length and checksum;
// a whole world saved and loaded again, and refused (the world then built again) when any of its
// caches is missing or damaged; the occupation grid's dilation.
#include "worldgen/Grid.h"
#include "worldgen/WorldCache.h"
#include "worldgen/WorldGenContext.h"
#include "worldgen/WorldMap.h"

#include "engine/core/Exception.h"
#include "engine/io/WholeFile.h"
#include "engine/io/WinFileSystem.h"
#include "engine/text/ConfigParser.h"
#include "worldgen/BiomeParams.h"
#include "worldgen/BiomeTable.h"
#include "worldgen/GenLandmarkParams.h"
#include "worldgen/LandmarkLoading.h"
#include "support/CaptureSupport.h"
#include "support/FileSupport.h"

#include "TestGenerator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// The values step by 7919 and wrap at 16 bits: with seed 11 the cells run 11, 7930, 15849, and
// cell 9 is 71282 - 65536 = 5746. As 7919 is odd, no value returns within 65536 cells, so in these
// small grids a swapped or shifted cell shows up.
Grid16 patternGrid(int32_t w, int32_t h, uint16_t seed)
{
    Grid16 grid(w, h);
    for (int64_t i = 0; i < grid.cellCount(); ++i)
        grid.cells()[i] = uint16_t(seed + i * 7919u);
    return grid;
}

// Copies the cells row after row, so that two grids compare in one EXPECT_EQ. The size is lost in
// this: 8 x 4 and 4 x 8 grids of the same seed give equal vectors, which is why width and height
// are checked apart.
std::vector<uint16_t> cellsOf(const Grid16& grid)
{
    return std::vector<uint16_t>(grid.cells(), grid.cells() + grid.cellCount());
}

std::string bytesOf(const kj::Array<uint8_t>& bytes)
{
    // The count is passed along because the file holds zero bytes, at which a string built from
    // the pointer alone would end.
    return std::string(reinterpret_cast<const char*>(bytes.data()), size_t(bytes.count()));
}

// Gives the four bytes as they lie in memory, so u32(9) is 09 00 00 00 on a little-endian machine.
// The tests use it both to check header fields and to forge them.
std::string u32(uint32_t v)
{
    return std::string(reinterpret_cast<const char*>(&v), 4);
}

// ---- Round trips -----------------------------------------------------------------------------

TEST(GridFiles, EveryGridKindRoundTrips)
{
    // Sizes with no cells belong here too: for 0 x 5 the height has to come back although there is
    // not one cell to store.
    for (const auto& [w, h] : std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {1, 1}, {3, 5}, {64, 1}, {0, 5}}) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        const Grid16 grid = patternGrid(w, h, 0x8000);
        const kj::Array<uint8_t> file = grid.encodeFile();
        // Starts with a size that none of the cases has, so the read has to replace both the size
        // and the cells.
        Grid16 read(2, 2);
        read.readFile(file.data(), file.count(), "grid");
        EXPECT_EQ(read.width(), w);
        EXPECT_EQ(read.height(), h);
        EXPECT_EQ(cellsOf(read), cellsOf(grid));
    }
    for (const auto& [w, h] : std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {10, 10}, {33, 1}, {7, 3}}) {
        SCOPED_TRACE(testing::Message() << "bits " << w << " x " << h);
        BitGrid bits;
        bits.setSize(w, h);
        // A cell is set where x and y leave the same remainder by 4: x = 0, 4, 8 in row 0 and x =
        // 1, 5, 9 in row 1. Each row thus differs from the one before it.
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                bits.set(x, y, (x * 3 + y) % 4 == 0);
        const kj::Array<uint8_t> file = bits.encodeFile();
        BitGrid read;
        read.setSize(1, 1);
        read.readFile(file.data(), file.count(), "bits");
        EXPECT_EQ(read.width(), w);
        EXPECT_EQ(read.height(), h);
        // Asserted rather than expected, since the loop below indexes both arrays by the count of
        // the first. Comparing whole words also covers the unused bits after the last cell.
        ASSERT_EQ(read.words().count(), bits.words().count());
        for (int32_t i = 0; i < bits.words().count(); ++i)
            EXPECT_EQ(read.words()[i], bits.words()[i]);
    }
    // The cells run from 0 to 14/15. They are compared within 1/65535, one step of a 16-bit range,
    // because heights may come back rounded, unlike the cells of the other grids.
    FloatGrid heights(5, 3);
    for (int64_t i = 0; i < heights.cellCount(); ++i)
        heights.cells()[i] = float(i) / 15.0f;
    const kj::Array<uint8_t> file = heights.encodeHeightFile();
    FloatGrid read;
    read.readHeightFile(file.data(), file.count(), true, "heights");
    ASSERT_EQ(read.width(), 5);
    for (int64_t i = 0; i < heights.cellCount(); ++i)
        EXPECT_NEAR(read.cells()[i], heights.cells()[i], 1.0f / 65535.0f) << i;
}

TEST(GridFiles, TheFileIsTheSizesTheBlockLengthAndTheBlock)
{
    // The header is 12 bytes: width at 0, height at 4 and the length of the block at 8, with the
    // block from 12 to the end of the file. The damages below cut and overwrite at these offsets.
    const kj::Array<uint8_t> empty = Grid16().encodeFile();
    const std::string bytes = bytesOf(empty);
    ASSERT_GT(bytes.size(), 12u) << "a 0 x 0 grid still has a short zlib stream";
    EXPECT_EQ(bytes.substr(0, 12), u32(0) + u32(0) + u32(uint32_t(bytes.size() - 12)));
    // The bits run on from row to row: 10 x 10 cells take 13 bytes, rounded up to four 32-bit
    // words. Rows that each began a new word would take ten words, 40 bytes.
    BitGrid tenByTen;
    tenByTen.setSize(10, 10);
    const kj::Array<uint8_t> bitsFile = tenByTen.encodeFile();
    BitGrid read;
    read.readFile(bitsFile.data(), bitsFile.count(), "bits");
    EXPECT_EQ(read.words().count() * 4, 16) << "100 bits: 13 bytes taken up to 16";
}

// ---- Damaged files ---------------------------------------------------------------------------

struct Damage {
    const char* name;
    std::function<std::string(const std::string&)> apply;
};

// Works on both grid kinds because they share the 12-byte header; the file passed in must be
// longer than that. The forged sizes aim at arithmetic: in 32 bits 65536 x 65536 comes to 0 cells
// and 0x7FFFFFFF x 0x7FFFFFFF to 1, so a product taken in 32 bits would look small, and 0xFFFFFFFF
// is -1 as a signed width. The height of 9 is one row too many just for grids of 8 rows.
std::vector<Damage> damages()
{
    return {
        {"empty", [](const std::string&) { return std::string(); }},
        {"cut in the width", [](const std::string& f) { return f.substr(0, 3); }},
        {"cut after the sizes", [](const std::string& f) { return f.substr(0, 8); }},
        {"cut after the header", [](const std::string& f) { return f.substr(0, 12); }},
        {"cut in the block", [](const std::string& f) { return f.substr(0, 12 + (f.size() - 12) / 2); }},
        {"last byte missing", [](const std::string& f) { return f.substr(0, f.size() - 1); }},
        {"a byte after the block", [](const std::string& f) { return f + 'x'; }},
        {"a flipped byte in the block",
         [](const std::string& f) {
             std::string d = f;
             // The middle of the block, counted from offset 12, so the header stays valid and the
             // damage has to be found in the compressed data.
             d[12 + (d.size() - 12) / 2] ^= 0x5A;
             return d;
         }},
        {"the last checksum byte flipped",
         [](const std::string& f) {
             std::string d = f;
             // A zlib stream ends with the checksum of the unpacked data. Here the data itself
             // still unpacks in full, and nothing but the comparison of the checksum can tell.
             d.back() ^= 0x01;
             return d;
         }},
        {"width and height that overflow 32 bits", [](const std::string& f) { return u32(0x7FFFFFFF) + u32(0x7FFFFFFF) + f.substr(8); }},
        {"a width with the sign bit", [](const std::string& f) { return u32(0xFFFFFFFF) + f.substr(4); }},
        {"65536 x 65536", [](const std::string& f) { return u32(65536) + u32(65536) + f.substr(8); }},
        {"more cells than the block can hold", [](const std::string& f) { return u32(16384) + u32(16384) + f.substr(8); }},
        {"one row more than the block", [](const std::string& f) { return f.substr(0, 4) + u32(9) + f.substr(8); }},
        {"a block length beyond the file", [](const std::string& f) { return f.substr(0, 8) + u32(0x7FFFFFF0) + f.substr(12); }},
        {"a block length short of the file", [](const std::string& f) { return f.substr(0, 8) + u32(3) + f.substr(12); }},
    };
}

TEST(GridFiles, DamagedFilesAreRefusedAndTheGridStaysAsItWas)
{
    const std::string grid16File = bytesOf(patternGrid(8, 8, 3).encodeFile());
    BitGrid bits;
    // 16 x 8 cells fill four words exactly, so the forged ninth row needs 144 bits and a fifth
    // word. At a width where the spare bits of the last word could hold that row, the block would
    // still have the right length.
    bits.setSize(16, 8);
    bits.set(3, 3, true);
    const std::string bitFile = bytesOf(bits.encodeFile());
    for (const Damage& damage : damages()) {
        SCOPED_TRACE(damage.name);
        const std::string bad16 = damage.apply(grid16File);
        // Unlike the file in size and content, so a read that changed the grid before it failed
        // would be seen in the width or the cells.
        Grid16 grid = patternGrid(2, 3, 9);
        EXPECT_THROW(grid.readFile(reinterpret_cast<const uint8_t*>(bad16.data()), int64_t(bad16.size()), "g"),
                     kj::IOException);
        EXPECT_EQ(grid.width(), 2);
        EXPECT_EQ(cellsOf(grid), cellsOf(patternGrid(2, 3, 9)));

        const std::string badBits = damage.apply(bitFile);
        BitGrid fog;
        fog.setSize(4, 4);
        // All cells are set, so a grid cleared or sized anew by the failed read would show at (3,
        // 3), its last cell.
        fog.fill(true);
        EXPECT_THROW(fog.readFile(reinterpret_cast<const uint8_t*>(badBits.data()), int64_t(badBits.size()), "f"),
                     kj::IOException);
        EXPECT_EQ(fog.width(), 4);
        EXPECT_TRUE(fog.get(3, 3));
    }
}

TEST(WorldDataFile, TheLengthAndTheChecksumGuardTheArchive)
{
    // The file is a 4-byte length, the archive and a checksum at the end. The length counts what
    // follows it, the checksum included: a file of 100 bytes starts with 96.
    WorldMap map;
    map.displayName = "The Mill";
    map.dayIndex = 7;
    const std::string file = bytesOf(encodeWorldDataFile(map.takeSaveState().data));
    // With more than 8 bytes, the index file.size() / 2 used below is at least 4, so the flipped
    // byte lies behind the length and not in it.
    ASSERT_GT(file.size(), 8u);
    EXPECT_EQ(file.substr(0, 4), u32(uint32_t(file.size() - 4)));

    WorldMap read;
    readWorldDataFile(reinterpret_cast<const uint8_t*>(file.data()), int64_t(file.size()), "Data", read);
    EXPECT_EQ(read.displayName, "The Mill");
    EXPECT_EQ(read.dayIndex, 7);
    EXPECT_EQ(read.version, kWorldMapVersion);

    // The message is looked for anywhere in the text of the exception, so a case may give the
    // whole sentence or just the part that does not depend on the archive's size.
    struct Case {
        const char* name;
        std::string bytes;
        std::string message;
    };
    std::string flipped = file;
    flipped[file.size() / 2] ^= 0x10;
    std::string badChecksum = file;
    badChecksum.back() ^= 0x80;
    // The length the file states. For a file of 100 bytes it is 96, and one byte more must be
    // reported as 97 bytes where 96 were expected.
    const int32_t size = int32_t(file.size() - 4);
    const Case cases[] = {
        {"one byte more", file + 'x',
         "Corrupted file \"Data\" (size is " + std::to_string(size + 1) + " bytes, expected " + std::to_string(size) +
             " bytes)!\n"},
        {"cut short", file.substr(0, file.size() - 3), "Corrupted file \"Data\" (size is"},
        {"empty", "", "Corrupted file \"Data\" (it is empty)!\n"},
        {"one byte", file.substr(0, 1), "Corrupted file \"Data\" (it holds only 1 byte)!\n"},
        {"no length", file.substr(0, 2), "Corrupted file \"Data\" (it holds only 2 bytes)!\n"},
        {"cut within its length", file.substr(0, 3), "Corrupted file \"Data\" (it holds only 3 bytes)!\n"},
        {"a length that overflows", u32(0xFFFFFFFF) + file.substr(4), "Corrupted file \"Data\""},
        {"no room for the checksum", u32(2) + "ab", "Corrupted file \"Data\" (no checksum)"},
        {"a flipped byte in the archive", flipped, "checksum does not match"},
        {"a wrong checksum", badChecksum, "checksum does not match"},
    };
    for (const Case& c : cases) {
        WorldMap target;
        target.displayName = "Kept";
        // Written out instead of EXPECT_THROW because the text is checked as well. A read that
        // succeeds reaches ADD_FAILURE; an exception of another type is not caught here and fails
        // the test.
        try {
            readWorldDataFile(reinterpret_cast<const uint8_t*>(c.bytes.data()), int64_t(c.bytes.size()), "Data",
                              target);
            ADD_FAILURE() << c.name << ": read";
        } catch (const kj::Exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
        }
        // The name set before the read must survive, so a refused file may not have been read into
        // the map in part.
        EXPECT_EQ(target.displayName, "Kept") << c.name;
    }
}

// ---- Dilation --------------------------------------------------------------------------------

TEST(Grid16Dilate, EachCellTakesTheSignedMaximumOfItsFourNeighbours)
{
    // Cells lie row after row, (x, y) at y * w + x. In the 3 x 2 case (0, 0) becomes 7 from the
    // cell below it, while (1, 0) becomes 4 from its right and not 7, because diagonal cells do
    // not count. A cell also counts itself, as the single 5 shows. Neighbours beyond the edge are
    // no zeros: the row of negatives would otherwise turn into 0.
    struct Case {
        const char* name;
        int32_t w, h;
        std::vector<uint16_t> cells, expected;
    };
    const Case cases[] = {
        {"one cell", 1, 1, {5}, {5}},
        // Wider than high: the left and right samples are the cell's own row.
        {"3 x 2", 3, 2, {0, 0, 4, 7, 0, 0}, {7, 4, 4, 7, 7, 4}},
        {"2 x 3", 2, 3, {9, 0, 0, 0, 0, 1}, {9, 9, 9, 1, 1, 1}},
        // Bit 15 set is negative: it loses to 0 and wins over nothing.
        {"signed", 3, 1, {0x8001, 0xFFFF, 5}, {0xFFFF, 5, 5}},
        {"a row of negatives", 2, 1, {0x8001, 0xFFFF}, {0xFFFF, 0xFFFF}},
    };
    for (const Case& c : cases) {
        Grid16 source(c.w, c.h);
        // Copies two bytes for each listed value, so a case must list exactly w * h cells.
        std::memcpy(source.cells(), c.cells.data(), c.cells.size() * 2);
        Grid16 target(c.w, c.h);
        target.dilate(source);
        EXPECT_EQ(cellsOf(target), c.expected) << c.name;
        // In place, a cell must not see neighbours already dilated. In the 2 x 3 case (1, 1) has
        // to become 1; taken from the new values above it and to its left it would be 9.
        source.dilate(source);
        EXPECT_EQ(cellsOf(source), c.expected) << c.name << ", in place";
    }
    // The grids must have the same size; here just the height differs.
    Grid16 wrong(2, 2);
    EXPECT_THROW(wrong.dilate(Grid16(2, 3)), kj::Exception);
}

// ---- A world's caches ------------------------------------------------------------------------

const char* const kKinds[] = {"Height", "Biome", "Landscape", "Occupation", "FogOfWar", "Data"};

// Gives each test a small world already saved in a folder of its own. The context holds a pointer
// to worldSize, so a load or a build changes the member here; a test that goes on to compare it
// has to set it back. The saved map stays as the expected content, and some tests alter it and
// save it again.
class WorldCaches : public testing::Test {
protected:
    void SetUp() override
    {
        prefix = kj::String(dir.file("Save").c_str());
        // The grids below follow from these numbers: 16 x 8 at a tile scale of 2 gives 8 x 4
        // cells, and at a fog cell size of 4 gives 4 x 2. A grid of another size would make the
        // load refuse the world.
        worldSize = {16.0f, 8.0f, 10.0f};
        context.worldSize = &worldSize;
        context.worldId = WorldId("TestWorld");
        context.tileScale = 2.0f;
        context.fogOfWarCellSize = 4.0f;
        // The village pass after a load paints roads.
        BiomeParams biomes;
        GenBiome& road = biomes.biomes.emplace();
        road.name = "Road";
        context.biomeTable = BiomeTable::create(biomes);

        WorldMap& map = saved;
        map.heights = FloatGrid(8, 4, 0.25f);
        map.heights.at(7, 3) = 1.0f;
        map.biomes = patternGrid(8, 4, 11);
        map.landscape = patternGrid(8, 4, 0x0201);
        map.occupation = patternGrid(8, 4, 1);
        map.fogOfWar.setSize(4, 2);
        map.fogOfWar.fill(true);
        map.fogOfWar.set(1, 1, false);
        // The id begins with the filename of the params below. A load links the landmark to its
        // params by that name, so the two must agree.
        map.landmarks.emplace().landmarkId = "Mill.txt|1|1";
        map.landmarkParamsArray.emplace().filename = "Mill.txt";
        map.displayName = "Saved";
        map.highestLandmarkHeight = 6.0f;
        map.timeOfDay = 13.0f;
        // The grids of saved are still needed after takeSaveState(), since tests compare loaded
        // cells with them.
        saveWorldCaches(prefix.cStr(), "TestWorld", saved.takeSaveState());
    }

    std::string path(const char* kind) const
    {
        // The std::string is made before the temporary kj::String goes away, so the result does
        // not point into freed memory.
        return formatWorldCacheFileName(prefix.cStr(), "TestWorld", kind).cStr();
    }

    // The map and size are left alone.
    void expectUntouched(const WorldMap& map, const char* why)
    {
        // Needs a map whose displayName was set to "Fresh" before the load; a new map without that
        // name fails here.
        EXPECT_EQ(map.displayName, "Fresh") << why;
        EXPECT_TRUE(map.heights.isEmpty()) << why;
        EXPECT_TRUE(map.landmarks.isEmpty()) << why;
        EXPECT_EQ(map.fogOfWar.width(), 0) << why;
        // A load that stopped after adding the highest landmark height of 6 would leave z at 16
        // instead of 10.
        EXPECT_EQ(worldSize, kj::Vector3<float>(16.0f, 8.0f, 10.0f)) << why;
    }

    kjtest::TempDir dir;
    kj::String prefix;
    kj::Vector3<float> worldSize;
    WorldGenContext context;
    WorldMap saved;
};

TEST_F(WorldCaches, FileNamesJoinThePrefixTheWorldAndTheKind)
{
    EXPECT_EQ(formatWorldCacheFileName("Saves/3", "Trevinor", "Data"), "Saves/3-Trevinor-Data.cache");
    for (const char* kind : kKinds) {
        EXPECT_TRUE(std::filesystem::exists(path(kind))) << kind;
        // A finished save may leave no file whose name has ".write" added.
        EXPECT_FALSE(std::filesystem::exists(path(kind) + ".write")) << kind;
    }
}

TEST_F(WorldCaches, AWholeWorldLoadsBackFromItsCaches)
{
    WorldMap map;
    // The context and the argument have to name the same map; all the loads here set both.
    context.worldMap = &map;
    ASSERT_TRUE(loadWorldCache(prefix, context, map));
    EXPECT_EQ(map.displayName, "Saved");
    EXPECT_EQ(map.timeOfDay, 13.0f);
    EXPECT_EQ(map.version, kWorldMapVersion);
    // The load writes through context.worldSize: 10 from SetUp() plus the highest landmark height
    // of 6.
    EXPECT_EQ(worldSize.z, 16.0f) << "the highest landmark height is added";
    ASSERT_EQ(map.landmarks.count(), 1);
    // The link must lead into the array of the loaded map, not into that of the map that was
    // saved.
    EXPECT_EQ(map.landmarks[0].params, &map.landmarkParamsArray[0]) << "linked";
    EXPECT_EQ(map.heights.width(), 8);
    // 1.0 is the last of the 65535 steps and comes back almost exactly, but 0.25 * 65535 is
    // 16383.75 and falls between two steps, hence the wider tolerance for it.
    EXPECT_NEAR(map.heights.at(7, 3), 1.0f, 1e-6f);
    EXPECT_NEAR(map.heights.at(0, 0), 0.25f, 1.0f / 65535.0f);
    EXPECT_EQ(cellsOf(map.biomes), cellsOf(saved.biomes));
    EXPECT_EQ(cellsOf(map.landscape), cellsOf(saved.landscape));
    EXPECT_EQ(cellsOf(map.occupation), cellsOf(saved.occupation));
    EXPECT_EQ(map.fogOfWar.width(), 4);
    EXPECT_FALSE(map.fogOfWar.get(1, 1));
    EXPECT_TRUE(map.fogOfWar.get(2, 1));

    // Through a generator: the continents take their size from the height grid.
    kjtest::TestGenerator generator;
    WorldMap again;
    context.worldMap = &again;
    // The three flags are, as the tests use them: try the caches, allow a build, and keep the
    // saved fog of war. With building not allowed, a result of true means that the caches were
    // enough.
    EXPECT_TRUE(generator.generateMaps(context, prefix, again, true, false, false));
    EXPECT_TRUE(generator.calls.empty()) << "nothing built";
    // 8 x 4 height cells at a tile scale of 2 give 16 x 8. The z is not compared, as the load
    // above has already raised it.
    EXPECT_EQ(worldSize.x, 16.0f);
    EXPECT_EQ(worldSize.y, 8.0f);
}

TEST_F(WorldCaches, AMissingCacheLoadsNothing)
{
    for (const char* kind : kKinds) {
        SCOPED_TRACE(kind);
        const std::string file = path(kind);
        const std::string kept = kjtest::readFile(file);
        std::filesystem::remove(file);
        WorldMap map;
        map.displayName = "Fresh";
        context.worldMap = &map;
        EXPECT_FALSE(loadWorldCache(prefix, context, map));
        expectUntouched(map, kind);
        // Puts the cache back, so that in each round exactly one kind is missing.
        kjtest::writeFile(file, kept);
    }
}

TEST_F(WorldCaches, ADamagedCacheIsLoggedAndTheWorldIsBuiltAgain)
{
    for (const char* kind : kKinds) {
        const std::string file = path(kind);
        const std::string kept = kjtest::readFile(file);
        const std::vector<std::pair<const char*, std::string>> damaged = {
            {"a flipped byte", [&] {
                 std::string d = kept;
                 // In a grid file the last four bytes are the zlib checksum, so the sixth from the
                 // end still belongs to the compressed data.
                 d[d.size() - 6] ^= 0x21;
                 return d;
             }()},
            {"cut short", kept.substr(0, kept.size() - 2)},
            {"cut after the header", kept.substr(0, 12)},
            {"empty", std::string()},
        };
        for (const auto& [how, bytes] : damaged) {
            SCOPED_TRACE(testing::Message() << kind << ", " << how);
            kjtest::writeFile(file, bytes);
            WorldMap map;
            map.displayName = "Fresh";
            context.worldMap = &map;
            kjtest::StderrCapture capture;
            EXPECT_FALSE(loadWorldCache(prefix, context, map));
            const std::string log = capture.take();
            EXPECT_NE(log.find("WARNING: the saved world \"TestWorld\" is not loaded from its caches"), std::string::npos)
                << log;
            expectUntouched(map, how);

            kjtest::TestGenerator generator;
            EXPECT_FALSE(generator.generateMaps(context, prefix, map, true, false, false)) << "may not build";
            EXPECT_TRUE(generator.generateMaps(context, prefix, map, true, true, false));
            // The list covers both calls of this generator: a single "build" also shows that the
            // call before, which was not allowed to build, did not start one.
            EXPECT_EQ(generator.calls, std::vector<std::string>{"build"}) << "built again";
            // Set back after the build because expectUntouched() compares worldSize with these
            // numbers in the next round.
            worldSize = {16.0f, 8.0f, 10.0f};
        }
        kjtest::writeFile(file, kept);
    }
}

// A cache of another shape than the world (the same cells in w/2 x 2h, a grid that differs from
// the height grid, a fog of war of another size) is not loaded either; a fog of war of another
// shape is not kept when the world is built again.
TEST_F(WorldCaches, ACacheOfAnotherShapeIsNotLoaded)
{
    const auto text = [](const kj::Array<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); };
    BitGrid fog;
    // 2 x 4 has as many cells as the world's 4 x 2, so the number of cells cannot give the wrong
    // shape away.
    fog.setSize(2, 4);
    // All four files are well formed and can be read on their own; it takes a comparison with the
    // world's size or the height grid to refuse them.
    const struct {
        const char* kind;
        std::string bytes;
    } cases[] = {
        {"Height", text(FloatGrid(4, 8, 0.25f).encodeHeightFile())},
        {"Biome", text(patternGrid(4, 8, 11).encodeFile())},
        {"Occupation", text(patternGrid(8, 3, 1).encodeFile())},
        {"FogOfWar", text(fog.encodeFile())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string file = path(c.kind);
        const std::string kept = kjtest::readFile(file);
        const std::string& bytes = c.bytes;
        kjtest::writeFile(file, bytes);
        WorldMap map;
        map.displayName = "Fresh";
        context.worldMap = &map;
        kjtest::StderrCapture capture;
        EXPECT_FALSE(loadWorldCache(prefix, context, map));
        const std::string log = capture.take();
        // The log names each cache by its kind, except for the height cache, which it writes in
        // lower case. The std::string on one side makes this compare characters and not pointers.
        EXPECT_NE(log.find(std::string("the ") + (c.kind == std::string("Height") ? "height" : c.kind) + " cache has"),
                  std::string::npos)
            << log;
        expectUntouched(map, c.kind);
        if (c.kind == std::string("FogOfWar")) {
            kjtest::TestGenerator generator;
            kjtest::StderrCapture quiet;
            // The caches are not tried this time: the world is built, and the saved fog would be
            // taken over if its shape were 4 x 2.
            ASSERT_TRUE(generator.generateMaps(context, prefix, map, false, true, true));
            EXPECT_EQ(map.fogOfWar.width(), 4);
            EXPECT_EQ(map.fogOfWar.height(), 2);
            EXPECT_TRUE(map.fogOfWar.get(1, 1)) << "fresh, not the saved one of another shape";
            worldSize = {16.0f, 8.0f, 10.0f};
        }
        kjtest::writeFile(file, kept);
    }
}

TEST_F(WorldCaches, ADamagedFogOfWarIsMadeAfresh)
{
    // 14 bytes keep the 12-byte header and two bytes of the block, so the size can still be read
    // but the cells cannot.
    kjtest::writeFile(path("FogOfWar"), kjtest::readFile(path("FogOfWar")).substr(0, 14));
    kjtest::TestGenerator generator;
    WorldMap map;
    context.worldMap = &map;
    kjtest::StderrCapture capture;
    // A fog of war that cannot be read costs just the fog: the build still succeeds, with a
    // warning.
    ASSERT_TRUE(generator.generateMaps(context, prefix, map, false, true, true));
    EXPECT_NE(capture.take().find("WARNING: the saved fog of war of \"TestWorld\" is not kept"), std::string::npos);
    EXPECT_EQ(map.fogOfWar.width(), 4);
    EXPECT_TRUE(map.fogOfWar.get(1, 1)) << "fresh: every cell unexplored";

    std::filesystem::remove(path("FogOfWar"));
    // A second explored cell besides (1, 1), so the fog found after the next build must be the one
    // saved here.
    saved.fogOfWar.set(0, 0, false);
    saveWorldCaches(prefix.cStr(), "TestWorld", saved.takeSaveState());
    WorldMap kept;
    context.worldMap = &kept;
    ASSERT_TRUE(generator.generateMaps(context, prefix, kept, false, true, true));
    EXPECT_FALSE(kept.fogOfWar.get(0, 0)) << "the player's fog of war is kept";
    EXPECT_FALSE(kept.fogOfWar.get(1, 1));
}

TEST_F(WorldCaches, ALandmarkTheWorldNoLongerDefinesIsAnError)
{
    // The landmark's id still says "Mill.txt", so no params match it. Unlike a damaged cache,
    // which makes the load return false, this ends in an exception.
    saved.landmarkParamsArray[0].filename = "Renamed.txt";
    saveWorldCaches(prefix.cStr(), "TestWorld", saved.takeSaveState());
    WorldMap map;
    context.worldMap = &map;
    EXPECT_THROW(loadWorldCache(prefix, context, map), kj::Exception);
}

// The layout of a village is not cached: a load lays it out again and paints its roads into the
// biome grid read back.
TEST_F(WorldCaches, AVillageIsLaidOutAgainWhenItsWorldLoads)
{
    BiomeParams biomes;
    ConfigParser parser(KJ_DATA_SOURCE_DIR "/Mods/Trevinor/Config/Settings-Biome.txt", &kj::WinFileSystem::instance());
    parser.parse(&biomes);
    context.biomeTable = BiomeTable::create(biomes);
    // With a scale of 1 and a fog cell size of 16, the size of 256 x 256 calls for 256 x 256 cells
    // and 16 x 16 fog cells, the sizes of the grids below.
    context.tileScale = 1.0f;
    worldSize = {256.0f, 256.0f, 10.0f};
    context.fogOfWarCellSize = 16.0f;
    context.seed = 2024;
    context.contentDirectory = KJ_DATA_SOURCE_DIR "/Mods/Trevinor";
    WorldMap village;
    GenLandmarkParams& oakford = village.landmarkParamsArray.emplace();
    loadLandmarkParams(oakford, "Landmark-Oakford.txt", context, kj::WinFileSystem::instance(), false);
    // Has to equal the start of the landmark's id below, by which the load finds these params.
    oakford.filename = "Landmark-Oakford.txt";
    // The rest of the test has no meaning unless the settings describe a village, so it stops here
    // if they do not.
    ASSERT_EQ(oakford.type, GenLandmarkType::VillageBranch);
    const uint16_t grass = context.biomeTable->findBiomeId("Grass");
    const uint16_t road = context.biomeTable->findBiomeId("Road");
    village.heights = FloatGrid(256, 256, 0.0f);
    village.biomes = Grid16(256, 256);
    village.biomes.fill(grass);
    village.landscape = Grid16(256, 256);
    village.occupation = Grid16(256, 256);
    village.fogOfWar.setSize(16, 16);
    WorldMapLandmark& landmark = village.landmarks.emplace();
    landmark.landmarkId = "Landmark-Oakford.txt|80|72";
    // Centre at 80 + 48 = 128 and 72 + 48 = 120, where the lane ends and where the road is looked
    // for after the load.
    landmark.areaWU = kj::Rect2f(80.0f, 72.0f, 96.0f, 96.0f);
    WorldMapRoad& lane = village.roads.emplace();
    lane.name = "Lane";
    lane.points.emplace().position = kj::Vector3<float>(130.0f, 250.0f, 10.0f);
    lane.points.emplace().position = kj::Vector3<float>(128.0f, 120.0f, 10.0f);
    saveWorldCaches(prefix.cStr(), "TestWorld", village.takeSaveState());

    WorldMap map;
    context.worldMap = &map;
    ASSERT_TRUE(loadWorldCache(prefix, context, map));
    ASSERT_EQ(map.landmarks.count(), 1);
    EXPECT_FALSE(map.landmarks[0].roadStampPoints.isEmpty()) << "laid out";
    EXPECT_FALSE(map.landmarks[0].villageSockets.isEmpty());
    // The saved biome grid was grass throughout, so a road here can only have been painted during
    // the load. (10, 10) lies outside the area and must stay grass.
    EXPECT_EQ(map.biomes.at(128, 120), road) << "the area's centre";
    EXPECT_EQ(map.biomes.at(10, 10), grass);
}

// Returning false makes the write fail at that step. The other steps pass, so the failure comes
// when part of a file has already been written.
bool failAfterFirstBlock(kj::WholeFileStep step)
{
    return step != kj::WholeFileStep::WroteBlock;
}

TEST_F(WorldCaches, AWriteThatFailsLeavesTheOldCachesWhole)
{
    // The name and the heights both change, so the load at the end can tell old caches from new
    // ones.
    saved.displayName = "Newer";
    saved.heights.fill(0.75f);
    // The hook applies to later writes as well, so it must be removed before the test ends.
    // EXPECT_THROW lets the test run on to that call even when it fails, where ASSERT_THROW would
    // return before it.
    kj::setWholeFileStepHook(&failAfterFirstBlock);
    EXPECT_THROW(saveWorldCaches(prefix.cStr(), "TestWorld", saved.takeSaveState()), kj::IOException);
    kj::setWholeFileStepHook(nullptr);
    for (const char* kind : kKinds)
        EXPECT_FALSE(std::filesystem::exists(path(kind) + ".write")) << kind;

    WorldMap map;
    context.worldMap = &map;
    // The load needs all six caches to be readable and to fit together, so it also shows that the
    // failed save spoiled none of them.
    ASSERT_TRUE(loadWorldCache(prefix, context, map));
    EXPECT_EQ(map.displayName, "Saved");
    EXPECT_NEAR(map.heights.at(0, 0), 0.25f, 1.0f / 65535.0f);
}

} // namespace
