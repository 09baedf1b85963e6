// 200 walking characters through the ground and water probe and the motion rule, one tick each
// iteration. Yardstick: Bullet's rayTest for the same rays (two for each of the 30 probed bodies,
// the step-up rays of each character) plus a plain loop over the characters' components
// writing one velocity command each. Target: the rules' own work (their time less the rays')
// under 30 % of the rays' cost.
#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/physics/PhysicsActor.h"
#include "engine/physics/PhysicsContext.h"
#include "engine/physics/PhysicsGeometry.h"
#include "engine/physics/PhysicsShape.h"
#include "engine/physics/PhysicsSpace.h"
#include "engine/physics/bullet/BulletScene.h"
#include "game/SharedViews.h"
#include "simulation/motion/CharacterMotion.h"

#include <btBulletDynamicsCommon.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

using V3 = kj::Vector3<float>;
// BM_SameRaysByBullet takes its rays from the same grid and headings as the Scene. If rays cost
// 100 microseconds there, BM_ProbeAndMotion has to stay under 130 to meet the target.
constexpr int32_t kCharacters = 200;
constexpr float kStep = 1.0f / 60.0f;

// A ground plane, a camera at the origin and 200 characters standing on a grid about it,
// walking; the scene stepped until they stand.
struct Scene {
    kj::PhysicsContext physics;
    std::vector<kj::PhysicsBody*> bodies;
    std::vector<V3> positions;

