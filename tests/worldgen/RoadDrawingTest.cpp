// Drawing roads into the grids: the ribbon drawn on the GPU (llvmpipe) against the CPU
// rasteriser, roads crossing, roads of more than 65,536 vertices, the banks of main roads, GPU
// failures that must leave the world untouched, and the spline, mesh, brush, socket and identity
// rules on the CPU.
#include "RoadFixtures.h"
#include "RoadRaster.h"

#include "engine/core/Exception.h"
#include "engine/gpu/gl/GlDevice.h"
#include "engine/gpu/null/NullDevice.h"
#include "engine/math/Random.h"
#include "support/CaptureSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using kjtest::RoadWorld;
using kjtest::roadThrough;
using V3 = kj::Vector3<float>;

// The clear value a fresh generator of the fixture's seed draws first.
float firstClearValue(uint32_t seed)
{
    // Holds only for a generator that has drawn nothing yet, since the value is the first one of
    // the seed's stream.
    kj::Random random;
    random.seed(seed);
    return random.nextUnit();
}

// Owns one OpenGL device per test. Worlds are locals of the test body, so they and the generators
// they hold end before TearDown deletes the device.
class GlRoadTest : public testing::Test {
protected:
    void SetUp() override
    {
        const char* error = nullptr;
        m_device = kj::gpu::createGlDevice(16, 16, &error);
        // Skipping here leaves out the test body, but TearDown still runs; deleting the null
        // device does nothing.
        if (!m_device)
            GTEST_SKIP() << "no OpenGL 4.5 core context: " << error;
    }
    // The worlds of a test (and their generators) are gone before the device.
    void TearDown() override { delete m_device; }
    // Each call replaces the world's generator with a new one, so a reference from an earlier call
    // dangles and the random stream starts over.
    RoadGenerator& generator(RoadWorld& world) { return world.generator(m_device); }

    // Draws the road and checks every cell against the CPU rasteriser of its ribbon: levelled to
    // the road surface, painted, masked and marked where covered, unchanged elsewhere. Gives the
    // number of covered cells.
    int32_t drawAndCompare(RoadWorld& world, const WorldMapRoad& road, kj::Array<RoadSocket>* sockets = nullptr)
    {
        // A new generator is needed for each comparison: its first draw has to be the clear value
        // worked out below.
        RoadGenerator& g = generator(world);
        // Copies taken before drawing, because grids() hands out pointers to the world's own grids
        // and the draw changes them in place.
        const FloatGrid heightsBefore = world.heights;
        const Grid16 biomesBefore = world.biomes;
        // The renderer gets the road as given, so the smoothing is repeated here on a copy to
        // arrive at the same ribbon.
        kj::Array<WorldMapRoadPoint> smoothed = road.points;
        subdivideRoad(smoothed, world.context.roads.roadSubdivisionCount);
        MeshArrays mesh;
        // The mesh is built from half the width: a road 4.5 cells wide reaches 2.25 to each side
        // of its line.
        buildRoadMesh(smoothed, road.width * 0.5f, world.heights.width(), world.heights.height(), mesh);
        const float clear = firstClearValue(world.context.seed);
        FloatGrid expected;
        Grid16 onEdge;
        kjtest::rasterizeRoadMesh(mesh, world.heights.width(), world.heights.height(), clear, expected, &onEdge);

        // On success the index is that of the road just appended, so it has to be the last one in
        // the list.
        const int32_t index = renderRoadsOnGpu(g, world.grids(), road, sockets);
        EXPECT_EQ(index, world.roads.count() - 1);
        const uint16_t roadId = world.context.biomeTable->findBiomeId("Road");
        int32_t covered = 0;
        for (int32_t y = 0; y < world.heights.height(); ++y) {
            for (int32_t x = 0; x < world.heights.width(); ++x) {
                // Cells marked as lying on an edge of the ribbon are neither compared nor counted,
                // so the result is the number of covered cells without them.
                if (onEdge.at(x, y))
                    continue;
                // The clear value stands for "not covered", so a road surface of exactly that
                // height would be taken for bare ground.
                const bool on = expected.at(x, y) != clear;
                covered += on;
                if (on) {
                    // Heights come from two rasterisers and get a small tolerance; the biome,
                    // occupation and mask are set to fixed values and must match exactly.
                    EXPECT_NEAR(world.heights.at(x, y), expected.at(x, y), 2e-5f) << x << ", " << y;
                    EXPECT_EQ(world.biomes.at(x, y), roadId) << x << ", " << y;
                    EXPECT_EQ(world.occupation.at(x, y), kRoadOccupation) << x << ", " << y;
                    EXPECT_EQ(world.roadMask.at(x, y), 1.0f) << x << ", " << y;
                } else {
                    EXPECT_EQ(world.heights.at(x, y), heightsBefore.at(x, y)) << x << ", " << y;
                    EXPECT_EQ(world.biomes.at(x, y), biomesBefore.at(x, y)) << x << ", " << y;
                    // Zero is expected outside the ribbon, not the earlier value, so the world
                    // handed in must hold no roads yet.
                    EXPECT_EQ(world.occupation.at(x, y), 0) << x << ", " << y;
                    EXPECT_EQ(world.roadMask.at(x, y), 0.0f) << x << ", " << y;
                }
                // Stops at the first bad cell instead of printing thousands. A failure from before
                // the loop counts too, so after any failure the returned number is partial.
                if (::testing::Test::HasFailure())
                    return covered;
            }
        }
        return covered;
    }

