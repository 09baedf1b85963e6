// Draws on the OpenGL device (llvmpipe headless), read back from the 64 by 32 back buffer. The
// shaders are small GLSL 4.50 programs written here with the bindings a compiled shader lists.
#include "support/CaptureSupport.h"
#include "support/PassTraceSupport.h"

#include "engine/gpu/Device.h"
#include "engine/gpu/gl/GlDevice.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace kj::gpu;

// Draws known shapes on a fresh device for each test and compares chosen pixels, log text or trace
// rows with values worked out by hand. The base fixture makes the device, binds its back buffer,
// clears it to grey and holds a reference to each object that goes through keep(). A typical test
// makes shaders and resources, binds them, clears, draws and probes pixels through readBack().
// Bindings stay in the immediate context between draws, so loops over cases clear and set again
// whatever the previous case changed. Derived fixtures add fixed-function state helpers and a pass
// trace written to a temporary file.
constexpr uint32_t kWidth = 64, kHeight = 32;

// Four bytes in RGBA order with no padding, so an array of these has the layout of an R8G8B8A8
// image and readTexture can fill it directly.
struct Pixel {
    uint8_t r, g, b, a;
};

// A position in clip space and a texture coordinate.
struct TexturedVertex {
    // Sixteen bytes in all: the position at offset 0 and the texture coordinate at offset 8, which
    // is the offset the TEXCOORD element below gives.
    float x, y, u, v;
};

// The upper left half of the target (clockwise on screen), texture coordinates following the
// pixels: u = x / width, v = y / height with row 0 at the top.
constexpr TexturedVertex kHalf[3] = {{-1, 1, 0, 0}, {1, 1, 1, 0}, {-1, -1, 0, 1}};

// Depth is fixed at 0.5 with w = 1, so whatever is drawn with this shader lies at one depth; the
// depth-only test relies on it. The gl_PerVertex block is redeclared because separately linked
// stages need it.
const char* const kTexturedVs = R"(#version 450
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_uv;
layout(location = 0) out vec2 v_uv;
out gl_PerVertex { vec4 gl_Position; };
void main() { gl_Position = vec4(a_position, 0.5, 1.0); v_uv = a_uv; }
)";
// Semantic name, semantic index and attribute location; the locations 0 and 1 must match the
// layout qualifiers in kTexturedVs.
const ShaderInput kTexturedInputs[] = {{"POSITION", 0, 0}, {"TEXCOORD", 0, 1}};
// Both elements come from vertex buffer slot 0. The names and indices are what pairs them with
// kTexturedInputs; the order in the array plays no part in the shader.
const InputElementDesc kTexturedElements[] = {{"POSITION", 0, Format::R32G32Float, 0, 0},
                                              {"TEXCOORD", 0, Format::R32G32Float, 0, 8}};

// Reads texture t1 with sampler s2 at unit 17, times the constant buffer in b1 (binding 15).
const char* const kTintedPs = R"(#version 450
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 o_colour;
layout(binding = 17) uniform sampler2D u_texture;
layout(std140, binding = 15) uniform Tint { vec4 u_tint; };
void main() { o_colour = texture(u_texture, v_uv) * u_tint; }
)";
// Register 1, sampler 2, unit 17. The unit has to equal the binding in the GLSL text, while tests
// bind the view at slot 1 and the sampler at slot 2.
const ShaderResourceUse kTintedResources[] = {{ResourceKind::Texture, 1, 2, 17}};
// Constant buffer slot 1 goes to uniform block binding 15, so a buffer set at slot 1 is what
// u_tint or u_colour reads.
const ShaderConstantBufferUse kTintedBuffers[] = {{1, 15}};

// Base fixture: one device per test, so no state leaks from one test to the next. Helpers that
// create objects register them with keep(), and TearDown drops those references before the device
// goes.
class GlDrawTest : public testing::Test {
protected:
    // Leaves the back buffer bound, a viewport over the whole of it and grey in it. GTEST_SKIP
    // returns from here and keeps the test body from running, but googletest still calls TearDown.
    void SetUp() override
    {
        const char* error = nullptr;
        m_device = createGlDevice(int32_t(kWidth), int32_t(kHeight), &error);
        if (!m_device)
            GTEST_SKIP() << "no OpenGL 4.5 core context: " << error;
        // The fixture holds this reference until TearDown, since readBack() needs the texture
        // throughout the test.
        m_backBuffer = m_device->swapChain().getBuffer();
        m_target = m_device->createRenderTargetView(*m_backBuffer);
        context().setRenderTargets(m_target, nullptr);
        // The viewport is set once here; tests that bind other targets go on using 64 by 32.
        Viewport viewport;
        viewport.width = float(kWidth);
        viewport.height = float(kHeight);
        context().setViewport(viewport);
        clear();
    }
    // Also runs after a skipped SetUp, when the device, target and back buffer are null and
    // m_objects is empty; hence the null checks, and deleting a null device does nothing.
    void TearDown() override
    {
        // Objects, view and back buffer are released before the device that made them is deleted;
        // the other order would leave them calling into a device that is gone.
        for (Object* object : m_objects)
            object->release();
        if (m_target)
            m_target->release();
        if (m_backBuffer)
            m_backBuffer->release();
        delete m_device;
    }

    DeviceContext& context() { return m_device->immediateContext(); }
    void clear()
    {
        // 0.25 of 255 is 63.75, which is stored as 64: the value of kGrey. A probe that finds grey
        // therefore means that no draw wrote there since the last clear.
        const float grey[4] = {0.25f, 0.25f, 0.25f, 1.0f};
        context().clearRenderTargetView(*m_target, grey);
    }

    // Released after the test.
    template <class T>
    T* keep(T* object)
    {
        // Null is passed through without being stored, so a caller can wrap a create call that may
        // fail and test the result afterwards. The vector has no lock: only one thread may call
        // this at a time.
        if (object)
            m_objects.push_back(object);
        return object;
    }
    // The defaults describe a shader with no inputs, resources or constant buffers. Whatever the
    // GLSL does read has to be listed here, because the slots a test binds are tied to GLSL
    // bindings by these lists.
    Shader* shader(ShaderStage stage, const char* glsl, const ShaderInput* inputs = nullptr, uint32_t inputCount = 0,
                   const ShaderResourceUse* resources = nullptr, uint32_t resourceCount = 0,
                   const ShaderConstantBufferUse* buffers = nullptr, uint32_t bufferCount = 0)
    {
        return keep(m_device->createShader(code(stage, glsl, inputs, inputCount, resources, resourceCount, buffers,
                                                bufferCount)));
    }
    // Stores the pointers it is given and copies nothing, so the text and the arrays must stay
    // alive until createShader has been called with the result. Static, as it needs no device.
    static ShaderCode code(ShaderStage stage, const char* glsl, const ShaderInput* inputs, uint32_t inputCount,
                           const ShaderResourceUse* resources, uint32_t resourceCount,
                           const ShaderConstantBufferUse* buffers, uint32_t bufferCount)
    {
        ShaderCode c;
        c.stage = stage;
        c.glsl = glsl;
        c.glslLength = uint32_t(std::strlen(glsl));
        c.inputs = inputs;
        c.inputCount = inputCount;
        c.resources = resources;
        c.resourceCount = resourceCount;
        c.constantBuffers = buffers;
        c.constantBufferCount = bufferCount;
        return c;
    }
    // Immutable with no CPU access, so data has to hold the full contents, size bytes of them.
    // Tests that rewrite a buffer make it themselves with Usage::Dynamic.
    Buffer* buffer(uint32_t bind, const void* data, uint32_t size)
    {
        return keep(m_device->createBuffer(BufferDesc{size, Usage::Immutable, bind, 0}, data));
    }
    // A 2 x 2 RGBA texture to sample, with mipLevels levels given by levels.
    Texture2D* smallTexture(const SubresourceData* levels, uint32_t mipLevels = 1)
    {
        // levels must have mipLevels entries, largest first: a second level of a 2 by 2 texture is
        // a single texel.
        Texture2DDesc desc;
        desc.width = desc.height = 2;
        desc.mipLevels = mipLevels;
        desc.format = Format::R8G8B8A8Unorm;
        desc.usage = Usage::Immutable;
        desc.bindFlags = BindShaderResource;
        return keep(m_device->createTexture2D(desc, levels));
    }
    // A 2 by 2 texture, red and green on the top row, blue and white below, rows 12 bytes apart.
    Texture2D* quadrantTexture()
    {
        // Each row is two texels (8 bytes) and 4 bytes of filler. An upload that took the rows as
        // tightly packed would begin the lower row with 9, 9, 9, 9 in place of blue, and probes on
        // the lower half would show it.
        const uint8_t bytes[24] = {255, 0, 0, 255, 0, 255, 0, 255, 9, 9, 9, 9,
                                   0, 0, 255, 255, 255, 255, 255, 255, 9, 9, 9, 9};
        const SubresourceData data{bytes, 12};
        return smallTexture(&data);
    }
    // The comparison function matters only with a comparison filter; the other callers leave it at
    // its default.
    SamplerState* sampler(Filter filter, ComparisonFunc func = ComparisonFunc::Never)
    {
        SamplerDesc desc;
        desc.filter = filter;
        desc.comparisonFunc = func;
        return keep(m_device->createSamplerState(desc));
    }

    // Binds the textured half triangle with the shaders and the pixel stage's resources.
    void bindHalf(Shader* vs, Shader* ps, TextureView* view, SamplerState* samplerState, Buffer* tint)
    {
        // Each call makes a new vertex buffer and layout, held until TearDown, so calling it in a
        // loop is fine for a handful of cases. The vertex shader must declare the inputs of
        // kTexturedInputs.
        Buffer* vertices = buffer(BindVertexBuffer, kHalf, sizeof(kHalf));
        InputLayout* layout = keep(m_device->createInputLayout(kTexturedElements, 2, *vs));
        // A failed assertion leaves only this helper, not the test that called it; the test goes
        // on with its earlier bindings and is reported as failed.
        ASSERT_NE(layout, nullptr);
        bindTextured(layout, vertices, vs, ps, view, samplerState, tint);
    }

    // Textured vertices through the layout, the view at pixel slot 1, the sampler at slot 2 and
    // the tint at constant buffer 1.
    void bindTextured(InputLayout* layout, Buffer* vertices, Shader* vs, Shader* ps, TextureView* view,
                      SamplerState* samplerState, Buffer* tint)
    {
        // The stride is 16 bytes, the size of one TexturedVertex.
        const uint32_t stride = sizeof(TexturedVertex), offset = 0;
        context().setInputLayout(layout);
        context().setPrimitiveTopology(PrimitiveTopology::TriangleList);
        context().setVertexBuffers(0, 1, &vertices, &stride, &offset);
        context().setShader(ShaderStage::Vertex, vs);
        context().setShader(ShaderStage::Pixel, ps);
        // Null for the view, sampler or tint is bound like any other value, so a slot filled by an
        // earlier call does not stay filled by accident.
        View* views[1] = {view};
        context().setShaderResources(ShaderStage::Pixel, 1, 1, views);
        context().setSamplers(ShaderStage::Pixel, 2, 1, &samplerState);
        context().setConstantBuffers(ShaderStage::Pixel, 1, 1, &tint);
    }

    // Returns the 2048 pixels of the back buffer row by row, top row first. EXPECT is used because
    // ASSERT cannot return from a function that has a result.
    std::vector<Pixel> readBack()
    {
        std::vector<Pixel> pixels(kWidth * kHeight);
        EXPECT_TRUE(context().readTexture(*m_backBuffer, pixels.data()));
        return pixels;
    }

    // One pixel to look at, counted from the top left corner, and the colour it should hold.
    struct Probe {
        uint32_t x, y;
        Pixel expected;
    };
    // Reads the back buffer once and checks each probe in that copy, so the probes all see the
    // same moment.
    void expectPixels(const std::vector<Probe>& probes)
    {
        const std::vector<Pixel> pixels = readBack();
        for (const Probe& p : probes) {
            // For example, the probe at 2, 28 is pixel 28 * 64 + 2 = 1794.
            const Pixel got = pixels[p.y * kWidth + p.x];
            const Pixel& e = p.expected;
            // One step of tolerance per channel covers rounding: half of 255 is 127.5 and may be
            // stored as 127 or 128. The bytes are promoted to int before the subtraction, so a
            // negative difference does not wrap.
            EXPECT_TRUE(std::abs(got.r - e.r) <= 1 && std::abs(got.g - e.g) <= 1 && std::abs(got.b - e.b) <= 1 &&
                        std::abs(got.a - e.a) <= 1)
                << "at " << p.x << "," << p.y << ": " << int(got.r) << " " << int(got.g) << " " << int(got.b) << " "
                << int(got.a) << ", expected " << int(e.r) << " " << int(e.g) << " " << int(e.b) << " " << int(e.a);
        }
    }

