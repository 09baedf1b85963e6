// The world generators, the spawners, forests and gameplay objects of the biome settings, and the
// world map's landmark, road and area records: read from text with their defaults, copied, and
// archived as their own classes.
#include "worldgen/BiomeParams.h"
#include "worldgen/BiomeTable.h"
#include "worldgen/GenWorlds.h"
#include "worldgen/GeneratorParams.h"
#include "worldgen/Spawners.h"
#include "worldgen/WorldMapRecords.h"

#include "RecordText.h"
#include "engine/core/Crc32.h"
#include "engine/core/Exception.h"
#include "engine/io/MemoryStream.h"
#include "engine/math/VectorReflection.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"
#include "engine/text/ReflectParser.h"
#include "support/ArchiveSupport.h"
#include "support/CaptureSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using kjtest::parseInto;

// Returns a bare pointer that the caller must hand at once to an owning holder, through AutoPtr's
// reset or a SharedPtr. Fields other than the name stay at their defaults, so a test can recognise
// the object by name alone.
SpawnerObject* spawnerNamed(const char* name)
{
    auto* spawner = new SpawnerObject();
    spawner->name = name;
    return spawner;
}

// ---- Text and defaults ---------------------------------------------------------------------

const char* kBiomeSettings = R"({
    gameplayObjects = [ { name = 'Shrine' countRange = (1, 2) } { name = 'Well' } ]
    forests = {
        Grass : { brushes = ['Blob-01' 'Blob-02']
                  objectSets = [ { forestId = BirchForest selectionChance = 3
                                   objects = [ { name = 'Birch' noiseGroupId = 2 verticalOffsetRange = (-0.5, 0.25)
                                                 terrainHeightDiffRange = (0, 2) terrainAngleWeight = 0.75 }
                                               { name = 'Fern' } ] }
                                 { brushSizeRangeInMeters = (4, 6) } ] }
        Snow : { brushSizeRangeInMeters = (20, 30) }
    }
    biomes = [ { name = 'Meadow'
                 spawners = [ SpawnerObject { name = 'Boulder' objectCountRange = (2, 4)
                                              objects = ['Boulder-01' 'Boulder-02']
                                              children = [ SpawnerEntrancePortal { name = '<UNIQUE>' }
                                                           SpawnerFormation { name = 'Pack' mapping = 'Wolves' }
                                                           SpawnerObject { name = 'Moss' snapMode = None } ] } ] } ]
})";

// Parses kBiomeSettings once and walks the result from the outside in. Nearly every record appears
// twice, once with a field written and once without it, so a default that is lost and a value that
// is ignored fail on different lines. The biome table test reads the same text and relies on its
// first spawner being 'Boulder'.
TEST(BiomeSettings, SpawnersForestsAndGameplayObjectsReadWithTheDefaultsTheTextLeavesOut)
{
    BiomeParams params;
    parseInto(kBiomeSettings, params);

    ASSERT_EQ(params.gameplayObjects.count(), 2);
    EXPECT_EQ(params.gameplayObjects[0].countRange, kj::Vector2<int32_t>(1, 2));
    EXPECT_EQ(params.gameplayObjects[1].countRange, kj::Vector2<int32_t>(0, 0)) << "the default";
    // This default is (-1, -1) while countRange defaults to (0, 0), so a record that was merely
    // zero-filled would pass the line above and fail here.
    EXPECT_EQ(params.gameplayObjects[1].terrainHeightDiffRange, kj::Vector2<float>(-1.0f, -1.0f));

    ASSERT_EQ(params.forests.count(), 2);
    const Forest* grass = params.forests.find(LandscapeId::Grass);
    ASSERT_NE(grass, nullptr);
    // The text has Grass and Snow only. Looking up a missing landscape gives null and adds no
    // entry, so callers have to test the pointer before using it.
    EXPECT_EQ(params.forests.find(LandscapeId::Desert), nullptr);
    ASSERT_EQ(grass->brushes.count(), 2);
    EXPECT_EQ(grass->brushSizeRangeInMeters, kj::Vector2<float>(10.0f, 10.0f)) << "the default";
    ASSERT_EQ(grass->objectSets.count(), 2);
    const ForestObjectSet& birches = grass->objectSets[0];
    EXPECT_EQ(birches.forestId, ForestId::BirchForest);
    EXPECT_EQ(birches.selectionChance, 3);
    // On an object set the brush range is optional and stays without a value when left out,
    // whereas the forest's own range is a plain field that falls back to (10, 10). The second set,
    // which writes (4, 6), shows the other state.
    EXPECT_FALSE(birches.brushSizeRangeInMeters.hasValue());
    ASSERT_EQ(birches.objects.count(), 2);
    const ForestObject& birch = birches.objects[0];
    EXPECT_EQ(birch.noiseGroupId, 2);
    EXPECT_EQ(birch.verticalOffsetRange, kj::Vector2<float>(-0.5f, 0.25f));
    EXPECT_EQ(birch.terrainHeightDiffRange, kj::Vector2<float>(0.0f, 2.0f));
    EXPECT_EQ(birch.terrainAngleWeight, 0.75f);
    // 'Fern' gives nothing but its name, so each check on it reads a default. 'Birch' writes four
    // of the same fields with other values, which shows that the defaults do not overwrite what
    // was read.
    const ForestObject& fern = birches.objects[1];
    EXPECT_EQ(fern.noiseGroupId, -1);
    EXPECT_EQ(fern.verticalOffsetRange, kj::Vector2<float>(0.0f, 0.0f));
    EXPECT_EQ(fern.terrainHeightDiffRange, kj::Vector2<float>(-1.0f, -1.0f));
    EXPECT_EQ(fern.terrainAngleWeight, 0.0f);
    EXPECT_EQ(fern.separationRange, kj::Vector2<float>(15.0f, 30.0f));
    EXPECT_EQ(fern.noiseCutOffRange, kj::Vector2<float>(0.0f, 1.0f));
    EXPECT_EQ(grass->objectSets[1].brushSizeRangeInMeters.value(), kj::Vector2<float>(4.0f, 6.0f));
    EXPECT_EQ(grass->objectSets[1].selectionChance, 1) << "the default";
    EXPECT_EQ(params.forests.find(LandscapeId::Snow)->brushSizeRangeInMeters, kj::Vector2<float>(20.0f, 30.0f));

    ASSERT_EQ(params.biomes.count(), 1);
    ASSERT_EQ(params.biomes[0].spawners.count(), 1);
    const SpawnerObject& boulder = *params.biomes[0].spawners[0];
    EXPECT_EQ(boulder.name, "Boulder");
    EXPECT_EQ(boulder.objectCountRange, kj::Vector2<int32_t>(2, 4));
    EXPECT_EQ(boulder.objects.count(), 2);
    EXPECT_EQ(boulder.spawnChance, 100.0f);
    EXPECT_EQ(boulder.angleJitterMax, kj::Vector3<float>(0.0f, 0.0f, 360.0f)) << "a random turn about z";
    EXPECT_EQ(boulder.terrainHeightDiffRange, kj::Vector2<float>(-1.0f, -1.0f));
    EXPECT_EQ(boulder.snapMode, SpawnerSnapMode::Ground);
    // A w of 1 belongs to the identity quaternion, so a spawner without an orientation in the text
    // is unrotated. A zero-filled quaternion would have w = 0 and fail here.
    EXPECT_EQ(boulder.orientation.w, 1.0f);
    ASSERT_EQ(boulder.children.count(), 3);
    // Children are held as pointers to the base GenSpawner, and the class name written before each
    // brace decides what is made. The dynamic_cast proves the real class. A static_cast would
    // accept a wrong one and then read fields that are not there.
    const auto* portal = dynamic_cast<const SpawnerEntrancePortal*>(boulder.children[0].get());
    ASSERT_NE(portal, nullptr);
    // The angle brackets have no special meaning to the parser: the name arrives as the literal
    // text.
    EXPECT_EQ(portal->name, "<UNIQUE>");
    EXPECT_EQ(portal->snapMode, SpawnerSnapMode::None) << "a portal's own default";
    const auto* formation = dynamic_cast<const SpawnerFormation*>(boulder.children[1].get());
    ASSERT_NE(formation, nullptr);
    EXPECT_EQ(formation->mapping, "Wolves");
    // The formation says nothing about snapping and gets Ground, while the portal, equally silent,
    // got None. The default therefore depends on the class, and 'Moss' below shows an object
    // spawner leaving its Ground default only because its text says so.
    EXPECT_EQ(formation->snapMode, SpawnerSnapMode::Ground);
    const auto* moss = dynamic_cast<const SpawnerObject*>(boulder.children[2].get());
    ASSERT_NE(moss, nullptr);
    EXPECT_EQ(moss->snapMode, SpawnerSnapMode::None);
}

