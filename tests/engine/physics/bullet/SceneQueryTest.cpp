#include "engine/physics/CollisionFilter.h"
#include "engine/physics/PhysicsActor.h"
#include "engine/physics/PhysicsContext.h"
#include "engine/physics/PhysicsGeometry.h"
#include "engine/physics/PhysicsMaterial.h"
#include "engine/physics/PhysicsShape.h"
#include "engine/physics/bullet/BulletScene.h"

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <deque>
#include <string>
#include <thread>
#include <vector>

namespace {

using kj::PhysicsBody;
using kj::PhysicsContext;
using kj::PhysicsShape;
using kj::Vector3;

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kAll = uint32_t(kj::CollisionFilter::All);
constexpr uint32_t kEnvironment = uint32_t(kj::CollisionFilter::Environment);

// A scene of 40 x 40 x 40 (engine space) whose static boxes the rays are cast at.
class SceneQueryTest : public testing::Test {
protected:
    void SetUp() override { context.createScene(Vector3<float>(40, 40, 40), Vector3<float>(0, 0, -10)); }

    void TearDown() override
    {
        for (PhysicsBody* body : bodies)
            context.queues.actorsToRelease.append(body);
        context.releaseScene();
    }

    // A static unit box centred at an engine position, its shape of the given words and id.
    PhysicsShape* addBox(const Vector3<float>& centre, uint32_t group, uint32_t id, uint32_t family = kNone,
                         bool isDynamic = false)
    {
        PhysicsShape& shape = shapes.emplace_back();
        context.setShapeFilterData(&shape, group, kAll, id, family);
        auto* collisionShape = new btBoxShape(btVector3(0.5f, 0.5f, 0.5f));
        btScalar mass = isDynamic ? 1.0f : 0.0f;
        btVector3 inertia(0, 0, 0);
        if (isDynamic)
            collisionShape->calculateLocalInertia(mass, inertia);
        auto* motionState = new btDefaultMotionState(btTransform(btQuaternion::getIdentity(),
                                                                 btVector3(centre.z, centre.y, centre.x)));
        auto* rigid = new btRigidBody(btRigidBody::btRigidBodyConstructionInfo(mass, motionState, collisionShape, inertia));
        rigid->setUserPointer(&shape);
        rigid->setUserIndex(int(id));
        auto* body = new PhysicsBody(kj::AutoPtr<btCollisionObject>(rigid), kj::AutoPtr<btCollisionShape>(collisionShape),
                                     kj::AutoPtr<btMotionState>(motionState));
        shape.body = body;
        kj::getBulletWorld(context)->addRigidBody(rigid);
        bodies.push_back(body);
        return &shape;
    }

    // A ray straight down from engine height 10 at (x, y), 20 long.
    bool down(float x, float y, PhysicsContext::CollisionInfo* hit = nullptr, int* cache = nullptr,
              uint32_t mask = kAll, int32_t ignoreId = -1, bool includeDynamic = true)
    {
        return context.raycast(Vector3<float>(x, y, 10), Vector3<float>(0, 0, -20), includeDynamic, true, mask, hit,
                               cache, ignoreId);
    }

