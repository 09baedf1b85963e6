// The compass on OpenGL (llvmpipe): a tilted disc of a small map mesh with its north and waypoint
// needles and the player marker, read back and compared with reference/Compass.png; and the disc
// transform's anchor, mirroring and heading.
#include "hud/Compass.h"

#include "GameGraphicsFixture.h"
#include "ReferenceImage.h"

#include "engine/render/Camera.h"
#include "engine/render/GpuBuffer.h"
#include "engine/render/RendererD3D11.h"
#include "engine/render/TextMeshBuffers.h"
#include "engine/render/Texture.h"
#include "engine/render/VertexLayout.h"
#include "world/WorldParams.h"

#include <cmath>
#include <vector>

namespace {

using namespace graphicstest;

constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 180; // a quarter of the reference size

MinimapParams compassParams()
{
    MinimapParams params;
    params.position = {120.0f, 120.0f};
    params.pitch = 35.0f;
    params.scale = 0.4f;
    params.scaleHeight = 1.0f;
    params.scalePlayerMarker = 8.0f;
    return params;
}

// A camera at (10, 10) looking along +x.
PerspectiveCamera eastCamera()
{
    PerspectiveCamera camera;
    camera.position = {10.0f, 10.0f, 2.0f};
    camera.target = {20.0f, 10.0f, 2.0f};
    return camera;
}

kj::Vector3<float> apply(const kj::Matrix44& m, const kj::Vector3<float>& p)
{
    return {p.x * m(0, 0) + p.y * m(1, 0) + p.z * m(2, 0) + m(3, 0),
            p.x * m(0, 1) + p.y * m(1, 1) + p.z * m(2, 1) + m(3, 1),
            p.x * m(0, 2) + p.y * m(1, 2) + p.z * m(2, 2) + m(3, 2)};
}

TEST(CompassTest, TheDiscSitsAtItsAnchorAndMirrorsWithThePad)
{
    const MinimapParams params = compassParams();
    const PerspectiveCamera camera = eastCamera();
    const kj::Vector2<float> window{2560.0f, 1440.0f}; // twice the reference size
    const kj::Vector3<float> mouse = apply(compassDiscTransform(camera, params, false, false, window), {0, 0, 0});
    EXPECT_FLOAT_EQ(mouse.x, 240.0f);
    EXPECT_FLOAT_EQ(mouse.y, 1440.0f - 240.0f);
    const kj::Vector3<float> pad = apply(compassDiscTransform(camera, params, false, true, window), {0, 0, 0});
    EXPECT_FLOAT_EQ(pad.x, 2560.0f - 240.0f);
    // Not mirrored: a point east of the centre stays to the right of it.
    const kj::Vector3<float> east = apply(compassDiscTransform(camera, params, false, true, window), {100, 0, 0});
    EXPECT_GT(east.x, pad.x);
}

// The cut maps map positions to the disc: the centre to its middle, the rim 250 map units out to
// the unit circle, whatever part of the map the mesh covers.
TEST(CompassTest, TheCutPutsTheCentreInTheMiddleAndTheRimOnTheUnitCircle)
{
    const kj::Vector3<float> centre{1234.0f, 567.0f, 40.0f};
    const kj::Vector4<float> cut = compassDiscCut(centre);
    struct Case {
        kj::Vector2<float> offset; // from the centre, map units
        kj::Vector2<float> disc;
    };
    const Case cases[] = {{{0, 0}, {0, 0}},       {{250, 0}, {1, 0}},        {{0, -250}, {0, -1}},
                          {{-125, 0}, {-0.5f, 0}}, {{150, 200}, {0.6f, 0.8f}}, {{300, 0}, {1.2f, 0}}};
    for (const Case& c : cases) {
        const float x = (centre.x + c.offset.x) * cut.x + cut.z;
        const float y = (centre.y + c.offset.y) * cut.y + cut.w;
        EXPECT_NEAR(x, c.disc.x, 1e-4f) << c.offset.x << ", " << c.offset.y;
        EXPECT_NEAR(y, c.disc.y, 1e-4f) << c.offset.x << ", " << c.offset.y;
    }
}

TEST(CompassTest, TheHeadingIsZeroLookingNorthAndTurnsTheDisc)
{
    PerspectiveCamera north;
    north.position = {0.0f, 0.0f, 0.0f};
    north.target = {0.0f, 5.0f, 0.0f};
    EXPECT_NEAR(compassHeading(north), 0.0f, 1e-4f);
    EXPECT_NEAR(compassHeading(eastCamera()), -90.0f, 1e-4f);
    MinimapParams flat = compassParams();
    flat.pitch = 0.0f;
    const kj::Vector2<float> window{1280.0f, 720.0f};
    // Without rotation the disc's north (+y) points up the screen; with it, an east-looking
    // camera puts the map's east up.
    const kj::Vector3<float> centre = apply(compassDiscTransform(eastCamera(), flat, false, false, window), {0, 0, 0});
    const kj::Vector3<float> up = apply(compassDiscTransform(eastCamera(), flat, false, false, window), {0, 100, 0});
    EXPECT_NEAR(up.x, centre.x, 1e-3f);
    EXPECT_LT(up.y, centre.y);
    const kj::Vector3<float> turned = apply(compassDiscTransform(eastCamera(), flat, true, false, window), {100, 0, 0});
    EXPECT_NEAR(turned.x, centre.x, 1e-3f);
    EXPECT_LT(turned.y, centre.y);
}

class CompassFrameTest : public GameGraphicsFrameTest {
protected:
    CompassFrameTest() : GameGraphicsFrameTest(kWidth, kHeight) {}
};

TEST_F(CompassFrameTest, TheDiscNeedlesAndMarkerMatchTheReference)
{
    ASSERT_NO_FATAL_FAILURE(start());
    GameGraphics& g = *m_graphics;
    // The map mesh: a square of 560 map units about (1000, 1000), coloured per corner and
    // under a fog checker (dark grey cells and clear ones); the minimap effect cuts it to a disc.
    const kj::Vector3<float> c{1000.0f, 1000.0f, 0.0f};
    const DefaultVertex vertices[4] = {{{c.x - 280, c.y - 280, 0}, {0, 0}, {90, 160, 80, 255}},
                                       {{c.x + 280, c.y - 280, 0}, {1, 0}, {60, 120, 170, 255}},
                                       {{c.x + 280, c.y + 280, 0}, {1, 1}, {200, 190, 120, 255}},
                                       {{c.x - 280, c.y + 280, 0}, {0, 1}, {120, 170, 90, 255}}};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    kj::SharedPtr<kj::GeometryBase> mesh = RendererD3D11::createGeometry(
        kj::createBatch<TriangleU16>(), RendererD3D11::createIndexBuffer(int32_t(sizeof(indices)), 0, indices),
        kj::createGeometry<DefaultVertex>(), RendererD3D11::createVertexBuffer(int32_t(sizeof(vertices)), 0, vertices));
    std::vector<uint8_t> checker(8 * 8 * 4);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            uint8_t* p = &checker[size_t((y * 8 + x) * 4)];
            p[0] = p[1] = p[2] = 40, p[3] = ((x + y) & 1) ? 255 : 0;
        }
    kj::Handle<kj::SubTexture2D> texture = g.createUserTexture(8, 8, checker.data());

