// Cameras: projections, look-at views, frustum planes and corners against values worked out by
// hand, the straight-down guard, the screen camera's pixel mapping, the free-flight controller and
// the reflected classes.
#include "engine/render/Camera.h"
#include "support/CaptureSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

using Vec3 = kj::Vector3<float>;
constexpr float kEps = 1e-5f;
const float kHalfSqrt2 = std::sqrt(0.5f);

// The client size new cameras take, for one test.
class ClientSize {
public:
    // The old size is copied before the body overwrites it, so the destructor can put it back even
    // when a failed ASSERT leaves the test early.
    ClientSize(int32_t width, int32_t height) : m_saved(cameraClientSize()) { cameraClientSize() = {width, height}; }
    ~ClientSize() { cameraClientSize() = m_saved; }

private:
    CameraClientSize m_saved;
};

// (p, 1)·m as four values.
kj::Vector4<float> transform(const kj::Matrix44& m, const Vec3& p)
{
    // The point is a row vector, so the matrix's last row holds the translation. The result is not
    // divided by w; callers with a perspective matrix must do that themselves.
    float r[4];
    for (int j = 0; j < 4; ++j)
        r[j] = p.x * m(0, j) + p.y * m(1, j) + p.z * m(2, j) + m(3, j);
    return {r[0], r[1], r[2], r[3]};
}

void expectVector(const Vec3& got, const Vec3& expected, float eps = kEps)
{
    EXPECT_NEAR(got.x, expected.x, eps);
    EXPECT_NEAR(got.y, expected.y, eps);
    EXPECT_NEAR(got.z, expected.z, eps);
}

void expectMatrix(const kj::Matrix44& got, const float (&expected)[16])
{
    // The 16 values run row by row: i = 14 is element (3, 2), the depth translation.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(got.a[i], expected[i], kEps) << "element (" << i / 4 << ", " << i % 4 << ")";
}

void expectPlane(const kj::Plane& got, float a, float b, float c, float d)
{
    EXPECT_NEAR(got.a, a, kEps);
    EXPECT_NEAR(got.b, b, kEps);
    EXPECT_NEAR(got.c, c, kEps);
    // d grows with the distance from the origin, so its tolerance is relative above 1: for d = 110
    // it is 0.0011. The normal's parts stay within 1 and keep the fixed tolerance.
    EXPECT_NEAR(got.d, d, kEps * std::max(1.0f, std::fabs(d)));
}

// At (10, 0, 0) looking along +X (up +Z): 90 degrees, square viewport, near 1, far 100. View x is
// world -y, view y world z, view z world -x.
PerspectiveCamera lookingAlongX()
{
    // The order matters: setPerspective comes last because callers read the view, planes and
    // corners without calling updateView. With 90 degrees and a square viewport, the half-width of
    // the view equals the distance from the camera.
    PerspectiveCamera camera;
    camera.position = {10, 0, 0};
    camera.target = {20, 0, 0};
    camera.setPerspective(0, 0, 100, 100, 1.0f, 100.0f, 90.0f);
    return camera;
}

TEST(PerspectiveCamera, NewCameraHasTheDefaultLensButNoView)
{
    // Must exist before the camera, whose constructor takes its viewport from this size.
    ClientSize size(1280, 720);
    PerspectiveCamera camera;
    // The view stays the identity, and planes and corners stay zero, until a target is set and the
    // view is updated.
    EXPECT_EQ(camera.view, kj::Matrix44());
    for (const kj::Plane& p : camera.frustumPlanes)
        expectPlane(p, 0, 0, 0, 0);
    for (const Vec3& c : camera.frustumCorners.corners)
        expectVector(c, {0, 0, 0});
    EXPECT_EQ(camera.viewport.width, 1280);
    EXPECT_EQ(camera.viewport.height, 720);
    EXPECT_FLOAT_EQ(camera.aspect, 1280.0f / 720.0f);
    EXPECT_EQ(camera.projectionKind, 0);
    // The tangent of 30 degrees, half of the default 60 degree field of view.
    EXPECT_NEAR(camera.tanHalfFieldOfView, 0.57735026f, kEps);
    // 1 / tan(30 degrees) = 1.7320508; depth terms from near 1, far 100.
    const float f = 1.7320508f;
    // The depth terms are -(far + near) / (far - near) and -2 · far · near / (far - near), which
    // give depth -1 to 1. At the near plane, view z = -1 gives (101 - 200) / 99 = -1 with w = 1.
    expectMatrix(camera.projection, {f / (1280.0f / 720.0f), 0, 0, 0, 0, f, 0, 0, 0, 0, -101.0f / 99.0f, -1, 0, 0,
                                     -200.0f / 99.0f, 0});
}

