/*
 * Stores a model's animation rows as a table of indices into a list of unique bone poses, and
 * turns those rows into the pose of one instance. A skeleton has to be initialized before poses
 * are filed, because that sizes the index table which filing fills and sampling reads. At run
 * time, sampling writes local poses, blending and additive layering change them in place, and a
 * last pass carries them down the bone hierarchy into model poses. These run-time steps take the
 * static skeleton as const, so many instances can share one.
 */
#include "data/Skeleton.h"

#include "data/AnimationPlayback.h"
#include "engine/core/Exception.h"
#include "engine/io/Log.h"
#include "engine/reflection/Reflect.h"

#include <algorithm>
#include <cmath>

namespace {

// How many of the most recently added unique poses addPose compares a new pose with.
constexpr int32_t kPoseSearchWindow = 203;
// The largest float below 1.
constexpr float kSameRotationDot = 0.99999994f;

// Bits of AnimationInfo::clampWarnings: which clamp of sample has been logged for the clip.
constexpr uint8_t kStartRowWarned = 1;
constexpr uint8_t kReferenceRowWarned = 2;

// Negating the vector part gives the inverse rotation for a unit quaternion only; another length
// would also need a division by the squared length.
kj::Quaternion conjugate(const kj::Quaternion& q) noexcept
{
    return kj::Quaternion(-q.x, -q.y, -q.z, q.w);
}

} // namespace

StaticSkeleton::~StaticSkeleton() = default;

const kj::RTTITypeClass* StaticSkeleton::getType() const
{
    return kj::typeOf<StaticSkeleton>();
}

void StaticSkeleton::initialize(const char* modelName, int32_t frames, int32_t bones)
{
    if (bones > kMaxBoneCount)
        throw kj::Exception(kj::String::format("Model '%s' has %d bones, more than the %d a skeleton can index!",
                                               modelName ? modelName : "", bones, kMaxBoneCount));
    if (bones < 0 || frames < 0)
        throw kj::Exception(kj::String::format("Model '%s' has a skeleton of %d bones and %d frames!",
                                               modelName ? modelName : "", bones, frames));
    // The product is formed in 64 bits because the int32_t product below could overflow:
    // 10,000,000 frames of 250 bones make 2,500,000,000 cells, above INT32_MAX.
    if (int64_t(frames) * bones > INT32_MAX)
        throw kj::Exception(kj::String::format("Model '%s' has %d frames of %d bones, too many to index!",
                                               modelName ? modelName : "", frames, bones));
    boneNames.removeAll();
    boneNames.resize(bones);
    boneParents.removeAll();
    boneParents.resize(bones);
    poseIndices.removeAll();
    poseIndices.resize(frames * bones);
    poses.removeAll();
    frameCount = frames;
    boneCount = bones;
}

void StaticSkeleton::addPose(int32_t frame, int32_t bone, BonePose& pose)
{
    if (frame < 0 || frame >= frameCount || bone < 0 || bone >= boneCount)
        return;
    int32_t cell = bone + frame * boneCount;
    // q and -q are the same rotation, so the flip, which also changes the caller's pose, only
    // keeps neighbouring rows on the short arc. The row before must already be filed: an unfiled
    // cell holds index 0 and would compare with the first unique pose.
    if (frame > 0 && !poses.isEmpty()) {
        const BonePose& before = getPose(frame - 1, bone);
        if (kj::dot(before.rotation, pose.rotation) < 0.0f)
            pose.rotation = -pose.rotation;
    }
    // With 500 unique poses the search runs from 499 down to 297; with 50 it reaches 0. The bound
    // keeps the cost of filing constant, at the price of an occasional repeated pose.
    int32_t lowest = std::max(0, poses.count() - kPoseSearchWindow);
    for (int32_t i = poses.count() - 1; i >= lowest; --i) {
        const BonePose& q = poses[i];
        kj::Vector3<float> d = q.translation - pose.translation;
        // The dot product has to round to 1 or more, so a rotation of opposite sign (about -1)
        // counts as different. The squared distance limit corresponds to about 5e-8 in length.
        if (kj::dot(q.rotation, pose.rotation) > kSameRotationDot && kj::dot(d, d) < 2.5e-15f &&
            std::fabs(q.scale - pose.scale) < 5e-8f) {
            poseIndices[cell] = uint32_t(i);
            return;
        }
    }
    // The index is taken before the append, while count() is still the position the new pose will
    // get.
    poseIndices[cell] = uint32_t(poses.count());
    poses.append(pose);
}

