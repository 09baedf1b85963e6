/*
 * Checks how a shader source is rewritten as HLSL text and what is recorded on the way: uniform
 * bindings, resource bindings, sampler descriptions and print options. The small structs at the
 * top are registered with reflection, and the sources name them without their namespace, so member
 * offsets decide the padding and registers in the expected strings. The PrepareShaderSource tests
 * go through one helper, which runs kj::prepareShaderSource on a fresh entry and returns the text
 * together with its outputs. The last test calls the HLSL type lookups directly. A changed struct
 * layout or registration therefore shows up in several tests at once.
 */
#include "engine/shader/ShaderSource.h"

#include "engine/math/Matrix.h"
#include "engine/math/VectorReflection.h"
#include "engine/reflection/Reflect.h"
#include "engine/render/VertexLayout.h"
#include "support/CaptureSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace kjtest {

// lightDir fills bytes 0 to 11, the unreflected float 12 to 15, and intensity starts at 16, so the
// generated cbuffer needs exactly one padding float between the two uniforms.
struct LightUniforms {
    kj::Vector3<float> lightDir{0, 0, 0};
    float unreflected = 0; // a gap of one float in the reflected layout
    float intensity = 0;
};

// The offsets are 0 for shadowMap and 8 for noise; the bindings report them as fieldOffset.
struct LightTextures {
    uint64_t shadowMap = 0;
    uint64_t noise = 0;
};

// An array member, a gap of 8 bytes, a member without a uniform name and every table type.
struct MixedUniforms {
    // lights covers bytes 0 to 63 and single 64 to 79. The first keeps its [4] in the generated
    // text, while an array of one element is written as a plain float4.
    kj::Vector4<float> lights[4];
    kj::Vector4<float> single[1];
    float gapStart = 0;
    // Has no registration entry, so reflection sees only a hole between gapStart and tail, and
    // each of the two floats has to come back as a padding member.
    float gap[2] = {0, 0};
    float tail = 0;
    int32_t untagged = 0;
    kj::Matrix44 world;
};

// A texture, a gap of one 8-byte slot and a member that is no resource.
struct GappedTextures {
    uint64_t first = 0;
    // Has no registration entry either; its 8 bytes still use up texture registers, which moves
    // cube further back.
    uint64_t skipped = 0;
    uint64_t cube = 0;
    int32_t notResource = 0;
};

// A single tagged float4, which lets the same struct serve as a typebuffer, where the uniform
// gives the element type, and as a texturebuffer.
struct InstanceData {
    kj::Vector4<float> transform{0, 0, 0, 0};
};

} // namespace kjtest

KJ_DECLARE_CLASS(kjtest::LightUniforms);
KJ_DECLARE_CLASS(kjtest::LightTextures);
KJ_DECLARE_CLASS(kjtest::MixedUniforms);
KJ_DECLARE_CLASS(kjtest::GappedTextures);
KJ_DECLARE_CLASS(kjtest::InstanceData);
// unreflected has no entry here, and that alone makes it a gap: registered with a uniform name, it
// would take the place of __pad0 in the expected text.
KJ_REGISTER_CLASS(kjtest::LightUniforms, kj::RTTINoParent, KJ_FIELD(lightDir, new kj::ReflectUniform("u_lightDir")),
                  KJ_FIELD(intensity, new kj::ReflectUniform("u_intensity")));
// noise is registered before shadowMap although it lies behind it in memory. The tests expect
// shadowMap on t0 and noise on t1, so they pin that registers follow the field offset and not the
// order of registration.
KJ_REGISTER_CLASS(kjtest::LightTextures, kj::RTTINoParent, KJ_FIELD(noise, new kj::ReflectResource("u_noise", 0)),
                  KJ_FIELD(shadowMap, new kj::ReflectResource("u_shadowMap", 0)));
// untagged is registered without a uniform name. Unlike gap it is visible to reflection, so it is
// logged as a non-uniform field and gets no member in the cbuffer.
KJ_REGISTER_CLASS(kjtest::MixedUniforms, kj::RTTINoParent, KJ_FIELD(lights, new kj::ReflectUniform("u_lights")),
                  KJ_FIELD(single, new kj::ReflectUniform("u_single")),
                  KJ_FIELD(gapStart, new kj::ReflectUniform("u_gapStart")),
                  KJ_FIELD(tail, new kj::ReflectUniform("u_tail")), KJ_FIELD(untagged),
                  KJ_FIELD(world, new kj::ReflectUniform("u_world")));
