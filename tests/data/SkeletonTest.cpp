/*
 * Exercises filing bone poses into a shared table, sampling clips from it, blending, and building
 * model poses down the bone hierarchy, along with clip defaults and orientation interpolation.
 * Data runs one way: initialize sizes the tables, addPose fills the cells, sample turns a clip and
 * a time into local poses, and computeModelPoses chains those through the parents. The sampling
 * tests share a 50-row table whose root x equals its row, so a sampled translation reads directly
 * as a row position. Tests of later stages may skip the table and write localPoses by hand.
 */
#include "data/AnimationPlayback.h"
#include "data/Skeleton.h"
#include "data/components/TransformComponents.h"
#include "engine/core/Exception.h"
#include "engine/math/Quaternion.h"
#include "support/CaptureSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using V3 = kj::Vector3<float>;
using Q = kj::Quaternion;

constexpr float kPi = 3.14159265f;

// The angle is in radians. fromAxisAngle fills a quaternion passed to it, hence the local.
Q aboutZ(float angle)
{
    Q q;
    return Q::fromAxisAngle(q, {0, 0, 1}, angle);
}

// Compares component by component, so q and -q fail against each other although they turn a vector
// the same way. The hemisphere tests depend on that strictness.
void expectRotation(const Q& q, const Q& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(q.x, expected.x, tolerance);
    EXPECT_NEAR(q.y, expected.y, tolerance);
    EXPECT_NEAR(q.z, expected.z, tolerance);
    EXPECT_NEAR(q.w, expected.w, tolerance);
}

// A tolerance of 0 demands equal components, which the tests use where a value must come through
// without any rounding.
void expectVector(const V3& v, const V3& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(v.x, expected.x, tolerance);
    EXPECT_NEAR(v.y, expected.y, tolerance);
    EXPECT_NEAR(v.z, expected.z, tolerance);
}

// A skeleton of the named bones, every cell filed through addPose in row order.
void build(StaticSkeleton& skeleton, int32_t frames, const std::vector<std::pair<const char*, uint8_t>>& bones,
           const std::function<BonePose(int32_t frame, int32_t bone)>& poseAt)
{
    // Must come first: it sizes boneNames and boneParents, which are then written by index.
    skeleton.initialize("test.pod", frames, int32_t(bones.size()));
    for (size_t b = 0; b < bones.size(); ++b) {
        skeleton.boneNames[int32_t(b)] = bones[b].first;
        skeleton.boneParents[int32_t(b)] = bones[b].second;
    }
    // Rows go in ascending order because addPose compares a rotation with the same bone's pose in
    // the row before, which must already be filed.
    for (int32_t f = 0; f < frames; ++f) {
        for (int32_t b = 0; b < skeleton.boneCount; ++b) {
            // A named local is needed, as addPose may flip the rotation of the pose it is given.
            BonePose pose = poseAt(f, b);
            skeleton.addPose(f, b, pose);
        }
    }
}

// 50 rows of two bones; the root stands at x = its row and turns by row / 100 about z, its
// child does not move.
void buildRowSkeleton(StaticSkeleton& skeleton)
{
    // Everything about the root is linear in the row, so any sampled value reveals the row
    // position: row 25 has x = 25, an angle of 0.25 rad and scale 1 + 25 / 10 = 3.5. The child is
    // constant and shows that mixing equal poses changes nothing.
    build(skeleton, 50, {{"root", kNoParentBone}, {"child", 0}}, [](int32_t f, int32_t b) {
        BonePose pose;
        if (b == 0) {
            pose.translation = V3(float(f), 0, 0);
            pose.rotation = aboutZ(float(f) / 100.0f);
            pose.scale = 1.0f + float(f) / 10.0f;
        } else {
            pose.translation = V3(0, 1, 0);
        }
        return pose;
    });
}

// Only the clip's address is kept, so the clip must outlive the playback, and later changes to its
// fields are seen by the next sample.
AnimationPlaybackInfo playbackOf(const AnimationInfo& clip, float time)
{
    AnimationPlaybackInfo playback;
    playback.animation = &clip;
    playback.time = time;
    return playback;
}

