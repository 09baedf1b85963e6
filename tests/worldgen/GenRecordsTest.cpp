// The generator's configuration records: the world's generator settings, the biome settings'
// forest ranges, landmark descriptions and the terrain layer, read from text and archives,
// copied, and the landmark footprint measured from its biome image.
#include "worldgen/BiomeTable.h"
#include "worldgen/GenDungeonParams.h"
#include "worldgen/GenLandmarkParams.h"
#include "worldgen/GenTerrainLayer.h"
#include "worldgen/GeneratorParams.h"
#include "worldgen/OwnedListType.h"

#include "RecordText.h"
#include "engine/core/Crc32.h"
#include "engine/core/Exception.h"
#include "engine/io/WinFileSystem.h"
#include "engine/math/VectorReflection.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"
#include "engine/text/ReflectParser.h"
#include "support/ArchiveSupport.h"
#include "support/CaptureSupport.h"
#include "support/FileSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <string>
#include <vector>

// A generator and a spawner of the tests' own, standing for the real subclasses.
class TestGenWorld : public GenWorld {
public:
    // Lets the tests ask a GenWorld pointer which subclass the parser or archive reader created.
    const kj::RTTITypeClass* getType() const override;
    // The generator functions are stubs whose results the tests do not use. They exist so that the
    // class can be instantiated, which the abstract GenWorld cannot.
    uint32_t computeSeed(const WorldId&, uint32_t) const override { return 0; }
    bool generateMaps(WorldGenContext&, const kj::String&, WorldMap&, bool, bool, bool) override { return false; }
    kj::Array<kj::AutoPtr<MapObjectBase>>& populate(kj::Array<kj::AutoPtr<MapObjectBase>>& objects, WorldGenContext&,
                                                    const Terrain&, EntityFactory&) override
    {
        return objects;
    }
    // Number of objects that exist now. Tests compare it with an earlier reading to see whether a
    // generator was deleted or leaked. Being static and not registered as a field, it takes no
    // part in copies or archives.
    static int alive;
    TestGenWorld() { ++alive; }
    // Copy construction has to count too, because the destructor lowers the count for every object
    // however it was made. Assignment creates no object, so the defaulted operator is enough.
    TestGenWorld(const TestGenWorld& other) : GenWorld(other), size(other.size) { ++alive; }
    TestGenWorld& operator=(const TestGenWorld&) = default;
    ~TestGenWorld() override { --alive; }
    // The one registered field, used to show that data of the subclass itself gets through text
    // and archives.
    int32_t size = 0;
};
int TestGenWorld::alive = 0;
KJ_DECLARE_CLASS(TestGenWorld);
KJ_REGISTER_CLASS(TestGenWorld, GenWorld, KJ_FIELD(size));
const kj::RTTITypeClass* TestGenWorld::getType() const
{
    return kj::typeOf<TestGenWorld>();
}

class TestGenSpawner : public GenSpawner {
public:
    // Same purpose as in TestGenWorld: it reports the subclass when only a GenSpawner pointer is
    // at hand.
    const kj::RTTITypeClass* getType() const override;
    kj::String templateName;
};
KJ_DECLARE_CLASS(TestGenSpawner);
KJ_REGISTER_CLASS(TestGenSpawner, GenSpawner, KJ_FIELD(templateName));
const kj::RTTITypeClass* TestGenSpawner::getType() const
{
    return kj::typeOf<TestGenSpawner>();
}

