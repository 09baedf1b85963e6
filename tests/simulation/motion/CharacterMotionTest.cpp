/*
 * Drives the rules for walking, jumping, falling, swimming, floating, turning and ground probing
 * on small physics scenes, and checks the event and armour sounds that go with them. A typical
 * test places ground or a sea and a few bodies, sets the inputs on a character's motion component,
 * lets run advance the world, and then reads speeds, positions and flags. Within a tick the ground
 * probe has to come before the motion rules, whose commands wait in the physics queues until the
 * step applies them. Tests that call a rule directly skip the step and read its queued commands or
 * changed components instead. The sound tests at the end need no physics scene.
 */
#include "simulation/motion/CharacterMotion.h"

#include "data/CollisionShapeInfo.h"

#include "engine/math/Random.h"
#include "engine/physics/PhysicsMaterial.h"
#include "engine/physics/PhysicsSpace.h"
#include "engine/sound/GameAudio.h"
#include "simulation/EntitySounds.h"
#include "simulation/EntityStateSync.h"
#include "simulation/PhysicsResults.h"

#include "support/CaptureSupport.h"

#include "../LiveWorldSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

using V3 = kj::Vector3<float>;
// One tick of the simulation, in seconds. Durations in the tests turn into ticks through it: 0.5 s
// is 30 ticks.
constexpr float kStep = 1.0f / 60.0f;

// A live world with a physics scene, plus helpers that build ground, characters, crates and a sea,
// and run, which advances all of it in the order the rules need.
class CharacterMotion : public kjtest::LiveWorldTest {
protected:
    void SetUp() override
    {
        // The views are globals that stay registered from one test to the next, so only those with
        // a negative index are registered. This is done before the base set-up.
        for (kj::EntityView* view : std::initializer_list<kj::EntityView*>{&shared::displayMessageView,
                                                                          &shared::interactionView})
            if (view->registrationIndex() < 0)
                kj::EntityDatabase::registerView(view);
        LiveWorldTest::SetUp();
        withScene();
        // Falls and jumps are reckoned with this 20 m/s²: a jump at 6 m/s rises 36 / 40 = 0.9 and
        // lasts 0.6 s, and a drop of height h lands at sqrt(40 * h).
        world.gravity = V3(0.0f, 0.0f, -20.0f);
        // The context only points at these members, which live as long as the fixture does.
        context.physics = &physics;
        context.audio = &audio;
        context.random = &random;
    }
    // A static box of the engine-space half extents whose top is at top, with a named material.
    void addGround(const V3& centre, const V3& half, const char* material = "Grass")
    {
        // The material's name is what the rules go by: "Ice" takes traction away, and the probe
        // reports the name as the ground's.
        kj::PhysicsMaterial* made = physics.acquireMaterial(kj::String(material), 1.0f, 1.0f, 0.0f, false);
        kj::PhysicsBody* body = kj::createBody(physics, false, centre, kj::Quaternion(), -1);
        // The half extents come with z up and have their axes exchanged for the physics shape,
        // while the centre is passed to the body as it is. Left unexchanged, a wide, flat floor
        // would stand on edge.
        kj::SharedPtr<kj::PhysicsShape> shape = kj::createShape(physics, kj::BoxGeometry(kj::exchangeAxes(half)), V3(),
                                                                kj::Quaternion(), made, false);
        // The first filter word tells the kinds of body apart: 0x8 for ground, 0x1 for characters,
        // 0x10 for crates. The third holds the entity id on characters and crates and all ones on
        // ground, which belongs to no entity.
        physics.setShapeFilterData(shape.get(), 0x8u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu);
        kj::attachShape(*body, shape);
        // The body is only queued here and enters the scene with the next step, so a test that
        // probes without run has to step once first.
        physics.queues.actorsToAdd.append(body);
        bodies.push_back(body);
    }

    // A character of radius 0.4 and height 1.8 (times size) centred at position, with a "Body"
    // capsule and a "Feet" sphere below it; mass 60.
    kj::Entity* addCharacter(const V3& position, std::initializer_list<uint32_t> extra = {}, float size = 1.0f)
    {
        // At size 1 the "Feet" sphere reaches 0.55 + 0.38 = 0.93 below the centre, a little lower
        // than the capsule's 0.9, so the feet are what touches the ground. A centre at 0.95
        // therefore starts 0.02 above ground whose top is at 0. At size 0.5 the feet reach 0.465
        // down, at 0.25 about 0.23.
        std::vector<uint32_t> types{InstanceComponent::s_typeId, CharacterMotionComponent::s_typeId,
                                    StaminaComponent::s_typeId, HealthComponent::s_typeId};
        types.insert(types.end(), extra.begin(), extra.end());
        kj::Entity* entity = commitEntityWithBody(position, types, size);
        CharacterMotionComponent& motion = component<CharacterMotionComponent>(entity);
        // Walk, sprint and exhausted speeds are set far apart, so a measured speed shows which of
        // them was in force.
        motion.walkSpeed = 2.0f;
        motion.sprintSpeed = 6.0f;
        motion.noStaminaSpeed = 1.0f;
        motion.turnSpeed = 360.0f;
        motion.jumpSpeed = 6.0f;
        motion.jumpSpeedNoStamina = 3.0f;
        // The leeway of 0.2 s divides the cases in both jump tests: 0.1 s and 0.05 s fall within
        // it, 0.4 s and 1 s do not.
        motion.jumpLeeway = 0.2f;
        motion.forcedMaxSpeed = -1.0f;
        component<StaminaComponent>(entity).stamina = 100.0f;
        return entity;
    }

    // A crate: a 1 x 1 x 1 box of mass 20.
    kj::Entity* addCrate(const V3& position, std::initializer_list<uint32_t> extra = {})
    {
        // A crate has no motion, stamina or health component, so the character rules have nothing
        // to work on; what the water does to it comes from its body, box and transform.
        std::vector<uint32_t> types{InstanceComponent::s_typeId};
        types.insert(types.end(), extra.begin(), extra.end());
        return commitEntityWithBody(position, types, 0.0f);
    }

