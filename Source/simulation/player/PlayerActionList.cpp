/*
 * Turns a player's inputs into requests: aim and shot flags on the control component, started
 * entries of the action list, and the active quick slot. updateAimingRequests has to run before
 * startListedActions within a tick, because the shot that shouldStart lets through depends on the
 * isShootingRequested flag set there. Each listed action is resolved to the animation and item it
 * would use now, then tested, then activated. The test also acts: it spends dodge stamina, shows
 * messages and marks a weapon as in use, so it must run once per action and tick.
 */
#include "simulation/player/PlayerActionList.h"

#include "data/PersistentEntityData.h"
#include "data/components/ComponentTypes.h"
#include "game/InputState.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/factory/EntityFactory.h"
#include "simulation/animation/Actions.h"
#include "simulation/animation/AnimationSelection.h"
#include "simulation/items/EquipmentUpdate.h"

#include <algorithm>

namespace {

// Null both for an empty slot (id -1) and for an entity without a row in the item view, so callers
// skip the two alike.
const shared::ItemViewType::Cursor* liveItemOf(const ItemSlot& slot)
{
    return slot.entityId == -1 ? nullptr : registeredView(shared::itemView).find(slot.entityId);
}

// A character without a motion component counts as out of combat: it can dig or play the flute,
// but not aim or run an "Attack" sequence.
bool isInCombat(const PlayerCharacter& character) noexcept { return character.motion && character.motion->aggroed; }

// The item of the first slot whose item can be loaded.
ItemComponent* rangedWeaponOf(const InventoryComponent* inventory)
{
    if (!inventory)
        return nullptr;
    // The test is on maxBulletCount, not bulletCount, so a weapon that has run dry is still found
    // and can lead to the out-of-ammo message.
    for (const ItemSlot& slot : inventory->itemSlots)
        if (const shared::ItemViewType::Cursor* item = liveItemOf(slot))
            if (item->item->maxBulletCount > 0)
                return item->item;
    return nullptr;
}

bool hasUnactionableSlotItem(const InventoryComponent* inventory)
{
    if (!inventory)
        return false;
    for (const ItemSlot& slot : inventory->itemSlots)
        if (const shared::ItemViewType::Cursor* item = liveItemOf(slot))
            if (!item->item->isActionable)
                return true;
    return false;
}

bool hasRightHandSlot(const InventoryComponent& inventory)
{
    // Looks for the slot itself, whether or not it holds an item.
    for (const ItemSlot& slot : inventory.itemSlots)
        if (slot.attachBoneName == "Weapon_R")
            return true;
    return false;
}

float availableStamina(const StaminaComponent& stamina) noexcept
{
    // Can fall below zero: 10 stamina with 4 and 8 spent gives -2.
    return stamina.stamina - stamina.maxStaminaSpent - stamina.staminaSpent;
}

void showMessage(DisplayMessageComponent* messages, const char* text)
{
    if (messages)
        messages->showMessageText(text, 1);
}

// The front playback of the primary queue is one of the weapon's aim clips and has ended.
bool isAimDone(AnimationComponent& animation, const ItemComponent& weapon, const InventoryComponent* inventory)
{
    // A secondary playback holds the shot back, and items[0] below needs a queue that is not
    // empty.
    if (!animation.secondaryPlaybacks.isEmpty() || animation.primaryAnimationPlaybackQueue.items.isEmpty() ||
        !animation.animations)
        return false;
    const char* name = weapon.aimAnimationOverride.cStr();
    // The inventory may replace the clip name, and the replaced name is the one to look up.
    if (inventory)
        name = getAnimationNameOverride(*inventory, name);
    const kj::Array<AnimationInfo>* clips = animation.animations->find(kj::String(name));
    if (!clips)
        return false;
    // A name maps to several clips. The front playback is matched by address, so each clip in this
    // array counts, but an equal copy elsewhere would not.
    const AnimationPlaybackQueueItem& front = animation.primaryAnimationPlaybackQueue.items[0];
    bool isAim = false;
    for (const AnimationInfo& clip : *clips)
        isAim = isAim || front.animation == &clip;
    return isAim && front.isFinished();
}

// Whether the listed action starts this tick (see the header).
bool shouldStart(ActionDesc& action, const kj::String& sequence, ItemComponent* actionItem,
                 const shared::PlayerViewType::Cursor& player, const PlayerCharacter& character,
                 const PlayerInput& input, DisplayMessageComponent* messages)
{
    PlayerControlComponent& control = *player.playerControl;
    const bool held = input.held(action.input);
    const bool combat = isInCombat(character);
    // The sequence comes from resolving the action against the inventory, so the items held decide
    // which of the two flute actions can start.
    if (action.name == "Flute")
        return held && !combat && sequence == "Flute_Yours";
    if (action.name == "PlayFluteBadly")
        return held && !combat && sequence == "Flute_Wooden";
    if (action.name == "Dig")
        return held && !combat && actionItem && actionItem->isUsedForDigging;
    if (action.name == "Kick") {
        if (!held)
            return false;
        // With a weapon in hand or on the back, or an unactionable item in some slot, a kick
        // starts only out of combat. Otherwise combat does not matter, but a "Weapon_R" slot, even
        // an empty one, rules it out.
        if (hasWeaponInHand(character.inventory) || hasUnactionableSlotItem(character.inventory))
            return !combat;
        return !character.inventory || !hasRightHandSlot(*character.inventory);
    }
    if (action.name == "Dodge") {
        // Tested before stamina is touched, so a key held while the dodge has a playback spends
        // nothing more.
        if (!held || action.animationPlayback || control.controllerDirection.lengthSquared() == 0.0f)
            return false;
        if (StaminaComponent* stamina = player.stamina) {
            if (availableStamina(*stamina) < 0.0f) {
                showMessage(messages, kTooTiredToDodge);
                return false;
            }
            // The cost comes from the character's motion, which may be a mount's, but is charged
            // to the player's own stamina.
            if (character.motion)
                stamina->spendStamina(character.motion->dodgeStaminaCost, 0.5f);
        }
        return true;
    }
    if (action.input == InputConfigAction::UseRightHand) {
        const bool isAttack = action.defaultAnimationSequence == "Attack";
        if (isAttack && !combat)
            return false;
        // A ranged weapon in whichever slot takes over the UseRightHand actions: they then wait
        // for the shot request instead of the held key.
        if (ItemComponent* weapon = rangedWeaponOf(character.inventory)) {
            if (!control.isShootingRequested)
                return false;
            if (weapon->bulletCount == 0) {
                // Dropping the request shows the message once per press, since a new request needs
                // the key to be let go first.
                control.isShootingRequested = false;
                showMessage(messages, kOutOfAmmo);
                return false;
            }
            if (character.animation) {
                // The request stays set while the aim clip runs, so a short press still fires once
                // the aim has ended.
                if (!isAimDone(*character.animation, *weapon, character.inventory))
                    return false;
                control.isShootingRequested = false;
            }
            weapon->isUseRequested = true;
            weapon->isInUse = true;
            return true;
        }
        // An attack with an item needs one that does damage; without an item the held key is
        // enough.
        if (isAttack && actionItem && actionItem->damageByPlayer <= 0.0f)
            return false;
        return held;
    }
    return held;
}

// canUseQuickSlot for empty hands, which needs no template.
bool canUseQuickSlotEmpty(const InventoryComponent& inventory, ActionComponent* action)
{
    if (action)
        for (const ActionDesc& desc : action->actions)
            if (desc.animationPlayback) {
                // The cast is there because findActionItemSlot takes a mutable inventory; the slot
                // it returns is only read.
                const ItemSlot* slot = findActionItemSlot(desc, const_cast<InventoryComponent*>(&inventory));
                if (slot && slot->item)
                    return false;
            }
    return true;
}

} // namespace

