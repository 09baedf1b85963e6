// 100,000 rays straight down onto a terrain of 128 x 128 samples strewn with 1,000 boxes, through
// the physics context's scene queries (filter words, closest hit, hit record with its material),
// against Bullet's own rayTest with a closest-hit callback on the same world: each loop alone,
// and the two in turns.
#include "engine/physics/CollisionFilter.h"
#include "engine/physics/PhysicsContext.h"
#include "engine/physics/PhysicsMaterial.h"
#include "engine/physics/PhysicsShape.h"
#include "engine/physics/TerrainHeightField.h"
#include "engine/physics/bullet/BulletScene.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <random>
#include <vector>

namespace {

constexpr int kRays = 100000;
constexpr int kSamples = 128;
constexpr int kBoxes = 1000;
constexpr float kExtent = 256.0f;

struct Ray {
    kj::Vector3<float> origin;
    // The full displacement, not a unit direction: the ray ends at origin + ray.
    kj::Vector3<float> ray;
};

// One world for both runs, made on first use.
struct World {
    World()
    {
        context.createScene(kj::Vector3<float>(kExtent, kExtent, 64), kj::Vector3<float>(0, 0, -9.81f));
        // The order counts: the boxes take their material by index, materials[2], which is
        // "Grass".
        materials.append(context.acquireMaterial("Water", 3.0f, 3.0f, 0.4f, false));
        materials.append(context.acquireMaterial("", 3.0f, 3.0f, 0.4f, false));
        materials.append(context.acquireMaterial("Grass", 0.8f, 0.7f, 0.1f, false));
        kj::TerrainSource terrain;
        terrain.columns = terrain.rows = terrain.biomeColumns = terrain.biomeRows = kSamples;
        terrain.extentX = terrain.extentY = kExtent;
        terrain.maxHeight = 32.0f;
        for (int y = 0; y < kSamples; ++y)
            for (int x = 0; x < kSamples; ++x) {
                // Appended row by row, x running fastest. Values lie between 0.2 and 0.4; taken as
                // fractions of maxHeight 32 that is 6.4 to 12.8, just under the boxes, whose
                // undersides are at 13.
                terrain.heights.append(0.3f + 0.1f * std::sin(float(x) * 0.2f) * std::cos(float(y) * 0.15f));
                // Must match the id of the one biome appended below.
                terrain.biomeIds.append(1);
            }
        terrain.biomes.append(kj::TerrainBiome{1, "BiomeGrass", "Grass", 0.8f, 0.7f, 0.1f});
        kj::createTerrainHeightField(&field, terrain, context, materials);

        // Boxes and then rays draw from this one generator with its fixed seed, so changing the
        // box count changes the rays too. The margin of 4 keeps both off the terrain's edge.
        std::mt19937 random(53);
        std::uniform_real_distribution<float> across(4.0f, kExtent - 4.0f);
        for (int i = 0; i < kBoxes; ++i) {
            kj::PhysicsShape& shape = shapes.emplace_back();
            context.setShapeFilterData(&shape, uint32_t(kj::CollisionFilter::Objects), uint32_t(kj::CollisionFilter::All),
                                       uint32_t(i), 0xFFFFFFFFu);
            shape.material = materials[2];
            auto* box = new btBoxShape(btVector3(1, 1, 1));
            // Physics space, height first: centre 14 and half size 1 make the box span 13 to 15,
            // well below the rays' start at 40.
            auto* state = new btDefaultMotionState(
                btTransform(btQuaternion::getIdentity(), btVector3(14.0f, across(random), across(random))));
            auto* rigid = new btRigidBody(btRigidBody::btRigidBodyConstructionInfo(0.0f, state, box));
            // The two sides are linked by hand: Bullet's object leads to the shape, and with it to
            // the filter data and material, while shape.body leads back.
            rigid->setUserPointer(&shape);
            rigid->setUserIndex(i);
            // The AutoPtrs pass ownership of all three objects to the body, so nothing is deleted
            // here.
            auto* body = new kj::PhysicsBody(kj::AutoPtr<btCollisionObject>(rigid), kj::AutoPtr<btCollisionShape>(box),
                                             kj::AutoPtr<btMotionState>(state));
            shape.body = body;
            context.queues.actorsToAdd.append(body);
        }
        // The boxes were only queued. One step lets the context take them into the world, and
        // finishSimulation must return before the first ray is cast.
        context.startSimulation(1.0f / 60.0f);
        context.finishSimulation();

        // From 40 down to -20, which is below the terrain's lowest point, so no ray stops short of
        // the ground.
        for (int i = 0; i < kRays; ++i)
            rays.push_back({kj::Vector3<float>(across(random), across(random), 40.0f), kj::Vector3<float>(0, 0, -60.0f)});
    }

