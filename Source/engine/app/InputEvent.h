#pragma once
// kj::InputEvent: one keyboard, mouse, touch or gamepad event; its makers, which post it to the
// event queue (GameLoop.h); the device state the game loop applies each event to before the
// application sees it; and the reflected input enums that key bindings and other data name keys
// and buttons by.
//
//   kj::postKeyEvent(0, kj::KeyCode::Space, 0);      // pressed; delivered in the next frame
//   ...
//   kj::inputDeviceState().keys[int(kj::KeyCode::Space)]   // true during that frame's update
//
// Key codes are the Windows virtual-key numbers, which "Config/User.cfg" stores by value name.
// Each enum ends in Last, the "no key / no button" value of a binding. The device state belongs
// to the main thread; the makers may run on any thread.
#include "engine/app/Event.h"
#include "engine/core/Array.h"
#include "engine/core/Memory.h"
#include "engine/reflection/Reflection.h"

#include <cstddef>
#include <cstdint>

namespace kj {

enum class KeyCode : int32_t {
    None = 0,
    Backspace = 8,
    Tab = 9,
    Enter = 13,
    Shift = 16,
    Control = 17,
    Alt = 18,
    Pause = 19,
    CapsLock = 20,
    Escape = 27,
    Space = 32,
    PageUp = 33,
    PageDown = 34,
    End = 35,
    Home = 36,
    Left = 37,
    Up = 38,
    Right = 39,
    Down = 40,
    PrintScreen = 44,
    Insert = 45,
    Delete = 46,
    Num0 = 48, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
    A = 65, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Numpad0 = 96, Numpad1, Numpad2, Numpad3, Numpad4, Numpad5, Numpad6, Numpad7, Numpad8, Numpad9,
    NumpadMultiply = 106,
    NumpadPlus = 107,
    NumpadMinus = 109,
    NumpadDecimal = 110,
    NumpadDivide = 111,
    F1 = 112, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    NumLock = 144,
    ScrollLock = 145,
    Plus = 187,
    Comma = 188,
    Minus = 189,
    Period = 190,
    Last = 256
};

enum class GamePadButton : int32_t {
    A,
    B,
    X,
    Y,
    LeftStick,
    RightStick,
    DirPadUp,
    DirPadDown,
    DirPadLeft,
    DirPadRight,
    LeftShoulder,
    RightShoulder,
    LeftTrigger,
    RightTrigger,
    Start,
    Back,
    Select,
    Power,
    Pause,
    System,
    StickUp,
    StickDown,
    StickLeft,
    StickRight,
    Last
};

// Values 4 and 5, the extra buttons, have no name.
enum class MouseButton : int32_t { None = 0, Left = 1, Right = 2, Middle = 3, Last = 6 };

static_assert(int32_t(KeyCode::Z) == 90 && int32_t(KeyCode::Numpad9) == 105 && int32_t(KeyCode::F12) == 123);
static_assert(int32_t(GamePadButton::Last) == 24);

enum class GamePadAxis : int32_t { LeftTrigger, RightTrigger, Last };
enum class GamePadStick : int32_t { Left, Right, Last };
// Bits; a value of kj::KeyModifier is one bit, All every one.
enum class KeyModifier : int32_t {
    None = 0,
    LeftShift = 1,
    RightShift = 2,
    LeftAlt = 4,
    RightAlt = 8,
    LeftControl = 16,
    RightControl = 32,
    Command = 64,
    All = 127
};
enum class MousePhase : int32_t { Move, MoveRelative, Leave, ButtonDown, ButtonUp, Wheel, Last };

// Values of InputEvent::type and the phases.
enum : uint32_t {
    kInputTouch = 0,
    kInputMouse = 1,
    kInputKey = 2,
    kInputGamepad = 3,
    kInputReset = 4,
    kInputNone = 5,
};
enum : uint32_t { kTouchBegan = 0, kTouchMoved, kTouchStationary, kTouchEnded, kTouchCancelled, kTouchNone };
enum : uint32_t { kKeyPressed = 0, kKeyReleased = 1, kKeyNone = 2 };
enum : uint32_t {
    kGamepadConnected = 0,
    kGamepadDisconnected,
    kGamepadStickMoved,
    kGamepadButtonPressed,
    kGamepadButtonReleased,
    kGamepadAxisMoved,
    kGamepadNone
};

struct Point2i {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const Point2i&) const = default;
};
struct Point2f {
    float x = 0;
    float y = 0;
    bool operator==(const Point2f&) const = default;
};