    // The clear colour of clear() as bytes; change the two together.
    static constexpr Pixel kGrey = {64, 64, 64, 255};
    // These stay null until SetUp has made the device, which is what TearDown checks for.
    Device* m_device = nullptr;
    Texture2D* m_backBuffer = nullptr;
    RenderTargetView* m_target = nullptr;
    // One reference for each entry, released in the order of creation.
    std::vector<Object*> m_objects;
};

// The half triangle covers the pixels whose u + v is below 1. At 2, 2 that is 0.04 + 0.08, inside
// on the red texel; at 40, 20 it is 0.63 + 0.64 = 1.27, outside, so the clear colour stays.
TEST_F(GlDrawTest, TriangleReadsAConstantBufferATextureAndASampler)
{
    Shader* vs = shader(ShaderStage::Vertex, kTexturedVs, kTexturedInputs, 2);
    Shader* ps = shader(ShaderStage::Pixel, kTintedPs, nullptr, 0, kTintedResources, 1, kTintedBuffers, 1);
    // Only green is halved, so the green texel at 50, 2 comes out as 127.5, about 128, while red
    // and blue pass unchanged. This shows that the constant buffer reaches the shader.
    const float tint[4] = {1.0f, 0.5f, 1.0f, 1.0f};
    Buffer* tintBuffer = buffer(BindConstantBuffer, tint, sizeof(tint));
    TextureView* view = keep(m_device->createTextureView(*quadrantTexture()));
    ASSERT_NE(view, nullptr);
    bindHalf(vs, ps, view, sampler(Filter::MinMagMipPoint), tintBuffer);
    context().draw(3, 0);

    // Row 0 is the top: the top row of the texture lands on the top of the target.
    expectPixels({{2, 2, {255, 0, 0, 255}},
                  {50, 2, {0, 128, 0, 255}},
                  {2, 28, {0, 0, 255, 255}},
                  {40, 20, kGrey},
                  {62, 30, kGrey}});
}

// Reads level 1 of texture t1 with sampler s2, unless the sampler holds it to the top level.
const char* const kLevelOnePs = R"(#version 450
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 o_colour;
layout(binding = 17) uniform sampler2D u_texture;
layout(std140, binding = 15) uniform Tint { vec4 u_tint; };
void main() { o_colour = textureLod(u_texture, v_uv, 1.0) * u_tint; }
)";

// The shader asks for level 1 outright, so only the sampler's maxLod can bring the read back to
// level 0. The two levels have different colours, which tells which one was read.
TEST_F(GlDrawTest, MaximumLevelOfDetailHoldsSamplingToTheTopLevel)
{
    Shader* vs = shader(ShaderStage::Vertex, kTexturedVs, kTexturedInputs, 2);
    Shader* ps = shader(ShaderStage::Pixel, kLevelOnePs, nullptr, 0, kTintedResources, 1, kTintedBuffers, 1);
    const float tint[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    Buffer* tintBuffer = buffer(BindConstantBuffer, tint, sizeof(tint));
    // Level 0 red, level 1 one dark texel.
    const uint8_t top[16] = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
    // Level 1 is one texel. Its colour could not come from filtering the all-red level 0, so
    // finding it proves that level 1 was sampled.
    const uint8_t below[4] = {10, 20, 30, 255};
    // The second number is the row pitch: two texels of 4 bytes on level 0, one on level 1.
    const SubresourceData levels[2] = {{top, 8}, {below, 4}};
    TextureView* view = keep(m_device->createTextureView(*smallTexture(levels, 2)));
    ASSERT_NE(view, nullptr);

    struct Case {
        const char* what;
        Filter filter;
        float maxLod;
        Pixel topLeft;
    };
    // The first case takes the default maxLod and must reach level 1, giving 10, 20, 30. With
    // maxLod 0 the requested level 1.0 is clamped to 0 and red comes back, for the linear filter
    // too because level 0 is one colour.
    const Case cases[] = {
        {"point, any level", Filter::MinMagMipPoint, SamplerDesc().maxLod, {10, 20, 30, 255}},
        {"point, top level only", Filter::MinMagMipPoint, 0.0f, {255, 0, 0, 255}},
        {"linear, top level only", Filter::MinMagMipLinear, 0.0f, {255, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SamplerDesc samplerDesc;
        samplerDesc.filter = c.filter;
        samplerDesc.maxLod = c.maxLod;
        // Without the clear, a draw that failed would leave the previous case's colour, and the
        // last two cases expect the same red.
        clear();
        bindHalf(vs, ps, view, keep(m_device->createSamplerState(samplerDesc)), tintBuffer);
        context().draw(3, 0);
        expectPixels({{2, 2, c.topLeft}});
    }
}

// One buffer feeds two draws with different contents and nothing is read back in between. The
// first draw must keep the contents it was issued with: if it saw the second tint, green at 50, 2
// would be 128 and not 255.
TEST_F(GlDrawTest, ADiscardingMapLeavesEarlierDrawsWhatTheyRead)
{
    Shader* vs = shader(ShaderStage::Vertex, kTexturedVs, kTexturedInputs, 2);
    Shader* ps = shader(ShaderStage::Pixel, kTintedPs, nullptr, 0, kTintedResources, 1, kTintedBuffers, 1);
    TextureView* view = keep(m_device->createTextureView(*quadrantTexture()));
    // Sixteen bytes, one vec4. Dynamic usage with CPU write access is what the WriteDiscard map
    // below asks for.
    const BufferDesc dynamic{16, Usage::Dynamic, BindConstantBuffer, CpuAccessWrite};
    Buffer* tint = keep(m_device->createBuffer(dynamic, nullptr));
    ASSERT_TRUE(view && tint);
    // Fills the whole buffer, since a discarding map gives no promise about the old contents. The
    // assertion inside returns from the lambda only.
    auto setTint = [&](float g) {
        auto* values = static_cast<float*>(context().map(*tint, MapType::WriteDiscard));
        ASSERT_NE(values, nullptr);
        const float t[4] = {1.0f, g, 1.0f, 1.0f};
        std::memcpy(values, t, sizeof(t));
        context().unmap(*tint);
    };

    // The upper left half with the full tint, then the lower right half with green halved.
    setTint(1.0f);
    bindHalf(vs, ps, view, sampler(Filter::MinMagMipPoint), tint);
    context().draw(3, 0);
    // The buffer stays bound through the map; it is not set again before the second draw, which
    // must still read the new contents.
    setTint(0.5f);
    // The other half of the target, also clockwise so that it is not culled, with texture
    // coordinates that continue those of kHalf.
    const TexturedVertex lowerRight[3] = {{1, 1, 1, 0}, {1, -1, 1, 1}, {-1, -1, 0, 1}};
    Buffer* vertices = buffer(BindVertexBuffer, lowerRight, sizeof(lowerRight));
    const uint32_t stride = sizeof(TexturedVertex), offset = 0;
    // Only the vertex buffer changes; shaders, view, sampler and tint stay as bindHalf left them.
    context().setVertexBuffers(0, 1, &vertices, &stride, &offset);
    context().draw(3, 0);

    // The first two probes lie in the first triangle and show full green and red. The third lies
    // in the second one, where the white texel times 1, 0.5, 1 gives 255, 128, 255.
    expectPixels({{50, 2, {0, 255, 0, 255}}, {2, 2, {255, 0, 0, 255}}, {62, 30, {255, 128, 255, 255}}});
}

// No rasterizer state is set, so the default applies: clockwise is the front and back faces are
// culled.
TEST_F(GlDrawTest, CounterClockwiseTrianglesAreCulledAsOnDirect3D)
{
    // The same corners with the last two swapped: the same pixels are covered and only the winding
    // is turned.
    const TexturedVertex reversed[3] = {kHalf[0], kHalf[2], kHalf[1]};
    Shader* vs = shader(ShaderStage::Vertex, kTexturedVs, kTexturedInputs, 2);
    Shader* ps = shader(ShaderStage::Pixel, kTintedPs, nullptr, 0, kTintedResources, 1, kTintedBuffers, 1);
    const float tint[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    bindHalf(vs, ps, keep(m_device->createTextureView(*quadrantTexture())), sampler(Filter::MinMagMipPoint),
             buffer(BindConstantBuffer, tint, sizeof(tint)));
    // The same setup draws the clockwise triangle, so only the winding keeps the other one out.
    context().draw(3, 0);
    expectPixels({{2, 2, {255, 0, 0, 255}}, {50, 2, {0, 255, 0, 255}}});
    // Takes the first triangle away; otherwise its pixels would hide whether the second one was
    // drawn.
    clear();
    Buffer* vertices = buffer(BindVertexBuffer, reversed, sizeof(reversed));
    const uint32_t stride = sizeof(TexturedVertex), offset = 0;
    context().setVertexBuffers(0, 1, &vertices, &stride, &offset);
    context().draw(3, 0);
    expectPixels({{2, 2, kGrey}, {50, 2, kGrey}});
}

// The shader compares 0.5 with the stored depth and writes the result as 0 or 255. Neither is the
// grey of the clear, so a draw that did not happen is also noticed.
TEST_F(GlDrawTest, ComparisonSamplerComparesAgainstADepthTexture)
{
    const char* const shadowPs = R"(#version 450
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 o_colour;
layout(binding = 17) uniform sampler2DShadow u_shadow;
void main() { float lit = texture(u_shadow, vec3(v_uv, 0.5)); o_colour = vec4(lit, lit, lit, 1.0); }
)";
    // Two texels side by side: u below 0.5 reads 0.25, the rest reads 0.75. The probes at x = 2
    // and x = 50 have u of about 0.04 and 0.79.
    const float depths[2] = {0.25f, 0.75f};
    Texture2DDesc desc;
    desc.width = 2;
    desc.height = 1;
    desc.format = Format::D32Float;
    // The texture needs both flags: it is a depth format, and the pixel shader samples it.
    desc.bindFlags = BindShaderResource | BindDepthStencil;
    // The texture has a single row, so there is no next row for a pitch to lead to.
    const SubresourceData data{depths, 0};
    Texture2D* depth = keep(m_device->createTexture2D(desc, &data));
    ASSERT_NE(depth, nullptr);
    TextureView* view = keep(m_device->createTextureView(*depth));
    Shader* vs = shader(ShaderStage::Vertex, kTexturedVs, kTexturedInputs, 2);
    // The resource list of the tinted shader fits here as well: texture register 1, sampler 2,
    // unit 17. No constant buffer is declared, so the tint is bound as null below.
    Shader* ps = shader(ShaderStage::Pixel, shadowPs, nullptr, 0, kTintedResources, 1);

    // The reference 0.5 against 0.25 on the left and 0.75 on the right.
    struct Case {
        // The reference is the left operand. LessEqual: 0.5 <= 0.25 fails and gives 0, 0.5 <= 0.75
        // holds and gives 255. Greater turns both round, so swapped operands would fail in either
        // case.
        ComparisonFunc func;
        uint8_t left, right;
    } cases[] = {{ComparisonFunc::LessEqual, 0, 255}, {ComparisonFunc::Greater, 255, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.func));
        clear();
        bindHalf(vs, ps, view, sampler(Filter::ComparisonMinMagMipPoint, c.func), nullptr);
        context().draw(3, 0);
        expectPixels({{2, 2, {c.left, c.left, c.left, 255}}, {50, 2, {c.right, c.right, c.right, 255}}});
    }
}

// A quad of 8 by 16 pixels at the top left, moved by a per-instance offset, coloured per instance.
const char* const kInstancedVs = R"(#version 450
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_offset;
layout(location = 2) in vec4 a_colour;
layout(location = 0) flat out vec4 v_colour;
out gl_PerVertex { vec4 gl_Position; };
void main() { gl_Position = vec4(a_position + a_offset, 0.5, 1.0); v_colour = a_colour; }
)";
// The input is flat like the output of the vertex shader it is paired with, so one vertex's colour
// is used for the whole triangle with no interpolation.
const char* const kColourPs = R"(#version 450
layout(location = 0) flat in vec4 v_colour;
layout(location = 0) out vec4 o_colour;
void main() { o_colour = v_colour; }
)";

