// Spawners: when they are ready (timer, one-shot, flags, picked-up template), where their spawn
// lands (the spawner's place, its offsets, random scatter), spawning at once or queued, and the
// timer and spawned mark that follow, also when the chance drops the spawn.
#include "game/factory/EntityFactory.h"

#include "data/SpawnerInfo.h"
#include "data/components/ComponentTypes.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "game/GameConfig.h"
#include "world/WorldParams.h"

#include "support/EntityTemplateSupport.h"
#include "support/GameDirSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

const char kTemplates[] = "Egg { TransformComponent {} }\n";

// Despawning is stubbed out and hands back no description, so these tests deal with the spawning
// side alone.
class Factory : public EntityFactory {
public:
    using EntityFactory::EntityFactory;
    SpawnEntityInfo* despawnEntity(kj::EntityTransaction&, const int32_t&, bool) override { return nullptr; }
};

class Spawner : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir.writeArchive({{kInventoryConfigPath, "InventoryConfig { }"}});
        library = kjtest::loadText(kTemplates);
        kj::EntityDatabase::clear();
        factory.reset(new Factory(library.get(), &config, &params, {64.0f, 64.0f}));
        spawner.spawn.templateName = "Egg";
        transform.position = {10.0f, 20.0f, 3.0f};
        // The spawner is turned a quarter about z, so that a test can see whether this turn is
        // applied to the offsets.
        transform.orientation = kj::Quaternion(0.0f, 0.0f, 0.7071068f, 0.7071068f);
    }
    void TearDown() override { kj::EntityDatabase::clear(); }

    kj::EntityTransaction& transaction() { return kj::EntityDatabase::getTransaction(); }

    kjtest::GameDir dir;
    GameConfig config;
    WorldParams params;
    kj::AutoPtr<kj::EntityTemplateLibrary> library;
    kj::AutoPtr<Factory> factory;
    SpawnerInfo spawner;
    TransformComponent transform;
};

TEST_F(Spawner, ReadinessByTimerAndFlags)
{
    struct Case {
        const char* name;
        float interval, timer;
        bool isSpawned;
        std::vector<const char*> require, forbid;
        const char* setFlag;
        bool ready;
    };
    // The interval picks the rule. Below zero the spawner works once and only isSpawned counts,
    // whatever the timer says. At zero it is always ready, and above zero the timer must have
    // reached the interval: 4.9 of 5 is too early, 5 is enough. Flags can then still hold it back:
    // each required one must be set and no forbidden one may be.
    const Case cases[] = {
        {"one-shot, fresh", -1, 0, false, {}, {}, nullptr, true},
        {"one-shot, spent", -1, 100, true, {}, {}, nullptr, false},
        {"every call", 0, 0, true, {}, {}, nullptr, true},
        {"timer short", 5, 4.9f, true, {}, {}, nullptr, false},
        {"timer reached", 5, 5, true, {}, {}, nullptr, true},
        {"required set", 0, 0, false, {"Dawn"}, {}, "Dawn", true},
        {"required missing", 0, 0, false, {"Dawn", "Dusk"}, {}, "Dawn", false},
        {"forbidden set", 0, 0, false, {}, {"Dawn"}, "Dawn", false},
        {"forbidden unset", 0, 0, false, {}, {"Dusk"}, "Dawn", true},
        {"picked up", 0, 0, false, {}, {}, "Egg_PickedUp", false},
    };
    for (const Case& c : cases) {
        SpawnerInfo s;
        s.spawn.templateName = "Egg";
        s.interval = c.interval;
        s.timer = c.timer;
        s.isSpawned = c.isSpawned;
        for (const char* flag : c.require)
            s.requireFlags.append(kj::String(flag));
        for (const char* flag : c.forbid)
            s.forbiddenFlags.append(kj::String(flag));
        // The picked-up flag is named after the spawned template, Egg plus _PickedUp, and blocks
        // the spawner without being listed in forbiddenFlags.
        kj::Set<kj::String> flags;
        if (c.setFlag)
            flags.insert(kj::String(c.setFlag));
        EXPECT_EQ(EntityFactory::isSpawnerReady(s, flags), c.ready) << c.name;
    }
}