class InputEvent : public Event {
public:
    InputEvent() noexcept = default;
    InputEvent(const InputEvent&) noexcept = default;
    InputEvent& operator=(const InputEvent&) noexcept = default;
    ~InputEvent() override = default;

    // Input events are handled by the application when delivered; running one does nothing.
    void execute() override {}

    // Queued events come and go by the hundred a frame: their blocks come from the engine's
    // pools. The placement forms stay usable (kj::Maybe builds one in place).
    static void* operator new(std::size_t size) { return allocatePooled(size); }
    static void operator delete(void* block, std::size_t size) noexcept { releasePooled(block, size); }
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    static void operator delete(void*, void*) noexcept {}

    // Applies the event to the device state; fills in position and motion where the state knows
    // them (a button or wheel event gets the stored pointer position, a move its motion).
    void applyToDeviceState();

    uint32_t type = kInputNone;
    uint64_t timestamp = 0; // microseconds on the engine timer, set when posted
    int32_t fingerId = -1;
    uint32_t touchPhase = kTouchNone;
    Point2i position;
    Point2i motion;
    int32_t wheel = 0;
    MousePhase mousePhase = MousePhase::Last;
    MouseButton mouseButton = MouseButton(6);
    uint32_t keyPhase = kKeyNone;
    KeyCode keyCode = KeyCode::None;
    uint32_t modifiers = 0; // KeyModifier bits
    int32_t gamepadIndex = -1;
    uint32_t gamepadPhase = kGamepadNone;
    GamePadStick stick = GamePadStick::Last;
    Point2f stickValue;
    GamePadButton button = GamePadButton::Last;
    GamePadAxis axis = GamePadAxis::Last;
    float axisValue = 0;
};

// The makers: each builds a default event, sets its fields and posts it.
void postResetEvent();
void postMouseRelativeMoveEvent(Point2i motion, uint32_t modifiers);
void postMousePositionEvent(MousePhase phase, Point2i position, uint32_t modifiers);
void postMouseButtonEvent(MousePhase phase, MouseButton button, uint32_t modifiers);
void postMouseWheelEvent(int32_t steps, uint32_t modifiers);
void postKeyEvent(uint32_t phase, KeyCode key, uint32_t modifiers);
void postGamepadConnectionEvent(int32_t pad, uint32_t phase);
void postGamepadStickEvent(int32_t pad, GamePadStick stick, Point2f value);
void postGamepadButtonEvent(int32_t pad, uint32_t phase, GamePadButton button);
void postGamepadAxisEvent(int32_t pad, GamePadAxis axis, float value);
void postGamepadStickButtonEvent(int32_t pad, uint32_t phase, GamePadButton button);

struct TouchState {
    int32_t fingerId = 0;
    Point2i position;
    Point2i motion;
    uint32_t touchPhase = kTouchNone;
};

struct GamepadState {
    bool connected = false;
    Point2f sticks[2];
    bool buttons[24] = {};
    float axes[2] = {};
};

// The current keys, mouse, touches and pads.
struct InputDeviceState {
    bool keys[256] = {};
    Point2i mousePosition{-1, -1}; // (-1, -1): no position known
    bool mouseButtons[6] = {};     // by MouseButton value; None is never set
    int32_t wheel = 0;
    Array<TouchState> touches;
    Array<GamepadState> gamepads;
};
InputDeviceState& inputDeviceState();
// Start-up: room for 8 touches, every key released, four pads reset; the mouse as at start.
void initInputDeviceState();
// After the application's update: ended and cancelled touches go, began ones become
// stationary, and the wheel returns to 0.
void endInputFrame();

} // namespace kj

KJ_DECLARE_ENUM(kj::KeyCode);
KJ_DECLARE_ENUM(kj::GamePadButton);
KJ_DECLARE_ENUM(kj::MouseButton);
KJ_DECLARE_ENUM(kj::GamePadAxis);
KJ_DECLARE_ENUM(kj::GamePadStick);
KJ_DECLARE_ENUM(kj::KeyModifier);
KJ_DECLARE_ENUM(kj::MousePhase);
