#pragma once
// The equipment operations of every inventory owner: the first set-up of an inventory (default
// and quick-equip items, the automatic equipping that builds its baseline, the crafting effects
// of a crafting under way) and the application of its queue of pending equip operations. The
// baseline (InventoryComponent::baselineOps) is what the owner wears when nothing special goes
// on; the pending queue is applied in order and emptied by every pass.
//
//   updateEquipmentTransactions(factory, physics, quests);   // twice per tick, new entities' set-up
//   removeItemFromEquipment(record, inventory);             // the record leaves the inventory
//
// Each equip and unequip commits the entity database's transaction before the next one starts.
// Main thread, inside the world tick.
#include "data/EquipOp.h"
#include "engine/core/SharedPtr.h"
#include "game/SharedViews.h"

#include <cstdint>

class EntityFactory;
class InventoryComponent;
class PersistentEntityData;
class QuestStorage;
namespace kj {
class PhysicsContext;
}

// The pass over every inventory, in view order: set-up of a new one, its baseline, its crafting
// effects, then its pending queue.
void updateEquipmentTransactions(EntityFactory& factory, kj::PhysicsContext& physics, QuestStorage& questStorage);

// Applies and empties the owner's pending queue: an operation with an item equips it, one without
// empties the first slot of its name. A failed equip is dropped.
void applyPendingEquipOps(const shared::InventoryViewType::Cursor& owner, EntityFactory& factory,
                          kj::PhysicsContext& physics);

// Puts the operations without an item (unequips) before those with one; unstable.
void sortEquipOps(EquipOp* ops, int32_t count);

// Forgets a record that leaves the inventory: its baseline and pending operations (the others
// keep their order and their baselineOpIndex) and the quick-equip slots holding it (the active
// one becomes none).
void removeItemFromEquipment(const kj::SharedPtr<PersistentEntityData>& item, InventoryComponent& inventory);

// The baseline operation that equips the record, found by pointer; null for none. The
// baselineOpIndex a live item keeps may be stale once an earlier record was forgotten: this is
// the way back to its operation.
EquipOp* findBaselineOpOfItem(InventoryComponent& inventory, const PersistentEntityData* item);
