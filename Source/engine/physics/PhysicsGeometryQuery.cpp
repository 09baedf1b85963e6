#include "engine/physics/PhysicsGeometryQuery.h"

#include <cmath>

namespace kj {

PhysicsContext::PhysicsPose transformFromSegment(const Vector3<float>& p0, const Vector3<float>& p1,
                                                 float* halfHeight) noexcept
{
    PhysicsContext::PhysicsPose pose;
    pose.position = Vector3<float>((p0.x + p1.x) * 0.5f, (p0.y + p1.y) * 0.5f, (p0.z + p1.z) * 0.5f);
    const Vector3<float> d(p1.x - p0.x, p1.y - p0.y, p1.z - p0.z);
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (halfHeight)
        *halfHeight = length * 0.5f;
    if (!(length > 1e-6f))
        return pose;
    const Vector3<float> u(d.x / length, d.y / length, d.z / length);
    // The shortest arc from (1, 0, 0) to u: (x cross u, 1 + x dot u), normalised; opposite
    // directions turn half a turn about z.
    const float w = 1.0f + u.x;
    if (w < 1e-6f) {
        pose.rotation = Quaternion(0.0f, 0.0f, 1.0f, 0.0f);
        return pose;
    }
    const float ax = 0.0f, ay = -u.z, az = u.y;
    const float norm = std::sqrt(ax * ax + ay * ay + az * az + w * w);
    pose.rotation = Quaternion(ax / norm, ay / norm, az / norm, w / norm);
    return pose;
}

} // namespace kj
