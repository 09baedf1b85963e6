// The village pass: the sample village's roads, walls, gates, streets and sockets on a test grid,
// the same on every run and thread count at tile scales 1 and 2, and its helpers.
#include "engine/core/Exception.h"
#include "engine/io/WinFileSystem.h"
#include "engine/text/ConfigParser.h"
#include "worldgen/BiomeParams.h"
#include "worldgen/BiomeTable.h"
#include "worldgen/GenLandmarkParams.h"
#include "worldgen/LandmarkLoading.h"
#include "worldgen/Village.h"
#include "worldgen/WorldGenContext.h"
#include "worldgen/WorldMap.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

using V2 = kj::Vector2<float>;

TEST(VillageHelpers, SocketsAlongLinesAndPairs)
{
    const kj::Line2f line(V2(0.0f, 0.0f), V2(8.0f, 0.0f));
    kj::Array<SocketPoint> inner, withEnd, back, pairs;
    addSocketsAlongLine(line, 4, 1.5f, 0.0f, 0, false, inner);
    addSocketsAlongLine(line, 4, 1.5f, 1.0f, 1, true, withEnd);
    addSocketsAlongLine(line, 2, 1.0f, 0.0f, 2, false, back);
    addSocketPairsAlongLine(line, 1, 2.0f, 3.0f, pairs);
    ASSERT_EQ(inner.count(), 3);
    EXPECT_EQ(inner[0].position, V2(2.0f, 0.0f));
    EXPECT_EQ(inner[2].position, V2(6.0f, 0.0f));
    EXPECT_EQ(inner[0].normal, V2(0.0f, -8.0f / 8.0f));
    EXPECT_EQ(inner[0].value, 1.5f);
    ASSERT_EQ(withEnd.count(), 4);
    EXPECT_EQ(withEnd[3].position, V2(8.0f, 1.0f)) << "the end, moved along side 1's normal";
    ASSERT_EQ(back.count(), 1);
    EXPECT_EQ(back[0].normal, V2(-1.0f, 0.0f)) << "side 2 points back to the start";
    ASSERT_EQ(pairs.count(), 2);
    // A pair stands 3 to either side of the line with normals that face each other across it. With
    // one part the pair lands at the line's end.
    EXPECT_EQ(pairs[0].position, V2(8.0f, -3.0f));
    EXPECT_EQ(pairs[0].normal, V2(0.0f, 1.0f));
    EXPECT_EQ(pairs[1].position, V2(8.0f, 3.0f));
    EXPECT_EQ(pairs[1].normal, V2(0.0f, -1.0f));
    kj::Array<SocketPoint> none;
    // A line without length gives nothing, even with its end asked for, and one part without the
    // end has no inner point.
    addSocketsAlongLine(kj::Line2f(V2(1.0f, 1.0f), V2(1.0f, 1.0f)), 4, 1.0f, 0.0f, 0, true, none);
    addSocketsAlongLine(line, 1, 1.0f, 0.0f, 0, false, none);
    EXPECT_TRUE(none.isEmpty());
}

TEST(VillageHelpers, DisplacedSegmentsRunFromStartToEnd)
{
    for (int32_t iterations : {0, 1, 3}) {
        // Seeded afresh for each count, so no case depends on how many numbers the one before has
        // drawn.
        kj::Random random;
        random.seed(4);
        kj::Array<kj::Line2f> out;
        const kj::Line2f line(V2(0.0f, 0.0f), V2(40.0f, 10.0f));
        displaceSegment(line, 0.5f, 0.5f, iterations, random, out);
        // Each iteration splits every segment in two: 0, 1 and 3 iterations give 1, 2 and 8
        // segments.
        ASSERT_EQ(out.count(), 1 << iterations);
        EXPECT_EQ(out[0].start, line.start);
        EXPECT_EQ(out.last().end, line.end);
        // Compared exactly: neighbours share the very same point, so the displaced road has no
        // gaps.
        for (int32_t i = 1; i < out.count(); ++i)
            EXPECT_EQ(out[i].start, out[i - 1].end);
    }
}

