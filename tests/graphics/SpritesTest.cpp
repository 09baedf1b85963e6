// The hub's sprites, rectangles and world quads on the null device: what the batchers and the
// world-quad buffer are given (read back from the device buffers after the flush), how consecutive
// draws share draw items, the full rules that flush, and the limits of the world-quad buffer.
#include "GameGraphicsFixture.h"

#include "engine/gpu/null/NullDevice.h"
#include "engine/render/PrimitiveBatcher.h"
#include "engine/render/RenderQueue.h"
#include "engine/render/Texture.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace graphicstest;

// A sub-texture of size w x h with the scale-offset, registered nowhere.
kj::Handle<kj::SubTexture2D> subTexture(const char* name, int32_t w, int32_t h, kj::Vector4<float> scaleOffset)
{
    auto sub = kj::makeShared<kj::SubTexture2D>(nullptr, kj::String(name), w, h, scaleOffset);
    return kj::Handle<kj::SubTexture2D>(name, kj::SharedPtr<kj::ResourceCell<kj::SubTexture2D>>(
                                                  new kj::ResourceCell<kj::SubTexture2D>{sub}));
}

class SpritesTest : public GameGraphicsTest {
protected:
    void SetUp() override
    {
        GameGraphicsTest::SetUp();
        loadPreset("Low");
        StderrCapture capture;
        ASSERT_EQ(m_graphics->init(&m_config, &m_queue), 0) << capture.take();
    }

    const kj::gpu::NullDrawStats& stats() const { return kj::gpu::nullDrawStats(*RendererD3D11::device()); }

    // The first n vertices of the buffer the last draw read.
    std::vector<BatchVertex> lastDrawnVertices(int32_t n) const
    {
        std::vector<BatchVertex> out{size_t(n)};
        kj::gpu::Buffer* buffer = stats().vertexBuffers[0];
        EXPECT_NE(buffer, nullptr);
        if (buffer) {
            EXPECT_TRUE(RendererD3D11::device()->immediateContext().readBuffer(
                *buffer, out.data(), 0, uint32_t(n * int32_t(sizeof(BatchVertex)))));
        }
        return out;
    }

    // Draws made by one flush.
    int32_t flushDraws()
    {
        const int32_t before = stats().draws;
        m_graphics->flush();
        return stats().draws - before;
    }

    static void expectPoint(const kj::Vector3<float>& got, float x, float y, float z = 0.0f)
    {
        EXPECT_NEAR(got.x, x, 1e-4f);
        EXPECT_NEAR(got.y, y, 1e-4f);
        EXPECT_NEAR(got.z, z, 1e-4f);
    }

    kj::Handle<kj::SubTexture2D> m_none;
};

TEST_F(SpritesTest, SpriteCornersTextureCoordinatesAndColour)
{
    const kj::Handle<kj::SubTexture2D> sprite = subTexture("Sprite", 30, 40, {0.5f, 0.25f, 0.1f, 0.2f});
    const kj::Vector4<float> source(0.5f, 0.0f, 0.5f, 1.0f);
    const uint32_t colour = 0x80402010u;
    // Width 0 and height -1 take the sprite's size.
    m_graphics->drawSprite({10.0f, 20.0f, 0.0f, -1.0f}, sprite, &source, &colour);
    ASSERT_EQ(flushDraws(), 1);
    EXPECT_EQ(stats().lastCount, 6u);
    const std::vector<BatchVertex> v = lastDrawnVertices(4);
    expectPoint(v[0].position, 10.0f, 60.0f);
    expectPoint(v[1].position, 40.0f, 60.0f);
    expectPoint(v[2].position, 40.0f, 20.0f);
    expectPoint(v[3].position, 10.0f, 20.0f);
    // u = 0.1 + 0.5 x, v = 0.2 + 0.25 y over the right half of the sprite.
    const float u[4] = {0.35f, 0.6f, 0.6f, 0.35f}, t[4] = {0.45f, 0.45f, 0.2f, 0.2f};
    for (int32_t k = 0; k < 4; ++k) {
        EXPECT_NEAR(v[size_t(k)].texCoord.x, u[k], 1e-6f) << k;
        EXPECT_NEAR(v[size_t(k)].texCoord.y, t[k], 1e-6f) << k;
        EXPECT_EQ(v[size_t(k)].texCoord.w, 1.0f);
        EXPECT_EQ(v[size_t(k)].color, colour);
        expectPoint(v[size_t(k)].normal, 0.0f, 0.0f, 1.0f);
    }

    // Without a source rectangle and colour: the whole sprite in the default white.
    m_graphics->drawSprite({1.0f, 2.0f, 3.0f, 4.0f}, sprite);
    ASSERT_EQ(flushDraws(), 1);
    const std::vector<BatchVertex> w = lastDrawnVertices(4);
    expectPoint(w[0].position, 1.0f, 6.0f);
    expectPoint(w[2].position, 4.0f, 2.0f);
    EXPECT_NEAR(w[1].texCoord.x, 0.6f, 1e-6f);
    EXPECT_NEAR(w[1].texCoord.y, 0.45f, 1e-6f);
    EXPECT_EQ(w[0].color, 0xFFFFFFFFu);
}

