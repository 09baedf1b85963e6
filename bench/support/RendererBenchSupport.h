#pragma once
// The renderer on the OpenGL device for the drawing benchmarks, a data folder with the one effect
// file their shader entries name, and those entries.
#include "engine/core/SharedPtr.h"
#include "engine/gpu/gl/GlDevice.h"
#include "engine/render/RendererD3D11.h"
#include "engine/shader/ShaderSource.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

// A 64 x 64 back buffer on the OpenGL device; false (the benchmark skipped) without one.
inline bool startRenderer(benchmark::State& state)
{
    RendererD3D11::setDeviceFactory(&kj::gpu::createGlDevice);
    if (const char* error = RendererD3D11::initialize({64, 64}, 24, 1)) {
        RendererD3D11::release();
        state.SkipWithError(error);
        return false;
    }
    return true;
}

// A fresh folder holding "Effects/Bench.kjfx"; empty when none could be made.
inline std::string makeDataFolder()
{
    char pattern[] = "/tmp/kj-bench-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made)
        return std::string();
    std::filesystem::create_directories(std::string(made) + "/Effects");
    if (FILE* file = std::fopen((std::string(made) + "/Effects/Bench.kjfx").c_str(), "w")) {
        std::fputs("effect", file);
        std::fclose(file);
    }
    return made;
}

// A shader entry of "Effects/Bench.kjfx".
inline kj::SharedPtr<kj::ShaderSourceEntry> entry(const char* name, kj::ShaderType type, const char* source)
{
    auto made = kj::makeShared<kj::ShaderSourceEntry>();
    made->name = name;
    made->type = type;
    made->path = "Effects/Bench.kjfx";
    made->source = source;
    return made;
}
