/*
 * Builds the physics body of an entity from its components, and gives it up again. createActor
 * first releases any earlier body, then derives the filter words, makes the body, attaches the
 * collision shapes and sensors, and last sets mass and dynamics, returning the body's centre
 * offset. The filter words decide which pairs meet, so a group bit on one side has to match a mask
 * bit on the other. releaseActor puts the body in the context's queues, and the component's
 * destructor reaches it through a static hook.
 */
#include "data/components/PhysicsActor.h"

#include "data/components/AnimationComponents.h"
#include "data/components/AttachmentComponents.h"
#include "data/components/InstanceComponents.h"
#include "data/components/InteractionComponent.h"
#include "data/components/InventoryComponent.h"
#include "data/components/ItemComponents.h"
#include "data/components/PlayerComponents.h"
#include "data/components/PortalComponents.h"
#include "data/components/SoundComponents.h"
#include "data/components/TransformComponents.h"
#include "data/components/AbilityComponents.h"
#include "engine/entity/Entity.h"
#include "engine/io/Log.h"
#include "engine/physics/CollisionFilter.h"
#include "engine/physics/PhysicsActor.h"
#include "engine/physics/PhysicsContext.h"
#include "engine/physics/PhysicsShape.h"
#include "engine/physics/PhysicsSpace.h"

namespace {

constexpr uint32_t bit(kj::CollisionFilter filter) noexcept { return uint32_t(filter); }

using kj::CollisionFilter;

// Both sensor groups carry the trigger report flag, the same one computeFilterGroup gives to
// actors that need reports themselves.
constexpr uint32_t kSensorGroup = bit(CollisionFilter::Sensors) | kj::kCollisionReportsTriggers;
constexpr uint32_t kStompGroup = bit(CollisionFilter::StompSensors) | kj::kCollisionReportsTriggers;
// Sensor targets, the environment and objects.
constexpr uint32_t kSoundDefaultMask = kj::kCollisionSensed | bit(CollisionFilter::Environment) | bit(CollisionFilter::Objects);
constexpr uint32_t kProjectileMask = 0x7FF503FBu;
constexpr uint32_t kLootDropMask = 0x7FF58BFBu;

bool hasDamageableShape(const PhysicsComponent& physics)
{
    return physics.shapes && physics.shapes->find(kj::String("Damageable")) != nullptr;
}

bool isDamageable(const PhysicsComponent& physics, const HealthComponent* health, const ItemComponent* item,
                  const LootDropComponent* lootDrop, const ProjectileComponent* projectile)
{
    // This comes first so that a loot drop or projectile is never damageable, even when it has
    // health or a shape named Damageable.
    if (lootDrop || projectile)
        return false;
    return health || (item && item->isDamageBlocked) || hasDamageableShape(physics);
}

// The extra scale reaches only shapes marked relative. With scale 2 and an extra scale of 1.5, a
// relative shape gets 3 and any other gets 2.
float factorOf(const CollisionShapeInfo& info, float scale, const kj::Maybe<float>& extraScale) noexcept
{
    return extraScale.hasValue() && info.relative ? scale * extraScale.value() : scale;
}

// The release hook of the component's destructor.
void releaseBinding(PhysicsComponent& component) noexcept { component.releaseActor(); }

} // namespace

// The reference points into this ShapeGeometry, so it must not outlive it. Types other than
// capsule and box fall through to the sphere, which is why callers test hasGeometry first.
const kj::PhysicsGeometry& ShapeGeometry::geometry() const noexcept
{
    switch (type) {
    case CollisionShapeType::Capsule:
        return capsule;
    case CollisionShapeType::Box:
        return box;
    default:
        return sphere;
    }
}

