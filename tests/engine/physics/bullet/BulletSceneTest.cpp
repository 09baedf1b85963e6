/*
 * Runs real Bullet worlds made by PhysicsContext and checks falling, pair filtering, contact
 * changes, growth of the broad phase, and the creation and release of scenes. The fixtures build
 * bodies with makeBody, put them into the world directly, step it, and hand every body to the
 * context's release queue in TearDown, where a count of destroyed motion states shows that none
 * was leaked. Engine and physics space differ by an exchange of x and z, so the engine's height is
 * physics x throughout. Filtering depends on the words set on a PhysicsShape and on the ignored
 * pairs at the time a pair is found, so the order of ignoring, adding and stepping matters in
 * these tests.
 */
#include "engine/core/Exception.h"
#include "engine/physics/CollisionFilter.h"
#include "engine/physics/PhysicsContext.h"
#include "engine/physics/PhysicsMaterial.h"
#include "engine/physics/PhysicsShape.h"
#include "engine/physics/PhysicsSpace.h"
#include "engine/physics/bullet/BulletScene.h"

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace {

using kj::CollisionFilter;
using kj::PhysicsBody;
using kj::PhysicsContext;
using kj::PhysicsShape;
using kj::Vector3;

// The default family in shapeWith. It equals none of the ids used here, so a shape with it is kept
// apart from nothing on account of family.
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr float kStep = 1.0f / 60.0f;

// Each body gets one motion state of its own, so the number destroyed is the number of bodies
// fully freed. The counter is static and outlives a test, so whoever relies on it must set it to
// zero first.
struct CountedMotionState : btDefaultMotionState {
    static int destroyed;
    using btDefaultMotionState::btDefaultMotionState;
    ~CountedMotionState() override { ++destroyed; }
};
int CountedMotionState::destroyed = 0;

enum class Kind { Static, Kinematic, Dynamic };

// A body of one Bullet shape at a physics-space position, its words on `shape`.
PhysicsBody* makeBody(PhysicsShape* shape, btCollisionShape* collisionShape, const btVector3& position, Kind kind,
                      int physicsId)
{
    // Bullet treats mass zero as immovable, so static and kinematic bodies both start from it and
    // need no inertia. The kinematic flag further down is what tells the two apart.
    btScalar mass = kind == Kind::Dynamic ? 1.0f : 0.0f;
    btVector3 inertia(0, 0, 0);
    if (mass > 0)
        collisionShape->calculateLocalInertia(mass, inertia);
    auto* motionState = new CountedMotionState(btTransform(btQuaternion::getIdentity(), position));
    auto* body = new btRigidBody(btRigidBody::btRigidBodyConstructionInfo(mass, motionState, collisionShape, inertia));
    if (kind == Kind::Kinematic) {
        body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        // A kinematic body is moved from outside and not by forces, so it must not be put to sleep
        // for lack of motion.
        body->setActivationState(DISABLE_DEACTIVATION);
    }
    // This is a plain pointer that Bullet does not own, so the PhysicsShape must stay at its
    // address for as long as the body is in use.
    body->setUserPointer(shape);
    body->setUserIndex(physicsId);
    // The body, its collision shape and its motion state are all handed over in owning pointers.
    // Each call therefore needs a freshly allocated collision shape; sharing one between two
    // bodies would free it twice.
    return new PhysicsBody(kj::AutoPtr<btCollisionObject>(body), kj::AutoPtr<btCollisionShape>(collisionShape),
                           kj::AutoPtr<btMotionState>(motionState));
}

// The upcast yields null for anything but a rigid body; makeBody creates nothing else, so callers
// use the result unchecked.
btRigidBody* rigidOf(PhysicsBody* body) { return btRigidBody::upcast(body->getObject()); }

// A scene of 40 x 40 x 40 (engine space) with gravity -10 along the engine's z.
class SceneTest : public testing::Test {
protected:
    void SetUp() override
    {
        CountedMotionState::destroyed = 0;
        context.createScene(Vector3<float>(40, 40, 40), Vector3<float>(0, 0, -10));
        world = kj::getBulletWorld(context);
        ASSERT_NE(world, nullptr);
    }

    void TearDown() override
    {
        // Newest first: the broad phase takes out its last proxies fastest.
        for (auto body = bodies.rbegin(); body != bodies.rend(); ++body)
            context.queues.actorsToRelease.append(*body);
        // Releasing the scene applies the release queue, so afterwards the count must match the
        // bodies made through add. A body that a test has taken out of the world is still in the
        // list and is freed here as well.
        context.releaseScene();
        EXPECT_EQ(CountedMotionState::destroyed, int(bodies.size()));
    }

    PhysicsShape* shapeWith(uint32_t group, uint32_t mask, uint32_t id, uint32_t family = kNone, bool trigger = false)
    {
        // A deque keeps its elements in place when it grows at the end. The bodies hold pointers
        // to these shapes, and a vector would move them.
        PhysicsShape& shape = shapes.emplace_back();
        context.setShapeFilterData(&shape, group, mask, id, family);
        shape.isTrigger = trigger;
        return &shape;
    }

    // Adds a body to the world and keeps it for release at the end.
    PhysicsBody* add(PhysicsShape* shape, btCollisionShape* collisionShape, const btVector3& position, Kind kind, int id)
    {
        PhysicsBody* body = makeBody(shape, collisionShape, position, kind, id);
        world->addRigidBody(rigidOf(body));
        bodies.push_back(body);
        return body;
    }

    // Ground: a static slab whose top is at physics x = 1 (the engine's height 1).
    PhysicsBody* addGround(PhysicsShape* shape, float y = 20.0f, float halfWidth = 10.0f)
    {
        // The half extent 0.5 around x = 0.5 makes the slab span 0 to 1 in height. halfWidth runs
        // along y, so several narrow slabs can stand side by side.
        return add(shape, new btBoxShape(btVector3(0.5f, halfWidth, 10.0f)), btVector3(0.5f, y, 20.0f), Kind::Static, 2);
    }

    PhysicsBody* addBall(PhysicsShape* shape, float height, float y = 20.0f, int id = 1)
    {
        return add(shape, new btSphereShape(0.5f), btVector3(height, y, 20.0f), Kind::Dynamic, id);
    }

    void steps(int count, bool ageIgnoredPairs = false)
    {
        for (int i = 0; i < count; ++i) {
            // With zero as the maximum number of substeps, Bullet advances by exactly the time
            // given, in one step. Sixty calls are therefore one simulated second, with no leftover
            // time carried over.
            world->stepSimulation(kStep, 0);
            // Ageing comes after the step, so a pair ignored for a count of 1 is still ignored
            // during the first step.
            if (ageIgnoredPairs)
                kj::ageIgnoredPairs(context.ignoredPairs);
        }
    }

    PhysicsContext context;
    // Borrowed from the context. It dangles once the scene is released or replaced, so it must be
    // fetched again after another createScene.
    btDiscreteDynamicsWorld* world = nullptr;
    std::deque<PhysicsShape> shapes;
    // Holds the bodies until TearDown queues them. Each body may appear once only, or it would be
    // queued for release twice.
    std::deque<PhysicsBody*> bodies;
};

constexpr uint32_t kEnvironment = uint32_t(CollisionFilter::Environment);
constexpr uint32_t kObjects = uint32_t(CollisionFilter::Objects);
constexpr uint32_t kAllReal = uint32_t(CollisionFilter::AllReal);

TEST_F(SceneTest, ABodyFallsAlongTheEngineDownAxisAndRestsOnTheGround)
{
    addGround(shapeWith(kEnvironment, kAllReal, 2));
    PhysicsBody* ball = addBall(shapeWith(kObjects, kEnvironment, 1), 6.0f);
    // A quarter of a second at gravity 10 gives a speed of about 2.5. The ball has 4.5 units to
    // fall before it touches, which takes about 0.95 seconds, so it is still in free fall here.
    steps(15);
    btRigidBody* body = rigidOf(ball);
    // Falling: along physics -x only.
    EXPECT_LT(body->getLinearVelocity().x(), -1.0f);
    EXPECT_NEAR(body->getLinearVelocity().y(), 0.0f, 1e-4f);
    EXPECT_NEAR(body->getLinearVelocity().z(), 0.0f, 1e-4f);
    steps(225);
    // Ground top 1 plus ball radius 0.5 gives a resting centre of 1.5, the height used for resting
    // balls throughout these tests.
    EXPECT_NEAR(body->getCenterOfMassPosition().x(), 1.5f, 0.05f);
    EXPECT_NEAR(body->getCenterOfMassPosition().y(), 20.0f, 1e-3f);
    EXPECT_LT(body->getLinearVelocity().length(), 0.05f);
}

TEST_F(SceneTest, PairsTheFiltersSuppressOrThatTriggerLetTheBodyThrough)
{
    // Each case gets a slab and a ball of its own in the same world. Only a case with `rests` set
    // expects the ball to be held up.
    struct Case {
        const char* name;
        uint32_t groundGroup, groundFamily;
        bool groundTrigger;
        uint32_t ballMask;
        bool ignored;
        bool rests;
    } cases[] = {
        {"groups meet", kEnvironment, kNone, false, kEnvironment, false, true},
        {"the ball's mask misses the ground", kEnvironment, kNone, false, kObjects, false, false},
        {"the ground is of the ball's family", kEnvironment, 1, false, kEnvironment, false, false},
        {"an ignored pair", kEnvironment, kNone, false, kEnvironment, true, false},
        {"a trigger ground that reports", kEnvironment | kj::kCollisionReportsTriggers, kNone, true, kEnvironment, false,
         false},
        {"a trigger ground that does not report", kEnvironment, kNone, true, kEnvironment, false, false},
    };
    float y = 2.0f;
    for (const Case& c : cases) {
        // Slabs stand 2 apart with half width 0.9, leaving a gap of 0.2, so no ball can rest on a
        // neighbour's slab. The shape id follows from y: the slab at y = 8 has id 108.
        addGround(shapeWith(c.groundGroup, kAllReal, 100 + uint32_t(y), c.groundFamily, c.groundTrigger), y, 0.9f);
        y += 2.0f;
    }
    y = 2.0f;
    std::deque<PhysicsBody*> balls;
    for (const Case& c : cases) {
        balls.push_back(addBall(shapeWith(kObjects, c.ballMask, 1), 4.0f, y, 1));
        // The pair is named by the ids given to shapeWith; the user index is 2 on every slab and
        // could not tell them apart. All balls share id 1, so the slab's id picks the case: 1 with
        // 108. The pairs are not aged in this test, so the count of 600 does not run down.
        if (c.ignored)
            context.ignoreCollisionsBetween(1, 100 + int32_t(y), 600);
        y += 2.0f;
    }
    // Two seconds are enough either way: a stopped ball has settled, and a free one has fallen
    // about 20 units from height 4, far below the slab.
    steps(120);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        float height = rigidOf(balls[i])->getCenterOfMassPosition().x();
        if (cases[i].rests)
            EXPECT_NEAR(height, 1.5f, 0.05f);
        else
            EXPECT_LT(height, 0.0f);
    }
}

