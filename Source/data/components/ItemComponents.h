#pragma once
// Item and inventory components.
#include "engine/entity/Component.h"

class InventoryComponent : public kj::Component<InventoryComponent> {
    KJ_COMPONENT(InventoryComponent)
    KJ_ZERO_FILLED
};

class WeaponTrailComponent : public kj::Component<WeaponTrailComponent> {
    KJ_COMPONENT(WeaponTrailComponent)
};

class AttachmentSpawnerComponent : public kj::Component<AttachmentSpawnerComponent> {
    KJ_COMPONENT(AttachmentSpawnerComponent)
};

class AttachmentComponent : public kj::Component<AttachmentComponent> {
    KJ_COMPONENT(AttachmentComponent)
};

class EatComponent : public kj::Component<EatComponent> {
    KJ_COMPONENT(EatComponent)
};

class ItemComponent : public kj::Component<ItemComponent> {
    KJ_COMPONENT(ItemComponent)
    KJ_ZERO_FILLED
};

class StatComponent : public kj::Component<StatComponent> {
    KJ_COMPONENT(StatComponent)
};

class CollisionDamageComponent : public kj::Component<CollisionDamageComponent> {
    KJ_COMPONENT(CollisionDamageComponent)
};

class MoneyComponent : public kj::Component<MoneyComponent> {
    KJ_COMPONENT(MoneyComponent)
};

class LootDropComponent : public kj::Component<LootDropComponent> {
    KJ_COMPONENT(LootDropComponent)
};

class DigSpotComponent : public kj::Component<DigSpotComponent> {
    KJ_COMPONENT(DigSpotComponent)
};

class TreasureLocatorComponent : public kj::Component<TreasureLocatorComponent> {
    KJ_COMPONENT(TreasureLocatorComponent)
};
