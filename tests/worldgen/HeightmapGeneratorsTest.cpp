/*
 * Pins down the output of three height map generators: a diamond-square surface, accumulated fault
 * lines, and particles piled up by random walks. Most checks run a generator as a node through one
 * helper that fixes the resolution and the seed, then compare hashes or cell values. Others call
 * the generator function directly on a grid and read its integer result, where 0 is success and a
 * negative number names the refused dimension. The two ways meet in the diamond-square tests,
 * which use seed 11 on both sides so that the node's grid can be matched against the raw square.
 */
#include "worldgen/HeightmapGenerators.h"

#include "NodeRunSupport.h"
#include "engine/core/Exception.h"
#include "worldgen/GenNodeTypes.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <string>

namespace {

// Overwrites the node's resolution, so a test sets its other parameters before calling this. The
// default seed has to stay equal to the 11 passed to the direct generator calls, or the hash
// comparisons between the two would fail.
FloatGrid generated(GenNode* node, int32_t w, int32_t h, uint32_t seed = 11)
{
    node->resolution = kj::Vector2<int32_t>(w, h);
    kjtest::NodeRun run;
    return run.out(node, {}, seed);
}

FloatGrid topLeft(const FloatGrid& grid, int32_t w, int32_t h)
{
    FloatGrid part(w, h, 0.0f);
    part.copyWrappedFrom(grid, w, h);
    return part;
}

TEST(HeightmapGeneratorsTest, DiamondSquareOutputIsTheTopLeftOfTheSquare)
{
    // A 128 x 128 node is cut from a 129 x 129 square, as the generator needs sides of a power of
    // two plus one. The 100 x 100 node further down is expected from that same square.
    const FloatGrid full = generated(new GenerateDiamondSquare(), 128, 128);
    GenDiamondSquareParams params;
    FloatGrid square(129, 129, 0.0f);
    ASSERT_EQ(generateDiamondSquare(params, 11, square), 0);
    EXPECT_EQ(kjtest::gridHash(full), kjtest::gridHash(topLeft(square, 128, 128)));
    EXPECT_EQ(kjtest::gridHash(generated(new GenerateDiamondSquare(), 100, 100)),
              kjtest::gridHash(topLeft(square, 100, 100)));
    for (int64_t i = 0; i < full.cellCount(); ++i) {
        ASSERT_GE(full.cells()[i], 0.0f);
        ASSERT_LE(full.cells()[i], 1.0f);
    }
}

// Unequal sides once let the vertical step reach 0 while the horizontal one was above 1 (a
// level loop that never ends); both sides now come from one square.
TEST(HeightmapGeneratorsTest, DiamondSquareWithUnequalSidesUsesOneSquare)
{
    GenDiamondSquareParams params;
    // The longer side picks the square: 200 and 256 both lead to 257. The 129 wide case does too,
    // since 129 is first rounded up to 256 and then gets its extra cell, although a 129 square
    // would have been wide enough.
    FloatGrid square(257, 257, 0.0f);
    ASSERT_EQ(generateDiamondSquare(params, 11, square), 0);
    for (auto [w, h] : {std::pair{200, 9}, std::pair{3, 256}, std::pair{129, 64}}) {
        SCOPED_TRACE(w);
        EXPECT_EQ(kjtest::gridHash(generated(new GenerateDiamondSquare(), w, h)),
                  kjtest::gridHash(topLeft(square, w, h)));
    }
    // Both sides are valid on their own here (128 + 1 and 16 + 1), so only their difference is
    // refused. The next two grids are unequal as well, yet report the bad width or height, so
    // those checks come before the comparison of the sides.
    FloatGrid uneven(129, 17, 0.0f);
    EXPECT_EQ(generateDiamondSquare(params, 11, uneven), -3);
    FloatGrid wide(100, 129, 0.0f), tall(129, 100, 0.0f);
    EXPECT_EQ(generateDiamondSquare(params, 11, wide), -1);
    EXPECT_EQ(generateDiamondSquare(params, 11, tall), -2);
}

TEST(HeightmapGeneratorsTest, DiamondSquareWithoutDisplacementInterpolatesTheCorners)
{
    GenDiamondSquareParams flat;
    flat.scale = 0.0f;
    FloatGrid grid(9, 9, 0.0f);
    ASSERT_EQ(generateDiamondSquare(flat, 3, grid), 0);
    const float centre = (grid.at(0, 0) + grid.at(8, 0) + grid.at(0, 8) + grid.at(8, 8)) * 0.25f;
    EXPECT_FLOAT_EQ(grid.at(4, 4), centre);
    // An edge midpoint counts the centre twice through the mirror.
    EXPECT_FLOAT_EQ(grid.at(8, 4), (grid.at(8, 0) + grid.at(8, 8) + 2.0f * centre) * 0.25f);
}

TEST(HeightmapGeneratorsTest, FaultLines)
{
    auto* one = new GenerateFaultGeneration();
    one->params.iterations = 1;
    const FloatGrid still = generated(one, 16, 16);
    EXPECT_EQ(*std::max_element(still.cells(), still.cells() + 256), 0.25f);
    EXPECT_EQ(*std::min_element(still.cells(), still.cells() + 256), 0.25f);

    auto* step = new GenerateFaultGeneration();
    step->params.iterations = 2;
    step->params.transFunc = FaultFunc::Step;
    step->params.scale = 0.2f;
    const FloatGrid cliff = generated(step, 16, 16); // one line of height 0.1, then one of 0
    // The single step of 0.1 goes up on one side of the line and down on the other, so around the
    // start value of 0.25 just two heights can occur: 0.35 and 0.15.
    for (int64_t i = 0; i < cliff.cellCount(); ++i) {
        const float v = cliff.cells()[i];
        ASSERT_TRUE(std::abs(v - 0.35f) < 1e-6f || std::abs(v - 0.15f) < 1e-6f) << v;
    }

    auto* bad = new GenerateFaultGeneration();
    bad->params.transScale = 0.0f;
    try {
        generated(bad, 4, 4);
        FAIL() << "no exception";
    } catch (const kj::Exception& e) {
        EXPECT_STREQ(e.what(), "GenerateFaultGeneration: transScale must be a number other than 0!");
    }
}

TEST(HeightmapGeneratorsTest, ParticleWalksWrapAndPile)
{
    GenParticleDepositParams params;
    params.normalize = false;
    params.fill = false;
    params.islands = 3;
    params.particles = 400;
    params.particleScale = 0.5f;
    FloatGrid grid(6, 5, 0.0f);
    ASSERT_EQ(generateParticleDeposit(params, 5, grid), 0);
    float total = 0.0f;
    for (int64_t i = 0; i < grid.cellCount(); ++i)
        total += grid.cells()[i];
    EXPECT_FLOAT_EQ(total, 3.0f * 400.0f * 0.5f); // every particle lands inside
    // 600 units on 30 cells average 20, so some cell must exceed 1 as long as the result is left
    // unscaled.
    EXPECT_GT(*std::max_element(grid.cells(), grid.cells() + grid.cellCount()), 1.0f);

    params.normalize = true;
    params.sticky = false;
    FloatGrid clamped(6, 5, 0.0f);
    generateParticleDeposit(params, 5, clamped);
    EXPECT_EQ(*std::max_element(clamped.cells(), clamped.cells() + clamped.cellCount()), 1.0f);
}

// Golden hashes for fixed seeds, with 1 and with several threads.
TEST(HeightmapGeneratorsTest, GoldenHashesAtEveryThreadCount)
{
    // The thread count outlives the test, so it is saved here and put back at the end. The hash
    // checks are non-fatal, which lets the restoring line run even after a mismatch.
    const int threads = omp_get_max_threads();
    for (int count : {1, 4}) {
        SCOPED_TRACE(count);
        omp_set_num_threads(count);
        EXPECT_EQ(kjtest::gridHash(generated(new GenerateDiamondSquare(), 45, 33)), 9357357111606918231ull);
        EXPECT_EQ(kjtest::gridHash(generated(new GenerateFaultGeneration(), 45, 33)), 3319761855029536461ull);
        auto* smooth = new GenerateFaultGeneration();
        smooth->params.transFunc = FaultFunc::SmoothSin;
        EXPECT_EQ(kjtest::gridHash(generated(smooth, 45, 33)), 12064959868349064016ull);
        EXPECT_EQ(kjtest::gridHash(generated(new GenerateParticleDeposit(), 45, 33)), 13718661870777568427ull);
    }
    omp_set_num_threads(threads);
}

} // namespace
