/*
 * Poses the skeletons that are visible or asked for and moves clip clocks on. An entity's local
 * pose is built in layers (primary queue, secondary clips, sway, random clip), placed in the world
 * with hop and wave turns, then partly replaced by ragdoll bodies and turned by head tracking.
 * While a held item leaves a trail, the layers and placement run in 16 sub-steps between the
 * previous and the current state, so the trail gets samples in between. The next primary clip is
 * handed to the queue after posing. The clocks of secondary clips are moved separately by
 * advanceSecondaryAnimations.
 */
#include "simulation/animation/AnimationUpdate.h"

#include "data/AssetData.h"
#include "data/components/AnimationComponents.h"
#include "data/components/CameraComponents.h"
#include "data/components/CharacterComponents.h"
#include "data/components/HeadTrackingComponent.h"
#include "data/components/InstanceComponents.h"
#include "data/components/InventoryComponent.h"
#include "data/components/ItemComponents.h"
#include "data/components/ParticleComponents.h"
#include "data/components/PlayerComponents.h"
#include "data/components/PortalComponents.h"
#include "data/components/TransformComponents.h"
#include "data/components/WeaponTrailComponent.h"
#include "engine/math/Angle.h"
#include "game/SharedViews.h"
#include "simulation/animation/AnimationHeadTracking.h"
#include "worldgen/Noise.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kDegreesToRadians = 0.017453292f;
// The square of 20, the distance at which isStaticInstanceDue lets the wave weight reach 0; change
// the two together.
constexpr float kWaveDistanceSquared = 400.0f;
// The samples include both ends of the frame, so 16 of them span 15 intervals.
constexpr int32_t kTrailSubSteps = 16;
// Marks a ragdoll body that drives no bone.
constexpr uint8_t kNoRagdollBone = 255;

struct AnimationUpdateCursor {
    HoppingAnimationComponent* hopping;
    AnimationComponent* animation;
    StaticInstanceComponent* staticInstance;
    InstanceComponent* instance;
    TransformComponent* transform;
    CharacterMotionComponent* characterMotion;
    HealthComponent* health;
    InventoryComponent* inventory;
    PlayerControlComponent* playerControl;
    PhysicsComponent* physics;
    StaminaComponent* stamina;
    GrowthComponent* growth;
    WaveAnimationComponent* wave;
    HeadTrackingComponent* headTracking;
    kj::Entity* entity;
    // Instance and transform must exist, as in the view's filter; which optional pointers are set
    // decides the layers updateEntity applies.
    void fetch(const kj::Entity& e)
    {
        hopping = kj::optionalComponent<HoppingAnimationComponent>(e);
        animation = kj::optionalComponent<AnimationComponent>(e);
        staticInstance = kj::optionalComponent<StaticInstanceComponent>(e);
        instance = kj::requiredComponent<InstanceComponent>(e);
        transform = kj::requiredComponent<TransformComponent>(e);
        characterMotion = kj::optionalComponent<CharacterMotionComponent>(e);
        health = kj::optionalComponent<HealthComponent>(e);
        inventory = kj::optionalComponent<InventoryComponent>(e);
        playerControl = kj::optionalComponent<PlayerControlComponent>(e);
        physics = kj::optionalComponent<PhysicsComponent>(e);
        stamina = kj::optionalComponent<StaminaComponent>(e);
        growth = kj::optionalComponent<GrowthComponent>(e);
        wave = kj::optionalComponent<WaveAnimationComponent>(e);
        headTracking = kj::optionalComponent<HeadTrackingComponent>(e);
    }
    using Fields =
        kj::CursorFields<HoppingAnimationComponent, AnimationComponent, StaticInstanceComponent, InstanceComponent,
                         TransformComponent, CharacterMotionComponent, HealthComponent, InventoryComponent,
                         PlayerControlComponent, PhysicsComponent, StaminaComponent, GrowthComponent,
                         WaveAnimationComponent, HeadTrackingComponent>;
};

class AnimationUpdateViewType : public kj::EntityCursorView<AnimationUpdateCursor> {
public:
    using Cursor = AnimationUpdateCursor;
    static kj::EntityFilter makeFilter()
    {
        return kj::EntityFilter().require<TransformComponent, InstanceComponent>();
    }
    AnimationUpdateViewType() : EntityCursorView(makeFilter()) {}
};

struct GlobalForceCursor {
    ParticleGlobalForceComponent* globalForce;
    kj::Entity* entity;
    void fetch(const kj::Entity& e) { globalForce = kj::requiredComponent<ParticleGlobalForceComponent>(e); }
    using Fields = kj::CursorFields<ParticleGlobalForceComponent>;
};