TEST(PerspectiveCamera, ViewMatrixIsTheRightHandedLookAt)
{
    const PerspectiveCamera camera = lookingAlongX();
    // The first three rows show where the world axes go: world x becomes view -z, world y becomes
    // view -x, world z becomes view y. The last row moves the camera to the origin: -10 + 10 = 0.
    expectMatrix(camera.view, {0, 0, -1, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 10, 1});
    struct Case {
        Vec3 world;
        Vec3 view;
    } cases[] = {{{10, 0, 0}, {0, 0, 0}}, {{15, 2, 3}, {-2, 3, -5}}, {{10, -1, 0}, {1, 0, 0}}};
    // For (15, 2, 3), view x is -2, view y is 3 and view z is -15 + 10 = -5. Points in front of
    // the camera have a negative view z.
    for (const Case& c : cases) {
        const kj::Vector4<float> v = transform(camera.view, c.world);
        expectVector({v.x, v.y, v.z}, c.view);
        EXPECT_FLOAT_EQ(v.w, 1.0f);
    }
}

TEST(PerspectiveCamera, FrustumPlanesFaceInwardsInTheirOrder)
{
    const PerspectiveCamera camera = lookingAlongX();
    // A point inside gives a positive a·x + b·y + c·z + d for these planes. The four side planes
    // pass through the camera at x = 10, hence d = -10h; for (20, 0, 0) the left plane gives 20h -
    // 10h = 10h.
    const float h = kHalfSqrt2;
    expectPlane(camera.frustumPlanes[0], h, -h, 0, -10 * h); // left: the +Y side
    expectPlane(camera.frustumPlanes[1], h, h, 0, -10 * h);  // right
    expectPlane(camera.frustumPlanes[2], h, 0, h, -10 * h);  // bottom
    expectPlane(camera.frustumPlanes[3], h, 0, -h, -10 * h); // top
    // Near lies at x = 10 + 1 = 11 and far at x = 10 + 100 = 110, with the normals facing each
    // other.
    expectPlane(camera.frustumPlanes[4], 1, 0, 0, -11);      // near
    expectPlane(camera.frustumPlanes[5], -1, 0, 0, 110);     // far
    expectVector(camera.getDirection(), {1, 0, 0});
}

TEST(PerspectiveCamera, FrustumCornersInWorldSpace)
{
    const PerspectiveCamera camera = lookingAlongX();
    // Near corners come first, then far ones, both in the order left bottom, right bottom, right
    // top, left top. Left is +Y here. The half-size is 1 at distance 1 and 100 at distance 100.
    const Vec3 expected[8] = {{11, 1, -1},      {11, -1, -1},    {11, -1, 1},    {11, 1, 1},
                              {110, 100, -100}, {110, -100, -100}, {110, -100, 100}, {110, 100, 100}};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        // Neighbouring floats near 110 are about 0.000008 apart, so the usual tolerance would
        // leave room for barely one rounding step.
        expectVector(camera.frustumCorners.corners[i], expected[i], 1e-4f);
    }
}

TEST(PerspectiveCamera, ViewIsKeptWhileTheTargetLiesStraightAboveOrBelow)
{
    // Straight above or below, the look direction is parallel to up and their cross product gives
    // no sideways axis. Offsets of 0.00005 still count as straight; 0.001 is enough for a new
    // view.
    struct Case {
        Vec3 target;
        bool rebuilt;
    } cases[] = {{{0, 0, 0}, false}, {{0.00005f, 0.00005f, 0}, false}, {{0.001f, 0, 0}, true},
                 {{0, 0, 10}, false}, {{0, 0.001f, 30}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.target.x << " " << c.target.y << " " << c.target.z);
        // Starts from a view already built along +X, so that a kept view differs from a rebuilt
        // one.
        PerspectiveCamera camera = lookingAlongX();
        const PerspectiveCamera before = camera;
        camera.position = {0, 0, 10};
        camera.target = c.target;
        camera.updateView();
        EXPECT_EQ(!(camera.view == before.view), c.rebuilt);
        // The planes must follow the view or stay with it. The near plane's a is 1 along +X and
        // close to 0 once the camera looks down or up.
        EXPECT_EQ(camera.frustumPlanes[4].a != before.frustumPlanes[4].a, c.rebuilt);
    }
}

