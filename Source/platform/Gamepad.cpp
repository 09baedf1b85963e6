/*
 * Presents SDL game controllers as a fixed set of slots with XInput-style state. All state sits in
 * one static Gamepads object, and the SDL subsystem is opened on first use. updateGamepads
 * refreshes SDL's view of the devices; readGamepadState then fills an empty slot if it can,
 * converts the controller's values and compares them with the slot's last state. The virtual pad
 * is an SDL joystick of its own, driven by name, which a slot can pick up like any other
 * controller. shutdownGamepads returns everything to the unopened state.
 */
#include "platform/Gamepad.h"

#include <SDL.h>

#include <cstring>

namespace platform {

namespace {

struct Slot {
    SDL_GameController* controller = nullptr;
    // The instance id stays with a controller while it is connected, whereas device indexes shift
    // as others come and go.
    SDL_JoystickID id = -1;
    // The state returned by the previous read, kept to decide whether the packet number must
    // advance.
    XInputState last;
};

struct Gamepads {
    bool open = false;
    // A failed start is remembered, so polling does not retry it on each call; shutdownGamepads
    // clears it.
    bool failed = false;
    Slot slots[kGamepadSlots];
};

Gamepads& gamepads()
{
    static Gamepads g;
    return g;
}

bool openSystem()
{
    Gamepads& g = gamepads();
    if (g.open)
        return true;
    if (g.failed)
        return false;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        g.failed = true;
        return false;
    }
    // The poller reads states; events would only fill SDL's queue.
    SDL_GameControllerEventState(SDL_IGNORE);
    SDL_JoystickEventState(SDL_IGNORE);
    g.open = true;
    return true;
}

bool slotHolds(SDL_JoystickID id)
{
    for (const Slot& slot : gamepads().slots)
        if (slot.controller && slot.id == id)
            return true;
    return false;
}

// Gives the slot the first attached controller that no slot holds.
bool attach(Slot& slot)
{
    int count = SDL_NumJoysticks();
    for (int device = 0; device < count; ++device) {
        // The held ones first: asking for a mapping allocates.
        SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device);
        // A negative id means the device index is no longer valid, which can happen when a
        // controller is unplugged during the loop.
        if (id < 0 || slotHolds(id) || !SDL_IsGameController(device))
            continue;
        SDL_GameController* controller = SDL_GameControllerOpen(device);
        if (!controller)
            continue;
        slot.controller = controller;
        slot.id = id;
        // The stored state starts afresh, so neither values nor packet number carry over from the
        // slot's previous controller.
        slot.last = XInputState();
        return true;
    }
    return false;
}

void detach(Slot& slot)
{
    // Requires an open controller; callers check this first.
    SDL_GameControllerClose(slot.controller);
    slot.controller = nullptr;
    slot.id = -1;
}

struct ButtonRow {
    SDL_GameControllerButton button;
    uint16_t bit;
};
// The table maps each SDL button to its bit, and readGamepadState combines the bits of those
// pressed; a button without a row is ignored.
constexpr ButtonRow kButtons[] = {
    {SDL_CONTROLLER_BUTTON_DPAD_UP, kPadUp},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, kPadDown},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, kPadLeft},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, kPadRight},
    {SDL_CONTROLLER_BUTTON_START, kPadStart},
    {SDL_CONTROLLER_BUTTON_BACK, kPadBack},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, kPadLeftThumb},
    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, kPadRightThumb},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, kPadLeftShoulder},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, kPadRightShoulder},
    {SDL_CONTROLLER_BUTTON_A, kPadA},
    {SDL_CONTROLLER_BUTTON_B, kPadB},
    {SDL_CONTROLLER_BUTTON_X, kPadX},
    {SDL_CONTROLLER_BUTTON_Y, kPadY},
};

// SDL's Y grows downwards; flipping -32768 would overflow, so it becomes 32767.
int16_t upwards(int16_t y)
{
    return y == -32768 ? int16_t(32767) : int16_t(-y);
}

// SDL's triggers run 0 to 32767.
uint8_t triggerByte(int16_t value)
{
    // Scales to 0 to 255, rounding down: 16384 gives 127 and 32767 gives 255. The product is at
    // most 8355585, well within 32 bits.
    return value <= 0 ? uint8_t(0) : uint8_t(int32_t(value) * 255 / 32767);
}

} // namespace

void updateGamepads() noexcept
{
    if (openSystem())
        SDL_GameControllerUpdate();
}

