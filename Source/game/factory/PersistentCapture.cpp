// Capturing the saved state of entities: from a live entity, from a template's prototypes, and
// the inventory's part of it; and the master-inventory move of a save.
#include "game/factory/EntityFactory.h"

#include "data/components/ComponentTypes.h"
#include "engine/entity/Entity.h"
#include "engine/io/Log.h"
#include "game/SharedViews.h"
#include "game/factory/ItemRules.h"
#include "game/factory/PersistentDataView.h"

#include <array>

// Finds an entity's components by its id in one lookup; createPersistentEntityData reads its row
// here instead of asking the entity for each component.
PersistentDataViewType persistentDataView;

namespace {

// The position of the item in items (by pointer), -1 for none.
int32_t indexOfItem(const kj::Array<kj::SharedPtr<PersistentEntityData>>& items, const PersistentEntityData* item)
{
    // Without this test, an op that has no item would match a null entry of the list and be stored
    // with that entry's index.
    if (!item)
        return -1;
    // Compares identity, not content: two records with equal fields are different items. This is
    // why code that refreshes a record must write into it and not replace it.
    for (int32_t i = 0; i < items.count(); ++i)
        if (items[i].get() == item)
            return i;
    return -1;
}

// to = from, with room for exactly extra more elements.
template <class T>
void copyWithRoom(kj::Array<T>& to, const kj::Array<T>& from, int32_t extra)
{
    // With no room asked for, which is the usual case for a live entity, a plain assignment is
    // enough.
    if (extra <= 0) {
        to = from;
        return;
    }
    // The target is emptied before the reservation, since the elements are appended and not
    // assigned. For 4 elements and an extra of 2, room for 6 is reserved, so that the caller can
    // add its 2 without the array growing again.
    to.removeAll();
    to.reserveExactly(from.count() + extra);
    for (const T& element : from)
        to.append(element);
}

} // namespace

// Captures a live entity, taking its name as the template name. The call can nest:
// captureInventory calls back here for each equipped item, with withAttachment false, so that the
// item's record does not name the entity it hangs on. The result is null if the factory is not
// loaded, the id is not in the view, or the entity's non-empty name has no template, so callers
// have to test it.
kj::SharedPtr<PersistentEntityData> EntityFactory::createPersistentEntityData(const int& entityId, bool withAttachment)
{
    if (!isLoaded) {
        print_message("Can't call createPersistentEntityData() on an unloaded entity factory\n");
        return {};
    }
    const PersistentDataViewType::Cursor* row = persistentDataView.find(entityId);
    if (!row) {
        print_message("Persistent entity data: Unable to find entity id = %d!\n", entityId);
        return {};
    }
    kj::SharedPtr<PersistentEntityData> data = createPersistentEntityDataFromComponents(
        row->entity->m_name, row->transform, row->player, row->name, row->health, row->inventory, row->item,
        row->dialogue, row->experience, row->levelUp, row->stamina, row->characterMotion, row->transformation,
        row->undoTransformation, row->attachment, row->exitPortal, row->aiControl, row->cycle, row->digSpot,
        row->growth, row->interaction, row->physics, row->label, row->spawner, row->action, withAttachment);
    // The last argument tells the two sources apart: true for a live entity here, false for a
    // record made from a template.
    if (data)
        applyInventoryConfigEntries(*data, inventoryEntries, true);
    return data;
}

