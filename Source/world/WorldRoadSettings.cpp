/*
 * Copies the road values out of the world parameters into a RoadSettings of its own, so later
 * changes to the parameters do not reach a result already returned.
 */
#include "world/WorldRoadSettings.h"

#include "world/WorldParams.h"

RoadSettings roadSettingsOf(const WorldParams& params)
{
    RoadSettings s;
    s.roadWorldHeightCostRange = params.roadWorldHeightCostRange;
    s.roadHorizontalCostPerMeter = params.roadHorizontalCostPerMeter;
    s.roadVerticalCostPerMeter = params.roadVerticalCostPerMeter;
    s.roadWaterCost = params.roadWaterCost;
    s.roadLandmarkCost = params.roadLandmarkCost;
    s.roadTurnCost = params.roadTurnCost;
    s.mainRoadMaxInclinationAngle = params.mainRoadMaxInclinationAngle;
    s.sideRoadMaxInclinationAngle = params.sideRoadMaxInclinationAngle;
    s.mainRoadMapDimensions = params.mainRoadMapDimensions;
    s.sideRoadMapDimensions = params.sideRoadMapDimensions;
    s.roadSubdivisionCount = params.roadSubdivisionCount;
    // Widths are copied as they stand, 0 included. The inner find cannot miss, as its key comes
    // from the same table.
    for (const auto& entry : params.roadModifiers) {
        // The entry a lookup by name finds is the one that counts.
        if (!s.roadTypeWidths.find(entry.key))
            s.roadTypeWidths.insert(entry.key, params.roadModifiers.find(entry.key)->width);
    }
    return s;
}
