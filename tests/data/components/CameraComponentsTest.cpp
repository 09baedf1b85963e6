// The camera components and camera parameters: every field through the archive, the run-time
// state and the embedded camera that a copy takes but the archive leaves alone, and the framing
// an interaction camera holds of its own.
#include "data/components/ComponentTypes.h"

#include "support/RoundTripSupport.h"

#include <gtest/gtest.h>

namespace {

CameraParams framing(float fov)
{
    CameraParams params;
    params.position = {1.0f, 2.0f, 3.0f};
    params.target = {4.0f, 5.0f, 6.0f};
    params.fov = fov;
    params.dofFocalPlane.set(7.5f);
    params.dofAperture = 0.8f;
    params.dofFocalLength = 35.0f;
    params.dofNearMaxCoc = 0.25f;
    params.dofFarMaxCoc = 0.5f;
    params.easingSpeed.set(3.0f);
    params.smoothingBlendSpeed = 2.0f;
    return params;
}

TEST(CameraComponents, EveryFieldRoundTripsThroughTheArchive)
{
    CameraComponent camera;
    camera.near = 0.1f;
    camera.far = 1000.0f;
    camera.fov = 60.0f;
    camera.isProjectionSetUp = true; // run time: not stored
    camera.camera.fieldOfView = 45.0f;
    kjtest::expectEveryFieldRoundTrips<CameraComponent>(camera, [](const CameraComponent& back) {
        EXPECT_FALSE(back.isProjectionSetUp);
        EXPECT_EQ(back.camera.fieldOfView, 60.0f) << "the embedded camera keeps its default lens";
    });

    FirstPersonCameraComponent first;
    first.offset = {0.0f, 0.1f, 1.7f};
    first.defaultOffset = {0.0f, 0.0f, 1.6f};
    first.easingSpeed = 6.0f;
    first.yaw = 90.0f;
    first.yawController = 0.5f;
    first.yawMouse = -3.0f;
    first.yawSpeed = 2.0f;
    first.defaultFov = 75.0f;
    first.targetingFov = 50.0f;
    first.pitch = -10.0f;
    first.pitchController = -0.5f;
    first.pitchMouse = 4.0f;
    first.pitchSpeed = 1.5f;
    first.pitchRange = {-60.0f, 70.0f};
    kjtest::expectEveryFieldRoundTrips(first);

    ThirdPersonCameraComponent third;
    third.positionOffset = {0.1f, 0.2f, 0.3f};
    third.targetingOffset = {0.5f, 0.0f, 0.2f};
    third.defaultOffset = {0.0f, 0.0f, 0.4f};
    third.targetingZOffset = 0.3f;
    third.defaultZOffset = 1.4f;
    third.zOffset = 1.2f;
    third.defaultDistance = 4.0f;
    third.targetingDistance = 2.0f;
    third.distance = 3.5f;
    third.easingSpeed = 5.0f;
    third.roll = 2.0f;
    third.yaw = 180.0f;
    third.yawController = 0.25f;
    third.yawMouse = 1.0f;
    third.yawSpeed = 3.0f;
    third.defaultFov = 65.0f;
    third.fov = 66.0f;
    third.targetingFov = 45.0f;
    third.pitch = 15.0f;
    third.pitchController = 0.75f;
    third.pitchMouse = -1.0f;
    third.pitchSpeed = 2.5f;
    third.pitchRange = {-45.0f, 80.0f};
    third.position = {10.0f, 20.0f, 1.5f};
    third.collisionTestAngle = {0.5f, -0.25f};
    third.collisionTestRange = 4.0f;
    third.collisionTestPatternWidth = 12.0f;
    third.verticalSmoothTime = 0.2f;
    third.snapDistance = 0.01f;
    third.collisionLimitedDistance = 2.75f;
    third.minCollisionDistance = 0.5f;
    third.snapOnCollision = false;
    third.isControllableByPlayer = false;
    kjtest::expectEveryFieldRoundTrips(third);

    kjtest::expectEveryFieldRoundTrips(framing(35.0f));

    InteractionCameraComponent interaction;
    interaction.currentCameraParams.set(framing(30.0f));
    interaction.positionWeightInteractionTarget = 0.25f;
    interaction.targetWeightInteractionTarget = 0.75f;
    interaction.distance = 2.5f;
    interaction.horizontalAngle = 30.0f;
    interaction.verticalAngle = -15.0f;
    interaction.positionA.set(kj::Vector3<float>{1.0f, 1.0f, 1.0f});
    interaction.interactionTargetPosition.set(kj::Vector3<float>{2.0f, 3.0f, 0.5f});
    interaction.originalGameCameraPosition = {-4.0f, 8.0f, 2.0f};
    interaction.recalculationTolerance = 0.1f;
    interaction.dofFocalLength = 50.0f;
    interaction.dofAperture = 1.4f;
    interaction.dofFarMaxCoc = 0.3f;
    interaction.easingSpeed.set(2.0f);
    interaction.smoothingBlendSpeed = 4.0f;
    interaction.isResumeGameCameraByMovingEnabled = true;
    interaction.isNextTransitionCut = true;
    interaction.isNextMoveOutCut = true;
    kjtest::expectEveryFieldRoundTrips(interaction);

    CameraFollowComponent follow;
    follow.isEnabled = false;
    follow.testCameraCollision = false;
    follow.smoothMove = true;
    follow.distanceMultiplier = 1.5f;
    follow.smoothingBlend = 0.5f;
    follow.smoothingBlendSpeed = 2.0f;
    follow.easingSpeed = 3.0f;
    kjtest::expectEveryFieldRoundTrips(follow);
}

TEST(CameraComponents, AnInstantiatedCameraComponentBuildsItsCameraAfterTheClearing)
{
    const kj::RTTITypeClass* type = kj::typeOf<CameraComponent>();
    auto* camera = static_cast<CameraComponent*>(type->ops.instantiate());
    EXPECT_EQ(camera->camera.fieldOfView, 60.0f);
    EXPECT_FLOAT_EQ(camera->camera.tanHalfFieldOfView, 0.57735027f);
    EXPECT_EQ(camera->upDirection.z, 1.0f);
    EXPECT_FALSE(camera->isProjectionSetUp);
    EXPECT_FALSE(camera->isCameraCut);
    type->ops.destroy(camera);
}

TEST(CameraComponents, ACopyTakesTheEmbeddedCameraAndTheRunTimeState)
{
    CameraComponent source;
    source.camera.fieldOfView = 90.0f;
    source.camera.tanHalfFieldOfView = 1.0f;
    source.upDirection = {0.0f, 1.0f, 0.0f};
    source.transitionTime = 0.5f;
    source.isEased = true;
    source.shakeTime = 2.0f;
    source.fov = 70.0f;
    source.isProjectionSetUp = true;
    source.isCameraCut = true;

    auto check = [](const CameraComponent& copy) {
        EXPECT_EQ(copy.camera.fieldOfView, 90.0f);
        EXPECT_EQ(copy.camera.tanHalfFieldOfView, 1.0f);
        EXPECT_EQ(copy.upDirection.y, 1.0f);
        EXPECT_EQ(copy.transitionTime, 0.5f);
        EXPECT_TRUE(copy.isEased);
        EXPECT_EQ(copy.shakeTime, 2.0f);
        EXPECT_EQ(copy.fov, 70.0f);
        EXPECT_TRUE(copy.isProjectionSetUp);
        EXPECT_TRUE(copy.isCameraCut);
    };
    kj::AutoPtr<kj::ComponentBase> clone = source.clone();
    check(static_cast<const CameraComponent&>(*clone));

    CameraComponent assigned;
    kj::typeOf<CameraComponent>()->ops.copy(&assigned, &source);
    check(assigned);
}

TEST(CameraComponents, AnInteractionCameraCloneHoldsFramingOnlyWhenTheSourceDoes)
{
    InteractionCameraComponent without;
    kj::AutoPtr<kj::ComponentBase> bare = without.clone();
    EXPECT_FALSE(static_cast<InteractionCameraComponent&>(*bare).currentCameraParams.hasValue());

    auto* source = new InteractionCameraComponent();
    source->currentCameraParams.set(framing(28.0f));
    kj::AutoPtr<kj::ComponentBase> clone = source->clone();
    auto& cloned = static_cast<InteractionCameraComponent&>(*clone);
    ASSERT_TRUE(cloned.currentCameraParams.hasValue());
    EXPECT_NE(&cloned.currentCameraParams.value(), &source->currentCameraParams.value());

    // An assignment from a component without framing drops the destination's.
    InteractionCameraComponent assigned;
    assigned.currentCameraParams.set(framing(10.0f));
    assigned = without;
    EXPECT_FALSE(assigned.currentCameraParams.hasValue());
    assigned = *source;
    delete source;

    for (const InteractionCameraComponent* copy : {&cloned, &assigned}) {
        ASSERT_TRUE(copy->currentCameraParams.hasValue());
        const CameraParams& params = copy->currentCameraParams.value();
        EXPECT_EQ(params.fov, 28.0f);
        EXPECT_EQ(params.target.z, 6.0f);
        ASSERT_TRUE(params.dofFocalPlane.hasValue());
        EXPECT_EQ(params.dofFocalPlane.value(), 7.5f);
        ASSERT_TRUE(params.easingSpeed.hasValue());
        EXPECT_EQ(params.easingSpeed.value(), 3.0f);
    }
}

} // namespace