    kj::gpu::Device* m_device = nullptr;
};

TEST_F(GlRoadTest, ARoadIsDrawnAsTheCpuRasteriserDrawsItAndStoredInWorldUnits)
{
    RoadWorld world(64, 48);
    // The ground slopes from 0.2 to 0.373, so neighbouring cells differ and a cell written by
    // mistake shows up.
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 64; ++x)
            world.heights.at(x, y) = 0.2f + 0.002f * float(x) + 0.001f * float(y);
    world.context.tileScale = 2.0f;
    world.context.roads.roadSubdivisionCount = 2;
    const WorldMapRoad road = roadThrough({{5.3f, 6.1f, 0.3f}, {20.7f, 9.2f, 0.35f}, {38.2f, 30.6f, 0.4f},
                                           {58.9f, 41.4f, 0.32f}}, 4.5f);
    kj::Array<RoadSocket> sockets;
    EXPECT_GT(drawAndCompare(world, road, &sockets), 150);
    ASSERT_EQ(world.roads.count(), 1);
    // Two points go into each of the three segments: 4 + 3 * 2 = 10. The second given point thus
    // ends up at index 3.
    ASSERT_EQ(world.roads[0].points.count(), 10);
    // Cells become world units through the tile scale, 20.7 * 2 = 41.4 and 9.2 * 2 = 18.4, and the
    // height through the world's 100: 0.35 * 100 = 35.
    EXPECT_EQ(world.roads[0].points[3].position, (V3{41.4f, 18.4f, 35.0f}));
    // The sockets lie on the drawn road, in world units, across it.
    ASSERT_GE(sockets.count(), 1);
    for (const RoadSocket& socket : sockets) {
        // Dividing by the tile scale of 2 turns the socket's world position back into a cell.
        EXPECT_EQ(world.occupation.at(int32_t(socket.position.x / 2.0f), int32_t(socket.position.y / 2.0f)),
                  kRoadOccupation);
        EXPECT_NEAR(socket.normal.length(), 1.0f, 1e-5f);
        EXPECT_EQ(socket.roadIndex, 0);
        EXPECT_EQ(socket.depth, 1);
        const kj::Vector3<float>& p = world.roads[0].points[socket.pointIndex].position;
        EXPECT_EQ(socket.position, (kj::Vector2<float>(p.x, p.y)));
    }
}

