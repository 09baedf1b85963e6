/*
 * Runs effect-file text through kj::EffectFileParser on a null graphics device and checks the
 * RenderEffectTable that parseTopLevel fills. The first test goes the whole way, from state blocks
 * and shader sources to compiled programs and their cache files on disk. Most of the others use
 * RecordingParser, which overrides createProgram, so that blocks, names, defines and errors can be
 * checked without compiling shader text. Malformed input is expected to end in a kj::ParseError,
 * whose message is compared with the wanted file name, line and wording. The fixture brings the
 * renderer up before a test body and releases it afterwards.
 */
#include "engine/shader/EffectFile.h"

#include "engine/core/Exception.h"
#include "engine/gpu/null/NullDevice.h"
#include "engine/render/RendererD3D11.h"
#include "engine/shader/ShaderProgram.h"
#include "support/CaptureSupport.h"
#include "support/FileSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using kjtest::StderrCapture;

// The renderer on the null device and a data folder for the shader cache.
class EffectFileTest : public testing::Test {
protected:
    // Runs before each test body. The device factory has to be in place before initialize, which
    // gets its device through it.
    void SetUp() override
    {
        // The null device needs no GPU or window. The third parameter, where a factory can report
        // an error text, is left unnamed because this factory doesn't use it.
        RendererD3D11::setDeviceFactory([](int32_t width, int32_t height, const char**) -> kj::gpu::Device* {
            return kj::gpu::createNullDevice(uint32_t(width), uint32_t(height));
        });
        // A null result means success; otherwise initialize returns its error text. A fatal
        // failure here makes GoogleTest skip the test body, but TearDown still runs, so release
        // must cope with a failed start.
        ASSERT_EQ(RendererD3D11::initialize({64, 32}, 32, 1), nullptr);
        std::filesystem::create_directories(m_dir.file("Effects"));
    }
    // GoogleTest destroys the fixture's members after TearDown, so the renderer is released while
    // the temporary folder still exists.
    void TearDown() override { RendererD3D11::release(); }

    // Passed as the parser's second argument, this becomes the root under which cache files are
    // written, in the folder of the effect file's relative path.
    kj::String dataFolder() const { return kj::String(m_dir.path().c_str()); }

    // GoogleTest builds a new fixture object for each test, so compiled shaders cached by one test
    // aren't found by another through this folder.
    kjtest::TempDir m_dir;
};

// Builds no programs; records the defines each effect would compile with.
class RecordingParser : public kj::EffectFileParser {
public:
    using EffectFileParser::EffectFileParser;

    // Gets one entry per createProgram call, in the order the effects are parsed. An effect that
    // never reaches createProgram leaves no entry, which the compute test relies on.
    std::vector<std::vector<std::string>> defines;

protected:
    // Ignores both shader entries and returns a null pointer, so the shader sources in these tests
    // can be plain placeholders such as "vs". The parser must accept the null program and still
    // add the effect to the table.
    kj::SharedPtr<kj::ShaderProgram> createProgram(const kj::SharedPtr<kj::ShaderSourceEntry>&,
                                                   const kj::SharedPtr<kj::ShaderSourceEntry>&,
                                                   const kj::Array<kj::String>& list) override
    {
        // Copies the list into standard strings, so the record doesn't depend on how long the
        // parser keeps its array and can be compared directly with vectors.
        defines.push_back(kjtest::toVector(list));
        return kj::SharedPtr<kj::ShaderProgram>();
    }
};

// The repeated CullMode in noCull, the two identical rasterizer blocks, the gaps in the
// BlendEnable indices and the mask 263 are deliberate inputs to the checks below. Changing a value
// here means changing its assertion too. The triple quotes let a shader source span several lines.
const char* const kEffectFile = R"(// two effects over shared states and shaders
RasterizerState noCull { CullMode = NONE  FillMode = WIREFRAME  ScissorEnable = TRUE
                         MultisampleEnable = FALSE  DepthBias = -2.5  SlopeScaledDepthBias = 1.25
                         CullMode = FRONT }