class GlobalForceViewType : public kj::EntityCursorView<GlobalForceCursor> {
public:
    using Cursor = GlobalForceCursor;
    static kj::EntityFilter makeFilter() { return kj::EntityFilter().require<ParticleGlobalForceComponent>(); }
    GlobalForceViewType() : EntityCursorView(makeFilter()) {}
};

// The angle is in radians; component values held in degrees are converted by the callers.
kj::Quaternion axisAngle(const kj::Vector3<float>& axis, float angle) noexcept
{
    kj::Quaternion q;
    return kj::Quaternion::fromAxisAngle(q, axis, angle);
}

float clampf(float v, float lo, float hi) noexcept
{
    return v < lo ? lo : (v > hi ? hi : v);
}

float lerpf(float a, float b, float t) noexcept
{
    return a + (b - a) * t;
}

// Length in seconds; a rate of zero or less gives 0 instead of a division by zero. Frames 10 to 40
// at 30 fps last 1.
float clipLength(const AnimationInfo& clip) noexcept
{
    return clip.fps <= 0 ? 0.0f : float(clip.endFrame - clip.startFrame) / float(clip.fps);
}

// The playback's time for sub-step i of n: between its previous and its current time, over a
// wrap of the clip.
float subStepTime(const AnimationPlaybackInfo& playback, int32_t i, int32_t n) noexcept
{
    if (n <= 1)
        return playback.time;
    float t = playback.time;
    // A time below previousTime means the clip wrapped, so one length is added: going from 0.9 to
    // 0.1 in a clip of length 1 runs on to 1.1, and the midpoint is 1.0.
    if (t < playback.previousTime)
        t += clipLength(*playback.animation);
    return playback.previousTime + (t - playback.previousTime) * float(i) / float(n - 1);
}

// The weight of a non-additive secondary playback now; 0 or less blends nothing.
float secondaryWeight(const AnimationPlaybackInfo& playback, bool& firstPass, float& framePosition) noexcept
{
    const AnimationInfo& clip = *playback.animation;
    // Both end frames count here, so frames 0 to 29 make 30, one more than clipLength divides by
    // the rate.
    const float frames = float(clip.endFrame - clip.startFrame + 1);
    const float x = float(clip.fps) * playback.time;
    const float p = kj::positiveModulo(x, frames);
    // A stop request brings the end forward to the stop frame plus the interruption blend, but not
    // past the last frame. In a pass of 60 frames, a stop at frame 20 with a blend of 10 ends at
    // 30.
    float end = frames;
    if (playback.stopTime >= 0.0f)
        end = std::fmin(kj::positiveModulo(playback.stopTime * float(clip.fps), frames) +
                            float(clip.interruptionBlendFrameCount),
                        frames);
    // A loop beyond its first pass no longer fades in; otherwise its weight would dip at each
    // wrap.
    firstPass = !(clip.looping && x > frames);
    framePosition = p;
    const bool fadeOut = !clip.looping || playback.stopTime > 0.0f;
    float w = 1.0f;
    if (firstPass && clip.blendInFrameCount > 0)
        w = std::fmin(p / float(clip.blendInFrameCount), 1.0f);
    // The smaller of the fade-in and fade-out weights wins: with the end at 30, p at 25 and a fade
    // of 10 the weight is at most 0.5. An unset fade-out count borrows the fade-in count, while a
    // set count of 0 means no fade.
    if (fadeOut) {
        const int32_t fade = clip.blendOutFrameCount ? clip.blendOutFrameCount.value() : clip.blendInFrameCount;
        if (fade > 0)
            w = std::fmax(std::fmin((end - p) / float(fade), w), 0.0f);
    }
    return w;
}

// Working memory reused between calls, one per thread. Secondary and random clips share the same
// skeleton, so one layer must be merged into the pose before the next is sampled.
struct Scratch {
    DynamicSkeleton skeleton;
    std::array<float, 100> hopPhases{};
    std::array<float, 100> hopDistances{};
};

Scratch& scratch()
{
    thread_local Scratch s;
    return s;
}

