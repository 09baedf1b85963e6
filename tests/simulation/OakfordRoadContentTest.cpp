// The things on Oakford's road from the packed data: the reeve greets the wanderer who walks up
// to him; the lane wolf hunts the player only close by and, killed, throws out its seven coins
// and the pelt the reeve wants; the reeve's store door is
// shut until his key unlocks it and leads into the store and back; the pelt and the relics are
// things to take, the relics to lay in the shrine's hollows; the shrine is a place to lie down.
#include "engine/entity/EntityTemplate.h"
#include "engine/physics/PhysicsContext.h"
#include "engine/render/Camera.h"
#include "game/DataArchive.h"
#include "game/EntityTemplateFiles.h"
#include "simulation/DeathStripping.h"
#include "simulation/InteractionTypes.h"
#include "simulation/Interactions.h"
#include "simulation/items/EquipmentOps.h"

#include "support/GameDirSupport.h"

#include "CombatSupport.h"

namespace {

using V3 = kj::Vector3<float>;

class OakfordRoadContent : public kjtest::CombatTest {
public:
    void SetUp() override
    {
        CombatTest::SetUp();
        game = loadEntityTemplates(*mountDataArchive(), nullptr);
        ASSERT_TRUE(game);
        gameFactory.reset(new EntityFactory(game.get(), &config, &params, {64.0f, 64.0f}));
        gameFactory->questStorage = &quests;
        gameFactory->physics = &physics;
        for (kj::EntityView* view : std::initializer_list<kj::EntityView*>{
                 &shared::interactionView, &shared::hudView, &shared::labelView, &shared::transformView,
                 &shared::inventoryView})
            registeredView(*view);
    }
    void TearDown() override
    {
        kj::EntityDatabase::clear();
        gameFactory.reset();
        CombatTest::TearDown();
    }
    void writeArchive() override { dir.packGameData(); }

    kj::Entity* spawnGame(const char* templateName, const V3& position = {}, float yawDegrees = 0.0f)
    {
        SpawnEntityInfo info;
        info.templateName = templateName;
        info.position = position;
        kj::Quaternion::fromAxisAngle(info.orientation, V3(0.0f, 0.0f, 1.0f), yawDegrees * 3.14159265f / 180.0f);
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        kj::Entity* entity = gameFactory->spawn(transaction, info);
        transaction.commit();
        EXPECT_NE(entity, nullptr) << templateName;
        return entity;
    }
    // The interaction the door offers a player carrying the items, and whether it is enabled.
    std::pair<InteractionType, bool> doorFor(kj::Entity* door, const InventoryComponent& carried)
    {
        InteractionTarget target;
        target.interaction = door->getComponent<InteractionComponent>();
        target.transform = door->getComponent<TransformComponent>();
        target.exitPortal = door->getComponent<ExitPortalComponent>();
        target.label = door->getComponent<LabelComponent>();
        InteractionSeeker seeker;
        seeker.inventory = &carried;
        bool enabled = true;
        const InteractionType type =
            getInteractionType(false, target, seeker, quests, 10.0f, nullptr, nullptr, enabled);
        return {type, enabled};
    }

