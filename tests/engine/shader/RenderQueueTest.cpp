// Render queues on the null device: what a queue binds, the per-item uniform block read back from
// the device buffer, the texture bound per item, render states applied only on an effect change,
// emptying after a draw, submission through a target and the depth order; on the OpenGL device,
// where an item's matrices put it in the picture.
#include "QuadDrawFixture.h"

#include "engine/gpu/null/NullDevice.h"
#include "engine/render/Camera.h"
#include "engine/render/GpuBufferD3D11.h"
#include "engine/render/RenderQueue.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using kj::ShaderProgramD3D11;

// The position is scaled by the colour's red as well, so the vertex stage reads u_colorMod too.
// Scaling x, y, z and w by one positive factor leaves the projected point where it was, and white
// gives a factor of 1, so only a red of 0 would collapse the quad. The matrix stands on the left
// of mul, with the position as a column.
const char* const kQueueVertex = R"(uniformbuffer RenderQueueUniforms;
struct VsIn { float3 position : SV_Position; float2 uv : TEXCOORD0; };
struct VsOut { float4 position : SV_Position; float2 uv : TEXCOORD0; };
VsOut main(VsIn input)
{
    VsOut output;
    output.position = mul(u_mvpMatrix, float4(input.position, 1)) * u_colorMod.x;
    output.uv = input.uv * u_tex0ScaleOffset.xy + u_tex0ScaleOffset.zw;
    return output;
}
)";

// The two reference lines at the top name the registered records whose fields supply u_colorMod
// and u_textureMain; the last test checks those names. Point filtering keeps the texels unmixed,
// so a pixel away from the quad's middle shows one texel times the item's colour.
const char* const kQueuePixel = R"(uniformbuffer RenderQueueUniforms;
resourcebuffer RenderQueueTextures;
SamplerState nearest
{
    Filter = MIN_MAG_MIP_POINT;
};
float4 main(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_Target0
{
    return u_textureMain.Sample(nearest, uv) * u_colorMod;
}
)";

// The offset goes into the matrix's last row: z ends up in element (3, 2), which the depth tests
// further down read and overwrite. An offset of zero gives the same matrix as a default one.
kj::Matrix44 translation(float x, float y, float z)
{
    kj::Matrix44 m;
    m.translation({x, y, z});
    return m;
}

// Applies a first and then b, so product(model, view) takes a point from model to world to view.
// The arguments read in the order of application, while premultiply is called on the later matrix;
// swapping them would give a different matrix for anything but commuting pairs.
kj::Matrix44 product(const kj::Matrix44& a, const kj::Matrix44& b)
{
    kj::Matrix44 out;
    b.premultiply(out, a);
    return out;
}

// Compares with a tolerance because the expected products are recomputed in the tests, perhaps in
// another order of multiplication than the queue's, and float rounding may differ in the last
// digits.
void expectMatrix(const kj::Matrix44& got, const kj::Matrix44& expected)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(got.a[i], expected.a[i], 1e-5f) << "element " << i;
}

