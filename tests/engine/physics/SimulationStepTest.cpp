// The asynchronous step: its queues and commands, and the reports of contacts, triggers and sleep.
#include "data/components/CharacterComponents.h"
#include "data/components/PhysicsActor.h"
#include "data/components/TransformComponents.h"
#include "engine/core/Exception.h"
#include "engine/entity/Entity.h"
#include "engine/physics/CollisionFilter.h"
#include "engine/physics/PhysicsActor.h"
#include "engine/physics/PhysicsContext.h"
#include "engine/physics/PhysicsShape.h"
#include "engine/physics/bullet/BulletScene.h"

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <thread>
#include <vector>

namespace {

using kj::ActorCommandCode;
using kj::CollisionFilter;
using kj::PhysicsBody;
using kj::PhysicsShape;
using kj::Vector3;

constexpr float kStep = 1.0f / 60.0f;
// The group bit is combined with the sensed flag, so these words serve as the group argument of
// attach().
constexpr uint32_t kObjects = uint32_t(CollisionFilter::Objects) | kj::kCollisionSensed;
constexpr uint32_t kEnvironment = uint32_t(CollisionFilter::Environment) | kj::kCollisionSensed;
constexpr uint32_t kAll = uint32_t(CollisionFilter::All);
constexpr uint32_t kSensor = uint32_t(CollisionFilter::Sensors) | kj::kCollisionReportsTriggers;

// Owns the context, one material and every body and shape made through the helpers. The helpers
// mostly just queue work; it takes effect in the next step(), after which the results can be read.
class StepTest : public ::testing::Test {
protected:
    StepTest()
    {
        // Gravity is 20 along negative engine z, so z is up in every position below, and a fall of
        // 2.5 takes about 0.5 s, or 30 steps.
        context.createScene(Vector3<float>(1000, 1000, 1000), Vector3<float>(0, 0, -20));
        stone = context.acquireMaterial("Stone", 1.0f, 1.0f, 0.0f, false);
    }

    ~StepTest() override
    {
        // A test that leaves early between start and finish still has a step outstanding; it is
        // collected before the queues are touched.
        if (context.isSimulating)
            context.finishSimulation();
        // Only bodies still listed in owned are queued here; release() takes its body off that
        // list so that it is not queued twice.
        for (PhysicsBody* body : owned)
            context.queues.actorsToRelease.append(body);
        // The fixture's references to the shapes go before its hold on the material, because a
        // material stays queued as long as a shape uses it.
        shapes.clear();
        context.releaseMaterial(stone);
    }

    // Makes a body and records it for the destructor, but does not put it in the scene; add() does
    // that.
    PhysicsBody* body(bool isDynamic, Vector3<float> position, int id)
    {
        PhysicsBody* made = kj::createBody(context, isDynamic, position, kj::Quaternion(), id);
        owned.push_back(made);
        return made;
    }

    // Attaches a shape (physics-space local position) with the words {group, mask, id, -1}.
    PhysicsShape* attach(PhysicsBody* to, const kj::PhysicsGeometry& geometry, uint32_t group, uint32_t mask,
                         Vector3<float> local = {}, bool isTrigger = false)
    {
        // The local position is in physics space, where x and z are exchanged against engine
        // space: {0, 0, 2} lies 2 along engine x, and {2, 0, 0} lies 2 up.
        kj::SharedPtr<PhysicsShape> shape = kj::createShape(context, geometry, local, kj::Quaternion(), stone, isTrigger);
        int32_t id = kj::getPhysicsId(*to);
        context.setShapeFilterData(shape.get(), group, mask, uint32_t(id), uint32_t(-1));
        kj::attachShape(*to, shape);
        // This extra reference keeps the returned raw pointer valid after the shape is detached or
        // its body is released, so tests can still compare it.
        shapes.push_back(shape);
        return shape.get();
    }

    // A static slab whose top is at engine z = 0.
    PhysicsBody* ground()
    {
        // The first half extent is along physics x, which is engine z: centre -1 plus half height
        // 1 puts the top at 0. The id 100 is what tests use to name the ground.
        PhysicsBody* slab = body(false, {0, 0, -1}, 100);
        attach(slab, kj::BoxGeometry({1, 50, 50}), kEnvironment, kAll);
        add(slab);
        return slab;
    }

    // Returned without being added, so a caller can still set its dynamics or its kinematic state
    // before the first step sees it.
    PhysicsBody* ball(Vector3<float> position, int id, float mass = 1.0f)
    {
        PhysicsBody* made = body(true, position, id);
        attach(made, kj::SphereGeometry(0.5f), kObjects, kAll);
        kj::setMassAndUpdateInertia(*made, mass, false);
        // Asked for here so that a ball falling asleep shows up by id in the context's
        // sleepingEntityIds.
        kj::setSleepNotification(*made, true);
        return made;
    }

    void add(PhysicsBody* b) { context.queues.actorsToAdd.append(b); }

    // Queues both the removal from the scene and the release. The step that follows carries them
    // out, so the pointer should not be used after it.
    void release(PhysicsBody* b)
    {
        context.queues.actorsToRemove.append(b);
        context.queues.actorsToRelease.append(b);
        std::erase(owned, b);
    }

    // Position and velocity vectors are given in engine space. Codes that need no vector or
    // rotation leave the defaults, as PutToSleep does.
    void command(ActorCommandCode code, PhysicsBody* actor, Vector3<float> vector = {}, kj::Quaternion rotation = {})
    {
        kj::PhysicsContext::ActorCommand c;
        c.code = int32_t(code);
        c.actor = actor;
        c.vector = vector;
        c.rotation = rotation;
        context.queues.actorCommands.append(c);
    }

    // Starts and joins one step at a time, so on return nothing is running and the context may be
    // read and changed freely.
    void step(int count = 1)
    {
        for (int i = 0; i < count; ++i) {
            context.startSimulation(kStep);
            context.finishSimulation();
        }
    }

    // Counts records, not bodies: two shapes of one body touching the same ground count as two.
    int contactCount(PhysicsBody* b)
    {
        auto [first, last] = context.findContacts(b);
        return int(std::distance(first, last));
    }

