/*
 * Registers the item, eating, damage, money and loot components for reflection, completes an item
 * after loading, and decides which inventory slots accept it. The load hook derives what the table
 * does not carry, the faction bits, and fills up the bullets. The slot rules only read the item
 * and the button: canGoIntoSlot settles hidden and quick-equip slots itself and falls back on
 * fitsSlot for ordinary slots that name what they take.
 */
#include "data/components/ItemComponents.h"

#include "data/PersistentEntityData.h"
#include "engine/gui/GuiWidgets.h"
#include "engine/math/VectorReflection.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"

KJ_REGISTER_COMPONENT(EatComponent, KJ_FIELD(sensor), KJ_FIELD(duration), KJ_FIELD(timer));

void ItemComponent::onLoaded()
{
    // addFactionBits is not in the table below, so it has to be made from the names here. Without
    // a list the bits are left as they are.
    if (addFactions)
        makeFactionBitSet(addFactionBits, *addFactions);
    // Zero counts as not filled in: with maxBulletCount 6, a loaded 0 becomes 6 while a loaded 2
    // stays 2. An item with maxBulletCount 0 keeps 0.
    if (bulletCount == 0)
        bulletCount = maxBulletCount;
}

// The table order is not the declaration order: the equip scales follow the four offsets, and
// endingAlignment comes last.
KJ_REGISTER_COMPONENT(ItemComponent,
    KJ_FIELD(usableSlots),
    KJ_FIELD(wastedSlots),
    KJ_FIELD(useOwnerActionAnimationSequenceOverrides),
    KJ_FIELD(useOwnerAnimationOverrides),
    KJ_FIELD(equipOwnerAnimationOverrides),
    KJ_FIELD(carryActionOverride),
    KJ_FIELD(aimAnimationOverride),
    KJ_FIELD(useSpawns),
    KJ_FIELD(equipSpawns),
    KJ_FIELD(useEffects),
    KJ_FIELD(useEffectIds),
    KJ_FIELD(equipPositionOffset),
    KJ_FIELD(equipOrientationOffset),
    KJ_FIELD(equipOnBackPositionOffset),
    KJ_FIELD(equipOnBackOrientationOffset),
    KJ_FIELD(playerEquipScale),
    KJ_FIELD(npcEquipScale),
    KJ_FIELD(addFactions),
    KJ_FIELD(parentId),
    KJ_FIELD(targetId),
    KJ_FIELD(edible),
    KJ_FIELD(isAllowedInInventory),
    KJ_FIELD(isCarriable),
    KJ_FIELD(isOpenable),
    KJ_FIELD(isUsedForDigging),
    KJ_FIELD(transformIntoTemplateName),
    KJ_FIELD(openText),
    KJ_FIELD(isHidden),
    KJ_FIELD(isOwnerFactionHidden),
    KJ_FIELD(isAutoCollectable),
    KJ_FIELD(isTargetingInAggroEnabled),
    KJ_FIELD(isDroppable),
    KJ_FIELD(isDroppableAtDeath),
    KJ_FIELD(isDamageBlocked),
    KJ_FIELD(isEveryHitCritical),
    KJ_FIELD(isEquippableInInventory),
    KJ_FIELD(isLabelDisplayedWhileEquipped),
    KJ_FIELD(isTwoHanded),
    KJ_FIELD(isCarryActionOverrideAllowedOutsideAggro),
    KJ_FIELD(damage),
    KJ_FIELD(damageByPlayer),
    KJ_FIELD(damageBaseChange),
    KJ_FIELD(damageRadius),
    KJ_FIELD(useStaminaCost),
    KJ_FIELD(carryStaminaCost),
    KJ_FIELD(knockback),
    KJ_FIELD(healingFactor),
    KJ_FIELD(staminaFactor),
    KJ_FIELD(experience),
    KJ_FIELD(intoxicationFactor),
    KJ_FIELD(maxDrunkenness),
    KJ_FIELD(price),
    KJ_FIELD(bulletCount),
    KJ_FIELD(maxBulletCount),
    KJ_FIELD(isMovableToMasterInventory),
    KJ_FIELD(isRetrievableFromDream),
    KJ_FIELD(isActionable),
    KJ_FIELD(isKnockbackProjectile),
    KJ_FIELD(equipOwnerAssetOverrideSet),
    KJ_FIELD(isTransientItem),
    KJ_FIELD(endingDirection),
    KJ_FIELD(hitSoundAffectorName),
    KJ_FIELD(endingAlignment));

KJ_REGISTER_COMPONENT(StatComponent, KJ_FIELD(damageBase), KJ_FIELD(damageBaseTotal));
KJ_REGISTER_COMPONENT(CollisionDamageComponent, KJ_FIELD(affectedEntityIds), KJ_FIELD(logicalOriginatorId),
                      KJ_FIELD(internalDamage), KJ_FIELD(dealDamage), KJ_FIELD(isActive), KJ_FIELD(hitCount));
KJ_REGISTER_COMPONENT(MoneyComponent, KJ_FIELD(value), KJ_FIELD(isAutoCollectable));
KJ_REGISTER_COMPONENT(LootDropComponent, KJ_FIELD(health), KJ_FIELD(armor), KJ_FIELD(stamina), KJ_FIELD(experience));

// One shared name is enough: usableSlots "Back" and "Head" fit a button that lists only "Head". A
// button with no slot names never fits here, which is why canGoIntoSlot tests for that case first.
bool ItemComponent::fitsSlot(const kj::GuiSlotButton* button) const
{
    if (!usableSlots)
        return false;
    for (const kj::String& name : *usableSlots)
        if (button->desc.slots.contains(name))
            return true;
    return false;
}

bool ItemComponent::canGoIntoSlot(const kj::GuiSlotButton* button, bool allowQuickEquip) const
{
    if (button->desc.hidden || !isEquippableInInventory)
        return false;
    // This branch returns in every case, so usableSlots and the button's slot names play no part
    // for quick-equip slots.
    if (button->desc.isQuickEquipSlot) {
        if (!allowQuickEquip)
            return false;
        // Food is accepted here but refused by the ordinary slots further down, so the quick-equip
        // test must stay ahead of that refusal.
        if (edible || isUsedForDigging || !isActionable)
            return true;
        // The search looks at the sequence an action is mapped to, not at the action's name.
        if (useOwnerActionAnimationSequenceOverrides)
            for (const auto& entry : *useOwnerActionAnimationSequenceOverrides)
                if (entry.value.contains("Flute"))
                    return true;
        // maxBulletCount is tested rather than bulletCount, so a weapon that has run empty still
        // qualifies. An item with default values fails all three tests and is refused.
        return isCarryActionOverrideAllowedOutsideAggro || maxBulletCount > 0 || damage > 0.0f;
    }
    if (edible)
        return false;
    // A button without slot names takes whatever got this far, even an item whose usableSlots is
    // null.
    return button->desc.slots.isEmpty() || fitsSlot(button);
}
