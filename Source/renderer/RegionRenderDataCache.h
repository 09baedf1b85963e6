#pragma once
// RegionRenderDataCache: one record per terrain region with the ground and foliage geometry baked
// for it, the detail that geometry has and the detail and level of detail the region is wanted
// with this frame. The terrain adds every region when it is built and marks the wanted detail
// before each update; the update installs finished bakes, drops geometry no longer wanted, picks
// each region's level by its distance, starts at most one bake (the nearest region wanted with
// foliage first, then the nearest wanted without) and resets the wanted detail to Unloaded.
//
//   cache.find({3, 4})->wantedDetail = RegionDetail::Near;
//   cache.update(view, terrain, foliageMask, worldParams, true);
//
// Asynchronous bakes run on the background job queue and hand their geometry back under the
// cache's mutex; a synchronous bake (async false) installs it before update returns. A bake
// carries its own copy of the foliage mask and uses scratch of the thread it runs on, so
// synchronous bakes may run while asynchronous ones are queued or running. A bake that throws is
// logged and its region keeps what it held, counted as baked with that level and detail: it is
// tried again when its level or detail changes or after invalidateAll. The records, the table
// and the levels belong to the main thread; the owner drains the job queue before the cache and
// the terrain are destroyed.
#include "engine/core/Array.h"
#include "engine/core/AutoPtr.h"
#include "engine/core/ObjectPool.h"
#include "engine/core/SharedPtr.h"
#include "engine/math/Vector.h"
#include "renderer/FoliageChunk.h"
#include "renderer/RegionId.h"

#include <cstdint>

namespace kj {
class GeometryBase;
}
class BackgroundJobQueue;
class GraphicsConfig;
class Terrain;
class TerrainParams;
class TileBaker;
class WorldParams;

enum class RegionDetail : int32_t {
    Near = 0,     // ground and foliage
    Far = 1,      // ground only
    Unloaded = 2, // nothing
};

class RegionRenderData : public kj::ObjectPoolAllocated<RegionRenderData, 256> {
public:
    explicit RegionRenderData(const RegionId& region_) noexcept : region(region_) {}

    RegionId region;
    // Geometry of the last installed bake; either may be empty.
    kj::SharedPtr<kj::GeometryBase> terrain;
    kj::SharedPtr<kj::GeometryBase> foliage;
    // The foliage's squares in its indices (TileBaker::bakeTile); empty: the foliage is one piece.
    kj::Array<FoliageChunk> foliageChunks;
    RegionDetail currentDetail = RegionDetail::Unloaded;
    // Set by the terrain for this frame; Unloaded again after every update.
    RegionDetail wantedDetail = RegionDetail::Unloaded;
    // The level the held geometry was baked with, and the level the region's distance calls for.
    TileBaker* currentBaker = nullptr;
    TileBaker* wantedBaker = nullptr;
    // Bake again although nothing changed.
    bool isDirty = false;
    // A bake of the region is queued or running.
    bool isBaking = false;
};

class RegionRenderDataCache {
public:
    // One baker per level of terrainParams.levelsOfDetail, in order, for tiles of regionCells.x
    // cells. graphicsConfig and jobQueue are borrowed.
    RegionRenderDataCache(const TerrainParams& terrainParams, const GraphicsConfig& graphicsConfig,
                          const kj::Vector3<int32_t>& regionCells, BackgroundJobQueue* jobQueue);
    RegionRenderDataCache(const RegionRenderDataCache&) = delete;
    RegionRenderDataCache& operator=(const RegionRenderDataCache&) = delete;
    ~RegionRenderDataCache();

    // Adds a fresh record unless the region has one.
    void addRegion(const RegionId& region);
    // The region's record, or null.
    RegionRenderData* find(const RegionId& region) noexcept;
    const RegionRenderData* find(const RegionId& region) const noexcept;
    int32_t regionCount() const noexcept;

    // The per-frame step, in this order: finished bakes are installed; a region no longer wanted
    // with what it holds (and not wanted Near) drops its foliage, and its ground too when it is
    // not wanted at all; the level is chosen by the distance from viewPosition to the region's
    // centre (the level with the smallest maxDistance that reaches it, the later of equal ones;
    // none reaching keeps the level it had); at most one bake starts; the wanted detail goes
    // back to Unloaded.
    void update(const kj::Vector2<float>& viewPosition, Terrain& terrain, const kj::Array<uint8_t>& foliageMask,
                const WorldParams& worldParams, bool async);
    // Starts the bake of the nearest region wanted with detail that needs one (its detail or
    // level differs from what it holds, or it is dirty) and is not baking already; regions no
    // level has reached are left alone. viewInRegions is the view in region units. True when a
    // bake was started.
    bool queueBake(const kj::Vector2<float>& viewInRegions, RegionDetail detail, Terrain& terrain,
                   const kj::Array<uint8_t>& foliageMask, bool async);
    // Installs the bakes that have finished, in the order they finished.
    void collectFinished();
    // Marks every record to be baked again.
    void invalidateAll() noexcept;

    // The bakers of the levels of detail, in the order of the parameters.
    int32_t levelCount() const noexcept;
    TileBaker* levelBaker(int32_t index) const noexcept;

private:
    struct Impl;
    kj::AutoPtr<Impl> m_impl;
};
