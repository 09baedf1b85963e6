// The camera components and camera parameters: the run-time state and the embedded camera that a
// copy takes but the archive leaves alone, and the framing an interaction camera holds of its own.
// Every field through the archive: EveryFieldRoundTripTest.cpp.
#include "data/components/ComponentTypes.h"

#include "support/ArchiveSupport.h"

#include <gtest/gtest.h>

namespace {

// Follows camera components along two kinds of path: through the archive, where the embedded
// camera and run-time fields must stay behind, and through copies, where they must come along. The
// tests fill a source with telling values, send it down one path and compare the result field by
// field. Instantiated objects go back through the same type's destroy operation. The builder here
// makes an interaction camera's framing; its field of view is the parameter, so two framings can
// be told apart, 28 against 10.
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

TEST(CameraComponents, TheEmbeddedCameraAndTheRunTimeStateStayOutOfTheArchive)
{
    CameraComponent camera;
    camera.fov = 60.0f;
    // The default lens is 60, so 45 on the reading side would mean the embedded camera had been
    // archived.
    camera.camera.fieldOfView = 45.0f;
    camera.upDirection = {1.0f, 0.0f, 0.0f};
    camera.isEased = true;
    camera.shakeTime = 3.0f;
    camera.isProjectionSetUp = true;
    camera.isCameraCut = true;

    const kj::RTTITypeClass* type = kj::typeOf<CameraComponent>();
    // The reading side is made by the type's own instantiate, so the run-time values checked below
    // are the ones that operation leaves, untouched by the read.
    auto* back = static_cast<CameraComponent*>(type->ops.instantiate());
    kjtest::readValue(kjtest::writeValue(camera), *back);
    EXPECT_EQ(back->fov, 60.0f);
    EXPECT_EQ(back->camera.fieldOfView, 60.0f) << "the embedded camera keeps its default lens";
    EXPECT_EQ(back->upDirection.z, 1.0f);
    EXPECT_FALSE(back->isEased);
    EXPECT_EQ(back->shakeTime, 0.0f);
    EXPECT_FALSE(back->isProjectionSetUp) << "a loaded camera has its projection set up again";
    EXPECT_FALSE(back->isCameraCut);
    type->ops.destroy(back);
}

TEST(CameraComponents, AnInstantiatedCameraComponentBuildsItsCameraAfterTheClearing)
{
    const kj::RTTITypeClass* type = kj::typeOf<CameraComponent>();
    auto* camera = static_cast<CameraComponent*>(type->ops.instantiate());
    EXPECT_EQ(camera->camera.fieldOfView, 60.0f);
    // The stored tangent belongs to the lens: half of 60 degrees is 30, and tan(30°) is 0.57735.
    // Zeros here or in the up direction would mean the clearing had wiped the constructed camera.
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
    // Kept in step with the 90 degree lens by hand: tan(45°) is 1.
    source.camera.tanHalfFieldOfView = 1.0f;
    source.upDirection = {0.0f, 1.0f, 0.0f};
    source.transitionTime = 0.5f;
    source.isEased = true;
    source.shakeTime = 2.0f;
    source.fov = 70.0f;
    source.isProjectionSetUp = true;
    source.isCameraCut = true;

    // One check serves both the clone and the type's copy operation, so the two cannot drift apart
    // unnoticed.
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

    // On the heap so that it can be deleted before the copies are read; framing still shared with
    // it would then be gone.
    auto* source = new InteractionCameraComponent();
    source->currentCameraParams.set(framing(28.0f));
    kj::AutoPtr<kj::ComponentBase> clone = source->clone();
    auto& cloned = static_cast<InteractionCameraComponent&>(*clone);
    ASSERT_TRUE(cloned.currentCameraParams.hasValue());
    EXPECT_NE(&cloned.currentCameraParams.value(), &source->currentCameraParams.value());

    // An assignment from a component without framing drops the destination's.
    InteractionCameraComponent assigned;
    // Filled first, so that the assignment from an empty source has something to drop.
    assigned.currentCameraParams.set(framing(10.0f));
    assigned = without;
    EXPECT_FALSE(assigned.currentCameraParams.hasValue());
    assigned = *source;
    delete source;

    // Both copies have outlived the source by now, one made by cloning and one by assigning over
    // an empty framing.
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
