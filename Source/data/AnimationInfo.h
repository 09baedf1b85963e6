#pragma once
// One animation clip of a model: animation sets map a clip name to its variants, and an
// animation component points at the clip it plays next. A record without virtual functions;
// the animation code gives it its frames and flags.
#include "engine/reflection/Reflection.h"

class AnimationInfo {
};
KJ_DECLARE_CLASS(AnimationInfo);
