/*
 * Drives the world's camera, pointer and intro water code without a renderer and checks what comes
 * out. A plain function set as the gameplay camera hook copies each update into a list at file
 * scope, and the camera test reads that list after calling the world directly. The pointer test
 * sends synthetic mouse events and then reads the HUD, both camera components and the player's
 * event queue. The remaining tests cover the water's rise rate, its rise during drawn frames, and
 * a world change request that may be taken a single time. The hook is global state, so the fixture
 * sets and clears it around each test.
 */
#include "simulation/camera/PlayerCamera.h"

#include "engine/app/InputEvent.h"
#include "game/GameConfig.h"

#include "../LiveWorldSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Kept outside the fixture because the hook function below has no fixture instance to reach. It
// outlives a test, so SetUp has to empty it.
std::vector<GameplayCameraUpdate> g_updates;

// Stores a copy, so the entries stay readable after the referenced update is gone.
void recordUpdate(kj::PhysicsContext*, float, const GameplayCameraUpdate& update) { g_updates.push_back(update); }

class PlayerCamera : public kjtest::LiveWorldTest {
protected:
    // The list is emptied before the hook is set, so index 0 is the test's own first update. The
    // world gets a pointer to the fixture's config, which lets a test change a setting later and
    // have the next call see it.
    void SetUp() override
    {
        LiveWorldTest::SetUp();
        g_updates.clear();
        setGameplayCameraUpdateHook(recordUpdate);
        world.gameConfig = &config;
    }
    // The hook goes first, so nothing is recorded while the base class tears the world down and
    // the next test starts without it.
    void TearDown() override
    {
        setGameplayCameraUpdateHook(nullptr);
        LiveWorldTest::TearDown();
    }
    // The position is written straight into the committed component, so it is in place before the
    // first camera update.
    kj::Entity* addPlayer(const kj::Vector3<float>& position = {})
    {
        kj::Entity* player = commitEntity({PlayerComponent::s_typeId, PlayerControlComponent::s_typeId,
                                           TransformComponent::s_typeId, InteractionComponent::s_typeId});
        component<TransformComponent>(player).position = position;
        return player;
    }
    static kj::InputEvent mouse(kj::MousePhase phase, kj::Point2i motion, kj::Point2i position = {})
    {
        kj::InputEvent event;
        event.type = kj::kInputMouse;
        event.mousePhase = phase;
        event.motion = motion;
        event.position = position;
        return event;
    }

    GameConfig config;
};

// The second argument asks for no easing and the third is passed on as the blend. The first call
// passes false and still expects no easing, because no camera had been placed yet; the second also
// passes false and eases; the third asks for it itself.
TEST_F(PlayerCamera, TheFirstPlacementNeverEasesAndAPendingTeleportSkipsTheUpdate)
{
    kj::Entity* player = addPlayer({1, 2, 3});
    world.updatePlayerCamera(0.1f, false, 1.0f);
    world.updatePlayerCamera(0.1f, false, 0.5f);
    world.updatePlayerCamera(0.1f, true, 0.0f);
    ASSERT_EQ(g_updates.size(), 3u);
    const bool expectedNoEasing[] = {true, false, true};
    const float expectedBlend[] = {1.0f, 0.5f, 0.0f};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(g_updates[i].noEasing, expectedNoEasing[i]) << i;
        EXPECT_EQ(g_updates[i].blend, expectedBlend[i]) << i;
        EXPECT_EQ(g_updates[i].fov, gameplayCameraFov);
    }
    EXPECT_TRUE(world.isPlayerCameraPlaced);
    EXPECT_EQ(world.playerPosition, kj::Vector3<float>(1, 2, 3));

    // A non-empty entrance name marks the teleport as pending. The hook must then stay silent, so
    // the count remains 3, while the new position still reaches the world.
    component<PlayerControlComponent>(player).teleportToEntrance = "Entrance_Altar";
    component<TransformComponent>(player).position = kj::Vector3<float>(4, 5, 6);
    world.updatePlayerCamera(0.1f, false, 1.0f);
    EXPECT_EQ(g_updates.size(), 3u);
    EXPECT_EQ(world.playerPosition, kj::Vector3<float>(4, 5, 6)) << "the position is still recorded";
}

