// The world's side of the inventory screen: what it shows when it opens (getInventoryContainers)
// and what its result does to the world when it closes (setInventoryContainers).
#include "simulation/items/InventoryContents.h"

#include "data/PersistentEntityData.h"
#include "data/QuestStorage.h"
#include "data/components/ComponentTypes.h"
#include "engine/core/Hash.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/io/Log.h"
#include "engine/math/Random.h"
#include "engine/physics/PhysicsContext.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/WorldFlags.h"
#include "game/factory/EntityFactory.h"
#include "game/factory/ItemRules.h"
#include "simulation/TickViews.h"
#include "simulation/WorldBubbleImpl.h"
#include "simulation/items/EquipmentOps.h"
#include "simulation/items/Equipping.h"
#include "simulation/items/PickUpThrow.h"
#include "world/StoryGenerator.h"
#include "worldgen/WorldMap.h"

#include <cmath>

namespace {

// Entities with an inventory, found by id.
struct AccessedViewCursor {
    // The inventory is required; name and interaction may be null, and a container without a name
    // gets the short form of its label.
    InventoryComponent* inventory;
    NameComponent* name;
    InteractionComponent* interaction;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        inventory = kj::requiredComponent<InventoryComponent>(e);
        name = kj::optionalComponent<NameComponent>(e);
        interaction = kj::optionalComponent<InteractionComponent>(e);
    }
    using Fields = kj::CursorFields<InventoryComponent, NameComponent, InteractionComponent>;
};
using AccessedViewType = tick::RequiringView<AccessedViewCursor, InventoryComponent>;

// The one generator of the write-back and the feeding it does; clock seeded on first use.
kj::Random& writeBackRandom()
{
    static kj::Random random;
    return random;
}

// Appends shared pointers, so both lists then refer to the same records. The two arrays must be
// different ones, since the target grows while the source is being walked.
void appendAll(kj::Array<kj::SharedPtr<PersistentEntityData>>& to,
               const kj::Array<kj::SharedPtr<PersistentEntityData>>& from)
{
    for (const kj::SharedPtr<PersistentEntityData>& item : from)
        to.append(item);
}

// The label and flag of an access kind; any other value changes neither.
void setContainerLabel(InventoryContents& contents, InventoryAccess access, const kj::String& name)
{
    // With the name "ANNA" stealing reads "STEAL FROM ANNA", without one just "STEAL". The caller
    // has already put the name in upper case. The flag chosen here comes back with the contents
    // and decides how setInventoryContainers treats the container.
    const bool named = !name.isEmpty();
    switch (access) {
    case InventoryAccess::Steal:
        contents.containerLabel = named ? kj::String::format("STEAL FROM %s", name.cStr()) : kj::String("STEAL");
        contents.containerFlags = kContainerSteal;
        break;
    case InventoryAccess::Trade:
        contents.containerLabel = named ? kj::String::format("TRADE WITH %s", name.cStr()) : kj::String("TRADE");
        contents.containerFlags = kContainerTrade;
        break;
    case InventoryAccess::Loot:
        contents.containerLabel = named ? kj::String::format("LOOT %s", name.cStr()) : kj::String("LOOT");
        contents.containerFlags = kContainerLoot;
        break;
    case InventoryAccess::Repair:
        contents.containerLabel = "DRAG HERE TO REPAIR ";
        contents.containerFlags = kContainerRepair;
        break;
    case InventoryAccess::Boil:
        contents.containerLabel = kj::String::format("BOIL IN %s", name.cStr());
        contents.containerFlags = kContainerBoil;
        break;
    case InventoryAccess::NamedContainer:
        contents.containerLabel = name;
        contents.containerFlags = kContainerNamed;
        break;
    case InventoryAccess::LevitatingItems:
        contents.containerLabel = name;
        contents.containerFlags = kContainerLevitating;
        break;
    default:
        break;
    }
}

