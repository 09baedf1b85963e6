#pragma once
// kj::Application: what the game implements. The shell tells it about input and focus and asks
// it to update and render; the game loop (GameLoop.h) decides when.
#include "engine/app/InputEvent.h"

#include <cstdint>

namespace kj {

class Application {
public:
    virtual ~Application() = default;

    virtual bool isVSyncEnabled() = 0;
    virtual int32_t getTargetFrameRate() = 0;
    // The window's width and height, and the refresh rate as numerator and denominator.
    virtual void getDisplayMode(int32_t& width, int32_t& height, int32_t& rateNumerator, int32_t& rateDenominator) = 0;
    // One delivered event, after it was applied to the device state.
    virtual void onInputEvent(const InputEvent& event) { (void)event; }
    virtual void update(float step) = 0;
    virtual void render(float interpolation) = 0;
    virtual void onResize(int32_t width, int32_t height) = 0;
    virtual void onFocusChanged(bool focused) = 0;
    virtual void setSuspended(bool suspended) = 0;
    // A spare hook handed on to the game; the shell never calls it.
    virtual void onReserved() = 0;

protected:
    Application() = default;
};

} // namespace kj
