// The frame of the world: the frame multiplier, the intro's waiting periods, the credits roll,
// what the world draws, the closing texts and the grass-blocker discs as tables; the intro stage
// and the pause through World::update; the order of the scene's passes with a recording
// renderer.
#include "data/TextSequence.h"
#include "data/components/ComponentTypes.h"
#include "data/components/EnvironmentComponents.h"
#include "data/components/PlayerComponents.h"
#include "data/components/PortalComponents.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/render/Camera.h"
#include "game/SharedViews.h"
#include "game/State.h"
#include "session/ScenePasses.h"
#include "session/WorldDescription.h"
#include "session/WorldFixture.h"
#include "session/WorldFrame.h"
#include "session/WorldImpl.h"

#include "support/EntitySupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each row sets the inputs of one rule, and some add inputs of a later rule to show that the
// earlier one wins.
TEST(WorldFrameMultiplier, TheFirstRuleThatApplies)
{
    struct Case {
        const char* what;
        FrameMultiplierInputs in;
        float m;
    };
    // Starts from default inputs and applies the row's changes, so a row lists just what differs
    // from the neutral case, whose multiplier is 1.
    auto with = [](auto change) {
        FrameMultiplierInputs in;
        change(in);
        return in;
    };
    // The ending values fit a straight slide from 1 to 0.3 over 4 s: at 2 s, 1 - 0.7 * 2 / 4 =
    // 0.65, and the time scale of 3 has no effect. In the dream the factor and the time scale
    // multiply, 0.5 * 2 = 1. The cinematic factor counts only at time scale 1, so 2 with 0.5 stays
    // 2.
    const Case cases[] = {
        {"nothing", {}, 1.0f},
        {"the ending at 2 s", with([](auto& in) { in.endingTimer = 2.0f; in.timeScale = 3.0f; }), 0.65f},
        {"the ending from 4 s", with([](auto& in) { in.endingTimer = 9.0f; }), 0.3f},
        {"the ending under a screen", with([](auto& in) { in.endingTimer = 2.0f; in.isScreenOpen = true; }), 1.0f},
        {"the hurried hour", with([](auto& in) { in.hasPlayer = true; in.timeOfDayChangeTimer = 0.5f; }), 5.0f},
        {"the hurried hour in the dream",
         with([](auto& in) {
             // Both the hurried hour and the dream apply here; the result of 5 shows that the
             // hurried hour is tested first.
             in.hasPlayer = true;
             in.timeOfDayChangeTimer = 0.5f;
             in.isButterflyDream = true;
             in.butterflyFactor = 0.2f;
         }),
         5.0f},
        {"the dream", with([](auto& in) { in.isButterflyDream = true; in.butterflyFactor = 0.5f; in.timeScale = 2.0f; }),
         1.0f},
        {"the time scale skips the cinematic camera",
         with([](auto& in) { in.timeScale = 2.0f; in.cinematicMultiplier = 0.5f; }), 2.0f},
        {"the cinematic camera at scale 1", with([](auto& in) { in.cinematicMultiplier = 0.5f; }), 0.5f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(frameMultiplier(c.in), c.m) << c.what;
}

// A job that ends after 1 s is taken at 2 s; one still running then is looked at every 7 s.
TEST(WorldIntroWait, PeriodsOfTwoThenSevenSeconds)
{
    struct Case {
        const char* what;
        float finishesAt; // the job's end, seconds into the stage
        float leavesAt;   // the frame that moves the stage on
        int32_t periodsBefore;
    };
    // Periods end at 2, 9 and 16 s. A job done at 3 s has just missed the first look, so it is
    // taken at 9 s with one period counted; one done at 10 s waits until 16 s with two.
    const Case cases[] = {
        {"done after 1 s", 1.0f, 2.0f, 0},
        {"done after 3 s", 3.0f, 9.0f, 1},
        {"done after 10 s", 10.0f, 16.0f, 2},
    };
    for (const Case& c : cases) {
        IntroWait wait{0, 0, 0.0f};
        float t = 0.0f;
        bool left = false;
        int32_t periods = 0;
        // The limit of 30 s ends the loop even if the stage never moves on, and the test then
        // fails instead of hanging.
        while (!left && t < 30.0f) {
            // A quarter second is exact in binary, so the sums meet the period ends without
            // rounding error.
            t += 0.25f;
            // The count is saved before the call, because the call that leaves the stage sets it
            // to -1.
            periods = wait.periods;
            left = advanceIntroWait(wait, 0.25f, t >= c.finishesAt ? JobState::PortalReady : JobState::Running);
        }
        EXPECT_TRUE(left) << c.what;
        EXPECT_FLOAT_EQ(t, c.leavesAt) << c.what;
        EXPECT_EQ(periods, c.periodsBefore) << c.what;
        EXPECT_EQ(wait.stage, 1) << c.what;
        EXPECT_EQ(wait.periods, -1) << c.what;
    }
    // A failed job (Idle) keeps the stage waiting.
    IntroWait failed{0, 0, 0.0f};
    // 100 steps of 0.25 s make 25 s, past the period ends at 2, 9, 16 and 23 s, so the failed
    // state is met at several looks and not just at the first.
    for (int32_t i = 0; i < 100; ++i)
        EXPECT_FALSE(advanceIntroWait(failed, 0.25f, JobState::Idle));
    EXPECT_EQ(failed.stage, 0);
}

TEST(WorldCredits, AlphaAndPlacementOverAPeriod)
{
    struct Case {
        int32_t period;
        float t;
        int alpha;
    };
    // The first period fades in over 4 s, the second over 1 s. The fade-out runs from 5 to 7 s,
    // and the alpha stays 0 after that. Fractions are cut off, not rounded: at 6.5 s a quarter of
    // 255 is 63.75 and gives 63.
    const Case cases[] = {
        {1, 0.0f, 0},   {1, 2.0f, 127}, {1, 4.0f, 255}, {1, 5.0f, 255}, {1, 6.0f, 127},
        {1, 7.0f, 0},   {2, 0.5f, 127}, {2, 1.0f, 255}, {9, 6.5f, 63},  {17, 8.0f, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(int(creditAlpha(c.period, c.t)), c.alpha) << c.period << " at " << c.t;

    // Entries are numbered from 1 to 17; a number on either side of that range gives null, which a
    // caller must check before use.
    ASSERT_EQ(creditEntry(0), nullptr);
    ASSERT_EQ(creditEntry(18), nullptr);
    EXPECT_STREQ(creditEntry(1)->heading, "A GAME BY");
    EXPECT_STREQ(creditEntry(17)->heading, "IMPORT/EXPORT TOOLS");
    const CreditEntry& first = *creditEntry(1);
    // On a 1280 x 720 screen the heading starts at a quarter of the width (320) and 0.4 of the
    // height (288), with the names 40 lower. By 9 s it has moved 10 to the left, to 310, while the
    // names stand at 330.
    const CreditPlacement start = placeCredit(first, 0.0f, 1280.0f, 720.0f);
    const CreditPlacement end = placeCredit(first, 9.0f, 1280.0f, 720.0f);
    EXPECT_FLOAT_EQ(start.heading.x, 320.0f);
    EXPECT_FLOAT_EQ(start.heading.y, 288.0f);
    EXPECT_FLOAT_EQ(start.names.y, 328.0f);
    EXPECT_FLOAT_EQ(end.heading.x, 310.0f);
    EXPECT_FLOAT_EQ(end.names.x, 330.0f);
}

TEST(WorldDrawChoice, CreditsWaitingScreenOrTheWorld)
{
    struct Case {
        int32_t periods;
        bool hasWorld;
        JobState state;
        WorldDrawCase draws;
    };
    // Periods 0 to 17 draw the credits whether or not there is a world; 18 and -1, the value left
    // when the intro's wait ends, do not. After that the world is drawn only if it exists and the
    // job is not running. Period 0 counts as credits although creditEntry(0) is null.
    const Case cases[] = {
        {0, true, JobState::Running, WorldDrawCase::Credits},  {17, false, JobState::Running, WorldDrawCase::Credits},
        {18, false, JobState::Running, WorldDrawCase::Waiting}, {-1, false, JobState::Idle, WorldDrawCase::Waiting},
        {-1, true, JobState::Running, WorldDrawCase::Waiting},  {-1, true, JobState::Idle, WorldDrawCase::World},
        {-1, true, JobState::NewGameReady, WorldDrawCase::World},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chooseWorldDraw(c.periods, c.hasWorld, c.state), c.draws) << c.periods << " " << c.hasWorld;
}

TEST(WorldClosingTexts, TheDreamLineThenTheEnd)
{
    struct Case {
        float t;
        bool isTheEnd;
        int alpha;
    };
    // Each text fades in and out on its own, with a gap between them where the alpha is 0. Half
    // alpha becomes 128 here, so this conversion does not cut off like creditAlpha, which gives
    // 127.
    const Case cases[] = {{0.0f, false, 0},     {16.5f, false, 128}, {30.0f, false, 255}, {66.0f, false, 128},
                          {80.0f, false, 0},    {95.0f, true, 0},    {100.0f, true, 255}, {122.5f, true, 128},
                          {125.0f, true, 0}};
    for (const Case& c : cases) {
        const ClosingText text = closingText(c.t);
        EXPECT_EQ(text.isTheEnd, c.isTheEnd) << c.t;
        EXPECT_EQ(int(closingAlphaByte(text.alpha)), c.alpha) << c.t;
    }
}

// Counts the marked cells by adding them up, which works as long as a marked cell holds exactly 1;
// a disc that wrote another value would show up as a wrong count.
int32_t marked(const kj::Array<uint8_t>& mask)
{
    int32_t n = 0;
    for (uint8_t cell : mask)
        n += cell;
    return n;
}

TEST(WorldGrassBlocker, DiscsOfCells)
{
    struct Case {
        const char* what;
        kj::Vector3<float> position;
        float radius;
        int32_t cells;
    };
    // A disc reaching 3 cells each way has rows of 3, 5, 7, 7, 7, 5 and 3 cells, 37 in all.
    // Centred on the corner cell, only the quarter with rows of 4, 4, 3 and 2 is left, 13 cells.
    // Radius 0 still marks the centre, a negative radius nothing. A radius of 1e30 does not fit an
    // int32_t, so it has to be limited before it becomes a cell count; the result is the full 20 *
    // 20 = 400.
    const Case cases[] = {
        {"Q = 3 in the middle", {10.5f, 10.5f, 0.0f}, 3.0f, 37},
        {"clipped at the corner", {0.5f, 0.5f, 0.0f}, 3.0f, 13},
        {"radius 0: the centre cell", {5.5f, 5.5f, 0.0f}, 0.0f, 1},
        {"negative radius", {5.5f, 5.5f, 0.0f}, -1.0f, 0},
        {"outside the grid", {-50.0f, -50.0f, 0.0f}, 3.0f, 0},
        {"wider than the grid", {10.0f, 10.0f, 0.0f}, 1e30f, 400},
    };
    for (const Case& c : cases) {
        kj::Array<uint8_t> mask;
        // Each row gets its own zeroed mask, so marks from one disc cannot add to the count of the
        // next.
        mask.resize(20 * 20);
        for (uint8_t& cell : mask)
            cell = 0;
        markGrassBlocker(mask, 20, 20, 1.0f, 1.0f, c.position, c.radius);
        EXPECT_EQ(marked(mask), c.cells) << c.what;
    }
}

using WorldFrameTest = kjtest::WorldTest;

// Through World::update: the stage leaves 0 when the period ends with a result, waits for the
// captions in stage 1 and then sets the cinematic camera's flag.
TEST_F(WorldFrameTest, TheIntroStageWaitsForTheJobThenForTheCaptions)
{
    World& w = makeWorld();
    World::Impl& i = impl();
    bool caption = true;
    // The hook captures the flag by reference, so changing the variable later in the test changes
    // what the world sees.
    i.frameHooks.hasActiveCaption = [&] { return caption; };
    i.introStage = 0;
    i.introWaitPeriods = 0;
    i.jobState = JobState::Running;
    w.update(1.5f);
    EXPECT_EQ(i.introStage, 0);
    // The two updates add up to 2.5 s, past the first look at 2 s. The job is still running, so
    // the stage stays at 0 and a second period starts.
    w.update(1.0f);
    EXPECT_EQ(i.introWaitPeriods, 1) << "a second period began";
    i.jobState = JobState::PortalReady;
    // Marks the result as not yet taken, so the world still has it to collect at the next look.
    i.isJobCollectedByWorld = false;
    // 1.5 + 1.0 + 6.5 makes 9 s, exactly the end of the second period (2 + 7). This works only if
    // the 0.5 s beyond the first look counts towards the second period.
    w.update(6.5f);
    EXPECT_EQ(i.introStage, 1);
    EXPECT_EQ(i.introWaitPeriods, -1);
    w.update(0.1f);
    EXPECT_EQ(i.introStage, 1) << "a caption is shown";
    caption = false;
    w.update(0.1f);
    EXPECT_EQ(i.introStage, -1);
    EXPECT_TRUE(i.questStorage.questFlags.contains(kj::String("StartIntroCinematicCamera")));
    // The job state was set by hand with no job behind it, so it is put back to idle before
    // TearDown destroys the world.
    i.jobState = JobState::Idle;
}

// Waking from the intro's wait plays the waking text with the screen already dark.
TEST_F(WorldFrameTest, TheIntroWakesWithItsTextOnTheHeadsUpDisplay)
{
    World& w = makeWorld();
    World::Impl& i = impl();
    // The view is shared by the whole process, so an earlier test may have registered it already.
    if (shared::hudView.registrationIndex() < 0)
        kj::EntityDatabase::registerView(&shared::hudView);
    kj::Entity* entity = kj::EntityDatabase::getTransaction().createEntity(7, nullptr);
    entity->addComponent(kjtest::makeComponent(HUDComponent::s_typeId));
    kj::EntityDatabase::getTransaction().commit();
    TextSequence waking;
    waking.textSequence.emplace().text = "You wake on the shore.";
    // The pool is found by this id when the player wakes; it holds one sequence, so the choice of
    // text is certain.
    i.textSequences.textSequencePoolsById.insert(kj::String("WakeUpFromSamarkandDream"))->append(waking);

    i.introStage = 0;
    i.introWaitPeriods = 0;
    i.jobState = JobState::PortalReady;
    i.isJobCollectedByWorld = false;
    // The result is ready from the start, so the first look, at 2 s, already ends the wait, and
    // 2.5 s is enough.
    w.update(2.5f);
    ASSERT_EQ(i.introStage, 1);
    const HUDComponent& hud = *shared::hudView[0].hud;
    ASSERT_EQ(hud.textSequence.count(), 1);
    EXPECT_STREQ(hud.textSequence[0].text.cStr(), "You wake on the shore.");
    // A duration of 0 asks for the dark screen at once, with no fade before the text.
    EXPECT_EQ(hud.fadeOutRequestDuration, 0.0f);
    EXPECT_TRUE(hud.isSkipButtonRequested);
    i.jobState = JobState::Idle;
}

// Without a world the frame only keeps time: the game time grows, nothing runs.
TEST_F(WorldFrameTest, WithoutAWorldTheGameTimeGrowsAndNothingRuns)
{
    World& w = makeWorld();
    impl().timeScale = 2.0f;
    w.update(0.25f);
    w.update(0.25f);
    // Two frames of 0.25 s at time scale 2 give 2 * 0.5 = 1 s of game time. The bubble time
    // staying at 0 stands for the work that is left out without a world.
    EXPECT_FLOAT_EQ(impl().gameTime, 1.0f);
    EXPECT_EQ(impl().bubbleTimeValue, 0.0f);
}

// A plain state that records what the world hands it.
class RecordingScreen : public State {
public:
    void update(float step) override { updates.push_back(step); }
    void tick(float step) override { ticks.push_back(step); }
    void draw(float) override { ++draws; }
    // The screen does not ask for the world to go on, and the test below still expects it to get
    // its tick.
    bool keepsWorldRunning() override { return false; }
    std::vector<float> updates;
    std::vector<float> ticks;
    int draws = 0;
};

// The open screen gets the frame's update and its tick on world time; while it is open the mouse
// is free, without one it is captured.
TEST_F(WorldFrameTest, TheOpenScreenRunsOnWorldTimeAndFreesTheMouse)
{
    World& w = makeWorld();
    RecordingScreen* screen = new RecordingScreen;
    // The state manager's shared pointer now owns the screen. The raw pointer is good only until
    // the state is replaced further down, so the recorded values are read before that.
    context.stateManager->currentState = kj::SharedPtr<State>(screen);
    impl().timeScale = 0.5f;
    // Starts from the opposite value, so finding false later proves that the open screen released
    // the mouse.
    mouseCaptureRequested = true;
    w.updateScreens(0.1f, 0.0);
    w.update(0.1f);
    ASSERT_EQ(screen->updates.size(), 1u);
    // The update gets the plain frame step of 0.1, while the tick gets 0.1 * 0.5 = 0.05, scaled by
    // the time scale.
    EXPECT_FLOAT_EQ(screen->updates[0], 0.1f);
    ASSERT_EQ(screen->ticks.size(), 1u);
    EXPECT_FLOAT_EQ(screen->ticks[0], 0.05f);
    EXPECT_FALSE(mouseCaptureRequested);
    context.stateManager->currentState = kj::SharedPtr<State>();
    w.update(0.1f);
    EXPECT_TRUE(mouseCaptureRequested);
}

// The passes as the scene draw calls them.
class RecordingPasses : public ScenePasses {
public:
    // Keeps a reference to the caller's log, so the log has to live longer than the use of the
    // passes.
    explicit RecordingPasses(std::vector<std::string>& log) : m_log(log) {}
    void prepareParticles(const Camera&, float) override { m_log.push_back("particles"); }
    void fitShadowCameras(const PerspectiveCamera&, float range, const kj::Vector2<float>& min,
                          const kj::Vector2<float>& max, float) override
    {
        // Logs the range and the width of the bounds in x, both cut to whole numbers; a range of
        // 25 with bounds from -25 to 25 reads "25 50".
        m_log.push_back("shadow cameras " + std::to_string(int(range)) + " " + std::to_string(int(max.x - min.x)));
    }
    void renderMeshes(const Camera&, Terrain*, float) override { m_log.push_back("meshes"); }
    void beginGeometryBuffer(const Camera&) override { m_log.push_back("GBuffer"); }
    void cameraPass(const Camera&, int32_t kind, const ScenePassWater& water) override
    {
        m_log.push_back(std::string("pass ") + std::to_string(kind) + (water.geometry ? " water" : ""));
    }
    void beginShadowMap() override { m_log.push_back("ShadowMap"); }
    void deferredLighting(const Camera&, float, bool* reset) override
    {
        // Only reads the reset flag and leaves it as it is, so when the test finds the flag
        // cleared, the scene draw did it.
        m_log.push_back(std::string("lighting") + (*reset ? " reset" : ""));
    }
    void volumetric(const Camera&) override { m_log.push_back("volumetric"); }
    void postProcess(const Camera&, const char*, kj::FrameBuffer* target) override
    {
        m_log.push_back(target ? "post into target" : "post");
    }

private:
    std::vector<std::string>& m_log;
};

TEST_F(WorldFrameTest, TheScenesPassesInTheirOrder)
{
    makeWorld();
    World::Impl& i = impl();
    for (kj::EntityView* view : {static_cast<kj::EntityView*>(&shared::weatherView)})
        if (view->registrationIndex() < 0)
            kj::EntityDatabase::registerView(view);
    kj::Entity* weather = kj::EntityDatabase::getTransaction().createEntity(7, nullptr);
    for (uint32_t t : {WeatherComponent::s_typeId, PostProcessConfigComponent::s_typeId, FogComponent::s_typeId,
                       DirectionalLightComponent::s_typeId, CascadeShadowComponent::s_typeId,
                       ParticleGlobalForceComponent::s_typeId, ScreenTransitionComponent::s_typeId})
        weather->addComponent(kjtest::makeComponent(t));
    kj::EntityDatabase::getTransaction().commit();
    ASSERT_EQ(shared::weatherView.count(), 1);
    // Two shadow cameras are why "pass 0" appears twice after the shadow map begins.
    shared::weatherView[0].cascadeShadow->shadowCameras.resize(2);

    WorldDescription description;
    description.generatorParams.waterLevel = 3.0f;
    WorldModifier modifier;
    modifier.shadowMaxRange = 25.0f;
    // The modifier is looked up by the world's filename, so the key must be the same one that the
    // world under test carries.
    description.worldModifiers.insert(kj::String(i.worldId.filename), modifier);
    i.worldDescription = &description;
    // Without a water mesh the passes get no water geometry, so no entry in the expected log ends
    // in "water".
    i.waterPlane.mesh = kj::SharedPtr<kj::GeometryBase>();
    std::vector<std::string> log;
    i.scenePasses = new RecordingPasses(log);
    i.isRenderHistoryReset = true;
    PerspectiveCamera camera;
    i.activeCamera = &camera;

    i.drawScene(&camera, nullptr, false);
    // Particles are prepared and the shadow cameras fitted before the meshes are submitted. The
    // camera's pass fills the geometry buffer, the shadow passes follow, and lighting comes after
    // both because it reads their results. The width of 50 is twice the modifier's range of 25.
    const std::vector<std::string> order = {"particles", "shadow cameras 25 50", "meshes", "GBuffer", "pass 1",
                                            "ShadowMap", "pass 0", "pass 0", "lighting reset", "volumetric", "post"};
    EXPECT_EQ(log, order);
    EXPECT_FALSE(i.isRenderHistoryReset);

    // The configured range when the modifier keeps it; the portrait depth of field stays.
    modifier.shadowMaxRange = -1.0f;
    // Inserted again under the same key after the change; the second draw's range shows that the
    // new value replaces the old one. A negative range falls back to the configured 60, which
    // gives a width of 120.
    description.worldModifiers.insert(kj::String(i.worldId.filename), modifier);
    config.graphicsConfig.shadowMaxRange = 60.0f;
    // Emptied so that the indices below count from the start of the second draw: 1 is the shadow
    // fit and 8 the lighting, as in the list above.
    log.clear();
    i.drawScene(&camera, nullptr, true);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[1], "shadow cameras 60 120");
    // The first draw cleared the history flag, so this lighting pass runs without a reset.
    EXPECT_EQ(log[8], "lighting");
    const PostProcessConfigComponent& post = *shared::weatherView[0].postProcessConfig;
    EXPECT_FLOAT_EQ(post.dofFocalPlane, 3.8f);
    EXPECT_FLOAT_EQ(post.dofAperture, 24.0f);
    EXPECT_FLOAT_EQ(post.dofFarMaxCoc, 10.0f);

    // The description, the camera and the log are locals of this test, while the world lives on
    // until TearDown, so its pointers to them are dropped first.
    i.worldDescription = nullptr;
    i.activeCamera = nullptr;
    i.scenePasses = nullptr;
}

} // namespace
