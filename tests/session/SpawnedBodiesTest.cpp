// The entities of a world made as the game makes it get their bodies: a door's enter trigger, a
// character's sight, and the first step puts them all into the scene. A loaded game, the worlds
// entered through a portal and the world taken again on the way back build theirs as well.
#include "data/WorldChangeRequest.h"
#include "data/components/CharacterComponents.h"
#include "data/components/PortalComponents.h"
#include "data/components/TransformComponents.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/physics/PhysicsContext.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "session/InstalledWorldFixture.h"
#include "session/WorldImpl.h"
#include "world/SaveData.h"

#include "support/CaptureSupport.h"

#include <thread>

#include <gtest/gtest.h>

namespace {

using SpawnedBodiesTest = kjtest::InstalledWorldTest;

// The exit portal with an enter radius that leads to the world of that file name, or null.
const kj::Entity* findDoor(const char* world)
{
    for (const auto& entry : kj::EntityDatabase::entities())
        if (const ExitPortalComponent* exit = entry.value->getComponent<ExitPortalComponent>())
            if (exit->world.filename == world && exit->enterRadius.hasValue())
                return entry.value;
    return nullptr;
}

// The door's trigger is built and its body is queued or in the scene.
void expectDoorTrigger(const kj::Entity& door)
{
    const ExitPortalComponent& portal = *door.getComponent<ExitPortalComponent>();
    EXPECT_NE(portal.enterSensor.get(), nullptr) << door.m_name.cStr();
    const PhysicsComponent* body = door.getComponent<PhysicsComponent>();
    ASSERT_NE(body, nullptr) << door.m_name.cStr();
    EXPECT_NE(body->body.get(), nullptr) << door.m_name.cStr();
    EXPECT_TRUE(body->isInScene) << door.m_name.cStr();
}

// How many entities have a body for the scene.
uint32_t bodiesInScene()
{
    uint32_t count = 0;
    for (const auto& entry : kj::EntityDatabase::entities())
        if (const PhysicsComponent* body = entry.value->getComponent<PhysicsComponent>())
            count += body->isInScene && body->body ? 1 : 0;
    return count;
}

void step(kj::PhysicsContext& physics)
{
    physics.startSimulation(1.0f / 60.0f);
    physics.finishSimulation();
}

WorldChangeRequest enter(const kj::Entity& door)
{
    const ExitPortalComponent& portal = *door.getComponent<ExitPortalComponent>();
    const kj::Vector3<float> at = door.getComponent<TransformComponent>()->position;
    WorldChangeRequest request;
    request.world = portal.world;
    request.entrance = portal.entrance;
    request.entrancePosition = portal.entrancePosition;
    request.originatorPlayerPosition = at;
    request.originatorEntrancePosition = at;
    return request;
}

TEST_F(SpawnedBodiesTest, TheNewGamesDoorsAndCharactersGetTheirBodies)
{
    kjtest::StderrCapture quiet;
    prepare("Worlds/World-Trevinor.txt");
    startNewGame();
    kj::PhysicsContext& physics = *impl().physics;
    ASSERT_TRUE(physics.hasScene());

    const kj::Entity* door = findDoor("Interior-Mill");
    ASSERT_NE(door, nullptr) << "Oakford's mill has a door";
    expectDoorTrigger(*door);

    const shared::PlayerViewType& players = registeredView(shared::playerView);
    ASSERT_FALSE(players.isEmpty());
    const SightComponent* sight = players[0].entity->getComponent<SightComponent>();
    ASSERT_NE(sight, nullptr);
    EXPECT_NE(sight->sensorShape.get(), nullptr) << "the player sees";
    EXPECT_NE(sight->interactionSensorShape.get(), nullptr) << "the player finds what to use";

    // Every body of the world is queued for the scene; the first step adds them all beside the
    // water and the ground.
    uint32_t withBodies = 0;
    for (const auto& entry : kj::EntityDatabase::entities())
        withBodies += entry.value->getComponent<PhysicsComponent>() ? 1 : 0;
    const uint32_t queued = bodiesInScene();
    EXPECT_EQ(queued, withBodies);
    EXPECT_GE(queued, 3u) << "the player and two doors";
    step(physics);
    EXPECT_GE(physics.actorCount, queued + 1);
}

TEST_F(SpawnedBodiesTest, AWorldEnteredAndOneTakenAgainBuildTheirDoorsTriggers)
{
    kjtest::StderrCapture quiet;
    prepare("Worlds/World-Trevinor.txt");
    startNewGame();
    const kj::Entity* door = findDoor("Interior-Mill");
    ASSERT_NE(door, nullptr);

    SaveHeaderAndData save;
    ASSERT_TRUE(collectSaveData(impl(), save));
    ASSERT_TRUE(world->startPortalTransition(enter(*door), save));
    install(JobState::PortalReady);
    ASSERT_STREQ(impl().worldId.filename.cStr(), "Interior-Mill");
    const kj::Entity* out = findDoor("World-Trevinor");
    ASSERT_NE(out, nullptr) << "the mill's door leads back";
    expectDoorTrigger(*out);
    const uint32_t inside = bodiesInScene();
    step(*impl().physics);
    EXPECT_GE(impl().physics->actorCount, inside + 1);

    ASSERT_TRUE(collectSaveData(impl(), save));
    ASSERT_TRUE(world->startPortalTransition(enter(*out), save));
    install(JobState::PortalReady);
    ASSERT_STREQ(impl().worldId.filename.cStr(), "World-Trevinor");
    door = findDoor("Interior-Mill");
    ASSERT_NE(door, nullptr);
    expectDoorTrigger(*door);
    const uint32_t again = bodiesInScene();
    step(*impl().physics);
    EXPECT_GE(impl().physics->actorCount, again + 1);
}

TEST_F(SpawnedBodiesTest, ALoadedGameBuildsItsBodies)
{
    kjtest::StderrCapture quiet;
    prepare("Worlds/World-Trevinor.txt");
    startNewGame();
    ASSERT_TRUE(world->saveGame(true));
    while (world->updateSave())
        std::this_thread::yield();
    ASSERT_TRUE(world->startLoadGame());
    install(JobState::LoadReady);

    const kj::Entity* door = findDoor("Interior-Mill");
    ASSERT_NE(door, nullptr);
    expectDoorTrigger(*door);
    const shared::PlayerViewType& players = registeredView(shared::playerView);
    ASSERT_FALSE(players.isEmpty());
    EXPECT_NE(players[0].entity->getComponent<SightComponent>()->sensorShape.get(), nullptr);
    const uint32_t loaded = bodiesInScene();
    step(*impl().physics);
    EXPECT_GE(impl().physics->actorCount, loaded + 1);
}

} // namespace
