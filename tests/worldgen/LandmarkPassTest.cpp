// The landmark pass: the sample landmarks of the game's data on a small island for a fixed seed,
// the stage log, the pass's failures, and the node that runs it inside a node list.
#include "NodeRunSupport.h"

#include "engine/core/Exception.h"
#include "engine/gpu/gl/GlDevice.h"
#include "engine/io/Stream.h"
#include "engine/io/WinFileSystem.h"
#include "engine/text/ConfigParser.h"
#include "engine/text/ReflectParser.h"
#include "support/CaptureSupport.h"
#include "worldgen/BiomeParams.h"
#include "worldgen/BiomeTable.h"
#include "worldgen/BrushLibrary.h"
#include "worldgen/GenLandmarkParams.h"
#include "worldgen/GenNodeTypes.h"
#include "worldgen/GeneratorParams.h"
#include "worldgen/LandmarkLoading.h"
#include "worldgen/LandmarkPass.h"
#include "worldgen/LandmarkRoads.h"
#include "worldgen/PhaseLandmark.h"
#include "worldgen/WorldMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The data folder as the files below it.
class DataFolder : public kj::FileSystem {
public:
    // Listeners are dropped without a word, so code that registers one gets no change notices from
    // this file system.
    void addDirectoryListener(const char*, kj::DirectoryListener*) override {}
    void removeDirectoryListener(const char*, kj::DirectoryListener*) override {}
    bool exists(const char* path) override { return disk().exists(full(path).c_str()); }
    int64_t getFileSize(const char* path) override { return disk().getFileSize(full(path).c_str()); }
    uint64_t getModificationTime(const char* path) override { return disk().getModificationTime(full(path).c_str()); }
    kj::FileDate getModificationDate(const char* path) override
    {
        return disk().getModificationDate(full(path).c_str());
    }
    kj::Array<kj::String> listFiles(const char* directory, bool recursive) override
    {
        return disk().listFiles(full(directory).c_str(), recursive);
    }
    kj::AutoPtr<kj::InStream> openRead(const char* path) override { return disk().openRead(full(path).c_str()); }
    // Every call that could alter the folder is refused: opening for writing throws, while copying
    // and deleting report false. A test run therefore leaves the game's data as it found it.
    kj::AutoPtr<kj::OutStream> openWrite(const char*) override { throw kj::IOException("read only"); }
    bool copyFile(const char*, const char*) override { return false; }
    bool deleteFile(const char*) override { return false; }
    bool unimplemented12() override { return false; }

private:
    static kj::WinFileSystem& disk() { return kj::WinFileSystem::instance(); }
    // Plain concatenation, so callers pass paths relative to the data folder; an absolute path
    // would end up glued behind the prefix.
    static std::string full(const char* path) { return std::string(KJ_DATA_SOURCE_DIR "/") + path; }
};

// The load order is not the order of placement: the shrine comes last here but third in the
// expected result, ahead of the lighthouse and the stones.
const char* const kSampleLandmarks[] = {"Landmark-Oakford.txt", "Landmark-Watchtower.txt", "Landmark-Lighthouse.txt",
                                        "Landmark-Standing-Stones.txt", "Landmark-Wayside-Shrine.txt"};

