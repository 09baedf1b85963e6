// Programs built through the whole path draw on the OpenGL device (llvmpipe, headless) and the
// pixels are read back: constant buffers, textures and samplers, a matrix's orientation,
// SV_Position, the two stages' storage blocks; the driver's refusal as a compile error, and of
// cached GLSL as a stale cache file.
#include "engine/gpu/Device.h"
#include "engine/gpu/gl/GlDevice.h"
#include "engine/render/RendererD3D11.h"
#include "engine/shader/ShaderCompiler.h"
#include "engine/shader/ShaderProgram.h"
#include "support/CaptureSupport.h"
#include "support/FileSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

namespace {

// Each test gets its own renderer on the OpenGL device, feeds HLSL text held in this source
// through the shader program and cache classes, and judges the result by pixels read back from a
// 64 by 32 target or by the captured log. The fixture owns the renderer, a data folder and a list
// of device objects. Most drawing tests go through build, then draw, then pixel; the first spells
// the same path out by hand, and others stop once the program is made or refused. Device objects
// must be released while the device still exists, so teardown empties the list first and releases
// the renderer last.
const char* const kVertex = R"(cbuffer Placement : register(b1) { float2 u_offset; float u_scale; float u_unused; }
struct VsIn { float2 uv : TEXCOORD0; float2 position : POSITION; };
struct VsOut { float4 position : SV_Position; float2 uv : TEXCOORD3; };
VsOut main(VsIn input)
{
    VsOut output;
    output.position = float4(input.position * u_scale + u_offset, 0.5, 1);
    output.uv = input.uv;
    return output;
}
)";

// The texture is 2x1: left texel red, right texel blue; the tint halves green and keeps alpha.
const char* const kPixel = R"(cbuffer Tint : register(b0) { float4 u_tint; }
Texture2D unused : register(t0);
Texture2D colors : register(t1);
SamplerState nearest
{
    Filter = MIN_MAG_MIP_POINT;
    AddressU = CLAMP;
    AddressV = CLAMP;
};
float4 main(float4 position : SV_Position, float2 uv : TEXCOORD3) : SV_Target0
{
    return colors.Sample(nearest, uv) + u_tint;
}
)";

// The path is the same for every entry, so a test must have an Effects/Triangle.kjfx in the data
// folder it gives the cache. The name ends up in the cache file's name, for example
// Triangle.kjfx_main_ps.shaderbinary, and in the compile error's text.
kj::SharedPtr<kj::ShaderSourceEntry> makeEntry(const char* name, kj::ShaderType type, const char* source)
{
    // The HLSL comes from the source argument; the effect file on disk holds only a dummy word and
    // supplies no shader text.
    auto entry = kj::makeShared<kj::ShaderSourceEntry>();
    entry->name = name;
    entry->type = type;
    entry->path = "Effects/Triangle.kjfx";
    entry->source = source;
    return entry;
}

