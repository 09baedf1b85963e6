#include "worldgen/ClimatePasses.h"

#include "NodeRunSupport.h"
#include "engine/core/Exception.h"
#include "worldgen/GenNodeTypes.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <limits>
#include <string>

namespace {

using kjtest::gridOf;

TEST(ClimatePassesTest, HeatFromAFlatBaseLosesHeatWithHeight)
{
    GenHeatPassParams params;
    params.useGradient = 0;
    FloatGrid height = gridOf(4, 1, {0.0f, 1.0f, -8.0f, 0.5f}), base(4, 1), heat(4, 1);
    runHeatPass(params, height, base, heat);
    EXPECT_EQ(heat.at(0, 0), 0.5f);
    EXPECT_EQ(heat.at(1, 0), 0.25f);
    EXPECT_EQ(heat.at(2, 0), 1.0f); // clamped
    params.baseHeat = -1.0f;
    runHeatPass(params, height, base, heat);
    EXPECT_EQ(heat.at(3, 0), 0.0f);
}

TEST(ClimatePassesTest, HeatBandsFollowTheLatitude)
{
    GenHeatPassParams params;
    FloatGrid height(3, 16, 0.0f), base(3, 16), heat(3, 16);
    runHeatPass(params, height, base, heat);
    const std::pair<int32_t, float> rows[] = {{0, 0.0f}, {1, 0.3f}, {2, 0.6f}, {8, 1.0f}, {14, 0.6f}, {15, 0.3f}};
    for (auto [row, value] : rows)
        EXPECT_FLOAT_EQ(heat.at(1, row), value) << row;

    // Positions on one row write nothing there; outside [0, 1] they are clamped.
    params.posSouth = params.posEquator = 0.5f;
    params.posNorth = 2.0f;
    runHeatPass(params, height, base, heat);
    EXPECT_FLOAT_EQ(heat.at(0, 8), 1.0f);
    EXPECT_FLOAT_EQ(heat.at(0, 12), 1.0f - 4.0f * 0.4f / 8.0f);
}

TEST(ClimatePassesTest, MoistureNearWaterAndDownwind)
{
    GenMoisturePassParams params;
    params.waterLevel = 0.2f;
    params.smoothRadius = 0;
    FloatGrid flat(8, 8, 0.0f), scratch(8, 8), moisture(8, 8);
    runMoisturePass(params, flat, scratch, moisture);
    EXPECT_EQ(moisture.at(3, 3), 1.0f);

    // Land (height 0.2, proximity 0) east of x = 4, water west of it; no base, no height penalty.
    FloatGrid coast(8, 8, 0.0f);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 4; x < 8; ++x)
            coast.at(x, y) = 0.2f;
    params.baseMoisture = 0.0f;
    params.heightMoistureRatio = 0.0f;
    params.windSamples = 0;
    runMoisturePass(params, coast, scratch, moisture);
    EXPECT_EQ(moisture.at(5, 2), 0.0f);
    EXPECT_EQ(moisture.at(2, 2), 1.0f);

    // Wind from angle 0 samples toward smaller x: the land cell at x = 5 sees the water upwind.
    params.windSamples = 2;
    params.windStrength = 4.0f;
    params.windAngle = 0.0f;
    runMoisturePass(params, coast, scratch, moisture);
    EXPECT_FLOAT_EQ(moisture.at(5, 2), (0.5f + 1.0f) / 3.0f); // samples at x 3.5 and 1.5
    EXPECT_FLOAT_EQ(moisture.at(1, 2), 1.0f); // upwind of the edge reads the edge
    const FloatGrid eastward = moisture;
    params.windAngle = 90.0f; // toward row 0: along the coast, nothing changes at x = 5
    runMoisturePass(params, coast, scratch, moisture);
    EXPECT_EQ(moisture.at(5, 2), 0.0f);
    params.windAngle = -90.0f;
    runMoisturePass(params, coast, scratch, moisture);
    const FloatGrid minus = moisture;
    params.windAngle = 270.0f;
    runMoisturePass(params, coast, scratch, moisture);
    EXPECT_EQ(kjtest::gridHash(minus), kjtest::gridHash(moisture));
    EXPECT_NE(kjtest::gridHash(eastward), kjtest::gridHash(moisture));
}

// A smoothing radius far beyond the grid averages the whole coast: half water, half land.
TEST(ClimatePassesTest, MoistureTakesAHugeSmoothingRadius)
{
    FloatGrid coast(8, 8, 0.0f), scratch(8, 8), moisture(8, 8);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 4; x < 8; ++x)
            coast.at(x, y) = 0.2f;
    GenMoisturePassParams params;
    params.waterLevel = 0.2f;
    params.baseMoisture = 0.0f;
    params.heightMoistureRatio = 0.0f;
    params.windSamples = 0;
    params.smoothRadius = std::numeric_limits<int32_t>::max();
    runMoisturePass(params, coast, scratch, moisture);
    for (int64_t i = 0; i < moisture.cellCount(); ++i)
        ASSERT_NEAR(moisture.cells()[i], 0.5f, 1e-6f) << i;
}

std::string failureOf(GenNode* node, kjtest::NodeRun& run, const char* port)
{
    try {
        run.run(node, {{"height", gridOf(4, 4, {0.1f})}}, {port});
    } catch (const kj::Exception& e) {
        return e.what();
    }
    return "no exception";
}

// A negative sample count or a water level of 0 would divide the moisture by zero or a negative
// count. The heat pass never reads the wind fields, so any sample count is fine there.
TEST(ClimatePassesTest, ParametersThatWouldDivideByZeroAreRefused)
{
    kjtest::NodeRun run;
    const FloatGrid height = gridOf(3, 2, {0.1f, 0.4f, 0.9f, 0.0f, 0.5f, 1.0f});
    auto* negative = new FilterHeat();
    negative->params.windSamples = -1;
    const FloatGrid heat = run.run(negative, {{"height", height}}, {"heat"})["heat"];
    EXPECT_EQ(kjtest::gridHash(heat), kjtest::gridHash(run.run(new FilterHeat(), {{"height", height}}, {"heat"})["heat"]));
    auto* moisture = new FilterMoisture();
    moisture->params.windSamples = -1;
    EXPECT_EQ(failureOf(moisture, run, "moisture"), "FilterMoisture: windSamples must be 0 or more!");
    auto* dry = new FilterMoisture();
    dry->params.waterLevel = 0.0f;
    EXPECT_EQ(failureOf(dry, run, "moisture"), "FilterMoisture: The water level must be above 0!");
    run.worldSize.z = 0.0f;
    EXPECT_EQ(failureOf(new FilterMoisture(), run, "moisture"), "FilterMoisture: The world has no height!");
}

TEST(ClimatePassesTest, NodesMatchTheirGoldenHashesAtEveryThreadCount)
{
    FloatGrid height(40, 30, 0.0f);
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x)
            height.at(x, y) = std::fmod(float(x * x + 3 * y) * 0.0123f, 0.6f);
    const int threads = omp_get_max_threads();
    for (int count : {1, 4}) {
        SCOPED_TRACE(count);
        omp_set_num_threads(count);
        kjtest::NodeRun run;
        EXPECT_EQ(kjtest::gridHash(run.run(new FilterHeat(), {{"height", height}}, {"heat"})["heat"]), 10587011967353677494ull);
        auto* moisture = new FilterMoisture();
        moisture->params.smoothRadius = 3;
        EXPECT_EQ(kjtest::gridHash(run.run(moisture, {{"height", height}}, {"moisture"})["moisture"]), 13693891723240846495ull);
    }
    omp_set_num_threads(threads);
}

} // namespace
