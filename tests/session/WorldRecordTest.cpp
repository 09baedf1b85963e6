// Creating a world record on the job thread: the object name mapping chosen from the seed or
// named by the save, the interior story generator, the refused world identifiers, and the game's
// seed that the main thread writes to the user configuration.
#include "engine/core/Exception.h"
#include "game/DataArchive.h"
#include "game/DataPaths.h"
#include "game/UserConfig.h"
#include "session/NewWorld.h"
#include "session/WorldDescription.h"
#include "session/WorldRecordFixture.h"
#include "session/WorldImpl.h"
#include "worldgen/WorldMap.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

class WorldRecordTest : public kjtest::WorldRecordFixture {
protected:
    // A record of the world, as the job thread makes it.
    kj::AutoPtr<NewWorld> create(const char* name, uint32_t seed, const char* mapping = "")
    {
        World::Impl& w = impl();
        w.worldId = WorldId(kj::String(name));
        w.worldSeed = seed;
        w.objectNameMappingType = mapping;
        w.errorMessage = kj::String();
        return kj::AutoPtr<NewWorld>(w.createWorldRecord(config, kj::String(name)));
    }
    static std::string mappedTree(const NewWorld& record)
    {
        const kj::String* tree = record.genContext.storyGenerator->nameMapping.find(kj::String("Tree"));
        return tree ? tree->cStr() : "";
    }
};

TEST_F(WorldRecordTest, TheSameSeedChoosesTheSameMapping)
{
    std::set<std::string> chosen;
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
        kj::AutoPtr<NewWorld> first = create("Interior-Hut", seed);
        kj::AutoPtr<NewWorld> second = create("Interior-Hut", seed);
        ASSERT_TRUE(first && second) << impl().errorMessage.cStr();
        EXPECT_EQ(mappedTree(*first), mappedTree(*second)) << seed;
        EXPECT_NE(mappedTree(*first), "");
        EXPECT_EQ(first->genContext.objectNameMapping, "");
        EXPECT_EQ(first->genContext.seed, second->genContext.seed);
        chosen.insert(mappedTree(*first));
    }
    // The draw depends on the seed: eight seeds do not all land on one mapping.
    EXPECT_GT(chosen.size(), 1u);
}

TEST_F(WorldRecordTest, ANamedMappingIsUsedOrTheCreationFails)
{
    kj::AutoPtr<NewWorld> record = create("Interior-Hut", 7, "Autumn");
    ASSERT_TRUE(record) << impl().errorMessage.cStr();
    EXPECT_EQ(mappedTree(*record), "Tree-Red");
    EXPECT_EQ(record->genContext.objectNameMapping, "Autumn");

    EXPECT_FALSE(create("Interior-Hut", 7, "Summer"));
    EXPECT_EQ(impl().errorMessage, "<<  3  >>\n\nCREATING WORLD \"Interior-Hut\" FAILED:\n"
                                   "Interior-Hut.txt: Can't find object name mapping for \"Summer\"!");
}

TEST_F(WorldRecordTest, TheRecordIsFilledForItsWorld)
{
    kj::AutoPtr<NewWorld> record = create("Barn-Interior-Loft", 11);
    ASSERT_TRUE(record) << impl().errorMessage.cStr();
    const WorldGenContext& g = record->genContext;
    ASSERT_TRUE(record->description && record->worldMap && record->brushes && g.biomeTable);
    EXPECT_TRUE(g.storyGenerator->isInterior);
    EXPECT_TRUE(g.storyGenerator->nameMapping.isEmpty());
    EXPECT_EQ(g.storyGenerator, record->description->storyGenerator);
    EXPECT_EQ(g.worldMap, record->worldMap.get());
    EXPECT_EQ(g.fogOfWarCellSize, 4.0f);
    EXPECT_EQ(g.worldId.identifier, "Barn-Interior-Loft");
    EXPECT_EQ(g.seed, record->description->generatorParams.worldGen->computeSeed(g.worldId, 11));
    EXPECT_EQ(g.generatorParams, &record->description->generatorParams);

    kj::AutoPtr<NewWorld> shed = create("Shed", 11);
    ASSERT_TRUE(shed) << impl().errorMessage.cStr();
    EXPECT_FALSE(shed->genContext.storyGenerator->isInterior);
}

