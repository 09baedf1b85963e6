#include "engine/physics/bullet/BulletGeometry.h"

#include "engine/core/Exception.h"
#include "engine/core/String.h"
#include "engine/physics/PhysicsGeometry.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>

#include <cmath>
#include <new>

namespace kj {

namespace {

// Bullet does not check its input: a size that is negative or not a number is refused here.
void checkSize(const char* shape, const char* parameter, float value)
{
    if (!std::isfinite(value) || value < 0.0f)
        throw Exception(String::format("createBulletShape: %s %s %f is not a size", shape, parameter, double(value)));
}

} // namespace

// The values are in physics space already (the caller exchanged x and z): no axis swap here.
AutoPtr<btCollisionShape> createBulletShape(const PhysicsGeometry& geometry)
{
    switch (geometry.getType()) {
    case PhysicsGeometryType::Sphere: {
        const auto& sphere = static_cast<const SphereGeometry&>(geometry);
        checkSize("sphere", "radius", sphere.radius);
        return AutoPtr<btCollisionShape>(new btSphereShape(sphere.radius));
    }
    case PhysicsGeometryType::Capsule: {
        // Bullet takes the whole distance between the cap centres.
        const auto& capsule = static_cast<const CapsuleGeometry&>(geometry);
        checkSize("capsule", "radius", capsule.radius);
        checkSize("capsule", "half height", capsule.halfHeight);
        return AutoPtr<btCollisionShape>(new btCapsuleShapeX(capsule.radius, 2.0f * capsule.halfHeight));
    }
    case PhysicsGeometryType::Box: {
        const Vector3<float>& h = static_cast<const BoxGeometry&>(geometry).halfExtents;
        checkSize("box", "half extent x", h.x);
        checkSize("box", "half extent y", h.y);
        checkSize("box", "half extent z", h.z);
        // Its faces and edges, so that its contacts with other boxes and with the terrain's
        // triangles are found by clipping faces (the scene asks for it): the deep-contact search
        // alone lets a thin box on uneven ground sink through an edge between triangles.
        auto* box = new btBoxShape(btVector3(h.x, h.y, h.z));
        box->initializePolyhedralFeatures();
        return AutoPtr<btCollisionShape>(box);
    }
    }
    throw Exception(String::format("createBulletShape: geometry type %d has no Bullet shape",
                                   int(geometry.getType())));
}

btCollisionShape* placeBulletShape(const PhysicsGeometry& geometry, BulletShapeStorage& storage)
{
    static_assert(sizeof(btSphereShape) <= sizeof(storage.bytes) && sizeof(btCapsuleShapeX) <= sizeof(storage.bytes) &&
                  sizeof(btBoxShape) <= sizeof(storage.bytes));
    static_assert(alignof(btSphereShape) <= 16 && alignof(btCapsuleShapeX) <= 16 && alignof(btBoxShape) <= 16);
    switch (geometry.getType()) {
    case PhysicsGeometryType::Sphere: {
        const auto& sphere = static_cast<const SphereGeometry&>(geometry);
        checkSize("sphere", "radius", sphere.radius);
        return ::new (storage.bytes) btSphereShape(sphere.radius);
    }
    case PhysicsGeometryType::Capsule: {
        const auto& capsule = static_cast<const CapsuleGeometry&>(geometry);
        checkSize("capsule", "radius", capsule.radius);
        checkSize("capsule", "half height", capsule.halfHeight);
        return ::new (storage.bytes) btCapsuleShapeX(capsule.radius, 2.0f * capsule.halfHeight);
    }
    case PhysicsGeometryType::Box: {
        const Vector3<float>& h = static_cast<const BoxGeometry&>(geometry).halfExtents;
        checkSize("box", "half extent x", h.x);
        checkSize("box", "half extent y", h.y);
        checkSize("box", "half extent z", h.z);
        return ::new (storage.bytes) btBoxShape(btVector3(h.x, h.y, h.z));
    }
    }
    throw Exception(String::format("createBulletShape: geometry type %d has no Bullet shape",
                                   int(geometry.getType())));
}

void destroyBulletShape(btCollisionShape* shape) noexcept
{
    if (shape)
        shape->~btCollisionShape();
}

} // namespace kj
