// The particle system: emission at the effect's rate from active emitters, ageing and death, the
// forces, and the preparation of a frame (the live particles of the effects that may be seen,
// farthest from the camera first, on a task the renderer waits for).
#include "effects/ParticleSystem.h"

#include "data/components/ParticleComponents.h"
#include "engine/app/BackgroundJobQueue.h"
#include "data/components/TransformComponents.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/io/WinFileSystem.h"
#include "engine/render/Camera.h"
#include "game/SharedViews.h"
#include "world/render/ParticleResources.h"
#include "support/CaptureSupport.h"
#include "support/EntitySupport.h"
#include "data/components/EnvironmentComponents.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Drives ParticleSystem by two routes. For prepareAsync, add() writes live particles straight into
// a component's store and the test commits them to the EntityDatabase. For the simulation, give()
// sets the effects, named() makes a component that refers to one by name, and run() steps it with
// updateEffect, without any entity. Forces, logging and effects in the world need both: committed
// entities and system.update. The database is static, so it is cleared around each test, while the
// members at the end of the fixture start afresh with it.
class ParticleSystemTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Entities of an earlier test would otherwise be counted and drawn here. The view is a
        // shared object that outlives the test, so it is registered only while its index is
        // negative.
        kj::EntityDatabase::clear();
        if (shared::particleView.registrationIndex() < 0)
            kj::EntityDatabase::registerView(&shared::particleView);
    }
    void TearDown() override { kj::EntityDatabase::clear(); }

    // An effect with one live particle at `at`.
    static void add(int32_t id, const kj::Vector3<float>& at, bool enabled, bool visible, bool outOfRange,
                    bool hasParams = true)
    {
        // The entity goes into the current transaction; the tests commit once after their last add
        // and before they read the view.
        kj::Entity* entity = kj::EntityDatabase::getTransaction().createEntity(id, nullptr);
        auto* particle = new ParticleComponent();
        particle->isEnabled = enabled;
        particle->isVisible = visible;
        particle->isOutOfRange = outOfRange;
        // Without the effect pointer the component stands for one whose effect was not found, and
        // its live particle must not reach the frame.
        if (hasParams) {
            // White with full alpha, so the alpha of a prepared particle shows the intensity given
            // to prepareAsync and nothing else.
            ParticleEffectParams params;
            params.color = {255, 255, 255, 255};
            particle->effect = kj::SharedPtr<ParticleEffectParams>(new ParticleEffectParams(params));
        }
        // The room has to exist before the arrays are written. Setting count by hand takes the
        // place of emission, and the particle is halfway through its life (0.5 of 1.0), so it is
        // neither newborn nor due to die.
        particle->store.reserve(1);
        particle->store.count = 1;
        particle->store.bytes()[0] = 1;
        particle->store.floats(ParticleStore::kPositionX)[0] = at.x;
        particle->store.floats(ParticleStore::kPositionY)[0] = at.y;
        particle->store.floats(ParticleStore::kPositionZ)[0] = at.z;
        particle->store.floats(ParticleStore::kAge)[0] = 0.5f;
        particle->store.floats(ParticleStore::kLifetime)[0] = 1.0f;
        particle->store.floats(ParticleStore::kSize)[0] = 0.25f;
        // The raw pointer is handed over to the entity here, so the fields are filled in first.
        entity->addComponent(kj::AutoPtr<kj::ComponentBase>(particle));
    }

    // Equal bounds for lifetime and size and an extent of zero leave no spread: particles are born
    // exactly at the effect's place and die at a time the tests can work out. The limit of 1000 is
    // far above any count expected here, so it does not cut the emission.
    static ParticleEffectParams effect(const char* name, float rate, float lifetime)
    {
        ParticleEffectParams params;
        params.name = name;
        params.rate = rate;
        params.lifetime = {lifetime, lifetime};
        params.size = {0.1f, 0.1f};
        params.extent = {0.0f, 0.0f, 0.0f};
        params.maxParticles = 1000;
        return params;
    }

    // Replaces the system's whole list of effects. A second call also makes the system forget
    // which missing names it has logged, which the logging test relies on.
    static void give(ParticleSystem& system, std::initializer_list<ParticleEffectParams> effects)
    {
        ParticleEffectList list;
        for (const ParticleEffectParams& e : effects)
            list.effects.append(e);
        system.setEffects(list);
    }

    // Runs seconds of frames of dt on the one effect at origin.
    void run(ParticleSystem& system, ParticleComponent& effect, float seconds, float dt = 0.1f)
    {
        // The slack of 0.0001 keeps rounding in the running sum from adding a frame: one second at
        // 0.1 is ten frames, with t from 0 to about 0.9. A length that is no multiple of dt would
        // be rounded up to whole frames.
        for (float t = 0.0f; t < seconds - 1.0e-4f; t += dt)
            system.updateEffect(effect, origin, scratch, dt, inputs);
    }

    // Only the name is set. The system looks the effect up and builds the emitters in the first
    // updateEffect, so changes made before that, such as setEmittersActive(false), hold from the
    // first frame.
    ParticleComponent named(const char* name)
    {
        ParticleComponent effect;
        effect.isEnabled = true;
        effect.params = name;
        effect.particleCountMultiplier = 1.0f;
        return effect;
    }

    kj::Vector3<float> origin{0.0f, 0.0f, 0.0f};
    kj::Array<uint32_t> scratch;
    ParticleUpdateInputs inputs;
};

