#include "data/components/ItemComponents.h"

#include "data/Factions.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"
#include "engine/math/VectorReflection.h"

void ItemComponent::onLoaded()
{
    if (addFactions)
        makeFactionBitSet(addFactionBits, *addFactions);
    if (bulletCount == 0)
        bulletCount = maxBulletCount;
}

KJ_REGISTER_CLASS(WeaponTrail, kj::RTTINoParent);

KJ_REGISTER_COMPONENT(InventoryComponent);
KJ_REGISTER_COMPONENT(WeaponTrailComponent);
KJ_REGISTER_COMPONENT(AttachmentSpawnerComponent);
KJ_REGISTER_COMPONENT(AttachmentComponent);
KJ_REGISTER_COMPONENT(EatComponent, KJ_FIELD(sensor), KJ_FIELD(duration), KJ_FIELD(timer));
KJ_REGISTER_COMPONENT(ItemComponent, KJ_FIELD(addFactions), KJ_FIELD(bulletCount), KJ_FIELD(maxBulletCount));
KJ_REGISTER_COMPONENT(StatComponent);
KJ_REGISTER_COMPONENT(CollisionDamageComponent, KJ_FIELD(affectedEntityIds), KJ_FIELD(logicalOriginatorId),
                      KJ_FIELD(internalDamage), KJ_FIELD(dealDamage), KJ_FIELD(isActive), KJ_FIELD(hitCount));
KJ_REGISTER_COMPONENT(MoneyComponent, KJ_FIELD(value), KJ_FIELD(isAutoCollectable));
KJ_REGISTER_COMPONENT(LootDropComponent);
KJ_REGISTER_COMPONENT(DigSpotComponent);
KJ_REGISTER_COMPONENT(TreasureLocatorComponent);