RasterizerState sameAsNoCull { CullMode = FRONT  FillMode = WIREFRAME  ScissorEnable = TRUE
                               MultisampleEnable = FALSE  DepthBias = -2.5  SlopeScaledDepthBias = 1.25 }
DepthStencilState readOnly { DepthWriteMask = FALSE  DepthFunc = GREATER_EQUAL  DepthEnable = TRUE }
BlendState alpha { BlendEnable [ 0 ] = TRUE  BlendEnable [ 3 ] = TRUE  SrcBlend = SRC_ALPHA
                   DstBlend = INV_SRC_ALPHA  SrcBlendAlpha = ZERO  DstBlendAlpha = INV_DST_COLOR
                   BlendOp = SUBTRACT  BlendOpAlpha = ADD  WriteMask [ 0 ] = 263  WriteMask [ 7 ] = 5 }
VertexShader main_vs { Source = """
struct VsOut { float4 position : SV_Position; };
VsOut main(float4 position : POSITION) { VsOut o; o.position = position; return o; }
""" }
PixelShader main_ps { Source = """
float4 main(float4 position : SV_Position) : SV_Target0 { return float4(1, 0, 0, 1); }
""" }
RenderEffect First { rasterizerState = noCull  depthStencilState = readOnly  blendState = alpha
                     vertexShader = main_vs  pixelShader = main_ps }
RenderEffect Second { rasterizerState = noCull  blendState = alpha  vertexShader = main_vs  pixelShader = main_ps }
RenderEffect Third { rasterizerState = sameAsNoCull  vertexShader = main_vs  pixelShader = main_ps }
)";

