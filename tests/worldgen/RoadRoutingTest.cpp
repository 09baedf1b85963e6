// Road routing: the A* search on small cost grids, the reduced search grid, the end-slope check,
// and main roads, side roads and socket connectors between landmarks.
#include "RoadFixtures.h"

#include "support/CaptureSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using kjtest::RoadWorld;
using V3 = kj::Vector3<float>;

// A search over a free size by size grid with flat heights (0.5 of a 10-unit world).
struct Search {
    // The query keeps pointers to this object's own heights and grid, so later edits to them are
    // seen by the next run. A copied Search would still point into the one it was copied from. The
    // default ground of 0.5 stands 5 units up in the 10-unit world.
    explicit Search(int32_t size, float ground = 0.5f) : heights(size, size, ground), cells(size, size)
    {
        grid.grid = &cells;
        query.heights = &heights;
        query.grid = &grid;
        query.worldHeight = 10.0f;
    }
    // The query holds a bare pointer into the targets argument, which is good until this call
    // returns, so each search has to go through run. Other query settings, such as maxInclination,
    // carry over from one run to the next.
    std::vector<V3> run(V3 start, std::vector<V3> targets)
    {
        query.start = start;
        query.targets = targets.data();
        query.targetCount = int32_t(targets.size());
        kj::Array<V3> path;
        findRoadPath(path, query, &cost);
        return std::vector<V3>(path.begin(), path.end());
    }
    // Both corners are included: block(6, 0, 6, 9) fills one column of ten cells. The coordinates
    // must lie inside the grid, as they go straight to cells.at.
    void block(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t value = 5)
    {
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x)
                cells.at(x, y) = value;
    }

    FloatGrid heights;
    Grid16 cells;
    RoadSearchGrid grid;
    RoadPathQuery query;
    // Starts at a value that stands for no result: a search that fails leaves it at -1, while one
    // that finds a path writes a cost above 0.
    float cost = -1.0f;
};

TEST(RoadPath, AStraightRoadEndsOnTheTargetFromTheFirstNeighbourWithinReach)
{
    Search s(10);
    const std::vector<V3> path = s.run({1, 5, 0.5f}, {{8, 5, 0.55f}});
    // (7, 5) lies within squared distance 2 of the target: it becomes the goal at the target's place.
    const std::vector<V3> expected = {{1, 5, 0.5f}, {2, 5, 0.5f}, {3, 5, 0.5f}, {4, 5, 0.5f},
                                      {5, 5, 0.5f}, {6, 5, 0.5f}, {8, 5, 0.55f}};
    EXPECT_EQ(path, expected);
    EXPECT_GT(s.cost, 0.0f);
}

TEST(RoadPath, EqualValuesAreTakenInTheOrderTheyWereOpened)
{
    // Two targets at the same distance either side: the step towards +x is opened first, so
    // its goal wins, whichever order the targets come in.
    for (const bool eastFirst : {true, false}) {
        // Both targets lie 3 cells from the start. After the step to (6, 5), the neighbour (7, 5)
        // is within reach of the east target and is replaced by it, which is why the path has
        // three points.
        Search s(11);
        const V3 east{8, 5, 0.5f}, west{2, 5, 0.5f};
        const std::vector<V3> path = s.run({5, 5, 0.5f}, eastFirst ? std::vector<V3>{east, west} : std::vector<V3>{west, east});
        const std::vector<V3> expected = {{5, 5, 0.5f}, {6, 5, 0.5f}, east};
        EXPECT_EQ(path, expected) << (eastFirst ? "east first" : "west first");
    }
}

