/*
 * Queues device events as they arrive and hands them to the game state in update, together with
 * the event last stored for the same key or button. Comparing the phases of the two is how a fresh
 * press, a held one and a release are told apart. An update drains the queue, repeats the presses
 * that are still held and then advances the frame counter. The records are stamped with that
 * counter, which shows what the current update has already handled.
 */
#include "game/InputState.h"

#include "engine/app/Shell.h"
#include "game/SharedViews.h"
#include "game/State.h"

#include <cmath>

namespace {

using kj::InputEvent;

// The kind of change to look for. FreshPress wants a press with no press stored before it, Held
// takes a press whatever came before, and Release wants a stored press followed by a release.
enum class Match { FreshPress, Held, Release };

// e is the current event and p the one stored before it for the same key, or null when there is
// none.
bool keyMatches(const InputConfigEntry& binding, const InputEvent& e, const InputEvent* p, Match match)
{
    if (e.type != kj::kInputKey || e.keyCode != binding.keyboard)
        return false;
    switch (match) {
    case Match::FreshPress:
        // Without the look at p, the repeats that update sends for a held key would count as new
        // presses.
        return e.keyPhase == kj::kKeyPressed && (!p || p->keyPhase == kj::kKeyReleased || p->keyPhase == kj::kKeyNone);
    case Match::Held:
        return e.keyPhase == kj::kKeyPressed;
    case Match::Release:
        return p && e.keyPhase == kj::kKeyReleased && p->keyPhase == kj::kKeyPressed;
    }
    return false;
}

// Takes a button instead of a binding so that isActionTriggered can test one that no binding
// names.
bool gamepadMatches(kj::GamePadButton button, const InputEvent& e, const InputEvent* p, Match match)
{
    if (e.type != kj::kInputGamepad || e.button != button)
        return false;
    switch (match) {
    case Match::FreshPress:
        return e.gamepadPhase == kj::kGamepadButtonPressed &&
               (!p || p->gamepadPhase == kj::kGamepadButtonReleased || p->gamepadPhase == kj::kGamepadNone);
    case Match::Held:
        return e.gamepadPhase == kj::kGamepadButtonPressed;
    case Match::Release:
        return p && e.gamepadPhase == kj::kGamepadButtonReleased && p->gamepadPhase == kj::kGamepadButtonPressed;
    }
    return false;
}

bool mouseMatches(const InputConfigEntry& binding, const InputEvent& e, const InputEvent* p, Match match)
{
    if (e.type != kj::kInputMouse || e.mouseButton != binding.mouse)
        return false;
    switch (match) {
    case Match::FreshPress:
        // Last plays the part here that the None phases play for keys and gamepad buttons: no
        // earlier phase.
        return e.mousePhase == kj::MousePhase::ButtonDown &&
               (!p || p->mousePhase == kj::MousePhase::ButtonUp || p->mousePhase == kj::MousePhase::Last);
    case Match::Held:
        return e.mousePhase == kj::MousePhase::ButtonDown;
    case Match::Release:
        return p && e.mousePhase == kj::MousePhase::ButtonUp && p->mousePhase == kj::MousePhase::ButtonDown;
    }
    return false;
}

bool bindingMatches(const InputConfigEntry& binding, const InputEvent& e, const InputEvent* p, Match match)
{
    return keyMatches(binding, e, p, match) || gamepadMatches(binding.gamePad, e, p, match) ||
           mouseMatches(binding, e, p, match);
}

// Several bindings of one action are alternatives: one record that fits one of them is enough.
bool anyRecordMatches(InputConfigAction action, const kj::Array<InputRecord>& records,
                      const kj::Array<InputConfigEntry>& bindings, Match match)
{
    for (const InputConfigEntry& binding : bindings) {
        if (binding.action != action)
            continue;
        for (const InputRecord& record : records)
            if (bindingMatches(binding, record.event, record.previous ? &record.previous.value() : nullptr, match))
                return true;
    }
    return false;
}

// Stretches the magnitudes 0.25 to 1 over 0 to 1, so the output grows from zero at the edge of the
// dead zone instead of jumping. For 0.625 it gives (0.625 - 0.25) * 4/3 = 0.5, and for -0.625 it
// gives -0.5.
float deadZoneAxis(float v)
{
    const float a = std::fabs(v);
    float out;
    if (a <= 0.25f)
        out = 0.0f;
    else if (a >= 1.0f)
        out = 1.0f;
    else
        out = (a - 0.25f) * (4.0f / 3.0f);
    // A NaN fails both comparisons and comes out as 0.
    return v > 0 ? out : v < 0 ? -out : 0.0f;
}

const kj::GamepadState* firstConnectedGamepad()
{
    for (const kj::GamepadState& pad : kj::inputDeviceState().gamepads)
        if (pad.connected)
            return &pad;
    return nullptr;
}

void resetRecords(StoredEvent* records, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        records[i] = StoredEvent();
}

} // namespace

