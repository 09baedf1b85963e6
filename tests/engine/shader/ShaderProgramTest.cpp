/*
 * Builds shader programs on a null device and checks what reaches it: GLSL, bindings, inputs,
 * samplers, listings, errors and the cache files left on disk. The fixture's build() runs two HLSL
 * sources through ShaderProgramD3D11 with a cache over a temporary folder and hands back the
 * captured stderr text, which is how the tests tell a loaded stage from a compiled one. Tests that
 * call build() twice share state through that folder alone, so the modification times they set
 * decide which path the second build takes. The plain TEST cases call the compiler, the GLSL
 * translation, the cache encoding and the path rule directly, mostly through compileStage(). The
 * uniform records at the top tie the two halves together: the shader sources name them with
 * uniformbuffer, and their C++ offsets must equal the offsets the HLSL compiler assigns.
 */
#include "engine/shader/ShaderProgram.h"

#include "engine/core/Crc32.h"
#include "engine/core/Exception.h"
#include "engine/gpu/null/NullDevice.h"
#include "engine/math/Matrix.h"
#include "engine/math/VectorReflection.h"
#include "engine/reflection/Reflect.h"
#include "engine/render/RendererD3D11.h"
#include "engine/render/VertexLayout.h"
#include "engine/shader/ShaderCompiler.h"
#include "support/CaptureSupport.h"
#include "support/FileSupport.h"
#include "support/WholeFileSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace kjtest {

// Uniform records laid out as Direct3D packs constant buffers: a matrix, vectors that share a
// register, an array whose last element a scalar packs behind, and scalars between vectors.
struct CameraUniforms {
    // The matrix takes bytes 0 to 63, the position 64 to 75, and time fills the last four bytes of
    // that register at 76, 80 bytes in all. A member inserted between position and time would move
    // time in C++ and in HLSL by different rules, so check the offsets test after such a change.
    kj::Matrix44 viewProjection;
    kj::Vector3<float> cameraPosition{0, 0, 0};
    float time = 0;
};

struct PackedLights {
    // Three float4 elements end at byte 48 with no padding, direction follows at 48 and intensity
    // at 60. The next register holds scale at 64, bias at 72 and count at 76.
    kj::Vector4<float> colors[3];
    kj::Vector3<float> direction{0, 0, 0};
    float intensity = 0;
    kj::Vector2<float> scale{0, 0};
    float bias = 0;
    int32_t count = 0;
};

// A float2 packs behind a scalar; an unreflected float keeps the float4 on its register.
struct ScalarTail {
    kj::Vector4<float> weights[2];
    float after = 0;
    kj::Vector2<float> uv{0, 0};
    // The members sit at 0 (weights), 32 (after), 36 (uv), 44 (this one) and 48 (tint). HLSL does
    // not let a float4 straddle a register and so moves tint from 44 to 48 by itself; here this
    // member fills the gap. It is left out of the registration below, so no shader declares it.
    float unreflected = 0;
    kj::Vector4<float> tint{0, 0, 0, 0};
};

} // namespace kjtest

KJ_DECLARE_CLASS(kjtest::CameraUniforms);
KJ_DECLARE_CLASS(kjtest::PackedLights);
KJ_DECLARE_CLASS(kjtest::ScalarTail);
// The string in each ReflectUniform is the name the HLSL text uses for the member. Renaming one
// here means renaming it in kVertexSource as well, since the declaration the compiler sees is made
// from this registration.
KJ_REGISTER_CLASS(kjtest::CameraUniforms, kj::RTTINoParent,
                  KJ_FIELD(viewProjection, new kj::ReflectUniform("u_viewProjection")),
                  KJ_FIELD(cameraPosition, new kj::ReflectUniform("u_cameraPosition")),
                  KJ_FIELD(time, new kj::ReflectUniform("u_time")));
// kPixelSource reads only u_colors and u_intensity; the other uniforms are exercised by the
// offsets test, which goes through the registered fields and reads each one.
KJ_REGISTER_CLASS(kjtest::PackedLights, kj::RTTINoParent, KJ_FIELD(colors, new kj::ReflectUniform("u_colors")),
                  KJ_FIELD(direction, new kj::ReflectUniform("u_direction")),
                  KJ_FIELD(intensity, new kj::ReflectUniform("u_intensity")),
                  KJ_FIELD(scale, new kj::ReflectUniform("u_scale")), KJ_FIELD(bias, new kj::ReflectUniform("u_bias")),
                  KJ_FIELD(count, new kj::ReflectUniform("u_count")));
// Four of the five members are registered. The gap that the fifth fills must come out of HLSL's
// own packing rules, which is what makes this record a useful case for the offsets test.
KJ_REGISTER_CLASS(kjtest::ScalarTail, kj::RTTINoParent, KJ_FIELD(weights, new kj::ReflectUniform("u_weights")),
                  KJ_FIELD(after, new kj::ReflectUniform("u_after")), KJ_FIELD(uv, new kj::ReflectUniform("u_uv")),
                  KJ_FIELD(tint, new kj::ReflectUniform("u_tint")));

namespace {

using kj::ShaderProgramD3D11;
using kjtest::readFile;
using kjtest::StderrCapture;
using kjtest::TempDir;
using kjtest::writeFile;

// Position, a float2 and a float4 leave the stage, in that order after the position. The tests
// look for the float2 at GLSL location 0 (TEXCOORD0) and the float4 at location 16 (COLOR0), so
// changing a semantic or a type here changes the expected GLSL text.
const char* const kVertexSource = R"(uniformbuffer CameraUniforms;
struct VsIn { float4 position : POSITION; float2 uv : TEXCOORD0; };
struct VsOut { float4 position : SV_Position; float2 uv : TEXCOORD0; float4 color : COLOR0; };
VsOut main(VsIn input)
{
    VsOut output;
    output.position = mul(u_viewProjection, input.position);
    output.uv = input.uv;
    output.color = float4(u_cameraPosition, u_time);
    return output;
}
)";

// Takes color before uv, the reverse of the vertex output, so that matching varyings by
// declaration order would pair a vec4 with a vec2. The sampler block carries its states in the
// source and names no register; the tests expect it at slot 0, and its V address mode differs from
// U so that swapped axes would show.
const char* const kPixelSource = R"(uniformbuffer PackedLights;
Texture2D diffuse : register(t0);
SamplerState linearWrap
{
    Filter = MIN_MAG_MIP_LINEAR;
    AddressU = WRAP;
    AddressV = MIRROR;
};
float4 main(float4 position : SV_Position, float4 color : COLOR0, float2 uv : TEXCOORD0) : SV_Target0
{
    return diffuse.Sample(linearWrap, uv) * color * u_colors[1] * u_intensity;
}
)";

// The path serves as the program's name, as the file named in error texts and as the base of the
// cache file's name. The text compiled is the source argument, so the file on disk under that path
// can hold anything.
kj::SharedPtr<kj::ShaderSourceEntry> makeEntry(const char* name, kj::ShaderType type, const char* path,
                                               const char* source)
{
    auto entry = kj::makeShared<kj::ShaderSourceEntry>();
    entry->name = name;
    entry->type = type;
    entry->path = path;
    entry->source = source;
    return entry;
}

void setModificationTime(const std::string& path, time_t seconds)
{
    // Access and modification time are both set to the same number of seconds since 1970. The
    // tests use values such as 1000000 and 2000000, which lie decades before any file they write,
    // so the order of two files never hangs on the clock's resolution.
    utimbuf times{seconds, seconds};
    // A fatal assertion needs a function returning void, and it leaves only this helper: the
    // calling test carries on with the old time after a failure here.
    ASSERT_EQ(utime(path.c_str(), &times), 0) << path;
}

// The renderer on the null device, a data folder with an effect file and a cache over it.
class ShaderProgramTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The factory must be in place before initialize(), which obtains its device through it.
        // The lambda captures nothing, so it can stand in for a plain function pointer, and it
        // ignores the third parameter.
        RendererD3D11::setDeviceFactory(
            [](int32_t width, int32_t height, const char**) -> kj::gpu::Device* {
                return kj::gpu::createNullDevice(uint32_t(width), uint32_t(height));
            });
        // A null result means success. When this assertion fails, GoogleTest skips the test body
        // but still runs TearDown.
        ASSERT_EQ(RendererD3D11::initialize({64, 32}, 32, 1), nullptr);
        std::filesystem::create_directories(m_dir.file("Effects"));
        // Only the file's presence and modification time count. Its text is not HLSL, and the
        // stages still build because their sources come from makeEntry().
        writeFile(effectFile(), "effect");
    }
    void TearDown() override { RendererD3D11::release(); }

    std::string effectFile() const { return m_dir.file("Effects/Basic.kjfx"); }
    std::string cacheFile(const char* entry) const
    {
        // Follows the cache's naming for an effect one folder deep with no defines: main_vs gives
        // Effects/Shaders/Basic.kjfx_main_vs.shaderbinary. The fixture's builds pass an empty
        // define list, so nothing stands between the entry name and the extension.
        return m_dir.file(std::string("Effects/Shaders/Basic.kjfx_") + entry + ".shaderbinary");
    }

    // Builds the two-stage program; the log of the build in log.
    std::unique_ptr<ShaderProgramD3D11> build(std::string& log, const char* vertex = kVertexSource,
                                              const char* pixel = kPixelSource)
    {
        // Each call makes its own cache object, so nothing held in that object passes from one
        // build to the next and a second build finds the first one's work through the files in
        // m_dir.
        kj::ShaderCacheD3D11 cache(kj::String(m_dir.path().c_str()));
        // The capture begins before the program is constructed, because loading, compiling and
        // writing are all reported during construction.
        StderrCapture capture;
        std::unique_ptr<ShaderProgramD3D11> program;
        try {
            program = std::make_unique<ShaderProgramD3D11>(
                makeEntry("main_vs", kj::ShaderType::Vertex, "Effects/Basic.kjfx", vertex),
                makeEntry("main_ps", kj::ShaderType::Pixel, "Effects/Basic.kjfx", pixel), kj::Array<kj::String>(),
                cache);
        } catch (...) {
            // The text has to be taken before the exception goes on: tests of failing builds read
            // log after catching it, and the capture is destroyed as the stack unwinds.
            log = capture.take();
            throw;
        }
        log = capture.take();
        return program;
    }

    // Each test gets its own folder, created with the fixture and before SetUp, so no cache file
    // of one test can be found by another.
    TempDir m_dir;
};