// The renderer on the OpenGL device, with the log captured; skips when no context can be made.
class ShaderTriangleTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The factory has to be set before initialize, which is what creates the device.
        RendererD3D11::setDeviceFactory(&kj::gpu::createGlDevice);
        // A returned string is the reason for failure and null means success, so a machine without
        // a suitable context skips these tests instead of failing them.
        if (const char* error = RendererD3D11::initialize({64, 32}, 0, 1)) {
            RendererD3D11::release();
            capture.take();
            GTEST_SKIP() << "no OpenGL 4.5 core context: " << error;
        }
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown after a skipped SetUp too, so this path must also work with an
        // empty list and a renderer that is already released.
        releaseObjects();
        RendererD3D11::release();
    }

    // Builds a program of the two stages in a fresh data folder; null with a test failure (or a
    // skip when the device makes no shaders) otherwise.
    std::unique_ptr<kj::ShaderProgramD3D11> build(const char* vertex, const char* pixel)
    {
        // The folder belongs to the fixture and is new for each test, so the first build in a test
        // finds no cache file and compiles both stages.
        std::filesystem::create_directories(m_dir.file("Effects"));
        kjtest::writeFile(m_dir.file("Effects/Triangle.kjfx"), "effect");
        kj::ShaderCacheD3D11 cache(kj::String(m_dir.path().c_str()));
        try {
            return std::make_unique<kj::ShaderProgramD3D11>(makeEntry("main_vs", kj::ShaderType::Vertex, vertex),
                                                            makeEntry("main_ps", kj::ShaderType::Pixel, pixel),
                                                            kj::Array<kj::String>(), cache);
        } catch (const kj::Exception& error) {
            // FAIL cannot be used in a function that returns a value, so the failure is recorded
            // without stopping and null is returned. Callers follow with ASSERT_TRUE to end the
            // test before they use the program.
            ADD_FAILURE() << error.what() << "\n" << capture.take();
            return nullptr;
        }
    }

    // Draws one triangle of float2 positions (POSITION) with the program into a cleared 64 by 32
    // target after bind has bound the rest; the pixels, top row first.
    std::vector<uint8_t> draw(kj::ShaderProgramD3D11& program, const float (&positions)[6],
                              const std::function<void(kj::gpu::DeviceContext&)>& bind)
    {
        // Everything made here goes through keep and stays alive until TearDown, so the caller has
        // only the returned pixels to care about.
        kj::gpu::Device& device = *RendererD3D11::device();
        kj::gpu::Buffer* vertices =
            keep(device.createBuffer({sizeof(positions), kj::gpu::Usage::Immutable, kj::gpu::BindVertexBuffer, 0},
                                     positions));
        // One float2 at offset 0, so the vertex shader given to draw may take POSITION as its only
        // vertex buffer input.
        const kj::gpu::InputElementDesc element{"POSITION", 0, kj::gpu::Format::R32G32Float, 0, 0};
        kj::gpu::InputLayout* layout = keep(device.createInputLayout(&element, 1, *program.vertexShader));
        kj::gpu::Texture2DDesc targetDesc;
        targetDesc.width = 64;
        targetDesc.height = 32;
        targetDesc.format = kj::gpu::Format::R8G8B8A8Unorm;
        targetDesc.bindFlags = kj::gpu::BindRenderTarget;
        kj::gpu::Texture2D* target = keep(device.createTexture2D(targetDesc));
        kj::gpu::RenderTargetView* targetView = keep(device.createRenderTargetView(*target));
        // 64 * 32 * 4 = 8192 zero bytes. The full size is returned even when the draw is
        // abandoned, so that pixel can still index the result.
        std::vector<uint8_t> pixels(64 * 32 * 4);
        if (!vertices || !layout || !target || !targetView) {
            ADD_FAILURE() << "the device refused the draw's objects";
            return pixels;
        }
        kj::gpu::DeviceContext& context = device.immediateContext();
        // Called after the objects are created and before the context first uses them.
        device.realizePending();
        context.setRenderTargets(targetView, nullptr);
        context.setViewport({0, 0, 64, 32, 0, 1});
        // Clearing to zero, alpha included, lets a test tell an untouched pixel (0, 0, 0, 0) from
        // one that was drawn black with alpha 1.
        const float clear[4] = {0, 0, 0, 0};
        context.clearRenderTargetView(*targetView, clear);
        context.setInputLayout(layout);
        context.setPrimitiveTopology(kj::gpu::PrimitiveTopology::TriangleList);
        // Two floats per vertex make the stride 8 bytes.
        const uint32_t stride = 8, offset = 0;
        context.setVertexBuffers(0, 1, &vertices, &stride, &offset);
        context.setShader(kj::gpu::ShaderStage::Vertex, program.vertexShader);
        context.setShader(kj::gpu::ShaderStage::Pixel, program.pixelShader);
        // The callback runs after the shaders are set and just before the draw, so it needs to add
        // only constant buffers, views and samplers.
        bind(context);
        context.draw(3, 0);
        EXPECT_TRUE(context.readTexture(*target, pixels.data()));
        // Unbinds the program and the kept objects, since the test destroys the program when its
        // body ends, before TearDown releases the rest.
        context.clearState();
        return pixels;
    }
    // Rows are tightly packed with four bytes per pixel: (40, 4) starts at byte (4 * 64 + 40) * 4
    // = 1184. The channels become ints so that a failed comparison prints numbers and not
    // characters.
    static std::vector<int> pixel(const std::vector<uint8_t>& pixels, int x, int y)
    {
        const uint8_t* p = &pixels[size_t(y * 64 + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    // A buffer of 16 bytes read as one constant buffer or one float4 element.
    kj::gpu::Buffer* buffer16(uint32_t bind, const float (&values)[4])
    {
        // The bind flag decides the use: BindConstantBuffer for a cbuffer, BindShaderResource for
        // a buffer that is then given a view.
        return keep(RendererD3D11::device()->createBuffer({16, kj::gpu::Usage::Immutable, bind, 0}, values));
    }
    // Hands the list one reference to release later and returns the same pointer, so a create call
    // can be wrapped in place. Null passes through unrecorded for the caller to check, which is
    // why releaseObjects needs no null test.
    template <class T>
    T* keep(T* object)
    {
        if (object)
            m_objects.push_back(object);
        return object;
    }
    void releaseObjects()
    {
        // Releases once per entry, so an object must be kept only once for each reference the test
        // holds.
        for (kj::gpu::Object* object : m_objects)
            object->release();
        // Emptying the list makes a second call harmless.
        m_objects.clear();
        // The device is gone when SetUp skipped, hence the test; otherwise the releases are
        // followed through before the renderer goes.
        if (RendererD3D11::device())
            RendererD3D11::device()->realizePending();
    }

    // Declared first, so it is constructed before the other members and destroyed after them, and
    // it already captures while SetUp creates the device.
    kjtest::StderrCapture capture;
    kjtest::TempDir m_dir;
    // Holds one reference to each object passed to keep, until releaseObjects runs.
    std::vector<kj::gpu::Object*> m_objects;
};

TEST_F(ShaderTriangleTest, DrawsWithConstantBufferTextureAndSampler)
{
    kj::gpu::Device& device = *RendererD3D11::device();

    // This test sets up its own folder and program instead of calling build, because it tells a
    // device that refuses shaders from a real compile failure.
    kjtest::TempDir dir;
    std::filesystem::create_directories(dir.file("Effects"));
    kjtest::writeFile(dir.file("Effects/Triangle.kjfx"), "effect");
    kj::ShaderCacheD3D11 cache(kj::String(dir.path().c_str()));
    std::unique_ptr<kj::ShaderProgramD3D11> program;
    try {
        program = std::make_unique<kj::ShaderProgramD3D11>(makeEntry("main_vs", kj::ShaderType::Vertex, kVertex),
                                                           makeEntry("main_ps", kj::ShaderType::Pixel, kPixel),
                                                           kj::Array<kj::String>(), cache);
    } catch (const kj::Exception& error) {
        const std::string log = capture.take();
        // E_FAIL in the log is taken as the device making no shaders, which skips the test; any
        // other exception is a failure and prints the log.
        if (log.find("E_FAIL") != std::string::npos)
            GTEST_SKIP() << "the OpenGL device refuses shaders (createShader returns null): " << error.what();
        FAIL() << error.what() << "\n" << log;
    }
    ASSERT_NE(program->vertexShader, nullptr);
    ASSERT_NE(program->pixelShader, nullptr);

    // Each vertex holds its uv, then its position, as the layout says. Placed by the constant
    // buffer, the triangle is (-1, -1), (-1, 3), (0, -1) in clip space: the lower left of the target.
    const float vertices[] = {
        0.25f, 0.5f, -1.0f, -2.0f, //
        0.25f, 0.5f, -1.0f, 6.0f,  //
        0.25f, 0.5f, 1.0f,  -2.0f, //
    };
    kj::gpu::Buffer* vertexBuffer =
        device.createBuffer({sizeof(vertices), kj::gpu::Usage::Immutable, kj::gpu::BindVertexBuffer, 0}, vertices);
    // The offsets follow VsIn: uv in bytes 0 to 7, position in bytes 8 to 15, which gives the
    // stride of 16 used below.
    const kj::gpu::InputElementDesc elements[] = {
        {"TEXCOORD", 0, kj::gpu::Format::R32G32Float, 0, 0, kj::gpu::InputClassification::PerVertex, 0},
        {"POSITION", 0, kj::gpu::Format::R32G32Float, 0, 8, kj::gpu::InputClassification::PerVertex, 0},
    };
    kj::gpu::InputLayout* layout = device.createInputLayout(elements, 2, *program->vertexShader);
    ASSERT_NE(layout, nullptr);

    // Fills u_offset with (-0.5, 0) and u_scale with 0.5. The second vertex (-1, 6) becomes (-1 *
    // 0.5 - 0.5, 6 * 0.5 + 0) = (-1, 3).
    const float placement[4] = {-0.5f, 0.0f, 0.5f, 0.0f};
    // The pixel shader adds this to the sample: red (1, 0, 0, 1) becomes (1, 0.5, 0, 1).
    const float tint[4] = {0.0f, 0.5f, 0.0f, 0.0f};
    kj::gpu::Buffer* placementBuffer =
        device.createBuffer({16, kj::gpu::Usage::Immutable, kj::gpu::BindConstantBuffer, 0}, placement);
    kj::gpu::Buffer* tintBuffer = device.createBuffer({16, kj::gpu::Usage::Immutable, kj::gpu::BindConstantBuffer, 0}, tint);

    const uint8_t texels[8] = {255, 0, 0, 255, 0, 0, 255, 255};
    kj::gpu::Texture2DDesc textureDesc;
    textureDesc.width = 2;
    textureDesc.height = 1;
    textureDesc.format = kj::gpu::Format::R8G8B8A8Unorm;
    textureDesc.usage = kj::gpu::Usage::Immutable;
    textureDesc.bindFlags = kj::gpu::BindShaderResource;
    // The second value is the row pitch: two texels of four bytes.
    const kj::gpu::SubresourceData data{texels, 8};
    kj::gpu::Texture2D* texture = device.createTexture2D(textureDesc, &data);
    kj::gpu::TextureView* textureView = device.createTextureView(*texture);

    kj::gpu::Texture2DDesc targetDesc;
    targetDesc.width = 64;
    targetDesc.height = 32;
    targetDesc.format = kj::gpu::Format::R8G8B8A8Unorm;
    targetDesc.bindFlags = kj::gpu::BindRenderTarget | kj::gpu::BindShaderResource;
    kj::gpu::Texture2D* target = device.createTexture2D(targetDesc);
    kj::gpu::RenderTargetView* targetView = device.createRenderTargetView(*target);

    kj::gpu::DeviceContext& context = device.immediateContext();
    device.realizePending();
    context.setRenderTargets(targetView, nullptr);
    context.setViewport({0, 0, 64, 32, 0, 1});
    const float clear[4] = {0, 0, 0, 0};
    context.clearRenderTargetView(*targetView, clear);
    context.setInputLayout(layout);
    context.setPrimitiveTopology(kj::gpu::PrimitiveTopology::TriangleList);
    const uint32_t stride = 16, offset = 0;
    context.setVertexBuffers(0, 1, &vertexBuffer, &stride, &offset);
    context.setShader(kj::gpu::ShaderStage::Vertex, program->vertexShader);
    context.setShader(kj::gpu::ShaderStage::Pixel, program->pixelShader);
    // Slot numbers are the HLSL registers: b1 for the vertex stage here, b0 for the pixel stage on
    // the next line.
    context.setConstantBuffers(kj::gpu::ShaderStage::Vertex, 1, 1, &placementBuffer);
    context.setConstantBuffers(kj::gpu::ShaderStage::Pixel, 0, 1, &tintBuffer);
    // The list starts at t0, which the shader declares but does not sample, so colors has to be
    // found at t1. If used textures were renumbered from zero, the sample would read the empty
    // slot.
    kj::gpu::View* views[] = {nullptr, textureView};
    context.setShaderResources(kj::gpu::ShaderStage::Pixel, 0, 2, views);
    // The sampler comes from the program, which made it from the SamplerState block in the HLSL;
    // the test creates none of its own.
    context.setSamplers(kj::gpu::ShaderStage::Pixel, 0, 1, program->pixelStage.samplers.data());
    context.draw(3, 0);

    std::vector<uint8_t> pixels(64 * 32 * 4);
    ASSERT_TRUE(context.readTexture(*target, pixels.data()));
    // Green 0.5 may round to 127 or 128.
    auto pixel = [&](int x, int y) {
        const uint8_t* p = &pixels[size_t(y * 64 + x) * 4];
        return std::vector<int>{p[0], p[1] == 127 ? 128 : p[1], p[2], p[3]};
    };
    // Inside: the texture's left texel (u = 0.25) plus the tint; outside untouched (the point at
    // x = 40 would be inside without the constant buffer's placement).
    EXPECT_EQ(pixel(8, 16), (std::vector<int>{255, 128, 0, 255}));
    EXPECT_EQ(pixel(8, 28), (std::vector<int>{255, 128, 0, 255}));
    // Pixel centre (40.5, 16.5) is at clip x = 40.5 / 32 - 1, about 0.27, to the right of the
    // triangle, which ends at x = 0.
    EXPECT_EQ(pixel(40, 16), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(pixel(30, 2), (std::vector<int>{0, 0, 0, 0}));

    // The context lets go of its bindings before the objects behind them are released.
    context.clearState();
    // The pointers have different types, so the list is given the common base explicitly. None of
    // them went through keep, so TearDown will not release them again.
    for (kj::gpu::Object* object : std::initializer_list<kj::gpu::Object*>{
             vertexBuffer, layout, placementBuffer, tintBuffer, texture, textureView, target, targetView})
        object->release();
    program.reset();
    device.realizePending();
    capture.take();
}

// Stages with every binding kind and a constant buffer std140 cannot lay out compile and link
// on the OpenGL device.
TEST_F(ShaderTriangleTest, EveryBindingKindCompilesOnTheOpenGLDevice)
{
    // With u_bones filling 512 bytes, HLSL places u_normalMatrix at 512 and u_scale at 556, in the
    // free last four bytes of the matrix's third register.
    const char* const vertex = R"(cbuffer Bones : register(b0) { float4x4 u_bones[8]; float3x3 u_normalMatrix; float u_scale; }
Buffer<float4> offsets : register(t0);
struct VsIn { float3 position : POSITION; float3 normal : NORMAL; uint4 bones : BLENDINDICES; float4 weights : BLENDWEIGHT; uint id : SV_VertexID; };
struct VsOut { float4 position : SV_Position; float3 normal : NORMAL; float2 uv : TEXCOORD2; float4 shadow : TEXCOORD5; };
VsOut main(VsIn input)
{
    float4x4 skin = u_bones[input.bones.x] * input.weights.x + u_bones[input.bones.y] * input.weights.y;
    VsOut output;
    output.position = mul(skin, float4(input.position * u_scale, 1)) + offsets.Load(input.id);
    output.normal = mul(u_normalMatrix, input.normal);
    output.uv = input.position.xy;
    output.shadow = output.position;
    return output;
}
)";
    // In Packed, HLSL puts a[1] at byte 16, b right behind it at 20, m at 32 and c at 76, whereas
    // std140 pads the array and the matrix and would put b at 32. The inputs are also declared in
    // another order than the vertex stage's outputs, so the stages must be joined by semantic.
    const char* const pixel = R"(cbuffer Packed : register(b2) { float a[2]; float b; float3x3 m; float c; }
tbuffer Lights : register(t4) { float4 u_lightColors[4]; }
Texture2D colorMap : register(t1);
Texture2D shadowMap : register(t2);
Buffer<float4> ramp : register(t6);
SamplerState linearSampler : register(s2);
SamplerComparisonState shadowSampler : register(s0);
float4 main(float4 position : SV_Position, float4 shadow : TEXCOORD5, float3 normal : NORMAL, float2 uv : TEXCOORD2) : SV_Target0
{
    float lit = shadowMap.SampleCmp(shadowSampler, shadow.xy, shadow.z);
    return colorMap.Sample(linearSampler, uv) * lit * u_lightColors[1] + ramp.Load(2) + a[1] + b + m[1].xyzz + c +
           float4(normal, 0);
}
)";
    kjtest::TempDir dir;
    std::filesystem::create_directories(dir.file("Effects"));
    kjtest::writeFile(dir.file("Effects/Triangle.kjfx"), "effect");
    kj::ShaderCacheD3D11 cache(kj::String(dir.path().c_str()));
    try {
        kj::ShaderProgramD3D11 program(makeEntry("main_vs", kj::ShaderType::Vertex, vertex),
                                       makeEntry("main_ps", kj::ShaderType::Pixel, pixel), kj::Array<kj::String>(),
                                       cache);
        // Comes before the log is read, so that anything the device reports at this point is
        // included. Nothing is drawn; the test only looks for complaints in the log.
        RendererD3D11::device()->realizePending();
        const std::string log = capture.take();
        EXPECT_EQ(log.find("failed to compile or link"), std::string::npos) << log;
        EXPECT_EQ(log.find("GL: the"), std::string::npos) << log;
    } catch (const kj::Exception& error) {
        const std::string log = capture.take();
        if (log.find("E_FAIL") != std::string::npos)
            GTEST_SKIP() << "the OpenGL device refuses shaders (createShader returns null): " << error.what();
        FAIL() << error.what() << "\n" << log;
    }
}

// A matrix that is not symmetric (a scale and a translation in the last row, the engine's
// row-vector order) goes up as the engine's Matrix44 lays it out, row after row; mul(matrix, p)
// with column-major packing then moves the triangle by the translation.
TEST_F(ShaderTriangleTest, ConstantBufferMatrixMovesTheTriangleByItsLastRow)
{
    auto program = build(R"(cbuffer Transform : register(b0) { float4x4 u_matrix; }
float4 main(float2 position : POSITION) : SV_Position { return mul(u_matrix, float4(position, 0.5, 1)); }
)",
                         "float4 main(float4 p : SV_Position) : SV_Target0 { return float4(1, 1, 1, 1); }");
    ASSERT_TRUE(program);
    // Scale 0.5, then translate by (0.5, 0.5): the whole-target triangle lands on the upper right
    // quarter (clip y up is the top row).
    const float matrix[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0.5f, 0.5f, 0, 1};
    // Sixteen floats make 64 bytes. Column-major packing reads each group of four as a column, so
    // the shader computes x' = 0.5x + 0.5 and y' = 0.5y + 0.5; read the other way, the 0.5 pair
    // would change w instead of moving the triangle.
    kj::gpu::Buffer* transform =
        keep(RendererD3D11::device()->createBuffer({64, kj::gpu::Usage::Immutable, kj::gpu::BindConstantBuffer, 0},
                                                   matrix));
    // The long edge from (-1, 3) to (3, -1) passes through (1, 1), so this one triangle covers the
    // whole target. The matrix turns the corners into (0, 0), (0, 2) and (2, 0).
    const float fullTarget[6] = {-1, -1, -1, 3, 3, -1};
    const std::vector<uint8_t> pixels = draw(*program, fullTarget, [&](kj::gpu::DeviceContext& context) {
        context.setConstantBuffers(kj::gpu::ShaderStage::Vertex, 0, 1, &transform);
    });
    const std::vector<int> white{255, 255, 255, 255}, none{0, 0, 0, 0};
    EXPECT_EQ(pixel(pixels, 40, 4), white);
    // Close to the quarter's lower right corner, which spans x 32 to 63 and y 0 to 15, so the
    // scale is checked as well as the translation.
    EXPECT_EQ(pixel(pixels, 62, 14), white);
    EXPECT_EQ(pixel(pixels, 8, 4), none);   // left half
    EXPECT_EQ(pixel(pixels, 40, 24), none); // bottom half
    EXPECT_EQ(pixel(pixels, 8, 24), none);
}

