// Terrain regions over a small heightfield: height ranges, heights, normals and biomes, the wanted
// detail of each region, culling, the draw lists nearest first and the minimap mesh.
#include "renderer/Terrain.h"

#include "data/Mesh.h"
#include "engine/app/BackgroundJobQueue.h"
#include "engine/core/Exception.h"
#include "engine/render/Camera.h"
#include "engine/render/Geometry.h"
#include "engine/render/Texture.h"
#include "game/GameConfig.h"
#include "renderer/RegionRenderDataCache.h"
#include "renderer/TerrainParams.h"
#include "renderer/TileBaker.h"
#include "support/CaptureSupport.h"
#include "world/WorldParams.h"
#include "worldgen/BiomeParams.h"
#include "worldgen/BiomeTable.h"
#include "worldgen/Grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

void PrintTo(const RegionId& region, std::ostream* out) { *out << "(" << region.x << ", " << region.y << ")"; }

namespace {

// Geometry that only says which region it belongs to.
class RegionGeometry : public kj::GeometryBase {
public:
    explicit RegionGeometry(RegionId region_) : region(region_) {}
    const kj::RTTITypeClass* getType() const override { return kj::typeOf<RegionId>(); }
    RegionId region;
};

kj::SharedPtr<kj::GeometryBase> geometryOf(int32_t x, int32_t y)
{
    return kj::SharedPtr<kj::GeometryBase>(new RegionGeometry(RegionId{x, y}));
}

std::vector<RegionId> regionsOf(const kj::Array<kj::GeometryBase*>& list)
{
    std::vector<RegionId> regions;
    for (kj::GeometryBase* geometry : list)
        regions.push_back(static_cast<RegionGeometry*>(geometry)->region);
    return regions;
}

std::vector<RegionId> regionsOf(const kj::Array<RegionId>& list) { return std::vector<RegionId>(list.begin(), list.end()); }

kj::Vector3<float> unit(float x, float y, float z)
{
    const float length = std::sqrt(x * x + y * y + z * z);
    return {x / length, y / length, z / length};
}

void expectNear(const kj::Vector3<float>& actual, const kj::Vector3<float>& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

} // namespace

// A 28 x 14 world of 2-unit cells (14 x 7 cells, height scale 16: 8 cells) in regions of 4 x 3
// cells: 4 columns and 3 rows, the last column 2 cells wide and the last row 1 cell high. Raw
// height 0.04 x + 0.05 y, with one spike of 1.5 at cell (0, 6). Cells left of column 7 are grass,
// the rest rock; cell (0, 0) is transparent, (1, 1) has no biome, (3, 3) an id outside the
// table and (13, 6) the none id.
class TerrainTest : public testing::Test {
protected:
    TerrainTest() : heights(14, 7), biomeIds(14, 7)
    {
        worldParams.regionSize = {4, 3};
        worldParams.tileScale = 2.0f;
        for (int32_t y = 0; y < 7; ++y)
            for (int32_t x = 0; x < 14; ++x)
                heights.at(x, y) = 0.04f * float(x) + 0.05f * float(y);
        heights.at(0, 6) = 1.5f;

        BiomeParams biomes;
        GenBiome& grass = biomes.biomes.emplace();
        grass.name = "Grass";
        grass.minimapColor = kj::RGBA(40, 200, 60, 255);
        GenBiome& rock = biomes.biomes.emplace();
        rock.name = "Rock";
        rock.minimapColor = kj::RGBA(120, 110, 100, 255);
        table = kj::SharedPtr<BiomeTable>(BiomeTable::create(biomes).detach());
        grassId = table->findBiomeId("Grass");
        rockId = table->findBiomeId("Rock");
        for (int32_t y = 0; y < 7; ++y)
            for (int32_t x = 0; x < 14; ++x)
                biomeIds.cells()[y * 14 + x] = x < 7 ? grassId : rockId;
        biomeIds.cells()[0] = BiomeTable::kTransparentId;
        biomeIds.cells()[1 * 14 + 1] = 0;
        biomeIds.cells()[3 * 14 + 3] = 0x1234;
        biomeIds.cells()[6 * 14 + 13] = BiomeTable::kNoBiome;
    }

    Terrain& terrain()
    {
        if (!m_terrain)
            m_terrain = std::make_unique<Terrain>(kj::Vector3<float>{28.0f, 14.0f, 16.0f}, worldParams, graphics,
                                                  heights, biomeIds, table, terrainParams, &jobs);
        return *m_terrain;
    }

    RegionRenderData& record(int32_t x, int32_t y)
    {
        RegionRenderData* found = terrain().getRenderDataCache().find(RegionId{x, y});
        EXPECT_NE(found, nullptr);
        return *found;
    }

    // World height of a region's top.
    float topOf(int32_t x, int32_t y) { return terrain().getRegionHeightRange(x, y).y * 16.0f; }

    // Every region holds ground and foliage, except those listed.
    void giveEveryRegionGeometry(std::initializer_list<RegionId> without = {})
    {
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 4; ++x) {
                RegionRenderData& r = record(x, y);
                r.terrain = geometryOf(x, y);
                r.foliage = geometryOf(x, y);
                r.currentDetail = RegionDetail::Near;
            }
        for (const RegionId& region : without) {
            record(region.x, region.y).terrain.reset();
            record(region.x, region.y).foliage.reset();
        }
    }

    WorldParams worldParams;
    GraphicsConfig graphics;
    GameConfig config;
    FloatGrid heights;
    Grid16 biomeIds;
    kj::SharedPtr<BiomeTable> table;
    uint16_t grassId = 0;
    uint16_t rockId = 0;
    TerrainParams terrainParams;
    BackgroundJobQueue jobs;
    kj::Array<uint8_t> foliageMask;

private:
    std::unique_ptr<Terrain> m_terrain;
};

