/*
 * Joins one placed landmark to the road network and answers small queries on the scratch data
 * shared by the pass. A join first picks its target from the landmarks earlier in the array, then
 * searches on a copy of the occupation grid in which water is blocked, and draws into the real
 * grid if a road was found. The sockets in the pass data link successive calls: the search reads
 * them and the drawing receives the same array, so landmarks have to be joined in array order.
 */
#include "worldgen/LandmarkRoads.h"

#include "engine/core/Clock.h"
#include "worldgen/GenLandmarkParams.h"
#include "worldgen/RoadDrawing.h"

#include <algorithm>

kj::AutoPtr<LandmarkPassData> LandmarkPassData::create()
{
    return kj::AutoPtr<LandmarkPassData>(new LandmarkPassData());
}

bool LandmarkPassData::overlapsWater(const kj::Rect2i& cells, float water) const
{
    const FloatGrid* heights = heightGrid;
    for (int32_t y = cells.y; y < cells.y + cells.height; ++y)
        for (int32_t x = cells.x; x < cells.x + cells.width; ++x) {
            // Without a height grid every cell counts as height 0, so any non-empty rectangle
            // overlaps once water is above 0. An empty rectangle never does.
            const bool inside = heights && x >= 0 && y >= 0 && x < heights->width() && y < heights->height();
            if ((inside ? heights->at(x, y) : 0.0f) < water)
                return true;
        }
    return false;
}

bool LandmarkPassData::removeRoadSocket(const RoadSocket& socket)
{
    for (int32_t i = 0; i < roadSockets.count(); ++i) {
        const RoadSocket& s = roadSockets[i];
        // The floats are compared exactly, so the caller needs an unmodified copy of the stored
        // socket, not a recomputed one.
        if (s.position.x == socket.position.x && s.position.y == socket.position.y && s.normal.x == socket.normal.x &&
            s.normal.y == socket.normal.y) {
            roadSockets.removeAt(i);
            return true;
        }
    }
    return false;
}

LandmarkRoadEnd landmarkRoadEnd(const WorldMapLandmark& landmark)
{
    LandmarkRoadEnd end;
    end.params = landmark.params;
    end.landmarkId = landmark.landmarkId;
    // An area at x = 100 with width 40 gives a centre x of 120, in world units.
    end.centre = kj::Vector2<float>(landmark.areaWU.x + landmark.areaWU.width * 0.5f,
                                    landmark.areaWU.y + landmark.areaWU.height * 0.5f);
    end.rotation = int32_t(landmark.rotation);
    return end;
}

namespace {

bool isRoadConnected(const WorldMapLandmark& landmark)
{
    return landmark.params && landmark.params->isRoadConnected;
}

} // namespace

bool buildRoads(LandmarkPassData& data, RoadPassGrids& grids, kj::AutoPtr<RoadGenerator>& roads,
                kj::Array<WorldMapLandmark>& landmarks, int32_t index, float waterLevel)
{
    const double started = kj::getTimeSeconds();
    const WorldMapLandmark& landmark = landmarks[index];
    const GenLandmarkParams* params = landmark.params;
    if (!params || !params->isRoadConnected || params->isBiomeOnly || !params->attachedToRoadType.isEmpty())
        return true;
    // Written as a negation so that a NaN width is rejected too.
    if (!(params->roadWidth > 0.0f))
        return false;

    const double findingStarted = kj::getTimeSeconds();
    int32_t earlier = 0;
    int32_t first = -1;
    // With road-connected landmarks at 0 and 2, index 3 gets earlier = 2 and searches the sockets;
    // with only 0 connected, earlier = 1 and the road runs from landmark 0 to 3.
    for (int32_t i = 0; i < index; ++i) {
        if (isRoadConnected(landmarks[i])) {
            if (first < 0)
                first = i;
            ++earlier;
        }
    }

    // The search sees water as occupied; the drawing writes into the real occupation grid.
    Grid16* occupation = grids.occupation;
    Grid16 searched = *occupation;
    const FloatGrid& heights = *grids.height;
    // Only the part both grids cover is marked; cells beyond it keep their occupation. A height
    // equal to the water level stays land.
    const int32_t w = std::min(searched.width(), heights.width()), h = std::min(searched.height(), heights.height());
#pragma omp parallel for schedule(static) if (int64_t(w) * h >= kParallelCheapCells)
    for (int32_t y = 0; y < h; ++y) {
        const float* ground = heights.row(y);
        uint16_t* taken = &searched.at(0, y);
        for (int32_t x = 0; x < w; ++x)
            taken[x] = ground[x] < waterLevel ? kWaterOccupation : taken[x];
    }
    grids.occupation = &searched;

    WorldMapRoad road;
    bool found = false;
    if (earlier >= 2)
        found = findRoadToSocket(*roads, road, grids, landmarkRoadEnd(landmark), data.roadSockets.begin(),
                                 data.roadSockets.count());
    else if (first >= 0)
        found = findRoadBetweenLandmarks(*roads, road, grids, landmarkRoadEnd(landmarks[first]),
                                         landmarkRoadEnd(landmark));
    // Must come before the drawing and the return: searched is a local copy, so marks made in it
    // would be lost and the pointer would dangle.
    grids.occupation = occupation;
    data.roadFindingSeconds += kj::getTimeSeconds() - findingStarted;

    if (found)
        renderRoadsOnGpu(*roads, grids, road, &data.roadSockets);
    // This total includes the search time already added to roadFindingSeconds, so the two must not
    // be summed.
    data.roadAddingSeconds += kj::getTimeSeconds() - started;
    return found;
}