// Lays the secondary clips over pose in list order, which matters because rotations are multiplied
// and a later blend covers an earlier one. A playback's time is shifted to the sub-step for
// sampling and put back while the clip stays on, because its clock is moved elsewhere.
void applySecondaryPlaybacks(AnimationComponent& animation, const StaticSkeleton& skeleton, DynamicSkeleton& pose,
                             int32_t i, int32_t n)
{
    DynamicSkeleton& layer = scratch().skeleton;
    for (const kj::SharedPtr<AnimationPlaybackInfo>& entry : animation.secondaryPlaybacks) {
        AnimationPlaybackInfo* playback = entry.get();
        if (!playback || !playback->animation)
            continue;
        const AnimationInfo& clip = *playback->animation;
        const float savedTime = playback->time;
        if (n > 1)
            playback->time = subStepTime(*playback, i, n);
        layer.sample(skeleton, *playback);
        // Skeleton, pose and sampled layer may differ in bone count; the smallest bounds the loops
        // below.
        const int32_t bones = std::min(skeleton.boneCount, std::min(pose.localPoses.count(), layer.localPoses.count()));
        // Additive clips are offsets on the current pose: rotations are multiplied, translations
        // added and scales multiplied, with no fade weight.
        if (clip.additive) {
            auto add = [&](int32_t b) {
                BonePose& target = pose.localPoses[b];
                const BonePose& extra = layer.localPoses[b];
                target.rotation = target.rotation * extra.rotation;
                target.translation = target.translation + extra.translation;
                target.scale *= extra.scale;
            };
            // An empty list means the whole skeleton; listed bones beyond the pose are skipped.
            if (!playback->affectedBones.isEmpty()) {
                for (uint8_t b : playback->affectedBones)
                    if (int32_t(b) < bones)
                        add(b);
            } else {
                for (int32_t b = 0; b < bones; ++b)
                    add(b);
            }
        } else {
            bool firstPass = true;
            float p = 0.0f;
            const float w = secondaryWeight(*playback, firstPass, p);
            if (w <= 0.0f) {
                // With a stop set, a weight of zero ends the playback by taking its clip away.
                // Without one, as at frame 0 of a fade-in, the layer is merely left out of this
                // step.
                if (playback->stopTime > 0.0f) {
                    playback->animation = nullptr;
                    continue;
                }
                playback->time = savedTime;
                continue;
            }
            // v moves a bone from its initial to its target weight during the first pass. Initial
            // 0 and target 1, halfway through with an overall weight of 0.8, give 0.4. Bones
            // beyond the end of a list count as 1.
            float v = 1.0f;
            if (clip.startBoneBlendFrameCount > 0 && firstPass)
                v = std::fmin(p / float(clip.startBoneBlendFrameCount), 1.0f);
            const kj::Array<float>& starts = playback->initialBoneWeights;
            const kj::Array<float>& fulls = playback->targetBoneWeights;
            const bool hasBoneWeights = !starts.isEmpty();
            for (int32_t b = 0; b < bones; ++b) {
                float wb = w;
                if (hasBoneWeights) {
                    const float s = b < starts.count() ? starts[b] : 1.0f;
                    const float f = b < fulls.count() ? fulls[b] : 1.0f;
                    wb = (s + (f - s) * v) * w;
                }
                BonePose& target = pose.localPoses[b];
                // Copied first, because blendPose writes to the very pose it would be reading.
                const BonePose current = target;
                blendPose(target, current, layer.localPoses[b], wb);
            }
        }
        playback->time = savedTime;
    }
}

// Sways the neck and the Spine02 bones. q scales the nod: low stamina feeds it only past half
// submersion, and there with a negative sign, while drunkenness pulls it towards drunkTarget,
// which runs from 1 on land to -1 in deep water.
void applySway(const CharacterMotionComponent& motion, const StaminaComponent* stamina, const StaticSkeleton& skeleton,
               DynamicSkeleton& pose)
{
    const float m = motion.submergedAmount;
    // Maps a submersion of 0.5 to 0.8 onto 0 to 1: 0.65 gives 0.5 and so a drunkTarget of 0, the
    // point where the nod changes direction.
    const float u = (clampf(m, 0.5f, 0.8f) - 0.5f) * 3.3333333f;
    const float drunkTarget = m <= 0.5f ? 1.0f : (m >= 0.8f ? -1.0f : 1.0f - 2.0f * u);
    float q = 0.0f;
    if (stamina) {
        const float r = stamina->stamina - stamina->maxStaminaSpent - stamina->staminaSpent;
        const float half = (stamina->stamina - stamina->maxStaminaSpent) * 0.5f;
        // x is 0 with at least half of the usable stamina left and 1 with none: of 100 usable, 25
        // left gives 0.5. Testing r first also keeps a usable amount of zero away from the
        // division.
        const float x = r <= 0.0f ? 1.0f : (r >= half ? 0.0f : 1.0f - r / half);
        q = (m <= 0.5f ? 0.0f : (m >= 0.8f ? -1.0f : -u)) * x;
    }
    const float drunkenness = motion.drunkenness;
    if (drunkenness > 0.0f)
        q = drunkenness >= 1.0f ? drunkTarget : q + (drunkTarget - q) * drunkenness;
    // Nothing turns: every factor below is zero.
    if (q == 0.0f && drunkenness == 0.0f)
        return;

    // The nod follows the cosine and the other two the sine, a quarter period apart, so the sway
    // goes round instead of back and forth along one line.
    const float phase = motion.drunkennessBobbingSpeed * motion.drunkennessTimer;
    const float nodShare = clampf((std::cos(phase) + 1.0f) * 0.5f, 0.0f, 1.0f);
    const float sideShare = clampf((std::sin(phase) + 1.0f) * 0.5f, 0.0f, 1.0f);
    float nod = lerpf(motion.drunkennessNodAngleRange.x, motion.drunkennessNodAngleRange.y, nodShare) * kDegreesToRadians;
    float side = lerpf(motion.drunkennessSideToSideAngleRange.x, motion.drunkennessSideToSideAngleRange.y, sideShare) *
                 kDegreesToRadians;
    float twist =
        lerpf(motion.drunkennessTwistAngleRange.x, motion.drunkennessTwistAngleRange.y, sideShare) * kDegreesToRadians;
    const float neckOffset = motion.drunkennessNeckNodAngleOffset * kDegreesToRadians;
    const float multiplier = motion.drunkennessSpineSideToSideAndTwistAngleMultiplier;

    const int32_t bones = std::min(pose.localPoses.count(), skeleton.boneNames.count());
    // The angles change as the loop goes, so bone order counts: an offset added at one Neck bone
    // also applies to the matching bones after it.
    for (int32_t b = 0; b < bones; ++b) {
        const kj::String& name = skeleton.boneNames[b];
        if (name.contains("Neck")) {
            nod += neckOffset;
        } else if (name.contains("Spine02")) {
            side *= multiplier;
            twist *= multiplier;
        } else {
            continue;
        }
        kj::Quaternion& rotation = pose.localPoses[b].rotation;
        // The nod is scaled by q but side and twist by drunkenness, so a sober, tired swimmer only
        // nods.
        rotation = rotation * axisAngle({1.0f, 0.0f, 0.0f}, nod * q) * axisAngle({0.0f, 1.0f, 0.0f}, side * drunkenness) *
                   axisAngle({0.0f, 0.0f, 1.0f}, twist * drunkenness);
    }
}