    Scene()
    {
        // The views outlive a Scene while each benchmark run builds a new one, so a view that
        // already has an index is skipped. Registration comes before any entity is committed.
        for (kj::EntityView* view : std::initializer_list<kj::EntityView*>{
                 &shared::physicsView, &shared::cameraView, &shared::playerView, &shared::waterView,
                 &shared::characterMotionView, &shared::transitionView, &shared::hudView, &shared::displayMessageView,
                 &shared::interactionView})
            if (view->registrationIndex() < 0)
                kj::EntityDatabase::registerView(view);
        kj::EntityDatabase::clear();
        physics.createScene(V3(400.0f, 400.0f, 400.0f), V3(0.0f, 0.0f, -20.0f));
        kj::PhysicsMaterial* grass = physics.acquireMaterial(kj::String("Grass"), 1.0f, 1.0f, 0.0f, false);
        // Centred at z = -0.5 with a half height of 0.5, so the top of the slab lies at z = 0.
        kj::PhysicsBody* ground = kj::createBody(physics, false, V3(0.0f, 0.0f, -0.5f), kj::Quaternion(), -1);
        // Sizes are written in game axes and turned into physics axes by exchangeAxes. The slab
        // measures 300 by 300, well past the grid, which spans -30 to 27 in x and -15 to 12 in y.
        kj::SharedPtr<kj::PhysicsShape> plane = kj::createShape(
            physics, kj::BoxGeometry(kj::exchangeAxes(V3(150.0f, 150.0f, 0.5f))), V3(), kj::Quaternion(), grass, false);
        physics.setShapeFilterData(plane.get(), 0x8u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu);
        kj::attachShape(*ground, plane);
        physics.queues.actorsToAdd.append(ground);
        bodies.push_back(ground);

        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        // The camera takes id 0, which is free because the characters' ids start at 1.
        kj::Entity* camera = transaction.createEntity(0, nullptr);
        camera->addComponent(kj::AutoPtr<kj::ComponentBase>(new CameraComponent()));
        for (int32_t i = 0; i < kCharacters; ++i) {
            const int32_t id = i + 1;
            // Columns and rows are 3 units apart and a torso is 0.8 wide, so neighbours do not
            // touch. The feet sphere reaches 0.55 + 0.38 = 0.93 below the centre, so at z = 0.95 a
            // character starts 0.02 above the ground.
            const V3 position(float(i % 20) * 3.0f - 30.0f, float(i / 20) * 3.0f - 15.0f, 0.95f);
            kj::Entity* e = transaction.createEntity(id, nullptr);
            auto* transform = new TransformComponent();
            transform->position = position;
            auto* instance = new InstanceComponent();
            // The half height of 0.9 is also the reach of the water ray in BM_SameRaysByBullet;
            // change both together.
            instance->aabb.halfExtents = V3(0.4f, 0.4f, 0.9f);
            auto* motion = new CharacterMotionComponent();
            motion->walkSpeed = 2.0f;
            motion->turnSpeed = 360.0f;
            motion->controlSpeed = 1.0f;
            motion->forcedMaxSpeed = -1.0f;
            motion->isInitialized = true;
            // Spreads the headings over the circle; i = 3 gives 2.1 radians, about (-0.50, 0.86).
            // BM_SameRaysByBullet computes the same angle again for its step-up rays, so the
            // factor must match there.
            const float angle = float(i) * 0.7f;
            motion->moveDirection = V3(std::cos(angle), std::sin(angle), 0.0f);
            auto* c = new PhysicsComponent();
            kj::PhysicsBody* body = kj::createBody(physics, true, position, kj::Quaternion(), id);
            // Radius 0.4 plus half height 0.5 reaches 0.9 from the centre, the same as the box
            // above. The feet sphere hangs 0.03 lower, so it meets the ground first.
            kj::SharedPtr<kj::PhysicsShape> torso =
                kj::createShape(physics, kj::CapsuleGeometry(0.4f, 0.5f), V3(), kj::Quaternion(), nullptr, false);
            kj::SharedPtr<kj::PhysicsShape> feet = kj::createShape(
                physics, kj::SphereGeometry(0.38f), kj::exchangeAxes(V3(0.0f, 0.0f, -0.55f)), kj::Quaternion(), nullptr,
                false);
            for (const kj::SharedPtr<kj::PhysicsShape>& shape : {torso, feet}) {
                // Both shapes of a character carry its id in the third word. The ground's
                // 0xFFFFFFFF is its own id of -1 as an unsigned number.
                physics.setShapeFilterData(shape.get(), 0x1u, 0xFFFFFFFFu, uint32_t(id), 0xFFFFFFFFu);
                kj::attachShape(*body, shape);
            }
            c->namedShapes.insert(kj::String("Body"), torso);
            c->namedShapes.insert(kj::String("Feet"), feet);
            // Comes after both shapes are attached, since a body's inertia depends on its shapes.
            kj::setMassAndUpdateInertia(*body, 60.0f, true);
            physics.queues.actorsToAdd.append(body);
            bodies.push_back(body);
            c->body = body;
            c->mass = 60.0f;
            c->isInScene = true;
            c->isDynamic = true;
            c->isOrientationSimulated = false;
            for (kj::ComponentBase* component : std::initializer_list<kj::ComponentBase*>{transform, instance, motion, c})
                e->addComponent(kj::AutoPtr<kj::ComponentBase>(component));
            positions.push_back(position);
        }
        transaction.commit();
        // Standing, with this step's contacts.
        for (int32_t i = 0; i < 30; ++i) {
            physics.startSimulation(kStep);
            physics.finishSimulation();
        }
    }
    ~Scene()
    {
        // The entities go first because their components refer to the bodies. Unlike bodies that
        // were never added, these are queued for removal as well as release.
        kj::EntityDatabase::clear();
        for (kj::PhysicsBody* body : bodies) {
            physics.queues.actorsToRemove.append(body);
            physics.queues.actorsToRelease.append(body);
        }
        physics.releaseScene();
    }
};

