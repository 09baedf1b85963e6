/*
 * Checks playback of one clip and then of a queue of clips, from bone selection and timing up to
 * the blended pose. A call to play() puts a clip at index 0 unless it is already there, advances
 * the queued items by the step and raises the front item's weight; once that weight reaches 1 the
 * older items are dropped. Applying the queue then layers the items from the oldest up to the
 * newest. Many tests set time, weight or stopTime directly, so that one rule can be checked
 * without playing up to it. Two skeletons built on first use are shared between tests and have to
 * stay unchanged.
 */
#include "data/AnimationPlayback.h"
#include "data/Skeleton.h"
#include "engine/math/Quaternion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using V3 = kj::Vector3<float>;
using Q = kj::Quaternion;

// The length in seconds is (endFrame - startFrame) / fps, so clipOf(0, 30) lasts 1 s at 30 fps and
// clipOf(10, 10) has no length. Everything else keeps the AnimationInfo defaults, and several
// tests rely on the default rate giving that 1 s.
AnimationInfo clipOf(int32_t startFrame, int32_t endFrame)
{
    AnimationInfo clip;
    clip.startFrame = startFrame;
    clip.endFrame = endFrame;
    return clip;
}

// Construction.

StaticSkeleton& figureSkeleton()
{
    // 0 Hips ─ 1 Spine ─ 2 Head
    //        ├ 3 LeftUpLeg ─ 4 LeftLeg
    //        └ 5 RightUpLeg ─ 6 RightLeg
    static StaticSkeleton skeleton = [] {
        // Built once and handed out by reference to each caller, so a test that changed a name or
        // a parent would change the results of later tests.
        StaticSkeleton s;
        s.initialize("figure.pod", 1, 7);
        const char* names[] = {"Hips", "Spine", "Head", "LeftUpLeg", "LeftLeg", "RightUpLeg", "RightLeg"};
        // Indexed like the names: entry 4 is 3, so LeftLeg hangs under LeftUpLeg. Hips alone has
        // no parent, which is where a walk towards the root ends.
        const uint8_t parents[] = {kNoParentBone, 0, 1, 0, 3, 0, 5};
        for (int32_t b = 0; b < 7; ++b) {
            s.boneNames[b] = names[b];
            s.boneParents[b] = parents[b];
        }
        return s;
    }();
    return skeleton;
}

// A pattern selects the bones whose names contain it, with case respected, together with all their
// descendants. "Sp" matches only Spine, yet Head is selected too because its parent is Spine.
TEST(AnimationPlaybackInfo, ConstructionSelectsBonesByStartBones)
{
    struct Case {
        const char* what;
        std::vector<const char*> startBones;
        // The expected bone indices in ascending order. An empty list stands for two different
        // outcomes, no patterns given or no bone matched, and only the weights tell them apart.
        std::vector<uint8_t> affected;
    };
    const Case cases[] = {
        {"no start bones: every bone", {}, {}},
        {"a sub-tree", {"LeftUpLeg"}, {3, 4}},
        {"a leaf alone", {"Head"}, {2}},
        {"a fragment inside the names", {"Leg"}, {3, 4, 5, 6}},
        {"the beginning of a name", {"Sp"}, {1, 2}},
        {"case-sensitive", {"spine"}, {}},
        {"several patterns, each bone once", {"Head", "Spine", "Right"}, {1, 2, 5, 6}},
        {"matches nothing", {"Tail"}, {}},
        {"an empty pattern matches every bone", {""}, {0, 1, 2, 3, 4, 5, 6}},
    };
    const StaticSkeleton& skeleton = figureSkeleton();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AnimationInfo clip;
        for (const char* pattern : c.startBones)
            clip.startBones.append(kj::String(pattern));
        AnimationPlaybackInfo playback(&clip, skeleton);
        EXPECT_EQ(playback.animation, &clip);
        // Asserted rather than expected, because the loop below indexes the list by the expected
        // count.
        ASSERT_EQ(playback.affectedBones.count(), int32_t(c.affected.size()));
        for (size_t i = 0; i < c.affected.size(); ++i)
            EXPECT_EQ(playback.affectedBones[int32_t(i)], c.affected[i]);
        ASSERT_EQ(playback.initialBoneWeights.count(), 7);
        ASSERT_EQ(playback.targetBoneWeights.count(), 7);
        for (int32_t b = 0; b < 7; ++b) {
            // With no start bones affectedBones stays empty but each bone weighs 1, while "Tail"
            // also leaves it empty and each bone weighs 0. Code that reads only affectedBones
            // cannot tell these two cases apart.
            bool selected = c.startBones.empty() || playback.affectedBones.contains(uint8_t(b));
            EXPECT_EQ(playback.initialBoneWeights[b], selected ? 1.0f : 0.0f) << "bone " << b;
            EXPECT_EQ(playback.targetBoneWeights[b], selected ? 1.0f : 0.0f) << "bone " << b;
        }
        EXPECT_EQ(playback.time, 0.0f);
        EXPECT_EQ(playback.previousTime, 0.0f);
        EXPECT_EQ(playback.speed, 1.0f);
        EXPECT_EQ(playback.stopTime, -1.0f);
        EXPECT_FALSE(playback.holdAtEnd);
    }
}

