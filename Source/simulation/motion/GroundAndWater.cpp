// The ground and water probe and the water pass (see CharacterMotion.h).
#include "simulation/combat/CollisionDamage.h"
#include "simulation/motion/CharacterMotion.h"

#include "data/components/ComponentTypes.h"
#include "engine/math/Geometry.h"
#include "engine/physics/PhysicsActor.h"
#include "engine/physics/PhysicsContext.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/factory/SpawnBounds.h"
#include "simulation/EntitySounds.h"
#include "simulation/PhysicsResults.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using V3 = kj::Vector3<float>;

constexpr int32_t kMostProbedBodies = 30;
// Squared, so the range test compares squared lengths and needs no square root.
constexpr float kProbeRadiusSquared = 40.0f * 40.0f;
constexpr uint32_t kWaterBodies = 0x10000u;
// Environment and Objects.
constexpr uint32_t kGroundMask = 0x18u;
// How far above the box's centre the ground ray starts.
constexpr float kGroundRayLead = 0.5f;

// A body in camera range, waiting to be sorted. The key is its squared distance to the player, not
// to the camera that admitted it. The row pointer refers into the physics view, so the list is
// emptied and refilled on each call.
struct Candidate {
    const shared::PhysicsViewCursor* row;
    float key;
};

// The body's velocity as the next step will have it: the last queued SetLinearVelocity, else the
// body's own; non-finite components count as 0.
V3 queuedVelocity(const kj::PhysicsContext& physics, const kj::PhysicsBody& body)
{
    V3 v = kj::getLinearVelocity(body);
    // Later commands overwrite earlier ones, so the last one queued for this body wins. Queued
    // impulses are not added in.
    for (const kj::PhysicsContext::ActorCommand& command : physics.queues.actorCommands)
        if (command.actor == &body && command.code == int32_t(kj::ActorCommandCode::SetLinearVelocity))
            v = command.vector;
    return V3(std::isfinite(v.x) ? v.x : 0.0f, std::isfinite(v.y) ? v.y : 0.0f, std::isfinite(v.z) ? v.z : 0.0f);
}

// The centroid of the convex polygon through the points (in no set order): taken round their
// mean by angle; the mean itself when they enclose no area.
kj::Vector2<float> polygonCentroid(kj::Array<kj::Vector2<float>>& points)
{
    // Needs at least one point, since the mean divides by the count. The caller's array is left
    // sorted.
    kj::Vector2<float> mean(0.0f, 0.0f);
    for (const kj::Vector2<float>& p : points)
        mean = mean + p;
    mean = mean * (1.0f / float(points.count()));
    // Walking the points by angle gives every triangle below the same winding, so their signed
    // areas add up instead of cancelling.
    std::sort(points.begin(), points.end(), [&mean](const kj::Vector2<float>& a, const kj::Vector2<float>& b) {
        return std::atan2(a.y - mean.y, a.x - mean.x) < std::atan2(b.y - mean.y, b.x - mean.x);
    });
    float area = 0.0f;
    kj::Vector2<float> sum(0.0f, 0.0f);
    for (int32_t i = 0; i < points.count(); ++i) {
        const kj::Vector2<float> a = points[i] - mean;
        const kj::Vector2<float> b = points[(i + 1) % points.count()] - mean;
        // Twice the signed area of the triangle mean, a, b. A repeated point gives 0 and so does
        // no harm, as when a box corner lies exactly on the sea and several edges report it. For a
        // square with corners at ±1 each c is 2 and the total 8, twice its area of 4.
        const float c = a.x * b.y - b.x * a.y;
        area += c;
        sum = sum + (a + b) * c;
    }
    if (std::fabs(area) <= 1e-6f)
        return mean;
    // Each triangle's centroid lies (a + b) / 3 from the mean; weighting by c and dividing by the
    // summed c gives the offset of the whole.
    return mean + sum * (1.0f / (3.0f * area));
}