bool readGamepadState(int32_t slotIndex, XInputState& state) noexcept
{
    // The range check comes first, so a bad index does not start SDL.
    if (slotIndex < 0 || slotIndex >= kGamepadSlots || !openSystem())
        return false;
    Slot& slot = gamepads().slots[slotIndex];
    // An unplugged controller is released first, so the same call can go on to give the slot
    // another one. The slot may thus change controller without a failed read in between.
    if (slot.controller && !SDL_GameControllerGetAttached(slot.controller))
        detach(slot);
    if (!slot.controller && !attach(slot))
        return false;
    SDL_GameController* c = slot.controller;
    XInputState now;
    for (const ButtonRow& row : kButtons)
        if (SDL_GameControllerGetButton(c, row.button))
            now.buttons |= row.bit;
    now.leftTrigger = triggerByte(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    now.rightTrigger = triggerByte(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    now.thumbLX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
    now.thumbLY = upwards(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
    now.thumbRX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX);
    now.thumbRY = upwards(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
    XInputState& last = slot.last;
    // The previous number is carried over before the comparison, so it advances by one only when a
    // button, trigger or stick differs. A caller can skip its work while the number stays the
    // same.
    now.packetNumber = last.packetNumber;
    bool changed = now.buttons != last.buttons || now.leftTrigger != last.leftTrigger ||
                   now.rightTrigger != last.rightTrigger || now.thumbLX != last.thumbLX ||
                   now.thumbLY != last.thumbLY || now.thumbRX != last.thumbRX || now.thumbRY != last.thumbRY;
    if (changed)
        ++now.packetNumber;
    last = now;
    state = now;
    return true;
}

namespace {

// The virtual pad's joystick, opened once attached (SDL sets a virtual joystick's state through
// an open joystick); null until then.
SDL_Joystick*& virtualPad()
{
    static SDL_Joystick* pad = nullptr;
    return pad;
}

SDL_Joystick* openVirtualPad()
{
    // The reference is to the static pointer itself, so assigning to pad keeps the joystick for
    // later calls.
    SDL_Joystick*& pad = virtualPad();
    if (pad || !openSystem())
        return pad;
    // The axis and button counts cover SDL's whole controller enumerations, so an enum value
    // serves directly as the index when a button or axis is set. The 0 means no hats.
    const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                 SDL_CONTROLLER_BUTTON_MAX, 0);
    if (device < 0)
        return nullptr;
    pad = SDL_JoystickOpen(device);
    return pad;
}

} // namespace

bool setVirtualGamepadButton(const char* name, bool down) noexcept
{
    const SDL_GameControllerButton button = name ? SDL_GameControllerGetButtonFromString(name)
                                                 : SDL_CONTROLLER_BUTTON_INVALID;
    // An unknown or null name leaves the pad null, so a bad name neither starts SDL nor attaches a
    // device.
    SDL_Joystick* pad = button == SDL_CONTROLLER_BUTTON_INVALID ? nullptr : openVirtualPad();
    return pad && SDL_JoystickSetVirtualButton(pad, int(button), down ? SDL_PRESSED : SDL_RELEASED) == 0;
}

bool setVirtualGamepadAxis(const char* name, int32_t value) noexcept
{
    const SDL_GameControllerAxis axis = name ? SDL_GameControllerGetAxisFromString(name) : SDL_CONTROLLER_AXIS_INVALID;
    SDL_Joystick* pad = axis == SDL_CONTROLLER_AXIS_INVALID ? nullptr : openVirtualPad();
    // Clamping comes before the narrowing cast: 40000 becomes 32767 rather than wrapping to a
    // negative value.
    const int16_t clamped = int16_t(value < -32768 ? -32768 : value > 32767 ? 32767 : value);
    return pad && SDL_JoystickSetVirtualAxis(pad, int(axis), clamped) == 0;
}

void shutdownGamepads() noexcept
{
    Gamepads& g = gamepads();
    // The joystick and the controllers are closed before the subsystem quits, as their handles are
    // not valid after it.
    if (SDL_Joystick*& pad = virtualPad()) {
        SDL_JoystickClose(pad);
        pad = nullptr;
    }
    for (Slot& slot : g.slots)
        if (slot.controller)
            detach(slot);
    // SDL counts subsystem starts, so quitting is done only when openSystem succeeded.
    if (g.open)
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    // With both flags cleared, a later call may open the subsystem again, even after an earlier
    // failure.
    g.open = false;
    g.failed = false;
}

} // namespace platform