namespace {

using kjtest::parse;

// The bytes with the first stored u32 `from` replaced by `to`.
kjtest::Bytes replaceId(kjtest::Bytes bytes, uint32_t from, uint32_t to)
{
    // The buffer was passed by value, so the caller's bytes stay intact and can be patched again
    // for the next case. Only the first match is replaced, and the step is one byte because stored
    // ids need not be aligned.
    for (std::size_t at = 0; at + 4 <= bytes.size(); ++at) {
        if (kjtest::u32At(bytes, at) == from) {
            std::memcpy(bytes.data() + at, &to, 4);
            return bytes;
        }
    }
    // A missing id is reported as a failure but the unchanged bytes are still returned, so the
    // caller goes on and its own expectation fails as well.
    ADD_FAILURE() << "id not stored";
    return bytes;
}

std::string serializationError(const kjtest::Bytes& bytes, const std::function<void(kj::BinaryInArchiver&)>& read)
{
    // The caller's function decides which record is read, so the same helper serves every record
    // type. Only SerializationError becomes text; another exception escapes and fails the test.
    kj::MemoryInStream in(bytes.data(), int32_t(bytes.size()));
    kj::BinaryInArchiver reader(in);
    try {
        read(reader);
    } catch (const kj::SerializationError& e) {
        return e.what();
    }
    return "<no error>";
}

// ---- Text and defaults ---------------------------------------------------------------------

TEST(GeneratorParams, AnEmptyBlockKeepsTheDefaultsAndTheGeneratorIsNamedByItsClass)
{
    // An empty block is valid and leaves all fields at their defaults, including a worldGen that
    // holds nothing.
    const GeneratorParams empty = parse<GeneratorParams>("{}");
    EXPECT_TRUE(empty.isPlayerHudDisplayed);
    EXPECT_TRUE(empty.isInventoryMapQuestsAllowed);
    EXPECT_EQ(empty.simulationDistanceMultiplier, 1.0f);
    EXPECT_FALSE(empty.worldGen);
    EXPECT_EQ(empty.background.waterTextureName, "Water-01") << "not read: world loading fills it";

    // The class name in front of the braces selects the GenWorld subclass to create. The fields
    // inside are then those of that subclass, so size = 9 ends up in TestGenWorld.
    const GeneratorParams params = parse<GeneratorParams>(R"({
        worldSize = (512, 256, 64)
        worldGen = TestGenWorld { size = 9 }
        waterLevel = 8
        isPlayerHudDisplayed = false
        defaultBiome = 'Grass'
        roadSpawners = { 'Main' : { replenishInterval = 30 } }
        objectNameMapping = { 'Winter' : { 'Tree' : 'SnowTree' } }
    })");
    EXPECT_EQ(params.worldSize.y, 256.0f);
    ASSERT_TRUE(params.worldGen);
    EXPECT_EQ(params.worldGen->getType(), kj::typeOf<TestGenWorld>());
    EXPECT_EQ(static_cast<TestGenWorld*>(params.worldGen.get())->size, 9);
    EXPECT_FALSE(params.isPlayerHudDisplayed);
    // This flag was not in the text. It shows that giving one of the two flags leaves the other at
    // its default of true.
    EXPECT_TRUE(params.isInventoryMapQuestsAllowed);
    // find returns null for an absent key, so the entry is proved to exist before it is
    // dereferenced.
    ASSERT_NE(params.roadSpawners.find("Main"), nullptr);
    EXPECT_EQ(params.roadSpawners.find("Main")->replenishInterval, 30.0f);
    // The mapping is two levels deep: the outer key gives an inner map, here 'Winter', in which
    // 'Tree' leads to 'SnowTree'.
    EXPECT_EQ(*params.objectNameMapping.find("Winter")->find("Tree"), "SnowTree");
}

TEST(GenLandmarkParams, DefaultsAndTheTwoEnumsInText)
{
    // A new landmark has its rotation present with the value of zero degrees, whereas position and
    // elevation start out absent. Code that asks hasValue therefore sees a difference between
    // these optional fields.
    const GenLandmarkParams fresh;
    ASSERT_TRUE(fresh.rotation.hasValue()) << "a value, not none";
    EXPECT_EQ(fresh.rotation.value(), RotationType::Degrees0CCW);
    EXPECT_FALSE(fresh.position.hasValue());
    EXPECT_FALSE(fresh.elevation.hasValue());
    EXPECT_EQ(fresh.terrainAngleRange, kj::Vector2<float>(-1.0f, -1.0f));

    // Enum values are written as bare names, strings and optional values as plain values. The
    // spawner list holds pointers, so its entry names the class to create.
    const GenLandmarkParams params = parse<GenLandmarkParams>(R"({
        type = BspDungeon
        rotation = Degrees270CCW
        position = (3, -4)
        elevation = 2.5
        landscapeId = Snow
        spawners = [ TestGenSpawner { templateName = 'Wolf' } ]
    })");
    EXPECT_EQ(params.type, GenLandmarkType::BspDungeon);
    EXPECT_EQ(params.rotation.value(), RotationType::Degrees270CCW);
    EXPECT_EQ(params.position.value(), kj::Vector2<float>(3.0f, -4.0f));
    EXPECT_EQ(params.elevation.value(), 2.5f);
    EXPECT_EQ(params.landscapeId, LandscapeId::Snow);
    ASSERT_EQ(params.spawners.count(), 1);
    EXPECT_EQ(static_cast<TestGenSpawner*>(params.spawners[0].get())->templateName, "Wolf");
}

TEST(BiomeParams, ForestRangesDefaultAndRead)
{
    // The defaults are checked on a fresh object, and then two ranges are read, so that the last
    // check can show an omitted range keeping (1, 1).
    const BiomeParams fresh;
    EXPECT_EQ(fresh.forestRoadSegmentLengthRange, kj::Vector2<float>(100.0f, 100.0f));
    EXPECT_EQ(fresh.forestRoadLandmarkStartSegmentLengthRange, kj::Vector2<float>(20.0f, 50.0f));
    EXPECT_EQ(fresh.forestStandaloneCountRange, kj::Vector2<int32_t>(0, 0));
    EXPECT_EQ(fresh.forestStandaloneJitterRadius, 10.0f);
    const BiomeParams params = parse<BiomeParams>("{ forestStandaloneCountRange = (2, 5) forestRoadBrushCountRange = (1, 3) }");
    EXPECT_EQ(params.forestStandaloneCountRange, kj::Vector2<int32_t>(2, 5));
    EXPECT_EQ(params.forestRoadBrushCountRange, kj::Vector2<int32_t>(1, 3));
    EXPECT_EQ(params.forestStandaloneBrushCountRange, kj::Vector2<int32_t>(1, 1));
}

