// An inventory through a capture and an apply: equipment as baseline and carried operations, quick
// slots, auto-equipping, items whose template is gone, the first filling from the template's
// lists, the master-inventory move of a save, and stored indices that a damaged save puts beyond
// the items.
#include "game/factory/EntityFactory.h"

#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "game/GameConfig.h"
#include "game/SharedViews.h"
#include "game/factory/PersistentDataView.h"
#include "world/WorldParams.h"

#include "support/CaptureSupport.h"
#include "support/EntityTemplateSupport.h"
#include "support/GameDirSupport.h"
#include "game/factory/FactoryTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Sends inventories through the factory's two directions: createPersistentEntityData turns a live
// entity into a record, and applyPersistentEntityData fills a fresh entity from one. Most tests
// skip the first half, build a record by hand with item, inited and op, and pass it to restore,
// which makes the entity, applies the record and returns its inventory. Item records are shared
// pointers, so the tests compare addresses to show that a list, a slot and an operation hold the
// same item. The derived fixture adds descriptions waiting in the spawn grid, whose items
// moveItemsToMasterInventory collects. Entities live in the global EntityDatabase, which is
// emptied around each test.
class PlainFactory : public EntityFactory {
public:
    using EntityFactory::EntityFactory;
    kj::Entity* spawnEntity(kj::EntityTransaction&, const SpawnEntityInfo&, int32_t) override { return nullptr; }
    SpawnEntityInfo* despawnEntity(kj::EntityTransaction&, const int32_t&, bool) override { return nullptr; }
};

// Hero differs from Npc only in its PlayerControlComponent, which decides whether picked-up items
// are dropped. Coin and Chest are the templates that the tests further down file in the spawn
// grid. "Ghost" and "NoSuchTemplate" are left out on purpose: tests use them as names without a
// template.
const char kTemplates[] = "Npc { TransformComponent {} InventoryComponent {} }\n"
                          "Hero { TransformComponent {} InventoryComponent {} PlayerControlComponent {} }\n"
                          "Sword { TransformComponent {} ItemComponent {} }\n"
                          "Axe { TransformComponent {} ItemComponent {} }\n"
                          "Bread { TransformComponent {} ItemComponent {} }\n"
                          "Coin { TransformComponent {} HideComponent { hideMax = 10 } ItemComponent {} }\n"
                          "Chest { TransformComponent {} HideComponent { hideMax = 10 } InventoryComponent {} }\n";

using Item = kj::SharedPtr<PersistentEntityData>;
using Items = kj::Array<Item>;

// Gives each test its own library, so changes that a test makes to prototypes do not reach the
// next one.
class InventoryPersistence : public ::testing::Test {
protected:
    // The order counts: the archive must be there before the factory is constructed and reads it,
    // the library must exist before its pointer is handed over, and the prototypes are reached
    // through the finished factory.
    void SetUp() override
    {
        dir.writeArchive({{kInventoryConfigPath, "InventoryConfig { }"}});
        library = kjtest::loadText(kTemplates);
        // A test that shut the database down made it forget the views.
        kjtest::registerViewsAndClear({&persistentDataView, &shared::inventoryView});
        factory.reset(new PlainFactory(library.get(), &config, &params, {64.0f, 64.0f}));
        factory->questStorage = &quests;
        // Gives the two weapons a slot to go to. Bread gets none, which is why auto-equipping
        // passes over it.
        for (const char* name : {"Sword", "Axe"})
            factory->getTemplateComponent<ItemComponent>(name)->usableSlots.reset(
                new kj::Array<kj::String>{"Weapon_R"});
    }
    // Runs before the members are destroyed, so the entities go while the library and the factory
    // still exist.
    void TearDown() override { kj::EntityDatabase::clear(); }

    static kj::EntityTransaction& transaction() { return kj::EntityDatabase::getTransaction(); }

    // Commits at once, so a test can go on to name the entity by its id. The id must not be in use
    // already.
    kj::Entity* make(const char* templateName, int32_t id)
    {
        kj::Entity* entity = library->getTemplate(templateName)->instantiate(transaction(), id);
        transaction().commit();
        return entity;
    }
    // Dereferences without a check: the entity's template must have an InventoryComponent.
    static InventoryComponent& inventoryOf(kj::Entity* entity) { return *entity->getComponent<InventoryComponent>(); }

