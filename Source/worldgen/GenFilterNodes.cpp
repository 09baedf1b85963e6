// The nodes that turn one float grid into another: range remaps, blur and distortion, and the
// height bands measured against the world's water level.
#include "engine/core/Exception.h"
#include "engine/core/String.h"
#include "worldgen/GenNodeTypes.h"
#include "worldgen/Grid.h"
#include "worldgen/WorldGenContext.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// 0 up to lo, 1 from hi, linear between; a hard threshold at lo when hi <= lo.
void remapRange(FloatGrid& grid, float lo, float hi)
{
    const int32_t w = grid.width();
    const int32_t h = grid.height();
    const float span = hi - lo;
#pragma omp parallel for schedule(static)
    for (int32_t y = 0; y < h; ++y) {
        float* row = grid.row(y);
        for (int32_t x = 0; x < w; ++x) {
            const float v = row[x];
            // The division is reached only for lo < v < hi, so span is above 0 there even though
            // hi <= lo is allowed. With lo = 0.2 and hi = 0.6, 0.3 becomes 0.25.
            row[x] = v <= lo ? 0.0f : v >= hi ? 1.0f : (v - lo) / span;
        }
    }
}

} // namespace

void FilterNormalize::run(GenNodeContext& context, uint32_t, WorldMap&)
{
    const FloatGrid* in = context.getFloatInput("in", true);
    FloatGrid* out = context.createFloatOutput("out");
    // Starting at 0 means a grid without a positive value fails the test below. It is then not
    // copied, and out stays as createFloatOutput returned it.
    float highest = 0.0f;
    for (int64_t i = 0; i < in->cellCount(); ++i)
        highest = std::max(highest, in->cells()[i]);
    if (highest > 0.0f) {
        *out = *in;
        out->normalizeByMax();
    }
}

void FilterRefit::run(GenNodeContext& context, uint32_t, WorldMap&)
{
    const FloatGrid* in = context.getFloatInput("in", true);
    FloatGrid* out = context.createFloatOutput("out");
    *out = *in;
    if (out->isEmpty())
        return;
    float lo = std::numeric_limits<float>::infinity();
    float hi = -std::numeric_limits<float>::infinity();
    for (int64_t i = 0; i < out->cellCount(); ++i) {
        lo = std::min(lo, out->cells()[i]);
        hi = std::max(hi, out->cells()[i]);
    }
    // A flat grid keeps its value; remapRange with lo == hi would set each of its cells to 0.
    if (lo != hi)
        remapRange(*out, lo, hi);
}

void FilterInvert::run(GenNodeContext& context, uint32_t, WorldMap&)
{
    const FloatGrid* in = context.getFloatInput("in", true);
    FloatGrid* out = context.createFloatOutput("out");
    const int32_t w = out->width();
    const int32_t h = out->height();
#pragma omp parallel for schedule(static)
    // The result is not clamped: 0.3 becomes 0.7, but 1.5 becomes -0.5.
    for (int32_t y = 0; y < h; ++y) {
        const float* source = in->row(y);
        float* row = out->row(y);
        for (int32_t x = 0; x < w; ++x)
            row[x] = 1.0f - source[x];
    }
}

void FilterClip::run(GenNodeContext& context, uint32_t, WorldMap&)
{
    const FloatGrid* in = context.getFloatInput("in", true);
    FloatGrid* out = context.createFloatOutput("out");
    *out = *in;
    if (!out->isEmpty())
        remapRange(*out, clipRangeMin, clipRangeMax);
}

void FilterCurves::run(GenNodeContext& context, uint32_t, WorldMap&)
{
    const FloatGrid* in = context.getFloatInput("in", true);
    FloatGrid* out = context.createFloatOutput("out");
    *out = *in;
    if (out->isEmpty())
        return;
    struct Segment {
        float sourceMin, sourceMax, targetMin, targetMax;
    };
    const Segment segments[3] = {{aSourceMin, aSourceMax, aTargetMin, aTargetMax},
                                 {bSourceMin, bSourceMax, bTargetMin, bTargetMax},
                                 {cSourceMin, cSourceMax, cTargetMin, cTargetMax}};
    const int32_t w = out->width();
    const int32_t h = out->height();
#pragma omp parallel for schedule(static)
    for (int32_t y = 0; y < h; ++y) {
        float* row = out->row(y);
        for (int32_t x = 0; x < w; ++x) {
            const float u = row[x];
            // Segments are chosen by the original u but applied to v, so overlapping ranges build
            // on each other. With a taking 0..0.5 to 0..1 and b taking 0.2..0.8 to 0..1, u = 0.3
            // becomes 0.6 and then (0.6 - 0.2) / 0.6 = 0.67. The clamp is needed because the first
            // result may lie outside the second range. A value in no range, or exactly on a limit,
            // is left as it was.
            float v = u;
            for (const Segment& s : segments) {
                // The strict test leaves an empty range (sMin == sMax) alone: no division by 0.
                if (s.sourceMin < u && u < s.sourceMax)
                    v = s.targetMin + (std::clamp(v, s.sourceMin, s.sourceMax) - s.sourceMin) /
                                          (s.sourceMax - s.sourceMin) * (s.targetMax - s.targetMin);
            }
            row[x] = v;
        }
    }
}

