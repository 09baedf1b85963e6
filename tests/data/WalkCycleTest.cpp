// A walk cycle of a small skinned figure, built by hand as the model import would file it:
// sampled, blended with a standing pose through the queue, given an additive lean and turned
// into model poses.
#include "data/AnimationPlayback.h"
#include "data/Skeleton.h"
#include "engine/math/Quaternion.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using V3 = kj::Vector3<float>;
using Q = kj::Quaternion;

constexpr float kTwoPi = 6.2831853f;
constexpr int32_t kCycleRows = 32; // rows 0 to 32 walk (32 repeats 0), row 33 stands, 34 leans
constexpr float kSwing = 0.5f;     // thigh swing in radians

enum Bone { Hips, Spine, Head, LeftUpLeg, LeftLeg, RightUpLeg, RightLeg, BoneCount };

Q aboutY(float angle)
{
    Q q;
    return Q::fromAxisAngle(q, {0, 1, 0}, angle);
}

float thighAngle(int32_t row, bool left)
{
    if (row > kCycleRows)
        return 0.0f;
    float phase = kTwoPi * float(row) / float(kCycleRows);
    return (left ? 1.0f : -1.0f) * kSwing * std::sin(phase);
}

BonePose figurePose(int32_t row, int32_t bone)
{
    BonePose pose;
    switch (bone) {
    case Hips:
        pose.translation = V3(0, 0, 1.0f + (row <= kCycleRows ? 0.02f * std::cos(2 * kTwoPi * float(row) / 32) : 0));
        break;
    case Spine:
        pose.translation = V3(0, 0, 0.3f);
        if (row == kCycleRows + 2)
            pose.rotation = aboutY(0.2f); // the lean
        break;
    case Head:
        pose.translation = V3(0, 0, 0.4f);
        break;
    case LeftUpLeg:
    case RightUpLeg:
        // A thigh hangs down (-z); a positive turn about y swings its end forward, to +x.
        pose.translation = V3(0, bone == LeftUpLeg ? 0.1f : -0.1f, 0);
        pose.rotation = aboutY(thighAngle(row, bone == LeftUpLeg));
        break;
    case LeftLeg:
    case RightLeg:
        pose.translation = V3(0, 0, -0.45f);
        break;
    }
    return pose;
}

const StaticSkeleton& figure()
{
    static StaticSkeleton skeleton = [] {
        StaticSkeleton s;
        s.initialize("figure.pod", kCycleRows + 3, BoneCount);
        const char* names[] = {"Hips", "Spine", "Head", "LeftUpLeg", "LeftLeg", "RightUpLeg", "RightLeg"};
        const uint8_t parents[] = {kNoParentBone, Hips, Spine, Hips, LeftUpLeg, Hips, RightUpLeg};
        for (int32_t b = 0; b < BoneCount; ++b) {
            s.boneNames[b] = names[b];
            s.boneParents[b] = parents[b];
        }
        for (int32_t f = 0; f < s.frameCount; ++f) {
            for (int32_t b = 0; b < BoneCount; ++b) {
                BonePose pose = figurePose(f, b);
                s.addPose(f, b, pose);
            }
        }
        return s;
    }();
    return skeleton;
}

AnimationInfo walkClip()
{
    AnimationInfo walk;
    walk.startFrame = 0;
    walk.endFrame = kCycleRows;
    walk.looping = true;
    return walk;
}

// The angle of a rotation about y, signed.
float angleAboutY(const Q& q)
{
    return 2.0f * std::atan2(q.y, q.w);
}

TEST(WalkCycle, StillBonesShareTheirPoses)
{
    // Spine, head and shins never move in the walk: one pose each over 33 rows, plus the lean.
    EXPECT_LT(figure().poses.count(), 4 + 2 * 33 + 33 + 2);
    EXPECT_EQ(figure().poseIndices[Head], figure().poseIndices[Head + 20 * BoneCount]);
}

TEST(WalkCycle, LegsSwingInTurn)
{
    const AnimationInfo walk = walkClip();
    AnimationPlaybackInfo playback;
    playback.animation = &walk;
    DynamicSkeleton pose;
    // A quarter cycle in (8 rows at 30 fps): the left knee is furthest forward, the right back.
    playback.time = 8.0f / 30.0f;
    pose.sample(figure(), playback);
    pose.computeModelPoses(V3(5, 0, 0), Q(), 1.0f, figure(), false);
    const V3 hips = pose.modelPoses[Hips].translation;
    const V3 leftKnee = pose.modelPoses[LeftLeg].translation;
    const V3 rightKnee = pose.modelPoses[RightLeg].translation;
    EXPECT_NEAR(leftKnee.x - hips.x, 0.45f * std::sin(kSwing), 1e-4f);
    EXPECT_NEAR(rightKnee.x - hips.x, -0.45f * std::sin(kSwing), 1e-4f);
    EXPECT_NEAR(leftKnee.z, rightKnee.z, 1e-5f);
    EXPECT_NEAR(pose.modelPoses[Head].translation.x, 5.0f, 1e-5f);
    EXPECT_NEAR(pose.modelPoses[Head].translation.z, hips.z + 0.7f, 1e-5f);

    // Between rows the swing is interpolated: 8.5 rows.
    playback.time = 8.5f / 30.0f;
    pose.sample(figure(), playback);
    const float expected = 0.5f * (thighAngle(8, true) + thighAngle(9, true));
    EXPECT_NEAR(angleAboutY(pose.localPoses[LeftUpLeg].rotation), expected, 1e-3f);
}

