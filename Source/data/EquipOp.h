#pragma once
// Equip operations: a request to put an item into a named slot of an inventory (EquipOp), and
// the form in which an entity's saved state keeps one of its inventory's baseline (the item as
// an index into the saved inventory instead of a pointer, PersistentEquipOp). Both are pooled
// records (256 objects per chunk).
#include "engine/core/ObjectPool.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"
#include "engine/reflection/Reflection.h"

#include <cstdint>

class PersistentEntityData;

class EquipOp : public kj::ObjectPoolAllocated<EquipOp, 256> {
public:
    virtual ~EquipOp();

    // The item slot to equip into, and the saved state of the item.
    kj::String slotName;
    kj::SharedPtr<PersistentEntityData> item;
    // The baseline operation this one belongs to, -1 for none.
    int32_t baselineOpIndex = -1;
    // Apply the slots the item wastes.
    bool isSlotWastingRequested = true;
};
KJ_DECLARE_CLASS(EquipOp);

class PersistentEquipOp : public kj::ObjectPoolAllocated<PersistentEquipOp, 256> {
public:
    virtual ~PersistentEquipOp();

    kj::String slotName;
    // Index of the item in the owning record's inventoryItems, -1 for an operation without one.
    int32_t itemIndex = -1;
    int32_t baselineOpIndex = -1;
    bool isSlotWastingRequested = true;
};
KJ_DECLARE_CLASS(PersistentEquipOp);
