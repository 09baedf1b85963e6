#include "data/AnimationPlayback.h"

#include "engine/reflection/Reflect.h"

KJ_REGISTER_CLASS(AnimationPlaybackInfo, kj::RTTINoParent);
KJ_REGISTER_CLASS(AnimationPlaybackQueue, kj::RTTINoParent);