// Consecutive sprites of one effect, texture and colour are one draw item; any change starts one.
TEST_F(SpritesTest, ConsecutiveSpritesShareAnItemUntilTheStateChanges)
{
    const kj::Handle<kj::SubTexture2D> a = subTexture("A", 8, 8, {1, 1, 0, 0});
    const kj::Handle<kj::SubTexture2D> b = subTexture("B", 8, 8, {1, 1, 0, 0});
    const uint32_t red = 0xFF0000FFu, blue = 0xFFFF0000u;
    struct Sprite {
        const kj::Handle<kj::SubTexture2D>* sprite;
        const uint32_t* colour;
        int32_t mode;
    };
    struct Case {
        const char* name;
        std::vector<Sprite> sprites;
        int32_t draws;
    };
    const int32_t blend = GameGraphics::AlphaBlendDepthless, opaque = GameGraphics::OpaqueDepthless;
    const Case cases[] = {
        {"one texture and colour", {{&a, &red, opaque}, {&a, &red, opaque}, {&a, &red, opaque}}, 1},
        {"colours differ", {{&a, &red, opaque}, {&a, &blue, opaque}}, 2},
        {"textures differ", {{&a, &red, opaque}, {&b, &red, opaque}, {&a, &red, opaque}}, 3},
        {"effects differ", {{&a, &red, opaque}, {&a, &red, blend}}, 2},
        {"no sprite is the null texture", {{&m_none, nullptr, opaque}, {&m_none, nullptr, opaque}}, 1},
        {"nothing", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Sprite& s : c.sprites) {
            m_graphics->setActiveRenderQueue(s.mode);
            m_graphics->drawSprite({0, 0, 4, 4}, *s.sprite, nullptr, s.colour);
        }
        EXPECT_EQ(flushDraws(), c.draws);
    }
}

// The quad batcher holds 1020 vertices: 255 sprites are one item, the 256th flushes everything
// first and starts a new range.
TEST_F(SpritesTest, TheTwoHundredFiftySixthSpriteFlushesFirst)
{
    const kj::Handle<kj::SubTexture2D> sprite = subTexture("Sprite", 8, 8, {1, 1, 0, 0});
    const int32_t before = stats().draws;
    for (int32_t i = 0; i < 255; ++i)
        m_graphics->drawSprite({float(i), 0, 4, 4}, sprite);
    EXPECT_EQ(stats().draws, before) << "all 255 still pending";
    m_graphics->drawSprite({300, 0, 4, 4}, sprite);
    EXPECT_EQ(stats().draws, before + 1);
    EXPECT_EQ(stats().lastCount, 255u * 6u);
    EXPECT_EQ(flushDraws(), 1);
    EXPECT_EQ(stats().lastCount, 6u);
    expectPoint(lastDrawnVertices(1)[0].position, 300.0f, 4.0f);
}

