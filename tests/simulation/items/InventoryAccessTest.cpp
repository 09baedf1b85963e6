// The inventory screen's world side: what opening shows and takes out of the world, and what
// closing puts back.
#include "simulation/items/InventoryContents.h"

#include "data/PersistentEntityData.h"
#include "simulation/items/EquipmentOps.h"

#include "InventorySupport.h"
#include "support/CaptureSupport.h"

#include <algorithm>
#include <cmath>

namespace {

using V3 = kj::Vector3<float>;

// Drives the inventory screen's two calls, getInventoryContainers and setInventoryContainers, and
// checks the world after each. A test builds the world with the fixture, names the accessed entity
// and kind through access(), opens into an InventoryContents record, changes that record as a
// player would, and closes with it. The record carries the items in between, so what the opening
// took out comes back from it at the close. Closing resets the access kind to None, so a test that
// opens twice sets the access again. The two aliases name the same class and merely sort the tests
// into suites for opening and closing.
class InventoryAccess_ : public kjtest::InventoryTest {};
using InventoryOpen = InventoryAccess_;
using InventoryClose = InventoryAccess_;

TEST_F(InventoryOpen, EveryAccessKindGivesItsLabelAndFlag)
{
    // The trader is named 'bob' in its template and the box has no name component, so each kind is
    // tried with and without a name. The name shows in upper case: Steal gives "STEAL FROM BOB"
    // for the trader and plain "STEAL" for the box. Repair ignores the name. A value outside the
    // enum, 99, yields an empty label and no flags, while None keeps its own label even though a
    // named entity is accessed.
    const struct {
        InventoryAccess kind;
        bool named;
        const char* label;
        int32_t flags;
    } cases[] = {
        {InventoryAccess::Steal, true, "STEAL FROM BOB", 4},
        {InventoryAccess::Steal, false, "STEAL", 4},
        {InventoryAccess::Trade, true, "TRADE WITH BOB", 1},
        {InventoryAccess::Trade, false, "TRADE", 1},
        {InventoryAccess::Loot, true, "LOOT BOB", 0x40},
        {InventoryAccess::Loot, false, "LOOT", 0x40},
        {InventoryAccess::Repair, true, "DRAG HERE TO REPAIR ", 2},
        {InventoryAccess::Repair, false, "DRAG HERE TO REPAIR ", 2},
        {InventoryAccess::Boil, true, "BOIL IN BOB", 8},
        {InventoryAccess::Boil, false, "BOIL IN ", 8},
        {InventoryAccess::NamedContainer, true, "BOB", 0x10},
        {InventoryAccess::NamedContainer, false, "", 0x10},
        {InventoryAccess::LevitatingItems, true, "BOB", 0x20},
        {InventoryAccess::LevitatingItems, false, "", 0x20},
        {InventoryAccess(99), true, "", 0},
        {InventoryAccess::None, true, "THROW AWAY", 0},
    };
    addPlayer();
    const int32_t trader = spawn("Trader");
    const int32_t box = spawn("Box");
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.kind) << (c.named ? " named" : " unnamed"));
        // Set anew for each case, because the close at the end of the loop resets the kind to
        // None.
        access(c.named ? trader : box, c.kind);
        InventoryContents contents;
        world.getInventoryContainers(contents);
        EXPECT_EQ(contents.containerLabel, c.label);
        EXPECT_EQ(contents.containerFlags, c.flags);
        // The accessed entity's interaction chooses the tab and the filter, whatever the kind.
        if (c.named) {
            EXPECT_EQ(contents.selectedTabName, "Food");
        }
        // The trader's filter lists one template, Apple; the box has no interaction component, so
        // its filter must be empty rather than left over from the trader.
        EXPECT_EQ(contents.filterPlayerItemsAllowed.count(), c.named ? 1 : 0);
        // Closing here gives back what this case took, so the next one opens on the same world.
        world.setInventoryContainers(contents);
    }
}

// Items the player may not take still belong to the record, in a list of their own, so that the
// close can put them back into the stock. Of the three items here the apple is shown, the sword is
// hidden because a slot holds it, and the crate because it is not allowed in an inventory.
TEST_F(InventoryOpen, SlotItemsAndItemsNotAllowedAreHidden)
{
    addPlayer();
    const int32_t trader = spawn("Trader");
    InventoryComponent& stock = *get<InventoryComponent>(trader);
    kj::SharedPtr<PersistentEntityData> apple = record("Apple"), sword = record("Sword"), crate = record("Crate");
    stock.items.append(apple);
    stock.items.append(sword);
    stock.items.append(crate);
    // The slot refers to the same record as the items list, which is what marks this sword as the
    // equipped one.
    stock.itemSlots.emplace().item = sword;
    access(trader, InventoryAccess::Trade);
    InventoryContents contents;
    world.getInventoryContainers(contents);
    EXPECT_EQ(names(contents.containerItems), "Apple");
    EXPECT_EQ(names(contents.containerHiddenItems), "Sword Crate");
}

