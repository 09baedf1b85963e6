/*
 * Serves the equipment requests left on an inventory, then derives damage, faction bits and weapon
 * attachment from what is worn. For a quick-slot request, queueQuickUse queues an equip operation
 * and raises isQuickEquipItemActionRequested; updateEquipment applies the queue in the same pass,
 * and updateEquipmentActionRequests starts the use action and lowers the flag when it runs.
 * isQuickEquipActiveSlotInUse is the main trigger: while it is false, an owner gets either the
 * quick use or a rebuild from its baseline. The derived values are computed afresh after the
 * queues have been applied.
 */
#include "simulation/items/EquipmentUpdate.h"

#include "data/PersistentEntityData.h"
#include "data/components/ComponentTypes.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/factory/EntityFactory.h"
#include "simulation/TickViews.h"
#include "simulation/animation/Actions.h"
#include "simulation/items/EquipmentOps.h"
#include "simulation/items/Equipping.h"
#include "simulation/items/InventoryCollection.h"

namespace {

struct EquipmentActionCursor {
    InventoryComponent* inventory;
    ActionComponent* action;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        inventory = kj::requiredComponent<InventoryComponent>(e);
        action = kj::requiredComponent<ActionComponent>(e);
    }
    using Fields = kj::CursorFields<InventoryComponent, ActionComponent>;
};
using EquipmentActionViewType = tick::RequiringView<EquipmentActionCursor, InventoryComponent, ActionComponent>;

// inventory may be null here: players without one are visited too, and hasWeaponEquipped accepts
// that.
struct EquipPlayerCursor {
    PlayerControlComponent* playerControl;
    CharacterMotionComponent* characterMotion;
    InventoryComponent* inventory;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        playerControl = kj::requiredComponent<PlayerControlComponent>(e);
        characterMotion = kj::requiredComponent<CharacterMotionComponent>(e);
        inventory = kj::optionalComponent<InventoryComponent>(e);
    }
    using Fields = kj::CursorFields<PlayerControlComponent, CharacterMotionComponent, InventoryComponent>;
};
using EquipPlayerViewType = tick::RequiringView<EquipPlayerCursor, PlayerControlComponent, CharacterMotionComponent>;

struct EquipStatCursor {
    InventoryComponent* inventory;
    StatComponent* stat;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        inventory = kj::requiredComponent<InventoryComponent>(e);
        stat = kj::requiredComponent<StatComponent>(e);
    }
    using Fields = kj::CursorFields<InventoryComponent, StatComponent>;
};
using EquipStatViewType = tick::RequiringView<EquipStatCursor, InventoryComponent, StatComponent>;

void commit() { kj::EntityDatabase::getTransaction().commit(); }

// Reads the component from the item's template, so it also works for an item that exists only as a
// record. A null record gives null, and callers check the result.
const ItemComponent* prototypeOf(const PersistentEntityData* data, const EntityFactory& factory)
{
    return data ? factory.getTemplateComponent<ItemComponent>(data->templateName.cStr()) : nullptr;
}

// Takes the quick slot's item into the hand for its use; false when it may not or cannot be.
void queueQuickUse(const shared::InventoryViewCursor& owner, EntityFactory& factory)
{
    InventoryComponent& inventory = *owner.inventory;
    // At least 0 here, because updateEquipment tests it before the call; canUseQuickSlot alone
    // would let a negative index pass.
    const int32_t slot = inventory.quickEquipItemActionRequestForSlot;
    if (!canUseQuickSlot(inventory, owner.health, owner.action, slot, factory))
        return;
    if (slot >= inventory.quickEquipSlotItems.count() || !inventory.quickEquipSlotItems[slot])
        return;
    EquipOp* op = queueEquipOfInventoryItem(inventory.quickEquipSlotItems[slot], inventory, factory);
    if (!op)
        return;
    // Food empties its slot first; anything else joins what the hands hold.
    const ItemComponent* prototype = prototypeOf(op->item.get(), factory);
    if (!prototype || !prototype->edible)
        op->isSlotWastingRequested = false;
    // Reached only once the operation is queued, so a refused use does not start the action.
    inventory.isQuickEquipItemActionRequested = true;
}

