// 100 AIs each looking at the hero once per tick through the sight step: the field of view, the
// jittered ray over the static world (half of them behind posts) and the aggro it gives. Yardstick:
// the very rays the sight step casts (its jitter replayed from the AI generator, which the sight
// loop restarts every kJitters ticks), through Bullet's rayTest alone with a callback that keeps
// static bodies and stops at the first hit. Target: the sight step within 1.3 times the rays alone
// ("ratio", the two timed in turns so that both meet the same load).
#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/math/Random.h"
#include "engine/physics/CollisionFilter.h"
#include "engine/physics/PhysicsActor.h"
#include "engine/physics/PhysicsContext.h"
#include "engine/physics/PhysicsGeometry.h"
#include "engine/physics/PhysicsShape.h"
#include "engine/physics/PhysicsSpace.h"
#include "engine/physics/bullet/BulletScene.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "simulation/ai/AIControl.h"
#include "simulation/ai/AIPerception.h"

#include <btBulletDynamicsCommon.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using V3 = kj::Vector3<float>;
constexpr int32_t kAIs = 100;
constexpr int32_t kHeroId = 1000;
constexpr int32_t kJitters = 64;

// Static bodies, stopping at the first hit: Bullet's part of a sight ray.
struct AnyStaticHit : btCollisionWorld::ClosestRayResultCallback {
    using ClosestRayResultCallback::ClosestRayResultCallback;
    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        // The scene's only static bodies are its walls, of the environment group.
        return object->isStaticObject();
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override
    {
        ClosestRayResultCallback::addSingleResult(result, normalInWorldSpace);
        m_closestHitFraction = 0; // any hit ends the ray
        return 0;
    }
};

// A hero at the middle, 100 wolves on a ring of radius 12 facing it, and a post in front of every
// second one.
struct Scene {
    kj::PhysicsContext physics;
    std::vector<kj::PhysicsBody*> bodies;
    std::vector<kj::SharedPtr<kj::PhysicsShape>> sensors;
    // kJitters rays for each AI (by id), one of each AI's taken per pass in turn.
    std::vector<std::pair<V3, V3>> rays;
    int32_t pass = 0;
    int32_t sightPass = 0;
    const TransformComponent* heroTransform = nullptr;

    // The sight step's draw of a point of the unit ball.
    static V3 ballPoint(kj::Random& random)
    {
        for (;;) {
            const float x = 2.0f * aiUnit(random) - 1.0f;
            const float y = 2.0f * aiUnit(random) - 1.0f;
            const float z = 2.0f * aiUnit(random) - 1.0f;
            if (x * x + y * y + z * z <= 1.0f)
                return V3(x, y, z);
        }
    }

    kj::PhysicsBody* body(bool isDynamic, const V3& at, const kj::PhysicsGeometry& geometry, uint32_t group, int32_t id)
    {
        kj::PhysicsBody* b = kj::createBody(physics, isDynamic, at, kj::Quaternion(), id);
        kj::SharedPtr<kj::PhysicsShape> shape = kj::createShape(physics, geometry, V3(), kj::Quaternion(), nullptr, false);
        physics.setShapeFilterData(shape.get(), group, 0xFFFFFFFFu, uint32_t(id), 0xFFFFFFFFu);
        kj::attachShape(*b, shape);
        if (isDynamic)
            kj::setMassAndUpdateInertia(*b, 1.0f, false);
        physics.queues.actorsToAdd.append(b);
        bodies.push_back(b);
        return b;
    }

