/*
 * Works out which phase of the day runs, whether a cycled entity is active and how swarm motion
 * varies with distance, and registers the fields of the components and their records for
 * reflection. The calculations are const and read only their arguments and the component's fields,
 * so they can be called in any order; onLoaded is the one method that changes a field. Times come
 * in as a world day plus an hour, while distances are turned into fractions that blend a near and
 * a far value. A member left out of its registration list is not reflected, although copies still
 * carry it.
 */
#include "data/components/AbilityComponents.h"

#include "data/PersistentEntityData.h"
#include "engine/io/Log.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"

#include <algorithm>
#include <cmath>

namespace {

// Where value lies from `from` to `to`, clamped to [0, 1]; 0 for a band without width (or one
// that is not a number), where the division would be by zero.
float bandFraction(float value, float from, float to)
{
    // Reversed bounds work as well, because the signs cancel: from 2 to 1, a value of 1.5 gives
    // -0.5 / -1 = 0.5.
    const float width = to - from;
    if (width == 0.0f)
        return 0.0f;
    const float fraction = (value - from) / width;
    // Written as a negation so that a fraction that is not a number also ends here; a plain
    // "fraction <= 0" would let it through to std::min.
    if (!(fraction > 0.0f))
        return 0.0f;
    return std::min(fraction, 1.0f);
}

// Whether hour lies in the range (from, to): from <= hour < to, past midnight when from > to.
bool isHourInRange(const kj::Vector2<float>& range, float hour)
{
    // Equal bounds take this branch and admit no hour, since no hour is both at or after 8 and
    // before 8.
    if (range.x <= range.y)
        return range.x <= hour && hour < range.y;
    // For (22, 6), 23 passes the first test and 3 the second, while 12 fails both.
    return hour >= range.x || hour < range.y;
}

} // namespace

// The declared destructors leave these four records without implicit move operations, so moving
// one copies its strings and arrays.
FormationSlot::~FormationSlot() = default;
RequiredTemplateInArea::~RequiredTemplateInArea() = default;
CharacterTransformation::~CharacterTransformation() = default;
Phase::~Phase() = default;

// Lays the phases end to end as one repeating period, anchored at the last phase's start on day 0,
// and walks to the one that contains the given time. For phases at 6 and 18, day 1 at 5:00 is hour
// 29, which is 11 hours after 18; the last phase lasts 12, so index 1 is running. An hour later
// the offset is 12, which uses that phase up and moves on to index 0.
int32_t PhaseComponent::runningPhase(int32_t worldDay, float hour) const
{
    const int32_t count = phases.count();
    // Must come first: an empty list would otherwise lead to a remainder by zero and to index -1.
    if (count == 0)
        return -1;
    // A lone phase ignores the time altogether. Without this exit, one that starts at 6 would give
    // -1 at 5:00 on day 0.
    if (count == 1)
        return 0;

    // Hours from the start of phase k to the start of the one after it: on the same day when
    // that start is later, else on the following day.
    auto stepAfter = [&](int32_t k) {
        double step = double(phases[(k + 1) % count].startTime) - double(phases[k].startTime);
        // fmod keeps the sign of its first operand, so 18 to 6 is -12 and becomes 12 after adding
        // 24. Two equal starts give 0 and so a full 24 hours. The negated test also sends a step
        // that is not a number through here, and it stays that way until the check on period.
        if (!(step > 0.0)) {
            step = std::fmod(step, 24.0);
            if (step <= 0.0)
                step += 24.0;
        }
        return step;
    };
    // The period need not be one day: starts of 6, 18 and 12 give steps of 12, 18 and 18 hours, 48
    // in all. That is why the offset below is reduced by period and not by 24.
    double period = 0.0;
    for (int32_t k = 0; k < count; ++k)
        period += stepAfter(k);
    // One start time that is infinite or not a number spoils the whole sum, so this single check
    // covers all the phases.
    if (!std::isfinite(period))
        return -1;

    const double begin = phases[count - 1].startTime;
    const double now = double(worldDay) * 24.0 + double(hour);
    // Negated so that an hour that is not a number also yields -1.
    if (!(now >= begin))
        return -1;
    // Every step is above zero, so the divisor is too, and the offset lies from 0 up to but not
    // including period.
    double into = std::fmod(now - begin, period);
    int32_t phase = count - 1;
    // The walk starts at the last phase because the offset counts from its start. The bound of
    // count steps ends the loop even if rounding in the subtractions leaves a small remainder; the
    // index has then come round to the last phase again.
    for (int32_t k = 0; k < count; ++k) {
        const double step = stepAfter(phase);
        if (into < step)
            break;
        into -= step;
        phase = (phase + 1) % count;
    }
    return phase;
}

