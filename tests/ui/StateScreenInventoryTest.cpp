// The inventory screen over a hand-made snapshot: the game's own screen description, a small
// inventory configuration over the test templates, and world callbacks that hand the snapshot
// out and keep what comes back. Items move by pointer gestures sent through the screen's input.
#include "engine/entity/EntityDatabase.h"
#include "engine/io/FileStream.h"
#include "engine/io/ZipFileSystem.h"
#include "engine/render/Image.h"
#include "engine/text/ConfigParser.h"
#include "game/DataArchive.h"
#include "game/SharedViews.h"
#include "data/components/HudComponents.h"
#include "ui/StateScreenInventory.h"

#include "InventoryTestSupport.h"
#include "engine/gui/RecordingCanvas.h"
#include "MenuScreenSupport.h"
#include "support/CaptureSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// Entries give a template its tab and its cell as (column, row), and the tests' coordinates rest
// on them: in the weapons tab the helmet is in column 0, the spear in 1, the shield in 2. Apple,
// Stone and Helmet can share (0, 0) because their tabs differ. Mail and WiseNut have no entry on
// purpose, as some tests need an item that no cell takes, so adding one here would change what
// those tests prove.
const char kConfig[] = "InventoryConfig { entries = [\n"
                       "  { templateNames = ['Apple'] tab = 'TAB_FOOD' position = (0, 0) }\n"
                       "  { templateNames = ['Ale'] tab = 'TAB_FOOD' position = (1, 0) }\n"
                       "  { templateNames = ['Stone'] tab = 'TAB_TOOLS' position = (0, 0) }\n"
                       "  { templateNames = ['Helmet'] tab = 'TAB_WEAPONS' position = (0, 0) }\n"
                       "  { templateNames = ['Spear'] tab = 'TAB_WEAPONS' position = (1, 0) }\n"
                       "  { templateNames = ['Shield'] tab = 'TAB_WEAPONS' position = (2, 0) }\n"
                       "  { templateNames = ['Arrow'] tab = 'TAB_WEAPONS' position = (3, 0) }\n"
                       "] }\n";

using ItemRef = kj::SharedPtr<PersistentEntityData>;

// The game's screen places: the inventory grid at (80, 170), the container grid at (90, 510),
// both of 64-unit cells; the head slot at (760, 284), 72 units.
kj::Vector2<float> inventoryCell(int32_t column, int32_t row)
{
    // The result is the middle of the cell, half of 64 being 32. inventoryCell(3, 2) gives x = 80
    // + 192 + 32 = 304 and y = 170 + 128 + 32 = 330.
    return {80.0f + 64.0f * float(column) + 32.0f, 170.0f + 64.0f * float(row) + 32.0f};
}
kj::Vector2<float> containerCell(int32_t column, int32_t row)
{
    // The same reckoning from the container's own corner: containerCell(4, 0) is (90 + 256 + 32,
    // 510 + 32) = (378, 542).
    return {90.0f + 64.0f * float(column) + 32.0f, 510.0f + 64.0f * float(row) + 32.0f};
}
// The middle of the head slot: 760 + 36 and 284 + 36.
const kj::Vector2<float> kHeadSlot{796.0f, 320.0f};
// A point over neither grid and over no slot: it lies left of the head slot's edge at 760 and
// above the bag's top at 170. A drop here moves nothing.
const kj::Vector2<float> kNowhere{740.0f, 130.0f};

// Items are compared by identity, not by content, so a copy of an item with equal fields would
// fail a test. The set drops order and folds repeats into one, so a test that also cares about the
// number checks count() beside it.
std::set<const PersistentEntityData*> pointers(const kj::Array<ItemRef>& items)
{
    std::set<const PersistentEntityData*> out;
    for (const ItemRef& item : items)
        out.insert(item.get());
    return out;
}

// Data makes one round trip: a test fills given, the screen fetches a copy into its own contents
// on opening, gestures change those contents, and closing hands them to back. Once the screen is
// open, changing given no longer reaches it, which is why some tests write to m().contents. The
// items themselves are shared, so a change to an item shows through the test's own reference too.
class InventoryScreenTest : public kjtest::MenuScreenTest {
protected:
    void SetUp() override
    {
        MenuScreenTest::SetUp();
        writeFiles(kjtest::gameMenuFile(), kConfig);
        config.hasFocus = true;
        given.level = 3;
        given.experienceForNextLevel = 100;
        given.health = 40.0f;
        given.maxHealth = 100.0f;
        given.stamina = 10.0f;
        given.maxStamina = 50.0f;
        given.money = 50;
        given.selectedTabName = "TAB_FOOD";
        // The assignment copies the arrays but not the items, which are shared pointers. That lets
        // the tests compare pointers after the screen has closed.
        callbacks.getInventoryContainers = [this](InventoryContents& c) {
            c = given;
            ++gets;
        };
        callbacks.setInventoryContainers = [this](InventoryContents& c) {
            back = c;
            ++sets;
        };
        // These three callbacks hand out plain pointers to the fixture's own members. The fixture
        // keeps the ownership, so the members must live as long as a screen that may use them.
        callbacks.getEntityFactory = [this](EntityFactory** f) { *f = inv.factory.get(); };
        callbacks.getQuestStorage = [this](QuestStorage** q) { *q = &quests; };
        callbacks.getDissolvedTemplateNameMap = [this](kj::Hash<kj::String, bool>** d) { *d = &dissolved; };
    }
    void TearDown() override
    {
        // Some tests end with the screen still open. Its callbacks hold this fixture, so the
        // states are let go here while the members still exist, and before the entity database is
        // shut down.
        context.stateManager->currentState = kj::SharedPtr<State>();
        context.stateManager->pendingState = kj::SharedPtr<State>();
        kj::EntityDatabase::shutdown();
    }

    void writeFiles(const std::string& menu, const std::string& inventory)
    {
        // The mounted archive is dropped after the write, so that the next reader opens the new
        // files and not those of an earlier call. SetUp has already written one set when a test
        // writes its own.
        dir.writeArchive({{"Menu/Menu.txt", menu}, {"Mods/Trevinor/Config/Inventory.txt", inventory}});
        unmountDataArchive();
    }

    // The defaults keep an item quiet: it counts as seen, so it raises no new-item mark, and a
    // price of 0 shows no gold icon. Tests that need a mark, a price or no name change the field
    // afterwards. The template name is what the configuration's entries are matched against.
    ItemRef item(const char* templateName, int32_t price = 0)
    {
        ItemRef made(new PersistentEntityData());
        made->templateName = templateName;
        made->name = templateName;
        made->itemPrice = price;
        made->itemIsAllowedInInventory = true;
        made->hasPlayerSeenThisInInventory = true;
        return made;
    }