    PhysicsContext context;
    std::deque<PhysicsShape> shapes;
    std::vector<PhysicsBody*> bodies;
};

TEST_F(SceneQueryTest, ClosestHitReportsTheTopBoxInEngineSpace)
{
    PhysicsShape* lower = addBox(Vector3<float>(5, 5, 1), kEnvironment, 3);
    PhysicsShape* upper = addBox(Vector3<float>(5, 5, 4), kEnvironment, 4);
    PhysicsContext::CollisionInfo hit;
    ASSERT_TRUE(down(5, 5, &hit));
    EXPECT_EQ(hit.shape, nullptr);
    EXPECT_EQ(hit.otherShape, upper);
    EXPECT_EQ(hit.otherActor, upper->body);
    EXPECT_NEAR(hit.point.z, 4.5f, 1e-4f);
    EXPECT_NEAR(hit.point.x, 5.0f, 1e-4f);
    EXPECT_NEAR(hit.normal.z, 1.0f, 1e-4f);
    // Ignoring the upper box's entity finds the lower one.
    ASSERT_TRUE(down(5, 5, &hit, nullptr, kAll, 4));
    EXPECT_EQ(hit.otherShape, lower);
    EXPECT_FALSE(down(15, 15, &hit));
}

// Each case: one box of the given words; whether a ray of the mask (and ignored id) hits it.
TEST_F(SceneQueryTest, PreFilterTable)
{
    struct Case {
        const char* what;
        uint32_t group, id, family, mask;
        int32_t ignoreId;
        bool isDynamic, includeDynamic, hits;
    };
    const Case cases[] = {
        {"entity id 0", kEnvironment, 0, kNone, kAll, -1, false, true, true},
        {"family id 0", kEnvironment, 7, 0, kAll, -1, false, true, true},
        {"ids 0 and 0", kEnvironment, 0, 0, kAll, -1, false, true, true},
        {"no id", kEnvironment, kNone, kNone, kAll, -1, false, true, true},
        {"group outside mask", kEnvironment, 7, kNone, uint32_t(kj::CollisionFilter::Damageables), -1, false, true, false},
        {"ignored entity", kEnvironment, 7, kNone, kAll, 7, false, true, false},
        {"ignored entity 0", kEnvironment, 0, kNone, kAll, 0, false, true, false},
        {"another entity ignored", kEnvironment, 7, kNone, kAll, 8, false, true, true},
        {"dynamic included", kEnvironment, 7, kNone, kAll, -1, true, true, true},
        {"dynamic left out", kEnvironment, 7, kNone, kAll, -1, true, false, false},
    };
    float x = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PhysicsShape* shape = addBox(Vector3<float>(x, 1, 0), c.group, c.id, c.family, c.isDynamic);
        PhysicsContext::CollisionInfo hit;
        EXPECT_EQ(down(x, 1, &hit, nullptr, c.mask, c.ignoreId, c.includeDynamic), c.hits);
        if (c.hits) {
            EXPECT_EQ(hit.otherShape, shape);
        }
        x += 3;
    }
}

TEST_F(SceneQueryTest, ZeroLengthRayHitsNothing)
{
    addBox(Vector3<float>(5, 5, 0), kEnvironment, 3);
    PhysicsContext::CollisionInfo hit;
    int cache = -1;
    for (Vector3<float> origin : {Vector3<float>(5, 5, 0), Vector3<float>(5, 5, 0.5f), Vector3<float>(5, 5, 3)}) {
        EXPECT_FALSE(context.raycast(origin, Vector3<float>(0, 0, 0), true, true, kAll, &hit, &cache, -1));
        EXPECT_FALSE(context.raycast(origin, Vector3<float>(0, 0, 0), true, false, kAll, &hit, &cache, -1));
    }
    EXPECT_EQ(hit.otherShape, nullptr);
    EXPECT_EQ(cache, -1);
    EXPECT_TRUE(context.queryCaches.isEmpty());
    // The box is there: a ray with a length through the same points meets it.
    EXPECT_TRUE(down(5, 5));
}

TEST_F(SceneQueryTest, HitMaterialNameIsTheShapesMaterials)
{
    PhysicsShape* shape = addBox(Vector3<float>(5, 5, 0), kEnvironment, 3);
    PhysicsContext::CollisionInfo hit;
    ASSERT_TRUE(down(5, 5, &hit));
    EXPECT_EQ(hit.otherMaterialName, nullptr);
    kj::PhysicsMaterial* wood = context.acquireMaterial("Wood", 0.5f, 0.5f, 0.1f, false);
    shape->material = wood;
    ASSERT_TRUE(down(5, 5, &hit));
    ASSERT_NE(hit.otherMaterialName, nullptr);
    EXPECT_STREQ(hit.otherMaterialName->cStr(), "Wood");
    shape->material = nullptr;
    context.releaseMaterial(wood);
}

TEST_F(SceneQueryTest, CacheSlots)
{
    addBox(Vector3<float>(5, 5, 0), kEnvironment, 3);
    PhysicsContext::CollisionInfo hit;

    // Without a hit output no slot is taken.
    int cache = -1;
    EXPECT_TRUE(down(5, 5, nullptr, &cache));
    EXPECT_EQ(cache, -1);
    EXPECT_TRUE(context.queryCaches.isEmpty());

    // A hit takes slot 0 and names the shape; a miss keeps it.
    EXPECT_TRUE(down(5, 5, &hit, &cache));
    ASSERT_EQ(cache, 0);
    EXPECT_EQ(context.queryCaches[0].shape, hit.otherShape);
    EXPECT_EQ(context.queryCaches[0].actor, hit.otherActor);
    EXPECT_FALSE(down(15, 15, &hit, &cache));
    EXPECT_EQ(cache, 0);

    // An index beyond the end is logged, reset, and a hit takes a fresh slot.
    int stale = 5;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(down(5, 5, &hit, &stale));
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Query cache index 5 out of bounds"), std::string::npos) << log;
    EXPECT_EQ(stale, 1);
    ASSERT_EQ(context.queryCaches.count(), 2);

    // An emptied slot given back resets its holder's index, and the next hit takes it again.
    context.queryCaches[1] = PhysicsContext::QueryCache{};
    context.freeQueryCacheSlots.append(1);
    int other = -1;
    EXPECT_FALSE(down(15, 15, &hit, &stale));
    EXPECT_EQ(stale, -1);
    EXPECT_TRUE(down(5, 5, &hit, &other));
    EXPECT_EQ(other, 1);
    EXPECT_TRUE(context.freeQueryCacheSlots.isEmpty());
}

