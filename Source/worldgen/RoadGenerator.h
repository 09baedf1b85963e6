#pragma once
// Roads between landmarks. The road pass keeps one RoadGenerator; a road is found by an A*
// search over a coarse copy of the occupation grid (cells above 0 block, the water and road marks
// included) with costs for length, climb, height, water, occupied cells and turns:
//
//   RoadGenerator generator(passParams, context, context.waterLevel / worldHeight, device);
//   WorldMapRoad road;
//   if (findRoadBetweenLandmarks(generator, road, grids, first, second))
//       renderRoadsOnGpu(generator, grids, road, &sockets);      // worldgen/RoadDrawing.h
//
// Positions are height-grid cells unless said otherwise; heights are fractions of the world's
// height (the z of worldSize). Every read of a grid at a road point is clamped into the grid.
// All of it runs on the world generation thread.
#include "engine/core/Array.h"
#include "engine/math/Random.h"
#include "engine/math/Vector.h"
#include "worldgen/Grid.h"
#include "worldgen/WorldMapRecords.h"

#include <cstdint>

namespace kj::gpu {
class Device;
}
struct GenLandmarkParams;
struct WorldGenContext;
class GenRoadPassParams;
struct RoadGpuState;

// A point on a drawn road where a side road or a road-attached landmark may join.
struct RoadSocket {
    kj::Vector2<float> position{0.0f, 0.0f}; // world units
    kj::Vector2<float> normal{0.0f, 0.0f};   // unit vector across the road
    int32_t roadIndex = 0;                   // in the road list of the grids
    int32_t pointIndex = 0;
    int32_t depth = 0;                       // the depth a road joining here gets
};

// The grids a road is routed over and drawn into, all of one size; none owned.
struct RoadPassGrids {
    FloatGrid* height = nullptr;   // heights, fractions of the world height
    FloatGrid* roadMask = nullptr; // 1 on roads; elsewhere the landmarks' opacity so far
    Grid16* biome = nullptr;
    Grid16* occupation = nullptr;  // 0 free; landmark index + 1; 32766 water; 32767 road
    kj::Array<WorldMapRoad>* roads = nullptr; // drawn roads are appended (world units)
};

constexpr uint16_t kWaterOccupation = 32766;
constexpr uint16_t kRoadOccupation = 32767;

// The grid a search runs on: the source itself, or a reduction owned here.
struct RoadSearchGrid {
    const Grid16* grid = nullptr;
    Grid16 owned;
    float scale = 1.0f; // search cells per height-grid cell
};

// size >= the source's width searches the source (scale 1); otherwise a size by size grid holds
// the largest value of the cells each of its cells covers.
void buildRoadSearchGrid(RoadSearchGrid& out, const Grid16& source, int32_t size);

// The height under a point (cells), read from the cell it lies in clamped into the grid (NaN
// reads cell 0); 0 for an empty grid.
float roadHeightAt(const FloatGrid& heights, float x, float y);

// One A* search. Positions are search cells; heights fractions of the world height.
struct RoadPathQuery {
    kj::Vector3<float> start{0.0f, 0.0f, 0.0f};
    kj::Vector2<float> startDirection{0.0f, 0.0f}; // (0, 0): no preferred direction
    const kj::Vector3<float>* targets = nullptr;
    int32_t targetCount = 0;
    const FloatGrid* heights = nullptr;
    const RoadSearchGrid* grid = nullptr;
    float metersPerCell = 1.0f; // world units per search cell
    float worldHeight = 1.0f;   // world units spanned by heights 0 to 1
    float waterLevel = 0.0f;    // world units
    float horizontalCost = 1.0f; // per world unit of step; also the heuristic's weight
    float verticalCost = 1.0f;   // per world unit of climb or descent
    float waterCost = 0.0f;      // per world unit of step at or near the water
    float landmarkCost = 0.0f;   // per step onto an occupied cell where that is allowed
    float turnCost = 0.0f;       // per world unit of step at a turn of 180 degrees
    kj::Vector2<float> heightCostRange{0.0f, 0.0f};
    float maxInclination = 45.0f; // degrees
    float maxTurn = 90.0f;        // degrees
    bool roadCellsAreGoals = false;
};

// The path from the start to the goal reached, start first, each entry (x, y, height); empty when
// no goal is reached. The goal's accumulated value goes to *cost when given. Nodes of equal value
// are taken in the order they were opened.
void findRoadPath(kj::Array<kj::Vector3<float>>& path, const RoadPathQuery& query, float* cost = nullptr);

// The state of one road pass.
class RoadGenerator {
public:
    // waterLevel in fractions of the world height. The device draws the roads (null: every
    // drawing fails); it belongs to this thread and outlives the generator.
    RoadGenerator(const GenRoadPassParams& params, const WorldGenContext& context, float waterLevel,
                  kj::gpu::Device* device);
    ~RoadGenerator();
    RoadGenerator(const RoadGenerator&) = delete;
    RoadGenerator& operator=(const RoadGenerator&) = delete;

    // Every point at least waterOffset (world units) above the water level.
    void raiseRoadAboveWater(WorldMapRoad& road) const;
    // The segments from points 0, 1, n - 3 and n - 2 (cells) no steeper than the limit (degrees);
    // fails for fewer than 2 points.
    bool checkEndSegmentSlopes(const WorldMapRoad& road, float maxAngleDegrees) const;
    float worldHeight() const noexcept;

    kj::Random random; // seeded with the context's seed
    const GenRoadPassParams* params = nullptr;
    const WorldGenContext* context = nullptr;
    float waterLevel = 0.0f;
    FloatGrid roadCoverage; // 1 on cells of roads drawn so far
    kj::gpu::Device* device = nullptr;
    RoadGpuState* gpu = nullptr; // the depth target and the program, made at the first drawing
};

// A placed landmark as a road end.
struct LandmarkRoadEnd {
    const GenLandmarkParams* params = nullptr;
    kj::String landmarkId;
    kj::Vector2<float> centre{0.0f, 0.0f}; // world units
    int32_t rotation = 0;                  // quarter turns
};

// Where a landmark's road starts (cells) with the height there, and its direction away from the
// landmark's centre ((0, 0) when it starts at the centre).
void landmarkRoadPoint(const RoadGenerator& generator, const FloatGrid& heights, const LandmarkRoadEnd& landmark,
                       kj::Vector3<float>& point, kj::Vector2<float>& direction);

// A main road from a to b over a grid of mainRoadMapDimensions cells. False (and a log line when
// the search fails) when there is none.
bool findRoadBetweenLandmarks(RoadGenerator& generator, WorldMapRoad& road, const RoadPassGrids& grids,
                              const LandmarkRoadEnd& a, const LandmarkRoadEnd& b);
// A side road from the landmark to one of the sockets or to any road cell, extended to the
// nearest point of the drawn roads. False with no sockets (silently) or no path.
bool findRoadToSocket(RoadGenerator& generator, WorldMapRoad& road, const RoadPassGrids& grids,
                      const LandmarkRoadEnd& landmark, const RoadSocket* sockets, int32_t socketCount);
// The two-point road from a landmark placed at a socket.
void connectLandmarkToSocket(RoadGenerator& generator, WorldMapRoad& road, const RoadPassGrids& grids,
                             const LandmarkRoadEnd& landmark, const RoadSocket& socket);
