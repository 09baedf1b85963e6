/*
 * Exercises the textures and render targets that GameGraphics makes for its callers: naming,
 * listing, rewriting, releasing and drawing with them. The fixture starts m_graphics for each
 * test; the tests then work through the handles it returns and compare the records behind them
 * with the hub's own lists, its stderr output and the pixels read back from the device. The checks
 * for writing pixels are free functions taking a GameGraphics, so the plain fixture and the one
 * whose onGl() is true run the same steps. The last test goes the whole way, from a user texture
 * through a render queue into a user render target.
 */
#include "GameGraphicsFixture.h"

#include "engine/gpu/Device.h"
#include "engine/math/Matrix.h"
#include "engine/render/FrameBuffer.h"
#include "engine/render/GeometryD3D11.h"
#include "engine/render/RenderQueue.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureD3D11.h"
#include "engine/render/VertexLayout.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace graphicstest;

// Red, green / blue, white: a 2 x 2 picture, rows top to bottom.
const uint32_t kPixels[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};

class UserTexturesTest : public GameGraphicsTest {
protected:
    void SetUp() override
    {
        GameGraphicsTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be asked for here before m_graphics is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        loadPreset("Low");
        // Collects what init writes to stderr; the text is taken only if the assertion fails, as
        // its message.
        StderrCapture capture;
        ASSERT_EQ(m_graphics->init(&m_config, &m_queue), 0) << capture.take();
    }
};

TEST_F(UserTexturesTest, NamesCountUpAcrossBothKindsAndRemovalMovesTheLastEntry)
{
    // One counter serves both kinds: first gets 0, target 1, second 2 and third 3. The kind shows
    // only in the words before the number.
    kj::Handle<kj::SubTexture2D> first = m_graphics->createUserTexture(2, 2, kPixels);
    kj::Handle<kj::SubTexture2D> target = m_graphics->createUserRenderTarget(16, 8);
    // Null pixels are allowed: the texture is still made, with its size and the next number.
    kj::Handle<kj::SubTexture2D> second = m_graphics->createUserTexture(4, 4, nullptr);
    kj::Handle<kj::SubTexture2D> third = m_graphics->createUserTexture(1, 1, kPixels);
    EXPECT_EQ(first->name, "GameGraphics texture: 0");
    EXPECT_EQ(target->name, "GameGraphics render target texture: 1");
    EXPECT_EQ(second->name, "GameGraphics texture: 2");
    EXPECT_EQ(target->width, 16);
    EXPECT_EQ(target->height, 8);
    EXPECT_EQ(second->width, 4);
    EXPECT_FALSE(kj::findResource<kj::SubTexture2D>("GameGraphics texture: 0")); // not registered
    ASSERT_NE(m_graphics->userRenderTargetFrameBuffer(target), nullptr);
    EXPECT_EQ(m_graphics->userRenderTargetFrameBuffer(target)->width, 16);

    // The texture list is first, second, third. Releasing index 0 moves the last entry into the
    // gap, giving third, second, so a position in the list does not outlive a release. The render
    // target is in a list of its own and does not count towards the 2.
    m_graphics->releaseUserTexture(first);
    EXPECT_FALSE(first.hasValue());
    ASSERT_EQ(m_graphics->userTextures().size(), 2);
    EXPECT_EQ(m_graphics->userTextures()[0].get(), third.get());
    EXPECT_EQ(m_graphics->userTextures()[1].get(), second.get());
    m_graphics->releaseUserTexture(first); // empty: nothing happens

    // Updating keeps the record and gives it a new container.
    const kj::Texture2D* before = third->container;
    // Copied by value, because the update changes the very record that third points at and the old
    // name would otherwise be compared with itself.
    const kj::SubTexture2D copy = *third.get();
    // A 1 x 1 texture needs a single value, here the second of kPixels, 0xFF00FF00.
    m_graphics->updateUserTexture(third, kPixels + 1);
    EXPECT_NE(third->container, nullptr);
    EXPECT_NE(third->container, before);
    EXPECT_EQ(third->name, copy.name);
    EXPECT_EQ(third->width, 1);

    // A handle the hub did not make is not released.
    kj::Handle<kj::SubTexture2D> stranger(
        "stranger", kj::SharedPtr<kj::ResourceCell<kj::SubTexture2D>>(
                        new kj::ResourceCell<kj::SubTexture2D>{kj::Handle<kj::SubTexture2D>::createNew()}));
    {
        StderrCapture capture;
        m_graphics->releaseUserTexture(stranger);
        // Compared as a whole, so the message has no line break and nothing else is written.
        EXPECT_EQ(capture.take(), "User texture not found!");
    }
    // A refused handle keeps its value, unlike first, which the successful release emptied.
    EXPECT_TRUE(stranger.hasValue());

    // Shutdown warns about what is still alive; names go on counting after a restart.
    {
        StderrCapture capture;
        m_graphics->shutdown();
        const std::string log = capture.take();
        // Follows the order of the lists: texture 3 stands before 2 because the earlier release
        // moved it to the front, and render targets come after all textures.
        EXPECT_NE(log.find("\nWARNING: GameGraphics - live user textures found..."
                           "\nWARNING: GameGraphics -   user texture: 'GameGraphics texture: 3' size: 1 x 1"
                           "\nWARNING: GameGraphics -   user texture: 'GameGraphics texture: 2' size: 4 x 4"
                           "\nWARNING: GameGraphics -   user render target texture: "
                           "'GameGraphics render target texture: 1' size: 16 x 8\n"),
                  std::string::npos)
            << log;
    }
    // Shutdown empties both lists even though second, third and target are still held here.
    EXPECT_TRUE(m_graphics->userTextures().isEmpty());
    EXPECT_TRUE(m_graphics->userRenderTargets().isEmpty());
    // Spans the restart up to the second shutdown, which must give no warning because later is
    // released first.
    StderrCapture capture;
    ASSERT_EQ(m_graphics->init(&m_config, &m_queue), 0);
    kj::Handle<kj::SubTexture2D> later = m_graphics->createUserTexture(1, 1, kPixels);
    // 0 to 3 were handed out before the shutdown, so the next number is 4.
    EXPECT_EQ(later->name, "GameGraphics texture: 4");
    m_graphics->releaseUserTexture(later);
    m_graphics->shutdown();
    EXPECT_EQ(capture.take().find("WARNING"), std::string::npos);
}

