#pragma once
// Geometry questions answered without the scene: the pose of a capsule laid along a segment, and
// how far a point is from one collision shape of a body.
//
//   float halfHeight = 0.0f;
//   kj::PhysicsContext::PhysicsPose pose = kj::transformFromSegment(a, b, &halfHeight);   // physics space
//   kj::CapsuleGeometry capsule(0.1f, halfHeight);
//   kj::Vector3<float> nearest;
//   if (kj::pointDistance(*shape, point, &nearest) > 0.0f) ...                       // engine space
#include "engine/math/Vector.h"
#include "engine/physics/PhysicsContext.h"

namespace kj {

class PhysicsShape;

// The pose that lays a shape's x axis (a capsule's axis) from p0 to p1, centred between them, and
// half their distance in halfHeight (when given); all in physics space. Points closer than 1e-6
// give the identity rotation.
PhysicsContext::PhysicsPose transformFromSegment(const Vector3<float>& p0, const Vector3<float>& p1,
                                                 float* halfHeight) noexcept;

// The distance from point to a collision shape of an entity's body where the body is now, and the
// nearest point of the shape in closest (when given), both in engine space: 0 for a point inside
// the shape, -1 (closest untouched) for a shape that is no convex collision shape of an entity's
// body (a trigger, the terrain). Between steps only.
float pointDistance(const PhysicsShape& shape, const Vector3<float>& point, Vector3<float>* closest) noexcept;

} // namespace kj