// Ten boxes stacked under the rays at (5, 5): a closest ray that ignores the upper k caches box k.
TEST_F(SceneQueryTest, ARayTriesItsCachedShapeFirst)
{
    std::vector<PhysicsShape*> stack;
    std::vector<int32_t> ids;
    for (int i = 0; i < 10; ++i) {
        ids.push_back(10 + i);
        stack.push_back(addBox(Vector3<float>(5, 5, 8.0f - 1.5f * float(i)), kEnvironment, uint32_t(ids.back())));
    }
    PhysicsShape* moving = addBox(Vector3<float>(15, 15, 0), kEnvironment, 30, kNone, true);
    auto ray = [&](float x, bool closest, PhysicsContext::CollisionInfo* hit, int* cache, int32_t ignoreCount,
                   bool includeDynamic = true) {
        return context.raycastImpl(Vector3<float>(x, x, 10), Vector3<float>(0, 0, -20), includeDynamic, closest, kAll,
                                   hit, cache, ids.data(), ignoreCount);
    };
    for (int k = 0; k < 10; ++k) {
        SCOPED_TRACE(k);
        PhysicsContext::CollisionInfo hit;
        int cache = -1;
        ASSERT_TRUE(ray(5, true, &hit, &cache, k));
        ASSERT_EQ(hit.otherShape, stack[k]);
        // Any hit: the cached box, though the others are on the ray too.
        ASSERT_TRUE(ray(5, false, &hit, &cache, 0));
        EXPECT_EQ(hit.otherShape, stack[k]);
        EXPECT_NEAR(hit.point.z, 8.5f - 1.5f * float(k), 1e-4f);
        // The closest hit is the top box all the same, and it is cached from then on.
        ASSERT_TRUE(ray(5, true, &hit, &cache, 0));
        EXPECT_EQ(hit.otherShape, stack[0]);
        EXPECT_NEAR(hit.point.z, 8.5f, 1e-4f);
        EXPECT_EQ(context.queryCaches[cache].shape, stack[0]);
    }
    PhysicsContext::CollisionInfo hit;
    int cache = -1;
    ASSERT_TRUE(ray(5, true, &hit, &cache, 4));
    // The cached box obeys the filters: ignored, another one is hit.
    ASSERT_TRUE(ray(5, false, &hit, &cache, 5));
    EXPECT_NE(hit.otherShape, stack[4]);
    // Off the ray, the scene answers.
    EXPECT_FALSE(ray(25, false, &hit, &cache, 0));
    // A dynamic cached box, for a ray of static shapes only.
    int dynamicCache = -1;
    ASSERT_TRUE(ray(15, true, &hit, &dynamicCache, 0));
    ASSERT_EQ(hit.otherShape, moving);
    EXPECT_FALSE(ray(15, false, &hit, &dynamicCache, 0, false));
}

// A cached child of an entity's body whose centre of mass lies off its origin is tested where it is.
TEST_F(SceneQueryTest, ACachedChildOfABodyIsTestedWhereItIs)
{
    PhysicsBody* body = kj::createBody(context, true, Vector3<float>(5, 5, 0), kj::Quaternion(), 7);
    PhysicsShape* children[2] = {};
    for (int i = 0; i < 2; ++i) {
        // Physics z is engine x: the children are at engine x 5 and 8.
        kj::SharedPtr<PhysicsShape> child = kj::createShape(context, kj::BoxGeometry(Vector3<float>(0.5f, 0.5f, 0.5f)),
                                                            Vector3<float>(0, 0, 3.0f * float(i)), kj::Quaternion(),
                                                            nullptr, false);
        context.setShapeFilterData(child.get(), kEnvironment, kAll, 7, kNone);
        kj::attachShape(*body, child);
        children[i] = child.get();
    }
    kj::setMassAndUpdateInertia(*body, 1.0f, false);
    kj::BodyDynamics floating;
    floating.isGravityDisabled = true;
    kj::setBodyDynamics(*body, floating);
    context.queues.actorsToAdd.append(body);
    bodies.push_back(body);
    context.startSimulation(1.0f / 60.0f);
    context.finishSimulation();

    PhysicsContext::CollisionInfo hit;
    int cache = -1;
    ASSERT_TRUE(down(8, 5, &hit, &cache));
    ASSERT_EQ(hit.otherShape, children[1]);
    ASSERT_TRUE(context.raycast(Vector3<float>(8, 5, 10), Vector3<float>(0, 0, -20), true, false, kAll, &hit, &cache, -1));
    EXPECT_EQ(hit.otherShape, children[1]);
    EXPECT_NEAR(hit.point.z, 0.5f, 1e-4f);
    EXPECT_NEAR(hit.point.x, 8.0f, 1e-4f);
    // Where only the other child is, the cached one is missed and the scene answers.
    ASSERT_TRUE(context.raycast(Vector3<float>(5, 5, 10), Vector3<float>(0, 0, -20), true, false, kAll, &hit, &cache, -1));
    EXPECT_EQ(hit.otherShape, children[0]);
}