// Checks start index, base vertex, instance count and start instance together. Unused entries are
// put in front of the real data, so a parameter that was ignored would move or lose the quad.
TEST_F(GlDrawTest, IndexedAndInstancedDrawsReadPerInstanceData)
{
    // The per-instance offset is TEXCOORD with index 1, not 0, so the semantic index has to take
    // part in the match.
    const ShaderInput inputs[] = {{"POSITION", 0, 0}, {"TEXCOORD", 1, 1}, {"COLOR", 0, 2}};
    // Slot 0 advances with each vertex; slot 1 advances once per instance, as the trailing 1 is
    // the step rate. The colour bytes are normalised, so 255 arrives in the shader as 1.0.
    const InputElementDesc elements[] = {
        {"POSITION", 0, Format::R32G32Float, 0, 0},
        {"TEXCOORD", 1, Format::R32G32Float, 1, 0, InputClassification::PerInstance, 1},
        {"COLOR", 0, Format::R8G8B8A8Unorm, 1, ~0u, InputClassification::PerInstance, 1}, // appended: offset 8
    };
    // Four unused vertices first (the base vertex skips them), then the quad.
    const float positions[16] = {9, 9, 9, 9, 9, 9, 9, 9, -1, 1, -0.5f, 1, -0.5f, 0.5f, -1, 0.5f};
    // Three unused indices first (the start index skips them); two clockwise triangles.
    const uint16_t indices[9] = {7, 7, 7, 0, 1, 2, 0, 2, 3};
    // Twelve bytes: the offset in the first 8 and the colour after it, where the appended element
    // is placed.
    struct Instance {
        float x, y;
        uint8_t colour[4];
    } instances[2] = {{0, 0, {255, 0, 0, 255}}, {1.0f, -1.0f, {0, 255, 0, 255}}};

    Shader* vs = shader(ShaderStage::Vertex, kInstancedVs, inputs, 3);
    Shader* ps = shader(ShaderStage::Pixel, kColourPs);
    InputLayout* layout = keep(m_device->createInputLayout(elements, 3, *vs));
    ASSERT_NE(layout, nullptr);
    Buffer* buffers[2] = {buffer(BindVertexBuffer, positions, sizeof(positions)),
                          buffer(BindVertexBuffer, instances, sizeof(instances))};
    // A position is two floats, so slot 0 has a stride of 8; slot 1 steps by a whole Instance.
    const uint32_t strides[2] = {8, sizeof(Instance)}, offsets[2] = {0, 0};
    context().setInputLayout(layout);
    context().setPrimitiveTopology(PrimitiveTopology::TriangleList);
    context().setVertexBuffers(0, 2, buffers, strides, offsets);
    context().setIndexBuffer(buffer(BindIndexBuffer, indices, sizeof(indices)), Format::R16Uint, 0);
    context().setShader(ShaderStage::Vertex, vs);
    context().setShader(ShaderStage::Pixel, ps);

    const Pixel red = {255, 0, 0, 255}, green = {0, 255, 0, 255};
    // first is the colour expected in the quad at the top left, second the one in the quad moved
    // by the second instance's offset. drawIndexed has no instance count and must read the data of
    // instance 0, which is red and not moved.
    struct Case {
        const char* what;
        uint32_t instanceCount, startInstance; // 0: drawIndexed
        Pixel first, second;
    } cases[] = {{"drawIndexed", 0, 0, red, kGrey},
                 {"two instances", 2, 0, red, green},
                 {"from the second instance", 1, 1, kGrey, green}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases leave different quads out, so whatever an earlier case drew has to go first.
        clear();
        // Six indices from position 3 are 0, 1, 2, 0, 2, 3; adding the base vertex 4 gives
        // vertices 4 to 7, the quad's corners. A start instance of 1 makes the first instance read
        // entry 1 of slot 1, so only the green quad appears.
        if (c.instanceCount == 0)
            context().drawIndexed(6, 3, 4);
        else
            context().drawIndexedInstanced(6, c.instanceCount, 3, 4, c.startInstance);
        // The quads cover x 0..15, y 0..7 and, moved by (1, -1), x 32..47, y 16..23.
        expectPixels({{8, 4, c.first}, {40, 20, c.second}, {24, 12, kGrey}, {8, 20, kGrey}});
    }

    // Not indexed: the six vertices of the two triangles straight from a buffer.
    const float list[12] = {-1, 1, -0.5f, 1, -0.5f, 0.5f, -1, 1, -0.5f, 0.5f, -1, 0.5f};
    // Replaces slot 0 alone; slot 1 keeps the instance data, and strides[0] is still right because
    // these are positions of 8 bytes as well.
    Buffer* listBuffer = buffer(BindVertexBuffer, list, sizeof(list));
    context().setVertexBuffers(0, 1, &listBuffer, strides, offsets);
    clear();
    // Six vertices and two instances, both from 0: the picture must equal the indexed case with
    // two instances.
    context().drawInstanced(6, 2, 0, 0);
    expectPixels({{8, 4, red}, {40, 20, green}, {24, 12, kGrey}});
}

// A layout has to supply each input the vertex shader reads, in a format the device can fetch.
// Semantic names match without regard to case, and elements the shader does not read are allowed.
TEST_F(GlDrawTest, InputLayoutIsRefusedWhenAShaderInputHasNoElement)
{
    Shader* vs = shader(ShaderStage::Vertex, kTexturedVs, kTexturedInputs, 2);
    Shader* ps = shader(ShaderStage::Pixel, kColourPs);
    const InputElementDesc lower[] = {{"position", 0, Format::R32G32Float, 0, 0},
                                      {"texcoord", 0, Format::R32G32Float, 0, 8}};
    // NORMAL has no counterpart in kTexturedInputs; it must not stop the layout from being made.
    const InputElementDesc extra[] = {{"POSITION", 0, Format::R32G32Float, 0, 0},
                                      {"TEXCOORD", 0, Format::R32G32Float, 0, 8},
                                      {"NORMAL", 0, Format::R32G32B32Float, 0, 16}};
    const InputElementDesc unknownFormat[] = {{"POSITION", 0, Format::R32G32Float, 0, 0},
                                              {"TEXCOORD", 0, Format::Unknown, 0, 8}};
    const InputElementDesc wrongIndex[] = {{"POSITION", 0, Format::R32G32Float, 0, 0},
                                           {"TEXCOORD", 1, Format::R32G32Float, 0, 8}};
    // made says whether a layout is expected. The case without TEXCOORD0 passes kTexturedElements
    // with a count of 1, which hides the second element.
    struct Case {
        const char* what;
        const InputElementDesc* elements;
        uint32_t count;
        bool made;
    } cases[] = {{"semantics without case", lower, 2, true},
                 {"an element the shader does not read", extra, 3, true},
                 {"no element for TEXCOORD0", kTexturedElements, 1, false},
                 {"another semantic index", wrongIndex, 2, false},
                 {"a format that is not a vertex format", unknownFormat, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One capture for each case, so a message of an earlier case cannot satisfy the check on
        // this one.
        kjtest::StderrCapture capture;
        // keep() takes the null of a refused layout without storing it.
        InputLayout* layout = keep(m_device->createInputLayout(c.elements, c.count, *vs));
        const std::string log = capture.take();
        EXPECT_EQ(layout != nullptr, c.made);
        // A refusal has to say something in the log; the wording past the prefix is left open.
        if (!c.made) {
            EXPECT_NE(log.find("GL: "), std::string::npos) << log;
        }
    }
    // A pixel shader has no vertex inputs to match, so a layout against it is refused even with
    // elements that suit the vertex shader.
    EXPECT_EQ(m_device->createInputLayout(kTexturedElements, 2, *ps), nullptr);
}

// Creation is allowed on a thread that has no GL context; the GL work waits until realizePending()
// or a use on the device's thread.
TEST_F(GlDrawTest, ObjectsMadeOnAnotherThreadAreRealisedOnTheMainThread)
{
    Shader* vs = nullptr;
    Shader* ps = nullptr;
    InputLayout* layout = nullptr;
    Buffer* vertices = nullptr;
    Buffer* tint = nullptr;
    TextureView* view = nullptr;
    SamplerState* pointSampler = nullptr;
    // Only this thread touches the device and m_objects while it runs, as the main thread goes
    // straight to join(). That matters because keep() pushes into an unguarded vector.
    std::thread loader([&] {
        vs = shader(ShaderStage::Vertex, kTexturedVs, kTexturedInputs, 2);
        ps = shader(ShaderStage::Pixel, kTintedPs, nullptr, 0, kTintedResources, 1, kTintedBuffers, 1);
        layout = keep(m_device->createInputLayout(kTexturedElements, 2, *vs));
        vertices = buffer(BindVertexBuffer, kHalf, sizeof(kHalf));
        const float white[4] = {1, 1, 1, 1};
        tint = buffer(BindConstantBuffer, white, sizeof(white));
        view = keep(m_device->createTextureView(*quadrantTexture()));
        pointSampler = sampler(Filter::MinMagMipPoint);
    });
    // After the join the pointers written by the lambda can be read here.
    loader.join();
    ASSERT_TRUE(vs && ps && layout && vertices && tint && view && pointSampler);
    // Eight objects were made: two shaders, the layout, two buffers, the quadrant texture, its
    // view and the sampler. The second call returns 0 because nothing is realised twice.
    EXPECT_EQ(m_device->realizePending(), 8);
    EXPECT_EQ(m_device->realizePending(), 0);

    // bindTextured is used rather than bindHalf, which would make a new vertex buffer and layout
    // on this thread and so leave the loader's own ones undrawn.
    bindTextured(layout, vertices, vs, ps, view, pointSampler, tint);
    context().draw(3, 0);
    expectPixels({{2, 2, {255, 0, 0, 255}}, {50, 2, {0, 255, 0, 255}}, {62, 30, kGrey}});
}

// The GL programs that exist (names share one space with shader objects, handed out low first).
int32_t programCount()
{
    // Asks GL about each name from 1 to 4095, so it needs the device's context current on the
    // calling thread. Only differences between two calls are used, which leaves out programs that
    // were there already.
    int32_t count = 0;
    for (GLuint name = 1; name < 4096; ++name)
        count += glIsProgram(name) == GL_TRUE;
    return count;
}

// Compares the number of GL programs before creation, after creation, after the first draw and
// after a repeated draw.
TEST_F(GlDrawTest, AShaderIsLinkedAtItsFirstDrawAndNeverBefore)
{
    // A baseline, so the test does not depend on whether the device has programs of its own.
    const int32_t before = programCount();
    Shader* vs = shader(ShaderStage::Vertex, kTexturedVs, kTexturedInputs, 2);
    Shader* ps = shader(ShaderStage::Pixel, kTintedPs, nullptr, 0, kTintedResources, 1,
                        kTintedBuffers, 1);
    // Compiled like the others but never bound, to show that compiling alone does not lead to a
    // program.
    Shader* unused = shader(ShaderStage::Pixel, kLevelOnePs, nullptr, 0, kTintedResources, 1,
                            kTintedBuffers, 1);
    ASSERT_TRUE(vs && ps && unused);
    m_device->realizePending();
    // A null log means the shader compiled; an error would be known here although nothing is
    // linked yet.
    EXPECT_EQ(vs->failureLog(), nullptr);
    EXPECT_EQ(unused->failureLog(), nullptr);
    // Compiled to know they are sound, but no program holds the driver's storage yet.
    EXPECT_EQ(programCount(), before);

    const float white[4] = {1, 1, 1, 1};
    TextureView* view = keep(m_device->createTextureView(*quadrantTexture()));
    Buffer* tint = buffer(BindConstantBuffer, white, sizeof(white));
    bindHalf(vs, ps, view, sampler(Filter::MinMagMipPoint), tint);
    context().draw(3, 0);
    expectPixels({{2, 2, {255, 0, 0, 255}}, {50, 2, {0, 255, 0, 255}}, {62, 30, kGrey}});
    // The drawn pair is linked; the shader never drawn is not.
    EXPECT_EQ(programCount(), before + 2);
    // The same pair again: the programs of the first draw are used once more, so the count stays
    // two above the baseline.
    context().draw(3, 0);
    EXPECT_EQ(programCount(), before + 2);
}

// A shader that does not compile is still returned as an object, carries its log, makes draws with
// it do nothing and leaves the context usable.
TEST_F(GlDrawTest, AShaderThatFailsToCompileIsLoggedAndDrawsNothing)
{
    const char* const brokenPs = R"(#version 450
layout(location = 0) out vec4 o_colour;
void main() { o_colour = vec4(1.0) +; }
)";
    Shader* vs = shader(ShaderStage::Vertex, kTexturedVs, kTexturedInputs, 2);
    // Begun after the vertex shader was made, so the captured text belongs to the broken pixel
    // shader.
    kjtest::StderrCapture capture;
    Shader* broken = shader(ShaderStage::Pixel, brokenPs);
    const std::string log = capture.take();
    // Creation does not report the failure through a null pointer; failureLog() does that.
    ASSERT_NE(broken, nullptr);
    EXPECT_NE(log.find("GL: the pixel shader failed to compile or link:\n"), std::string::npos) << log;
    EXPECT_NE(log.find("error"), std::string::npos) << log;
    // Made on the device thread, the failure is known at once, with the driver's text.
    ASSERT_NE(broken->failureLog(), nullptr);
    EXPECT_NE(log.find(broken->failureLog()), std::string::npos) << log;
    EXPECT_EQ(vs->failureLog(), nullptr);

    // The half triangle is bound by hand, without view, sampler or tint, since neither pixel
    // shader here reads them.
    Buffer* vertices = buffer(BindVertexBuffer, kHalf, sizeof(kHalf));
    const uint32_t stride = sizeof(TexturedVertex), offset = 0;
    context().setInputLayout(keep(m_device->createInputLayout(kTexturedElements, 2, *vs)));
    context().setPrimitiveTopology(PrimitiveTopology::TriangleList);
    context().setVertexBuffers(0, 1, &vertices, &stride, &offset);
    context().setShader(ShaderStage::Vertex, vs);
    context().setShader(ShaderStage::Pixel, broken);
    context().draw(3, 0);
    // The pixel lies inside the triangle, so grey means that the draw wrote nothing.
    expectPixels({{2, 2, kGrey}});

    // The context goes on drawing with a shader that builds.
    context().setShader(ShaderStage::Pixel, shader(ShaderStage::Pixel, R"(#version 450
layout(location = 0) out vec4 o_colour;
void main() { o_colour = vec4(1.0); }
)"));
    // Only the pixel shader differs from the failed draw; the other bindings must have come
    // through it intact.
    context().draw(3, 0);
    expectPixels({{2, 2, {255, 255, 255, 255}}, {62, 30, kGrey}});
}

// Each buffer view starts at element 1 of its buffer, while the shader counts from the start of
// the view. Data before the first element is green, so a view that ignored its start would put
// green in the result.
TEST_F(GlDrawTest, BufferViewsAreReadAsBufferTexturesAndStorageBlocksFromTheirFirstElement)
{
    const char* const bufferPs = R"(#version 450
layout(location = 0) out vec4 o_colour;
layout(binding = 18) uniform samplerBuffer u_texels;
layout(std430, binding = 9) readonly buffer Values { vec4 values[]; };
void main() { o_colour = texelFetch(u_texels, 0) + values[1]; }
)";
    // t3 as a buffer texture at unit 18, t1 as a storage block at binding 9.
    const ShaderResourceUse uses[] = {{ResourceKind::BufferTexture, 3, 0, 18}, {ResourceKind::StorageBuffer, 1, 0, 9}};
    // Two texels. The view begins at the second, so texelFetch at 0 reads 1, 0, 0, 0.
    const float texels[8] = {0, 1, 0, 0, 1, 0, 0, 0};
    // Three elements of four floats. The view holds the last two, so values[1] is the third, 0, 0,
    // 1, 1. Added to the texel that makes 1, 0, 1, 1, the 255, 0, 255, 255 expected below.
    const float values[12] = {0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1};
    Buffer* texelBuffer = buffer(BindShaderResource, texels, sizeof(texels));
    Buffer* valueBuffer = buffer(BindShaderResource, values, sizeof(values));
    // The array index is the slot: t1 gets the values and t3 the texels, as listed in uses. The
    // last two arguments are the first element and the element count.
    View* views[4] = {nullptr, keep(m_device->createBufferView(*valueBuffer, Format::R32G32B32A32Float, 1, 2)), nullptr,
                      keep(m_device->createBufferView(*texelBuffer, Format::R32G32B32A32Float, 1, 1))};
    Shader* vs = shader(ShaderStage::Vertex, kTexturedVs, kTexturedInputs, 2);
    // Has to come before the views are set, because bindHalf puts its null view into pixel slot 1.
    bindHalf(vs, shader(ShaderStage::Pixel, bufferPs, nullptr, 0, uses, 2), nullptr, nullptr, nullptr);
    context().setShaderResources(ShaderStage::Pixel, 0, 4, views);
    context().draw(3, 0);
    expectPixels({{2, 2, {255, 0, 255, 255}}, {62, 30, kGrey}});
}