TEST(StaticSkeleton, TypesAreTheirOwn)
{
    StaticSkeleton skeleton;
    DynamicSkeleton pose;
    EXPECT_EQ(skeleton.getType(), kj::typeOf<StaticSkeleton>());
    EXPECT_EQ(pose.getType(), kj::typeOf<DynamicSkeleton>());
    EXPECT_STREQ(skeleton.getType()->name, "StaticSkeleton");
    EXPECT_STREQ(pose.getType()->name, "DynamicSkeleton");
}

// addPose.

TEST(StaticSkeleton, InitializeSizesTheTables)
{
    StaticSkeleton skeleton;
    skeleton.initialize("figure.pod", 3, 4);
    EXPECT_EQ(skeleton.frameCount, 3);
    EXPECT_EQ(skeleton.boneCount, 4);
    EXPECT_EQ(skeleton.boneNames.count(), 4);
    EXPECT_EQ(skeleton.boneParents.count(), 4);
    // One index per row and bone, 3 × 4 = 12. The indices start at 0 while poses is still empty,
    // so an index means nothing until a pose has been filed.
    EXPECT_EQ(skeleton.poseIndices.count(), 12);
    EXPECT_TRUE(skeleton.poses.isEmpty());
    for (uint32_t index : skeleton.poseIndices)
        EXPECT_EQ(index, 0u);
}

// 255 bones use the indices 0 to 254, which leaves one value of a byte over; a 256th bone would
// use that up.
TEST(StaticSkeleton, RefusesMoreBonesThanOneByteIndexes)
{
    StaticSkeleton skeleton;
    EXPECT_NO_THROW(skeleton.initialize("big.pod", 2, 255));
    EXPECT_EQ(skeleton.boneCount, 255);
    // Caught by hand because the text matters too: it must name the asset and the bone count. FAIL
    // leaves the test if nothing is thrown, so acceptance cannot pass unnoticed.
    try {
        skeleton.initialize("models/Giant.pod", 2, 256);
        FAIL() << "a skeleton of 256 bones was accepted";
    } catch (const kj::Exception& error) {
        EXPECT_NE(std::string(error.what()).find("models/Giant.pod"), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("256 bones"), std::string::npos) << error.what();
    }
    // The refused skeleton is left as it was.
    EXPECT_EQ(skeleton.boneCount, 255);
    EXPECT_THROW(skeleton.initialize("bad.pod", -1, 3), kj::Exception);
}

TEST(StaticSkeleton, AddPoseFlipsOntoThePreviousRowsHemisphere)
{
    StaticSkeleton skeleton;
    skeleton.initialize("test.pod", 2, 1);
    const Q q = aboutZ(0.5f);
    BonePose first;
    first.rotation = -q; // row 0: filed as it is
    skeleton.addPose(0, 0, first);
    EXPECT_EQ(first.rotation, -q);
    BonePose second;
    // The dot product with row 0's negated rotation is -cos(0.05), about -0.999. Being negative,
    // it makes addPose negate this rotation, so that neighbouring rows can be mixed along the
    // short way round.
    second.rotation = aboutZ(0.6f);
    skeleton.addPose(1, 0, second);
    EXPECT_EQ(second.rotation, -aboutZ(0.6f)); // the caller's pose is flipped too
    EXPECT_EQ(skeleton.getPose(1, 0).rotation, -aboutZ(0.6f));
    EXPECT_EQ(skeleton.getPose(0, 0).rotation, -q);
}

