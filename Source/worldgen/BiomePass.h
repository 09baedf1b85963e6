#pragma once
// Classifies every cell by heat and moisture (classes split at 0.25, 0.5 and 0.75) into one of
// the sixteen biomes of the pass parameters.
#include <cstdint>

class BiomeTable;
class FloatGrid;
class Grid16;
class GenBiomePassParams;

struct BiomePassGrids {
    const BiomeTable* table = nullptr; // null: every name is undefined
    Grid16* biomes = nullptr;
    const FloatGrid* moisture = nullptr;
    const FloatGrid* heat = nullptr;
    uint32_t seed = 0;
};

// 0; -2 without a moisture grid, -3 without a heat grid (nothing written). Undefined names give
// 0xFFFF cells.
int32_t runBiomePass(const BiomePassGrids& grids, const GenBiomePassParams& params);
