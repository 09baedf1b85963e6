#pragma once
// The distance map of landmark placement as its rule states it, to check FloatGrid::distanceMap:
// the seeds are the points just outside the four corners and every inner cell whose value
// differs from one of its eight neighbours; every other inner cell of value 0 is measured against
// every seed.
#include "worldgen/Grid.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace kjtest {

// The seeds' columns and rows, and the free cells as indices into the mask.
inline void seedsOf(const FloatGrid& mask, std::vector<float>& sx, std::vector<float>& sy, std::vector<int32_t>& open)
{
    const int32_t w = mask.width(), h = mask.height();
    sx = {-1.0f, float(w), -1.0f, float(w)};
    sy = {-1.0f, -1.0f, float(h), float(h)};
    open.clear();
    for (int32_t y = 1; y + 1 < h; ++y)
        for (int32_t x = 1; x + 1 < w; ++x) {
            bool seed = false;
            for (int32_t dy = -1; dy <= 1; ++dy)
                for (int32_t dx = -1; dx <= 1; ++dx)
                    seed = seed || mask.at(x + dx, y + dy) != mask.at(x, y);
            if (seed) {
                sx.push_back(float(x));
                sy.push_back(float(y));
            } else if (mask.at(x, y) == 0.0f) {
                open.push_back(y * w + x);
            }
        }
}

// The mask's size, every free cell its distance to the nearest seed, every other cell 0.
inline void distancesBySeeds(const FloatGrid& mask, FloatGrid& out)
{
    std::vector<float> sx, sy;
    std::vector<int32_t> open;
    seedsOf(mask, sx, sy, open);
    out = FloatGrid(mask.width(), mask.height(), 0.0f);
    const int32_t w = mask.width();
    const int64_t seeds = int64_t(sx.size()), cells = int64_t(open.size());
#pragma omp parallel for schedule(static)
    for (int64_t i = 0; i < cells; ++i) {
        const float x = float(open[i] % w), y = float(open[i] / w);
        float best = INFINITY;
        for (int64_t s = 0; s < seeds; ++s) {
            const float dx = x - sx[s], dy = y - sy[s];
            best = std::min(best, dx * dx + dy * dy);
        }
        out.cells()[open[i]] = std::sqrt(best);
    }
}

} // namespace kjtest
