#pragma once
// What non-player characters and world objects do of their own: mages that summon at a defence
// point's respawn points, healers that mend hurt friends, spawners run by their flags, mines that
// blow up under heavy feet, eaters that devour dead bodies, the player's gold pull on coins, the
// bending of plants by the characters that walk through them and the straight flight of debug
// bodies.
//
//   installAbilityRules(world.tickRules);   // steps 24, 25, 26 and 29
//   world.gameRules.updateSpawners = ...;   // the spawners run through the rule hooks
//
// Pushes of bodies are queued on the physics context and applied by its next step; removals and
// spawns on a transaction take effect at its commit. Main thread only.
#include "engine/core/Set.h"
#include "engine/core/String.h"

class EntityFactory;
class TickRules;
namespace kj {
class EntityTransaction;
class PhysicsContext;
}

namespace GameSystems {

// Every mage whose interval has run out starts a cast at the first defence point within its
// casting distance that still has a respawn point (using the point up), looks at it while the
// cast runs, and at its end lets the casting effects expire and summons its spawn there.
void updateMage(kj::EntityTransaction& transaction, float dt, EntityFactory& factory);
// Every healer picks the first hurt, living friend within its reach that it can pay the stamina
// for, asks for its "Heal" action (or heals at once without actions), and applies the heal when
// its use is requested.
void updateHealer();

// Advances every spawner record and spawns those that are due (transaction may be null: the
// spawns are queued on the factory then), and keeps each spawner's flags set.
void updateSpawners(float dt, kj::EntityTransaction* transaction, EntityFactory& factory, kj::Set<kj::String>& flags);
// Assigns the nearest free mine seeker to a live mine the player comes within 10 of, sets a mine
// off under the first heavy enough character on its feet within its radius, and frees seekers of
// mines that are gone.
void updateMines(EntityFactory& factory);

// Every eater devours the first dead body touching its sensor whose removal is not already
// queued: the body goes, the eater heals by its health and takes over its drain.
void updateEating(kj::EntityTransaction& transaction, float dt, EntityFactory& factory, kj::PhysicsContext& physics);
// Pulls the dynamic, auto-collectable coins within the player's gold-pull range towards the
// player, the harder the nearer.
void updateGoldPull(float dt, kj::PhysicsContext& physics);

// Bends the plants overlapping a visible stomper's sensor away from it, the nearer the stronger
// (up to each plant's limit). A stomper whose sensor radius is not above 0 bends nothing.
void updateStomp(float dt, kj::PhysicsContext& physics);

} // namespace GameSystems

// Moves every debug-motion body along its move direction at its speed, without physics.
void updateDebugMotion(float dt);

// Fills the slots of the mage (25), the mines and the healer (26, before what the slot held), the
// eating (29), and the debug motion, stomp and gold pull (24, before what the slot held: the
// camera's collision).
void installAbilityRules(TickRules& rules);
