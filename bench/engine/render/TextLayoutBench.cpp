// Laying out 10,000 characters per frame in the game's own font (100 wrapped, centred texts of
// 100 characters into one text buffer, then measuring them), with the engine allocator's count
// of allocations per frame once the layout's line lists have grown: the target is none.
#include "engine/core/Memory.h"
#include "engine/render/Font.h"
#include "engine/render/TextLayout.h"

#include "SampleTexts.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int kTexts = 100;
constexpr int kCharacters = 100;

std::vector<std::string> texts()
{
    return bench::sampleTexts(kTexts, kCharacters);
}

void BM_LayOutTenThousandCharacters(benchmark::State& state)
{
    const std::string dir = KJ_FONT_DATA_DIR;
    // The page has a null first argument and no renderer is started here, so the layout is timed
    // without a graphics context.
    kj::SharedPtr<kj::SubTexture2D> page = kj::makeShared<kj::SubTexture2D>(
        nullptr, kj::String("Font-AccidentalPresidency"), 1024, 188, kj::Vector4<float>(1.0f, 0.367f, 0.0f, 0.0f));
    kj::Handle<kj::SubTexture2D> glyphs("Font-AccidentalPresidency", kj::SharedPtr<kj::ResourceCell<kj::SubTexture2D>>(
                                                                         new kj::ResourceCell<kj::SubTexture2D>{page}));
    kj::SharedPtr<kj::Font> font = kj::makeFont((dir + "/Font-AccidentalPresidency.fnt").c_str(), glyphs);
    // Without glyphs the loop would time the layout of nothing and report it as fast, so the run
    // ends here with an error.
    if (font->getGlyphs().isEmpty()) {
        state.SkipWithError("the game's font is not baked");
        return;
    }
    Fonter::Params params;
    params.m_font = kj::Handle<kj::Font>("Font-AccidentalPresidency", kj::SharedPtr<kj::ResourceCell<kj::Font>>(
                                                                          new kj::ResourceCell<kj::Font>{font}));
    params.m_fontSize = 28.0f;
    params.m_align = TextAlign::TopCenter;
    std::vector<std::string> lines = texts();
    // Room for one frame at six indices and four vertices a character: 60,000 indices and 40,000
    // vertices.
    TextBuffer buffer(kTexts * kCharacters * 6, kTexts * kCharacters * 4);

    auto frame = [&] {
        // Both counts go back to zero so that every frame refills the same buffer, which has room
        // for one frame only.
        buffer.indexCount = buffer.vertexCount = 0;
        float width = 0.0f;
        for (int i = 0; i < kTexts; ++i) {
            kj::Rect2f box(0.0f, float(i) * 30.0f, 400.0f, 0.0f);
            Fonter::addText(buffer, box, true, params, lines[std::size_t(i)].c_str());
            // The widths are summed and handed to DoNotOptimize below, which keeps the compiler
            // from dropping the measuring.
            width += Fonter::measureText({400.0f, 0.0f}, true, params, lines[std::size_t(i)].c_str()).x;
        }
        benchmark::DoNotOptimize(width);
        benchmark::DoNotOptimize(buffer.vertices.data());
    };
    frame(); // the line lists grow to the largest text
    // Made after the untimed frame, the texts and the buffer, so their allocations stay out of the
    // count.
    kj::AllocationCounter allocations;
    for (auto _ : state)
        frame();
    double frames = double(state.iterations());
    state.counters["engine_allocs_per_frame"] = frames > 0 ? double(allocations.count()) / frames : 0.0;
    // A zero here means that engine_allocs_per_frame says nothing, as allocations could not be
    // counted.
    state.counters["counting"] = kj::allocationCountingAvailable() ? 1 : 0;
    // The counts restart in each frame, so this holds the last frame's quads, not a sum over the
    // run.
    state.counters["quads_per_frame"] = double(buffer.vertexCount / 4);
    state.SetItemsProcessed(state.iterations() * kTexts * kCharacters);
}
BENCHMARK(BM_LayOutTenThousandCharacters)->Unit(benchmark::kMicrosecond);

} // namespace