bool hasWeaponInHand(const InventoryComponent* inventory)
{
    if (!inventory)
        return false;
    // Reads the item data kept in the slot, not the item view, so an item whose entity has no row
    // still counts.
    for (const ItemSlot& slot : inventory->itemSlots)
        if ((slot.attachBoneName == "Weapon_R" || slot.attachBoneName == "Back") && slot.item &&
            (slot.item->itemBulletCount > 0 || slot.item->itemDamageByPlayer > 0.0f))
            return true;
    return false;
}

void updateAimingRequests(const shared::PlayerViewType::Cursor& player, const PlayerCharacter& character,
                          const PlayerInput& input)
{
    PlayerControlComponent& control = *player.playerControl;
    if (!isInCombat(character)) {
        control.isAimingRequested = false;
        return;
    }
    control.isRangedWeaponEquipped = rangedWeaponOf(character.inventory) != nullptr;
    if (!control.isRangedWeaponEquipped) {
        control.isAimingRequested = control.isShootingRequested = false;
        return;
    }
    const bool right = input.held(InputConfigAction::UseRightHand);
    // The request uses up the permission, which updateOnePlayer gives back when the key is not
    // held. Held for 30 ticks, the key raises one request, on the first.
    if (control.isShootingRequestAllowed && right) {
        control.isShootingRequested = true;
        control.isShootingRequestAllowed = false;
    }
    // An open shot request keeps the aim up after the key is let go, so the aim clip that the shot
    // waits for can finish.
    control.isAimingRequested = right || input.held(InputConfigAction::UseLeftHand) || control.isShootingRequested;
}