TEST_F(TerrainTest, RegionHeightRangesCoverTheirCellsAndABorderOfOne)
{
    EXPECT_EQ(terrain().getRegionsX(), 4);
    EXPECT_EQ(terrain().getRegionsY(), 3);
    EXPECT_EQ(terrain().getRenderDataCache().regionCount(), 12);
    struct Case {
        int32_t x, y;
        float lowest, highest;
    };
    const Case cases[] = {
        {0, 0, 0.0f, 0.31f},  // border cells outside the heightfield read -1, clamped to 0
        {1, 1, 0.22f, 0.62f}, // inside: cells 3..8 by 2..6
        {2, 1, 0.38f, 0.78f},
        {3, 1, 0.0f, 0.82f},  // the narrow last column: cells 11..14
        {1, 2, 0.0f, 0.62f},  // the low last row: cells 5..7
        {3, 2, 0.0f, 0.82f},
        {0, 1, 0.0f, 1.0f},   // the spike, clamped to 1
        {0, 2, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        const kj::Vector2<float>& range = terrain().getRegionHeightRange(c.x, c.y);
        EXPECT_NEAR(range.x, c.lowest, 1e-6f) << c.x << ", " << c.y;
        EXPECT_NEAR(range.y, c.highest, 1e-6f) << c.x << ", " << c.y;
    }
}

TEST_F(TerrainTest, HeightsAndNormalsInsideOnTheEdgesAndOutside)
{
    const kj::Vector3<float> slope = unit(-0.32f, -0.4f, 1.0f); // (h00 - h10, h00 - h01) * 8 cells
    struct Case {
        float x, y;
        float height;
        kj::Vector3<float> normal;
    };
    const Case cases[] = {
        {4.0f, 6.0f, 0.23f * 16.0f, slope},                       // cell (2, 3) itself
        {5.0f, 7.0f, 0.275f * 16.0f, slope},                      // between four cells
        {-10.0f, -3.0f, 0.0f, slope},                             // before the grid: cell (0, 0)
        {100.0f, 6.0f, 0.67f * 16.0f, unit(0.0f, -0.4f, 1.0f)},   // past the far x edge
        {8.0f, 100.0f, 0.46f * 16.0f, unit(-0.32f, 0.0f, 1.0f)},  // past the far y edge
        {27.0f, 13.0f, 0.82f * 16.0f, kj::Vector3<float>{0.0f, 0.0f, 1.0f}}, // the last cell
        {1e30f, -1e30f, 0.52f * 16.0f, unit(0.0f, -0.4f, 1.0f)},  // far outside
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        kj::Vector3<float> normal{9.0f, 9.0f, 9.0f};
        EXPECT_NEAR(terrain().getHeight(c.x, c.y, normal), c.height, 1e-4f);
        expectNear(normal, c.normal);
    }
}

TEST_F(TerrainTest, CellHeightsAndNormalsByEdgeMode)
{
    struct Case {
        int32_t x, y;
        Terrain::EdgeMode mode;
        float height;
    };
    const Case cases[] = {
        {3, 2, Terrain::Border, 0.22f}, {3, 2, Terrain::Clamp, 0.22f},  {-1, 0, Terrain::Border, -1.0f},
        {14, 0, Terrain::Border, -1.0f}, {0, 7, Terrain::Border, -1.0f}, {0, -1, Terrain::Border, -1.0f},
        {-5, 2, Terrain::Clamp, 0.1f},  {20, 10, Terrain::Clamp, 0.82f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(terrain().getCellHeight(c.x, c.y, c.mode), c.height, 1e-6f) << c.x << ", " << c.y << " mode " << c.mode;

    kjtest::StderrCapture capture;
    EXPECT_EQ(terrain().getCellHeight(3, 2, Terrain::EdgeMode(7)), -1.0f);
    EXPECT_EQ(capture.take(), "Not implemented!\n");

    // From the left and lower neighbours, in cells; a missing neighbour reads -1.
    expectNear(terrain().getCellNormal(5, 3), unit(-0.32f, -0.4f, 1.0f));
    expectNear(terrain().getCellNormal(0, 3), unit(-8.0f - 1.2f, -0.4f, 1.0f));
    expectNear(terrain().getCellNormal(5, 0), unit(-0.32f, -8.0f - 1.6f, 1.0f));
}

TEST_F(TerrainTest, BiomesUnderWorldPositions)
{
    struct Case {
        float x, y;
        int32_t id;
    };
    const Case cases[] = {
        {5.0f, 3.0f, grassId},    {15.0f, 3.0f, rockId},     {-1.0f, 0.0f, 0},  // truncation towards 0
        {-2.5f, 0.0f, -1},        {28.0f, 0.0f, -1},         {0.0f, 14.0f, -1},
        {27.9f, 13.9f, 0xFFFF},   {-1e30f, 1e30f, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(terrain().getBiomeId(c.x, c.y), c.id) << c.x << ", " << c.y;

    const GenBiome* grass = terrain().findBiome(int16_t(grassId));
    ASSERT_NE(grass, nullptr);
    EXPECT_STREQ(grass->name.cStr(), "Grass");
    const GenBiome* rock = terrain().findBiome(int16_t(rockId));
    ASSERT_NE(rock, nullptr);
    EXPECT_STREQ(rock->name.cStr(), "Rock");
    EXPECT_EQ(terrain().findBiome(0x1234), nullptr);
}

TEST_F(TerrainTest, UpdateKeepsNearFoliageDropsItFarAndEverythingBeyondOrUnderWater)
{
    giveEveryRegionGeometry();
    // View on region (0, 0); its top is the water level, so it is not wanted at all.
    const float waterLevel = topOf(0, 0);
    terrain().update(config, {4.0f, 3.0f}, waterLevel, 0.0f, 12.0f, foliageMask, true);

    struct Case {
        int32_t x, y;
        RegionDetail detail;
    };
    const Case cases[] = {
        {0, 0, RegionDetail::Unloaded}, // under water although the view is on it
        {0, 1, RegionDetail::Near},     // centre 6 away, radius 11.3 (its spike)
        {1, 0, RegionDetail::Far},      // centre 8 away, radius 5.66
        {1, 1, RegionDetail::Far},
        {2, 0, RegionDetail::Far},      // centre 16 away: within 7.13 + 12
        {3, 2, RegionDetail::Unloaded}, // centre 26.8 away
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        const RegionRenderData& r = record(c.x, c.y);
        EXPECT_EQ(r.currentDetail, c.detail);
        EXPECT_EQ(bool(r.terrain), c.detail != RegionDetail::Unloaded);
        EXPECT_EQ(bool(r.foliage), c.detail == RegionDetail::Near);
        EXPECT_EQ(r.wantedDetail, RegionDetail::Unloaded);
    }
}

TEST_F(TerrainTest, UpdateChoosesTheNearestLevelTheLaterOfEqualOnesAndKeepsItOutOfReach)
{
    for (float maxDistance : {10.0f, 10.0f, 25.0f})
        terrainParams.levelsOfDetail.emplace().maxDistance = maxDistance;
    RegionRenderDataCache& cache = terrain().getRenderDataCache();
    ASSERT_EQ(cache.levelCount(), 3);
    EXPECT_EQ(cache.levelBaker(0)->getTileSize(), 4);

    // Regions of 8 x 6 world units; the view stands on the centre of region (0, 0).
    terrain().update(config, {4.0f, 3.0f}, -100.0f, 100.0f, 1000.0f, foliageMask, true);
    EXPECT_EQ(record(0, 0).wantedBaker, cache.levelBaker(1)); // 0 away
    EXPECT_EQ(record(2, 0).wantedBaker, cache.levelBaker(2)); // 16 away
    EXPECT_EQ(record(3, 2).wantedBaker, nullptr);             // 26.8 away: none reaches

    terrain().update(config, {1000.0f, 1000.0f}, -100.0f, 100.0f, 1000.0f, foliageMask, true);
    EXPECT_EQ(record(0, 0).wantedBaker, cache.levelBaker(1));
    EXPECT_EQ(record(2, 0).wantedBaker, cache.levelBaker(2));

    cache.invalidateAll();
    EXPECT_TRUE(record(3, 2).isDirty);
}

TEST_F(TerrainTest, CullingKeepsRegionsWithGeometryInsideEveryPlaneInRegionOrder)
{
    giveEveryRegionGeometry({RegionId{2, 1}});
    record(3, 0).terrain.reset(); // foliage alone still counts
    const kj::Vector4<float> open{0.0f, 0.0f, 0.0f, 1.0f};
    const kj::Vector4<float> beyondX10{1.0f, 0.0f, 0.0f, -10.0f};
    const kj::Vector4<float> belowZ5{0.0f, 0.0f, -1.0f, 5.0f};
    struct Case {
        const char* what;
        kj::Vector4<float> plane;
        float minimumHeight;
        std::vector<RegionId> visible;
    };
    const float top00 = topOf(0, 0);
    const Case cases[] = {
        {"x >= 10", beyondX10, -1000.0f, {{1, 0}, {2, 0}, {3, 0}, {1, 1}, {3, 1}, {1, 2}, {2, 2}, {3, 2}}},
        {"x >= 10 above 13", beyondX10, 13.0f, {{3, 1}, {3, 2}}},
        {"z <= 5", belowZ5, -1000.0f,
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}, {1, 1}, {3, 1}, {0, 2}, {1, 2}, {2, 2}, {3, 2}}},
        {"z <= 5 with the bottoms raised to 6", belowZ5, 6.0f, {}},
        {"a minimum at a region's top keeps it", open, top00,
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}, {1, 1}, {3, 1}, {0, 2}, {1, 2}, {2, 2}, {3, 2}}},
        {"a minimum above it drops it", open, std::nextafter(top00, 1000.0f),
         {{1, 0}, {2, 0}, {3, 0}, {0, 1}, {1, 1}, {3, 1}, {0, 2}, {1, 2}, {2, 2}, {3, 2}}},
    };
    for (const Case& c : cases) {
        const kj::Vector4<float> planes[6] = {open, open, c.plane, open, open, open};
        terrain().cullRegions(planes, c.minimumHeight);
        EXPECT_EQ(regionsOf(terrain().getVisibleRegions()), c.visible) << c.what;
    }
}

namespace {

// Looks along +x from x = -100 at height z through an orthographic box of the given half sizes
// from near to far (the far plane at x = far - 100).
OrthographicCamera sideCamera(float y, float z, float halfWidth, float halfHeight, float nearPlane, float farPlane)
{
    OrthographicCamera camera;
    camera.position = {-100.0f, y, z};
    camera.target = {0.0f, y, z};
    camera.setOrthographic(-halfWidth, halfWidth, -halfHeight, halfHeight, nearPlane, farPlane);
    return camera;
}

} // namespace

TEST_F(TerrainTest, RenderListsComeNearestFirstWithinTheFrustumWithoutItsNearPlane)
{
    giveEveryRegionGeometry();
    const kj::Vector4<float> open{0.0f, 0.0f, 0.0f, 1.0f};
    const kj::Vector4<float> planes[6] = {open, open, open, open, open, open};
    terrain().cullRegions(planes, -1000.0f);
    ASSERT_EQ(terrain().getVisibleRegions().count(), 12);

    // The far plane at x = 12 leaves columns 0 and 1; the near plane at x = 9 would drop column 0.
    const OrthographicCamera camera = sideCamera(9.0f, 5.0f, 1000.0f, 1000.0f, 109.0f, 112.0f);
    kj::SubTexture2D water(nullptr, "Textures/Water-01", 1, 1, {});
    TerrainRenderLists lists;
    terrain().collectRenderLists(camera, lists, true, water);
    const std::vector<RegionId> nearestFirst = {{0, 1}, {0, 0}, {0, 2}, {1, 1}, {1, 2}, {1, 0}};
    EXPECT_EQ(regionsOf(lists.terrain), nearestFirst);
    EXPECT_EQ(regionsOf(lists.foliage), nearestFirst);
    EXPECT_EQ(lists.invTileScale, 0.5f);

    // Appended to what the lists hold; unsorted they keep the region order.
    terrain().collectRenderLists(camera, lists, false, water);
    std::vector<RegionId> twice = nearestFirst;
    for (const RegionId& region : std::vector<RegionId>{{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}})
        twice.push_back(region);
    EXPECT_EQ(regionsOf(lists.terrain), twice);

    // Interior water: foliage but no ground.
    kj::SubTexture2D interior(nullptr, "Textures/Water-Interior-01.dds", 1, 1, {});
    TerrainRenderLists inside;
    terrain().collectRenderLists(camera, inside, true, interior);
    EXPECT_TRUE(inside.terrain.isEmpty());
    EXPECT_EQ(regionsOf(inside.foliage), nearestFirst);
}

TEST_F(TerrainTest, FoliageWhollyBeyondTheFoliageRenderDistanceIsLeftOutOfTheLists)
{
    giveEveryRegionGeometry();
    const kj::Vector4<float> open{0.0f, 0.0f, 0.0f, 1.0f};
    const kj::Vector4<float> planes[6] = {open, open, open, open, open, open};
    // Regions are 8 by 6; the eye at (-1, 9) is 1 short of column 0 and 9 short of column 1.
    OrthographicCamera camera;
    camera.position = {-1.0f, 9.0f, 5.0f};
    camera.target = {0.0f, 9.0f, 5.0f};
    camera.setOrthographic(-1000.0f, 1000.0f, -1000.0f, 1000.0f, 0.1f, 1000.0f);
    kj::SubTexture2D water(nullptr, "Textures/Water-01", 1, 1, {});
    struct Case {
        float distance;
        std::vector<RegionId> foliage;
    };
    // Within the distance plus the sway margin of 5: 3 reaches column 0 only, 4 just reaches the
    // nearest region of column 1 too, 0 has no limit.
    std::vector<RegionId> every;
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x)
            every.push_back({x, y});
    const Case cases[] = {{3.0f, {{0, 0}, {0, 1}, {0, 2}}}, {4.0f, {{0, 0}, {0, 1}, {1, 1}, {0, 2}}}, {0.0f, every}};
    for (const Case& c : cases) {
        terrain().update(config, {-1.0f, 9.0f}, -100.0f, c.distance, 1000.0f, foliageMask, true);
        giveEveryRegionGeometry();
        terrain().cullRegions(planes, -1000.0f);
        TerrainRenderLists lists;
        terrain().collectRenderLists(camera, lists, false, water);
        EXPECT_EQ(lists.terrain.count(), 12) << c.distance;
        EXPECT_EQ(regionsOf(lists.foliage), c.foliage) << c.distance;
    }
}