TEST(StaticSkeleton, AddPoseSharesEqualPoses)
{
    struct Case {
        const char* what;
        BonePose second;
        bool shared;
    };
    BonePose base;
    base.rotation = aboutZ(0.3f);
    base.translation = V3(1, 2, 3);
    // Copies the base pose and alters one property, so each case differs from the base in a single
    // respect.
    auto with = [&](auto change) {
        BonePose p = base;
        change(p);
        return p;
    };
    // Next to 1.0 a float's step is about 1.19e-7. Adding 1.2e-7 therefore lands on the next float
    // and gives a separate pose, while adding 1e-8 rounds back to 1.0 and is shared. A negated
    // rotation counts as different, though it is the same turn.
    const Case cases[] = {
        {"equal", base, true},
        {"other hemisphere", with([](BonePose& p) { p.rotation = -p.rotation; }), false},
        {"1e-7 along x", with([](BonePose& p) { p.translation.x += 1.2e-7f; }), false},
        {"1e-8 along x", with([](BonePose& p) { p.translation.x = 1.0f + 1e-8f; }), true},
        {"scale 1e-7 larger", with([](BonePose& p) { p.scale = 1.0f + 1.2e-7f; }), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StaticSkeleton skeleton;
        skeleton.initialize("test.pod", 1, 2); // two bones of one row: no hemisphere flip
        BonePose a = base;
        BonePose b = c.second;
        skeleton.addPose(0, 0, a);
        skeleton.addPose(0, 1, b);
        EXPECT_EQ(skeleton.poses.count(), c.shared ? 1 : 2);
        // A shared pose points back to entry 0; a pose of its own is appended as entry 1.
        EXPECT_EQ(skeleton.poseIndices[1], c.shared ? 0u : 1u);
    }
}

TEST(StaticSkeleton, AddPoseSearchesOnlyTheLatestUniquePoses)
{
    // 205 bones of one row: bone 0's pose, 203 other unique poses, then bone 0's pose again.
    StaticSkeleton skeleton;
    skeleton.initialize("test.pod", 1, 206);
    // Whole numbers are exact in a float, so these 204 translations all differ and pose b is
    // stored at index b.
    for (int32_t b = 0; b < 204; ++b) {
        BonePose pose;
        pose.translation = V3(float(b), 0, 0);
        skeleton.addPose(0, b, pose);
    }
    BonePose again; // the pose of bone 0, now 204 unique poses back
    skeleton.addPose(0, 204, again);
    // With 204 poses stored, entry 0 is the 204th from the end and out of the search's reach, so
    // an equal pose is stored a second time at index 204. Sharing is thus a saving that callers
    // can't count on.
    EXPECT_EQ(skeleton.poses.count(), 205);
    EXPECT_EQ(skeleton.poseIndices[204], 204u);
    BonePose recent; // the pose of bone 1, 204 back since the copy
    recent.translation = V3(2, 0, 0);
    skeleton.addPose(0, 205, recent);
    // Entry 2 of 205 is the 203rd from the end and is still found, so this and the lookup before
    // it fix the length of the search from both sides.
    EXPECT_EQ(skeleton.poseIndices[205], 2u);
}

// Row 2 of a two-row table, bone -1 and row -1 are dropped without a throw. An accepted first pose
// would have been appended, so an empty pose list shows that none was filed.
TEST(StaticSkeleton, AddPoseIgnoresCellsOutsideTheTable)
{
    StaticSkeleton skeleton;
    skeleton.initialize("test.pod", 2, 2);
    BonePose pose;
    skeleton.addPose(2, 0, pose);
    skeleton.addPose(0, -1, pose);
    skeleton.addPose(-1, 0, pose);
    EXPECT_TRUE(skeleton.poses.isEmpty());
}

TEST(AnimationInfo, DefaultsDescribeOneRowAtThirtyFps)
{
    AnimationInfo clip;
    EXPECT_EQ(clip.startFrame, 0);
    EXPECT_EQ(clip.endFrame, 0);
    EXPECT_EQ(clip.fps, 30);
    EXPECT_EQ(clip.blendInFrameCount, 5);
    EXPECT_FALSE(clip.looping);
    EXPECT_EQ(clip.getDuration(), 0.0f);
    clip.startFrame = 10;
    clip.endFrame = 40;
    // Duration is the row span over the rate: (40 - 10) / 30 = 1 second. A rate of 0 gives 0
    // rather than a division by zero.
    EXPECT_FLOAT_EQ(clip.getDuration(), 1.0f);
    clip.fps = 0;
    EXPECT_EQ(clip.getDuration(), 0.0f);
}

// Sampling.

struct SampleCase {
    const char* what;
    int32_t startFrame;
    int32_t endFrame;
    bool looping;
    // Takes effect only together with looping; without it the clip stops on its last row.
    bool pingPong;
    float time;
    float row; // the root's sampled x: the row position
};

TEST(DynamicSkeleton, SampleFindsTheRows)
{
    StaticSkeleton skeleton;
    buildRowSkeleton(skeleton);
    // At 30 fps, rows 10 to 40 last one second. Looping at 1.25 s wraps to 0.25 s, 7.5 rows in,
    // which is row 17.5; ping-pong runs back instead, 40 - 7.5 = 32.5, and repeats after two
    // seconds. A whole loop lands on row 10, not 40. Negative times hold the start row, looping or
    // not, and an end beyond the table stops at row 49.
    const SampleCase cases[] = {
        {"once, 0.5 s", 10, 40, false, false, 0.5f, 25.0f},
        {"once, 2 s: the last row", 10, 40, false, false, 2.0f, 40.0f},
        {"once, long after the end", 10, 40, false, false, 9.0f, 40.0f},
        {"looping, 1.25 s", 10, 40, true, false, 1.25f, 17.5f},
        {"looping, one whole loop", 10, 40, true, false, 1.0f, 10.0f},
        {"ping-pong, forward pass", 10, 40, true, true, 0.5f, 25.0f},
        {"ping-pong, 1.5 s", 10, 40, true, true, 1.5f, 25.0f},
        {"ping-pong, 1.25 s", 10, 40, true, true, 1.25f, 32.5f},
        {"ping-pong, turning point", 10, 40, true, true, 1.0f, 40.0f},
        {"ping-pong, back at the start", 10, 40, true, true, 2.0f, 10.0f},
        {"ping-pong only with looping", 10, 40, false, true, 1.25f, 40.0f},
        {"one row", 10, 10, true, false, 3.3f, 10.0f},
        {"span 1 shows its start row", 10, 11, false, false, 0.02f, 10.0f},
        {"end past the skeleton's rows", 10, 80, false, false, 100.0f, 49.0f},
        {"negative time", 10, 40, false, false, -1.0f, 10.0f},
        {"negative looping time", 10, 40, true, false, -0.25f, 10.0f},
    };
    for (const SampleCase& c : cases) {
        SCOPED_TRACE(c.what);
        AnimationInfo clip;
        clip.startFrame = c.startFrame;
        clip.endFrame = c.endFrame;
        clip.looping = c.looping;
        clip.pingPong = c.pingPong;
        DynamicSkeleton pose;
        // The pose starts empty, so sample itself must size localPoses to the skeleton's two
        // bones.
        pose.sample(skeleton, playbackOf(clip, c.time));
        ASSERT_EQ(pose.localPoses.count(), 2);
        EXPECT_NEAR(pose.localPoses[0].translation.x, c.row, 1e-4f);
        EXPECT_NEAR(pose.localPoses[0].scale, 1.0f + c.row / 10.0f, 1e-5f);
        expectRotation(pose.localPoses[0].rotation, aboutZ(c.row / 100.0f));
        expectVector(pose.localPoses[1].translation, V3(0, 1, 0), 0.0f);
    }
}

TEST(DynamicSkeleton, SampleBeyondTheLastRowKeepsThePoses)
{
    StaticSkeleton skeleton;
    buildRowSkeleton(skeleton);
    AnimationInfo clip;
    clip.startFrame = 60;
    clip.endFrame = 70;
    DynamicSkeleton pose;
    // One pose for a two-bone skeleton: the existing one must survive, and the array must still
    // grow to the bone count. The clip starts at row 60 of 50, so there is no row to read.
    pose.localPoses.resize(1);
    pose.localPoses[0].translation = V3(7, 7, 7);
    pose.sample(skeleton, playbackOf(clip, 0.1f));
    ASSERT_EQ(pose.localPoses.count(), 2);
    expectVector(pose.localPoses[0].translation, V3(7, 7, 7), 0.0f);
    expectVector(pose.localPoses[1].translation, V3(0, 0, 0), 0.0f); // new: the identity
    EXPECT_EQ(pose.localPoses[1].rotation, Q());
    EXPECT_EQ(pose.localPoses[1].scale, 1.0f);
}

TEST(DynamicSkeleton, AdditiveSampleIsTheDifferenceToItsReference)
{
    StaticSkeleton skeleton;
    buildRowSkeleton(skeleton);
    AnimationInfo clip;
    clip.startFrame = 10;
    clip.endFrame = 40;
    clip.additive = true;
    DynamicSkeleton pose;
    // Time 0 shows row 10, and the reference left at its default is that same row, so the
    // difference is the identity. Its scale is 1, not 0, because scales are divided rather than
    // subtracted.
    pose.sample(skeleton, playbackOf(clip, 0.0f));
    for (const BonePose& p : pose.localPoses) {
        expectRotation(p.rotation, Q(), 1e-6f);
        expectVector(p.translation, V3(0, 0, 0), 1e-6f);
        EXPECT_NEAR(p.scale, 1.0f, 1e-6f);
    }
    // Against row 20, at row 25.
    clip.additiveReferenceFrame = 20;
    // 0.5 s is 15 rows in, row 25. Against row 20 that leaves x = 25 - 20 = 5, an angle of 0.25 -
    // 0.20 = 0.05 and scale 3.5 / 3.0.
    pose.sample(skeleton, playbackOf(clip, 0.5f));
    expectVector(pose.localPoses[0].translation, V3(5, 0, 0), 1e-4f);
    expectRotation(pose.localPoses[0].rotation, aboutZ(0.05f));
    EXPECT_NEAR(pose.localPoses[0].scale, 3.5f / 3.0f, 1e-5f);

    // Laid onto a base pose, the difference gives back the sampled row.
    DynamicSkeleton base;
    clip.additive = false;
    base.sample(skeleton, playbackOf(clip, 1.0f / 3.0f)); // row 20
    // The base has to show the reference row for the sum to come out: 20 + 5 = 25, 0.20 + 0.05 =
    // 0.25 and 3.0 × 3.5 / 3.0 = 3.5.
    base.addAdditivePose(pose);
    expectVector(base.localPoses[0].translation, V3(25, 0, 0), 1e-4f);
    expectRotation(base.localPoses[0].rotation, aboutZ(0.25f));
    EXPECT_NEAR(base.localPoses[0].scale, 3.5f, 1e-5f);
}

TEST(DynamicSkeleton, NegativeStartRowIsClampedAndLoggedOnce)
{
    StaticSkeleton skeleton;
    buildRowSkeleton(skeleton);
    AnimationInfo clip;
    clip.startFrame = -5;
    clip.endFrame = 10;
    DynamicSkeleton pose;
    kjtest::StderrCapture capture;
    // Time counts from the clamped row 0, so 1/6 s at 30 fps gives row 5; counted from row -5 it
    // would be row 0.
    pose.sample(skeleton, playbackOf(clip, 1.0f / 6.0f)); // 5 rows in
    EXPECT_NEAR(pose.localPoses[0].translation.x, 5.0f, 1e-4f);
    pose.sample(skeleton, playbackOf(clip, 10.0f)); // the clip ends on row 10
    EXPECT_NEAR(pose.localPoses[0].translation.x, 10.0f, 1e-4f);
    const std::string log = capture.take();
    const std::string line = "Animation clip of rows -5 to 10 starts before the first row; sampled from row 0!\n";
    // Comparing the whole log, not searching in it, proves that two samples wrote a single line.
    EXPECT_EQ(log, line);

    // Another clip logs its own first clamp.
    AnimationInfo other = clip;
    // The copy takes over the warning state of the clip it came from, so it is reset to make this
    // clip count as one that has not logged yet.
    other.clampWarnings = 0;
    other.endFrame = 12;
    kjtest::StderrCapture second;
    pose.sample(skeleton, playbackOf(other, 0.0f));
    EXPECT_NE(second.take().find("rows -5 to 12"), std::string::npos);
}

TEST(DynamicSkeleton, AdditiveReferenceOutsideTheRowsIsClampedToTheClip)
{
    struct Case {
        int32_t reference;
        float referenceRow;
    };
    // The 50 rows are 0 to 49, so 50 is the first index outside. A reference that is too high
    // becomes the clip's end row 40, not the table's last row 49, and a negative one becomes the
    // start row 10. Expected x is then 25 - 40 = -15 or 25 - 10 = 15.
    const Case cases[] = {{50, 40.0f}, {1000, 40.0f}, {-1, 10.0f}, {-100000, 10.0f}};
    StaticSkeleton skeleton;
    buildRowSkeleton(skeleton);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reference);
        AnimationInfo clip;
        clip.startFrame = 10;
        clip.endFrame = 40;
        clip.additive = true;
        clip.additiveReferenceFrame = c.reference;
        DynamicSkeleton pose;
        kjtest::StderrCapture capture;
        pose.sample(skeleton, playbackOf(clip, 0.5f)); // row 25
        pose.sample(skeleton, playbackOf(clip, 0.5f));
        EXPECT_NEAR(pose.localPoses[0].translation.x, 25.0f - c.referenceRow, 1e-4f);
        const std::string log = capture.take();
        EXPECT_EQ(log,
                  "Animation clip of rows 10 to 40: additive reference row " + std::to_string(c.reference) +
                      " is outside the 50 rows of its skeleton; row " + std::to_string(int(c.referenceRow)) +
                      " used!\n");
    }
}