// SV_Position in the pixel stage is the window position of the pixel's centre, counted from the
// top left as on Direct3D.
TEST_F(ShaderTriangleTest, PixelPositionCountsFromTheTopLeftAtPixelCentres)
{
    // Coordinates are written as n / 255, which an 8-bit channel gives back as exactly n; the
    // target's largest coordinate, 63, fits easily. Blue is 255 only if both fractions are 0.5.
    auto program = build("float4 main(float2 position : POSITION) : SV_Position { return float4(position, 0.5, 1); }",
                         R"(float4 main(float4 p : SV_Position) : SV_Target0
{
    float centred = all(frac(p.xy) == float2(0.5, 0.5)) ? 1 : 0;
    return float4(floor(p.x) / 255, floor(p.y) / 255, centred, 1);
}
)");
    ASSERT_TRUE(program);
    const float fullTarget[6] = {-1, -1, -1, 3, 3, -1};
    const std::vector<uint8_t> pixels = draw(*program, fullTarget, [](kj::gpu::DeviceContext&) {});
    // The rows are chosen to expose a flip: counted from the bottom, (5, 3) would return 28 in
    // green instead of 3.
    for (auto [x, y] : {std::pair{0, 0}, std::pair{5, 3}, std::pair{63, 0}, std::pair{0, 31}, std::pair{60, 30}}) {
        SCOPED_TRACE(testing::Message() << x << "," << y);
        EXPECT_EQ(pixel(pixels, x, y), (std::vector<int>{x, y, 255, 255}));
    }
}