void CycleComponent::onLoaded()
{
    // The corrected value is written back, so code that reads the field directly after loading
    // also sees at least 1.
    if (cycleDayCount < 1) {
        print_message("WARNING: CycleComponent: cycleDayCount %d is below 1, 1 is used\n", int(cycleDayCount));
        cycleDayCount = 1;
    }
}

int32_t CycleComponent::cycleDay(int32_t worldDay) const
{
    // Clamped again here because a count set after loading does not pass through onLoaded; zero
    // would make the remainder undefined. The 64-bit type keeps the + 1 from overflowing on the
    // largest world day.
    const int64_t days = std::max<int64_t>(cycleDayCount, 1);
    const int64_t day = (int64_t(worldDay) + 1) % days;
    // In C++ a remainder takes the sign of the dividend, so negative days need the correction:
    // world day -3 with a count of 3 gives -2, then 1. World day 0 gives 1 and world day 2 gives
    // 0.
    return int32_t(day < 0 ? day + days : day);
}

bool CycleComponent::isActive(const kj::Set<kj::String>& flags, int32_t worldDay, float hour) const
{
    // Flags replace the schedule and do not add to it: once the list has an entry, day and hour no
    // longer count, and one matching flag is enough.
    if (!activeOnFlags.isEmpty()) {
        for (const kj::String& flag : activeOnFlags)
            if (flags.contains(flag))
                return true;
        return false;
    }
    // An activeOnDay outside 0 to cycleDayCount - 1 never matches. For a range past midnight, both
    // parts are tested against the same cycle day: (22, 6) covers the hours before 6 and those
    // from 22 on of that day.
    return cycleDay(worldDay) == activeOnDay && isHourInRange(activeTimeRange, hour);
}

float SwarmTargetComponent::offsetFraction(float distance) const
{
    return bandFraction(distance, distRange.x, distRange.y);
}

// Does not use bandFraction, which gives 0 for a band without width, where this must give 1 beyond
// minDistance. Past both tests the distance lies strictly between the bounds, so the divisor is
// above zero.
float SwarmComponent::distanceFraction(float distance) const
{
    if (!(distance > minDistance))
        return 0.0f;
    if (distance >= maxDistance)
        return 1.0f;
    return (distance - minDistance) / (maxDistance - minDistance);
}

// Returns the end values themselves outside the band, so no rounding from the blend touches them.
// With a band from 1 to 2, a near value of 4 and a far one of 10, distance 1.5 gives 4 + 0.5 * 6 =
// 7. The far value may be the smaller one.
float SwarmComponent::alongBand(float distance, float nearValue, float farValue) const
{
    if (!(distance > minDistance))
        return nearValue;
    if (distance >= maxDistance)
        return farValue;
    return nearValue + distanceFraction(distance) * (farValue - nearValue);
}

// While both bounds keep their default of 0, the result is 0 at every distance.
float SwarmComponent::accelerationAt(float distance) const
{
    return alongBand(distance, minAcceleration, maxAcceleration);
}

// With the defaults the cap grows with distance: 1 up to distance 1, 1.5 at 1.5 and 2 from
// distance 2 on.
float SwarmComponent::maxSpeedAt(float distance) const
{
    return alongBand(distance, maxSpeedAtMinDistance, maxSpeedAtMaxDistance);
}

KJ_REGISTER_CLASS(FormationSlot, kj::RTTINoParent,
                  KJ_FIELD(type),
                  KJ_FIELD(positionOffset),
                  KJ_FIELD(orientationOffset),
                  KJ_FIELD(assignedEntity),
                  KJ_FIELD(assignedEntityDistance));
