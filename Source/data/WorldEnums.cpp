// Registration of the spawners' enums, values in value order.
#include "data/WorldEnums.h"

#include "engine/reflection/Reflect.h"

// Stored as 4-byte values, like the game enums.
static_assert(sizeof(DecorationType) == 4 && sizeof(SpawnerSnapMode) == 4);

KJ_REGISTER_ENUM(DecorationType, KJ_ENUM_VALUE(None), KJ_ENUM_VALUE(Landmark), KJ_ENUM_VALUE(Wilderness),
                 KJ_ENUM_VALUE(Last));

KJ_REGISTER_ENUM(SpawnerSnapMode, KJ_ENUM_VALUE(None), KJ_ENUM_VALUE(Ground), KJ_ENUM_VALUE(Water), KJ_ENUM_VALUE(Last));
