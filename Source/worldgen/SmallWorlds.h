#pragma once
// Steps the landmark and interior worlds share: their grid size, the names of the world map and
// the last steps of populating.
#include "engine/core/Array.h"
#include "engine/core/AutoPtr.h"
#include "engine/core/String.h"
#include "engine/math/Vector.h"

namespace kj {
class Random;
}
class EntityFactory;
class Terrain;
struct GenLandmarkParams;
struct MapObjectBase;
struct WorldGenContext;
struct WorldMap;

// ceil(x / tileScale) by ceil(y / tileScale) of the world size, with 1 / tileScale in single
// precision; throws kj::Exception for a tile scale or size that gives no sensible grid.
kj::Vector2<int32_t> smallWorldCells(const WorldGenContext& context);
// The world map takes the context's world id and the generator's names.
void nameWorldMap(const WorldGenContext& context, WorldMap& worldMap, const kj::String& displayName,
                  const kj::String& descriptionShort, const kj::String& weatherName);
// The landmark spawner pass: each placed landmark's spawners at the middle of its area (z its
// base height, 0 without one), turned by its quarter turns plus one about -z.
void spawnLandmarkSpawners(kj::Array<kj::AutoPtr<MapObjectBase>>& objects, const WorldMap& worldMap,
                           EntityFactory& factory, WorldGenContext& context, kj::Random& random);
// The decoration spawner pass: the decorations' spawners in order at the middle of the height
// grid (z 0), unturned.
void spawnDecorationsAtCentre(kj::Array<kj::AutoPtr<MapObjectBase>>& objects, const GenLandmarkParams& decorations,
                              EntityFactory& factory, WorldGenContext& context, kj::Random& random);
// The background objects (continuing random's draws), the forests cleared under water, and the
// graves thinned.
void finishSmallWorld(kj::Array<kj::AutoPtr<MapObjectBase>>& objects, WorldGenContext& context,
                      const Terrain& terrain, EntityFactory& factory, kj::Random& random);