// The first draw has no pixel shader and so changes no colour. A second draw at the same depth
// then shows, by failing the depth test, where the first one wrote depth.
TEST_F(GlDrawTest, WithoutAPixelShaderOnlyDepthIsWritten)
{
    Texture2DDesc desc;
    desc.width = kWidth;
    desc.height = kHeight;
    desc.format = Format::D24UnormS8Uint;
    desc.bindFlags = BindDepthStencil;
    Texture2D* depthTexture = keep(m_device->createTexture2D(desc));
    DepthStencilView* depth = keep(m_device->createDepthStencilView(*depthTexture, Format::D24UnormS8Uint, false));
    context().setRenderTargets(m_target, depth);
    // Cleared to the farthest depth, 1, so the triangle at 0.5 passes the default less test.
    context().clearDepthStencilView(*depth, 1.0f, 0);
    Shader* vs = shader(ShaderStage::Vertex, kTexturedVs, kTexturedInputs, 2);
    bindHalf(vs, nullptr, nullptr, nullptr, nullptr);
    context().draw(3, 0);
    expectPixels({{2, 2, kGrey}});

    // The whole target at the same depth: less fails where the first triangle wrote depth.
    const TexturedVertex whole[3] = {{-1, 1, 0, 0}, {3, 1, 0, 0}, {-1, -3, 0, 0}};
    // A triangle twice the size of the target, whose visible part is the whole target; it goes
    // through kTexturedVs, so its depth is 0.5 as well.
    Buffer* vertices = buffer(BindVertexBuffer, whole, sizeof(whole));
    const uint32_t stride = sizeof(TexturedVertex), offset = 0;
    context().setVertexBuffers(0, 1, &vertices, &stride, &offset);
    context().setShader(ShaderStage::Pixel, shader(ShaderStage::Pixel, R"(#version 450
layout(location = 0) out vec4 o_colour;
void main() { o_colour = vec4(1.0); }
)"));
    context().draw(3, 0);
    // The first two probes lie under the first triangle: 0.5 is not less than 0.5, so they stay
    // grey. At the other two the depth is still 1 and white is written.
    expectPixels({{2, 2, kGrey}, {50, 2, kGrey}, {62, 30, {255, 255, 255, 255}}, {40, 20, {255, 255, 255, 255}}});
}

// Declares far more inputs, textures and uniform blocks than the shader text uses, and expects one
// message for each kind. The check goes by the declared lists, not by what the GLSL reads.
TEST_F(GlDrawTest, AShaderAskingMoreThanTheContextsLimitsIsReportedWhenLinked)
{
    // The program reads none of these; the lists are what a compiled shader claims.
    std::vector<ShaderConstantBufferUse> buffers;
    std::vector<ShaderResourceUse> resources;
    // Starts with the two real inputs, so the shader's own attributes are still declared.
    std::vector<ShaderInput> inputs(kTexturedInputs, kTexturedInputs + 2);
    // Bindings and units run from 0 to 39. The slot wraps at kConstantBufferSlots to stay a valid
    // slot number while the binding goes on rising. Inputs take locations 2 to 41, which makes 42
    // with the first two.
    for (uint32_t i = 0; i < 40; ++i) {
        buffers.push_back({i % kConstantBufferSlots, i});
        resources.push_back({ResourceKind::Texture, i, 0, i});
        inputs.push_back({"TEXCOORD", i + 1, i + 2});
    }
    kjtest::StderrCapture capture;
    Shader* vs = keep(m_device->createShader(code(ShaderStage::Vertex, kTexturedVs, inputs.data(),
                                                  uint32_t(inputs.size()), resources.data(), 40, buffers.data(), 40)));
    const std::string log = capture.take();
    // A shader over the limits is reported but still made.
    ASSERT_NE(vs, nullptr);
    // The expected text stops before the context's own limit, because that number differs between
    // drivers.
    EXPECT_NE(log.find("GL: the vertex shader reads 42 vertex attributes (locations up to 42); the context has "),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("GL: the vertex shader reads 40 textures (units up to 40); the context has "), std::string::npos)
        << log;
    EXPECT_NE(log.find("GL: the vertex shader reads 40 uniform blocks (bindings up to 40); the context has "),
              std::string::npos)
        << log;

    // The counterpart: the usual lists, with unit 17 and binding 15, must bring no message at all.
    kjtest::StderrCapture quiet;
    keep(m_device->createShader(code(ShaderStage::Vertex, kTexturedVs, kTexturedInputs, 2, kTintedResources, 1,
                                     kTintedBuffers, 1)));
    EXPECT_EQ(quiet.take().find("GL: "), std::string::npos);
}

// The objects are made without keep(), because the test gives up its references itself and
// TearDown would otherwise release them a second time.
TEST_F(GlDrawTest, BoundObjectsLiveUntilUnbound)
{
    // Released by the caller while bound: the context's reference keeps them drawable.
    Shader* vs =
        m_device->createShader(code(ShaderStage::Vertex, kTexturedVs, kTexturedInputs, 2, nullptr, 0, nullptr, 0));
    Shader* ps = m_device->createShader(code(ShaderStage::Pixel, R"(#version 450
layout(location = 0) out vec4 o_colour;
void main() { o_colour = vec4(0.0, 0.0, 1.0, 1.0); }
)", nullptr, 0, nullptr, 0, nullptr, 0));
    InputLayout* layout = m_device->createInputLayout(kTexturedElements, 2, *vs);
    Buffer* vertices = m_device->createBuffer(BufferDesc{sizeof(kHalf), Usage::Immutable, BindVertexBuffer, 0}, kHalf);
    // Binding makes the context hold its own references, which are the only ones left after the
    // releases below.
    bindTextured(layout, vertices, vs, ps, nullptr, nullptr, nullptr);
    vs->release();
    ps->release();
    layout->release();
    vertices->release();
    // Other objects made and freed meanwhile may take the freed names.
    for (int i = 0; i < 4; ++i)
        m_device->createBuffer(BufferDesc{64, Usage::Default, BindVertexBuffer, 0}, nullptr)->release();
    // Uses four objects that the caller no longer owns. Had they been destroyed at release, the
    // buffers made in the loop could have taken their GL names.
    context().draw(3, 0);
    expectPixels({{2, 2, {0, 0, 255, 255}}});
    // Unbinds them, so the context lets go of the last references while the device still exists.
    context().clearState();
}

// Draws repeat with nothing set between them; each change of one thing a draw reads must still
// reach the next draw, and a draw with nothing changed must draw the same.
TEST_F(GlDrawTest, AChangeOfOneThingBetweenTwoDrawsReachesTheSecond)
{
    // Each case starts from the same full set of bindings, draws, changes one thing, and draws
    // again. A device that skips setting what it thinks is unchanged must notice each of these
    // changes.
    Shader* vs = shader(ShaderStage::Vertex, kTexturedVs, kTexturedInputs, 2);
    Shader* ps = shader(ShaderStage::Pixel, kTintedPs, nullptr, 0, kTintedResources, 1, kTintedBuffers, 1);
    // Reads no texture, sampler or buffer, so its green can only come from the shader change.
    Shader* greenPs = shader(ShaderStage::Pixel, R"(#version 450
layout(location = 0) out vec4 o_colour;
void main() { o_colour = vec4(0.0, 1.0, 0.0, 1.0); }
)");
    InputLayout* layout = keep(m_device->createInputLayout(kTexturedElements, 2, *vs));
    ASSERT_NE(layout, nullptr);
    Buffer* vertices = buffer(BindVertexBuffer, kHalf, sizeof(kHalf));
    const TexturedVertex lowerRight[3] = {{1, 1, 1, 0}, {1, -1, 1, 1}, {-1, -1, 0, 1}};
    Buffer* otherVertices = buffer(BindVertexBuffer, lowerRight, sizeof(lowerRight));
    // The probe lies on the red texel: white leaves it red, cyan turns it into 0, 0, 0.
    const float white[4] = {1, 1, 1, 1}, cyan[4] = {0, 1, 1, 1};
    Buffer* whiteTint = buffer(BindConstantBuffer, white, sizeof(white));
    Buffer* cyanTint = buffer(BindConstantBuffer, cyan, sizeof(cyan));
    TextureView* quadrants = keep(m_device->createTextureView(*quadrantTexture()));
    const uint8_t blue[16] = {0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255};
    const SubresourceData blueData{blue, 8};
    TextureView* blueView = keep(m_device->createTextureView(*smallTexture(&blueData)));
    ASSERT_TRUE(quadrants && blueView);
    SamplerState* point = sampler(Filter::MinMagMipPoint);
    SamplerState* linear = sampler(Filter::MinMagMipLinear);
    // The triangle's indices, then the same reversed (culled); and reversed alone.
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 1};
    // Starts with the drawable triangle; from byte 6, three 16-bit indices on, it holds the
    // reversed and therefore culled one.
    Buffer* indexBuffer = buffer(BindIndexBuffer, indices, sizeof(indices));
    // Holds the reversed indices only. It serves as the buffer a stale binding would still point
    // to.
    Buffer* reversedIndices = buffer(BindIndexBuffer, indices + 3, 3 * sizeof(uint16_t));
    BlendDesc noWrites;
    // With no channel written, the second draw leaves the grey of the clear.
    noWrites.renderTarget[0].renderTargetWriteMask = 0;
    BlendState* masked = keep(m_device->createBlendState(noWrites));

    const uint32_t stride = sizeof(TexturedVertex), offset = 0;
    const Pixel red = {255, 0, 0, 255};
    // change is run between the two draws, and the probe holds for the second draw only. The
    // tolerance is wider for the filtered sample, where hardware may weigh the texels with limited
    // precision.
    struct Case {
        const char* what;
        std::function<void()> change;
        bool indexed; // the second draw: the first three indices
        Probe probe;
        int32_t tolerance;
    };
    // For the sampler, pixel 31 has u = 31.5 / 64 = 0.492. Texel centres are at 0.25 and 0.75, so
    // green weighs (0.492 - 0.25) / 0.5 = 0.484: about 123 green and 132 red.
    const Case cases[] = {
        {"nothing", [] {}, false, {2, 2, red}, 1},
        {"the constant buffer", [&] { context().setConstantBuffers(ShaderStage::Pixel, 1, 1, &cyanTint); }, false,
         {2, 2, {0, 0, 0, 255}}, 1},
        {"the texture",
         [&] {
             View* views[1] = {blueView};
             context().setShaderResources(ShaderStage::Pixel, 1, 1, views);
         },
         false, {2, 2, {0, 0, 255, 255}}, 1},
        // Between the red and the green texel, on the top row (clamped).
        {"the sampler", [&] { context().setSamplers(ShaderStage::Pixel, 2, 1, &linear); }, false,
         {31, 2, {132, 123, 0, 255}}, 12},
        {"the pixel shader", [&] { context().setShader(ShaderStage::Pixel, greenPs); }, false,
         {2, 2, {0, 255, 0, 255}}, 1},
        {"the vertex buffer", [&] { context().setVertexBuffers(0, 1, &otherVertices, &stride, &offset); }, false,
         {2, 2, kGrey}, 1},
        {"the vertex buffer's offset",
         [&] {
             const uint32_t past = stride;
             context().setVertexBuffers(0, 1, &vertices, &stride, &past);
         },
         false, {2, 2, kGrey}, 1},
        {"the blend state", [&] { context().setBlendState(masked, nullptr, ~0u); }, false, {2, 2, kGrey}, 1},
        {"an indexed draw after a plain one", [] {}, true, {2, 2, red}, 1},
        {"the index buffer's offset",
         [&] { context().setIndexBuffer(indexBuffer, Format::R16Uint, 6); }, true, {2, 2, kGrey}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts back all that an earlier case may have changed, except the blend state and index
        // buffer, which the next lines set.
        bindTextured(layout, vertices, vs, ps, quadrants, point, whiteTint);
        context().setBlendState(nullptr, nullptr, ~0u);
        // The reversed indices drawn last, then the others set for plain draws.
        context().setIndexBuffer(reversedIndices, Format::R16Uint, 0);
        // Culled, so it shows nothing, but it makes the reversed buffer the last one a draw has
        // used. The plain draw that follows needs no indices, so the newly set buffer must take
        // effect at the indexed draw after it.
        context().drawIndexed(3, 0, 0);
        context().setIndexBuffer(indexBuffer, Format::R16Uint, 0);
        clear();
        context().draw(3, 0);
        // With point sampling pixel 31 is still on the red texel, as 0.492 is below 0.5. That
        // fixes the starting value which the sampler case then changes.
        expectPixels({{2, 2, red}, {31, 2, red}});
        c.change();
        // Comes after the change, so in the blend case it must clear although colour writes are
        // masked off.
        clear();
        if (c.indexed)
            context().drawIndexed(3, 0, 0);
        else
            context().draw(3, 0);
        // Checked here and not through expectPixels, which has a fixed tolerance of 1.
        const Pixel got = readBack()[c.probe.y * kWidth + c.probe.x];
        const Pixel& e = c.probe.expected;
        EXPECT_TRUE(std::abs(got.r - e.r) <= c.tolerance && std::abs(got.g - e.g) <= c.tolerance &&
                    std::abs(got.b - e.b) <= c.tolerance && std::abs(got.a - e.a) <= c.tolerance)
            << int(got.r) << " " << int(got.g) << " " << int(got.b) << " " << int(got.a);
    }
}

// A mip build asked for between two draws sampling the texture reaches the second draw.
TEST_F(GlDrawTest, AMipBuildAskedBetweenTwoDrawsReachesTheSecond)
{
    // Both draws use the same texture, view and shader and read level 1, which only generateMips
    // fills. If the second build came too late, the second draw would still show red.
    Shader* vs = shader(ShaderStage::Vertex, kTexturedVs, kTexturedInputs, 2);
    Shader* ps = shader(ShaderStage::Pixel, kLevelOnePs, nullptr, 0, kTintedResources, 1, kTintedBuffers, 1);
    const float tint[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    Texture2DDesc desc;
    desc.width = desc.height = 2;
    desc.mipLevels = 2;
    desc.format = Format::R8G8B8A8Unorm;
    // A texture whose levels are generated is given both the render target and the shader resource
    // flag, as Direct3D 11 requires with the mip generation flag.
    desc.bindFlags = BindShaderResource | BindRenderTarget;
    desc.miscFlags = ResourceMiscGenerateMips;
    Texture2D* texture = keep(m_device->createTexture2D(desc));
    TextureView* view = keep(m_device->createTextureView(*texture));
    ASSERT_TRUE(texture && view);
    bindHalf(vs, ps, view, sampler(Filter::MinMagMipPoint), buffer(BindConstantBuffer, tint, sizeof(tint)));
    const Pixel colours[2] = {{255, 0, 0, 255}, {0, 0, 255, 255}};
    for (const Pixel& colour : colours) {
        // The four texels of level 0 in one colour, so their average on level 1 is that colour
        // too.
        std::vector<Pixel> level0(4, colour);
        ASSERT_TRUE(context().writeTexture(*texture, level0.data()));
        // Level 1 still has the previous colour at this point, since writeTexture was given level
        // 0 only.
        context().generateMips(*view);
        clear();
        context().draw(3, 0);
        expectPixels({{2, 2, colour}});
    }
}


// The fixed-function states. A pixel shader writing the colour in its constant buffer b1.
const char* const kConstantPs = R"(#version 450
layout(location = 0) out vec4 o_colour;
layout(std140, binding = 15) uniform Colour { vec4 u_colour; };
void main() { o_colour = u_colour; }
)";

// Writes its colour to targets 0 and 1.
const char* const twoTargetsPs = R"(#version 450
layout(location = 0) out vec4 o_first;
layout(location = 1) out vec4 o_second;
layout(std140, binding = 15) uniform Colour { vec4 u_colour; };
void main() { o_first = u_colour; o_second = u_colour; }
)";

// Adds a pair of shaders that paint kHalf in one colour, and helpers for states and targets. Tests
// that use m_vs or m_ps directly must call bindConstant() first, since that is where both are
// made.
class GlStateTest : public GlDrawTest {
protected:
    // The textured half triangle drawn in one colour.
    void bindConstant(const float rgba[4])
    {
        // The shaders are made at the first call and used again later; keep() owns them, so the
        // members are plain pointers.
        if (!m_vs) {
            m_vs = shader(ShaderStage::Vertex, kTexturedVs, kTexturedInputs, 2);
            m_ps = shader(ShaderStage::Pixel, kConstantPs, nullptr, 0, nullptr, 0, kTintedBuffers, 1);
        }
        // Sixteen bytes, the one vec4 of the uniform block. The call also puts kHalf back into
        // vertex slot 0.
        bindHalf(m_vs, m_ps, nullptr, nullptr, buffer(BindConstantBuffer, rgba, 16));
    }
    // Replaces the vertices only, so it has to follow bindConstant() or bindHalf(), which would
    // set kHalf again. The vertices are copied into an immutable buffer sized for count of them.
    void setVertices(const TexturedVertex* vertices, uint32_t count)
    {
        Buffer* b = buffer(BindVertexBuffer, vertices, count * uint32_t(sizeof(TexturedVertex)));
        const uint32_t stride = sizeof(TexturedVertex), offset = 0;
        context().setVertexBuffers(0, 1, &b, &stride, &offset);
    }
    // Returns null where the device refuses the description.
    RasterizerState* rasterizer(const RasterizerDesc& desc) { return keep(m_device->createRasterizerState(desc)); }
    // A second colour target of the back buffer's size.
    Texture2D* colourTarget()
    {
        // Single level and not bound by this helper; the caller makes the view. It has the pixel
        // size of Pixel, so it can be read back into a vector of 64 * 32 of them.
        Texture2DDesc desc;
        desc.width = kWidth;
        desc.height = kHeight;
        desc.format = Format::R8G8B8A8Unorm;
        desc.bindFlags = BindRenderTarget | BindShaderResource;
        return keep(m_device->createTexture2D(desc));
    }

    // Null until the first bindConstant().
    Shader* m_vs = nullptr;
    Shader* m_ps = nullptr;
};

// Draws the same area with both windings under each state, so each case shows what is kept as well
// as what is culled.
TEST_F(GlStateTest, RasterizerStateCullsByWindingAndFrontFace)
{
    const float white[4] = {1, 1, 1, 1};
    const Pixel w = {255, 255, 255, 255};
    bindConstant(white);
    const TexturedVertex reversed[3] = {kHalf[0], kHalf[2], kHalf[1]};
    // clockwise and counterClockwise are the pixel colours expected after drawing that winding.
    // Calling counter-clockwise the front swaps the results of the two cull modes, as the last two
    // cases show.
    struct Case {
        const char* what;
        bool state; // false: no state (Direct3D's default)
        CullMode cull;
        bool frontCounterClockwise;
        Pixel clockwise, counterClockwise;
    } cases[] = {{"cull none", true, CullMode::None, false, w, w},
                 {"cull front", true, CullMode::Front, false, kGrey, w},
                 {"cull back", true, CullMode::Back, false, w, kGrey},
                 {"no state", false, CullMode::Back, false, w, kGrey},
                 {"cull back, front counter-clockwise", true, CullMode::Back, true, kGrey, w},
                 {"cull front, front counter-clockwise", true, CullMode::Front, true, w, kGrey}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RasterizerDesc desc;
        desc.cullMode = c.cull;
        desc.frontCounterClockwise = c.frontCounterClockwise;
        // Null puts the default back: cull back faces with clockwise as the front, the same result
        // as the explicit cull back case.
        context().setRasterizerState(c.state ? rasterizer(desc) : nullptr);
        clear();
        setVertices(kHalf, 3);
        context().draw(3, 0);
        expectPixels({{2, 2, c.clockwise}});
        // The two windings cover the same pixels, so the first must be cleared away before the
        // second is judged.
        clear();
        setVertices(reversed, 3);
        context().draw(3, 0);
        expectPixels({{2, 2, c.counterClockwise}});
    }

    // Wireframe: the edges of a triangle whose corners sit on pixel centres, not its inside.
    auto at = [](float x, float y) { return TexturedVertex{x / 32.0f - 1.0f, 1.0f - y / 16.0f, 0, 0}; };
    // Each corner is half a pixel inside its pixel, so the horizontal and vertical edges run
    // through pixel centres and their lines land on row 4 and column 8 without doubt.
    const TexturedVertex inset[3] = {at(8.5f, 4.5f), at(40.5f, 4.5f), at(8.5f, 28.5f)};
    RasterizerDesc wireframe;
    wireframe.fillMode = FillMode::Wireframe;
    context().setRasterizerState(rasterizer(wireframe));
    clear();
    setVertices(inset, 3);
    context().draw(3, 0);
    // The first probe is on the top edge, the second on the left one. At row 12 the slanted edge
    // is near x = 30, so 16, 12 lies well inside and has to stay empty.
    expectPixels({{20, 4, w}, {8, 20, w}, {16, 12, kGrey}});
}

// A rectangle of two triangles over columns [x0, x1) and the whole height, coloured, at depth
// z + tilt * x in clip space.
struct ColourVertex {
    // Sixteen bytes: the colour follows the position at offset 12, as the input elements of the
    // depth test say.
    float x, y, z;
    uint8_t colour[4];
};
// Returns six vertices, two clockwise triangles, for a plain draw. Columns map to clip space as x
// / 32 - 1: the range 0 to 40 becomes -1 to 0.25. With z = 0.5 and a tilt of 0.25 the depth at the
// left edge of the target is 0.25.
std::vector<ColourVertex> rectangle(uint32_t x0, uint32_t x1, float z, float tilt, Pixel colour)
{
    const float left = float(x0) / 32.0f - 1.0f, right = float(x1) / 32.0f - 1.0f;
    const uint8_t c[4] = {colour.r, colour.g, colour.b, colour.a};
    auto v = [&](float x, float y) { return ColourVertex{x, y, z + tilt * x, {c[0], c[1], c[2], c[3]}}; };
    return {v(left, 1), v(right, 1), v(left, -1), v(right, 1), v(right, -1), v(left, -1)};
}

// Two overlapping rectangles are drawn in turn, and the overlap tells whether the second passed
// the depth test against the first. The shader passes z on with w = 1, so the depths in the table
// are the depths tested.
TEST_F(GlStateTest, DepthStencilStateTestsAndWritesDepthAndRasterizerStateBiasesAndClampsIt)
{
    const char* const vs = R"(#version 450
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec4 a_colour;
layout(location = 0) flat out vec4 v_colour;
out gl_PerVertex { vec4 gl_Position; };
void main() { gl_Position = vec4(a_position, 1.0); v_colour = a_colour; }
)";
    const ShaderInput inputs[] = {{"POSITION", 0, 0}, {"COLOR", 0, 1}};
    const InputElementDesc elements[] = {{"POSITION", 0, Format::R32G32B32Float, 0, 0},
                                         {"COLOR", 0, Format::R8G8B8A8Unorm, 0, 12}};
    Shader* vertexShader = shader(ShaderStage::Vertex, vs, inputs, 2);
    InputLayout* layout = keep(m_device->createInputLayout(elements, 2, *vertexShader));
    ASSERT_NE(layout, nullptr);
    context().setInputLayout(layout);
    context().setPrimitiveTopology(PrimitiveTopology::TriangleList);
    context().setShader(ShaderStage::Vertex, vertexShader);
    context().setShader(ShaderStage::Pixel, shader(ShaderStage::Pixel, kColourPs));

    Texture2DDesc desc;
    desc.width = kWidth;
    desc.height = kHeight;
    desc.format = Format::D24UnormS8Uint;
    desc.bindFlags = BindDepthStencil;
    // The texture is kept too, as the fixture has to drop the reference that createTexture2D
    // returned.
    DepthStencilView* depth = keep(
        m_device->createDepthStencilView(*keep(m_device->createTexture2D(desc)), Format::D24UnormS8Uint, false));
    context().setRenderTargets(m_target, depth);

    const Pixel red = {255, 0, 0, 255}, green = {0, 255, 0, 255};
    // Sets the three depth fields and leaves the stencil fields at their defaults.
    auto depthState = [&](bool enable, DepthWriteMask write, ComparisonFunc func) {
        DepthStencilDesc d;
        d.depthEnable = enable;
        d.depthWriteMask = write;
        d.depthFunc = func;
        return keep(m_device->createDepthStencilState(d));
    };
    // Constant bias, slope-scaled bias and depth clipping; culling and fill stay at their
    // defaults, which the clockwise rectangles pass.
    auto raster = [&](int32_t bias, float slope, bool clip) {
        RasterizerDesc r;
        r.depthBias = bias;
        r.slopeScaledDepthBias = slope;
        r.depthClipEnable = clip;
        return rasterizer(r);
    };
    // A red rectangle over columns 0..39 drawn first, a green one over 24..63 drawn second with the
    // second rasterizer state; probed where only the first lies, where both do, and only the second.
    struct Case {
        // The depth state holds for both rectangles, the rasterizer state for the second alone.
        // Both at 0.5 under less, the second fails; a bias of -16 brings it nearer and it passes.
        // A slope bias acts only with a tilt, since a level rectangle has no slope.
        const char* what;
        DepthStencilState* state;
        RasterizerState* second;
        float clearDepth, firstZ, secondZ;
        Pixel firstOnly, both, secondOnly;
        float tilt = 0.0f;
    } cases[] = {
        {"no state: less, written", nullptr, nullptr, 1.0f, 0.25f, 0.75f, red, red, green},
        {"less, not written", depthState(true, DepthWriteMask::Zero, ComparisonFunc::Less), nullptr, 1.0f, 0.25f,
         0.75f, red, green, green},
        {"greater", depthState(true, DepthWriteMask::All, ComparisonFunc::Greater), nullptr, 0.0f, 0.25f, 0.75f, red,
         green, green},
        {"greater than the cleared depth", depthState(true, DepthWriteMask::All, ComparisonFunc::Greater), nullptr,
         1.0f, 0.25f, 0.75f, kGrey, kGrey, kGrey},
        {"less at the same depth", depthState(true, DepthWriteMask::All, ComparisonFunc::Less), nullptr, 1.0f, 0.5f,
         0.5f, red, red, green},
        {"less equal at the same depth", depthState(true, DepthWriteMask::All, ComparisonFunc::LessEqual), nullptr,
         1.0f, 0.5f, 0.5f, red, green, green},
        {"depth off", depthState(false, DepthWriteMask::All, ComparisonFunc::Never), nullptr, 1.0f, 0.25f, 0.75f, red,
         green, green},
        {"biased nearer", nullptr, raster(-16, 0, true), 1.0f, 0.5f, 0.5f, red, green, green},
        {"biased farther", depthState(true, DepthWriteMask::All, ComparisonFunc::LessEqual), raster(16, 0, true),
         1.0f, 0.5f, 0.5f, red, red, green},
        {"slope biased nearer, level", nullptr, raster(0, -1, true), 1.0f, 0.5f, 0.5f, red, red, green},
        {"slope biased nearer, tilted", nullptr, raster(0, -1, true), 1.0f, 0.5f, 0.5f, red, green, green, 0.25f},
        {"slope biased farther, tilted", depthState(true, DepthWriteMask::All, ComparisonFunc::LessEqual),
         raster(0, 1, true), 1.0f, 0.5f, 0.5f, red, red, green, 0.25f},
        {"beyond the far plane, clipped", depthState(true, DepthWriteMask::All, ComparisonFunc::LessEqual),
         raster(0, 0, true), 1.0f, 0.5f, 1.5f, red, red, kGrey},
        {"beyond the far plane, clamped", depthState(true, DepthWriteMask::All, ComparisonFunc::LessEqual),
         raster(0, 0, false), 1.0f, 0.5f, 1.5f, red, red, green},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clear();
        // The greater case needs 0 here. Cleared to 1, nothing can be greater, and the case with
        // that clear expects grey throughout.
        context().clearDepthStencilView(*depth, c.clearDepth, 0);
        std::vector<ColourVertex> vertices = rectangle(0, 40, c.firstZ, c.tilt, red);
        const std::vector<ColourVertex> second = rectangle(24, 64, c.secondZ, c.tilt, green);
        // Both rectangles share one buffer: vertices 0 to 5 are the first and 6 to 11 the second,
        // which is why the second draw starts at 6.
        vertices.insert(vertices.end(), second.begin(), second.end());
        Buffer* b = buffer(BindVertexBuffer, vertices.data(), uint32_t(vertices.size() * sizeof(ColourVertex)));
        const uint32_t stride = sizeof(ColourVertex), offset = 0;
        context().setVertexBuffers(0, 1, &b, &stride, &offset);
        context().setDepthStencilState(c.state, 0);
        // The first rectangle is drawn unbiased and clipped as usual, so a bias shifts one
        // rectangle against the other and not both alike.
        context().setRasterizerState(nullptr);
        context().draw(6, 0);
        context().setRasterizerState(c.second);
        // Beyond the far plane at z = 1.5, clipping removes the rectangle. With clipping off its
        // depth is clamped to 1: it passes less-equal against the cleared 1 but fails over the
        // first rectangle at 0.5.
        context().draw(6, 6);
        // Columns 8, 32 and 56 lie in the first rectangle, in the overlap of 24 to 39, and in the
        // second.
        expectPixels({{8, 16, c.firstOnly}, {32, 16, c.both}, {56, 16, c.secondOnly}});
    }

    // A depth clear writes depth whatever the state; draws after it under a state set before it
    // do not write depth again.
    std::vector<ColourVertex> vertices = rectangle(0, 40, 0.25f, 0.0f, red);
    const std::vector<ColourVertex> second = rectangle(24, 64, 0.75f, 0.0f, green);
    vertices.insert(vertices.end(), second.begin(), second.end());
    Buffer* b = buffer(BindVertexBuffer, vertices.data(), uint32_t(vertices.size() * sizeof(ColourVertex)));
    const uint32_t stride = sizeof(ColourVertex), offset = 0;
    context().setVertexBuffers(0, 1, &b, &stride, &offset);
    // Depth writes are switched off before the clear that follows, so the clear has to write depth
    // in spite of the bound state.
    context().setDepthStencilState(depthState(true, DepthWriteMask::Zero, ComparisonFunc::Less), 0);
    context().setRasterizerState(nullptr);
    context().draw(6, 0);
    clear();
    // The last case left 0.5 in the overlap. If this clear did nothing, green at 0.75 would fail
    // there and the middle probe would be red.
    context().clearDepthStencilView(*depth, 1.0f, 0);
    context().draw(6, 0);
    // Passes over red because the red draw left no depth behind: 0.75 is compared with the cleared
    // 1, not with 0.25.
    context().draw(6, 6);
    expectPixels({{8, 16, red}, {32, 16, green}, {56, 16, green}});
}

