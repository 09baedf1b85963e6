#pragma once
// The engine's rotation of a vector by a quaternion, v·R(q): with t = 2 (q.xyz x v),
// v' = v - w t + q.xyz x t. It equals o.x row0 + o.y row1 + o.z row2 of q's rotation matrix.
#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"

inline kj::Vector3<float> rotateByQuaternion(const kj::Quaternion& q, const kj::Vector3<float>& v) noexcept
{
    auto cross = [](const kj::Vector3<float>& a, const kj::Vector3<float>& b) {
        return kj::Vector3<float>{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    };
    const kj::Vector3<float> u{q.x, q.y, q.z};
    const kj::Vector3<float> c = cross(u, v);
    const kj::Vector3<float> t{2.0f * c.x, 2.0f * c.y, 2.0f * c.z};
    const kj::Vector3<float> ut = cross(u, t);
    return {v.x - q.w * t.x + ut.x, v.y - q.w * t.y + ut.y, v.z - q.w * t.z + ut.z};
}
