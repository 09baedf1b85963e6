// Darting creatures, treasure locators, growth and the rescaling of collision shapes.
#include "simulation/creatures/CreatureRules.h"

#include "data/SpawnEntityInfo.h"
#include "data/components/ComponentTypes.h"
#include "data/components/PhysicsActor.h"
#include "engine/math/Random.h"
#include "engine/physics/PhysicsActor.h"
#include "engine/physics/PhysicsContext.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/factory/EntityFactory.h"
#include "world/StoryGenerator.h"

#include <algorithm>
#include <cmath>

namespace {

// (2r - 1) * range + base: uniform about base, range either side.
float around(kj::Random& random, float base, float range)
{
    // A draw of 0 with base 5 and range 2 gives 3, and 0.5 gives 5. A negative base can make the
    // result negative, which dart uses to turn a push around.
    return (2.0f * random.nextUnit() - 1.0f) * range + base;
}

// A uniform pick in [a, b].
float pick(kj::Random& random, float a, float b)
{
    return a + random.nextUnit() * (b - a);
}

void queueCommand(kj::PhysicsContext& physics, kj::ActorCommandCode code, kj::PhysicsBody* body,
                  const kj::Vector3<float>& vector)
{
    kj::PhysicsContext::ActorCommand& command = physics.queues.actorCommands.emplace();
    command.code = int32_t(code);
    command.actor = body;
    command.vector = vector;
}

// An entity without a health component counts as living. A dead one needs both the flag and no
// health left: health 10 with 12 damage taken leaves -2 and is passed over, but with 8 taken it is
// still feared.
bool isFeared(const FactionComponent& fearful, const shared::FactionViewCursor& other)
{
    if (other.faction->ownFactionBits.none())
        return false;
    if (const HealthComponent* health = other.health;
        health && health->isNowDead && health->health - health->healthDamageTaken <= 0.0f)
        return false;
    return (fearful.fleeFromFactionBits & other.faction->ownFactionBits).any();
}

// The first feared entity in sight with a direction along the ground; true when it darted.
bool dart(const tick::DartingViewCursor& row, kj::PhysicsContext& physics, kj::Random& random)
{
    kj::PhysicsShape* sensor = row.sight->sensorShape.get();
    if (!sensor)
        return false;
    const shared::FactionViewType& factions = registeredView(shared::factionView);
    const auto [first, last] = physics.findTriggerOverlaps(sensor);
    for (auto overlap = first; overlap != last; ++overlap) {
        if (!overlap->second.otherActor)
            continue;
        const shared::FactionViewCursor* other = factions.find(kj::getPhysicsId(*overlap->second.otherActor));
        if (!other || !isFeared(*row.faction, *other))
            continue;
        // Only x and y count, so a difference in height never weakens the push. Something straight
        // above or below has length 0 and gives no direction, so the next overlap is tried
        // instead.
        kj::Vector2<float> direction(other->transform->position.x - row.transform->position.x,
                                     other->transform->position.y - row.transform->position.y);
        const float length = direction.length();
        if (!(length > 0.0f))
            continue;
        direction /= length;

        DartingComponent& darting = *row.darting;
        // A dart takes six draws: strength, spin limit, the spins about z, y and x, then the new
        // wait. Nothing is drawn until a target is settled, so a failed look leaves the shared
        // generator untouched. Reordering these statements changes what a fixed seed produces.
        const float magnitude = around(random, darting.impulseMagnitudeBase, darting.impulseMagnitudeRange);
        const float spin = around(random, darting.angularVelocityBase, darting.angularVelocityRange);
        kj::Vector3<float> angular;
        angular.z = pick(random, -spin, spin);
        angular.y = pick(random, -spin, spin);
        angular.x = pick(random, -spin, spin);
        kj::PhysicsBody* body = row.physics->body.get();
        // The vertical part follows the sign of the strength too: -6 with a multiplier of -0.5
        // jumps away and lifts by 3, while a positive multiplier would press it down.
        queueCommand(physics, kj::ActorCommandCode::AddImpulse, body,
                     kj::Vector3<float>(magnitude * direction.x, magnitude * direction.y,
                                        magnitude * darting.impulseMultiplierZ));
        queueCommand(physics, kj::ActorCommandCode::AddAngularVelocityChange, body, angular);
        darting.timer = around(random, darting.intervalBase, darting.intervalRange);
        return true;
    }
    return false;
}

} // namespace

