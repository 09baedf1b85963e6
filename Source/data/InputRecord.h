#pragma once
// One entry of a frame's input list: an event and, when known, the previous event of the same
// key or button. The player's control component keeps the tick's entries; the input state hands
// them to the screens.
#include "engine/app/InputEvent.h"
#include "engine/core/Maybe.h"

struct InputRecord {
    kj::InputEvent event;
    kj::Maybe<kj::InputEvent> previous;
};
