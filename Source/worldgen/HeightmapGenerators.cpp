/*
 * Turns parameters and a seed into heights on a caller's grid, by three free functions that three
 * node classes wrap. Each run method creates the output "out", calls its function and turns a
 * result other than 0 into an exception. Diamond-square is worked out on a larger square and then
 * copied to the output, while the other two write straight into it. The result depends on the
 * order of the random draws, so adding, dropping or moving a draw changes the map for a given
 * seed. For that reason the fault lines are all drawn before the parallel loop starts.
 */
#include "worldgen/HeightmapGenerators.h"

#include "engine/core/Exception.h"
#include "engine/core/String.h"
#include "engine/math/Random.h"
#include "worldgen/GenNodeTypes.h"
#include "worldgen/Grid.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The side a diamond-square level works with: n for 2^k, n - 1 for 2^k + 1, else 0.
int32_t squareSide(int32_t n)
{
    // n & (n - 1) clears the lowest set bit, so it is 0 just for powers of two. Sides 8 and 9 both
    // give 8, while 10 gives 0. A side of 2 fits both forms and is taken as a power of two.
    if (n >= 1 && (n & (n - 1)) == 0)
        return n;
    if (n >= 2 && ((n - 1) & (n - 2)) == 0)
        return n - 1;
    return 0;
}

// Reads outside the grid take the mirror image inside it.
int32_t mirrorRead(int32_t k, int32_t n)
{
    // The min keeps a reflection longer than the grid on its last cell.
    if (k < 0)
        return std::min(-k, n - 1);
    // With n = 9, index 10 gives 9 - 1 - 2 = 6, its mirror image about the last cell 8. The max
    // covers a grid one cell wide, where the result would be -1.
    if (k >= n)
        return std::max(n - (k % n) - 2, 0);
    return k;
}

float mirrored(const FloatGrid& grid, int32_t x, int32_t y)
{
    return grid.at(mirrorRead(x, grid.width()), mirrorRead(y, grid.height()));
}

int32_t wrapInto(int32_t k, int32_t n)
{
    // A negative k is shifted by n once, so it must be at least -n. With n = 5, -1 becomes 4 and 5
    // becomes 0.
    return k < 0 ? k + n : k % n;
}

uint32_t nextPowerOfTwo(int32_t n)
{
    uint32_t p = 1;
    while (p < uint32_t(n))
        p <<= 1;
    return p;
}

} // namespace

int32_t generateDiamondSquare(const GenDiamondSquareParams& params, uint32_t seed, FloatGrid& grid)
{
    kj::Random random;
    // The two seeds are added as unsigned numbers, so the sum wraps instead of overflowing.
    random.seed(seed + uint32_t(params.seed));
    // Both sides are checked before the first write, so a negative return leaves the grid
    // unchanged.
    const int32_t d = squareSide(grid.width());
    if (d == 0)
        return -1;
    const int32_t e = squareSide(grid.height());
    if (e == 0)
        return -2;
    if (d != e)
        return -3;
    // On a side of 2^k, d is one past the last cell, which is why the far corners and edges go
    // through the mirrored accessors.
    grid.setMirrored(0, 0, random.nextUnit());
    grid.setMirrored(d, 0, random.nextUnit());
    grid.setMirrored(0, e, random.nextUnit());
    grid.setMirrored(d, e, random.nextUnit());

    // Moves the mean by an even spread of plus or minus amplitude and clamps it. Mean 0.5,
    // amplitude 0.2 and a draw of 0.75 give 0.5 + 0.3 - 0.2 = 0.6.
    auto displaced = [&](float mean, float amplitude) {
        return std::clamp(mean + random.nextUnit() * 2.0f * amplitude - amplitude, 0.0f, 1.0f);
    };
    int32_t m = d;
    int32_t o = e;
    float t = params.scale;
    // A side of 8 runs levels with steps 8, 4 and 2. A side of 1 runs none and keeps just its
    // corners.
    while (m > 1) {
        const int32_t hm = m / 2;
        const int32_t ho = o / 2;
        // The centres of all squares are set before any edge midpoint, because the midpoints below
        // average the centres on both sides.
        for (int32_t y = 0; y < e; y += o)
            for (int32_t x = 0; x < d; x += m) {
                const float mean = (mirrored(grid, x, y) + mirrored(grid, x + m, y) + mirrored(grid, x, y + o) +
                                    mirrored(grid, x + m, y + o)) *
                                   0.25f;
                grid.setMirrored(x + hm, y + ho, displaced(mean, t));
            }
        auto diamond = [&](int32_t cx, int32_t cy) {
            const float mean = (mirrored(grid, cx - hm, cy) + mirrored(grid, cx + hm, cy) + mirrored(grid, cx, cy - ho) +
                                mirrored(grid, cx, cy + ho)) *
                               0.25f;
            grid.setMirrored(cx, cy, displaced(mean, t));
        };
        // Each square sets its right and bottom midpoints; the left and top ones are added only on
        // the grid's border. So an edge shared by two squares is set, and draws a random number,
        // once.
        for (int32_t y = 0; y < e; y += o)
            for (int32_t x = 0; x < d; x += m) {
                diamond(x + m, y + ho);
                diamond(x + hm, y + o);
                if (x == 0)
                    diamond(0, y + ho);
                if (y == 0)
                    diamond(x + hm, 0);
            }
        m = hm;
        o = ho;
        // The displacement shrinks from level to level: scale 0.5 with roughness 0.5 gives 0.5,
        // 0.25, 0.125.
        t *= params.roughness;
    }
    return 0;
}