float hopCurve(const HoppingAnimationComponent& hop, float t) noexcept
{
    // Folds the period into a rise and a fall: x climbs from 0 to 1 in the first half and comes
    // back in the second. t must lie within one period and the duration must be positive;
    // hopRotation sees to both.
    float x = 2.0f * t / hop.duration;
    if (x >= 1.0f)
        x = 2.0f - x;
    // Abruptness puts a flat rest at either end: 0.5 makes c0 0.25, so the turn happens while x
    // goes from 0.25 to 0.75. At 1 or more no slope is left and the curve jumps at the middle,
    // which also avoids dividing by zero.
    const float a = hop.angularAbruptness;
    float e;
    if (a >= 1.0f) {
        e = x < 0.5f ? 0.0f : 1.0f;
    } else {
        const float c0 = a * 0.5f;
        e = x <= c0 ? 0.0f : (x >= 1.0f - c0 ? 1.0f : (x - c0) / (1.0f - 2.0f * c0));
    }
    // Half a cosine wave, which starts and stops gently; e of 0.5 still gives 0.5.
    return (1.0f - std::cos(kPi * e)) * 0.5f;
}

// The hop's turn for a step of h at speed; a hop of no length does not turn.
kj::Quaternion hopRotation(HoppingAnimationComponent& hop, float speed, float h)
{
    const float period = hop.duration;
    if (!(period > 0.0f))
        return kj::Quaternion();
    // While the figure moves, the timer simply runs. At rest it runs on to the middle of the
    // swing, where both turns are zero, so that the figure does not stop at a tilt.
    if (speed > 0.0f) {
        hop.timer += h;
    } else {
        Scratch& s = scratch();
        int32_t count = 0;
        const float now = kj::positiveModulo(hop.timer, period);
        // Collects the phases, in hundredths of the period, where the curve lies within 0.01 of
        // its middle. Their distances are wrapped to half a period either way, and a positive one
        // is still ahead.
        for (int32_t k = 0; k < 100; ++k) {
            const float phase = float(k) * period * 0.01f;
            if (std::fabs(0.5f - hopCurve(hop, phase)) >= 0.01f)
                continue;
            float d = kj::positiveModulo(phase - now, period);
            if (d > period * 0.5f)
                d -= period;
            s.hopPhases[size_t(count)] = phase;
            s.hopDistances[size_t(count)] = d;
            ++count;
        }
        // Close enough to a middle phase, the timer is left alone and the figure stands still.
        bool isResting = false;
        for (int32_t c = 0; c < count && !isResting; ++c)
            isResting = std::fabs(s.hopDistances[size_t(c)]) <= 0.01f;
        if (!isResting) {
            int32_t jump = -1;
            // A full step could jump over the middle, so a phase less than h ahead is landed on
            // exactly.
            for (int32_t c = 0; c < count && jump < 0; ++c)
                if (s.hopDistances[size_t(c)] > 0.0f && s.hopDistances[size_t(c)] < h)
                    jump = c;
            if (jump >= 0)
                hop.timer = s.hopPhases[size_t(jump)];
            else
                hop.timer += h;
        }
    }
    // Brings the timer back into one period, as hopCurve needs.
    hop.timer = std::fmod(hop.timer, period);
    const float e = clampf(hopCurve(hop, hop.timer), 0.0f, 1.0f);
    const float front = hop.angularRangeFront * kDegreesToRadians;
    const float up = hop.angularRangeUp * kDegreesToRadians;
    // The ends of the curve give opposite tilts and its middle none: with a front range of 20
    // degrees, a curve value of 0.75 leans by 10.
    return axisAngle({1.0f, 0.0f, 0.0f}, lerpf(-front, front, e)) * axisAngle({0.0f, 0.0f, 1.0f}, -lerpf(-up, up, e));
}

