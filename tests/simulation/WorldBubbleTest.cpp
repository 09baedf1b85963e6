// The world bubble over a small test world: its physics materials and water plane, the camera
// slots of interiors and landmarks, the copied parameters, and its ordered teardown with a
// physics step running.
#include "simulation/WorldBubble.h"

#include "data/components/ComponentTypes.h"
#include "engine/core/Exception.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/physics/PhysicsActor.h"
#include "engine/physics/PhysicsContext.h"
#include "engine/physics/PhysicsMaterial.h"
#include "engine/physics/PhysicsShape.h"
#include "engine/physics/TerrainHeightField.h"
#include "engine/reflection/ReflectionContainers.h"
#include "game/DataArchive.h"
#include "game/GameConfig.h"
#include "game/SharedViews.h"
#include "game/factory/EntityFactory.h"
#include "game/factory/PersistentDataView.h"
#include "simulation/WorldBubbleImpl.h"
#include "world/WorldModifiers.h"
#include "world/WorldParams.h"
#include "worldgen/BiomeParams.h"
#include "worldgen/BiomeTable.h"
#include "worldgen/GenLandmarkParams.h"
#include "worldgen/WorldGenContext.h"
#include "worldgen/WorldMap.h"

#include "support/ArchiveSupport.h"
#include "support/CaptureSupport.h"
#include "support/EntityTemplateSupport.h"
#include "support/GameDirSupport.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

// Three kinds of template: without money, with money that is collected by itself, and with money
// that is not. Only Coin may end up in the bubble's list of auto-collected money.
const char kTemplates[] = "Wolf { TransformComponent {} }\n"
                          "Coin { TransformComponent {} MoneyComponent { isAutoCollectable = true } }\n"
                          "Purse { TransformComponent {} MoneyComponent { isAutoCollectable = false } }\n";

// Two empty entries are enough, as the tests look just at their count.
const char kInventory[] = "InventoryConfig { entries = [ { } { } ] }";

// Records each despawn, and whether a physics step was outstanding meanwhile.
class RecordingFactory : public EntityFactory {
public:
    using EntityFactory::EntityFactory;

    SpawnEntityInfo* despawnEntity(kj::EntityTransaction& transaction, const int32_t& entityId,
                                   bool removeEquippedItems) override
    {
        // The line is written before the base class does the work, so it shows the state of
        // physics at the moment the despawn begins. With no physics set, the suffix is left out.
        if (log)
            log->push_back(std::string("despawn ") + std::to_string(entityId) +
                           (physics && physics->isSimulating ? " while stepping" : ""));
        return EntityFactory::despawnEntity(transaction, entityId, removeEquippedItems);
    }

    // Both pointers are borrowed and may stay null; a test that wants the record sets them and
    // keeps the targets alive for as long as despawns can happen.
    std::vector<std::string>* log = nullptr;
    const kj::PhysicsContext* physics = nullptr;
};

std::string bytesOf(const kj::Array<CameraSlot>& slots)
{
    const kjtest::Bytes bytes = kjtest::writeValue(slots);
    // Built from the range of bytes, so zero bytes inside the serialized data do not cut the
    // string short.
    return std::string(bytes.begin(), bytes.end());
}

// Slots at the given landmark-local positions, each non-empty with yaw 10.
kj::Array<CameraSlot> slotsAt(std::initializer_list<kj::Vector3<float>> positions)
{
    kj::Array<CameraSlot> slots;
    for (const kj::Vector3<float>& p : positions) {
        CameraSlot& slot = slots.emplace();
        slot.isEmpty = false;
        slot.cameraPosition = p;
        slot.camera.yaw = 10.0f;
    }
    return slots;
}

// The friction values are the same for all biomes made here, so two of them differ in physics only
// by material name and restitution.
GenBiome biome(const char* name, const char* material, float restitution)
{
    GenBiome b;
    b.name = name;
    b.materialName = material;
    b.staticFriction = 0.8f;
    b.dynamicFriction = 0.6f;
    b.restitution = restitution;
    return b;
}