// A vertex-stage tbuffer at t8 and a pixel-stage one at t0 (which once shared a storage binding)
// each read their own buffer.
TEST_F(ShaderTriangleTest, StorageBlocksOfTheTwoStagesReadTheirOwnBuffers)
{
    // Red can come only from the vertex stage's buffer and green only from the pixel stage's. If
    // both stages read the vertex data the result would be red alone, if both read the pixel data
    // green alone, and if the two were swapped black.
    auto program = build(R"(tbuffer VertexData : register(t8) { float4 u_vertexData; }
struct VsOut { float4 position : SV_Position; float4 color : COLOR0; };
VsOut main(float2 position : POSITION)
{
    VsOut output;
    output.position = float4(position, 0.5, 1);
    output.color = u_vertexData;
    return output;
}
)",
                         R"(tbuffer PixelData : register(t0) { float4 u_pixelData; }
float4 main(float4 p : SV_Position, float4 color : COLOR0) : SV_Target0
{
    return float4(color.r, u_pixelData.g, color.b + u_pixelData.b, 1);
}
)");
    ASSERT_TRUE(program);
    kj::gpu::Device& device = *RendererD3D11::device();
    const float vertexData[4] = {1, 0, 0, 0}, pixelData[4] = {0, 1, 0, 0};
    // The view covers one float4 element, starting at element 0.
    kj::gpu::View* vertexView = keep(device.createBufferView(*buffer16(kj::gpu::BindShaderResource, vertexData),
                                                             kj::gpu::Format::R32G32B32A32Float, 0, 1));
    kj::gpu::View* pixelView = keep(device.createBufferView(*buffer16(kj::gpu::BindShaderResource, pixelData),
                                                            kj::gpu::Format::R32G32B32A32Float, 0, 1));
    const float fullTarget[6] = {-1, -1, -1, 3, 3, -1};
    const std::vector<uint8_t> pixels = draw(*program, fullTarget, [&](kj::gpu::DeviceContext& context) {
        // Slot 8 matches register t8 in the vertex shader; the pixel stage's view goes to slot 0
        // for t0.
        context.setShaderResources(kj::gpu::ShaderStage::Vertex, 8, 1, &vertexView);
        context.setShaderResources(kj::gpu::ShaderStage::Pixel, 0, 1, &pixelView);
    });
    EXPECT_EQ(pixel(pixels, 10, 10), (std::vector<int>{255, 255, 0, 255}));
    const std::string log = capture.take();
    EXPECT_EQ(log.find("GL: the"), std::string::npos) << log;
}

