/*
 * Brings each inventory from its template lists to worn equipment, then works off the queued
 * changes. updateEquipmentTransactions walks the owners; flags on the inventory keep the set-up,
 * the baseline and the crafting effects from running again, while the pending queue is applied on
 * every pass. The steps build on each other: the set-up creates the records that the baseline then
 * equips. Records are compared by pointer, so a quick slot, the item list and an operation mean
 * the same item only when they share one record.
 */
#include "simulation/items/EquipmentOps.h"

#include "data/PersistentEntityData.h"
#include "data/QuestStorage.h"
#include "data/SpawnEntityInfo.h"
#include "engine/core/Sort.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "game/RegisteredView.h"
#include "game/factory/EntityFactory.h"
#include "game/factory/ItemRules.h"
#include "simulation/items/Equipping.h"

#include <algorithm>

namespace {

constexpr int32_t kQuickEquipSlotCount = 3;

// Leaves exactly three slots, so the indices 0 to 2 are valid afterwards: surplus slots go from
// the end, missing ones are added empty.
void resizeQuickSlots(InventoryComponent& inventory)
{
    kj::Array<kj::SharedPtr<PersistentEntityData>>& slots = inventory.quickEquipSlotItems;
    while (slots.count() > kQuickEquipSlotCount)
        slots.removeLast();
    while (slots.count() < kQuickEquipSlotCount)
        slots.emplace();
}

kj::SharedPtr<PersistentEntityData> createItem(EntityFactory& factory, const kj::String& templateName)
{
    kj::SharedPtr<PersistentEntityData> item = factory.createPersistentEntityDataFromTemplate(templateName);
    if (item)
        item->physicsIsDynamicOnPickUpCarry = false;
    return item;
}

void setUpInventory(const shared::InventoryViewType::Cursor& owner, EntityFactory& factory,
                    QuestStorage& questStorage)
{
    InventoryComponent& inventory = *owner.inventory;
    if (inventory.defaultItems) {
        for (const kj::String& name : *inventory.defaultItems)
            if (kj::SharedPtr<PersistentEntityData> item = createItem(factory, name))
                inventory.items.append(item);
        // Dropping the list marks it as used up; a repeated set-up would otherwise create the
        // items twice.
        inventory.defaultItems.reset();
    }
    if (inventory.quickEquipItems) {
        resizeQuickSlots(inventory);
        const kj::Array<kj::String>& names = *inventory.quickEquipItems;
        // k indexes names and slots alike: if the second of three names yields no item, the third
        // still lands in slot 2 and slot 1 stays as it was.
        for (int32_t k = 0; k < std::min(names.count(), kQuickEquipSlotCount); ++k) {
            kj::SharedPtr<PersistentEntityData> item = createItem(factory, names[k]);
            if (!item)
                continue;
            inventory.quickEquipSlotItems[k] = item;
            // The same record goes into both lists; buildBaseline relies on this shared pointer to
            // find the quick slot of an item it equips.
            inventory.items.append(item);
        }
        inventory.quickEquipItems.reset();
    }
    // Needed again for an inventory without quickEquipItems, which skipped the call above.
    resizeQuickSlots(inventory);
    finishInventoryInit(inventory, questStorage, owner.playerControl != nullptr);
    inventory.isInited = true;
}

// Equips items in list order until autoEquipItemCount is used up; only an item that yields an
// operation spends from it. With a count of 2 and three items, the first of which cannot be
// equipped, the second and third are worn.
void buildBaseline(const shared::InventoryViewType::Cursor& owner, EntityFactory& factory,
                   kj::PhysicsContext& physics)
{
    InventoryComponent& inventory = *owner.inventory;
    inventory.baselineOps.clear();
    // Equipping commits, and may drop records from the items: the walk holds its own list.
    const kj::Array<kj::SharedPtr<PersistentEntityData>> items = inventory.items;
    for (int32_t i = 0; inventory.autoEquipItemCount > 0 && i < items.count(); ++i) {
        EquipOp op;
        op.baselineOpIndex = -1;
        op.isSlotWastingRequested = true;
        if (!factory.getEquipOpForTemplate(items[i], op))
            continue;
        // Read before the append, so it is the position the operation is about to take.
        op.baselineOpIndex = inventory.baselineOps.count();
        inventory.baselineOps.append(op);
        for (kj::SharedPtr<PersistentEntityData>& quick : inventory.quickEquipSlotItems)
            if (quick.get() == items[i].get()) {
                // An item that is worn from the start gives up its quick slot, so it is not
                // offered there as well.
                quick.reset();
                break;
            }
        GameSystems::equipItem(op, owner.entity->m_id, factory, physics, -1);
        --inventory.autoEquipItemCount;
    }
    sortEquipOps(inventory.baselineOps.data(), inventory.baselineOps.count());
    inventory.isEquipmentBaselineReady = true;
}

// owner.transform must not be null; the caller checks it. A finished product selects the ready
// effects, and the spawned ids go to the list that matches this choice.
void restoreCraftingEffects(const shared::InventoryViewType::Cursor& owner, EntityFactory& factory)
{
    InventoryComponent& inventory = *owner.inventory;
    const bool isReady = inventory.isCraftingProductReady;
    const kj::SharedPtr<kj::Array<SpawnEntityInfo>>& effects =
        isReady ? inventory.craftingReadyEffects : inventory.craftingUseEffects;
    if (!effects)
        return;
    const TransformComponent& transform = *owner.transform;
    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    // The list is the template's, shared: the copy keeps it while entities are spawned.
    const kj::SharedPtr<kj::Array<SpawnEntityInfo>> list = effects;
    for (const SpawnEntityInfo& effect : *list) {
        // The next two calls write into the entry, so they must not work on the shared list
        // itself.
        SpawnEntityInfo copy(effect);
        copy.setOriginators(owner.entity->m_id, transform, owner.faction);
        copy.placeRelativeTo(transform.position, transform.orientation, transform.scale);
        if (kj::Entity* spawned = factory.spawn(transaction, copy))
            (isReady ? inventory.craftingReadyEffectIds : inventory.craftingUseEffectIds).append(spawned->m_id);
    }
    transaction.commit();
}

template <class Visit>
void forEachOwner(Visit&& visit)
{
    shared::InventoryViewType& view = registeredView(shared::inventoryView);
    // Equipping adds and removes entities: the walk copies each row before it acts on it.
    for (int32_t i = 0; i < view.count(); ++i) {
        const shared::InventoryViewType::Cursor owner = view[i];
        visit(owner);
    }
}

void removeOpsOfItem(kj::Array<EquipOp>& ops, const PersistentEntityData* item)
{
    // The index moves on only when nothing was removed, since a removal brings the next operation
    // to the same place. item must not be null, or every operation without an item would match.
    for (int32_t i = 0; i < ops.count();) {
        if (ops[i].item.get() == item)
            ops.removeAt(i);
        else
            ++i;
    }
}

} // namespace

