#pragma once
// What physical contact does by itself, without a health change: frozen props that wake when
// touched and wake what touches them (makeDynamicOnTouch, propagateDynamicOnTouch), bodies that
// stick where they strike (attachOnImpact), and bodies that hurt what they collide with
// (GameSystems::updateCollisionDamage, after the health-change pass, with the contacts of the
// last physics step).
//
//   if (row.physics->isDynamicOnTouch)
//       makeDynamicOnTouch(row, physics);            // the prop falls; its neighbours follow
//   GameSystems::updateCollisionDamage(dt, physics); // the tick's CollisionDamage slot
//
// Main thread, between physics steps.
#include "engine/math/Vector.h"

#include <cstdint>

class ActionComponent;
class AnimationComponent;
class CharacterMotionComponent;
class ExperienceComponent;
class HealthComponent;
class InventoryComponent;
class PhysicsComponent;
class TickRules;
namespace kj {
class EntityTransaction;
class PhysicsContext;
}
namespace shared {
struct PhysicsViewCursor;
}

// Wakes a frozen prop: its body stops being kinematic, its interaction and label are enabled, it
// is no longer dynamic on touch, its shapes report triggers (filter bit 0x4000) under the entity's
// id, and for 0.25 s it propagates; then the props it touches wake in turn.
void makeDynamicOnTouch(const shared::PhysicsViewCursor& body, kj::PhysicsContext& physics);
// Wakes every body in the last step's contacts of body that is in the scene and still dynamic on
// touch; each wakes once, so the wave follows touching bodies to the end.
void propagateDynamicOnTouch(PhysicsComponent& body, kj::PhysicsContext& physics);

// Sticks body (an entity of the physics view) to otherId where it was before the step that made
// it penetrate: with an attachment in the other's frame unless otherId is -1 (the static world),
// its pose set back, its physics component queued for removal. False when the other entity has no
// transform.
bool attachOnImpact(kj::EntityTransaction& transaction, int32_t bodyId, int32_t otherId);

// Damage of a collision: no armour, no critical hit, no repeat factor. Nothing unless the entity
// still lives; the dealer is counted, the entity marked and its take-damage action played.
void applyCollisionDamage(float damage, const int32_t& dealerId, const kj::Vector3<float>& point,
                          HealthComponent& health, ActionComponent* action, AnimationComponent* animation,
                          InventoryComponent* inventory, ExperienceComponent* experience,
                          CharacterMotionComponent* motion);

namespace GameSystems {
// Attaches the bodies that stick on impact (not to characters) and deals the collision damage of
// every active collision-damage body: each entity it touches once, itself in its first contact
// tick; touching the static world ends it. dt is not used.
void updateCollisionDamage(float dt, kj::PhysicsContext& physics);
} // namespace GameSystems
