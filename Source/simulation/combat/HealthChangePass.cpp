/*
 * Applies the active health changes of a tick to whatever they touch. For each row
 * updateHealthChanges looks for victims in one of three ways: a sweep of a query shape, overlaps
 * along a weapon swing, or a fixed target or body contact. Sweeps and overlaps only collect hits
 * into a per-thread HealthChangeSearch through collectSweepHit and collectOverlapHit; the hits are
 * applied after the query has returned. The search also carries hasHit and hitPoint, which decide
 * whether and where impact spawns fire and whether the source dies or is disabled. Timers and the
 * sweep pose are updated at the end of each row for the next pass.
 */
#include "simulation/combat/HealthChangePass.h"

#include "data/SpawnEntityInfo.h"
#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/math/Random.h"
#include "engine/physics/PhysicsActor.h"
#include "engine/physics/PhysicsGeometry.h"
#include "engine/physics/PhysicsGeometryQuery.h"
#include "engine/physics/PhysicsSpace.h"
#include "engine/sound/GameAudio.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/factory/EntityFactory.h"
#include "simulation/WorldBubbleImpl.h"
#include "simulation/WorldTick.h"
#include "simulation/combat/CollisionDamage.h"
#include "simulation/combat/HealthChanges.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

float length(const kj::Vector3<float>& v) noexcept { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// The capsules of a swing, made once per thread.
struct SwingScratch {
    // The pointers are taken only after all capsules exist, and the reserve keeps the vector from
    // moving them. Growing it later would leave pointers dangling, so only halfHeight is changed
    // afterwards.
    SwingScratch()
    {
        capsules.reserve(kMostSwingCapsules);
        for (int32_t i = 0; i < kMostSwingCapsules; ++i)
            capsules.emplace_back(kSwingCapsuleRadius, 0.0f);
        for (int32_t i = 0; i < kMostSwingCapsules; ++i)
            pointers[i] = &capsules[size_t(i)];
    }
    std::vector<kj::CapsuleGeometry> capsules;
    const kj::PhysicsGeometry* pointers[kMostSwingCapsules];
    kj::PhysicsContext::PhysicsPose poses[kMostSwingCapsules];
};

// Each thread has its own capsules and poses, so a build and the query that reads it must run on
// the same thread.
SwingScratch& swingScratch()
{
    thread_local SwingScratch scratch;
    return scratch;
}

// The search of the calling thread, its lists kept from one health change to the next.
HealthChangeSearch& threadSearch()
{
    thread_local HealthChangeSearch search;
    return search;
}

// The victim of a touch of entity row: the bearer of a worn item, else the entity.
int32_t victimOf(const shared::PhysicsViewCursor& row) noexcept
{
    return row.item && row.item->parentId != -1 ? row.item->parentId : row.entity->m_id;
}

// The two lists fix the order of application: hits on worn items are applied before hits on bodies
// themselves.
void listHit(HealthChangeSearch& search, const shared::PhysicsViewCursor& row, const HealthChangeHit& hit)
{
    (victimOf(row) == row.entity->m_id ? search.directHits : search.itemHits).append(hit);
}

// Moves from halfway towards to along the shorter arc.
kj::Quaternion halfway(const kj::Quaternion& from, const kj::Quaternion& to) noexcept
{
    // Rounding can push the dot product of two unit quaternions slightly past 1, where acos would
    // give NaN.
    const float k = std::clamp(kj::dot(from, to), -1.0f, 1.0f);
    const float theta = std::acos(k);
    // For nearly equal orientations the sine below approaches zero, so the division is avoided and
    // from is good enough.
    if (!(theta > 1e-4f))
        return from;
    // At theta of 90 degrees both weights are about 0.707, an equal mix of the two.
    const float weight = std::sin(theta * 0.5f) / std::sin(theta);
    // A quaternion and its negative are the same rotation; flipping to when the dot product is
    // negative picks the shorter way round.
    const float sign = k < 0.0f ? -1.0f : 1.0f;
    return kj::Quaternion(weight * from.x + sign * weight * to.x, weight * from.y + sign * weight * to.y,
                          weight * from.z + sign * weight * to.z, weight * from.w + sign * weight * to.w)
        .normalized();
}

void fireImpactSpawns(const HealthChangeViewCursor& row, const kj::Vector3<float>& hitPoint, EntityFactory& factory)
{
    HealthChangeComponent& change = *row.healthChange;
    if (!change.impactSpawns)
        return;
    const TransformComponent& transform = *row.transform;
    for (const SpawnEntityInfo& spawn : *change.impactSpawns) {
        // Copied so that the shared list keeps its own values while originators and placement are
        // filled in.
        SpawnEntityInfo info = spawn;
        // The physical originator is the entity that hit, such as a projectile, while the logical
        // originator is taken over from the health change.
        info.physicalOriginatorId = row.entity->m_id;
        info.physicalOriginatorPosition = transform.position;
        info.logicalOriginatorId = change.logicalOriginatorId;
        info.logicalOriginatorPosition = change.logicalOriginatorPosition;
        info.logicalOriginatorFactions = change.logicalOriginatorFactions;
        info.placeRelativeTo(hitPoint, transform.orientation, transform.scale);
        const SpawnRegistration registration = factory.addSpawnInfo(info);
        if (registration.entityId >= 0)
            factory.enqueueSpawn(info, registration);
    }
    // Impact spawns fire once: a change that stays active and hits again later spawns nothing
    // more.
    change.impactSpawns = nullptr;
}

} // namespace