// One table covers who gets a pointer event: the virtual cursor while a dialogue is open, the
// cameras on relative motion, or else the player's queue.
TEST_F(PlayerCamera, PointerEventsMoveTheCursorTurnTheCamerasOrGoToThePlayer)
{
    // In each row an event is either used or queued: expectedUsed is the return value, and
    // expectedQueued is 1 exactly where it is false. With a dialogue open, an absolute move counts
    // as used even without motion, but a relative one without motion does not.
    const struct {
        const char* what;
        kj::MousePhase phase;
        kj::Point2i motion;
        bool isDialogueOpen, isThirdControllable, invert;
        bool expectedUsed;
        float expectedThirdYaw, expectedThirdPitch, expectedFirstYaw, expectedFirstPitch;
        bool expectedCursor;
        int32_t expectedQueued;
    } cases[] = {
        {"look", kj::MousePhase::MoveRelative, {4, 2}, false, true, false, true, 2.0f, -1.0f, 2.0f, -1.0f, false, 0},
        {"inverted", kj::MousePhase::MoveRelative, {0, 2}, false, true, true, true, 0.0f, 1.0f, 0.0f, 1.0f, false, 0},
        {"third not controllable", kj::MousePhase::MoveRelative, {4, 0}, false, false, false, true, 0.0f, 0.0f, 2.0f,
         0.0f, false, 0},
        {"no motion", kj::MousePhase::MoveRelative, {0, 0}, false, true, false, false, 0, 0, 0, 0, false, 1},
        {"absolute move", kj::MousePhase::Move, {4, 2}, false, true, false, false, 0, 0, 0, 0, false, 1},
        {"dialogue cursor", kj::MousePhase::MoveRelative, {4, 2}, true, true, false, true, 0, 0, 0, 0, true, 0},
        {"dialogue absolute", kj::MousePhase::Move, {4, 2}, true, true, false, true, 0, 0, 0, 0, true, 0},
        {"dialogue no motion", kj::MousePhase::MoveRelative, {0, 0}, true, true, false, false, 0, 0, 0, 0, false, 1},
        {"dialogue absolute, no motion", kj::MousePhase::Move, {0, 0}, true, true, false, true, 0, 0, 0, 0, true, 0},
        {"button", kj::MousePhase::ButtonDown, {4, 2}, false, true, false, false, 0, 0, 0, 0, false, 1},
    };
    // With 0.5, a motion of (4, 2) gives yaw 4 * 0.5 = 2 and pitch -(2 * 0.5) = -1, or +1 when
    // inverted. These values are exact in binary, so the checks below can compare with EXPECT_EQ.
    config.sensitivityMouse = 0.5f;
    kj::Entity* player = addPlayer();
    kj::Entity* hud = commitEntity({HUDComponent::s_typeId});
    kj::Entity* third = commitEntity({CameraComponent::s_typeId, ThirdPersonCameraComponent::s_typeId});
    kj::Entity* first = commitEntity({CameraComponent::s_typeId, FirstPersonCameraComponent::s_typeId});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        config.invertMouseY = c.invert;
        HUDComponent& h = component<HUDComponent>(hud);
        // -1 means that no dialogue has the focus; 9 merely has to differ from it.
        h.questDialogFocusedEntity = c.isDialogueOpen ? 9 : -1;
        // Starts as true and with the cursor at the origin, so a case that moves the cursor shows
        // in both: the flag drops and the position becomes that of the event.
        h.isUsingGamePad = true;
        h.virtualCursorMousePosition = kj::Vector2<float>(0, 0);
        ThirdPersonCameraComponent& t = component<ThirdPersonCameraComponent>(third);
        // Yaw and pitch from the case before would otherwise carry over. The reset also overwrites
        // isControllableByPlayer, so that is set afterwards.
        t = ThirdPersonCameraComponent();
        t.isControllableByPlayer = c.isThirdControllable;
        FirstPersonCameraComponent& f = component<FirstPersonCameraComponent>(first);
        f = FirstPersonCameraComponent();
        PlayerControlComponent& control = component<PlayerControlComponent>(player);
        control.inputEvents.clear();

        // The position is the same in all cases and unlike any motion in the table, so the cursor
        // check proves that the cursor takes the event's position and not its motion.
        const kj::InputEvent event = mouse(c.phase, c.motion, {300, 200});
        EXPECT_EQ(world.handlePointerEvent(event, nullptr), c.expectedUsed);
        EXPECT_EQ(t.yawMouse, c.expectedThirdYaw);
        EXPECT_EQ(t.pitchMouse, c.expectedThirdPitch);
        EXPECT_EQ(f.yawMouse, c.expectedFirstYaw);
        EXPECT_EQ(f.pitchMouse, c.expectedFirstPitch);
        EXPECT_EQ(h.virtualCursorMousePosition == kj::Vector2<float>(300, 200), c.expectedCursor);
        EXPECT_EQ(h.isUsingGamePad, !c.expectedCursor);
        EXPECT_EQ(control.inputEvents.count(), c.expectedQueued);
    }
    // An event with its previous state queues one record that keeps both.
    kj::InputEvent companion = mouse(kj::MousePhase::ButtonUp, {0, 0});
    // The last table row left a queued button event, which would make the count 2.
    component<PlayerControlComponent>(player).inputEvents.clear();
    EXPECT_FALSE(world.handlePointerEvent(mouse(kj::MousePhase::ButtonDown, {0, 0}), &companion));
    ASSERT_EQ(component<PlayerControlComponent>(player).inputEvents.count(), 1);
    EXPECT_TRUE(bool(component<PlayerControlComponent>(player).inputEvents[0].previous));
}

