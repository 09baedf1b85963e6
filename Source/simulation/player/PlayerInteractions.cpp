/*
 * Carries out what the action button does to the entity a player focuses. handleActionButton reads
 * the button against the focus and the carried item; a fresh press on a usable target goes to
 * interact, which lets a guard answer first, may move the character, then branches on the
 * interaction type. The branches mostly leave requests on components (player control, pick-up,
 * HUD, transformations) for other rules to act on, while unlocking, feeding and collecting crafted
 * items also change entities through the entity database transaction. handleCinematicCameraMode is
 * the separate path for leaving a camera that interact switched on. Random draws share one
 * generator, playerRuleRandom.
 */
#include "simulation/player/PlayerInteractions.h"

#include "data/PersistentEntityData.h"
#include "data/QuestStorage.h"
#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/io/Log.h"
#include "engine/math/Random.h"
#include "engine/physics/CollisionFilter.h"
#include "engine/physics/PhysicsContext.h"
#include "engine/sound/GameAudio.h"
#include "game/EntityLabels.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/WorldFlags.h"
#include "game/factory/EntityFactory.h"
#include "game/factory/ItemRules.h"
#include "engine/render/Camera.h"
#include "simulation/animation/Actions.h"
#include "simulation/camera/CinematicCameras.h"
#include "simulation/interaction/FloatingLabels.h"
#include "simulation/items/InventoryContents.h"
#include "simulation/player/PlayerTeleports.h"
#include "simulation/WorldBubbleImpl.h"
#include "simulation/WorldTick.h"
#include "simulation/items/Equipping.h"
#include "simulation/items/ItemSlots.h"
#include "worldgen/WorldMap.h"

#include <cmath>