    // Declared first and so destroyed last, after the shape references and the lists below it.
    kj::PhysicsContext context;
    kj::PhysicsMaterial* stone = nullptr;
    std::vector<PhysicsBody*> owned;
    std::vector<kj::SharedPtr<PhysicsShape>> shapes;
};

TEST_F(StepTest, ABodyFallsLandsAndFallsAsleep)
{
    PhysicsBody* floor = ground();
    PhysicsBody* falling = ball({0, 0, 3}, 7);
    add(falling);
    int landedAt = -1, asleepAt = -1;
    float lastZ = 3.0f;
    // At most 600 steps, 10 s of simulated time; the loop ends as soon as the sleep is reported.
    for (int i = 0; i < 600 && asleepAt < 0; ++i) {
        step();
        // The centre starts at 3 and rests at 0.5, the radius, so strict descent is only required
        // while the previous height was above 0.6.
        float z = kj::getPosition(*falling).z;
        // Falling until it touches (a fast body sinks in a little and is pushed out).
        if (landedAt < 0 && lastZ > 0.6f) {
            EXPECT_LT(z, lastZ) << "step " << i;
        }
        // No shape is named, so the question is about the body as a whole.
        if (landedAt < 0 && context.hasContact(falling, nullptr))
            landedAt = i;
        lastZ = z;
        if (context.sleepingEntityIds.contains(7))
            asleepAt = i;
    }
    ASSERT_GT(landedAt, 0);
    // Also fails if sleep was never reported, since asleepAt is then still -1.
    ASSERT_GT(asleepAt, landedAt);
    EXPECT_NEAR(kj::getPosition(*falling).z, 0.5f, 0.05f);
    EXPECT_TRUE(kj::isSleeping(*falling));
    EXPECT_TRUE(context.hasResults);
    EXPECT_EQ(context.actorCount, 2u);
    // The ground's sleep is not reported: it is static.
    EXPECT_FALSE(context.sleepingEntityIds.contains(100));
    (void)floor;
}

// Contacts are kept per pair of shapes and stored under each of the two bodies, so one touching
// pair gives one record on either side.
TEST_F(StepTest, ContactsAreRecordedForBothBodiesPerPairOfShapes)
{
    PhysicsBody* floor = ground();
    // A character standing on its "Feet", with a head well above the ground.
    PhysicsBody* character = body(true, {0, 0, 0.6f}, 1);
    PhysicsShape* feet = attach(character, kj::SphereGeometry(0.5f), kObjects, kAll);
    // Two up from the origin: with the body near 0.5 the head's lowest point is about 2.2 above
    // the ground, far from any contact.
    PhysicsShape* head = attach(character, kj::SphereGeometry(0.3f), kObjects, kAll, {2, 0, 0});
    kj::setMassAndUpdateInertia(*character, 1.0f, true);
    // A sledge on two runners, both on the ground.
    PhysicsBody* sledge = body(true, {10, 0, 0.6f}, 2);
    PhysicsShape* left = attach(sledge, kj::SphereGeometry(0.5f), kObjects, kAll, {0, -1, 0});
    PhysicsShape* right = attach(sledge, kj::SphereGeometry(0.5f), kObjects, kAll, {0, 1, 0});
    kj::setMassAndUpdateInertia(*sledge, 1.0f, true);
    add(character);
    add(sledge);
    step(30);

    EXPECT_TRUE(context.hasContact(character, feet));
    EXPECT_FALSE(context.hasContact(character, head));
    EXPECT_EQ(contactCount(character), 1);
    auto [first, last] = context.findContacts(character);
    ASSERT_NE(first, last);
    const kj::PhysicsContext::CollisionInfo& info = first->second;
    EXPECT_EQ(info.otherActor, floor);
    ASSERT_NE(info.otherMaterialName, nullptr);
    EXPECT_EQ(*info.otherMaterialName, "Stone");
    // Only the axis is checked; the absolute value leaves open which of the two bodies the normal
    // points towards.
    EXPECT_NEAR(std::fabs(info.normal.z), 1.0f, 1e-3f); // engine space: the ground's normal is z
    EXPECT_NEAR(info.point.z, 0.0f, 0.05f);

    // One record per runner, although both touch the same slab.
    EXPECT_EQ(contactCount(sledge), 2);
    EXPECT_TRUE(context.hasContact(sledge, left));
    EXPECT_TRUE(context.hasContact(sledge, right));
    // The ground holds the other side of all three.
    EXPECT_EQ(contactCount(floor), 3);

    // A step clears the contacts of the last one before it runs.
    release(character);
    release(sledge);
    step();
    EXPECT_EQ(contactCount(floor), 0);
}

// Each overlap is stored twice, once under the trigger shape and once under the visiting shape, so
// the sizes checked are twice the number of overlapping pairs.
TEST_F(StepTest, ATriggerReportsFoundAndLostAlsoWhenTheOtherBodyGoes)
{
    PhysicsBody* sensor = body(false, {0, 0, 10}, 50);
    // A static sphere of radius 2 around z = 10. Visitors are made at x = 50, well outside it, and
    // float so that only commands move them.
    PhysicsShape* trigger = attach(sensor, kj::SphereGeometry(2.0f), kSensor, kj::kCollisionSensed, {}, true);
    add(sensor);
    auto visitor = [&](int id) {
        PhysicsBody* made = ball({50, 0, 10}, id);
        kj::BodyDynamics floating;
        floating.isGravityDisabled = true;
        kj::setBodyDynamics(*made, floating);
        add(made);
        return made;
    };
    PhysicsBody* guest = visitor(60);
    // The ball's only shape, index 0, is the key under which the guest's side of the overlap is
    // looked up.
    PhysicsShape* guestShape = kj::getShape(*guest, 0);
    step();
    EXPECT_TRUE(context.triggerOverlaps.empty());

    // The command is applied before the step looks for overlaps, so the pair is found within this
    // one step.
    command(ActorCommandCode::SetPosition, guest, {0, 0, 10});
    step();
    ASSERT_EQ(context.triggerOverlaps.size(), 2u);
    auto [tFirst, tLast] = context.findTriggerOverlaps(trigger);
    ASSERT_EQ(std::distance(tFirst, tLast), 1);
    // The record reads as own shape, other body, other shape; the guest's record below has the
    // same pair seen from the other side.
    EXPECT_EQ(tFirst->second, (kj::PhysicsContext::OverlapInfo{trigger, guest, guestShape}));
    auto [gFirst, gLast] = context.findTriggerOverlaps(guestShape);
    ASSERT_EQ(std::distance(gFirst, gLast), 1);
    EXPECT_EQ(gFirst->second, (kj::PhysicsContext::OverlapInfo{guestShape, sensor, trigger}));

    // Staying inside keeps exactly the two records.
    step(5);
    EXPECT_EQ(context.triggerOverlaps.size(), 2u);
    EXPECT_TRUE(context.hasTriggerOverlap(trigger));

    command(ActorCommandCode::SetPosition, guest, {50, 0, 10});
    step();
    EXPECT_TRUE(context.triggerOverlaps.empty());

    command(ActorCommandCode::SetPosition, guest, {0, 0, 10});
    // This body is queued for adding and for moving in the same step, and is expected inside by
    // the end of it: two visitors with two records each make 4.
    PhysicsBody* second = visitor(61);
    command(ActorCommandCode::SetPosition, second, {0, 1, 10});
    step();
    EXPECT_EQ(context.triggerOverlaps.size(), 4u);
    // Removing a body loses its pairs in the same step.
    release(guest);
    step();
    // What is left is the pair of the second visitor, so the trigger still overlaps while the
    // guest's shape no longer does.
    EXPECT_EQ(context.triggerOverlaps.size(), 2u);
    EXPECT_FALSE(context.hasTriggerOverlap(guestShape));
    EXPECT_TRUE(context.hasTriggerOverlap(trigger));
}

// Detaching goes through a queue like the other changes, and the step that applies it must also
// drop the overlaps of the detached trigger shape.
TEST_F(StepTest, DetachedShapesLeaveTheirBodyAndTheirTriggerPairs)
{
    PhysicsBody* floor = ground();
    PhysicsBody* crate = body(true, {0, 0, 0.5f}, 5);
    PhysicsShape* low = attach(crate, kj::SphereGeometry(0.5f), kObjects, kAll);
    PhysicsShape* high = attach(crate, kj::SphereGeometry(0.5f), kObjects, kAll, {3, 0, 0});
    // Centred on the crate's origin at about 0.5 with radius 1, so it reaches into the ground for
    // as long as the crate stands on its low sphere.
    PhysicsShape* sensor = attach(crate, kj::SphereGeometry(1.0f), kSensor, kj::kCollisionSensed, {}, true);
    kj::setMassAndUpdateInertia(*crate, 1.0f, true);
    add(crate);
    step(10);
    ASSERT_TRUE(context.hasTriggerOverlap(sensor)); // it overlaps the ground
    ASSERT_TRUE(context.hasContact(crate, low));
    // The queue takes a shared reference, so the raw pointer is looked up in the fixture's list to
    // find the one that owns it.
    auto detach = [&](PhysicsShape* shape) {
        for (const kj::SharedPtr<PhysicsShape>& held : shapes) {
            if (held.get() == shape)
                context.queues.shapesToDetach.append({crate, held});
        }
    };
    detach(sensor);
    detach(low);
    step();
    EXPECT_TRUE(context.queues.shapesToDetach.isEmpty());
    EXPECT_FALSE(context.hasTriggerOverlap(sensor));
    EXPECT_EQ(context.triggerOverlaps.size(), 0u);
    // Of three shapes one is left, and it has moved up to index 0.
    EXPECT_EQ(kj::getShapeCount(*crate), 1);
    EXPECT_EQ(kj::getShape(*crate, 0), high);
    // Can be read after the detachment only because the fixture still holds a reference to the
    // shape.
    EXPECT_EQ(low->body, nullptr);
    // Without its low sphere it sinks until the high one rests on the ground.
    step(60);
    EXPECT_TRUE(context.hasContact(crate, high));
    // The high sphere sits 3 above the origin and rests with its centre at 0.5, so the origin ends
    // at 0.5 - 3 = -2.5, below the ground's top.
    EXPECT_NEAR(kj::getPosition(*crate).z, -2.5f, 0.1f);
    (void)floor;
}

TEST_F(StepTest, AMaterialStaysQueuedWhileAShapeStillUsesIt)
{
    kj::PhysicsMaterial* wood = context.acquireMaterial("Wood", 0.5f, 0.5f, 0.1f, false);
    PhysicsBody* b = body(false, {0, 0, 0}, 9);
    // Made directly rather than with attach(), which would keep another reference in the fixture
    // and hold the material for the rest of the test.
    kj::SharedPtr<PhysicsShape> plank =
        kj::createShape(context, kj::BoxGeometry({1, 1, 1}), {}, kj::Quaternion(), wood, false);
    kj::attachShape(*b, plank);
    add(b);
    // Released while the plank uses it: the request has to survive each of the three steps instead
    // of being carried out or lost.
    context.releaseMaterial(wood);
    step(3);
    EXPECT_TRUE(context.queues.materialsToRelease.contains(wood));
    // Gives up the test's own reference; the body holds the shape until it is released in the next
    // step.
    plank = nullptr;
    release(b);
    step();
    // One step is enough for both: the body and its shape go first, after which the material is
    // unused and can leave the queue.
    EXPECT_TRUE(context.queues.materialsToRelease.isEmpty());
}

// One row of the command table: queue runs between two steps and adds the commands, check runs
// after the second step and reads the body.
struct CommandCase {
    const char* what;
    bool startsKinematic;
    std::function<void(StepTest&, PhysicsBody*)> queue;
    std::function<void(PhysicsBody*)> check;
};

// Makes the protected helper public. The lambdas in the table get a StepTest reference and cast it
// to this class, which holds because the running test derives from it.
class CommandTest : public StepTest {
public:
    using StepTest::command;
};

TEST_F(CommandTest, CommandsAreAppliedInQueueOrderByTheirCodes)
{
    // One radian about engine z, written with the half angle. Being different from the identity,
    // it shows whether a command kept or replaced the rotation.
    const kj::Quaternion turned(0.0f, 0.0f, std::sin(0.5f), std::cos(0.5f));
    // The numbers assume the mass of 2 set in the loop below and a body without gravity.
    const CommandCase cases[] = {
        {"position, physics space exchanged, rotation kept", false,
         [](StepTest& t, PhysicsBody* b) { static_cast<CommandTest&>(t).command(ActorCommandCode::SetPosition, b, {10, 20, 30}); },
         [&](PhysicsBody* b) {
             // Read from Bullet's own transform to see the exchange itself: engine (10, 20, 30)
             // must be stored as (30, 20, 10).
             const btVector3& origin = b->getObject()->getWorldTransform().getOrigin();
             EXPECT_NEAR(origin.x(), 30.0f, 1e-3f);
             EXPECT_NEAR(origin.y(), 20.0f, 1e-3f);
             EXPECT_NEAR(origin.z(), 10.0f, 1e-3f);
             EXPECT_NEAR(kj::getOrientation(*b).z, turned.z, 1e-4f);
         }},
        {"the later position wins", false,
         [](StepTest& t, PhysicsBody* b) {
             // Both commands are in one step's queue, so the second overwrites the first and x
             // ends at 4, not 1.
             auto& c = static_cast<CommandTest&>(t);
             c.command(ActorCommandCode::SetPosition, b, {1, 2, 3});
             c.command(ActorCommandCode::SetPosition, b, {4, 5, 6});
         },
         [](PhysicsBody* b) { EXPECT_NEAR(kj::getPosition(*b).x, 4.0f, 1e-3f); }},
        {"rotation, position kept", false,
         [](StepTest& t, PhysicsBody* b) { static_cast<CommandTest&>(t).command(ActorCommandCode::SetRotation, b, {}, kj::Quaternion()); },
         [](PhysicsBody* b) {
             EXPECT_NEAR(kj::getOrientation(*b).w, 1.0f, 1e-4f);
             EXPECT_NEAR(kj::getPosition(*b).z, 5.0f, 1e-3f);
         }},
        {"velocity, then an impulse on top", false,
         [](StepTest& t, PhysicsBody* b) {
             auto& c = static_cast<CommandTest&>(t);
             // The velocity sets 1, then the impulse adds 4 / mass 2 = 2, giving 3. The next case
             // swaps the two commands and must end at 1.
             c.command(ActorCommandCode::SetLinearVelocity, b, {1, 0, 0});
             c.command(ActorCommandCode::AddImpulse, b, {4, 0, 0});
         },
         [](PhysicsBody* b) { EXPECT_NEAR(kj::getLinearVelocity(*b).x, 3.0f, 1e-3f); }},
        {"an impulse, then the velocity replaces it", false,
         [](StepTest& t, PhysicsBody* b) {
             auto& c = static_cast<CommandTest&>(t);
             c.command(ActorCommandCode::AddImpulse, b, {4, 0, 0});
             c.command(ActorCommandCode::SetLinearVelocity, b, {1, 0, 0});
         },
         [](PhysicsBody* b) { EXPECT_NEAR(kj::getLinearVelocity(*b).x, 1.0f, 1e-3f); }},
        {"an angular velocity change makes a kinematic body dynamic", true,
         [](StepTest& t, PhysicsBody* b) { static_cast<CommandTest&>(t).command(ActorCommandCode::AddAngularVelocityChange, b, {0, 0, 2}); },
         [](PhysicsBody* b) {
             EXPECT_FALSE(kj::isKinematic(*b));
             EXPECT_NEAR(kj::getAngularVelocity(*b).z, 2.0f, 1e-2f);
         }},
        {"a force acts for one step on the mass", true,
         [](StepTest& t, PhysicsBody* b) { static_cast<CommandTest&>(t).command(ActorCommandCode::AddForce, b, {2, 0, 0}); },
         [](PhysicsBody* b) {
             EXPECT_FALSE(kj::isKinematic(*b));
             // A force of 2 on mass 2 accelerates by 1, and over one step of 1/60 s that gives a
             // speed of 1/60, which is kStep.
             EXPECT_NEAR(kj::getLinearVelocity(*b).x, kStep, 1e-4f);
         }},
        {"a kinematic target moves a kinematic body there", true,
         [](StepTest& t, PhysicsBody* b) {
             static_cast<CommandTest&>(t).command(ActorCommandCode::SetKinematicTarget, b, {0, 0, 7}, kj::Quaternion());
         },
         [](PhysicsBody* b) {
             // Unlike the force and the angular velocity change above, a target leaves the body
             // kinematic.
             EXPECT_TRUE(kj::isKinematic(*b));
             EXPECT_NEAR(kj::getPosition(*b).z, 7.0f, 1e-3f);
         }},
        {"put to sleep, after a velocity", false,
         [](StepTest& t, PhysicsBody* b) {
             auto& c = static_cast<CommandTest&>(t);
             c.command(ActorCommandCode::SetLinearVelocity, b, {5, 0, 0});
             c.command(ActorCommandCode::PutToSleep, b);
         },
         [](PhysicsBody* b) {
             EXPECT_TRUE(kj::isSleeping(*b));
             // Sleep comes after the velocity in the queue and clears it, so the body does not
             // drift off at 5.
             EXPECT_NEAR(kj::getLinearVelocity(*b).x, 0.0f, 1e-6f);
         }},
        {"an unknown code is skipped", false,
         [](StepTest& t, PhysicsBody* b) { static_cast<CommandTest&>(t).command(ActorCommandCode(99), b, {5, 0, 0}); },
         [](PhysicsBody* b) { EXPECT_NEAR(kj::getPosition(*b).x, 0.0f, 1e-6f); }},
    };
    int id = 1;
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.what);
        PhysicsBody* b = kj::createBody(context, true, {0, 0, 5}, turned, id);
        owned.push_back(b);
        attach(b, kj::SphereGeometry(0.5f), kObjects, kAll);
        kj::setMassAndUpdateInertia(*b, 2.0f, false);
        // Without gravity and angular damping the velocities read afterwards are those the
        // commands produced.
        kj::BodyDynamics floating;
        floating.angularDamping = 0.0f;
        floating.isGravityDisabled = true;
        kj::setBodyDynamics(*b, floating);
        if (c.startsKinematic)
            kj::setKinematic(*b, true);
        add(b);
        // Brings the body into the scene first, so the second step shows the effect of the
        // commands alone.
        step();
        c.queue(*this, b);
        step();
        c.check(b);
        // Checked for each case, so a code that is skipped must be taken off the queue as well.
        EXPECT_TRUE(context.queues.actorCommands.isEmpty());
        // Every case makes its body at (0, 0, 5), so the last one has to be gone before the next
        // is added.
        release(b);
        step();
        ++id;
    }
}

