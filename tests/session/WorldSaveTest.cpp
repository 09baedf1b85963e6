// World::saveGame over a small world: what the save holds, refusals, a failure reported, and a
// save taken while the main thread goes on changing the world.
#include "game/factory/EntityFactory.h"
#include "session/SaveFiles.h"
#include "worldgen/Grid.h"
#include "worldgen/WorldCache.h"
#include "worldgen/WorldMap.h"

#include "session/WorldFixture.h"
#include "support/CaptureSupport.h"
#include "support/FileSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

namespace {

class WorldSaveTest : public kjtest::WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        makeWorld();
        // The intro's world saves without a live player.
        addWorld(kWorld, "The River Country");
        impl().worldId = WorldId(kWorld);
        impl().worldSeed = 4711;
        impl().questStorage.questFlags.insert(kj::String("MetTheFerryman"));
        impl().terrain = fakeTerrain(); // never read by the save
    }
    void TearDown() override
    {
        if (world) {
            while (world->updateSave())
                std::this_thread::yield();
            impl().terrain = nullptr;
            impl().worldMap = nullptr;
            impl().entityFactory = nullptr;
        }
        WorldTest::TearDown();
    }
    static Terrain* fakeTerrain() { return reinterpret_cast<Terrain*>(&fakeTerrainByte); }

    NewWorld& addWorld(const char* identifier, const char* displayName)
    {
        kj::SharedPtr<NewWorld> record(new NewWorld);
        record->worldMap = kj::SharedPtr<WorldMap>(new WorldMap);
        WorldMap& map = *record->worldMap;
        map.worldId = WorldId(identifier);
        map.displayName = displayName;
        map.version = currentSaveVersion;
        map.heights = FloatGrid(16, 16, 0.25f);
        map.biomes = Grid16(16, 16);
        map.landscape = Grid16(16, 16);
        map.occupation = Grid16(16, 16);
        map.biomes.at(3, 4) = 7;
        map.fogOfWar.setSize(16, 16);
        map.fogOfWar.fill(true);
        map.fogOfWar.set(5, 6, false);
        map.timeOfDay = 13.5f;
        map.dayIndex = 2;
        record->entityFactory = kj::SharedPtr<EntityFactory>(
            new EntityFactory(impl().entityTemplates.get(), &config, &params, {64.0f, 64.0f}));
        *impl().generatedWorlds.insert(worldRecordKey(config.savePath, map.worldId), record) = record;
        if (!impl().worldMap) {
            impl().worldMap = record->worldMap.get();
            impl().entityFactory = record->entityFactory.get();
        }
        return *record;
    }
    void finishSave()
    {
        while (world->updateSave())
            std::this_thread::yield();
    }

    static constexpr const char* kWorld = "World-Intro-Bonfire-001";
    static inline char fakeTerrainByte = 0;
    WorldParams params;
};

TEST_F(WorldSaveTest, ASaveHoldsTheGameAndEveryWorldAndLeavesNothingElse)
{
    addWorld("Interior-Crypt", "The Crypt");
    ASSERT_TRUE(world->saveGame(true));
    finishSave();
    EXPECT_STREQ(world->takeSaveCaption().cStr(), "Saving 3.sav...");
    EXPECT_STREQ(world->takeSaveCaption().cStr(), "Saving completed.");
    EXPECT_TRUE(world->takeSaveCaption().isEmpty());

    const kj::Maybe<SaveHeaderAndData> save = readSaveHeaderAndData("Saves/3.sav");
    ASSERT_TRUE(save.hasValue());
    EXPECT_EQ(save->header.version, currentSaveVersion);
    EXPECT_EQ(save->header.worldSeed, 4711u);
    EXPECT_STREQ(save->header.areaName.cStr(), "The River Country");
    EXPECT_TRUE(save->data.questStorage.questFlags.contains(kj::String("MetTheFerryman")));
    EXPECT_TRUE(save->data.questStorage.questFlags.contains(kj::String("FirstSave")));
    EXPECT_TRUE(impl().questStorage.questFlags.contains(kj::String("FirstSave")));

    WorldGenContext genContext;
    genContext.worldId = WorldId(kWorld);
    WorldMap back;
    ASSERT_TRUE(loadWorldDataCache(config.savePath, genContext, back));
    EXPECT_STREQ(back.displayName.cStr(), "The River Country");
    EXPECT_FLOAT_EQ(back.timeOfDay, 13.5f);
    EXPECT_EQ(back.lastVisitedDayIndex, 0) << "the cache holds the map as it was when saved";
    ASSERT_TRUE(loadFogOfWarCache(config.savePath, genContext, back));
    EXPECT_FALSE(back.fogOfWar.get(5, 6));
    EXPECT_TRUE(back.fogOfWar.get(6, 6));

    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator("Saves")) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "3.sav" || name.find(".cache") != std::string::npos) << name;
        ++files;
    }
    EXPECT_EQ(files, 1 + 2 * 8) << "the save, and seven caches and the static entities per world";
    EXPECT_EQ(impl().worldMap->lastVisitedDayIndex, 2);
}

TEST_F(WorldSaveTest, NoSaveWithoutAWorldOrWhileAWorldJobRuns)
{
    impl().jobState.store(JobState::Running);
    EXPECT_FALSE(world->saveGame(true));
    impl().jobState.store(JobState::Idle);
    impl().terrain = nullptr;
    EXPECT_FALSE(world->saveGame(true));
    EXPECT_FALSE(std::filesystem::exists("Saves"));
    EXPECT_FALSE(impl().isSaving.load());
}

TEST_F(WorldSaveTest, AFailedSaveIsReportedAndTheOldSaveStays)
{
    ASSERT_TRUE(world->saveGame(true));
    finishSave();
    while (!world->takeSaveCaption().isEmpty()) {
    }
    const std::string old = kjtest::readFile("Saves/3.sav");
    // The marker cannot be written: a folder has its name.
    std::filesystem::create_directory("Saves/3.recover.write");
    impl().worldSeed = 99;
    kjtest::StderrCapture capture;
    EXPECT_TRUE(world->saveGame(true)) << "started; the thread finds the failure";
    finishSave();
    const std::string log = capture.take();
    EXPECT_NE(log.find("Saving failed!"), std::string::npos) << log;
    EXPECT_EQ(log.find("Saving completed"), std::string::npos) << log;
    EXPECT_STREQ(world->takeSaveCaption().cStr(), "Saving 3.sav...");
    EXPECT_STREQ(world->takeSaveCaption().cStr(), "Saving FAILED!");
    EXPECT_FALSE(impl().isSaving.load());
    EXPECT_EQ(kjtest::readFile("Saves/3.sav"), old);
}

TEST_F(WorldSaveTest, TheSaveThreadWritesTheStateOfTheCallWhileTheWorldGoesOn)
{
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(world->saveGame(true));
        // The main thread goes on with the world while the thread writes.
        for (int step = 0; step < 200; ++step) {
            impl().worldMap->timeOfDay = float(step);
            impl().worldMap->fogOfWar.set(step % 16, 2, false);
            impl().worldMap->displayName = kj::String::format("Changed %d", step);
        }
        finishSave();
        WorldGenContext genContext;
        genContext.worldId = WorldId(kWorld);
        WorldMap back;
        ASSERT_TRUE(loadWorldDataCache(config.savePath, genContext, back));
        EXPECT_FLOAT_EQ(back.timeOfDay, round == 0 ? 13.5f : 199.0f);
        impl().worldMap->displayName = "The River Country";
    }
}

} // namespace
