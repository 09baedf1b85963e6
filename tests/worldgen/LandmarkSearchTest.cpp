// The grid searches of landmark placement: the distance map against a seed-by-seed search, and
// the ranked cell searches.
#include "SeedDistances.h"

#include "engine/math/Random.h"
#include "worldgen/Grid.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace {

// Checks the grid searches in two ways: against slow, plain reference searches on random grids,
// and against values worked out by hand on small ones. Distance maps are compared cell by cell
// with exact equality, ranked lists entry by entry including the order of ties. The random grids
// use fixed seeds, so a failure can be repeated. The ranked tests also change the OpenMP thread
// count, a setting that outlives the test, and therefore save it first and put it back at the end.
void expectSameCells(const FloatGrid& a, const FloatGrid& b, const char* what)
{
    // A size mismatch ends the comparison here, before at() is asked for cells that one of the
    // grids lacks.
    ASSERT_EQ(a.width(), b.width()) << what;
    ASSERT_EQ(a.height(), b.height()) << what;
    for (int32_t y = 0; y < a.height(); ++y)
        for (int32_t x = 0; x < a.width(); ++x)
            ASSERT_EQ(a.at(x, y), b.at(x, y)) << what << " at " << x << ", " << y;
}

TEST(LandmarkSearch, DistanceMapEqualsTheSeedBySeedSearch)
{
    struct Case {
        const char* name;
        int32_t width, height;
        int32_t blocks; // random masked rectangles
        uint32_t seed;
        // Used for blocks 0, 3, 6 and so on, so a case with a single block gets this value and not
        // 1.
        float third = 0.5f; // the value of every third block
    };
    // The 4100-wide case goes past 2^24 = 4096 squared, above which a float can no longer hold
    // every whole number: 4100 squared is 16810000.
    const Case cases[] = {
        {"empty mask: only the corner seeds", 17, 11, 0, 1},
        {"one block", 24, 24, 1, 2},
        {"many blocks, wide", 61, 23, 12, 3},
        {"many blocks, tall", 19, 70, 9, 4},
        {"crowded", 40, 40, 60, 5},
        {"too thin for inner cells", 2, 9, 0, 6},
        {"too wide to hold its squared distances in floats", 4100, 5, 40, 7},
        {"large enough to be split among threads", 300, 260, 80, 8},
        {"NaN blocks differ even from themselves", 45, 38, 24, 9, std::numeric_limits<float>::quiet_NaN()},
        {"negative zero is zero", 33, 29, 14, 10, -0.0f},
    };
    for (const Case& c : cases) {
        FloatGrid mask(c.width, c.height, 0.0f);
        kj::Random random;
        random.seed(c.seed);
        for (int32_t i = 0; i < c.blocks; ++i) {
            const int32_t x = int32_t(random.nextU32() % uint32_t(c.width));
            const int32_t y = int32_t(random.nextU32() % uint32_t(c.height));
            // Blocks are 1 to 6 cells each way and may start in the last column or row, so they
            // can reach past the mask's edge.
            mask.fillRect(i % 3 == 0 ? c.third : 1.0f, x, y, 1 + int32_t(random.nextU32() % 6), 1 + int32_t(random.nextU32() % 6));
        }
        FloatGrid result(3, 3, 7.0f); // takes the mask's size
        mask.distanceMap(result);
        FloatGrid expected;
        kjtest::distancesBySeeds(mask, expected);
        expectSameCells(result, expected, c.name);
    }
}

TEST(LandmarkSearch, DistanceMapKeepsMaskedCellsTheirEdgesAndTheRingAtZero)
{
    FloatGrid mask(12, 12, 0.0f);
    mask.fillRect(1.0f, 4, 4, 4, 4);
    FloatGrid d;
    mask.distanceMap(d);
    EXPECT_EQ(d.at(5, 5), 0.0f) << "inside the masked area";
    EXPECT_EQ(d.at(4, 4), 0.0f) << "its edge is a seed";
    EXPECT_EQ(d.at(3, 5), 0.0f) << "the free cell beside it is a seed too";
    // One step from the free seed at (3, 5); measured from the masked edge at x = 4 it would be 2.
    EXPECT_EQ(d.at(2, 5), 1.0f);
    EXPECT_EQ(d.at(0, 5), 0.0f) << "the outer ring";
    EXPECT_EQ(d.at(11, 11), 0.0f);
    // Empty: the distance to the point just outside the nearest corner.
    FloatGrid empty(9, 9, 0.0f);
    // Reuses d, which has to shrink from 12 by 12 to 9 by 9.
    empty.distanceMap(d);
    // The nearest seed is the point (-1, -1), 2 away on both axes: 4 + 4 = 8. If the zeroed ring
    // cells were seeds too, this would be 1.
    EXPECT_FLOAT_EQ(d.at(1, 1), std::sqrt(8.0f));
    EXPECT_FLOAT_EQ(d.at(4, 4), std::sqrt(50.0f));
    // Measured to (9, -1), the point outside the top right corner: 2 across and 3 up.
    EXPECT_FLOAT_EQ(d.at(7, 2), std::sqrt(4.0f + 9.0f));
}