// Blending.

TEST(DynamicSkeleton, BlendMovesTowardsTheSource)
{
    DynamicSkeleton target;
    DynamicSkeleton source;
    target.localPoses.resize(1);
    source.localPoses.resize(2); // more than the target: the extra pose is not read
    source.localPoses[0].rotation = aboutZ(kPi / 2);
    source.localPoses[0].translation = V3(2, 4, -6);
    source.localPoses[0].scale = 3.0f;
    // Blending changes the skeleton it is called on, so each factor works on its own copy of the
    // target.
    DynamicSkeleton half = target;
    half.blend(source, 0.5f);
    ASSERT_EQ(half.localPoses.count(), 1);
    expectRotation(half.localPoses[0].rotation, aboutZ(kPi / 4));
    expectVector(half.localPoses[0].translation, V3(1, 2, -3));
    EXPECT_FLOAT_EQ(half.localPoses[0].scale, 2.0f);
    DynamicSkeleton none = target;
    none.blend(source, 0.0f);
    // A factor of 0 must leave the target exactly as it was, so rotation and translation are
    // compared without tolerance.
    EXPECT_EQ(none.localPoses[0].rotation, Q());
    expectVector(none.localPoses[0].translation, V3(0, 0, 0), 0.0f);
}

TEST(DynamicSkeleton, BlendAcrossHemispheresTakesTheShorterArc)
{
    // Rotations whose dot product is -0.9: at f = 1 the result is the negated second one.
    const Q a;
    const Q b(std::sqrt(1.0f - 0.81f), 0, 0, -0.9f);
    ASSERT_NEAR(kj::dot(a, b), -0.9f, 1e-6f);
    BonePose pa;
    BonePose pb;
    pb.rotation = b;
    BonePose out;
    blendPose(out, pa, pb, 1.0f);
    expectRotation(out.rotation, -b);
    blendPose(out, pa, pb, 0.5f);
    // A plain average of a and -b has a squared length of 0.95, so this fails unless the result is
    // normalized. Its w is then about 0.975.
    EXPECT_NEAR(kj::dot(out.rotation, out.rotation), 1.0f, 1e-6f);
    EXPECT_GT(out.rotation.w, 0.9f); // between a and -b, not through b
}

