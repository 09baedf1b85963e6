// The shipped containers through the inventory screen's world side: the inn's chest, Marta the
// pedlar, the witch's cauldron and its recipes, the wishing stone and the baker's bread basket.
#include "simulation/items/InventoryContents.h"

#include "data/PersistentEntityData.h"
#include "data/QuestStorage.h"
#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/math/Random.h"
#include "engine/physics/PhysicsContext.h"
#include "game/EntityTemplateFiles.h"
#include "game/GameConfig.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/factory/EntityFactory.h"
#include "simulation/WorldBubbleImpl.h"
#include "simulation/items/EquipmentOps.h"
#include "world/WorldParams.h"
#include "worldgen/WorldMap.h"

#include "support/GameDirSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Opens, feeds and closes the containers of the packed game data, so it checks the templates
// together with the code that reads them. SetUp packs and loads the data, builds a factory on it,
// points a bare world state at the fixture's members and spawns the player. A test then spawns a
// container, opens it through open() and closes it with setInventoryContainers, or calls
// feedContainer directly. The entity database is shared by the whole process, so it is cleared
// before and after each test.
class ShippedContainers : public testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: the archive has to be packed before it can be mounted, and the
        // factory below needs the library loaded from it.
        dir.packGameData();
        library = loadEntityTemplates(*mountDataArchive(), nullptr);
        kj::EntityDatabase::clear();
        factory.reset(new EntityFactory(library.get(), &config, &params, {4096.0f, 4096.0f}));
        factory->questStorage = &quests;
        // Called for its effect of registering the view; the returned view is not needed here.
        for (kj::EntityView* view : std::initializer_list<kj::EntityView*>{
                 &shared::playerView, &shared::transformView, &shared::inventoryView, &shared::itemView,
                 &shared::interactionView, &shared::displayMessageView, &shared::physicsView, &shared::hudView})
            registeredView(*view);
        world.physics = &physics;
        world.entityFactory = factory.get();
        world.worldMap = &map;
        world.questStorage = &quests;
        player = spawn("Player");
        spawn("PlayerView");
    }
    // Clears the entities while the factory and the library still exist, since the members are
    // destroyed after TearDown has run.
    void TearDown() override { kj::EntityDatabase::clear(); }
    int32_t spawn(const char* templateName)
    {
        SpawnEntityInfo info;
        info.templateName = templateName;
        info.position = kj::Vector3<float>(100.0f, 100.0f, 0.0f);
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        kj::Entity* entity = factory->spawn(transaction, info);
        transaction.commit();
        // An EXPECT, because the fatal ASSERT form cannot be used in a function that returns a
        // value. A failed spawn is reported with its template name and gives -1.
        EXPECT_NE(entity, nullptr) << templateName;
        return entity ? entity->m_id : -1;
    }
    template <class T>
    static T* get(int32_t id)
    {
        kj::Entity* entity = kj::EntityDatabase::findEntity(id);
        return entity ? entity->getComponent<T>() : nullptr;
    }
    // Makes an item record without a live entity, as an inventory holds it.
    kj::SharedPtr<PersistentEntityData> record(const char* templateName)
    {
        return factory->createPersistentEntityDataFromTemplate(kj::String(templateName));
    }
    static std::string names(const kj::Array<kj::SharedPtr<PersistentEntityData>>& items)
    {
        std::string out;
        for (const kj::SharedPtr<PersistentEntityData>& item : items)
            out += std::string(out.empty() ? "" : " ") + item->templateName.cStr();
        return out;
    }
    // Records the access on the player and opens the screen. The player must exist, and the caller
    // does the closing.
    void open(int32_t entityId, InventoryAccess kind, InventoryContents& contents)
    {
        InventoryComponent& inventory = *get<InventoryComponent>(player);
        inventory.accessedEntity = entityId;
        inventory.accessKind = kind;
        world.getInventoryContainers(contents);
    }

    // Members are destroyed in reverse order, so the factory goes before the library, config,
    // params and quests it was given, and the world before the objects it points to.
    kjtest::GameDir dir;
    kj::AutoPtr<kj::EntityTemplateLibrary> library;
    GameConfig config;
    WorldParams params;
    QuestStorage quests;
    kj::AutoPtr<EntityFactory> factory;
    kj::PhysicsContext physics;
    WorldMap map;
    WorldBubble::Impl world;
    int32_t player = -1;
};

