// The game's sample generator configuration: the biome settings, the main world's description and
// a landmark read into their records, with the defaults of the fields they leave out.
#include "engine/io/WinFileSystem.h"
#include "engine/text/ConfigParser.h"
#include "world/LandmarkParamsModifier.h"
#include "worldgen/BiomeTable.h"
#include "worldgen/GenDungeonParams.h"
#include "worldgen/GenLandmarkParams.h"
#include "worldgen/LandmarkVillageParams.h"
#include "worldgen/GeneratorParams.h"
#include "worldgen/GenWorlds.h"
#include "worldgen/LandmarkLoading.h"
#include "worldgen/Spawners.h"
#include "worldgen/WorldGenContext.h"

#include "support/FileSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

// Fills the caller's record in place, with T choosing the kind of record that is read. Each caller
// here passes a fresh record, so a field the file leaves out can be checked for its default. Parse
// and file errors are not caught.
template <class T>
void parseFile(const char* path, T& value)
{
    // Declared before the parser, which is given its address, so that it is destroyed after the
    // parser.
    kj::WinFileSystem disk;
    ConfigParser parser(path, &disk);
    parser.parse(&value);
}

// Works in two stages: the parsed record is checked first, then the BiomeTable made from it. A
// fault in reading the file therefore shows in the first half, before the table comes into play.
TEST(GeneratorConfig, TheBiomeSettingsGiveTheBiomesAndATableWithoutSharedIds)
{
    BiomeParams params;
    parseFile(KJ_DATA_SOURCE_DIR "/Mods/Trevinor/Config/Settings-Biome.txt", params);
    // Fatal, because biomes[0] and biomes[1] are read below. They are found by position, so a
    // biome put in front of Grass in the file would shift both.
    ASSERT_EQ(params.biomes.count(), 14);
    const GenBiome& grass = params.biomes[0];
    EXPECT_EQ(grass.name, "Grass");
    EXPECT_EQ(grass.landscapeId, LandscapeId::Grass);
    ASSERT_EQ(grass.foliageSpawns.count(), 1);
    EXPECT_EQ(grass.foliageSpawns[0].coverage, 0.6f);
    EXPECT_EQ(grass.foliageSpawns[0].scaleRange, kj::Vector2<float>(0.5f, 1.0f)) << "not given: the default";
    EXPECT_EQ(grass.staticFriction, 1.0f) << "not given: the default";
    // The second biome does give a friction, the counterpart to the default checked on the first.
    EXPECT_EQ(params.biomes[1].staticFriction, 0.8f);
    EXPECT_EQ(params.forestStandaloneCountRange, kj::Vector2<int32_t>(4, 8));
    EXPECT_EQ(params.forestRoadLandmarkStartSegmentLengthRange, kj::Vector2<float>(20.0f, 50.0f)) << "the default";

    kj::AutoPtr<BiomeTable> table = BiomeTable::create(params);
    EXPECT_EQ(table->count(), 16) << "the fourteen biomes and the two transparent entries";
    // The id kept in the table must be the one that biomeIdOfName gives from the name alone, with
    // no table at hand.
    EXPECT_EQ(table->findBiomeId("Road"), biomeIdOfName("Road"));
    // Every biome the sample continent's node list names, and each import colour once.
    for (const char* name : {"Sea", "Beach", "Tundra", "Snow", "Steppe", "Grass", "Forest", "Desert", "Savanna", "Jungle",
                             "Swamp", "CryptFloor"})
        EXPECT_GE(table->findBiomeIndex(name), 0) << name;
    // Compares each pair once: j stays below i, so no entry meets itself, and 16 entries give 16 *
    // 15 / 2 = 120 pairs. With a colour shared by two entries, going from a colour back to its
    // biome could not tell them apart. The comparison covers the whole of kj::RGBA, so a
    // difference in any one channel is enough.
    for (int32_t i = 0; i < table->count(); ++i)
        for (int32_t j = 0; j < i; ++j)
            EXPECT_FALSE(std::memcmp(&table->importColors[i], &table->importColors[j], sizeof(kj::RGBA)) == 0)
                << table->names[i].cStr() << " and " << table->names[j].cStr();
}

