// The swing search of the health-change pass: 50 weapon swings of 256 trail samples each per
// tick, every sample laid out as two capsules of radius 0.1 and all of a swing's capsules put to
// one batched overlap, over a scene of 300 damageable bodies. The yardstick puts the same
// capsules (made once, outside the timing) to Bullet's contactTest one by one. Target: within
// 1.3 times the yardstick, and no allocation per tick (counted both through the engine's
// allocator and through Bullet's).
#include "engine/core/Memory.h"
#include "engine/math/Random.h"
#include "engine/physics/CollisionFilter.h"
#include "engine/physics/PhysicsActor.h"
#include "engine/physics/PhysicsContext.h"
#include "engine/physics/PhysicsGeometry.h"
#include "engine/physics/PhysicsGeometryQuery.h"
#include "engine/physics/PhysicsShape.h"
#include "engine/physics/PhysicsSpace.h"
#include "engine/physics/bullet/BulletScene.h"
#include "simulation/combat/HealthChangePass.h"

#include <LinearMath/btAlignedAllocator.h>
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

constexpr int32_t kSwings = 50;
constexpr int32_t kSamples = 256;
constexpr int32_t kBodies = 300;

// Bullet's own heap blocks, counted.
std::atomic<uint64_t> g_bulletAllocations{0};
void* countedAlloc(size_t size)
{
    g_bulletAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size);
}
void countedFree(void* block) { std::free(block); }

// A swing's blade: its hilt near the swing's centre, its tip sweeping half a turn at 1.4 units.
struct Swing {
    kj::Vector3<float> hilts[kSamples];
    kj::Vector3<float> tips[kSamples];
};

class Scene {
public:
    Scene()
    {
        context.createScene(kj::Vector3<float>(100, 100, 40), kj::Vector3<float>(0, 0, -10));
        kj::Random random;
        random.seed(5);
        for (int32_t i = 0; i < kBodies; ++i) {
            const kj::Vector3<float> at(20.0f + random.nextUnit() * 40.0f, 20.0f + random.nextUnit() * 40.0f,
                                        random.nextUnit() * 2.0f);
            kj::PhysicsBody* body = kj::createBody(context, false, at, kj::Quaternion(), i);
            kj::SharedPtr<kj::PhysicsShape> shape = kj::createShape(context, kj::SphereGeometry(0.5f), {},
                                                                    kj::Quaternion(), nullptr, false);
            context.setShapeFilterData(shape.get(), uint32_t(kj::CollisionFilter::Damageables), 0xFFFFFFFFu,
                                       uint32_t(i), 0xFFFFFFFFu);
            kj::attachShape(*body, shape);
            context.queues.actorsToAdd.append(body);
            bodies.push_back(body);
        }
        context.startSimulation(1.0f / 60.0f);
        context.finishSimulation();
        swings.resize(kSwings);
        for (int32_t s = 0; s < kSwings; ++s) {
            const kj::Vector3<float> centre(20.0f + random.nextUnit() * 40.0f, 20.0f + random.nextUnit() * 40.0f, 1.0f);
            for (int32_t i = 0; i < kSamples; ++i) {
                const float angle = 3.14159265f * float(i) / float(kSamples);
                swings[size_t(s)].hilts[i] = centre;
                swings[size_t(s)].tips[i] =
                    centre + kj::Vector3<float>(1.4f * std::cos(angle), 1.4f * std::sin(angle), 0.3f);
            }
        }
    }
    ~Scene()
    {
        for (kj::PhysicsBody* body : bodies) {
            context.queues.actorsToRemove.append(body);
            context.queues.actorsToRelease.append(body);
        }
        context.releaseScene();
    }

    kj::PhysicsContext context;
    std::vector<kj::PhysicsBody*> bodies;
    std::vector<Swing> swings;
};

Scene& scene()
{
    static Scene s;
    return s;
}

// One tick of the pass's swing search: capsules made in the thread's scratch store, one batched
// overlap a swing, every touch handed to a callback.
uint64_t swingTick(Scene& s)
{
    uint64_t touches = 0;
    uint64_t* counting = &touches;
    const kj::PhysicsContext::OverlapCallback onTouch = [counting](const kj::PhysicsContext::OverlapInfo&) {
        ++*counting;
        return true;
    };
    for (const Swing& swing : s.swings) {
        kj::Vector3<float> lastTip;
        const int32_t count = buildSwingCapsules(swing.hilts, swing.tips, 0, kSamples, nullptr, &lastTip);
        s.context.batchOverlap(swingCapsuleGeometries(), swingCapsulePoses(), count, onTouch);
    }
    return touches;
}