    // Makes a record with nothing but a name and the one flag that decides whether an equipped
    // item stays in the inventory or has to be carried.
    Item item(const char* templateName, bool allowedInInventory = true)
    {
        Item made(new PersistentEntityData());
        made->templateName = templateName;
        made->itemIsAllowedInInventory = allowedInInventory;
        return made;
    }
    // The flag makes the apply take the items from the record; without it the inventory counts as
    // never filled and the template's lists are used.
    Item inited(const char* templateName = "Npc")
    {
        Item record = item(templateName);
        record->inventoryIsInited = true;
        return record;
    }

    // Applies the record to a fresh entity of the template under the id.
    InventoryComponent& restore(Item record, int32_t id, const char* templateName = "Npc")
    {
        kj::Entity* entity = make(templateName, id);
        factory->applyPersistentEntityData(transaction(), entity, record);
        return inventoryOf(entity);
    }

    // An index of -1 marks an operation that is not part of the baseline.
    static EquipOp op(const char* slot, Item held, int32_t baselineIndex = -1)
    {
        EquipOp made;
        made.slotName = slot;
        made.item = held;
        made.baselineOpIndex = baselineIndex;
        return made;
    }

    // Members are destroyed in reverse order, so the factory, declared last, goes before the
    // library, quests, params and config it points to. Keep it last.
    kjtest::GameDir dir;
    GameConfig config;
    WorldParams params;
    kj::AutoPtr<kj::EntityTemplateLibrary> library;
    QuestStorage quests; // the world's
    kj::AutoPtr<PlainFactory> factory;
};

// Raw addresses make a comparison fail for an equal copy, and let nullptr stand for an empty
// place.
std::vector<const PersistentEntityData*> pointers(const Items& items)
{
    std::vector<const PersistentEntityData*> out;
    for (const Item& i : items)
        out.push_back(i.get());
    return out;
}

// Does the same for operations; one without an item gives nullptr, so the result keeps the length
// and order of the list.
std::vector<const PersistentEntityData*> itemsOf(const kj::Array<EquipOp>& ops)
{
    std::vector<const PersistentEntityData*> out;
    for (const EquipOp& o : ops)
        out.push_back(o.item.get());
    return out;
}

// A live inventory refers to items by pointer, a record by index into its item list. The round
// trip has to turn one into the other without making a second copy of the sword.
TEST_F(InventoryPersistence, AnItemInABaselineOperationAndAQuickSlotComesBackSharedInBoth)
{
    Item sword = item("Sword");
    Item bread = item("Bread");
    InventoryComponent& live = inventoryOf(make("Npc", 1));
    live.isInited = true;
    live.items = {sword, bread};
    live.baselineOps.append(op("Weapon_R", sword, 0));
    // The sword is item 0 and the bread item 1, so these slots are stored as 0, -1 and 1, with -1
    // for the empty one.
    live.quickEquipSlotItems = {sword, Item(), bread};
    live.activeQuickEquipSlot = 0;
    live.money = 12;

    Item record = factory->createPersistentEntityData(1, true);
    ASSERT_TRUE(record);
    EXPECT_EQ(pointers(record->inventoryItems), pointers(live.items)) << "the same item records";
    ASSERT_EQ(record->baselineOps.count(), 1);
    EXPECT_EQ(record->baselineOps[0].itemIndex, 0);
    EXPECT_EQ(record->baselineOps[0].slotName, "Weapon_R");
    EXPECT_EQ(record->quickEquipSlotItemInventoryIndices, (kj::Array<int32_t>{0, -1, 1}));
    EXPECT_EQ(record->carriedItemOps.count(), 0);

    InventoryComponent& back = restore(record, 2);
    EXPECT_EQ(pointers(back.items), pointers(live.items));
    ASSERT_EQ(back.baselineOps.count(), 1);
    EXPECT_EQ(back.baselineOps[0].item.get(), sword.get());
    EXPECT_EQ(pointers(back.quickEquipSlotItems), (std::vector<const PersistentEntityData*>{sword.get(), nullptr,
                                                                                             bread.get()}));
    EXPECT_EQ(back.activeQuickEquipSlot, 0);
    // The baseline, then the active quick slot's item.
    EXPECT_EQ(itemsOf(back.pendingOps), (std::vector<const PersistentEntityData*>{sword.get(), sword.get()}));
    EXPECT_EQ(back.pendingOps[1].slotName, "Weapon_R");
    EXPECT_EQ(back.money, 12);
    EXPECT_TRUE(back.isEquipmentBaselineReady);
}