TEST_F(SceneTest, AnIgnoredPairStaysSuppressedWhileItOverlaps)
{
    addGround(shapeWith(kEnvironment, kAllReal, 2));
    // Resting on the ground from the start: the pair is found at once, while it is ignored.
    context.ignoreCollisionsBetween(1, 2, 1);
    // The ignore has to be in place before this ball is added, because the decision is made when
    // the pair is found. At height 1.5 the ball touches the slab from the first step.
    PhysicsBody* sinking = addBall(shapeWith(kObjects, kEnvironment, 1), 1.5f, 15.0f, 1);
    // Two ageing rounds use up the count of 1, so the list must be empty afterwards.
    steps(2, true);
    EXPECT_TRUE(context.ignoredPairs.isEmpty());
    // No longer ignored, but the pair was decided when it was found: it sinks through.
    steps(60, true);
    EXPECT_LT(rigidOf(sinking)->getCenterOfMassPosition().x(), 0.0f);
    // A pair found now collides.
    PhysicsBody* resting = addBall(shapeWith(kObjects, kEnvironment, 1), 3.0f, 25.0f, 1);
    // This ball has the same ids, group and mask as the sinking one. Only the moment at which its
    // pair was found differs, and that alone makes it rest.
    steps(120, true);
    EXPECT_NEAR(rigidOf(resting)->getCenterOfMassPosition().x(), 1.5f, 0.05f);
}

