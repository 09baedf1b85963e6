// The sample continent node list runs on the game's own biome file to height, heat, moisture and
// biome grids, the same for the same seed on every run and at every thread count.
#include "worldgen/GenNodeTypes.h"

#include "NodeRunSupport.h"
#include "engine/io/WinFileSystem.h"
#include "engine/reflection/ReflectionContainers.h"
#include "engine/text/ConfigParser.h"
#include "engine/text/ReflectParser.h"
#include "worldgen/BiomeParams.h"
#include "worldgen/BiomeTable.h"
#include "worldgen/GeneratorParams.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

// Height and biome come from the finished world map; heat and moisture are node variables and have
// to be captured during the run.
struct ContinentGrids {
    FloatGrid height, heat, moisture;
    Grid16 biome;
};

class ContinentNodeListTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::ifstream file(KJ_DATA_SOURCE_DIR "/Mods/Trevinor/Config/Terrain-Continent.txt");
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on an
        // empty list.
        ASSERT_TRUE(file) << "the continent node list is missing";
        std::stringstream text;
        text << file.rdbuf();
        m_text = text.str();
        // The game's own biomes, read as world creation reads them.
        BiomeParams params;
        kj::WinFileSystem disk;
        ConfigParser biomes(KJ_DATA_SOURCE_DIR "/Mods/Trevinor/Config/Settings-Biome.txt", &disk);
        biomes.parse(&params);
        m_run.world.biomeTable = BiomeTable::create(params);
        m_generator.defaultBiome = "Grass";
        // The world keeps a pointer to the member, which is declared before m_run and therefore
        // outlives it.
        m_run.world.generatorParams = &m_generator;
    }

    // Runs the list at 128 by 128 with the climate grids captured.
    ContinentGrids run(uint32_t seed)
    {
        GenTerrainParams terrain;
        // The text is parsed anew for each run, because the loops below change resolutions and
        // append nodes to the list.
        kj::ReflectParser parser;
        parser.setSource("Terrain-Continent.txt", m_text.c_str());
        parser.parseValue(&terrain, kj::typeOf<GenTerrainParams>());
        for (kj::AutoPtr<GenNode>& node : terrain.nodes)
            if (node->resolution)
                node->resolution = kj::Vector2<int32_t>(128, 128);
        ContinentGrids grids;
        for (auto [variable, into] : {std::pair{"heat", &grids.heat}, std::pair{"moisture", &grids.moisture}}) {
            // Appended behind the list's own nodes, which produce the variable it reads. The list
            // owns the node through AutoPtr, while the grid it fills belongs to the caller's
            // result.
            GenNode* capture = new kjtest::CaptureGrid(into);
            capture->input.insert(kj::String("in"), kj::String(variable));
            terrain.nodes.append(kj::AutoPtr<GenNode>(capture));
        }
        WorldMap map;
        kjtest::StderrCapture quiet;
        GenNodeContext context(&m_run.world);
        context.setThreadCount(omp_get_max_threads()); // the teams the test asked for
        runGenNodes(context, terrain.nodes, seed, map);
        grids.height = map.heights;
        grids.biome = map.biomes;
        return grids;
    }

    std::string m_text;
    GeneratorParams m_generator;
    kjtest::NodeRun m_run;
};

// Widens the ids to floats to reuse the float grid hash. A float holds every 16-bit integer
// exactly, so different ids stay different.
uint64_t biomeHash(const Grid16& grid)
{
    FloatGrid asFloats(grid.width(), grid.height(), 0.0f);
    for (int64_t i = 0; i < grid.cellCount(); ++i)
        asFloats.cells()[i] = float(grid.cells()[i]);
    return kjtest::gridHash(asFloats);
}

TEST_F(ContinentNodeListTest, YieldsAnIslandWithClimateAndBiomes)
{
    const ContinentGrids grids = run(42);
    ASSERT_EQ(grids.height.width(), 128);
    ASSERT_EQ(grids.biome.width(), 128);
    ASSERT_EQ(grids.heat.height(), 128);
    ASSERT_EQ(grids.moisture.height(), 128);
    const BiomeTable& table = *m_run.world.biomeTable;
    // The sea surrounds the land; the centre is land of some climate.
    EXPECT_EQ(grids.biome.at(0, 0), table.findBiomeId("Sea"));
    EXPECT_EQ(grids.biome.at(127, 127), table.findBiomeId("Sea"));
    // Collects the distinct ids; sea and beach are two of them, so at least four means two further
    // biomes inland.
    std::set<uint16_t> kinds(grids.biome.cells(), grids.biome.cells() + grids.biome.cellCount());
    EXPECT_TRUE(kinds.count(table.findBiomeId("Beach")));
    EXPECT_GE(kinds.size(), 4u);
    EXPECT_FALSE(kinds.count(0xFFFF));
    for (const FloatGrid* grid : {&grids.height, &grids.heat, &grids.moisture})
        for (int64_t i = 0; i < grid->cellCount(); ++i) {
            // Fatal so that a bad grid stops at its first cell instead of reporting up to 16384
            // failures.
            ASSERT_GE(grid->cells()[i], 0.0f);
            ASSERT_LE(grid->cells()[i], 1.0f);
        }
}

TEST_F(ContinentNodeListTest, TheSameSeedGivesTheSameGridsAtEveryThreadCount)
{
    const int threads = omp_get_max_threads();
    omp_set_num_threads(1);
    const ContinentGrids single = run(42);
    omp_set_num_threads(4);
    const ContinentGrids several = run(42);
    // Repeats the four-thread run, to catch results that vary between runs and not only between
    // thread counts.
    const ContinentGrids again = run(42);
    const ContinentGrids other = run(43);
    // Put back before the checks, as the setting would otherwise carry over into later tests of
    // the process.
    omp_set_num_threads(threads);
    for (const ContinentGrids* grids : {&several, &again}) {
        EXPECT_EQ(kjtest::gridHash(grids->height), kjtest::gridHash(single.height));
        EXPECT_EQ(kjtest::gridHash(grids->heat), kjtest::gridHash(single.heat));
        EXPECT_EQ(kjtest::gridHash(grids->moisture), kjtest::gridHash(single.moisture));
        EXPECT_EQ(biomeHash(grids->biome), biomeHash(single.biome));
    }
    // Without this, a list that ignored its seed would pass all the comparisons above.
    EXPECT_NE(kjtest::gridHash(other.height), kjtest::gridHash(single.height));
}

} // namespace