TEST_F(InventoryPersistence, AnEquippedItemThatMayNotLiveInTheInventoryIsCarriedAndQueuedAgain)
{
    // The live entity disagrees with its record on purpose: the record made below allows the
    // inventory and has no damage of 17, so the capture must refresh the record before it decides
    // what to carry.
    kj::Entity* liveSword = make("Sword", 10);
    liveSword->getComponent<ItemComponent>()->isAllowedInInventory = false;
    liveSword->getComponent<ItemComponent>()->damage = 17;
    Item sword = item("Sword");
    Item axe = item("Axe", false);
    Item bread = item("Bread");
    bread->itemPrice = 4;

    InventoryComponent& live = inventoryOf(make("Npc", 1));
    live.isInited = true;
    ItemSlot& hand = live.itemSlots.emplace();
    hand.name = "Weapon_R";
    hand.item = sword;
    hand.entityId = 10;
    ItemSlot& lost = live.itemSlots.emplace();
    lost.name = "Back";
    lost.item = bread;
    // The capture of this slot fails, so the bread's record stays as it was, still allowed in the
    // inventory and therefore not carried.
    lost.entityId = 99; // no such entity
    // The axe has no entity yet, just a queued operation. It must be saved as well, or an item on
    // its way to a slot would be lost.
    live.pendingOps.append(op("Weapon_L", axe));

    kjtest::StderrCapture capture;
    Item record = factory->createPersistentEntityData(1, true);
    const std::string log = capture.take();
    ASSERT_TRUE(record);
    EXPECT_EQ(sword->itemDamage, 17) << "the shared record takes the live item's state";
    EXPECT_FALSE(sword->itemIsAllowedInInventory);
    EXPECT_EQ(bread->itemPrice, 4) << "a slot whose entity cannot be captured keeps its item's state";
    EXPECT_NE(log.find("Unable to create persistent data for entity id = 99"), std::string::npos) << log;
    // Items in slots come first, then the pending operations: sword, then axe.
    ASSERT_EQ(record->carriedItemOps.count(), 2) << "the bread may live in the inventory";
    EXPECT_EQ(record->carriedItemOps[0].item.get(), sword.get());
    EXPECT_EQ(record->carriedItemOps[0].slotName, "Weapon_R");
    EXPECT_EQ(record->carriedItemOps[0].baselineOpIndex, -1);
    EXPECT_TRUE(record->carriedItemOps[0].isSlotWastingRequested);
    EXPECT_EQ(record->carriedItemOps[1].item.get(), axe.get());
    EXPECT_EQ(record->carriedItemOps[1].slotName, "Weapon_L");

    // The fresh entity's own equipment goes for good; the carried items are queued.
    kj::Entity* fresh = make("Npc", 2);
    make("Bread", 11);
    // Naming the entity is enough for this slot; the apply must remove entity 11 along with the
    // slot, or the bread would be left behind without an owner.
    inventoryOf(fresh).itemSlots.emplace().entityId = 11;
    factory->applyPersistentEntityData(transaction(), fresh, record);
    // The removal goes through the transaction, so it is committed before the entity is looked
    // for.
    transaction().commit();
    EXPECT_EQ(kj::EntityDatabase::findEntity(11), nullptr);
    EXPECT_EQ(inventoryOf(fresh).itemSlots.count(), 0);
    EXPECT_EQ(itemsOf(inventoryOf(fresh).pendingOps),
              (std::vector<const PersistentEntityData*>{sword.get(), axe.get()}));
}

