/*
 * Turns a view camera's frustum into one light camera per depth slice. fitShadowCascades settles a
 * ground height and depth limit, gets the split distances from computeCascadeSplits, clips each
 * slice's corners at the ground and hands them, with a world-space box, to fitShadowCamera. That
 * function chooses an up vector, moves both point sets into light space and takes the overlap of
 * their bounds as the orthographic box. The corner order of a sliced frustum is relied on
 * throughout: 0 and 1 are the near lower corners, 2 and 3 the near upper, and 4 to 7 repeat this
 * at the far end.
 */
#include "engine/render/ShadowCascades.h"

#include "engine/math/Geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using Vec3 = kj::Vector3<float>;

// Points are row vectors here: the translation sits in row 3 of the matrix, and the result is not
// divided by w, so the matrix must be affine.
Vec3 toView(const kj::Matrix44& m, const Vec3& p) noexcept
{
    return {p.x * m(0, 0) + p.y * m(1, 0) + p.z * m(2, 0) + m(3, 0),
            p.x * m(0, 1) + p.y * m(1, 1) + p.z * m(2, 1) + m(3, 1),
            p.x * m(0, 2) + p.y * m(1, 2) + p.z * m(2, 2) + m(3, 2)};
}

// The fraction t of the way from a to b at which the height crosses ground, 0 for a level edge,
// clamped to [0, 1].
float groundFraction(float a, float b, float ground) noexcept
{
    if (std::fabs(b - a) <= 1e-5f)
        return 0.0f;
    return std::clamp((a - ground) / (a - b), 0.0f, 1.0f);
}

// Starts inside out, so the first point added sets all four edges. Left without points, its
// overlap with a filled rectangle has an infinite area, which cannot win the search below.
struct LightRect {
    float minX = std::numeric_limits<float>::infinity();
    float maxX = -std::numeric_limits<float>::infinity();
    float minY = std::numeric_limits<float>::infinity();
    float maxY = -std::numeric_limits<float>::infinity();

    void add(float x, float y) noexcept
    {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
};

// The up vector among 60 turns through a quarter circle about the light that gives the smallest
// overlap of the points' and the box corners' light-space rectangles.
Vec3 bestLightUp(const Vec3& light, const Vec3* points, int32_t pointCount, const Vec3 (&corners)[8]) noexcept
{
    // v and w span the plane perpendicular to the light, so every turn between them is a valid up
    // vector. A vertical light makes v zero, and the fixed x and y axes span that plane instead.
    Vec3 v{-light.y, light.x, 0.0f};
    Vec3 w;
    if (v.normalize()) {
        w = kj::cross(light, v);
        w.normalize();
    } else {
        v = {1.0f, 0.0f, 0.0f};
        w = {0.0f, 1.0f, 0.0f};
    }
    float best = std::numeric_limits<float>::infinity();
    Vec3 bestUp{0.0f, 0.0f, 1.0f};
    // A quarter circle is enough, since turning a rectangle by 90 degrees swaps its width and
    // height and leaves its area unchanged.
    for (int k = 0; k < 60; ++k) {
        // The start is 90 radians; the step is pi / 120.
        const float theta = 90.0f - float(k) * 0.02617994f;
        const Vec3 u = kj::normalized(v * std::cos(theta) + w * std::sin(theta));
        const Vec3 s = kj::normalized(kj::cross(light, u));
        const Vec3 up = kj::cross(s, light);
        LightRect rp, rk;
        for (int32_t i = 0; i < pointCount; ++i)
            rp.add(kj::dot(s, points[i]), kj::dot(up, points[i]));
        for (const Vec3& c : corners)
            rk.add(kj::dot(s, c), kj::dot(up, c));
        const float area = (std::min(rk.maxY, rp.maxY) - std::max(rk.minY, rp.minY)) *
                           (std::min(rk.maxX, rp.maxX) - std::max(rk.minX, rp.minX));
        // The strict comparison keeps the earliest of equal turns and passes over an area that is
        // not a number.
        if (area < best) {
            best = area;
            bestUp = u;
        }
    }
    return bestUp;
}

} // namespace

ShadowGround::~ShadowGround() = default;

float snapToTexel(float value, float texel) noexcept
{
    const float quotient = value / texel;
    if (!(quotient >= -2147483648.0f && quotient < 2147483648.0f))
        return value;
    // Rounds toward negative infinity, not toward zero: with a texel of 0.5, 10.7 becomes 10.5 and
    // -0.2 becomes -0.5.
    return std::floor(quotient) * texel;
}

