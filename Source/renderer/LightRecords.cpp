/*
 * Wraps the engine sort with a strict less-than on distance alone.
 */
#include "renderer/LightRecords.h"

#include "engine/core/Sort.h"

void sortLightRecords(LightRecord* records, int32_t count)
{
    kj::sort(records, count, [](const LightRecord& a, const LightRecord& b) { return a.distance < b.distance; });
}