// GLSL that the driver refuses (a uniform block beyond its size limit, which the HLSL compiler
// and SPIRV-Cross let through) is a compile error with the driver's text, not a program that
// draws nothing.
TEST_F(ShaderTriangleTest, DriverRefusalIsACompileErrorWithItsText)
{
    std::filesystem::create_directories(m_dir.file("Effects"));
    kjtest::writeFile(m_dir.file("Effects/Triangle.kjfx"), "effect");
    kj::ShaderCacheD3D11 cache(kj::String(m_dir.path().c_str()));
    // 16384 float4 values take 262144 bytes. The index depends on the pixel's position, so the
    // compiler cannot narrow the access to a few elements.
    const char* const huge = R"(cbuffer Huge : register(b0) { float4 u_values[16384]; }
float4 main(float4 p : SV_Position) : SV_Target0 { return u_values[uint(p.x)]; }
)";
    try {
        // The vertex entry is null, so only the pixel stage is compiled and the error can come
        // from no other.
        kj::ShaderProgramD3D11 program(nullptr, makeEntry("main_ps", kj::ShaderType::Pixel, huge),
                                       kj::Array<kj::String>(), cache);
        FAIL() << "no CompileError\n" << capture.take();
    } catch (const kj::CompileError& error) {
        const std::string log = capture.take();
        const std::string errors = error.errors.cStr();
        EXPECT_EQ(errors.find("E_FAIL"), std::string::npos) << errors;
        // The exception's text must follow the log's heading word for word, which shows that the
        // caller receives the driver's own message.
        EXPECT_NE(log.find("GL: the pixel shader failed to compile or link:\n" + errors), std::string::npos) << log;
        EXPECT_NE(log.find("!!! D3D11 ERROR: Unable to compile pixel shader main_ps"), std::string::npos) << log;
        EXPECT_EQ(std::string(error.shaderName.cStr()), "main_ps");
    }
}

