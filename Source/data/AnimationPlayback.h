#pragma once
// The playback of animation clips: AnimationPlaybackInfo is one playing clip, AnimationPlaybackQueue
// the primary clips of an entity, playing and pending (empty when made). Both are reflected
// records without virtual functions and without stored fields; the animation code gives them
// their state. A playback made on its own comes from its pool (256 objects per chunk) and is
// held through kj::SharedPtr.
#include "data/AnimationInfo.h"
#include "engine/core/ObjectPool.h"
#include "engine/reflection/Reflection.h"

class AnimationPlaybackInfo : public kj::ObjectPoolAllocated<AnimationPlaybackInfo, 256> {
public:
    // The clip being played, owned by its clip table; null when none.
    AnimationInfo* animation = nullptr;
};
KJ_DECLARE_CLASS(AnimationPlaybackInfo);

class AnimationPlaybackQueue {
};
KJ_DECLARE_CLASS(AnimationPlaybackQueue);
