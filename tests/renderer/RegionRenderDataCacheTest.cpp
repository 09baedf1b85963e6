// The region cache's bakes over a small world: which region is baked when, what each update does
// with what a region holds and is wanted with, failed bakes, non-square regions and bakes on the
// job queue's worker beside synchronous ones.
#include "renderer/RegionRenderDataCache.h"

#include "BakeWorldSupport.h"
#include "engine/app/BackgroundJobQueue.h"
#include "engine/render/Geometry.h"
#include "renderer/TileBaker.h"
#include "support/CaptureSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

// Drives the region cache by writing each record's wantedDetail, calling update and reading back
// what the record then holds. A synchronous update bakes within the call; an asynchronous one
// pushes a job for Worker's thread, and a later update installs the result, so those tests go
// update, finish, update. An update uses up the wanted detail, which is why it is set again before
// the next one. Held geometry is told from baked geometry by pointer. PrintTo is declared outside
// the namespace, beside RegionId, so that gtest finds it and prints regions readably in failures.
void PrintTo(const RegionId& region, std::ostream* out);

namespace {

// Geometry that only stands for what a region held before the update.
class HeldGeometry : public kj::GeometryBase {
public:
    // RegionId's type merely fills the override; the tests look at these objects by pointer only.
    const kj::RTTITypeClass* getType() const override { return kj::typeOf<RegionId>(); }
};

// Each call makes a new object, so a record still holding this pointer after an update was not
// baked anew.
kj::SharedPtr<kj::GeometryBase> heldGeometry() { return kj::SharedPtr<kj::GeometryBase>(new HeldGeometry); }

// The job queue's worker, started on demand; finish() returns once every pushed job has run.
class Worker {
public:
    // The worker loop has to end before m_thread is destroyed, because destroying a std::thread
    // that is still joinable terminates the program.
    ~Worker() { queue.stop(m_thread); }
    // May be called repeatedly: a thread that is already running is joinable and is kept. Until
    // the first call pushed jobs just wait, which lets a test change the world between queueing a
    // bake and running it.
    void start()
    {
        if (!m_thread.joinable())
            m_thread = std::thread([this] { queue.workerLoop(); });
    }
    // Starts the thread first, as otherwise the queue would never drain. The count covers waiting
    // jobs only, so reaching zero still leaves the last one possibly running; discardAndWait
    // covers that one. Called earlier, it would throw away jobs that have not run.
    void finish()
    {
        start();
        while (queue.queuedCount() > 0)
            std::this_thread::yield();
        queue.discardAndWait(); // nothing queued: waits for the running job
    }
    BackgroundJobQueue queue;

private:
    std::thread m_thread;
};

class RegionCacheTest : public testing::Test {
protected:
    RegionCacheTest() { world.jobQueue = &worker.queue; }

    // Appends a level serving regions up to maxDistance from the view. levelBaker takes the
    // level's index in the order of these calls, from 0.
    void addLevel(float maxDistance, float foliageMultiplier = 1.0f)
    {
        TerrainLodParams& level = world.terrainParams.levelsOfDetail.emplace();
        level.maxDistance = maxDistance;
        level.params.lodLevel = 1;
        level.params.clipThreshold = -1000.0f;
        level.params.foliageMultiplier = foliageMultiplier;
    }

    RegionRenderDataCache& cache() { return world.terrain().getRenderDataCache(); }
    // Returns the cache's own record, not a copy: writing wantedDetail or isDirty through it is
    // how the tests steer the next update.
    RegionRenderData& record(int32_t x, int32_t y)
    {
        RegionRenderData* found = cache().find(RegionId{x, y});
        EXPECT_NE(found, nullptr);
        return *found;
    }

    // Every region of the 3 x 3 grid wanted with detail, then one update.
    void updateAll(RegionDetail detail, bool async, kj::Vector2<float> view = {12.0f, 12.0f})
    {
        for (int32_t y = 0; y < world.terrain().getRegionsY(); ++y)
            for (int32_t x = 0; x < world.terrain().getRegionsX(); ++x)
                record(x, y).wantedDetail = detail;
        update(async, view);
    }
    void update(bool async, kj::Vector2<float> view = {12.0f, 12.0f})
    {
        cache().update(view, world.terrain(), world.foliageMask, world.worldParams, async);
    }