// The levitating items of the area leave the world into the record, with their descriptions.
void takeLevitatingItems(InventoryContents& contents, const kj::String& area, EntityFactory& factory)
{
    // An inventory that reaches no area takes nothing (every item on no area would match).
    if (area.isEmpty())
        return;
    // Removals are collected in the transaction and committed after the loop, so that the rows
    // being walked are not moved under it.
    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    for (const shared::ItemViewType::Cursor& row : registeredView(shared::itemView)) {
        if (row.item->levitatingOnArea != area)
            continue;
        const int32_t id = row.entity->m_id;
        // An item already on its way out, or one whose description is missing or marked as
        // removed, must not enter the screen as well.
        if (factory.pendingRemovals.contains(id))
            continue;
        SpawnEntityInfo* info = factory.spawnInfoAt(id);
        if (!info || info->isEntityRemovedButRetained || info->isEntityRemovedButInSpawnQueue)
            continue;
        // The current state goes into the factory's description first, so that the copy made below
        // carries it and the item can later return as it was.
        factory.storeDynamicEntityState(id, info, row.transform, nullptr);
        // A description without saved state gets it now: the record must hold the item.
        SpawnEntityInfo& spawn = contents.containerSpawns.emplace(*info);
        if (!spawn.persistentData)
            spawn.persistentData = factory.createPersistentEntityData(id, true);
        // Without a record there is nothing to show. The copied description is dropped again and
        // the item stays in the world.
        if (!spawn.persistentData) {
            contents.containerSpawns.removeLast();
            continue;
        }
        // The same pointer now sits in containerItems and in the description.
        // putBackLevitatingItems and the lost-container case match the two by that identity.
        contents.containerItems.append(spawn.persistentData);
        factory.removeEntity(transaction, id);
    }
    transaction.commit();
}

// The z half extent of an instance, times its model's bone scale; 0 without an instance.
float halfHeight(const InstanceComponent* instance)
{
    return instance ? instance->getHalfHeight() : 0.0f;
}

// Spawns the levitating items back: those that were taken where they were, new ones above the
// container (over the area it reaches, when the map has it).
void putBackLevitatingItems(InventoryContents& contents, const shared::TransformViewType::Cursor& container,
                            const InventoryComponent& master, EntityFactory& factory, const WorldMap* worldMap,
                            kj::Random& random)
{
    // Stays null without a map or a matching area; new items are then placed straight above the
    // container.
    const WorldMapArea* area = nullptr;
    if (worldMap)
        for (const WorldMapArea& candidate : worldMap->areas)
            if (candidate.name == master.accessLevitatingItemsOnArea) {
                area = &candidate;
                break;
            }
    const TransformComponent& at = *container.transform;
    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    for (const kj::SharedPtr<PersistentEntityData>& item : contents.containerItems) {
        // Matched by record and not by template, so two items of the same kind each return to
        // their own place. An item without a match came from the player.
        const SpawnEntityInfo* taken = nullptr;
        for (const SpawnEntityInfo& spawn : contents.containerSpawns)
            if (spawn.persistentData.get() == item.get()) {
                taken = &spawn;
                break;
            }
        if (taken) {
            factory.spawn(transaction, *taken);
            continue;
        }
        SpawnEntityInfo info;
        info.templateName = item->templateName;
        info.persistentData = item;
        info.makeDynamic = true;
        info.position = at.position;
        // Item half height plus the container's full height above the container's position: with z
        // 1.0, item half height 0.2 and container half height 0.5 this gives 1.0 + 0.2 + 1.0 =
        // 2.2. The area below changes only x and y.
        info.position.z = at.position.z + halfHeight(factory.getTemplateComponent<InstanceComponent>(item->templateName.cStr())) +
                          2.0f * halfHeight(container.instance);
        if (area && !area->points.isEmpty()) {
            const kj::Array<kj::Vector2<float>>& points = area->points;
            kj::Vector2<float> mean(0.0f, 0.0f);
            for (const kj::Vector2<float>& point : points)
                mean = mean + point;
            // The mean of the corner points serves as the middle of the area. The division is
            // covered by the test for an empty list above.
            mean = mean * (1.0f / float(points.count()));
            kj::Vector2<float> place = mean;
            // A lone item goes to the middle; several are scattered so they do not all start at
            // one spot. Items that return to their old places count too, so one new item beside
            // one returning item is already scattered.
            if (contents.containerItems.count() != 1) {
                const int32_t i = int32_t(random.nextU32() % uint32_t(points.count()));
                const float t = random.nextUnit();
                const kj::Vector2<float>& a = points[i];
                // The index wraps, so the last point is joined to the first and the outline is
                // closed. With a single point both ends are the same.
                const kj::Vector2<float>& b = points[(i + 1) % points.count()];
                const kj::Vector2<float> edge = a + (b - a) * t;
                // Stays within 0.7 of the way from the middle to the chosen edge point. With the
                // middle at (0, 0), the edge point at (10, 4) and f = 0.35 the item goes to (3.5,
                // 1.4).
                const float f = random.nextUnit() * 0.7f;
                place = mean + (edge - mean) * f;
            }
            info.position.x = place.x;
            info.position.y = place.y;
        }
        info.orientation = at.orientation;
        factory.spawn(transaction, info);
    }
    transaction.commit();
}