// nearPlane must be above zero for the ratio to make sense. With near 1, far 100, n 2 and bias
// 0.5, the middle split blends 10 and 50.5 into 30.25.
void computeCascadeSplits(float nearPlane, float farPlane, int32_t n, float splitBias, float* splits) noexcept
{
    for (int32_t i = 0; i < n; ++i) {
        const float fraction = float(i) / float(n);
        const float logarithmic = nearPlane * std::pow(farPlane / nearPlane, fraction);
        const float uniform = nearPlane + (farPlane - nearPlane) * fraction;
        splits[i] = logarithmic + splitBias * (uniform - logarithmic);
    }
    splits[n] = farPlane;
}

void fitShadowCamera(const Vec3& light, const Vec3& boxMin, const Vec3& boxMax, OrthographicCamera& camera,
                     kj::Vector4<float>& size, Vec3* points, int32_t pointCount, bool orientationFit)
{
    Vec3 corners[8];
    kj::getBoxCorners(boxMin, boxMax, corners);
    Vec3 up{0.0f, 0.0f, 1.0f};
    // Must run before the points are moved into view space below, because the search projects
    // world-space positions.
    if (orientationFit)
        up = bestLightUp(light, points, pointCount, corners);
    // A vertical light has no look-at with a vertical up vector: take a horizontal one.
    const bool vertical = std::fabs(light.x) < 1e-4f && std::fabs(light.y) < 1e-4f;
    // A horizontal up vector found by the search passes this test and is kept; one parallel to the
    // light is replaced.
    if (vertical && !(kj::cross(light, up).lengthSquared() > 1e-5f))
        up = {0.0f, 1.0f, 0.0f};

    camera.position = {};
    camera.target = light;
    camera.up = up;
    camera.buildView(up);

    Vec3 pMin, pMax, kMin, kMax;
    for (int32_t i = 0; i < pointCount; ++i)
        points[i] = toView(camera.view, points[i]);
    kj::computeBounds(points, uint32_t(pointCount), pMin, pMax);
    for (Vec3& c : corners)
        c = toView(camera.view, c);
    kj::computeBounds(corners, 8, kMin, kMax);

    // The larger minimum and smaller maximum give the overlap of the two bounds: minima of -5 and
    // -3 put the left edge at -3.2.
    float left = std::max(kMin.x, pMin.x) - 0.2f;
    float right = std::min(kMax.x, pMax.x) + 0.2f;
    float bottom = std::max(kMin.y, pMin.y) - 0.2f;
    float top = std::min(kMax.y, pMax.y) + 0.2f;
    // View space looks along -z.
    const float zNear = -std::min(pMax.z, kMax.z);
    const float zFar = -std::max(pMin.z, kMin.z);
    // With view depths from 10 to 50 the near plane lands at 10 - 40 = -30. A negative near
    // distance is valid for an orthographic box and takes in casters between the light and the
    // slice.
    const float nearPlane = zNear - std::max(zFar - zNear, 40.0f);
    const float farPlane = zFar;

    // A viewport of one texel or none has no texel size: the box stays unsnapped.
    const int32_t m = std::min(camera.viewport.width, camera.viewport.height) - 1;
    if (m >= 1) {
        const float texelX = (right - left) / float(m);
        const float texelY = (top - bottom) / float(m);
        left = snapToTexel(left, texelX);
        right = snapToTexel(right, texelX);
        bottom = snapToTexel(bottom, texelY);
        top = snapToTexel(top, texelY);
    }

    size.x = std::fabs(right - left);
    size.y = std::fabs(top - bottom);
    size.z = std::fabs(farPlane - nearPlane);
    camera.setOrthographic(left, right, bottom, top, nearPlane, farPlane);
    if (vertical)
        camera.buildView(up); // setOrthographic's updateView stops at the straight-down guard
}

