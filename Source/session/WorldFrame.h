#pragma once
// The frame's rules of the world that need nothing but numbers: how fast world time runs, the
// intro's waiting periods, the credits roll, which of its three things the world draws, the
// closing texts' fades and the grass-blocker discs. World::update and World::draw
// (session/WorldUpdate.cpp, WorldDraw.cpp) apply them.
//
//   const float m = frameMultiplier(inputs);
//   const WorldDrawCase what = chooseWorldDraw(introWaitPeriods, hasWorld, jobState);
#include "engine/core/Array.h"
#include "engine/math/Vector.h"
#include "session/NewWorld.h"

#include <cstdint>

// What decides the frame multiplier; a negative cinematicMultiplier means no active cinematic
// camera.
struct FrameMultiplierInputs {
    float endingTimer = 0.0f;
    bool isScreenOpen = false;
    bool hasPlayer = false;
    float timeOfDayChangeTimer = 0.0f;
    bool isButterflyDream = false;
    float butterflyFactor = 1.0f;
    float timeScale = 1.0f;
    float cinematicMultiplier = -1.0f;
};
// The first rule that applies: the slowing ending (0.3 from 4 s on) while no screen is open, the
// hurried hour (5), the butterfly dream, the time scale, and at a time scale of exactly 1 the
// active cinematic camera's multiplier.
float frameMultiplier(const FrameMultiplierInputs& in) noexcept;

// The intro's waiting stage and its periods: 2 s for the first, 7 s for each later one.
struct IntroWait {
    int32_t stage = -1; // -1 none, 0 waiting for the job, 1 waiting for the captions
    int32_t periods = -1;
    float timer = 0.0f;
};
// Stage 0 by dt: a period that ends while the job runs starts the next one; one that ends with a
// result published leaves the stage for 1 (true is returned: the wake-up text starts). Idle keeps
// waiting. Other stages are left alone.
bool advanceIntroWait(IntroWait& wait, float dt, JobState state) noexcept;

// One entry of the credits roll, anchored at (x, y) of the window.
struct CreditEntry {
    const char* heading;
    const char* names;
    float x;
    float y;
};
inline constexpr int32_t kCreditCount = 17;
// Entries 1 to 17; null for any other period.
const CreditEntry* creditEntry(int32_t period) noexcept;
// The alpha byte of the entry of period at t seconds into it: a fade-in over 4 s (period 1) or
// 1 s, full to 5 s, out by 7 s.
uint8_t creditAlpha(int32_t period, float t) noexcept;
// Where the heading and the name line are drawn in a window of width x height at t seconds.
struct CreditPlacement {
    kj::Vector2<float> heading;
    kj::Vector2<float> names;
};
CreditPlacement placeCredit(const CreditEntry& entry, float t, float width, float height) noexcept;

enum class WorldDrawCase : int32_t { Credits, Waiting, World };
// The credits while a period 0 to 17 runs, the waiting screen without an installed world or while
// a job runs, else the world.
WorldDrawCase chooseWorldDraw(int32_t introWaitPeriods, bool hasWorld, JobState state) noexcept;

// The closing texts of the song ending at t seconds: "THE END" from 90 s on, the dream line
// before; alpha in [0, 1].
struct ClosingText {
    const char* text;
    bool isTheEnd;
    float alpha;
};
ClosingText closingText(float t) noexcept;
// An alpha in [0, 1] as the byte the closing texts draw with.
uint8_t closingAlphaByte(float alpha) noexcept;

// Marks the disc of radius around position in the width x height mask of cells cx x cy: the
// cells (x, y) within Q = ceil(radius / max(cx, cy)) of the centre cell with
// Q (Q + 1) >= dx^2 + dy^2. A negative radius marks nothing.
void markGrassBlocker(kj::Array<uint8_t>& mask, int32_t width, int32_t height, float cx, float cy,
                      const kj::Vector3<float>& position, float radius);
