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
#include "simulation/combat/DeathStripping.h"
#include "simulation/interaction/InteractionTypes.h"
#include "simulation/interaction/Interactions.h"
#include "simulation/items/EquipmentOps.h"

#include "support/GameDirSupport.h"

#include "PackedContentSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using V3 = kj::Vector3<float>;

class OakfordRoadContent : public kjtest::PackedContentTest {
public:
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
    const GameSystemContext context = interactionContext(camera, V3(7.0f, 10.0f, 1.8f), V3(12.0f, 10.0f, 1.2f));
    updateInteractions(0.1f, context);
    EXPECT_EQ(wanderer->getComponent<InteractionComponent>()->focusedEntity, reeve->m_id);
    EXPECT_EQ(reeve->getComponent<InteractionComponent>()->type, InteractionType::Talk);
    const LabelComponent& label = *reeve->getComponent<LabelComponent>();
    ASSERT_TRUE(label.nextText);
    EXPECT_EQ(label.nextText->text, "Welcome to Oakford, traveller.");
}

// The reeve and the pedlar stand on the lane as the figure, each in a coat of their own, with
// its standing clip, and turn their heads to the wanderer who comes up to them: the point each
// looks at lies beyond the wanderer, seen from them, and the tracking wants to turn to it. The
// pedlar can become the wanderer's focus for her trade, the ferryman by the water for his talk.
TEST_F(OakfordRoadContent, TheReeveAndThePedlarStandAsFiguresAndTurnTheirHeadsToTheWanderer)
{
    const struct {
        const char* name;
        const char* coat;
        InteractionType type;
    } cases[] = {{"OakfordReeve", "Figure-Reeve-Albedo", InteractionType::Talk},
                 {"LanePedlar", "Figure-Pedlar-Albedo", InteractionType::Trade},
                 {"RiverFerryman", "Figure-Ferryman-Albedo", InteractionType::Talk}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kj::EntityDatabase::clear();
        spawnGame("Hud");
        kj::Entity* wanderer = spawnGame("Wanderer", {10.0f, 10.0f, 0.0f});
        // Facing the lane, the wanderer a little to the side ahead.
        kj::Entity* villager = spawnGame(c.name, {13.0f, 9.0f, 0.0f}, 180.0f);
        ASSERT_TRUE(wanderer && villager);
        const InstanceComponent* instance = villager->getComponent<InstanceComponent>();
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(instance->asset.getName(), "Figure");
        ASSERT_TRUE(instance->albedoTextureOverride);
        EXPECT_EQ(*instance->albedoTextureOverride, c.coat);
        const AnimationComponent* animation = villager->getComponent<AnimationComponent>();
        ASSERT_TRUE(animation && animation->animations);
        EXPECT_NE(animation->animations->find("Idle"), nullptr) << "a standing clip";
        HeadTrackingComponent* head = villager->getComponent<HeadTrackingComponent>();
        ASSERT_NE(head, nullptr);
        EXPECT_TRUE(head->isEnabled);
        EXPECT_EQ(head->targetBone, "Head");
        const kj::Array<TargetTracker>* trackers = head->trackers.find(head->defaultTracker);
        ASSERT_TRUE(trackers && !trackers->isEmpty());
        EXPECT_EQ((*trackers)[0].boneName, "Head");

        villager->getComponent<LabelComponent>()->visibility = 1.0f;
        step();
        step();
        PerspectiveCamera camera;
        const GameSystemContext context = interactionContext(camera, V3(7.0f, 10.0f, 1.8f), V3(13.0f, 9.0f, 1.2f));
        head->targetPoint = V3(13.0f, 9.0f, 0.0f) + V3(-50.0f, 0.0f, 0.0f);
        head->wantedSystemBlend = 0.0f;
        for (int i = 0; i < 3; ++i)
            updateInteractions(0.1f, context);
        const InteractionComponent& interaction = *villager->getComponent<InteractionComponent>();
        EXPECT_EQ(interaction.type, c.type);
        EXPECT_TRUE(interaction.isPlayerFocusAllowed);
        EXPECT_EQ(wanderer->getComponent<InteractionComponent>()->focusedEntity, villager->m_id);
        EXPECT_EQ(interaction.focusedEntity, wanderer->m_id);
        // Straight ahead would be -x; towards the wanderer is (-3, 1), about 18 degrees aside.
        V3 look = head->targetPoint - V3(13.0f, 9.0f, 0.0f);
        look.z = 0.0f;
        ASSERT_TRUE(look.normalize());
        EXPECT_NEAR(look.x, -3.0f / std::sqrt(10.0f), 0.02f);
        EXPECT_NEAR(look.y, 1.0f / std::sqrt(10.0f), 0.02f);
        EXPECT_GT(head->wantedSystemBlend, 0.5f);
    }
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
    // The sphere the player walks into is made with the portal's body: without one the store
    // could not be left.
    EXPECT_TRUE(out->getComponent<ExitPortalComponent>()->enterRadius.hasValue());
    EXPECT_NE(out->getComponent<PhysicsComponent>(), nullptr) << "the way out has a body";
}