// The same exchange of x and z works in both directions, as placed() uses when it turns its result
// back.
btVector3 toBullet(const Vector3<float>& v) { return btVector3(v.z, v.y, v.x); }

// Where a point of a body's frame is now, from the pose the body reports (engine space).
Vector3<float> placed(PhysicsBody* b, const Vector3<float>& local)
{
    // The quaternion's x and z are exchanged like those of the vectors, so the whole pose is built
    // in Bullet's axes before the point is transformed.
    kj::Quaternion q = kj::getOrientation(*b);
    btTransform pose(btQuaternion(q.z, q.y, q.x, q.w), toBullet(kj::getPosition(*b)));
    btVector3 p = pose * toBullet(local);
    return {p.z(), p.y(), p.x()};
}

// Drops a ray from z = 50 and returns the height it hits. A miss gives -1, so the result is only
// clear for targets above z = 0.
float hitHeight(kj::PhysicsContext& context, float x, float y)
{
    kj::PhysicsContext::CollisionInfo hit;
    if (!context.raycast({x, y, 50}, {0, 0, -100}, true, true, kAll, &hit, nullptr, -1))
        return -1.0f;
    return hit.point.z;
}

// Bullet turns a body about its centre of mass, while poses read and set from outside belong to
// the body's origin. With the two 1 apart, mixing them up shows in every check.
TEST_F(StepTest, ABodyTurnsAboutItsCentreOfMassAndReportsItsOrigin)
{
    // Two equal spheres, at the origin and 2 along engine x (physics z).
    PhysicsBody* b = body(true, {0, 0, 5}, 1);
    attach(b, kj::SphereGeometry(0.5f), kObjects, kAll);
    attach(b, kj::SphereGeometry(0.5f), kObjects, kAll, {0, 0, 2});
    const Vector3<float> centre = kj::setMassAndUpdateInertia(*b, 2.0f, false);
    // Two equal spheres at 0 and 2 balance at 1. The result is in engine space, so the offset
    // given along physics z appears in x.
    EXPECT_NEAR(centre.x, 1.0f, 1e-5f);
    EXPECT_NEAR(centre.y, 0.0f, 1e-5f);
    EXPECT_NEAR(centre.z, 0.0f, 1e-5f);
    kj::BodyDynamics floating;
    // Any damping would slow the spin, and the 30 steps would then turn the body by less than the
    // quarter expected below.
    floating.angularDamping = 0.0f;
    floating.isGravityDisabled = true;
    kj::setBodyDynamics(*b, floating);
    add(b);
    step();
    // The origin stays where the body was made, and the spheres where they were put.
    EXPECT_NEAR(kj::getPosition(*b).x, 0.0f, 1e-4f);
    EXPECT_NEAR(kj::getPosition(*b).z, 5.0f, 1e-4f);
    // Rays on the shapes show where Bullet really has them, apart from the pose reported: centre 5
    // plus radius 0.5 gives 5.5.
    EXPECT_NEAR(hitHeight(context, 0, 0), 5.5f, 1e-3f);
    EXPECT_NEAR(hitHeight(context, 2, 0), 5.5f, 1e-3f);
    // The point (1, 0.6) is about 1.17 from either sphere's axis, more than the radius of 0.5, so
    // the ray passes between them.
    EXPECT_LT(hitHeight(context, 1, 0.6f), 0.0f);

    // Half a turn a second about the up axis, for half a second: a quarter turn about the centre.
    command(ActorCommandCode::AddAngularVelocityChange, b, {0, 0, float(M_PI)});
    step(30);
    // The spin must leave the centre of mass where it was, at (1, 0, 5), however far the origin
    // has travelled.
    const Vector3<float> mass = placed(b, centre);
    EXPECT_NEAR(mass.x, 1.0f, 1e-3f);
    EXPECT_NEAR(mass.y, 0.0f, 1e-3f);
    EXPECT_NEAR(mass.z, 5.0f, 1e-3f);
    const Vector3<float> origin = kj::getPosition(*b);
    // The origin started 1 from the centre along x; after a quarter turn that distance lies along
    // y. The direction of the turn is left open, so only the size of y is checked.
    EXPECT_NEAR(origin.x, 1.0f, 0.02f);
    EXPECT_NEAR(std::fabs(origin.y), 1.0f, 0.02f);
    // One sphere is at the origin and the other opposite it across the centre, so rays at both
    // signs of y must hit.
    EXPECT_NEAR(hitHeight(context, 1, origin.y), 5.5f, 1e-2f);
    EXPECT_NEAR(hitHeight(context, 1, -origin.y), 5.5f, 1e-2f);

    // Poses set by commands are the origin's.
    command(ActorCommandCode::SetPosition, b, {10, 20, 30});
    command(ActorCommandCode::SetRotation, b, {}, kj::Quaternion());
    // Stops the spin left from the quarter turn, so the pose read after the step is the one the
    // commands set.
    command(ActorCommandCode::PutToSleep, b);
    step();
    EXPECT_NEAR(kj::getPosition(*b).x, 10.0f, 1e-3f);
    EXPECT_NEAR(kj::getPosition(*b).y, 20.0f, 1e-3f);
    EXPECT_NEAR(kj::getPosition(*b).z, 30.0f, 1e-3f);
    EXPECT_NEAR(kj::getOrientation(*b).w, 1.0f, 1e-5f);
    // With no rotation the second sphere is again 2 along x from the origin: 10 + 2 = 12, with its
    // top at 30 + 0.5.
    EXPECT_NEAR(hitHeight(context, 12, 20), 30.5f, 1e-3f);
}

