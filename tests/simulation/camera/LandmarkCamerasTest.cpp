// The live world's calls from the world: a landmark's camera slots replacing the current ones
// (and the gameplay camera kept while a fixed camera shows a slot), and the start of the intro.
#include "data/QuestStorage.h"
#include "game/RegisteredView.h"
#include "simulation/camera/CameraSlot.h"
#include "worldgen/WorldMap.h"

#include "../TickTestSupport.h"
#include "support/CaptureSupport.h"

#include <gtest/gtest.h>

namespace {

// 21 slots whose slot 3 holds a set-up marked with its landmark's number.
kj::Array<CameraSlot> authoredSlots(float mark)
{
    kj::Array<CameraSlot> slots;
    for (int32_t i = 0; i < kCameraSlotCount; ++i)
        slots.emplace();
    slots[3].isEmpty = false;
    slots[3].dofFocalPlane = mark;
    return slots;
}

class LandmarkCameras : public kjtest::TickTest {
protected:
    void SetUp() override
    {
        TickTest::SetUp();
        registeredView(shared::cameraView);
        registeredView(shared::cameraFollowView);
        a.name = "Oakford";
        b.name = "Wayside Shrine";
        landmarkA.params = &a;
        landmarkB.params = &b;
        world.landmarkCameraSlots.insert(kj::String("Oakford"), authoredSlots(1.0f));
        map.worldId.filename = "World-Intro-Bonfire-001";
        world.worldMap = &map;
        world.questStorage = &quests;
    }

    // The player with a cinematic camera and the camera rig, committed; the player's follow
    // entity is what slot 0 gives the view back to.
    CinematicCameraComponent& commitPlayer(int32_t activeCameraIndex)
    {
        commitEntity({CameraComponent::s_typeId, ThirdPersonCameraComponent::s_typeId});
        kj::Entity* player = commitEntity({PlayerComponent::s_typeId, PlayerControlComponent::s_typeId,
                                           TransformComponent::s_typeId, InteractionComponent::s_typeId,
                                           CameraFollowComponent::s_typeId, CinematicCameraComponent::s_typeId});
        CinematicCameraComponent& cinematic = *player->getComponent<CinematicCameraComponent>();
        cinematic.activeCameraIndex = activeCameraIndex;
        return cinematic;
    }
    bool hasFlag(const char* flag) const { return quests.questFlags.contains(kj::String(flag)); }

    GenLandmarkParams a, b;
    WorldMapLandmark landmarkA, landmarkB;
    WorldMap map;
    QuestStorage quests;
};

TEST_F(LandmarkCameras, EachLandmarkBringsItsOwnSlotsAndOneWithoutAFileNone)
{
    world.setLandmarkCameraSlots(&landmarkA);
    ASSERT_EQ(world.cameraSlots.count(), kCameraSlotCount);
    EXPECT_FALSE(world.cameraSlots[3].isEmpty);
    EXPECT_TRUE(world.cameraSlots[4].isEmpty) << "the copies keep their empty state";
    world.cameraSlots[3].dofFocalPlane = 9.0f;
    EXPECT_EQ(world.landmarkCameraSlots.find(kj::String("Oakford"))->operator[](3).dofFocalPlane, 1.0f)
        << "a deep copy";

    world.setLandmarkCameraSlots(&landmarkB);
    EXPECT_EQ(world.cameraSlots.count(), 0) << "until the next tick";
    tick();
    ASSERT_EQ(world.cameraSlots.count(), kCameraSlotCount);
    for (const CameraSlot& slot : world.cameraSlots)
        EXPECT_TRUE(slot.isEmpty);

    world.setLandmarkCameraSlots(&landmarkA);
    ASSERT_EQ(world.cameraSlots.count(), kCameraSlotCount);
    EXPECT_EQ(world.cameraSlots[3].dofFocalPlane, 1.0f);
    world.setLandmarkCameraSlots(nullptr);
    EXPECT_EQ(world.cameraSlots.count(), 0);
}

// The gameplay camera that a fixed camera parked in slot 0 survives the change of landmark, so
// that the fixed camera can give the view back.
TEST_F(LandmarkCameras, TheParkedGameplayCameraStaysWhileAFixedCameraShows)
{
    commitPlayer(1);
    world.setLandmarkCameraSlots(&landmarkA);
    world.cameraSlots[0].isEmpty = false;
    world.cameraSlots[0].dofFocalPlane = 7.0f;

    world.setLandmarkCameraSlots(&landmarkB);
    ASSERT_EQ(world.cameraSlots.count(), kCameraSlotCount);
    EXPECT_FALSE(world.cameraSlots[0].isEmpty);
    EXPECT_EQ(world.cameraSlots[0].dofFocalPlane, 7.0f);

    world.setLandmarkCameraSlots(&landmarkA);
    EXPECT_EQ(world.cameraSlots[0].dofFocalPlane, 7.0f);
    EXPECT_EQ(world.cameraSlots[3].dofFocalPlane, 1.0f) << "the rest are the landmark's";

    // Back on the gameplay camera, slot 0 is the landmark's again.
    shared::playerView[0].cinematicCamera->activeCameraIndex = -1;
    world.setLandmarkCameraSlots(&landmarkB);
    EXPECT_EQ(world.cameraSlots.count(), 0);
}

TEST_F(LandmarkCameras, TheIntroStartsOnTheFirstCallWithAPlayer)
{
    world.updateIntroStart();
    EXPECT_FALSE(hasFlag("IntroStarted")) << "no player yet";

    CinematicCameraComponent& cinematic = commitPlayer(2);
    world.cameraSlots.resize(kCameraSlotCount);
    world.cameraSlots[0].isEmpty = false;
    kjtest::StderrCapture log;
    world.updateIntroStart();
    EXPECT_TRUE(hasFlag("IntroStarted"));
    EXPECT_EQ(cinematic.activeCameraIndex, -1) << "the gameplay camera is back";

    // Once only: a camera shown later stays.
    cinematic.activeCameraIndex = 2;
    world.updateIntroStart();
    EXPECT_EQ(cinematic.activeCameraIndex, 2);
    EXPECT_EQ(log.take(), "Set flag \"IntroStarted\".\n") << "logged as every flag, once";
}

TEST_F(LandmarkCameras, TheIntroStartNeedsTheIntroWorldAndChangesNoIdleCamera)
{
    CinematicCameraComponent& cinematic = commitPlayer(-1);
    map.worldId.filename = "World-Trevinor";
    world.updateIntroStart();
    EXPECT_FALSE(hasFlag("IntroStarted"));

    map.worldId.filename = "Saves/3-World-Intro-Bonfire-001.cache";
    world.updateIntroStart();
    EXPECT_TRUE(hasFlag("IntroStarted")) << "the name counts anywhere in the file name";
    EXPECT_EQ(cinematic.activeCameraIndex, -1);
}

} // namespace
