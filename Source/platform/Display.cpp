/*
 * Tells a deliberately chosen invisible video driver from one SDL fell back to, by comparing the
 * driver in use with the SDL_VIDEODRIVER request, and turns hang-up and quit signals into SIGTERM.
 */
#include "platform/Display.h"

#include <SDL.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

// Whether the comma-separated list names the driver.
bool listNames(const char* list, const char* driver)
{
    const size_t length = std::strlen(driver);
    for (const char* at = list; *at;) {
        const char* end = std::strchr(at, ',');
        const size_t item = end ? size_t(end - at) : std::strlen(at);
        // Lengths are compared first, so "off" does not match "offscreen"; in "x11,offscreen" the
        // second item does.
        if (item == length && SDL_strncasecmp(at, driver, length) == 0)
            return true;
        if (!end)
            break;
        at = end + 1;
    }
    return false;
}

void onHangupOrQuit(int)
{
    // raise may be called from a signal handler.
    std::raise(SIGTERM);
}

} // namespace

bool isHeadlessVideoDriver() noexcept
{
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

bool isWithoutDisplay() noexcept
{
    if (!isHeadlessVideoDriver())
        return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* requested = std::getenv("SDL_VIDEODRIVER");
    return !requested || !listNames(requested, driver);
}

void forwardHangupAndQuitSignals() noexcept
{
    struct sigaction action = {};
    action.sa_handler = onHangupOrQuit;
    sigemptyset(&action.sa_mask);
    // System calls interrupted by these signals are resumed where the system supports it, rather
    // than failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGHUP, &action, nullptr);
    sigaction(SIGQUIT, &action, nullptr);
}

} // namespace platform
