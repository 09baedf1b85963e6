// 200 characters of 60 bones posed per drawn frame by the animation update, with head tracking
// of a neck and a head: each entity's queue blends a run clip over a walk clip, the model poses
// are computed, and the two trackers turn their bones and recompute the model poses. Against a
// plain loop written for the benchmark that does the same sampling, blending and pose work with
// the same head-tracking steps over dense arrays, no views and no components. Target: within 1.2
// times the plain loop, no allocation once sized.
#include "data/AssetData.h"
#include "data/components/AnimationComponents.h"
#include "data/components/CharacterComponents.h"
#include "data/components/ComponentTypes.h"
#include "data/components/HeadTrackingComponent.h"
#include "data/components/InstanceComponents.h"
#include "data/components/TransformComponents.h"
#include "engine/core/Memory.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/math/Angle.h"
#include "engine/math/Matrix.h"
#include "engine/math/Quaternion.h"
#include "simulation/animation/AnimationHeadTracking.h"
#include "simulation/animation/AnimationUpdate.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// Two benchmarks time the same animation work and share one Scene, built once and only read after
// that. The entity benchmark commits its characters, runs one untimed update to size buffers, then
// times updateAnimation and clears the database. The plain one samples the Scene's dense rows into
// its own characters, runs modelPass, then lets plainTrack turn neck and head. Start times, blend
// weight, targets and tracker limits are written out on both sides and must be changed together,
// or the ratio compares different work.
constexpr int32_t kCharacters = 200;
constexpr int32_t kBones = 60;
constexpr int32_t kRows = 61; // walk: rows 0 to 30, run: rows 30 to 60
constexpr int32_t kNeck = 3;
constexpr int32_t kHead = 4;
constexpr float kFrameTime = 1.0f / 60.0f;

using V3 = kj::Vector3<float>;
using Q = kj::Quaternion;

// With w fixed at 1 before normalising, the length is never zero and the turn stays below about 55
// degrees.
Q randomRotation(std::mt19937& random)
{
    std::uniform_real_distribution<float> u(-0.3f, 0.3f);
    return Q(u(random), u(random), u(random), 1.0f).normalized();
}

// Holds what both benchmarks read. walk and run are borrowed pointers into the clips table, so
// they are valid only while the Scene keeps that table.
struct Scene {
    kj::SharedPtr<StaticSkeleton> skeleton{new StaticSkeleton()};
    std::vector<BonePose> dense; // row × bone, for the plain loop
    kj::SharedPtr<AnimationComponent::ClipTable> clips{new AnimationComponent::ClipTable()};
    AnimationInfo* walk = nullptr;
    AnimationInfo* run = nullptr;
    kj::Handle<AssetData> asset;

    Scene()
    {
        std::mt19937 random(42);
        StaticSkeleton& s = *skeleton;
        s.initialize("bench.pod", kRows, kBones);
        // A spine chain 0..4 (hips, spine, chest, neck, head), the other bones hanging off it.
        for (int32_t b = 0; b < kBones; ++b) {
            // Bones 5, 6 and 7 hang off bone 1, bones 8 to 10 off bone 2, and so on up to bone 59
            // under bone 19. A parent's index is always below its child's, which modelPass relies
            // on. Neck and head carry bones 11 to 16, so turning them moves more than themselves.
            s.boneParents[b] = b == 0 ? kNoParentBone : uint8_t(b <= kHead ? b - 1 : (b - 5) / 3 + 1);
            s.boneNames[b] = kj::String::format("Bone%02d", b);
        }
        // Set after the loop, which would overwrite them; the trackers name their bones by these
        // strings.
        s.boneNames[kNeck] = "Neck";
        s.boneNames[kHead] = "Head";
        dense.resize(size_t(kRows * kBones));
        for (int32_t f = 0; f < kRows; ++f) {
            for (int32_t b = 0; b < kBones; ++b) {
                BonePose pose;
                pose.rotation = randomRotation(random);
                pose.translation = V3(0.02f * float(b % 7), 0.05f, 0.2f);
                s.addPose(f, b, pose);
                // Read back from the skeleton instead of copying pose, so the plain loop blends
                // the values the skeleton hands out.
                dense[size_t(f * kBones + b)] = s.getPose(f, b);
            }
        }
        AnimationInfo clip;
        clip.startFrame = 0;
        clip.endFrame = 30;
        clip.looping = true;
        // Appended before blendInFrameCount is raised below, so only the run clip gets the endless
        // blend.
        walk = &clips->insert(kj::String("Walk"))->append(clip);
        clip.startFrame = 30;
        clip.endFrame = 60;
        clip.blendInFrameCount = 1 << 30; // stays blending: two items per queue
        run = &clips->insert(kj::String("Run"))->append(clip);

        kj::SharedPtr<kj::ResourceCell<AssetData>> cell(new kj::ResourceCell<AssetData>());
        cell->resource = kj::SharedPtr<AssetData>(new AssetData());
        cell->resource->staticSkeleton = skeleton;
        asset = kj::Handle<AssetData>("bench", cell);
    }
};