// An island of 128 x 128 cells: a flat plateau a little above the water, a hill in the south-east,
// a slope down to the sea, the game's biomes.
struct Island {
    explicit Island(float tileScale = 2.0f, int32_t cells = 128)
        : heights(cells, cells, 0.0f), biomes(cells, cells), brushes(kj::String(KJ_DATA_SOURCE_DIR "/Brushes"))
    {
        BiomeParams params;
        ConfigParser parser(KJ_DATA_SOURCE_DIR "/Mods/Trevinor/Config/Settings-Biome.txt", &kj::WinFileSystem::instance());
        parser.parse(&params);
        context.biomeTable = BiomeTable::create(params);
        generator.defaultBiome = "Grass";
        context.generatorParams = &generator;
        // Grid heights are fractions of the vertical extent of 24, while the water level is in
        // world units. The plateau's 0.58 is thus 13.92 units, against water at 8. The context
        // keeps a pointer to this size, which is how a test sees the extent change after the pass.
        size = kj::Vector3<float>(float(cells) * tileScale, float(cells) * tileScale, 24.0f);
        context.worldSize = &size;
        context.waterLevel = 8.0f;
        context.tileScale = tileScale;
        context.seed = 5;
        context.brushLibrary = &brushes;
        context.contentDirectory = KJ_DATA_SOURCE_DIR "/Mods/Trevinor";
        context.dataFiles = &files;
        context.roads.mainRoadMapDimensions = 128;
        context.roads.sideRoadMapDimensions = 128;
        const BiomeTable& table = *context.biomeTable;
        // Distances are divided by this unit, so the island keeps its shape at other cell counts:
        // 128 cells give 1, 256 would give 2 and an island twice as wide in cells.
        const float c = float(cells) * 0.5f, unit = float(cells) / 128.0f;
        for (int32_t y = 0; y < cells; ++y)
            for (int32_t x = 0; x < cells; ++x) {
                const float r = std::sqrt((float(x) - c) * (float(x) - c) + (float(y) - c) * (float(y) - c)) / unit;
                // Flat up to a radius of 50, then a straight ramp to 0 at 60; a cell at radius 55
                // gets 0.29.
                float h = r < 50.0f ? 0.58f : (r < 60.0f ? 0.58f * (60.0f - r) / 10.0f : 0.0f);
                const float hx = float(x) / unit - 92.0f, hy = float(y) / unit - 36.0f;
                // A cone around (92, 36) with a radius of 14. It adds 0.42 at its tip, which makes
                // that cell exactly 1.0 and the highest of the island; 7 cells away the height is
                // 0.79. Tests that check the normalised terrain read this tip, so moving the hill
                // means changing them too.
                const float hill = 1.0f - std::sqrt(hx * hx + hy * hy) / 14.0f;
                if (hill > 0.0f)
                    h = std::max(h, 0.58f + 0.42f * hill);
                heights.at(x, y) = h;
                // The ramp falls to 0.15 at a radius of about 57.4, so the beach is a ring less
                // than three cells wide between the grass and the sea.
                biomes.at(x, y) = table.findBiomeId(h > 0.15f ? "Grass" : (h > 0.0f ? "Beach" : "Sea"));
            }
    }

    void loadSamples()
    {
        for (const char* file : kSampleLandmarks) {
            // Has to run before the pass, which reads this array from the map. The file name is
            // stored as well because the landmark ids and the log lines are built from it.
            GenLandmarkParams& p = map.landmarkParamsArray.emplace();
            loadLandmarkParams(p, file, context, kj::WinFileSystem::instance(), false);
            p.filename = file;
        }
    }

    // Runs the pass on the island's grids; the log goes to *log.
    void pass(const GenRoadPassParams& roadParams, std::string* log = nullptr)
    {
        // The pass gets pointers to the island's own grids and works on them in place, so a test
        // reads the results from the island afterwards. The scratch data itself goes away when
        // this function returns.
        kj::AutoPtr<LandmarkPassData> data = LandmarkPassData::create();
        data->seed = 77;
        data->heightGrid = &heights;
        data->biomeGrid = &biomes;
        data->gridWidth = heights.width();
        data->gridHeight = heights.height();
        kjtest::StderrCapture capture;
        // The log is handed over on the failing path too, before the same exception travels on.
        // The bare rethrow keeps its type, which the tests catching kj::Exception rely on.
        try {
            LandmarkPass(data, roadParams, context, map);
        } catch (...) {
            if (log)
                *log = capture.take();
            throw;
        }
        const std::string text = capture.take();
        if (log)
            *log = text;
    }

