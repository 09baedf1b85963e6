// Disposable spawners: the hour windows of a group, its size with bosses, how near the player
// must be, spawn places refused by water or slope (tried again every tick), members in view that
// outlast their hours, the replenish pause, and the spawn points of landmarks, biomes and roads
// handed out by the spawning update.
#include "data/components/CameraComponents.h"
#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/math/Random.h"
#include "game/GameConfig.h"
#include "game/factory/EntityFactory.h"
#include "simulation/population/DisposableSpawns.h"
#include "world/WorldParams.h"
#include "worldgen/BiomeParams.h"
#include "worldgen/BiomeTable.h"

#include "../LiveWorldSupport.h"
#include "support/EntityTemplateSupport.h"
#include "support/GameDirSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Deer and Hind have boxes reaching one unit from their centre, which matters wherever two members
// are placed close together. Stag has none and serves for the groups of forty that crowd into a
// few units.
const char kTemplates[] = "Deer { TransformComponent {} HealthComponent { health = 20 }\n"
                          "       SpawnBoundingBoxComponent { type = Box halfExtents = (1, 1, 1) } }\n"
                          "Stag { TransformComponent {} HealthComponent { health = 60 } }\n"
                          // Waits in the spawn grid until the player is within a unit of it.
                          "Hind { TransformComponent {} HideComponent { hideMin = 0 hideMax = 1 }\n"
                          "       SpawnBoundingBoxComponent { type = Box halfExtents = (1, 1, 1) } }\n";

// An empty boss name means a group without a boss. The count range goes in unchecked, so a test
// can pass one whose maximum lies below its minimum.
DisposableEntitySpawnDesc group(const char* templateName, kj::Vector2<int32_t> count, kj::Vector2<float> hours,
                                const char* boss = "")
{
    DisposableEntitySpawnDesc spawn;
    spawn.templateName = templateName;
    spawn.bossTemplateName = boss;
    spawn.countRange = count;
    spawn.activeTimeRange = hours;
    return spawn;
}

// The negative timer lets the first update start a group at once. The 30 is the pause the tests
// expect to find in replenishTimer after a group has started. The spawn duration stays at its
// default unless a test sets it.
DisposableEntitySpawner spawnerOf(const DisposableEntitySpawnDesc& spawn)
{
    DisposableEntitySpawner spawner;
    spawner.spawns.append(spawn);
    spawner.replenishInterval = 30.0f;
    spawner.replenishTimer = -1.0f; // no pause running
    return spawner;
}

class DisposableSpawns : public kjtest::LiveWorldTest {
protected:
    void SetUp() override
    {
        // The views are shared objects that outlive a single test, so one that an earlier test
        // already registered is skipped.
        for (kj::EntityView* view : std::initializer_list<kj::EntityView*>{
                 &shared::healthView, &shared::transformView, &shared::objectBoundsView, &shared::dummyView})
            if (view->registrationIndex() < 0)
                kj::EntityDatabase::registerView(view);
        kjtest::LiveWorldTest::SetUp();
        dir.writeArchive({{kInventoryConfigPath, "InventoryConfig { }"}});
        library = kjtest::loadText(kTemplates);
        factory.reset(new EntityFactory(library.get(), &config, &params, {160.0f, 160.0f}));
        world.entityFactory = factory.get();
        // Flat ground at height 10 over water at 5.
        map.heights = FloatGrid(160, 160, 0.1f);
        world.tileScale = 1.0f;
        // Map heights are fractions of the world's z size: 0.1 * 100 puts the ground at 10. With a
        // tile scale of 1, map cells and world units coincide in x and y.
        world.worldSize = kj::Vector3<float>(160.0f, 160.0f, 100.0f);
        world.waterLevel = 5.0f;
        map.timeOfDay = 12.0f;
        world.playerPosition = kj::Vector3<float>(20.0f, 20.0f, 10.0f);
        // A fixed seed makes the random counts and places the same in each run of a test.
        spawningRandom().seed(7);
        nextId = 1000;
    }
    void TearDown() override
    {
        // Entities are cleared while the factory still exists, and the world lets go of its
        // pointer before the factory is deleted.
        kj::EntityDatabase::clear();
        world.entityFactory = nullptr;
        factory.reset();
        kjtest::LiveWorldTest::TearDown();
    }

