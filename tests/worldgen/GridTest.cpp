#include "worldgen/Grid.h"

#include "engine/core/Exception.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <thread>
#include <utility>
#include <vector>

namespace {


// A grid whose cells are given row by row.
FloatGrid gridOf(int32_t width, int32_t height, std::initializer_list<float> cells)
{
    FloatGrid grid(width, height);
    std::copy(cells.begin(), cells.end(), grid.cells());
    return grid;
}

FloatGrid randomGrid(int32_t width, int32_t height, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    FloatGrid grid(width, height);
    for (int64_t i = 0; i < grid.cellCount(); ++i)
        grid.cells()[i] = unit(random);
    return grid;
}

// The box blur taken the slow way: each cell the mean of its clamped window, rows then columns.
// The mean of each clamped window: the cells inside the grid, plus the edge cell once for every
// window position beyond it.
double clampedWindowSum(const FloatGrid& in, bool alongRows, int32_t x, int32_t y, int64_t r)
{
    const int32_t n = alongRows ? in.width() : in.height();
    const int64_t centre = alongRows ? x : y;
    auto cell = [&](int64_t i) { return double(alongRows ? in.at(int32_t(i), y) : in.at(x, int32_t(i))); };
    double sum = 0;
    for (int64_t i = std::max<int64_t>(centre - r, 0); i <= std::min<int64_t>(centre + r, n - 1); ++i)
        sum += cell(i);
    sum += double(std::max<int64_t>(r - centre, 0)) * cell(0);
    sum += double(std::max<int64_t>(centre + r - (n - 1), 0)) * cell(n - 1);
    return sum;
}

FloatGrid referenceBlur(const FloatGrid& in, int32_t r)
{
    const int32_t w = in.width(), h = in.height();
    const double n = 2.0 * r + 1.0;
    FloatGrid across(w, h), out(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            across.at(x, y) = float(clampedWindowSum(in, true, x, y, r) / n);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            out.at(x, y) = float(clampedWindowSum(across, false, x, y, r) / n);
    return out;
}

void expectNear(const FloatGrid& actual, const FloatGrid& expected, float tolerance)
{
    ASSERT_EQ(actual.width(), expected.width());
    ASSERT_EQ(actual.height(), expected.height());
    for (int32_t y = 0; y < actual.height(); ++y)
        for (int32_t x = 0; x < actual.width(); ++x)
            ASSERT_NEAR(actual.at(x, y), expected.at(x, y), tolerance) << "cell " << x << ", " << y;
}

// ---- Construction, copy, fill ---------------------------------------------------------------

TEST(GridTest, AnEmptyFloatGridHasNoSizeWhileAnEmptyGrid16KeepsItsNominalSize)
{
    FloatGrid floats(0, 5, 1.0f);
    EXPECT_EQ(floats.width(), 0);
    EXPECT_EQ(floats.height(), 0);
    EXPECT_TRUE(floats.isEmpty());

    Grid16 ids(0, 5);
    EXPECT_EQ(ids.width(), 0);
    EXPECT_EQ(ids.height(), 5);
    EXPECT_TRUE(ids.isEmpty());
    ids.fillRect(7, 0, 0, 4, 4); // nothing to write
    Grid16 copy(3, 3);
    copy = ids;
    EXPECT_EQ(copy.height(), 5);
    EXPECT_TRUE(copy.isEmpty());
}

TEST(GridTest, CopiesTakeTheSourceSizeAndCellsAndStayIndependent)
{
    FloatGrid source = gridOf(2, 2, {1, 2, 3, 4});
    FloatGrid target(5, 1, 9.0f);
    target = source;
    ASSERT_EQ(target.width(), 2);
    ASSERT_EQ(target.height(), 2);
    source.at(0, 0) = 100.0f;
    EXPECT_EQ(target.at(0, 0), 1.0f);
    EXPECT_EQ(target.at(1, 1), 4.0f);

    Grid16 ids(2, 1);
    ids.at(1, 0) = 42;
    Grid16 idsCopy;
    idsCopy = ids;
    ids.at(1, 0) = 1;
    EXPECT_EQ(idsCopy.at(1, 0), 42);
}

// Negative zero and NaN compare equal to nothing but clear the grid like 0 does.
TEST(GridTest, FillingWithNegativeZeroOrNanLeavesPositiveZero)
{
    for (float value : {-0.0f, std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(value);
        FloatGrid grid(3, 3, 5.0f);
        grid.fill(value);
        for (int64_t i = 0; i < grid.cellCount(); ++i) {
            EXPECT_FALSE(std::signbit(grid.cells()[i]));
            EXPECT_EQ(grid.cells()[i], 0.0f);
        }
        FloatGrid made(2, 2, value); // construction fills through fill
        EXPECT_EQ(made.at(1, 1), 0.0f);
    }
}

// Both grid types clip a rectangle to the grid; the float fill and the 16-bit fill share the
// table. A 4-by-3 grid; the expected mask lists the filled cells row by row.
struct FillRectCase {
    const char* name;
    int32_t x, y, w, h;
    const char* filled;
};

const FillRectCase kFillRectCases[] = {
    {"inside", 1, 1, 2, 1, "...." ".##." "...."},
    {"over the left and top edges", -2, -1, 3, 2, "#..." "...." "...."},
    {"over the right and bottom edges", 2, 1, 10, 10, "...." "..##" "..##"},
    {"covering the grid", -5, -5, 20, 20, "####" "####" "####"},
    {"wholly left", -10, 0, 5, 3, "...." "...." "...."},
    {"wholly below", 0, 3, 4, 2, "...." "...." "...."},
    {"negative size", 2, 2, -1, -1, "...." "...." "...."},
    {"reaching past the 32-bit range", 1, 0, 2147483647, 1, ".###" "...." "...."},
};

TEST(GridTest, FillRectWritesOnlyTheOverlapWithTheGrid)
{
    for (const FillRectCase& c : kFillRectCases) {
        SCOPED_TRACE(c.name);
        FloatGrid floats(4, 3, 0.0f);
        floats.fillRect(1.0f, c.x, c.y, c.w, c.h);
        Grid16 ids(4, 3);
        ids.fillRect(9, c.x, c.y, c.w, c.h);
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 4; ++x) {
                const bool filled = c.filled[y * 4 + x] == '#';
                EXPECT_EQ(floats.at(x, y), filled ? 1.0f : 0.0f) << x << ", " << y;
                EXPECT_EQ(ids.at(x, y), filled ? 9 : 0) << x << ", " << y;
            }
    }
}

TEST(GridTest, RowGradientStopsOneStepShortOfItsEndValue)
{
    FloatGrid grid(2, 8, -1.0f);
    grid.fillRowGradient(0.0f, 0.25f, 1.0f, 0.75f); // rows 2..5, four steps of 0.25
    const float expected[8] = {-1, -1, 0.0f, 0.25f, 0.5f, 0.75f, -1, -1};
    for (int32_t y = 0; y < 8; ++y) {
        EXPECT_EQ(grid.at(0, y), expected[y]) << y;
        EXPECT_EQ(grid.at(1, y), expected[y]) << y;
    }
    grid.fillRowGradient(5.0f, 0.6f, 6.0f, 0.5f); // a band of no rows writes nothing
    EXPECT_EQ(grid.at(0, 4), 0.5f);
}

TEST(GridTest, NormalizeDividesByTheLargestCellAndLeavesANonPositiveGridAlone)
{
    FloatGrid grid = gridOf(3, 1, {-2.0f, 1.0f, 4.0f});
    grid.normalizeByMax();
    EXPECT_EQ(grid.at(0, 0), 0.0f);
    EXPECT_EQ(grid.at(1, 0), 0.25f);
    EXPECT_EQ(grid.at(2, 0), 1.0f);

    FloatGrid negative = gridOf(2, 1, {-2.0f, -1.0f});
    negative.normalizeByMax();
    EXPECT_EQ(negative.at(0, 0), -2.0f);

    FloatGrid wide = gridOf(3, 1, {-0.5f, 0.5f, 1.5f});
    wide.clamp01();
    EXPECT_EQ(wide.at(0, 0), 0.0f);
    EXPECT_EQ(wide.at(1, 0), 0.5f);
    EXPECT_EQ(wide.at(2, 0), 1.0f);
}

TEST(GridTest, MirroredWritesStayInsideTheGrid)
{
    const struct {
        int32_t column;
        int32_t written;
    } cases[] = {{-2, 2}, {0, 0}, {4, 4}, {5, 3}, {6, 2}, {9, 1}, {13, 3}, {-9, 1}, {-4000001, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        FloatGrid grid(5, 1, 0.0f);
        grid.setMirrored(c.column, 0, 1.0f);
        for (int32_t x = 0; x < 5; ++x)
            EXPECT_EQ(grid.at(x, 0), x == c.written ? 1.0f : 0.0f) << x;
    }
}

TEST(GridTest, LowestNeighbourPrefersTheEarlierOfEqualNeighboursAndNoneAtAMinimum)
{
    FloatGrid grid = gridOf(3, 3, {5, 5, 5, //
                                   1, 4, 5, //
                                   5, 5, 1});
    // (-1, 0) and (1, 1) are both 1: the earlier in the visiting order wins.
    EXPECT_EQ(grid.findLowestNeighbour(1, 1).x, -1);
    EXPECT_EQ(grid.findLowestNeighbour(1, 1).y, 0);
    // At a local minimum nothing is lower.
    EXPECT_EQ(grid.findLowestNeighbour(0, 1).x, 0);
    EXPECT_EQ(grid.findLowestNeighbour(0, 1).y, 0);
    // A centre far outside the grid wraps in (to 2, 1), its neighbours clamp (to column 0).
    const kj::Vector2<int32_t> far = grid.findLowestNeighbour(-7, 1);
    EXPECT_EQ(far.x, -1);
    EXPECT_EQ(far.y, 0);
}

TEST(GridTest, MixingOperationsWorkCellByCellAndRefuseGridsOfAnotherSize)
{
    FloatGrid d = gridOf(2, 1, {1.0f, 0.5f});
    d.addScaledFrom(gridOf(2, 1, {0.5f, 1.0f}), 2.0f);
    EXPECT_EQ(d.at(0, 0), 2.0f);
    EXPECT_EQ(d.at(1, 0), 2.5f);

    FloatGrid m = gridOf(2, 1, {0.8f, 0.8f});
    m.multiplyBlendFrom(gridOf(2, 1, {0.0f, 1.0f}), 0.5f); // s = 0 halves, s = 1 keeps
    EXPECT_FLOAT_EQ(m.at(0, 0), 0.4f);
    EXPECT_FLOAT_EQ(m.at(1, 0), 0.8f);

    FloatGrid l(2, 1);
    l.lerpFrom(gridOf(2, 1, {0, 10}), gridOf(2, 1, {1, 20}), gridOf(2, 1, {0.5f, 0.25f}));
    EXPECT_EQ(l.at(0, 0), 0.5f);
    EXPECT_EQ(l.at(1, 0), 12.5f);

    FloatGrid small(1, 1);
    EXPECT_THROW(d.addScaledFrom(small, 1.0f), kj::Exception);
    EXPECT_THROW(d.multiplyBlendFrom(small, 1.0f), kj::Exception);
    EXPECT_THROW(l.lerpFrom(d, small, d), kj::Exception);
}

TEST(GridTest, WrappedCopyTilesTheSource)
{
    FloatGrid grid(4, 2, 0.0f);
    grid.copyWrappedFrom(gridOf(2, 1, {1, 2}), 4, 2);
    const float expected[8] = {1, 2, 1, 2, 1, 2, 1, 2};
    EXPECT_EQ(std::memcmp(grid.cells(), expected, sizeof(expected)), 0);
    grid.copyWrappedFrom(FloatGrid(), 4, 2); // an empty source changes nothing
    EXPECT_EQ(grid.at(1, 1), 2.0f);
}

// ---- Sampling and resampling ---------------------------------------------------------------

TEST(GridTest, BilinearSamplesHitCellsExactlyAndHoldTheEdges)
{
    // v(x, y) = x + 10 y on a 3-by-3 grid
    FloatGrid grid = gridOf(3, 3, {0, 1, 2, 10, 11, 12, 20, 21, 22});
    const struct {
        float x, y, expected;
    } cases[] = {
        {1.0f, 2.0f, 21.0f},       // a whole number addresses a cell
        {0.5f, 0.5f, 5.5f},        // between four cells
        {-3.0f, 2.5f, 20.0f},      // left of the grid: column 0, beyond the last row held
        {-3.0f, 0.5f, 5.0f},       // column 0 interpolated along y
        {7.0f, 1.5f, 17.0f},       // beyond the last column: its values interpolated along y
        {NAN, 1.0f, 10.0f},        // NaN reads cell 0
        {1.0e30f, 1.0e30f, 22.0f}, // far out: the corner
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(grid.sampleBilinear(c.x, c.y), c.expected) << c.x << ", " << c.y;
    EXPECT_EQ(FloatGrid().sampleBilinear(1.0f, 1.0f), 0.0f);
}

TEST(GridTest, ResampleAlignsCellCentres)
{
    FloatGrid source = gridOf(2, 2, {0, 1, 2, 3}); // v = x + 2 y
    FloatGrid up(4, 4);
    up.resampleFrom(source);
    // Destination centres fall at source -0.25, 0.25, 0.75, 1.25: the outer ones hold the edge.
    const float along[4] = {0.0f, 0.25f, 0.75f, 1.0f};
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_FLOAT_EQ(up.at(x, y), along[x] + 2 * along[y]) << x << ", " << y;

    // A ramp keeps its mean when scaled: no half-cell shift.
    FloatGrid ramp(8, 1);
    for (int32_t x = 0; x < 8; ++x)
        ramp.at(x, 0) = float(x);
    FloatGrid half(4, 1);
    half.resampleFrom(ramp);
    EXPECT_FLOAT_EQ(half.at(0, 0), 0.5f);
    EXPECT_FLOAT_EQ(half.at(3, 0), 6.5f);
}

TEST(GridTest, ResampleOfTheSameSizeIsAnExactCopy)
{
    const FloatGrid source = randomGrid(7, 5, 3);
    FloatGrid copy(7, 5);
    copy.resampleFrom(source);
    EXPECT_EQ(std::memcmp(copy.cells(), source.cells(), 7 * 5 * sizeof(float)), 0);

    FloatGrid fromNothing(2, 2, 5.0f);
    fromNothing.resampleFrom(FloatGrid());
    EXPECT_EQ(fromNothing.at(1, 1), 0.0f);
}

TEST(GridTest, DownsampleAveragesOverlappingWindowsAndRefusesASmallerSource)
{
    FloatGrid source(5, 5);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 5; ++x)
            source.at(x, y) = 0.1f * float(x);
    FloatGrid target(2, 2, -1.0f);
    ASSERT_TRUE(target.downsampleFrom(source));
    // rx = 2.5: columns [0, 3) and [2, 5); the middle column counts in both.
    EXPECT_FLOAT_EQ(target.at(0, 0), 0.1f);
    EXPECT_FLOAT_EQ(target.at(1, 0), 0.3f);
    EXPECT_FLOAT_EQ(target.at(1, 1), 0.3f);

    FloatGrid tooBig(6, 2, -1.0f);
    EXPECT_FALSE(tooBig.downsampleFrom(source));
    EXPECT_EQ(tooBig.at(0, 0), -1.0f);
}

// ---- Box blur ------------------------------------------------------------------------------

TEST(GridTest, BoxBlurMatchesTheWindowMeanForEveryRadius)
{
    const FloatGrid source = randomGrid(37, 23, 11);
    for (int32_t radius : {1, 2, 5, 22, 40}) {
        SCOPED_TRACE(radius);
        FloatGrid grid = source, scratch(37, 23);
        grid.boxBlur(scratch, radius);
        expectNear(grid, referenceBlur(source, radius), 2e-6f);
    }
}

TEST(GridTest, BoxBlurEdgeCases)
{
    const FloatGrid source = randomGrid(9, 6, 5);
    FloatGrid unchanged = source, scratch(9, 6);
    unchanged.boxBlur(scratch, 0);
    EXPECT_EQ(std::memcmp(unchanged.cells(), source.cells(), 9 * 6 * sizeof(float)), 0);

    // Constant stays exactly constant, also past the radius of 512 that once bounded it.
    for (int32_t radius : {1, 512, 513, 5000}) {
        FloatGrid constant(700, 3, 0.3f), scratchConstant;
        constant.boxBlur(scratchConstant, radius); // a scratch of the wrong size is resized
        for (int64_t i = 0; i < constant.cellCount(); ++i)
            ASSERT_EQ(constant.cells()[i], 0.3f) << "radius " << radius << " cell " << i;
    }

    // One cell wide: the values along the column are blurred, nothing across.
    FloatGrid column = gridOf(1, 3, {0, 3, 6}), scratchColumn(1, 3);
    column.boxBlur(scratchColumn, 1);
    EXPECT_FLOAT_EQ(column.at(0, 0), 1.0f);
    EXPECT_FLOAT_EQ(column.at(0, 1), 3.0f);
    EXPECT_FLOAT_EQ(column.at(0, 2), 5.0f);
}

// Radii from configuration near the int range: no buffer of the radius's size, no overflow. The
// larger grid takes the parallel path.
TEST(GridTest, BoxBlurTakesRadiiUpToTheIntRange)
{
    for (auto [w, h] : {std::pair{23, 9}, std::pair{200, 170}}) {
        const FloatGrid source = randomGrid(w, h, 17);
        for (int32_t radius : {w - 1, w, 1 << 30, 1000000000, std::numeric_limits<int32_t>::max()}) {
            SCOPED_TRACE(testing::Message() << w << "x" << h << " radius " << radius);
            FloatGrid grid = source, scratch(w, h);
            grid.boxBlur(scratch, radius);
            expectNear(grid, referenceBlur(source, radius), 2e-6f);
        }
    }
}

// Sums of values far apart in size round differently from each fresh start of a running sum, so
// the vertical pass's blocks must be the same at every thread count.
TEST(GridTest, BoxBlurOfExtremeValuesIsTheSameAtEveryThreadCount)
{
    FloatGrid source(200, 400);
    for (int32_t y = 0; y < 400; ++y)
        for (int32_t x = 0; x < 200; ++x)
            source.at(x, y) = y % 97 < 40 ? 1e30f : 1e-3f * float((x * 7 + y * 13) % 31);
    const int threads = omp_get_max_threads();
    std::vector<FloatGrid> results;
    for (int count : {1, 3, 8}) {
        omp_set_num_threads(count);
        FloatGrid grid = source, scratch;
        grid.boxBlur(scratch, 9);
        results.push_back(std::move(grid));
    }
    omp_set_num_threads(threads);
    for (const FloatGrid& result : results)
        EXPECT_EQ(std::memcmp(result.cells(), results[0].cells(), 200 * 400 * sizeof(float)), 0);
}

TEST(GridTest, BoxBlursOnSeveralThreadsDoNotDisturbEachOther)
{
    const FloatGrid source = randomGrid(96, 64, 21);
    const int32_t radii[4] = {3, 17, 600, 1100};
    std::vector<FloatGrid> results(4, source);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            FloatGrid scratch(96, 64);
            for (int repeat = 0; repeat < 3; ++repeat) {
                results[t] = source;
                results[t].boxBlur(scratch, radii[t]);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < 4; ++t) {
        SCOPED_TRACE(radii[t]);
        expectNear(results[t], referenceBlur(source, radii[t]), 2e-6f);
    }
}

// ---- Shrink and dilate ---------------------------------------------------------------------

TEST(GridTest, ShrinkAndDilateTakeTheCellAndItsFourEdgeNeighbours)
{
    // A single peak at the left edge grows into a clipped cross: nothing wraps to the row above.
    FloatGrid peak = gridOf(3, 3, {0, 0, 0, //
                                   1, 0, 0, //
                                   0, 0, 0});
    FloatGrid dilated(3, 3);
    dilated.dilateFrom(peak);
    const float cross[9] = {1, 0, 0, 1, 1, 0, 1, 0, 0};
    EXPECT_EQ(std::memcmp(dilated.cells(), cross, sizeof(cross)), 0);

    // In place: a hole at the bottom right corner shrinks into its clipped cross.
    FloatGrid full = gridOf(3, 3, {1, 1, 1, 1, 1, 1, 1, 1, 0});
    full.shrinkFrom(full);
    const float shrunk[9] = {1, 1, 1, 1, 1, 0, 1, 0, 0};
    EXPECT_EQ(std::memcmp(full.cells(), shrunk, sizeof(shrunk)), 0);

    FloatGrid other(2, 2);
    EXPECT_THROW(other.dilateFrom(peak), kj::Exception);
}

// ---- Stamps --------------------------------------------------------------------------------

// A 3-by-3 brush v(x, y) = 10 y + x + 1 stamped at the centre of a zero 5-by-5 grid (origin 1, 1):
// the destination cell (1 + rx, 1 + ry) reads brush cell (bx, by) of the expected turn.
TEST(GridTest, QuarterTurnsFollowTheCountPlusOneRule)
{
    const FloatGrid brush = gridOf(3, 3, {1, 2, 3, 11, 12, 13, 21, 22, 23});
    const struct {
        int32_t turns;
        const char* name;
        float (*expected)(int32_t rx, int32_t ry);
    } cases[] = {
        {3, "3 leaves the brush unturned", [](int32_t rx, int32_t ry) { return float(10 * ry + rx + 1); }},
        {-1, "-1 leaves it unturned", [](int32_t rx, int32_t ry) { return float(10 * ry + rx + 1); }},
        {-2, "-2 leaves it unturned", [](int32_t rx, int32_t ry) { return float(10 * ry + rx + 1); }},
        {0, "0 turns once", [](int32_t rx, int32_t ry) { return float(10 * (2 - rx) + ry + 1); }},
        {1, "1 turns twice", [](int32_t rx, int32_t ry) { return float(10 * (2 - ry) + (2 - rx) + 1); }},
        {2, "2 turns three times", [](int32_t rx, int32_t ry) { return float(10 * rx + (2 - ry) + 1); }},
        {6, "6 is 2", [](int32_t rx, int32_t ry) { return float(10 * rx + (2 - ry) + 1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FloatGrid grid(5, 5, 0.0f);
        grid.stamp(brush, nullptr, c.turns, 1.0f, 0.0f, {2.9f, 2.2f}, StampBlendMode::Max, {});
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 5; ++x) {
                const bool inside = x >= 1 && x <= 3 && y >= 1 && y <= 3;
                EXPECT_EQ(grid.at(x, y), inside ? c.expected(x - 1, y - 1) : 0.0f) << x << ", " << y;
            }

        Grid16 ids(5, 5), source(3, 3);
        for (int32_t i = 0; i < 9; ++i)
            source.cells()[i] = uint16_t(brush.cells()[i]);
        ids.stampRotated(source, c.turns, {2.9f, 2.2f}, {});
        for (int32_t y = 1; y <= 3; ++y)
            for (int32_t x = 1; x <= 3; ++x)
                EXPECT_EQ(ids.at(x, y), uint16_t(c.expected(x - 1, y - 1))) << x << ", " << y;
    }
}

TEST(GridTest, BlendModesCombineScaledBrushValuesWithTheDestination)
{
    const FloatGrid brush = gridOf(1, 1, {0.5f});
    const struct {
        int32_t mode;
        float expected;
    } cases[] = {
        {StampBlendMode::Lerp, 0.6f},     // v = 0.5 * 1 + 0.1 replaces d
        {StampBlendMode::Max, 0.8f},      // max(0.8, 0.6)
        {StampBlendMode::Add, 1.0f},      // 0.8 + 0.6 clamped
        {StampBlendMode::Multiply, 0.48f}, // 0.8 * 0.6
        {7, 0.8f},                             // unknown: unchanged
        {-1, 0.8f},
    };
    for (const auto& c : cases) {
        FloatGrid grid(1, 1, 0.8f);
        grid.stamp(brush, nullptr, 3, 1.0f, 0.1f, {0.0f, 0.0f}, c.mode, {});
        EXPECT_FLOAT_EQ(grid.at(0, 0), c.expected) << "mode " << c.mode;
    }

    // A mask weighs the lerp per brush cell.
    FloatGrid grid(2, 1, 0.0f);
    const FloatGrid mask = gridOf(2, 1, {0.25f, 0.0f});
    grid.stamp(gridOf(2, 1, {1.0f, 1.0f}), &mask, 3, 1.0f, 0.0f, {1.0f, 0.0f}, StampBlendMode::Lerp, {});
    EXPECT_FLOAT_EQ(grid.at(0, 0), 0.25f);
    EXPECT_FLOAT_EQ(grid.at(1, 0), 0.0f);
}

TEST(GridTest, FreeAngleFootprintCellsOutsideTheBrushKeepTheirValues)
{
    // Angle 0: the footprint is 4 by 4 (3 * sqrt 2) with origin 0, 0; row and column 0 map
    // outside the brush and must not be overwritten with the offset.
    const FloatGrid brush(3, 3, 0.5f);
    FloatGrid grid(5, 5, 0.9f);
    StampRotation rotation;
    rotation.freeAngle = true;
    grid.stamp(brush, nullptr, 0, 1.0f, 0.25f, {2.0f, 2.0f}, StampBlendMode::Lerp, rotation);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 5; ++x) {
            const bool inside = x >= 1 && x <= 3 && y >= 1 && y <= 3;
            EXPECT_FLOAT_EQ(grid.at(x, y), inside ? 0.75f : 0.9f) << x << ", " << y;
        }

    // Turned by 45 degrees the brush still covers the centre and leaves the far corners.
    FloatGrid turned(9, 9, 0.0f);
    rotation.angleDegrees = 45.0f;
    turned.stamp(FloatGrid(5, 5, 1.0f), nullptr, 0, 1.0f, 0.0f, {4.0f, 4.0f}, StampBlendMode::Max, rotation);
    EXPECT_EQ(turned.at(4, 4), 1.0f);
    EXPECT_EQ(turned.at(4, 1), 1.0f);
    EXPECT_EQ(turned.at(1, 1), 0.0f);
    EXPECT_EQ(turned.at(7, 7), 0.0f);
}

TEST(GridTest, StampsHangingOverTheEdgeChangeOnlyTheOverlap)
{
    FloatGrid grid(4, 4, 0.0f);
    grid.stamp(FloatGrid(3, 3, 1.0f), nullptr, 3, 1.0f, 0.0f, {0.0f, 3.0f}, StampBlendMode::Max, {});
    const float expected[16] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0};
    EXPECT_EQ(std::memcmp(grid.cells(), expected, sizeof(expected)), 0);

    // Wholly outside, and at a position no grid reaches: nothing happens.
    grid.stamp(FloatGrid(3, 3, 1.0f), nullptr, 3, 1.0f, 0.0f, {-50.0f, 2.0f}, StampBlendMode::Max, {});
    grid.stamp(FloatGrid(3, 3, 1.0f), nullptr, 3, 1.0f, 0.0f, {NAN, 2.0f}, StampBlendMode::Max, {});
    grid.stamp(FloatGrid(3, 3, 1.0f), nullptr, 3, 1.0f, 0.0f, {3.0e9f, 2.0f}, StampBlendMode::Max, {});
    EXPECT_EQ(std::memcmp(grid.cells(), expected, sizeof(expected)), 0);
}

TEST(GridTest, ScaledStampResizesTheBrush)
{
    FloatGrid grid(8, 8, 0.0f);
    grid.stampScaled(FloatGrid(2, 2, 0.5f), 2.0f, 2.0f, {4.0f, 4.0f}, {}); // 4 by 4 at origin 2, 2
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            const bool inside = x >= 2 && x < 6 && y >= 2 && y < 6;
            EXPECT_EQ(grid.at(x, y), inside ? 1.0f : 0.0f) << x << ", " << y;
        }
    grid.stampScaled(FloatGrid(2, 2, 0.5f), 0.1f, 1.0f, {4.0f, 4.0f}, {}); // rounds to nothing
    EXPECT_EQ(grid.at(4, 4), 1.0f);
}

TEST(GridTest, Grid16StampsSkipTheirEmptyValues)
{
    Grid16 source(4, 1);
    const uint16_t values[4] = {0, 256, 0xFFFE, 0x1234};
    std::copy(values, values + 4, source.cells());

    Grid16 plain(4, 1), idsOnly(4, 1);
    plain.fill(7);
    idsOnly.fill(7);
    plain.stampRotated(source, 3, {2.0f, 0.0f}, {});
    idsOnly.stampRotatedIds(source, 3, {2.0f, 0.0f}, {});
    const uint16_t plainExpected[4] = {7, 7, 0xFFFE, 0x1234};  // low byte 0 is skipped (256 too)
    const uint16_t idsExpected[4] = {7, 256, 7, 0x1234};       // 0 and 0xFFFE are skipped
    EXPECT_EQ(std::memcmp(plain.cells(), plainExpected, sizeof(plainExpected)), 0);
    EXPECT_EQ(std::memcmp(idsOnly.cells(), idsExpected, sizeof(idsExpected)), 0);

    Grid16 edge(2, 2); // hangs over the left edge: only the overlap
    edge.stampRotated(source, 3, {0.0f, 0.0f}, {});
    EXPECT_EQ(edge.at(0, 0), 0xFFFE);
    EXPECT_EQ(edge.at(1, 0), 0x1234);
    EXPECT_EQ(edge.at(0, 1), 0);
}

TEST(GridTest, NearestResampleOfIdsReadsCellCentres)
{
    Grid16 source(4, 2);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 4; ++x)
            source.at(x, y) = uint16_t(10 * y + x);
    Grid16 small(2, 1);
    small.resampleNearestFrom(source); // columns 1 and 3 of row 1
    EXPECT_EQ(small.at(0, 0), 11);
    EXPECT_EQ(small.at(1, 0), 13);
    Grid16 big(8, 4);
    big.resampleNearestFrom(source);
    EXPECT_EQ(big.at(7, 3), 13);
    EXPECT_EQ(big.at(1, 1), 0);
    EXPECT_EQ(big.at(2, 2), 11);
}

// Copies and fills of grids large enough to be split among threads reach every cell, the last
// partial slice included.
TEST(GridTest, LargeCopiesAndFillsReachEveryCell)
{
    struct Size {
        int32_t width, height;
    };
    const Size sizes[] = {{3, 2}, {1031, 1031}, {1500, 1433}}; // the larger past the parallel size of each kind
    const int saved = omp_get_max_threads();
    omp_set_num_threads(5);
    for (const Size& size : sizes) {
        SCOPED_TRACE(size.width);
        FloatGrid heights(size.width, size.height, 7.0f);
        Grid16 ids(size.width, size.height);
        for (int64_t i = 0; i < heights.cellCount(); ++i) {
            EXPECT_EQ(ids.cells()[i], 0) << "a new grid is clear at " << i;
            heights.cells()[i] = float(i % 1009);
            ids.cells()[i] = uint16_t(i % 65521);
        }
        FloatGrid heightCopy(heights);
        FloatGrid heightInto(5, 5, 1.0f);
        heightInto = heights;
        Grid16 idCopy(ids);
        Grid16 idInto(9, 4);
        idInto = ids;
        Grid16 idSame(size.width, size.height);
        idSame = ids;
        for (int64_t i = 0; i < heights.cellCount(); ++i) {
            ASSERT_EQ(heightCopy.cells()[i], float(i % 1009)) << i;
            ASSERT_EQ(heightInto.cells()[i], float(i % 1009)) << i;
            ASSERT_EQ(idCopy.cells()[i], uint16_t(i % 65521)) << i;
            ASSERT_EQ(idInto.cells()[i], uint16_t(i % 65521)) << i;
            ASSERT_EQ(idSame.cells()[i], uint16_t(i % 65521)) << i;
        }
        heights.fill(0.0f);
        ids.fill(4242);
        for (int64_t i = 0; i < heights.cellCount(); ++i) {
            ASSERT_EQ(heights.cells()[i], 0.0f) << i;
            ASSERT_EQ(ids.cells()[i], 4242) << i;
        }
    }
    omp_set_num_threads(saved);
    Grid16 empty;
    Grid16 sized(4, 4);
    sized = empty;
    EXPECT_TRUE(sized.isEmpty());
}

} // namespace
