// The sample continent built and populated from its description over a real entity factory: the
// world files it writes are the same byte for byte at one and eight threads, they go to the
// player's cache folder, and the prebuilt continent reads them back; layout names that leave the
// landmark folder and grids of different sizes are refused.
#include "engine/core/Exception.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/gpu/gl/GlDevice.h"
#include "engine/io/MemoryStream.h"
#include "engine/io/WinFileSystem.h"
#include "engine/math/Random.h"
#include "engine/reflection/BinaryArchive.h"
#include "engine/text/ConfigParser.h"
#include "game/DataArchive.h"
#include "game/GameConfig.h"
#include "game/factory/EntityFactory.h"
#include "game/factory/ItemRules.h"
#include "world/StoryGenerator.h"
#include "world/WorldParams.h"
#include "world/WorldRoadSettings.h"
#include "worldgen/BiomeParams.h"
#include "worldgen/BiomeTable.h"
#include "worldgen/BrushLibrary.h"
#include "worldgen/ContinentFiles.h"
#include "worldgen/ContinentPicture.h"
#include "worldgen/ForestAreas.h"
#include "worldgen/GenNode.h"
#include "worldgen/GenWorlds.h"
#include "worldgen/GeneratorParams.h"
#include "worldgen/MapObject.h"
#include "worldgen/RoadGenerator.h"
#include "worldgen/WorldGenContext.h"
#include "worldgen/WorldMap.h"

#include "game/SharedViews.h"
#include "graphics/ReferenceImage.h"
#include "support/CaptureSupport.h"
#include "support/EntityTemplateSupport.h"
#include "support/GameDirSupport.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Every name the continent places; the forests space their trees and bushes by their boxes.
const char kTemplates[] = "EntrancePortal { TransformComponent {} NameComponent {}\n"
                          "  SpawnBoundingBoxComponent { type = Box halfExtents = (1, 1, 1) } }\n"
                          "Well { TransformComponent {} }\n"
                          "Waystone { TransformComponent {} }\n"
                          "Haystack { TransformComponent {} }\n"
                          "CryptHatch { TransformComponent {} }\n"
                          "Rock { TransformComponent {} }\n"
                          "Boulder { TransformComponent {} }\n"
                          "OakTree { TransformComponent {}\n"
                          "  SpawnBoundingBoxComponent { type = Box halfExtents = (2, 2, 3) } }\n"
                          "HazelBush { TransformComponent {}\n"
                          "  SpawnBoundingBoxComponent { type = Box halfExtents = (1, 1, 1) } }\n"
                          "BirchTree { TransformComponent {}\n"
                          "  SpawnBoundingBoxComponent { type = Box halfExtents = (1, 1, 3) } }\n"
                          "SpruceTree { TransformComponent {}\n"
                          "  SpawnBoundingBoxComponent { type = Box halfExtents = (2, 2, 3) } }\n"
                          "Shrine { TransformComponent {} }\n"
                          "GraveDigSpot { TransformComponent {} }\n";

// Under the sanitizers the continent is grown at 256 x 256 cells so that its tests stay quick;
// its picture is always the full sample.
#if defined(__SANITIZE_ADDRESS__)
constexpr int32_t kTestCells = 256;
#else
constexpr int32_t kTestCells = 0;
#endif

const char* const kWorldFiles[] = {".worldmap", ".height", ".biome", ".laf", ".occupation"};

std::string fileText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

std::map<std::string, std::string> worldFiles()
{
    std::map<std::string, std::string> files;
    for (const char* extension : kWorldFiles)
        files[extension] = fileText(continentCacheFile(extension).cStr());
    return files;
}