    Worker worker; // stopped after the world's terrain is gone: declared first
    kjtest::BakeWorld world;
};

TEST_F(RegionCacheTest, SynchronousUpdatesBakeOneRegionEachNearOnesFirstAndNearestFirst)
{
    addLevel(1000.0f);
    // The view is off centre so that no two distances within a group are equal. Squared, region
    // (1, 1) is 1 + 2.25 = 3.25 away and (1, 2) is 1 + 90.25 = 91.25, yet (1, 2) is baked first
    // because it is wanted Near and (1, 1) only Far.
    const kj::Vector2<float> view{13.0f, 10.5f};
    std::vector<RegionId> order;
    // Nine regions need nine updates at one bake each; the three further rounds check that nothing
    // is lost or baked beyond them.
    for (int32_t update = 0; update < 12; ++update) {
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 3; ++x)
                record(x, y).wantedDetail = (y == 2) ? RegionDetail::Near : RegionDetail::Far;
        cache().update(view, world.terrain(), world.foliageMask, world.worldParams, false);
        int32_t baked = 0;
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 3; ++x) {
                RegionRenderData& r = record(x, y);
                EXPECT_FALSE(r.isBaking);
                if (r.currentDetail != RegionDetail::Unloaded) {
                    ++baked;
                    // At most one region is newly loaded in each round, so appending those not yet
                    // listed records the order of the bakes.
                    if (std::find(order.begin(), order.end(), r.region) == order.end())
                        order.push_back(r.region);
                }
            }
        EXPECT_EQ(baked, std::min(update + 1, 9));
    }
    // The Near row first, nearest first; then the Far ones by distance from (13, 10.5) to the
    // centres (4 + 8x, 4 + 8y).
    const std::vector<RegionId> expected = {{1, 2}, {2, 2}, {0, 2}, {1, 1}, {1, 0}, {2, 1}, {0, 1}, {2, 0}, {0, 0}};
    EXPECT_EQ(order, expected);
    const RegionRenderData& nearRegion = record(1, 2);
    EXPECT_EQ(nearRegion.currentDetail, RegionDetail::Near);
    EXPECT_EQ(nearRegion.currentBaker, cache().levelBaker(0));
    EXPECT_TRUE(nearRegion.terrain);
    EXPECT_TRUE(nearRegion.foliage);
}

TEST_F(RegionCacheTest, EachUpdateTreatsWhatARegionHoldsByWhatItIsWanted)
{
    addLevel(1000.0f);
    addLevel(1000.0f); // the later of equal levels serves
    using D = RegionDetail;
    struct Case {
        D held, wanted;
        bool otherLevel, dirty;
        bool baked;
        D after;
        bool ground, foliage;
    };
    // Going from Near to Far needs no bake: the ground stays and only the foliage is dropped.
    // Going from Far to Near does, and so does a dirty region or one baked for another level, even
    // at an unchanged detail. A dirty region that nobody wants is left alone.
    const Case cases[] = {
        {D::Unloaded, D::Near, false, false, true, D::Near, true, true},
        {D::Unloaded, D::Far, false, false, true, D::Far, true, true}, // the level grows foliage
        {D::Near, D::Far, false, false, false, D::Far, true, false},
        {D::Far, D::Near, false, false, true, D::Near, true, true},
        {D::Near, D::Unloaded, false, false, false, D::Unloaded, false, false},
        {D::Far, D::Unloaded, false, false, false, D::Unloaded, false, false},
        {D::Near, D::Near, false, false, false, D::Near, true, true},
        {D::Near, D::Near, false, true, true, D::Near, true, true},
        {D::Far, D::Far, true, false, true, D::Far, true, true},
        {D::Unloaded, D::Unloaded, false, true, false, D::Unloaded, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.held) << " wanted " << int(c.wanted) << " other level "
                                        << c.otherLevel << " dirty " << c.dirty);
        // All cases reuse this record, so every field the update decides by is set again for each
        // of them.
        RegionRenderData& r = record(1, 1);
        const kj::SharedPtr<kj::GeometryBase> ground = heldGeometry();
        const kj::SharedPtr<kj::GeometryBase> foliage = heldGeometry();
        r.currentDetail = c.held;
        r.terrain = c.held != D::Unloaded ? ground : nullptr;
        r.foliage = c.held == D::Near ? foliage : nullptr;
        // Level 1 serves the region, as the later of two equal levels, so a held baker of level 0
        // is one the region should no longer have.
        r.currentBaker = cache().levelBaker(c.otherLevel ? 0 : 1);
        r.isDirty = c.dirty;
        r.wantedDetail = c.wanted;
        update(false);

        EXPECT_EQ(r.currentDetail, c.after);
        EXPECT_EQ(bool(r.terrain), c.ground);
        EXPECT_EQ(bool(r.foliage), c.foliage);
        // Only a pointer other than the held one counts as a bake; an unloaded region has none and
        // counts as not baked.
        EXPECT_EQ(r.terrain && r.terrain != ground, c.baked);
        // The wish lasts for one update: a region not asked for again is unloaded by the next.
        EXPECT_EQ(r.wantedDetail, D::Unloaded);
        EXPECT_FALSE(r.isDirty && c.baked);
        if (c.baked) {
            EXPECT_EQ(r.currentBaker, cache().levelBaker(1));
        }
        // No other region was wanted, so none was baked.
        EXPECT_EQ(record(0, 0).currentDetail, D::Unloaded);
    }
}