// One pointer for each component type a record is made from, null where the entity or template has
// none. The order matters, because the members are filled and unpacked by position. A new member
// has to be added to both initialiser lists and to the structured binding in recordFromComponents,
// and its type to CapturedPrototypes. An initialiser list that is too short still compiles and
// leaves the last pointers null.
struct EntityFactory::CapturedComponents {
    TransformComponent* transform;
    PlayerComponent* player;
    NameComponent* name;
    HealthComponent* health;
    InventoryComponent* inventory;
    ItemComponent* item;
    DialogueComponent* dialogue;
    ExperienceComponent* experience;
    LevelUpComponent* levelUp;
    StaminaComponent* stamina;
    CharacterMotionComponent* characterMotion;
    CharacterTransformationComponent* transformation;
    CharacterUndoTransformationComponent* undoTransformation;
    AttachmentComponent* attachment;
    ExitPortalComponent* exitPortal;
    AIControlComponent* aiControl;
    CycleComponent* cycle;
    DigSpotComponent* digSpot;
    GrowthComponent* growth;
    InteractionComponent* interaction;
    PhysicsComponent* physics;
    LabelComponent* label;
    SpawnerComponent* spawner;
    ActionComponent* action;
};

namespace {

// The prototypes of a template by the slot of their type among the captured ones: the first of
// a type, as findComponent finds it.
template <class... T>
struct PrototypeSlots {
    // Maps a component type id to its slot, worked out at compile time. The comma fold runs from
    // left to right, so the first type in T gets slot 0, the second 1 and so on; types that are
    // not captured stay at -1. Being int8_t, the table can number at most 128 slots.
    static constexpr std::array<int8_t, kj::kComponentTypeCount> kSlotOfType = [] {
        std::array<int8_t, kj::kComponentTypeCount> slots{};
        slots.fill(-1);
        int8_t next = 0;
        ((slots[T::s_typeId] = next++), ...);
        return slots;
    }();

    // Goes through the template's components once and sorts them by slot, instead of searching the
    // list again for each captured type. The pointers are not owned, so the template has to
    // outlive this object.
    explicit PrototypeSlots(const kj::EntityTemplate& found)
    {
        for (const kj::EntityTemplate::ComponentEntry& entry : found.components) {
            const uint32_t typeId = entry.prototype->getTypeId();
            // A type id beyond the table is treated like a type that is not captured, so the table
            // is not read past its end.
            const int8_t slot = typeId < kj::kComponentTypeCount ? kSlotOfType[typeId] : int8_t(-1);
            if (slot >= 0 && !prototypes[slot])
                prototypes[slot] = entry.prototype.get();
        }
    }

    // U has to be one of the types in T: for another type the slot is -1, which is not a position
    // in prototypes. The static cast is valid because a slot is filled only by a prototype with
    // the type id of that slot. The result is null if the template has no such component.
    template <class U>
    U* get() const noexcept
    {
        constexpr int8_t slot = kSlotOfType[U::s_typeId];
        return static_cast<U*>(prototypes[slot]);
    }

    // Cleared at once, so that each of the many reads is a plain load.
    std::array<kj::ComponentBase*, sizeof...(T)> prototypes{};
};

using CapturedPrototypes =
    PrototypeSlots<TransformComponent, PlayerComponent, NameComponent, HealthComponent, InventoryComponent,
                   ItemComponent, DialogueComponent, ExperienceComponent, LevelUpComponent, StaminaComponent,
                   CharacterMotionComponent, CharacterTransformationComponent, CharacterUndoTransformationComponent,
                   AttachmentComponent, ExitPortalComponent, AIControlComponent, CycleComponent, DigSpotComponent,
                   GrowthComponent, InteractionComponent, PhysicsComponent, LabelComponent, SpawnerComponent,
                   ActionComponent>;

} // namespace

// There are three outcomes. A known template is passed on to the overload below, an unknown
// non-empty name gives null, and an empty name without a template gives a record of default
// values.
kj::SharedPtr<PersistentEntityData> EntityFactory::createPersistentEntityDataFromTemplate(const kj::String& templateName)
{
    if (const kj::EntityTemplate* found = findTemplate(templateName))
        return createPersistentEntityDataFromTemplate(templateName, *found);
    if (!templateName.isEmpty())
        return {};
    // With all component pointers null, the record keeps its field defaults, except that its
    // inventory is marked as inited.
    kj::SharedPtr<PersistentEntityData> data = recordFromComponents(templateName, CapturedComponents{}, true);
    if (data)
        applyInventoryConfigEntries(*data, inventoryEntries, false);
    return data;
}