TEST(RoadPath, WallsAreWalkedAroundAndNeverCrossed)
{
    Search s(12);
    // The wall fills column 6 from row 0 to row 9 and leaves rows 10 and 11 open, so a path that
    // respects it has to cross the column there.
    s.block(6, 0, 6, 9);
    const std::vector<V3> path = s.run({2, 2, 0.5f}, {{10, 2, 0.5f}});
    ASSERT_FALSE(path.empty());
    // The extra parentheses keep the commas inside the braces from being read as further macro
    // arguments.
    EXPECT_EQ(path.back(), (V3{10, 2, 0.5f}));
    bool passedAbove = false;
    for (size_t i = 0; i < path.size(); ++i) {
        EXPECT_EQ(s.cells.at(int32_t(path[i].x), int32_t(path[i].y)), 0) << "entry " << i;
        passedAbove |= int32_t(path[i].x) == 6 && path[i].y >= 10.0f;
        // The last step is left out of the check, because the goal takes the target's own place
        // and can lie two cells from the point before it, as from (6, 5) to (8, 5) in the straight
        // road above.
        if (i + 1 < path.size() - 1) {
            EXPECT_LE(std::fabs(path[i + 1].x - path[i].x), 1.0f);
            EXPECT_LE(std::fabs(path[i + 1].y - path[i].y), 1.0f);
        }
    }
    EXPECT_TRUE(passedAbove);
}

TEST(RoadPath, NoTargetsOrNoWayGiveAnEmptyPath)
{
    Search open(8);
    EXPECT_TRUE(open.run({1, 1, 0.5f}, {}).empty());

    Search walled(12);
    // The wall spans all twelve rows, so no detour is left.
    walled.block(5, 0, 5, 11);
    EXPECT_TRUE(walled.run({2, 2, 0.5f}, {{9, 9, 0.5f}}).empty());
    EXPECT_EQ(walled.cost, -1.0f);

    // A step up 5 units over 1 is steeper than 45 degrees.
    Search cliff(12);
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 6; x < 12; ++x)
            cliff.heights.at(x, y) = 1.0f;
    EXPECT_TRUE(cliff.run({2, 5, 0.5f}, {{9, 5, 1.0f}}).empty());
    // Five units up over one cell is about 78.7 degrees, which a limit of 80 lets through. A
    // diagonal step up the same cliff is about 74 degrees, still too steep for the limit used
    // before.
    cliff.query.maxInclination = 80.0f;
    EXPECT_FALSE(cliff.run({2, 5, 0.5f}, {{9, 5, 1.0f}}).empty());
}

TEST(RoadPath, ARoadLeavesTheLandmarkItStartsInOnlyFromCellsNextToTheStart)
{
    struct Case {
        int32_t halfSize;
        bool found;
    };
    // Half size 1 marks a 3 by 3 block, whose cells all touch the start, so the road gets out.
    // Half size 3 marks 7 by 7: the cells two away from the start are marked but not next to it,
    // and the road is shut in.
    for (const Case c : {Case{1, true}, Case{3, false}}) {
        Search s(16);
        s.block(8 - c.halfSize, 8 - c.halfSize, 8 + c.halfSize, 8 + c.halfSize, 1);
        const std::vector<V3> path = s.run({8, 8, 0.5f}, {{14, 8, 0.5f}});
        EXPECT_EQ(!path.empty(), c.found) << "half size " << c.halfSize;
    }
}

TEST(RoadPath, RoadCellsEndASideRoadAndBlockAMainRoad)
{
    Search s(12);
    // The road runs across the whole width between the start in row 1 and the target in row 11, so
    // a path cannot reach the target without meeting it.
    s.block(0, 6, 11, 6, kRoadOccupation);
    s.query.roadCellsAreGoals = true;
    const std::vector<V3> side = s.run({5, 1, 0.5f}, {{5, 11, 0.5f}});
    ASSERT_FALSE(side.empty());
    EXPECT_EQ(side.back().y, 6.0f);
    EXPECT_EQ(s.cells.at(int32_t(side.back().x), 6), kRoadOccupation);

    // Grid, start and target stay the same, so this flag alone turns the road cells from goals
    // into obstacles.
    s.query.roadCellsAreGoals = false;
    EXPECT_TRUE(s.run({5, 1, 0.5f}, {{5, 11, 0.5f}}).empty());
}