bool startListedActions(const shared::PlayerViewType::Cursor& player, const PlayerCharacter& character,
                        const PlayerInput& input, DisplayMessageComponent* messages)
{
    if (!character.action)
        return false;
    bool started = false;
    for (ActionDesc& action : character.action->actions) {
        kj::String sequence, itemName;
        ItemComponent* item = nullptr;
        if (!resolveActionAnimation(action, player.inventory, &sequence, &itemName, &item))
            continue;
        if (!shouldStart(action, sequence, item, player, character, input, messages))
            continue;
        activateAction(action, player.inventory);
        // A consuming action ends the walk without being reported: alone it gives false, after a
        // started action that does not consume it gives true.
        if (action.consumeInput)
            break;
        started = true;
    }
    return started;
}

void updateQuickSlotKeys(const shared::PlayerViewType::Cursor& player, const PlayerInput& input,
                         const EntityFactory* factory)
{
    InventoryComponent* inventory = player.inventory;
    if (!inventory)
        return;
    // Key k + 1 belongs to slot k, and slot -1 means empty hands: QuickSlot3 is kKeys[2], so slot
    // 1.
    constexpr InputConfigAction kKeys[] = {InputConfigAction::QuickSlot1, InputConfigAction::QuickSlot2,
                                           InputConfigAction::QuickSlot3, InputConfigAction::QuickSlot4};
    const int32_t n = factory ? std::min(inventory->quickEquipSlotItems.count(), 3) : 0;
    for (int32_t k = -1; k < n; ++k) {
        if (!input.pressed(kKeys[k + 1]) || k == inventory->activeQuickEquipSlot)
            continue;
        if (k < 0 ? !canUseQuickSlotEmpty(*inventory, player.action)
                  : !canUseQuickSlot(*inventory, player.health, player.action, k, *factory))
            continue;
        // An item with an action of its own is only requested and leaves the active slot as it is;
        // another item becomes the active slot.
        if (k >= 0 && isQuickSlotItemAction(*inventory, k, *factory))
            inventory->quickEquipItemActionRequestForSlot = k;
        else
            inventory->activeQuickEquipSlot = k;
        inventory->isQuickEquipActiveSlotInUse = false;
    }
}
