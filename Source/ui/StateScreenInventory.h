#pragma once
// StateScreenInventory: the inventory screen over the paused world. It works on a snapshot: enter
// takes the player's and the opened container's items from the world (InventoryContents), the
// player moves them between the inventory grid, the container grid and the equipment and
// quick-equip slots, and the destructor writes the final arrangement back into the record and
// hands it to the world. The screen never touches live entities; it reaches the world only
// through the ScreenWorldCallbacks of the installed world.
//
//   context.setNextState(StateScreenInventory::create(context, world.impl().screenCallbacks));
//
// Item moves never happen inside a widget callback: a gesture leaves one pending transfer
// (pendingMove), which the next frame's update carries out. The grid shows one item tab at a
// time; the other tabs' cells stay in the grid behind the visible ones, hidden.
//
// A missing or unreadable "Config/Inventory.txt", or a screen description without one of the
// widgets the screen places, is logged and the screen does not open (enter is false); the
// world then gets its record back unchanged.
#include "engine/core/Array.h"
#include "engine/core/AutoPtr.h"
#include "engine/core/Hash.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"
#include "engine/gui/GuiHierarchy.h"
#include "engine/gui/GuiIconGridEntry.h"
#include "engine/reflection/Resource.h"
#include "session/MapContents.h"
#include "simulation/items/InventoryContents.h"
#include "ui/InventoryItemOps.h"
#include "ui/ItemConsumption.h"
#include "ui/ItemDescriptionPanel.h"
#include "ui/StateScreen.h"

#include <cstdint>
#include <memory>

class EntityFactory;
class GameContext;
class QuestStorage;
namespace kj {
class SubTexture2D;
}

class StateScreenInventory : public StateScreen {
public:
    // Container modes in which the screen is a cauldron or an item replacer: no stats, no slots.
    static constexpr int32_t kCraftingModes = kContainerBoil | kContainerNamed;
    static constexpr const char* kScreenName = "SCREEN_INVENTORY";
    static constexpr const char* kConfigPath = "Config/Inventory.txt";
    static constexpr const char* kDefaultTab = "TAB_QUEST_ITEMS";
    static constexpr const char* kNewItemMark = "Mods/Trevinor/Textures/Inventory-ExclamationMark-NoCompression-NoMipMaps";

    // The map tab's screen (installed by the in-game state; null: the map tab does nothing).
    using ScreenMaker = State* (*)(GameContext&, const ScreenWorldCallbacks&);
    static ScreenMaker makeMapScreen;

    class Impl;

    static StateScreenInventory* create(GameContext& context, const ScreenWorldCallbacks& callbacks);
    StateScreenInventory(GameContext& context, const ScreenWorldCallbacks& callbacks);
    // Writes the arrangement back (when enter took the contents) and releases everything.
    ~StateScreenInventory() override;

    bool enter() override;
    void draw(float interpolation) override;
    bool showsWorld() override { return false; }
    void updateScreen(float dt, float stateTime, float fade) override;
    bool handleScreenInput(const kj::InputEvent& event, const kj::InputEvent* previous) override;

    kj::AutoPtr<Impl> impl;
};

// Whether an item stays out of a grid: a hidden item always; with a filter, one whose template
// is not named in it.
bool isItemFilteredOut(const PersistentEntityData& item, const kj::Array<kj::String>& filter);

class StateScreenInventory::Impl : public kj::GuiHierarchy {
public:
    using ItemRef = kj::SharedPtr<PersistentEntityData>;
    using ItemList = kj::Array<ItemRef>;
    struct LabelPair {
        kj::GuiLabelRect* keyboardMouse = nullptr;
        kj::GuiLabelRect* gamepad = nullptr;
    };
    struct ImagePair {
        kj::GuiImageRect* keyboardMouse = nullptr;
        kj::GuiImageRect* gamepad = nullptr;
    };
    Impl();
    ~Impl() override;

    bool onIconGrid(const kj::String& name, kj::GuiIconGrid* widget, IconGridCallbacks& callbacks) override;
    bool onSlotButton(const kj::String& name, kj::GuiSlotButton* widget, SlotButtonCallbacks& callbacks) override;
    bool onImage(const kj::String& name, kj::GuiImageRect* widget) override;
    bool onLabel(const kj::String& name, kj::GuiLabelRect* widget) override;
    bool onButton(const kj::String& name, kj::GuiButtonRect* widget, ButtonCallback& callback) override;

    // The first widget the screen needs and the description lacks, or null.
    const char* missingWidget() const;

    void fillGrid(const ItemList& items, kj::GuiIconGrid& grid, float priceFactor);
    void collectGridItems(kj::GuiIconGrid& grid, ItemList& out);
    void applyInputDeviceLayout();
    void updateGamepadFocus();
    void switchScreenTab(int32_t tab);

    // Drag and drop, and the moves the pad builds.
    void unequipToInventory(kj::GuiSlotButton& slot);
    void quickEquipFromCell(int32_t column, int32_t row);
    void equipFromCell(int32_t column, int32_t row, kj::GuiSlotButton& button);
    void moveInventoryCellToContainer(int32_t column, int32_t row);
    void moveContainerCellToInventory(int32_t column, int32_t row);
    void updateSlotButtonStates();
    // Runs the pending transfer and brings the grids up to date.
    void executePendingMove();
    // Puts the contents into the slots and grids (enter), and writes the arrangement back.
    void placeContents();
    void writeBack();
    // The player values a consumption changed, into the contents.
    void syncConsumption();

    // Item tabs and new-item marks.
    void selectItemTab(kj::String tab, bool keepSeenMarks);
    void markTabItemsSeen();
    void updateNewItemMarks();
    static void saveNonEmptyCells(const kj::Array<kj::GuiIconGridItem>& cells, kj::Array<kj::GuiIconGridItem>& out);

