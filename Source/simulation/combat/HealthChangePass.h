#pragma once
// The per-tick pass that makes health changes find what they touch: a projectile's or blast's
// sensor swept from its last pose, a weapon swing's damage sphere and blade trail (capsules of
// radius 0.1 between the samples' hilt and tip points, at most 512 a pass), or a fixed target or
// what the change's body touched. Every touched entity goes to applyHealthChange, struck items
// before the entities struck directly; then a hit fires the impact spawns once and ends or
// switches off the change. The pass ages the changes too: expiration, the refresh of the affected
// set and the blast wave's radius.
//
//   updateHealthChanges(transaction, dt, factory, physics, audio);   // the tick's Collision slot
//
// All hits of one change come from one batched query. Main thread, between physics steps.
#include "engine/core/Array.h"
#include "engine/math/Vector.h"
#include "engine/physics/PhysicsContext.h"

#include <cstdint>

class EntityFactory;
class GameAudio;
class TickRules;
struct HealthChangeViewCursor;
namespace kj {
class EntityTransaction;
class Random;
}

inline constexpr int32_t kMostSwingCapsules = 512;
inline constexpr float kSwingCapsuleRadius = 0.1f;

// One touch found by a search: the body and shape touched and the point the hit is taken at.
struct HealthChangeHit {
    kj::PhysicsBody* actor = nullptr;
    kj::PhysicsShape* shape = nullptr;
    kj::Vector3<float> point;
};

// What the query callbacks of one health change's search fill: touches of items worn by another
// entity, touches of everything else, and whether the static world was struck. The lists keep
// their storage from one search to the next.
struct HealthChangeSearch {
    const HealthChangeViewCursor* source = nullptr;
    kj::Vector3<float> hitPoint;
    bool hasHit = false;
    kj::Array<HealthChangeHit> itemHits;
    kj::Array<HealthChangeHit> directHits;

    void begin(const HealthChangeViewCursor& row, const kj::Vector3<float>& point);
};

// The sweep's callback: a touch of the static world (a body of no entity of the physics view)
// counts as a hit; a touch of an entity (or of the item it wears) not yet affected, within the
// blast wave (from the change's position) and in the scene is listed. Always goes on.
bool collectSweepHit(HealthChangeSearch& search, const kj::PhysicsContext::CollisionInfo& info);
// The swing's callback: as the sweep's, but its own entity and the static world are passed over
// and the blast wave is measured from the touched entity's position.
bool collectOverlapHit(HealthChangeSearch& search, const kj::PhysicsContext::OverlapInfo& info);

// The pass over every active health change, with a generator seeded from the clock for the
// pass; or with the given one (the same draws, in the same order, for a given seed).
void updateHealthChanges(kj::EntityTransaction& transaction, float dt, EntityFactory& factory,
                         kj::PhysicsContext& physics, GameAudio& audio);
void updateHealthChanges(kj::EntityTransaction& transaction, float dt, EntityFactory& factory,
                         kj::PhysicsContext& physics, GameAudio& audio, kj::Random& random);

// The capsules of a weapon swing's trail samples first..end (hilt points, tip points), each
// sample two of them, at most kMostSwingCapsules, in physics space; bearer, when given, is the
// position of the weapon's bearer. Returns the count made; lastTip gets the last tip used.
int32_t buildSwingCapsules(const kj::Vector3<float>* hilts, const kj::Vector3<float>* tips, int32_t first,
                           int32_t end, const kj::Vector3<float>* bearer, kj::Vector3<float>* lastTip);
// The scratch store of the swing capsules of the calling thread, made once and reused.
const kj::PhysicsGeometry* const* swingCapsuleGeometries();
const kj::PhysicsContext::PhysicsPose* swingCapsulePoses();

// Fills the tick's Collision slot (this pass) and CollisionDamage slot
// (GameSystems::updateCollisionDamage).
void installCombatRules(TickRules& rules);
