// The story's effects: the butterfly dream's numbers and the fences' drift, the song ending's
// light and marks, the intro's grey, the store's achievements, and the two endings that leave
// the world through World::update.
#include "data/components/ComponentTypes.h"
#include "engine/app/RecordingStoreRuntime.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/GameDirectory.h"
#include "game/UserConfig.h"
#include "session/StoryEffects.h"
#include "session/WorldFixture.h"
#include "session/WorldFrame.h"
#include "session/WorldImpl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

namespace {

// Checks the story functions first with hand-picked heights, times and flags, then the same
// effects as a world drives them. The Achievements tests run updateAchievements against a
// recording store and share the global statsStoreTimer with it. The world tests set quest flags
// and the ending timer by hand, run an update, and look at what reached the hooks, the
// configuration file and the entity components. Tests that create entities clear the entity
// database at their end, because it is shared and the next test uses the same ids.
TEST(ButterflyDream, TheWorldRunsByThePlayersHeight)
{
    struct Case {
        float z, factor;
    };
    // The factor is 0.65 at both 0 and 45, falls to 0.45 at 55 and climbs to 1 at 85. The rows at
    // 50 and 70 lie halfway along the two slopes: (0.65 + 0.45) / 2 = 0.55 and (0.45 + 1) / 2 =
    // 0.725. The row at 100 shows that the climb stops at 1.
    const Case cases[] = {{0.0f, 0.65f}, {45.0f, 0.65f}, {50.0f, 0.55f}, {55.0f, 0.45f},
                          {70.0f, 0.725f}, {85.0f, 1.0f}, {100.0f, 1.0f}};
    for (const Case& c : cases) {
        EXPECT_NEAR(butterflyAltitudeFactor(c.z), c.factor, 1e-6f) << c.z;
        // The frame multiplier is the factor at the world's time scale.
        FrameMultiplierInputs in;
        in.isButterflyDream = true;
        in.butterflyFactor = butterflyAltitudeFactor(c.z);
        in.timeScale = 2.0f;
        EXPECT_NEAR(frameMultiplier(in), 2.0f * c.factor, 1e-6f) << c.z;
    }
    struct Picture {
        float z, sharpness, heat;
    };
    // Sharpness rises from 0.2 to 1 while heat distortion falls from 11 to 10. Height 80 catches
    // both halfway, at 0.6 and 10.5; 60 and 75 share the same values, so the change must not start
    // before 75.
    const Picture pictures[] = {{60.0f, 0.2f, 11.0f}, {75.0f, 0.2f, 11.0f}, {80.0f, 0.6f, 10.5f}, {90.0f, 1.0f, 10.0f}};
    for (const Picture& p : pictures) {
        EXPECT_NEAR(butterflyPostProcess(p.z).sharpness, p.sharpness, 1e-5f) << p.z;
        EXPECT_NEAR(butterflyPostProcess(p.z).heatDistortIntensity, p.heat, 1e-5f) << p.z;
    }
}

float distanceFrom(const kj::Vector3<float>& centre, const kj::Vector3<float>& p)
{
    return std::hypot(p.x - centre.x, p.y - centre.y);
}

// The turn of an orientation about z, degrees.
float yawOf(const kj::Quaternion& q)
{
    return q.getYawDegrees();
}

TEST(ButterflyDream, TheFencesCircleFirstThenDriftAndSpin)
{
    // The fence starts 50 from the centre, along +x. The turn for this step is 5 * 0.1 = 0.5
    // degrees and the outward push 0.1; this early only the turn may show, so the radius stays 50.
    FenceDrift drift{{100.0f, 100.0f, 0.0f}, 5.0f * 0.1f, 0.1f, 5.0f, 40.0f};
    kj::Vector3<float> position{150.0f, 100.0f, 0.0f};
    kj::Quaternion orientation;
    driftFence(drift, position, orientation);
    EXPECT_NEAR(distanceFrom(drift.centre, position), 50.0f, 1e-3f) << "only along the circle before 10 s";
    EXPECT_NEAR(std::fabs(std::atan2(position.y - 100.0f, position.x - 100.0f)) * 180.0f / float(M_PI), 0.5f, 1e-3f);
    EXPECT_NEAR(std::fabs(yawOf(orientation)), 0.5f, 1e-3f) << "spin factor 1";

    // From 40 s: pushed by the full step on the ground, spun ten times as fast.
    drift.scaledTime = 40.0f;
    // Position and orientation go back to the start because driftFence changes both in place;
    // otherwise the first step's turn would be added to the second.
    position = {150.0f, 100.0f, 0.0f};
    orientation = kj::Quaternion();
    driftFence(drift, position, orientation);
    EXPECT_NEAR(distanceFrom(drift.centre, position), 50.1f, 1e-3f);
    EXPECT_NEAR(std::fabs(yawOf(orientation)), 5.0f, 1e-3f);

    // A player high up holds them back to a tenth; a fence from 70 up does not move out.
    drift.playerZ = 60.0f;
    position = {150.0f, 100.0f, 0.0f};
    driftFence(drift, position, orientation);
    EXPECT_NEAR(distanceFrom(drift.centre, position), 50.01f, 1e-3f);
    // The player's height is still 60, so without the fence's own height limit the result would be
    // 50.01 again, outside the tolerance of 0.001.
    position = {150.0f, 100.0f, 70.0f};
    driftFence(drift, position, orientation);
    EXPECT_NEAR(distanceFrom(drift.centre, position), 50.0f, 1e-3f);
}

TEST(SongEnding, LightAndGreyAtSeventySeconds)
{
    const SongEndingLighting light = songEndingLighting(70.0f);
    EXPECT_NEAR(light.directLight, 0.6f, 1e-5f);
    // 70 s lies 8 s after 62 s, where direct light is still checked at full. The lights fade at
    // different rates: by now direct light has lost 0.4, ambient 8/15 (leaving about 0.467) and
    // fog 0.32.
    EXPECT_NEAR(light.ambientLight, 1.0f - 8.0f / 15.0f, 1e-5f);
    EXPECT_NEAR(light.fog, 0.68f, 1e-5f);
    EXPECT_FLOAT_EQ(light.monochromaticity, 1.0f);
    EXPECT_FLOAT_EQ(songEndingLighting(6.0f).monochromaticity, 0.0f);
    EXPECT_NEAR(songEndingLighting(11.5f).monochromaticity, 0.5f, 1e-6f);
    EXPECT_FLOAT_EQ(songEndingLighting(62.0f).directLight, 1.0f);
    EXPECT_FLOAT_EQ(songEndingLighting(90.0f).fog, 0.0f);

    struct Mark {
        float t;
        const char* flag;
    };
    // A mark holds from its time until the next one begins. The rows 1.8 and 1.9, and 139.9 and
    // 140, sit on either side of a change; before the first mark the function gives null.
    const Mark marks[] = {{1.8f, nullptr}, {1.9f, "EndingDontBlink"}, {5.0f, "EndingCloseEyes"},
                          {139.9f, "EndingCloseEyes"}, {140.0f, "EndingSongEnds"}};
    for (const Mark& m : marks) {
        const char* flag = songEndingMark(m.t);
        EXPECT_STREQ(flag ? flag : "", m.flag ? m.flag : "") << m.t;
    }
}

TEST(IntroGrey, FullUntilTheIntroStartsThenGoneInFiveSeconds)
{
    // Until the intro has started the time is ignored: 3 s would otherwise give 1 - 3/5 = 0.4.
    // Once started, 2.5 s gives 1 - 2.5/5 = 0.5, and 9 s is held at 0 instead of reaching -0.8.
    EXPECT_FLOAT_EQ(introMonochromaticity(false, 3.0f), 1.0f);
    EXPECT_FLOAT_EQ(introMonochromaticity(true, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ(introMonochromaticity(true, 2.5f), 0.5f);
    EXPECT_FLOAT_EQ(introMonochromaticity(true, 9.0f), 0.0f);
}

// The store is registered by address, so TearDown takes it out before the member is destroyed. The
// timer is global and outlives a test, so SetUp resets it; a leftover value would shift the next
// test's 300 s store point.
class Achievements : public testing::Test {
protected:
    void SetUp() override
    {
        store.init();
        kj::setStoreRuntime(&store);
        statsStoreTimer = 0.0f;
    }
    void TearDown() override { kj::setStoreRuntime(nullptr); }

    kj::RecordingStoreRuntime store;
    kj::Set<kj::String> flags;
    kj::Array<kj::String> endingsSeen;
};

TEST_F(Achievements, EachIsSetOnceAndStoredInTheFrameThatSetsIt)
{
    flags.insert(kj::String("WitchAwoken"));
    flags.insert(kj::String("SomethingElse"));
    endingsSeen.append(kj::String("GusAwakeEnding"));
    // With this one already unlocked, QueenStandsAtGrave costs a read but sets nothing. Hence the
    // counts below: three reads, yet only two achievements set.
    store.unlocked.append(kj::String("ACHIEVEMENT_BONFIRE"));
    flags.insert(kj::String("QueenStandsAtGrave")); // unlocked on an earlier run

    updateAchievements(0.016f, flags, endingsSeen);
    ASSERT_EQ(store.achievements.count(), 2);
    EXPECT_STREQ(store.achievements[0].cStr(), "ACHIEVEMENT_WITCH_FREE");
    EXPECT_STREQ(store.achievements[1].cStr(), "ACHIEVEMENT_GUS_AWAKE");
    EXPECT_EQ(store.stores, 1);
    EXPECT_EQ(store.achievementReads, 3) << "only those whose flag or ending is there";

    for (int32_t i = 0; i < 5; ++i)
        updateAchievements(0.016f, flags, endingsSeen);
    EXPECT_EQ(store.achievements.count(), 2);
    EXPECT_EQ(store.stores, 1) << "nothing new, nothing stored";
}

TEST_F(Achievements, TheTimerStoresEveryFiveMinutesAndAnUnreadableOneWaits)
{
    store.readable = false;
    flags.insert(kj::String("WitchAwoken"));
    updateAchievements(299.0f, flags, endingsSeen);
    EXPECT_EQ(store.achievements.count(), 0);
    EXPECT_EQ(store.stores, 0);
    // 299 + 2 = 301 passes 300 and stores even though no achievement was set. The timer then goes
    // to 0, not to the 1 s left over.
    updateAchievements(2.0f, flags, endingsSeen);
    EXPECT_EQ(store.stores, 1) << "past 300 s";
    EXPECT_FLOAT_EQ(statsStoreTimer, 0.0f);
    store.readable = true;
    updateAchievements(0.0f, flags, endingsSeen);
    EXPECT_EQ(store.achievements.count(), 1);
}

// With the store off the song ending still records its endings; a later run with the store sets
// their achievements.
TEST_F(Achievements, EndingsSeenWithTheStoreOffUnlockOnALaterRun)
{
    store.shutdown();
    flags.insert(kj::String("IngridAsleepEnding"));
    flags.insert(kj::String("CoboldEnding")); // no story ending: not recorded from the flags
    // 400 s would pass the 300 s mark at once if the timer ran, so the zero store count and the
    // zero timer both show that this call leaves the store alone.
    updateAchievements(400.0f, flags, endingsSeen);
    recordStoryEndings(flags, endingsSeen);
    recordStoryEndings(flags, endingsSeen);
    EXPECT_EQ(store.achievementReads, 0);
    EXPECT_EQ(store.stores, 0);
    ASSERT_EQ(endingsSeen.count(), 1);
    EXPECT_STREQ(endingsSeen[0].cStr(), "IngridAsleepEnding");
    EXPECT_FLOAT_EQ(statsStoreTimer, 0.0f) << "the timer stands while the store is off";

    store.init();
    updateAchievements(0.016f, kj::Set<kj::String>(), endingsSeen);
    ASSERT_EQ(store.achievements.count(), 1);
    EXPECT_STREQ(store.achievements[0].cStr(), "ACHIEVEMENT_INGRID_ASLEEP");
}

std::vector<int32_t> g_closes;
void recordClose(int32_t frames)
{
    g_closes.push_back(frames);
}

int32_t g_newGames = 0;
// Runs as the new game job: it counts the call and ends through failJob instead of building a
// world. The count is read after joinJobThread, once the job's thread is done with it.
void countNewGame(World* world)
{
    ++g_newGames;
    world->impl().failJob("stopped", false);
}

int32_t g_menus = 0;
void countMenu(GameContext&)
{
    ++g_menus;
}

// Gives each test a new world whose close, main menu and new game hooks lead to the recorders
// above. The counters are cleared after makeWorld, so nothing that happens while the world is made
// is counted.
class WorldEndings : public kjtest::WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        makeWorld();
        g_closes.clear();
        g_newGames = 0;
        g_menus = 0;
        context.closeWindowFaded = &recordClose;
        context.mainMenuOpener = &countMenu;
        impl().newGameJob = &countNewGame;
    }
    void setFlag(const char* flag) { impl().questStorage.questFlags.insert(kj::String(flag)); }
    std::filesystem::path configFile() const { return std::filesystem::path(gameDirectory().cStr()) / kUserConfigPath; }
};

// 13 s after the cobolds end the world the configuration is written and the close posted, once:
// a close posted again in each frame would restart the fade and never close.
TEST_F(WorldEndings, TheFinalEndingClosesOnceAtThirteenSeconds)
{
    setFlag("FinalCoboldEndsTheWorld");
    // 12.99 + 0.005 = 12.995 s stays short of 13; the next step of 0.01 gives 13.005 and crosses
    // it.
    impl().endingTimer = 12.99f;
    world->update(0.005f);
    EXPECT_TRUE(g_closes.empty());
    EXPECT_FALSE(std::filesystem::exists(configFile()));

    world->update(0.01f);
    EXPECT_EQ(g_closes, std::vector<int32_t>{500});
    ASSERT_TRUE(std::filesystem::exists(configFile()));
    ASSERT_EQ(config.endingsSeen.count(), 1);
    EXPECT_STREQ(config.endingsSeen[0].cStr(), "CoboldEnding");

    // With the file removed, a second write in the next ten frames would bring it back and be
    // seen.
    std::filesystem::remove(configFile());
    for (int32_t i = 0; i < 10; ++i)
        world->update(0.016f);
    EXPECT_EQ(g_closes.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(configFile())) << "written once";
    EXPECT_EQ(config.endingsSeen.count(), 1);
}

TEST_F(WorldEndings, TheSongEndingsEndRecordsTheEndingsAndStartsOver)
{
    setFlag("EndingSongEnds");
    setFlag("GusOutwardEnding");
    setFlag("WoldomyrAwakeEnding");
    // One of the two endings is already in the list, so a count of 2 rather than 3 shows that only
    // the new one was appended.
    config.endingsSeen.append(kj::String("GusOutwardEnding"));
    impl().endingTimer = 150.0f;
    impl().gameTime = 0.0f;
    world->update(0.016f);
    ASSERT_EQ(config.endingsSeen.count(), 2);
    EXPECT_STREQ(config.endingsSeen[1].cStr(), "WoldomyrAwakeEnding");
    ASSERT_TRUE(std::filesystem::exists(configFile())) << "written at once, not only at a quit";
    GameConfig read;
    loadUserConfig(read);
    ASSERT_EQ(read.endingsSeen.count(), 2);
    EXPECT_STREQ(read.endingsSeen[1].cStr(), "WoldomyrAwakeEnding");
    EXPECT_FLOAT_EQ(impl().endingTimer, 0.0f);
    EXPECT_EQ(g_menus, 1);
    EXPECT_TRUE(impl().isNewGameBehindMainMenu) << "the new world keeps the menu over it";
    impl().joinJobThread();
    EXPECT_EQ(g_newGames, 1);
    EXPECT_FLOAT_EQ(impl().gameTime, 0.0f) << "nothing after the endings runs in that frame";
}

using WorldDream = WorldEndings;

// In the dream the world runs by the player's height and the player and the camera slow down.
TEST_F(WorldDream, TheWorldRunsByThePlayersHeightAndThePlayerSlows)
{
    registeredView(shared::playerView);
    registeredView(shared::cameraView);
    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    kj::Entity* player = transaction.createEntity(1, "PlayerButterfly_Dream");
    // The casts give the braced list a single element type; five different pointer types would not
    // compile in this loop. Each raw pointer is then handed to an AutoPtr, which owns it.
    for (kj::ComponentBase* component :
         {static_cast<kj::ComponentBase*>(new PlayerComponent()), static_cast<kj::ComponentBase*>(new PlayerControlComponent()),
          static_cast<kj::ComponentBase*>(new TransformComponent()), static_cast<kj::ComponentBase*>(new InteractionComponent()),
          static_cast<kj::ComponentBase*>(new CharacterMotionComponent())})
        player->addComponent(kj::AutoPtr<kj::ComponentBase>(component));
    kj::Entity* camera = transaction.createEntity(2, "Camera");
    camera->addComponent(kj::AutoPtr<kj::ComponentBase>(new CameraComponent()));
    camera->addComponent(kj::AutoPtr<kj::ComponentBase>(new ThirdPersonCameraComponent()));
    transaction.commit();
    shared::playerView[0].transform->position.z = 50.0f;
    shared::playerView[0].characterMotion->walkSpeed = 4.0f;
    ThirdPersonCameraComponent& rig = *shared::cameraView[0].thirdPersonCamera;
    rig.defaultDistance = 5.35f;
    rig.yaw = 0.0f;

    impl().timeScale = 2.0f;
    impl().gameTime = 0.0f;
    world->update(1.0f);
    EXPECT_TRUE(impl().isPlayerButterflyDream);
    EXPECT_NEAR(impl().gameTime, 1.1f, 1e-5f) << "0.55 at height 50, at the time scale of 2";
    EXPECT_NEAR(shared::playerView[0].characterMotion->walkSpeed, 4.0f * 0.85f, 1e-5f);
    EXPECT_NEAR(rig.defaultDistance, 5.35f - 4.0f * 0.15f, 1e-5f);
    // The target is -180 + 20 = -160, far from the start at 0, so the limit decides. It counts the
    // plain 1 s of the frame; the scaled 1.1 s would give -5.5.
    EXPECT_NEAR(rig.yaw, -5.0f, 1e-5f) << "towards the heading (-180 facing +x) plus 20, at most 5 degrees a second";
    kj::EntityDatabase::clear();
}

// The timeline at 70 s on the weather, the speakers and the dialogue window.
TEST_F(WorldEndings, TheSongEndingsTimelineAtSeventySeconds)
{
    registeredView(shared::weatherView);
    registeredView(shared::hudView);
    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    kj::Entity* weather = transaction.createEntity(1, "Weather");
    for (kj::ComponentBase* component :
         {static_cast<kj::ComponentBase*>(new WeatherComponent()), static_cast<kj::ComponentBase*>(new PostProcessConfigComponent()),
          static_cast<kj::ComponentBase*>(new FogComponent()), static_cast<kj::ComponentBase*>(new DirectionalLightComponent()),
          static_cast<kj::ComponentBase*>(new CascadeShadowComponent()),
          static_cast<kj::ComponentBase*>(new ParticleGlobalForceComponent()),
          static_cast<kj::ComponentBase*>(new ScreenTransitionComponent())})
        weather->addComponent(kj::AutoPtr<kj::ComponentBase>(component));
    kj::Entity* speaker = transaction.createEntity(2, "Ferryman");
    speaker->addComponent(kj::AutoPtr<kj::ComponentBase>(new DialogueComponent()));
    NameComponent* name = new NameComponent();
    name->name = "Old Tobin";
    speaker->addComponent(kj::AutoPtr<kj::ComponentBase>(name));
    transaction.createEntity(3, "Hud")->addComponent(kj::AutoPtr<kj::ComponentBase>(new HUDComponent()));
    transaction.commit();

    setFlag("EndingSongStarts");
    // 69.5 + 0.5 = 70 s, so the light values must equal those of songEndingLighting(70) tested
    // above. Calling updateStoryEffects directly leaves out the rest of the world's update.
    impl().endingTimer = 69.5f;
    impl().updateStoryEffects(0.5f);
    const ScreenTransitionComponent& fades = *shared::weatherView[0].screenTransition;
    EXPECT_NEAR(fades.directLightIntensity, 0.6f, 1e-5f);
    EXPECT_NEAR(fades.ambientLightIntensity, 1.0f - 8.0f / 15.0f, 1e-5f);
    // Point lights and particles have no value of their own in this check; both are expected to
    // match the ambient fade.
    EXPECT_NEAR(fades.pointLightIntensity, 1.0f - 8.0f / 15.0f, 1e-5f);
    EXPECT_NEAR(fades.particleIntensity, 1.0f - 8.0f / 15.0f, 1e-5f);
    EXPECT_NEAR(fades.fogIntensity, 0.68f, 1e-5f);
    EXPECT_FLOAT_EQ(shared::weatherView[0].postProcessConfig->monochromaticity, 1.0f);
    EXPECT_TRUE(kj::EntityDatabase::findEntity(2)->getComponent<NameComponent>()->name.isEmpty());
    const HUDComponent& hud = *shared::hudView[0].hud;
    EXPECT_FLOAT_EQ(hud.questDialogOpacity, 0.0f);
    EXPECT_FLOAT_EQ(hud.questDialogNpcTextAnchor.x, 0.4f);
    EXPECT_FLOAT_EQ(hud.questDialogNpcTextAnchor.y, 0.8f);
    EXPECT_TRUE(impl().questStorage.questFlags.contains(kj::String("EndingCloseEyes")));
    kj::EntityDatabase::clear();
}

} // namespace
