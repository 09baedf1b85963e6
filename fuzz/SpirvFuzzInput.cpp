/*
 * Reads the input as a shader cache file in two ways, without and with stored GLSL, then wraps the
 * raw bytes as words in a freshly encoded cache file and decodes that. Words accepted on any of
 * these paths go to the same consumer, which translates, reflects and disassembles them. The seeds
 * are compiled from small HLSL shaders and encoded with the same cache encoder.
 */
#include "FuzzSeed.h"
#include "SpirvFuzzInput.h"

#include "engine/core/Array.h"
#include "engine/core/String.h"
#include "engine/shader/ShaderCompiler.h"

#include <cstring>
#include <vector>

namespace kj::fuzz {

namespace {

// What a stage built from cached code does with it: both stages' translation and the listings.
void useCachedCode(const Array<uint32_t>& words)
{
    // The stage the words were made for is not known here, so both are tried. A failed translation
    // is a normal result and is ignored.
    for (gpu::ShaderStage stage : {gpu::ShaderStage::Vertex, gpu::ShaderStage::Pixel}) {
        GlslShader glsl;
        String error;
        translateToGlsl(words.data(), words.size(), stage, glsl, error);
    }
    reflectSpirvInputs(words.data(), words.size());
    reflectSpirvBuffers(words.data(), words.size());
    disassembleSpirv(words.data(), words.size());
}

} // namespace

void runSpirvInput(const uint8_t* data, std::size_t size)
{
    Array<uint32_t> words;
    String error;
    if (decodeShaderCache(data, int64_t(size), words, error))
        useCachedCode(words);
    // As a warm start reads it: the stored GLSL, and the words only once they are validated.
    GlslShader glsl;
    bool hasGlsl = false;
    // The order of the conditions matters: validateSpirv runs only when the file decoded and
    // carried GLSL, and a failure there keeps the words from being used.
    if (decodeShaderCache(data, int64_t(size), words, glsl, hasGlsl, error) &&
        (!hasGlsl || validateSpirv(words.data(), words.size(), error)))
        useCachedCode(words);

    // Leftover bytes are dropped: an input of 10 bytes gives 2 words.
    std::vector<uint32_t> bare(size / 4);
    // Copied rather than cast, since the input need not be aligned for uint32_t. An empty vector
    // may have a null data pointer, so it skips the copy.
    if (!bare.empty())
        std::memcpy(bare.data(), data, bare.size() * 4);
    // Random bytes would rarely match a checksum, so encoding them here lets mutations reach what
    // lies behind it.
    const Array<uint32_t> sealed = encodeShaderCache(bare.data(), int32_t(bare.size()));
    // The decoder takes a size in bytes while the array counts words, hence the factor of 4,
    // applied after widening to 64 bits.
    if (decodeShaderCache(sealed.data(), int64_t(sealed.size()) * 4, words, error))
        useCachedCode(words);
}

void writeSpirvSeeds(const char* folder)
{
    // The pixel source exercises constant buffer packing: a[0] is at byte 0, a[1] at 16, b at 20
    // and m starts a new register at 32.
    struct Seed {
        const char* name;
        const char* profile;
        const char* source;
    } seeds[] = {
        {"vertex", "vs_5_0",
         "cbuffer Camera : register(b0) { float4x4 u_viewProjection; float3 u_position; float u_time; }\n"
         "struct VsOut { float4 position : SV_Position; float2 uv : TEXCOORD0; float4 color : COLOR0; };\n"
         "VsOut main(float4 position : POSITION, float2 uv : TEXCOORD0)\n"
         "{ VsOut o; o.position = mul(u_viewProjection, position); o.uv = uv; o.color = float4(u_position, u_time); "
         "return o; }\n"},
        {"pixel", "ps_5_0",
         "cbuffer Packed : register(b2) { float a[2]; float b; float3x3 m; }\n"
         "tbuffer Lights : register(t4) { float4 u_lights[4]; }\n"
         "Texture2D colorMap : register(t1);\nBuffer<float4> ramp : register(t6);\n"
         "SamplerState linearSampler : register(s2);\n"
         "float4 main(float4 p : SV_Position, float2 uv : TEXCOORD0) : SV_Target0\n"
         "{ return colorMap.Sample(linearSampler, uv) * u_lights[1] + ramp.Load(2) + a[1] + b + m[1].xyzz; }\n"},
    };
    for (const Seed& seed : seeds) {
        Array<uint32_t> words;
        String messages;
        // A shader that does not compile is skipped without an error, so the folder may end up
        // with fewer seeds.
        if (!compileHlsl(seed.source, int32_t(std::strlen(seed.source)), seed.name, "", seed.profile, words, messages))
            continue;
        const Array<uint32_t> file = encodeShaderCache(words.data(), words.size());
        writeSeed(folder, String::format("%s.shaderbinary", seed.name).cStr(), file.data(), file.size() * 4);
        GlslShader glsl;
        // The first letter of the profile selects the stage: "vs_5_0" is vertex, "ps_5_0" is
        // pixel.
        const gpu::ShaderStage stage = seed.profile[0] == 'v' ? gpu::ShaderStage::Vertex : gpu::ShaderStage::Pixel;
        if (!translateToGlsl(words.data(), words.size(), stage, glsl, messages))
            continue;
        // The same words with their GLSL attached give a second seed, which leads to the hasGlsl
        // path. The plain file is already written, so a failed translation loses only this one.
        const Array<uint32_t> warm = encodeShaderCache(words.data(), words.size(), &glsl);
        writeSeed(folder, String::format("%s-with-glsl.shaderbinary", seed.name).cStr(), warm.data(), warm.size() * 4);
    }
}

} // namespace kj::fuzz
