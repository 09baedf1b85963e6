#pragma once
// The animation rules' tick slots: the pose update when the player's move settles the world, and
// the clip selection late in the tick (first for entities that appeared since, then for all).
class TickRules;

// Fills the slots; a body already in the selection's slot runs first.
void installAnimationRules(TickRules& rules);
