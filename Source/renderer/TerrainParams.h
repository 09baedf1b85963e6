#pragma once
// The terrain settings of a world (world/TerrainParams.h) and what the renderer checks of them.
#include "world/TerrainParams.h"

// What the world does with the parameters it has read: every level's clipThreshold becomes the
// water level, then each level is checked in order (the first failure throws kj::RequireError).
void applyWaterLevelAndCheck(TerrainParams& params, float waterLevel);