    g.clearColorTargets();
    ScreenCamera camera;
    camera.setViewport(0, 0, kWidth, kHeight);
    g.setCamera(camera);
    g.setActiveRenderQueue(GameGraphics::OpaqueDepthless);
    const uint32_t scene = 0xFF806040u;
    g.drawSprite({0, 0, float(kWidth), float(kHeight)}, g.nullTexture(), nullptr, &scene);
    g.flush();

    kj::Vector3<float> centre = c;
    drawRadialGauge(eastCamera(), g, centre, compassParams(), mesh.get(), texture.get(), {40.0f, 30.0f}, true, 1.0f,
                    false, false, {float(kWidth), float(kHeight)});
    const std::vector<uint8_t> pixels = readBack();
    EXPECT_TRUE(matchesReference("Compass", kWidth, kHeight, pixels, {3, 0.004}));
    // The marker's screen place comes back in centre: the disc's anchor.
    EXPECT_NEAR(centre.x, 120.0f * 0.25f, 1e-3f);
    EXPECT_NEAR(centre.y, 180.0f - 120.0f * 0.25f, 1e-3f);
    g.releaseUserTexture(texture);
}

// A mesh whose square lies off the player (as near the map's edge, or between two re-centrings):
// the disc is still round about the marker, with the radius of the needles' base; fogged parts
// show the fog, clear ones the map's colours.
TEST_F(CompassFrameTest, TheDiscIsRoundAboutThePlayerWhereverTheMeshLies)
{
    ASSERT_NO_FATAL_FAILURE(start());
    GameGraphics& g = *m_graphics;
    // 800 map units about (1000, 1000), one green; the player 100 units east of its middle.
    const DefaultVertex vertices[4] = {{{600, 600, 0}, {0, 0}, {60, 200, 60, 255}},
                                       {{1400, 600, 0}, {1, 0}, {60, 200, 60, 255}},
                                       {{1400, 1400, 0}, {1, 1}, {60, 200, 60, 255}},
                                       {{600, 1400, 0}, {0, 1}, {60, 200, 60, 255}}};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    kj::SharedPtr<kj::GeometryBase> mesh = RendererD3D11::createGeometry(
        kj::createBatch<TriangleU16>(), RendererD3D11::createIndexBuffer(int32_t(sizeof(indices)), 0, indices),
        kj::createGeometry<DefaultVertex>(), RendererD3D11::createVertexBuffer(int32_t(sizeof(vertices)), 0, vertices));
    // Fog over the map's south half (rows 0 and 1 of 4 hold the mesh's low y), the north clear.
    std::vector<uint8_t> fog(4 * 4 * 4, 0);
    for (int i = 0; i < 8; ++i)
        fog[size_t(i * 4)] = fog[size_t(i * 4 + 1)] = fog[size_t(i * 4 + 2)] = 30, fog[size_t(i * 4 + 3)] = 255;
    kj::Handle<kj::SubTexture2D> texture = g.createUserTexture(4, 4, fog.data());

    g.clearColorTargets();
    MinimapParams params = compassParams();
    params.pitch = 0.0f;
    params.scale = 1.0f; // 62.5 window pixels to the rim at this window's size
    params.position = {300.0f, 300.0f};
    kj::Vector3<float> centre{1100.0f, 1000.0f, 0.0f};
    drawRadialGauge(eastCamera(), g, centre, params, mesh.get(), texture.get(), {0.0f, 0.0f}, false, 1.0f, false, false,
                    {float(kWidth), float(kHeight)});
    const std::vector<uint8_t> pixels = readBack();
    g.releaseUserTexture(texture);
    const int mx = int(centre.x), my = int(centre.y);
    auto green = [](const uint8_t* p) { return p[1] > 150 && p[0] < 100 && p[2] < 100; };
    auto fogged = [](const uint8_t* p) { return p[0] > 20 && p[0] < 45 && p[1] > 20 && p[1] < 45; };
    // The drawn span through the marker, across and down (the marker's own pixels aside).
    auto drawn = [](const uint8_t* p) { return (p[0] | p[1] | p[2]) != 0; };
    int left = mx, right = mx, up = my, down = my;
    while (left > 0 && drawn(at(pixels, left - 1, my)))
        --left;
    while (right < kWidth - 1 && drawn(at(pixels, right + 1, my)))
        ++right;
    while (up > 0 && drawn(at(pixels, mx, up - 1)))
        --up;
    while (down < kHeight - 1 && drawn(at(pixels, mx, down + 1)))
        ++down;
    EXPECT_NEAR(mx - left, 62.5, 2.0) << "west of the marker";
    EXPECT_NEAR(right - mx, 62.5, 2.0) << "east of the marker";
    EXPECT_NEAR(my - up, 62.5, 2.0) << "north of the marker";
    EXPECT_NEAR(down - my, 62.5, 2.0) << "south of the marker";
    // The diagonal stays inside the circle: a disc, not the square.
    const int d = int(62.5 / std::sqrt(2.0)) + 3;
    EXPECT_FALSE(drawn(at(pixels, mx + d, my + d))) << "the square's corner is cut";
    EXPECT_TRUE(green(at(pixels, mx + 20, my - 40))) << "the clear north shows the map's colour";
    EXPECT_TRUE(fogged(at(pixels, mx, my + 30))) << "the south lies under the fog";
}

TEST_F(CompassFrameTest, NothingIsDrawnWithoutAMesh)
{
    ASSERT_NO_FATAL_FAILURE(start());
    GameGraphics& g = *m_graphics;
    g.clearColorTargets();
    kj::Vector3<float> centre{5.0f, 6.0f, 7.0f};
    drawRadialGauge(eastCamera(), g, centre, compassParams(), nullptr, nullptr, {0.0f, 0.0f}, true, 1.0f, false, false,
                    {float(kWidth), float(kHeight)});
    const std::vector<uint8_t> pixels = readBack();
    for (size_t i = 0; i < pixels.size(); i += 4)
        ASSERT_EQ(pixels[i] | pixels[i + 1] | pixels[i + 2], 0) << "pixel " << i / 4;
    EXPECT_FLOAT_EQ(centre.x, 5.0f);
}

} // namespace