class Continent : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* error = nullptr;
        device = kj::gpu::createGlDevice(16, 16, &error);
        if (!device)
            GTEST_SKIP() << "no OpenGL 4.5 core context for the roads: " << (error ? error : "unknown");
        dir.packGameData(); // the game's own data, read as the game reads it
        library = kjtest::loadText(kTemplates);
        if (shared::transformView.registrationIndex() < 0)
            kj::EntityDatabase::registerView(&shared::transformView);
        kj::EntityDatabase::clear();
        factory.reset(new EntityFactory(library.get(), &config, &params, {64.0f, 64.0f}));
        ConfigParser("Mods/Trevinor/Config/Settings-Biome.txt", mountDataArchive()).parse(&biomeParams);
        ConfigParser("Mods/Trevinor/Config/Settings-World.txt", mountDataArchive()).parse(&params);
    }
    void TearDown() override
    {
        kj::EntityDatabase::clear();
        delete device;
    }

    // The world's description and a context for it, as world creation fills one; cells other
    // than 0 grow the continent at that size.
    void describe(WorldMap& map, int32_t cells = kTestCells)
    {
        description = GeneratorParams();
        ConfigParser("Mods/Trevinor/Worlds/World-Trevinor.txt", mountDataArchive()).parse(&description);
        worldSize = description.worldSize;
        if (auto* continent = dynamic_cast<GenWorldContinent*>(description.worldGen.get()); continent && cells) {
            for (kj::AutoPtr<GenNode>& node : continent->terrain.nodes)
                if (node->resolution)
                    node->resolution = kj::Vector2<int32_t>(cells, cells);
            worldSize.x = worldSize.y = float(cells);
        }
        brushes.reset(new BrushLibrary(kj::String(KJ_DATA_SOURCE_DIR "/Brushes")));
        context = WorldGenContext();
        context.worldSize = &worldSize;
        context.worldMap = &map;
        context.worldId = WorldId("Trevinor");
        context.seed = 20240u;
        context.tileScale = 1.0f;
        context.waterLevel = description.waterLevel;
        context.generatorParams = &description;
        context.biomeParams = &biomeParams;
        context.biomeTable = BiomeTable::create(biomeParams);
        context.brushLibrary = brushes.get();
        context.storyGenerator = &story;
        context.portalCounts = &portalCounts;
        context.worldInstanceCounts = &instanceCounts;
        context.contentDirectory = "Mods/Trevinor";
        context.dataFiles = mountDataArchive();
        context.roadDevice = device;
        context.worldParams = &params;
        context.tileScale = params.tileScale;
        context.roads = roadSettingsOf(params);
    }

    // Builds and populates the continent with that many threads; returns the map objects' count.
    int32_t build(int threads, WorldMap& map, GenWorld* generator = nullptr, int32_t cells = kTestCells)
    {
        describe(map, cells);
        GenWorld& world = generator ? *generator : *description.worldGen;
        if (auto* continent = dynamic_cast<GenWorldContinent*>(&world))
            continent->threadCount = threads;
        const int saved = omp_get_max_threads();
        omp_set_num_threads(threads);
        kjtest::StderrCapture capture;
        bool built = false;
        kj::Array<kj::AutoPtr<MapObjectBase>> objects;
        try {
            built = world.generateMaps(context, kj::String(), map, false, true, false);
            world.populate(objects, context, noTerrain(), *factory);
        } catch (...) {
            omp_set_num_threads(saved);
            log = capture.take();
            ADD_FAILURE() << log;
            throw;
        }
        omp_set_num_threads(saved);
        log = capture.take();
        EXPECT_TRUE(built);
        return objects.count();
    }

    static const Terrain& noTerrain()
    {
        alignas(64) static unsigned char storage[64];
        return *reinterpret_cast<const Terrain*>(storage);
    }

    kj::gpu::Device* device = nullptr;
    kjtest::GameDir dir;
    kj::WinFileSystem disk;
    GameConfig config;
    WorldParams params;
    BiomeParams biomeParams;
    kj::AutoPtr<kj::EntityTemplateLibrary> library;
    kj::AutoPtr<EntityFactory> factory;
    kj::AutoPtr<BrushLibrary> brushes;
    StoryGenerator story{7u};
    kj::Hash<kj::String, int32_t> portalCounts;
    kj::Hash<kj::String, int32_t> instanceCounts;
    GeneratorParams description;
    kj::Vector3<float> worldSize;
    WorldGenContext context;
    std::string log;
};