    StateScreenInventory& openScreen()
    {
        // The plain pointer only observes. The state manager's shared pointers own the screen, so
        // it is valid until the state is left.
        screen = StateScreenInventory::create(context, callbacks);
        return open(screen);
    }
    // Usable only between openScreen and closeScreen, since it goes through the screen pointer.
    // Values needed after closing are read from back.
    StateScreenInventory::Impl& m() { return *screen->impl; }
    // Escape, then frames until the screen is gone.
    void closeScreen()
    {
        kj::InputEvent e = escape();
        context.getCurrentState()->handleInput(e, nullptr);
        afterLeaving();
        EXPECT_EQ(context.getCurrentState().get(), nullptr);
        // The screen has gone with its state, so the pointer is cleared rather than left dangling.
        // A test that opens several screens in a loop gets a new one from openScreen.
        screen = nullptr;
    }

    // Sends a single event to the current state and runs no frame, so the caller decides when the
    // screen gets to act on it. The position is cut to whole units, which changes nothing for the
    // cell and slot centres used here.
    void mouse(kj::MousePhase phase, kj::Vector2<float> at, kj::MouseButton button = kj::MouseButton::Left)
    {
        kj::InputEvent e;
        e.type = kj::kInputMouse;
        e.mouseButton = button;
        e.position = {int32_t(at.x), int32_t(at.y)};
        e.mousePhase = phase;
        context.getCurrentState()->handleInput(e, nullptr);
    }
    // Press at from, move to to, release there, a frame after each.
    void drag(kj::Vector2<float> from, kj::Vector2<float> to, kj::MouseButton button = kj::MouseButton::Left)
    {
        mouse(kj::MousePhase::Move, from);
        frame();
        mouse(kj::MousePhase::ButtonDown, from, button);
        frame();
        // A short first move of 12 units each way. From the middle of a 64-unit cell the edge is
        // 32 units off, so the pointer is still over the pressed item when the movement begins,
        // before it jumps to the target.
        mouse(kj::MousePhase::Move, {from.x + 12.0f, from.y + 12.0f});
        frame();
        mouse(kj::MousePhase::Move, to);
        frame();
        mouse(kj::MousePhase::ButtonUp, to, button);
        frame();
    }
    void rightClick(kj::Vector2<float> at)
    {
        // The pointer rests on the place for a frame first, so the item under it is known before
        // the button goes down. Press and release then arrive within one frame, unlike in drag.
        mouse(kj::MousePhase::Move, at);
        frame();
        mouse(kj::MousePhase::ButtonDown, at, kj::MouseButton::Right);
        mouse(kj::MousePhase::ButtonUp, at, kj::MouseButton::Right);
        frame();
    }
    std::vector<std::string> queuedSounds() const
    {
        std::vector<std::string> names;
        for (const kj::Gui::QueuedSound& s : screen->gui->queuedSounds())
            names.push_back(s.name.cStr());
        return names;
    }
    // Puts a HUD component that reports a gamepad into the world. The tests call it before
    // openScreen, so the screen starts out in pad use. The entity stays until TearDown shuts the
    // database down, so one call serves a whole test, even one that opens several screens.
    void useGamepad()
    {
        // The view is shared by the whole process and may be registered already. A negative index
        // means that it is not yet.
        if (shared::hudView.registrationIndex() < 0)
            kj::EntityDatabase::registerView(&shared::hudView);
        kj::Entity* entity = kj::EntityDatabase::getTransaction().createEntity(1, "Hud");
        auto* hud = new HUDComponent();
        hud->isUsingGamePad = true;
        // The new component passes to the entity through the owning pointer, so nothing here
        // deletes it.
        entity->addComponent(kj::AutoPtr<kj::ComponentBase>(hud));
        kj::EntityDatabase::getTransaction().commit();
    }
    // One half of a press: down, or up after down.
    void padPhase(kj::GamePadButton button, bool down)
    {
        // The base class is named because this class has a pad of its own, which hides the
        // inherited one that only builds the event.
        kj::InputEvent pressed = MenuScreenTest::pad(button);
        if (down) {
            context.getCurrentState()->handleInput(pressed, nullptr);
        } else {
            kj::InputEvent up = pressed;
            up.gamepadPhase = kj::kGamepadButtonReleased;
            // A release carries the press it belongs to as the second argument, while a press
            // carries null.
            context.getCurrentState()->handleInput(up, &pressed);
        }
        // A frame follows each half, so the screen sees the button as held in between and other
        // buttons can be pressed meanwhile. With pad() both halves arrive before a single frame.
        frame();
    }
    void pad(kj::GamePadButton button)
    {
        // A tap: down and up reach the screen before the next frame. Use padPhase where the time
        // between them matters.
        kj::InputEvent down = MenuScreenTest::pad(button);
        context.getCurrentState()->handleInput(down, nullptr);
        kj::InputEvent up = down;
        up.gamepadPhase = kj::kGamepadButtonReleased;
        context.getCurrentState()->handleInput(up, &down);
        frame();
    }

    kjtest::InventoryFixture inv;
    QuestStorage quests;
    kj::Hash<kj::String, bool> dissolved;
    ScreenWorldCallbacks callbacks;
    // What the world holds. The tests compare back with it after closing, so it must keep the
    // arrays that the screen was given.
    InventoryContents given;
    // The contents of the latest hand-back; an earlier one is overwritten.
    InventoryContents back;
    // Counts how often the screen took the contents. With sets it shows whether a hand-out was
    // answered by a hand-back or never happened.
    int gets = 0;
    int sets = 0;
    // Not owned, and null while no screen is open through openScreen and closeScreen.
    StateScreenInventory* screen = nullptr;
};

// ---- snapshot and write-back ----

TEST_F(InventoryScreenTest, OpeningAndClosingLeavesTheWorldAsItWasInEveryMode)
{
    // 0 stands for no container; the others are the container modes, run one by one. The world
    // must get back the same items whichever mode was open, as nothing is moved between opening
    // and closing.
    const int32_t modes[] = {0,
                             kContainerTrade,
                             kContainerRepair,
                             kContainerSteal,
                             kContainerBoil,
                             kContainerNamed,
                             kContainerLevitating,
                             kContainerLoot};
    for (int32_t mode : modes) {
        SCOPED_TRACE(mode);
        // Starts from empty contents, so that no item or equip operation of the previous mode is
        // carried over.
        given = InventoryContents();
        given.level = 2;
        given.experienceForNextLevel = 100;
        given.money = 31;
        given.health = 12.0f;
        given.maxHealth = 20.0f;
        given.containerFlags = mode;
        given.selectedTabName = "TAB_WEAPONS";
        given.playerItems = {item("Apple"), item("Apple"), item("Stone"), item("Arrow"), item("Helmet")};
        // A worn item is listed twice in the snapshot, among the player's items and in an equip
        // operation, and both refer to the same object. The ale below is shared with a quick slot
        // in the same way.
        const ItemRef helmet = given.playerItems[4];
        EquipOp& wear = given.equipOps.append(EquipOp());
        wear.slotName = "Head";
        wear.item = helmet;
        const ItemRef ale = item("Ale");
        given.playerItems.append(ale);
        given.quickEquipSlotItems = {ale, ItemRef(), ItemRef()};
        given.containerItems = {item("Spear", 8), item("Shield", 5)};
        given.equippedItems = {item("Mail")};

        openScreen();
        frame();
        closeScreen();

        // Neither counter is reset in this loop, so they must agree after each mode: a screen that
        // took the contents and kept them would leave sets behind.
        ASSERT_EQ(sets, gets);
        EXPECT_EQ(pointers(back.playerItems), pointers(given.playerItems));
        EXPECT_EQ(pointers(back.containerItems), pointers(given.containerItems));
        EXPECT_EQ(pointers(back.equippedItems), pointers(given.equippedItems));
        // The empty quick slots must come back as well, since a slot is known by its index. The
        // check stops the test before the indexing below could run past the end.
        ASSERT_EQ(back.quickEquipSlotItems.count(), 3);
        EXPECT_EQ(back.quickEquipSlotItems[0].get(), ale.get());
        EXPECT_FALSE(back.quickEquipSlotItems[1]);
        bool headWorn = false;
        // The test looks for the operation by slot name and item, because the number and order of
        // the operations handed back are not part of what it demands.
        for (const EquipOp& op : back.equipOps)
            headWorn = headWorn || (op.slotName == "Head" && op.item.get() == helmet.get());
        EXPECT_TRUE(headWorn);
        EXPECT_EQ(back.money, 31);
        EXPECT_EQ(back.health, 12.0f);
        EXPECT_EQ(back.level, 2);
        EXPECT_TRUE(back.dissolvedItems.isEmpty());
        EXPECT_EQ(back.selectedTabName, "TAB_WEAPONS");
    }
}