// Covers a pointer field that may be empty, first from text and then through an archive read into
// an object that already holds something.
TEST(GenBackground, AGroupNamesItsSpawnerAndArchivesIt)
{
    GenBackground background;
    // No class name stands before the spawner's brace here, unlike in the spawner lists, and the
    // object is still made. The second group is an empty record, which gives a group whose spawner
    // pointer is null.
    parseInto("{ groups = [ { spawner = { name = 'Cliff' objectCountRange = (1, 2) } objectCount = 12 } { } ] }", background);
    ASSERT_EQ(background.groups.count(), 2);
    ASSERT_TRUE(background.groups[0].spawner);
    EXPECT_EQ(background.groups[0].spawner->name, "Cliff");
    EXPECT_EQ(background.groups[0].spawner->angleJitterMax.z, 360.0f) << "the default";
    EXPECT_FALSE(background.groups[1].spawner) << "a group without one places nothing";
    GenBackground back;
    // The target starts with both groups filled so that each outcome shows: 'Replaced' has to give
    // way to the stored 'Cliff', and 'Dropped' has to go because the stored second pointer is
    // empty. With a fresh target, a reader that skipped empty pointers would pass unnoticed.
    back.groups.emplace().spawner.reset(spawnerNamed("Replaced"));
    back.groups.emplace();
    back.groups[1].spawner.reset(spawnerNamed("Dropped"));
    kjtest::readValue(kjtest::writeValue(background), back);
    ASSERT_TRUE(back.groups[0].spawner);
    EXPECT_EQ(back.groups[0].spawner->name, "Cliff");
    EXPECT_FALSE(back.groups[1].spawner) << "an empty stored pointer empties the holder";
}