// Values gathered once per update and shared by all entities, so that they react to the same force
// and camera.
struct FrameInputs {
    float globalForce = 0.0f;
    kj::Vector3<float> waveAxis{0.0f, 0.0f, 0.0f};
    bool hasCamera = false;
    kj::Vector3<float> camera{0.0f, 0.0f, 0.0f};
};

void applyWave(WaveAnimationComponent& wave, const FrameInputs& frame, float h, float weight, kj::Quaternion& orientation)
{
    kj::Quaternion displaced = wave.displaceValue;
    if (wave.amplitude != 0.0f) {
        wave.timer += h;
        const float y = wave.timer * wave.frequency;
        // The component's address picks the row of the noise, so instances with equal timers still
        // wave differently.
        const float seed = float(uint32_t(reinterpret_cast<uintptr_t>(&wave) & 0xFFFu));
        const float z = simplexNoise2D(y, seed * 0.12713414f + y * 0.001f);
        // maxWave limits the swing in degrees either way, however strong the force is.
        const float angle = clampf(z * frame.globalForce * wave.amplitude, -wave.maxWave, wave.maxWave);
        displaced = displaced * axisAngle(frame.waveAxis, angle * kDegreesToRadians);
    }
    if (wave.bendValue > 0.0f)
        displaced = displaced * axisAngle(wave.bendAxis, wave.bendValue);
    // The new value mixes the displaced turn with the one from the last call, shared out by
    // stiffness, so the wave trails its target. The old value is copied because the call
    // overwrites it.
    const kj::Quaternion lagging = wave.waveValue;
    kj::slerp(wave.waveValue, wave.stiffness, displaced, lagging);
    // weight sets how much of the wave reaches the drawn orientation; for static instances it
    // shrinks with the distance to the camera.
    const kj::Quaternion plain = orientation;
    kj::slerp(orientation, weight, plain, plain * wave.waveValue);
}

// Overwrites model poses, so they must have been computed already; the caller then runs
// computeModelPoses again with its last argument true.
void applyRagdoll(const PhysicsComponent& physics, DynamicSkeleton& pose)
{
    const float total = physics.ragDollDuration;
    const float out = physics.ragDollOutBlendDuration;
    const float t = physics.ragDollTimer;
    const int32_t bodies = std::min(physics.ragDollPoses.count(), physics.ragDollBoneIndices.count());
    for (int32_t j = 0; j < bodies; ++j) {
        const uint8_t b = physics.ragDollBoneIndices[j];
        if (b == kNoRagdollBone || int32_t(b) >= pose.modelPoses.count())
            continue;
        BonePose& model = pose.modelPoses[b];
        // The bodies drive their bones fully until the out-blend begins, then hand back linearly:
        // total 3, out 1 and timer 2.5 give a weight of 0.5. An out-blend of 0 does not get to the
        // division, since the caller requires the timer to be below the total.
        if (t <= total - out) {
            model = physics.ragDollPoses[j];
            continue;
        }
        const float w = 1.0f - (clampf(t, total - out, total) - (total - out)) / out;
        if (w >= 1.0f) {
            model = physics.ragDollPoses[j];
        } else {
            const BonePose current = model;
            blendPose(model, current, physics.ragDollPoses[j], w);
        }
    }
}