// Times the probe and the motion rule together, as the rule runs on what the probe found. No
// simulation step runs inside the loop, so the bodies stay where the Scene left them.
void BM_ProbeAndMotion(benchmark::State& state)
{
    Scene scene;
    GameSystemContext context;
    context.physics = &scene.physics;
    for (auto _ : state) {
        updateGroundAndWater(kStep, scene.physics);
        GameSystems::updateCharacterMotion(kStep, kStep, context, 0.0f, true);
        clearGroundAndWater();
        // The commands are dropped unapplied; without this the queue would carry them over from
        // one iteration to the next.
        scene.physics.queues.actorCommands.removeAll();
        benchmark::ClobberMemory();
    }
    // Counted after the timed loop. It should read 200; with fewer, the rule cast fewer rays than
    // the yardstick assumes and the two times do not compare.
    int32_t standing = 0;
    for (const shared::CharacterMotionViewCursor& row : shared::characterMotionView)
        standing += row.characterMotion->feetContact ? 1 : 0;
    // Every character stands: each one's step-up rays were cast.
    state.counters["standing"] = double(standing);
    state.SetItemsProcessed(state.iterations() * kCharacters);
}
BENCHMARK(BM_ProbeAndMotion)->Unit(benchmark::kMicrosecond);

// Bullet's closest-hit rayTest, in physics space, for the rules' rays: the water and ground rays
// of the 30 probed bodies and both step-up rays of every character.
void BM_SameRaysByBullet(benchmark::State& state)
{
    Scene scene;
    btDiscreteDynamicsWorld* world = kj::getBulletWorld(scene.physics);
    // Swaps x and z to get from game to physics axes, so (1, 2, 3) becomes (3, 2, 1). The world is
    // called directly, so nothing else converts the points.
    const auto ray = [world](const V3& from, const V3& to) {
        const btVector3 a(from.z, from.y, from.x), b(to.z, to.y, to.x);
        btCollisionWorld::ClosestRayResultCallback callback(a, b);
        world->rayTest(a, b, callback);
        return callback.hasHit();
    };
    for (auto _ : state) {
        int32_t hits = 0;
        // The literal 30 stands for the number of bodies the probe handles per tick; if that
        // changes, this loop has to follow.
        for (int32_t i = 0; i < 30; ++i) {
            const V3& p = scene.positions[i];
            // The positions are those at creation, with z = 0.95. This ray runs from 1.85 down to
            // 0.05, and the next one from 0.95 to -0.45, past the ground's top at 0.
            hits += ray(p + V3(0.0f, 0.0f, 0.9f), p - V3(0.0f, 0.0f, 0.9f));
            hits += ray(p, p - V3(0.0f, 0.0f, 1.4f));
        }
        for (int32_t i = 0; i < kCharacters; ++i) {
            const V3& p = scene.positions[i];
            const float angle = float(i) * 0.7f;
            const V3 d(std::cos(angle), std::sin(angle), 0.0f);
            // The higher ray only after the lower one met a step, as the rule casts them.
            if (ray(p, p + V3(d.x, d.y, 0.2f)))
                hits += 1 + ray(p + V3(0.0f, 0.0f, 0.5f), p + V3(0.0f, 0.0f, 0.5f) + d);
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kCharacters);
}
BENCHMARK(BM_SameRaysByBullet)->Unit(benchmark::kMicrosecond);

// The plain loop: each character's components read and one velocity command written.
void BM_PlainLoop(benchmark::State& state)
{
    Scene scene;
    for (auto _ : state) {
        for (const shared::CharacterMotionViewCursor& row : shared::characterMotionView) {
            const CharacterMotionComponent& motion = *row.characterMotion;
            const V3 v = kj::getLinearVelocity(*row.physics->body);
            // With the Scene's values this is 1 * 2 = 2 units per second along the heading. A body
            // at rest then gets a command of about 0.67, a third of the difference.
            const V3 target = motion.moveDirection * (motion.controlSpeed * motion.walkSpeed);
            scene.physics.queues.actorCommands.append({int32_t(kj::ActorCommandCode::AddImpulse),
                                                       row.physics->body.get(), (target - v) * 0.333f,
                                                       kj::Quaternion()});
        }
        // Keeps each iteration at 200 queued commands.
        scene.physics.queues.actorCommands.removeAll();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCharacters);
}
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMicrosecond);

} // namespace
