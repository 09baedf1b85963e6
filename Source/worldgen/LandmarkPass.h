#pragma once
// The landmark pass: puts the world map's landmarks into the terrain made so far. It orders
// them (compulsory ones first, then those beside roads, then the rest, the others shuffled by
// the seed), places each, joins road-connected ones by roads, rebuilds the map's roads and areas
// and logs how long each stage took:
//
//   kj::AutoPtr<LandmarkPassData> data = LandmarkPassData::create();
//   data->seed = seed; data->heightGrid = &height; data->biomeGrid = &biome;
//   data->gridWidth = height.width(); data->gridHeight = height.height();
//   map.landmarks.clear();
//   LandmarkPass(data, roadParams, context, map);
//
// Roads are drawn on the context's road device.
#include "engine/core/AutoPtr.h"
#include "worldgen/Grid.h"

struct LandmarkPassData;
struct WorldGenContext;
struct WorldMap;
class GenRoadPassParams;

// Throws kj::Exception for a landmark whose road biome the table lacks, for a compulsory
// landmark without a place, and when the grids are not gridWidth x gridHeight.
void LandmarkPass(kj::AutoPtr<LandmarkPassData>& data, const GenRoadPassParams& roadParams, WorldGenContext& context,
                  WorldMap& worldMap);

// Sets the landscape of every cell whose low byte is 0 from its biome (biomes the table lacks
// stay 0) and logs the biomes found, in the order first met.
void fillLandscapeFromBiomes(const WorldGenContext& context, Grid16& landscape, const Grid16& biome);