TEST_F(GlStateTest, BlendStateBlendsAndMasksWritesPerTarget)
{
    // Drawn over the grey clear (64 of 255 in every channel, alpha 255).
    const float colour[4] = {1.0f, 0.5f, 0.25f, 0.5f};
    // The drawn colour unblended: 0.5 becomes 128 and 0.25 becomes 64. Cases in which target 0
    // does not blend expect it.
    const Pixel straight = {255, 128, 64, 128};
    bindConstant(colour);
    // Sets the colour factors only. The alpha factors keep their defaults, which take the source
    // alpha alone, so the results below have alpha 128.
    auto entry = [](Blend src, Blend dest, BlendOp op) {
        RenderTargetBlendDesc e;
        e.blendEnable = true;
        e.srcBlend = src;
        e.destBlend = dest;
        e.blendOp = op;
        return e;
    };
    // With alpha 0.5, red is 255 * 0.5 + 64 * 0.5 = 159.5 and green 128 * 0.5 + 64 * 0.5 = 96.
    // Blue is 64 on both sides and stays so.
    const RenderTargetBlendDesc alphaBlend = entry(Blend::SrcAlpha, Blend::InvSrcAlpha, BlendOp::Add);
    // With the factors in quarters, red is 255 * 0.25 + 64 * 0.75 = 111.75. The alpha factor is
    // 1.0, which takes the source alpha unchanged.
    RenderTargetBlendDesc factorBlend = entry(Blend::BlendFactor, Blend::InvBlendFactor, BlendOp::Add);
    factorBlend.srcBlendAlpha = Blend::BlendFactor;
    factorBlend.destBlendAlpha = Blend::InvBlendFactor;
    // Blending stays off; green and blue are not written and keep the 64 of the clear.
    RenderTargetBlendDesc redAndAlpha;
    redAndAlpha.renderTargetWriteMask = ColorWriteRed | ColorWriteAlpha;
    const RenderTargetBlendDesc off;
    const float quarters[4] = {0.25f, 0.5f, 0.75f, 1.0f};

    // Without independent, the entry of target 0 holds for the other targets as well and that of
    // target 1 is ignored. Subtract gives 255 - 64 = 191 for red; reverse subtract would go below
    // 0 and is clamped there.
    struct Case {
        const char* what;
        bool state;
        bool independent;
        RenderTargetBlendDesc target0, target1;
        const float* blendFactor;
        Pixel expected;
    } cases[] = {
        {"source alpha over", true, false, alphaBlend, off, nullptr, {159, 96, 64, 128}},
        {"subtract", true, false, entry(Blend::One, Blend::One, BlendOp::Subtract), off, nullptr, {191, 64, 0, 128}},
        {"reverse subtract", true, false, entry(Blend::One, Blend::One, BlendOp::RevSubtract), off, nullptr,
         {0, 0, 0, 128}},
        {"blend factor", true, false, factorBlend, off, quarters, {112, 96, 64, 128}},
        {"only target 1 blends, not independent", true, false, off, alphaBlend, nullptr, straight},
        {"write mask red and alpha", true, false, redAndAlpha, off, nullptr, {255, 64, 64, 128}},
        {"independent, target 0 blends", true, true, alphaBlend, off, nullptr, {159, 96, 64, 128}},
        {"independent, target 1 blends", true, true, off, alphaBlend, nullptr, straight},
        {"source alpha over again", true, false, alphaBlend, off, nullptr, {159, 96, 64, 128}},
        {"no state", false, false, off, off, nullptr, straight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BlendDesc desc;
        desc.independentBlendEnable = c.independent;
        desc.renderTarget[0] = c.target0;
        desc.renderTarget[1] = c.target1;
        BlendState* state = c.state ? keep(m_device->createBlendState(desc)) : nullptr;
        // Stops when a description that should be accepted gives no state, since a null state
        // would be drawn as the default.
        ASSERT_EQ(state != nullptr, c.state);
        context().setBlendState(state, c.blendFactor, ~0u);
        clear();
        context().draw(3, 0);
        expectPixels({{2, 2, c.expected}, {62, 30, kGrey}});
    }

    // A clear after a masked draw writes every channel; the next draw is masked again.
    BlendDesc masked;
    masked.renderTarget[0] = redAndAlpha;
    context().setBlendState(keep(m_device->createBlendState(masked)), nullptr, ~0u);
    // No clear before it: the last case left the unblended colour, and the masked draw writes the
    // same red and alpha over it, so the probe sees no change.
    context().draw(3, 0);
    expectPixels({{2, 2, {255, 128, 64, 128}}});
    // Green goes from 128 back to 64, which a clear held to the red and alpha mask could not do.
    clear();
    expectPixels({{2, 2, kGrey}});
    context().draw(3, 0);
    // Red and alpha come from the draw, green and blue from the clear: the mask is in force again
    // without having been set again.
    expectPixels({{2, 2, {255, 64, 64, 128}}});

    // The same state set again between two draws with another blend factor: the second draw
    // blends with the new one (one takes the source alone).
    BlendDesc byFactor;
    byFactor.renderTarget[0] = factorBlend;
    BlendState* factorState = keep(m_device->createBlendState(byFactor));
    const float ones[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // The same state object is set twice with other factors, so comparing the object alone would
    // not reveal the second change.
    context().setBlendState(factorState, quarters, ~0u);
    clear();
    context().draw(3, 0);
    expectPixels({{2, 2, {112, 96, 64, 128}}});
    context().setBlendState(factorState, ones, ~0u);
    // Drawn over the earlier result without a clear: source times 1 plus target times 0 is the
    // source, whatever was there.
    context().draw(3, 0);
    expectPixels({{2, 2, straight}});
}

TEST_F(GlStateTest, ScissorRectangleCutsDrawsFromTheTopLeftButNotClears)
{
    const float white[4] = {1, 1, 1, 1};
    const Pixel w = {255, 255, 255, 255};
    bindConstant(white);
    // Covers the whole target, so a pixel left grey was cut by the scissor and not by the
    // triangle's edge.
    const TexturedVertex whole[3] = {{-1, 1, 0, 0}, {3, 1, 0, 0}, {-1, -3, 0, 0}};
    setVertices(whole, 3);
    // Left, top, right, bottom, with right and bottom excluded: columns 8 to 23, rows 4 to 11.
    // Counted from the bottom as in GL, the rows would be 20 to 27, and the probe at 10, 27 would
    // turn white.
    const Rect rect = {8, 4, 24, 12};
    RasterizerDesc desc;
    desc.scissorEnable = true;
    RasterizerState* scissored = rasterizer(desc);
    // Scissoring on with no rectangle lets nothing through. The last case sets the rectangle
    // again, so the empty setting must not stick.
    struct Case {
        const char* what;
        bool enable;
        uint32_t rectCount;
        Pixel inside, outside;
    } cases[] = {{"test off", false, 1, w, w},
                 {"test on", true, 1, w, kGrey},
                 {"no rectangle", true, 0, kGrey, kGrey},
                 {"test on again", true, 1, w, kGrey}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        context().setScissorRects(c.rectCount, &rect);
        // Without a state scissoring is off, although a rectangle is set.
        context().setRasterizerState(c.enable ? scissored : nullptr);
        clear();
        context().draw(3, 0);
        expectPixels({{8, 4, c.inside},
                      {23, 11, c.inside},
                      {7, 6, c.outside},
                      {24, 6, c.outside},
                      {10, 3, c.outside},
                      {10, 12, c.outside},
                      {10, 27, c.outside}});
    }

    // A clear after a scissored draw covers the whole target; the next draw is scissored again.
    context().setRasterizerState(nullptr);
    // Fills the whole target with white, so that a clear cut to the rectangle would leave white at
    // the corners.
    context().draw(3, 0);
    context().setRasterizerState(scissored);
    context().draw(3, 0);
    clear();
    expectPixels({{2, 2, kGrey}, {62, 30, kGrey}, {10, 6, kGrey}});
    context().draw(3, 0);
    // The scissor is in force again after the clear without being set again.
    expectPixels({{10, 6, w}, {2, 2, kGrey}});
}

// Clears one target at a time while masks and a scissor rectangle are bound that would stop a
// draw, and looks at all three targets after each clear.
TEST_F(GlStateTest, ClearsCoverTheirWholeTargetBoundInAnySlotOrNotBound)
{
    const float white[4] = {1, 1, 1, 1};
    // Called for the vertex shader it makes; the bindings are replaced two lines on.
    bindConstant(white);
    Shader* ps = shader(ShaderStage::Pixel, twoTargetsPs, nullptr, 0, nullptr, 0, kTintedBuffers, 1);
    bindHalf(m_vs, ps, nullptr, nullptr, buffer(BindConstantBuffer, white, 16));

    Texture2D* second = colourTarget();
    // Never set as a render target, so clearing it must work by its view alone and leave the bound
    // targets as they are.
    Texture2D* loose = colourTarget();
    RenderTargetView* secondView = keep(m_device->createRenderTargetView(*second));
    RenderTargetView* looseView = keep(m_device->createRenderTargetView(*loose));
    RenderTargetView* both[2] = {m_target, secondView};
    context().setRenderTargets(2, both, nullptr);

    // Writes masked off on both targets and a scissor rectangle round the probe at 2, 2: clears
    // ignore both, draws keep them.
    BlendDesc masked;
    // With independent blending each of the two targets goes by its own write mask.
    masked.independentBlendEnable = true;
    masked.renderTarget[0].renderTargetWriteMask = 0;
    masked.renderTarget[1].renderTargetWriteMask = 0;
    context().setBlendState(keep(m_device->createBlendState(masked)), nullptr, ~0u);
    RasterizerDesc scissored;
    scissored.scissorEnable = true;
    context().setRasterizerState(rasterizer(scissored));
    // Holds the probe at 2, 2, so the scissor alone would not stop a draw there; only the write
    // masks do.
    const Rect rect = {0, 0, 16, 8};
    context().setScissorRects(1, &rect);

    const float black[4] = {0, 0, 0, 1};
    // Gives all three targets a known start, because the two new textures were made without
    // contents.
    for (RenderTargetView* view : {m_target, secondView, looseView})
        context().clearRenderTargetView(*view, black);
    context().draw(3, 0);

    const Pixel k = {0, 0, 0, 255}, r = {255, 0, 0, 255}, g = {0, 255, 0, 255}, b = {0, 0, 255, 255};
    // The targets are not reset between cases, so each row also expects the colours left by the
    // rows before it.
    struct Case {
        const char* what;
        RenderTargetView* cleared;
        float rgba[4];
        Pixel first, second, unbound;
    } cases[] = {{"bound in slot 0", m_target, {1, 0, 0, 1}, r, k, k},
                 {"bound in slot 1", secondView, {0, 1, 0, 1}, r, g, k},
                 {"not bound", looseView, {0, 0, 1, 1}, r, g, b}};
    std::vector<Pixel> pixels(kWidth * kHeight);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        context().clearRenderTargetView(*c.cleared, c.rgba);
        // Masked: the draw after the clear writes nothing.
        context().draw(3, 0);
        const std::pair<Texture2D*, Pixel> expected[] = {{m_backBuffer, c.first}, {second, c.second},
                                                         {loose, c.unbound}};
        // Checks the cleared target and also the two others, which would show a clear that went to
        // the wrong one.
        for (const auto& [texture, e] : expected) {
            ASSERT_TRUE(context().readTexture(*texture, pixels.data()));
            // Pixels 130, which is 2, 2, and 2047, the last one at the bottom right, outside the
            // scissor rectangle. Channels are only 0 or 255 here, so the comparison is exact.
            for (const uint32_t at : {2u + 2u * kWidth, kWidth * kHeight - 1u}) {
                const Pixel got = pixels[at];
                EXPECT_TRUE(got.r == e.r && got.g == e.g && got.b == e.b && got.a == e.a)
                    << "pixel " << at << ": " << int(got.r) << " " << int(got.g) << " " << int(got.b) << " "
                    << int(got.a);
            }
        }
    }
}

// Two targets are bound while the shader may write only one. What the second one then holds must
// be the blue of its clear.
TEST_F(GlStateTest, ATargetThePixelShaderDoesNotWriteKeepsWhatItHolds)
{
    const char* const firstTargetPs = R"(#version 450
layout(location = 0) out vec4 o_first;
layout(std140, binding = 15) uniform Colour { vec4 u_colour; };
void main() { o_first = u_colour; }
)";
    const float white[4] = {1, 1, 1, 1};
    // Makes m_vs, which the loop uses with other pixel shaders.
    bindConstant(white);
    Buffer* tint = buffer(BindConstantBuffer, white, 16);
    Shader* first = shader(ShaderStage::Pixel, firstTargetPs, nullptr, 0, nullptr, 0, kTintedBuffers, 1);
    Shader* both = shader(ShaderStage::Pixel, twoTargetsPs, nullptr, 0, nullptr, 0, kTintedBuffers, 1);

    Texture2D* second = colourTarget();
    RenderTargetView* secondView = keep(m_device->createRenderTargetView(*second));
    RenderTargetView* targets[2] = {m_target, secondView};
    context().setRenderTargets(2, targets, nullptr);

    const Pixel cleared = {0, 0, 255, 255}, w = {255, 255, 255, 255};
    const float blue[4] = {0, 0, 1, 1};
    // The shader with one output comes again after the one with two, so writes to the second
    // target have to be switched off again and not only left off at the start.
    struct Case {
        const char* what;
        Shader* ps;
        Pixel secondTarget;
    } cases[] = {{"one output", first, cleared}, {"two outputs", both, w}, {"one output again", first, cleared}};
    std::vector<Pixel> pixels(kWidth * kHeight);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        context().clearRenderTargetView(*m_target, blue);
        context().clearRenderTargetView(*secondView, blue);
        bindHalf(m_vs, c.ps, nullptr, nullptr, tint);
        context().draw(3, 0);
        expectPixels({{2, 2, w}});
        ASSERT_TRUE(context().readTexture(*second, pixels.data()));
        // The pixel at 2, 2, inside the triangle. The back buffer is white there in all three
        // cases.
        const Pixel got = pixels[2 + 2 * kWidth];
        EXPECT_TRUE(got.r == c.secondTarget.r && got.g == c.secondTarget.g && got.b == c.secondTarget.b &&
                    got.a == c.secondTarget.a)
            << int(got.r) << " " << int(got.g) << " " << int(got.b) << " " << int(got.a);
    }
}

