// The geometry questions of the physics layer: the pose of a capsule laid along a segment (checked
// against the scene's own overlaps), and the distance and nearest point from a point to a shape
// of an entity's body.
#include "engine/physics/CollisionFilter.h"
#include "engine/physics/PhysicsActor.h"
#include "engine/physics/PhysicsContext.h"
#include "engine/physics/PhysicsGeometry.h"
#include "engine/physics/PhysicsGeometryQuery.h"
#include "engine/physics/PhysicsShape.h"
#include "engine/physics/PhysicsSpace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using kj::Vector3;

// Fixture with a fresh scene for each test. Bodies made by add only wait in a queue until step
// runs, so a test adds its shapes first, steps once and then asks its questions.
class GeometryQuery : public testing::Test {
protected:
    void SetUp() override { context.createScene(Vector3<float>(40, 40, 40), Vector3<float>(0, 0, -10)); }
    void TearDown() override
    {
        // The vector holds plain pointers, so each body has to reach the queues before
        // releaseScene runs.
        for (kj::PhysicsBody* body : bodies) {
            context.queues.actorsToRemove.append(body);
            context.queues.actorsToRelease.append(body);
        }
        context.releaseScene();
    }
    // A static body of one shape at an engine position, damageable, in the scene after a step.
    kj::PhysicsShape* add(const Vector3<float>& position, const kj::PhysicsGeometry& geometry,
                          const Vector3<float>& localPosition = {})
    {
        // The vector's size before the push serves as the id, so the first body gets 0 and the
        // second 1. The shape's filter data below uses the same number.
        kj::PhysicsBody* body = kj::createBody(context, false, position, kj::Quaternion(), int32_t(bodies.size()));
        kj::SharedPtr<kj::PhysicsShape> shape =
            kj::createShape(context, geometry, kj::exchangeAxes(localPosition), kj::Quaternion(), nullptr, false);
        // The group matters to touches: batchOverlap reports damageable shapes only, so with
        // another group each expected touch would count as 0.
        context.setShapeFilterData(shape.get(), uint32_t(kj::CollisionFilter::Damageables), 0xFFFFFFFFu,
                                   uint32_t(bodies.size()), 0xFFFFFFFFu);
        kj::attachShape(*body, shape);
        context.queues.actorsToAdd.append(body);
        bodies.push_back(body);
        return shape.get();
    }
    void step()
    {
        context.startSimulation(1.0f / 60.0f);
        context.finishSimulation();
    }
    // How many shapes a capsule of radius 0.1 along the engine segment touches.
    int32_t touches(const Vector3<float>& a, const Vector3<float>& b)
    {
        float halfHeight = 0.0f;
        // The segment is turned into physics space before the pose is built, since batchOverlap
        // takes its poses in that space. The half height covers the segment alone; the radius adds
        // the round caps beyond its ends.
        const kj::PhysicsContext::PhysicsPose pose =
            kj::transformFromSegment(kj::exchangeAxes(a), kj::exchangeAxes(b), &halfHeight);
        const kj::CapsuleGeometry capsule(0.1f, halfHeight);
        const kj::PhysicsGeometry* geometry = &capsule;
        int32_t count = 0;
        // The comma expression counts the touch and returns true; false would drop the query's
        // remaining touches.
        context.batchOverlap(&geometry, &pose, 1,
                             [&](const kj::PhysicsContext::OverlapInfo&) { return ++count, true; });
        return count;
    }

    kj::PhysicsContext context;
    std::vector<kj::PhysicsBody*> bodies;
};