TEST(RoadSearchGrid, TheReductionKeepsTheLargestValueOfEveryCellItCovers)
{
    // Going from 8 to 4 cells, each reduced cell covers 2 by 2 source cells: (1, 1) falls into (0,
    // 0), (6, 0) into (3, 0) and (2, 5) into (1, 2). Cell (7, 7) falls into (3, 3), which stays 0
    // because its value counts as negative.
    Grid16 source(8, 8);
    source.at(1, 1) = 3;
    source.at(6, 0) = kRoadOccupation;
    source.at(7, 7) = 0xFFFF; // -1 as a signed value: not above 0
    source.at(2, 5) = kWaterOccupation;
    RoadSearchGrid search;
    buildRoadSearchGrid(search, source, 4);
    ASSERT_NE(search.grid, &source);
    EXPECT_EQ(search.scale, 0.5f);
    ASSERT_EQ(search.grid->width(), 4);
    const uint16_t expected[4][4] = {{3, 0, 0, kRoadOccupation}, {0, 0, 0, 0}, {0, kWaterOccupation, 0, 0}, {0, 0, 0, 0}};
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(search.grid->at(x, y), expected[y][x]) << x << ", " << y;

    // A source that already fits the search size is used in place and not copied, so it has to
    // outlive the search grid that points to it.
    buildRoadSearchGrid(search, source, 8);
    EXPECT_EQ(search.grid, &source);
    EXPECT_EQ(search.scale, 1.0f);

    // Wider than the search size but lower: nothing can be reduced, so the search sees no obstacles.
    Grid16 flat(8, 2);
    flat.fill(7);
    buildRoadSearchGrid(search, flat, 4);
    // The result is still a square of the search size, 4 by 4, and holds zeros although the source
    // was filled with 7.
    ASSERT_EQ(search.grid->width(), 4);
    for (int32_t i = 0; i < 16; ++i)
        EXPECT_EQ(search.grid->cells()[i], 0);
}

TEST(RoadEndSlopes, OnlyTheTwoSegmentsAtEachEndAreChecked)
{
    RoadWorld world;
    RoadGenerator& generator = world.generator(nullptr);
    // The world is 100 units high and a cell 1 unit wide: a rise of 0.02 over one cell is 63 degrees.
    struct Case {
        const char* name;
        std::vector<float> heights;
        bool passes;
    };
    // Seven points make six segments, numbered 0 to 5, of which 0, 1, 4 and 5 are checked. "steep
    // middle" puts its rise in segment 2 and passes, while "steep second" has it in segment 1 and
    // "steep last" in segment 5. A single point has no segment and counts as a failure.
    const Case cases[] = {
        {"one point", {0.1f}, false},
        {"flat", {0.1f, 0.1f}, true},
        {"steep first", {0.1f, 0.12f, 0.12f, 0.12f, 0.12f, 0.12f}, false},
        {"steep second", {0.1f, 0.1f, 0.12f, 0.12f, 0.12f, 0.12f, 0.12f}, false},
        {"steep middle", {0.1f, 0.1f, 0.1f, 0.12f, 0.12f, 0.12f, 0.12f}, true},
        {"steep last", {0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.12f}, false},
    };
    for (const Case& c : cases) {
        WorldMapRoad road;
        for (size_t i = 0; i < c.heights.size(); ++i)
            road.points.emplace().position = V3{float(i), 0.0f, c.heights[i]};
        EXPECT_EQ(generator.checkEndSegmentSlopes(road, 45.0f), c.passes) << c.name;
    }
}

