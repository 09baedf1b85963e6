// The terrain bakes: how splat lists are cut into batches and quads (null device), and the
// large-scale occlusion bake of a small height field with two occlusion splats drawn on OpenGL
// (llvmpipe), compared with the kept reference picture.
#include "GameGraphicsFixture.h"
#include "MeshRendererFixture.h"
#include "ReferenceImage.h"

#include "engine/render/FrameBuffer.h"
#include "engine/render/TextureData.h"
#include "engine/render/TextureD3D11.h"
#include "renderer/TerrainBake.h"
#include "world/render/WorldUniforms.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// An RGBA texture of size x size texels from texel(x, y).
template <class F>
kj::Texture2D* makeTexture(const char* name, int32_t size, F texel)
{
    // CreateMemory with a null pointer makes the data bring its own buffer, which the loops below
    // fill row by row.
    kj::TextureData data(size, size, 1, TexFormat::R8G8B8A8, TextureDataPolicy::CreateMemory, nullptr, false);
    auto* bytes = static_cast<uint8_t*>(data.data);
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x) {
            // The value is copied in memory order, so on a little-endian machine its lowest byte
            // is red and its highest alpha. At size 32, texel (3, 2) starts at byte (2 * 32 + 3) *
            // 4 = 268.
            const uint32_t value = texel(x, y);
            std::memcpy(bytes + (size_t(y) * size_t(size) + size_t(x)) * 4, &value, 4);
        }
    // The caller owns the returned pointer: the tests put it into a unique_ptr or hand it to the
    // resource registry in a SharedPtr.
    return RendererD3D11::createTexture2D(kj::String(name), int32_t(kj::FilterMode::Bilinear), data, false);
}

using SplatCountTest = renderertest::MeshRendererTest;

// Two records make one quad, and the cases put the batch limit at 262144 records. Each count is
// drawn on the null device, so what is checked is the returned arithmetic and the uniforms left
// behind.
TEST_F(SplatCountTest, SplatListsAreCutIntoBatchesOfWholeQuads)
{
    renderertest::registerStandInEffect("Render_AoSplat");
    kj::RenderEffect& effect = *kj::getResource<kj::RenderEffect>("Render_AoSplat").get();
    std::unique_ptr<kj::Texture2D> brush(makeTexture("Brush", 4, [](int32_t, int32_t) { return 0xFFFFFFFFu; }));
    ASSERT_NE(brush, nullptr);
    // The world's width and depth given here come back as 1/512 and 1/256 in the uniforms checked
    // at the end.
    m_renderer->init(&m_config, kj::String("Marsh"), 512.0f, 256.0f, 100.0f);

    struct Case {
        int32_t records;
        int32_t batches;
        int32_t quads;
    };
    // 262145 records need a second batch for the one left over, yet it holds no whole quad, so the
    // quads stay at 131072. With 262147 the second batch has three records and adds one quad.
    const Case cases[] = {{2, 1, 1}, {5, 1, 2}, {262144, 1, 131072}, {262145, 2, 131072}, {262147, 2, 131073}};
    for (const Case& c : cases) {
        kj::Array<kj::Vector4<float>> records;
        records.resize(c.records);
        const SplatDrawCount drawn = drawSplatMap(*m_renderer, records, effect, *brush);
        EXPECT_EQ(drawn.batches, c.batches) << c.records;
        EXPECT_EQ(drawn.quads, c.quads) << c.records;
        // The quad buffer has its full capacity even after the first case's single quad, so its
        // size does not follow the record count.
        EXPECT_EQ(m_renderer->quadCapacity(), kSplatQuadCapacity);
    }
    // The brush's size and the world's reciprocal size are published for the splat shader.
    const auto* sizes = static_cast<const TextureUniforms*>(
        (*m_renderer->uniformBuffer(*kj::typeOf<TextureUniforms>()))->map(0, 16));
    ASSERT_NE(sizes, nullptr);
    EXPECT_EQ(sizes->texSize, kj::Vector2<float>(4.0f, 4.0f));
    EXPECT_EQ(sizes->invTexSize, kj::Vector2<float>(1.0f / 512.0f, 1.0f / 256.0f));
    (*m_renderer->uniformBuffer(*kj::typeOf<TextureUniforms>()))->unmap(0, 16);
}

