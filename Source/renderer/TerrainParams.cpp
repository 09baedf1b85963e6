/*
 * Writes the water level into each level just before checking it, so a failure leaves later levels
 * unchanged.
 */
#include "renderer/TerrainParams.h"

#include "renderer/TileBaker.h"

void applyWaterLevelAndCheck(TerrainParams& params, float waterLevel)
{
    for (TerrainLodParams& level : params.levelsOfDetail) {
        level.params.clipThreshold = waterLevel;
        TileBaker::checkBakeParams(level.params);
    }
}
