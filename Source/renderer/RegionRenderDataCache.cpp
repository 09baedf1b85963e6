/*
 * Keeps the baked ground and foliage of terrain regions in step with the view, a little per frame.
 * Control starts in update, which installs finished results, drops what is no longer wanted and
 * lets queueBake pick one region and pack its inputs into a self-contained job. The job runs on a
 * queue thread or directly on the caller's, and posts its result to a list shared under a mutex.
 * collectFinished later moves the results into the records, so bakes never touch a record
 * themselves. Jobs hold raw pointers to the bakers, the terrain, the mutex and the list, which
 * must therefore outlive them.
 */
#include "renderer/RegionRenderDataCache.h"

#include "data/Mesh.h"
#include "data/MeshBuffers.h"
#include "engine/app/BackgroundJobQueue.h"
#include "engine/core/Hash.h"
#include "engine/core/Memory.h"
#include "engine/io/Log.h"
#include "engine/reflection/Reflect.h"
#include "engine/render/Geometry.h"
#include "game/GameConfig.h"
#include "renderer/TerrainParams.h"
#include "renderer/TileBaker.h"
#include "world/WorldParams.h"

#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <new>

KJ_REGISTER_CLASS(RegionId, kj::RTTINoParent);

namespace {

struct LevelBaker {
    kj::AutoPtr<TileBaker> baker;
    // Farthest distance, in world units from the view to a region's centre, at which this level
    // may be chosen.
    float maxDistance = 0.0f;
};

// What a bake hands back; failed bakes carry no geometry.
struct BakeResult {
    kj::SharedPtr<kj::GeometryBase> terrain;
    kj::SharedPtr<kj::GeometryBase> foliage;
    kj::Array<FoliageChunk> foliageChunks;
    // Tells which level the geometry belongs to; queueBake compares this pointer with the wanted
    // one to see whether a region is up to date.
    TileBaker* baker = nullptr;
    RegionId region;
    RegionDetail detail = RegionDetail::Unloaded;
    bool failed = false;
};

// One bake, in one block from kj::allocate that the job queue frees without a destructor: plain
// members only, followed by the copy of the foliage mask.
struct BakeJob {
    const TileBaker* baker;
    const Terrain* terrain;
    std::mutex* mutex;
    kj::Array<BakeResult>* finished;
    RegionId region;
    kj::Vector3<int32_t> regionCells;
    RegionDetail detail;
    float foliageDensity;
    int32_t foliageMaskSize;

    // The mask bytes start right behind the struct in the same block, so a job is only valid in a
    // block of sizeof(BakeJob) plus foliageMaskSize bytes and must not be copied by value.
    const uint8_t* foliageMask() const noexcept { return reinterpret_cast<const uint8_t*>(this + 1); }
};
static_assert(std::is_trivially_destructible_v<BakeJob>);

// Squared world distance from the view, in region units, to the centre of a region of extent
// world units.
float squaredDistanceToCentre(const RegionId& region, const kj::Vector2<float>& view,
                              const kj::Vector2<float>& extent) noexcept
{
    // Adding 0.5 moves from the region's corner to its centre. With the view at (3.5, 2.5) and an
    // extent of 64 x 64, region (3, 4) gives dx = 0 and dy = (4.5 - 2.5) * 64 = 128, so the result
    // is 16384.
    const float dx = (float(region.x) + 0.5f - view.x) * extent.x;
    const float dy = (float(region.y) + 0.5f - view.y) * extent.y;
    return dx * dx + dy * dy;
}

void postResult(const BakeJob& job, BakeResult&& result)
{
    // Taken by the baking thread, which may be the main thread in a synchronous bake. The mutex is
    // not recursive, so a caller must not hold it while running a bake.
    std::lock_guard<std::mutex> lock(*job.mutex);
    job.finished->append(std::move(result));
}

void bakeRegionTile(const BakeJob& job)
{
    // Region coordinates become world cell coordinates: region (3, 4) of 32 x 32 cells starts at
    // cell (96, 128).
    const kj::Vector2<int32_t> firstCell{job.region.x * job.regionCells.x, job.region.y * job.regionCells.y};
    Mesh terrainMesh;
    Mesh foliageMesh;
    BakeResult result;
    job.baker->bakeTile(firstCell, job.foliageDensity, *job.terrain, job.foliageMask(), job.foliageMaskSize,
                        terrainMesh, foliageMesh, &result.foliageChunks);

    // The packing scratch belongs to the thread and keeps its capacity from bake to bake.
    thread_local kj::Array<uint16_t> indexScratch;
    thread_local kj::Array<uint8_t> vertexScratch;
    // A mesh without indices gets no buffers and its pointer stays null, so users of a record must
    // test terrain and foliage separately.
    if (!terrainMesh.indices.isEmpty())
        result.terrain = MeshBuffers::createGpuBuffers(terrainMesh, indexScratch, vertexScratch, true);
    if (!foliageMesh.indices.isEmpty())
        result.foliage = MeshBuffers::createGpuBuffers(foliageMesh, indexScratch, vertexScratch, false);
    result.baker = const_cast<TileBaker*>(job.baker);
    result.region = job.region;
    result.detail = job.detail;
    postResult(job, std::move(result));
}

// The job queue's callback, also run directly for synchronous bakes. A failure is logged and
// handed back so that the region's bake is over.
void bakeRegionTileJob(void* argument)
{
    const BakeJob& job = *static_cast<const BakeJob*>(argument);
    // Nothing may escape without a result being posted: isBaking is cleared only when a result is
    // collected, and a region still marked as baking is never picked again. The block is not freed
    // here; that is left to whoever ran the callback.
    try {
        bakeRegionTile(job);
        return;
    } catch (const std::exception& error) {
        print_message("Terrain: bake of region (%d, %d) failed: %s\n", job.region.x, job.region.y, error.what());
    } catch (...) {
        print_message("Terrain: bake of region (%d, %d) failed: unknown exception\n", job.region.x, job.region.y);
    }
    BakeResult result;
    result.baker = const_cast<TileBaker*>(job.baker);
    result.region = job.region;
    result.detail = job.detail;
    result.failed = true;
    postResult(job, std::move(result));
}

} // namespace