// Each collision shape weighs by the volume it encloses, the second one 3 along engine x.
TEST_F(StepTest, TheCentreOfMassWeighsEachShapeByItsVolume)
{
    // The expected centre lies along engine x: 3 times the second shape's share of the total
    // volume.
    struct Case {
        const char* what;
        kj::SharedPtr<kj::PhysicsGeometry> first;
        kj::SharedPtr<kj::PhysicsGeometry> second;
        float centre;
    };
    const float pi = float(M_PI);
    const float sphere = 4.0f / 3.0f * pi;                            // radius 1
    // Two half spheres and a cylinder of length 2. With the small sphere this gives 3 * 0.1667 /
    // (0.6667 + 0.1667) = 0.6, the factor pi cancelling out.
    const float capsule = pi * 0.25f * (4.0f / 3.0f * 0.5f + 2.0f);    // radius 0.5, half height 1
    const float small = 4.0f / 3.0f * pi * 0.125f;                     // radius 0.5
    // The boxes are given by half extents, so 1 means a volume of 8 and 0.5 a volume of 1; two
    // boxes balance at 3 * 1 / 9.
    const Case cases[] = {
        {"a sphere and a box", kj::makeShared<kj::SphereGeometry>(1.0f),
         kj::makeShared<kj::BoxGeometry>(Vector3<float>(1, 1, 1)), 3.0f * 8.0f / (8.0f + sphere)},
        {"a capsule and a sphere", kj::makeShared<kj::CapsuleGeometry>(0.5f, 1.0f), kj::makeShared<kj::SphereGeometry>(0.5f),
         3.0f * small / (capsule + small)},
        {"two boxes", kj::makeShared<kj::BoxGeometry>(Vector3<float>(1, 1, 1)),
         kj::makeShared<kj::BoxGeometry>(Vector3<float>(0.5f, 0.5f, 0.5f)), 3.0f / 9.0f},
    };
    int id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // None of these bodies is added to the scene: the centre comes straight from
        // setMassAndUpdateInertia, with no step needed.
        PhysicsBody* b = body(true, {0, 0, 5}, id++);
        attach(b, *c.first, kObjects, kAll);
        attach(b, *c.second, kObjects, kAll, {0, 0, 3});
        const Vector3<float> centre = kj::setMassAndUpdateInertia(*b, 2.0f, false);
        EXPECT_NEAR(centre.x, c.centre, 1e-4f);
        EXPECT_NEAR(centre.y, 0.0f, 1e-6f);
        EXPECT_NEAR(centre.z, 0.0f, 1e-6f);
    }
}