// Moves a playback with a clip on by dt at its speed, limited to the clip's end (or its last
// loop); a playback asked to stop loses its clip at the end of the loop pass that holds the stop.
void advancePlaybackClock(AnimationPlaybackInfo& playback, float dt) noexcept
{
    const AnimationInfo& clip = *playback.animation;
    // Saved before the move, so that subStepTime can spread the trail's sub-steps over the
    // interval.
    playback.previousTime = playback.time;
    // A clip driven by hand keeps its time here but still goes through the end and stop tests.
    if (!clip.advanceTimerManually)
        playback.time += dt * playback.speed;
    const float length = clipLength(clip);
    if (clip.looping) {
        // A ping-pong loop counts there and back as one, so three loops of length 2 end at 12. A
        // loopCount of 0 sets no limit.
        if (clip.loopCount > 0)
            playback.time = std::fmin(playback.time, float(clip.loopCount) * length * (clip.pingPong ? 2.0f : 1.0f));
    } else {
        playback.time = std::fmin(playback.time, length);
    }
    // Rounds the stop up to the end of its pass: length 2 and stop 3 give 3 - 1 + 2 = 4. A
    // negative stopTime means that no stop was asked for.
    if (playback.stopTime >= 0.0f &&
        playback.time >= playback.stopTime - kj::positiveModulo(playback.stopTime, length) + length)
        playback.animation = nullptr;
}

void advanceRandomPlayback(AnimationComponent& animation, const HealthComponent* health, float dt)
{
    AnimationPlaybackInfo& playback = animation.randomPlayback;
    const bool alive = !health || (!health->isNowDead && health->health - health->healthDamageTaken > 0.0f);
    // On a dead entity the random clip freezes where it is.
    if (playback.animation && alive)
        advancePlaybackClock(playback, dt);
    // The delay runs down between clips, not during one, and halts at 0.
    if (!playback.animation || playback.isFinished())
        animation.randomPlaybackDelayTimer = std::fmax(animation.randomPlaybackDelayTimer - dt, 0.0f);
}

struct TrailSlot {
    int32_t itemId = -1;
    TransformComponent* transform = nullptr;
    WeaponTrailComponent* trail = nullptr;
};

// Takes the first slot whose item has a trail row and is in use. A null trail in the result makes
// updateEntity do a single step.
TrailSlot findTrailSlot(const InventoryComponent* inventory)
{
    TrailSlot found;
    if (!inventory)
        return found;
    for (const ItemSlot& slot : inventory->itemSlots) {
        const shared::WeaponTrailViewType::Cursor* row = shared::weaponTrailView.find(slot.entityId);
        if (!row || !row->item->isInUse)
            continue;
        found.itemId = slot.entityId;
        found.transform = row->transform;
        found.trail = row->weaponTrail;
        if (const shared::InstanceViewType::Cursor* item = shared::instanceView.find(slot.entityId)) {
            const AABB& box = item->instance->aabb;
            // Sized from the item's bounds along z: a half extent of 0.5 gives a length of 1. An
            // item without an instance row keeps its earlier values.
            found.trail->length = 2.0f * box.halfExtents.z;
            found.trail->startOffset = (box.center.z - box.halfExtents.z) + box.halfExtents.z;
        }
        break;
    }
    return found;
}

// Step 4: whether a static instance is posed this frame, and its wave weight.
bool isStaticInstanceDue(const AnimationUpdateCursor& row, const FrameInputs& frame, float& waveWeight)
{
    waveWeight = 0.0f;
    StaticInstanceComponent* statics = row.staticInstance;
    // Anything not static is due each frame, and a static instance is due until it has been posed
    // once; both get a wave weight of 0.
    if (!statics || !statics->isUpdated)
        return true;
    statics->isDynamic = false;
    if (row.wave && frame.hasCamera) {
        const kj::Vector3<float> d = frame.camera - row.transform->position;
        const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
        if (d2 < kWaveDistanceSquared) {
            const float distance = std::sqrt(d2);
            // Falls linearly with distance: 1 at the camera, 0.75 at 5 units, 0 at 20.
            waveWeight = distance <= 0.0f ? 1.0f : (distance >= 20.0f ? 0.0f : 1.0f - distance * 0.05f);
            statics->isDynamic = true;
            statics->cachedIsDirty = true;
        }
    }
    // Growth keeps the instance due for one more pose after it ends, so that the full-grown
    // transform is applied; updateEntity then sets the flag that lets it rest.
    if (const GrowthComponent* growth = row.growth;
        growth && (growth->duration > growth->elapsedTime || !growth->isFullyGrownTransformUpdated))
        statics->isDynamic = true;
    return statics->isDynamic;
}

// Drunkenness slows the head tracking, from 1 when sober down to 0.35 at 0.75 and beyond. A value
// of 0.3 gives 1 - 0.4 * 0.65 = 0.74.
float trackingBlendScale(const CharacterMotionComponent* motion) noexcept
{
    if (!motion || !(motion->drunkenness > 0.0f))
        return 1.0f;
    if (motion->drunkenness >= 0.75f)
        return 0.35f;
    return 1.0f - std::fmin(motion->drunkenness, 0.75f) * 1.3333334f * 0.65f;
}

