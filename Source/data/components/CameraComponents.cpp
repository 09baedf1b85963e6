/*
 * Registers the camera components and the framing record with reflection, and implements the short
 * camera shake. A shake is driven by two calls: start sets its strength and rewinds its clock, and
 * update, called with the elapsed seconds, advances the clock and recomputes offset until the time
 * runs out. The shake is a plain member of CameraComponent and is not registered.
 */
#include "data/components/CameraComponents.h"

#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"

#include <cmath>

// Only the three projection inputs are reflected. The embedded camera, the transition state and
// the shake are not, so the projection has to be set up again from these values after a read.
KJ_REGISTER_COMPONENT(CameraComponent, KJ_FIELD(near), KJ_FIELD(far), KJ_FIELD(fov));

KJ_REGISTER_COMPONENT(FirstPersonCameraComponent,
    KJ_FIELD(offset),
    KJ_FIELD(defaultOffset),
    KJ_FIELD(easingSpeed),
    KJ_FIELD(yaw),
    KJ_FIELD(yawController),
    KJ_FIELD(yawMouse),
    KJ_FIELD(yawSpeed),
    KJ_FIELD(defaultFov),
    KJ_FIELD(targetingFov),
    KJ_FIELD(pitch),
    KJ_FIELD(pitchController),
    KJ_FIELD(pitchMouse),
    KJ_FIELD(pitchSpeed),
    KJ_FIELD(pitchRange));

KJ_REGISTER_COMPONENT(ThirdPersonCameraComponent,
    KJ_FIELD(positionOffset),
    KJ_FIELD(targetingOffset),
    KJ_FIELD(defaultOffset),
    KJ_FIELD(targetingZOffset),
    KJ_FIELD(defaultZOffset),
    KJ_FIELD(zOffset),
    KJ_FIELD(defaultDistance),
    KJ_FIELD(targetingDistance),
    KJ_FIELD(distance),
    KJ_FIELD(easingSpeed),
    KJ_FIELD(roll),
    KJ_FIELD(yaw),
    KJ_FIELD(yawController),
    KJ_FIELD(yawMouse),
    KJ_FIELD(yawSpeed),
    KJ_FIELD(defaultFov),
    KJ_FIELD(fov),
    KJ_FIELD(targetingFov),
    KJ_FIELD(pitch),
    KJ_FIELD(pitchController),
    KJ_FIELD(pitchMouse),
    KJ_FIELD(pitchSpeed),
    KJ_FIELD(pitchRange),
    KJ_FIELD(position),
    KJ_FIELD(collisionTestAngle),
    KJ_FIELD(collisionTestRange),
    KJ_FIELD(collisionTestPatternWidth),
    KJ_FIELD(verticalSmoothTime),
    KJ_FIELD(snapDistance),
    KJ_FIELD(collisionLimitedDistance),
    KJ_FIELD(minCollisionDistance),
    KJ_FIELD(snapOnCollision),
    KJ_FIELD(isControllableByPlayer));

CameraParams::~CameraParams() = default;

KJ_REGISTER_CLASS(CameraParams, kj::RTTINoParent,
    KJ_FIELD(position),
    KJ_FIELD(target),
    KJ_FIELD(fov),
    KJ_FIELD(dofFocalPlane),
    KJ_FIELD(dofAperture),
    KJ_FIELD(dofFocalLength),
    KJ_FIELD(dofNearMaxCoc),
    KJ_FIELD(dofFarMaxCoc),
    KJ_FIELD(easingSpeed),
    KJ_FIELD(smoothingBlendSpeed));

KJ_REGISTER_COMPONENT(InteractionCameraComponent,
    KJ_FIELD(currentCameraParams),
    KJ_FIELD(positionWeightInteractionTarget),
    KJ_FIELD(targetWeightInteractionTarget),
    KJ_FIELD(distance),
    KJ_FIELD(horizontalAngle),
    KJ_FIELD(verticalAngle),
    KJ_FIELD(positionA),
    KJ_FIELD(interactionTargetPosition),
    KJ_FIELD(originalGameCameraPosition),
    KJ_FIELD(recalculationTolerance),
    KJ_FIELD(dofFocalLength),
    KJ_FIELD(dofAperture),
    KJ_FIELD(dofFarMaxCoc),
    KJ_FIELD(easingSpeed),
    KJ_FIELD(smoothingBlendSpeed),
    KJ_FIELD(isResumeGameCameraByMovingEnabled),
    KJ_FIELD(isNextTransitionCut),
    KJ_FIELD(isNextMoveOutCut));

KJ_REGISTER_COMPONENT(CameraFollowComponent,
    KJ_FIELD(isEnabled),
    KJ_FIELD(testCameraCollision),
    KJ_FIELD(smoothMove),
    KJ_FIELD(distanceMultiplier),
    KJ_FIELD(smoothingBlend),
    KJ_FIELD(smoothingBlendSpeed),
    KJ_FIELD(easingSpeed));

void CameraShake::start(float strength) noexcept
{
    // The comparison uses the starting amplitude, not the faded one. With a shake of 2 running,
    // start(2) is ignored even near its end, while start(3) restarts from time zero. Once the
    // shake is over, any strength is accepted.
    if (isActive && strength <= amplitude)
        return;
    amplitude = strength;
    duration = 0.15f;
    // offset is not touched here, so it keeps its last value until the next update.
    time = 0.0f;
    frequency = 8.0f;
    isActive = true;
}

void CameraShake::update(float dt) noexcept
{
    // This also protects the divisions below: duration is 0 until the first start, and isActive is
    // false until then.
    if (!isActive)
        return;
    time += dt;
    if (time > duration) {
        time = duration;
        isActive = false;
        // The offset must be zeroed here, as later updates return early and would leave the view
        // displaced. A single step longer than 0.15 s lands here at once, so that shake is never
        // seen.
        offset = kj::Vector2<float>(0.0f, 0.0f);
        return;
    }
    // The factor in brackets grows from 1 to 4, so the swing speeds up as it fades. Halfway, at
    // 0.075 s, the phase is 0.6 * 2.5 = 1.5 radians; at the end it is 1.2 * 4 = 4.8.
    const float phase = time * frequency * (1.0f + 3.0f * time / duration);
    // Fades linearly to zero at the end, so clearing the offset afterwards causes no visible jump.
    const float a = (1.0f - time / duration) * amplitude;
    offset = kj::Vector2<float>(std::sin(phase) * a, std::sin(2.0f * phase) * a);
}