// Collects the bits that say what this actor is, for others' masks to match. It reads isDynamic,
// so that must be settled before the call. A result of 0 makes createActor attach no collision
// shapes.
uint32_t PhysicsComponent::computeFilterGroup(const HealthComponent* health, const HealthChangeComponent* healthChange,
                                              const ItemComponent* item, const WaveAnimationComponent* wave,
                                              const InteractionComponent* interaction,
                                              const AttachmentComponent* attachment, const LootDropComponent* lootDrop,
                                              const ProjectileComponent* projectile,
                                              const CollisionDamageComponent* collisionDamage,
                                              const CharacterMotionComponent* motion, const MoneyComponent* money,
                                              const PlayerControlComponent* playerControl) const
{
    uint32_t group = 0;
    // A health change needs contact reports from the body itself only when it has no sensor (type
    // Last), names no target and does not come from using an item. With a sensor, createActor
    // fills a query shape for it instead.
    bool healthChangeReports = healthChange && healthChange->sensor.type == CollisionShapeType::Last &&
                               healthChange->targetId == -1 && !healthChange->isFromItemUse;
    if (collisionDamage || motion || isAttachedOnImpact || healthChangeReports)
        group |= kj::kCollisionReportsTriggers;
    if (isDamageable(*this, health, item, lootDrop, projectile))
        group |= bit(CollisionFilter::Damageables);
    if (wave)
        group |= bit(CollisionFilter::Waveables);
    if (interaction)
        group |= bit(CollisionFilter::Interactions);
    if (motion) {
        group |= bit(CollisionFilter::Characters);
        if (motion->isGiantCharacter)
            group |= bit(CollisionFilter::CharactersGiant);
    }
    if ((money && money->isAutoCollectable) || (item && item->isAutoCollectable))
        group |= bit(CollisionFilter::Collectables);
    // A projectile takes its own flag in place of Objects. Attached things and characters are kept
    // out of Objects too, even when solid.
    if (projectile)
        group |= kj::kCollisionProjectile;
    else if (solid && !attachment && !motion)
        group |= bit(CollisionFilter::Objects);
    // Tested apart from the branch above, so a solid static prop is in both Objects and
    // Environment, while a solid dynamic one is in Objects alone.
    if (solid && !isDynamic && !motion)
        group |= bit(CollisionFilter::Environment);
    if (lootDrop)
        group |= bit(CollisionFilter::LootDrop);
    if (isWater)
        group |= kj::kCollisionWater;
    if (isGhostCollisionEnabled)
        group |= kj::kCollisionGhost;
    if (isPushingOtherObjectsUp)
        group |= kj::kCollisionPushesUp;
    if (playerControl)
        group |= kj::kCollisionPlayer;
    return group;
}

// Collects the bits this actor wants to meet, the counterpart of computeFilterGroup: a damageable
// actor looks for Damages, a waveable one for StompSensors and an interactive one for Sensors.
// With none of these conditions met it returns 0, and createActor then skips the collision shapes.
uint32_t PhysicsComponent::computeFilterMask(const HealthComponent* health, const ItemComponent* item,
                                             const WaveAnimationComponent* wave, const InteractionComponent* interaction,
                                             const AttachmentComponent* attachment, const LootDropComponent* lootDrop,
                                             const ProjectileComponent* projectile,
                                             const InstanceComponent* instance) const
{
    uint32_t mask = 0;
    if (isDamageable(*this, health, item, lootDrop, projectile))
        mask |= bit(CollisionFilter::Damages);
    if (wave)
        mask |= bit(CollisionFilter::StompSensors);
    if (interaction)
        mask |= bit(CollisionFilter::Sensors);
    // An attached dynamic body does not look for the environment.
    if (isDynamic && !attachment)
        mask |= bit(CollisionFilter::Environment);
    if (lootDrop)
        mask |= kLootDropMask;
    if (instance && instance->isGhostShading)
        mask |= kj::kCollisionGhost;
    return mask;
}