TEST_F(InventoryScreenTest, TheScreenLaysTheSnapshotOutBySlotsTabsAndMode)
{
    given.playerItems = {item("Apple"), item("Ale"), item("Stone"), item("Helmet")};
    given.containerFlags = kContainerTrade;
    given.containerLabel = "TRADE WITH Berta";
    given.containerItems = {item("Shield", 5), item("Spear", 8), item("Spear", 8)};
    EquipOp& wear = given.equipOps.append(EquipOp());
    wear.slotName = "Head";
    wear.item = given.playerItems[3];
    // The stat sums: armour of the worn slots, damage of all but the quick slots.
    given.damage = 5.0f;
    given.playerItems[3]->armor = 10.0f;
    given.playerItems[3]->armorDamageTaken = 4.0f;
    given.playerItems[3]->itemDamageByPlayer = 2.4f;
    given.playerItems[3]->itemDamageBaseChange = 0.3f;
    // The quick slot's item has large values on purpose: if it were counted, the labels would read
    // 56 for armour and 108 for damage (107.7 rounded) in place of 6 and 8.
    const ItemRef quick = item("Arrow");
    quick->armor = 50.0f;
    quick->itemDamageByPlayer = 100.0f;
    given.quickEquipSlotItems = {quick};
    openScreen();

    EXPECT_EQ(m().slotButton("EQUIPMENT_SLOT_HEAD").item, given.playerItems[3].get());
    ASSERT_EQ(m().slotButton("QUICK_EQUIP_SLOT_1").item, quick.get());
    for (const char* pad : {"KEYBOARD_MOUSE", "GAMEPAD"}) {
        EXPECT_EQ(m().label((std::string(pad) + "_PLAYER_ARMOR_NUMBER").c_str()).text, "6") << "10 - 4, the quick slot's none";
        EXPECT_EQ(m().label((std::string(pad) + "_PLAYER_DAMAGE_NUMBER").c_str()).text, "8") << "5 + 2.4 + 0.3, rounded";
    }
    // The snapshot opens on the food tab, so cells 0 and 1 are the apple's and the ale's places.
    // The stone and the helmet belong to other tabs.
    kj::GuiIconGrid& bag = m().iconGrid("INVENTORY");
    EXPECT_EQ(bag.cells[0].items.count(), 1) << "the apple at (0, 0) of the food tab";
    EXPECT_EQ(bag.cells[0].items[0]->templateName, "Apple");
    EXPECT_EQ(bag.cells[1].items[0]->templateName, "Ale");
    EXPECT_EQ(m().focusedGrid, &m().iconGrid("CONTAINER")) << "an open container takes the pad's focus";
    EXPECT_EQ(m().label("KEYBOARD_MOUSE_CONTAINER_TEXT").text, "TRADE WITH Berta");
    kj::GuiIconGrid& chest = m().iconGrid("CONTAINER");
    // Three items make two cells, as the spears are alike in template and price. The container has
    // no fixed places, unlike the bag, where the configuration decides the cell.
    ASSERT_EQ(chest.cells.count(), 2) << "the two spears share a cell";
    // find gives null when no such button exists, so it is tested before it is followed to the
    // button.
    EXPECT_TRUE(m().tabButtons.find(kj::String("TAB_FOOD")) && (*m().tabButtons.find(kj::String("TAB_FOOD")))->isSelected);
    EXPECT_EQ(m().label("KEYBOARD_MOUSE_PLAYER_HEALTH_NUMBER").text, "40/100");
    EXPECT_EQ(m().label("KEYBOARD_MOUSE_PLAYER_LEVEL_NUMBER").text, "3");
    EXPECT_EQ(m().label("KEYBOARD_MOUSE_PLAYER_LEVEL_ROOTHALL_RANK").text, "The Vagari");
    EXPECT_EQ(m().label("PLAYER_MONEY_TEXT").text, "50");
    // The ops are summed over all layers. The bound is deliberately loose: it proves that the
    // widgets were queued, not how many there are, so a small change to the menu does not break
    // it.
    int32_t ops = 0;
    for (const auto& layer : screen->gui->impl().layers)
        ops += layer.count();
    EXPECT_GT(ops, 100) << "the frame's widgets are queued for the draw";
}

// ---- drag and drop ----

TEST_F(InventoryScreenTest, BuyingFromATraderTakesTheMoney)
{
    given.containerFlags = kContainerTrade;
    given.containerItems = {item("Apple", 7)};
    openScreen();
    // The target is just some cell of the bag, not the apple's own place at (0, 0). A drop
    // anywhere on the grid is to count as buying. The full price is paid: 50 - 7 = 43.
    drag(containerCell(0, 0), inventoryCell(3, 2));
    EXPECT_EQ(m().contents.money, 43);
    EXPECT_TRUE(m().iconGrid("CONTAINER").cells.isEmpty());
    closeScreen();
    EXPECT_EQ(back.money, 43);
    // The container's item is now the player's, and it is the same object, not a new one of the
    // same kind.
    EXPECT_EQ(pointers(back.playerItems), pointers(given.containerItems));
    EXPECT_TRUE(back.containerItems.isEmpty());
}

