// The body of a spawned entity, its start impulse and velocities, and the velocities a piece
// takes over from its originator.
#include "game/factory/SpawnPhysics.h"

#include "data/components/ComponentTypes.h"
#include "data/components/PhysicsActor.h"
#include "engine/entity/Entity.h"
#include "engine/physics/PhysicsActor.h"
#include "engine/physics/PhysicsContext.h"
#include "game/factory/EntityFactory.h"
#include "engine/math/Quaternion.h"

#include <cmath>

namespace {

// Exact comparison with no tolerance: a zero vector in a description means that no start velocity
// was given, so even a tiny one counts as motion.
bool isZero(const kj::Vector3<float>& v) noexcept { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

bool isFinite(const kj::Vector3<float>& v) noexcept
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A vector whose squared length is at most 1e-5 is left as it is.
kj::Vector3<float> normalized(const kj::Vector3<float>& v) noexcept
{
    // For (3, 0, 4) the squared length is 25 and the inverse 0.2, which gives (0.6, 0, 0.8). The
    // early return also keeps a zero direction from dividing by zero.
    const float squared = v.x * v.x + v.y * v.y + v.z * v.z;
    if (squared <= 1e-5f)
        return v;
    const float inverse = 1.0f / std::sqrt(squared);
    return {v.x * inverse, v.y * inverse, v.z * inverse};
}

// Nothing is applied to the body here. The command waits in the context's queue in call order, and
// copyOriginatorVelocity reads that same queue back.
void queue(kj::PhysicsContext& context, kj::ActorCommandCode code, kj::PhysicsBody* body,
           const kj::Vector3<float>& vector)
{
    kj::PhysicsContext::ActorCommand& command = context.queues.actorCommands.emplace();
    command.code = int32_t(code);
    command.actor = body;
    command.vector = vector;
}

} // namespace

// The entity must already have a PhysicsComponent. The result tells whether the body counts as
// dynamic, and it is valid even when no actor is made or the component is removed on the way.
bool EntityFactory::setUpPhysics(kj::Entity& entity, const SpawnEntityInfo& info, TransformComponent& transform,
                                 const InstanceComponent* instance, bool isAttached, int32_t entityId)
{
    PhysicsComponent* body = entity.getComponent<PhysicsComponent>();
    if (info.makeDynamic)
        body->isDynamic = true;
    const int32_t originator = info.physicalOriginatorId;
    // An attached piece follows its originator's template: a dynamic parent makes it dynamic too.
    // The flag is only ever raised here, so a piece that is dynamic by itself stays so under a
    // static parent.
    if (const SpawnEntityInfo* parentInfo = isAttached ? spawnInfoAt(originator) : nullptr) {
        const auto* parent = getTemplateComponent<PhysicsComponent>(parentInfo->templateName.cStr());
        if (parent && parent->isDynamic)
            body->isDynamic = true;
    }
    // The dynamic flag is settled before this test, so the answer is the same with or without a
    // physics context.
    if (!physics)
        return body->isDynamic;

    kj::Maybe<float> halfHeight;
    if (instance)
        halfHeight = instance->getHalfHeight();
    // With originator 7 and entity 12, the owner is 12, or 7 under useParentIdForPhysics. The
    // family is 7 unless collideWithFamily turns it into -1.
    const int32_t owner = info.useParentIdForPhysics ? originator : entityId;
    const int32_t family = info.collideWithFamily ? -1 : originator;
    transform.centerOfMassOffset = body->createActor(*physics, halfHeight, transform, entity, owner, family);
    // Kept in a local because the component may be removed just below, after which body must not
    // be used.
    const bool isDynamic = body->isDynamic;
    if (!body->hasShapes) {
        entity.removeComponent(PhysicsComponent::s_typeId);
        return isDynamic;
    }
    physics->queues.actorsToAdd.append(body->body.get());
    body->isInScene = true;

    // The impulse counts by its magnitude alone; a direction with magnitude zero starts nothing.
    const bool moves = info.startImpulseMagnitude != 0.0f || !isZero(info.startLinearVelocity) ||
                       !isZero(info.startAngularVelocity);
    kj::PhysicsBody* dynamicBody = body->dynamicBody.get();
    if (moves && dynamicBody && body->mass != 0.0f) {
        // Must precede the start commands: a kinematic body does not respond to impulses.
        kj::setKinematic(*dynamicBody, false);
        const bool isLocal = info.startImpulseTorqueCoordinateSpace == CoordinateSpace::Local;
        // The one coordinate space setting governs the impulse direction and both velocities.
        auto inSpace = [&](const kj::Vector3<float>& v) {
            return isLocal ? kj::rotate(transform.orientation, v) : v;
        };
        if (info.startImpulseMagnitude != 0.0f) {
            const kj::Vector3<float> direction = normalized(inSpace(info.startImpulseDir));
            // Scaling by mass makes the magnitude act as a change of speed: magnitude 5 on mass 10
            // queues an impulse of 50, which is 5 units of speed whatever the mass.
            queue(*physics, kj::ActorCommandCode::AddImpulse, dynamicBody,
                  direction * (info.startImpulseMagnitude * body->mass));
        }
        if (!isZero(info.startLinearVelocity))
            queue(*physics, kj::ActorCommandCode::SetLinearVelocity, dynamicBody, inSpace(info.startLinearVelocity));
        if (!isZero(info.startAngularVelocity))
            queue(*physics, kj::ActorCommandCode::AddAngularVelocityChange, dynamicBody,
                  inSpace(info.startAngularVelocity));
    }
    return isDynamic;
}

void copyOriginatorVelocity(SpawnEntityInfo& info, const PhysicsComponent& originator,
                            const kj::PhysicsContext& context)
{
    const kj::PhysicsBody* body = originator.dynamicBody.get();
    if (!body)
        return;
    // A body spawned this frame may have its start velocities still waiting in the queue, so the
    // body's own values are only the starting point. An angular velocity of 1 about an axis with a
    // queued change of 2 about it gives 3.
    kj::Vector3<float> linear = kj::getLinearVelocity(*body);
    kj::Vector3<float> angular = kj::getAngularVelocity(*body);
    for (const kj::PhysicsContext::ActorCommand& command : context.queues.actorCommands) {
        if (command.actor != body)
            continue;
        if (command.code == int32_t(kj::ActorCommandCode::SetLinearVelocity))
            linear = command.vector;
        else if (command.code == int32_t(kj::ActorCommandCode::AddAngularVelocityChange))
            angular += command.vector;
    }
    // One component that is not finite zeroes the whole vector, and setUpPhysics then takes it as
    // no start velocity. The values carry over unturned only if the description's coordinate space
    // is not Local.
    info.startLinearVelocity = isFinite(linear) ? linear : kj::Vector3<float>{};
    info.startAngularVelocity = isFinite(angular) ? angular : kj::Vector3<float>{};
}