// Model poses.

TEST(DynamicSkeleton, ModelPosesFollowTheHierarchy)
{
    StaticSkeleton skeleton;
    skeleton.initialize("test.pod", 1, 3);
    skeleton.boneParents[0] = kNoParentBone;
    skeleton.boneParents[1] = 0;
    skeleton.boneParents[2] = 1;
    DynamicSkeleton pose;
    pose.localPoses.resize(3);
    pose.localPoses[1].translation = V3(0, 0, 2);
    pose.localPoses[1].rotation = aboutZ(kPi / 2);
    pose.localPoses[2].translation = V3(1, 0, 0);
    pose.localPoses[2].scale = 0.5f;

    // A root bone with the identity pose gets exactly the entity's placement.
    const Q turn = aboutZ(0.7f);
    pose.computeModelPoses(V3(10, 20, 30), turn, 2.0f, skeleton, false);
    ASSERT_EQ(pose.modelPoses.count(), 3);
    // Compared exactly: combining with an identity root must not add rounding to the entity's
    // placement.
    EXPECT_EQ(pose.modelPoses[0].rotation, turn);
    EXPECT_EQ(pose.modelPoses[0].translation, V3(10, 20, 30));
    EXPECT_EQ(pose.modelPoses[0].scale, 2.0f);

    // Children: 2 up (times the entity's scale), then one along the child's turned frame.
    pose.computeModelPoses(V3(10, 20, 30), Q(), 2.0f, skeleton, false);
    // Bone 1 stands 2 above the root, and the entity's scale of 2 doubles that: 30 + 2 × 2 = 34.
    expectVector(pose.modelPoses[1].translation, V3(10, 20, 34));
    expectRotation(pose.modelPoses[1].rotation, aboutZ(kPi / 2));
    const Q childTurn = pose.modelPoses[1].rotation;
    // rotate(q, v) = v - w·t + q⃗ × t, t = 2 (q⃗ × v)
    const V3 axis(childTurn.x, childTurn.y, childTurn.z);
    // The rotation is worked out by hand here, so the check does not lean on the code it tests.
    // The minus before the w term sets the turning direction and must match the engine's
    // convention.
    const V3 t = 2.0f * kj::cross(axis, V3(1, 0, 0));
    const V3 turned = V3(1, 0, 0) - childTurn.w * t + kj::cross(axis, t);
    expectVector(pose.modelPoses[2].translation, V3(10, 20, 34) + turned * 2.0f);
    // Scales multiply down the chain: 2 × 1 × 0.5 = 1.
    EXPECT_FLOAT_EQ(pose.modelPoses[2].scale, 1.0f);
}

