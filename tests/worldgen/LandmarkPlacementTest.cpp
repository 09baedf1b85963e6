// Placing one landmark: raw height maps, the stamping of its maps, the quarter turns, fixed
// positions that grow the world and revert it when they fail, the fit tests and the socket
// beside a road.
#include "RoadFixtures.h"

#include "engine/core/Exception.h"
#include "engine/io/WinFileSystem.h"
#include "support/CaptureSupport.h"
#include "support/FileSupport.h"
#include "worldgen/LandmarkPlacement.h"
#include "worldgen/LandmarkRoads.h"
#include "worldgen/LandmarkStamping.h"
#include "worldgen/WorldMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

// Packs the values as a raw map file holds them: 4 bytes each in the machine's own byte order,
// without a header.
std::string floats(std::initializer_list<float> values)
{
    std::string bytes(values.size() * 4, '\0');
    size_t i = 0;
    for (float v : values)
        std::memcpy(&bytes[4 * i++], &v, 4);
    return bytes;
}

TEST(LandmarkMaps, RawFloatGridsAreReadWholeOrNotAtAll)
{
    kjtest::TempDir dir;
    struct Case {
        const char* name;
        std::string bytes;
        bool read;
    };
    // A 2 x 2 grid needs 16 bytes. The case cut to 14 ends inside the last value, so counting
    // started values is not enough. NaN has its own case because it compares false with both ends
    // of the range, and a plain test for below 0 or above 1 would let it through.
    const Case cases[] = {
        {"exactly 2 x 2", floats({0.0f, 0.25f, 0.5f, 1.0f}), true},
        {"longer: the rest is ignored", floats({0.0f, 0.25f, 0.5f, 1.0f, 7.0f}), true},
        {"one value short", floats({0.0f, 0.25f, 0.5f}), false},
        {"a few bytes short", floats({0.0f, 0.25f, 0.5f, 1.0f}).substr(0, 14), false},
        {"a value above 1", floats({0.0f, 1.5f, 0.5f, 1.0f}), false},
        {"a value below 0", floats({0.0f, 0.5f, -0.01f, 1.0f}), false},
        {"a NaN", floats({0.0f, 0.5f, NAN, 1.0f}), false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file("map.raw");
        kjtest::writeFile(path, c.bytes);
        kj::AutoPtr<FloatGrid> grid = loadRawFloatGrid(path.c_str(), 2, 2, kj::WinFileSystem::instance());
        ASSERT_EQ(bool(grid), c.read) << c.name;
        if (grid) {
            EXPECT_EQ(grid->width(), 2);
            // The second value belongs to (1, 0) and the third to (0, 1), so the file runs row by
            // row with x changing fastest.
            EXPECT_EQ(grid->at(1, 0), 0.25f) << c.name;
            EXPECT_EQ(grid->at(0, 1), 0.5f) << c.name;
        }
    }
    // A missing file gives an empty pointer, the same answer as a malformed one. A name that
    // climbs out of the landmark folder is treated differently and throws.
    EXPECT_FALSE(loadRawFloatGrid(dir.file("none.raw").c_str(), 2, 2, kj::WinFileSystem::instance()));
    EXPECT_THROW(landmarkMapPath("../../Config/User.cfg"), kj::IOException);
    EXPECT_EQ(landmarkMapPath("Mill.raw"), "Mods/Trevinor/Worlds/Landmarks/Mill.raw");
}

// A 40 x 40 world of tile scale 1, 100 world units high, water at 20 world units.
struct StampWorld : kjtest::RoadWorld {
    StampWorld() : RoadWorld(40, 40, 0.1f)
    {
        context.waterLevel = 20.0f;
        params.filename = "Plateau";
        params.sizeWU = kj::Vector3<float>(9.0f, 9.0f, 10.0f);
        // Points into this same object, so a StampWorld has to stay where it was built. The 9 x 9
        // area starts at (10, 10), which makes (14, 14) its middle cell, the one the tests read.
        landmark.params = &params;
        landmark.areaWU = kj::Rect2f(10.0f, 10.0f, 9.0f, 9.0f);
    }
    GenLandmarkParams params;
    WorldMapLandmark landmark;
};

TEST(LandmarkMaps, AFlatPlateauIsRaisedAboveTheWaterAndBlendedByItsOpacity)
{
    struct Case {
        const char* name;
        bool presetBase;
        float expectedBase; // world units
    };
    // The terrain lies at 10 world units, below the water: the base rises to 21, less the offset.
    const Case cases[] = {{"computed base", false, 21.0f - 2.0f}, {"base from the elevation", true, 30.0f - 2.0f}};
    for (const Case& c : cases) {
        StampWorld world;
        world.params.originOffset = 2.0f;
        if (c.presetBase)
            world.landmark.baseObjectZ.set(30.0f);
        stampLandmarkMaps(world.heights, world.roadMask, world.landmark, world.context);
        ASSERT_TRUE(world.landmark.baseObjectZ.hasValue());
        EXPECT_FLOAT_EQ(world.landmark.baseObjectZ.value(), c.expectedBase) << c.name;
        const float f = c.expectedBase / 100.0f;
        // The plateau adds a tenth of its base and not a fixed 10 units: a base of 0.19 becomes
        // 0.19 * 1.1 = 0.209, and 0.28 becomes 0.308.
        EXPECT_FLOAT_EQ(world.heights.at(14, 14), f * (1.0f + 10.0f / 100.0f)) << c.name;
        EXPECT_FLOAT_EQ(world.heights.at(2, 2), 0.1f) << c.name << ": outside";
        // 10 cells of map make an opacity of 9 (odd) centred on the area.
        int32_t covered = 0;
        for (int32_t x = 0; x < 40; ++x)
            covered += world.roadMask.at(x, 14) > 0.0f ? 1 : 0;
        EXPECT_EQ(covered, 9) << c.name;
    }

    // A half-transparent opacity brush blends halfway.
    StampWorld world;
    world.brushes.addBrush("Half", FloatGrid(4, 4, 0.5f));
    world.params.heightMapOpacity = "Half";
    world.landmark.baseObjectZ.set(50.0f);
    stampLandmarkMaps(world.heights, world.roadMask, world.landmark, world.context);
    // The stamped height would be 0.5 * 1.1 = 0.55; at half opacity the terrain moves half the way
    // there from 0.1 and ends at 0.325. The road mask receives the opacity itself, hence the 0.5
    // on the next line.
    EXPECT_FLOAT_EQ(world.heights.at(14, 14), 0.1f + (0.5f * 1.1f - 0.1f) * 0.5f);
    EXPECT_FLOAT_EQ(world.roadMask.at(14, 14), 0.5f);

    // Twice the opacity size: the widened map covers about twice the area.
    StampWorld wide;
    wide.params.heightMapOpacitySizeMultiplier = 2.0f;
    // The factor is set on the placed landmark as well as on its parameters, since the two are
    // separate fields and filling one does not fill the other here.
    wide.landmark.heightMapOpacitySizeMultiplier = 2.0f;
    stampLandmarkMaps(wide.heights, wide.roadMask, wide.landmark, wide.context);
    int32_t covered = 0;
    for (int32_t x = 0; x < 40; ++x)
        covered += wide.roadMask.at(x, 14) > 0.0f ? 1 : 0;
    EXPECT_EQ(covered, 19);
}

TEST(LandmarkPlacement, QuarterTurnsOfDirections)
{
    struct Case {
        kj::Vector2<float> d;
        int32_t turn;
    };
    // The larger component decides the turn: +x gives 0, +y 1, -x 2 and -y 3. The pairs around the
    // diagonal show the switch, as (1, 0.9) still counts as +x while (1, 1.1) is already +y.
    const Case cases[] = {{{1, 0}, 0},  {{0, 1}, 1},     {{-1, 0}, 2},   {{0, -1}, 3},
                          {{1, 0.9f}, 0}, {{1, 1.1f}, 1}, {{1, -0.9f}, 0}, {{0.2f, -1}, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(quarterTurnOfDirection(c.d), c.turn) << c.d.x << ", " << c.d.y;
    kj::Random random;
    random.seed(3);
    EXPECT_EQ(quarterTurnTowards({5, 5}, {5, 9}, random), 1);
    // Both generators start from seed 3 and have drawn once by the time the loop begins. They
    // agree only if the call above, which had a clear direction, drew nothing; one stray draw
    // would shift every later placement of a seeded world.
    random.nextU32();
    kj::Random same;
    same.seed(3);
    same.nextU32();
    // Two equal points have no direction, so the turn comes from the low two bits of a single
    // draw, which gives 0 to 3.
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(quarterTurnTowards({5, 5}, {5, 5}, random), int32_t(same.nextU32() & 3u)) << "random when they meet";
}

// A world for placement on the pass's scratch data: 64 x 48 cells, ground at 30 of 100 world
// units, water at 20.
struct PlaceWorld : kjtest::RoadWorld {
    PlaceWorld(int32_t w = 64, int32_t h = 48) : RoadWorld(w, h, 0.3f)
    {
        context.waterLevel = 20.0f;
        // Differs from the biome the world is filled with, so cells added by growth can be told
        // apart from the old ones.
        generator.defaultBiome = "Dirt";
        context.generatorParams = &generator;
        data = LandmarkPassData::create();
        // The scratch data points to the world's own grids, so growing or reverting shows directly
        // in heights and biomes.
        data->heightGrid = &heights;
        data->biomeGrid = &biomes;
        data->gridWidth = w;
        data->gridHeight = h;
        data->roadMask = FloatGrid(w, h, 0.0f);
        map.occupation = Grid16(w, h);
        map.landscape = Grid16(w, h);
        // Seeded once per world and not per placement, so the result of a call also depends on the
        // calls before it.
        random.seed(99);
    }
    // Gives a footprint of 8 x 6 cells that fits the map easily; tests change only what they are
    // about. The reference points into the map's array, and the tests finish with one landmark
    // before they add the next.
    GenLandmarkParams& add(const char* name)
    {
        GenLandmarkParams& p = map.landmarkParamsArray.emplace();
        p.filename = name;
        p.roadBiome = "Road";
        p.sizeWU = kj::Vector3<float>(8.0f, 6.0f, 4.0f);
        p.landmarkPlacementSizeT = kj::Vector2<int32_t>(8, 6);
        p.landscapeId = LandscapeId::Snow;
        return p;
    }
    bool place(const GenLandmarkParams& p, bool withRoads, std::string* log = nullptr)
    {
        kj::Array<uint16_t> roadIds;
        roadIds.append(context.biomeTable->findBiomeId("Road"));
        // Built on the first call that wants roads and kept for later ones, so roads of several
        // placements go through the same generator. Without roads, null is passed on instead.
        if (withRoads && !roadGenerator)
            roadGenerator = kj::AutoPtr<RoadGenerator>(new RoadGenerator(pass, context, 0.2f, nullptr));
        // Started after the generator exists, so the captured text begins with the placement's own
        // first line. Some tests compare the whole log and would fail on anything in front of it.
        kjtest::StderrCapture capture;
        const bool placed = placeLandmark(*data, p, context, random, map, withRoads ? &roadGenerator : nullptr,
                                          roadIds, 0.2f);
        const std::string text = capture.take();
        if (log)
            *log = text;
        return placed;
    }

    GeneratorParams generator;
    kj::AutoPtr<LandmarkPassData> data;
    WorldMap map;
    kj::Random random;
    kj::AutoPtr<RoadGenerator> roadGenerator;
};

TEST(LandmarkPlacement, AFixedPositionNearTheBorderGrowsTheWorldAndKeepsItOnSuccess)
{
    PlaceWorld world;
    GenLandmarkParams& p = world.add("Tower");
    // The half width of 4 reaches column -2. The missing 2 cells are added on all four sides, so
    // 64 x 48 becomes 68 x 52.
    p.position.set(kj::Vector2<float>(-30.0f, 0.0f)); // centre column 2: 2 columns short on the left
    p.rotation.set(RotationType::Degrees90CCW);
    std::string log;
    ASSERT_TRUE(world.place(p, false, &log));
    EXPECT_NE(log.find("Placing landmark \"Tower\"...\n  Expanding the world to 68x52.\n"), std::string::npos) << log;
    EXPECT_EQ(world.data->gridWidth, 68);
    EXPECT_EQ(world.heights.width(), 68);
    EXPECT_EQ(world.map.occupation.height(), 52);
    EXPECT_EQ(world.size.x, 68.0f);
    ASSERT_EQ(world.map.landmarks.count(), 1);
    const WorldMapLandmark& placed = world.map.landmarks[0];
    // The id names the cell after the growth: column 2 + 2 = 4 and row 24 + 2 = 26. The area
    // begins half a footprint before it, at (0, 23), so the quarter turn has not swapped the 8 x 6
    // sides.
    EXPECT_EQ(placed.landmarkId, "Tower|xT4_yT26\n");
    EXPECT_EQ(placed.areaWU.x, 0.0f);
    EXPECT_EQ(placed.areaWU.y, 23.0f);
    EXPECT_EQ(placed.rotation, RotationType::Degrees90CCW);
    // The ring the growth added: no height, the default biome, Grass; the old cells moved by 2.
    EXPECT_EQ(world.heights.at(67, 0), 0.0f);
    EXPECT_EQ(world.biomes.at(67, 0), world.context.biomeTable->findBiomeId("Dirt"));
    EXPECT_EQ(world.map.landscape.at(67, 0), uint16_t(LandscapeId::Grass));
    // This cell was (38, 38) before the growth and keeps its height and biome.
    EXPECT_FLOAT_EQ(world.heights.at(40, 40), 0.3f);
    EXPECT_EQ(world.biomes.at(40, 40), world.grass);
    // The footprint holds the landmark's occupation and landscape.
    EXPECT_EQ(world.map.occupation.at(4, 26), 1);
    EXPECT_EQ(world.map.landscape.at(4, 26), uint16_t(LandscapeId::Snow));
    EXPECT_EQ(world.map.occupation.at(20, 26), 0);
}

TEST(LandmarkPlacement, AFailedAttemptRevertsTheWorldAndLeavesNoTrace)
{
    // Road-connected and not compulsory, with no earlier road-connected landmark: every attempt
    // grows the world, finds no road and reverts.
    PlaceWorld world;
    GenLandmarkParams& first = world.add("Mill");
    first.position.set(kj::Vector2<float>(0.0f, 0.0f));
    ASSERT_TRUE(world.place(first, true));
    // Taken after the first landmark is in place, so the comparison also covers the cells that
    // landmark has marked.
    const FloatGrid heightsBefore = world.heights;
    const Grid16 occupationBefore = world.map.occupation;
    const kj::Rect2f areaBefore = world.map.landmarks[0].areaWU;
    // Stored positions move along with the cells when the world grows. This socket and the first
    // landmark's area are here to show that the revert shifts them back too.
    world.data->roadSockets.emplace().position = kj::Vector2<float>(5.0f, 6.0f);

    GenLandmarkParams& p = world.add("Ferry");
    // The centre falls on column 63 and the footprint needs 3 columns beyond the right border.
    // Growing by 3 on each side explains the 70x54 in the log.
    p.position.set(kj::Vector2<float>(31.0f, 0.0f));
    p.isRoadConnected = true;
    p.roadWidth = 2.0f;
    std::string log;
    EXPECT_FALSE(world.place(p, true, &log));
    EXPECT_NE(log.find("  Expanding the world to 70x54.\n  Reverting the world to 64x48.\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Landmark \"Ferry\": No valid place found on the map!\n"), std::string::npos);
    EXPECT_EQ(world.data->gridWidth, 64);
    EXPECT_EQ(world.data->gridHeight, 48);
    EXPECT_EQ(world.size.x, 64.0f);
    EXPECT_EQ(world.size.y, 48.0f);
    ASSERT_EQ(world.map.landmarks.count(), 1);
    EXPECT_EQ(world.map.landmarks[0].areaWU.x, areaBefore.x);
    EXPECT_EQ(world.map.landmarks[0].areaWU.y, areaBefore.y);
    EXPECT_EQ(world.data->roadSockets[0].position.x, 5.0f);
    // Asserted before the loops, which index the grid by the old cell count and could read past
    // the end of a smaller one.
    ASSERT_EQ(world.heights.width(), 64);
    for (int64_t i = 0; i < heightsBefore.cellCount(); ++i)
        ASSERT_EQ(world.heights.cells()[i], heightsBefore.cells()[i]);
    for (int64_t i = 0; i < occupationBefore.cellCount(); ++i)
        ASSERT_EQ(world.map.occupation.cells()[i], occupationBefore.cells()[i]);
}

TEST(LandmarkPlacement, FitTestsRefuseWithTheirReasons)
{
    {
        PlaceWorld world;
        GenLandmarkParams& p = world.add("Huge");
        // An odd size is rounded up to the next even one, so 65 already exceeds the 64 columns and
        // the search does not start.
        p.landmarkPlacementSizeT = kj::Vector2<int32_t>(65, 4); // counts as 66
        std::string log;
        EXPECT_FALSE(world.place(p, false, &log));
        EXPECT_EQ(log, "Placing landmark \"Huge\"...\n") << "refused at once, without the final message";
    }
    {
        PlaceWorld world;
        // The edge lies at column 30, and the footprint centred there has cells on both sides of
        // it. Going from 30 to 90 units within one cell is a slope of about 89 degrees, far above
        // the limit of 30.
        world.heights.fillRect(0.9f, 30, 0, 40, 48); // a cliff through the middle
        GenLandmarkParams& p = world.add("Steep");
        p.position.set(kj::Vector2<float>(-2.0f, 0.0f));
        p.terrainAngleRange = kj::Vector2<float>(0.0f, 30.0f);
        std::string log;
        EXPECT_FALSE(world.place(p, false, &log));
        EXPECT_NE(log.find("  Slope requirements not met!\n"), std::string::npos) << log;
        // The second attempt uses the same world, which works because the refused one has left
        // nothing behind.
        p.terrainAngleRange = kj::Vector2<float>(0.0f, 90.0f);
        EXPECT_TRUE(world.place(p, false)) << "90 degrees allows any slope";
    }
}

TEST(LandmarkPlacement, ALandmarkBesideARoadSitsAtASocketWithinItsHeightBand)
{
    struct Case {
        const char* name;
        float roadZ; // world units; the terrain is at 30
        bool placed;
    };
    // The two pairs enclose the limits: a road may lie about 12 units above the terrain but only
    // about 6 below it.
    const Case cases[] = {
        {"road 11.5 above the terrain", 41.5f, true},
        {"road 12.5 above the terrain", 42.5f, false},
        {"road 5.5 below the highest terrain", 24.5f, true},
        {"road 6.5 below", 23.5f, false},
    };
    for (const Case& c : cases) {
        PlaceWorld world;
        WorldMapRoad& road = world.map.roads.emplace();
        road.name = "RoadSide";
        road.width = 2.0f;
        // Three points at x = 10, 30 and 50 on row 24. The socket sits on the middle one, hence
        // its index of 1, and its normal points straight across the road.
        for (int32_t i = 0; i < 3; ++i)
            road.points.emplace().position = kj::Vector3<float>(10.0f + 20.0f * float(i), 24.0f, c.roadZ);
        RoadSocket& socket = world.data->roadSockets.emplace();
        socket.position = kj::Vector2<float>(30.0f, 24.0f);
        socket.normal = kj::Vector2<float>(0.0f, 1.0f);
        socket.pointIndex = 1;
        GenLandmarkParams& p = world.add("Shrine");
        p.attachedToRoadType = "RoadSide";
        EXPECT_EQ(world.place(p, false), c.placed) << c.name;
        if (c.placed) {
            ASSERT_EQ(world.map.landmarks.count(), 1);
            const WorldMapLandmark& l = world.map.landmarks[0];
            // Beside the road, facing it: 1 + half the road's width and half its own depth away.
            const float centreY = l.areaWU.y + l.areaWU.height * 0.5f;
            // The expected distance is 1 + 1 + 3 = 5 from the middle of the road. Either side of
            // it is accepted, and the tolerance of 1 allows for the position being rounded to
            // whole cells.
            EXPECT_NEAR(std::fabs(centreY - 24.0f), 2.0f + 3.0f, 1.0f) << c.name;
            EXPECT_EQ(l.baseObjectZ.hasValue(), true);
        }
    }
    PlaceWorld world;
    GenLandmarkParams& p = world.add("Shrine");
    // The only way in for an attached landmark is a socket on a road of the wanted type. With none
    // there it is refused after the first log line, without the message about no valid place.
    p.attachedToRoadType = "RoadMain";
    std::string log;
    EXPECT_FALSE(world.place(p, false, &log));
    EXPECT_EQ(log, "Placing landmark \"Shrine\"...\n") << "no socket on such a road";
}

TEST(LandmarkPlacement, CandidatesKeepLandmarksApartAndOffWaterAndRoads)
{
    PlaceWorld world;
    world.heights.fillRect(0.1f, 0, 0, 20, 48);   // water on the left
    world.biomes.fillRect(world.context.biomeTable->findBiomeId("Road"), 40, 0, 2, 48); // a road
    // All three go into one world without a fixed position, so each has to avoid the footprints
    // already there as well as the water and the road.
    for (const char* name : {"A", "B", "C"}) {
        GenLandmarkParams& p = world.add(name);
        ASSERT_TRUE(world.place(p, false)) << name;
    }
    ASSERT_EQ(world.map.landmarks.count(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        const kj::Rect2f& a = world.map.landmarks[i].areaWU;
        EXPECT_GE(a.x, 20.0f) << i << ": off the water";
        // Either the right edge ends at column 40 or before, or the left edge starts at 42 or
        // after. Touching the road is allowed, covering part of it is not.
        EXPECT_TRUE(a.x + a.width <= 40.0f || a.x >= 42.0f) << i << ": off the road";
        for (int32_t j = 0; j < i; ++j) {
            const kj::Rect2f& b = world.map.landmarks[j].areaWU;
            // Two areas are apart if they are separated on at least one axis, and a shared edge
            // counts as separated. Comparing each landmark with the earlier ones covers every pair
            // once.
            const bool apart = a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y ||
                               b.y + b.height <= a.y;
            EXPECT_TRUE(apart) << i << " and " << j;
        }
    }
}

} // namespace
