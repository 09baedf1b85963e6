#pragma once
// The background of a world: each group's objects in a ring beyond the world's diagonal from its
// centre, facing inward, kept only where they stand over no biome, over "Sea" or off the grid.
#include "engine/core/Array.h"
#include "engine/core/AutoPtr.h"

namespace kj {
class Random;
}
class EntityFactory;
class Terrain;
struct MapObjectBase;
struct WorldGenContext;

// Places the groups of the generator parameters' background in order; per object one distance
// draw, then the spawner's draws. An object whose box covers a cell of another biome rejects the
// whole result of its position, with a log line. The biomes are the world map's grid and the
// context's table, the grid the terrain is built from.
kj::Array<kj::AutoPtr<MapObjectBase>> placeBackgroundObjects(WorldGenContext& context, const Terrain& terrain,
                                                             EntityFactory& factory, kj::Random& random);
