// Portal transitions between two of the game's interiors: the way back through "<ORIGINATOR>",
// the world left kept and taken back, the intro's wait, the mapping of a generated target, the
// arrival clock and the failures.
#include "data/WorldChangeRequest.h"
#include "data/components/CameraComponents.h"
#include "data/components/PortalComponents.h"
#include "data/components/TransformComponents.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "session/InstalledWorldFixture.h"
#include "session/WorldDescription.h"
#include "session/WorldImpl.h"
#include "session/WorldLoad.h"
#include "simulation/WorldBubble.h"
#include "simulation/player/PlayerTeleports.h"
#include "simulation/WorldBubbleImpl.h"
#include "world/SaveData.h"
#include "data/components/ComponentTypes.h"
#include "engine/app/InputEvent.h"
#include "game/GameShell.h"
#include "support/GameModelsSupport.h"
#include "world/WorldParams.h"
#include "worldgen/WorldMap.h"

#include "support/CaptureSupport.h"
#include "support/FileSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

const kj::Vector3<float> kLeftAt{9.0f, 30.0f, 0.0f};
const std::string kInn = "Mods/Trevinor/Worlds/Interiors/Interior-Inn.txt";

class WorldPortalTest : public kjtest::InstalledWorldTest {
protected:
    void SetUp() override
    {
        InstalledWorldTest::SetUp();
        prepare("Worlds/Interiors/Interior-Mill.txt");
    }
    // The request the live world makes at a portal, with the player's pose then.
    static WorldChangeRequest requestTo(const char* world, const char* entrance)
    {
        WorldChangeRequest request;
        request.world = WorldId(world);
        request.entrance = entrance;
        request.originatorPlayerPosition = kLeftAt;
        request.originatorPlayerOrientation = kj::Quaternion::fromEulerAngles(0.0f, 0.0f, 1.0f);
        return request;
    }
    SaveHeaderAndData snapshot()
    {
        SaveHeaderAndData save;
        EXPECT_TRUE(collectSaveData(impl(), save));
        return save;
    }
    kj::Vector3<float> playerPosition()
    {
        shared::PlayerViewType& players = registeredView(shared::playerView);
        EXPECT_FALSE(players.isEmpty());
        return players.isEmpty() ? kj::Vector3<float>() : players[0].transform->position;
    }
};

// With no transition behind it, the way back leads nowhere: the request is dropped, the failure
// logged, and the game goes on in the world it was in.
TEST_F(WorldPortalTest, TheWayBackInAFreshGameIsRefusedAndTheWorldStays)
{
    kjtest::StderrCapture log;
    startNewGame();
    WorldMap* map = impl().worldMap;
    const kj::Vector3<float> before = playerPosition();
    EXPECT_FALSE(world->startPortalTransition(requestTo("<ORIGINATOR>", ""), snapshot()));
    const std::string text = log.take();
    EXPECT_NE(text.find("Unable to create an exit portal to \"<ORIGINATOR>\", because there is no originating world."),
              std::string::npos)
        << text;
    EXPECT_EQ(world->jobState(), JobState::Idle);
    EXPECT_TRUE(world->isUsable());
    EXPECT_EQ(impl().worldMap, map);
    EXPECT_EQ(playerPosition(), before);
    EXPECT_TRUE(world->errorMessage().isEmpty());
}

