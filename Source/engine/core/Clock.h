#pragma once
// The clock: seconds from the high-resolution counter, and the wall clock in 100 ns ticks.
#include <cstdint>

namespace kj {

// Sets time zero to now (called once at start-up; a later call moves time zero).
void initTimer();
// Seconds since time zero; the first call initialises the timer if initTimer has not run.
double getTimeSeconds();
// The system clock as 100-nanosecond ticks since 1970-01-01 00:00 UTC.
int64_t getWallClockTicks();

} // namespace kj