TEST(VillageHelpers, PaintedSegmentsCoverTheirWidth)
{
    struct Case {
        float width;
        int32_t cells;
    };
    // A width of 1 sets the cells of the line only; 0 sets nothing.
    const Case cases[] = {{0.0f, 0}, {1.0f, 6}, {3.0f, 6 * 3 + 2 * 3}}; // 3 lines and the caps' outer columns
    for (const Case& c : cases) {
        // Large enough that the widest stamp, columns 1 to 8 and rows 3 to 5, is not cut off and
        // the counts hold.
        Grid16 grid(12, 9);
        stampRoadSegment(grid, 2, 4, 7, 4, 5, c.width);
        int32_t set = 0;
        for (int64_t i = 0; i < grid.cellCount(); ++i)
            set += grid.cells()[i] == 5 ? 1 : 0;
        EXPECT_EQ(set, c.cells) << c.width;
        if (c.width == 1.0f) {
            for (int32_t x = 2; x <= 7; ++x)
                EXPECT_EQ(grid.at(x, 4), 5);
        }
    }
    Grid16 grid(4, 4);
    // Cells outside the grid are skipped, while the part that crosses it is still drawn along the
    // diagonal.
    drawRoadLine(grid, 1, -3, -3, 6, 6); // off the grid at both ends
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(grid.at(i, i), 1);
}

// Takes the running hash and returns the new one, so calls can be chained over several blocks of
// memory.
uint64_t fnv(uint64_t h, const void* bytes, size_t count)
{
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < count; ++i)
        h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// A fixed list gives hash() its order, so the result does not depend on how the socket map
// arranges its entries.
const char* const kSocketNames[] = {"Tower", "Gate", "House", "Villager"};

// Oakford on a grass world crossed by a main road running east to west through its area and a
// lane from the north ending at its centre; positions in world units.
struct VillageWorld {
    explicit VillageWorld(float tileScale)
    {
        BiomeParams biomes;
        ConfigParser parser(KJ_DATA_SOURCE_DIR "/Mods/Trevinor/Config/Settings-Biome.txt", &kj::WinFileSystem::instance());
        parser.parse(&biomes);
        context.biomeTable = BiomeTable::create(biomes);
        context.tileScale = tileScale;
        context.seed = 2024;
        context.contentDirectory = KJ_DATA_SOURCE_DIR "/Mods/Trevinor";
        loadLandmarkParams(oakford, "Landmark-Oakford.txt", context, kj::WinFileSystem::instance(), false);
        oakford.filename = "Landmark-Oakford.txt";
        // The world is 256 units wide at either scale: 256 cells at tile scale 1 and 128 at 2.
        const int32_t cells = int32_t(256.0f / tileScale);
        map.biomes = Grid16(cells, cells);
        map.biomes.fill(context.biomeTable->findBiomeId("Grass"));
        WorldMapLandmark& landmark = map.landmarks.emplace();
        // Points to a member of this same struct, so a VillageWorld must not be copied or moved:
        // the landmark would still refer to the old object.
        landmark.params = &oakford;
        // The area reaches from (80, 72) to (176, 168), and its centre (128, 120) is where the
        // lane ends.
        landmark.areaWU = kj::Rect2f(80.0f, 72.0f, 96.0f, 96.0f);
        WorldMapRoad& main = map.roads.emplace();
        main.name = "Main";
        // The road climbs slightly, y = 110 + 0.02x, so it passes the points (0, 110), (120,
        // 112.4) and (250, 115).
        for (float x : {0.0f, 120.0f, 250.0f})
            main.points.emplace().position = kj::Vector3<float>(x, 110.0f + x * 0.02f, 10.0f);
        // Adding a second road may move the first one in memory; main is filled before this and
        // not used after it.
        WorldMapRoad& lane = map.roads.emplace();
        lane.name = "Lane";
        lane.points.emplace().position = kj::Vector3<float>(130.0f, 250.0f, 10.0f);
        lane.points.emplace().position = kj::Vector3<float>(128.0f, 120.0f, 10.0f);
    }