TEST_F(SpritesTest, TransformedSpritesAreCentredAndTurnAboutTheirCentre)
{
    const kj::Vector2<float> centre(50.0f, 40.0f), size(20.0f, 10.0f);
    struct Case {
        float angle;
        float scaleX, scaleY;
        float corners[4][2];
    };
    // A turn of 90 degrees about (0, 0, -1) carries an offset (dx, dy) from the centre to (dy, -dx).
    const Case cases[] = {
        {0.0f, 1.0f, 1.0f, {{40, 45}, {60, 45}, {60, 35}, {40, 35}}},
        {0.0f, 2.0f, 0.5f, {{30, 42.5f}, {70, 42.5f}, {70, 37.5f}, {30, 37.5f}}},
        {90.0f, 1.0f, 1.0f, {{55, 50}, {55, 30}, {45, 30}, {45, 50}}},
        {180.0f, 1.0f, 1.0f, {{60, 35}, {40, 35}, {40, 45}, {60, 45}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        m_graphics->drawSpriteTransformed(centre, size, m_none, nullptr, nullptr, c.angle, c.scaleX, c.scaleY);
        ASSERT_EQ(flushDraws(), 1);
        const std::vector<BatchVertex> v = lastDrawnVertices(4);
        for (int32_t k = 0; k < 4; ++k)
            expectPoint(v[size_t(k)].position, c.corners[k][0], c.corners[k][1]);
    }
}

// 256 rectangles fill the line batcher (2048 vertices); the 257th flushes everything first.
TEST_F(SpritesTest, RectanglesAreFourLinesAndTheTwoHundredFiftySeventhFlushesFirst)
{
    const kj::Vector3<float> points[8] = {{0, 0, 0}, {10, 0, 0}, {10, 0, 0}, {10, 5, 0},
                                          {10, 5, 0}, {0, 5, 0},  {0, 5, 0},  {0, 0, 0}};
    const uint32_t green = 0xFF00FF00u;
    EXPECT_EQ(m_graphics->drawRectangle(points, &green), 4);
    ASSERT_EQ(flushDraws(), 1);
    EXPECT_EQ(stats().lastCount, 8u);
    const std::vector<BatchVertex> v = lastDrawnVertices(8);
    for (int32_t k = 0; k < 8; ++k) {
        expectPoint(v[size_t(k)].position, points[k].x, points[k].y);
        EXPECT_EQ(v[size_t(k)].color, green);
    }

    const int32_t before = stats().draws;
    for (int32_t i = 0; i < 256; ++i)
        m_graphics->drawRectangle(points);
    EXPECT_EQ(stats().draws, before);
    m_graphics->drawRectangle(points);
    EXPECT_EQ(stats().draws, before + 1);
    EXPECT_EQ(stats().lastCount, 2048u);
    EXPECT_EQ(flushDraws(), 1);
    EXPECT_EQ(stats().lastCount, 8u);
    EXPECT_EQ(lastDrawnVertices(1)[0].color, 0xFFFFFFFFu);
}

TEST_F(SpritesTest, WorldQuadsAreOneItemOfTheActiveQueuePerCall)
{
    m_graphics->setActiveRenderQueue(GameGraphics::AlphaBlend);
    RenderQueue& queue = *m_graphics->queue(2);
    const kj::Handle<kj::SubTexture2D> sprite = subTexture("Sprite", 8, 8, {0.5f, 0.25f, 0.125f, 0.75f});
    kj::Vector3<float> corners[8];
    for (int32_t k = 0; k < 8; ++k)
        corners[k] = {float(k), float(k * k), 1.0f};
    kj::Matrix44 transform;
    transform.translation({0, 0, 7});
    m_graphics->drawWorldQuads(corners, 8, sprite, transform);
    m_graphics->drawWorldQuads(corners, 4, m_none, transform);
    ASSERT_EQ(queue.order.count(), 2);
    const RenderQueueItem& first = queue.items[queue.order[0]];
    EXPECT_EQ(first.geometry, m_graphics->dynamicGeometry());
    EXPECT_EQ(first.firstIndex, 0);
    EXPECT_EQ(first.indexCount, 12);
    EXPECT_EQ(first.subTexture, sprite.get());
    EXPECT_EQ(first.effect, m_graphics->effect(GameGraphics::AlphaBlend));
    EXPECT_EQ(first.modelMatrix(3, 2), 7.0f);
    EXPECT_EQ(first.textureScaleOffset, kj::Vector4<float>(1, 1, 0, 0));
    const RenderQueueItem& second = queue.items[queue.order[1]];
    EXPECT_EQ(second.firstIndex, 8 * 6 / 4);
    EXPECT_EQ(second.indexCount, 6);
    EXPECT_EQ(second.subTexture, m_graphics->nullTexture().get());

    ASSERT_EQ(flushDraws(), 2);
    const std::vector<BatchVertex> v = lastDrawnVertices(12);
    const float u[4] = {0.125f, 0.625f, 0.625f, 0.125f}, t[4] = {1.0f, 1.0f, 0.75f, 0.75f};
    for (int32_t k = 0; k < 8; ++k) {
        expectPoint(v[size_t(k)].position, corners[k].x, corners[k].y, 1.0f);
        EXPECT_EQ(v[size_t(k)].texCoord, kj::Vector4<float>(u[k % 4], t[k % 4], 0, 0)) << k;
        EXPECT_EQ(v[size_t(k)].color, 0xFFFFFFFFu);
        expectPoint(v[size_t(k)].normal, 0, 0, 1);
    }
    EXPECT_EQ(v[8].texCoord, kj::Vector4<float>(0, 0, 0, 0)) << "no sprite: zero texture coordinates";

    // The flush rewound the buffer; with normal mode 2 a quad gets its face normal.
    m_graphics->setNormalMode(2);
    const kj::Vector3<float> wall[4] = {{0, 0, 0}, {2, 0, 0}, {2, 0, 3}, {0, 0, 3}};
    m_graphics->drawWorldQuads(wall, 4, m_none, transform);
    EXPECT_EQ(queue.items[queue.order[0]].firstIndex, 0);
    ASSERT_EQ(flushDraws(), 1);
    expectPoint(lastDrawnVertices(1)[0].normal, 0, -1, 0);
}

// Only whole quads are written, and no more than the buffer's 1024 vertices between two flushes:
// a partial quad used to read corners past the caller's array, and a 257th quad to write past the
// buffer.
TEST_F(SpritesTest, WorldQuadsBeyondTheCornersOrTheBufferAreDropped)
{
    std::vector<kj::Vector3<float>> corners(1100, kj::Vector3<float>(1, 2, 3));
    const kj::Vector4<float> texCoords[4] = {};
    const kj::Matrix44 transform;
    struct Case {
        int32_t count;
        int32_t quads;
        const char* log;
    };
    const Case cases[] = {
        {0, 0, ""},
        {3, 0, ""},
        {6, 1, ""},
        {1000, 250, ""},
        {40, 5, "GameGraphics: 5 world quads do not fit before the next flush and are dropped!\n"},
        {4, 0, "GameGraphics: 1 world quads do not fit before the next flush and are dropped!\n"},
    };
    RenderQueue& queue = *m_graphics->activeQueue();
    int32_t items = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        StderrCapture capture;
        EXPECT_EQ(m_graphics->addWorldQuads(corners.data(), c.count, nullptr, texCoords, nullptr, transform), c.quads);
        EXPECT_EQ(capture.take(), c.log);
        items += c.quads > 0;
        EXPECT_EQ(queue.order.count(), items);
    }
    EXPECT_EQ(queue.items[queue.order.last()].firstIndex + queue.items[queue.order.last()].indexCount, 256 * 6);
    EXPECT_EQ(flushDraws(), items);
    StderrCapture capture;
    EXPECT_EQ(m_graphics->addWorldQuads(corners.data(), 1100, nullptr, texCoords, nullptr, transform), 256)
        << "the flush emptied the buffer";
    EXPECT_EQ(capture.take(), "GameGraphics: 19 world quads do not fit before the next flush and are dropped!\n");
}

// A hub that never started, or is shut down (as a failed start leaves it), takes draws and
// flushes without drawing; its batchers used to be written through buffers it no longer had.
TEST_F(GameGraphicsTest, DrawingOnAHubThatIsNotStartedDoesNothing)
{
    const kj::Handle<kj::SubTexture2D> none;
    const kj::Vector3<float> points[8] = {};
    const kj::Vector4<float> texCoords[4] = {};
    const kj::gpu::NullDrawStats& stats = kj::gpu::nullDrawStats(*RendererD3D11::device());
    auto drawAll = [&] {
        m_graphics->drawSprite({0, 0, 4, 4}, none);
        m_graphics->drawSpriteTransformed({2, 2}, {4, 4}, none, nullptr, nullptr, 45.0f, 1.0f, 1.0f);
        EXPECT_EQ(m_graphics->drawRectangle(points), 4);
        EXPECT_EQ(m_graphics->addWorldQuads(points, 8, nullptr, texCoords, nullptr, kj::Matrix44()), 0);
        m_graphics->drawTextWithShadow(0, 0, "text");
        m_graphics->flush();
    };
    const int32_t before = stats.draws;
    drawAll();
    loadPreset("Low");
    {
        StderrCapture capture;
        ASSERT_EQ(m_graphics->init(&m_config, &m_queue), 0);
    }
    m_graphics->drawSprite({0, 0, 4, 4}, none);
    m_graphics->shutdown();
    drawAll();
    EXPECT_EQ(stats.draws, before);
}

// A flush with nothing queued draws nothing.
TEST_F(SpritesTest, FlushWithNothingQueuedDrawsNothing)
{
    EXPECT_EQ(flushDraws(), 0);
    m_graphics->drawSprite({0, 0, 1, 1}, m_none);
    m_graphics->flush();
    EXPECT_EQ(flushDraws(), 0);
}

} // namespace