// Gives a test its own null device, one shader program shared by two effects, two textures and an
// empty queue. Nothing is rasterized here: tests look at the device's call counters, at its bound
// views and at the contents of the uniform buffer. As that buffer and texture slot 0 are reused
// from item to item, only the last item drawn can be inspected afterwards.
class RenderQueueDraw : public testing::Test {
protected:
    void SetUp() override
    {
        // The factory has to be in place before initialize, which brings the renderer up on the
        // device that the factory returns.
        RendererD3D11::setDeviceFactory([](int32_t width, int32_t height, const char**) -> kj::gpu::Device* {
            return kj::gpu::createNullDevice(uint32_t(width), uint32_t(height));
        });
        // A null return means success. The 64 by 32 target has the aspect ratio of 2 that the
        // projection below uses.
        ASSERT_EQ(RendererD3D11::initialize({64, 32}, 0, 1), nullptr);
        // The cache gets a root in the test's temporary directory. The file written there holds
        // only a placeholder word; the shader text itself goes in through quadEntry.
        const std::string root = m_dir.file("effects");
        std::filesystem::create_directories(root + "/Effects");
        kjtest::writeFile(root + "/Effects/Quad.kjfx", "effect");
        kj::ShaderCacheD3D11 cache(kj::String(root.c_str()));
        // Standard error is captured while the program is built, so compiler messages appear only
        // as part of a failure report.
        kjtest::StderrCapture capture;
        try {
            program = RendererD3D11::createShaderProgram(kjtest::quadEntry("main_vs", kj::ShaderType::Vertex, kQueueVertex),
                                                         kjtest::quadEntry("main_ps", kj::ShaderType::Pixel, kQueuePixel),
                                                         kj::Array<kj::String>(), cache);
            capture.take();
        } catch (const kj::Exception& error) {
            // FAIL returns from SetUp, leaving effects, quad and queue null. The test body is then
            // skipped by googletest, but TearDown still runs and has to cope with these null
            // members.
            FAIL() << error.what() << "\n" << capture.take();
        }
        // The effects differ in fill mode only. Their blend states come from one description, yet
        // the state test expects a blend call on every effect change too. The depth/stencil state
        // is null in both, so they bring none of their own.
        kj::RasterizerStateDesc wire;
        wire.fillMode = kj::FillMode::WIREFRAME;
        kj::BlendStateDesc blend;
        effectA = std::make_unique<kj::RenderEffect>("A", program, RendererD3D11::createRasterizerState({}), nullptr,
                                                     RendererD3D11::createBlendState(blend));
        effectB = std::make_unique<kj::RenderEffect>("B", program, RendererD3D11::createRasterizerState(wire), nullptr,
                                                     RendererD3D11::createBlendState(blend));
        quad = kjtest::makeQuad(false);
        // Two textures with the same contents are enough, since tests tell them apart by the
        // address of the bound view. The scale of 1 and offset of 0 map the sub-texture onto the
        // whole texture.
        for (int i = 0; i < 2; ++i) {
            textures.push_back(makeTexture());
            subTextures.push_back(std::make_unique<kj::SubTexture2D>(textures.back().get(), "t", 2, 2,
                                                                     kj::Vector4<float>{1, 1, 0, 0}));
        }
        queue = std::make_unique<RenderQueue>();
        // View and projection are both different from identity, so a product taken in the wrong
        // order, or one that leaves out a factor, shows up in the uniform block.
        view = translation(0, 0, -5);
        projection.perspective(60.0f, 2.0f, 1.0f, 100.0f);
    }
    void TearDown() override
    {
        // Whatever was made through the renderer goes before RendererD3D11::release() takes the
        // device down. Sub-textures are cleared ahead of the textures because they were built from
        // raw pointers to them.
        queue.reset();
        effectA.reset();
        effectB.reset();
        subTextures.clear();
        textures.clear();
        quad = nullptr;
        program = nullptr;
        RendererD3D11::release();
    }

    std::unique_ptr<kjtest::QuadTexture> makeTexture()
    {
        // Two by two texels of four bytes make 16 bytes, with a row pitch of 8. An immutable
        // texture must get its contents at creation, hence the data, though its values do not
        // matter as nothing samples them.
        const uint8_t texels[16] = {};
        kj::gpu::Texture2DDesc desc;
        desc.width = desc.height = 2;
        desc.format = kj::gpu::Format::R8G8B8A8Unorm;
        desc.usage = kj::gpu::Usage::Immutable;
        desc.bindFlags = kj::gpu::BindShaderResource;
        const kj::gpu::SubresourceData data{texels, 8};
        kj::gpu::Device& device = *RendererD3D11::device();
        kj::gpu::Texture2D* made = device.createTexture2D(desc, &data);
        kj::gpu::TextureView* textureView = device.createTextureView(*made);
        // Gives back the reference from creation once the view exists; only the view is handed on
        // to the QuadTexture.
        made->release();
        return std::make_unique<kjtest::QuadTexture>(textureView);
    }

    // Queues an item as a submitter does; texture -1: none.
    void add(kj::RenderEffect* effect, int texture, const kj::Matrix44& model, uint32_t colour)
    {
        RenderQueueDrawState state;
        state.effect = effect;
        state.subTexture = texture < 0 ? nullptr : subTextures[size_t(texture)].get();
        state.modelMatrix = &model;
        // The target and the tint it points to live only for this statement and this call. That is
        // enough because submit reads the tint and copies the model matrix into the item at once.
        // Six indices starting at 0 are the quad's two triangles.
        RenderQueueTarget(queue.get(), &colour).submit(quad.get(), 0, 6, state);
    }

