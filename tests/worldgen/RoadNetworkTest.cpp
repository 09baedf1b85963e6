// The road network of a world map: landmark roads and areas placed into the world, road ends
// snapped onto other roads, crossings split, and coinciding points connected both ways.
#include "worldgen/GenLandmarkParams.h"
#include "worldgen/RoadNetwork.h"
#include "worldgen/WorldGenContext.h"
#include "worldgen/WorldMap.h"

#include "support/CaptureSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using V2 = kj::Vector2<float>;
using V3 = kj::Vector3<float>;

WorldMapRoadPoint pointAt(V3 p)
{
    WorldMapRoadPoint point;
    point.position = p;
    return point;
}

TEST(RoadSnap, AnEndNearASegmentMovesOntoItsEndOrOntoItWithASplit)
{
    const WorldMapRoadPoint r0 = pointAt({0, 0, 1}), r1 = pointAt({10, 0, 3});
    struct Case {
        const char* name;
        V2 point;
        bool snaps;
        V3 moved;
        bool splits;
    };
    // The reach is between 0.45 and 0.6. An end of the segment within reach wins and needs no
    // split. In the middle the height is interpolated: a quarter of the way from 1 to 3 is 1.5.
    const Case cases[] = {
        {"near the start", {0.3f, 0.2f}, true, {0, 0, 1}, false},
        {"near the end", {9.8f, -0.4f}, true, {10, 0, 3}, false},
        {"past the end", {10.4f, 0.0f}, true, {10, 0, 3}, false},
        {"on the middle", {2.5f, 0.45f}, true, {2.5f, 0, 1.5f}, true},
        {"too far", {5.0f, 0.6f}, false, {7, 7, 7}, false},
        {"too far past the start", {-0.6f, 0.0f}, false, {7, 7, 7}, false},
    };
    for (const Case& c : cases) {
        // A value that no case could produce, so a point that doesn't snap can be seen to stay
        // untouched.
        V3 moved{7, 7, 7};
        kj::Array<RoadSplit> splits;
        EXPECT_EQ(snapPointToSegment(c.point, V2{0, 0}, V2{10, 0}, moved, r0, r1, 4, splits), c.snaps) << c.name;
        EXPECT_EQ(moved, c.moved) << c.name;
        ASSERT_EQ(splits.count(), c.splits ? 1 : 0) << c.name;
        if (c.splits) {
            EXPECT_EQ(splits[0].position, c.moved);
            // The segment starts at point 4, so the new point goes in front of point 5.
            EXPECT_EQ(splits[0].insertIndex, 5);
        }
    }
}

TEST(RoadConnect, PointsAtOnePlaceAreLinkedBothWaysOnce)
{
    // b is 0.005 away and counts as the same place, far is 0.02 away and doesn't. The heights 0
    // and 9 show that z plays no part.
    WorldMapRoadPoint a = pointAt({5, 5, 0}), b = pointAt({5.005f, 5, 9}), far = pointAt({5.02f, 5, 0});
    // The same point of the same road must not be linked to itself.
    EXPECT_FALSE(connectRoadPoints(a, a, 1, 1, 3, 3));
    EXPECT_FALSE(connectRoadPoints(a, far, 1, 2, 3, 0));
    EXPECT_TRUE(connectRoadPoints(a, b, 1, 2, 3, 0));
    // The link exists by now, so a repeat reports false and adds no second entry, as the counts
    // below confirm.
    EXPECT_FALSE(connectRoadPoints(a, b, 1, 2, 3, 0));
    ASSERT_EQ(a.connections.count(), 1);
    // Each side stores the other's road and point: a was passed as road 1, point 3, and b as road
    // 2, point 0.
    EXPECT_EQ(a.connections[0].roadIndex, 2);
    EXPECT_EQ(a.connections[0].pointIndex, 0);
    ASSERT_EQ(b.connections.count(), 1);
    EXPECT_EQ(b.connections[0].roadIndex, 1);
    EXPECT_EQ(b.connections[0].pointIndex, 3);
    // A loop's two ends at one place belong to one road and are linked too.
    WorldMapRoadPoint first = pointAt({1, 1, 0}), last = pointAt({1, 1, 0});
    EXPECT_TRUE(connectRoadPoints(first, last, 0, 0, 0, 6));
}