// Follows the nested records of the same settings file: forests are keyed by landscape and hold
// object sets, which hold objects, while spawners are held by pointer and have children of their
// own.
TEST(GeneratorConfig, TheBiomeSettingsGiveTheForestsGameplayObjectsAndSpawners)
{
    BiomeParams params;
    parseFile(KJ_DATA_SOURCE_DIR "/Mods/Trevinor/Config/Settings-Biome.txt", params);
    ASSERT_EQ(params.gameplayObjects.count(), 2);
    EXPECT_EQ(params.gameplayObjects[0].terrainHeightDiffRange, kj::Vector2<float>(0.0f, 1.5f));
    EXPECT_EQ(params.gameplayObjects[1].terrainHeightDiffRange, kj::Vector2<float>(-1.0f, -1.0f)) << "the default";

    EXPECT_EQ(params.forests.count(), 2);
    // find returns null for a landscape without an entry, so the result has to be tested before
    // use. The two entries counted above are Grass and Snow.
    EXPECT_EQ(params.forests.find(LandscapeId::Desert), nullptr) << "the desert grows no forests";
    const Forest* grass = params.forests.find(LandscapeId::Grass);
    ASSERT_NE(grass, nullptr);
    ASSERT_EQ(grass->objectSets.count(), 2);
    EXPECT_EQ(grass->objectSets[0].selectionChance, 3);
    ASSERT_EQ(grass->objectSets[0].objects.count(), 2);
    EXPECT_EQ(grass->objectSets[0].objects[1].noiseCutOffRange, kj::Vector2<float>(0.3f, 1.0f));
    EXPECT_EQ(grass->objectSets[0].objects[1].spawnChance, 1.0f) << "the default";
    EXPECT_EQ(grass->objectSets[1].forestId, ForestId::BirchForest);
    // An object set's brush size is optional and is read through value(), while the Forest around
    // it holds a plain range that falls back to a default, as Snow shows below.
    EXPECT_EQ(grass->objectSets[1].brushSizeRangeInMeters.value(), kj::Vector2<float>(20.0f, 30.0f));
    const Forest* snow = params.forests.find(LandscapeId::Snow);
    ASSERT_NE(snow, nullptr);
    EXPECT_EQ(snow->brushSizeRangeInMeters, kj::Vector2<float>(10.0f, 10.0f)) << "the default";
    // A set can go without a forest id and is then Unset, where the second Grass set has
    // BirchForest.
    EXPECT_EQ(snow->objectSets[0].forestId, ForestId::Unset);

    const GenBiome& grassBiome = params.biomes[0];
    ASSERT_EQ(grassBiome.spawners.count(), 2);
    // No cast is needed at this level, because a biome's own list already gives SpawnerObject. The
    // children can be of other spawner classes, so they are cast below.
    const SpawnerObject& rocks = *grassBiome.spawners[0];
    EXPECT_EQ(rocks.objects.count(), 2);
    EXPECT_EQ(rocks.terrainAngleWeight, 1.0f);
    ASSERT_EQ(rocks.children.count(), 1);
    EXPECT_EQ(static_cast<const SpawnerObject&>(*rocks.children[0]).snapMode, SpawnerSnapMode::None);
    // The class itself is under test here: dynamic_cast gives null if the second spawner's first
    // child is anything but a formation.
    const auto* ring = dynamic_cast<const SpawnerFormation*>(grassBiome.spawners[1]->children[0].get());
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->mapping, "Bandits");
    EXPECT_EQ(params.biomes[1].spawners.count(), 0);
}

