#pragma once
// Formation membership: a follower joins a leader's formation by taking the nearest free slot
// that fits it, and leaves it by giving the slot back.
//
//   joinFormation(leaderId, *leaderFormation, *leaderTransform, id, *ai, ownFormation, *transform);
//   releaseFormationSlot(*leaderFormation, id);      // the slot is free, the member has no master
class AIControlComponent;
class FormationComponent;
class TransformComponent;

#include <cstdint>

// Places the member in the leader's formation; false when it already follows the leader, when
// it has a formation of another id while it has a master, or when no free slot fits it (a
// slot's type is empty or the member's formationSlotType). A member that already holds a slot
// keeps it. On success the member leaves its previous master's formation and follows the
// leader.
bool joinFormation(int32_t leaderId, FormationComponent& leaderFormation, const TransformComponent& leaderTransform,
                   int32_t memberId, AIControlComponent& memberAi, const FormationComponent* memberFormation,
                   const TransformComponent& memberTransform);

// Frees the slot of the formation held by the entity and drops the live member's link to its
// master; -1 is ignored.
void releaseFormationSlot(FormationComponent& formation, int32_t entityId);