// A kinematic body put to sleep follows the targets given to it afterwards.
TEST_F(StepTest, AKinematicTargetWakesABodyPutToSleep)
{
    PhysicsBody* b = body(true, {0, 0, 5}, 1);
    attach(b, kj::SphereGeometry(0.5f), kObjects, kAll);
    kj::setMassAndUpdateInertia(*b, 1.0f, false);
    kj::setKinematic(*b, true);
    add(b);
    step();
    command(ActorCommandCode::PutToSleep, b);
    step();
    EXPECT_TRUE(kj::isSleeping(*b));
    // Two targets in a row, so that the body must follow again after the first one woke it.
    for (float z : {7.0f, 9.0f}) {
        command(ActorCommandCode::SetKinematicTarget, b, {0, 0, z}, kj::Quaternion());
        step();
        EXPECT_FALSE(kj::isSleeping(*b));
        EXPECT_NEAR(kj::getPosition(*b).z, z, 1e-3f);
        // The ray shows that the collision shape has moved along and not just the pose that is
        // reported.
        EXPECT_NEAR(hitHeight(context, 0, 0), z + 0.5f, 1e-3f);
    }
    // Still for longer than Bullet waits before a body sleeps, it still follows.
    step(200);
    command(ActorCommandCode::SetKinematicTarget, b, {0, 0, 3}, kj::Quaternion());
    step();
    EXPECT_NEAR(kj::getPosition(*b).z, 3.0f, 1e-3f);
}

TEST_F(StepTest, AKinematicTargetPlacesTheOriginOfABodyWithAnOffCentreMass)
{
    PhysicsBody* b = body(true, {0, 0, 5}, 1);
    attach(b, kj::SphereGeometry(0.5f), kObjects, kAll);
    attach(b, kj::SphereGeometry(0.5f), kObjects, kAll, {0, 0, 2});
    kj::setMassAndUpdateInertia(*b, 2.0f, false);
    kj::setKinematic(*b, true);
    add(b);
    step();
    command(ActorCommandCode::SetKinematicTarget, b, {3, 0, 7}, kj::Quaternion());
    step();
    EXPECT_NEAR(kj::getPosition(*b).x, 3.0f, 1e-3f);
    EXPECT_NEAR(kj::getPosition(*b).z, 7.0f, 1e-3f);
    // The origin goes to x = 3, so the second sphere is at 5. Had the target placed the centre of
    // mass, that sphere would be at 4 and the ray at 5 would not meet its top.
    EXPECT_NEAR(hitHeight(context, 5, 0), 7.5f, 1e-3f);
}

// spin is the speed asked for and expected the speed left after the limit. A limit of 0 stops all
// turning, while a negative one means no limit.
struct LimitCase {
    const char* what;
    float maxAngularVelocity;
    float spin;
    float expected;
};

TEST_F(StepTest, AngularSpeedIsHeldToTheBodysLimit)
{
    const LimitCase cases[] = {
        {"above the limit", 50.0f, 80.0f, 50.0f},
        {"below the limit", 50.0f, 30.0f, 30.0f},
        {"a low limit", 5.0f, 30.0f, 5.0f},
        {"none at all", 0.0f, 30.0f, 0.0f},
        {"a negative limit is none", -1.0f, 80.0f, 80.0f},
    };
    int id = 1;
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.what);
        PhysicsBody* b = ball({float(id) * 5.0f, 0, 5}, id);
        kj::BodyDynamics floating;
        floating.angularDamping = 0.0f;
        floating.isGravityDisabled = true;
        floating.maxAngularVelocity = c.maxAngularVelocity;
        kj::setBodyDynamics(*b, floating);
        add(b);
        step();
        // The factors 0.6 and 0.8 form a unit vector, as 0.36 + 0.64 = 1, so the speed asked for
        // is exactly spin.
        command(ActorCommandCode::AddAngularVelocityChange, b, {0, c.spin * 0.6f, c.spin * 0.8f});
        step(3);
        Vector3<float> w = kj::getAngularVelocity(*b);
        // The tolerance grows with the spin: 0.08 for a spin of 80, 0.03 for 30.
        EXPECT_NEAR(std::sqrt(w.x * w.x + w.y * w.y + w.z * w.z), c.expected, 1e-3f * c.spin);
        // Turned down, not turned aside.
        if (c.expected > 0.0f) {
            // A limit applied to each component on its own would change this ratio; scaling the
            // whole vector keeps it. It is left out for an expected speed of 0, where it would be
            // 0 / 0.
            EXPECT_NEAR(w.z / w.y, 0.8f / 0.6f, 1e-3f);
        }
        release(b);
        step();
        ++id;
    }
}