// Every sample world names its generator by class, with the records it holds.
TEST(GeneratorConfig, EachSampleWorldGivesItsGenerator)
{
    // One world file, the class its generator must have, and a look at that class's fields. The
    // check takes the whole GeneratorParams because some rows also test the world around the
    // generator, such as defaultBiome or worldSize.
    struct Case {
        const char* file;
        const char* generator;
        std::function<void(const GeneratorParams&)> check;
    };
    // An ASSERT inside one of these lambdas leaves that lambda alone; the loop then goes on with
    // the next world.
    const Case cases[] = {
        {"Worlds/Continent.txt", "GenWorldContinent",
         [](const GeneratorParams& params) {
             // worldGen has the generators' common type, so each check casts to the class that its
             // row names.
             const auto& continent = static_cast<const GenWorldContinent&>(*params.worldGen);
             EXPECT_EQ(continent.name, "Trevinor");
             EXPECT_EQ(continent.terrain.biomeNoiseScale, 0.5f);
             ASSERT_EQ(continent.terrain.nodes.count(), 3);
             EXPECT_STREQ(continent.terrain.nodes[2]->name(), "OutputHeight");
             ASSERT_EQ(continent.importLandmarks.count(), 3);
             EXPECT_TRUE(continent.importLandmarks[0].isCompulsory);
             EXPECT_EQ(continent.importLandmarks[1].elevation.value(), 12.0f);
             // elevation is optional: the second landmark gives 12 and the third gives none, which
             // hasValue tells apart from an elevation of 0.
             EXPECT_FALSE(continent.importLandmarks[2].elevation.hasValue());
             EXPECT_EQ(continent.importLandmarks[2].terrainAngleRange, kj::Vector2<float>(-1.0f, -1.0f));
         }},
        {"Worlds/Isles.txt", "GenWorldContinentSimple",
         [](const GeneratorParams& params) {
             const auto& isles = static_cast<const GenWorldContinentSimple&>(*params.worldGen);
             EXPECT_EQ(isles.weatherName, "Windy");
             EXPECT_FALSE(isles.dumpFinalResults);
             // defaultBiome belongs to the world's record and not to the generator, so it is read
             // from params.
             EXPECT_EQ(params.defaultBiome, "Sand");
         }},
        {"Worlds/Landmarks/Landmark-Oakford.txt", "GenWorldFromLandmark",
         [](const GeneratorParams& params) {
             const auto& grown = static_cast<const GenWorldFromLandmark&>(*params.worldGen);
             EXPECT_EQ(grown.landmarkFilename, "Landmark-Oakford.txt");
             // After parsing, the landmark is known by its file name alone; the array for landmark
             // records is still empty.
             EXPECT_EQ(grown.landmarkParamsArray.count(), 0);
             EXPECT_EQ(params.worldSize, kj::Vector3<float>(96.0f, 96.0f, 24.0f));
         }},
        {"Worlds/Interiors/Interior-Mill.txt", "GenWorldInterior",
         [](const GeneratorParams& params) {
             const auto& mill = static_cast<const GenWorldInterior&>(*params.worldGen);
             EXPECT_TRUE(params.isInventoryMapQuestsAllowed) << "the inventory and the map open in the mill";
             EXPECT_EQ(mill.heightMap, "Mill-Height.raw");
             EXPECT_TRUE(mill.biomeMap.isEmpty());
             ASSERT_EQ(mill.roads.count(), 1);
             EXPECT_FALSE(mill.roads[0].hasLandmarkAtBothEnds);
             ASSERT_EQ(mill.roads[0].points.count(), 2);
             EXPECT_EQ(mill.roads[0].points[1].connections.count(), 1);
             ASSERT_EQ(mill.areas.count(), 1);
             EXPECT_EQ(mill.areas[0].minZ, -2.0f);
             // The exact count has to follow the file: a spawner added to the mill changes it, and
             // one put in front of the door also breaks the lookup by position below.
             ASSERT_EQ(mill.spawners.count(), 22);
             const auto& door = static_cast<const SpawnerEntrancePortal&>(*mill.spawners[0]);
             EXPECT_EQ(door.snapMode, SpawnerSnapMode::Ground);
             EXPECT_EQ(door.rotation.z, 1.0f) << "the arrival is turned half round, into the hall";
         }},
        {"Worlds/Dungeon-Crypt.txt", "GenWorldDungeon",
         [](const GeneratorParams& params) {
             const auto& crypt = static_cast<const GenWorldDungeon&>(*params.worldGen);
             EXPECT_EQ(crypt.params.form, GenDungeonForm::Tunnel);
             EXPECT_EQ(crypt.params.snapScale, 4) << "the default";
             ASSERT_EQ(crypt.params.socketCommands.count(), 2);
             // Commands of different classes share one list, so step is reached through a cast to
             // the class that the file puts second.
             EXPECT_EQ(static_cast<const GenCmdCorridorWalls&>(*crypt.params.socketCommands[1]).step, 6);
             // The arrival is in the stairs room's contents, not at the world's origin.
             EXPECT_EQ(crypt.spawners.count(), 0);
             ASSERT_EQ(crypt.params.roomDescs.count(), 2);
             EXPECT_EQ(crypt.params.roomDescs[0].contentFile, "Crypt-Stairs.txt");
             EXPECT_EQ(crypt.params.roomDescs[0].countRange, kj::Vector2<int32_t>(1, 1));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // A fresh record for each world, so that nothing read from the previous file can stand in
        // for a field that this one leaves out.
        GeneratorParams params;
        parseFile((std::string(KJ_DATA_SOURCE_DIR "/Mods/Trevinor/") + c.file).c_str(), params);
        // Fatal for the whole test, since the next line and the row's check both dereference
        // worldGen.
        ASSERT_TRUE(params.worldGen);
        // getType gives the record of the object's actual class, so a wrong generator is caught by
        // name although the pointer has the same type for all the worlds.
        EXPECT_STREQ(params.worldGen->getType()->name, c.generator);
        c.check(params);
    }

    // A layout places landmarks and has no generator, so it is read as a record of its own,
    // outside the table of worlds.
    GenLayoutParams layout;
    parseFile(KJ_DATA_SOURCE_DIR "/Mods/Trevinor/Worlds/Landmarks/Layout-Coast.txt", layout);
    ASSERT_EQ(layout.landmarks.count(), 2);
    EXPECT_EQ(layout.landmarks[0].position, kj::Vector2<float>(-120.0f, 40.0f));
    EXPECT_EQ(layout.landmarks[0].rotation, 1);
    EXPECT_EQ(layout.landmarks[1].rotation, 0) << "the default";
}

// Reads the file of the first row in the test above, this time for the world's own fields and not
// for its generator.
TEST(GeneratorConfig, TheMainWorldsDescriptionKeepsTheDefaultsItLeavesOut)
{
    GeneratorParams params;
    parseFile(KJ_DATA_SOURCE_DIR "/Mods/Trevinor/Worlds/Continent.txt", params);
    EXPECT_EQ(params.worldSize, kj::Vector3<float>(2048.0f, 2048.0f, 256.0f));
    EXPECT_EQ(params.waterLevel, 24.0f);
    EXPECT_EQ(params.defaultBiome, "Grass");
    EXPECT_TRUE(params.isPlayerHudDisplayed);
    EXPECT_TRUE(params.isInventoryMapQuestsAllowed);
    EXPECT_EQ(params.simulationDistanceMultiplier, 1.0f);
    const DisposableEntitySpawner* road = params.roadSpawners.find("Main");
    ASSERT_NE(road, nullptr);
    ASSERT_EQ(road->spawns.count(), 1);
    EXPECT_EQ(road->spawns[0].templateName, "Wolf");
    EXPECT_EQ(road->spawnRangeBiome, kj::Vector2<float>(5.0f, 10.0f)) << "the default";
    // A table of tables: the outer key "Winter" gives a mapping of object names, and in that
    // mapping "Tree-Oak" leads to "Tree-Oak-Snow".
    EXPECT_EQ(*params.objectNameMapping.find("Winter")->find("Tree-Oak"), "Tree-Oak-Snow");
}

// EachSampleWorldGivesItsGenerator reads the same file as GeneratorParams. Here the target type is
// GenLandmarkParams, and the file yields the landmark's record.
TEST(GeneratorConfig, ALandmarkFileGivesItsDescription)
{
    GenLandmarkParams params;
    parseFile(KJ_DATA_SOURCE_DIR "/Mods/Trevinor/Worlds/Landmarks/Landmark-Oakford.txt", params);
    EXPECT_EQ(params.name, "Oakford");
    EXPECT_EQ(params.type, GenLandmarkType::VillageBranch);
    ASSERT_TRUE(params.elevation.hasValue());
    EXPECT_EQ(params.elevation.value(), 6.0f);
    // Two optional fields left out of the file end up differently: position stays empty, while
    // rotation already holds a value.
    EXPECT_FALSE(params.position.hasValue());
    EXPECT_EQ(params.rotation.value(), RotationType::Degrees0CCW) << "the default value";
    EXPECT_EQ(params.landmarkPlacementSizeT, kj::Vector2<int32_t>(1, 1));
    // The size above reads (1, 1) although the flag is false, so the size alone cannot tell a
    // given (1, 1) from the default.
    EXPECT_FALSE(params.isLandmarkPlacementSizeSet);
    EXPECT_TRUE(params.isCompulsory);
    EXPECT_FALSE(params.isBiomeOnly);
    EXPECT_EQ(params.heightMapOpacitySizeMultiplier, 1.0f);
    ASSERT_TRUE(params.paramsVillage.hasValue());
    const LandmarkVillageParams& village = params.paramsVillage.value();
    EXPECT_EQ(village.wallTowerCount, 6);
    EXPECT_EQ(village.roadWidth, 6.0f) << "the default";
    ASSERT_EQ(village.socketParams.count(), 4);
    EXPECT_EQ(village.socketParams[2].type, LandmarkVillageSocketType::LotRoad);
    EXPECT_EQ(village.socketParams[3].radius, 1.0f) << "the default";
    // The filled record goes with the type: VillageBranch has paramsVillage and no dungeon, while
    // the BspDungeon landmark in the next test has paramsBspDungeon.
    EXPECT_FALSE(params.paramsBspDungeon.hasValue());
}

TEST(GeneratorConfig, ADungeonLandmarkGivesItsRoomsAndCommands)
{
    GenLandmarkParams params;
    parseFile(KJ_DATA_SOURCE_DIR "/Mods/Trevinor/Worlds/Landmarks/Landmark-Crypt.txt", params);
    EXPECT_EQ(params.type, GenLandmarkType::BspDungeon);
    ASSERT_TRUE(params.paramsBspDungeon.hasValue());
    const GenDungeonParams& dungeon = params.paramsBspDungeon.value();
    EXPECT_EQ(dungeon.corridorMaxLen, 10);
    EXPECT_EQ(dungeon.snapScale, 4) << "the default";
    ASSERT_EQ(dungeon.roomDescs.count(), 2);
    EXPECT_EQ(dungeon.roomDescs[0].contentFile, "Crypt-Altar.txt");
    EXPECT_EQ(dungeon.roomDescs[1].maxSize, kj::Vector2<int32_t>(7, 6));
    // The expected classes in file order. The list must keep that order, because the checks after
    // the loop pick commands by position.
    const char* classes[] = {"GenCmdCorridorDoors", "GenCmdRoomWalls", "GenCmdRoomCorners",
                             "GenCmdClearSocketDependencies", "GenCmdAddSocketDependency", "GenCmdRoofGrid"};
    // Fatal, because the loop reads indices 0 to 5 whatever the list holds.
    ASSERT_EQ(dungeon.socketCommands.count(), 6);
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_STREQ(dungeon.socketCommands[i]->name(), classes[i]);
    EXPECT_EQ(static_cast<const GenCmdRoomWalls&>(*dungeon.socketCommands[1]).step, 4);
    // name() and m_name are different things: for this command name() gives its class,
    // GenCmdAddSocketDependency, while m_name holds "Door".
    EXPECT_EQ(dungeon.socketCommands[4]->m_name, "Door");
}

} // namespace

namespace {

// Applies a table with a single entry to a copy of the loaded landmark. The rows cover a key that
// does not match, a match without a landscape and a match with one.
TEST(LandmarkModifier, TheEntryUnderTheFileNameReplacesNamesFlagsAndASetLandscape)
{
    GenLandmarkParams loaded;
    parseFile(KJ_DATA_SOURCE_DIR "/Mods/Trevinor/Worlds/Landmarks/Landmark-Oakford.txt", loaded);
    // The modifier table is keyed by file name, so the landmark has to carry its own for the
    // matching rows to find their entry.
    loaded.filename = "Landmark-Oakford.txt";

    // expectedLandscape is kept apart from changed because the landscape follows a rule of its
    // own: in the second row the entry applies, yet the landscape is still Grass.
    struct Case {
        const char* name;
        const char* key;
        LandscapeId landscape;
        bool changed;
        LandscapeId expectedLandscape;
    };
    const Case cases[] = {
        {"another landmark's entry", "Landmark-Crypt.txt", LandscapeId::Snow, false, LandscapeId::Grass},
        {"an Unset landscape keeps the loaded one", "Landmark-Oakford.txt", LandscapeId::Unset, true, LandscapeId::Grass},
        {"a set landscape replaces it", "Landmark-Oakford.txt", LandscapeId::Snow, true, LandscapeId::Snow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kj::Hash<kj::String, LandmarkModifier> modifiers;
        // insert returns a pointer to the stored entry, so the lines below fill the table itself.
        // No further insert follows while the pointer is in use.
        LandmarkModifier* modifier = modifiers.insert(c.key, LandmarkModifier());
        modifier->name = "Oakford in Winter";
        modifier->description = "Snowed in.";
        modifier->landscapeId = c.landscape;
        modifier->insideClueRadius = 12.0f;
        modifier->isNamePrefixedWithThe = true;
        // A new copy for each row, so that the changes of one cannot carry over into the next.
        GenLandmarkParams landmark = loaded;
        applyLandmarkModifier(landmark, modifiers);
        EXPECT_EQ(landmark.name, c.changed ? "Oakford in Winter" : "Oakford");
        EXPECT_EQ(landmark.descriptionShort, c.changed ? "Snowed in." : loaded.descriptionShort.cStr());
        EXPECT_EQ(landmark.insideClueRadius, c.changed ? 12.0f : 40.0f);
        EXPECT_EQ(landmark.isNamePrefixedWithThe, c.changed);
        // The entry above does not set this flag, so it holds false, and that false is still
        // applied. Flags have no "not given" state, unlike the landscape, where Unset means keep.
        EXPECT_EQ(landmark.isNameDisplayedInWorld, !c.changed) << "the modifier's false replaces the file's true";
        EXPECT_EQ(landmark.landscapeId, c.expectedLandscape);
        EXPECT_EQ(landmark.roadWidth, 4.0f) << "other fields stay";
    }
}

} // namespace

namespace {

// ---- Loading a landmark ------------------------------------------------------------------

WorldGenContext contextAt(const std::string& contentDirectory)
{
    WorldGenContext context;
    // The content folder is the one field set here; the rest of the context keeps its defaults,
    // which is enough for loading a landmark.
    context.contentDirectory = contentDirectory.c_str();
    return context;
}

TEST(LandmarkLoading, TheFileBelowTheContentFolderAndItsDecorationsFillTheRecord)
{
    kj::WinFileSystem disk;
    // The path steps down into Worlds and back up again, so it names the content folder in a
    // roundabout way, and loading must work from it all the same.
    const WorldGenContext context = contextAt(KJ_DATA_SOURCE_DIR "/Mods/Trevinor/./Worlds/..");
    for (bool withDecorations : {false, true}) {
        SCOPED_TRACE(withDecorations ? "with decorations" : "without decorations");
        GenLandmarkParams params;
        params.weatherName = "Fog"; // the file leaves it out
        // The bare file name is looked up in Worlds/Landmarks below the content folder. With the
        // flag set, a second file is read as well, named after the first: Landmark-Tower.txt goes
        // with Landmark-Tower-Decorations.txt.
        loadLandmarkParams(params, "Landmark-Oakford.txt", context, disk, withDecorations);
        EXPECT_EQ(params.name, "Oakford");
        EXPECT_EQ(params.weatherName, "Fog") << "a field the file leaves out keeps its value";
        // The market square, then the river shrine's two hollows.
        ASSERT_EQ(params.areas.count(), 3);
        EXPECT_EQ(params.areas[0].displayName, "Market Square");
        EXPECT_EQ(params.areas[0].points.count(), 4);
        ASSERT_EQ(params.roads.count(), 1);
        EXPECT_FALSE(params.roads[0].isGenerated);
        EXPECT_EQ(params.roads[0].points[1].position, kj::Vector3<float>(8.0f, 0.0f, 2.0f));

        // The landmark's own spawners, the decorations after them.
        const int32_t own = 23; // with the inn's front, its door and the place outside it, and the ferryman
        // 23 spawners without decorations and 23 + 3 = 26 with them. own is also the index of the
        // first decoration, so own to own + 2 are the added ones.
        ASSERT_EQ(params.spawners.count(), withDecorations ? own + 3 : own);
        const auto& well = static_cast<const SpawnerObject&>(*params.spawners[0]);
        EXPECT_EQ(well.name, "Well");
        EXPECT_EQ(well.decorationType, DecorationType::None) << "the landmark's own spawners are no decorations";
        EXPECT_FALSE(well.isScaleBaked);
        const auto* waystone = dynamic_cast<const SpawnerObject*>(params.spawners[3].get());
        ASSERT_NE(waystone, nullptr);
        EXPECT_EQ(waystone->name, "Waystone") << "beside the start";
        if (!withDecorations)
            continue;
        const auto* haystack = dynamic_cast<const SpawnerObject*>(params.spawners[own].get());
        ASSERT_NE(haystack, nullptr);
        EXPECT_EQ(haystack->name, "Haystack");
        // Loading sets both the decoration type and isScaleBaked on this spawner; the well, one of
        // the landmark's own, has neither.
        EXPECT_EQ(haystack->decorationType, DecorationType::Landmark);
        EXPECT_TRUE(haystack->isScaleBaked);
        const auto* portal = dynamic_cast<const SpawnerEntrancePortal*>(params.spawners[own + 1].get());
        ASSERT_NE(portal, nullptr);
        EXPECT_EQ(portal->decorationType, DecorationType::Landmark);
        EXPECT_EQ(portal->name, "<UNIQUE>");
        const auto* patrol = dynamic_cast<const SpawnerFormation*>(params.spawners[own + 2].get());
        ASSERT_NE(patrol, nullptr) << "other spawners are taken as they are";
        EXPECT_EQ(patrol->mapping, "Guards");
    }
}

// Writes its own small files into a temporary folder laid out like the content folder, so each
// outcome can be traced to the texts below and does not depend on the sample data.
TEST(LandmarkLoading, AMissingDecorationFileChangesNothingAndAMissingOrBrokenLandmarkThrows)
{
    kjtest::TempDir dir;
    // An ofstream does not create folders, so these must exist before the first write.
    std::filesystem::create_directories(dir.file("Worlds/Landmarks"));
    // The stream is a temporary, so the file is flushed and closed at the end of the statement,
    // before a load reads it.
    auto write = [&](const char* name, const char* text) { std::ofstream(dir.file(std::string("Worlds/Landmarks/") + name)) << text; };
    write("Landmark-Well.txt", "GenLandmarkParams { name = 'Well' spawners = [ SpawnerObject { name = 'Bucket' } ] }");
    // The round bracket before the 1 is not closed, which is what makes this text fail to parse.
    write("Landmark-Broken.txt", "GenLandmarkParams { name = 'Broken' sizeWU = (1, 2 }");
    write("Landmark-Tower.txt", "GenLandmarkParams { name = 'Tower' }");
    write("Landmark-Tower-Decorations.txt", "GenLandmarkParams { spawners = [ SpawnerObject { name = 'Crow' } ] }");
    kj::WinFileSystem disk;
    const WorldGenContext context = contextAt(dir.path());

    GenLandmarkParams well;
    loadLandmarkParams(well, "Landmark-Well.txt", context, disk, true);
    EXPECT_EQ(well.name, "Well");
    ASSERT_EQ(well.spawners.count(), 1) << "no decoration file: nothing added";

    GenLandmarkParams tower;
    loadLandmarkParams(tower, "Landmark-Tower.txt", context, disk, false);
    EXPECT_EQ(tower.spawners.count(), 0) << "decorations only when asked for";
    // Loads into the same record again. It had no spawners after the first load, so the one found
    // now comes from the decoration file.
    loadLandmarkParams(tower, "Landmark-Tower.txt", context, disk, true);
    ASSERT_EQ(tower.spawners.count(), 1);
    EXPECT_EQ(static_cast<const SpawnerObject&>(*tower.spawners[0]).decorationType, DecorationType::Landmark);

    GenLandmarkParams missing;
    // A missing landmark raises an IOException and a malformed one a ParseError, so a caller can
    // tell them apart, while the absent decoration file of the well raised nothing.
    EXPECT_THROW(loadLandmarkParams(missing, "Landmark-Nowhere.txt", context, disk, true), kj::IOException);
    GenLandmarkParams broken;
    EXPECT_THROW(loadLandmarkParams(broken, "Landmark-Broken.txt", context, disk, false), kj::ParseError);
}

} // namespace