namespace {

using V3 = kj::Vector3<float>;

// Returns null when no HUD is registered, so callers test the result; if there are several, the
// first one is used.
HUDComponent* firstHud() noexcept
{
    shared::HUDViewType& huds = registeredView(shared::hudView);
    return huds.isEmpty() ? nullptr : huds[0].hud;
}

// Besides a null cursor, the types FocusOnly and Last count as no target. A false result therefore
// also proves that focused is not null, which handleActionButton relies on before it dereferences
// the cursor.
bool isFocusNone(const shared::InteractionViewType::Cursor* focused) noexcept
{
    return !focused || focused->interaction->type == InteractionType::FocusOnly ||
           focused->interaction->type == InteractionType::Last;
}

// Without quest storage the flags are dropped silently and the interaction still goes ahead.
void setInteractionFlags(TickContext& tick, const InteractionComponent& interaction)
{
    if (tick.world.questStorage)
        setFlags(tick.world.questStorage->questFlags, interaction.setFlagsOnPlayerInteraction);
}

// Audio is preferred and the hook is the fallback; with neither present the call does nothing, so
// callers need no check of their own.
void playSound(TickContext& tick, const char* name, float volume)
{
    if (tick.world.audio)
        tick.world.audio->playSoundByName(name, volume, false, nullptr, false, false, false);
    else if (tick.world.hooks.playSound)
        tick.world.hooks.playSound(kj::String(name), volume);
}

void playFixedSound(TickContext& tick, const char* name, float volume, float delay)
{
    if (tick.world.audio)
        tick.world.audio->playRandomSound(&name, 1, {volume, volume}, {1.0f, 1.0f}, delay);
    else if (tick.world.hooks.playSound)
        tick.world.hooks.playSound(kj::String(name), volume);
}

// Writes the state the pick-up and throw component holds between ticks. An entity of -1 with
// isDown false is the release; a player without the component is left alone.
void setPickUpRequest(const shared::PlayerViewType::Cursor& player, int32_t focusedEntity, bool isDown)
{
    if (PickUpThrowComponent* pickUp = player.pickUpThrow) {
        pickUp->focusedEntity = focusedEntity;
        pickUp->buttonIsDown = isDown;
    }
}

// A guard that answers the focused entity's interaction takes the talk; true when one did.
bool letGuardAnswer(const shared::PlayerViewType::Cursor& player, const InteractionComponent& target)
{
    // An empty id is refused here and again for the guards below, so two unset ids can never count
    // as a match.
    if (!target.isInteractionActionable || target.interactionId.isEmpty())
        return false;
    GuardedInteraction* chosen = nullptr;
    int32_t guardId = -1;
    float nearest = 0.0f;
    // Searches all registered interactions for the nearest guard entry that may still happen, is
    // aware of the player if it has to be, and names the same interaction id as the target.
    for (const shared::InteractionViewType::Cursor& row : registeredView(shared::interactionView)) {
        if (!row.interaction->guardedInteractions)
            continue;
        for (GuardedInteraction& guarded : *row.interaction->guardedInteractions) {
            // An entry that does not repeat is used up once hasHappened is set; a repeating one
            // stays eligible whatever that flag says.
            if (!(guarded.isRepeating || !guarded.hasHappened) ||
                (guarded.isRequiredToBeAwareOfPlayer && !row.interaction->isAwareOfPlayer) ||
                guarded.interactionId.isEmpty() || guarded.interactionId != target.interactionId ||
                guarded.dialogueChoiceId.isEmpty())
                continue;
            const V3 d = row.transform->position - player.transform->position;
            const float distance = std::sqrt(dot(d, d));
            // The comparison is strict, so the first of two equally near guards wins: with
            // distances 5, 3 and 3 the second row is chosen.
            if (!chosen || distance < nearest) {
                chosen = &guarded;
                guardId = row.entity->m_id;
                nearest = distance;
            }
        }
    }
    if (!chosen)
        return false;
    // The talk is not started here. The guard's id and dialogue choice are left on the player
    // control, and marking the entry as happened keeps a non-repeating guard from answering the
    // next press.
    player.playerControl->talkEntityId = guardId;
    player.playerControl->talkDialogueChoiceId = chosen->dialogueChoiceId;
    chosen->hasHappened = true;
    return true;
}

// Tries a conversation first, and one that starts ends the call, so a sleeper's bed that can also
// talk is not slept in on the same press. OpenPortal targets come here as well: they can start a
// talk, but the type test stops them before the sleep part.
void talkOrSleep(TickContext& tick, const shared::PlayerViewType::Cursor& player, const PlayerCharacter& character,
                 const shared::InteractionViewType::Cursor& focused)
{
    const InteractionComponent& target = *focused.interaction;
    bool talked = false;
    if (focused.dialogue && focused.dialogue->isTogglableByPlayer && tick.world.gameRules.startTalkWithEntity)
        talked = tick.world.gameRules.startTalkWithEntity(player.entity->m_id, focused.entity->m_id, kj::String());
    if (talked) {
        // The sound follows the verb worked out for the target's label, so a target without a
        // label starts its talk silently. In the dream world the sounds for Examine and Read are
        // left out, while Talk still raises its request.
        if (focused.label) {
            const kj::String verb =
                getInteractionVerb(focused.entity->m_id, target, focused.label, focused.item, focused.dialogue,
                                   focused.cinematicCamera, focused.characterTransformation, *player.interaction,
                                   player.inventory, nullptr, nullptr);
            const HUDComponent* hud = firstHud();
            const bool isDream = hud && hud->isDreamWorld;
            if (verb == "Talk")
                player.playerControl->isConversationSoundRequested = true;
            else if (verb == "Examine" && !isDream)
                playSound(tick, "Examine1", 0.35f);
            else if (verb == "Read" && !isDream)
                playSound(tick, "PageTurn1", 0.5f);
        }
        setInteractionFlags(tick, target);
        if (tick.world.gameRules.updateWeaponSlotAttachment)
            tick.world.gameRules.updateWeaponSlotAttachment(0);
        return;
    }
    if (target.type != InteractionType::Sleep || !focused.sleep || !character.action)
        return;
    // A character already playing AwakeAtCampfire does not need the Sleep action started, because
    // the first test ends the condition. Either way the two sleep flags are cleared, so a finish
    // left over from an earlier sleep cannot end this one.
    if (isActionPlaying("AwakeAtCampfire", *character.action) ||
        startActionByName("Sleep", *character.action, character.inventory)) {
        player.playerControl->isSleepFinishable = false;
        player.playerControl->isSleepFinishRequested = false;
        focused.sleep->fadeStartTimer = 0.7f;
        setInteractionFlags(tick, target);
    }
}

// The chest is destroyed by the player: all its health taken, the hit counted.
void destroyByPlayer(HealthComponent& health, const V3& position, int32_t playerId)
{
    // Takes whatever health is left. With health 100 and 30 already taken, rest is 70, the damage
    // taken becomes 100 and a change of -70 is recorded for the player; with nothing left, only
    // the hit is counted.
    health.invulnerable = false;
    const float rest = health.health - health.healthDamageTaken;
    if (rest > 0.0f) {
        health.healthDamageTaken = std::min(health.healthDamageTaken + rest, health.health);
        health.recordHealthChange(-rest, position, false, playerId, false);
    }
    // A dealer has one counter: an existing one is raised and its timer restarted, and a new one
    // begins at a count of 1.
    bool counted = false;
    for (HitCounter& counter : health.hitCounters)
        if (counter.dealerId == playerId) {
            ++counter.count;
            counter.timer = 0.0f;
            counted = true;
            break;
        }
    if (!counted)
        health.hitCounters.append(HitCounter{playerId, 0.0f, 1});
    health.isDamaged = true;
    health.lastDamagePosition = position;
}

// Checks the keys, takes them, then opens the target either as a door (exitPortal) or as something
// with health. Text, flags and the clearing of the lock follow in that order. A target with both
// components is treated as a door.
void unlock(TickContext& tick, const shared::PlayerViewType::Cursor& player,
            const shared::InteractionViewType::Cursor& focused)
{
    const InteractionComponent& target = *focused.interaction;
    // Nothing changes unless every key is there.
    if (!target.isUnlockableWithoutItems && !target.unlockItems.isEmpty() &&
        !inventoryHasAllPatterns(target.unlockItems, player.inventory))
        return;
    print_message("Interaction: the player unlocks \"%s\".\n",
                  focused.name ? focused.name->name.cStr() : "");
    // The keys are used up only when the target demands items; one that is unlockable without
    // items leaves the inventory untouched.
    if (!target.isUnlockableWithoutItems && player.inventory && tick.world.entityFactory) {
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        takeItemsByPatterns(transaction, target.unlockItems, player.inventory, *tick.world.entityFactory);
        transaction.commit();
    }
    if (focused.exitPortal) {
        focused.exitPortal->isOpen = true;
        if (player.action)
            startActionByName("OpenDoor", *player.action, player.inventory);
        playFixedSound(tick, "LockOpen1", 1.0f, 0.0f);
        if (focused.item)
            focused.item->isOpenable = true;
        // Changes the entity's own name, so "Locked Cellar" becomes "Cellar"; a name without that
        // text stays as it is.
        if (focused.name)
            focused.name->name.replaceFirst("Locked ", "");
        // The label set while it was locked asks for the key no more: it shows the door's name.
        if (focused.label)
            clearEntityLabel(focused.entity->m_id, false);
    } else if (focused.health) {
        // A target whose text is "Wake Up" skips the chest action and its sounds but still loses
        // all its health below.
        if (target.interactionText != "Wake Up") {
            if (player.action)
                startActionByName("OpenChest", *player.action, player.inventory);
            playFixedSound(tick, "LockOpen1", 1.0f, 0.0f);
            playFixedSound(tick, "PuffAndChimes", 0.1f, 0.2f);
            playFixedSound(tick, "LargeChestOpen", 0.7f, 0.0f);
        }
        destroyByPlayer(*focused.health, focused.transform->position, player.entity->m_id);
    }
    HUDComponent* hud = firstHud();
    // The HUD is tested before the text starts because the flags and time of day for the end of
    // the sequence are stored on it. Without a HUD the sequence is not started at all.
    if (hud && tick.world.hooks.startText && tick.world.hooks.startText(target.textSequence)) {
        // The wait of 2 before the fade-out is set only when the Collapse action really starts;
        // otherwise the HUD keeps its present duration.
        if (target.isTextSequencePlayerCollapseEnabled && player.action &&
            startActionByName("Collapse", *player.action, player.inventory))
            hud->waitBeforeFadeOutRequestDuration = 2.0f;
        hud->setFlagsAtTextSequenceEnd = target.setFlagsAtTextSequenceEnd;
        hud->setTimeOfDayAtTextSequenceEnd = target.setTimeOfDayAtTextSequenceEnd;
    }
    setInteractionFlags(tick, target);
    // An opened door keeps no lock: its label and prompt no longer ask for a key.
    if (focused.exitPortal && !focused.item) {
        // lock is the same object as target, reached without const. Clearing it has to come last,
        // since the steps above still read the key list and isUnlockableWithoutItems through
        // target.
        InteractionComponent& lock = *focused.interaction;
        lock.unlockItems.removeAll();
        lock.unlockText = kj::String();
        lock.isUnlockableWithoutItems = false;
    }
}

// Returns the container to its idle state, in which the recipe index is -1. takeCraftingProduct
// takes that index for a missing recipe, so a second call makes nothing.
void resetCrafting(InventoryComponent& inventory)
{
    inventory.craftingItems.clear();
    inventory.craftingCurrentRecipeIndex = -1;
    inventory.isCraftingProductReady = false;
}

void takeCraftingProduct(TickContext& tick, const shared::PlayerViewType::Cursor& player,
                         const shared::InteractionViewType::Cursor& focused)
{
    InventoryComponent* container = focused.inventory;
    if (!container)
        return;
    // The index comes from saved data: one out of range ends the crafting with nothing made.
    const int32_t index = container->craftingCurrentRecipeIndex;
    if (index < 0 || index >= container->craftingRecipes.count()) {
        print_message("Crafting: recipe %d of %d does not exist; the crafting is reset.\n", index,
                      container->craftingRecipes.count());
        resetCrafting(*container);
        return;
    }
    // The recipe is copied, so the spawning and the other container changes below cannot alter it
    // while it is in use.
    const CraftingRecipe recipe = container->craftingRecipes[index];
    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    removeAndClearUseEffects(transaction, container->craftingReadyEffectIds);
    // Without a factory nothing is spawned, yet the recipe is still finished and the container
    // reset.
    if (EntityFactory* factory = tick.world.entityFactory) {
        kj::Random& random = playerRuleRandom();
        for (const kj::String& name : recipe.producedItems) {
            SpawnEntityInfo info;
            info.templateName = name;
            // The draws have their own variables because C++ does not fix the order in which
            // arguments are evaluated; this keeps u1 the first draw. With both at 0.5 the offset
            // is (1.25, 0, 1), placed relative to the player.
            const float u1 = random.nextUnit();
            const float u2 = random.nextUnit();
            info.positionOffset = V3(1.0f + 0.5f * u1, u2 - 0.5f, 1.0f);
            info.startImpulseMagnitude = 3.0f;
            info.makeDynamic = true;
            info.setOriginators(player.entity->m_id, *player.transform, player.faction);
            info.placeRelativeTo(player.transform->position, player.transform->orientation, player.transform->scale);
            factory->spawn(transaction, info);
        }
    }
    transaction.commit();
    // Has to run before the reset, which clears the craftingItems list passed here by reference.
    finishCraftingRecipe(recipe, container->craftingItems, tick.world.questStorage, tick.world.entityFactory);
    resetCrafting(*container);
}

// Puts the carried item into the focused container and then empties the slot. The caller
// guarantees that both inventories exist and that carried is a valid slot index.
void feedCarried(TickContext& tick, const shared::PlayerViewType::Cursor& player,
                 const shared::InteractionViewType::Cursor& focused, int32_t carried)
{
    InventoryComponent& container = *focused.inventory;
    InventoryComponent& inventory = *player.inventory;
    ItemSlot& slot = inventory.itemSlots[carried];
    if (tick.world.worldMap && tick.world.entityFactory) {
        kj::Array<kj::SharedPtr<PersistentEntityData>> fed;
        // The list holds its own shared reference to the item data, so the data outlives the slot
        // that is removed further down.
        fed.append(slot.item);
        feedContainer(focused.entity->m_id, *focused.transform, container, focused.faction, focused.name, fed,
                      *tick.world.worldMap, *tick.world.entityFactory, playerRuleRandom(), player.entity->m_id,
                      *player.transform, player.faction, true);
    }
    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    if (tick.world.entityFactory && slot.entityId != -1)
        tick.world.entityFactory->removeEntity(transaction, slot.entityId);
    transaction.commit();
    // The slot goes last: slot is a reference into this array and must not be used once the
    // element is removed.
    inventory.itemSlots.removeAt(carried);
    setInteractionFlags(tick, *focused.interaction);
}

// Tells the inventory screen which kind of access was asked for. Craft maps to Boil, and types
// that open no inventory screen give None.
InventoryAccess accessOf(InteractionType type) noexcept
{
    switch (type) {
    case InteractionType::Steal: return InventoryAccess::Steal;
    case InteractionType::Loot: return InventoryAccess::Loot;
    case InteractionType::Trade: return InventoryAccess::Trade;
    case InteractionType::Repair: return InventoryAccess::Repair;
    case InteractionType::Craft: return InventoryAccess::Boil;
    case InteractionType::ReplaceItems: return InventoryAccess::NamedContainer;
    case InteractionType::AccessLevitatingItems: return InventoryAccess::LevitatingItems;
    default: return InventoryAccess::None;
    }
}

void openInventoryScreen(TickContext& tick, const shared::PlayerViewType::Cursor& player,
                         const shared::InteractionViewType::Cursor& focused)
{
    HUDComponent* hud = firstHud();
    // An entity id other than -1 means a quest dialog holds the HUD; the press is then ignored,
    // with no sound and no flags set.
    if (!hud || hud->questDialogFocusedEntity != -1)
        return;
    // Opening is a request made through state: the focused entity goes to the HUD and, together
    // with the access kind, to the player's inventory.
    hud->inventoryFocusedEntity = player.interaction->focusedEntity;
    player.player->inventoryFocusTimer = 0.3f;
    if (player.inventory) {
        player.inventory->accessedEntity = player.interaction->focusedEntity;
        player.inventory->accessKind = accessOf(focused.interaction->type);
    }
    playSound(tick, "trade_bag", 0.6f);
    setInteractionFlags(tick, *focused.interaction);
}

void activatePlayerAction(TickContext& tick, const shared::PlayerViewType::Cursor& player,
                          const PlayerCharacter& character, const InteractionComponent& target)
{
    if (!character.action || target.playerAction.isEmpty())
        return;
    // The interaction flags are set only after the named action was found and activated, so a
    // press that fails leaves no trace in the quests.
    if (ActionDesc* action = findActionDesc(target.playerAction.cStr(), *character.action))
        if (activateAction(*action, player.inventory)) {
            action->isUseForced = true;
            setInteractionFlags(tick, target);
        }
}

// Shelves the player's spawn info and asks the target to transform, naming the player as the
// entity to remove. returnToOwnBody later spawns from the shelved info.
void ride(TickContext& tick, const shared::PlayerViewType::Cursor& player,
          const shared::InteractionViewType::Cursor& focused)
{
    if (!focused.characterTransformation)
        return;
    EntityFactory* factory = tick.world.entityFactory;
    shared::PlayerConfigViewType& configs = registeredView(shared::playerConfigView);
    for (CharacterTransformation& transformation : focused.characterTransformation->transformations) {
        if (!transformation.isRidingActivatedByInteraction)
            continue;
        // Without spawn info there is nothing to shelve, so that transformation is not requested
        // and the player is not given up for removal.
        SpawnEntityInfo* info = factory ? factory->getSpawnEntityInfo(player.entity->m_id) : nullptr;
        if (!info)
            continue;
        // The current state is stored first and copied into the config afterwards; the other way
        // round the shelved copy would miss it.
        factory->storeDynamicEntityState(player.entity->m_id, info, player.transform, player.attachment);
        if (!configs.isEmpty())
            configs[0].playerConfig->shelvedPlayer = *info;
        transformation.isRequested = true;
        focused.characterTransformation->additionalEntityRemovalId = player.entity->m_id;
        setInteractionFlags(tick, *focused.interaction);
    }
}

void transform(TickContext& tick, const shared::InteractionViewType::Cursor& focused)
{
    if (!focused.characterTransformation)
        return;
    for (CharacterTransformation& transformation : focused.characterTransformation->transformations) {
        if (!transformation.isActivatedByInteraction)
            continue;
        if (!transformation.interactionSound.isEmpty()) {
            const kj::Vector2<float> range = transformation.interactionSoundVolumeRange;
            // Picks a volume between the two ends of the range: for 0.4 to 0.8, a draw of 0.5
            // gives 0.6.
            playSound(tick, transformation.interactionSound.cStr(),
                      range.x + playerRuleRandom().nextUnit() * (range.y - range.x));
        }
        transformation.isRequested = true;
    }
}

void arrest(TickContext& tick, const shared::PlayerViewType::Cursor& player, const PlayerCharacter& character,
            const shared::InteractionViewType::Cursor& focused)
{
    if (!character.action || !player.inventory || !tick.world.entityFactory || !tick.world.physics)
        return;
    PlayerControlComponent& control = *player.playerControl;
    // Cleared first so that -1 after the loop reliably means no pan was equipped. In that case the
    // arrest stops before the action, the loss of control and the flags.
    control.arrestingItemId = -1;
    // The loop walks its own copy of the list, so equipping an item may change the inventory
    // without disturbing the iteration.
    const kj::Array<kj::SharedPtr<PersistentEntityData>> items = player.inventory->items;
    for (const kj::SharedPtr<PersistentEntityData>& item : items) {
        if (!item || item->templateName != "FryingPan")
            continue;
        EquipOp op;
        if (!tick.world.entityFactory->getEquipOpForTemplate(item, op))
            continue;
        if (ItemSlot* slot =
                GameSystems::equipItem(op, player.entity->m_id, *tick.world.entityFactory, *tick.world.physics, -1)) {
            // The first pan that can be equipped is enough. Its slot entity and the arrested
            // entity are kept on the player control for the rest of the arrest.
            control.arrestingItemId = slot->entityId;
            control.arrestedEntityId = focused.entity->m_id;
            break;
        }
    }
    if (control.arrestingItemId == -1)
        return;
    startActionByName("UseRightHand", *character.action, character.inventory);
    control.isInGameControlAllowed = false;
    setInteractionFlags(tick, *focused.interaction);
}

void interact(TickContext& tick, const shared::PlayerViewType::Cursor& player, const PlayerCharacter& character,
              const shared::InteractionViewType::Cursor& focused)
{
    const InteractionComponent& target = *focused.interaction;
    // A guard that answers replaces the whole interaction: the player is not moved and the
    // target's own type is not carried out.
    if (letGuardAnswer(player, target))
        return;
    // The offset is given in the target's frame. For an unrotated, unscaled target at (10, 5, 0),
    // an offset of (1, 0, 0) places the character at (11, 5, 0). This comes before the branch, so
    // the action starts from the new place.
    if (target.isPlayerRepositioned && character.transform)
        placeCharacter(focused.transform->position + kj::rotate(focused.transform->orientation, target.playerOffset),
                       focused.transform->orientation * target.playerOrientationOffset, *character.transform,
                       character.motion, character.physics, character.quest, tick.world);
    switch (target.type) {
    case InteractionType::Talk:
    case InteractionType::Sleep:
    case InteractionType::OpenPortal: talkOrSleep(tick, player, character, focused); break;
    case InteractionType::Unlock: unlock(tick, player, focused); break;
    case InteractionType::TakeCraftingProduct: takeCraftingProduct(tick, player, focused); break;
    case InteractionType::Craft: {
        // A carried item is fed directly, and empty hands open the inventory screen. Carrying
        // something to a target without an inventory does nothing.
        const kj::Maybe<int32_t> carried = findFirstSlotItemIndex(player.inventory);
        if (carried && focused.inventory)
            feedCarried(tick, player, focused, *carried);
        else if (!carried)
            openInventoryScreen(tick, player, focused);
        break;
    }
    case InteractionType::TeleportOnMap:
        openTeleportMap(tick.world, kj::String("Altar"));
        setInteractionFlags(tick, target);
        break;
    case InteractionType::Steal:
    case InteractionType::Loot:
    case InteractionType::Trade:
    case InteractionType::Repair:
    case InteractionType::ReplaceItems:
    case InteractionType::AccessLevitatingItems: openInventoryScreen(tick, player, focused); break;
    case InteractionType::Carry:
    case InteractionType::Open:
    // Records the request on the press. handleActionButton leaves it standing while the button
    // stays down and clears it on release.
    case InteractionType::PickUp: setPickUpRequest(player, player.interaction->focusedEntity, true); break;
    case InteractionType::Choose:
        // Works as a toggle: choosing the same entity a second time takes the choice back.
        focused.interaction->isAnimalPartygoerChosen = !focused.interaction->isAnimalPartygoerChosen;
        setInteractionFlags(tick, target);
        break;
    case InteractionType::ActivateCinematicCamera:
        // When the camera cannot be toggled, neither the action nor the target lock follows. The
        // lock set below is released by handleCinematicCameraMode.
        if (!toggleCinematicCamera(focused.cinematicCamera, player.playerControl, tick.world.cameraSlots))
            break;
        activatePlayerAction(tick, player, character, target);
        player.interaction->isTargetLocked = true;
        break;
    case InteractionType::ActivateAction:
        activatePlayerAction(tick, player, character, target);
        player.interaction->isTargetLocked = true;
        break;
    case InteractionType::Ride: ride(tick, player, focused); break;
    case InteractionType::CharacterTransformation: transform(tick, focused); break;
    case InteractionType::Arrest: arrest(tick, player, character, focused); break;
    default: break;
    }
}

// Back into the shelved body, a little behind the player along the camera.
void returnToOwnBody(TickContext& tick, const shared::PlayerViewType::Cursor& player, const PlayerCharacter& character)
{
    // Requires undoTransformation to be present, which handleActionButton checks before the call.
    CharacterUndoTransformationComponent& undo = *character.undoTransformation;
    undo.isRestoreRequested = true;
    shared::PlayerConfigViewType& configs = registeredView(shared::playerConfigView);
    // With no player config or factory, the restore request above still stands but no body is
    // spawned here.
    if (configs.isEmpty() || !tick.world.entityFactory)
        return;
    PlayerConfigComponent& config = *configs[0].playerConfig;
    SpawnEntityInfo shelved = config.shelvedPlayer;
    V3 forward = tick.camera ? tick.camera->getPlanarForward() : V3(1.0f, 0.0f, 0.0f);
    const TransformComponent& transform = *player.transform;
    // Starts at the centre of mass and steps back 2.5 along the camera's forward direction. With
    // the centre at (10, 4, 1) and forward (1, 0, 0), the point is (7.5, 4, 1).
    V3 p = transform.position + kj::rotate(transform.orientation, transform.centerOfMassOffset) - forward * 2.5f;
    if (kj::PhysicsContext* physics = tick.world.physics; physics && physics->hasScene()) {
        const uint32_t mask = uint32_t(kj::CollisionFilter::AllReal);
        kj::PhysicsContext::CollisionInfo hit;
        // The ray towards +z is tried first and accepted only when its hit has no other actor;
        // otherwise a ray towards -z may supply the point. If neither gives one, or there is no
        // physics scene, the computed point is kept.
        if (physics->raycastImpl(p, V3(0.0f, 0.0f, 2.0f), true, true, mask, &hit, nullptr, nullptr, 0) &&
            !hit.otherActor)
            p = hit.point;
        else if (physics->raycastImpl(p, V3(0.0f, 0.0f, -2.0f), true, true, mask, &hit, nullptr, nullptr, 0))
            p = hit.point;
    }
    shelved.position = p;
    shelved.orientation = kj::Quaternion::lookRotation(forward);
    // The returning body normally takes persistent data made from the entity the player is now.
    // For a name containing GoblinKing it keeps the data that was shelved with it.
    if (!player.entity->m_name.contains("GoblinKing"))
        shelved.persistentData = tick.world.entityFactory->createPersistentEntityData(player.entity->m_id, false);
    // The entity is registered before it is queued, and a registration without an id (-1) is not
    // queued.
    const SpawnRegistration registration = tick.world.entityFactory->addSpawnInfo(shelved);
    if (registration.entityId != -1)
        tick.world.entityFactory->enqueueSpawn(shelved, registration);
    // Empties the shelf, so the stored body does not stay behind once it has been used.
    config.shelvedPlayer = SpawnEntityInfo();
}

} // namespace