// A shape detached from its body through the step gives its cache slots back; the body's other
// shapes keep theirs.
TEST_F(SceneQueryTest, TheStepEmptiesTheSlotsOfAShapeThatLeavesItsBody)
{
    PhysicsBody* body = kj::createBody(context, false, Vector3<float>(5, 5, 0), kj::Quaternion(), 7);
    kj::SharedPtr<PhysicsShape> children[2];
    for (int i = 0; i < 2; ++i) {
        children[i] = kj::createShape(context, kj::BoxGeometry(Vector3<float>(0.5f, 0.5f, 0.5f)),
                                      Vector3<float>(0, 0, 3.0f * float(i)), kj::Quaternion(), nullptr, false);
        context.setShapeFilterData(children[i].get(), kEnvironment, kAll, 7, kNone);
        kj::attachShape(*body, children[i]);
    }
    context.queues.actorsToAdd.append(body);
    bodies.push_back(body);
    context.startSimulation(1.0f / 60.0f);
    context.finishSimulation();

    PhysicsContext::CollisionInfo hit;
    int kept = -1, leaving = -1;
    ASSERT_TRUE(down(5, 5, &hit, &kept));
    ASSERT_TRUE(down(8, 5, &hit, &leaving));
    ASSERT_EQ(hit.otherShape, children[1].get());
    ASSERT_EQ(leaving, 1);
    context.queues.shapesToDetach.append(PhysicsContext::ShapeDetach{body, std::move(children[1])});
    context.startSimulation(1.0f / 60.0f);
    context.finishSimulation();
    EXPECT_EQ(context.queryCaches[1].shape, nullptr);
    EXPECT_EQ(context.queryCaches[0].shape, children[0].get());
    ASSERT_EQ(context.freeQueryCacheSlots.count(), 1);
    EXPECT_EQ(context.freeQueryCacheSlots[0], 1);
    // The holder finds its slot empty; the ray misses where the shape was, and the kept one
    // still hits through its own slot.
    EXPECT_FALSE(down(8, 5, &hit, &leaving));
    EXPECT_EQ(leaving, -1);
    ASSERT_TRUE(down(5, 5, &hit, &kept));
    EXPECT_EQ(kept, 0);
    EXPECT_EQ(hit.otherShape, children[0].get());
}

// A body that leaves the scene through the step gives its cache slots back.
TEST_F(SceneQueryTest, TheStepEmptiesTheSlotsOfBodiesThatLeave)
{
    PhysicsShape* shape = addBox(Vector3<float>(5, 5, 0), kEnvironment, 3);
    PhysicsBody* body = shape->body;
    kj::getBulletWorld(context)->removeRigidBody(btRigidBody::upcast(body->getObject()));
    bodies.pop_back();
    context.queues.actorsToAdd.append(body);
    context.startSimulation(1.0f / 60.0f);
    context.finishSimulation();

    PhysicsContext::CollisionInfo hit;
    int cache = -1;
    ASSERT_TRUE(down(5, 5, &hit, &cache));
    ASSERT_EQ(cache, 0);
    context.queues.actorsToRelease.append(body);
    context.startSimulation(1.0f / 60.0f);
    context.finishSimulation();
    EXPECT_EQ(context.queryCaches[0].shape, nullptr);
    ASSERT_EQ(context.freeQueryCacheSlots.count(), 1);
    EXPECT_FALSE(down(5, 5, &hit, &cache));
    EXPECT_EQ(cache, -1);
}

