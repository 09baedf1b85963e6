/*
 * Turns a segment into evenly spaced socket points, either one per step facing a chosen way or a
 * facing pair per step, and appends them to the caller's array after what it already holds.
 */
#include "worldgen/SocketLines.h"

using kj::Line2f;
using V2 = kj::Vector2<float>;

void addSocketsAlongLine(const Line2f& line, int32_t count, float value, float offset, int32_t side, bool includeEnd,
                         kj::Array<SocketPoint>& out)
{
    const V2 d = line.end - line.start;
    if (d.x == 0.0f && d.y == 0.0f)
        return;
    const float len = d.length();
    const V2 normal = side == 0 ? V2(d.y / len, -d.x / len) : (side == 1 ? V2(-d.y / len, d.x / len) : V2(-d.x / len, -d.y / len));
    const float step = 1.0f / float(count);
    // With count 4 the points fall at 0.25, 0.5 and 0.75, and includeEnd adds 1. The start gets
    // none, so segments laid end to end do not double a corner.
    const int32_t last = includeEnd ? count + 1 : count;
    for (int32_t i = 1; i < last; ++i) {
        const float t = float(i) * step;
        out.append(SocketPoint{line.start + d * t + normal * offset, normal, value});
    }
}

void addSocketPairsAlongLine(const Line2f& line, int32_t count, float value, float offset, kj::Array<SocketPoint>& out)
{
    const V2 d = line.end - line.start;
    const float len = d.length();
    if (!(len > 0.0f))
        return;
    const V2 n(d.y / len, -d.x / len);
    for (int32_t i = 1; i <= count; ++i) {
        const V2 p = line.start + d * (float(i) * (1.0f / float(count)));
        out.append(SocketPoint{p + n * offset, -n, value});
        out.append(SocketPoint{p - n * offset, n, value});
    }
}
