/*
 * Checks that the camera's roll closes in on twice the drunkenness at 0.15 per second without
 * overshooting, first on the bare step function and then through a whole tick, where the camera
 * must be controllable.
 */
#include "simulation/camera/CameraRoll.h"

#include "../LiveWorldSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(CameraRoll, MovesTowardsTwiceTheDrunkenness)
{
    const struct {
        // At 1/60 s the step is 0.15 / 60 = 0.0025; from 0.4995 it would pass the target 2 * 0.25,
        // so it stops at 0.5, while drunkenness 3 ends at 2, not 6.
        float roll, drunkenness, frameDt, expected;
    } cases[] = {
        {0.0f, 0.25f, 1.0f / 60.0f, 0.0025f}, {0.4995f, 0.25f, 1.0f / 60.0f, 0.5f}, {0.0f, 3.0f, 100.0f, 2.0f},
        {2.0f, 3.0f, 1.0f / 60.0f, 2.0f},     {1.0f, 0.25f, 1.0f, 0.85f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(rolledTowardsDrunkenness(c.roll, c.drunkenness, c.frameDt), c.expected, 1e-6f)
            << c.roll << " " << c.drunkenness;
}

class RollingCamera : public kjtest::PlayerTickTest {};

TEST_F(RollingCamera, TheRollFollowsOnlyAControllableCameraAndADrunkPlayer)
{
    const struct {
        bool isControllable;
        float drunkenness, expected;
    } cases[] = {{true, 0.25f, 0.0025f}, {false, 0.25f, 0.0f}, {true, 0.0f, 0.0f}};
    kj::Entity* player = addPlayer();
    kj::Entity* rig = commitEntity({CameraComponent::s_typeId, ThirdPersonCameraComponent::s_typeId});
    for (const auto& c : cases) {
        component<ThirdPersonCameraComponent>(rig).isControllableByPlayer = c.isControllable;
        component<ThirdPersonCameraComponent>(rig).roll = 0.0f;
        component<CharacterMotionComponent>(player).drunkenness = c.drunkenness;
        runTick();
        EXPECT_NEAR(component<ThirdPersonCameraComponent>(rig).roll, c.expected, 1e-6f)
            << c.isControllable << c.drunkenness;
    }
}

} // namespace
