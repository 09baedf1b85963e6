/*
 * Answers geometric queries on segments, rectangles, polygons, point sets, boxes and projected
 * points. The two segment tests share one scheme: they solve for the crossing with cross products
 * and, when the segments are parallel, turn end points into fractions of the other segment with
 * measureAlong. Clipping expects Line2f::intersectsRect to have accepted the segment first.
 * Nothing is kept between calls; results go to the caller's references and arrays.
 */
#include "engine/math/Geometry.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace kj {

namespace {

bool hasLength(const Vector2<float>& d) noexcept
{
    return d.x != 0.0f || d.y != 0.0f;
}

// Where the end points of `from` lie along `along` (start 0, end 1), measured on x unless
// `along` is vertical.
void measureAlong(const Line2f& along, const Vector2<float>& direction, const Line2f& from, float& s0, float& s1) noexcept
{
    // Divides by the chosen component, so along must have length. With along (2,0)-(6,0) and from
    // (4,0)-(10,0) the results are 0.5 and 2: they are not clamped, and s0 may exceed s1.
    if (direction.x != 0.0f) {
        s0 = (from.start.x - along.start.x) / direction.x;
        s1 = (from.end.x - along.start.x) / direction.x;
    } else {
        s0 = (from.start.y - along.start.y) / direction.y;
        s1 = (from.end.y - along.start.y) / direction.y;
    }
}

} // namespace

bool Line2f::inExtent(const Vector2<float>& p) const noexcept
{
    if (start.x != end.x)
        return std::min(start.x, end.x) <= p.x && p.x <= std::max(start.x, end.x);
    return std::min(start.y, end.y) <= p.y && p.y <= std::max(start.y, end.y);
}

// Rejects a segment with both ends beyond the same edge, then looks at which side of its line the
// corners lie. For the rectangle 0, 0, 10, 10 and the segment (-5,8)-(8,25) the side values are
// 189, 359, 59 and 229, all positive, so it misses.
bool Line2f::intersectsRect(const Rect2f& r) const noexcept
{
    float left = r.x, right = r.x + r.width, top = r.y, bottom = r.y + r.height;
    if ((start.x < left && end.x < left) || (start.x > right && end.x > right) || (start.y < top && end.y < top) ||
        (start.y > bottom && end.y > bottom))
        return false;
    float dx = end.x - start.x, dy = end.y - start.y;
    const Vector2<float> corners[4] = {{left, top}, {right, top}, {left, bottom}, {right, bottom}};
    int above = 0, below = 0;
    for (const Vector2<float>& k : corners) {
        float side = dy * (k.x - start.x) - dx * (k.y - start.y);
        above += side > 0.0f;
        below += side < 0.0f;
    }
    // A corner exactly on the line counts for neither side, so touching is a hit. A zero-length
    // segment gives four zeros and is decided by the edge test alone.
    return above != 4 && below != 4;
}

// Solves a.start + t·da = b.start + u·db. For (0,0)-(4,4) and (0,4)-(4,0), den is -32 and sa and
// sb are -16, so t = u = 0.5 and the point is (2,2).
int intersectSegments(const Line2f& a, const Line2f& b, Vector2<float> points[2]) noexcept
{
    Vector2<float> da = a.end - a.start, db = b.end - b.start, w = a.start - b.start;
    float den = cross(da, db), sa = cross(da, w), sb = cross(db, w);
    // The limit applies to a value that grows with both lengths, not to the angle alone. Comparing
    // in double makes a den of exactly 1e-6f count as parallel here, while
    // segmentIntersectionParam treats it as a crossing.
    if (std::fabs(double(den)) >= 1e-6) {
        float t = sb / den, u = sa / den;
        if (t < 0.0f || t > 1.0f || u < 0.0f || u > 1.0f)
            return 0;
        points[0] = a.start + t * da;
        return 1;
    }
    // Parallel but on different lines. A zero-length segment makes den 0 too, and the other
    // segment's cross product then tells whether the point is off its line.
    if (sa != 0.0f || sb != 0.0f)
        return 0;
    bool aLong = hasLength(da), bLong = hasLength(db);
    if (aLong && bLong) {
        float s0, s1;
        // Measured along b, so the points run from b.start towards b.end whatever the direction of
        // a. For a (4,0)-(10,0) and b (2,0)-(6,0) the range 0.5 to 2 is cut to 0.5 to 1, giving
        // (4,0) and (6,0).
        measureAlong(b, db, a, s0, s1);
        float lo = std::min(s0, s1), hi = std::max(s0, s1);
        if (lo > 1.0f || hi < 0.0f)
            return 0;
        lo = std::max(lo, 0.0f);
        hi = std::min(hi, 1.0f);
        points[0] = b.start + lo * db;
        if (lo == hi)
            return 1;
        points[1] = b.start + hi * db;
        return 2;
    }
    // b is a single point here, and sa being 0 already puts it on a's line, as inExtent requires;
    // only the range is left to check.
    if (aLong) {
        if (!a.inExtent(b.start))
            return 0;
        points[0] = b.start;
        return 1;
    }
    if (bLong) {
        if (!b.inExtent(a.start))
            return 0;
        points[0] = a.start;
        return 1;
    }
    // With two points every cross product is 0 wherever they lie, so they have to be compared
    // directly.
    if (!(a.start == b.start))
        return 0;
    points[0] = a.start;
    return 1;
}

