// Writing a saved record back into a freshly spawned entity, and rebuilding its inventory's
// equipment as operations that the equipment rule carries out.
#include "game/factory/EntityFactory.h"

#include "data/components/ComponentTypes.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/io/Log.h"
#include "game/factory/ItemRules.h"

#include <algorithm>

namespace {

// The item at a stored index, or null for -1; an index beyond the items (a damaged save) is
// logged and taken as -1.
const kj::SharedPtr<PersistentEntityData>* storedItem(const kj::Array<kj::SharedPtr<PersistentEntityData>>& items,
                                                      int32_t index)
{
    // Any negative index counts as none, not only -1, and nothing is logged for it, since an op or
    // a quick slot without an item is a normal thing to store.
    if (index < 0)
        return nullptr;
    // With 5 items the last valid index is 4, so a stored 5 is logged and read as none. The caller
    // then builds an empty op or quick slot instead of reading past the array.
    if (index >= items.count()) {
        print_message("Inventory index %d is out of range (%d items); taken as none\n", index, items.count());
        return nullptr;
    }
    // The result points into the array itself, so it holds only until the array changes;
    // applyInventory is done with each one before it prunes the item list. The item pointed to may
    // itself be null, which is a different case from a null result.
    return &items[index];
}

} // namespace

// Collects the entity's components for applyPersistentEntityDataToComponents, which does the
// actual copying and tests the pointers for null, so that saved fields of a component the entity
// lacks are ignored. Without an entity nothing happens.
void EntityFactory::applyPersistentEntityData(kj::EntityTransaction& transaction, kj::Entity*& entity,
                                              kj::SharedPtr<PersistentEntityData>& data)
{
    if (!entity)
        return;
    const kj::Entity& e = *entity;
    applyPersistentEntityDataToComponents(
        transaction, data, *this, quests(), e.getComponent<TransformComponent>(),
        e.getComponent<PlayerComponent>(), e.getComponent<PlayerControlComponent>(), e.getComponent<NameComponent>(),
        e.getComponent<HealthComponent>(), e.getComponent<InventoryComponent>(), e.getComponent<ItemComponent>(),
        e.getComponent<DialogueComponent>(), e.getComponent<ExperienceComponent>(), e.getComponent<LevelUpComponent>(),
        e.getComponent<StaminaComponent>(), e.getComponent<CharacterMotionComponent>(),
        e.getComponent<CharacterTransformationComponent>(), e.getComponent<CharacterUndoTransformationComponent>(),
        e.getComponent<AttachmentComponent>(), e.getComponent<ExitPortalComponent>(),
        e.getComponent<AIControlComponent>(), e.getComponent<CycleComponent>(), e.getComponent<DigSpotComponent>(),
        e.getComponent<GrowthComponent>(), e.getComponent<InteractionComponent>(), e.getComponent<PhysicsComponent>(),
        e.getComponent<LabelComponent>(), e.getComponent<SpawnerComponent>(), e.getComponent<ActionComponent>());
}