struct RegionRenderDataCache::Impl {
    kj::Hash<RegionId, kj::SharedPtr<RegionRenderData>, uint16_t> regions;
    // Records and jobs keep raw pointers to the bakers. Each baker is a separate heap object, so
    // growing this array does not move it.
    kj::Array<LevelBaker> levels;
    kj::Vector3<int32_t> regionCells;
    BackgroundJobQueue* jobQueue = nullptr;
    const GraphicsConfig* graphicsConfig = nullptr;
    // World units of a region along x and y, from the last update.
    kj::Vector2<float> regionExtent{1.0f, 1.0f};
    // Filled from baking threads, so it is touched only under the mutex. Jobs hold the address of
    // both.
    kj::Array<BakeResult> finished;
    std::mutex mutex;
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
    // Only the address is kept: the foliage multiplier is read when a bake starts, so a changed
    // setting reaches regions already baked only when they are baked again.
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
    // Done first so that a bake finishing for a region no longer wanted is installed and then
    // dropped by the loop below within the same update.
    collectFinished();

    // The view in region units, each axis by its own extent.
    const kj::Vector2<float> extent{float(worldParams.regionSize.x) * worldParams.tileScale,
                                    float(worldParams.regionSize.y) * worldParams.tileScale};
    // queueBake measures its distances with this, so a direct call relies on the extent of the
    // last update.
    m_impl->regionExtent = extent;
    const kj::Vector2<float> view{viewPosition.x / extent.x, viewPosition.y / extent.y};

    for (const auto& entry : m_impl->regions) {
        RegionRenderData& record = *entry.value;
        // Going from Near to Far needs no bake: the foliage goes, the ground stays and the detail
        // becomes Far. Going from Far to Near is left out because foliage has to be baked; the old
        // ground stays in place until then.
        if (record.currentDetail != record.wantedDetail && record.currentDetail != RegionDetail::Unloaded &&
            record.wantedDetail != RegionDetail::Near) {
            record.foliage.reset();
            record.foliageChunks.removeAll();
            if (record.wantedDetail == RegionDetail::Unloaded)
                record.terrain.reset();
            record.currentDetail = record.wantedDetail;
        }
    }

    for (const auto& entry : m_impl->regions) {
        RegionRenderData& record = *entry.value;
        const float distance = std::sqrt(squaredDistanceToCentre(record.region, view, extent));
        const LevelBaker* chosen = nullptr;
        // With levels reaching 100, 300 and 300 and a distance of 128, the first is too short, the
        // second is taken and the third replaces it through the <=. At 400 none qualifies and
        // wantedBaker keeps its value.
        for (const LevelBaker& level : m_impl->levels)
            if (level.maxDistance >= distance && (!chosen || level.maxDistance <= chosen->maxDistance))
                chosen = &level;
        if (chosen)
            record.wantedBaker = chosen->baker.get();
    }

