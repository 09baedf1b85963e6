#pragma once
// The command-line yardstick of the shader benchmarks: a stage prepared as the library path
// prepares it and written out as HLSL, then glslangValidator to SPIR-V (HLSL offsets, semantics
// kept) and spirv-cross to GLSL 4.50, with its constant buffers flattened unless told not to.
#include "engine/shader/ShaderSource.h"

#include "RunQuietly.h"

#include <fstream>
#include <string>
#include <vector>

// A stage's files: the prepared HLSL, the SPIR-V and GLSL the tools write, and glslang's stage name.
struct ToolStage {
    std::string hlsl, spirv, glsl, stage;
};

// Prepares entry with defines and writes it to base + ".hlsl".
inline ToolStage writePreparedStage(const kj::ShaderSourceEntry& entry, const kj::Array<kj::String>& defines,
                                    const std::string& base)
{
    kj::Array<kj::ShaderUniformBinding> uniforms;
    kj::Array<kj::ShaderResourceBindingSet> resources;
    kj::Array<kj::SamplerStateDesc> samplers;
    kj::ShaderPrintOptions options;
    const kj::String prepared = kj::prepareShaderSource(entry, defines, uniforms, resources, samplers, options);
    std::ofstream(base + ".hlsl") << prepared.cStr();
    return {base + ".hlsl", base + ".spv", base + ".glsl", entry.type == kj::ShaderType::Vertex ? "vert" : "frag"};
}

// Both tools on stage; false when either fails. spirv-cross flattens no block whose members
// mix ints and floats ("All basic types in a flattened block must be the same").
inline bool runCommandLineTools(const ToolStage& stage, bool flattenBlocks = true)
{
    if (!runQuietly({"glslangValidator", "-D", "-V", "-S", stage.stage, "-e", "main", "--hlsl-offsets",
                     "--hlsl-iomap", "-fhlsl_functionality1", "--auto-map-bindings", "--auto-map-locations", "-o",
                     stage.spirv, stage.hlsl}))
        return false;
    std::vector<std::string> crossArguments = {"spirv-cross", stage.spirv, "--version", "450", "--no-es",
                                               "--separate-shader-objects", "--output", stage.glsl};
    if (flattenBlocks)
        crossArguments.push_back("--flatten-ubo");
    return runQuietly(crossArguments);
}
