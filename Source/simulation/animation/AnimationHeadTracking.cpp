/*
 * Turns bones of a skeleton pose toward a target point, on top of the animated pose.
 * updateHeadTracking fades the system blend, picks a tracker set and lets each tracker turn its
 * bone, with stepTrackerAngle limiting the step in yaw and in pitch. The trackers form a chain:
 * both angles start at the facing direction, and each tracker measures its limit from where the
 * one before it ended. Trackers keep their turn between calls, while the local pose is changed in
 * place.
 */
#include "simulation/animation/AnimationHeadTracking.h"

#include "data/AssetData.h"
#include "data/components/HeadTrackingComponent.h"
#include "data/components/InstanceComponents.h"
#include "engine/math/Angle.h"
#include "engine/math/Matrix.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.28318531f;
constexpr float kHalfPi = 1.57079633f;
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.2957763671875f;
// A limit of half a turn or more stops just short of it, so the two ends stay apart.
constexpr float kLargestLimit = 3.1315928f;

// Brings an angle into the range from 0 up to a full turn: -90 degrees becomes 270.
float wrapAngle(float a) noexcept
{
    return kj::positiveModulo(a, kTwoPi);
}

float yawOf(const kj::Vector3<float>& v) noexcept
{
    return std::atan2(v.y, v.x);
}

// The angle is measured from the Z axis and shifted by a quarter turn, so level is 0, straight up
// -pi/2 and straight down pi/2.
float pitchOf(const kj::Vector3<float>& v) noexcept
{
    return std::atan2(std::sqrt(v.x * v.x + v.y * v.y), v.z) - kHalfPi;
}

kj::Vector3<float> boneLook(const kj::Quaternion& rotation) noexcept
{
    return kj::rotate(rotation, kj::Vector3<float>(0.0f, 0.0f, 1.0f));
}

kj::Vector3<float> normalizedOrZero(const kj::Vector3<float>& v) noexcept
{
    float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 0.0f ? v * (1.0f / length) : kj::Vector3<float>(0.0f, 0.0f, 0.0f);
}

// Equals the inverse only for a unit quaternion.
kj::Quaternion conjugate(const kj::Quaternion& q) noexcept
{
    return kj::Quaternion(-q.x, -q.y, -q.z, q.w);
}

// The look direction of a pitch and a yaw (radians) with the tracker's offsets (degrees): the
// unit X axis turned by the pitch about Y, then by the yaw about Z.
kj::Vector3<float> lookDirection(float pitch, float yaw, const TargetTracker& tracker) noexcept
{
    kj::Matrix44 aboutY;
    kj::Matrix44 aboutZ;
    aboutY.rotationAxisAngle({0.0f, 1.0f, 0.0f}, pitch * kRadiansToDegrees + tracker.verticalAngleOffset);
    aboutZ.rotationAxisAngle({0.0f, 0.0f, 1.0f}, yaw * kRadiansToDegrees + tracker.horizontalAngleOffset);
    kj::Matrix44 both;
    aboutZ.premultiply(both, aboutY);
    return {both(0, 0), both(0, 1), both(0, 2)};
}

// Null when neither the current nor the default name has a set. The pointer leads into
// tracking.trackers, and the caller keeps it in activeTrackers.
kj::Array<TargetTracker>* chooseTrackerSet(HeadTrackingComponent& tracking) noexcept
{
    kj::Array<TargetTracker>* set = tracking.trackers.find(tracking.currentTracker);
    if (!set)
        set = tracking.trackers.find(tracking.defaultTracker);
    return set;
}

// Hands the angles of the last set's trackers to the first tracker of the same bone in set.
void handOverAngles(const kj::Array<TargetTracker>& from, kj::Array<TargetTracker>& to) noexcept
{
    for (const TargetTracker& old : from) {
        for (TargetTracker& tracker : to) {
            if (tracker.boneName == old.boneName) {
                tracker.horizontalAngle = old.horizontalAngle;
                tracker.verticalAngle = old.verticalAngle;
                tracker.blendVarianceTimer = old.blendVarianceTimer;
                break;
            }
        }
    }
}

} // namespace

