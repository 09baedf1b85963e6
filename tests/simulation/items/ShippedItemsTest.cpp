// The shipped items at work: the shovel turns up the coins hidden in the loose earth by the
// orchard, the earth goes once dug out, and a glow cap is gone once eaten.
#include "simulation/items/ItemUse.h"

#include "data/components/ComponentTypes.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/physics/PhysicsContext.h"
#include "game/EntityTemplateFiles.h"
#include "game/GameConfig.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/factory/EntityFactory.h"
#include "simulation/GameRuleBinding.h"
#include "simulation/WorldBubbleImpl.h"
#include "simulation/items/ItemHooks.h"
#include "world/WorldParams.h"

#include "support/GameDirSupport.h"

#include <gtest/gtest.h>

namespace {

// Gives each test the shipped templates and a factory over an empty entity database. A test places
// its entities with spawn, has one of them used for a single tick with use, then reads the
// components or the factory's list of spawn requests.
class ShippedItems : public testing::Test {
protected:
    void SetUp() override
    {
        dir.packGameData();
        library = loadEntityTemplates(*mountDataArchive(), nullptr);
        kj::EntityDatabase::clear();
        // The factory is made here and not as a plain member because it needs the library, which
        // can be loaded only once the data has been packed and mounted.
        factory.reset(new EntityFactory(library.get(), &config, &params, {4096.0f, 4096.0f}));
        factory->questStorage = &quests;
    }
    // Runs even when a failed ASSERT has left the test early, so no entity reaches the next test.
    void TearDown() override { kj::EntityDatabase::clear(); }
    // Each spawn has a transaction of its own, committed before the return, so the entity can be
    // found by id and by the item rules at once. The result can be null; the tests assert on it
    // before they use it.
    kj::Entity* spawn(const char* templateName, const kj::Vector3<float>& position)
    {
        SpawnEntityInfo info;
        info.templateName = templateName;
        info.position = position;
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        kj::Entity* entity = factory->spawn(transaction, info);
        transaction.commit();
        return entity;
    }
    void use(kj::Entity& item)
    {
        // Flags left from an earlier tick are cleared first and isInUse is set after that, so this
        // use is the one the update sees.
        clearItemTickFlags();
        item.getComponent<ItemComponent>()->isInUse = true;
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        GameSystems::updateItemUse(transaction, *factory, physics, nullptr, quests, dissolved);
        // Removals take effect with the commit; without it the dug-out earth would still be found
        // by its id.
        transaction.commit();
    }

    kjtest::GameDir dir;
    kj::AutoPtr<kj::EntityTemplateLibrary> library;
    GameConfig config;
    WorldParams params;
    QuestStorage quests;
    // Declared after library, config, params and quests, whose addresses it holds, so it is
    // destroyed before them.
    kj::AutoPtr<EntityFactory> factory;
    kj::PhysicsContext physics;
    kj::Hash<kj::String, bool, unsigned short> dissolved;
};

TEST_F(ShippedItems, TheShovelDigsUpTheCoinsInTheLooseEarth)
{
    kj::Entity* earth = spawn("LooseEarth", {10.0f, 10.0f, 0.0f});
    // The shovel lies 1.5 from the earth, within reach; the test of the shovel too far away uses
    // 2.5, so the reach is somewhere between.
    kj::Entity* shovel = spawn("Shovel", {11.5f, 10.0f, 0.0f});
    ASSERT_NE(earth, nullptr);
    ASSERT_NE(shovel, nullptr);
    // The id is taken while the entity is there: after the dig the pointer may no longer be used.
    const int32_t earthId = earth->m_id;
    // Only the growth of the list is counted, so whatever the two spawns above have put into it
    // does not matter.
    const int32_t before = factory->spawnInfos.count();
    use(*shovel);
    EXPECT_EQ(factory->spawnInfos.count() - before, 3) << "two copper coins and a silver one";
    EXPECT_EQ(kj::EntityDatabase::findEntity(earthId), nullptr) << "dug out, it is removed";
}

// Through the game's rules the dug-up coins fly out as a dead character's belongings do: a
// drawn impulse in the world's frame, the shovel their originator.
TEST_F(ShippedItems, TheDugUpCoinsAreEjectedLikeADeathsBelongings)
{
    WorldBubble::Impl live;
    // Binding sets static hooks that outlast this test. They are set back to null right after the
    // use, ahead of the checks on the coins, so a failed check there cannot leave them bound.
    bindGameRules(live);
    kj::Entity* earth = spawn("LooseEarth", {10.0f, 10.0f, 0.0f});
    kj::Entity* shovel = spawn("Shovel", {11.5f, 10.0f, 0.0f});
    ASSERT_NE(earth, nullptr);
    ASSERT_NE(shovel, nullptr);
    const int32_t before = factory->spawnInfos.count();
    use(*shovel);
    ItemRuleHooks::ejectDeathItem = nullptr;
    ItemRuleHooks::completeCraftingRecipe = nullptr;
    ASSERT_EQ(factory->spawnInfos.count() - before, 3);
    // Starts at the old count and so visits just the three coins.
    for (int32_t i = before; i < factory->spawnInfos.count(); ++i) {
        const SpawnEntityInfo& coin = *factory->spawnInfos[i];
        // With 10 upward and h sideways the magnitude is sqrt(100 + h * h): 10 for h = 0 and about
        // 10.44 for h = 3, so 10 is the lower bound.
        EXPECT_GE(coin.startImpulseMagnitude, 10.0f) << "vertical 10, horizontal up to 3";
        EXPECT_EQ(coin.startImpulseTorqueCoordinateSpace, CoordinateSpace::World);
        EXPECT_EQ(coin.physicalOriginatorId, shovel->m_id);
        EXPECT_TRUE(coin.makeDynamic);
    }
}

TEST_F(ShippedItems, AShovelTooFarAwayDigsNothing)
{
    kj::Entity* earth = spawn("LooseEarth", {10.0f, 10.0f, 0.0f});
    kj::Entity* shovel = spawn("Shovel", {12.5f, 10.0f, 0.0f});
    ASSERT_NE(earth, nullptr);
    ASSERT_NE(shovel, nullptr);
    use(*shovel);
    // The earth's single dig is still to be had. A dig would have used it up and removed the
    // entity, as in the first test.
    EXPECT_EQ(earth->getComponent<DigSpotComponent>()->digCount, 1);
}

TEST_F(ShippedItems, AGlowCapIsGoneOnceEaten)
{
    kj::Entity* cap = spawn("GlowCap", {0.0f, 0.0f, 0.0f});
    ASSERT_NE(cap, nullptr);
    use(*cap);
    // Eating does not remove the cap in this pass: its components can still be read after the
    // commit. It is made vulnerable and given damage equal to its whole health instead.
    const HealthComponent* health = cap->getComponent<HealthComponent>();
    ASSERT_NE(health, nullptr);
    EXPECT_FALSE(health->invulnerable);
    EXPECT_FLOAT_EQ(health->healthDamageTaken, health->health);
}

} // namespace