    // The uniform block as the device buffer holds it.
    RenderQueueUniforms deviceUniforms()
    {
        // uniformCell leads through two dereferences to the renderer's uniform buffer object; the
        // cast reaches the device buffer inside it, so what is read is what was uploaded and not a
        // copy on the CPU side.
        auto& buffer = static_cast<kj::UniformBufferD3D11&>(**queue->uniformCell);
        RenderQueueUniforms block;
        EXPECT_TRUE(RendererD3D11::device()->immediateContext().readBuffer(*buffer.buffer, &block, 0, sizeof(block)));
        return block;
    }

    // Returns a reference to running counters. A test that wants the calls of one draw copies the
    // struct first and subtracts.
    const kj::gpu::NullDrawStats& stats() { return kj::gpu::nullDrawStats(*RendererD3D11::device()); }
    // Slot 0 of the pixel stage is the one the RenderQueueTextures record gives for u_textureMain.
    kj::gpu::View* boundPixelTexture() { return stats().resources[size_t(kj::gpu::ShaderStage::Pixel)][0]; }

    kjtest::TempDir m_dir;
    kj::SharedPtr<kj::ShaderProgram> program;
    std::unique_ptr<kj::RenderEffect> effectA, effectB;
    kj::SharedPtr<kj::GeometryBase> quad;
    std::vector<std::unique_ptr<kjtest::QuadTexture>> textures;
    std::vector<std::unique_ptr<kj::SubTexture2D>> subTextures;
    std::unique_ptr<RenderQueue> queue;
    kj::Matrix44 view, projection;
};

// An empty draw has to leave the device alone altogether: no draw call, no constant buffer call,
// and as many bound uniform buffers as before.
TEST_F(RenderQueueDraw, EmptyQueueBindsAndDrawsNothing)
{
    const kj::gpu::NullDrawStats before = stats();
    const int32_t bound = RendererD3D11::state()->boundUniformBuffers.count();
    queue->draw(&view, &projection);
    EXPECT_EQ(stats().draws, before.draws);
    EXPECT_EQ(stats().constantBufferCalls, before.constantBufferCalls);
    EXPECT_EQ(RendererD3D11::state()->boundUniformBuffers.count(), bound);
}

TEST_F(RenderQueueDraw, StatesAreAppliedOnlyWhenTheEffectChanges)
{
    struct Case {
        // One letter stands for one item, naming its effect. "ABA" needs 3 applications, not 2,
        // because what counts is a change between neighbours and the queue does not group items by
        // effect. "AA" follows a draw that ended in A and still needs 1, so the effect is not
        // remembered from one draw to the next.
        const char* effects;
        int32_t applications;
    } cases[] = {{"A", 1}, {"AA", 1}, {"ABA", 3}, {"AABB", 2}, {"BBBA", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.effects);
        const int32_t n = int32_t(std::strlen(c.effects));
        for (int32_t i = 0; i < n; ++i)
            add(c.effects[i] == 'A' ? effectA.get() : effectB.get(), 0, kj::Matrix44(), 0xFFFFFFFFu);
        // Copied after queueing, so the differences below cover the draw alone.
        const kj::gpu::NullDrawStats before = stats();
        queue->draw(&view, &projection);
        // Items sharing an effect are not merged: "BBBA" gives 4 draw calls but only 2 state
        // applications.
        EXPECT_EQ(stats().draws - before.draws, n);
        EXPECT_EQ(stats().rasterizerStateCalls - before.rasterizerStateCalls, c.applications);
        EXPECT_EQ(stats().blendStateCalls - before.blendStateCalls, c.applications);
        EXPECT_EQ(stats().lastCount, 6u);
    }
}

