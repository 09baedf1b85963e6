#pragma once
// Item operations: every move of an item on the inventory screen (taking from a container,
// buying, selling, stealing, repairing, equipping, filling a quick-equip slot) is a transfer
// between two places that hold items, each seen through a GuiOp: a cell of a free grid whose
// cells come and go (GuiOpIconGrid, a container), a cell of a grid fixed by the inventory
// configuration (GuiOpIconGrid_FixedPlacement, the player's own) or a slot button
// (GuiOpSlotButton). The operations change the widgets, the items' saved records and the wallets
// they point to; nothing here reports an error: what cannot be paid for, or finds no place,
// ends with an empty result and leaves places and wallets as they were.
//
//   GuiOpTransfer move(new GuiOpIconGrid(chest), new GuiOpIconGrid_FixedPlacement(bag),
//                      new GuiOpIconGrid(chest), -1, &playerMoney);
//   move.execute(); // the whole stack into the bag, what the bag displaces back to the chest
//
// Money (single precision, each item rounded with floor(x + 0.5), then summed): a traded item
// costs itemPrice * priceFactor; a repair costs itemPrice * armorDamageTaken / armor. Between two
// places of one owner (the same wallet) nothing is charged or checked. Mode bits: 1 trading,
// 2 repairing, 4 stealing.
#include "engine/core/Array.h"
#include "engine/core/String.h"
#include "engine/gui/GuiIconGridEntry.h"
#include "engine/math/Random.h"

#include <cstdint>
#include <memory>

class EntityFactory;
class ItemComponent;
class PersistentEntityData;
namespace kj {
class Gui;
class GuiIconGrid;
class GuiSlotButton;
struct GuiIconGridItem;
} // namespace kj

// One item as the operations exchange it; item is null only in what a free slot reports.
struct GuiOpEntry {
    kj::String name;
    PersistentEntityData* item = nullptr;
};

class GuiOp {
public:
    enum : int32_t { Trading = 1, Repairing = 2, Stealing = 4 };

    virtual ~GuiOp();
    // Up to n entries (n < 0: all), first first or last first; nothing is removed.
    virtual kj::Array<GuiOpEntry> peekFirst(int32_t n) = 0;
    virtual kj::Array<GuiOpEntry> peekLast(int32_t n) = 0;
    // Removes up to n items (n < 0: all), paying counterpartWallet's owner by the mode.
    virtual kj::Array<GuiOpEntry> take(int32_t n, int32_t* counterpartWallet) = 0;
    // How many of n further items the place can receive (never below 0).
    virtual int32_t countAcceptable(int32_t n) = 0;
    // Receives one item; returns what the place displaced.
    virtual kj::Array<GuiOpEntry> put(const GuiOpEntry& entry) = 0;
    virtual float getPriceFactor() = 0;
};

// A cell of a free grid: the cell goes when its stack is emptied, items of one template and name
// share a cell, each ammunition item gets a cell of its own.
class GuiOpIconGrid : public GuiOp {
public:
    GuiOpIconGrid(kj::GuiIconGrid& grid, EntityFactory& entityFactory, kj::Gui& gui)
        : grid(grid), entityFactory(entityFactory), gui(gui)
    {
    }
    kj::Array<GuiOpEntry> peekFirst(int32_t n) override;
    kj::Array<GuiOpEntry> peekLast(int32_t n) override;
    kj::Array<GuiOpEntry> take(int32_t n, int32_t* counterpartWallet) override;
    int32_t countAcceptable(int32_t n) override;
    kj::Array<GuiOpEntry> put(const GuiOpEntry& entry) override;
    float getPriceFactor() override { return priceFactor; }
    // The coin sounds' and the steal test's generator of this kind, seeded on first use.
    static kj::Random& random();

    kj::GuiIconGrid& grid;
    EntityFactory& entityFactory;
    kj::Gui& gui;
    int32_t column = -1;
    int32_t row = -1;
    float priceFactor = 1.0f;
    int32_t* wallet = nullptr;
    float* stealChance = nullptr;
    int32_t* stolenCount = nullptr; // null: no steal test
    bool* caughtFlag = nullptr;
    int32_t mode = 0;
};