// An empty list is a normal case and stays silent, while a single record, half a splat, is
// reported. Both must return before the renderer's quads are built, which the capacity of -1
// shows.
TEST_F(SplatCountTest, TooFewRecordsDrawNothing)
{
    renderertest::registerStandInEffect("Render_AoSplat");
    kj::RenderEffect& effect = *kj::getResource<kj::RenderEffect>("Render_AoSplat").get();
    std::unique_ptr<kj::Texture2D> brush(makeTexture("Brush", 4, [](int32_t, int32_t) { return 0xFFFFFFFFu; }));
    struct Case {
        int32_t records;
        std::string log;
    };
    const Case cases[] = {{0, ""}, {1, "Too few data points (1) in draw splat map!\n"}};
    for (const Case& c : cases) {
        kj::Array<kj::Vector4<float>> records;
        records.resize(c.records);
        // A new capture for each case keeps one case's log out of the next comparison.
        kjtest::StderrCapture capture;
        const SplatDrawCount drawn = drawSplatMap(*m_renderer, records, effect, *brush);
        EXPECT_EQ(capture.take(), c.log);
        EXPECT_EQ(drawn.batches, 0);
        EXPECT_EQ(m_renderer->quadCapacity(), -1) << "nothing was bound or built";
    }
}

// The list alternates between brushes, so drawing it as it stands would take four runs; sorting
// brings that down to two. Splats of one brush must keep their relative order, as the sort has to
// be stable for the expected sequence.
TEST_F(SplatCountTest, SplatListsAreSortedByBrushAndDrawnOneRunPerBrush)
{
    renderertest::registerStandInEffect("Render_CoverSplat");
    std::unique_ptr<kj::Texture2D> a(makeTexture("Brush-A", 4, [](int32_t, int32_t) { return 0xFFFFFFFFu; }));
    std::unique_ptr<kj::Texture2D> b(makeTexture("Brush-B", 4, [](int32_t, int32_t) { return 0xFFFFFFFFu; }));
    kj::Array<TerrainSplat> list;
    for (kj::Texture2D* brush : {b.get(), a.get(), b.get(), a.get(), a.get()}) {
        TerrainSplat& splat = list.emplace();
        splat.brush = brush;
        // The count already includes the splat just added, so the marks run from 1 to 5 and record
        // the original position: B has 1 and 3, A has 2, 4 and 5.
        splat.records[0] = {float(list.count()), 0.0f, 1.0f, 1.0f};
    }
    kj::Array<kj::Vector4<float>> scratch;
    const SplatDrawCount drawn = drawSplatList(*m_renderer, list, "Render_CoverSplat", scratch);
    EXPECT_EQ(drawn.batches, 2) << "one draw per brush";
    EXPECT_EQ(drawn.quads, 5);
    const float order[] = {2, 4, 5, 1, 3};
    for (int32_t i = 0; i < list.count(); ++i)
        EXPECT_EQ(list[i].records[0].x, order[i]) << "by brush name, then in list order";
    // The scratch array is refilled for each run, so it ends with Brush-B's two splats of two
    // records each.
    EXPECT_EQ(scratch.count(), 4) << "the last run's two splats";
}

TEST_F(SplatCountTest, AMissingBakeResourceNamesIt)
{
    // With the effect registered, the height texture is the resource found missing. The exception
    // is caught by hand because its text is compared, not just its type.
    renderertest::registerStandInEffect("Render_TerrainLargeScaleAO");
    try {
        bakeTerrainLargeScaleAO(*m_renderer);
        FAIL() << "nothing thrown";
    } catch (const kj::Exception& error) {
        EXPECT_STREQ(error.what(), "Resource \"WorldHeight\" (of type Texture2D) not found");
    }
}

// Side of both the height texture and the bake target. Over the 256-unit world one texel covers 8
// units.
constexpr int32_t kSize = 32;

// Runs the hub, a renderer and an offscreen target for one bake. The renderer is made after the
// hub has started and destroyed before it shuts down.
class TerrainBakeGlTest : public graphicstest::GameGraphicsGlTest {
protected:
    void SetUp() override
    {
        GameGraphicsGlTest::SetUp();
        // A skip in the base class does not leave this method by itself. TearDown still runs
        // afterwards, so it has to cope with members that were never set.
        if (IsSkipped())
            return;
        loadPreset("Low");
        graphicstest::StderrCapture capture;
        ASSERT_EQ(m_graphics->init(&m_config, &m_queue), 0) << capture.take();
        m_renderer = std::make_unique<MeshRenderer>();
        m_renderer->init(&m_config, kj::String("Marsh"), 256.0f, 256.0f, 40.0f);
        m_target.reset(RendererD3D11::createColorBuffer(kSize, kSize, 1, int32_t(kj::ColorBufferFormat::R8G8B8A8_UNORM),
                                                        int32_t(kj::ColorBufferFormat::Same),
                                                        int32_t(kj::ColorBufferFormat::Same)));
        kj::ColorBuffer* buffers[] = {m_target.get()};
        // Registered by name because setRenderTarget looks the target up that way. The frame
        // buffer is built from a raw pointer, so m_target keeps the ownership of the colour
        // buffer.
        kj::registerResource<kj::FrameBuffer>("BakeTarget", kj::SharedPtr<kj::FrameBuffer>(
                                                                RendererD3D11::createFrameBuffer(1, buffers, nullptr, 0)));
    }
    void TearDown() override
    {
        // The frame buffer is unbound before the registry drops it, and m_target is released only
        // after that frame buffer is gone.
        if (RendererD3D11::state())
            RendererD3D11::setFrameBuffer(nullptr);
        kj::clearResources<kj::FrameBuffer>();
        m_renderer.reset();
        if (m_graphics && m_graphics->resourceManager())
            m_graphics->shutdown();
        kj::clearResources<kj::Texture2D>();
        m_target.reset();
        GameGraphicsGlTest::TearDown();
    }