TEST_F(StepTest, ContactsPushABodyOutOfTheGroundNoFasterThanItsLimit)
{
    ground();
    // Balls sunk to their centres in the ground: limited to 1, to 100, and without a limit.
    const float limits[] = {1.0f, 100.0f};
    PhysicsBody* limited[2] = {};
    for (int i = 0; i < 2; ++i) {
        // The centre is level with the ground's top, so the ball is sunk by its radius of 0.5.
        // Gravity is off, which leaves the push of the contact as the only cause of motion.
        limited[i] = ball({float(i) * 5.0f, 0, 0}, i + 1);
        kj::BodyDynamics floating;
        floating.isGravityDisabled = true;
        floating.maxDepenetrationVelocity = limits[i];
        kj::setBodyDynamics(*limited[i], floating);
        add(limited[i]);
    }
    PhysicsBody* free = ball({10, 0, 0}, 3);
    kj::BodyDynamics floating;
    floating.isGravityDisabled = true;
    // A limit that is not a number stands for no limit at all.
    floating.maxDepenetrationVelocity = std::nanf("");
    kj::setBodyDynamics(*free, floating);
    add(free);
    const int steps = 10;
    step(steps);
    const float slow = kj::getPosition(*limited[0]).z;
    // Ten steps are 1/6 s, so a ball limited to 1 rises by at most 0.167. The lower bound of half
    // that shows it is really being pushed out.
    EXPECT_GT(slow, 0.5f * steps * kStep);
    EXPECT_LE(slow, 1.0f * steps * kStep + 1e-3f);
    EXPECT_GT(kj::getPosition(*limited[1]).z, 0.3f);
    // A limit of 100 is above the speed the contact asks for, so this ball must move like the one
    // without a limit.
    EXPECT_NEAR(kj::getPosition(*limited[1]).z, kj::getPosition(*free).z, 1e-3f);
}

// A thin tile thrown down fast at a thin floor would pass ten times its half thickness in a step:
// it is swept onto the floor instead of through it, its shape centred on its origin or off it (a
// compound body, as an entity's is). A wall on the way stops a tile thrown sideways alike.
TEST_F(StepTest, AThinBodyThrownFastStopsAtAThinFloorOrWallInsteadOfPassingThrough)
{
    // The slab is 0.1 thick with its top at z = 0, and the wall below has its near face at y = 20
    // - 0.05 = 19.95.
    PhysicsBody* floor = body(false, {0, 0, -0.05f}, 100);
    attach(floor, kj::BoxGeometry({0.05f, 50, 50}), kEnvironment, kAll);
    add(floor);
    PhysicsBody* wall = body(false, {0, 20, 1}, 101);
    attach(wall, kj::BoxGeometry({1, 0.05f, 50}), kEnvironment, kAll);
    add(wall);
    // The shape's place on the tile and the throw, engine space.
    const struct {
        const char* what;
        Vector3<float> local;
        Vector3<float> velocity;
    } cases[] = {{"down, centred", {}, {0, 0, -30}},
                 {"down, off its origin", {0, 0, 0.05f}, {0, 0, -30}},
                 {"sideways at the wall", {}, {0, 30, 0}}};
    int id = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts 0.5 above the floor and about 3 from the wall. At 30 a second a tile moves 0.5
        // per step, so either way is covered within the 30 steps.
        PhysicsBody* tile = body(true, {float(id) * 3.0f, 17.0f, 0.5f}, id);
        // Thin along engine z, and along engine y once turned for the wall.
        const bool sideways = c.velocity.y != 0.0f;
        // The table holds engine-space offsets and attach() wants physics space, hence the
        // exchange of x and z in the last argument.
        attach(tile, kj::BoxGeometry(sideways ? Vector3<float>{0.4f, 0.05f, 0.4f} : Vector3<float>{0.05f, 0.4f, 0.4f}),
               kObjects, kAll, {c.local.z, c.local.y, c.local.x});
        kj::setMassAndUpdateInertia(*tile, 1.0f, false);
        add(tile);
        step();
        command(ActorCommandCode::SetLinearVelocity, tile, c.velocity);
        step(30);
        // Follows the shape's centre rather than the body's origin, which for the second case lies
        // 0.05 away from it.
        const Vector3<float> at = placed(tile, c.local);
        if (sideways)
            EXPECT_LT(at.y, 19.95f) << "short of the wall";
        else
            EXPECT_GT(at.z, 0.0f) << "on the floor";
        release(tile);
        step();
        ++id;
    }
}

// A command for a disabled body is used up by the step it was queued for; enabling the body later
// must not bring it back.
TEST_F(StepTest, CommandsForDisabledBodiesAreDroppedNotKept)
{
    PhysicsBody* b = ball({0, 0, 5}, 3);
    kj::BodyDynamics floating;
    floating.isGravityDisabled = true;
    kj::setBodyDynamics(*b, floating);
    add(b);
    step();
    // Put on the list by hand, after a first step has added the body to the scene.
    context.disabledActors.append(b);
    command(ActorCommandCode::SetPosition, b, {9, 0, 5});
    step();
    EXPECT_NEAR(kj::getPosition(*b).x, 0.0f, 1e-6f);
    context.disabledActors.removeAll();
    step();
    // A command kept for later would have moved the body to x = 9 in this step.
    EXPECT_NEAR(kj::getPosition(*b).x, 0.0f, 1e-6f);
    // A command queued with the body's release still reaches it first; the release empties
    // the body's place among the disabled.
    context.disabledActors.append(b);
    release(b);
    step();
    EXPECT_TRUE(context.disabledActors.isEmpty());
}

TEST_F(StepTest, ABodyWhoseSimulationIsOffStaysPutAndGetsItsSleepBackWhenOn)
{
    ground();
    PhysicsBody* falling = ball({0, 0, 5}, 3);
    PhysicsBody* sleeper = ball({5, 0, 0.5f}, 4);
    add(falling);
    add(sleeper);
    step();
    // The sleeper is put to sleep by command rather than waited for, and the check after the step
    // makes sure it really sleeps before its simulation is turned off.
    command(ActorCommandCode::PutToSleep, sleeper);
    step();
    ASSERT_TRUE(kj::isSleeping(*sleeper));
    const float start = kj::getPosition(*falling).z;
    for (PhysicsBody* b : {falling, sleeper})
        kj::setSimulationDisabled(*b, true);
    EXPECT_TRUE(kj::isSimulationDisabled(*falling));
    // Done while the simulation is off, so it must not change the sleep that is restored further
    // down.
    kj::wakeUp(*sleeper);
    step(10);
    // Compared exactly, without a tolerance: over ten steps the body must not move at all.
    EXPECT_EQ(kj::getPosition(*falling).z, start) << "no gravity, no motion";

    for (PhysicsBody* b : {falling, sleeper})
        kj::setSimulationDisabled(*b, false);
    EXPECT_TRUE(kj::isSleeping(*sleeper)) << "asleep as before; waking while off did nothing";
    // Now that the simulation is back on, the same call has to work.
    kj::wakeUp(*sleeper);
    EXPECT_FALSE(kj::isSleeping(*sleeper));
    step(10);
    EXPECT_LT(kj::getPosition(*falling).z, start);
}

