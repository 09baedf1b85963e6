// Shadow cascade fitting: the split table, texel snapping, cutting a frustum at the ground, the
// light camera's depth range and up vector, a vertical light, and whole fits that keep every
// point of a slice inside its cascade camera's box.
#include "engine/math/Geometry.h"
#include "engine/render/ShadowCascades.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using Vec3 = kj::Vector3<float>;

Vec3 toView(const kj::Matrix44& m, const Vec3& p)
{
    return {p.x * m(0, 0) + p.y * m(1, 0) + p.z * m(2, 0) + m(3, 0), p.x * m(0, 1) + p.y * m(1, 1) + p.z * m(2, 1) + m(3, 1),
            p.x * m(0, 2) + p.y * m(1, 2) + p.z * m(2, 2) + m(3, 2)};
}

// At (0, 0, 10): 60 degrees, square viewport 100 by 100, near 1, far 100, looking toward +X and
// pitched down by the given degrees.
PerspectiveCamera pitchedCamera(float downDegrees)
{
    PerspectiveCamera camera;
    camera.position = {0, 0, 10};
    const float r = downDegrees * 0.017453292f;
    camera.target = camera.position + Vec3{std::cos(r), 0, -std::sin(r)};
    camera.setPerspective(0, 0, 100, 100, 1.0f, 100.0f, 60.0f);
    return camera;
}

// A constant ground height.
class FlatGround final : public ShadowGround {
public:
    explicit FlatGround(float height_) : height(height_) {}
    float getMinHeightInFrustum(const Camera&) const override { return height; }
    float height;
};

TEST(CascadeSplits, BlendLogarithmicAndUniformSplits)
{
    struct Case {
        float bias;
        float expected[5];
    } cases[] = {{1.0f, {1, 25.75f, 50.5f, 75.25f, 100}},
                 {0.0f, {1, 3.1622777f, 10, 31.622777f, 100}},
                 {0.5f, {1, 14.456139f, 30.25f, 53.436389f, 100}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bias);
        float splits[5];
        computeCascadeSplits(1.0f, 100.0f, 4, c.bias, splits);
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR(splits[i], c.expected[i], 1e-4f) << i;
    }
}

TEST(CascadeSnapping, EdgesMoveDownToWholeTexels)
{
    struct Case {
        float value, texel, expected;
    } cases[] = {{-3.7f, 1.0f, -4.0f}, {5.2f, 1.0f, 5.0f},    {3.0f, 1.0f, 3.0f},   {-0.75f, 0.5f, -1.0f},
                 {1.25f, 0.5f, 1.0f},  {6e9f, 1.0f, 6e9f},    {-6e9f, 1.0f, -6e9f}, {2.0f, 0.0f, 2.0f},
                 {2.0f, std::nanf(""), 2.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " by " << c.texel);
        EXPECT_FLOAT_EQ(snapToTexel(c.value, c.texel), c.expected);
    }
}

TEST(FrustumCut, AViewAboveTheHorizonKeepsItsLength)
{
    // Level: the upper side edges climb, so one edge never meets the ground.
    const PerspectiveCamera camera = pitchedCamera(0.0f);
    Frustum cut;
    float fraction = 0.0f;
    camera.cutFrustumAtPlane({0, 0, 1}, 0.0f, cut, &fraction);
    EXPECT_FLOAT_EQ(fraction, 1.0f);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(cut.corners[i], camera.frustumCorners.corners[i]);
}

TEST(FrustumCut, ASteepViewEndsWhereItsLastSideEdgeMeetsTheGround)
{
    // Pitched 45 degrees down with 30 degrees above the axis, the upper edges sink by
    // sin 45 (1 - tan 30) per unit of depth and meet the ground 10 below at depth 33.4607:
    // (33.4607 - 1) / 99 of the way from the near to the far corners.
    const PerspectiveCamera camera = pitchedCamera(45.0f);
    Frustum cut;
    float fraction = 0.0f;
    camera.cutFrustumAtPlane({0, 0, 1}, 0.0f, cut, &fraction);
    EXPECT_NEAR(fraction, 0.3278854f, 1e-5f);
    EXPECT_NEAR(cut.corners[7].z, 0.0f, 1e-3f); // far upper corners on the ground
    EXPECT_NEAR(cut.corners[6].z, 0.0f, 1e-3f);
    EXPECT_LT(cut.corners[4].z, 0.0f); // the lower ones have gone below it
    EXPECT_EQ(cut.corners[0], camera.frustumCorners.corners[0]);
}

