#include "data/components/TransformComponents.h"

#include "engine/reflection/Reflect.h"

KJ_REGISTER_COMPONENT(TransformComponent, KJ_FIELD(position), KJ_FIELD(orientation), KJ_FIELD(scale),
                      KJ_FIELD(previousPosition), KJ_FIELD(previousOrientation));
KJ_REGISTER_COMPONENT(CameraComponent);
KJ_REGISTER_COMPONENT(FirstPersonCameraComponent);
KJ_REGISTER_COMPONENT(ThirdPersonCameraComponent);
KJ_REGISTER_COMPONENT(InteractionCameraComponent);
KJ_REGISTER_COMPONENT(PlayerControlComponent);
KJ_REGISTER_COMPONENT(DebugMotionComponent);
KJ_REGISTER_COMPONENT(CameraFollowComponent);
KJ_REGISTER_COMPONENT(HeadTrackingComponent);
KJ_REGISTER_COMPONENT(PlayerComponent);

CameraParams::~CameraParams() = default;
KJ_REGISTER_CLASS(CameraParams, kj::RTTINoParent);

TargetTracker::~TargetTracker() = default;
KJ_REGISTER_CLASS(TargetTracker, kj::RTTINoParent);