// Foliage baked in squares draws the run from the first to the last square in reach and in view,
// each square's box widened by the sway margin of 5 in x and y; a region with none draws none.
TEST_F(TerrainTest, FoliageInSquaresDrawsTheRunOfTheSquaresInReachAndInView)
{
    giveEveryRegionGeometry();
    auto chunk = [](int32_t first, float x) {
        return FoliageChunk{first, 30, {x, 8.0f, 2.0f}, {x + 1.0f, 10.0f, 3.0f}};
    };
    // From the eye at (-1, 9, 5) the boxes widened by 5 lie about 16, 2, 6.3 and 36 away; by the
    // sway of a wind of 20 along x (1.02 in x, 0.01 in y) 20.1, 2.8, 10.2 and 40.
    for (float x : {20.0f, 2.0f, 10.0f, 40.0f})
        record(0, 1).foliageChunks.append(chunk(record(0, 1).foliageChunks.count() * 30, x));
    const kj::Vector4<float> open{0.0f, 0.0f, 0.0f, 1.0f};
    const kj::Vector4<float> planes[6] = {open, open, open, open, open, open};
    kj::SubTexture2D water(nullptr, "Textures/Water-01", 1, 1, {});
    const kj::Vector3<float> wind{20.0f, 0.0f, 3.0f};
    struct Case {
        float distance;
        float farPlane;             // of the camera at x = -1: x = far - 1
        kj::Vector2<int32_t> range; // of region (0, 1); (-1, -1): not drawn
        const kj::Vector3<float>* wind = nullptr;
    };
    const Case cases[] = {
        {3.0f, 1000.0f, {30, 30}},
        {7.0f, 1000.0f, {30, 60}},
        {20.0f, 1000.0f, {0, 90}},
        {7.0f, 1000.0f, {30, 30}, &wind},
        {20.0f, 1000.0f, {30, 60}, &wind},
        // The far plane at x = 10 cuts the squares beyond it.
        {0.0f, 11.0f, {30, 60}},
        // None in reach: the region draws no foliage, its neighbours in reach draw theirs whole.
        {1.0f, 1000.0f, {-1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.distance << (c.wind ? " in the wind" : ""));
        terrain().update(config, {-1.0f, 9.0f}, -100.0f, c.distance, 1000.0f, foliageMask, true);
        giveEveryRegionGeometry();
        terrain().cullRegions(planes, -1000.0f);
        OrthographicCamera camera;
        camera.position = {-1.0f, 9.0f, 5.0f};
        camera.target = {0.0f, 9.0f, 5.0f};
        camera.setOrthographic(-1000.0f, 1000.0f, -1000.0f, 1000.0f, 0.1f, c.farPlane);
        TerrainRenderLists lists;
        terrain().collectRenderLists(camera, lists, false, water, c.wind);
        ASSERT_EQ(lists.foliageRanges.count(), lists.foliage.count());
        ASSERT_GE(lists.foliage.count(), 2);
        bool drawn = false;
        for (int32_t i = 0; i < lists.foliage.count(); ++i) {
            const bool squares = lists.foliage[i] == record(0, 1).foliage.get();
            drawn |= squares;
            const kj::Vector2<int32_t> expected = squares ? c.range : kj::Vector2<int32_t>{-1, -1};
            EXPECT_EQ(lists.foliageRanges[i], expected) << i;
        }
        EXPECT_EQ(drawn, c.range.x >= 0);
    }
}

TEST_F(TerrainTest, MinimumHeightInFrustumIsTheLowestBottomInsideOrTheFrustumsLowestCorner)
{
    // Row 1 of columns 1 and 2: bottoms 0.22 * 16 and 0.38 * 16.
    EXPECT_NEAR(terrain().getMinHeightInFrustum(sideCamera(9.0f, 5.0f, 1.0f, 1000.0f, 108.5f, 120.0f)), 0.22f * 16.0f,
                1e-4f);
    // High above every region: nothing inside.
    EXPECT_NEAR(terrain().getMinHeightInFrustum(sideCamera(9.0f, 500.0f, 1.0f, 1.0f, 108.5f, 120.0f)), 499.0f, 1e-3f);
}

TEST_F(TerrainTest, MinimapMeshColoursCellsByBiomeAndHeightInsideItsBorderRing)
{
    Mesh mesh;
    mesh.positions.append({1.0f, 2.0f, 3.0f});
    terrain().buildMinimapMesh(mesh, {0, 0, 4, 4}, {0.1f, 0.2f, 2.0f, 3.0f}, 0);
    EXPECT_TRUE(mesh.positions.isEmpty() && mesh.indices.isEmpty());

    terrain().buildMinimapMesh(mesh, {0, 0, 4, 4}, {0.1f, 0.2f, 2.0f, 3.0f}, 2);
    ASSERT_EQ(mesh.positions.count(), 25);
    ASSERT_EQ(mesh.indices.count(), 96);
    ASSERT_EQ(mesh.texCoords.count(), 25);
    ASSERT_EQ(mesh.colors.count(), 25);
    // The first two quads: diagonals alternate.
    const std::vector<uint32_t> firstQuads = {0, 1, 6, 0, 6, 5, 1, 2, 6, 2, 7, 6};
    EXPECT_EQ(std::vector<uint32_t>(mesh.indices.begin(), mesh.indices.begin() + 12), firstQuads);

    for (int32_t i = 0; i < 5; ++i)
        for (int32_t j = 0; j < 5; ++j) {
            const int32_t v = i * 5 + j;
            SCOPED_TRACE(testing::Message() << "vertex " << i << ", " << j);
            EXPECT_FLOAT_EQ(mesh.positions[v].x, float(j));
            EXPECT_FLOAT_EQ(mesh.positions[v].y, float(i));
            const bool ring = i == 0 || j == 0 || i == 4 || j == 4;
            const bool noBiome = i == 1 && j == 1;
            if (ring || noBiome) {
                EXPECT_EQ(mesh.positions[v].z, 0.0f);
                EXPECT_EQ(mesh.colors[v].a, 0.0f);
                EXPECT_EQ(mesh.texCoords[v].x, 0.0f);
                continue;
            }
            const float g = 0.04f * float(j) + 0.05f * float(i);
            EXPECT_NEAR(mesh.positions[v].z, g * 16.0f, 1e-5f);
            EXPECT_NEAR(mesh.texCoords[v].x, float(j) / 4.0f * 2.0f + 0.1f, 1e-6f);
            EXPECT_NEAR(mesh.texCoords[v].y, float(i) / 4.0f * 3.0f + 0.2f, 1e-6f);
            const float k = (1.0f - g) * 0.9f + 0.1f;
            const bool unknown = i == 3 && j == 3;
            const kj::RGBA expected = unknown ? kj::RGBA(255, 0, 255, 255) : kj::RGBA(40, 200, 60, 255);
            EXPECT_NEAR(mesh.colors[v].r, float(expected.r) / 255.0f * k, 1e-6f);
            EXPECT_NEAR(mesh.colors[v].g, float(expected.g) / 255.0f * k, 1e-6f);
            EXPECT_NEAR(mesh.colors[v].b, float(expected.b) / 255.0f * k, 1e-6f);
            EXPECT_EQ(mesh.colors[v].a, 1.0f);
        }
}

TEST_F(TerrainTest, WorldSettingsWithoutAGridAreRefused)
{
    struct Case {
        kj::Vector2<int32_t> regionSize;
        float tileScale;
        kj::Vector3<float> worldSize;
        const char* message;
    };
    const Case cases[] = {
        {{4, 3}, 0.0f, {28.0f, 14.0f, 16.0f}, "Terrain: regions of 4 x 3 cells of 0 world units have no area"},
        {{4, 3}, -2.0f, {28.0f, 14.0f, 16.0f}, "Terrain: regions of 4 x 3 cells of -2 world units have no area"},
        {{4, 3}, INFINITY, {28.0f, 14.0f, 16.0f}, "Terrain: regions of 4 x 3 cells of inf world units have no area"},
        {{0, 3}, 2.0f, {28.0f, 14.0f, 16.0f}, "Terrain: regions of 0 x 3 cells of 2 world units have no area"},
        {{4, -1}, 2.0f, {28.0f, 14.0f, 16.0f}, "Terrain: regions of 4 x -1 cells of 2 world units have no area"},
        {{4, 3}, 2.0f, {NAN, 14.0f, 16.0f}, "Terrain: a world of nan x 14 x 16 world units in cells of 2 is out of range"},
        {{4, 3}, 2.0f, {28.0f, -1.0f, 16.0f}, "Terrain: a world of 28 x -1 x 16 world units in cells of 2 is out of range"},
        {{4, 3}, 2.0f, {28.0f, 14.0f, 1e30f},
         "Terrain: a world of 28 x 14 x 1e+30 world units in cells of 2 is out of range"},
        {{1, 1}, 1.0f, {200.0f, 200.0f, 16.0f}, "Terrain: 200 x 200 regions are more than 32768"},
    };
    for (const Case& c : cases) {
        WorldParams params;
        params.regionSize = c.regionSize;
        params.tileScale = c.tileScale;
        std::string message = "<no exception>";
        try {
            Terrain refused(c.worldSize, params, graphics, heights, biomeIds, table, terrainParams, &jobs);
        } catch (const kj::Exception& e) {
            message = e.what();
        }
        EXPECT_EQ(message, c.message);
    }
}

namespace {

// A 128 x 128 world of unit cells (height scale 16) in regions of 8 cells, every region's tile
// baked at the one level: flat ground at 4, a ridge at 8 over cells x 48 to 52, and a tower at
// 16 inside region (9, 8). The eye stands 1 above the ground at (36, 62.5), looking along +x.
class TerrainHorizonTest : public testing::Test {
protected:
    TerrainHorizonTest() : heights(129, 129), biomeIds(129, 129)
    {
        worldParams.regionSize = {8, 8};
        worldParams.tileScale = 1.0f;
        for (int32_t y = 0; y < 129; ++y)
            for (int32_t x = 0; x < 129; ++x)
                heights.at(x, y) = x >= 48 && x <= 52 ? 0.5f : 0.25f;
        for (int32_t y = 66; y <= 70; ++y)
            for (int32_t x = 74; x <= 78; ++x)
                heights.at(x, y) = 1.0f;
        terrainParams.levelsOfDetail.emplace().maxDistance = 1000.0f;
        build();
    }

    // A terrain over the heights as they are, the eye in its place.
    void build()
    {
        const kj::Vector3<float> size{128.0f, 128.0f, 16.0f};
        terrain = std::make_unique<Terrain>(size, worldParams, graphics, heights, biomeIds, table,
                                            terrainParams, &jobs);
        RegionRenderDataCache& cache = terrain->getRenderDataCache();
        for (int32_t y = 0; y < terrain->getRegionsY(); ++y)
            for (int32_t x = 0; x < terrain->getRegionsX(); ++x) {
                RegionRenderData& r = *cache.find(RegionId{x, y});
                r.terrain = geometryOf(x, y);
                r.currentBaker = cache.levelBaker(0);
                r.currentDetail = RegionDetail::Far;
            }
        camera.position = {36.0f, 62.5f, 5.0f};
        camera.target = {37.0f, 62.5f, 5.0f};
        camera.up = {0.0f, 0.0f, 1.0f};
        camera.setPerspective(0, 0, 160, 90, 0.1f, 500.0f, 60.0f);
        camera.updateView();
    }

    // The ground drawn, nearest first.
    std::vector<RegionId> drawn(bool sortFrontToBack = true, const Camera* view = nullptr)
    {
        const kj::Vector4<float> open{0.0f, 0.0f, 0.0f, 1.0f};
        const kj::Vector4<float> planes[6] = {open, open, open, open, open, open};
        terrain->cullRegions(planes, -1000.0f);
        kj::SubTexture2D water(nullptr, "Textures/Water-01", 1, 1, {});
        TerrainRenderLists lists;
        terrain->collectRenderLists(view ? *view : camera, lists, sortFrontToBack, water);
        std::vector<RegionId> regions = regionsOf(lists.terrain);
        std::sort(regions.begin(), regions.end(), [](const RegionId& a, const RegionId& b) {
            return a.x != b.x ? a.x < b.x : a.y < b.y;
        });
        return regions;
    }

    static bool holds(const std::vector<RegionId>& regions, RegionId region)
    {
        return std::find(regions.begin(), regions.end(), region) != regions.end();
    }

    WorldParams worldParams;
    GraphicsConfig graphics;
    FloatGrid heights;
    Grid16 biomeIds;
    kj::SharedPtr<BiomeTable> table;
    TerrainParams terrainParams;
    BackgroundJobQueue jobs;
    std::unique_ptr<Terrain> terrain;
    PerspectiveCamera camera;
};

} // namespace

// Behind the ridge the low ground is left out, the tower above it and everything up to the
// ridge stay; without a proof (the view from the side, an orthographic lens, the ridge's tile
// missing or holed by the clip height, the eye in the ground) every tile in view is drawn. A
// still view keeps its proof until one of those comes about under it.
TEST_F(TerrainHorizonTest, TilesHiddenBehindTheGroundNearTheEyeAreLeftOut)
{
    const std::vector<RegionId> all = drawn(false);
    const std::vector<RegionId> front = drawn();
    EXPECT_LT(front.size(), all.size());
    EXPECT_FALSE(holds(front, {10, 7}));
    EXPECT_FALSE(holds(front, {14, 8}));
    EXPECT_TRUE(holds(front, {9, 8})) << "the tower";
    for (const RegionId& region : all)
        EXPECT_TRUE(region.x > 6 || holds(front, region)) << region.x << ", " << region.y;
    for (const RegionId& region : front)
        EXPECT_TRUE(holds(all, region));

    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"the ridge's tile missing",
         [&] { terrain->getRenderDataCache().find({6, 8})->terrain.reset(); }},
        {"the ridge's tile at another level",
         [&] { terrain->getRenderDataCache().find({6, 7})->currentBaker = nullptr; }},
        // A cell at the clip height (0) drops its triangles from a tile near the eye.
        {"a tile holed", [&] { heights.at(44, 66) = 0.0f; build(); }},
        {"the eye in the ground", [&] {
             camera.position.z = camera.target.z = 4.05f;
             camera.updateView();
         }},
    };
    // A view that stays still keeps its proof frame after frame, until what it rests on changes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        build();
        EXPECT_EQ(drawn(), front);
        EXPECT_EQ(drawn(), front) << "the same view again";
        c.change();
        const std::vector<RegionId> kept = drawn();
        EXPECT_EQ(kept, drawn(false));
        EXPECT_TRUE(holds(kept, {10, 7}));
        EXPECT_EQ(drawn(), kept);
        heights.at(44, 66) = 0.25f;
    }
    build();
    EXPECT_EQ(drawn(), front);
    camera.position.z = camera.target.z = 4.05f;
    camera.updateView();
    EXPECT_EQ(drawn(), drawn(false));
    camera.position.z = camera.target.z = 5.0f;
    camera.updateView();
    EXPECT_EQ(drawn(), front) << "the eye back in its place";

    // Rays that do not leave the eye prove nothing.
    build();
    OrthographicCamera side;
    side.position = camera.position;
    side.target = camera.target;
    side.up = camera.up;
    side.setOrthographic(-50.0f, 50.0f, -20.0f, 20.0f, 0.1f, 500.0f);
    side.updateView();
    EXPECT_EQ(drawn(true, &side), drawn(false, &side));
}

