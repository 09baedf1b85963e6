/*
 * Checks what the world does once a physics step is over: poses copied to transforms, gravity or
 * lift queued as actor commands, sunken items put back, timers run down, and loose bodies settled.
 * The levitation formulas are tested on their own first. The fixture tests then commit balls to a
 * scene, step it, call the world and read either the components or the command queue. A queued
 * command acts in a later step, so tests that want its effect on a body have to step again.
 */
#include "simulation/PhysicsResults.h"

#include "data/PersistentEntityData.h"
#include "engine/physics/PhysicsMaterial.h"
#include "engine/physics/TerrainHeightField.h"

#include "LiveWorldSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace {

// A square standing on its corner, 8 units high. The corners lie 4 from the centre along the axes,
// which makes distances in the cases easy to read off.
WorldMapArea diamond(const char* name)
{
    // Centre (10, 10), radius 4.
    WorldMapArea area;
    // The name selects the behaviour: the tests below use one name that lifts bodies in general
    // and another that lifts only the player.
    area.name = name;
    for (kj::Vector2<float> p : {kj::Vector2<float>(14, 10), kj::Vector2<float>(10, 14), kj::Vector2<float>(6, 10),
                                 kj::Vector2<float>(10, 6)})
        area.points.append(p);
    area.minZ = 0.0f;
    area.maxZ = 8.0f;
    return area;
}

TEST(Levitation, LiftFallsFromTheCentreToTheRadius)
{
    const WorldMapArea area = diamond("Area_Levitate");
    // The factor is 1 - distance / 4, held at 0. The point (12, 10) is 2 away and gives 0.5, (10,
    // 7) is 3 away and gives 0.25, and (30, 30) far outside gives 0 instead of a negative lift.
    const struct {
        kj::Vector2<float> point;
        float expected;
    } cases[] = {{{10, 10}, 1.0f}, {{12, 10}, 0.5f}, {{10, 7}, 0.25f}, {{14, 10}, 0.0f}, {{30, 30}, 0.0f}};
    for (const auto& c : cases)
        EXPECT_NEAR(levitationFactor(area, c.point), c.expected, 1e-6f) << c.point.x << ", " << c.point.y;
    // With no points there is no radius to divide by. The exact comparison would also fail on a
    // NaN.
    EXPECT_EQ(levitationFactor(WorldMapArea(), {0, 0}), 0.0f) << "an area without an outline lifts nothing";
}

TEST(Levitation, ThePlayersLoadWeighsTheLiftDown)
{
    // Each item takes a third off the lift: one leaves 2/3, three leave 0, and seven stay at 0
    // instead of pulling downwards. The flute overrides the load, giving 3 even with five items.
    const struct {
        int32_t items;
        bool hasFlute;
        float expected;
    } cases[] = {{0, false, 1.0f}, {1, false, 2.0f / 3.0f}, {3, false, 0.0f}, {7, false, 0.0f}, {5, true, 3.0f}};
    for (const auto& c : cases)
        EXPECT_NEAR(playerWeightLevitation(c.items, c.hasFlute), c.expected, 1e-6f) << c.items << c.hasFlute;
}

TEST(Levitation, TheSpeedClimbsTowardsTheTargetWithABob)
{
    // A gap of 10 gives the full speed of 1.5 in either direction, a gap of 0.275 gives half of
    // it, and a gap of 0.04 counts as arrived, leaving only the bob.
    const struct {
        float z, target;
        float expectedWithoutBob;
    } cases[] = {{0, 10, 1.5f}, {10, 0, -1.5f}, {0, 0.275f, 0.75f}, {0, 0.04f, 0.0f}};
    for (const auto& c : cases) {
        const kj::Vector3<float> position(0.0f, 0.0f, c.z);
        // The bob is added whatever the gap, so a body at its target still sways by up to 0.075.
        // Height and time both shift its phase; the 1.0 is the time passed below.
        const float bob = 0.075f * std::sin(c.z + 1.0f);
        EXPECT_NEAR(levitationSpeed(position, c.target, 1.0), c.expectedWithoutBob + bob, 1e-5f) << c.z;
    }
}

