#pragma once
// TileBaker: bakes the tiles of one terrain level of detail with that level's parameters. So far
// it holds the level's parameters and the tile size and checks parameters read from a world.
#include "renderer/TerrainParams.h"

#include <cstdint>

class TileBaker {
public:
    // A baker for tiles of tileSize cells per side.
    TileBaker(const TerrainBakeParams& params, int32_t tileSize);
    TileBaker(const TileBaker&) = delete;
    TileBaker& operator=(const TileBaker&) = delete;
    ~TileBaker();

    // Throws kj::RequireError with the text of the first failing test, in this order: lodLevel
    // >= 0, aoRadius > 0, aoMultiplier >= 0, aoThreshold >= 0 (NaN passes the last two). The
    // other values are not checked.
    static void checkBakeParams(const TerrainBakeParams& p);

    const TerrainBakeParams& getParams() const noexcept { return m_params; }
    int32_t getTileSize() const noexcept { return m_tileSize; }

private:
    TerrainBakeParams m_params;
    int32_t m_tileSize;
};