// A player who dies while a door fades the picture out stays where he died: the door's request
// is dropped, no portal job starts, and neither the quest flags nor the slot on disk change.
TEST_F(WorldPortalTest, ADoorsFadeOutEndsInNothingWhenThePlayerDiesDuringIt)
{
    kjtest::StderrCapture quiet;
    startNewGame();
    impl().questStorage.questFlags.insert(kj::String("Reeve Trusts You"));
    ASSERT_TRUE(world->saveGame(true));
    while (world->updateSave())
        std::this_thread::yield();
    const std::string slot = std::string(config.savePath.cStr()) + ".sav";
    const std::string saved = kjtest::readFile(slot);
    ASSERT_FALSE(saved.empty());
    std::vector<std::string> flags;
    for (const kj::String& flag : impl().questStorage.questFlags)
        flags.emplace_back(flag.cStr());

    shared::TransitionViewType& transitions = registeredView(shared::transitionView);
    ASSERT_FALSE(transitions.isEmpty());
    ScreenTransitionComponent& transition = *transitions[0].screenTransition;
    transition.worldChangeRequest = requestTo("Interior-Inn", "Inn Door");
    shared::PlayerViewType& players = registeredView(shared::playerView);
    ASSERT_FALSE(players.isEmpty());
    players[0].health->healthDamageTaken = players[0].health->health;
    for (int frame = 0; frame < 90 && world->jobState() == JobState::Idle; ++frame) {
        world->update(1.0f / 30.0f);
        // The drawn frame counts the frames faded out in full; nothing is drawn here.
        if (transition.enter >= 1.0f && transition.masterIntensity <= 0.0f)
            transition.fullyTransitionedFrameCount = std::min(transition.fullyTransitionedFrameCount + 1, 2);
    }

    EXPECT_FALSE(transition.worldChangeRequest.hasValue()) << "the fade-out ran to its end";
    EXPECT_FALSE(world->isPlayerAlive());
    EXPECT_EQ(world->jobState(), JobState::Idle) << "no portal job";
    EXPECT_TRUE(world->isUsable());
    EXPECT_STREQ(impl().worldId.filename.cStr(), "Interior-Mill");
    std::vector<std::string> after;
    for (const kj::String& flag : impl().questStorage.questFlags)
        after.emplace_back(flag.cStr());
    EXPECT_EQ(after, flags);
    EXPECT_TRUE(kjtest::readFile(slot) == saved) << "the slot on disk is the one saved";
}

// Mill to Inn and back: the way back puts the player where they stood in the mill, and the mill
// is the record that was left, not a new one.
TEST_F(WorldPortalTest, ThereAndBackAtTheRecordedPoseWithTheWorldLeft)
{
    kjtest::StderrCapture quiet;
    startNewGame();
    NewWorld* mill = nullptr;
    for (auto it = impl().generatedWorlds.begin(); it != impl().generatedWorlds.end(); ++it)
        mill = it->value.get();
    ASSERT_NE(mill, nullptr);
    impl().worldMap->timeOfDay = 15.5f;
    impl().worldMap->dayIndex = 3;

    ASSERT_TRUE(world->startPortalTransition(requestTo("Interior-Inn", ""), snapshot()));
    install(JobState::PortalReady);
    EXPECT_STREQ(impl().worldId.filename.cStr(), "Interior-Inn");
    EXPECT_STREQ(impl().worldOriginatorParams.worldId.filename.cStr(), "Interior-Mill");
    EXPECT_EQ(impl().worldOriginatorParams.dayIndex, 3);
    EXPECT_FLOAT_EQ(impl().worldOriginatorParams.timeOfDay, 15.5f);
    EXPECT_EQ(impl().generatedWorlds.count(), 2);
    EXPECT_EQ(impl().introStage, -1) << "only leaving the bonfire starts the intro's wait";
    mill->isSavingNeeded = false;

    WorldChangeRequest back = requestTo("<ORIGINATOR>", "");
    back.originatorPlayerPosition = kj::Vector3<float>{20.0f, 20.0f, 0.0f};
    ASSERT_TRUE(world->startPortalTransition(back, snapshot()));
    install(JobState::PortalReady);
    EXPECT_STREQ(impl().worldId.filename.cStr(), "Interior-Mill");
    EXPECT_EQ(impl().worldMap, mill->worldMap.get()) << "the record left, taken back";
    EXPECT_EQ(impl().generatedWorlds.count(), 2);
    EXPECT_TRUE(mill->isSavingNeeded);
    const kj::Vector3<float> at = playerPosition();
    EXPECT_NEAR(at.x, kLeftAt.x, 1e-3);
    EXPECT_NEAR(at.y, kLeftAt.y, 1e-3);
    // The way back from the mill now leads to the inn.
    EXPECT_STREQ(impl().worldOriginatorParams.worldId.filename.cStr(), "Interior-Inn");
}

