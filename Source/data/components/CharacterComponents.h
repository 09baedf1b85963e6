#pragma once
// Character, AI and combat components.
#include "engine/entity/Component.h"

class PickUpThrowComponent : public kj::Component<PickUpThrowComponent> {
    KJ_COMPONENT(PickUpThrowComponent)
};

class FactionComponent : public kj::Component<FactionComponent> {
    KJ_COMPONENT(FactionComponent)
};

class SpawnerComponent : public kj::Component<SpawnerComponent> {
    KJ_COMPONENT(SpawnerComponent)
};

class ActionComponent : public kj::Component<ActionComponent> {
    KJ_COMPONENT(ActionComponent)
};

class FollowComponent : public kj::Component<FollowComponent> {
    KJ_COMPONENT(FollowComponent)
};

class StompComponent : public kj::Component<StompComponent> {
    KJ_COMPONENT(StompComponent)
};

class SightComponent : public kj::Component<SightComponent> {
    KJ_COMPONENT(SightComponent)
    KJ_ZERO_FILLED
};

class HideComponent : public kj::Component<HideComponent> {
    KJ_COMPONENT(HideComponent)
};

class HealthChangeComponent : public kj::Component<HealthChangeComponent> {
    KJ_COMPONENT(HealthChangeComponent)
};

// The run-time state of one AI update: a record from the general heap. Its members come with
// the AI data model.
class AIControlStatus {
public:
    virtual ~AIControlStatus();
};
KJ_DECLARE_CLASS(AIControlStatus);

class AIControlComponent : public kj::Component<AIControlComponent> {
    KJ_COMPONENT(AIControlComponent)
};

class PhysicsComponent : public kj::Component<PhysicsComponent> {
    KJ_COMPONENT(PhysicsComponent)
};

class CharacterMotionComponent : public kj::Component<CharacterMotionComponent> {
    KJ_COMPONENT(CharacterMotionComponent)
};

class HealthComponent : public kj::Component<HealthComponent> {
    KJ_COMPONENT(HealthComponent)
};

class StaminaComponent : public kj::Component<StaminaComponent> {
    KJ_COMPONENT(StaminaComponent)
};
