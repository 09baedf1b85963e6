// Colour, depth/stencil and frame buffers and the device textures, drawn on the OpenGL device
// (llvmpipe, headless) and read back. The shaders are small GLSL 4.50 programs: a full-screen
// triangle and a pixel shader that reads texture t0 through sampler s0 (texture unit 16).
#include "support/CaptureSupport.h"

#include "engine/gpu/Device.h"
#include "engine/gpu/gl/GlDevice.h"
#include "engine/gpu/null/NullDevice.h"
#include "engine/render/FrameBuffer.h"
#include "engine/render/RendererD3D11.h"
#include "engine/render/TextureD3D11.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace kj;
using gpu::Format;

// The buffer constructors take their formats as int32_t, so the enumerator is converted once here.
// Passed for the view and target formats, it makes both follow the buffer's own format.
constexpr int32_t kSame = int32_t(ColorBufferFormat::Same);

// The corners come from gl_VertexID, so no vertex buffer is needed: (-1,-1), (3,-1) and (-1,3)
// cover the whole clip square. The v coordinate is flipped: p.y = 1 gives v = 0 and p.y = -1 gives
// v = 1, so row 0 of a texture lands in row 0 of the read-back. The constant 0.5 is the depth that
// the depth buffer test expects to find.
const char* const kFullScreenVs = R"(#version 450
layout(location = 0) out vec2 v_uv;
out gl_PerVertex { vec4 gl_Position; };
void main()
{
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    gl_Position = vec4(p, 0.5, 1.0);
    v_uv = vec2((p.x + 1.0) * 0.5, (1.0 - p.y) * 0.5);
}
)";

// When the target and the texture have the same size, the point sampler makes this a copy of one
// texel to one pixel.
const char* const kSamplePs = R"(#version 450
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 o_colour;
layout(binding = 16) uniform sampler2D u_texture;
void main() { o_colour = texture(u_texture, v_uv); }
)";

// The left half reads slice 0, the right half slice 1.
const char* const kArrayPs = R"(#version 450
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 o_colour;
layout(binding = 16) uniform sampler2DArray u_texture;
void main() { o_colour = texture(u_texture, vec3(v_uv, v_uv.x < 0.5 ? 0.0 : 1.0)); }
)";

// Column i of six looks along +X, -X, +Y, -Y, +Z, -Z.
const char* const kCubePs = R"(#version 450
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 o_colour;
layout(binding = 16) uniform samplerCube u_texture;
const vec3 kDirections[6] = vec3[6](vec3(1, 0, 0), vec3(-1, 0, 0), vec3(0, 1, 0), vec3(0, -1, 0), vec3(0, 0, 1),
                                    vec3(0, 0, -1));
void main() { o_colour = texture(u_texture, kDirections[min(int(v_uv.x * 6.0), 5)]); }
)";

// The depth a depth/stencil texture holds, as red.
const char* const kDepthPs = R"(#version 450
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 o_colour;
layout(binding = 16) uniform sampler2D u_depth;
void main() { o_colour = vec4(texture(u_depth, v_uv).r, 0.0, 0.0, 1.0); }
)";

// A shadow lookup: the left half compares 0.2, the right half 0.3 against the stored depth.
const char* const kShadowPs = R"(#version 450
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 o_colour;
layout(binding = 16) uniform sampler2DShadow u_depth;
void main() { o_colour = vec4(texture(u_depth, vec3(v_uv, v_uv.x < 0.5 ? 0.2 : 0.3)), 0.0, 0.0, 1.0); }
)";

// It reads no resource and writes output 0 alone, so it can be drawn without a view, and a second
// colour target is not written.
const char* const kGreenPs = R"(#version 450
layout(location = 0) out vec4 o_colour;
void main() { o_colour = vec4(0.0, 1.0, 0.0, 1.0); }
)";

// The last number must equal the layout(binding = 16) of the samplers in the shaders above; it
// ties the texture in slot 0 to that unit.
const gpu::ShaderResourceUse kSampled[] = {{gpu::ResourceKind::Texture, 0, 0, 16}};

// Four bytes without padding, so a vector of these can be filled straight from a read-back of a
// format with four bytes per pixel.
struct Rgba {
    uint8_t r, g, b, a;
};

// Within one step of rounding.
::testing::AssertionResult near(Rgba got, Rgba want, int tolerance = 1)
{
    // The bytes are promoted to int before the subtraction, so 0 - 255 is -255 and does not wrap
    // round to 1.
    const int d[4] = {got.r - want.r, got.g - want.g, got.b - want.b, got.a - want.a};
    for (int v : d)
        if (std::abs(v) > tolerance)
            return ::testing::AssertionFailure() << "got (" << int(got.r) << ", " << int(got.g) << ", " << int(got.b)
                                                 << ", " << int(got.a) << ") want (" << int(want.r) << ", "
                                                 << int(want.g) << ", " << int(want.b) << ", " << int(want.a) << ")";
    return ::testing::AssertionSuccess();
}