    // Covers the road points, the sockets and the painted biome cells, which is what the pass
    // writes. It hashes raw bytes, so the slightest shift of a point changes the result.
    uint64_t hash() const
    {
        const WorldMapLandmark& l = map.landmarks[0];
        uint64_t h = 1469598103934665603ull;
        h = fnv(h, l.roadStampPoints.begin(), size_t(l.roadStampPoints.count()) * sizeof(kj::Vector4<float>));
        for (const char* name : kSocketNames) {
            const kj::Array<SocketPoint>* list = l.villageSockets.find(kj::String(name));
            if (list)
                h = fnv(h, list->begin(), size_t(list->count()) * sizeof(SocketPoint));
            // The name goes in after its list, and also when there is no list, so it marks where
            // one list stops: a socket that moved from "Tower" to "Gate" changes the hash.
            h = fnv(h, name, std::strlen(name));
        }
        return fnv(h, map.biomes.cells(), size_t(map.biomes.cellCount()) * 2);
    }

    GenLandmarkParams oakford;
    WorldGenContext context;
    WorldMap map;
};

TEST(Village, TheSampleVillageIsTheSameOnEveryRunAndThreadCountAtTileScalesOneAndTwo)
{
    struct Case {
        float tileScale;
        uint64_t hash;
    };
    const Case cases[] = {{1.0f, 14503495571454736023ull}, {2.0f, 16566333366791535766ull}};
    const int threads = omp_get_max_threads();
    for (const Case& c : cases) {
        uint64_t first = 0;
        for (int run = 0; run < 3; ++run) {
            // Run 0 uses one thread, sets the reference and is checked against the stored hash;
            // runs 1 and 2 use four threads and must match it.
            omp_set_num_threads(run == 0 ? 1 : 4);
            // A new world for each run, as apply() writes into the map and a second pass would
            // find the layout already there.
            VillageWorld world(c.tileScale);
            MapGenRegionTerrain(world.context, world.map).apply();
            const uint64_t h = world.hash();
            if (run == 0)
                first = h;
            EXPECT_EQ(h, first) << c.tileScale << " run " << run;
            if (run == 0) {
                EXPECT_EQ(h, c.hash) << c.tileScale << ": the kept layout";
            }
        }
    }
    omp_set_num_threads(threads);
}

TEST(Village, RoadsEnterWhereTheWorldRoadsCrossTheAreaInCells)
{
    for (float tileScale : {1.0f, 2.0f}) {
        VillageWorld world(tileScale);
        MapGenRegionTerrain pass(world.context, world.map);
        // The points come back in cells relative to the corner of the area, in the order of the
        // roads in the map.
        const kj::Array<V2> entries = pass.collectRoadEntryPoints(world.map.landmarks[0]);
        // The main road enters on the west and leaves on the east; the lane enters from the north.
        ASSERT_EQ(entries.count(), 3) << tileScale;
        const float w = 96.0f / tileScale;
        EXPECT_NEAR(entries[0].x, 0.0f, 1e-4f) << tileScale;
        // At x = 80 the main road is at y = 110 + 1.6 = 111.6, which is 39.6 above the area's
        // lower edge at 72: 39.6 cells at scale 1 and 19.8 at scale 2.
        EXPECT_NEAR(entries[0].y, (110.0f + 80.0f * 0.02f) / tileScale - 72.0f / tileScale, 0.05f) << tileScale;
        EXPECT_NEAR(entries[1].x, w, 1e-4f) << tileScale;
        EXPECT_NEAR(entries[2].y, w, 1e-4f) << tileScale;
        // The lane falls from y = 250 to 120 while x goes from 130 to 128. It meets the edge y =
        // 168 after 82 of 130 units, at x = 130 - 2 * 82 / 130 = 128.74, or 48.74 cells into the
        // area at scale 1.
        EXPECT_NEAR(entries[2].x, (130.0f - 164.0f / 130.0f) / tileScale - 80.0f / tileScale, 0.05f) << tileScale;
    }
}

