/*
 * Drives whole frames through world.update() and checks what they leave on the components, the
 * world and its hooks. The hour clock and the rule for holding still are tested first as plain
 * functions, then as parts of a frame. Tick rules and hooks are replaced by recorders, so texts,
 * moves and sounds become lists of names. A frame collects the physics step that an earlier one
 * started, so physical results arrive late. The dream tests place the player, run a frame and read
 * the exit value and the request to change worlds; a waiting request blocks further exits, so it
 * is cleared between cases.
 */
#include "simulation/FrameDriver.h"
#include "simulation/camera/CinematicCameras.h"

#include "world/WorldOriginatorParams.h"

#include "LiveWorldSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Ordinary time adds tickDt x multiplier x 24 / durationOfDay hours: 8 + 1 x 2 x 24 / 100 = 8.48.
// While the timer is above 0, the clock adds speed x fullDt instead and fullDt comes off the
// timer: 10 + 3 x 0.5 = 11.5, and the timer goes from 2 to 1.5.
TEST(HourOfDay, RollsOverIntoTheNextDayOnce)
{
    const struct {
        // tickDt can be 0 in a held-still world while fullDt goes on, and the fast-forward uses
        // fullDt. In its longest row 23 + 30 x 1 = 53 hours lands on 5 and starts a single day,
        // though two midnights are passed.
        float hour, multiplier, tickDt, durationOfDay, timer, speed, fullDt;
        float expectedHour, expectedTimer;
        int32_t expectedDays;
    } cases[] = {
        {8.0f, 1.0f, 1.0f, 100.0f, 0.0f, 0.0f, 1.0f, 8.24f, 0.0f, 0},
        {8.0f, 2.0f, 1.0f, 100.0f, 0.0f, 0.0f, 1.0f, 8.48f, 0.0f, 0},
        {23.9f, 1.0f, 0.2f, 24.0f, 0.0f, 0.0f, 0.2f, 0.1f, 0.0f, 1},   // 23.9 + 0.2 hours
        {8.0f, 1.0f, 0.0f, 100.0f, 0.0f, 0.0f, 1.0f, 8.0f, 0.0f, 0},   // held still
        {23.0f, 1.0f, 0.0f, 100.0f, 1.0f, 30.0f, 1.0f, 5.0f, 0.0f, 1}, // fast-forward past days: one day
        {10.0f, 1.0f, 5.0f, 100.0f, 2.0f, 3.0f, 0.5f, 11.5f, 1.5f, 0}, // the fast-forward wins over tickDt
        {10.0f, 1.0f, 0.0f, 100.0f, -1.0f, 3.0f, 0.5f, 10.0f, -1.0f, 0}, // a spent timer does nothing
        {10.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 10.0f, 0.0f, 0},     // a day of no length stops the clock
        {10.0f, 1.0f, 1.0f, -5.0f, 0.0f, 0.0f, 1.0f, 10.0f, 0.0f, 0},
        {23.0f, 1.0f, 25.0f, 24.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0},  // exactly 24 stays 24... see below
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hour << " + " << c.tickDt << " (timer " << c.timer << ")");
        WorldMap map;
        map.timeOfDay = c.hour;
        map.timeOfDayStepMultiplier = c.multiplier;
        // Starting from 3 and not 0 shows that the index is raised by one and not set.
        map.dayIndex = 3;
        PlayerControlComponent control;
        control.timeOfDayChangeTimer = c.timer;
        control.timeOfDayChangeSpeed = c.speed;
        advanceHourOfDay(map, c.durationOfDay, &control, c.tickDt, c.fullDt);
        // This row is compared with the literals below: 23 + 25 x 24 / 24 = 48, two whole days
        // from midnight.
        if (c.tickDt == 25.0f) {
            // 23 + 25 hours wraps to 0 and starts one day.
            EXPECT_NEAR(map.timeOfDay, 0.0f, 1e-4f);
            EXPECT_EQ(map.dayIndex, 4);
            continue;
        }
        EXPECT_NEAR(map.timeOfDay, c.expectedHour, 1e-4f);
        EXPECT_NEAR(control.timeOfDayChangeTimer, c.expectedTimer, 1e-6f);
        EXPECT_EQ(map.dayIndex, 3 + c.expectedDays);
    }
}