// Chooses the mask for the collision shapes, with the first matching case winning: a solid
// projectile keeps the projectile mask, and solid water is treated as solid. Only an actor that is
// none of the three gets a mask put together from its components.
uint32_t PhysicsComponent::computeCollisionMask(const HealthComponent* health, const ItemComponent* item,
                                                const WaveAnimationComponent* wave,
                                                const InteractionComponent* interaction,
                                                const AttachmentComponent* attachment,
                                                const LootDropComponent* lootDrop,
                                                const ProjectileComponent* projectile,
                                                const InstanceComponent* instance,
                                                const PlayerControlComponent* playerControl) const
{
    if (projectile)
        return kProjectileMask;
    // The player's mask has every bit set, including any flag bits that CollisionFilter::All may
    // not cover.
    if (solid)
        return playerControl ? 0xFFFFFFFFu : bit(CollisionFilter::All);
    if (isWater)
        return bit(CollisionFilter::Damages);
    // The projectile case has already returned, so null here is simply the value the pointer has.
    return computeFilterMask(health, item, wave, interaction, attachment, lootDrop, nullptr, instance);
}

// Scales a shape description and converts its placement to the physics engine's axes. Sizes and
// offset take the factor, while the volume comes from the unscaled sizes and serves only as a
// weight for the centre. A relative sphere of radius 0.5 with scale 2 and extra scale 1.5 gets
// radius 1.5, but volume about 0.52.
ShapeGeometry PhysicsComponent::makeShapeGeometry(const CollisionShapeInfo& info, float scale, kj::Maybe<float> extraScale)
{
    ShapeGeometry g;
    float factor = factorOf(info, scale, extraScale);
    switch (info.type) {
    case CollisionShapeType::Sphere:
        g.sphere.radius = factor * info.radius;
        g.volume = 4.1887903f * info.radius * info.radius * info.radius;
        break;
    case CollisionShapeType::Capsule:
        g.capsule.radius = factor * info.radius;
        // The height is that of the cylinder between the round ends, as the volume below also
        // shows by adding a full sphere to it. A height of 2 at factor 1 gives a half height of 1.
        g.capsule.halfHeight = factor * info.height * 0.5f;
        g.volume = 3.14159265f * info.radius * info.radius * (4.0f / 3.0f * info.radius + info.height);
        break;
    case CollisionShapeType::Box:
        g.box.halfExtents = kj::exchangeAxes(info.boxExtents * factor);
        g.volume = info.boxExtents.x * info.boxExtents.y * info.boxExtents.z;
        break;
    default:
        print_message("Unknown physics shape");
        break;
    }
    g.type = info.type;
    // The offset stays in the component's own axes because createActor sums it for the centre;
    // only localPosition is converted.
    g.offset = info.offset * factor;
    g.localPosition = kj::exchangeAxes(g.offset);
    g.localRotation = kj::exchangeAxes(info.orientation);
    return g;
}

// Attaches one trigger shape to the current body. createActor has to set physicsContext, body and
// material before calling it. The result is null when there is no geometry, no body, or the engine
// refuses the size.
kj::SharedPtr<kj::PhysicsShape> PhysicsComponent::createSensorShape(const CollisionShapeInfo& info, uint32_t group,
                                                                    uint32_t mask, const TransformComponent& transform,
                                                                    int32_t physicsId, int32_t family,
                                                                    kj::Maybe<float> extraScale)
{
    ShapeGeometry g = makeShapeGeometry(info, transform.scale, extraScale);
    if (!g.hasGeometry() || !body)
        return nullptr;
    kj::SharedPtr<kj::PhysicsShape> shape;
    try {
        shape = kj::createShape(*physicsContext, g.geometry(), g.localPosition, g.localRotation, material.get(), true);
    } catch (const kj::Exception&) {
        // A size the scene cannot take makes no sensor.
        return nullptr;
    }
    physicsContext->setShapeFilterData(shape.get(), group, mask, uint32_t(physicsId), uint32_t(family));
    kj::attachShape(*body, shape);
    // Sensors count as shapes too, so a body that has nothing else still gets its dynamics set at
    // the end of createActor.
    hasShapes = true;
    return shape;
}

