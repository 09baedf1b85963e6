#pragma once
// Every inventory kept in step with the world, once per tick: a crafting whose time is up
// finishes, carried trigger items and a player on the ejection area set their flags (the area
// also makes the inventory throw its items out), the player's belongings may go to a master
// inventory, the collection sensor takes one coin, item or loot drop per tick, and one item
// queued to be thrown away leaves. Beside it, the player's weapon moves between the hand and the
// back as weapons are drawn and put away.
//
//   GameSystems::updateInventory(transaction, dt, factory, physics, &audio, quests,
//                                inventoryWorldSeconds(map.dayIndex, map.timeOfDay));
//   updateWeaponSlotAttachment(isAggroAllowed && hasWeaponEquipped(inventory));
//
// Main thread; updateInventory runs on the world's transaction (committed after the rule).
#include "data/EquipOp.h"
#include "engine/core/SharedPtr.h"

#include <cstdint>

class EntityFactory;
class GameAudio;
class InventoryComponent;
class PersistentEntityData;
class QuestStorage;
namespace kj {
class EntityTransaction;
class PhysicsContext;
} // namespace kj

// The sound of a coin or item taken by a sensor.
inline constexpr const char* kCollectSound = "CollectCoin1";
// Seconds before the collect effect may come again.
inline constexpr float kCollectEffectCooldown = 0.06f;

// World seconds of a day and an hour, in double precision.
double inventoryWorldSeconds(int32_t dayIndex, float timeOfDay) noexcept;

namespace GameSystems {
void updateInventory(kj::EntityTransaction& transaction, float dt, EntityFactory& factory, kj::PhysicsContext& physics,
                     GameAudio* audio, QuestStorage& quests, double worldSeconds);
} // namespace GameSystems

// Hangs the player's right-hand weapon in the hand (drawn, or not a weapon) or on the back, and a
// two-handed weapon's left-hand item the other way; true when the drawn state changed.
bool updateWeaponSlotAttachment(bool weaponsDrawn);

// Queues the equipping of the inventory entry (or of the first entry of its template that can be
// equipped) and gives the queued operation; null when none can be.
EquipOp* queueEquipOfInventoryItem(const kj::SharedPtr<PersistentEntityData>& item, InventoryComponent& inventory,
                                   const EntityFactory& factory);
