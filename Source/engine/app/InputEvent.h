#pragma once
// kj::InputEvent: one keyboard, mouse, touch or gamepad event. So far only what the data model
// asks of it: a value that arrays of pending events (PlayerControlComponent) copy event by event
// and destroy through its virtual destructor.
#include "engine/app/Event.h"

namespace kj {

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