// The counterpart of recordFromComponents: each block copies the fields of one component back from
// the record. The components must still hold their template's values on entry, because some blocks
// read them before or instead of overwriting them: the death timer, the number of transformations
// and the guarded interactions. A null record leaves the entity as its template made it.
void EntityFactory::applyPersistentEntityDataToComponents(
    kj::EntityTransaction& transaction, kj::SharedPtr<PersistentEntityData>& data, EntityFactory& factory,
    QuestStorage& questStorage, TransformComponent* transform, PlayerComponent* player,
    PlayerControlComponent* playerControl, NameComponent* name, HealthComponent* health, InventoryComponent* inventory,
    ItemComponent* item, DialogueComponent* dialogue, ExperienceComponent* experience, LevelUpComponent* levelUp,
    StaminaComponent* stamina, CharacterMotionComponent* characterMotion,
    CharacterTransformationComponent* transformation, CharacterUndoTransformationComponent* undoTransformation,
    AttachmentComponent* attachment, ExitPortalComponent* exitPortal, AIControlComponent* aiControl,
    CycleComponent* cycle, DigSpotComponent* digSpot, GrowthComponent* growth, InteractionComponent* interaction,
    PhysicsComponent* physics, LabelComponent* label, SpawnerComponent* spawner, ActionComponent* action)
{
    if (!data)
        return;
    PersistentEntityData& d = *data;
    if (transform)
        transform->scale = d.scale;
    if (player) {
        player->face = d.playerFace;
        player->consumedItems = d.playerConsumedItems;
    }
    if (name) {
        name->name = d.name;
        // A record whose flag is not set has no description of its own, and the template's text
        // stays instead of being replaced by an empty one.
        if (d.hasDescription)
            name->description = d.description;
    }
    if (health) {
        health->health = d.health;
        health->armor = d.armor;
        health->healthDamageTaken = d.healthDamageTaken;
        health->armorDamageTaken = d.armorDamageTaken;
        // The template's timer: one below zero never runs out.
        const bool isTimed = health->deathTimer >= 0.0f;
        // Overwrites the template's timer, so isTimed has to be worked out before this line. With
        // a template timer of 5 and a stored -0.1 the timer has run out; with -1 in both, the body
        // has no timer at all.
        health->deathTimer = d.deathTimer;
        health->isDrowning = d.isDrowning;
        // Dead means that no health is left: 50 health with 50 damage taken gives 0 and counts as
        // dead, while 50 with 49 does not. The negated comparison also takes a NaN as dead. A
        // record that may not be spawned dead gets none of these flags, whatever its health.
        if (d.isAllowedToBeSpawnedDead && !(d.health - d.healthDamageTaken > 0.0f)) {
            health->isLoadedDead = true;
            health->isDeathSilent = true;
            // Saved after its timer ran out (below zero; at zero it runs out on the next tick):
            // the body goes as it would have without the save.
            health->hasDeathTimerRunOut = isTimed && !(d.deathTimer >= 0.0f);
        }
    }
    // The presence of a control component is what makes this a player's inventory; applyInventory
    // uses that only when it has to fill in the default items.
    if (inventory)
        applyInventory(transaction, d, factory, questStorage, *inventory, playerControl != nullptr);
    if (item) {
        item->isHidden = d.isHiddenItem;
        item->levitatingOnArea = d.itemLevitatingOnArea;
        item->damage = d.itemDamage;
        item->damageByPlayer = d.itemDamageByPlayer;
        item->damageBaseChange = d.itemDamageBaseChange;
        item->useStaminaCost = d.itemUseStaminaCost;
        item->carryStaminaCost = d.itemCarryStaminaCost;
        item->price = d.itemPrice;
        item->bulletCount = d.itemBulletCount;
        item->isAllowedInInventory = d.itemIsAllowedInInventory;
        item->isOpenable = d.itemIsOpenable;
        item->isMovableToMasterInventory = d.itemIsMovableToMasterInventory;
    }
    if (dialogue) {
        dialogue->choices = d.dialogueChoices;
        dialogue->npcGreetings = d.dialogueNpcGreetings;
        dialogue->farTextSets = d.dialogueFarTextSets;
        dialogue->currentFarTextSetIndex = d.dialogueCurrentFarTextSetIndex;
        dialogue->farTextChangeTimer = d.dialogueFarTextChangeTimer;
        // The stored index may be negative or lie beyond the far text sets; then no set is
        // adjusted below.
        const int32_t index = dialogue->currentFarTextSetIndex;
        if (index >= 0 && index < dialogue->farTextSets.count()) {
            FarTextSet& set = dialogue->farTextSets[index];
            // The set resumes one text earlier than its stored position: a next index of 3 becomes
            // 2, and 0 stays 0. Sets with linked identifiers keep their index as stored.
            if (set.linkedUniqueIdentifiers.isEmpty())
                set.nextFarTextIndex = std::max(0, set.nextFarTextIndex - 1);
        }
    }
    if (experience)
        experience->fingerprints = d.experienceFingerprints;
    if (levelUp) {
        levelUp->level = d.level;
        levelUp->levelOfCharacterStats = d.levelOfCharacterStats;
        levelUp->experience = d.experience;
    }
    if (stamina) {
        stamina->staminaSpent = d.staminaSpent;
        stamina->stamina = d.stamina;
        stamina->regenerationPerSecond = d.regenerationPerSecond;
        stamina->maxStaminaRegenerationPerSecond = d.maxStaminaRegenerationPerSecond;
    }
    if (characterMotion) {
        characterMotion->aggroed = d.isAggroed;
        characterMotion->drunkenness = d.drunkenness;
        // The target is not part of the record. Setting it to the stored value as well leaves no
        // difference between the two for the loaded character to start with.
        characterMotion->drunkennessTarget = d.drunkenness;
    }
    // The wait times are matched to the transformations by position, so they are used only if both
    // lists have the same length. With 2 stored times and 3 transformations in the template, none
    // is applied and the template's times stay.
    if (transformation && transformation->transformations.count() == d.transformationStartWaitTimes.count())
        for (int32_t i = 0; i < d.transformationStartWaitTimes.count(); ++i)
            transformation->transformations[i].startWaitTime = d.transformationStartWaitTimes[i];
    if (undoTransformation)
        undoTransformation->entity = d.undoTransformationEntity;
    // A stored -1 means that no parent was recorded, as for equipped items, which are captured
    // without their attachment. The component then keeps the parent it already has.
    if (attachment && d.attachmentParentId != -1)
        attachment->parentEntityId = d.attachmentParentId;
    if (exitPortal) {
        exitPortal->world = d.exitPortalWorldId;
        exitPortal->entrance = d.exitPortalEntranceName;
        exitPortal->entrancePosition = d.exitPortalEntrancePosition;
        exitPortal->objectNameMappingType = d.exitPortalNameMappingType;
        exitPortal->compoundWorldDescs = d.exitPortalCompoundWorldDescs;
    }
    if (aiControl) {
        aiControl->wander = d.aiWander;
        aiControl->s.aggroList = d.aiAggroList;
        aiControl->s.roadWalkingDirection = d.aiRoadWalkingDirection;
        // Without a stored position the component keeps its own, rather than having it cleared.
        if (d.aiOriginalPosition)
            aiControl->s.originalPosition = d.aiOriginalPosition;
    }
    if (cycle) {
        cycle->isEnabled = d.isCycleEnabled;
        cycle->cycledEntity = d.cycledEntity;
    }
    if (digSpot)
        digSpot->digCount = d.digSpotDigCount;
    if (growth) {
        growth->duration = d.growthDuration;
        growth->elapsedTime = d.growthElapsedTime;
        growth->startWorldTime = d.growthStartWorldTime;
        growth->startStateRange = d.growthStartStateRange;
    }
    if (interaction) {
        interaction->isAwareOfPlayer = d.isAwareOfPlayer;
        interaction->isAwareOfPlayerPrev = d.isAwareOfPlayerPrev;
        interaction->isAnimalPartygoerChosen = d.isAnimalPartygoerChosen;
        interaction->hasTalkedAutomatically = d.hasTalkedAutomatically;
        interaction->isEnabled = d.isInteractionEnabled;
        // Flags beyond the template's guarded interactions (the template changed) are dropped.
        // The list is the template's until here: the flags go into a copy of the entity's own.
        if (interaction->guardedInteractions && !d.hasGuardedInteractionHappened.isEmpty()) {
            interaction->guardedInteractions =
                kj::makeShared<kj::Array<GuardedInteraction>>(*interaction->guardedInteractions);
            kj::Array<GuardedInteraction>& guarded = *interaction->guardedInteractions;
            // The flags are matched by position up to the shorter length. With 3 flags for 2
            // interactions the third is dropped; with 1 flag for 2, the second interaction keeps
            // the template's value.
            const int32_t n = std::min(guarded.count(), d.hasGuardedInteractionHappened.count());
            for (int32_t i = 0; i < n; ++i)
                guarded[i].hasHappened = d.hasGuardedInteractionHappened[i];
        }
    }
    if (physics) {
        physics->isDynamicOnTouch = d.physicsIsDynamicOnTouch;
        physics->isDynamicOnPickUpCarry = d.physicsIsDynamicOnPickUpCarry;
        physics->physicsHasBeenPreSimulated = d.physicsHasBeenPreSimulated;
    }
    if (label)
        label->isEnabled = d.isLabelEnabled;
    if (spawner)
        spawner->spawners = d.spawners;
    // Sleep is not resumed after loading: an entity saved while asleep is asked to play its waking
    // action instead.
    if (action && d.isSleeping) {
        for (ActionDesc& desc : action->actions) {
            if (desc.name == "AwakeAtCampfire") {
                // The use is requested only if the action's animation can be resolved. The search
                // ends either way, since only the first action of this name counts.
                if (isActionAnimationResolvable(*action, desc, inventory))
                    desc.isUseRequested = true;
                break;
            }
        }
        // This does not depend on the waking action having been found or requested.
        if (playerControl)
            playerControl->isSleepFinishable = true;
    }
}