// The second argument of ReflectResource comes back as resourceKind and picks the HLSL type: 0
// gives Texture2D, 1 Texture2DArray and 2 TextureCube.
KJ_REGISTER_CLASS(kjtest::GappedTextures, kj::RTTINoParent, KJ_FIELD(first, new kj::ReflectResource("u_first", 1)),
                  KJ_FIELD(cube, new kj::ReflectResource("u_cube", 2)), KJ_FIELD(notResource));
KJ_REGISTER_CLASS(kjtest::InstanceData, kj::RTTINoParent,
                  KJ_FIELD(transform, new kj::ReflectUniform("u_transform")));

namespace {

struct Prepared {
    std::string text;
    kj::Array<kj::ShaderUniformBinding> uniforms;
    kj::Array<kj::ShaderResourceBindingSet> resources;
    kj::Array<kj::SamplerStateDesc> samplers;
    kj::ShaderPrintOptions options;
};

// The name and path are fixed because the expected messages contain them, as in
// "Effects/Light.kjfx:LightPS:1". Each call starts with empty arrays, so a test can compare two
// calls without one adding to the other's results.
Prepared prepare(const char* source, std::initializer_list<const char*> defines = {},
                 kj::ShaderType type = kj::ShaderType::Pixel)
{
    kj::ShaderSourceEntry entry;
    entry.name = "LightPS";
    entry.type = type;
    entry.path = "Effects/Light.kjfx";
    entry.source = source;
    kj::Array<kj::String> defineList;
    for (const char* define : defines)
        defineList.append(kj::String(define));
    Prepared prepared;
    // The characters are copied into a std::string within this statement, so the result does not
    // depend on how long the returned string lives.
    prepared.text = kj::prepareShaderSource(entry, defineList, prepared.uniforms, prepared.resources,
                                            prepared.samplers, prepared.options)
                        .cStr();
    return prepared;
}

// Compares one binding with a count fixed at 1. registerIndex is the t register and fieldOffset
// the byte offset in the struct; they need not run in step, as a gap or an earlier buffer shifts
// only the register.
void expectBinding(const kj::ShaderResourceBinding& binding, const char* name, int32_t registerIndex,
                   int32_t kind, int32_t fieldOffset)
{
    EXPECT_EQ(binding.name, name);
    EXPECT_EQ(binding.registerIndex, registerIndex);
    EXPECT_EQ(binding.resourceKind, kind);
    EXPECT_EQ(binding.count, 1);
    EXPECT_EQ(binding.fieldOffset, fieldOffset);
}

TEST(PrepareShaderSource, WorkedExample)
{
    // Mixes "\r\n" and "\n", and leaves the last line without a line feed. The defines come first,
    // one line each, and "QUALITY 2" passes through as name and value. Each buffer reference is
    // replaced within its own line, so the lines around it keep their order.
    Prepared p = prepare("uniformbuffer LightUniforms;\r\n"
                         "float4 main() : SV_Target\r\n"
                         "resourcebuffer LightTextures;\n"
                         "{ return u_intensity; }",
                         {"SHADOWS", "QUALITY 2"});
    EXPECT_EQ(p.text, "#define SHADOWS\n"
                      "#define QUALITY 2\n"
                      "cbuffer LightUniforms  : register(b0) { float3 u_lightDir;  float __pad0; "
                      "float u_intensity;  } \n"
                      "float4 main() : SV_Target\n"
                      "Texture2D u_shadowMap : register(t0); Texture2D u_noise : register(t1); \n"
                      "{ return u_intensity; }\n");
    ASSERT_EQ(p.uniforms.size(), 1);
    EXPECT_EQ(p.uniforms[0].type, kj::typeOf<kjtest::LightUniforms>());
    EXPECT_EQ(p.uniforms[0].registerIndex, 0);
    ASSERT_EQ(p.resources.size(), 1);
    EXPECT_EQ(p.resources[0].type, kj::typeOf<kjtest::LightTextures>());
    ASSERT_EQ(p.resources[0].bindings.size(), 2);
    // b and t registers are counted separately: the textures start at t0 although the cbuffer
    // already holds b0.
    expectBinding(p.resources[0].bindings[0], "u_shadowMap", 0, 0, 0);
    expectBinding(p.resources[0].bindings[1], "u_noise", 1, 0, 8);
}

TEST(PrepareShaderSource, PlainSourceOnlyLosesCarriageReturns)
{
    // Each line is written back with "\n", also the last one, so even an empty source gives one
    // line feed.
    EXPECT_EQ(prepare("float4 a;\r\nfloat4 b;").text, "float4 a;\nfloat4 b;\n");
    EXPECT_EQ(prepare("").text, "\n");
    // Splitting at every line feed keeps the empty line after a final one.
    EXPECT_EQ(prepare("x\n", {"A"}).text, "#define A\nx\n\n");
}

TEST(PrepareShaderSource, Pragmas)
{
    using kj::ShaderPrintOptions;
    struct Case {
        const char* line;
        bool ShaderPrintOptions::*flag;
    };
    const Case cases[] = {
        {"KJ_PRAGMA \"print source\"", &ShaderPrintOptions::printSource},
        {"KJ_PRAGMA \"print raw source\"", &ShaderPrintOptions::printRawSource},
        {"  KJ_PRAGMA \"print asm\" // listing", &ShaderPrintOptions::printAsm},
        {"KJ_PRAGMA \"print layout\"", &ShaderPrintOptions::printLayout},
        {"KJ_PRAGMA \"print buffers\"", &ShaderPrintOptions::printBuffers},
    };
    bool ShaderPrintOptions::*all[] = {&ShaderPrintOptions::printSource, &ShaderPrintOptions::printRawSource,
                                       &ShaderPrintOptions::printAsm, &ShaderPrintOptions::printLayout,
                                       &ShaderPrintOptions::printBuffers};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Prepared p = prepare((std::string("a\n") + c.line + "\nb").c_str());
        EXPECT_EQ(p.text, "a\n\nb\n");
        // Comparing the member pointers makes the expected value true for the case's own flag and
        // false for the other four.
        for (bool ShaderPrintOptions::*flag : all)
            EXPECT_EQ(p.options.*flag, flag == c.flag);
    }
}