// The AI's aggro list gets the entity at the front; true when this made it aggroed. What the
// AI rules bind does the rest of the alert; without them only the list changes.
bool addToAggroList(const GameRuleHooks& rules, const shared::TransformViewType::Cursor& target, int32_t entityId,
                    const FactionBits& factions)
{
    // A bound rule replaces everything below, and its result is passed on unchanged. The target
    // must have an AI component, which the caller checks.
    if (rules.addToAggroList)
        return rules.addToAggroList(target, entityId, factions);
    kj::Array<AggroListItem>& list = target.aiControl->s.aggroList;
    int32_t found = -1;
    for (int32_t i = 0; i < list.count(); ++i)
        if (list[i].entityId == entityId) {
            found = i;
            break;
        }
    // Already at the front, the entity needs no move. Otherwise the list is rebuilt with it first
    // and the rest in their old order: A, B, C with C as the target becomes C, A, B, and an
    // unknown entity gets a new entry at the front.
    if (found != 0) {
        kj::Array<AggroListItem> reordered;
        if (found > 0) {
            reordered.append(list[found]);
        } else {
            AggroListItem& item = reordered.emplace();
            item.entityId = entityId;
            item.factions = factions;
            item.isPlayer = registeredView(shared::playerView).find(entityId) != nullptr;
        }
        for (int32_t i = 0; i < list.count(); ++i)
            if (i != found)
                reordered.append(list[i]);
        list = reordered;
    }
    // The list has at least one entry here, the entity itself. Its timer is renewed even when it
    // was aggroed at before.
    AggroListItem& front = list[0];
    front.removalTimer = 2.0f;
    // False tells the caller that this is no new aggro, so a reaction meant for the first moment
    // is not started again.
    if (front.isAggroedAt)
        return false;
    front.isAggroedAt = true;
    return true;
}

// Whether the quick slot's item cannot be held in the right hand: its template lists slots and
// none is "Weapon_R", or lists none.
bool cannotHoldInRightHand(const InventoryComponent& inventory, int32_t slot, const EntityFactory& factory)
{
    // No item, a bad index or an unknown template does not count as unholdable, so the caller
    // leaves the active slot as it is.
    if (slot < 0 || slot >= inventory.quickEquipSlotItems.count() || !inventory.quickEquipSlotItems[slot])
        return false;
    const ItemComponent* item =
        factory.getTemplateComponent<ItemComponent>(inventory.quickEquipSlotItems[slot]->templateName.cStr());
    if (!item)
        return false;
    if (!item->usableSlots)
        return true;
    for (const kj::String& name : *item->usableSlots)
        if (name == "Weapon_R")
            return false;
    return true;
}

} // namespace

// Several containers can share one content: a synced inventory is replaced by the master of the
// entities with the same unique identifier. The result is the given inventory if it is not synced,
// has no name or finds no master, and null only for null. The pointer may belong to another entity
// than the one accessed.
InventoryComponent* findMasterInventory(InventoryComponent* inventory, const NameComponent* name,
                                        const EntityFactory& factory)
{
    if (!inventory || !inventory->isSyncedToMasterInventory || !name)
        return inventory;
    shared::InventoryViewType& inventories = registeredView(shared::inventoryView);
    // The first live member marked as master wins; ids without a current inventory row are passed
    // over.
    for (uint32_t id : factory.findNamedGroup(name->uniqueIdentifier)) {
        const shared::InventoryViewType::Cursor* row = inventories.find(int32_t(id));
        if (row && row->inventory->isMasterInventory)
            return row->inventory;
    }
    return inventory;
}

void WorldBubble::getInventoryContainers(InventoryContents& contents) { m_impl->getInventoryContainers(contents); }
void WorldBubble::setInventoryContainers(InventoryContents& contents) { m_impl->setInventoryContainers(contents); }