    kj::PhysicsContext context;
    kj::Array<kj::PhysicsMaterial*> materials;
    kj::TerrainHeightField field;
    // The bodies' user pointers point at these elements. A deque keeps them in place as it grows
    // at the end; a vector could move them and leave the pointers dangling.
    std::deque<kj::PhysicsShape> shapes;
    std::vector<Ray> rays;
};

World& world()
{
    // The benchmarks fetch the world before their timed loops, so building it is not measured.
    static World* instance = new World;   // left to the process's end
    return *instance;
}

void BM_SceneQueryRays(benchmark::State& state)
{
    World& w = world();
    const uint32_t mask = uint32_t(kj::CollisionFilter::All);
    for (auto _ : state) {
        int hits = 0;
        kj::PhysicsContext::CollisionInfo hit;
        for (const Ray& ray : w.rays)
            hits += w.context.raycast(ray.origin, ray.ray, true, true, mask, &hit, nullptr, -1) ? 1 : 0;
        benchmark::DoNotOptimize(hit);
        // Overwritten, not summed, in each iteration. The same rays run each time, so the count
        // should agree with that of BM_BulletRayTest; a difference means the two do not see the
        // same scene.
        state.counters["hits"] = hits;
    }
    state.SetItemsProcessed(state.iterations() * kRays);
}

// One ray through Bullet's own rayTest, in physics space (the engine's x and z exchanged);
// counts a hit and keeps its point.
inline void bulletRay(btDiscreteDynamicsWorld* bullet, const Ray& ray, int& hits, btVector3& point)
{
    btVector3 from(ray.origin.z, ray.origin.y, ray.origin.x);
    btVector3 to(ray.origin.z + ray.ray.z, ray.origin.y + ray.ray.y, ray.origin.x + ray.ray.x);
    // Each ray needs a new callback: it remembers the closest hit so far, and if reused it would
    // cut later rays off at that fraction.
    btCollisionWorld::ClosestRayResultCallback callback(from, to);
    bullet->rayTest(from, to, callback);
    if (callback.hasHit()) {
        ++hits;
        point = callback.m_hitPointWorld;
    }
}

void BM_BulletRayTest(benchmark::State& state)
{
    World& w = world();
    btDiscreteDynamicsWorld* bullet = kj::getBulletWorld(w.context);
    for (auto _ : state) {
        int hits = 0;
        btVector3 point;
        for (const Ray& ray : w.rays)
            bulletRay(bullet, ray, hits, point);
        benchmark::DoNotOptimize(point);
        state.counters["hits"] = hits;
    }
    state.SetItemsProcessed(state.iterations() * kRays);
}

// Both loops in turns of 1,000 rays, each turn timed alone, so that both meet the same load of a
// shared machine; "ratio" is the scene queries' time over rayTest's.
void BM_SceneQueryRaysInTurnsWithRayTest(benchmark::State& state)
{
    World& w = world();
    btDiscreteDynamicsWorld* bullet = kj::getBulletWorld(w.context);
    const uint32_t mask = uint32_t(kj::CollisionFilter::All);
    constexpr size_t kTurn = 1000;
    // Summed over all iterations, so the ratio comes from total times: 3 s against 2 s gives 1.5.
    double queries = 0.0, rayTests = 0.0;
    for (auto _ : state) {
        // Counts both loops, so it is the sum of what the two single benchmarks report.
        int hits = 0;
        kj::PhysicsContext::CollisionInfo hit;
        btVector3 point;
        for (size_t first = 0; first < w.rays.size(); first += kTurn) {
            const size_t last = std::min(first + kTurn, w.rays.size());
            auto start = std::chrono::steady_clock::now();
            for (size_t i = first; i < last; ++i)
                hits += w.context.raycast(w.rays[i].origin, w.rays[i].ray, true, true, mask, &hit, nullptr, -1) ? 1 : 0;
            auto middle = std::chrono::steady_clock::now();
            for (size_t i = first; i < last; ++i)
                bulletRay(bullet, w.rays[i], hits, point);
            auto end = std::chrono::steady_clock::now();
            queries += std::chrono::duration<double>(middle - start).count();
            rayTests += std::chrono::duration<double>(end - middle).count();
        }
        benchmark::DoNotOptimize(hit);
        benchmark::DoNotOptimize(point);
        state.counters["hits"] = hits;
    }
    state.counters["ratio"] = rayTests > 0.0 ? queries / rayTests : 0.0;
    // Each ray is cast twice, once by each side.
    state.SetItemsProcessed(state.iterations() * kRays * 2);
}

BENCHMARK(BM_SceneQueryRays)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BulletRayTest)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SceneQueryRaysInTurnsWithRayTest)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
