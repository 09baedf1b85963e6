#pragma once
// What the road pass reads of the world parameters besides the cell size: the weights of the route
// search, the steepest slopes, the search grid sizes and the smoothing; and the width of each
// road type that replaces a generated road's own (types without an entry keep theirs).
#include "engine/core/Hash.h"
#include "engine/core/String.h"
#include "engine/math/Vector.h"

#include <cstdint>

struct RoadSettings {
    kj::Vector2<float> roadWorldHeightCostRange{0.0f, 0.0f}; // at the water level, at the world height
    float roadHorizontalCostPerMeter = 1.0f;
    float roadVerticalCostPerMeter = 1.0f;
    float roadWaterCost = 0.0f;
    float roadLandmarkCost = 0.0f;
    float roadTurnCost = 0.0f;
    float mainRoadMaxInclinationAngle = 45.0f; // degrees
    float sideRoadMaxInclinationAngle = 45.0f;
    int32_t mainRoadMapDimensions = 100; // search grid cells across
    int32_t sideRoadMapDimensions = 500;
    int32_t roadSubdivisionCount = 2;    // points added between two road points
    kj::Hash<kj::String, float> roadTypeWidths; // world units, by road type
};