void updateEntity(const AnimationUpdateCursor& row, const FrameInputs& frame, float dt, float blend)
{
    float waveWeight = 0.0f;
    if (!isStaticInstanceDue(row, frame, waveWeight))
        return;
    InstanceComponent& instance = *row.instance;
    const AssetData* asset = instance.asset.get();
    if (!asset || !asset->staticSkeleton)
        return;
    const StaticSkeleton& skeleton = *asset->staticSkeleton;
    DynamicSkeleton& pose = instance.dynamicSkeleton;
    TransformComponent& transform = *row.transform;
    AnimationComponent* animation = row.animation;
    // Paused playback turns into a zero time step, not a skipped entity, so the figure still
    // follows its transform.
    const float frameDt = animation && !animation->isAnimationAllowedToPlayback ? 0.0f : dt;

    // An instance that was never posed has no bounds to cull it by, so it is posed once whatever
    // its flags say; otherwise a new instance, culled until it is first drawn, would never be.
    const bool isPosed = !pose.modelPoses.isEmpty();
    // No clip is sampled or queued for an undrawn instance. A character still has its last local
    // pose carried to the new transform, so its model poses do not stay behind.
    if ((instance.isCulled || instance.isHidden) && !instance.isPoseUpdateRequested && isPosed) {
        if (row.characterMotion)
            pose.computeModelPoses(transform.position, transform.orientation, transform.scale, skeleton, false);
        return;
    }
    if (StaticInstanceComponent* statics = row.staticInstance) {
        // Marked as updated only once growth is over, after which isStaticInstanceDue may skip it.
        if (!(row.growth && row.growth->duration > row.growth->elapsedTime)) {
            statics->isUpdated = true;
            if (row.growth)
                row.growth->isFullyGrownTransformUpdated = true;
        }
    }
    instance.isPoseUpdated = true;
    // Used up here, so one request buys one pose while the instance stays culled or hidden.
    instance.isPoseUpdateRequested = false;

    const TrailSlot trail = findTrailSlot(row.inventory);
    const int32_t n = trail.trail ? kTrailSubSteps : 1;
    const float h = frameDt / float(n);
    const bool hasQueue = animation && !animation->primaryAnimationPlaybackQueue.items.isEmpty();
    const AnimationPlaybackQueue& queue =
        hasQueue ? animation->primaryAnimationPlaybackQueue : buildFallbackPlaybackQueue();

    // Declared outside the loop because head tracking needs the values of the last sub-step, which
    // is the one at the full blend.
    kj::Quaternion orientation;
    kj::Vector3<float> position;
    for (int32_t i = 0; i < n; ++i) {
        // Applied anew in each sub-step, so the layers below start from the queue's pose and not
        // from the result of the step before.
        queue.applyToSkeleton(skeleton, pose);
        if (animation)
            applySecondaryPlaybacks(*animation, skeleton, pose, i, n);
        if (row.characterMotion)
            applySway(*row.characterMotion, row.stamina, skeleton, pose);
        if (animation && animation->randomPlayback.animation) {
            AnimationPlaybackInfo& random = animation->randomPlayback;
            const float savedTime = random.time;
            random.time = subStepTime(random, i, n);
            DynamicSkeleton& layer = scratch().skeleton;
            layer.sample(skeleton, random);
            // The random layer is added only when it covers all bones of the pose.
            if (layer.localPoses.count() >= pose.localPoses.count())
                pose.addAdditivePose(layer);
            random.time = savedTime;
        }

        // With 16 sub-steps f runs from 0 to blend: step 5 is a third of the way. A single step
        // goes straight to blend.
        const float f = n == 1 ? blend : blend * float(i) / float(n - 1);
        TransformComponent::getInterpolatedOrientation(transform, orientation, f);
        // The hop timer moves on in each sub-step, so it gets h and not frameDt; the 16 parts add
        // up to one frame. The same holds for the wave below.
        if (row.characterMotion && row.hopping)
            orientation = hopRotation(*row.hopping, row.characterMotion->controlSpeed * row.characterMotion->currentMaxSpeed,
                                      h) *
                          orientation;
        if (row.wave)
            applyWave(*row.wave, frame, h, waveWeight, orientation);
        // Static instances are placed at their position without interpolation.
        position = row.staticInstance ? transform.position
                                      : transform.previousPosition + (transform.position - transform.previousPosition) * f;
        pose.computeModelPoses(position, orientation, transform.scale, skeleton, false);

        if (const PhysicsComponent* physics = row.physics;
            physics && !physics->ragDollPoses.isEmpty() && physics->ragDollDuration > physics->ragDollTimer) {
            applyRagdoll(*physics, pose);
            pose.computeModelPoses(position, orientation, transform.scale, skeleton, true);
        }

        // The attachment is placed before the sample is taken, so that the trail records the item
        // where this sub-step put it. While time stands still nothing is sampled.
        if (trail.trail && frameDt > 0.0f) {
            using Hooks = GameSystems::AnimationTrailHooks;
            if (Hooks::placeAttachment)
                if (const shared::AttachmentViewType::Cursor* attached = shared::attachmentView.find(trail.itemId))
                    Hooks::placeAttachment(*attached);
            if (Hooks::addWeaponTrailSample)
                Hooks::addWeaponTrailSample(*trail.trail, *trail.transform, h, frameDt);
        }
    }

    // Runs once, after the sub-steps, with the full time step, because it turns model poses that
    // are already finished.
    if (HeadTrackingComponent* tracking = row.headTracking) {
        const CharacterMotionComponent* motion = row.characterMotion;
        const kj::Vector3<float> facing = motion ? motion->faceDirection : orientation.rotateUnitX();
        bool suppress = motion && motion->isSprinting;
        if (row.playerControl && motion && motion->aggroed)
            tracking->currentTracker = "IdleAggro";
        // Locked bones drop the blend to zero at once instead of letting the tracking fade out, so
        // that it does not turn bones that are being held.
        if (!pose.lockedBones.isEmpty()) {
            tracking->systemBlend = 0.0f;
            suppress = true;
        }
        updateHeadTracking(frameDt, *tracking, instance, facing, suppress, position, orientation, transform.scale,
                           trackingBlendScale(motion));
    }

    if (animation) {
        // Without a chosen clip the queue is not told to play anything new and keeps what it
        // holds.
        if (animation->nextPrimaryAnimation)
            animation->primaryAnimationPlaybackQueue.play(animation->nextPrimaryAnimation,
                                                          animation->nextPrimaryAnimationSpeed,
                                                          animation->nextPrimaryAnimationStartTime, frameDt);
        advanceRandomPlayback(*animation, row.health, frameDt);
    }
}