TEST_F(InventoryScreenTest, SellingPaysSixTenthsAndATraderCannotBeRobbed)
{
    given.containerFlags = kContainerTrade;
    // With 5 coins the ale at 9 is out of reach at first. The sale brings 6, making 11, and buying
    // the ale at its full price leaves 2, so the order of the two drags matters.
    given.money = 5;
    given.playerItems = {item("Apple", 10)};
    given.containerItems = {item("Ale", 9)};
    openScreen();
    // Dropped in column 4, the apple still goes to its sorted place, column 0, and pushes the ale
    // to column 1. The next drag therefore starts at column 1.
    drag(inventoryCell(0, 0), containerCell(4, 0));
    EXPECT_EQ(m().contents.money, 11) << "10 x 0.6";
    EXPECT_EQ(m().iconGrid("CONTAINER").cells[1].items[0]->templateName, "Ale") << "sorted after the apple";
    drag(containerCell(1, 0), inventoryCell(5, 3));
    EXPECT_EQ(m().contents.money, 2);
    closeScreen();
    EXPECT_EQ(back.playerItems.count(), 1);
    EXPECT_EQ(back.playerItems[0]->templateName, "Ale");
}

TEST_F(InventoryScreenTest, StealingCountsEachTheftAndACaughtThiefLeaves)
{
    given.containerFlags = kContainerSteal;
    // A chance of 1 makes the first theft succeed and the 0 set later makes the second fail, so
    // the test does not depend on luck.
    given.stealingChance = 1.0f;
    given.containerItems = {item("Apple", 3), item("Stone", 3)};
    openScreen();
    EXPECT_EQ(m().label("PLAYER_STEALING_CHANCE_TEXT").text, "Steal (chance 100%)");
    drag(containerCell(0, 0), inventoryCell(6, 1));
    EXPECT_EQ(m().contents.stealState, 1);
    // The chance is changed in the screen's own contents, as given was copied on opening.
    m().contents.stealingChance = 0.0f;
    // The same cell as before: with the apple gone, the stone has moved up to column 0.
    drag(containerCell(0, 0), inventoryCell(6, 1));
    // Read before the frames that close the screen, for m() cannot be used after them. What
    // follows is checked on back.
    EXPECT_TRUE(m().contents.wasCaughtStealing);
    afterLeaving();
    EXPECT_EQ(context.getCurrentState().get(), nullptr) << "caught: the screen closes";
    EXPECT_TRUE(back.wasCaughtStealing);
    // One item on each side: the apple stolen first stays with the thief, and the stone he was
    // caught with stays in the container.
    EXPECT_EQ(back.playerItems.count(), 1);
    EXPECT_EQ(back.containerItems.count(), 1);
}

TEST_F(InventoryScreenTest, RepairingChargesAndLeavesTheItemWithThePlayer)
{
    given.containerFlags = kContainerRepair;
    given.selectedTabName = "TAB_WEAPONS";
    const ItemRef helmet = item("Helmet", 20);
    // Half the armour is gone, 5 of 10. Dropping the helmet on the repairer's grid restores it and
    // costs 10 of the 50 coins, but the helmet does not change hands.
    helmet->armor = 10.0f;
    helmet->armorDamageTaken = 5.0f;
    given.playerItems = {helmet};
    // The repairer's own stone is never shown, yet it must come back on closing or the world would
    // lose it.
    given.containerItems = {item("Stone")};
    openScreen();
    EXPECT_TRUE(m().iconGrid("CONTAINER").cells.isEmpty()) << "a repairer shows nothing of his own";
    drag(inventoryCell(0, 0), containerCell(2, 0));
    EXPECT_EQ(helmet->armorDamageTaken, 0.0f);
    EXPECT_EQ(m().contents.money, 40);
    closeScreen();
    EXPECT_EQ(pointers(back.playerItems), pointers(given.playerItems));
    EXPECT_EQ(pointers(back.containerItems), pointers(given.containerItems)) << "passed through";
}

TEST_F(InventoryScreenTest, DraggingOntoASlotEquipsAndTheSinkCancels)
{
    given.selectedTabName = "TAB_WEAPONS";
    const ItemRef helmet = item("Helmet");
    const ItemRef shield = item("Shield");
    given.playerItems = {helmet, shield};
    context.audio = nullptr; // the queued sounds stay to be read
    openScreen();
    drag(inventoryCell(0, 0), kHeadSlot);
    EXPECT_EQ(m().slotButton("EQUIPMENT_SLOT_HEAD").item, helmet.get());

    // The shield is taken from its cell in column 2 and let go over no slot. The drag has to end
    // there, with the shield still in its cell.
    drag(inventoryCell(2, 0), kNowhere);
    EXPECT_EQ(m().dragOp, nullptr) << "dropped on the sink";
    EXPECT_NE(std::find(queuedSounds().begin(), queuedSounds().end(), "DumpClick"), queuedSounds().end());
    EXPECT_EQ(m().iconGrid("INVENTORY").cells[2].items.count(), 1) << "nothing moved";

    // The head slot is already filled, so the check also shows that a refused item does not push
    // out the one worn.
    drag(inventoryCell(2, 0), kHeadSlot);
    EXPECT_EQ(m().slotButton("EQUIPMENT_SLOT_HEAD").item, helmet.get()) << "a shield is no helmet";
    closeScreen();
    ASSERT_EQ(pointers(back.playerItems), pointers(given.playerItems));
    bool worn = false;
    for (const EquipOp& op : back.equipOps)
        worn = worn || (op.slotName == "Head" && op.item.get() == helmet.get());
    EXPECT_TRUE(worn);
}

// An item whose template gives it no name (the reeve's spear had none) is equipped all the
// same: it used to go back into the bag when the screen closed, the slot left empty.
TEST_F(InventoryScreenTest, AnItemWithoutANameDraggedOntoASlotIsWornAfterTheScreenCloses)
{
    given.selectedTabName = "TAB_WEAPONS";
    const ItemRef helmet = item("Helmet");
    // Only the display name is cleared. The template name stays, so the configuration still finds
    // the helmet's cell.
    helmet->name = kj::String();
    given.playerItems = {helmet};
    openScreen();
    drag(inventoryCell(0, 0), kHeadSlot);
    EXPECT_EQ(m().slotButton("EQUIPMENT_SLOT_HEAD").item, helmet.get());
    closeScreen();
    ASSERT_EQ(pointers(back.playerItems), pointers(given.playerItems)) << "handed back once";
    // Two counts, because an operation with the helmet is not enough: a second one for the same
    // slot with no item would empty it again.
    int worn = 0, emptied = 0;
    for (const EquipOp& op : back.equipOps)
        if (op.slotName == "Head") {
            worn += op.item.get() == helmet.get();
            emptied += !op.item;
        }
    EXPECT_EQ(worn, 1);
    EXPECT_EQ(emptied, 0) << "the head slot is not emptied";
}