// The world is held while the HUD has a focused dialogue entity (-1 means none), or while fadeKeep
// is above 0 and fadeOut is not. So fadeOut -0.1 with fadeKeep 0.5 holds, but fadeOut 0.5 with
// fadeKeep 1 does not, as the fade is still under way.
TEST(HoldingStill, ADialogueOrADarkScreenHoldsTheWorld)
{
    const struct {
        int32_t dialogue; // the HUD's focused dialogue entity; -2 for no HUD
        float fadeOut, fadeKeep;
        bool expected;
    } cases[] = {
        {-2, 0.0f, 0.0f, false}, {-1, 0.0f, 0.0f, false}, {5, 0.0f, 0.0f, true},  {-1, 0.0f, 1.0f, true},
        {-1, -0.1f, 0.5f, true}, {-1, 0.5f, 1.0f, false}, {-1, 0.0f, -0.1f, false}, {-2, 0.0f, 2.0f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dialogue << " " << c.fadeOut << " " << c.fadeKeep);
        HUDComponent hud;
        hud.questDialogFocusedEntity = c.dialogue;
        HudFadeState fade;
        fade.fadeOut = c.fadeOut;
        fade.fadeKeep = c.fadeKeep;
        // The marker -2 becomes a null HUD, where the fade alone decides: fadeKeep 2 still holds
        // the world.
        EXPECT_EQ(isWorldHeldStill(c.dialogue == -2 ? nullptr : &hud, fade), c.expected);
    }
}

// Records the dt of each tick through a rule put in the Cycling slot, so tickSteps tells both how
// many ticks ran and how long they were.
class FrameDriver : public kjtest::LiveWorldTest {
protected:
    void SetUp() override
    {
        LiveWorldTest::SetUp();
        world.tickRules[TickRule::Cycling] = [this](TickContext& tick) { tickSteps.push_back(tick.dt); };
        // The tests set the player's quest areas themselves.
        world.tickRules[TickRule::SpawnersAndAreas] = nullptr;
        world.worldMap->timeOfDay = 12.0f;
    }
    // Commits a player and then writes its position, so that it stands there before the first
    // frame. The QuestComponent is included because the forbidden zone depends on its current
    // areas.
    kj::Entity* addPlayer(const kj::Vector3<float>& position = {})
    {
        kj::Entity* player = commitEntity({PlayerComponent::s_typeId, PlayerControlComponent::s_typeId,
                                           TransformComponent::s_typeId, InteractionComponent::s_typeId,
                                           QuestComponent::s_typeId});
        component<TransformComponent>(player).position = position;
        return player;
    }
    // Passes the same dt for both time arguments. The false says that the player is no butterfly;
    // the butterfly tests call world.update() themselves with true.
    float frame(float dt = 0.1f) { return world.update(dt, dt, camera, false, 1.0f); }

    std::vector<float> tickSteps;
};

// Holding still does not skip the tick: it runs once with a dt of 0, starts no physics step and
// leaves the hour alone. The elapsed time still grows by the frame's 0.1 and the camera is still
// placed.
TEST_F(FrameDriver, AHeldStillFrameStopsTheClockAndTheStepButPlacesTheCamera)
{
    const struct {
        bool isDialogueOpen;
        bool isDark;
        float expectedTickDt;
        bool expectedStep;
    } cases[] = {{false, false, 0.1f, true}, {true, false, 0.0f, false}, {false, true, 0.0f, false}};
    withScene();
    addPlayer();
    kj::Entity* hud = commitEntity({HUDComponent::s_typeId});
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.isDialogueOpen << c.isDark);
        component<HUDComponent>(hud).questDialogFocusedEntity = c.isDialogueOpen ? 4 : -1;
        world.hooks.screenFade = [&c] {
            HudFadeState fade;
            fade.fadeKeep = c.isDark ? 1.0f : 0.0f;
            return fade;
        };
        tickSteps.clear();
        // Cleared so that finding it true afterwards proves that this very frame placed the
        // camera.
        world.isPlayerCameraPlaced = false;
        const float hourBefore = map.timeOfDay;
        const double elapsedBefore = world.elapsedTime;
        // The first case leaves a step running. It is finished by hand, on the physics and on the
        // world's flag alike, so that the checks below tell only whether the current frame started
        // one.
        if (world.isStepRunning) {
            physics.finishSimulation();
            world.isStepRunning = false;
        }
        EXPECT_EQ(frame(0.1f), 1.0f);
        ASSERT_EQ(tickSteps.size(), 1u);
        EXPECT_EQ(tickSteps[0], c.expectedTickDt);
        EXPECT_EQ(map.timeOfDay != hourBefore, c.expectedStep);
        EXPECT_NEAR(world.elapsedTime - elapsedBefore, 0.1, 1e-6);
        EXPECT_EQ(world.isStepRunning, c.expectedStep);
        EXPECT_EQ(physics.isSimulating, c.expectedStep);
        EXPECT_TRUE(world.isPlayerCameraPlaced);
    }
}

// Three frames are needed to see the ball fall: the first starts a step, the second applies its
// results and thereby queues gravity for the next step, the third applies the results of that
// step.
TEST_F(FrameDriver, TheNextTickCollectsTheStepAndAppliesItsResults)
{
    withScene();
    kj::Entity* ball = commitBall({50.0f, 50.0f, 100.0f});
    int32_t results = 0;
    // Stands in for the Spawning rule and counts the ticks that have collected a finished step.
    // The count trails the frames by one.
    world.tickRules[TickRule::Spawning] = [&](TickContext& tick) { results += tick.areResultsReady ? 1 : 0; };
    frame(); // no step to collect yet; starts one
    EXPECT_EQ(results, 0);
    EXPECT_TRUE(world.isStepRunning);
    frame(); // collects it, applies its results (queueing gravity), starts the next
    EXPECT_EQ(results, 1);
    EXPECT_TRUE(world.isStepRunning);
    const TransformComponent& transform = component<TransformComponent>(ball);
    EXPECT_EQ(transform.position.z, 100.0f);
    frame(); // the second step fell under the gravity queued by the first results
    EXPECT_EQ(results, 2);
    EXPECT_LT(transform.position.z, 100.0f);
    // The previous position is the one before the last results were applied, so it still holds the
    // height the ball was dropped from.
    EXPECT_EQ(transform.previousPosition.z, 100.0f);
}

