#include "simulation/LandscapeLookup.h"

#include "world/WorldParams.h"
#include "worldgen/WorldMap.h"

#include <cstdint>

namespace {

// floor as an integer; a value outside the 32-bit range (or not a number) gives INT32_MIN,
// which lies off every grid.
int32_t floorToCell(float value) noexcept
{
    if (!(value >= -2147483648.0f && value < 2147483648.0f))
        return INT32_MIN;
    const int32_t truncated = int32_t(value);
    return (value < 0.0f && float(truncated) != value) ? truncated - 1 : truncated;
}

} // namespace

LandscapeId getLandscapeIdAt(const kj::Vector3<float>& position, const WorldParams& params, const WorldMap& map)
{
    const Grid16& grid = map.landscape;
    const float k = 1.0f / params.tileScale;
    const int32_t row = floorToCell(position.y * k);
    const int32_t column = floorToCell(position.x * k);
    if (grid.isEmpty() || column < 0 || column >= grid.width() || row < 0 || row >= grid.height())
        return LandscapeId::Unset;
    return LandscapeId(grid.at(column, row) & 0xFFu);
}
