// Joining placed landmarks to the road network: which landmarks get no road, the main road of
// the second road-connected landmark, and side roads of the later ones to the sockets.
#include "RoadFixtures.h"

#include "engine/gpu/gl/GlDevice.h"
#include "support/CaptureSupport.h"
#include "worldgen/LandmarkRoads.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kjtest::RoadWorld;

// Builds a small world by hand, adds landmarks one at a time and joins them to the road network by
// index, then checks the returned flag, the roads and the sockets. The fixture keeps its grids,
// landmarks and roads between joins, so joins must run in landmark order: the third landmark's
// side road builds on what the second one's main road left behind. The road generator is made on
// the first join and then reused.
struct PassWorld : RoadWorld {
    PassWorld() : RoadWorld(128, 64, 0.2f)
    {
        data = LandmarkPassData::create();
        data->heightGrid = &heights;
        data->biomeGrid = &biomes;
        context.roads.roadSubdivisionCount = 2;
        context.roads.mainRoadMapDimensions = 128;
        context.roads.sideRoadMapDimensions = 128;
    }
    GenLandmarkParams& landmark(const char* name, float x, float y)
    {
        // The vector owns each params object through its own heap allocation, so the returned
        // reference and the pointer stored in the landmark stay valid when the vector grows.
        GenLandmarkParams& p = *params.emplace_back(std::make_unique<GenLandmarkParams>());
        p.filename = name;
        p.isRoadConnected = true;
        p.roadBiome = "Road";
        p.roadType = "RoadSide";
        p.roadWidth = 3.0f;
        WorldMapLandmark& l = landmarks.emplace();
        l.params = &p;
        l.landmarkId = name;
        // An 8 by 8 area centred on the given point: x = 16 covers 12 to 20.
        l.areaWU = kj::Rect2f(x - 4.0f, y - 4.0f, 8.0f, 8.0f);
        return p;
    }
    bool join(int32_t index, kj::gpu::Device* device)
    {
        // The first join's device is the one the generator gets; later calls reuse that generator
        // and their device argument has no effect.
        if (!roadGenerator)
            roadGenerator = kj::AutoPtr<RoadGenerator>(new RoadGenerator(pass, context, 0.1f, device));
        RoadPassGrids g{data->heightGrid, &roadMask, data->biomeGrid, &occupation, &roads};
        kjtest::StderrCapture quiet;
        return buildRoads(*data, g, roadGenerator, landmarks, index, 0.1f);
    }

    kj::AutoPtr<LandmarkPassData> data;
    std::vector<std::unique_ptr<GenLandmarkParams>> params;
    kj::Array<WorldMapLandmark> landmarks;
    kj::AutoPtr<RoadGenerator> roadGenerator;
};

TEST(LandmarkRoads, LandmarksWithNothingToJoinAndTheFirstGetNoRoad)
{
    struct Case {
        const char* name;
        void (*set)(GenLandmarkParams&);
        bool result;
    };
    const Case cases[] = {
        {"not road connected", [](GenLandmarkParams& p) { p.isRoadConnected = false; }, true},
        {"biome only", [](GenLandmarkParams& p) { p.isBiomeOnly = true; }, true},
        {"attached to a road type", [](GenLandmarkParams& p) { p.attachedToRoadType = "RoadSide"; }, true},
        {"no road width", [](GenLandmarkParams& p) { p.roadWidth = 0.0f; }, false},
        {"the first road-connected one", [](GenLandmarkParams&) {}, false},
    };
    for (const Case& c : cases) {
        PassWorld world;
        world.landmark("Before", 20, 20).isRoadConnected = false;
        // The landmark points at these same params, so a change made after it was added still
        // reaches join.
        c.set(world.landmark("Tested", 100, 40));
        // True does not mean that a road was made: three cases expect it together with zero roads.
        EXPECT_EQ(world.join(1, nullptr), c.result) << c.name;
        EXPECT_EQ(world.roads.count(), 0) << c.name;
        EXPECT_EQ(world.data->roadSockets.count(), 0) << c.name;
    }
}

TEST(LandmarkRoads, TheSecondGetsAMainRoadAroundTheWaterAndTheThirdASideRoad)
{
    const char* error = nullptr;
    kj::gpu::Device* device = kj::gpu::createGlDevice(16, 16, &error);
    if (!device)
        GTEST_SKIP() << "no OpenGL 4.5 core context: " << error;
    {
        PassWorld world;
        world.heights.fillRect(0.05f, 60, 16, 8, 40); // a pond below the water level
        // West and East both lie at y = 32, so a straight road would cross the pond in columns 60
        // to 67, rows 16 to 55. It has to bend round one of the pond's ends.
        world.landmark("West", 16, 32);
        world.landmark("East", 112, 32);
        world.landmark("North", 64, 60);
        EXPECT_FALSE(world.join(0, device));
        ASSERT_TRUE(world.join(1, device));
        ASSERT_EQ(world.roads.count(), 1);
        const WorldMapRoad& main = world.roads[0];
        EXPECT_EQ(main.startLandmark, "West");
        EXPECT_EQ(main.endLandmark, "East");
        EXPECT_EQ(main.depth, 0);
        for (const WorldMapRoadPoint& p : main.points) {
            const bool inPond = p.position.x >= 60.0f && p.position.x < 68.0f && p.position.y >= 16.0f &&
                                p.position.y < 56.0f;
            EXPECT_FALSE(inPond) << p.position.x << ", " << p.position.y;
        }
        // The search's water marks stay in its own copy.
        EXPECT_EQ(world.occupation.at(64, 30), 0);
        // The third landmark's side road needs a socket to end at, so one must exist before the
        // next join.
        ASSERT_GE(world.data->roadSockets.count(), 1);
        EXPECT_GT(world.data->roadAddingSeconds, 0.0);
        EXPECT_GT(world.data->roadFindingSeconds, 0.0);

        ASSERT_TRUE(world.join(2, device));
        ASSERT_EQ(world.roads.count(), 2);
        EXPECT_EQ(world.roads[1].startLandmark, "North");
        EXPECT_EQ(world.roads[1].endLandmark, "");
        EXPECT_EQ(world.roads[1].depth, 1);
        EXPECT_FALSE(world.roads[1].hasLandmarkAtBothEnds);
    }
    // The inner block has already destroyed world, and with it the generator that was given this
    // device.
    delete device;
}

} // namespace
