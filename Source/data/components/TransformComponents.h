#pragma once
// Transform, camera and control components.
#include "engine/core/Array.h"
#include "engine/core/CopyPolicy.h"
#include "engine/entity/Component.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"

// Where an entity is, how it is turned and how large it is: its world matrix is the rotation of
// orientation with every axis times scale, then moved to position. The previous values are the
// pose of the last simulation step, which drawing blends from.
class TransformComponent : public kj::Component<TransformComponent> {
    KJ_COMPONENT(TransformComponent)

    float scale = 1.0f;
    kj::Vector3<float> position;
    kj::Vector3<float> previousPosition;
    kj::Quaternion orientation;
    kj::Quaternion previousOrientation;
    // Not reflected: a point in the entity's own frame; turned by orientation and moved to
    // position, it is the point the AI tests for threat and aggression.
    kj::Vector3<float> localPointOffset;
};

class CameraComponent : public kj::Component<CameraComponent> {
    KJ_COMPONENT(CameraComponent)
    KJ_ZERO_FILLED
};

class FirstPersonCameraComponent : public kj::Component<FirstPersonCameraComponent> {
    KJ_COMPONENT(FirstPersonCameraComponent)
};

class ThirdPersonCameraComponent : public kj::Component<ThirdPersonCameraComponent> {
    KJ_COMPONENT(ThirdPersonCameraComponent)
};

// One set of camera parameters: a pooled record (256 objects per chunk). Its members come with
// the camera data model.
class CameraParams : public kj::ObjectPoolAllocated<CameraParams, 256> {
public:
    virtual ~CameraParams();
};
KJ_DECLARE_CLASS(CameraParams);

class InteractionCameraComponent : public kj::Component<InteractionCameraComponent> {
    KJ_COMPONENT(InteractionCameraComponent)
};

class PlayerControlComponent : public kj::Component<PlayerControlComponent> {
    KJ_COMPONENT(PlayerControlComponent)
};

class DebugMotionComponent : public kj::Component<DebugMotionComponent> {
    KJ_COMPONENT(DebugMotionComponent)
};

class CameraFollowComponent : public kj::Component<CameraFollowComponent> {
    KJ_COMPONENT(CameraFollowComponent)
};

// One way of turning the head towards a target: a pooled record (256 objects per chunk). Its
// members come with the head-tracking data model.
class TargetTracker : public kj::ObjectPoolAllocated<TargetTracker, 256> {
public:
    virtual ~TargetTracker();
};
KJ_DECLARE_CLASS(TargetTracker);

class HeadTrackingComponent : public kj::Component<HeadTrackingComponent> {
    KJ_COMPONENT(HeadTrackingComponent)
    KJ_ZERO_FILLED

    // The tracker array of this component's own trackers used at the last update: null after a
    // clone or an assignment, which would otherwise point into the source's trackers.
    kj::InnerPointer<const kj::Array<TargetTracker>> activeTrackers;
};

class PlayerComponent : public kj::Component<PlayerComponent> {
    KJ_COMPONENT(PlayerComponent)
};
