// Swarm targets that wander about their base, and the swarms that fly between home and target.
#include "simulation/creatures/CreatureRules.h"

#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/math/Random.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/factory/EntityFactory.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace {

// A foreign target this near its home draws the swarms of a home that does not switch on a timer.
constexpr float kForeignTargetReach = 7.0f;

// A pick in [a, b]: a + r * (b - a), r drawn in every case. Equal ends give a itself, so that an
// infinite range (a timer that never runs out) stays infinite instead of becoming a NaN.
float pick(kj::Random& random, const kj::Vector2<float>& range)
{
    const float r = random.nextUnit();
    if (range.x == range.y)
        return range.x;
    return range.x + r * (range.y - range.x);
}

// The fraction that sets the switching timer of the swarms of one home: the same for all of them.
float switchFraction(int32_t parentId)
{
    kj::Random random;
    random.seed(uint32_t(parentId));
    return random.nextUnit();
}

float distanceBetween(const kj::Vector3<float>& a, const kj::Vector3<float>& b) { return (a - b).length(); }

// The nearest swarm target to the point that is a home (or is not), strictly nearer replacing
// the best so far: ties keep the earlier row.
const tick::SwarmTargetViewCursor* nearestTarget(const tick::SwarmTargetViewType& targets,
                                                 const kj::Vector3<float>& point, bool isHome)
{
    const tick::SwarmTargetViewCursor* best = nullptr;
    float bestSquared = std::numeric_limits<float>::infinity();
    for (const tick::SwarmTargetViewCursor& row : targets) {
        if (row.swarmTarget->isHome != isHome)
            continue;
        const float squared = (row.transform->position - point).lengthSquared();
        if (squared < bestSquared) {
            bestSquared = squared;
            best = &row;
        }
    }
    return best;
}

// Home and target again: a swarm without a home takes the nearest; one with a home follows its
// home's rule for the foreign target.
void chooseTarget(SwarmComponent& swarm, const kj::Vector3<float>& position, bool hasExpired)
{
    const tick::SwarmTargetViewType& targets = registeredView(tick::swarmTargetView());
    if (swarm.parentId == -1) {
        if (const tick::SwarmTargetViewCursor* home = nearestTarget(targets, position, true)) {
            swarm.parentId = home->entity->m_id;
            swarm.targetId = swarm.parentId;
            swarm.target = home->transform->position;
            swarm.overallTargetChangeTimer =
                switchFraction(swarm.parentId) * home->swarmTarget->swarmTargetChangeIntervalRange.y;
        }
        return;
    }
    const tick::SwarmTargetViewCursor* home = targets.find(swarm.parentId);
    if (!home)
        return;
    const tick::SwarmTargetViewCursor* foreign = nearestTarget(targets, home->transform->position, false);
    const kj::Vector2<float> interval = home->swarmTarget->swarmTargetChangeIntervalRange;
    if (interval.y <= 0.0f) {
        if (foreign && distanceBetween(foreign->transform->position, home->transform->position) < kForeignTargetReach) {
            swarm.target = foreign->transform->position;
            swarm.targetId = foreign->entity->m_id;
        } else {
            swarm.target = home->transform->position;
            swarm.targetId = swarm.parentId;
        }
        return;
    }
    if (hasExpired) {
        swarm.targetId = swarm.targetId == swarm.parentId && foreign ? foreign->entity->m_id : swarm.parentId;
        swarm.overallTargetChangeTimer = interval.x + switchFraction(swarm.parentId) * (interval.y - interval.x);
    }
    if (const shared::TransformViewCursor* followed = registeredView(shared::transformView).find(swarm.targetId))
        swarm.target = followed->transform->position;
}

// Whether the home is gone for good: no spawn description left (without a factory, no entity).
bool isHomeGone(int32_t parentId, EntityFactory* factory)
{
    if (factory)
        return factory->getSpawnEntityInfo(parentId) == nullptr;
    return kj::EntityDatabase::findEntity(parentId) == nullptr;
}

// The light's target from the distance to what the swarm flies to: 0.5 within 0.5, 0 from 7 on.
float lightTargetAt(float distance)
{
    if (distance <= 0.5f)
        return 0.5f;
    if (distance >= 7.0f)
        return 0.0f;
    return 0.5f - (distance - 0.5f) * 0.15384616f * 0.5f;
}

float signOf(float value) { return value > 0.0f ? 1.0f : value < 0.0f ? -1.0f : 0.0f; }

