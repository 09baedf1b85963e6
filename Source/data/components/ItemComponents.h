#pragma once
// Items and what comes of them: the item itself, a character's base damage and its total, eating,
// collision damage, money and loot drops. The inventory that carries items
// (InventoryComponent.h), the weapon trail (WeaponTrailComponent.h) and attachments
// (AttachmentComponents.h) have headers of their own.
//
//   ItemComponent sword;        // aims with "Aim", opens with "Open", allowed in inventories
//   sword.maxBulletCount = 6;   // its load hook then fills a bulletCount of 0
//
// A copy shares the lists and hashes held through shared pointers and copies everything else.
#include "data/CollisionShapeInfo.h"
#include "data/Factions.h"
#include "data/GameEnums.h"
#include "data/SpawnEntityInfo.h"
#include "engine/core/Array.h"
#include "engine/core/Hash.h"
#include "engine/core/Maybe.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"
#include "engine/entity/Component.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"
#include "engine/physics/PhysicsBinding.h"

#include <cstdint>

class PersistentEntityData;
namespace kj {
class GuiSlotButton;
}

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

// An item: where it is equipped and how it sits there, how it changes its holder's animations,
// actions and factions, what it spawns, its combat, eating and trading values, its bullets, and
// the flags of inventories, carrying and dropping.
class ItemComponent : public kj::Component<ItemComponent> {
    KJ_COMPONENT(ItemComponent)
    KJ_ZERO_FILLED

    // The load hook: rebuilds addFactionBits when addFactions is set, then gives a bulletCount
    // of 0 the bullets of a full item.
    void onLoaded();

    // The inventory screen's slot rules. fitsSlot: one of usableSlots is among the button's
    // slots. canGoIntoSlot: whether the screen may put the item there: never into a hidden slot
    // or when the item is not equippable in the inventory; into a quick-equip slot only with
    // allowQuickEquip, and then food, diggers, items without an action, flutes, carried items,
    // ammunition and weapons; into any other slot no food, and otherwise when the button names
    // no slots or the item fits.
    bool fitsSlot(const kj::GuiSlotButton* button) const;
    bool canGoIntoSlot(const kj::GuiSlotButton* button, bool allowQuickEquip) const;

    // Slots the item can be equipped in (an equip operation takes the first) and those it makes
    // unusable while equipped.
    kj::SharedPtr<kj::Array<kj::String>> usableSlots;
    kj::SharedPtr<kj::Array<kj::String>> wastedSlots;
    // Action name to the sequence the holder's action plays with this item.
    kj::SharedPtr<kj::Hash<kj::String, kj::String>> useOwnerActionAnimationSequenceOverrides;
    // Animation name to the holder's animation while an action uses the item, and while the item
    // is in one of its slots.
    kj::SharedPtr<kj::Hash<kj::String, kj::String>> useOwnerAnimationOverrides;
    kj::SharedPtr<kj::Hash<kj::String, kj::String>> equipOwnerAnimationOverrides;
    kj::String carryActionOverride;
    kj::String aimAnimationOverride = "Aim";
    kj::SharedPtr<kj::Array<SpawnEntityInfo>> useSpawns;
    kj::SharedPtr<kj::Array<SpawnEntityInfo>> equipSpawns;
    // Spawned while the item is in use; the ids of what they made, removed when the use ends.
    kj::SharedPtr<kj::Array<SpawnEntityInfo>> useEffects;
    kj::Array<int32_t> useEffectIds;
    // The pose relative to the slot's bone in hand and put away on the back.
    kj::Vector3<float> equipPositionOffset;
    kj::Quaternion equipOrientationOffset;
    kj::Vector3<float> equipOnBackPositionOffset;
    kj::Quaternion equipOnBackOrientationOffset;
    // The item's scale while the player, or another character, has it equipped; none: unscaled.
    kj::Maybe<float> playerEquipScale;
    kj::Maybe<float> npcEquipScale;
    // Factions the item adds to its holder while equipped.
    kj::SharedPtr<kj::Array<kj::String>> addFactions;
    // Not reflected: the bits of addFactions.
    FactionBits addFactionBits;
    // The holder, and the target of the action that uses the item; -1 for none.
    int32_t parentId = -1;
    int32_t targetId = -1;
    bool edible = false;
    // Not reflected: a use has been asked for (with targetId set); the next use may be asked
    // for; the item has just been equipped (equipSpawns are due once).
    bool isUseRequested = false;
    bool isReadyForUse = true;
    // Not reflected: an action's use window holds the item this tick (cleared before the actions
    // run).
    bool isInUse = false;
    bool isJustEquipped = false;
    bool isAllowedInInventory = true;
    bool isCarriable = true;
    bool isOpenable = false;
    bool isUsedForDigging = false;
    kj::String transformIntoTemplateName;
    kj::String openText = "Open";
    bool isHidden = false;
    bool isOwnerFactionHidden = false;
    bool isAutoCollectable = false;
    bool isTargetingInAggroEnabled = true;
    bool isDroppable = true;
    bool isDroppableAtDeath = true;
    bool isDamageBlocked = false;
    bool isEveryHitCritical = false;
    bool isEquippableInInventory = true;
    bool isLabelDisplayedWhileEquipped = false;
    bool isTwoHanded = false;
    bool isCarryActionOverrideAllowedOutsideAggro = false;
    float damage = 0.0f;
    float damageByPlayer = 0.0f;
    // Added to the holder's base damage while equipped.
    float damageBaseChange = 0.0f;
    float damageRadius = 0.0f;
    float useStaminaCost = 0.0f;
    float carryStaminaCost = 0.0f;
    float knockback = 0.0f;
    // Shares of the eater's full health and stamina that eating restores, the experience it
    // gives, and the drunkenness it adds up to maxDrunkenness.
    float healingFactor = 0.0f;
    float staminaFactor = 0.0f;
    float experience = 0.0f;
    float intoxicationFactor = 0.0f;
    float maxDrunkenness = 0.0f;
    int32_t price = 0;
    // Not reflected: the owner's baseline equip operation that holds the item, -1 for none.
    int32_t baselineOpIndex = -1;
    // Bullets left, and those of a full item.
    int32_t bulletCount = 0;
    int32_t maxBulletCount = 0;
    bool isMovableToMasterInventory = false;
    bool isRetrievableFromDream = false;
    // An action whose slot holds an item without it does not start.
    bool isActionable = true;
    bool isKnockbackProjectile = false;
    kj::String equipOwnerAssetOverrideSet;
    // Not reflected: while equipped, the item's saved state taken from its equip operation.
    kj::SharedPtr<PersistentEntityData> persistentData;
    // Not reflected: the area the item levitates on (saved as itemLevitatingOnArea).
    kj::String levitatingOnArea;
    // The item's saved state is not refreshed from the live item.
    bool isTransientItem = false;
    kj::String endingDirection;
    kj::String hitSoundAffectorName;
    EndingAlignment endingAlignment = EndingAlignment::Last;
};

// A character's own base damage, and that plus the damageBaseChange of its equipped items.
class StatComponent : public kj::Component<StatComponent> {
    KJ_COMPONENT(StatComponent)

    float damageBase = 0.0f;
    float damageBaseTotal = 0.0f;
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

// A pick-up: the shares of the collector's health, armor and stamina it restores, and the share
// of the experience the collector's level requires that it gives.
class LootDropComponent : public kj::Component<LootDropComponent> {
    KJ_COMPONENT(LootDropComponent)

    float health = 0.0f;
    float armor = 0.0f;
    float stamina = 0.0f;
    float experience = 0.0f;
};
