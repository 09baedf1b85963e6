// The nodes that combine two or three float grids, and dilation and shrinking of one.
#include "engine/core/Exception.h"
#include "engine/core/String.h"
#include "worldgen/GenNodeTypes.h"
#include "worldgen/Grid.h"
#include "worldgen/WorldGenContext.h"

#include <algorithm>

// Picks one of two values per cell: Less and LessEqual take the smaller, Greater and GreaterEqual
// the larger, so 0.3 and 0.7 give 0.3 or 0.7. The strict and non-strict forms act alike, because
// on a tie both inputs hold the same value.
void MixSelectCompare::run(GenNodeContext& context, uint32_t, WorldMap&)
{
    // Both inputs are requested at the node's resolution, which is also the size of out. The loop
    // below indexes all three grids with out's width and height, so a smaller input would be read
    // past its end.
    const FloatGrid* first = context.getFloatInput("inFirst", true);
    const FloatGrid* second = context.getFloatInput("inSecond", true);
    FloatGrid* out = context.createFloatOutput("out");
    bool larger = false;
    bool equal = false;
    switch (operation) {
    case GenMixSelectCompareOp::Less:
    case GenMixSelectCompareOp::LessEqual:
        break;
    case GenMixSelectCompareOp::Equal:
        equal = true;
        break;
    case GenMixSelectCompareOp::GreaterEqual:
    case GenMixSelectCompareOp::Greater:
        larger = true;
        break;
    default:
        // Thrown ahead of the parallel loop, since an exception must not leave an OpenMP region.
        throw kj::Exception(kj::String::format("%s: Invalid operation.", name()));
    }
    const int32_t w = out->width();
    const int32_t h = out->height();
#pragma omp parallel for schedule(static)
    for (int32_t y = 0; y < h; ++y) {
        const float* a = first->row(y);
        const float* b = second->row(y);
        float* row = out->row(y);
        for (int32_t x = 0; x < w; ++x) {
            if (equal)
                row[x] = a[x] == b[x] ? a[x] : b[x];
            else if (larger)
                row[x] = b[x] > a[x] ? b[x] : a[x];
            else
                row[x] = b[x] < a[x] ? b[x] : a[x];
        }
    }
}

void DilateImage::run(GenNodeContext& context, uint32_t, WorldMap&)
{
    const FloatGrid* first = context.getFloatInput("inFirst", true);
    FloatGrid* out = context.createFloatOutput("out");
    if (iterations == 0) {
        *out = *first;
        return;
    }
    // Each pass reads scratch and writes out, so it never sees cells it has just changed. Copying
    // out back afterwards is what makes the passes add up; without it each would start from the
    // input again.
    FloatGrid scratch(*first);
    for (int32_t i = 0; i < iterations; ++i) {
        out->dilateFrom(scratch);
        scratch = *out;
    }
}

void ShrinkImage::run(GenNodeContext& context, uint32_t, WorldMap&)
{
    const FloatGrid* first = context.getFloatInput("inFirst", true);
    FloatGrid* out = context.createFloatOutput("out");
    *out = *first;
    FloatGrid scratch(*first);
    // With 0 iterations out stays the copy of the input made above.
    for (int32_t i = 0; i < iterations; ++i) {
        out->shrinkFrom(scratch);
        scratch = *out;
    }
}

void MixHills::run(GenNodeContext& context, uint32_t, WorldMap&)
{
    // Throws unless the world's height is above 0, which the divisions by extent below rely on.
    const WorldGenContext* world = &worldWithHeight(context, name());
    const float extent = world->worldSize->z;
    const float level = world->waterLevel;
    const FloatGrid* first = context.getFloatInput("inFirst", true);
    const FloatGrid* second = context.getFloatInput("inSecond", true);
    FloatGrid* out = context.createFloatOutput("out");
    *out = *first;
    out->addScaledFrom(*second, hillHeight / extent);
    if (hillTransitionRange.x < hillTransitionRange.y) {
        // The range counts from the water level in units of world height, while the cells are
        // compared as fractions of that height. With extent 256, level 64 and range (0, 16), lo is
        // 0.25 and hi is 0.3125.
        const float lo = hillTransitionRange.x / extent + level / extent;
        const float hi = hillTransitionRange.y / extent + level / extent;
        const int32_t w = out->width();
        const int32_t h = out->height();
#pragma omp parallel for schedule(static)
        for (int32_t y = 0; y < h; ++y) {
            const float* a = first->row(y);
            float* row = out->row(y);
            for (int32_t x = 0; x < w; ++x) {
                // f weighs the mixed value against the first input: 0 keeps the input, 1 the mix.
                // With the bounds above, a cell of 0.28125 gets 0.5. Cells at or beyond a bound
                // are settled before the division.
                const float f = a[x] <= lo ? 0.0f : a[x] >= hi ? 1.0f : (a[x] - lo) / (hi - lo);
                row[x] = (1.0f - f) * a[x] + f * row[x];
            }
        }
    }
    // Comes last because the transition compares and blends heights that have not been rescaled
    // yet.
    out->normalizeByMax();
}

void MixAdditive::run(GenNodeContext& context, uint32_t, WorldMap&)
{
    const FloatGrid* first = context.getFloatInput("inFirst", true);
    const FloatGrid* second = context.getFloatInput("inSecond", true);
    FloatGrid* out = context.createFloatOutput("out");
    *out = *first;
    out->addScaledFrom(*second, additiveStrength);
    out->normalizeByMax();
}

// Unlike MixAdditive, this leaves the result without a final normalisation.
void MixMultiply::run(GenNodeContext& context, uint32_t, WorldMap&)
{
    const FloatGrid* first = context.getFloatInput("inFirst", true);
    const FloatGrid* second = context.getFloatInput("inSecond", true);
    FloatGrid* out = context.createFloatOutput("out");
    *out = *first;
    out->multiplyBlendFrom(*second, multiplyStrength);
}

// All three inputs, the mask included, help to set the size when the node has no resolution of its
// own: two grids of 256 x 256 and a mask of 512 x 128 give an output of 512 x 256, and each input
// is resampled to that.
void MixAlphaBlend::run(GenNodeContext& context, uint32_t, WorldMap&)
{
    const FloatGrid* black = context.getFloatInput("inBlack", true);
    const FloatGrid* white = context.getFloatInput("inWhite", true);
    const FloatGrid* mask = context.getFloatInput("inMask", true);
    FloatGrid* out = context.createFloatOutput("out");
    *out = *black;
    out->lerpFrom(*black, *white, *mask);
}
