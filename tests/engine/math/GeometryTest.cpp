#include "engine/math/Geometry.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

namespace {

using kj::Line2f;
using kj::OrientedBox;
using kj::Plane;
using kj::Rect2f;
using V2 = kj::Vector2<float>;
using V3 = kj::Vector3<float>;

void expectNear(const V2& got, const V2& want, float tolerance = 1e-6f)
{
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
}

TEST(Geometry, IntersectSegments)
{
    struct Case {
        Line2f a, b;
        int result;
        V2 p0, p1;
    } cases[] = {
        {{{0, 0}, {2, 0}}, {{1, -1}, {1, 1}}, 1, {1, 0}, {}},  // crossing
        {{{0, 0}, {1, 1}}, {{1, 1}, {2, 0}}, 1, {1, 1}, {}},   // meeting at an end point
        {{{0, 0}, {1, 0}}, {{2, -1}, {2, 1}}, 0, {}, {}},      // crossing beyond a's end
        {{{0, 0}, {2, 0}}, {{0, 1}, {2, 1}}, 0, {}, {}},       // parallel, not on one line
        {{{0, 0}, {2, 0}}, {{1, 0}, {3, 0}}, 2, {1, 0}, {2, 0}}, // collinear overlap
        {{{0, 0}, {1, 0}}, {{1, 0}, {2, 0}}, 1, {1, 0}, {}},   // collinear, touching
        {{{0, 0}, {1, 0}}, {{2, 0}, {3, 0}}, 0, {}, {}},       // collinear, apart
        {{{0, 0}, {4, 0}}, {{3, 0}, {1, 0}}, 2, {3, 0}, {1, 0}}, // b inside a, reversed
        {{{0, 0}, {0, 2}}, {{0, 1}, {0, 5}}, 2, {0, 1}, {0, 2}}, // vertical: measured on y
        {{{0, 0}, {2, 0}}, {{1, 0}, {1, 0}}, 1, {1, 0}, {}},   // b a point on a
        {{{0, 0}, {2, 0}}, {{3, 0}, {3, 0}}, 0, {}, {}},       // b a point on a's line, outside
        {{{1, 1}, {1, 1}}, {{0, 0}, {2, 2}}, 1, {1, 1}, {}},   // a a point on b
        {{{5, 5}, {5, 5}}, {{0, 0}, {2, 0}}, 0, {}, {}},       // a a point off b's line
        {{{1, 2}, {1, 2}}, {{1, 2}, {1, 2}}, 1, {1, 2}, {}},   // equal points
        {{{1, 2}, {1, 2}}, {{1, 3}, {1, 3}}, 0, {}, {}},       // different points
    };
    for (const Case& c : cases) {
        V2 points[2] = {{-99, -99}, {-99, -99}};
        int result = kj::intersectSegments(c.a, c.b, points);
        SCOPED_TRACE(testing::Message() << "a " << c.a.start.x << "," << c.a.start.y << "-" << c.a.end.x << "," << c.a.end.y
                                        << " b " << c.b.start.x << "," << c.b.start.y << "-" << c.b.end.x << "," << c.b.end.y);
        EXPECT_EQ(result, c.result);
        if (result >= 1)
            expectNear(points[0], c.p0);
        if (result == 2)
            expectNear(points[1], c.p1);
        else
            expectNear(points[1], V2(-99, -99), 0);
    }
}

TEST(Geometry, SegmentIntersectionParam)
{
    struct Case {
        Line2f a, b;
        bool result;
        float t; // 7 stands for "left untouched"
    } cases[] = {
        {{{0, 0}, {4, 0}}, {{1, -1}, {1, 1}}, true, 0.25f},
        {{{0, 0}, {4, 4}}, {{0, 4}, {4, 0}}, true, 0.5f},
        {{{0, 0}, {4, 0}}, {{5, -1}, {5, 1}}, false, 7},  // beyond a's end
        {{{0, 0}, {4, 0}}, {{0, 1}, {4, 1}}, false, 7},   // parallel
        {{{0, 0}, {4, 0}}, {{2, 0}, {2, 0}}, false, 0},   // zero-length b on a's line
        {{{2, 0}, {2, 0}}, {{0, 0}, {4, 0}}, false, 0},   // zero-length a on b's line
        // Collinear overlaps give where the overlap starts, as a fraction along a.
        {{{0, 0}, {4, 0}}, {{2, 0}, {8, 0}}, true, 0.5f},
        {{{0, 0}, {10, 0}}, {{12, 0}, {4, 0}}, true, 0.4f},
        {{{3, 0}, {5, 0}}, {{0, 0}, {4, 0}}, true, 0.0f},
        {{{0, 0}, {0, 4}}, {{0, 1}, {0, 9}}, true, 0.25f},
        {{{0, 0}, {1, 0}}, {{2, 0}, {3, 0}}, false, 7},   // collinear, apart
    };
    for (const Case& c : cases) {
        float t = 7;
        SCOPED_TRACE(testing::Message() << "a " << c.a.start.x << "," << c.a.start.y << "-" << c.a.end.x << "," << c.a.end.y
                                        << " b " << c.b.start.x << "," << c.b.start.y << "-" << c.b.end.x << "," << c.b.end.y);
        EXPECT_EQ(kj::segmentIntersectionParam(c.a, c.b, t), c.result);
        EXPECT_FLOAT_EQ(t, c.t);
    }

    // The point at t along a is the crossing, or the end of a collinear overlap nearer a.start.
    const Line2f pairs[][2] = {{{{0, 0}, {10, 0}}, {{12, 0}, {4, 0}}}, {{{1, 1}, {5, 5}}, {{3, 3}, {9, 9}}},
                               {{{0, 0}, {4, 2}}, {{1, -3}, {3, 5}}}};
    for (const auto& pair : pairs) {
        float t = -1;
        ASSERT_TRUE(kj::segmentIntersectionParam(pair[0], pair[1], t));
        V2 at = pair[0].start + t * (pair[0].end - pair[0].start);
        V2 points[2];
        int found = kj::intersectSegments(pair[0], pair[1], points);
        ASSERT_GE(found, 1);
        V2 nearer = points[0];
        if (found == 2 && (points[1] - pair[0].start).length() < (points[0] - pair[0].start).length())
            nearer = points[1];
        expectNear(at, nearer, 1e-5f);
    }
}

TEST(Geometry, InExtentAndIntersectsRect)
{
    Line2f horizontal({0, 1}, {2, 1}), vertical({3, 4}, {3, 0});
    EXPECT_TRUE(horizontal.inExtent(V2(0, 1)));
    EXPECT_TRUE(horizontal.inExtent(V2(2, 1)));
    EXPECT_FALSE(horizontal.inExtent(V2(2.5f, 1)));
    EXPECT_TRUE(vertical.inExtent(V2(3, 0)));
    EXPECT_FALSE(vertical.inExtent(V2(3, 4.5f)));

    Rect2f unit(0, 0, 1, 1);
    struct Case {
        Line2f segment;
        bool hit;
    } cases[] = {
        {{{-1, 0.5f}, {2, 0.5f}}, true},     // straight through
        {{{0.2f, 0.2f}, {0.8f, 0.7f}}, true}, // wholly inside
        {{{-2, 0}, {-1, 1}}, false},          // both left
        {{{2, 0}, {3, 1}}, false},            // both right
        {{{0, -2}, {1, -1}}, false},          // both above
        {{{0, 2}, {1, 3}}, false},            // both below
        {{{2.5f, 0}, {0, 2.5f}}, false},      // passes the corner (1, 1)
        {{{2, 0}, {0, 2}}, true},             // touches the corner (1, 1)
        {{{0.5f, -1}, {0.5f, 0}}, true},      // ends on the top edge
        {{{-1, -1}, {0.5f, 0.5f}}, true},     // ends inside
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.segment.intersectsRect(unit), c.hit)
            << c.segment.start.x << "," << c.segment.start.y << "-" << c.segment.end.x << "," << c.segment.end.y;
}

TEST(Geometry, ClipSegment)
{
    Rect2f unit(0, 0, 1, 1);
    struct Case {
        V2 p0, p1;
        float tMin, tMax;
        V2 q0, q1;
    } cases[] = {
        {{-1, 0.5f}, {2, 0.5f}, 1.0f / 3, 2.0f / 3, {0, 0.5f}, {1, 0.5f}},
        {{2, 0.5f}, {-1, 0.5f}, 1.0f / 3, 2.0f / 3, {1, 0.5f}, {0, 0.5f}},
        {{0.2f, 0.3f}, {0.7f, 0.9f}, 0, 1, {0.2f, 0.3f}, {0.7f, 0.9f}}, // inside: unchanged
        {{0.5f, 0.5f}, {2, 0.5f}, 0, 1.0f / 3, {0.5f, 0.5f}, {1, 0.5f}},
        {{-1, -1}, {2, 2}, 1.0f / 3, 2.0f / 3, {0, 0}, {1, 1}},
        {{0.5f, -1}, {0.5f, 2}, 1.0f / 3, 2.0f / 3, {0.5f, 0}, {0.5f, 1}},
        {{0.5f, 2}, {0.5f, -1}, 1.0f / 3, 2.0f / 3, {0.5f, 1}, {0.5f, 0}},
        {{-1, -1.5f}, {2, 1.5f}, 0.5f, 2.0f / 3, {0.5f, 0}, {1, 0.5f}}, // in through the top, out the right
        {{0.5f, 0.5f}, {1, 0.5f}, 0, 1, {0.5f, 0.5f}, {1, 0.5f}},       // the right edge is outside but not crossed
    };
    for (const Case& c : cases) {
        V2 p0 = c.p0, p1 = c.p1;
        float tMin = -5, tMax = -5;
        SCOPED_TRACE(testing::Message() << c.p0.x << "," << c.p0.y << "-" << c.p1.x << "," << c.p1.y);
        EXPECT_TRUE(kj::clipSegment(unit, p0, p1, tMin, tMax));
        EXPECT_NEAR(tMin, c.tMin, 1e-6f);
        EXPECT_NEAR(tMax, c.tMax, 1e-6f);
        expectNear(p0, c.q0, 1e-6f);
        expectNear(p1, c.q1, 1e-6f);
    }
}

TEST(Geometry, PointInPolygon)
{
    const V2 square[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const V2 triangle[] = {{0, 0}, {2, 0}, {0, 2}};
    const V2 notch[] = {{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}}; // a U
    struct Case {
        const V2* points;
        uint32_t count;
        V2 p;
        bool inside;
    } cases[] = {
        {square, 4, {0.5f, 0.5f}, true},
        {square, 4, {1, 0.5f}, false},   // on the right edge
        {square, 4, {0, 0.5f}, true},    // on the left edge
        {square, 4, {0.5f, 0}, true},    // bottom edge: lo.y <= y
        {square, 4, {0.5f, 1}, false},   // top edge: y < hi.y
        {square, 4, {1.5f, 0.5f}, false},
        {square, 4, {-0.5f, 0.5f}, false},
        {square, 2, {0.5f, 0.5f}, false}, // two points
        {square, 0, {0.5f, 0.5f}, false},
        {triangle, 3, {0.5f, 0.5f}, true},
        {triangle, 3, {1.2f, 1.2f}, false},
        {triangle, 3, {1, 1}, false},     // on the slanted edge
        {triangle, 3, {0.99f, 0.99f}, true},
        {notch, 8, {1.5f, 2}, false},     // in the notch
        {notch, 8, {0.5f, 2}, true},
        {notch, 8, {2.5f, 2}, true},
        {notch, 8, {1.5f, 0.5f}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kj::pointInPolygon(c.p, c.points, c.count), c.inside) << c.p.x << "," << c.p.y << " of " << c.count;
}

TEST(Geometry, NearestPointOnPolygon)
{
    const V2 square[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const V2 segment[] = {{0, 0}, {2, 0}};
    const V2 repeated[] = {{0, 0}, {0, 0}, {1, 0}};
    struct Case {
        const V2* points;
        uint32_t count;
        V2 p;
        float distance;
        V2 nearest;
    } cases[] = {
        {square, 4, {0.5f, 2}, 1, {0.5f, 1}},
        {square, 4, {0.5f, 0.25f}, 0.25f, {0.5f, 0}},
        {square, 4, {2, 2}, std::sqrt(2.0f), {1, 1}},
        {square, 4, {0.5f, 0.5f}, 0.5f, {0, 0.5f}}, // a tie: the edge from the last point wins
        {square, 4, {1, 0.5f}, 0, {1, 0.5f}},
        {segment, 2, {1, 1}, 1, {1, 0}},
        {segment, 2, {-3, 4}, 5, {0, 0}},
        {repeated, 3, {0.5f, -1}, 1, {0.5f, 0}},
    };
    for (const Case& c : cases) {
        V2 nearest(-9, -9);
        EXPECT_FLOAT_EQ(kj::nearestPointOnPolygon(c.p, c.points, c.count, nearest), c.distance) << c.p.x << "," << c.p.y;
        expectNear(nearest, c.nearest);
    }
    for (uint32_t count : {0u, 1u}) {
        V2 nearest(-9, -9);
        EXPECT_EQ(kj::nearestPointOnPolygon(V2(5, 5), square, count, nearest), 3.4028235e38f);
        EXPECT_EQ(nearest, V2(-9, -9));
    }
}

TEST(Geometry, BoundingCircle)
{
    struct Case {
        std::vector<V2> points;
        V2 center;
        float radius;
    } cases[] = {
        {{{3, 4}}, {3, 4}, 0},
        {{{0, 0}, {4, 0}}, {2, 0}, 2},
        {{{0, 0}, {2, 0}, {2, 2}, {0, 2}}, {1, 1}, std::sqrt(2.0f)}, // the y pair spans the diagonal
        {{{0, 0}, {4, 0}, {2, 3}}, {2, 0.5f}, 2.5f},                 // grown once for (2, 3)
    };
    for (const Case& c : cases) {
        V2 center;
        float radius = -1;
        kj::boundingCircle(c.points.data(), uint32_t(c.points.size()), center, radius);
        expectNear(center, c.center, 1e-6f);
        EXPECT_NEAR(radius, c.radius, 1e-6f);
    }

    // No points: nothing is read or written.
    V2 untouched(7, 7);
    float radius0 = 7;
    kj::boundingCircle(nullptr, 0, untouched, radius0);
    EXPECT_EQ(untouched, V2(7, 7));
    EXPECT_EQ(radius0, 7);

    // Every point ends inside the circle.
    std::vector<V2> cloud;
    uint32_t state = 1;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / 16777216.0f * 20.0f - 10.0f;
    };
    for (int i = 0; i < 200; ++i)
        cloud.emplace_back(next(), next());
    V2 center;
    float radius;
    kj::boundingCircle(cloud.data(), uint32_t(cloud.size()), center, radius);
    for (const V2& p : cloud)
        EXPECT_LE((p - center).length(), radius * 1.0001f);
}

TEST(Geometry, ComputeBounds)
{
    const V3 points[] = {{1, 5, -2}, {3, -1, 0}, {-4, 2, 7}, {0, 0, 0}};
    V3 min, max;
    kj::computeBounds(points, 4, min, max);
    EXPECT_EQ(min, V3(-4, -1, -2));
    EXPECT_EQ(max, V3(3, 5, 7));
    kj::computeBounds(points + 2, 1, min, max);
    EXPECT_EQ(min, V3(-4, 2, 7));
    EXPECT_EQ(max, V3(-4, 2, 7));
    kj::computeBounds(nullptr, 0, min, max); // no points: nothing is read or written
    EXPECT_EQ(min, V3(-4, 2, 7));
    EXPECT_EQ(max, V3(-4, 2, 7));
}

OrientedBox box(V3 center, V3 half, V3 x = {1, 0, 0}, V3 y = {0, 1, 0}, V3 z = {0, 0, 1})
{
    return OrientedBox{center, half, x, y, z};
}

TEST(Geometry, ObbOverlap)
{
    const float s = std::sqrt(0.5f);
    V3 one(1, 1, 1);
    struct Case {
        OrientedBox a, b;
        bool overlap;
    } cases[] = {
        {box({0, 0, 0}, one), box({2, 0, 0}, one), true},      // touching faces
        {box({0, 0, 0}, one), box({2.001f, 0, 0}, one), false},
        {box({0, 0, 0}, one), box({0.5f, 0.5f, 0}, one), true},
        {box({0, 0, 0}, one), box({0, 0, 0}, {0, 0, 0}), false}, // zero half extents
        {box({0, 0, 0}, {0, 0, 0}), box({0, 0, 0}, one), false},
        {box({0, 0, 0}, one), box({0, 0, 0}, {std::nanf(""), 1, 1}), false},
        {box({0, 0, 0}, one), box({2.3f, 0, 0}, one, {s, s, 0}, {-s, s, 0}), true},  // turned 45° about Z
        {box({0, 0, 0}, one), box({2.5f, 0, 0}, one, {s, s, 0}, {-s, s, 0}), false},
        {box({0, 0, 0}, {5, 0.1f, 0.1f}), box({0, 0, 3}, {0.1f, 5, 0.1f}), false},     // crossed bars apart in z
        {box({0, 0, 0}, {5, 0.1f, 0.1f}), box({0, 0, 0.15f}, {0.1f, 5, 0.1f}), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kj::obbOverlap(c.a, c.b), c.overlap) << "b at " << c.b.center.x << "," << c.b.center.y << "," << c.b.center.z;
        EXPECT_EQ(kj::obbOverlap(c.b, c.a), c.overlap) << "swapped";
    }
}

// The separating-axis test written directly: project both boxes on each of the 15 axes in
// world space, in double. Returns the largest separation margin (> 0: separated).
double separation(const OrientedBox& a, const OrientedBox& b, bool& byCrossAxisOnly)
{
    auto d3 = [](const V3& v) { return std::vector<double>{v.x, v.y, v.z}; };
    std::vector<std::vector<double>> axes;
    for (int i = 0; i < 3; ++i)
        axes.push_back(d3(a.axis(i)));
    for (int j = 0; j < 3; ++j)
        axes.push_back(d3(b.axis(j)));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            std::vector<double> u = d3(a.axis(i)), v = d3(b.axis(j));
            axes.push_back({u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]});
        }
    auto dot = [](const std::vector<double>& u, const std::vector<double>& v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; };
    std::vector<double> t = {double(b.center.x) - a.center.x, double(b.center.y) - a.center.y, double(b.center.z) - a.center.z};
    double ea[3] = {a.halfExtents.x, a.halfExtents.y, a.halfExtents.z};
    double eb[3] = {b.halfExtents.x, b.halfExtents.y, b.halfExtents.z};
    double best = -1e30, bestFace = -1e30;
    for (size_t k = 0; k < axes.size(); ++k) {
        double length = std::sqrt(dot(axes[k], axes[k]));
        if (length < 1e-6)
            continue;
        double ra = 0, rb = 0;
        for (int i = 0; i < 3; ++i) {
            ra += ea[i] * std::fabs(dot(d3(a.axis(i)), axes[k]));
            rb += eb[i] * std::fabs(dot(d3(b.axis(i)), axes[k]));
        }
        double margin = (std::fabs(dot(t, axes[k])) - ra - rb) / length;
        best = std::max(best, margin);
        if (k < 6)
            bestFace = std::max(bestFace, margin);
    }
    byCrossAxisOnly = best > 0 && bestFace <= 0;
    return best;
}

TEST(Geometry, ObbOverlapAgreesWithTheDirectSeparatingAxisTest)
{
    uint32_t state = 7;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / 16777216.0f;
    };
    int tested = 0, crossOnly = 0;
    for (int n = 0; n < 4000; ++n) {
        OrientedBox boxes[2];
        for (OrientedBox& b : boxes) {
            kj::Quaternion q = kj::Quaternion(next() - 0.5f, next() - 0.5f, next() - 0.5f, next() - 0.5f).normalized();
            kj::Matrix44 m;
            m.compose(V3(), q, V3(1, 1, 1));
            b.center = V3(next() * 6 - 3, next() * 6 - 3, next() * 6 - 3);
            b.halfExtents = V3(0.1f + next() * 2, 0.1f + next() * 2, 0.1f + next() * 2);
            b.axisX = V3(m.a[0], m.a[1], m.a[2]);
            b.axisY = V3(m.a[4], m.a[5], m.a[6]);
            b.axisZ = V3(m.a[8], m.a[9], m.a[10]);
        }
        bool byCross = false;
        double margin = separation(boxes[0], boxes[1], byCross);
        if (std::fabs(margin) < 1e-3)
            continue;
        ++tested;
        crossOnly += byCross;
        ASSERT_EQ(kj::obbOverlap(boxes[0], boxes[1]), margin <= 0) << "case " << n << ", margin " << margin;
    }
    EXPECT_GT(tested, 3000);
    EXPECT_GT(crossOnly, 10) << "cases separated only by an edge-edge axis";
}