// Releasing the scene empties every slot and gives it back: the holders find their slots empty in
// the next scene, and no slot names a shape of the old one.
TEST_F(SceneQueryTest, ReleasingTheSceneEmptiesEverySlot)
{
    addBox(Vector3<float>(5, 5, 0), kEnvironment, 3);
    PhysicsContext::CollisionInfo hit;
    int first = -1, second = -1;
    ASSERT_TRUE(down(5, 5, &hit, &first));
    ASSERT_TRUE(down(5, 5, &hit, &second));
    for (PhysicsBody* body : bodies)
        context.queues.actorsToRelease.append(body);
    bodies.clear();
    context.releaseScene();
    ASSERT_EQ(context.queryCaches.count(), 2);
    for (const PhysicsContext::QueryCache& slot : context.queryCaches) {
        EXPECT_EQ(slot.shape, nullptr);
        EXPECT_EQ(slot.actor, nullptr);
    }
    EXPECT_EQ(context.freeQueryCacheSlots.count(), 2);

    context.createScene(Vector3<float>(40, 40, 40), Vector3<float>(0, 0, -10));
    PhysicsShape* box = addBox(Vector3<float>(5, 5, 0), kEnvironment, 4);
    EXPECT_FALSE(down(15, 15, &hit, &first));
    EXPECT_EQ(first, -1);
    ASSERT_TRUE(down(5, 5, &hit, &second));
    EXPECT_EQ(hit.otherShape, box);
    ASSERT_GE(second, 0);
    EXPECT_EQ(context.queryCaches[second].shape, box);
}

// The game thread empties the slots of a shape (as taking down a terrain does) while rays of
// other threads take, refresh and grow the slots: every slot given back is empty, every other
// one names a shape that was hit, and none is given back twice.
TEST_F(SceneQueryTest, SlotsEmptiedOnTheGameThreadWhileOtherThreadsRaysStoreTheirs)
{
    PhysicsShape* kept = addBox(Vector3<float>(5, 5, 0), kEnvironment, 3);
    PhysicsShape* emptied = addBox(Vector3<float>(15, 15, 0), kEnvironment, 4);
    constexpr int kThreads = 4;
    constexpr int kSlotsEach = 300;
    std::atomic<int> running{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::vector<int> slots(kSlotsEach, -1);
            PhysicsContext::CollisionInfo hit;
            for (int round = 0; round < 3; ++round)
                for (int i = 0; i < kSlotsEach; ++i) {
                    float at = (i + t + round) % 2 == 0 ? 5.0f : 15.0f;
                    context.raycast(Vector3<float>(at, at, 10), Vector3<float>(0, 0, -20), true, true, kAll, &hit,
                                    &slots[i], -1);
                }
            --running;
        });
    }
    int passes = 0;
    while (running.load() > 0 || passes == 0) {
        context.emptyQueryCaches(nullptr, emptied);
        ++passes;
    }
    for (std::thread& thread : threads)
        thread.join();
    std::vector<bool> free(std::size_t(context.queryCaches.count()), false);
    for (int slot : context.freeQueryCacheSlots) {
        ASSERT_GE(slot, 0);
        ASSERT_LT(slot, context.queryCaches.count());
        EXPECT_FALSE(free[std::size_t(slot)]) << slot;
        free[std::size_t(slot)] = true;
        EXPECT_EQ(context.queryCaches[slot].shape, nullptr);
    }
    for (int32_t i = 0; i < context.queryCaches.count(); ++i) {
        if (!free[std::size_t(i)]) {
            const PhysicsShape* shape = context.queryCaches[i].shape;
            EXPECT_TRUE(shape == kept || shape == emptied) << i;
        }
    }
    EXPECT_GT(passes, 0);
}

// Rays of several threads take and refresh their own slots while the slots grow.
TEST_F(SceneQueryTest, CacheSlotsFromSeveralThreads)
{
    addBox(Vector3<float>(5, 5, 0), kEnvironment, 3);
    constexpr int kThreads = 4;
    constexpr int kSlotsEach = 200;
    std::vector<std::vector<int>> slots(kThreads, std::vector<int>(kSlotsEach, -1));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            PhysicsContext::CollisionInfo hit;
            for (int round = 0; round < 2; ++round)
                for (int& slot : slots[t])
                    context.raycast(Vector3<float>(5, 5, 10), Vector3<float>(0, 0, -20), true, true, kAll, &hit, &slot,
                                    -1);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_EQ(context.queryCaches.count(), kThreads * kSlotsEach);
    std::vector<bool> taken(kThreads * kSlotsEach, false);
    for (const std::vector<int>& list : slots)
        for (int slot : list) {
            ASSERT_GE(slot, 0);
            EXPECT_FALSE(taken[slot]);
            taken[slot] = true;
            EXPECT_NE(context.queryCaches[slot].shape, nullptr);
        }
}