TEST(GenTerrainLayer, DefaultsAndText)
{
    // Only softness is given; height and the debug colour must still have their defaults after the
    // read.
    const GenTerrainLayer layer = parse<GenTerrainLayer>("{ softness = 0.25 }");
    EXPECT_EQ(layer.softness, 0.25f);
    EXPECT_EQ(layer.height, 1.0f);
    EXPECT_EQ(layer.debugColor.r, 0.5f);
    EXPECT_EQ(layer.debugColor.a, 1.0f);
}

// ---- Copies --------------------------------------------------------------------------------

TEST(GenRecordCopies, TheGeneratorMovesAndTheSpawnersAreShared)
{
    // Other generators might be alive already, so the counts below are relative to this reading
    // rather than to zero.
    const int before = TestGenWorld::alive;
    for (bool construct : {true, false}) {
        SCOPED_TRACE(construct ? "copy construction" : "copy assignment");
        GeneratorParams source;
        source.worldGen.reset(new TestGenWorld());
        source.defaultBiome = "Grass";
        source.background.waterTextureName = "Water-Dark";
        // The address is kept so that both branches can show the copy owning the same generator
        // object and not a clone with equal fields.
        GenWorld* generator = source.worldGen.get();
        if (construct) {
            GeneratorParams copy(source);
            EXPECT_EQ(copy.worldGen.get(), generator);
            EXPECT_EQ(copy.defaultBiome, "Grass");
            EXPECT_EQ(copy.background.waterTextureName, "Water-Dark");
        } else {
            GeneratorParams copy;
            copy.worldGen.reset(new TestGenWorld());
            // Two generators exist at this point, one in the source and one in the destination.
            // The copy must delete the second and move the first, which brings the count down to
            // before + 1.
            EXPECT_EQ(TestGenWorld::alive, before + 2);
            kj::typeOf<GeneratorParams>()->ops.copy(&copy, &source);
            EXPECT_EQ(TestGenWorld::alive, before + 1) << "the destination's own generator is deleted";
            EXPECT_EQ(copy.worldGen.get(), generator);
            EXPECT_EQ(copy.background.waterTextureName, "Water-Dark");
        }
        EXPECT_FALSE(source.worldGen) << "the source is left without one";
        // Only the owned generator moves. Plain values such as the biome name are copied and
        // remain in the source.
        EXPECT_EQ(source.defaultBiome, "Grass");
    }
    // When each pass ends, the copy's destructor deletes the generator it took over. A count above
    // before means a leak, and one below it means an object was deleted twice.
    EXPECT_EQ(TestGenWorld::alive, before);

    // Spawners are held by shared pointers, so in contrast to the generator a copy leaves the
    // source's entries in place and only raises their use count.
    GenLandmarkParams landmark;
    landmark.spawners.append(kj::SharedPtr<GenSpawner>(new TestGenSpawner()));
    landmark.elevation.set(3.0f);
    {
        GenLandmarkParams copy(landmark);
        EXPECT_EQ(copy.spawners[0].get(), landmark.spawners[0].get());
        EXPECT_EQ(landmark.spawners[0].useCount(), 2);
        EXPECT_EQ(copy.elevation.value(), 3.0f);
        GenLandmarkParams assigned;
        assigned = landmark;
        // Three owners now exist: the original, the constructed copy and the assigned one. Leaving
        // the block destroys two of them, and the count must fall back to 1.
        EXPECT_EQ(landmark.spawners[0].useCount(), 3);
    }
    EXPECT_EQ(landmark.spawners[0].useCount(), 1);
}

// ---- Archives ------------------------------------------------------------------------------