// Must be called before each row's query, or hits of the previous row would be applied again. Only
// the address of row is kept, so the row has to outlive the search's use of it.
void HealthChangeSearch::begin(const HealthChangeViewCursor& row, const kj::Vector3<float>& point)
{
    source = &row;
    hitPoint = point;
    hasHit = false;
    itemHits.removeAll();
    directHits.removeAll();
}

bool collectSweepHit(HealthChangeSearch& search, const kj::PhysicsContext::CollisionInfo& info)
{
    if (!info.otherActor)
        return true;
    const shared::PhysicsViewCursor* row = registeredView(shared::physicsView).find(kj::getPhysicsId(*info.otherActor));
    if (!row) {
        // An actor without a row in the physics view has no victim to offer, but it still counts
        // as an impact: spawns fire and dieOnImpact takes effect.
        search.hasHit = true;
        return true;
    }
    const HealthChangeComponent& change = *search.source->healthChange;
    // The bearer is tested for a worn item, so someone already affected is not listed again
    // through their equipment.
    if (change.affectedEntities.contains(victimOf(*row)))
        return true;
    // A negative speed switches the distance limit off. With a wave at distance 2, a hit 3 away is
    // skipped and can be found again once the wave has reached it.
    if (change.blastWaveSpeed >= 0.0f &&
        length(info.point - search.source->transform->position) > change.blastWaveCurrentDistance)
        return true;
    if (!row->physics->isInScene)
        return true;
    listHit(search, *row, HealthChangeHit{info.otherActor, info.otherShape, info.point});
    return true;
}

// Differs from the sweep in three ways: the source itself is skipped, an actor without a row is no
// impact, and the blast distance is measured to the victim's position, because an overlap gives no
// contact point.
bool collectOverlapHit(HealthChangeSearch& search, const kj::PhysicsContext::OverlapInfo& info)
{
    if (!info.otherActor)
        return true;
    const int32_t id = kj::getPhysicsId(*info.otherActor);
    if (id == search.source->entity->m_id)
        return true;
    const shared::PhysicsViewCursor* row = registeredView(shared::physicsView).find(id);
    if (!row)
        return true;
    const HealthChangeComponent& change = *search.source->healthChange;
    if (change.affectedEntities.contains(victimOf(*row)))
        return true;
    if (change.blastWaveSpeed >= 0.0f &&
        length(row->transform->position - search.source->transform->position) > change.blastWaveCurrentDistance)
        return true;
    if (!row->physics->isInScene)
        return true;
    // The search's current hit point takes the place of a contact point; for swings applyHits
    // later moves it onto the shape.
    listHit(search, *row, HealthChangeHit{info.otherActor, info.otherShape, search.hitPoint});
    return true;
}