class PhysicsResults : public kjtest::LiveWorldTest {
protected:
    // Finds what has been queued for an entity's body, or null if there is nothing. The result
    // points into the queue, so it must be read before the queue is changed or cleared.
    const kj::PhysicsContext::ActorCommand* commandFor(kj::Entity* entity) const
    {
        const kj::PhysicsBody* body = kj::requiredComponent<PhysicsComponent>(*entity)->body.get();
        const kj::PhysicsContext::ActorCommand* found = nullptr;
        for (const kj::PhysicsContext::ActorCommand& command : physics.queues.actorCommands)
            if (command.actor == body)
                found = &command;
        return found;
    }
};

TEST_F(PhysicsResults, PosesComeBackWithThePreviousPoseForInterpolation)
{
    // With dt 0 (a held-still frame) the previous pose is the new one: no jump to blend over.
    const struct {
        float dt;
        bool expectedPreviousIsOld;
    } cases[] = {{1.0f / 60.0f, true}, {0.0f, false}};
    withScene();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dt);
        kj::Entity* ball = commitBall({50.0f, 50.0f, 100.0f});
        // At 60 units a second, a step of a sixtieth moves the ball exactly one unit, from 100 to
        // 99.
        physics.queues.actorCommands.append({int32_t(kj::ActorCommandCode::SetLinearVelocity),
                                             component<PhysicsComponent>(ball).body.get(),
                                             kj::Vector3<float>(0.0f, 0.0f, -60.0f), kj::Quaternion()});
        step();
        // The case's dt goes to this call only. The scene has already stepped by its own time,
        // which is why z is 99 in the dt 0 case as well.
        world.updatePhysicsAfterSimulationResults(c.dt, true);
        const TransformComponent& transform = component<TransformComponent>(ball);
        EXPECT_NEAR(transform.position.z, 99.0f, 1e-3f);
        EXPECT_EQ(transform.previousPosition.z, c.expectedPreviousIsOld ? 100.0f : transform.position.z);
        // The next case commits its ball at the same spot, so this one has to be out of the way.
        removeBall(ball);
    }
}

TEST_F(PhysicsResults, GravityByKindAndTheStillWaterOfSettling)
{
    // Characters fall with the world's default gravity, the rest with the modifier's; while
    // settling, a body under water is stopped instead; an active eldest king floats, and a
    // kinematic body gets no force (the force would make it dynamic).
    const struct {
        // isRunning is the flag handed to the world call; false means settling. Being under water
        // matters only then: the third case is submerged while running and still gets ordinary
        // gravity.
        bool isCharacter, isUnderWater, isRunning, isActiveKing;
        int32_t expectedCode; // -1: no command
        float expectedZ;
        bool isKinematic = false;
    } cases[] = {
        {false, false, true, false, int32_t(kj::ActorCommandCode::AddForce), -10.0f},
        {true, false, true, false, int32_t(kj::ActorCommandCode::AddForce), -20.0f},
        {false, true, true, false, int32_t(kj::ActorCommandCode::AddForce), -10.0f},
        {false, true, false, false, int32_t(kj::ActorCommandCode::SetLinearVelocity), 0.0f},
        {false, false, false, false, int32_t(kj::ActorCommandCode::AddForce), -10.0f},
        {false, false, true, true, -1, 0.0f},
        {false, false, true, false, -1, 0.0f, true},
        {true, false, true, false, -1, 0.0f, true},
        {false, false, false, false, -1, 0.0f, true},
    };
    withScene();
    // Lies between the two heights used below: a ball at 40 is under water, one at 60 is above it.
    world.waterLevel = 50.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.isCharacter << c.isUnderWater << c.isRunning << c.isActiveKing
                                        << c.isKinematic);
        kj::Entity* ball = commitBall({50.0f, 50.0f, c.isUnderWater ? 40.0f : 60.0f}, c.isKinematic);
        if (c.isCharacter)
            addComponent(ball, CharacterMotionComponent::s_typeId);
        if (c.isActiveKing)
            addComponent(ball, EldestKingComponent::s_typeId);
        // The step brings the new body into the scene; clearing the queue afterwards leaves
        // commandFor nothing to find but what the next call adds.
        step();
        physics.queues.actorCommands.clear();
        world.updatePhysicsAfterSimulationResults(1.0f / 60.0f, c.isRunning);
        const kj::PhysicsContext::ActorCommand* command = commandFor(ball);
        if (c.expectedCode < 0) {
            EXPECT_EQ(command, nullptr);
        } else {
            // Fatal, because the checks after it dereference the command.
            ASSERT_NE(command, nullptr);
            EXPECT_EQ(command->code, c.expectedCode);
            EXPECT_EQ(command->vector, kj::Vector3<float>(0.0f, 0.0f, c.expectedZ));
        }
        removeBall(ball);
    }
}

