/*
 * Checks grid erosion at three levels: thermal passes applied directly to a FloatGrid, a
 * HydraulicErosion built by hand over local grids, and FilterErosion nodes run through their named
 * ports. The node tests go through erode, which fills in absent input layers with zeros, runs the
 * node with a seed and hands back the output grids by port name. Expected values come from
 * hand-computed numbers, from a plain reimplementation of the thermal rule, or from comparing
 * hashes between runs. Cases that need randomness seed it explicitly, so a failure can be
 * repeated.
 */
#include "worldgen/Erosion.h"

#include "NodeRunSupport.h"
#include "engine/core/Exception.h"
#include "engine/math/Random.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <map>
#include <string>

namespace {

using kjtest::gridOf;

TEST(ErosionTest, ThermalPassMovesAQuarterOfTheDropsAboveTheThreshold)
{
    GenThermoErosionParams params;
    // The drop is 0.9 - 0.1 = 0.8 and a quarter of it, 0.2, moves down, giving 0.7 and 0.3. The
    // 0.4 drop of the gentle grid below must stay put, so the two cases bracket the default
    // threshold.
    FloatGrid steep = gridOf(2, 1, {0.9f, 0.1f});
    applyThermalErosion(params, steep);
    EXPECT_FLOAT_EQ(steep.at(0, 0), 0.7f);
    EXPECT_FLOAT_EQ(steep.at(1, 0), 0.3f);
    FloatGrid gentle = gridOf(2, 1, {0.5f, 0.1f});
    applyThermalErosion(params, gentle);
    EXPECT_FLOAT_EQ(gentle.at(0, 0), 0.5f);

    // Preserving ridges moves only small drops; the threshold halves on every pass.
    params.mode = ThermoErosionMode::PreserveRidges;
    params.iterations = 3;
    params.heightTransferScale = 0.0f; // a move changes nothing, so each pass sees the same drops
    // A drop of 0.6 is too large for this mode, and halving the threshold on later passes only
    // makes it harder to qualify.
    FloatGrid ridge = gridOf(2, 1, {0.6f, 0.0f});
    applyThermalErosion(params, ridge);
    EXPECT_EQ(ridge.at(0, 0), 0.6f);
    // At a transfer scale of 1 half of the drop moves: 0.2 over 0.0 becomes 0.1 and 0.1, so one
    // pass levels the pair.
    params.heightTransferScale = 1.0f;
    params.iterations = 1;
    FloatGrid small = gridOf(2, 1, {0.2f, 0.0f});
    applyThermalErosion(params, small);
    EXPECT_FLOAT_EQ(small.at(0, 0), 0.1f);
    params.iterations = 3;
    params.heightThreshold = 0.5f;
    FloatGrid third = gridOf(2, 1, {0.3f, 0.0f}); // 0.3 < 0.5: moves to 0.15 each; then equal
    applyThermalErosion(params, third);
    EXPECT_FLOAT_EQ(third.at(0, 0), 0.15f);
}

// Inner cells take the grid's lowest neighbour with its order and ties: a rough 17 x 13 grid
// with plateaus, stepped by the rule with FloatGrid::findLowestNeighbour for every cell.
TEST(ErosionTest, ThermalPassFollowsTheGridsLowestNeighbour)
{
    FloatGrid grid(17, 13, 0.0f);
    kj::Random random;
    random.seed(5);
    // Heights are multiples of 0.2 from 0 to 1. With the first threshold of 0.3, a drop of 0.2
    // moves only when ridges are preserved and a drop of 0.4 only under land slippage, so both
    // sides of the comparison are exercised.
    for (int64_t i = 0; i < grid.cellCount(); ++i)
        grid.cells()[i] = float(random.nextU32() % 6) * 0.2f; // many equal neighbours
    for (auto mode : {ThermoErosionMode::LandSlippage, ThermoErosionMode::PreserveRidges}) {
        GenThermoErosionParams params;
        params.mode = mode;
        params.heightThreshold = 0.3f;
        params.iterations = 2;
        FloatGrid expected = grid;
        float threshold = params.heightThreshold;
        // The reference updates its grid in place, row by row, so a cell sees what earlier cells
        // of the same pass gave or took. Changing the visiting order would change the result. The
        // threshold is scaled after each full pass, not per cell.
        for (int32_t pass = 0; pass < params.iterations; ++pass, threshold *= params.heightThresholdScalePerIteration)
            for (int32_t y = 0; y < expected.height(); ++y)
                for (int32_t x = 0; x < expected.width(); ++x) {
                    const kj::Vector2<int32_t> d = expected.findLowestNeighbour(x, y);
                    // A zero offset means no neighbour is lower, so nothing can move from this
                    // cell.
                    if (d.x == 0 && d.y == 0)
                        continue;
                    const int32_t nx = std::clamp(x + d.x, 0, expected.width() - 1);
                    const int32_t ny = std::clamp(y + d.y, 0, expected.height() - 1);
                    // The drop is read once, before either cell is written, so both sides move the
                    // same amount. For 0.8 over 0.2 the drop is 0.6 and 0.15 moves, leaving 0.65
                    // and 0.35.
                    const float drop = expected.at(x, y) - expected.at(nx, ny);
                    if (mode == ThermoErosionMode::PreserveRidges ? !(drop < threshold) : !(drop > threshold))
                        continue;
                    expected.at(x, y) = std::clamp(expected.at(x, y) - drop * 0.25f, 0.0f, 1.0f);
                    expected.at(nx, ny) = std::clamp(expected.at(nx, ny) + drop * 0.25f, 0.0f, 1.0f);
                }
        FloatGrid eroded = grid;
        applyThermalErosion(params, eroded);
        // Without this check, a pass that did nothing in both versions would still count as
        // agreement.
        EXPECT_NE(kjtest::gridHash(eroded), kjtest::gridHash(grid));
        EXPECT_EQ(kjtest::gridHash(eroded), kjtest::gridHash(expected)) << int(mode);
    }
}

TEST(ErosionTest, FormatTwoDigits)
{
    // Two digits are a minimum width, not a limit: 7 gains a leading zero, while 123 keeps its
    // three digits.
    const std::pair<int32_t, const char*> cases[] = {{0, "00"}, {7, "07"}, {12, "12"}, {123, "123"}};
    for (auto [n, text] : cases)
        EXPECT_STREQ(formatTwoDigits(n).cStr(), text);
}

const char* const kLayers[] = {"heightLayerFirst", "softnessLayerFirst", "heightLayerSecond", "softnessLayerSecond",
                               "water", "sediment", "sedimentSoftness"};

// Takes the inputs by value, so filling gaps doesn't touch the caller's map. Grids passed in must
// be w by h to match the zero layers added here. The callers allocate the node with new and
// neither use nor delete it after this call.
std::map<std::string, FloatGrid> erode(FilterErosion* node, std::map<std::string, FloatGrid> inputs, int32_t w,
                                       int32_t h, uint32_t seed = 9)
{
    for (const char* port : kLayers)
        if (!inputs.count(port))
            inputs[port] = FloatGrid(w, h, 0.0f);
    // heightMap is requested as an output although it is not among the input layers.
    kjtest::NodeRun run;
    return run.run(node, inputs,
                   {"heightLayerFirst", "softnessLayerFirst", "heightLayerSecond", "softnessLayerSecond", "water",
                    "heightMap", "sediment", "sedimentSoftness"},
                   seed);
}

TEST(ErosionTest, OneFlowStepSpreadsWaterThroughTheFourPipes)
{
    FloatGrid water(5, 5, 0.0f);
    water.at(2, 2) = 0.5f;
    auto out = erode(new FilterErosion(), {{"water", water}, {"heightLayerSecond", FloatGrid(5, 5, 0.1f)}}, 5, 5);
    // The centre loses 0.00005 to each of its four neighbours: 0.5 - 4 * 0.00005 = 0.4998. The
    // ground is level, so only the water surface drives the flow. The corner is more than one step
    // away and must stay exactly 0.
    EXPECT_NEAR(out["water"].at(2, 2), 0.4998f, 1e-6f);
    for (auto [x, y] : {std::pair{1, 2}, std::pair{3, 2}, std::pair{2, 1}, std::pair{2, 3}})
        EXPECT_NEAR(out["water"].at(x, y), 0.00005f, 1e-8f);
    EXPECT_EQ(out["water"].at(0, 0), 0.0f);
    EXPECT_FLOAT_EQ(out["heightMap"].at(4, 4), 0.1f); // the sum of the layers
}

TEST(ErosionTest, WaterNeverLeavesThroughTheBorder)
{
    FloatGrid water(6, 4, 0.0f);
    // Water starts in two opposite corners, where two sides of the cell have no neighbour. The
    // total over the 6 x 4 = 24 cells must stay 0.6 + 0.3 = 0.9 after 40 steps.
    water.at(0, 0) = 0.6f;
    water.at(5, 3) = 0.3f;
    auto* node = new FilterErosion();
    node->waterErosionParams.iterations = 40;
    node->waterErosionParams.timeStep = 0.1f;
    auto out = erode(node, {{"water", water}}, 6, 4);
    float total = 0.0f;
    for (int64_t i = 0; i < 24; ++i)
        total += out["water"].cells()[i];
    EXPECT_NEAR(total, 0.9f, 1e-5f);
    // Shows that water did flow, since a standstill would also keep the total.
    EXPECT_LT(out["water"].at(0, 0), 0.6f);
}

TEST(ErosionTest, RiverSourcesTakeQualifyingCellsUpToTheCount)
{
    FloatGrid first = gridOf(3, 1, {0.5f, 0.2f, 0.7f}), second(3, 1, 0.0f), soft1(3, 1), soft2(3, 1), water(3, 1),
              sediment(3, 1), softness(3, 1), heightMap(3, 1, 0.0f);
    // The grids are handed over as pointers to locals, so they are declared before the erosion
    // object and outlive it.
    ErosionGrids grids;
    grids.heightLayers.append(&first);
    grids.heightLayers.append(&second);
    grids.softnessLayers.append(&soft1);
    grids.softnessLayers.append(&soft2);
    grids.water = &water;
    grids.sediment = &sediment;
    grids.sedimentSoftness = &softness;
    grids.heightMap = &heightMap;
    GenWaterErosionParams params;
    // Five sources are asked for but only two cells qualify: 0.7, and 0.5, which equals the
    // threshold and still counts. The 0.2 cell at x = 1 must not be used to make up the number.
    params.riverCount = 5;
    params.riverStartHeightThreshold = 0.5f;
    kj::Random random;
    random.seed(1);
    // The sources are read straight after construction, with no erosion step run in between.
    HydraulicErosion erosion(grids, params, GenThermoErosionParams(), random);
    // The count is asserted first because the loop below would pass on an empty list.
    ASSERT_EQ(erosion.riverSources().count(), 2);
    for (const kj::Vector2<int32_t>& source : erosion.riverSources())
        EXPECT_NE(source.x, 1);
}

TEST(ErosionTest, RadiusThatWouldDivideByZeroIsRefused)
{
    const std::pair<std::function<void(GenWaterErosionParams&)>, const char*> cases[] = {
        {[](GenWaterErosionParams& p) { p.riverCount = 1; p.riverStartRadius = 0; },
         "FilterErosion: riverStartRadius must be 1 or more!"},
    };
    for (const auto& [change, message] : cases) {
        auto* node = new FilterErosion();
        change(node->waterErosionParams);
        try {
            erode(node, {}, 2, 2);
            // Reached only if the run returns normally. The message is then compared as a whole,
            // so rewording it in the node means changing the table too.
            ADD_FAILURE() << "no exception";
        } catch (const kj::Exception& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
}

// One step of rain on dry flat ground at five heights: the water is the rain times the altitude
// factor times the time step. Every altitude is accepted, the edges 0 and 1 and beyond them too;
// none divides by zero.
TEST(ErosionTest, RainFollowsTheAltitudeFactorForEveryMaxAltitude)
{
    const float heights[5] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    // The factors match 1 - |height - altitude| / max(altitude, 1 - altitude). For altitude 1.5
    // and height 0.25 that is 1 - 1.25 / 1.5 = 1/6. The divisor is never below 0.5, whatever the
    // altitude.
    const struct {
        float altitude;
        float factors[5];
    } cases[] = {
        {0.5f, {0.0f, 0.5f, 1.0f, 0.5f, 0.0f}},
        {0.0f, {1.0f, 0.75f, 0.5f, 0.25f, 0.0f}},
        {1.0f, {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}},
        {1.5f, {0.0f, 1.0f / 6.0f, 1.0f / 3.0f, 0.5f, 2.0f / 3.0f}},
        {-0.5f, {1.0f / 1.5f, 0.5f, 1.0f / 3.0f, 1.0f / 6.0f, 0.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.altitude);
        FloatGrid ground(5, 1);
        std::copy(heights, heights + 5, ground.cells());
        auto* node = new FilterErosion();
        GenWaterErosionParams& p = node->waterErosionParams;
        p.iterations = 1;
        p.rainDurationInIterations = 1;
        // Equal ends of the range fix the rain amount at 1, so the expected water doesn't depend
        // on the seed.
        p.rainAmountRange = {1.0f, 1.0f};
        p.maxRainAltitude = c.altitude;
        p.timeStep = 0.5f;
        // No thermal passes, so the ground heights the factors were worked out for are not
        // reshaped by them.
        node->thermoErosionParams.iterations = 0;
        auto out = erode(node, {{"heightLayerSecond", ground}}, 5, 1);
        for (int32_t x = 0; x < 5; ++x)
            EXPECT_NEAR(out["water"].at(x, 0), c.factors[x] * 0.5f, 1e-6f) << "height " << heights[x];
    }
}

// Rain, rivers and a slope factor of 1 dissolve the soft top layer. The grid spans several
// dissolving tiles and is large enough to run on the team, so every thread count must give the
// same terrain; another seed gives another one.
TEST(ErosionTest, RainAndRiversMoveMaterialDeterministically)
{
    constexpr int32_t kW = 80, kH = 72;
    FloatGrid first(kW, kH, 0.0f), second(kW, kH, 0.2f);
    // A ramp rising to 0.3 along x, with a repeating bump of 0 to 0.04 so that it isn't smooth. On
    // top of the 0.2 layer the total height runs from 0.2 to about 0.54, on both sides of the rain
    // altitude of 0.4.
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x)
            first.at(x, y) = 0.3f * float(x) / float(kW - 1) + 0.01f * float((x * 7 + y * 3) % 5);
    // Each call builds a new node with the same settings, so only the thread count and the seed
    // differ between runs.
    auto erodeWith = [&](int threads, uint32_t seed) {
        auto* node = new FilterErosion();
        GenWaterErosionParams& p = node->waterErosionParams;
        p.iterations = 12;
        p.rainAmountRange = {0.5f, 1.0f};
        p.rainDurationInIterations = 6;
        p.maxRainAltitude = 0.4f;
        p.riverCount = 3;
        p.riverStartHeightThreshold = 0.3f;
        p.riverStartRadius = 2;
        p.riverStartPositionJitter = 1;
        p.riverWaterAmount = 5.0f;
        p.minCollisionErosion = 90.0f;
        p.sedimentCapacityConstant = 50.0f;
        p.sedimentDissolvingConstant = 5.0f;
        p.sedimentDepositionConstant = 1.0f;
        p.waterEvaporationConstant = 0.5f;
        // The thread setting outlasts this call, so it is put back for the tests that follow.
        const int before = omp_get_max_threads();
        omp_set_num_threads(threads);
        auto out = erode(node, {{"heightLayerFirst", first}, {"heightLayerSecond", second},
                                {"softnessLayerFirst", FloatGrid(kW, kH, 1.0f)}},
                         kW, kH, seed);
        omp_set_num_threads(before);
        return out;
    };
    auto single = erodeWith(1, 9);
    EXPECT_NE(kjtest::gridHash(single["heightLayerFirst"]), kjtest::gridHash(first));
    EXPECT_EQ(kjtest::gridHash(single["heightLayerSecond"]), kjtest::gridHash(second)); // the top layer covers it
    float sediment = 0.0f;
    for (int64_t i = 0; i < single["sediment"].cellCount(); ++i)
        sediment += single["sediment"].cells()[i];
    EXPECT_GT(sediment, 0.0f);
    // The list includes 1 again, which also checks that a repeated run gives the same result.
    for (int threads : {1, 3, 4, 8}) {
        auto several = erodeWith(threads, 9);
        for (const char* port : {"heightLayerFirst", "softnessLayerFirst", "water", "heightMap", "sediment",
                                 "sedimentSoftness"})
            EXPECT_EQ(kjtest::gridHash(several[port]), kjtest::gridHash(single[port])) << port << " on " << threads;
    }
    // The thread count has just been shown not to matter, so a difference here comes from the
    // seed.
    EXPECT_NE(kjtest::gridHash(erodeWith(4, 10)["heightMap"]), kjtest::gridHash(single["heightMap"]));
    // Pins the terrain itself, where the checks above only compare runs with each other. An
    // intended change to the erosion result needs a new value here.
    EXPECT_EQ(kjtest::gridHash(single["heightMap"]), 3170206501675488505ull);
}

} // namespace
