#pragma once
// The joining of the world map's roads into a network (WorldMap::resolveRoadConnections): a road
// end within 0.5 world units of another road moves onto it, crossing roads share a new point,
// and coinciding points are linked both ways.
#include "engine/core/Array.h"
#include "engine/math/Vector.h"
#include "worldgen/WorldMapRecords.h"

#include <cstdint>

// A point to insert into a road, at the index it takes before earlier insertions are counted.
struct RoadSplit {
    kj::Vector3<float> position{0.0f, 0.0f, 0.0f};
    int32_t insertIndex = 0;
};

// -1, 0 or 1 as a's insert index is below, equal to or above b's.
int compareRoadSplits(const RoadSplit& a, const RoadSplit& b) noexcept;

// When point lies within 0.5 of the segment from s0 to s1 (the 2D places of the road points r0
// and r1, segment index segment), moves `moved` onto it: onto r0 or r1 when within 0.5 of that
// end, else onto the segment, where a split is recorded for the segment's road.
bool snapPointToSegment(kj::Vector2<float> point, kj::Vector2<float> s0, kj::Vector2<float> s1,
                        kj::Vector3<float>& moved, const WorldMapRoadPoint& r0, const WorldMapRoadPoint& r1,
                        int32_t segment, kj::Array<RoadSplit>& splits);

// Links two points within 0.01 of each other both ways, once; false for a point with itself.
bool connectRoadPoints(WorldMapRoadPoint& a, WorldMapRoadPoint& b, int32_t roadA, int32_t roadB, int32_t pointA,
                       int32_t pointB);