// Applies the results of a recipe that do not appear as spawned items: quest flags, and items
// handed to another named entity. The flags are set even when the recipe names no such entity.
void finishCraftingRecipe(const CraftingRecipe& recipe, const kj::Array<kj::SharedPtr<PersistentEntityData>>& fed,
                          QuestStorage* quests, EntityFactory* factory)
{
    if (quests)
        setFlags(quests->questFlags, recipe.producedFlags);
    if (recipe.otherEntity.isEmpty())
        return;
    // The first inventory whose entity name matches exactly receives the items and ends the
    // search; if none matches, nothing is handed over.
    for (const shared::InventoryViewType::Cursor& row : registeredView(shared::inventoryView)) {
        if (!(row.entity->m_name == recipe.otherEntity))
            continue;
        // The shared pointer itself is appended, so the receiver gets the same item data that was
        // fed, not a fresh item. Fed items that do not match the pattern are not passed on.
        for (const kj::SharedPtr<PersistentEntityData>& item : fed)
            if (item && matchesNamePattern(recipe.moveMatchingRequiredItemsToOtherEntity, item->templateName))
                row.inventory->items.append(item);
        if (factory)
            for (const kj::String& name : recipe.producedItemsOtherEntity)
                if (kj::SharedPtr<PersistentEntityData> made = factory->createPersistentEntityDataFromTemplate(name))
                    row.inventory->items.append(made);
        return;
    }
}

