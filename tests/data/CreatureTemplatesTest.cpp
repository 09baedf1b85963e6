// The creature templates of the game's own data, packed as the build packs Trevinor.data, read
// back through the archive after the files before them, instantiated and committed.
#include "data/components/ComponentTypes.h"
#include "engine/core/Path.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTemplateParser.h"
#include "engine/io/FileStream.h"
#include "engine/io/ZipFileSystem.h"

#include "support/PackedDataSupport.h"
#include "support/EntityDatabaseSupport.h"
#include "support/FileSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using CreatureTemplates = kjtest::DatabaseTest;

TEST_F(CreatureTemplates, EveryCreatureFromThePackedArchiveBecomesAnEntity)
{
    kjtest::PackedData data;
    ASSERT_TRUE(data.pack());
    kj::AutoPtr<kj::EntityTemplateLibrary> library = data.loadTemplates(
        {"Entities/Sounds.txt", "Entities/Objects.txt", "Entities/Buildings.txt", "Entities/Quests.txt",
         "Entities/Creatures.txt"});
    ASSERT_TRUE(library);
    int id = 200;
    for (const char* name : {"Sheep", "Wolf", "WolfBite", "ShepherdsCrook", "LooseBoulder"}) {
        kj::EntityTemplate* creature = library->getTemplate(name);
        ASSERT_NE(creature, nullptr) << name;
        creature->instantiate(transaction(), id++);
    }
    transaction().commit();

    // A sheep: the creature's body, eyes and mind, with a flock's settings on top.
    kj::Entity* sheep = kj::EntityDatabase::findEntity(200);
    ASSERT_NE(sheep, nullptr);
    EXPECT_EQ(sheep->componentCount(), 11);
    const auto* sheepAi = sheep->getComponent<AIControlComponent>();
    EXPECT_EQ(sheepAi->wanderDistance, 12.0f);
    EXPECT_EQ(sheepAi->waitTimeRange.y, 8.0f);
    EXPECT_FALSE(sheepAi->aggressive);
    const auto* sheepFaction = sheep->getComponent<FactionComponent>();
    EXPECT_TRUE(sheepFaction->ownFactionBits.test(factionNumber("Sheep")));
    EXPECT_TRUE(sheepFaction->fleeFromFactionBits.test(factionNumber("Wolves")));
    EXPECT_TRUE(sheepFaction->hostileFactionBits.none());
    EXPECT_EQ(sheep->getComponent<HealthComponent>()->health, 30.0f);
    EXPECT_EQ((*sheep->getComponent<HealthComponent>()->deathSetFlags)[0], "A sheep was lost");
    const auto* body = sheep->getComponent<PhysicsComponent>()->shapes->find("Body");
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->type, CollisionShapeType::Capsule);
    EXPECT_EQ(body->offset.z, 0.8f);
    EXPECT_EQ(sheep->getComponent<SightComponent>()->interactionSensor->radius, 2.0f);
    EXPECT_EQ(sheep->getComponent<HideComponent>()->hideMax, 80.0f);
    EXPECT_EQ(sheep->getComponent<StaminaComponent>()->regenerationPerSecond, 15.0f);
    EXPECT_EQ(sheep->getComponent<SpawnBoundingBoxComponent>()->type, CollisionShapeType::Capsule);

    // The wolf hunts what the sheep fears, with the creature's sight and a stomp and an eater of
    // its own; the sheep and the wolf share the creature's shape table.
    kj::Entity* wolf = kj::EntityDatabase::findEntity(201);
    ASSERT_NE(wolf, nullptr);
    EXPECT_EQ(wolf->componentCount(), 13);
    const auto* wolfFaction = wolf->getComponent<FactionComponent>();
    EXPECT_TRUE(wolfFaction->hostileFactionBits.test(factionNumber("Sheep")));
    EXPECT_TRUE(wolfFaction->hostileFactionBits.test(factionNumber("Shepherds")));
    EXPECT_TRUE(wolfFaction->friendFactionBits == wolfFaction->ownFactionBits);
    EXPECT_TRUE((wolfFaction->ownFactionBits & sheepFaction->fleeFromFactionBits).any());
    EXPECT_TRUE(wolf->getComponent<AIControlComponent>()->aggressive);
    EXPECT_EQ(wolf->getComponent<AIControlComponent>()->attackPrimaryRange.y, 2.5f);
    EXPECT_EQ((*wolf->getComponent<HealthComponent>()->takeDamageActions)[0].action, "Yelp");
    EXPECT_EQ(wolf->getComponent<StaminaComponent>()->stamina, 140.0f);
    EXPECT_EQ(wolf->getComponent<StaminaComponent>()->regenerationPerSecond, 15.0f);
    EXPECT_EQ(wolf->getComponent<StompComponent>()->sensor->radius, 1.2f);
    EXPECT_EQ(wolf->getComponent<EatComponent>()->duration, 4.0f);
    EXPECT_EQ(wolf->getComponent<EatComponent>()->sensor->offset.x, 0.6f);
    EXPECT_EQ(wolf->getComponent<PhysicsComponent>()->shapes.get(),
              sheep->getComponent<PhysicsComponent>()->shapes.get());

    kj::Entity* bite = kj::EntityDatabase::findEntity(202);
    ASSERT_NE(bite, nullptr);
    const auto* change = bite->getComponent<HealthChangeComponent>();
    EXPECT_EQ(change->amount, -12.0f);
    EXPECT_TRUE(change->dieOnImpact);
    EXPECT_EQ(change->hitSoundAffectorName, "fang");
    EXPECT_EQ(change->sensor.type, CollisionShapeType::Sphere);
    EXPECT_EQ(change->targetId, -1);
    EXPECT_EQ(change->affectedEntities.count(), 0);

    kj::Entity* crook = kj::EntityDatabase::findEntity(203);
    ASSERT_NE(crook, nullptr);
    const auto* follow = crook->getComponent<FollowComponent>();
    EXPECT_EQ(follow->maxFollowers, 5);
    EXPECT_TRUE(follow->factionBits.test(factionNumber("Sheep")));
    EXPECT_EQ(follow->sensor->radius, 10.0f);
    EXPECT_EQ(crook->getComponent<PhysicsComponent>()->shapes->find("Shaft")->boxExtents.z, 0.9f);
    EXPECT_EQ(crook->getComponent<CollisionDamageComponent>()->dealDamage, 4.0f);

    kj::Entity* boulder = kj::EntityDatabase::findEntity(204);
    ASSERT_NE(boulder, nullptr);
    EXPECT_EQ(boulder->getComponent<TransformComponent>()->scale, 1.5f);
    const auto* rock = boulder->getComponent<PhysicsComponent>();
    EXPECT_TRUE(rock->isDynamicOnTouch);
    EXPECT_EQ(rock->materialName, "Stone");
    EXPECT_EQ(rock->bounciness, 0.1f);
    EXPECT_EQ(boulder->getComponent<CollisionDamageComponent>()->internalDamage, 5.0f);
    EXPECT_TRUE(boulder->getComponent<SpawnBoundingBoxComponent>()->relative);
}

} // namespace