// Makes two capsules for each trail sample, one along the blade and one below it, and returns
// their number. Samples that no longer fit as a pair are left out, and lastTip is written only
// when at least one sample was used.
int32_t buildSwingCapsules(const kj::Vector3<float>* hilts, const kj::Vector3<float>* tips, int32_t first,
                           int32_t end, const kj::Vector3<float>* bearer, kj::Vector3<float>* lastTip)
{
    SwingScratch& scratch = swingScratch();
    int32_t count = 0;
    for (int32_t i = std::max(first, 0); i < end && count + 2 <= kMostSwingCapsules; ++i) {
        kj::Vector3<float> h = hilts[i];
        const kj::Vector3<float>& t = tips[i];
        float e = 0.1f;
        if (bearer) {
            // With a bearer the segment starts on the bearer's vertical axis instead of at the
            // hilt, so the space between body and blade is covered too.
            h.x = bearer->x;
            h.y = bearer->y;
            // Lowers the tip of the second capsule to 0.1 above the bearer's position, but by at
            // least 0.1. A tip at height 1.5 over a bearer at 0 gives 1.4, which puts the lower
            // end at 0.1.
            e = std::max(t.z - (bearer->z + 0.1f), 0.1f);
        }
        const kj::Vector3<float> ends[2][2] = {{h, t},
                                               {kj::Vector3<float>(h.x, h.y, h.z - 0.1f),
                                                kj::Vector3<float>(t.x, t.y, t.z - e)}};
        for (const auto& segment : ends) {
            float halfHeight = 0.0f;
            // Both ends go through exchangeAxes because the query works in the physics axes. The
            // half height comes out of the same call and must be stored with its pose.
            scratch.poses[count] =
                kj::transformFromSegment(kj::exchangeAxes(segment[0]), kj::exchangeAxes(segment[1]), &halfHeight);
            scratch.capsules[size_t(count)].halfHeight = halfHeight;
            ++count;
        }
        if (lastTip)
            *lastTip = t;
    }
    return count;
}

// Geometries and poses describe the last buildSwingCapsules of this thread, and only the first
// entries up to its returned count are current.
const kj::PhysicsGeometry* const* swingCapsuleGeometries() { return swingScratch().pointers; }
const kj::PhysicsContext::PhysicsPose* swingCapsulePoses() { return swingScratch().poses; }

// Uses a fresh random generator for this call; the overload below takes one from the caller.
void updateHealthChanges(kj::EntityTransaction& transaction, float dt, EntityFactory& factory,
                         kj::PhysicsContext& physics, GameAudio& audio)
{
    kj::Random random;
    updateHealthChanges(transaction, dt, factory, physics, audio, random);
}

