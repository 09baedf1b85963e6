#pragma once
// RegionRenderDataCache: one record per terrain region with the ground and foliage geometry baked
// for it, the detail that geometry has and the detail and level of detail the region is wanted
// with this frame. The terrain adds every region when it is built and marks the wanted detail
// before each update; the update drops geometry no longer wanted, picks each region's level by
// its distance and resets the wanted detail to Unloaded. Main thread only.
//
//   cache.find({3, 4})->wantedDetail = RegionDetail::Near;
//   cache.update(view, terrain, foliageMask, worldParams, true);
#include "engine/core/Array.h"
#include "engine/core/AutoPtr.h"
#include "engine/core/ObjectPool.h"
#include "engine/core/SharedPtr.h"
#include "engine/math/Vector.h"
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

    // The per-frame step, in this order for every record: a region no longer wanted with what it
    // holds (and not wanted Near) drops its foliage, and its ground too when it is not wanted at
    // all; the level is chosen by the distance from viewPosition to the region's centre (the
    // level with the smallest maxDistance that reaches it, the later of equal ones; none
    // reaching keeps the level it had); the wanted detail goes back to Unloaded.
    void update(const kj::Vector2<float>& viewPosition, Terrain& terrain, const kj::Array<uint8_t>& foliageMask,
                const WorldParams& worldParams, bool async);
    // Marks every record to be baked again.
    void invalidateAll() noexcept;

    // The bakers of the levels of detail, in the order of the parameters.
    int32_t levelCount() const noexcept;
    TileBaker* levelBaker(int32_t index) const noexcept;

private:
    struct Impl;
    kj::AutoPtr<Impl> m_impl;
};
