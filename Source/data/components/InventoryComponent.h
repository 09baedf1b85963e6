#pragma once
// The inventory of an entity (player, characters, chests, traders, crafting stations): the items
// it carries as saved entity state, its equipment slots and the operations that fill them, its
// crafting recipes and the running crafting, the areas that eject or reach items, and the timed
// ejection of everything when its owner dies.
//
//   InventoryComponent chest;          // stealing chance 0.5 but stealing forced off
//   chest.craftingRecipes.emplace().producedItems.append("Stew");
//   chest.itemSlots.emplace().name = "Weapon_R";
//
// Items are PersistentEntityData records held through shared pointers: a copy of the component
// shares them, and copies the arrays, the recipes and the slots element by element.
#include "data/CollisionShapeInfo.h"
#include "data/EquipOp.h"
#include "data/GameEnums.h"
#include "data/SpawnEntityInfo.h"
#include "engine/core/Array.h"
#include "engine/core/Maybe.h"
#include "engine/core/ObjectPool.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"
#include "engine/entity/Component.h"
#include "engine/math/AABB.h"
#include "engine/math/Vector.h"
#include "engine/physics/PhysicsBinding.h"

#include <cstdint>

class PersistentEntityData;

// One equipment slot: its name ("Back", "Weapon_L", "Weapon_R", "Shield_L", "Shield_R", "Head"),
// the bone its item hangs on, and the item. A pooled record (256 objects per chunk), cleared
// before it is constructed, held inline in InventoryComponent::itemSlots.
class ItemSlot : public kj::ObjectPoolAllocated<ItemSlot, 256> {
    KJ_ZERO_FILLED
    virtual ~ItemSlot();

    kj::String name;
    kj::String attachBoneName;
    // Null while the slot is empty.
    kj::SharedPtr<PersistentEntityData> item;
    // Not reflected: the live entity spawned for the item, -1 for none; the inventory rules
    // store its state back into item when the inventory is saved.
    int32_t entityId = -1;
};
KJ_DECLARE_CLASS(ItemSlot);

// What a recipe consumes and what it produces. Item names are patterns: without '*' a name
// matches exactly, with it the text before the first '*' must begin the name. A pooled record
// (256 objects per chunk), held inline in InventoryComponent::craftingRecipes.
class CraftingRecipe : public kj::ObjectPoolAllocated<CraftingRecipe, 256> {
public:
    virtual ~CraftingRecipe();

    // Finds the recipe again after a load: the CRC-32 of each name of requiredItems, then
    // producedItems, then producedFlags, folded in that order into one value (0 for no names).
    // The lists are chained, not told apart; no other field counts.
    uint32_t computeUniqueId() const;

    // One fed item per entry, consumed.
    kj::Array<kj::String> requiredItems;
    // Counted among the remaining fed items and compared with requiredItemsConditionNumber;
    // Last makes no condition.
    kj::Array<kj::String> requiredItemsConditional;
    RequiredItemComparisonMode requiredItemsConditionComparison = RequiredItemComparisonMode::Last;
    int32_t requiredItemsConditionNumber = 0;
    kj::Array<kj::String> producedItems;
    kj::Array<kj::String> producedFlags;
    // Produced for otherEntity, the entity the recipe involves.
    kj::Array<kj::String> producedItemsOtherEntity;
    // Required items matching this pattern move to otherEntity instead of being consumed.
    kj::String moveMatchingRequiredItemsToOtherEntity;
    kj::String otherEntity;
};
KJ_DECLARE_CLASS(CraftingRecipe);

// The kind of access the player has opened on InventoryComponent::accessedEntity.
enum class InventoryAccess : int32_t {
    None,
    Steal,
    Trade,
    Loot,
    Repair,
    Boil,
    NamedContainer,
    LevitatingItems,
};

class InventoryComponent : public kj::Component<InventoryComponent> {
    KJ_COMPONENT(InventoryComponent)
    KJ_ZERO_FILLED

    // Spawned where the sensor collects something.
    kj::SharedPtr<kj::Array<SpawnEntityInfo>> collectSpawns;
    // Template names turned into items (and quick-equip slots) by the first equipment pass,
    // which then releases the lists.
    kj::SharedPtr<kj::Array<kj::String>> defaultItems;
    kj::SharedPtr<kj::Array<kj::String>> quickEquipItems;
    kj::Array<kj::SharedPtr<PersistentEntityData>> items;
    kj::Array<kj::SharedPtr<PersistentEntityData>> throwAwayItems;
    bool collectingNow = false;
    bool isLootingEnabled = false;
    bool isRepairEnabled = false;
    bool isTradingEnabled = false;
    bool isCraftingEnabled = false;
    // The first equipment pass has run.
    bool isInited = false;
    bool isMasterInventory = false;
    // Opening this inventory opens its entity group's master inventory instead, if it has one.
    bool isSyncedToMasterInventory = false;
    float stealingChance = 0.5f;
    bool isStealingForcedEnabled = false;
    bool isStealingForcedDisabled = true;
    // Items the equipment rules still equip by themselves, taking items in order.
    int32_t autoEquipItemCount = 0;
    int32_t money = 0;
    // Not reflected: items stolen from here (saved as inventoryStolenItemCount), the world time
    // in seconds of the last theft and the money stolen, for the stealing rules.
    int32_t stolenItemCount = 0;
    double lastTheftWorldTime = 0.0;
    int32_t stolenMoney = 0;

