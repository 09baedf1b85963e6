#pragma once
// Equipping and unequipping: an inventory item (its PersistentEntityData record) becomes a live
// item entity spawned from its template and attached to a bone of its owner, in a named item
// slot; unequipping writes the live state back into the record, removes the entity and drops
// the slot, or lets the item fly off into the world (throwItem, PickUpThrow.h).
//
//   EquipOp op;
//   if (factory.getEquipOpForTemplate(record, op))
//       GameSystems::equipItem(op, ownerId, factory, physics, -1);   // commits as it goes
//   unequipSlotByName("Weapon_R", ownerId, transform, faction, pickUpThrow, inventory, factory, physics);
//
// A right-hand weapon of the player outside combat hangs on the "Back" bone (the slot keeps its
// name "Weapon_R"); a drawn two-handed weapon moves the left-hand item onto the back. Every
// change goes through the entity database's one transaction and is committed right after each
// step, so the next step sees it. Main thread, inside the world tick.
#include "data/components/ComponentTypes.h"
#include "engine/core/Maybe.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"
#include "simulation/TickViews.h"

#include <cstdint>

class EntityFactory;
class EquipOp;
class PersistentEntityData;
namespace kj {
class EntityTransaction;
class PhysicsContext;
} // namespace kj

// How an item leaves the hands: with no value it goes back into the inventory; with one it is
// thrown (or put down, at placeDownStrength or less).
struct ReleaseStrength {
    bool hasValue = false;
    float strength = 0.0f;
    float placeDownStrength = 0.0f;
};

// The live items that hang in a slot.
struct ItemInSlotViewCursor {
    AttachmentComponent* attachment;
    ItemComponent* item;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        attachment = kj::requiredComponent<AttachmentComponent>(e);
        item = kj::requiredComponent<ItemComponent>(e);
    }
    using Fields = kj::CursorFields<AttachmentComponent, ItemComponent>;
};
using ItemInSlotViewType = tick::RequiringView<ItemInSlotViewCursor, AttachmentComponent, ItemComponent>;
ItemInSlotViewType& itemInSlotView();

namespace GameSystems {
// Equips op.item into op.slotName of the entity; the new slot (always the last), or null when
// nothing was equipped: an entity without transform and inventory (logged "Entity %d cannot
// equip items"), an item without template or item prototype, a present but empty usableSlots,
// or a weapon, shield or back slot while the owner's weapon equipping is not allowed. With
// op.isSlotWastingRequested the slots the item conflicts with are emptied first, except
// keptSlotIndex in the first pass (-1 for none). A spawn that makes no entity still leaves the
// filled slot, with entityId -1.
ItemSlot* equipItem(EquipOp op, int32_t entityId, EntityFactory& factory, kj::PhysicsContext& physics,
                    int32_t keptSlotIndex);
} // namespace GameSystems

// Copies the live item's state into data, keeping data's scale (the worn item is scaled); false,
// data untouched, when the entity is not a live item or is a transient one.
bool syncEquippedItem(int32_t itemEntityId, PersistentEntityData& data, EntityFactory& factory);

// Unequips slot slotIndex: restores the owner's look if the item changed it, writes the live
// state back, throws the item when the release has a value (thrown: harder than a put-down),
// removes the live entity and the slot (later slots move down).
void unequipSlotAt(kj::EntityTransaction& transaction, int32_t slotIndex, int32_t ownerId,
                   TransformComponent* ownerTransform, FactionComponent* ownerFaction, InventoryComponent& inventory,
                   EntityFactory& factory, kj::PhysicsContext& physics, const ReleaseStrength& release, bool thrown);

// Unequips the first slot of that name with no requested strength, on the database's
// transaction (not committed); nothing without such a slot.
void unequipSlotByName(const char* slotName, int32_t ownerId, TransformComponent* ownerTransform,
                       FactionComponent* ownerFaction, PickUpThrowComponent* pickUpThrow,
                       InventoryComponent& inventory, EntityFactory& factory, kj::PhysicsContext& physics);

// What takeEquippedItem took: the slot's record and name; a null item for none.
struct TakenItem {
    kj::SharedPtr<PersistentEntityData> item;
    kj::String slotName;
};

// Releases the slot that shows itemEntityId (releaseSlotItem with the requested strength) and
// gives its record and name; a null item and empty name when no slot shows it.
TakenItem takeEquippedItem(int32_t itemEntityId, int32_t ownerId, TransformComponent* ownerTransform,
                           FactionComponent* ownerFaction, PickUpThrowComponent* pickUpThrow,
                           InventoryComponent& inventory, EntityFactory& factory, kj::PhysicsContext& physics,
                           kj::Maybe<float> requested);

// The live item of the first slot of that name that has one (its slot through slotOut, when
// given); null when there is none.
const ItemInSlotViewType::Cursor* findSlotItemEntity(const char* slotName, InventoryComponent& inventory,
                                               ItemSlot** slotOut);