void updateHealthChanges(kj::EntityTransaction& transaction, float dt, EntityFactory& factory,
                         kj::PhysicsContext& physics, GameAudio& audio, kj::Random& random)
{
    HealthChangeViewType& changes = healthChangeView();
    shared::TransformViewType& transforms = registeredView(shared::transformView);
    shared::PhysicsViewType& bodies = registeredView(shared::physicsView);
    HealthChangeSearch& search = threadSearch();
    HealthChangeSearch* searching = &search;
    const kj::PhysicsContext::SweepCallback onSweep = [searching](const kj::PhysicsContext::CollisionInfo& info) {
        return collectSweepHit(*searching, info);
    };
    const kj::PhysicsContext::OverlapCallback onOverlap = [searching](const kj::PhysicsContext::OverlapInfo& info) {
        return collectOverlapHit(*searching, info);
    };

    // The count is read again on each pass, since applying a change may alter the view while the
    // loop runs.
    for (int32_t index = 0; index < changes.count(); ++index) {
        // A copy: applying a change may commit (a dropped item) and move the rows.
        const HealthChangeViewCursor row = changes[index];
        HealthChangeComponent& change = *row.healthChange;
        const TransformComponent& transform = *row.transform;
        const int32_t ownId = row.entity->m_id;
        if (!change.isActive)
            continue;
        // The wave grows before the search, so this tick's hits are measured against its new
        // radius.
        change.blastWaveCurrentDistance += dt * change.blastWaveSpeed;
        // The first pass has no stored pose, so the sweep starts from the transform's previous
        // one.
        if (!change.hasSweepPose) {
            change.lastSweepPosition = transform.previousPosition;
            change.lastSweepOrientation = transform.previousOrientation;
        }
        search.begin(row, transform.position);

        auto applyHits = [&](bool isSwing) {
            for (const kj::Array<HealthChangeHit>* list : {&search.itemHits, &search.directHits})
                for (const HealthChangeHit& hit : *list) {
                    kj::Vector3<float> point = hit.point;
                    // Swing hits share a rough point such as the blade tip. If it lies outside the
                    // shape that was hit, the nearest point on that shape is used instead.
                    if (isSwing && hit.shape) {
                        kj::Vector3<float> nearest;
                        if (kj::pointDistance(*hit.shape, hit.point, &nearest) > 0.0f)
                            point = nearest;
                    }
                    // Overwritten hit by hit, so the impact spawns below appear at the last hit
                    // that was tried.
                    search.hitPoint = point;
                    if (applyHealthChange(transaction, kj::getPhysicsId(*hit.actor), row, point, factory, physics,
                                          audio, random))
                        search.hasHit = true;
                }
        };

        // The order of the branches is a priority: a query shape wins over a weapon swing, and
        // target or contacts are used only when neither is present.
        if (change.sensorQueryShape.geometry) {
            const kj::Vector3<float> d = transform.position - change.lastSweepPosition;
            const float distance = length(d);
            // Without movement there is nothing to normalise; any unit vector will do for a sweep
            // of length 0, and the division by zero is avoided.
            const kj::Vector3<float> direction = distance > 0.0f ? d * (1.0f / distance) : kj::Vector3<float>(1, 0, 0);
            // A sweep takes a single orientation for its whole length, so the one halfway between
            // start and end is used. The stored value is replaced by the current orientation at
            // the end of the row.
            change.lastSweepOrientation = halfway(change.lastSweepOrientation, transform.orientation);
            physics.batchSweep(change.sensorQueryShape, change.lastSweepPosition, change.lastSweepOrientation,
                               direction, distance, onSweep);
            applyHits(false);
        } else if (change.isWeaponSwing) {
            // An item with a damage radius also hits around its own position, in addition to the
            // trail below. Both overlaps add to the same lists.
            if (row.item && row.item->damageRadius > 0.0f) {
                const kj::SphereGeometry sphere(row.item->damageRadius);
                const kj::PhysicsGeometry* geometry = &sphere;
                const kj::PhysicsContext::PhysicsPose pose{kj::exchangeAxes(transform.position), kj::Quaternion()};
                search.hitPoint = transform.position;
                physics.batchOverlap(&geometry, &pose, 1, onOverlap);
            }
            // The trail's overlap comes second because it moves hitPoint to the last blade tip;
            // hits listed by the sphere keep the item's position.
            if (row.weaponTrail) {
                const WeaponTrail& trail = row.weaponTrail->weaponTrail;
                const shared::TransformViewCursor* bearer =
                    row.item && row.item->parentId != -1 ? transforms.find(row.item->parentId) : nullptr;
                kj::Vector3<float> lastTip = search.hitPoint;
                const int32_t count =
                    buildSwingCapsules(trail.pointsA, trail.pointsB, trail.firstSample, trail.sampleEnd,
                                       bearer ? &bearer->transform->position : nullptr, &lastTip);
                if (count > 0) {
                    search.hitPoint = lastTip;
                    physics.batchOverlap(swingCapsuleGeometries(), swingCapsulePoses(), count, onOverlap);
                }
            }
            applyHits(true);
        } else {
            int32_t candidate = -1;
            kj::Vector3<float> point = transform.position;
            // A fixed target needs no contact. If it has no transform row, the point stays at the
            // source's own position.
            if (change.targetId != -1) {
                candidate = change.targetId;
                if (const shared::TransformViewCursor* target = transforms.find(candidate))
                    point = target->transform->position;
            } else if (row.physics && row.physics->body) {
                const kj::PhysicsContext::ContactRange contacts = physics.findContacts(row.physics->body.get());
                // Stops at the first contact that yields a candidate, so this branch affects at
                // most one entity per pass.
                for (auto it = contacts.first; it != contacts.second && candidate == -1; ++it) {
                    const kj::PhysicsContext::CollisionInfo& contact = it->second;
                    if (!contact.otherActor)
                        continue;
                    const int32_t id = kj::getPhysicsId(*contact.otherActor);
                    const shared::PhysicsViewCursor* other = bodies.find(id);
                    if (!other) {
                        // Touching an actor that has no row is an impact without a victim, and the
                        // search for a candidate goes on.
                        search.hasHit = true;
                        continue;
                    }
                    // For an amount of 0 or less the bearer of a worn item decides whether the
                    // contact was already affected; for a positive amount it is the touched entity
                    // itself.
                    const int32_t victim = change.amount <= 0.0f ? victimOf(*other) : id;
                    if (change.affectedEntities.contains(victim) || !other->physics->isInScene)
                        continue;
                    candidate = id;
                    point = contact.point;
                }
            }
            search.hitPoint = point;
            if (candidate != -1 &&
                applyHealthChange(transaction, candidate, row, point, factory, physics, audio, random))
                search.hasHit = true;
        }

        if (search.hasHit) {
            // Comes before the source is killed or removed, since the spawns take its id, position
            // and orientation.
            fireImpactSpawns(row, search.hitPoint, factory);
            if (change.dieOnImpact) {
                if (row.health) {
                    // An entity with health dies by taking its full health as damage, with
                    // invulnerability lifted so that this counts. One without health is removed
                    // directly.
                    row.health->healthDamageTaken = row.health->health;
                    row.health->invulnerable = false;
                } else {
                    factory.removeEntity(transaction, ownId);
                }
            } else if (change.disableOnImpact) {
                // Reached only when dieOnImpact is not set, which takes precedence.
                change.isActive = false;
            }
        }

        // Counted down after the hits, so a change with an expiration time of 0 still works for
        // one pass.
        change.expirationTime -= dt;
        if (change.expirationTime < 0.0f)
            change.isActive = false;
        // The countdown runs only while someone is listed as affected. With a delay of 0 or less
        // it does not run at all.
        if (change.persistentRefreshDelay > 0.0f && change.affectedEntities.count() > 0)
            change.secondsToRefresh -= dt;
        if (change.secondsToRefresh < 0.0f) {
            // Emptying the list lets the same victims be affected again; the list of sounded
            // materials starts over with it.
            change.affectedEntities.clear();
            change.soundedMaterials.removeAll();
            change.secondsToRefresh = change.persistentRefreshDelay;
        }
        // The next sweep starts where this one ended, which leaves no gap between ticks.
        change.lastSweepPosition = transform.position;
        change.lastSweepOrientation = transform.orientation;
        change.hasSweepPose = true;
    }
}

void installCombatRules(TickRules& rules)
{
    rules[TickRule::Collision] = [](TickContext& tick) {
        WorldBubble::Impl& world = tick.world;
        // The pass needs a transaction, a factory and a physics scene; the tick is skipped if one
        // of them is missing.
        if (!tick.transaction || !world.entityFactory || !world.physics || !world.physics->hasScene())
            return;
        // Used when neither the world nor the factory has audio, because updateHealthChanges takes
        // a reference and cannot be given null.
        static GameAudio silent;
        GameAudio* audio = world.audio ? world.audio : world.entityFactory->audio;
        updateHealthChanges(*tick.transaction, tick.dt, *world.entityFactory, *world.physics, audio ? *audio : silent);
    };
    // Needs no transaction or factory, so collision damage can run in a tick where the rule above
    // is skipped.
    rules[TickRule::CollisionDamage] = [](TickContext& tick) {
        if (tick.world.physics && tick.world.physics->hasScene())
            GameSystems::updateCollisionDamage(tick.dt, *tick.world.physics);
    };
}