// A world map of one landmark centred at (50, 40) whose roads are given in its own frame; turn 3
// adds four quarter turns, which leaves the frame's axes as the world's.
struct NetworkWorld {
    NetworkWorld()
    {
        map.heights = FloatGrid(100, 100, 0.25f);
        size = V3{100.0f, 100.0f, 40.0f};
        // The context and the landmark keep pointers to members of this object, so it must not be
        // copied or moved.
        context.worldSize = &size;
        WorldMapLandmark& landmark = map.landmarks.emplace();
        landmark.areaWU = kj::Rect2f(40.0f, 30.0f, 20.0f, 20.0f);
        landmark.rotation = RotationType::Degrees270CCW;
        landmark.params = &params;
    }
    // Adds to the landmark's roads, not the map's; they reach the map with resolve(). Treat the
    // reference as good until the next call, as the array may move when it grows.
    WorldMapRoad& road(const char* name, std::vector<V2> points)
    {
        WorldMapRoad& r = params.roads.emplace();
        r.name = name;
        for (const V2& p : points)
            r.points.emplace().position = V3{p.x, p.y, 0.0f};
        return r;
    }
    void resolve()
    {
        // Keeps what the call logs out of the test's output.
        kjtest::StderrCapture quiet;
        map.resolveRoadConnections(context);
    }
    // Takes off the landmark's centre, (50, 40), to give points in its frame again. That works
    // while the landmark isn't turned, so tests that turn it compare world positions.
    std::vector<V2> pointsOf(int32_t r) const
    {
        std::vector<V2> out;
        for (const WorldMapRoadPoint& p : map.roads[r].points)
            out.push_back(V2{p.position.x - 50.0f, p.position.y - 40.0f});
        return out;
    }
    // Looks at one direction only; a full link needs a second call with the two sides swapped.
    bool linked(int32_t roadA, int32_t pointA, int32_t roadB, int32_t pointB) const
    {
        for (const WorldMapRoadConnection& c : map.roads[roadA].points[pointA].connections)
            if (c.roadIndex == roadB && c.pointIndex == pointB)
                return true;
        return false;
    }

    WorldMap map;
    GenLandmarkParams params;
    V3 size;
    WorldGenContext context;
};

void expectPoints(const std::vector<V2>& actual, const std::vector<V2>& expected, const char* what)
{
    // A fatal check in a helper leaves the helper, not the test: it guards the indexing below, and
    // the calling test carries on.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].x, expected[i].x, 1e-4f) << what << " point " << i;
        EXPECT_NEAR(actual[i].y, expected[i].y, 1e-4f) << what << " point " << i;
    }
}

TEST(RoadNetwork, AnEndNearAnotherRoadsMiddleJoinsItThroughANewPoint)
{
    NetworkWorld world;
    world.road("Main", {{-10, 0}, {10, 0}});
    // The end is 0.3 from Main, within reach, so it moves to (2.5, 0) and Main gets a point there
    // at index 1.
    world.road("Lane", {{2, 8}, {2.5f, 0.3f}});
    world.resolve();
    expectPoints(world.pointsOf(0), {{-10, 0}, {2.5f, 0}, {10, 0}}, "main");
    expectPoints(world.pointsOf(1), {{2, 8}, {2.5f, 0}}, "lane");
    EXPECT_TRUE(world.linked(0, 1, 1, 1));
    EXPECT_TRUE(world.linked(1, 1, 0, 1));
    // Main's own ends touch nothing and stay without links.
    EXPECT_EQ(world.map.roads[0].points[0].connections.count(), 0);
}

TEST(RoadNetwork, CrossingRoadsShareAPointAndRoadsMeetingAtAnEndGetNone)
{
    NetworkWorld world;
    world.road("Main", {{-10, 0}, {10, 0}});
    world.road("Cross", {{3, -6}, {3, 6}});
    world.road("Spur", {{10, 0}, {10, 9}}); // starts on Main's end
    world.resolve();
    expectPoints(world.pointsOf(0), {{-10, 0}, {3, 0}, {10, 0}}, "main");
    expectPoints(world.pointsOf(1), {{3, -6}, {3, 0}, {3, 6}}, "cross");
    expectPoints(world.pointsOf(2), {{10, 0}, {10, 9}}, "spur");
    EXPECT_TRUE(world.linked(0, 1, 1, 1) && world.linked(1, 1, 0, 1));
    // Main's end was point 1 and is point 2 after the crossing went in before it, so links have to
    // use the indices from after the insertion.
    EXPECT_TRUE(world.linked(0, 2, 2, 0) && world.linked(2, 0, 0, 2));
    EXPECT_EQ(world.map.roads[0].points[2].connections.count(), 1); // once, however many pairs meet there
}

TEST(RoadNetwork, AFixedRoadKeepsItsPointsAndTakesNoPart)
{
    NetworkWorld world;
    world.road("Main", {{-10, 0}, {10, 0}});
    // Crosses Main just as the road Cross does in the test before, but the _NoModify in its name
    // keeps both roads as they are.
    world.road("Wall_NoModify", {{3, -6}, {3, 0.2f}, {3, 6}});
    world.resolve();
    expectPoints(world.pointsOf(0), {{-10, 0}, {10, 0}}, "main");
    expectPoints(world.pointsOf(1), {{3, -6}, {3, 0.2f}, {3, 6}}, "fixed");
    for (int32_t r = 0; r < 2; ++r)
        for (const WorldMapRoadPoint& p : world.map.roads[r].points)
            EXPECT_EQ(p.connections.count(), 0);
}