void fadeLight(SwarmComponent& swarm, PointLightComponent& light, const kj::Vector3<float>& position, float dt)
{
    if (swarm.targetId == swarm.parentId) {
        swarm.pointLightIntensityTarget = 0.0f;
    } else if (const shared::TransformViewCursor* followed =
                   registeredView(shared::transformView).find(swarm.targetId)) {
        swarm.pointLightIntensityTarget = lightTargetAt(distanceBetween(position, followed->transform->position));
    }
    const float gap = swarm.pointLightIntensityTarget - light.currentIntensity;
    light.currentIntensity += signOf(gap) * std::min(std::abs(gap), swarm.pointLightIntensitySpeed) * dt;
}

} // namespace

void updateSwarmTargets(float dt, kj::Random& random)
{
    for (const tick::SwarmTargetViewCursor& row : registeredView(tick::swarmTargetView())) {
        SwarmTargetComponent& target = *row.swarmTarget;
        if (!(target.distRange.y > 0.0f))
            continue;
        target.timer -= dt;
        if (target.timer > 0.0f || (row.attachment && row.attachment->staticInstanceState == 0))
            continue;
        const bool isOffset = row.attachment && row.attachment->staticInstanceState == 2;
        kj::Vector3<float>& point = isOffset ? row.attachment->positionOffset : row.transform->position;
        target.timer = pick(random, target.positionUpdateIntervalRange);
        if (!target.positionBase.hasValue())
            target.positionBase = point;
        const float radius = pick(random, target.distRange);
        const float angle = pick(random, kj::Vector2<float>(0.0f, 2.0f * std::numbers::pi_v<float>));
        float height = pick(random, kj::Vector2<float>(-target.maxOffsetZ, target.maxOffsetZ));
        const float low = target.distRange.x;
        const float high = target.distRange.y;
        if (radius <= low)
            height = 0.0f;
        else if (radius < high)
            height *= (radius - low) / (high - low);
        const kj::Vector3<float> base = target.positionBase.value();
        point = kj::Vector3<float>(base.x + radius * std::cos(angle), base.y + radius * std::sin(angle),
                                   base.z + height);
    }
}

void updateSwarms(kj::EntityTransaction& transaction, float dt, EntityFactory* factory, kj::Random& random)
{
    // Removals wait for the commit, so the rows stay put.
    for (const tick::SwarmViewCursor& row : registeredView(tick::swarmView())) {
        SwarmComponent& swarm = *row.swarm;
        TransformComponent& transform = *row.transform;
        bool hasExpired = false;
        if (swarm.overallTargetChangeTimer > 0.0f) {
            swarm.overallTargetChangeTimer -= dt;
            hasExpired = swarm.overallTargetChangeTimer <= 0.0f;
        }
        swarm.updateTargetTimer -= dt;
        if (swarm.updateTargetTimer <= 0.0f || hasExpired) {
            chooseTarget(swarm, transform.position, hasExpired);
            swarm.maxAcceleration = pick(random, swarm.maxAccelerationRange);
            swarm.minAcceleration = pick(random, swarm.minAccelerationRange);
            swarm.updateTargetTimer = pick(random, swarm.updateTargetIntervalRange);
        }

        if (swarm.parentId != -1 && isHomeGone(swarm.parentId, factory)) {
            if (factory)
                factory->removeEntity(transaction, row.entity->m_id);
            else
                transaction.removeEntity(row.entity->m_id);
            continue;
        }

        const kj::Vector3<float> toTarget = swarm.target - transform.position;
        const float distance = toTarget.length();
        if (!(distance > 0.0f))
            continue;
        const kj::Vector3<float> direction = toTarget / distance;
        const float acceleration = swarm.accelerationAt(distance);
        const float speedLimit = swarm.maxSpeedAt(distance);
        swarm.velocity += direction * acceleration * dt;
        const float speed = swarm.velocity.length();
        if (speed > speedLimit)
            swarm.velocity *= speedLimit / speed;
        transform.previousPosition = transform.position;
        transform.position += swarm.velocity * dt;
        if (swarm.velocity.length() > 1e-6f) {
            transform.previousOrientation = transform.orientation;
            transform.orientation = kj::Quaternion::lookRotation(swarm.velocity);
        }
        if (row.pointLight)
            fadeLight(swarm, *row.pointLight, transform.position, dt);
    }
}