bool segmentIntersectionParam(const Line2f& a, const Line2f& b, float& t) noexcept
{
    Vector2<float> da = a.end - a.start, db = b.end - b.start, w = a.start - b.start;
    float den = cross(da, db), sa = cross(da, w), sb = cross(db, w);
    if (std::fabs(den) >= 1e-6f) {
        float ta = sb / den, u = sa / den;
        if (ta < 0.0f || ta > 1.0f || u < 0.0f || u > 1.0f)
            return false;
        t = ta;
        return true;
    }
    if (sa != 0.0f || sb != 0.0f)
        return false;
    if (!hasLength(da) || !hasLength(db)) {
        t = 0.0f;
        return false;
    }
    // Collinear: the start of the overlap, as a fraction along a like a crossing.
    float s0, s1;
    // Measured along a, the reverse of intersectSegments, because t belongs to a. For a
    // (0,0)-(10,0) and b (12,0)-(4,0) the values are 1.2 and 0.4, so t is 0.4; an overlap that
    // begins before a.start gives 0.
    measureAlong(a, da, b, s0, s1);
    float lo = std::min(s0, s1), hi = std::max(s0, s1);
    if (lo > 1.0f || hi < 0.0f)
        return false;
    t = std::max(lo, 0.0f);
    return true;
}

// Narrows the range lower..upper with the parameter at which each edge is crossed. For the
// rectangle 0, 0, 10, 10 and (-5,5)-(15,5), tL is 0.25 and tR 0.75, which leaves (0,5)-(10,5). A
// segment beyond one edge may give no parameter in range and pass unclipped, hence the need for
// intersectsRect beforehand.
bool clipSegment(const Rect2f& r, Vector2<float>& p0, Vector2<float>& p1, float& tMin, float& tMax) noexcept
{
    tMin = 0.0f;
    tMax = 1.0f;
    auto inside = [&r](const Vector2<float>& p) {
        return r.x <= p.x && p.x < r.x + r.width && r.y <= p.y && p.y < r.y + r.height;
    };
    if (inside(p0) && inside(p1))
        return true;
    Vector2<float> d = p1 - p0;
    // A segment parallel to an axis divides by zero here. The infinity or NaN that results fails
    // the range comparisons below, so those two edges leave the range alone.
    float tL = (r.x - p0.x) / d.x, tR = (r.x + r.width - p0.x) / d.x;
    float tT = (r.y - p0.y) / d.y, tB = (r.y + r.height - p0.y) / d.y;
    float lower = 0.0f, upper = 1.0f;
    if (0.0f < tL && tL < 1.0f) {
        if (d.x > 0.0f)
            lower = tL;
        else
            upper = tL;
    }
    // The direction decides the role of an edge: moving right, the right edge is the way out and
    // lowers upper; moving left, it is the way in and raises lower.
    if (lower < tR && tR < upper)
        (d.x >= 0.0f ? upper : lower) = tR;
    if (lower < tT && tT < upper)
        (d.y <= 0.0f ? upper : lower) = tT;
    if (lower < tB && tB < upper)
        (d.y >= 0.0f ? upper : lower) = tB;
    if (lower >= upper)
        return false;
    Vector2<float> start = p0;
    p1 = start + d * upper;
    tMax = upper;
    p0 = start + d * lower;
    tMin = lower;
    return true;
}