void FilterBoxBlur::run(GenNodeContext& context, uint32_t, WorldMap&)
{
    const WorldGenContext* world = context.worldGenContext();
    const float tileScale = world ? world->tileScale : 1.0f;
    if (!(tileScale > 0.0f))
        throw kj::Exception(kj::String::format("%s: The tile scale must be above 0!", name()));
    if (!std::isfinite(radius))
        throw kj::Exception(kj::String::format("%s: The radius must be a finite number!", name()));
    const FloatGrid* in = context.getFloatInput("in", true);
    FloatGrid* out = context.createFloatOutput("out");
    *out = *in;
    FloatGrid scratch(out->width(), out->height(), 0.0f);
    // Rounding up gives a small positive radius at least one cell: radius 3 at tile scale 2
    // becomes 2 cells.
    const float cells = std::ceil(radius / tileScale);
    // The cap keeps a huge quotient within what int32_t can hold, since converting a float beyond
    // that is undefined.
    const int32_t r = cells > float(1 << 30) ? (1 << 30) : int32_t(cells);
    // A radius of 0 or below leaves out a plain copy of the input.
    if (r <= 0)
        return;
    // Repeated box blurs come close to a Gaussian blur, so more iterations give a smoother as well
    // as a wider result.
    for (int32_t i = 0; i < iterations; ++i)
        out->boxBlur(scratch, r);
}

void FilterDistort::run(GenNodeContext& context, uint32_t, WorldMap&)
{
    const FloatGrid* source = context.getFloatInput("inSource", true);
    const FloatGrid* distort = context.getFloatInput("inDistort", true);
    FloatGrid* out = context.createFloatOutput("out");
    const int32_t w = out->width();
    const int32_t h = out->height();
    const float length = strength;
#pragma omp parallel for schedule(static)
    for (int32_t y = 0; y < h; ++y) {
        // At the border the cell itself stands in for the missing neighbour, so the slope there
        // spans one cell instead of two.
        const int32_t up = std::max(y - 1, 0);
        const int32_t down = std::min(y + 1, h - 1);
        float* row = out->row(y);
        for (int32_t x = 0; x < w; ++x) {
            const float gx = distort->at(std::min(x + 1, w - 1), y) - distort->at(std::max(x - 1, 0), y);
            const float gy = distort->at(x, down) - distort->at(x, up);
            // Dividing by the length of (gx, gy, 1) keeps the shift shorter than strength however
            // steep the slope: gx = gy = 2 gives k = 1/3, and strength 6 then moves the sample by
            // 4 cells on each axis. A flat spot is not moved. With a positive strength the sample
            // comes from the lower side of the distortion grid.
            const float k = 1.0f / std::sqrt(gx * gx + gy * gy + 1.0f);
            row[x] = source->sampleBilinear(float(x) - gx * k * length, float(y) - gy * k * length);
        }
    }
}

void FilterWaterLayer::run(GenNodeContext& context, uint32_t, WorldMap&)
{
    const float extent = worldWithHeight(context, name()).worldSize->z;
    // The node's own waterLevel wins over the world's. Dividing by the world's height brings the
    // level to the scale of the terrain grid: level 20 in a world 100 high is 0.2, so terrain at
    // 0.15 gets 0.05 and terrain at 0.5 gets -0.3.
    const float level = (waterLevel ? *waterLevel : context.worldGenContext()->waterLevel) / extent;
    const FloatGrid* height = context.getFloatInput("height", true);
    FloatGrid* water = context.createFloatOutput("water");
    const int32_t w = water->width();
    const int32_t h = water->height();
#pragma omp parallel for schedule(static)
    for (int32_t y = 0; y < h; ++y) {
        const float* terrain = height->row(y);
        float* row = water->row(y);
        for (int32_t x = 0; x < w; ++x)
            row[x] = std::clamp(level - terrain[x], -1.0f, 1.0f);
    }
}

void FilterTerrainLayer::run(GenNodeContext& context, uint32_t, WorldMap&)
{
    const FloatGrid* in = context.getFloatInput("height", true);
    FloatGrid* out = context.createFloatOutput("height");
    FloatGrid* soft = context.createFloatOutput("softness");
    const int32_t w = out->width();
    const int32_t h = out->height();
    // The member height is a scale factor, not the grid of the same name. The scaled values are
    // not clamped.
    const float factor = height;
#pragma omp parallel for schedule(static)
    for (int32_t y = 0; y < h; ++y) {
        const float* source = in->row(y);
        float* row = out->row(y);
        for (int32_t x = 0; x < w; ++x)
            row[x] = source[x] * factor;
    }
    soft->fill(softness);
}

void FilterShoreOffset::run(GenNodeContext& context, uint32_t, WorldMap&)
{
    const float extent = worldWithHeight(context, name()).worldSize->z;
    const float level = context.worldGenContext()->waterLevel;
    const FloatGrid* in = context.getFloatInput("in", true);
    FloatGrid* out = context.createFloatOutput("out");
    *out = *in;
    // The band is kept within the world's height. With extent 100, level 20, distanceBelow 5 and
    // distanceAbove 3, heights from 15 up to 20 drop to 15 and those from 20 up to 23 rise to 23,
    // which leaves a step at the waterline. Heights outside the band do not change.
    const float lower = std::max(level - distanceBelow, 0.0f);
    const float upper = std::min(level + distanceAbove, extent);
    const int32_t w = out->width();
    const int32_t h = out->height();
#pragma omp parallel for schedule(static)
    for (int32_t y = 0; y < h; ++y) {
        float* row = out->row(y);
        for (int32_t x = 0; x < w; ++x) {
            const float height = extent * row[x];
            if (lower <= height && height < level)
                row[x] = lower / extent;
            else if (level <= height && height < upper)
                row[x] = upper / extent;
        }
    }
}