TEST_F(InventoryOpen, ASyncedInventoryOpensItsGroupsMasterIfThereIsOne)
{
    addPlayer();
    SpawnEntityInfo info;
    info.templateName = "Trader";
    info.uniqueIdentifier = "Shop";
    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    const int32_t trader = factory->spawn(transaction, info)->m_id;
    transaction.commit();
    // The name component gets the same identifier as the spawn info, so the trader and its group
    // agree on "Shop".
    get<NameComponent>(trader)->uniqueIdentifier = "Shop";
    InventoryComponent& own = *get<InventoryComponent>(trader);
    own.isSyncedToMasterInventory = true;
    own.stealState = 3;
    own.items.append(record("Apple"));
    access(trader, InventoryAccess::Steal);
    {
        InventoryContents contents;
        world.getInventoryContainers(contents);
        // Without a master the trader's own values count: 0.3 is the chance from its template, and
        // 3 and the apple were set above.
        EXPECT_FLOAT_EQ(contents.stealingChance, 0.3f);
        EXPECT_EQ(contents.stealState, 3);
        EXPECT_EQ(names(contents.containerItems), "Apple");
        // The close hands the apple back to the trader and ends the access before the master is
        // spawned.
        world.setInventoryContainers(contents);
    }
    // A master in the same named group takes over.
    const int32_t masterId = factory->spawn(transaction, info)->m_id;
    transaction.commit();
    // Both entities must share the group before the second opening; otherwise the lookup would
    // have no master to find and the trader's own stock would show again.
    ASSERT_EQ(factory->findNamedGroup(kj::String("Shop")).count(), 2);
    InventoryComponent& master = *get<InventoryComponent>(masterId);
    master.isMasterInventory = true;
    master.stealingChance = 0.9f;
    master.stealState = 5;
    master.items.append(record("Sword"));
    // The access still names the trader, not the master, so the switch has to come from the
    // opening itself.
    access(trader, InventoryAccess::Steal);
    InventoryContents contents;
    world.getInventoryContainers(contents);
    // All three values differ from the trader's 0.3, 3 and "Apple", so a mix of the two
    // inventories would fail here.
    EXPECT_FLOAT_EQ(contents.stealingChance, 0.9f);
    EXPECT_EQ(contents.stealState, 5);
    EXPECT_EQ(names(contents.containerItems), "Sword");
}

// The screen gets finished numbers, while the components store a base value and what has been
// spent of it. The bases come from the Wanderer template: health 100, stamina 80 and damage 7.
TEST_F(InventoryOpen, StatsComeFromThePlayersComponents)
{
    addPlayer();
    get<HealthComponent>(playerId)->healthDamageTaken = 30.0f;
    StaminaComponent& stamina = *get<StaminaComponent>(playerId);
    stamina.maxStaminaSpent = 10.0f;
    stamina.staminaSpent = 20.0f;
    LevelUpComponent& levelUp = *get<LevelUpComponent>(playerId);
    levelUp.level = 2;
    levelUp.experience = 40;
    levelUp.experienceRequiredToLevelUp = 100;
    levelUp.experienceRequiredMultiplierOnLevelUp = 1.5f;
    get<CharacterMotionComponent>(playerId)->drunkennessTarget = 0.25f;
    playerInventory().money = 17;
    InventoryContents contents;
    world.getInventoryContainers(contents);
    // Health is 100 - 30 = 70, and the maximum stays at 100, since damage does not lower it.
    EXPECT_FLOAT_EQ(contents.health, 70.0f);
    EXPECT_FLOAT_EQ(contents.maxHealth, 100.0f);
    // The spent maximum counts against both stamina values: the maximum is 80 - 10 = 70, and the
    // current value is 70 - 20 = 50.
    EXPECT_FLOAT_EQ(contents.stamina, 50.0f);
    EXPECT_FLOAT_EQ(contents.maxStamina, 70.0f);
    EXPECT_FLOAT_EQ(contents.damage, 7.0f);
    EXPECT_EQ(contents.level, 2);
    EXPECT_EQ(contents.experience, 40);
    // The requirement grows with the level: 100 * 1.5 * 1.5 = 225 at level 2.
    EXPECT_EQ(contents.experienceForNextLevel, 225);
    EXPECT_FLOAT_EQ(contents.drunkennessTarget, 0.25f);
    EXPECT_EQ(contents.money, 17);
}