// The crypt's hatch is barred at the start: only the crypt key, an item of its own that lies in
// the inn's cellar, unlocks it, and the shed door names the same key.
TEST_F(OakfordRoadContent, TheCryptHatchIsBarredUntilTheKeyFromTheInnsCellarUnlocksIt)
{
    kj::Entity* hatch = spawnGame("CryptHatch", {12.0f, 10.0f, 0.0f});
    ASSERT_NE(hatch, nullptr);
    const ExitPortalComponent& portal = *hatch->getComponent<ExitPortalComponent>();
    EXPECT_FALSE(portal.isOpen) << "barred at the start";
    EXPECT_EQ(portal.world.filename, "Dungeon-Crypt");
    EXPECT_EQ(portal.entrance, "Crypt Stairs");
    ASSERT_NE(hatch->getComponent<LabelComponent>(), nullptr) << "without a label there is nothing to unlock";

    InventoryComponent carried;
    EXPECT_EQ(doorFor(hatch, carried), std::make_pair(InteractionType::Unlock, false));
    carried.items.append(gameFactory->createPersistentEntityDataFromTemplate(kj::String("OakfordStoreKey")));
    EXPECT_EQ(doorFor(hatch, carried), std::make_pair(InteractionType::Unlock, false)) << "the store's key";
    carried.items.append(gameFactory->createPersistentEntityDataFromTemplate(kj::String("CryptKey")));
    EXPECT_EQ(doorFor(hatch, carried), std::make_pair(InteractionType::Unlock, true));

    kj::EntityTemplate* key = game->getTemplate("CryptKey");
    ASSERT_NE(key, nullptr);
    EXPECT_NE(key->findComponent(ItemComponent::s_typeId), nullptr);
    EXPECT_NE(key->findComponent(InteractionComponent::s_typeId), nullptr) << "it can be taken";
    kj::Entity* shed = spawnGame("LockedShedDoor", {30.0f, 10.0f, 0.0f});
    ASSERT_NE(shed, nullptr);
    for (kj::Entity* lock : {hatch, shed}) {
        const kj::Array<kj::String>& keys = lock->getComponent<InteractionComponent>()->unlockItems;
        ASSERT_EQ(keys.count(), 1);
        EXPECT_EQ(keys[0], "CryptKey");
    }

    // The inn spawns it inside its cellar's area: x 6..14, y -12..-4.
    std::ifstream file(KJ_DATA_SOURCE_DIR "/Mods/Trevinor/Worlds/Interiors/Interior-Inn.txt");
    const std::string inn((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::string spawner = "name = 'CryptKey' position = (";
    const size_t at = inn.find(spawner);
    ASSERT_NE(at, std::string::npos) << inn;
    float x = 0.0f, y = 0.0f;
    ASSERT_EQ(std::sscanf(inn.c_str() + at + spawner.size(), "%f, %f", &x, &y), 2);
    EXPECT_TRUE(x > 6.0f && x < 14.0f && y > -12.0f && y < -4.0f) << x << ", " << y;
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

// The road's things whose labels show only in focus become the focus of the wanderer who walks
// up to them, though their labels are still hidden: nothing else would ever show them.
TEST_F(OakfordRoadContent, TheRoadsThingsBecomeTheFocusOfTheWandererWhoWalksUp)
{
    spawnGame("Hud");
    const char* const things[] = {"MillersCharm",       "RiverPearl",       "OakfordRiverShrine",
                                  "ShrineHollowWest",   "ShrineHollowEast", "OakfordStoreChest"};
    float x = 10.0f;
    for (const char* name : things) {
        SCOPED_TRACE(name);
        kj::Entity* wanderer = spawnGame("Wanderer", {x, 10.0f, 0.0f});
        kj::Entity* thing = spawnGame(name, {x + 1.5f, 10.0f, 0.0f});
        ASSERT_TRUE(wanderer && thing);
        ASSERT_NE(thing->getComponent<LabelComponent>(), nullptr);
        EXPECT_LE(thing->getComponent<LabelComponent>()->visibility, 0.0f) << "the label is hidden before the focus";
        step();
        step();
        PerspectiveCamera camera;
        const GameSystemContext context =
            interactionContext(camera, V3(x - 3.0f, 10.0f, 1.8f), V3(x + 1.5f, 10.0f, 0.5f));
        updateInteractions(0.1f, context);
        EXPECT_EQ(wanderer->getComponent<InteractionComponent>()->focusedEntity, thing->m_id);
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        transaction.removeEntity(wanderer->m_id);
        transaction.removeEntity(thing->m_id);
        transaction.commit();
        x += 40.0f;
    }
}

// The relics and the store key show on the inventory's quest tab, each in a cell of its own, so
// that a relic can be laid in a shrine hollow from the inventory screen: an item without an entry
// is on no tab and never shown.
TEST_F(OakfordRoadContent, TheRelicsAndTheKeyShowOnTheInventorysQuestTab)
{
    const kj::Array<GuiIconGridEntry>& entries = gameFactory->inventoryEntries;
    std::vector<kj::Vector2<int32_t>> cells;
    for (const char* name : {"MillersCharm", "RiverPearl", "OakfordStoreKey"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(game->getTemplate(name), nullptr);
        const auto found = std::find_if(entries.begin(), entries.end(), [&](const GuiIconGridEntry& entry) {
            return entry.templateNames.count() == 1 && entry.templateNames[0] == name;
        });
        ASSERT_NE(found, entries.end());
        EXPECT_EQ(found->tab, "TAB_QUEST_ITEMS");
        EXPECT_EQ(std::count(cells.begin(), cells.end(), found->position), 0) << "a cell of its own";
        cells.push_back(found->position);
    }
}

// What is laid in a hollow floats over that hollow's area: the physics lifts items only over
// areas marked "Levitate", "RandomHeightNoPlayer" ones at a height of their own and never the
// player. Over any other area a relic lies still and the shrine never counts it.
TEST_F(OakfordRoadContent, TheHollowsReachAreasWhereLaidRelicsFloat)
{
    for (const char* name : {"ShrineHollowWest", "ShrineHollowEast"}) {
        SCOPED_TRACE(name);
        const InventoryComponent* hollow = gameFactory->getTemplateComponent<InventoryComponent>(name);
        ASSERT_NE(hollow, nullptr);
        EXPECT_TRUE(hollow->accessLevitatingItemsOnArea.contains("Levitate"));
        EXPECT_TRUE(hollow->accessLevitatingItemsOnArea.contains("RandomHeightNoPlayer"));
    }
}

} // namespace
