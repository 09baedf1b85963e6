// One frame of the hub's 2D drawing on OpenGL (llvmpipe): sprites (plain, textured, translucent,
// turned), rectangle outlines, a world quad and shadowed and outlined text, flushed once, read
// back and compared with the reference picture kept in reference/HubFrame.png.
#include "GameGraphicsFixture.h"
#include "ReferenceImage.h"

#include "engine/render/Camera.h"

#include <vector>

namespace {

using namespace graphicstest;

constexpr int32_t kWidth = 160;
constexpr int32_t kHeight = 96;

class HubFrameTest : public GameGraphicsFrameTest {
protected:
    HubFrameTest() : GameGraphicsFrameTest(kWidth, kHeight) {}

    void SetUp() override
    {
        GameGraphicsFrameTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_NO_FATAL_FAILURE(start());
        ScreenCamera camera;
        camera.setViewport(0, 0, kWidth, kHeight);
        m_graphics->setCamera(camera);
    }
};

TEST_F(HubFrameTest, SpritesLinesQuadsAndTextMatchTheReference)
{
    GameGraphics& g = *m_graphics;
    const kj::Handle<kj::SubTexture2D> none;
    g.clearColorTargets();

    // A 4 x 4 checker of red and yellow texels, drawn 32 pixels wide: nearest texels are blended.
    uint8_t checker[4 * 4 * 4];
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            uint8_t* p = &checker[(y * 4 + x) * 4];
            const bool odd = (x + y) % 2 != 0;
            p[0] = 230;
            p[1] = odd ? 200 : 30;
            p[2] = 20;
            p[3] = 255;
        }
    kj::Handle<kj::SubTexture2D> texture = g.createUserTexture(4, 4, checker);

    g.setActiveRenderQueue(GameGraphics::OpaqueDepthless);
    const uint32_t blue = 0xFFC04010u, green = 0xFF30C030u;
    g.drawSprite({4, 4, 40, 24}, none, nullptr, &blue);
    g.drawSprite({8, 36, 32, 32}, texture);
    // The right half of the checker only, squeezed into 16 pixels.
    const kj::Vector4<float> rightHalf(0.5f, 0.0f, 0.5f, 1.0f);
    g.drawSprite({44, 36, 16, 32}, texture, &rightHalf);

    g.setActiveRenderQueue(GameGraphics::AlphaBlendDepthless);
    const uint32_t halfWhite = 0x80FFFFFFu;
    g.drawSprite({24, 16, 40, 24}, none, nullptr, &halfWhite);
    g.drawSpriteTransformed({90, 30}, {30, 10}, none, nullptr, &green, 30.0f, 1.0f, 1.0f);

    // A world quad in the alpha-blended queue, moved by its transform.
    const kj::Vector3<float> quad[4] = {{0, 20, 0}, {20, 20, 0}, {20, 0, 0}, {0, 0, 0}};
    kj::Matrix44 moved;
    moved.translation({120, 8, 0});
    const uint32_t magenta = 0xC0FF00FFu;
    g.drawWorldQuads(quad, 4, none, moved, &magenta);

    // Behind the shadowed text, so that its shadow shows.
    g.setActiveRenderQueue(GameGraphics::OpaqueDepthless);
    const uint32_t teal = 0xFF706010u;
    g.drawSprite({71, 51, 79, 39}, none, nullptr, &teal);

    const kj::Vector3<float> box[8] = {{70, 50, 0},  {150, 50, 0}, {150, 50, 0}, {150, 90, 0},
                                       {150, 90, 0}, {70, 90, 0},  {70, 90, 0},  {70, 50, 0}};
    const uint32_t yellow = 0xFF00FFFFu;
    g.drawRectangle(box, &yellow);
    const kj::Vector3<float> inner[8] = {{2.5f, 74.5f, 0}, {60.5f, 74.5f, 0}, {60.5f, 74.5f, 0}, {60.5f, 93.5f, 0},
                                         {60.5f, 93.5f, 0}, {2.5f, 93.5f, 0},  {2.5f, 93.5f, 0},  {2.5f, 74.5f, 0}};
    g.drawRectangle(inner);

    // Text on top of everything: shadowed in one font, outlined in the other.
    g.setFont("Font-AccidentalPresidency");
    g.textParams().m_fontSize = 22.0f;
    g.drawTextWithShadow(74.0f, 54.0f, "Kj 49");
    g.setFont("Font-Majalla");
    g.textParams().m_fontSize = 18.0f;
    g.textParams().m_topColor = {255, 230, 120, 255};
    g.textParams().m_bottomColor = {255, 140, 40, 255};
    g.drawTextOutlined({6.0f, 75.0f, 0.0f, 0.0f}, false, "Hub", 0xFFFF6020u);
    g.drawText(6.0f, 75.0f, "Hub");

    g.flush();
    const std::vector<uint8_t> pixels = readBack();

    // What the picture must show whatever the reference says.
    const uint8_t* solid = at(pixels, 8, 8);
    EXPECT_NEAR(solid[0], 0x10, 2);
    EXPECT_NEAR(solid[1], 0x40, 2);
    EXPECT_NEAR(solid[2], 0xC0, 2);
    const uint8_t* blended = at(pixels, 30, 20); // half white over the blue sprite
    EXPECT_NEAR(blended[0], (0x10 + 0xFF) / 2, 3);
    EXPECT_NEAR(blended[2], (0xC0 + 0xFF) / 2, 3);
    const uint8_t* checkerCorner = at(pixels, 10, 38); // a red texel
    EXPECT_GT(checkerCorner[0], 200);
    EXPECT_LT(checkerCorner[1], 80);
    EXPECT_GT(at(pixels, 130, 18)[0], 150) << "the world quad at its transform";
    EXPECT_GT(at(pixels, 130, 18)[2], 150);
    EXPECT_GT(at(pixels, 110, 50)[1], 200) << "the yellow outline";
    EXPECT_EQ(at(pixels, 2, 2)[0], 0) << "the cleared background";
    // Counts of the pixels of a region that pass a test.
    auto count = [&](int x0, int y0, int x1, int y1, auto test) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += test(at(pixels, x, y));
        return n;
    };
    const int white = count(72, 52, 149, 89, [](const uint8_t* p) { return p[0] > 230 && p[1] > 230 && p[2] > 230; });
    const int shadow = count(72, 52, 149, 89, [](const uint8_t* p) { return p[0] < 12 && p[1] < 12 && p[2] < 12; });
    EXPECT_GT(white, 100) << "the text";
    EXPECT_GT(shadow, 80) << "its black shadow on the teal";
    const int outline = count(3, 75, 60, 93, [](const uint8_t* p) { return p[2] > 200 && p[0] < 80; });
    const int fill = count(3, 75, 60, 93, [](const uint8_t* p) { return p[0] > 200 && p[2] < 150; });
    EXPECT_GT(outline, 60) << "the blue outline";
    EXPECT_GT(fill, 60) << "the orange text inside it";

    EXPECT_TRUE(matchesReference("HubFrame", kWidth, kHeight, pixels, {2, 0.002}));
    g.releaseUserTexture(texture);
}

} // namespace
