/*
 * Turns the contacts of the physics step into three effects: waking props, sticking bodies to what
 * they strike, and dealing damage. Waking is a mutual recursion between makeDynamicOnTouch and
 * propagateDynamicOnTouch that ends because each body's flag is cleared before its neighbours are
 * visited. The tick's system first attaches sticking bodies, each in its own transaction, and then
 * walks the collision-damage bodies. Those remember whom they have hit in their own component, and
 * that memory lasts across ticks until the body becomes inactive.
 */
#include "simulation/combat/CollisionDamage.h"

#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/physics/CollisionFilter.h"
#include "engine/physics/PhysicsActor.h"
#include "engine/physics/PhysicsContext.h"
#include "engine/physics/PhysicsShape.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "simulation/TickViews.h"
#include "simulation/combat/HealthChanges.h"

#include <vector>

namespace {

// One body that deals damage by touch. Only the collision damage and the physics are required; the
// other pointers may be null and are tested before use. Health through motion are there for the
// damage the body takes itself.
struct CollisionDamageViewCursor {
    CollisionDamageComponent* collisionDamage;
    PhysicsComponent* physics;
    CharacterMotionComponent* characterMotion;
    HealthComponent* health;
    ActionComponent* action;
    AnimationComponent* animation;
    ExperienceComponent* experience;
    PlayerControlComponent* playerControl;
    InventoryComponent* inventory;
    ItemComponent* item;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        collisionDamage = kj::requiredComponent<CollisionDamageComponent>(e);
        physics = kj::requiredComponent<PhysicsComponent>(e);
        characterMotion = kj::optionalComponent<CharacterMotionComponent>(e);
        health = kj::optionalComponent<HealthComponent>(e);
        action = kj::optionalComponent<ActionComponent>(e);
        animation = kj::optionalComponent<AnimationComponent>(e);
        experience = kj::optionalComponent<ExperienceComponent>(e);
        playerControl = kj::optionalComponent<PlayerControlComponent>(e);
        inventory = kj::optionalComponent<InventoryComponent>(e);
        item = kj::optionalComponent<ItemComponent>(e);
    }
    using Fields = kj::CursorFields<CollisionDamageComponent, PhysicsComponent, CharacterMotionComponent,
                                    HealthComponent, ActionComponent, AnimationComponent, ExperienceComponent,
                                    PlayerControlComponent, InventoryComponent, ItemComponent>;
};
using CollisionDamageViewType =
    tick::RequiringView<CollisionDamageViewCursor, CollisionDamageComponent, PhysicsComponent>;

// What a struck entity needs to take damage. Health is the only requirement, so a lookup that
// fails means the entity has none, and the rest may be null.
struct TargetViewCursor {
    HealthComponent* health;
    CharacterMotionComponent* characterMotion;
    ActionComponent* action;
    AnimationComponent* animation;
    ExperienceComponent* experience;
    InventoryComponent* inventory;
    PlayerControlComponent* playerControl;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        health = kj::requiredComponent<HealthComponent>(e);
        characterMotion = kj::optionalComponent<CharacterMotionComponent>(e);
        action = kj::optionalComponent<ActionComponent>(e);
        animation = kj::optionalComponent<AnimationComponent>(e);
        experience = kj::optionalComponent<ExperienceComponent>(e);
        inventory = kj::optionalComponent<InventoryComponent>(e);
        playerControl = kj::optionalComponent<PlayerControlComponent>(e);
    }
    using Fields = kj::CursorFields<HealthComponent, CharacterMotionComponent, ActionComponent, AnimationComponent,
                                    ExperienceComponent, InventoryComponent, PlayerControlComponent>;
};
using TargetViewType = tick::RequiringView<TargetViewCursor, HealthComponent>;

// The entity a contact's other body speaks for, -1 for the static world and bodies of none.
int32_t otherEntityOf(const kj::PhysicsContext::CollisionInfo& contact) noexcept
{
    return contact.otherActor ? kj::getPhysicsId(*contact.otherActor) : -1;
}

// Keeps the list free of duplicates, in order of first arrival.
void addUnique(kj::Array<int32_t>& ids, int32_t id)
{
    if (!ids.contains(id))
        ids.append(id);
}

} // namespace

void makeDynamicOnTouch(const shared::PhysicsViewCursor& body, kj::PhysicsContext& physics)
{
    PhysicsComponent& component = *body.physics;
    // A prop without a rigid body, or with one that is not dynamic, skips this step but still gets
    // everything below.
    if (kj::PhysicsBody* rigid = component.body.get())
        if (kj::isDynamic(*rigid))
            kj::setKinematic(*rigid, false);
    if (body.interaction)
        body.interaction->isEnabled = true;
    if (body.label)
        body.label->isEnabled = true;
    // Must be cleared before the propagation at the end: touching props list each other as
    // contacts, and this flag is what keeps the recursion from coming back here.
    component.isDynamicOnTouch = false;
    for (auto& entry : component.namedShapes) {
        kj::PhysicsShape* shape = entry.value.get();
        if (!shape)
            continue;
        const kj::FilterWords words = shape->simulationFilterData;
        // Adds the report bit to word 0 and puts the entity's id in word 2; words 1 and 3 go back
        // as they were. A word 0 of 0x1 becomes 0x4001.
        physics.setShapeFilterData(shape, words.word0 | kj::kCollisionReportsTriggers, words.word1,
                                   uint32_t(body.entity->m_id), words.word3);
    }
    component.propagateDynamicStateOnTouchTimer = 0.25f;
    propagateDynamicOnTouch(component, physics);
}