TEST_F(SceneTest, KinematicBodiesMeetNeitherStaticNorKinematicOnes)
{
    addGround(shapeWith(kEnvironment, kAllReal, 2));
    // The positions make all four bodies overlap one another: the kinematic balls are 0.5 apart
    // with radii of 0.5, and both dip below the slab's top at 1. Of the six possible pairs, three
    // include the dynamic ball and three do not.
    add(shapeWith(kObjects, kAllReal, 3), new btSphereShape(0.5f), btVector3(1.2f, 20.0f, 20.0f), Kind::Kinematic, 3);
    add(shapeWith(kObjects, kAllReal, 4), new btSphereShape(0.5f), btVector3(1.2f, 20.5f, 20.0f), Kind::Kinematic, 4);
    add(shapeWith(kObjects, kAllReal, 5), new btSphereShape(0.5f), btVector3(1.4f, 20.0f, 20.0f), Kind::Dynamic, 5);
    steps(1);
    int kinematicPairs = 0, dynamicPairs = 0;
    // The pair cache is read instead of the contacts, because a pair that the filter refuses does
    // not get into it at all.
    btBroadphasePairArray& pairs = world->getBroadphase()->getOverlappingPairCache()->getOverlappingPairArray();
    for (int i = 0; i < pairs.size(); ++i) {
        const auto* a = static_cast<const btCollisionObject*>(pairs[i].m_pProxy0->m_clientObject);
        const auto* b = static_cast<const btCollisionObject*>(pairs[i].m_pProxy1->m_clientObject);
        if (!a->isStaticOrKinematicObject() || !b->isStaticOrKinematicObject())
            ++dynamicPairs;
        else
            ++kinematicPairs;
    }
    EXPECT_EQ(kinematicPairs, 0);
    // The dynamic ball overlaps the ground and both kinematic bodies.
    EXPECT_EQ(dynamicPairs, 3);
}