// Tries the water volume, then the sea surface, then the ground, each writing groundHit under its
// own condition. It relies on groundHit being empty on entry, which clearGroundAndWater sees to at
// the end of the tick.
void probe(const shared::PhysicsViewCursor& row, kj::Maybe<float> sea, kj::PhysicsContext& physics)
{
    thread_local kj::Array<kj::Vector2<float>> crossings;
    PhysicsComponent& c = *row.physics;
    const TransformComponent& transform = *row.transform;
    const InstanceComponent& instance = *row.instance;
    const int32_t id = row.entity->m_id;

    const kj::OrientedBox box = computeModelBounds(transform, instance);
    const V3 b = box.center;
    V3 corners[8];
    // Bits 0, 1 and 2 of i pick the side along x, y and z, so corners one bit apart share an edge.
    for (int32_t i = 0; i < 8; ++i)
        corners[i] = b + box.axisX * (i & 1 ? box.halfExtents.x : -box.halfExtents.x) +
                     box.axisY * (i & 2 ? box.halfExtents.y : -box.halfExtents.y) +
                     box.axisZ * (i & 4 ? box.halfExtents.z : -box.halfExtents.z);
    // A corner exactly at sea level counts as above. Without a sea both stay false, which still
    // lets the ground ray run.
    bool below = false, above = false;
    V3 p = b;
    if (sea) {
        const float s = *sea;
        crossings.removeAll();
        for (const V3& corner : corners) {
            below = below || corner.z < s;
            above = above || corner.z >= s;
        }
        // The twelve edges: corners that differ in one bit.
        for (int32_t i = 0; i < 8; ++i)
            for (int32_t bit = 1; bit < 8; bit <<= 1) {
                // Each edge is taken once, from the end whose bit is clear.
                if (i & bit)
                    continue;
                V3 lo = corners[i], hi = corners[i | bit];
                if (lo.z > hi.z)
                    std::swap(lo, hi);
                // A level edge has no single crossing and would divide by zero.
                if (!(hi.z > lo.z))
                    continue;
                // Fraction of the way up the edge: from -1 to 3 with the sea at 0, t is 0.25.
                const float t = (s - lo.z) / (hi.z - lo.z);
                if (t >= 0.0f && t <= 1.0f)
                    crossings.append(kj::Vector2<float>(lo.x + (hi.x - lo.x) * t, lo.y + (hi.y - lo.y) * t));
            }
        // When the sea cuts the box, the water is probed at the middle of the cut, not at the
        // box's centre, which matters for a tilted body.
        if (!crossings.isEmpty()) {
            const kj::Vector2<float> centre = polygonCentroid(crossings);
            p = V3(centre.x, centre.y, s);
        }
    }

    // The water volume under the probe point.
    const float h = box.halfExtents.z;
    kj::PhysicsContext::CollisionInfo hit;
    bool hitWater = false;
    if (h > 0.0f && physics.raycastImpl(p + V3(0.0f, 0.0f, h), V3(0.0f, 0.0f, -2.0f * h), false, true, kWaterBodies,
                                        &hit, nullptr, &id, 1)) {
        c.groundHit = {hit.otherActor, hit.otherShape, hit.otherMaterialName, hit.point, hit.normal};
        // A water volume takes precedence over the sea, and waterSurfaceLevel is then left unset.
        hitWater = true;
    }
    // The sea surface.
    if (!hitWater && sea && below && above) {
        c.groundHit = {nullptr, nullptr, &groundWaterName(), p, V3(0.0f, 0.0f, 1.0f)};
        c.waterSurfaceLevel = *sea;
    }
    // The ground, unless the body lies wholly under the sea.
    if (!(below && !above)) {
        // A character whose next speed is under 0.001 counts as standing still, so a velocity
        // queued earlier this tick already ends the rest.
        const bool resting = row.characterMotion && c.body && queuedVelocity(physics, *c.body).length() < 0.001f;
        // Straight down from half a metre above the box's centre to half a metre below its
        // bottom: a turned body does not probe beside itself.
        const V3 from = b + V3(0.0f, 0.0f, kGroundRayLead);
        // With h = 0.9 the ray starts 0.5 above the centre and is 1.9 long, ending 1.4 below the
        // centre.
        const V3 d(0.0f, 0.0f, -(h + 0.5f + kGroundRayLead));
        // Ground replaces water only when it is higher: a seabed at -0.3 under a surface at 0
        // leaves the water as the hit.
        if (physics.raycastImpl(from, d, true, true, kGroundMask, &hit, &c.groundRaycastCacheIndex, &id, 1) &&
            (!c.groundHit.materialName || hit.point.z > c.groundHit.position.z)) {
            c.groundHit = {hit.otherActor, hit.otherShape, hit.otherMaterialName, hit.point, hit.normal};
            // A resting character keeps the point and normal saved while it last moved, while
            // actor, shape and material come from the new ray. A zero normal means nothing has
            // been saved yet.
            if (resting && c.restingGroundNormal.lengthSquared() > 0.0f) {
                c.groundHit.position = c.restingGroundPosition;
                c.groundHit.normal = c.restingGroundNormal;
            } else {
                c.restingGroundPosition = c.groundHit.position;
                c.restingGroundNormal = c.groundHit.normal;
            }
        }
    }
    // These two fields outlast the tick, as clearGroundAndWater does not reset them; a body that
    // is not probed keeps its last values. The sea surface has a material but no actor.
    if (c.groundHit.materialName) {
        c.groundMaterialName = *c.groundHit.materialName;
        c.hasGroundActor = c.groundHit.actor != nullptr;
    } else {
        c.groundMaterialName = kj::String();
        c.hasGroundActor = false;
    }
}

} // namespace

