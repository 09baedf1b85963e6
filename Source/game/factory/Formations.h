#pragma once
// Formation membership: a follower joins a leader's formation by taking the nearest free slot
// that fits it, and leaves it by giving the slot back.
//
//   assignFormationSlot(leaderId, *leaderFormation, *leaderTransform, id, *ai, ownFormation, *transform);
//   assignToMasterFormation(leaderId, id);           // the same, both found in their views
//   releaseFormationSlot(*leaderFormation, id);      // the slot is free, the member has no master
//
// Followers are looked up in the shared follower view, masters in the shared master view.
class AIControlComponent;
class FormationComponent;
class TransformComponent;

#include <cstdint>

// Places the member in the leader's formation; false when it already follows the leader, when
// it has a master and leads a formation of another id, or when no free slot fits it (a slot's
// type is empty or the member's formationSlotType; the nearest slot point wins, the first on
// ties). A member that already holds a slot keeps it. On success the member leaves its previous
// master's formation, follows the leader, and its own followers move on to the leader while
// slots fit them.
bool assignFormationSlot(int32_t masterId, FormationComponent& masterFormation, const TransformComponent& masterTransform,
                         int32_t followerId, AIControlComponent& followerAi, const FormationComponent* followerFormation,
                         const TransformComponent& followerTransform);

// assignFormationSlot with the follower found in the follower view and the master in the master
// view; false when either is missing.
bool assignToMasterFormation(int32_t masterId, int32_t followerId);

// Frees every slot of the formation held by the entity and drops the live follower's link to its
// master; -1 is ignored.
void releaseFormationSlot(FormationComponent& formation, int32_t entityId);

// The slots held by the entity when it, or the formation's leader, is removed: a holder that is
// no follower frees its slot; one whose stored master is its master keeps it (it waits for its
// return); any other loses its master, goes back to its stored master when that is within 10
// units, and frees the slot. -1 is ignored.
void releaseFormationSlotOnRemoval(FormationComponent& formation, int32_t entityId);
