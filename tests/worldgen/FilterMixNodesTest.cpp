/*
 * Runs filter and mix nodes on small hand-made grids and compares the output cells with values
 * worked out by hand, or the hash of the output with that of an expected grid. A test sets the
 * node's fields, hands the node and its named input grids to a kjtest::NodeRun, and reads the
 * result back. Tile scale, water level and world height belong to the run, so a test changes them
 * before it runs the node they are meant for. Where a setting makes the work impossible, the test
 * expects a kj::Exception whose text starts with the node's name. The last test compares results
 * across thread counts.
 */
#include "worldgen/GenNodeTypes.h"

#include "NodeRunSupport.h"
#include "engine/core/Exception.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <functional>
#include <string>

namespace {

using kjtest::gridOf;

// The node comes from a function, not a pointer, so it is built only when its case runs.
struct CellCase {
    const char* what;
    std::function<GenNode*()> make;
    float in;
    float expected;
};

// Each node on a one-cell grid (a 3 by 1 grid for the neighbourhood nodes, middle cell read).
TEST(FilterNodesTest, CellValuesOfTheRemaps)
{
    // Clip maps its range to 0..1: with 0.2 to 0.6, an input of 0.3 gives (0.3 - 0.2) / 0.4 =
    // 0.25. When both ends are equal it turns into a strict threshold: 0.5 at a limit of 0.5 gives
    // 0, and 0.51 gives 1. Invert is 1 - in without clamping, so 1.5 gives -0.5. Inputs without a
    // usable range also have fixed results: normalize gives 0 when no cell is above 0, and refit
    // leaves a constant grid as it is.
    const CellCase cases[] = {
        {"normalize all zero or below", [] { return new FilterNormalize(); }, -0.3f, 0.0f},
        {"refit constant", [] { return new FilterRefit(); }, 0.7f, 0.7f},
        {"invert past one", [] { return new FilterInvert(); }, 1.5f, -0.5f},
        {"clip threshold at", [] { auto* n = new FilterClip(); n->clipRangeMin = n->clipRangeMax = 0.5f; return n; },
         0.5f, 0.0f},
        {"clip threshold above",
         [] { auto* n = new FilterClip(); n->clipRangeMin = n->clipRangeMax = 0.5f; return n; }, 0.51f, 1.0f},
        {"clip between", [] { auto* n = new FilterClip(); n->clipRangeMin = 0.2f; n->clipRangeMax = 0.6f; return n; },
         0.3f, 0.25f},
        {"curves a", [] { return new FilterCurves(); }, 0.2f, 0.125f},
        {"curves b", [] { return new FilterCurves(); }, 0.5f, 0.5f},
        {"curves c", [] { return new FilterCurves(); }, 0.8f, 0.875f},
        {"curves boundary 0.4", [] { return new FilterCurves(); }, 0.4f, 0.4f},
        {"curves boundary 0.6", [] { return new FilterCurves(); }, 0.6f, 0.6f},
        {"curves boundary 1", [] { return new FilterCurves(); }, 1.0f, 1.0f},
        {"curves outside", [] { return new FilterCurves(); }, 1.2f, 1.2f},
        {"curves empty range kept",
         [] { auto* n = new FilterCurves(); n->aSourceMin = n->aSourceMax = 0.2f; return n; }, 0.2f, 0.2f},
    };
    for (const CellCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new run per case keeps world settings and variables of one case out of the next.
        kjtest::NodeRun run;
        EXPECT_FLOAT_EQ(run.out(c.make(), {{"in", gridOf(1, 1, {c.in})}}).at(0, 0), c.expected);
    }
}

TEST(FilterNodesTest, NormalizeAndRefitStretchTheRange)
{
    kjtest::NodeRun run;
    // Normalize divides by the largest cell and cuts negatives to 0: with a maximum of 0.5, 0.25
    // becomes 0.5 and -0.5 becomes 0.
    const FloatGrid normal = run.out(new FilterNormalize(), {{"in", gridOf(3, 1, {0.5f, 0.25f, -0.5f})}});
    EXPECT_EQ(normal.at(0, 0), 1.0f);
    EXPECT_EQ(normal.at(1, 0), 0.5f);
    EXPECT_EQ(normal.at(2, 0), 0.0f);
    // Refit moves the smallest cell to 0 and the largest to 1, so 0.4 gives (0.4 - 0.2) / (0.6 -
    // 0.2) = 0.5. The two ends are compared exactly, the middle only to float precision.
    const FloatGrid refit = run.out(new FilterRefit(), {{"in", gridOf(3, 1, {0.2f, 0.4f, 0.6f})}});
    EXPECT_EQ(refit.at(0, 0), 0.0f);
    EXPECT_FLOAT_EQ(refit.at(1, 0), 0.5f);
    EXPECT_EQ(refit.at(2, 0), 1.0f);
}

TEST(FilterNodesTest, BoxBlurRadiusIsInWorldUnits)
{
    FloatGrid spike(5, 1, 0.0f);
    spike.at(2, 0) = 3.0f;
    kjtest::NodeRun run;
    run.world.tileScale = 2.0f;
    const FloatGrid blurred = run.out(new FilterBoxBlur(), {{"in", spike}}); // r = ceil(0.5) = 1
    // The window is three cells wide, so the spike of 3 spreads as 3 / 3 = 1 over cells 1 to 3,
    // and cell 0 is out of its reach. The grid has a single row, so averaging over clamped rows
    // changes nothing.
    EXPECT_FLOAT_EQ(blurred.at(1, 0), 1.0f);
    EXPECT_FLOAT_EQ(blurred.at(2, 0), 1.0f);
    EXPECT_EQ(blurred.at(0, 0), 0.0f);
    // A radius of 0 must hand the input back bit for bit, hence the hash and not a tolerance.
    auto* none = new FilterBoxBlur();
    none->radius = 0.0f;
    EXPECT_EQ(kjtest::gridHash(run.out(none, {{"in", spike}})), kjtest::gridHash(spike));

    // The radius in cells is the world radius divided by the tile scale, so a scale of 0 has to be
    // refused before the division.
    run.world.tileScale = 0.0f;
    try {
        run.out(new FilterBoxBlur(), {{"in", spike}});
        FAIL() << "no exception";
    } catch (const kj::Exception& e) {
        EXPECT_STREQ(e.what(), "FilterBoxBlur: The tile scale must be above 0!");
    }
}

// A radius from configuration far beyond the grid blurs over the whole grid and its clamped
// edges; the radius in cells stops at 2^30.
TEST(FilterNodesTest, BoxBlurTakesAHugeRadius)
{
    FloatGrid spike(5, 1, 0.0f);
    spike.at(2, 0) = 3.0f;
    // The first radius lies below the limit of 2^30 cells; the other two lie above it and also
    // beyond the range of int32_t.
    for (float radius : {1e9f, 3e9f, 1e30f}) {
        SCOPED_TRACE(radius);
        kjtest::NodeRun run;
        auto* blur = new FilterBoxBlur();
        blur->radius = radius;
        const FloatGrid blurred = run.out(blur, {{"in", spike}});
        // The window holds 2r + 1 samples and the spike is one of them, while the clamped samples
        // repeat end cells that are 0. So each cell gets 3 / (2r + 1), about 1.5e-9 for a radius
        // of 1e9. The sum is done in double because a float cannot hold 2r + 1 exactly at this
        // size.
        const double r = radius > 1073741824.0f ? 1073741824.0 : double(radius);
        for (int32_t x = 0; x < 5; ++x)
            EXPECT_NEAR(blurred.at(x, 0), 3.0 / (2.0 * r + 1.0), 1e-15) << x;
    }
}

TEST(FilterNodesTest, DistortMovesAgainstTheSlope)
{
    // The source is linear in x and y, so a bilinear sample of it shows exactly how far the node
    // moved the lookup.
    FloatGrid source(8, 8, 0.0f);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            source.at(x, y) = float(x) * 0.1f + float(y) * 0.01f;
    kjtest::NodeRun run;
    // gridOf fills the whole grid from a single value. A constant distort input has no slope, so
    // nothing moves, whatever the strength.
    const FloatGrid same = run.out(new FilterDistort(), {{"inSource", source}, {"inDistort", gridOf(8, 8, {0.3f})}});
    EXPECT_EQ(kjtest::gridHash(same), kjtest::gridHash(source));

    // A ramp rising by 0.5 a cell along x: gx = 1, k = 1/sqrt 2, shift strength/sqrt 2 to the left.
    FloatGrid ramp(8, 8, 0.0f);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            ramp.at(x, y) = float(x) * 0.5f;
    auto* distort = new FilterDistort();
    distort->strength = 2.0f;
    const FloatGrid moved = run.out(distort, {{"inSource", source}, {"inDistort", ramp}});
    // The lookup lands at x = 5 - 1.414 = 3.586, where the source is about 0.359 + 0.03 = 0.389.
    // Cell (5, 3) is well inside the grid, so no edge clamping enters the result.
    EXPECT_NEAR(moved.at(5, 3), source.sampleBilinear(5.0f - 2.0f / std::sqrt(2.0f), 3.0f), 1e-6f);
}

TEST(FilterNodesTest, HeightBandsAgainstTheWaterLevel)
{
    kjtest::NodeRun run; // E = 100, L = 20
    // The output is the normalised water level minus the height. The level is 20 / 100 = 0.2, so
    // 0.1 gives 0.1 below the water and 0.9 gives -0.7 above it.
    const FloatGrid water =
        run.run(new FilterWaterLayer(), {{"height", gridOf(3, 1, {0.1f, 0.9f, 0.2f})}}, {"water"})["water"];
    EXPECT_FLOAT_EQ(water.at(0, 0), 0.1f);
    EXPECT_FLOAT_EQ(water.at(1, 0), -0.7f);
    auto* own = new FilterWaterLayer();
    own->waterLevel = 0.0f;
    // A height of 5 is so far above the water that the plain difference would pass -1; the result
    // stops there.
    EXPECT_EQ(run.run(own, {{"height", gridOf(1, 1, {5.0f})}}, {"water"})["water"].at(0, 0), -1.0f);

    auto* layer = new FilterTerrainLayer();
    layer->height = 2.0f;
    layer->softness = 0.25f;
    // The height output is the input times the layer's height, 0.75 * 2 = 1.5. The softness output
    // holds the constant whatever the input cell is.
    auto layers = run.run(layer, {{"height", gridOf(2, 1, {0.75f, 0.1f})}}, {"height", "softness"});
    EXPECT_EQ(layers["height"].at(0, 0), 1.5f);
    EXPECT_EQ(layers["softness"].at(1, 0), 0.25f);

    // The level is now 0.1 and the band around it runs from 0.1 - 0.02 = 0.08 to 0.1 + 0.03 =
    // 0.13. Heights inside are pushed to the nearer side of the water: 0.095 drops to 0.08, while
    // 0.10, exactly at the level, rises to 0.13. Heights outside the band stay.
    run.world.waterLevel = 10.0f;
    auto* shore = new FilterShoreOffset();
    shore->distanceBelow = 2.0f;
    shore->distanceAbove = 3.0f;
    const FloatGrid pushed =
        run.out(shore, {{"in", gridOf(6, 1, {0.07f, 0.08f, 0.095f, 0.10f, 0.125f, 0.13f})}});
    const float expected[] = {0.07f, 0.08f, 0.08f, 0.13f, 0.13f, 0.13f};
    for (int32_t x = 0; x < 6; ++x)
        EXPECT_FLOAT_EQ(pushed.at(x, 0), expected[x]) << x;

    // These nodes convert world heights to normalised ones by dividing by the world's height, so 0
    // must be refused.
    run.worldSize.z = 0.0f;
    const std::pair<const char*, std::function<GenNode*()>> needHeight[] = {
        {"FilterShoreOffset", [] { return new FilterShoreOffset(); }},
        {"FilterWaterLayer", [] { return new FilterWaterLayer(); }},
        {"MixHills", [] { return new MixHills(); }},
    };
    for (const auto& [nodeName, make] : needHeight) {
        std::string message = "no exception";
        try {
            // One set of inputs serves the three nodes, since it holds the port names of them all.
            run.run(make(), {{"in", gridOf(1, 1, {0.5f})}, {"height", gridOf(1, 1, {0.5f})},
                             {"inFirst", gridOf(1, 1, {0.5f})}, {"inSecond", gridOf(1, 1, {0.5f})}},
                    {});
        } catch (const kj::Exception& e) {
            message = e.what();
        }
        EXPECT_EQ(message, std::string(nodeName) + ": The world has no height!");
    }
}

struct MixCase {
    const char* what;
    std::function<GenNode*()> make;
    float first, second, expected;
};

TEST(MixNodesTest, TwoInputCells)
{
    // The operation is captured by value because the returned function is called after compare has
    // ended.
    auto compare = [](GenMixSelectCompareOp op) {
        return [op] { auto* n = new MixSelectCompare(); n->operation = op; return n; };
    };
    // The compare node gives the first input when "first op second" holds and the second
    // otherwise: 0.7 <= 0.3 is false, so the result is 0.3. Multiply blends from the first input
    // to the product by its strength: 0.8 and 0 at strength 0.5 give 0.4. Additive must not divide
    // by its maximum when the sum is zero everywhere.
    const MixCase cases[] = {
        {"less", compare(GenMixSelectCompareOp::Less), 0.3f, 0.7f, 0.3f},
        {"less equal", compare(GenMixSelectCompareOp::LessEqual), 0.7f, 0.3f, 0.3f},
        {"equal", compare(GenMixSelectCompareOp::Equal), 0.3f, 0.7f, 0.7f},
        {"greater", compare(GenMixSelectCompareOp::Greater), 0.3f, 0.7f, 0.7f},
        {"greater equal", compare(GenMixSelectCompareOp::GreaterEqual), 0.7f, 0.3f, 0.7f},
        {"multiply half", [] { auto* n = new MixMultiply(); n->multiplyStrength = 0.5f; return n; }, 0.8f, 0.0f, 0.4f},
        {"multiply full", [] { return new MixMultiply(); }, 0.8f, 0.5f, 0.4f},
        {"additive zero", [] { return new MixAdditive(); }, 0.0f, 0.0f, 0.0f},
        {"additive normalised", [] { return new MixAdditive(); }, 0.5f, 0.5f, 1.0f},
    };
    for (const MixCase& c : cases) {
        SCOPED_TRACE(c.what);
        kjtest::NodeRun run;
        const FloatGrid out =
            run.out(c.make(), {{"inFirst", gridOf(1, 1, {c.first})}, {"inSecond", gridOf(1, 1, {c.second})}});
        EXPECT_FLOAT_EQ(out.at(0, 0), c.expected);
    }
}

TEST(MixNodesTest, InvalidCompareOperationFails)
{
    kjtest::NodeRun run;
    auto* node = new MixSelectCompare();
    // Last is a value of the enum without a comparison behind it, so the node must throw and not
    // pick an input.
    node->operation = GenMixSelectCompareOp::Last;
    try {
        run.out(node, {{"inFirst", gridOf(1, 1, {0.0f})}, {"inSecond", gridOf(1, 1, {0.0f})}});
        FAIL() << "no exception";
    } catch (const kj::Exception& e) {
        EXPECT_STREQ(e.what(), "MixSelectCompare: Invalid operation.");
    }
}

TEST(MixNodesTest, AdditiveNormalisesByTheLargestCell)
{
    kjtest::NodeRun run;
    const FloatGrid out =
        run.out(new MixAdditive(), {{"inFirst", gridOf(2, 1, {0.5f, 0.25f})}, {"inSecond", gridOf(2, 1, {1.5f, 0.0f})}});
    // The sums are 2.0 and 0.25; dividing by the largest gives 1 and 0.125.
    EXPECT_FLOAT_EQ(out.at(0, 0), 1.0f);
    EXPECT_FLOAT_EQ(out.at(1, 0), 0.125f);
}

TEST(MixNodesTest, HillsFadeInOverTheBandAboveTheWater)
{
    kjtest::NodeRun run; // E = 100
    run.world.waterLevel = 0.0f;
    auto* hills = new MixHills();
    // With water at 0 and E = 100 the band runs from 0.1 to 0.2. The cell at 0.05 gets no hill,
    // 0.15 is halfway and gets 0.25, and 0.3 gets the full 0.5. The sums are then divided by their
    // largest, 0.8.
    hills->hillTransitionRange = {10.0f, 20.0f};
    hills->hillHeight = 50.0f;
    // Hills of 1 are 0.5 in normalised height; the largest result is 0.3 + 0.5.
    const FloatGrid out = run.out(hills, {{"inFirst", gridOf(3, 1, {0.05f, 0.15f, 0.3f})}, {"inSecond", gridOf(3, 1, {1.0f})}});
    EXPECT_FLOAT_EQ(out.at(0, 0), 0.05f / 0.8f);
    EXPECT_FLOAT_EQ(out.at(1, 0), (0.15f + 0.25f) / 0.8f);
    EXPECT_FLOAT_EQ(out.at(2, 0), 1.0f);

    auto* full = new MixHills();
    full->hillHeight = 100.0f;
    // With the default transition range even a cell at water level gets its full hill. The sums
    // are 0.5 and 1.0, so the final division changes nothing.
    const FloatGrid everywhere =
        run.out(full, {{"inFirst", gridOf(2, 1, {0.0f, 0.5f})}, {"inSecond", gridOf(2, 1, {0.5f})}});
    EXPECT_FLOAT_EQ(everywhere.at(0, 0), 0.5f);
    EXPECT_FLOAT_EQ(everywhere.at(1, 0), 1.0f);
}

TEST(MixNodesTest, AlphaBlendExtrapolatesPastWhite)
{
    kjtest::NodeRun run;
    const FloatGrid out = run.out(new MixAlphaBlend(), {{"inBlack", gridOf(2, 1, {0.2f})},
                                                       {"inWhite", gridOf(2, 1, {0.6f})},
                                                       {"inMask", gridOf(2, 1, {0.25f, 1.5f})}});
    // The mask is not clamped: 0.2 + 0.25 * 0.4 = 0.3, and a mask of 1.5 gives 0.2 + 1.5 * 0.4 =
    // 0.8, beyond the white input of 0.6.
    EXPECT_FLOAT_EQ(out.at(0, 0), 0.3f);
    EXPECT_FLOAT_EQ(out.at(1, 0), 0.8f);
}

TEST(MixNodesTest, DilateAndShrinkRepeatOnTheirOwnResult)
{
    FloatGrid spike(5, 5, 0.0f);
    spike.at(2, 2) = 1.0f;
    kjtest::NodeRun run;
    auto* none = new DilateImage();
    none->iterations = 0;
    EXPECT_EQ(kjtest::gridHash(run.out(none, {{"inFirst", spike}})), kjtest::gridHash(spike));
    // The expected grids come from the same FloatGrid operations called by hand; one dilation
    // matches the node's default iteration count.
    FloatGrid expected(spike);
    expected.dilateFrom(spike);
    EXPECT_EQ(kjtest::gridHash(run.out(new DilateImage(), {{"inFirst", spike}})), kjtest::gridHash(expected));

    FloatGrid hole(5, 5, 1.0f);
    hole.at(2, 2) = 0.0f;
    FloatGrid step(hole);
    step.shrinkFrom(hole);
    // The second pass reads the result of the first, not the original hole.
    FloatGrid two(step);
    two.shrinkFrom(step);
    auto* shrink = new ShrinkImage();
    shrink->iterations = 2;
    EXPECT_EQ(kjtest::gridHash(run.out(shrink, {{"inFirst", hole}})), kjtest::gridHash(two));
    // If one and two passes gave the same grid, the check above could not tell whether the
    // iteration count is used.
    EXPECT_NE(kjtest::gridHash(two), kjtest::gridHash(step));
}

// Golden hashes of every filter and mix on a noise-like grid, with 1 and with several threads.
TEST(FilterNodesTest, GoldenHashesAtEveryThreadCount)
{
    FloatGrid a(37, 23, 0.0f), b(37, 23, 0.0f);
    for (int32_t y = 0; y < 23; ++y)
        for (int32_t x = 0; x < 37; ++x) {
            // fmod keeps the cells in 0..1 with many jumps between neighbours, for example 20 *
            // 0.0371 = 0.742 at (1, 1).
            a.at(x, y) = std::fmod(float(x * 7 + y * 13) * 0.0371f, 1.0f);
            b.at(x, y) = std::fmod(float(x * 3 + y * y) * 0.0173f, 1.0f);
        }
    // Builds new nodes and a new run at each call, so the two calls differ only in the thread
    // count.
    auto hashes = [&] {
        kjtest::NodeRun run;
        std::string all;
        auto one = [&](GenNode* node) { all += std::to_string(kjtest::gridHash(run.out(node, {{"in", a}}))) + " "; };
        one(new FilterNormalize());
        one(new FilterRefit());
        one(new FilterCurves());
        one(new FilterBoxBlur());
        one(new FilterShoreOffset());
        all += std::to_string(kjtest::gridHash(run.out(new FilterDistort(), {{"inSource", a}, {"inDistort", b}}))) + " ";
        all += std::to_string(kjtest::gridHash(run.out(new MixHills(), {{"inFirst", a}, {"inSecond", b}}))) + " ";
        all += std::to_string(kjtest::gridHash(run.out(new ShrinkImage(), {{"inFirst", a}})));
        return all;
    };
    const int threads = omp_get_max_threads();
    omp_set_num_threads(1);
    const std::string single = hashes();
    // At least 4 threads are asked for, so the comparison means something on a machine with few
    // processors too.
    omp_set_num_threads(std::max(threads, 4));
    EXPECT_EQ(hashes(), single);
    // The thread count is a setting of the OpenMP runtime and would otherwise carry over into
    // later tests.
    omp_set_num_threads(threads);
}

} // namespace
