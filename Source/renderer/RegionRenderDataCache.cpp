#include "renderer/RegionRenderDataCache.h"

#include "engine/core/Hash.h"
#include "engine/reflection/Reflect.h"
#include "engine/render/Geometry.h"
#include "renderer/TerrainParams.h"
#include "renderer/TileBaker.h"
#include "world/WorldParams.h"

#include <cmath>

KJ_REGISTER_CLASS(RegionId, kj::RTTINoParent);

namespace {

struct LevelBaker {
    kj::AutoPtr<TileBaker> baker;
    float maxDistance = 0.0f;
};

} // namespace

struct RegionRenderDataCache::Impl {
    kj::Hash<RegionId, kj::SharedPtr<RegionRenderData>, uint16_t> regions;
    kj::Array<LevelBaker> levels;
    kj::Vector3<int32_t> regionCells;
    BackgroundJobQueue* jobQueue = nullptr;
    const GraphicsConfig* graphicsConfig = nullptr;
};

RegionRenderDataCache::RegionRenderDataCache(const TerrainParams& terrainParams, const GraphicsConfig& graphicsConfig,
                                             const kj::Vector3<int32_t>& regionCells, BackgroundJobQueue* jobQueue)
    : m_impl(new Impl)
{
    for (const TerrainLodParams& level : terrainParams.levelsOfDetail) {
        LevelBaker& baker = m_impl->levels.emplace();
        baker.baker.reset(new TileBaker(level.params, regionCells.x));
        baker.maxDistance = level.maxDistance;
    }
    m_impl->regionCells = regionCells;
    m_impl->jobQueue = jobQueue;
    m_impl->graphicsConfig = &graphicsConfig;
}

RegionRenderDataCache::~RegionRenderDataCache() = default;

void RegionRenderDataCache::addRegion(const RegionId& region)
{
    if (m_impl->regions.contains(region))
        return;
    m_impl->regions.insert(region, kj::SharedPtr<RegionRenderData>(new RegionRenderData(region)));
}

RegionRenderData* RegionRenderDataCache::find(const RegionId& region) noexcept
{
    kj::SharedPtr<RegionRenderData>* record = m_impl->regions.find(region);
    return record ? record->get() : nullptr;
}

const RegionRenderData* RegionRenderDataCache::find(const RegionId& region) const noexcept
{
    const kj::SharedPtr<RegionRenderData>* record = m_impl->regions.find(region);
    return record ? record->get() : nullptr;
}

int32_t RegionRenderDataCache::regionCount() const noexcept { return m_impl->regions.count(); }

void RegionRenderDataCache::update(const kj::Vector2<float>& viewPosition, Terrain& terrain,
                                   const kj::Array<uint8_t>& foliageMask, const WorldParams& worldParams, bool async)
{
    // Bakes are started by the tile baker's queue; nothing here reads these yet.
    (void)terrain;
    (void)foliageMask;
    (void)async;

    // The view in region units: both coordinates by the x extent of a region.
    const float regionWidth = float(worldParams.regionSize.x) * worldParams.tileScale;
    const kj::Vector2<float> view{viewPosition.x / regionWidth, viewPosition.y / regionWidth};

    for (const auto& entry : m_impl->regions) {
        RegionRenderData& record = *entry.value;
        if (record.currentDetail != record.wantedDetail && record.currentDetail != RegionDetail::Unloaded &&
            record.wantedDetail != RegionDetail::Near) {
            record.foliage.reset();
            if (record.wantedDetail == RegionDetail::Unloaded)
                record.terrain.reset();
            record.currentDetail = record.wantedDetail;
        }
    }

    for (const auto& entry : m_impl->regions) {
        RegionRenderData& record = *entry.value;
        const float dx = float(record.region.x) + 0.5f - view.x;
        const float dy = float(record.region.y) + 0.5f - view.y;
        const float distance = std::sqrt(dx * dx + dy * dy) * regionWidth;
        const LevelBaker* chosen = nullptr;
        for (const LevelBaker& level : m_impl->levels)
            if (level.maxDistance >= distance && (!chosen || level.maxDistance <= chosen->maxDistance))
                chosen = &level;
        if (chosen)
            record.wantedBaker = chosen->baker.get();
    }

    for (const auto& entry : m_impl->regions)
        entry.value->wantedDetail = RegionDetail::Unloaded;
}

void RegionRenderDataCache::invalidateAll() noexcept
{
    for (const auto& entry : m_impl->regions)
        entry.value->isDirty = true;
}

int32_t RegionRenderDataCache::levelCount() const noexcept { return m_impl->levels.count(); }

TileBaker* RegionRenderDataCache::levelBaker(int32_t index) const noexcept
{
    return index >= 0 && index < m_impl->levels.count() ? m_impl->levels[index].baker.get() : nullptr;
}
