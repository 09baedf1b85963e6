/*
 * Decides which interaction one target offers one seeker and stores nothing on either.
 * getInteractionTypeOfCursor packs a view row and the tick's world state into plain arguments for
 * getInteractionType, a chain of tests in which the first match returns, so moving a test changes
 * which interaction wins. Containers and arrests have helpers that the chain calls near its start.
 * The first HUD row, read through the registered view, can switch off pick-up and carry.
 */
#include "simulation/interaction/InteractionTypes.h"

#include "data/QuestStorage.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/WorldFlags.h"
#include "game/factory/ItemRules.h"
#include "simulation/LandscapeLookup.h"
#include "simulation/dialogue/Dialogue.h"
#include "simulation/items/ItemSlots.h"
#include "simulation/motion/CharacterMotion.h"
#include "worldgen/WorldMap.h"

namespace {

// Without a HUD row pick-up and carry stay allowed; otherwise the first row alone decides.
bool isPickUpCarryEnabled()
{
    const shared::HUDViewType& huds = registeredView(shared::hudView);
    return huds.isEmpty() || huds[0].hud->isPickUpCarryEnabled;
}

} // namespace

kj::Maybe<InteractionType> getContainerInteraction(const InventoryComponent* inventory,
                                                   const InteractionComponent& interaction)
{
    kj::Maybe<InteractionType> result;
    if (!inventory)
        return result;
    // One mode wins even when several are enabled: an inventory with both looting and trading on
    // gives Loot. Trading turns into Steal only while the target is unaware of the player and
    // stealing is not forced off. For crafting, a negative recipe index gives Craft; from 0 up it
    // is TakeCraftingProduct once the product is ready and FocusOnly until then.
    if (inventory->isLootingEnabled)
        result.set(InteractionType::Loot);
    else if (inventory->isTradingEnabled)
        result.set(inventory->isStealingForcedDisabled || interaction.isAwareOfPlayer ? InteractionType::Trade
                                                                                     : InteractionType::Steal);
    else if (inventory->isRepairEnabled)
        result.set(InteractionType::Repair);
    else if (inventory->isCraftingEnabled)
        result.set(inventory->craftingCurrentRecipeIndex < 0 ? InteractionType::Craft
                   : inventory->isCraftingProductReady       ? InteractionType::TakeCraftingProduct
                                                             : InteractionType::FocusOnly);
    else if (!inventory->accessLevitatingItemsOnArea.isEmpty())
        result.set(InteractionType::AccessLevitatingItems);
    return result;
}

bool isArrestPossible(const InteractionComponent& target, const InventoryComponent* seekerInventory, bool isAttached,
                      const kj::Set<kj::String>& flags, const kj::Vector3<float>& position, const WorldParams* params,
                      const WorldMap* map)
{
    if (!target.isArrestable || target.isAwareOfPlayer || isAttached)
        return false;
    if (flags.contains("Mask and Mirror Completed"))
        return false;
    // The null tests must stay in front, since the lookup dereferences both pointers.
    if (!params || !map || getLandscapeIdAt(position, *params, *map) != LandscapeId::Snow)
        return false;
    static const kj::Array<kj::String> fryingPan{kj::String("FryingPan")};
    return inventoryHasAllPatterns(fryingPan, seekerInventory);
}

