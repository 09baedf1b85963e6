/*
 * Picks the file system that biome images are read through, and strips the forest byte from
 * landscape cells at or below the water level.
 */
#include "worldgen/WorldGenContext.h"

#include "engine/io/WinFileSystem.h"

kj::FileSystem& WorldGenContext::files() const
{
    return dataFiles ? *dataFiles : kj::WinFileSystem::instance();
}

void WorldGenContext::clearForestsUnderWater()
{
    // The height grid holds fractions: water level 20 with a z of 100 gives 0.2.
    const float threshold = waterLevel / worldSize->z;
    const FloatGrid& heights = worldMap->heights;
    Grid16& landscape = worldMap->landscape;
    const int32_t width = landscape.width();
    const int32_t height = landscape.height();
    if (landscape.isEmpty())
        return;
#pragma omp parallel for schedule(static) if (landscape.cellCount() >= kParallelCheapCells)
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const bool inside = x < heights.width() && y < heights.height() && !heights.isEmpty();
            const float value = inside ? heights.at(x, y) : 0.0f;
            // Negated so that a NaN height clears the forest too.
            if (!(value > threshold))
                landscape.at(x, y) &= 0x00FFu;
        }
    }
}