// For callers that have already looked up the template. The room argument lets a caller that will
// add dialogue lines have the arrays sized for them in advance. The result is not tested for null,
// because recordFromComponents always returns a record.
kj::SharedPtr<PersistentEntityData> EntityFactory::createPersistentEntityDataFromTemplate(const kj::String& templateName,
                                                                                         const kj::EntityTemplate& found,
                                                                                         const RecordDialogueRoom& room)
{
    // The template's prototypes sorted by type in one pass.
    const CapturedPrototypes p(found);
    const CapturedComponents components{
        p.get<TransformComponent>(), p.get<PlayerComponent>(), p.get<NameComponent>(), p.get<HealthComponent>(),
        p.get<InventoryComponent>(), p.get<ItemComponent>(), p.get<DialogueComponent>(), p.get<ExperienceComponent>(),
        p.get<LevelUpComponent>(), p.get<StaminaComponent>(), p.get<CharacterMotionComponent>(),
        p.get<CharacterTransformationComponent>(), p.get<CharacterUndoTransformationComponent>(),
        p.get<AttachmentComponent>(), p.get<ExitPortalComponent>(), p.get<AIControlComponent>(), p.get<CycleComponent>(),
        p.get<DigSpotComponent>(), p.get<GrowthComponent>(), p.get<InteractionComponent>(), p.get<PhysicsComponent>(),
        p.get<LabelComponent>(), p.get<SpawnerComponent>(), p.get<ActionComponent>()};
    kj::SharedPtr<PersistentEntityData> data = recordFromComponents(templateName, components, true, room);
    applyInventoryConfigEntries(*data, inventoryEntries, false);
    return data;
}

// Refuses a non-empty name that has no template, as a record of it could not be spawned from one
// later. An empty name is accepted. The pointers are then packed in the member order of
// CapturedComponents; as their types all differ, a mixed-up order does not compile.
kj::SharedPtr<PersistentEntityData> EntityFactory::createPersistentEntityDataFromComponents(
    const kj::String& templateName, TransformComponent* transform, PlayerComponent* player, NameComponent* name,
    HealthComponent* health, InventoryComponent* inventory, ItemComponent* item, DialogueComponent* dialogue,
    ExperienceComponent* experience, LevelUpComponent* levelUp, StaminaComponent* stamina,
    CharacterMotionComponent* characterMotion, CharacterTransformationComponent* transformation,
    CharacterUndoTransformationComponent* undoTransformation, AttachmentComponent* attachment,
    ExitPortalComponent* exitPortal, AIControlComponent* aiControl, CycleComponent* cycle, DigSpotComponent* digSpot,
    GrowthComponent* growth, InteractionComponent* interaction, PhysicsComponent* physics, LabelComponent* label,
    SpawnerComponent* spawner, ActionComponent* action, bool withAttachment)
{
    if (!templateName.isEmpty() && !findTemplate(templateName))
        return {};
    return recordFromComponents(templateName,
                                CapturedComponents{transform, player, name, health, inventory, item, dialogue,
                                                   experience, levelUp, stamina, characterMotion, transformation,
                                                   undoTransformation, attachment, exitPortal, aiControl, cycle,
                                                   digSpot, growth, interaction, physics, label, spawner, action},
                                withAttachment);
}

