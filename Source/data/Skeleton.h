#pragma once
// The skeletons of animated models, as far as the data model holds them: the static skeleton of a
// model (shared by its assets through kj::SharedPtr, pooled 256 per chunk) and the run-time pose
// of one instance. Neither has reflected fields: a skeleton travels in no archive or text file.
#include "engine/core/Array.h"
#include "engine/core/ObjectPool.h"
#include "engine/core/String.h"
#include "engine/reflection/Reflection.h"

#include <cstdint>

// The bones of a model and their poses over the frames of its animations.
class StaticSkeleton : public kj::ObjectPoolAllocated<StaticSkeleton, 256> {
public:
    virtual ~StaticSkeleton();

    kj::Array<kj::String> boneNames;
    // Per bone, its parent's index, 255 for a root; parents come before their children.
    kj::Array<uint8_t> boneParents;
    int32_t frameCount = 0;
    int32_t boneCount = 0;
};
KJ_DECLARE_CLASS(StaticSkeleton);

// The animated pose of one instance's skeleton, written by the animation rules.
class DynamicSkeleton {
public:
    DynamicSkeleton() = default;
    DynamicSkeleton(const DynamicSkeleton&) = default;
    DynamicSkeleton& operator=(const DynamicSkeleton&) = default;
    virtual ~DynamicSkeleton();
};
KJ_DECLARE_CLASS(DynamicSkeleton);
