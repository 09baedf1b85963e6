/*
 * Turns plain numbers into the frame's decisions and keeps no state of its own: advanceIntroWait
 * writes to the IntroWait it is given, markGrassBlocker to its mask, and the rest just return a
 * value. The period count ties the intro together. advanceIntroWait raises it while the job runs,
 * chooseWorldDraw picks the credits by it, and creditEntry and creditAlpha turn it into an entry
 * and its opacity.
 */
#include "session/WorldFrame.h"

#include <algorithm>
#include <cmath>

float frameMultiplier(const FrameMultiplierInputs& in) noexcept
{
    // The branches meet at 4 s, as 1 - 4 * 0.25 * 0.7 = 0.3, so the speed doesn't jump; at 2 s it
    // is 0.65.
    if (in.endingTimer > 0.0f && !in.isScreenOpen)
        return in.endingTimer >= 4.0f ? 0.3f : 1.0f - in.endingTimer * 0.25f * 0.7f;
    if (in.hasPlayer && in.timeOfDayChangeTimer > 0.0f)
        return 5.0f;
    if (in.isButterflyDream)
        return in.butterflyFactor * in.timeScale;
    if (in.timeScale == 1.0f && in.cinematicMultiplier >= 0.0f)
        return in.cinematicMultiplier;
    return in.timeScale;
}

bool advanceIntroWait(IntroWait& wait, float dt, JobState state) noexcept
{
    if (wait.stage != 0)
        return false;
    const float threshold = wait.periods != 0 ? 7.0f : 2.0f;
    wait.timer += dt;
    if (wait.timer < threshold)
        return false;
    if (state == JobState::Running) {
        // Subtracting keeps the overshoot: a first period that ends at 2.1 s starts the next at
        // 0.1 s.
        wait.timer -= threshold;
        wait.periods += 1;
        return false;
    }
    // The timer stays past the threshold, so a result published later ends the wait at the next
    // call.
    if (state == JobState::Idle)
        return false;
    // -1 lies outside the range for which chooseWorldDraw gives the credits.
    wait.periods = -1;
    wait.stage = 1;
    return true;
}

namespace {

// The name lines are the game's own.
const CreditEntry kCredits[kCreditCount] = {
    {"A GAME BY", "The Trevinor Team", 0.25f, 0.40f},
    {"WRITTEN BY", "The Trevinor Writers", 0.70f, 0.60f},
    {"MUSIC", "The Trevinor Composer", 0.50f, 0.30f},
    {"ART", "The Trevinor Artists", 0.20f, 0.50f},
    {"ART", "The Trevinor Model Makers", 0.40f, 0.30f},
    {"LEAD PROGRAMMER", "The Trevinor Engine Lead", 0.50f, 0.70f},
    {"GRAPHICS PROGRAMMER", "The Trevinor Renderer Team", 0.30f, 0.30f},
    {"PROGRAMMER", "The Trevinor Gameplay Team", 0.60f, 0.45f},
    {"PROGRAMMER", "The Trevinor Tools Team", 0.25f, 0.60f},
    {"SOUND DESIGN", "The Trevinor Sound Studio", 0.50f, 0.30f},
    {"CHIEF PEOPLE OFFICER", "The Trevinor Producer", 0.20f, 0.50f},
    {"ADDITIONAL PRE-PRODUCTION ART", "The Trevinor Concept Artists", 0.40f, 0.30f},
    {"ADDITIONAL PRE-PRODUCTION PROGRAMMING", "The Trevinor Prototypers", 0.50f, 0.70f},
    {"SOUND DESIGNER'S ASSISTANT", "The Trevinor Sound Studio", 0.30f, 0.30f},
    {"PHYSICS ENGINE", "Bullet Physics by Erwin Coumans", 0.60f, 0.45f},
    {"AUDIO ENGINE", "OpenAL Soft by Chris Robinson", 0.25f, 0.60f},
    {"IMPORT/EXPORT TOOLS", "The POD model kit by the Trevinor Team", 0.50f, 0.30f},
};

} // namespace

const CreditEntry* creditEntry(int32_t period) noexcept
{
    return period >= 1 && period <= kCreditCount ? &kCredits[period - 1] : nullptr;
}

uint8_t creditAlpha(int32_t period, float t) noexcept
{
    // Either fade-in ends before the fade-out starts at 5 s; at 6 s the alpha is 127.5, cut to
    // 127.
    const float p = period == 1 ? 4.0f : 1.0f;
    float a;
    if (t <= 0.0f)
        a = 0.0f;
    else if (t < p)
        a = t / p * 255.0f;
    else if (t <= 5.0f)
        a = 255.0f;
    else if (t < 7.0f)
        a = 255.0f - (t - 5.0f) * 0.5f * 255.0f;
    else
        a = 0.0f;
    return uint8_t(std::clamp(a, 0.0f, 255.0f));
}

