/*
 * Scans the slots in order and stops at the first live item that is barred from the inventory.
 */
#include "simulation/items/ItemSlots.h"

#include "game/SharedViews.h"

kj::Maybe<int> findFirstSlotItemIndex(const InventoryComponent* inventory)
{
    kj::Maybe<int> found;
    if (!inventory)
        return found;
    for (int i = 0; i < inventory->itemSlots.count(); ++i) {
        const shared::ItemViewCursor* row = shared::itemView.find(inventory->itemSlots[i].entityId);
        // A slot without a live item is skipped.
        if (row && !row->item->isAllowedInInventory) {
            found.set(i);
            break;
        }
    }
    return found;
}