TEST_F(RenderQueueDraw, EachItemWritesItsOwnUniformBlockAndTexture)
{
    struct Item {
        kj::Matrix44 model;
        uint32_t colour;
        int texture;
    };
    // The colours are written as bytes in memory order, red first, and copied into words, so the
    // test does not depend on the machine's byte order. Dividing by 255 gives the floats expected
    // below: 128 becomes 0.50196, and 51, 102 and 204 become 0.2, 0.4 and 0.8.
    const uint8_t orange[4] = {255, 128, 0, 255}, dim[4] = {0, 51, 102, 204};
    uint32_t orangeWord, dimWord;
    std::memcpy(&orangeWord, orange, 4);
    std::memcpy(&dimWord, dim, 4);
    // Neighbouring items differ in matrix, colour and texture. The third goes back to the first
    // one's colour and texture, so values left over from the second would be noticed.
    const Item items[] = {{translation(1, 2, 3), orangeWord, 0}, {translation(-4, 0, 0.5f), dimWord, 1},
                          {translation(0, 0, 0), orangeWord, 0}};
    const kj::Vector4<float> colours[] = {{1.0f, 0.50196f, 0.0f, 1.0f}, {0.0f, 0.2f, 0.4f, 0.8f},
                                          {1.0f, 0.50196f, 0.0f, 1.0f}};
    // The order is view, projection, then the depth range matrix last. The queue has to fold that
    // last factor into both the view-projection and the model-view-projection matrix, but not into
    // the model-view one.
    const kj::Matrix44 viewProjection = product(product(view, projection), depthRangeMatrix());
    // Drawing the first k + 1 items leaves item k's block and texture on the device.
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        // Drawing empties the queue, so each round submits its items anew: one item, then two,
        // then three.
        for (int i = 0; i <= k; ++i)
            add(effectA.get(), items[i].texture, items[i].model, items[i].colour);
        queue->draw(&view, &projection);
        const RenderQueueUniforms block = deviceUniforms();
        expectMatrix(block.modelMatrix, items[k].model);
        expectMatrix(block.modelViewMatrix, product(items[k].model, view));
        expectMatrix(block.modelViewProjectionMatrix, product(items[k].model, viewProjection));
        expectMatrix(block.viewProjectionMatrix, viewProjection);
        // This comes from the sub-texture's own scale and offset, which are 1 and 0 for both
        // textures.
        EXPECT_EQ(block.textureMainScaleOffset, (kj::Vector4<float>{1, 1, 0, 0}));
        EXPECT_NEAR(block.colorModulation.x, colours[k].x, 1e-5f);
        EXPECT_NEAR(block.colorModulation.y, colours[k].y, 1e-5f);
        EXPECT_NEAR(block.colorModulation.z, colours[k].z, 1e-5f);
        EXPECT_NEAR(block.colorModulation.w, colours[k].w, 1e-5f);
        EXPECT_EQ(boundPixelTexture(), textures[size_t(items[k].texture)]->view);
    }
}

// A draw whose first item has no texture binds none, not the last texture of the draw before
// (which may have been freed since).
TEST_F(RenderQueueDraw, AFirstItemWithoutATextureBindsNoneOfTheDrawBefore)
{
    add(effectA.get(), 1, kj::Matrix44(), 0xFFFFFFFFu);
    queue->draw(&view, &projection);
    ASSERT_EQ(boundPixelTexture(), textures[1]->view);
    // The item without a texture comes first and a textured one follows, so the queue has to go
    // from none to texture 0 within a single draw, and both items must be drawn.
    add(effectA.get(), -1, kj::Matrix44(), 0xFFFFFFFFu);
    add(effectA.get(), 0, kj::Matrix44(), 0xFFFFFFFFu);
    const int32_t draws = stats().draws;
    queue->draw(&view, &projection);
    ASSERT_EQ(stats().draws, draws + 2);
    EXPECT_EQ(boundPixelTexture(), textures[0]->view);
    add(effectA.get(), -1, kj::Matrix44(), 0xFFFFFFFFu);
    queue->draw(&view, &projection);
    // Neither texture of the earlier draws may remain. The checks leave open what slot 0 holds
    // instead.
    EXPECT_NE(boundPixelTexture(), textures[0]->view);
    EXPECT_NE(boundPixelTexture(), textures[1]->view);
}

