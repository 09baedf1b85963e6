#pragma once
// Transform, camera and control components.
#include "engine/entity/Component.h"

class TransformComponent : public kj::Component<TransformComponent> {
    KJ_COMPONENT(TransformComponent)
};

class CameraComponent : public kj::Component<CameraComponent> {
    KJ_COMPONENT(CameraComponent)
};

class FirstPersonCameraComponent : public kj::Component<FirstPersonCameraComponent> {
    KJ_COMPONENT(FirstPersonCameraComponent)
};

class ThirdPersonCameraComponent : public kj::Component<ThirdPersonCameraComponent> {
    KJ_COMPONENT(ThirdPersonCameraComponent)
};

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
};

class PlayerComponent : public kj::Component<PlayerComponent> {
    KJ_COMPONENT(PlayerComponent)
};