TEST_F(ParticleSystemTest, PreparesTheSeenParticlesFarthestFirst)
{
    // With the camera at the origin, y is the distance. The seen ones are added as 5, 20, 1, so
    // neither the order of adding nor its reverse gives the expected 20, 5, 1.
    add(1, {0.0f, 5.0f, 0.0f}, true, true, false);
    add(2, {0.0f, 20.0f, 0.0f}, true, true, false);
    add(3, {0.0f, 1.0f, 0.0f}, true, true, false);
    add(4, {0.0f, 2.0f, 0.0f}, false, true, false); // switched off
    add(5, {0.0f, 3.0f, 0.0f}, true, false, false); // hidden
    add(6, {0.0f, 4.0f, 0.0f}, true, true, true);   // out of range
    add(7, {0.0f, 6.0f, 0.0f}, true, true, false, false); // no effect found
    kj::EntityDatabase::getTransaction().commit();
    // All seven are in the view, so whatever is absent from the frame was left out by the
    // preparation and not by the view.
    ASSERT_EQ(shared::particleView.count(), 7);

    ParticleSystem system{kj::Handle<kj::Texture2D>()};
    PerspectiveCamera camera;
    camera.position = {0.0f, 0.0f, 0.0f};
    ParticlePreparation prepared;
    system.prepareAsync(prepared, camera, 0.5f);
    // The count is known before the wait: the particles are gathered within the call and only the
    // sorting is left to the task. The sorted list is read after the wait.
    EXPECT_EQ(system.visibleParticleCount(), 3);
    ASSERT_TRUE(prepared.task.valid());
    prepared.task.wait();
    ASSERT_EQ(prepared.particles.count(), 3);
    EXPECT_FLOAT_EQ(prepared.particles[0].position.y, 20.0f);
    EXPECT_FLOAT_EQ(prepared.particles[1].position.y, 5.0f);
    EXPECT_FLOAT_EQ(prepared.particles[2].position.y, 1.0f);
    // 255 x 0.5 is 127.5, which comes out as 128: the alpha is rounded, not cut.
    EXPECT_EQ(prepared.particles[0].color.a, 128) << "the transition's particle intensity";
    EXPECT_FLOAT_EQ(prepared.particles[0].size, 0.25f);

    // A second preparation replaces the first, finished or not.
    system.prepareAsync(prepared, camera, 1.0f);
    // Starts on the same object while the preparation just before has not been waited for. A count
    // of 3 afterwards, not 6 or 9, shows that the lists are refilled and not added to.
    system.prepareAsync(prepared, camera, 1.0f);
    prepared.task.wait();
    EXPECT_EQ(prepared.particles.count(), 3);
    EXPECT_EQ(prepared.particles[2].color.a, 255);
}

