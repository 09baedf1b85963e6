/*
 * Turns the difference between two readings of a gamepad into queued input events.
 * GamepadPoller::poll picks the slots that are due and passes them to pollPad, which compares the
 * new reading with the one stored in Pad and posts what changed. The stored reading and the held
 * flags must survive between polls, since they decide whether a change is reported. Nothing here
 * writes the device state: getGamepadStates shows a change only once its event has been applied.
 */
#include "engine/app/Gamepads.h"

#include "engine/app/Shell.h"
#include "engine/io/Log.h"

namespace kj {

namespace {

struct ButtonRow {
    uint16_t bit;
    GamePadButton button;
};
// In the order the changes are posted.
constexpr ButtonRow kButtons[] = {
    {platform::kPadUp, GamePadButton::DirPadUp},
    {platform::kPadDown, GamePadButton::DirPadDown},
    {platform::kPadLeft, GamePadButton::DirPadLeft},
    {platform::kPadRight, GamePadButton::DirPadRight},
    {platform::kPadStart, GamePadButton::Start},
    {platform::kPadBack, GamePadButton::Back},
    {platform::kPadLeftThumb, GamePadButton::LeftStick},
    {platform::kPadRightThumb, GamePadButton::RightStick},
    {platform::kPadLeftShoulder, GamePadButton::LeftShoulder},
    {platform::kPadRightShoulder, GamePadButton::RightShoulder},
    {platform::kPadA, GamePadButton::A},
    {platform::kPadB, GamePadButton::B},
    {platform::kPadX, GamePadButton::X},
    {platform::kPadY, GamePadButton::Y},
};

// Posts a press or release when the condition differs from what is held.
void holdButton(int32_t pad, bool condition, bool& held, GamePadButton button, bool stick)
{
    // The sticks and triggers give levels, not edges, so this test keeps a stick held over from
    // posting a press with every new packet.
    if (condition == held)
        return;
    held = condition;
    uint32_t phase = condition ? kGamepadButtonPressed : kGamepadButtonReleased;
    if (stick)
        postGamepadStickButtonEvent(pad, phase, button);
    else
        postGamepadButtonEvent(pad, phase, button);
}

Point2f scaled(int16_t x, int16_t y)
{
    // The division is not clamped: 32767 gives 1, and -32768 gives about -1.00003.
    return {float(x) / 32767.0f, float(y) / 32767.0f};
}

void trigger(int32_t pad, uint8_t before, uint8_t now, GamePadAxis axis, GamePadButton button, bool& held)
{
    if (before == now)
        return;
    postGamepadAxisEvent(pad, axis, float(now) / 255.0f);
    // In single precision, as 30 of 255 must count as pressed and 29 not.
    float value = float(now) * (1.0f / 255.0f);
    // For 30 the product rounds to the float just above 30.0f / 255.0f, so it passes the strict
    // comparison. Computed as a division, value would equal the limit and 30 would fail.
    holdButton(pad, value > 30.0f / 255.0f, held, button, false);
}

} // namespace

void GamepadPoller::poll(bool focused)
{
    if (!focused)
        return;
    bool updated = false;
    for (int32_t i = 0; i < platform::kGamepadSlots; ++i) {
        Pad& pad = m_pads[i];
        // A countdown of 250 reaches 1 after 249 polls, which still skips the slot; the 250th poll
        // makes it 0 and reads the pad again.
        pad.retryCountdown = pad.retryCountdown > 1 ? pad.retryCountdown - 1 : 0;
        if (pad.retryCountdown > 0)
            continue;
        // Bringing SDL's controllers up to date is the costly part: not in a poll that only
        // counts down for absent pads.
        if (!updated) {
            platform::updateGamepads();
            updated = true;
        }
        pollPad(i, pad);
    }
}

void GamepadPoller::pollPad(int32_t i, Pad& pad)
{
    platform::XInputState now;
    if (!platform::readGamepadState(i, now)) {
        pad.retryCountdown = kRetryPolls + i;
        if (pad.connected) {
            postGamepadConnectionEvent(i, kGamepadDisconnected);
            pad.connected = false;
            print_message("Gamepad #%d disconnected!\n", i);
        }
        return;
    }
    // The connection is posted before any button or stick change, so the queue delivers it first.
    if (!pad.connected) {
        postGamepadConnectionEvent(i, kGamepadConnected);
        pad.connected = true;
        print_message("Gamepad #%d connected!\n", i);
    }
    platform::XInputState& before = pad.previous;
    if (now.packetNumber == before.packetNumber)
        return;

    // The XOR leaves a bit set for each button that differs: 0b0101 before and 0b0110 now give
    // 0b0011, one release and one press.
    uint16_t changed = uint16_t(before.buttons ^ now.buttons);
    for (const ButtonRow& row : kButtons)
        if (changed & row.bit)
            postGamepadButtonEvent(i, (now.buttons & row.bit) ? kGamepadButtonPressed : kGamepadButtonReleased,
                                   row.button);

    if (now.thumbLX != before.thumbLX || now.thumbLY != before.thumbLY)
        postGamepadStickEvent(i, GamePadStick::Left, scaled(now.thumbLX, now.thumbLY));
    Point2f left = scaled(now.thumbLX, now.thumbLY);
    // The limit lies between 16383 (0.49998) and 16384 (0.50002). Each direction has its own flag,
    // so a diagonal can hold two at once.
    holdButton(i, -left.x > 0.5f, pad.stickHeld[0], GamePadButton::StickLeft, true);
    holdButton(i, left.x > 0.5f, pad.stickHeld[1], GamePadButton::StickRight, true);
    holdButton(i, left.y > 0.5f, pad.stickHeld[2], GamePadButton::StickUp, true);
    holdButton(i, -left.y > 0.5f, pad.stickHeld[3], GamePadButton::StickDown, true);

    if (now.thumbRX != before.thumbRX || now.thumbRY != before.thumbRY)
        postGamepadStickEvent(i, GamePadStick::Right, scaled(now.thumbRX, now.thumbRY));

    trigger(i, before.leftTrigger, now.leftTrigger, GamePadAxis::LeftTrigger, GamePadButton::LeftTrigger,
            pad.triggerHeld[0]);
    trigger(i, before.rightTrigger, now.rightTrigger, GamePadAxis::RightTrigger, GamePadButton::RightTrigger,
            pad.triggerHeld[1]);

    // Stored last, because before refers to pad.previous and the comparisons above need the old
    // values.
    before = now;
}

} // namespace kj

void pollGamepads()
{
    static kj::GamepadPoller poller;
    poller.poll(shell().focused);
}

const kj::Array<kj::GamepadState>& getGamepadStates()
{
    // Without focus the array has no elements, so a caller must check the count before indexing a
    // pad.
    static const kj::Array<kj::GamepadState> none;
    return shell().focused ? kj::inputDeviceState().gamepads : none;
}