    // One tick of the spawner at the point, then the factory spawns what was filed.
    bool run(DisposableEntitySpawner& spawner, kj::Vector2<float> point, float dt = 0.1f)
    {
        bool result = false;
        // The update files its spawns with the factory and creates no entity by itself, hence the
        // second step after this transaction. The result is the spawner's own report that its
        // pause has ended, not that something was spawned.
        kj::EntityDatabase::transact([&](kj::EntityTransaction& transaction) {
            result = updateDisposableSpawner(world, transaction, dt, spawner, point);
        });
        spawnFiled();
        return result;
    }
    // Uses the player's position at the time of the call, since a hidden template such as Hind
    // stays in the grid until the player is close.
    void spawnFiled()
    {
        kj::EntityDatabase::transact(
            [&](kj::EntityTransaction& transaction) { factory->update(transaction, &world.playerPosition, true); });
    }
    // Reads the factory's record instead of the entity, so it needs no live entity. The id must be
    // one the factory knows, as the record is used without a check.
    const kj::Vector3<float>& positionOf(int32_t id) const { return factory->spawnInfoAt(id)->position; }

    // A camera at the origin's side looking along +x.
    void placeCamera(kj::Vector3<float> position, kj::Vector3<float> target)
    {
        kj::Entity* entity = commitEntity({CameraComponent::s_typeId});
        PerspectiveCamera& lens = entity->getComponent<CameraComponent>()->camera;
        lens.setPerspective(0, 0, 960, 640, 0.3f, 300.0f, 60.0f);
        lens.position = position;
        lens.target = target;
        lens.updateView();
    }

    kjtest::GameDir dir;
    GameConfig config;
    WorldParams params;
    kj::AutoPtr<kj::EntityTemplateLibrary> library;
    kj::AutoPtr<EntityFactory> factory;
};

// starts tells whether a new group may begin at that hour, keeps whether members already there may
// stay.
struct HourCase {
    kj::Vector2<float> hours;
    float hour;
    bool starts;
    bool keeps;
};

TEST(DisposableSpawnHours, GroupsStartUntilHalfAnHourBeforeTheirEndAndStayUntilIt)
{
    // For 22 to 4 the start window closes at 3.5 and the keep window at 4, both ends excluded. A
    // window of 6 to 6.25 would have to close at 5.75, before it opens, so it never starts a group
    // yet still keeps one. Hours outside the day wrap: 26 is 2 and -1 is 23.
    const HourCase cases[] = {
        {{22, 4}, 21.9f, false, false}, {{22, 4}, 22.0f, true, true}, {{22, 4}, 2.0f, true, true},
        {{22, 4}, 3.4f, true, true},    {{22, 4}, 3.5f, false, true}, {{22, 4}, 3.9f, false, true},
        {{22, 4}, 4.0f, false, false},  {{22, 4}, 26.0f, true, true}, {{22, 4}, -1.0f, true, true},
        {{6, 6.25f}, 6.0f, false, true}, {{6, 6.25f}, 6.1f, false, true}, {{6, 6.25f}, 6.25f, false, false},
        {{6, 18}, 17.4f, true, true},   {{6, 18}, 17.6f, false, true}, {{6, 18}, 18.0f, false, false},
        // Short windows across midnight or ending in its first half hour never start either.
        {{23.9f, 0.2f}, 12.0f, false, false}, {{23.9f, 0.2f}, 0.1f, false, true},
        {{0.1f, 0.3f}, 12.0f, false, false},  {{0.1f, 0.3f}, 0.2f, false, true},
        {{23, 0.25f}, 23.5f, true, true},     {{23, 0.25f}, 23.8f, false, true},
    };
    // The noon cases of the short windows guard the wrap. For 23.9 to 0.2, half an hour before the
    // end is 23.7; read as a plain range, 23.9 to 23.7 would cover nearly the whole day. For 0.1
    // to 0.3 the end wraps to 23.8, with the same effect. The window of 23 to 0.25 is long enough
    // and closes at 23.75.
    for (const HourCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.hours.x << ", " << c.hours.y << ") at " << c.hour);
        const DisposableEntitySpawnDesc spawn = group("Deer", {1, 1}, c.hours);
        EXPECT_EQ(isInStartWindow(spawn, c.hour), c.starts);
        EXPECT_EQ(isInKeepWindow(spawn, c.hour), c.keeps);
    }
}