// A queue is meant to be refilled and drawn again, so drawing resets both counts to 0 but keeps
// the arrays' capacity, which spares the next filling its allocations. The uniform buffer bound
// for the draw is taken off the renderer's list again; without that the list would grow with each
// draw.
TEST_F(RenderQueueDraw, DrawingEmptiesTheQueueAndUnbindsButKeepsTheStorage)
{
    const int32_t bound = RendererD3D11::state()->boundUniformBuffers.count();
    for (int i = 0; i < 5; ++i)
        add(effectA.get(), 0, kj::Matrix44(), 0xFFFFFFFFu);
    const int32_t itemCapacity = queue->items.capacity(), orderCapacity = queue->order.capacity();
    queue->draw(&view, &projection);
    EXPECT_EQ(queue->items.count(), 0);
    EXPECT_EQ(queue->order.count(), 0);
    EXPECT_EQ(queue->items.capacity(), itemCapacity);
    EXPECT_EQ(queue->order.capacity(), orderCapacity);
    EXPECT_EQ(RendererD3D11::state()->boundUniformBuffers.count(), bound);
    const int32_t draws = stats().draws;
    // A second draw without new submissions must add no draw call, which shows that no item
    // outlives its draw.
    queue->draw(&view, &projection);
    EXPECT_EQ(stats().draws, draws);
}

TEST_F(RenderQueueDraw, ItemsAreDrawnInTheOrderArraysSequence)
{
    add(effectA.get(), 0, translation(0, 0, 1), 0xFFFFFFFFu);
    add(effectA.get(), 1, translation(0, 0, 2), 0xFFFFFFFFu);
    // The order array holds indices into items, and only these are swapped. Item 0 is now drawn
    // last, so its matrix with z 1 and its texture 0 are what the device is left with.
    std::swap(queue->order[0], queue->order[1]);
    queue->draw(&view, &projection);
    expectMatrix(deviceUniforms().modelMatrix, translation(0, 0, 1));
    EXPECT_EQ(boundPixelTexture(), textures[0]->view);
}

// On the OpenGL device: an item's model matrix and the camera place the quad in the picture.
class RenderQueuePixels : public kjtest::QuadDrawTest {};

TEST_F(RenderQueuePixels, TheModelMatrixAndCameraPlaceTheItem)
{
    if (!program)
        return;
    const std::string root = m_dir.file("queue");
    std::filesystem::create_directories(root + "/Effects");
    kjtest::writeFile(root + "/Effects/Quad.kjfx", "effect");
    kj::ShaderCacheD3D11 cache(kj::String(root.c_str()));
    kj::SharedPtr<kj::ShaderProgram> queueProgram;
    try {
        queueProgram = RendererD3D11::createShaderProgram(
            kjtest::quadEntry("main_vs", kj::ShaderType::Vertex, kQueueVertex),
            kjtest::quadEntry("main_ps", kj::ShaderType::Pixel, kQueuePixel), kj::Array<kj::String>(), cache);
        // Called inside the try so that an error raised while pending device work is carried out
        // is reported here with the captured output, instead of surfacing at the draw.
        RendererD3D11::device()->realizePending();
    } catch (const kj::Exception& error) {
        FAIL() << error.what() << "\n" << capture.take();
    }
    // Culling and the depth test are off, so neither winding nor depth buffer contents can hide
    // the quad; its position alone decides which pixels change.
    kj::RasterizerStateDesc noCull;
    noCull.cullMode = kj::CullMode::NONE;
    kj::DepthStencilStateDesc depthOff;
    depthOff.depthEnable = false;
    kj::RenderEffect effect("Queue", queueProgram, RendererD3D11::createRasterizerState(noCull),
                            RendererD3D11::createDepthStencilState(depthOff), nullptr);
    const kj::SubTexture2D sub(texture.get(), "colors", 2, 2, {1, 1, 0, 0});
    {
        // The inner scope ends the queue's life before the picture is read back.
        RenderQueue queue;
        const uint32_t white = 0xFFFFFFFFu;
        // A quarter of the quad's size (clip x -0.1875..0.1875), moved half a clip unit right.
        kj::Matrix44 scale, move, model;
        scale.scale({0.25f, 0.25f, 1});
        move.translation({0.5f, 0, 0});
        // Scales first and moves second, which centres the quad at clip x 0.5. The other way round
        // the offset would shrink too, to 0.5 * 0.25 = 0.125.
        move.premultiply(model, scale);
        RenderQueueDrawState state;
        state.effect = &effect;
        state.subTexture = &sub;
        state.modelMatrix = &model;
        RenderQueueTarget(&queue, &white).submit(frontQuad.get(), 0, 6, state);
        // Two units back from an orthographic box of -1..1: clip x and y are world x and y.
        kj::Matrix44 view, projection;
        view.translation({0, 0, -2});
        // With the view two units back, the world plane z = 0 lies midway between the near
        // distance 1 and the far distance 3, so it is not clipped.
        projection.orthographic(-1, 1, -1, 1, 1, 3);
        // The quad's centre lands at clip x 0.5, which is column (0.5 + 1) * 32 = 48. Column 45 is
        // therefore in its left half and 51 in its right half, and column 32, the centre of an
        // unmoved quad, must be left untouched.
        queue.draw(&view, &projection);
    }
    // Clip x 0.3125..0.6875 is pixel x 42..54 of 64; the unmoved place stays background.
    expectPixels({{45, 14, kRed}, {51, 17, kWhite}, {32, 16, kBackground}, {16, 16, kBackground}});
}

