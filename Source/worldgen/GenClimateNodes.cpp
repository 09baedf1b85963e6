// The heat and moisture nodes and their passes.
#include "engine/core/Exception.h"
#include "engine/core/String.h"
#include "worldgen/ClimatePasses.h"
#include "worldgen/GenNodeTypes.h"
#include "worldgen/Grid.h"
#include "worldgen/WorldGenContext.h"

#include <algorithm>
#include <cmath>

// The base grid is working space: it is refilled here with the heat before height is counted, so
// its old contents do not matter.
int32_t runHeatPass(const GenHeatPassParams& params, const FloatGrid& height, FloatGrid& base, FloatGrid& heat)
{
    // The four bands share their end points: each starts at the heat and position where the one
    // before ended, so the values agree where bands meet.
    if (params.useGradient != 0) {
        base.fillRowGradient(params.heatSouthCap, 0.0f, params.heatSouth, params.posSouth);
        base.fillRowGradient(params.heatSouth, params.posSouth, params.heatEquator, params.posEquator);
        base.fillRowGradient(params.heatEquator, params.posEquator, params.heatNorth, params.posNorth);
        base.fillRowGradient(params.heatNorth, params.posNorth, params.heatNorthCap, 1.0f);
    } else {
        base.fill(params.baseHeat);
    }
    const int32_t w = std::min({heat.width(), height.width(), base.width()});
    const int32_t h = std::min({heat.height(), height.height(), base.height()});
    const float ratio = params.heightHeatRatio;
#pragma omp parallel for schedule(dynamic, 8) if (int64_t(w) * h >= kParallelModerateCells)
    for (int32_t y = 0; y < h; ++y) {
        const float* b = base.row(y);
        const float* terrain = height.row(y);
        float* row = heat.row(y);
        // Height cools the cell, and the result is held within 0 to 1. Base 0.8 at height 0.5 with
        // a ratio of 0.4 gives 0.6.
        for (int32_t x = 0; x < w; ++x)
            row[x] = std::max(std::min(b[x] - terrain[x] * ratio, 1.0f), 0.0f);
    }
    return 0;
}

// The scratch grid serves twice, first as the blur's working space and then as a snapshot for the
// wind samples.
int32_t runMoisturePass(const GenMoisturePassParams& params, const FloatGrid& height, FloatGrid& scratch,
                        FloatGrid& moisture)
{
    const int32_t w = std::min(moisture.width(), height.width());
    const int32_t h = std::min(moisture.height(), height.height());
    // Turns height into nearness to water: with a level of 0.25, height 0.1 gives 0.6, and
    // anything at or above the level gives 0. The level must not be 0, as it is divided by.
    if (params.waterLevel) {
        const float inverse = 1.0f / *params.waterLevel;
#pragma omp parallel for schedule(dynamic, 8) if (int64_t(w) * h >= kParallelModerateCells)
        for (int32_t y = 0; y < h; ++y) {
            const float* terrain = height.row(y);
            float* row = moisture.row(y);
            for (int32_t x = 0; x < w; ++x)
                row[x] = 1.0f - std::clamp(terrain[x] * inverse, 0.0f, 1.0f);
        }
        for (int32_t i = 0; i < params.smoothIterations; ++i)
            if (params.smoothRadius > 0)
                moisture.boxBlur(scratch, params.smoothRadius);
    } else {
        moisture.fill(0.0f);
    }
    // The wind loop overwrites moisture while other cells still need the values from before it.
    // Sampling the grid being written would make results depend on the order in which threads
    // finish rows.
    scratch = moisture;

    // fmod keeps the sign, so a negative angle needs one more turn: -450 becomes -90 and then 270.
    float angle = std::fmod(params.windAngle, 360.0f);
    if (angle < 0.0f)
        angle += 360.0f;
    const float radians = angle * 3.1415927f * 0.0055555557f;
    const int32_t samples = params.windSamples;
    // The strength is the total reach in cells: 8 over 4 samples steps by 2. The floor of 1 avoids
    // dividing by zero when there are no samples.
    const float step = params.windStrength / float(std::max(samples, 1));
    // The negative signs make the samples walk against the angle's direction; at angle 0 they go
    // towards smaller x.
    const float dx = -std::cos(radians) * step;
    const float dy = -std::sin(radians) * step;
    // Counts the cell itself besides its samples, so samples must not be negative: -1 would make
    // this 0.
    const float divisor = float(samples + 1);
    const float baseMoisture = params.baseMoisture;
    const float ratio = params.heightMoistureRatio;
    const FloatGrid& proximity = scratch;
#pragma omp parallel for schedule(dynamic, 8)
    for (int32_t y = 0; y < h; ++y) {
        const float* terrain = height.row(y);
        float* row = moisture.row(y);
        for (int32_t x = 0; x < w; ++x) {
            float sum = 0.0f;
            for (int32_t i = 1; i <= samples; ++i)
                sum += proximity.sampleBilinear(float(x) + 0.5f + float(i) * dx, float(y) + 0.5f + float(i) * dy);
            // Four samples summing to 2.0 and an own value of 0.5 average to 0.5; base moisture
            // 0.1 and a height loss of 0.2 then give 0.4.
            const float v = (sum + proximity.at(x, y)) / divisor + baseMoisture - terrain[x] * ratio;
            row[x] = std::max(std::min(v, 1.0f), 0.0f);
        }
    }
    return 0;
}

// The heat pass does not read the wind fields, so any wind sample count is accepted here.
void FilterHeat::run(GenNodeContext& context, uint32_t, WorldMap&)
{
    const FloatGrid* height = context.getFloatInput("height", true);
    FloatGrid* heat = context.createFloatOutput("heat");
    FloatGrid base(height->width(), height->height(), 0.0f);
    runHeatPass(params, *height, base, *heat);
}

void FilterMoisture::run(GenNodeContext& context, uint32_t, WorldMap&)
{
    if (params.windSamples < 0)
        throw kj::Exception(kj::String::format("%s: windSamples must be 0 or more!", name()));
    const WorldGenContext* world = &worldWithHeight(context, name());
    // The level is replaced in a copy, so the node's own setting stays in world units for the next
    // run.
    GenMoisturePassParams pass(params);
    // Dividing by the world's height puts the level on the height grid's scale. The negated test
    // below also rejects NaN.
    const float level = (params.waterLevel ? *params.waterLevel : world->waterLevel) / world->worldSize->z;
    if (!(level > 0.0f))
        throw kj::Exception(kj::String::format("%s: The water level must be above 0!", name()));
    // Always set here, so this node takes the pass's water branch and not the one that starts from
    // zero moisture.
    pass.waterLevel = level;
    const FloatGrid* height = context.getFloatInput("height", true);
    FloatGrid* moisture = context.createFloatOutput("moisture");
    FloatGrid scratch(height->width(), height->height(), 0.0f);
    runMoisturePass(pass, *height, scratch, *moisture);
}
