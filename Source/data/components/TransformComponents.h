#pragma once
// Transform, camera and control components.
#include "engine/entity/Component.h"

class TransformComponent : public kj::Component<TransformComponent> {
    KJ_COMPONENT(TransformComponent)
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

class HeadTrackingComponent : public kj::Component<HeadTrackingComponent> {
    KJ_COMPONENT(HeadTrackingComponent)
    KJ_ZERO_FILLED
};

class PlayerComponent : public kj::Component<PlayerComponent> {
    KJ_COMPONENT(PlayerComponent)
};
