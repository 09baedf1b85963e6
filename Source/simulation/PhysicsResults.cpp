/*
 * Carries the outcome of a physics step back into the entities and queues what moves the bodies
 * next. Poses are read into the transforms first, since levitation, gravity and the walkers'
 * pass-through all work from the new positions. Nearly every change to a body goes as a command
 * into the physics context's queue. Settling drives the same update in a loop of blocking steps,
 * with characters and life run in between. The mark levitatingOnArea links the parts: the area
 * lift sets it and the pass-through reads it.
 */
#include "simulation/PhysicsResults.h"

#include "data/PersistentEntityData.h"
#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/entity/EntityView.h"
#include "engine/io/Log.h"
#include "engine/math/Random.h"
#include "engine/physics/CollisionFilter.h"
#include "engine/physics/PhysicsActor.h"
#include "engine/physics/PhysicsContext.h"
#include "game/SharedViews.h"
#include "game/factory/EntityFactory.h"
#include "game/factory/SpawnBounds.h"
#include "simulation/WorldBubbleImpl.h"
#include "simulation/animation/Attachments.h"
#include "simulation/combat/Life.h"
#include "simulation/combat/Vitals.h"
#include "simulation/motion/CharacterMotion.h"
#include "worldgen/WorldMap.h"

#include <algorithm>
#include <cmath>