TEST(DisposableSpawnBosses, ATenthToAThirdOfTheGroupRoundedFromOneToFour)
{
    EXPECT_EQ(bossCountOf(2, 0.0f), 1) << "0.2 rounds to none, raised to one";
    EXPECT_EQ(bossCountOf(2, 0.999f), 1);
    EXPECT_EQ(bossCountOf(10, 0.5f), 2);
    EXPECT_EQ(bossCountOf(30, 0.99f), 4) << "at most four";
}

TEST_F(DisposableSpawns, AGroupWithABossListsTheBossFirstAtTheWiderDistance)
{
    // The count range covers the ordinary members; bosses come on top. Two deer give one boss
    // whatever the random draw, so the list has three entries.
    DisposableEntitySpawner spawner = spawnerOf(group("Deer", {2, 2}, {0, 24}, "Stag"));
    spawner.spawnDuration = 6.0f;
    run(spawner, {20, 20});
    ASSERT_EQ(spawner.activeSpawns.count(), 3);
    EXPECT_EQ(spawner.activeSpawns[0].templateName, "Stag");
    EXPECT_EQ(spawner.activeSpawns[0].distance, 125.0f);
    for (int32_t i : {1, 2}) {
        EXPECT_EQ(spawner.activeSpawns[i].templateName, "Deer");
        EXPECT_EQ(spawner.activeSpawns[i].distance, 30.0f);
    }
    // The duration is shared out over the whole list, boss included: 6 / 3 = 2 seconds between
    // members. The pause is set as soon as the group starts, not when its last member is gone.
    EXPECT_EQ(spawner.spawnInterval, 2.0f);
    EXPECT_EQ(spawner.replenishTimer, 30.0f);
    ASSERT_EQ(spawner.spawnedEntities.count(), 1) << "the boss is spawned at once";
    EXPECT_EQ(spawner.spawnTimer, 2.0f);
}

TEST_F(DisposableSpawns, TheBossComesWithin125AndTheOthersWithin30)
{
    DisposableEntitySpawner spawner = spawnerOf(group("Deer", {2, 2}, {0, 24}, "Stag"));
    // The player stands at y = 20, so the four points lie 126, 125, 31 and 30 units away. Both
    // limits are inclusive. The refused tries leave the list untouched, and the next entry is
    // tried again at the new point.
    run(spawner, {20, 146});
    EXPECT_EQ(spawner.spawnedEntities.count(), 0) << "126 units";
    run(spawner, {20, 145});
    ASSERT_EQ(spawner.spawnedEntities.count(), 1);
    EXPECT_NE(kj::EntityDatabase::findEntity(spawner.spawnedEntities[0]), nullptr);
    run(spawner, {20, 51});
    EXPECT_EQ(spawner.spawnedEntities.count(), 1) << "31 units";
    run(spawner, {20, 50});
    EXPECT_EQ(spawner.spawnedEntities.count(), 2);
    // The height comes from the ground under the point, since the spawn point has no z of its own.
    EXPECT_EQ(positionOf(spawner.spawnedEntities[1]), kj::Vector3<float>(20, 50, 10));
}

