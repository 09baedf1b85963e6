#pragma once
// The gameplay camera's components: the render camera of an entity, the first- and third-person
// rigs, the close-up framing of interactions with its camera parameters, and the marker of the
// entity the camera follows. Templates set the tuning values; the camera rules write the run-time
// ones. Angles are in degrees.
//
//   CameraComponent camera;              // near 0.3, far 300, fov 100, projection not set up
//   ThirdPersonCameraComponent rig;      // fields of view 70, collisionLimitedDistance +infinity
//   InteractionCameraComponent close;    // no framing until the camera rule computes one
//
// Every member is copied with the component, the embedded camera by its own copy and the held
// camera parameters only when present.
#include "engine/core/Maybe.h"
#include "engine/core/ObjectPool.h"
#include "engine/entity/Component.h"
#include "engine/math/Vector.h"
#include "engine/render/Camera.h"

#include <limits>

// The short shake of the camera that hits start: a horizontal offset that swings for 0.15 s and
// dies away. A weaker start during a running shake changes nothing.
struct CameraShake {
    void start(float strength) noexcept;
    void update(float dt) noexcept;

    kj::Vector2<float> offset;
    float amplitude = 0.0f;
    float duration = 0.0f;
    float time = 0.0f;
    float frequency = 0.0f;
    bool isActive = false;
};

// The render camera of an entity. Spawning it sets up the camera's perspective from near, far
// and fov; the world bubble first replaces fov by the defaultFov of the entity's rig.
class CameraComponent : public kj::Component<CameraComponent> {
    KJ_COMPONENT(CameraComponent)
    KJ_ZERO_FILLED

    PerspectiveCamera camera;

    // Run-time state of the camera rules, which give it its use; kept and copied here.
    kj::Vector3<float> upDirection{0.0f, 0.0f, 1.0f};
    float transitionTime = 0.0f;
    float transitionDuration = 0.0f;
    bool isTransitioning = false;
    bool isEased = false;
    bool isTargeting = false;
    bool isFirstPerson = false;
    float shakeTime = 0.0f;

    float near = 0.3f;
    float far = 300.0f;
    float fov = 100.0f;

    // Set once the camera's projection is set up from the field of view of the entity's rig.
    bool isProjectionSetUp = false;
    // Set when the view jumps, so that the renderer does not blend with the previous frame.
    bool isCameraCut = false;
    // Not reflected: the running shake.
    CameraShake shake;
};

// The first-person rig: the eye offset and the turning of the view. Each frame yaw grows by
// yawSpeed * (yawController * dt + yawMouse / 60) modulo 360, and pitch likewise, clamped to
// pitchRange.
class FirstPersonCameraComponent : public kj::Component<FirstPersonCameraComponent> {
    KJ_COMPONENT(FirstPersonCameraComponent)

    // Run time: defaultOffset copied every frame.
    kj::Vector3<float> offset;
    kj::Vector3<float> defaultOffset;
    // Share of the way per second that the field of view moves to its target.
    float easingSpeed = 4.0f;
    float yaw = 0.0f;
    // Run time: per-second input from the gamepad and per-frame input from the mouse.
    float yawController = 0.0f;
    float yawMouse = 0.0f;
    float yawSpeed = 0.0f;
    float defaultFov = 70.0f;
    float targetingFov = 70.0f;
    float pitch = 0.0f;
    float pitchController = 0.0f;
    float pitchMouse = 0.0f;
    float pitchSpeed = 0.0f;
    kj::Vector2<float> pitchRange{-89.9f, 89.9f};
};

// The third-person rig: the pivot and its offsets, the distance behind it, the turning of the
// view, and the collision probe that pulls the camera in front of obstacles.
class ThirdPersonCameraComponent : public kj::Component<ThirdPersonCameraComponent> {
    KJ_COMPONENT(ThirdPersonCameraComponent)

