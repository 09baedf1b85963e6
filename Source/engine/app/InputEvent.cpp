// The input enums' registration (values in value order), the event makers and the device state.
#include "engine/app/InputEvent.h"

#include "engine/app/GameLoop.h"
#include "engine/io/Log.h"

#include "engine/reflection/Reflect.h"

// The names are listed by hand, so a key added to the enum must be added here too. The values have
// gaps, so an entry's place in this list is not its key code.
KJ_REGISTER_ENUM(kj::KeyCode, KJ_ENUM_VALUE(None), KJ_ENUM_VALUE(Backspace), KJ_ENUM_VALUE(Tab), KJ_ENUM_VALUE(Enter),
                 KJ_ENUM_VALUE(Shift), KJ_ENUM_VALUE(Control), KJ_ENUM_VALUE(Alt), KJ_ENUM_VALUE(Pause),
                 KJ_ENUM_VALUE(CapsLock), KJ_ENUM_VALUE(Escape), KJ_ENUM_VALUE(Space), KJ_ENUM_VALUE(PageUp),
                 KJ_ENUM_VALUE(PageDown), KJ_ENUM_VALUE(End), KJ_ENUM_VALUE(Home), KJ_ENUM_VALUE(Left),
                 KJ_ENUM_VALUE(Up), KJ_ENUM_VALUE(Right), KJ_ENUM_VALUE(Down), KJ_ENUM_VALUE(PrintScreen),
                 KJ_ENUM_VALUE(Insert), KJ_ENUM_VALUE(Delete), KJ_ENUM_VALUE(Num0), KJ_ENUM_VALUE(Num1),
                 KJ_ENUM_VALUE(Num2), KJ_ENUM_VALUE(Num3), KJ_ENUM_VALUE(Num4), KJ_ENUM_VALUE(Num5),
                 KJ_ENUM_VALUE(Num6), KJ_ENUM_VALUE(Num7), KJ_ENUM_VALUE(Num8), KJ_ENUM_VALUE(Num9), KJ_ENUM_VALUE(A),
                 KJ_ENUM_VALUE(B), KJ_ENUM_VALUE(C), KJ_ENUM_VALUE(D), KJ_ENUM_VALUE(E), KJ_ENUM_VALUE(F),
                 KJ_ENUM_VALUE(G), KJ_ENUM_VALUE(H), KJ_ENUM_VALUE(I), KJ_ENUM_VALUE(J), KJ_ENUM_VALUE(K),
                 KJ_ENUM_VALUE(L), KJ_ENUM_VALUE(M), KJ_ENUM_VALUE(N), KJ_ENUM_VALUE(O), KJ_ENUM_VALUE(P),
                 KJ_ENUM_VALUE(Q), KJ_ENUM_VALUE(R), KJ_ENUM_VALUE(S), KJ_ENUM_VALUE(T), KJ_ENUM_VALUE(U),
                 KJ_ENUM_VALUE(V), KJ_ENUM_VALUE(W), KJ_ENUM_VALUE(X), KJ_ENUM_VALUE(Y), KJ_ENUM_VALUE(Z),
                 KJ_ENUM_VALUE(Numpad0), KJ_ENUM_VALUE(Numpad1), KJ_ENUM_VALUE(Numpad2), KJ_ENUM_VALUE(Numpad3),
                 KJ_ENUM_VALUE(Numpad4), KJ_ENUM_VALUE(Numpad5), KJ_ENUM_VALUE(Numpad6), KJ_ENUM_VALUE(Numpad7),
                 KJ_ENUM_VALUE(Numpad8), KJ_ENUM_VALUE(Numpad9), KJ_ENUM_VALUE(NumpadMultiply),
                 KJ_ENUM_VALUE(NumpadPlus), KJ_ENUM_VALUE(NumpadMinus), KJ_ENUM_VALUE(NumpadDecimal),
                 KJ_ENUM_VALUE(NumpadDivide), KJ_ENUM_VALUE(F1), KJ_ENUM_VALUE(F2), KJ_ENUM_VALUE(F3),
                 KJ_ENUM_VALUE(F4), KJ_ENUM_VALUE(F5), KJ_ENUM_VALUE(F6), KJ_ENUM_VALUE(F7), KJ_ENUM_VALUE(F8),
                 KJ_ENUM_VALUE(F9), KJ_ENUM_VALUE(F10), KJ_ENUM_VALUE(F11), KJ_ENUM_VALUE(F12),
                 KJ_ENUM_VALUE(NumLock), KJ_ENUM_VALUE(ScrollLock), KJ_ENUM_VALUE(Plus), KJ_ENUM_VALUE(Comma),
                 KJ_ENUM_VALUE(Minus), KJ_ENUM_VALUE(Period), KJ_ENUM_VALUE(Last));

