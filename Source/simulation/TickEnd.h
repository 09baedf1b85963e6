#pragma once
// The closing rules of the world tick: weapon trails close their frame; at the end of the tick
// labels hidden behind geometry are marked occluded, characters the camera is inside are hidden,
// and processed actions drop their use requests.
#include "engine/math/Vector.h"

class PerspectiveCamera;
class TickRules;
struct AABB;

// Labels further than 70 units from the camera stay occluded.
inline constexpr float kLabelOcclusionDistanceSquared = 4900.0f;
// How near the camera may come to a character's box before the character is hidden: with a
// dialogue open, and otherwise.
inline constexpr float kHideInsideDialogueThreshold = 0.2f;
inline constexpr float kHideInsideThreshold = 0.05f;

// Fills the slots of the live world's own rules: entity state synchronisation (after the
// transformations and again before the actions), physics results, the streaming of entities
// around the camera, the factory update, settling and the camera cut after the player was
// moved, the camera roll, the weapon trails' frame (the samples so far count as hit-tested) and
// the end of the tick.
void installLiveWorldRules(TickRules& rules);
