#pragma once
// A fixture for the live world's frame: the tick fixture with a physics scene, a world map and
// quest storage, the live world's own rules installed, and helpers that commit bodies.
#include "data/QuestStorage.h"
#include "engine/physics/PhysicsActor.h"
#include "engine/physics/PhysicsContext.h"
#include "engine/physics/PhysicsGeometry.h"
#include "engine/physics/PhysicsShape.h"
#include "simulation/LiveWorldRules.h"
#include "simulation/TickViews.h"
#include "worldgen/WorldMap.h"

#include "TickTestSupport.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace kjtest {

// A list of names, as the components hold them.
inline kj::Array<kj::String> names(std::initializer_list<const char*> list)
{
    kj::Array<kj::String> result;
    for (const char* name : list)
        result.append(kj::String(name));
    return result;
}

class LiveWorldTest : public TickTest {
protected:
    void SetUp() override
    {
        for (kj::EntityView* view : std::initializer_list<kj::EntityView*>{
                 &shared::physicsView, &shared::cameraView, &shared::thirdPersonCameraView,
                 &shared::firstPersonCameraView, &shared::waterView, &shared::itemView, &shared::dialogueView,
                 &shared::labelView, &shared::characterMotionView, &shared::transitionView})
            if (view->registrationIndex() < 0)
                kj::EntityDatabase::registerView(view);
        TickTest::SetUp();
        world.worldMap = &map;
        world.questStorage = &quests;
        world.gravity = kj::Vector3<float>(0.0f, 0.0f, -10.0f);
        world.defaultGravity = kj::Vector3<float>(0.0f, 0.0f, -20.0f);
        world.waterLevel = -1000.0f;
        installLiveWorldRules(world.tickRules);
    }
    void TearDown() override
    {
        if (physics.isSimulating)
            physics.finishSimulation();
        TickTest::TearDown();
        for (kj::PhysicsBody* body : bodies) {
            physics.queues.actorsToRemove.append(body);
            physics.queues.actorsToRelease.append(body);
        }
        physics.releaseScene();
    }

    void withScene()
    {
        physics.createScene(kj::Vector3<float>(200.0f, 200.0f, 200.0f), kj::Vector3<float>(0.0f, 0.0f, -10.0f));
        world.physics = &physics;
    }

    // A ball of radius 0.5 and mass 1 in the scene, dynamic (or kinematic), on an entity of the
    // next id with a transform, a physics component and the extra components.
    kj::Entity* commitBall(const kj::Vector3<float>& position, bool isKinematic = false,
                           std::initializer_list<uint32_t> extra = {})
    {
        std::vector<uint32_t> types{TransformComponent::s_typeId, PhysicsComponent::s_typeId};
        types.insert(types.end(), extra.begin(), extra.end());
        const int32_t id = nextId;
        kj::Entity* entity = commitEntity(types);
        kj::PhysicsBody* body = kj::createBody(physics, true, position, kj::Quaternion(), id);
        kj::SharedPtr<kj::PhysicsShape> shape =
            kj::createShape(physics, kj::SphereGeometry(0.5f), kj::Vector3<float>(), kj::Quaternion(), nullptr, false);
        physics.setShapeFilterData(shape.get(), 0x1u, 0xFFFFFFFFu, uint32_t(id), 0xFFFFFFFFu);
        kj::attachShape(*body, shape);
        kj::setMassAndUpdateInertia(*body, 1.0f, false);
        // The live world applies gravity itself.
        kj::BodyDynamics dynamics;
        dynamics.isGravityDisabled = true;
        kj::setBodyDynamics(*body, dynamics);
        if (isKinematic)
            kj::setKinematic(*body, true);
        physics.queues.actorsToAdd.append(body);
        bodies.push_back(body);
        PhysicsComponent* component = kj::requiredComponent<PhysicsComponent>(*entity);
        component->body = body;
        component->isInScene = true;
        component->isDynamic = true;
        component->mass = 1.0f;
        kj::requiredComponent<TransformComponent>(*entity)->position = position;
        return entity;
    }

    // Removes the entity and takes its body out of the scene.
    void removeBall(kj::Entity* entity)
    {
        kj::PhysicsBody* body = kj::requiredComponent<PhysicsComponent>(*entity)->body.get();
        removeEntity(entity);
        physics.queues.actorsToRemove.append(body);
        physics.queues.actorsToRelease.append(body);
        bodies.erase(std::find(bodies.begin(), bodies.end(), body));
    }

    template <class T>
    static T& component(kj::Entity* entity)
    {
        return *kj::requiredComponent<T>(*entity);
    }

    // One step of the scene, collected.
    void step(float dt = 1.0f / 60.0f)
    {
        physics.startSimulation(dt);
        physics.finishSimulation();
    }

    kj::PhysicsContext physics;
    WorldMap map;
    QuestStorage quests;
    std::vector<kj::PhysicsBody*> bodies;
};

// A live world with a player to add and whole ticks to run, as the tick's end and the camera's
// roll are tested.
class PlayerTickTest : public LiveWorldTest {
protected:
    kj::Entity* addPlayer()
    {
        return commitEntity({PlayerComponent::s_typeId, PlayerControlComponent::s_typeId, TransformComponent::s_typeId,
                             InteractionComponent::s_typeId, CharacterMotionComponent::s_typeId,
                             InstanceComponent::s_typeId, PhysicsComponent::s_typeId});
    }
    void runTick(float frameDt = 1.0f / 60.0f) { world.updateTick(0.1f, frameDt, false, 1.0f, camera); }
};

// An area of the world map: a square of side 2 x half around centre, between bottom and top.
inline WorldMapArea squareArea(const char* name, kj::Vector2<float> centre, float half, float bottom, float top)
{
    WorldMapArea area;
    area.name = name;
    area.points.append(kj::Vector2<float>(centre.x - half, centre.y - half));
    area.points.append(kj::Vector2<float>(centre.x + half, centre.y - half));
    area.points.append(kj::Vector2<float>(centre.x + half, centre.y + half));
    area.points.append(kj::Vector2<float>(centre.x - half, centre.y + half));
    area.minZ = bottom;
    area.maxZ = top;
    return area;
}

} // namespace kjtest