TEST(RoadNetwork, LandmarkRoadsAreTurnedPlacedOnTheGroundAndRebuiltTheSameEachTime)
{
    NetworkWorld world;
    world.map.landmarks[0].rotation = RotationType::Degrees0CCW; // one quarter turn
    // A quarter turn takes (3, 0) to (0, 3), which is (50, 43) in the world, so the raised cell
    // lies right under the first point.
    world.map.heights.at(50, 43) = 0.5f;
    world.context.roads.roadTypeWidths.insert(kj::String("Main"), 6.0f);
    // The second point turns to (0, 60) and lands at (50, 100), one row past the last; it must
    // still get the ground's height, 0.25 * 40 = 10.
    WorldMapRoad& own = world.road("Main", {{3, 0}, {60, 0}}); // the second point lies off the grid
    own.width = 2.0f;
    world.road("Other", {{-1, -1}, {-2, -2}}).width = 2.0f;
    world.resolve();
    ASSERT_EQ(world.map.roads.count(), 2);
    const WorldMapRoad& road = world.map.roads[0];
    EXPECT_NEAR(road.points[0].position.x, 50.0f, 1e-4f);
    EXPECT_NEAR(road.points[0].position.y, 43.0f, 1e-4f);
    EXPECT_EQ(road.points[0].position.z, 0.5f * 40.0f);
    EXPECT_EQ(road.points[1].position.z, 0.25f * 40.0f);
    EXPECT_FALSE(road.isGenerated);
    // The width listed for the type Main replaces the road's own 2; Other has no entry and keeps
    // its own.
    EXPECT_EQ(road.width, 6.0f);
    EXPECT_EQ(world.map.roads[1].width, 2.0f);

    // A copy, since the next call builds the map's list anew. Roads added to the old list instead
    // of replacing it would make four.
    const kj::Array<WorldMapRoad> first = world.map.roads;
    world.resolve();
    ASSERT_EQ(world.map.roads.count(), first.count());
    for (int32_t r = 0; r < first.count(); ++r) {
        ASSERT_EQ(world.map.roads[r].points.count(), first[r].points.count());
        for (int32_t i = 0; i < first[r].points.count(); ++i)
            EXPECT_EQ(world.map.roads[r].points[i].position, first[r].points[i].position);
    }
}

TEST(RoadNetwork, AreasAreTurnedLikeTheRoadsAndRaisedToTheBaseObject)
{
    NetworkWorld world;
    world.map.landmarks[0].rotation = RotationType::Degrees90CCW; // two quarter turns
    world.map.landmarks[0].baseObjectZ = 7.0f;
    WorldMapArea& own = world.params.areas.emplace();
    own.name = "Square";
    own.points.append(V2{2, 1});
    own.points.append(V2{4, 3});
    own.minZ = 1.0f;
    own.maxZ = 5.0f;
    // An area left from before: rebuilding has to drop it, or the count would be two.
    world.map.areas.emplace().name = "Stale";
    world.map.rebuildAreas();
    ASSERT_EQ(world.map.areas.count(), 1);
    const WorldMapArea& area = world.map.areas[0];
    EXPECT_EQ(area.name, "Square");
    // Two quarter turns negate both coordinates: (2, 1) becomes (-2, -1), and with the centre (50,
    // 40) that is (48, 39).
    EXPECT_NEAR(area.points[0].x, 48.0f, 1e-4f);
    EXPECT_NEAR(area.points[0].y, 39.0f, 1e-4f);
    EXPECT_NEAR(area.points[1].x, 46.0f, 1e-4f);
    EXPECT_NEAR(area.points[1].y, 37.0f, 1e-4f);
    // The base object's height of 7 is added to both limits: 1 + 7 = 8 and 5 + 7 = 12.
    EXPECT_EQ(area.minZ, 8.0f);
    EXPECT_EQ(area.maxZ, 12.0f);
}

} // namespace

namespace {

TEST(RoadNetwork, ARoadEndingOnAnotherGetsOneSharedPointWhicheverComesFirst)
{
    // The lane's end lies on the main road's middle: a crossing only at the lane's end adds no
    // second point to either road, in either order of the two.
    for (const bool mainFirst : {true, false}) {
        // A new world for each order, so the first run's roads don't take part in the second.
        NetworkWorld world;
        if (mainFirst)
            world.road("Main", {{-10, 0}, {10, 0}});
        world.road("Lane", {{2, 8}, {2.5f, 0}});
        if (!mainFirst)
            world.road("Main", {{-10, 0}, {10, 0}});
        world.resolve();
        // The map holds the roads in the order they were added, so the indices swap with it.
        const int32_t main = mainFirst ? 0 : 1, lane = 1 - main;
        // The contact is both an end on a segment and a crossing; a point for each would give Main
        // four points instead of three.
        expectPoints(world.pointsOf(main), {{-10, 0}, {2.5f, 0}, {10, 0}}, mainFirst ? "main first" : "lane first");
        expectPoints(world.pointsOf(lane), {{2, 8}, {2.5f, 0}}, mainFirst ? "main first" : "lane first");
        EXPECT_TRUE(world.linked(main, 1, lane, 1));
    }
}

} // namespace
