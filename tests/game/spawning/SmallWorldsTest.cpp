// The small worlds built and populated from their description files over a real entity factory:
// the sample interiors and the crypt dungeon give their kept lists of map objects for a fixed
// seed, the same at one and eight threads, and the interior's own rules (grid size, centring,
// road widths, the missing biome).
#include "engine/core/Exception.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/io/WinFileSystem.h"
#include "engine/text/ConfigParser.h"
#include "game/DataArchive.h"
#include "game/GameConfig.h"
#include "game/factory/EntityFactory.h"
#include "world/StoryGenerator.h"
#include "world/WorldModifiers.h"
#include "world/WorldParams.h"
#include "worldgen/BackgroundPlacement.h"
#include "worldgen/BiomeParams.h"
#include "worldgen/BiomeTable.h"
#include "worldgen/GenBackground.h"
#include "worldgen/GameplayPlacement.h"
#include "worldgen/GenWorlds.h"
#include "worldgen/GeneratorParams.h"
#include "worldgen/MapObject.h"
#include "worldgen/Spawners.h"
#include "worldgen/WorldGenContext.h"
#include "worldgen/WorldMap.h"

#include "game/SharedViews.h"
#include "support/CaptureSupport.h"
#include "support/EntityTemplateSupport.h"
#include "support/GameDirSupport.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Every name the sample worlds place; the portal and the campfire have a box for a footprint.
// The rooms' plank walls are left out: the kept lists hold what lives in each room.
const char kTemplates[] = "EntrancePortal { TransformComponent {} NameComponent {}\n"
                          "  SpawnBoundingBoxComponent { type = Box halfExtents = (1, 1, 1) } }\n"
                          "Campfire { TransformComponent {}\n"
                          "  SpawnBoundingBoxComponent { type = Box halfExtents = (1, 1, 1) } }\n"
                          "InnBed { TransformComponent {} }\n"
                          "NightWatchman { TransformComponent {} }\n"
                          "InnkeeperHobb { TransformComponent {} }\n"
                          "CopperCoin { TransformComponent {} }\n"
                          "FerrymanAtHome { TransformComponent {} }\n"
                          "MarshLantern { TransformComponent {} }\n"
                          "Reeds { TransformComponent {} }\n"
                          "Coffin { TransformComponent {} }\n"
                          "Torch { TransformComponent {} }\n"
                          "CryptStairsUp { TransformComponent {} }\n"
                          "StoreGrainSack { TransformComponent {} }\n"
                          "OakfordStoreChest { TransformComponent {} }\n"
                          "EndingSongOfGus { TransformComponent {} }\n";

kj::AutoPtr<BiomeTable> tableOf(std::initializer_list<const char*> names)
{
    BiomeParams params;
    for (const char* biomeName : names) {
        GenBiome biome;
        biome.name = biomeName;
        params.biomes.append(biome);
    }
    return BiomeTable::create(params);
}

std::vector<std::string> describe(const kj::Array<kj::AutoPtr<MapObjectBase>>& objects)
{
    std::vector<std::string> lines;
    for (const kj::AutoPtr<MapObjectBase>& object : objects) {
        char line[256];
        std::snprintf(line, sizeof line, "%s (%.2f, %.2f, %.2f) %.3f %.2f", object->getName().cStr(),
                      double(object->position.x), double(object->position.y), double(object->position.z),
                      double(object->orientation.z), double(object->scale));
        lines.push_back(line);
    }
    return lines;
}

