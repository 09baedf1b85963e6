#pragma once
// A picture of a generated world's maps for a look at them: three panels side by side, each one
// pixel per grid cell with the grid's row 0 at the bottom (north up). Left the heights (greys on
// land, blues below the water level), middle the biomes in their minimap colours, right the
// roads over the land and water, with the landmarks, forests and gameplay objects of the
// occupation grid.
#include "engine/render/Image.h"

class BiomeTable;
struct WorldMap;

// waterLevel is the fraction of the height extent the water stands at.
kj::Image drawWorldMapPicture(const WorldMap& map, const BiomeTable& biomes, float waterLevel);