    FloatGrid heights;
    Grid16 biomes;
    kj::Vector3<float> size;
    BrushLibrary brushes;
    DataFolder files;
    GeneratorParams generator;
    // Holds the addresses of the size, the brushes, the files and the generator parameters above.
    // They are declared first so that they outlive it, and an Island must not be copied or moved,
    // or the pointers would still lead to the old object.
    WorldGenContext context;
    WorldMap map;
};

// Joins the landmarks in the order they were placed, so a comparison covers order, cell and
// rotation at once. An id already ends in a line break, which is why the expected text has one in
// front of each rotation.
std::string positions(const WorldMap& map)
{
    std::string out;
    for (const WorldMapLandmark& l : map.landmarks)
        out += std::string(l.landmarkId.cStr()) + " r" + std::to_string(int32_t(l.rotation)) + ";";
    return out;
}

// Returns null when no context can be created and fills the reason only then. The caller owns the
// device and deletes it.
kj::gpu::Device* roadDevice(std::string& why)
{
    const char* error = nullptr;
    kj::gpu::Device* device = kj::gpu::createGlDevice(16, 16, &error);
    if (!device)
        why = error ? error : "unknown";
    return device;
}

TEST(LandmarkPass, TheSampleLandmarksTakeTheirKeptPlacesForTheSeed)
{
    std::string why;
    kj::gpu::Device* device = roadDevice(why);
    if (!device)
        GTEST_SKIP() << "no OpenGL 4.5 core context: " << why;
    std::string first;
    for (int run = 0; run < 2; ++run) {
        // Each run starts from a fresh island, and only the device is shared. A second result that
        // differs would point to state carried over in the device or in globals rather than in the
        // map.
        Island island;
        island.context.roadDevice = device;
        island.loadSamples();
        std::string log;
        island.pass(GenRoadPassParams(), &log);
        const std::string placed = positions(island.map);
        EXPECT_EQ(placed, "Landmark-Oakford.txt|xT64_yT64\n r0;Landmark-Watchtower.txt|xT28_yT84\n r1;"
                          "Landmark-Wayside-Shrine.txt|xT52_yT82\n r1;Landmark-Lighthouse.txt|xT17_yT93\n r0;"
                          "Landmark-Standing-Stones.txt|xT61_yT19\n r1;")
            << log;
        // The main road joined Oakford and the watchtower before the shrine took a socket beside it.
        EXPECT_NE(log.find("Road \"Landmark-Oakford.txt\" -> \"Landmark-Watchtower.txt\": A* successful"),
                  std::string::npos);
        EXPECT_EQ(island.map.occupation.at(64, 64), 1) << "Oakford's green";
        // Only the low byte is compared with the landscape id, so the upper bits of the cell may
        // hold something else without failing the check.
        EXPECT_EQ(island.map.landscape.at(28, 84) & 0xFF, uint16_t(LandscapeId::Grass));
        // The island itself is built from Grass, Beach and Sea, so Sand in this cell can only come
        // from the landmark's own biome map.
        EXPECT_EQ(island.biomes.at(28, 84), island.context.biomeTable->findBiomeId("Sand")) << "the tower's yard";
        if (run == 0)
            first = placed;
        else
            EXPECT_EQ(placed, first) << "the same on a second run";
    }
    // Deleted after the loop, when both islands whose contexts pointed to it are gone. The checks
    // above are non-fatal, so this line is reached even if a placement differs.
    delete device;
}

