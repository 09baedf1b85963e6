#pragma once
// Input events as the input state hands them to a GUI, in window pixels.
#include "engine/app/InputEvent.h"
#include "engine/gui/Gui.h"

namespace kjtest {

inline kj::InputEvent mouseEvent(kj::MousePhase phase, int x, int y, kj::MouseButton button = kj::MouseButton::Left)
{
    kj::InputEvent e;
    e.type = kj::kInputMouse;
    e.mousePhase = phase;
    e.position = {x, y};
    e.mouseButton = button;
    return e;
}

inline kj::InputEvent wheelEvent(int steps)
{
    kj::InputEvent e = mouseEvent(kj::MousePhase::Wheel, 0, 0);
    e.wheel = steps;
    return e;
}

inline kj::InputEvent padEvent(uint32_t phase, kj::GamePadButton button)
{
    kj::InputEvent e;
    e.type = kj::kInputGamepad;
    e.gamepadIndex = 0;
    e.gamepadPhase = phase;
    e.button = button;
    return e;
}

inline kj::InputEvent keyEvent(uint32_t phase, kj::KeyCode key)
{
    kj::InputEvent e;
    e.type = kj::kInputKey;
    e.keyPhase = phase;
    e.keyCode = key;
    return e;
}

// Moves the pointer to (x, y) and clicks the button there.
inline void click(kj::Gui& gui, int x, int y, kj::MouseButton button = kj::MouseButton::Left)
{
    gui.handleInput(mouseEvent(kj::MousePhase::Move, x, y), nullptr);
    gui.handleInput(mouseEvent(kj::MousePhase::ButtonDown, x, y, button), nullptr);
    gui.handleInput(mouseEvent(kj::MousePhase::ButtonUp, x, y, button), nullptr);
}

} // namespace kjtest
