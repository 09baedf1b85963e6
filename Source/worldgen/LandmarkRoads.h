#pragma once
// The scratch data the landmark pass and landmark placement share, and the joining of a newly
// placed road-connected landmark to the road network: the second such landmark gets a main road
// to the first, every later one a side road to the sockets of the roads drawn so far.
//
//   kj::AutoPtr<LandmarkPassData> data = LandmarkPassData::create();
//   RoadPassGrids grids{data->heightGrid, &data->roadMask, data->biomeGrid, &map.occupation, &map.roads};
//   bool joined = buildRoads(*data, grids, generator, map.landmarks, index, waterLevel);
#include "engine/core/Array.h"
#include "engine/core/AutoPtr.h"
#include "engine/math/Rect.h"
#include "worldgen/Grid.h"
#include "worldgen/RoadGenerator.h"
#include "worldgen/WorldMapRecords.h"

#include <cstdint>

struct LandmarkPassData {
    static kj::AutoPtr<LandmarkPassData> create();

    // True when a cell of the rectangle lies below the water (fractions of the world height) in
    // heightGrid; cells off the grid count as 0.
    bool overlapsWater(const kj::Rect2i& cells, float water) const;
    // Removes the first socket of equal position and normal; false when there is none.
    bool removeRoadSocket(const RoadSocket& socket);

    kj::Array<RoadSocket> roadSockets; // on the drawn roads
    uint32_t seed = 0;
    FloatGrid* heightGrid = nullptr;   // read and rewritten by the pass
    Grid16* biomeGrid = nullptr;
    FloatGrid roadMask;                // landmarks' opacity and drawn roads
    int32_t gridWidth = 0;
    int32_t gridHeight = 0;
    // Seconds spent, by stage.
    double placementSeconds = 0.0;
    double distanceMapSeconds = 0.0;
    double heightMapSeconds = 0.0;
    double biomeMapSeconds = 0.0;
    double roadAddingSeconds = 0.0;
    double roadFindingSeconds = 0.0;
    double candidateCopyingSeconds = 0.0;
    double placingSeconds = 0.0;
    double positioningSeconds = 0.0;
};

// The landmark as a road end: its parameters, id, quarter turn and the centre of its area.
LandmarkRoadEnd landmarkRoadEnd(const WorldMapLandmark& landmark);

// Joins the landmark at index to the road network (waterLevel in fractions of the world height:
// cells below it are water to the search). True when there is nothing to join (not road
// connected, biome only, or attached to a road type) or a road was found; false for a road width
// of 0 or less, for the first road-connected landmark and when no road is found.
bool buildRoads(LandmarkPassData& data, RoadPassGrids& grids, kj::AutoPtr<RoadGenerator>& roads,
                kj::Array<WorldMapLandmark>& landmarks, int32_t index, float waterLevel);