// Returns the new absolute angle. Angles are radians and speed is radians per second, but the
// limit and the ease-out are degrees. angle is the turn kept on top of the animation; running is
// the angle the chain has reached. In degrees, with running and look at 0, a target of 90, a limit
// of 60, full weight, a speed of 180 per second and dt 0.1, the limit cuts the step to 60 and the
// speed cuts it to 18.
float stepTrackerAngle(float& angle, float& running, float look, float target, float limitDegrees, float speed,
                       float easeOutDegrees, int side, float weight, float dt) noexcept
{
    float m = limitDegrees * kDegreesToRadians;
    if (m >= kPi)
        m = kLargestLimit;
    const float e = easeOutDegrees * kDegreesToRadians;
    const float r = running;
    // A weight below 1 aims part of the way: 0.5 with running at 0 and a target of 90 degrees
    // wants 45.
    const float wanted = wrapAngle(r + weight * kj::shortestAngleDelta(r, target, kTwoPi));

    float start = look;
    const float fromRunning = kj::shortestAngleDelta(r, look, kTwoPi);
    // A look outside the limit starts from the nearer edge at once, whatever the speed: 100
    // degrees from running with a limit of 60 starts at 60.
    if (std::fabs(fromRunning) > m)
        start = fromRunning < 0.0f ? wrapAngle(r - m) : wrapAngle(r + m);

    float forward = kj::forwardAngleDelta(start, wanted, kTwoPi);
    // The margin of 1e-4 guards the edge: a start that rounding put just past the limit would
    // otherwise measure nearly a full turn of room instead of none.
    const float forwardRoom = std::fmax(kj::forwardAngleDelta(start - 1e-4f, wrapAngle(r + m), kTwoPi) - 1e-4f, 0.0f);
    forward = std::fmin(forward, forwardRoom);
    float backward = -kj::backwardAngleDelta(start, wanted, kTwoPi);
    const float backwardRoom =
        std::fmin(1e-4f - kj::backwardAngleDelta(start + 1e-4f, wrapAngle(r - m), kTwoPi), 0.0f);
    backward = std::fmax(backward, backwardRoom);

    float step;
    // A given side forces the direction. With 0 the way that ends nearer to wanted is taken,
    // forward on a tie.
    if (side < 0)
        step = backward;
    else if (side > 0)
        step = forward;
    else if (std::fabs(kj::shortestAngleDelta(wanted, start + backward, kTwoPi)) <
             std::fabs(kj::shortestAngleDelta(wanted, start + forward, kTwoPi)))
        step = backward;
    else
        step = forward;

    const float a = std::fabs(step);
    float phi = 0.0f;
    // The speed eases out along a sine: at half the ease-out distance phi is 45 degrees and the
    // cap 0.71 of full speed. An ease-out of 0 takes the first case, so it is never divided by.
    if (a > 0.0f)
        phi = a >= e ? kHalfPi : a / e * kHalfPi;
    const float largest = std::sin(phi) * speed * dt;
    if (a > largest)
        step = step < 0.0f ? -largest : largest;

    const float result = wrapAngle(start + step);
    // The look already includes the old angle, so adding the change from look to result makes the
    // same animated pose look along result in the next call.
    angle += kj::shortestAngleDelta(look, result, kTwoPi);
    running = result;
    return result;
}