TEST(WalkCycle, LoopsWithoutASeam)
{
    const AnimationInfo walk = walkClip();
    AnimationPlaybackInfo playback;
    playback.animation = &walk;
    DynamicSkeleton start;
    DynamicSkeleton end;
    playback.time = 0.0f;
    start.sample(figure(), playback);
    playback.time = walk.getDuration() - 1e-4f;
    end.sample(figure(), playback);
    for (int32_t b = 0; b < BoneCount; ++b) {
        EXPECT_NEAR(std::fabs(kj::dot(start.localPoses[b].rotation, end.localPoses[b].rotation)), 1.0f, 1e-5f);
        EXPECT_NEAR(start.localPoses[b].translation.z, end.localPoses[b].translation.z, 1e-4f);
    }
    // Three cycles later the pose is the same.
    playback.time = 3.0f * walk.getDuration() + 8.0f / 30.0f;
    end.sample(figure(), playback);
    playback.time = 8.0f / 30.0f;
    start.sample(figure(), playback);
    EXPECT_NEAR(angleAboutY(end.localPoses[LeftUpLeg].rotation), angleAboutY(start.localPoses[LeftUpLeg].rotation),
                1e-4f);
}

TEST(WalkCycle, StoppingBlendsIntoTheStandingPose)
{
    const AnimationInfo walk = walkClip();
    AnimationInfo stand;
    stand.startFrame = kCycleRows + 1;
    stand.endFrame = kCycleRows + 1;
    stand.blendInFrameCount = 4;
    AnimationPlaybackQueue queue;
    queue.play(&walk, 1.0f, 8.0f / 30.0f, 0.0f);
    queue.play(&stand, 1.0f, 0.0f, 0.0f);
    ASSERT_EQ(queue.items.count(), 2);
    DynamicSkeleton pose;
    // Two of the four blend frames: half way between the walk at row 10 and standing.
    queue.play(&stand, 1.0f, 0.0f, 2.0f / 30.0f);
    ASSERT_EQ(queue.items.count(), 2);
    EXPECT_FLOAT_EQ(queue.items[0].weight, 0.5f);
    queue.applyToSkeleton(figure(), pose);
    EXPECT_NEAR(angleAboutY(pose.localPoses[LeftUpLeg].rotation), 0.5f * thighAngle(10, true), 1e-4f);
    EXPECT_NEAR(angleAboutY(pose.localPoses[RightUpLeg].rotation), 0.5f * thighAngle(10, false), 1e-4f);
    // Blended in fully: the walk is dropped and the figure stands.
    queue.play(&stand, 1.0f, 0.0f, 2.0f / 30.0f);
    EXPECT_EQ(queue.items.count(), 1);
    queue.applyToSkeleton(figure(), pose);
    EXPECT_NEAR(angleAboutY(pose.localPoses[LeftUpLeg].rotation), 0.0f, 1e-6f);
}

TEST(WalkCycle, AdditiveLeanOnTopOfTheWalk)
{
    const AnimationInfo walk = walkClip();
    AnimationInfo lean;
    lean.startFrame = kCycleRows + 2;
    lean.endFrame = kCycleRows + 2;
    lean.additive = true;
    lean.additiveReferenceFrame = kCycleRows + 1; // measured against standing
    AnimationPlaybackInfo walking;
    walking.animation = &walk;
    walking.time = 8.0f / 30.0f;
    AnimationPlaybackInfo leaning;
    leaning.animation = &lean;
    DynamicSkeleton pose;
    DynamicSkeleton layer;
    pose.sample(figure(), walking);
    layer.sample(figure(), leaning);
    pose.addAdditivePose(layer);
    EXPECT_NEAR(angleAboutY(pose.localPoses[Spine].rotation), 0.2f, 1e-5f);
    EXPECT_NEAR(angleAboutY(pose.localPoses[LeftUpLeg].rotation), thighAngle(8, true), 1e-5f);
    EXPECT_NEAR(pose.localPoses[Spine].translation.z, 0.3f, 1e-6f);
}

} // namespace
