#pragma once
// Socket points laid along a segment, as villages and dungeons place them.
#include "engine/core/Array.h"
#include "engine/math/Line.h"
#include "worldgen/WorldMapRecords.h"

#include <cstdint>

// Socket points along the segment at i / count (1 <= i < count, and count itself with
// includeEnd), moved by offset along the unit normal: side 0 (d.y, -d.x), 1 (-d.y, d.x), else
// -d, for d = end - start. A zero-length segment appends nothing.
void addSocketsAlongLine(const kj::Line2f& line, int32_t count, float value, float offset, int32_t side,
                         bool includeEnd, kj::Array<SocketPoint>& out);
// Two socket points at i / count (1 <= i <= count), one each side at offset, both facing it.
void addSocketPairsAlongLine(const kj::Line2f& line, int32_t count, float value, float offset,
                             kj::Array<SocketPoint>& out);