// Leaving the bonfire's world starts the intro's wait for the result.
TEST_F(WorldPortalTest, LeavingTheBonfireWorldStartsTheIntrosWait)
{
    kjtest::StderrCapture quiet;
    startNewGame();
    impl().worldId.filename = "World-Intro-Bonfire-001";
    ASSERT_TRUE(world->startPortalTransition(requestTo("Interior-Inn", ""), snapshot()));
    EXPECT_EQ(impl().introStage, 0);
    EXPECT_EQ(impl().introWaitPeriods, 0);
    EXPECT_EQ(impl().introWaitTimer, 0.0f);
    impl().joinJobThread();
    EXPECT_EQ(world->jobState(), JobState::PortalReady);
}

// A target never visited is generated with the request's mapping; the world left keeps its own.
TEST_F(WorldPortalTest, ANewTargetIsGeneratedWithTheRequestsMapping)
{
    kjtest::StderrCapture quiet;
    // The inn's winter turns its hearth into a second bed.
    std::string inn = kjtest::readDataFile(kInn);
    const size_t at = inn.rfind('}');
    inn.insert(at, "    objectNameMapping = { 'Winter' : { 'Campfire' : 'InnBed' } }\n");
    prepare("Worlds/Interiors/Interior-Mill.txt", {{kInn, inn}});
    startNewGame();
    impl().objectNameMappingType = "Summer";
    WorldChangeRequest request = requestTo("Interior-Inn", "");
    request.objectNameMappingType = "Winter";
    ASSERT_TRUE(world->startPortalTransition(request, snapshot()));
    install(JobState::PortalReady);
    EXPECT_STREQ(impl().objectNameMappingType.cStr(), "Winter");
    EXPECT_STREQ(impl().worldOriginatorParams.objectNameMappingType.cStr(), "Summer");
    int beds = 0;
    int fires = 0;
    for (const auto& entry : kj::EntityDatabase::entities()) {
        beds += std::string(entry.value->m_name.cStr()).find("InnBed") != std::string::npos;
        fires += std::string(entry.value->m_name.cStr()).find("Campfire") != std::string::npos;
    }
    EXPECT_EQ(beds, 2);
    EXPECT_EQ(fires, 0);
}

// The failures end in Idle with the framed text and no world.
TEST_F(WorldPortalTest, FailuresEndIdleWithTheirText)
{
    kjtest::StderrCapture quiet;
    startNewGame();
    ASSERT_TRUE(world->startPortalTransition(requestTo("Interior-Nowhere", ""), snapshot()));
    impl().joinJobThread();
    EXPECT_EQ(world->jobState(), JobState::Idle);
    EXPECT_NE(std::string(world->errorMessage().cStr()).find("Error creating a new world"), std::string::npos)
        << world->errorMessage().cStr();
    EXPECT_FALSE(world->isUsable());

    // No player can be made from the snapshot's character.
    kjtest::InstalledWorldTest::startNewGame();
    SaveHeaderAndData save = snapshot();
    save.header.player = SpawnEntityInfo();
    save.header.player.templateName = "Nobody";
    ASSERT_TRUE(world->startPortalTransition(requestTo("Interior-Inn", "Inn Door"), save));
    impl().joinJobThread();
    EXPECT_EQ(world->jobState(), JobState::Idle);
    EXPECT_NE(std::string(world->errorMessage().cStr()).find("Entrance \"Inn Door\" not found"), std::string::npos)
        << world->errorMessage().cStr();
    EXPECT_FALSE(world->isUsable());

    // The target's generator throws: its message, framed with the target's name.
    std::string inn = kjtest::readDataFile(kInn);
    const size_t biome = inn.find("biome = 'Road'");
    ASSERT_NE(biome, std::string::npos);
    inn.replace(biome, 14, "biome = 'Moonrock'");
    prepare("Worlds/Interiors/Interior-Mill.txt", {{kInn, inn}});
    kjtest::InstalledWorldTest::startNewGame();
    ASSERT_TRUE(world->startPortalTransition(requestTo("Interior-Inn", "Inn Door"), snapshot()));
    impl().joinJobThread();
    EXPECT_EQ(world->jobState(), JobState::Idle);
    EXPECT_NE(std::string(world->errorMessage().cStr())
                  .find("WORLD \"Interior-Inn\" FAILED:\nBiome \"Moonrock\" not found!"),
              std::string::npos)
        << world->errorMessage().cStr();
    EXPECT_FALSE(world->isUsable());
}

