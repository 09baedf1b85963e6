#pragma once
// Engine space and physics space. The engine's up axis is z, the physics world's is x: every
// vector that passes between the game and the physics world has its x and z exchanged, and every
// rotation likewise (engine (x, y, z, w) is physics (z, y, x, w); the engine's quaternions rotate
// as conj(q) v q, so this is the same rotation seen in the exchanged axes). The exchange is its own
// inverse, so one call serves both directions:
//
//   kj::Vector3<float> physicsGravity = kj::exchangeAxes(engineGravity);   // (0, 0, -9.81) -> (-9.81, 0, 0)
#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"

namespace kj {

constexpr Vector3<float> exchangeAxes(const Vector3<float>& v) noexcept { return Vector3<float>(v.z, v.y, v.x); }

constexpr Quaternion exchangeAxes(const Quaternion& q) noexcept { return Quaternion(q.z, q.y, q.x, q.w); }

} // namespace kj