    kj::AutoPtr<kj::EntityTemplateLibrary> game;
    kj::AutoPtr<EntityFactory> gameFactory;
};

TEST_F(OakfordRoadContent, TheLaneWolfHuntsThePlayerCloseByAndDropsItsCoinsAndPelt)
{
    kj::Entity* wolf = spawnGame("OakfordLaneWolf", {20.0f, 20.0f, 0.0f});
    ASSERT_NE(wolf, nullptr);
    updateEquipmentTransactions(*gameFactory, physics, quests);
    const AIControlComponent& ai = *wolf->getComponent<AIControlComponent>();
    EXPECT_TRUE(ai.aggressive);
    EXPECT_EQ(ai.aggroDistance, 12.0f) << "it notices a traveller only close by";
    EXPECT_TRUE(ai.permittedRoads.isEmpty()) << "it keeps to the fields, off the roads";
    const FactionComponent& faction = *wolf->getComponent<FactionComponent>();
    ASSERT_TRUE(faction.hostileFactions);
    EXPECT_TRUE(faction.hostileFactions->contains(kj::String("Player")));
    EXPECT_TRUE(wolf->getComponent<SightComponent>()->sensorShape) << "it has eyes in the world";
    // The character motion moves only a body with feet; without them the wolf stood still.
    const PhysicsComponent& wolfBody = *wolf->getComponent<PhysicsComponent>();
    EXPECT_TRUE(wolfBody.isDynamic);
    EXPECT_GT(wolfBody.mass, 0.0f);
    ASSERT_TRUE(wolfBody.shapes);
    EXPECT_TRUE(wolfBody.shapes->find(kj::String("Feet"))) << "it has feet to walk and run on";
    EXPECT_TRUE(wolfBody.shapes->find(kj::String("Body")));
    const HealthComponent& health = *wolf->getComponent<HealthComponent>();
    EXPECT_TRUE(health.isLootDropEnabled);
    EXPECT_EQ(health.health, 60.0f);

    // Dead, its inventory comes out: the coins first, then the pelt.
    InventoryComponent& inventory = *wolf->getComponent<InventoryComponent>();
    ASSERT_EQ(inventory.items.count(), 1);
    EXPECT_EQ(inventory.items[0]->templateName, "WolfPeltOfTheLane");
    EXPECT_EQ(inventory.money, 7);
    kj::Array<kj::String> coins;
    for (const char* coin : {"SilverCoin", "BronzeCoin", "CopperCoin"})
        coins.append(kj::String(coin));
    kj::Random random;
    random.seed(7u);
    const int32_t id = wolf->m_id;
    for (int32_t i = 0; i < 100 && kj::EntityDatabase::findEntity(id)->getComponent<InventoryComponent>(); ++i) {
        kj::Entity* body = kj::EntityDatabase::findEntity(id);
        DeathEjection dead{id, body->getComponent<TransformComponent>(), body->getComponent<FactionComponent>(),
                           body->getComponent<InventoryComponent>(), false};
        kj::EntityDatabase::transact([&](kj::EntityTransaction& transaction) {
            updateDeathEjection(dead, transaction, 0.1f, *gameFactory, physics, coins, quests.questFlags, random);
        });
    }
    EXPECT_EQ(kj::EntityDatabase::findEntity(id)->getComponent<InventoryComponent>(), nullptr) << "all thrown out";
    int32_t pelts = 0;
    int32_t value = 0;
    for (const kj::SharedPtr<SpawnEntityInfo>& info : gameFactory->spawnInfos) {
        if (!info)
            continue;
        pelts += info->templateName == "WolfPeltOfTheLane";
        value += info->templateName == "SilverCoin" ? 10 : info->templateName == "BronzeCoin" ? 5
                 : info->templateName == "CopperCoin"                                     ? 1
                                                                                          : 0;
    }
    EXPECT_EQ(pelts, 1);
    EXPECT_EQ(value, 7);
}

TEST_F(OakfordRoadContent, TheReeveTurnsToTheWandererAndGreetsHim)
{
    spawnGame("Hud");
    kj::Entity* wanderer = spawnGame("Wanderer", {10.0f, 10.0f, 0.0f});
    // He faces the lane, towards the wanderer.
    kj::Entity* reeve = spawnGame("OakfordReeve", {12.0f, 10.0f, 0.0f}, 180.0f);
    ASSERT_TRUE(wanderer && reeve);
    reeve->getComponent<LabelComponent>()->visibility = 1.0f;
    step();
    step();
    PerspectiveCamera camera;
    camera.position = V3(7.0f, 10.0f, 1.8f);
    camera.target = V3(12.0f, 10.0f, 1.2f);
    camera.updateView();
    GameSystemContext context;
    context.entityFactory = gameFactory.get();
    context.physics = &physics;
    context.questStorage = &quests;
    context.camera = &camera;
    context.waterLevel = -100.0f;
    updateInteractions(0.1f, context);
    EXPECT_EQ(wanderer->getComponent<InteractionComponent>()->focusedEntity, reeve->m_id);
    EXPECT_EQ(reeve->getComponent<InteractionComponent>()->type, InteractionType::Talk);
    const LabelComponent& label = *reeve->getComponent<LabelComponent>();
    ASSERT_TRUE(label.nextText);
    EXPECT_EQ(label.nextText->text, "Welcome to Oakford, traveller.");
}

TEST_F(OakfordRoadContent, TheStoreKeyUnlocksTheStoreDoorIntoTheStore)
{
    kj::Entity* door = spawnGame("OakfordStoreDoor", {12.0f, 10.0f, 0.0f});
    ASSERT_NE(door, nullptr);
    const ExitPortalComponent& portal = *door->getComponent<ExitPortalComponent>();
    EXPECT_FALSE(portal.isOpen) << "shut until unlocked";
    EXPECT_EQ(portal.world.filename, "Interior-ReeveStore");
    EXPECT_EQ(portal.entrance, "Store Door");

    InventoryComponent carried;
    EXPECT_EQ(doorFor(door, carried), std::make_pair(InteractionType::Unlock, false));
    carried.items.append(gameFactory->createPersistentEntityDataFromTemplate(kj::String("Bread")));
    EXPECT_EQ(doorFor(door, carried), std::make_pair(InteractionType::Unlock, false)) << "bread opens nothing";
    carried.items.append(gameFactory->createPersistentEntityDataFromTemplate(kj::String("OakfordStoreKey")));
    EXPECT_EQ(doorFor(door, carried), std::make_pair(InteractionType::Unlock, true));

    // The way back out of the store leads to the same entrance on the lane.
    kj::Entity* out = spawnGame("StoreDoorOut", {});
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->getComponent<ExitPortalComponent>()->world.filename, "<ORIGINATOR>");
    EXPECT_EQ(out->getComponent<ExitPortalComponent>()->entrance, "Store Door");
    EXPECT_TRUE(out->getComponent<ExitPortalComponent>()->isOpen);
}

