// The continent's world files: encoding the height and biome files early gives the bytes of
// encoding them at the end, for the grids as they are at the end.
#include "worldgen/ContinentFiles.h"

#include "engine/core/Exception.h"
#include "engine/math/Random.h"
#include "support/FileSupport.h"
#include "worldgen/WorldMap.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace {

// The biome file stands before the occupation file here, the order in which the failure test
// expects errors to be reported.
const char* const kExtensions[] = {".worldmap", ".height", ".biome", ".laf", ".occupation"};

// Runs each test with a temporary folder as the current directory. That directory and the OpenMP
// thread count belong to the whole process, so both are saved and put back.
class ContinentFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        savedThreads = omp_get_max_threads();
    }
    void TearDown() override
    {
        omp_set_num_threads(savedThreads);
        // TearDown runs before the members are destroyed, so the process has left the folder by
        // the time TempDir goes away.
        std::filesystem::current_path(previous);
    }

    // A map whose grids compress to more than a few bytes.
    static void fill(WorldMap& map, uint32_t seed)
    {
        // The generator is seeded here, so two maps filled with the same seed are equal. The
        // comparison of early and late encoding depends on that.
        kj::Random random;
        random.seed(seed);
        map.heights = FloatGrid(120, 90, 0.0f);
        for (int64_t i = 0; i < map.heights.cellCount(); ++i)
            map.heights.cells()[i] = float(random.nextU32() % 1000u) / 999.0f;
        for (Grid16* grid : {&map.biomes, &map.landscape, &map.occupation}) {
            *grid = Grid16(120, 90);
            for (int64_t i = 0; i < grid->cellCount(); ++i)
                grid->cells()[i] = uint16_t(random.nextU32() % 7u);
        }
    }

    static std::map<std::string, std::string> files()
    {
        std::map<std::string, std::string> bytes;
        for (const char* extension : kExtensions)
            bytes[extension] = kjtest::readFile(continentCacheFile(extension).cStr());
        return bytes;
    }

    kjtest::TempDir dir;
    std::filesystem::path previous;
    int savedThreads = 1;
};

TEST_F(ContinentFiles, EarlyEncodingGivesTheFilesOfTheGridsAtTheEnd)
{
    struct Case {
        const char* name;
        int threads;
        std::function<void(WorldMap&)> change; // after the early start
    };
    // The changes are sure to alter the data: heights are multiples of 1/999, which 0.25 is not,
    // and biome ids run from 0 to 6, so 9 is new. Cell (119, 89) is the last one of the grid.
    const Case cases[] = {
        {"one thread: nothing early", 1, [](WorldMap&) {}},
        {"unchanged", 4, [](WorldMap&) {}},
        {"a height changed", 4, [](WorldMap& map) { map.heights.at(119, 89) = 0.25f; }},
        {"a biome changed", 4, [](WorldMap& map) { map.biomes.at(0, 0) = 9; }},
        {"heights of another size", 4, [](WorldMap& map) { map.heights = FloatGrid(40, 30, 0.5f); }},
        {"the later grids changed", 3, [](WorldMap& map) { map.landscape.fill(3); map.occupation.at(5, 5) = 2; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorldMap expected;
        fill(expected, 5u);
        c.change(expected);
        // The reference is written on one thread, without early files, from a map that already has
        // the change.
        omp_set_num_threads(1);
        writeContinentWorldFiles(expected);
        const std::map<std::string, std::string> reference = files();

        WorldMap map;
        fill(map, 5u);
        omp_set_num_threads(c.threads);
        EarlyWorldFiles early;
        early.start(map);
        // The change must come after start, so that whatever was encoded early may be out of date
        // when the files are written.
        c.change(map);
        writeContinentWorldFiles(map, &early);
        const std::map<std::string, std::string> written = files();
        for (const char* extension : kExtensions) {
            // Keeps two empty files from passing as equal.
            EXPECT_GT(reference.at(extension).size(), 12u) << extension;
            // Compared inside EXPECT_TRUE so that a failure prints the extension and not the
            // binary contents.
            EXPECT_TRUE(written.at(extension) == reference.at(extension)) << extension << " differs";
        }
    }
}

TEST_F(ContinentFiles, AFileThatCannotBeWrittenIsNamedFirstInTheFilesOrder)
{
    WorldMap map;
    fill(map, 8u);
    // Folders in the files' places: the biome and occupation files cannot be written.
    std::filesystem::create_directories(continentCacheFile(".occupation").cStr());
    // Made after the occupation folder, yet the error has to name the biome file: neither creation
    // order nor thread timing may decide which failure is reported.
    std::filesystem::create_directories(continentCacheFile(".biome").cStr());
    for (int threads : {1, 5}) {
        SCOPED_TRACE(threads);
        omp_set_num_threads(threads);
        EarlyWorldFiles early;
        early.start(map);
        try {
            writeContinentWorldFiles(map, &early);
            ADD_FAILURE() << "no error";
        } catch (const kj::IOException& e) {
            EXPECT_NE(std::string(e.what()).find("World-Trevinor.biome"), std::string::npos) << e.what();
        }
        EXPECT_FALSE(kjtest::readFile(continentCacheFile(".height").cStr()).empty()) << "the others are written";
    }
}

} // namespace
