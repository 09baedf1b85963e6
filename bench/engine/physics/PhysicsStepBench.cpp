// 1,000 bodies (boxes and capsules) dropped onto a ground slab and stepped 600 times at 1/60 s
// through the physics context (each step on its thread, with its queues and reports), against a
// plain Bullet world with the same bodies, shapes and broad phase stepped directly.
#include "engine/physics/CollisionFilter.h"
#include "engine/physics/PhysicsActor.h"
#include "engine/physics/PhysicsContext.h"
#include "engine/physics/PhysicsMaterial.h"
#include "engine/physics/PhysicsShape.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

namespace {

constexpr int kBodies = 1000;
// At 1/60 s each, these make 10 simulated seconds per drop.
constexpr int kSteps = 600;
constexpr float kStep = 1.0f / 60.0f;
constexpr int kRow = 40;
// The widest body measures about 1.39 from corner to corner, so at 2.0 apart the bodies start
// clear of each other.
constexpr float kSpacing = 2.0f;
// Engine space: boxes of half size 0.4, upright capsules of radius 0.3 and half height 0.3.
constexpr float kBoxHalf = 0.4f;
constexpr float kCapsuleRadius = 0.3f, kCapsuleHalfHeight = 0.3f;

struct Placement {
    float x, y, z;
    bool isBox;
};

std::vector<Placement> placements()
{
    std::vector<Placement> out;
    // Fills 40 columns by 25 rows. Body 41 is in column 1, row 1: x = 7, y = 7, drop height 2 + 2
    // * 0.5 = 3, and it is a capsule because 41 is odd.
    for (int i = 0; i < kBodies; ++i)
        out.push_back({float(i % kRow) * kSpacing + 5.0f, float(i / kRow) * kSpacing + 5.0f, 2.0f + float(i % 3) * 0.5f,
                       i % 2 == 0});
    return out;
}

void BM_ContextStep(benchmark::State& state)
{
    const std::vector<Placement> bodies = placements();
    for (auto _ : state) {
        // The context is built and torn down with the clock stopped. Each iteration needs a new
        // one, because the bodies must start from the drop again.
        state.PauseTiming();
        auto context = std::make_unique<kj::PhysicsContext>();
        context->createScene(kj::Vector3<float>(100, 100, 50), kj::Vector3<float>(0, 0, -9.81f));
        kj::PhysicsMaterial* material = context->acquireMaterial("Stone", 0.5f, 0.5f, 0.0f, false);
        const uint32_t objects = uint32_t(kj::CollisionFilter::Objects) | kj::kCollisionSensed;
        const uint32_t environment = uint32_t(kj::CollisionFilter::Environment) | kj::kCollisionSensed;
        const uint32_t all = uint32_t(kj::CollisionFilter::All);
        std::vector<kj::PhysicsBody*> made;
        // The position is in engine space with z up, while the box geometry below is in physics
        // space with x up. A half thickness of 1 around -1 puts the slab's top at height 0.
        kj::PhysicsBody* ground = kj::createBody(*context, false, {50, 50, -1}, kj::Quaternion(), 0);
        {
            auto shape = kj::createShape(*context, kj::BoxGeometry({1, 100, 100}), {}, kj::Quaternion(), material, false);
            context->setShapeFilterData(shape.get(), environment, all, 0, uint32_t(-1));
            kj::attachShape(*ground, shape);
        }
        made.push_back(ground);
        int id = 1;
        for (const Placement& p : bodies) {
            kj::PhysicsBody* body = kj::createBody(*context, true, {p.x, p.y, p.z}, kj::Quaternion(), id);
            kj::SharedPtr<kj::PhysicsShape> shape =
                p.isBox ? kj::createShape(*context, kj::BoxGeometry({kBoxHalf, kBoxHalf, kBoxHalf}), {},
                                          kj::Quaternion(), material, false)
                        : kj::createShape(*context, kj::CapsuleGeometry(kCapsuleRadius, kCapsuleHalfHeight), {},
                                          kj::Quaternion(), material, false);
            context->setShapeFilterData(shape.get(), objects, all, uint32_t(id), uint32_t(-1));
            kj::attachShape(*body, shape);
            kj::setMassAndUpdateInertia(*body, 1.0f, false);
            kj::setSleepNotification(*body, true);
            made.push_back(body);
            ++id;
        }
        // Bodies are handed over through the context's queue, not added directly, so what the
        // context does with the queue while stepping counts in the timed part.
        for (kj::PhysicsBody* body : made)
            context->queues.actorsToAdd.append(body);
        state.ResumeTiming();

        // finishSimulation follows each startSimulation, so one step is over before the next
        // begins, as with the direct calls on the plain world.
        for (int i = 0; i < kSteps; ++i) {
            context->startSimulation(kStep);
            context->finishSimulation();
        }
        benchmark::DoNotOptimize(context->contacts.size());
        int awake = 0;
        for (kj::PhysicsBody* body : made)
            awake += kj::isSleeping(*body) ? 0 : 1;
        // Both worlds should end alike: bodies still awake after the drop.
        state.counters["awake"] = awake;

        state.PauseTiming();
        for (kj::PhysicsBody* body : made)
            context->queues.actorsToRelease.append(body);
        context->releaseMaterial(material);
        // The explicit reset destroys the context while the clock is stopped; left to the end of
        // the scope, that would happen after ResumeTiming.
        context.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kSteps);
}

void BM_PlainBulletStep(benchmark::State& state)
{
    const std::vector<Placement> bodies = placements();
    for (auto _ : state) {
        state.PauseTiming();
        // Bullet keeps plain pointers to these parts, so the world is declared after the ones it
        // uses and is destroyed before them.
        btDefaultCollisionConfiguration configuration;
        btCollisionDispatcher dispatcher(&configuration);
        // The context's broad phase: sweep and prune over the world and 10 beyond, in physics space.
        bt32BitAxisSweep3 broadphase(btVector3(-10, -10, -10), btVector3(60, 110, 110), 8192 + 16384);
        btSequentialImpulseConstraintSolver solver;
        btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
        // Up is x in physics space, so gravity pulls along -x.
        world.setGravity(btVector3(-9.81f, 0, 0));
        std::vector<std::unique_ptr<btCollisionShape>> shapes;
        std::vector<std::unique_ptr<btMotionState>> states;
        std::vector<std::unique_ptr<btRigidBody>> rigid;
        // Takes ownership of the shape. Bullet does not delete the shapes or motion states of its
        // bodies, so the vectors keep them alive while the bodies use them.
        auto add = [&](btCollisionShape* shape, const btVector3& position, float mass) {
            shapes.emplace_back(shape);
            btVector3 inertia(0, 0, 0);
            if (mass > 0)
                shape->calculateLocalInertia(mass, inertia);
            states.emplace_back(new btDefaultMotionState(btTransform(btQuaternion::getIdentity(), position)));
            rigid.emplace_back(
                new btRigidBody(btRigidBody::btRigidBodyConstructionInfo(mass, states.back().get(), shape, inertia)));
            rigid.back()->setFriction(0.5f);
            rigid.back()->setRestitution(0.0f);
            world.addRigidBody(rigid.back().get());
        };
        add(new btBoxShape(btVector3(1, 100, 100)), btVector3(-1, 50, 50), 0.0f);
        for (const Placement& p : bodies) {
            // Bullet takes the distance between the centres of the capsule's caps, hence twice the
            // half height: 0.6, or 1.2 overall with both caps. The X variant stands upright
            // because x is up.
            btCollisionShape* shape = p.isBox ? static_cast<btCollisionShape*>(new btBoxShape(btVector3(kBoxHalf, kBoxHalf, kBoxHalf)))
                                              : new btCapsuleShapeX(kCapsuleRadius, 2.0f * kCapsuleHalfHeight);
            // Exchanges x and z: engine position (7, 7, 3) becomes (3, 7, 7).
            add(shape, btVector3(p.z, p.y, p.x), 1.0f);
        }
        state.ResumeTiming();

        // The time passed in equals the fixed step and at most one substep is allowed, so each
        // call advances the world by one whole step with no remainder to interpolate.
        for (int i = 0; i < kSteps; ++i)
            world.stepSimulation(kStep, 1, kStep);
        benchmark::DoNotOptimize(dispatcher.getNumManifolds());
        int awake = 0;
        for (auto& body : rigid)
            awake += body->getActivationState() == ISLAND_SLEEPING ? 0 : 1;
        state.counters["awake"] = awake;

        state.PauseTiming();
        // The world holds plain pointers to the bodies, so they must be taken out before clear()
        // deletes them.
        for (auto& body : rigid)
            world.removeRigidBody(body.get());
        rigid.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kSteps);
}

// Wall time: the context's step runs on a thread of its own while the caller waits.
BENCHMARK(BM_ContextStep)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PlainBulletStep)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
