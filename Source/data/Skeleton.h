#pragma once
// The skeletons of animated models: the static skeleton of a model (shared by its assets through
// kj::SharedPtr, pooled 256 per chunk) with its table of unique bone poses, and the run-time pose
// of one instance with its sampling, blending and model-pose operations. Neither has reflected
// fields: a skeleton travels in no archive or text file.
#include "engine/core/Array.h"
#include "engine/core/ObjectPool.h"
#include "engine/core/String.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"
#include "engine/reflection/Reflection.h"

#include <cstdint>

class AnimationPlaybackInfo;

// A bone's rotation, translation and uniform scale, relative to its parent (local pose) or to
// the world (model pose). Default: the identity pose.
struct BonePose {
    kj::Quaternion rotation;
    kj::Vector3<float> translation{0.0f, 0.0f, 0.0f};
    float scale = 1.0f;
};

// The parent index of a root bone; bone indices are stored in one byte, so a skeleton holds at
// most kMaxBoneCount bones.
inline constexpr uint8_t kNoParentBone = 255;
inline constexpr int32_t kMaxBoneCount = 255;

// The bones of a model and their poses over the frame rows of its animations.
class StaticSkeleton : public kj::ObjectPoolAllocated<StaticSkeleton, 256> {
public:
    StaticSkeleton() = default;
    StaticSkeleton(const StaticSkeleton&) = default;
    StaticSkeleton& operator=(const StaticSkeleton&) = default;
    virtual ~StaticSkeleton();

    // The reflected type of the object.
    virtual const kj::RTTITypeClass* getType() const;

    // Sizes the tables for a model's skeleton: names empty, parents 0, every pose index 0, no
    // poses. Throws kj::Exception naming the model when the bone count does not fit the one-byte
    // bone indices (above 255) or a count is negative; the skeleton is then left unchanged.
    void initialize(const char* modelName, int32_t frameCount, int32_t boneCount);

    // Files the pose of one bone at one frame row; rows are filed in ascending order. The
    // rotation is flipped onto the hemisphere of the bone's pose in the row before, and a pose
    // equal to one of the 203 most recently added unique poses shares its entry. A cell outside
    // the table is ignored.
    void addPose(int32_t frame, int32_t bone, BonePose& pose);

    // The pose of a bone at a frame row.
    const BonePose& getPose(int32_t frame, int32_t bone) const noexcept
    {
        return poses[int32_t(poseIndices[bone + frame * boneCount])];
    }

    kj::Array<kj::String> boneNames;
    // Per bone, its parent's index, 255 for a root; parents come before their children.
    kj::Array<uint8_t> boneParents;
    int32_t frameCount = 0;
    int32_t boneCount = 0;
    // frameCount × boneCount entries, the entry of row f and bone b at b + f × boneCount.
    kj::Array<uint32_t> poseIndices;
    // The unique local poses.
    kj::Array<BonePose> poses;
};
KJ_DECLARE_CLASS(StaticSkeleton);

// The animated pose of one instance's skeleton, written by the animation rules. The arrays follow
// the bone count of the static skeleton each operation is given; once they have reached it, no
// operation allocates.
class DynamicSkeleton {
public:
    DynamicSkeleton() = default;
    DynamicSkeleton(const DynamicSkeleton&) = default;
    DynamicSkeleton& operator=(const DynamicSkeleton&) = default;
    virtual ~DynamicSkeleton();

    // The reflected type of the object.
    virtual const kj::RTTITypeClass* getType() const;

    // Writes localPoses with the pose of the playback's clip at the playback's time; the
    // playback's clip must be set. A clip that starts past the skeleton's last row leaves the
    // poses as they were (after the resize). A negative start row is taken as row 0 and an
    // additive reference row outside the skeleton's rows as the clip's nearest end row, the
    // first time for each clip with a log line; a negative time shows the start row.
    void sample(const StaticSkeleton& skeleton, const AnimationPlaybackInfo& playback);

    // Blends every local pose towards the source's by f (0 keeps these, 1 gives the source's);
    // the source holds at least as many local poses.
    void blend(const DynamicSkeleton& source, float f) noexcept;

    // Lays an additive pose on top: rotation this ⊗ additive, translations added, scales
    // multiplied; the additive skeleton holds at least as many local poses.
    void addAdditivePose(const DynamicSkeleton& additive) noexcept;

    // Writes modelPoses from localPoses through the bone hierarchy, for an entity at position,
    // turned by rotation, of uniform scale. With keepLockedBones, a bone whose lockedBones flag
    // is set keeps its model pose and its children build on it.
    void computeModelPoses(const kj::Vector3<float>& position, const kj::Quaternion& rotation, float scale,
                           const StaticSkeleton& skeleton, bool keepLockedBones);

    kj::Array<BonePose> modelPoses;
    kj::Array<BonePose> localPoses;
    // Empty, or one flag per bone, written by other rules.
    kj::Array<uint8_t> lockedBones;
    // Last frame's model poses, sized and filled by the renderer for motion vectors.
    kj::Array<BonePose> previousPoses;
};
KJ_DECLARE_CLASS(DynamicSkeleton);

// The pose blend of a towards b by f: rotations by the shorter arc, translation and scale
// linearly.
inline void blendPose(BonePose& out, const BonePose& a, const BonePose& b, float f) noexcept
{
    kj::slerp(out.rotation, f, a.rotation, b.rotation);
    out.translation = a.translation + (b.translation - a.translation) * f;
    out.scale = a.scale + (b.scale - a.scale) * f;
}
