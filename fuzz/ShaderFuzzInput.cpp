/*
 * Feeds the same text to three readers in turn: shader source preparation, the sampler state
 * parser and the buffer reference parser. Each has its own try block, so a refusal by one does not
 * keep the text from the others. Two small reflected structs are registered here so that shader
 * text can name them as buffers, as the seed does.
 */
#include "FuzzSeed.h"
#include "ShaderFuzzInput.h"

#include "engine/core/Exception.h"
#include "engine/reflection/Reflect.h"
#include "engine/render/VertexLayout.h"
#include "engine/shader/SamplerState.h"
#include "engine/shader/ShaderSource.h"

#include <string>

namespace kj::fuzz {

// The field gap is left out of the registration below, so the reflected fields scale and tint are
// not adjacent in memory.
struct FuzzUniforms {
    float scale = 0;
    float gap = 0;
    Vector4<float> tint{0, 0, 0, 0};
};

// Here too gap is unregistered: diffuse is given 0 and cube 2, which leaves 1 unused between them.
struct FuzzTextures {
    uint64_t diffuse = 0;
    uint64_t gap = 0;
    uint64_t cube = 0;
};

} // namespace kj::fuzz

KJ_DECLARE_CLASS(kj::fuzz::FuzzUniforms);
KJ_DECLARE_CLASS(kj::fuzz::FuzzTextures);
KJ_REGISTER_CLASS(kj::fuzz::FuzzUniforms, kj::RTTINoParent, KJ_FIELD(scale, new kj::ReflectUniform("u_scale")),
                  KJ_FIELD(tint, new kj::ReflectUniform("u_tint")));
KJ_REGISTER_CLASS(kj::fuzz::FuzzTextures, kj::RTTINoParent, KJ_FIELD(diffuse, new kj::ReflectResource("u_diffuse", 0)),
                  KJ_FIELD(cube, new kj::ReflectResource("u_cube", 2)));

namespace kj::fuzz {

void runShaderInput(const uint8_t* data, std::size_t size)
{
    // The copy adds the terminating zero that the readers need. They get it through c_str(), so an
    // input with a zero byte in the middle is cut there.
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        ShaderSourceEntry entry;
        entry.name = "FuzzPS";
        entry.type = ShaderType::Pixel;
        entry.path = "Effects/Fuzz.kjfx";
        entry.source = text.c_str();
        Array<ShaderUniformBinding> uniforms;
        Array<ShaderResourceBindingSet> resources;
        Array<SamplerStateDesc> samplers;
        ShaderPrintOptions options;
        Array<String> defines;
        defines.append(String("FUZZ 1"));
        prepareShaderSource(entry, defines, uniforms, resources, samplers, options);
    } catch (const ParseError&) {
    } catch (const CompileError&) {
    }
    try {
        // Only ParseError is accepted from the two parsers; a CompileError from either would
        // escape, unlike in the preparation above.
        SamplerStateParser parser;
        parser.parse("fuzz", text.c_str());
    } catch (const ParseError&) {
    }
    try {
        BufferReferenceParser parser;
        parser.parse("fuzz", text.c_str());
    } catch (const ParseError&) {
    }
}

void writeShaderSeeds(const char* folder)
{
    writeSeed(folder, "effect", "KJ_PRAGMA \"print asm\"\nuniformbuffer FuzzUniforms;\nresourcebuffer FuzzTextures;\n"
                                "texturebuffer FuzzUniforms;\ntypebuffer FuzzUniforms;\n"
                                "SamplerComparisonState shadow\n{\n  Filter = COMPARISON_ANISOTROPIC;\n"
                                "  BorderColor = (0, 0, 0);\n  MaxAnisotropy = 4;\n};\n"
                                "float4 main() : SV_Target { return u_tint; }\n");
}

} // namespace kj::fuzz
