// Poisson-disk points: spacing and coverage over a table of half distances, the degenerate
// lattices, and half distances that used to make the lattice unbounded.
#include "worldgen/PoissonDisk.h"

#include "engine/math/Random.h"
#include "support/CaptureSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace {

// Gives a generator by value, so two calls with one seed start the same stream; the tests below
// compare a used one with a fresh one to see whether a call drew numbers.
kj::Random seeded(uint32_t seed)
{
    kj::Random random;
    random.seed(seed);
    return random;
}

float distance(const kj::Vector2<float>& a, const kj::Vector2<float>& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

TEST(PoissonDisk, PointsKeepTheirDistanceAndCoverTheSquare)
{
    struct Case {
        float halfDistance;
        int32_t minPoints;
    };
    // The counts are about half the disks of radius d that tile the square's area.
    const Case cases[] = {{0.25f, 4}, {0.1f, 40}, {0.05f, 150}, {0.02f, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.halfDistance);
        kj::Random random = seeded(7);
        const kj::Array<kj::Vector2<float>> points = samplePoissonDisk(c.halfDistance, random);
        const float d = 2.0f * c.halfDistance;
        // For a half distance of 0.25, d is 0.5, n is 4 and a cell is 2/3 wide, so at most 16
        // points may come back.
        const int32_t n = int32_t(std::ceil(2.0f / d));
        // Dividing by n - 1 puts a coordinate of 1 in the last column, n - 1, instead of past it,
        // and makes a cell wider than d.
        const float cellWidth = 2.0f / float(n - 1);
        EXPECT_GE(points.count(), c.minPoints);
        EXPECT_LE(points.count(), n * n);

        for (int32_t i = 0; i < points.count(); ++i) {
            const kj::Vector2<float> p = points[i];
            ASSERT_TRUE(p.x >= -1.0f && p.x <= 1.0f && p.y >= -1.0f && p.y <= 1.0f) << i;
            const int32_t col = int32_t((p.x + 1.0f) / cellWidth);
            const int32_t row = int32_t((p.y + 1.0f) / cellWidth);
            for (int32_t j = 0; j < i; ++j) {
                const kj::Vector2<float> q = points[j];
                const int32_t dc = std::abs(col - int32_t((q.x + 1.0f) / cellWidth));
                const int32_t dr = std::abs(row - int32_t((q.y + 1.0f) / cellWidth));
                // Cells are wider than d, so two points could share one and still keep their
                // distance; that is why this is checked by itself.
                ASSERT_FALSE(dc == 0 && dr == 0) << "two points in one cell: " << i << ", " << j;
                // Only the diagonal cells are not looked at.
                if (dc == 1 && dr == 1)
                    continue;
                // Points two or more columns or rows apart are farther than d anyway, so this
                // matters for neighbours that share a column or a row.
                ASSERT_GE(distance(p, q), d) << i << ", " << j;
            }
        }

        // Every spot of the square lies near a point: the active points die only after their
        // ring of [d, 2d) found no room.
        const int32_t probes = 64;
        int32_t covered = 0;
        for (int32_t y = 0; y < probes; ++y) {
            for (int32_t x = 0; x < probes; ++x) {
                // Probes sit at the middles of a 64 by 64 grid: the first at -0.984375, the last
                // at 0.984375.
                const kj::Vector2<float> probe(-1.0f + 2.0f * (float(x) + 0.5f) / float(probes),
                                               -1.0f + 2.0f * (float(y) + 0.5f) / float(probes));
                float nearest = std::numeric_limits<float>::max();
                for (const kj::Vector2<float>& p : points)
                    nearest = std::min(nearest, distance(probe, p));
                if (nearest <= 2.0f * d)
                    ++covered;
            }
        }
        // 98 percent of 4096 is 4014 in whole numbers, so up to 82 probes may lie farther than 2d
        // from a point.
        EXPECT_GE(covered, probes * probes * 98 / 100);
    }
}

TEST(PoissonDisk, TheSameSeedGivesTheSamePoints)
{
    kj::Random a = seeded(42);
    kj::Random b = seeded(42);
    const kj::Array<kj::Vector2<float>> first = samplePoissonDisk(0.05f, a);
    const kj::Array<kj::Vector2<float>> second = samplePoissonDisk(0.05f, b);
    ASSERT_EQ(first.count(), second.count());
    for (int32_t i = 0; i < first.count(); ++i) {
        EXPECT_EQ(first[i].x, second[i].x);
        EXPECT_EQ(first[i].y, second[i].y);
    }
}

TEST(PoissonDisk, ALatticeOfOneCellGivesTheCentreWithoutADraw)
{
    // d is 2 and 7 here, so ceil(2 / d) is 1 for both, and a cell width of 2 / (n - 1) would
    // divide by zero.
    for (float halfDistance : {1.0f, 3.5f}) {
        kj::Random random = seeded(3);
        const kj::Array<kj::Vector2<float>> points = samplePoissonDisk(halfDistance, random);
        ASSERT_EQ(points.count(), 1);
        EXPECT_EQ(points[0].x, 0.0f);
        EXPECT_EQ(points[0].y, 0.0f);
        EXPECT_EQ(random.nextU32(), seeded(3).nextU32());
    }
}

TEST(PoissonDisk, ATwoByTwoLatticeHoldsAtMostFourPoints)
{
    kj::Random random = seeded(11);
    // d is 1, which gives two cells a side.
    const kj::Array<kj::Vector2<float>> points = samplePoissonDisk(0.5f, random);
    EXPECT_GE(points.count(), 1);
    EXPECT_LE(points.count(), 4);
}

TEST(PoissonDisk, AHalfDistanceNotAboveZeroGivesNoPointsAndALogLine)
{
    // NaN fails every ordered comparison, so a plain test for "at or below zero" would let it
    // through.
    for (float halfDistance : {0.0f, -0.0f, -0.25f, std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(halfDistance);
        kjtest::StderrCapture capture;
        kj::Random random = seeded(5);
        EXPECT_EQ(samplePoissonDisk(halfDistance, random).count(), 0);
        EXPECT_NE(capture.take().find("no points placed"), std::string::npos);
        EXPECT_EQ(random.nextU32(), seeded(5).nextU32());
    }
}

TEST(PoissonDisk, ATinyHalfDistanceIsHeldToABoundedLattice)
{
    kj::Random random = seeded(9);
    // Unbounded, d of 2e-9 would ask for 1e9 cells a side, whose square doesn't fit in 32 bits.
    const kj::Array<kj::Vector2<float>> points = samplePoissonDisk(1e-9f, random);
    EXPECT_GT(points.count(), 0);
    EXPECT_LE(points.count(), kMaxPoissonLatticeSide * kMaxPoissonLatticeSide);
}

} // namespace