TEST(RenderQueueItems, NewItemDefaultsAndSubmissionTakeTheTintAtThatMoment)
{
    RendererD3D11::setDeviceFactory([](int32_t width, int32_t height, const char**) -> kj::gpu::Device* {
        return kj::gpu::createNullDevice(uint32_t(width), uint32_t(height));
    });
    ASSERT_EQ(RendererD3D11::initialize({16, 16}, 0, 1), nullptr);
    {
        // A queue creates its uniform buffer through the renderer, so it is made after initialize
        // and this scope destroys it before release.
        RenderQueue queue;
        // allocItem only reserves an item and returns its index. It does not enter it in the order
        // array, so such an item would not be drawn until its index is appended.
        const int32_t index = queue.allocItem();
        EXPECT_EQ(index, 0);
        EXPECT_EQ(queue.order.count(), 0);
        EXPECT_EQ(queue.items[0].colour, 0xFFFFFFFFu);
        EXPECT_EQ(queue.items[0].textureScaleOffset, (kj::Vector4<float>{0, 0, 0, 0}));
        EXPECT_EQ(queue.items[0].modelMatrix, kj::Matrix44());
        // Four matrices of 64 bytes and two four-float vectors of 16 make 288.
        EXPECT_EQ((**queue.uniformCell).size, 288);

        uint32_t tint = 0x11223344u;
        auto target = kj::makeShared<RenderQueueTarget>(&queue, &tint);
        kj::Matrix44 model = translation(1, 2, 3);
        RenderQueueDrawState state;
        state.modelMatrix = &model;
        // This colour must be ignored: the item takes the tint that the target points to,
        // 0x11223344.
        state.colour = 0xFF0000FFu;
        target->submit(nullptr, 6, 12, state);
        // Tint and matrix are changed after the submission to show that the item holds the values
        // of that moment and not pointers to the caller's variables.
        tint = 0x55667788u;
        model = translation(9, 9, 9);
        ASSERT_EQ(queue.order.count(), 1);
        // Reached through the order array because the item allocated above sits in items without
        // being queued.
        const RenderQueueItem& item = queue.items[queue.order[0]];
        EXPECT_EQ(item.colour, 0x11223344u);
        EXPECT_EQ(item.modelMatrix, translation(1, 2, 3));
        EXPECT_EQ(item.firstIndex, 6);
        EXPECT_EQ(item.indexCount, 12);
        // A submission without a sub-texture gets the neutral scale 1 and offset 0, not the zeros
        // of a fresh item.
        EXPECT_EQ(item.textureScaleOffset, (kj::Vector4<float>{1, 1, 0, 0}));
    }
    RendererD3D11::release();
}

TEST(RenderQueueItems, DepthOrderSortsByTheModelMatrixZ)
{
    RenderQueueItem items[4];
    const float z[4] = {5, -1, 3, 3};
    for (int i = 0; i < 4; ++i)
        items[i].modelMatrix.translation({0, 0, z[i]});
    // compareDepth gets only two indices and looks the items up through this shared pointer, so it
    // must be set before any comparison.
    RenderQueue::sortItems() = items;
    // Item 3 is left out because its depth equals that of item 2, and std::sort promises no order
    // among equals. The depths 5, -1 and 3 sort to the indices 1, 2, 0.
    int32_t order[3] = {0, 1, 2};
    std::sort(order, order + 3, [](int32_t a, int32_t b) { return RenderQueue::compareDepth(a, b) < 0; });
    EXPECT_EQ(order[0], 1);
    EXPECT_EQ(order[1], 2);
    EXPECT_EQ(order[2], 0);
    EXPECT_EQ(RenderQueue::compareDepth(2, 3), 0);
    EXPECT_EQ(RenderQueue::compareDepth(0, 1), 1);
    items[3].modelMatrix(3, 2) = std::nanf("");
    // With not-a-number on either side the result is -1, so both items claim to come first.
    EXPECT_EQ(RenderQueue::compareDepth(3, 1), -1);
    EXPECT_EQ(RenderQueue::compareDepth(1, 3), -1);
}