struct SecondaryViewCursor {
    AnimationComponent* animation;
    InstanceComponent* instance;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        animation = kj::requiredComponent<AnimationComponent>(e);
        instance = kj::requiredComponent<InstanceComponent>(e);
    }
    using Fields = kj::CursorFields<AnimationComponent, InstanceComponent>;
};

class SecondaryViewType : public kj::EntityCursorView<SecondaryViewCursor> {
public:
    using Cursor = SecondaryViewCursor;
    static kj::EntityFilter makeFilter() { return kj::EntityFilter().require<AnimationComponent, InstanceComponent>(); }
    SecondaryViewType() : EntityCursorView(makeFilter()) {}
};

} // namespace

namespace GameSystems {

// updateAnimation reads these clocks without moving them, so both functions must run for secondary
// clips to progress. Culled, hidden and paused entities keep their time.
void advanceSecondaryAnimations(float dt)
{
    static SecondaryViewType view;
    for (const SecondaryViewCursor& row : view) {
        if (row.instance->isCulled || row.instance->isHidden || !row.animation->isAnimationAllowedToPlayback)
            continue;
        for (const kj::SharedPtr<AnimationPlaybackInfo>& entry : row.animation->secondaryPlaybacks)
            if (AnimationPlaybackInfo* playback = entry.get(); playback && playback->animation)
                advancePlaybackClock(*playback, dt);
    }
}

// blend is the place between the previous and the current transform, with 1 meaning the current
// one.
void updateAnimation(float dt, float blend)
{
    static GlobalForceViewType forceView;
    static AnimationUpdateViewType view;

    FrameInputs frame;
    // With no force entity the strength stays 0, so wave angles are 0 and only displacement and
    // bend remain.
    if (!forceView.isEmpty()) {
        const kj::Vector3<float>& force = forceView[0].globalForce->globalForce;
        frame.globalForce = std::sqrt(force.x * force.x + force.y * force.y + force.z * force.z);
        // The horizontal force turned by a quarter circle: a force along +x gives the axis +y. A
        // force with no horizontal part has no such axis, so x stands in and nothing is divided by
        // zero.
        const float ax = -force.y;
        const float ay = force.x;
        const float length2 = ax * ax + ay * ay;
        if (length2 > 1e-5f) {
            const float length = std::sqrt(length2);
            frame.waveAxis = {ax / length, ay / length, 0.0f};
        } else {
            frame.waveAxis = {1.0f, 0.0f, 0.0f};
        }
    }
    // Without a camera nothing is near enough to wave.
    if (!shared::cameraView.isEmpty()) {
        frame.hasCamera = true;
        frame.camera = shared::cameraView[0].camera->camera.position;
    }
    for (const AnimationUpdateCursor& row : view)
        updateEntity(row, frame, dt, blend);
}

} // namespace GameSystems