// A worn spear is drawn as itself once, in the weapon slot; its cell in the bag and the shield
// slot it takes up show its picture greyed, as places that stand for it, not as a second spear.
TEST_F(InventoryScreenTest, AWornSpearIsDrawnInItsSlotAndGreyedWhereItStandsIn)
{
    given.selectedTabName = "TAB_WEAPONS";
    const ItemRef spear = item("Spear");
    given.playerItems = {spear};
    openScreen();
    // The middle of the weapon slot, whose left edge is at 760: 760 + 36 = 796.
    drag(inventoryCell(1, 0), {796.0f, 236.0f});
    ASSERT_EQ(m().slotButton("EQUIPMENT_SLOT_WEAPON_R").item, spear.get());
    EXPECT_TRUE(m().iconGrid("INVENTORY").cells[1].items.isEmpty()) << "out of the bag";
    frame();
    kjtest::RecordingCanvas canvas;
    screen->gui->draw(canvas, false);
    // The expected colours are read from the slot's own theme, so a change of theme in the menu
    // does not break the test.
    const kj::RGBA held = m().slotButton("EQUIPMENT_SLOT_WEAPON_R").theme.colorDefault;
    const kj::RGBA greyed = m().slotButton("EQUIPMENT_SLOT_WEAPON_R").theme.colorDisabled;
    std::vector<std::pair<float, kj::RGBA>> spears; // left edge, colour
    // Draw calls are picked by the picture's file name, so a spear drawn in a place nobody expects
    // is counted too and fails the size check.
    for (const kjtest::RecordingCanvas::Call& call : canvas.calls)
        if (call.kind == kjtest::RecordingCanvas::Call::Image && call.name.find("Spear.png") != std::string::npos)
            spears.emplace_back(call.rect.x, call.color);
    // Stops the test on a wrong number, since the loop below reads three entries.
    ASSERT_EQ(spears.size(), 3u);
    // Sorted from left to right, so the order in which the widgets happen to be drawn does not
    // matter. The cell's edge is 80 + 64 = 144.
    std::sort(spears.begin(), spears.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const float lefts[] = {144.0f, 760.0f, 928.0f}; // its cell, the weapon slot, the shield slot
    const kj::RGBA colours[] = {greyed, held, greyed};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(spears[i].first, lefts[i], 1.0f) << i;
        EXPECT_EQ(spears[i].second.a, colours[i].a) << i;
        EXPECT_EQ(spears[i].second.r, colours[i].r) << i;
    }
}

TEST_F(InventoryScreenTest, DraggingAnAppleOntoThePlayerEatsIt)
{
    const ItemRef apple = item("Apple");
    given.playerItems = {apple, item("Stone")};
    openScreen();
    // The apple is eaten by a right click on its cell; nothing is dragged.
    rightClick(inventoryCell(0, 0));
    frame();
    EXPECT_EQ(m().contents.health, 90.0f) << "40 + 100 x 0.5";
    // A quarter of the maximum: 10 + 50 x 0.25 = 22.5. Both this and 90 are exact as floats, so
    // plain equality holds.
    EXPECT_EQ(m().contents.stamina, 22.5f);
    EXPECT_TRUE(m().iconGrid("INVENTORY").cells[0].items.isEmpty());
    closeScreen();
    // An eaten item leaves the player's list but is not just dropped: it is handed back as
    // dissolved, the same object, so the world can remove it.
    ASSERT_EQ(back.dissolvedItems.count(), 1);
    EXPECT_EQ(back.dissolvedItems[0].get(), apple.get());
    EXPECT_EQ(back.playerItems.count(), 1) << "the stone only";
    EXPECT_EQ(back.health, 90.0f);
}

// ---- tabs and marks ----

TEST_F(InventoryScreenTest, TabsKeepEveryItemAndMarksClearOnceSeen)
{
    const ItemRef helmet = item("Helmet");
    // The one unseen item, in a tab that is not the one opened, so its mark first shows on the
    // tab's button.
    helmet->hasPlayerSeenThisInInventory = false;
    given.playerItems = {item("Apple"), item("Ale"), item("Stone"), helmet};
    openScreen();
    kj::GuiButtonRect* weapons = *m().tabButtons.find(kj::String("TAB_WEAPONS"));
    kj::GuiButtonRect* food = *m().tabButtons.find(kj::String("TAB_FOOD"));
    EXPECT_EQ(weapons->markImage, StateScreenInventory::kNewItemMark);
    EXPECT_TRUE(food->markImage.isEmpty());

    // Opening the tab moves the mark from the button to the item's cell. The item itself counts as
    // unseen until the tab is left.
    m().selectItemTab("TAB_WEAPONS", false);
    EXPECT_TRUE(weapons->markImage.isEmpty());
    EXPECT_EQ(m().iconGrid("INVENTORY").cells[0].markImage, StateScreenInventory::kNewItemMark);
    EXPECT_FALSE(helmet->hasPlayerSeenThisInInventory) << "seen when the tab is left";
    m().selectItemTab("TAB_TOOLS", false);
    EXPECT_TRUE(helmet->hasPlayerSeenThisInInventory);
    m().selectItemTab("TAB_FOOD", false);
    EXPECT_EQ(m().iconGrid("INVENTORY").cells[0].items[0]->templateName, "Apple");
    EXPECT_EQ(m().iconGrid("INVENTORY").cells[1].items[0]->templateName, "Ale");
    // Choosing an unknown tab while the screen is open shows nothing, whereas opening the screen
    // with one falls back to the default tab. The cells still hold their items and are only
    // hidden, so the hand-back after closing from here is complete.
    m().selectItemTab("TAB_NOTHING", false);
    for (const kj::GuiIconGridItem& cell : m().iconGrid("INVENTORY").cells)
        EXPECT_TRUE(cell.isHidden) << "a tab nothing uses looks empty";
    closeScreen();
    EXPECT_EQ(pointers(back.playerItems), pointers(given.playerItems));
}

TEST_F(InventoryScreenTest, ReachingTheNextLevelClosesTheScreenButNoLevelToReachDoesNot)
{
    given.experience = 0;
    // With both values 0, a plain test for experience having reached the limit would be true at
    // once. A limit of 0 has to mean that there is no next level, and the ten frames give the
    // screen time to close if it did not.
    given.experienceForNextLevel = 0; // a player without a level-up record
    openScreen();
    for (int i = 0; i < 10; ++i)
        frame();
    EXPECT_EQ(context.getCurrentState().get(), screen);
    // Set on the open screen, now with a real limit that is exactly reached: 100 of 100 is enough.
    m().contents.experience = 100;
    m().contents.experienceForNextLevel = 100;
    EXPECT_EQ(afterLeaving(), nullptr) << "at the next level the player goes back to the world";
    screen = nullptr;
}

// No tab, or a tab no button has (a trader's "Food" for "TAB_FOOD"), opens the default tab with
// its button chosen, not an empty grid under no tab.
TEST_F(InventoryScreenTest, AnEmptyOrUnknownTabShowsTheDefaultTab)
{
    for (const char* name : {"", "Food"}) {
        SCOPED_TRACE(name);
        given.selectedTabName = name;
        openScreen();
        EXPECT_EQ(m().contents.selectedTabName, StateScreenInventory::kDefaultTab);
        kj::GuiButtonRect* const* button = m().tabButtons.find(kj::String(StateScreenInventory::kDefaultTab));
        // The button must exist before it is followed, or the next line would read through null.
        ASSERT_TRUE(button);
        EXPECT_TRUE((*button)->isSelected);
        closeScreen();
    }
}

// ---- the description panel ----