// One frame's dream exits: the areas, the player's position and flags, and what follows.
struct DreamCase {
    // The name selects the behaviour. A plain DreamExit measures the way out sideways, HeightBased
    // and DepthBased measure up and down, and Combination takes either; some names also have a
    // destination or a text of their own.
    const char* area;
    // Sideways, x = 65 is 5 past the edge at 60 and gives 0.5, and 72 gives the full 1. Upwards, z
    // = 12.5 gives (12.5 - 10) / 10 = 0.25.
    kj::Vector3<float> position;
    // Quest flags set before the frame. They choose between outcomes, such as the phases of the
    // desert, or open an exit that otherwise does nothing, as in the cobold cave.
    std::vector<std::string> flags;
    // How far the player is out of the dream, from 0 to 1; the exit itself happens at 1. By depth,
    // z = 12.5 gives (20 - 12.5) / 10 = 0.75, and z = 5 would be 1.5 but is capped at 1.
    float expectedValue;
    std::string expectedWorld;    // "-" for no request; "" for the current world
    // Compared only when a world change is expected. A move within the same world shows up in
    // expectedMoves instead.
    std::string expectedEntrance;
    std::vector<std::string> expectedTexts;
    std::vector<std::string> expectedMoves;
    // Flags that the exit raises on top of those given. A flag that was given already is not
    // listed, as with the second descent from the root hall.
    std::vector<std::string> expectedNewFlags;
    // The default lets the many silent rows leave the field out. In the desert, walking out gives
    // a scream and the pit gives water.
    std::vector<std::string> expectedSounds = {};
};

