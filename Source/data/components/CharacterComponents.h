#pragma once
// Character, AI and combat components.
#include "engine/core/CopyPolicy.h"
#include "engine/entity/Component.h"

namespace kj {
class PhysicsContext;
class PhysicsBody;
} // namespace kj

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

// The physics body of an entity. Its fields come with the physics data model; the bindings to the
// physics context and body start null in a clone and stay the destination's own on assignment.
class PhysicsComponent : public kj::Component<PhysicsComponent> {
    KJ_COMPONENT(PhysicsComponent)

    kj::Binding<kj::PhysicsContext> physicsContext;
    kj::Binding<kj::PhysicsBody> body;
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
