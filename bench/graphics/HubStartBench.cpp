// Starting and shutting down the graphics hub with the game's fifteen effect files on the null
// device: cold (no shader cache files) and warm, with the files loaded in parallel and one after
// another; against glslangValidator and spirv-cross run once per stage on the same prepared
// sources of every effect, in the same run.
#include "engine/app/BackgroundJobQueue.h"
#include "engine/assets/ResourceManager.h"
#include "engine/core/Exception.h"
#include "engine/gpu/null/NullDevice.h"
#include "engine/render/RendererD3D11.h"
#include "engine/shader/EffectFile.h"
#include "engine/shader/ShaderProgram.h"
#include "engine/shader/ShaderSource.h"
#include "game/GameConfig.h"
#include "graphics/GameGraphics.h"

#include "QuietStderr.h"
#include "ShaderToolStages.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string readText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The game's effect files and baked fonts in a data folder of their own, the renderer on the null device, the
// high preset's settings, and the log sent to /dev/null while it lives.
class Fixture {
public:
    explicit Fixture(bool parallel)
    {
        char pattern[] = "/tmp/kj-hub-bench-XXXXXX";
        m_folder = mkdtemp(pattern);
        std::filesystem::copy(KJ_HUB_BENCH_EFFECTS, m_folder + "/Effects", std::filesystem::copy_options::recursive);
        const std::string fonts = m_folder + "/" + m_config.fontDirectory.cStr();
        std::filesystem::create_directories(fonts);
        std::filesystem::copy(KJ_FONT_DATA_DIR, fonts, std::filesystem::copy_options::recursive);
        RendererD3D11::setDeviceFactory([](int32_t width, int32_t height, const char**) -> kj::gpu::Device* {
            return kj::gpu::createNullDevice(uint32_t(width), uint32_t(height));
        });
        RendererD3D11::initialize({64, 64}, 24, 1);
        m_config.dataDirectory = m_folder.c_str();
        m_config.windowSize = {64, 64};
        m_config.graphicsConfig.shaderDefine = "HIGH_QUALITY";
        m_config.graphicsConfig.multiThreadedShaderCompilation = parallel;
        m_quiet.emplace();
    }
    ~Fixture()
    {
        m_quiet.reset();
        m_graphics.reset();
        RendererD3D11::release();
        std::filesystem::remove_all(m_folder);
    }

    const std::string& folder() const { return m_folder; }
    void clearCache() { std::filesystem::remove_all(m_folder + "/Effects/Shaders"); }

    // One start and shutdown; false (with the message kept) when the start fails.
    bool startAndShutDown()
    {
        if (!m_graphics)
            m_graphics = std::make_unique<GameGraphics>();
        try {
            const int32_t result = m_graphics->init(&m_config, &m_queue);
            if (result != 0) {
                m_error = "init returned " + std::to_string(result);
                return false;
            }
            m_graphics->shutdown();
        } catch (const std::exception& error) {
            m_error = error.what();
            return false;
        }
        return true;
    }
    const std::string& error() const { return m_error; }

private:
    std::string m_folder;
    GameConfig m_config;
    BackgroundJobQueue m_queue;
    std::unique_ptr<GameGraphics> m_graphics;
    std::string m_error;
    std::optional<QuietStderr> m_quiet;
};

void run(benchmark::State& state, bool parallel, bool warm)
{
    Fixture fixture(parallel);
    if (warm && !fixture.startAndShutDown()) {
        state.SkipWithError(fixture.error().c_str());
        return;
    }
    for (auto _ : state) {
        if (!warm) {
            state.PauseTiming();
            fixture.clearCache();
            state.ResumeTiming();
        }
        if (!fixture.startAndShutDown()) {
            state.SkipWithError(fixture.error().c_str());
            break;
        }
    }
}

void ColdParallel(benchmark::State& state) { run(state, true, false); }
void ColdSequential(benchmark::State& state) { run(state, false, false); }
void WarmParallel(benchmark::State& state) { run(state, true, true); }
void WarmSequential(benchmark::State& state) { run(state, false, true); }

// Collects every stage an effect file builds, with the defines it builds it with.
class StageCollector : public kj::EffectFileParser {
public:
    struct Stage {
        kj::SharedPtr<kj::ShaderSourceEntry> entry;
        kj::Array<kj::String> defines;
    };
    using kj::EffectFileParser::EffectFileParser;
    std::vector<Stage> stages;

protected:
    kj::SharedPtr<kj::ShaderProgram> createProgram(const kj::SharedPtr<kj::ShaderSourceEntry>& vertexEntry,
                                                   const kj::SharedPtr<kj::ShaderSourceEntry>& pixelEntry,
                                                   const kj::Array<kj::String>& defines) override
    {
        for (const kj::SharedPtr<kj::ShaderSourceEntry>& entry : {vertexEntry, pixelEntry})
            if (entry)
                stages.push_back({entry, defines});
        return kj::SharedPtr<kj::ShaderProgram>();
    }
};


// Every stage of every effect the hub builds, prepared with the hub's define list as the effect
// files give it, through the command-line tools one stage at a time: glslangValidator to SPIR-V
// (HLSL offsets, semantics kept), spirv-cross to GLSL 4.50 with the constant buffers kept as
// blocks. The game's camera block mixes ints and floats, which spirv-cross cannot flatten; the
// hub itself flattens only the blocks that std140 cannot lay out.
void CommandLineTools(benchmark::State& state)
{
    Fixture fixture(false);
    kj::Array<kj::String> defines;
    for (const char* define : {"KJ_FEATURE_LEVEL_11_0", "SPLIT_COUNT 2", "SAO_MIP_COUNT 4", "REPROJECTION_MIP_COUNT 3",
                               "LIGHT_CUTOFF 0.120000", "SCREENSPACE_EFFECTS", "HIGH_QUALITY"})
        defines.append(kj::String(define));
    std::vector<ToolStage> stages;
    for (const char* file : kj::kEffectFileNames) {
        StageCollector collector(defines, kj::String(fixture.folder().c_str()));
        kj::RenderEffectTable effects;
        const std::string text = readText(fixture.folder() + "/" + file);
        try {
            collector.parseTopLevel(effects, file, text.c_str());
        } catch (const kj::Exception& error) {
            state.SkipWithError(error.what());
            return;
        }
        for (const StageCollector::Stage& collected : collector.stages)
            stages.push_back(writePreparedStage(*collected.entry, collected.defines,
                                                fixture.folder() + "/" + std::to_string(stages.size())));
    }
    for (auto _ : state) {
        for (const ToolStage& stage : stages) {
            if (!runCommandLineTools(stage, false)) {
                state.SkipWithError(("the command-line tools failed on " + stage.hlsl).c_str());
                return;
            }
        }
    }
    state.counters["stages"] = double(stages.size());
}

BENCHMARK(ColdParallel)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ColdSequential)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WarmParallel)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WarmSequential)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CommandLineTools)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
