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

// Both coordinates reach the bucket: x steps one bucket, y the odd golden-ratio constant, so a row
// takes neighbouring buckets, a column spreads over the table and the rows of a grid land apart.
inline uint32_t hashKey(const RegionId& id) noexcept
{
    return uint32_t(id.x) + uint32_t(id.y) * 0x9E3779B1u;
}