// The benchmarks' switch to weigh the culling in one run: views drawn nearest first take it in
// turns; views drawn in any order (the shadows') take no turn.
TEST_F(TerrainHorizonTest, TheCullingTakenInTurnsAlternatesTheViewsDrawnNearestFirst)
{
    const std::vector<RegionId> front = drawn();
    const std::vector<RegionId> all = drawn(false);
    ASSERT_LT(front.size(), all.size());
    setenv("TREVINOR_NO_FINE_CULLING", "alternate", 1);
    build();
    unsetenv("TREVINOR_NO_FINE_CULLING");
    EXPECT_EQ(drawn(), front);
    EXPECT_TRUE(Terrain::wasLastViewFinelyCulled());
    EXPECT_EQ(drawn(false), all);
    EXPECT_TRUE(Terrain::wasLastViewFinelyCulled()) << "a shadow view";
    EXPECT_EQ(drawn(), all);
    EXPECT_FALSE(Terrain::wasLastViewFinelyCulled());
    EXPECT_EQ(drawn(), front);
    EXPECT_TRUE(Terrain::wasLastViewFinelyCulled());
    camera.position.z = camera.target.z = 4.05f;
    camera.updateView();
    EXPECT_EQ(drawn(), all);
    EXPECT_EQ(drawn(), all) << "the eye in the ground proves nothing";
    build();
    EXPECT_EQ(drawn(), front) << "without the switch";
    EXPECT_EQ(drawn(), front);
}