TEST_F(Continent, TheSampleGivesTheSameWorldFilesAtOneAndEightThreads)
{
    WorldMap one;
    const int32_t count = build(1, one);
    const std::map<std::string, std::string> first = worldFiles();
    WorldMap eight;
    EXPECT_EQ(build(8, eight), count);
    const std::map<std::string, std::string> second = worldFiles();
    for (const char* extension : kWorldFiles) {
        SCOPED_TRACE(extension);
        EXPECT_FALSE(first.at(extension).empty());
        EXPECT_TRUE(first.at(extension) == second.at(extension)) << "the files differ";
    }
    // The files go to the player's cache folder; the game's own folder gets none of them.
    EXPECT_TRUE(std::filesystem::exists("Saves/World-Trevinor.worldmap"));
    EXPECT_FALSE(std::filesystem::exists("Mods/Trevinor/Worlds/World-Trevinor.worldmap"));
    EXPECT_FALSE(std::filesystem::exists("Mods"));

    // What the sample holds: its landmarks with the village pinned by the layout, the main road
    // painted into the biomes (the road pass's own roads leave only that behind), forests marked
    // in the grids, and the objects.
    EXPECT_EQ(one.displayName, kj::String("Trevinor"));
    EXPECT_GE(one.landmarks.count(), 4);
    ASSERT_GE(one.landmarks.count(), 1);
    const int32_t side = kTestCells ? kTestCells : 512;
    EXPECT_EQ(one.landmarks[0].landmarkId,
              kj::String::format("Landmark-Oakford.txt|xT%d_yT%d\n", side / 2 + 40, side / 2 - 30))
        << "pinned";
    const uint16_t road = context.biomeTable->findBiomeId("Road");
    int64_t roadCells = 0, forestCells = 0, forestKinds = 0;
    for (int32_t y = 0; y < one.biomes.height(); ++y)
        for (int32_t x = 0; x < one.biomes.width(); ++x)
            roadCells += one.biomes.at(x, y) == road &&
                         (one.occupation.at(x, y) == 0 || one.occupation.at(x, y) == kRoadOccupation);
    // A road's length grows with the map's side (the sanitizers' smaller map has a shorter one).
    EXPECT_GT(roadCells, 100 * side / 512) << "the main road outside the landmarks";
    for (int64_t i = 0; i < one.occupation.cellCount(); ++i)
        forestCells += one.occupation.cells()[i] == kForestOccupation;
    for (int64_t i = 0; i < one.landscape.cellCount(); ++i)
        forestKinds += (one.landscape.cells()[i] >> 8) != 0;
    EXPECT_GT(forestCells, 500);
    EXPECT_GT(forestKinds, 0);
    EXPECT_GT(count, 30);
    EXPECT_EQ(one.heights.width(), side);
    EXPECT_EQ(one.occupation.width(), side);
    // The log times the steps.
    EXPECT_NE(log.find("Continent maps took "), std::string::npos) << log;
    EXPECT_NE(log.find(", nodes = "), std::string::npos);
    EXPECT_NE(log.find("Populating the continent took "), std::string::npos);
    EXPECT_NE(log.find(", world files = "), std::string::npos);
}