// Builds a new record from whichever components are present; fields of absent ones keep their
// defaults. Live entities and templates both end up here, so a field added to a component has to
// be copied here to be saved, and copied back in applyPersistentEntityDataToComponents to be
// loaded.
kj::SharedPtr<PersistentEntityData> EntityFactory::recordFromComponents(const kj::String& templateName,
                                                                        const CapturedComponents& components,
                                                                        bool withAttachment, const RecordDialogueRoom& room)
{
    // The names are bound by position and have to follow the member order of CapturedComponents; a
    // different number of names does not compile.
    const auto [transform, player, name, health, inventory, item, dialogue, experience, levelUp, stamina,
                characterMotion, transformation, undoTransformation, attachment, exitPortal, aiControl, cycle, digSpot,
                growth, interaction, physics, label, spawner, action] = components;
    // Not zeroed first: every field has a default in its declaration (a new one needs one too).
    kj::SharedPtr<PersistentEntityData> record(new PersistentEntityData);
    PersistentEntityData& d = *record;
    d.templateName = templateName;
    // For a growing entity the scale it is growing towards is stored, not its present one. With a
    // target of 2.0 and a present scale of 0.8 the record gets 2.0; otherwise the unfinished size
    // would be saved as the entity's own.
    if (transform)
        d.scale = growth ? growth->targetScale : transform->scale;
    if (player) {
        d.playerFace = player->face;
        d.playerConsumedItems = player->consumedItems;
    }
    if (name) {
        d.name = name->name;
        d.description = name->description;
        // Tells the loading side that the description, even an empty one, belongs to the entity
        // and replaces the template's.
        d.hasDescription = true;
    }
    if (health) {
        d.health = health->health;
        d.armor = health->armor;
        d.healthDamageTaken = health->healthDamageTaken;
        d.armorDamageTaken = health->armorDamageTaken;
        // Stored even when it is below zero: together with the template's timer, that is how
        // loading tells a timer that has run out from one that never ran.
        d.deathTimer = health->deathTimer;
        d.isDrowning = health->isDrowning;
    }
    // A record without an inventory counts as inited. If it is applied to an entity that does have
    // one, no default items are filled in for it.
    if (inventory)
        captureInventory(d, *inventory);
    else
        d.inventoryIsInited = true;
    if (item) {
        d.isHiddenItem = item->isHidden;
        d.itemLevitatingOnArea = item->levitatingOnArea;
        d.itemDamage = item->damage;
        d.itemDamageByPlayer = item->damageByPlayer;
        d.itemDamageBaseChange = item->damageBaseChange;
        d.itemUseStaminaCost = item->useStaminaCost;
        d.itemCarryStaminaCost = item->carryStaminaCost;
        d.itemPrice = item->price;
        d.itemBulletCount = item->bulletCount;
        d.itemIsAllowedInInventory = item->isAllowedInInventory;
        d.itemIsOpenable = item->isOpenable;
        d.itemIsMovableToMasterInventory = item->isMovableToMasterInventory;
    }
    if (dialogue) {
        // Choices and greetings are copied with the room the caller asked for. If the greetings
        // are going to be replaced, they are not copied at all, and the record's list stays empty
        // for the new ones.
        copyWithRoom(d.dialogueChoices, dialogue->choices, room.choices);
        if (!room.isReplacingGreetings)
            copyWithRoom(d.dialogueNpcGreetings, dialogue->npcGreetings, room.greetings);
        d.dialogueFarTextSets = dialogue->farTextSets;
        d.dialogueCurrentFarTextSetIndex = dialogue->currentFarTextSetIndex;
        d.dialogueFarTextChangeTimer = dialogue->farTextChangeTimer;
    }
    if (experience)
        d.experienceFingerprints = experience->fingerprints;
    if (levelUp) {
        d.level = levelUp->level;
        d.levelOfCharacterStats = levelUp->levelOfCharacterStats;
        d.experience = levelUp->experience;
    }
    if (stamina) {
        d.staminaSpent = stamina->staminaSpent;
        d.stamina = stamina->stamina;
        d.regenerationPerSecond = stamina->regenerationPerSecond;
        d.maxStaminaRegenerationPerSecond = stamina->maxStaminaRegenerationPerSecond;
    }
    if (characterMotion) {
        d.isAggroed = characterMotion->aggroed;
        d.drunkenness = characterMotion->drunkenness;
    }
    if (transformation) {
        // One time for each transformation, in list order; loading matches them by position and
        // uses them only if the counts agree.
        d.transformationStartWaitTimes.clear();
        for (const CharacterTransformation& entry : transformation->transformations)
            d.transformationStartWaitTimes.append(entry.startWaitTime);
    }
    if (undoTransformation)
        d.undoTransformationEntity = undoTransformation->entity;
    // Without the attachment the parent id keeps its default.
    if (attachment && withAttachment)
        d.attachmentParentId = attachment->parentEntityId;
    if (exitPortal) {
        d.exitPortalWorldId = exitPortal->world;
        d.exitPortalEntranceName = exitPortal->entrance;
        if (exitPortal->entrancePosition)
            d.exitPortalEntrancePosition = exitPortal->entrancePosition;
        d.exitPortalNameMappingType = exitPortal->objectNameMappingType;
        d.exitPortalCompoundWorldDescs = exitPortal->compoundWorldDescs;
    }
    if (aiControl) {
        d.aiWander = aiControl->wander;
        d.aiAggroList = aiControl->s.aggroList;
        d.aiRoadWalkingDirection = aiControl->s.roadWalkingDirection;
        if (aiControl->s.originalPosition)
            d.aiOriginalPosition = aiControl->s.originalPosition;
    }
    if (cycle) {
        d.isCycleEnabled = cycle->isEnabled;
        d.cycledEntity = cycle->cycledEntity;
    }
    if (digSpot)
        d.digSpotDigCount = digSpot->digCount;
    if (growth) {
        d.growthDuration = growth->duration;
        d.growthElapsedTime = growth->elapsedTime;
        d.growthStartWorldTime = growth->startWorldTime;
        d.growthStartStateRange = growth->startStateRange;
    }
    if (interaction) {
        d.isAwareOfPlayer = interaction->isAwareOfPlayer;
        d.isAwareOfPlayerPrev = interaction->isAwareOfPlayerPrev;
        d.isAnimalPartygoerChosen = interaction->isAnimalPartygoerChosen;
        d.hasTalkedAutomatically = interaction->hasTalkedAutomatically;
        d.isInteractionEnabled = interaction->isEnabled;
        // Only whether each interaction has happened is stored, by position; the interactions
        // themselves come from the template again when the record is applied.
        if (interaction->guardedInteractions) {
            const kj::Array<GuardedInteraction>& guarded = *interaction->guardedInteractions;
            d.hasGuardedInteractionHappened.resize(guarded.count());
            for (int32_t i = 0; i < guarded.count(); ++i)
                d.hasGuardedInteractionHappened[i] = guarded[i].hasHappened;
        }
    }
    if (physics) {
        d.physicsIsDynamicOnTouch = physics->isDynamicOnTouch;
        d.physicsIsDynamicOnPickUpCarry = physics->isDynamicOnPickUpCarry;
        d.physicsHasBeenPreSimulated = physics->physicsHasBeenPreSimulated;
    }
    if (label)
        d.isLabelEnabled = label->isEnabled;
    if (spawner)
        d.spawners = spawner->spawners;
    if (action) {
        // Asleep means that the first action named Sleep has a playback at this moment. Later
        // actions of the same name are not looked at.
        d.isSleeping = false;
        for (const ActionDesc& desc : action->actions) {
            if (desc.name == "Sleep") {
                d.isSleeping = bool(desc.animationPlayback);
                break;
            }
        }
    }
    return record;
}

