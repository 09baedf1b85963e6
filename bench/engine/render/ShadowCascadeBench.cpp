// Fitting four shadow cascades to a main camera once per frame: the split, the ground cut, the
// clipping of each slice and the light camera fit, with the 60-turn orientation search and
// without it. The camera turns a little every frame so that no two frames fit the same slices.
#include "engine/render/ShadowCascades.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

class FlatGround final : public ShadowGround {
public:
    float getMinHeightInFrustum(const Camera&) const override { return -2.0f; }
};

void FitFourCascades(benchmark::State& state)
{
    const bool orientationFit = state.range(0) != 0;
    PerspectiveCamera camera;
    camera.setPerspective(0, 0, 1280, 720, 0.3f, 300.0f, 70.0f);
    camera.position = {0, 0, 12};
    const FlatGround ground;
    const kj::Vector3<float> light = kj::normalized(kj::Vector3<float>{0.4f, 0.3f, -0.8f});
    OrthographicCamera cameras[4];
    for (OrthographicCamera& c : cameras)
        c.viewport = {0, 0, 2048, 2048};
    float splits[4];
    kj::Vector4<float> sizes[4];
    float yaw = 0.0f;
    for (auto _ : state) {
        yaw += 0.01f;
        camera.target = camera.position + kj::Vector3<float>{std::cos(yaw), std::sin(yaw), -0.35f};
        camera.updateView();
        fitShadowCascades(camera, {-60, -60}, {60, 60}, light, 4, 0.6f, splits, cameras, sizes, -5.0f, 60.0f,
                          orientationFit, &ground);
        benchmark::DoNotOptimize(sizes);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(FitFourCascades)->Arg(1)->Arg(0)->ArgName("orientationFit")->Unit(benchmark::kMicrosecond);

} // namespace