// The ".worldmap" file is the whole world map as one reflected value.
TEST_F(Continent, TheWorldMapFileReadsBackAsTheWorldMap)
{
    WorldMap map;
    build(4, map);
    const std::string bytes = fileText("Saves/World-Trevinor.worldmap");
    kj::MemoryInStream stream(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()));
    kj::BinaryInArchiver reader(stream);
    WorldMap back;
    reader.readObject(kj::typeOf<WorldMap>(), &back);
    EXPECT_EQ(back.displayName, map.displayName);
    EXPECT_EQ(back.weatherName, map.weatherName);
    EXPECT_EQ(back.highestLandmarkHeight, map.highestLandmarkHeight);
    ASSERT_EQ(back.landmarks.count(), map.landmarks.count());
    for (int32_t i = 0; i < map.landmarks.count(); ++i)
        EXPECT_EQ(back.landmarks[i].landmarkId, map.landmarks[i].landmarkId);
    ASSERT_EQ(back.roads.count(), map.roads.count());
    for (int32_t i = 0; i < map.roads.count(); ++i)
        EXPECT_EQ(back.roads[i].points.count(), map.roads[i].points.count());
    EXPECT_EQ(back.landmarkParamsArray.count(), map.landmarkParamsArray.count());
    EXPECT_EQ(back.roadSegmentSpawners.count(), map.roadSegmentSpawners.count());
}

// The prebuilt continent reads back what the generated one wrote, from the player's cache.
TEST_F(Continent, ThePrebuiltContinentReloadsTheWorldFilesFromTheCache)
{
    WorldMap generated;
    build(4, generated);
    const float generatedHeight = worldSize.z;

    GenWorldContinentSimple prebuilt;
    prebuilt.name = "Trevinor";
    WorldMap map;
    const int32_t count = build(4, map, &prebuilt);
    EXPECT_GT(count, 0);
    EXPECT_EQ(worldSize.z, generatedHeight) << "the landmarks' height added once";
    ASSERT_EQ(map.heights.width(), generated.heights.width());
    ASSERT_EQ(map.heights.height(), generated.heights.height());
    float worst = 0.0f;
    for (int64_t i = 0; i < map.heights.cellCount(); ++i)
        worst = std::max(worst, std::fabs(map.heights.cells()[i] - generated.heights.cells()[i]));
    EXPECT_LE(worst, 1.0f / 65535.0f) << "16-bit height codes";
    for (auto [back, original] : {std::pair{&map.biomes, &generated.biomes}, std::pair{&map.landscape, &generated.landscape},
                                  std::pair{&map.occupation, &generated.occupation}}) {
        ASSERT_EQ(back->width(), original->width());
        ASSERT_EQ(back->height(), original->height());
        EXPECT_TRUE(std::equal(back->cells(), back->cells() + back->cellCount(), original->cells()));
    }
    ASSERT_EQ(map.landmarks.count(), generated.landmarks.count());
    ASSERT_EQ(map.landmarkParamsArray.count(), map.landmarks.count()) << "one description per placed landmark";
    for (int32_t i = 0; i < map.landmarks.count(); ++i) {
        EXPECT_EQ(map.landmarks[i].landmarkId, generated.landmarks[i].landmarkId);
        ASSERT_NE(map.landmarks[i].params, nullptr);
        EXPECT_EQ(map.landmarks[i].params->name, generated.landmarks[i].params->name);
    }
    EXPECT_EQ(map.landmarkParamsArray[0].filename, kj::String("Landmark-Oakford.txt")) << "the id up to its \"|\"";
    EXPECT_EQ(map.roads.count(), generated.roads.count());
    EXPECT_EQ(map.areas.count(), generated.areas.count());
    EXPECT_EQ(map.fogOfWar.width(), generated.fogOfWar.width());
    EXPECT_EQ(map.displayName, kj::String("Trevinor"));
    EXPECT_EQ(log.find("Forest generation"), std::string::npos) << "the prebuilt continent grows no forests";
}

