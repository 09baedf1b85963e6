// The gameplay camera: the third-person placement behind its pivot, the pull-in at a wall, the
// lift out of water, easing against cutting, the first-person eye, the shake and the damping.
#include "simulation/camera/GameplayCamera.h"

#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/physics/PhysicsActor.h"
#include "engine/physics/PhysicsShape.h"

#include "../LiveWorldSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace {

using V3 = kj::Vector3<float>;

void expectNear(const V3& a, const V3& b, float tolerance = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

class GameplayCamera : public kjtest::LiveWorldTest {
protected:
    void SetUp() override
    {
        kjtest::LiveWorldTest::SetUp();
        if (shared::cameraFollowView.registrationIndex() < 0)
            kj::EntityDatabase::registerView(&shared::cameraFollowView);
        cameraEntity = commitEntity({CameraComponent::s_typeId, ThirdPersonCameraComponent::s_typeId});
        ThirdPersonCameraComponent& rig = component<ThirdPersonCameraComponent>(cameraEntity);
        rig.defaultDistance = rig.targetingDistance = rig.distance = 4.0f;
        rig.defaultZOffset = rig.zOffset = 1.5f;
        rig.pitch = 0.0f;
        rig.yaw = 180.0f; // behind a player looking along +x
        player = commitEntity({TransformComponent::s_typeId, CameraFollowComponent::s_typeId});
        component<TransformComponent>(player).position = component<TransformComponent>(player).previousPosition =
            V3(50, 50, 10);
    }
    ThirdPersonCameraComponent& rig() { return component<ThirdPersonCameraComponent>(cameraEntity); }
    PerspectiveCamera& camera() { return component<CameraComponent>(cameraEntity).camera; }
    // A box of half extents half at center, in the scene.
    void wall(const V3& center, const V3& half, uint32_t group)
    {
        kj::PhysicsBody* body = kj::createBody(physics, false, center, kj::Quaternion(), -1);
        kj::SharedPtr<kj::PhysicsShape> shape = kj::createShape(physics, kj::BoxGeometry(V3(half.z, half.y, half.x)),
                                                                V3(), kj::Quaternion(), nullptr, false);
        physics.setShapeFilterData(shape.get(), group, 0xFFFFFFFFu, 0u, 0xFFFFFFFFu);
        kj::attachShape(*body, shape);
        physics.queues.actorsToAdd.append(body);
        bodies.push_back(body);
        step();
    }

    kj::Entity* cameraEntity = nullptr;
    kj::Entity* player = nullptr;
};

// A cut puts the camera its distance behind the pivot above the player, looking at the pivot,
// and marks the view's history for the renderer to drop; an eased frame leaves the mark alone.
TEST_F(GameplayCamera, ACutPlacesTheCameraBehindThePivot)
{
    GameSystems::updateCamera(nullptr, 0.0f, 0.0f, false, 0.0f, true, 1.0f);
    expectNear(camera().target, {50, 50, 11.5f});
    expectNear(camera().position, {46, 50, 11.5f});
    EXPECT_FALSE(component<CameraComponent>(cameraEntity).isEased);
    EXPECT_TRUE(component<CameraComponent>(cameraEntity).isCameraCut);
    component<CameraComponent>(cameraEntity).isCameraCut = false;
    EXPECT_EQ(rig().collisionLimitedDistance, 4.0f) << "without physics a cut allows the whole range";

    // Eased, a moved player drags the camera part of the way at first.
    component<TransformComponent>(player).position = V3(60, 50, 10);
    GameSystems::updateCamera(nullptr, 0.1f, 0.0f, false, 0.0f, false, 1.0f);
    EXPECT_TRUE(component<CameraComponent>(cameraEntity).isEased);
    EXPECT_FALSE(component<CameraComponent>(cameraEntity).isCameraCut);
    expectNear(camera().target, {60, 50, 11.5f});
    EXPECT_NEAR(camera().position.x, 56.0f, 1e-4f) << "no smoothing blend: the shot is taken as it is";
}

// While the player deals with a target through the HUD the camera takes the interaction shot and
// holds it however the player moves, with the shot's depth of field; when the dialogue closes it
// lets go and the focus falls back to its defaults. The rig's roll turns the up vector.
TEST_F(GameplayCamera, AnInteractionShotIsHeldUntilTheDialogueEnds)
{
    for (kj::EntityView* view : std::initializer_list<kj::EntityView*>{
             &shared::hudView, &shared::transformView, &shared::interactionView})
        if (view->registrationIndex() < 0)
            kj::EntityDatabase::registerView(view);
    addComponent(player, InteractionCameraComponent::s_typeId);
    addComponent(player, InteractionComponent::s_typeId);
    InteractionCameraComponent& shot = component<InteractionCameraComponent>(player);
    shot.distance = 2.0f;
    shot.horizontalAngle = 30.0f;
    shot.positionWeightInteractionTarget = shot.targetWeightInteractionTarget = 0.5f;
    shot.dofFocalLength = 3.0f;
    shot.dofAperture = 4.0f;
    kj::Entity* target =
        commitEntity({InteractionComponent::s_typeId, TransformComponent::s_typeId, PhysicsComponent::s_typeId});
    component<TransformComponent>(target).position = V3(54, 50, 10);
    component<InteractionComponent>(target).interactionCameraDofNearMaxCoc = 6.0f;
    component<InteractionComponent>(player).focusedEntity = target->m_id;
    kj::Entity* hud = commitEntity({HUDComponent::s_typeId});
    component<HUDComponent>(hud).questDialogFocusedEntity = target->m_id;
    kj::Entity* post = commitEntity({PostProcessConfigComponent::s_typeId});
    const PostProcessConfigComponent& focus = component<PostProcessConfigComponent>(post);
    rig().roll = 10.0f;

    GameSystems::updateCamera(nullptr, 0.0f, 0.0f, false, 0.0f, true, 1.0f);
    ASSERT_TRUE(shot.currentCameraParams.hasValue());
    const CameraParams held = shot.currentCameraParams.value();
    EXPECT_LT((camera().position - held.position).length(), 1e-4f);
    EXPECT_LT((camera().target - held.target).length(), 1e-4f);
    ASSERT_TRUE(held.dofFocalPlane.hasValue());
    EXPECT_FLOAT_EQ(focus.dofFocalPlane, held.dofFocalPlane.value());
    EXPECT_EQ(focus.dofFocalLength, 3.0f);
    EXPECT_EQ(focus.dofAperture, 4.0f);
    EXPECT_EQ(focus.dofNearMaxCoc, 6.0f) << "a cut takes the shot's near blur at once";
    EXPECT_NEAR(std::acos(std::min(camera().up.z, 1.0f)), 10.0f * 3.14159265f / 180.0f, 1e-3f);

    component<TransformComponent>(player).position = V3(40, 40, 10);
    GameSystems::updateCamera(nullptr, 0.1f, 0.0f, false, 0.0f, false, 1.0f);
    EXPECT_LT((camera().position - held.position).length(), 1e-4f) << "held while the player moves";

    component<HUDComponent>(hud).questDialogFocusedEntity = -1;
    GameSystems::updateCamera(nullptr, 0.0f, 0.0f, false, 0.0f, true, 1.0f);
    EXPECT_FALSE(shot.currentCameraParams.hasValue());
    expectNear(camera().target, {40, 40, 11.5f});
    EXPECT_EQ(focus.dofFocalPlane, 1.5f);
    EXPECT_EQ(focus.dofAperture, 30.0f);
    EXPECT_EQ(focus.dofFocalLength, 0.7f);
    EXPECT_EQ(focus.dofNearMaxCoc, 0.0f);
}

// Mouse input turns by a per-frame amount, controller input by a rate; yaw keeps its sign when it
// wraps and pitch stays in range. Input to the right takes off yaw.
TEST_F(GameplayCamera, InputTurnsTheViewAndIsSpent)
{
    ThirdPersonCameraComponent& r = rig();
    r.yaw = -350.0f;
    r.yawSpeed = 60.0f;
    r.yawMouse = 20.0f; // 20 degrees to the right
    r.pitchSpeed = 10.0f;
    r.pitchController = 100.0f;
    r.pitchRange = kj::Vector2<float>(-30.0f, 45.0f);
    GameSystems::updateCamera(nullptr, 0.5f, 0.0f, false, 0.0f, true, 1.0f);
    EXPECT_NEAR(r.yaw, -10.0f, 1e-4f);
    EXPECT_EQ(r.pitch, 45.0f);
    EXPECT_EQ(r.yawMouse, 0.0f);
    EXPECT_EQ(r.pitchController, 0.0f);
}

// A wall between the pivot and the camera pulls it in at once; without the wall it backs out
// eased.
TEST_F(GameplayCamera, AWallPullsTheCameraInAndItBacksOutEased)
{
    withScene();
    wall({47, 50, 11.5f}, {0.25f, 5, 5}, 0x8u);
    GameSystems::updateCamera(&physics, 0.0f, 0.0f, false, 0.0f, true, 1.0f);
    EXPECT_NEAR(rig().collisionLimitedDistance, 2.75f, 0.05f);
    EXPECT_NEAR(rig().distance, 2.75f, 0.05f);
    EXPECT_NEAR(camera().position.x, 47.25f, 0.05f);

    physics.queues.actorsToRemove.append(bodies.back());
    physics.queues.actorsToRelease.append(bodies.back());
    bodies.pop_back();
    step();
    updatePlayerCameraCollision(physics);
    EXPECT_NEAR(rig().collisionLimitedDistance, 4.0f, 1e-4f);
    rig().easingSpeed = 5.0f;
    GameSystems::updateCamera(&physics, 0.1f, 0.0f, false, 0.0f, false, 1.0f);
    EXPECT_NEAR(rig().distance, 2.75f + (4.0f - 2.75f) * 0.5f, 0.05f);
}

// Under a water surface the pivot rises to it, and the camera is raised out of it and moved back
// along its view line to the same distance from the target.
TEST_F(GameplayCamera, WaterLiftsThePivotAndClearsTheNearPlane)
{
    withScene();
    kj::Entity* water = commitEntity({WaterComponent::s_typeId});
    component<WaterComponent>(water).waterLevel = 13.0f;
    if (shared::waterView.registrationIndex() < 0)
        kj::EntityDatabase::registerView(&shared::waterView);
    GameSystems::updateCamera(&physics, 0.0f, 0.0f, false, 0.0f, true, 1.0f);
    EXPECT_NEAR(camera().target.z, 13.0f, 1e-4f);
    EXPECT_NEAR((camera().target - camera().position).length(), 4.0f, 1e-3f);
    EXPECT_GT(camera().position.z, 13.0f);
    for (int32_t c = 0; c < 4; ++c)
        EXPECT_GT(camera().frustumCorners.nearCorner(c).z, 13.0f) << c;
}

TEST_F(GameplayCamera, TheFirstPersonRigLooksFromTheEyes)
{
    addComponent(cameraEntity, FirstPersonCameraComponent::s_typeId);
    FirstPersonCameraComponent& eyes = component<FirstPersonCameraComponent>(cameraEntity);
    eyes.defaultOffset = V3(0.2f, 0, 1.7f);
    eyes.yaw = 90.0f;
    GameSystems::updateCamera(nullptr, 0.0f, 0.0f, false, 0.0f, true, 1.0f);
    expectNear(camera().position, {50, 50.2f, 11.7f});
    expectNear(camera().target - camera().position, {0, 1, 0});
}

// The look input to the right, from the mouse or the stick, turns the view towards the drawn
// view's right (forward x up), for both rigs.
TEST_F(GameplayCamera, LookInputToTheRightTurnsTheViewToTheRight)
{
    for (const bool firstPerson : {false, true}) {
        for (const bool stick : {false, true}) {
            SCOPED_TRACE(std::string(firstPerson ? "first person" : "third person") + (stick ? ", stick" : ", mouse"));
            if (firstPerson && !stick)
                addComponent(cameraEntity, FirstPersonCameraComponent::s_typeId);
            GameSystems::updateCamera(nullptr, 0.0f, 0.0f, false, 0.0f, true, 1.0f);
            V3 forward = camera().target - camera().position;
            forward.z = 0.0f;
            ASSERT_TRUE(forward.normalize());
            const V3 right = cross(forward, V3(0, 0, 1));
            auto turnRight = [&](auto& rig) {
                rig.yawSpeed = 60.0f;
                (stick ? rig.yawController : rig.yawMouse) = 10.0f;
            };
            if (firstPerson)
                turnRight(component<FirstPersonCameraComponent>(cameraEntity));
            else
                turnRight(rig());
            GameSystems::updateCamera(nullptr, 0.02f, 0.0f, false, 0.0f, true, 1.0f);
            V3 turned = camera().target - camera().position;
            turned.z = 0.0f;
            ASSERT_TRUE(turned.normalize());
            EXPECT_GT(dot(turned, right), 0.05f) << "towards the right";
            EXPECT_GT(dot(turned, forward), 0.5f) << "by a part of a turn";
        }
    }
}

TEST(CameraShake, AStrongerStartRestartsItAndItDiesAwayAfterItsDuration)
{
    CameraShake shake;
    shake.start(0.1f);
    shake.update(0.05f);
    EXPECT_NE(shake.offset.x, 0.0f);
    shake.start(0.05f);
    EXPECT_EQ(shake.amplitude, 0.1f) << "a weaker start changes nothing";
    EXPECT_NEAR(shake.time, 0.05f, 1e-6f);
    shake.start(0.2f);
    EXPECT_EQ(shake.time, 0.0f);
    shake.update(0.1f);
    shake.update(0.1f);
    EXPECT_FALSE(shake.isActive);
    EXPECT_EQ(shake.offset, kj::Vector2<float>(0.0f, 0.0f));
}

TEST(SmoothDamp, ApproachesTheTargetWithoutOvershootAndAtOnceWithoutATime)
{
    EXPECT_EQ(smoothDamp(3.0f, 7.0f, 0.1f, 0.0f), 7.0f);
    float value = 0.0f;
    for (int i = 0; i < 200; ++i) {
        const float next = smoothDamp(value, 1.0f, 1.0f / 60.0f, 0.3f);
        EXPECT_GE(next, value);
        EXPECT_LE(next, 1.0f + 1e-5f);
        value = next;
    }
    EXPECT_NEAR(value, 1.0f, 1e-3f);
}

} // namespace
