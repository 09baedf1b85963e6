/*
 * Drives the renderer's start, resize, clears, pipeline reset and release, and checks them by
 * reading pixels back, by looking at the renderer's state, or by asking the null device what its
 * latest draw saw. The TEST_P cases get a renderer from the fixture, started at 64 by 32 and
 * released after the test. The plain TEST cases install a device factory before they call
 * initialize and release the renderer themselves, because its state is reached through static
 * functions and would otherwise carry over into the next case.
 */
#include "RendererSupport.h"

#include "support/CaptureSupport.h"

#include <initializer_list>

namespace {

using kjtest::RendererTest;

kj::gpu::Texture2D& backBuffer()
{
    // Looked up anew on every call, so after a resize this gives the current view's texture and
    // not one remembered from before.
    return RendererD3D11::state()->backBufferView->texture();
}

TEST_P(RendererTest, BackBufferIsClearedToAColourAndReadBack)
{
    RendererD3D11::State& state = *RendererD3D11::state();
    ASSERT_NE(state.backBufferView, nullptr);
    ASSERT_NE(state.depthView, nullptr);
    EXPECT_FALSE(state.depthView->isMultisampled());
    EXPECT_EQ(state.currentPrimitiveType, 7);

    const float colour[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    context().clearRenderTargetView(*state.backBufferView, colour);
    context().clearDepthStencilView(*state.depthView, 1.0f, 0);
    // readTexture is given no length, so the vector must match the back buffer: 64 * 32 pixels of
    // 4 bytes, 8192 in all.
    std::vector<uint8_t> pixels(64 * 32 * 4);
    ASSERT_TRUE(context().readTexture(backBuffer(), pixels.data()));
    // Checks the first pixel, at byte 0, and the last, at byte 8188, so a clear that covered only
    // part of the target would fail.
    for (size_t i : {size_t(0), pixels.size() - 4}) {
        EXPECT_EQ(pixels[i], 255);
        // 0.5 * 255 is 127.5, which a device may round either way, hence the tolerance of one.
        EXPECT_NEAR(pixels[i + 1], 128, 1);
        EXPECT_EQ(pixels[i + 2], 0);
        EXPECT_EQ(pixels[i + 3], 255);
    }
    device().swapChain().present(0);
}

TEST_P(RendererTest, ResizeRebuildsTheBackBufferAtTheNewSize)
{
    ASSERT_EQ(RendererD3D11::resize({40, 20}), nullptr);
    EXPECT_EQ(backBuffer().desc().width, 40u);
    EXPECT_EQ(backBuffer().desc().height, 20u);
    // The depth texture has to follow the new size too, since Direct3D 11 wants the colour and
    // depth views bound together to be equally large.
    EXPECT_EQ(RendererD3D11::state()->depthTexture->desc().width, 40u);

    const float colour[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    context().clearRenderTargetView(*RendererD3D11::state()->backBufferView, colour);
    std::vector<uint8_t> pixels(40 * 20 * 4);
    ASSERT_TRUE(context().readTexture(backBuffer(), pixels.data()));
    // The buffer holds 3200 bytes and its last pixel starts at 3196, so this is byte 3198, the
    // blue one of the four.
    EXPECT_EQ(pixels[pixels.size() - 2], 255);

    // A failed resize reports its error as text, where success gives null. The call after it
    // checks that the renderer can still be resized following the failure.
    const char* failure = RendererD3D11::resize({0, 0});
    ASSERT_NE(failure, nullptr);
    EXPECT_STREQ(failure, "D3D11: ResizeBuffers() failed (DXGI_ERROR_INVALID_CALL)!");
    EXPECT_EQ(RendererD3D11::resize({64, 32}), nullptr);
}

TEST_P(RendererTest, TheDescriptionNamesTheFeatureLevel)
{
    EXPECT_NE(std::string(RendererD3D11::gpuDescription()).find(" at feature level 11.0"), std::string::npos);
}


TEST(RendererD3D11, WithoutDepthBitsTheBackBufferHasNoDepthBuffer)
{
    RendererD3D11::setDeviceFactory(&kjtest::makeNullDevice);
    ASSERT_EQ(RendererD3D11::initialize({8, 8}, 0, 1), nullptr);
    EXPECT_EQ(RendererD3D11::state()->depthTexture, nullptr);
    EXPECT_EQ(RendererD3D11::state()->depthView, nullptr);
    // Releasing here lets the second initialize start from nothing, with other depth and sample
    // settings.
    RendererD3D11::release();

    ASSERT_EQ(RendererD3D11::initialize({8, 8}, 24, 4), nullptr);
    EXPECT_TRUE(RendererD3D11::state()->depthView->isMultisampled());
    EXPECT_EQ(RendererD3D11::state()->depthTexture->desc().sampleCount, 4u);
    RendererD3D11::release();
}

TEST(RendererD3D11, AFailedInitialisationIsReleasedAndLogged)
{
    // The factory gives its reason through the out parameter. That reason is expected in the log
    // only, while initialize returns a general message.
    RendererD3D11::setDeviceFactory([](int32_t, int32_t, const char** error) -> kj::gpu::Device* {
        *error = "no display";
        return nullptr;
    });
    kjtest::StderrCapture capture;
    EXPECT_STREQ(RendererD3D11::initialize({8, 8}, 32, 1), "D3D11: Failed to create device.");
    const std::string log = capture.take();
    EXPECT_NE(log.find("    Failed to create device: no display\n"), std::string::npos) << log;
    // The state outlives a failed initialize, so the caller still has to call release; only then
    // do state and device become null.
    EXPECT_NE(RendererD3D11::state(), nullptr);
    RendererD3D11::release();
    EXPECT_EQ(RendererD3D11::state(), nullptr);
    EXPECT_EQ(RendererD3D11::device(), nullptr);
    // A second release finds nothing left and must do no harm.
    RendererD3D11::release();
}

TEST(RendererD3D11, ErrorAndFormatNames)
{
    struct Case {
        // Unsigned because codes such as 0x80070057 exceed the int32_t maximum and would be a
        // narrowing error in the braces; the cast is made at the call instead.
        uint32_t code;
        const char* name;
    } errors[] = {{0u, "S_OK"},
                  {0x80070057u, "E_INVALIDARG"},
                  {0x887A0005u, "DXGI_ERROR_DEVICE_REMOVED"},
                  {0x887C0004u, "D3D11_ERROR_DEFERRED_CONTEXT_MAP_WITHOUT_INITIAL_DISCARD"},
                  {0x887A0008u, "???"}};
    for (const Case& c : errors)
        EXPECT_STREQ(RendererD3D11::dxgiErrorName(int32_t(c.code)), c.name);

    struct Format {
        int32_t value;
        // The rows cover the step from 115 to 116 and both ends: 156 is the last named value,
        // while 157 and -1 give the fallback text.
        const char* name;
    } formats[] = {{0, "UNKNOWN"},
                   {28, "R8G8B8A8_UNORM"},
                   {45, "D24_UNORM_S8_UINT"},
                   {115, "B4G4R4A4_UNORM"},
                   {116, "ASTC_4X4_UNORM"},
                   {118, "ASTC_5X4_TYPELESS"},
                   {156, "ASTC_12X12_UNORM_SRGB"},
                   {157, "???"},
                   {-1, "???"}};
    for (const Format& f : formats)
        EXPECT_STREQ(RendererD3D11::dxgiFormatName(f.value), f.name) << f.value;
}

} // namespace

namespace {

// An effect reload starts from resetPipelineState: nothing of the old program, its layout or its
// states stays bound, while the geometry's buffers do.
TEST(RendererD3D11, ResetPipelineStateUnbindsShadersLayoutAndStates)
{
    RendererD3D11::setDeviceFactory(&kjtest::makeNullDevice);
    ASSERT_EQ(RendererD3D11::initialize({64, 32}, 0, 1), nullptr);
    kj::gpu::Device& device = *RendererD3D11::device();
    kj::gpu::DeviceContext& context = device.immediateContext();

    kj::gpu::ShaderCode code;
    code.glsl = "vertex";
    code.glslLength = 6;
    const kj::gpu::ShaderInput input{"POSITION", 0, 0};
    code.inputs = &input;
    code.inputCount = 1;
    kj::gpu::Shader* vs = device.createShader(code);
    code.stage = kj::gpu::ShaderStage::Pixel;
    // The same description serves both shaders, so the input count is set back to zero before the
    // pixel shader is made; the pointer to the vertex input stays but counts for nothing.
    code.inputCount = 0;
    kj::gpu::Shader* ps = device.createShader(code);
    const kj::gpu::InputElementDesc element{"POSITION", 0, kj::gpu::Format::R32G32Float, 0, 0};
    // The layout is made against the vertex shader, whose POSITION input the element matches by
    // name and index.
    kj::gpu::InputLayout* layout = device.createInputLayout(&element, 1, *vs);
    kj::gpu::RasterizerDesc rasterizerDesc;
    rasterizerDesc.cullMode = kj::gpu::CullMode::None;
    kj::gpu::RasterizerState* rasterizer = device.createRasterizerState(rasterizerDesc);
    kj::gpu::DepthStencilState* depth = device.createDepthStencilState(kj::gpu::DepthStencilDesc{false});
    kj::gpu::BlendState* blend = device.createBlendState(kj::gpu::BlendDesc{});
    const float vertices[4] = {};
    kj::gpu::Buffer* buffer =
        device.createBuffer({sizeof(vertices), kj::gpu::Usage::Immutable, kj::gpu::BindVertexBuffer, 0}, vertices);
    ASSERT_TRUE(vs && ps && layout && rasterizer && depth && blend && buffer);

    const float factor[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    const uint32_t stride = 8, offset = 0;
    // Each value bound here differs from the one expected after the reset: stencil reference 3
    // against 0, blend factor 0.5 against 1, mask 0x0f against all bits. A state the reset skipped
    // would therefore show.
    context.setShader(kj::gpu::ShaderStage::Vertex, vs);
    context.setShader(kj::gpu::ShaderStage::Pixel, ps);
    context.setInputLayout(layout);
    context.setRasterizerState(rasterizer);
    context.setDepthStencilState(depth, 3);
    context.setBlendState(blend, factor, 0x0f);
    context.setVertexBuffers(0, 1, &buffer, &stride, &offset);
    context.draw(1, 0);
    const kj::gpu::NullDrawStats& stats = kj::gpu::nullDrawStats(device);
    // Proves that the shader really was bound; without this the null checks after the reset could
    // pass on a device that never recorded anything.
    ASSERT_EQ(stats.lastShaders[0], vs);

    RendererD3D11::resetPipelineState();
    // The statistics describe a draw, so another one is needed before the reset can be seen in
    // them. The reference taken earlier shows the new values.
    context.draw(1, 0);
    EXPECT_EQ(stats.lastShaders[0], nullptr);
    EXPECT_EQ(stats.lastShaders[1], nullptr);
    EXPECT_EQ(stats.lastLayout, nullptr);
    EXPECT_EQ(stats.rasterizerState, nullptr);
    EXPECT_EQ(stats.depthStencilState, nullptr);
    EXPECT_EQ(stats.stencilRef, 0u);
    EXPECT_EQ(stats.blendState, nullptr);
    EXPECT_EQ(stats.blendFactor[0], 1.0f);
    EXPECT_EQ(stats.sampleMask, ~0u);
    EXPECT_EQ(stats.vertexBuffers[0], buffer);

    // The test owns one reference to each created object and gives it back while the device still
    // exists, before the renderer's release takes it away.
    for (kj::gpu::Object* object : std::initializer_list<kj::gpu::Object*>{vs, ps, layout, rasterizer, depth, blend, buffer})
        object->release();
    RendererD3D11::release();
}

} // namespace
