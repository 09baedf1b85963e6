// The mesh pass for 20,000 static instances scattered around the camera: caster culling and
// draw-item building (MeshRenderer::beginMeshes and addInstance), then the pass culling of the
// items into the draw lists for four shadow cascades (collectDrawEntries), against a plain
// scalar loop over the same world boxes in the same run: each box's eight corners against the
// same caster planes, then against the six planes of each cascade. Each reports the time per
// frame.
#include "engine/reflection/Resource.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderEffect.h"
#include "engine/render/RendererD3D11.h"
#include "renderer/MeshRenderer.h"
#include "support/NullRendererSupport.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int32_t kInstances = 20000;
constexpr int32_t kCascades = 4;

// The scene is built in one go and then read by both benchmarks, so they work on the same boxes
// and cascades. The frame at the end of the constructor also leaves the cull records and caster
// planes that the scalar loop reads.
struct Scene {
    Scene()
    {
        kjtest::startNullRenderer();
        kjtest::registerStandInMeshEffects();
        renderer = std::make_unique<MeshRenderer>();
        camera.setPerspective(0, 0, 1280, 720, 0.5f, 400.0f, 60.0f);
        camera.position = {0.0f, 0.0f, 12.0f};
        camera.target = {100.0f, 30.0f, 0.0f};
        camera.updateView();
        light = {0.3f, 0.2f, 1.0f};

        // A fixed seed gives the same boxes on each run with a given standard library.
        std::mt19937 random(77);
        std::uniform_real_distribution<float> spread(-200.0f, 200.0f), height(0.0f, 8.0f), size(0.3f, 3.0f);
        for (int32_t i = 0; i < 4; ++i) {
            auto part = kj::makeShared<AssetData>();
            part->aabb.halfExtents = {1.0f, 1.0f, 1.0f};
            part->skinningInfo.boneIds.append(0);
            kj::registerResource<AssetData>(("BenchPart" + std::to_string(i)).c_str(), part);
            parts.push_back(part);
        }
        // Both vectors get their final size before the loop, so the addresses of instances and
        // caches that frame() passes stay the same from one frame to the next.
        instances.resize(kInstances);
        caches.resize(kInstances);
        for (int32_t i = 0; i < kInstances; ++i) {
            InstanceComponent& instance = instances[i];
            instance.asset = kj::getResource<AssetData>(("BenchPart" + std::to_string(i % 4)).c_str());
            const float s = size(random);
            instance.aabb.halfExtents = {s, s, s};
            instance.resolvedAssets.append(parts[size_t(i % 4)].get());
            BonePose pose;
            pose.translation = {spread(random), spread(random), height(random)};
            instance.dynamicSkeleton.modelPoses.append(pose);
            caches[i].isDynamic = false;
        }
        for (int32_t c = 0; c < kCascades; ++c) {
            OrthographicCamera shadow;
            // The half width doubles with each cascade: 20, 40, 80 and 160.
            const float half = 20.0f * float(1 << c);
            shadow.setOrthographic(-half, half, -half, half, 1.0f, 600.0f);
            // The shadow eye stands at camera position plus light times 300, here (90, 60, 312).
            // That is about 319 units from the camera, inside the depth range of 1 to 600.
            shadow.position = camera.position + light * 300.0f;
            // The targets step out by (20, 6) per cascade, the same horizontal heading as the
            // camera's view, so the wider cascades are centred further ahead.
            shadow.target = camera.position + kj::Vector3<float>{20.0f * float(c + 1), 6.0f * float(c + 1), 0.0f};
            shadow.updateView();
            // The matrix feeds collectDrawEntries and the planes taken from it feed the scalar
            // loop, so both sides cull against the same volumes.
            shadow.getBiasedViewProjection(cascades[c]);
            cascades[c].getFrustumPlanes(cascadePlanes[c]);
        }
        // One frame fills the slots, as every frame after the first finds them.
        frame();
    }
    ~Scene()
    {
        // The renderer goes first, while the effects, the assets and the device still exist. The
        // device is released last.
        renderer.reset();
        kj::clearResources<kj::RenderEffect>();
        kj::clearResources<AssetData>();
        RendererD3D11::release();
    }

