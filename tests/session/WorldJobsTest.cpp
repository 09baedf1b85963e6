// The world's jobs: a job of the test's own publishes or fails, the job state through every
// transition, the failure of the thread start, the job and physics threads together, and frames
// that run while a job builds its world.
#include "session/World.h"

#include "data/QuestStorage.h"
#include "data/components/HudComponents.h"
#include "data/components/InteractionComponent.h"
#include "data/components/PlayerComponents.h"
#include "data/components/TransformComponents.h"
#include "engine/core/Exception.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "game/DataPaths.h"
#include "game/SharedViews.h"
#include "game/State.h"
#include "session/NewWorld.h"
#include "session/WorldImpl.h"
#include "session/WorldFixture.h"
#include "worldgen/WorldMap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <system_error>
#include <thread>

namespace {

using kjtest::WorldTest;

// What the test's job bodies do; the bodies are plain functions, so they find it here.
std::function<void(World::Impl&)> g_job;

void runTestJob(World* world)
{
    g_job(world->impl());
}

// A job body that files a record of one world map under its key and publishes it.
NewWorld* fileRecord(World::Impl& w, const char* identifier)
{
    kj::SharedPtr<NewWorld> record(new NewWorld);
    record->worldMap = kj::SharedPtr<WorldMap>(new WorldMap);
    record->genContext.worldId = WorldId(identifier);
    w.generatedWorlds.insert(worldRecordKey(w.context->config->savePath, record->genContext.worldId), record);
    return record.get();
}

class WorldJobsTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        makeWorld();
        impl().newGameJob = &runTestJob;
    }
    void TearDown() override
    {
        WorldTest::TearDown();
        g_job = nullptr;
    }
    // Waits for the job thread to end (no timing: it is joined).
    void finishJob() { impl().joinJobThread(); }
};

TEST_F(WorldJobsTest, ANewGameJobPublishesItsWorldAndTheMainThreadInstallsIt)
{
    config.modConfig = ModConfig();
    buildDataPathTable(nullptr);
    NewWorld* published = nullptr;
    g_job = [&](World::Impl& w) {
        published = fileRecord(w, "World-Trevinor");
        w.publishWorld(published, JobState::NewGameReady);
    };
    ASSERT_TRUE(world->startNewGame());
    finishJob();
    EXPECT_EQ(world->jobState(), JobState::NewGameReady);
    EXPECT_TRUE(world->hasFinishedJob());
    EXPECT_EQ(impl().publishedWorld.load(), published);
    EXPECT_EQ(impl().generatedWorlds.count(), 1);
    EXPECT_NE(impl().generatedWorlds.find(kj::String("Saves/3-World-Trevinor-.cache")), nullptr);
    // The start read "Mod.txt" again and built the data paths from it.
    EXPECT_EQ(config.modConfig.entityFiles.count(), 3);
    ASSERT_NE(getDataPaths(), nullptr);
    EXPECT_EQ(getDataPaths()->textureDirectories[0], "Mods/Trevinor/Textures");

    world->collectFinishedJob();
    EXPECT_EQ(world->jobState(), JobState::Idle);
    EXPECT_EQ(impl().publishedWorld.load(), nullptr);
    EXPECT_EQ(impl().worldMap, published->worldMap.get());
}

// A failing job publishes nothing, leaves no world and shows its text, framed with the save's name
// and the current world's file name.
TEST_F(WorldJobsTest, AFailingJobShowsItsText)
{
    struct Case {
        const char* name;
        std::function<void(World::Impl&)> body;
        const char* message;
    };
    const Case cases[] = {
        {"its own check", [](World::Impl& w) { w.failJob("Entrance \"Gate\" not found", true); },
         "Entrance \"Gate\" not found"},
        {"an exception", [](World::Impl& w) {
             fileRecord(w, "World-Intro");
             throw kj::Exception("Unable to create player entity");
         },
         "Unable to create player entity"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_job = c.body;
        impl().newGameJob = &runTestJob;
        impl().worldMap = reinterpret_cast<WorldMap*>(&config); // stands for an installed world
        ASSERT_TRUE(world->startNewGame());
        finishJob();
        EXPECT_EQ(world->jobState(), JobState::Idle);
        EXPECT_EQ(impl().publishedWorld.load(), nullptr);
        EXPECT_EQ(impl().worldMap, nullptr);
        EXPECT_EQ(std::string(world->errorMessage().cStr()),
                  std::string("<<  3  >>\n\nWORLD \"World\" FAILED:\n") + c.message);
    }
}

// 4 -> 3 at a start, 3 -> 0..2 when the job publishes, a waiting result dropped by the next
// start, 3 -> 4 when the job fails, 0..2 -> 4 when collected; collecting with nothing ready does
// nothing.
TEST_F(WorldJobsTest, TheJobStateFollowsItsTable)
{
    struct Step {
        JobState result; // published by the job, or Idle for a failure
        bool collect;
    };
    const Step steps[] = {
        {JobState::NewGameReady, false}, // left waiting: the next start drops it
        {JobState::LoadReady, true},
        {JobState::Idle, false},
        {JobState::PortalReady, true},
    };
    world->collectFinishedJob();
    EXPECT_EQ(world->jobState(), JobState::Idle);
    for (const Step& step : steps) {
        SCOPED_TRACE(int(step.result));
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        g_job = [&, released](World::Impl& w) {
            released.wait();
            if (step.result == JobState::Idle)
                w.failJob("Error loading the world", false);
            else
                w.publishWorld(fileRecord(w, "World-Trevinor"), step.result);
        };
        ASSERT_TRUE(world->startNewGame());
        EXPECT_EQ(world->jobState(), JobState::Running);
        EXPECT_FALSE(world->hasFinishedJob());
        EXPECT_EQ(impl().publishedWorld.load(), nullptr) << "a waiting result is dropped";
        world->collectFinishedJob(); // nothing while the job runs
        EXPECT_EQ(world->jobState(), JobState::Running);
        release.set_value();
        finishJob();
        EXPECT_EQ(world->jobState(), step.result);
        EXPECT_EQ(impl().publishedWorld.load() != nullptr, step.result != JobState::Idle);
        if (step.collect) {
            world->collectFinishedJob();
            EXPECT_EQ(world->jobState(), JobState::Idle);
            EXPECT_NE(impl().worldMap, nullptr);
        }
    }
}

std::thread* failingThreadStart(std::function<void()>)
{
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                            "thread creation failed");
}

