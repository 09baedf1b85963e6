/*
 * Leans the third-person camera by an amount that follows the player's drunkenness. rollCamera
 * takes the first camera and first player and stores the roll that rolledTowardsDrunkenness
 * returns.
 */
#include "simulation/camera/CameraRoll.h"

#include "data/components/ComponentTypes.h"
#include "game/SharedViews.h"
#include "simulation/WorldTick.h"

#include <algorithm>
#include <cmath>

float rolledTowardsDrunkenness(float roll, float drunkenness, float frameDt) noexcept
{
    const float wanted = 2.0f * std::min(drunkenness, 1.0f);
    const float most = 0.15f * frameDt;
    const float gap = wanted - roll;
    // From roll 0 with drunkenness 0.5 and frameDt 0.02 the target is 1 and the result 0.003.
    // Landing on a near target avoids swinging around it.
    if (std::fabs(gap) <= most)
        return wanted;
    return roll + (gap > 0.0f ? most : -most);
}

void rollCamera(TickContext& tick)
{
    if (shared::cameraView.isEmpty() || shared::playerView.isEmpty())
        return;
    ThirdPersonCameraComponent* rig = shared::cameraView[0].thirdPersonCamera;
    const CharacterMotionComponent* motion = shared::playerView[0].characterMotion;
    if (!rig || !rig->isControllableByPlayer || !motion || !(motion->drunkenness > 0.0f))
        return;
    rig->roll = rolledTowardsDrunkenness(rig->roll, motion->drunkenness, tick.frameDt);
}