TEST(PerspectiveCamera, BiasedViewProjectionMapsNearToDepthZeroAndFarToOne)
{
    const PerspectiveCamera camera = lookingAlongX();
    kj::Matrix44 vp;
    camera.getBiasedViewProjection(vp);
    struct Case {
        Vec3 world;
        float depth;
    } cases[] = {{{11, 0, 0}, 0.0f}, {{110, 0, 0}, 1.0f}, {{110, 50, -50}, 1.0f}};
    // The third point lies off the axis at the same distance ahead as the second, and must get the
    // same depth.
    for (const Case& c : cases) {
        const kj::Vector4<float> clip = transform(vp, c.world);
        EXPECT_NEAR(clip.z / clip.w, c.depth, 1e-5f);
    }
    // x and y are those of the unbiased projection.
    const kj::Vector4<float> clip = transform(vp, {11, 1, 1});
    // World +Y is the left side and +Z the top, so this near corner lands at (-1, 1).
    EXPECT_NEAR(clip.x / clip.w, -1.0f, kEps);
    EXPECT_NEAR(clip.y / clip.w, 1.0f, kEps);
}

TEST(PerspectiveCamera, ScreenPointsGoBackToTheWorldThroughTheInverseViewProjection)
{
    // Pixel (x, y) of the 100 by 100 viewport at depth 0..1: y grows downward.
    const PerspectiveCamera camera = lookingAlongX();
    kj::Matrix44 vp;
    camera.getBiasedViewProjection(vp);
    const kj::Matrix44 toWorld = vp.inverse();
    struct Case {
        float px, py, depth;
        Vec3 world;
    } cases[] = {{50, 50, 0, {11, 0, 0}},     {0, 0, 0, {11, 1, 1}},      {100, 100, 0, {11, -1, -1}},
                 {0, 0, 1, {110, 100, 100}}, {75, 50, 1, {110, -50, 0}}, {50, 25, 0, {11, 0, 0.5f}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.px << " " << c.py << " " << c.depth);
        // Half the viewport is 50 pixels. Pixel x = 75 gives 75 / 50 - 1 = 0.5, half-way to the
        // right edge; at the far plane, where the half-width is 100, that is world y = -50.
        const float ndcX = c.px / 50.0f - 1.0f, ndcY = 1.0f - c.py / 50.0f;
        const kj::Vector4<float> h = transform(toWorld, {ndcX, ndcY, c.depth});
        // The inverse of a perspective matrix leaves w different from 1, so the division is needed
        // to get a world point.
        expectVector({h.x / h.w, h.y / h.w, h.z / h.w}, c.world, 5e-3f); // float depth precision at 100
    }
}

TEST(PerspectiveCamera, PlanarDirectionsDropTheHeight)
{
    PerspectiveCamera camera;
    camera.target = {1, 1, -1};
    camera.updateView();
    // The direction is (1, 1, -1) / √3. Dropping z leaves two parts of 0.577, which are scaled
    // back to unit length, 0.707 each.
    expectVector(camera.getPlanarForward(), {kHalfSqrt2, kHalfSqrt2, 0});
    expectVector(camera.getPlanarRight(), {kHalfSqrt2, -kHalfSqrt2, 0});
    // A view never built has no planar direction.
    const PerspectiveCamera fresh;
    // The identity view looks along z alone, so nothing remains without the height. The answer is
    // a zero vector and not the result of dividing by zero.
    expectVector(fresh.getPlanarForward(), {0, 0, 0});
}

TEST(OrthographicCamera, BoxProjectionPlanesAndCorners)
{
    OrthographicCamera camera;
    EXPECT_EQ(camera.projectionKind, 1);
    camera.target = {0, 1, 0}; // along +Y: view x is world x, view y world z, view z world -y
    // The target is set first because the planes and corners below are read with no further
    // update.
    camera.setOrthographic(-2, 2, -1, 1, 0.5f, 10);
    // The scales are 2 / width = 2 / 4 and 2 / height = 2 / 2. The last column keeps w at 1, so
    // distance does not shrink anything.
    expectMatrix(camera.projection, {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, -2 / 9.5f, 0, 0, 0, -10.5f / 9.5f, 1});
    expectPlane(camera.frustumPlanes[0], 1, 0, 0, 2);
    expectPlane(camera.frustumPlanes[1], -1, 0, 0, 2);
    expectPlane(camera.frustumPlanes[2], 0, 0, 1, 1);
    expectPlane(camera.frustumPlanes[3], 0, 0, -1, 1);
    expectPlane(camera.frustumPlanes[4], 0, 1, 0, -0.5f);
    expectPlane(camera.frustumPlanes[5], 0, -1, 0, 10);
    // The same corner order as for the perspective camera, but the near and far rectangles have
    // equal size.
    const Vec3 expected[8] = {{-2, 0.5f, -1}, {2, 0.5f, -1}, {2, 0.5f, 1}, {-2, 0.5f, 1},
                              {-2, 10, -1},   {2, 10, -1},   {2, 10, 1},   {-2, 10, 1}};
    for (int i = 0; i < 8; ++i)
        expectVector(camera.frustumCorners.corners[i], expected[i]);
}