TEST(GenRecordArchives, TheGeneratorAndSpawnersReadBackAsTheirOwnClasses)
{
    GeneratorParams params;
    // The raw pointer is kept just to set a field of the subclass; params owns the object from the
    // reset below onwards.
    auto* generator = new TestGenWorld();
    generator->size = 77;
    params.worldGen.reset(generator);
    params.waterLevel = 4.0f;
    GeneratorParams back;
    kjtest::readValue(kjtest::writeValue(params), back);
    // A null generator ends the test here, before the lines below dereference it.
    ASSERT_TRUE(back.worldGen);
    EXPECT_EQ(back.worldGen->getType(), kj::typeOf<TestGenWorld>());
    EXPECT_EQ(static_cast<TestGenWorld*>(back.worldGen.get())->size, 77);
    EXPECT_EQ(back.waterLevel, 4.0f);

    GenLandmarkParams landmark;
    auto* spawner = new TestGenSpawner();
    spawner->templateName = "Bear";
    landmark.spawners.append(kj::SharedPtr<GenSpawner>(spawner));
    landmark.spawners.emplace(); // an empty entry stays empty
    // A fresh landmark has a rotation, so landmarkBack starts with one. Reading back none proves
    // that absence is stored in the archive and clears the reader's default.
    landmark.rotation.reset();
    GenLandmarkParams landmarkBack;
    kjtest::readValue(kjtest::writeValue(landmark), landmarkBack);
    ASSERT_EQ(landmarkBack.spawners.count(), 2);
    ASSERT_NE(landmarkBack.spawners[0].get(), nullptr);
    EXPECT_EQ(static_cast<TestGenSpawner*>(landmarkBack.spawners[0].get())->templateName, "Bear");
    EXPECT_EQ(landmarkBack.spawners[1].get(), nullptr);
    EXPECT_FALSE(landmarkBack.rotation.hasValue());
}

// A stored pointer's class must be the declared one or derive from it, and must be one that can
// be made: the abstract bases, and classes outside the family, are refused.
TEST(GenRecordArchives, APointerOfAClassOutsideItsFamilyOrOfAnAbstractBaseIsRefused)
{
    // One valid archive is made for each pointer kind, the owned generator and the shared spawner.
    // The cases then differ only in the id that is patched in.
    GeneratorParams params;
    params.worldGen.reset(new TestGenWorld());
    const kjtest::Bytes world = kjtest::writeValue(params);
    GenLandmarkParams landmark;
    landmark.spawners.append(kj::SharedPtr<GenSpawner>(new TestGenSpawner()));
    const kjtest::Bytes spawners = kjtest::writeValue(landmark);

    // The ids are taken from the registered types, so they match what the archive stores.
    const uint32_t worldId = kj::typeOf<TestGenWorld>()->id;
    const uint32_t spawnerId = kj::typeOf<TestGenSpawner>()->id;
    // One patch to try: in bytes, the id from is replaced by to. The landmark flag tells which
    // record to read, as the spawner bytes hold a GenLandmarkParams and the world bytes a
    // GeneratorParams.
    struct Case {
        const char* name;
        const kjtest::Bytes* bytes;
        uint32_t from;
        uint32_t to;
        bool landmark;
    };
    // The first five use ids that the registry knows, so a plain lookup would succeed and only the
    // family and instantiation rules can refuse them. The last id is registered nowhere.
    const Case cases[] = {
        {"the abstract generator base", &world, worldId, kj::typeOf<GenWorld>()->id, false},
        {"an unrelated record", &world, worldId, kj::typeOf<GenBiome>()->id, false},
        {"a spawner as a generator", &world, worldId, spawnerId, false},
        {"the abstract spawner base", &spawners, spawnerId, kj::typeOf<GenSpawner>()->id, true},
        {"a generator as a spawner", &spawners, spawnerId, worldId, true},
        {"an unregistered id", &spawners, spawnerId, 0x12345678u, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The params record above owns a generator for the whole test, so the count is never zero
        // here. It is compared with its value just before the read.
        const int alive = TestGenWorld::alive;
        const kjtest::Bytes bytes = replaceId(*c.bytes, c.from, c.to);
        std::string error;
        {
            // The capture is confined to this block, so it covers the read and nothing after it.
            kjtest::StderrCapture quiet;
            error = serializationError(bytes, [&](kj::BinaryInArchiver& reader) {
                // The destination is created inside the function and destroyed when the exception
                // leaves it. Anything the reader had already handed to it is thus freed before the
                // count is checked.
                if (c.landmark) {
                    GenLandmarkParams into;
                    reader.readValue(into);
                } else {
                    GeneratorParams into;
                    reader.readValue(into);
                }
            });
        }
        // The message comes to 62 characters with its eight hex digits, which fits the buffer
        // along with the terminator. The id shown is the patched one, padded with zeros.
        char expected[80];
        std::snprintf(expected, sizeof(expected), "got invalid type id 0x%08x when deserializing pointer type", c.to);
        EXPECT_EQ(error, expected);
        EXPECT_EQ(TestGenWorld::alive, alive) << "nothing is left behind";
    }
}

TEST(GenRecordTypes, TheAbstractBasesAreFoundButNeverMadeAndReportTheObjectsOwnClass)
{
    // An abstract class is still registered, since it is needed as the declared type of pointers
    // and as the parent of its subclasses. What it lacks is a way to be instantiated.
    for (const char* name : {"GenWorld", "GenSpawner"}) {
        SCOPED_TRACE(name);
        const kj::RTTIType* base = kj::findTypeByName(name);
        ASSERT_NE(base, nullptr);
        EXPECT_EQ(kj::findTypeByCrc(kj::crc32(name)), base);
        kjtest::StderrCapture log;
        // The refusal is a null result plus a log message, not an exception, so callers of
        // instantiate have to check the pointer.
        EXPECT_EQ(base->ops.instantiate(), nullptr);
        EXPECT_EQ(log.take(), std::string("trying to instantiate non-constructible type '") + name + "'!");
    }
    EXPECT_EQ(kj::typeOf<TestGenWorld>()->parent, kj::typeOf<GenWorld>());
    TestGenWorld generator;
    // The hook belongs to GenWorld and gets the address of the GenWorld part, hence the cast. It
    // must still answer with the class of the whole object.
    EXPECT_EQ(kj::typeOf<GenWorld>()->hooks.getDynamicType(static_cast<GenWorld*>(&generator)),
              kj::typeOf<TestGenWorld>());
    for (const char* name : {"GeneratorParams", "GenLandmarkParams", "GenTerrainLayer", "GenLandmarkType", "RotationType"})
        EXPECT_NE(kj::findTypeByName(name), nullptr) << name;
}

// ---- Villages and dungeons ----------------------------------------------------------------

const char* kDungeonLandmark = R"({
    type = BspDungeon
    paramsVillage = { wallTowerCount = 6 socketParams = [ { type = Gate } { name = 'Lot' type = LotRoad density = 3 } ] }
    paramsBspDungeon = {
        form = Tunnel
        roomDescs = [ { countRange = (2, 4) contentFile = 'Crypt-Altar.txt' } ]
        socketCommands = [
            GenCmdRoomCenter { name = 'Chest' radius = 2 }
            GenCmdRoomWalls { name = 'Torch' step = 3 selfBlocking = false }
            GenCmdClearSocketDependencies {}
        ]
    }
})";