// While the screen is open the equipment exists as operations in the record, not as slots and
// entities. The close replays those operations, so the slot and the sword's entity are made again
// from the same item record.
TEST_F(InventoryOpen, TheEquipmentLeavesTheWorldAndComesBackFromTheOperations)
{
    addPlayer();
    kj::SharedPtr<PersistentEntityData> sword = record("Sword"), crate = record("Crate");
    InventoryComponent& inventory = playerInventory();
    inventory.items.append(sword);
    inventory.items.append(record("Apple"));
    ASSERT_NE(equip(playerId, sword), nullptr);
    EquipOp& op = inventory.baselineOps.emplace();
    op.slotName = "Weapon_R";
    op.item = sword;
    // An operation without an item has nothing to replay, so the opening leaves it out; this is
    // why one operation is expected below although two were queued.
    inventory.baselineOps.emplace().slotName = "Head"; // carries no item
    // Read before the opening, which empties the slots and with them the one place that holds this
    // id.
    const int32_t swordEntity = inventory.itemSlots[0].entityId;
    ASSERT_TRUE(exists(swordEntity));

    InventoryContents contents;
    world.getInventoryContainers(contents);
    EXPECT_TRUE(playerInventory().itemSlots.isEmpty());
    EXPECT_FALSE(exists(swordEntity));
    EXPECT_TRUE(live("Sword").empty());
    ASSERT_EQ(contents.equipOps.count(), 1);
    // Compared by pointer: the operation must refer to the player's own sword record, not to a
    // copy of it.
    EXPECT_EQ(contents.equipOps[0].item.get(), sword.get());
    EXPECT_EQ(names(contents.playerItems), "Sword Apple");
    EXPECT_EQ(contents.containerLabel, "THROW AWAY");

    world.setInventoryContainers(contents);
    ASSERT_EQ(playerInventory().itemSlots.count(), 1);
    EXPECT_EQ(playerInventory().itemSlots[0].item.get(), sword.get());
    EXPECT_EQ(live("Sword").size(), 1u);
    // The replayed operation becomes the new baseline, numbered from 0, and nothing may stay
    // pending, or the sword would be up for equipping a second time.
    ASSERT_EQ(playerInventory().baselineOps.count(), 1);
    EXPECT_EQ(playerInventory().baselineOps[0].baselineOpIndex, 0);
    EXPECT_TRUE(playerInventory().pendingOps.isEmpty());
}

// A carried object that is not among the items would be lost if the opening cleared the slots and
// kept the items list alone. The record therefore names it in equippedItems, and the close puts it
// into a slot again.
TEST_F(InventoryOpen, ACarriedObjectNotAllowedInTheInventoryIsPickedUpAgain)
{
    addPlayer();
    // The crate is lifted: in a slot, but never among the items.
    kj::SharedPtr<PersistentEntityData> crate = record("Crate");
    ASSERT_NE(equip(playerId, crate), nullptr);
    InventoryContents contents;
    world.getInventoryContainers(contents);
    EXPECT_EQ(names(contents.equippedItems), "Crate");
    EXPECT_TRUE(live("Crate").empty());
    world.setInventoryContainers(contents);
    ASSERT_EQ(playerInventory().itemSlots.count(), 1);
    EXPECT_EQ(playerInventory().itemSlots[0].item->templateName, "Crate");
}

// With no container accessed, the item the player focuses plays the part of the container's
// content. Each case spawns an item, focuses it and opens with the kind None, and then checks both
// the list and whether the entity is still in the world; the two must agree, or the item would be
// doubled or lost.
TEST_F(InventoryOpen, TheFocusedItemOnTheGroundIsTakenOutOnlyWhenItMayBeCarried)
{
    const struct {
        const char* templateName;
        bool isAccessed;
        const char* containerItems;
        bool staysInWorld;
    } cases[] = {
        {"Apple", false, "Apple", false},
        {"Crate", false, "", true},  // not allowed in the inventory
        {"Apple", true, "", true},   // an accessed entity with no access kind: the ground without it
    };
    addPlayer();
    const int32_t box = spawn("Box");
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.templateName << " " << c.isAccessed);
        const int32_t item = spawn(c.templateName, V3(2.0f, 0.0f, 0.0f));
        // The focus, not the distance, picks the item here, so it has to be set before the
        // opening.
        get<InteractionComponent>(playerId)->focusedEntity = item;
        // An id of -1 stands for no accessed entity, which is the case where the focused item may
        // be taken.
        access(c.isAccessed ? box : -1, InventoryAccess::None);
        InventoryContents contents;
        world.getInventoryContainers(contents);
        EXPECT_EQ(contents.containerLabel, "THROW AWAY");
        EXPECT_EQ(names(contents.containerItems), c.containerItems);
        EXPECT_EQ(exists(item), c.staysInWorld);
        // The record goes back with an empty list, so the close gets no container item to return
        // or to throw away.
        contents.containerItems.clear();
        world.setInventoryContainers(contents);
        // An item that was taken out is already gone, so just the ones that stayed are removed,
        // and the next case starts with an empty ground.
        if (exists(item))
            removeLive(item);
    }
}