// Two landmarks of a flat 64-cell world, roads starting 4 cells east of their centres.
struct TwoLandmarks : RoadWorld {
    TwoLandmarks()
    {
        a.filename = "West.txt";
        a.roadType = "RoadMain";
        a.roadBiome = "Road";
        a.roadWidth = 3.0f;
        a.roadPosition = V3{4.0f, 0.0f, 0.0f};
        // Copied before the file name is changed, so both landmarks share the road settings and
        // differ in name.
        b = a;
        b.filename = "East.txt";
        context.roads.roadTypeWidths.insert(kj::String("RoadMain"), 5.0f);
        // This is the cell under the west landmark's road point, 4 cells east of (10, 32). Its
        // height differs from the 0.25 around it, so a start at 0.255 proves that the height was
        // read from this very cell.
        heights.at(14, 32) = 0.255f;
    }
    // The result points to params, so the landmark must outlive it. The rotation counts quarter
    // turns: 2 turns the road point from the east side to the west side.
    LandmarkRoadEnd end(const GenLandmarkParams& params, const char* id, float x, float y, int32_t rotation = 0)
    {
        LandmarkRoadEnd e;
        e.params = &params;
        e.landmarkId = id;
        e.centre = kj::Vector2<float>(x, y);
        e.rotation = rotation;
        return e;
    }
    GenLandmarkParams a, b;
};

TEST(MainRoad, RunsFromTheFirstLandmarksRoadPointToTheSecondsWithTheFirstsSettings)
{
    TwoLandmarks world;
    RoadGenerator& generator = world.generator(nullptr);
    WorldMapRoad road;
    kjtest::StderrCapture log;
    // The second landmark is turned half way round: its road point lies 4 cells west of its centre.
    ASSERT_TRUE(findRoadBetweenLandmarks(generator, road, world.grids(), world.end(world.a, "West-10-32", 10, 32),
                                         world.end(world.b, "East-50-32", 50, 32, 2)));
    const std::string text = log.take();
    EXPECT_NE(text.find("Road \"West.txt\" -> \"East.txt\": A* successful, path length = "), std::string::npos) << text;
    ASSERT_GE(road.points.count(), 2);
    EXPECT_EQ(road.points[0].position, (V3{14, 32, 0.255f}));
    // The offset of 4 is turned half way round, giving 50 - 4 = 46. The turned point is compared
    // with a tolerance, the unturned start exactly.
    EXPECT_NEAR(road.points.last().position.x, 46.0f, 1e-4f);
    EXPECT_NEAR(road.points.last().position.y, 32.0f, 1e-4f);
    EXPECT_EQ(road.name, "RoadMain");
    EXPECT_EQ(road.biome, "Road");
    EXPECT_EQ(road.width, 5.0f); // the road type's width wins over the landmark's 3
    EXPECT_EQ(road.startLandmark, "West-10-32");
    EXPECT_EQ(road.endLandmark, "East-50-32");
    EXPECT_TRUE(road.hasLandmarkAtBothEnds);
    EXPECT_TRUE(road.isGenerated);
    EXPECT_EQ(road.depth, 0);
}

TEST(MainRoad, AnUnreachableLandmarkIsLoggedAndGivesNoRoad)
{
    TwoLandmarks world;
    // Water fills columns 40 to 42 over all 64 rows and cuts the map in two between the landmarks.
    world.occupation.fillRect(kWaterOccupation, 40, 0, 3, 64);
    RoadGenerator& generator = world.generator(nullptr);
    WorldMapRoad road;
    kjtest::StderrCapture log;
    EXPECT_FALSE(findRoadBetweenLandmarks(generator, road, world.grids(), world.end(world.a, "West", 10, 32),
                                          world.end(world.b, "East", 54, 32)));
    EXPECT_NE(log.take().find("Road \"West.txt\" -> \"East.txt\": A* failed to find a path!\n"), std::string::npos);
}