CreditPlacement placeCredit(const CreditEntry& entry, float t, float width, float height) noexcept
{
    // The two lines drift apart: at x = 0.25 and width 1000 both start at 250 and end at 240 and
    // 260.
    const float s = t > 0.0f ? std::min(t, 7.0f) / 7.0f : 0.0f;
    CreditPlacement out;
    out.heading = {entry.x * width - 10.0f * s, entry.y * height};
    out.names = {entry.x * width + 10.0f * s, entry.y * height + 40.0f};
    return out;
}

WorldDrawCase chooseWorldDraw(int32_t introWaitPeriods, bool hasWorld, JobState state) noexcept
{
    // Tested before the job state, since the credits run while the job does; from period 18 on a
    // running job gives the waiting screen.
    if (introWaitPeriods >= 0 && introWaitPeriods <= kCreditCount)
        return WorldDrawCase::Credits;
    if (!hasWorld || state == JobState::Running)
        return WorldDrawCase::Waiting;
    return WorldDrawCase::World;
}

namespace {

// 0 up to fadeIn, rising over fadeInSeconds to 1, held to fadeOut, then falling by fadeOutRate a
// second until it is 0 from end on.
float heldAlpha(float t, float fadeIn, float fadeInSeconds, float fadeOut, float fadeOutRate, float end) noexcept
{
    // The fall reaches 0 without a jump only if (end - fadeOut) * fadeOutRate is 1, as in 5 * 0.2
    // and 8 * 0.125.
    return t <= fadeIn                   ? 0.0f
           : t < fadeIn + fadeInSeconds ? (t - fadeIn) / fadeInSeconds
           : t <= fadeOut               ? 1.0f
           : t < end                    ? 1.0f - (t - fadeOut) * fadeOutRate
                                        : 0.0f;
}

} // namespace

ClosingText closingText(float t) noexcept
{
    ClosingText out;
    // The texts swap unseen: the dream line is at 0 from 70 s, "THE END" until 95 s.
    out.isTheEnd = t >= 90.0f;
    if (out.isTheEnd) {
        out.text = "THE END";
        out.alpha = heldAlpha(t, 95.0f, 3.0f, 120.0f, 0.2f, 125.0f);
    } else {
        out.text = "Every heartbeat is another dream.";
        out.alpha = heldAlpha(t, 15.0f, 3.0f, 62.0f, 0.125f, 70.0f);
    }
    return out;
}

uint8_t closingAlphaByte(float alpha) noexcept
{
    // Adding 0.5 rounds to the nearest byte, so 0.5 gives 128.
    return uint8_t(std::clamp(alpha * 255.0f + 0.5f, 0.0f, 255.0f));
}

void markGrassBlocker(kj::Array<uint8_t>& mask, int32_t width, int32_t height, float cx, float cy,
                      const kj::Vector3<float>& position, float radius)
{
    // The 64-bit product can't overflow; a mask too short for the grid is left unmarked.
    if (radius < 0.0f || width <= 0 || height <= 0 || mask.count() < int64_t(width) * height)
        return;
    const float cell = std::max(cx, cy);
    // The negated test also rejects a NaN cell; infinite or NaN values must not reach the integer
    // casts below.
    if (!(cell > 0.0f) || !std::isfinite(radius) || !std::isfinite(position.x) || !std::isfinite(position.y))
        return;
    // A disc wider than the grid marks the grid whole.
    const int64_t q = int64_t(std::ceil(std::min(radius / cell, float(width) + float(height))));
    // floor puts -0.5 in cell -1, not 0; a centre off the grid still marks the part of its disc
    // that overlaps it.
    const int64_t X = int64_t(std::floor(position.x / cx));
    const int64_t Y = int64_t(std::floor(position.y / cy));
    const int64_t x0 = std::max<int64_t>(0, X - q), x1 = std::min<int64_t>(width - 1, X + q);
    const int64_t y0 = std::max<int64_t>(0, Y - q), y1 = std::min<int64_t>(height - 1, Y + q);
    // With q = 1 the limit is 2, so the diagonals count and a 3 x 3 block is marked; q = 0 marks
    // the centre cell alone. Cells are only set, so discs add up.
    for (int64_t y = y0; y <= y1; ++y)
        for (int64_t x = x0; x <= x1; ++x)
            if (q * (q + 1) >= (x - X) * (x - X) + (y - Y) * (y - Y))
                mask[int32_t(y * width + x)] = 1;
}