TEST_F(InventoryScreenTest, ThePanelDescribesTheItemAfterARest)
{
    const ItemRef helmet = item("Helmet", 10);
    helmet->armor = 10.0f;
    // Leaves 2 of 10 armour, low enough for the line about critical condition as well as the 2/10.
    // The required level of 5 is above the player's 3.
    helmet->armorDamageTaken = 8.0f;
    helmet->itemRequiredLevel = 5;
    helmet->hasDescription = true;
    helmet->description = "Dented.";
    given.selectedTabName = "TAB_WEAPONS";
    given.playerItems = {helmet, item("Apple")};
    openScreen();
    // One frame after the move the panel must still be hidden, and eight frames later it must be
    // up. The delay has to end between the two, so a change to it may need other frame counts.
    mouse(kj::MousePhase::Move, inventoryCell(0, 0));
    frame();
    ItemDescriptionPanel& panel = m().descriptionPanel;
    EXPECT_TRUE(panel.detailsRectangle->isHidden) << "not before the delay";
    for (int i = 0; i < 8; ++i)
        frame();
    EXPECT_FALSE(panel.detailsRectangle->isHidden);
    EXPECT_EQ(panel.nameLabel->text, "Helmet");
    EXPECT_EQ(panel.priceLabel->text, "10");
    EXPECT_EQ(panel.descriptionLabel->text, "Dented.\n");
    EXPECT_EQ(panel.requiredLevelLabel->text, "REQUIRES LEVEL: 5\n");
    EXPECT_EQ(panel.attributeLabel->text, "Armor: 2/10\nCritical Condition!\n");
    EXPECT_TRUE(panel.hintLabels[0]->text.isEmpty()) << "no mouse hint for a helmet";

    // Placement: downwards from the point in the upper half, upwards in the lower half, kept
    // inside the screen (the panel is 270 wide).
    const kj::Vector2<float> nameOffset =
        m().label("ITEM_NAME_TEXT").positionEnd - m().image("PLAYER_ITEMS_DETAILS_RECTANGLE").positionEnd;
    // The third place tests the right edge: from x = 1200 a panel 270 wide would reach 1470, so it
    // is moved back to 1010, where 1010 + 270 = 1280. The second grows upwards, so its top is 600
    // less the panel's height.
    const struct {
        kj::Vector2<float> at;
        bool upwards;
        float x;
    } places[] = {{{112.0f, 202.0f}, false, 112.0f}, {{400.0f, 600.0f}, true, 400.0f}, {{1200.0f, 100.0f}, false, 1010.0f}};
    for (const auto& place : places) {
        // The panel is updated directly with a made-up frame, which leaves out the pointer and the
        // delay and allows any point on the screen.
        ItemDescriptionPanel::Frame at;
        at.gui = screen->gui.get();
        at.item = helmet.get();
        at.position = place.at;
        at.playerLevel = 3;
        panel.update(at);
        // Read after the update, because the height follows from the text shown and the upward
        // placement depends on it.
        const float height = panel.detailsRectangle->drawnHeight;
        ASSERT_GT(height, 0.0f);
        const kj::Vector2<float> corner{place.x, place.upwards ? place.at.y - height : place.at.y};
        ASSERT_TRUE(panel.detailsRectangle->positionOverride.hasValue());
        EXPECT_EQ(*panel.detailsRectangle->positionOverride, corner) << place.at.x << ", " << place.at.y;
        EXPECT_EQ(*panel.detailsTopBar->positionOverride, corner);
        // The parts must keep their distances from the background: the name moves by the same
        // offset it has in the menu's description.
        EXPECT_EQ(*panel.nameLabel->positionOverride, corner + nameOffset);
    }

    m().selectItemTab("TAB_FOOD", false);
    // The same point on the screen as for the helmet, but with the food tab open the apple's cell
    // lies there. The panel has to follow the item, not the place.
    mouse(kj::MousePhase::Move, inventoryCell(0, 0));
    for (int i = 0; i < 8; ++i)
        frame();
    EXPECT_EQ(panel.nameLabel->text, "Apple");
    EXPECT_EQ(panel.attributeLabel->text, "Healing: 50%\nStamina: 25%\n");
    EXPECT_EQ(panel.hintLabels[0]->text, "Eat/Drink");
    EXPECT_EQ(panel.hintIcons[0]->image, "Mods/Trevinor/Textures/MouseIcon-RightClick-NoCompression");
    EXPECT_TRUE(panel.goldIcon->isHidden) << "no price";
}

// The player's own item shows one price wherever it lies: its worth outside a trade, what the
// trader pays while trading, in the bag and in a slot alike (a worn spear showed 24 where it
// had shown 40 in the bag).
TEST_F(InventoryScreenTest, ThePlayersItemShowsOnePriceInTheBagAndInASlot)
{
    // A trader pays six tenths, so 40 x 0.6 = 24 while trading, against the full 40 with no
    // container.
    const struct {
        int32_t mode;
        const char* price;
    } cases[] = {{0, "40"}, {kContainerTrade, "24"}};
    for (const auto& c : cases) {
        given = InventoryContents();
        given.level = 3;
        given.selectedTabName = "TAB_WEAPONS";
        given.containerFlags = c.mode;
        // Two equal helmets, one worn and one left in the bag, let a single screen show both
        // places.
        given.playerItems = {item("Helmet", 40), item("Helmet", 40)};
        EquipOp& wear = given.equipOps.append(EquipOp());
        wear.slotName = "Head";
        wear.item = given.playerItems[1];
        openScreen();
        ItemDescriptionPanel& panel = m().descriptionPanel;
        for (const kj::Vector2<float>& at : {inventoryCell(0, 0), kHeadSlot}) {
            mouse(kj::MousePhase::Move, at);
            // Ten frames are enough for the panel's delay to pass at each place.
            for (int i = 0; i < 10; ++i)
                frame();
            EXPECT_FALSE(panel.detailsRectangle->isHidden) << c.mode;
            // The label's text is made a std::string so that the characters are compared and not
            // the addresses.
            EXPECT_EQ(std::string(panel.priceLabel->text.cStr()), c.price) << "mode " << c.mode << " at " << at.x << ", " << at.y;
        }
        closeScreen();
    }
}

// ---- the pad ----

