/*
 * Checks that createBulletShape turns the engine's sphere, capsule and box geometries into Bullet
 * shapes of the same size, and that it throws for unknown type tags and for sizes that cannot be
 * used. The success tests assert the Bullet shape type before casting to the concrete class, then
 * read the dimensions back. Capsule and box are also measured from outside through expectAabb,
 * which catches a wrong axis or a margin added on top. The failure tests compare the whole
 * exception text, so the wording of the messages is part of what is pinned here.
 */
#include "engine/core/Exception.h"
#include "engine/physics/PhysicsGeometry.h"
#include "engine/physics/bullet/BulletGeometry.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

namespace {

using kj::AutoPtr;
using kj::createBulletShape;

// Measures the shape at the identity transform, so the box must be symmetric about the origin:
// half extents (1, 0.25, 0.25) mean a minimum of (-1, -0.25, -0.25) and a maximum of (1, 0.25,
// 0.25).
void expectAabb(const btCollisionShape& shape, const btVector3& halfExtents)
{
    btVector3 min, max;
    shape.getAabb(btTransform::getIdentity(), min, max);
    for (int axis = 0; axis < 3; ++axis) {
        SCOPED_TRACE(axis);
        EXPECT_FLOAT_EQ(min[axis], -halfExtents[axis]);
        EXPECT_FLOAT_EQ(max[axis], halfExtents[axis]);
    }
}

TEST(BulletGeometry, SphereKeepsItsRadius)
{
    AutoPtr<btCollisionShape> shape = createBulletShape(kj::SphereGeometry(0.75f));
    ASSERT_TRUE(shape);
    ASSERT_EQ(shape->getShapeType(), SPHERE_SHAPE_PROXYTYPE);
    EXPECT_FLOAT_EQ(static_cast<const btSphereShape&>(*shape).getRadius(), 0.75f);
}

TEST(BulletGeometry, CapsuleLiesAlongXWithTheSameHalfHeight)
{
    AutoPtr<btCollisionShape> shape = createBulletShape(kj::CapsuleGeometry(0.25f, 0.75f));
    ASSERT_TRUE(shape);
    ASSERT_EQ(shape->getShapeType(), CAPSULE_SHAPE_PROXYTYPE);
    const auto& capsule = static_cast<const btCapsuleShape&>(*shape);
    // Up axis 0 is x. The half height covers the straight part only, so the reach along x is 0.75
    // + 0.25 = 1.0, while y and z reach just the radius.
    EXPECT_EQ(capsule.getUpAxis(), 0);
    EXPECT_FLOAT_EQ(capsule.getRadius(), 0.25f);
    EXPECT_FLOAT_EQ(capsule.getHalfHeight(), 0.75f);
    expectAabb(capsule, btVector3(1.0f, 0.25f, 0.25f));
}

TEST(BulletGeometry, BoxKeepsItsHalfExtentsUnswapped)
{
    AutoPtr<btCollisionShape> shape = createBulletShape(kj::BoxGeometry(kj::Vector3<float>(1.0f, 2.0f, 3.0f)));
    ASSERT_TRUE(shape);
    ASSERT_EQ(shape->getShapeType(), BOX_SHAPE_PROXYTYPE);
    const auto& box = static_cast<const btBoxShape&>(*shape);
    // Bullet keeps its collision margin inside the box.
    btVector3 inner = box.getHalfExtentsWithoutMargin();
    // The margin has to be added back before comparing. The three half extents all differ, so a
    // swap of any two axes fails here and in the bounding box check.
    EXPECT_FLOAT_EQ(inner.x() + box.getMargin(), 1.0f);
    EXPECT_FLOAT_EQ(inner.y() + box.getMargin(), 2.0f);
    EXPECT_FLOAT_EQ(inner.z() + box.getMargin(), 3.0f);
    expectAabb(box, btVector3(1.0f, 2.0f, 3.0f));
}

// Passes any integer through as the type tag, which lets the test build geometries whose tag
// matches none of the supported shapes.
struct UntypedGeometry : kj::PhysicsGeometry {
    explicit UntypedGeometry(int32_t tag) : PhysicsGeometry(kj::PhysicsGeometryType(tag)) {}
};

TEST(BulletGeometry, ATagWithNoShapeThrowsNamingIt)
{
    for (int32_t tag : {1, 4, -1}) {
        SCOPED_TRACE(tag);
        try {
            createBulletShape(UntypedGeometry(tag));
            // Reached only when the call returns normally. The failure is not fatal, so the
            // remaining tags are still tried.
            ADD_FAILURE() << "no exception";
        } catch (const kj::Exception& error) {
            EXPECT_EQ(std::string(error.what()),
                      "createBulletShape: geometry type " + std::to_string(tag) + " has no Bullet shape");
        }
    }
}

TEST(BulletGeometry, SizesThatAreNegativeOrNotNumbersAreRefused)
{
    // NaN compares false with everything, so a plain "less than zero" test would let it through;
    // it needs cases of its own beside the negative and infinite ones.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    // The calls are stored as functions so that each one throws inside the try block below and not
    // while the table is being built. Some capture the two floats above by reference, which holds
    // because they run within this test.
    struct Case {
        std::function<void()> make;
        const char* message;
    } cases[] = {
        {[] { createBulletShape(kj::SphereGeometry(-0.5f)); }, "createBulletShape: sphere radius -0.500000 is not a size"},
        {[&] { createBulletShape(kj::SphereGeometry(nan)); }, "createBulletShape: sphere radius nan is not a size"},
        {[&] { createBulletShape(kj::CapsuleGeometry(infinity, 1.0f)); }, "createBulletShape: capsule radius inf is not a size"},
        {[] { createBulletShape(kj::CapsuleGeometry(0.5f, -1.0f)); },
         "createBulletShape: capsule half height -1.000000 is not a size"},
        {[&] { createBulletShape(kj::BoxGeometry(kj::Vector3<float>(1.0f, nan, 1.0f))); },
         "createBulletShape: box half extent y nan is not a size"},
        {[] { createBulletShape(kj::BoxGeometry(kj::Vector3<float>(1.0f, 1.0f, -2.0f))); },
         "createBulletShape: box half extent z -2.000000 is not a size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            c.make();
            ADD_FAILURE() << "no exception";
        } catch (const kj::Exception& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
    // Zero is a size.
    EXPECT_TRUE(createBulletShape(kj::SphereGeometry(0.0f)));
}

} // namespace