TEST(WorldPortalClock, TheArrivalClock)
{
    struct Case {
        const char* what;
        bool hasStart;
        bool onlyFirstTime;
        float expected;
    };
    const Case cases[] = {
        {"the world's start time", true, false, 6.0f},
        {"the start time only for the first visit", true, true, 21.5f},
        {"no start time", false, false, 21.5f},
    };
    WorldOriginatorParams left;
    left.timeOfDay = 21.5f;
    left.dayIndex = 7;
    for (const Case& c : cases) {
        TimeParams time;
        if (c.hasStart)
            time.startTimeOfDay = 6.0f;
        time.isStartTimeOfDayOnlyFirstTime = c.onlyFirstTime;
        time.timeOfDayStepMultiplier = 2.0f;
        WorldMap map;
        map.dayIndex = 1;
        setPortalArrivalClock(map, time, left);
        EXPECT_FLOAT_EQ(map.timeOfDay, c.expected) << c.what;
        EXPECT_EQ(map.dayIndex, 7) << c.what;
        EXPECT_FLOAT_EQ(map.timeOfDayStepMultiplier, 2.0f) << c.what;
    }
}

// The live world's clock runs at the pace of the world's own settings (a day of 1200 s for the
// mill and the inn, not the 100 s a settings record starts with), and after a portal the live
// world knows the way back.
TEST_F(WorldPortalTest, TheLiveWorldsClockKeepsTheWorldsDayAndItKnowsTheWayBack)
{
    kjtest::StderrCapture quiet;
    startNewGame();
    ASSERT_FLOAT_EQ(impl().worldDescription->timeParams.durationOfDay, 1200.0f);
    impl().worldMap->timeOfDay = 10.0f;
    for (int frame = 0; frame < 30; ++frame)
        world->update(1.0f / 30.0f);
    EXPECT_NEAR(impl().worldMap->timeOfDay, 10.0f + 24.0f / 1200.0f, 0.002f) << "one second of a 1200 s day";

    ASSERT_TRUE(world->startPortalTransition(requestTo("Interior-Inn", "Inn Door"), snapshot()));
    install(JobState::PortalReady);
    ASSERT_EQ(impl().bubble->impl().timeParams, &impl().worldDescription->timeParams);
    const WorldOriginatorParams* back = impl().bubble->impl().originatorParams;
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->worldId.filename.cStr(), "Interior-Mill");
}

// The player who comes in at the inn's door stands a few steps from its way out, with the way
// out behind: the player and the camera face into the taproom, so that walking on from the door,
// as a player who held the key through the fade does, leads into the room and not back out.
TEST_F(WorldPortalTest, ThePlayerComesIntoTheInnWithItsWayOutBehind)
{
    kjtest::StderrCapture quiet;
    startNewGame();
    ASSERT_TRUE(world->startPortalTransition(requestTo("Interior-Inn", "Inn Door"), snapshot()));
    install(JobState::PortalReady);
    shared::PlayerViewType& players = registeredView(shared::playerView);
    ASSERT_FALSE(players.isEmpty());
    const kj::Vector3<float> at = players[0].transform->position;
    const kj::Vector3<float> facing = players[0].transform->orientation.rotateUnitX();
    int32_t wayOuts = 0;
    for (const shared::PortalViewCursor& row : registeredView(shared::portalView)) {
        const kj::Vector3<float> toDoor = row.transform->position - at;
        const float distance = std::hypot(toDoor.x, toDoor.y);
        ASSERT_TRUE(row.exitPortal->enterRadius.hasValue());
        EXPECT_GT(distance, row.exitPortal->enterRadius.value() + 0.5f) << "the player stands clear of its trigger";
        EXPECT_LT((toDoor.x * facing.x + toDoor.y * facing.y) / distance, -0.9f) << "the way out is behind";
        ++wayOuts;
    }
    EXPECT_EQ(wayOuts, 1);
    shared::CameraViewType& cameras = registeredView(shared::cameraView);
    ASSERT_FALSE(cameras.isEmpty());
    ASSERT_NE(cameras[0].thirdPersonCamera, nullptr);
    const float turn = std::remainder(cameras[0].thirdPersonCamera->yaw -
                                          cameraYawOf(players[0].transform->orientation), 360.0f);
    EXPECT_NEAR(turn, 0.0f, 1.0f) << "the camera looks the way the player faces";
}

