#pragma once
// What characters wear kept in step every tick: a quick-slot use queues its item and, on the next
// tick, starts the left-hand use action; a rebuild puts the baseline equipment back after a use;
// the pending queue is applied; the damage bonus of the equipped items is summed into the owner's
// stats, the factions it counts as follow its disguises, and the player's weapon hangs in the hand
// or on the back.
//
//   GameSystems::updateEquipmentActionRequests();     // before the animations are chosen
//   GameSystems::updateEquipment(dt, factory, physics);
//
// A quick-slot use thus runs over two ticks: the request queues and equips the item (emptying the
// target slot only for food), the next tick starts "UseLeftHand". Main thread, inside the world
// tick; every equip and unequip commits the entity database's transaction at once.
#include "engine/core/String.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"

#include <cstdint>

class ActionComponent;
class EntityFactory;
class HealthComponent;
class InventoryComponent;
namespace kj {
class PhysicsContext;
}

// The action a quick-slot item is used with.
inline constexpr const char* kQuickUseAction = "UseLeftHand";

namespace GameSystems {
void updateEquipmentActionRequests();
void updateEquipment(float dt, EntityFactory& factory, kj::PhysicsContext& physics);
} // namespace GameSystems

// A "Weapon_R" or "Back" slot holds an item with bullets or damage by the player; false for null.
bool hasWeaponEquipped(const InventoryComponent* inventory);

// Whether the quick slot's item may be used now: not while an action that uses a filled slot
// plays, not from an empty slot, and not food that heals (more than 0.1) while its owner is
// unhurt. A negative index, an unknown template or a weapon passes.
bool canUseQuickSlot(const InventoryComponent& inventory, const HealthComponent* health, const ActionComponent* action,
                     int32_t quickSlotIndex, const EntityFactory& factory);
// The quick slot's item is used at once (eaten, drunk, read) rather than taken into the right
// hand: its template's item has no usable slots or none of them is "Weapon_R". False for a
// negative index, an empty slot or an unknown template.
bool isQuickSlotItemAction(const InventoryComponent& inventory, int32_t quickSlotIndex, const EntityFactory& factory);

// Queues a new item of the template at the place, growth finished; nothing when the factory
// refuses it.
void spawnItemByTemplate(const kj::String& templateName, const kj::Vector3<float>& position,
                         const kj::Quaternion& orientation, EntityFactory& factory);