TEST(LandmarkSearch, HighestCellsAreRankedCutAndThresholded)
{
    FloatGrid grid(5, 4, 2.0f);
    EXPECT_TRUE(grid.findHighestCells(10, 3.0f).isEmpty()) << "threshold above every value";
    kj::Array<CandidateCell> equal = grid.findHighestCells(10, 1.0f);
    ASSERT_EQ(equal.count(), 10);
    for (int32_t i = 0; i < 10; ++i) {
        // Twenty cells tie for ten places, so the first two rows win: entry 7 is x = 2, y = 1.
        EXPECT_EQ(equal[i].x, float(i % 5));
        EXPECT_EQ(equal[i].y, float(i / 5));
    }
    grid.at(3, 3) = 5.0f;
    grid.at(1, 2) = 4.0f;
    grid.at(0, 3) = 4.0f;
    kj::Array<CandidateCell> top = grid.findHighestCells(3, 1.0f);
    ASSERT_EQ(top.count(), 3);
    EXPECT_EQ(top[0].value, 5.0f);
    // (1, 2) and (0, 3) both hold 4; row 2 comes before row 3 although its x is larger.
    EXPECT_EQ(top[1].x, 1.0f) << "ties keep row order";
    EXPECT_EQ(top[2].x, 0.0f);
    EXPECT_EQ(top[2].y, 3.0f);
    EXPECT_TRUE(FloatGrid().findHighestCells(5, 0.0f).isEmpty());
}

TEST(LandmarkSearch, SnugCellsAreTheTightestWhoseCornersAreFree)
{
    // A clearance field: 0 on a blocked column, growing to the right.
    FloatGrid grid(12, 7, 0.0f);
    for (int32_t y = 0; y < 7; ++y)
        for (int32_t x = 1; x < 12; ++x)
            grid.at(x, y) = float(x);
    // A size of 4 puts the corners 2 cells from the centre on each axis.
    kj::Array<CandidateCell> cells = grid.findSnugCells(4.0f);
    ASSERT_FALSE(cells.isEmpty());
    EXPECT_LE(cells.count(), 10);
    for (int32_t i = 0; i < cells.count(); ++i) {
        // x - 2 must not reach the blocked column 0; the rank is the left corners' value.
        EXPECT_GE(cells[i].x, 3.0f);
        // At x = 3 the left corners read column 1, which gives rank 1. The rank is thus the
        // smallest corner value, not the value of the cell itself.
        EXPECT_EQ(cells[i].value, cells[i].x - 2.0f);
        if (i > 0) {
            EXPECT_LE(cells[i - 1].value, cells[i].value);
        }
    }
    EXPECT_EQ(cells[0].x, 3.0f);
    // The upper corners of a cell in row 0 would lie at y = -2; they are clamped to row 0 instead
    // of ruling the cell out.
    EXPECT_EQ(cells[0].y, 0.0f) << "a clamped corner lies inside the grid";

    // Values near a threshold: closest first, ties in row order, at most 20.
    FloatGrid near(30, 2, 0.0f);
    for (int32_t x = 0; x < 30; ++x)
        near.at(x, 0) = near.at(x, 1) = float(x);
    kj::Array<CandidateCell> close = near.findCellsNearValue(10.5f);
    ASSERT_EQ(close.count(), 20);
    // 10 is just as close to 10.5 as 11 is, but values below the threshold do not count.
    EXPECT_EQ(close[0].value, 11.0f);
    EXPECT_EQ(close[0].y, 0.0f);
    EXPECT_EQ(close[1].value, 11.0f);
    EXPECT_EQ(close[1].y, 1.0f);
    // The values 11 to 20 appear once in each of the two rows, which fills the 20 places exactly.
    EXPECT_EQ(close[19].value, 20.0f);
}