TEST(ScreenCamera, PixelsMapToClipSpaceWithYDown)
{
    ScreenCamera camera;
    camera.setViewport(0, 0, 1280, 720);
    EXPECT_EQ(camera.projectionKind, 1);
    // The range reaches behind the camera, so z = 0 falls in the middle, at depth 0.5. A larger z
    // is nearer: 1000 gives depth 0 and -1000 gives 1.
    EXPECT_FLOAT_EQ(camera.nearPlane, -1000.0f);
    EXPECT_FLOAT_EQ(camera.farPlane, 1000.0f);
    EXPECT_EQ(camera.view, kj::Matrix44());
    kj::Matrix44 vp;
    camera.getBiasedViewProjection(vp);
    struct Case {
        Vec3 pixel;
        Vec3 clip;
    } cases[] = {{{0, 0, 0}, {-1, 1, 0.5f}},      {{1280, 720, 0}, {1, -1, 0.5f}}, {{640, 360, 0}, {0, 0, 0.5f}},
                 {{320, 540, 1000}, {-0.5f, -0.5f, 0}}, {{0, 720, -1000}, {-1, -1, 1}}};
    // For pixel (320, 540) of 1280 by 720, x is 320 / 640 - 1 = -0.5 and y is 1 - 540 / 360 =
    // -0.5.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pixel.x << " " << c.pixel.y << " " << c.pixel.z);
        const kj::Vector4<float> clip = transform(vp, c.pixel);
        expectVector({clip.x / clip.w, clip.y / clip.w, clip.z / clip.w}, c.clip);
    }
    // The corners of the viewport, with the identity view, on each plane.
    camera.updateFrustumCorners();
    // The bottom corners come first, and bottom means y = 720 because pixels count downward. The
    // near four lie at z = +1000.
    const float xy[4][2] = {{0, 720}, {1280, 720}, {1280, 0}, {0, 0}};
    for (int i = 0; i < 8; ++i)
        expectVector(camera.frustumCorners.corners[i], {xy[i % 4][0], xy[i % 4][1], i < 4 ? 1000.0f : -1000.0f});
}

TEST(ScreenCamera, ViewTakesUpAsMinusYAndPlanarDirectionsDropY)
{
    ScreenCamera camera;
    camera.setViewport(0, 0, 100, 100);
    camera.up = {0, 0, 1}; // ignored
    camera.target = {1, 0, 0};
    camera.updateView();
    // F = +X, S = F × (0, -1, 0) = (0, 0, -1), U = S × F = (0, -1, 0).
    expectMatrix(camera.view, {0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1});
    // With up along -Y, the plane of movement is x and z, so y is the part dropped here instead of
    // z.
    expectVector(camera.getPlanarForward(), {1, 0, 0});
    expectVector(camera.getPlanarRight(), {0, 0, -1});
}

TEST(Frustum, SliceTakesTheSameFractionsAlongEverySideEdge)
{
    const PerspectiveCamera camera = lookingAlongX();
    Frustum part;
    // Each side edge is cut at the two fractions. Half-way from (11, 1, -1) to (110, 100, -100) is
    // (60.5, 50.5, -50.5), and fraction 1 returns the far corner itself.
    camera.frustumCorners.slice(0.5f, 1.0f, part);
    expectVector(part.corners[0], {60.5f, 50.5f, -50.5f}, 1e-4f);
    expectVector(part.corners[6], {110, -100, 100}, 1e-4f);
}

TEST(FlyCamera, StartsLookingDownTheDiagonal)
{
    FlyCamera fly;
    expectVector(fly.camera.position, {0, 0, 20});
    expectVector(fly.camera.getDirection(), {0.57735026f, 0.57735026f, -0.57735026f});
    EXPECT_FLOAT_EQ(fly.sensitivity, 0.5f);
    EXPECT_FLOAT_EQ(fly.speed, 5.0f);
}

