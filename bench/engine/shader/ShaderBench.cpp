// Preparing and building the programs of a 15-effect set (vertex and pixel stages) on the null
// device: cold (no cache files) and with a warm cache; against glslangValidator and spirv-cross
// run once per stage on the same prepared sources, in the same run. Timed in real time, the time a
// player waits (the tools' own processes are outside this process's CPU time).
#include "engine/core/Exception.h"
#include "engine/gpu/null/NullDevice.h"
#include "engine/render/RendererD3D11.h"
#include "engine/shader/ShaderProgram.h"

#include "QuietStderr.h"
#include "ShaderToolStages.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const kEffects[] = {"Sprite",  "Font",    "MeshLit",     "MeshNormalMapped", "SkinnedMesh",
                                "Terrain", "Water",   "Sky",         "ShadowDepth",      "DeferredDirectional",
                                "DeferredPoint", "Tonemap", "Blur",  "Particles",        "DebugLines"};

std::string readText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

struct Effect {
    kj::SharedPtr<kj::ShaderSourceEntry> vertex;
    kj::SharedPtr<kj::ShaderSourceEntry> pixel;
};

// The effect set in a data folder of its own, the renderer on the null device, and the log sent
// to /dev/null while it lives (the log's cost stays in the figures).
class Fixture {
public:
    Fixture()
    {
        char pattern[] = "/tmp/kj-shader-bench-XXXXXX";
        m_folder = mkdtemp(pattern);
        std::filesystem::create_directories(m_folder + "/Effects");
        for (const char* name : kEffects) {
            Effect effect;
            const std::string path = std::string("Effects/") + name + ".kjfx";
            std::ofstream(m_folder + "/" + path) << "effect";
            effect.vertex = entry("main_vs", kj::ShaderType::Vertex, path, name, ".vs.hlsl");
            effect.pixel = entry("main_ps", kj::ShaderType::Pixel, path, name, ".ps.hlsl");
            m_effects.push_back(effect);
        }
        RendererD3D11::setDeviceFactory([](int32_t width, int32_t height, const char**) -> kj::gpu::Device* {
            return kj::gpu::createNullDevice(uint32_t(width), uint32_t(height));
        });
        RendererD3D11::initialize({64, 64}, 0, 1);
        m_quiet.emplace();
    }
    ~Fixture()
    {
        m_quiet.reset();
        RendererD3D11::release();
        std::filesystem::remove_all(m_folder);
    }

    const std::string& folder() const { return m_folder; }
    const std::vector<Effect>& effects() const { return m_effects; }

    void clearCache() { std::filesystem::remove_all(m_folder + "/Effects/Shaders"); }

    // Builds every program with a fresh cache object; false when one fails.
    bool buildAll()
    {
        kj::ShaderCacheD3D11 cache(kj::String(m_folder.c_str()));
        try {
            for (const Effect& effect : m_effects) {
                kj::ShaderProgramD3D11 program(effect.vertex, effect.pixel, kj::Array<kj::String>(), cache);
                benchmark::DoNotOptimize(program.vertexShader);
            }
        } catch (const kj::Exception& error) {
            m_error = error.what();
            return false;
        }
        return true;
    }
    const std::string& error() const { return m_error; }

private:
    static kj::SharedPtr<kj::ShaderSourceEntry> entry(const char* entryName, kj::ShaderType type,
                                                      const std::string& path, const char* name, const char* suffix)
    {
        auto result = kj::makeShared<kj::ShaderSourceEntry>();
        result->name = entryName;
        result->type = type;
        result->path = path.c_str();
        result->source = readText(std::string(KJ_SHADER_BENCH_EFFECTS) + "/" + name + suffix).c_str();
        return result;
    }

    std::string m_folder;
    std::vector<Effect> m_effects;
    std::string m_error;
    std::optional<QuietStderr> m_quiet;
};

void ColdNoCache(benchmark::State& state)
{
    Fixture fixture;
    for (auto _ : state) {
        state.PauseTiming();
        fixture.clearCache();
        state.ResumeTiming();
        if (!fixture.buildAll()) {
            state.SkipWithError(fixture.error().c_str());
            break;
        }
    }
    state.counters["stages"] = 30;
}

void WarmCache(benchmark::State& state)
{
    Fixture fixture;
    if (!fixture.buildAll()) {
        state.SkipWithError(fixture.error().c_str());
        return;
    }
    for (auto _ : state)
        if (!fixture.buildAll()) {
            state.SkipWithError(fixture.error().c_str());
            break;
        }
    state.counters["stages"] = 30;
}


// The same prepared HLSL through the command-line tools: glslangValidator to SPIR-V (HLSL
// offsets, semantics kept, legalised as the library path does), spirv-cross to GLSL 4.50 with
// its constant buffers flattened (some of the set have layouts std140 cannot express).
void CommandLineTools(benchmark::State& state)
{
    Fixture fixture;
    std::vector<ToolStage> stages;
    for (const Effect& effect : fixture.effects())
        for (const kj::SharedPtr<kj::ShaderSourceEntry>& entry : {effect.vertex, effect.pixel})
            stages.push_back(writePreparedStage(*entry, kj::Array<kj::String>(),
                                                fixture.folder() + "/" + std::to_string(stages.size())));
    for (auto _ : state) {
        for (const ToolStage& stage : stages) {
            if (!runCommandLineTools(stage)) {
                state.SkipWithError(("the command-line tools failed on " + stage.hlsl).c_str());
                return;
            }
        }
    }
    state.counters["stages"] = 30;
}

BENCHMARK(ColdNoCache)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WarmCache)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CommandLineTools)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