// The ranked searches of a grid large enough to be split among threads: every team size gives the
// list of one pass in row order, many tied values included.
TEST(LandmarkSearch, RankedSearchesOfLargeGridsDoNotDependOnTheThreads)
{
    FloatGrid grid(301, 203, 0.0f);
    kj::Random random;
    random.seed(11u);
    for (int32_t y = 0; y < grid.height(); ++y)
        for (int32_t x = 0; x < grid.width(); ++x)
            grid.at(x, y) = float(random.nextU32() % 9u); // 0 blocks; few values, many ties
    grid.at(250, 190) = 20.0f;                            // one clear winner late in the grid

    // The reference: every cell that counts, in row order, stably sorted by its key.
    const auto reference = [&](int32_t maxCount, const std::function<bool(float)>& counts,
                               const std::function<float(float)>& key) {
        // Filled in row order and then sorted stably, so cells with equal keys stay in row order.
        // The smallest key comes first.
        std::vector<CandidateCell> cells;
        for (int32_t y = 0; y < grid.height(); ++y)
            for (int32_t x = 0; x < grid.width(); ++x)
                if (counts(grid.at(x, y)))
                    cells.push_back(CandidateCell{float(x), float(y), grid.at(x, y)});
        std::stable_sort(cells.begin(), cells.end(), [&](const CandidateCell& a, const CandidateCell& b) {
            return key(a.value) < key(b.value);
        });
        cells.resize(std::min(cells.size(), size_t(maxCount)));
        return cells;
    };
    // The negated value as key puts the highest cells first. A cell equal to the threshold does
    // not count.
    const std::vector<CandidateCell> highest =
        reference(25, [](float v) { return v > 2.0f; }, [](float v) { return -v; });
    const std::vector<CandidateCell> near =
        reference(20, [](float v) { return v >= 4.5f; }, [](float v) { return v - 4.5f; });

    const auto same = [](const kj::Array<CandidateCell>& got, const std::vector<CandidateCell>& expected,
                         const char* what) {
        ASSERT_EQ(size_t(got.count()), expected.size()) << what;
        for (int32_t i = 0; i < got.count(); ++i) {
            EXPECT_EQ(got[i].x, expected[size_t(i)].x) << what << " #" << i;
            EXPECT_EQ(got[i].y, expected[size_t(i)].y) << what << " #" << i;
            EXPECT_EQ(got[i].value, expected[size_t(i)].value) << what << " #" << i;
        }
    };
    // The thread count would otherwise carry over into tests that run later in the same process.
    const int saved = omp_get_max_threads();
    omp_set_num_threads(1);
    // Snug cells have no separate reference here, so the single-thread list stands in for one;
    // this checks that teams agree, not that the ranks are right.
    const kj::Array<CandidateCell> snugAlone = grid.findSnugCells(3.0f);
    for (int threads : {1, 2, 3, 7, 16}) {
        SCOPED_TRACE(threads);
        omp_set_num_threads(threads);
        same(grid.findHighestCells(25, 2.0f), highest, "highest");
        same(grid.findCellsNearValue(4.5f), near, "near a value");
        const kj::Array<CandidateCell> snug = grid.findSnugCells(3.0f);
        same(snug, std::vector<CandidateCell>(snugAlone.begin(), snugAlone.end()), "snug");
    }
    omp_set_num_threads(saved);
    // Checks the reference itself: the lone 20 near the end of the grid must come ahead of the
    // many tied eights in earlier rows.
    EXPECT_EQ(highest[0].value, 20.0f);
    EXPECT_EQ(snugAlone.count(), 10);
    // Cells hold whole numbers and 0 blocks, so no free corner can be below 1.
    EXPECT_EQ(snugAlone[0].value, 1.0f) << "the tightest rank a free cell can have";
}

TEST(LandmarkSearch, CentredCopiesLineUpTheCentres)
{
    FloatGrid small(3, 2, 0.0f);
    small.at(0, 0) = 1.0f;
    small.at(2, 1) = 2.0f;
    FloatGrid big(8, 6, -1.0f);
    big.copyIntoCentre(small);
    // Each size is halved on its own before subtracting: 8/2 - 3/2 = 4 - 1 = 3 across and 6/2 -
    // 2/2 = 2 down. Halving the difference, (8 - 3)/2, would give column 2, which is checked below
    // to be untouched.
    EXPECT_EQ(big.at(3, 2), 1.0f);
    EXPECT_EQ(big.at(5, 3), 2.0f);
    EXPECT_EQ(big.at(2, 2), -1.0f) << "cells it does not reach keep theirs";
    FloatGrid smaller(2, 2, 0.0f);
    big.copyIntoCentre(big); // equal sizes: a plain copy
    EXPECT_EQ(big.at(3, 2), 1.0f);
    EXPECT_EQ(big.at(5, 3), 2.0f);
    EXPECT_EQ(big.at(2, 2), -1.0f);
    smaller.copyIntoCentre(big); // larger sources are clipped
    // The offset is negative here: 2/2 - 8/2 = -3 across and 2/2 - 6/2 = -2 down, so cell (0, 0)
    // takes its value from (3, 2).
    EXPECT_EQ(smaller.at(0, 0), big.at(3, 2));

    Grid16 ids(5, 5);
    Grid16 one(1, 1);
    one.at(0, 0) = 9;
    ids.copyIntoCentre(one);
    EXPECT_EQ(ids.at(2, 2), 9);
}

} // namespace