// A released user texture or render target left its record, still held under other handles,
// pointing at the freed texture; its container is now cleared.
TEST_F(UserTexturesTest, ReleasedRecordHasNoContainerUnderOtherHandles)
{
    kj::Handle<kj::SubTexture2D> texture = m_graphics->createUserTexture(2, 2, kPixels);
    kj::Handle<kj::SubTexture2D> target = m_graphics->createUserRenderTarget(8, 8);
    // Releasing empties only the handle passed in. These copies share its record and show what
    // other holders see afterwards.
    const kj::Handle<kj::SubTexture2D> textureCopy = texture;
    const kj::Handle<kj::SubTexture2D> targetCopy = target;
    ASSERT_NE(textureCopy->container, nullptr);
    ASSERT_NE(targetCopy->container, nullptr);

    m_graphics->releaseUserTexture(texture);
    m_graphics->releaseUserTexture(target);
    EXPECT_FALSE(texture.hasValue());
    EXPECT_FALSE(target.hasValue());
    ASSERT_TRUE(textureCopy.hasValue());
    EXPECT_EQ(textureCopy->container, nullptr);
    EXPECT_EQ(targetCopy->container, nullptr);
    // The frame buffer lookup also gives null once the render target is released, so callers
    // holding an old handle have to check the result.
    EXPECT_EQ(m_graphics->userRenderTargetFrameBuffer(targetCopy), nullptr);
}


// Writing pixels in place keeps the container and replaces what the device holds; a handle the
// hub did not make, or one released, is refused.
void expectPixelsWrittenInPlace(GameGraphics& graphics)
{
    kj::Handle<kj::SubTexture2D> texture = graphics.createUserTexture(2, 2, kPixels);
    const kj::Texture2D* container = texture->container;
    const uint32_t fresh[4] = {0x11223344u, 0x55667788u, 0x99AABBCCu, 0xDDEEFF00u};
    // A failed ASSERT in a helper leaves only the helper; the calling test carries on and the
    // texture stays unreleased until shutdown.
    ASSERT_TRUE(graphics.writeUserTexturePixels(texture, fresh));
    EXPECT_EQ(texture->container, container);
    // An unchecked cast: it relies on the container being a Texture2D_D3D11 under both fixtures,
    // also when onGl() is true.
    const auto& gpu = static_cast<const kj::Texture2D_D3D11&>(*texture->container);
    uint32_t back[4] = {};
    ASSERT_TRUE(RendererD3D11::device()->immediateContext().readTexture(*gpu.deviceTexture(), back));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(back[i], fresh[i]) << i;

    // Keeps the record reachable, since the release empties texture itself. The released record
    // and the empty handle are thus two separate refusals.
    const kj::Handle<kj::SubTexture2D> copy = texture;
    graphics.releaseUserTexture(texture);
    EXPECT_FALSE(graphics.writeUserTexturePixels(copy, fresh));
    EXPECT_FALSE(graphics.writeUserTexturePixels(kj::Handle<kj::SubTexture2D>(), fresh));
}