TEST_F(WorldRecordTest, IdentifiersThatLeaveTheirFolderAreRefused)
{
    for (const char* name : {"../../Config/User", "Saves\\1", "Interior-..", "Worlds/Shed"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(create(name, 1));
        EXPECT_NE(std::string(impl().errorMessage.cStr()).find("CREATING WORLD"), std::string::npos);
        EXPECT_NE(std::string(impl().errorMessage.cStr()).find("Invalid world name"), std::string::npos);
    }
    // The identifier is checked as well as the file name.
    World::Impl& w = impl();
    w.worldId = WorldId(kj::String("Shed"));
    w.worldId.identifier = "Shed/../../x";
    EXPECT_FALSE(kj::AutoPtr<NewWorld>(w.createWorldRecord(config, kj::String("Shed"))));
}

TEST_F(WorldRecordTest, AFailedDescriptionGivesTheCreatingText)
{
    EXPECT_FALSE(create("Interior-Missing", 1));
    EXPECT_EQ(std::string(impl().errorMessage.cStr()).rfind("<<  3  >>\n\nCREATING WORLD \"Interior-Missing\" FAILED:\n", 0),
              0u)
        << impl().errorMessage.cStr();
}

// The job thread leaves the seed; the main thread writes the configuration once, on collection.
TEST_F(WorldRecordTest, TheSeedIsSavedByTheMainThread)
{
    config.worldSeed = 5;
    kj::AutoPtr<NewWorld> record = create("Shed", 1234);
    ASSERT_TRUE(record);
    EXPECT_EQ(config.worldSeed, 5);
    EXPECT_FALSE(std::filesystem::exists(dir.file(kUserConfigPath)));

    impl().saveConfigSeed();
    EXPECT_EQ(config.worldSeed, 1234);
    ASSERT_TRUE(std::filesystem::exists(dir.file(kUserConfigPath)));
    GameConfig loaded;
    loadUserConfig(loaded);
    EXPECT_EQ(loaded.worldSeed, 1234);

    // Nothing is pending any more: a second call leaves the file alone.
    std::filesystem::remove(dir.file(kUserConfigPath));
    impl().saveConfigSeed();
    EXPECT_FALSE(std::filesystem::exists(dir.file(kUserConfigPath)));
}

// A new game's job that creates the world "Shed" with seed 99 and publishes it.
void createShed(World* world)
{
    World::Impl& w = world->impl();
    w.worldId = WorldId(kj::String("Shed"));
    w.worldSeed = 99;
    kj::SharedPtr<NewWorld> record(w.createWorldRecord(*w.context->config, kj::String("Shed")));
    if (!record) {
        w.failJob("no record", false);
        return;
    }
    w.generatedWorlds.insert(worldRecordKey(w.context->config->savePath, w.worldId), record);
    w.publishWorld(record.get(), JobState::NewGameReady);
}

TEST_F(WorldRecordTest, CollectingTheJobSavesTheSeed)
{
    impl().newGameJob = &createShed;
    ASSERT_TRUE(world->startNewGame());
    impl().joinJobThread();
    ASSERT_EQ(world->jobState(), JobState::NewGameReady) << impl().errorMessage.cStr();
    EXPECT_FALSE(std::filesystem::exists(dir.file(kUserConfigPath)));
    world->collectFinishedJob();
    EXPECT_EQ(config.worldSeed, 99);
    GameConfig loaded;
    loadUserConfig(loaded);
    EXPECT_EQ(loaded.worldSeed, 99);
}

// With the pool's free list empty, the creation adds one block and takes its first object.
TEST_F(WorldRecordTest, AnEmptyPoolGetsABlockWhoseFirstObjectIsUsed)
{
    using Pool = kj::ObjectPoolAllocated<PooledStoryGenerator, 256>;
    std::vector<void*> taken;
    while (Pool::freeListHead())
        taken.push_back(Pool::operator new(sizeof(PooledStoryGenerator)));
    kj::AutoPtr<NewWorld> record = create("Shed", 3);
    ASSERT_TRUE(record) << impl().errorMessage.cStr();
    EXPECT_EQ(static_cast<void*>(record->description->storyGenerator), Pool::chunkListHead());
    for (void* object : taken)
        Pool::operator delete(object);
}

} // namespace
