#pragma once
// High-resolution counter and system clock, and the two epochs of the platform's times.
#include <cstdint>

namespace platform {

// Times count 100-nanosecond ticks from one of two epochs: the system clock from the Unix epoch,
// 1970-01-01 00:00 UTC; file times (FileStatus::lastWriteTime, the file dates the engine
// compares) from the file-time epoch, 1601-01-01 00:00 UTC. They meet only through these.
inline constexpr int64_t kTicksPerSecond = 10000000;
// Seconds from the file-time epoch to the Unix epoch: 369 years, 89 of them leap years.
inline constexpr int64_t kFileTimeToUnixEpochSeconds = 11644473600;
static_assert(kFileTimeToUnixEpochSeconds == (369 * 365 + 89) * int64_t(86400));

constexpr int64_t unixToFileTimeSeconds(int64_t unixSeconds) noexcept
{
    return unixSeconds + kFileTimeToUnixEpochSeconds;
}
constexpr int64_t fileTimeToUnixSeconds(int64_t fileTimeSeconds) noexcept
{
    return fileTimeSeconds - kFileTimeToUnixEpochSeconds;
}

// Counter ticks per second of queryPerformanceCounter.
int64_t queryPerformanceFrequency() noexcept;
// A monotonic counter that never decreases.
int64_t queryPerformanceCounter() noexcept;
// The system clock in ticks since the Unix epoch.
int64_t getSystemTimeTicks() noexcept;

} // namespace platform