// The opening remembers the ground item and its pose in world.takenItem. The close looks at which
// list the item is in: still in the container list, it is spawned again at that pose; moved to the
// player's items, it stays there and nothing is spawned. A different item in the container list is
// thrown away by the player instead of taking over the pose.
TEST_F(InventoryClose, TheGroundItemReturnsToItsPoseOrStaysWithThePlayer)
{
    // A unit quaternion, since 0.6 * 0.6 + 0.8 * 0.8 = 1, so normalising it would not change the
    // values compared below.
    const kj::Quaternion turned = kj::Quaternion(0.0f, 0.0f, 0.6f, 0.8f);
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept" : "left");
        // The fixture is set up once per test, so the second pass needs a fresh world and player
        // of its own.
        restart();
        addPlayer();
        const int32_t apple = spawn("Apple", V3(3.0f, 4.0f, 5.0f));
        get<TransformComponent>(apple)->orientation = turned;
        get<PhysicsComponent>(apple)->isDynamic = true;
        get<InteractionComponent>(playerId)->focusedEntity = apple;
        InventoryComponent& inventory = playerInventory();
        // Something else the player drops on the ground.
        kj::SharedPtr<PersistentEntityData> pebble = record("Pebble");
        InventoryContents contents;
        world.getInventoryContainers(contents);
        ASSERT_EQ(names(contents.containerItems), "Apple");
        EXPECT_TRUE(live("Apple").empty());
        EXPECT_TRUE(world.takenItem.item);
        if (keep)
            contents.playerItems.append(contents.containerItems.takeAt(0));
        // Added after the apple in one pass and as the sole entry in the other, so the pebble must
        // be told apart by what it is, not by its position in the list.
        contents.containerItems.append(pebble);
        world.setInventoryContainers(contents);

        // The remembered item is dropped in both passes; if it stayed, a later close could put the
        // apple down again.
        EXPECT_FALSE(world.takenItem.item);
        EXPECT_TRUE(contents.containerItems.isEmpty());
        EXPECT_EQ(names(inventory.throwAwayItems), "Pebble");
        const std::vector<kj::Entity*> apples = live("Apple");
        if (keep) {
            EXPECT_TRUE(apples.empty());
            EXPECT_EQ(names(inventory.items), "Apple");
            continue;
        }
        // Exactly one apple may exist, and the assertion also guards the access to the first
        // element below.
        ASSERT_EQ(apples.size(), 1u);
        const TransformComponent& at = *apples[0]->getComponent<TransformComponent>();
        EXPECT_FLOAT_EQ(at.position.x, 3.0f);
        EXPECT_FLOAT_EQ(at.position.y, 4.0f);
        EXPECT_FLOAT_EQ(at.position.z, 5.0f);
        EXPECT_NEAR(at.orientation.z, 0.6f, 1e-6f);
        EXPECT_NEAR(at.orientation.w, 0.8f, 1e-6f);
        EXPECT_TRUE(inventory.items.isEmpty());
    }
}