TEST(MainRoad, RoadPointsOffTheGridReadTheNearestEdgeCell)
{
    TwoLandmarks world;
    world.heights.at(63, 20) = 0.4f;
    world.heights.at(0, 20) = 0.2f;
    RoadGenerator& generator = world.generator(nullptr);
    V3 point;
    kj::Vector2<float> direction;
    // The road point is at 90 + 4 = 94, past the last column, so the height comes from column 63;
    // row 20.5 falls in row 20. Further down, -30 + 4 = -26 reads column 0.
    landmarkRoadPoint(generator, world.heights, world.end(world.a, "Far", 90.0f, 20.5f), point, direction);
    EXPECT_EQ(point.z, 0.4f);
    landmarkRoadPoint(generator, world.heights, world.end(world.a, "Far", -30.0f, 20.5f), point, direction);
    EXPECT_EQ(point.z, 0.2f);
    EXPECT_NEAR(direction.x, 1.0f, 1e-6f);
}

TEST(SideRoad, JoinsTheNearestPointOfTheDrawnRoadsAndGoesOneDeeper)
{
    TwoLandmarks world;
    // A drawn road (world units) along row 50 with its cells marked.
    WorldMapRoad drawn = kjtest::roadThrough({{5, 50, 25}, {30, 50, 25}, {60, 50, 25}});
    drawn.depth = 1;
    world.roads.append(drawn);
    world.occupation.fillRect(kRoadOccupation, 0, 50, 64, 1);
    RoadGenerator& generator = world.generator(nullptr);
    // The socket stands on the drawn road's middle point and is one deeper than that road's depth
    // of 1.
    RoadSocket socket;
    socket.position = kj::Vector2<float>(30.0f, 50.0f);
    socket.depth = 2;
    WorldMapRoad road;
    {
        kjtest::StderrCapture quiet;
        // Without any sockets the search gives up before logging anything. The inner scope ends
        // this capture before the next one starts.
        EXPECT_FALSE(findRoadToSocket(generator, road, world.grids(), world.end(world.a, "West", 26, 20), nullptr, 0));
        EXPECT_EQ(quiet.take(), "");
    }
    kjtest::StderrCapture log;
    ASSERT_TRUE(findRoadToSocket(generator, road, world.grids(), world.end(world.a, "West", 26, 20), &socket, 1));
    EXPECT_NE(log.take().find("Road \"West.txt\" -> socket: A* successful"), std::string::npos);
    EXPECT_EQ(road.points[0].position.x, 30.0f);
    // The search ends on the first road cell it reaches; the road then runs on to the point at (30, 50).
    EXPECT_EQ(road.points.last().position, (V3{30, 50, 0.25f}));
    EXPECT_EQ(road.depth, 2);
    EXPECT_FALSE(road.hasLandmarkAtBothEnds);
    EXPECT_EQ(road.endLandmark, "");
}

TEST(SocketConnector, TwoPointsFromTheLandmarkToTheSocketAtTheSocketsDepth)
{
    TwoLandmarks world;
    // The flat ground lies at 25 units and the water at 30, so the socket's point is lifted to 30
    // + 2 = 32 units, or 0.32 of the world height.
    world.context.waterLevel = 30.0f; // 0.3 of the world height, above the ground
    world.pass.waterOffset = 2.0f;
    RoadGenerator& generator = world.generator(nullptr);
    RoadSocket socket;
    socket.position = kj::Vector2<float>(20.0f, 40.0f);
    socket.depth = 3;
    WorldMapRoad road;
    // No search is run here: the road is just its two ends, the first at 10 + 4 = 14, and it takes
    // its depth from the socket.
    connectLandmarkToSocket(generator, road, world.grids(), world.end(world.a, "West", 10, 32), socket);
    ASSERT_EQ(road.points.count(), 2);
    EXPECT_EQ(road.points[0].position.x, 14.0f);
    EXPECT_EQ(road.points[1].position.x, 20.0f);
    EXPECT_EQ(road.points[1].position.y, 40.0f);
    EXPECT_FLOAT_EQ(road.points[1].position.z, 0.32f); // raised 2 units above the water
    EXPECT_EQ(road.depth, 3);
    EXPECT_EQ(road.width, 5.0f);
}

} // namespace