// Regions from a column on baked at the coarse level (every 4th cell): past the seam where the
// two levels meet the ground behind the ridge is left out as well. A notch in the fine tile's
// edge at the seam, under the coarse edge's straight line, lets rays slip under a plateau there
// to the low ground beyond, which stays.
TEST_F(TerrainHorizonTest, TilesPastASeamBetweenLevelsAreLeftOutWhereNoRaySlipsThrough)
{
    TerrainLodParams& coarse = terrainParams.levelsOfDetail.emplace();
    coarse.maxDistance = 2000.0f;
    coarse.params.lodLevel = 2;
    auto buildCoarseFrom = [&](int32_t column) {
        build();
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = column; x < 16; ++x)
                terrain->getRenderDataCache().find({x, y})->currentBaker =
                    terrain->getRenderDataCache().levelBaker(1);
    };

    buildCoarseFrom(5); // the seam at x = 40, the ridge beyond it
    const std::vector<RegionId> all = drawn(false);
    const std::vector<RegionId> front = drawn();
    EXPECT_FALSE(holds(front, {10, 7}));
    EXPECT_FALSE(holds(front, {14, 8}));
    EXPECT_TRUE(holds(front, {9, 8})) << "the tower";
    for (const RegionId& region : all)
        EXPECT_TRUE(region.x > 6 || holds(front, region)) << region.x << ", " << region.y;

    // A plateau at 8 over cells x 48 to 64, notched at the seam (x = 48) in front of the eye.
    for (int32_t y = 0; y < 129; ++y)
        for (int32_t x = 48; x <= 64; ++x)
            heights.at(x, y) = 0.5f;
    for (int32_t y = 61; y <= 63; ++y)
        heights.at(48, y) = 0.25f;
    buildCoarseFrom(6);
    const std::vector<RegionId> notched = drawn();
    EXPECT_TRUE(holds(notched, {10, 7}));
    EXPECT_TRUE(holds(notched, {12, 7}));
}