// An effect file that only the data archive holds has no folder on disk: the cache makes every
// missing level of its folder rather than failing the build.
TEST_F(ShaderProgramTest, CacheMakesTheMissingFoldersOfAnArchivedEffect)
{
    // Removes the folder that SetUp made together with the effect file in it. The cache then has
    // to create two levels, Effects and Effects/Shaders, and has no effect file whose time it
    // could compare.
    std::filesystem::remove_all(m_dir.file("Effects"));
    std::string log;
    auto program = build(log);
    ASSERT_TRUE(program);
    EXPECT_TRUE(std::filesystem::exists(cacheFile("main_vs"))) << log;
    EXPECT_TRUE(std::filesystem::exists(cacheFile("main_ps"))) << log;
}

TEST_F(ShaderProgramTest, BuildsBothStagesWithBindingsBySlotAndInputsBySemantic)
{
    std::string log;
    auto program = build(log);
    ASSERT_NE(program->vertexShader, nullptr);
    ASSERT_NE(program->pixelShader, nullptr);
    EXPECT_EQ(std::string(program->name.cStr()), "Effects/Basic.kjfx");
    ASSERT_TRUE(program->getVertexShaderBytecode());

    const kj::gpu::NullShaderRecord& vs = kj::gpu::nullShaderRecord(*program->vertexShader);
    EXPECT_EQ(vs.stage, kj::gpu::ShaderStage::Vertex);
    // The block counts as used because the source reads u_viewProjection, u_cameraPosition and
    // u_time from it. Its slot is 0 although the source names no register.
    ASSERT_EQ(vs.constantBuffers.size(), 1);
    EXPECT_EQ(vs.constantBuffers[0].slot, 0u);
    EXPECT_EQ(vs.constantBuffers[0].binding, 0u);
    ASSERT_EQ(vs.inputs.size(), 2);
    EXPECT_EQ(std::string(vs.inputs[0].semanticName.cStr()), "POSITION");
    EXPECT_EQ(std::string(vs.inputs[1].semanticName.cStr()), "TEXCOORD");
    EXPECT_EQ(vs.inputs[1].semanticIndex, 0u);
    // The location numbers themselves are left open; they only have to differ, since two
    // attributes at one location would read the same data.
    EXPECT_NE(vs.inputs[0].location, vs.inputs[1].location);

    const kj::gpu::NullShaderRecord& ps = kj::gpu::nullShaderRecord(*program->pixelShader);
    ASSERT_EQ(ps.constantBuffers.size(), 1);
    // Index 0 of kStageBindings is the vertex stage and index 1 the pixel stage. Both stages use
    // slot 0 here, and the base of each stage's range keeps their blocks on different bindings.
    EXPECT_EQ(ps.constantBuffers[0].binding, kj::gpu::kStageBindings[1].uniformBlockBase);
    // The texture and the sampler are two HLSL objects but one resource, because GLSL samples
    // through a combined sampler. The record keeps both slots so that either half can be bound by
    // its own register.
    ASSERT_EQ(ps.resources.size(), 1);
    EXPECT_EQ(ps.resources[0].kind, kj::gpu::ResourceKind::Texture);
    EXPECT_EQ(ps.resources[0].textureSlot, 0u);
    EXPECT_EQ(ps.resources[0].samplerSlot, 0u);
    EXPECT_EQ(ps.resources[0].binding, kj::gpu::kStageBindings[1].textureUnitBase);

    // The varyings meet by semantic although the two stages declare them in other orders.
    const std::string vsGlsl = vs.glsl.cStr(), psGlsl = ps.glsl.cStr();
    EXPECT_NE(vsGlsl.find("#version 450"), std::string::npos);
    // Type and location are checked together: the vec2 identifies uv and the vec4 identifies
    // color. TEXCOORD0 maps to 0 and COLOR0 to 16 in both stages, so the outputs and inputs link
    // without sharing names or order.
    EXPECT_NE(vsGlsl.find("layout(location = 0) out vec2"), std::string::npos) << vsGlsl;
    EXPECT_NE(vsGlsl.find("layout(location = 16) out vec4"), std::string::npos) << vsGlsl;
    EXPECT_NE(psGlsl.find("layout(location = 0) in vec2"), std::string::npos) << psGlsl;
    EXPECT_NE(psGlsl.find("layout(location = 16) in vec4"), std::string::npos) << psGlsl;
    EXPECT_NE(psGlsl.find("layout(location = 0) out vec4"), std::string::npos) << psGlsl;

    // The sampler block becomes a device sampler state at its register.
    ASSERT_EQ(program->pixelStage.samplers.size(), 1);
    // The array has one entry per register, so the entry itself may be null; this must be asserted
    // before desc() is called through it.
    ASSERT_NE(program->pixelStage.samplers[0], nullptr);
    const kj::gpu::SamplerDesc& sampler = program->pixelStage.samplers[0]->desc();
    EXPECT_EQ(sampler.filter, kj::gpu::Filter::MinMagMipLinear);
    EXPECT_EQ(sampler.addressU, kj::gpu::TextureAddressMode::Wrap);
    EXPECT_EQ(sampler.addressV, kj::gpu::TextureAddressMode::Mirror);
    EXPECT_EQ(program->pixelStage.uniformBindings.size(), 1);
    EXPECT_EQ(program->vertexStage.uniformBindings.size(), 1);
}

TEST_F(ShaderProgramTest, ProgramWithOnlyAPixelStageIsNamedAfterItsFile)
{
    kj::ShaderCacheD3D11 cache(kj::String(m_dir.path().c_str()));
    StderrCapture capture;
    // A null first entry leaves the vertex stage out. The name then has to come from the pixel
    // entry, and getVertexShaderBytecode() gives something that tests false, which callers must
    // check before dereferencing it.
    ShaderProgramD3D11 program(nullptr, makeEntry("main_ps", kj::ShaderType::Pixel, "Effects/Basic.kjfx", kPixelSource),
                               kj::Array<kj::String>(), cache);
    capture.take();
    EXPECT_EQ(std::string(program.name.cStr()), "Effects/Basic.kjfx");
    EXPECT_FALSE(program.getVertexShaderBytecode());
    EXPECT_EQ(program.vertexShader, nullptr);
    EXPECT_NE(program.pixelShader, nullptr);
}

// What the device was handed for a shader: its GLSL, bindings and inputs, as one text.
std::string describe(const kj::gpu::Shader& shader)
{
    // Two shaders with equal texts were given to the device identically, so one comparison covers
    // all the fields. A constant buffer at slot 0 with binding 0 adds " cb0@0", and a POSITION
    // input with index 0 at location 3 would add " POSITION0@3". Lists are written in their stored
    // order, so a reordering counts as a difference.
    const kj::gpu::NullShaderRecord& record = kj::gpu::nullShaderRecord(shader);
    std::string text = record.glsl.cStr();
    for (const kj::gpu::ShaderConstantBufferUse& buffer : record.constantBuffers)
        text += " cb" + std::to_string(buffer.slot) + "@" + std::to_string(buffer.binding);
    for (const kj::gpu::ShaderResourceUse& resource : record.resources)
        text += " r" + std::to_string(int(resource.kind)) + ":" + std::to_string(resource.textureSlot) + "," +
                std::to_string(resource.samplerSlot) + "@" + std::to_string(resource.binding);
    for (const kj::gpu::NullShaderRecord::Input& input : record.inputs)
        text += std::string(" ") + input.semanticName.cStr() + std::to_string(input.semanticIndex) + "@" +
                std::to_string(input.location);
    return text;
}

