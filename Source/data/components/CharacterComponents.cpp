#include "data/components/CharacterComponents.h"

#include "engine/reflection/Reflect.h"

AIControlStatus::~AIControlStatus() = default;

KJ_REGISTER_CLASS(AIControlStatus, kj::RTTINoParent);

KJ_REGISTER_COMPONENT(PickUpThrowComponent);
KJ_REGISTER_COMPONENT(FactionComponent);
KJ_REGISTER_COMPONENT(SpawnerComponent);
KJ_REGISTER_COMPONENT(ActionComponent);
KJ_REGISTER_COMPONENT(FollowComponent);
KJ_REGISTER_COMPONENT(StompComponent);
KJ_REGISTER_COMPONENT(SightComponent);
KJ_REGISTER_COMPONENT(HideComponent);
KJ_REGISTER_COMPONENT(HealthChangeComponent);
KJ_REGISTER_COMPONENT(AIControlComponent);
KJ_REGISTER_COMPONENT(PhysicsComponent);
KJ_REGISTER_COMPONENT(CharacterMotionComponent);
KJ_REGISTER_COMPONENT(HealthComponent);
KJ_REGISTER_COMPONENT(StaminaComponent);