void propagateDynamicOnTouch(PhysicsComponent& body, kj::PhysicsContext& physics)
{
    kj::PhysicsBody* rigid = body.body.get();
    if (!rigid)
        return;
    shared::PhysicsViewType& bodies = registeredView(shared::physicsView);
    // Ids first: waking a body does not change the contacts, but the chain goes deep.
    std::vector<int32_t> touched;
    const kj::PhysicsContext::ContactRange contacts = physics.findContacts(rigid);
    for (auto it = contacts.first; it != contacts.second; ++it)
        touched.push_back(otherEntityOf(it->second));
    // Each id is looked up afresh, since a deeper call may already have woken that body. With A
    // touching B and B touching C, waking A wakes B; B then skips A, whose flag is gone, and wakes
    // C.
    for (int32_t id : touched) {
        const shared::PhysicsViewCursor* other = bodies.find(id);
        if (other && other->physics->isInScene && other->physics->body && other->physics->isDynamicOnTouch)
            makeDynamicOnTouch(*other, physics);
    }
}

bool attachOnImpact(kj::EntityTransaction& transaction, int32_t bodyId, int32_t otherId)
{
    const shared::PhysicsViewCursor* body = registeredView(shared::physicsView).find(bodyId);
    if (!body)
        return false;
    TransformComponent& transform = *body->transform;
    if (otherId != -1) {
        const shared::TransformViewCursor* other = registeredView(shared::transformView).find(otherId);
        if (!other)
            return false;
        const TransformComponent& frame = *other->transform;
        // The conjugate, which is the inverse only for a unit quaternion, so the other entity's
        // orientation must be normalized.
        const kj::Quaternion inverse(-frame.orientation.x, -frame.orientation.y, -frame.orientation.z,
                                     frame.orientation.w);
        // A zero scale counts as 1, which avoids the division by zero below.
        const float scale = frame.scale != 0.0f ? frame.scale : 1.0f;
        auto* attachment = new AttachmentComponent();
        attachment->parentEntityId = otherId;
        attachment->boneIndex = -1;
        attachment->boneName = kj::String();
        attachment->removeIfNoParent = true;
        attachment->isTransferAllowed = true;
        // Takes the pose before the step into the other entity's frame: shift, rotate back,
        // unscale. With no rotation, scale 2, the other at x = 1 and the body at x = 5, the offset
        // is (5 - 1) / 2 = 2.
        attachment->positionOffset = kj::rotate(inverse, transform.previousPosition - frame.position) * (1.0f / scale);
        attachment->orientationOffset = transform.previousOrientation * inverse;
        // The transaction receives the attachment in an owning pointer, so it is not deleted here.
        transaction.addComponent(body->entity, kj::AutoPtr<kj::ComponentBase>(attachment));
    }
    // Done for the static world too, where no attachment is made and the restored pose alone keeps
    // the body in place.
    transform.position = transform.previousPosition;
    transform.orientation = transform.previousOrientation;
    transaction.removeComponent(body->entity, PhysicsComponent::s_typeId);
    return true;
}

void applyCollisionDamage(float damage, const int32_t& dealerId, const kj::Vector3<float>& point,
                          HealthComponent& health, ActionComponent* action, AnimationComponent* animation,
                          InventoryComponent* inventory, ExperienceComponent* experience,
                          CharacterMotionComponent* motion)
{
    // Health left is health minus the damage taken so far, which counts upward. The dead are left
    // alone, so a corpse plays no action and grants no experience again.
    if (!(health.health - health.healthDamageTaken > 0.0f))
        return;
    if (damage > 0.0f) {
        if (!health.invulnerable) {
            // The total is capped at health, but the recorded change is the full blow: with health
            // 100, 90 taken and a damage of 25, the total becomes 100 and -25 is recorded.
            health.healthDamageTaken = std::min(health.healthDamageTaken + damage, health.health);
            health.recordHealthChange(-damage, point, false, dealerId, false);
        }
        // Outside the invulnerability check on purpose of the flow: an invulnerable entity loses
        // no health, yet the hit is counted and its position kept.
        countHit(health, dealerId);
        health.isDamaged = true;
        health.lastDamagePosition = point;
    }
    // Also reached with a damage of 0, as is the loss of traction below; only the health changes
    // and hit marks need a positive amount.
    if (action && animation)
        playTakeDamageAction(damage, *action, health, *animation, inventory);
    // The check at the top let only the living through, so this holds just for the blow that uses
    // up the last health.
    if (experience && health.health - health.healthDamageTaken <= 0.0f)
        experience->isExperienceGrantingRequested = true;
    if (motion)
        motion->momentaryTractionScale = 0.0f;
}