// One world, player and transition serve the whole table, so each pass puts back whatever a frame
// may have changed. A row without a destination of its own returns the player to the originator's
// world.
TEST_F(FrameDriver, DreamExitsTakeThePlayerOutByTheirKind)
{
    // Each area is the square of side 20 around (50, 50), from height 10 to 20.
    const DreamCase cases[] = {
        {"Area_Meadow_DreamExit", {50, 50, 15}, {}, 0.0f, "-", "", {}, {}, {}},
        {"Area_Meadow_DreamExit", {65, 50, 15}, {}, 0.5f, "-", "", {}, {}, {}},
        {"Area_Meadow_DreamExit", {65, 50, 25}, {}, 0.0f, "-", "", {}, {}, {}}, // outside the height band
        {"Area_Meadow_DreamExit", {72, 50, 15}, {}, 1.0f, "Overworld", "", {}, {}, {}},
        {"Area_Sky_CombinationDreamExit", {50, 50, 17.5f}, {}, 0.75f, "-", "", {}, {}, {}},
        {"Area_Sky_CombinationDreamExit", {50, 50, 30}, {}, 1.0f, "Overworld", "", {}, {}, {}},
        {"Area_Tower_HeightBasedDreamExit", {50, 50, 12.5f}, {}, 0.25f, "-", "", {}, {}, {}},
        {"Area_Tower_HeightBasedDreamExit", {65, 50, 30}, {}, 0.0f, "-", "", {}, {}, {}}, // outside: 0
        {"Area_Well_DepthBasedDreamExit", {50, 50, 12.5f}, {}, 0.75f, "-", "", {}, {}, {}},
        {"Area_RootHall_ThroneRoom_DepthBasedDreamExit", {50, 50, 5}, {}, 1.0f, "-", "",
         {"DescendingRootHall"}, {"Entrance_Staircase"}, {"DescendedRootHall"}},
        {"Area_RootHall_ThroneRoom_DepthBasedDreamExit", {50, 50, 5}, {"DescendedRootHall"}, 1.0f, "-", "",
         {"DescendingRootHallAgain"}, {"Entrance_Staircase"}, {}},
        {"Area_RootHall_ThroneRoom_DepthBasedDreamExit", {50, 50, -1}, {}, 0.0f, "-", "", {}, {}, {}}, // far below
        {"Area_ElvenEnding_ThroneRoom_DepthBasedDreamExit", {50, 50, 5}, {}, 0.0f, "-", "", {}, {}, {}},
        {"Area_ElvenEnding_ThroneRoom_DepthBasedDreamExit", {50, 50, 5}, {"PlayerIsInDreamThroneRoom"}, 1.0f, "-",
         "", {"JumpingFromRootHallAtTheEnd"}, {"Entrance_ThroneRoom_Alternative"}, {}},
        {"Area_RootHall_Staircase_HeightBasedDreamExit", {50, 50, 25}, {}, 1.0f, "-", "", {"AscendingRootHall"},
         {"Marker_RootHall_Court"}, {"AscendedRootHall"}},
        {"Area_YoungGus_DreamExit", {72, 50, 15}, {}, 1.0f, "Interior-LandCore", "Entrance_LandCore",
         {"GusOutOfMotherDream"}, {}, {}},
        {"Area_DreamLimboLabyrinth_DreamExit", {72, 50, 15}, {}, 1.0f, "Interior-LimboGuild",
         "Entrance_LimboGuild_FromTeleport", {}, {}, {}},
        {"Area_CoboldCave_DreamExit", {72, 50, 15}, {"PlayerEntersCoboldCaveDream"}, 1.0f, "", "Entrance_Campfire",
         {"YouExitCoboldCaveDream"}, {}, {}},
        {"Area_CoboldCave_DreamExit", {72, 50, 15}, {}, 1.0f, "-", "", {}, {}, {}},
        {"Area_DreamDesert_DreamExit", {72, 50, 15}, {}, 1.0f, "-", "", {"DreamDesertStartSecondPhase"},
         {"Entrance_DreamDesert_Cart"}, {"DreamDesertSecondPhase"}, {"amb_world_dream_desert_001_spot_well_scream_03"}},
        {"Area_DreamDesert_Pit_DepthBasedDreamExit", {50, 50, 5}, {}, 1.0f, "-", "", {"DreamDesertStartSecondPhase"},
         {"Entrance_DreamDesert_Cart"}, {"DreamDesertSecondPhase"}, {"amb_world_dream_desert_001_spot_well_water_03"}},
        {"Area_DreamDesert_DreamExit", {72, 50, 15}, {"DreamDesertSecondPhase"}, 1.0f, "-", "",
         {"DreamDesertStartThirdPhaseInDesert"}, {"Entrance_DreamDesert_Boat"}, {"DreamDesertThirdPhase"},
         {"amb_world_dream_desert_001_spot_well_scream_05"}},
        {"Area_DreamDesert_Pit_DepthBasedDreamExit", {50, 50, 5}, {"DreamDesertSecondPhase"}, 1.0f, "-", "",
         {"DreamDesertStartThirdPhaseInPit"}, {"Entrance_DreamDesert_Boat"}, {"DreamDesertThirdPhase"},
         {"amb_world_dream_desert_001_spot_well_water_04"}},
        {"Area_DreamDesert_DreamExit", {72, 50, 15}, {"DreamDesertThirdPhase"}, 1.0f, "Overworld", "", {}, {}, {}},
    };
    WorldOriginatorParams origin;
    origin.worldId = WorldId("Overworld");
    origin.playerPosition = kj::Vector3<float>(1, 2, 3);
    // The world keeps a pointer to this local, which therefore has to outlive the last frame of
    // the test.
    world.originatorParams = &origin;
    // This is the world being left, and it comes back as the originator in the requests checked
    // below.
    map.worldId = WorldId("Interior-Dream");
    kj::Entity* player = addPlayer();
    kj::Entity* transition = commitEntity({ScreenTransitionComponent::s_typeId});
    std::vector<std::string> texts, moves, sounds;
    world.hooks.startText = [&](const kj::String& name) {
        texts.push_back(name.cStr());
        return true;
    };
    world.hooks.moveToEntrance = [&](const kj::String& name) { moves.push_back(name.cStr()); };
    world.hooks.playSound = [&](const kj::String& name, float volume) {
        sounds.push_back(name.cStr());
        EXPECT_EQ(volume, 1.0f);
    };
    for (const DreamCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.area << " at " << c.position.x << ", " << c.position.z);
        map.areas.clear();
        // The square has half side 10, so it reaches from 40 to 60 in x and y. The last two
        // numbers are its floor and ceiling.
        map.areas.append(kjtest::squareArea(c.area, {50, 50}, 10, 10, 20));
        quests.questFlags.clear();
        for (const std::string& flag : c.flags)
            quests.questFlags.insert(kj::String(flag.c_str()));
        // Comparing the count as well as the names catches a flag raised or dropped by mistake. In
        // the desert's second phase there is 1 flag before and 2 after, so the old phase's flag is
        // not taken back.
        const int32_t flagsBefore = quests.questFlags.count();
        component<TransformComponent>(player).position = c.position;
        ScreenTransitionComponent& screen = component<ScreenTransitionComponent>(transition);
        // A request left by the row before would keep this frame from evaluating any exit, and the
        // old value would stay.
        screen.worldChangeRequest.reset();
        texts.clear();
        moves.clear();
        sounds.clear();
        // The exit runs in full within one frame, so a single call has to produce the value, the
        // request, the text, the move and the sound.
        frame();
        EXPECT_NEAR(screen.dreamExitValue, c.expectedValue, 1e-5f);
        if (c.expectedWorld == "-") {
            EXPECT_FALSE(screen.worldChangeRequest);
        } else {
            ASSERT_TRUE(screen.worldChangeRequest);
            const WorldChangeRequest& request = *screen.worldChangeRequest;
            EXPECT_EQ(std::string(request.world.identifier.cStr()), c.expectedWorld);
            EXPECT_EQ(std::string(request.entrance.cStr()), c.expectedEntrance);
            if (!c.expectedWorld.empty()) {
                EXPECT_EQ(std::string(request.originatorWorldId.identifier.cStr()), "Interior-Dream");
            }
        }
        // Comparing whole lists also fails on an extra or repeated entry, not just on a missing
        // one.
        EXPECT_EQ(texts, c.expectedTexts);
        EXPECT_EQ(moves, c.expectedMoves);
        EXPECT_EQ(sounds, c.expectedSounds);
        EXPECT_EQ(quests.questFlags.count(), flagsBefore + int32_t(c.expectedNewFlags.size()));
        for (const std::string& flag : c.expectedNewFlags)
            EXPECT_TRUE(quests.questFlags.contains(kj::String(flag.c_str()))) << flag;
    }
}