// Predicated draws run only when a draw counted before them passed a sample, whatever its
// colour writes; off again, every draw runs.
TEST_F(GlStateTest, PredicatedDrawsRunOnlyWhenTheCountedDrawsPassedASample)
{
    // The discard depends on the colour's alpha, so the same shader either passes samples or
    // passes none, according to the constant buffer.
    const char* const discardingPs = R"(#version 450
layout(location = 0) out vec4 o_colour;
layout(std140, binding = 15) uniform Colour { vec4 u_colour; };
void main()
{
    if (u_colour.a < 0.5)
        discard;
    o_colour = u_colour;
}
)";
    const float red[4] = {1, 0, 0, 1};
    bindConstant(red);
    Shader* discarding = shader(ShaderStage::Pixel, discardingPs, nullptr, 0, nullptr, 0, kTintedBuffers, 1);
    // With no colour written, the counted draw cannot be seen; samples that pass are counted all
    // the same.
    BlendDesc colourless;
    colourless.renderTarget[0].renderTargetWriteMask = 0;
    BlendState* noWrites = keep(m_device->createBlendState(colourless));
    // Alpha 1 keeps the pixels, alpha 0 is below 0.5 and drops them all.
    const float kept[4] = {0, 1, 0, 1}, dropped[4] = {0, 1, 0, 0};
    Buffer* redTint = buffer(BindConstantBuffer, red, 16);
    const Pixel r = {255, 0, 0, 255};
    // The third case has no passing sample but is not predicated, and must draw. The fourth
    // repeats the first to show that the earlier positive count is not kept.
    struct Case {
        const char* what;
        const float* counted; // the counted draw's colour: alpha 0 discards every pixel
        bool predicated;
        Pixel expected;
    } cases[] = {{"no sample passed", dropped, true, kGrey},
                 {"samples passed", kept, true, r},
                 {"no sample passed, not predicated", dropped, false, r},
                 {"no sample passed again", dropped, true, kGrey}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clear();
        bindHalf(m_vs, discarding, nullptr, nullptr, buffer(BindConstantBuffer, c.counted, 16));
        context().setBlendState(noWrites, nullptr, ~0u);
        // Only draws between begin and end count towards the predicate, so the counted draw must
        // lie inside the pair.
        context().beginPredicate();
        context().draw(3, 0);
        context().endPredicate();
        // Shows that the counted draw left no colour, so red later can only come from the
        // predicated draw.
        expectPixels({{2, 2, kGrey}});
        bindHalf(m_vs, m_ps, nullptr, nullptr, redTint);
        // Turns colour writes on again for the draw whose outcome is tested.
        context().setBlendState(nullptr, nullptr, ~0u);
        context().setPredicated(c.predicated);
        context().draw(3, 0);
        // Switched off before the next round; otherwise that round's counted draw would itself
        // depend on this result.
        context().setPredicated(false);
        expectPixels({{2, 2, c.expected}, {62, 30, kGrey}});
    }
}