TEST_F(OakfordRoadContent, TheRoadsThingsAreTakenTradedOpenedAndLainBefore)
{
    spawnGame("Hud");
    InventoryComponent nothing;
    InteractionSeeker seeker;
    seeker.inventory = &nothing;
    struct Case {
        const char* name;
        InteractionType type;
    };
    for (const Case& c : {Case{"MillersCharm", InteractionType::PickUp},
                          Case{"RiverPearl", InteractionType::PickUp}, Case{"OakfordRiverShrine", InteractionType::Sleep},
                          Case{"OakfordReeve", InteractionType::Talk},
                          Case{"LanePedlar", InteractionType::Trade},
                          Case{"WolfPeltOfTheLane", InteractionType::PickUp}, Case{"OakfordStoreChest", InteractionType::Loot},
                          Case{"ShrineHollowWest", InteractionType::AccessLevitatingItems},
                          Case{"ShrineHollowEast", InteractionType::AccessLevitatingItems}}) {
        SCOPED_TRACE(c.name);
        kj::Entity* thing = spawnGame(c.name, {30.0f, 30.0f, 0.0f});
        ASSERT_NE(thing, nullptr);
        InteractionTarget target;
        target.interaction = thing->getComponent<InteractionComponent>();
        ASSERT_NE(target.interaction, nullptr);
        target.transform = thing->getComponent<TransformComponent>();
        target.dialogue = thing->getComponent<DialogueComponent>();
        target.inventory = thing->getComponent<InventoryComponent>();
        target.quest = thing->getComponent<QuestComponent>();
        target.sleep = thing->getComponent<SleepComponent>();
        target.item = thing->getComponent<ItemComponent>();
        target.label = thing->getComponent<LabelComponent>();
        bool enabled = true;
        EXPECT_EQ(getInteractionType(false, target, seeker, quests, 10.0f, nullptr, nullptr, enabled), c.type);
    }
}

} // namespace