// Walking out of the desert's third phase as a transformed player restores the player's form
// once, with its text and the well's scream, and then goes back to where the dream began.
TEST_F(FrameDriver, LeavingTheDesertsThirdPhaseRestoresTheTransformedPlayerOnce)
{
    // No originator is set here, so the way back falls to a fixed world, Interior-SnowPeakTower.
    map.worldId = WorldId("Interior-DreamDesert");
    map.areas.append(kjtest::squareArea("Area_DreamDesert_DreamExit", {50, 50}, 10, 10, 20));
    kj::Entity* player = addPlayer({72, 50, 15});
    // This component is what makes the player count as transformed. The table above has the same
    // exit and phase without it, and there the player simply returns, with no text or sound.
    addComponent(player, CharacterUndoTransformationComponent::s_typeId);
    kj::Entity* transition = commitEntity({ScreenTransitionComponent::s_typeId});
    quests.questFlags.insert(kj::String("DreamDesertThirdPhase"));
    std::vector<std::string> texts, sounds;
    world.hooks.startText = [&](const kj::String& name) {
        texts.push_back(name.cStr());
        return true;
    };
    world.hooks.playSound = [&](const kj::String& name, float) { sounds.push_back(name.cStr()); };
    // The request is cleared between the passes but the recorded texts and sounds are not. Both
    // passes must ask for the world change, while one entry in each list at the end shows that the
    // restoring was not repeated.
    for (int pass = 0; pass < 2; ++pass) {
        ScreenTransitionComponent& screen = component<ScreenTransitionComponent>(transition);
        screen.worldChangeRequest.reset();
        frame();
        ASSERT_TRUE(screen.worldChangeRequest) << pass;
        EXPECT_EQ(screen.worldChangeRequest->world.identifier, "Interior-SnowPeakTower") << "no originator";
    }
    EXPECT_TRUE(component<CharacterUndoTransformationComponent>(player).isRestoreRequested);
    EXPECT_TRUE(quests.questFlags.contains(kj::String("YouWalkedOutIntoDesert")));
    EXPECT_EQ(texts, std::vector<std::string>{"ExitDesertDreamCrossDesert"});
    EXPECT_EQ(sounds, std::vector<std::string>{"amb_world_dream_desert_001_spot_well_scream_04"});
}

// A cinematic shot runs for its duration, then hands over to the next shot, and the last one
// gives the gameplay camera back.
TEST_F(FrameDriver, ACinematicShotHandsOverWhenItsTimeIsUp)
{
    // The registration outlasts a single test, so the view is registered only if that has not
    // happened yet; a negative index means it has not.
    if (shared::cameraFollowView.registrationIndex() < 0)
        kj::EntityDatabase::registerView(&shared::cameraFollowView);
    commitEntity({CameraComponent::s_typeId, ThirdPersonCameraComponent::s_typeId});
    kj::Entity* player = commitEntity({PlayerComponent::s_typeId, PlayerControlComponent::s_typeId,
                                       TransformComponent::s_typeId, InteractionComponent::s_typeId,
                                       QuestComponent::s_typeId, CinematicCameraComponent::s_typeId,
                                       CameraFollowComponent::s_typeId});
    kj::Entity* fixed = commitEntity({TransformComponent::s_typeId, CameraFollowComponent::s_typeId});
    // A second follower that is off from the start, beside the player's own. The last check of the
    // test concerns the player's.
    component<CameraFollowComponent>(fixed).isEnabled = false;
    world.cameraSlots.resize(3);
    // The slots used by the two shots are marked as filled. A shot names its slot by index,
    // separately from its own index in the list of cameras: shot 0 uses slot 1.
    world.cameraSlots[1].isEmpty = false;
    world.cameraSlots[2].isEmpty = false;
    CinematicCameraComponent& cinematic = component<CinematicCameraComponent>(player);
    CinematicCamera& first = cinematic.cameras.emplace();
    first.cameraSlot = 1;
    first.duration = 0.5f;
    // Chains the first shot to the second. The second sets no successor, so the gameplay camera
    // follows it.
    first.nextCameraIndex = 1;
    CinematicCamera& second = cinematic.cameras.emplace();
    second.cameraSlot = 2;
    second.duration = 1.0f;
    PlayerControlComponent& control = component<PlayerControlComponent>(player);
    ASSERT_TRUE(selectCameraSlot(0, &cinematic, &control, world.cameraSlots, true));
    // The first shot lasts 0.5 s: 0.3 keeps it and 0.6 ends it. The second lasts 1 s and survives
    // the next 0.6 but not the one after. An index of -1 means that no shot is active, and the
    // extra frame checks that it stays so.
    const struct {
        float dt;
        int32_t expectedCamera;
    } frames[] = {{0.3f, 0}, {0.3f, 1}, {0.6f, 1}, {0.6f, -1}, {0.6f, -1}};
    for (const auto& f : frames) {
        frame(f.dt);
        EXPECT_EQ(cinematic.activeCameraIndex, f.expectedCamera) << control.cinematicCameraTimer;
    }
    // The player's follower has to be on again once the shots are over, or the gameplay camera
    // would have nothing to follow.
    EXPECT_TRUE(component<CameraFollowComponent>(player).isEnabled);
}

