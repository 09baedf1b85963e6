#include "data/components/ItemComponents.h"

#include "engine/reflection/Reflect.h"

KJ_REGISTER_COMPONENT(InventoryComponent);
KJ_REGISTER_COMPONENT(WeaponTrailComponent);
KJ_REGISTER_COMPONENT(AttachmentSpawnerComponent);
KJ_REGISTER_COMPONENT(AttachmentComponent);
KJ_REGISTER_COMPONENT(EatComponent);
KJ_REGISTER_COMPONENT(ItemComponent);
KJ_REGISTER_COMPONENT(StatComponent);
KJ_REGISTER_COMPONENT(CollisionDamageComponent);
KJ_REGISTER_COMPONENT(MoneyComponent);
KJ_REGISTER_COMPONENT(LootDropComponent);
KJ_REGISTER_COMPONENT(DigSpotComponent);
KJ_REGISTER_COMPONENT(TreasureLocatorComponent);