const kj::String& groundWaterName()
{
    // Static because ground hits store the address of this string.
    static const kj::String name("GroundWater");
    return name;
}

void updateGroundAndWater(float dt, kj::PhysicsContext& physics)
{
    if (dt <= 0.0f)
        return;
    thread_local kj::Array<Candidate> candidates;
    shared::PhysicsViewType& bodies = registeredView(shared::physicsView);

    // 1
    const shared::CameraViewType& cameras = registeredView(shared::cameraView);
    const V3 q = cameras.isEmpty() ? V3() : cameras[0].camera->camera.position;
    const shared::PlayerViewType& players = registeredView(shared::playerView);
    const V3 r = players.isEmpty() || !players[0].transform ? q : players[0].transform->position;
    const shared::WaterViewType& water = registeredView(shared::waterView);
    kj::Maybe<float> sea;
    if (!water.isEmpty())
        sea = water[0].water->waterLevel;

    // 2, 3
    candidates.removeAll();
    for (const shared::PhysicsViewCursor& row : bodies) {
        PhysicsComponent& c = *row.physics;
        if (!c.isInScene)
            continue;
        c.physicsHasBeenPreSimulated = true;
        kj::PhysicsBody* body = c.body.get();
        if (!body)
            continue;
        // The request is dropped only once there is a body to apply it to; until then it stays
        // pending.
        if (c.isKinematicDisabledRequested) {
            c.isKinematicDisabledRequested = false;
            kj::setKinematic(*body, false);
        }
        if (c.isDynamicOnTouch || c.isDynamicOnPickUpCarry || row.attachment || !row.instance)
            continue;
        const V3& position = row.transform->position;
        if ((position - q).lengthSquared() < kProbeRadiusSquared)
            candidates.append(Candidate{&row, (position - r).lengthSquared()});
    }
    // Stable, so bodies at equal distance keep the view's order when the list is cut off.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.key < b.key; });

    // 4
    const int32_t count = std::min(candidates.count(), kMostProbedBodies);
    for (int32_t i = 0; i < count; ++i)
        probe(*candidates[i].row, sea, physics);

    // 5: while the timer runs, the dynamic-on-touch bodies it touches wake.
    for (const shared::PhysicsViewCursor& row : bodies) {
        PhysicsComponent& c = *row.physics;
        if (!(c.propagateDynamicStateOnTouchTimer > 0.0f))
            continue;
        // Runs before the countdown, so even a timer shorter than dt takes effect for one tick.
        propagateDynamicOnTouch(c, physics);
        c.propagateDynamicStateOnTouchTimer -= dt;
        if (c.propagateDynamicStateOnTouchTimer <= 0.0f) {
            c.propagateDynamicStateOnTouchTimer = 0.0f;
            for (const auto& entry : c.namedShapes)
                if (entry.value)
                    physics.setShapeFilterData(entry.value.get(), c.filterGroup, c.filterMask,
                                               uint32_t(row.entity->m_id), uint32_t(c.familyId));
        }
    }
}

// Must come after everything that reads the tick's hits, and before the next probe, which compares
// its ground ray with whatever groundHit holds.
void clearGroundAndWater()
{
    for (const shared::PhysicsViewCursor& row : registeredView(shared::physicsView)) {
        row.physics->groundHit = PhysicsComponent::GroundHit();
        row.physics->waterSurfaceLevel = kj::Maybe<float>();
    }
}