int32_t generateFaultLines(const GenFaultGenerationParams& params, uint32_t seed, FloatGrid& grid)
{
    kj::Random random;
    random.seed(seed);
    const int32_t w = grid.width();
    const int32_t h = grid.height();
    if (params.fill)
        grid.fill(params.fillValue);
    if (grid.isEmpty())
        return 0;
    // The amplitude falls by one step before each line is stored: scale 1 with 4 iterations gives
    // 0.75, 0.5, 0.25 and 0. A negative scale makes the step 0, so the amplitude stays the same
    // for all lines.
    const float step = params.iterations > 0 ? std::max(params.scale / float(params.iterations), 0.0f) : 0.0f;
    float amplitude = params.scale;
    // Squared because the cross product it divides is an area, not a length; the sign of
    // transScale therefore has no effect.
    const float width2 = params.transScale * params.transScale;
    const FaultFunc func = params.transFunc;
    // The lines are drawn first; every row then takes them in their order.
    struct Fault {
        int64_t x1, y1, x2, y2;
        float amplitude;
    };
    std::vector<Fault> faults;
    faults.reserve(size_t(std::max(params.iterations, 0)));
    for (int32_t line = 0; line < params.iterations; ++line) {
        const int64_t x1 = random.nextU32() % uint32_t(w + 1);
        const int64_t y1 = random.nextU32() % uint32_t(h + 1);
        int64_t x2 = random.nextU32() % uint32_t(w + 1);
        int64_t y2 = random.nextU32() % uint32_t(h + 1);
        // Redraws the second point until both coordinates differ, so no line is exactly horizontal
        // or vertical. This can end because a grid that is not empty offers at least two values on
        // each axis.
        while (x1 == x2 || y1 == y2) {
            x2 = random.nextU32() % uint32_t(w + 1);
            y2 = random.nextU32() % uint32_t(h + 1);
        }
        amplitude -= step;
        faults.push_back(Fault{x1, y1, x2, y2, amplitude});
    }
#pragma omp parallel for schedule(dynamic, 8)
    for (int32_t y = 0; y < h; ++y) {
        float* row = grid.row(y);
        // The clamp after each fault makes the order of the faults matter, so each row applies
        // them as they were drawn. Rows do not depend on each other.
        for (const Fault& fault : faults) {
            const int64_t x1 = fault.x1, y1 = fault.y1, x2 = fault.x2, y2 = fault.y2;
            const float a = fault.amplitude;
            for (int32_t x = 0; x < w; ++x) {
                // The sign tells the side of the line and the size grows with the distance from
                // it. For the line (0,0) to (4,4), cell (1,3) gives 4 * 3 - 4 * 1 = 8; with
                // transScale 4 the linear case then yields 8 / 16 = 0.5.
                const int64_t cross = (x2 - x1) * (y - y1) - (y2 - y1) * (x - x1);
                float f = 0.0f;
                switch (func) {
                case FaultFunc::Step:
                    f = cross >= 0 ? 1.0f : -1.0f;
                    break;
                case FaultFunc::Linear:
                    f = std::clamp(float(cross) / width2, -1.0f, 1.0f);
                    break;
                case FaultFunc::SmoothSin:
                    // Scaling by half of pi keeps the ends at -1 and 1 but flattens the slope
                    // there: 0.5 becomes about 0.71.
                    f = std::sin(std::clamp(float(cross) / width2, -1.0f, 1.0f) * 1.5707964f);
                    break;
                default:
                    break;
                }
                row[x] = std::clamp(row[x] + f * a, 0.0f, 1.0f);
            }
        }
    }
    if (params.normalize)
        grid.clamp01();
    return 0;
}