void fitShadowCascades(const PerspectiveCamera& camera, const kj::Vector2<float>& rectMin,
                       const kj::Vector2<float>& rectMax, const Vec3& light, int32_t cascadeCount, float splitBias,
                       float* splits, OrthographicCamera* cameras, kj::Vector4<float>* sizes, float waterLevel,
                       float shadowRange, bool orientationFit, const ShadowGround* ground)
{
    const CameraViewport& vp = camera.viewport;
    auto lowest = [ground](const Camera& c) { return ground ? ground->getMinHeightInFrustum(c) : 0.0f; };

    PerspectiveCamera local = camera;
    local.setPerspective(vp.x, vp.y, vp.width, vp.height, camera.nearPlane, shadowRange, camera.fieldOfView);
    const float groundHeight = std::max(waterLevel, lowest(local));

    Frustum cut;
    float reach = 1.0f;
    // reach scales the far distance to where the cut frustum ends; from here on cut and depth have
    // to describe the same stretch of view.
    camera.cutFrustumAtPlane({0.0f, 0.0f, 1.0f}, groundHeight, cut, &reach);
    float depth = camera.farPlane * reach;
    if (depth > shadowRange) {
        depth = shadowRange;
        // Slices the camera's full frustum again, replacing the ground cut, so that cut ends at
        // the shortened depth.
        camera.frustumCorners.slice(0.0f, shadowRange / camera.farPlane, cut);
    }

    const int32_t n = std::max(cascadeCount, 0);
    // The splits need n + 1 values while the caller's array holds n, so they are worked out here
    // and the end distance is not copied back. Up to 16 cascades fit without a heap allocation.
    float stackSplits[17];
    std::vector<float> heapSplits;
    float* split = stackSplits;
    if (n + 1 > 17) {
        heapSplits.resize(size_t(n) + 1);
        split = heapSplits.data();
    }
    const float nearPlane = camera.nearPlane;
    computeCascadeSplits(nearPlane, depth, n, splitBias, split);
    // Converts a split distance to a position along cut: near 1, depth 61 and split 16 give 0.25.
    // The last one is exactly 1, free of rounding.
    auto fraction = [&](int32_t i) { return i == n ? 1.0f : (split[i] - nearPlane) / (depth - nearPlane); };
    for (int32_t i = 0; i < n; ++i)
        splits[i] = split[i];

    for (int32_t i = 0; i < n; ++i) {
        // Narrows the camera to this cascade for the height query; the small addition keeps far
        // beyond near when two splits coincide.
        local.setPerspective(vp.x, vp.y, vp.width, vp.height, split[i], std::max(split[i], split[i + 1]) + 0.001f,
                             camera.fieldOfView);
        // Terrain that is higher within this slice raises its floor, but the floor does not drop
        // below the level found for the whole range.
        const float groundI = std::max(lowest(local), groundHeight);

        Frustum slice;
        cut.slice(fraction(i), fraction(i + 1), slice);
        Vec3 p[10];
        std::copy(slice.corners, slice.corners + 8, p);
        int32_t count = 8;

        // Ground clipping (z is height).
        if (p[4].z < groundI) {
            if (p[0].z > groundI) {
                // The near lower corners are above ground: add where the lower side edges meet it.
                const float t = groundFraction(p[0].z, p[4].z, groundI);
                // These points use the unclipped far corners, so they must be computed before p[4]
                // and p[5] are moved. Near height 10, far height -10 and ground 5 give t = 0.25.
                p[8] = p[0] + (p[4] - p[0]) * t;
                p[9] = p[1] + (p[5] - p[1]) * t;
                count = 10;
            } else {
                // Pull the near plane's lower corners up to the ground along its sides.
                const float t = groundFraction(p[2].z, p[0].z, groundI);
                p[0] = p[3] + (p[0] - p[3]) * t;
                p[1] = p[2] + (p[1] - p[2]) * t;
            }
            if (std::fabs(p[4].z - p[6].z) > 1e-5f) {
                const float t = (p[6].z - groundI) / (p[6].z - p[4].z);
                // A t outside this range means the far upper corners are not above the ground
                // either, so there is no crossing to move to; the box below is still raised to the
                // ground.
                if (t > 0.0f && t < 1.0f) {
                    p[4] = p[7] + (p[4] - p[7]) * t;
                    p[5] = p[6] + (p[5] - p[6]) * t;
                }
            }
        }

        Vec3 bMin, bMax;
        kj::computeBounds(p, uint32_t(count), bMin, bMax);
        const Vec3 boxMin{std::max(bMin.x, rectMin.x), std::max(bMin.y, rectMin.y), std::max(bMin.z, groundI)};
        const Vec3 boxMax{std::min(bMax.x, rectMax.x), std::min(bMax.y, rectMax.y), bMax.z};
        fitShadowCamera(light, boxMin, boxMax, cameras[i], sizes[i], p, count, orientationFit);
    }
}
