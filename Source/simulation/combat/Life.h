#pragma once
// Life and death of everything with health. Once per tick the hit and heal marks of the damage
// code become their spawns and flags, the steady drain is applied, and an entity whose health is
// used up runs its death: the first tick plays "Death", fires the death spawns and flags, drops
// loot, lets equipment go, leaves its formation and strips the living components; later ticks
// count the death timer down (a timer below zero never runs out), fire the delayed spawns and
// flags, throw the inventory out, and finally remove the body once its light, its ejection, its
// damage display and its label are done. Friends that saw it die turn on its killer.
//
//   updateLife(transaction, dt, factory, physics, audio, coinTemplates, quests.questFlags, world);
//
// Everything goes through the transaction, committed after the rule. Main thread.
#include "engine/core/Array.h"
#include "engine/core/Set.h"
#include "engine/core/String.h"
#include "simulation/WorldBubble.h"

#include <functional>

class EntityFactory;
class GameAudio;
class TickRules;
namespace kj {
class EntityTransaction;
class PhysicsContext;
}
namespace shared {
struct HealthViewCursor;
}

// What the player's case in the cobold ending world needs of the world and its display.
struct LifeWorld {
    // The current world's file name; null for none.
    const kj::String* worldName = nullptr;
    bool hasHud = false;
    bool hasActiveCaption = false;
    // Starts a text sequence on the display; may be empty.
    std::function<bool(const kj::String& name)> startText;
};

// The player does not die in this world: it is sent back with a text instead.
inline constexpr const char* kCoboldEndingWorld = "World-Ending-Cobold";
inline constexpr const char* kCoboldEndingEntrance = "Entrance_Fox_Alternative";
inline constexpr const char* kCoboldEndingText = "YouBurnYourPawsWithCobolds";

void updateLife(kj::EntityTransaction& transaction, float dt, EntityFactory& factory, kj::PhysicsContext& physics,
                GameAudio* audio, const kj::Array<kj::String>& coinTemplates, kj::Set<kj::String>& flags,
                const LifeWorld& world);

// One tick of a dead entity.
void updateDeath(const shared::HealthViewCursor& row, kj::EntityTransaction& transaction, float dt,
                 EntityFactory& factory, kj::PhysicsContext& physics, GameAudio* audio,
                 const kj::Array<kj::String>& coinTemplates, kj::Set<kj::String>& flags);

// The life rule of the world's tick, on the database's current transaction (committed by the
// caller); nothing while the world has no factory, physics or quest storage.
void runLife(WorldBubble::Impl& world, kj::EntityTransaction& transaction, float dt);

// Fills the life slot (step 29), puts the health upkeep before what the health slot holds
// (step 24), and gives the settling of the physics its health and life steps.
void installLifeRules(TickRules& rules);
