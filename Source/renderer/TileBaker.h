#pragma once
// TileBaker: bakes one square tile of the terrain's heightfield, the tile of one region, into two
// CPU meshes at one level of detail: the ground and the foliage standing on it. The baker is made
// from its level's parameters and the region size; its vertex grid is built once.
//
//   TileBaker baker(params, 64);
//   Mesh ground, foliage;
//   baker.bakeTile({region.x * 64, region.y * 64}, quality, terrain, mask, ground, foliage);
//
// The ground mesh holds the n² grid vertices first (n = (size >> lodLevel) + 1, vertex i · n + j
// with i along x), then the copies split off where two texture projections meet at a vertex; its
// triangles are those not wholly at or below clipThreshold. Edge vertices take the terrain's cell
// normals, so neighbouring tiles of any two levels meet without cracks in height or shading.
// Foliage candidates are drawn from a generator seeded by the tile's origin, and each one's rule,
// tilt, turn and size from a generator seeded by its own position: the same tile gives the same
// plants on every run, and a smaller candidate count gives a prefix of a larger one's.
//
// With a chunk list, the plants are grouped by the square of the tile their root stands in
// (kFoliageChunksPerSide squares a side, row by row, each keeping the generator's order), and each
// non-empty square's run of indices and box are listed: the terrain tests the squares one by one.
//
// bakeTile reads the terrain, the foliage mask and the registered model assets without a lock;
// they must not change while it runs. Its scratch belongs to the calling thread, so bakes with one
// baker may run on several threads at once.
#include "data/Mesh.h"
#include "engine/core/Array.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"
#include "renderer/FoliageChunk.h"
#include "renderer/TerrainParams.h"

#include <cstdint>

class Terrain;

// The vertex grid of one level: positions on the unit square (z 0) and two counter-clockwise
// triangles per cell.
struct TileGrid {
    Mesh mesh; // positions and indices only
    int32_t verticesPerSide = 0;
};

// k = size >> lodLevel cells per side; a level that leaves no cell gets one, so a grid always has
// a cell.
TileGrid makeTileGrid(int32_t lodLevel, int32_t size);

// The shortest rotation from a to b in the engine's convention (kj::rotate turns a onto b); for
// opposite vectors a half turn about an axis perpendicular to a.
kj::Quaternion rotationBetween(const kj::Vector3<float>& a, const kj::Vector3<float>& b) noexcept;

// The generator seed of a world position: hash(hash(bits(x))) + hash(bits(y)), with the float's
// bit pattern and the engine's 32-bit integer hash.
uint32_t foliageSeed(float x, float y) noexcept;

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

    // Bakes the tile whose lowest cell is firstCell into the two meshes, overwriting them.
    // foliageDensity is the player's foliage quality; foliageMask holds one byte per heightfield
    // cell, row by row, non-zero forbidding foliage (cells past its end are not masked). A foliage
    // rule naming a model that is not registered throws kj::Exception "Resource \"%s\" (of type
    // AssetData) not found", leaving the ground unshaded and unclipped and the foliage empty; a
    // registered model without a CPU mesh grows nothing. Returns true. With chunks the plants
    // are grouped by square and the squares listed (emptied first).
    bool bakeTile(const kj::Vector2<int32_t>& firstCell, float foliageDensity, const Terrain& terrain,
                  const uint8_t* foliageMask, int32_t foliageMaskSize, Mesh& terrainMesh,
                  Mesh& foliageMesh, kj::Array<FoliageChunk>* chunks = nullptr) const;
    bool bakeTile(const kj::Vector2<int32_t>& firstCell, float foliageDensity, const Terrain& terrain,
                  const kj::Array<uint8_t>& foliageMask, Mesh& terrainMesh, Mesh& foliageMesh,
                  kj::Array<FoliageChunk>* chunks = nullptr) const
    {
        return bakeTile(firstCell, foliageDensity, terrain, foliageMask.data(), foliageMask.count(), terrainMesh,
                        foliageMesh, chunks);
    }

    const TerrainBakeParams& getParams() const noexcept { return m_params; }
    int32_t getTileSize() const noexcept { return m_tileSize; }
    const TileGrid& getGrid() const noexcept { return m_grid; }

private:
    TerrainBakeParams m_params;
    int32_t m_tileSize;
    TileGrid m_grid;
};