bool pointInPolygon(const Vector2<float>& p, const Vector2<float>* points, uint32_t count) noexcept
{
    if (count < 3)
        return false;
    bool inside = false;
    // Starting from the last point makes the closing edge the first one tested.
    Vector2<float> q = points[count - 1];
    for (uint32_t i = 0; i < count; q = points[i], ++i) {
        const Vector2<float>& c = points[i];
        if (q.y == c.y || p.x >= std::max(q.x, c.x))
            continue;
        const Vector2<float>& lo = q.y < c.y ? q : c;
        const Vector2<float>& hi = q.y < c.y ? c : q;
        // The upper end is excluded so that a vertex shared by two edges passed in the same
        // vertical direction is counted once, not twice.
        if (!(lo.y <= p.y && p.y < hi.y))
            continue;
        // Left of both ends needs no division; otherwise p is compared with the edge's x at its
        // height. On the edge (0,0)-(10,10) at height 5 that x is 5, so x = 2 toggles and x = 7
        // does not.
        if (p.x < std::min(q.x, c.x) || (p.x - lo.x) < (p.y - lo.y) / (q.y - c.y) * (q.x - c.x))
            inside = !inside;
    }
    return inside;
}

float nearestPointOnPolygon(const Vector2<float>& p, const Vector2<float>* points, uint32_t count,
                            Vector2<float>& nearest) noexcept
{
    if (count < 2)
        return FLT_MAX;
    float best = FLT_MAX;
    for (uint32_t i = 0; i < count; ++i) {
        const Vector2<float>& e0 = points[i == 0 ? count - 1 : i - 1];
        Vector2<float> d = points[i] - e0;
        float s = dot(p - e0, d);
        float lengthSquared = dot(d, d);
        // Clamping comes before the division, so a zero-length edge, where s is 0, never divides
        // by zero. For the edge (0,0)-(10,0) and p (3,4), s is 30 / 100 = 0.3 and the nearest
        // point (3,0).
        if (s <= 0.0f)
            s = 0.0f;
        else if (s >= lengthSquared)
            s = 1.0f;
        else
            s = s / lengthSquared;
        Vector2<float> q = e0 + d * s;
        float distanceSquared = (p - q).lengthSquared();
        if (distanceSquared < best) {
            best = distanceSquared;
            nearest = q;
        }
    }
    return std::sqrt(best);
}

void boundingCircle(const Vector2<float>* points, uint32_t count, Vector2<float>& center, float& radius) noexcept
{
    if (count == 0)
        return;
    uint32_t minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (uint32_t i = 1; i < count; ++i) {
        if (points[i].x < points[minX].x)
            minX = i;
        if (points[i].x > points[maxX].x)
            maxX = i;
        if (points[i].y < points[minY].y)
            minY = i;
        if (points[i].y > points[maxY].y)
            maxY = i;
    }
    Vector2<float> c;
    float r;
    // The first circle spans the wider of the two extreme pairs, the leftmost and rightmost or the
    // lowest and highest points; the loop below only enlarges it.
    if ((points[maxX] - points[minX]).lengthSquared() >= (points[maxY] - points[minY]).lengthSquared()) {
        c = (points[minX] + points[maxX]) * 0.5f;
        r = (points[maxX] - c).length();
    } else {
        c = (points[minY] + points[maxY]) * 0.5f;
        r = (points[maxY] - c).length();
    }
    for (uint32_t i = 0; i < count; ++i) {
        Vector2<float> offset = points[i] - c;
        float distanceSquared = offset.lengthSquared();
        if (distanceSquared > r * r) {
            float dist = std::sqrt(distanceSquared);
            // The new circle reaches from the far side of the old one to the point, so it still
            // covers the old circle, up to rounding. With centre (0,0), r = 2 and the point (6,0),
            // it gets radius 4 and centre (2,0).
            float grown = (r + dist) / 2.0f;
            c.x += offset.x * (dist - grown) / dist;
            c.y += offset.y * (dist - grown) / dist;
            r = grown;
        }
    }
    center = c;
    radius = r;
}

int getBoxCorners(const Vector3<float>& min, const Vector3<float>& max, Vector3<float> corners[8]) noexcept
{
    for (int i = 0; i < 8; ++i) {
        // Corners 1, 2 take max.x; 2, 3 max.y; 4..7 max.z (and the same x, y pattern).
        const int k = i & 3;
        // Corner 6 has k = 2 and takes max.x, max.y and max.z.
        corners[i] = {k == 1 || k == 2 ? max.x : min.x, k >= 2 ? max.y : min.y, i >= 4 ? max.z : min.z};
    }
    return 8;
}

void computeBounds(const Vector3<float>* points, uint32_t count, Vector3<float>& min, Vector3<float>& max) noexcept
{
    if (count == 0)
        return;
    Vector3<float> lo = points[0], hi = points[0];
    for (uint32_t i = 1; i < count; ++i) {
        const Vector3<float>& p = points[i];
        // Since lo never exceeds hi, a value below lo cannot also be above hi, and else-if is
        // enough.
        if (p.x < lo.x)
            lo.x = p.x;
        else if (p.x > hi.x)
            hi.x = p.x;
        if (p.y < lo.y)
            lo.y = p.y;
        else if (p.y > hi.y)
            hi.y = p.y;
        if (p.z < lo.z)
            lo.z = p.z;
        else if (p.z > hi.z)
            hi.z = p.z;
    }
    min = lo;
    max = hi;
}