TEST_F(EffectFileTest, FileYieldsItsEffectsOverSharedStatesAndProgramsThatASecondParseTakesFromTheCache)
{
    // parseTopLevel receives the text directly. The copy on disk gives the effect file a
    // modification time, which the second parse compares with that of the cache.
    kjtest::writeFile(m_dir.file("Effects/Basic.kjfx"), kEffectFile);
    kj::RenderEffectTable effects;
    std::string log;
    {
        // The scope ends the parser as well as the capture. The effects examined afterwards must
        // therefore own, or share ownership of, their states and programs rather than borrow them
        // from the parser.
        StderrCapture capture;
        kj::EffectFileParser parser(kj::Array<kj::String>(), dataFolder());
        parser.parseTopLevel(effects, "Effects/Basic.kjfx", kEffectFile);
        log = capture.take();
    }
    // Fatal on purpose: the find results below are dereferenced without a null check.
    ASSERT_EQ(effects.count(), 3);
    const kj::RenderEffect& first = **effects.find("First");
    const kj::RenderEffect& second = **effects.find("Second");
    const kj::RenderEffect& third = **effects.find("Third");
    EXPECT_EQ(first.name, "First");
    EXPECT_NE(log.find("Parsing render effect \"First\".\n"), std::string::npos) << log;

    // One state object per state block, shared by the effects that name it.
    EXPECT_EQ(first.rasterizerState.get(), second.rasterizerState.get());
    EXPECT_EQ(first.blendState.get(), second.blendState.get());
    // sameAsNoCull ends up with the same settings as noCull but is a block of its own. Sharing
    // follows the block that is named, not equal contents.
    EXPECT_NE(first.rasterizerState.get(), third.rasterizerState.get());
    // An effect that names no state of a kind keeps a null pointer instead of getting a default
    // object, so users of RenderEffect have to handle null here.
    EXPECT_EQ(second.depthStencilState.get(), nullptr);
    EXPECT_EQ(third.blendState.get(), nullptr);

    // A dynamic_cast to a reference throws std::bad_cast on a wrong type, so a state of another
    // class fails the test instead of being misread.
    const auto& rasterizer = dynamic_cast<const kj::RasterizerStateD3D11&>(*first.rasterizerState).desc;
    EXPECT_EQ(rasterizer.cullMode, kj::CullMode::FRONT); // the last assignment wins
    EXPECT_EQ(rasterizer.fillMode, kj::FillMode::WIREFRAME);
    EXPECT_TRUE(rasterizer.scissorEnable);
    EXPECT_FALSE(rasterizer.multisampleEnable);
    EXPECT_EQ(rasterizer.depthBias, -2.5f);
    EXPECT_EQ(rasterizer.slopeScaledDepthBias, 1.25f);
    const auto& depth = dynamic_cast<const kj::DepthStencilStateD3D11&>(*first.depthStencilState).desc;
    EXPECT_TRUE(depth.depthEnable);
    EXPECT_FALSE(depth.depthWriteMask);
    EXPECT_EQ(depth.depthFunc, kj::ComparisonFunc::GREATER_EQUAL);
    const auto& blend = dynamic_cast<const kj::BlendStateD3D11&>(*first.blendState).desc;
    EXPECT_TRUE(blend.blendEnable[0]);
    EXPECT_TRUE(blend.blendEnable[3]);
    // BlendEnable is set per render target: the file names targets 0 and 3, so target 1 keeps its
    // initial false.
    EXPECT_FALSE(blend.blendEnable[1]);
    EXPECT_EQ(blend.srcBlend, kj::BlendFactor::SRC_ALPHA);
    EXPECT_EQ(blend.dstBlend, kj::BlendFactor::INV_SRC_ALPHA);
    EXPECT_EQ(blend.srcBlendAlpha, kj::BlendFactor::ZERO);
    EXPECT_EQ(blend.dstBlendAlpha, kj::BlendFactor::INV_DST_COLOR);
    EXPECT_EQ(blend.blendOp, kj::BlendOp::SUBTRACT);
    EXPECT_EQ(blend.blendOpAlpha, kj::BlendOp::ADD);
    EXPECT_EQ(blend.writeMask[0], 7); // low 8 bits of 263
    // Index 7 is the last valid one; the malformed cases show 8 being rejected.
    EXPECT_EQ(blend.writeMask[7], 5);

    // The programs of one file share its cache: each stage is compiled and written once.
    auto* program = dynamic_cast<kj::ShaderProgramD3D11*>(first.program.get());
    // A pointer cast gives null on a mismatch, so this stops the test before the stage members are
    // read.
    ASSERT_NE(program, nullptr);
    EXPECT_NE(program->vertexShader, nullptr);
    EXPECT_NE(program->pixelShader, nullptr);
    EXPECT_NE(second.program.get(), nullptr);
    // The cache path is built from the data folder, the effect file's folder, "Shaders", the
    // effect file's name, an underscore and the shader block's name. For main_vs in
    // Effects/Basic.kjfx that gives Basic.kjfx_main_vs.shaderbinary.
    const std::string vsCache = m_dir.file("Effects/Shaders/Basic.kjfx_main_vs.shaderbinary");
    size_t writes = 0;
    // Counts the log lines for this one file by searching again from one character past each
    // match. Three effects use main_vs, so writing it once per effect would give 3 instead of 1.
    for (size_t at = log.find("Writing the shader to " + vsCache); at != std::string::npos;
         at = log.find("Writing the shader to " + vsCache, at + 1))
        ++writes;
    EXPECT_EQ(writes, 1u) << log;

    // A second parse of the file, not newer than its cache, takes the compiled stages from it.
    utimbuf old{1000000, 1000000};
    // Moves the effect file's time back to 1000000 seconds after the 1970 epoch. The cache files
    // were written moments ago, so they are newer whatever the file system's time resolution, and
    // the test needs no sleep.
    ASSERT_EQ(utime(m_dir.file("Effects/Basic.kjfx").c_str(), &old), 0);
    kj::RenderEffectTable again;
    {
        StderrCapture capture;
        kj::EffectFileParser parser(kj::Array<kj::String>(), dataFolder());
        parser.parseTopLevel(again, "Effects/Basic.kjfx", kEffectFile);
        log = capture.take();
    }
    ASSERT_EQ(again.count(), 3);
    // Both log checks are needed: this one shows that the vertex stage was loaded, and the next,
    // which names no path, shows that no stage was written again.
    EXPECT_NE(log.find("Loading a cached shader from " + vsCache + "... ok!"), std::string::npos) << log;
    EXPECT_EQ(log.find("Writing the shader"), std::string::npos) << log;
    EXPECT_NE(dynamic_cast<kj::ShaderProgramD3D11&>(*(*again.find("First"))->program).vertexShader, nullptr);
}