TEST(LandmarkPass, LogsItsStagesInTheirOrderAndLeavesOutWhatDoesNotFit)
{
    Island island;
    island.loadSamples();
    GenRoadPassParams noRoads;
    // With roads off no sockets arise, which costs the shrine its place and leaves four of the
    // five samples. It also means the road search has no time to report, hence the 0.00 checked
    // below.
    noRoads.isEnabled = false;
    std::string log;
    island.pass(noRoads, &log);
    // Without roads the shrine has no socket to stand by.
    EXPECT_EQ(positions(island.map).find("Wayside-Shrine"), std::string::npos);
    EXPECT_EQ(island.map.landmarks.count(), 4);
    const size_t stats = log.find("Landmark cumulative stats\n");
    ASSERT_NE(stats, std::string::npos) << log;
    std::string rest = log.substr(stats + std::strlen("Landmark cumulative stats\n"));
    for (const char* stage : {"Distance maps", "Positioning landmarks", "Placing landmarks", "Height maps", "Biome maps",
                              "Road-finding", "Road-adding", "Candidate-copying"}) {
        // Searching backwards from position 0 matches only at the very start of the text. Each
        // stage must therefore follow directly on the line before it, and an extra or swapped line
        // fails. The 9 skipped after each match is the length of " seconds" with its line break.
        const std::string head = std::string("  ") + stage + " took ";
        ASSERT_EQ(rest.rfind(head, 0), 0u) << stage << " in\n" << rest;
        const size_t end = rest.find(" seconds\n");
        ASSERT_NE(end, std::string::npos);
        rest = rest.substr(end + 9);
    }
    EXPECT_EQ(rest.rfind("total    = ", 0), 0u) << rest;
    EXPECT_NE(rest.find("\nchecksum = "), std::string::npos) << rest;
    EXPECT_NE(log.find("  Road-finding took 0.00 seconds\n"), std::string::npos) << "a stage that never ran";
    EXPECT_NE(log.find("Biomes in the foundation biome map:\n  Sea\n  Beach\n  Grass\n"), std::string::npos);
}

TEST(LandmarkPass, NormalisesTheTerrainUnderTheLandmarksHeadRoom)
{
    struct Case {
        const char* name;
        float sizeZ, originOffset;
        float expectedZ;     // the world's vertical extent afterwards
        float expectedPeak;  // the highest cell afterwards
    };
    // Head-room is the landmark's height less its origin offset, but at least 0. The first case
    // adds 24 to the 24 of the world, so the hill's 1.0 is rescaled to 24 / 48 = 0.5. The second
    // gives 6 - 8 = -2, which counts as 0 and leaves both the extent and the peak alone.
    const Case cases[] = {
        {"head-room of 24 over 24", 24.0f, 0.0f, 48.0f, 0.5f},
        {"no head-room when the offset covers the size", 6.0f, 8.0f, 24.0f, 1.0f},
    };
    for (const Case& c : cases) {
        Island island;
        GenLandmarkParams& p = island.map.landmarkParamsArray.emplace();
        p.filename = "Cairn";
        p.roadBiome = "Road";
        p.sizeWU = kj::Vector3<float>(4.0f, 4.0f, c.sizeZ);
        p.originOffset = c.originOffset;
        // Positions count from the centre of the world, so this one lies at cell (64, 64). The 4 x
        // 4 footprint stays clear of the hill, whose tip is checked below.
        p.position.set(kj::Vector2<float>(0.0f, 0.0f));
        GenRoadPassParams noRoads;
        noRoads.isEnabled = false;
        island.pass(noRoads);
        EXPECT_FLOAT_EQ(island.size.z, c.expectedZ) << c.name;
        EXPECT_FLOAT_EQ(island.heights.at(92, 36), c.expectedPeak) << c.name << ": the hill's top";
        EXPECT_FLOAT_EQ(island.map.highestLandmarkHeight, c.expectedZ - 24.0f) << c.name;
    }

    // Nothing to place: the grids are reset, the terrain stays as it was.
    Island island;
    // A grid of the wrong size is put in first, to show that the pass replaces it with one of 128
    // cells even when it has no landmark to place.
    island.map.occupation = Grid16(3, 3);
    std::string log;
    island.pass(GenRoadPassParams(), &log);
    EXPECT_NE(log.find("LandmarkPass: No landmarks to place!\n"), std::string::npos);
    EXPECT_EQ(island.map.occupation.width(), 128);
    EXPECT_EQ(island.map.landscape.at(64, 64), uint16_t(LandscapeId::Grass));
    EXPECT_FLOAT_EQ(island.heights.at(64, 64), 0.58f);
    EXPECT_EQ(island.size.z, 24.0f);
}