// An item the contacts let through the ground, half a metre or more under it, is put back half a
// metre over it and stopped; one in a dip of the ground, one over a hole in the terrain and a
// body that is no item stay where they are.
TEST_F(PhysicsResults, AnItemLostUnderTheGroundIsPutBackOverItButNotOverAHole)
{
    withScene();
    // 10 x 10 samples 2 apart, flat at height 2 (0.25 of 8); the cell at grid (2, 2), x and y 4
    // to 6, a hole.
    kj::TerrainSource terrain;
    terrain.columns = terrain.rows = terrain.biomeColumns = terrain.biomeRows = 10;
    terrain.extentX = terrain.extentY = 20.0f;
    terrain.maxHeight = 8.0f;
    // Index 22 is column 2 of row 2 in a grid ten samples wide, the one sample given the second
    // biome.
    for (int32_t i = 0; i < 100; ++i) {
        terrain.heights.append(0.25f);
        terrain.biomeIds.append(i == 2 * 10 + 2 ? 2 : 1);
    }
    terrain.biomes.append(kj::TerrainBiome{1, "BiomeGrass", "Grass", 0.8f, 0.7f, 0.1f});
    terrain.biomes.append(kj::TerrainBiome{2, "BiomeHole", "", 0.0f, 0.0f, 0.0f});
    kj::Array<kj::PhysicsMaterial*> materials;
    materials.append(physics.acquireMaterial("Grass", 0.8f, 0.7f, 0.1f, false));
    kj::TerrainHeightField field;
    kj::createTerrainHeightField(&field, terrain, physics, materials);
    // A quarter of the 16-bit range is 8191.75, which is cut to 8191, so the surface lies at about
    // 1.9998 instead of exactly 2. Using the rounded height keeps the 1e-3 tolerance below
    // meaningful.
    const float ground = 8191.0f * 8.0f / 32767.0f;
    // Three cases start 3 below the surface, so depth alone would have them all put back; the hole
    // and the absent ItemComponent are what spare two of them. The dip is only 0.3 deep, short of
    // the half metre.
    const struct {
        const char* what;
        kj::Vector3<float> at;
        bool isItem;
        bool isPutBack;
    } cases[] = {{"an item sunk under the ground", {9.0f, 9.0f, ground - 3.0f}, true, true},
                 {"an item in a dip", {9.0f, 13.0f, ground - 0.3f}, true, false},
                 {"an item under a hole", {5.0f, 5.0f, ground - 3.0f}, true, false},
                 {"a body that is no item", {13.0f, 9.0f, ground - 3.0f}, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kj::Entity* ball = commitBall(c.at, false, {});
        if (c.isItem)
            addComponent(ball, ItemComponent::s_typeId);
        step();
        physics.queues.actorCommands.clear();
        world.updatePhysicsAfterSimulationResults(1.0f / 60.0f, true);
        // The transform is read at once, the body after one more step. If only the transform had
        // been moved, the next copy of the body's pose would drag the item back under the ground.
        const float z = component<TransformComponent>(ball).position.z;
        step();
        const float bodyZ = kj::getPosition(*component<PhysicsComponent>(ball).body).z;
        if (c.isPutBack) {
            EXPECT_NEAR(z, ground + 0.5f, 1e-3f);
            EXPECT_NEAR(bodyZ, ground + 0.5f, 0.01f) << "the body too";
        } else {
            EXPECT_LT(z, ground) << "left where it is";
            EXPECT_LT(bodyZ, ground);
        }
        removeBall(ball);
    }
    kj::destroyTerrainHeightField(&field);
    // The terrain goes first, then a step is run, and only after that is the material it was built
    // with released.
    step();
    physics.releaseMaterial(materials[0]);
}

TEST_F(PhysicsResults, LevitationAreasLiftTheirBodies)
{
    withScene();
    map.areas.append(diamond("Area_Levitate"));
    // The two balls differ in distance from the centre: this one at 0 gets the factor 1, the other
    // at exactly 4 gets 0.
    kj::Entity* centre = commitBall({10.0f, 10.0f, 2.0f}, true, {AnimationComponent::s_typeId});
    kj::Entity* rim = commitBall({14.0f, 10.0f, 2.0f});
    step();
    world.updatePhysicsAfterSimulationResults(1.0f / 60.0f, true);
    // At the centre the target is the top: full speed up, and a kinematic body turns dynamic.
    const kj::PhysicsContext::ActorCommand* lift = commandFor(centre);
    ASSERT_NE(lift, nullptr);
    EXPECT_EQ(lift->code, int32_t(kj::ActorCommandCode::SetLinearVelocity));
    // The ball at height 2 is far enough below the top at 8 for the full 1.5. The 22 in the bob is
    // the sum of its coordinates, 10 + 10 + 2.
    EXPECT_NEAR(lift->vector.z, 1.5f + 0.075f * std::sin(22.0f), 1e-4f);
    EXPECT_FALSE(kj::isKinematic(*component<PhysicsComponent>(centre).body));
    EXPECT_EQ(component<AnimationComponent>(centre).levitationAmount, 1.0f);
    // At the radius nothing lifts: it falls.
    const kj::PhysicsContext::ActorCommand* fall = commandFor(rim);
    ASSERT_NE(fall, nullptr);
    EXPECT_EQ(fall->code, int32_t(kj::ActorCommandCode::AddForce));
}

TEST_F(PhysicsResults, TheGhostFluteLiftsThePlayerThreeAreaHeights)
{
    withScene();
    map.areas.append(diamond("Area_PlayerWeightBased_Levitate"));
    // The ball stands at the centre, where the area's own factor is 1, so the 3 expected below
    // comes from the flute alone.
    kj::Entity* player = commitBall({10.0f, 10.0f, 0.0f}, false,
                                    {PlayerControlComponent::s_typeId, InventoryComponent::s_typeId,
                                     AnimationComponent::s_typeId});
    kj::SharedPtr<PersistentEntityData> flute = kj::makeShared<PersistentEntityData>();
    // The template name is all that is set on this item, so it is what marks it as the flute.
    flute->templateName = "Flute_Ghost";
    component<InventoryComponent>(player).items.append(flute);
    // Shares the player's position but has no player components, so a difference in lift cannot
    // come from the place.
    kj::Entity* stone = commitBall({10.0f, 10.0f, 0.0f}, false, {AnimationComponent::s_typeId});
    step();
    world.updatePhysicsAfterSimulationResults(1.0f / 60.0f, true);
    EXPECT_EQ(component<AnimationComponent>(player).levitationAmount, 3.0f);
    EXPECT_EQ(component<AnimationComponent>(stone).levitationAmount, 0.0f) << "only the player floats there";
}

TEST_F(PhysicsResults, ImpactTimersRunDownAndSleepersStopInterpolating)
{
    withScene();
    kj::Entity* ball = commitBall({50.0f, 50.0f, 100.0f}, true);
    PhysicsComponent& body = component<PhysicsComponent>(ball);
    TransformComponent& transform = component<TransformComponent>(ball);
    // No pose the ball ever has, so the comparison below passes only if the call overwrote it. It
    // is put back after each case for the same reason.
    transform.previousPosition = kj::Vector3<float>(1, 2, 3);
    step();
    const struct {
        float timer, dt, expected;
    } cases[] = {{1.0f, 0.25f, 0.75f}, {0.1f, 0.25f, 0.0f}, {0.0f, 0.25f, 0.0f}};
    for (const auto& c : cases) {
        body.impactImpulseTimer = c.timer;
        // The call empties this list, so the ball has to be entered again for each case.
        physics.sleepingEntityIds.append(ball->m_id);
        world.updatePhysicsAfterSimulationResults(c.dt, true);
        EXPECT_EQ(body.impactImpulseTimer, c.expected);
        EXPECT_EQ(transform.previousPosition, transform.position);
        EXPECT_TRUE(physics.sleepingEntityIds.isEmpty());
        transform.previousPosition = kj::Vector3<float>(1, 2, 3);
    }
}

TEST_F(PhysicsResults, SettlingEndsWhenLooseBodiesRestOrAfterThreeHundredSteps)
{
    // A character falling in the void counts the steps (characters never hold settling up):
    // after n steps it has fallen under the default gravity for n - 1 of them.
    const struct {
        const char* loose;
        // A force queued after one step acts in the next, hence n - 1: one step leaves the fall at
        // 0, and 300 steps give 20 * 299 / 60, about 99.67 units a second.
        int32_t expectedSteps;
    } cases[] = {{"none", 1}, {"kinematic", 1}, {"falling", 300}};
    withScene();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.loose);
        // Stands 60 units away from the loose ball in x and in y, so that the two cannot touch and
        // disturb the measured fall.
        kj::Entity* counter = commitBall({20.0f, 20.0f, 150.0f}, false, {CharacterMotionComponent::s_typeId});
        kj::Entity* loose = nullptr;
        // Wrapped in std::string because comparing two const char pointers would compare
        // addresses, not text.
        if (std::string(c.loose) != "none")
            loose = commitBall({80.0f, 80.0f, 150.0f}, std::string(c.loose) == "kinematic");
        world.settlePhysics();
        const float fall = kj::getLinearVelocity(*component<PhysicsComponent>(counter).body).z;
        // One step more or less changes the speed by 20 / 60, about 0.33, so a tolerance of 0.05
        // still pins the exact count.
        EXPECT_NEAR(fall, -20.0f * float(c.expectedSteps - 1) / 60.0f, 0.05f);
        EXPECT_TRUE(component<PhysicsComponent>(counter).physicsHasBeenPreSimulated);
        if (loose) {
            EXPECT_TRUE(component<PhysicsComponent>(loose).physicsHasBeenPreSimulated);
            EXPECT_EQ(kj::isKinematic(*component<PhysicsComponent>(loose).body), std::string(c.loose) == "kinematic");
        }
        // Settled bodies no longer hold it up: the next settling takes one step.
        world.settlePhysics();
        // The force left queued by the last step of the first settling takes effect here, adding
        // exactly one step's worth of speed.
        EXPECT_NEAR(kj::getLinearVelocity(*component<PhysicsComponent>(counter).body).z, fall - 20.0f / 60.0f, 0.05f);
        if (loose && std::string(c.loose) == "kinematic") {
            // Gravity never reached it: it is still kinematic and has not moved.
            kj::PhysicsBody& body = *component<PhysicsComponent>(loose).body;
            EXPECT_TRUE(kj::isKinematic(body));
            EXPECT_NEAR(kj::getPosition(body).z, 150.0f, 1e-4f);
        }
        removeBall(counter);
        if (loose)
            removeBall(loose);
    }
}

