#pragma once
// kj::InputEvent: one keyboard, mouse, touch or gamepad event, and the reflected input enums that
// key bindings and other data name keys and buttons by. So far the event is only what the data
// model asks of it: a value that arrays of pending events (PlayerControlComponent) copy event by
// event and destroy through its virtual destructor.
//
// Key codes are the Windows virtual-key numbers, which "Config/User.cfg" stores by value name.
// Each enum ends in Last, the "no key / no button" value of a binding.
#include "engine/app/Event.h"
#include "engine/reflection/Reflection.h"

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

class InputEvent : public Event {
public:
    InputEvent() noexcept = default;
    InputEvent(const InputEvent&) noexcept = default;
    InputEvent& operator=(const InputEvent&) noexcept = default;
    ~InputEvent() override = default;

    // Input events are handled by the application when delivered; running one does nothing.
    void execute() override {}
};

} // namespace kj

KJ_DECLARE_ENUM(kj::KeyCode);
KJ_DECLARE_ENUM(kj::GamePadButton);
KJ_DECLARE_ENUM(kj::MouseButton);
