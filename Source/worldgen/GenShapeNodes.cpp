// The nodes that make a float grid from parameters alone: a constant, radial gradients and
// octaves of simplex noise.
#include "engine/core/Exception.h"
#include "engine/core/String.h"
#include "engine/math/Random.h"
#include "worldgen/GenNodeTypes.h"
#include "worldgen/Grid.h"
#include "worldgen/Noise.h"
#include "worldgen/WorldGenContext.h"

#include <algorithm>
#include <cmath>

namespace {

// Uniform in [0, 1): the low 28 bits of the next output.
float nextUnit(kj::Random& random)
{
    return float(random.nextU32() & 0x0FFFFFFFu) * (1.0f / 268435456.0f);
}

} // namespace

void GenerateFlat::run(GenNodeContext& context, uint32_t, WorldMap&)
{
    FloatGrid* out = context.createFloatOutput("out");
    float fillValue = value;
    if (useBeachHeightAsValue || useWaterHeightAsValue) {
        const WorldGenContext* world = context.worldGenContext();
        if (!world || !world->worldSize || !(world->worldSize->z > 0.0f))
            throw kj::Exception(kj::String::format("%s: The world has no height!", name()));
        const float worldHeight = world->worldSize->z;
        fillValue = useBeachHeightAsValue ? (world->waterLevel + 0.5f) / worldHeight : world->waterLevel / worldHeight;
    }
    out->fill(fillValue);
}

void GenerateRadialGradient::run(GenNodeContext& context, uint32_t seed, WorldMap&)
{
    kj::Random random;
    random.seed(seed);
    FloatGrid* out = context.createFloatOutput("out");
    const int32_t w = out->width();
    const int32_t h = out->height();
    if (params.iterations <= 0)
        return;
    const float weight = 1.0f / float(params.iterations);
    const float lo = params.centerRange.x;
    const float hi = params.centerRange.y;
    const float valueNear = params.valueNear;
    const float valueFar = params.valueFar;
    const float exponent = params.pow;
    for (int32_t iteration = 0; iteration < params.iterations; ++iteration) {
        const float r1 = nextUnit(random);
        const float r2 = nextUnit(random);
        const float r3 = nextUnit(random);
        const int32_t cx = int32_t(std::floor((lo + r1 * (hi - lo)) * float(w) + 0.5f));
        const int32_t cy = int32_t(std::floor((lo + r2 * (hi - lo)) * float(h) + 0.5f));
        const float radius = (params.radiusRange.x + r3 * (params.radiusRange.y - params.radiusRange.x)) * 0.5f *
                             float(std::min(w, h));
        const float rr = radius * radius;
#pragma omp parallel for schedule(static)
        for (int32_t y = 0; y < h; ++y) {
            float* row = out->row(y);
            const int64_t dy = int64_t(y) - cy;
            for (int32_t x = 0; x < w; ++x) {
                const int64_t dx = int64_t(x) - cx;
                const float d = float(dx * dx + dy * dy) / rr;
                const float e = std::pow(std::min(d, 1.0f), exponent);
                row[x] += (valueNear + e * (valueFar - valueNear)) * weight;
            }
        }
    }
}

void GenerateNoise::run(GenNodeContext& context, uint32_t, WorldMap&)
{
    FloatGrid* out = context.createFloatOutput("out");
    const int32_t w = out->width();
    const int32_t h = out->height();
    kj::Vector2<float> scale = params.patternScale;
    float amplitude = params.valueScale;
    const kj::Vector2<float> offset = params.patternOffset;
    const float valueOffset = params.valueOffset;
    for (int32_t octave = 0; octave < params.iterations; ++octave) {
        const float stepX = 1.0f / scale.x;
        const float stepY = 1.0f / scale.y;
#pragma omp parallel for schedule(static)
        for (int32_t y = 0; y < h; ++y) {
            float* row = out->row(y);
            const float ny = float(y) * stepY + offset.y;
            for (int32_t x = 0; x < w; ++x) {
                const float n = simplexNoise2D(float(x) * stepX + offset.x, ny);
                const float v = std::max(std::min((n + 1.0f) * 0.5f, 1.0f), 0.0f);
                row[x] = std::max(std::min(row[x] + v * amplitude + valueOffset, 1.0f), 0.0f);
            }
        }
        scale.x *= params.patternAdjust;
        scale.y *= params.patternAdjust;
        amplitude *= params.valueAdjust;
    }
}