// Opening and closing without a change leaves the player and the container as they were.
TEST_F(InventoryClose, NoChangeLeavesEverythingAsItWas)
{
    // The kinds take their items from different places, and None shows none of the trader's stock,
    // yet each must give back what it took.
    const InventoryAccess kinds[] = {InventoryAccess::None,  InventoryAccess::Steal,
                                     InventoryAccess::Trade, InventoryAccess::Loot,
                                     InventoryAccess::Repair, InventoryAccess::Boil,
                                     InventoryAccess::NamedContainer, InventoryAccess::LevitatingItems};
    for (InventoryAccess kind : kinds) {
        SCOPED_TRACE(int(kind));
        restart();
        addPlayer();
        HealthComponent& health = *get<HealthComponent>(playerId);
        // The screen is given 100 - 37.5 = 62.5 health, a stamina maximum of 80 - 12.25 = 67.75
        // and a stamina of 67.75 - 20.5 = 47.25. The close must arrive at the same spent amounts
        // again. The fractions are exact in binary, so rounding cannot blur the comparison.
        health.healthDamageTaken = 37.5f;
        StaminaComponent& stamina = *get<StaminaComponent>(playerId);
        stamina.maxStaminaSpent = 12.25f;
        stamina.staminaSpent = 20.5f;
        InventoryComponent& inventory = playerInventory();
        inventory.money = 9;
        inventory.items.append(record("Apple"));
        inventory.items.append(record("Sword"));
        const int32_t trader = spawn("Trader");
        InventoryComponent& stock = *get<InventoryComponent>(trader);
        stock.items.append(record("Hat"));
        // The crate is hidden while the screen is open, so the stock is complete again only if the
        // close merges the hidden items back too.
        stock.items.append(record("Crate"));
        stock.stealState = 2;
        access(trader, kind);

        InventoryContents contents;
        world.getInventoryContainers(contents);
        world.setInventoryContainers(contents);
        // The base values must stay at the template's 100 and 80; writing the shown 62.5 into the
        // base would count the damage twice.
        EXPECT_FLOAT_EQ(health.health, 100.0f);
        EXPECT_FLOAT_EQ(health.healthDamageTaken, 37.5f);
        EXPECT_FLOAT_EQ(stamina.stamina, 80.0f);
        EXPECT_FLOAT_EQ(stamina.maxStaminaSpent, 12.25f);
        EXPECT_FLOAT_EQ(stamina.staminaSpent, 20.5f);
        EXPECT_EQ(inventory.money, 9);
        EXPECT_EQ(names(inventory.items), "Apple Sword");
        EXPECT_TRUE(inventory.throwAwayItems.isEmpty());
        EXPECT_EQ(inventory.accessKind, InventoryAccess::None);
        EXPECT_EQ(names(stock.items), "Hat Crate");
        EXPECT_TRUE(live("Hat").empty()); // nothing of the stock spawned into the world
        EXPECT_EQ(stock.stealState, 2);
        // The close empties the record's container lists, so the same record cannot hand its items
        // out a second time.
        EXPECT_TRUE(contents.containerItems.isEmpty());
        EXPECT_TRUE(contents.containerHiddenItems.isEmpty());
    }
}

// The flag is named after the template, with "_PickedUp" added, and is set by the close when the
// item is among the player's items. The same record is picked up twice, and the logs of both
// closes are joined, so a second setting would show as a second line.
TEST_F(InventoryClose, APickedUpMasterInventoryItemSetsItsFlagOnce)
{
    addPlayer();
    kj::SharedPtr<PersistentEntityData> apple = record("Apple");
    apple->itemIsAllowedInMasterInventory = true;
    std::string logs;
    for (int i = 0; i < 2; ++i) {
        InventoryContents contents;
        world.getInventoryContainers(contents);
        contents.playerItems.append(apple);
        kjtest::StderrCapture capture;
        world.setInventoryContainers(contents);
        logs += capture.take();
    }
    EXPECT_TRUE(quests.questFlags.contains(kj::String("Apple_PickedUp")));
    EXPECT_EQ(logs, "Set flag \"Apple_PickedUp\".\n");
}

// The close writes the steal state back to the victim whether or not it can fight. The box has no
// AI component, so its pass checks that being caught there does no more than that.
TEST_F(InventoryClose, CaughtStealingTurnsTheVictimOnThePlayer)
{
    addPlayer();
    const int32_t trader = spawn("Trader");
    const int32_t box = spawn("Box");
    for (int32_t victim : {trader, box}) {
        SCOPED_TRACE(victim == trader ? "with an AI" : "without an AI");
        access(victim, InventoryAccess::Steal);
        InventoryContents contents;
        world.getInventoryContainers(contents);
        // Set between opening and closing, as the screen reports the outcome of a theft through
        // the record.
        contents.wasCaughtStealing = true;
        contents.stealState = 4;
        world.setInventoryContainers(contents);
        EXPECT_EQ(get<InventoryComponent>(victim)->stealState, 4);
    }
    const AIControlComponent& ai = *get<AIControlComponent>(trader);
    EXPECT_TRUE(ai.s.wasAttacked);
    // One entry, for the player: the later pass with the box must add nothing to the trader's
    // list.
    ASSERT_EQ(ai.s.aggroList.count(), 1);
    EXPECT_EQ(ai.s.aggroList[0].entityId, playerId);
    EXPECT_TRUE(ai.s.aggroList[0].isAggroedAt);
    EXPECT_TRUE(ai.s.aggroList[0].isPlayer);
    EXPECT_EQ(ai.s.aggroList[0].retaliationCountdown, 1);
}

