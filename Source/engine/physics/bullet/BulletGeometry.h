#pragma once
// Bullet collision shapes made from the engine's geometry values:
//
//   kj::AutoPtr<btCollisionShape> shape = kj::createBulletShape(*geometry);
//
// The shape is deleted through Bullet's virtual destructor, so its owner releases it where
// Bullet's headers are included (a .cpp file of this folder).
#include "engine/core/AutoPtr.h"

class btCollisionShape;

namespace kj {

class PhysicsGeometry;

// A new shape of geometry's type and size: btSphereShape, btCapsuleShapeX (its axis along x) or
// btBoxShape. The geometry is in physics space already and goes to Bullet unchanged. Throws
// kj::Exception for a type tag that has no Bullet shape, or a size that is negative or not a
// finite number.
AutoPtr<btCollisionShape> createBulletShape(const PhysicsGeometry& geometry);

// Room for any shape createBulletShape makes, for a query that builds its shape in place.
struct BulletShapeStorage {
    alignas(16) unsigned char bytes[256];
};

// The shape createBulletShape would make, built in storage instead of on the heap (the same
// checks and exceptions). The caller ends it with destroyBulletShape before storage goes.
btCollisionShape* placeBulletShape(const PhysicsGeometry& geometry, BulletShapeStorage& storage);
void destroyBulletShape(btCollisionShape* shape) noexcept;

} // namespace kj
