/*
 * Reads the POSIX clocks: the monotonic one in nanoseconds for measuring intervals, the real-time
 * one cut to whole 100-nanosecond ticks for dates.
 */
#include "platform/Clock.h"

#include <ctime>

namespace platform {

int64_t queryPerformanceFrequency() noexcept
{
    return 1000000000;
}

int64_t queryPerformanceCounter() noexcept
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int64_t getSystemTimeTicks() noexcept
{
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return int64_t(ts.tv_sec) * kTicksPerSecond + ts.tv_nsec / 100;
}

} // namespace platform
