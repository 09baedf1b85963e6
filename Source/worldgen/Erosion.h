#pragma once
// Hydraulic erosion of a two-layer terrain on a grid of outflow pipes (rain, rivers, dissolving,
// deposition, sediment transport and evaporation), each iteration followed by thermal erosion of
// the summed height map. The run's generator draws, in a fixed order, the river sources and one
// seed per step for the rain rows and the dissolving tiles; rows and tiles get generators of
// their own, so a seed gives the same terrain at every thread count.
//
// This order of cells and draws is kept on purpose: the cells run in parallel rows and tiles
// rather than in one shuffled walk of the whole grid from one generator, so a seed does not give
// the terrain such a single walk would give (nor its draws), only the same terrain everywhere.
#include "engine/core/Array.h"
#include "engine/core/String.h"
#include "engine/math/Vector.h"
#include "worldgen/GenNodeTypes.h"
#include "worldgen/Grid.h"

#include <cstdint>

namespace kj {
class Random;
}

struct ErosionGrids {
    kj::Array<FloatGrid*> heightLayers; // top layer first
    kj::Array<FloatGrid*> softnessLayers;
    FloatGrid* water = nullptr;
    FloatGrid* sediment = nullptr;
    FloatGrid* sedimentSoftness = nullptr;
    FloatGrid* heightMap = nullptr; // becomes the sum of the layers
};

class HydraulicErosion {
public:
    // All grids have one size. The parameters are checked by the caller (a river radius of 1 or
    // more when there are rivers).
    HydraulicErosion(const ErosionGrids& grids, const GenWaterErosionParams& water,
                     const GenThermoErosionParams& thermo, kj::Random& random);
    void iterate(int32_t iteration);
    void run();

    const kj::Array<kj::Vector2<int32_t>>& riverSources() const noexcept { return m_riverSources; }

private:
    void flow(bool raining);
    void rivers();
    void erodeAndDeposit();
    void erodeCell(int32_t x, int32_t y, float sinMin);
    void transportAndEvaporate();

    ErosionGrids m_grids;
    GenWaterErosionParams m_water;
    GenThermoErosionParams m_thermo;
    FloatGrid m_velocityX, m_velocityY, m_scratch;
    FloatGrid m_flux[4];
    kj::Random& m_random;
    kj::Array<kj::Vector2<int32_t>> m_riverSources;
};

// Moves material from cells to their lowest neighbour where the drop passes the threshold.
void applyThermalErosion(const GenThermoErosionParams& params, FloatGrid& grid);
// At least two digits, leading zeros first: 7 is "07", 123 is "123".
kj::String formatTwoDigits(int32_t n);