// Rows whose cells cannot beat a full list's last entry are passed over: NaN cells, ties with
// the last entry and rows of low values change nothing, on small grids and on one large enough
// to be split among threads.
TEST(LandmarkSearch, RankedSearchesPassOverRowsThatCannotEnterTheList)
{
    struct Case {
        const char* name;
        int32_t width, height;
        int32_t count; // cells given values
        uint32_t seed;
    };
    // The large grid has about three valued cells for every two rows and zeros elsewhere, so once
    // a list is full many rows have nothing to add.
    const Case cases[] = {
        {"small, NaN and ties", 37, 29, 300, 1},
        {"a single row", 500, 1, 200, 2},
        {"large and sparse", 2048, 2048, 3000, 3},
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FloatGrid grid(c.width, c.height, 0.0f);
        kj::Random random;
        random.seed(c.seed);
        for (int32_t i = 0; i < c.count; ++i) {
            const int32_t x = int32_t(random.nextU32() % uint32_t(c.width));
            const int32_t y = int32_t(random.nextU32() % uint32_t(c.height));
            const uint32_t v = random.nextU32() % 12u;
            // Roughly one draw in twelve becomes NaN; the other values are 0 to 10, so ties are
            // common.
            grid.at(x, y) = v == 11u ? nan : float(v);
        }
        const auto reference = [&](int32_t maxCount, const std::function<bool(float)>& counts,
                                   const std::function<float(float)>& key) {
            std::vector<CandidateCell> cells;
            for (int32_t y = 0; y < grid.height(); ++y)
                for (int32_t x = 0; x < grid.width(); ++x)
                    if (counts(grid.at(x, y)))
                        cells.push_back(CandidateCell{float(x), float(y), grid.at(x, y)});
            std::stable_sort(cells.begin(), cells.end(),
                             [&](const CandidateCell& a, const CandidateCell& b) { return key(a.value) < key(b.value); });
            cells.resize(std::min(cells.size(), size_t(maxCount)));
            return cells;
        };
        // A list of one is full after its first cell, so from then on a cell that merely ties with
        // that entry must not replace it.
        const struct {
            int32_t maxCount;
            float threshold;
        } highest[] = {{1, 0.0f}, {10, 3.0f}, {40, 0.5f}};
        const int saved = omp_get_max_threads();
        for (int threads : {1, 4}) {
            SCOPED_TRACE(threads);
            omp_set_num_threads(threads);
            for (const auto& h : highest) {
                const std::vector<CandidateCell> expected =
                    reference(h.maxCount, [&](float v) { return v > h.threshold; }, [](float v) { return -v; });
                const kj::Array<CandidateCell> got = grid.findHighestCells(h.maxCount, h.threshold);
                ASSERT_EQ(size_t(got.count()), expected.size()) << "highest " << h.maxCount;
                for (int32_t i = 0; i < got.count(); ++i) {
                    // Position alone identifies the cell, and so its value.
                    EXPECT_EQ(got[i].x, expected[size_t(i)].x) << "highest " << h.maxCount << " #" << i;
                    EXPECT_EQ(got[i].y, expected[size_t(i)].y) << "highest " << h.maxCount << " #" << i;
                }
            }
            // The 20 mirrors the limit built into findCellsNearValue, which takes no count. Sevens
            // rank first, 0.5 away, while sixes are left out.
            const std::vector<CandidateCell> near =
                reference(20, [](float v) { return v >= 6.5f; }, [](float v) { return v - 6.5f; });
            const kj::Array<CandidateCell> got = grid.findCellsNearValue(6.5f);
            ASSERT_EQ(size_t(got.count()), near.size());
            for (int32_t i = 0; i < got.count(); ++i) {
                EXPECT_EQ(got[i].x, near[size_t(i)].x) << "near #" << i;
                EXPECT_EQ(got[i].y, near[size_t(i)].y) << "near #" << i;
            }
        }
        omp_set_num_threads(saved);
    }
}