// A refused description gives null rather than a state with some substitute value.
TEST_F(GlStateTest, StateDescriptionsTheDeviceRefusesMakeNoState)
{
    RasterizerDesc badFill;
    // Cast from 0, so the value is set whatever the enumerators are called; the comparison
    // function below is made in the same way.
    badFill.fillMode = FillMode(0);
    DepthStencilDesc badFunc;
    badFunc.depthFunc = ComparisonFunc(0);
    BlendDesc colourInAlpha;
    colourInAlpha.renderTarget[0].blendEnable = true;
    // A colour factor has no meaning for the alpha channel, and Direct3D 11 refuses it there.
    colourInAlpha.renderTarget[0].srcBlendAlpha = Blend::SrcColor;
    EXPECT_EQ(m_device->createRasterizerState(badFill), nullptr);
    EXPECT_EQ(m_device->createDepthStencilState(badFunc), nullptr);
    EXPECT_EQ(m_device->createBlendState(colourInAlpha), nullptr);
}

// The pass trace (KJ_GL_PASS_TRACE) on a device made while it is set.
class GlPassTraceTest : public GlDrawTest {
protected:
    // The variable must be set before the base SetUp makes the device and is removed right after,
    // so later devices are not traced. A skip returns only from the base SetUp, so it is removed
    // in that case too. The process id keeps parallel runs apart.
    void SetUp() override
    {
        m_path = testing::TempDir() + "kj-pass-trace-" + std::to_string(getpid()) + ".txt";
        setenv("KJ_GL_PASS_TRACE", m_path.c_str(), 1);
        GlDrawTest::SetUp();
        unsetenv("KJ_GL_PASS_TRACE");
    }
    void TearDown() override
    {
        // The device goes first, as it writes to the path, and only then is the trace deleted.
        GlDrawTest::TearDown();
        std::remove(m_path.c_str());
    }

