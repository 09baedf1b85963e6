/*
 * Registers recipes, equipment slots and the inventory component with the reflection system, and
 * computes the id that identifies a recipe. The tables name the fields reflection handles; a
 * member left out of them, such as ItemSlot::entityId, stays outside it. The id is worked out
 * afresh from the recipe's current name lists and not kept in the recipe, so it follows their
 * edits.
 */
#include "data/components/InventoryComponent.h"

#include "data/PersistentEntityData.h"
#include "engine/core/Crc32.h"
#include "engine/math/VectorReflection.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"

#include <initializer_list>

CraftingRecipe::~CraftingRecipe() = default;

// Recipes that differ only in their condition or otherEntity share an id. Renaming or reordering
// the names it covers normally changes it, and a crafting saved under the former id then finds no
// match.
uint32_t CraftingRecipe::computeUniqueId() const
{
    uint32_t h = 0;
    // The shifts feed the value so far into the next step, which makes order count; the unsigned
    // sum wraps. From 0, a single name gives its CRC plus 0x9E3779B9. Moving the last required
    // item to the front of producedItems keeps the id, as the names are still visited in the same
    // order.
    for (const kj::Array<kj::String>* names : {&requiredItems, &producedItems, &producedFlags})
        for (const kj::String& name : *names)
            h ^= kj::crc32(name.cStr()) + 0x9E3779B9u + (h << 6) + (h >> 2);
    return h;
}
KJ_REGISTER_CLASS(CraftingRecipe, kj::RTTINoParent,
    KJ_FIELD(requiredItems),
    KJ_FIELD(requiredItemsConditional),
    KJ_FIELD(requiredItemsConditionComparison),
    KJ_FIELD(requiredItemsConditionNumber),
    KJ_FIELD(producedItems),
    KJ_FIELD(producedFlags),
    KJ_FIELD(producedItemsOtherEntity),
    KJ_FIELD(moveMatchingRequiredItemsToOtherEntity),
    KJ_FIELD(otherEntity));

ItemSlot::~ItemSlot() = default;
KJ_REGISTER_CLASS(ItemSlot, kj::RTTINoParent, KJ_FIELD(name), KJ_FIELD(attachBoneName), KJ_FIELD(item));

// accessedEntity is listed but accessKind is not, nor are craftingUseEffectIds and
// craftingReadyEffectIds.
KJ_REGISTER_COMPONENT(InventoryComponent,
    KJ_FIELD(collectSpawns),
    KJ_FIELD(defaultItems),
    KJ_FIELD(quickEquipItems),
    KJ_FIELD(items),
    KJ_FIELD(throwAwayItems),
    KJ_FIELD(collectingNow),
    KJ_FIELD(isLootingEnabled),
    KJ_FIELD(isRepairEnabled),
    KJ_FIELD(isTradingEnabled),
    KJ_FIELD(isCraftingEnabled),
    KJ_FIELD(isInited),
    KJ_FIELD(isMasterInventory),
    KJ_FIELD(isSyncedToMasterInventory),
    KJ_FIELD(stealingChance),
    KJ_FIELD(isStealingForcedEnabled),
    KJ_FIELD(isStealingForcedDisabled),
    KJ_FIELD(autoEquipItemCount),
    KJ_FIELD(money),
    KJ_FIELD(craftingUseEffects),
    KJ_FIELD(craftingReadyEffects),
    KJ_FIELD(craftingRejectionSpawns),
    KJ_FIELD(craftingRecipes),
    KJ_FIELD(craftingWaitTimeInHours),
    KJ_FIELD(triggerItem),
    KJ_FIELD(triggerSetFlags),
    KJ_FIELD(accessLevitatingItemsOnArea),
    KJ_FIELD(ejectItemsWhenPlayerOnArea),
    KJ_FIELD(ejectItems),
    KJ_FIELD(setFlagsWhenPlayerOnArea),
    KJ_FIELD(accessedEntity),
    KJ_FIELD(sensor),
    KJ_FIELD(itemSlots),
    KJ_FIELD(baselineOps),
    KJ_FIELD(pendingOps),
    KJ_FIELD(quickEquipSlotItems),
    KJ_FIELD(activeQuickEquipSlot),
    KJ_FIELD(quickEquipItemActionRequestForSlot),
    KJ_FIELD(secondaryItemIndex),
    KJ_FIELD(restorePreviouslyEquippedItems),
    KJ_FIELD(isQuickEquipActiveSlotInUse),
    KJ_FIELD(isQuickEquipItemActionRequested),
    KJ_FIELD(deathEjectAABB),
    KJ_FIELD(deathEjectTimer),
    KJ_FIELD(deathEjectEntityTimer),
    KJ_FIELD(deathEjectMoneyInterval),
    KJ_FIELD(deathEjectItemInterval),
    KJ_FIELD(deathEjectItemIndex),
    KJ_FIELD(deathEjectedItemCount),
    KJ_FIELD(isEverythingDeathEjected),
    KJ_FIELD(deathEjectImpulseRangeHorizontal),
    KJ_FIELD(deathEjectImpulseRangeVertical));