// Boxes other than the tiles (the foliage squares, meshes) are hidden behind the ground of the
// depth pass's tiles alone, drawn before them, in each direction no farther than the nearest
// region in view whose tile is not in that pass: from x = 39 the ridge's tiles are all among
// them; from x = 36 only those of rows 7 and 8 are, so a box past the ridge behind region (6, 6)
// stays while those straight ahead far enough for the proof are hidden. A box rising above the
// line over the ridge stays, and so does every box for another eye or a view without a proof.
TEST_F(TerrainHorizonTest, BoxesHiddenBehindTheGroundOfTheDepthPassTiles)
{
    // Two foliage squares behind the ridge in region (10, 7), the second rising above its line.
    RegionRenderData& record = *terrain->getRenderDataCache().find({10, 7});
    record.foliage = geometryOf(10, 7);
    record.foliageChunks.append(FoliageChunk{0, 30, {80.0f, 61.0f, 4.0f}, {81.0f, 63.0f, 5.0f}});
    record.foliageChunks.append(FoliageChunk{30, 30, {80.0f, 61.0f, 4.0f}, {81.0f, 63.0f, 30.0f}});
    const kj::Vector4<float> open{0.0f, 0.0f, 0.0f, 1.0f};
    const kj::Vector4<float> planes[6] = {open, open, open, open, open, open};
    kj::SubTexture2D water(nullptr, "Textures/Water-01", 1, 1, {});
    struct Box {
        kj::Vector3<float> lo, hi;
        bool hiddenFrom39, hiddenFrom36;
    };
    const Box boxes[] = {
        // The ridge too far from x = 36 for the box's snapshot.
        {{58.0f, 61.0f, 4.0f}, {59.0f, 63.0f, 7.0f}, true, false},
        {{90.0f, 50.0f, 4.0f}, {92.0f, 70.0f, 15.0f}, true, true},
        {{62.0f, 50.0f, 4.0f}, {63.0f, 52.0f, 7.0f}, true, false}, // behind region (6, 6)
        {{58.0f, 61.0f, 4.0f}, {59.0f, 63.0f, 12.0f}, false, false}, // above the ridge's line
        {{90.0f, 50.0f, 4.0f}, {92.0f, 70.0f, 25.0f}, false, false},
        {{42.0f, 61.0f, 4.0f}, {43.0f, 63.0f, 4.5f}, false, false}, // in front of the ridge
    };
    for (const float x : {39.0f, 36.0f}) {
        SCOPED_TRACE(x);
        camera.position.x = x;
        camera.target.x = x + 1.0f;
        camera.updateView();
        terrain->cullRegions(planes, -1000.0f);
        // The still view's second frame keeps the first's horizon; one without a proof between
        // leaves it for the next.
        for (const bool nearestFirst : {true, true, false, true}) {
            TerrainRenderLists lists;
            terrain->collectRenderLists(camera, lists, nearestFirst, water);
            for (const Box& box : boxes) {
                EXPECT_EQ(terrain->isBoxHidden(camera.position, box.lo, box.hi),
                          nearestFirst && (x == 39.0f ? box.hiddenFrom39 : box.hiddenFrom36))
                    << box.lo.x << " to " << box.hi.z;
                kj::Vector3<float> other = camera.position;
                other.y += 0.5f;
                EXPECT_FALSE(terrain->isBoxHidden(other, box.lo, box.hi));
            }
            int32_t found = 0;
            for (int32_t i = 0; i < lists.foliage.count(); ++i)
                if (lists.foliage[i] == record.foliage.get()) {
                    ++found;
                    const bool hidden = nearestFirst;
                    EXPECT_EQ(lists.foliageRanges[i], (hidden ? kj::Vector2<int32_t>{30, 30}
                                                              : kj::Vector2<int32_t>{0, 60}));
                }
            EXPECT_EQ(found, 1);
        }
    }
}

