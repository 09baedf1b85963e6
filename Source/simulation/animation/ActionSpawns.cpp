/*
 * Carries an action's effects over to other entities. spawnActionUseSpawns places copies of the
 * action's spawn entries on the actor and hands each use spawn to attackSecondarySpawnCallback,
 * which may widen its damage sensor. Separately, enableShapeCollisionsAttachedToEntity walks a
 * shared view of attached bodies and rewrites the filter mask of those held at striking bones.
 */
#include "simulation/animation/ActionSpawns.h"

#include "data/SpawnEntityInfo.h"
#include "engine/entity/EntityProxy.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/physics/PhysicsShape.h"
#include "game/factory/EntityFactory.h"

namespace {

// Attachment and physics are required; the other components may be null and serve only to work out
// the mask of the entity's roles.
struct AttachedShapeViewCursor {
    AttachmentComponent* attachment;
    PhysicsComponent* physics;
    HealthComponent* health;
    ItemComponent* item;
    WaveAnimationComponent* wave;
    InteractionComponent* interaction;
    LootDropComponent* lootDrop;
    ProjectileComponent* projectile;
    InstanceComponent* instance;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        attachment = kj::requiredComponent<AttachmentComponent>(e);
        physics = kj::requiredComponent<PhysicsComponent>(e);
        health = kj::optionalComponent<HealthComponent>(e);
        item = kj::optionalComponent<ItemComponent>(e);
        wave = kj::optionalComponent<WaveAnimationComponent>(e);
        interaction = kj::optionalComponent<InteractionComponent>(e);
        lootDrop = kj::optionalComponent<LootDropComponent>(e);
        projectile = kj::optionalComponent<ProjectileComponent>(e);
        instance = kj::optionalComponent<InstanceComponent>(e);
    }
    using Fields = kj::CursorFields<AttachmentComponent, PhysicsComponent, HealthComponent, ItemComponent,
                                    WaveAnimationComponent, InteractionComponent, LootDropComponent,
                                    ProjectileComponent, InstanceComponent>;
};

using AttachedShapeViewType = tick::RequiringView<AttachedShapeViewCursor, AttachmentComponent, PhysicsComponent>;

AttachedShapeViewType& attachedShapeView()
{
    static AttachedShapeViewType view;
    return view;
}

// Exact names only: the bones whose held objects hit with the actor's swings.
bool isStrikingBone(const kj::String& bone)
{
    return bone == "Forearm_L" || bone == "Forearm_R" || bone == "Nose01";
}

// Works on a copy, so the action's own entry keeps its relative placement and can be used again
// from another pose.
SpawnEntityInfo placedOnActor(const SpawnEntityInfo& info, const actions::ActorViewCursor& actor)
{
    SpawnEntityInfo copy(info);
    copy.setOriginators(actor.entity->m_id, *actor.transform, actor.faction);
    copy.placeRelativeTo(actor.transform->position, actor.transform->orientation, actor.transform->scale);
    return copy;
}

} // namespace

bool attackSecondarySpawnCallback(const actions::ActorViewCursor& actor, const ActionDesc& action,
                                  kj::Entity& spawned)
{
    if (!actor.aiControl || !(action.name == "AttackSecondary"))
        return true;
    // With a combined radius of 1.5 and a primary range x of 2, the sensor radius becomes 3.5. A
    // spawn without a health change is kept unaltered.
    if (auto* healthChange = spawned.getComponent<HealthChangeComponent>())
        healthChange->sensor.radius = actor.aiControl->s.totalRadiusEnemyAndAI + actor.aiControl->attackPrimaryRange.x;
    return true;
}

void spawnActionUseSpawns(kj::EntityTransaction& transaction, ActionDesc& action,
                          const actions::ActorViewCursor& actor, EntityFactory& factory)
{
    if (action.isSpawned)
        return;
    if (action.useSpawns) {
        // The callback refers to this copy of the row, so its component pointers do not depend on
        // the view's rows while entities are spawned.
        const actions::ActorViewCursor captured = actor;
        for (const SpawnEntityInfo& info : *action.useSpawns)
            factory.spawn(transaction, placedOnActor(info, actor), [&captured, &action](kj::EntityProxy proxy) {
                return proxy.getEntity() ? attackSecondarySpawnCallback(captured, action, *proxy.getEntity()) : true;
            });
    }
    // Effects go without the callback, and one that yields no entity leaves no id behind.
    if (action.useEffects)
        for (const SpawnEntityInfo& info : *action.useEffects)
            if (kj::Entity* effect = factory.spawn(transaction, placedOnActor(info, actor)))
                action.useEffectIds.append(effect->m_id);
    // Set even when both lists are absent, so later calls return at once until the flag is cleared
    // elsewhere.
    action.isSpawned = true;
}

void enableShapeCollisionsAttachedToEntity(bool enable, int32_t entityId)
{
    for (const AttachedShapeViewCursor& row : attachedShapeView()) {
        PhysicsComponent& physics = *row.physics;
        // Bodies that are not solid are passed over, as are those held at other bones, such as a
        // hand.
        if (!physics.solid || row.attachment->parentEntityId != entityId || !isStrikingBone(row.attachment->boneName))
            continue;
        // Chosen once per entity and then written to all its named shapes. Absent components go in
        // as null.
        const uint32_t mask = enable ? physics.filterMask
                                     : physics.computeFilterMask(row.health, row.item, row.wave, row.interaction,
                                                                 row.attachment, row.lootDrop, row.projectile,
                                                                 row.instance);
        // Each shape keeps its own group, id and family words; only the mask changes.
        for (auto& entry : physics.namedShapes) {
            kj::PhysicsShape* shape = entry.value.get();
            if (!shape)
                continue;
            kj::FilterWords words = shape->simulationFilterData;
            words.word1 = mask;
            shape->simulationFilterData = words;
            // Contacts and scene queries get the same words, so both follow the new mask; whatever
            // the query words held before is replaced.
            shape->queryFilterData = words;
        }
    }
}