TEST(LandmarkPass, StopsOnAnUnknownRoadBiomeAndOnACompulsoryLandmarkWithoutPlace)
{
    struct Case {
        const char* name;
        void (*set)(GenLandmarkParams&);
        const char* message;
    };
    // The road biome must name an entry of the table; an empty name is refused like an unknown one
    // and does not fall back to a default. The third case asks for 200 x 200 cells on a grid of
    // 128, and being compulsory turns the missing place into an exception, where an optional
    // landmark would just be left out.
    const Case cases[] = {
        {"unknown road biome", [](GenLandmarkParams& p) { p.roadBiome = "Cobbles"; },
         "Undefined road biome \"Cobbles\" in \"Fort\"."},
        {"empty road biome", [](GenLandmarkParams& p) { p.roadBiome = ""; }, "Undefined road biome \"\" in \"Fort\"."},
        {"compulsory and too large", [](GenLandmarkParams& p) {
             p.isCompulsory = true;
             p.landmarkPlacementSizeT = kj::Vector2<int32_t>(200, 200);
         },
         "No suitable space found for compulsory landmark \"Fort\""},
    };
    for (const Case& c : cases) {
        Island island;
        GenLandmarkParams& p = island.map.landmarkParamsArray.emplace();
        p.filename = "Fort";
        p.roadBiome = "Road";
        // Applied after the valid defaults, so a case changes only what it is about and may
        // overwrite the road biome set just before.
        c.set(p);
        GenRoadPassParams noRoads;
        noRoads.isEnabled = false;
        try {
            island.pass(noRoads);
            ADD_FAILURE() << c.name << ": no exception";
        } catch (const kj::Exception& e) {
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
    }
}

TEST(LandmarkPass, TheNodeReadsItsRoadParametersFromANodeList)
{
    GenTerrainParams terrain;
    kj::ReflectParser parser;
    parser.setSource("nodes.txt", R"({ nodes = [
        PhaseLandmark { input = { "height" : "land" "biome" : "climate" } output = { "height" : "h" "biome" : "b" }
                        roadParams = { waterOffset = 0.5 roadMaskBlurRadius = 16 isEnabled = false } }
        PhaseLandmark { }
    ] })");
    parser.parseValue(&terrain, kj::typeOf<GenTerrainParams>());
    // The count and both casts are asserted before use, since an unrecognised node would otherwise
    // lead to a read past the end or through null.
    ASSERT_EQ(terrain.nodes.count(), 2);
    const auto* given = dynamic_cast<const PhaseLandmark*>(terrain.nodes[0].get());
    const auto* plain = dynamic_cast<const PhaseLandmark*>(terrain.nodes[1].get());
    ASSERT_TRUE(given && plain);
    EXPECT_EQ(given->roadParams.waterOffset, 0.5f);
    EXPECT_EQ(given->roadParams.roadMaskBlurRadius, 16);
    EXPECT_FALSE(given->roadParams.isEnabled);
    EXPECT_EQ(*given->output.find(kj::String("biome")), "b");
    EXPECT_EQ(plain->roadParams.waterOffset, 0.05f) << "the record's own defaults";
    EXPECT_EQ(plain->roadParams.roadMaskBlurRadius, 128);
    EXPECT_TRUE(plain->roadParams.isEnabled);
    // Copying the parameters has to keep each node's real type and values. If the copy lost the
    // type, the cast to a reference on the next line would throw instead of returning null.
    const GenTerrainParams copy = terrain;
    EXPECT_FALSE(dynamic_cast<const PhaseLandmark&>(*copy.nodes[0]).roadParams.isEnabled);
}

// Defines the biome variable "out" from a grid.
class GivenBiome : public GenNode {
public:
    explicit GivenBiome(Grid16 grid) : m_grid(std::move(grid))
    {
        // Reads the size from the member, because the constructor's argument has already been
        // moved from at this point.
        resolution = kj::Vector2<int32_t>(m_grid.width(), m_grid.height());
    }
    // Assigns a copy and keeps the member, so the node can run more than once with the same
    // result.
    void run(GenNodeContext& context, uint32_t, WorldMap&) override { *context.createBiomeOutput("out") = m_grid; }
    const char* name() const override { return "GivenBiome"; }

private:
    Grid16 m_grid;
};