TEST_F(StepTest, CollectingAStepThatWasNeverStartedIsAnErrorNotUndefined)
{
    EXPECT_THROW(context.finishSimulation(), kj::Exception);
    // A call out of order throws but leaves the context usable, unlike a failure inside the step.
    EXPECT_FALSE(context.isBroken());
    // An empty step still simulates; nothing touched.
    step();
    EXPECT_TRUE(context.hasResults);
    EXPECT_TRUE(context.contacts.empty());
    // Nor may a step start while one is outstanding, nor without a positive time step.
    context.startSimulation(kStep);
    EXPECT_THROW(context.startSimulation(kStep), kj::Exception);
    // The refused second start leaves the first step outstanding, and it can still be collected
    // normally.
    context.finishSimulation();
    EXPECT_THROW(context.startSimulation(0.0f), kj::Exception);
    // The start with a time step of 0 was refused before anything ran, so there is again nothing
    // to collect.
    EXPECT_THROW(context.finishSimulation(), kj::Exception);
}

TEST_F(StepTest, AFailedStepIsRethrownAndBreaksTheContext)
{
    PhysicsBody* b = ball({0, 0, 5}, 4);
    // The same body queued twice: the second addition fails inside the step.
    add(b);
    add(b);
    command(ActorCommandCode::SetLinearVelocity, b, {1, 0, 0});
    // Kept apart for a single step: had the failed step been counted, this pair would be gone from
    // the list when its count is checked below.
    context.ignoreCollisionsBetween(1, 2, 1);
    context.startSimulation(kStep);
    // The start itself goes through; the error arises inside the step and reaches the caller when
    // the step is collected.
    EXPECT_THROW(context.finishSimulation(), kj::Exception);
    EXPECT_TRUE(context.isBroken());
    // Cleared in spite of the error, so the fixture's destructor does not try to collect the step
    // a second time.
    EXPECT_FALSE(context.isSimulating);
    EXPECT_FALSE(context.hasResults);
    // A failed step is not counted: the ignored pair was not aged.
    EXPECT_EQ(context.ignoredPairs.count(), 1);
    // The half-applied queues are never applied again.
    EXPECT_THROW(context.startSimulation(kStep), kj::Exception);
    // The refused start must not leave a step marked as running, which nobody could collect.
    EXPECT_FALSE(context.isSimulating);
}

TEST_F(StepTest, ReleasingTheSceneCollectsAStepThatIsStillRunning)
{
    ground();
    // A grid of 20 by 10 balls, 2 apart and so not touching each other, gives the step enough work
    // that it may still be running when the scene is released.
    for (int i = 0; i < 200; ++i)
        add(ball({float(i % 20) * 2.0f, float(i / 20) * 2.0f, 3.0f}, i + 1));
    context.startSimulation(kStep);
    context.releaseScene();
    EXPECT_FALSE(context.isSimulating);
    EXPECT_FALSE(context.hasScene());
    // The step was joined and its results taken, not thrown away; with nothing outstanding, the
    // collection that follows is an error.
    EXPECT_TRUE(context.hasResults);
    EXPECT_THROW(context.finishSimulation(), kj::Exception);
}

struct TouchCase {
    const char* what;
    float mass;
    bool isDynamicOnTouch;
    bool expectRequest;
};

// A touched kinematic body is passed to the handler by its physics id. The component then decides:
// it asks for the change only if it has mass and is not dynamic on touch.
TEST_F(StepTest, KinematicBodiesTouchedAreHandedOverOnTheGameThreadAfterTheJoin)
{
    const TouchCase cases[] = {
        {"mass 2", 2.0f, false, true},
        {"no mass", 0.0f, false, false},
        {"dynamic on touch", 2.0f, true, false},
    };
    struct Handler {
        std::map<int32_t, PhysicsComponent*> components;
        // Taken when the handler is made on the test's thread, which plays the part of the game
        // thread here.
        std::thread::id gameThread = std::this_thread::get_id();
        int calls = 0;
        bool offThread = false;
    } handler;
    context.setKinematicTouchHandler(
        [](void* user, int32_t physicsId) {
            auto& h = *static_cast<Handler*>(user);
            ++h.calls;
            // Once set it stays set, so a single call from another thread among many is enough to
            // fail the test.
            h.offThread |= std::this_thread::get_id() != h.gameThread;
            // An id without a component here, such as that of a ball, is passed over.
            auto found = h.components.find(physicsId);
            if (found != h.components.end())
                found->second->onTouchedWhileKinematic();
        },
        &handler);
    // The entities own the components, and the map in the handler holds bare pointers to them,
    // valid until this list is cleared.
    std::vector<kj::AutoPtr<kj::Entity>> entities;
    int id = 10;
    float x = 0.0f;
    for (const TouchCase& c : cases) {
        auto* e = new kj::Entity(id, "platform");
        entities.emplace_back(e);
        auto* transform = new TransformComponent();
        transform->position = {x, 0, 0};
        e->addComponent(kj::AutoPtr<kj::ComponentBase>(transform));
        auto* physics = new PhysicsComponent();
        e->addComponent(kj::AutoPtr<kj::ComponentBase>(physics));
        physics->isDynamic = true;
        physics->mass = c.mass;
        physics->isDynamicOnTouch = c.isDynamicOnTouch;
        physics->shapes = kj::makeShared<kj::Hash<kj::String, CollisionShapeInfo, uint16_t>>();
        CollisionShapeInfo box;
        box.type = CollisionShapeType::Box;
        box.boxExtents = {1, 1, 0.5f};
        physics->shapes->insert(kj::String("Body"), box);
        physics->createActor(context, {}, *transform, *e, id, -1);
        // isDynamicOnTouch is kinematic all the same until touched.
        kj::setKinematic(*physics->body, true);
        ASSERT_TRUE(kj::isKinematic(*physics->body));
        add(physics->body.get());
        // The test queues the body itself, so it also has to set the flag that says the
        // component's body is in the scene.
        physics->isInScene = true;
        handler.components[id] = physics;
        // Dropped onto the platform to touch it; the platforms stand 10 apart, so each ball meets
        // only its own.
        add(ball({x, 0, 1.5f}, id + 100));
        ++id;
        x += 10.0f;
    }
    // The step thread must have begun each step before it is collected (a step not yet begun
    // runs on the collecting thread), so that the handler would be seen off the game thread.
    for (int i = 0; i < 20; ++i) {
        context.startSimulation(kStep);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        context.finishSimulation();
    }
    // Without at least one call the thread check below would pass without having shown anything.
    EXPECT_GT(handler.calls, 0);
    EXPECT_FALSE(handler.offThread);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        // The ids began at 10 in the order of the table, so case i belongs to component 10 + i.
        EXPECT_EQ(handler.components[int32_t(10 + i)]->isKinematicDisabledRequested, cases[i].expectRequest);
    }
    // The handler is a local object and the context outlives it, so the context must let go of its
    // address first.
    context.setKinematicTouchHandler(nullptr, nullptr);
    // The entities go before the context: their bodies are queued for release.
    entities.clear();
    step();
}