// The lists are for the first filling alone. If they were used again on a later load, the owner
// would get the default items back each time.
TEST_F(InventoryPersistence, AnInitedInventoryReleasesTheTemplatesListsWithoutMakingItems)
{
    // Sets the lists on the prototype before restore makes the entity, so the new component starts
    // with them.
    InventoryComponent* prototype = factory->getTemplateComponent<InventoryComponent>("Npc");
    prototype->defaultItems.reset(new kj::Array<kj::String>{"Bread"});
    prototype->quickEquipItems.reset(new kj::Array<kj::String>{"Sword"});
    InventoryComponent& back = restore(inited(), 1);
    EXPECT_FALSE(back.defaultItems);
    EXPECT_FALSE(back.quickEquipItems);
    EXPECT_EQ(back.items.count(), 0);
    // The record stores no quick slots, yet the list still comes out with its three places, all
    // empty.
    EXPECT_EQ(pointers(back.quickEquipSlotItems), (std::vector<const PersistentEntityData*>(3, nullptr)));
}

// Both owners get the same lists, so the difference in the result comes from the owner's kind
// alone: the flag takes the axe from the Npc and leaves it with the Hero.
TEST_F(InventoryPersistence, TheFirstFillingMakesTheTemplatesItemsAndDropsThosePickedUp)
{
    for (const char* owner : {"Npc", "Hero"}) {
        InventoryComponent* prototype = factory->getTemplateComponent<InventoryComponent>(owner);
        // The middle name has no template and must be skipped without leaving a gap. Bread and Axe
        // then become items 0 and 1, and the quick item Sword follows as item 2.
        prototype->defaultItems.reset(new kj::Array<kj::String>{"Bread", "NoSuchTemplate", "Axe"});
        prototype->quickEquipItems.reset(new kj::Array<kj::String>{"Sword"});
    }
    // The flag's name is the item's template name followed by "_PickedUp".
    quests.questFlags.insert(kj::String("Axe_PickedUp"));

    struct Case {
        const char* owner;
        std::vector<const char*> items;
        int32_t swordIndex;
    };
    const Case cases[] = {
        {"Hero", {"Bread", "Axe", "Sword"}, 2},
        // The picked-up axe goes; the sword, the last item, takes its place and its quick slot
        // follows it.
        {"Npc", {"Bread", "Sword"}, 1},
    };
    int32_t id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.owner);
        // Made with item and not inited, so the record counts as never filled.
        Item record = item(c.owner);
        InventoryComponent& back = restore(record, id++, c.owner);
        std::vector<std::string> names;
        for (const Item& held : back.items) {
            names.push_back(held->templateName.cStr());
            EXPECT_FALSE(held->physicsIsDynamicOnPickUpCarry);
        }
        EXPECT_EQ(names, std::vector<std::string>(c.items.begin(), c.items.end()));
        EXPECT_TRUE(back.isInited);
        EXPECT_FALSE(back.defaultItems);
        EXPECT_FALSE(back.quickEquipItems);
        // The record passed in is updated too, not just the component. For the Npc, removing item
        // 1 moves the sword from 2 to 1, and an index left at 2 would point past the two remaining
        // items.
        EXPECT_EQ(record->quickEquipSlotItemInventoryIndices, (kj::Array<int32_t>{c.swordIndex, -1, -1}));
        ASSERT_EQ(back.quickEquipSlotItems.count(), 3);
        ASSERT_TRUE(back.quickEquipSlotItems[0]);
        EXPECT_EQ(back.quickEquipSlotItems[0].get(), back.items[c.swordIndex].get());
        EXPECT_FALSE(back.quickEquipSlotItems[1]);
        EXPECT_FALSE(back.quickEquipSlotItems[2]);
    }
}