// Empties the slots, equips the baseline, then queues the active quick slot's item on top. That
// last operation is not applied here: the applyPendingEquipOps call that follows in
// updateEquipment does it.
void rebuild(const shared::InventoryViewCursor& owner, EntityFactory& factory, kj::PhysicsContext& physics)
{
    InventoryComponent& inventory = *owner.inventory;
    const int32_t ownerId = owner.entity->m_id;
    // The first slot is taken each time because the list changes with every unequip. left starts
    // at the slot count, so four slots mean at most four tries and the loop ends even if a slot
    // does not go away.
    for (int32_t left = inventory.itemSlots.count(); left > 0 && !inventory.itemSlots.isEmpty(); --left) {
        const kj::String name = inventory.itemSlots[0].name;
        unequipSlotByName(name.cStr(), ownerId, owner.transform, owner.faction, owner.pickUpThrow, inventory, factory,
                          physics);
        commit();
    }
    for (const EquipOp& op : inventory.baselineOps)
        inventory.pendingOps.append(op);
    applyPendingEquipOps(owner, factory, physics);
    const int32_t active = inventory.activeQuickEquipSlot;
    if (active >= 0 && active < inventory.quickEquipSlotItems.count() && inventory.quickEquipSlotItems[active])
        queueEquipOfInventoryItem(inventory.quickEquipSlotItems[active], inventory, factory);
    // Both triggers are put down here, or the next pass would rebuild again.
    inventory.restorePreviouslyEquippedItems = false;
    inventory.isQuickEquipActiveSlotInUse = true;
}

// Null when the slot's entity has no row in the item view; such a slot adds nothing to the damage
// and faction sums.
const shared::ItemViewCursor* liveItem(const ItemSlot& slot)
{
    return registeredView(shared::itemView).find(slot.entityId);
}

} // namespace

bool hasWeaponEquipped(const InventoryComponent* inventory)
{
    if (!inventory)
        return false;
    // An item in "Back" counts like one in "Weapon_R", but it must have bullets or a positive
    // itemDamageByPlayer.
    for (const ItemSlot& slot : inventory->itemSlots)
        if ((slot.name == "Weapon_R" || slot.name == "Back") && slot.item &&
            (slot.item->itemBulletCount > 0 || slot.item->itemDamageByPlayer > 0.0f))
            return true;
    return false;
}

bool canUseQuickSlot(const InventoryComponent& inventory, const HealthComponent* health, const ActionComponent* action,
                     int32_t quickSlotIndex, const EntityFactory& factory)
{
    if (action)
        for (const ActionDesc& desc : action->actions) {
            // An action without a playback blocks nothing; one with a playback blocks the use when
            // its slot holds an item.
            if (!desc.animationPlayback)
                continue;
            const ItemSlot* slot = findActionItemSlot(desc, const_cast<InventoryComponent*>(&inventory));
            if (slot && slot->item)
                return false;
        }
    // A negative index asks only whether such an action is in the way.
    if (quickSlotIndex < 0)
        return true;
    if (quickSlotIndex >= inventory.quickEquipSlotItems.count() || !inventory.quickEquipSlotItems[quickSlotIndex])
        return false;
    const ItemComponent* item = prototypeOf(inventory.quickEquipSlotItems[quickSlotIndex].get(), factory);
    // Decided before the food test, so an edible item that also fits Weapon_R is allowed to an
    // undamaged owner.
    if (!item || (item->usableSlots && item->usableSlots->contains(kj::String("Weapon_R"))))
        return true;
    // A healing factor of 0.5 is refused to an owner who has no damage or no health component; a
    // factor of 0.05 is allowed to both.
    if (item->edible && item->healingFactor > 0.1f && (!health || !(health->healthDamageTaken > 0.0f)))
        return false;
    return true;
}

// True for an item whose usable slots are missing, empty or without Weapon_R. A bad index, an
// empty quick slot or a template without an ItemComponent gives false.
bool isQuickSlotItemAction(const InventoryComponent& inventory, int32_t quickSlotIndex, const EntityFactory& factory)
{
    if (quickSlotIndex < 0 || quickSlotIndex >= inventory.quickEquipSlotItems.count())
        return false;
    const ItemComponent* item = prototypeOf(inventory.quickEquipSlotItems[quickSlotIndex].get(), factory);
    if (!item)
        return false;
    if (!item->usableSlots || item->usableSlots->isEmpty())
        return true;
    return !item->usableSlots->contains(kj::String("Weapon_R"));
}