// Stores the inventory so that applyInventory can rebuild it. Items in baseline ops and quick
// slots are written as indices into the item list, found by pointer, while carried ops keep the
// item itself. The inventory is not const because the records of equipped items are refreshed in
// place.
void EntityFactory::captureInventory(PersistentEntityData& d, InventoryComponent& inventory)
{
    // Equipped items: their live entities' state into the shared item records.
    for (ItemSlot& slot : inventory.itemSlots) {
        // An equipped item exists as an entity of its own, whose state may have moved on since its
        // record was made. If it cannot be captured, the record keeps its earlier state and the
        // remaining slots are still handled.
        kj::SharedPtr<PersistentEntityData> fresh = createPersistentEntityData(slot.entityId, false);
        if (!fresh) {
            print_message("Unable to create persistent data for entity id = %i\n", slot.entityId);
            continue;
        }
        // Assigns the contents and keeps the record. The item list, the ops and the quick slots
        // may point to this same record; a new one in its place would leave them with the old
        // state, and indexOfItem would no longer find the item.
        if (slot.item)
            *slot.item = *fresh;
    }

    d.craftingStartWorldTime = inventory.craftingStartWorldTime;
    d.isCraftingProductReady = inventory.isCraftingProductReady;
    d.craftingItems = inventory.craftingItems;
    const int32_t recipe = inventory.craftingCurrentRecipeIndex;
    // The recipe is stored by its unique id, not its position, so that it can be found again after
    // the template's recipes are reordered. An index outside the list stores no recipe.
    if (recipe >= 0 && recipe < inventory.craftingRecipes.count())
        d.craftingCurrentRecipeUniqueId = inventory.craftingRecipes[recipe].computeUniqueId();

    // Copies the pointers, not the items, so the record and the live inventory share the same item
    // records.
    d.inventoryItems = inventory.items;
    d.inventoryMoney = inventory.money;
    d.autoEquipItemCount = inventory.autoEquipItemCount;
    d.inventoryStolenItemCount = inventory.stolenItemCount;
    d.inventoryIsInited = inventory.isInited;

    // Turns an item that is already in a slot into an op that puts it back there, if
    // isCarriedItemOpNeeded asks for it. The index -1 marks the op as not belonging to the
    // baseline.
    for (const ItemSlot& slot : inventory.itemSlots) {
        if (!slot.item || !isCarriedItemOpNeeded(slot.item, inventory))
            continue;
        EquipOp& op = d.carriedItemOps.emplace();
        op.slotName = slot.name;
        op.item = slot.item;
        op.baselineOpIndex = -1;
        op.isSlotWastingRequested = true;
    }
    // Ops that were still waiting when the entity was captured are stored as they are, so that an
    // equip in progress is not lost with the save.
    for (const EquipOp& pending : inventory.pendingOps)
        if (pending.item && isCarriedItemOpNeeded(pending.item, inventory))
            d.carriedItemOps.append(pending);

    d.baselineOps.clear();
    for (const EquipOp& op : inventory.baselineOps) {
        PersistentEquipOp& stored = d.baselineOps.emplace();
        stored.slotName = op.slotName;
        // An op without an item gets -1, which loading turns into an op without an item again.
        stored.itemIndex = indexOfItem(inventory.items, op.item.get());
        stored.baselineOpIndex = op.baselineOpIndex;
        stored.isSlotWastingRequested = op.isSlotWastingRequested;
    }

    d.activeQuickEquipSlot = inventory.activeQuickEquipSlot;
    d.quickEquipSlotItemInventoryIndices.clear();
    for (const kj::SharedPtr<PersistentEntityData>& quick : inventory.quickEquipSlotItems) {
        // An empty slot is written as -1 and not skipped, so that the slots after it keep their
        // position: an item, an empty slot and another item may become 4, -1, 0.
        if (!quick) {
            d.quickEquipSlotItemInventoryIndices.append(-1);
            continue;
        }
        const int32_t index = indexOfItem(inventory.items, quick.get());
        if (index < 0)
            print_message("Quick slot item not found in the inventory!\n");
        // An item missing from the list is logged and also written as -1, which loads as an empty
        // slot.
        d.quickEquipSlotItemInventoryIndices.append(index);
    }
}