// The stored slot 5 is lowered to 2, the last of the three slots. The stored slot 1 is in range
// but empty, so it becomes -1, the same as no active slot.
TEST_F(InventoryPersistence, TheActiveQuickSlotIsBoundedAndReEquipped)
{
    struct Case {
        int32_t stored;
        int32_t active;
        int32_t quickOps;
    };
    // Slot 2 holds the sword, slot 1 nothing.
    const Case cases[] = {{5, 2, 1}, {2, 2, 1}, {-1, -1, 0}, {1, -1, 0}};
    int32_t id = 1;
    for (const Case& c : cases) {
        Item sword = item("Sword");
        Item record = inited();
        record->inventoryItems = {sword};
        // Four entries on purpose: the last must be cut off, while the sword in slot 2 stays.
        record->quickEquipSlotItemInventoryIndices = {-1, -1, 0, -1};
        record->activeQuickEquipSlot = c.stored;
        InventoryComponent& back = restore(record, id++);
        EXPECT_EQ(back.activeQuickEquipSlot, c.active) << c.stored;
        // Set in each of the cases, even where no slot ends up active.
        EXPECT_TRUE(back.isQuickEquipActiveSlotInUse);
        EXPECT_EQ(back.quickEquipSlotItems.count(), 3) << "cut to three";
        // The record has no baseline and nothing carried, so an operation here can come only from
        // the active quick slot.
        EXPECT_EQ(back.pendingOps.count(), c.quickOps) << c.stored;
    }
}

// Walks the stored items in order until the count is used up. With a count of 2 the bread is
// passed over, the sword and the axe are taken, and the second sword stays in the inventory.
TEST_F(InventoryPersistence, AutoEquipTakesTheFirstEquippableItems)
{
    Item bread = item("Bread");
    Item sword = item("Sword");
    Item axe = item("Axe");
    Item second = item("Sword");
    Item record = inited();
    record->inventoryItems = {bread, sword, axe, second};
    record->autoEquipItemCount = 2;
    record->baselineOps.emplace().slotName = "Head"; // no item, kept
    // A number that does not fit the position, to show that the operations are renumbered: Head
    // becomes 0, the sword 1 and the axe 2.
    record->baselineOps[0].baselineOpIndex = 7;
    InventoryComponent& back = restore(record, 1);
    EXPECT_EQ(itemsOf(back.baselineOps),
              (std::vector<const PersistentEntityData*>{nullptr, sword.get(), axe.get()}));
    for (int32_t i = 0; i < back.baselineOps.count(); ++i)
        EXPECT_EQ(back.baselineOps[i].baselineOpIndex, i);
    EXPECT_EQ(back.autoEquipItemCount, 0);
    // The whole baseline is queued, including the Head operation that has no item.
    EXPECT_EQ(itemsOf(back.pendingOps), itemsOf(back.baselineOps));
}

// An item is removed by moving the last one into its place, so whatever refers to items by index
// has to be settled in the same go; otherwise an index to the ghost would end up at the axe.
TEST_F(InventoryPersistence, ItemsWhoseTemplateIsGoneArePruned)
{
    Item sword = item("Sword");
    Item ghost = item("Ghost");
    Item bread = item("Bread");
    Item axe = item("Axe");
    Item record = inited();
    // Removing item 0 moves the axe there from 4; removing the empty entry 2 then moves the bread
    // there from 3. That leaves axe, sword, bread.
    record->inventoryItems = {ghost, sword, Item(), bread, axe};
    // The quick slot points at the ghost and is also the active one, so it must become empty and
    // the active slot must become -1.
    record->quickEquipSlotItemInventoryIndices = {-1, 0, -1};
    record->activeQuickEquipSlot = 1;
    PersistentEquipOp& ghostly = record->baselineOps.emplace();
    ghostly.slotName = "Back";
    ghostly.itemIndex = 0;
    PersistentEquipOp& empty = record->baselineOps.emplace();
    empty.slotName = "Head";
    empty.itemIndex = 2;
    record->carriedItemOps.append(op("Weapon_L", ghost));
    record->carriedItemOps.append(op("Weapon_R", axe));
    // One more than can be equipped: the ghost accounts for the third, so nothing may be left over
    // for items that are picked up later.
    record->autoEquipItemCount = 3; // the sword and the axe use two

    kjtest::StderrCapture capture;
    InventoryComponent& back = restore(record, 1);
    EXPECT_NE(capture.take().find("A null item"), std::string::npos);
    // The axe takes the ghost's place, the bread the empty entry's.
    EXPECT_EQ(pointers(back.items), (std::vector<const PersistentEntityData*>{axe.get(), sword.get(), bread.get()}));
    EXPECT_EQ(back.autoEquipItemCount, 0) << "the ghost was among the items to auto-equip";
    EXPECT_EQ(pointers(back.quickEquipSlotItems), (std::vector<const PersistentEntityData*>(3, nullptr)));
    EXPECT_EQ(back.activeQuickEquipSlot, -1);
    // The sword comes before the axe, as in the stored list, although the pruned list has them the
    // other way round.
    EXPECT_EQ(itemsOf(back.baselineOps), (std::vector<const PersistentEntityData*>{sword.get(), axe.get()}))
        << "the ghost's and the empty entry's operations are dropped";
    // The axe is queued twice, once for its place in the baseline and once for the carried
    // operation.
    EXPECT_EQ(itemsOf(back.pendingOps),
              (std::vector<const PersistentEntityData*>{sword.get(), axe.get(), axe.get()}))
        << "the baseline, then the carried axe; the carried ghost is dropped";
}