float entityGap(const TransformComponent& a, const InstanceComponent* instanceA, const TransformComponent& b,
                const InstanceComponent* instanceB) noexcept
{
    auto radius = [](const TransformComponent& transform, const InstanceComponent* instance) {
        if (!instance)
            return 0.0f;
        return transform.scale * std::max(instance->aabb.halfExtents.x, instance->aabb.halfExtents.y);
    };
    // The distance is taken over all three axes, though the radii are horizontal. Centres 10
    // apart, one at scale 2 with half extents 1 and 0.5, the other without an instance, give 10 -
    // 2 - 0 = 8.
    const float gap = (a.position - b.position).length() - radius(a, instanceA) - radius(b, instanceB);
    return std::max(gap, 0.0f);
}

double growthWorldTime(int32_t dayIndex, float timeOfDay) noexcept
{
    // Day 3 at 6.5 hours is 78.5 hours, or 282600 seconds. A float cannot hold every whole second
    // past 16777216, about 194 days, hence the doubles.
    return (double(dayIndex) * 24.0 + double(timeOfDay)) * 3600.0;
}

void updateDarting(float dt, kj::PhysicsContext& physics, kj::Random& random)
{
    for (const tick::DartingViewCursor& row : registeredView(tick::dartingView())) {
        if (!row.physics->body)
            continue;
        DartingComponent& darting = *row.darting;
        darting.timer -= dt;
        if (darting.timer > 0.0f)
            continue;
        // A successful dart overwrites this with the new wait. Otherwise the timer stays at 0
        // rather than sinking further below it with each call.
        darting.timer = 0.0f;
        dart(row, physics, random);
    }
}

void markDigSpots(EntityFactory& factory, const TreasureLocatorComponent& locator, const TransformComponent& transform)
{
    for (const shared::DigSpotViewCursor& spot : registeredView(shared::digSpotView)) {
        if (!((spot.transform->position - transform.position).length() <= locator.distance))
            continue;
        SpawnEntityInfo info;
        info.position = spot.transform->position;
        info.performReviveAction = true;
        info.isPersistentDataRequested = true;
        ResolvedTemplateAndForm resolved = factory.resolveTemplateName(locator.markerEntity);
        info.templateName = resolved.templateName;
        info.formName = resolved.formName;
        const SpawnRegistration registration = factory.addSpawnInfo(info);
        if (registration.entityId != -1)
            factory.enqueueSpawn(info, registration);
    }
}

void updateGrowth(double worldTime)
{
    for (const tick::GrowthViewCursor& row : registeredView(tick::growthView())) {
        GrowthComponent& growth = *row.growth;
        // Growth is recomputed from the clock on each call, not accumulated, so a clock set back
        // shrinks the entity again, and a start still ahead counts as 0.
        growth.elapsedTime = std::max(0.0, worldTime - growth.startWorldTime);
        const bool isGrown = growth.elapsedTime >= growth.duration;
        if (row.label)
            row.label->isEnabled = isGrown;
        if (row.interaction)
            row.interaction->isEnabled = isGrown;
        if (!isGrown)
            growth.isFullyGrownTransformUpdated = false;
        const float f = growth.elapsedTime == 0.0 ? 0.0f : isGrown ? 1.0f : float(growth.elapsedTime / growth.duration);
        // Growth is fast at first and eases out: at f = 0.5 the scale is 0.5 * 1.5 = 0.75 of
        // targetScale. Once grown, f is exactly 1 and the scale is targetScale itself.
        row.transform->scale = growth.targetScale * f * (2.0f - f);
    }
}

void rescaleShapes()
{
    for (const shared::PhysicsViewCursor& row : registeredView(shared::physicsView)) {
        PhysicsComponent& physics = *row.physics;
        const float scale = row.transform->scale;
        // At scale 0 the shapes would have no size. Skipping leaves shapeScale as it was, so the
        // rebuild comes once the scale rises. The exact comparison works because shapeScale is a
        // copy of the scale last handled.
        if (!physics.shapes || physics.shapes->isEmpty() || !(scale > 0.0f) || scale == physics.shapeScale)
            continue;
        physics.shapeScale = scale;
        const float height = row.instance ? row.instance->getHalfHeight() : 0.0f;
        for (const auto& entry : *physics.shapes) {
            const kj::SharedPtr<kj::PhysicsShape>* live = physics.namedShapes.find(entry.key);
            if (!live || !*live)
                continue;
            // Built from the stored description at the full scale, not from the live shape, so
            // changes do not compound: going from 1.5 to 2 gives 2, not 3.
            const ShapeGeometry g = row.instance ? PhysicsComponent::makeShapeGeometry(entry.value, scale, height)
                                                 : PhysicsComponent::makeShapeGeometry(entry.value, scale, {});
            if (g.hasGeometry())
                kj::setShapeGeometry(**live, g.geometry(), g.localPosition, g.localRotation);
        }
    }
}