TEST_F(GlRoadTest, CellsOfAnEarlierRoadKeepTheirHeightAndBiomeWhenAnotherCrossesThem)
{
    RoadWorld world(48, 48);
    RoadGenerator& g = generator(world);
    ASSERT_EQ(renderRoadsOnGpu(g, world.grids(), roadThrough({{2.2f, 20.3f, 0.3f}, {45.6f, 20.3f, 0.3f}}), nullptr), 0);
    const uint16_t roadId = world.context.biomeTable->findBiomeId("Road");
    ASSERT_EQ(world.biomes.at(24, 20), roadId);
    WorldMapRoad second = roadThrough({{24.4f, 2.1f, 0.4f}, {24.4f, 45.3f, 0.4f}});
    second.biome = "Dirt";
    // With the default ends A and B this road would count as the first one again and be skipped
    // with -1.
    second.startLandmark = "C";
    ASSERT_EQ(renderRoadsOnGpu(g, world.grids(), second, nullptr), 1);
    // Cell (24, 20) has its centre at (24.5, 20.5), inside both ribbons: the first spans y 18.8 to
    // 21.8, the second x 22.9 to 25.9.
    EXPECT_NEAR(world.heights.at(24, 20), 0.3f, 1e-6f); // the crossing keeps the first road
    EXPECT_EQ(world.biomes.at(24, 20), roadId);
    // Row 35 is crossed by the second road alone, so its own height and biome must show here.
    EXPECT_NEAR(world.heights.at(24, 35), 0.4f, 1e-6f);
    EXPECT_EQ(world.biomes.at(24, 35), world.context.biomeTable->findBiomeId("Dirt"));
    EXPECT_EQ(world.occupation.at(24, 20), kRoadOccupation);
    EXPECT_EQ(world.occupation.at(24, 35), kRoadOccupation);
}

TEST_F(GlRoadTest, ARoadOfMoreThan65536VerticesDrawsItsFarEnd)
{
    // 34,000 points 0.01 cells apart: the ribbon's last vertices have indices above 65,535.
    RoadWorld world(384, 32);
    WorldMapRoad road;
    road.name = "RoadSide";
    road.biome = "Road";
    road.startLandmark = "A";
    road.width = 3.0f;
    // The last point lies at x = 349.99. Heights climb evenly from 0.3 towards 0.6, so a piece
    // drawn from the wrong vertices gives a wrong height.
    for (int32_t i = 0; i < 34000; ++i)
        road.points.emplace().position = V3{10.0f + 0.01f * float(i), 16.3f, 0.3f + 0.3f * float(i) / 34000.0f};
    drawAndCompare(world, road);
    // With two vertices per point, vertex 65,536 belongs to point 32,768 at x = 337.68, so these
    // columns depend on indices that don't fit in 16 bits.
    for (int32_t x = 340; x < 349; ++x) {
        EXPECT_EQ(world.occupation.at(x, 16), kRoadOccupation) << x;
        // The height is taken at the cell's centre: for x = 340 it is 0.3 + 0.3 * 330.5 / 340,
        // about 0.5916.
        EXPECT_NEAR(world.heights.at(x, 16), 0.3f + 0.3f * (float(x) + 0.5f - 10.0f) / 340.0f, 1e-4f) << x;
    }
}

