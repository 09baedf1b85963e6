/*
 * Runs whole ticks and checks the state they leave behind: hidden characters, occluded labels,
 * dropped input and action requests, the camera of a dialogue, and hit-tested trail samples. Each
 * test sets components by hand, calls runTick and reads them again. Cases in a table share their
 * entities, so whatever a tick may write is set anew before the next one.
 */
#include "simulation/TickEnd.h"

#include "game/EntityTemplateFiles.h"

#include "LiveWorldSupport.h"

#include <gtest/gtest.h>

namespace {

class EndOfTick : public kjtest::PlayerTickTest {};

TEST_F(EndOfTick, ACameraInsideACharacterHidesItAndWhatItHolds)
{
    // The gaps bracket two limits: without a dialogue the change falls between 0.04 and 0.06, with
    // one open between 0.15 and 0.25. A camera just outside the box therefore hides the character
    // too.
    const struct {
        float gap;
        bool isDialogueOpen, expectedHidden;
    } cases[] = {{0.04f, false, true}, {0.06f, false, false}, {0.15f, true, true}, {0.25f, true, false}};
    kj::Entity* player = addPlayer();
    // Given as centre and half extents: with the player at (10, 10, 0) the box spans 9.5 to 10.5
    // in x and 0 to 2 in z. The camera at x 10.5 + gap and z 1 faces the middle of one side.
    component<InstanceComponent>(player).aabb = AABB{{0.0f, 0.0f, 1.0f}, {0.5f, 0.5f, 1.0f}};
    component<TransformComponent>(player).position = kj::Vector3<float>(10.0f, 10.0f, 0.0f);
    kj::Entity* sword = commitEntity({ItemComponent::s_typeId, TransformComponent::s_typeId, InstanceComponent::s_typeId});
    // This link alone ties the sword to the player; it has no position of its own set here.
    component<ItemComponent>(sword).parentId = player->m_id;
    kj::Entity* hud = commitEntity({HUDComponent::s_typeId});
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.gap << c.isDialogueOpen);
        // A value of -1 means that no dialogue is open.
        component<HUDComponent>(hud).questDialogFocusedEntity = c.isDialogueOpen ? 99 : -1;
        component<InstanceComponent>(player).isHidden = false;
        component<InstanceComponent>(sword).isHidden = false;
        camera.position = kj::Vector3<float>(10.5f + c.gap, 10.0f, 1.0f);
        runTick();
        EXPECT_EQ(component<InstanceComponent>(player).isHidden, c.expectedHidden);
        EXPECT_EQ(component<InstanceComponent>(sword).isHidden, c.expectedHidden);
    }
}

TEST_F(EndOfTick, LabelsFarAwayOrBehindGeometryAreOccluded)
{
    // The blocked camera is also 10 from the walker, at y 90 instead of 100, so only the wall
    // separates that case from the first. The other cameras look along x at y 100 and pass the
    // wall by.
    const struct {
        float distance;
        bool isBlocked, expectedOccluded;
    } cases[] = {{10.0f, false, false}, {71.0f, false, true}, {10.0f, true, true}};
    withScene();
    kj::Entity* walker = commitEntity({LabelComponent::s_typeId, TransformComponent::s_typeId,
                                       CharacterMotionComponent::s_typeId, InstanceComponent::s_typeId});
    component<InstanceComponent>(walker).aabb = AABB{{0.0f, 0.0f, 1.0f}, {0.5f, 0.5f, 1.0f}};
    component<TransformComponent>(walker).position = kj::Vector3<float>(100.0f, 100.0f, 50.0f);
    // A wall across y = 95, between the walker and the blocked case's camera (the geometry is in
    // physics space, the axes exchanged).
    kj::PhysicsBody* wall = kj::createBody(physics, false, {100.0f, 95.0f, 51.0f}, kj::Quaternion(), -1);
    kj::SharedPtr<kj::PhysicsShape> shape = kj::createShape(physics, kj::BoxGeometry(kj::Vector3<float>(10, 0.5f, 10)),
                                                            kj::Vector3<float>(), kj::Quaternion(), nullptr, false);
    physics.setShapeFilterData(shape.get(), 0x8u, 0xFFFFFFFFu, 0u, 0xFFFFFFFFu);
    kj::attachShape(*wall, shape);
    // The wall is only queued here; the step below puts it into the scene, where a sight test can
    // meet it.
    physics.queues.actorsToAdd.append(wall);
    bodies.push_back(wall);
    step();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.distance << c.isBlocked);
        // Starts from the opposite of the expected value, so a tick that leaves the flag alone
        // fails.
        component<LabelComponent>(walker).isOccluded = !c.expectedOccluded;
        camera.position = c.isBlocked ? kj::Vector3<float>(100.0f, 90.0f, 51.0f)
                                      : kj::Vector3<float>(100.0f + c.distance, 100.0f, 51.0f);
        runTick();
        EXPECT_EQ(component<LabelComponent>(walker).isOccluded, c.expectedOccluded);
    }
}