TEST_F(DisposableSpawns, APlaceInTheWaterOrOnASlopeIsTriedAgainEveryTick)
{
    // Heights scale by 100, so 0.01 is 1, below the water at 5, and 0.5 is 50, a step of 40 units
    // from the plain.
    map.heights.fillRect(0.01f, 40, 0, 20, 160);  // a lake at height 1
    map.heights.fillRect(0.5f, 80, 0, 80, 160);   // a cliff at x = 80
    DisposableEntitySpawner spawner = spawnerOf(group("Deer", {3, 3}, {0, 24}));
    spawner.spawnDuration = 30.0f;
    // From x = 60 the lake point, the cliff point and the good one are 10, 20 and 10 units away.
    // All lie within 30, so a refusal comes from the terrain.
    world.playerPosition = kj::Vector3<float>(60.0f, 20.0f, 10.0f);
    for (kj::Vector2<float> refused : {kj::Vector2<float>(50, 20), kj::Vector2<float>(80, 20)}) {
        run(spawner, refused);
        EXPECT_EQ(spawner.spawnedEntities.count(), 0);
        EXPECT_EQ(spawner.spawnTimer, 0.0f) << "no pause after a refusal";
    }
    run(spawner, {70, 20});
    ASSERT_EQ(spawner.spawnedEntities.count(), 1);
    EXPECT_EQ(positionOf(spawner.spawnedEntities[0]).z, 10.0f);
    // Three members over 30 seconds make an interval of 10, which starts with a successful spawn.
    EXPECT_EQ(spawner.spawnTimer, 10.0f);
}

TEST_F(DisposableSpawns, AMemberOverlappingAnotherIsRefused)
{
    DisposableEntitySpawner spawner = spawnerOf(group("Hind", {2, 2}, {0, 24}));
    // The point is 20 units from the player: near enough to file a Hind, too far for it to leave
    // the grid. The overlap test therefore has to see filed spawns that are not entities yet. The
    // first box spans x 39 to 41, the refused one 40 to 42, and the last one 44 to 46.
    run(spawner, {40, 20});
    run(spawner, {41, 20});
    EXPECT_EQ(spawner.spawnedEntities.count(), 1) << "its box would overlap the first one's, waiting in the grid";
    run(spawner, {45, 20});
    EXPECT_EQ(spawner.spawnedEntities.count(), 2);
}

TEST_F(DisposableSpawns, DeadMembersLeaveBothLists)
{
    DisposableEntitySpawner spawner = spawnerOf(group("Deer", {2, 2}, {0, 24}));
    run(spawner, {20, 20});
    // Five units on, so the second deer's box is clear of the first.
    run(spawner, {25, 20});
    ASSERT_EQ(spawner.spawnedEntities.count(), 2);
    const int32_t survivor = spawner.spawnedEntities[1];
    kj::Entity* first = kj::EntityDatabase::findEntity(spawner.spawnedEntities[0]);
    ASSERT_NE(first, nullptr);
    // Damage equal to the deer's health of 20 counts as dead.
    first->getComponent<HealthComponent>()->healthDamageTaken = 20.0f;
    run(spawner, {30, 20});
    ASSERT_EQ(spawner.spawnedEntities.count(), 1);
    EXPECT_EQ(spawner.spawnedEntities[0], survivor);
    // A dead member's entry is dropped as well, so it is not replaced, although this run offered a
    // valid point.
    EXPECT_EQ(spawner.activeSpawns.count(), 1);
}

TEST_F(DisposableSpawns, MembersInViewOutlastTheirHoursAndNoneIsAdded)
{
    placeCamera({0, 20, 12}, {100, 20, 10});
    DisposableEntitySpawner spawner = spawnerOf(group("Deer", {3, 3}, {6, 18}));
    world.playerPosition = kj::Vector3<float>(10.0f, 20.0f, 10.0f);
    // The camera looks along x from (0, 20). This deer is straight ahead, while the one at (10,
    // 40) is about 63 degrees off the axis. Both are 20 units from the player, so distance does
    // not decide between them.
    run(spawner, {30, 20});   // ahead of the camera
    map.timeOfDay = 12.0f;
    run(spawner, {10, 40});   // out of view, to its left
    ASSERT_EQ(spawner.spawnedEntities.count(), 2);
    const int32_t inView = spawner.spawnedEntities[0];
    const int32_t outOfView = spawner.spawnedEntities[1];

    // Past the end at 18, when a member may stay on as long as the camera sees it.
    map.timeOfDay = 18.5f;
    run(spawner, {10, 10});
    EXPECT_EQ(spawner.spawnedEntities.count(), 1);
    EXPECT_EQ(spawner.spawnedEntities[0], inView);
    EXPECT_EQ(factory->getSpawnEntityInfo(outOfView), nullptr) << "removed for good";
    // The list is kept whole while one member is left, so its length does not tell how many are
    // alive.
    EXPECT_EQ(spawner.activeSpawns.count(), 3);
    run(spawner, {10, 10});
    EXPECT_EQ(spawner.spawnedEntities.count(), 1) << "no new member once the hours are over";

    // Looking away lets the last one go, and the group with it.
    shared::cameraView[0].camera->camera.target = kj::Vector3<float>(0, -100, 12);
    // The new target takes effect through this call. The camera now looks along -y, with the
    // remaining deer at a right angle to its axis.
    shared::cameraView[0].camera->camera.updateView();
    run(spawner, {10, 10});
    EXPECT_TRUE(spawner.spawnedEntities.isEmpty());
    EXPECT_TRUE(spawner.activeSpawns.isEmpty());
}