// The contact normals between the ball and the post, after it has landed on the post's shoulder.
std::deque<btVector3> normalsOnPost(btDiscreteDynamicsWorld* world)
{
    // Collects from every manifold in the world, so the result is about the post only while post
    // and ball are the sole bodies in it. A manifold can exist before the surfaces touch; it then
    // adds nothing.
    std::deque<btVector3> normals;
    btDispatcher* dispatcher = world->getDispatcher();
    for (int m = 0; m < dispatcher->getNumManifolds(); ++m) {
        btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(m);
        for (int p = 0; p < manifold->getNumContacts(); ++p)
            normals.push_back(manifold->getContactPoint(p).m_normalWorldOnB);
    }
    return normals;
}

TEST_F(SceneTest, ContactsWithAPushingShapeTurnUpUnlessTheOtherIsThePlayer)
{
    struct Case {
        const char* name;
        uint32_t ballGroup;
        bool turnedUp;
    } cases[] = {
        {"an object", kObjects, true},
        {"the player", kObjects | kj::kCollisionPlayer, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A round post the ball lands on off centre: its normal leans away from the up axis.
        PhysicsBody* post = add(shapeWith(kEnvironment | kj::kCollisionPushesUp, kAllReal, 2), new btSphereShape(1.0f),
                                btVector3(1.0f, 20.0f, 20.0f), Kind::Static, 2);
        // The centres start about 1.71 apart, just over the 1.5 at which the surfaces touch. On
        // landing the sideways offset is still 0.6, so the true normal is about (0.92, 0.4, 0),
        // clearly off the up axis.
        PhysicsBody* ball = addBall(shapeWith(c.ballGroup, kEnvironment, 1), 2.6f, 20.6f);
        std::deque<btVector3> normals;
        // Stops at the first step with a contact, before the ball can roll down the side and
        // change the normal. The limit of 60 keeps a missed contact from looping for ever.
        for (int i = 0; i < 60 && normals.empty(); ++i) {
            steps(1);
            normals = normalsOnPost(world);
        }
        ASSERT_FALSE(normals.empty());
        for (const btVector3& normal : normals) {
            if (c.turnedUp) {
                // The comparison is exact because the normal is expected to be replaced by the up
                // axis, not merely bent towards it.
                EXPECT_EQ(normal, btVector3(1.0f, 0.0f, 0.0f));
            } else {
                // The absolute value makes the check independent of which body the manifold lists
                // second, since that decides the normal's sign.
                EXPECT_GT(std::fabs(normal.y()), 0.1f);
            }
        }
        // Taking both bodies out also drops their contacts, so the next case does not read the
        // normals of this one. They stay in `bodies` and are freed in TearDown.
        world->removeRigidBody(rigidOf(post));
        world->removeRigidBody(rigidOf(ball));
    }
}

// The broad phase's room for bodies when a scene is made.
constexpr int kFirstRoom = 24576;

// The scene test in a world large enough for a crowd of far-apart bodies beyond the others.
class CrowdedSceneTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        // Replaces the small scene made by the base class. No bodies exist yet, so none are lost,
        // but the old world pointer is no longer valid and is fetched again below.
        context.createScene(Vector3<float>(60000, 60000, 60000), Vector3<float>(0, 0, -10));
        world = kj::getBulletWorld(context);
        ASSERT_NE(world, nullptr);
    }

    // Static balls one apart along the diagonal, in order of their distance from the origin.
    std::vector<PhysicsBody*> addCrowd(int count)
    {
        PhysicsShape* shape = shapeWith(kEnvironment, kAllReal, 7);
        std::vector<PhysicsBody*> crowd;
        crowd.reserve(size_t(count));
        for (int i = 0; i < count; ++i) {
            // Neighbours differ by 1 on every axis while the radius is 0.25, so their boxes are
            // 0.5 apart and the crowd forms no pairs. The furthest ball lies near 24,700, well
            // inside the bounds of 60,000.
            float at = 100.0f + float(i);
            crowd.push_back(add(shape, new btSphereShape(0.25f), btVector3(at, at, at), Kind::Static, 7));
        }
        return crowd;
    }

    // The body a ray along physics z through the centre of `target` hits first.
    const btCollisionObject* rayThrough(PhysicsBody* target)
    {
        btVector3 centre = rigidOf(target)->getCenterOfMassPosition();
        // The ray keeps the target's x and y. The next ball on the diagonal is a whole unit away
        // on both, so only the target can be hit. It enters from below in z, hence the expected
        // hit at the centre minus the radius.
        btVector3 from = centre - btVector3(0, 0, 0.9f), to = centre + btVector3(0, 0, 0.9f);
        btCollisionWorld::ClosestRayResultCallback ray(from, to);
        world->rayTest(from, to, ray);
        if (ray.hasHit()) {
            EXPECT_NEAR(ray.m_hitPointWorld.z(), centre.z() - 0.25f, 1e-3f);
        }
        // Bullet leaves this null when the ray hits nothing, which the tests use to show that a
        // body has gone.
        return ray.m_collisionObject;
    }

    // The contact points between two bodies.
    int contactsBetween(PhysicsBody* a, PhysicsBody* b)
    {
        int contacts = 0;
        btDispatcher* dispatcher = world->getDispatcher();
        for (int m = 0; m < dispatcher->getNumManifolds(); ++m) {
            btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(m);
            const btCollisionObject* first = manifold->getBody0();
            const btCollisionObject* second = manifold->getBody1();
            // Bullet may store the two bodies in either order, so both are accepted.
            if ((first == a->getObject() && second == b->getObject()) || (first == b->getObject() && second == a->getObject()))
                contacts += manifold->getNumContacts();
        }
        return contacts;
    }
};