// The job queue's worker sorts the frame as the draw's own wait does (equal distances in the
// order gathered), a preparation whose job the queue dropped is sorted by the wait, and the
// preparation's lists keep their storage from frame to frame.
TEST_F(ParticleSystemTest, TheJobQueuesWorkerSortsTheFrameAsTheWaitDoesIntoKeptLists)
{
    // The three remainders (7, 11 and 3) give 60 different places, so a position identifies its
    // particle. Many are equally far from the camera below: i = 15 and i = 26 give (-2, 9, 0) and
    // (2, 9, 2), both 4 + 121 + 1 = 126 away, squared. Such ties reveal a sort that does not keep
    // the gathered order.
    for (int32_t i = 0; i < 60; ++i)
        add(1 + i, {float(i % 7) - 3.0f, float((i * 5) % 11), float(i % 3)}, true, true, false);
    kj::EntityDatabase::getTransaction().commit();
    ParticleSystem system{kj::Handle<kj::Texture2D>()};
    PerspectiveCamera camera;
    camera.position = {0.0f, -2.0f, 1.0f};
    const auto prepared = [&](ParticlePreparation& out) {
        system.prepareAsync(out, camera, 1.0f);
        out.task.wait();
        std::vector<kj::Vector3<float>> order;
        for (const ParticleInstance& p : out.particles)
            order.push_back(p.position);
        return order;
    };
    ParticlePreparation alone;
    // No queue is set yet, so this order comes from the wait alone. It is checked to run from far
    // to near before it serves as the measure for the others.
    const std::vector<kj::Vector3<float>> expected = prepared(alone);
    ASSERT_EQ(expected.size(), 60u);
    for (size_t i = 1; i < expected.size(); ++i)
        ASSERT_GE((expected[i - 1] - camera.position).lengthSquared(), (expected[i] - camera.position).lengthSquared());

    BackgroundJobQueue queue;
    std::thread worker([&] { queue.workerLoop(); });
    system.useJobQueue(&queue);
    ParticlePreparation out;
    // Either the worker or the wait may get to the job first here; the order must be the same
    // whichever does.
    EXPECT_EQ(prepared(out), expected);
    // Taken after the first frame has made the lists grow to 60. Later frames of the same size
    // must find the same addresses, which a new allocation would normally change.
    const ParticleInstance* storage = out.particles.data();
    const ParticleInstance* gathered = out.gathered.data();
    for (int frame = 0; frame < 3; ++frame) {
        system.prepareAsync(out, camera, 1.0f);
        // Waiting for the queue to run empty first leaves the sorting to the worker, so the wait
        // after it finds the work done.
        queue.waitUntilIdle();
        out.task.wait();
        EXPECT_EQ(out.particles.data(), storage) << "frame " << frame;
        EXPECT_EQ(out.gathered.data(), gathered) << "frame " << frame;
        EXPECT_EQ(out.particles.count(), 60);
    }
    // The thread has to be finished before its object is destroyed, since a std::thread that is
    // still joinable then ends the program.
    queue.stop(worker);

    // The worker is gone: the queued job is dropped with the queue, and the wait sorts.
    ParticlePreparation late;
    {
        BackgroundJobQueue stopped;
        system.useJobQueue(&stopped);
        system.prepareAsync(late, camera, 1.0f);
        // No thread runs this queue's loop, so the job stays queued until the queue is destroyed
        // at the end of the block.
        EXPECT_EQ(stopped.queuedCount(), 1);
        // The system holds a plain pointer to the queue, so it is taken back before the queue goes
        // out of scope.
        system.useJobQueue(nullptr);
    }
    EXPECT_TRUE(late.task.valid());
    late.task.wait();
    std::vector<kj::Vector3<float>> order;
    for (const ParticleInstance& p : late.particles)
        order.push_back(p.position);
    EXPECT_EQ(order, expected);
}