// A dissolved item leaves the player's hands through the throw-away list, but must not come back
// as a usable one. Its damage is raised to its full health, here 4 of 4, and it may not be spawned
// dead; its template name is noted among the consumed items.
TEST_F(InventoryClose, DissolvedItemsAreThrownAwayDeadAndCountAsEaten)
{
    addPlayer();
    kj::SharedPtr<PersistentEntityData> apple = record("Apple");
    apple->health = 4.0f;
    InventoryContents contents;
    world.getInventoryContainers(contents);
    contents.dissolvedItems.append(apple);
    world.setInventoryContainers(contents);
    EXPECT_EQ(names(playerInventory().throwAwayItems), "Apple");
    EXPECT_FALSE(apple->isAllowedToBeSpawnedDead);
    EXPECT_FLOAT_EQ(apple->healthDamageTaken, 4.0f);
    ASSERT_EQ(get<PlayerComponent>(playerId)->consumedItems.count(), 1);
    EXPECT_EQ(get<PlayerComponent>(playerId)->consumedItems[0], "Apple");
}

// The focused entity belongs to the screen that was open, so the close sets it back to -1, the
// value for no entity. The 12 need not name a real entity.
TEST_F(InventoryClose, TheHudForgetsItsInventoryFocus)
{
    addPlayer();
    const int32_t hud = spawn("Hud");
    get<HUDComponent>(hud)->inventoryFocusedEntity = 12;
    InventoryContents contents;
    world.getInventoryContainers(contents);
    world.setInventoryContainers(contents);
    EXPECT_EQ(get<HUDComponent>(hud)->inventoryFocusedEntity, -1);
}

// The state synchronisation sets a new inventory up and runs its queued equipment: the sword to
// equip at once is in the hand after one synchronisation, before any rule of the tick.
TEST_F(InventoryAccess_, TheSynchronisationEquipsANewInventory)
{
    // A box is used, so the set-up is shown to work for an inventory that belongs to no player.
    const int32_t id = spawn("Box");
    InventoryComponent& inventory = *get<InventoryComponent>(id);
    inventory.items.append(record("Sword"));
    // Asks for one item to be equipped automatically; the sword is the sole candidate.
    inventory.autoEquipItemCount = 1;
    world.syncEntityState();
    EXPECT_TRUE(inventory.isInited);
    EXPECT_EQ(slots(id), "Weapon_R@Weapon_R");
}

// Levitating items over an area: taken out when the screen opens, back in their place when it
// closes; what the player puts in lands over the area.
class LevitatingItems : public kjtest::InventoryTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, because it makes the factory that the spawns below need.
        InventoryTest::SetUp();
        // A square from (10, 20) to (14, 24), so its centre is (12, 22) and each side is 2 away
        // from it.
        WorldMapArea& area = map.areas.emplace();
        area.name = "Circle";
        for (const auto& p : {kj::Vector2<float>(10.0f, 20.0f), kj::Vector2<float>(14.0f, 20.0f),
                              kj::Vector2<float>(14.0f, 24.0f), kj::Vector2<float>(10.0f, 24.0f)})
            area.points.append(p);
        addPlayer();
        // The stone stands at the origin, outside the square, so an item landing on the container
        // can be told from one landing over the area.
        stone = spawn("Box", V3(0.0f, 0.0f, 1.0f));
        get<InventoryComponent>(stone)->accessLevitatingItemsOnArea = "Circle";
        // Good for one opening, since the close resets the kind.
        access(stone, InventoryAccess::LevitatingItems);
    }
    // The template sets no area, so the feather is tied to one by name after it has spawned.
    int32_t addFeather(const V3& at, const char* area = "Circle")
    {
        const int32_t id = spawn("Feather", at);
        get<ItemComponent>(id)->levitatingOnArea = area;
        return id;
    }
    int32_t stone = -1;
};

