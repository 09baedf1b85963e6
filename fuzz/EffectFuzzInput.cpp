/*
 * Hands the input as text to the effect file parser, with the step that makes a program from
 * shader sources replaced by one that returns a null pointer. Grammar, states and defines are
 * exercised without a shader compiler, and a ParseError is an accepted end. A single seed shows
 * the fuzzer the block kinds and both ways of quoting a source.
 */
#include "EffectFuzzInput.h"
#include "FuzzSeed.h"

#include "engine/core/Exception.h"
#include "engine/shader/EffectFile.h"

#include <string>

namespace kj::fuzz {

namespace {

// The grammar and the states; the shader stages are not compiled.
class ParserWithoutPrograms : public EffectFileParser {
public:
    using EffectFileParser::EffectFileParser;

protected:
    // Effects in the table end up with no program, so nothing here may use one after parsing.
    SharedPtr<ShaderProgram> createProgram(const SharedPtr<ShaderSourceEntry>&, const SharedPtr<ShaderSourceEntry>&,
                                           const Array<String>&) override
    {
        return SharedPtr<ShaderProgram>();
    }
};

} // namespace

void runEffectInput(const uint8_t* data, std::size_t size)
{
    // The input has no terminator of its own; the copy supplies one, as the parser gets a plain C
    // string without a length.
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        Array<String> defines;
        defines.append(String("FUZZ 1"));
        ParserWithoutPrograms parser(defines);
        RenderEffectTable effects;
        parser.parseTopLevel(effects, "Effects/Fuzz.kjfx", text.c_str());
    } catch (const ParseError&) {
    }
}

void writeEffectSeeds(const char* folder)
{
    writeSeed(folder, "effect",
              "RasterizerState r { CullMode = NONE  FillMode = WIREFRAME  DepthBias = -1.5  ScissorEnable = TRUE }\n"
              "DepthStencilState d { DepthEnable = TRUE  DepthWriteMask = FALSE  DepthFunc = LESS_EQUAL }\n"
              "BlendState b { BlendEnable [ 0 ] = TRUE  SrcBlend = SRC_ALPHA  DstBlend = INV_SRC_ALPHA\n"
              "               BlendOp = ADD  WriteMask [ 1 ] = 15 }\n"
              "VertexShader vs { Source = \"\"\"float4 main() : SV_Position { return 0; }\"\"\" }\n"
              "PixelShader ps { Source = \"float4 main() : SV_Target { return 1; }\" }\n"
              "ComputeShader cs { Source = \"x\" }\n"
              "RenderEffect Opaque { rasterizerState = r  depthStencilState = d  blendState = b\n"
              "                      vertexShader = vs  pixelShader = ps  defines = [ \"A\" \"B 2\" ] }\n"
              "RenderEffect Compute { computeShader = cs }\n");
}

} // namespace kj::fuzz