// Fills the contents from the player and whatever is accessed or focused, and takes the things
// shown out of the world where they are live entities. setInventoryContainers must get the same
// contents back, since equipment, levitating items and a picked ground item exist only as records
// in between.
void WorldBubble::Impl::getInventoryContainers(InventoryContents& contents)
{
    // Entities are removed below, so a running physics step has to be finished first. Clearing the
    // flag keeps it from being finished twice.
    if (isStepRunning) {
        physics->finishSimulation();
        isStepRunning = false;
    }
    shared::PlayerViewType& players = registeredView(shared::playerView);
    if (players.isEmpty())
        return;
    const shared::PlayerViewType::Cursor player = players[0];
    // A hint that shows the inventory icon has served its purpose once the screen opens.
    if (player.playerControl->hintText.contains("[INVENTORY_ICON"))
        player.playerControl->hintText = kj::String();

    if (InventoryComponent* inventory = player.inventory) {
        // Three outcomes are possible. An accessed entity with an access kind fills the container
        // side; one without a kind leaves it as an empty place to throw things; with nothing
        // accessed, the focused ground item is offered there.
        bool isContainerDone = false;
        bool isGroundWithFocus = true;
        const AccessedViewType::Cursor* accessed = localView<AccessedViewType>().find(inventory->accessedEntity);
        if (accessed) {
            isGroundWithFocus = false;
            // Filter and tab are taken over even when the access kind is None.
            if (const InteractionComponent* interaction = accessed->interaction) {
                contents.filterPlayerItemsAllowed = interaction->filterPlayerItemsAllowed;
                contents.selectedTabName = interaction->selectInventoryTab;
            }
            if (inventory->accessKind != InventoryAccess::None) {
                kj::String name;
                if (accessed->name)
                    name = kj::toUpper(
                        getItemDisplayName(accessed->name->name, accessed->entity->m_name, dissolvedTemplateNames)
                            .cStr());
                // Never null here, because the accessed row requires an inventory. Name and label
                // come from the accessed entity, but items and steal state from the master.
                InventoryComponent* master = findMasterInventory(accessed->inventory, accessed->name, *entityFactory);
                contents.stealState = master->stealState;
                contents.stealingChance = master->stealingChance;
                contents.containerFlags = 0;
                setContainerLabel(contents, inventory->accessKind, name);
                // Runs before the container's own items are added. On the way back the two kinds
                // are told apart by whether the master's list contains the record.
                if (inventory->accessKind == InventoryAccess::LevitatingItems)
                    takeLevitatingItems(contents, master->accessLevitatingItemsOnArea, *entityFactory);
                for (const kj::SharedPtr<PersistentEntityData>& item : master->items) {
                    // Items the container's owner wears, and those not allowed in an inventory,
                    // are kept in the hidden list instead of being shown. The write-back joins
                    // them on again, so they are not lost when the master's list is replaced.
                    bool isInSlot = false;
                    for (const ItemSlot& slot : master->itemSlots)
                        if (slot.item.get() == item.get())
                            isInSlot = true;
                    if (item->itemIsAllowedInInventory && !isInSlot)
                        contents.containerItems.append(item);
                    else
                        contents.containerHiddenItems.append(item);
                }
                isContainerDone = true;
            }
        }

        // The equipment leaves the world while the screen works on its operations.
        for (ItemSlot& slot : inventory->itemSlots)
            if (slot.item && syncEquippedItem(slot.entityId, *slot.item, *entityFactory) &&
                !slot.item->itemIsAllowedInInventory)
                contents.equippedItems.append(slot.item);
        // Operations without an item are left out. The copies share their records with the
        // player's items, so the state saved just above is in them too.
        for (const EquipOp& op : inventory->baselineOps)
            if (op.item)
                contents.equipOps.append(op);
        {
            // The live state was written into the records above, so the entities can be removed
            // directly and the slots cleared in one go. Doing this first would lose that state.
            // Slots with a negative id never had an entity.
            kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
            for (const ItemSlot& slot : inventory->itemSlots)
                if (slot.entityId >= 0)
                    entityFactory->removeEntity(transaction, slot.entityId);
            inventory->itemSlots.clear();
            transaction.commit();
        }
        // With every item gone, no item's override of the player's look may remain.
        if (InstanceComponent* instance = player.instance) {
            instance->currentAssetOverrideSet.reset();
            instance->setUpAssets();
        }
        contents.quickEquipSlotItems = inventory->quickEquipSlotItems;
        contents.activeQuickEquipSlot = inventory->activeQuickEquipSlot;
        // A tab chosen by the container wins; the player's last tab is used only when it names
        // none.
        if (contents.selectedTabName.isEmpty())
            contents.selectedTabName = player.playerControl->selectedItemTabName;
        // Items that may not be in an inventory are set aside to be thrown away instead of being
        // shown.
        for (const kj::SharedPtr<PersistentEntityData>& item : inventory->items)
            (item->itemIsAllowedInInventory ? contents.playerItems : contents.throwAwayItems).append(item);
        contents.money = inventory->money;

        if (!isContainerDone) {
            const int32_t focused = player.interaction->focusedEntity;
            if (isGroundWithFocus && focused != -1) {
                // The record is made before the entity is removed, since it is taken from the live
                // state. An item that may not go into an inventory stays where it is.
                kj::SharedPtr<PersistentEntityData> item = entityFactory->createPersistentEntityData(focused, true);
                if (item && item->itemIsAllowedInInventory) {
                    contents.containerItems.append(item);
                    // Place and motion are remembered so that an item the player leaves can go
                    // back exactly there. Without a physics body takenItem is not set here, and a
                    // left item is thrown out with the rest.
                    if (const shared::PhysicsViewType::Cursor* body = registeredView(shared::physicsView).find(focused)) {
                        takenItem.isDynamic = body->physics->isDynamic;
                        takenItem.position = body->transform->position;
                        takenItem.orientation = body->transform->orientation;
                        takenItem.item = item;
                    }
                    // Out of the world in any case: the record holds it now.
                    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
                    entityFactory->removeEntity(transaction, focused);
                    transaction.commit();
                }
            }
            contents.containerLabel = "THROW AWAY";
        }
    }

    if (const HealthComponent* health = player.health) {
        // The component stores the maximum and the damage; the screen gets what remains. 100 with
        // 30 damage taken is shown as 70 of 100.
        contents.health = health->health - health->healthDamageTaken;
        contents.maxHealth = health->health;
    }
    if (const StaminaComponent* stamina = player.stamina) {
        // Part of the maximum can be used up as well. With stamina 100, 20 of the maximum spent
        // and 30 spent, the screen gets 50 of 80.
        contents.stamina = stamina->stamina - stamina->maxStaminaSpent - stamina->staminaSpent;
        contents.maxStamina = stamina->stamina - stamina->maxStaminaSpent;
    }
    // For display only: the write-back does not read it.
    if (const StatComponent* stat = player.stat)
        contents.damage = stat->damageBase;
    if (const LevelUpComponent* levelUp = player.levelUp) {
        contents.level = levelUp->level;
        contents.experience = levelUp->experience;
        // The requirement grows by the multiplier per level and is rounded to the nearest whole
        // number. Multiplier 1.5, level 2 and a base of 100 give 1.5 * 1.5 * 100 = 225; a base of
        // 101 gives 227.25 and so 227.
        contents.experienceForNextLevel = int32_t(std::floor(
            std::pow(levelUp->experienceRequiredMultiplierOnLevelUp, float(levelUp->level)) *
                float(levelUp->experienceRequiredToLevelUp) +
            0.5f));
    }
    if (const CharacterMotionComponent* motion = player.characterMotion)
        contents.drunkennessTarget = motion->drunkennessTarget;
}

