#pragma once
// Terrain: the ground of one loaded world. It wraps the world map's heightfield (raw heights 0 to
// 1) and biome grid, cuts the world into square regions of WorldParams::regionSize cells with the
// range of heights each spans, and owns the cache of the regions' baked geometry. World
// coordinates have z up; a world height is a raw height times worldSize.z, and cell (cx, cy)
// covers x from cx * tileScale to (cx + 1) * tileScale, and likewise in y.
//
//   Terrain terrain(worldSize, worldParams, graphics, heights, biomeIds, biomeTable, terrainParams, &jobs);
//   terrain.update(config, view, waterLevel, foliageDistance, terrainDistance, foliageMask, true);
//   terrain.cullRegions(planes, minimumHeight);             // the mesh pass
//   terrain.collectRenderLists(camera, lists, true, water); // nearest first
//
// Region (x, y) is entry x + y * regionsX of every region walk. The last column and row hold the
// cells left over when the world is not a multiple of the region size, but their boxes and
// distances use the full region extent. The heightfield, the biome grid and the world parameters
// are borrowed and outlive the terrain; nothing but the visible list, the box scratch, the
// minimap grid and the cache's records changes after construction, so bakes on the job worker
// read the terrain without a lock. Everything else runs on the main thread.
#include "engine/core/Array.h"
#include "engine/core/AutoPtr.h"
#include "engine/core/SharedPtr.h"
#include "engine/math/Vector.h"
#include "engine/render/ShadowCascades.h"
#include "renderer/RegionId.h"

#include <cstdint>

namespace kj {
class GeometryBase;
class SubTexture2D;
} // namespace kj
class BackgroundJobQueue;
class BiomeTable;
class Camera;
class FloatGrid;
class GameConfig;
class GenBiome;
class GraphicsConfig;
class Grid16;
class Mesh;
class RegionRenderDataCache;
class Terrain;
class TerrainParams;
class WorldParams;

// The box of one region from the bottom to the top of its height range.
struct RegionBox {
    RegionId region;
    kj::Vector3<float> centre;
    kj::Vector3<float> halfExtent;
};

// What the terrain pass draws: geometry borrowed from the cache, valid until the next terrain
// update. The renderer empties the lists after drawing.
struct TerrainRenderLists {
    kj::Array<kj::GeometryBase*> terrain;
    kj::Array<kj::GeometryBase*> foliage;
    // The (first index, index count) each foliage entry draws; (-1, -1) draws it whole.
    kj::Array<kj::Vector2<int32_t>> foliageRanges;
    float invTileScale = 0.0f;
    // The terrain that filled the lists, which answers isBoxHidden for the same camera.
    const Terrain* ground = nullptr;
};

// The nearest tiles of a camera's pass whose depth is drawn before everything else.
constexpr int32_t kDepthPassTiles = 8;

// Orders region boxes by increasing squared distance from cameraPosition to their centres (the
// order of equal distances is not defined).
void sortRegionBoxes(RegionBox* boxes, int32_t count, const kj::Vector3<float>& cameraPosition);

// The terrain is the ground the sun's shadow cascades are cut against.
class Terrain : public ShadowGround {
public:
    enum EdgeMode : int32_t {
        Border = 0, // a cell outside the heightfield reads as -1
        Clamp = 1,  // coordinates are clamped to the heightfield
    };

    // Throws kj::Exception when the world parameters give regions without area (a region size
    // or tile scale not above 0), the world size is negative, not finite or over 2^20 cells, or
    // the regions are more than 32,768.
    Terrain(const kj::Vector3<float>& worldSize, const WorldParams& worldParams, const GraphicsConfig& graphics,
            const FloatGrid& heights, const Grid16& biomeIds, const kj::SharedPtr<BiomeTable>& biomeTable,
            const TerrainParams& terrainParams, BackgroundJobQueue* jobQueue);
    Terrain(const Terrain&) = delete;
    Terrain& operator=(const Terrain&) = delete;
    ~Terrain();

    // Marks every region above the water whose radius plus foliageRenderDistance reaches the view
    // as wanted Near, else within its radius plus terrainRenderDistance as Far, then runs the
    // cache's update. config is not read.
    void update(const GameConfig& config, const kj::Vector2<float>& viewPosition, float waterLevel,
                float foliageRenderDistance, float terrainRenderDistance, const kj::Array<uint8_t>& foliageMask,
                bool async);

    // The ground height at a world position (bilinear between the four cells around it, clamped to
    // the heightfield's edge) and the normal of the lower corner cell, always written.
    float getHeight(float x, float y, kj::Vector3<float>& normal) const;
    // The raw height of one cell; any mode other than Border and Clamp logs "Not implemented!"
    // and reads as -1.
    float getCellHeight(int32_t x, int32_t y, EdgeMode mode) const;
    // The grid normal of one cell from its left and lower neighbours (outside cells read -1).
    kj::Vector3<float> getCellNormal(int32_t x, int32_t y) const;
    // The biome id of the cell under a world position, -1 outside the biome grid.
    int32_t getBiomeId(float x, float y) const;
    // The biome with that id in the biome table, or null.
    const GenBiome* findBiome(int16_t id) const;