TEST_F(EffectFileTest, FilesWithoutBlocksYieldNoEffects)
{
    // Whitespace, line comments and block comments that span lines are skipped as if absent. The
    // parser returns normally rather than asking for a block.
    for (const char* text : {"", "  \n", "// nothing\n/* at\n all */\n"}) {
        RecordingParser parser{kj::Array<kj::String>()};
        kj::RenderEffectTable effects;
        parser.parseTopLevel(effects, "Effects/Empty.kjfx", text);
        EXPECT_TRUE(effects.isEmpty()) << text;
    }
}

TEST_F(EffectFileTest, KeywordsAndValueNamesMatchWhenWrittenAsTheirLeadingPart)
{
    RecordingParser parser{kj::Array<kj::String>()};
    kj::RenderEffectTable effects;
    StderrCapture capture;
    // An abbreviation that fits several names takes the first one tried, so the order in which the
    // parser tries names is part of the file format. "R" could begin RenderEffect but opens a
    // RasterizerState, and "S = T" sets ScissorEnable although SlopeScaledDepthBias also starts
    // with S. Adding or reordering keywords can change what an existing short form means. The name
    // "shared" serves both a vertex and a pixel shader.
    parser.parseTopLevel(effects, "Effects/Short.kjfx",
                         "R r { C = F  F = W  S = T }\n"
                         "Blend b { BlendEnable [ 1 ] = T  SrcBlend = INV_D  DstBlend = S  BlendOp = S }\n"
                         "D d { DepthF = LESS  DepthFunc = N  DepthE = F }\n"
                         "V shared { S = \"\" S = \"vs\" }  P shared { Source = \"ps\" }\n"
                         "RenderEffect e { r = r  b = b  d = d  v = shared  p = shared }\n");
    ASSERT_EQ(effects.count(), 1);
    const kj::RenderEffect& effect = **effects.find("e");
    const auto& rasterizer = dynamic_cast<const kj::RasterizerStateD3D11&>(*effect.rasterizerState).desc;
    EXPECT_EQ(rasterizer.cullMode, kj::CullMode::FRONT);
    EXPECT_EQ(rasterizer.fillMode, kj::FillMode::WIREFRAME);
    EXPECT_TRUE(rasterizer.scissorEnable);
    const auto& blend = dynamic_cast<const kj::BlendStateD3D11&>(*effect.blendState).desc;
    EXPECT_TRUE(blend.blendEnable[1]);
    EXPECT_EQ(blend.srcBlend, kj::BlendFactor::INV_DST_ALPHA); // tried before INV_DST_COLOR
    EXPECT_EQ(blend.dstBlend, kj::BlendFactor::SRC_ALPHA);
    EXPECT_EQ(blend.blendOp, kj::BlendOp::SUBTRACT);
    // "D" opens a DepthStencilState block; "DepthF" is DepthFunc and "N" is NEVER.
    const auto& depth = dynamic_cast<const kj::DepthStencilStateD3D11&>(*effect.depthStencilState).desc;
    // DepthF = LESS sets the same field first; the later DepthFunc = N replaces it.
    EXPECT_EQ(depth.depthFunc, kj::ComparisonFunc::NEVER);
    EXPECT_FALSE(depth.depthEnable);
}

