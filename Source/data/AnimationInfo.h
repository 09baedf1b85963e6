#pragma once
// One animation clip of a model: animation sets map a clip name to its variants, and an
// animation component points at the clip it plays next. A record without virtual functions, so
// an array of clips grows by moving them (their event and start-bone lists change hands, nothing
// is copied); the animation code gives it its frames and flags.
#include "engine/core/Array.h"
#include "engine/core/Maybe.h"
#include "engine/core/ObjectPool.h"
#include "engine/core/String.h"
#include "engine/math/Vector.h"
#include "engine/reflection/Reflection.h"

#include <cstdint>

// A named moment of a clip, at a frame (fractions allowed), that sounds and effects listen for.
class AnimationEvent : public kj::ObjectPoolAllocated<AnimationEvent, 256> {
public:
    AnimationEvent() = default;
    AnimationEvent(const AnimationEvent&) = default;
    AnimationEvent(AnimationEvent&&) noexcept = default;
    AnimationEvent& operator=(const AnimationEvent&) = default;
    AnimationEvent& operator=(AnimationEvent&&) noexcept = default;
    virtual ~AnimationEvent() = default;

    kj::String name;
    double frame = 0.0;
};
KJ_DECLARE_CLASS(AnimationEvent);

class AnimationInfo {
public:
    AnimationInfo() = default;
    AnimationInfo(const AnimationInfo&) = default;
    AnimationInfo& operator=(const AnimationInfo&) = default;
    AnimationInfo& operator=(AnimationInfo&&) noexcept = default;
    // Takes the optional values (the source's are left empty) and the two lists.
    AnimationInfo(AnimationInfo&& other) noexcept;

    // The reflected fields in declaration order, which is the order of the binary archive.
    kj::Vector2<float> intervalRange{0.0f, 0.0f};
    kj::Maybe<int32_t> blendOutFrameCount;
    kj::Maybe<int32_t> additiveReferenceFrame;
    int32_t blendInFrameCount = 5;
    int32_t interruptionBlendFrameCount = 5;
    int32_t startBoneBlendFrameCount = 5;
    int32_t startFrame = 0;
    int32_t endFrame = 0;
    int32_t fps = 30;
    bool additive = false;
    bool looping = false;
    int32_t loopCount = 0;
    bool pingPong = false;
    bool continuous = false;
    bool advanceTimerManually = false;
    kj::Array<AnimationEvent> events;
    kj::Array<kj::String> startBones;

    // Not reflected: the duration in seconds, (endFrame - startFrame) / fps; 0 below 1 fps.
    float getDuration() const noexcept { return fps < 1 ? 0.0f : float(endFrame - startFrame) / float(fps); }

    // Not reflected: which out-of-range rows sampling has already logged for this clip.
    mutable uint8_t clampWarnings = 0;
};
KJ_DECLARE_CLASS(AnimationInfo);