constexpr uint32_t kDamageable = uint32_t(kj::CollisionFilter::Damageables) | kEnvironment;

// Spheres of radius 0.6 at engine positions, as batchOverlap takes them (physics space).
struct Probes {
    void add(const Vector3<float>& at)
    {
        poses.push_back({Vector3<float>(at.z, at.y, at.x), kj::Quaternion(0, 0, 0, 1)});
        pointers.push_back(&sphere);
    }
    kj::SphereGeometry sphere{0.6f};
    std::vector<PhysicsContext::PhysicsPose> poses;
    std::vector<const kj::PhysicsGeometry*> pointers;
};

TEST_F(SceneQueryTest, OverlapsReportDamageablesOnly)
{
    PhysicsShape* first = addBox(Vector3<float>(5, 5, 0), kDamageable, 0);   // entity 0
    addBox(Vector3<float>(6, 5, 0), kEnvironment, 1);                          // not damageable
    PhysicsShape* dynamic = addBox(Vector3<float>(5, 6, 0), kDamageable, 2, 0, true);
    Probes probes;
    probes.add(Vector3<float>(5.5f, 5.5f, 0));
    std::vector<PhysicsShape*> touched;
    context.batchOverlap(probes.pointers.data(), probes.poses.data(), 1, [&](const PhysicsContext::OverlapInfo& info) {
        EXPECT_EQ(info.shape, nullptr);
        EXPECT_EQ(info.otherActor, info.otherShape->body);
        touched.push_back(info.otherShape);
        return true;
    });
    ASSERT_EQ(touched.size(), 2u);
    EXPECT_NE(std::find(touched.begin(), touched.end(), first), touched.end());
    EXPECT_NE(std::find(touched.begin(), touched.end(), dynamic), touched.end());
}

TEST_F(SceneQueryTest, OverlapCapsAndCallbackStops)
{
    // 30 damageable boxes in a row along x, all under one long probe.
    for (int i = 0; i < 30; ++i)
        addBox(Vector3<float>(1.0f + 1.1f * float(i), 20, 0), kDamageable, uint32_t(10 + i));
    kj::BoxGeometry wide(Vector3<float>(0.6f, 0.6f, 20.0f));   // physics space: long along engine x
    const kj::PhysicsGeometry* one[] = {&wide};
    PhysicsContext::PhysicsPose middle{Vector3<float>(0, 20, 17), kj::Quaternion(0, 0, 0, 1)};
    int touches = 0;
    context.batchOverlap(one, &middle, 1, [&](const PhysicsContext::OverlapInfo&) { return ++touches, true; });
    EXPECT_EQ(touches, PhysicsContext::kMostTouches);

    // 600 probes each touching the first box alone: only the first 512 run.
    Probes probes;
    for (int i = 0; i < 600; ++i)
        probes.add(Vector3<float>(0.7f, 20, 0));
    touches = 0;
    context.batchOverlap(probes.pointers.data(), probes.poses.data(), 600,
                         [&](const PhysicsContext::OverlapInfo&) { return ++touches, true; });
    EXPECT_EQ(touches, PhysicsContext::kMostOverlapQueries);

    // False at the first touch of query 0 drops its others, not those of query 1.
    const kj::PhysicsGeometry* two[] = {&wide, &wide};
    PhysicsContext::PhysicsPose poses[] = {middle, middle};
    touches = 0;
    context.batchOverlap(two, poses, 2, [&](const PhysicsContext::OverlapInfo&) { return ++touches > 1; });
    EXPECT_EQ(touches, 1 + PhysicsContext::kMostTouches);
}

TEST_F(SceneQueryTest, SweepReportsPointsAlongItsPathWithoutTheOffset)
{
    PhysicsShape* target = addBox(Vector3<float>(8, 5, 5), kDamageable, 0);
    addBox(Vector3<float>(11, 5, 5), kDamageable, 3);            // the query shape's own entity
    addBox(Vector3<float>(13, 5, 5), kDamageable, 4, 3);         // of its family
    kj::SensorQueryShape query;
    query.geometry = kj::makeShared<kj::SphereGeometry>(0.5f);
    query.physicsId = 3;
    query.familyId = 3;
    for (Vector3<float> offset : {Vector3<float>(0, 0, 0), Vector3<float>(0, 0.3f, 0)}) {
        query.offset = offset;
        std::vector<PhysicsContext::CollisionInfo> hits;
        context.batchSweep(query, Vector3<float>(5, 5, 5), kj::Quaternion(0, 0, 0, 1), Vector3<float>(1, 0, 0), 10.0f,
                           [&](const PhysicsContext::CollisionInfo& hit) { return hits.push_back(hit), true; });
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_EQ(hits[0].otherShape, target);
        EXPECT_NEAR(hits[0].point.x, 7.0f, 1e-3f);
        EXPECT_NEAR(hits[0].point.y, 5.0f, 1e-6f);
        EXPECT_NEAR(hits[0].point.z, 5.0f, 1e-6f);
        EXPECT_NEAR(hits[0].normal.x, -1.0f, 1e-3f);
    }
    // Dynamic or static only, as asked.
    query.includeStatic = false;
    int count = 0;
    context.batchSweep(query, Vector3<float>(5, 5, 5), kj::Quaternion(0, 0, 0, 1), Vector3<float>(1, 0, 0), 10.0f,
                       [&](const PhysicsContext::CollisionInfo&) { return ++count, true; });
    EXPECT_EQ(count, 0);
}