// Only rays in view make samples. In regions of 16 cells, region (4, 6) behind the ridge reaches
// out of the view to the left, where a spike in its square at x 64 to 72, y 104 to 112 rises above
// the ridge's line: the tile is left out while that square is out of view, and kept once the view
// turns towards it.
TEST_F(TerrainHorizonTest, WhatLiesOutOfViewNeedsNoProof)
{
    worldParams.regionSize = {16, 16};
    heights.at(68, 108) = 20.0f / 16.0f;
    build();
    struct Case {
        float turn; // degrees to the left of +x
        bool kept;
    };
    for (const Case& c : {Case{0.0f, false}, Case{30.0f, true}}) {
        SCOPED_TRACE(c.turn);
        const float angle = c.turn * 3.14159265f / 180.0f;
        camera.position.x = 39.0f;
        camera.target =
            camera.position + kj::Vector3<float>{std::cos(angle), std::sin(angle), 0.0f};
        camera.updateView();
        EXPECT_EQ(holds(drawn(), {4, 6}), c.kept);
        EXPECT_TRUE(holds(drawn(false), {4, 6}));
    }
}

// In regions of 16 cells a tile is also left out when each of its squares of 8 x 8 cells is
// hidden by its own heights: a spike at the far corner of the tile behind the ridge, below the
// line over the ridge, leaves it out; one above that line keeps it. The ridge's blocks are taken
// in 2 x 2 cells at the fine level: a box just past the ridge is hidden by them.
TEST_F(TerrainHorizonTest, TileSquaresAndFineBlocksTakeTheHeightsWhereTheyAre)
{
    worldParams.regionSize = {16, 16};
    camera.position.x = 39.0f;
    camera.target.x = 40.0f;
    struct Case {
        float spike; // at (79, 62) in region (4, 3)
        bool kept;
    };
    for (const Case& c : {Case{12.0f, false}, Case{20.0f, true}}) {
        SCOPED_TRACE(c.spike);
        heights.at(79, 62) = c.spike / 16.0f;
        build();
        camera.position.x = 39.0f;
        camera.target.x = 40.0f;
        camera.updateView();
        EXPECT_EQ(holds(drawn(), {4, 3}), c.kept);
        EXPECT_TRUE(holds(drawn(false), {4, 3}));
    }
    // A box past the ridge up to 9.7 (slope 0.248 at 19): the ridge hides rays up to 3 / 9, blocks
    // of 2 cells prove up to 3 / 11.1, blocks of 4 cells only up to 3 / 13.2.
    drawn();
    EXPECT_TRUE(terrain->isBoxHidden(camera.position, {58.0f, 61.0f, 4.0f}, {59.0f, 63.0f, 9.7f}));
    EXPECT_FALSE(
        terrain->isBoxHidden(camera.position, {58.0f, 61.0f, 4.0f}, {59.0f, 63.0f, 12.0f}));
}