TEST(IntroWater, RisesFastThenSlowsThenSpeedsUp)
{
    const struct {
        float level, expected;
    } cases[] = {{0.0f, 1.0f}, {6.8f, 1.0f}, {6.9f, 0.525f}, {7.0f, 0.05f}, {10.0f, 0.125f},
                 {13.0f, 0.2f}, {14.0f, 0.4f}, {15.0f, 0.6f}, {40.0f, 0.6f}};
    for (const auto& c : cases)
        EXPECT_NEAR(introWaterRiseRate(c.level), c.expected, 1e-5f) << c.level;
}

// Both conditions are needed, the intro world and the wake-up flag; the second and third rows each
// lack one. At level 0 the rate is 1, so a frame of 0.1 seconds raises the water to 0.1.
TEST_F(PlayerCamera, TheIntroWaterRisesOnlyInTheIntroAfterTheWakeUp)
{
    const struct {
        const char* world;
        bool isAwake;
        float expectedLevel;
    } cases[] = {{"World-Intro-Bonfire-001", true, 0.1f}, {"World-Intro-Bonfire-001", false, 0.0f},
                 {"Overworld", true, 0.0f}};
    kj::Entity* water = commitEntity({WaterComponent::s_typeId});
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.world << c.isAwake);
        map.worldId = WorldId(c.world);
        // The flag set by an earlier row would otherwise still count as awake.
        quests.questFlags.clear();
        if (c.isAwake)
            quests.questFlags.insert(kj::String("WakeSleepingPlayerUp"));
        world.waterLevel = 0.0f;
        // A value the world's level does not take here: if it is still -5 afterwards, the
        // component was left alone; if the water rose, the component must equal the world's level.
        component<WaterComponent>(water).waterLevel = -5.0f;
        world.updateDrawnFrame(0.1f, 1.0f);
        EXPECT_NEAR(world.waterLevel, c.expectedLevel, 1e-6f);
        EXPECT_EQ(component<WaterComponent>(water).waterLevel, c.expectedLevel > 0.0f ? world.waterLevel : -5.0f);
    }
}

TEST_F(PlayerCamera, AWorldChangeIsHandedOutOnce)
{
    WorldChangeRequest request;
    request.entrance = "Entrance_Campfire";
    world.pendingWorldChange = request;
    // Taking the request also empties the pending one, so the second call below returns nothing
    // and the same change cannot start twice.
    kj::Maybe<WorldChangeRequest> taken = world.takeWorldChangeRequest();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->entrance, "Entrance_Campfire");
    EXPECT_FALSE(world.pendingWorldChange);
    EXPECT_FALSE(world.takeWorldChangeRequest());
}

} // namespace