    // A character of the size, or a crate for size 0.
    kj::Entity* commitEntityWithBody(const V3& position, const std::vector<uint32_t>& extra, float size)
    {
        std::vector<uint32_t> types{TransformComponent::s_typeId, PhysicsComponent::s_typeId};
        types.insert(types.end(), extra.begin(), extra.end());
        // The id is read ahead of commitEntity, which is expected to take it: the body and the
        // shapes' filter data below have to carry the same id as the entity.
        const int32_t id = nextId;
        kj::Entity* entity = commitEntity(types);
        kj::PhysicsBody* body = kj::createBody(physics, true, position, kj::Quaternion(), id);
        PhysicsComponent& c = component<PhysicsComponent>(entity);
        InstanceComponent& instance = component<InstanceComponent>(entity);
        if (size > 0.0f) {
            kj::SharedPtr<kj::PhysicsShape> torso = kj::createShape(
                physics, kj::CapsuleGeometry(0.4f * size, 0.5f * size), V3(), kj::Quaternion(), nullptr, false);
            kj::SharedPtr<kj::PhysicsShape> feet =
                kj::createShape(physics, kj::SphereGeometry(0.38f * size), kj::exchangeAxes(V3(0.0f, 0.0f, -0.55f * size)),
                                kj::Quaternion(), nullptr, false);
            for (const kj::SharedPtr<kj::PhysicsShape>& shape : {torso, feet}) {
                // Both shapes carry the entity's id, which marks them as parts of one body.
                physics.setShapeFilterData(shape.get(), 0x1u, 0xFFFFFFFFu, uint32_t(id), 0xFFFFFFFFu);
                kj::attachShape(*body, shape);
            }
            // The motion rules tell the feet from the torso by these names; the log test below
            // reports a contact through the shape named "Feet".
            c.namedShapes.insert(kj::String("Body"), torso);
            c.namedShapes.insert(kj::String("Feet"), feet);
            kj::setMassAndUpdateInertia(*body, 60.0f, true);
            // The component's mass repeats the body's. A test that changes one has to change the
            // other, as the ledge test does.
            c.mass = 60.0f;
            // As a model file has it: its height along y.
            instance.aabb.halfExtents = V3(0.4f, 0.9f, 0.4f) * size;
        } else {
            // A cube has equal sides, so its extents need no exchange of axes.
            kj::SharedPtr<kj::PhysicsShape> box = kj::createShape(physics, kj::BoxGeometry(V3(0.5f, 0.5f, 0.5f)), V3(),
                                                                  kj::Quaternion(), nullptr, false);
            physics.setShapeFilterData(box.get(), 0x10u, 0xFFFFFFFFu, uint32_t(id), 0xFFFFFFFFu);
            kj::attachShape(*body, box);
            kj::setMassAndUpdateInertia(*body, 20.0f, false);
            c.mass = 20.0f;
            instance.aabb.halfExtents = V3(0.5f, 0.5f, 0.5f);
        }
        kj::BodyDynamics dynamics;
        // The body starts with the scene's gravity disabled, so nothing pulls it down until the
        // game's own code does.
        dynamics.isGravityDisabled = true;
        kj::setBodyDynamics(*body, dynamics);
        // Starts at full friction; the walking test watches the rules take it to 0 on the move and
        // back to 1 at rest.
        kj::setBodyFriction(*body, 1.0f);
        physics.queues.actorsToAdd.append(body);
        bodies.push_back(body);
        // The component is filled in by hand as if the body were already in the scene, so the
        // rules accept it on the first tick, when the queue has yet to be applied.
        c.body = body;
        c.isInScene = true;
        c.isDynamic = true;
        // The rules read the transform before the first step has copied any result into it, so it
        // has to agree with the body from the start.
        component<TransformComponent>(entity).position = position;
        return entity;
    }

    void addSea(float level)
    {
        // The sea is nothing but an entity with a level: it has no body, and the rules compare
        // heights with waterLevel.
        kj::Entity* sea = commitEntity({WaterComponent::s_typeId});
        component<WaterComponent>(sea).waterLevel = level;
    }

    // One tick of the rules this file is about, then one physics step and its results; before
    // runs ahead of the rules, after between the rules and the step.
    void run(float seconds, const std::function<void()>& before = {}, const std::function<void()>& after = {})
    {
        // The small margin absorbs the rounding of the summed steps, so run(kStep) makes exactly
        // one tick and not two.
        for (float t = 0.0f; t < seconds - 1e-4f; t += kStep) {
            if (before)
                before();
            // The probe fills in what lies under each body and where the water stands, which the
            // motion rules read on the next line.
            updateGroundAndWater(kStep, physics);
            GameSystems::updateCharacterMotion(kStep, kStep, context, 0.0f, true);
            // At this point the rules' commands are still queued; the step below consumes them, so
            // a test that wants to see an impulse has to look from here.
            if (after)
                after();
            // Probe results are good for one tick. They are cleared here, so after run the ground
            // fields are empty and tests look at feetContact, which the motion component keeps.
            clearGroundAndWater();
            step(kStep);
            // Copies the step's outcome back into the components, so the next tick's rules and the
            // tests read the new positions.
            world.updatePhysicsAfterSimulationResults(kStep, true);
        }
    }

    static float horizontalSpeed(kj::Entity* entity)
    {
        // Read from the physics body itself and not from a component, so it is the speed the step
        // really produced.
        const V3 v = kj::getLinearVelocity(*component<PhysicsComponent>(entity).body);
        return std::hypot(v.x, v.y);
    }

    // The impulses queued for the entity's body since the queue was last applied.
    std::vector<V3> queued(kj::Entity* entity, kj::ActorCommandCode code)
    {
        std::vector<V3> found;
        // The queue is shared by all bodies and all kinds of command, so both the actor and the
        // code have to match. Matches are returned in the order they were queued.
        for (const kj::PhysicsContext::ActorCommand& command : physics.queues.actorCommands)
            if (command.actor == component<PhysicsComponent>(entity).body.get() && command.code == int32_t(code))
                found.push_back(command.vector);
        return found;
    }

    GameAudio audio;
    kj::Random random;
    GameSystemContext context;
};

TEST_F(CharacterMotion, WalksAtItsSpeedWithFrictionOnlyWhileStanding)
{
    // The slab's top is at -0.5 + 0.5 = 0, which the heights in these tests are measured from.
    addGround(V3(0.0f, 0.0f, -0.5f), V3(50.0f, 50.0f, 0.5f));
    kj::Entity* hare = addCharacter(V3(0.0f, 0.0f, 0.95f));
    CharacterMotionComponent& motion = component<CharacterMotionComponent>(hare);
    // Half a second lets the character settle, so that the friction of standing is in place before
    // it moves.
    run(0.5f);
    EXPECT_TRUE(motion.feetContact);
    EXPECT_EQ(component<PhysicsComponent>(hare).dynamicFriction, 1.0f) << "standing";

    motion.controlSpeed = 1.0f;
    motion.moveDirection = V3(0.0f, 1.0f, 0.0f);
    // A single tick, to show that friction goes at once and not only when speed has built up.
    run(1.0f / 60.0f);
    EXPECT_EQ(component<PhysicsComponent>(hare).dynamicFriction, 0.0f) << "moving from the first tick";
    EXPECT_EQ(component<PhysicsComponent>(hare).staticFriction, 0.0f);
    run(2.0f);
    EXPECT_NEAR(horizontalSpeed(hare), 2.0f, 0.2f);
    // Two seconds at full speed would cover 4; the bound of 2.5 leaves room for getting up to
    // speed.
    EXPECT_GT(component<TransformComponent>(hare).position.y, 2.5f);
    // It was created facing +x, so this has taken a quarter turn to +y.
    EXPECT_GT(motion.faceDirection.y, 0.95f) << "turned to the way it walks";

    motion.controlSpeed = 0.0f;
    run(1.0f);
    EXPECT_EQ(component<PhysicsComponent>(hare).dynamicFriction, 1.0f);
    EXPECT_LT(horizontalSpeed(hare), 0.1f);
}

// A small character landed squarely on another's head (a wolf on the one it runs at) finds no
// footing there: it slides off and comes down on the ground beside it.
TEST_F(CharacterMotion, ACharacterLandedOnAnothersHeadSlidesOff)
{
    addGround(V3(0.0f, 0.0f, -0.5f), V3(50.0f, 50.0f, 0.5f));
    kj::Entity* wanderer = addCharacter(V3(0.0f, 0.0f, 0.95f));
    // The head's top is at 1.85; the small one's feet rest on it.
    kj::Entity* wolf = addCharacter(V3(0.0f, 0.0f, 2.32f), {}, 0.5f);
    run(2.0f);
    const V3 below = component<TransformComponent>(wanderer).position;
    const V3 fallen = component<TransformComponent>(wolf).position;
    // The two radii are 0.4 and 0.2, so beyond 0.6 the bodies no longer overlap seen from above.
    EXPECT_GT(std::hypot(fallen.x - below.x, fallen.y - below.y), 0.6f) << "beside the wanderer";
    // Standing on the ground its centre is at about 0.47, against 2.32 on the head.
    EXPECT_LT(fallen.z, 1.0f) << "down on the ground";
    EXPECT_TRUE(component<CharacterMotionComponent>(wolf).feetContact);
    EXPECT_TRUE(component<CharacterMotionComponent>(wanderer).feetContact) << "the ground is footing";
}