void updateEquipmentTransactions(EntityFactory& factory, kj::PhysicsContext& physics, QuestStorage& questStorage)
{
    forEachOwner([&](const shared::InventoryViewType::Cursor& owner) {
        InventoryComponent& inventory = *owner.inventory;
        if (!inventory.isInited)
            setUpInventory(owner, factory, questStorage);
        if (!inventory.isEquipmentBaselineReady)
            buildBaseline(owner, factory, physics);
        if (!inventory.areCraftingEffectsRestored) {
            if (inventory.craftingCurrentRecipeIndex >= 0 && owner.transform)
                restoreCraftingEffects(owner, factory);
            // Set even when there was nothing to restore, so a crafting that starts later does not
            // get its effects spawned a second time here.
            inventory.areCraftingEffectsRestored = true;
        }
        applyPendingEquipOps(owner, factory, physics);
    });
}

void applyPendingEquipOps(const shared::InventoryViewType::Cursor& owner, EntityFactory& factory,
                          kj::PhysicsContext& physics)
{
    InventoryComponent& inventory = *owner.inventory;
    const int32_t ownerId = owner.entity->m_id;
    for (int32_t i = 0; i < inventory.pendingOps.count(); ++i) {
        // Copied, with the count read anew on each step, so op stays valid if applying it changes
        // the queue.
        const EquipOp op = inventory.pendingOps[i];
        if (op.item) {
            GameSystems::equipItem(op, ownerId, factory, physics, -1);
        } else {
            unequipSlotByName(op.slotName.cStr(), ownerId, owner.transform, owner.faction, owner.pickUpThrow,
                              inventory, factory, physics);
            // The unequip leaves its commit to this line, whereas equipItem does its own.
            kj::EntityDatabase::getTransaction().commit();
        }
    }
    inventory.pendingOps.clear();
}

void sortEquipOps(EquipOp* ops, int32_t count)
{
    // For example, equip A, unequip Back, equip B becomes unequip Back followed by A and B in
    // either order.
    kj::sort(ops, count, [](const EquipOp& a, const EquipOp& b) { return !a.item && b.item; });
}

void removeItemFromEquipment(const kj::SharedPtr<PersistentEntityData>& item, InventoryComponent& inventory)
{
    // Held here: the caller's pointer may be one of the entries that go.
    const kj::SharedPtr<PersistentEntityData> record = item;
    removeOpsOfItem(inventory.baselineOps, record.get());
    removeOpsOfItem(inventory.pendingOps, record.get());
    for (int32_t k = 0; k < inventory.quickEquipSlotItems.count(); ++k) {
        // The loop goes on after a hit, so a record held by two slots is cleared from both.
        if (inventory.quickEquipSlotItems[k].get() != record.get())
            continue;
        inventory.quickEquipSlotItems[k].reset();
        if (k == inventory.activeQuickEquipSlot)
            inventory.activeQuickEquipSlot = -1;
    }
}

EquipOp* findBaselineOpOfItem(InventoryComponent& inventory, const PersistentEntityData* item)
{
    // Without this check a null item would match the first operation that has no item.
    if (!item)
        return nullptr;
    for (EquipOp& op : inventory.baselineOps)
        if (op.item.get() == item)
            return &op;
    return nullptr;
}
