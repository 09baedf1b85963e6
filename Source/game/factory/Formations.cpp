#include "game/factory/Formations.h"

#include "data/components/ComponentTypes.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/math/Quaternion.h"

#include <limits>

namespace {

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

bool joinFormation(int32_t leaderId, FormationComponent& leaderFormation, const TransformComponent& leaderTransform,
                   int32_t memberId, AIControlComponent& memberAi, const FormationComponent* memberFormation,
                   const TransformComponent& memberTransform)
{
    if (memberAi.s.masterEntity == leaderId)
        return false;
    int32_t slot = slotOf(leaderFormation, memberId);
    if (slot < 0) {
        if (memberAi.s.masterEntity != -1 && memberFormation &&
            memberFormation->formationId != leaderFormation.formationId)
            return false;
        float nearest = std::numeric_limits<float>::infinity();
        for (int32_t i = 0; i < leaderFormation.slots.count(); ++i) {
            const FormationSlot& candidate = leaderFormation.slots[i];
            if (candidate.assignedEntity != -1)
                continue;
            if (!candidate.type.isEmpty() && !(candidate.type == memberAi.s.formationSlotType))
                continue;
            const kj::Vector2<float> at = slotPosition(leaderFormation, leaderTransform, candidate);
            const float dx = at.x - memberTransform.position.x;
            const float dy = at.y - memberTransform.position.y;
            const float distance = dx * dx + dy * dy;
            if (distance < nearest) {
                nearest = distance;
                slot = i;
            }
        }
        if (slot < 0)
            return false;
    }
    if (memberAi.s.masterEntity != -1) {
        if (kj::Entity* previous = kj::EntityDatabase::findEntity(memberAi.s.masterEntity))
            if (auto* formation = previous->getComponent<FormationComponent>()) {
                const int32_t held = slotOf(*formation, memberId);
                if (held >= 0)
                    formation->slots[held].assignedEntity = -1;
            }
    }
    memberAi.s.masterEntity = leaderId;
    leaderFormation.slots[slot].assignedEntity = memberId;
    return true;
}

void releaseFormationSlot(FormationComponent& formation, int32_t entityId)
{
    if (entityId == -1)
        return;
    const int32_t slot = slotOf(formation, entityId);
    if (slot >= 0)
        formation.slots[slot].assignedEntity = -1;
    if (kj::Entity* member = kj::EntityDatabase::findEntity(entityId))
        if (auto* ai = member->getComponent<AIControlComponent>())
            ai->s.masterEntity = -1;
}
