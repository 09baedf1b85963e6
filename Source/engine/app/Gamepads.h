#pragma once
// The gamepad poller: once per frame-loop iteration it reads the four pad slots and turns every
// change into gamepad input events, with button events made from the left stick's directions
// (beyond half way) and from the triggers (from 30 of 255 up). An absent pad is asked again only
// after 250 + its index polls, so the four slots are not all retried in the same poll.
//
//   kj::GamepadPoller poller;           // the shell keeps one for the process (pollGamepads)
//   poller.poll(windowHasFocus);
//
// Without the focus nothing is read and the cache keeps the last state: the first poll after the
// focus returns reports every change against that state.
#include "engine/app/InputEvent.h"
#include "platform/Gamepad.h"

#include <cstdint>

namespace kj {

class GamepadPoller {
public:
    static constexpr int32_t kRetryPolls = 250;

    void poll(bool focused);

private:
    struct Pad {
        platform::XInputState previous;
        bool connected = false;
        int32_t retryCountdown = 0;
        bool stickHeld[4] = {}; // left, right, up, down
        bool triggerHeld[2] = {}; // left, right
    };
    void pollPad(int32_t index, Pad& pad);

    Pad m_pads[platform::kGamepadSlots];
};

} // namespace kj

// The process's poller, with the shell's focus flag.
void pollGamepads();
// The four pads' states while the window has focus, else an empty array.
const kj::Array<kj::GamepadState>& getGamepadStates();