class SmallWorlds : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir.writeArchive({{kInventoryConfigPath, "InventoryConfig { }"}});
        library = kjtest::loadText(kTemplates);
        if (shared::transformView.registrationIndex() < 0)
            kj::EntityDatabase::registerView(&shared::transformView);
        kj::EntityDatabase::clear();
        factory.reset(new EntityFactory(library.get(), &config, &params, {64.0f, 64.0f}));
    }
    void TearDown() override { kj::EntityDatabase::clear(); }

    // Reads the description below the mod's content folder into description and fills the
    // context for it.
    void describeWorld(const char* relative, WorldMap& map)
    {
        description = GeneratorParams();
        const std::string path = std::string(KJ_DATA_SOURCE_DIR "/Mods/Trevinor/") + relative;
        ConfigParser(path.c_str(), &disk).parse(&description);
        worldSize = description.worldSize;
        context = WorldGenContext();
        context.worldSize = &worldSize;
        context.worldMap = &map;
        context.worldId = WorldId("Sample");
        context.seed = 1234u;
        context.tileScale = 1.0f;
        context.waterLevel = -1.0f;
        context.storyGenerator = &story;
        context.portalCounts = &portalCounts;
        context.worldInstanceCounts = &instanceCounts;
        context.contentDirectory = KJ_DATA_SOURCE_DIR "/Mods/Trevinor";
        context.dataFiles = &disk;
        context.biomeTable = tableOf({"Road", "CryptFloor"});
    }

    // Builds and populates the world of the file at that many threads.
    std::vector<std::string> build(const char* relative, int threads, WorldMap& map)
    {
        describeWorld(relative, map);
        const int saved = omp_get_max_threads();
        omp_set_num_threads(threads);
        kjtest::StderrCapture quiet;
        const bool built = description.worldGen->generateMaps(context, kj::String(), map, false, true, false);
        omp_set_num_threads(saved);
        EXPECT_TRUE(built);
        kj::Array<kj::AutoPtr<MapObjectBase>> objects;
        description.worldGen->populate(objects, context, noTerrain(), *factory);
        return describe(objects);
    }

    // The small worlds read their ground from the world map; the renderer's terrain is not used.
    static const Terrain& noTerrain()
    {
        alignas(64) static unsigned char storage[64];
        return *reinterpret_cast<const Terrain*>(storage);
    }

    kjtest::GameDir dir;
    kj::WinFileSystem disk;
    GameConfig config;
    WorldParams params;
    kj::AutoPtr<kj::EntityTemplateLibrary> library;
    kj::AutoPtr<EntityFactory> factory;
    StoryGenerator story{7u};
    kj::Hash<kj::String, int32_t> portalCounts;
    kj::Hash<kj::String, int32_t> instanceCounts;
    GeneratorParams description;
    kj::Vector3<float> worldSize;
    WorldGenContext context;
};