TEST_F(GlRoadTest, MainRoadsRaiseBanksFarBesideThemNeverBelowTheWater)
{
    RoadWorld world(160, 160, 0.2f);
    // Set before generator() is called, because that call works out the water height, 30 / 100 =
    // 0.3, from this field.
    world.context.waterLevel = 30.0f; // above the ground: banks must not go below 0.3 + 0.05 / 100
    FloatGrid brush(16, 16, 1.0f);
    world.brushes.addBrush("Bank", brush);
    GenRoadPassBrushPass pass;
    pass.brushes.append(kj::String("Bank"));
    pass.brushStep = 4.0f;
    // Equal ends of the range leave one possible size. At 150 the stamps reach row 150, some 70
    // cells from the road.
    pass.sizeMetersRange = kj::Vector2<float>(150.0f, 150.0f);
    world.pass.brushPasses.append(pass);
    world.pass.roadMaskBlurRadius = 0;
    RoadGenerator& g = generator(world);
    // The empty list gives a road with its fields set and no points; the loop then adds 15, from x
    // = 10.2 to 150.2.
    WorldMapRoad road = roadThrough({}, 3.0f, "RoadMain");
    for (int32_t i = 0; i <= 14; ++i)
        road.points.emplace().position = V3{10.2f + 10.0f * float(i), 80.4f, 0.31f};
    ASSERT_EQ(renderRoadsOnGpu(g, world.grids(), road, nullptr), 0);
    EXPECT_NEAR(world.heights.at(80, 80), 0.31f, 1e-6f);
    // Far from the road the banks rise 10 units (0.1) above the terrain, give or take the noise,
    // but never below the water level and its offset.
    const float lowest = 0.3f + 0.05f / 100.0f;
    // The ground at 0.2 raised by 0.1 comes to about 0.3, which the noise could push under the
    // water; the floor is 0.3005.
    EXPECT_GE(world.heights.at(80, 150), lowest);
    EXPECT_LE(world.heights.at(80, 150), 0.3f + 0.0034f);
    // Bank and road heights leave a gap between 0.3034 and 0.31, so a bank added on top of the
    // road, or two banks added up, fails here.
    for (int32_t i = 0; i < 160 * 160; ++i)
        ASSERT_TRUE(world.heights.cells()[i] <= 0.3034f || world.heights.cells()[i] == 0.31f) << i;
}

struct FailureCase {
    const char* name;
    bool nullDevice; // else no device at all
    // Needs at least two points, since the test reads the first two by index.
    std::vector<V3> points;
    const char* message;
};

// A road whose GPU step fails is logged and dropped; the world goes on without it.
TEST(RoadDrawingFailure, AFailedGpuStepWritesNothingAndDropsTheRoad)
{
    // The null device gets as far as reading back; a ribbon of no length and a missing device both
    // stop at the geometry.
    const FailureCase cases[] = {
        {"read-back refused", true, {{5.2f, 5.1f, 0.3f}, {20.4f, 12.3f, 0.3f}}, "Unable to read GPU texture!"},
        {"no triangles", true, {{5.2f, 5.1f, 0.3f}, {5.2f, 5.1f, 0.3f}}, "Unable to create geometry!"},
        {"no device", false, {{5.2f, 5.1f, 0.3f}, {20.4f, 12.3f, 0.3f}}, "Unable to create geometry!"},
    };
    for (const FailureCase& c : cases) {
        // Declared outside the inner block so that the world and its generator are gone before the
        // device is deleted.
        kj::gpu::Device* device = c.nullDevice ? kj::gpu::createNullDevice(16, 16) : nullptr;
        {
            RoadWorld world(32, 32);
            world.roads.append(roadThrough({{1, 1, 1}, {2, 2, 2}}, 3.0f, "Earlier"));
            // Without another start the new road would match this one by its ends and be skipped
            // before it reaches the GPU step.
            world.roads[0].startLandmark = "Z";
            const FloatGrid heights = world.heights;
            const Grid16 biomes = world.biomes;
            RoadGenerator& g = world.generator(device);
            const WorldMapRoad road = roadThrough({c.points[0], c.points[1]});
            // Has to be in place before the call, or the message would go past it.
            kjtest::StderrCapture log;
            kj::Array<RoadSocket> sockets;
            EXPECT_EQ(renderRoadsOnGpu(g, world.grids(), road, &sockets), -1) << c.name;
            EXPECT_TRUE(sockets.isEmpty()) << c.name;
            EXPECT_NE(log.take().find(c.message), std::string::npos) << c.name;
            // The earlier road stays and the failed one isn't appended.
            EXPECT_EQ(world.roads.count(), 1) << c.name;
            for (int32_t i = 0; i < 32 * 32; ++i) {
                ASSERT_EQ(world.heights.cells()[i], heights.cells()[i]) << c.name;
                ASSERT_EQ(world.biomes.cells()[i], biomes.cells()[i]) << c.name;
                ASSERT_EQ(world.occupation.cells()[i], 0) << c.name;
                ASSERT_EQ(world.roadMask.cells()[i], 0.0f) << c.name;
            }
            // Lets go of the generator while the world's grids, parameters and the device it was
            // built over still exist.
            world.made.reset();
        }
        delete device;
    }
}

