#pragma once
// Intersection, clipping, containment, bounds and projection functions over the math value
// types. They are pure: they write only the outputs they are given, allocate nothing and may be
// called from any thread.
#include "engine/AABB.h"
#include "engine/Line.h"
#include "engine/Matrix.h"
#include "engine/Plane.h"
#include "engine/Rect.h"
#include "engine/Vector.h"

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

// Ritter's approximate bounding circle of at least one point.
void boundingCircle(const Vector2<float>* points, uint32_t count, Vector2<float>& center, float& radius) noexcept;

// Component-wise minimum and maximum of at least one point.
void computeBounds(const Vector3<float>* points, uint32_t count, Vector3<float>& min, Vector3<float>& max) noexcept;

// Separating-axis test; touching boxes overlap, a box with zero half extents overlaps nothing.
bool obbOverlap(const OrientedBox& a, const OrientedBox& b) noexcept;

// False when the sphere lies wholly outside one of the six planes (normals inwards).
bool sphereInFrustum(const Vector3<float>& center, float radius, const Plane planes[6]) noexcept;

// Projects a world point with row-vector view and projection matrices into the viewport; false
// (nothing written) when the clip w is 0 or not a number. The screen y grows with ndc y.
bool projectToScreen(float x, float y, float z, const Matrix44& view, const Matrix44& projection, const Rect2i& viewport,
                     float& screenX, float& screenY, float& depth) noexcept;

// Distance from the point to the box, 0 inside or on it.
float distanceToBox(const Vector3<float>& p, const AABB& box) noexcept;

} // namespace kj
