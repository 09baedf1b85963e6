#pragma once
// The village pass: every placed village landmark gets roads from where the world's roads enter
// its area to its centre, a wall ring with gates, streets branching off the roads, and named
// socket lists (towers, wall points, gates, lots with paths to their road, people); then "Road"
// is painted into the biome grid along its roads, streets and paths. The layout depends only on
// the world seed, the area, the world roads and the village parameters, so a pass over a world
// read back from its caches lays it out the same again.
//
//   MapGenRegionTerrain(context, map).apply();
//
// Positions while a village is laid out are cells from the area's corner; the socket lists and
// the stamp points the landmark keeps are cells from the area's centre.
#include "engine/core/Array.h"
#include "engine/core/Hash.h"
#include "engine/core/String.h"
#include "engine/math/Line.h"
#include "engine/math/Random.h"
#include "engine/math/Vector.h"
#include "worldgen/LandmarkVillageParams.h"
#include "worldgen/SocketLines.h"
#include "worldgen/WorldMapRecords.h"

#include <cstdint>

class Grid16;
struct WorldGenContext;
struct WorldMap;

using SocketTable = kj::Hash<kj::String, kj::Array<SocketPoint>>;

class MapGenRegionTerrain {
public:
    MapGenRegionTerrain(WorldGenContext& context, WorldMap& map);
    // Lays out every village landmark whose layout is still empty and paints every landmark's
    // layout. Throws kj::Exception when the biome table has no "Road".
    void apply();
    void buildLandmarkRegion(WorldMapLandmark& landmark);
    // Where the world's roads cross the landmark's area (cells from its corner).
    kj::Array<kj::Vector2<float>> collectRoadEntryPoints(const WorldMapLandmark& landmark) const;

private:
    WorldGenContext& m_context;
    WorldMap& m_map;
};

// The working state while one village is laid out.
class VillageBuilder {
public:
    void build(const LandmarkVillageParams& params, SocketTable& sockets);
    void buildRoads();
    void buildWalls();
    void buildStreets();
    kj::Array<kj::Line2f> spawnStreetSeeds(const kj::Array<kj::Line2f>& tips);
    void growStreets(const kj::Array<kj::Line2f>& seeds, kj::Array<kj::Line2f>& grown, kj::Array<kj::Line2f>& tips);
    void placeSockets(SocketTable& sockets);
    void collectStampPoints();

    uint32_t seed = 0;
    kj::Array<kj::Vector4<float>>* stampPoints = nullptr;
    kj::Random random;
    kj::Vector2<float> size{0.0f, 0.0f};
    kj::Vector2<float> center{0.0f, 0.0f};
    kj::Array<kj::Vector2<float>> entryPoints;
    kj::Array<kj::Line2f> roads;
    kj::Array<kj::Line2f> walls;
    kj::Array<kj::Vector2<float>> wallPoints;
    kj::Array<kj::Vector2<float>> gatePoints;
    kj::Array<kj::Line2f> streets;
    kj::Array<kj::Line2f> paths;
    LandmarkVillageParams params;
};

// Midpoint displacement: 2^iterations segments from the line's start to its end, each split
// point moved across its segment by up to strength half-lengths (times persistence per round).
void displaceSegment(const kj::Line2f& line, float strength, float persistence, int32_t iterations, kj::Random& random,
                     kj::Array<kj::Line2f>& out);
// Shortens the segment to its nearest crossing with the segments (one away from its start);
// true when there was one.
bool clipToNearestHit(const kj::Array<kj::Line2f>& segments, kj::Line2f& segment);
kj::Vector2<float> findNearestPoint(const kj::Array<kj::Vector2<float>>& points, kj::Vector2<float> q);

// The list of that name, made empty when absent.
kj::Array<SocketPoint>& socketList(SocketTable& table, const char* name);

// Painters: a segment of the width with round caps, a disc, a Bresenham line; cells outside the
// grid are skipped.
void stampRoadSegment(Grid16& grid, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t value, float width);
void stampRoadDisc(Grid16& grid, uint16_t value, int32_t cx, int32_t cy, float radius);
void drawRoadLine(Grid16& grid, uint16_t value, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