TEST_F(EffectFileTest, EffectDefinesComeBeforeThePlatformAndTheParsersDefines)
{
    kj::Array<kj::String> extra;
    extra.append(kj::String("EXTRA"));
    extra.append(kj::String("SPLIT_COUNT 4"));
    // These defines belong to the parser, so they are added to the list of every effect it builds
    // a program for. "SPLIT_COUNT 4" carries a name and its value in one string and comes through
    // unchanged.
    RecordingParser parser(extra);
    kj::RenderEffectTable effects;
    StderrCapture capture;
    // In effect a the second defines list replaces the first, so "X" must not appear. Neither
    // effect names a shader, yet createProgram is still called once for each.
    parser.parseTopLevel(effects, "Effects/Defines.kjfx",
                         "RenderEffect a { defines = [ \"X\" ]  defines = [ \"A\" \"B\" ] }\n"
                         "RenderEffect b { defines = [ ] }\n");
    // Fatal because the next two checks index into the vector.
    ASSERT_EQ(parser.defines.size(), 2u);
    EXPECT_EQ(parser.defines[0], (std::vector<std::string>{"A", "B", "KJ_OS_WINDOWS", "EXTRA", "SPLIT_COUNT 4"}));
    // An empty list leaves the platform and parser defines. Nothing carries over from effect a,
    // which was parsed just before.
    EXPECT_EQ(parser.defines[1], (std::vector<std::string>{"KJ_OS_WINDOWS", "EXTRA", "SPLIT_COUNT 4"}));
}

TEST_F(EffectFileTest, ComputeEffectHasNoProgram)
{
    RecordingParser parser{kj::Array<kj::String>()};
    kj::RenderEffectTable effects;
    StderrCapture capture;
    parser.parseTopLevel(effects, "Effects/Compute.kjfx",
                         "ComputeShader cs { Source = \"x\" } BlendState add { }\n"
                         "RenderEffect Sum { computeShader = cs  blendState = add }\n");
    // A compute shader is reported on stderr and does not stop the parse with an exception.
    EXPECT_NE(capture.take().find("Not implemented!"), std::string::npos);
    // createProgram was never called, so the null program checked below comes from the parser
    // itself and not from the override.
    EXPECT_TRUE(parser.defines.empty());
    ASSERT_EQ(effects.count(), 1);
    // The effect is still stored under its name with its blend state, so callers can find an
    // effect that has no program.
    EXPECT_EQ((*effects.find("Sum"))->program.get(), nullptr);
    EXPECT_NE((*effects.find("Sum"))->blendState.get(), nullptr);
}

TEST_F(EffectFileTest, ErrorNamesTheFileLineAndToken)
{
    RecordingParser parser{kj::Array<kj::String>()};
    kj::RenderEffectTable effects;
    try {
        parser.parseTopLevel(effects, "Effects/Bad.kjfx", "RasterizerState r\n{\n  DepthBias = 1 }\n");
        FAIL() << "no error";
    } catch (const kj::ParseError& error) {
        // This is the one test that compares the whole message, including the quoted source line
        // and the caret under the token. A change of layout shows up here.
        EXPECT_STREQ(error.what(), "Parse error in Effects/Bad.kjfx:3:\n  expecting float literal, got '1'\n"
                                   ">   DepthBias = 1 }\n>               ^\n");
    }
}

// One input that must fail, with the error expected from it. Parsing stops at the first error, so
// a case can check just one.
struct MalformedCase {
    const char* text;
    const char* message; // the error's message line
    int line;
};