// The order of steps matters. Stored indices of baseline ops and quick slots are turned into item
// pointers first; only then are items without a template pruned, which reorders the list. Nothing
// is equipped here: the outcome is the queue in pendingOps, with the baseline ops first, then the
// active quick slot's item, then the carried items.
void EntityFactory::applyInventory(kj::EntityTransaction& transaction, PersistentEntityData& d, EntityFactory& factory,
                                   QuestStorage& questStorage, InventoryComponent& inventory, bool isPlayer)
{
    inventory.craftingStartWorldTime = d.craftingStartWorldTime;
    inventory.isCraftingProductReady = d.isCraftingProductReady;
    inventory.craftingItems = d.craftingItems;
    // The recipe is found by its unique id, so a template whose recipes were reordered still
    // resumes the right one. If no recipe matches, the index stays what the component already had.
    for (int32_t i = 0; i < inventory.craftingRecipes.count(); ++i) {
        if (inventory.craftingRecipes[i].computeUniqueId() == d.craftingCurrentRecipeUniqueId) {
            inventory.craftingCurrentRecipeIndex = i;
            break;
        }
    }

    inventory.items = d.inventoryItems;
    inventory.money = d.inventoryMoney;
    inventory.autoEquipItemCount = d.autoEquipItemCount;
    inventory.stolenItemCount = d.inventoryStolenItemCount;
    inventory.isInited = d.inventoryIsInited;

    // An inventory that was already set up takes exactly the stored items, and the default lists
    // are dropped as no longer needed.
    if (inventory.isInited) {
        inventory.defaultItems.reset();
        inventory.quickEquipItems.reset();
    } else {
        // Runs after the stored items and counts are in place and before the ops are built,
        // because the code below reads both inventory.items and autoEquipItemCount.
        fillDefaultInventory(d, inventory, factory, questStorage, isPlayer);
    }

    // The template's equipment goes; the equipment rule equips the stored one again.
    for (const ItemSlot& slot : inventory.itemSlots)
        if (slot.entityId >= 0)
            transaction.removeEntity(slot.entityId);
    // The entities go through the transaction, but the slots are emptied here, so that none keeps
    // the id of an entity that is to be removed.
    inventory.itemSlots.clear();

    const kj::Array<kj::SharedPtr<PersistentEntityData>>& items = inventory.items;
    inventory.baselineOps.clear();
    for (const PersistentEquipOp& stored : d.baselineOps) {
        const kj::SharedPtr<PersistentEntityData>* held = storedItem(items, stored.itemIndex);
        if (held) {
            // An op stored without an item is carried over without one. An op whose item is null
            // or has lost its template is left out altogether, rather than turned into an op
            // without an item.
            if (!*held) {
                print_message("A null item\n");
                continue;
            }
            if (!factory.findTemplate((*held)->templateName))
                continue;
        }
        EquipOp& op = inventory.baselineOps.emplace();
        op.slotName = stored.slotName;
        op.baselineOpIndex = stored.baselineOpIndex;
        op.isSlotWastingRequested = stored.isSlotWastingRequested;
        if (held)
            op.item = *held;
    }

    // Takes equippable items from the front of the list until the count is used up. With a count
    // of 2 and items A, B, C, where A has no usable slot, ops are added for B and C and the count
    // ends at 0.
    for (int32_t i = 0; inventory.autoEquipItemCount > 0 && i < items.count(); ++i) {
        EquipOp op;
        if (!factory.getEquipOpForTemplate(items[i], op))
            continue;
        op.baselineOpIndex = inventory.baselineOps.count();
        inventory.baselineOps.append(op);
        --inventory.autoEquipItemCount;
    }

    inventory.pendingOps.clear();
    for (int32_t i = 0; i < inventory.baselineOps.count(); ++i) {
        // Renumbers the ops so that each index equals the op's position in baselineOps, also where
        // stored ops were left out: of 0, 1, 2 without the middle one, the last becomes 1. The
        // copy in pendingOps carries the same number.
        inventory.baselineOps[i].baselineOpIndex = i;
        inventory.pendingOps.append(inventory.baselineOps[i]);
    }

    inventory.quickEquipSlotItems.clear();
    for (int32_t index : d.quickEquipSlotItemInventoryIndices) {
        const kj::SharedPtr<PersistentEntityData>* held = storedItem(items, index);
        // The slots hold item pointers, not indices, so the pruning below can reorder the items
        // without disturbing them. An empty or damaged entry still takes up its place, which keeps
        // the later slots in position.
        inventory.quickEquipSlotItems.append(held ? *held : kj::SharedPtr<PersistentEntityData>());
    }
    // There are exactly three quick slots from here on: surplus ones are cut off at the end and
    // missing ones are added empty. The limit on the active slot and the lookup by it rely on
    // this.
    while (inventory.quickEquipSlotItems.count() > 3)
        inventory.quickEquipSlotItems.removeLast();
    while (inventory.quickEquipSlotItems.count() < 3)
        inventory.quickEquipSlotItems.emplace();

    // Only the upper end is limited: a stored 5 becomes 2, while a negative value stays and means
    // that no slot is active.
    inventory.activeQuickEquipSlot = std::min(d.activeQuickEquipSlot, int32_t(2));
    inventory.isQuickEquipActiveSlotInUse = true;

    // Prunes by moving the last item into the gap, so j must not advance after a removal. In A, B,
    // C, D with B lacking a template, the list becomes A, D, C, and D is tested next at the same
    // position.
    for (int32_t j = 0; j < inventory.items.count();) {
        if (factory.hasItemTemplate(inventory.items[j])) {
            ++j;
            continue;
        }
        const PersistentEntityData* gone = inventory.items[j].get();
        // A null item is pruned too, but without the search: compared by pointer, it would match
        // the first empty quick slot and might switch off the active one.
        if (gone) {
            for (int32_t slot = 0; slot < inventory.quickEquipSlotItems.count(); ++slot) {
                if (inventory.quickEquipSlotItems[slot].get() != gone)
                    continue;
                inventory.quickEquipSlotItems[slot].reset();
                if (slot == inventory.activeQuickEquipSlot)
                    inventory.activeQuickEquipSlot = -1;
                break;
            }
        }
        inventory.items[j] = inventory.items.last();
        inventory.items.removeLast();
        // The count is still above zero here only if the auto-equip loop reached the end of the
        // items before using it up.
        if (inventory.autoEquipItemCount > 0 && j < inventory.autoEquipItemCount)
            --inventory.autoEquipItemCount;
    }

    // The active quick item is queued but not added to baselineOps, so it does not become part of
    // the baseline. An active slot that turns out to be empty is set to -1.
    if (inventory.activeQuickEquipSlot >= 0) {
        const kj::SharedPtr<PersistentEntityData>& quick = inventory.quickEquipSlotItems[inventory.activeQuickEquipSlot];
        if (quick) {
            EquipOp op;
            if (factory.getEquipOpForTemplate(quick, op))
                inventory.pendingOps.append(op);
        } else {
            inventory.activeQuickEquipSlot = -1;
        }
    }

    // These ops hold their item directly instead of by index, so they also work for an item that
    // is not in the inventory list. Those whose item has lost its template are dropped.
    for (const EquipOp& carried : d.carriedItemOps)
        if (!carried.item || factory.findTemplate(carried.item->templateName))
            inventory.pendingOps.append(carried);

    // Set last, when the baseline and the queue built from it are complete.
    inventory.isEquipmentBaselineReady = true;
}