// The two kinds of character of the lane's fight: a capsule "Body" over a sphere "Feet", as the
// game's wanderer and lane wolf have them (heights in the engine's up axis, physics x).
struct CharacterBuild {
    float radius;
    float halfHeight;
    float bodyHeight;
    float mass;
    // Height of the capsule's upper end above the body's origin: 1 + 0.5 + 0.35 = 1.85 for the
    // wanderer and 0.8 + 0.4 + 0.4 = 1.6 for the wolf.
    float top() const noexcept { return bodyHeight + halfHeight + radius; }
};
constexpr CharacterBuild kWanderer{0.35f, 0.5f, 1.0f, 70.0f};
constexpr CharacterBuild kWolf{0.4f, 0.4f, 0.8f, 40.0f};
constexpr uint32_t kCharacter = uint32_t(CollisionFilter::Characters) | kj::kCollisionSensed;

class CharacterStepTest : public StepTest {
protected:
    // The feet sphere has radius 0.3 and sits 0.3 up, so it ends level with the origin and a
    // standing character has its z near 0. Unlike ball(), this also queues the body for adding.
    PhysicsBody* character(const CharacterBuild& build, Vector3<float> at, int id)
    {
        PhysicsBody* made = body(true, at, id);
        attach(made, kj::CapsuleGeometry(build.radius, build.halfHeight), kCharacter, kAll, {build.bodyHeight, 0, 0});
        attach(made, kj::SphereGeometry(0.3f), kCharacter, kAll, {0.3f, 0, 0});
        kj::setMassAndUpdateInertia(*made, build.mass, true);
        kj::setBodyDynamics(*made, kj::BodyDynamics{});
        add(made);
        return made;
    }
    // Distance in the ground plane alone; height is left out, so one character exactly above
    // another gives 0.
    static float across(PhysicsBody* a, PhysicsBody* b)
    {
        const Vector3<float> d = kj::getPosition(*a) - kj::getPosition(*b);
        return std::hypot(d.x, d.y);
    }
};

// One character come down on another's head or back finds no footing on it: the two push each
// other aside, never up, and it ends on the ground beside the other.
TEST_F(CharacterStepTest, ACharacterThatComesDownOnAnotherEndsBesideIt)
{
    ground();
    const struct {
        const char* what;
        const CharacterBuild& upper;
        const CharacterBuild& lower;
        float offset;
    } cases[] = {{"a wolf squarely on the wanderer's head", kWolf, kWanderer, 0.0f},
                 {"a wolf off the middle of his head", kWolf, kWanderer, 0.25f},
                 {"the wanderer on the wolf's back", kWanderer, kWolf, 0.1f}};
    std::vector<std::pair<PhysicsBody*, PhysicsBody*>> pairs;
    int id = 1;
    float x = 0.0f;
    for (const auto& c : cases) {
        PhysicsBody* lower = character(c.lower, {x, 0, 0}, id++);
        // The upper one starts 0.02 over the other's top, so it comes down onto it almost at once
        // instead of starting inside it.
        PhysicsBody* upper = character(c.upper, {x + c.offset, 0, c.lower.top() + 0.02f}, id++);
        pairs.emplace_back(upper, lower);
        x += 10.0f;
    }
    step(90);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        auto [upper, lower] = pairs[i];
        // Standing on the other would leave it more than 1.5 up, so 0.1 clearly tells the ground
        // from a head or back.
        EXPECT_LT(kj::getPosition(*upper).z, 0.1f) << "down on the ground";
        EXPECT_LT(kj::getPosition(*lower).z, 0.1f);
        // Side by side the capsules are the sum of their radii apart: 0.4 + 0.35 = 0.75, less 0.05
        // of tolerance.
        EXPECT_GT(across(upper, lower), cases[i].upper.radius + cases[i].lower.radius - 0.05f) << "beside it";
    }
}

// Two bodies of several shapes found inside each other are pushed apart no faster than their
// limit, as a body of one shape is.
TEST_F(StepTest, BodiesOfSeveralShapesArePushedApartNoFasterThanTheirLimit)
{
    PhysicsBody* bodies[2] = {};
    for (int i = 0; i < 2; ++i) {
        // The spheres have radius 0.5 and their centres are 0.4 apart, so they overlap by 0.6,
        // both at the origin and at the pair 0.8 higher.
        bodies[i] = body(true, {0, float(i) * 0.4f, 0}, i + 1);
        attach(bodies[i], kj::SphereGeometry(0.5f), kObjects, kAll);
        attach(bodies[i], kj::SphereGeometry(0.5f), kObjects, kAll, {0.8f, 0, 0});
        kj::setMassAndUpdateInertia(*bodies[i], 1.0f, true);
        kj::BodyDynamics floating;
        floating.isGravityDisabled = true;
        floating.maxDepenetrationVelocity = 1.0f;
        kj::setBodyDynamics(*bodies[i], floating);
        add(bodies[i]);
    }
    const int steps = 10;
    step(steps);
    const float apart = kj::getPosition(*bodies[1]).y - kj::getPosition(*bodies[0]).y;
    EXPECT_GT(apart, 0.4f) << "pushed apart";
    // Two bodies at 1 for 1/6 s add at most 0.33, giving 0.73. Full separation would be 1.0, so
    // the bound does catch a push that is too fast.
    EXPECT_LE(apart, 0.4f + 2.0f * steps * kStep + 1e-3f) << "each at 1 m/s at most";
}

// A pair found while its two entities were kept apart is suppressed for as long as they overlap;
// once they are no longer kept apart it is decided again and they collide.
TEST_F(StepTest, APairFoundWhileItsEntitiesWereKeptApartCollidesOnceThatIsOver)
{
    ground();
    // Queued by entity id before the ball exists, with 100 being the ground. It covers the three
    // steps that follow and is used up by them.
    context.ignoreCollisionsBetween(1, 100, 3);
    PhysicsBody* resting = ball({0, 0, 0.5f}, 1);
    add(resting);
    step(3);
    EXPECT_LT(kj::getPosition(*resting).z, 0.5f) << "sinking while kept apart";
    EXPECT_TRUE(context.ignoredPairs.isEmpty());
    // Two seconds without the suppression, in which the sunk ball is found again and pushed back
    // up to its radius.
    step(120);
    EXPECT_NEAR(kj::getPosition(*resting).z, 0.5f, 0.05f) << "back on the ground";
}

// Two entities kept apart while they already touch (a ball resting on the ground) stop touching
// from the next step, renewed step by step; once that is over they collide again.
TEST_F(StepTest, EntitiesKeptApartWhileTheyTouchStopTouchingAtOnce)
{
    ground();
    PhysicsBody* resting = ball({0, 0, 0.5f}, 1);
    add(resting);
    step(60);
    ASSERT_NEAR(kj::getPosition(*resting).z, 0.5f, 0.05f) << "at rest on the ground";
    // Makes sure there is a contact to give up; otherwise the test would only repeat the case of a
    // pair that has not met yet.
    ASSERT_GT(contactCount(resting), 0);
    for (int i = 0; i < 10; ++i) {
        // Asked for two steps but renewed after each one, so no step in between finds the pair
        // free to collide.
        context.ignoreCollisionsBetween(1, 100, 2);
        step();
    }
    // Free fall over ten steps is about 20 * (1/6)^2 / 2 = 0.28, which takes the ball from 0.5
    // well below 0.4.
    EXPECT_LT(kj::getPosition(*resting).z, 0.4f) << "sinking while kept apart";
    step(120);
    EXPECT_NEAR(kj::getPosition(*resting).z, 0.5f, 0.05f) << "back on the ground";
}

} // namespace
