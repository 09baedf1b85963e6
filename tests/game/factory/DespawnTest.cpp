// Despawning a live entity back into its description, and removing entities for good: live,
// waiting in a queue, and while a dynamic save is pending.
#include "game/factory/EntityFactory.h"

#include "data/components/ComponentTypes.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "game/GameConfig.h"
#include "game/SharedViews.h"
#include "game/factory/PersistentDataView.h"
#include "world/WorldParams.h"

#include "support/EntityTemplateSupport.h"
#include "support/GameDirSupport.h"
#include "game/factory/FactoryTestSupport.h"

#include <gtest/gtest.h>

namespace {

const char kTemplates[] = "Wolf { TransformComponent {} HealthComponent { health = 40 } AIControlComponent {} }\n"
                          "Mage { TransformComponent {} DefensePointComponent {} }\n"
                          "Chest { TransformComponent {} }\n";

class Factory : public EntityFactory {
public:
    using EntityFactory::EntityFactory;
};

class Despawn : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir.writeArchive({{kInventoryConfigPath, "InventoryConfig { }"}});
        library = kjtest::loadText(kTemplates);
        kjtest::registerViewsAndClear({&persistentDataView, &shared::transformView});
        factory.reset(new Factory(library.get(), &config, &params, {64.0f, 64.0f}));
    }
    void TearDown() override { kj::EntityDatabase::clear(); }

    kj::EntityTransaction& transaction() { return kj::EntityDatabase::getTransaction(); }

    // A live entity of the template, committed.
    int32_t live(const char* templateName, kj::Vector3<float> position = {})
    {
        SpawnEntityInfo info;
        info.templateName = templateName;
        info.position = position;
        const int32_t id = factory->spawnInfos.count();
        EXPECT_NE(factory->spawn(transaction(), info), nullptr);
        transaction().commit();
        return id;
    }

    // A description waiting in the near queue.
    int32_t waiting(const char* templateName)
    {
        SpawnEntityInfo info;
        info.templateName = templateName;
        const SpawnRegistration r = factory->addSpawnInfo(info);
        factory->enqueueSpawn(info, r);
        return r.entityId;
    }

    kjtest::GameDir dir;
    GameConfig config;
    WorldParams params;
    kj::AutoPtr<kj::EntityTemplateLibrary> library;
    kj::AutoPtr<Factory> factory;
};

TEST_F(Despawn, ADespawnStoresTheEntitysStateOnceAndDropsItsStartMotion)
{
    const int32_t id = live("Wolf", {1.0f, 2.0f, 0.0f});
    kj::Entity* wolf = kj::EntityDatabase::findEntity(id);
    wolf->getComponent<TransformComponent>()->position = {5.0f, 6.0f, 0.0f};
    wolf->getComponent<HealthComponent>()->healthDamageTaken = 15.0f;
    SpawnEntityInfo& info = *factory->spawnInfos[id];
    info.startLinearVelocity = {1.0f, 0.0f, 0.0f};
    info.startImpulseMagnitude = 3.0f;
    info.scaleFactor = 2.0f;

    EXPECT_EQ(factory->despawnEntity(transaction(), id, true), &info);
    EXPECT_EQ(factory->despawnEntity(transaction(), id, true), nullptr) << "already being removed";
    EXPECT_EQ(info.position, (kj::Vector3<float>{5.0f, 6.0f, 0.0f}));
    ASSERT_TRUE(info.persistentData);
    EXPECT_FLOAT_EQ(info.persistentData->healthDamageTaken, 15.0f);
    EXPECT_EQ(info.startLinearVelocity, (kj::Vector3<float>{}));
    EXPECT_EQ(info.startImpulseMagnitude, 0.0f);
    EXPECT_EQ(info.scaleFactor, 1.0f) << "the live scale is in the record";
    transaction().commit();
    EXPECT_EQ(kj::EntityDatabase::findEntity(id), nullptr);
    EXPECT_EQ(factory->despawnEntity(transaction(), id, true), nullptr) << "not alive";
}

TEST_F(Despawn, RemovingALiveEntityEmptiesItsSlotAndGroup)
{
    SpawnEntityInfo named;
    named.templateName = "Chest";
    named.uniqueIdentifier = "Box";
    const int32_t id = factory->spawnInfos.count();
    ASSERT_NE(factory->spawn(transaction(), named), nullptr);
    transaction().commit();
    factory->removeEntity(transaction(), id);
    EXPECT_FALSE(factory->spawnInfos[id]);
    EXPECT_TRUE(factory->findNamedGroup(kj::String("Box")).isEmpty());
    transaction().commit();
    EXPECT_EQ(kj::EntityDatabase::findEntity(id), nullptr);
}

TEST_F(Despawn, RemovingAWaitingDescriptionMarksItForTheNextUpdate)
{
    const int32_t id = waiting("Chest");
    factory->removeEntity(transaction(), id);
    EXPECT_TRUE(transaction().edits().isEmpty()) << "nothing alive to remove";
    EXPECT_EQ(factory->getSpawnEntityInfo(id), nullptr);
    factory->update(transaction(), nullptr, true);
    EXPECT_EQ(factory->spawnedThisFrame, 0);
    EXPECT_FALSE(factory->spawnInfos[id]);
    EXPECT_TRUE(factory->nearQueue.isEmpty());
}

TEST_F(Despawn, RemovingAWaitingDescriptionDuringASaveKeepsItsSlotButNotItsEntry)
{
    const int32_t id = waiting("Chest");
    factory->isDynamicSavePending = true;
    factory->removeEntity(transaction(), id);
    EXPECT_EQ(factory->getSpawnEntityInfo(id), nullptr);

    factory->update(transaction(), nullptr, true);
    EXPECT_EQ(factory->spawnedThisFrame, 0) << "a removed entity is not spawned";
    EXPECT_TRUE(factory->spawnInfos[id]) << "the save may still read it";
    EXPECT_TRUE(factory->nearQueue.isEmpty());

    factory->isDynamicSavePending = false;
    factory->update(transaction(), nullptr, true);
    EXPECT_FALSE(factory->spawnInfos[id]);
    EXPECT_TRUE(factory->nearQueue.isEmpty());
    EXPECT_TRUE(factory->pendingRemovals.isEmpty());
}

TEST_F(Despawn, ARemovedMinionLeavesItsMasterAndMayRespawnAtItsDefencePoint)
{
    const int32_t mage = live("Mage");
    const int32_t wolf = live("Wolf", {3.0f, 4.0f, 0.0f});
    AIControlComponent* ai = kj::EntityDatabase::findEntity(wolf)->getComponent<AIControlComponent>();
    ai->s.masterEntity = mage;
    ai->isRespawnableByMage = true;
    factory->removeEntity(transaction(), wolf);
    EXPECT_EQ(ai->s.masterEntity, -1);
    const DefensePointComponent* defense = kj::EntityDatabase::findEntity(mage)->getComponent<DefensePointComponent>();
    ASSERT_EQ(defense->respawnPoints.count(), 1);
    EXPECT_EQ(defense->respawnPoints[0], (kj::Vector3<float>{3.0f, 4.0f, 0.0f}));
}

} // namespace