class WorldBubbles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The views are globals shared by the tests of the process, so registering happens once
        // while emptying the database happens for each test.
        for (kj::EntityView* view : std::initializer_list<kj::EntityView*>{&persistentDataView, &shared::transformView})
            if (view->registrationIndex() < 0)
                kj::EntityDatabase::registerView(view);
        kj::EntityDatabase::clear();
        library = kjtest::loadText(kTemplates);

        generatorParams.worldSize = {64.0f, 64.0f, 16.0f};
        generatorParams.waterLevel = 4.5f;
        worldParams.tileScale = 2.0f;
        worldParams.regionSize = {8, 4};

        // Rock twice with the same coefficients, once bouncier; a cell of no biome.
        biomeParams.biomes.append(biome("Stone", "Rock", 0.5f));
        biomeParams.biomes.append(biome("Cliff", "Rock", 0.5f));
        biomeParams.biomes.append(biome("Scree", "Rock", 0.2f));
        biomeParams.biomes.append(biome("Meadow", "Grass", 0.5f));
        // The table is created after the last biome is in, because the cells of the map are then
        // filled with ids looked up by biome name.
        context.biomeTable = BiomeTable::create(biomeParams);
        map.biomes = Grid16(3, 2);
        const char* cells[] = {"Cliff", "Stone", nullptr, "Scree", "Cliff", "Meadow"};
        // Cells run along a row first: i = 3, Scree, goes to column 0 of row 1. The null name
        // stands for a cell whose id belongs to none of the biomes, which the bubble has to get
        // past without a material.
        for (int i = 0; i < 6; ++i)
            map.biomes.at(i % 3, i / 3) = cells[i] ? biomeIdOfName(cells[i]) : uint16_t(0x1234);
        map.worldId = WorldId("Overworld");

        // The context points at members of the fixture, so whatever a test changes in the map, the
        // modifiers or the parameters before build() is what the bubble gets to see.
        context.worldMap = &map;
        context.worldParams = &worldParams;
        context.generatorParams = &generatorParams;
        context.worldId = map.worldId;
        context.contentDirectory = "Mods/Trevinor";
        context.worldModifiers = &modifiers;

        // A flat terrain of 3 by 3 heights and 2 by 2 biome cells. The number of heights must
        // equal columns times rows, here 9, or building the bubble throws.
        terrain.columns = 3;
        terrain.rows = 3;
        terrain.extentX = 64.0f;
        terrain.extentY = 64.0f;
        terrain.maxHeight = 16.0f;
        for (int i = 0; i < 9; ++i)
            terrain.heights.append(0.0f);
        terrain.biomeColumns = 2;
        terrain.biomeRows = 2;
        for (int i = 0; i < 4; ++i)
            terrain.biomeIds.append(biomeIdOfName("Stone"));
        // The terrain brings its own list of biomes. Stone has the same name and coefficients here
        // as in the biome parameters.
        kj::TerrainBiome stone;
        stone.id = biomeIdOfName("Stone");
        stone.name = "Stone";
        stone.materialName = "Rock";
        stone.staticFriction = 0.8f;
        stone.dynamicFriction = 0.6f;
        stone.restitution = 0.5f;
        terrain.biomes.append(stone);

        // The scene has to exist before a bubble is built, since the bubble puts its water and
        // terrain into it.
        physics.createScene(generatorParams.worldSize, worldParams.gravity);
    }
    void TearDown() override { kj::EntityDatabase::clear(); }

    // The data archive with the inventory layout and the extra files, then the factory.
    void files(kjtest::GameDir::Entries extra = {})
    {
        // The inventory layout is added for each caller, so tests name just the files they are
        // about.
        extra.insert(extra.begin(), {kInventoryConfigPath, kInventory});
        dir.writeArchive(extra);
        factory = std::make_unique<RecordingFactory>(library.get(), &config, &worldParams,
                                                     kj::Vector2<float>(64.0f, 64.0f));
    }
    // The factory is dereferenced and the data archive mounted here, so files(), or an archive and
    // factory of the test's own, must come first. A bubble keeps using the fixture's physics and
    // factory and has to be gone before they are.
    std::unique_ptr<WorldBubble> build()
    {
        return std::make_unique<WorldBubble>(context, terrain, *factory, physics, *mountDataArchive());
    }

    // A placed landmark of a square footprint of side 8 at (x0, y0), base z0, turned.
    WorldMapLandmark& landmark(const char* name, const char* filename, float x0, float y0, float z0,
                               RotationType rotation)
    {
        // One entry goes into each list per call, so a landmark and its parameters share an index.
        // The params pointer is not set yet; linkLandmarks() does that.
        GenLandmarkParams& params = landmarkParams.emplace_back();
        params.name = name;
        params.filename = filename;
        WorldMapLandmark& placed = map.landmarks.emplace();
        placed.areaWU = kj::Rect2f(x0, y0, 8.0f, 8.0f);
        placed.baseObjectZ.set(z0);
        placed.rotation = rotation;
        // Valid until the next landmark is added, which may move the elements of the map's list.
        return placed;
    }
    // Links the landmarks to their parameters once all are made (the list no longer moves).
    void linkLandmarks()
    {
        // Pairs the two lists by index. A test that clears one of them has to clear the other too,
        // or landmarks would get the parameters of others.
        for (int32_t i = 0; i < map.landmarks.count(); ++i)
            map.landmarks[i].params = &landmarkParams[std::size_t(i)];
    }

    // Members are destroyed in reverse order, so the factory goes before the library, config and
    // parameters whose pointers it was given.
    kjtest::GameDir dir;
    kj::AutoPtr<kj::EntityTemplateLibrary> library;
    GameConfig config;
    WorldParams worldParams;
    GeneratorParams generatorParams;
    BiomeParams biomeParams;
    kj::Hash<kj::String, WorldModifier> modifiers;
    // A deque does not move its elements when one is added at the end, so references and pointers
    // to earlier parameters stay good.
    std::deque<GenLandmarkParams> landmarkParams;
    WorldMap map;
    WorldGenContext context;
    kj::TerrainSource terrain;
    kj::PhysicsContext physics;
    std::unique_ptr<RecordingFactory> factory;
};

