/*
 * Measures elapsed seconds as the counter's distance from a stored start, times a stored
 * seconds-per-tick factor; both sit in one shared state that the first reading fills if needed.
 */
#include "engine/core/Clock.h"

#include "platform/Clock.h"

#include <atomic>

namespace kj {

namespace {

struct TimerState {
    std::atomic<bool> initialised{false};
    std::atomic<int64_t> start{0};
    std::atomic<double> factor{0.0};
};

TimerState g_timer;

} // namespace

void initTimer()
{
    g_timer.factor.store(1.0 / double(platform::queryPerformanceFrequency()), std::memory_order_relaxed);
    g_timer.start.store(platform::queryPerformanceCounter(), std::memory_order_relaxed);
    // Stored last, with release, so a thread whose acquire load sees true also sees the factor and
    // start.
    g_timer.initialised.store(true, std::memory_order_release);
}

double getTimeSeconds()
{
    if (!g_timer.initialised.load(std::memory_order_acquire))
        initTimer();
    int64_t now = platform::queryPerformanceCounter();
    return double(now - g_timer.start.load(std::memory_order_acquire)) * g_timer.factor.load(std::memory_order_relaxed);
}

int64_t getWallClockTicks()
{
    return platform::getSystemTimeTicks();
}

} // namespace kj