InteractionType getInteractionType(bool isFar, const InteractionTarget& target, const InteractionSeeker& seeker,
                                   const QuestStorage& quests, float timeOfDay, const WorldParams* params,
                                   const WorldMap* map, bool& enabled)
{
    const InteractionComponent& interaction = *target.interaction;
    // This return comes before the write to enabled, so callers must initialise that variable
    // themselves.
    if (target.characterMotion && target.characterMotion->aggroed)
        return InteractionType::FocusOnly;
    enabled = true;
    const bool isAttached = seeker.attachment != nullptr;
    // A value, or FocusOnly for a seeker that rides or is carried.
    const auto onFoot = [&](InteractionType type) { return isAttached ? InteractionType::FocusOnly : type; };
    // A target without an enabled label skips the whole chain and can reach only the focus
    // fallback at the end.
    const bool isLabelled = target.label && target.label->isEnabled;
    if ((!isFar || interaction.isFarInteractable) && isLabelled) {
        const bool isCarrying = findFirstSlotItemIndex(seeker.inventory).hasValue();
        if (const kj::Maybe<InteractionType> container = getContainerInteraction(target.inventory, interaction)) {
            // While the seeker carries something, Craft is the one container interaction left; a
            // lootable target, for instance, drops to FocusOnly.
            if (isCarrying)
                return *container == InteractionType::Craft ? InteractionType::Craft : InteractionType::FocusOnly;
            return *container;
        }
        if (isCarrying)
            return InteractionType::FocusOnly;
        // One held item is enough: with entries requiring A and B and a seeker holding only B, the
        // first pass misses, the second sets enabled and stops.
        if (!interaction.replaceableItems.isEmpty()) {
            enabled = false;
            for (const ReplaceableItem& entry : interaction.replaceableItems) {
                if (hasItem(entry.requiredItem, seeker.inventory)) {
                    enabled = true;
                    break;
                }
            }
            return InteractionType::ReplaceItems;
        }
        const kj::Vector3<float> position = target.transform ? target.transform->position : kj::Vector3<float>();
        if (isArrestPossible(interaction, seeker.inventory, isAttached, quests.questFlags, position, params, map))
            return InteractionType::Arrest;
        if (target.inventory && target.inventory->isStealingForcedEnabled)
            return InteractionType::Steal;
        // Only the first non-null choice with an empty id is examined, because the loop body ends
        // in a break. If no opening is selected for it, control falls through to the tests after
        // this block, so a target with nothing to say can still be unlocked or ridden.
        if (const DialogueComponent* dialogue = target.dialogue; dialogue && dialogue->isTogglableByPlayer) {
            for (const kj::SharedPtr<DialogueChoice>& choice : dialogue->choices) {
                if (!choice || !choice->dialogueChoiceId.isEmpty())
                    continue;
                // An unaware target with an inventory offers Steal before sleep, portal or talk;
                // once it has noticed the player, the same target goes on to those.
                if (target.inventory && !target.inventory->isStealingForcedDisabled && !interaction.isAwareOfPlayer)
                    return InteractionType::Steal;
                // Choices that require experience do not count here: no level-up component.
                if (const kj::SharedPtr<DialogueChoice> opening =
                        selectDialogueChoice(*dialogue, &interaction, target.quest, nullptr, seeker.inventory, quests,
                                             timeOfDay)) {
                    if (target.sleep) {
                        if (isAttached)
                            return InteractionType::FocusOnly;
                        enabled = target.sleep->isPlayerAbleToSleep;
                        return InteractionType::Sleep;
                    }
                    if (target.exitPortal && opening->open)
                        return onFoot(InteractionType::OpenPortal);
                    return InteractionType::Talk;
                }
                break;
            }
        }
        if (target.sleep)
            return onFoot(InteractionType::Sleep);
        if (interaction.isAnimalPartygoer && target.dialogue && !target.dialogue->npcGreetings.isEmpty())
            return InteractionType::Choose;
        if (target.cinematicCamera)
            return onFoot(InteractionType::ActivateCinematicCamera);
        if (!interaction.playerAction.isEmpty())
            return onFoot(InteractionType::ActivateAction);
        // An openable portal is disabled while it is already open and refuses attached seekers; an
        // openable item that is no portal has neither limit.
        if (target.item && target.item->isOpenable) {
            if (target.exitPortal) {
                if (isAttached)
                    return InteractionType::FocusOnly;
                enabled = !target.exitPortal->isOpen;
            }
            return InteractionType::Open;
        }
        if (interaction.isUnlockableWithoutItems || !interaction.unlockItems.isEmpty()) {
            if (target.exitPortal && isAttached)
                return InteractionType::FocusOnly;
            // Every pattern must be matched: with two unlock items and only one held, the result
            // is still Unlock but disabled, unless no items are needed.
            enabled = interaction.isUnlockableWithoutItems || interaction.unlockItems.isEmpty() ||
                      inventoryHasAllPatterns(interaction.unlockItems, seeker.inventory);
            return InteractionType::Unlock;
        }
        if (target.item && isPickUpCarryEnabled() && !quests.questFlags.contains("PlayerEntersCoboldCaveDream")) {
            if (target.item->isAllowedInInventory)
                return InteractionType::PickUp;
            // The cost is compared with what remains after maxStaminaSpent: stamina 50 less 20
            // leaves 30, enough for a cost of 30 but not 31. A seeker without a stamina component
            // passes. Too little stamina does not return, so the later tests still run.
            if (target.item->isCarriable &&
                (!seeker.stamina ||
                 seeker.stamina->stamina - seeker.stamina->maxStaminaSpent >= target.item->carryStaminaCost))
                return onFoot(InteractionType::Carry);
        }
        // Entries are tried in order and the first with either flag decides; within one entry
        // riding comes before transformation.
        if (target.characterTransformation) {
            for (const CharacterTransformation& entry : target.characterTransformation->transformations) {
                if (entry.isRidingActivatedByInteraction)
                    return onFoot(InteractionType::Ride);
                if (entry.isActivatedByInteraction)
                    return InteractionType::CharacterTransformation;
            }
        }
        if (!interaction.teleportOnMapType.isEmpty())
            return onFoot(InteractionType::TeleportOnMap);
    }
    if (seeker.player && interaction.isPlayerFocusAllowed)
        return InteractionType::FocusOnly;
    return InteractionType::Last;
}

InteractionType getInteractionTypeOfCursor(const shared::InteractionViewCursor& target, bool isFar,
                                           const InteractionSeeker& seeker, const GameSystemContext& context,
                                           bool& enabled)
{
    // Copy every component the decision reads: one left out stays null, which merely makes its
    // tests fail, so its interaction would disappear without an error.
    InteractionTarget components;
    components.interaction = target.interaction;
    components.transform = target.transform;
    components.dialogue = target.dialogue;
    components.inventory = target.inventory;
    components.quest = target.quest;
    components.label = target.label;
    components.sleep = target.sleep;
    components.exitPortal = target.exitPortal;
    components.characterMotion = target.characterMotion;
    components.cinematicCamera = target.cinematicCamera;
    components.item = target.item;
    components.characterTransformation = target.characterTransformation;
    static const QuestStorage empty;
    const QuestStorage& quests = context.questStorage ? *context.questStorage : empty;
    return getInteractionType(isFar, components, seeker, quests, context.timeOfDay, context.worldParams,
                              context.worldMap, enabled);
}