TEST_F(WorldBubbles, TeardownCollectsTheStepBeforeAnythingIsReleased)
{
    files();
    // Declared before the bubble so that it outlives it: even when an assertion ends the test
    // early, the bubble's teardown still writes to this log.
    std::vector<std::string> log;
    factory->log = &log;
    factory->physics = &physics;
    std::unique_ptr<WorldBubble> bubble = build();
    bubble->impl().teardownHook = [&](const char* step) { log.push_back(step); };
    for (const char* name : {"Wolf", "Wolf"}) {
        SpawnEntityInfo info;
        info.templateName = name;
        ASSERT_NE(factory->spawn(kj::EntityDatabase::getTransaction(), info), nullptr);
    }
    // The spawned entities reach the views with this commit; the count below makes sure there are
    // two for the teardown to despawn.
    kj::EntityDatabase::getTransaction().commit();
    ASSERT_EQ(shared::transformView.count(), 2);
    physics.startSimulation(1.0f / 60.0f);
    // The step was started directly on the physics context, so the bubble has to be told. With the
    // flag unset its teardown would not collect the step.
    bubble->impl().isStepRunning = true;

    kjtest::StderrCapture capture;
    bubble.reset();
    const std::string text = capture.take();

    // The despawn lines carry no "while stepping", which proves that the step had ended before the
    // first entity went. Ids start at 0 in the emptied database.
    EXPECT_EQ(log, (std::vector<std::string>{"step collected", "despawn 0", "despawn 1", "entities unloaded",
                                             "materials released", "database cleared"}));
    EXPECT_FALSE(physics.isSimulating);
    EXPECT_EQ(kj::EntityDatabase::entities().count(), 0);
    EXPECT_LT(text.find("Destroying physics.\n"), text.find("Destroying entity database.\n"));
    EXPECT_NE(text.find("  took "), std::string::npos);
    // Every reference the bubble held is given back: nothing stays in the cache.
    physics.startSimulation(1.0f / 60.0f);
    physics.finishSimulation();
    // The fixture's physics outlives the bubble, so a material the bubble failed to give back
    // would still be counted here.
    EXPECT_EQ(physics.materialCache.count(), 0);
}

