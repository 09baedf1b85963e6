// The nodes that make a float grid from parameters alone: a constant, radial gradients and
// octaves of simplex noise.
#include "engine/core/Array.h"
#include "engine/core/Exception.h"
#include "engine/core/String.h"
#include "engine/math/Random.h"
#include "worldgen/GenNodeTypes.h"
#include "worldgen/Grid.h"
#include "worldgen/Noise.h"
#include "worldgen/WorldGenContext.h"

#include <algorithm>
#include <cmath>

// Fills "out" with a single number and ignores the seed. That number is value unless one of the
// height flags is set, when it is the water level as a fraction of the world's z size; the beach
// flag adds half a unit and wins if both are set. With water at 20 in a world 100 high, water
// gives 0.2 and beach 0.205.
void GenerateFlat::run(GenNodeContext& context, uint32_t, WorldMap&)
{
    FloatGrid* out = context.createFloatOutput("out");
    float fillValue = value;
    if (useBeachHeightAsValue || useWaterHeightAsValue) {
        // The world is asked for only here, so a plain constant needs no world size.
        const WorldGenContext* world = &worldWithHeight(context, name());
        const float worldHeight = world->worldSize->z;
        fillValue = useBeachHeightAsValue ? (world->waterLevel + 0.5f) / worldHeight : world->waterLevel / worldHeight;
    }
    out->fill(fillValue);
}

// Adds the mean of several radial gradients to the cells of "out": each gradient is weighted by 1
// / iterations, so more iterations blend more shapes without raising the total.
void GenerateRadialGradient::run(GenNodeContext& context, uint32_t seed, WorldMap&)
{
    kj::Random random;
    // Every gradient takes three draws in the order x, y, radius; another order or an extra draw
    // would change the grid a seed gives.
    random.seed(seed);
    FloatGrid* out = context.createFloatOutput("out");
    const int32_t w = out->width();
    const int32_t h = out->height();
    // With no iterations the grid is left as it was created, and the division below is never
    // reached.
    if (params.iterations <= 0)
        return;
    const float weight = 1.0f / float(params.iterations);
    const float lo = params.centerRange.x;
    const float hi = params.centerRange.y;
    const float valueNear = params.valueNear;
    const float valueFar = params.valueFar;
    const float exponent = params.pow;
    // The gradients are drawn first; every cell then takes them in their order.
    struct Gradient {
        int32_t cx, cy;
        float rr;
    };
    kj::Array<Gradient> gradients;
    for (int32_t iteration = 0; iteration < params.iterations; ++iteration) {
        const float r1 = random.nextUnit();
        const float r2 = random.nextUnit();
        const float r3 = random.nextUnit();
        // Rounds to the nearest cell: a range of 0.25 to 0.75 with r1 = 0.5 on a width of 256
        // gives 128. The centre may lie outside the grid, as it only serves to measure distances
        // and never as an index.
        const int32_t cx = int32_t(std::floor((lo + r1 * (hi - lo)) * float(w) + 0.5f));
        const int32_t cy = int32_t(std::floor((lo + r2 * (hi - lo)) * float(h) + 0.5f));
        // The radius is a fraction of half the shorter side: 0.5 on a 200 x 100 grid gives 25
        // cells, so rr is 625.
        const float radius = (params.radiusRange.x + r3 * (params.radiusRange.y - params.radiusRange.x)) * 0.5f *
                             float(std::min(w, h));
        const float rr = radius * radius;
        // The negated comparison refuses a NaN radius as well. An empty grid also has radius 0 but
        // passes, since no cell will divide by it.
        if (!(rr > 0.0f) && w > 0 && h > 0) // a zero radius would make the centre 0 / 0
            throw kj::Exception(kj::String::format("%s: The gradient radius is 0!", name()));
        gradients.append(Gradient{cx, cy, rr});
    }
    const Gradient* first = gradients.data();
    const int32_t count = gradients.count();
#pragma omp parallel for schedule(dynamic, 8)
    // A row is written by one thread alone and the gradients are only read, so the sums do not
    // depend on the thread count.
    for (int32_t y = 0; y < h; ++y) {
        float* row = out->row(y);
        for (int32_t k = 0; k < count; ++k) {
            const Gradient& g = first[k];
            // 64 bits, because the square of a difference above 46340 no longer fits in 32.
            const int64_t dy = int64_t(y) - g.cy;
            for (int32_t x = 0; x < w; ++x) {
                const int64_t dx = int64_t(x) - g.cx;
                // This is the squared distance over the squared radius, so the exponent acts on
                // the square: halfway out d is 0.25, and a pow of 0.5 turns it into 0.5. From the
                // radius outwards the minimum holds it at 1, which gives valueFar.
                const float d = float(dx * dx + dy * dy) / g.rr;
                const float e = std::pow(std::min(d, 1.0f), exponent);
                row[x] += (valueNear + e * (valueFar - valueNear)) * weight;
            }
        }
    }
}