DynamicSkeleton::~DynamicSkeleton() = default;

const kj::RTTITypeClass* DynamicSkeleton::getType() const
{
    return kj::typeOf<DynamicSkeleton>();
}

void DynamicSkeleton::sample(const StaticSkeleton& skeleton, const AnimationPlaybackInfo& playback)
{
    const AnimationInfo& clip = *playback.animation;
    const int32_t boneCount = skeleton.boneCount;
    localPoses.resize(boneCount);

    int32_t start = clip.startFrame;
    if (start < 0) {
        if (!(clip.clampWarnings & kStartRowWarned)) {
            clip.clampWarnings |= kStartRowWarned;
            ::print_message("Animation clip of rows %d to %d starts before the first row; sampled from row 0!\n",
                            clip.startFrame, clip.endFrame);
        }
        start = 0;
    }
    // span counts the steps between rows, not the rows: rows 10 to 14 give 4. An endFrame past the
    // table is cut to its last row.
    const int32_t last = std::min(skeleton.frameCount - 1, clip.endFrame);
    const int32_t span = last - start;
    if (span < 0)
        return;

    // One or two rows show the start row unblended. This branch also keeps a span of 0 away from
    // the fmod and the integer division below.
    if (span < 2) {
        for (int32_t b = 0; b < boneCount; ++b)
            localPoses[b] = skeleton.getPose(start, b);
    } else {
        double d = double(float(clip.fps) * playback.time);
        // With span 4, 30 fps and 0.25 s, d is 7.5: a looping clip wraps to 3.5, another one stops
        // at 4.
        double p = clip.looping ? std::fmod(d, double(span)) : std::min(d, double(span));
        float pos = float(p);
        // A negative or undefined time shows the start row.
        if (!(pos >= 0.0f))
            pos = 0.0f;
        pos = std::min(pos, float(span));
        if (clip.pingPong && clip.looping) {
            float rows = float(clip.fps) * playback.time;
            // Converting a float outside the int32_t range is undefined, so such a value, or NaN,
            // counts as pass 0, which runs forward. In the example k is 7 and 7 / 4 is 1, an odd
            // pass, so 3.5 is mirrored to 0.5.
            int64_t k = rows >= -2147483648.0f && rows < 2147483648.0f ? int64_t(int32_t(rows)) : 0;
            if ((k / span) % 2 != 0)
                pos = float(span) - pos;
        }
        const int32_t m = int32_t(std::floor(pos));
        const float frac = pos - float(m);
        const int32_t r0 = start + m;
        // At pos == span the next row would lie past the clip; the modulo turns it into the start
        // row, which has no weight as frac is then 0.
        const int32_t r1 = start + (m + 1) % (span + 1);
        const uint32_t* row0 = skeleton.poseIndices.data() + r0 * boneCount;
        const uint32_t* row1 = skeleton.poseIndices.data() + r1 * boneCount;
        for (int32_t b = 0; b < boneCount; ++b) {
            const uint32_t i0 = row0[b];
            const uint32_t i1 = row1[b];
            if (i0 == i1)
                localPoses[b] = skeleton.poses[int32_t(i0)];
            else
                blendPose(localPoses[b], skeleton.poses[int32_t(i0)], skeleton.poses[int32_t(i1)], frac);
        }
    }

    if (!clip.additive)
        return;
    int32_t reference = clip.additiveReferenceFrame.hasValue() ? clip.additiveReferenceFrame.value() : start;
    // The row is checked against the whole skeleton, not the clip, so a reference row belonging to
    // another clip of the model is accepted.
    if (reference < 0 || reference >= skeleton.frameCount) {
        const int32_t clamped = reference < 0 ? start : last;
        if (!(clip.clampWarnings & kReferenceRowWarned)) {
            clip.clampWarnings |= kReferenceRowWarned;
            ::print_message("Animation clip of rows %d to %d: additive reference row %d is outside the %d rows of "
                            "its skeleton; row %d used!\n",
                            clip.startFrame, clip.endFrame, reference, skeleton.frameCount, clamped);
        }
        reference = clamped;
    }
    for (int32_t b = 0; b < boneCount; ++b) {
        const BonePose& r = skeleton.getPose(reference, b);
        BonePose& pose = localPoses[b];
        // The difference is taken so that addAdditivePose on the reference pose gives the sampled
        // pose back: r * (conjugate(r) * p) is p. For scale, 3 over a reference of 2 stores 1.5,
        // and 2 * 1.5 is 3 again.
        pose.rotation = conjugate(r.rotation) * pose.rotation;
        pose.translation = pose.translation - r.translation;
        pose.scale = pose.scale / r.scale;
    }
}

