// The interaction shot: the two-shot from the side of the pair nearer to the camera, the close-up
// of a target that asks for one, and the focal plane through the target.
#include "simulation/camera/InteractionCamera.h"

#include "data/components/ComponentTypes.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"

#include "../LiveWorldSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using V3 = kj::Vector3<float>;

// A follower at the origin and a target 4 along +x, neither with a model (radius 0, their focus
// at their positions); the shot stands 2 from the middle, 30 degrees toward the target.
class InteractionShot : public kjtest::LiveWorldTest {
protected:
    void SetUp() override
    {
        kjtest::LiveWorldTest::SetUp();
        registeredView(shared::interactionView);
        registeredView(shared::cameraView);
        commitEntity({CameraComponent::s_typeId});
        follower = commitEntity({TransformComponent::s_typeId, InteractionCameraComponent::s_typeId});
        InteractionCameraComponent& c = shot();
        c.distance = 2.0f;
        c.horizontalAngle = 30.0f;
        c.verticalAngle = 0.0f;
        c.positionWeightInteractionTarget = c.targetWeightInteractionTarget = 0.5f;
        c.dofFocalLength = 3.0f;
        c.dofAperture = 4.0f;
        c.dofFarMaxCoc = 5.0f;
        target = commitEntity({InteractionComponent::s_typeId, TransformComponent::s_typeId, PhysicsComponent::s_typeId});
        component<TransformComponent>(target).position = V3(4, 0, 0);
        InteractionComponent& interaction = component<InteractionComponent>(target);
        interaction.interactionCameraFov = 40.0f;
        interaction.interactionCameraDofNearMaxCoc = 6.0f;
    }
    InteractionCameraComponent& shot() { return component<InteractionCameraComponent>(follower); }
    kj::Maybe<CameraParams> place(const V3& camera, bool& invert)
    {
        resetInteractionCamera(shot());
        return placeCamera(follower->m_id, target->m_id, camera, invert, nullptr);
    }

    kj::Entity* follower = nullptr;
    kj::Entity* target = nullptr;
};

TEST_F(InteractionShot, TheTwoShotStandsOnTheSideNearerToTheCamera)
{
    const float h = std::sqrt(3.0f);
    const struct {
        const char* side;
        V3 camera;
        V3 position;
        bool invert;
    } cases[] = {{"right", V3(0, -5, 0), V3(3, -h, 0), true}, {"left", V3(0, 5, 0), V3(3, h, 0), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.side);
        bool invert = !c.invert;
        const kj::Maybe<CameraParams> params = place(c.camera, invert);
        ASSERT_TRUE(params.hasValue());
        EXPECT_LT((params.value().position - c.position).length(), 1e-4f);
        EXPECT_LT((params.value().target - V3(2, 0, 0)).length(), 1e-4f);
        EXPECT_EQ(invert, c.invert);
        // The focal plane lies through the target along the line of sight: 1 from the camera.
        ASSERT_TRUE(params.value().dofFocalPlane.hasValue());
        EXPECT_NEAR(params.value().dofFocalPlane.value(), 1.0f, 1e-4f);
        EXPECT_EQ(params.value().fov, 40.0f);
        EXPECT_EQ(params.value().dofNearMaxCoc, 6.0f);
        EXPECT_EQ(params.value().dofFocalLength, 3.0f);
        EXPECT_EQ(params.value().dofAperture, 4.0f);
        EXPECT_EQ(params.value().dofFarMaxCoc, 5.0f);
    }
}

// A forced close-up looks at the target from 0.9 beyond its radius: along the pair's line, or
// along the target's own close-up direction; the focal plane lies on the target.
TEST_F(InteractionShot, AForcedCloseUpStandsJustInFrontOfTheTarget)
{
    InteractionComponent& interaction = component<InteractionComponent>(target);
    interaction.isCloseUpCameraForced = true;
    const struct {
        const char* what;
        V3 localDirection;
        V3 position;
    } cases[] = {{"along the pair", V3(), V3(3.1f, 0, 0)}, {"its own direction", V3(0, 1, 0), V3(4, -0.9f, 0)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        interaction.closeUpCameraLocalDirection = c.localDirection;
        bool invert = false;
        const kj::Maybe<CameraParams> params = place(V3(0, 5, 0), invert);
        ASSERT_TRUE(params.hasValue());
        EXPECT_LT((params.value().position - c.position).length(), 1e-4f);
        EXPECT_LT((params.value().target - V3(4, 0, 0)).length(), 1e-4f);
        EXPECT_TRUE(invert);
        ASSERT_TRUE(params.value().dofFocalPlane.hasValue());
        EXPECT_NEAR(params.value().dofFocalPlane.value(), 0.9f, 1e-4f);
    }
}

// A figure's box keeps its model file's axes, y up: 1.8 high and 0.6 wide, 0.24 deep. The shot
// takes its height along the world's z and its radius across, so the close-up looks at the
// upper part of the figure (no head bone: a quarter of its height above the feet here) from 0.9
// beyond its 0.3 of radius.
TEST_F(InteractionShot, AFiguresBoxGivesItsHeightAndRadiusStandingUp)
{
    kj::Entity* figure = commitEntity({InteractionComponent::s_typeId, TransformComponent::s_typeId,
                                       PhysicsComponent::s_typeId, InstanceComponent::s_typeId});
    component<TransformComponent>(figure).position = V3(4, 0, 0);
    component<InteractionComponent>(figure).isCloseUpCameraForced = true;
    component<InstanceComponent>(figure).aabb.halfExtents = V3(0.3f, 0.9f, 0.12f);
    resetInteractionCamera(shot());
    bool invert = false;
    const kj::Maybe<CameraParams> params = placeCamera(follower->m_id, figure->m_id, V3(0, 5, 0), invert, nullptr);
    ASSERT_TRUE(params.hasValue());
    EXPECT_LT((params.value().target - V3(4, 0, 0.45f)).length(), 1e-4f);
    EXPECT_LT((params.value().position - V3(2.8f, 0, 0.45f)).length(), 1e-4f);
}

} // namespace