TEST(Village, SocketListsByNameAndTheRoadsPainted)
{
    VillageWorld world(1.0f);
    MapGenRegionTerrain(world.context, world.map).apply();
    const WorldMapLandmark& l = world.map.landmarks[0];
    for (const char* name : kSocketNames)
        ASSERT_NE(l.villageSockets.find(kj::String(name)), nullptr) << name;
    const kj::Array<SocketPoint>& towers = *l.villageSockets.find(kj::String("Tower"));
    const kj::Array<SocketPoint>& gates = *l.villageSockets.find(kj::String("Gate"));
    const kj::Array<SocketPoint>& houses = *l.villageSockets.find(kj::String("House"));
    const kj::Array<SocketPoint>& people = *l.villageSockets.find(kj::String("Villager"));
    // Six towers on the ring less those a road comes too close to; every village road crosses the
    // wall once.
    EXPECT_GE(towers.count(), 3);
    EXPECT_LE(towers.count(), 6);
    // At least one gate for each of the three places where a road enters.
    EXPECT_GE(gates.count(), 3);
    EXPECT_GT(houses.count(), 0);
    EXPECT_GT(people.count(), 0);
    for (const SocketPoint& t : towers) {
        EXPECT_EQ(t.value, 3.0f);
        // Facing the centre, from the ring of radii 43.2 around (43.2, 43.2) - (48, 48).
        EXPECT_NEAR(t.normal.length(), 1.0f, 1e-4f);
        // Positions count from the area's centre, so a negative dot product means that the tower
        // looks inwards.
        EXPECT_LT(kj::dot(t.normal, t.position), 0.0f);
    }
    for (const SocketPoint& h : houses)
        EXPECT_EQ(h.value, 6.0f);
    const uint16_t road = world.context.biomeTable->findBiomeId("Road");
    EXPECT_EQ(world.map.biomes.at(128, 120), road) << "the area's centre";
    // At x = 81 the road's y is 111.62, which falls in cell 111. Cell (10, 10) lies outside the
    // area and must keep its grass.
    EXPECT_EQ(world.map.biomes.at(81, 111), road) << "where the main road enters";
    EXPECT_EQ(world.map.biomes.at(10, 10), world.context.biomeTable->findBiomeId("Grass"));
    // A second pass keeps the layout and paints it again.
    const uint64_t before = world.hash();
    MapGenRegionTerrain(world.context, world.map).apply();
    EXPECT_EQ(world.hash(), before);
}

TEST(Village, OnlyVillagesAreLaidOutAndRoadIsRequired)
{
    VillageWorld world(1.0f);
    // The landmark keeps its parameters and its area, so the type alone decides that nothing is
    // laid out.
    world.oakford.type = GenLandmarkType::None;
    MapGenRegionTerrain(world.context, world.map).apply();
    EXPECT_TRUE(world.map.landmarks[0].roadStampPoints.isEmpty());
    EXPECT_TRUE(world.map.landmarks[0].villageSockets.isEmpty());

    BiomeParams noRoad;
    GenBiome grass;
    grass.name = "Grass";
    noRoad.biomes.append(grass);
    // The landmark's type is still None here, so the missing biome is reported even when there is
    // no village to lay out.
    world.context.biomeTable = BiomeTable::create(noRoad);
    try {
        MapGenRegionTerrain(world.context, world.map).apply();
        // Without this the test would pass when apply() does not throw.
        ADD_FAILURE() << "no exception";
    } catch (const kj::Exception& e) {
        EXPECT_STREQ(e.what(), "MapGenRegionTerrain: Biome \"Road\" not defined!");
    }
}

} // namespace
