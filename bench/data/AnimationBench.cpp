// 200 characters of 60 bones posed per frame: each plays a run clip blending in over a walk
// clip, sampled and blended through its playback queue and turned into model poses. Against a
// plain loop written for the benchmark from the same rules: one dense pose per row and bone, no
// queue, the two clips sampled and blended straight into the model-pose pass.
#include "data/AnimationPlayback.h"
#include "data/Skeleton.h"
#include "engine/core/Memory.h"
#include "engine/math/Quaternion.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int32_t kCharacters = 200;
constexpr int32_t kBones = 60;
constexpr int32_t kRows = 61; // walk: rows 0 to 30, run: rows 30 to 60
constexpr float kFrameTime = 1.0f / 60.0f;

using V3 = kj::Vector3<float>;
using Q = kj::Quaternion;

Q randomRotation(std::mt19937& random)
{
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    return Q(u(random), u(random), u(random), u(random) + 2.0f).normalized();
}

struct Scene {
    StaticSkeleton skeleton;
    std::vector<BonePose> dense; // row × bone, for the plain loop
    AnimationInfo walk;
    AnimationInfo run;

    Scene()
    {
        std::mt19937 random(42);
        skeleton.initialize("bench.pod", kRows, kBones);
        for (int32_t b = 0; b < kBones; ++b)
            skeleton.boneParents[b] = b == 0 ? kNoParentBone : uint8_t((b - 1) / 2);
        dense.resize(size_t(kRows * kBones));
        for (int32_t f = 0; f < kRows; ++f) {
            for (int32_t b = 0; b < kBones; ++b) {
                BonePose pose;
                pose.rotation = randomRotation(random);
                pose.translation = V3(0.1f * float(b % 7), 0.05f, 0.2f);
                skeleton.addPose(f, b, pose);
                dense[size_t(f * kBones + b)] = skeleton.getPose(f, b);
            }
        }
        walk.startFrame = 0;
        walk.endFrame = 30;
        walk.looping = true;
        run = walk;
        run.startFrame = 30;
        run.endFrame = 60;
        run.blendInFrameCount = 1 << 30; // stays blending: two items per queue
    }
};

Scene& scene()
{
    static Scene s;
    return s;
}

struct Character {
    AnimationPlaybackQueue queue;
    DynamicSkeleton pose;
    V3 position;
};

void BM_PoseCharacters(benchmark::State& state)
{
    Scene& s = scene();
    std::vector<Character> characters(kCharacters);
    for (int32_t i = 0; i < kCharacters; ++i) {
        characters[size_t(i)].position = V3(float(i), 0, 0);
        characters[size_t(i)].queue.play(&s.walk, 1.0f, 0.01f * float(i), 0.0f);
        characters[size_t(i)].queue.play(&s.run, 1.0f, 0.0f, 0.0f);
        characters[size_t(i)].queue.items[0].blendTime = 0.5f * float(1 << 30) / 30.0f; // half blended
    }
    auto frame = [&] {
        for (Character& c : characters) {
            c.queue.play(&s.run, 1.0f, 0.0f, kFrameTime);
            c.queue.applyToSkeleton(s.skeleton, c.pose);
            c.pose.computeModelPoses(c.position, Q(), 1.0f, s.skeleton, false);
        }
    };
    frame(); // sizes the arrays and the thread's scratch skeleton
    const uint64_t before = kj::allocationStats().count;
    int64_t frames = 0;
    for (auto _ : state) {
        frame();
        benchmark::DoNotOptimize(characters[0].pose.modelPoses.data());
        ++frames;
    }
    const uint64_t allocations = kj::allocationStats().count - before;
    state.counters["weight"] = characters[0].queue.items[0].weight;
    state.counters["allocs_per_frame"] = frames ? double(allocations) / double(frames) : 0.0;
    state.counters["counting"] = kj::allocationCountingAvailable() ? 1 : 0;
    state.counters["per_character"] =
        benchmark::Counter(double(kCharacters), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PoseCharacters)->Unit(benchmark::kMillisecond);

// The same work as a plain loop: sample both clips at their rows, blend by the run's weight and
// compute the model pose in one pass over the bones.
struct PlainCharacter {
    float walkTime = 0.0f;
    float runTime = 0.0f;
    float weight = 0.0f;
    std::vector<BonePose> model;
    V3 position;
};

// The two rows of a looping clip at a time, and the fraction between them.
struct RowPair {
    const BonePose* a;
    const BonePose* b;
    float frac;
};

RowPair rowsAt(const Scene& s, int32_t start, int32_t span, float time)
{
    float p = float(std::fmod(double(30.0f * time), double(span)));
    int32_t m = int32_t(p);
    return {&s.dense[size_t((start + m) * kBones)], &s.dense[size_t((start + (m + 1) % (span + 1)) * kBones)],
            p - float(m)};
}

void BM_PoseCharactersPlainLoop(benchmark::State& state)
{
    const Scene& s = scene();
    std::vector<PlainCharacter> characters(kCharacters);
    for (int32_t i = 0; i < kCharacters; ++i) {
        characters[size_t(i)].position = V3(float(i), 0, 0);
        characters[size_t(i)].walkTime = 0.01f * float(i);
        characters[size_t(i)].weight = 0.5f;
        characters[size_t(i)].model.resize(kBones);
    }
    for (auto _ : state) {
        for (PlainCharacter& c : characters) {
            c.walkTime += kFrameTime;
            c.runTime += kFrameTime;
            const RowPair walkRows = rowsAt(s, 0, 30, c.walkTime);
            const RowPair runRows = rowsAt(s, 30, 30, c.runTime);
            for (int32_t b = 0; b < kBones; ++b) {
                BonePose walk;
                BonePose run;
                blendPose(walk, walkRows.a[b], walkRows.b[b], walkRows.frac);
                blendPose(run, runRows.a[b], runRows.b[b], runRows.frac);
                BonePose local;
                blendPose(local, walk, run, c.weight);
                BonePose& model = c.model[size_t(b)];
                const uint8_t parent = s.skeleton.boneParents[b];
                if (parent == kNoParentBone) {
                    model.rotation = local.rotation;
                    model.translation = local.translation + c.position;
                    model.scale = local.scale;
                } else {
                    const BonePose& up = c.model[parent];
                    model.rotation = local.rotation * up.rotation;
                    model.translation = kj::rotate(up.rotation, local.translation) * up.scale + up.translation;
                    model.scale = up.scale * local.scale;
                }
            }
        }
        benchmark::DoNotOptimize(characters[0].model.data());
    }
    state.counters["per_character"] =
        benchmark::Counter(double(kCharacters), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PoseCharactersPlainLoop)->Unit(benchmark::kMillisecond);

} // namespace