Scene& scene()
{
    // Built on the first call, by whichever benchmark runs first, and before its timed loop
    // starts.
    static Scene s;
    return s;
}

// The limits of 40 and 30 and the speeds of 1 are repeated as literals in plainTrack's
// stepTrackerAngle calls.
TargetTracker makeTracker(const char* bone)
{
    TargetTracker t;
    t.boneName = bone;
    t.maxHorizontalAngle = 40.0f;
    t.maxVerticalAngle = 30.0f;
    t.horizontalSpeed = 1.0f;
    t.verticalSpeed = 1.0f;
    return t;
}

// The target sits 10 units from character i in the XY plane, at an angle of 0.1 * i radians.
// Character 0 looks at (10, 0, 1.6), and 200 characters go round a little over three times, so the
// trackers meet all directions.
V3 targetOf(int32_t i)
{
    return V3(float(i) + 10.0f * std::cos(0.1f * float(i)), 10.0f * std::sin(0.1f * float(i)), 1.6f);
}

// The entity takes ownership; the returned reference is for filling the component in before the
// commit.
template <class T>
T& add(kj::Entity* entity)
{
    T* component = new T();
    entity->addComponent(kj::AutoPtr<kj::ComponentBase>(component));
    return *component;
}

void commitCharacters(Scene& s)
{
    // The library may call a benchmark function several times, so each call starts from an empty
    // database and can use ids 1 to 200 again.
    kj::EntityDatabase::clear();
    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    for (int32_t i = 0; i < kCharacters; ++i) {
        kj::Entity* e = transaction.createEntity(i + 1, nullptr);
        TransformComponent& transform = add<TransformComponent>(e);
        transform.position = transform.previousPosition = V3(float(i), 0, 0);
        InstanceComponent& instance = add<InstanceComponent>(e);
        instance.asset = s.asset;
        instance.isCulled = false;
        AnimationComponent& animation = add<AnimationComponent>(e);
        animation.animations = s.clips;
        // The 0.01 * i offset spreads the characters over the clip and equals the plain loop's
        // starting walkTime.
        animation.primaryAnimationPlaybackQueue.play(s.walk, 1.0f, 0.01f * float(i), 0.0f);
        animation.primaryAnimationPlaybackQueue.play(s.run, 1.0f, 0.0f, 0.0f);
        // This is about 17.9 million seconds, where neighbouring floats lie 2 apart. Adding a
        // sixtieth of a second in float changes nothing, so the weight stays at one half, like
        // PlainCharacter::weight.
        animation.primaryAnimationPlaybackQueue.items[0].blendTime = 0.5f * float(1 << 30) / 30.0f; // half blended
        animation.nextPrimaryAnimation = s.run;
        add<CharacterMotionComponent>(e);
        HeadTrackingComponent& tracking = add<HeadTrackingComponent>(e);
        tracking.isEnabled = true;
        tracking.defaultTracker = "Idle";
        // The key must equal defaultTracker. Neck comes before head, the order plainTrack uses.
        kj::Array<TargetTracker>* chain = tracking.trackers.insert(kj::String("Idle"));
        chain->append(makeTracker("Neck"));
        chain->append(makeTracker("Head"));
        tracking.targetPoint = targetOf(i);
        tracking.wantedSystemBlend = 1.0f;
    }
    transaction.commit();
}