    // Far regions get a turn only when no Near bake could be started. The limit of one bake holds
    // for synchronous updates too, so filling many regions takes as many updates.
    if (!queueBake(view, RegionDetail::Near, terrain, foliageMask, async))
        queueBake(view, RegionDetail::Far, terrain, foliageMask, async);

    // Terrain::update marks only regions within reach, so one it skips next time stays Unloaded
    // and loses its geometry then.
    for (const auto& entry : m_impl->regions)
        entry.value->wantedDetail = RegionDetail::Unloaded;
}

bool RegionRenderDataCache::queueBake(const kj::Vector2<float>& viewInRegions, RegionDetail detail, Terrain& terrain,
                                      const kj::Array<uint8_t>& foliageMask, bool async)
{
    Impl& impl = *m_impl;
    if (impl.levels.isEmpty())
        return false;

    const kj::Vector2<float>& extent = impl.regionExtent;
    RegionRenderData* chosen = nullptr;
    float best = std::numeric_limits<float>::infinity();
    for (const auto& entry : impl.regions) {
        RegionRenderData& record = *entry.value;
        // A region no level reaches has nothing to be baked with.
        if (record.isBaking || record.wantedDetail != detail || !record.wantedBaker)
            continue;
        // Detail, level and dirty flag must all agree before a region counts as up to date; a
        // change of level alone is enough for a new bake.
        if (record.currentDetail == record.wantedDetail && record.currentBaker == record.wantedBaker &&
            !record.isDirty)
            continue;
        const float distance = squaredDistanceToCentre(record.region, viewInRegions, extent);
        if (distance < best) {
            best = distance;
            chosen = &record;
        }
    }
    if (!chosen)
        return false;
    // Cleared at the start, not when the result arrives: an invalidateAll during the bake sets the
    // flag again, and the region is baked once more after this result is installed.
    chosen->isDirty = false;
    chosen->isBaking = true;

    const int32_t maskSize = foliageMask.count();
    void* block = kj::allocate(sizeof(BakeJob) + size_t(maskSize));
    // Everything the bake needs from the record is copied here, because update resets the wanted
    // detail while the job may still be waiting.
    BakeJob* job = new (block) BakeJob{chosen->wantedBaker,
                                       &terrain,
                                       &impl.mutex,
                                       &impl.finished,
                                       chosen->region,
                                       impl.regionCells,
                                       detail,
                                       impl.graphicsConfig->foliageMultiplier,
                                       maskSize};
    if (maskSize > 0)
        std::memcpy(job + 1, foliageMask.data(), size_t(maskSize));

    // Without a job queue an asynchronous request falls through to the synchronous path. Once
    // pushed, the block belongs to the queue.
    if (async && impl.jobQueue) {
        const BackgroundJobQueue::Job entry = {&bakeRegionTileJob, block};
        impl.jobQueue->push(&entry, 1);
        return true;
    }
    // The callback has posted its result when it returns, so the block can be freed and the result
    // installed at once. This also installs asynchronous bakes that finished in the meantime.
    bakeRegionTileJob(block);
    kj::deallocate(block);
    collectFinished();
    return true;
}

void RegionRenderDataCache::collectFinished()
{
    Impl& impl = *m_impl;
    std::lock_guard<std::mutex> lock(impl.mutex);
    for (BakeResult& result : impl.finished) {
        kj::SharedPtr<RegionRenderData>* found = impl.regions.find(result.region);
        if (!found)
            continue;
        RegionRenderData& record = **found;
        // A failed bake keeps what the region held; it counts as done until something changes.
        if (!result.failed) {
            record.terrain = std::move(result.terrain);
            record.foliage = std::move(result.foliage);
            record.foliageChunks = std::move(result.foliageChunks);
        }
        // Also set after a failure. Otherwise the nearest failing region would be chosen again in
        // each update and keep the others from being baked.
        record.currentBaker = result.baker;
        // This is the detail the bake was started with, which may no longer be the wanted one;
        // update then drops the surplus or starts another bake.
        record.currentDetail = result.detail;
        record.isBaking = false;
    }
    impl.finished.removeAll();
}

void RegionRenderDataCache::invalidateAll() noexcept
{
    // Only marks: the old geometry stays in use, and the bakes follow one per update for regions
    // that are wanted.
    for (const auto& entry : m_impl->regions)
        entry.value->isDirty = true;
}

int32_t RegionRenderDataCache::levelCount() const noexcept { return m_impl->levels.count(); }

TileBaker* RegionRenderDataCache::levelBaker(int32_t index) const noexcept
{
    // An index outside the levels gives null; the pointer stays owned by the cache.
    return index >= 0 && index < m_impl->levels.count() ? m_impl->levels[index].baker.get() : nullptr;
}