// Items whose depth is not a number make compareDepth no order at all (smaller than everything
// both ways), which std::sort may run out of the list on; sortByDepth puts them first.
TEST(RenderQueueItems, SortByDepthPutsNotANumberFirstAndTheRestAscending)
{
    RenderQueue queue;
    constexpr int32_t kCount = 64;
    for (int32_t i = 0; i < kCount; ++i) {
        const int32_t index = queue.allocItem();
        queue.order.append(index);
        // Numbers go to the indices divisible by 3 and fall as the index rises: 64, 61, 58 and so
        // on down to 1. That makes 22 distinct numbers in descending order, scattered among 42
        // that are not numbers, so the sort has to move both kinds.
        const float z = i % 3 == 0 ? float(kCount - i) : std::nanf("");
        queue.items[index].modelMatrix.translation({0, 0, z});
    }
    queue.sortByDepth();
    ASSERT_EQ(queue.order.count(), kCount);
    // Together with the count and the range checks this proves that the order is still a
    // permutation: no index is lost, doubled or invented.
    std::vector<bool> seen(kCount, false);
    float last = -1.0f;
    bool numbers = false;
    for (int32_t index : queue.order) {
        ASSERT_GE(index, 0);
        ASSERT_LT(index, kCount);
        EXPECT_FALSE(seen[size_t(index)]);
        seen[size_t(index)] = true;
        const float z = queue.items[index].modelMatrix(3, 2);
        if (std::isnan(z)) {
            EXPECT_FALSE(numbers) << "not-a-number depths come before every number";
            continue;
        }
        numbers = true;
        // A strict comparison is right because the numbers are all different, and the starting
        // value of -1 is below the smallest of them, 1.
        EXPECT_GT(z, last);
        last = z;
    }
}

TEST(RenderQueueRecords, UniformAndTextureRecordsNameTheirShaderVariables)
{
    const kj::RTTITypeClass* type = kj::typeOf<RenderQueueUniforms>();
    // The lookup by name must give the same type object as the C++ type, since a shader refers to
    // the record by its name only.
    EXPECT_EQ(kj::findTypeByName("RenderQueueUniforms"), type);
    EXPECT_EQ(type->size, 288u);
    const char* names[] = {"u_mMatrix", "u_mvMatrix", "u_mvpMatrix", "u_vpMatrix", "u_tex0ScaleOffset", "u_colorMod"};
    // These offsets are the layout the shader reads: four matrices 64 bytes apart, then two
    // vectors of 16 bytes, ending at 272 + 16 = 288. Reordering the struct's fields would shift
    // them.
    const uint32_t offsets[] = {0, 64, 128, 192, 256, 272};
    ASSERT_EQ(type->fields().count(), 6);
    for (int32_t i = 0; i < 6; ++i) {
        const kj::RTTIField& field = type->fields()[i];
        EXPECT_EQ(field.offset, offsets[i]);
        const kj::ReflectUniform* uniform = field.findAttrib<kj::ReflectUniform>();
        ASSERT_NE(uniform, nullptr);
        EXPECT_EQ(uniform->name, names[i]);
    }
    const kj::RTTITypeClass* textures = kj::typeOf<RenderQueueTextures>();
    EXPECT_EQ(kj::findTypeByName("RenderQueueTextures"), textures);
    ASSERT_EQ(textures->fields().count(), 1);
    const kj::ReflectResource* resource = textures->fields()[0].findAttrib<kj::ReflectResource>();
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->name, "u_textureMain");
    // The value is the texture slot that boundPixelTexture looks at.
    EXPECT_EQ(resource->value, 0);
}

} // namespace
