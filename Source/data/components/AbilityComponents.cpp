#include "data/components/AbilityComponents.h"

#include "engine/reflection/Reflect.h"

KJ_REGISTER_COMPONENT(FormationComponent);
KJ_REGISTER_COMPONENT(MageComponent);
KJ_REGISTER_COMPONENT(HealerComponent);
KJ_REGISTER_COMPONENT(CharacterTransformationComponent);
KJ_REGISTER_COMPONENT(CharacterUndoTransformationComponent);
KJ_REGISTER_COMPONENT(LureComponent);
KJ_REGISTER_COMPONENT(BossComponent);
KJ_REGISTER_COMPONENT(PhaseComponent);
KJ_REGISTER_COMPONENT(CycleComponent);
KJ_REGISTER_COMPONENT(ProjectileComponent);
KJ_REGISTER_COMPONENT(SpawnBoundingBoxComponent, KJ_FIELD(type), KJ_FIELD(offset), KJ_FIELD(relative),
                      KJ_FIELD(orientation), KJ_FIELD(halfExtents), KJ_FIELD(radius), KJ_FIELD(height));
KJ_REGISTER_COMPONENT(MineComponent);
KJ_REGISTER_COMPONENT(MineSeekerComponent);
KJ_REGISTER_COMPONENT(DartingComponent);
KJ_REGISTER_COMPONENT(DefensePointComponent);
KJ_REGISTER_COMPONENT(SwarmTargetComponent);
KJ_REGISTER_COMPONENT(SwarmComponent);
KJ_REGISTER_COMPONENT(EldestKingComponent);