// Reads nested arrays three levels deep, from road to point to connection, next to an area that
// mixes given and absent limits.
TEST(WorldMapRecords, RoadsAndAreasOfALandmarkReadWithTheirDefaults)
{
    GenLandmarkParams landmark;
    parseInto(R"({ roads = [ { name = 'Mill Road' isGenerated = false
                               points = [ { position = (1, 2, 3) connections = [ { roadIndex = 2 pointIndex = 5 } ] }
                                          { position = (4, 5, 6) } ] } ]
                   areas = [ { name = 'Square' displayName = 'Market Square' points = [(0, 0) (8, 0) (8, 8)] maxZ = 12 } ] })",
              landmark);
    ASSERT_EQ(landmark.roads.count(), 1);
    const WorldMapRoad& road = landmark.roads[0];
    EXPECT_FALSE(road.isGenerated);
    // This flag defaults to true, and the text turns off only its neighbour isGenerated. Reading
    // one flag must not disturb the other.
    EXPECT_TRUE(road.hasLandmarkAtBothEnds) << "the default";
    EXPECT_EQ(road.width, 1.0f);
    ASSERT_EQ(road.points.count(), 2);
    EXPECT_EQ(road.points[1].position, kj::Vector3<float>(4.0f, 5.0f, 6.0f));
    ASSERT_EQ(road.points[0].connections.count(), 1);
    EXPECT_EQ(road.points[0].connections[0].pointIndex, 5);
    ASSERT_EQ(landmark.areas.count(), 1);
    const WorldMapArea& area = landmark.areas[0];
    EXPECT_EQ(area.displayName, "Market Square");
    EXPECT_EQ(area.points.count(), 3);
    // Only maxZ is written, so the area spans 0 to 12: the lower limit comes from the default and
    // the upper one from the text.
    EXPECT_EQ(area.minZ, 0.0f);
    EXPECT_EQ(area.maxZ, 12.0f);
    // Absent is a third state beside true and false. Code that uses the flag has to ask hasValue
    // first.
    EXPECT_FALSE(area.isHostile.hasValue());
}

const char* kDungeonWorld = R"({
    worldGen = GenWorldDungeon {
        name = 'Crypt' biome = 'Stone'
        params = { corridorMaxLen = 12 socketCommands = [ GenCmdRoomCenter { name = 'Chest' radius = 2 } ] }
        spawners = [ SpawnerObject { name = 'Rat' } ]
    }
})";

// Each case goes through the same path: text to object, object to bytes, bytes to a second object,
// and that object to bytes again. To cover another generator, add a row with its text, its class
// name and a check.
TEST(GenWorlds, EachGeneratorIsNamedByItsClassAndArchivesAsItself)
{
    struct Case {
        const char* text;
        const char* type;
        // Runs twice per case, on the parsed object and on the one read back from the archive, so
        // it must not change the world or depend on where it came from. The static_casts inside
        // are backed by the type comparison made just before each call.
        std::function<void(const GenWorld&)> check;
    };
    const Case cases[] = {
        {"{ worldGen = GenWorldContinentSimple { name = 'Trevinor' } }", "GenWorldContinentSimple",
         [](const GenWorld& world) {
             EXPECT_EQ(static_cast<const GenWorldContinentSimple&>(world).name, "Trevinor");
         }},
        {R"({ worldGen = GenWorldContinent { name = 'Trevinor'
               terrain = { biomeNoiseScale = 2 nodes = [ GenerateFlat { output = { 'out' : 'height' } } ] }
               importLandmarks = [ { filename = 'Landmark-Oakford.txt' isCompulsory = true } { filename = 'Layout-Coast.txt' } ] } })",
         "GenWorldContinent",
         [](const GenWorld& world) {
             const auto& continent = static_cast<const GenWorldContinent&>(world);
             EXPECT_EQ(continent.terrain.biomeNoiseScale, 2.0f);
             ASSERT_EQ(continent.terrain.nodes.count(), 1);
             EXPECT_STREQ(continent.terrain.nodes[0]->name(), "GenerateFlat");
             ASSERT_EQ(continent.importLandmarks.count(), 2);
             EXPECT_TRUE(continent.importLandmarks[0].isCompulsory);
             // The second import gives only a filename. Its elevation is optional and stays unset,
             // while its angle range is a plain field and falls back to (-1, -1).
             EXPECT_FALSE(continent.importLandmarks[1].elevation.hasValue());
             EXPECT_EQ(continent.importLandmarks[1].terrainAngleRange, kj::Vector2<float>(-1.0f, -1.0f));
         }},
        {"{ worldGen = GenWorldFromLandmark { landmarkFilename = 'Landmark-Oakford.txt' "
         "landmarkParamsArray = [ { name = 'Oakford' } ] } }",
         "GenWorldFromLandmark",
         [](const GenWorld& world) {
             const auto& grown = static_cast<const GenWorldFromLandmark&>(world);
             EXPECT_EQ(grown.landmarkFilename, "Landmark-Oakford.txt");
             ASSERT_EQ(grown.landmarkParamsArray.count(), 1);
             // The size defaults to one in each direction, not zero, when the text gives only a
             // name.
             EXPECT_EQ(grown.landmarkParamsArray[0].sizeWU, kj::Vector3<float>(1.0f, 1.0f, 1.0f));
         }},
        {"{ worldGen = GenWorldInterior { heightMap = 'Mill.raw' roads = [ { name = 'Hall' } ] "
         "areas = [ { name = 'Cellar' } ] spawners = [ SpawnerEntrancePortal { name = 'Door' } ] } }",
         "GenWorldInterior",
         [](const GenWorld& world) {
             const auto& interior = static_cast<const GenWorldInterior&>(world);
             EXPECT_EQ(interior.heightMap, "Mill.raw");
             EXPECT_EQ(interior.roads.count(), 1);
             EXPECT_EQ(interior.areas.count(), 1);
             ASSERT_EQ(interior.spawners.count(), 1);
             // The list holds base pointers, so getType has to report the class of the object
             // itself. An answer of GenSpawner would mean that the name in the text had been lost.
             EXPECT_EQ(interior.spawners[0]->getType(), kj::typeOf<SpawnerEntrancePortal>());
         }},
        {kDungeonWorld, "GenWorldDungeon",
         [](const GenWorld& world) {
             const auto& dungeon = static_cast<const GenWorldDungeon&>(world);
             EXPECT_EQ(dungeon.params.corridorMaxLen, 12);
             EXPECT_EQ(dungeon.params.roofHeight, 10.0f) << "the default";
             ASSERT_EQ(dungeon.params.socketCommands.count(), 1);
             EXPECT_STREQ(dungeon.params.socketCommands[0]->name(), "GenCmdRoomCenter");
             ASSERT_EQ(dungeon.spawners.count(), 1);
             EXPECT_EQ(static_cast<const SpawnerObject&>(*dungeon.spawners[0]).name, "Rat");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // The lookup returns the general RTTIType. The cast below to RTTITypeClass, which is what
        // carries the parent, holds because the names in the table are all classes.
        const kj::RTTIType* type = kj::findTypeByName(c.type);
        ASSERT_NE(type, nullptr);
        // The parent is compared directly, so a generator placed one step further down the
        // hierarchy would fail here even though it still derived from GenWorld.
        EXPECT_EQ(static_cast<const kj::RTTITypeClass*>(type)->parent, kj::typeOf<GenWorld>());
        GeneratorParams params;
        parseInto(c.text, params);
        ASSERT_TRUE(params.worldGen);
        // The hook is taken from the base type and given a base pointer, yet must answer with the
        // derived type. The comparison is by address, which works because a class has a single
        // type record.
        EXPECT_EQ(kj::typeOf<GenWorld>()->hooks.getDynamicType(params.worldGen.get()), type);
        c.check(*params.worldGen);

        const kjtest::Bytes bytes = kjtest::writeValue(params);
        GeneratorParams back;
        // In the first case the stored world is of this very class, so the type check alone could
        // not tell whether the old object was replaced. The name 'Trevinor' in the case's check
        // settles it.
        back.worldGen.reset(new GenWorldContinentSimple()); // replaced by the stored one
        kjtest::readValue(bytes, back);
        ASSERT_TRUE(back.worldGen);
        EXPECT_EQ(back.worldGen->getType(), type);
        c.check(*back.worldGen);
        // Writing the copy again must give identical bytes. This also catches stored fields that
        // the case's check does not look at.
        EXPECT_EQ(kjtest::writeValue(back), bytes);
    }
}