// The rays start on the near plane: ground higher than the eye behind it (a bank at 8 from 5 to
// 10 cells behind) takes no proof away in front.
TEST_F(TerrainHorizonTest, GroundAboveTheEyeBehindItLeavesTheProofInFront)
{
    for (int32_t y = 0; y < 129; ++y)
        for (int32_t x = 26; x <= 31; ++x)
            heights.at(x, y) = 0.5f;
    build();
    const std::vector<RegionId> front = drawn();
    EXPECT_FALSE(holds(front, {10, 7}));
    EXPECT_FALSE(holds(front, {14, 8}));
    EXPECT_TRUE(holds(front, {9, 8})) << "the tower";

    // Under the near plane itself the bank proves nothing.
    for (int32_t y = 0; y < 129; ++y)
        for (int32_t x = 34; x <= 37; ++x)
            heights.at(x, y) = 0.5f;
    build();
    EXPECT_EQ(drawn(), drawn(false));
}

// A tile whose ground lies no higher than the clip height has no triangle left, and is left
// out nearest first; the ground around it, holed so, then proves nothing behind the ridge.
TEST_F(TerrainHorizonTest, TilesClippedAwayAreLeftOut)
{
    terrainParams.levelsOfDetail[0].params.clipThreshold = 1.0f;
    for (int32_t y = 56; y <= 64; ++y)
        for (int32_t x = 40; x <= 48; ++x)
            heights.at(x, y) = 0.0f;
    build();
    const std::vector<RegionId> all = drawn(false);
    const std::vector<RegionId> front = drawn();
    EXPECT_TRUE(holds(all, {5, 7}));
    EXPECT_FALSE(holds(front, {5, 7}));
    EXPECT_TRUE(holds(front, {10, 7})) << "behind a holed surface";
    for (const RegionId& region : all)
        EXPECT_TRUE(holds(front, region) || (region.x == 5 && region.y == 7)) << region.x << ", " << region.y;
}