TEST(RoadDrawingSkips, KnownRoadsShortRoadsAndUnknownBiomesChangeNothing)
{
    RoadWorld world(16, 16);
    RoadGenerator& g = world.generator(nullptr);
    // Ends A and B, with points in world units as in the stored list; the heights are 25 instead
    // of 0.25.
    world.roads.append(roadThrough({{1, 1, 25}, {2, 2, 25}}));
    // Its points differ from the stored road's, so the swapped names B and A are what makes it a
    // known road.
    WorldMapRoad reversed = roadThrough({{3, 3, 0.25f}, {9, 9, 0.25f}});
    reversed.startLandmark = "B";
    reversed.endLandmark = "A";
    WorldMapRoad lonely = roadThrough({{3, 3, 0.25f}});
    // Unknown ends get this road and the next past the check for known roads, so that the single
    // point and the missing biome decide.
    lonely.startLandmark = "X";
    WorldMapRoad unknown = roadThrough({{3, 3, 0.25f}, {9, 9, 0.25f}});
    unknown.startLandmark = "Y";
    unknown.biome = "Lava";
    for (const WorldMapRoad* road : {&reversed, &lonely, &unknown})
        EXPECT_EQ(renderRoadsOnGpu(g, world.grids(), *road, nullptr), -1);
    EXPECT_EQ(world.roads.count(), 1);
}

TEST(RoadIdentity, NamedEndsMatchAsPairsAndUnnamedEndsByTheirPointsInWorldUnits)
{
    kj::Array<WorldMapRoad> list;
    // Listed points are in world units, those of the cases in cells: (1, 2, 0.5) becomes (2, 4,
    // 50) with tile scale 2 and height 100.
    list.append(roadThrough({{2, 4, 50}, {6, 8, 50}}));
    WorldMapRoad unnamed = roadThrough({{2, 4, 50}, {6, 8, 50}});
    unnamed.endLandmark = "";
    list.append(unnamed);
    struct Case {
        const char* name;
        const char* start;
        const char* end;
        const char* endPortal;
        std::vector<V3> points; // cells
        int32_t expected;
    };
    // Both listed roads have the same points, so comparing points already matches the first, hence
    // 0. With both ends named, points don't count: (9, 9, 0) matches by name.
    const Case cases[] = {
        {"same ends", "A", "B", "", {{9, 9, 0}}, 0},
        {"ends swapped", "B", "A", "", {{9, 9, 0}}, 0},
        {"another end", "A", "C", "", {{9, 9, 0}}, -1},
        {"another portal", "A", "B", "Gate", {{9, 9, 0}}, -1},
        // Any unnamed end compares points, here against the unnamed road's (tile scale 2, height 100).
        {"unnamed, same points", "A", "", "", {{1, 2, 0.5f}, {3, 4, 0.5f}}, 0},
        {"unnamed, other points", "A", "", "", {{1, 2, 0.5f}, {3, 4.5f, 0.5f}}, -1},
    };
    for (const Case& c : cases) {
        WorldMapRoad road;
        road.startLandmark = c.start;
        road.endLandmark = c.end;
        road.endPortal = c.endPortal;
        for (const V3& p : c.points)
            road.points.emplace().position = p;
        EXPECT_EQ(findMatchingRoad(list, road, 2.0f, 100.0f), c.expected) << c.name;
    }
}