    // Run time: eases towards targetingOffset while targeting, else towards defaultOffset; the
    // same holds for zOffset and distance.
    kj::Vector3<float> positionOffset;
    kj::Vector3<float> targetingOffset;
    kj::Vector3<float> defaultOffset;
    float targetingZOffset = 0.0f;
    float defaultZOffset = 1.0f;
    float zOffset = 1.0f;
    float defaultDistance = 1.0f;
    float targetingDistance = 1.0f;
    float distance = 1.0f;
    float easingSpeed = 4.0f;
    float roll = 0.0f;
    float yaw = 0.0f;
    float yawController = 0.0f;
    float yawMouse = 0.0f;
    float yawSpeed = 0.0f;
    float defaultFov = 70.0f;
    float fov = 70.0f;
    float targetingFov = 70.0f;
    float pitch = 0.0f;
    float pitchController = 0.0f;
    float pitchMouse = 0.0f;
    float pitchSpeed = 0.0f;
    kj::Vector2<float> pitchRange{-89.9f, 89.9f};
    // Run time: the pivot of this frame.
    kj::Vector3<float> position;
    // Run time: heading and pitch of this frame's collision test (radians, sign reversed) and
    // the distance it covers.
    kj::Vector2<float> collisionTestAngle;
    float collisionTestRange = 0.0f;
    float collisionTestPatternWidth = 10.0f;
    float verticalSmoothTime = 0.0f;
    float snapDistance = 0.005f;
    // Run time: the largest distance the collision test allows; infinite when nothing is in the way.
    float collisionLimitedDistance = std::numeric_limits<float>::infinity();
    float minCollisionDistance = 0.001f;
    bool snapOnCollision = true;
    bool isControllableByPlayer = true;
};

// One framing of the camera: a pooled record (256 objects per chunk), held inline by
// InteractionCameraComponent.
class CameraParams : public kj::ObjectPoolAllocated<CameraParams, 256> {
public:
    virtual ~CameraParams();

    kj::Vector3<float> position;
    kj::Vector3<float> target;
    float fov = 50.0f;
    kj::Maybe<float> dofFocalPlane;
    float dofAperture = 0.0f;
    float dofFocalLength = 0.0f;
    float dofNearMaxCoc = 0.0f;
    float dofFarMaxCoc = 0.0f;
    // Overrides the component's easing speed when present.
    kj::Maybe<float> easingSpeed;
    float smoothingBlendSpeed = 1.0f;
};
KJ_DECLARE_CLASS(CameraParams);

// The close-up camera of conversations and interactions.
class InteractionCameraComponent : public kj::Component<InteractionCameraComponent> {
    KJ_COMPONENT(InteractionCameraComponent)

    // Run time: the framing computed for the current interaction; a copy holds its own.
    kj::Maybe<CameraParams> currentCameraParams;
    // Weights of the interaction target against the player for the position and the aim point.
    float positionWeightInteractionTarget = 0.5f;
    float targetWeightInteractionTarget = 0.5f;
    float distance = 1.0f;
    float horizontalAngle = 0.0f;
    float verticalAngle = 0.0f;
    // Run time: cleared with currentCameraParams whenever no framing is active.
    kj::Maybe<kj::Vector3<float>> positionA;
    kj::Maybe<kj::Vector3<float>> interactionTargetPosition;
    // Where the gameplay camera stood when the interaction began.
    kj::Vector3<float> originalGameCameraPosition;
    float recalculationTolerance = 0.0f;
    float dofFocalLength = 0.0f;
    float dofAperture = 0.0f;
    float dofFarMaxCoc = 0.0f;
    kj::Maybe<float> easingSpeed;
    float smoothingBlendSpeed = 1.0f;
    bool isResumeGameCameraByMovingEnabled = false;
    // Run time: the next change of framing, or the move out, cuts instead of easing.
    bool isNextTransitionCut = false;
    bool isNextMoveOutCut = false;
};

// Marks the entity the gameplay camera follows: the first one whose isEnabled is set.
class CameraFollowComponent : public kj::Component<CameraFollowComponent> {
    KJ_COMPONENT(CameraFollowComponent)

    bool isEnabled = true;
    bool testCameraCollision = true;
    bool smoothMove = false;
    float distanceMultiplier = 1.0f;
    // Run time: weight of the smoothed placement; negative until the camera rule starts it from
    // smoothMove.
    float smoothingBlend = -1.0f;
    float smoothingBlendSpeed = 1.0f;
    // Run time: copied from the active camera's settings while smoothMove is set.
    float easingSpeed = 0.0f;
};