TEST_F(RegionCacheTest, NoBakeWithoutALevelThatReachesTheRegion)
{
    // No level at all.
    updateAll(RegionDetail::Near, false);
    // With no level there is no baker to choose, so the region stays unloaded although Near was
    // wanted.
    EXPECT_EQ(record(1, 1).wantedBaker, nullptr);
    EXPECT_EQ(record(1, 1).currentDetail, RegionDetail::Unloaded);
    EXPECT_FALSE(record(1, 1).isBaking);
}

TEST_F(RegionCacheTest, RegionsBeyondEveryLevelKeepTheirLevelOrStayUnbaked)
{
    // The default view (12, 12) is the centre of region (1, 1). The nearest other centres are 8
    // away, beyond this level's reach of 5.
    addLevel(5.0f);
    // One bake per update makes nine updates enough for the whole grid, so a region still unbaked
    // afterwards was refused, not just waiting for its turn.
    for (int32_t i = 0; i < 9; ++i)
        updateAll(RegionDetail::Near, false);
    // Only the centre region lies within 5 of the view.
    EXPECT_EQ(record(1, 1).currentDetail, RegionDetail::Near);
    EXPECT_EQ(record(0, 0).wantedBaker, nullptr);
    EXPECT_EQ(record(0, 0).currentDetail, RegionDetail::Unloaded);
    EXPECT_FALSE(record(0, 0).isBaking);
    // Moving away keeps the centre's level and bakes nothing new.
    updateAll(RegionDetail::Near, false, {200.0f, 200.0f});
    // The region is now far beyond 5 from the view, but it keeps the baker it was baked with
    // instead of losing its level.
    EXPECT_EQ(record(1, 1).wantedBaker, cache().levelBaker(0));
    EXPECT_EQ(record(0, 0).currentDetail, RegionDetail::Unloaded);
}

TEST_F(RegionCacheTest, NonSquareRegionsMeasureEachAxisByItsOwnExtent)
{
    // Regions of 8 x 4 cells: 3 x 6. The view stands on the centre of region (1, 4).
    world.worldParams.regionSize = {8, 4};
    // The centre of region (1, 4) is (1.5 * 8, 4.5 * 4) = (12, 18), exactly the view, while (1, 3)
    // is already 4 away. Measuring y by the extent of 8 would put the centre at 36, out of reach,
    // and nothing would be baked.
    addLevel(1.0f);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 3; ++x)
            record(x, y).wantedDetail = RegionDetail::Near;
    update(false, {12.0f, 18.0f});
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 3; ++x) {
            SCOPED_TRACE(testing::Message() << x << ", " << y);
            const bool centre = x == 1 && y == 4;
            EXPECT_EQ(record(x, y).wantedBaker, centre ? cache().levelBaker(0) : nullptr);
            EXPECT_EQ(record(x, y).currentDetail, centre ? RegionDetail::Near : RegionDetail::Unloaded);
        }
}