// Bad indices must neither read past the list nor make the whole load fail; each one is logged and
// treated as an empty place.
TEST_F(InventoryPersistence, IndicesBeyondTheItemsOfADamagedSaveAreTakenAsNone)
{
    Item sword = item("Sword");
    Item bread = item("Bread");
    Item record = inited();
    record->inventoryItems = {sword, bread};
    PersistentEquipOp& far = record->baselineOps.emplace();
    far.slotName = "Weapon_R";
    far.itemIndex = 7;
    // Index 9 is far out, 1 is valid and 2 is the edge: it equals the number of items, so it is
    // the first index that is out of range.
    record->quickEquipSlotItemInventoryIndices = {9, 1, 2};
    record->activeQuickEquipSlot = 0;

    kjtest::StderrCapture capture;
    InventoryComponent& back = restore(record, 1);
    const std::string log = capture.take();
    // Unlike an operation whose item was pruned, one with a bad index stays in the baseline,
    // without an item.
    ASSERT_EQ(back.baselineOps.count(), 1);
    EXPECT_FALSE(back.baselineOps[0].item) << "kept as an operation without an item";
    EXPECT_EQ(back.baselineOps[0].slotName, "Weapon_R");
    EXPECT_EQ(pointers(back.quickEquipSlotItems),
              (std::vector<const PersistentEntityData*>{nullptr, bread.get(), nullptr}));
    EXPECT_EQ(back.activeQuickEquipSlot, -1) << "its slot is empty";
    EXPECT_NE(log.find("Inventory index 7 is out of range (2 items)"), std::string::npos) << log;
    EXPECT_NE(log.find("Inventory index 9 is out of range (2 items)"), std::string::npos) << log;
    EXPECT_NE(log.find("Inventory index 2 is out of range (2 items)"), std::string::npos) << log;
}

// Adds entities that exist only as descriptions with a record, the form in which
// moveItemsToMasterInventory finds loose items and chests.
class MasterInventory : public InventoryPersistence {
protected:
    // Files a waiting description with the record under the next id, as a dynamic entity.
    SpawnEntityInfo& wait(const char* templateName, Item record, kj::Vector3<float> position = {1, 1, 0})
    {
        kj::SharedPtr<SpawnEntityInfo> info(new SpawnEntityInfo());
        info->templateName = templateName;
        info->position = position;
        // The id must equal the index at which the description is appended, since the factory
        // finds descriptions by that index.
        info->entityId = factory->spawnInfos.count();
        info->persistentData = record;
        factory->spawnInfos.append(info);
        factory->dynamicIds.append(info->entityId);
        // Comes after the position is set, because the position decides the cell.
        factory->addToSpawnGrid(info.get(), info->entityId);
        return *info;
    }
    // Both flags are needed for an item to move; an item that is allowed but not movable stays
    // where it is.
    Item movable(const char* templateName)
    {
        Item made = item(templateName);
        made->itemIsAllowedInMasterInventory = true;
        made->itemIsMovableToMasterInventory = true;
        return made;
    }
};