TEST_F(SceneQueryTest, ASweepReportsWhatItOverlapsWhereItStarts)
{
    // Three boxes the sphere covers at (5, 5, 5): a dynamic target, its own entity's, its family's.
    PhysicsShape* target = addBox(Vector3<float>(5.6f, 5, 5), kDamageable, 0, kNone, true);
    addBox(Vector3<float>(4.4f, 5, 5), kDamageable, 3);
    addBox(Vector3<float>(5, 5.6f, 5), kDamageable, 4, 3);
    PhysicsShape* ahead = addBox(Vector3<float>(9, 5, 5), kDamageable, 5);
    kj::SensorQueryShape query;
    query.geometry = kj::makeShared<kj::SphereGeometry>(0.5f);
    query.physicsId = 3;
    query.familyId = 3;
    struct Case {
        float distance;
        bool includeDynamic;
        std::vector<PhysicsShape*> expected;
    };
    const Case cases[] = {
        {0.0f, true, {target}},           // standing still
        {0.01f, true, {target}},          // hardly moving: once, at the start
        {4.0f, true, {target, ahead}},    // the start's first, then the path's
        {0.0f, false, {}},                // static only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        query.includeDynamic = c.includeDynamic;
        std::vector<PhysicsContext::CollisionInfo> hits;
        context.batchSweep(query, Vector3<float>(5, 5, 5), kj::Quaternion(0, 0, 0, 1), Vector3<float>(1, 0, 0),
                           c.distance, [&](const PhysicsContext::CollisionInfo& hit) { return hits.push_back(hit), true; });
        ASSERT_EQ(hits.size(), c.expected.size());
        for (size_t i = 0; i < hits.size(); ++i)
            EXPECT_EQ(hits[i].otherShape, c.expected[i]);
        if (!hits.empty()) {
            EXPECT_EQ(hits[0].otherActor, target->body);
            EXPECT_NEAR(hits[0].point.x, 5.0f, 1e-6f);
        }
    }
}

// A scene whose step takes a while: a falling damageable box under the rays at (5, 5), and a
// crowd of falling boxes elsewhere.
class SteppingQueryTest : public SceneQueryTest {
protected:
    void SetUp() override
    {
        SceneQueryTest::SetUp();
        falling = addBox(Vector3<float>(5, 5, 5), kDamageable, 1, kNone, true);
        for (int i = 0; i < 900; ++i)
            addBox(Vector3<float>(10.0f + 1.2f * float(i % 25), 2.0f + 1.2f * float(i / 25), 8.0f), kEnvironment,
                   uint32_t(100 + i), kNone, true);
    }

    // The engine height of the falling box's top.
    float top() const
    {
        return float(btRigidBody::upcast(falling->body->getObject())->getCenterOfMassPosition().x()) + 0.5f;
    }

    PhysicsShape* falling = nullptr;
};

TEST_F(SteppingQueryTest, AQueryIssuedWhileAStepIsOutstandingAnswersForTheSceneAfterIt)
{
    constexpr float kStep = 1.0f / 60.0f;
    for (int i = 0; i < 5; ++i) {
        const float before = top();
        context.startSimulation(kStep);
        PhysicsContext::CollisionInfo hit;
        ASSERT_TRUE(down(5, 5, &hit));
        const float seen = hit.point.z;
        context.finishSimulation();
        EXPECT_LT(top(), before);
        EXPECT_NEAR(seen, top(), 1e-5f) << "step " << i;
    }
}