// The inn over the models the build makes (so that the way out's trigger has the hatch's size, as
// in the game), with W bound to walking forward.
class InnArrivalTest : public WorldPortalTest {
protected:
    void SetUp() override
    {
        InstalledWorldTest::SetUp();
        InputConfigEntry entry;
        entry.action = InputConfigAction::MoveForward;
        entry.keyboard = kj::KeyCode::W;
        config.inputConfig.append(entry);
        installGameConfig(new GameConfig(config));
        kjtest::registerGameModels();
        prepare("Worlds/Interiors/Interior-Mill.txt");
    }
    void TearDown() override
    {
        installGameConfig(nullptr);
        WorldPortalTest::TearDown();
        kj::clearResources<AssetData>();
    }
    // One frame, W held or not (pressed in the first frame that holds it).
    void frame(bool walking)
    {
        if (walking) {
            kj::InputEvent event;
            event.type = kj::kInputKey;
            event.keyPhase = kj::kKeyPressed;
            event.keyCode = kj::KeyCode::W;
            world->handleInput(event, m_walking ? &event : nullptr);
        }
        m_walking = walking;
        world->update(1.0f / 30.0f);
    }

private:
    bool m_walking = false;
};

// A player who comes in at the inn's door still holding W (as one who held it through the fade)
// walks on into the taproom and stays in the inn; turned round, he can walk into the way out's
// trigger before the west wall stops him, and it takes him back out.
TEST_F(InnArrivalTest, APlayerWhoArrivesWalkingGoesOnIntoTheTaproomAndStaysInside)
{
    kjtest::StderrCapture quiet;
    startNewGame();
    ASSERT_TRUE(world->startPortalTransition(requestTo("Interior-Inn", "Inn Door"), snapshot()));
    install(JobState::PortalReady);
    shared::PortalViewType& portals = registeredView(shared::portalView);
    ASSERT_EQ(portals.count(), 1);
    const kj::Vector3<float> wayOut = portals[0].transform->position;
    const kj::Vector3<float> arrival = playerPosition();
    shared::TransitionViewType& transitions = registeredView(shared::transitionView);
    ASSERT_FALSE(transitions.isEmpty());
    const ScreenTransitionComponent& transition = *transitions[0].screenTransition;
    for (int i = 0; i < 90; ++i) {
        frame(i < 30);
        ASSERT_FALSE(transition.worldChangeRequest) << "the way out taken at frame " << i;
    }
    ASSERT_TRUE(portals[0].exitPortal->enterSensor) << "the way out has its trigger";
    const kj::Vector3<float> at = playerPosition();
    const auto flat = [](kj::Vector3<float> v) { return std::hypot(v.x, v.y); };
    EXPECT_GT(flat(at - wayOut), flat(arrival - wayOut) + 2.0f) << "he walked on, away from the way out";
    EXPECT_EQ(impl().worldId.filename, kj::String("Interior-Inn"));

    const kj::Vector3<float> toWayOut = (wayOut - at) * (1.0f / flat(wayOut - at));
    ASSERT_TRUE(teleportPlayer(impl().bubble->impl(), wayOut - toWayOut * 1.5f, true,
                               kj::Quaternion::fromEulerAngles(0.0f, 0.0f, std::atan2(toWayOut.y, toWayOut.x)), true));
    for (int i = 0; i < 60 && !transition.worldChangeRequest; ++i)
        frame(true);
    ASSERT_TRUE(transition.worldChangeRequest) << "walking into the way out leaves the inn";
    EXPECT_STREQ(transition.worldChangeRequest.value().world.filename.cStr(), "Interior-Mill") << "the way back";
}

} // namespace