TEST_F(SmallWorlds, EachSampleInteriorGivesItsKeptObjectsAtOneAndEightThreads)
{
    struct Case {
        const char* file;
        std::vector<std::string> kept;
    };
    const Case cases[] = {
        // The door at the west wall, the hearth, the bed upstairs, the watchman and the innkeeper
        // by his cellar, two coins on the taproom floor, and where a sleeper wakes by the hearth.
        // The door's arrival is turned half round to face into the taproom.
        {"Worlds/Interiors/Interior-Inn.txt",
         {"EntrancePortal (2.00, 16.00, 0.00) -0.000 1.00", "Campfire (12.00, 24.00, 0.00) 0.000 1.00",
          "InnBed (26.00, 22.00, 0.00) 0.000 1.00", "NightWatchman (10.00, 12.00, 0.00) 0.961 1.00",
          "CopperCoin (14.75, 9.18, 0.00) 0.732 1.00", "CopperCoin (11.87, 5.50, 0.00) 0.997 1.00",
          "InnkeeperHobb (21.00, 10.00, 0.00) 0.000 1.00", "EntrancePortal (12.00, 22.50, 0.00) 0.707 1.00"}},
        {"Worlds/Interiors/Interior-Ferryman.txt",
         {"EntrancePortal (12.00, 2.00, 0.00) 1.000 1.00", "FerrymanAtHome (14.00, 15.00, 0.00) 0.998 1.00",
          "MarshLantern (6.00, 18.00, 0.00) 0.000 1.00", "Reeds (17.88, 8.92, 0.00) 0.954 1.12",
          "Reeds (18.47, 6.63, 0.00) 0.491 0.82"}},
        // Its height file is absent, so the floor stays flat; the grain sacks stand along the
        // hall's walls. The door's arrival is turned half round to face into the hall.
        {"Worlds/Interiors/Interior-Mill.txt",
         {"EntrancePortal (4.00, 32.00, 0.00) -0.000 1.00", "StoreGrainSack (12.00, 37.20, 0.00) 0.242 1.00",
          "StoreGrainSack (24.00, 26.70, 0.00) 0.498 1.00", "StoreGrainSack (37.00, 37.30, 0.00) 0.961 1.00",
          "StoreGrainSack (47.00, 26.80, 0.00) 0.732 1.00", "StoreGrainSack (54.00, 37.00, 0.00) 0.875 1.00",
          "StoreGrainSack (55.50, 27.50, 0.00) 0.959 1.00"}},
        // The reeve's store: its door on the west wall, its arrival facing into the room, sacks in
        // the corners and the chest in the far corner.
        {"Worlds/Interiors/Interior-ReeveStore.txt",
         {"EntrancePortal (3.00, 8.00, 0.00) -0.000 1.00", "StoreGrainSack (3.50, 13.20, 0.00) 0.822 1.00",
          "StoreGrainSack (4.40, 13.40, 0.00) 0.127 1.00", "StoreGrainSack (9.50, 13.30, 0.00) 0.353 1.00",
          "StoreGrainSack (12.30, 2.70, 0.00) 0.708 1.00", "StoreGrainSack (13.20, 3.20, 0.00) 0.967 1.00",
          "StoreGrainSack (3.20, 3.00, 0.00) 0.977 1.00", "OakfordStoreChest (12.00, 11.00, 0.00) 0.000 1.00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        WorldMap one;
        const std::vector<std::string> first = build(c.file, 1, one);
        WorldMap eight;
        const std::vector<std::string> second = build(c.file, 8, eight);
        EXPECT_EQ(first, second);
        EXPECT_EQ(first, c.kept);
    }
}

// The reeve's chest is looted on the inventory screen, so the store lets that screen open.
TEST_F(SmallWorlds, TheReevesStoreLetsItsChestBeLootedOnTheInventoryScreen)
{
    WorldMap map;
    describeWorld("Worlds/Interiors/Interior-ReeveStore.txt", map);
    EXPECT_TRUE(description.isInventoryMapQuestsAllowed);
}

// The meadow at the end of Gus's road: the arrival point the ending's sleep names and the song
// that closes the story.
TEST_F(SmallWorlds, TheEndingMeadowHasTheFoxsArrivalAndTheSong)
{
    WorldMap map;
    describeWorld("Worlds/World-Ending-Grimaldi-001.txt", map);
    context.biomeTable = tableOf({"Grass"});
    {
        kjtest::StderrCapture quiet;
        ASSERT_TRUE(description.worldGen->generateMaps(context, kj::String(), map, false, true, false));
    }
    kj::Array<kj::AutoPtr<MapObjectBase>> objects;
    description.worldGen->populate(objects, context, noTerrain(), *factory);
    EXPECT_EQ(describe(objects), (std::vector<std::string>{"EntrancePortal (16.00, 16.00, 0.00) 1.000 1.00",
                                                           "EndingSongOfGus (16.00, 16.00, 0.00) 0.000 1.00"}));
    bool hasArrival = false;
    for (const kj::AutoPtr<MapObjectBase>& object : objects)
        if (const auto* portal = dynamic_cast<const MapObjectEntrancePortal*>(object.get()))
            hasArrival = hasArrival || portal->name == "Entrance_Fox";
    EXPECT_TRUE(hasArrival);
}

// The crypt's stairs room first, the way back up and two metres from it the arrival at its foot,
// facing away from it, then the coffins and torches of its rooms and corridors, which keep off the stairs; the list is
// long, so its length, its head and a hash are kept.
TEST_F(SmallWorlds, TheCryptDungeonGivesItsKeptObjectsAtOneAndEightThreads)
{
    WorldMap one;
    const std::vector<std::string> first = build("Worlds/Dungeon-Crypt.txt", 1, one);
    WorldMap eight;
    const std::vector<std::string> second = build("Worlds/Dungeon-Crypt.txt", 8, eight);
    EXPECT_EQ(first, second);
    uint64_t hash = 1469598103934665603ull;
    for (const std::string& line : first)
        for (char ch : line)
            hash = (hash ^ uint8_t(ch)) * 1099511628211ull;
    ASSERT_EQ(first.size(), 44u);
    EXPECT_EQ(first[0], "CryptStairsUp (111.00, 188.00, 0.00) 0.000 1.00");
    EXPECT_EQ(first[1], "EntrancePortal (113.00, 188.00, 0.00) -0.000 1.00");
    EXPECT_EQ(first[2], "Coffin (150.00, 90.00, 0.00) 0.000 1.00");
    EXPECT_EQ(hash, 0x842eab24fe9fb745ull) << std::hex << hash;
    EXPECT_EQ(one.displayName, kj::String("The Old Crypt"));
    EXPECT_EQ(one.weatherName, kj::String("Indoors"));
}

} // namespace

namespace {

// A 64 x 32 interior in cells of 2: grids of 33 x 17; roads and areas moved to the middle and
// to the water level; a road modifier of width 0 leaves the road's own width.
TEST_F(SmallWorlds, AnInteriorCentresItsRoadsAndAreasOnGridsOneCellLarger)
{
    WorldMap map;
    worldSize = kj::Vector3<float>(64.0f, 32.0f, 8.0f);
    context.worldSize = &worldSize;
    context.worldMap = &map;
    context.tileScale = 2.0f;
    context.waterLevel = 1.5f;
    context.biomeTable = tableOf({"Road", "Floor"});
    kj::Hash<kj::String, RoadModifier> modifiers;
    modifiers.insert(kj::String("Wide"), RoadModifier())->width = 5.0f;
    modifiers.insert(kj::String("Kept"), RoadModifier())->width = 0.0f;
    context.roadModifiers = &modifiers;

    GenWorldInterior interior;
    interior.biome = "Floor";
    interior.name = "Room";
    for (const char* roadName : {"Wide", "Kept"}) {
        WorldMapRoad& road = interior.roads.emplace();
        road.name = roadName;
        road.width = 2.0f;
        road.points.emplace().position = kj::Vector3<float>(-4.0f, 1.0f, 0.5f);
    }
    WorldMapArea& area = interior.areas.emplace();
    area.points.append(kj::Vector2<float>(-2.0f, 3.0f));
    area.minZ = -1.0f;
    area.maxZ = 2.0f;

    ASSERT_TRUE(interior.generateMaps(context, kj::String(), map, false, true, false));
    EXPECT_EQ(map.heights.width(), 33);
    EXPECT_EQ(map.heights.height(), 17);
    EXPECT_EQ(map.biomes.width(), 33);
    EXPECT_EQ(map.biomes.at(32, 16), context.biomeTable->findBiomeId("Floor"));
    EXPECT_EQ(map.occupation.width(), 33);
    EXPECT_EQ(map.displayName, kj::String("Room"));
    ASSERT_EQ(map.roads.count(), 2);
    EXPECT_FALSE(map.roads[0].isGenerated);
    EXPECT_EQ(map.roads[0].width, 5.0f);
    EXPECT_EQ(map.roads[1].width, 2.0f);
    EXPECT_EQ(map.roads[1].points[0].position, kj::Vector3<float>(28.0f, 17.0f, 2.0f));
    ASSERT_EQ(map.areas.count(), 1);
    EXPECT_EQ(map.areas[0].points[0], kj::Vector2<float>(30.0f, 19.0f));
    EXPECT_EQ(map.areas[0].minZ, 0.5f);
    EXPECT_EQ(map.areas[0].maxZ, 3.5f);
    EXPECT_EQ(interior.roads[0].width, 2.0f) << "the description keeps its own roads";
}

TEST_F(SmallWorlds, AnInteriorWithoutItsBiomeIsRefusedNamingIt)
{
    WorldMap map;
    worldSize = kj::Vector3<float>(16.0f, 16.0f, 4.0f);
    context.worldSize = &worldSize;
    context.biomeTable = tableOf({"Road"});
    GenWorldInterior interior;
    interior.biome = "Marble";
    try {
        interior.generateMaps(context, kj::String(), map, false, true, false);
        ADD_FAILURE() << "built";
    } catch (const kj::Exception& e) {
        EXPECT_STREQ(e.what(), "Biome \"Marble\" not found!");
    }
}

} // namespace

namespace {

// A landmark file grown into its own world: the world takes the landmark's size (its origin
// offset becomes the water level and the height scale), the grid its cells, the map its names;
// the landmark is placed and its spawners run at its middle.
TEST_F(SmallWorlds, ALandmarkWorldTakesItsLandmarksSizeAndPlacesIt)
{
    unmountDataArchive();
    dir.writeArchive({{kInventoryConfigPath, "InventoryConfig { }"},
                      {"Mods/Trevinor/Worlds/Landmarks/Landmark-Camp.txt",
                       "GenLandmarkParams { name = 'Camp' descriptionShort = 'Ashes.' sizeWU = (24, 16, 4)\n"
                       "  originOffset = 12 landmarkPlacementSizeT = (4, 4) isLandmarkPlacementSizeSet = true\n"
                       "  spawners = [ SpawnerObject { name = 'Campfire' angleJitterMax = (0, 0, 0) } ] }"}});
    WorldMap map;
    worldSize = kj::Vector3<float>(1.0f, 1.0f, 1.0f);
    context.worldSize = &worldSize;
    context.worldMap = &map;
    context.tileScale = 2.0f;
    context.contentDirectory = "Mods/Trevinor";
    context.dataFiles = mountDataArchive();
    context.seed = 77u;
    context.storyGenerator = &story;
    context.portalCounts = &portalCounts;
    context.worldInstanceCounts = &instanceCounts;
    context.biomeTable = tableOf({"Road", "Grass"});
    description.defaultBiome = "Grass";
    context.generatorParams = &description;
    GenWorldFromLandmark world;
    world.landmarkFilename = "Landmark-Camp.txt";
    kjtest::StderrCapture quiet;
    ASSERT_TRUE(world.generateMaps(context, kj::String(), map, false, true, false));
    EXPECT_EQ(context.waterLevel, 12.0f);
    ASSERT_EQ(world.landmarkParamsArray.count(), 1);
    EXPECT_EQ(world.landmarkParamsArray[0].originOffset, 0.0f);
    ASSERT_TRUE(world.landmarkParamsArray[0].elevation.hasValue());
    EXPECT_EQ(*world.landmarkParamsArray[0].elevation, -12.0f);
    EXPECT_EQ(worldSize.x, 24.0f);
    EXPECT_EQ(worldSize.y, 16.0f);
    EXPECT_GE(worldSize.z, 12.0f);
    EXPECT_EQ(map.heights.width(), 12);
    EXPECT_EQ(map.heights.height(), 8);
    EXPECT_EQ(map.biomes.at(0, 0), BiomeTable::kNoBiome) << "no BiomeDefault in the table";
    EXPECT_EQ(map.displayName, kj::String("Camp"));
    EXPECT_EQ(map.descriptionShort, kj::String("Ashes."));
    ASSERT_EQ(map.landmarks.count(), 1);
    EXPECT_EQ(map.landmarkParamsArray[0].roadBiome, kj::String("Road"));
    EXPECT_TRUE(map.landmarkParamsArray[0].isLandmarkWorld);

    kj::Array<kj::AutoPtr<MapObjectBase>> objects;
    world.populate(objects, context, noTerrain(), *factory);
    // On the landmark's middle, on its floor at the water level, turned a quarter.
    EXPECT_EQ(describe(objects), std::vector<std::string>{"Campfire (12.00, 8.00, 0.00) 0.707 1.00"});

    // Built again (a load that tried the caches first): the landmark is placed once, not twice.
    ASSERT_TRUE(world.generateMaps(context, kj::String(), map, false, true, false));
    EXPECT_EQ(world.landmarkParamsArray.count(), 1);
    EXPECT_EQ(map.landmarks.count(), 1);
}

} // namespace

namespace {

// Background rings: one object of a group stands on the circle's top (angle 0, identity
// orientation); drawn onto the world's middle (a distance of minus the diagonal) it stands over
// the grid, where only no biome and "Sea" keep it.
TEST_F(SmallWorlds, BackgroundObjectsStandBeyondTheWorldOverNoLand)
{
    WorldMap map;
    worldSize = kj::Vector3<float>(21.0f, 21.0f, 4.0f);
    context.worldSize = &worldSize;
    context.worldMap = &map;
    context.tileScale = 2.0f;
    context.biomeTable = tableOf({"Grass", "Sea"});
    context.generatorParams = &description;
    const float diagonal = std::sqrt(21.0f * 21.0f * 2.0f);

    GenBackgroundGroup& group = description.background.groups.emplace();
    group.spawner.reset(new SpawnerObject());
    group.spawner->name = "Campfire";
    group.spawner->angleJitterMax = kj::Vector3<float>(0.0f, 0.0f, 0.0f);
    group.spawner->snapMode = SpawnerSnapMode::None;
    group.distanceRange = kj::Vector2<float>(3.0f, 3.0f);
    kj::Random random;
    random.seed(1);
    kj::Array<kj::AutoPtr<MapObjectBase>> ring = placeBackgroundObjects(context, noTerrain(), *factory, random);
    ASSERT_EQ(ring.count(), 1);
    EXPECT_NEAR(ring[0]->position.x, 10.5f, 1e-4f);
    EXPECT_NEAR(ring[0]->position.y, 10.5f + diagonal + 3.0f, 1e-4f);
    EXPECT_NEAR(std::fabs(ring[0]->orientation.w), 1.0f, 1e-6f);

    struct Case {
        const char* biome; // filling the grid; null: no biome
        bool kept;
    };
    const Case cases[] = {{nullptr, true}, {"Sea", true}, {"Grass", false}};
    group.distanceRange = kj::Vector2<float>(-diagonal, -diagonal);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.biome ? c.biome : "none");
        map.biomes = Grid16(11, 11);
        map.biomes.fill(c.biome ? context.biomeTable->findBiomeId(c.biome) : BiomeTable::kNoBiome);
        kjtest::StderrCapture capture;
        kj::Array<kj::AutoPtr<MapObjectBase>> placed = placeBackgroundObjects(context, noTerrain(), *factory, random);
        const std::string log = capture.take();
        EXPECT_EQ(placed.count(), c.kept ? 1 : 0);
        EXPECT_EQ(log.find("REJECTED due to biome \"Grass\" at tile (5, 5)") != std::string::npos, !c.kept) << log;
    }
}

} // namespace

