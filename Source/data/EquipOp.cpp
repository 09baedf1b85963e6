/*
 * Defines the destructors of both equip records and registers their fields, which differ only in
 * how the item is named.
 */
#include "data/EquipOp.h"

#include "data/PersistentEntityData.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"

// Defined here, where PersistentEntityData is a complete type for the item pointer's release.
EquipOp::~EquipOp() = default;
KJ_REGISTER_CLASS(EquipOp, kj::RTTINoParent, KJ_FIELD(slotName), KJ_FIELD(item), KJ_FIELD(baselineOpIndex),
                  KJ_FIELD(isSlotWastingRequested));

PersistentEquipOp::~PersistentEquipOp() = default;
KJ_REGISTER_CLASS(PersistentEquipOp, kj::RTTINoParent, KJ_FIELD(slotName), KJ_FIELD(itemIndex),
                  KJ_FIELD(baselineOpIndex), KJ_FIELD(isSlotWastingRequested));
