#include "engine/physics/bullet/BulletGeometry.h"

#include "engine/core/Exception.h"
#include "engine/core/String.h"
#include "engine/physics/PhysicsGeometry.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>

namespace kj {

// The values are in physics space already (the caller exchanged x and z): no axis swap here.
AutoPtr<btCollisionShape> createBulletShape(const PhysicsGeometry& geometry)
{
    switch (geometry.getType()) {
    case PhysicsGeometryType::Sphere: {
        const auto& sphere = static_cast<const SphereGeometry&>(geometry);
        return AutoPtr<btCollisionShape>(new btSphereShape(sphere.radius));
    }
    case PhysicsGeometryType::Capsule: {
        // Bullet takes the whole distance between the cap centres.
        const auto& capsule = static_cast<const CapsuleGeometry&>(geometry);
        return AutoPtr<btCollisionShape>(new btCapsuleShapeX(capsule.radius, 2.0f * capsule.halfHeight));
    }
    case PhysicsGeometryType::Box: {
        const Vector3<float>& h = static_cast<const BoxGeometry&>(geometry).halfExtents;
        return AutoPtr<btCollisionShape>(new btBoxShape(btVector3(h.x, h.y, h.z)));
    }
    }
    throw Exception(String::format("createBulletShape: geometry type %d has no Bullet shape",
                                   int(geometry.getType())));
}

} // namespace kj
