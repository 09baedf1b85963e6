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
//
// The intro bonfire wakes the player up on a timer of its own (the tick's step 22): after
// 103.5 s the way out is made ready, at 104 s it opens.
#include "simulation/GameRuleHooks.h"
#include "simulation/WorldBubble.h"

#include <cstdint>

inline constexpr int32_t kMostGuardedRounds = 50;
inline constexpr float kIntroTransitionReadySeconds = 103.5f;
inline constexpr float kIntroPortalOpenSeconds = 104.0f;

// The rounds run (1 to 50).
int32_t runCyclingGuarded(const GameRuleHooks& rules, int32_t dayIndex, float timeOfDay, bool flag,
                          EntityFactory* factory, QuestStorage& quests);
int32_t runCyclingAndTransformationsGuarded(const GameRuleHooks& rules, int32_t dayIndex, float timeOfDay,
                                            bool cyclingFlag, bool transformationFlag, EntityFactory* factory,
                                            QuestStorage& quests);

// In the intro bonfire's world while "WakeSleepingPlayerUp" is set: the timer runs, and the flag
// "IntroTransitionReady" is set at 103.5 s, the first exit portal to a "World-" opened at 104 s.
// True while the intro wakes the player up.
bool updateIntroWakeUp(WorldBubble::Impl& world, float dt);
