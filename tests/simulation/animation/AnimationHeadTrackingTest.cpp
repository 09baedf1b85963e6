// Head tracking on the sample figure: the chain of neck and head turns towards a target within
// its limits, eased and speed-limited, and fades in and out with systemBlend; the step rule of
// one tracker axis.
#include "simulation/animation/AnimationHeadTracking.h"

#include "AnimationTestSupport.h"

#include "engine/math/Angle.h"
#include "simulation/animation/AnimationUpdate.h"

#include <cmath>

namespace {

using kjtest::AnimationTest;

constexpr float kFrame = 1.0f / 30.0f;
constexpr float kDeg = 0.017453292f;
constexpr float kTwoPi = 6.28318531f;

// Limit and ease-out are in degrees, speed is in radians per second, and both axes get the same
// values. boneIndex stays unset here; the update resolves it from boneName.
TargetTracker tracker(const char* bone, float limit, float speed)
{
    TargetTracker t;
    t.boneName = bone;
    t.maxHorizontalAngle = limit;
    t.maxVerticalAngle = limit;
    t.horizontalSpeed = speed;
    t.verticalSpeed = speed;
    t.horizontalAngularDistanceOfEaseOut = 20.0f;
    t.verticalAngularDistanceOfEaseOut = 20.0f;
    return t;
}

class HeadTracking : public AnimationTest {
protected:
    // Neck comes before head because each tracker starts from the look the one before it has
    // reached. With the default limits the chain can turn 30 + 60 = 90 degrees in all.
    // currentTracker is left alone, so defaultTracker picks the set.
    kj::Entity* commitTracker(float neckLimit = 30.0f, float headLimit = 60.0f)
    {
        kj::Entity* figure = commitFigure({HeadTrackingComponent::s_typeId});
        HeadTrackingComponent& tracking = get<HeadTrackingComponent>(figure);
        tracking.isEnabled = true;
        tracking.defaultTracker = "Idle";
        kj::Array<TargetTracker>* chain = tracking.trackers.insert(kj::String("Idle"));
        chain->append(tracker("Neck", neckLimit, 1.0f));
        chain->append(tracker("Head", headLimit, 1.0f));
        return figure;
    }
    // The yaw of a bone's look (+z) in the world, signed.
    float lookYaw(kj::Entity* figure, int32_t bone)
    {
        const BonePose& pose = get<InstanceComponent>(figure).dynamicSkeleton.modelPoses[bone];
        const kj::Vector3<float> look = kj::rotate(pose.rotation, {0, 0, 1});
        // atan2 keeps the sign, so a look to the right is negative, unlike the 0 to 2 pi range
        // that stepTrackerAngle works in.
        return std::atan2(look.y, look.x);
    }
    void aimAt(HeadTrackingComponent& tracking, float yawDegrees, float weight = 1.0f)
    {
        // At 100 units the bones' own offsets hardly matter: a bone 0.1 units off the axis sees
        // the target less than 0.06 degrees away from yawDegrees, inside the tolerance of the
        // checks.
        tracking.targetPoint = {100.0f * std::cos(yawDegrees * kDeg), 100.0f * std::sin(yawDegrees * kDeg), 1.5f};
        tracking.wantedSystemBlend = weight;
    }
};

TEST_F(HeadTracking, TheChainTurnsTheHeadTowardsATarget)
{
    struct Case {
        const char* what;
        float targetYaw;
        float weight;
        float neckAngle; // the neck tracker's turn at rest, degrees
        float headYaw;   // where the head looks at rest, degrees (NAN: not checked)
    };
    // At 45 degrees the neck stops at its limit of 30 and the head adds the other 15. Half weight
    // asks the neck for 45 * 0.5 = 22.5, which is within its limit. At 100 degrees both limits
    // hold, so the head ends at 30 + 60 = 90.
    const Case cases[] = {
        {"to the left", 45, 1, 30, 45},
        {"to the right", -45, 1, -30, -45},
        {"half weight", 45, 0.5f, 22.5f, NAN},
        {"beyond the neck and the head", 100, 1, 30, 90},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        kj::EntityDatabase::clear();
        kj::Entity* figure = commitTracker();
        HeadTrackingComponent& tracking = get<HeadTrackingComponent>(figure);
        aimAt(tracking, test.targetYaw, test.weight);
        const kj::Array<TargetTracker>& chain = *tracking.trackers.find("Idle");

        // The first frame is checked by itself: it resolves headTracking and the bone indices, and
        // its step is still at full speed, 1/30 radian or about 1.9 degrees.
        GameSystems::updateAnimation(kFrame, 1.0f);
        ASSERT_TRUE(tracking.headTracking);
        EXPECT_TRUE(tracking.headTracking.value()) << "taken from isEnabled";
        EXPECT_EQ(chain[0].boneIndex, kjtest::Neck);
        EXPECT_EQ(chain[1].boneIndex, kjtest::Head);
        EXPECT_NEAR(std::fabs(chain[0].horizontalAngle), 1.0f * kFrame, 1e-5f) << "one frame at 1 radian per second";
        // With the frame above this makes 90 frames, or 3 s. The neck's 30 degrees take a little
        // over half a second at full speed; the rest lets the ease-out settle.
        for (int k = 1; k < 90; ++k)
            GameSystems::updateAnimation(kFrame, 1.0f);
        EXPECT_NEAR(chain[0].horizontalAngle / kDeg, test.neckAngle, 0.05f);
        if (!std::isnan(test.headYaw)) {
            EXPECT_NEAR(lookYaw(figure, kjtest::Head) / kDeg, test.headYaw, 0.1f);
        }
    }
}

TEST_F(HeadTracking, FadesInOverTheBlendDurationSlowerWhenDrunk)
{
    for (float blendScale : {1.0f, 0.35f}) {
        SCOPED_TRACE(blendScale);
        kj::EntityDatabase::clear();
        kj::Entity* figure = commitTracker();
        HeadTrackingComponent& tracking = get<HeadTrackingComponent>(figure);
        InstanceComponent& instance = get<InstanceComponent>(figure);
        // The whole system runs once before there is a target. After that the tracking step is
        // called directly, so that the test sets the suppression flag and blendScale itself.
        GameSystems::updateAnimation(kFrame, 1.0f);
        tracking.systemBlendDuration = 0.5f;
        aimAt(tracking, 45.0f);
        // At scale 0.35 the fade takes 0.5 / 0.35 = 1.43 s, or 42.9 frames. Frame 42 is still at
        // 0.98, and the one extra frame in the loop absorbs rounding.
        const int frames = blendScale == 1.0f ? 15 : 43; // 0.5 s and 0.5 / 0.35 s
        for (int k = 1; k <= frames + 1; ++k) {
            updateHeadTracking(kFrame, tracking, instance, {1, 0, 0}, false, {0, 0, 0}, kj::Quaternion(), 1.0f,
                               blendScale);
            if (k == frames - 1) {
                EXPECT_LT(tracking.systemBlend, 1.0f);
            }
        }
        EXPECT_EQ(tracking.systemBlend, 1.0f);

        // Suppressed (sprinting), it fades out again; faded out, the turns keep their values.
        auto suppressed = [&] {
            updateHeadTracking(kFrame, tracking, instance, {1, 0, 0}, true, {0, 0, 0}, kj::Quaternion(), 1.0f, 1.0f);
        };
        // The fade out runs at scale 1 in both passes, so 15 frames cover its 0.5 s and the 16th
        // absorbs rounding.
        for (int k = 0; k < 16; ++k)
            suppressed();
        EXPECT_EQ(tracking.systemBlend, 0.0f);
        const float kept = (*tracking.trackers.find("Idle"))[0].horizontalAngle;
        // Without this check the comparison below would also pass for a turn that had been reset
        // to zero.
        EXPECT_NE(kept, 0.0f);
        for (int k = 0; k < 5; ++k)
            suppressed();
        EXPECT_EQ((*tracking.trackers.find("Idle"))[0].horizontalAngle, kept);
    }
}

TEST_F(HeadTracking, ASetWithABoneTheSkeletonLacksTurnsNothing)
{
    kj::Entity* figure = commitTracker();
    HeadTrackingComponent& tracking = get<HeadTrackingComponent>(figure);
    // Neck and head do exist in the skeleton, yet one unresolved bone is enough to stop the whole
    // set.
    tracking.trackers.find("Idle")->append(tracker("Tail", 30, 1));
    aimAt(tracking, 45.0f);
    for (int k = 0; k < 10; ++k)
        GameSystems::updateAnimation(kFrame, 1.0f);
    const kj::Array<TargetTracker>& chain = *tracking.trackers.find("Idle");
    EXPECT_EQ(chain[2].boneIndex, -1);
    EXPECT_EQ(chain[0].horizontalAngle, 0.0f);
    const BonePose& neck = get<InstanceComponent>(figure).dynamicSkeleton.localPoses[kjtest::Neck];
    EXPECT_EQ(neck.rotation, kjtest::lookForward()) << "the animated pose is left alone";
}

TEST_F(HeadTracking, SwitchingSetsKeepsTheTurnsOfSharedBones)
{
    kj::Entity* figure = commitTracker();
    HeadTrackingComponent& tracking = get<HeadTrackingComponent>(figure);
    kj::Array<TargetTracker>* aggro = tracking.trackers.insert(kj::String("IdleAggro"));
    // Head is entry 0 here but entry 1 in "Idle", so the turn has to be matched by bone and not by
    // position.
    aggro->append(tracker("Head", 60, 1));
    aimAt(tracking, 45.0f);
    for (int k = 0; k < 10; ++k)
        GameSystems::updateAnimation(kFrame, 1.0f);
    const TargetTracker& idleHead = (*tracking.trackers.find("Idle"))[1];
    const float yaw = idleHead.horizontalAngle;
    const float pitch = idleHead.verticalAngle;
    const float timer = idleHead.blendVarianceTimer;
    ASSERT_NE(yaw, 0.0f);

    tracking.currentTracker = "IdleAggro";
    // A step of 0 s allows no turning of its own, so what the new set holds afterwards comes from
    // the handover.
    updateHeadTracking(0.0f, tracking, get<InstanceComponent>(figure), {1, 0, 0}, false, {0, 0, 0},
                       kj::Quaternion(), 1.0f, 1.0f);
    EXPECT_TRUE(tracking.activeTrackers == &*tracking.trackers.find("IdleAggro"));
    const TargetTracker& head = (*tracking.trackers.find("IdleAggro"))[0];
    EXPECT_NEAR(head.horizontalAngle, yaw, 0.05f) << "handed over, then stepped by a frame of 0 s";
    EXPECT_NEAR(head.verticalAngle, pitch, 0.05f);
    EXPECT_EQ(head.blendVarianceTimer, timer);
}

TEST(TrackerStep, TurnsWithinItsLimitsEasedAndWeighted)
{
    struct Case {
        const char* what;
        // look, target and expected are in radians, limit and easeOut in degrees, speed in radians
        // per second.
        float look, target, limit, speed, easeOut, weight, expected;
    };
    // The step lasts 0.1 s. In the eased case 10 of 20 degrees remain, so the speed is scaled by
    // sqrt(0.5): 0.7071 * 0.1. A speed of 100 allows 10 radians a step, so there the weight, the
    // limit or the stop 0.01 short of pi decides the result.
    const Case cases[] = {
        {"eased: 10 degrees to go with 20 degrees of ease-out", 0, 10 * kDeg, 90, 1, 20, 1, 0.70710678f * 0.1f},
        {"a full step, far from the ease-out", 0, 40 * kDeg, 90, 1, 20, 1, 0.1f},
        {"half weight: half-way to the target", 0, 40 * kDeg, 90, 100, 1, 0.5f, 20 * kDeg},
        {"held at its limit", 0, 40 * kDeg, 30, 100, 1, 1, 30 * kDeg},
        {"a look past its limit starts from the limit", 50 * kDeg, 40 * kDeg, 30, 100, 1, 1, 30 * kDeg},
        {"half a turn or more stops short of it", 0, 3.14f, 200, 100, 1, 1, 3.1315928f},
        {"backwards across zero", 0, -40 * kDeg, 90, 100, 1, 1, kTwoPi - 40 * kDeg},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // A start other than zero shows that the step adds to the turn instead of overwriting it.
        float angle = 0.25f;
        float running = 0.0f;
        const float look = kj::positiveModulo(test.look, kTwoPi);
        const float result = stepTrackerAngle(angle, running, look, kj::positiveModulo(test.target, kTwoPi),
                                              test.limit, test.speed, test.easeOut, 0, test.weight, 0.1f);
        EXPECT_NEAR(result, test.expected, 1e-4f);
        EXPECT_EQ(running, result) << "the chain looks on from here";
        // The delta is signed: backwards across zero the result is 320 degrees, but the turn
        // changes by -40. A look of 50 degrees held to a limit of 30 changes it by -20.
        EXPECT_NEAR(angle, 0.25f + kj::shortestAngleDelta(look, result, kTwoPi), 1e-6f) << "the turn adds up";
    }
}

} // namespace
