#pragma once
// Gamepads over SDL's game controller API, read into XInput's state record: four slots, 0 to 3,
// each holding the first free controller when it is asked and has none. SDL types stay in
// Gamepad.cpp.
//
//   platform::updateGamepads();                 // once per poll, before the reads
//   platform::XInputState state;
//   if (platform::readGamepadState(0, state)) ...
//
// Sticks have Y pointing up (SDL's points down), triggers run 0 to 255, and the packet number
// grows by one whenever anything of the state changed since the slot's last read.
#include <cstdint>

namespace platform {

enum : uint16_t {
    kPadUp = 0x0001,
    kPadDown = 0x0002,
    kPadLeft = 0x0004,
    kPadRight = 0x0008,
    kPadStart = 0x0010,
    kPadBack = 0x0020,
    kPadLeftThumb = 0x0040,
    kPadRightThumb = 0x0080,
    kPadLeftShoulder = 0x0100,
    kPadRightShoulder = 0x0200,
    kPadA = 0x1000,
    kPadB = 0x2000,
    kPadX = 0x4000,
    kPadY = 0x8000,
};

struct XInputState {
    uint32_t packetNumber = 0;
    uint16_t buttons = 0;
    uint8_t leftTrigger = 0;
    uint8_t rightTrigger = 0;
    int16_t thumbLX = 0;
    int16_t thumbLY = 0;
    int16_t thumbRX = 0;
    int16_t thumbRY = 0;
};

constexpr int32_t kGamepadSlots = 4;

// Opens the controller system on first use and brings every controller's state up to date.
void updateGamepads() noexcept;
// The state of the pad in slot (0 to 3); false when the slot has no pad (a detached one frees
// its slot).
bool readGamepadState(int32_t slot, XInputState& state) noexcept;
// Closes every slot and the controller system.
void shutdownGamepads() noexcept;

// The program tests' pad: a virtual game controller attached on first use, which the slots take
// like any other. A button by SDL's name ("a", "leftshoulder"), an axis by SDL's name ("leftx",
// "lefty", "rightx", "righty") in -32768 to 32767 (y down, as SDL counts it). False when the
// name is unknown or the pad cannot be attached.
bool setVirtualGamepadButton(const char* name, bool down) noexcept;
bool setVirtualGamepadAxis(const char* name, int32_t value) noexcept;

} // namespace platform