void playWaterSplash(float dt, GameSystemContext& context, float introWakeUpTime)
{
    // 1
    const shared::WaterViewType& water = registeredView(shared::waterView);
    // Without water the level is the lowest float, beneath every body.
    const float level = water.isEmpty() ? -std::numeric_limits<float>::max() : water[0].water->waterLevel;
    const shared::TransitionViewType& transitions = registeredView(shared::transitionView);
    const float volume = transitions.isEmpty() ? 1.0f : transitions[0].screenTransition->masterIntensity;

    // 2
    for (const shared::PhysicsViewCursor& row : registeredView(shared::physicsView)) {
        PhysicsComponent& c = *row.physics;
        if (!c.isDynamic || c.isDynamicOnTouch || c.isDynamicOnPickUpCarry || !(c.mass > 0.0f) || !row.instance ||
            row.attachment)
            continue;
        const float f = computeSubmergedFraction(*row.transform, c, *row.instance, level);
        c.waterTime = f > 0.0f ? c.waterTime + dt : 0.0f;
        // Raising waterTime to 0.2 marks the splash as done until the body leaves the water
        // completely. A body that takes 0.2 s or longer to get more than a tenth under makes no
        // splash.
        if (c.waterTime < 0.2f && f > 0.1f) {
            c.waterTime = 0.2f;
            if (row.eventSound && context.audio && context.random)
                playEventSound(kj::String("Splash"), volume, *row.eventSound, &c, row.inventory, row.transform,
                               *context.audio, *context.random);
        }
        if (row.characterMotion)
            row.characterMotion->submergedAmount = f;
        kj::PhysicsBody* body = c.body.get();
        if (f > 0.0f) {
            if (body)
                kj::setDamping(*body, 2.0f, 2.0f);
        } else {
            if (body)
                kj::setDamping(*body, c.linearDamping, c.angularDamping);
            // Reset only when fully out, so a body that rises to between 0 and 0.65 resumes
            // bobbing where it left off.
            c.swimTime = 0.0f;
        }
        if (!(f > 0.65f))
            continue;
        c.swimTime += dt;
        float k = 2.0f;
        if (row.playerControl) {
            k = 1.8f;
        } else if (introWakeUpTime <= 0.0f) {
            k = 2.0f;
        } else if (row.entity->m_name.contains("Crate") || row.entity->m_name.contains("Barrel") ||
                   row.characterMotion) {
            // Full lift up to 74 s, none from 90 s, and a straight line over the 16 s between: at
            // 82 s s is 0.5 and k is 1.
            const float s = introWakeUpTime <= 74.0f   ? 1.0f
                            : introWakeUpTime >= 90.0f ? 0.0f
                                                       : 1.0f - (introWakeUpTime - 74.0f) * 0.0625f;
            k = 2.0f * s;
        }
        if (const StaminaComponent* stamina = row.stamina) {
            const float left = stamina->stamina - stamina->maxStaminaSpent - stamina->staminaSpent;
            if (left <= 0.0f) {
                k *= 0.7f;
            } else {
                const float half = (stamina->stamina - stamina->maxStaminaSpent) / 2.0f;
                // Lift fades over the lower half of the usable stamina. With stamina 100,
                // maxStaminaSpent 20 and staminaSpent 70, left is 10 and half 40, so the factor is
                // 0.8875. As left is positive here, half is too whenever the division runs.
                if (left < half)
                    k *= 0.85f + 0.15f * left / half;
            }
        }
        if (!body || !context.physics)
            continue;
        kj::Array<kj::PhysicsContext::ActorCommand>& commands = context.physics->queues.actorCommands;
        const float pull = row.characterMotion ? context.characterGravity : context.bodyGravity;
        // Lift balances the pull when k * f is 1.5 (29.43 / 19.62): at f = 0.75 for k = 2, and at
        // about 0.83 for the player's 1.8. Out of stamina, k falls to 1.26 or 1.4 and even f = 1
        // is too little. The factor dt turns the force into this tick's impulse.
        const float lift = k * f * c.mass * 19.62f * (pull / kWaterLiftGravity) * dt;
        commands.append({int32_t(kj::ActorCommandCode::AddImpulse), body, V3(0.0f, 0.0f, lift), kj::Quaternion()});
        if (!row.characterMotion) {
            // The sine is mapped to 0..1, so bobbing only ever pushes up, adding at most 1 m/s² in
            // a cycle of about 3.1 s.
            const float bob = (std::clamp(std::sin(2.0f * c.swimTime), -1.0f, 1.0f) + 1.0f) / 2.0f;
            commands.append({int32_t(kj::ActorCommandCode::AddImpulse), body, V3(0.0f, 0.0f, bob * dt * c.mass),
                             kj::Quaternion()});
        }
    }
}