TEST_F(ParticleSystemTest, EmitsAtTheRateScaledByTheMultiplierAndNoneWhileInactive)
{
    ParticleSystem system{kj::Handle<kj::Texture2D>()};
    give(system, {effect("Steady", 10.0f, 100.0f)});
    // The lifetime of 100 s keeps every particle alive, so the count is what was emitted: rate x
    // multiplier x one second, for example 10 x 0.5 = 5.
    struct Case {
        const char* what;
        float multiplier;
        bool active;
        int32_t afterOneSecond;
    } const cases[] = {
        {"at the rate", 1.0f, true, 10},
        {"half the rate", 0.5f, true, 5},
        {"multiplier 0", 0.0f, true, 0},
        {"switched off", 1.0f, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ParticleComponent steady = named("Steady");
        steady.particleCountMultiplier = c.multiplier;
        steady.setEmittersActive(c.active);
        run(system, steady, 1.0f);
        // The emitter is built even when the effect is switched off or its multiplier is 0; it
        // just yields nothing.
        ASSERT_EQ(steady.emitters.count(), 1);
        EXPECT_EQ(steady.emitters[0]->isEmitting(), c.active);
        EXPECT_TRUE(steady.emitters[0]->isContinuous());
        EXPECT_EQ(steady.store.count, c.afterOneSecond);
        for (int32_t i = 0; i < steady.store.count; ++i)
            EXPECT_EQ(steady.store.bytes()[i], 1);
    }

    // Switched on again: the emitter starts afresh, flagged for the system.
    ParticleComponent later = named("Steady");
    // This one frame is owed only half a particle (10 x 0.05). Neither it nor the second spent
    // switched off may add to the count: after the restart one second gives 10, where emission
    // made up for the pause would give about 20.
    run(system, later, 0.05f, 0.05f);
    later.setEmittersActive(false);
    run(system, later, 1.0f);
    later.setEmittersActive(true);
    // setEmittersActive raises the flag and the next update consumes it, so it must be read before
    // run.
    EXPECT_TRUE(later.isEmitterSwitchedOn);
    run(system, later, 1.0f);
    EXPECT_FALSE(later.isEmitterSwitchedOn);
    EXPECT_EQ(later.store.count, 10);

    // An effect the file does not name builds no emitter and has no particles.
    ParticleComponent unknown = named("Nowhere");
    run(system, unknown, 1.0f);
    // Built means that the lookup has been done, not that an emitter exists, so code that reads
    // the emitters must allow for an empty list.
    EXPECT_TRUE(unknown.areEmittersBuilt);
    EXPECT_TRUE(unknown.emitters.isEmpty());
    EXPECT_EQ(unknown.store.count, 0);
}

// A fire already burning when it is first run starts with the particles of its local time (at
// most of its last particles' life), and that time stays its own.
TEST_F(ParticleSystemTest, APreSimulatedEffectStartsWithTheParticlesOfItsLocalTime)
{
    struct Case {
        float localTime;
        int32_t lowest, highest; // live particles after the first frame
    };
    // The first frame covers the local time plus its own 0.1 s: 10 x 0.6 = 6. After an hour only
    // the last 2 s of births can still be alive, about 20, with one either way for those born or
    // dying at the edge of the frame.
    for (const Case& c : {Case{0.5f, 6, 6}, Case{3600.0f, 19, 21}}) {
        SCOPED_TRACE(c.localTime);
        ParticleSystem system{kj::Handle<kj::Texture2D>()};
        give(system, {effect("Fire", 10.0f, 2.0f)});
        ParticleComponent fire = named("Fire");
        fire.isPreSimulated = true;
        fire.localTime = c.localTime;
        system.updateEffect(fire, origin, scratch, 0.1f, inputs);
        // The pre-simulation may be shortened to the particles' life, but the effect's own clock
        // must not be: 3600 becomes 3600.1, not 2.1.
        EXPECT_NEAR(fire.localTime, c.localTime + 0.1f, 1.0e-3f);
        EXPECT_GE(fire.store.count, c.lowest);
        EXPECT_LE(fire.store.count, c.highest);
    }
}

TEST_F(ParticleSystemTest, ParticlesAgeAndDieAtTheirLifetimeAndABurstEmitterFinishes)
{
    ParticleEffectParams burst = effect("Burst", 20.0f, 1.0f);
    burst.duration = 0.2f;
    ParticleSystem system{kj::Handle<kj::Texture2D>()};
    give(system, {burst});
    ParticleComponent puff = named("Burst");
    // Two frames of 0.1 at 20 per second give two particles each, and the duration of 0.2 is then
    // used up.
    run(system, puff, 0.2f);
    EXPECT_EQ(puff.store.count, 4);
    EXPECT_TRUE(puff.emitters.isEmpty()) << "a burst emitter is dropped once it has finished";
    run(system, puff, 0.5f);
    EXPECT_EQ(puff.store.count, 4);
    // Seven frames have run, yet the age is 0.6: the first particle was born in the first frame
    // and is aged only from the next one on.
    EXPECT_NEAR(puff.store.floats(ParticleStore::kAge)[0], 0.6f, 1.0e-4f);
    // Nine frames of 0.05 bring the first pair to about 1.05 and the second to about 0.95, so
    // neither lies on the lifetime of 1.0, where rounding would decide. The next 0.1 s takes the
    // second pair too.
    run(system, puff, 0.45f, 0.05f);
    EXPECT_EQ(puff.store.count, 2) << "the two older ones reached their lifetime";
    run(system, puff, 0.1f);
    EXPECT_EQ(puff.store.count, 0);
}

TEST_F(ParticleSystemTest, TheForcesMoveAndKillTheParticlesOfTheirLayers)
{
    // One still particle at (0, 0, 0) for a second under each force.
    kj::EntityDatabase::getTransaction().createEntity(1, nullptr);
    // The signs differ by kind: a positive strength pushes away from a local force but pulls
    // toward a line. So a push from x = -3, a negative push from x = 3 and a line at x = 3 all
    // give a velocity toward +x. The effect is on layer 1, which a force for layer 2 does not
    // touch.
    struct Case {
        const char* what;
        uint32_t typeId;
        uint32_t layers;
        kj::Vector3<float> at;
        float strength;
        float killRadius;
        // Expected: alive, and the sign of the particle's x velocity.
        bool alive;
        int velocitySign;
    } const cases[] = {
        {"the wind", ParticleGlobalForceComponent::s_typeId, 0, {0, 0, 0}, 2.0f, 0.0f, true, +1},
        {"a local push from behind", ParticleLocalForceComponent::s_typeId, 1, {-3, 0, 0}, 1.0f, 0.5f, true, +1},
        {"a local pull", ParticleLocalForceComponent::s_typeId, 1, {3, 0, 0}, -1.0f, 0.5f, true, +1},
        {"within the kill radius", ParticleLocalForceComponent::s_typeId, 1, {0.2f, 0, 0}, 1.0f, 0.5f, false, 0},
        {"another layer", ParticleLocalForceComponent::s_typeId, 2, {-3, 0, 0}, 1.0f, 0.5f, true, 0},
        {"a line pulls toward its segment", ParticleLineForceComponent::s_typeId, 1, {3, 0, -0.5f}, 1.0f, 0.0f, true, +1},
    };
    ParticleEffectParams still = effect("Still", 0.0f, 100.0f);
    still.layers = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs the database to itself: the entity id 1 is used again, and the force of
        // the case before would still act.
        kj::EntityDatabase::clear();
        if (shared::particleView.registrationIndex() < 0)
            kj::EntityDatabase::registerView(&shared::particleView);
        if (shared::weatherView.registrationIndex() < 0)
            kj::EntityDatabase::registerView(&shared::weatherView);
        kj::Entity* force = kj::EntityDatabase::getTransaction().createEntity(1, nullptr);
        // The wind has no place: its entity carries no TransformComponent, so the block that sets
        // the position passes it by.
        if (c.typeId == ParticleGlobalForceComponent::s_typeId) {
            for (uint32_t t : {WeatherComponent::s_typeId, PostProcessConfigComponent::s_typeId, FogComponent::s_typeId,
                               DirectionalLightComponent::s_typeId, CascadeShadowComponent::s_typeId,
                               ParticleGlobalForceComponent::s_typeId, ScreenTransitionComponent::s_typeId})
                force->addComponent(kjtest::makeComponent(t));
        } else {
            force->addComponent(kjtest::makeComponent(c.typeId));
            force->addComponent(kjtest::makeComponent(TransformComponent::s_typeId));
        }
        kj::EntityDatabase::getTransaction().commit();
        if (auto* global = force->getComponent<ParticleGlobalForceComponent>())
            global->globalForce = {c.strength, 0.0f, 0.0f};
        if (auto* place = force->getComponent<TransformComponent>())
            place->position = c.at;
        if (auto* local = force->getComponent<ParticleLocalForceComponent>()) {
            local->affectedParticleLayers = c.layers;
            local->localForce = c.strength;
            local->killRadius = c.killRadius;
            local->isEnabled = true;
        }
        if (auto* line = force->getComponent<ParticleLineForceComponent>()) {
            line->affectedParticleLayers = c.layers;
            // The line's place is at z = -0.5 and the offset of 0.5 brings its middle level with
            // the particle at z = 0, well within the half length of 1. Any pull along z would
            // therefore be an error.
            line->halfSegment = 1.0f;
            line->offset = 0.5f;
            line->force = c.strength;
        }

        ParticleSystem system{kj::Handle<kj::Texture2D>()};
        give(system, {still});
        ParticleComponent effect = named("Still");
        // At rate 0 this frame emits nothing, but it lets the system set the effect up. The single
        // particle is then written into the first slot by hand, with no reserve here, so this must
        // come first.
        run(system, effect, 0.1f);
        effect.store.count = 1;
        effect.store.bytes()[0] = 1;
        effect.store.floats(ParticleStore::kLifetime)[0] = 100.0f;
        // The forces are gathered by the frame's update.
        PerspectiveCamera camera;
        // This must come before the run, as updateEffect uses the forces gathered here. The effect
        // itself is no entity, so this short frame does not move it.
        system.update(scratch, 0.001f, 0.0, camera, inputs);
        run(system, effect, 1.0f);
        EXPECT_EQ(effect.store.count == 1, c.alive);
        if (!c.alive)
            continue;
        const float vx = effect.store.floats(ParticleStore::kVelocityX)[0];
        // Gives +1, 0 or -1, with anything within 0.0001 of zero counted as still.
        EXPECT_EQ((vx > 1.0e-4f) - (vx < -1.0e-4f), c.velocitySign) << vx;
        EXPECT_NEAR(effect.store.floats(ParticleStore::kVelocityZ)[0], 0.0f, 1.0e-4f)
            << "the line force pulls level within its segment";
    }
}