// Without a cache the prebuilt continent reads the game's files: the occupation and landscape
// come from their images, each grid taking its own image's size.
TEST_F(Continent, ThePrebuiltContinentDecodesTheImagesOfTheGameData)
{
    WorldMap source;
    source.displayName = "Stored";
    source.heights = FloatGrid(3, 2, 0.25f);
    source.biomes = Grid16(3, 2);
    kj::MemoryOutStream stream;
    kj::BinaryOutArchiver archiver(stream);
    archiver.writeObject(kj::typeOf<WorldMap>(), &source);
    stream.flush();
    const auto text = [](const kj::Array<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); };
    const auto tga = [](int32_t width, int32_t height, std::initializer_list<kj::RGBA> pixels) {
        kj::Image image;
        image.allocatePixels(width, height);
        int32_t i = 0;
        for (const kj::RGBA& p : pixels)
            image.pixels()[i++] = p;
        kj::MemoryOutStream out;
        image.writeTo(out);
        out.flush();
        return std::string(out.getArray().begin(), out.getArray().end());
    };
    const auto px = [](uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        kj::RGBA p;
        p.r = r, p.g = g, p.b = b, p.a = a;
        return p;
    };
    WorldMap map;
    describe(map);
    unmountDataArchive();
    dir.writeArchive({{kInventoryConfigPath, "InventoryConfig { }"},
                      {"Mods/Trevinor/Worlds/World-Trevinor.worldmap", text(stream.getArray())},
                      {"Mods/Trevinor/Worlds/World-Trevinor.height", text(source.heights.encodeHeightFile())},
                      {"Mods/Trevinor/Worlds/World-Trevinor.biome", text(source.biomes.encodeFile())},
                      // Top row first: the grid's row 1.
                      {"Mods/Trevinor/Worlds/World-Trevinor-Occupation.tga",
                       tga(3, 2, {px(128, 128, 128, 255), px(128, 128, 128, 254), px(255, 255, 0, 255),
                                  px(0, 255, 0, 255), px(0, 0, 255, 255), px(4, 9, 9, 255)})},
                      {"Mods/Trevinor/Worlds/World-Trevinor-Landscape.tga",
                       tga(2, 2, {px(0, 255, 0, 255), px(10, 200, 30, 255), px(255, 0, 0, 255), px(0, 0, 255, 255)})}});
    context.dataFiles = mountDataArchive();
    GenWorldContinentSimple prebuilt;
    prebuilt.name = "Trevinor";
    kjtest::StderrCapture quiet;
    ASSERT_TRUE(prebuilt.generateMaps(context, kj::String(), map, false, true, false));
    EXPECT_EQ(map.displayName, kj::String("Trevinor"));
    EXPECT_EQ(map.heights.width(), 3);
    ASSERT_EQ(map.occupation.width(), 3);
    ASSERT_EQ(map.occupation.height(), 2);
    EXPECT_EQ(map.occupation.at(0, 1), 32767);
    EXPECT_EQ(map.occupation.at(1, 1), 129) << "alpha takes part: red + 1";
    EXPECT_EQ(map.occupation.at(2, 1), 32765);
    EXPECT_EQ(map.occupation.at(0, 0), 32764);
    EXPECT_EQ(map.occupation.at(1, 0), 32766);
    EXPECT_EQ(map.occupation.at(2, 0), 5);
    ASSERT_EQ(map.landscape.width(), 2);
    EXPECT_EQ(map.landscape.at(0, 1), 1);
    EXPECT_EQ(map.landscape.at(1, 1), 0) << "an unknown colour leaves the re-made cell";
    EXPECT_EQ(map.landscape.at(0, 0), 2);
    EXPECT_EQ(map.landscape.at(1, 0), 3);
}

// A layout name from the mod's data may not climb out of the landmark folder.
TEST_F(Continent, LayoutNamesWithParentSegmentsAreRefused)
{
    for (const char* name : {"../Layout-Coast.txt", "Sub/../../Layout-Coast.txt", "..\\Layout-Coast.txt"}) {
        SCOPED_TRACE(name);
        WorldMap map;
        describe(map);
        GenWorldContinent continent;
        continent.importLandmarks.emplace().filename = name;
        try {
            continent.generateMaps(context, kj::String(), map, false, true, false);
            ADD_FAILURE() << "read";
        } catch (const kj::Exception& e) {
            EXPECT_NE(std::string(e.what()).find("may not name a parent folder"), std::string::npos) << e.what();
        }
    }
}