void DynamicSkeleton::blend(const DynamicSkeleton& source, float f) noexcept
{
    const int32_t n = localPoses.count();
    for (int32_t i = 0; i < n; ++i)
        blendPose(localPoses[i], localPoses[i], source.localPoses[i], f);
}

void DynamicSkeleton::addAdditivePose(const DynamicSkeleton& additive) noexcept
{
    const int32_t n = localPoses.count();
    for (int32_t i = 0; i < n; ++i) {
        BonePose& pose = localPoses[i];
        const BonePose& add = additive.localPoses[i];
        // The additive rotation must stay on the right to match the difference formed in sample;
        // quaternion products do not commute.
        pose.rotation = pose.rotation * add.rotation;
        pose.translation = pose.translation + add.translation;
        pose.scale = pose.scale * add.scale;
    }
}

void DynamicSkeleton::computeModelPoses(const kj::Vector3<float>& position, const kj::Quaternion& rotation, float scale,
                                        const StaticSkeleton& skeleton, bool keepLockedBones)
{
    const int32_t n = skeleton.boneCount;
    localPoses.resize(n);
    modelPoses.resize(n);
    const bool keep = keepLockedBones && !lockedBones.isEmpty();
    for (int32_t i = 0; i < n; ++i) {
        // A bone past the end of lockedBones counts as unlocked. A skipped bone keeps what an
        // earlier call left in modelPoses.
        if (keep && i < lockedBones.count() && lockedBones[i] != 0)
            continue;
        const BonePose& local = localPoses[i];
        BonePose& model = modelPoses[i];
        const int32_t parent = skeleton.boneParents[i];
        // A parent index outside the skeleton is treated as a root, which keeps the lookup below
        // within modelPoses.
        if (parent == kNoParentBone || parent >= n) {
            model.rotation = local.rotation * rotation;
            model.translation = kj::rotate(rotation, local.translation) * scale + position;
            model.scale = scale * local.scale;
        } else {
            // Relies on parents preceding children, so this entry is already final for the current
            // pass. An unrotated parent at (10, 0, 0) with scale 2 puts a child with local
            // translation (1, 0, 0) at (12, 0, 0).
            const BonePose& up = modelPoses[parent];
            model.rotation = local.rotation * up.rotation;
            model.translation = kj::rotate(up.rotation, local.translation) * up.scale + up.translation;
            model.scale = up.scale * local.scale;
        }
    }
}

KJ_REGISTER_CLASS(StaticSkeleton, kj::RTTINoParent);
KJ_REGISTER_CLASS(DynamicSkeleton, kj::RTTINoParent);