void BM_SwingSearch(benchmark::State& state)
{
    Scene& s = scene();
    uint64_t touches = swingTick(s); // the scratch store, once
    btAlignedAllocSetCustom(countedAlloc, countedFree);
    uint64_t allocations = 0;
    uint64_t bulletAllocations = 0;
    for (auto _ : state) {
        const uint64_t bulletBefore = g_bulletAllocations.load();
        kj::AllocationCounter counter;
        touches = swingTick(s);
        allocations += counter.count();
        bulletAllocations += g_bulletAllocations.load() - bulletBefore;
        benchmark::DoNotOptimize(touches);
    }
    btAlignedAllocSetCustom(std::malloc, std::free);
    const double ticks = double(state.iterations());
    state.counters["touches_per_tick"] = double(touches);
    state.counters["allocs_per_tick"] = double(allocations) / ticks;
    state.counters["bullet_allocs_per_tick"] = double(bulletAllocations) / ticks;
    state.counters["counting"] = kj::allocationCountingAvailable() ? 1 : 0;
    state.SetItemsProcessed(state.iterations() * kSwings * kSamples * 2);
}
BENCHMARK(BM_SwingSearch)->Unit(benchmark::kMicrosecond);

// Bullet's contactTest, the yardstick: the same capsules as probe objects made once, tested one by
// one with a callback that counts every touch of a damageable shape.
class CountingCallback : public btCollisionWorld::ContactResultCallback {
public:
    btScalar addSingleResult(btManifoldPoint&, const btCollisionObjectWrapper*, int, int,
                             const btCollisionObjectWrapper*, int, int) override
    {
        ++touches;
        return 0;
    }
    uint64_t touches = 0;
};

void BM_ContactTestYardstick(benchmark::State& state)
{
    Scene& s = scene();
    std::vector<btCapsuleShapeX*> shapes;
    std::vector<btCollisionObject*> probes;
    for (const Swing& swing : s.swings) {
        kj::Vector3<float> lastTip;
        const int32_t count = buildSwingCapsules(swing.hilts, swing.tips, 0, kSamples, nullptr, &lastTip);
        for (int32_t i = 0; i < count; ++i) {
            const kj::PhysicsContext::PhysicsPose& pose = swingCapsulePoses()[i];
            const auto& capsule = static_cast<const kj::CapsuleGeometry&>(*swingCapsuleGeometries()[i]);
            auto* shape = new btCapsuleShapeX(capsule.radius, 2.0f * capsule.halfHeight);
            auto* probe = new btCollisionObject();
            probe->setCollisionShape(shape);
            probe->setWorldTransform(
                btTransform(btQuaternion(pose.rotation.x, pose.rotation.y, pose.rotation.z, pose.rotation.w),
                            btVector3(pose.position.x, pose.position.y, pose.position.z)));
            shapes.push_back(shape);
            probes.push_back(probe);
        }
    }
    btDiscreteDynamicsWorld* world = kj::getBulletWorld(s.context);
    uint64_t touches = 0;
    btAlignedAllocSetCustom(countedAlloc, countedFree);
    uint64_t bulletAllocations = 0;
    for (auto _ : state) {
        const uint64_t bulletBefore = g_bulletAllocations.load();
        CountingCallback callback;
        for (btCollisionObject* probe : probes)
            world->contactTest(probe, callback);
        touches = callback.touches;
        bulletAllocations += g_bulletAllocations.load() - bulletBefore;
        benchmark::DoNotOptimize(touches);
    }
    btAlignedAllocSetCustom(std::malloc, std::free);
    state.counters["touches_per_tick"] = double(touches);
    state.counters["bullet_allocs_per_tick"] = double(bulletAllocations) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kSwings * kSamples * 2);
    for (btCollisionObject* probe : probes)
        delete probe;
    for (btCapsuleShapeX* shape : shapes)
        delete shape;
}
BENCHMARK(BM_ContactTestYardstick)->Unit(benchmark::kMicrosecond);

} // namespace