TEST_F(ShippedContainers, EachOpensWithItsLabelFlagAndStock)
{
    const struct {
        const char* templateName;
        InventoryAccess kind;
        const char* label;
        int32_t flags;
        const char* items;
        const char* tab;
    } cases[] = {
        {"OakChest", InventoryAccess::Loot, "LOOT OAK CHEST", 0x40, "RussetApple HuntingArrow", ""},
        {"PedlarMarta", InventoryAccess::Trade, "TRADE WITH MARTA", 0x01, "RussetApple MarshAle LeatherCap", "TAB_FOOD"},
        {"WitchCauldron", InventoryAccess::Boil, "BOIL IN CAULDRON", 0x08, "", ""},
        {"WishingStone", InventoryAccess::LevitatingItems, "WISHING STONE", 0x20, "", ""},
        {"BreadBasket", InventoryAccess::NamedContainer, "BREAD BASKET", 0x10, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.templateName);
        // The player's food picked up by the last write-back would thin the next stock.
        quests.questFlags.clear();
        // Containers from earlier cases stay in the world, so each case goes by the id of its own.
        const int32_t container = spawn(c.templateName);
        // The first equipment pass turns default items into the stock.
        updateEquipmentTransactions(*factory, physics, quests);
        // The player's selected tab is cleared, so the tab found after opening comes from the
        // container: "TAB_FOOD" for Marta and none for the others.
        get<PlayerControlComponent>(player)->selectedItemTabName = kj::String();
        InventoryContents contents;
        open(container, c.kind, contents);
        EXPECT_EQ(contents.containerLabel, c.label);
        EXPECT_EQ(contents.containerFlags, c.flags);
        EXPECT_EQ(names(contents.containerItems), c.items);
        EXPECT_EQ(contents.selectedTabName, c.tab);
        // Gives the stock back and ends the access before the next container is opened.
        world.setInventoryContainers(contents);
    }
}

// Feeds the cauldron directly, without the screen, and reads the index of the chosen recipe, with
// -1 for none. The order of the items counts: mushroom, ale, mushroom gives recipe 1, while ale
// followed by one mushroom gives nothing but a message.
TEST_F(ShippedContainers, TheCauldronBoilsItsTwoRecipesAndBoilsOverWithTwoPumpkins)
{
    const struct {
        std::vector<const char*> items;
        int32_t recipe;
        const char* message;
    } cases[] = {
        {{"GlowCap", "Pumpkin"}, 0, ""},
        {{"GlowCap", "MarshAle", "GlowCap"}, 1, ""},
        {{"MarshAle", "GlowCap"}, -1, "Nothing seems to happen."},
        {{"Pumpkin", "Pumpkin"}, -1, "The cauldron couldn't contain its contents!"},
    };
    const int32_t cauldron = spawn("WitchCauldron");
    kj::Random random;
    DisplayMessageComponent& messages = *registeredView(shared::displayMessageView)[0].displayMessage;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // The same cauldron serves all cases, so a failed feed must also overwrite the index that
        // the recipe before it left behind.
        InventoryComponent& master = *get<InventoryComponent>(cauldron);
        kj::Array<kj::SharedPtr<PersistentEntityData>> fed;
        for (const char* name : c.items)
            fed.append(record(name));
        // The message is wiped along with its priority and time. Otherwise the text of the third
        // case would still be there in the fourth, and its priority could hold back the new one.
        messages.message = kj::String();
        messages.currentPriority = 0;
        messages.showTime = 0.0f;
        feedContainer(cauldron, *get<TransformComponent>(cauldron), master, nullptr, get<NameComponent>(cauldron), fed,
                      map, *factory, random, player, *get<TransformComponent>(player), nullptr, false);
        EXPECT_EQ(master.craftingCurrentRecipeIndex, c.recipe);
        EXPECT_EQ(messages.message, c.message);
    }
}

// The basket opens empty, so the flour is its first item and meets the condition for the
// replacement.
TEST_F(ShippedContainers, FlourInTheBreadBasketBecomesALoaf)
{
    const int32_t basket = spawn("BreadBasket");
    InventoryContents contents;
    open(basket, InventoryAccess::NamedContainer, contents);
    contents.containerItems.append(record("Flour"));
    world.setInventoryContainers(contents);
    EXPECT_EQ(kj::EntityDatabase::findEntity(basket), nullptr);
    // The loaf is counted among the factory's spawn infos, where the close leaves it, so no live
    // entity is expected yet. Exactly one may be there for one flour.
    int32_t loaves = 0;
    for (const kj::SharedPtr<SpawnEntityInfo>& info : factory->spawnInfos)
        if (info && info->templateName == "Bread")
            ++loaves;
    EXPECT_EQ(loaves, 1);
}

} // namespace