    // The shared reference of an item the screen shows, or null.
    const ItemRef* findShown(const PersistentEntityData* item) const;
    ItemList* hiddenListOf(kj::GuiIconGrid* grid) { return hiddenItems.find(grid); }
    const ItemComponent* itemComponentOf(const PersistentEntityData& item) const;
    bool isTradingOrRepairing() const { return (contents.containerFlags & (kContainerTrade | kContainerRepair)) != 0; }
    bool isCraftingMode() const { return (contents.containerFlags & kCraftingModes) != 0; }
    int32_t* playerWallet() { return isTradingOrRepairing() ? &contents.money : nullptr; }
    // The price factor of the player's own items, in the grid and in the slots alike: what a
    // trader or repairer pays, else the item's worth.
    float playerSidePriceFactor() const { return isTradingOrRepairing() ? sellPriceFactor : 1.0f; }
    // Icons of the cells from their first items (and, in the inventory grid, of equipped items in
    // the cells configured for them).
    void refreshCellIcons();

    StateScreenInventory* owner = nullptr;
    ScreenWorldCallbacks worldCallbacks;
    int32_t screenTab = 0;
    float fade = 0.0f;
    EntityFactory* entityFactory = nullptr;
    QuestStorage* questStorage = nullptr;
    kj::Hash<kj::String, bool>* dissolvedTemplates = nullptr;
    kj::GuiIconGrid* focusedGrid = nullptr;
    kj::GuiIconGrid* inventoryGrid = nullptr;
    kj::GuiIconGrid* containerGrid = nullptr;
    kj::GuiSlotButton* dragSink = nullptr;
    // The slot buttons an item can go into: all but the drag sink, which names no slots.
    kj::Array<kj::GuiSlotButton*> equipSlots;
    kj::Array<kj::GuiSlotButton*> quickEquipSlots;
    kj::GuiSlotButton* weaponSlot = nullptr;
    kj::GuiSlotButton* quickSlot1 = nullptr;
    kj::GuiSlotButton* quickSlot2 = nullptr;
    kj::GuiSlotButton* quickSlot3 = nullptr;
    std::unique_ptr<GuiOp> dragOp;
    std::unique_ptr<GuiOpTransfer> pendingMove;
    // Eating on the screen: the player values it changes and the pending consumption.
    InventoryConsumption consumption;

    kj::GuiImageRect* gamepadInventoryTabIcon = nullptr;
    kj::GuiImageRect* gamepadMapTabIcon = nullptr;
    kj::GuiImageRect* gamepadCategoryLeftIcon = nullptr;
    kj::GuiImageRect* gamepadCategoryRightIcon = nullptr;
    kj::GuiImageRect* gamepadQuickEquipIcon = nullptr;
    ImagePair containerRectangles;
    ImagePair statsRectangles;
    ImagePair healthRectangles;
    LabelPair levelTextLabels;
    LabelPair levelNumberLabels;
    LabelPair rankLabels;
    LabelPair healthTextLabels;
    LabelPair healthNumberLabels;
    LabelPair armorTextLabels;
    LabelPair armorNumberLabels;
    LabelPair damageTextLabels;
    LabelPair damageNumberLabels;
    LabelPair containerTextLabels;
    LabelPair containerTextShadowLabels;
    kj::GuiLabelRect* quickEquipLabel = nullptr;
    kj::GuiButtonRect* backButton = nullptr;

    float sellPriceFactor = 0.6f;
    float buyPriceFactor = 1.0f;
    kj::String* moneyText = nullptr;
    kj::String* stealChanceText = nullptr;
    ItemDescriptionPanel descriptionPanel;
    kj::Vector2<int32_t> descriptionCell{-1, -1};
    bool isDescriptionHidden = false;
    ItemList shownItems;
    kj::Hash<kj::GuiIconGrid*, ItemList> hiddenItems; // by the grid's address (Wang's mix)
    InventoryContents contents;
    kj::Array<GuiIconGridEntry> inventoryEntries;
    kj::Hash<kj::String, kj::GuiButtonRect*> tabButtons;
    PersistentEntityData* hoveredItem = nullptr;
    kj::GuiSlotButton* hoveredSlot = nullptr;
    kj::Vector2<float> hoverPosition;
    float hoveredPriceFactor = 1.0f;
    kj::Handle<kj::SubTexture2D> worldSnapshot;
    kj::Handle<kj::SubTexture2D> backgroundSnapshot;
    bool isQuickEquipHeld = false;
    bool hasQuickEquipped = false;

    // Whether the inventory configuration was read, and whether enter took the world's contents
    // (only then does the screen write them back).
    bool hasConfiguration = false;
    bool hasContents = false;
    // The grid's cells show equipped items in their configured cells (off in the crafting modes).
    bool showsEquippedItems = true;
    // Player items no cell takes (handed back unchanged) and the items that came from the
    // container (what no place shows any more goes back to its side).
    ItemList unplacedItems;
    kj::Array<EquipOp> keptEquipOps; // of hidden slot buttons, handed back unchanged
    kj::Array<const PersistentEntityData*> containerSideItems;

private:
    void installGridCallbacks(kj::GuiIconGrid* grid, IconGridCallbacks& callbacks, bool isInventory,
                              float priceFactor, int32_t* wallet, bool stealing);
    std::unique_ptr<GuiOp> gridOp(kj::GuiIconGrid& grid, int32_t column, int32_t row, float priceFactor,
                                  int32_t* wallet, bool stealing);
    std::unique_ptr<GuiOp> slotOp(kj::GuiSlotButton& slot, float priceFactor, int32_t* wallet);
    std::unique_ptr<GuiOp> overflowOp();
    bool hasCellFor(const PersistentEntityData& item) const;
};
