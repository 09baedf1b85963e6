#include "simulation/items/ItemSlots.h"

#include "data/components/ComponentTypes.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"

kj::Maybe<int32_t> findFirstSlotItemIndex(const InventoryComponent* inventory)
{
    if (!inventory)
        return {};
    shared::ItemViewType& items = registeredView(shared::itemView);
    for (int32_t i = 0; i < inventory->itemSlots.count(); ++i) {
        const shared::ItemViewType::Cursor* row = items.find(inventory->itemSlots[i].entityId);
        if (row && !row->item->isAllowedInInventory)
            return i;
    }
    return {};
}
