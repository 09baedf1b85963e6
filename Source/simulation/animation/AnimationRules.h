#pragma once
// The animation rules' tick slots: the pose update when the player's move settles the world, and
// the clip selection late in the tick, for every animated entity (the entities that appeared
// since had theirs in the synchronisation just before).
class TickRules;

// Fills the slots.
void installAnimationRules(TickRules& rules);
