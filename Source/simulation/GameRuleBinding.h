#pragma once
// The game rules the live world reaches through its hooks, bound as the game runs them: the
// inventory hand-overs, the weapon sheathing of a talk, the AI's flight in the sleep check, the
// tick's test of a finished free-standing particle effect, and the item rules' death ejection
// and crafting completion (those two are process-wide, as the item rules keep them).
//
//   bindGameRules(bubble->impl());   // once a world's live world is made
#include "simulation/WorldBubble.h"

void bindGameRules(WorldBubble::Impl& world);