kj::Point2f applyStickDeadZone(kj::Point2f value)
{
    // The axes are treated separately, so a diagonal can be longer than 1: (1, 1) stays (1, 1).
    return {deadZoneAxis(value.x), deadZoneAxis(value.y)};
}

bool isInputEventBoundToAction(InputConfigAction action, const kj::InputEvent& event, const kj::InputEvent* previous,
                               const kj::Array<InputConfigEntry>& bindings)
{
    for (const InputConfigEntry& binding : bindings)
        if (binding.action == action && bindingMatches(binding, event, previous, Match::FreshPress))
            return true;
    return false;
}

// The flag lives in the HUD, not in this class. While there is no HUD view the result is null: a
// gamepad then counts as not in use, and setting the flag has no effect.
bool* InputState::hudGamepadFlag()
{
    return shared::hudView.isEmpty() ? nullptr : &shared::hudView[0].hud->isUsingGamePad;
}

bool InputState::isGamepadInUse() const
{
    const bool* flag = m_flagSource ? m_flagSource() : nullptr;
    return flag && *flag;
}

void InputState::setGamepadInUse(bool inUse)
{
    if (bool* flag = m_flagSource ? m_flagSource() : nullptr)
        *flag = inUse;
}

void InputState::onInputEvent(const kj::InputEvent& event)
{
    if (event.type == kj::kInputKey) {
        setGamepadInUse(false);
    } else if (event.type == kj::kInputMouse) {
        const ShellState& s = shell();
        // A move without motion at the exact centre, (640, 360) in a 1280 x 720 window, does not
        // count as use of the mouse and must not switch the flag away from the gamepad.
        const bool restingAtCentre = event.mousePhase == kj::MousePhase::Move && event.motion == kj::Point2i{} &&
                                     event.position == kj::Point2i{s.clientSize[0] / 2, s.clientSize[1] / 2};
        if (!restingAtCentre)
            setGamepadInUse(false);
    } else if (event.type == kj::kInputGamepad && event.gamepadPhase != kj::kGamepadStickMoved) {
        // Stick moves are left out because update judges the sticks itself after the dead zone, so
        // a slight drift does not select the gamepad.
        setGamepadInUse(true);
    }
    // Events of every type are queued, and the state sees them when update runs.
    m_events.append(event);
}

// Null means the event has no history: it names no key or button, or its code lies outside the
// arrays. processEvent still delivers such an event, without a previous one.
StoredEvent* InputState::recordOf(const kj::InputEvent& event) noexcept
{
    if (event.type == kj::kInputKey && event.keyCode != kj::KeyCode::Last) {
        const int32_t code = int32_t(event.keyCode);
        return code >= 0 && code < kKeyRecords ? &m_keys[code] : nullptr;
    }
    if (event.type == kj::kInputMouse && event.mouseButton != kj::MouseButton::Last) {
        const int32_t button = int32_t(event.mouseButton);
        return button >= 0 && button < kMouseRecords ? &m_mouseButtons[button] : nullptr;
    }
    if (event.type == kj::kInputGamepad && event.button != kj::GamePadButton::Last) {
        const int32_t button = int32_t(event.button);
        return button >= 0 && button < kGamepadRecords ? &m_gamepadButtons[button] : nullptr;
    }
    return nullptr;
}

void InputState::processEvent(const kj::InputEvent& event, State& state)
{
    // The stored presses are forgotten before the state sees the reset, so keys held until then
    // are not repeated afterwards.
    if (event.type == kj::kInputReset) {
        resetRecords(m_keys, kKeyRecords);
        resetRecords(m_mouseButtons, kMouseRecords);
        resetRecords(m_gamepadButtons, kGamepadRecords);
    }
    StoredEvent* record = recordOf(event);
    // The state must run before the record is overwritten, or a press would be compared with
    // itself and never look fresh. The pointer leads into the record, which changes right after
    // the call, so a state that needs the previous event later has to copy it.
    state.handleInput(event, record ? &record->event : nullptr);
    if (record) {
        record->event = event;
        // The stamp keeps update from repeating this press in the same frame.
        record->frame = m_frameCounter;
    }
}