TEST_F(CrowdedSceneTest, TheBroadPhaseTakesBodiesPastItsFirstRoomAndGivesThemAllBack)
{
    std::vector<PhysicsBody*> crowd = addCrowd(kFirstRoom + 2);
    // Indices start at zero, so this is the first body beyond the initial room, and the last one
    // is the next after it.
    PhysicsBody* pastRoom = crowd[kFirstRoom];
    PhysicsBody* last = crowd.back();
    std::set<int> proxies;
    for (PhysicsBody* body : crowd) {
        ASSERT_NE(body->getObject()->getBroadphaseHandle(), nullptr);
        // A set drops duplicates, so a proxy id handed out twice during growth would make it
        // smaller than the crowd.
        proxies.insert(body->getObject()->getBroadphaseHandle()->getUid());
    }
    EXPECT_EQ(proxies.size(), crowd.size()) << "every body has a proxy of its own";

    // Rays and contacts find the bodies past the first room.
    EXPECT_EQ(rayThrough(pastRoom), pastRoom->getObject());
    EXPECT_EQ(rayThrough(last), last->getObject());
    btVector3 beside = rigidOf(pastRoom)->getCenterOfMassPosition() + btVector3(0.4f, 0, 0);
    // The centres are 0.4 apart and the radii add up to 0.5, so the balls already overlap by 0.1
    // and one step is enough to produce contacts.
    PhysicsBody* ball = add(shapeWith(kObjects, kEnvironment, 1), new btSphereShape(0.25f), beside, Kind::Dynamic, 1);
    steps(1);
    EXPECT_GT(contactsBetween(ball, pastRoom), 0);

    // Every body leaves: the first past the room, then the others newest first.
    world->removeRigidBody(rigidOf(pastRoom));
    EXPECT_EQ(pastRoom->getObject()->getBroadphaseHandle(), nullptr);
    EXPECT_EQ(rayThrough(pastRoom), nullptr);
    // Taking out a body from the middle must not disturb its neighbours, so the ones directly
    // after and before it are looked up again.
    EXPECT_EQ(rayThrough(last), last->getObject());
    EXPECT_EQ(rayThrough(crowd[kFirstRoom - 1]), crowd[kFirstRoom - 1]->getObject());
    world->removeRigidBody(rigidOf(ball));
    // The first body past the room has already left the world, so the loop passes over it.
    for (auto body = crowd.rbegin(); body != crowd.rend(); ++body) {
        if (*body != pastRoom)
            world->removeRigidBody(rigidOf(*body));
    }
    EXPECT_EQ(world->getNumCollisionObjects(), 0);
    EXPECT_EQ(world->getBroadphase()->getOverlappingPairCache()->getNumOverlappingPairs(), 0);
    EXPECT_EQ(rayThrough(last), nullptr);

    // A body comes back.
    world->addRigidBody(rigidOf(last));
    // The body was put back through the world and not through add, which would list it a second
    // time for release.
    EXPECT_EQ(rayThrough(last), last->getObject());
}

