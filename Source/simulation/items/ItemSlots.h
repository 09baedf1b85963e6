#pragma once
// Lookups over a character's item slots.
#include "engine/core/Maybe.h"

class InventoryComponent;

// The index of the first item slot whose live item may not enter the inventory (the object the
// character carries in its hands); empty when there is none or for a null inventory.
kj::Maybe<int> findFirstSlotItemIndex(const InventoryComponent* inventory);