TEST_F(ParticleSystemTest, ParticlesDieBelowTheGroundAndTheWaterWhereTheEffectAsks)
{
    ParticleEffectParams rain = effect("Rain", 10.0f, 100.0f);
    rain.acceleration = {0.0f, 0.0f, -4.0f};
    rain.isKilledBelowGround = true;
    // The copies take over the ground flag from rain, so each must clear it, or it would die at -1
    // like the rain.
    ParticleEffectParams sea = rain;
    sea.name = "Sea";
    sea.isKilledBelowGround = false;
    sea.isKilledBelowWater = true;
    ParticleEffectParams dust = rain;
    dust.name = "Dust";
    dust.isKilledBelowGround = false;
    ParticleSystem system{kj::Handle<kj::Texture2D>()};
    give(system, {rain, sea, dust});
    inputs.groundHeight = [](float, float) { return -1.0f; };
    inputs.waterLevel = -3.0f;
    origin = {0.0f, 0.0f, 0.0f};

    ParticleComponent drops = named("Rain");
    ParticleComponent spray = named("Sea");
    ParticleComponent falling = named("Dust");
    for (ParticleComponent* e : {&drops, &spray, &falling}) {
        run(system, *e, 0.1f);
        // One frame at 10 per second has emitted a single particle; with the emitter off, the
        // count follows that one alone. At -4 it falls about 2 in the first second, past the
        // ground at -1 but not the water at -3, which it passes during the next.
        e->setEmittersActive(false);
        run(system, *e, 1.0f);
    }
    EXPECT_EQ(drops.store.count, 0) << "fell below the ground at -1";
    EXPECT_EQ(spray.store.count, 1) << "still above the water at -3";
    EXPECT_EQ(falling.store.count, 1);
    run(system, spray, 1.0f);
    EXPECT_EQ(spray.store.count, 0);

    // The override stands in for the terrain.
    ParticleComponent overridden = named("Rain");
    overridden.isGroundOverridden = true;
    // After a second the drop is at about -2, below the terrain's -1 but far above -100. It lives
    // only if the override is used in place of the terrain.
    overridden.groundOverride = -100.0f;
    run(system, overridden, 0.1f);
    overridden.setEmittersActive(false);
    run(system, overridden, 1.0f);
    EXPECT_EQ(overridden.store.count, 1);
}