// A cell of the player's grid, fixed by the inventory configuration: an item goes to the cell of
// the first entry whose pattern matches its template; a fixed cell stays when emptied. An item
// that matches no entry with a cell is handed back as displaced.
class GuiOpIconGrid_FixedPlacement : public GuiOp {
public:
    GuiOpIconGrid_FixedPlacement(kj::GuiIconGrid& grid, const kj::Array<GuiIconGridEntry>& entries,
                                 EntityFactory& entityFactory, kj::Gui& gui)
        : grid(grid), entries(entries), entityFactory(entityFactory), gui(gui)
    {
    }
    kj::Array<GuiOpEntry> peekFirst(int32_t n) override;
    kj::Array<GuiOpEntry> peekLast(int32_t n) override;
    kj::Array<GuiOpEntry> take(int32_t n, int32_t* counterpartWallet) override;
    int32_t countAcceptable(int32_t n) override;
    kj::Array<GuiOpEntry> put(const GuiOpEntry& entry) override;
    float getPriceFactor() override { return priceFactor; }
    static kj::Random& random();

    kj::GuiIconGrid& grid;
    const kj::Array<GuiIconGridEntry>& entries;
    EntityFactory& entityFactory;
    kj::Gui& gui;
    int32_t column = -1;
    int32_t row = -1;
    float priceFactor = 1.0f;
    int32_t* wallet = nullptr;
    float* stealChance = nullptr;
    int32_t* stolenCount = nullptr;
    bool* caughtFlag = nullptr;
    int32_t mode = 0;
};

// An equipment or quick-equip slot. An item that wastes other slots shows in them too (its icon
// and name, no item, mainSlot pointing here); taking it clears them.
class GuiOpSlotButton : public GuiOp {
public:
    GuiOpSlotButton(kj::GuiSlotButton& button, EntityFactory& entityFactory, kj::Gui& gui,
                    const kj::Array<kj::GuiSlotButton*>& buttons, int32_t mode, float priceFactor, int32_t* wallet);
    kj::Array<GuiOpEntry> peekFirst(int32_t n) override;
    kj::Array<GuiOpEntry> peekLast(int32_t n) override;
    kj::Array<GuiOpEntry> take(int32_t n, int32_t* counterpartWallet) override;
    int32_t countAcceptable(int32_t n) override { return n < 2 ? n : 1; }
    // Equips: returns the item that was there and those of the slots the new item wastes or
    // that waste this one, in the order they were taken.
    kj::Array<GuiOpEntry> put(const GuiOpEntry& entry) override;
    float getPriceFactor() override { return priceFactor; }
    static kj::Random& random();

    kj::Array<kj::GuiSlotButton*> buttons; // every slot button of the screen
    kj::GuiSlotButton& button;
    EntityFactory& entityFactory;
    kj::Gui& gui;
    float priceFactor = 1.0f;
    int32_t* wallet = nullptr;
    int32_t mode = 0;
};

// One pending move: count items (-1: the whole stack) from source to target, what the target
// displaces to overflow; wallet is the receiving side's money. Owns its three operations.
class GuiOpTransfer {
public:
    GuiOpTransfer(GuiOp* source, GuiOp* target, GuiOp* overflow, int32_t count, int32_t* wallet)
        : source(source), target(target), overflow(overflow), count(count), wallet(wallet)
    {
    }
    void execute();

    std::unique_ptr<GuiOp> source;
    std::unique_ptr<GuiOp> target;
    std::unique_ptr<GuiOp> overflow; // destroyed first
    int32_t count = -1;
    int32_t* wallet = nullptr;
};

// The first free, shown, non-quick-equip button that takes the item (equippable, not food, and
// the button names no slots or the item fits); else the first occupied one that would; else null.
kj::GuiSlotButton* findSlotButtonForItem(const kj::Array<kj::GuiSlotButton*>& buttons, const ItemComponent& item);

// Adds the item to the cell's stack; ammunition joining a filled cell is merged instead: the
// cell's count and its first item's bullet count become the sum.
void addItemToGridCell(PersistentEntityData& item, kj::GuiIconGridItem& cell, EntityFactory& entityFactory);

// The path of an item icon: the first texture directory of the data paths joined with name.
kj::String itemIconPath(const kj::String& textureName);