    Scene()
    {
        for (kj::EntityView* view :
             std::initializer_list<kj::EntityView*>{&shared::aiView, &shared::factionView, &shared::transformView,
                                                    &shared::playerView, &shared::itemView})
            registeredView(*view);
        kj::EntityDatabase::clear();
        physics.createScene(V3(200.0f, 200.0f, 100.0f), V3(0.0f, 0.0f, 0.0f));
        kj::Array<kj::String> heroes, wolves;
        heroes.append(kj::String("Hero"));
        wolves.append(kj::String("Wolves"));
        const FactionBits heroBits = makeFactionBitSet(heroes);
        const V3 centre(100.0f, 100.0f, 1.0f);

        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        kj::Entity* hero = transaction.createEntity(kHeroId, nullptr);
        kj::PhysicsBody* heroBody = body(true, centre, kj::SphereGeometry(0.5f), 0x1u, kHeroId);
        {
            auto* transform = new TransformComponent();
            transform->position = centre;
            transform->centerOfMassOffset = V3(0.0f, 0.0f, 0.5f);
            heroTransform = transform;
            auto* faction = new FactionComponent();
            faction->factionBits = heroBits;
            auto* physicsComponent = new PhysicsComponent();
            physicsComponent->body = heroBody;
            auto* instance = new InstanceComponent();
            for (kj::ComponentBase* c : std::initializer_list<kj::ComponentBase*>{transform, faction, physicsComponent, instance})
                hero->addComponent(kj::AutoPtr<kj::ComponentBase>(c));
        }
        for (int32_t i = 0; i < kAIs; ++i) {
            const int32_t id = i + 1;
            const float angle = float(i) * (6.2831853f / float(kAIs));
            const V3 out(std::cos(angle), std::sin(angle), 0.0f);
            const V3 at = centre + out * 12.0f;
            if (i % 2 == 0)
                body(false, centre + out * 6.0f, kj::BoxGeometry(kj::exchangeAxes(V3(0.15f, 0.15f, 3.0f))),
                     uint32_t(kj::CollisionFilter::Environment), -1);
            kj::Entity* e = transaction.createEntity(id, nullptr);
            auto* transform = new TransformComponent();
            transform->position = at;
            transform->centerOfMassOffset = V3(0.0f, 0.0f, 0.5f);
            auto* motion = new CharacterMotionComponent();
            motion->faceDirection = -out;
            auto* ai = new AIControlComponent();
            ai->aggroDistance = 30.0f;
            ai->sightFOV = 120.0f;
            auto* sight = new SightComponent();
            sight->sensorShape =
                kj::createShape(physics, kj::SphereGeometry(20.0f), V3(), kj::Quaternion(), nullptr, true);
            sensors.push_back(sight->sensorShape);
            auto* faction = new FactionComponent();
            faction->ownFactionBits = faction->factionBits = makeFactionBitSet(wolves);
            faction->hostileFactionBits = heroBits;
            auto* physicsComponent = new PhysicsComponent();
            physicsComponent->body = body(true, at, kj::SphereGeometry(0.5f), 0x1u, id);
            for (kj::ComponentBase* c : std::initializer_list<kj::ComponentBase*>{
                     transform, motion, ai, physicsComponent, new AnimationComponent(), new InstanceComponent(), sight,
                     faction})
                e->addComponent(kj::AutoPtr<kj::ComponentBase>(c));
            kj::PhysicsContext::OverlapInfo info;
            info.shape = sight->sensorShape.get();
            info.otherActor = heroBody;
            physics.triggerOverlaps.emplace(info.shape, info);
        }
        transaction.commit();
        physics.startSimulation(1.0f / 60.0f);
        physics.finishSimulation();
        // The step reports the sensors' own overlaps; the bench's are the ones made above.
        physics.triggerOverlaps.clear();
        for (int32_t i = 0; i < kAIs; ++i) {
            kj::PhysicsContext::OverlapInfo info;
            info.shape = sensors[size_t(i)].get();
            info.otherActor = heroBody;
            physics.triggerOverlaps.emplace(info.shape, info);
        }
        replaySightRays(*heroTransform);
    }

    // The sight step's rays, drawn as it draws them: each tick the AIs in the view's order, each
    // taking p1 then p2 from the AI generator; from the eye moved by 0.4 R p1 along the hero's
    // focus moved by (R/2 p2.x, R/2 p2.y, R p2.z) less the eye, R being 0.5 for all.
    void replaySightRays(const TransformComponent& hero)
    {
        rays.assign(size_t(kAIs * kJitters), {});
        resetAIRandom();
        kj::Random replay = aiRandom();
        const V3 focus = focusPoint(hero);
        for (int32_t k = 0; k < kJitters; ++k) {
            for (const shared::AIViewCursor& row : registeredView(shared::aiView)) {
                const V3 p1 = ballPoint(replay);
                const V3 p2 = ballPoint(replay);
                const V3 eye = row.transform->position;
                const float own = row.transform->centerOfMassOffset.z, size = hero.centerOfMassOffset.z;
                const V3 eyeJitter = p1 * (0.4f * own);
                const V3 targetJitter(0.5f * size * p2.x, 0.5f * size * p2.y, size * p2.z);
                rays[size_t((row.entity->m_id - 1) * kJitters + k)] = {eye + eyeJitter, focus + targetJitter - eye};
            }
            // Every AI draws once a tick: after the first, the sight step's generator stands
            // where the replay does.
            if (k == 0) {
                sight();
                kj::Random a = aiRandom(), b = replay;
                if (a.nextU32() != b.nextU32() || a.nextU32() != b.nextU32()) {
                    std::fprintf(stderr, "The replayed rays are not the sight step's\n");
                    std::abort();
                }
            }
        }
        sightPass = 0;
    }
    ~Scene()
    {
        kj::EntityDatabase::clear();
        for (kj::PhysicsBody* b : bodies) {
            physics.queues.actorsToRemove.append(b);
            physics.queues.actorsToRelease.append(b);
        }
        sensors.clear();
        physics.releaseScene();
    }