TEST_F(WorldBubbles, TeardownWithoutAStepSkipsTheCollection)
{
    files();
    std::vector<std::string> log;
    std::unique_ptr<WorldBubble> bubble = build();
    bubble->impl().teardownHook = [&](const char* step) { log.push_back(step); };
    bubble.reset();
    // No step was marked as running, so the sequence begins with the entities. The factory has no
    // log in this test, so the list holds the hook's lines alone.
    EXPECT_EQ(log, (std::vector<std::string>{"entities unloaded", "materials released", "database cleared"}));
}

TEST_F(WorldBubbles, MaterialsAreWaterDefaultThenEachDistinctBiomeMaterial)
{
    files();
    std::unique_ptr<WorldBubble> bubble = build();
    const kj::Array<kj::PhysicsMaterial*>& materials = bubble->impl().physicsMaterials;

    struct Expected {
        const char* name;
        float staticFriction, dynamicFriction, restitution;
    };
    // Grid order: Cliff (Rock 0.5) first, Stone shares it, Scree's Rock 0.2 is new, Meadow's Grass.
    const Expected expected[] = {{"Water", 3.0f, 3.0f, 0.4f},
                                 {"", 3.0f, 3.0f, 0.4f},
                                 {"Rock", 0.8f, 0.6f, 0.5f},
                                 {"Rock", 0.8f, 0.6f, 0.2f},
                                 {"Grass", 0.8f, 0.6f, 0.5f}};
    // Two fixed materials come first, then three from the six cells. The name and the coefficients
    // together tell materials apart: Rock with restitution 0.5 serves Cliff and Stone, Rock with
    // 0.2 is a second one, and the cell without a biome adds none.
    ASSERT_EQ(materials.count(), 5);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // The name of a material is kept as a string behind userData, so the pointer is checked
        // before it is read.
        ASSERT_NE(materials[i]->userData, nullptr);
        EXPECT_STREQ(materials[i]->userData->cStr(), expected[i].name);
        EXPECT_EQ(materials[i]->staticFriction, expected[i].staticFriction);
        EXPECT_EQ(materials[i]->dynamicFriction, expected[i].dynamicFriction);
        EXPECT_EQ(materials[i]->restitution, expected[i].restitution);
    }
    // The height field works with the same five materials, so its indices and those of the
    // bubble's list agree in number.
    EXPECT_EQ(bubble->impl().terrainHeightField.materials.count(), 5);
}