namespace {

// Attached entities whose body follows the attachment.
struct AttachmentPhysicsViewCursor {
    AttachmentComponent* attachment;
    TransformComponent* transform;
    PhysicsComponent* physics;
    kj::Entity* entity;
    // Each component required here is also named in makeFilter and in Fields; a new one has to be
    // added in all three places.
    void fetch(const kj::Entity& e)
    {
        attachment = kj::requiredComponent<AttachmentComponent>(e);
        transform = kj::requiredComponent<TransformComponent>(e);
        physics = kj::requiredComponent<PhysicsComponent>(e);
    }
    using Fields = kj::CursorFields<AttachmentComponent, TransformComponent, PhysicsComponent>;
};

class AttachmentPhysicsViewType : public kj::EntityCursorView<AttachmentPhysicsViewCursor> {
public:
    using Cursor = AttachmentPhysicsViewCursor;
    static kj::EntityFilter makeFilter()
    {
        return kj::EntityFilter().require<AttachmentComponent, TransformComponent, PhysicsComponent>();
    }
    AttachmentPhysicsViewType() : EntityCursorView(makeFilter()) {}
};

// Appends a command and leaves the body as it is. The meaning of vector follows from the code: a
// position, a velocity or a force. Only the kinematic target passes a rotation.
void queue(kj::PhysicsContext& physics, kj::ActorCommandCode code, kj::PhysicsBody* body,
           const kj::Vector3<float>& vector, const kj::Quaternion& rotation = kj::Quaternion())
{
    kj::PhysicsContext::ActorCommand command;
    command.code = int32_t(code);
    command.actor = body;
    command.vector = vector;
    command.rotation = rotation;
    physics.queues.actorCommands.emplace(command);
}

// False as soon as one component is NaN or infinite.
bool isFinite(const kj::Vector3<float>& v) noexcept
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool isFinite(const kj::Quaternion& q) noexcept
{
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// A body the simulation moves: in the scene, dynamic and not kinematic.
kj::PhysicsBody* simulatedBody(const PhysicsComponent& physics) noexcept
{
    kj::PhysicsBody* body = physics.body.get();
    if (!body || !physics.isInScene || !kj::isDynamic(*body) || kj::isKinematic(*body))
        return nullptr;
    return body;
}

// The lift an area gives the entity; 0 when it gives none.
float areaLift(const WorldMapArea& area, const shared::PhysicsViewType::Cursor& row)
{
    const kj::Vector3<float> position = row.transform->position;
    const bool isPlayer = row.playerControl != nullptr;
    // The area's name picks the rule, and the first match wins. A return of 0 sends the caller on
    // to the next area.
    if (area.name.contains("PlayerWeightBased")) {
        if (!isPlayer)
            return 0.0f;
        int32_t count = 0;
        bool hasFlute = false;
        if (row.inventory) {
            // The count takes in every slot of the list, the flute and null entries too; only the
            // search for the flute skips nulls.
            count = row.inventory->items.count();
            for (const kj::SharedPtr<PersistentEntityData>& item : row.inventory->items)
                if (item && item->templateName == "Flute_Ghost")
                    hasFlute = true;
        }
        return playerWeightLevitation(count, hasFlute);
    }
    if (area.name.contains("RandomHeightNoPlayer")) {
        if (isPlayer || !row.item)
            return 0.0f;
        // Used here only as a test of being inside; the height itself comes from the random number
        // below.
        if (levitationFactor(area, {position.x, position.y}) <= 0.0f)
            return 0.0f;
        // The same item always floats at the same height.
        kj::Random random;
        random.seed(uint32_t(row.entity->m_id));
        const float lift = random.nextUnit();
        // This mark makes walkers pass through the item. liftOrFall clears it and enables the
        // label before it asks the areas again, so both last only as long as the item stays in
        // such an area.
        row.item->levitatingOnArea = area.name;
        if (row.label)
            row.label->isEnabled = false;
        if (row.aiControl)
            row.aiControl->s.secondsToWalk = 0.0f;
        return lift;
    }
    return levitationFactor(area, {position.x, position.y});
}

// A thing this far under the terrain's surface has passed through it; put back, it starts this
// far over the ground and drops onto it.
constexpr float kSunkDepth = 0.5f;
constexpr float kPutBackHeight = 0.5f;
constexpr float kGroundRayHeight = 1000.0f;

// An item the contacts let through the terrain (a thin box tumbling on its triangles now and
// then sinks through an edge between two) is put back over the ground above it, at rest: lost
// under the world it could never be taken again. Over a hole in the terrain the ray meets
// nothing and the item falls on.
void putBackOnTheGround(kj::PhysicsContext& physics, const shared::PhysicsViewType::Cursor& row, kj::PhysicsBody& body)
{
    // Only items are put back, and only loose ones: a parentEntityId of -1 counts as not attached,
    // while an attached item has its place from its parent.
    if (!row.item || (row.attachment && row.attachment->parentEntityId != -1))
        return;
    TransformComponent& transform = *row.transform;
    const kj::Vector3<float> at = transform.position;
    kj::PhysicsContext::CollisionInfo ground;
    // The ray comes straight down from high above the item and asks for terrain alone. With the
    // item at z 10, ground at 10.4 is a gap of 0.4 and nothing happens; ground at 12 is a gap of
    // 2, and the item goes to 12.5.
    if (!physics.raycastImpl(kj::Vector3<float>(at.x, at.y, at.z + kGroundRayHeight),
                             kj::Vector3<float>(0.0f, 0.0f, -kGroundRayHeight), false, true, kj::kCollisionTerrain,
                             &ground, nullptr, nullptr, 0) ||
        ground.point.z - at.z < kSunkDepth)
        return;
    const kj::Vector3<float> back(at.x, at.y, ground.point.z + kPutBackHeight);
    queue(physics, kj::ActorCommandCode::SetPosition, &body, back);
    queue(physics, kj::ActorCommandCode::SetLinearVelocity, &body, kj::Vector3<float>());
    // The queued command has not moved the body yet, so the transform is set here for the rest of
    // this update. Setting the previous position too keeps the item from being drawn sliding up
    // through the ground.
    transform.position = transform.previousPosition = back;
    print_message("Physics: \"%s\" (%d) fell through the ground at (%.1f, %.1f, %.1f); put back on it.\n",
                  row.entity->m_name.cStr(), row.entity->m_id, double(at.x), double(at.y), double(at.z));
}

// Under the water surface: the body's position below the world's water level.
bool isUnderWater(const WorldBubble::Impl& world, const kj::Vector3<float>& position) noexcept
{
    return position.z < world.waterLevel;
}

// Queues at most one command for the entity: the velocity of the first area that lifts it, a stop
// under water, or its weight.
void liftOrFall(WorldBubble::Impl& world, const shared::PhysicsViewType::Cursor& row, bool isRunning)
{
    kj::PhysicsContext& physics = *world.physics;
    // Done before the early return below, so that an item which has been taken or has left the
    // scene also loses the mark and gets its label back.
    if (row.item && !row.item->levitatingOnArea.isEmpty()) {
        row.item->levitatingOnArea = kj::String();
        if (row.label)
            row.label->isEnabled = true;
    }
    PhysicsComponent& component = *row.physics;
    kj::PhysicsBody* body = component.body.get();
    if ((row.attachment && row.attachment->parentEntityId != -1) || !body || !component.isInScene ||
        !component.isDynamic || !(component.mass > 0.0f))
        return;

    if (world.worldMap) {
        for (const WorldMapArea& area : world.worldMap->areas) {
            if (!area.name.contains("Levitate"))
                continue;
            const float lift = areaLift(area, row);
            // Written as a negation so that NaN is skipped like 0. If no area lifts the body, it
            // goes on to water and gravity.
            if (!(lift > 0.0f))
                continue;
            // A kinematic body does not answer to a velocity, so it is made a simulated one first.
            // Nothing here turns it back after it leaves the area.
            if (kj::isKinematic(*body))
                kj::setKinematic(*body, false);
            // With minZ 10 and maxZ 14, a lift of 0.5 aims at height 12. A lift above 1 aims over
            // the top of the area: 3 gives 22.
            const float target = area.minZ + (area.maxZ - area.minZ) * lift;
            const float speed = levitationSpeed(row.transform->position, target, world.elapsedTime);
            queue(physics, kj::ActorCommandCode::SetLinearVelocity, body, kj::Vector3<float>(0.0f, 0.0f, speed));
            if (row.animation)
                row.animation->levitationAmount = lift;
            // The velocity stands in for gravity: leaving here keeps the weight from being added
            // as well, and keeps a second area from overriding the first.
            return;
        }
    }

    // A kinematic body goes where it is told; forces do not move it.
    if (kj::isSleeping(*body) || kj::isKinematic(*body) || (row.eldestKing && row.eldestKing->isActive))
        return;
    // While the world is not running, as during settling, a body below the water level is held
    // still and gets no weight, so it does not sink.
    if (!isRunning && isUnderWater(world, row.transform->position)) {
        queue(physics, kj::ActorCommandCode::SetLinearVelocity, body, kj::Vector3<float>(0.0f, 0.0f, 0.0f));
        return;
    }
    // Characters take the default gravity, everything else the world's current one. Multiplying by
    // the mass makes light and heavy bodies fall alike: mass 2 under a gravity of -10 gets a force
    // of -20.
    const kj::Vector3<float>& gravity = row.characterMotion ? world.defaultGravity : world.gravity;
    queue(physics, kj::ActorCommandCode::AddForce, body, gravity * component.mass);
}

// Within this flat distance of an item floating on an area, a character passes through it, for
// the next steps: found well before their boxes meet (the broad phase decides a pair once, as
// they begin to overlap), renewed every step while he stays near.
constexpr float kFloatingItemWalkerReach = 4.0f;
constexpr int32_t kFloatingItemWalkerSteps = 2;

// The ids are gathered during the pose loop and removed here in one transaction, so that the view
// is not changed while it is being walked. An empty list opens no transaction.
void removeBroken(WorldBubble::Impl& world, const kj::Array<int32_t>& ids)
{
    if (ids.isEmpty())
        return;
    kj::EntityDatabase::transact([&world, &ids](kj::EntityTransaction& transaction) {
        for (int32_t id : ids) {
            if (world.entityFactory)
                world.entityFactory->removeEntity(transaction, id);
            else
                transaction.removeEntity(id);
        }
    });
}

// Whether a loose body still moves: not a character, in the scene, unsettled, awake and free.
bool holdsUpSettling(const shared::PhysicsViewType::Cursor& row) noexcept
{
    if (row.characterMotion)
        return false;
    const PhysicsComponent& component = *row.physics;
    const kj::PhysicsBody* body = component.body.get();
    // Bodies marked by an earlier settling are not waited for, so a later one waits only for what
    // has been added since.
    return body && component.isInScene && !component.physicsHasBeenPreSimulated && !kj::isKinematic(*body) &&
           !kj::isSleeping(*body);
}

} // namespace

// What walks about (the player too) never pushes an item out of the area it floats on, a relic
// out of its hollow: carried off, it would float in another hollow or fall somewhere the player
// does not look for it. The item stays where it floats until it is taken.
void letWalkersPassFloatingItems(kj::PhysicsContext& physics)
{
    struct Floating {
        int32_t id;
        kj::Vector3<float> position;
    };
    // The floating items are gathered first, so that the usual case of none costs a single pass
    // and each walker is compared with this short list only.
    kj::Array<Floating> floating;
    for (const shared::PhysicsViewType::Cursor& row : shared::physicsView)
        if (row.item && !row.item->levitatingOnArea.isEmpty())
            floating.append(Floating{row.entity->m_id, row.transform->position});
    if (floating.isEmpty())
        return;
    for (const shared::PhysicsViewType::Cursor& row : shared::physicsView) {
        if (!row.characterMotion || !row.physics->body || !row.physics->isInScene)
            continue;
        const kj::Vector3<float> at = row.transform->position;
        // Height is left out, so a walker far above or below counts too. Offsets of 3 and 2 give
        // about 3.6, which is within reach; 3 and 3 give about 4.2, which is not.
        for (const Floating& item : floating)
            if (std::hypot(item.position.x - at.x, item.position.y - at.y) < kFloatingItemWalkerReach)
                physics.ignoreCollisionsBetween(item.id, row.entity->m_id, kFloatingItemWalkerSteps);
    }
}

// Treats the area as a circle around the mean of its points, reaching to the farthest one. For a
// square with corners (0, 0) and (4, 4) the centre is (2, 2) and the radius about 2.83, so (3, 2)
// gets about 0.65. The point (2, 4.5), outside the square, still gets about 0.12.
float levitationFactor(const WorldMapArea& area, const kj::Vector2<float>& point) noexcept
{
    const int32_t count = area.points.count();
    if (count == 0)
        return 0.0f;
    kj::Vector2<float> centre(0.0f, 0.0f);
    for (const kj::Vector2<float>& p : area.points)
        centre = centre + p;
    centre = centre * (1.0f / float(count));
    float radius = 0.0f;
    for (const kj::Vector2<float>& p : area.points)
        radius = std::max(radius, std::hypot(p.x - centre.x, p.y - centre.y));
    const float d = std::hypot(point.x - centre.x, point.y - centre.y);
    // Tested before the radius: an outline of a single point has radius 0, and its centre still
    // gives 1 without dividing by 0.
    if (d == 0.0f)
        return 1.0f;
    if (d >= radius)
        return 0.0f;
    return 1.0f - d / radius;
}

float playerWeightLevitation(int32_t itemCount, bool hasGhostFlute) noexcept
{
    if (hasGhostFlute)
        return 3.0f;
    // The more the player carries, the lower he floats: 1 with no items, about 0.67 with one, 0
    // from three on, where the area no longer holds him.
    return 1.0f - std::min(std::max(float(itemCount) / 3.0f, 0.0f), 1.0f);
}

float levitationSpeed(const kj::Vector3<float>& position, float targetHeight, double elapsedTime) noexcept
{
    const float e = targetHeight - position.z;
    // The bob is at most 0.075 either way. Its phase includes the position, so bodies in different
    // places do not move in step.
    float speed = 0.075f * std::sin(position.x + position.y + position.z + float(elapsedTime));
    const float size = std::fabs(e);
    // Within 0.05 of the target only the bob is left. Beyond that the speed grows evenly up to 1.5
    // at a distance of 0.5, which avoids a jump at the edge: a body 0.275 too low rises at 0.75,
    // give or take the bob.
    if (size > 0.05f)
        speed += (e > 0.0f ? 1.0f : -1.0f) * 1.5f * std::min((size - 0.05f) / 0.45f, 1.0f);
    return speed;
}

float computeSubmergedFraction(const TransformComponent& transform, const PhysicsComponent& physics,
                               const InstanceComponent& instance, float waterLevel) noexcept
{
    float level = waterLevel;
    // The hit can only raise the level; a water surface lower than the world's changes nothing.
    if (physics.groundHit.materialName && physics.groundHit.materialName->contains("Water"))
        level = std::max(level, physics.groundHit.position.z);
    const kj::OrientedBox box = computeModelBounds(transform, instance);
    // The box's vertical reach from its centre.
    const float reach = std::fabs(box.axisX.z) * box.halfExtents.x + std::fabs(box.axisY.z) * box.halfExtents.y +
                        std::fabs(box.axisZ.z) * box.halfExtents.z;
    const float zMin = box.center.z - reach;
    const float zMax = box.center.z + reach;
    if (level <= zMin)
        return 0.0f;
    if (level >= zMax)
        return 1.0f;
    // The level lies strictly between the two ends here, so the divisor is above 0. A box from 4
    // to 6 with the level at 4.5 gives 0.25.
    return (level - zMin) / (zMax - zMin);
}

// The step must have been collected before this runs, since body poses are read directly. A dt of
// 0 sets the previous pose equal to the new one, which leaves nothing to interpolate.
void WorldBubble::Impl::updatePhysicsAfterSimulationResults(float dt, bool isRunning)
{
    if (!physics)
        return;
    static AttachmentPhysicsViewType attachmentPhysicsView;
    // Comes before the loop below, which sends the attached entities' transforms to their bodies
    // as targets.
    updateAttachments();

    // Attached bodies follow their attachment.
    for (const AttachmentPhysicsViewCursor& row : attachmentPhysicsView) {
        kj::PhysicsBody* body = row.physics->body.get();
        if (body && row.physics->isInScene && row.physics->isDynamic)
            queue(*physics, kj::ActorCommandCode::SetKinematicTarget, body, row.transform->position,
                  row.transform->orientation);
    }

    // Simulated poses back to the transforms; a broken one removes its entity.
    kj::Array<int32_t> broken;
    for (const shared::PhysicsViewType::Cursor& row : shared::physicsView) {
        kj::PhysicsBody* body = simulatedBody(*row.physics);
        // A sleeping body has not moved, so its transform stands; the loop over sleepingEntityIds
        // at the end levels its previous pose.
        if (!body || kj::isSleeping(*body) || kj::getPhysicsId(*body) == -1)
            continue;
        TransformComponent& transform = *row.transform;
        const kj::Vector3<float> position = kj::getPosition(*body);
        // Skipped before anything is written, so the transform keeps its last finite position
        // until the entity is removed.
        if (!isFinite(position)) {
            print_message("PhysX gave a broken transform.");
            print_message("PhysX gave a broken transform: %s (%d)\n", row.entity->m_name.cStr(), row.entity->m_id);
            broken.emplace(row.entity->m_id);
            continue;
        }
        transform.previousPosition = dt > 0.0f ? transform.position : position;
        transform.position = position;
        // Without this flag the entity keeps the orientation it has. A broken orientation is
        // merely ignored, whereas a broken position costs the entity its place in the world.
        if (row.physics->isOrientationSimulated) {
            const kj::Quaternion orientation = kj::getOrientation(*body);
            if (isFinite(orientation)) {
                transform.previousOrientation = dt > 0.0f ? transform.orientation : orientation;
                transform.orientation = orientation;
            }
        }
        // Has to follow the writing of the pose: it reads the new position and may replace it.
        putBackOnTheGround(*physics, row, *body);
    }
    removeBroken(*this, broken);

    // Levitation and gravity.
    for (const shared::PhysicsViewType::Cursor& row : shared::physicsView)
        liftOrFall(*this, row, isRunning);
    // Comes after the lift loop, which has just renewed the marks that tell which items float.
    letWalkersPassFloatingItems(*physics);

    for (const shared::PhysicsViewType::Cursor& row : shared::physicsView)
        row.physics->impactImpulseTimer = std::max(row.physics->impactImpulseTimer - dt, 0.0f);

    // Sleepers stop interpolating.
    for (int32_t id : physics->sleepingEntityIds)
        if (const shared::PhysicsViewType::Cursor* row = shared::physicsView.find(id)) {
            // The pose loop passes over sleepers, so without this the previous pose would stay a
            // step behind and the resting body would go on being interpolated between two places.
            row->transform->previousPosition = row->transform->position;
            row->transform->previousOrientation = row->transform->orientation;
        }
    physics->sleepingEntityIds.clear();
}

void WorldBubble::Impl::settlePhysics()
{
    if (!physics || !physics->hasScene())
        return;
    // A step already under way has to be collected before the loop can start one of its own.
    if (isStepRunning) {
        physics->finishSimulation();
        isStepRunning = false;
    }
    for (const shared::PhysicsViewType::Cursor& row : shared::physicsView) {
        kj::PhysicsBody* body = row.physics->body.get();
        if (row.eldestKing && body && row.physics->isInScene) {
            // The flag takes effect at once and keeps this body from holding up the loop, while
            // the sleep command is only queued.
            row.physics->physicsHasBeenPreSimulated = true;
            queue(*physics, kj::ActorCommandCode::PutToSleep, body, kj::Vector3<float>(0.0f, 0.0f, 0.0f));
        }
    }

    GameSystems::updateHealth(kSettleStep);
    // Kept between calls, so a later settling carries on the sequence instead of repeating it.
    static kj::Random settleRandom;
    // At most kSettleTimeLimit / kSettleStep steps, counted exactly.
    const int32_t mostSteps = int32_t(std::lround(kSettleTimeLimit / kSettleStep));
    for (int32_t step = 0; step < mostSteps; ++step) {
        letWalkersPassFloatingItems(*physics);
        physics->startSimulation(kSettleStep);
        physics->finishSimulation();
        updatePhysicsAfterSimulationResults(kSettleStep, false);
        // Characters settle as they move: friction, falls and turning.
        GameSystemContext context{entityFactory, physics, nullptr, &settleRandom, false};
        // The gravity vectors point down with a negative z, while the context takes the downward
        // pull as a positive number: -9.81 becomes 9.81.
        context.characterGravity = -defaultGravity.z;
        context.bodyGravity = -gravity.z;
        GameSystems::updateCharacterMotion(kSettleStep, kSettleStep, context, 0.0f, true);
        kj::EntityDatabase::transact(
            [this](kj::EntityTransaction& transaction) { runLife(*this, transaction, kSettleStep); });
        // Asked only after a step, so at least one step runs even if everything already rests.
        // Characters do not count and may still be moving when the loop ends.
        const bool isMoving = std::any_of(shared::physicsView.begin(), shared::physicsView.end(),
                                          [](const shared::PhysicsViewType::Cursor& row) { return holdsUpSettling(row); });
        if (!isMoving)
            break;
    }
    // Marks every body, including those still moving when the time limit was reached.
    for (const shared::PhysicsViewType::Cursor& row : shared::physicsView)
        row.physics->physicsHasBeenPreSimulated = true;
}

void WorldBubble::settlePhysics() { m_impl->settlePhysics(); }