kj::Random& playerRuleRandom()
{
    // Created on first use and kept for the whole run, so successive draws continue one sequence
    // across players and ticks.
    static kj::Random random;
    return random;
}

bool isCarrying(const InventoryComponent* inventory) { return bool(findFirstSlotItemIndex(inventory)); }

void handleCinematicCameraMode(TickContext& tick, const shared::PlayerViewType::Cursor& player,
                               const shared::InteractionViewType::Cursor* focused, const PlayerInput& input)
{
    // While a caption is active or this quest flag is set, the stand-up prompt is not offered and
    // the button cannot leave the camera.
    if (!focused || tick.world.hooks.fade().hasActiveCaption ||
        (tick.world.questStorage && tick.world.questStorage->questFlags.contains(kj::String("FinalCoboldEndsTheWorld"))))
        return;
    player.playerControl->actionHintText = kStandUpPrompt;
    // Needs a fresh press, because a held button would toggle the camera again on each tick. A
    // failed toggle leaves the action and the target lock as they are.
    if (!input.pressed(InputConfigAction::Action) ||
        !toggleCinematicCamera(focused->cinematicCamera, player.playerControl, tick.world.cameraSlots))
        return;
    if (player.action && !focused->interaction->playerAction.isEmpty())
        stopActionsByName(focused->interaction->playerAction.cStr(), player.entity->m_id, player.characterMotion,
                          player.headTracking, player.animation, *player.action, false);
    player.interaction->isTargetLocked = false;
}