TEST_F(WorldBubbles, WaterIsATriggerBelowTheWaterLevel)
{
    files();
    std::unique_ptr<WorldBubble> bubble = build();
    kj::PhysicsBody* water = bubble->impl().waterActor;
    ASSERT_NE(water, nullptr);
    // The body stands at the world's corner, raised to the water level; the ball near the far
    // corner below shows that its shape still covers the whole world.
    EXPECT_EQ(kj::getPosition(*water), kj::Vector3<float>(0.0f, 0.0f, 4.5f));
    EXPECT_EQ(kj::getPhysicsId(*water), -1);
    ASSERT_EQ(kj::getShapeCount(*water), 1);
    kj::PhysicsShape* surface = kj::getShape(*water, 0);
    EXPECT_TRUE(surface->isTrigger);
    // Water is the first material in the list, so index 0 must keep that place.
    EXPECT_EQ(surface->material, bubble->impl().physicsMaterials[0]);
    // Both sets of filter words have to be equal, so that contacts and queries treat the water
    // alike.
    for (const kj::FilterWords& words : {surface->simulationFilterData, surface->queryFilterData}) {
        EXPECT_EQ(words.word0, 0x4800u);
        EXPECT_EQ(words.word1, 0xFFF7FFFFu);
        EXPECT_EQ(words.word2, 0xFFFFFFFFu);
        EXPECT_EQ(words.word3, 0xFFFFFFFFu);
    }

    // A ball under the surface, anywhere over the world, is in the water; one above it is not.
    struct Ball {
        // With a radius of 0.5 the balls at z 2 and 3 reach up to 2.5 and 3.5, well under the
        // level of 4.5. The one at 12 reaches down to 11.5, and a single step is too short for it
        // to fall in.
        kj::Vector3<float> position;
        bool isInWater;
        kj::PhysicsBody* body = nullptr;
    } balls[] = {{{32.0f, 32.0f, 2.0f}, true}, {{1.0f, 63.0f, 3.0f}, true}, {{32.0f, 32.0f, 12.0f}, false}};
    // Each ball gets an id of its own, which is also written into its filter data.
    int32_t id = 7;
    for (Ball& ball : balls) {
        ball.body = kj::createBody(physics, true, ball.position, kj::Quaternion(), id);
        kj::SharedPtr<kj::PhysicsShape> shape = kj::createShape(physics, kj::SphereGeometry(0.5f), kj::Vector3<float>(),
                                                                kj::Quaternion(), nullptr, false);
        physics.setShapeFilterData(shape.get(), 0x1u, 0xFFFFFFFFu, uint32_t(id), 0xFFFFFFFFu);
        kj::attachShape(*ball.body, shape);
        ++id;
        kj::setMassAndUpdateInertia(*ball.body, 1.0f, false);
        // The ball is only queued here and enters the scene with the step below.
        physics.queues.actorsToAdd.append(ball.body);
    }
    physics.startSimulation(1.0f / 60.0f);
    physics.finishSimulation();
    EXPECT_EQ(physics.actorCount, 5u) << "the water, the terrain and the balls";
    for (const Ball& ball : balls) {
        SCOPED_TRACE(ball.position.z);
        bool touches = false;
        // The lookup gives a range of overlaps for the one surface, so all of them are searched
        // for this ball.
        for (auto [it, end] = physics.findTriggerOverlaps(surface); it != end; ++it)
            touches = touches || it->second.otherActor == ball.body;
        EXPECT_EQ(touches, ball.isInWater);
    }
    // The test made the balls itself and the bubble knows nothing of them, so the test queues them
    // for removal from the scene and then for release.
    for (const Ball& ball : balls) {
        physics.queues.actorsToRemove.append(ball.body);
        physics.queues.actorsToRelease.append(ball.body);
    }
}

TEST_F(WorldBubbles, CopiesTheWorldsParametersAndModifierGravity)
{
    files();
    WorldModifier heavy;
    heavy.gravity.set(kj::Vector3<float>(0.0f, 0.0f, -30.0f));
    // Modifiers are found by the name of the world, which has to match the world id set in
    // SetUp().
    modifiers.insert(kj::String("Overworld"), heavy);
    {
        // The block ends the first bubble before the modifier changes and a second one is built on
        // the same physics and database.
        std::unique_ptr<WorldBubble> bubble = build();
        const WorldBubble::Impl& d = bubble->impl();
        EXPECT_EQ(d.tileScale, 2.0f);
        EXPECT_EQ(d.regionSize, kj::Vector2<int32_t>(8, 4));
        EXPECT_EQ(d.worldSize, kj::Vector3<float>(64.0f, 64.0f, 16.0f));
        EXPECT_EQ(d.waterLevel, 4.5f);
        // The gravity of the parameters is kept beside the one in force, so the modifier replaces
        // gravity and leaves defaultGravity as it was.
        EXPECT_EQ(d.defaultGravity, worldParams.gravity);
        EXPECT_EQ(d.gravity, kj::Vector3<float>(0.0f, 0.0f, -30.0f));
        EXPECT_EQ(d.inventoryConfig.entries.count(), 2);
        EXPECT_EQ(d.particleScratch.count(), kParticleScratchValues);
        // Coin is the one template with money that is marked as auto-collected; Purse has the mark
        // off and Wolf has no money.
        EXPECT_EQ(d.autoCollectedMoneyTemplates.count(), 1);
        EXPECT_STREQ(d.autoCollectedMoneyTemplates[0].cStr(), "Coin");
    }
    // A modifier without gravity keeps the parameters'.
    modifiers.find(kj::String("Overworld"))->gravity.reset();
    // The modifier is still there for this world, only without a gravity, so finding a modifier
    // must not be enough to replace the value.
    std::unique_ptr<WorldBubble> bubble = build();
    EXPECT_EQ(bubble->impl().gravity, worldParams.gravity);
}

