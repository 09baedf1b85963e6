// Registration of the input actions, values in value order.
#include "data/InputConfigAction.h"

#include "engine/reflection/Reflect.h"

// The order must follow the header, where a static_assert pins Last to 17: a new value needs an
// entry here and a new number there. QuickSlot1 to QuickSlot4 are consecutive, 9 to 12.
KJ_REGISTER_ENUM(InputConfigAction, KJ_ENUM_VALUE(Action), KJ_ENUM_VALUE(MoveForward), KJ_ENUM_VALUE(MoveBackward),
                 KJ_ENUM_VALUE(MoveLeft), KJ_ENUM_VALUE(MoveRight), KJ_ENUM_VALUE(Jump), KJ_ENUM_VALUE(Sneak),
                 KJ_ENUM_VALUE(Sprint), KJ_ENUM_VALUE(Dodge), KJ_ENUM_VALUE(QuickSlot1), KJ_ENUM_VALUE(QuickSlot2),
                 KJ_ENUM_VALUE(QuickSlot3), KJ_ENUM_VALUE(QuickSlot4), KJ_ENUM_VALUE(UseRightHand),
                 KJ_ENUM_VALUE(UseLeftHand), KJ_ENUM_VALUE(Inventory), KJ_ENUM_VALUE(Map), KJ_ENUM_VALUE(Last));
