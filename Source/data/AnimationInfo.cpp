#include "data/AnimationInfo.h"

#include "engine/reflection/Reflect.h"

KJ_REGISTER_CLASS(AnimationInfo, kj::RTTINoParent);