TEST_F(WorldBubbles, MissingInventoryLayoutLeavesItEmpty)
{
    // files() would add the layout, so the archive is written by hand with an unrelated file. The
    // archive can be mounted, and just the layout is absent from it.
    dir.writeArchive({{"Other.txt", ""}});
    factory = std::make_unique<RecordingFactory>(library.get(), &config, &worldParams, kj::Vector2<float>(64.0f, 64.0f));
    std::unique_ptr<WorldBubble> bubble = build();
    EXPECT_EQ(bubble->impl().inventoryConfig.entries.count(), 0);
}

TEST_F(WorldBubbles, LandmarkSlotsArePaddedAndMovedIntoTheWorld)
{
    // 23 slots are more than the 21 that shorter arrays are padded to, which tests that the
    // padding never cuts.
    kj::Array<CameraSlot> many;
    for (int i = 0; i < 23; ++i)
        many.emplace().isEmpty = false;
    // The camera file of a landmark lies in the landmark folder of the content directory:
    // Tower.txt leads to Tower-Cameras.txt. The archive holds files for three of the five
    // landmarks below.
    files({{"Mods/Trevinor/Worlds/Landmarks/Tower-Cameras.txt",
            bytesOf(slotsAt({{0.0f, 0.0f, 2.0f}, {8.0f, 0.0f, 0.0f}}))},
           {"Mods/Trevinor/Worlds/Landmarks/Camp-Cameras.txt", bytesOf(slotsAt({{0.0f, 0.0f, 2.0f}}))},
           {"Mods/Trevinor/Worlds/Landmarks/Keep-Cameras.txt", bytesOf(many)}});
    landmark("Tower", "Tower.txt", 100.0f, 200.0f, 5.0f, RotationType::Degrees90CCW);
    landmark("Camp", "Camp.txt", 10.0f, 20.0f, 1.0f, RotationType::Degrees0CCW);
    landmark("Keep", "Keep.txt", 0.0f, 0.0f, 0.0f, RotationType::Degrees180CCW);
    landmark("Ruin", "Ruin.txt", 0.0f, 0.0f, 0.0f, RotationType::Degrees0CCW); // no camera file
    landmark("Plain", "", 0.0f, 0.0f, 0.0f, RotationType::Degrees0CCW);        // no file name
    linkLandmarks();

    std::unique_ptr<WorldBubble> bubble = build();
    const auto& slots = bubble->impl().landmarkCameraSlots;
    // Ruin and Plain get no entry at all rather than an array of empty slots, so a lookup by name
    // can give null.
    EXPECT_EQ(slots.count(), 3);
    EXPECT_EQ(bubble->impl().cameraSlots.count(), 0);

    const kj::Array<CameraSlot>* tower = slots.find(kj::String("Tower"));
    ASSERT_NE(tower, nullptr);
    ASSERT_EQ(tower->count(), 21);
    // Turned a quarter: the local corner lands at (x0, y0 + side), the far x corner at (x0, y0).
    EXPECT_NEAR((*tower)[0].cameraPosition.x, 100.0f, 1e-4f);
    // The turn keeps the landmark inside its footprint of side 8: local (0, 0) goes to (100, 208)
    // and local (8, 0) to (100, 200).
    EXPECT_NEAR((*tower)[0].cameraPosition.y, 208.0f, 1e-4f);
    // Height is not affected by the turn: local 2 on a base of 5 gives 7.
    EXPECT_NEAR((*tower)[0].cameraPosition.z, 7.0f, 1e-4f);
    EXPECT_NEAR((*tower)[1].cameraPosition.x, 100.0f, 1e-4f);
    EXPECT_NEAR((*tower)[1].cameraPosition.y, 200.0f, 1e-4f);
    // The camera turns with the landmark: yaw 10 plus 90 degrees.
    EXPECT_EQ((*tower)[0].camera.yaw, 100.0f);
    EXPECT_FALSE((*tower)[1].isEmpty);
    EXPECT_TRUE((*tower)[2].isEmpty) << "padding slots are empty";
    EXPECT_TRUE((*tower)[20].isEmpty);

    const kj::Array<CameraSlot>* camp = slots.find(kj::String("Camp"));
    ASSERT_NE(camp, nullptr);
    ASSERT_EQ(camp->count(), 21);
    // Without a turn only the offset is added: (0, 0, 2) and (10, 20, 1) make (10, 20, 3), and the
    // yaw stays 10.
    EXPECT_EQ((*camp)[0].cameraPosition, kj::Vector3<float>(10.0f, 20.0f, 3.0f));
    EXPECT_EQ((*camp)[0].camera.yaw, 10.0f);

    const kj::Array<CameraSlot>* keep = slots.find(kj::String("Keep"));
    ASSERT_NE(keep, nullptr);
    EXPECT_EQ(keep->count(), 23) << "a longer array keeps every slot";
}