TEST_F(DisposableSpawns, AnEmptySpawnerReportsTheEndOfItsPauseOnceThenStartsAGroup)
{
    DisposableEntitySpawner spawner = spawnerOf(group("Deer", {1, 1}, {0, 24}));
    // Steps of 0.4 leave 0.6, then 0.2, then less than zero, so the third call is the one that
    // reports the end.
    spawner.replenishTimer = 1.0f;
    spawner.spawnIndex = 0;
    EXPECT_FALSE(run(spawner, {20, 20}, 0.4f));
    EXPECT_FALSE(run(spawner, {20, 20}, 0.4f));
    EXPECT_TRUE(run(spawner, {20, 20}, 0.4f));
    // The call that ends the pause clears the index and starts nothing. The group begins one tick
    // later, which leaves the caller time to move the spawn point, as the road test below relies
    // on.
    EXPECT_EQ(spawner.spawnIndex, -1);
    EXPECT_TRUE(spawner.spawnedEntities.isEmpty());
    EXPECT_FALSE(run(spawner, {20, 20}, 0.4f));
    EXPECT_EQ(spawner.spawnIndex, 0);
    EXPECT_EQ(spawner.spawnedEntities.count(), 1);
    EXPECT_EQ(spawner.replenishTimer, 30.0f);
}

TEST_F(DisposableSpawns, ACountRangeUpsideDownSpawnsItsMinimum)
{
    // A minimum of 3 over a maximum of 1 gives three members.
    DisposableEntitySpawner spawner = spawnerOf(group("Deer", {3, 1}, {0, 24}));
    run(spawner, {20, 20});
    EXPECT_EQ(spawner.activeSpawns.count(), 3);
}

TEST_F(DisposableSpawns, AFarMemberIsRemovedForGoodAndSpawnedAnewWhileItsHoursLast)
{
    DisposableEntitySpawner spawner = spawnerOf(group("Deer", {1, 1}, {0, 24}));
    run(spawner, {20, 20});
    ASSERT_EQ(spawner.spawnedEntities.count(), 1);
    const int32_t id = spawner.spawnedEntities[0];
    bool removed = false;
    kj::EntityDatabase::transact([&](kj::EntityTransaction& transaction) {
        removed = removeFromDisposableSpawn(world, transaction, spawner, id);
    });
    EXPECT_TRUE(removed);
    EXPECT_EQ(kj::EntityDatabase::findEntity(id), nullptr);
    EXPECT_TRUE(spawner.spawnedEntities.isEmpty());
    // Unlike a death, removal by distance keeps the entry in the active list, and so the next run
    // can spawn the member again.
    EXPECT_EQ(spawner.activeSpawns.count(), 1);
    kj::EntityDatabase::transact([&](kj::EntityTransaction& transaction) {
        removed = removeFromDisposableSpawn(world, transaction, spawner, id);
    });
    // Asking twice is harmless: an id that is not in the spawner's list changes nothing and gives
    // false.
    EXPECT_FALSE(removed) << "no longer a member";
    run(spawner, {25, 20});
    EXPECT_EQ(spawner.spawnedEntities.count(), 1);
}

// ---- Spawn points of the spawning update --------------------------------------------------------