    std::unique_ptr<MeshRenderer> m_renderer;
    std::unique_ptr<kj::ColorBufferD3D11> m_target;
};

TEST_F(TerrainBakeGlTest, LargeScaleOcclusionWithSplatsMatchesTheReference)
{
    // A ridge along the left third and a pit on the right: open ground stays white, the foot of
    // the ridge and the pit darken.
    kj::Texture2D* height = makeTexture("WorldHeight", kSize, [](int32_t x, int32_t y) {
        // The crest lies on column 8 and falls to 1/e of its height 2.5 columns away.
        const float ridge = std::exp(-std::pow((float(x) - 8.0f) / 2.5f, 2.0f));
        const float pit = std::exp(-(std::pow(float(x) - 23.0f, 2.0f) + std::pow(float(y) - 20.0f, 2.0f)) / 12.0f);
        // Open ground is 0.3, the crest 0.9 and the middle of the pit 0. The height must not go
        // below 0, as a negative number turned into uint32_t would spill into the other channels.
        const float h = 0.3f + 0.6f * ridge - 0.3f * pit;
        return 0xFF000000u | uint32_t(std::lround(h * 255.0f));
    });
    kj::registerResource<kj::Texture2D>("WorldHeight", kj::SharedPtr<kj::Texture2D>(height));
    // A round brush, opaque in the middle.
    kj::Texture2D* brush = makeTexture("Brush", 16, [](int32_t x, int32_t y) {
        // The distance reaches 1 at 8 texels from the centre. A corner is at about 1.33, so
        // without the clamp its alpha would be negative.
        const float r = std::hypot(x - 7.5f, y - 7.5f) / 8.0f;
        return uint32_t(std::lround(std::fmax(0.0f, 1.0f - r) * 255.0f)) << 24 | 0x00FFFFFFu;
    });
    kj::registerResource<kj::Texture2D>("Brush", kj::SharedPtr<kj::Texture2D>(brush));

    kj::FrameBuffer& target = m_renderer->setRenderTarget("BakeTarget");
    const float white[1][4] = {{1.0f, 1.0f, 1.0f, 1.0f}};
    RendererD3D11::clearColorBuffers(target, 1, white);
    // The bake takes no target and draws into the one bound above. The splats then go on top of
    // its result, so nothing may rebind or clear in between.
    bakeTerrainLargeScaleAO(*m_renderer);
    kj::Array<kj::Vector4<float>> splats;
    // The first record of a pair holds position and size in world units, the second begins with
    // the turn in radians.
    splats.append({160.0f, 64.0f, 24.0f, 12.0f});   // a wide splat, turned a quarter
    splats.append({1.5707964f, 0.8f, 0.0f, 0.0f});
    // World position 200 divided by 8 units a texel is 25, hence the probe at (25, 25) below.
    splats.append({200.0f, 200.0f, 16.0f, 16.0f});  // a round one
    splats.append({0.0f, 1.0f, 0.0f, 0.0f});
    splats.append({10.0f, 10.0f, 99.0f, 99.0f});    // an odd last record: uploaded, not drawn
    const SplatDrawCount drawn =
        drawSplatMap(*m_renderer, splats, *kj::getResource<kj::RenderEffect>("Render_AoSplat").get(), *brush);
    EXPECT_EQ(drawn.quads, 2);
    RendererD3D11::setFrameBuffer(nullptr);

    std::vector<uint8_t> pixels(size_t(kSize * kSize * 4));
    ASSERT_TRUE(kj::Texture2D_D3D11::readBack(static_cast<kj::Texture2D_D3D11&>(*m_target->getTexture()),
                                              pixels.data()));
    // Reads the red channel alone, from rows stored one after another.
    auto at = [&](int x, int y) { return int(pixels[(size_t(y) * kSize + size_t(x)) * 4]); };
    EXPECT_GT(at(30, 2), 240) << "open flat ground";
    // Column 11 is three texels from the crest at column 8. These probes compare with open ground
    // rather than fixed values, so a failure tells which feature is wrong before the whole picture
    // is compared.
    EXPECT_LT(at(11, 16), at(30, 2) - 20) << "the foot of the ridge";
    EXPECT_LT(at(25, 25), at(30, 2) - 40) << "the round splat";
    EXPECT_TRUE(graphicstest::matchesReference("TerrainLargeScaleAO", kSize, kSize, pixels, {2, 0.01}));
}

} // namespace