KJ_REGISTER_COMPONENT(FormationComponent,
                      KJ_FIELD(formationId),
                      KJ_FIELD(slots),
                      KJ_FIELD(positionOffsetOutsideLeader),
                      KJ_FIELD(orientation),
                      KJ_FIELD(angularSpeed),
                      KJ_FIELD(isTurning));
// The state of the current cast, from spawnTimer to isCasting, is left out on purpose; a new
// member of that kind belongs outside this list too.
KJ_REGISTER_COMPONENT(MageComponent,
                      KJ_FIELD(spawnInterval),
                      KJ_FIELD(castingDuration),
                      KJ_FIELD(castingDistance),
                      KJ_FIELD(spawnMaxCount),
                      KJ_FIELD(castingSpawnsAtDestination),
                      KJ_FIELD(spawn));
// Unlike the mage's cast, a pending heal is reflected, through healingTargetId and isUseRequested.
KJ_REGISTER_COMPONENT(HealerComponent,
                      KJ_FIELD(healingTargetId),
                      KJ_FIELD(isUseRequested),
                      KJ_FIELD(healingStaminaCost),
                      KJ_FIELD(healingStaminaHoldRegenerationDuration),
                      KJ_FIELD(healingAmount),
                      KJ_FIELD(healingDistance));
KJ_REGISTER_CLASS(RequiredTemplateInArea, kj::RTTINoParent,
                  KJ_FIELD(templateName),
                  KJ_FIELD(areaName),
                  KJ_FIELD(templateCount));
KJ_REGISTER_CLASS(CharacterTransformation, kj::RTTINoParent,
                  KJ_FIELD(templateName),
                  KJ_FIELD(setFlags),
                  KJ_FIELD(removeFlags),
                  KJ_FIELD(interactionText),
                  KJ_FIELD(interactionSound),
                  KJ_FIELD(interactionSoundVolumeRange),
                  KJ_FIELD(requiredFlags),
                  KJ_FIELD(forbiddenFlags),
                  KJ_FIELD(requiredVisitAreas),
                  KJ_FIELD(requiredTemplateInAreas),
                  KJ_FIELD(requiredWaitTimeInHours),
                  KJ_FIELD(startWaitTime),
                  KJ_FIELD(useOriginatorScale),
                  KJ_FIELD(isActivatedByInteraction),
                  KJ_FIELD(isRidingActivatedByInteraction),
                  KJ_FIELD(isLoadingAllowed),
                  KJ_FIELD(isOutOfViewRequired),
                  KJ_FIELD(isHidingRequired),
                  KJ_FIELD(isNameTransferred),
                  KJ_FIELD(isAttachmentTransferred),
                  KJ_FIELD(isWorldTransitionRequired),
                  KJ_FIELD(isWorldTransitionForbidden),
                  KJ_FIELD(isSleepingRequired),
                  KJ_FIELD(isTransformationEnabled),
                  KJ_FIELD(isPostponable),
                  KJ_FIELD(performReviveAction),
                  KJ_FIELD(isRequested));
KJ_REGISTER_COMPONENT(CharacterTransformationComponent,
                      KJ_FIELD(transformations),
                      KJ_FIELD(timer),
                      KJ_FIELD(isTransformationChainFullyExhaustible),
                      KJ_FIELD(additionalEntityRemovalId));
// The header only forward-declares the type that entity points to; its definition comes from the
// include at the top.
KJ_REGISTER_COMPONENT(CharacterUndoTransformationComponent,
                      KJ_FIELD(entity),
                      KJ_FIELD(entityId),
                      KJ_FIELD(isRestoreRequested),
                      KJ_FIELD(timer));
// lurePoints and particleEntityId are run-time state and stay out of the list.
KJ_REGISTER_COMPONENT(LureComponent, KJ_FIELD(particleSpawn), KJ_FIELD(particleForceSpawn), KJ_FIELD(particleDistance));
KJ_REGISTER_COMPONENT(BossComponent,
                      KJ_FIELD(maxDistanceToShowHUD),
                      KJ_FIELD(isNameDisplayed),
                      KJ_FIELD(dofCocAtTarget),
                      KJ_FIELD(dofFocalLength),
                      KJ_FIELD(dofNearMaxCoc),
                      KJ_FIELD(dofFarMaxCoc),
                      KJ_FIELD(isVisible));