int32_t generateParticleDeposit(const GenParticleDepositParams& params, uint32_t seed, FloatGrid& grid)
{
    kj::Random walks;
    walks.seed(seed);
    const int32_t w = grid.width();
    const int32_t h = grid.height();
    if (params.fill)
        grid.fill(params.fillValue);
    if (grid.isEmpty())
        return 0;
    for (int32_t island = 0; island < params.islands; ++island) {
        int32_t x = int32_t(walks.nextU32() % uint32_t(w));
        int32_t y = int32_t(walks.nextU32() % uint32_t(h));
        kj::Random steps;
        // Each island walks with its own generator, so changing the number of particles does not
        // move the starting points of later islands.
        steps.seed(walks.nextU32());
        for (int32_t particle = 0; particle < params.particles; ++particle) {
            int32_t lx = x;
            int32_t ly = y;
            // A particle that does not stick is dropped on the offset findLowestNeighbour returns.
            // The walk itself goes on from x, y, not from where the particle came to rest.
            if (!params.sticky) {
                const kj::Vector2<int32_t> roll = grid.findLowestNeighbour(x, y);
                lx += roll.x;
                ly += roll.y;
            }
            grid.at(wrapInto(lx, w), wrapInto(ly, h)) += params.particleScale;
            // A draw modulo 3, less 1, moves by -1, 0 or 1 on each axis; walks leaving one edge
            // come back at the opposite one.
            x = wrapInto(x + int32_t(steps.nextU32() % 3u) - 1, w);
            y = wrapInto(y + int32_t(steps.nextU32() % 3u) - 1, h);
        }
    }
    if (params.normalize)
        grid.clamp01();
    return 0;
}

void GenerateDiamondSquare::run(GenNodeContext& context, uint32_t seed, WorldMap&)
{
    const kj::Vector2<int32_t> size = context.resolution();
    FloatGrid* out = context.createFloatOutput("out");
    if (out->isEmpty())
        return;
    // Both steps halve together, so the levels work on one square of 2^k + 1 cells a side
    // covering the whole resolution, whose top-left part is the output.
    const uint32_t side = nextPowerOfTwo(std::max(size.x, size.y));
    // A resolution of 300x200 gives side 512 and a working square of 513x513. Sides up to 65536
    // are accepted.
    if (side > (1u << 16))
        throw kj::Exception(kj::String::format("%s: The resolution %dx%d is too large!", name(), size.x, size.y));
    FloatGrid square(int32_t(side) + 1, int32_t(side) + 1, 0.0f);
    if (generateDiamondSquare(paramsDiamond, seed, square) != 0)
        throw kj::Exception(kj::String::format("%s: generating failed!", name()));
    out->copyWrappedFrom(square, out->width(), out->height());
}

void GenerateFaultGeneration::run(GenNodeContext& context, uint32_t seed, WorldMap&)
{
    const bool graded = params.transFunc == FaultFunc::Linear || params.transFunc == FaultFunc::SmoothSin;
    // Only the graded functions divide by the square of transScale, so Step accepts any value.
    // Written as a negation, the test also rejects NaN.
    if (graded && !(std::abs(params.transScale) > 0.0f && std::isfinite(params.transScale)))
        throw kj::Exception(kj::String::format("%s: transScale must be a number other than 0!", name()));
    FloatGrid* out = context.createFloatOutput("out");
    if (generateFaultLines(params, seed, *out) != 0)
        throw kj::Exception(kj::String::format("%s: generating failed!", name()));
}

void GenerateParticleDeposit::run(GenNodeContext& context, uint32_t seed, WorldMap&)
{
    FloatGrid* out = context.createFloatOutput("out");
    if (generateParticleDeposit(params, seed, *out) != 0)
        throw kj::Exception(kj::String::format("%s: generating failed!", name()));
}