// The events the player's controls queued are dropped once the tick has run its rules.
TEST_F(EndOfTick, ThePlayersQueuedInputEventsAreDropped)
{
    kj::Entity* player = addPlayer();
    // Held by reference, so the final check sees the component's own array and not a copy.
    kj::Array<InputRecord>& events = component<PlayerControlComponent>(player).inputEvents;
    events.emplace();
    events.emplace();
    runTick();
    EXPECT_TRUE(events.isEmpty());
}

// A dialogue opened during the tick gives its speaker's first free camera the view; closed during
// a later tick, it gives the gameplay camera back.
TEST_F(EndOfTick, ADialogueOpenedOrClosedThisTickSwitchesItsSpeakersCamera)
{
    for (kj::EntityView* view : {static_cast<kj::EntityView*>(&shared::cameraFollowView),
                                 static_cast<kj::EntityView*>(&shared::interactionView)})
        if (view->registrationIndex() < 0)
            kj::EntityDatabase::registerView(view);
    commitEntity({CameraComponent::s_typeId, ThirdPersonCameraComponent::s_typeId});
    kj::Entity* player = commitEntity({PlayerComponent::s_typeId, PlayerControlComponent::s_typeId,
                                       TransformComponent::s_typeId, InteractionComponent::s_typeId,
                                       CameraFollowComponent::s_typeId});
    kj::Entity* speaker = commitEntity({InteractionComponent::s_typeId, TransformComponent::s_typeId,
                                        PhysicsComponent::s_typeId, CinematicCameraComponent::s_typeId,
                                        CameraFollowComponent::s_typeId});
    // The speaker starts without the view and the player with it, so the tick has to hand it over.
    component<CameraFollowComponent>(speaker).isEnabled = false;
    // The slot number is an index into world.cameraSlots, while the activeCameraIndex checked
    // below counts within this list: slot 1, but index 0.
    component<CinematicCameraComponent>(speaker).cameras.emplace().cameraSlot = 1;
    kj::Entity* hudEntity = commitEntity({HUDComponent::s_typeId});
    HUDComponent& hud = component<HUDComponent>(hudEntity);
    world.cameraSlots.resize(2);
    world.cameraSlots[1].isEmpty = false;
    int32_t talkTo = speaker->m_id;
    // The focus is set from inside the tick, replacing a rule, so that the change happens between
    // the tick's start and its end. Both variables are captured by reference: assigning talkTo
    // later changes what the next tick sets, and both must live until the last runTick.
    world.tickRules[TickRule::CameraRoll] = [&](TickContext&) { hud.questDialogFocusedEntity = talkTo; };
    runTick();
    CinematicCameraComponent& cinematic = component<CinematicCameraComponent>(speaker);
    EXPECT_EQ(cinematic.activeCameraIndex, 0);
    EXPECT_FALSE(component<CameraFollowComponent>(player).isEnabled);
    runTick();
    EXPECT_EQ(cinematic.activeCameraIndex, 0) << "a dialogue that stays open changes nothing";
    talkTo = -1;
    runTick();
    EXPECT_EQ(cinematic.activeCameraIndex, -1);
    EXPECT_TRUE(component<CameraFollowComponent>(player).isEnabled);
}

TEST_F(EndOfTick, OnlyProcessedActionsDropTheirRequests)
{
    const struct {
        bool isProcessed;
        bool expectedRequest;
    } cases[] = {{true, false}, {false, true}};
    kj::Entity* actor = commitEntity({ActionComponent::s_typeId});
    for (const auto& c : cases) {
        ActionComponent& action = component<ActionComponent>(actor);
        action.actions.clear();
        // Two actions, so that dropping only the first request would show.
        action.actions.emplace();
        action.actions.emplace();
        for (ActionDesc& desc : action.actions)
            desc.isUseRequested = true;
        action.isProcessed = c.isProcessed;
        runTick();
        for (const ActionDesc& desc : action.actions)
            EXPECT_EQ(desc.isUseRequested, c.expectedRequest) << c.isProcessed;
        // The mark is cleared in both cases, so it holds for one tick and must be set again for
        // the next.
        EXPECT_FALSE(action.isProcessed);
    }
}

TEST_F(EndOfTick, TheTrailSamplesOfATickCountAsHitTested)
{
    registerStartupTextures();
    if (shared::weaponTrailView.registrationIndex() < 0)
        kj::EntityDatabase::registerView(&shared::weaponTrailView);
    kj::Entity* sword =
        commitEntity({TransformComponent::s_typeId, ItemComponent::s_typeId, WeaponTrailComponent::s_typeId});
    WeaponTrail& trail = component<WeaponTrailComponent>(sword).weaponTrail;
    // The three marks are all different, so a mix-up between them shows. Only hitTestedEnd moves,
    // from 10 up to the sampleEnd of 40; firstSample stays at 4, as counting samples as tested
    // does not discard them.
    trail.firstSample = 4;
    trail.sampleEnd = 40;
    trail.hitTestedEnd = 10;
    runTick();
    EXPECT_EQ(trail.hitTestedEnd, 40);
    EXPECT_EQ(trail.firstSample, 4);
}

} // namespace
