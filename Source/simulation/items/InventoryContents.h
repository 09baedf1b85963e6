#pragma once
// What the inventory screen shows and hands back: the player's items, equipment and stats, and
// the container on the other side (the inventory of the accessed entity, the items levitating
// on an area, or the ground with the item the player focuses). The screen owns the record and
// passes it to the world's two callbacks, bound to the world bubble when a world is installed:
//
//   InventoryContents contents;
//   callbacks.getInventoryContainers(contents); // takes the equipment and the focused item out
//   ...                                         // the screen moves items, equips, steals
//   callbacks.setInventoryContainers(contents); // makes the result real and puts back the rest
//
// Items are shared saved-state records: the screen moves the pointers between the arrays.
#include "data/EquipOp.h"
#include "data/SpawnEntityInfo.h"
#include "engine/core/Array.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"

#include <cstdint>

class EntityFactory;
class FactionComponent;
class InventoryComponent;
class NameComponent;
class PersistentEntityData;
class TransformComponent;
struct WorldMap;
namespace kj {
class Random;
}

// One bit of InventoryContents::containerFlags: the kind of container.
enum InventoryContainerFlag : int32_t {
    kContainerTrade = 0x01,
    kContainerRepair = 0x02,
    kContainerSteal = 0x04,
    kContainerBoil = 0x08,
    kContainerNamed = 0x10,
    kContainerLevitating = 0x20,
    kContainerLoot = 0x40,
};

struct InventoryContents {
    // The player's items allowed in the inventory, and those that are not (thrown away when the
    // screen closes).
    kj::Array<kj::SharedPtr<PersistentEntityData>> playerItems;
    kj::Array<kj::SharedPtr<PersistentEntityData>> throwAwayItems;
    // The player's baseline operations that carry an item; the screen edits them.
    kj::Array<EquipOp> equipOps;
    // Equipped items not allowed in the inventory: put back on when the screen closes.
    kj::Array<kj::SharedPtr<PersistentEntityData>> equippedItems;
    kj::Array<kj::SharedPtr<PersistentEntityData>> quickEquipSlotItems;
    int32_t activeQuickEquipSlot = -1;
    kj::String selectedTabName;
    kj::Array<kj::String> filterPlayerItemsAllowed;
    float health = 0.0f;
    float maxHealth = 0.0f;
    float stamina = 0.0f;
    float maxStamina = 0.0f;
    float damage = 0.0f;
    int32_t money = 0;
    int32_t level = 1;
    int32_t experience = 0;
    int32_t experienceForNextLevel = 0;
    float drunkennessTarget = 0.0f;
    // The container's takeable items, and those in one of its item slots or not allowed in the
    // inventory.
    kj::Array<kj::SharedPtr<PersistentEntityData>> containerItems;
    kj::Array<kj::SharedPtr<PersistentEntityData>> containerHiddenItems;
    // The descriptions of levitating items taken out of the world.
    kj::Array<SpawnEntityInfo> containerSpawns;
    kj::String containerLabel;
    int32_t containerFlags = 0; // InventoryContainerFlag bits
    int32_t stealState = 0;
    float stealingChance = 0.5f;
    // Set by the screen.
    bool wasCaughtStealing = false;
    // Filled by the screen: items dissolved there.
    kj::Array<kj::SharedPtr<PersistentEntityData>> dissolvedItems;
};

// The inventory that opening inventory opens: for one synced to its master inventory whose owner
// has a name, the first master inventory among the live entities of its named group (in group
// order); otherwise, or when the group has none, inventory itself. Null for null.
InventoryComponent* findMasterInventory(InventoryComponent* inventory, const NameComponent* name,
                                        const EntityFactory& factory);

// Checks the fed items against the master's crafting recipes in order. A match starts the
// recipe: the items become its crafting items (fedItems is emptied), the start time is the world
// time and the use effects are spawned at the container. Without a match a container that was
// not forced and holds at most one pumpkin shows "Nothing seems to happen." and keeps the items;
// otherwise the items pop out in front of the player, the rejection spawns appear at the
// container and a message says so. Messages go to the first display-message entity, if any.
// containerFaction, containerName and playerFaction may be null.
void feedContainer(int32_t containerId, const TransformComponent& containerTransform, InventoryComponent& master,
                   const FactionComponent* containerFaction, const NameComponent* containerName,
                   kj::Array<kj::SharedPtr<PersistentEntityData>>& fedItems, const WorldMap& worldMap,
                   EntityFactory& factory, kj::Random& random, int32_t playerId,
                   const TransformComponent& playerTransform, const FactionComponent* playerFaction, bool forced);
