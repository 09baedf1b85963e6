// The game's own quest, lantern and forge, loaded from the packed data: the forge keeper's quest
// taken and handed in, his forge lit once it is done, and the marsh lantern lit from dusk to dawn.
#include "data/DialogueChoice.h"
#include "data/PersistentEntityData.h"
#include "data/QuestDesc.h"
#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityTemplate.h"
#include "game/DataArchive.h"
#include "game/EntityTemplateFiles.h"
#include "game/GameConfig.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/factory/EntityFactory.h"
#include "simulation/LiveWorldHooks.h"
#include "simulation/places/Quests.h"
#include "simulation/population/CharacterTransformations.h"
#include "simulation/population/Cycling.h"
#include "world/WorldParams.h"

#include "../LiveWorldSupport.h"
#include "support/GameDirSupport.h"

#include <gtest/gtest.h>

namespace {

// Runs the shipped templates through the real quest, transformation and cycling code. SetUp builds
// the factory from the packed library and points it at the same quest storage the tests hand to
// those systems, so a flag set by one step is seen by the next.
class QuestContent : public kjtest::LiveWorldTest {
protected:
    void SetUp() override
    {
        LiveWorldTest::SetUp();
        // find() walks this view to look entities up by name, so it is registered before anything
        // is spawned.
        registeredView(shared::transformView);
        // Packing comes first, because the next line mounts the archive and reads the templates
        // out of it.
        dir.packGameData();
        library = loadEntityTemplates(*mountDataArchive(), nullptr);
        // A fatal failure here ends SetUp before the factory is given a null library, and gtest
        // then skips the test body.
        ASSERT_TRUE(library);
        factory.reset(new EntityFactory(library.get(), &config, &params, {400.0f, 400.0f}));
        factory->questStorage = &quests;
        world.entityFactory = factory.get();
    }
    void TearDown() override
    {
        // Entities go while the factory and its library still exist, and the world's pointer is
        // cleared before the factory it points at is destroyed.
        kj::EntityDatabase::clear();
        world.entityFactory = nullptr;
        factory.reset();
        LiveWorldTest::TearDown();
    }

    // Commits its own transaction, so the entity is in place on return. A failed spawn is only a
    // non-fatal failure here and still returns null, so a caller that dereferences the result
    // asserts on it first.
    kj::Entity* spawn(const char* name, const kj::Vector3<float>& position = {})
    {
        SpawnEntityInfo info;
        info.templateName = name;
        info.position = position;
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        kj::Entity* entity = factory->spawn(transaction, info);
        transaction.commit();
        EXPECT_NE(entity, nullptr) << name;
        return entity;
    }
    // Gives the first entity with that name, or null. Tests need it for entities that a system
    // swapped in, since no spawn call of theirs returned a pointer to those.
    static kj::Entity* find(const char* name)
    {
        for (const shared::TransformViewCursor& row : shared::transformView)
            if (row.entity->m_name == name)
                return row.entity;
        return nullptr;
    }
    // Runs one cycling update at the given time and tells whether anything changed. The result is
    // returned after the transaction has ended, so a find() that follows sees the swap.
    bool cycle(int32_t day, float hour)
    {
        bool changed = false;
        kj::EntityDatabase::transact([&](kj::EntityTransaction& transaction) {
            changed = GameSystems::updateCycling(transaction, 0.0f, day, hour, false, true, *factory, quests, fade);
        });
        return changed;
    }