// A character whose feet rest on another's head (as the step reports it, tick after tick) is
// told in the log once it has stood there for half a second, with where it stands.
TEST_F(CharacterMotion, ACharacterThatStandsOnAnotherIsToldInTheLogOnce)
{
    addGround(V3(0.0f, 0.0f, -0.5f), V3(50.0f, 50.0f, 0.5f));
    kj::Entity* wanderer = addCharacter(V3(0.0f, 0.0f, 0.95f));
    kj::Entity* wolf = addCharacter(V3(0.0f, 0.0f, 2.32f), {}, 0.5f);
    wanderer->m_name = "Wanderer";
    wolf->m_name = "Wolf";
    // One tick applies the queue and brings both bodies into the scene. From here on nothing
    // steps, so they stay where they are and the logged position is known.
    run(kStep);
    PhysicsComponent& body = component<PhysicsComponent>(wolf);
    kj::PhysicsContext::CollisionInfo onHead;
    onHead.shape = body.namedShapes.find(kj::String("Feet"))->get();
    onHead.otherActor = component<PhysicsComponent>(wanderer).body.get();
    // Stands in for the physics step: each tick gets exactly one contact, feet on the other's
    // body, and the commands of the tick before are dropped, as no step would consume them.
    const auto stand = [&](int ticks) {
        for (int i = 0; i < ticks; ++i) {
            physics.contacts.assign(1, {body.body.get(), onHead});
            physics.queues.actorCommands.removeAll();
            GameSystems::updateCharacterMotion(kStep, kStep, context, 0.0f, true);
        }
    };
    const std::string told = "Character motion: \"Wolf\" stands on \"Wanderer\" at (0.0, 0.0, 2.3).";
    kjtest::StderrCapture early;
    // 25 ticks are about 0.42 s, short of the half second.
    stand(25);
    EXPECT_EQ(early.take().find("stands on"), std::string::npos) << "not yet";
    kjtest::StderrCapture later;
    // 65 ticks in all, about 1.08 s. The half second is passed at tick 30, and a message repeated
    // every half second would show up a second time by tick 60.
    stand(40);
    const std::string log = later.take();
    EXPECT_NE(log.find(told), std::string::npos) << log;
    // The first and the last place where the text is found are the same, so it occurs once.
    EXPECT_EQ(log.find(told), log.rfind(told)) << "once";
    EXPECT_EQ(log.find("stands on \"Wolf\""), std::string::npos);
    // The invented contact holds plain pointers to the bodies, so it is taken out before the
    // fixture is torn down.
    physics.contacts.clear();
    physics.queues.actorCommands.removeAll();
}

TEST_F(CharacterMotion, SprintsUntilStaminaRunsOut)
{
    addGround(V3(0.0f, 0.0f, -0.5f), V3(80.0f, 80.0f, 0.5f));
    kj::Entity* hare = addCharacter(V3(-40.0f, 0.0f, 0.95f));
    CharacterMotionComponent& motion = component<CharacterMotionComponent>(hare);
    // At 40 a second the 100 of stamina last 2.5 s: 40 are spent after the first run, and the
    // second run, which ends at 3 s, leaves about half a second to slow down in.
    motion.sprintStaminaCostPerSecond = 40.0f;
    motion.isSprintRequested = true;
    // Half speed is asked for on purpose, to show that the sprint raises it to 1.
    motion.controlSpeed = 0.5f;
    run(1.0f);
    EXPECT_TRUE(motion.isSprinting);
    EXPECT_EQ(motion.controlSpeed, 1.0f) << "a sprint is at full speed";
    EXPECT_NEAR(horizontalSpeed(hare), 6.0f, 0.5f);
    const StaminaComponent& stamina = component<StaminaComponent>(hare);
    EXPECT_NEAR(stamina.staminaSpent, 40.0f, 1.5f);
    run(2.0f);
    // Spending is summed in staminaSpent while stamina keeps its value, so what is left is the
    // difference of the two.
    EXPECT_LT(stamina.stamina - stamina.staminaSpent, 0.0f);
    EXPECT_FALSE(motion.isSprinting) << "out of breath";
    EXPECT_NEAR(horizontalSpeed(hare), 1.0f, 0.2f) << "the no-stamina speed";
}

TEST_F(CharacterMotion, AJumpPressedJustBeforeLandingIsBuffered)
{
    addGround(V3(0.0f, 0.0f, -0.5f), V3(50.0f, 50.0f, 0.5f));
    // One press within the 0.2 s leeway and one before it.
    struct Case {
        float pressBeforeLanding;
        bool jumps;
    } cases[] = {{0.1f, true}, {0.4f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pressBeforeLanding);
        // Each case gets a new character, removed at its end, so no timer or jump count carries
        // over and the two never stand in the same place.
        kj::Entity* hare = addCharacter(V3(0.0f, 0.0f, 0.95f));
        CharacterMotionComponent& motion = component<CharacterMotionComponent>(hare);
        run(0.3f);
        ASSERT_TRUE(motion.feetContact);
        // Held for one tick only: the callback below clears it at the start of each later tick, so
        // the second jump can come only from the press made there.
        motion.jumpRequested = true;
        run(kStep);
        float peak = 0.0f;
        bool pressed = false;
        bool landed = false;
        run(2.5f, [&] {
            const float z = component<TransformComponent>(hare).position.z;
            const float vz = kj::getLinearVelocity(*component<PhysicsComponent>(hare).body).z;
            peak = std::max(peak, z);
            // Time to touch down at this speed: the press comes that long before landing.
            motion.jumpRequested = false;
            // Looks only at the way down, above standing height, and presses once.
            if (!pressed && !landed && vz < 0.0f && z > 0.95f) {
                const float fall = z - 0.95f;
                // Solves fall = u * t + 10 * t * t for the time t, with u = -vz the downward speed
                // and 10 half of gravity. At the top of the first jump fall is 0.9 and vz is 0, so
                // t = sqrt(36) / 20 = 0.3 s. The 0.4 s case is therefore pressed as soon as the
                // fall begins, about 0.3 s before landing, which is still outside the leeway.
                const float t = (vz + std::sqrt(vz * vz + 40.0f * fall)) / 20.0f;
                if (t <= c.pressBeforeLanding) {
                    motion.jumpRequested = true;
                    pressed = true;
                }
            }
            if (pressed && motion.feetContact)
                landed = true;
        });
        ASSERT_TRUE(pressed);
        EXPECT_GT(peak, 0.6f) << "the first jump";
        // The first jump lies about 2.5 s back by now. A second one made on landing, about 0.6 s
        // into the run, would lie about 1.9 s back, so 2 tells them apart.
        const bool jumpedAgain = motion.sinceLastJump < 2.0f;
        EXPECT_EQ(jumpedAgain, c.jumps);
        removeBall(hare);
    }
}

