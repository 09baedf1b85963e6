#pragma once
// Item and inventory components.
#include "data/CollisionShapeInfo.h"
#include "engine/core/Array.h"
#include "engine/core/BitSet.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"
#include "engine/entity/Component.h"
#include "engine/math/Vector.h"
#include "engine/physics/PhysicsBinding.h"

// The run-time geometry of a weapon's swing trail: two edges of points and their ages. A plain
// block without virtual functions, cleared to zero before it is constructed; it is never read
// from text nor stored.
struct WeaponTrail {
    KJ_ZERO_FILLED
    static constexpr int32_t kMaxSamples = 256;

    kj::Vector3<float> firstEdge[kMaxSamples];
    kj::Vector3<float> secondEdge[kMaxSamples];
    float ages[kMaxSamples];
    int32_t firstLiveSample = 0;
    int32_t sampleCount = 0;
    int32_t firstUntestedSample = 0;
};
KJ_DECLARE_CLASS(WeaponTrail);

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

// Lets an entity eat the dead entities that touch its sensor; each meal sets timer to duration,
// and timer counts down to 0.
class EatComponent : public kj::Component<EatComponent> {
    KJ_COMPONENT(EatComponent)

    kj::SharedPtr<CollisionShapeInfo> sensor;
    // Not reflected: the trigger shape made from sensor, whose contacts name what it touches.
    kj::SharedPtr<kj::PhysicsShape> physicsSensor;
    float duration = 1.0f;
    float timer = 0.0f;
};

class ItemComponent : public kj::Component<ItemComponent> {
    KJ_COMPONENT(ItemComponent)
    KJ_ZERO_FILLED

    // Joins the faction bits of addFactions; a full item's bullets for a bulletCount of 0.
    void onLoaded();

    // Factions the item adds to its holder while equipped, and their bits.
    kj::SharedPtr<kj::Array<kj::String>> addFactions;
    kj::BitSet<320> addFactionBits;
    // Bullets left, and those of a full item.
    int32_t bulletCount = 0;
    int32_t maxBulletCount = 0;
};

class StatComponent : public kj::Component<StatComponent> {
    KJ_COMPONENT(StatComponent)
};

// Damage a moving object (a thrown item, a projectile) deals to what it hits while isActive: each
// entity once per run, credited to logicalOriginatorId.
class CollisionDamageComponent : public kj::Component<CollisionDamageComponent> {
    KJ_COMPONENT(CollisionDamageComponent)

    kj::Array<int32_t> affectedEntityIds;
    int32_t logicalOriginatorId = -1;
    // Taken by the object itself at its first hit.
    float internalDamage = 0.0f;
    float dealDamage = 0.0f;
    bool isActive = false;
    int32_t hitCount = 0;
};

class MoneyComponent : public kj::Component<MoneyComponent> {
    KJ_COMPONENT(MoneyComponent)

    // What the entity is worth when collected.
    int32_t value = 1;
    // Pulled towards the player by the gold pull.
    bool isAutoCollectable = false;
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
