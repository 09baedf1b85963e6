#pragma once
// A box along an entity's own axes: the least and most of points taken into its frame, for
// measuring what is drawn of a placed thing against its body in world space.
#include "data/components/ComponentTypes.h"
#include "engine/math/Geometry.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>

namespace kjtest {

struct LocalBox {
    kj::Vector3<float> lo{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                          std::numeric_limits<float>::max()};
    kj::Vector3<float> hi{-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                          -std::numeric_limits<float>::max()};

    void add(const kj::Vector3<float>& p)
    {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    bool isEmpty() const { return lo.x > hi.x; }
};

inline std::string text(const LocalBox& b)
{
    char line[160];
    std::snprintf(line, sizeof(line), "x %.2f..%.2f, y %.2f..%.2f, z %.2f..%.2f", b.lo.x, b.hi.x, b.lo.y, b.hi.y,
                  b.lo.z, b.hi.z);
    return line;
}

// A world point in the entity's frame (for a character: x ahead of it, y to its left, z up), from
// its position.
inline kj::Vector3<float> inFrameOf(const TransformComponent& transform, const kj::Vector3<float>& p)
{
    const kj::Quaternion& q = transform.orientation;
    return kj::rotate(kj::Quaternion(-q.x, -q.y, -q.z, q.w), p - transform.position);
}

// The eight corners of a world box, in the entity's frame.
inline void addCorners(LocalBox& box, const TransformComponent& transform, const kj::OrientedBox& world)
{
    for (int i = 0; i < 8; ++i) {
        const float sx = (i & 1) ? 1.0f : -1.0f, sy = (i & 2) ? 1.0f : -1.0f, sz = (i & 4) ? 1.0f : -1.0f;
        const kj::Vector3<float> corner = world.center + world.axisX * (sx * world.halfExtents.x) +
                                          world.axisY * (sy * world.halfExtents.y) +
                                          world.axisZ * (sz * world.halfExtents.z);
        box.add(inFrameOf(transform, corner));
    }
}

} // namespace kjtest
