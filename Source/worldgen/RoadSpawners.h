#pragma once
// The road-side spawners generation lays along the world map's roads, and the road biome of
// landmarks that name none.
#include "engine/core/Array.h"
#include "engine/core/Hash.h"
#include "engine/core/String.h"

namespace kj {
class Random;
}
class DisposableEntitySpawner;
struct GenLandmarkParams;
struct WorldMap;

// For every road of the map with an entry in roadSpawners and two points or more, copies of the
// entry cover the road stretch by stretch, each drawing how much road it covers from its
// lineSegmentLengthRange: a spawner ends once it covers that length and holds two points or
// more. The points between two spawners lie in neither; the last point goes to the last one.
// Appends to the map's roadSegmentSpawners, one draw per spawner.
void placeRoadSegmentSpawners(const kj::Hash<kj::String, DisposableEntitySpawner>& roadSpawners, WorldMap& worldMap,
                              kj::Random& random);

// Landmarks without a road biome take "Road".
void setDefaultRoadBiome(kj::Array<GenLandmarkParams>& landmarks);
