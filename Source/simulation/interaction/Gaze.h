#pragma once
// Where characters look: at their main target for a while, then at other things nearby or at
// random points around them, then back. The interaction update runs the gaze step for every
// character with head tracking once per tick; it leaves a point and an interest in the head
// tracking (targetPoint, wantedSystemBlend), which the animation's head tracking follows.
//
//   GazeStep step{row, dt, focus, targets, changed, newly, unnoticing, engaged, hud};
//   updateGaze(step);
//
// The timings come from the character's InteractionComponent: the NEAR set while the target looks
// back at it, the FAR set otherwise. The draws come from one process-wide generator seeded from
// the clock on first use (gazeRandom). Main thread.
#include "engine/core/Array.h"
#include "engine/core/Maybe.h"
#include "engine/core/String.h"
#include "engine/math/Vector.h"

class HUDComponent;
class InstanceComponent;
class TransformComponent;
namespace kj {
class Random;
}
namespace shared {
struct InteractionViewCursor;
}

// The generator of every gaze decision.
kj::Random& gazeRandom();

// The posed position of the bone when the instance's skeleton has it, else the entity's centre.
kj::Vector3<float> getEntityPointPosition(const kj::String& boneName, const TransformComponent& transform,
                                          const InstanceComponent* instance);
// The point moved distance further along the line from the looker's "Head" bone (or, without one,
// horizontally away from the looker's position); unmoved when it lies on that origin.
kj::Vector3<float> extendPastHead(const kj::Vector3<float>& point, const TransformComponent& looker,
                                  const InstanceComponent* lookerInstance, float distance);
// extendPastHead of getEntityPointPosition.
kj::Vector3<float> getGazePoint(const kj::String& boneName, const TransformComponent& target,
                                const InstanceComponent* targetInstance, const TransformComponent& looker,
                                const InstanceComponent* lookerInstance, float distance);

// One character's gaze for one tick. focus: its focus target (null for none); targets: its
// ordered interaction targets; changed: the focus became focus this tick; newly: a player has
// just started to focus it; unnoticing: it does not notice a sneaking or stealing player;
// engaged: the first entry of its aggro list is aggroed at; hud: the first HUD, null for none.
struct GazeStep {
    const shared::InteractionViewCursor& character;
    float dt = 0.0f;
    const shared::InteractionViewCursor* focus = nullptr;
    const kj::Array<const shared::InteractionViewCursor*>& targets;
    bool changed = false;
    bool newly = false;
    bool unnoticing = false;
    bool engaged = false;
    const HUDComponent* hud = nullptr;
};
void updateGaze(const GazeStep& step);
