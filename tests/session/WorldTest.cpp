// The world object: construction with the game's own templates, a failed template load, and the
// order of the teardown.
#include "session/World.h"

#include "engine/entity/EntityDatabase.h"
#include "session/NewWorld.h"
#include "session/WorldFailure.h"
#include "session/WorldImpl.h"
#include "session/WorldFixture.h"
#include "simulation/EntitySounds.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using kjtest::WorldTest;

TEST_F(WorldTest, MadeWithTheModsTemplatesAndDestroyed)
{
    World& w = makeWorld();
    World::Impl& i = impl();
    EXPECT_TRUE(w.errorMessage().isEmpty()) << w.errorMessage().cStr();
    ASSERT_NE(i.entityTemplates.get(), nullptr);
    for (const char* name : {"ClearDusk", "RainFront", "StreetLantern"})
        EXPECT_NE(i.entityTemplates->getTemplate(name), nullptr) << name;
    EXPECT_EQ(i.entityTemplates->getTemplate("Sheep"), nullptr) << "a file the mod does not name";

    EXPECT_EQ(w.jobState(), JobState::Idle);
    EXPECT_FALSE(w.hasFinishedJob());
    EXPECT_EQ(i.publishedWorld.load(), nullptr);
    EXPECT_EQ(i.world, &w);
    EXPECT_EQ(i.context, &context);
    ASSERT_NE(i.particles.get(), nullptr);
    EXPECT_FALSE(i.particles->atlas().hasValue()) << "no graphics hub here";
    ASSERT_NE(i.physics.get(), nullptr);
    EXPECT_EQ(i.weather.get(), nullptr) << "made when a world is installed";
    EXPECT_EQ(i.bubbleTimeValue, 0.0f);
    EXPECT_FLOAT_EQ(i.timeScale, 1.0f);
    EXPECT_FLOAT_EQ(i.freeCamera.speed, 7.0f);
    EXPECT_FLOAT_EQ(i.freeCamera.sensitivity, 0.5f);
    EXPECT_FLOAT_EQ(i.freeCamera.baseSpeed, 5.0f);
    EXPECT_EQ(i.worldId.identifier, "World");
    EXPECT_EQ(i.worldId.filename, "World");
    EXPECT_EQ(i.introStage, -1);
    EXPECT_EQ(i.introWaitPeriods, -1);
    EXPECT_FALSE(i.isJobCollectedByWorld);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&i) % 16, 0u);

    // The weather of an installed world goes with the world.
    i.weather = new WeatherSystem(*i.entityTemplates, "ClearDusk", 9, TimeParams());
    EXPECT_NE(kj::EntityDatabase::findEntity(9), nullptr);
    world.reset();
    EXPECT_EQ(kj::EntityDatabase::findEntity(9), nullptr);
}

// A template file that does not parse leaves the world without templates and with the failure
// text: the save's name in the frame, no world piece, the parser's message naming the file.
TEST_F(WorldTest, ATemplateFileThatFailsToParse)
{
    writeArchive("ClearDusk {\n    WeatherComponent { smoothDuration = \n");
    World& w = makeWorld();
    EXPECT_EQ(impl().entityTemplates.get(), nullptr);
    const std::string text = w.errorMessage().cStr();
    EXPECT_EQ(text.rfind("<<  3  >>\n\nFAILED:\n", 0), 0u) << text;
    EXPECT_EQ(text.find("WORLD"), std::string::npos) << text;
    EXPECT_NE(text.find("Environment.txt"), std::string::npos) << text;

    EXPECT_FALSE(w.startNewGame());
    EXPECT_EQ(w.jobState(), JobState::Idle);
    EXPECT_EQ(impl().jobThread.get(), nullptr);
}

// A file the mod names but the archive lacks fails the load the same way.
TEST_F(WorldTest, AMissingTemplateFile)
{
    config.modConfig.entityFiles.append(kj::String("Entities/Missing.txt"));
    World& w = makeWorld();
    EXPECT_EQ(impl().entityTemplates.get(), nullptr);
    EXPECT_NE(std::string(w.errorMessage().cStr()).find("Entities/Missing.txt"), std::string::npos)
        << w.errorMessage().cStr();
}

// Reloading replaces the library and forgets the generated worlds.
TEST_F(WorldTest, ReloadingTheTemplatesForgetsTheGeneratedWorlds)
{
    makeWorld();
    World::Impl& i = impl();
    const kj::EntityTemplateLibrary* first = i.entityTemplates.get();
    i.generatedWorlds.insert(kj::String("Saves/3-World-.cache"), kj::SharedPtr<NewWorld>(new NewWorld));
    i.loadEntityTemplates();
    ASSERT_NE(i.entityTemplates.get(), nullptr);
    EXPECT_NE(i.entityTemplates.get(), first);
    EXPECT_EQ(i.generatedWorlds.count(), 0);
}

// The teardown joins a running save and a running job before anything else goes, then releases
// the world in the documented order.
TEST_F(WorldTest, TeardownJoinsTheThreadsFirstAndReleasesInOrder)
{
    makeWorld();
    World::Impl& i = impl();
    std::mutex mutex;
    std::vector<std::string> steps;
    const auto record = [&](const char* step) {
        std::lock_guard<std::mutex> lock(mutex);
        steps.push_back(step);
    };
    std::promise<void> teardownStarted;
    std::shared_future<void> started = teardownStarted.get_future().share();
    ASSERT_TRUE(i.startJobThread([&, started] {
        started.wait();
        record("job done");
    }));
    // A save running at the same time: it must be joined too (a joinable thread that is deleted
    // ends the process).
    i.isSaving = true;
    i.saveThread = new std::thread([&] {
        record("save done");
        i.isSaving = false;
    });
    i.teardownHook = [&, first = true](const char* step) mutable {
        record(step);
        if (first)
            teardownStarted.set_value();
        first = false;
    };
    world.reset();
    const std::vector<std::string> expected = {
        "save done", "join saveThread", "job done", "join jobThread", "discard background jobs", "delete bubble",
        "clear terrain", "release map texture", "clear audio world flags", "clear entity database", "jobThread", "saveThread",
        "entityTemplates", "weather", "particles", "generatedWorlds", "physics",
    };
    EXPECT_EQ(steps, expected);
}

TEST_F(WorldTest, TheEntitySoundsStartOverWithEveryWorld)
{
    makeWorld();
    soundIndexByEntityName.insert(kj::String("Wolf"), 2);
    soundIndexByEntityName.insert(kj::String("Owl"), 1);
    impl().destroyCurrentWorld();
    EXPECT_EQ(soundIndexByEntityName.count(), 0);
}

} // namespace