// A thread that cannot be made leaves the world Idle with the failure shown, not Running for good;
// the next start works.
TEST_F(WorldJobsTest, AFailedThreadStartReturnsToIdleWithTheError)
{
    g_job = [](World::Impl& w) { w.publishWorld(fileRecord(w, "World-Trevinor"), JobState::NewGameReady); };
    impl().threadStart = &failingThreadStart;
    EXPECT_FALSE(world->startNewGame());
    EXPECT_EQ(world->jobState(), JobState::Idle);
    EXPECT_EQ(impl().jobThread.get(), nullptr);
    const std::string text = world->errorMessage().cStr();
    EXPECT_EQ(text.rfind("<<  3  >>\n\nWORLD \"World\" FAILED:\n", 0), 0u) << text;
    EXPECT_NE(text.find("thread creation failed"), std::string::npos) << text;

    impl().threadStart = &World::Impl::startThread;
    ASSERT_TRUE(world->startNewGame());
    finishJob();
    EXPECT_EQ(world->jobState(), JobState::NewGameReady);
}

// The main thread sees the job's result through the job state alone (no join), reads what the job
// wrote, steps the physics the job set up and destroys the world: clean under ThreadSanitizer.
TEST_F(WorldJobsTest, CreateRunAndDestroyAcrossTheJobAndPhysicsThreads)
{
    g_job = [](World::Impl& w) {
        NewWorld* record = fileRecord(w, "World-Trevinor");
        record->worldMap->displayName = "Trevinor";
        w.worldSeed = 1234;
        w.physics->createScene(kj::Vector3<float>(64, 64, 32), kj::Vector3<float>(0, 0, -20));
        w.publishWorld(record, JobState::NewGameReady);
    };
    ASSERT_TRUE(world->startNewGame());
    for (int i = 0; i < 100000 && world->jobState() == JobState::Running; ++i)
        std::this_thread::yield();
    ASSERT_EQ(world->jobState(), JobState::NewGameReady);
    world->collectFinishedJob();
    ASSERT_NE(impl().worldMap, nullptr);
    EXPECT_EQ(impl().worldMap->displayName, "Trevinor");
    EXPECT_EQ(impl().worldSeed, 1234u);
    ASSERT_TRUE(impl().physics->hasScene());
    for (int step = 0; step < 3; ++step) {
        impl().physics->startSimulation(1.0f / 60.0f);
        impl().physics->finishSimulation();
    }
    world.reset();
}