TEST_F(UserTexturesTest, PixelsAreWrittenInPlace)
{
    expectPixelsWrittenInPlace(*m_graphics);
}

// Inherits the whole SetUp and differs from its base only in the answer of onGl().
class UserTexturesGlTest : public UserTexturesTest {
protected:
    bool onGl() const override { return true; }
};

TEST_F(UserTexturesGlTest, PixelsAreWrittenInPlace)
{
    expectPixelsWrittenInPlace(*m_graphics);
}

// Alternating writes: each goes to the storage not in use and makes it the container, so two
// storages take turns, each holding the pixels of its own write; the record's size stays, and a
// texture released, or one whose neighbour in the list was released (the lists stay parallel),
// keeps working or is refused.
void expectAlternatingWrites(GameGraphics& graphics)
{
    // Made first so that it takes index 0 and texture index 1; releasing it later forces texture's
    // entry to move.
    kj::Handle<kj::SubTexture2D> other = graphics.createUserTexture(4, 4, nullptr);
    kj::Handle<kj::SubTexture2D> texture = graphics.createUserTexture(2, 2, kPixels);
    const kj::Texture2D* first = texture->container;
    const uint32_t writes[3][4] = {{0x11223344u, 0x55667788u, 0x99AABBCCu, 0xDDEEFF00u},
                                   {0x01020304u, 0x05060708u, 0x090A0B0Cu, 0x0D0E0F10u},
                                   {0xA0A0A0A0u, 0xB0B0B0B0u, 0xC0C0C0C0u, 0xD0D0D0D0u}};
    const kj::Texture2D* containers[3] = {};
    for (int w = 0; w < 3; ++w) {
        if (w == 1) // moves the texture's entry into the released one's place
            graphics.releaseUserTexture(other);
        ASSERT_TRUE(graphics.writeUserTexturePixelsAlternating(texture, writes[w])) << w;
        containers[w] = texture->container;
        EXPECT_EQ(texture->width, 2);
        EXPECT_EQ(texture->height, 2);
        const auto& gpu = static_cast<const kj::Texture2D_D3D11&>(*texture->container);
        // The record's size is checked above; this checks the storage itself, which must match
        // whichever of the two is in use.
        EXPECT_EQ(gpu.m_baseWidth, 2);
        uint32_t back[4] = {};
        kj::gpu::DeviceContext& device = RendererD3D11::device()->immediateContext();
        ASSERT_TRUE(device.readTexture(*gpu.deviceTexture(), back));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(back[i], writes[w][i]) << w << ", " << i;
    }
    // With A as the storage from creation and B as the second one, the writes land in B, A, B.
    // Releasing other before the middle write must not break that turn, or the second write would
    // not return to A.
    EXPECT_NE(containers[0], first);
    EXPECT_EQ(containers[1], first);
    EXPECT_EQ(containers[2], containers[0]);
    // The second storage is no entry of its own: with other released, only texture is listed.
    EXPECT_EQ(graphics.userTextures().count(), 1);

    const kj::Handle<kj::SubTexture2D> copy = texture;
    graphics.releaseUserTexture(texture);
    EXPECT_EQ(copy->container, nullptr);
    EXPECT_FALSE(graphics.writeUserTexturePixelsAlternating(copy, writes[0]));
    EXPECT_FALSE(graphics.writeUserTexturePixelsAlternating({}, writes[0]));
}

TEST_F(UserTexturesTest, AlternatingWritesTakeTurnsBetweenTwoStorages)
{
    expectAlternatingWrites(*m_graphics);
}

TEST_F(UserTexturesGlTest, AlternatingWritesTakeTurnsBetweenTwoStorages)
{
    expectAlternatingWrites(*m_graphics);
}

