#pragma once
// The kind of a landmark and the quarter turn of a placed one.
#include "engine/reflection/Reflection.h"

#include <cstdint>

enum class GenLandmarkType : int32_t { None, VillageBranch, BspDungeon, Last };
KJ_DECLARE_ENUM(GenLandmarkType);

// A turn of n x 90 degrees counter-clockwise.
enum class RotationType : int32_t { Degrees0CCW, Degrees90CCW, Degrees180CCW, Degrees270CCW, Last };
KJ_DECLARE_ENUM(RotationType);