// A null clip is accepted and behaves like a clip without start bones: nothing is listed, and all
// seven weights are 1.
TEST(AnimationPlaybackInfo, ConstructionWithoutAClipWeighsEveryBone)
{
    AnimationPlaybackInfo playback(nullptr, figureSkeleton());
    EXPECT_EQ(playback.animation, nullptr);
    EXPECT_TRUE(playback.affectedBones.isEmpty());
    ASSERT_EQ(playback.initialBoneWeights.count(), 7);
    for (float w : playback.initialBoneWeights)
        EXPECT_EQ(w, 1.0f);
}

TEST(AnimationPlaybackInfo, ConstructionEndsOnAParentCycle)
{
    // Bad data: bone 0 is its own parent. The walk stops instead of running forever.
    StaticSkeleton skeleton;
    skeleton.initialize("cycle.pod", 1, 2);
    skeleton.boneNames[0] = "a";
    skeleton.boneNames[1] = "b";
    AnimationInfo clip;
    // The pattern matches neither "a" nor "b", so no match can end the search early and it has to
    // go up through the parents into the cycle.
    clip.startBones.append(kj::String("z"));
    AnimationPlaybackInfo playback(&clip, skeleton);
    EXPECT_TRUE(playback.affectedBones.isEmpty());
}

// The finished test and stop.