KJ_REGISTER_ENUM(kj::GamePadButton, KJ_ENUM_VALUE(A), KJ_ENUM_VALUE(B), KJ_ENUM_VALUE(X), KJ_ENUM_VALUE(Y),
                 KJ_ENUM_VALUE(LeftStick), KJ_ENUM_VALUE(RightStick), KJ_ENUM_VALUE(DirPadUp),
                 KJ_ENUM_VALUE(DirPadDown), KJ_ENUM_VALUE(DirPadLeft), KJ_ENUM_VALUE(DirPadRight),
                 KJ_ENUM_VALUE(LeftShoulder), KJ_ENUM_VALUE(RightShoulder), KJ_ENUM_VALUE(LeftTrigger),
                 KJ_ENUM_VALUE(RightTrigger), KJ_ENUM_VALUE(Start), KJ_ENUM_VALUE(Back), KJ_ENUM_VALUE(Select),
                 KJ_ENUM_VALUE(Power), KJ_ENUM_VALUE(Pause), KJ_ENUM_VALUE(System), KJ_ENUM_VALUE(StickUp),
                 KJ_ENUM_VALUE(StickDown), KJ_ENUM_VALUE(StickLeft), KJ_ENUM_VALUE(StickRight), KJ_ENUM_VALUE(Last));

// Button values 4 and 5 have no entry here, though applyToDeviceState accepts them as indices.
KJ_REGISTER_ENUM(kj::MouseButton, KJ_ENUM_VALUE(None), KJ_ENUM_VALUE(Left), KJ_ENUM_VALUE(Right), KJ_ENUM_VALUE(Middle),
                 KJ_ENUM_VALUE(Last));

KJ_REGISTER_ENUM(kj::GamePadAxis, KJ_ENUM_VALUE(LeftTrigger), KJ_ENUM_VALUE(RightTrigger), KJ_ENUM_VALUE(Last));
KJ_REGISTER_ENUM(kj::GamePadStick, KJ_ENUM_VALUE(Left), KJ_ENUM_VALUE(Right), KJ_ENUM_VALUE(Last));
// Apart from None and All, each entry is a single bit. A mix such as LeftShift with LeftAlt, 1 + 4
// = 5, matches no entry.
KJ_REGISTER_ENUM(kj::KeyModifier, KJ_ENUM_VALUE(None), KJ_ENUM_VALUE(LeftShift), KJ_ENUM_VALUE(RightShift),
                 KJ_ENUM_VALUE(LeftAlt), KJ_ENUM_VALUE(RightAlt), KJ_ENUM_VALUE(LeftControl),
                 KJ_ENUM_VALUE(RightControl), KJ_ENUM_VALUE(Command), KJ_ENUM_VALUE(All));
KJ_REGISTER_ENUM(kj::MousePhase, KJ_ENUM_VALUE(Move), KJ_ENUM_VALUE(MoveRelative), KJ_ENUM_VALUE(Leave),
                 KJ_ENUM_VALUE(ButtonDown), KJ_ENUM_VALUE(ButtonUp), KJ_ENUM_VALUE(Wheel), KJ_ENUM_VALUE(Last));

