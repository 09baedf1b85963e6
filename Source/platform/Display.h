#pragma once
// Whether the program has a display to show its window on, and the hang-up and quit signals.

namespace platform {

// After the main window's video is up: true when SDL fell back to a driver that shows nothing
// ("offscreen", "dummy") without SDL_VIDEODRIVER asking for it, as it does where neither X11 nor
// Wayland (nor another display driver) is reachable.
bool isWithoutDisplay() noexcept;
// Whether the video driver in use is one that shows nothing ("offscreen", "dummy").
bool isHeadlessVideoDriver() noexcept;

// SIGHUP and SIGQUIT (a closed terminal, Ctrl+\) are sent on as SIGTERM, so they close the
// program as SIGINT and SIGTERM do: through its quit event and its ordered shutdown once the
// window exists, at once before that.
void forwardHangupAndQuitSignals() noexcept;

} // namespace platform