TEST(PrepareShaderSource, UnknownAndMalformedPragmasAreLoggedAndBlanked)
{
    kjtest::StderrCapture capture;
    // Three different failures: an unknown operation, a missing closing quote and no operation at
    // all. None of them throws; each leaves an empty line, so x stays on the fourth.
    Prepared p = prepare("KJ_PRAGMA \"print everything\"\nKJ_PRAGMA \"print asm\nKJ_PRAGMA\nx");
    std::string log = capture.take();
    EXPECT_EQ(p.text, "\n\n\nx\n");
    EXPECT_FALSE(p.options.printAsm);
    // The line number at the end of the location counts from 0. The bytes C2 B4 are the UTF-8
    // acute accent, which closes the quotation that a backtick opens, and the search compares them
    // byte for byte.
    EXPECT_NE(log.find("D3D11: Unknown KJ_PRAGMA operation \"print everything\" in Effects/Light.kjfx:LightPS:0\n"
                       "Syntax is `KJ_PRAGMA \"operation\"\xC2\xB4, where operation:\n print source\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("D3D11: Malformed KJ_PRAGMA statement in Effects/Light.kjfx:LightPS:1."), std::string::npos);
    EXPECT_NE(log.find("D3D11: Malformed KJ_PRAGMA statement in Effects/Light.kjfx:LightPS:2."), std::string::npos);
}

TEST(PrepareShaderSource, SamplerBlocks)
{
    // Two blocks, a buffer reference and a plain declaration. The blocks get s0 and s1 in source
    // order, and the reference after them must still be replaced on its own line.
    Prepared p = prepare("SamplerState linearWrap\n"
                         "{\n"
                         "    Filter = MIN_MAG_MIP_POINT;\n"
                         "};\n"
                         "SamplerComparisonState shadow\r\n"
                         "{ ComparisonFunc = LESS;\n"
                         "};\n"
                         "uniformbuffer LightUniforms;\n"
                         "SamplerState plain : register(s7);");
    // HLSL receives only the declaration with its register; the lines of the block stay as
    // comments, so the line count does not change.
    EXPECT_EQ(p.text, "SamplerState linearWrap : register(s0);\n"
                      "// {\n"
                      "//     Filter = MIN_MAG_MIP_POINT;\n"
                      "// };\n"
                      "SamplerComparisonState shadow : register(s1);\n"
                      "// { ComparisonFunc = LESS;\n"
                      "// };\n"
                      "cbuffer LightUniforms  : register(b0) { float3 u_lightDir;  float __pad0; "
                      "float u_intensity;  } \n"
                      "SamplerState plain : register(s7);\n");
    // plain names its register itself and opens no block, so it is neither renumbered nor
    // described.
    ASSERT_EQ(p.samplers.size(), 2);
    EXPECT_EQ(p.samplers[0].name, "linearWrap");
    EXPECT_EQ(p.samplers[0].slot, 0);
    EXPECT_EQ(p.samplers[0].filter, kj::FilterMode::Nearest);
    EXPECT_EQ(p.samplers[1].name, "shadow");
    EXPECT_EQ(p.samplers[1].slot, 1);
    EXPECT_EQ(p.samplers[1].comparisonFunc, kj::CompareFunc::Less);
    EXPECT_TRUE(p.samplers[1].comparison);
}

// Every layout of one block gives the same sampler, keeps the line count and leaves the code after
// it where it was.
TEST(PrepareShaderSource, SamplerBlockLayouts)
{
    // The harder layouts put the name on the line after the keyword, the final ";" on a line of
    // its own, or a "}" inside a comment, which must not end the block.
    const char* const layouts[] = {
        "SamplerState s\n{\n    Filter = MIN_MAG_MIP_POINT;\n    AddressU = WRAP; AddressV = MIRROR;\n};",
        "SamplerState s { Filter = MIN_MAG_MIP_POINT; AddressU = WRAP; AddressV = MIRROR; };",
        "SamplerState s{Filter=MIN_MAG_MIP_POINT;AddressU=WRAP;AddressV=MIRROR;};",
        "SamplerState s {\n    Filter = MIN_MAG_MIP_POINT;\n    AddressU = WRAP;\n    AddressV = MIRROR;\n};",
        "SamplerState s\n{ Filter = MIN_MAG_MIP_POINT; AddressU = WRAP;\n  AddressV = MIRROR; };",
        "\tSamplerState s // nearest\n\t{\tFilter = MIN_MAG_MIP_POINT; /* } */ AddressU = WRAP;\r\n"
        "\tAddressV = MIRROR; }\n;",
        "SamplerState\ns\n\n{ Filter = MIN_MAG_MIP_POINT; AddressU = WRAP; AddressV = MIRROR; } ;",
    };
    for (const char* layout : layouts) {
        SCOPED_TRACE(layout);
        const std::string source = std::string(layout) + "\nTexture2D t;";
        Prepared p = prepare(source.c_str());
        ASSERT_EQ(p.samplers.size(), 1);
        EXPECT_EQ(p.samplers[0].name, "s");
        EXPECT_EQ(p.samplers[0].slot, 0);
        EXPECT_EQ(p.samplers[0].filter, kj::FilterMode::Nearest);
        EXPECT_EQ(p.samplers[0].addressU, kj::TextureAddressMode::Wrap);
        EXPECT_EQ(p.samplers[0].addressV, kj::TextureAddressMode::Mirror);
        // No layout sets AddressW, so this is the value a block leaves when it says nothing.
        EXPECT_EQ(p.samplers[0].addressW, kj::TextureAddressMode::Clamp);

        // The same lines, the declaration live and every setting behind a line comment.
        const auto count = [](const std::string& text) { return std::count(text.begin(), text.end(), '\n'); };
        // The source does not end in a line feed and the output does, hence the one extra.
        EXPECT_EQ(count(p.text), count(source) + 1);
        // The expected tail is 14 characters long, with both line feeds. The leading one proves
        // that the declaration after the block still starts its own line.
        EXPECT_EQ(p.text.substr(p.text.size() - 14), "\nTexture2D t;\n");
        // Searches from the name on, because one layout has the keyword on the line before it.
        EXPECT_NE(p.text.find("s : register(s0);"), std::string::npos) << p.text;
        size_t lineStart = 0;
        // lineStart is moved at the end of the body, before the loop searches for the next line
        // feed. The text ends in "\n", so the last line is checked as well.
        for (size_t end = p.text.find('\n'); end != std::string::npos; end = p.text.find('\n', lineStart)) {
            const std::string line = p.text.substr(lineStart, end - lineStart);
            for (const char* setting : {"Filter", "AddressU", "AddressV", "{"}) {
                const size_t at = line.find(setting);
                // If the line has no "//", find returns npos, the largest size_t, which is not
                // below at, so a setting left live fails.
                EXPECT_TRUE(at == std::string::npos || line.find("//") < at) << line;
            }
            const size_t declaration = line.find("register(s0)");
            // Here npos counts as a pass: a declaration with no comment on its line is live.
            EXPECT_TRUE(declaration == std::string::npos || line.find("//") > declaration) << line;
            lineStart = end + 1;
        }
    }
}

TEST(PrepareShaderSource, SamplerBlocksSharingALine)
{
    // Code after a block on the same line must stay live, so the text of the blocks cannot be
    // commented out where it stands.
    Prepared p = prepare("float4 x;\n"
                         "SamplerState a { Filter = MIN_MAG_MIP_POINT; }; SamplerComparisonState b { ComparisonFunc "
                         "= LESS; }; Texture2D t;\n"
                         "SamplerState c\n{ AddressU = BORDER;\n}; SamplerState d { MaxAnisotropy = 4; };");
    // The live parts move to the front and the block texts are gathered behind one "//" at the end
    // of the line. On the last line the "}; " that closes c goes there too, together with the
    // settings of d.
    EXPECT_EQ(p.text, "float4 x;\n"
                      "SamplerState a : register(s0); SamplerComparisonState b : register(s1); Texture2D t; // "
                      " { Filter = MIN_MAG_MIP_POINT; }; { ComparisonFunc = LESS; };\n"
                      "SamplerState c : register(s2);\n"
                      "// { AddressU = BORDER;\n"
                      " SamplerState d : register(s3); // }; { MaxAnisotropy = 4; };\n");
    ASSERT_EQ(p.samplers.size(), 4);
    const char* const names[] = {"a", "b", "c", "d"};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(p.samplers[i].name, names[i]);
        EXPECT_EQ(p.samplers[i].slot, i);
    }
    EXPECT_EQ(p.samplers[0].filter, kj::FilterMode::Nearest);
    EXPECT_EQ(p.samplers[1].comparisonFunc, kj::CompareFunc::Less);
    EXPECT_TRUE(p.samplers[1].comparison);
    EXPECT_EQ(p.samplers[2].addressU, kj::TextureAddressMode::Border);
    EXPECT_EQ(p.samplers[3].maxAnisotropy, 4);
}

// Plain declarations, parameters and comments name the keyword without opening a block.
TEST(PrepareShaderSource, SamplerWordsThatAreNoBlocks)
{
    // Each source must come back unchanged but for the final line feed. The cases cover a function
    // body that opens after a parameter, keywords in both kinds of comment with braces on the next
    // line, and a longer word that merely contains the keyword.
    const char* const sources[] = {
        "SamplerState plain;",
        "SamplerState plain : register(s7);",
        "SamplerState pair[2];",
        "float4 tap(Texture2D t, SamplerState s, float2 uv) { return t.Sample(s, uv); }",
        "float4 tap(Texture2D t, SamplerState s)\n{\n    return t.Sample(s, float2(0, 0));\n}",
        "// SamplerState old\n{\n};",
        "/* SamplerState old */ float4 x;\n{\n};",
        "MySamplerStates s\n{\n};",
    };
    for (const char* source : sources) {
        SCOPED_TRACE(source);
        Prepared p = prepare(source);
        EXPECT_EQ(p.text, std::string(source) + "\n");
        EXPECT_EQ(p.samplers.size(), 0);
    }
}

TEST(PrepareShaderSource, EachStageCountsFromZero)
{
    // Uses one register each of s, b and t. Counters kept from one call to the next would give the
    // pixel text s1, b1 and t1, and it would differ from the vertex text.
    const char* source = "SamplerState s\n{\n};\nuniformbuffer LightUniforms;\ntexturebuffer InstanceData;\n";
    Prepared vertex = prepare(source, {}, kj::ShaderType::Vertex);
    Prepared pixel = prepare(source, {}, kj::ShaderType::Pixel);
    EXPECT_EQ(vertex.text, pixel.text);
    EXPECT_NE(pixel.text.find("register(s0)"), std::string::npos);
    EXPECT_NE(pixel.text.find("register(b0)"), std::string::npos);
    EXPECT_NE(pixel.text.find("tbuffer InstanceData  : register(t0) { float4 u_transform;  } "), std::string::npos);
    // The padding number starts again with each call as well.
    EXPECT_NE(pixel.text.find("__pad0"), std::string::npos);
    ASSERT_EQ(pixel.resources.size(), 1);
    // A texturebuffer is bound as a whole, so its binding has an empty name and kind 4 and not the
    // name of its member.
    expectBinding(pixel.resources[0].bindings[0], "", 0, 4, 0);
}

TEST(PrepareShaderSource, CommentedReferences)
{
    Prepared p = prepare("// uniformbuffer LightUniforms;\n/*\nuniformbuffer LightUniforms;\n*/");
    EXPECT_EQ(p.text, "// uniformbuffer LightUniforms;\n/*\n"
                      "cbuffer LightUniforms  : register(b0) { float3 u_lightDir;  float __pad0; "
                      "float u_intensity;  } \n*/\n");
    EXPECT_EQ(p.uniforms.size(), 1);
}

TEST(PrepareShaderSource, ArraysPaddingAndUntaggedMembers)
{
    kjtest::StderrCapture capture;
    // LightUniforms comes second to show that padding numbers run on through the whole source: the
    // first buffer uses __pad0 to __pad4, so the second has to begin with __pad5. Both buffers
    // would otherwise declare the same global name.
    Prepared p = prepare("uniformbuffer MixedUniforms;\nuniformbuffer LightUniforms;");
    std::string log = capture.take();
    // gapStart ends at 84, tail starts at 92: two padding floats; untagged at 96 gives nothing, and
    // world (16-byte aligned, at 112) follows a 12-byte gap after it.
    EXPECT_EQ(p.text, "cbuffer MixedUniforms  : register(b0) { float4 u_lights[4];  float4 u_single;  "
                      "float u_gapStart;  float __pad0; float __pad1; float u_tail;  "
                      "float __pad2; float __pad3; float __pad4; float4x4 u_world;  } \n"
                      "cbuffer LightUniforms  : register(b1) { float3 u_lightDir;  float __pad5; "
                      "float u_intensity;  } \n");
    EXPECT_NE(log.find("D3D11: non-uniform field 'untagged' in struct MixedUniforms"), std::string::npos) << log;
    ASSERT_EQ(p.uniforms.size(), 2);
    EXPECT_EQ(p.uniforms[1].registerIndex, 1);
}

TEST(PrepareShaderSource, ResourceGapsAndNonResourceMembers)
{
    kjtest::StderrCapture capture;
    Prepared p = prepare("resourcebuffer GappedTextures;\nresourcebuffer LightTextures;");
    std::string log = capture.take();
    // The 8-byte gap gives two placeholder textures, on t1 and t2, so u_cube lands on t3 and the
    // next buffer starts at t4.
    EXPECT_EQ(p.text, "Texture2DArray u_first : register(t0); Texture2D __pad0 : register(t1); "
                      "Texture2D __pad1 : register(t2); TextureCube u_cube : register(t3); \n"
                      "Texture2D u_shadowMap : register(t4); Texture2D u_noise : register(t5); \n");
    EXPECT_NE(log.find("D3D11: GappedTextures::notResource type (i32) is not a resource type"), std::string::npos)
        << log;
    ASSERT_EQ(p.resources.size(), 2);
    // Placeholders appear in the text but not in the bindings, and notResource is logged and left
    // out.
    ASSERT_EQ(p.resources[0].bindings.size(), 2);
    expectBinding(p.resources[0].bindings[0], "u_first", 0, 1, 0);
    expectBinding(p.resources[0].bindings[1], "u_cube", 3, 2, 16);
    expectBinding(p.resources[1].bindings[0], "u_shadowMap", 4, 0, 0);
}

TEST(PrepareShaderSource, TypeBuffer)
{
    Prepared p = prepare("typebuffer InstanceData;\ntexturebuffer InstanceData;");
    // A typebuffer becomes a Buffer of the uniform's type, a texturebuffer a tbuffer with its
    // members. Both draw from the same t counter, hence t0 and t1.
    EXPECT_EQ(p.text, "Buffer<float4> u_transform : register(t0); \n"
                      "tbuffer InstanceData  : register(t1) { float4 u_transform;  } \n");
    ASSERT_EQ(p.resources.size(), 2);
    expectBinding(p.resources[0].bindings[0], "", 0, 4, 0);
    expectBinding(p.resources[1].bindings[0], "", 1, 4, 0);
}

TEST(PrepareShaderSource, BadInputThrows)
{
    struct Case {
        const char* source;
        const char* message;
    };
    // These are refused while a statement is being parsed: an unknown filter, an unknown address
    // mode, a missing ";" between settings, and text after a buffer reference, which must be the
    // last thing on its line.
    const Case parseErrors[] = {
        {"SamplerState s\n{\n    Filter = BLURRY;\n};", "unsupported filter mode"},
        {"SamplerState s { AddressU = CLAMP; AddressV = SIDEWAYS; };", "unsupported texture address mode"},
        {"SamplerState s { Filter = MIN_MAG_MIP_POINT AddressU = CLAMP; };", "expecting token ';'"},
        {"uniformbuffer LightUniforms; float4 x;", "expecting token '<end-of-stream>'"},
    };
    for (const Case& c : parseErrors) {
        SCOPED_TRACE(c.source);
        try {
            prepare(c.source);
            // Reached only if nothing was thrown. It does not end the test, so the remaining cases
            // still run; an exception of another type is not caught here and fails the test.
            ADD_FAILURE() << "no error";
        } catch (const kj::ParseError& error) {
            EXPECT_NE(std::string(error.what()).find("Parse error in Effects/Light.kjfx:"), std::string::npos);
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
    // For an unclosed block the message names the line where it starts, counted from 0, not the
    // line where the text runs out. In the second case "}" is there, but other code follows before
    // any ";". The last three cases fail on the type: an unknown name, a type that is no struct,
    // and a struct with resource tags but no uniform.
    const Case compileErrors[] = {
        {"a\nSamplerState s\n{\n    Filter = ANISOTROPIC;\n",
         "D3D11: sampler block without \"};\" in Effects/Light.kjfx:LightPS:1"},
        {"SamplerState s { Filter = ANISOTROPIC; }\nfloat4 x;",
         "D3D11: sampler block without \"};\" in Effects/Light.kjfx:LightPS:0"},
        {"x\ny\nSamplerState s { Filter = ANISOTROPIC;", "D3D11: sampler block without \"};\" in Effects/Light.kjfx:LightPS:2"},
        {"uniformbuffer NoSuchRecord;", "D3D11: invalid buffer reference in shader: NoSuchRecord"},
        {"uniformbuffer i32;", "D3D11: invalid type for buffer reference in shader: i32 (must be struct)"},
        {"typebuffer LightTextures;", "D3D11: typebuffer LightTextures in Effects/Light.kjfx:LightPS needs a uniform"},
    };
    for (const Case& c : compileErrors) {
        SCOPED_TRACE(c.source);
        try {
            prepare(c.source);
            ADD_FAILURE() << "no error";
        } catch (const kj::CompileError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

// A source cut anywhere (inside a block, a comment or a name) is prepared or refused with one of
// the two errors; it never reads past its text.
TEST(PrepareShaderSource, EveryTruncatedSourcePreparesOrThrowsAParseOrCompileError)
{
    const std::string source = "SamplerState a /* x */ { Filter = MIN_MAG_MIP_POINT; /* } */ AddressU = WRAP; }; "
                               "SamplerState b{AddressV=CLAMP;};\n"
                               "SamplerComparisonState\nc // c\n{\n  ComparisonFunc = LESS;\n} ;\n"
                               "float4 tap(SamplerState s, Texture2D t) { return t.Sample(s, 0); }\n";
    // The bound is inclusive, so both the empty and the complete source are tried.
    for (size_t length = 0; length <= source.size(); ++length) {
        SCOPED_TRACE(length);
        try {
            prepare(source.substr(0, length).c_str());
        } catch (const kj::ParseError&) {
        } catch (const kj::CompileError&) {
        }
    }
    // Shows that the complete source is valid, so the loop did not pass merely because everything
    // was refused. The sampler parameter of tap is not counted.
    EXPECT_EQ(prepare(source.c_str()).samplers.size(), 3);
}

// Lines ending in "\r\n" prepare as those ending in "\n": the words looked for are found on the
// same lines either way, also first and last, and a word split by "\r" counts once it is removed.
TEST(PrepareShaderSource, CarriageReturnsChangeNothingElse)
{
    const char* const sources[] = {
        "uniformbuffer LightUniforms;\nfloat4 x;\nresourcebuffer LightTextures;",
        "float4 x;\nKJ_PRAGMA \"print asm\"\n  SamplerState s { Filter = MIN_MAG_MIP_POINT; };\n"
        "float4 y; uniformbuffer LightUniforms;\n",
        "SamplerState a\n{\n AddressU = WRAP;\n}; typebuffer InstanceData;\ntexturebuffer LightUniforms;",
        "// uniformbuffer LightUniforms;\nfloat4 tap(SamplerState s);\nSamplerComparisonState c { ComparisonFunc = "
        "LESS; };",
        "\n\nKJ_PRAGMA \"print layout\"\n\ntypebuffer InstanceData;\n\n",
    };
    for (const char* source : sources) {
        SCOPED_TRACE(source);
        std::string crlf;
        // Puts "\r" before each line feed and copies every other character as it is.
        for (const char* c = source; *c; ++c)
            crlf += *c == '\n' ? std::string("\r\n") : std::string(1, *c);
        Prepared plain = prepare(source);
        Prepared returns = prepare(crlf.c_str());
        EXPECT_EQ(returns.text, plain.text);
        EXPECT_EQ(returns.uniforms.size(), plain.uniforms.size());
        EXPECT_EQ(returns.resources.size(), plain.resources.size());
        EXPECT_EQ(returns.samplers.size(), plain.samplers.size());
        EXPECT_EQ(returns.options.printAsm, plain.options.printAsm);
        EXPECT_EQ(returns.options.printLayout, plain.options.printLayout);
    }
    // The keyword is whole only once "\r" is gone, so the search must not rely on the raw text.
    EXPECT_EQ(prepare("uniform\rbuffer LightUniforms;").uniforms.size(), 1);
    EXPECT_EQ(prepare("float4 x;\nuniformbuffer LightUniforms;").uniforms.size(), 1);
}

TEST(HlslTypes, NamesAndInvalidCodes)
{
    // The lookup goes from reflected type to code and from code to name; EXPECT_STREQ compares the
    // characters, not the pointers.
    EXPECT_STREQ(kj::hlslTypeName(kj::hlslTypeOf(kj::typeOf<kj::Matrix33>()).code), "float3x3");
    EXPECT_STREQ(kj::hlslTypeName(kj::hlslTypeOf(kj::typeOf<kj::Color>()).code), "float4");
    EXPECT_STREQ(kj::hlslTypeName(kj::hlslTypeOf(kj::typeOf<kj::Vector3<int>>()).code), "int3");
    EXPECT_STREQ(kj::hlslTypeName(kj::hlslTypeOf(kj::typeOf<bool>()).code), "bool");
    kjtest::StderrCapture capture;
    // double has no HLSL code here: the lookup logs it and returns the invalid code with a count
    // of -1 instead of throwing.
    kj::HlslType invalid = kj::hlslTypeOf(kj::typeOf<double>());
    EXPECT_STREQ(kj::hlslTypeName(9), "???");
    EXPECT_STREQ(kj::textureTypeName(4), "???");
    std::string log = capture.take();
    EXPECT_EQ(invalid.code, kj::kHlslInvalidType);
    EXPECT_EQ(invalid.count, -1);
    EXPECT_NE(log.find("D3D11: invalid HLSL type for uniform: double"), std::string::npos) << log;
    EXPECT_NE(log.find("D3D11: invalid HLSL type: 9"), std::string::npos);
    EXPECT_NE(log.find("D3D11: invalid sampler type: 4"), std::string::npos);
}

} // namespace
