#pragma once
// Drawing a routed road into the world's grids. The road is smoothed, its ribbon is drawn on the
// GPU into a depth image that holds the road surface's height on every covered cell, and then
// the terrain is levelled to it, the road biome painted, the road mask, the coverage and the
// occupation grid (32767) marked; "RoadMain" roads also raise banks beside them. Finally sockets
// for later side roads are laid along the road:
//
//   int32_t index = renderRoadsOnGpu(generator, grids, road, &sockets);   // -1: nothing drawn
//
// A drawing that fails on the GPU (no geometry, no read-back) logs "Unable to create geometry!" or
// "Unable to read GPU texture!", writes nothing, leaves the road list as it was and returns -1:
// the world is made without that road.
#include "engine/core/Array.h"
#include "engine/math/Vector.h"
#include "engine/render/VertexLayout.h"
#include "worldgen/Grid.h"
#include "worldgen/RoadGenerator.h"
#include "worldgen/WorldMapRecords.h"

#include <cstdint>

// The CPU side of a road's ribbon: positions (x, y in clip space, z the height) and triangles.
// Indices are 32-bit, so a road of any length draws right.
struct MeshArrays {
    kj::Array<kj::Vector3<float>> vertices;
    kj::Array<TriangleU32> triangles;
};

// The ribbon of points (cells; z heights), halfWidth cells either side, over a width by height
// grid. Points where the road doubles back get two vertices at the point and no quad.
void buildRoadMesh(const kj::Array<WorldMapRoadPoint>& points, float halfWidth, int32_t width, int32_t height,
                   MeshArrays& mesh);

// The index of the first road of the list that is the same road, or -1. The road is in cells and
// is compared as tileScale and worldHeight turn it into world units, as the list holds roads.
int32_t findMatchingRoad(const kj::Array<WorldMapRoad>& roads, const WorldMapRoad& road, float tileScale,
                         float worldHeight);

// The point between p1 (t = 0) and p2 (t = 1) of the centripetal Catmull-Rom spline; p1 when p1
// and p2 coincide.
kj::Vector3<float> interpolateCentripetalCatmullRom(const kj::Vector3<float>& p0, const kj::Vector3<float>& p1,
                                                    const kj::Vector3<float>& p2, const kj::Vector3<float>& p3,
                                                    float t);

// count points on the spline between every two points; segments of zero length get none.
void subdivideRoad(kj::Array<WorldMapRoadPoint>& points, int32_t count);

// Stamps the brush passes of the road pass along the road (cells) into the mask. A step not above
// 0 or a brush the library cannot find throws kj::Exception; a pass without brushes stamps nothing.
void applyRoadBrushPasses(RoadGenerator& generator, const WorldMapRoad& road, FloatGrid& mask);

// Sockets along the road (world units), about one per 50 world units, none within two points of
// either end.
void addRoadSockets(const WorldMapRoad& road, int32_t roadIndex, kj::Array<RoadSocket>& sockets,
                    RoadGenerator& generator);

// Draws the ribbon into a width by height depth image cleared to clearValue (row 0 of the image
// is grid row 0). False with the failure's message when the geometry cannot be made or the image
// cannot be read back.
bool drawRoadDepth(RoadGenerator& generator, const MeshArrays& mesh, int32_t width, int32_t height, float clearValue,
                   FloatGrid& depth, const char** error);

// Draws the road (points in cells) into the grids and appends it, in world units, to their road
// list; returns its index there, or -1 when it is there already, has fewer than 2 points or a
// biome the table does not know. sockets (may be null) receive the road's sockets.
int32_t renderRoadsOnGpu(RoadGenerator& generator, const RoadPassGrids& grids, const WorldMapRoad& road,
                         kj::Array<RoadSocket>* sockets);