void updateHeadTracking(float dt, HeadTrackingComponent& tracking, InstanceComponent& instance,
                        const kj::Vector3<float>& facing, bool suppress, const kj::Vector3<float>& position,
                        const kj::Quaternion& orientation, float scale, float blendScale)
{
    if (!tracking.headTracking)
        tracking.headTracking.set(tracking.isEnabled);

    const float goal = !suppress && tracking.headTracking.value() && tracking.wantedSystemBlend > 0.0f ? 1.0f : 0.0f;
    if (tracking.systemBlendDuration > 0.0f) {
        const float delta = goal - tracking.systemBlend;
        const float sign = delta > 0.0f ? 1.0f : (delta < 0.0f ? -1.0f : 0.0f);
        // The goal is 0 or 1, so the clamp below also catches an overshoot. With a duration of 0.5
        // s, a blendScale of 1 and dt 0.1 the blend moves by 0.2.
        tracking.systemBlend += sign * dt / (tracking.systemBlendDuration / blendScale);
    } else {
        tracking.systemBlend = goal;
    }
    tracking.systemBlend = std::fmin(std::fmax(tracking.systemBlend, 0.0f), 1.0f);
    if (tracking.systemBlend == 0.0f)
        return;

    const AssetData* asset = instance.asset.get();
    if (!asset || !asset->staticSkeleton)
        return;
    const StaticSkeleton& skeleton = *asset->staticSkeleton;
    DynamicSkeleton& pose = instance.dynamicSkeleton;

    kj::Array<TargetTracker>* chosen = chooseTrackerSet(tracking);
    if (!chosen || chosen->isEmpty())
        return;
    kj::Array<TargetTracker>& set = *chosen;

    for (TargetTracker& tracker : set) {
        if (tracker.boneIndex >= 0)
            continue;
        const int32_t index = skeleton.boneNames.indexOf(tracker.boneName);
        // One unknown bone name keeps the whole set from turning; indexes found before it stay
        // cached.
        if (index < 0)
            return;
        tracker.boneIndex = index;
    }
    // A pose not yet sized for the skeleton has nothing to turn.
    for (const TargetTracker& tracker : set)
        if (tracker.boneIndex >= pose.modelPoses.count() || tracker.boneIndex >= pose.localPoses.count())
            return;

    // On a change of set, a bone tracked by both keeps its turn instead of jumping back to the
    // animation.
    if (!(tracking.activeTrackers == &set)) {
        if (tracking.activeTrackers)
            handOverAngles(*tracking.activeTrackers, set);
        tracking.activeTrackers = &set;
    }

    const kj::Vector3<float>& target = tracking.targetPoint;
    const float weight = tracking.wantedSystemBlend;
    float yaw = wrapAngle(yawOf(facing));
    float pitch = wrapAngle(pitchOf(facing));

    float reach = 0.0f;
    // The limits add up because each is measured from the end of the one before: 30 and 60 degrees
    // reach 90.
    for (const TargetTracker& tracker : set)
        reach += tracker.maxHorizontalAngle * kDegreesToRadians;
    const kj::Vector3<float> toTarget = normalizedOrZero(target - position);
    const float delta = kj::shortestAngleDelta(yaw, wrapAngle(yawOf(toTarget)), kTwoPi);

    int side = 0;
    if (delta > reach) {
        float forwardSum = 0.0f;
        float backwardSum = 0.0f;
        for (const TargetTracker& tracker : set) {
            const BonePose& model = pose.modelPoses[tracker.boneIndex];
            const float look = wrapAngle(yawOf(boneLook(model.rotation)) + tracker.horizontalAngle);
            const float toward = wrapAngle(yawOf(normalizedOrZero(target - model.translation)));
            forwardSum += kj::forwardAngleDelta(look, toward, kTwoPi);
            backwardSum += kj::backwardAngleDelta(look, toward, kTwoPi);
        }
        // One side is shared by the whole set, the one with the smaller total turn, so that the
        // bones do not turn against each other.
        side = forwardSum < backwardSum ? 1 : (forwardSum > backwardSum ? -1 : 0);
    }

    // The order of the set counts: yaw and pitch carry over, and computeModelPoses at the end of
    // each pass lets the next tracker see the turn just made.
    for (TargetTracker& tracker : set) {
        const int32_t bone = tracker.boneIndex;
        const BonePose model = pose.modelPoses[bone];
        const kj::Vector3<float> look = boneLook(model.rotation);
        const kj::Vector3<float> toward = normalizedOrZero(target - model.translation);

        const float yawLook = wrapAngle(yawOf(look) + tracker.horizontalAngle);
        const float newYaw = stepTrackerAngle(tracker.horizontalAngle, yaw, yawLook, wrapAngle(yawOf(toward)),
                                              tracker.maxHorizontalAngle, tracker.horizontalSpeed * blendScale,
                                              tracker.horizontalAngularDistanceOfEaseOut, side, weight, dt);
        const float pitchLook = wrapAngle(pitchOf(look) + tracker.verticalAngle);
        const float newPitch = stepTrackerAngle(tracker.verticalAngle, pitch, pitchLook, wrapAngle(pitchOf(toward)),
                                                tracker.maxVerticalAngle, tracker.verticalSpeed * blendScale,
                                                tracker.verticalAngularDistanceOfEaseOut, 0, weight, dt);

        const kj::Vector3<float> direction = lookDirection(newPitch, newYaw, tracker);
        const kj::Vector3<float> local = kj::rotate(conjugate(model.rotation), direction);
        kj::Matrix44 frame;
        frame.fromFrame({0.0f, 0.0f, 0.0f}, local, {0.0f, 1.0f, 0.0f});
        kj::Vector3<float> ignoredTranslation;
        kj::Vector3<float> ignoredScale;
        kj::Quaternion goalRotation;
        frame.decompose(ignoredTranslation, goalRotation, ignoredScale);

        // The share swings with the timer: a blendAmount of 0.8 and a variance of 0.1 move between
        // 0.7 and 0.9, scaled by the system blend.
        const float share =
            (tracker.blendAmount + tracker.blendVariance * std::cos(tracker.blendVarianceTimer)) * tracking.systemBlend;
        kj::Quaternion& rotation = pose.localPoses[bone].rotation;
        // Copied first, because slerp writes into the rotation it starts from.
        const kj::Quaternion animated = rotation;
        kj::slerp(rotation, share, animated, goalRotation);
        tracker.blendVarianceTimer += dt;
        pose.computeModelPoses(position, orientation, scale, skeleton, false);
    }
}
