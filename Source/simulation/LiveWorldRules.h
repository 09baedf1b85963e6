#pragma once
// The installation of the live world's rules into the tick's slots, in the order the rules rely
// on: a rule that wraps what its slot already holds is installed after the rule it wraps.
//
//   installLiveWorldRules(bubble.tickRules);
class TickRules;

// Fills the slots of the live world's own rules: entity state synchronisation (after the
// transformations and again before the actions), physics results, the streaming of entities
// around the camera, the factory update, settling and the camera cut after the player was
// moved, the camera roll, the weapon trails' frame (the samples so far count as hit-tested) and
// the end of the tick; then every folder's rules.
void installLiveWorldRules(TickRules& rules);
