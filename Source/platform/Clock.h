#pragma once
// High-resolution counter and system clock.
#include <cstdint>

namespace platform {

// Counter ticks per second of queryPerformanceCounter.
int64_t queryPerformanceFrequency() noexcept;
// A monotonic counter that never decreases.
int64_t queryPerformanceCounter() noexcept;
// The system clock in 100-nanosecond ticks since 1970-01-01 00:00 UTC.
int64_t getSystemTimeTicks() noexcept;

} // namespace platform