TEST_F(EffectFileTest, MalformedFilesGiveTheirErrors)
{
    // The cases also pin down some less obvious rules. Names are case-sensitive, so "true" is no
    // boolean. A short form may be cut off but not extended, so "RasterizerStates" is refused.
    // Shaders are looked up by stage, so a pixel shader v doesn't satisfy vertexShader = v. "G g"
    // collides with an earlier "GeometryShader g" because both open the same kind of block.
    const MalformedCase cases[] = {
        // Top level and block openings.
        {"Effect e { }", "expecting 'Effect', got identifier 'Effect'", 1},
        {"{ }", "expecting 'Effect', got '{'", 1},
        {"RasterizerStates r { }", "expecting 'Effect', got identifier 'RasterizerStates'", 1},
        {"RasterizerState 5 { }", "expecting identifier, got '5'", 1},
        {"RasterizerState r }", "expecting token '{', got '}'", 1},
        {"BlendState b", "expecting token '{', got ''", 1},
        // Rasterizer states.
        {"RasterizerState r {\n DepthBias = 1 }", "expecting float literal, got '1'", 2},
        {"RasterizerState r { ScissorEnable = true }", "expecting boolean value, got identifier 'true'", 1},
        {"RasterizerState r { ScissorEnable 1 }", "expecting token '=', got '1'", 1},
        {"RasterizerState r { CullMode = SIDE }", "expecting a cull mode, got identifier 'SIDE'", 1},
        {"RasterizerState r { FillMode = POINT }", "expecting a fill mode, got identifier 'POINT'", 1},
        {"RasterizerState r { Colour = 1 }", "expecting a rasterizer state parameter, got identifier 'Colour'", 1},
        {"RasterizerState r { CullMode = BACK", "expecting a rasterizer state parameter, got ''", 1},
        {"RasterizerState r { }\nRasterizerState r { } x", "duplicate rasterizer state: r", 2},
        // Depth/stencil states.
        {"DepthStencilState d { DepthFunc = MORE }", "expecting depth function, got identifier 'MORE'", 1},
        {"DepthStencilState d { StencilEnable = TRUE }",
         "expecting a depth/stencil state parameter, got identifier 'StencilEnable'", 1},
        {"DepthStencilState d { } DepthStencilState d { }", "duplicate depth/stencil state: d", 1},
        // Blend states.
        {"BlendState b { BlendEnable [ 8 ] = TRUE }", "invalid render target index 8", 1},
        {"BlendState b { BlendEnable [ -1 ] = TRUE }", "invalid render target index -1", 1},
        {"BlendState b { WriteMask [ 8 ] = 15 }", "invalid render target index", 1},
        {"BlendState b { BlendEnable [ x ] = TRUE }", "expecting integer literal, got identifier 'x'", 1},
        {"BlendState b { BlendEnable = TRUE }", "expecting token '[', got '='", 1},
        {"BlendState b { WriteMask [ 0 = 15 }", "expecting token ']', got '='", 1},
        {"BlendState b { WriteMask [ 0 ] = 1.0 }", "expecting integer literal, got '1.0'", 1},
        {"BlendState b { SrcBlend = ADD }", "expecting blend function, got identifier 'ADD'", 1},
        {"BlendState b { BlendOpAlpha = MAX }", "expecting blend op, got identifier 'MAX'", 1},
        {"BlendState b { Alpha = ONE }", "expecting a blend state parameter, got identifier 'Alpha'", 1},
        {"BlendState b { } BlendState b { }", "duplicate blend state: b", 1},
        // Shaders.
        {"VertexShader v { Source = \"a\" Source = \"b\" }", "multiple source texts defined for pass", 1},
        {"PixelShader p { Code = \"a\" }", "invalid token inside Pass: identifier 'Code'", 1},
        {"PixelShader p { Source = 5 }", "expecting string literal, got '5'", 1},
        {"HullShader h { }", "no shader source specified for render pass 'h'", 1},
        {"VertexShader v { Source = \"a\" }\nVertexShader v { Source = \"b\" }", "duplicate vertex shader: v", 2},
        {"PixelShader p { Source = \"a\" } PixelShader p { Source = \"b\" }", "duplicate pixel shader: p", 1},
        {"GeometryShader g { S = \"a\" } G g { S = \"b\" }", "duplicate geometry shader: g", 1},
        // Render effects: references name earlier blocks only.
        {"RenderEffect e { blendState = b }\nBlendState b { }", "unknown referenced blend state: b", 1},
        {"RenderEffect e { rasterizerState = r }", "unknown referenced rasterizer state: r", 1},
        {"RenderEffect e { depthStencilState = d }", "unknown referenced depth/stencil state: d", 1},
        {"PixelShader v { Source = \"a\" } RenderEffect e { vertexShader = v }", "unknown vertex shader: v", 1},
        {"RenderEffect e { pixelShader = p }", "unknown pixel shader: p", 1},
        {"RenderEffect e { hullShader = h }", "unknown hull shader: h", 1},
        {"RenderEffect e { domainShader = d }", "unknown domain shader: d", 1},
        {"RenderEffect e { geometryShader = g }", "unknown geometry shader: g", 1},
        {"RenderEffect e { computeShader = c }", "unknown compute shader: c", 1},
        {"BlendState b { } RenderEffect e { blendState = 5 }", "expecting identifier, got '5'", 1},
        {"RenderEffect e { colour = red }", "unexpected token inside Effect: identifier 'colour'", 1},
        {"RenderEffect e { defines = \"A\" }", "expecting token '[', got 'A'", 1},
        {"RenderEffect e { defines = [ \"A\" B ] }", "expecting string literal, got identifier 'B'", 1},
        {"RenderEffect e { }\nRenderEffect e { }", "duplicate render effect: e", 2},
    };
    for (const MalformedCase& c : cases) {
        // A new parser and table for each case keep names from one case from causing duplicate
        // errors in the next.
        RecordingParser parser{kj::Array<kj::String>()};
        kj::RenderEffectTable effects;
        StderrCapture capture;
        try {
            parser.parseTopLevel(effects, "Effects/Bad.kjfx", c.text);
            // A non-fatal failure, so the remaining cases still run and are reported together.
            ADD_FAILURE() << "no error for: " << c.text;
        } catch (const kj::ParseError& error) {
            const std::string text = error.what();
            // The closing newline makes the comparison cover the complete message line. Without
            // it, the expected "invalid render target index" would also match a message that goes
            // on with an index, such as "invalid render target index 8".
            const std::string head = "Parse error in Effects/Bad.kjfx:" + std::to_string(c.line) + ":\n  " +
                                     c.message + "\n";
            // Compares just the start of the text, because the quoted source line and caret
            // follow. substr stops at the end of a shorter message, so that case fails the
            // comparison without throwing.
            EXPECT_EQ(text.substr(0, head.size()), head) << c.text;
        }
    }
}