// Frames run while a job builds its world, as after the first installation (a new game from the
// pause screen, a load): the job's player is paused and its HUD focused on a speaker with a
// caption up, and the intro waits for its captions to end. None of it is the frame's while the
// job runs: the pause does not run down, the focus stays, no flag is set and the mouse stays
// captured. The job then fails; the world it built is destroyed on the main thread when the frame
// joins the job. Clean under ThreadSanitizer.
TEST_F(WorldJobsTest, FramesWhileAJobBuildsItsWorldLeaveThatWorldAlone)
{
    for (kj::EntityView* view : {static_cast<kj::EntityView*>(&shared::playerView),
                                 static_cast<kj::EntityView*>(&shared::hudView)})
        if (view->registrationIndex() < 0)
            kj::EntityDatabase::registerView(view);
    std::promise<void> built;
    std::atomic<bool> released{false};
    float pauseSeen = 0.0f;
    int32_t focusSeen = 0;
    bool flagSeen = false;
    g_job = [&](World::Impl& w) {
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        kj::Entity* player = transaction.createEntity(1, "Player");
        for (kj::ComponentBase* component :
             {static_cast<kj::ComponentBase*>(new PlayerComponent()), static_cast<kj::ComponentBase*>(new PlayerControlComponent()),
              static_cast<kj::ComponentBase*>(new TransformComponent()), static_cast<kj::ComponentBase*>(new InteractionComponent())})
            player->addComponent(kj::AutoPtr<kj::ComponentBase>(component));
        kj::Entity* hudEntity = transaction.createEntity(2, "Hud");
        hudEntity->addComponent(kj::AutoPtr<kj::ComponentBase>(new HUDComponent()));
        transaction.commit();
        PlayerControlComponent& control = *kj::EntityDatabase::findEntity(1)->getComponent<PlayerControlComponent>();
        HUDComponent& hud = *kj::EntityDatabase::findEntity(2)->getComponent<HUDComponent>();
        control.gamePauseTimer = 5.0f;
        hud.questDialogFocusedEntity = 7;
        hud.fadeOutRequestDuration = 0.0f;
        built.set_value();
        // The job goes on working on its world while the frames run.
        while (!released.load()) {
            control.timeOfDayChangeTimer = 0.0f;
            hud.isUsingGamePad = false;
            flagSeen = flagSeen || w.questStorage.questFlags.contains(kj::String("StartIntroCinematicCamera"));
            std::this_thread::yield();
        }
        pauseSeen = control.gamePauseTimer;
        focusSeen = hud.questDialogFocusedEntity;
        w.failJob("Entrance \"Gate\" not found", true);
    };
    // Captions come and go: the intro's check finds none, the mouse's check finds one.
    int32_t captionChecks = 0;
    impl().frameHooks.hasActiveCaption = [&] { return ++captionChecks % 2 == 0; };
    impl().introStage = 1;
    mouseCaptureRequested = true;
    ASSERT_TRUE(world->startNewGame());
    built.get_future().wait();
    for (int frame = 0; frame < 20; ++frame) {
        world->update(0.1f);
        EXPECT_TRUE(mouseCaptureRequested) << "no dialogue of the job's HUD frees the mouse";
    }
    released = true;
    while (world->jobState() == JobState::Running)
        std::this_thread::yield();
    EXPECT_FLOAT_EQ(pauseSeen, 5.0f);
    EXPECT_EQ(focusSeen, 7);
    EXPECT_FALSE(flagSeen);
    EXPECT_EQ(captionChecks, 0);
    EXPECT_NE(kj::EntityDatabase::findEntity(1), nullptr) << "the failed world waits for the main thread";

    world->update(0.1f);
    EXPECT_EQ(impl().jobThread.get(), nullptr);
    EXPECT_EQ(kj::EntityDatabase::findEntity(1), nullptr);
    EXPECT_EQ(kj::EntityDatabase::findEntity(2), nullptr);
    EXPECT_EQ(std::string(world->errorMessage().cStr()),
              "<<  3  >>\n\nWORLD \"World\" FAILED:\nEntrance \"Gate\" not found");
}

// A screen that starts a new game in its tick (as the pause screen does): the rest of that
// frame leaves the new job's world alone too.
TEST_F(WorldJobsTest, AJobThatAScreenStartsInItsTickIsLeftAloneByTheRestOfTheFrame)
{
    if (shared::hudView.registrationIndex() < 0)
        kj::EntityDatabase::registerView(&shared::hudView);
    std::promise<void> built;
    std::shared_future<void> isBuilt = built.get_future().share();
    std::atomic<bool> released{false};
    int32_t focusSeen = 0;
    g_job = [&](World::Impl& w) {
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        transaction.createEntity(2, "Hud")->addComponent(kj::AutoPtr<kj::ComponentBase>(new HUDComponent()));
        transaction.commit();
        HUDComponent& hud = *kj::EntityDatabase::findEntity(2)->getComponent<HUDComponent>();
        hud.questDialogFocusedEntity = 7;
        hud.fadeOutRequestDuration = 0.0f;
        built.set_value();
        while (!released.load())
            std::this_thread::yield();
        focusSeen = hud.questDialogFocusedEntity;
        w.failJob("Error creating a new world", false);
    };
    struct NewGameScreen : State {
        World* world = nullptr;
        std::shared_future<void> isBuilt;
        bool isStarted = false;
        void tick(float) override
        {
            if (isStarted)
                return;
            isStarted = true;
            EXPECT_TRUE(world->startNewGame());
            isBuilt.wait();
        }
    };
    auto* screen = new NewGameScreen;
    screen->world = world.get();
    screen->isBuilt = isBuilt;
    context.stateManager->currentState = kj::SharedPtr<State>(screen);
    impl().frameHooks.hasActiveCaption = [] { return true; };
    world->update(0.1f);
    released = true;
    finishJob();
    EXPECT_TRUE(screen->isStarted);
    context.stateManager->currentState = kj::SharedPtr<State>();
    EXPECT_EQ(focusSeen, 7);
}

} // namespace