TEST_F(CrowdedSceneTest, PairsFoundBeforeTheBroadPhaseGrowsKeepTheirDecisionsAndContacts)
{
    PhysicsBody* ground = addGround(shapeWith(kEnvironment, kAllReal, 2));
    PhysicsBody* resting = addBall(shapeWith(kObjects, kEnvironment, 1), 1.5f, 25.0f, 1);
    // Found while ignored, then no longer ignored: it sinks through while it overlaps.
    context.ignoreCollisionsBetween(3, 2, 1);
    // Id 3 sets this ball apart from the resting one with id 1, so the ignored pair 3 and 2
    // affects only this ball. At y = 15 and y = 25 both are above the slab, which spans 10 to 30.
    PhysicsBody* sinking = addBall(shapeWith(kObjects, kEnvironment, 3), 1.5f, 15.0f, 3);
    steps(2, true);
    ASSERT_TRUE(context.ignoredPairs.isEmpty());
    int contacts = contactsBetween(resting, ground);
    ASSERT_GT(contacts, 0);

    addCrowd(kFirstRoom + 1);
    // No step has run since the contacts were counted, so any difference could only come from the
    // growth itself.
    EXPECT_EQ(contactsBetween(resting, ground), contacts) << "the pair keeps its contact points";
    EXPECT_EQ(contactsBetween(sinking, ground), 0);
    // If growth decided the pairs anew, the sinking ball would now be stopped, because nothing is
    // ignored any more.
    steps(60, true);
    EXPECT_NEAR(rigidOf(resting)->getCenterOfMassPosition().x(), 1.5f, 0.05f);
    EXPECT_LT(rigidOf(sinking)->getCenterOfMassPosition().x(), 0.0f);
}

TEST(BulletScene, TheSceneTakesGravityBounceThresholdAndBoundsInPhysicsSpace)
{
    // Sizes and gravity are in engine space, the rest in physics space with x and z exchanged. The
    // threshold is a quarter of the pull along the engine's z: 20 gives 5.0, although the full
    // length of (1, 2, -20) is slightly more. The bounds reach 10 beyond the world on each side,
    // so size (64, 32, 16) becomes a maximum of (26, 42, 74).
    struct Case {
        Vector3<float> size, gravity;
        btVector3 physicsGravity;
        float threshold;
        btVector3 min, max;
    } cases[] = {
        {{1000, 2000, 300}, {0, 0, -9.81f}, {-9.81f, 0, 0}, 2.4525f, {-10, -10, -10}, {310, 2010, 1010}},
        {{64, 32, 16}, {1, 2, -20}, {-20, 2, 1}, 5.0f, {-10, -10, -10}, {26, 42, 74}},
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0.0f, {-10, -10, -10}, {10, 10, 10}},
    };
    // One context serves all cases, which also shows that a scene can be made again after a
    // release.
    PhysicsContext context;
    EXPECT_FALSE(context.hasScene());
    EXPECT_EQ(kj::getBulletWorld(context), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.threshold);
        context.createScene(c.size, c.gravity);
        ASSERT_TRUE(context.hasScene());
        btDiscreteDynamicsWorld* world = kj::getBulletWorld(context);
        ASSERT_NE(world, nullptr);
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_FLOAT_EQ(world->getGravity()[axis], c.physicsGravity[axis]) << axis;
        EXPECT_FLOAT_EQ(world->getSolverInfo().m_restitutionVelocityThreshold, c.threshold);
        btVector3 min, max;
        world->getBroadphase()->getBroadphaseAabb(min, max);
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_FLOAT_EQ(min[axis], c.min[axis]) << axis;
            EXPECT_FLOAT_EQ(max[axis], c.max[axis]) << axis;
        }
        context.releaseScene();
        EXPECT_FALSE(context.hasScene());
    }
}

