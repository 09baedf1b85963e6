#pragma once
// The continent's forests: areas cut along the generated roads and standalone ones in the open
// land farthest from everything placed, each given its share of the gameplay objects and then
// grown by sampleSpawnPoints, which stamps the forest's brushes into a cover grid, keeps the free
// cells of the area's landscape and places the forest's objects on Poisson-disk points.
//
//   kj::Array<PlacedMapObject> placed = growForests(context, terrain, factory, random);
#include "engine/core/Array.h"
#include "engine/math/Vector.h"
#include "worldgen/GameplayPlacement.h"

#include <cstdint>

namespace kj {
class Random;
}
class EntityFactory;
class FloatGrid;
class Grid16;
class Terrain;
struct WorldGenContext;

constexpr uint16_t kForestOccupation = 32764;

// The seconds the forest steps spend, added up over the areas.
struct ForestTimes {
    double brushSeconds = 0.0;
    double spawningSeconds = 0.0;
    double overlapSeconds = 0.0;
};

// Every free cell (occupation 0) with cover above 0 becomes kForestOccupation. The grids have the
// same size (kj::Exception otherwise).
void markForestOccupation(Grid16& occupation, const FloatGrid& cover);

// Grows one forest area from its seed cells; cover has the world map's grid size and is rebuilt.
// The result is empty, and nothing drawn, when the area's landscape has no forest with brushes
// and object sets.
kj::Array<PlacedMapObject> sampleSpawnPoints(const kj::Array<kj::Vector2<int32_t>>& cells, FloatGrid& cover,
                                             Grid16& landscape, kj::Random& random, EntityFactory& factory,
                                             ForestTimes& times, WorldGenContext& context, const Terrain& terrain);

// The whole forest step of the continent: the road areas, the standalone forests, their gameplay
// objects and forest objects, in that order; logs its timings. Throws kj::Exception when the
// occupation and height grids differ in size.
kj::Array<PlacedMapObject> growForests(WorldGenContext& context, const Terrain& terrain, EntityFactory& factory,
                                       kj::Random& random);