// The two feathers of the stone's area are taken and the third stays live. For each taken item the
// record also keeps a spawn entry, from which the close restores it.
TEST_F(LevitatingItems, TakenItemsReturnWhereTheyWere)
{
    addFeather(V3(11.0f, 21.0f, 2.0f));
    addFeather(V3(13.0f, 23.0f, 3.0f));
    addFeather(V3(50.0f, 50.0f, 0.0f), "Elsewhere");
    InventoryContents contents;
    world.getInventoryContainers(contents);
    EXPECT_EQ(names(contents.containerItems), "Feather Feather");
    EXPECT_EQ(contents.containerSpawns.count(), 2);
    EXPECT_EQ(live("Feather").size(), 1u);
    world.setInventoryContainers(contents);
    std::vector<float> zs;
    for (kj::Entity* feather : live("Feather"))
        zs.push_back(feather->getComponent<TransformComponent>()->position.z);
    // Sorted because the order in which the feathers come back does not matter; their three
    // different heights tell which one is which.
    std::sort(zs.begin(), zs.end());
    EXPECT_EQ(zs, (std::vector<float>{0.0f, 2.0f, 3.0f}));
}

// A single new item goes to the centre, while several are spread so that they do not all share one
// spot. The spread has no fixed positions, so the test checks its limit.
TEST_F(LevitatingItems, OneNewItemLandsOnTheCentreSeveralWithinSeventyPercentOfTheWayOut)
{
    for (int n : {1, 6}) {
        SCOPED_TRACE(n);
        // The first pass closed the screen and with it the access made in SetUp.
        access(stone, InventoryAccess::LevitatingItems);
        InventoryContents contents;
        world.getInventoryContainers(contents);
        for (int i = 0; i < n; ++i)
            contents.containerItems.append(record("Pebble"));
        world.setInventoryContainers(contents);
        const std::vector<kj::Entity*> pebbles = live("Pebble");
        ASSERT_EQ(pebbles.size(), size_t(n));
        for (kj::Entity* pebble : pebbles) {
            const V3 at = pebble->getComponent<TransformComponent>()->position;
            if (n == 1) {
                EXPECT_FLOAT_EQ(at.x, 12.0f);
                EXPECT_FLOAT_EQ(at.y, 22.0f);
            } else {
                // The square's boundary is 2 out from the centre in the larger coordinate.
                EXPECT_LE(std::max(std::fabs(at.x - 12.0f), std::fabs(at.y - 22.0f)), 1.4f + 1e-5f);
            }
            EXPECT_FLOAT_EQ(at.z, 1.0f); // neither template has an instance
            // Each pass counts its pebbles, so the first one must not remain for the second. The
            // loop runs over a list of its own, which the removal does not change.
            removeLive(pebble->m_id);
        }
    }
}

// One list shows two kinds of content, and the close has to sort it again: the feather returns to
// the world, the sword to the container's items, and neither may be treated as a new item to drop
// over the area.
TEST_F(LevitatingItems, TheContainersOwnItemsStayWithItAndLeaveWithThePlayer)
{
    InventoryComponent& own = *get<InventoryComponent>(stone);
    own.items.append(record("Hat"));
    own.items.append(record("Sword"));
    addFeather(V3(11.0f, 21.0f, 2.0f));
    InventoryContents contents;
    world.getInventoryContainers(contents);
    ASSERT_EQ(names(contents.containerItems), "Feather Hat Sword");
    // The area's items come first and the container's own after them, so index 1 is the hat.
    contents.playerItems.append(contents.containerItems.takeAt(1)); // the hat
    world.setInventoryContainers(contents);
    EXPECT_EQ(names(own.items), "Sword");
    EXPECT_EQ(names(playerInventory().items), "Hat");
    EXPECT_TRUE(live("Hat").empty());
    EXPECT_TRUE(live("Sword").empty());
    EXPECT_EQ(live("Feather").size(), 1u);
}

// The area name on the stone still stands but no longer leads to an area, so there is no centre to
// aim at and the stone's own place at (0, 0) is used.
TEST_F(LevitatingItems, WithoutTheAreaNewItemsLandOnTheContainer)
{
    map.areas.clear();
    InventoryContents contents;
    world.getInventoryContainers(contents);
    contents.containerItems.append(record("Pebble"));
    contents.containerItems.append(record("Pebble"));
    world.setInventoryContainers(contents);
    for (kj::Entity* pebble : live("Pebble")) {
        const V3 at = pebble->getComponent<TransformComponent>()->position;
        EXPECT_FLOAT_EQ(at.x, 0.0f);
        EXPECT_FLOAT_EQ(at.y, 0.0f);
    }
    // Checked as well because the loop above would pass without a single pebble.
    EXPECT_EQ(live("Pebble").size(), 2u);
}

