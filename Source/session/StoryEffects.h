#pragma once
// The story's effects on the world's frame: the store's achievements unlocked by quest flags and
// by the endings seen, the song ending's timeline of light fades and grey-out, the intro's fade
// from monochrome, and the butterfly dream, whose altitude sets how fast the world runs and how
// sharp it looks while the town's fences drift away from the world's centre. World::update
// applies them (session/WorldStory.cpp); the numbers are here.
//
//   updateAchievements(dt, quests.questFlags, config.endingsSeen);   // once a frame
//   const SongEndingLighting light = songEndingLighting(endingTimer);
#include "engine/core/Array.h"
#include "engine/core/Set.h"
#include "engine/core/String.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"

#include <cstdint>

// A quest flag or an ending seen, and the store's achievement it unlocks.
struct AchievementRow {
    const char* key;
    const char* achievement;
};
inline constexpr int32_t kFlagAchievementCount = 17;
inline constexpr int32_t kEndingAchievementCount = 13;
// The twelve story endings: the first rows of achievementsByEnding, each also a quest flag.
inline constexpr int32_t kStoryEndingCount = 12;
extern const AchievementRow achievementsByFlag[kFlagAchievementCount];
extern const AchievementRow achievementsByEnding[kEndingAchievementCount];

// Seconds since the statistics were last stored by the timer (every 300 s).
extern float statsStoreTimer;

// With the store's user statistics: every achievement whose flag is set or whose ending was seen
// and that reads as not yet unlocked is set, and the statistics are stored once when one was
// set or the timer ran out. An achievement that cannot be read is left for the frame. Without
// the store nothing happens (the timer stands still).
void updateAchievements(float dt, const kj::Set<kj::String>& flags, const kj::Array<kj::String>& endingsSeen);

// Appends every story ending set as a quest flag to endingsSeen, once each.
void recordStoryEndings(const kj::Set<kj::String>& flags, kj::Array<kj::String>& endingsSeen);

// The butterfly dream's frame multiplier by the player's height: 0.65 up to 45, down to 0.45 at
// 55, up to 1 at 85 and above.
float butterflyAltitudeFactor(float z) noexcept;

// The picture of the butterfly dream by the player's height: sharper from 75 up to 85.
struct ButterflyPostProcess {
    float sharpness;
    float heatDistortIntensity;
};
ButterflyPostProcess butterflyPostProcess(float z) noexcept;

// The intro's grey: full until "IntroStarted", then gone over 5 s.
float introMonochromaticity(bool isIntroStarted, float installTimer) noexcept;

// The song ending's light at t seconds: the lights fade from 62 s (direct by 82, ambient, point
// and particles by 77, fog by 87), the picture greys from 6 to 17 s.
struct SongEndingLighting {
    float directLight;
    float ambientLight; // also the point lights and the particles
    float fog;
    float monochromaticity;
};
SongEndingLighting songEndingLighting(float t) noexcept;
// The timeline's mark at t: "EndingSongEnds" from 140 s, "EndingCloseEyes" from 5 s,
// "EndingDontBlink" from 1.9 s, else null.
const char* songEndingMark(float t) noexcept;

// One step of a town fence in the butterfly dream: turned about the vertical axis through centre
// by angle degrees, pushed outwards (from 10 s of dream time, at full strength from 40 s, less
// the higher the player and the fence) and spun faster the lower it stands.
struct FenceDrift {
    kj::Vector3<float> centre;
    float angle;      // degrees: worldDt x 5
    float scaledDt;   // the frame's time at the world's time scale
    float scaledTime; // dream time so far
    float playerZ;
};
void driftFence(const FenceDrift& drift, kj::Vector3<float>& position, kj::Quaternion& orientation) noexcept;