// Looks for an axis on which the projections of the boxes are apart: the three axes of a, the
// three of b, then the nine cross products.
bool obbOverlap(const OrientedBox& a, const OrientedBox& b) noexcept
{
    if (!(a.halfExtents.length() > 0.0f) || !(b.halfExtents.length() > 0.0f))
        return false;
    const float ea[3] = {a.halfExtents.x, a.halfExtents.y, a.halfExtents.z};
    const float eb[3] = {b.halfExtents.x, b.halfExtents.y, b.halfExtents.z};
    Vector3<float> T = b.center - a.center;
    float R[3][3], absR[3][3];
    bool parallel = false;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            R[i][j] = dot(a.axis(i), b.axis(j));
            absR[i][j] = std::fabs(R[i][j]);
            // Rounding can push the product of two parallel unit axes above 1. Their cross product
            // is then nearly zero and useless as an axis, and the six face axes already decide the
            // case.
            if (absR[i][j] > 1.0f)
                parallel = true;
        }
    // T in a's frame.
    const float t[3] = {dot(T, a.axisX), dot(T, a.axisY), dot(T, a.axisZ)};
    for (int i = 0; i < 3; ++i) {
        float rb = absR[i][0] * eb[0] + absR[i][1] * eb[1] + absR[i][2] * eb[2];
        // Strictly greater, so contact is overlap: two aligned boxes with half extents 1 and
        // centres 2 apart give 2 > 1 + 1, which is false.
        if (std::fabs(t[i]) > ea[i] + rb)
            return false;
    }
    for (int j = 0; j < 3; ++j) {
        float ra = absR[0][j] * ea[0] + absR[1][j] * ea[1] + absR[2][j] * ea[2];
        if (std::fabs(dot(T, b.axis(j))) > ra + eb[j])
            return false;
    }
    if (parallel)
        return true;
    // The axes a.axis(i) × b.axis(j).
    for (int i = 0; i < 3; ++i) {
        int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            // The cross axis is not normalised; the radii and the centre distance are scaled by
            // the same length, so the comparison holds.
            float ra = ea[i1] * absR[i2][j] + ea[i2] * absR[i1][j];
            float rb = eb[j1] * absR[i][j2] + eb[j2] * absR[i][j1];
            if (std::fabs(t[i2] * R[i1][j] - t[i1] * R[i2][j]) > ra + rb)
                return false;
        }
    }
    return true;
}

bool projectToScreen(float x, float y, float z, const Matrix44& view, const Matrix44& projection, const Rect2i& viewport,
                     float& screenX, float& screenY, float& depth) noexcept
{
    float v[4], clip[4];
    for (int j = 0; j < 4; ++j)
        v[j] = x * view.a[j] + y * view.a[4 + j] + z * view.a[8 + j] + view.a[12 + j];
    for (int j = 0; j < 4; ++j)
        clip[j] = v[0] * projection.a[j] + v[1] * projection.a[4 + j] + v[2] * projection.a[8 + j] +
                  v[3] * projection.a[12 + j];
    // Written this way round to catch NaN as well as 0. A negative w passes: with a matrix from
    // Matrix44::perspective, a point behind the camera still gives true.
    if (!(clip[3] < 0.0f || clip[3] > 0.0f))
        return false;
    float nx = clip[0] / clip[3], ny = clip[1] / clip[3], nz = clip[2] / clip[3];
    // Maps -1..1 onto the viewport without clamping: with x = 0 and width = 800, nx = 0.5 gives
    // 600.
    screenX = float(viewport.width) * ((nx + 1.0f) * 0.5f) + float(viewport.x);
    screenY = float(viewport.height) * ((ny + 1.0f) * 0.5f) + float(viewport.y);
    depth = (nz + 1.0f) * 0.5f;
    return true;
}

float distanceToBox(const Vector3<float>& p, const AABB& box) noexcept
{
    // At most one side can be positive for a box with non-negative half extents. With c = 0 and h
    // = 2, both v = 5 and v = -5 give 3.
    auto gap = [](float v, float c, float h) { return std::max({v - (c + h), 0.0f, (c - h) - v}); };
    float gx = gap(p.x, box.center.x, box.halfExtents.x);
    float gy = gap(p.y, box.center.y, box.halfExtents.y);
    float gz = gap(p.z, box.center.z, box.halfExtents.z);
    return std::sqrt(gx * gx + gy * gy + gz * gz);
}

} // namespace kj