    // Spawned while a crafting runs and removed when it ends; the ids of what they made.
    kj::SharedPtr<kj::Array<SpawnEntityInfo>> craftingUseEffects;
    kj::Array<int32_t> craftingUseEffectIds;
    // Spawned when a crafting ends; the ids of what they made.
    kj::SharedPtr<kj::Array<SpawnEntityInfo>> craftingReadyEffects;
    kj::Array<int32_t> craftingReadyEffectIds;
    // Spawned when a crafting attempt is rejected.
    kj::SharedPtr<kj::Array<SpawnEntityInfo>> craftingRejectionSpawns;
    // Not reflected: the items given to the running crafting (saved as craftingItems).
    kj::Array<kj::SharedPtr<PersistentEntityData>> craftingItems;
    kj::Array<CraftingRecipe> craftingRecipes;
    // Not reflected: the recipe being crafted, -1 for none (saved by its unique id), and the
    // world time in seconds at which it started.
    int32_t craftingCurrentRecipeIndex = -1;
    double craftingStartWorldTime = 0.0;
    // Game hours a crafting takes from its start.
    float craftingWaitTimeInHours = 0.0f;
    // Not reflected: the product waits to be taken; the last attempt was rejected.
    bool isCraftingProductReady = false;
    bool isCraftingRejected = false;

    // While an item of this template is carried, the flags of triggerSetFlags not yet set are set.
    kj::String triggerItem;
    kj::Array<kj::String> triggerSetFlags;
    // The area whose levitating items this inventory reaches.
    kj::String accessLevitatingItemsOnArea;
    // A player on this area makes the inventory eject its items (those named in ejectItems, or
    // all when it is empty) and sets setFlagsWhenPlayerOnArea.
    kj::String ejectItemsWhenPlayerOnArea;
    kj::Array<kj::String> ejectItems;
    kj::Array<kj::String> setFlagsWhenPlayerOnArea;
    // Not reflected: while it holds a value the collect effect is not spawned again; the
    // collecting rule sets it and counts it down.
    kj::Maybe<float> collectSpawnCooldown{0.0f};
    // The entity whose inventory this one accesses, -1 for none, and how.
    int32_t accessedEntity = -1;
    InventoryAccess accessKind = InventoryAccess::None;
    // Not reflected: how far a theft from this inventory has gone, kept between the inventory
    // screen's openings.
    int32_t stealState = 0;
    // The sensor's shape ("Inventory sensor"); null for none.
    kj::SharedPtr<CollisionShapeInfo> sensor;
    // Not reflected: the trigger shape made from sensor, whose contacts name what it touches.
    kj::SharedPtr<kj::PhysicsShape> physicsSensor;

    kj::Array<ItemSlot> itemSlots;
    // Each baseline operation's baselineOpIndex is its index here.
    kj::Array<EquipOp> baselineOps;
    // Queued for the next equipment pass.
    kj::Array<EquipOp> pendingOps;
    // Not reflected: baselineOps are set up; while false the equipment pass builds them from
    // the items first.
    bool isEquipmentBaselineReady = false;
    // Not reflected: the crafting effects of a crafting under way have been spawned again.
    bool areCraftingEffectsRestored = false;
    // Not reflected: one random fraction in each third of [0, 1), drawn when the inventory is set
    // up.
    float randomFractions[3] = {0.0f, 0.0f, 0.0f};
    kj::Array<kj::SharedPtr<PersistentEntityData>> quickEquipSlotItems;
    // -1 for none, each.
    int32_t activeQuickEquipSlot = -1;
    int32_t quickEquipItemActionRequestForSlot = -1;
    int32_t secondaryItemIndex = -1;
    bool restorePreviouslyEquippedItems = false;
    bool isQuickEquipActiveSlotInUse = true;
    bool isQuickEquipItemActionRequested = false;
    // Not reflected: the requested quick-equip item action has started.
    bool isQuickEquipItemActionStarted = false;

    // The box items are thrown out of at death, and the timing of the throws.
    AABB deathEjectAABB;
    float deathEjectTimer = 0.0f;
    float deathEjectEntityTimer = 0.0f;
    float deathEjectMoneyInterval = 0.0f;
    float deathEjectItemInterval = 0.0f;
    int32_t deathEjectItemIndex = 0;
    int32_t deathEjectedItemCount = 0;
    bool isEverythingDeathEjected = false;
    // Ranges (min, max) of the impulses given to what is thrown out.
    kj::Vector2<float> deathEjectImpulseRangeHorizontal{-3.0f, 3.0f};
    kj::Vector2<float> deathEjectImpulseRangeVertical{10.0f, 10.0f};
};
