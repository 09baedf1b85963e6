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
    // textured with a checker; the minimap effect cuts it to a disc.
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
            const uint8_t v = ((x + y) & 1) ? 255 : 200;
            uint8_t* p = &checker[size_t((y * 8 + x) * 4)];
            p[0] = p[1] = p[2] = v, p[3] = 255;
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