// The standalone forests read the occupation and height grids cell by cell.
TEST_F(Continent, TheForestStepRefusesOccupationAndHeightGridsOfDifferentSizes)
{
    WorldMap map;
    describe(map);
    map.heights = FloatGrid(8, 8, 0.5f);
    map.occupation = Grid16(4, 8);
    map.landscape = Grid16(8, 8);
    kj::Random random;
    random.seed(1u);
    try {
        growForests(context, noTerrain(), *factory, random);
        ADD_FAILURE() << "grown";
    } catch (const kj::Exception& e) {
        EXPECT_NE(std::string(e.what()).find("must have the same size"), std::string::npos) << e.what();
    }
}

// The draws of the road areas: none for a hand-made road; the start spacing and the end margin,
// and a third spacing for a road that starts at no landmark; a road ending at a landmark cuts its
// last area on its last segment (brush count, two offsets, a segment and a fraction per cell);
// then the count of standalone forests.
TEST_F(Continent, RoadAreasDrawTheirSpacingsOnlyOnGeneratedRoads)
{
    struct Case {
        bool generated;
        const char* startLandmark;
        const char* endLandmark;
        int32_t draws;
    };
    const Case cases[] = {{false, "", "", 1},
                          {true, "Landmark-Oakford.txt", "", 3},
                          {true, "", "", 4},
                          {true, "Landmark-Oakford.txt", "Landmark-Watchtower.txt", 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.draws);
        WorldMap map;
        describe(map);
        BiomeParams params;
        params.forestRoadSegmentLengthRange = kj::Vector2<float>(500.0f, 600.0f); // longer than the road
        params.forestRoadLandmarkStartSegmentLengthRange = kj::Vector2<float>(500.0f, 600.0f);
        context.biomeParams = &params;
        map.heights = FloatGrid(16, 16, 0.5f);
        map.occupation = Grid16(16, 16);
        map.landscape = Grid16(16, 16);
        WorldMapRoad& road = map.roads.emplace();
        road.isGenerated = c.generated;
        road.startLandmark = c.startLandmark;
        road.endLandmark = c.endLandmark;
        road.points.emplace().position = kj::Vector3<float>(1.0f, 1.0f, 0.0f);
        road.points.emplace().position = kj::Vector3<float>(9.0f, 1.0f, 0.0f);
        kj::Random random, expected;
        random.seed(5u);
        expected.seed(5u);
        kjtest::StderrCapture quiet;
        EXPECT_TRUE(growForests(context, noTerrain(), *factory, random).isEmpty());
        for (int32_t i = 0; i < c.draws; ++i)
            expected.nextU32();
        EXPECT_EQ(random.nextU32(), expected.nextU32());
    }
}

// An area whose landscape has no forest grows nothing and draws nothing; a forest's cells are
// marked only where they are free.
TEST_F(Continent, AnAreaWithoutAForestForItsLandscapeDrawsNothing)
{
    WorldMap map;
    describe(map);
    map.heights = FloatGrid(16, 16, 0.5f);
    map.occupation = Grid16(16, 16);
    map.landscape = Grid16(16, 16);
    map.landscape.fill(uint16_t(LandscapeId::Desert));
    FloatGrid cover(16, 16, 0.75f);
    kj::Random random, untouched;
    random.seed(9u);
    untouched.seed(9u);
    ForestTimes times;
    kj::Array<kj::Vector2<int32_t>> cells;
    cells.append(kj::Vector2<int32_t>(4, 4));
    EXPECT_TRUE(sampleSpawnPoints(cells, cover, map.landscape, random, *factory, times, context, noTerrain()).isEmpty());
    EXPECT_EQ(random.nextU32(), untouched.nextU32());
    EXPECT_EQ(cover.at(3, 3), 0.75f) << "the cover is left as it was";

    map.occupation.at(1, 1) = 3;
    cover.at(1, 1) = 1.0f;
    cover.at(2, 2) = 0.0f;
    markForestOccupation(map.occupation, cover);
    EXPECT_EQ(map.occupation.at(1, 1), 3);
    EXPECT_EQ(map.occupation.at(2, 2), 0);
    EXPECT_EQ(map.occupation.at(3, 3), kForestOccupation);
}

