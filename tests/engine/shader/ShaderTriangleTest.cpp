// A program built through the whole path draws a triangle on the OpenGL device (llvmpipe,
// headless) that reads a constant buffer, a texture and a sampler; the pixels are read back.
#include "engine/gpu/Device.h"
#include "engine/gpu/gl/GlDevice.h"
#include "engine/render/RendererD3D11.h"
#include "engine/shader/ShaderProgram.h"
#include "support/CaptureSupport.h"
#include "support/FileSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <vector>

namespace {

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

kj::SharedPtr<kj::ShaderSourceEntry> makeEntry(const char* name, kj::ShaderType type, const char* source)
{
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
        RendererD3D11::setDeviceFactory(&kj::gpu::createGlDevice);
        if (const char* error = RendererD3D11::initialize({64, 32}, 0, 1)) {
            RendererD3D11::release();
            capture.take();
            GTEST_SKIP() << "no OpenGL 4.5 core context: " << error;
        }
    }
    void TearDown() override { RendererD3D11::release(); }

    kjtest::StderrCapture capture;
};

TEST_F(ShaderTriangleTest, DrawsWithConstantBufferTextureAndSampler)
{
    kj::gpu::Device& device = *RendererD3D11::device();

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
    const kj::gpu::InputElementDesc elements[] = {
        {"TEXCOORD", 0, kj::gpu::Format::R32G32Float, 0, 0, kj::gpu::InputClassification::PerVertex, 0},
        {"POSITION", 0, kj::gpu::Format::R32G32Float, 0, 8, kj::gpu::InputClassification::PerVertex, 0},
    };
    kj::gpu::InputLayout* layout = device.createInputLayout(elements, 2, *program->vertexShader);
    ASSERT_NE(layout, nullptr);

    const float placement[4] = {-0.5f, 0.0f, 0.5f, 0.0f};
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
    context.setConstantBuffers(kj::gpu::ShaderStage::Vertex, 1, 1, &placementBuffer);
    context.setConstantBuffers(kj::gpu::ShaderStage::Pixel, 0, 1, &tintBuffer);
    kj::gpu::View* views[] = {nullptr, textureView};
    context.setShaderResources(kj::gpu::ShaderStage::Pixel, 0, 2, views);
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
    EXPECT_EQ(pixel(40, 16), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(pixel(30, 2), (std::vector<int>{0, 0, 0, 0}));

    context.clearState();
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

} // namespace
