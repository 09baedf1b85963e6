#pragma once
// GuiIconGridEntry: what fixes one cell of an icon grid: the item templates it takes (a name with
// '*' is a pattern: the text before the first '*' must begin the template name), the screen's tab
// and the cell's place, and the statistics the inventory configuration gives those items. Each
// cell of a grid keeps its own copy; "Config/Inventory.txt" lists them (data/InventoryConfig.h).
#include "engine/core/Array.h"
#include "engine/core/String.h"
#include "engine/math/Vector.h"
#include "engine/reflection/Reflection.h"

#include <cstdint>

class GuiIconGridEntry {
public:
    virtual ~GuiIconGridEntry() = default;

    kj::Array<kj::String> templateNames;
    // The screen's tab and the cell's background image and place in the grid.
    kj::String tab;
    kj::String background;
    kj::Vector2<int32_t> position{0, 0};
    float damage = 0.0f;
    float damageByPlayer = 0.0f;
    float armor = 0.0f;
    float useStaminaCost = 0.0f;
    int32_t price = 0;
    int32_t requiredLevel = 1;
    bool isAllowedInMasterInventory = false;
};
KJ_DECLARE_CLASS(GuiIconGridEntry);