// The request carries two positions that are easy to confuse: "position" is where the player stood
// before the dream, (1, 2, 3), and "originatorPlayerPosition" is where the player stands on
// leaving it, (72, 50, 15).
TEST_F(FrameDriver, TheReturnCarriesTheOriginatorsPlacement)
{
    WorldOriginatorParams origin;
    origin.worldId = WorldId("Overworld");
    origin.playerPosition = kj::Vector3<float>(1, 2, 3);
    origin.objectNameMappingType = "Village";
    world.originatorParams = &origin;
    map.areas.append(kjtest::squareArea("Area_DreamExit", {50, 50}, 10, 10, 20));
    addPlayer({72, 50, 15});
    kj::Entity* transition = commitEntity({ScreenTransitionComponent::s_typeId});
    frame();
    const ScreenTransitionComponent& screen = component<ScreenTransitionComponent>(transition);
    ASSERT_TRUE(screen.worldChangeRequest);
    EXPECT_EQ(*screen.worldChangeRequest->position, kj::Vector3<float>(1, 2, 3));
    EXPECT_EQ(screen.worldChangeRequest->objectNameMappingType, "Village");
    EXPECT_EQ(*screen.worldChangeRequest->originatorPlayerPosition, kj::Vector3<float>(72, 50, 15));
}

TEST_F(FrameDriver, TheFirstExitInAreaOrderIsTakenAndAPendingTransitionWaits)
{
    // Both areas cover the same square and the player is fully out of each, so only their order in
    // the list can decide between them.
    map.areas.append(kjtest::squareArea("Area_YoungGus_DreamExit", {50, 50}, 10, 10, 20));
    map.areas.append(kjtest::squareArea("Area_DreamLimboLabyrinth_DreamExit", {50, 50}, 10, 10, 20));
    addPlayer({72, 50, 15});
    kj::Entity* transition = commitEntity({ScreenTransitionComponent::s_typeId});
    ScreenTransitionComponent& screen = component<ScreenTransitionComponent>(transition);
    frame();
    ASSERT_TRUE(screen.worldChangeRequest);
    EXPECT_EQ(screen.worldChangeRequest->world.identifier, "Interior-LandCore");

    // While a request waits (on the transition or the bubble), no exit is evaluated.
    screen.dreamExitValue = 0.25f;
    frame();
    EXPECT_EQ(screen.dreamExitValue, 0.25f);
    screen.worldChangeRequest.reset();
    // The request moves from the transition to the world, so this frame checks the second waiting
    // place by itself.
    world.pendingWorldChange = WorldChangeRequest();
    frame();
    EXPECT_EQ(screen.dreamExitValue, 0.25f);
    EXPECT_FALSE(screen.worldChangeRequest);
    // Nor while a caption shows.
    world.pendingWorldChange.reset();
    // Both requests are gone by now, which leaves the caption as the one thing that can hold the
    // exits back.
    world.hooks.screenFade = [] {
        HudFadeState fade;
        fade.hasActiveCaption = true;
        return fade;
    };
    frame();
    EXPECT_EQ(screen.dreamExitValue, 0.25f);
}

