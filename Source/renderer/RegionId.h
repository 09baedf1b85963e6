#pragma once
// RegionId: the column and row of one terrain region, the key of the region tables. Reflected as
// "RegionId" with no fields.
#include "engine/core/HashFunctions.h"
#include "engine/reflection/Reflection.h"

#include <cstdint>

struct RegionId {
    int32_t x = 0;
    int32_t y = 0;

    bool operator==(const RegionId& other) const noexcept { return x == other.x && y == other.y; }
};
KJ_DECLARE_CLASS(RegionId);

// Both coordinates reach the bucket, so a row or a column of regions spreads over the table.
inline uint32_t hashKey(const RegionId& id) noexcept
{
    return kj::hashInt64((uint64_t(uint32_t(id.x)) << 32) | uint64_t(uint32_t(id.y)));
}
