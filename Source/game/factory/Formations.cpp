/*
 * Membership is recorded twice: a slot's assignedEntity names its member, and the member's AI
 * control names its master; -1 means none in both. Joining chooses a slot in the new formation,
 * has the old master's formation let go, writes both records, then calls itself through
 * assignToMasterFormation for the entities that follow the member. Plain release clears both
 * records, while release on removal may leave a member waiting in its slot or send it to its
 * stored master.
 */
#include "game/factory/Formations.h"

#include "data/components/ComponentTypes.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/math/Quaternion.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"

#include <limits>

namespace {

// The offset is turned by the formation's own orientation, not by the leader's transform, and then
// added to the leader's position. Height is dropped, so slots are compared on the ground plane.
kj::Vector2<float> slotPosition(const FormationComponent& formation, const TransformComponent& leader,
                                const FormationSlot& slot)
{
    const kj::Vector3<float> at =
        kj::rotate(formation.orientation, {slot.positionOffset.x, slot.positionOffset.y, 0.0f});
    return {leader.position.x + at.x, leader.position.y + at.y};
}

int32_t slotOf(const FormationComponent& formation, int32_t entityId)
{
    for (int32_t i = 0; i < formation.slots.count(); ++i)
        if (formation.slots[i].assignedEntity == entityId)
            return i;
    return -1;
}

} // namespace

bool assignFormationSlot(int32_t masterId, FormationComponent& masterFormation, const TransformComponent& masterTransform,
                         int32_t followerId, AIControlComponent& followerAi, const FormationComponent* followerFormation,
                         const TransformComponent& followerTransform)
{
    if (followerAi.s.masterEntity == masterId)
        return false;
    // A follower with a master that leads a formation of another kind stays where it is.
    if (followerAi.s.masterEntity != -1 && followerFormation &&
        followerFormation->formationId != masterFormation.formationId)
        return false;
    // A slot already held is kept without a look at its type or distance; the search below runs
    // only for a newcomer.
    int32_t slot = slotOf(masterFormation, followerId);
    if (slot < 0) {
        float nearest = std::numeric_limits<float>::infinity();
        for (int32_t i = 0; i < masterFormation.slots.count(); ++i) {
            const FormationSlot& candidate = masterFormation.slots[i];
            if (candidate.assignedEntity != -1)
                continue;
            if (!candidate.type.isEmpty() && !(candidate.type == followerAi.s.formationSlotType))
                continue;
            const kj::Vector2<float> at = slotPosition(masterFormation, masterTransform, candidate);
            const float dx = at.x - followerTransform.position.x;
            const float dy = at.y - followerTransform.position.y;
            // The squared distance orders the slots just as the true one would and saves the root.
            const float distance = dx * dx + dy * dy;
            if (distance < nearest) {
                nearest = distance;
                slot = i;
            }
        }
        if (slot < 0)
            return false;
    }
    // Release sets the follower's masterEntity to -1, so it must come before the two writes below;
    // in the other order the follower would end up in a slot without a master.
    if (followerAi.s.masterEntity != -1)
        if (const shared::MasterViewCursor* previous = registeredView(shared::masterView).find(followerAi.s.masterEntity))
            releaseFormationSlot(*previous->formation, followerId);
    // Written before the followers are moved: a nested call that meets this follower again then
    // stops at the first check.
    followerAi.s.masterEntity = masterId;
    masterFormation.slots[slot].assignedEntity = followerId;
    // Each successful move frees an entry of this same array through the master view. Entries are
    // only set to -1, not removed, so the index stays valid.
    if (followerFormation)
        for (int32_t i = 0; i < followerFormation->slots.count(); ++i) {
            const int32_t held = followerFormation->slots[i].assignedEntity;
            if (held != -1 && held != followerId)
                assignToMasterFormation(masterId, held);
        }
    return true;
}

bool assignToMasterFormation(int32_t masterId, int32_t followerId)
{
    const shared::FollowerViewCursor* follower = registeredView(shared::followerView).find(followerId);
    const shared::MasterViewCursor* master = registeredView(shared::masterView).find(masterId);
    if (!follower || !master)
        return false;
    return assignFormationSlot(masterId, *master->formation, *master->transform, followerId, *follower->aiControl,
                               follower->formation, *follower->transform);
}

void releaseFormationSlot(FormationComponent& formation, int32_t entityId)
{
    // Free slots hold -1 too, so without this check they would count as matches.
    if (entityId == -1)
        return;
    for (FormationSlot& slot : formation.slots)
        if (slot.assignedEntity == entityId)
            slot.assignedEntity = -1;
    // Any entity with an AI control, so that slot and master agree also for one that is not a
    // full follower.
    if (kj::Entity* entity = kj::EntityDatabase::findEntity(entityId))
        if (auto* ai = entity->getComponent<AIControlComponent>())
            ai->s.masterEntity = -1;
}

void releaseFormationSlotOnRemoval(FormationComponent& formation, int32_t entityId)
{
    if (entityId == -1)
        return;
    for (int32_t i = 0; i < formation.slots.count(); ++i) {
        if (formation.slots[i].assignedEntity != entityId)
            continue;
        const shared::FollowerViewCursor* holder = registeredView(shared::followerView).find(entityId);
        if (!holder) {
            // A holder that is no follower still drops its link, so that slot and master agree.
            if (kj::Entity* entity = kj::EntityDatabase::findEntity(entityId))
                if (auto* ai = entity->getComponent<AIControlComponent>())
                    ai->s.masterEntity = -1;
        } else {
            AIControlStatus& status = holder->aiControl->s;
            if (status.masterEntityStored == status.masterEntity)
                continue;
            // Cleared first, because a follower that still has a master is refused by a formation
            // of another id.
            status.masterEntity = -1;
            if (const shared::TransformViewCursor* stored =
                    registeredView(shared::transformView).find(status.masterEntityStored)) {
                // Height counts here, and the limit is exclusive: an offset of (6, 8, 0) has
                // length 10 and does not lead back.
                const kj::Vector3<float> d = stored->transform->position - holder->transform->position;
                if (d.length() < 10.0f)
                    assignToMasterFormation(status.masterEntityStored, entityId);
            }
        }
        // The slot may have been taken again by the return just made.
        if (formation.slots[i].assignedEntity == entityId)
            formation.slots[i].assignedEntity = -1;
    }
}