namespace kj {

namespace {

// Fields a maker does not set keep their defaults, mostly the None or Last values, which the range
// checks in applyToDeviceState turn away where they would index a table.
InputEvent makeEvent(uint32_t type)
{
    InputEvent event;
    event.type = type;
    return event;
}

InputEvent makeGamepadEvent(int32_t pad, uint32_t phase)
{
    InputEvent event = makeEvent(kInputGamepad);
    event.gamepadIndex = pad;
    event.gamepadPhase = phase;
    return event;
}

// Out-of-range indices from a malformed event must not reach the tables.
template <int32_t N>
bool inRange(int32_t index)
{
    // The upper bound is exclusive: inRange<24> takes 23, StickRight, and refuses 24,
    // GamePadButton::Last, which is what an event with no button set carries.
    return index >= 0 && index < N;
}

// Updates for a finger that has no touch land here and change no real touch.
TouchState g_scratchTouch;

// Never fails: an unknown finger is logged and gets the scratch touch, so callers write without a
// check. The reference may point into the touches array, so it must not be kept across an append
// or removal.
TouchState& findTouch(int32_t fingerId)
{
    for (TouchState& touch : inputDeviceState().touches)
        if (touch.fingerId == fingerId)
            return touch;
    print_message("touch not found: fingerId=%d", fingerId);
    return g_scratchTouch;
}

} // namespace

// Created on first use and never deleted, so references to it stay valid until the process ends,
// even in static destructors.
InputDeviceState& inputDeviceState()
{
    static InputDeviceState* state = new InputDeviceState;
    return *state;
}

// Touches, keys and pads are reset; the mouse fields are not touched here and take their first
// values from the initializers in InputDeviceState.
void initInputDeviceState()
{
    InputDeviceState& state = inputDeviceState();
    state.touches.removeAll();
    state.touches.reserve(8);
    for (bool& key : state.keys)
        key = false;
    state.gamepads.removeAll();
    // Before this the array is empty, and applyToDeviceState drops gamepad events because of its
    // count check.
    state.gamepads.resize(4);
    for (GamepadState& pad : state.gamepads)
        pad = GamepadState();
}

// Works both ways: the event updates the state, and the state fills in fields of the event. Events
// must be applied once each and in queue order, since a motion is measured from the position the
// previous event left.
void InputEvent::applyToDeviceState()
{
    InputDeviceState& state = inputDeviceState();
    switch (type) {
    case kInputTouch: {
        // Only this phase adds an entry; the later phases look the finger up and so need its began
        // event to have been applied first.
        if (touchPhase == kTouchBegan) {
            TouchState touch;
            touch.fingerId = fingerId;
            touch.touchPhase = kTouchBegan;
            touch.position = position;
            state.touches.append(touch);
            return;
        }
        // Checked before the lookup, so a bad phase is not also reported as a missing finger, and
        // the default case below receives only ended and cancelled.
        if (touchPhase > kTouchCancelled) {
            print_message("invalid touch phase: %d", int32_t(touchPhase));
            return;
        }
        TouchState& touch = findTouch(fingerId);
        switch (touchPhase) {
        case kTouchMoved:
            touch.touchPhase = kTouchMoved;
            // The motion must be taken before the stored position is overwritten. From (10, 20) to
            // (13, 18) it is (3, -2).
            motion = {position.x - touch.position.x, position.y - touch.position.y};
            touch.position = position;
            touch.motion = motion;
            break;
        case kTouchStationary:
            touch.touchPhase = kTouchStationary;
            touch.motion = {};
            break;
        default: // ended, cancelled
            touch.touchPhase = touchPhase;
            touch.motion = {};
            // The position sent with the event is replaced by the last stored one. The entry
            // itself stays in the array until endInputFrame, so the application can still see how
            // the touch finished.
            position = touch.position;
            break;
        }
        return;
    }
    case kInputMouse:
        switch (mousePhase) {
        case MousePhase::Move:
            // After start-up or a leave there is no earlier position to measure from, so the event
            // keeps the motion it came with. Otherwise a move from (100, 50) to (104, 47) gives
            // (4, -3).
            if (!(state.mousePosition == Point2i{-1, -1}))
                motion = {position.x - state.mousePosition.x, position.y - state.mousePosition.y};
            state.mousePosition = position;
            return;
        // The event already carries its motion, and the stored pointer position stays as it was.
        case MousePhase::MoveRelative:
            return;
        case MousePhase::Leave:
            // Forgetting the position makes the next move start afresh rather than report a jump
            // from where the pointer left. The buttons are cleared too, since a release outside
            // the window may not arrive.
            state.mousePosition = {-1, -1};
            state.wheel = 0;
            for (bool& button : state.mouseButtons)
                button = false;
            return;
        case MousePhase::ButtonDown:
        case MousePhase::ButtonUp:
            if (inRange<6>(int32_t(mouseButton)))
                state.mouseButtons[int32_t(mouseButton)] = mousePhase == MousePhase::ButtonDown;
            // After a leave this is (-1, -1), until a move gives a position again.
            position = state.mousePosition;
            return;
        case MousePhase::Wheel:
            // The state holds the steps of the latest wheel event, not a sum; each event carries
            // its own.
            state.wheel = wheel;
            position = state.mousePosition;
            return;
        default:
            print_message("invalid mouse phase: %d", int32_t(mousePhase));
            return;
        }
    case kInputKey:
        // Any phase other than kKeyPressed counts as a release. KeyCode::Last, 256, falls outside
        // the table and is ignored.
        if (inRange<256>(int32_t(keyCode)))
            state.keys[int32_t(keyCode)] = keyPhase == kKeyPressed;
        return;
    case kInputGamepad: {
        // The first test also refuses the default index of -1; the second covers an array that has
        // not been filled yet.
        if (!inRange<4>(gamepadIndex) || gamepadIndex >= state.gamepads.count())
            return;
        GamepadState& pad = state.gamepads[gamepadIndex];
        switch (gamepadPhase) {
        case kGamepadConnected:
        case kGamepadDisconnected:
            pad.connected = gamepadPhase == kGamepadConnected;
            return;
        case kGamepadStickMoved:
            if (inRange<2>(int32_t(stick)))
                pad.sticks[int32_t(stick)] = stickValue;
            return;
        case kGamepadButtonPressed:
        case kGamepadButtonReleased:
            // Stick directions and triggers made into buttons by the poller arrive here as
            // ordinary buttons: StickUp to StickRight use entries 20 to 23. The event's stick
            // field is not read.
            if (inRange<24>(int32_t(button)))
                pad.buttons[int32_t(button)] = gamepadPhase == kGamepadButtonPressed;
            return;
        case kGamepadAxisMoved:
            if (inRange<2>(int32_t(axis)))
                pad.axes[int32_t(axis)] = axisValue;
            return;
        default:
            print_message("invalid gamepad phase: %d", int32_t(gamepadPhase));
            return;
        }
    }
    // Touches are marked cancelled rather than removed, so the application can see the
    // cancellation before endInputFrame drops them. Mouse and gamepad state stay unchanged.
    case kInputReset:
        for (bool& key : state.keys)
            key = false;
        for (TouchState& touch : state.touches) {
            touch.touchPhase = kTouchCancelled;
            touch.motion = {};
        }
        return;
    // An event whose type was never set, kInputNone, ends here and changes nothing.
    default:
        print_message("invalid input event type: %d", int32_t(type));
        return;
    }
}

// Runs once the application has seen the frame's touches; earlier, ended and cancelled ones would
// vanish unseen. The survivors are packed to the front in their order: with finger 1 ended, 2
// began and 3 moved, the result is 2 stationary and 3 moved.
void endInputFrame()
{
    InputDeviceState& state = inputDeviceState();
    int32_t kept = 0;
    for (int32_t i = 0; i < state.touches.count(); ++i) {
        TouchState touch = state.touches[i];
        if (touch.touchPhase == kTouchEnded || touch.touchPhase == kTouchCancelled)
            continue;
        if (touch.touchPhase == kTouchBegan)
            touch.touchPhase = kTouchStationary;
        // kept never exceeds i, so this write cannot overwrite a touch that is still to be read.
        state.touches[kept++] = touch;
    }
    while (state.touches.count() > kept)
        state.touches.removeLast();
    // The wheel has no release event, so without this one turn would be read again in each later
    // frame.
    state.wheel = 0;
}

void postResetEvent()
{
    AutoPtr<InputEvent> event(new InputEvent(makeEvent(kInputReset)));
    // The queue takes over the event without a copy, so event must not be used after the move; the
    // same holds for the other makers.
    postInputEvent(std::move(event));
}

void postMouseRelativeMoveEvent(Point2i motion, uint32_t modifiers)
{
    AutoPtr<InputEvent> event(new InputEvent(makeEvent(kInputMouse)));
    event->mousePhase = MousePhase::MoveRelative;
    // Delivery does not fill in a position for this phase, so the application receives (-1, -1),
    // the mark for no position.
    event->position = {-1, -1};
    event->motion = motion;
    event->modifiers = modifiers;
    postInputEvent(std::move(event));
}

// The phase is not checked here. With Leave, delivery ignores the position and sets the stored one
// to (-1, -1).
void postMousePositionEvent(MousePhase phase, Point2i position, uint32_t modifiers)
{
    AutoPtr<InputEvent> event(new InputEvent(makeEvent(kInputMouse)));
    event->mousePhase = phase;
    event->position = position;
    event->modifiers = modifiers;
    postInputEvent(std::move(event));
}

// There is no position parameter: delivery fills it in, so a click gets the position left by the
// moves queued before it.
void postMouseButtonEvent(MousePhase phase, MouseButton button, uint32_t modifiers)
{
    AutoPtr<InputEvent> event(new InputEvent(makeEvent(kInputMouse)));
    event->mousePhase = phase;
    event->mouseButton = button;
    event->modifiers = modifiers;
    postInputEvent(std::move(event));
}

void postMouseWheelEvent(int32_t steps, uint32_t modifiers)
{
    AutoPtr<InputEvent> event(new InputEvent(makeEvent(kInputMouse)));
    event->mousePhase = MousePhase::Wheel;
    event->wheel = steps;
    event->modifiers = modifiers;
    postInputEvent(std::move(event));
}

void postKeyEvent(uint32_t phase, KeyCode key, uint32_t modifiers)
{
    AutoPtr<InputEvent> event(new InputEvent(makeEvent(kInputKey)));
    event->keyPhase = phase;
    event->keyCode = key;
    event->modifiers = modifiers;
    postInputEvent(std::move(event));
}

void postGamepadConnectionEvent(int32_t pad, uint32_t phase)
{
    AutoPtr<InputEvent> event(new InputEvent(makeGamepadEvent(pad, phase)));
    postInputEvent(std::move(event));
}

// Both components travel together because the state replaces the whole stick value; a change in x
// alone must still send the current y.
void postGamepadStickEvent(int32_t pad, GamePadStick stick, Point2f value)
{
    AutoPtr<InputEvent> event(new InputEvent(makeGamepadEvent(pad, kGamepadStickMoved)));
    event->stick = stick;
    event->stickValue = value;
    postInputEvent(std::move(event));
}

void postGamepadButtonEvent(int32_t pad, uint32_t phase, GamePadButton button)
{
    AutoPtr<InputEvent> event(new InputEvent(makeGamepadEvent(pad, phase)));
    event->button = button;
    postInputEvent(std::move(event));
}

// The value is passed on and stored as given, without clamping; the poller sends 0 to 1.
void postGamepadAxisEvent(int32_t pad, GamePadAxis axis, float value)
{
    AutoPtr<InputEvent> event(new InputEvent(makeGamepadEvent(pad, kGamepadAxisMoved)));
    event->axis = axis;
    event->axisValue = value;
    postInputEvent(std::move(event));
}

void postGamepadStickButtonEvent(int32_t pad, uint32_t phase, GamePadButton button)
{
    AutoPtr<InputEvent> event(new InputEvent(makeGamepadEvent(pad, phase)));
    event->button = button;
    // Tells a receiver that the press came from the left stick; in an event from
    // postGamepadButtonEvent the field stays at Last.
    event->stick = GamePadStick::Left;
    postInputEvent(std::move(event));
}

} // namespace kj
