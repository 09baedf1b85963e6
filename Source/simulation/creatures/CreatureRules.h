#pragma once
// The creature and object rules of the world tick, each in its slot: the Snow Peak freed once its
// ghouls are dead (step 34), darting creatures that jump about when something they fear is in
// sight (36), treasure locators that mark the dig spots near them once (37), growth over world
// time with the collision shapes rebuilt at the new scale (38), defence points that recruit
// friendly fighters (39), swarm targets that wander about their base and the swarms that fly
// between their home and a target (40), the stagger after a critical hit (41) and the eldest
// king, who wakes near a teleport stone and follows the player (42).
//
//   installCreatureRules(world.tickRules);
//
// Every draw comes from the generator passed in (the tick's shared one) in a fixed order, so a
// run under a fixed seed repeats exactly. Pushes and turns of bodies are queued on the physics
// context and applied by its next step. Main thread only.
#include "engine/core/Maybe.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"
#include "simulation/TickViews.h"
#include "simulation/WorldBubble.h"

#include <cstdint>

class EntityFactory;
class TickRules;
namespace kj {
class EntityTransaction;
class PhysicsContext;
class Random;
}

// The room between two entities: the distance of their positions less, for each that has an
// instance, its scale times the larger horizontal half extent of its box; never below 0.
float entityGap(const TransformComponent& a, const InstanceComponent* instanceA, const TransformComponent& b,
                const InstanceComponent* instanceB) noexcept;

// World time in seconds as growth takes it, all in double precision.
double growthWorldTime(int32_t dayIndex, float timeOfDay) noexcept;

// Each darting creature whose timer ran out darts once at the first entity in its sight that it
// fears (a living one whose own factions meet its flee-from factions): a push along the ground
// towards it (a negative strength jumps away), a random spin, and a new wait. While nothing
// qualifies its timer stays at 0 and it looks again on every call.
void updateDarting(float dt, kj::PhysicsContext& physics, kj::Random& random);

// Queues a marker of the locator's markerEntity at every dig spot within its distance
// (inclusive).
void markDigSpots(EntityFactory& factory, const TreasureLocatorComponent& locator, const TransformComponent& transform);

// Scales every growing entity by its grown fraction f of duration as targetScale * f * (2 - f);
// its label and interaction are on exactly while it is grown.
void updateGrowth(double worldTime);
// Rebuilds the live collision shapes of every body whose scale changed (and is above 0) at that
// scale.
void rescaleShapes();

// Ends the retaliations of defence points whose target came near or whose time ran out, and binds
// the friendly fighters each point sees to it when it is nearer than their current point (without
// a physics context nobody is seen).
void updateDefendedPoints(float dt, const kj::PhysicsContext* physics);

// Moves the swarm targets whose timers ran out to a new random point about their base.
void updateSwarmTargets(float dt, kj::Random& random);
// Flies every swarm: its timers, its home and target, its removal (through the factory, on the
// transaction) once its home is gone, its steering and the fade of its light.
void updateSwarms(kj::EntityTransaction& transaction, float dt, EntityFactory* factory, kj::Random& random);

// Characters on their feet count down their stagger after a critical hit, and stagger meanwhile.
void updateCriticalHits(float dt);

// One eldest king: wakes near a teleport stone that reaches the player (when it can), then flies
// with its body to the stone or to the player and turns to face it. True when it woke for a
// stone while it is still an item, which then stops being one.
bool updateEldestKing(const tick::EldestKingViewCursor& king, float dt, kj::PhysicsContext* physics);

// In an open world: once the three Snow Peak ghouls are dead, "SnowPeakFreeOfForgottenFolk".
void updateSnowPeakGhouls(WorldBubble::Impl& world);

// Fills the slots of step 34 and of steps 36 to 42.
void installCreatureRules(TickRules& rules);
