#pragma once
// Eating or drinking an item straight out of the inventory screen: prepareConsume checks that
// the cell's first item is edible, applies its effects at once to the player values the screen
// shows, leaves the item's operation pending for the screen to collect on its next frame, plays
// the eating sound and reports the effect in the on-screen message. reportConsumptionEffects is
// also what the world's item use shows when the player eats outside the screens.
//
//   prepareConsume(eating, column, row, bag, true, 1.0f, nullptr, nullptr, nullptr, nullptr);
//   collectConsumption(eating); // the item leaves the grid, listed in eating.consumedItems
//
// A pending consumption is collected before the next one replaces it, so every consumption whose
// effects were applied also uses up its item.
#include "engine/core/Array.h"
#include "engine/core/Hash.h"
#include "engine/core/String.h"
#include "engine/gui/GuiIconGridEntry.h"
#include "simulation/items/ConsumptionMessages.h"
#include "ui/InventoryItemOps.h"

#include <cstdint>
#include <memory>

class EntityFactory;
class PersistentEntityData;
namespace kj {
class Gui;
class GuiIconGrid;
} // namespace kj

// The screen's side of eating: what it works with, the player values it shows, the pending
// operation and the items consumed so far (handed to the world when the screen closes).
struct InventoryConsumption {
    EntityFactory* entityFactory = nullptr;
    kj::Gui* gui = nullptr;
    const kj::Array<GuiIconGridEntry>* inventoryEntries = nullptr; // the fixed grid's configuration
    const DissolvedTemplates* dissolvedTemplates = nullptr;
    int32_t containerMode = 0;

    float health = 0.0f;
    float maxHealth = 0.0f;
    float stamina = 0.0f;
    float maxStamina = 0.0f;
    float drunkenness = 0.0f;
    int32_t experience = 0;

    std::unique_ptr<GuiOp> consumeOp;
    kj::Array<PersistentEntityData*> consumedItems;
};

// Consumes the first item of the cell (row * columns + column) of grid when it is edible.
void prepareConsume(InventoryConsumption& screen, int32_t column, int32_t row, kj::GuiIconGrid& grid,
                    bool fixedPlacement, float priceFactor, float* stealChance, int32_t* stolenCount,
                    bool* caughtFlag, bool* eatSoundPlayed);

// Carries out the pending consumption: takes its one item from the grid into consumedItems.
void collectConsumption(InventoryConsumption& screen);