// Each test gets its own device, made in SetUp and released in TearDown. The fixture owns the
// vertex shader, the rasterizer state, the sampler and each shader made through shader(). The
// tests mostly follow one path: make a target, clear it or draw into it with draw(), then compare
// the pixels from read() by near().
class RenderTargetTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The factory must be set before initialize, which uses it to make the device.
        RendererD3D11::setDeviceFactory(&gpu::createGlDevice);
        if (const char* error = RendererD3D11::initialize({64, 32}, 32, 1)) {
            // A failed initialize is still followed by release, which leaves no device behind.
            // TearDown also runs after a skip and relies on the null device to return early.
            RendererD3D11::release();
            GTEST_SKIP() << "no OpenGL 4.5 core context: " << error;
        }
        gpu::RasterizerDesc raster;
        // Without culling, the winding of the full-screen triangle does not matter.
        raster.cullMode = gpu::CullMode::None;
        m_raster = device().createRasterizerState(raster);
        gpu::SamplerDesc point;
        // Point filtering returns a single texel unblended, so the tests can expect exact texel
        // values.
        point.filter = gpu::Filter::MinMagMipPoint;
        m_sampler = device().createSamplerState(point);
        m_vs = shader(gpu::ShaderStage::Vertex, kFullScreenVs, nullptr, 0);
    }
    void TearDown() override
    {
        if (!RendererD3D11::device())
            return;
        // Bindings are dropped first, so that the context no longer refers to the objects released
        // below. The renderer, and the device with it, goes last because these objects were made
        // by that device.
        context().clearState();
        for (gpu::Shader* s : m_shaders)
            s->release();
        if (m_raster)
            m_raster->release();
        if (m_sampler)
            m_sampler->release();
        RendererD3D11::release();
    }

    gpu::Device& device() { return *RendererD3D11::device(); }
    gpu::DeviceContext& context() { return device().immediateContext(); }

    // The new shader is stored in m_shaders and released in TearDown, so callers must not release
    // it. A GLSL error shows up as a failure log on a shader that does exist, which is why both
    // the pointer and the log are checked.
    gpu::Shader* shader(gpu::ShaderStage stage, const char* glsl, const gpu::ShaderResourceUse* uses, uint32_t count)
    {
        gpu::ShaderCode code;
        code.stage = stage;
        code.glsl = glsl;
        // The length leaves out the terminating zero.
        code.glslLength = uint32_t(std::strlen(glsl));
        code.resources = uses;
        code.resourceCount = count;
        gpu::Shader* made = device().createShader(code);
        EXPECT_NE(made, nullptr);
        EXPECT_EQ(made ? made->failureLog() : nullptr, nullptr);
        m_shaders.push_back(made);
        return made;
    }

    // Draws the full-screen triangle into frame with the pixel shader ps reading view (if any).
    void draw(FrameBuffer& frame, const char* ps, gpu::View* view)
    {
        // A new pixel shader is made for each draw and kept until TearDown. The resource list is
        // passed only with a view, so a shader such as kGreenPs declares none.
        gpu::Shader* pixel = shader(gpu::ShaderStage::Pixel, ps, view ? kSampled : nullptr, view ? 1 : 0);
        // Targets are bound before the view is set. A view whose texture is still a target is
        // bound as none, so a texture drawn into by the previous call must first stop being the
        // target, or this draw would read nothing.
        RendererD3D11::bindFrameBufferTargets(frame);
        gpu::Viewport viewport;
        // The viewport takes the frame's own size, which for a frame at a lower mip level is the
        // size of that level.
        viewport.width = float(frame.width);
        viewport.height = float(frame.height);
        context().setViewport(viewport);
        context().setRasterizerState(m_raster);
        context().setShader(gpu::ShaderStage::Vertex, m_vs);
        context().setShader(gpu::ShaderStage::Pixel, pixel);
        // A null view is passed on as an array of one null entry, which empties slot 0, so a view
        // left by an earlier draw is not read by this one.
        context().setShaderResources(gpu::ShaderStage::Pixel, 0, 1, &view);
        context().setSamplers(gpu::ShaderStage::Pixel, 0, 1, &m_sampler);
        context().setPrimitiveTopology(gpu::PrimitiveTopology::TriangleList);
        context().draw(3, 0);
    }

    // Level `level` of a colour buffer's texture, one pixel of four bytes.
    static gpu::Texture2D& deviceTexture(const SharedPtr<Texture2D>& texture)
    {
        // The texture must exist and hold a device texture, since both are dereferenced; tests
        // that might get none assert on it first.
        return *static_cast<Texture2D_D3D11&>(*texture).deviceTexture();
    }
    std::vector<Rgba> read(const SharedPtr<Texture2D>& texture, uint32_t level = 0)
    {
        gpu::Texture2D& t = deviceTexture(texture);
        // Each level halves the size and stops at 1: an 8 x 8 texture has 8 >> 3 = 1 pixel at
        // level 3, and a 64 x 16 one would have 16 >> 5 = 0 rows at level 5 without the max.
        const uint32_t w = std::max(1u, t.desc().width >> level), h = std::max(1u, t.desc().height >> level);
        std::vector<Rgba> pixels(w * h);
        // The byte count assumes four bytes per pixel. Tests of other formats, or of raw values,
        // call readSubresource themselves.
        EXPECT_TRUE(context().readSubresource(t, level, 0, pixels.data(), w * h * 4));
        return pixels;
    }

    // An RGBA8 target of w x h with its frame buffer.
    struct Target {
        // The frame points at the buffer. Members are destroyed in reverse order, so the frame
        // goes before the buffer it refers to; keep this order.
        std::unique_ptr<ColorBufferD3D11> buffer;
        std::unique_ptr<FrameBufferD3D11> frame;
    };
    // With the default of 8 x 8, pixel 0 is the first of the first row, 7 the last of that row and
    // 63 the last of all. Tests index the read-back with these numbers.
    static Target target(int32_t w = 8, int32_t h = 8, ColorBufferFormat format = ColorBufferFormat::R8G8B8A8_UNORM)
    {
        Target t;
        t.buffer = std::make_unique<ColorBufferD3D11>(w, h, 1, int32_t(format), kSame, kSame);
        ColorBuffer* buffers[] = {t.buffer.get()};
        t.frame = std::make_unique<FrameBufferD3D11>(1, buffers, nullptr, 0);
        return t;
    }
    static void clear(FrameBuffer& frame, float r, float g, float b, float a)
    {
        const float colour[1][4] = {{r, g, b, a}};
        // The second argument is a bit mask of buffers, so 1 clears buffer 0, the one buffer that
        // a Target has.
        RendererD3D11::clearColorBuffers(frame, 1, colour);
    }

    // These stay null when SetUp skips or fails early, and TearDown tests the two states before
    // releasing them.
    gpu::RasterizerState* m_raster = nullptr;
    gpu::SamplerState* m_sampler = nullptr;
    gpu::Shader* m_vs = nullptr;
    std::vector<gpu::Shader*> m_shaders;
};

// The level count is the smallest of the request, the length of the full chain and thirteen. 1920
// x 1080 halves down to 1 x 1 in 11 levels, so a request for 16 gives 11. 4096 x 4096 has 13, so
// 20 gives 13. 64 x 16 could have 7 but asked for 4.
TEST_F(RenderTargetTest, ColorBufferLevelsAreCappedByTheSizeThirteenAndTheRequest)
{
    struct Case {
        int32_t w, h, asked, levels;
    };
    const Case cases[] = {{1920, 1080, 16, 11}, {1920, 1080, 1, 1}, {4096, 4096, 20, 13}, {64, 16, 4, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " asked " << c.asked);
        ColorBufferD3D11 buffer(c.w, c.h, c.asked, int32_t(ColorBufferFormat::R8G8B8A8_UNORM), kSame, kSame);
        ASSERT_TRUE(buffer.getTexture());
        const gpu::Texture2DDesc& desc = deviceTexture(buffer.getTexture()).desc();
        EXPECT_EQ(int32_t(desc.mipLevels), c.levels);
        // The flag that allows generated mips is set only when there are lower levels to fill.
        EXPECT_EQ(desc.miscFlags, c.levels > 1 ? uint32_t(gpu::ResourceMiscGenerateMips) : 0u);
        EXPECT_EQ(buffer.getTexture()->m_numMipLevels, c.levels);
        for (int32_t i = 0; i < c.levels; ++i)
            EXPECT_NE(buffer.targetView(i), nullptr) << "level " << i;
        // One past the last level must give null, not a view of some other level.
        EXPECT_EQ(buffer.targetView(c.levels), nullptr);
        // A buffer of one level has no textures of its levels, since its main texture already is
        // that level.
        if (c.levels == 1) {
            EXPECT_FALSE(buffer.getMipTexture(0));
            continue;
        }
        for (int32_t i = 0; i < c.levels; ++i) {
            SharedPtr<Texture2D> mip = buffer.getMipTexture(i);
            ASSERT_TRUE(mip);
            // A plain shift is enough for the listed cases, as none of them reaches 0: the
            // smallest values are 1080 >> 10 = 1 and 4096 >> 12 = 1.
            EXPECT_EQ(mip->m_baseWidth, c.w >> i);
            EXPECT_EQ(mip->m_baseHeight, c.h >> i);
            EXPECT_EQ(mip->m_numMipLevels, 1);
        }
        EXPECT_FALSE(buffer.getMipTexture(c.levels));
    }
}