TEST_F(ParticleSystemTest, TheWorldsUpdateRunsEveryEnabledEffectAtItsPlace)
{
    ParticleSystem system{kj::Handle<kj::Texture2D>()};
    give(system, {effect("Steady", 10.0f, 100.0f)});
    for (int32_t id : {1, 2}) {
        kj::Entity* entity = kj::EntityDatabase::getTransaction().createEntity(id, nullptr);
        auto* particle = new ParticleComponent(named("Steady"));
        // Both entities are alike but for this flag, so the second shows that a disabled effect is
        // not even set up.
        particle->isEnabled = id == 1;
        entity->addComponent(kj::AutoPtr<kj::ComponentBase>(particle));
        auto* place = new TransformComponent();
        place->position = {5.0f, 6.0f, 7.0f};
        entity->addComponent(kj::AutoPtr<kj::ComponentBase>(place));
    }
    kj::EntityDatabase::getTransaction().commit();
    PerspectiveCamera camera;
    for (int32_t frame = 0; frame < 10; ++frame)
        system.update(scratch, 0.1f, 0.0, camera, inputs);
    const ParticleComponent& on = *kj::EntityDatabase::findEntity(1)->getComponent<ParticleComponent>();
    const ParticleComponent& off = *kj::EntityDatabase::findEntity(2)->getComponent<ParticleComponent>();
    ASSERT_EQ(on.store.count, 10);
    // With no extent, speed or acceleration in the effect, a particle stays where it was born, so
    // its position is the entity's.
    EXPECT_FLOAT_EQ(on.store.floats(ParticleStore::kPositionX)[0], 5.0f);
    EXPECT_FLOAT_EQ(on.store.floats(ParticleStore::kPositionZ)[0], 7.0f);
    EXPECT_EQ(off.store.count, 0);
    EXPECT_FALSE(off.areEmittersBuilt);
    system.update(scratch, 0.0f, 0.0, camera, inputs);
    EXPECT_EQ(on.store.count, 10) << "a still world changes nothing";

    ParticlePreparation prepared;
    system.prepareAsync(prepared, camera, 1.0f);
    prepared.task.wait();
    // Ten particles are alive, but named() does not set isVisible, so the frame gathers none of
    // them.
    EXPECT_EQ(system.visibleParticleCount(), 0) << "not visible";
}