class SpawnPoints : public DisposableSpawns {
protected:
    void SetUp() override
    {
        // The base fixture comes first, as it prepares the world and map that the landmark is
        // added to.
        DisposableSpawns::SetUp();
        WorldMapLandmark& landmark = map.landmarks.emplace();
        landmark.landmarkId = "Oakford|3|4";
        // Spans x 100 to 140 and y 100 to 120, with its centre at (120, 110). The player starts at
        // (20, 20), well outside.
        landmark.areaWU = kj::Rect2f(100.0f, 100.0f, 40.0f, 20.0f);
    }
    // Every member spawned by the spawning update, over ticks, of the spawner.
    void tickSpawning(int ticks)
    {
        // Here the world's update picks the spawn points itself, where run() is given one. Filed
        // members are created after each tick so the next one finds them in place.
        for (int i = 0; i < ticks; ++i) {
            world.updateSpawning(0.1f);
            spawnFiled();
        }
    }
};

TEST_F(SpawnPoints, ALandmarkRangeOfAHalfToOnePlacesMembersAQuarterToAHalfOfItsSideFromItsCentre)
{
    DisposableEntitySpawner spawner = spawnerOf(group("Stag", {40, 40}, {0, 24}));
    spawner.spawnRangeLandmark = kj::Vector2<float>(0.5f, 1.0f);
    // The map keeps its own spawner, so the range is set before the insert and the results are
    // read through the returned pointer.
    DisposableEntitySpawner* live = world.landmarkEntitySpawners.insert("Oakford|3|4", spawner);
    world.playerPosition = kj::Vector3<float>(120.0f, 110.0f, 10.0f);
    tickSpawning(30);
    // Checked first because the loop below would pass without testing anything if no member had
    // been placed.
    ASSERT_GE(live->spawnedEntities.count(), 25);
    for (int32_t id : live->spawnedEntities) {
        const kj::Vector3<float>& p = positionOf(id);
        // The range scales half of the shorter side: 0.5 * 10 = 5 and 1 * 10 = 10, on both axes,
        // even though the rectangle is 40 wide. Each axis keeps its own minimum, so members land
        // in four squares around the centre and not in a full ring.
        EXPECT_GE(std::fabs(p.x - 120.0f), 5.0f);
        EXPECT_LE(std::fabs(p.x - 120.0f), 10.0f);
        EXPECT_GE(std::fabs(p.y - 110.0f), 5.0f);
        EXPECT_LE(std::fabs(p.y - 110.0f), 10.0f);
    }
}

TEST_F(SpawnPoints, ALandmarkSpawnerMayBeNamedAfterTheLandmarksFile)
{
    // The key matches the part of the id before ".txt"; the rest, with its tile suffix and line
    // break, does not count.
    map.landmarks[0].landmarkId = "Landmark-Oakford.txt|xT3_yT4\n";
    DisposableEntitySpawner* live =
        world.landmarkEntitySpawners.insert("Landmark-Oakford", spawnerOf(group("Stag", {4, 4}, {0, 24})));
    world.playerPosition = kj::Vector3<float>(120, 110, 10);
    tickSpawning(1);
    EXPECT_EQ(live->activeSpawns.count(), 4);
}

TEST_F(SpawnPoints, TheLandmarkRectangleIsHalfOpen)
{
    DisposableEntitySpawner* live =
        world.landmarkEntitySpawners.insert("Oakford|3|4", spawnerOf(group("Stag", {40, 40}, {0, 24})));
    // One point on the far x edge and one on the far y edge, each inside the rectangle on the
    // other axis, so a single excluded bound is tested at a time.
    for (kj::Vector3<float> edge : {kj::Vector3<float>(140, 110, 10), kj::Vector3<float>(120, 120, 10)}) {
        world.playerPosition = edge;
        tickSpawning(3);
        EXPECT_TRUE(live->activeSpawns.isEmpty()) << "on the far edge " << edge.x << ", " << edge.y;
    }
    world.playerPosition = kj::Vector3<float>(100, 100, 10);
    // One tick is enough, as the whole group is listed when it starts, however few members have
    // been placed by then.
    tickSpawning(1);
    EXPECT_EQ(live->activeSpawns.count(), 40) << "on the near corner";
}