TEST_F(LevitatingItems, AContainerThatReachesNoAreaTakesNothing)
{
    // Neither the stone nor the apple names an area now, and having none in common must not count
    // as a match, or opening would sweep up loose items.
    get<InventoryComponent>(stone)->accessLevitatingItemsOnArea = kj::String();
    spawn("Apple"); // an item on no area
    InventoryContents contents;
    world.getInventoryContainers(contents);
    EXPECT_TRUE(contents.containerItems.isEmpty());
    EXPECT_EQ(live("Apple").size(), 1u);
}

// The container vanished while the screen was open: nothing the record holds is lost.
TEST_F(LevitatingItems, AVanishedContainerLeavesItsItemsWithThePlayerAndItsFeathersInPlace)
{
    addFeather(V3(11.0f, 21.0f, 2.0f));
    InventoryContents contents;
    world.getInventoryContainers(contents);
    ASSERT_EQ(names(contents.containerItems), "Feather");
    contents.containerItems.append(record("Pebble"));
    // Removed between opening and closing, so the close has to manage with what the record and the
    // player hold.
    removeLive(stone);
    kjtest::StderrCapture capture;
    world.setInventoryContainers(contents);
    EXPECT_NE(capture.take().find("Accessed entity is not found!"), std::string::npos);
    // The pebble was put in by hand and has no place in the world to return to, so it goes to the
    // player; the feather has its spawn entry and returns to its height of 2.
    EXPECT_EQ(names(playerInventory().throwAwayItems), "Pebble");
    ASSERT_EQ(live("Feather").size(), 1u);
    EXPECT_FLOAT_EQ(live("Feather")[0]->getComponent<TransformComponent>()->position.z, 2.0f);
    EXPECT_TRUE(contents.containerItems.isEmpty());
    // The access ends on this path too; otherwise the player would keep pointing at an entity that
    // is gone.
    EXPECT_EQ(playerInventory().accessKind, InventoryAccess::None);
}

// The same promise for an ordinary container: with no inventory left to write to, the hat ends up
// in the player's throw-away list.
TEST_F(InventoryClose, AVanishedChestLeavesWhatWasPutInWithThePlayer)
{
    addPlayer();
    const int32_t box = spawn("Box");
    access(box, InventoryAccess::Loot);
    InventoryContents contents;
    world.getInventoryContainers(contents);
    contents.containerItems.append(record("Hat"));
    removeLive(box);
    world.setInventoryContainers(contents);
    EXPECT_EQ(names(playerInventory().throwAwayItems), "Hat");
}

// The container is replaced when the required item is the first in its list. With the hat first
// and the flour second it stays a plain basket holding both; with the flour first the basket and
// the flour give way to a loaf at the basket's position.
TEST_F(InventoryClose, TheRequiredItemTurnsTheNamedContainerIntoItsResult)
{
    for (bool required : {false, true}) {
        SCOPED_TRACE(required ? "flour first" : "flour second");
        restart();
        addPlayer();
        const int32_t basket = spawn("Basket", V3(5.0f, 6.0f, 0.0f));
        get<InventoryComponent>(basket)->items.append(record("Hat"));
        access(basket, InventoryAccess::NamedContainer);
        InventoryContents contents;
        world.getInventoryContainers(contents);
        EXPECT_EQ(contents.containerLabel, "BASKET");
        kj::SharedPtr<PersistentEntityData> flour = record("Flour");
        if (required)
            contents.containerItems = kj::Array<kj::SharedPtr<PersistentEntityData>>{flour, contents.containerItems[0]};
        else
            contents.containerItems.append(flour);
        world.setInventoryContainers(contents);
        int32_t loaves = 0;
        // The loaf is looked for among the factory's spawn infos, where the close leaves it, and
        // not among live entities. Entries can be null, hence the check.
        for (const kj::SharedPtr<SpawnEntityInfo>& info : factory->spawnInfos)
            if (info && info->templateName == "Loaf") {
                ++loaves;
                EXPECT_FLOAT_EQ(info->position.x, 5.0f);
                EXPECT_FLOAT_EQ(info->position.y, 6.0f);
            }
        if (!required) {
            EXPECT_TRUE(exists(basket));
            EXPECT_EQ(names(get<InventoryComponent>(basket)->items), "Hat Flour");
            EXPECT_EQ(loaves, 0);
            EXPECT_TRUE(playerInventory().throwAwayItems.isEmpty());
            continue;
        }
        // The basket is gone, so its remaining items need a new holder, and the player's
        // throw-away list is where they go.
        EXPECT_FALSE(exists(basket));
        EXPECT_EQ(loaves, 1);
        // The flour is used up; the hat the basket held is not lost with it.
        EXPECT_EQ(names(playerInventory().throwAwayItems), "Hat");
    }
}

} // namespace
