/*
 * Reads the system clock once and splits it into local calendar fields, so the milliseconds belong
 * to the same instant as the seconds.
 */
#include "platform/LocalTime.h"

#include <ctime>

namespace platform {

LocalTime getLocalTime() noexcept
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    time_t seconds = now.tv_sec;
    tm parts{};
    localtime_r(&seconds, &parts);
    LocalTime time;
    // tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
    time.year = parts.tm_year + 1900;
    time.month = parts.tm_mon + 1;
    time.day = parts.tm_mday;
    time.hour = parts.tm_hour;
    time.minute = parts.tm_min;
    time.second = parts.tm_sec;
    time.milliseconds = int32_t(now.tv_nsec / 1000000);
    return time;
}

} // namespace platform