TEST_F(CharacterMotion, AJumpInTheAirWaitsForTheGround)
{
    // There is no ground in this test, so a jump can be allowed only by the counters and timers
    // set below.
    kj::Entity* hare = addCharacter(V3(0.0f, 0.0f, 30.0f));
    CharacterMotionComponent& motion = component<CharacterMotionComponent>(hare);
    motion.maxJumps = 1;
    // With the one jump used, no time in the air brings it back. With none used, a jump is allowed
    // within the 0.2 s leeway and again after a very long time in the air (21 s), but not at 1 s.
    const struct {
        int32_t jumps;
        float airTime;
        bool allowed;
    } cases[] = {{1, 1.0f, false}, {1, 25.0f, false}, {0, 1.0f, false}, {0, 0.05f, true}, {0, 21.0f, true}};
    for (const auto& c : cases) {
        // Everything the decision depends on is set anew for each case, so the result of one does
        // not reach the next.
        motion.isJumpInitiated = false;
        motion.jumpsSinceLastGroundHit = c.jumps;
        motion.sinceLastGroundHit = c.airTime;
        motion.sinceLastJump = 5.0f;
        motion.jumpTimer = -1.0f;
        motion.jumpRequested = true;
        // Called directly for one tick, without probe or step, so the air time is the one given in
        // the case.
        GameSystems::updateCharacterMotion(kStep, kStep, context, 0.0f, true);
        EXPECT_EQ(motion.isJumpInitiated, c.allowed) << c.jumps << " jumps, " << c.airTime << " s in the air";
    }
}

TEST_F(CharacterMotion, ANonPlayerStepsUpALowLedge)
{
    addGround(V3(0.0f, 0.0f, -0.5f), V3(50.0f, 50.0f, 0.5f));
    // A ledge 0.3 high whose face is 0.6 ahead of the character's centre.
    addGround(V3(0.0f, 10.6f, 0.15f), V3(5.0f, 10.0f, 0.15f), "Stone");
    // It is 0.45 tall, so the 0.3 ledge is well over half its height. The ledge's face lies at y
    // 0.6, and from y -2 the hare has time to reach its walking speed first.
    kj::Entity* hare = addCharacter(V3(0.0f, -2.0f, 0.24f), {}, 0.25f);
    // A hare's weight: the push up is made for small bodies.
    kj::setMassAndUpdateInertia(*component<PhysicsComponent>(hare).body, 4.0f, true);
    component<PhysicsComponent>(hare).mass = 4.0f;
    CharacterMotionComponent& motion = component<CharacterMotionComponent>(hare);
    run(0.3f);
    motion.controlSpeed = 1.0f;
    motion.moveDirection = V3(0.0f, 1.0f, 0.0f);
    bool pushedUp = false;
    // The impulse has to be looked for between the rules and the step, as the step empties the
    // queue.
    run(3.0f, {}, [&] {
        // The push is recognised by its exact size. An impulse of 40 gives this body of mass 4 an
        // upward speed of 10 m/s; one of mass 60 would get only about 0.67.
        for (const V3& impulse : queued(hare, kj::ActorCommandCode::AddImpulse))
            pushedUp = pushedUp || impulse.z == 40.0f;
    });
    run(kStep);
    EXPECT_TRUE(pushedUp);
    EXPECT_GT(component<TransformComponent>(hare).position.y, 1.0f) << "on the ledge";
    // On the ledge its centre is at about 0.3 + 0.23 = 0.53, on the ground at 0.23, so 0.45 can be
    // passed only from above.
    EXPECT_GT(component<TransformComponent>(hare).position.z, 0.45f);
}

TEST_F(CharacterMotion, IceTakesTractionAndFriction)
{
    // The material's name is the only difference from the walking test's floor.
    addGround(V3(0.0f, 0.0f, -0.5f), V3(50.0f, 50.0f, 0.5f), "Ice");
    kj::Entity* hare = addCharacter(V3(0.0f, 0.0f, 0.95f));
    CharacterMotionComponent& motion = component<CharacterMotionComponent>(hare);
    run(0.5f);
    EXPECT_EQ(component<PhysicsComponent>(hare).dynamicFriction, 0.0f) << "ice is slippery standing still";
    motion.controlSpeed = 1.0f;
    motion.moveDirection = V3(1.0f, 0.0f, 0.0f);
    // Measured after a short time, while speed is still building up: given long enough, it might
    // reach its walking speed on ice too.
    run(0.25f);
    const float onIce = horizontalSpeed(hare);
    EXPECT_GT(onIce, 0.5f);
    EXPECT_LT(onIce, 1.5f) << "slow to gain speed (on grass it would be near 2)";
    motion.controlSpeed = 0.0f;
    // Long enough to show that no friction stops it; on grass it is below 0.1 within a second of
    // letting go.
    run(0.2f);
    EXPECT_GT(horizontalSpeed(hare), 0.5f) << "it slides on";
    EXPECT_EQ(component<PhysicsComponent>(hare).dynamicFriction, 0.0f);
}