TEST_F(Spawner, SpawnsAtOnceAtItsPlaceWithItsOffsets)
{
    // The offset is added along the world's axes: 10 + 1 gives x 11. Turned with the spawner it
    // would end at (10, 21, 3) instead. The orientations do combine, two quarter turns making a
    // half turn with z 1 and w 0.
    spawner.spawn.positionOffset = {1.0f, 0.0f, 0.0f};
    spawner.spawn.orientationOffset = kj::Quaternion(0.0f, 0.0f, 0.7071068f, 0.7071068f);
    spawner.timer = 3.0f;
    // The transaction decides between the two ways: with one the entity is spawned in this call,
    // with a null pointer its description is queued.
    factory->runSpawner(spawner, &transaction(), &transform);
    ASSERT_EQ(factory->spawnInfos.count(), 1);
    const SpawnEntityInfo& info = *factory->spawnInfos[0];
    EXPECT_EQ(info.position, (kj::Vector3<float>{11.0f, 20.0f, 3.0f})) << "the offset is not turned";
    EXPECT_NEAR(info.orientation.z, 1.0f, 1e-6f) << "the spawner's turn, then the offset's";
    EXPECT_NEAR(info.orientation.w, 0.0f, 1e-6f);
    EXPECT_TRUE(info.isSavedAsDynamicForced);
    EXPECT_TRUE(info.isSavedAsDynamic);
    EXPECT_TRUE(info.isPersistentDataRequested);
    EXPECT_TRUE(info.isSpawnedImmediately);
    EXPECT_EQ(factory->spawnedThisFrame, 1);
    EXPECT_EQ(spawner.timer, 0.0f);
    EXPECT_TRUE(spawner.isSpawned);
    EXPECT_EQ(spawner.spawn.position, (kj::Vector3<float>{})) << "the spawner's own description stays";

    // The interval was left at its default, which makes this a one-shot; the isSpawned mark from
    // the first call now stops it.
    factory->runSpawner(spawner, &transaction(), &transform);
    EXPECT_EQ(factory->spawnInfos.count(), 1) << "a one-shot spawns once";
}

TEST_F(Spawner, AnAttachedSpawnKeepsItsOffsetsAndWithoutATransactionItWaits)
{
    spawner.spawn.attachToOriginator = true;
    // An attached spawn gets the spawner's bare position, and the offset stays in the description
    // for the attachment to apply. Adding it here too would count it twice.
    spawner.spawn.positionOffset = {1.0f, 0.0f, 0.0f};
    factory->runSpawner(spawner, nullptr, &transform);
    ASSERT_EQ(factory->spawnInfos.count(), 1);
    EXPECT_EQ(factory->spawnInfos[0]->position, transform.position);
    EXPECT_EQ(factory->spawnedThisFrame, 0);
    EXPECT_EQ(factory->nearQueue.count(), 1);
}

TEST_F(Spawner, RandomPositionsScatterAroundAndAboveTheSpawner)
{
    // At interval 0 the spawner is ready in each of the 64 calls, although the first one already
    // marks it as spawned.
    spawner.interval = 0.0f;
    spawner.spawn.useRandomSpawnPositions = true;
    spawner.spawn.randomSpawnMaxDistance = 4.0f;
    for (int i = 0; i < 64; ++i)
        factory->runSpawner(spawner, nullptr, &transform);
    ASSERT_EQ(factory->spawnInfos.count(), 64);
    bool spread = false;
    for (const auto& info : factory->spawnInfos) {
        const kj::Vector3<float> d = info->position - transform.position;
        // The distance limits each axis on its own, so the spawns fill a square and a corner may
        // lie farther away than 4.
        EXPECT_LE(std::abs(d.x), 4.0f);
        EXPECT_LE(std::abs(d.y), 4.0f);
        // 1 to 2 above: the fraction's range is closed, and one just under 1 rounds up to it.
        EXPECT_GE(d.z, 1.0f);
        EXPECT_LE(d.z, 2.0f);
        spread = spread || info->position != factory->spawnInfos[0]->position;
    }
    EXPECT_TRUE(spread);
}

TEST_F(Spawner, ADroppedSpawnStillCounts)
{
    // A chance of 0 drops the spawn every time. The spawner must still be marked and its timer
    // reset from 7, so that a dropped spawn uses up the turn and is not tried again at the next
    // call.
    spawner.spawn.chance = 0;
    spawner.timer = 7.0f;
    factory->runSpawner(spawner, &transaction(), &transform);
    EXPECT_TRUE(factory->spawnInfos.isEmpty());
    EXPECT_TRUE(spawner.isSpawned);
    EXPECT_EQ(spawner.timer, 0.0f);
}

} // namespace
