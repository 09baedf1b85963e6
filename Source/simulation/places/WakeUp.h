#pragma once
// The placement of a waking player and the loop guards. When the world was just loaded, made or
// entered, or the player's own actions moved it somewhere new, the world brings its rule state
// up to date at once (WorldBubble::placePlayerAfterWakeUp): quest areas and hand-overs, the time
// and weather changers, character transformations, spawners, a settled cycling, experience and
// the actions; then the player wakes as the place asks (the intro bonfire's camera, a revival in
// the frozen lake, under water, at the shipwreck or in the dream desert, the poisoned wake-up in
// the port).
//
// The guards repeat the cycling rule, alone or with the character transformations, each round
// committed, until a round changes nothing; after 50 rounds that all changed something they log
// an error line and stop.
#include "simulation/GameRuleHooks.h"

#include <cstdint>

inline constexpr int32_t kMostGuardedRounds = 50;

// The rounds run (1 to 50).
int32_t runCyclingGuarded(const GameRuleHooks& rules, int32_t dayIndex, float timeOfDay, bool flag,
                          EntityFactory* factory, QuestStorage& quests);
int32_t runCyclingAndTransformationsGuarded(const GameRuleHooks& rules, int32_t dayIndex, float timeOfDay,
                                            bool cyclingFlag, bool transformationFlag, EntityFactory* factory,
                                            QuestStorage& quests);