TEST(RoadSpline, CoincidingPointsGiveFinitePointsAndSubdivisionAddsTwoPerSegment)
{
    const V3 a{0, 0, 0}, b{4, 0, 1}, c{8, 3, 1}, d{12, 3, 0};
    // At 0 the curve must give the second point exactly; at 1 it may miss the third by rounding.
    EXPECT_EQ(interpolateCentripetalCatmullRom(a, b, c, d, 0.0f), b);
    const V3 end = interpolateCentripetalCatmullRom(a, b, c, d, 1.0f);
    EXPECT_NEAR(end.x, c.x, 1e-5f);
    EXPECT_NEAR(end.y, c.y, 1e-5f);
    // Every pair of neighbours coinciding, and all four at one place.
    for (const auto& [p0, p1, p2, p3] : std::vector<std::array<V3, 4>>{{b, b, c, d}, {a, b, b, c}, {a, b, c, c}, {b, b, b, b}}) {
        // The curve's parameter steps come from the distances between neighbours, so coinciding
        // points make a step of zero, and dividing by it would give NaN.
        const V3 mid = interpolateCentripetalCatmullRom(p0, p1, p2, p3, 0.5f);
        EXPECT_TRUE(std::isfinite(mid.x) && std::isfinite(mid.y) && std::isfinite(mid.z));
    }

    struct Case {
        std::vector<V3> points;
        int32_t count;
        int32_t expected;
    };
    // In the third case five points have four segments, but the one between the equal points gets
    // none: 5 + 3 * 2 = 11, not 13.
    const Case cases[] = {{{a, b, c, d}, 2, 10}, {{a, b, c, d}, 0, 4}, {{a, b, b, c, d}, 2, 11}, {{a, b}, 1, 3}};
    for (const Case& k : cases) {
        kj::Array<WorldMapRoadPoint> points;
        for (const V3& p : k.points)
            points.emplace().position = p;
        subdivideRoad(points, k.count);
        ASSERT_EQ(points.count(), k.expected);
        for (const WorldMapRoadPoint& p : points)
            EXPECT_TRUE(std::isfinite(p.position.x) && std::isfinite(p.position.y) && std::isfinite(p.position.z));
        // The ends must come through unchanged to the bit, though they have no neighbour on one
        // side.
        EXPECT_EQ(points[0].position, k.points.front());
        EXPECT_EQ(points.last().position, k.points.back());
    }
}

TEST(RoadMesh, APointWhereTheRoadDoublesBackGetsTwoVerticesAndNoQuadBehindIt)
{
    kj::Array<WorldMapRoadPoint> points;
    for (const V3& p : {V3{2, 8, 0.5f}, V3{10, 8, 0.5f}, V3{2, 8, 0.5f}})
        points.emplace().position = p;
    MeshArrays mesh;
    buildRoadMesh(points, 1.0f, 16, 16, mesh);
    ASSERT_EQ(mesh.vertices.count(), 6);
    // The directions in and out cancel at the turn, so neither vertex is moved sideways off the
    // road's line.
    EXPECT_EQ(mesh.vertices[2], mesh.vertices[3]); // both at the turn: (10 - 8) / 8
    EXPECT_EQ(mesh.vertices[2], (V3{0.25f, 0.0f, 0.5f}));
    // Two segments could give four triangles. The two that are left use vertices 3, 2 and 5, so
    // they belong to the way back; the way into the turn has none.
    ASSERT_EQ(mesh.triangles.count(), 2);
    EXPECT_EQ(mesh.triangles[0].i0, 3u);
    EXPECT_EQ(mesh.triangles[0].i1, 2u);
    EXPECT_EQ(mesh.triangles[1].i2, 5u);
}