namespace {

// Gameplay objects on free cells: each name takes a drawn candidate cell, placed or not; a placed
// one marks its cells and their neighbours, which refuses a later one beside it; the names left
// when the cells run out are not placed.
TEST_F(SmallWorlds, GameplayObjectsTakeFreeCellsAndMarkThem)
{
    WorldMap map;
    worldSize = kj::Vector3<float>(16.0f, 16.0f, 4.0f);
    context.worldSize = &worldSize;
    context.worldMap = &map;
    context.tileScale = 1.0f;
    map.heights = FloatGrid(16, 16, 0.0f);
    map.occupation = Grid16(16, 16);

    kj::Array<kj::String> names;
    kj::Array<kj::Vector2<float>> ranges;
    for (int i = 0; i < 4; ++i) {
        names.append(kj::String("Campfire"));
        ranges.append(kj::Vector2<float>(-1.0f, -1.0f));
    }
    // Two cells side by side and one far off: three names use them up, the fourth finds none.
    kj::Array<kj::Vector2<int32_t>> tiles;
    tiles.append(kj::Vector2<int32_t>(4, 4));
    tiles.append(kj::Vector2<int32_t>(5, 4));
    tiles.append(kj::Vector2<int32_t>(12, 12));
    kj::Random random;
    random.seed(3);
    kjtest::StderrCapture capture;
    kj::Array<PlacedMapObject> placed =
        placeGameplayObjects(names, ranges, tiles, random, *factory, context, noTerrain());
    const std::string log = capture.take();
    EXPECT_TRUE(tiles.isEmpty());
    ASSERT_EQ(placed.count(), 2) << "one of the neighbours is refused";
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3) << "one line per name tried:\n" << log;
    bool far = false;
    for (const PlacedMapObject& record : placed) {
        ASSERT_TRUE(record.object);
        EXPECT_EQ(record.object->getName(), kj::String("Campfire"));
        const int32_t x = int32_t(record.object->position.x);
        const int32_t y = int32_t(record.object->position.y);
        far = far || (x == 12 && y == 12);
        for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t dx = -1; dx <= 1; ++dx)
                EXPECT_EQ(map.occupation.at(x + dx, y + dy), kGameplayOccupation);
    }
    EXPECT_TRUE(far);
}

