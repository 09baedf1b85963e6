#pragma once
// The reflected enums of the world generator's spawners, which hand them on to the spawn
// descriptions of what they place. Like the game enums they count from 0 and close with Last;
// text names their values and binary archives carry the CRC-32 of the value name.
#include "engine/reflection/Reflection.h"

#include <cstdint>

// The kind of decoration the world generator placed.
enum class DecorationType : int32_t { None, Landmark, Wilderness, Last };

// Where a placed object's height comes from: None keeps the computed one, Ground puts it on the
// terrain, Water at the world's water level.
enum class SpawnerSnapMode : int32_t { None, Ground, Water, Last };

KJ_DECLARE_ENUM(DecorationType);
KJ_DECLARE_ENUM(SpawnerSnapMode);