void BM_AnimationUpdate(benchmark::State& state)
{
    Scene& s = scene();
    commitCharacters(s);
    GameSystems::updateAnimation(kFrameTime, 1.0f); // sizes the poses and the thread's scratch
    // Read after the warm-up update, so allocations that size the buffers are not charged to the
    // frames.
    const uint64_t before = kj::allocationStats().count;
    int64_t frames = 0;
    for (auto _ : state) {
        GameSystems::updateAnimation(kFrameTime, 1.0f);
        ++frames;
    }
    const uint64_t allocations = kj::allocationStats().count - before;
    state.counters["allocs_per_frame"] = frames ? double(allocations) / double(frames) : 0.0;
    // When this is 0, allocations were not counted and a zero in allocs_per_frame proves nothing.
    state.counters["counting"] = kj::allocationCountingAvailable() ? 1 : 0;
    // The inverted rate gives time per character: a 1 ms frame shows as 5 microseconds.
    state.counters["per_character"] =
        benchmark::Counter(double(kCharacters), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    kj::EntityDatabase::clear();
}
BENCHMARK(BM_AnimationUpdate)->Unit(benchmark::kMillisecond);

// The same work as a plain loop: both clips sampled at their rows and blended by the run's
// weight, the model poses computed, then for the neck and the head the tracker's two angle steps,
// the look rotation blended into the bone and the model poses computed again.
struct PlainTracker {
    int32_t bone;
    // Yaw and pitch are in radians, since plainTrack adds them to atan2 results.
    float yaw = 0.0f;
    float pitch = 0.0f;
    float timer = 0.0f;
};

// local holds poses relative to the parent bone and is rewritten from the clips each frame. model
// holds the accumulated poses, including the character's position.
struct PlainCharacter {
    float walkTime = 0.0f;
    float runTime = 0.0f;
    float weight = 0.5f;
    std::vector<BonePose> local;
    std::vector<BonePose> model;
    V3 position;
    V3 target;
    PlainTracker trackers[2] = {{kNeck}, {kHead}};
};

// a and b point at bone 0 of two neighbouring rows in Scene::dense and are indexed by bone; frac
// is the way from a to b.
struct RowPair {
    const BonePose* a;
    const BonePose* b;
    float frac;
};

// Clips play at 30 rows per second. For the walk at 0.99 s, p is 29.7, giving rows 29 and 30 with
// frac 0.7; at 1.5 s it has wrapped to rows 15 and 16 with frac 0. Since p stays below span, the
// second row never passes the clip's last one. time must not be negative.
RowPair rowsAt(const Scene& s, int32_t start, int32_t span, float time)
{
    float p = float(std::fmod(double(30.0f * time), double(span)));
    int32_t m = int32_t(p);
    return {&s.dense[size_t((start + m) * kBones)], &s.dense[size_t((start + (m + 1) % (span + 1)) * kBones)],
            p - float(m)};
}

// One forward sweep is enough because each parent's model pose is finished before its children
// read it.
void modelPass(const StaticSkeleton& skeleton, PlainCharacter& c)
{
    for (int32_t b = 0; b < kBones; ++b) {
        const BonePose& local = c.local[size_t(b)];
        BonePose& model = c.model[size_t(b)];
        const uint8_t parent = skeleton.boneParents[b];
        if (parent == kNoParentBone) {
            model.rotation = local.rotation;
            model.translation = local.translation + c.position;
            model.scale = local.scale;
        } else {
            const BonePose& up = c.model[parent];
            model.rotation = local.rotation * up.rotation;
            // The offset is turned and scaled by the parent before being added: under an unrotated
            // parent of scale 2, (0, 0.05, 0.2) becomes (0, 0.1, 0.4).
            model.translation = kj::rotate(up.rotation, local.translation) * up.scale + up.translation;
            model.scale = up.scale * local.scale;
        }
    }
}

// Needs model poses that match local, so modelPass must run first. The neck's resulting yaw and
// pitch are passed into the head's step.
void plainTrack(const StaticSkeleton& skeleton, PlainCharacter& c, float dt)
{
    constexpr float kTwoPi = 6.28318531f;
    float yaw = 0.0f;
    float pitch = 0.0f;
    for (PlainTracker& t : c.trackers) {
        const BonePose model = c.model[size_t(t.bone)];
        const V3 look = kj::rotate(model.rotation, V3(0, 0, 1));
        V3 to = c.target - model.translation;
        to = to * (1.0f / std::sqrt(to.x * to.x + to.y * to.y + to.z * to.z));
        const float lookYaw = kj::positiveModulo(std::atan2(look.y, look.x) + t.yaw, kTwoPi);
        // Pitch is the angle from +Z less a quarter turn: 0 when level, positive when looking
        // down. toPitch is measured the same way, so the two can be compared.
        const float lookPitch =
            kj::positiveModulo(std::atan2(std::sqrt(look.x * look.x + look.y * look.y), look.z) - 1.5707963f + t.pitch,
                               kTwoPi);
        const float toYaw = kj::positiveModulo(std::atan2(to.y, to.x), kTwoPi);
        const float toPitch =
            kj::positiveModulo(std::atan2(std::sqrt(to.x * to.x + to.y * to.y), to.z) - 1.5707963f, kTwoPi);
        yaw = stepTrackerAngle(t.yaw, yaw, lookYaw, toYaw, 40.0f, 1.0f, 45.0f, 0, 1.0f, dt);
        pitch = stepTrackerAngle(t.pitch, pitch, lookPitch, toPitch, 30.0f, 1.0f, 45.0f, 0, 1.0f, dt);
        kj::Matrix44 aboutY;
        kj::Matrix44 aboutZ;
        // The factor turns radians into the degrees that rotationAxisAngle is given.
        aboutY.rotationAxisAngle({0, 1, 0}, pitch * 57.2957763671875f);
        aboutZ.rotationAxisAngle({0, 0, 1}, yaw * 57.2957763671875f);
        kj::Matrix44 both;
        aboutZ.premultiply(both, aboutY);
        const V3 direction(both(0, 0), both(0, 1), both(0, 2));
        // Negating x, y and z inverts a unit quaternion, which brings the direction into the
        // bone's own frame.
        const V3 local = kj::rotate(Q(-model.rotation.x, -model.rotation.y, -model.rotation.z, model.rotation.w),
                                    direction);
        kj::Matrix44 frame;
        frame.fromFrame({0, 0, 0}, local, {0, 1, 0});
        V3 translation;
        V3 scale;
        Q goal;
        frame.decompose(translation, goal, scale);
        Q& rotation = c.local[size_t(t.bone)].rotation;
        // Copied because slerp writes into rotation, which would otherwise also be its input.
        const Q animated = rotation;
        kj::slerp(rotation, 1.0f, animated, goal);
        t.timer += dt;
        // Repeated inside the loop so the head starts from the pose the turned neck gives it. With
        // the first pass, that makes three per character and frame.
        modelPass(skeleton, c);
    }
}

void BM_AnimationUpdatePlainLoop(benchmark::State& state)
{
    const Scene& s = scene();
    std::vector<PlainCharacter> characters(kCharacters);
    for (int32_t i = 0; i < kCharacters; ++i) {
        PlainCharacter& c = characters[size_t(i)];
        c.position = V3(float(i), 0, 0);
        c.walkTime = 0.01f * float(i);
        // Sized before the timed loop, so sampling and modelPass only write into existing
        // elements.
        c.local.resize(kBones);
        c.model.resize(kBones);
        c.target = targetOf(i);
    }
    for (auto _ : state) {
        for (PlainCharacter& c : characters) {
            // The times grow without limit; rowsAt does the wrapping.
            c.walkTime += kFrameTime;
            c.runTime += kFrameTime;
            const RowPair walkRows = rowsAt(s, 0, 30, c.walkTime);
            const RowPair runRows = rowsAt(s, 30, 30, c.runTime);
            for (int32_t b = 0; b < kBones; ++b) {
                BonePose walk;
                BonePose run;
                blendPose(walk, walkRows.a[b], walkRows.b[b], walkRows.frac);
                blendPose(run, runRows.a[b], runRows.b[b], runRows.frac);
                // Overwrites last frame's look rotations, so tracking never builds up in the local
                // poses.
                blendPose(c.local[size_t(b)], walk, run, c.weight);
            }
            modelPass(*s.skeleton, c);
            plainTrack(*s.skeleton, c, kFrameTime);
        }
        // Keeps the compiler from dropping the pose work as unused.
        benchmark::DoNotOptimize(characters[0].model.data());
    }
    state.counters["per_character"] =
        benchmark::Counter(double(kCharacters), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AnimationUpdatePlainLoop)->Unit(benchmark::kMillisecond);

} // namespace