TEST_F(FrameDriver, TheForbiddenZoneCountsTheWalkFromItsEntry)
{
    // The zone reaches from 40 to 60 in x, and the player starts inside it. Standing there is not
    // enough, though: the count begins once the player's quest areas name the zone.
    map.areas.append(kjtest::squareArea("Area_ElvenCitadel_ForbiddenZone", {50, 50}, 10, 0, 100));
    kj::Entity* player = addPlayer({45, 50, 0});
    kj::Entity* transition = commitEntity({ScreenTransitionComponent::s_typeId});
    ScreenTransitionComponent& screen = component<ScreenTransitionComponent>(transition);
    PlayerComponent& state = component<PlayerComponent>(player);
    std::vector<std::string> texts;
    world.hooks.startText = [&](const kj::String& name) {
        texts.push_back(name.cStr());
        return true;
    };
    map.dayIndex = 2;

    frame(); // not yet in the zone's quest areas: nothing counts
    EXPECT_FALSE(state.forbiddenAreaPrevPoint);
    EXPECT_EQ(screen.dreamExitValue, 0.0f);

    // Set by hand, since the fixture has switched off the rule for spawners and areas.
    component<QuestComponent>(player).currentAreas.insert(kj::String("Area_ElvenCitadel_ForbiddenZone"));
    // The first frame in the zone only records the starting point. After that the distance walked
    // is added up and divided by 4: one unit gives 0.25, two give 0.5.
    const struct {
        float x;
        float expectedValue;
    } walk[] = {{45, 0.0f}, {46, 0.25f}, {47, 0.5f}};
    for (const auto& w : walk) {
        component<TransformComponent>(player).position.x = w.x;
        frame();
        EXPECT_NEAR(screen.dreamExitValue, w.expectedValue, 1e-5f) << w.x;
    }
    // Leaving the zone the count goes on until it reaches 4 units.
    component<QuestComponent>(player).currentAreas.clear();
    // A step of 15 takes the total to 17 units, far over the 4 needed. The player is outside the
    // square by now, so it is the recorded point that keeps the count going.
    component<TransformComponent>(player).position.x = 62;
    frame();
    EXPECT_NEAR(screen.dreamExitValue, 1.0f, 1e-5f) << "capped at 4 units";
    ASSERT_TRUE(screen.worldChangeRequest);
    EXPECT_EQ(screen.worldChangeRequest->entrance, "Entrance_ElvenCitadel_Bonfire");
    EXPECT_TRUE(screen.worldChangeRequest->world.identifier.isEmpty());
    EXPECT_EQ(texts, std::vector<std::string>{"InnerCitadelDream"});
    // Forgetting the point ends the count, so a later entry starts again from 0.
    EXPECT_FALSE(state.forbiddenAreaPrevPoint);
    EXPECT_EQ(map.timeOfDay, 8.0f) << "a new morning";
    EXPECT_EQ(map.dayIndex, 3);

    // The enlightened walk freely.
    screen.worldChangeRequest.reset();
    quests.questFlags.insert(kj::String("PlayerIsEnlightened"));
    component<QuestComponent>(player).currentAreas.insert(kj::String("Area_ElvenCitadel_ForbiddenZone"));
    // The value falls from 1 to 0, which shows that the zone was evaluated and let the player
    // pass. Had the old request still been waiting, the value would have stayed at 1.
    frame();
    EXPECT_FALSE(state.forbiddenAreaPrevPoint);
    EXPECT_EQ(screen.dreamExitValue, 0.0f);
}