TEST_F(RegionCacheTest, AFailedBakeIsLoggedKeepsWhatTheRegionHeldAndEndsItsBake)
{
    addLevel(1000.0f);
    // The bake looks this asset up by name, so a name that is not registered makes it fail.
    world.foliageRules()[0].assetName = "NoSuchTuft";
    RegionRenderData& r = record(1, 1);
    const kj::SharedPtr<kj::GeometryBase> ground = heldGeometry();
    r.terrain = ground;
    r.currentDetail = RegionDetail::Far;

    for (bool async : {false, true}) {
        SCOPED_TRACE(async);
        r.wantedDetail = RegionDetail::Near;
        // The failed synchronous round leaves the region marked Near, so without the dirty flag
        // the asynchronous round would find nothing to bake.
        r.isDirty = true;
        kjtest::StderrCapture capture;
        update(async);
        if (async) {
            // The job has only been queued; the flag stays set until a later update takes its
            // result, even a failed one.
            EXPECT_TRUE(r.isBaking);
            worker.finish();
            r.wantedDetail = RegionDetail::Near;
            update(async); // installs the result
        }
        const std::string log = capture.take();
        EXPECT_NE(log.find("Terrain: bake of region (1, 1) failed: Resource \"NoSuchTuft\" (of type AssetData) "
                           "not found"),
                  std::string::npos)
            << log;
        EXPECT_FALSE(r.isBaking);
        EXPECT_EQ(r.terrain, ground);
        // The detail moves on to Near although the old ground is still shown. That is what keeps
        // the failed bake from being repeated in each update.
        EXPECT_EQ(r.currentDetail, RegionDetail::Near);
    }

    // Not tried again every frame: the next region gets its turn.
    record(0, 1).wantedDetail = RegionDetail::Far;
    r.wantedDetail = RegionDetail::Near;
    // The asset name is valid again, yet the region keeps its old ground: a failed bake is not
    // retried until the region is invalidated. As it is wanted Near, a retry would have taken this
    // update's only bake from the Far region (0, 1).
    world.foliageRules()[0].assetName = "BakeWorldTuft";
    update(false);
    EXPECT_EQ(r.terrain, ground);
    EXPECT_EQ(record(0, 1).currentDetail, RegionDetail::Far);
    // A refresh bakes it once more, now with success.
    cache().invalidateAll();
    r.wantedDetail = RegionDetail::Near;
    update(false);
    EXPECT_NE(r.terrain, ground);
    EXPECT_TRUE(r.foliage);
}

TEST_F(RegionCacheTest, ARegionInvalidatedWhileBakingIsBakedOnceMore)
{
    addLevel(1000.0f);
    record(1, 1).wantedDetail = RegionDetail::Near;
    update(true);
    ASSERT_TRUE(record(1, 1).isBaking);
    // The worker has not been started yet, so the job is certain to be pending when the region
    // becomes dirty.
    cache().invalidateAll();
    worker.finish();

    record(1, 1).wantedDetail = RegionDetail::Near;
    // This one update does two things: it installs the first result, outdated but better than
    // nothing, and queues a second bake because the region was invalidated. The dirty flag is
    // cleared as that bake starts, so a third does not follow.
    update(true);
    EXPECT_TRUE(record(1, 1).terrain);
    EXPECT_EQ(record(1, 1).currentDetail, RegionDetail::Near);
    EXPECT_TRUE(record(1, 1).isBaking);
    EXPECT_FALSE(record(1, 1).isDirty);
    worker.finish();
    record(1, 1).wantedDetail = RegionDetail::Near;
    update(true);
    EXPECT_FALSE(record(1, 1).isBaking);
}

TEST_F(RegionCacheTest, AQueuedBakeUsesTheMaskAsItWasWhenTheBakeStarted)
{
    addLevel(1000.0f);
    // A mask cell of 1 keeps foliage out and 0 lets it grow. The bake starts with all cells at 1
    // and must end without foliage; a job reading the mask only when it runs would see the zeros
    // and grow some.
    for (uint8_t& cell : world.foliageMask)
        cell = 1;
    record(1, 1).wantedDetail = RegionDetail::Near;
    update(true);
    // The world rebuilds its mask while the bake waits.
    for (uint8_t& cell : world.foliageMask)
        cell = 0;
    worker.finish();
    record(1, 1).wantedDetail = RegionDetail::Near;
    update(true);
    EXPECT_TRUE(record(1, 1).terrain);
    EXPECT_FALSE(record(1, 1).foliage);
}

TEST_F(RegionCacheTest, SynchronousBakesRunBesideQueuedOnesOfTheSameLevel)
{
    addLevel(1000.0f);
    // The thread runs from the start here, so queued jobs can bake on it while the synchronous
    // updates below bake with the same level's baker on this thread.
    worker.start();
    for (int32_t i = 0; i < 5; ++i) {
        updateAll(RegionDetail::Near, true);
        updateAll(RegionDetail::Near, false);
    }
    worker.finish();
    // Finished jobs reach their records only through an update, so one more is needed after the
    // worker is done.
    updateAll(RegionDetail::Near, false);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 3; ++x) {
            SCOPED_TRACE(testing::Message() << x << ", " << y);
            EXPECT_FALSE(record(x, y).isBaking);
            EXPECT_EQ(record(x, y).currentDetail, RegionDetail::Near);
            EXPECT_TRUE(record(x, y).terrain);
            EXPECT_TRUE(record(x, y).foliage);
        }
}

} // namespace
