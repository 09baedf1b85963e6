#pragma once
// The game actions that key bindings map keys, mouse and gamepad buttons to. The player's
// control state keeps the move actions being held; an action description names the one that
// triggers it, Last meaning no input. A reflected enum: text names the values.
#include "engine/reflection/Reflection.h"

#include <cstdint>

enum class InputConfigAction : int32_t {
    Action,
    MoveForward,
    MoveBackward,
    MoveLeft,
    MoveRight,
    Jump,
    Sneak,
    Sprint,
    Dodge,
    QuickSlot1,
    QuickSlot2,
    QuickSlot3,
    QuickSlot4,
    UseRightHand,
    UseLeftHand,
    Inventory,
    Map,
    Last
};

static_assert(int32_t(InputConfigAction::Last) == 17);

KJ_DECLARE_ENUM(InputConfigAction);