// A null item counts as having no template, so the pruning in applyInventory removes null entries
// in the same way as items whose template is gone.
bool EntityFactory::hasItemTemplate(const kj::SharedPtr<PersistentEntityData>& item) const
{
    if (!item) {
        print_message("A null item\n");
        return false;
    }
    return findTemplate(item->templateName) != nullptr;
}

// Fills op with the first usable slot that the item's template lists. The slots are read from the
// template, not from the record. If the item is null or its template offers no slot, the result is
// false and op is untouched. Only the slot name and the item are set; the caller numbers the op if
// it belongs to the baseline.
bool EntityFactory::getEquipOpForTemplate(const kj::SharedPtr<PersistentEntityData>& item, EquipOp& op) const
{
    if (!item)
        return false;
    const ItemComponent* prototype = getTemplateComponent<ItemComponent>(item->templateName.cStr());
    if (!prototype || !prototype->usableSlots || prototype->usableSlots->isEmpty())
        return false;
    op.slotName = (*prototype->usableSlots)[0];
    op.item = item;
    return true;
}

// Moves items from the spawn grid into the master inventory: first those held by an entry, then
// the entry itself if it is movable. Only one level is searched, so items inside a held item stay
// with it. The first inventory marked as master is used, and without one nothing is moved.
void EntityFactory::moveItemsToMasterInventory()
{
    InventoryComponent* master = nullptr;
    for (const shared::InventoryViewType::Cursor& row : shared::inventoryView) {
        if (row.inventory->isMasterInventory) {
            master = row.inventory;
            break;
        }
    }
    if (!master)
        return;
    // Both flags are needed: an item that is allowed in the master inventory but not marked as
    // movable stays where it is.
    auto isMovable = [](const PersistentEntityData& item) {
        return item.itemIsAllowedInMasterInventory && item.itemIsMovableToMasterInventory;
    };
    for (Cell& cell : spawnGrid) {
        for (int32_t i = 0; i < cell.count();) {
            const SpawnQueueEntry& entry = cell[i];
            // Holds the record by a shared pointer of its own, so that it outlives the entry,
            // which may be removed from the cell further down.
            kj::SharedPtr<PersistentEntityData> record = entry.info ? entry.info->persistentData
                                                                    : kj::SharedPtr<PersistentEntityData>();
            // An entry that levitates on an area is skipped as a whole: it stays in the world, and
            // so do the items it holds.
            if (!record || !record->itemLevitatingOnArea.isEmpty()) {
                ++i;
                continue;
            }
            kj::Array<kj::SharedPtr<PersistentEntityData>>& held = record->inventoryItems;
            for (int32_t j = 0; j < held.count();) {
                if (held[j] && isMovable(*held[j])) {
                    master->items.append(held[j]);
                    // After a removal j stays, because the next item has moved up to this
                    // position; advancing would skip it.
                    held.removeAt(j);
                } else {
                    ++j;
                }
            }
            // An entity whose template has an EldestKingComponent stays in the world while a far
            // text set is selected for it, even if it is movable. The items it held have already
            // been moved by then. Reading entry.info needs no test here, since the record came
            // from it.
            const bool isKept = record->dialogueCurrentFarTextSetIndex >= 0 &&
                                getTemplateComponent<EldestKingComponent>(entry.info->templateName.cStr());
            if (!isMovable(*record) || isKept) {
                ++i;
                continue;
            }
            master->items.append(record);
            // The item lives on in the master inventory only: its description is retired, so
            // that it is no longer saved as an entity of its own. While the save thread still
            // reads the table, the slot is emptied after the save.
            const int32_t id = entry.entityId;
            // The id was copied first because entry refers into the cell and may not be used once
            // the cell changes. An id that is not in the dynamic list has nothing to remove there,
            // but its entry is still taken from the cell.
            const int32_t dynamicIndex = dynamicIds.indexOf(id);
            if (dynamicIndex >= 0)
                dynamicIds.removeAt(dynamicIndex);
            // In neither case does i advance, since the following entry takes the place of the
            // removed one.
            if (isDynamicSavePending) {
                cell.removeAt(i);
                pendingRemovals.append(id);
            } else {
                dropRemoved(cell, i);
            }
        }
    }
}