    // The table's lines (no header), each split at its tabs.
    std::vector<std::vector<std::string>> table() const
    {
        // A file that is not there reads as empty text, and the row counts the tests assert then
        // fail.
        std::ifstream in(m_path);
        std::stringstream text;
        text << in.rdbuf();
        return kjtest::passTraceRows(text.str());
    }

    // The half triangle in white.
    void bindWhiteHalf()
    {
        // The pixel shader reads no resources, so the draws need nothing but vertices and the two
        // shaders.
        Shader* vs = shader(ShaderStage::Vertex, kTexturedVs, kTexturedInputs, 2);
        Shader* ps = shader(ShaderStage::Pixel, R"(#version 450
layout(location = 0) out vec4 o_colour;
void main() { o_colour = vec4(1.0); }
)");
        bindHalf(vs, ps, nullptr, nullptr, nullptr);
    }

    std::string m_path;
};

// Frames of other passes before the last leave the table as the last frame has it: each pass
// with its size, level, draws and clears and a time (the median of the frames alike).
TEST_F(GlPassTraceTest, TheTableIsTheLastFramesPassesWhateverTheFramesBefore)
{
    // Bound once for all frames; the loop changes only the render target.
    bindWhiteHalf();
    Texture2DDesc desc;
    desc.width = 16;
    desc.height = 8;
    desc.format = Format::R8G8B8A8Unorm;
    desc.bindFlags = BindRenderTarget | BindShaderResource;
    Texture2D* small = keep(m_device->createTexture2D(desc));
    RenderTargetView* smallTarget = keep(m_device->createRenderTargetView(*small));
    // Ends the frame that contains the clear from SetUp, so that clear is not counted in the
    // frames below.
    m_device->swapChain().present(0);

    // The last frame, 2 and 1, is the one the table has to show. The others differ in their number
    // of draws or have no small pass, and the third is the same as the last.
    struct Frame {
        uint32_t backBufferDraws, smallDraws;
    };
    // Draws into the back buffer (after a clear) and into the small target (none: no pass).
    const Frame frames[] = {{1, 0}, {3, 2}, {2, 1}, {5, 0}, {2, 1}};
    for (const Frame& f : frames) {
        // Binding the back buffer again begins its pass for the new frame, after the small target
        // may have been bound last.
        context().setRenderTargets(m_target, nullptr);
        clear();
        for (uint32_t i = 0; i < f.backBufferDraws; ++i)
            context().draw(3, 0);
        // With no draws the small target is not even bound, so that frame has a single pass.
        if (f.smallDraws) {
            context().setRenderTargets(smallTarget, nullptr);
            for (uint32_t i = 0; i < f.smallDraws; ++i)
                context().draw(3, 0);
        }
        // Ends the frame; the table is read after the last of these while the device is still
        // alive.
        m_device->swapChain().present(0);
    }

    const std::vector<std::vector<std::string>> lines = table();
    // Two rows, the back buffer's pass and the small target's, in the order in which they were
    // drawn.
    ASSERT_EQ(lines.size(), 2u);
    // Kept as text because the table's fields are compared as text.
    struct Expected {
        const char* width;
        const char* height;
        const char* draws;
        const char* clears;
    };
    const Expected expected[] = {{"64", "32", "2", "1"}, {"16", "8", "1", "0"}};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(lines[i].size(), 14u);
        // The first column numbers the passes from 0.
        EXPECT_EQ(lines[i][0], std::to_string(i));
        EXPECT_EQ(lines[i][2], expected[i].width);
        EXPECT_EQ(lines[i][3], expected[i].height);
        EXPECT_EQ(lines[i][4], "0");
        EXPECT_EQ(lines[i][7], expected[i].draws);
        EXPECT_EQ(lines[i][8], expected[i].clears);
        // The time depends on the machine, so only its being a number from 0 to below a minute is
        // checked.
        const double ms = std::stod(lines[i][9]);
        EXPECT_GE(ms, 0.0);
        EXPECT_LT(ms, 60000.0);
        // Each draw covers the half triangle's pixels: 3 vertices, none without a sample.
        const uint64_t draws = std::stoull(expected[i].draws);
        // A dash stands there in place of a number, and std::stoull would throw on it.
        if (lines[i][10] != "-") {
            // Two draws of the half triangle are at least 6 vertices. Only a lower bound is asked
            // for.
            EXPECT_GE(std::stoull(lines[i][10]), 3 * draws);
            EXPECT_GE(std::stoull(lines[i][11]), std::stoull(lines[i][12]));
        }
        EXPECT_GT(std::stoull(lines[i][12]), 0u);
        // Every draw of this test touches pixels of its target, so none may be counted as having
        // passed no sample.
        EXPECT_EQ(lines[i][13], "0");
    }
}

// The draws that pass no sample are counted apart: one inside the target, one wholly outside it.
TEST_F(GlPassTraceTest, DrawsThatPassNoSampleAreCounted)
{
    bindWhiteHalf();
    // All corners have x and y of 2 or more while the visible range ends at 1, so nothing of it
    // reaches the target.
    const TexturedVertex outside[3] = {{2, 2, 0, 0}, {3, 2, 0, 0}, {2, 3, 0, 0}};
    Buffer* away = buffer(BindVertexBuffer, outside, sizeof(outside));
    const uint32_t stride = sizeof(TexturedVertex), offset = 0;
    // Closes the frame begun in SetUp, so the traced frame has just the two draws below.
    m_device->swapChain().present(0);
    context().setRenderTargets(m_target, nullptr);
    context().draw(3, 0);
    context().setVertexBuffers(0, 1, &away, &stride, &offset);
    context().draw(3, 0);
    m_device->swapChain().present(0);
    const std::vector<std::vector<std::string>> lines = table();
    // Both draws go to the same target, so they share one pass and one row.
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].size(), 14u);
    // The draw outside the target still counts as a draw; it is only listed a second time in the
    // last column.
    EXPECT_EQ(lines[0][7], "2");
    EXPECT_EQ(lines[0][13], "1");
    if (lines[0][10] != "-") {
        // Three vertices from each draw: the one that passes no sample is included.
        EXPECT_GE(std::stoull(lines[0][10]), 6u);
    }
}

} // namespace
