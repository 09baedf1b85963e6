/*
 * Holds the capture request flag; a monitor rate of 1 yields 60, 144 stays.
 */
#include "game/State.h"

#include "platform/Window.h"

bool mouseCaptureRequested = false;

int32_t State::getTargetFrameRate(const GameConfig&)
{
    const int32_t rate = platform::getMonitorRefreshRate();
    return rate < 2 ? 60 : rate;
}