TEST_F(PhysicsResults, AnEldestKingIsPutToSleepBeforeSettling)
{
    withScene();
    kj::Entity* king = commitBall({50.0f, 50.0f, 150.0f}, false, {EldestKingComponent::s_typeId});
    world.settlePhysics();
    // The king's body is not kinematic, so without sleep it would count as loose. It is still
    // marked as pre-simulated like the others.
    EXPECT_TRUE(kj::isSleeping(*component<PhysicsComponent>(king).body));
    EXPECT_TRUE(component<PhysicsComponent>(king).physicsHasBeenPreSimulated);
}

// The frame driver leaves a step running while the frame is drawn: a query issued meanwhile,
// on this thread or another, waits for it and answers for the scene after the step.
TEST_F(PhysicsResults, AQueryDuringARunningStepWaitsForIt)
{
    withScene();
    kj::Entity* ball = commitBall({50.0f, 50.0f, 100.0f});
    kj::Entity* player = commitEntity({PlayerComponent::s_typeId, PlayerControlComponent::s_typeId,
                                       TransformComponent::s_typeId, InteractionComponent::s_typeId});
    (void)player;
    world.update(0.1f, 0.1f, camera, false, 1.0f); // adds the ball with the first step
    physics.finishSimulation();
    // The step was finished directly on the physics context, behind the world's back, so the
    // world's flag is brought into line by hand.
    world.isStepRunning = false;
    for (int32_t round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // 60 units a second: the step moves the ball a whole unit down.
        physics.queues.actorCommands.append({int32_t(kj::ActorCommandCode::SetLinearVelocity),
                                             component<PhysicsComponent>(ball).body.get(),
                                             kj::Vector3<float>(0.0f, 0.0f, -60.0f), kj::Quaternion()});
        // Read while no step is running, so it is the height before this round's move.
        const float before = kj::getPosition(*component<PhysicsComponent>(ball).body).z;
        world.update(1.0f / 60.0f, 1.0f / 60.0f, camera, false, 1.0f);
        ASSERT_TRUE(world.isStepRunning);
        // Starts at 0, so a miss on the other thread fails the comparison with a ball near 100.
        std::atomic<float> otherHit{0.0f};
        std::thread other([&] {
            kj::PhysicsContext::CollisionInfo hit;
            if (physics.raycast({50.0f, 50.0f, 180.0f}, {0.0f, 0.0f, -150.0f}, true, true, 0xFFFFFFFFu, &hit, nullptr,
                                -1))
                otherHit = hit.point.z;
        });
        kj::PhysicsContext::CollisionInfo hit;
        // The ray runs from 180 down to 30, straight through the ball, and first meets its top,
        // 0.5 above the centre.
        const bool isHit =
            physics.raycast({50.0f, 50.0f, 180.0f}, {0.0f, 0.0f, -150.0f}, true, true, 0xFFFFFFFFu, &hit, nullptr, -1);
        // Joined before the step is collected, so neither query can overlap with that call, and
        // otherHit is final when read.
        other.join();
        world.updateTick(0.0f, 0.0f, false, 1.0f, camera); // collects the step
        const float after = kj::getPosition(*component<PhysicsComponent>(ball).body).z;
        EXPECT_LT(after, before - 0.9f);
        ASSERT_TRUE(isHit);
        // An answer from the scene before the step would be a whole unit too high, a thousand
        // times the tolerance.
        EXPECT_NEAR(hit.point.z, after + 0.5f, 1e-3f);
        EXPECT_NEAR(otherHit.load(), after + 0.5f, 1e-3f);
    }
}

} // namespace