// A forest kind is spaced by the box of its own template at its largest scale: the fixture's oak
// is 2 wide, the hazel 1 and the birch 1 at up to 1.2 times.
TEST_F(Continent, AForestKindIsSpacedByTheBoxOfItsOwnTemplate)
{
    const std::map<std::string, float> radii = {
        {"OakTree", 2.0f * 1.4142135f}, {"HazelBush", 1.4142135f}, {"BirchTree", 1.2f * 1.4142135f}};
    int32_t kinds = 0;
    for (const uint32_t seed : {1u, 2u, 3u, 4u}) {
        WorldMap map;
        describe(map);
        map.heights = FloatGrid(16, 16, 0.5f);
        map.occupation = Grid16(16, 16);
        map.landscape = Grid16(16, 16);
        map.landscape.fill(uint16_t(LandscapeId::Grass));
        FloatGrid cover(16, 16, 0.75f);
        kj::Random random;
        random.seed(seed);
        ForestTimes times;
        kj::Array<kj::Vector2<int32_t>> cells;
        cells.append(kj::Vector2<int32_t>(4, 4));
        kjtest::StderrCapture capture;
        sampleSpawnPoints(cells, cover, map.landscape, random, *factory, times, context, noTerrain());
        std::istringstream log(capture.take());
        for (std::string line; std::getline(log, line);) {
            const size_t quote = line.find("\": "), at = line.find("@ radius = ");
            if (line.empty() || line[0] != '"' || quote == std::string::npos || at == std::string::npos)
                continue;
            const std::string name = line.substr(1, quote - 1);
            ASSERT_EQ(radii.count(name), 1u) << line;
            EXPECT_NEAR(std::stof(line.substr(at + 11)), radii.at(name), 0.006f) << line;
            ++kinds;
        }
    }
    EXPECT_GE(kinds, 2) << "no forest kind was sampled";
}

// The heights, biomes and roads of the sample for its seed, as kept in the picture beside this
// test (KJ_UPDATE_REFERENCE=1 writes it anew).
TEST_F(Continent, ThePictureOfItsGridsIsTheKeptOne)
{
    WorldMap map;
    build(4, map, nullptr, 0);
    const kj::Image picture = drawWorldMapPicture(map, *context.biomeTable, context.waterLevel / worldSize.z);
    ASSERT_EQ(picture.width(), 3 * 512);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(picture.pixels());
    const std::vector<uint8_t> pixels(bytes, bytes + int64_t(picture.width()) * picture.height() * 4);
    EXPECT_TRUE(graphicstest::matchesReference("Continent", picture.width(), picture.height(), pixels, {2, 0.002}));
}

} // namespace

// Seeds whose island once grew to the map's edge, where the best free places for the crypt hatch
// lay half outside the map and the new game failed: the island now keeps to the middle.
TEST_F(Continent, TheIslandKeepsOffTheEdgeSoTheCompulsoryLandmarksFit)
{
    for (const uint32_t seed : {2723891782u, 2279940178u, 3247846787u, 439588419u}) {
        WorldMap map;
        describe(map);
        context.seed = seed;
        kjtest::StderrCapture capture;
        bool built = false;
        try {
            built = description.worldGen->generateMaps(context, kj::String(), map, false, true, false);
        } catch (const kj::Exception& error) {
            ADD_FAILURE() << "seed " << seed << ": " << error.what();
        }
        capture.take();
        EXPECT_TRUE(built) << "seed " << seed;
        int32_t edgeLand = 0;
        const FloatGrid& heights = map.heights;
        const float water = description.waterLevel / description.worldSize.z;
        for (int32_t y = 0; y < heights.height(); ++y)
            for (int32_t x = 0; x < heights.width(); x += (y == 0 || y == heights.height() - 1) ? 1 : heights.width() - 1)
                edgeLand += heights.at(x, y) > water;
        EXPECT_EQ(edgeLand, 0) << "seed " << seed << ": land on the map's edge";
    }
}
