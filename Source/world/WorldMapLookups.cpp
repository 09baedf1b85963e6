// The world map's lookups that need the world parameters' tile scale.
#include "world/WorldParams.h"
#include "worldgen/WorldMap.h"

#include <cstdint>

namespace {

// floor and ceiling to an integer without a library call; values beyond the int32 range (and
// NaN) saturate.
constexpr float kIntLimit = 2147483648.0f;

int32_t floorToInt(float v) noexcept
{
    if (!(v > -kIntLimit))
        return INT32_MIN;
    if (!(v < kIntLimit))
        return INT32_MAX;
    const int32_t i = int32_t(v);
    return float(i) > v ? i - 1 : i;
}

int32_t ceilToInt(float v) noexcept
{
    if (!(v > -kIntLimit))
        return INT32_MIN;
    if (!(v < kIntLimit))
        return INT32_MAX;
    const int32_t i = int32_t(v);
    return float(i) < v ? i + 1 : i;
}

} // namespace

const WorldMapLandmark* WorldMap::findLandmarkAt(const kj::Vector2<float>& position) const
{
    // Unlinked landmarks, or a tile scale that is no size, find nothing.
    if (landmarks.isEmpty() || !landmarks[0].worldParams || !(landmarks[0].worldParams->tileScale > 0.0f))
        return nullptr;
    const float r = 1.0f / landmarks[0].worldParams->tileScale;
    // Below 0 the floor is a negative cell: off the grid. At 0 and above it is the truncation.
    const float fx = position.x * r;
    const float fy = position.y * r;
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
    return kj::Rect2i(floorToInt(areaWU.x * r), floorToInt(areaWU.y * r), ceilToInt(areaWU.width * r),
                      ceilToInt(areaWU.height * r));
}