void handleActionButton(TickContext& tick, const shared::PlayerViewType::Cursor& player, const PlayerCharacter& character,
                        const shared::InteractionViewType::Cursor* focused, const PlayerInput& input)
{
    const bool none = isFocusNone(focused);
    const bool carrying = isCarrying(player.inventory);
    // The hints apply only without a usable target, and throwing comes before unmounting when the
    // player both carries something and is attached.
    if (none) {
        if (carrying)
            player.playerControl->actionHintText = kThrowPrompt;
        else if (player.attachment)
            player.playerControl->actionHintText = kUnmountPrompt;
    }
    // Release is handled before anything else, so a pick-up request ends on the first tick the
    // button is up, whatever is focused.
    if (!input.held(InputConfigAction::Action)) {
        setPickUpRequest(player, -1, false);
        return;
    }
    // Throwing follows the held state and renews the request each tick the button is down. The
    // interactions below react only to the tick of the press, so holding the button does not
    // repeat them.
    if (carrying && none) {
        setPickUpRequest(player, player.interaction->focusedEntity, true);
        return;
    }
    if (!input.pressed(InputConfigAction::Action))
        return;
    if (!none)
        interact(tick, player, character, *focused);
    else if (character.undoTransformation && character.undoTransformation->entity)
        returnToOwnBody(tick, player, character);
}