// Runs a chain of four nodes linked by variable names: two sources define "land" and "climate",
// the landmark node reads them and writes "height" and "biome", and the last node copies "height"
// out for the checks. Each source's own output is called "out" and is renamed through its output
// table.
TEST(LandmarkPass, TheNodeWorksOnItsOutputsAtItsOwnResolution)
{
    // Outputs smaller and larger than the inputs: the pass sizes everything by the outputs.
    for (const kj::Vector2<int32_t> resolution : {kj::Vector2<int32_t>(96, 80), kj::Vector2<int32_t>(128, 128),
                                                  kj::Vector2<int32_t>(140, 136)}) {
        Island island;
        GenLandmarkParams& p = island.map.landmarkParamsArray.emplace();
        p.filename = "Cairn";
        p.roadBiome = "Road";
        // A height of 0 asks for no head-room, so the terrain is not rescaled and the hill's tip
        // can be expected at 1.0 below.
        p.sizeWU = kj::Vector3<float>(8.0f, 8.0f, 0.0f);
        p.position.set(kj::Vector2<float>(0.0f, 0.0f));
        kj::Array<kj::AutoPtr<GenNode>> nodes;
        nodes.append(kj::AutoPtr<GenNode>(new kjtest::GivenGrid(island.heights)));
        nodes.last()->output.insert(kj::String("out"), kj::String("land"));
        nodes.append(kj::AutoPtr<GenNode>(new GivenBiome(island.biomes)));
        nodes.last()->output.insert(kj::String("out"), kj::String("climate"));
        PhaseLandmark* phase = new PhaseLandmark();
        phase->roadParams.isEnabled = false;
        phase->resolution = resolution;
        phase->input.insert(kj::String("height"), kj::String("land"));
        phase->input.insert(kj::String("biome"), kj::String("climate"));
        phase->output.insert(kj::String("height"), kj::String("height"));
        phase->output.insert(kj::String("biome"), kj::String("biome"));
        nodes.append(kj::AutoPtr<GenNode>(phase));
        // Declared ahead of the capturing node, which stores its address and fills it during the
        // run.
        FloatGrid height;
        nodes.append(kj::AutoPtr<GenNode>(new kjtest::CaptureGrid(&height)));
        nodes.last()->input.insert(kj::String("in"), kj::String("height"));
        // A leftover entry from an earlier run. The count of 1 after the run shows that the pass
        // clears the list before it places anything.
        island.map.landmarks.emplace().landmarkId = "stale";
        {
            kjtest::StderrCapture quiet;
            GenNodeContext context(&island.context);
            runGenNodes(context, nodes, 3, island.map);
        }
        const std::string at = std::to_string(resolution.x) + "x" + std::to_string(resolution.y);
        ASSERT_EQ(height.width(), resolution.x) << at;
        ASSERT_EQ(height.height(), resolution.y) << at;
        EXPECT_EQ(island.map.occupation.width(), resolution.x) << at;
        // The world's width follows the output at 2 units per cell: 96 columns make 192 units,
        // although the inputs are 128 cells wide.
        EXPECT_EQ(island.size.x, float(resolution.x) * 2.0f) << at;
        ASSERT_EQ(island.map.landmarks.count(), 1) << at;
        EXPECT_EQ(island.map.landmarks[0].landmarkId,
                  kj::String::format("Cairn|xT%i_yT%i\n", resolution.x / 2, resolution.y / 2))
            << at;
        // The input's centre lies on the output's centre: the hill keeps its offset from it.
        const int32_t hx = resolution.x / 2 + (92 - 64), hy = resolution.y / 2 + (36 - 64);
        EXPECT_FLOAT_EQ(height.at(hx, hy), 1.0f) << at;
    }
}

} // namespace
