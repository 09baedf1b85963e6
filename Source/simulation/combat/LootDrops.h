#pragma once
// What falls out of creatures and objects: loot pick-ups thrown out on a critical hit or at death
// (dropLoot, by the fixed loot table), any spawn thrown out of an entity with a random impulse
// (ejectSpawn, ejectEntity), a worn item a character drops when it is hit (dropInventoryItem),
// and an inventory entry set down beside its owner (spawnItemFromInventory).
//
//   dropLoot(false, id, transform, instance, motion, faction, factory, physics, random);   // at death
//
// Every draw comes from the generator passed in. A thrown entity does not collide with its source
// for kEjectIgnoreSteps steps. Main thread, inside the world tick.
#include "engine/core/SharedPtr.h"
#include "engine/math/AABB.h"
#include "engine/math/Vector.h"

#include <cstdint>

class CharacterMotionComponent;
class EntityFactory;
class FactionComponent;
class InstanceComponent;
class PersistentEntityData;
class SpawnEntityInfo;
class TransformComponent;
namespace kj {
class EntityTransaction;
class PhysicsContext;
class Random;
}

// The loot table: template and weight, in order.
struct LootEntry {
    const char* templateName;
    float weight;
};
inline constexpr LootEntry kLootTable[4] = {
    {"LootDropHealth", 0.3f}, {"LootDropArmor", 0.25f}, {"LootDropStamina", 0.4f}, {"LootDropClover", 0.05f}};
inline constexpr int32_t kEjectIgnoreSteps = 100;

// The entry a unit draw u picks by the table's weights: Health up to 0.3, Armor up to 0.55,
// Stamina up to 0.95, Clover above.
int32_t pickLootEntry(float u) noexcept;

// The pick-ups an entity leaves: an object without motion drops one entry in twenty (each entry
// alike); a character at death (isCriticalHit clear) 1 to 3 drops (a fodder character 0 or 1, a
// giant 2 to 10) raised by 30 % and rounded, and a giant on each critical hit 2 to 10; an
// ordinary character hit critically drops nothing. Each is thrown out of the instance's box.
void dropLoot(bool isCriticalHit, int32_t entityId, const TransformComponent& transform,
              const InstanceComponent& instance, const CharacterMotionComponent* motion,
              const FactionComponent* faction, EntityFactory& factory, kj::PhysicsContext& physics,
              kj::Random& random);

// Throws the spawn out of source: dynamic, with persistentData (movable to a master inventory),
// an impulse drawn from the ranges (min, max) in the world's frame, placed at a random point of
// bounds spread by spread (in the source's frame), facing its flight when it is a character, else
// at a random yaw (and, but for loot, pitch and roll); registered and queued through the factory.
// The new entity ignores the originator for kEjectIgnoreSteps steps. Returns its id, -1 when the
// spawn was refused (nothing is then filed for the originator).
int32_t ejectSpawn(const kj::Vector2<float>& horizontalRange, const kj::Vector2<float>& verticalRange, float spread,
                   const int32_t& originatorId, SpawnEntityInfo info, const TransformComponent& source,
                   const FactionComponent* faction, const kj::SharedPtr<PersistentEntityData>& persistentData,
                   EntityFactory& factory, kj::Random& random, const AABB& bounds, kj::PhysicsContext& physics);
// ejectSpawn of a description of templateName.
int32_t ejectEntity(const kj::Vector2<float>& horizontalRange, const kj::Vector2<float>& verticalRange, float spread,
                    const int32_t& originatorId, const char* templateName, const TransformComponent& source,
                    const FactionComponent* faction, const kj::SharedPtr<PersistentEntityData>& persistentData,
                    EntityFactory& factory, kj::Random& random, const AABB& bounds, kj::PhysicsContext& physics);

// Spawns the inventory entry (its saved state) at once, dynamic, distance units from owner in a
// random horizontal direction at the owner's height, turned to a random yaw. False, with nothing
// spawned, for an empty entry, no factory or a spawn the factory refuses.
bool spawnItemFromInventory(kj::EntityTransaction& transaction, EntityFactory* factory,
                            const kj::SharedPtr<PersistentEntityData>& item, const TransformComponent& owner,
                            float distance, kj::Random& random);

// The bearer of a worn item drops it: the slot is released with a random toss, its baseline
// operations and the item's record leave the bearer's inventory. Nothing for an item that is not
// live, worn by nobody, or worn by an entity without an inventory.
void dropInventoryItem(kj::EntityTransaction& transaction, const int32_t& itemEntityId, EntityFactory& factory,
                       kj::PhysicsContext& physics);