    // Returns the sum of the opaque entries over the cascades, so an instance drawn in three
    // cascades counts three times.
    int32_t frame()
    {
        renderer->beginMeshes(camera, &light);
        for (int32_t i = 0; i < kInstances; ++i)
            renderer->addInstance(instances[i], &caches[i], nullptr, nullptr);
        int32_t drawn = 0;
        for (const kj::Matrix44& cascade : cascades) {
            renderer->collectDrawEntries(MeshRenderer::Pass::ShadowMap, cascade);
            drawn += renderer->opaqueEntries().count();
            // The lists are emptied after each count, so that the next cascade starts with none of
            // this one's entries.
            renderer->clearDrawEntries();
        }
        return drawn;
    }

    std::unique_ptr<MeshRenderer> renderer;
    PerspectiveCamera camera;
    kj::Vector3<float> light;
    // Holds the owning references to the assets whose bare pointers are given to the instances. It
    // is declared before them and so is destroyed after them.
    std::vector<kj::SharedPtr<AssetData>> parts;
    std::vector<InstanceComponent> instances;
    std::vector<StaticInstanceComponent> caches;
    kj::Matrix44 cascades[kCascades];
    kj::Plane cascadePlanes[kCascades][6];
};

// The scene is built on the first call. Both benchmarks call this ahead of their timed loop, so
// the set-up is not measured.
Scene& scene()
{
    static Scene s;
    return s;
}

// A box is outside when all eight corners lie on or behind one single plane. A box that is beyond
// the frustum but has no such plane is kept, so the test errs towards drawing.
bool outside(const kj::Plane* planes, int32_t count, const kj::Vector3<float> (&corners)[8])
{
    for (int32_t p = 0; p < count; ++p) {
        int32_t behind = 0;
        for (const kj::Vector3<float>& v : corners)
            if (planes[p].a * v.x + planes[p].b * v.y + planes[p].c * v.z + planes[p].d <= 0.0f)
                ++behind;
        if (behind == 8)
            return true;
    }
    return false;
}

// The counter is multiplied by the iterations, divided by the time and then inverted: 1000
// iterations in 2 seconds give 500 per second, reported as 0.002 seconds per frame.
void report(benchmark::State& state)
{
    state.counters["per_frame"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate |
                                                              benchmark::Counter::kInvert);
}

void BM_MeshPassCullAndBuild(benchmark::State& state)
{
    Scene& s = scene();
    for (auto _ : state)
        benchmark::DoNotOptimize(s.frame());
    state.counters["items"] = double(s.renderer->drawItems().count());
    report(state);
}
BENCHMARK(BM_MeshPassCullAndBuild)->Unit(benchmark::kMicrosecond);

void BM_PlainBoxFrustumLoop(benchmark::State& state)
{
    Scene& s = scene();
    // These are the planes and records that the last frame() left behind. No frame runs inside the
    // loop below, so reading them once is enough.
    const kj::Plane* casters = s.renderer->casterPlanes();
    const int32_t casterCount = s.renderer->casterPlaneCount();
    const kj::Array<InstanceCullRecord>& records = s.renderer->slotCullRecords();
    for (auto _ : state) {
        int32_t drawn = 0;
        for (const InstanceCullRecord& record : records) {
            if (outside(casters, casterCount, record.corners))
                continue;
            // Counts pairs of box and cascade, as frame() does, so one box adds up to 4.
            for (int32_t c = 0; c < kCascades; ++c)
                drawn += outside(s.cascadePlanes[c], 6, record.corners) ? 0 : 1;
        }
        benchmark::DoNotOptimize(drawn);
    }
    report(state);
}
BENCHMARK(BM_PlainBoxFrustumLoop)->Unit(benchmark::kMicrosecond);

} // namespace