TEST(RoadBrushes, AStepOfZeroAndAnUnknownBrushFailAndAPassWithoutBrushesStampsNothing)
{
    RoadWorld world(32, 32);
    world.brushes.addBrush("Disc", FloatGrid(4, 4, 1.0f));
    const WorldMapRoad road = roadThrough({{4, 16, 0.3f}, {28, 16, 0.3f}});
    struct Case {
        const char* name;
        std::vector<const char*> brushes;
        float step;
        // An exception's text must match in full, so the step has to be printed with two decimals.
        const char* error; // null: no exception
        bool stamps;
    };
    const Case cases[] = {
        {"zero step", {"Disc"}, 0.0f, "Invalid brush step (0.00): must be greater than zero!", false},
        {"unknown brush", {"Nope"}, 2.0f, "Unknown brush \"Nope\" used for road!", false},
        {"no brushes", {}, 2.0f, nullptr, false},
        {"a brush", {"Disc"}, 2.0f, nullptr, true},
    };
    for (const Case& c : cases) {
        GenRoadPassBrushPass pass;
        for (const char* name : c.brushes)
            pass.brushes.append(kj::String(name));
        pass.brushStep = c.step;
        pass.sizeMetersRange = kj::Vector2<float>(4.0f, 4.0f);
        // The world is shared by the cases, so the last case's pass has to go, and the generator
        // is made anew after the change.
        world.pass.brushPasses.removeAll();
        world.pass.brushPasses.append(pass);
        RoadGenerator& g = world.generator(nullptr);
        FloatGrid mask(32, 32, 0.0f);
        kjtest::StderrCapture quiet;
        try {
            applyRoadBrushPasses(g, road, mask);
            // Reached when nothing was thrown, which is right only for cases without an error
            // text.
            EXPECT_EQ(c.error, nullptr) << c.name;
        } catch (const kj::Exception& e) {
            // Ends the test on an unexpected exception, before the null text could reach the
            // string comparison.
            ASSERT_NE(c.error, nullptr) << c.name << ": " << e.getMessage();
            EXPECT_STREQ(e.getMessage(), c.error);
        }
        float largest = 0.0f;
        for (int32_t i = 0; i < 32 * 32; ++i)
            largest = std::max(largest, mask.cells()[i]);
        // The mask starts at zero, so one cell above it proves a stamp. This runs after an
        // exception as well: a failed pass must leave the mask blank.
        EXPECT_EQ(largest > 0.0f, c.stamps) << c.name;
    }
}

TEST(RoadSockets, OnePerFiftyWorldUnitsAwayFromTheEnds)
{
    struct Case {
        const char* name;
        int32_t points;
        float spacing; // world units
        int32_t expected;
    };
    // The length counts from index 2 to the fourth-to-last point. Six points leave none, the short
    // road 14 units, under 50; the third has 14 * 100 / 14 = 100, so two. The last has 400, enough
    // for eight, but its points allow four.
    const Case cases[] = {
        {"six points", 6, 100.0f, 0},
        {"short", 20, 1.0f, 0},
        {"100 world units between the third and fourth-to-last points", 20, 100.0f / 14.0f, 2},
        {"limited by the points", 8, 200.0f, 4},
    };
    for (const Case& c : cases) {
        RoadWorld world;
        RoadGenerator& g = world.generator(nullptr);
        WorldMapRoad road;
        road.depth = 2;
        for (int32_t i = 0; i < c.points; ++i)
            road.points.emplace().position = V3{c.spacing * float(i), 10.0f, 0.0f};
        kj::Array<RoadSocket> sockets;
        addRoadSockets(road, 7, sockets, g);
        ASSERT_EQ(sockets.count(), c.expected) << c.name;
        for (const RoadSocket& s : sockets) {
            EXPECT_GE(s.pointIndex, 0);
            EXPECT_LE(s.pointIndex, c.points - 3);
            // Compared exactly: a socket sits on a road point and isn't interpolated between two.
            EXPECT_EQ(s.position.x, c.spacing * float(s.pointIndex));
            EXPECT_NEAR(s.normal.x, 0.0f, 1e-6f);
            // The road runs along +x, so across it means (0, -1).
            EXPECT_NEAR(s.normal.y, -1.0f, 1e-6f);
            EXPECT_EQ(s.roadIndex, 7);
            // One more than the road's own depth of 2.
            EXPECT_EQ(s.depth, 3);
        }
    }
}

} // namespace