// An uneven footprint refuses the object when its range is tested, and not otherwise.
TEST_F(SmallWorlds, GameplayObjectsOnUnevenGroundFollowTheirHeightRange)
{
    for (float low : {0.0f, -1.0f}) {
        SCOPED_TRACE(low);
        WorldMap map;
        worldSize = kj::Vector3<float>(16.0f, 16.0f, 4.0f);
        context.worldSize = &worldSize;
        context.worldMap = &map;
        map.heights = FloatGrid(16, 16, 0.0f);
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 16; ++x)
                map.heights.at(x, y) = float(x) / 16.0f;
        map.occupation = Grid16(16, 16);
        kj::Array<kj::String> names;
        names.append(kj::String("Campfire"));
        kj::Array<kj::Vector2<float>> ranges;
        ranges.append(kj::Vector2<float>(low, 0.0f));
        kj::Array<kj::Vector2<int32_t>> tiles;
        tiles.append(kj::Vector2<int32_t>(15, 8)); // a footprint corner off the grid counts -1
        kj::Random random;
        random.seed(3);
        kjtest::StderrCapture quiet;
        const kj::Array<PlacedMapObject> placed =
            placeGameplayObjects(names, ranges, tiles, random, *factory, context, noTerrain());
        EXPECT_EQ(placed.count(), low < 0.0f ? 1 : 0);
    }
}

} // namespace
