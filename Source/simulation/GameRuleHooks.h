#pragma once
// The game rules of characters and the world that the live world's own rules call but do not
// hold: phase cycling, character transformations, spawners, experience and the spawning of an
// inventory entry into the world. The world binds them (WorldBubble::Impl::gameRules); an empty
// one is passed over and reports no change, and an entry that cannot be spawned stays in its
// inventory.
#include "engine/core/Set.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"

#include <functional>

class EntityFactory;
class PersistentEntityData;
class QuestStorage;
class TransformComponent;
namespace kj {
class EntityTransaction;
class PhysicsContext;
class Random;
}

struct GameRuleHooks {
    // Advances the entities' phase cycles; true when a cycle advanced.
    std::function<bool(kj::EntityTransaction& transaction, float dt, int dayIndex, float timeOfDay,
                       bool hasNoLandmarks, bool flag, EntityFactory* factory, QuestStorage& quests)>
        updateCycling;
    // Runs the due character transformations at the world time in seconds; true when one ran.
    std::function<bool(kj::EntityTransaction& transaction, EntityFactory* factory, QuestStorage& quests, bool flag,
                       bool secondFlag, double worldTime)>
        updateCharacterTransformations;
    // The spawners; transaction is null when the rule gets none.
    std::function<void(float dt, kj::EntityTransaction* transaction, EntityFactory* factory,
                       kj::Set<kj::String>& flags)>
        updateSpawners;
    std::function<void(kj::EntityTransaction& transaction, EntityFactory* factory, bool flag)> updateExperience;
    // Spawns the entry as a world entity distance units from the owner; false when none was made.
    std::function<bool(kj::EntityTransaction& transaction, EntityFactory* factory, kj::PhysicsContext* physics,
                       const kj::SharedPtr<PersistentEntityData>& item, const TransformComponent& owner,
                       float distance, kj::Random& random)>
        spawnItemFromInventory;
};
