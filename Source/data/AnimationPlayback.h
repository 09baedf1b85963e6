#pragma once
// The playback of animation clips: AnimationPlaybackInfo is one playing clip, AnimationPlaybackQueue
// the primary clips of an entity, the newest at the front blending in over the older ones. All
// are reflected records without virtual functions and without stored fields: runtime state that
// no archive carries. A playback made on its own comes from its pool (256 objects per chunk) and
// is held through kj::SharedPtr.
#include "data/AnimationInfo.h"
#include "data/Skeleton.h"
#include "engine/core/Array.h"
#include "engine/core/ObjectPool.h"
#include "engine/reflection/Reflection.h"

#include <cstddef>
#include <cstdint>
#include <new>

class AnimationPlaybackInfo : public kj::ObjectPoolAllocated<AnimationPlaybackInfo, 256> {
public:
    AnimationPlaybackInfo() = default;
    // A playback of the clip (may be null) on the skeleton, read only here. With start bones, the
    // clip acts on the bones whose own name or an ancestor's contains one of them: those are
    // listed in affectedBones and weigh 1, the others 0; without, every bone weighs 1.
    AnimationPlaybackInfo(const AnimationInfo* clip, const StaticSkeleton& skeleton);

    // True once the playback has ended: no clip, a non-looping clip at its end (unless it holds
    // its last frame), or a looping clip through its loop count.
    bool isFinished() const noexcept;
    // Ends a finished playback at once (clears the clip); otherwise asks it to end with its
    // current loop pass.
    void stop() noexcept;

    // The clip being played, owned by its clip table; null when none or once ended.
    const AnimationInfo* animation = nullptr;
    float previousTime = 0.0f;
    // Seconds since the clip's start.
    float time = 0.0f;
    float speed = 1.0f;
    // The bones the clip's start bones select, ascending; empty means every bone.
    kj::Array<uint8_t> affectedBones;
    // One weight per bone at the start of the bone blend, and at its end.
    kj::Array<float> initialBoneWeights;
    kj::Array<float> targetBoneWeights;
    // The time at which a stop was asked; negative when none.
    float stopTime = -1.0f;
    // A non-looping playback that never finishes: it holds its last row.
    bool holdAtEnd = false;
};
KJ_DECLARE_CLASS(AnimationPlaybackInfo);

// A playback in a queue, with its blend-in state. Items live in their queue's array, not in the
// playback pool.
class AnimationPlaybackQueueItem : public AnimationPlaybackInfo {
public:
    static void* operator new(std::size_t size) { return ::operator new(size); }
    static void operator delete(void* object) noexcept { ::operator delete(object); }
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    static void operator delete(void*, void*) noexcept {}

    // Advances the clip time by dt at the item's speed (clamped to the clip's end or last loop;
    // the clip is cleared once a pending stop's loop pass is over) and the blend-in weight.
    // True when the item is fully blended in.
    bool advance(float dt) noexcept;

    // Scaled clock time spent blending in, and the blend-in weight, 0 to 1.
    float blendTime = 0.0f;
    float weight = 0.0f;
};
KJ_DECLARE_CLASS(AnimationPlaybackQueueItem);

class AnimationPlaybackQueue {
public:
    // Makes clip the front playback unless it already is (a continuous clip takes over the time
    // of an older playback of it), sets the front speed, advances every item by dt and drops the
    // items under the newest fully blended one. True when the front playback is finished. clip
    // is not null.
    bool play(const AnimationInfo* clip, float speed, float startTime, float dt);
    // Inserts a copy of the item at the front.
    void pushFront(const AnimationPlaybackQueueItem& item);
    // Writes the target's local poses: the oldest item sampled, each newer one blended on top by
    // its weight. Items whose clip has ended are passed over; with none left the poses stay.
    void applyToSkeleton(const StaticSkeleton& skeleton, DynamicSkeleton& target) const;

    // items[0] is the newest playback.
    kj::Array<AnimationPlaybackQueueItem> items;
};
KJ_DECLARE_CLASS(AnimationPlaybackQueue);

// The queue of an entity without animation: one playback of a default clip (frame row 0). Built
// on first use, kept until exit.
const AnimationPlaybackQueue& buildFallbackPlaybackQueue();
