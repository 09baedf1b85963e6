// The world map's lookups that need the world parameters' tile scale.
#include "world/WorldParams.h"
#include "worldgen/WorldMap.h"

#include <cmath>

const WorldMapLandmark* WorldMap::findLandmarkAt(const kj::Vector2<float>& position) const
{
    // Unlinked landmarks, or a tile scale that is no size, find nothing.
    if (landmarks.isEmpty() || !landmarks[0].worldParams || !(landmarks[0].worldParams->tileScale > 0.0f))
        return nullptr;
    const float r = 1.0f / landmarks[0].worldParams->tileScale;
    const float fx = std::floor(position.x * r);
    const float fy = std::floor(position.y * r);
    if (!(fx >= 0.0f && fy >= 0.0f && fx < float(occupation.width()) && fy < float(occupation.height())))
        return nullptr;
    const int16_t value = int16_t(occupation.at(int32_t(fx), int32_t(fy)));
    if (value < 1 || value > landmarks.count())
        return nullptr;
    return &landmarks[value - 1];
}

kj::Rect2i WorldMapLandmark::areaInCells() const
{
    if (!worldParams || !(worldParams->tileScale > 0.0f))
        return kj::Rect2i();
    const float r = 1.0f / worldParams->tileScale;
    return kj::Rect2i(int32_t(std::floor(areaWU.x * r)), int32_t(std::floor(areaWU.y * r)),
                      int32_t(std::ceil(areaWU.width * r)), int32_t(std::ceil(areaWU.height * r)));
}