TEST_F(FrameDriver, TheButterflyDriftsToTheMiddleAndThePitEndsTheDream)
{
    // The middle is at (100, 50). From (0, 0) one second of drift covers 0.15 of the way: 15 in x
    // and 7.5 in y.
    world.worldSize = kj::Vector3<float>(200.0f, 100.0f, 50.0f);
    map.worldId = WorldId("World-Dream-Butterfly");
    kj::Entity* player = addPlayer({0.0f, 0.0f, 60.0f});
    // Lets the end of the dream ask for the player's own form back, which is checked at the end of
    // the test.
    addComponent(player, CharacterUndoTransformationComponent::s_typeId);
    kj::Entity* hud = commitEntity({HUDComponent::s_typeId});
    std::vector<std::string> texts;
    world.hooks.startText = [&](const kj::String& name) {
        texts.push_back(name.cStr());
        return true;
    };
    TransformComponent& transform = component<TransformComponent>(player);
    // Like frame(), but with the butterfly flag set.
    const auto butterflyFrame = [&](float dt) { world.update(dt, dt, camera, true, 1.0f); };

    // High up nothing pulls; lower the player drifts a share of 0.15 x fullDt of the way.
    butterflyFrame(1.0f);
    EXPECT_EQ(transform.position, kj::Vector3<float>(0.0f, 0.0f, 60.0f));
    transform.position.z = 50.0f;
    butterflyFrame(1.0f);
    EXPECT_NEAR(transform.position.x, 15.0f, 1e-4f);
    EXPECT_NEAR(transform.position.y, 7.5f, 1e-4f);
    EXPECT_EQ(transform.position.z, 50.0f);
    // Without the butterfly nothing drifts.
    world.update(1.0f, 1.0f, camera, false, 1.0f);
    EXPECT_NEAR(transform.position.x, 15.0f, 1e-4f);

    // In the pit the text starts after 6 s, and the dream ends once it has played out.
    transform.position.z = 40.0f;
    // The startText hook only records the name, so the sequence that the HUD would be playing is
    // put there by hand, along with its progress further down.
    component<HUDComponent>(hud).textSequence.emplace();
    // The pit's clock adds up frame times: 4 s is too short and 4 + 2 = 6 s starts the text. The
    // two butterfly seconds spent higher up do not count, or the text would start in the first
    // row. In the last row the text is still playing, so the dream goes on.
    const struct {
        float dt;
        bool expectedText, expectedChange;
    } frames[] = {{4.0f, false, false}, {2.0f, true, false}, {1.0f, true, false}};
    for (const auto& f : frames) {
        butterflyFrame(f.dt);
        EXPECT_EQ(texts.size(), f.expectedText ? 1u : 0u) << world.desertPitTimer;
        EXPECT_EQ(bool(world.pendingWorldChange), f.expectedChange) << world.desertPitTimer;
    }
    // The fade-out is asked of the HUD before the world change is made, while the text still runs.
    EXPECT_EQ(component<HUDComponent>(hud).fadeOutRequestDuration, 0.1f);
    EXPECT_NEAR(transform.position.x, 15.0f, 1e-4f) << "no drift in the pit";
    component<HUDComponent>(hud).textSequenceEntryIndex = 1; // played out
    butterflyFrame(0.1f);
    // The request arrives on the world itself; this test has no transition entity that could carry
    // it.
    ASSERT_TRUE(world.pendingWorldChange);
    EXPECT_EQ(world.pendingWorldChange->world.identifier, "Interior-SnowPeakTower");
    EXPECT_EQ(world.pendingWorldChange->entrance, "Entrance_AfterSurgery");
    EXPECT_EQ(world.pendingWorldChange->originatorWorldId.identifier, "World-Dream-Butterfly");
    EXPECT_TRUE(component<CharacterUndoTransformationComponent>(player).isRestoreRequested);
    EXPECT_TRUE(quests.questFlags.contains(kj::String("YouJumpedIntoPit")));
    // Still one text after four frames in the pit: passing 6 s starts it once, and later frames do
    // not start it again.
    EXPECT_EQ(texts.size(), 1u);
}

// Below 60 a touch on the way down stops the butterfly's own sound and rings the bells once;
// higher up, or with nothing playing, a touch rings nothing.
TEST_F(FrameDriver, ATouchOnTheButterflysWayDownRingsTheBells)
{
    map.worldId = WorldId("World-Dream-Butterfly");
    withScene();
    // The player is a physical ball here because touches are looked up by its body in the contacts
    // of the physics step.
    kj::Entity* player =
        commitBall({0.0f, 0.0f, 70.0f}, false,
                   {PlayerComponent::s_typeId, PlayerControlComponent::s_typeId, InteractionComponent::s_typeId,
                    QuestComponent::s_typeId, SoundComponent::s_typeId});
    kj::PhysicsBody* body = component<PhysicsComponent>(player).body.get();
    std::vector<std::pair<std::string, float>> sounds;
    world.hooks.playSound = [&](const kj::String& name, float volume) { sounds.emplace_back(name.cStr(), volume); };
    SoundComponent& sound = component<SoundComponent>(player);
    TransformComponent& transform = component<TransformComponent>(player);
    // Three things have to come together: a height below 60, a contact, and a sound that is
    // playing. Each of the first three rows lacks exactly one of them, so a condition that was
    // dropped would ring the bells in its row.
    const struct {
        float z;
        bool touches;
        uint64_t channel;
        bool rings;
    } cases[] = {{70.0f, true, 7, false}, {58.0f, false, 7, false}, {58.0f, true, 0, false}, {58.0f, true, 7, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.z << " " << c.touches << " " << c.channel);
        transform.position.z = c.z;
        sound.channelId = c.channel;
        // Reset to a value unlike the 10000 expected after the bells, so that number must come
        // from the current frame.
        sound.timer = -1.0f;
        sounds.clear();
        // The contacts of the last step, as a finished step leaves them for the frame.
        physics.contacts.clear();
        if (c.touches)
            physics.contacts.emplace_back(body, kj::PhysicsContext::CollisionInfo());
        // With a dt of 0 no time passes, so the height, the channel and the contacts are judged
        // just as the row set them.
        world.update(0.0f, 0.0f, camera, true, 1.0f);
        if (c.rings) {
            EXPECT_EQ(sounds, (std::vector<std::pair<std::string, float>>{{"ChurchBellsShort", 0.5f}}));
            // A channel of 0 means that nothing plays. It also keeps the bells from ringing again
            // on the next touch, as the third row shows.
            EXPECT_EQ(sound.channelId, 0u);
            EXPECT_EQ(sound.timer, 10000.0f);
        } else {
            EXPECT_TRUE(sounds.empty());
            EXPECT_EQ(sound.channelId, c.channel);
        }
    }
    // The last row leaves a contact that names the player's body, so it is removed before the
    // fixture takes the entities down.
    physics.contacts.clear();
}

} // namespace