// An effect name the file lacks is logged once, with the first entity that names it; the entity
// shows nothing and the others run. Effects set anew log it again.
TEST_F(ParticleSystemTest, AnEffectMissingFromTheFileIsLoggedOnceWithItsEntity)
{
    ParticleSystem system{kj::Handle<kj::Texture2D>()};
    give(system, {effect("Steady", 10.0f, 100.0f)});
    const struct {
        int32_t id;
        const char* entity;
        const char* effect;
    } effects[] = {{11, "SootyForge", "Sooty"}, {12, "SootyForge", "Sooty"}, {13, "Lamp", "Steady"}, {14, "Bare", ""}};
    for (const auto& e : effects) {
        kj::Entity* entity = kj::EntityDatabase::getTransaction().createEntity(e.id, e.entity);
        entity->addComponent(kj::AutoPtr<kj::ComponentBase>(new ParticleComponent(named(e.effect))));
    }
    kj::EntityDatabase::getTransaction().commit();
    PerspectiveCamera camera;
    // Captures stderr only while the frames run, so each call returns just the lines those frames
    // wrote. The comparisons are with the whole text, so a repeated line fails them as well.
    const auto logOfFrames = [&](int32_t frames) {
        kjtest::StderrCapture log;
        for (int32_t frame = 0; frame < frames; ++frame)
            system.update(scratch, 0.1f, 0.0, camera, inputs);
        return log.take();
    };
    const std::string once = "ParticleSystem: no effect \"Sooty\" in the effects file (entity 11, \"SootyForge\").\n";
    EXPECT_EQ(logOfFrames(3), once);
    EXPECT_EQ(kj::EntityDatabase::findEntity(12)->getComponent<ParticleComponent>()->store.count, 0);
    // 10 per second over three frames of 0.1: the missing effect of its neighbours does not hold
    // it up.
    EXPECT_EQ(kj::EntityDatabase::findEntity(13)->getComponent<ParticleComponent>()->store.count, 3);

    // A new entity naming it is not logged again; after a reload of the effects it is.
    kj::Entity* later = kj::EntityDatabase::getTransaction().createEntity(15, "SootyForge");
    later->addComponent(kj::AutoPtr<kj::ComponentBase>(new ParticleComponent(named("Sooty"))));
    kj::EntityDatabase::getTransaction().commit();
    EXPECT_EQ(logOfFrames(1), "");
    // Entities 11, 12 and 15 still name the missing effect, yet the line expected below is for 16:
    // those looked up earlier are not reported again, only the newcomer is.
    give(system, {effect("Steady", 10.0f, 100.0f)});
    kj::Entity* reloaded = kj::EntityDatabase::getTransaction().createEntity(16, "SootyKiln");
    reloaded->addComponent(kj::AutoPtr<kj::ComponentBase>(new ParticleComponent(named("Sooty"))));
    kj::EntityDatabase::getTransaction().commit();
    EXPECT_EQ(logOfFrames(1), "ParticleSystem: no effect \"Sooty\" in the effects file (entity 16, \"SootyKiln\").\n");
}