TEST_F(InventoryScreenTest, ThePadMovesItemsBetweenTheGridsAndTheTabs)
{
    given.containerFlags = kContainerLoot;
    given.containerItems = {item("Ale")};
    given.playerItems = {item("Apple")};
    // Called before the screen opens, so that the pad's focus is already set when it is first
    // checked.
    useGamepad();
    openScreen();
    kj::GuiIconGrid& chest = m().iconGrid("CONTAINER");
    kj::GuiIconGrid& bag = m().iconGrid("INVENTORY");
    ASSERT_EQ(m().focusedGrid, &chest);
    EXPECT_EQ(chest.cursorRow, 0);
    EXPECT_EQ(chest.cursorColumn, 0);
    // A uses an item in the bag, but the ale is not yet the player's, so nothing may happen here.
    // B then takes it over.
    pad(kj::GamePadButton::A);
    EXPECT_EQ(chest.cells.count(), 1) << "no eating from the container";
    pad(kj::GamePadButton::B);
    frame();
    EXPECT_TRUE(chest.cells.isEmpty());
    EXPECT_EQ(m().focusedGrid, &bag) << "an empty container hands the focus back";
    // The ale goes to its configured cell at (1, 0) although the pad names no target.
    EXPECT_EQ(bag.cells[1].items.count(), 1) << "the ale in its cell";

    pad(kj::GamePadButton::RightShoulder);
    EXPECT_EQ(m().contents.selectedTabName, "TAB_MONEY") << "the tab right of the food tab";
    pad(kj::GamePadButton::LeftShoulder);
    EXPECT_EQ(m().contents.selectedTabName, "TAB_FOOD");
    closeScreen();
    EXPECT_EQ(back.playerItems.count(), 2);
    EXPECT_TRUE(back.containerItems.isEmpty());
}

// The drag sink names no slots; it is no place to equip into, so an item that fits one slot is
// equipped by X alone and one that fits several waits for a direction.
TEST_F(InventoryScreenTest, ThePadEquipsByXAloneOrByXAndADirection)
{
    const struct {
        const char* item;
        const char* slot;
        bool held; // X held and a direction pressed, else X pressed alone
        const char* hint;
    } cases[] = {
        {"Helmet", "EQUIPMENT_SLOT_HEAD", false, "Equip"},
        {"Spear", "EQUIPMENT_SLOT_WEAPON_R", true, "+        Equip"},
    };
    useGamepad();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        given.selectedTabName = "TAB_WEAPONS";
        const ItemRef worn = item(c.item);
        given.playerItems = {worn};
        openScreen();
        kj::GuiIconGrid& bag = m().iconGrid("INVENTORY");
        ASSERT_EQ(m().focusedGrid, &bag);
        // The cursor starts at the helmet's column, so only the spear needs a step to the right.
        // The loop asks the grid itself and does not rely on one press being one column.
        while (bag.cursorColumn < (std::string(c.item) == "Spear" ? 1 : 0))
            pad(kj::GamePadButton::DirPadRight);
        // Gives the description panel time to appear, as the hints are part of it.
        for (int i = 0; i < 10; ++i)
            frame();
        ASSERT_EQ(m().hoveredItem, worn.get());
        // The hint may be in any of the labels, depending on which hints the item has, so all are
        // searched.
        bool hinted = false;
        for (const kj::GuiLabelRect* label : m().descriptionPanel.hintLabels)
            hinted = hinted || label->text == c.hint;
        EXPECT_TRUE(hinted) << "the pad hint reads \"" << c.hint << "\"";
        EXPECT_EQ(m().descriptionPanel.hintIcons[0]->image, "ControllerButton-X");
        EXPECT_EQ(m().descriptionPanel.hintExtraIcon->isHidden, !c.held) << "the direction's sign with the +";
        ASSERT_NE(m().dragSink, nullptr);
        EXPECT_NE(m().dragSink->state, kj::GuiSlotButton::CanTake) << "the sink is no slot for it";
        EXPECT_EQ(m().slotButton(c.slot).state, kj::GuiSlotButton::CanTake);
        if (c.held) {
            // X goes down and stays down over the direction press; the release comes last. The
            // check in between shows that X alone does not choose among several slots.
            padPhase(kj::GamePadButton::X, true);
            EXPECT_EQ(m().slotButton(c.slot).item, nullptr) << "nothing yet: X waits for a direction";
            pad(kj::GamePadButton::DirPadLeft);
            padPhase(kj::GamePadButton::X, false);
        } else {
            pad(kj::GamePadButton::X);
        }
        frame();
        EXPECT_EQ(m().slotButton(c.slot).item, worn.get());
        // The sink also takes part in the slot handling, so the test makes sure that the item did
        // not end up there.
        EXPECT_EQ(m().dragSink->item, nullptr);
        closeScreen();
        EXPECT_EQ(pointers(back.playerItems), pointers(given.playerItems));
    }
}

// ---- faults ----

// No cell of the player's grid takes the mail: buying or stealing it is refused, by pointer and by
// pad, and the money, the theft count and the item stay as they were.
TEST_F(InventoryScreenTest, AnItemNoCellTakesIsNeitherBoughtNorStolen)
{
    const struct {
        int32_t mode;
        bool byPad;
    } cases[] = {{kContainerTrade, false}, {kContainerSteal, false}, {kContainerTrade, true}, {kContainerSteal, true}};
    bool onPad = false; // the pointer cases first: the pad, once in use, stays
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.byPad ? " by pad" : " by pointer"));
        given.containerFlags = c.mode;
        // A certain theft, so a refusal cannot come from being caught, only from the lack of a
        // cell. The 50 coins likewise cover the price of 7.
        given.stealingChance = 1.0f;
        given.money = 50;
        const ItemRef mail = item("Mail", 7);
        given.containerItems = {mail};
        given.playerItems = {};
        // The HUD entity is made once and outlives the screens of the loop, so a second call would
        // create it again.
        if (c.byPad && !onPad)
            useGamepad(), onPad = true;
        openScreen();
        ASSERT_EQ(m().iconGrid("CONTAINER").cells.count(), 1);
        if (c.byPad) {
            ASSERT_EQ(m().focusedGrid, &m().iconGrid("CONTAINER"));
            pad(kj::GamePadButton::B);
        } else {
            drag(containerCell(0, 0), inventoryCell(3, 2));
        }
        frame();
        EXPECT_EQ(m().dragOp, nullptr) << "the drag ends";
        EXPECT_EQ(m().contents.money, 50);
        EXPECT_EQ(m().contents.stealState, 0);
        // The item must still be in the container while the screen is open, not merely come back
        // on closing.
        EXPECT_EQ(m().iconGrid("CONTAINER").cells.count(), 1) << "the mail stays with its owner";
        closeScreen();
        EXPECT_EQ(back.money, 50);
        EXPECT_EQ(back.stealState, 0);
        EXPECT_TRUE(back.playerItems.isEmpty());
        EXPECT_EQ(pointers(back.containerItems), pointers(given.containerItems));
    }
}

TEST_F(InventoryScreenTest, AnUnreadableConfigurationKeepsTheScreenShut)
{
    // The empty name stands for an archive without the configuration, the other text for one with
    // a list that is never closed.
    for (const char* file : {"", "InventoryConfig { entries = [ { templateNames = [ } ] }"}) {
        SCOPED_TRACE(file);
        if (*file)
            writeFiles(kjtest::gameMenuFile(), file);
        else
            dir.writeArchive({{"Menu/Menu.txt", kjtest::gameMenuFile()}}), unmountDataArchive();
        gets = sets = 0;
        kjtest::StderrCapture capture;
        // The steps of opening are done one by one here, since the screen is expected not to open
        // and there would be nothing for openScreen to return.
        context.setNextState(StateScreenInventory::create(context, callbacks));
        context.applyPendingState();
        const std::string log = capture.take();
        EXPECT_EQ(context.getCurrentState().get(), nullptr);
        // The configuration has to be read before the world is asked for its contents. In that
        // order a failure leaves nothing to give back.
        EXPECT_EQ(gets, 0) << "the world keeps its items";
        EXPECT_NE(log.find("Inventory.txt"), std::string::npos) << log;
        // Lets go of the refused screen, so the next turn of the loop starts with no state
        // waiting.
        context.stateManager->pendingState = kj::SharedPtr<State>();
    }
}