void spawnItemByTemplate(const kj::String& templateName, const kj::Vector3<float>& position,
                         const kj::Quaternion& orientation, EntityFactory& factory)
{
    SpawnEntityInfo info;
    info.templateName = templateName;
    info.position = position;
    info.orientation = orientation.normalized();
    info.persistentData = factory.createPersistentEntityDataFromTemplate(templateName);
    if (info.persistentData)
        info.persistentData->growthStartStateRange = {0.0f, 0.0f};
    // An entityId of -1 means there is no entity to spawn, so nothing is enqueued.
    const SpawnRegistration registration = factory.addSpawnInfo(info);
    if (registration.entityId != -1)
        factory.enqueueSpawn(info, registration);
}

void GameSystems::updateEquipmentActionRequests()
{
    for (const EquipmentActionCursor& row : localView<EquipmentActionViewType>()) {
        if (!row.inventory->isQuickEquipItemActionRequested)
            continue;
        if (ActionDesc* use = findActionDesc(kQuickUseAction, *row.action))
            activateAction(*use, row.inventory);
        // Lowered even when the entity lacks the action, so the request does not linger.
        row.inventory->isQuickEquipItemActionRequested = false;
    }
}

void GameSystems::updateEquipment(float, EntityFactory& factory, kj::PhysicsContext& physics)
{
    shared::InventoryViewType& owners = registeredView(shared::inventoryView);
    // Equipping adds and removes entities: each row is copied before it is acted on.
    for (int32_t i = 0; i < owners.count(); ++i) {
        const shared::InventoryViewCursor owner = owners[i];
        InventoryComponent& inventory = *owner.inventory;
        // With the flag down, a requested slot gets the quick use and no request means a rebuild.
        // With the flag up, only restorePreviouslyEquippedItems causes a rebuild, and a request
        // for slot 1, say, waits until the flag is down.
        if (!inventory.isQuickEquipActiveSlotInUse && inventory.quickEquipItemActionRequestForSlot >= 0) {
            queueQuickUse(owner, factory);
            // Cleared whether or not the use was possible, so a refused request is not tried
            // again.
            inventory.quickEquipItemActionRequestForSlot = -1;
            inventory.isQuickEquipActiveSlotInUse = true;
        } else if (!inventory.isQuickEquipActiveSlotInUse ||
                   (inventory.isQuickEquipActiveSlotInUse && inventory.restorePreviouslyEquippedItems)) {
            rebuild(owner, factory, physics);
        }
        applyPendingEquipOps(owner, factory, physics);
    }

    for (const EquipStatCursor& row : localView<EquipStatViewType>()) {
        // Starts from damageBase on each pass so that changes do not pile up: a base of 2 with
        // items of +3 and -1 gives 4.
        float total = row.stat->damageBase;
        for (const ItemSlot& slot : row.inventory->itemSlots)
            if (const shared::ItemViewCursor* live = liveItem(slot))
                total += live->item->damageBaseChange;
        row.stat->damageBaseTotal = total;
    }

    for (const shared::FactionViewCursor& row : registeredView(shared::factionView)) {
        if (!row.inventory) {
            row.faction->factionBits = row.faction->ownFactionBits;
            continue;
        }
        FactionBits items;
        bool isOwnerHidden = false;
        for (const ItemSlot& slot : row.inventory->itemSlots)
            if (const shared::ItemViewCursor* live = liveItem(slot)) {
                items = items | live->item->addFactionBits;
                isOwnerHidden = isOwnerHidden || live->item->isOwnerFactionHidden;
            }
        // One hiding item is enough. Own bits 01 and item bits 10 give 11, or just 10 when the
        // owner is hidden; if no worn item adds bits, a hidden owner has none.
        row.faction->factionBits = isOwnerHidden ? items : (row.faction->ownFactionBits | items);
    }

    // Runs for unarmed players too, passing false, so the attachment also follows when the weapon
    // goes or aggro is no longer allowed.
    for (const EquipPlayerCursor& row : localView<EquipPlayerViewType>())
        updateWeaponSlotAttachment(row.playerControl->isAggroAllowed && hasWeaponEquipped(row.inventory));
}