TEST_F(CharacterMotion, FallDamageAboveTheThreshold)
{
    addGround(V3(0.0f, 0.0f, -0.5f), V3(50.0f, 50.0f, 0.5f));
    // Landing speed is sqrt(40 * height). A drop of 1 lands at about 6.3 and does no harm; 10
    // lands at 20, between the damage speed 10 and the death speed 25, and costs 25; 40 lands at
    // 40, past the death speed, and costs 100. The last case is the same fall while invulnerable.
    struct Case {
        float height;
        float damage;
        bool isInvulnerable;
    } cases[] = {{1.0f, 0.0f, false}, {10.0f, 25.0f, false}, {40.0f, 100.0f, false}, {40.0f, 0.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        kj::Entity* hare = addCharacter(V3(0.0f, 0.0f, 0.95f + c.height));
        CharacterMotionComponent& motion = component<CharacterMotionComponent>(hare);
        motion.fallSpeedDamage = 10.0f;
        motion.fallDamage = 25.0f;
        motion.fallSpeedDeath = 25.0f;
        HealthComponent& health = component<HealthComponent>(hare);
        health.invulnerable = c.isInvulnerable;
        // The longest fall, 40 high, takes 2 s, so each case has landed by the end.
        run(2.5f);
        EXPECT_TRUE(motion.feetContact);
        EXPECT_FLOAT_EQ(health.healthDamageTaken, c.damage);
        // The invulnerable character counts as hit too: the blow is recorded, and only its damage
        // is left out.
        const bool hit = c.height > 5.0f;
        EXPECT_EQ(health.isDamaged, hit);
        EXPECT_EQ(health.hitCounters.count(), hit ? 1 : 0);
        if (hit) {
            // No entity dealt this damage, which -1 stands for.
            EXPECT_EQ(health.hitCounters[0].dealerId, -1);
        }
        // Taken away so that the next character falls on the ground and not on this one.
        removeBall(hare);
    }
}

TEST_F(CharacterMotion, FallingStopsAtTheTerminalVelocity)
{
    // High enough to need no ground: at 12 m/s three seconds take it down by less than 36.
    kj::Entity* hare = addCharacter(V3(0.0f, 0.0f, 150.0f));
    component<CharacterMotionComponent>(hare).terminalVelocity = 12.0f;
    run(3.0f);
    const float vz = kj::getLinearVelocity(*component<PhysicsComponent>(hare).body).z;
    EXPECT_NEAR(vz, -12.0f, 0.6f);
}

// In the air, a held item that can float (it has a "FloatInAir" clip) slows the fall to a drift
// and is asked to play that clip; without one the fall runs on to the terminal velocity.
TEST_F(CharacterMotion, AnItemThatFloatsSlowsTheFallAndPlaysItsFloatingClip)
{
    // The item needs no body or instance here: its table of clips is what decides whether it
    // floats.
    kj::Entity* glider = commitEntity({AnimationComponent::s_typeId});
    AnimationComponent& clips = component<AnimationComponent>(glider);
    clips.animations = kj::makeShared<AnimationComponent::ClipTable>();
    // The clip record itself is left at its defaults; the test needs only one entry under this
    // name.
    clips.animations->insert(kj::String("FloatInAir"), kj::Array<AnimationInfo>())->append(AnimationInfo());
    kj::Entity* floater = addCharacter(V3(0.0f, 0.0f, 150.0f), {InventoryComponent::s_typeId});
    // The slot points to the item by entity id alone, which is how the motion rule gets from the
    // character to the item's clips.
    component<InventoryComponent>(floater).itemSlots.emplace().entityId = glider->m_id;
    // The same character with an empty inventory, 10 to the side so that the two cannot touch; the
    // item is the only thing that differs.
    kj::Entity* faller = addCharacter(V3(10.0f, 0.0f, 150.0f), {InventoryComponent::s_typeId});
    for (kj::Entity* character : {floater, faller})
        component<CharacterMotionComponent>(character).terminalVelocity = 12.0f;
    run(3.0f);
    const float floating = kj::getLinearVelocity(*component<PhysicsComponent>(floater).body).z;
    const float falling = kj::getLinearVelocity(*component<PhysicsComponent>(faller).body).z;
    EXPECT_NEAR(falling, -12.0f, 0.6f);
    EXPECT_GT(floating, -1.0f) << "the float holds the fall back";
    EXPECT_GT(component<TransformComponent>(floater).position.z, component<TransformComponent>(faller).position.z + 20.0f);
    EXPECT_TRUE(component<CharacterMotionComponent>(floater).isFloating);
    EXPECT_FALSE(component<CharacterMotionComponent>(faller).isFloating);
    // The request is made on the item's animation component, not on the character's.
    EXPECT_TRUE(clips.isFloatingInAirRequested);
}

TEST_F(CharacterMotion, SwimsAndWarnsAsBreathRunsOut)
{
    addSea(5.0f);
    // The warning is written to an entity with this component, so one has to exist to receive it.
    kj::Entity* messages = commitEntity({DisplayMessageComponent::s_typeId});
    kj::Entity* player = addCharacter(V3(0.0f, 0.0f, 4.5f), {PlayerComponent::s_typeId, PlayerControlComponent::s_typeId});
    CharacterMotionComponent& motion = component<CharacterMotionComponent>(player);
    // The whole 100 of stamina is used up in 10 s, so each second in the water costs 10.
    motion.swimExhaustPlayerStaminaInSeconds = 10.0f;
    motion.controlSpeed = 1.0f;
    run(1.0f);
    EXPECT_GT(motion.submergedAmount, 0.5f);
    EXPECT_TRUE(motion.isSwimming);
    // A swimmer's top speed is its own value here, below the walking speed of 2.
    EXPECT_FLOAT_EQ(motion.currentMaxSpeed, 1.5f);
    EXPECT_GT(component<TransformComponent>(player).position.z, 3.5f) << "it floats";
    EXPECT_LT(component<TransformComponent>(player).position.z, 6.0f);
    // About 90 % is left after the first second, so it is too early for the warning.
    EXPECT_TRUE(component<DisplayMessageComponent>(messages).message.isEmpty());

    // Seven of ten seconds of breath: below 35 % left, the warning.
    run(6.0f);
    const StaminaComponent& stamina = component<StaminaComponent>(player);
    EXPECT_NEAR(stamina.staminaSpent, 70.0f, 2.0f);
    EXPECT_STREQ(component<DisplayMessageComponent>(messages).message.cStr(), "You can't stay afloat for much longer...");
    // Eleven seconds in all, one more than the breath lasts.
    run(4.0f);
    EXPECT_LE(stamina.stamina - stamina.staminaSpent, 0.0f) << "out of breath: the drowning rule takes over";
    // The sum is used so that it does not matter which of the two timers has run.
    EXPECT_GT(motion.drownDeathSoundTimer + motion.drownHeavySoundTimer, 0.0f) << "the sounds' timers ran";
}

TEST_F(CharacterMotion, ACrateFloatsAtItsSubmergedFractionAndSplashesOnce)
{
    addSea(0.0f);
    kj::Entity* crate = addCrate(V3(0.0f, 0.0f, 0.0f), {EventSoundComponent::s_typeId});
    EventSound splash;
    // Three variants, so that the index tells how often the sound was played: 1 after one splash,
    // 2 after two. With a single variant the index would be back at 0 after each play.
    splash.sounds.emplace();
    splash.sounds.emplace();
    splash.sounds.emplace();
    component<EventSoundComponent>(crate).events.insert(kj::String("Splash"), splash);
    // The table's own record is watched, as that is the one playing changes; the local splash
    // stays as it was.
    const EventSound& played = *component<EventSoundComponent>(crate).events.find(kj::String("Splash"));
    float lowest = 10.0f;
    // Height is sampled at the start of each tick. The crate reaches 0.5 above its centre, so a
    // centre above -0.5 keeps its top over the water at 0.
    run(8.0f, [&] { lowest = std::min(lowest, component<TransformComponent>(crate).position.z); });
    EXPECT_EQ(played.soundIndex, 1) << "one splash";
    const float f = computeSubmergedFraction(component<TransformComponent>(crate), component<PhysicsComponent>(crate),
                                             component<InstanceComponent>(crate), 0.0f);
    EXPECT_GT(f, 0.45f);
    EXPECT_LT(f, 0.85f);
    EXPECT_GT(lowest, -0.5f) << "never wholly under";
}

// The water's lift is measured against the pull of gravity on the body: under the pull it is
// set for, 2 x 19.62 m/s² a crate wholly under water; under a third of that pull, a third.
TEST_F(CharacterMotion, TheWatersLiftFollowsTheWorldsGravity)
{
    addSea(10.0f);
    kj::Entity* crate = addCrate(V3(0.0f, 0.0f, 0.0f));
    kj::Entity* swimmer = addCharacter(V3(5.0f, 0.0f, 0.0f));
    // The crate's lift follows bodyGravity and the character's follows characterGravity; lowering
    // them one at a time shows that neither affects the other. 9.81 is a third of
    // kWaterLiftGravity, hence the division by 3.
    const struct {
        float characterGravity, bodyGravity, crateLift, swimmerLift;
    } cases[] = {{kWaterLiftGravity, kWaterLiftGravity, 2.0f * 19.62f, 2.0f * 19.62f},
                 {9.81f, kWaterLiftGravity, 2.0f * 19.62f, 2.0f * 19.62f / 3.0f},
                 {kWaterLiftGravity, 9.81f, 2.0f * 19.62f / 3.0f, 2.0f * 19.62f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.characterGravity << " " << c.bodyGravity);
        // The rule is called without a step, so nothing else would empty the queue between cases.
        physics.queues.actorCommands.removeAll();
        context.characterGravity = c.characterGravity;
        context.bodyGravity = c.bodyGravity;
        playWaterSplash(kStep, context, 0.0f);
        const std::vector<V3> crateLift = queued(crate, kj::ActorCommandCode::AddImpulse);
        // The lift is the crate's first impulse; others may follow it, as a crate also bobs.
        ASSERT_FALSE(crateLift.empty());
        // The queue holds impulses, so the lift is multiplied by mass and tick: 39.24 * 20 / 60 =
        // 13.08 for the crate, and 39.24 for the character of mass 60.
        EXPECT_NEAR(crateLift[0].z, c.crateLift * 20.0f * kStep, 1e-3f);
        const std::vector<V3> swimmerLift = queued(swimmer, kj::ActorCommandCode::AddImpulse);
        ASSERT_EQ(swimmerLift.size(), 1u) << "a character does not bob";
        EXPECT_NEAR(swimmerLift[0].z, c.swimmerLift * 60.0f * kStep, 1e-3f);
    }
}

TEST_F(CharacterMotion, SubmergedFractionOfABox)
{
    kj::Entity* crate = addCrate(V3(0.0f, 0.0f, 0.0f));
    const TransformComponent& transform = component<TransformComponent>(crate);
    // Inside this test the name physics means the crate's component and hides the fixture's
    // physics context.
    PhysicsComponent& physics = component<PhysicsComponent>(crate);
    const InstanceComponent& instance = component<InstanceComponent>(crate);
    // The crate spans -0.5 to 0.5 in height, so the fraction is level + 0.5, held between 0 and 1:
    // a level of 0.25 gives 0.75, and 3 gives 1.
    const struct {
        float level;
        float fraction;
    } cases[] = {{-1.0f, 0.0f}, {-0.5f, 0.0f}, {0.0f, 0.5f}, {0.25f, 0.75f}, {0.5f, 1.0f}, {3.0f, 1.0f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(computeSubmergedFraction(transform, physics, instance, c.level), c.fraction) << c.level;
    // Water ground raises the level to its hit.
    static const kj::String water("Water_Pond");
    // The hit stores a pointer to the name, so the string has to live at least as long as the hit.
    physics.groundHit.materialName = &water;
    physics.groundHit.position = V3(0.0f, 0.0f, 0.25f);
    // A level of -10 alone would give 0. The hit at 0.25 is higher and is used instead, which
    // gives 0.75 as in the table above.
    EXPECT_FLOAT_EQ(computeSubmergedFraction(transform, physics, instance, -10.0f), 0.75f);
}

TEST_F(CharacterMotion, TheProbeFindsGroundSeaAndOnlyTheNearestThirty)
{
    addGround(V3(0.0f, 0.0f, -0.5f), V3(50.0f, 50.0f, 0.5f), "Grass");
    addSea(-5.0f);
    // Lies exactly at the sea's level. The slab is above it and not below, so the water is all the
    // probe can find under it.
    kj::Entity* floating = addCrate(V3(-10.0f, 0.0f, -5.0f));
    std::vector<kj::Entity*> crates;
    // The crates stand at x 1 to 30, and with the floating one there are 31 bodies. Seen from the
    // origin the floating one is about 11.2 away and so among the nearest; crates[28] is then the
    // 30th and crates[29] the last.
    for (int32_t i = 0; i < 30; ++i)
        crates.push_back(addCrate(V3(float(i + 1), 0.0f, 0.5f)));
    // Brings the queued bodies into the scene; before that a probe would find no ground.
    step(kStep);

    updateGroundAndWater(0.0f, physics);
    EXPECT_EQ(component<PhysicsComponent>(floating).groundHit.materialName, nullptr) << "dt 0 probes nothing";

    updateGroundAndWater(kStep, physics);
    const PhysicsComponent& sea = component<PhysicsComponent>(floating);
    // Stops the test here when nothing was found, as the next line follows the pointer.
    ASSERT_NE(sea.groundHit.materialName, nullptr);
    EXPECT_STREQ(sea.groundHit.materialName->cStr(), "GroundWater");
    EXPECT_STREQ(sea.groundMaterialName.cStr(), "GroundWater");
    EXPECT_FLOAT_EQ(*sea.waterSurfaceLevel, -5.0f);
    EXPECT_EQ(sea.groundHit.normal, V3(0.0f, 0.0f, 1.0f));
    // Sea level is a height and not a body, so the hit has no actor, unlike the grass below.
    EXPECT_FALSE(sea.hasGroundActor);

    const PhysicsComponent& near = component<PhysicsComponent>(crates[0]);
    EXPECT_STREQ(near.groundMaterialName.cStr(), "Grass");
    EXPECT_TRUE(near.hasGroundActor);
    EXPECT_NEAR(near.groundHit.position.z, 0.0f, 1e-3f);
    EXPECT_TRUE(component<PhysicsComponent>(crates[28]).groundHit.materialName) << "the 30th nearest";
    EXPECT_FALSE(component<PhysicsComponent>(crates[29]).groundHit.materialName) << "the farthest of 31";

    // The references taken above remain valid: clearing resets the fields and leaves the
    // components in place.
    clearGroundAndWater();
    EXPECT_FALSE(sea.groundHit.materialName);
    EXPECT_FALSE(sea.waterSurfaceLevel);
}

// A model built upright along its own y (as the figure is): its box, turned to stand on the
// feet, finds the ground under it on every tick, whichever way it faces and whether its feet
// rest on the ground or a little into it.
TEST_F(CharacterMotion, TheProbeFindsTheGroundUnderABodyWhoseBoxLiesAtItsFeet)
{
    addGround(V3(0.0f, 0.0f, -0.5f), V3(50.0f, 50.0f, 0.5f), "Stone");
    struct Case {
        float feet;
        float yawDegrees;
    };
    // Feet slightly below, exactly on and slightly above the surface, each with a different
    // facing.
    const Case cases[] = {{-0.01f, 0.0f}, {-0.01f, 90.0f}, {0.0f, 180.0f}, {0.02f, 270.0f}};
    std::vector<kj::Entity*> bodies;
    for (const Case& c : cases) {
        const V3 at(float(bodies.size()) * 4.0f, 0.0f, c.feet);
        // The physics body is made 3 above the place being tested, clear of the ground, so the
        // step has no overlap to push apart. Only the transform is then set to the feet, and with
        // the box it is what the probe goes by.
        kj::Entity* body = addCrate(at + V3(0.0f, 0.0f, 3.0f));
        TransformComponent& transform = component<TransformComponent>(body);
        transform.position = at;
        kj::Quaternion::fromAxisAngle(transform.orientation, V3(0.0f, 0.0f, 1.0f), c.yawDegrees * 3.14159265f / 180.0f);
        InstanceComponent& instance = component<InstanceComponent>(body);
        // The box runs from 0 to 2 along the model's own y, so once turned upright its bottom is
        // at the transform's position. Its two widths differ, so the yaw of each case changes its
        // outline on the ground.
        instance.aabb.center = V3(0.0f, 1.0f, 0.0f);
        instance.aabb.halfExtents = V3(0.25f, 1.0f, 0.12f);
        bodies.push_back(body);
    }
    step(kStep);
    // Probes five times with no step between, so the bodies stay put and the answer has to be the
    // same each time.
    for (int tick = 0; tick < 5; ++tick) {
        updateGroundAndWater(kStep, physics);
        for (size_t i = 0; i < bodies.size(); ++i)
            EXPECT_STREQ(component<PhysicsComponent>(bodies[i]).groundMaterialName.cStr(), "Stone")
                << "feet " << cases[i].feet << ", turned " << cases[i].yawDegrees << ", tick " << tick;
        clearGroundAndWater();
    }
}

TEST_F(CharacterMotion, LockedOrientationOnlyHandsAPendingRotationOver)
{
    kj::Entity* hare = addCharacter(V3(0.0f, 0.0f, 10.0f));
    CharacterMotionComponent& motion = component<CharacterMotionComponent>(hare);
    TransformComponent& transform = component<TransformComponent>(hare);
    PhysicsComponent& body = component<PhysicsComponent>(hare);
    motion.orientation = OrientationType::Locked;
    motion.moveDirection = V3(0.0f, 1.0f, 0.0f);
    motion.controlSpeed = 1.0f;
    // Marks a rotation as waiting to be handed to the physics body, the one thing a locked
    // character still does.
    body.isOrientationSimulated = true;
    // Called directly, so that the single SetRotation command stays in the queue to be counted.
    applyOrientation(kStep, motion, transform, body, nullptr, nullptr, nullptr, physics);
    // Neither the orientation nor the facing has followed the move direction +y.
    EXPECT_EQ(transform.orientation, kj::Quaternion());
    EXPECT_EQ(motion.faceDirection, V3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(queued(hare, kj::ActorCommandCode::SetRotation).size(), 1u);
    EXPECT_FALSE(body.isOrientationSimulated);

    // A quarter turn at 360 degrees a second: at most 2π/60 of quaternion arc a tick.
    motion.orientation = OrientationType::MoveDirection;
    applyOrientation(kStep, motion, transform, body, nullptr, nullptr, nullptr, physics);
    // The w of a quaternion is the cosine of half the turn. A quarter turn has a half angle of pi
    // / 4; a fifth of that is about 0.157, more than the limit of 2 pi / 60 or about 0.105, so the
    // limit decides. The min keeps rounding above 1 from making acos return NaN.
    const float arc = std::acos(std::min(transform.orientation.w, 1.0f));
    EXPECT_NEAR(arc, std::min(0.2f * 3.14159265f / 4.0f, 2.0f * 3.14159265f / 60.0f), 1e-4f);
}

// A body's rotation is locked, so the turn the velocity change asks for does nothing: a body with
// a shape off its upright axis (a head ahead of its middle) is turned to the facing outright,
// about the vertical; a round one is left as it was made.
TEST_F(CharacterMotion, ABodyWithAShapeOffItsAxisTurnsWithTheFacing)
{
    // The ground added below has its top at 9.5, so both start 0.95 above it, the usual standing
    // height.
    kj::Entity* round = addCharacter(V3(0.0f, 0.0f, 10.45f));
    kj::Entity* wolf = addCharacter(V3(5.0f, 0.0f, 10.45f));
    auto shapes = kj::makeShared<kj::Hash<kj::String, CollisionShapeInfo, uint16_t>>();
    CollisionShapeInfo head;
    head.type = CollisionShapeType::Capsule;
    // The head sits 0.7 ahead of the upright axis. It is entered only in the component's table of
    // shapes; the physics body stays the same as the round one's.
    head.offset = V3(0.7f, 0.0f, 0.9f);
    shapes->insert(kj::String("Head"), head);
    component<PhysicsComponent>(wolf).shapes = shapes;
    addGround(V3(0.0f, 0.0f, 9.0f), V3(50.0f, 50.0f, 0.5f));
    run(0.5f);
    for (kj::Entity* walker : {round, wolf}) {
        CharacterMotionComponent& motion = component<CharacterMotionComponent>(walker);
        motion.orientation = OrientationType::MoveDirection;
        motion.moveDirection = V3(0.0f, 1.0f, 0.0f);
        motion.controlSpeed = 1.0f;
    }
    run(1.0f);
    // Reads the rotation of the physics body, not the transform's: the transforms of both turn,
    // and only the bodies differ.
    const auto facingOf = [](kj::Entity* e) {
        return kj::rotate(kj::getOrientation(*component<PhysicsComponent>(e).body), V3(1.0f, 0.0f, 0.0f));
    };
    EXPECT_NEAR(facingOf(wolf).y, 1.0f, 1e-3f) << "the long body points where the character faces";
    EXPECT_NEAR(facingOf(wolf).z, 0.0f, 1e-3f) << "turned about the vertical only";
    EXPECT_NEAR(facingOf(round).x, 1.0f, 1e-3f) << "the round body is left as it was made";
    EXPECT_NEAR(component<TransformComponent>(round).orientation.z, component<TransformComponent>(wolf).orientation.z,
                1e-3f)
        << "both face the same way";
}

// The player leans into a turn: a turn still to do of 45 degrees gives the full lean, 15 degrees
// sober and 25 drunk, halved at a turn rate of 3 pi a second and gone from 4 pi. Measured as the
// roll of the new up axis toward the turn's side, once the look-at frame has taken the lean.
TEST_F(CharacterMotion, ThePlayerLeansIntoTurnsByDrunkennessAndTurnRate)
{
    const float pi = 3.14159265f;
    const float degrees = pi / 180.0f;
    // The roll expected for a lean in degrees. Leaning square to the old facing +x, seen across a
    // direction 45 degrees away, keeps sqrt(0.5) of its sideways part, so the tangent shrinks by
    // that factor: a lean of 15 degrees shows as a roll of about 10.7.
    const auto rollFor = [&](float lean) { return std::atan(std::sqrt(0.5f) * std::tan(lean * degrees)); };
    // Half drunk lies midway between 15 and 25 degrees. The turn of the last tick is an angle, and
    // over the 0.1 s tick 0.3 pi makes a rate of 3 pi a second.
    const struct {
        const char* what;
        float drunkenness, turnedLastTick, roll;
    } cases[] = {
        {"sober", 0.0f, 0.0f, rollFor(15.0f)},
        {"drunk", 1.0f, 0.0f, rollFor(25.0f)},
        {"half drunk", 0.5f, 0.0f, rollFor(20.0f)},
        {"turning at 3 pi a second", 0.0f, 0.3f * pi, rollFor(7.5f)},
        {"turning at 4 pi a second", 0.0f, 0.4f * pi, 0.0f},
    };
    const float dt = 0.1f;
    const V3 d(std::sqrt(0.5f), -std::sqrt(0.5f), 0.0f); // 45 degrees to the right
    // The horizontal direction to the right of d, toward which the lean has to tip the up axis.
    const V3 right(-std::sqrt(0.5f), -std::sqrt(0.5f), 0.0f);
    // Passing a control component is what makes the rule treat the character as the player; the
    // entity itself has none.
    PlayerControlComponent control;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kj::Entity* player = addCharacter(V3(0.0f, 0.0f, 10.0f));
        CharacterMotionComponent& motion = component<CharacterMotionComponent>(player);
        TransformComponent& transform = component<TransformComponent>(player);
        motion.orientation = OrientationType::MoveStandDirection;
        motion.moveDirection = d;
        motion.turnSpeed = 1e6f; // no turn limit: the target is reached in one tick
        motion.drunkenness = c.drunkenness;
        motion.faceDirection = V3(1.0f, 0.0f, 0.0f);
        // The facing is +x now and was at the given angle from it a tick ago, which is where the
        // turn rate comes from.
        motion.faceDirectionPrev = V3(std::cos(c.turnedLastTick), -std::sin(c.turnedLastTick), 0.0f);
        applyOrientation(dt, motion, transform, component<PhysicsComponent>(player), &control, nullptr, nullptr,
                         physics);
        const V3 up = kj::rotate(transform.orientation, V3(0.0f, 0.0f, 1.0f));
        // The angle from the vertical to the up axis, measured in the plane across d: positive
        // when it tips to the right.
        EXPECT_NEAR(std::atan2(kj::dot(up, right), up.z), c.roll, 1e-3f);
        EXPECT_NEAR(motion.faceDirection.x, d.x, 1e-4f);
        EXPECT_NEAR(motion.faceDirection.y, d.y, 1e-4f);
    }
}

TEST(TurnVelocity, TurnsOntoTheNewFacingInOneStep)
{
    const V3 unit(1.0f, 1.0f, 1.0f);
    // Turns from +y, the first direction, to +x, the second, while already spinning at 1 about +z.
    const V3 change = computeTurnVelocityChange(0.5f, V3(0.0f, 1.0f, 0.0f), V3(1.0f, 0.0f, 0.0f), V3(0.0f, 0.0f, 1.0f),
                                                kj::Quaternion(), unit, kj::Quaternion());
    // A quarter turn about -z in half a second, less the turning already there.
    EXPECT_NEAR(change.z, -3.14159265f - 1.0f, 1e-4f);
    EXPECT_NEAR(change.x, 0.0f, 1e-6f);
    // With no time to turn in, the result is zero and not a division by zero.
    EXPECT_EQ(computeTurnVelocityChange(0.0f, V3(0.0f, 1.0f, 0.0f), V3(1.0f, 0.0f, 0.0f), V3(), kj::Quaternion(), unit,
                                        kj::Quaternion()),
              V3());
    // When the facing is already right the change is zero, even with a spin of 1 present: the
    // function does not brake it.
    EXPECT_EQ(computeTurnVelocityChange(0.5f, V3(1.0f, 0.0f, 0.0f), V3(1.0f, 0.0f, 0.0f), V3(0.0f, 0.0f, 1.0f),
                                        kj::Quaternion(), unit, kj::Quaternion()),
              V3());
}

TEST_F(CharacterMotion, DirectionsAreSetUpOncePerComponent)
{
    kj::Entity* hare = addCharacter(V3(0.0f, 0.0f, 10.0f));
    TransformComponent& transform = component<TransformComponent>(hare);
    // Turned to +y, so that directions read from the transform differ from the +x of an unturned
    // one.
    transform.orientation = kj::Quaternion::lookRotation(V3(0.0f, 1.0f, 0.0f));
    initCharacterDirections();
    CharacterMotionComponent& motion = component<CharacterMotionComponent>(hare);
    EXPECT_NEAR(motion.faceDirection.y, 1.0f, 1e-5f);
    EXPECT_NEAR(motion.moveDirection.y, 1.0f, 1e-5f);
    EXPECT_NEAR(motion.lookDirection.y, 1.0f, 1e-5f);
    // The timer starts at a drawn value, so only its range can be checked.
    EXPECT_GE(motion.drunkennessTimer, 0.0f);
    EXPECT_LT(motion.drunkennessTimer, 5.0f);
    // The transform is turned back, so a second set-up would show as a facing of +x.
    transform.orientation = kj::Quaternion();
    initCharacterDirections();
    EXPECT_NEAR(motion.faceDirection.y, 1.0f, 1e-5f) << "once only";

    // A fresh copy of the component is set up again.
    removeComponent(hare, CharacterMotionComponent::s_typeId);
    // The mark of being set up belongs to the component and not to the entity: the new one takes
    // its directions from the transform, which now faces +x.
    addComponent(hare, CharacterMotionComponent::s_typeId);
    initCharacterDirections();
    EXPECT_NEAR(component<CharacterMotionComponent>(hare).faceDirection.x, 1.0f, 1e-5f);
}

// Event sounds: three variants come out once each per round, in shuffled order.
TEST(EventSounds, VariantsComeOutShuffledOncePerRound)
{
    GameAudio audio;
    kj::Random random;
    EventSoundComponent events;
    EventSound footstep;
    for (int32_t i = 0; i < 3; ++i)
        footstep.sounds.emplace();
    events.events.insert(kj::String("Footstep"), footstep);
    // The record inside the table is watched, as playing changes that one and not the local
    // footstep.
    const EventSound& record = *events.events.find(kj::String("Footstep"));
    std::set<std::vector<int32_t>> orders;
    for (int32_t round = 0; round < 20; ++round) {
        playEventSound(kj::String("Footstep"), 1.0f, events, nullptr, nullptr, nullptr, audio, random);
        // The first play of a round draws the order of all three variants, and the two plays after
        // it follow that order.
        ASSERT_EQ(record.soundIndexMap.count(), 3);
        std::vector<int32_t> order(record.soundIndexMap.begin(), record.soundIndexMap.end());
        EXPECT_EQ(std::set<int32_t>(order.begin(), order.end()), (std::set<int32_t>{0, 1, 2}));
        orders.insert(order);
        playEventSound(kj::String("Footstep"), 1.0f, events, nullptr, nullptr, nullptr, audio, random);
        EXPECT_EQ(record.soundIndex, 2);
        playEventSound(kj::String("Footstep"), 1.0f, events, nullptr, nullptr, nullptr, audio, random);
        EXPECT_EQ(record.soundIndex, 0) << "a round of three";
        // The order is dropped at the end of the round, so the next play draws a new one.
        EXPECT_TRUE(record.soundIndexMap.isEmpty());
    }
    // Three variants have six orders, so twenty rounds with the same one would mean that nothing
    // was shuffled.
    EXPECT_GT(orders.size(), 1u) << "shuffled";
    EXPECT_EQ(record.prevVolumes.count(), 2);
}

TEST(EventSounds, TheVolumeStepIsLimited)
{
    kj::Random random;
    EventSound sound;
    // Both ends of the range are equal, so the volume drawn is 0.9 whatever the random number.
    sound.volumeRange = kj::Vector2<float>(0.9f, 0.9f);
    sound.maxVolumeChange = 0.1f;
    sound.prevVolumes.append(0.5f);
    sound.prevVolumes.append(-1.0f);
    // The last volume in this slot was 0.5, so the step to 0.9 is cut to 0.1 and gives 0.6, which
    // is stored as the start of the next step.
    EXPECT_FLOAT_EQ(pickEventVolume(sound, 0, random), 0.6f);
    EXPECT_FLOAT_EQ(sound.prevVolumes[0], 0.6f);
    // A negative entry means that nothing has been played in the slot, so the limit does not
    // apply.
    EXPECT_FLOAT_EQ(pickEventVolume(sound, 1, random), 0.9f) << "no previous volume";
}

// Needs entities that can be looked up by id but no physics scene, so it uses the plainer tick
// fixture.
class ArmorSounds : public kjtest::TickTest {};

TEST_F(ArmorSounds, LevelsCountHelmetsBodyArmourAndPairsOfPads)
{
    // Each helmet and each body armour counts one, and shoulder pads count by the pair, rounded
    // up: one or two pads give 1, three give 2. Other categories add nothing. Two helmets, a body
    // armour and one pad make 2 + 1 + 1 = 4.
    const struct {
        std::vector<const char*> worn;
        int32_t level;
    } cases[] = {
        {{}, 0},
        {{"ShoulderPad"}, 1},
        {{"ShoulderPad", "ShoulderPad"}, 1},
        {{"ShoulderPad", "ShoulderPad", "ShoulderPad"}, 2},
        {{"Helmet", "BodyArmor", "ShoulderPad", "ShoulderPad"}, 3},
        {{"Helmet", "BodyArmor", "ShoulderPad", "Helmet"}, 4},
        {{"Sword"}, 0},
    };
    for (const auto& c : cases) {
        InventoryComponent inventory;
        for (const char* category : c.worn) {
            kj::Entity* item = commitEntity({CategoryComponent::s_typeId});
            kj::requiredComponent<CategoryComponent>(*item)->category = category;
            inventory.itemSlots.emplace().entityId = item->m_id;
        }
        // An empty slot is added to each case, to show that an id of -1 is passed over.
        inventory.itemSlots.emplace().entityId = -1;
        EXPECT_EQ(armorLevel(inventory), c.level) << c.worn.size();
    }
}

TEST_F(ArmorSounds, TooMuchArmourIsLoggedAndPlaysNoLayer)
{
    GameAudio audio;
    kj::Random random;
    InventoryComponent inventory;
    // Two helmets and two body armours give level 4, the level the message below names.
    for (const char* category : {"Helmet", "Helmet", "BodyArmor", "BodyArmor"}) {
        kj::Entity* item = commitEntity({CategoryComponent::s_typeId});
        kj::requiredComponent<CategoryComponent>(*item)->category = category;
        inventory.itemSlots.emplace().entityId = item->m_id;
    }
    EventSoundComponent events;
    EventSound step;
    step.sounds.emplace();
    events.events.insert(kj::String("Footstep"), step);
    // The capture has to begin before the sound is played, as the message is written during that
    // call.
    kjtest::StderrCapture log;
    // The inventory is passed here, unlike in the tests above, as the armour level is worked out
    // from it.
    playEventSound(kj::String("Footstep"), 1.0f, events, nullptr, &inventory, nullptr, audio, random);
    EXPECT_NE(log.take().find("Armor level 4 is higher than there are armor types"), std::string::npos);
}

} // namespace