TEST(DynamicSkeleton, LockedBonesKeepTheirModelPoses)
{
    StaticSkeleton skeleton;
    skeleton.initialize("test.pod", 1, 3);
    skeleton.boneParents[0] = kNoParentBone;
    skeleton.boneParents[1] = 0;
    skeleton.boneParents[2] = 1;
    DynamicSkeleton pose;
    pose.localPoses.resize(3);
    pose.localPoses[2].translation = V3(0, 0, 1);
    // This first pass fills modelPoses, which has to exist before bone 1 can be moved by hand.
    pose.computeModelPoses(V3(0, 0, 0), Q(), 1.0f, skeleton, false);
    expectVector(pose.modelPoses[2].translation, V3(0, 0, 1));

    // Bone 1 is moved by another rule and locked: its child builds on it.
    pose.lockedBones = {0, 1, 0};
    pose.modelPoses[1].translation = V3(5, 0, 0);
    pose.computeModelPoses(V3(0, 0, 0), Q(), 1.0f, skeleton, true);
    expectVector(pose.modelPoses[1].translation, V3(5, 0, 0));
    expectVector(pose.modelPoses[2].translation, V3(5, 0, 1));

    // Without keep the flags are ignored.
    pose.computeModelPoses(V3(0, 0, 0), Q(), 1.0f, skeleton, false);
    expectVector(pose.modelPoses[1].translation, V3(0, 0, 0));

    // Keep with no flags recomputes every bone.
    pose.modelPoses[1].translation = V3(5, 0, 0);
    // An empty flag list must be read as nothing locked, not indexed by bone.
    pose.lockedBones.clear();
    pose.computeModelPoses(V3(0, 0, 0), Q(), 1.0f, skeleton, true);
    expectVector(pose.modelPoses[1].translation, V3(0, 0, 0));
}

TEST(TransformComponent, InterpolatedOrientation)
{
    TransformComponent transform;
    transform.previousOrientation = Q();
    transform.orientation = aboutZ(kPi / 2);
    Q out;
    // The result is written to out, and a reference to that same object is returned, so the
    // addresses match.
    EXPECT_EQ(&TransformComponent::getInterpolatedOrientation(transform, out, 0.5f), &out);
    expectRotation(out, aboutZ(kPi / 4));
    TransformComponent::getInterpolatedOrientation(transform, out, 1.0f);
    expectRotation(out, transform.orientation);
    TransformComponent::getInterpolatedOrientation(transform, out, 0.0f);
    expectRotation(out, Q());
    // Closer than 1e-4 rad: the previous orientation.
    transform.orientation = aboutZ(5e-5f);
    TransformComponent::getInterpolatedOrientation(transform, out, 1.0f);
    // Even at a factor of 1, where the full 5e-5 rad would be due, the result is exactly the
    // previous orientation.
    EXPECT_EQ(out, Q());
}

} // namespace