KJ_REGISTER_CLASS(Phase, kj::RTTINoParent, KJ_FIELD(flag), KJ_FIELD(startTime));
KJ_REGISTER_COMPONENT(PhaseComponent, KJ_FIELD(phases));
KJ_REGISTER_COMPONENT(CycleComponent,
                      KJ_FIELD(cycledEntity),
                      KJ_FIELD(activeOnDay),
                      KJ_FIELD(cycleDayCount),
                      KJ_FIELD(activeTimeRange),
                      KJ_FIELD(inactiveTemplate),
                      KJ_FIELD(activeOnFlags),
                      KJ_FIELD(flagOnlyWhenInactive),
                      KJ_FIELD(disableWhenPlayerOnArea),
                      KJ_FIELD(timer),
                      KJ_FIELD(isTestInverted),
                      KJ_FIELD(isEnabled),
                      KJ_FIELD(isMaskingEnabled));
// No fields to list: having the component is all the information there is.
KJ_REGISTER_COMPONENT(ProjectileComponent);
KJ_REGISTER_COMPONENT(SpawnBoundingBoxComponent, KJ_FIELD(type), KJ_FIELD(offset), KJ_FIELD(relative),
                      KJ_FIELD(orientation), KJ_FIELD(halfExtents), KJ_FIELD(radius), KJ_FIELD(height));
KJ_REGISTER_COMPONENT(MineComponent,
                      KJ_FIELD(radius),
                      KJ_FIELD(massLimit),
                      KJ_FIELD(playerDamagePercentage),
                      KJ_FIELD(npcDamage),
                      KJ_FIELD(mineSeekerId));
KJ_REGISTER_COMPONENT(MineSeekerComponent, KJ_FIELD(mineId));
KJ_REGISTER_COMPONENT(DartingComponent,
                      KJ_FIELD(angularVelocityBase),
                      KJ_FIELD(angularVelocityRange),
                      KJ_FIELD(impulseMagnitudeBase),
                      KJ_FIELD(impulseMagnitudeRange),
                      KJ_FIELD(impulseMultiplierZ),
                      KJ_FIELD(intervalBase),
                      KJ_FIELD(intervalRange),
                      KJ_FIELD(timer));
KJ_REGISTER_COMPONENT(DefensePointComponent,
                      KJ_FIELD(respawnPoints),
                      KJ_FIELD(retaliationTargetFactions),
                      KJ_FIELD(retaliationTargetId),
                      KJ_FIELD(retaliationStartTimer),
                      KJ_FIELD(retaliatorCountIncrease),
                      KJ_FIELD(retaliatorCount));
KJ_REGISTER_COMPONENT(SwarmTargetComponent,
                      KJ_FIELD(positionBase),
                      KJ_FIELD(distRange),
                      KJ_FIELD(positionUpdateIntervalRange),
                      KJ_FIELD(swarmTargetChangeIntervalRange),
                      KJ_FIELD(timer),
                      KJ_FIELD(maxOffsetZ),
                      KJ_FIELD(isHome));
// The drawn minAcceleration and maxAcceleration are reflected along with the ranges they come
// from.
KJ_REGISTER_COMPONENT(SwarmComponent,
                      KJ_FIELD(parentId),
                      KJ_FIELD(targetId),
                      KJ_FIELD(target),
                      KJ_FIELD(velocity),
                      KJ_FIELD(minAccelerationRange),
                      KJ_FIELD(maxAccelerationRange),
                      KJ_FIELD(updateTargetIntervalRange),
                      KJ_FIELD(updateTargetTimer),
                      KJ_FIELD(overallTargetChangeTimer),
                      KJ_FIELD(pointLightIntensityTarget),
                      KJ_FIELD(pointLightIntensitySpeed),
                      KJ_FIELD(maxSpeedAtMinDistance),
                      KJ_FIELD(maxSpeedAtMaxDistance),
                      KJ_FIELD(minAcceleration),
                      KJ_FIELD(maxAcceleration),
                      KJ_FIELD(minDistance),
                      KJ_FIELD(maxDistance));
KJ_REGISTER_COMPONENT(EldestKingComponent, KJ_FIELD(speed), KJ_FIELD(isAbleToWakeUp), KJ_FIELD(isActive));