TEST_F(RenderTargetTest, ColorBufferAskedForNoLevelsStillHasLevelZeroToDrawInto)
{
    // A request for 0 levels must be raised to 1; with none there would be no view to bind, and
    // the clear below would have nothing to write.
    ColorBufferD3D11 buffer(8, 8, 0, int32_t(ColorBufferFormat::R8G8B8A8_UNORM), kSame, kSame);
    ASSERT_NE(buffer.targetView(0), nullptr);
    ColorBuffer* buffers[] = {&buffer};
    FrameBufferD3D11 frame(1, buffers, nullptr, 0);
    clear(frame, 1.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_TRUE(near(read(buffer.getTexture())[0], {255, 0, 0, 255}));
}

TEST_F(RenderTargetTest, FrameBufferAtMipLevelTwoIsQuarterSizeAndDrawsIntoLevelTwoOnly)
{
    ColorBufferD3D11 a(1024, 512, 4, int32_t(ColorBufferFormat::R8G8B8A8_UNORM), kSame, kSame);
    ColorBufferD3D11 b(1024, 512, 4, int32_t(ColorBufferFormat::R8G8B8A8_UNORM), kSame, kSame);
    ColorBuffer* buffers[] = {&a, &b};
    // Both frames share the same two buffers and differ in the mip level alone. Level 2 of 1024 x
    // 512 is 1024 >> 2 = 256 by 512 >> 2 = 128.
    FrameBufferD3D11 level0(2, buffers, nullptr, 0);
    FrameBufferD3D11 level2(2, buffers, nullptr, 2);
    EXPECT_EQ(level2.width, 256);
    EXPECT_EQ(level2.height, 128);
    // The object is a FrameBufferD3D11, but its reflected type is that of the base class.
    EXPECT_EQ(level2.getType(), typeOf<FrameBuffer>());

    const float black[2][4] = {{0, 0, 0, 1}, {0, 0, 0, 1}};
    // Mask 3 is binary 11 and clears buffers 0 and 1. Both levels start out black, so any green
    // found later was written by the draw.
    RendererD3D11::clearColorBuffers(level0, 3, black);
    RendererD3D11::clearColorBuffers(level2, 3, black);
    draw(level2, kGreenPs, nullptr);
    // Only the first target is written by the shader; level 0 stays black.
    EXPECT_TRUE(near(read(a.getTexture(), 2)[0], {0, 255, 0, 255}));
    // Index 256 * 128 - 1 is the far corner of level 2, which shows that the viewport covered the
    // whole level and not just a part of it.
    EXPECT_TRUE(near(read(a.getTexture(), 2)[256 * 128 - 1], {0, 255, 0, 255}));
    EXPECT_TRUE(near(read(a.getTexture(), 0)[0], {0, 0, 0, 255}));
}

TEST_F(RenderTargetTest, FrameBufferWithoutColourBuffersTakesTheDepthBufferSize)
{
    DepthStencilBufferD3D11 depth(40, 20, DepthFormat::D24S8);
    FrameBufferD3D11 frame(0, nullptr, &depth, 0);
    EXPECT_EQ(frame.width, 40);
    EXPECT_EQ(frame.height, 20);
    // Drawn with no colour target, the depth test and write still land in the depth buffer.
    context().clearDepthStencilView(*depth.depthView(), 1.0f, 0);
    // No depth state has been set, so the default applies: test for less and write. The triangle's
    // 0.5 passes against the cleared 1.0 and is stored, although there is no colour target to
    // receive the green.
    draw(frame, kGreenPs, nullptr);
    std::vector<float> depths(40 * 20);
    // Each pixel of the D24S8 buffer is read back as one float of depth, hence four bytes for each
    // of the 800 pixels.
    ASSERT_TRUE(context().readSubresource(deviceTexture(depth.getTexture()), 0, 0, depths.data(),
                                          uint32_t(depths.size() * 4)));
    EXPECT_NEAR(depths[0], 0.5f, 1e-3f);
    EXPECT_NEAR(depths.back(), 0.5f, 1e-3f);

    DepthStencilBufferD3D11 other(16, 16, DepthFormat::D32);
    // The frame takes the new buffer by pointer, although its size differs from the 40 x 20 the
    // frame was made with.
    frame.setDepthStencilBuffer(&other);
    EXPECT_EQ(frame.depthStencilBuffer, &other);
}

TEST_F(RenderTargetTest, ClearWithMaskFiveClearsBuffersZeroAndTwoOnlyWhateverTheMasksAndScissor)
{
    // Three separate targets are put behind one frame. Each one is first cleared to zero through
    // its own frame, so the one left out of the mask can be told apart afterwards.
    Target t[3] = {target(), target(), target()};
    ColorBuffer* buffers[] = {t[0].buffer.get(), t[1].buffer.get(), t[2].buffer.get()};
    FrameBufferD3D11 frame(3, buffers, nullptr, 0);
    for (Target& each : t)
        clear(*each.frame, 0.0f, 0.0f, 0.0f, 0.0f);
    // A blend state that writes nothing and a scissor rectangle of one pixel bind no clear.
    gpu::BlendDesc blend;
    // With a write mask of 0 a draw changes no colour. The clear further down has to get past this
    // as well as the one-pixel scissor.
    blend.renderTarget[0].renderTargetWriteMask = 0;
    gpu::BlendState* writesNothing = device().createBlendState(blend);
    gpu::RasterizerDesc raster;
    raster.scissorEnable = true;
    gpu::RasterizerState* scissored = device().createRasterizerState(raster);
    const gpu::Rect one{0, 0, 1, 1};
    RendererD3D11::bindFrameBufferTargets(frame);
    context().setBlendState(writesNothing, nullptr, ~0u);
    context().setRasterizerState(scissored);
    context().setScissorRects(1, &one);
    draw(frame, kGreenPs, nullptr); // applies the states to GL
    // draw() has bound m_raster in place of the scissored state, so the states are set again to be
    // current when the clear runs.
    context().setBlendState(writesNothing, nullptr, ~0u);
    context().setRasterizerState(scissored);

    const float colours[3][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    // Mask 5 is binary 101: buffers 0 and 2. The colours are indexed by buffer, not by the order
    // of the set bits, so buffer 2 takes the third colour, blue, and the second colour goes
    // unused.
    RendererD3D11::clearColorBuffers(frame, 5, colours);
    const std::vector<Rgba> first = read(t[0].buffer->getTexture()), third = read(t[2].buffer->getTexture());
    EXPECT_TRUE(near(first[0], {255, 0, 0, 255}));
    // Pixel 63 lies outside the one-pixel scissor, so it turns red only if the clear ignores the
    // scissor.
    EXPECT_TRUE(near(first[63], {255, 0, 0, 255}));
    EXPECT_TRUE(near(read(t[1].buffer->getTexture())[63], {0, 0, 0, 0}));
    EXPECT_TRUE(near(third[63], {0, 0, 255, 255}));
    writesNothing->release();
    scissored->release();
}

// What a clear leaves in each kind of target, read as the format's own bytes.
TEST_F(RenderTargetTest, ClearsStoreTheColourAsTheTargetFormatHoldsIt)
{
    struct Case {
        const char* name;
        ColorBufferFormat format;
        float colour[4];
        std::vector<uint8_t> bytes; // of one pixel
    };
    const uint32_t seven = 7;
    std::vector<uint8_t> sevenBytes(4);
    // The integer is copied as it lies in memory, so the expected bytes match the read-back
    // whatever the byte order of the machine.
    std::memcpy(sevenBytes.data(), &seven, 4);
    // The bytes follow from each format. Linear 0.5 * 255 = 127.5 is stored as 128. BGRX holds
    // blue first, so red is the third byte. Signed-normalised scales by 127, so 1.0 is 127 and
    // -0.5 is -63.5, stored as -64.
    const Case cases[] = {
        {"linear", ColorBufferFormat::R8G8B8A8_UNORM, {0.5f, 0.0f, 1.0f, 1.0f}, {128, 0, 255, 255}},
        // sRGB targets encode: linear 0.5 is stored as 188.
        {"sRGB", ColorBufferFormat::R8G8B8A8_UNORM_SRGB, {0.5f, 0.0f, 1.0f, 1.0f}, {188, 0, 255, 255}},
        // Unsigned integer targets take the value as an integer, not as 7 scaled to a fraction.
        {"uint", ColorBufferFormat::R32_UINT, {7.0f, 0.0f, 0.0f, 0.0f}, sevenBytes},
        {"BGRX", ColorBufferFormat::B8G8R8X8_UNORM, {1.0f, 0.0f, 0.0f, 1.0f}, {0, 0, 255, 255}},
        // Signed-normalised: -0.5 is -64 (or -0.5 in the 16-bit float fallback, read back as -64).
        {"snorm", ColorBufferFormat::R8G8B8A8_SNORM, {-0.5f, 0.5f, 0.0f, 1.0f}, {uint8_t(-64), 64, 0, 127}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Target t = target(4, 4, c.format);
        ASSERT_TRUE(t.buffer->getTexture());
        clear(*t.frame, c.colour[0], c.colour[1], c.colour[2], c.colour[3]);
        // The buffer holds all sixteen pixels of the 4 x 4 target at the format's own size; the
        // loop below compares the first pixel.
        std::vector<uint8_t> got(16 * c.bytes.size());
        ASSERT_TRUE(context().readSubresource(deviceTexture(t.buffer->getTexture()), 0, 0, got.data(),
                                              uint32_t(got.size())));
        for (size_t i = 0; i < c.bytes.size(); ++i)
            EXPECT_NEAR(int(int8_t(got[i])), int(int8_t(c.bytes[i])), 1) << "byte " << i;
    }
}

// A driver that cannot render a signed-normalised format gets a 16-bit float target instead,
// with a log line; clears and read-backs still give the format's own bytes.
TEST_F(RenderTargetTest, SignedNormalisedTargetsTheDriverCannotRenderFallBackToHalfFloat)
{
    // The refusal is a global switch. Its destructor turns it off even when an ASSERT leaves the
    // test early, so later tests get the driver's real answer.
    struct Refusal {
        Refusal() { kj::gpu::refuseSignedNormalisedTargets(true); }
        ~Refusal() { kj::gpu::refuseSignedNormalisedTargets(false); }
    } refusal;
    // The fallback is logged when the buffer is created, so the capture must already be running.
    kjtest::StderrCapture capture;
    Target t = target(4, 4, ColorBufferFormat::R8G8B8A8_SNORM);
    ASSERT_TRUE(t.buffer->getTexture());
    clear(*t.frame, -0.5f, 0.5f, 0.0f, 1.0f);
    std::vector<uint8_t> got(16 * 4);
    // The texture may be held as 16-bit floats, but the read must still return four signed bytes
    // per pixel. The buffer is therefore sized for 16 pixels of 4 bytes, not 8.
    ASSERT_TRUE(context().readSubresource(deviceTexture(t.buffer->getTexture()), 0, 0, got.data(),
                                          uint32_t(got.size())));
    const std::string log = capture.take();
    EXPECT_NE(log.find("cannot render into signed-normalised format"), std::string::npos) << log;
    const int expected[] = {-64, 64, 0, 127};
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(int(int8_t(got[i])), expected[i % 4], 1) << "byte " << i;
}

TEST_F(RenderTargetTest, TypelessBufferIsSampledLinearlyAndDrawnThroughSrgbViews)
{
    // Drawn through an sRGB target view, sampled through a linear view: the stored 188 reads as
    // 188. With Same for both views an sRGB buffer decodes again when sampled.
    struct Case {
        const char* name;
        ColorBufferFormat format, view, target;
        uint8_t sampled;
    };
    // All three start from a clear to linear 0.5. Typeless: the sRGB target view stores 188, and
    // the linear shader view returns 188 unchanged. sRGB with Same: 188 is stored and decoded to
    // 0.5 on sampling, which gives 128. Linear: 128 is stored and read.
    const Case cases[] = {
        {"typeless", ColorBufferFormat::R8G8B8A8_TYPELESS, ColorBufferFormat::R8G8B8A8_UNORM,
         ColorBufferFormat::R8G8B8A8_UNORM_SRGB, 188},
        {"sRGB", ColorBufferFormat::R8G8B8A8_UNORM_SRGB, ColorBufferFormat::Same, ColorBufferFormat::Same, 128},
        {"linear", ColorBufferFormat::R8G8B8A8_UNORM, ColorBufferFormat::Same, ColorBufferFormat::Same, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ColorBufferD3D11 source(8, 8, 1, int32_t(c.format), int32_t(c.view), int32_t(c.target));
        ColorBuffer* buffers[] = {&source};
        FrameBufferD3D11 frame(1, buffers, nullptr, 0);
        clear(frame, 0.5f, 0.5f, 0.5f, 1.0f);
        // The output target is linear, so it records the sampled value without encoding it a
        // second time.
        Target out = target();
        draw(*out.frame, kSamplePs, static_cast<Texture2D_D3D11&>(*source.getTexture()).view());
        EXPECT_TRUE(near(read(out.buffer->getTexture())[0], {c.sampled, c.sampled, c.sampled, 255}));
    }
}

TEST_F(RenderTargetTest, GeneratedMipsOfAColourBufferAverageLevelZero)
{
    // Four levels of an 8 x 8 buffer are 8, 4, 2 and 1 pixels wide, so level 3 is a single pixel.
    // A uniform red level 0 averages to the same red there.
    ColorBufferD3D11 buffer(8, 8, 4, int32_t(ColorBufferFormat::R8G8B8A8_UNORM), kSame, kSame);
    ColorBuffer* buffers[] = {&buffer};
    FrameBufferD3D11 frame(1, buffers, nullptr, 0);
    clear(frame, 1.0f, 0.0f, 0.0f, 1.0f);
    context().generateMips(*static_cast<Texture2D_D3D11&>(*buffer.getTexture()).view());
    EXPECT_TRUE(near(read(buffer.getTexture(), 3)[0], {255, 0, 0, 255}));
    // Each level's texture samples that level alone.
    Target out = target();
    // The texture for level 3 has a view limited to that level. Drawing with it at 8 x 8 stretches
    // the one red pixel over the whole target.
    draw(*out.frame, kSamplePs, static_cast<Texture2D_D3D11&>(*buffer.getMipTexture(3)).view());
    EXPECT_TRUE(near(read(out.buffer->getTexture())[0], {255, 0, 0, 255}));
}

// A mip build runs at the first use of the lower levels after it is asked for: a draw sampling
// them, a copy, or a write into a lower level, which must then survive the build.
TEST_F(RenderTargetTest, AskedMipsAreBuiltBeforeTheLowerLevelsAreReadOrDrawnInto)
{
    // Each value is a first use of the lower levels after a build has been asked for, and each
    // case gets a fresh buffer so that nothing has been built yet.
    enum class Use { Sample, Copy, ClearLevel2, DrawIntoLevel2 };
    struct Case {
        const char* name;
        Use use;
        Rgba level2, level3;
    };
    // Level 3 stays red in the two writing cases because it is built from the red level 0 before
    // the green reaches level 2. A build that ran after the write would turn level 2 red again.
    const Rgba red{255, 0, 0, 255}, green{0, 255, 0, 255};
    const Case cases[] = {
        {"a draw samples level 3", Use::Sample, red, red},
        {"a copy of every level", Use::Copy, red, red},
        {"level 2 cleared", Use::ClearLevel2, green, red},
        {"level 2 drawn into", Use::DrawIntoLevel2, green, red},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ColorBufferD3D11 buffer(8, 8, 4, int32_t(ColorBufferFormat::R8G8B8A8_UNORM), kSame, kSame);
        ColorBuffer* buffers[] = {&buffer};
        FrameBufferD3D11 frame(1, buffers, nullptr, 0);
        clear(frame, 1.0f, 0.0f, 0.0f, 1.0f);
        context().generateMips(*static_cast<Texture2D_D3D11&>(*buffer.getTexture()).view());
        SharedPtr<Texture2D> checked = buffer.getTexture();
        // A twin of the same size, format and level count, as copyTexture refuses textures whose
        // size or format differs. The Copy case alone uses it.
        ColorBufferD3D11 twin(8, 8, 4, int32_t(ColorBufferFormat::R8G8B8A8_UNORM), kSame, kSame);
        switch (c.use) {
        case Use::Sample: {
            // A target of 1 x 1 is enough, since level 3 is one pixel.
            Target out = target(1, 1);
            draw(*out.frame, kSamplePs, static_cast<Texture2D_D3D11&>(*buffer.getMipTexture(3)).view());
            EXPECT_TRUE(near(read(out.buffer->getTexture())[0], red));
            break;
        }
        case Use::Copy:
            ASSERT_TRUE(context().copyTexture(deviceTexture(twin.getTexture()), deviceTexture(buffer.getTexture())));
            // From here on the checks read the copy, so they show that the levels were built
            // before they were copied.
            checked = twin.getTexture();
            break;
        case Use::ClearLevel2: {
            const float colour[4] = {0.0f, 1.0f, 0.0f, 1.0f};
            // This clears the level's view directly, without a frame buffer, so the pending build
            // has to be noticed by the clear itself.
            context().clearRenderTargetView(*buffer.targetView(2), colour);
            break;
        }
        case Use::DrawIntoLevel2: {
            gpu::Shader* pixel = shader(gpu::ShaderStage::Pixel, kGreenPs, nullptr, 0);
            // The view of level 2 is bound directly, which draw() cannot do as it takes a frame
            // buffer; the rest of the pipeline is therefore set up by hand.
            context().setRenderTargets(buffer.targetView(2), nullptr);
            gpu::Viewport viewport;
            // Level 2 of an 8 x 8 buffer is 8 >> 2 = 2 pixels on each side.
            viewport.width = viewport.height = 2.0f;
            context().setViewport(viewport);
            context().setRasterizerState(m_raster);
            context().setShader(gpu::ShaderStage::Vertex, m_vs);
            context().setShader(gpu::ShaderStage::Pixel, pixel);
            context().setPrimitiveTopology(gpu::PrimitiveTopology::TriangleList);
            context().draw(3, 0);
            // Level 2 stops being a target before the levels are read back below.
            context().setRenderTargets(nullptr, nullptr);
            break;
        }
        }
        EXPECT_TRUE(near(read(checked, 2)[0], c.level2));
        EXPECT_TRUE(near(read(checked, 3)[0], c.level3));
        // Level 0 is the source of the build and must come out of every case unchanged.
        EXPECT_TRUE(near(read(checked, 0)[0], red));
    }
}

TEST_F(RenderTargetTest, TextureMadeWithGeneratedMipsAveragesItsPixels)
{
    // A 4 x 4 checker of white and black: level 2 is mid grey.
    TextureData data(4, 4, 3, TexFormat::R8G8B8A8, TextureDataPolicy::CreateMemory, nullptr, false);
    for (int32_t i = 0; i < 16; ++i) {
        // Column plus row decides the colour: pixel 0 is 0 + 0, even, so black; pixel 1 is 1 + 0,
        // odd, so white; pixel 5 is 1 + 1, even, so black again.
        const uint8_t v = ((i % 4) + (i / 4)) % 2 ? 255 : 0;
        const uint8_t pixel[4] = {v, v, v, 255};
        std::memcpy(data.levels[0][0] + 4 * i, pixel, 4);
    }
    Array<TextureData*> slices;
    slices.append(&data);
    // The final true asks for generated mips. The slice array is moved in and must be left empty,
    // but the pixels stay owned by the local TextureData.
    SharedPtr<Texture2D> texture(new Texture2D_D3D11("checker", 1, std::move(slices), true));
    EXPECT_TRUE(slices.isEmpty());
    // Generated levels are written by the device after creation, which an immutable texture would
    // not allow.
    EXPECT_EQ(deviceTexture(texture).desc().usage, gpu::Usage::Default);
    std::vector<Rgba> grey = read(texture, 2);
    // Each 2 x 2 block holds two white and two black pixels, 127.5 on average. That is rounded at
    // level 1 and again at level 2, so the tolerance is 2.
    EXPECT_TRUE(near(grey[0], {128, 128, 128, 255}, 2));
}

// How each texture format reads in a shader: one table, one pixel of each.
TEST_F(RenderTargetTest, TextureFormatsReadAsDirect3DReadsThem)
{
    struct Case {
        const char* name;
        TexFormat format;
        std::vector<uint8_t> texel;
        Rgba sampled;
    };
    // The 16-bit formats are listed low byte first: {0x00, 0xf8} is 0xf800, the top five bits, and
    // {0x1f, 0x00} is 0x001f, the lowest five. {0x00, 0xfc} is 0xfc00, alpha bit plus five red
    // bits. {0xe0, 0x03} is 0x03e0, five green bits with the alpha bit clear, so alpha reads 0.
    const Case cases[] = {
        {"R8G8B8A8", TexFormat::R8G8B8A8, {10, 20, 30, 40}, {10, 20, 30, 40}},
        {"B8G8R8A8", TexFormat::B8G8R8A8, {10, 20, 30, 40}, {30, 20, 10, 40}},
        // BGRX: the fourth byte is not alpha; alpha reads one.
        {"B8G8R8X8", TexFormat::B8G8R8X8, {10, 20, 30, 0}, {30, 20, 10, 255}},
        // A8: the byte is alpha; colour reads zero.
        {"A8", TexFormat::A8, {200}, {0, 0, 0, 200}},
        {"L8", TexFormat::L8, {200}, {200, 0, 0, 255}},
        {"sRGB", TexFormat::SRGB_R8G8B8A8, {188, 188, 188, 255}, {128, 128, 128, 255}},
        // R5G6B5 is B5G6R5: red in the top five bits.
        {"R5G6B5 red", TexFormat::R5G6B5, {0x00, 0xf8}, {255, 0, 0, 255}},
        {"R5G6B5 blue", TexFormat::R5G6B5, {0x1f, 0x00}, {0, 0, 255, 255}},
        // R5G5B5A1 is B5G5R5A1: alpha in the top bit, red below it.
        {"R5G5B5A1 red", TexFormat::R5G5B5A1, {0x00, 0xfc}, {255, 0, 0, 255}},
        {"R5G5B5A1 clear green", TexFormat::R5G5B5A1, {0xe0, 0x03}, {0, 255, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextureData data(1, 1, 1, c.format, TextureDataPolicy::CopyFromPtr, c.texel.data(), false);
        Array<TextureData*> slices;
        slices.append(&data);
        Texture2D_D3D11 texture(c.name, 0, std::move(slices), false);
        ASSERT_NE(texture.view(), nullptr);
        // Pixels are supplied and no mips are to be generated, so the texture can be immutable.
        // Compare the Default and Dynamic usages in the other tests.
        EXPECT_EQ(texture.deviceTexture()->desc().usage, gpu::Usage::Immutable);
        Target out = target(2, 2);
        draw(*out.frame, kSamplePs, texture.view());
        EXPECT_TRUE(near(read(out.buffer->getTexture())[0], c.sampled));
    }
}

TEST_F(RenderTargetTest, DepthBuffersAreReadAsTheirDepth)
{
    const DepthFormat formats[] = {DepthFormat::D16, DepthFormat::D24S8, DepthFormat::D32, DepthFormat::D32S8};
    for (DepthFormat format : formats) {
        SCOPED_TRACE(int32_t(format));
        DepthStencilBufferD3D11 depth(8, 8, format);
        ASSERT_NE(depth.depthView(), nullptr);
        ASSERT_TRUE(depth.getTexture());
        // 0.25 is a value that the shader returns as red: 0.25 * 255 = 63.75, stored as 64 for
        // each of the four formats.
        context().clearDepthStencilView(*depth.depthView(), 0.25f, 0);
        Target out = target();
        gpu::View* view = static_cast<Texture2D_D3D11&>(*depth.getTexture()).view();
        draw(*out.frame, kDepthPs, view);
        EXPECT_TRUE(near(read(out.buffer->getTexture())[0], {64, 0, 0, 255}));

        // Through a comparison sampler: 0.2 < 0.25 passes, 0.3 does not.
        gpu::SamplerDesc compare;
        compare.filter = gpu::Filter::ComparisonMinMagMipPoint;
        // The reference value from the shader is the left operand: 0.2 < 0.25 gives 1, 0.3 < 0.25
        // gives 0.
        compare.comparisonFunc = gpu::ComparisonFunc::Less;
        gpu::SamplerState* sampler = device().createSamplerState(compare);
        // draw() takes its sampler from m_sampler, so the comparison sampler is swapped in for one
        // draw. Swapping back afterwards leaves the point sampler for the next format and for
        // TearDown, and puts the comparison sampler in the local variable to be released.
        std::swap(sampler, m_sampler);
        draw(*out.frame, kShadowPs, view);
        std::swap(sampler, m_sampler);
        sampler->release();
        const std::vector<Rgba> pixels = read(out.buffer->getTexture());
        // Pixel 0 has its centre at u = 0.5 / 8 and takes the 0.2 side; pixel 7 is at 7.5 / 8 and
        // takes the 0.3 side.
        EXPECT_TRUE(near(pixels[0], {255, 0, 0, 255}));
        EXPECT_TRUE(near(pixels[7], {0, 0, 0, 255}));
    }
}

TEST_F(RenderTargetTest, ArraySlicesAreReadThroughAnArrayView)
{
    const uint8_t red[4] = {255, 0, 0, 255}, blue[4] = {0, 0, 255, 255};
    TextureData a(2, 2, 2, TexFormat::R8G8B8A8, TextureDataPolicy::CreateMemory, nullptr, false);
    TextureData b(2, 2, 2, TexFormat::R8G8B8A8, TextureDataPolicy::CreateMemory, nullptr, false);
    // The levels of a slice lie one after the other in data: 16 bytes for the four pixels of level
    // 0, then 4 bytes for the one pixel of level 1.
    for (int32_t i = 0; i < 5; ++i) { // four pixels of level 0, one of level 1
        std::memcpy(a.data + 4 * i, red, 4);
        std::memcpy(b.data + 4 * i, blue, 4);
    }
    Array<TextureData*> slices;
    slices.append(&a);
    slices.append(&b);
    Texture2D_D3D11 texture("array", 0, std::move(slices), false);
    ASSERT_NE(texture.view(), nullptr);
    EXPECT_EQ(texture.view()->desc().dimension, gpu::TextureViewDimension::Texture2DArray);
    EXPECT_EQ(texture.view()->desc().arraySize, 2u);
    // At 8 pixels wide, columns 0 to 3 have u below 0.5 and read slice 0, and columns 4 to 7 read
    // slice 1.
    Target out = target(8, 2);
    draw(*out.frame, kArrayPs, texture.view());
    const std::vector<Rgba> pixels = read(out.buffer->getTexture());
    EXPECT_TRUE(near(pixels[0], {255, 0, 0, 255}));
    EXPECT_TRUE(near(pixels[7], {0, 0, 255, 255}));
    // Level 1 of slice 1 came from slice 1's data, not slice 0's.
    Rgba level1{};
    // The level comes first, then the slice. One RGBA8 pixel takes 4 bytes.
    ASSERT_TRUE(context().readSubresource(*texture.deviceTexture(), 1, 1, &level1, 4));
    EXPECT_TRUE(near(level1, {0, 0, 255, 255}));
}

TEST_F(RenderTargetTest, AnArrayOfOneSliceIsReadThroughAnArrayView)
{
    // A world of one biome has terrain arrays of one slice, read by array shaders all the same.
    const uint8_t green[4] = {0, 255, 0, 255};
    TextureData a(2, 2, 1, TexFormat::R8G8B8A8, TextureDataPolicy::CreateMemory, nullptr, false);
    for (int32_t i = 0; i < 4; ++i)
        std::memcpy(a.data + 4 * i, green, 4);
    Array<TextureData*> slices;
    slices.append(&a);
    // This goes through the renderer's array function, not the constructor: one slice must still
    // give an array view, which the sampler2DArray in the shader needs. The caller owns the
    // returned texture.
    std::unique_ptr<Texture2D_D3D11> texture(RendererD3D11::createTexture2DArray(String("array"), slices));
    ASSERT_NE(texture->view(), nullptr);
    EXPECT_EQ(texture->view()->desc().dimension, gpu::TextureViewDimension::Texture2DArray);
    EXPECT_EQ(texture->view()->desc().arraySize, 1u);
    Target out = target(8, 2);
    draw(*out.frame, kArrayPs, texture->view());
    const std::vector<Rgba> pixels = read(out.buffer->getTexture());
    // Layers past the last clamp to it.
    EXPECT_TRUE(near(pixels[0], {0, 255, 0, 255}));
    // The right half of the picture asks for layer 1, which does not exist here, and gets layer 0.
    EXPECT_TRUE(near(pixels[7], {0, 255, 0, 255}));
}

TEST_F(RenderTargetTest, DataThatDoesNotMatchItsTextureMakesNone)
{
    TextureData a(2, 2, 1, TexFormat::R8G8B8A8, TextureDataPolicy::CreateMemory, nullptr, false);
    // Format and level count equal those of the first slice; the size alone differs, 1 x 1 against
    // 2 x 2.
    TextureData b(1, 1, 1, TexFormat::R8G8B8A8, TextureDataPolicy::CreateMemory, nullptr, false);
    Array<TextureData*> slices;
    slices.append(&a);
    slices.append(&b);
    kjtest::StderrCapture capture;
    // The constructor reports the mismatch in the log and leaves an object without a device
    // texture or view, so callers must be ready for both to be null.
    Texture2D_D3D11 texture("array", 0, std::move(slices), false);
    EXPECT_NE(capture.take().find("array slice 1 does not match slice 0"), std::string::npos);
    EXPECT_EQ(texture.deviceTexture(), nullptr);
    EXPECT_EQ(texture.view(), nullptr);
    // So does cube data that is not six faces of the edge length.
    TextureData flat(2, 2, 1, TexFormat::R8G8B8A8, TextureDataPolicy::CreateMemory, nullptr, false);
    kjtest::StderrCapture cubeCapture;
    // The edge length matches the data, but the data was made with its last argument false, so it
    // holds one image instead of six faces.
    TextureCube_D3D11 cube("sky", 2, 1, TexFormat::R8G8B8A8, 1, flat);
    EXPECT_NE(cubeCapture.take().find("cube texture sky: the data is not six faces of 2 pixels"), std::string::npos);
    EXPECT_EQ(cube.deviceTexture(), nullptr);
    EXPECT_EQ(cube.view(), nullptr);
}

TEST_F(RenderTargetTest, CubeFacesAreInDirect3DOrder)
{
    // With the last argument true the data has six faces, addressed as levels[face][level].
    TextureData data(2, 2, 1, TexFormat::R8G8B8A8, TextureDataPolicy::CreateMemory, nullptr, true);
    // Six different colours, so that any two faces swapped would fail a check.
    const Rgba colours[6] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255},
                             {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}};
    for (int32_t face = 0; face < 6; ++face)
        for (int32_t i = 0; i < 4; ++i)
            std::memcpy(data.levels[face][0] + 4 * i, &colours[face], 4);
    TextureCube_D3D11 cube("sky", 2, 1, TexFormat::R8G8B8A8, 1, data);
    ASSERT_NE(cube.view(), nullptr);
    // Twelve columns give each of the six directions two pixels. Pixel 2 * face has u = (2 * face
    // + 0.5) / 12, and six times that is face + 0.25, which truncates to face.
    Target out = target(12, 2);
    draw(*out.frame, kCubePs, cube.view());
    const std::vector<Rgba> pixels = read(out.buffer->getTexture());
    for (int32_t face = 0; face < 6; ++face)
        EXPECT_TRUE(near(pixels[2 * face], colours[face])) << "face " << face;
}

TEST_F(RenderTargetTest, BlockCompressedCubeFacesTakeTheBlockPitch)
{
    // 8 x 8 BC4 faces, two rows of two blocks: the face's centre lies in the last block, which
    // holds the face's own red value; the other blocks hold 10.
    TextureData data(8, 8, 1, TexFormat::BC4_UNORM, TextureDataPolicy::CreateMemory, nullptr, true);
    // No value is within the tolerance of 10, the value of the other blocks, so a block read from
    // the wrong place shows up, even for the last face with its 0.
    const uint8_t reds[6] = {250, 200, 150, 100, 50, 0};
    for (int32_t face = 0; face < 6; ++face)
        for (int32_t b = 0; b < 4; ++b) {
            // Blocks run row by row, two to a row of 16 bytes, so b == 3 is the second block of
            // the second row.
            const uint8_t red = b == 3 ? reds[face] : 10;
            // A BC4 block is two end values followed by the indices. With equal ends and all
            // indices 0, each of its 16 texels decodes to that one value.
            const uint8_t block[8] = {red, red, 0, 0, 0, 0, 0, 0};
            std::memcpy(data.levels[face][0] + 8 * b, block, 8);
        }
    TextureCube_D3D11 cube("sky", 8, 1, TexFormat::BC4_UNORM, 0, data);
    ASSERT_NE(cube.view(), nullptr);
    Target out = target(12, 2);
    draw(*out.frame, kCubePs, cube.view());
    const std::vector<Rgba> pixels = read(out.buffer->getTexture());
    for (int32_t face = 0; face < 6; ++face)
        EXPECT_TRUE(near(pixels[2 * face], {reds[face], 0, 0, 255})) << "face " << face;
}

TEST_F(RenderTargetTest, BlockCompressedTexturesDecode)
{
    // BC3 with opaque alpha and pure red; BC4 blocks of one red value each. The typeless BC4
    // texture is 8 x 8, two rows of two blocks, so that a row pitch of pixels would misread it.
    auto bc4 = [](uint8_t red) { return std::vector<uint8_t>{red, red, 0, 0, 0, 0, 0, 0}; };
    // Puts the blocks one after the other, in the row order in which the texture stores them.
    auto join = [](std::initializer_list<std::vector<uint8_t>> blocks) {
        std::vector<uint8_t> bytes;
        for (const std::vector<uint8_t>& block : blocks)
            bytes.insert(bytes.end(), block.begin(), block.end());
        return bytes;
    };
    struct Case {
        const char* name;
        TexFormat format;
        int32_t size;
        std::vector<uint8_t> blocks;
        Rgba topLeft, bottomRight;
    };
    // The BC3 block is eight bytes of alpha, with both ends 255, then eight of colour, with both
    // ends 0xf800, low byte first: pure red. In the typeless BC4 case the first block is 200 and
    // the last 25, which the two corner pixels must show.
    const Case cases[] = {
        {"BC3", TexFormat::BC3, 4, {255, 255, 0, 0, 0, 0, 0, 0, 0x00, 0xf8, 0x00, 0xf8, 0, 0, 0, 0},
         {255, 0, 0, 255}, {255, 0, 0, 255}},
        {"BC4", TexFormat::BC4_UNORM, 4, bc4(200), {200, 0, 0, 255}, {200, 0, 0, 255}},
        {"BC4 typeless", TexFormat::BC4_TYPELESS, 8, join({bc4(200), bc4(100), bc4(50), bc4(25)}), {200, 0, 0, 255},
         {25, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextureData data(c.size, c.size, 1, c.format, TextureDataPolicy::CopyFromPtr, c.blocks.data(), false);
        Array<TextureData*> slices;
        slices.append(&data);
        Texture2D_D3D11 texture(c.name, 0, std::move(slices), false);
        ASSERT_NE(texture.view(), nullptr);
        // The 8 x 8 target shows an 8 x 8 texture texel for texel, and a 4 x 4 one with each texel
        // doubled in both directions.
        Target out = target(8, 8);
        draw(*out.frame, kSamplePs, texture.view());
        const std::vector<Rgba> pixels = read(out.buffer->getTexture());
        EXPECT_TRUE(near(pixels[0], c.topLeft));
        EXPECT_TRUE(near(pixels[63], c.bottomRight));
    }
}

TEST(TexturePitch, RowsAndSlicesFollowTheFormat)
{
    struct Case {
        TexFormat format;
        int32_t w, h, row, slice;
    };
    // Block formats count blocks of 4 x 4, rounded up. BC4 at 5 x 3 is two blocks of 8 bytes in
    // one row: row 16, slice 16. BC2 at 256 x 128 is 64 blocks of 16 bytes, row 1024, times 32
    // rows, slice 32768. Other formats multiply width by pixel size, 5 * 2 = 10 for R5G6B5, and
    // report a slice of 0.
    const Case cases[] = {
        {TexFormat::BC3, 1, 1, 16, 16},         {TexFormat::BC4_UNORM, 5, 3, 16, 16},
        {TexFormat::BC2, 256, 128, 1024, 32768}, {TexFormat::R8G8B8A8, 256, 128, 1024, 0},
        {TexFormat::R8G8B8A8, 1, 1, 4, 0},       {TexFormat::L8, 3, 3, 3, 0},
        {TexFormat::R5G6B5, 5, 1, 10, 0},
        // The typeless block formats are blocks too.
        {TexFormat::BC4_TYPELESS, 8, 8, 16, 32}, {TexFormat::BC5_TYPELESS, 8, 8, 32, 64},
    };
    for (const Case& c : cases) {
        const TexturePitch pitch = texturePitch(c.format, c.w, c.h);
        EXPECT_EQ(pitch.row, c.row) << int32_t(c.format) << " " << c.w << " x " << c.h;
        EXPECT_EQ(pitch.slice, c.slice) << int32_t(c.format) << " " << c.w << " x " << c.h;
    }
    kjtest::StderrCapture capture;
    // A format without blocks is refused with a message and a pitch of zero. The comparison is
    // exact, so the message carries no line break and nothing else may be logged.
    const TexturePitch refused = blockCompressedPitch(TexFormat::R8G8B8A8, 4, 4);
    EXPECT_EQ(capture.take(), "Invalid DXT format!");
    EXPECT_EQ(refused.row, 0);
    EXPECT_EQ(refused.slice, 0);
}

TEST_F(RenderTargetTest, TextureWithoutPixelsIsDynamicAndSwapExchangesEverything)
{
    // NoMemory gives the data a size and a format but no pixels, which is what makes the texture
    // dynamic and writable by the CPU.
    TextureData empty(16, 8, 1, TexFormat::R8G8B8A8, TextureDataPolicy::NoMemory, nullptr, false);
    TextureData full(4, 4, 1, TexFormat::L8, TextureDataPolicy::CreateMemory, nullptr, false);
    Array<TextureData*> one, other;
    one.append(&empty);
    other.append(&full);
    Texture2D_D3D11 a("dynamic", 0, std::move(one), false), b("small", 3, std::move(other), false);
    ASSERT_NE(a.deviceTexture(), nullptr);
    EXPECT_EQ(a.deviceTexture()->desc().usage, gpu::Usage::Dynamic);
    EXPECT_EQ(a.deviceTexture()->desc().cpuAccessFlags, uint32_t(gpu::CpuAccessWrite));
    // The pointer is noted before the swap, to show afterwards that the view itself moved to the
    // other object and was not made anew.
    gpu::TextureView* aView = a.view();
    a.lastUsedFrame = 9;
    a.swap(b);
    EXPECT_STREQ(a.m_name.cStr(), "small");
    EXPECT_EQ(a.m_baseWidth, 4);
    EXPECT_EQ(a.m_format, TexFormat::L8);
    // This is the filter mode that the second texture was given as 3 in its constructor.
    EXPECT_EQ(a.m_filterMode, kj::FilterMode::Anisotropic);
    EXPECT_EQ(b.lastUsedFrame, 9u);
    EXPECT_STREQ(b.m_name.cStr(), "dynamic");
    EXPECT_EQ(b.m_baseHeight, 8);
    EXPECT_EQ(b.view(), aView);
    // View and device texture must change sides together, or an object would sample one texture
    // while reporting another.
    EXPECT_EQ(&b.view()->texture(), b.deviceTexture());
}

TEST_F(RenderTargetTest, TextureIsNeverReadWhileItIsATarget)
{
    // Binding a texture as a target unbinds its shader views; a view bound while its texture is
    // a target is bound as none. Either way the draw into another target reads nothing.
    Target source = target(), out = target();
    clear(*source.frame, 1.0f, 0.0f, 0.0f, 1.0f);
    gpu::View* view = static_cast<Texture2D_D3D11&>(*source.buffer->getTexture()).view();
    for (int32_t order = 0; order < 2; ++order) {
        SCOPED_TRACE(order == 0 ? "view first" : "target first");
        clear(*out.frame, 0.0f, 0.0f, 0.0f, 0.0f);
        // The order is what is tested: either binding the target has to push the view out, or the
        // view has to be turned away because the target is already there.
        if (order == 0) {
            context().setShaderResources(gpu::ShaderStage::Pixel, 0, 1, &view);
            RendererD3D11::bindFrameBufferTargets(*source.frame);
        } else {
            RendererD3D11::bindFrameBufferTargets(*source.frame);
            context().setShaderResources(gpu::ShaderStage::Pixel, 0, 1, &view);
        }
        gpu::Shader* pixel = shader(gpu::ShaderStage::Pixel, kSamplePs, kSampled, 1);
        // The source stops being a target here, but its view does not come back to slot 0 by
        // itself. draw() is not used, because it would set the view again after binding the
        // targets and hide what is being tested.
        RendererD3D11::bindFrameBufferTargets(*out.frame);
        context().setRasterizerState(m_raster);
        context().setShader(gpu::ShaderStage::Vertex, m_vs);
        context().setShader(gpu::ShaderStage::Pixel, pixel);
        context().setPrimitiveTopology(gpu::PrimitiveTopology::TriangleList);
        gpu::Viewport viewport;
        viewport.width = viewport.height = 8.0f;
        context().setViewport(viewport);
        context().draw(3, 0);
        EXPECT_NE(read(out.buffer->getTexture())[0].r, 255);
    }
}

// Values of many exponents and mantissas across an 11-11-10 float target.
const char* const kSpreadPs = R"(#version 450
layout(location = 0) out vec4 o_colour;
void main()
{
    vec2 p = gl_FragCoord.xy;
    o_colour = vec4(p.x * 1.37 + p.y * 0.013, exp2(p.y - 4.0) * 0.71, 1000.0 / (p.x * p.y + 1.0), 1.0);
}
)";

TEST_F(RenderTargetTest, TextureCopyHasTheBytesOfAPointSampledDraw)
{
    // The three channels are packed into 32 bits, so the raw contents of a pixel can be compared
    // as one uint32_t.
    const ColorBufferFormat format = ColorBufferFormat::R11G11B10_FLOAT;
    // All three share one size and format: the copy requires it, and the draw then maps each texel
    // to one pixel.
    Target source = target(16, 8, format), copied = target(16, 8, format), drawn = target(16, 8, format);
    draw(*source.frame, kSpreadPs, nullptr);
    ASSERT_TRUE(context().copyTexture(deviceTexture(copied.buffer->getTexture()),
                                      deviceTexture(source.buffer->getTexture())));
    draw(*drawn.frame, kSamplePs, static_cast<Texture2D_D3D11&>(*source.buffer->getTexture()).view());
    std::vector<uint32_t> a(16 * 8), b(16 * 8), c(16 * 8);
    ASSERT_TRUE(context().readSubresource(deviceTexture(source.buffer->getTexture()), 0, 0, a.data(), 16 * 8 * 4));
    ASSERT_TRUE(context().readSubresource(deviceTexture(copied.buffer->getTexture()), 0, 0, b.data(), 16 * 8 * 4));
    ASSERT_TRUE(context().readSubresource(deviceTexture(drawn.buffer->getTexture()), 0, 0, c.data(), 16 * 8 * 4));
    // This makes sure that the picture varies; two uniform pictures could be equal without proving
    // much.
    EXPECT_NE(a[0], a[16 * 8 - 1]);
    EXPECT_EQ(a, b);
    // The comparison is exact, without a tolerance: sampling and storing again must give back the
    // same packed bits as a copy.
    EXPECT_EQ(c, b);
    // Textures that differ in size or format are left alone.
    Target small = target(8, 8, format), other = target(16, 8);
    // The first target has the right format but is 8 x 8 instead of 16 x 8; the second has the
    // right size but the default RGBA8 format. Both copies must report false.
    EXPECT_FALSE(context().copyTexture(deviceTexture(small.buffer->getTexture()),
                                       deviceTexture(source.buffer->getTexture())));
    EXPECT_FALSE(context().copyTexture(deviceTexture(other.buffer->getTexture()),
                                       deviceTexture(source.buffer->getTexture())));
}

} // namespace

namespace {

// Renderer tests that need no GPU run on the null device too: the buffers get every view.
TEST(RenderTargetNullDevice, ColourAndDepthBuffersGetTheirViews)
{
    // The lambda captures nothing, so it can be passed as a plain function pointer. The null
    // device takes unsigned sizes, hence the casts, and the error argument is not used.
    RendererD3D11::setDeviceFactory([](int32_t w, int32_t h, const char**) -> kj::gpu::Device* {
        return kj::gpu::createNullDevice(uint32_t(w), uint32_t(h));
    });
    ASSERT_EQ(RendererD3D11::initialize({64, 32}, 32, 1), nullptr);
    {
        // The buffers live in an inner block so that they are destroyed before the renderer, and
        // with it their device, is released below.
        kj::ColorBufferD3D11 buffer(64, 64, 3, int32_t(kj::ColorBufferFormat::R8G8B8A8_TYPELESS),
                                    int32_t(kj::ColorBufferFormat::R8G8B8A8_UNORM),
                                    int32_t(kj::ColorBufferFormat::R8G8B8A8_UNORM_SRGB));
        for (int32_t i = 0; i < 3; ++i) {
            ASSERT_NE(buffer.targetView(i), nullptr);
            EXPECT_EQ(buffer.targetView(i)->desc().mipSlice, uint32_t(i));
            // The typeless buffer gets two readings of the same memory: sRGB for the target views,
            // linear for the shader views of its levels.
            EXPECT_EQ(buffer.targetView(i)->desc().format, kj::gpu::Format::R8G8B8A8UnormSrgb);
            auto& mip = static_cast<kj::Texture2D_D3D11&>(*buffer.getMipTexture(i));
            ASSERT_NE(mip.view(), nullptr);
            EXPECT_EQ(mip.view()->desc().format, kj::gpu::Format::R8G8B8A8Unorm);
            // Each level's view starts at its own level and spans one, so sampling it cannot reach
            // a neighbouring level.
            EXPECT_EQ(mip.view()->desc().mostDetailedMip, uint32_t(i));
            EXPECT_EQ(mip.view()->desc().mipLevels, 1u);
        }
        kj::DepthStencilBufferD3D11 depth(64, 64, kj::DepthFormat::D32);
        EXPECT_NE(depth.depthView(), nullptr);
        // Shaders cannot sample a depth format directly in Direct3D 11, so the texture of a D32
        // buffer is viewed as one float channel.
        EXPECT_EQ(static_cast<kj::Texture2D_D3D11&>(*depth.getTexture()).view()->desc().format,
                  kj::gpu::Format::R32Float);
    }
    RendererD3D11::release();
}

} // namespace

namespace {

TEST(FrameBufferType, IsReflectedButNeitherCopiedNorMadeByTheReflection)
{
    // The name is looked up without its namespace, and must lead to the same record that typeOf
    // returns.
    const kj::RTTIType* type = kj::findTypeByName("FrameBuffer");
    ASSERT_EQ(type, kj::typeOf<kj::FrameBuffer>());
    kjtest::StderrCapture capture;
    EXPECT_EQ(type->ops.instantiate(), nullptr);
    // Null pointers can be passed because both operations refuse and log without touching the
    // objects.
    type->ops.copy(nullptr, nullptr);
    type->ops.construct(nullptr);
    const std::string log = capture.take();
    EXPECT_NE(log.find("trying to instantiate non-constructible type"), std::string::npos) << log;
    EXPECT_NE(log.find("trying to copy non-copyable type"), std::string::npos) << log;
    EXPECT_NE(log.find("trying to construct non-constructible type"), std::string::npos) << log;
    // Destroy runs the virtual destructor of the object's own class.
    static bool destroyed = false;
    // The flag is static because a local class cannot use the automatic variables of the function
    // around it. The frame has no buffers, so no device is needed.
    struct Counted : kj::FrameBufferD3D11 {
        Counted() : kj::FrameBufferD3D11(0, nullptr, nullptr, 0) {}
        ~Counted() override { destroyed = true; }
    };
    // The cast gives the operation the address as a FrameBuffer, the type that this record
    // describes. The operation also takes over and ends the object, so it is not deleted here.
    type->ops.destroy(static_cast<kj::FrameBuffer*>(new Counted()));
    EXPECT_TRUE(destroyed);
}

} // namespace

namespace {

// The back buffer as a frame buffer, with and without its depth buffer, rebuilt by a resize.
TEST(BackBufferFrameBuffer, WrapsTheSwapChainBufferAndItsDepth)
{
    RendererD3D11::setDeviceFactory(&kj::gpu::createGlDevice);
    // With 32 depth bits the frame has a depth buffer, with 0 it has none; the checks below hold
    // for both.
    for (int32_t depthBits : {32, 0}) {
        SCOPED_TRACE(depthBits);
        if (const char* error = RendererD3D11::initialize({64, 32}, depthBits, 1)) {
            RendererD3D11::release();
            GTEST_SKIP() << "no OpenGL 4.5 core context: " << error;
        }
        // The new size differs from the 64 x 32 given at the start, so the sizes checked next can
        // only come from buffers rebuilt by the resize.
        ASSERT_EQ(RendererD3D11::resize({40, 20}), nullptr);
        const RendererD3D11::State& s = *RendererD3D11::state();
        ASSERT_NE(s.backBufferFrameBuffer, nullptr);
        EXPECT_EQ(s.backBufferFrameBuffer->width, 40);
        EXPECT_EQ(s.backBufferFrameBuffer->height, 20);
        EXPECT_EQ(s.backBufferFrameBuffer->colorBuffers[0], s.backBufferColor);
        EXPECT_EQ(s.backBufferColor->format, kj::ColorBufferFormat::B8G8R8X8_UNORM);
        // The back buffer's colour buffer can be drawn into and cleared but offers no texture to
        // sample.
        EXPECT_FALSE(s.backBufferColor->getTexture());
        // Without depth bits both pointers are null and still equal; the next check tells the two
        // cases apart.
        EXPECT_EQ(s.backBufferFrameBuffer->depthStencilBuffer, s.backBufferDepth);
        EXPECT_EQ(s.backBufferDepth != nullptr, depthBits > 0);

        const float blue[1][4] = {{0.0f, 0.0f, 1.0f, 1.0f}};
        RendererD3D11::clearColorBuffers(*s.backBufferFrameBuffer, 1, blue);
        kj::gpu::Texture2D* buffer = RendererD3D11::device()->swapChain().getBuffer();
        std::vector<Rgba> pixels(40 * 20);
        // The pixels arrive in RGBA order although the buffer is BGRX: blue is expected in the
        // third byte, not the first.
        EXPECT_TRUE(RendererD3D11::device()->immediateContext().readTexture(*buffer, pixels.data()));
        // getBuffer hands out a reference that the caller must give back, here before the renderer
        // is released.
        buffer->release();
        EXPECT_TRUE(near(pixels[0], {0, 0, 255, 255}));
        // The renderer is released on each pass, so the next initialize starts anew with its own
        // depth setting.
        RendererD3D11::release();
    }
}

} // namespace