// True when the event releases a key or button whose press was handled in this same update. update
// then holds the release back, so a very short tap still counts as down for one update.
bool InputState::releasesThisFramesPress(const kj::InputEvent& event) noexcept
{
    const StoredEvent* record = recordOf(event);
    if (!record || record->frame != m_frameCounter || record->event.type != event.type)
        return false;
    const kj::InputEvent& stored = record->event;
    switch (event.type) {
    case kj::kInputKey:
        return event.keyPhase == kj::kKeyReleased && stored.keyPhase == kj::kKeyPressed;
    case kj::kInputMouse:
        return event.mousePhase == kj::MousePhase::ButtonUp && stored.mousePhase == kj::MousePhase::ButtonDown;
    case kj::kInputGamepad:
        return event.gamepadPhase == kj::kGamepadButtonReleased && stored.gamepadPhase == kj::kGamepadButtonPressed;
    default:
        return false;
    }
}

void InputState::update(State& state)
{
    // The flag follows the sticks by their current position, and one stick outside the dead zone
    // is enough.
    if (const kj::GamepadState* pad = firstConnectedGamepad()) {
        for (const kj::Point2f& stick : pad->sticks) {
            const kj::Point2f v = applyStickDeadZone(stick);
            if (std::sqrt(v.x * v.x + v.y * v.y) > 0) {
                setGamepadInUse(true);
                break;
            }
        }
    }
    // Once one event waits, every later one waits too: the order is kept.
    for (const kj::InputEvent& event : m_events) {
        // If Space is pressed and released in one batch and the mouse moves afterwards, the press
        // is handled now, while the release and the move wait for the next update.
        if (!m_later.isEmpty() || releasesThisFramesPress(event)) {
            m_later.append(event);
            continue;
        }
        processEvent(event, state);
    }
    // Emptying the queue before the swap leaves m_later empty for the next update, as the test
    // above needs. The delayed events become the front of the new queue, ahead of those still to
    // arrive.
    m_events.removeAll();
    m_events.swap(m_later);

    // Copies: processing overwrites the record it reads.
    for (StoredEvent& key : m_keys)
        if (key.event.keyCode != kj::KeyCode::Last && key.event.keyPhase == kj::kKeyPressed &&
            key.frame != m_frameCounter) {
            // A press from an earlier update with no event in this one is sent again. Its previous
            // event is an equal press, so Held matches and FreshPress does not.
            const kj::InputEvent held = key.event;
            processEvent(held, state);
        }
    for (StoredEvent& button : m_mouseButtons)
        if (button.event.mouseButton != kj::MouseButton::Last && button.event.mousePhase == kj::MousePhase::ButtonDown &&
            button.frame != m_frameCounter) {
            // The repeat is the stored event, so its other fields, such as the position, are the
            // stored ones and not the current ones.
            const kj::InputEvent held = button.event;
            processEvent(held, state);
        }
    for (StoredEvent& button : m_gamepadButtons)
        if (button.event.button != kj::GamePadButton::Last &&
            button.event.gamepadPhase == kj::kGamepadButtonPressed && button.frame != m_frameCounter) {
            const kj::InputEvent held = button.event;
            processEvent(held, state);
        }
    // This comes last because the steps above compare stamps with the current number. In the next
    // update these stamps are old, and held presses are repeated again.
    ++m_frameCounter;
}

kj::Point2f InputState::getStick(int32_t stick)
{
    // Reads the device state directly, so the result does not depend on queued or delayed events.
    const kj::GamepadState* pad = firstConnectedGamepad();
    if (!pad || stick < 0 || stick > 1)
        return {};
    return applyStickDeadZone(pad->sticks[stick]);
}

// True for a press that is new in these records; a key held since an earlier update does not
// count.
bool InputState::isActionDown(InputConfigAction action, const kj::Array<InputRecord>& records,
                              const kj::Array<InputConfigEntry>& bindings)
{
    return anyRecordMatches(action, records, bindings, Match::FreshPress);
}

// Also true for the repeats that update sends, so it can hold for as long as the key stays down.
bool InputState::isActionEvent(InputConfigAction action, const kj::Array<InputRecord>& records,
                               const kj::Array<InputConfigEntry>& bindings)
{
    return anyRecordMatches(action, records, bindings, Match::Held);
}

// True for a release whose previous event was a press.
bool InputState::isActionPhaseEvent(InputConfigAction action, const kj::Array<InputRecord>& records,
                                    const kj::Array<InputConfigEntry>& bindings)
{
    return anyRecordMatches(action, records, bindings, Match::Release);
}

// Tests for a fresh press of the button itself, whatever action it is bound to.
bool InputState::isActionTriggered(kj::GamePadButton button, const kj::Array<InputRecord>& records)
{
    for (const InputRecord& record : records)
        if (gamepadMatches(button, record.event, record.previous ? &record.previous.value() : nullptr,
                           Match::FreshPress))
            return true;
    return false;
}