TEST_F(InventoryScreenTest, EveryItemGoesBackOnceWhereverTheScreenPutIt)
{
    // Two patterns take the apple, an entry of no tab the mail, nothing the nut; the hidden slot
    // holds the spear.
    const std::string config = std::string(kConfig).replace(std::string(kConfig).rfind("]"), 1,
                                                            "  { templateNames = ['App*'] tab = 'TAB_FOOD' position = (2, 0) }\n"
                                                            "  { templateNames = ['Mail'] tab = '' position = (5, 0) }\n]");
    std::string menu = kjtest::gameMenuFile();
    // The text must match the menu exactly. If the menu's wording changes, find fails and replace
    // throws, so the test stops instead of running without the hidden slot.
    const std::string weapon = "\"EQUIPMENT_SLOT_WEAPON_R\" : { theme = \"Small\"";
    menu.replace(menu.find(weapon), weapon.size(), weapon + " hidden = true");
    writeFiles(menu, config);
    const ItemRef spear = item("Spear");
    given.playerItems = {item("Apple"), item("Mail"), spear, item("WiseNut")};
    EquipOp& hold = given.equipOps.append(EquipOp());
    hold.slotName = "Weapon_R";
    hold.item = spear;
    openScreen();
    // Hidden cells are counted too. Both 'Apple' and 'App*' match the one apple, so a screen that
    // filled each matching cell would give 2.
    int32_t apples = 0;
    for (const kj::GuiIconGridItem& cell : m().iconGrid("INVENTORY").cells)
        for (const PersistentEntityData* held : cell.items)
            apples += held->templateName == "Apple";
    EXPECT_EQ(apples, 1) << "one cell per item";
    // Leaves the food tab and returns, because a change of tab is where an item in a cell of no
    // tab could get lost.
    m().selectItemTab("TAB_WEAPONS", false);
    m().selectItemTab("TAB_FOOD", false);
    bool mailKept = false;
    for (const kj::GuiIconGridItem& cell : m().iconGrid("INVENTORY").cells)
        mailKept = mailKept || (cell.isHidden && cell.items.count() == 1 && cell.items[0]->templateName == "Mail");
    EXPECT_TRUE(mailKept) << "a cell of no tab stays, hidden";
    closeScreen();
    // The count and the set are needed together: four entries that make up the same set of four
    // items mean that each came back exactly once.
    EXPECT_EQ(back.playerItems.count(), 4);
    EXPECT_EQ(pointers(back.playerItems), pointers(given.playerItems));
    bool held = false;
    for (const EquipOp& op : back.equipOps)
        held = held || (op.slotName == "Weapon_R" && op.item.get() == spear.get());
    EXPECT_TRUE(held) << "the hidden slot keeps its spear";
}

TEST_F(InventoryScreenTest, ADescriptionWithoutAPanelWidgetIsRefusedAndHandsTheContentsBack)
{
    // The quotes are part of the search text, so a longer name that merely contains one of these
    // is not taken for it.
    for (const char* widget : {"\"ITEM_NAME_TEXT\"", "\"QUICK_EQUIP_TEXT\"", "\"INVENTORY\""}) {
        SCOPED_TRACE(widget);
        std::string menu = kjtest::gameMenuFile();
        // The search begins at the inventory screen's own entry, so a widget of the same name in
        // an earlier screen stays untouched.
        const size_t at = menu.find(widget, menu.find("\"SCREEN_INVENTORY\""));
        ASSERT_NE(at, std::string::npos);
        menu.replace(at, std::strlen(widget), "\"SOMETHING_ELSE\"");
        writeFiles(menu, kConfig);
        given.playerItems = {item("Apple")};
        gets = sets = 0;
        kjtest::StderrCapture capture;
        context.setNextState(StateScreenInventory::create(context, callbacks));
        context.applyPendingState();
        const std::string log = capture.take();
        EXPECT_EQ(context.getCurrentState().get(), nullptr);
        // Here the contents had already been taken when the missing widget was found, unlike with
        // a bad configuration, so they must be returned although the screen never opened.
        EXPECT_EQ(sets, 1) << "given back at once";
        EXPECT_EQ(pointers(back.playerItems), pointers(given.playerItems));
        // Cuts off the two quotes, as the message is only expected to contain the bare name.
        const std::string name = std::string(widget).substr(1, std::strlen(widget) - 2);
        EXPECT_NE(log.find(name), std::string::npos) << log;
        EXPECT_NE(log.find("SCREEN_INVENTORY"), std::string::npos) << log;
        context.stateManager->pendingState = kj::SharedPtr<State>();
    }
}

// The packed pictures the screen names: the new-item mark lies in its cell's top right corner and
// leaves the item's icon clear; the right-click hint is an opaque mouse.
TEST(InventoryScreenPictures, TheMarkAndTheRightClickHintArePacked)
{
    // This test needs no screen: it reads the game's packed data from disk. The archive works on
    // this stream through a pointer, so the stream must outlive it.
    kj::FileInStream archiveFile(KJ_TREVINOR_DATA_PATH);
    kj::ZipFileSystem archive(&archiveFile);
    // A missing picture is reported and gives back an empty image, so the size checks that follow
    // stop the test before a pixel is read.
    auto load = [&](const std::string& name) {
        kj::Image image;
        kj::AutoPtr<kj::InStream> file = archive.openRead((name + ".png").c_str());
        EXPECT_TRUE(file) << name;
        if (file)
            image.load(*file);
        return image;
    };
    const kj::Image mark = load(StateScreenInventory::kNewItemMark);
    ASSERT_EQ(mark.width(), 64);
    ASSERT_EQ(mark.height(), 64);
    EXPECT_TRUE(mark.hasAlpha());
    // x = 51 and y = 10 of 64 lie in the top right corner. The centre and a point at the bottom
    // left must be fully clear.
    EXPECT_GT(mark.pixel(51, 10).a, 200) << "the mark's badge";
    EXPECT_EQ(mark.pixel(32, 32).a, 0) << "the icon under it stays visible";
    EXPECT_EQ(mark.pixel(8, 56).a, 0);

    const kj::Image mouse = load("Mods/Trevinor/Textures/MouseIcon-RightClick-NoCompression");
    ASSERT_GT(mouse.width(), 0);
    EXPECT_TRUE(mouse.hasAlpha());
    // A point just below the middle, reckoned from the picture's own size, so the picture may be
    // redrawn at another size.
    EXPECT_GT(mouse.pixel(mouse.width() / 2, mouse.height() / 2 + 4).a, 200);
}

} // namespace