TEST(GenDungeonParams, ALandmarkReadsItsVillageAndDungeonWithEachCommandOfItsClass)
{
    // Both optional blocks are absent unless the text names them, so their presence is asserted
    // before value() is used.
    const GenLandmarkParams landmark = parse<GenLandmarkParams>(kDungeonLandmark);
    ASSERT_TRUE(landmark.paramsVillage.hasValue());
    const LandmarkVillageParams& village = landmark.paramsVillage.value();
    EXPECT_EQ(village.wallTowerCount, 6);
    EXPECT_EQ(village.pathMinLength, 4.8f) << "the default";
    ASSERT_EQ(village.socketParams.count(), 2);
    // The first socket has a type but no name and so keeps the default name, while the second sets
    // its own name and density.
    EXPECT_EQ(village.socketParams[0].name, "DEFAULT");
    EXPECT_EQ(village.socketParams[0].type, LandmarkVillageSocketType::Gate);
    EXPECT_EQ(village.socketParams[1].density, 3);

    ASSERT_TRUE(landmark.paramsBspDungeon.hasValue());
    const GenDungeonParams& dungeon = landmark.paramsBspDungeon.value();
    EXPECT_EQ(dungeon.form, GenDungeonForm::Tunnel);
    EXPECT_EQ(dungeon.snapScale, 4);
    ASSERT_EQ(dungeon.roomDescs.count(), 1);
    EXPECT_EQ(dungeon.roomDescs[0].countRange, kj::Vector2<int32_t>(2, 4));
    EXPECT_EQ(dungeon.roomDescs[0].minSize, kj::Vector2<int32_t>(4, 4));
    ASSERT_EQ(dungeon.socketCommands.count(), 3);
    EXPECT_STREQ(dungeon.socketCommands[0]->name(), "GenCmdRoomCenter");
    EXPECT_EQ(kj::typeOf<GenDungeonCmd>()->hooks.getDynamicType(dungeon.socketCommands[1].get()),
              kj::typeOf<GenCmdRoomWalls>());
    // The name is written as name in the text but lives in the member m_name, so this also checks
    // that the two are linked.
    const auto& walls = static_cast<const GenCmdRoomWalls&>(*dungeon.socketCommands[1]);
    EXPECT_EQ(walls.m_name, "Torch");
    EXPECT_EQ(walls.step, 3);
    EXPECT_FALSE(walls.selfBlocking);
    EXPECT_TRUE(walls.debug) << "the default";
    EXPECT_EQ(static_cast<const GenCmdRoomCenter&>(*dungeon.socketCommands[0]).radius, 2.0f);
}