// Two separate rules: a nested class is registered under its full name including the scope, and
// constructing certain records through reflection clears the whole storage and not just the named
// members.
TEST(GenWorlds, TheImportRecordIsFoundByItsQualifiedNameAndGeneratorsAndMapRecordsStartZeroFilled)
{
    const kj::RTTIType* import = kj::findTypeByName("GenWorldContinent::ImportLandmark");
    ASSERT_NE(import, nullptr);
    EXPECT_EQ(import, kj::typeOf<GenWorldContinent::ImportLandmark>());
    // The id is the checksum of the qualified name, so renaming the class or the one that encloses
    // it changes the id, and archives that contain the old id no longer match.
    EXPECT_EQ(import->id, kj::crc32("GenWorldContinent::ImportLandmark"));

    // Storage dirtied and handed back is what the next object of the class is likely given.
    struct Case {
        const kj::RTTITypeClass* type;
        bool isGenerator; // past its vtable pointer
    };
    const Case cases[] = {{kj::typeOf<GenWorldInterior>(), true},
                          {kj::typeOf<GenWorldDungeon>(), true},
                          {kj::typeOf<WorldMapArea>(), false},
                          {kj::typeOf<WorldMapRoad>(), false},
                          {kj::typeOf<WorldMapLandmark>(), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type->name);
        // Two fills: a byte that keeps its fill keeps both, while a byte of a pointer the object
        // holds (a member's vtable, placed anew on every run) may match one fill by chance only.
        std::vector<unsigned char> storage[2] = {std::vector<unsigned char>(c.type->size, 0xAB),
                                                 std::vector<unsigned char>(c.type->size, 0x5C)};
        // The construct operation builds in place and allocates nothing for the object itself. The
        // vectors own the bytes, so each object has to be ended with destruct below before its
        // vector goes away.
        for (std::vector<unsigned char>& one : storage)
            c.type->ops.construct(one.data());
        if (c.isGenerator) {
            // Reading the buffer as a GenWorld works only with the base at the start of the
            // object. The check also shows that clearing the storage did not wipe the vtable
            // pointer.
            EXPECT_EQ(reinterpret_cast<GenWorld*>(storage[0].data())->getType(), c.type);
        }
        // The loop covers padding as well as members. A constructor that set each member but left
        // the gaps alone would leave 0xAB in one buffer and 0x5C in the other at the same offset.
        // For generators it starts after the vtable pointer, at byte 8 where pointers are 8 bytes
        // wide.
        for (size_t i = c.isGenerator ? sizeof(void*) : 0; i < c.type->size; ++i)
            EXPECT_FALSE(storage[0][i] == 0xAB && storage[1][i] == 0x5C) << "byte " << i << " keeps the fill pattern";
        for (std::vector<unsigned char>& one : storage)
            c.type->ops.destruct(one.data());
        c.type->ops.construct(nullptr); // no storage: nothing happens
    }
}

