#pragma once
// The landscape (grass, desert, snow...) under a point of the world, from the world map's
// landscape grid: one cell of tileScale world units per grid cell, rows along y.
//
//   LandscapeId ground = getLandscapeIdAt(playerPosition, worldParams, worldMap);
#include "engine/math/Vector.h"
#include "worldgen/BiomeParams.h"

class WorldMap;
class WorldParams;

// Only x and y are read. A point off the grid (or a grid without cells) is Unset; a point on a
// cell boundary belongs to the cell on its positive side.
LandscapeId getLandscapeIdAt(const kj::Vector3<float>& position, const WorldParams& params, const WorldMap& map);