// A callback of a query that runs queries of its own, while the game thread starts a step: the
// inner queries go through, and the step waits for the outer one.
TEST_F(SteppingQueryTest, QueriesRunByAQuerysCallbackGoThroughWhileAStepWaits)
{
    Probes probes;
    probes.add(Vector3<float>(5, 5, 5));
    std::atomic<bool> inside{false};
    int innerRays = 0, innerOverlaps = 0;
    float seen = 0.0f;
    std::thread querying([&] {
        context.batchOverlap(probes.pointers.data(), probes.poses.data(), 1, [&](const PhysicsContext::OverlapInfo&) {
            inside = true;
            // Long enough for the game thread to be waiting to start its step.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            PhysicsContext::CollisionInfo hit;
            innerRays += down(5, 5, &hit) ? 1 : 0;
            seen = hit.point.z;
            context.batchOverlap(probes.pointers.data(), probes.poses.data(), 1,
                                 [&](const PhysicsContext::OverlapInfo&) { return ++innerOverlaps, true; });
            return true;
        });
    });
    while (!inside.load())
        std::this_thread::yield();
    const float before = top();
    context.startSimulation(1.0f / 60.0f);
    context.finishSimulation();
    querying.join();
    EXPECT_EQ(innerRays, 1);
    EXPECT_EQ(innerOverlaps, 1);
    // The inner ray ran before the step.
    EXPECT_NEAR(seen, before, 1e-5f);
    EXPECT_LT(top(), before);
}

// Rays, overlaps and sweeps on other threads while the game thread steps: each answer is that of
// the scene between two steps, never of one halfway through.
TEST_F(SteppingQueryTest, QueriesOfOtherThreadsNeverSeeAStepHalfway)
{
    constexpr float kStep = 1.0f / 60.0f;
    constexpr int kSteps = 30;
    std::vector<float> tops{top()};
    std::atomic<bool> done{false};
    std::vector<float> seen;
    std::atomic<int> overlaps{0}, sweeps{0};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        while (!done.load()) {
            PhysicsContext::CollisionInfo hit;
            if (context.raycast(Vector3<float>(5, 5, 10), Vector3<float>(0, 0, -20), true, true, kAll, &hit, nullptr, -1))
                seen.push_back(hit.point.z);
        }
    });
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&] {
            Probes probes;
            probes.add(Vector3<float>(5, 5, 4.0f));
            kj::SensorQueryShape query;
            query.geometry = kj::makeShared<kj::SphereGeometry>(0.2f);
            while (!done.load()) {
                context.batchOverlap(probes.pointers.data(), probes.poses.data(), 1,
                                     [&](const PhysicsContext::OverlapInfo&) { return ++overlaps, true; });
                context.batchSweep(query, Vector3<float>(5, 5, 12), kj::Quaternion(0, 0, 0, 1), Vector3<float>(0, 0, -1),
                                   20.0f, [&](const PhysicsContext::CollisionInfo&) { return ++sweeps, true; });
            }
        });
    }
    for (int i = 0; i < kSteps; ++i) {
        context.startSimulation(kStep);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        context.finishSimulation();
        tops.push_back(top());
    }
    done = true;
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_FALSE(seen.empty());
    EXPECT_GT(overlaps.load(), 0);
    EXPECT_GT(sweeps.load(), 0);
    for (float z : seen) {
        float nearest = *std::min_element(tops.begin(), tops.end(), [z](float a, float b) {
            return std::fabs(a - z) < std::fabs(b - z);
        });
        ASSERT_NEAR(z, nearest, 1e-5f);
    }
}

// Queries of several threads, with steps in between, take turns: never two inside at once, and
// every one of them comes back.
TEST_F(SceneQueryTest, QueriesOfSeveralThreadsTakeTurns)
{
    constexpr int kThreads = 4;
    constexpr int kQueries = 300;
    addBox(Vector3<float>(5, 5, 0), kDamageable, 1);
    std::atomic<int> inside{0}, most{0}, answered{0};
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            Probes probes;
            probes.add(Vector3<float>(5, 5, 0));
            for (int q = 0; q < kQueries; ++q)
                context.batchOverlap(probes.pointers.data(), probes.poses.data(), 1,
                                     [&](const PhysicsContext::OverlapInfo&) {
                                         const int now = ++inside;
                                         int seen = most.load();
                                         while (now > seen && !most.compare_exchange_weak(seen, now)) {
                                         }
                                         std::this_thread::yield();
                                         --inside;
                                         ++answered;
                                         return true;
                                     });
        });
    std::thread stepping([&] {
        while (!done.load()) {
            context.startSimulation(1.0f / 60.0f);
            context.finishSimulation();
        }
    });
    for (std::thread& thread : threads)
        thread.join();
    done = true;
    stepping.join();
    EXPECT_EQ(most.load(), 1);
    EXPECT_EQ(answered.load(), kThreads * kQueries);
}

} // namespace