TEST_F(ShaderProgramTest, CacheFileIsReusedWhileNotOlderThanTheEffectFile)
{
    std::string log;
    // Nothing is cached yet, so both stages compile and their files are written. This program is
    // the reference that the cached one is compared with.
    auto cold = build(log);
    EXPECT_NE(log.find("Writing the shader to " + cacheFile("main_vs") + "..."), std::string::npos) << log;
    ASSERT_TRUE(std::filesystem::exists(cacheFile("main_vs")));
    ASSERT_TRUE(std::filesystem::exists(cacheFile("main_ps")));
    const std::string file = readFile(cacheFile("main_vs"));
    kj::Array<uint32_t> words;
    kj::String error;
    ASSERT_TRUE(kj::decodeShaderCache(file.data(), int64_t(file.size()), words, error)) << error.cStr();
    EXPECT_TRUE(kj::isValidSpirv(words.data(), int64_t(words.size()) * 4));
    // Both checksums are kj::crc32's, so files written by earlier builds stay readable.
    uint32_t sums[2] = {};
    // The file starts with a 16-byte header holding the word count at byte 8 and the checksum of
    // the words at 12; the words follow at 16. Behind them, at 16 + count * 4, comes the GLSL
    // block with its own checksum at +4 and its payload from +8 to the end of the file. The
    // checksums are copied out with memcpy because the file is held as characters.
    std::memcpy(&sums[0], file.data() + 12, 4);
    const size_t block = 16 + size_t(words.size()) * 4;
    // Guards both the copy below and the unsigned subtraction in the second checksum, which would
    // wrap to a huge length if the file ended inside the block's head.
    ASSERT_GT(file.size(), block + 8);
    std::memcpy(&sums[1], file.data() + block + 4, 4);
    EXPECT_EQ(sums[0], kj::crc32(file.data() + 16, size_t(words.size()) * 4));
    EXPECT_EQ(sums[1], kj::crc32(file.data() + block + 8, file.size() - block - 8));

    // The file keeps the translated stage beside the words.
    kj::GlslShader stored;
    // The flag is separate from the result because a file without a GLSL block can also decode;
    // encodeShaderCache() makes such a file when it is given no GLSL.
    bool hasGlsl = false;
    ASSERT_TRUE(kj::decodeShaderCache(file.data(), int64_t(file.size()), words, stored, hasGlsl, error))
        << error.cStr();
    EXPECT_TRUE(hasGlsl);
    EXPECT_EQ(std::string(stored.glsl.cStr()), kj::gpu::nullShaderRecord(*cold->vertexShader).glsl.cStr());

    // Effect older than the cache: the cached code is used, and the device gets the same stages.
    setModificationTime(effectFile(), 1000000);
    auto cached = build(log);
    EXPECT_NE(log.find("Loading a cached shader from " + cacheFile("main_vs") + "... ok!"), std::string::npos) << log;
    // The absence of a write is what proves that nothing was compiled. A successful load alone
    // would not rule out a needless rewrite.
    EXPECT_EQ(log.find("Writing the shader"), std::string::npos) << log;
    ASSERT_NE(cached->vertexShader, nullptr);
    ASSERT_NE(cached->pixelShader, nullptr);
    EXPECT_EQ(describe(*cached->vertexShader), describe(*cold->vertexShader));
    EXPECT_EQ(describe(*cached->pixelShader), describe(*cold->pixelShader));

    // Effect newer than the cache: compiled again and the file rewritten.
    setModificationTime(cacheFile("main_vs"), 1000000);
    setModificationTime(cacheFile("main_ps"), 1000000);
    setModificationTime(effectFile(), 2000000);
    build(log);
    // An outdated file is not even announced: the time check comes before the attempt to load, so
    // neither an "ok!" nor a "FAILED" line appears.
    EXPECT_EQ(log.find("Loading a cached shader"), std::string::npos) << log;
    EXPECT_NE(log.find("Writing the shader to " + cacheFile("main_vs")), std::string::npos) << log;
    struct stat info {};
    ASSERT_EQ(stat(cacheFile("main_vs").c_str(), &info), 0);
    // Rewriting stamps the file with the present time, while an untouched file would still read
    // 1000000.
    EXPECT_GT(info.st_mtime, 2000000);
}

