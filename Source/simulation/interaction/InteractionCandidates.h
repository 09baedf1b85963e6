#pragma once
// The interaction candidates of one sensing entity (the player, or a character whose sight
// component has a sensor), built once per tick: the interactable entities that overlap its two
// trigger sensors as the last physics step left them, filtered by what it can notice, ordered,
// each with the interaction it would get. While scanning, characters notice the player:
// isAwareOfPlayer is recomputed here.
//
//   kj::Array<const shared::InteractionViewCursor*> targets;     // reused from tick to tick
//   updateInteractionTargets(seeker, context, targets);           // targets[0]: the first choice
//
// For the player the first candidate is the target shown and acted upon (its type and
// isInteractionActionable are written to the target's InteractionComponent); for characters the
// list feeds their gaze. The candidate list is kept per thread and allocates nothing once grown.
// Main thread, between commits (the rows are good until the next commit).
#include "data/GameEnums.h"
#include "engine/core/Array.h"

class SightComponent;
struct GameSystemContext;
namespace kj {
class PhysicsShape;
}
namespace shared {
struct InteractionViewCursor;
}

// One candidate, kept by value: the target's row, its interaction, its horizontal distance from
// the seeker, its angle in radians from the camera's view (0 for character seekers), whether it
// holds its place at the front, and whether its interaction is possible now.
struct InteractionCandidate {
    const shared::InteractionViewCursor* target = nullptr;
    InteractionType type = InteractionType::Last;
    float distance = 0.0f;
    float angle = 0.0f;
    bool isPinned = false;
    bool enabled = false;
};

// The seeker's ordered targets for this tick, appended to targets (emptied first).
void updateInteractionTargets(const shared::InteractionViewCursor& seeker, const GameSystemContext& context,
                              kj::Array<const shared::InteractionViewCursor*>& targets);

// One scan of a trigger sensor of the seeker into candidates; isFar for the sight sensor.
void collectInteractionCandidates(kj::PhysicsShape* sensor, bool isFar, const shared::InteractionViewCursor& seeker,
                                  const GameSystemContext& context, kj::Array<InteractionCandidate>& candidates);
