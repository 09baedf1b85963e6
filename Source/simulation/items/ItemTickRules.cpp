/*
 * Fills five entries of the tick's rule table with small adapters that check what a rule needs
 * from the world and the tick, then hand it on to the item systems.
 */
#include "simulation/items/ItemTickRules.h"

#include "game/factory/EntityFactory.h"
#include "simulation/WorldBubbleImpl.h"
#include "simulation/WorldTick.h"
#include "simulation/items/EquipmentUpdate.h"
#include "simulation/items/InventoryCollection.h"
#include "simulation/items/ItemUse.h"
#include "worldgen/WorldMap.h"

void installItemRules(TickRules& rules)
{
    rules[TickRule::ClearItemTickFlags] = [](TickContext&) { clearItemTickFlags(); };
    rules[TickRule::Inventory] = [](TickContext& tick) {
        WorldBubble::Impl& world = tick.world;
        // The transaction and these three parts are dereferenced below, so a null one skips the
        // rule for this tick. The audio is handed over as a pointer and is not checked here.
        if (!tick.transaction || !world.entityFactory || !world.physics || !world.questStorage)
            return;
        // Without a map the clock reads 0 and the inventories are still updated.
        const double seconds =
            world.worldMap ? inventoryWorldSeconds(world.worldMap->dayIndex, world.worldMap->timeOfDay) : 0.0;
        GameSystems::updateInventory(*tick.transaction, tick.dt, *world.entityFactory, *world.physics,
                                     world.audio, *world.questStorage, seconds);
    };
    rules[TickRule::EquipmentActionRequests] = [](TickContext&) { GameSystems::updateEquipmentActionRequests(); };
    rules[TickRule::Equipment] = [](TickContext& tick) {
        // This rule needs no transaction, so it also runs in a tick without one.
        if (tick.world.entityFactory && tick.world.physics)
            GameSystems::updateEquipment(tick.dt, *tick.world.entityFactory, *tick.world.physics);
    };
    rules[TickRule::ItemUse] = [](TickContext& tick) {
        WorldBubble::Impl& world = tick.world;
        if (!tick.transaction || !world.entityFactory || !world.physics || !world.questStorage)
            return;
        GameSystems::updateItemUse(*tick.transaction, *world.entityFactory, *world.physics, world.audio,
                                   *world.questStorage, world.dissolvedTemplateNames);
    };
}
