#pragma once
// The live world's once-per-frame driver (WorldBubble::Impl::update): holds the world still
// while a dialogue is open or the screen is held dark, advances the hour of day, runs the world
// tick, carries out the story transitions of dream exits, the forbidden zone and the butterfly
// dream, places the player camera and starts the next physics step, which runs while the frame
// is drawn.
//
//   bubble.update(dt, fullDt, camera, isButterflyDream, soundLevel);   // returns 1
//
// The pieces below are the driver's own steps, for whoever needs one alone.
#include "engine/core/Set.h"
#include "engine/core/String.h"
#include "engine/math/Vector.h"
#include "simulation/LiveWorldHooks.h"

class HUDComponent;
class PlayerControlComponent;
class WorldMap;
struct WorldMapArea;

// The butterfly dream: below kButterflyPitDepth the player is in the pit, whose text starts
// after kButterflyPitTextDelay seconds; below kButterflyDriftHeight the player drifts to the
// middle of the world.
inline constexpr float kButterflyPitDepth = 41.8f;
// Below it a touch on the way down rings the church bells.
inline constexpr float kButterflyBellHeight = 60.0f;
inline constexpr float kButterflyPitTextDelay = 6.0f;
inline constexpr float kButterflyDriftHeight = 55.0f;

// A dialogue is open (the HUD focuses a dialogue entity) or the screen is held dark.
bool isWorldHeldStill(const HUDComponent* hud, const HudFadeState& fade) noexcept;

// Advances the world map's hour: by fullDt x the player's timeOfDayChangeSpeed while its
// timeOfDayChangeTimer runs (counting the timer down by fullDt), else by tickDt x the map's
// step multiplier x 24 / durationOfDay (a day of no length, or none at all, stops the clock);
// wrapped into [0, 24]. A smaller hour than before starts
// the next day (one at most per call).
void advanceHourOfDay(WorldMap& map, float durationOfDay, PlayerControlComponent* control, float tickDt,
                      float fullDt) noexcept;

// How near a point is to leaving a dream through an area: horizontal and vertical progress in
// [0, 1]; skipped when the area does not count now (see the flags it names).
struct DreamExitProgress {
    bool isSkipped = false;
    float horizontal = 0.0f;
    float vertical = 0.0f;
};
DreamExitProgress dreamExitProgress(const WorldMapArea& area, const kj::Vector3<float>& position,
                                    const kj::Set<kj::String>& flags) noexcept;