// Layers octaves of noise onto "out". The seed is not used: equal parameters give equal noise, and
// patternOffset is what moves the pattern.
void GenerateNoise::run(GenNodeContext& context, uint32_t, WorldMap&)
{
    FloatGrid* out = context.createFloatOutput("out");
    const int32_t w = out->width();
    const int32_t h = out->height();
    const int32_t octaves = std::max(params.iterations, 0);
    // Each cell takes the octaves in order, so one pass over the grid does them all.
    struct Octave {
        float stepX, stepY, amplitude;
    };
    kj::Array<Octave> steps;
    kj::Vector2<float> scale = params.patternScale;
    float amplitude = params.valueScale;
    for (int32_t octave = 0; octave < octaves; ++octave) {
        // Taken before the adjustments below, so the first octave uses the parameters unchanged. A
        // scale of 64 with a patternAdjust of 0.5 gives steps of 1/64, 1/32 and 1/16 per cell.
        const Octave step{1.0f / scale.x, 1.0f / scale.y, amplitude};
        // A step of 0 / 0 or infinity would sample the noise at NaN.
        if (!std::isfinite(step.stepX) || !std::isfinite(step.stepY))
            throw kj::Exception(kj::String::format("%s: The pattern scale of octave %d is 0!", name(), octave + 1));
        steps.append(step);
        // A patternAdjust of 0 passes the first octave and is refused at octave 2, where the scale
        // has become 0.
        scale.x *= params.patternAdjust;
        scale.y *= params.patternAdjust;
        amplitude *= params.valueAdjust;
    }
    if (steps.isEmpty())
        return;
    const Octave* first = steps.data();
    const kj::Vector2<float> offset = params.patternOffset;
    const float valueOffset = params.valueOffset;
#pragma omp parallel for schedule(dynamic, 8)
    for (int32_t y = 0; y < h; ++y) {
        float* row = out->row(y);
        for (int32_t x = 0; x < w; ++x) {
            float cell = row[x];
            for (int32_t k = 0; k < octaves; ++k) {
                const Octave& o = first[k];
                const float n = simplexNoise2D(float(x) * o.stepX + offset.x, float(y) * o.stepY + offset.y);
                // Maps noise from -1..1 to 0..1, so 0.2 becomes 0.6; the clamp catches values
                // slightly outside.
                const float v = std::max(std::min((n + 1.0f) * 0.5f, 1.0f), 0.0f);
                // The offset is added once per octave and the clamp follows each one, so octaves
                // cannot be summed first or reordered. A cell at 0.9 with v * amplitude = 0.3 and
                // offset -0.1 stops at 1.0; a next octave adding 0.05 then gives 0.95, where an
                // unclamped sum would end at 1.05.
                cell = std::max(std::min(cell + v * o.amplitude + valueOffset, 1.0f), 0.0f);
            }
            row[x] = cell;
        }
    }
}