    kjtest::GameDir dir;
    GameConfig config;
    WorldParams params;
    // Declared before the factory, which is given a raw pointer to it, so on destruction the
    // factory goes first.
    kj::AutoPtr<kj::EntityTemplateLibrary> library;
    kj::AutoPtr<EntityFactory> factory;
    HudFadeState fade;
    DissolvedTemplateMap dissolved;
};

TEST_F(QuestContent, TheForgeKeeperTakesHisHammerAndCoinsPaysAndLightsHisForge)
{
    kj::Entity* keeper = spawn("ForgeKeeper", {4.0f, 2.0f, 0.0f});
    ASSERT_NE(keeper, nullptr);
    const DialogueComponent& dialogue = component<DialogueComponent>(keeper);
    kj::SharedPtr<QuestDesc> quest;
    kj::String handIn;
    // The quest is offered by one choice and handed in through a choice that holds only a name, so
    // both are gathered from the dialogue instead of being written into the test.
    for (const kj::SharedPtr<DialogueChoice>& choice : dialogue.choices) {
        if (choice->addQuest)
            quest = choice->addQuest;
        if (!choice->completeQuest.isEmpty())
            handIn = choice->completeQuest;
    }
    ASSERT_TRUE(quest);
    EXPECT_EQ(quest->name, "The Cold Forge");
    // Completion looks the quest up by this name, so a mismatch in the data would leave the quest
    // active for good.
    EXPECT_EQ(handIn, quest->name);

    InventoryComponent inventory;
    LevelUpComponent levelUp;
    DisplayMessageComponent messages;
    // With 7 gold, the keeper's price of 5 leaves 2, and the reward of 10 brings the purse to the
    // 12 checked below.
    inventory.money = 7;
    acceptQuest(quest, &inventory, &levelUp, &messages, *factory, quests, nullptr, dissolved, true);
    EXPECT_STREQ(messages.message.cStr(), "You received Russet Apple.");
    EXPECT_FALSE(quest->isCompletable(nullptr, &inventory, quests)) << "no hammer yet";
    inventory.items.append(factory->createPersistentEntityDataFromTemplate(kj::String("HammerOfTheForge")));
    EXPECT_TRUE(quest->isCompletable(nullptr, &inventory, quests));

    shared::PlayerViewCursor player{};
    player.inventory = &inventory;
    player.levelUp = &levelUp;
    shared::InteractionViewCursor giver{};
    // The giver's inventory is the live component of the keeper entity, so it may only be read
    // until the transformation below removes him.
    giver.inventory = &component<InventoryComponent>(keeper);
    kj::EntityDatabase::transact([&](kj::EntityTransaction& transaction) {
        completeQuest(transaction, handIn, &giver, player, &messages, *factory, quests, nullptr, dissolved);
    });
    EXPECT_STREQ(messages.message.cStr(), "\"THE COLD FORGE\"\nReceived 25 XP, 10 gold and Leather Cap.");
    EXPECT_EQ(inventory.money, 12);
    EXPECT_EQ(giver.inventory->money, 5);
    ASSERT_EQ(giver.inventory->items.count(), 1);
    EXPECT_EQ(giver.inventory->items[0]->templateName, "HammerOfTheForge");

    // The id is copied out because the transformation removes this entity, after which the pointer
    // must not be followed.
    const int32_t keeperId = keeper->m_id;
    kj::EntityDatabase::transact([&](kj::EntityTransaction& transaction) {
        // The hand-in above is all that prepares this update; the test sets no flag by hand.
        EXPECT_TRUE(
            GameSystems::updateCharacterTransformations(transaction, *factory, quests, fade, false, false, 0.0));
    });
    EXPECT_EQ(kj::EntityDatabase::findEntity(keeperId), nullptr);
    kj::Entity* atWork = find("ForgeKeeperAtWork");
    ASSERT_NE(atWork, nullptr);
    EXPECT_EQ(component<NameComponent>(atWork).uniqueIdentifier, "OakfordForgeKeeper");
    EXPECT_TRUE(component<ParticleComponent>(atWork).isVisible) << "the hearth burns";
}

TEST_F(QuestContent, TheMarshLanternIsLitFromDuskToDawn)
{
    spawn("MarshLantern", {6.0f, 18.0f, 0.0f});
    // The hours run forward and each call starts from the state the last one left. At 22:00 and
    // 5:30 the lantern is already lit, so nothing changes; by 9:00 it is swapped for the unlit
    // one. At 19:00 it is still dark, and 20:00 brings the lit one back.
    EXPECT_FALSE(cycle(2, 22.0f));
    EXPECT_FALSE(cycle(3, 5.5f));
    EXPECT_TRUE(cycle(3, 9.0f));
    ASSERT_NE(find("MarshLanternUnlit"), nullptr);
    EXPECT_EQ(find("MarshLantern"), nullptr);
    // The flag follows the swap: set while the unlit lantern stands, and gone again once the lit
    // one returns.
    EXPECT_TRUE(quests.questFlags.contains(kj::String("Marsh Lantern Unlit")));
    EXPECT_FALSE(cycle(3, 19.0f));
    EXPECT_TRUE(cycle(3, 20.0f));
    // Looked up afresh, because the lantern spawned at the start was replaced in the morning.
    kj::Entity* lit = find("MarshLantern");
    ASSERT_NE(lit, nullptr);
    EXPECT_TRUE(lit->hasComponent<PointLightComponent>());
    EXPECT_FALSE(quests.questFlags.contains(kj::String("Marsh Lantern Unlit")));
}

} // namespace
