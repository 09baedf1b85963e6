#pragma once
// Intersection, clipping, containment, bounds and projection functions over the math value
// types. They are pure: they write only the outputs they are given, allocate nothing and may be
// called from any thread.
#include "engine/math/AABB.h"
#include "engine/math/Line.h"
#include "engine/math/Matrix.h"
#include "engine/math/Plane.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector.h"

#include <cstdint>

namespace kj {

// A box with its own axes (exact for unit, mutually perpendicular axes).
struct OrientedBox {
    Vector3<float> center;
    Vector3<float> halfExtents;
    Vector3<float> axisX;
    Vector3<float> axisY;
    Vector3<float> axisZ;

    const Vector3<float>& axis(int i) const noexcept { return i == 0 ? axisX : i == 1 ? axisY : axisZ; }
};

static_assert(sizeof(OrientedBox) == 60);

// 0: no contact; 1: one point in points[0]; 2: collinear overlap from points[0] to points[1].
int intersectSegments(const Line2f& a, const Line2f& b, Vector2<float> points[2]) noexcept;

// Whether the segments cross; t is then the position along a (0 at a.start, 1 at a.end). For
// collinear overlapping segments t is where the overlap starts along a. A zero-length segment on
// the other's line writes t = 0 and gives false.
bool segmentIntersectionParam(const Line2f& a, const Line2f& b, float& t) noexcept;

// Clips the segment p0-p1 to the rectangle (call after Line2f::intersectsRect). Gives whether
// a part remains; the points are then moved to it and tMin, tMax are its parameters along the
// original segment.
bool clipSegment(const Rect2f& rect, Vector2<float>& p0, Vector2<float>& p1, float& tMin, float& tMax) noexcept;

// Even-odd test with a ray towards +x; false for fewer than 3 points. The polygon is closed.
bool pointInPolygon(const Vector2<float>& p, const Vector2<float>* points, uint32_t count) noexcept;

// The distance to the nearest point of the closed outline, written to nearest; with fewer than
// 2 points the largest float and nearest untouched.
float nearestPointOnPolygon(const Vector2<float>& p, const Vector2<float>* points, uint32_t count,
                            Vector2<float>& nearest) noexcept;

// Ritter's approximate bounding circle; no points leave the outputs untouched.
void boundingCircle(const Vector2<float>* points, uint32_t count, Vector2<float>& center, float& radius) noexcept;

// Component-wise minimum and maximum; no points leave the outputs untouched.
void computeBounds(const Vector3<float>* points, uint32_t count, Vector3<float>& min, Vector3<float>& max) noexcept;

// The eight corners of the box: (min.x, min.y, min.z), (max.x, min.y, min.z), (max.x, max.y, min.z),
// (min.x, max.y, min.z), then the same four at max.z. Gives 8.
int getBoxCorners(const Vector3<float>& min, const Vector3<float>& max, Vector3<float> corners[8]) noexcept;

// Separating-axis test; touching boxes overlap, a box with zero half extents overlaps nothing.
bool obbOverlap(const OrientedBox& a, const OrientedBox& b) noexcept;

// False when the sphere lies wholly outside one of the six planes (normals inwards): for some
// plane, a·x + b·y + c·z + d < -radius. Inline: the renderer runs it over every light.
inline bool sphereInFrustum(const Vector3<float>& center, float radius, const Plane planes[6]) noexcept
{
#if KJ_MATRIX_SSE
    // All six distances at once, each summed in the same order as the scalar form.
    static_assert(sizeof(Plane) == 16);
    const float* p = reinterpret_cast<const float*>(planes);
    __m128 a = _mm_loadu_ps(p), b = _mm_loadu_ps(p + 4), c = _mm_loadu_ps(p + 8), d = _mm_loadu_ps(p + 12);
    _MM_TRANSPOSE4_PS(a, b, c, d);
    const __m128 near = _mm_unpacklo_ps(_mm_loadu_ps(p + 16), _mm_loadu_ps(p + 20)); // a4 a5 b4 b5
    const __m128 far = _mm_unpackhi_ps(_mm_loadu_ps(p + 16), _mm_loadu_ps(p + 20));  // c4 c5 d4 d5
    const __m128 x = _mm_set1_ps(center.x), y = _mm_set1_ps(center.y), z = _mm_set1_ps(center.z);
    const __m128 limit = _mm_set1_ps(-radius);
    __m128 first = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(a, x), _mm_mul_ps(b, y)), _mm_mul_ps(c, z)), d);
    __m128 last = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(near, x), _mm_mul_ps(_mm_movehl_ps(near, near), y)),
                                        _mm_mul_ps(far, z)),
                             _mm_movehl_ps(far, far));
    int outside = _mm_movemask_ps(_mm_cmplt_ps(first, limit)) | (_mm_movemask_ps(_mm_cmplt_ps(last, limit)) & 3);
    return outside == 0;
#else
    for (int i = 0; i < 6; ++i) {
        const Plane& p = planes[i];
        if (p.a * center.x + p.b * center.y + p.c * center.z + p.d < -radius)
            return false;
    }
    return true;
#endif
}

// Projects a world point with row-vector view and projection matrices into the viewport; false
// (nothing written) when the clip w is 0 or not a number. The screen y grows with ndc y.
bool projectToScreen(float x, float y, float z, const Matrix44& view, const Matrix44& projection, const Rect2i& viewport,
                     float& screenX, float& screenY, float& depth) noexcept;

// Distance from the point to the box, 0 inside or on it.
float distanceToBox(const Vector3<float>& p, const AABB& box) noexcept;

} // namespace kj