TEST(FlyCamera, UpdateWithoutInputKeepsThePositionAndAUnitTarget)
{
    FlyCamera fly;
    fly.camera.target = {3, 4, 20}; // five units away, level
    // The update pulls the target in to one unit from the camera along the same direction: (3, 4)
    // / 5 = (0.6, 0.8).
    fly.update(0.5f);
    expectVector(fly.camera.position, {0, 0, 20});
    expectVector(fly.camera.target, {0.6f, 0.8f, 20});
}

TEST(FlyCamera, InputsTurnMoveAndAreConsumed)
{
    FlyCamera fly;
    fly.camera.target = {1, 0, 20}; // along +X, level
    fly.camera.updateView();
    // The time step does not scale the turn: the full 90 degrees happen in an update of 0.1.
    fly.rotationInput = {180, 0}; // 0.5 × 180 degrees: a quarter turn to the left, to +Y
    fly.moveInput = {2, 0, 1};
    // The step is speed 5 × 0.1 = 0.5. The turn is applied before the move, so forward input 2
    // adds 1 along +Y, and up input 1 adds 0.5.
    fly.update(0.1f);
    // step 0.5: two units along the new forward, one unit up.
    expectVector(fly.camera.position, {0, 1, 20.5f}, 1e-4f);
    expectVector(fly.camera.getDirection(), {0, 1, 0}, 1e-4f);
    // Inputs left in place would be applied again by the next update.
    EXPECT_FLOAT_EQ(fly.rotationInput.x, 0.0f);
    EXPECT_FLOAT_EQ(fly.moveInput.forward, 0.0f);
    EXPECT_FLOAT_EQ(fly.moveInput.up, 0.0f);
}

TEST(FlyCamera, TargetStraightAboveClampsThePitchAndRestoresTheView)
{
    FlyCamera fly;
    fly.camera.target = fly.camera.position + Vec3{0, 0, 1};
    fly.update(0.0f);
    const Vec3 d = fly.camera.target - fly.camera.position;
    // The pitch is the angle of the height over the horizontal length. 1.569051 is 89.9 degrees,
    // just short of the vertical where no view can be built.
    EXPECT_NEAR(std::atan2(d.z, std::hypot(d.x, d.y)), 1.569051f, 1e-5f);
    // The view was built for the new target: the near plane faces almost straight up.
    EXPECT_NEAR(fly.camera.getDirection().z, std::sin(1.569051f), 1e-4f);
}

TEST(CameraReflection, FourClassesWithoutFieldsUnderCamera)
{
    const kj::RTTITypeClass* base = kj::typeOf<Camera>();
    EXPECT_EQ(kj::findTypeByName("Camera"), base);
    EXPECT_EQ(base->parent, nullptr);
    EXPECT_EQ(base->fields().count(), 0);
    const kj::RTTITypeClass* derived[] = {kj::typeOf<PerspectiveCamera>(), kj::typeOf<OrthographicCamera>(),
                                          kj::typeOf<ScreenCamera>()};
    const char* names[] = {"PerspectiveCamera", "OrthographicCamera", "ScreenCamera"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(kj::findTypeByName(names[i]), derived[i]);
        EXPECT_EQ(derived[i]->parent, base);
        EXPECT_EQ(derived[i]->fields().count(), 0);
        // Camera types must not be treated as plain data by code that goes through the type's
        // operations.
        EXPECT_FALSE(derived[i]->ops.isPlain);
    }
    const PerspectiveCamera perspective;
    const OrthographicCamera orthographic;
    const ScreenCamera screen;
    const Camera* cameras[] = {&perspective, &orthographic, &screen};
    // Asked through a base pointer, getType must still name the class of the object itself.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(cameras[i]->getType(), derived[i]);
}

TEST(CameraReflection, TypeObjectsBuildDefaultLensesAndRefuseTheBase)
{
    PerspectiveCamera* made = static_cast<PerspectiveCamera*>(kj::typeOf<PerspectiveCamera>()->ops.instantiate());
    ASSERT_NE(made, nullptr);
    EXPECT_FLOAT_EQ(made->fieldOfView, 60.0f);
    EXPECT_FLOAT_EQ(made->farPlane, 100.0f);
    // The object came from the type's instantiate, so it goes back through the same type's
    // destroy.
    kj::typeOf<PerspectiveCamera>()->ops.destroy(made);

    // Has to exist before the call, since the refusal is reported on stderr.
    kjtest::StderrCapture capture;
    EXPECT_EQ(kj::typeOf<Camera>()->ops.instantiate(), nullptr);
    EXPECT_NE(capture.take().find("trying to instantiate non-constructible type 'Camera'!"), std::string::npos);
}

} // namespace
