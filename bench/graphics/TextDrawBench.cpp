// Laying out and drawing 10,000 characters per frame through the graphics hub on the engine's
// OpenGL device (llvmpipe): four passes, each of 25 texts of 100 characters written into the
// current font's text mesh with drawText and drawn by the pass's flush (a mesh holds 4,096
// glyphs, so one pass could not take them all), then glFinish. Counted: the engine allocator's
// allocations per frame in the steady state (the target is none).
#include "engine/core/Memory.h"
#include "engine/render/Camera.h"
#include "engine/render/TextMesh.h"

#include "HubBenchSupport.h"
#include "SampleTexts.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <string>
#include <vector>

namespace {

constexpr int kPasses = 4;
constexpr int kTextsPerPass = 25;
constexpr int kCharacters = 100;
constexpr int kTarget = 512;

std::vector<std::string> texts()
{
    return bench::sampleTexts(kTextsPerPass * kPasses, kCharacters);
}

void BM_LayOutAndDrawTenThousandCharacters(benchmark::State& state)
{
    Hub hub;
    if (const std::string error = hub.start(kTarget); !error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    GameGraphics& g = hub.graphics();
    ScreenCamera camera;
    camera.setViewport(0, 0, kTarget, kTarget);
    g.setCamera(camera);
    g.textParams().m_fontSize = 18.0f;
    const std::vector<std::string> lines = texts();
    int32_t quads = 0;

    auto frame = [&] {
        g.clearColorTargets();
        quads = 0;
        for (int pass = 0; pass < kPasses; ++pass) {
            for (int i = 0; i < kTextsPerPass; ++i)
                g.drawText(4.0f, float(i) * 20.0f, lines[std::size_t(pass * kTextsPerPass + i)].c_str());
            quads += g.fontMesh(g.currentFontIndex())->vertexCount / 4;
            g.flush();
        }
        glFinish();
    };
    frame(); // the layout's line lists and the renderer's binding lists grow once
    kj::AllocationCounter allocations;
    for (auto _ : state)
        frame();
    const double frames = double(state.iterations());
    state.counters["engine_allocs_per_frame"] = frames > 0 ? double(allocations.count()) / frames : 0.0;
    state.counters["counting"] = kj::allocationCountingAvailable() ? 1 : 0;
    state.counters["quads_per_frame"] = double(quads);
    state.SetItemsProcessed(state.iterations() * kPasses * kTextsPerPass * kCharacters);
}
BENCHMARK(BM_LayOutAndDrawTenThousandCharacters)->Unit(benchmark::kMicrosecond);

} // namespace