TEST_F(WorldBubbles, InteriorsReadTheirOwnSlotsAndNoLandmarks)
{
    struct Case {
        // Both forms of the name have to count as an interior, the one that begins with
        // "Interior-" and the one with a word in front of it.
        const char* world;
        bool hasFile;
        int expected;
    };
    for (Case c : {Case{"Interior-Hall", true, 2}, Case{"Dream-Interior-Hall", true, 2}, Case{"Interior-Hall", false, 0}}) {
        SCOPED_TRACE(std::string(c.world) + (c.hasFile ? "" : " without a file"));
        // The landmark's file is in the archive in each case, so finding no landmark slots cannot
        // come from a lack of data.
        kjtest::GameDir::Entries entries = {
            {"Mods/Trevinor/Worlds/Landmarks/Tower-Cameras.txt", bytesOf(slotsAt({{0.0f, 0.0f, 0.0f}}))}};
        if (c.hasFile)
            entries.push_back({std::string("Mods/Trevinor/Worlds/Interiors/") + c.world + "-Cameras.txt",
                               bytesOf(slotsAt({{1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f}}))});
        files(entries);
        // Both lists are emptied together, as linkLandmarks() pairs them by index.
        map.landmarks.clear();
        landmarkParams.clear();
        landmark("Tower", "Tower.txt", 100.0f, 200.0f, 5.0f, RotationType::Degrees90CCW);
        linkLandmarks();
        // Set after files() but before build(), which is when the world id is read to find the
        // camera file.
        map.worldId = WorldId(c.world);

        std::unique_ptr<WorldBubble> bubble = build();
        const kj::Array<CameraSlot>& slots = bubble->impl().cameraSlots;
        EXPECT_EQ(bubble->impl().landmarkCameraSlots.count(), 0);
        // Interior slots are neither padded nor moved: two in the file stay two with their
        // positions unchanged, and no file means no slots.
        ASSERT_EQ(slots.count(), c.expected) << "interior slots are read as they are";
        if (c.expected > 0) {
            EXPECT_EQ(slots[1].cameraPosition, kj::Vector3<float>(4.0f, 5.0f, 6.0f));
        }
        // The bubble goes first because it still uses the factory while it is torn down. The
        // archive is unmounted last, so that the next case mounts the one it writes itself.
        bubble.reset();
        factory.reset();
        unmountDataArchive();
    }
}

