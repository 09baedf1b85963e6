#pragma once
// Which item slot holds what a character carries in its hands: the first slot whose live item may
// not enter the inventory (only objects carried in the hands are kept out of it). Main thread, on
// the shared item view.
#include "engine/core/Maybe.h"

#include <cstdint>

class InventoryComponent;

// The index of the first slot whose live item is not allowed in the inventory; empty for a null
// inventory, and when no slot's item is live or every live item may be stored.
kj::Maybe<int32_t> findFirstSlotItemIndex(const InventoryComponent* inventory);