TEST(BulletScene, SizesThatAreNegativeOrNotNumbersAndGravityThatIsNotFiniteAreRefused)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    // Sizes must be finite and not negative, while gravity may point either way and need only be
    // finite. One bad component is enough for a refusal, and the message prints the whole vector.
    struct Case {
        Vector3<float> size, gravity;
        const char* message;
    } cases[] = {
        {{-1, 10, 10}, {0, 0, -10}, "createScene: world size (-1.000000, 10.000000, 10.000000) is not a size"},
        {{10, 10, nan}, {0, 0, -10}, "createScene: world size (10.000000, 10.000000, nan) is not a size"},
        {{10, infinity, 10}, {0, 0, -10}, "createScene: world size (10.000000, inf, 10.000000) is not a size"},
        {{10, 10, 10}, {nan, 0, -10}, "createScene: gravity (nan, 0.000000, -10.000000) is not finite"},
        {{10, 10, 10}, {0, 0, -infinity}, "createScene: gravity (0.000000, 0.000000, -inf) is not finite"},
    };
    PhysicsContext context;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            context.createScene(c.size, c.gravity);
            ADD_FAILURE() << "no exception";
        } catch (const kj::Exception& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
        // A refused call must leave the context without a scene, not with a half-made one.
        EXPECT_FALSE(context.hasScene());
    }
}

TEST(BulletScene, ReleasingTheSceneAppliesTheQueuedReleasesFirst)
{
    CountedMotionState::destroyed = 0;
    PhysicsContext context;
    context.createScene(Vector3<float>(40, 40, 40), Vector3<float>(0, 0, -10));
    btDiscreteDynamicsWorld* world = kj::getBulletWorld(context);
    std::deque<PhysicsShape> shapes(5);
    // Makes a body without putting it into the world. All five share one position, which does no
    // harm because this test does not step the world.
    auto body = [&](int i) { return makeBody(&shapes[size_t(i)], new btSphereShape(0.5f), btVector3(5, 5, 5), Kind::Dynamic, i); };

    PhysicsBody* releasedInWorld = body(0);
    world->addRigidBody(rigidOf(releasedInWorld));
    PhysicsBody* releasedBeforeAdding = body(1);
    PhysicsBody* queuedForAdding = body(2); // still its component's
    PhysicsBody* removed = body(3);
    world->addRigidBody(rigidOf(removed));
    PhysicsBody* kept = body(4); // in the world, its component alive
    world->addRigidBody(rigidOf(kept));

    context.queues.actorsToAdd.append(queuedForAdding);
    // This body is queued both for adding and for release. The release must win, and the add queue
    // must not keep a pointer to the freed body.
    context.queues.actorsToAdd.append(releasedBeforeAdding);
    context.queues.actorsToRelease.append(releasedInWorld);
    context.queues.actorsToRelease.append(releasedBeforeAdding);
    context.queues.actorsToRemove.append(removed);
    // Bodies about to be freed or removed are also listed as disabled, so this list has to be
    // emptied along with the queues.
    context.disabledActors.append(releasedInWorld);
    context.disabledActors.append(removed);
    context.queues.actorCommands.append(PhysicsContext::ActorCommand{0, kept, Vector3<float>(1, 2, 3), kj::Quaternion()});
    context.queues.shapesToDetach.append(PhysicsContext::ShapeDetach{kept, kj::SharedPtr<PhysicsShape>(new PhysicsShape)});
    kj::PhysicsMaterial* unused = context.acquireMaterial("Unused", 1, 1, 0, false);
    kj::PhysicsMaterial* used = context.acquireMaterial("Used", 1, 1, 0, false);
    used->addReference(); // a shape of `kept`
    context.releaseMaterial(unused);
    context.releaseMaterial(used);
    context.ignoreCollisionsBetween(1, 2, 10);
    context.sleepingEntityIds.append(4);

    context.releaseScene();
    EXPECT_FALSE(context.hasScene());
    // Only the two bodies in the release queue are freed. The one waiting to be added, the removed
    // one and the kept one still belong to their components and must survive.
    EXPECT_EQ(CountedMotionState::destroyed, 2);
    EXPECT_TRUE(context.queues.actorsToAdd.isEmpty());
    EXPECT_TRUE(context.queues.actorsToRemove.isEmpty());
    EXPECT_TRUE(context.queues.actorsToRelease.isEmpty());
    EXPECT_TRUE(context.queues.actorCommands.isEmpty());
    EXPECT_TRUE(context.queues.shapesToDetach.isEmpty());
    EXPECT_TRUE(context.disabledActors.isEmpty());
    EXPECT_TRUE(context.sleepingEntityIds.isEmpty());
    EXPECT_TRUE(context.ignoredPairs.isEmpty());
    // The material a shape still uses waits for a later step; the other is gone.
    ASSERT_EQ(context.queues.materialsToRelease.count(), 1);
    EXPECT_EQ(context.queues.materialsToRelease[0], used);
    // The bodies their components still hold are out of the world that went.
    EXPECT_EQ(removed->getObject()->getBroadphaseHandle(), nullptr);
    // The bodies outlive the world, so a handle left set would point into a broad phase that no
    // longer exists.
    EXPECT_EQ(kept->getObject()->getBroadphaseHandle(), nullptr);

    // Without a scene the queues are applied all the same.
    used->release();
    context.queues.actorsToRelease.append(queuedForAdding);
    context.queues.actorsToRelease.append(removed);
    context.queues.actorsToRelease.append(kept);
    context.releaseScene();
    // The two from before plus the three queued just now make five.
    EXPECT_EQ(CountedMotionState::destroyed, 5);
    EXPECT_TRUE(context.queues.materialsToRelease.isEmpty());
}