TEST_F(WorldBubbles, CameraFileOfAnotherTypeIsAnError)
{
    files({{"Mods/Trevinor/Worlds/Interiors/Interior-Hall-Cameras.txt", [] {
                // The file is a well-formed serialized value, but a string where an array of slots
                // is expected. Unlike an absent file, which just leaves the slots empty, this
                // stops the construction.
                const kjtest::Bytes bytes = kjtest::writeValue(kj::String("not slots"));
                return std::string(bytes.begin(), bytes.end());
            }()}});
    map.worldId = WorldId("Interior-Hall");
    EXPECT_THROW(build(), kj::SerializationError);
}

TEST_F(WorldBubbles, LandmarkFileNameLeavingTheDataFolderIsSkipped)
{
    files({{"Mods/Trevinor/Worlds/Landmarks/Tower-Cameras.txt", bytesOf(slotsAt({{0.0f, 0.0f, 0.0f}}))}});
    // The landmark with the bad name comes first, so the test also shows that skipping it does not
    // keep the following Tower from getting its slots.
    landmark("Escape", "../../../Worlds/Landmarks/Tower.txt", 0.0f, 0.0f, 0.0f, RotationType::Degrees0CCW);
    landmark("Tower", "Tower.txt", 0.0f, 0.0f, 0.0f, RotationType::Degrees0CCW);
    linkLandmarks();
    kjtest::StderrCapture capture;
    std::unique_ptr<WorldBubble> bubble = build();
    const std::string text = capture.take();
    // Skipping is reported on stderr and does not throw, so the bubble is complete apart from this
    // landmark.
    EXPECT_EQ(bubble->impl().landmarkCameraSlots.count(), 1);
    EXPECT_NE(bubble->impl().landmarkCameraSlots.find(kj::String("Tower")), nullptr);
    EXPECT_NE(text.find("path outside the data folder"), std::string::npos) << text;
}

TEST_F(WorldBubbles, FailedConstructionLeavesNothingInTheScene)
{
    files();
    // Leaves 8 heights for a grid of 3 by 3.
    terrain.heights.removeLast(); // the height grid no longer matches its size
    EXPECT_THROW(build(), kj::Exception);
    // Queued actors enter the scene with a step, so one is run before counting; anything the
    // constructor had left in the queues would show up in the count.
    physics.startSimulation(1.0f / 60.0f);
    physics.finishSimulation();
    EXPECT_EQ(physics.actorCount, 0u);
    EXPECT_EQ(physics.materialCache.count(), 0);
}

TEST_F(WorldBubbles, InteriorNameLeavingTheDataFolderReadsNoSlots)
{
    files({{"Mods/Trevinor/Worlds/Interiors/Interior-Hall-Cameras.txt", bytesOf(slotsAt({{0.0f, 0.0f, 0.0f}}))}});
    // The name still ends like an interior and a matching file exists in the archive, yet the path
    // built from it must not be followed.
    map.worldId = WorldId("../../../Interior-Hall");
    kjtest::StderrCapture capture;
    std::unique_ptr<WorldBubble> bubble = build();
    const std::string text = capture.take();
    // The outcome is the same as for an interior without a file, plus a message, and the
    // construction goes on.
    EXPECT_EQ(bubble->impl().cameraSlots.count(), 0);
    EXPECT_NE(text.find("path outside the data folder"), std::string::npos) << text;
}

TEST(WrapHourOfDay, WrapsIntoTheDay)
{
    struct Case {
        float hour, expected;
    };
    // Exactly 24 stays 24 and does not become 0, so the result can be either end of the day. The
    // values 48.5 and -25 need two turns of 24 hours: 48.5 - 48 = 0.5 and -25 + 48 = 23.
    for (Case c : {Case{0.0f, 0.0f}, Case{13.5f, 13.5f}, Case{24.0f, 24.0f}, Case{25.0f, 1.0f}, Case{48.5f, 0.5f},
                   Case{-1.0f, 23.0f}, Case{-25.0f, 23.0f}}) {
        SCOPED_TRACE(c.hour);
        EXPECT_FLOAT_EQ(wrapHourOfDay(c.hour), c.expected);
    }
}

} // namespace