TEST_F(EffectFileTest, MoreBlocksOfOneKindThanATableHoldsIsAParseError)
{
    std::string text;
    // The <= writes one block more than the limit: with 32768 entries allowed, b0 to b32768 makes
    // 32769 blocks. The number in each name keeps them distinct, so the duplicate check can't fire
    // first. The limit is read from the effect table although the blocks are blend states, so the
    // test relies on both kinds having the same limit.
    for (int64_t i = 0; i <= kj::RenderEffectTable::kMaxEntries; ++i)
        text += "BlendState b" + std::to_string(i) + " { }\n";
    RecordingParser parser{kj::Array<kj::String>()};
    kj::RenderEffectTable effects;
    try {
        parser.parseTopLevel(effects, "Effects/Big.kjfx", text.c_str());
        FAIL() << "no error";
    } catch (const kj::ParseError& error) {
        // The number is spelled out in the expected text, so a change to the table's limit has to
        // be repeated here.
        EXPECT_NE(std::string(error.what()).find("too many blocks of one kind (at most 32768)"), std::string::npos)
            << error.what();
    }
}

TEST_F(EffectFileTest, BlocksOfDifferentKindsOrStagesMayShareAName)
{
    RecordingParser parser{kj::Array<kj::String>()};
    kj::RenderEffectTable effects;
    StderrCapture capture;
    // The property on the left decides where a name is looked up: rasterizerState = x searches the
    // rasterizer states, and pixelShader = x the pixel shaders. That is why five blocks and the
    // effect itself can all be called x without a duplicate error.
    parser.parseTopLevel(effects, "Effects/Names.kjfx",
                         "RasterizerState x { } DepthStencilState x { } BlendState x { }\n"
                         "VertexShader x { Source = \"v\" } PixelShader x { Source = \"p\" }\n"
                         "RenderEffect x { rasterizerState = x  depthStencilState = x  blendState = x\n"
                         "                 vertexShader = x  pixelShader = x }\n");
    // State and shader blocks don't count as effects, so the table holds one entry. An unexpected
    // ParseError would leave the test before this line and fail it.
    EXPECT_EQ(effects.count(), 1);
}

} // namespace
