#pragma once
// A fixture for the creature rules: the live world with a scene, helpers that give an entity a
// trigger sensor and report what overlaps it, and the commands queued for a body.
#include "data/Factions.h"
#include "engine/math/Random.h"
#include "simulation/creatures/CreatureRules.h"

#include "../LiveWorldSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace kjtest {

class CreatureTest : public LiveWorldTest {
protected:
    void SetUp() override
    {
        LiveWorldTest::SetUp();
        withScene();
    }

    // A trigger shape for the entity's sight, held by its sight component.
    kj::PhysicsShape* giveSensor(kj::Entity* entity)
    {
        SightComponent& sight = component<SightComponent>(entity);
        sight.sensorShape =
            kj::createShape(physics, kj::SphereGeometry(1.0f), kj::Vector3<float>(), kj::Quaternion(), nullptr, true);
        return sight.sensorShape.get();
    }
    // Reports the other entity's body as touching the sensor.
    void overlap(kj::PhysicsShape* sensor, kj::Entity* other)
    {
        kj::PhysicsContext::OverlapInfo info;
        info.shape = sensor;
        info.otherActor = component<PhysicsComponent>(other).body.get();
        physics.triggerOverlaps.emplace(sensor, info);
    }

    // The commands queued for the body, in order.
    std::vector<kj::PhysicsContext::ActorCommand> commandsFor(kj::Entity* entity) const
    {
        std::vector<kj::PhysicsContext::ActorCommand> found;
        const kj::PhysicsBody* body = kj::requiredComponent<PhysicsComponent>(*entity)->body.get();
        for (const kj::PhysicsContext::ActorCommand& command : physics.queues.actorCommands)
            if (command.actor == body)
                found.push_back(command);
        return found;
    }

    static void setFactions(FactionComponent& faction, std::initializer_list<const char*> own,
                            std::initializer_list<const char*> fleeFrom = {},
                            std::initializer_list<const char*> friends = {})
    {
        auto bits = [](std::initializer_list<const char*> names) {
            kj::Array<kj::String> list;
            for (const char* name : names)
                list.append(kj::String(name));
            return makeFactionBitSet(list);
        };
        faction.ownFactionBits = bits(own);
        faction.fleeFromFactionBits = bits(fleeFrom);
        faction.friendFactionBits = bits(friends);
    }

    kj::Random random;
};

} // namespace kjtest