// The class is registered, has a parent and can be looked up by name, but its reflection
// operations refuse to make one. Each way in is tried: instantiate, construct in given memory, and
// a name in a text file.
TEST(SpawnerGroup, IsAKindOfSpawnerThatNoFileOrArchiveCanMake)
{
    const kj::RTTITypeClass* type = kj::typeOf<SpawnerGroup>();
    EXPECT_EQ(kj::findTypeByName("SpawnerGroup"), type);
    EXPECT_EQ(type->parent, kj::typeOf<GenSpawner>());
    // With no reflected fields, a group's position and members are not described to the parser or
    // the archiver.
    EXPECT_EQ(type->fields().count(), 0);
    {
        // Each capture has its own block, so the first has ended before the second starts and each
        // message is compared alone.
        kjtest::StderrCapture log;
        EXPECT_EQ(type->ops.instantiate(), nullptr);
        EXPECT_EQ(log.take(), "trying to instantiate non-constructible type 'SpawnerGroup'!");
    }
    {
        // The numbered bytes make any write visible. Eight bytes suffice only because construct
        // has to refuse before touching them: a real group would need more room.
        unsigned char storage[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        kjtest::StderrCapture log;
        type->ops.construct(storage);
        EXPECT_EQ(log.take(), "trying to construct non-constructible type 'SpawnerGroup'!");
        EXPECT_EQ(storage[0], 1) << "the memory is not touched";
    }
    // The dungeon code makes groups; a copy shares the members.
    kj::Array<kj::SharedPtr<GenSpawner>> members;
    members.append(kj::SharedPtr<GenSpawner>(new SpawnerObject()));
    SpawnerGroup group({1.0f, 2.0f, 3.0f}, kj::Quaternion(), members);
    // One reference is held by the local array and one by the group's copy of it. A count of 1
    // would mean that the spawner had been cloned or that the group had not kept it.
    EXPECT_EQ(members[0].useCount(), 2);
    EXPECT_EQ(kj::typeOf<GenSpawner>()->hooks.getDynamicType(static_cast<GenSpawner*>(&group)), type);

    // Named in a file, a group is refused with the file's position.
    GenLandmarkParams landmark;
    // If nothing is thrown, this text stays, both searches below fail, and the failure message
    // shows that no error came.
    std::string error = "<no error>";
    try {
        // Swallows what the refusal prints to stderr. It is local to the try block, so unwinding
        // ends the capture before the handler runs.
        kjtest::StderrCapture quiet;
        parseInto("{ spawners = [ SpawnerGroup { } ] }", landmark);
    } catch (const kj::ParseError& e) {
        error = e.what();
    }
    EXPECT_NE(error.find("Test.txt:1"), std::string::npos) << error;
    EXPECT_NE(error.find("SpawnerGroup"), std::string::npos) << error;
}

// ---- Copies --------------------------------------------------------------------------------

// Each case fills a source, copies it through its type's copy operation into a fresh object
// (construction) and into one that holds something (assignment), and checks both sides.
struct CopyCase {
    // Gives the instantiate, copy and destroy operations for the case. The void pointers handed to
    // the functions below point to objects of exactly this type, which is what makes their casts
    // valid.
    const kj::RTTITypeClass* type;
    std::function<void(void* source)> fill;
    std::function<void(void* target)> hold; // what the target held before an assignment
    std::function<void(const void* source, const void* copy)> check;
};

// Runs every case twice through the reflection's copy operation. The rule to remember is that
// copying is not neutral to the source: objects in an AutoPtr leave it, objects in a SharedPtr
// gain a second holder, and plain values are duplicated.
TEST(GenWorldRecordCopies, OwnedObjectsMoveSharedOnesAreSharedAndRuntimeMembersAreKept)
{
    // Static so that the lambdas below can name it without capturing it, and so that its address
    // stays valid for every landmark that points to it.
    static GenLandmarkParams linkedParams;
    const CopyCase cases[] = {
        {kj::typeOf<GenBiome>(),
         [](void* object) {
             auto* biome = static_cast<GenBiome*>(object);
             biome->name = "Meadow";
             for (const char* name : {"Rock", "Bush", "Log"})
                 biome->spawners.emplace().reset(spawnerNamed(name));
         },
         [](void* object) { static_cast<GenBiome*>(object)->spawners.emplace().reset(spawnerNamed("Old")); },
         [](const void* from, const void* to) {
             const auto& source = *static_cast<const GenBiome*>(from);
             const auto& copy = *static_cast<const GenBiome*>(to);
             EXPECT_EQ(copy.name, "Meadow");
             ASSERT_EQ(copy.spawners.count(), 3);
             EXPECT_EQ(copy.spawners[2]->name, "Log");
             // The three slots remain but are empty, since the copy took the objects out of them.
             // Code that walks a source after copying it must expect null entries although the
             // count is unchanged.
             ASSERT_EQ(source.spawners.count(), 3) << "the source keeps its count";
             for (const kj::AutoPtr<SpawnerObject>& spawner : source.spawners)
                 EXPECT_FALSE(spawner);
         }},
        {kj::typeOf<BiomeParams>(),
         [](void* object) {
             auto* params = static_cast<BiomeParams*>(object);
             params->biomes.emplace().spawners.emplace().reset(spawnerNamed("Rock"));
             params->forests.insert(LandscapeId::Snow, Forest())->brushes.append("Drift");
             params->gameplayObjects.emplace().name = "Shrine";
         },
         [](void* object) { static_cast<BiomeParams*>(object)->forests.insert(LandscapeId::Grass, Forest()); },
         [](const void* from, const void* to) {
             const auto& source = *static_cast<const BiomeParams*>(from);
             const auto& copy = *static_cast<const BiomeParams*>(to);
             EXPECT_EQ(copy.biomes[0].spawners[0]->name, "Rock");
             EXPECT_FALSE(source.biomes[0].spawners[0]);
             // In the assignment run the target held a Grass forest. A count of 1 with Snow
             // present shows that the table is replaced and not merged, which would give 2.
             ASSERT_EQ(copy.forests.count(), 1);
             EXPECT_EQ(copy.forests.find(LandscapeId::Snow)->brushes[0], "Drift");
             EXPECT_EQ(source.forests.count(), 1);
             EXPECT_EQ(copy.gameplayObjects[0].name, "Shrine");
         }},
        {kj::typeOf<GeneratorParams>(),
         [](void* object) {
             auto* params = static_cast<GeneratorParams*>(object);
             params->background.groups.emplace().spawner.reset(spawnerNamed("Cliff"));
             // A group without a spawner sits beside one that has one, so the copy must carry over
             // an empty pointer and still bring the count of 5.
             params->background.groups.emplace().objectCount = 5;
         },
         [](void* object) { static_cast<GeneratorParams*>(object)->background.groups.emplace().spawner.reset(spawnerNamed("Old")); },
         [](const void* from, const void* to) {
             const auto& source = *static_cast<const GeneratorParams*>(from);
             const auto& copy = *static_cast<const GeneratorParams*>(to);
             ASSERT_EQ(copy.background.groups.count(), 2);
             ASSERT_TRUE(copy.background.groups[0].spawner);
             EXPECT_EQ(copy.background.groups[0].spawner->name, "Cliff");
             EXPECT_FALSE(copy.background.groups[1].spawner);
             EXPECT_EQ(copy.background.groups[1].objectCount, 5);
             ASSERT_EQ(source.background.groups.count(), 2);
             EXPECT_FALSE(source.background.groups[0].spawner) << "a background group's spawner moves";
         }},
        {kj::typeOf<SpawnerObject>(),
         [](void* object) {
             auto* spawner = static_cast<SpawnerObject*>(object);
             spawner->name = "Camp";
             spawner->children.append(kj::SharedPtr<GenSpawner>(spawnerNamed("Fire")));
         },
         {},
         [](const void* from, const void* to) {
             const auto& source = *static_cast<const SpawnerObject*>(from);
             const auto& copy = *static_cast<const SpawnerObject*>(to);
             EXPECT_EQ(copy.name, "Camp");
             ASSERT_EQ(copy.children.count(), 1);
             EXPECT_EQ(copy.children[0].get(), source.children[0].get()) << "children are shared";
             // The source's list and the copy's list each hold one reference to the same child. A
             // change to that child made through either spawner is seen by both.
             EXPECT_EQ(source.children[0].useCount(), 2);
         }},
        {kj::typeOf<GenWorldDungeon>(),
         [](void* object) {
             auto* dungeon = static_cast<GenWorldDungeon*>(object);
             dungeon->name = "Crypt";
             dungeon->params.socketCommands.emplace().reset(new GenCmdRoomCenter());
             dungeon->spawners.append(kj::SharedPtr<GenSpawner>(spawnerNamed("Rat")));
         },
         [](void* object) { static_cast<GenWorldDungeon*>(object)->params.socketCommands.emplace().reset(new GenCmdRoofGrid()); },
         [](const void* from, const void* to) {
             const auto& source = *static_cast<const GenWorldDungeon*>(from);
             const auto& copy = *static_cast<const GenWorldDungeon*>(to);
             EXPECT_EQ(copy.name, "Crypt");
             ASSERT_EQ(copy.params.socketCommands.count(), 1);
             // In the assignment run the target held a GenCmdRoofGrid, so finding the other
             // command as the only entry shows that the old one was dropped.
             EXPECT_STREQ(copy.params.socketCommands[0]->name(), "GenCmdRoomCenter");
             ASSERT_EQ(source.params.socketCommands.count(), 1);
             EXPECT_FALSE(source.params.socketCommands[0]) << "the commands move";
             // One record follows both rules: its commands moved out of the source just above,
             // while its spawners are the same objects on both sides.
             EXPECT_EQ(copy.spawners[0].get(), source.spawners[0].get());
         }},
        {kj::typeOf<WorldMapLandmark>(),
         [](void* object) {
             auto* landmark = static_cast<WorldMapLandmark*>(object);
             landmark->params = &linkedParams;
             landmark->landmarkId = "Landmark-Oakford.txt-12-40";
             landmark->baseObjectZ.set(7.5f);
             landmark->villagePoints.emplace().position = {3.0f, 4.0f};
             SocketPoint tower;
             tower.value = 3.0f;
             // insert returns a pointer to the stored value, so the socket goes straight into the
             // array inside the table.
             landmark->villageSockets.insert(kj::String("Tower"), kj::Array<SocketPoint>())->append(tower);
             landmark->spawnedEntities.append(41);
         },
         [](void* object) { static_cast<WorldMapLandmark*>(object)->baseObjectZ.set(1.0f); },
         [](const void* from, const void* to) {
             const auto& copy = *static_cast<const WorldMapLandmark*>(to);
             // Only the address is copied. The landmark does not own its parameters, so they have
             // to outlive every copy.
             EXPECT_EQ(copy.params, &linkedParams) << "the same parameters";
             EXPECT_EQ(copy.landmarkId, "Landmark-Oakford.txt-12-40");
             EXPECT_EQ(copy.baseObjectZ.value(), 7.5f);
             EXPECT_EQ(copy.villagePoints[0].position, kj::Vector2<float>(3.0f, 4.0f));
             ASSERT_NE(copy.villageSockets.find("Tower"), nullptr);
             EXPECT_EQ((*copy.villageSockets.find("Tower"))[0].value, 3.0f);
             EXPECT_EQ(copy.spawnedEntities[0], 41);
             EXPECT_EQ(static_cast<const WorldMapLandmark*>(from)->spawnedEntities.count(), 1);
         }},
        {kj::typeOf<WorldMapArea>(),
         [](void* object) {
             auto* area = static_cast<WorldMapArea*>(object);
             area->name = "Crypt";
             area->isHostile.set(true);
         },
         [](void* object) { static_cast<WorldMapArea*>(object)->isPlayerHudDisplayed.set(false); },
         [](const void*, const void* to) {
             const auto& copy = *static_cast<const WorldMapArea*>(to);
             EXPECT_EQ(copy.name, "Crypt");
             EXPECT_TRUE(copy.isHostile.value());
             // The target of the assignment run held an explicit false. Assigning an absent flag
             // has to clear that value, because false and absent mean different things to a reader
             // of the record.
             EXPECT_FALSE(copy.isPlayerHudDisplayed.hasValue()) << "an absent flag is copied as absent";
         }},
        {kj::typeOf<WorldMapRoad>(),
         [](void* object) {
             auto* road = static_cast<WorldMapRoad*>(object);
             road->name = "Mill Road";
             road->points.emplace().connections.emplace().roadIndex = 3;
         },
         {},
         [](const void* from, const void* to) {
             const auto& copy = *static_cast<const WorldMapRoad*>(to);
             EXPECT_EQ(copy.points[0].connections[0].roadIndex, 3);
             EXPECT_EQ(static_cast<const WorldMapRoad*>(from)->points.count(), 1);
         }},
    };
    for (const CopyCase& c : cases) {
        for (bool assign : {false, true}) {
            SCOPED_TRACE(std::string(c.type->name) + (assign ? " assigned" : " constructed"));
            // Both objects come default-built from the reflection, so 'constructed' in the trace
            // means that the target held nothing beyond its defaults when it was copied into.
            void* source = c.type->ops.instantiate();
            void* target = c.type->ops.instantiate();
            c.fill(source);
            // Some cases leave hold empty, and calling an empty std::function throws. Those cases
            // simply repeat the copy into a default object.
            if (assign && c.hold)
                c.hold(target);
            // The target comes first and the source second. The check has to run before either
            // object is destroyed, since it compares pointers and use counts on both sides.
            c.type->ops.copy(target, source);
            c.check(source, target);
            // Destroying both objects is part of the test: an owned spawner still held by source
            // and target alike would be deleted twice here.
            c.type->ops.destroy(target);
            c.type->ops.destroy(source);
        }
    }
}

// Building the table empties the settings it is built from, so anything that needs the spawners
// afterwards has to go through the table.
TEST(GenWorldRecordCopies, TheBiomeTableTakesTheSpawnersOfTheListItIsBuiltFrom)
{
    BiomeParams params;
    parseInto(kBiomeSettings, params);
    // The address is taken before the table is built because the holder is null afterwards. It
    // stays usable only while the table lives, which here is until the end of the test.
    SpawnerObject* boulder = params.biomes[0].spawners[0].get();
    kj::AutoPtr<BiomeTable> table = BiomeTable::create(params);
    EXPECT_FALSE(params.biomes[0].spawners[0]) << "the table owns the spawners now";
    ASSERT_NE(boulder, nullptr);
    EXPECT_EQ(boulder->name, "Boulder") << "still alive, held by the table";
}

// ---- Damaged archives ----------------------------------------------------------------------

std::string readError(const kjtest::Bytes& bytes, const std::function<void(kj::BinaryInArchiver&)>& read)
{
    kj::MemoryInStream in(bytes.data(), int32_t(bytes.size()));
    kj::BinaryInArchiver reader(in);
    try {
        // Keeps the expected complaint off the test output. Only SerializationError is turned into
        // text: any other exception leaves this function and fails the test.
        kjtest::StderrCapture quiet;
        read(reader);
    } catch (const kj::SerializationError& e) {
        return e.what();
    }
    // Reached when the read succeeds. It matches none of the expected messages, so damaged bytes
    // that are accepted show up as a failed comparison.
    return "<no error>";
}

// A stored count below 0, above what a hash can hold or beyond what the bytes left could hold is
// refused before anything grows, and what the container held stays.
TEST(GenWorldRecordArchives, ACountThatCannotStandIsRefusedAndTheListKeepsItsEntries)
{
    using kjtest::Builder;
    // Type ids in the stream are checksums of type names, so the damaged headers can be put
    // together by hand from the names.
    const uint32_t arrayId = kj::crc32("Array");
    struct Case {
        const char* what;
        kjtest::Bytes bytes;
        const char* message;
    };
    Builder manyForests;
    // The count of a hash is stored in 16 unsigned bits, so it cannot be negative, but 40000 fits
    // in the field and still exceeds the 32768 entries a table may hold. No entries follow,
    // because the limit must be reported before the remaining bytes matter.
    manyForests.u32(kj::crc32("Hash")).u32(kj::crc32("u16")).u16(40000);
    // Each header ends in a count that the rest of the data cannot meet. In the first, 0xFFFFFFFF
    // read as a signed 32-bit number is -1 and nothing follows it. In the second, two zero words
    // follow, which is the '8 bytes left' of the message, far too few for 1000 elements.
    const Case arrays[] = {
        {"a count below 0", Builder().u32(arrayId).tagged("i32", uint32_t(-1)).bytes,
         "invalid element count -1: only 0 bytes left in '<memory>'"},
        {"a count the bytes left cannot hold", Builder().u32(arrayId).tagged("i32", 1000).u32(0).u32(0).bytes,
         "invalid element count 1000: only 8 bytes left in '<memory>'"},
    };
    for (const Case& c : arrays) {
        SCOPED_TRACE(c.what);
        BiomeParams biomes;
        biomes.biomes.emplace().spawners.emplace().reset(spawnerNamed("Kept"));
        // The same bytes are read into three arrays with different element types: owned pointers
        // here, then landmarks, then landmark parameters. That works because the header does not
        // name the element type and the count is refused before any element is read.
        EXPECT_EQ(readError(c.bytes, [&](kj::BinaryInArchiver& reader) { reader.readValue(biomes.biomes[0].spawners); }),
                  c.message);
        ASSERT_EQ(biomes.biomes[0].spawners.count(), 1);
        EXPECT_EQ(biomes.biomes[0].spawners[0]->name, "Kept");

        kj::Array<WorldMapLandmark> landmarks;
        landmarks.emplace().landmarkId = "Kept";
        EXPECT_EQ(readError(c.bytes, [&](kj::BinaryInArchiver& reader) { reader.readValue(landmarks); }), c.message);
        ASSERT_EQ(landmarks.count(), 1);
        EXPECT_EQ(landmarks[0].landmarkId, "Kept");

        kj::Array<GenLandmarkParams> params;
        EXPECT_EQ(readError(c.bytes, [&](kj::BinaryInArchiver& reader) { reader.readValue(params); }), c.message);
        // Zero capacity shows that the count was checked before memory was reserved. Otherwise a
        // damaged count could ask for a huge allocation first.
        EXPECT_EQ(params.capacity(), 0) << "no room was made";
    }
    BiomeParams params;
    params.forests.insert(LandscapeId::Grass, Forest());
    EXPECT_EQ(readError(manyForests.bytes, [&](kj::BinaryInArchiver& reader) { reader.readValue(params.forests); }),
              "hash table of 40000 entries: at most 32768 fit");
    EXPECT_EQ(params.forests.count(), 1);
}

// A stored spawner must be the declared class or one derived from it, and one the reflection can
// make: a portal where object spawners are declared, or a group, is refused and the holder keeps
// what it had.
TEST(GenWorldRecordArchives, ASpawnerOfAnotherBranchOrOneThatCannotBeMadeIsRefused)
{
    // Two valid archives are made, one for each kind of holder: a biome owns SpawnerObject
    // entries, while a landmark shares entries of the base GenSpawner. The cases below change one
    // id in them and leave the rest of the bytes as written.
    GenBiome biome;
    biome.spawners.emplace().reset(spawnerNamed("Rock"));
    const kjtest::Bytes objects = kjtest::writeValue(biome);
    GenLandmarkParams landmark;
    landmark.spawners.append(kj::SharedPtr<GenSpawner>(spawnerNamed("Rock")));
    const kjtest::Bytes shared = kjtest::writeValue(landmark);

    const uint32_t objectId = kj::typeOf<SpawnerObject>()->id;
    struct Case {
        const char* what;
        const kjtest::Bytes* bytes;
        // The id written over the stored SpawnerObject id, which makes the archive claim another
        // class for the same data.
        uint32_t to;
        bool isBiome;
    };
    // The cases fail for different reasons. A portal or a formation can be made but is not a
    // SpawnerObject. A group does derive from GenSpawner, so in the landmark it is refused only
    // because it cannot be made. A dungeon generator is outside the spawner classes altogether.
    const Case cases[] = {
        {"a portal as an object spawner", &objects, kj::typeOf<SpawnerEntrancePortal>()->id, true},
        {"a formation as an object spawner", &objects, kj::typeOf<SpawnerFormation>()->id, true},
        {"a group as an object spawner", &objects, kj::typeOf<SpawnerGroup>()->id, true},
        {"a group as a spawner", &shared, kj::typeOf<SpawnerGroup>()->id, false},
        {"a generator as a spawner", &shared, kj::typeOf<GenWorldDungeon>()->id, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy is patched because several cases share one source archive, and each has to start
        // from intact bytes.
        kjtest::Bytes bytes = *c.bytes;
        bool replaced = false;
        // The id can sit at any byte offset, so the search moves one byte at a time and memcpy
        // writes without needing alignment. Adding 4 to the offset, rather than taking 4 from the
        // size, keeps the bound right for an archive shorter than 4 bytes.
        for (std::size_t at = 0; at + 4 <= bytes.size() && !replaced; ++at)
            if (kjtest::u32At(bytes, at) == objectId) {
                std::memcpy(bytes.data() + at, &c.to, 4);
                replaced = true;
            }
        // Stops here if the id was not found, because unpatched bytes would be read without error
        // and the later failure would be misleading.
        ASSERT_TRUE(replaced);
        char expected[80];
        // The id is printed as eight hex digits with leading zeros, so the text has the same
        // length for every class, 62 characters, and fits the buffer.
        std::snprintf(expected, sizeof(expected), "got invalid type id 0x%08x when deserializing pointer type", c.to);
        // Both records are filled for every case, though only the one chosen by isBiome is read
        // into. 'Held' differs from the archived 'Rock', so the final check can tell a kept
        // spawner from one that was read.
        GenBiome biomeInto;
        biomeInto.spawners.emplace().reset(spawnerNamed("Held"));
        GenLandmarkParams landmarkInto;
        landmarkInto.spawners.append(kj::SharedPtr<GenSpawner>(spawnerNamed("Held")));
        EXPECT_EQ(readError(bytes,
                            [&](kj::BinaryInArchiver& reader) {
                                if (c.isBiome)
                                    reader.readValue(biomeInto);
                                else
                                    reader.readValue(landmarkInto);
                            }),
                  expected);
        // The biome's holder already has the right type. The landmark's gives a base pointer, and
        // the cast relies on the SpawnerObject put in above still being there, which is what the
        // refusal has to ensure.
        const SpawnerObject* held = c.isBiome ? biomeInto.spawners[0].get()
                                              : static_cast<const SpawnerObject*>(landmarkInto.spawners[0].get());
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(held->name, "Held") << "the holder keeps its spawner";
    }
}

} // namespace