TEST_F(ParticleSystemTest, TheSampleEffectsFileIsReadAndEveryEffectEmits)
{
    kj::WinFileSystem files;
    ParticleSystem system{kj::Handle<kj::Texture2D>()};
    system.loadEffects(KJ_DATA_SOURCE_DIR "/Mods/Trevinor/Config/Particles.txt", &files);
    for (const char* name : {"Campfire", "Embers", "SmokeColumn", "ChimneySmoke", "LanternGlow", "RainDrops",
                             "RainMist", "RunningDust", "SpearTrail"}) {
        SCOPED_TRACE(name);
        // An ASSERT, since running a name that was not found would just give no particles and hide
        // the cause. The dereferences of findEffect further down also rely on this loop having
        // found every name.
        ASSERT_NE(system.findEffect(name), nullptr);
        ParticleComponent e = named(name);
        run(system, e, 1.0f);
        EXPECT_GT(e.store.count, 0);
    }
    const ParticleEffectParams& smoke = *system.findEffect("ChimneySmoke");
    EXPECT_GT(smoke.acceleration.z, 0.0f) << "smoke rises";
    // The fires light what is about them; smoke and rain do not.
    for (const char* name : {"Campfire", "Embers", "LanternGlow"}) {
        SCOPED_TRACE(name);
        const ParticleEffectParams& fire = *system.findEffect(name);
        ASSERT_TRUE(fire.pointLight);
        EXPECT_GT(fire.pointLight->intensity, 0.0f);
        EXPECT_GT(fire.lightFactor, 0.0f);
        EXPECT_FALSE(fire.pointLight->isShadowEnabled) << "a light a particle: none casts shadows";
    }
    for (const char* name : {"SmokeColumn", "ChimneySmoke", "RainDrops", "RainMist", "RunningDust", "SpearTrail"})
        EXPECT_FALSE(system.findEffect(name)->pointLight) << name;
}

// An effect with a light gets a light of its own, copied from the description and dark until the
// light rule animates it, and the scale times; each particle is born with the effect's light
// factor. An effect without one gets none.
TEST_F(ParticleSystemTest, ALitEffectGetsALightOfItsOwnAndItsParticlesTheLightFactor)
{
    ParticleEffectParams lit = effect("Lit", 10.0f, 100.0f);
    lit.lightFactor = 0.75f;
    // Copying the parameters copies only the shared pointer, so the system's list refers to this
    // same light. That is why the test below checks that the component's light is another object.
    lit.pointLight = kj::makeShared<PointLightComponent>();
    lit.pointLight->color = {255, 150, 70, 255};
    lit.pointLight->intensity = 0.5f;
    lit.scaleInTime = 0.1f;
    lit.scaleOutTime = 0.3f;
    ParticleSystem system{kj::Handle<kj::Texture2D>()};
    give(system, {lit, effect("Dark", 10.0f, 100.0f)});
    ParticleComponent a = named("Lit");
    ParticleComponent b = named("Lit");
    ParticleComponent dark = named("Dark");
    // Two components of one effect, to show that the light is made for each component and not for
    // each effect. Half a second at 10 per second gives the five particles counted below.
    run(system, a, 0.5f);
    run(system, b, 0.5f);
    run(system, dark, 0.5f);
    ASSERT_TRUE(a.particleLight);
    EXPECT_NE(a.particleLight.get(), b.particleLight.get()) << "each effect its own";
    EXPECT_NE(a.particleLight.get(), system.findEffect("Lit")->pointLight.get());
    EXPECT_EQ(a.particleLight->color, (kj::RGBA{255, 150, 70, 255}));
    EXPECT_FLOAT_EQ(a.particleLight->intensity, 0.5f);
    // The full intensity is copied but the animated one starts at 0. Nothing in this test runs the
    // rule that raises it, so it stays there.
    EXPECT_FLOAT_EQ(a.particleLight->animatedIntensity, 0.0f);
    EXPECT_FLOAT_EQ(a.scaleInTime, 0.1f);
    EXPECT_FLOAT_EQ(a.scaleOutTime, 0.3f);
    ASSERT_EQ(a.store.count, 5);
    for (int32_t i = 0; i < a.store.count; ++i)
        EXPECT_FLOAT_EQ(a.store.floats(ParticleStore::kLightFactor)[i], 0.75f);
    EXPECT_FALSE(dark.particleLight);
    EXPECT_FLOAT_EQ(dark.store.floats(ParticleStore::kLightFactor)[0], 0.0f);
}

} // namespace