TEST(FrustumCut, ParallelEdgesOffThePlaneKeepTheLengthAndEdgesStartingOnItCollapse)
{
    // A level box: every side edge runs parallel to the ground, one unit above or below the eye.
    OrthographicCamera box;
    box.target = {1, 0, 0};
    box.setOrthographic(-1, 1, -1, 1, 1, 50);
    Frustum cut;
    float fraction = 0.5f;
    box.cutFrustumAtPlane({0, 0, 1}, -1.0f, cut, &fraction); // the lower edges lie in it
    EXPECT_FLOAT_EQ(fraction, 1.0f);
    // The plane x = 1 is the near plane: every edge crosses it where it starts.
    box.cutFrustumAtPlane({1, 0, 0}, 1.0f, cut, &fraction);
    EXPECT_NEAR(fraction, 0.0f, 1e-6f);
    EXPECT_EQ(cut.corners[5], cut.corners[1]);
    // A plane beyond the far plane: no edge reaches it.
    box.cutFrustumAtPlane({1, 0, 0}, 500.0f, cut, &fraction);
    EXPECT_FLOAT_EQ(fraction, 1.0f);
}

TEST(CascadeFit, SplitsUseTheShorterOfGroundReachAndShadowRange)
{
    struct Case {
        float pitch, shadowRange, depth;
    } cases[] = {{0.0f, 60.0f, 60.0f},        // horizon: the shadow range
                 {0.0f, 150.0f, 100.0f},      // horizon: the far plane
                 {45.0f, 200.0f, 32.788537f}, // steep: far plane × the ground fraction
                 {45.0f, 20.0f, 20.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pitch << " " << c.shadowRange);
        const PerspectiveCamera camera = pitchedCamera(c.pitch);
        float splits[4];
        OrthographicCamera cameras[4];
        kj::Vector4<float> sizes[4];
        fitShadowCascades(camera, {-1000, -1000}, {1000, 1000}, kj::normalized(Vec3{1, 1, -2}), 4, 1.0f, splits,
                          cameras, sizes, -50.0f, c.shadowRange, true, nullptr);
        const float step = (c.depth - 1.0f) / 4.0f;
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(splits[i], 1.0f + step * float(i), 1e-3f) << i;
    }
}

TEST(CascadeFit, WaterAboveTheTerrainIsTheGround)
{
    const PerspectiveCamera camera = pitchedCamera(45.0f);
    float splits[2];
    OrthographicCamera cameras[2];
    kj::Vector4<float> sizes[2];
    // Ground at 5: the upper edges sink 0.29886 per unit and reach it at depth 16.730.
    const FlatGround terrain(-20.0f);
    fitShadowCascades(camera, {-1000, -1000}, {1000, 1000}, {0, 0.6f, -0.8f}, 2, 1.0f, splits, cameras, sizes, 5.0f,
                      500.0f, false, &terrain);
    const float depth = 100.0f * (16.730326f - 1.0f) / 99.0f;
    EXPECT_NEAR(splits[1], 1.0f + (depth - 1.0f) / 2.0f, 1e-3f);
}

TEST(CascadeFit, EveryPointOfASliceLiesInsideItsCascadeBox)
{
    const PerspectiveCamera camera = pitchedCamera(20.0f);
    const Vec3 lights[] = {kj::normalized(Vec3{1, 1, -2}), kj::normalized(Vec3{-0.3f, 0.8f, -0.2f}), {0, 0, -1}};
    for (const Vec3& light : lights) {
        for (bool orientationFit : {false, true}) {
            SCOPED_TRACE(testing::Message() << light.x << " " << light.y << " " << light.z << " fit "
                                            << orientationFit);
            float splits[3];
            OrthographicCamera cameras[3];
            kj::Vector4<float> sizes[3];
            fitShadowCascades(camera, {-1000, -1000}, {1000, 1000}, light, 3, 0.5f, splits, cameras, sizes, -100.0f,
                              60.0f, orientationFit, nullptr);
            // Level 20 degrees down with 30 above the axis: the frustum reaches the shadow range.
            Frustum whole;
            camera.frustumCorners.slice(0.0f, 0.6f, whole);
            for (int i = 0; i < 3; ++i) {
                const OrthographicCamera& c = cameras[i];
                // The view looks along the light.
                EXPECT_NEAR(-c.view(0, 2), light.x, 1e-5f);
                EXPECT_NEAR(-c.view(1, 2), light.y, 1e-5f);
                EXPECT_NEAR(-c.view(2, 2), light.z, 1e-5f);
                const float from = (splits[i] - 1.0f) / 59.0f, to = i == 2 ? 1.0f : (splits[i + 1] - 1.0f) / 59.0f;
                Frustum slice;
                whole.slice(from, to, slice);
                // The padding (0.2) is wider than a texel, so snapping keeps every corner above
                // the ground (height 0 without terrain) inside the box.
                for (const Vec3& p : slice.corners) {
                    if (p.z < 0.0f)
                        continue;
                    const Vec3 v = toView(c.view, p);
                    EXPECT_GE(v.x, c.left);
                    EXPECT_LE(v.x, c.right);
                    EXPECT_GE(v.y, c.bottom);
                    EXPECT_LE(v.y, c.top);
                    EXPECT_GE(-v.z, c.nearPlane - 1e-3f);
                    EXPECT_LE(-v.z, c.farPlane + 1e-3f);
                }
                EXPECT_NEAR(sizes[i].x, c.right - c.left, 1e-4f);
                EXPECT_NEAR(sizes[i].z, c.farPlane - c.nearPlane, 1e-4f);
            }
        }
    }
}

