#pragma once
// The inventory configuration: one entry per kind of item, giving the items whose template names
// match it their statistics, price and level requirement, and their cell in the inventory
// screen's icon grid. The mod's "Config/Inventory.txt" holds one InventoryConfig block:
//
//   InventoryConfig {
//       entries = [ { templateNames = ['AshSpear'] tab = 'Weapons' damage = 12 price = 40 } ]
//   }
//
// A template name with '*' is a pattern: the text before the first '*' must begin the name.
#include "engine/core/Array.h"
#include "engine/core/ObjectPool.h"
#include "engine/core/String.h"
#include "engine/gui/GuiIconGridEntry.h"
#include "engine/reflection/Reflection.h"

#include <cstdint>

// A pooled record (256 objects per chunk).
class InventoryConfig : public kj::ObjectPoolAllocated<InventoryConfig, 256> {
public:
    virtual ~InventoryConfig();

    kj::Array<GuiIconGridEntry> entries;
};
KJ_DECLARE_CLASS(InventoryConfig);