TEST(AnimationPlaybackInfo, IsFinished)
{
    // A ping-pong loop runs forward and back, so it takes twice the clip's length: two loops of 1
    // s end at 4 s instead of 2 s. A loopCount of 0 on a looping clip means no end. With fps 0 the
    // clip has no length and counts as finished from time 0, even when it loops.
    struct Case {
        const char* what;
        bool looping;
        int32_t loopCount;
        bool pingPong;
        int32_t fps;
        float time;
        bool finished;
    };
    // A clip of 30 rows: 1 s at 30 fps.
    const Case cases[] = {
        {"once, before the end", false, 0, false, 30, 0.99f, false},
        {"once, at the end", false, 0, false, 30, 1.0f, true},
        {"two loops, in the second", true, 2, false, 30, 1.99f, false},
        {"two loops, through", true, 2, false, 30, 2.0f, true},
        {"two ping-pong loops, in the second", true, 2, true, 30, 3.99f, false},
        {"two ping-pong loops, through", true, 2, true, 30, 4.0f, true},
        {"endless loops", true, 0, false, 30, 1000.0f, false},
        {"fps 0, once", false, 0, false, 0, 0.0f, true},
        {"fps 0, looping", true, 0, false, 0, 0.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AnimationInfo clip = clipOf(0, 30);
        clip.looping = c.looping;
        clip.loopCount = c.loopCount;
        clip.pingPong = c.pingPong;
        clip.fps = c.fps;
        AnimationPlaybackInfo playback;
        playback.animation = &clip;
        playback.time = c.time;
        EXPECT_EQ(playback.isFinished(), c.finished);
    }
    // A playback without a clip counts as finished.
    AnimationPlaybackInfo none;
    EXPECT_TRUE(none.isFinished());
    AnimationInfo clip = clipOf(0, 30);
    AnimationPlaybackInfo held;
    held.animation = &clip;
    held.time = 5.0f;
    // The time is far past the 1 s end, so only holdAtEnd keeps this playback from being finished.
    held.holdAtEnd = true;
    EXPECT_FALSE(held.isFinished());
}

// Stopping in the middle of a pass only records the current time in stopTime and keeps the clip,
// so that the pass can play out. Stopping a finished playback clears the clip at once, as there is
// no pass left to wait for.
TEST(AnimationPlaybackInfo, StopAsksForTheEndOfThePass)
{
    AnimationInfo clip = clipOf(0, 30);
    AnimationPlaybackInfo playback;
    playback.animation = &clip;
    playback.time = 0.4f;
    playback.stop();
    EXPECT_EQ(playback.stopTime, 0.4f);
    EXPECT_EQ(playback.animation, &clip);
    playback.time = 1.0f; // finished: stopped at once
    playback.stop();
    EXPECT_EQ(playback.animation, nullptr);
}

// The queue.

TEST(AnimationPlaybackQueue, PlayingTheFrontClipAddsNoItem)
{
    AnimationInfo a = clipOf(0, 30);
    AnimationInfo b = clipOf(0, 30);
    b.looping = true;
    AnimationPlaybackQueue queue;
    // The arguments are the clip, its speed, the start time for a new item and the time step. A
    // step of 0 queues the clip without moving any time.
    queue.play(&a, 1.0f, 0.0f, 0.0f);
    // The new item is advanced in the same call that adds it, so both items stand at 1/30 s
    // afterwards.
    queue.play(&b, 1.0f, 0.0f, 1.0f / 30.0f);
    ASSERT_EQ(queue.items.count(), 2);
    // The speed goes to the front item only: b moves by 2 × 0.01 = 0.02 s and a by 1 × 0.01 s.
    queue.play(&b, 2.0f, 0.0f, 0.01f);
    ASSERT_EQ(queue.items.count(), 2);
    EXPECT_EQ(queue.items[0].speed, 2.0f);
    EXPECT_EQ(queue.items[1].speed, 1.0f); // older items keep their speed
    EXPECT_NEAR(queue.items[0].time, 1.0f / 30.0f + 0.02f, 1e-6f);
    EXPECT_NEAR(queue.items[1].time, 1.0f / 30.0f + 0.01f, 1e-6f); // every item advances
}

TEST(AnimationPlaybackQueue, ANewClipGoesToTheFront)
{
    AnimationInfo clips[4];
    for (AnimationInfo& clip : clips)
        clip = clipOf(0, 30);
    AnimationPlaybackQueue queue;
    // The steps are short enough that no front item reaches full weight, which would drop the
    // clips queued before it.
    for (int i = 0; i < 3; ++i)
        queue.play(&clips[i], 1.0f, 0.0f, 0.01f);
    ASSERT_EQ(queue.items.count(), 3);
    // The zero step leaves the new item exactly at its start time and at weight 0, so the values
    // it was created with can be checked.
    queue.play(&clips[3], 1.0f, 0.25f, 0.0f);
    ASSERT_EQ(queue.items.count(), 4);
    EXPECT_EQ(queue.items[0].animation, &clips[3]);
    EXPECT_EQ(queue.items[0].weight, 0.0f);
    EXPECT_EQ(queue.items[0].time, 0.25f);
    EXPECT_EQ(queue.items[0].stopTime, -1.0f);
    EXPECT_EQ(queue.items[1].animation, &clips[2]);
    EXPECT_EQ(queue.items[3].animation, &clips[0]);
}

// The weight grows by step × fps / blendInFrameCount per call. With 4 frames at 32 fps and steps
// of 1/64 s that is 32 / 64 / 4 = 0.125, so the eighth call reaches 1 and the ninth stays there.
// Without blend-in frames the first call gives full weight; with fps 0 the weight never leaves 0
// and the older items stay.
TEST(AnimationPlaybackQueue, BlendInWeightPerCall)
{
    struct Case {
        const char* what;
        int32_t blendInFrameCount;
        int32_t fps;
        std::vector<float> weights; // after each call
        int callDropping;           // the call after which one item is left, 0 never
    };
    const Case cases[] = {
        {"4 frames at 32 fps", 4, 32, {0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f, 1.0f, 1.0f}, 8},
        {"no blend-in", 0, 32, {1.0f}, 1},
        {"fps 0", 5, 0, {0.0f, 0.0f, 0.0f, 0.0f}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AnimationInfo old1 = clipOf(0, 30);
        AnimationInfo old2 = clipOf(0, 30);
        AnimationInfo clip = clipOf(0, 64);
        clip.looping = true;
        clip.blendInFrameCount = c.blendInFrameCount;
        clip.fps = c.fps;
        AnimationPlaybackQueue queue;
        queue.play(&old1, 1.0f, 0.0f, 0.0f);
        queue.play(&old2, 1.0f, 0.0f, 0.0f);
        // The middle item is half blended in. It must not cause the oldest one to be dropped while
        // the new clip is still below full weight.
        queue.items[0].weight = 0.5f;
        for (size_t call = 0; call < c.weights.size(); ++call) {
            queue.play(&clip, 1.0f, 0.0f, 1.0f / 64.0f);
            EXPECT_FLOAT_EQ(queue.items[0].weight, c.weights[call]) << "call " << call + 1;
            const bool dropped = c.callDropping != 0 && int(call) + 1 >= c.callDropping;
            EXPECT_EQ(queue.items.count(), dropped ? 1 : 3) << "call " << call + 1;
        }
    }
}

// A continuous clip that returns to the front while an older item of it is still queued starts at
// that item's time and ignores the start time passed in.
TEST(AnimationPlaybackQueue, ContinuousClipTakesOverTheOlderTime)
{
    AnimationInfo a = clipOf(0, 60);
    a.continuous = true;
    a.looping = true;
    AnimationInfo b = clipOf(0, 30);
    AnimationPlaybackQueue queue;
    queue.play(&b, 1.0f, 0.0f, 0.0f);
    queue.play(&a, 1.0f, 0.3f, 0.0f); // one item queued (b): startTime is used
    EXPECT_EQ(queue.items[0].time, 0.3f);
    // Clip a is already in front, so this only advances it, from 0.3 to 0.4 s.
    queue.play(&a, 1.0f, 0.0f, 0.1f);
    queue.play(&b, 1.0f, 0.0f, 0.0f); // a fades under b
    ASSERT_EQ(queue.items.count(), 3);
    EXPECT_NEAR(queue.items[1].time, 0.4f, 1e-6f);
    // The start time 0.9 is ignored in favour of the 0.4 s of the fading item. The order is now a,
    // b, a, b.
    queue.play(&a, 1.0f, 0.9f, 0.0f);
    EXPECT_EQ(queue.items[0].animation, &a);
    EXPECT_NEAR(queue.items[0].time, 0.4f, 1e-6f);
    EXPECT_EQ(queue.items.count(), 4); // the older playback stays and fades out

    // Without the flag, startTime.
    AnimationInfo c = clipOf(0, 60);
    AnimationPlaybackQueue plain;
    plain.play(&c, 1.0f, 0.0f, 0.2f);
    plain.play(&b, 1.0f, 0.0f, 0.0f);
    // The older item of c stands at 0.2 s, but without the flag the new one begins at 0.05 s.
    plain.play(&c, 1.0f, 0.05f, 0.0f);
    EXPECT_EQ(plain.items[0].time, 0.05f);
}

// For such a clip the caller owns the clock: each call sets the time from the start time argument,
// and the step is not added.
TEST(AnimationPlaybackQueue, ManualClipTakesTheStartTime)
{
    AnimationInfo clip = clipOf(0, 30);
    clip.advanceTimerManually = true;
    AnimationPlaybackQueue queue;
    queue.play(&clip, 1.0f, 0.5f, 0.25f);
    EXPECT_EQ(queue.items[0].time, 0.5f);
    queue.play(&clip, 1.0f, 0.7f, 0.25f);
    EXPECT_EQ(queue.items[0].time, 0.7f);
    // Both times are set together, so the jump from 0.5 to 0.7 leaves no interval between previous
    // and current time.
    EXPECT_EQ(queue.items[0].previousTime, 0.7f);
    EXPECT_TRUE(queue.play(&clip, 1.0f, 3.0f, 0.25f));
    EXPECT_EQ(queue.items[0].time, 1.0f); // clamped to the duration
}

TEST(AnimationPlaybackQueue, TimeStopsAtTheEndOfTheLastLoop)
{
    struct Case {
        const char* what;
        bool looping;
        int32_t loopCount;
        bool pingPong;
        int32_t fps;
        float endTime; // where time stops; < 0 unbounded
        // The clock value from which play() returns true, negative for never. It differs from
        // endTime for the looping clip at fps 0, which is finished from the start although its
        // time runs on.
        float finishedFrom;
    };
    const Case cases[] = {
        {"once", false, 0, false, 30, 1.0f, 1.0f},
        {"two loops", true, 2, false, 30, 2.0f, 2.0f},
        {"two ping-pong loops", true, 2, true, 30, 4.0f, 4.0f},
        {"endless", true, 0, false, 30, -1.0f, -1.0f},
        {"fps 0, once", false, 0, false, 0, 0.0f, 0.0f},
        {"fps 0, looping", true, 0, false, 0, -1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AnimationInfo clip = clipOf(0, 30);
        clip.looping = c.looping;
        clip.loopCount = c.loopCount;
        clip.pingPong = c.pingPong;
        clip.fps = c.fps;
        AnimationPlaybackQueue queue;
        // A zero step adds the item and already reports its state, so true is expected only for
        // the two clips at fps 0.
        bool finished = queue.play(&clip, 1.0f, 0.0f, 0.0f);
        EXPECT_EQ(finished, c.finishedFrom == 0.0f);
        // Twenty steps of 0.25 s reach 5 s, past the longest end of 4 s. Multiples of 0.25 are
        // exact in binary, so the comparisons at the ends do not suffer from rounding.
        for (int step = 1; step <= 20; ++step) {
            finished = queue.play(&clip, 1.0f, 0.0f, 0.25f);
            const float clock = 0.25f * float(step);
            const float expected = c.endTime < 0.0f ? clock : std::min(clock, c.endTime);
            EXPECT_FLOAT_EQ(queue.items[0].time, expected) << "step " << step;
            EXPECT_EQ(finished, c.finishedFrom >= 0.0f && clock >= c.finishedFrom) << "step " << step;
        }
    }
}

TEST(AnimationPlaybackQueue, PendingStopEndsWithItsLoopPass)
{
    AnimationInfo clip = clipOf(0, 30);
    clip.looping = true;
    AnimationPlaybackQueueItem item;
    item.animation = &clip;
    // The item is in its third pass of 1 s, which runs from 2 to 3 s. A stop asked for at 2.5 s
    // therefore takes effect at 3 s: 2.75 and 2.99 keep the clip.
    item.time = 2.5f;
    item.stopTime = 2.5f;
    item.advance(0.25f);
    EXPECT_EQ(item.animation, &clip);
    item.advance(0.24f);
    EXPECT_EQ(item.animation, &clip);
    item.advance(0.01f); // 3 s: the end of the pass
    EXPECT_EQ(item.animation, nullptr);
    const float weight = item.weight;
    // The result of advance() tells whether the item has full weight. An item without a clip can
    // still be advanced, but its weight no longer grows.
    EXPECT_EQ(item.advance(0.25f), weight >= 1.0f); // keeps its weight without a clip
    EXPECT_EQ(item.weight, weight);
}

// Poses from the queue.

// 31 rows of one bone whose x is its row.
StaticSkeleton& rowSkeleton()
{
    // Since x equals the row number, the x of a blended pose shows directly how the rows were
    // mixed. Row 30 exists because 31 rows are made.
    static StaticSkeleton skeleton = [] {
        StaticSkeleton s;
        s.initialize("rows.pod", 31, 1);
        s.boneParents[0] = kNoParentBone;
        for (int32_t f = 0; f < 31; ++f) {
            BonePose pose;
            pose.translation = V3(float(f), 0, 0);
            s.addPose(f, 0, pose);
        }
        return s;
    }();
    return skeleton;
}

TEST(AnimationPlaybackQueue, ApplyLaysTheNewestItemOnTop)
{
    // Equal start and end frames pin each clip to a single row, so the result depends on the
    // weights alone.
    AnimationInfo low = clipOf(0, 0);   // row 0
    AnimationInfo mid = clipOf(10, 10); // row 10
    AnimationInfo top = clipOf(30, 30); // row 30
    AnimationPlaybackQueue queue;
    queue.play(&low, 1.0f, 0.0f, 0.0f);
    DynamicSkeleton pose;
    queue.items[0].weight = 0.3f; // one item: its pose whatever its weight
    queue.applyToSkeleton(rowSkeleton(), pose);
    EXPECT_FLOAT_EQ(pose.localPoses[0].translation.x, 0.0f);

    queue.play(&mid, 1.0f, 0.0f, 0.0f);
    queue.play(&top, 1.0f, 0.0f, 0.0f);
    // The weights are set after the last play(), as applying the queue does not advance it. Index
    // 0 is the newest item and is blended last: 0 + 0.5 × 10 = 5, then 5 + 0.3 × (30 - 5) = 12.5.
    queue.items[1].weight = 0.5f; // mid over low: 5
    queue.items[0].weight = 0.3f; // top over that: 5 + 0.3 × 25
    queue.applyToSkeleton(rowSkeleton(), pose);
    EXPECT_FLOAT_EQ(pose.localPoses[0].translation.x, 12.5f);

    // An ended item is passed over.
    queue.items[1].animation = nullptr;
    queue.applyToSkeleton(rowSkeleton(), pose);
    // Without mid, top blends straight over low: 0 + 0.3 × 30 = 9.
    EXPECT_FLOAT_EQ(pose.localPoses[0].translation.x, 9.0f);
}

TEST(AnimationPlaybackQueue, FallbackShowsRowZero)
{
    const AnimationPlaybackQueue& fallback = buildFallbackPlaybackQueue();
    // Both calls return the same object, so a caller that wants to play on has to copy it first.
    EXPECT_EQ(&fallback, &buildFallbackPlaybackQueue());
    ASSERT_EQ(fallback.items.count(), 1);
    const AnimationPlaybackQueueItem& item = fallback.items[0];
    ASSERT_NE(item.animation, nullptr);
    EXPECT_EQ(item.animation->startFrame, 0);
    EXPECT_EQ(item.animation->endFrame, 0);
    EXPECT_EQ(item.animation->fps, 30);
    EXPECT_EQ(item.animation->blendInFrameCount, 5);
    EXPECT_EQ(item.time, 0.0f);
    EXPECT_EQ(item.speed, 1.0f);
    EXPECT_EQ(item.stopTime, -1.0f);
    EXPECT_EQ(item.weight, 0.0f);
    DynamicSkeleton pose;
    // The item's weight is 0, yet row 0 is shown in full, because a single item is applied without
    // regard to its weight.
    fallback.applyToSkeleton(rowSkeleton(), pose);
    EXPECT_EQ(pose.localPoses[0].translation.x, 0.0f);

    // A copy plays on like any queue.
    AnimationPlaybackQueue copy = fallback;
    AnimationInfo walk = clipOf(0, 30);
    copy.play(&walk, 1.0f, 0.0f, 0.0f);
    // The copy has its own item list: playing on it leaves the shared fallback with its one item.
    EXPECT_EQ(copy.items.count(), 2);
    EXPECT_EQ(fallback.items.count(), 1);
}

} // namespace