TEST(CascadeCamera, DepthRangeReachesTowardTheLightByTheSpanAtLeast40)
{
    struct Case {
        float length, near, far;
    } cases[] = {{10.0f, -40.0f, 10.0f}, {100.0f, -100.0f, 100.0f}, {40.0f, -40.0f, 40.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        // A light along +X over a box from x 0 to the length.
        const Vec3 boxMin{0, -5, -5}, boxMax{c.length, 5, 5};
        Vec3 points[8];
        kj::getBoxCorners(boxMin, boxMax, points);
        OrthographicCamera camera;
        kj::Vector4<float> size;
        fitShadowCamera({1, 0, 0}, boxMin, boxMax, camera, size, points, 8, false);
        EXPECT_NEAR(camera.nearPlane, c.near, 1e-4f);
        EXPECT_NEAR(camera.farPlane, c.far, 1e-4f);
        EXPECT_NEAR(size.z, c.far - c.near, 1e-4f);
        // Without orientation fitting the up vector is +Z.
        EXPECT_EQ(camera.up, (Vec3{0, 0, 1}));
        // View x is world -y: the box's 10 units padded by 0.2 each side, snapped to texels of
        // the 639-texel construction viewport.
        const float texel = 10.4f / 639.0f;
        EXPECT_NEAR(camera.left, std::floor(-5.2f / texel) * texel, 1e-4f);
        EXPECT_NEAR(camera.right, std::floor(5.2f / texel) * texel, 1e-4f);
        EXPECT_NEAR(points[0].z, 0.0f, 1e-5f); // the points were moved into light view space
    }
}

TEST(CascadeCamera, OrientationFitTurnsUpToTheSmallestRectangle)
{
    // A light almost straight down over a thin strip of points along the diagonal: the best up
    // vector runs along the strip or across it, at 45 degrees to the axes.
    const Vec3 light = kj::normalized(Vec3{0.01f, 0.0f, -1.0f});
    const Vec3 boxMin{-10, -10, 0}, boxMax{10, 10, 1};
    std::vector<Vec3> points;
    for (float t = -10; t <= 10; t += 1.0f) {
        points.push_back({t, t, 0});
        points.push_back({t + 0.5f, t - 0.5f, 1});
    }
    OrthographicCamera fitted, plain;
    kj::Vector4<float> fittedSize, plainSize;
    std::vector<Vec3> copy = points;
    fitShadowCamera(light, boxMin, boxMax, fitted, fittedSize, points.data(), int32_t(points.size()), true);
    fitShadowCamera(light, boxMin, boxMax, plain, plainSize, copy.data(), int32_t(copy.size()), false);
    EXPECT_LT(fittedSize.x * fittedSize.y, 0.5f * plainSize.x * plainSize.y);
    EXPECT_NEAR(std::fabs(fitted.up.x), std::fabs(fitted.up.y), 0.05f);
}

TEST(CascadeCamera, VerticalLightRebuildsTheViewOfACameraFittedBefore)
{
    for (bool orientationFit : {false, true}) {
        SCOPED_TRACE(orientationFit);
        const Vec3 boxMin{-5, -5, 0}, boxMax{5, 5, 4};
        OrthographicCamera camera;
        kj::Vector4<float> size;
        Vec3 points[8];
        kj::getBoxCorners(boxMin, boxMax, points);
        fitShadowCamera(kj::normalized(Vec3{1, 0, -1}), boxMin, boxMax, camera, size, points, 8, orientationFit);

        kj::getBoxCorners(boxMin, boxMax, points);
        fitShadowCamera({0, 0, -1}, boxMin, boxMax, camera, size, points, 8, orientationFit);
        // The view looks straight down: view z is world z.
        EXPECT_NEAR(camera.view(0, 2), 0.0f, 1e-6f);
        EXPECT_NEAR(camera.view(1, 2), 0.0f, 1e-6f);
        EXPECT_NEAR(camera.view(2, 2), 1.0f, 1e-6f);
        // The box is 10 by 10 across and 4 deep (stretched to 40 toward the light).
        // (The fitted up vector is one of 60 turns, a little off the box's sides.)
        const float slack = orientationFit ? 0.2f : 0.05f;
        EXPECT_NEAR(size.x, 10.4f, slack);
        EXPECT_NEAR(size.y, 10.4f, slack);
        EXPECT_NEAR(camera.nearPlane, -44.0f, 1e-4f);
        EXPECT_NEAR(camera.farPlane, 0.0f, 1e-4f);
        // Planes and corners follow the new box: the far corners lie on the ground.
        for (int i = 4; i < 8; ++i)
            EXPECT_NEAR(camera.frustumCorners.corners[i].z, 0.0f, 1e-4f) << i;
        EXPECT_NEAR(camera.frustumPlanes[4].c, -1.0f, 1e-5f); // near plane faces down, into the box
    }
}

} // namespace