TEST(Geometry, SphereInFrustum)
{
    // The cube -1..1 as six inward planes.
    const Plane cube[6] = {{1, 0, 0, 1}, {-1, 0, 0, 1}, {0, 1, 0, 1}, {0, -1, 0, 1}, {0, 0, 1, 1}, {0, 0, -1, 1}};
    struct Case {
        V3 center;
        float radius;
        bool inside;
    } cases[] = {
        {{0, 0, 0}, 0.1f, true},
        {{3, 0, 0}, 2, true},       // exactly radius outside one plane
        {{3, 0, 0}, 1.999f, false},
        {{-3, 0, 0}, 1.999f, false},
        {{0, 3, 0}, 1.999f, false},
        {{0, -3, 0}, 1.999f, false},
        {{0, 0, 3}, 1.999f, false},
        {{0, 0, -3}, 1.999f, false},
        {{1.5f, 0, 0}, 1, true},    // straddling
        {{0, 0, 0}, 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kj::sphereInFrustum(c.center, c.radius, cube), c.inside)
            << c.center.x << "," << c.center.y << "," << c.center.z << " r " << c.radius;

    // With planes of a camera.
    kj::Matrix44 view, projection, viewProjection;
    view.lookAt(V3(0, 0, 0), V3(1, 0, 0), V3(0, 0, 1));
    projection.perspective(60, 1, 1, 50);
    projection.premultiply(viewProjection, view);
    Plane planes[6];
    viewProjection.getFrustumPlanes(planes);
    EXPECT_TRUE(kj::sphereInFrustum(V3(10, 0, 0), 1, planes));
    EXPECT_FALSE(kj::sphereInFrustum(V3(-10, 0, 0), 1, planes));  // behind
    EXPECT_FALSE(kj::sphereInFrustum(V3(60, 0, 0), 1, planes));   // beyond far
    EXPECT_TRUE(kj::sphereInFrustum(V3(-10, 0, 0), 20, planes));  // large enough to reach in
    EXPECT_FALSE(kj::sphereInFrustum(V3(10, 20, 0), 1, planes));  // off to the side
}

TEST(Geometry, ProjectToScreen)
{
    kj::Matrix44 view, projection;
    view.lookAt(V3(0, 0, 0), V3(0, 0, -1), V3(0, 1, 0));
    projection.perspective(90, 800.0f / 600.0f, 1, 100);
    kj::Rect2i viewport(10, 20, 800, 600);
    float sx = -1, sy = -1, depth = -1;

    ASSERT_TRUE(kj::projectToScreen(0, 0, -10, view, projection, viewport, sx, sy, depth));
    EXPECT_FLOAT_EQ(sx, 410);
    EXPECT_FLOAT_EQ(sy, 320);
    EXPECT_GT(depth, 0);
    EXPECT_LT(depth, 1);

    ASSERT_TRUE(kj::projectToScreen(0, 0, -1, view, projection, viewport, sx, sy, depth));
    EXPECT_NEAR(depth, 0, 1e-6f); // near plane
    ASSERT_TRUE(kj::projectToScreen(0, 0, -100, view, projection, viewport, sx, sy, depth));
    EXPECT_NEAR(depth, 1, 1e-5f); // far plane

    // The top-right corner of the view at distance 10; screen y grows with ndc y.
    ASSERT_TRUE(kj::projectToScreen(10 * 800.0f / 600.0f, 10, -10, view, projection, viewport, sx, sy, depth));
    EXPECT_NEAR(sx, 810, 1e-3f);
    EXPECT_NEAR(sy, 620, 1e-3f);

    // A point behind the camera is projected too.
    EXPECT_TRUE(kj::projectToScreen(0, 1, 10, view, projection, viewport, sx, sy, depth));

    // On the camera plane (w = 0) or not a number: false, nothing written.
    for (float z : {0.0f, std::nanf("")}) {
        sx = sy = depth = -7;
        EXPECT_FALSE(kj::projectToScreen(3, 4, z, view, projection, viewport, sx, sy, depth));
        EXPECT_EQ(sx, -7);
        EXPECT_EQ(sy, -7);
        EXPECT_EQ(depth, -7);
    }
}

TEST(Geometry, DistanceToBox)
{
    AABB aabb{V3(1, 2, 3), V3(1, 1, 2)}; // 0..2, 1..3, 1..5
    struct Case {
        V3 p;
        float distance;
    } cases[] = {
        {{1, 2, 3}, 0}, {{2, 3, 5}, 0}, {{0, 1, 1}, 0}, // inside and on the corners
        {{4, 2, 3}, 2}, {{-1, 2, 3}, 1}, {{1, 0, 3}, 1}, {{1, 2, 8}, 3}, {{1, 2, -1}, 2},
        {{5, 7, 3}, 5},                                 // gaps 3 and 4
        {{3, 4, 6}, std::sqrt(3.0f)},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(kj::distanceToBox(c.p, aabb), c.distance) << c.p.x << "," << c.p.y << "," << c.p.z;
    AABB point{V3(0, 0, 0), V3(0, 0, 0)};
    EXPECT_FLOAT_EQ(kj::distanceToBox(V3(3, 0, 4), point), 5);
}

} // namespace