TEST_F(GeometryQuery, ASegmentsCapsuleReachesItsEndsAndNoFurther)
{
    add({5, 5, 5}, kj::SphereGeometry(0.5f));
    step();
    struct Case {
        Vector3<float> a, b;
        int32_t expected;
    };
    // The sphere spans 4.5 to 5.5 on each axis; the capsule's caps add 0.1.
    const Case cases[] = {
        {{0, 5, 5}, {4.45f, 5, 5}, 1}, {{0, 5, 5}, {4.3f, 5, 5}, 0},   {{5, 5, 10}, {5, 5, 5.55f}, 1},
        {{5, 5, 10}, {5, 5, 5.7f}, 0}, {{2, 2, 5}, {4.7f, 4.7f, 5}, 1}, {{2, 2, 5}, {4.4f, 4.4f, 5}, 0},
        {{8, 5, 5}, {5.55f, 5, 5}, 1}, {{5, 8, 5}, {5, 5.7f, 5}, 0},
    };
    // Along x, an end at 4.45 reaches 4.55 and passes the sphere's edge at 4.5, while one at 4.3
    // stops at 4.4. On the diagonal, the end (4.7, 4.7) is about 0.42 from the centre, inside the
    // summed radii of 0.6, but (4.4, 4.4) is about 0.85 away.
    for (const Case& c : cases)
        EXPECT_EQ(touches(c.a, c.b), c.expected) << c.a.x << " " << c.a.y << " " << c.a.z << " to " << c.b.x << " "
                                                 << c.b.y << " " << c.b.z;
}

TEST_F(GeometryQuery, TheSegmentsPoseIsItsMiddleAndHalfItsLength)
{
    float halfHeight = 0.0f;
    const kj::PhysicsContext::PhysicsPose pose = kj::transformFromSegment({1, 1, 1}, {1, 1, 5}, &halfHeight);
    EXPECT_FLOAT_EQ(halfHeight, 2.0f);
    EXPECT_FLOAT_EQ(pose.position.z, 3.0f);
    // A segment of no length has no direction to turn to, so the pose must keep the identity
    // rotation instead of dividing by zero.
    const kj::PhysicsContext::PhysicsPose still = kj::transformFromSegment({1, 2, 3}, {1, 2, 3}, &halfHeight);
    EXPECT_FLOAT_EQ(halfHeight, 0.0f);
    EXPECT_FLOAT_EQ(still.rotation.w, 1.0f);
    // Opposite to the capsule's own x axis, the axis of the turn is not unique, so only w is
    // checked. EXPECT_FLOAT_EQ leaves almost no tolerance at zero.
    const kj::PhysicsContext::PhysicsPose back = kj::transformFromSegment({1, 0, 0}, {-1, 0, 0}, &halfHeight);
    EXPECT_FLOAT_EQ(std::fabs(back.rotation.w), 0.0f) << "half a turn";
}

TEST_F(GeometryQuery, APointsDistanceAndNearestPointOnAShape)
{
    kj::PhysicsShape* sphere = add({5, 5, 5}, kj::SphereGeometry(0.5f));
    // The body is at height 5 and the box 2 above it, so the box is centred at 7 with its top at
    // 8. A point at height 10 is therefore 2 away; ignoring the local position would give 4.
    kj::PhysicsShape* box = add({10, 5, 5}, kj::BoxGeometry(kj::exchangeAxes({1, 1, 1})), {0, 0, 2});
    step();
    Vector3<float> nearest;
    EXPECT_NEAR(kj::pointDistance(*sphere, {5, 5, 8}, &nearest), 2.5f, 1e-3f);
    EXPECT_NEAR(nearest.z, 5.5f, 1e-3f);
    EXPECT_NEAR(nearest.x, 5.0f, 1e-3f);
    EXPECT_EQ(kj::pointDistance(*sphere, {5, 5, 5.2f}, &nearest), 0.0f) << "inside";
    // The box sits 2 above its body's origin.
    EXPECT_NEAR(kj::pointDistance(*box, {10, 5, 10}, &nearest), 2.0f, 1e-2f);
    EXPECT_NEAR(nearest.z, 8.0f, 1e-2f);

    // A shape without a body has no place in the scene. Its answer of -1 stays distinct from the 0
    // of a point inside.
    kj::PhysicsShape loose;
    EXPECT_EQ(kj::pointDistance(loose, {0, 0, 0}, &nearest), -1.0f) << "no body";
}

} // namespace