// Five descriptions share a cell: two coins that move, two that stay for different reasons, and a
// chest that stays while one of its items moves.
TEST_F(MasterInventory, LooseItemsMoveIntoItAndTheirDescriptionsAreRetired)
{
    kj::Entity* shrine = make("Npc", 100);
    inventoryOf(shrine).isMasterInventory = true;
    Item first = movable("Coin");
    Item second = movable("Coin");
    Item kept = item("Coin");
    kept->itemIsAllowedInMasterInventory = true; // not movable
    // Has both flags, so the area it levitates on is the one thing that keeps it in place.
    Item levitating = movable("Coin");
    levitating->itemLevitatingOnArea = "Pond";
    Item inChest = movable("Bread");
    Item staysInChest = item("Axe");
    // The chest gives up just the bread. The axe lacks both flags and stays in the chest's record.
    Item chest = item("Chest");
    chest->inventoryItems = {inChest, staysInChest};

    // Makes the first waiting description get id 1, so the five get 1 to 5.
    factory->spawnInfos.resize(1); // id 0 stays empty
    // Copies the id at once, since the move drops the description that the returned reference
    // points to.
    const int32_t firstId = wait("Coin", first).entityId;
    const int32_t secondId = wait("Coin", second).entityId;
    const int32_t keptId = wait("Coin", kept).entityId;
    const int32_t levitatingId = wait("Coin", levitating).entityId;
    const int32_t chestId = wait("Chest", chest).entityId;
    // All five stand at the default position, so this one cell holds them all; the count checks
    // that before the move.
    const int32_t cell = factory->cellIndexOf({1, 1, 0});
    ASSERT_EQ(factory->spawnGrid[cell].count(), 5);

    factory->moveItemsToMasterInventory();

    EXPECT_EQ(pointers(inventoryOf(shrine).items),
              (std::vector<const PersistentEntityData*>{first.get(), second.get(), inChest.get()}));
    EXPECT_EQ(pointers(chest->inventoryItems), (std::vector<const PersistentEntityData*>{staysInChest.get()}));
    std::vector<int32_t> left;
    // Read in the grid's own order, which shows that taking out two entries leaves the others in
    // sequence.
    for (const SpawnQueueEntry& entry : factory->spawnGrid[cell])
        left.push_back(entry.entityId);
    EXPECT_EQ(left, (std::vector<int32_t>{keptId, levitatingId, chestId}));
    // A moved item lives on only in the master inventory: not saved again as an entity.
    for (int32_t id : {firstId, secondId}) {
        EXPECT_FALSE(factory->spawnInfos[id]) << id;
        EXPECT_FALSE(factory->dynamicIds.contains(id)) << id;
    }
    for (int32_t id : {keptId, levitatingId, chestId}) {
        EXPECT_TRUE(factory->spawnInfos[id]) << id;
        EXPECT_TRUE(factory->dynamicIds.contains(id)) << id;
    }
}

// Repeats the move with a save under way. The item leaves the grid and the dynamic ids at once,
// but its description has to stay in memory until the save is done with it.
TEST_F(MasterInventory, WhileADynamicSaveIsPendingAMovedItemsSlotIsEmptiedLater)
{
    inventoryOf(make("Npc", 100)).isMasterInventory = true;
    factory->spawnInfos.resize(1);
    const int32_t id = wait("Coin", movable("Coin")).entityId;
    factory->isDynamicSavePending = true;
    factory->moveItemsToMasterInventory();
    EXPECT_EQ(factory->spawnGrid[factory->cellIndexOf({1, 1, 0})].count(), 0);
    EXPECT_TRUE(factory->spawnInfos[id]) << "the save thread may still read it";
    EXPECT_TRUE(factory->pendingRemovals.contains(id));
    // Already hidden from lookups, so game code treats the entity as gone although its description
    // is still filed.
    EXPECT_EQ(factory->getSpawnEntityInfo(id), nullptr);
    EXPECT_FALSE(factory->dynamicIds.contains(id));
}

// The coin has both flags, so it would move if any inventory were marked as the master one. With
// none, it must stay filed and in the grid, or it would vanish with nowhere to go.
TEST_F(MasterInventory, WithoutOneNothingMoves)
{
    Item coin = movable("Coin");
    factory->spawnInfos.resize(1);
    wait("Coin", coin);
    factory->moveItemsToMasterInventory();
    EXPECT_EQ(factory->spawnGrid[factory->cellIndexOf({1, 1, 0})].count(), 1);
    EXPECT_TRUE(factory->spawnInfos[1]);
}

} // namespace