    int32_t sight()
    {
        int32_t aggroed = 0;
        // The rays repeat every kJitters ticks, as the yardstick's do.
        if (sightPass++ % kJitters == 0)
            resetAIRandom();
        // In the steady state of a chase: a hero once seen stays on the list and is renewed.
        for (const shared::AIViewCursor& row : registeredView(shared::aiView)) {
            updateAISight(row, physics);
            aggroed += row.aiControl->s.aggroList.isEmpty() ? 0 : 1;
        }
        return aggroed;
    }
    int32_t rayTests()
    {
        btDiscreteDynamicsWorld* world = kj::getBulletWorld(physics);
        int32_t clear = 0;
        const int32_t k = pass++ % kJitters;
        for (int32_t i = 0; i < kAIs; ++i) {
            const auto& [origin, ray] = rays[size_t(i * kJitters + k)];
            const V3 a = kj::exchangeAxes(origin), b = kj::exchangeAxes(origin + ray);
            btVector3 from(a.x, a.y, a.z), to(b.x, b.y, b.z);
            AnyStaticHit callback(from, to);
            world->rayTest(from, to, callback);
            clear += callback.hasHit() ? 0 : 1;
        }
        return clear;
    }
};

Scene& scene()
{
    static Scene* instance = new Scene; // left to the process's end
    return *instance;
}

void BM_AISight(benchmark::State& state)
{
    Scene& s = scene();
    s.pass = s.sightPass = 0;
    int32_t aggroed = 0;
    for (auto _ : state)
        aggroed = s.sight();
    state.counters["aggroed"] = double(aggroed);
    state.SetItemsProcessed(state.iterations() * kAIs);
}

void BM_BulletRayTestAlone(benchmark::State& state)
{
    Scene& s = scene();
    s.pass = s.sightPass = 0;
    int32_t clear = 0;
    for (auto _ : state)
        clear = s.rayTests();
    state.counters["clear"] = double(clear);
    state.SetItemsProcessed(state.iterations() * kAIs);
}

// The same rays through the physics context's scene query, to tell the query's share from the
// sight step's own.
void BM_ContextRaycast(benchmark::State& state)
{
    Scene& s = scene();
    s.pass = s.sightPass = 0;
    int32_t clear = 0;
    for (auto _ : state) {
        clear = 0;
        const int32_t k = s.pass++ % kJitters;
        for (int32_t i = 0; i < kAIs; ++i) {
            const auto& [origin, ray] = s.rays[size_t(i * kJitters + k)];
            clear += s.physics.raycast(origin, ray, false, false, uint32_t(kj::CollisionFilter::Environment), nullptr,
                                       nullptr, -1)
                         ? 0
                         : 1;
        }
    }
    state.counters["clear"] = double(clear);
    state.SetItemsProcessed(state.iterations() * kAIs);
}

// The two in turns, each timed alone; "ratio" is the sight step's time over the rays'.
void BM_AISightInTurnsWithRayTest(benchmark::State& state)
{
    Scene& s = scene();
    s.pass = s.sightPass = 0;
    double sight = 0.0, rays = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(s.sight());
        const auto middle = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(s.rayTests());
        const auto end = std::chrono::steady_clock::now();
        sight += std::chrono::duration<double>(middle - start).count();
        rays += std::chrono::duration<double>(end - middle).count();
    }
    state.counters["ratio"] = rays > 0.0 ? sight / rays : 0.0;
    state.SetItemsProcessed(state.iterations() * kAIs * 2);
}

BENCHMARK(BM_AISight)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BulletRayTestAlone)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ContextRaycast)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_AISightInTurnsWithRayTest)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
