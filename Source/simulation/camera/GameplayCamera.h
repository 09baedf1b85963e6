#pragma once
// The gameplay camera: once per drawn frame it follows the entity whose CameraFollowComponent is
// enabled, from its eyes (a first-person rig) or from a sphere around a pivot above it (a
// third-person rig) that five rays keep out of walls and that is lifted out of water, hands over
// to the interaction shot while the HUD deals with the followed entity's focus, eases or cuts,
// shakes, rolls and sets the depth of field; in both modes the near plane stays out of water.
//
//   GameSystems::updateCamera(physics, dt, 0.0f, false, 0.0f, false, 1.0f);   // one frame
//   updatePlayerCameraCollision(physics);                                   // once a tick
//
// Without a physics context no wall, water or visibility ray is cast. Main thread, on the shared
// views; the world bubble's camera slots reach it through setGameplayCameraUpdateHook.
#include "engine/math/Vector.h"

class ThirdPersonCameraComponent;
namespace kj {
class PhysicsContext;
}

namespace GameSystems {
void updateCamera(kj::PhysicsContext* physics, float dt, float fov, bool dofOverride, float dofFocalPlane, bool snap,
                  float blend);
} // namespace GameSystems

// The distance the third-person camera may back away from origin along its last test angles.
void probeCameraCollision(ThirdPersonCameraComponent& camera, const kj::Vector3<float>& origin,
                          kj::PhysicsContext& physics);
void updatePlayerCameraCollision(kj::PhysicsContext& physics);
// The water surface under or over point: the highest of the water bodies hit and the world's water.
float getWaterHeight(const kj::Vector3<float>& point, kj::PhysicsContext& physics);
// A critically damped approach of target, with one velocity shared by every call.
float smoothDamp(const float& current, const float& target, float dt, float smoothTime);
// The camera update the slots call, with these rules installed.
void installGameplayCamera();
