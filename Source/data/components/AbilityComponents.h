#pragma once
// NPC ability and encounter components.
#include "data/GameEnums.h"
#include "engine/entity/Component.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"

class FormationComponent : public kj::Component<FormationComponent> {
    KJ_COMPONENT(FormationComponent)
};

class MageComponent : public kj::Component<MageComponent> {
    KJ_COMPONENT(MageComponent)
};

class HealerComponent : public kj::Component<HealerComponent> {
    KJ_COMPONENT(HealerComponent)
};

class CharacterTransformationComponent : public kj::Component<CharacterTransformationComponent> {
    KJ_COMPONENT(CharacterTransformationComponent)
};

class CharacterUndoTransformationComponent : public kj::Component<CharacterUndoTransformationComponent> {
    KJ_COMPONENT(CharacterUndoTransformationComponent)
};

class LureComponent : public kj::Component<LureComponent> {
    KJ_COMPONENT(LureComponent)
};

class BossComponent : public kj::Component<BossComponent> {
    KJ_COMPONENT(BossComponent)
};

class PhaseComponent : public kj::Component<PhaseComponent> {
    KJ_COMPONENT(PhaseComponent)
};

class CycleComponent : public kj::Component<CycleComponent> {
    KJ_COMPONENT(CycleComponent)
};

class ProjectileComponent : public kj::Component<ProjectileComponent> {
    KJ_COMPONENT(ProjectileComponent)
};

// The volume an entity takes up where it is placed, described as a collision shape is (see
// CollisionShapeInfo), with halfExtents as the half sizes of a box. Plane and Last describe no
// volume; an entity without this component is placed by its instance's bounding box.
class SpawnBoundingBoxComponent : public kj::Component<SpawnBoundingBoxComponent> {
    KJ_COMPONENT(SpawnBoundingBoxComponent)

    CollisionShapeType type = CollisionShapeType::Last;
    kj::Vector3<float> offset;
    bool relative = false;
    kj::Quaternion orientation;
    kj::Vector3<float> halfExtents;
    float radius = 1.0f;
    float height = 1.0f;
};

class MineComponent : public kj::Component<MineComponent> {
    KJ_COMPONENT(MineComponent)
};

class MineSeekerComponent : public kj::Component<MineSeekerComponent> {
    KJ_COMPONENT(MineSeekerComponent)
};

class DartingComponent : public kj::Component<DartingComponent> {
    KJ_COMPONENT(DartingComponent)
};

class DefensePointComponent : public kj::Component<DefensePointComponent> {
    KJ_COMPONENT(DefensePointComponent)
};

class SwarmTargetComponent : public kj::Component<SwarmTargetComponent> {
    KJ_COMPONENT(SwarmTargetComponent)
};

class SwarmComponent : public kj::Component<SwarmComponent> {
    KJ_COMPONENT(SwarmComponent)
};

class EldestKingComponent : public kj::Component<EldestKingComponent> {
    KJ_COMPONENT(EldestKingComponent)
};