    // Rebuilds the visible list: regions with geometry whose box, from max(bottom, minimumHeight)
    // to the top, lies inside all six planes (n, d), n . p + d >= 0 inside. Regions whose top is
    // below minimumHeight are skipped.
    void cullRegions(const kj::Vector4<float> (&planes)[6], float minimumHeight);
    // The lowest region bottom whose box meets the camera's frustum (near plane aside), or the
    // lowest z of the frustum's corners when none does.
    float getMinHeightInFrustum(const Camera& camera) const override;
    // Appends the geometry of the visible regions inside the camera's biased view-projection
    // (near plane aside) to the lists, nearest first when sortFrontToBack is set, else in region
    // order. A world whose water texture is the interior water ("Water-Interior-01") draws no
    // ground, only foliage. Foliage baked in squares draws the run from the first to the last
    // square whose box, widened by the sway (by the wind times a twentieth where the wind the
    // foliage sways with is given, else by 5), lies within the foliage render distance of the eye
    // and meets the view (its sides widened by a hundredth for the temporal jitter) and is not
    // hidden (isBoxHidden); a region with none draws no foliage. Nearest first (the camera's
    // pass), the tiles none of whose squares of 8 x 8 cells (where each triangle lies inside one)
    // meets the view (its sides widened as the foliage's) with a triangle left after the clip
    // are left out, and a perspective view also leaves out the tiles it proves hidden: every ray
    // of the view (seen from above, its directions lie between those of its far corners) from the
    // eye to the tile's box, nearer than the tile, or to each of its squares by their own heights,
    // nearer than the square, passes below the lowest height of a block of 4 x 4 cells near the
    // eye (2 x 2 where the level's step is at most 2 cells), while the ground between is one
    // surface of drawn tiles (or tiles the view misses) of levels of at most 4 cells a step, none
    // holed by the clip height, and the near plane's rectangle lies above the ground beneath it.
    // Where two levels meet, a ray that crosses the seam within the heights along it may slip
    // through the gap between their edges and proves nothing after.
    void collectRenderLists(const Camera& camera, TerrainRenderLists& lists, bool sortFrontToBack,
                            const kj::SubTexture2D& waterTexture,
                            const kj::Vector3<float>* wind = nullptr);
    // Benchmarks': whether TREVINOR_NO_FINE_CULLING=alternate takes the culling finer than the
    // regions' boxes in turns over the views collected nearest first, and then whether the last
    // such view (by any terrain) had it.
    static bool takesFineCullingInTurns();
    static bool wasLastViewFinelyCulled();
    // After a nearest-first collectRenderLists, whether the box from lo to hi, seen from eye (the
    // camera's), is hidden by the same proof behind the tiles of the depth pass alone
    // (kDepthPassTiles), in each direction by the ground no farther than the nearest region in
    // view whose tile is not in that pass (nor left out as the view misses it): whatever is drawn
    // before the ground's own pass leaves no sample there. A box no ray of the view reaches is
    // hidden; false without a proof, for a footprint round the eye or for another eye. The
    // foliage squares and the meshes are tested so.
    bool isBoxHidden(const kj::Vector3<float>& eye, const kj::Vector3<float>& lo,
                     const kj::Vector3<float>& hi) const noexcept;
    // The minimap's mesh of the cells in cellRect (x, y, width, height): a grid of
    // (2 * resolution + 1)^2 vertices at cell positions with world heights, coloured by biome and
    // darker when higher, its texture coordinates spread over texRect (offset x, y, scale x, y);
    // vertices on the border ring or over no biome are zero. The grid is made by the first call
    // and kept; a resolution below 1 empties the mesh.
    void buildMinimapMesh(Mesh& mesh, const kj::Vector4<int32_t>& cellRect, const kj::Vector4<float>& texRect,
                          int32_t resolution);

    const kj::Array<RegionId>& getVisibleRegions() const noexcept;
    // (lowest, highest) raw height of a region, border cells included.
    const kj::Vector2<float>& getRegionHeightRange(int32_t x, int32_t y) const noexcept;
    int32_t getRegionsX() const noexcept;
    int32_t getRegionsY() const noexcept;
    // What the tile baker reads: the raw heightfield, the cell counts and the world's extent
    // (x and y over the cell counts give the cell size, z is the height scale).
    const FloatGrid& getHeights() const noexcept;
    int32_t getCellsX() const noexcept;
    int32_t getCellsY() const noexcept;
    const kj::Vector3<float>& getWorldSize() const noexcept;
    RegionRenderDataCache& getRenderDataCache() noexcept;

private:
    struct Impl;
    kj::AutoPtr<Impl> m_impl;
};