// GLSL in a sound cache file that the driver refuses (another driver wrote it, say) drops the
// file: the stage is compiled again and draws.
TEST_F(ShaderTriangleTest, CachedGlslTheDriverRefusesIsCompiledAgain)
{
    // The first build is there to write valid cache files; the program itself is dropped before
    // one of them is altered.
    auto cold = build(kVertex, kPixel);
    ASSERT_TRUE(cold);
    cold.reset();
    const std::string cachePath = m_dir.file("Effects/Shaders/Triangle.kjfx_main_ps.shaderbinary");
    const std::string good = kjtest::readFile(cachePath);
    kj::Array<uint32_t> words;
    kj::GlslShader glsl;
    bool hasGlsl = false;
    kj::String error;
    // Decoding gives the SPIR-V or other stage words and the GLSL separately, so only the GLSL is
    // replaced and the encoded file stays well formed. The refusal then has to come from the
    // driver and not from the decoder.
    ASSERT_TRUE(kj::decodeShaderCache(good.data(), int64_t(good.size()), words, glsl, hasGlsl, error));
    ASSERT_TRUE(hasGlsl);
    glsl.glsl = "#version 450\nthis is not a shader\n";
    const kj::Array<uint32_t> refused = kj::encodeShaderCache(words.data(), words.size(), &glsl);
    // The encoded array counts 32-bit words, hence the factor of four for bytes.
    kjtest::writeFile(cachePath, std::string(reinterpret_cast<const char*>(refused.data()), refused.size() * 4));
    // Writing the effect file again below would make it newer than the cache file. Setting it an
    // hour older keeps the cache file current, so that it is loaded and its GLSL reaches the
    // driver.
    const auto effectTime = std::filesystem::last_write_time(cachePath) - std::chrono::hours(1);

    std::filesystem::create_directories(m_dir.file("Effects"));
    kjtest::writeFile(m_dir.file("Effects/Triangle.kjfx"), "effect");
    std::filesystem::last_write_time(m_dir.file("Effects/Triangle.kjfx"), effectTime);
    kj::ShaderCacheD3D11 cache(kj::String(m_dir.path().c_str()));
    std::unique_ptr<kj::ShaderProgramD3D11> program;
    try {
        // Uses the same sources and names as the first build, so the stages look for the same
        // cache files; only the pixel stage's file was altered.
        program = std::make_unique<kj::ShaderProgramD3D11>(makeEntry("main_vs", kj::ShaderType::Vertex, kVertex),
                                                           makeEntry("main_ps", kj::ShaderType::Pixel, kPixel),
                                                           kj::Array<kj::String>(), cache);
    } catch (const kj::Exception& failure) {
        FAIL() << failure.what() << "\n" << capture.take();
    }
    const std::string log = capture.take();
    EXPECT_NE(log.find("Loading a cached shader from " + cachePath + "... FAILED (the driver refused its GLSL)!"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Writing the shader to " + cachePath), std::string::npos) << log;
    EXPECT_NE(program->pixelShader, nullptr);
    // Byte equality with the first build's file shows that the altered one was replaced, and that
    // compiling the same source again gives the same contents.
    EXPECT_EQ(kjtest::readFile(cachePath), good);
}

} // namespace
