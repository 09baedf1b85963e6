// Item operations without a screen: takes, puts and transfers between a container's free grid,
// the player's fixed grid and slot buttons; trading, repairing and stealing; equipping with
// wasted slots; ammunition stacks.
#include "ui/InventoryItemOps.h"

#include "data/components/ItemComponents.h"

#include "ui/InventoryTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

Names namesOf(const kj::Array<GuiOpEntry>& entries)
{
    Names names;
    for (const GuiOpEntry& e : entries)
        names.push_back(e.item ? e.name.cStr() : "<none>");
    return names;
}

// Gives one string per cell, with the names of a stack joined by "+", as in "Apple+Apple+Ale".
// Cell counts and bullets do not show here and need their own checks.
Names stacksOf(const kj::GuiIconGrid& grid)
{
    Names stacks;
    for (const kj::GuiIconGridItem& cell : grid.cells) {
        std::string s;
        for (const PersistentEntityData* item : cell.items)
            s += (s.empty() ? "" : "+") + std::string(item->name.cStr());
        stacks.push_back(s);
    }
    return stacks;
}

// The helpers return bare new operations: a test either wraps one in a unique_ptr or passes it to
// a GuiOpTransfer and does not delete it itself.
class ItemOps : public ::testing::Test, public kjtest::InventoryFixture {
protected:
    GuiOpIconGrid* chestOp(kj::GuiIconGrid& grid, int32_t column, int32_t row = 0)
    {
        auto* op = new GuiOpIconGrid(grid, *factory, gui);
        op->column = column;
        op->row = row;
        return op;
    }
    // The player's grid: one fixed cell for food, one for arrows.
    void makeBag()
    {
        // Each entry goes both into entries, which bagOp passes on, and into a cell, so entry i
        // describes cell i. bagOp dereferences bag, so makeBag has to run first.
        bag = grid();
        GuiIconGridEntry food;
        food.templateNames.append(kj::String("Apple"));
        food.templateNames.append(kj::String("Ale"));
        food.tab = "Food";
        GuiIconGridEntry arrows;
        arrows.templateNames.append(kj::String("Arr*"));
        arrows.tab = "Weapons";
        arrows.position = {1, 0};
        entries.append(food);
        entries.append(arrows);
        for (const GuiIconGridEntry& e : entries)
            bag->cells.append(kj::GuiIconGridItem()).entry = e;
    }
    GuiOpIconGrid_FixedPlacement* bagOp(int32_t column)
    {
        auto* op = new GuiOpIconGrid_FixedPlacement(*bag, entries, *factory, gui);
        op->column = column;
        op->row = 0;
        return op;
    }

    std::unique_ptr<kj::GuiIconGrid> bag;
    kj::Array<GuiIconGridEntry> entries;
};

// The count -1 asks for the whole stack. peekFirst reads from the front, peekLast from the back,
// and take hands items over in peekLast's order. A free grid then drops the emptied cell.
TEST_F(ItemOps, PeeksTakeNothingAndTakesComeLastFirst)
{
    auto chest = grid();
    fill(*chest, {{"Apple", "Ale", "Stone"}});
    std::unique_ptr<GuiOpIconGrid> op(chestOp(*chest, 0));
    EXPECT_TRUE(op->peekFirst(0).isEmpty());
    EXPECT_TRUE(op->peekLast(0).isEmpty());
    EXPECT_EQ(namesOf(op->peekFirst(2)), (Names{"Apple", "Ale"}));
    EXPECT_EQ(namesOf(op->peekLast(-1)), (Names{"Stone", "Ale", "Apple"}));
    EXPECT_EQ(namesOf(op->take(-1, nullptr)), (Names{"Stone", "Ale", "Apple"}));
    EXPECT_TRUE(chest->cells.isEmpty());
}