// Writes the result back in a fixed order: carried items, then the container or ground item, then
// the equipment, then the player's values. The equipment comes after the items because its
// operations refer to records that are settled by then. Without a player nothing is written.
void WorldBubble::Impl::setInventoryContainers(InventoryContents& contents)
{
    shared::PlayerViewType& players = registeredView(shared::playerView);
    if (players.isEmpty())
        return;
    const shared::PlayerViewType::Cursor player = players[0];
    const int32_t playerId = player.entity->m_id;
    kj::Random& random = writeBackRandom();

    if (InventoryComponent* inventory = player.inventory) {
        // What the player carried before, by template, to tell what came from a container.
        kj::Hash<kj::String, int32_t> carried;
        for (const kj::SharedPtr<PersistentEntityData>& item : inventory->items) {
            if (!item)
                continue;
            if (int32_t* count = carried.find(item->templateName))
                ++*count;
            else
                carried.insert(item->templateName, 1);
        }
        // The list is rebuilt from the screen's, so removals, additions and a new order all take
        // effect. The counts above had to be taken before this.
        inventory->items.clear();
        for (const kj::SharedPtr<PersistentEntityData>& item : contents.playerItems) {
            if (inventory->accessedEntity != -1) {
                // Counts down what was there before. With 2 apples carried and 3 returned, the
                // first two use up the count and the third is logged as taken. This affects the
                // message only.
                int32_t* before = carried.find(item->templateName);
                if (before && *before > 0)
                    --*before;
                else
                    print_message("Inventory: the player takes \"%s\".\n", item->templateName.cStr());
            }
            inventory->items.append(item);
            // Set for each such item the player holds now, whether new or carried before: an item
            // of template "Key" sets "Key_PickedUp".
            if (item->itemIsAllowedInMasterInventory && questStorage)
                setFlag(questStorage->questFlags, kj::String::format("%s_PickedUp", item->templateName.cStr()));
        }
        // Added to what already waits to be thrown, not put in its place. The source is cleared so
        // that the same contents cannot throw the items twice.
        appendAll(inventory->throwAwayItems, contents.throwAwayItems);
        contents.throwAwayItems.clear();
        inventory->money = contents.money;
        player.playerControl->selectedItemTabName = contents.selectedTabName;

        if (inventory->accessedEntity != -1 && inventory->accessKind != InventoryAccess::None) {
            const shared::TransformViewType::Cursor* found =
                registeredView(shared::transformView).find(inventory->accessedEntity);
            // Null when the entity has left the world or has no inventory. The container may have
            // been removed since the screen opened, so it is looked up afresh by id.
            InventoryComponent* master =
                found ? findMasterInventory(found->inventory, found->name, *entityFactory) : nullptr;
            if (!master) {
                // The container is gone: what the screen left in it is not lost with it. Levitating
                // items go back where they were, everything else is thrown out by the player.
                print_message("Accessed entity is not found!\n");
                kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
                for (const kj::SharedPtr<PersistentEntityData>& item : contents.containerItems) {
                    const SpawnEntityInfo* taken = nullptr;
                    for (const SpawnEntityInfo& spawn : contents.containerSpawns)
                        if (spawn.persistentData.get() == item.get())
                            taken = &spawn;
                    if (taken)
                        entityFactory->spawn(transaction, *taken);
                    else
                        inventory->throwAwayItems.append(item);
                }
                transaction.commit();
            } else {
                // A copy of the row, because the cases below commit transactions and the view's
                // own row may move.
                const shared::TransformViewType::Cursor container = *found;
                const int32_t containerId = container.entity->m_id;
                switch (contents.containerFlags) {
                // Only the visible items are fed to the container; the hidden ones are joined on
                // afterwards. Without a world map nothing is fed and the items are just stored.
                case kContainerBoil:
                    if (worldMap)
                        feedContainer(containerId, *container.transform, *master, container.faction, container.name,
                                      contents.containerItems, *worldMap, *entityFactory, random, playerId,
                                      *player.transform, player.faction, false);
                    appendAll(contents.containerItems, contents.containerHiddenItems);
                    master->items = contents.containerItems;
                    break;
                // Putting the right item into a named container can turn the container into
                // something else. The template of the first visible item decides, and only the
                // first entry that requires it is tried.
                case kContainerNamed: {
                    bool replaced = false;
                    if (container.interaction && !contents.containerItems.isEmpty()) {
                        for (const ReplaceableItem& entry : container.interaction->replaceableItems) {
                            if (entry.requiredItem != contents.containerItems[0]->templateName)
                                continue;
                            SpawnEntityInfo info;
                            info.isPersistentDataRequested = true;
                            ResolvedTemplateAndForm resolved = entityFactory->resolveTemplateName(entry.resultItem);
                            info.templateName = resolved.templateName;
                            info.formName = resolved.formName;
                            info.position = container.transform->position;
                            info.orientation = container.transform->orientation.normalized();
                            // The new entity is registered before the old one is removed. If
                            // registration gives no id, the container stays, replaced remains
                            // false and the items are stored as usual.
                            const SpawnRegistration registration = entityFactory->addSpawnInfo(info);
                            if (registration.entityId >= 0) {
                                entityFactory->enqueueSpawn(info, registration);
                                kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
                                entityFactory->removeEntity(transaction, containerId);
                                transaction.commit();
                                replaced = true;
                            }
                            break;
                        }
                    }
                    // Joined on at the end, so the required item is still at index 0 when it is
                    // removed below.
                    appendAll(contents.containerItems, contents.containerHiddenItems);
                    if (!replaced) {
                        master->items = contents.containerItems;
                    } else {
                        // Only the required item is used up. The container's own inventory
                        // leaves with it: the rest is thrown out by the player; a master
                        // inventory elsewhere keeps them.
                        contents.containerItems.removeAt(0);
                        if (master == container.inventory)
                            appendAll(inventory->throwAwayItems, contents.containerItems);
                        else
                            master->items = contents.containerItems;
                    }
                    break;
                }
                case kContainerLevitating: {
                    // The container's own items stay with it (those the player left); only the
                    // rest goes back over the area, so nothing is there twice.
                    kj::Array<kj::SharedPtr<PersistentEntityData>> own, levitating;
                    // The test reads the master's old list and so must come before that list is
                    // replaced. What the player added is not in it and therefore goes out over the
                    // area with the levitating items.
                    for (const kj::SharedPtr<PersistentEntityData>& item : contents.containerItems)
                        (master->items.contains(item) ? own : levitating).append(item);
                    appendAll(own, contents.containerHiddenItems);
                    master->items = own;
                    // putBackLevitatingItems spawns everything in this list, so it is narrowed to
                    // the levitating items first.
                    contents.containerItems = levitating;
                    putBackLevitatingItems(contents, container, *master, *entityFactory, worldMap, random);
                    break;
                }
                // Stealing, trading, looting, repairing and an access kind without a label all end
                // here, and the returned items replace the old list.
                default:
                    appendAll(contents.containerItems, contents.containerHiddenItems);
                    // Being caught counts as an attack. The countdown is started only when this
                    // made the AI aggroed at the player; one that already was keeps its own.
                    if (contents.containerFlags == kContainerSteal && contents.wasCaughtStealing &&
                        container.aiControl) {
                        container.aiControl->s.wasAttacked = true;
                        const FactionBits factions = player.faction ? player.faction->ownFactionBits : FactionBits();
                        if (addToAggroList(gameRules, container, playerId, factions))
                            container.aiControl->s.aggroList[0].retaliationCountdown = 1;
                    }
                    // Kept on the master, from which getInventoryContainers reads it, so the state
                    // holds for every container that shares it.
                    master->stealState = contents.stealState;
                    master->items = contents.containerItems;
                    break;
                }
            }
            contents.containerHiddenItems.clear();
            contents.containerItems.clear();
        } else {
            if (takenItem.item) {
                // Still on the container side means the player did not take it, so it goes back to
                // its old position and orientation. If it is not in the list, it is among the
                // player's things or used up, and nothing is spawned.
                const int32_t index = contents.containerItems.indexOf(takenItem.item);
                if (index >= 0) {
                    PersistentEntityData& item = *takenItem.item;
                    // Changed in the record before the spawn, which is given that same record.
                    item.physicsIsDynamicOnTouch = false;
                    item.physicsIsDynamicOnPickUpCarry = false;
                    SpawnEntityInfo info;
                    info.templateName = item.templateName;
                    info.makeDynamic = takenItem.isDynamic;
                    info.physicalOriginatorId = playerId;
                    info.logicalOriginatorId = playerId;
                    info.physicalOriginatorPosition = takenItem.position;
                    info.logicalOriginatorPosition = takenItem.position;
                    info.position = takenItem.position;
                    info.orientation = takenItem.orientation.normalized();
                    info.persistentData = takenItem.item;
                    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
                    entityFactory->spawn(transaction, info);
                    transaction.commit();
                    // Taken out of the list, or the code below would throw the same item out as
                    // well.
                    contents.containerItems.takeAt(index);
                }
            }
            // Forgotten in either case, so that an old item cannot be put back the next time the
            // screen closes.
            takenItem.item.reset();
            // Whatever else was dragged to the throw-away side. This branch also runs for an
            // accessed entity whose access kind is None.
            appendAll(inventory->throwAwayItems, contents.containerItems);
            contents.containerItems.clear();
        }
        inventory->accessKind = InventoryAccess::None;

        // The equipment comes back from the returned operations.
        inventory->baselineOps = contents.equipOps;
        // Sorting must come before the numbering: baselineOpIndex has to equal the position in the
        // sorted list. The pending copies carry that number on to the live item in equipItem.
        sortEquipOps(inventory->baselineOps.data(), inventory->baselineOps.count());
        // Operations still waiting from before the screen are dropped; the baseline alone
        // describes the equipment now.
        inventory->pendingOps.clear();
        for (int32_t i = 0; i < inventory->baselineOps.count(); ++i) {
            inventory->baselineOps[i].baselineOpIndex = i;
            inventory->pendingOps.append(inventory->baselineOps[i]);
        }
        inventory->quickEquipSlotItems = contents.quickEquipSlotItems;
        inventory->activeQuickEquipSlot = contents.activeQuickEquipSlot;
        inventory->isQuickEquipActiveSlotInUse = false;
        // Food or a book cannot be the active item in the hand, so no quick slot is active then.
        if (cannotHoldInRightHand(*inventory, inventory->activeQuickEquipSlot, *entityFactory))
            inventory->activeQuickEquipSlot = -1;
        // Applied right away instead of waiting in the queue, since the character's slots were
        // emptied when the screen opened.
        if (const shared::InventoryViewType::Cursor* owner = registeredView(shared::inventoryView).find(playerId))
            applyPendingEquipOps(*owner, *entityFactory, *physics);
        // These were worn but may not lie in an inventory, so no list held them. Each is spawned
        // as a free entity and committed, so that it exists when the player picks it up again.
        // Without quest storage it is spawned but not picked up.
        for (const kj::SharedPtr<PersistentEntityData>& item : contents.equippedItems) {
            SpawnEntityInfo info;
            info.templateName = item->templateName;
            info.persistentData = item;
            kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
            const kj::Entity* spawned = entityFactory->spawn(transaction, info);
            transaction.commit();
            if (spawned && questStorage)
                pickUpOrOpen(*entityFactory, *physics, audio, *questStorage, entityFactory->inventoryEntries,
                             spawned->m_id, playerId, player.faction, inventory, nullptr, nullptr, nullptr);
        }
        // What can be done with the focused entity may depend on what the player carries, so it is
        // worked out again if the rule is bound.
        const int32_t focused = player.interaction->focusedEntity;
        if (const shared::InteractionViewType::Cursor* row = registeredView(shared::interactionView).find(focused))
            if (gameRules.refreshInteraction)
                gameRules.refreshInteraction(*row, *inventory);
        // A dissolved item is thrown out with no health left: damage equal to its health, and not
        // allowed to be spawned dead. Its template is also noted as consumed by the player.
        for (const kj::SharedPtr<PersistentEntityData>& item : contents.dissolvedItems) {
            item->isAllowedToBeSpawnedDead = false;
            item->healthDamageTaken = item->health;
            inventory->throwAwayItems.append(item);
            player.player->consumedItems.append(item->templateName);
        }
    }

    if (HealthComponent* health = player.health) {
        // The reverse of the split made on opening: 70 of 100 gives 30 damage. If the maximum rose
        // to 120 with 90 left, the damage is still 30. The displayed damage is set to the same
        // value at once.
        health->healthDamageTaken = contents.maxHealth - contents.health;
        health->healthDamageTakenVisualization = health->healthDamageTaken;
        health->health = contents.maxHealth;
    }
    if (StaminaComponent* stamina = player.stamina) {
        // Undoes the subtraction made on opening: 50 of 80 gives 30 spent, and adding back the 20
        // used up from the maximum restores 100. Leaving out that addition would shrink the
        // stamina each time the screen closes.
        stamina->staminaSpent = contents.maxStamina - contents.stamina;
        stamina->stamina = contents.maxStamina + stamina->maxStaminaSpent;
    }
    if (LevelUpComponent* levelUp = player.levelUp) {
        levelUp->level = contents.level;
        levelUp->experience = contents.experience;
    }
    if (CharacterMotionComponent* motion = player.characterMotion)
        motion->drunkennessTarget = contents.drunkennessTarget;
    shared::HUDViewType& huds = registeredView(shared::hudView);
    if (!huds.isEmpty())
        huds[0].hud->inventoryFocusedEntity = -1;
}
