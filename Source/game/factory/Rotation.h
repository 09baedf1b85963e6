#pragma once
// The engine's rotation of a vector by a quaternion, v·R(q): with t = 2 (q.xyz x v),
// v' = v - w t + q.xyz x t. It equals o.x row0 + o.y row1 + o.z row2 of q's rotation matrix.
#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"

inline kj::Vector3<float> rotateByQuaternion(const kj::Quaternion& q, const kj::Vector3<float>& v) noexcept
{
    const kj::Vector3<float> u{q.x, q.y, q.z};
    const kj::Vector3<float> t = 2.0f * kj::cross(u, v);
    return v - q.w * t + kj::cross(u, t);
}