// Gives up the body and material through the context that made them. The context pointer is kept,
// so a second call finds body and material null and queues nothing twice.
void PhysicsComponent::releaseActor() noexcept
{
    if (!physicsContext)
        return;
    namedShapes.clear();
    kj::PhysicsContext& context = *physicsContext;
    if (body) {
        // Only a body that was put in the scene needs taking out of it; one released before that
        // goes straight to the release queue.
        if (isInScene)
            context.queues.actorsToRemove.append(body.get());
        context.queues.actorsToRelease.append(body.get());
    }
    isInScene = false;
    staticBody = nullptr;
    dynamicBody = nullptr;
    body = nullptr;
    if (material) {
        context.releaseMaterial(material.get());
        material = nullptr;
    }
}

// Only records a request; the next createActor reads it, leaves the body free to move and clears
// it. Bodies with mass 0 are passed over, and that includes those createActor made kinematic for
// being attached or having no named shapes.
void PhysicsComponent::onTouchedWhileKinematic() noexcept
{
    if (!isDynamicOnTouch && !isDynamicOnPickUpCarry && mass > 0.0f)
        isKinematicDisabledRequested = true;
}

// Rebuilds the body from the entity's current components and returns its centre offset, or zero
// when it has no shapes or is a dynamic body that gets no mass. Sensor shapes are stored back into
// the components that asked for them, so this changes more than the physics component.
kj::Vector3<float> PhysicsComponent::createActor(kj::PhysicsContext& context, kj::Maybe<float> extraScale,
                                                 TransformComponent& transform, kj::Entity& entity, int32_t physicsId,
                                                 int32_t family)
{
    // This has to come before physicsContext is replaced, since the old body and material belong
    // to the queues and materials of the old context.
    releaseActor();
    // Set before the filter words and the body are made, because both depend on isDynamic.
    if (isDynamicOnTouch || isDynamicOnPickUpCarry)
        isDynamic = true;
    physicsContext = &context;
    s_releaseBinding = &releaseBinding;
    hasShapes = false;

    auto* collisionDamage = entity.getComponent<CollisionDamageComponent>();
    auto* motion = entity.getComponent<CharacterMotionComponent>();
    auto* health = entity.getComponent<HealthComponent>();
    auto* wave = entity.getComponent<WaveAnimationComponent>();
    auto* instance = entity.getComponent<InstanceComponent>();
    auto* interaction = entity.getComponent<InteractionComponent>();
    auto* healthChange = entity.getComponent<HealthChangeComponent>();
    auto* item = entity.getComponent<ItemComponent>();
    auto* stomp = entity.getComponent<StompComponent>();
    auto* attachment = entity.getComponent<AttachmentComponent>();
    auto* money = entity.getComponent<MoneyComponent>();
    auto* inventory = entity.getComponent<InventoryComponent>();
    auto* sight = entity.getComponent<SightComponent>();
    auto* follow = entity.getComponent<FollowComponent>();
    auto* eat = entity.getComponent<EatComponent>();
    auto* sound = entity.getComponent<SensorSoundComponent>();
    auto* portal = entity.getComponent<ExitPortalComponent>();
    auto* lootDrop = entity.getComponent<LootDropComponent>();
    auto* projectile = entity.getComponent<ProjectileComponent>();
    auto* playerControl = entity.getComponent<PlayerControlComponent>();

    filterGroup = computeFilterGroup(health, healthChange, item, wave, interaction, attachment, lootDrop, projectile,
                                     collisionDamage, motion, money, playerControl);
    filterMask = computeCollisionMask(health, item, wave, interaction, attachment, lootDrop, projectile, instance,
                                      playerControl);
    // A character's rotation is not left to the simulation; the flag is passed on when the mass is
    // set further down.
    if (motion)
        isOrientationSimulated = false;
    familyId = family;
    material = context.acquireMaterial(materialName, staticFriction, dynamicFriction, bounciness, motion != nullptr);

    kj::PhysicsBody* made = kj::createBody(context, isDynamic, transform.position, transform.orientation, physicsId);
    // The sensors below attach to this member, so it must be set before the first of them is made.
    body = made;
    if (isDynamic)
        dynamicBody = made;
    else
        staticBody = made;

    kj::Vector3<float> offsetSum;
    float volumeSum = 0.0f;
    // With either filter word at 0 the shapes could meet nothing, so none are made. Sensors carry
    // filter words of their own and can still be added.
    if (shapes && filterGroup != 0 && filterMask != 0) {
        // When a shape is named Body, it alone carries the sensed flag that the follow, eat and
        // portal sensors look for. Without one, every shape carries it.
        bool hasBody = shapes->find(kj::String("Body")) != nullptr;
        shapeScale = transform.scale;
        namedShapes.rehash(shapes->count());
        for (const auto& entry : *shapes) {
            ShapeGeometry g = makeShapeGeometry(entry.value, shapeScale, extraScale);
            if (!g.hasGeometry())
                continue;
            kj::SharedPtr<kj::PhysicsShape> shape;
            try {
                shape = kj::createShape(context, g.geometry(), g.localPosition, g.localRotation, material.get(), false);
            } catch (const kj::Exception&) {
                // A shape the engine refuses is left out altogether, so it adds nothing to the
                // centre sums and is not found by name.
                continue;
            }
            // Offsets are weighted by volume: offsets of 0 and 3 along an axis, with volumes 1 and
            // 2, sum to 6 over 3, a centre at 2.
            offsetSum += g.offset * g.volume;
            volumeSum += g.volume;
            uint32_t word0 = filterGroup;
            if (!hasBody || entry.key == "Body") {
                word0 |= kj::kCollisionSensed;
                shape->name = "Collision shape (sensor target)";
            } else {
                word0 ^= bit(CollisionFilter::Interactions);
                shape->name = "Collision shape";
            }
            context.setShapeFilterData(shape.get(), word0, filterMask, uint32_t(physicsId), uint32_t(family));
            kj::attachShape(*made, shape);
            hasShapes = true;
            namedShapes.insert(entry.key, shape);
        }
    }

    // The damage sensor is not attached to the body. Its geometry goes into a query shape kept by
    // the health change component, so it does not set hasShapes.
    if (healthChange && healthChange->sensor.type != CollisionShapeType::Last) {
        const CollisionShapeInfo& info = healthChange->sensor;
        // The sizes of a collision shape of the same info; an unknown type is logged there.
        ShapeGeometry g = makeShapeGeometry(info, transform.scale, extraScale);
        kj::SensorQueryShape& query = healthChange->sensorQueryShape;
        switch (g.type) {
        case CollisionShapeType::Sphere:
            // The query gets a geometry object of its own, since g ends with this block.
            query.geometry = kj::makeShared<kj::SphereGeometry>(g.sphere);
            break;
        case CollisionShapeType::Capsule:
            query.geometry = kj::makeShared<kj::CapsuleGeometry>(g.capsule);
            break;
        case CollisionShapeType::Box:
            query.geometry = kj::makeShared<kj::BoxGeometry>(g.box);
            break;
        default:
            break;
        }
        query.offset = info.offset;
        query.orientation = info.orientation;
        query.queryMask = bit(CollisionFilter::Damageables);
        query.physicsId = physicsId;
        // A body that collides with its family still must not be hurt by its own blow: its
        // originator is skipped then.
        if (!healthChange->isDamagingOwner)
            query.familyId = family != -1 ? family : healthChange->physicalOriginatorId;
        query.includeStatic = true;
        query.includeDynamic = true;
    }

    // Makes one optional sensor and stores it in its component. Without a description the holder
    // is left untouched; when creation fails the holder becomes null, so the name is set only on a
    // real shape.
    auto sensor = [&](const kj::SharedPtr<CollisionShapeInfo>& info, uint32_t group, uint32_t mask,
                      kj::SharedPtr<kj::PhysicsShape>& holder, const char* name) {
        if (!info)
            return;
        holder = createSensorShape(*info, group, mask, transform, physicsId, family, extraScale);
        if (holder)
            holder->name = name;
    };
    const uint32_t sensed = kj::kCollisionSensed;
    const uint32_t interactions = bit(CollisionFilter::Interactions);
    // This pairs with the wave case of the filter functions: waveable actors are in Waveables and
    // look for StompSensors, so both sides accept the contact.
    if (stomp)
        sensor(stomp->sensor, kStompGroup, bit(CollisionFilter::Waveables), stomp->sensorShape, "Stomp sensor");
    // Looks for the groups computeFilterGroup gives to loot drops and to money or items that are
    // collected automatically.
    if (inventory)
        sensor(inventory->sensor, kSensorGroup, bit(CollisionFilter::LootDrop) | bit(CollisionFilter::Collectables),
               inventory->physicsSensor, "Inventory sensor");
    if (sight) {
        sensor(sight->sensor, kSensorGroup, interactions, sight->sensorShape, "Sight sensor");
        sensor(sight->interactionSensor, kSensorGroup, interactions, sight->interactionSensorShape,
               "Interaction sensor");
    }
    if (follow)
        sensor(follow->sensor, kSensorGroup, sensed, follow->sensorShape, "Follow sensor");
    if (eat)
        sensor(eat->sensor, kSensorGroup, sensed, eat->physicsSensor, "Eat sensor");
    if (sound) {
        uint32_t mask = 0;
        if (sound->sensorMasks) {
            for (CollisionFilter filter : *sound->sensorMasks)
                mask |= bit(filter);
        }
        // A missing list and an empty one both mean the default targets; otherwise the listed
        // filters are used alone.
        if (!sound->sensorMasks || sound->sensorMasks->isEmpty())
            mask = kSoundDefaultMask;
        sensor(sound->sensor, kSensorGroup, mask, sound->physicsSensor, "Sound sensor");
    }
    // The portal stores just a radius, so a sphere description is made for it here. It comes after
    // the shape loop because its offset is taken from the sums gathered there.
    if (portal && portal->enterRadius.hasValue()) {
        auto enter = kj::makeShared<CollisionShapeInfo>();
        enter->type = CollisionShapeType::Sphere;
        enter->radius = portal->enterRadius.value();
        enter->relative = true;
        enter->height = 0.0f;
        enter->offset = volumeSum > 0.0f ? offsetSum / volumeSum : offsetSum;
        sensor(enter, kSensorGroup, sensed, portal->enterSensor, "Portal enter sensor");
    }

    // A body without any shape is kept, but gets no damping, mass or kinematic setting.
    if (!hasShapes)
        return kj::Vector3<float>();
    if (isDynamic) {
        kj::BodyDynamics dynamics;
        dynamics.linearDamping = linearDamping;
        dynamics.angularDamping = angularDamping;
        dynamics.maxDepenetrationVelocity = maxDepenetrationVelocity;
        dynamics.maxAngularVelocity = 50.0f;
        dynamics.sleepThreshold = sleepThreshold;
        dynamics.isGravityDisabled = true;
        kj::setBodyDynamics(*made, dynamics);
        // Mass is given only to unattached bodies with at least one named shape. Attached bodies
        // and those with sensors alone become kinematic with mass 0 below.
        if (!attachment && !namedShapes.isEmpty()) {
            kj::Vector3<float> centre = kj::setMassAndUpdateInertia(*made, mass, !isOrientationSimulated);
            // Dynamic bodies start out kinematic unless a touch has asked otherwise or the entity
            // is one of the kinds tested here.
            if (!isKinematicDisabledRequested && !motion && !entity.getComponent<EldestKingComponent>() &&
                !entity.getComponent<DartingComponent>())
                kj::setKinematic(*made, true);
            // The request lasts for one build: if nothing sets it again, the next createActor
            // makes the body kinematic once more.
            isKinematicDisabledRequested = false;
            kj::setSleepNotification(*made, true);
            return centre;
        }
        mass = 0.0f;
        kj::setKinematic(*made, true);
        return kj::Vector3<float>();
    }
    // A static body gets no mass from the engine, so its centre comes from the volume sums. The
    // test on volumeSum also avoids dividing by zero when every shape was skipped.
    if (shapes && !shapes->isEmpty() && volumeSum > 0.0f)
        return offsetSum / volumeSum;
    return kj::Vector3<float>();
}