TEST_F(ItemOps, TakesByModeBetweenWallets)
{
    // A stack of two items of price 3 bought, sold, repaired or stolen; the result, the two
    // wallets afterwards, what stays in the cell and the sounds.
    struct Case {
        const char* what;
        int32_t mode;
        int32_t ownerMoney;    // the place's wallet
        int32_t receiverMoney; // the counterpart wallet
        bool sameWallet;
        int32_t taken;
        int32_t ownerAfter;
        int32_t receiverAfter;
        int32_t damageAfter;
        bool coinSound;
    };
    // Prices round per item: 3 * 0.5 = 1.5 becomes 2, so two cost 4 and the wallets go from 10 and
    // 5 to 14 and 1. A receiver with 3 could pay for one, yet the stack moves whole or not at all.
    // Repair turns the payment round: the place's wallet pays 4 to the counterpart, and 2 is again
    // too little.
    const Case cases[] = {
        {"bought at half price: 2 + 2", GuiOp::Trading, 10, 5, false, 2, 14, 1, 5, true},
        {"too dear: nothing moves", GuiOp::Trading, 10, 3, false, 0, 10, 3, 5, false},
        {"one owner: free in any mode", GuiOp::Trading, 10, 10, true, 2, 10, 10, 5, false},
        {"repair: 2 + 2 charged, nothing moves", GuiOp::Repairing, 10, 0, false, 0, 6, 4, 0, false},
        {"repair the owner cannot pay", GuiOp::Repairing, 2, 0, false, 0, 2, 0, 5, false},
        {"no mode: no check", 0, 10, 0, false, 2, 10, 0, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gui.beginFrame(10.0f); // past the window in which a sound is not played again
        const size_t soundsBefore = sounds().size();
        auto chest = grid();
        fill(*chest, {{"Helmet", "Helmet"}}, 3);
        for (PersistentEntityData* item : chest->cells[0].items) {
            item->armor = 10.0f;
            item->armorDamageTaken = 5.0f; // a repair of each costs 3 * 5 / 10 = 1.5, rounded to 2
        }
        int32_t owner = c.ownerMoney;
        int32_t receiver = c.receiverMoney;
        std::unique_ptr<GuiOpIconGrid> op(chestOp(*chest, 0));
        op->mode = c.mode;
        // The factor applies to trading and not to repairs: with it a repair would cost 0.75,
        // rounded to 1, and the table expects 2 each.
        op->priceFactor = 0.5f;
        op->wallet = &owner;
        kj::Array<GuiOpEntry> taken = op->take(-1, c.sameWallet ? &owner : &receiver);
        EXPECT_EQ(taken.count(), c.taken);
        EXPECT_EQ(owner, c.ownerAfter);
        EXPECT_EQ(receiver, c.receiverAfter);
        // A full take removes the cell, so cells[0] can be read only when nothing was taken.
        if (c.taken == 0) {
            EXPECT_EQ(chest->cells[0].items[0]->armorDamageTaken, float(c.damageAfter));
        }
        const Names sounds = this->sounds();
        EXPECT_EQ(sounds.size() > soundsBefore && sounds[soundsBefore].rfind("amb_spot_coins_0", 0) == 0,
                  c.coinSound);
    }
}

// The chance, the count and the flag are reached through pointers, so the test can change chance
// between takes on one operation. Five apples in one take raise stolen by 1, not by 5.
TEST_F(ItemOps, AStealIsTestedOncePerTakeUnderTheSeed)
{
    auto chest = grid();
    fill(*chest, {{"Apple", "Apple", "Apple", "Apple", "Apple"}});
    float chance = 1.0f;
    int32_t stolen = 0;
    bool caught = false;
    std::unique_ptr<GuiOpIconGrid> op(chestOp(*chest, 0));
    op->mode = GuiOp::Stealing;
    op->stealChance = &chance;
    op->stolenCount = &stolen;
    op->caughtFlag = &caught;
    int32_t money = 0;
    EXPECT_EQ(op->take(-1, &money).count(), 5);
    EXPECT_EQ(stolen, 1);
    EXPECT_FALSE(caught);

    // A chance of 0 is caught by every draw above 0: under a fixed seed the first draw is.
    fill(*chest, {{"Ale", "Ale"}});
    chance = 0.0f;
    GuiOpIconGrid::random().seed(7);
    // Being caught leaves the stack in place and the count at 1. The refill landed in cell 0,
    // where op points, because the first take had removed the emptied cell.
    EXPECT_TRUE(op->take(-1, &money).isEmpty());
    EXPECT_TRUE(caught);
    EXPECT_EQ(stolen, 1);
    EXPECT_EQ(chest->cells[0].items.count(), 2);
}

// With 2 columns, column 0 of row 1 is cell 1 * 2 + 0 = 2, the Stone. Taking it leaves two cells
// in a single row, so selectedRow 1 no longer exists. In the fixed grid the emptied cell stays and
// its count becomes -1.
TEST_F(ItemOps, EmptyingCellsOfTheTwoGridKinds)
{
    auto chest = grid(2);
    fill(*chest, {{"Apple"}, {"Ale"}, {"Stone"}});
    chest->selectedRow = 1;
    std::unique_ptr<GuiOpIconGrid> op(chestOp(*chest, 0, 1));
    op->take(1, nullptr);
    EXPECT_EQ(stacksOf(*chest), (Names{"Apple", "Ale"}));
    EXPECT_EQ(chest->selectedRow, 0); // pulled back onto the last row

    makeBag();
    bag->cells[0].items.append(item("Apple"));
    std::unique_ptr<GuiOpIconGrid_FixedPlacement> fixed(bagOp(0));
    fixed->take(-1, nullptr);
    ASSERT_EQ(bag->cells.count(), 2);
    EXPECT_EQ(bag->cells[0].count, -1);
}

// The free grid stacks the apples but gives each arrow item its own cell, whose count is that
// item's 7 bullets. The fixed grid merges ammunition: 5 + 6 = 11 bullets end up in the first arrow
// item. It picks cells by template name, so arrows reach cell 1 though the operation points at
// column 0.
TEST_F(ItemOps, PutsIntoTheTwoGridKinds)
{
    auto chest = grid();
    std::unique_ptr<GuiOpIconGrid> op(chestOp(*chest, 0));
    for (const char* name : {"Apple", "Apple", "Arrow", "Arrow"}) {
        PersistentEntityData* it = item(name);
        it->itemBulletCount = 7;
        EXPECT_TRUE(op->put({it->name, it}).isEmpty());
    }
    op->put({kj::String(), item("Stone")}); // no name: ignored
    EXPECT_EQ(stacksOf(*chest), (Names{"Apple+Apple", "Arrow", "Arrow"}));
    EXPECT_EQ(chest->cells[1].count, 7);

    makeBag();
    std::unique_ptr<GuiOpIconGrid_FixedPlacement> fixed(bagOp(0));
    for (int32_t bullets : {5, 6}) {
        PersistentEntityData* arrow = item("Arrow");
        arrow->itemBulletCount = bullets;
        EXPECT_TRUE(fixed->put({arrow->name, arrow}).isEmpty());
        // This holds for the second arrow too, whose bullets were merged away; the fixture owns
        // the item, so reading it after the put is valid.
        EXPECT_TRUE(arrow->hasPlayerSeenThisInInventory);
    }
    PersistentEntityData* ale = item("Ale");
    fixed->put({ale->name, ale});
    EXPECT_EQ(stacksOf(*bag), (Names{"Ale", "Arrow"}));
    EXPECT_EQ(bag->cells[1].count, 11);
    EXPECT_EQ(bag->cells[1].items[0]->itemBulletCount, 11);
}

// Stone matches neither "Apple", "Ale" nor "Arr*", so the bag has no cell for it, yet the player's
// wallet still goes to 10 - 4 = 6.
TEST_F(ItemOps, AnItemNoCellOfThePlayersGridTakesGoesToTheOverflow)
{
    makeBag();
    auto chest = grid();
    fill(*chest, {{"Stone"}});
    int32_t playerMoney = 10;
    int32_t traderMoney = 0;
    GuiOpIconGrid* source = chestOp(*chest, 0);
    source->mode = GuiOp::Trading;
    source->wallet = &traderMoney;
    chest->cells[0].items[0]->itemPrice = 4;
    auto overflow = grid();
    GuiOpTransfer move(source, bagOp(0), new GuiOpIconGrid(*overflow, *factory, gui), -1, &playerMoney);
    move.execute();
    // Paid for and not placed: it is handed to the overflow rather than lost.
    EXPECT_EQ(playerMoney, 6);
    EXPECT_EQ(stacksOf(*overflow), (Names{"Stone"}));
    EXPECT_TRUE(chest->cells.isEmpty());
}

// Capacity counts items, not cells: fill bypasses the limit and puts three into one cell of a grid
// for two, and the room of 2 - 3 is reported as 0, not -1. With capacity 3 and one apple inside, 3
// - 1 = 2 of the 5 asked for are accepted.
TEST_F(ItemOps, AGridOverItsCapacityAcceptsNothing)
{
    auto full = grid(4, 2);
    fill(*full, {{"Apple", "Apple", "Ale"}});
    std::unique_ptr<GuiOpIconGrid> op(chestOp(*full, 0));
    EXPECT_EQ(op->countAcceptable(5), 0);

    auto chest = grid();
    fill(*chest, {{"Stone", "Stone"}});
    GuiOpTransfer move(chestOp(*chest, 0), chestOp(*full, 1), nullptr, -1, nullptr);
    move.execute();
    EXPECT_EQ(stacksOf(*chest), (Names{"Stone+Stone"}));
    EXPECT_EQ(stacksOf(*full), (Names{"Apple+Apple+Ale"}));

    auto roomy = grid(4, 3);
    fill(*roomy, {{"Apple"}});
    std::unique_ptr<GuiOpIconGrid> some(chestOp(*roomy, 0));
    EXPECT_EQ(some->countAcceptable(5), 2);
}

// Adds four empty slot buttons. Each operation gets the whole list, not just its own button,
// because equipping an item with wastedSlots has to reach the slots it blocks.
class SlotOps : public ItemOps {
protected:
    void SetUp() override
    {
        weapon = slot({"Weapon_R"});
        shield = slot({"Shield_L"});
        head = slot({"Head"});
        quick = slot({}, true);
        buttons = {weapon.get(), shield.get(), head.get(), quick.get()};
    }
    GuiOpSlotButton* on(kj::GuiSlotButton& button, int32_t mode = 0, int32_t* wallet = nullptr)
    {
        return new GuiOpSlotButton(button, *factory, gui, buttons, mode, 1.0f, wallet);
    }
    Names put(kj::GuiSlotButton& button, PersistentEntityData* it)
    {
        std::unique_ptr<GuiOpSlotButton> op(on(button));
        return namesOf(op->put({it->name, it}));
    }

    std::unique_ptr<kj::GuiSlotButton> weapon, shield, head, quick;
    kj::Array<kj::GuiSlotButton*> buttons;
};

TEST_F(SlotOps, EquippingReturnsWhatItDisplacesAndWastesTheShieldSlot)
{
    EXPECT_EQ(put(*shield, item("Shield")), (Names{"<none>"}));
    EXPECT_EQ(shield->itemName, "Shield");
    EXPECT_EQ(shield->iconPath, "Shield.png");

    // The two-handed spear takes the shield out and shows itself in the shield's slot.
    EXPECT_EQ(put(*weapon, item("Spear")), (Names{"<none>", "Shield"}));
    EXPECT_EQ(shield->itemName, "Spear");
    EXPECT_EQ(shield->item, nullptr);
    EXPECT_EQ(shield->mainSlot, weapon.get());

    // Taking from the wasted slot takes the spear and clears both.
    std::unique_ptr<GuiOpSlotButton> op(on(*shield));
    EXPECT_EQ(namesOf(op->peekLast(1)), (Names{"Spear"}));
    EXPECT_EQ(namesOf(op->take(1, nullptr)), (Names{"Spear"}));
    EXPECT_TRUE(weapon->itemName.isEmpty());
    EXPECT_TRUE(shield->itemName.isEmpty());

    // A shield put where the spear's waste shows takes the spear out.
    put(*weapon, item("Spear"));
    EXPECT_EQ(put(*shield, item("Shield")), (Names{"Spear"}));
    EXPECT_TRUE(weapon->itemName.isEmpty());
    EXPECT_EQ(shield->itemName, "Shield");
}

// A slot named in an item's usableSlots accepts it. Apple and Arrow name none and go into the
// quick slot if allowQuick is set; the helmet is refused there even so.
TEST_F(SlotOps, TheSlotRules)
{
    struct Case {
        const char* templateName;
        kj::GuiSlotButton* button;
        bool allowQuick;
        bool accepted;
    };
    const Case cases[] = {
        {"Spear", weapon.get(), true, true},   {"Helmet", weapon.get(), true, false},
        {"Apple", quick.get(), true, true},    {"Apple", quick.get(), false, false},
        {"Arrow", quick.get(), true, true},    {"Helmet", quick.get(), true, false},
        {"Apple", head.get(), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.templateName);
        const ItemComponent* component = factory->getTemplateComponent<ItemComponent>(c.templateName);
        ASSERT_NE(component, nullptr);
        EXPECT_EQ(component->canGoIntoSlot(c.button, c.allowQuick), c.accepted);
    }
    const ItemComponent* helmet = factory->getTemplateComponent<ItemComponent>("Helmet");
    EXPECT_EQ(findSlotButtonForItem(buttons, *helmet), head.get());
    head->itemName = "Helmet";
    EXPECT_EQ(findSlotButtonForItem(buttons, *helmet), head.get()); // occupied, but the only one
    // The quick slot is in the list too, yet this search does not offer it for an apple.
    EXPECT_EQ(findSlotButtonForItem(buttons, *factory->getTemplateComponent<ItemComponent>("Apple")), nullptr);
}

// One helmet goes through repair and sale with running wallets. The repair's 2 moves owner from 5
// to 3 and other from 10 to 12. The sale's 8 flows the other way, so other ends at 12 - 8 = 4 and
// owner at 3 + 8 = 11.
TEST_F(SlotOps, TradeRepairAndAmmunitionOnASlot)
{
    PersistentEntityData* helmet = item("Helmet", 8);
    helmet->armor = 4.0f;
    helmet->armorDamageTaken = 1.0f;
    put(*head, helmet);
    int32_t owner = 5;
    int32_t other = 10;
    std::unique_ptr<GuiOpSlotButton> repair(on(*head, GuiOp::Repairing, &owner));
    EXPECT_TRUE(repair->take(1, &other).isEmpty()); // costs 8 * 1 / 4 = 2
    EXPECT_EQ(owner, 3);
    EXPECT_EQ(other, 12);
    EXPECT_EQ(helmet->armorDamageTaken, 0.0f);
    EXPECT_EQ(head->item, helmet);
    EXPECT_EQ(sounds(), (Names{"HitHard-02.wav"}));

    std::unique_ptr<GuiOpSlotButton> sell(on(*head, GuiOp::Trading, &owner));
    int32_t poor = 7;
    // 7 is one short of the price 8, so the helmet stays for the next take.
    EXPECT_TRUE(sell->take(1, &poor).isEmpty());
    EXPECT_EQ(namesOf(sell->take(1, &other)), (Names{"Helmet"}));
    EXPECT_EQ(other, 4);
    EXPECT_EQ(owner, 11);

    PersistentEntityData* arrows = item("Arrow");
    arrows->itemBulletCount = 9;
    put(*quick, arrows);
    EXPECT_EQ(quick->count, 9);
    EXPECT_EQ(quick->bulletIconPath, "ArrowCount.png");

    // A free slot as the source gives an entry without an item, which a grid ignores.
    auto chest = grid();
    GuiOpTransfer nothing(on(*weapon), chestOp(*chest, 0), nullptr, 1, nullptr);
    nothing.execute();
    EXPECT_TRUE(chest->cells.isEmpty());
}

} // namespace