TEST_F(SpawnPoints, OnlyTheFirstBiomeOfAnIdCounts)
{
    BiomeParams biomeParams;
    for (const char* name : {"Forest", "Meadow"})
        biomeParams.biomes.emplace().name = name;
    kj::AutoPtr<BiomeTable> table = BiomeTable::create(biomeParams);
    // Gives Meadow the id of Forest. The map is filled with that id, so either biome could match
    // and the earlier one has to win.
    table->ids[1] = table->ids[0];
    world.biomeTable = table.get();
    map.biomes = Grid16(160, 160);
    map.biomes.fill(table->ids[0]);
    DisposableEntitySpawner* meadow =
        world.biomeEntitySpawners.insert("Meadow", spawnerOf(group("Stag", {40, 40}, {0, 24})));
    // Meadow is alone at this point, so its empty list cannot be due to a Forest spawner having
    // been served in its place.
    tickSpawning(2);
    EXPECT_TRUE(meadow->activeSpawns.isEmpty());

    DisposableEntitySpawner forest = spawnerOf(group("Stag", {40, 40}, {0, 24}));
    // A biome range is a distance in world units from the player at (20, 20), not a share of an
    // area as for landmarks.
    forest.spawnRangeBiome = kj::Vector2<float>(5.0f, 10.0f);
    DisposableEntitySpawner* live = world.biomeEntitySpawners.insert("Forest", forest);
    tickSpawning(20);
    ASSERT_GE(live->spawnedEntities.count(), 15);
    for (int32_t id : live->spawnedEntities) {
        const kj::Vector3<float>& p = positionOf(id);
        EXPECT_GE(std::fabs(p.x - 20.0f), 5.0f);
        EXPECT_LE(std::fabs(p.x - 20.0f), 10.0f);
        EXPECT_GE(std::fabs(p.y - 20.0f), 5.0f);
        EXPECT_LE(std::fabs(p.y - 20.0f), 10.0f);
    }
    // The table is local to this test and gone before TearDown, so the world must not keep
    // pointing at it.
    world.biomeTable = nullptr;
}

TEST_F(SpawnPoints, ARoadSpawnerMovesAlongItsRoadWhenItsPauseEnds)
{
    DisposableEntitySpawner road = spawnerOf(group("Stag", {1, 1}, {0, 24}));
    road.linePoints = {kj::Vector2<float>(10, 10), kj::Vector2<float>(10, 90)};
    road.lineSpawnPosition = kj::Vector2<float>(10, 10);
    // Less than one tick of 0.1, so the pause ends in the single update below and the spawner has
    // to move.
    road.replenishTimer = 0.05f;
    road.lineSpawnOffsetRange = kj::Vector2<float>(1.0f, 2.0f);
    map.roadSegmentSpawners.append(road);
    tickSpawning(1);
    // Read from the map, since the append stored a copy and the local spawner does not change.
    const kj::Vector2<float> moved = map.roadSegmentSpawners[0].lineSpawnPosition;
    const float offRoad = std::fabs(moved.x - 10.0f);
    EXPECT_LE(offRoad, 2.0f);
    // The road runs from y = 10 to y = 90; an offset of at most 2 may carry the point that far
    // past either end.
    EXPECT_GE(moved.y, 8.0f);
    EXPECT_LE(moved.y, 92.0f);
    EXPECT_NE(moved, kj::Vector2<float>(10, 10));
}

TEST_F(SpawnPoints, ARoadSpawnerWithoutASegmentStaysWhereItIs)
{
    // A road needs two points to make a segment; with none or one there is nothing to move along
    // even though the pause ends.
    for (int points : {0, 1}) {
        DisposableEntitySpawner road = spawnerOf(group("Stag", {1, 1}, {0, 24}));
        for (int i = 0; i < points; ++i)
            road.linePoints.append(kj::Vector2<float>(30, 30));
        // Differs from the lone road point at (30, 30), so a jump onto that point would be noticed
        // as well.
        road.lineSpawnPosition = kj::Vector2<float>(25, 25);
        road.replenishTimer = 0.05f;
        // Empties the list left by the previous pass, so that index 0 is the spawner just added.
        map.roadSegmentSpawners.removeAll();
        map.roadSegmentSpawners.append(road);
        tickSpawning(1);
        EXPECT_EQ(map.roadSegmentSpawners[0].lineSpawnPosition, kj::Vector2<float>(25, 25)) << points << " points";
    }
}

} // namespace