namespace GameSystems {

void updateCollisionDamage(float /*dt*/, kj::PhysicsContext& physics)
{
    shared::PhysicsViewType& bodies = registeredView(shared::physicsView);
    shared::CharacterMotionViewType& characters = registeredView(shared::characterMotionView);

    // Part one: bodies that stick where they strike. Each attachment is committed at once and
    // takes the body out of the view, so the candidates are listed first.
    std::vector<int32_t> sticking;
    for (const shared::PhysicsViewCursor& row : bodies) {
        const PhysicsComponent& p = *row.physics;
        // Bodies without mass are left out, as are those outside the scene or without a rigid
        // body.
        if (p.isInScene && p.isAttachedOnImpact && p.isDynamic && p.mass != 0.0f && p.body)
            sticking.push_back(row.entity->m_id);
    }
    for (int32_t id : sticking) {
        // Looked up again because the transactions of earlier candidates have changed the view
        // since the list was made.
        const shared::PhysicsViewCursor* row = bodies.find(id);
        if (!row || !row->physics->body)
            continue;
        const kj::PhysicsContext::ContactRange contacts = physics.findContacts(row->physics->body.get());
        for (auto it = contacts.first; it != contacts.second; ++it) {
            const int32_t otherId = otherEntityOf(it->second);
            // A character is passed over, not a reason to stop: the body can still stick to
            // another of its contacts, such as the wall behind.
            if (otherId != -1 && characters.find(otherId))
                continue;
            bool attached = false;
            kj::EntityDatabase::transact(
                [&](kj::EntityTransaction& transaction) { attached = attachOnImpact(transaction, id, otherId); });
            // One attachment is enough, and once committed it has queued away the physics
            // component whose contacts this loop walks. A failed try goes on to the next contact.
            if (attached)
                break;
        }
    }

    // Part two: collision damage.
    TargetViewType& targets = localView<TargetViewType>();
    for (const CollisionDamageViewCursor& row : localView<CollisionDamageViewType>()) {
        if (!row.physics->isInScene)
            continue;
        CollisionDamageComponent& damage = *row.collisionDamage;
        kj::PhysicsBody* rigid = row.physics->body.get();
        // Without a rigid body there are no contacts to ask for; going inactive also sends the row
        // to the reset at the end.
        if (!rigid)
            damage.isActive = false;
        if (damage.isActive) {
            // Read before the loop raises hitCount, so the body's damage to itself falls only in
            // the tick of its first hit.
            const bool first = damage.hitCount == 0;
            bool touched = false;
            kj::Vector3<float> point;
            const kj::PhysicsContext::ContactRange contacts = physics.findContacts(rigid);
            for (auto it = contacts.first; it != contacts.second; ++it) {
                const int32_t otherId = otherEntityOf(it->second);
                // Holds across ticks and within one: an entity with several contact points is
                // struck through the first of them only.
                if (damage.affectedEntityIds.contains(otherId))
                    continue;
                point = it->second.point;
                touched = true;
                if (otherId == -1) {
                    // The loop goes on after the static world is met, so entities touched in the
                    // same tick are still hurt whatever the order of the contacts.
                    damage.isActive = false;
                    damage.hitCount += 1;
                    continue;
                }
                // Recorded before the target lookup, so an entity without health also counts as a
                // hit and is not looked up again.
                damage.affectedEntityIds.append(otherId);
                damage.hitCount += 1;
                const TargetViewCursor* target = targets.find(otherId);
                if (!target)
                    continue;
                float amount = damage.dealDamage;
                // The larger amount applies, not the sum: 5 from the component and 8 from the item
                // deal 8.
                if (row.item && row.item->damage > amount)
                    amount = row.item->damage;
                applyCollisionDamage(amount, damage.logicalOriginatorId, point, *target->health, target->action,
                                     target->animation, target->inventory, target->experience,
                                     target->characterMotion);
                // The target collects the id of the body that struck it and the ids that body had
                // collected itself, so those are passed along the chain without duplicates.
                if (target->experience) {
                    addUnique(target->experience->fingerprints, row.entity->m_id);
                    if (row.experience)
                        for (int32_t id : row.experience->fingerprints)
                            addUnique(target->experience->fingerprints, id);
                }
            }
            // Here the body is its own dealer, unlike above, where the logical originator is. The
            // point is that of the last new contact in the loop.
            if (first && touched && row.health)
                applyCollisionDamage(damage.internalDamage, row.entity->m_id, point, *row.health, row.action,
                                     row.animation, row.inventory, row.experience, row.characterMotion);
        }
        // Runs in each tick for an inactive body in the scene, so once switched on again it starts
        // from zero hits and can strike the same entities anew.
        if (!damage.isActive) {
            damage.affectedEntityIds.clear();
            damage.hitCount = 0;
        }
    }
}

} // namespace GameSystems