// A quad over the whole clip space, its texture coordinates (0, 0) at the top left.
kj::SharedPtr<kj::GeometryBase> screenQuad()
{
    DefaultVertex vertices[4];
    const float xy[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    // v runs against clip y: the top edge, y = 1, has v = 0, so the picture's first row is drawn
    // at the top.
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        vertices[i].position = {xy[i][0], xy[i][1], 0};
        vertices[i].texCoord0 = {uv[i][0], uv[i][1]};
    }
    // Two triangles sharing the diagonal from corner 0 to corner 2, both wound counter-clockwise
    // with y up. The 12 passed for the index buffer is its size in bytes, 6 indices of 2 bytes.
    const uint16_t indices[6] = {0, 2, 1, 0, 3, 2};
    auto indexLayout = kj::makeShared<kj::IndexLayout>();
    indexLayout->primitiveType = PrimitiveType::Triangle;
    indexLayout->indexType = IndexDataType::UnsignedShort;
    return RendererD3D11::createGeometry(indexLayout, RendererD3D11::createIndexBuffer(12, 0, indices),
                                         kj::createGeometryFromVertexType(*kj::typeOf<DefaultVertex>()),
                                         RendererD3D11::createVertexBuffer(int32_t(sizeof(vertices)), 0, vertices));
}

TEST_F(UserTexturesGlTest, RenderTargetDrawnWithAUserTextureReadsBack)
{
    constexpr int kSize = 8;
    kj::Handle<kj::SubTexture2D> picture = m_graphics->createUserTexture(2, 2, kPixels);
    kj::Handle<kj::SubTexture2D> target = m_graphics->createUserRenderTarget(kSize, kSize);
    auto* frame = static_cast<kj::FrameBufferD3D11*>(m_graphics->userRenderTargetFrameBuffer(target));
    ASSERT_NE(frame, nullptr);

    RendererD3D11::setFrameBuffer(frame);
    RendererD3D11::setViewport(0, 0, kSize, kSize);
    // Differs from all four picture colours, so a corner the quad failed to cover would not pass
    // the checks below.
    const float clear[1][4] = {{0.25f, 0.5f, 0.75f, 1}};
    RendererD3D11::clearColorBuffers(*frame, 1, clear);
    // The queue item gets only a raw pointer, so this shared pointer has to live until the draw is
    // done.
    kj::SharedPtr<kj::GeometryBase> quad = screenQuad();
    RenderQueue& queue = *m_graphics->queue(0);
    const int32_t index = queue.allocItem();
    // Allocating an item gives its place in items; the index is also entered in order before the
    // draw.
    queue.order.append(index);
    RenderQueueItem& item = queue.items[index];
    item.geometry = quad.get();
    item.indexCount = 6;
    item.subTexture = picture.get();
    item.textureScaleOffset = {1, 1, 0, 0};
    item.effect = m_graphics->effect(GameGraphics::OpaqueDepthless);
    // The quad is already in clip space, so neither matrix may move it.
    const kj::Matrix44 identity;
    queue.draw(&identity, &identity);

    std::vector<uint8_t> pixels(kSize * kSize * 4);
    auto& texture = static_cast<kj::Texture2D_D3D11&>(*target->container);
    ASSERT_TRUE(RendererD3D11::device()->immediateContext().readTexture(*texture.deviceTexture(), pixels.data()));
    // Rows are packed without padding, 4 bytes a pixel: at(7, 0) starts at byte 28 and at(0, 7) at
    // byte 224. Returning ints makes a failure print numbers.
    auto at = [&](int x, int y) {
        const uint8_t* p = &pixels[size_t((y * kSize + x) * 4)];
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    // 0xFF0000FF lies in memory as the bytes 255, 0, 0, 255, low byte first, so the picture's
    // first pixel is red at the top left of the read-back too.
    EXPECT_EQ(at(0, 0), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(at(7, 0), (std::vector<int>{0, 255, 0, 255}));
    EXPECT_EQ(at(0, 7), (std::vector<int>{0, 0, 255, 255}));
    EXPECT_EQ(at(7, 7), (std::vector<int>{255, 255, 255, 255}));
    // Unbinds the target's frame buffer before the target is released.
    RendererD3D11::setFrameBuffer(nullptr);
    m_graphics->releaseUserTexture(picture);
    m_graphics->releaseUserTexture(target);
}

} // namespace
