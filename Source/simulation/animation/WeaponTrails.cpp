/*
 * Spawns the effects of weapon trails, records the blade's path as samples and ages them out. The
 * live samples are those from firstSample up to sampleEnd, oldest first: addWeaponTrailSample
 * appends at the end in pairs, and updateWeaponTrailAnimation moves the start forward. Sampling
 * comes before aging within a frame, because new samples get ages that count on the frame's dt
 * being added afterwards. hitTestedEnd is an index into the same arrays and has to move whenever
 * the samples do.
 */
#include "simulation/animation/WeaponTrails.h"

#include "data/SpawnEntityInfo.h"
#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/math/Quaternion.h"
#include "game/SharedViews.h"
#include "game/factory/EntityFactory.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

using Point = kj::Vector3<float>;

// The spline at its middle, which reduces to (9 x (p1 + p2) - p0 - p3) / 16. Evenly spaced points
// 0, 1, 2 and 3 give 1.5.
Point catmullRomHalfway(const Point& p0, const Point& p1, const Point& p2, const Point& p3)
{
    return (p1 * 2.0f + (p2 - p0) * 0.5f + (p0 * 2.0f - p1 * 5.0f + p2 * 4.0f - p3) * 0.25f +
            (p1 * 3.0f - p0 - p2 * 3.0f + p3) * 0.125f) *
           0.5f;
}

void moveSample(WeaponTrail& trail, int32_t to, int32_t from)
{
    trail.pointsA[to] = trail.pointsA[from];
    trail.pointsB[to] = trail.pointsB[from];
    trail.ages[to] = trail.ages[from];
}

} // namespace

void spawnWeaponTrailEffects(kj::EntityTransaction& transaction, EntityFactory& factory)
{
    for (const shared::WeaponTrailViewCursor& row : shared::weaponTrailView) {
        WeaponTrailComponent& trail = *row.weaponTrail;
        if (!trail.spawns)
            continue;
        for (const SpawnEntityInfo& info : *trail.spawns) {
            // The list entries are const, so the originators and the placement on the weapon go
            // into a copy.
            SpawnEntityInfo copy(info);
            copy.setOriginators(row.entity->m_id, *row.transform, row.faction);
            copy.placeRelativeTo(row.transform->position, row.transform->orientation, row.transform->scale);
            if (kj::Entity* effect = factory.spawn(transaction, copy))
                trail.particleIds.append(effect->m_id);
        }
        // Releasing the list is what makes this happen once per weapon. An entry whose spawn
        // returned null is not tried again.
        trail.spawns.reset();
    }
}

void addWeaponTrailSample(WeaponTrailComponent& trail, const TransformComponent& weapon, float step, float frameTime)
{
    WeaponTrail& w = trail.weaponTrail;
    constexpr int32_t kMax = WeaponTrail::kMaxSamples;
    // Once every sample has expired, writing starts over at index 0 and the whole buffer is free
    // again.
    if (w.firstSample >= w.sampleEnd) {
        w.firstSample = 0;
        w.sampleEnd = 0;
        w.hitTestedEnd = 0;
    }
    if (kMax - w.sampleEnd < 2) {
        // Full: the two oldest samples go and the rest move down to index 0. With a single live
        // sample left, only that one goes: the trail never ends before its start.
        w.firstSample = std::min(w.firstSample + 2, w.sampleEnd);
        const int32_t shift = w.firstSample;
        // Copying upwards from the lowest index is needed because the ranges overlap: each source
        // is read before it is overwritten.
        for (int32_t i = shift; i < w.sampleEnd; ++i)
            moveSample(w, i - shift, i);
        w.sampleEnd -= shift;
        w.firstSample = 0;
        w.hitTestedEnd = std::max(w.hitTestedEnd - shift, 0);
    }

    // Each call fills two slots: k + 1 holds the blade as it is now, and k a point between it and
    // the previous blade at k - 1. Neither is live until sampleEnd moves past them.
    const int32_t k = w.sampleEnd;
    const float halfLength = trail.length * 0.5f;
    // With startOffset 0.5, length 1 and scale 2 the base lies at z 0 and the tip at z 2.
    const Point base{0.0f, 0.0f, (trail.startOffset - halfLength) * weapon.scale};
    const Point tip{0.0f, 0.0f, (trail.startOffset + halfLength) * weapon.scale};
    w.pointsA[k + 1] = weapon.position + kj::rotate(weapon.orientation, base);
    w.pointsB[k + 1] = weapon.position + kj::rotate(weapon.orientation, tip);

    const int32_t live = k - w.firstSample;
    if (live >= 1) {
        w.pointsA[k] = (w.pointsA[k - 1] + w.pointsA[k + 1]) * 0.5f;
        w.pointsB[k] = (w.pointsB[k - 1] + w.pointsB[k + 1]) * 0.5f;
    } else {
        w.pointsA[k] = w.pointsA[k + 1];
        w.pointsB[k] = w.pointsB[k + 1];
    }
    // From an empty trail with frameTime 0.03 and step 0.01, three calls on a moving blade give
    // the ages 0.06 and 0.05, then 0.04 and 0.03, then 0.02 and 0.01.
    w.ages[k] = live < 2 ? 2.0f * frameTime : w.ages[k - 1] - step;
    w.ages[k + 1] = w.ages[k] - step;

    if (live >= 2) {
        // The sample before the last is smoothed onto the curve through its neighbours.
        const int32_t i0 = std::max(k - 5, 0);
        const int32_t i1 = std::max(k - 3, 0);
        w.pointsA[k - 2] = catmullRomHalfway(w.pointsA[i0], w.pointsA[i1], w.pointsA[k - 1], w.pointsA[k + 1]);
        w.pointsB[k - 2] = catmullRomHalfway(w.pointsB[i0], w.pointsB[i1], w.pointsB[k - 1], w.pointsB[k + 1]);
    }
    // A blade that has not moved adds nothing.
    constexpr float kStill = std::bit_cast<float>(0x358637BEu);
    // Both ends must be still, so a blade turning about its base is recorded. Returning before
    // sampleEnd moves lets the next call overwrite this pair.
    if (live >= 1 && (w.pointsA[k] - w.pointsA[k - 1]).lengthSquared() < kStill &&
        (w.pointsB[k] - w.pointsB[k - 1]).lengthSquared() < kStill)
        return;
    w.sampleEnd += 2;
}

void updateWeaponTrailAnimation(float dt)
{
    if (dt == 0.0f)
        return;
    for (const shared::WeaponTrailViewCursor& row : shared::weaponTrailView) {
        WeaponTrailComponent& trail = *row.weaponTrail;
        WeaponTrail& w = trail.weaponTrail;
        for (int32_t i = w.firstSample; i < w.sampleEnd; ++i) {
            // The age is tested before dt is added. With duration 0.2 and dt 0.03, a sample aged
            // 0.19 is capped at 0.2 now and dropped by the next call.
            if (!(trail.duration > w.ages[i]))
                w.firstSample += 1;
            w.ages[i] = std::min(w.ages[i] + dt, trail.duration);
        }
        // The trail's effects emit only while the weapon is in use.
        for (int32_t id : trail.particleIds) {
            // Effects are looked up by id each time, so one that no longer exists is just passed
            // over.
            kj::Entity* effect = kj::EntityDatabase::findEntity(id);
            if (ParticleComponent* particle = effect ? effect->getComponent<ParticleComponent>() : nullptr)
                particle->setEmittersActive(row.item->isInUse);
        }
    }
}
