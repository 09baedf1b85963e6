#pragma once
// Local wall-clock time.
#include <cstdint>

namespace platform {

struct LocalTime {
    int32_t year = 0;
    int32_t month = 0; // 1..12
    int32_t day = 0;   // 1..31
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
    int32_t milliseconds = 0;
};

// Now, in the local time zone.
LocalTime getLocalTime() noexcept;

} // namespace platform