// Stages from two effect files: each stage's cache file is checked against its own file.
TEST_F(ShaderProgramTest, StagesOfTwoEffectFilesAreEachCheckedAgainstTheirOwnFile)
{
    writeFile(m_dir.file("Effects/Other.kjfx"), "effect");
    const std::string otherCache = m_dir.file("Effects/Shaders/Other.kjfx_main_ps.shaderbinary");
    // Repeats the fixture's build() because the two entries need different paths. The program
    // lives only inside the lambda; the text and the files on disk are what remain of it.
    auto buildTwo = [&](std::string& log) {
        kj::ShaderCacheD3D11 cache(kj::String(m_dir.path().c_str()));
        StderrCapture capture;
        ShaderProgramD3D11 program(makeEntry("main_vs", kj::ShaderType::Vertex, "Effects/Basic.kjfx", kVertexSource),
                                   makeEntry("main_ps", kj::ShaderType::Pixel, "Effects/Other.kjfx", kPixelSource),
                                   kj::Array<kj::String>(), cache);
        log = capture.take();
        EXPECT_NE(program.vertexShader, nullptr);
        EXPECT_NE(program.pixelShader, nullptr);
    };
    std::string log;
    buildTwo(log);
    ASSERT_TRUE(std::filesystem::exists(cacheFile("main_vs"))) << log;
    ASSERT_TRUE(std::filesystem::exists(otherCache)) << log;

    // The two mixed cases carry the test. If both stages were compared with the vertex stage's
    // file, the second case would wrongly load the pixel stage and the third would wrongly compile
    // it.
    struct Case {
        const char* what;
        time_t basic, other; // the effect files' times; both cache files at 2000000
        bool vertexCached, pixelCached;
    };
    const Case cases[] = {
        {"both older", 1000000, 1000000, true, true},
        {"the pixel stage's file newer", 1000000, 3000000, true, false},
        {"the vertex stage's file newer", 3000000, 1000000, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All four times are set again in each round because a stage that was compiled has just
        // rewritten its cache file with the present time. Without this, the rewritten file would
        // count as newer in the next case.
        setModificationTime(cacheFile("main_vs"), 2000000);
        setModificationTime(otherCache, 2000000);
        setModificationTime(effectFile(), c.basic);
        setModificationTime(m_dir.file("Effects/Other.kjfx"), c.other);
        buildTwo(log);
        EXPECT_EQ(log.find("Loading a cached shader from " + cacheFile("main_vs") + "... ok!") != std::string::npos,
                  c.vertexCached)
            << log;
        EXPECT_EQ(log.find("Loading a cached shader from " + otherCache + "... ok!") != std::string::npos,
                  c.pixelCached)
            << log;
    }
}

TEST_F(ShaderProgramTest, DamagedCacheFilesAreCompiledAgainAndRewritten)
{
    std::string log;
    build(log);
    const std::string good = readFile(cacheFile("main_vs"));
    // Makes the effect older than whatever the loop writes, so each damaged file passes the time
    // check and is really opened. Otherwise it would be skipped as outdated and no failure would
    // be logged.
    setModificationTime(effectFile(), 1000000);
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string wrongMagic = good;
    wrongMagic[0] = 'X';
    std::string wrongVersion = good;
    wrongVersion[6] = 0x7f;
    std::string changedByte = good;
    // Flipping a bit with XOR is certain to change the byte, whatever value the compiler produced
    // there; storing a fixed value might match it by chance.
    changedByte[good.size() / 2] = char(changedByte[good.size() / 2] ^ 0x10);
    // Words whose checksum is right but that are no module: the last instruction cut off.
    uint32_t count = 0;
    std::memcpy(&count, good.data() + 8, 4);
    const std::string spirv = good.substr(16, size_t(count) * 4);
    std::vector<uint32_t> words(spirv.size() / 4);
    std::memcpy(words.data(), spirv.data(), spirv.size());
    // The count is one less than the real one, and the header and checksum are made for the
    // shortened words. Only validating the module itself can refuse this file.
    const kj::Array<uint32_t> cut = kj::encodeShaderCache(words.data(), int32_t(words.size()) - 1);
    // The stored GLSL: one byte of its text changed, its block cut short, or a block whose
    // checksum is right but that holds no stage.
    const size_t block = 16 + size_t(count) * 4;
    ASSERT_GT(good.size(), block + 8);
    std::string changedGlsl = good;
    // Byte 20 of the block lies 12 bytes into the payload, past the block's 8-byte head. The words
    // before it stay intact, so the GLSL block's own checksum has to catch the change.
    changedGlsl[block + 20] = char(changedGlsl[block + 20] ^ 0x04);
    const uint32_t garbage[] = {0x12345678, 0x9abcdef0};
    kj::Array<uint32_t> noStage = kj::encodeShaderCache(words.data(), int32_t(words.size()));
    // Builds the block by hand behind valid words: the payload's byte count of 2 * 4 = 8, its
    // checksum, then the two words. With length and checksum both right, the file can be refused
    // only while the payload is read as a stage.
    noStage.append(8);
    noStage.append(kj::crc32(garbage, sizeof(garbage)));
    noStage.append(garbage[0]);
    noStage.append(garbage[1]);
    // The cuts differ in what can notice them. Removing 2 bytes leaves a size that is not a
    // multiple of 4, removing 4 keeps whole words and shortens the GLSL block, and 20 bytes are
    // the full header with a single word behind it, fewer than its count promises.
    const Case cases[] = {
        {"cut inside the header", good.substr(0, 12)},
        {"not whole words", good.substr(0, good.size() - 2)},
        {"wrong magic", wrongMagic},
        {"unknown version", wrongVersion},
        {"text", std::string("this is not SPIR-V at all, only text")},
        {"header only", good.substr(0, 20)},
        {"bare SPIR-V of the format without a header", spirv},
        {"one byte of the code changed", changedByte},
        {"sealed but not a valid module", std::string(reinterpret_cast<const char*>(cut.data()), cut.size() * 4)},
        {"one byte of the GLSL changed", changedGlsl},
        {"the GLSL block cut short", good.substr(0, good.size() - 4)},
        {"a GLSL block with no stage in it",
         std::string(reinterpret_cast<const char*>(noStage.data()), noStage.size() * 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(cacheFile("main_vs"), c.bytes);
        auto program = build(log);
        EXPECT_NE(log.find("Loading a cached shader from " + cacheFile("main_vs") + "... FAILED ("), std::string::npos)
            << log;
        EXPECT_NE(log.find("Writing the shader to " + cacheFile("main_vs")), std::string::npos) << log;
        // The whole file must come back byte for byte, which holds only while compiling the same
        // source gives the same words and GLSL. Output that varied from run to run would break
        // this check.
        EXPECT_EQ(readFile(cacheFile("main_vs")), good);
        EXPECT_NE(program->vertexShader, nullptr);
    }
}

// The cache is written whole: a rewrite that fails leaves the file that was there.
TEST_F(ShaderProgramTest, ACacheRewriteThatFailsThrowsAndKeepsTheFileBefore)
{
    std::string log;
    build(log);
    // Older than the effect: compiled again and rewritten.
    writeFile(cacheFile("main_vs"), "an outdated cache");
    setModificationTime(cacheFile("main_vs"), 1000000);
    {
        // The inner braces end the failure mode before the file is read back, and the throw must
        // come from the write, as compiling succeeds. A cache that cannot be written therefore
        // fails the whole build.
        kjtest::FailingWholeFileWrites failing;
        EXPECT_THROW(build(log), kj::IOException);
    }
    EXPECT_EQ(readFile(cacheFile("main_vs")), "an outdated cache");
    // The new content goes to a second file with this suffix before it replaces the real one. A
    // failed write must not leave that file behind.
    EXPECT_FALSE(std::filesystem::exists(cacheFile("main_vs") + ".write"));
}

// A warm start takes the stored GLSL without reading the words; the words are validated where
// they are first read, and code that fails gives nothing there.
TEST_F(ShaderProgramTest, CachedWordsAreValidatedWhenFirstRead)
{
    std::string log;
    auto cold = build(log);
    kj::Array<kj::ShaderInputElement> elements;
    ShaderProgramD3D11::reflectInputLayout(*cold, *cold->getVertexShaderBytecode(), elements);
    EXPECT_EQ(elements.size(), 2);

    const std::string good = readFile(cacheFile("main_vs"));
    kj::Array<uint32_t> words;
    kj::GlslShader glsl;
    bool hasGlsl = false;
    kj::String error;
    ASSERT_TRUE(kj::decodeShaderCache(good.data(), int64_t(good.size()), words, glsl, hasGlsl, error));
    ASSERT_TRUE(hasGlsl);
    // The last instruction cut off: sealed words that are no module, beside the good GLSL.
    const kj::Array<uint32_t> file = kj::encodeShaderCache(words.data(), words.size() - 1, &glsl);
    writeFile(cacheFile("main_vs"), std::string(reinterpret_cast<const char*>(file.data()), file.size() * 4));
    // This form of decodeShaderCache(), which returns words only, validates them and refuses the
    // file. The build below accepts the same bytes, so the two paths must not be taken for
    // equivalent.
    EXPECT_FALSE(kj::decodeShaderCache(file.data(), int64_t(file.size()) * 4, words, error));
    setModificationTime(effectFile(), 1000000);

    auto warm = build(log);
    EXPECT_NE(log.find("Loading a cached shader from " + cacheFile("main_vs") + "... ok!"), std::string::npos) << log;
    ASSERT_NE(warm->vertexShader, nullptr);
    EXPECT_EQ(describe(*warm->vertexShader), describe(*cold->vertexShader));

    // Starts after the build, so the message looked for below can only come from the reflection
    // call and not from loading.
    StderrCapture capture;
    // The two elements of the cold program are still in the array. Emptying it makes the count of
    // 0 independent of whether the call clears its output before it gives up.
    elements.clear();
    ShaderProgramD3D11::reflectInputLayout(*warm, *warm->getVertexShaderBytecode(), elements);
    EXPECT_EQ(elements.size(), 0);
    EXPECT_NE(capture.take().find("Cached shader code is not usable: invalid SPIR-V"), std::string::npos);
}

TEST_F(ShaderProgramTest, DamagedCacheFileIsDeletedEvenWhenTheStageFailsToCompile)
{
    std::string log;
    build(log);
    setModificationTime(effectFile(), 1000000);
    std::string damaged = readFile(cacheFile("main_ps"));
    // Byte 40 is byte 24 of the words, which begin at 16, so the header stays readable and the
    // file fails on the checksum of the words, as the expected message says.
    damaged[40] = char(damaged[40] ^ 1);
    writeFile(cacheFile("main_ps"), damaged);
    // The changed source does not alter the name of the cache file, so this build tries the
    // damaged file first and compiles only after that has failed. The compile error then prevents
    // a rewrite, and the damaged file would remain if it were removed only by being replaced.
    EXPECT_THROW(build(log, kVertexSource, "float4 main() : SV_Target0 { return undefinedThing; }\n"),
                 kj::CompileError);
    EXPECT_NE(log.find("Loading a cached shader from " + cacheFile("main_ps") + "... FAILED (checksum mismatch)!"),
              std::string::npos)
        << log;
    EXPECT_FALSE(std::filesystem::exists(cacheFile("main_ps")));
}

TEST_F(ShaderProgramTest, EmptyCacheFileIsIgnoredSilently)
{
    std::string log;
    build(log);
    setModificationTime(effectFile(), 1000000);
    writeFile(cacheFile("main_vs"), "");
    build(log);
    // An empty file is treated as if there were none. The other damaged contents give a "FAILED ("
    // line; here no loading line may appear at all, while the stage is still compiled and written.
    EXPECT_EQ(log.find("Loading a cached shader from " + cacheFile("main_vs")), std::string::npos) << log;
    EXPECT_NE(log.find("Writing the shader to " + cacheFile("main_vs")), std::string::npos) << log;
}

TEST_F(ShaderProgramTest, CompileErrorCarriesTheCompilerText)
{
    std::string log;
    try {
        build(log, kVertexSource, "float4 main() : SV_Target0 { return undefinedThing; }\n");
        // FAIL leaves the test function, so the check for the missing cache file at the end is
        // reached only after the exception was caught.
        FAIL() << "no CompileError";
    } catch (const kj::CompileError& error) {
        const std::string errors = error.errors.cStr();
        EXPECT_NE(errors.find("undefinedThing"), std::string::npos) << errors;
        EXPECT_NE(errors.find("Effects/Basic.kjfx"), std::string::npos) << errors;
        EXPECT_EQ(std::string(error.file.cStr()), "Effects/Basic.kjfx");
        EXPECT_EQ(std::string(error.shaderName.cStr()), "main_ps");
        EXPECT_NE(std::string(error.source.cStr()).find("undefinedThing"), std::string::npos);
        // The same compiler text appears in three wrappings: in what(), after "FAILED: " in the
        // log, and behind the "!!! D3D11 ERROR" line with the stage's type. The comparison here is
        // exact, so the final newline is part of the format.
        EXPECT_EQ(std::string(error.what()), "Unable to compile shader main_ps in 'Effects/Basic.kjfx':\n" + errors + "\n");
        EXPECT_NE(log.find("FAILED: " + errors + "\n"), std::string::npos) << log;
        EXPECT_NE(log.find("!!! D3D11 ERROR: Unable to compile pixel shader main_ps in Effects/Basic.kjfx:\n" + errors),
                  std::string::npos)
            << log;
        // Exceptions may be copied while they are thrown or caught by value, so a copy must carry
        // its own message and fields.
        const kj::CompileError copy = error;
        EXPECT_EQ(std::string(copy.what()), std::string(error.what()));
        EXPECT_EQ(std::string(copy.errors.cStr()), errors);
    }
    EXPECT_FALSE(std::filesystem::exists(cacheFile("main_ps")));
}

TEST_F(ShaderProgramTest, StageOfAnotherTypeIsCompiledFromAnEmptySourceAndFails)
{
    kj::ShaderCacheD3D11 cache(kj::String(m_dir.path().c_str()));
    StderrCapture capture;
    // A geometry entry is given in the vertex position and there is no pixel entry. The log must
    // name the unknown type as well as the failed compile, since the exception alone would not
    // tell the reader why nothing compiled.
    EXPECT_THROW(ShaderProgramD3D11(makeEntry("main_gs", kj::ShaderType::Geometry, "Effects/Basic.kjfx", kPixelSource),
                                    nullptr, kj::Array<kj::String>(), cache),
                 kj::CompileError);
    const std::string log = capture.take();
    EXPECT_NE(log.find("D3D11: Unknown shader type!"), std::string::npos) << log;
    EXPECT_NE(log.find("!!! D3D11 ERROR: Unable to compile geometry shader main_gs"), std::string::npos) << log;
}

TEST_F(ShaderProgramTest, FeatureLevelDefinesAreBuiltOnceWithOneLevel)
{
    const kj::Array<kj::String>& defines = ShaderProgramD3D11::featureLevelDefines();
    ASSERT_EQ(defines.size(), 2);
    EXPECT_STREQ(defines[0].cStr(), "KJ_FEATURE_LEVEL_11_0");
    EXPECT_STREQ(defines[1].cStr(), "KJ_THREADING_CREATES");
    // Comparing addresses shows that repeated calls return the same array, so a reference to it
    // can be kept.
    EXPECT_EQ(&ShaderProgramD3D11::featureLevelDefines(), &defines);
}

TEST(ShaderProfileTest, ProfilesByFeatureLevelAndStage)
{
    using L = kj::gpu::FeatureLevel;
    using T = kj::ShaderType;
    auto profile = [](L level, T type) {
        // targetProfile() returns null where a level lacks the stage, and a std::string must not
        // be built from null; the lambda turns that into "none".
        const char* p = ShaderProgramD3D11::targetProfile(level, type);
        return std::string(p ? p : "none");
    };
    // The cases trace how the profile follows the level: 10_0 gives 4_0, 10_1 gives 4_1, and 11_0
    // and 11_1 both give 5_0. Hull and domain stages have no profile below level 11, and level 9_3
    // has none even for the vertex stage.
    EXPECT_EQ(profile(L::Level10_0, T::Vertex), "vs_4_0");
    EXPECT_EQ(profile(L::Level10_0, T::Pixel), "ps_4_0");
    EXPECT_EQ(profile(L::Level10_0, T::Hull), "none");
    EXPECT_EQ(profile(L::Level10_1, T::Geometry), "gs_4_1");
    EXPECT_EQ(profile(L::Level10_1, T::Domain), "none");
    EXPECT_EQ(profile(L::Level11_0, T::Domain), "ds_5_0");
    EXPECT_EQ(profile(L::Level11_1, T::Compute), "cs_5_0");
    EXPECT_EQ(profile(L::Level9_3, T::Vertex), "none");
    // A stage without a profile fails to compile.
    kj::Array<uint32_t> words;
    kj::String messages;
    EXPECT_FALSE(kj::compileHlsl("float4 main() : SV_Target { return 0; }", 40, "x.kjfx", "", nullptr, words, messages));
    EXPECT_FALSE(messages.isEmpty());
}

TEST(ShaderCachePathTest, RuleAppliesToThePathUnderTheDataFolder)
{
    struct Case {
        const char* folder;
        const char* path;
        const char* source;
        std::vector<const char*> defines;
        const char* cachePath;
        const char* effectPath;
    };
    // "Shaders" goes in behind the first folder of the path under the data folder, so
    // Effects/Sub/Water.kjfx becomes Effects/Shaders/Sub/Water.kjfx, and a file with no folder
    // gets none. A define joins the name only if the source mentions it: "QUALITY 2" is searched
    // for as QUALITY and then added whole with its value, while OTHER is dropped. Paths given with
    // or without the data folder in front lead to the same file.
    const Case cases[] = {
        {"/opt/game", "Effects/Water.kjfx", "#ifdef HIGH_QUALITY", {"HIGH_QUALITY", "KJ_FEATURE_LEVEL_11_0"},
         "/opt/game/Effects/Shaders/Water.kjfx_main_vsHIGH_QUALITY.shaderbinary", "/opt/game/Effects/Water.kjfx"},
        {"/opt/game", "/opt/game/Effects/Water.kjfx", "", {"HIGH_QUALITY"},
         "/opt/game/Effects/Shaders/Water.kjfx_main_vs.shaderbinary", "/opt/game/Effects/Water.kjfx"},
        {"/opt/game/", "Effects/Sub/Water.kjfx", "QUALITY", {"QUALITY 2", "OTHER"},
         "/opt/game/Effects/Shaders/Sub/Water.kjfx_main_vsQUALITY 2.shaderbinary", "/opt/game/Effects/Sub/Water.kjfx"},
        {"/opt/game", "Water.kjfx", "", {}, "/opt/game/Water.kjfx_main_vs.shaderbinary", "/opt/game/Water.kjfx"},
        {"", "Effects/Water.kjfx", "", {}, "Effects/Shaders/Water.kjfx_main_vs.shaderbinary", "Effects/Water.kjfx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        kj::ShaderCacheD3D11 cache{kj::String(c.folder)};
        auto entry = makeEntry("main_vs", kj::ShaderType::Vertex, c.path, c.source);
        kj::Array<kj::String> defines;
        for (const char* define : c.defines)
            defines.append(kj::String(define));
        EXPECT_EQ(std::string(cache.getCachePath(*entry, defines).cStr()), c.cachePath);
        EXPECT_EQ(std::string(cache.getEffectPath(*entry).cStr()), c.effectPath);
    }
}

TEST_F(ShaderProgramTest, ProgramsOfDifferentEffectsBuildOnSeveralThreads)
{
    constexpr int kThreads = 4;
    for (int i = 0; i < kThreads; ++i)
        writeFile(m_dir.file("Effects/Thread" + std::to_string(i) + ".kjfx"), "effect");
    // Sized before the threads start and made of int, so each thread writes its own element
    // without moving or touching another's. A vector of bool packs its elements into shared words
    // and would make these writes a data race.
    std::vector<int> built(kThreads, 0);
    std::vector<std::thread> threads;
    // One capture covers all the threads, as they share the process's stderr. It is taken only
    // after the joins, when no thread can write to it any more.
    StderrCapture capture;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            kj::ShaderCacheD3D11 cache(kj::String(m_dir.path().c_str()));
            const std::string path = "Effects/Thread" + std::to_string(i) + ".kjfx";
            try {
                ShaderProgramD3D11 program(makeEntry("main_vs", kj::ShaderType::Vertex, path.c_str(), kVertexSource),
                                           makeEntry("main_ps", kj::ShaderType::Pixel, path.c_str(), kPixelSource),
                                           kj::Array<kj::String>(), cache);
                built[i] = program.vertexShader && program.pixelShader ? 1 : 0;
            } catch (const kj::Exception&) {
                built[i] = -1;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    capture.take();
    EXPECT_EQ(built, std::vector<int>(kThreads, 1));
}

// Listings.

kj::ShaderBytecode compileStage(const char* source, const char* profile)
{
    kj::ShaderBytecode code;
    kj::String messages;
    // A fatal assertion cannot be used in a function that returns a value, so after a failed
    // compile the caller goes on with whatever words there are. The compiler's messages are in the
    // failure text.
    EXPECT_TRUE(kj::compileHlsl(source, int32_t(std::strlen(source)), "listing.kjfx", "", profile, code.words, messages))
        << messages.cStr();
    return code;
}

TEST_F(ShaderProgramTest, InputLayoutListsStreamInputsWithoutTheInstanceId)
{
    kj::ShaderBytecode code = compileStage(R"(
struct VsIn { float4 position : POSITION; float2 uv : TEXCOORD0; uint instance : SV_InstanceID; };
float4 main(VsIn input) : SV_Position { return input.position + float4(input.uv, float(input.instance), 0); }
)",
                                           "vs_5_0");
    std::string log;
    auto program = build(log);
    kj::Array<kj::ShaderInputElement> elements;
    // The program is passed beside the bytecode, but the elements come from the bytecode: the
    // second call below uses the same program and lists different inputs.
    ShaderProgramD3D11::reflectInputLayout(*program, code, elements);
    // Three inputs are declared and two are listed. SV_InstanceID is generated by the device and
    // not read from a vertex buffer, so an element for it would ask for a stream that does not
    // exist.
    ASSERT_EQ(elements.size(), 2);
    EXPECT_EQ(std::string(elements[0].semanticName.cStr()), "POSITION");
    EXPECT_EQ(elements[0].format, kj::gpu::Format::R32G32B32A32Float);
    EXPECT_EQ(std::string(elements[1].semanticName.cStr()), "TEXCOORD");
    EXPECT_EQ(elements[1].semanticIndex, 0u);
    EXPECT_EQ(elements[1].format, kj::gpu::Format::R32G32Float);
    EXPECT_EQ(elements[1].alignedByteOffset, 0xffffffffu);
    EXPECT_EQ(elements[1].inputSlotClass, kj::gpu::InputClassification::PerVertex);

    // Integer inputs take the integer formats.
    kj::ShaderBytecode integers = compileStage(R"(
float4 main(int3 a : BLENDINDICES, uint b : TEXCOORD3) : SV_Position { return float4(a, b); }
)",
                                               "vs_5_0");
    elements.clear();
    ShaderProgramD3D11::reflectInputLayout(*program, integers, elements);
    ASSERT_EQ(elements.size(), 2);
    // The format takes both the component count and the number type from the declaration: int3
    // gives three signed components and uint a single unsigned one. The index is the digit of the
    // semantic, 3 for TEXCOORD3.
    EXPECT_EQ(elements[0].format, kj::gpu::Format::R32G32B32Sint);
    EXPECT_EQ(elements[1].format, kj::gpu::Format::R32Uint);
    EXPECT_EQ(elements[1].semanticIndex, 3u);
}

TEST_F(ShaderProgramTest, LayoutPragmaPrintsTheVertexStageOnly)
{
    std::string log;
    build(log, (std::string("KJ_PRAGMA \"print layout\"\n") + kVertexSource).c_str(),
          (std::string("KJ_PRAGMA \"print layout\"\n") + kPixelSource).c_str());
    // The semantic name is padded to 16 columns and the format to 24, so the trailing spaces
    // belong to the expected text. Editors that strip them would break the comparison.
    EXPECT_NE(log.find("D3D11: input layout for Effects/Basic.kjfx:main_vs\nD3D11 inputLayout:\n"
                       "POSITION        [0] format: R32G32B32A32_FLOAT      \n"
                       "TEXCOORD        [0] format: R32G32_FLOAT            \n\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("input layout for Effects/Basic.kjfx:main_ps"), std::string::npos) << log;
}

TEST(ShaderListingTest, SourceLinesAreNumberedFromOneAndDisassemblyFromZero)
{
    StderrCapture capture;
    ShaderProgramD3D11::printSource(kj::String("first\r\nsecond\nthird"), true);
    ShaderProgramD3D11::printSource(kj::String("raw\nlines"), false);
    // Numbered lines lose their carriage return and get a three-digit number. Both listings end
    // with an empty line, whether or not the text ended in a newline.
    EXPECT_EQ(capture.take(), "001: first\n002: second\n003: third\n\nraw\nlines\n\n");

    kj::ShaderBytecode code = compileStage("float4 main() : SV_Target0 { return float4(1, 0, 0, 1); }", "ps_5_0");
    StderrCapture disassembly;
    ShaderProgramD3D11::printDisassembly(code);
    const std::string text = disassembly.take();
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // text's beginning.
    EXPECT_EQ(text.rfind("D3D11: disassembly:\n000: ", 0), 0u) << text;
    EXPECT_NE(text.find("\n001: "), std::string::npos);
    EXPECT_NE(text.find("EntryPoint Fragment"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 2), "\n\n");
}

TEST_F(ShaderProgramTest, ConstantBufferListingGivesSizeRegisterAndMembers)
{
    kj::ShaderBytecode code = compileStage(R"(
cbuffer ObjectUniforms : register(b2) { float4x4 u_world; float3 u_tint; float u_alpha; }
float4 main(float4 p : POSITION) : SV_Position { return mul(u_world, p) * u_alpha + float4(u_tint, 0); }
)",
                                           "vs_5_0");
    std::string log;
    auto program = build(log);
    kj::Array<kj::ShaderConstantBufferDesc> buffers;
    ShaderProgramD3D11::reflectConstantBuffers(*program, code, buffers);
    ASSERT_EQ(buffers.size(), 1);
    EXPECT_EQ(std::string(buffers[0].name.cStr()), "ObjectUniforms");
    // The matrix fills 0 to 63, u_tint takes 12 bytes from 64, and u_alpha uses the 4 bytes left
    // in that register at 76, which gives 80. The listing must report 12 for the float3 and not a
    // padded 16.
    EXPECT_EQ(buffers[0].size, 80);
    EXPECT_EQ(buffers[0].bindPoint, 2);
    EXPECT_EQ(buffers[0].kind, 1);
    ASSERT_EQ(buffers[0].variables.size(), 3);
    EXPECT_EQ(buffers[0].variables[1].size, 12);
    EXPECT_EQ(buffers[0].variables[1].startOffset, 64);
    EXPECT_EQ(buffers[0].variables[2].startOffset, 76);

    StderrCapture capture;
    ShaderProgramD3D11::printConstantBuffers(buffers);
    // Names are padded to 32 columns and sizes to 3, and the fields are separated by tabs. The
    // match is exact, with an empty line on each side of the listing.
    EXPECT_EQ(capture.take(), "\nD3D11: ConstantBuffer - ObjectUniforms:\n\tsize: 80\n\tloc: 2\n\tFields:\n"
                              "\t\tu_world                         \tsize: 64 \t\toffset: 0\n"
                              "\t\tu_tint                          \tsize: 12 \t\toffset: 64\n"
                              "\t\tu_alpha                         \tsize: 4  \t\toffset: 76\n"
                              "\n");
}

TEST_F(ShaderProgramTest, ConstantBuffersPackAsDirect3DDoes)
{
    // The last element of an array and the last column of a matrix are not padded.
    kj::ShaderBytecode code = compileStage(R"(
cbuffer Packed : register(b0) { float a[2]; float b; float3x3 m; float c; float2 d; float2 e; }
float4 main() : SV_Target0 { return a[1] + b + m[1].xyzz + c + d.xyxy + e.xyxy; }
)",
                                           "ps_5_0");
    std::string log;
    auto program = build(log);
    kj::Array<kj::ShaderConstantBufferDesc> buffers;
    ShaderProgramD3D11::reflectConstantBuffers(*program, code, buffers);
    ASSERT_EQ(buffers.size(), 1);
    // The second element of a starts at 16 and holds 4 bytes, so a ends at 20 and b follows there.
    // The matrix starts a register at 32 and its third column is 12 bytes long, 16 + 16 + 12 = 44,
    // which lets c in at 76. d and e share the register at 80, and the buffer ends at 96.
    const std::vector<std::pair<int, int>> expected = {{0, 20}, {20, 4}, {32, 44}, {76, 4}, {80, 8}, {88, 8}};
    ASSERT_EQ(buffers[0].variables.size(), int32_t(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(buffers[0].variables[int32_t(i)].startOffset, expected[i].first) << i;
        EXPECT_EQ(buffers[0].variables[int32_t(i)].size, expected[i].second) << i;
    }
    EXPECT_EQ(buffers[0].size, 96);

    // std140 cannot hold b inside the array's padding: the block becomes a vec4 array at its binding.
    kj::GlslShader glsl;
    kj::String error;
    ASSERT_TRUE(kj::translateToGlsl(code.words.data(), code.words.size(), kj::gpu::ShaderStage::Pixel, glsl, error))
        << error.cStr();
    const std::string text = glsl.glsl.cStr();
    // The size of 96 bytes makes six vec4 elements. Binding 14 is the pixel stage's first uniform
    // block binding plus slot 0.
    EXPECT_NE(text.find("layout(binding = 14, std140) uniform kj_cb0_block\n{\n    vec4 kj_cb0[6];\n}"),
              std::string::npos)
        << text;
}

// Every uniform record the sources reference: the offsets the compiler gives its members are
// the reflected C++ offsets, so a buffer filled from the record reads right in the shader.
TEST_F(ShaderProgramTest, UniformRecordOffsetsMatchTheReflectedOffsets)
{
    const char* const records[] = {"CameraUniforms", "PackedLights", "ScalarTail"};
    for (const char* record : records) {
        SCOPED_TRACE(record);
        // The lookup uses the name without its namespace. The cast is unchecked and passes a null
        // through unchanged, so the assertion after it still catches a name that was not found.
        const auto* type = static_cast<const kj::RTTITypeClass*>(kj::findTypeByName(record));
        ASSERT_NE(type, nullptr);
        // Every member is read, so none is optimised away.
        std::string sum = "float4(0, 0, 0, 0)";
        for (const kj::RTTIField& field : type->fields()) {
            const auto* uniform = field.findAttrib<kj::ReflectUniform>();
            ASSERT_NE(uniform, nullptr);
            const kj::HlslType hlsl = kj::hlslTypeOf(field.type);
            // An array cannot be added to a float4, so one element is picked; index 1 exists in
            // each of the arrays registered above.
            std::string value = std::string(uniform->name.cStr()) + (hlsl.count > 1 ? "[1]" : "");
            // Each member has to become a float4 before it can be added to the sum, and the cases
            // differ in how many zeros they append. The position becomes float4(u_cameraPosition,
            // 0) and the time float4(u_time, 0, 0, 0), while a matrix contributes its first row. A
            // member type with a new code may need its own case here.
            switch (hlsl.code) {
            case 0: case 4: case 8: value = "float4(" + value + ", 0, 0, 0)"; break;
            case 1: case 5: value = "float4(" + value + ", 0, 0)"; break;
            case 2: case 6: value = "float4(" + value + ", 0)"; break;
            case 13: value = "float4(" + value + "[0], 0)"; break;
            case 14: value += "[0]"; break;
            default: value = "float4(" + value + ")"; break;
            }
            sum += " + " + value;
        }
        auto entry = makeEntry("main_ps", kj::ShaderType::Pixel, "Effects/Basic.kjfx",
                               (std::string("uniformbuffer ") + record +
                                ";\nfloat4 main() : SV_Target0 { return " + sum + "; }\n")
                                   .c_str());
        kj::Array<kj::ShaderUniformBinding> uniforms;
        kj::Array<kj::ShaderResourceBindingSet> resources;
        kj::Array<kj::SamplerStateDesc> samplers;
        kj::ShaderPrintOptions options;
        // The uniformbuffer line is not HLSL, so the source goes through the same preparation that
        // a program's source gets before it is compiled. Calling it directly gives access to the
        // bytecode and so to the compiler's own offsets.
        kj::String source = kj::prepareShaderSource(*entry, kj::Array<kj::String>(), uniforms, resources, samplers, options);
        kj::ShaderBytecode code = compileStage(source.cStr(), "ps_5_0");
        kj::Array<kj::ShaderConstantBufferDesc> buffers;
        std::string log;
        // The program built here only fills the first parameter; the buffers come from code. The
        // temporary lives until the call has returned.
        ShaderProgramD3D11::reflectConstantBuffers(*build(log), code, buffers);
        ASSERT_EQ(buffers.size(), 1);
        int32_t checked = 0;
        for (const kj::RTTIField& field : type->fields()) {
            const auto* uniform = field.findAttrib<kj::ReflectUniform>();
            ASSERT_NE(uniform, nullptr);
            bool found = false;
            for (const kj::ShaderConstantBufferVariable& variable : buffers[0].variables)
                if (variable.name == uniform->name) {
                    // Variables are matched by uniform name and not by position. A mismatch means
                    // that data written from the C++ record would be read from the wrong bytes in
                    // the shader.
                    EXPECT_EQ(variable.startOffset, int32_t(field.offset)) << uniform->name.cStr();
                    found = true;
                    ++checked;
                }
            EXPECT_TRUE(found) << uniform->name.cStr();
        }
        // Fails for a type with no registered fields, for which the loop above would check nothing
        // and still pass.
        EXPECT_GT(checked, 0);

        kj::GlslShader glsl;
        kj::String error;
        // Matching offsets are not enough: the packing must also be expressible in GLSL.
        // ScalarTail has a float2 at 36, for example, where std140 would want a multiple of 8.
        EXPECT_TRUE(kj::translateToGlsl(code.words.data(), code.words.size(), kj::gpu::ShaderStage::Pixel, glsl, error))
            << error.cStr();
    }
}

TEST(ShaderCompilerTest, ResourcesMapToTheStageBindings)
{
    kj::ShaderBytecode code = compileStage(R"(
cbuffer A : register(b3) { float4 u_a; }
tbuffer B : register(t4) { float4 u_b; }
Texture2D colorMap : register(t1);
Texture2D shadowMap : register(t2);
Buffer<float4> boneData : register(t6);
SamplerState linearSampler : register(s2);
SamplerComparisonState shadowSampler : register(s0);
float4 main(float4 p : SV_Position, float2 uv : TEXCOORD2) : SV_Target1
{
    return colorMap.Sample(linearSampler, uv) * shadowMap.SampleCmp(shadowSampler, uv, 0.5) + boneData.Load(1) + u_a + u_b;
}
)",
                                           "ps_5_0");
    kj::GlslShader glsl;
    kj::String error;
    ASSERT_TRUE(kj::translateToGlsl(code.words.data(), code.words.size(), kj::gpu::ShaderStage::Pixel, glsl, error))
        << error.cStr();
    const kj::gpu::StageBindings& bases = kj::gpu::kStageBindings[1];
    ASSERT_EQ(glsl.constantBuffers.size(), 1);
    EXPECT_EQ(glsl.constantBuffers[0].slot, 3u);
    // A constant buffer's binding is the stage's base plus its register, so b3 lands on base + 3.
    // The caller can bind by slot without asking the shader.
    EXPECT_EQ(glsl.constantBuffers[0].binding, bases.uniformBlockBase + 3);
    struct Expected {
        kj::gpu::ResourceKind kind;
        uint32_t texture, sampler;
    };
    // The order is part of the check, since entries are compared by index. Each sampled texture is
    // paired with the sampler it is used with, t1 with s2 and t2 with s0, while the tbuffer and
    // the typed buffer take no sampler and report slot 0.
    const std::vector<Expected> expected = {{kj::gpu::ResourceKind::StorageBuffer, 4, 0},
                                            {kj::gpu::ResourceKind::Texture, 1, 2},
                                            {kj::gpu::ResourceKind::Texture, 2, 0},
                                            {kj::gpu::ResourceKind::BufferTexture, 6, 0}};
    ASSERT_EQ(glsl.resources.size(), int32_t(expected.size()));
    std::vector<uint32_t> units;
    for (size_t i = 0; i < expected.size(); ++i) {
        const kj::gpu::ShaderResourceUse& use = glsl.resources[int32_t(i)];
        EXPECT_EQ(use.kind, expected[i].kind) << i;
        EXPECT_EQ(use.textureSlot, expected[i].texture) << i;
        EXPECT_EQ(use.samplerSlot, expected[i].sampler) << i;
        if (use.kind == kj::gpu::ResourceKind::StorageBuffer) {
            // Storage blocks keep the register's distance from the base, as constant buffers do.
            // Texture units are tested below only for lying in the stage's range, so their exact
            // numbers may change.
            EXPECT_EQ(use.binding, bases.storageBlockBase + 4);
        } else {
            EXPECT_GE(use.binding, bases.textureUnitBase);
            EXPECT_LT(use.binding, bases.textureUnitBase + bases.textureUnitCount);
            units.push_back(use.binding);
        }
    }
    std::sort(units.begin(), units.end());
    // After sorting, equal units stand side by side, so finding no adjacent pair means that no two
    // resources share a unit. A shared unit would make one texture replace the other when they are
    // bound.
    EXPECT_EQ(std::adjacent_find(units.begin(), units.end()), units.end()) << "a texture unit used twice";
    const std::string text = glsl.glsl.cStr();
    EXPECT_NE(text.find("sampler2DShadow"), std::string::npos) << text;
    EXPECT_NE(text.find("samplerBuffer"), std::string::npos) << text;
    EXPECT_NE(text.find("readonly buffer"), std::string::npos) << text;
    // The digit of the semantic carries over to the location: TEXCOORD2 is read at 2 and
    // SV_Target1 is written at 1.
    EXPECT_NE(text.find("layout(location = 2) in vec2"), std::string::npos) << text;
    EXPECT_NE(text.find("layout(location = 1) out vec4"), std::string::npos) << text;
}

TEST(ShaderCompilerTest, IncludesResolveRelativeToTheEffectFile)
{
    TempDir dir;
    std::filesystem::create_directories(dir.file("Effects/Common"));
    // The nested include names Tint.hlsl without a folder, so it is found only if it is looked up
    // beside Colors.hlsl and not beside the effect.
    writeFile(dir.file("Effects/Common/Colors.hlsl"), "#include \"Tint.hlsl\"\nfloat4 red() { return tint(); }\n");
    writeFile(dir.file("Effects/Common/Tint.hlsl"), "float4 tint() { return float4(1, 0, 0, 1); }\n");
    const char* source = "#include \"Common/Colors.hlsl\"\nfloat4 main() : SV_Target0 { return red(); }\n";
    kj::Array<uint32_t> words;
    kj::String messages;
    EXPECT_TRUE(kj::compileHlsl(source, int32_t(std::strlen(source)), "Effects/Light.kjfx",
                                dir.file("Effects").c_str(), "ps_5_0", words, messages))
        << messages.cStr();
    // The same source with the parent folder as its include folder: Common/Colors.hlsl would then
    // have to lie directly under the temporary folder, where there is none. The message must name
    // the include that could not be opened.
    EXPECT_FALSE(kj::compileHlsl(source, int32_t(std::strlen(source)), "Effects/Light.kjfx", dir.path().c_str(),
                                 "ps_5_0", words, messages));
    EXPECT_NE(std::string(messages.cStr()).find("Common/Colors.hlsl"), std::string::npos) << messages.cStr();
}

// Every single-byte damage of a cache file is refused; with the checksum made right again the
// validator or the translation refuses it, or the module is valid and translates: none crashes.
TEST(ShaderCacheFileTest, RandomDamageIsRefusedOrTranslatesCleanly)
{
    kj::ShaderBytecode code = compileStage(R"(
cbuffer A : register(b1) { float4x4 u_m; float4 u_v; }
float4 main(float4 p : POSITION, float2 uv : TEXCOORD0, out float2 o : TEXCOORD0) : SV_Position
{
    o = uv * u_v.xy;
    return mul(u_m, p);
}
)",
                                           "vs_5_0");
    // Encoded without GLSL, so the file is exactly the 16-byte header followed by the words. The
    // copy from byte 16 below relies on that.
    const kj::Array<uint32_t> file = kj::encodeShaderCache(code.words.data(), code.words.size());
    kj::Array<uint32_t> words;
    kj::String error;
    ASSERT_TRUE(kj::decodeShaderCache(file.data(), int64_t(file.size()) * 4, words, error)) << error.cStr();
    EXPECT_EQ(std::vector<uint32_t>(words.begin(), words.end()), std::vector<uint32_t>(code.words.begin(), code.words.end()));

    // A fixed seed makes the same 200 damages on each run, so a failure can be repeated. The low 8
    // bits are shifted out because in a generator modulo 2^32 the low bits repeat after short
    // periods.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    int refusedAsFiles = 0, refusedSealed = 0, translated = 0;
    constexpr int kDamages = 200;
    for (int i = 0; i < kDamages; ++i) {
        std::vector<uint8_t> bytes(reinterpret_cast<const uint8_t*>(file.data()),
                                   reinterpret_cast<const uint8_t*>(file.data()) + file.size() * 4);
        const size_t at = next() % bytes.size();
        // The mask lies between 1 and 255 and is never 0, so the byte is sure to change. With 0
        // the file would stay intact and the count of refusals would fall short.
        bytes[at] = uint8_t(bytes[at] ^ (1 + next() % 255));
        // A CRC-32 detects any change confined to one byte, and hits in the header must fail its
        // own checks, so all 200 files are expected to be refused.
        if (!kj::decodeShaderCache(bytes.data(), int64_t(bytes.size()), words, error))
            ++refusedAsFiles;
        // The same damage behind a checksum that matches it.
        std::vector<uint32_t> damaged(code.words.size());
        // Takes only the words, dropping the damaged header. A hit in the first 16 bytes therefore
        // leaves the original words, which are valid and translate.
        std::memcpy(damaged.data(), bytes.data() + 16, damaged.size() * 4);
        const kj::Array<uint32_t> sealed = kj::encodeShaderCache(damaged.data(), int32_t(damaged.size()));
        if (!kj::decodeShaderCache(sealed.data(), int64_t(sealed.size()) * 4, words, error)) {
            ++refusedSealed;
            continue;
        }
        kj::GlslShader glsl;
        if (kj::translateToGlsl(words.data(), words.size(), kj::gpu::ShaderStage::Vertex, glsl, error))
            ++translated;
    }
    EXPECT_EQ(refusedAsFiles, kDamages);
    // Not all resealed modules can be refused, since some changes leave a valid module, such as
    // one with another constant. The bound of half shows that the validator does real work without
    // fixing a number that depends on the compiler's output.
    EXPECT_GT(refusedSealed, kDamages / 2);
    std::printf("%d of %d damaged files refused; sealed again: %d refused, %d translated\n", refusedAsFiles,
                kDamages, refusedSealed, translated);
}

// What the compiler makes is always taken back from a cache file, whatever the packing of its
// buffers (a refusal would compile the stage again at every start).
TEST(ShaderCacheFileTest, CompiledCodeOfEveryPackingIsAccepted)
{
    struct Case {
        const char* what;
        const char* profile;
        const char* source;
    } cases[] = {
        {"arrays, matrices and scalars behind them", "vs_5_0", R"(
cbuffer Bones : register(b0) { float4x4 u_bones[8]; float3x3 u_normalMatrix; float u_scale; row_major float2x3 u_r; float2 u_tail; }
float4 main(float4 p : POSITION) : SV_Position { return mul(u_bones[1], p) * u_scale + float4(mul(u_normalMatrix, p.xyz), 0) + u_r[1].xyzz + u_tail.xyxy; }
)"},
        {"a scalar packed behind an array, a struct", "ps_5_0", R"(
struct Light { float3 direction; float range; float2 cone; };
cbuffer Packed : register(b2) { float a[2]; float b; float3x3 m; float c; Light u_light; float3 u_v; float u_w; }
tbuffer Lights : register(t4) { float4 u_lightColors[4]; float2 u_pair; float u_one; }
float4 main(float4 p : SV_Position) : SV_Target0
{
    return a[1] + b + m[1].xyzz + c + u_light.direction.xyzz * u_light.cone.x + u_v.xyzz * u_w + u_lightColors[1] + u_pair.x + u_one;
}
)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kj::ShaderBytecode code = compileStage(c.source, c.profile);
        const kj::Array<uint32_t> file = kj::encodeShaderCache(code.words.data(), code.words.size());
        kj::Array<uint32_t> words;
        kj::String error;
        EXPECT_TRUE(kj::decodeShaderCache(file.data(), int64_t(file.size()) * 4, words, error)) << error.cStr();
    }
}

TEST(ShaderCompilerTest, RegistersBeyondTheStageRangeAreRefused)
{
    struct Case {
        const char* what;
        const char* source;
        const char* message;
    } cases[] = {
        {"cbuffer b14", "cbuffer A : register(b14) { float4 u_a; }\nfloat4 main() : SV_Target0 { return u_a; }",
         "cbuffer register b14 is beyond the 14 constant buffers of a stage"},
        {"tbuffer t16", "tbuffer B : register(t16) { float4 u_b; }\nfloat4 main() : SV_Target0 { return u_b; }",
         "tbuffer register t16 is beyond the 16 storage blocks of a stage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The compiler accepts these registers; the limit belongs to the translation, where each
        // stage has a fixed range of bindings. Beyond it a block would land in a neighbouring
        // range.
        kj::ShaderBytecode code = compileStage(c.source, "ps_5_0");
        kj::GlslShader glsl;
        kj::String error;
        EXPECT_FALSE(kj::translateToGlsl(code.words.data(), code.words.size(), kj::gpu::ShaderStage::Pixel, glsl, error));
        EXPECT_EQ(std::string(error.cStr()), c.message);
    }
    // The last slots of the ranges are taken.
    kj::ShaderBytecode code = compileStage("cbuffer A : register(b13) { float4 u_a; }\n"
                                           "tbuffer B : register(t15) { float4 u_b; }\n"
                                           "float4 main() : SV_Target0 { return u_a + u_b; }",
                                           "ps_5_0");
    kj::GlslShader glsl;
    kj::String error;
    EXPECT_TRUE(kj::translateToGlsl(code.words.data(), code.words.size(), kj::gpu::ShaderStage::Pixel, glsl, error))
        << error.cStr();
}

TEST(ShaderCompilerTest, StageRangesOfBindingsAreDisjoint)
{
    const kj::gpu::StageBindings& vs = kj::gpu::kStageBindings[0];
    const kj::gpu::StageBindings& ps = kj::gpu::kStageBindings[1];
    // Each range includes its base and excludes base + count, so ranges that only touch count as
    // apart. With bases 0 and 14 and 14 slots, 0 + 14 <= 14 holds; one slot more would put the
    // vertex stage's last block on the pixel stage's first.
    auto apart = [](uint32_t a, uint32_t b, uint32_t count) { return a + count <= b || b + count <= a; };
    EXPECT_TRUE(apart(vs.uniformBlockBase, ps.uniformBlockBase, kj::gpu::kConstantBufferSlots));
    EXPECT_TRUE(apart(vs.storageBlockBase, ps.storageBlockBase, kj::gpu::kStorageBlockSlots));
    EXPECT_TRUE(apart(vs.textureUnitBase, ps.textureUnitBase, vs.textureUnitCount));
}

TEST(ShaderCompilerTest, UnknownVaryingSemanticIsRefused)
{
    // The semantic is accepted by the HLSL compiler, so the refusal must come from the
    // translation. Varyings link by a location derived from the semantic, and a name that has none
    // cannot be matched with the next stage; the error has to name it.
    kj::ShaderBytecode code = compileStage(
        "float4 main(float4 p : POSITION, out float4 extra : MYDATA) : SV_Position { extra = p; return p; }", "vs_5_0");
    kj::GlslShader glsl;
    kj::String error;
    EXPECT_FALSE(kj::translateToGlsl(code.words.data(), code.words.size(), kj::gpu::ShaderStage::Vertex, glsl, error));
    EXPECT_NE(std::string(error.cStr()).find("MYDATA"), std::string::npos) << error.cStr();
}

TEST(ShaderSamplerTest, SamplerDescriptionsMapToDirect3DValues)
{
    kj::SamplerStateDesc desc;
    desc.filter = kj::FilterMode::Bilinear;
    desc.addressU = kj::TextureAddressMode::Border;
    desc.addressV = kj::TextureAddressMode::MirrorOnce;
    desc.addressW = kj::TextureAddressMode::Wrap;
    desc.maxAnisotropy = 8;
    desc.borderColor = kj::Color(0.25f, 0.5f, 0.75f, 1.0f);
    kj::gpu::SamplerDesc out = kj::samplerDescOf(desc);
    // With no comparison asked for, the filter stays an ordinary one: bilinear means linear within
    // a mip level and point between levels.
    EXPECT_EQ(out.filter, kj::gpu::Filter::MinMagLinearMipPoint);
    EXPECT_EQ(out.addressU, kj::gpu::TextureAddressMode::Border);
    EXPECT_EQ(out.addressV, kj::gpu::TextureAddressMode::MirrorOnce);
    EXPECT_EQ(out.addressW, kj::gpu::TextureAddressMode::Wrap);
    EXPECT_EQ(out.comparisonFunc, kj::gpu::ComparisonFunc::Never);
    EXPECT_EQ(out.maxAnisotropy, 8u);
    EXPECT_EQ(out.borderColor[1], 0.5f);

    struct Case {
        kj::CompareFunc function;
        kj::gpu::ComparisonFunc expected;
    };
    const Case cases[] = {{kj::CompareFunc::Always, kj::gpu::ComparisonFunc::Always},
                          {kj::CompareFunc::Equal, kj::gpu::ComparisonFunc::Equal},
                          {kj::CompareFunc::NotEqual, kj::gpu::ComparisonFunc::NotEqual},
                          {kj::CompareFunc::Less, kj::gpu::ComparisonFunc::Less},
                          {kj::CompareFunc::LessEqual, kj::gpu::ComparisonFunc::LessEqual},
                          {kj::CompareFunc::Greater, kj::gpu::ComparisonFunc::Greater},
                          {kj::CompareFunc::GreaterEqual, kj::gpu::ComparisonFunc::GreaterEqual}};
    for (const Case& c : cases) {
        // Setting any of these functions is enough to turn the filter into its comparison form,
        // although the comparison flag is still unset. Never is missing from the list because it
        // is the default and means no comparison.
        desc.comparisonFunc = c.function;
        out = kj::samplerDescOf(desc);
        EXPECT_EQ(out.comparisonFunc, c.expected);
        EXPECT_EQ(out.filter, kj::gpu::Filter::ComparisonMinMagLinearMipPoint);
    }
    // A comparison sampler keeps its comparison filter with the default function.
    desc.comparisonFunc = kj::CompareFunc::Never;
    desc.comparison = true;
    desc.filter = kj::FilterMode::Nearest;
    EXPECT_EQ(kj::samplerDescOf(desc).filter, kj::gpu::Filter::ComparisonMinMagMipPoint);
}

} // namespace