TEST(GenDungeonParams, CopiesMoveTheCommandsAndKeepTheSourcesCount)
{
    GenLandmarkParams landmark = parse<GenLandmarkParams>(kDungeonLandmark);
    // The address of the first command identifies the objects through all the cases: the same
    // command moves to a copy and back again each time.
    GenDungeonCmd* first = landmark.paramsBspDungeon.value().socketCommands[0].get();
    // A way of copying a landmark. The function gets the destination first, and for the first case
    // that destination is still raw memory.
    struct Case {
        const char* name;
        std::function<void(GenLandmarkParams&, GenLandmarkParams&)> copy;
    };
    const Case cases[] = {
        {"landmark copy construction", [](GenLandmarkParams& to, GenLandmarkParams& from) { new (&to) GenLandmarkParams(from); }},
        {"landmark assignment", [](GenLandmarkParams& to, GenLandmarkParams& from) { to = from; }},
        {"the type's copy", [](GenLandmarkParams& to, GenLandmarkParams& from) { kj::typeOf<GenLandmarkParams>()->ops.copy(&to, &from); }},
        {"the command list type's copy",
         [](GenLandmarkParams& to, GenLandmarkParams& from) {
             // The list type's copy works on the list alone, below the landmark, so the
             // destination needs a dungeon that contains a list before the call.
             to.paramsBspDungeon.set();
             kj::typeOf<kj::Array<kj::AutoPtr<GenDungeonCmd>>>()->ops.copy(&to.paramsBspDungeon.value().socketCommands,
                                                                            &from.paramsBspDungeon.value().socketCommands);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Raw aligned storage is used instead of a local object so that the copy constructor can
        // be run as one of the cases, directly on uninitialized memory.
        alignas(GenLandmarkParams) unsigned char storage[sizeof(GenLandmarkParams)];
        // For copy construction the storage is left unconstructed, because the case itself builds
        // the object there. The other cases assign into an existing landmark, so one is
        // default-constructed first.
        auto* copy = std::string(c.name) == "landmark copy construction" ? reinterpret_cast<GenLandmarkParams*>(storage)
                                                                           : new (storage) GenLandmarkParams();
        c.copy(*copy, landmark);
        const auto& moved = copy->paramsBspDungeon.value().socketCommands;
        ASSERT_EQ(moved.count(), 3);
        EXPECT_EQ(moved[0].get(), first);
        const auto& left = landmark.paramsBspDungeon.value().socketCommands;
        // The source keeps three entries and only their pointers are gone. Code that walks a list
        // after it was copied from must therefore expect null entries.
        ASSERT_EQ(left.count(), 3);
        EXPECT_EQ(left[0].get(), nullptr);
        EXPECT_EQ(left[2].get(), nullptr);
        // Hand them back for the next case.
        moveOwnedList(landmark.paramsBspDungeon.value().socketCommands, copy->paramsBspDungeon.value().socketCommands);
        // Placement new has no matching delete, so the destructor is called by hand. By now the
        // commands are back in landmark, and destroying the copy does not delete them.
        copy->~GenLandmarkParams();
    }
}

TEST(GenDungeonParams, ACommandListRoundTripsWithItsEmptyEntriesAndRefusesAnUnknownId)
{
    // Only radius, the name and debug differ from the defaults; selfBlocking is left alone, so the
    // read must give true for it.
    GenDungeonParams dungeon;
    auto* center = new GenCmdRoomCenter();
    center->m_name = "Chest";
    center->radius = 1.5f;
    center->debug = false;
    dungeon.socketCommands.emplace().reset(center);
    // The second entry is left without a command. It has to be stored as an empty entry, since
    // dropping it would shift the positions of the commands after it.
    dungeon.socketCommands.emplace();
    GenDungeonParams back;
    // The destination starts with one command of a different class, so a read that appended or
    // reused entries would give a wrong count or class.
    back.socketCommands.emplace().reset(new GenCmdRoofGrid()); // replaced by the read
    const kjtest::Bytes bytes = kjtest::writeValue(dungeon);
    kjtest::readValue(bytes, back);
    ASSERT_EQ(back.socketCommands.count(), 2);
    ASSERT_NE(back.socketCommands[0].get(), nullptr);
    EXPECT_EQ(back.socketCommands[0]->getType(), kj::typeOf<GenCmdRoomCenter>());
    const auto& read = static_cast<const GenCmdRoomCenter&>(*back.socketCommands[0]);
    EXPECT_EQ(read.m_name, "Chest");
    EXPECT_EQ(read.radius, 1.5f);
    EXPECT_FALSE(read.debug);
    EXPECT_TRUE(read.selfBlocking);
    EXPECT_EQ(back.socketCommands[1].get(), nullptr);

    const uint32_t unknown = 0x0badf00du;
    // The id belongs to no registered type. The message pads it to eight digits, which is why the
    // leading zero appears in the expected text.
    const std::string error = serializationError(replaceId(bytes, kj::typeOf<GenCmdRoomCenter>()->id, unknown),
                                                 [](kj::BinaryInArchiver& reader) {
                                                     GenDungeonParams into;
                                                     reader.readValue(into);
                                                 });
    EXPECT_EQ(error, "got invalid type id 0x0badf00d when deserializing pointer type");
    // This id is registered, but GenRoomDesc does not derive from GenDungeonCmd, so finding the
    // type is not enough for it to be accepted.
    const std::string foreign = serializationError(replaceId(bytes, kj::typeOf<GenCmdRoomCenter>()->id, kj::typeOf<GenRoomDesc>()->id),
                                                   [](kj::BinaryInArchiver& reader) {
                                                       GenDungeonParams into;
                                                       reader.readValue(into);
                                                   });
    EXPECT_NE(foreign, "<no error>") << "a record outside the command family is no command";
}

TEST(GenDungeonParams, CommandClassesAreFoundByNameAndIdUnderTheirBase)
{
    // The common base must be the direct parent of every command here, as the reader accepts only
    // classes from the declared family.
    for (const char* name : {"GenCmdAddSocketDependency", "GenCmdClearSocketDependencies", "GenCmdCorridorDoors",
                             "GenCmdCorridorWalls", "GenCmdCorridorCenter", "GenCmdRoomCenter", "GenCmdRoomCenterCluster",
                             "GenCmdRoomGrid", "GenCmdRoomWalls", "GenCmdRoomCorners", "GenCmdRoofGrid"}) {
        SCOPED_TRACE(name);
        const kj::RTTIType* type = kj::findTypeByName(name);
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(kj::findTypeByCrc(kj::crc32(name)), type);
        EXPECT_EQ(static_cast<const kj::RTTITypeClass*>(type)->parent, kj::typeOf<GenDungeonCmd>());
        // Instantiate returns an object the caller owns. It is given back through destroy of the
        // same type, which pairs with the way it was allocated.
        auto* command = static_cast<GenDungeonCmd*>(type->ops.instantiate());
        EXPECT_STREQ(command->name(), name);
        EXPECT_TRUE(command->selfBlocking);
        type->ops.destroy(command);
    }
    // Container types are built from templates and are not entered in the name registry, so text
    // cannot name them as a class.
    EXPECT_EQ(kj::findTypeByName("AutoPtr"), nullptr);
    EXPECT_EQ(kj::findTypeByName("Array"), nullptr);
}

// ---- The footprint of a landmark -----------------------------------------------------------

// Runs the footprint rule with the biome image written under the landmark folder of a scratch
// directory made the working directory.
class LandmarkFootprintTest : public testing::Test {
protected:
    // The order matters: the old working directory is noted before it changes. The landmark folder
    // is created under the scratch directory because updatePlacementSize is given only a bare
    // image name.
    void SetUp() override
    {
        m_previous = std::filesystem::current_path();
        std::filesystem::create_directories(dir.path() + "/Mods/Trevinor/Worlds/Landmarks");
        std::filesystem::current_path(dir.path());
        BiomeParams params;
        GenBiome& stone = params.biomes.emplace();
        stone.name = "Stone";
        // This grey is the colour writeImage uses for solid cells. The two must stay equal, or the
        // solid cells would no longer match the table's one biome.
        stone.importColor = kj::RGBA(90, 90, 90, 255);
        table = BiomeTable::create(params);
    }
    // TearDown runs before the fixture's members are destroyed, so the process has left the
    // scratch directory by the time dir goes away. Windows would not let a current directory be
    // removed.
    void TearDown() override { std::filesystem::current_path(m_previous); }

    // A width x height image, transparent but for the cells [x0, x1] x [y0, y1] (image rows).
    void writeImage(const char* name, int32_t width, int32_t height, int32_t x0, int32_t x1, int32_t y0, int32_t y1)
    {
        // An uncompressed true-colour TGA header takes 18 bytes, and the fields not set here stay
        // zero. Width and height are stored low byte first, so 100 becomes the bytes 100 and 0.
        // Each pixel then adds 32 bits, so a 9 x 9 image has 18 + 9 * 9 * 4 = 342 bytes.
        std::string bytes(18, '\0');
        bytes[2] = 2;
        bytes[12] = char(width & 0xFF);
        bytes[13] = char(width >> 8);
        bytes[14] = char(height & 0xFF);
        bytes[15] = char(height >> 8);
        bytes[16] = 32;
        bytes[17] = 0x28; // top row first
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                // Both bounds are inclusive: 10 to 89 marks 80 columns. Bounds of -1 to -1 match
                // no cell, since x and y start at 0, and this is how a wholly transparent image is
                // requested.
                const bool solid = x >= x0 && x <= x1 && y >= y0 && y <= y1;
                // Solid and transparent cells differ in colour, not in alpha, which is 255 for
                // both: grey 90 is the "Stone" biome and white stands for transparent. With three
                // equal colour bytes, the channel order has no effect.
                const char value = char(solid ? 90 : 255);
                bytes += {value, value, value, char(255)};
            }
        // Binary mode is required because a size of 10 puts a newline byte into the header, which
        // text mode on Windows would expand to two bytes. The temporary stream closes at the end
        // of this statement, so the file is complete before it is read.
        std::ofstream(dir.file(std::string("Mods/Trevinor/Worlds/Landmarks/") + name), std::ios::binary) << bytes;
    }

    kjtest::TempDir dir;
    kj::AutoPtr<BiomeTable> table;

private:
    // The working directory before the test, restored by TearDown. It is process-wide state that
    // later tests would otherwise inherit.
    std::filesystem::path m_previous;
};

TEST_F(LandmarkFootprintTest, TheSquareAroundTheCentreHoldsEveryNonTransparentCell)
{
    // The image size, the inclusive range of solid cells, and the expected side of the square in
    // cells.
    struct Case {
        const char* name;
        int32_t width, height, x0, x1, y0, y1;
        int32_t size;
    };
    // The sides fit 2 * (d + 1), where d is the largest distance of a solid cell from width / 2 or
    // height / 2. In the wide span, column 10 lies 40 from the centre at 50, giving 82. Off
    // centre, column 0 lies 5 from 5, giving 12. With no solid cell the side is 2, the same as for
    // d = 0.
    const Case cases[] = {
        {"only the centre cell", 9, 9, 4, 4, 4, 4, 2},
        {"all transparent", 8, 8, -1, -1, -1, -1, 2},
        {"a wide span", 100, 60, 10, 89, 20, 39, 82},
        {"off centre", 10, 10, 0, 1, 9, 9, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case overwrites the same file, so the image has to be written before the new
        // landmark reads it.
        writeImage("Biome.tga", c.width, c.height, c.x0, c.x1, c.y0, c.y1);
        GenLandmarkParams landmark;
        landmark.filename = "Keep.txt";
        landmark.biomeMap = "Biome.tga";
        landmark.sizeWU = {float(c.width), float(c.height), 1.0f};
        kjtest::StderrCapture log;
        landmark.updatePlacementSize(*table, kj::WinFileSystem::instance());
        log.take();
        // The flag marks the footprint as measured, also when the image was all transparent. The
        // next test shows that a landmark with this flag set is not measured again.
        EXPECT_TRUE(landmark.isLandmarkPlacementSizeSet);
        EXPECT_EQ(landmark.landmarkPlacementSizeT, kj::Vector2<int32_t>(c.size, c.size));
    }
}

TEST_F(LandmarkFootprintTest, ASetFootprintStaysAndAMissingImageChangesNothing)
{
    // The solid cells fill the whole 9 x 9 image and would give a square footprint, so the uneven
    // (5, 7) can survive only if no measuring takes place.
    writeImage("Biome.tga", 9, 9, 0, 8, 0, 8);
    GenLandmarkParams set;
    set.biomeMap = "Biome.tga";
    set.isLandmarkPlacementSizeSet = true;
    set.landmarkPlacementSizeT = {5, 7};
    kjtest::StderrCapture quiet;
    set.updatePlacementSize(*table, kj::WinFileSystem::instance());
    EXPECT_EQ(quiet.take(), "") << "the image is not read";
    EXPECT_EQ(set.landmarkPlacementSizeT, kj::Vector2<int32_t>(5, 7));

    // A missing image is logged and not thrown. The flag stays false and the size stays at its
    // default of (1, 1), so the landmark still counts as not measured.
    GenLandmarkParams missing;
    missing.filename = "Ruin.txt";
    missing.biomeMap = "Nowhere.tga";
    kjtest::StderrCapture log;
    missing.updatePlacementSize(*table, kj::WinFileSystem::instance());
    EXPECT_NE(log.take().find("Not able to update \"Ruin.txt\"'s placement size (no biome map)"), std::string::npos);
    EXPECT_FALSE(missing.isLandmarkPlacementSizeSet);
    EXPECT_EQ(missing.landmarkPlacementSizeT, kj::Vector2<int32_t>(1, 1));
}

TEST_F(LandmarkFootprintTest, TheLogGivesTheOldAndNewSizeInWorldUnits)
{
    // The solid column 5 is exactly at the centre, 10 / 2. The footprint is nevertheless 4 and not
    // 2, which fits rows being counted from the bottom: image row 5 becomes 9 - 5 = 4, one away
    // from the centre, and 2 * (1 + 1) = 4.
    writeImage("Biome.tga", 10, 10, 5, 5, 5, 5);
    GenLandmarkParams landmark;
    landmark.filename = "Keep.txt";
    landmark.biomeMap = "Biome.tga";
    // Ten cells cover 20 by 40 world units, so a cell measures 2 by 4. The new footprint of 4 by 4
    // cells is therefore logged as (8.00, 16.00), and the old size in the message is the full
    // (20.00, 40.00).
    landmark.sizeWU = {20.0f, 40.0f, 1.0f};
    kjtest::StderrCapture log;
    landmark.updatePlacementSize(*table, kj::WinFileSystem::instance());
    EXPECT_NE(log.take().find("Updated \"Keep.txt\"'s placement size from (20.00, 40.00) to (8.00, 16.00).\n"),
              std::string::npos);
    EXPECT_EQ(landmark.landmarkPlacementSizeT, kj::Vector2<int32_t>(4, 4));
}

} // namespace