TEST(BulletScene, ASecondSceneReplacesTheFirst)
{
    CountedMotionState::destroyed = 0;
    PhysicsContext context;
    PhysicsShape shape;
    context.createScene(Vector3<float>(40, 40, 40), Vector3<float>(0, 0, -10));
    PhysicsBody* body = makeBody(&shape, new btSphereShape(0.5f), btVector3(5, 5, 5), Kind::Dynamic, 1);
    kj::getBulletWorld(context)->addRigidBody(rigidOf(body));
    context.queues.actorsToRelease.append(body);
    // Making a scene while one exists releases the old one first, including its queued releases,
    // so the body is freed although releaseScene is not called here.
    context.createScene(Vector3<float>(80, 80, 80), Vector3<float>(0, 0, -20));
    EXPECT_EQ(CountedMotionState::destroyed, 1);
    btVector3 min, max;
    kj::getBulletWorld(context)->getBroadphase()->getBroadphaseAabb(min, max);
    // The new size of 80 plus the border of 10 shows that these are the bounds of the second
    // world.
    EXPECT_FLOAT_EQ(max.x(), 90.0f);
    EXPECT_EQ(kj::getBulletWorld(context)->getNumCollisionObjects(), 0);
}

TEST(BulletScene, ExchangedRotationsTurnExchangedVectorsAsTheEngineTurnsItsOwn)
{
    // The engine turns unit x by q (Quaternion::rotateUnitX); Bullet turns the exchanged unit x
    // (physics z) by the exchanged q.
    const kj::Quaternion rotations[] = {
        kj::Quaternion(0, 0, std::sqrt(0.5f), std::sqrt(0.5f)),
        kj::Quaternion(0.5f, 0.5f, 0.5f, 0.5f),
        kj::Quaternion(0.1825742f, 0.3651484f, 0.5477226f, 0.7302967f),
        kj::Quaternion(-0.7071068f, 0, 0, 0.7071068f),
    };
    // Exchanging two axes mirrors space, which affects the sense of a rotation too, so the test
    // compares turned vectors and not quaternion components. The third rotation is (1, 2, 3, 4)
    // scaled to unit length; its components all differ, so a mix-up between them shows. The fourth
    // turns about x and must leave unit x where it is.
    for (const kj::Quaternion& q : rotations) {
        Vector3<float> engine = kj::exchangeAxes(q.rotateUnitX());
        kj::Quaternion p = kj::exchangeAxes(q);
        btVector3 physics = quatRotate(btQuaternion(p.x, p.y, p.z, p.w), btVector3(0, 0, 1));
        EXPECT_NEAR(physics.x(), engine.x, 1e-5f);
        EXPECT_NEAR(physics.y(), engine.y, 1e-5f);
        EXPECT_NEAR(physics.z(), engine.z, 1e-5f);
    }
    // Checked while compiling, so exchangeAxes must stay usable in constant expressions: (1, 2, 3)
    // becomes (3, 2, 1).
    static_assert(kj::exchangeAxes(Vector3<float>(1, 2, 3)).x == 3 && kj::exchangeAxes(Vector3<float>(1, 2, 3)).z == 1);
}

} // namespace
