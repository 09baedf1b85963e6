/*
 * Shows the player's items, equipment slots and, in the container modes, a second grid, and lets
 * mouse or gamepad move items between them. enter takes the inventory record from the world, and
 * placeContents spreads it over slot buttons and grid cells. Widget callbacks and pad input
 * prepare a pendingMove, which executePendingMove carries out once the GUI pass is over. Cells and
 * buttons hold plain pointers, while the references stay in shownItems, hiddenItems, keptEquipOps
 * and unplacedItems. The destructor rebuilds the record with writeBack and returns it, so the
 * world sees changes to the lists when the screen goes.
 */
#include "ui/StateScreenInventory.h"

#include "data/InventoryConfig.h"
#include "data/PersistentEntityData.h"
#include "data/QuestStorage.h"
#include "data/components/EnvironmentComponents.h"
#include "data/components/HudComponents.h"
#include "data/components/ItemComponents.h"
#include "engine/app/InputEvent.h"
#include "engine/core/Exception.h"
#include "engine/core/Path.h"
#include "engine/io/Log.h"
#include "engine/render/Camera.h"
#include "engine/render/RendererD3D11.h"
#include "engine/sound/GameAudio.h"
#include "engine/text/ConfigParser.h"
#include "game/ConfigText.h"
#include "game/DataArchive.h"
#include "game/GameConfig.h"
#include "game/InputState.h"
#include "game/factory/EntityFactory.h"
#include "game/factory/ItemRules.h"
#include "graphics/GameGraphics.h"
#include "graphics/GuiCanvas.h"
#include "hud/Hud.h"
#include "session/GameContext.h"
#include "ui/InventoryOrdering.h"
#include "ui/ItemSounds.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace {

// Played when a drag ends without a move: over the drag sink, or over a slot button that does not
// take the item.
const char kDumpClick[] = "DumpClick";

int32_t roundToInt(float x)
{
    return int32_t(std::floor(x + 0.5f));
}

// A substring test, so one part finds both device variants of a widget and its shadow:
// "CONTAINER_TEXT" is found in "GAMEPAD_CONTAINER_TEXT" and in "GAMEPAD_CONTAINER_TEXT_SHADOW".
bool nameContains(const kj::String& name, const char* part)
{
    return std::strstr(name.cStr(), part) != nullptr;
}

// Compares no more than the prefix's length; a name shorter than the prefix differs at its
// terminating zero and does not match.
bool nameStartsWith(const kj::String& name, const char* prefix)
{
    return std::strncmp(name.cStr(), prefix, std::strlen(prefix)) == 0;
}

// Red lands in the lowest byte and alpha in the highest: white with alpha 0 packs to 0x00FFFFFF,
// opaque white to 0xFFFFFFFF. Each channel is widened to uint32_t before its shift, so an alpha of
// 128 or more does not shift into the sign bit of an int.
uint32_t packColor(kj::RGBA c) noexcept
{
    return uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16 | uint32_t(c.a) << 24;
}

// Takes the column first, while the grid callbacks deliver the row first. The column is checked
// against the grid's width on its own, since column 5 of a 5-column grid would otherwise name the
// first cell of the next row. Row 2, column 3 of that grid is index 13. Null for no grid, a
// negative position or an index past the last cell. The pointer is good until the cell array
// changes.
kj::GuiIconGridItem* cellAt(kj::GuiIconGrid* grid, int32_t column, int32_t row)
{
    if (!grid || column < 0 || row < 0 || column >= grid->columns)
        return nullptr;
    const int64_t index = int64_t(row) * grid->columns + column;
    return index < grid->cells.count() ? &grid->cells[int32_t(index)] : nullptr;
}

// A quest flag and the title shown for a player who has it.
struct RankTitle {
    const char* flag;
    const char* title;
};
// The order is a ranking: rankTitle stops at the first flag the player has, so with several of
// them set the upper entry decides the title.
const RankTitle kRankTitles[] = {
    {"Favorite Completed", "The Favorite One"}, {"Blinding Completed", "The Blinding One"},
    {"Decent Completed", "The Decent One"},     {"Radiant Completed", "The Radiant One"},
    {"Mediocre Completed", "The Mediocre One"}, {"Gleaming Completed", "The Gleaming One"},
    {"Bearable Completed", "The Bearable One"}, {"Dull Completed", "The Dull One"},
    {"Bright Completed", "The Bright One"},
};

// Falls back to the last title both without a quest storage and when none of the flags is set, so
// the rank label gets a text in either case.
const char* rankTitle(const QuestStorage* quests)
{
    if (quests)
        for (const RankTitle& rank : kRankTitles)
            if (quests->questFlags.contains(kj::String(rank.flag)))
                return rank.title;
    return "The Vagari";
}

// Either half may be null, as a layout can lack a label and crafting mode refuses most of them;
// the other half is still written.
void writePair(const StateScreenInventory::Impl::LabelPair& pair, const kj::String& text)
{
    if (pair.keyboardMouse)
        pair.keyboardMouse->text = text;
    if (pair.gamepad)
        pair.gamepad->text = text;
}

// Writes both flags from the one device state, so whichever widgets exist, exactly the half for
// the device in use is visible.
template <class W>
void showPairFor(W* keyboardMouse, W* gamepad, bool onGamepad)
{
    if (keyboardMouse)
        keyboardMouse->isHidden = onGamepad;
    if (gamepad)
        gamepad->isHidden = !onGamepad;
}

bool isFirstPadPress(const kj::InputEvent& event, const kj::InputEvent* previous, kj::GamePadButton button)
{
    return isFirstGamepadPress(event, previous, button);
}

// The per-thread scratch lists of the frame's update and input.
kj::Array<kj::GuiSlotButton*>& acceptingScratch()
{
    // The list keeps its contents between calls, so a user has to empty it before filling it. It
    // is apart from the hover list because the two are filled by different steps of the same tick.
    thread_local kj::Array<kj::GuiSlotButton*> list;
    return list;
}

kj::Array<kj::GuiSlotButton*>& hoverScratch()
{
    thread_local kj::Array<kj::GuiSlotButton*> list;
    return list;
}

// Points at a key and a value of tabButtons, so an entry holds good as long as that map is not
// changed.
struct TabEntry {
    const kj::String* name;
    kj::GuiButtonRect* button;
};

kj::Array<TabEntry>& tabScratch()
{
    thread_local kj::Array<TabEntry> list;
    return list;
}

// Holds selectItemTab's copy of the cells while the grid is rebuilt. It must not be shared with
// seenScratch: selectItemTab calls markTabItemsSeen halfway through and reads its own copy again
// afterwards for the tab marks.
kj::Array<kj::GuiIconGridItem>& selectScratch()
{
    thread_local kj::Array<kj::GuiIconGridItem> cells;
    return cells;
}

kj::Array<kj::GuiIconGridItem>& seenScratch()
{
    thread_local kj::Array<kj::GuiIconGridItem> cells;
    return cells;
}

} // namespace

// Null until someone installs a maker; switchScreenTab ignores a request for the map tab as long
// as it is null.
StateScreenInventory::ScreenMaker StateScreenInventory::makeMapScreen = nullptr;

// A hidden item is filtered out whatever the filter says. An empty filter lets the rest through;
// otherwise the template name has to be listed exactly, without patterns. Filtered items are not
// lost: placeContents and fillGrid put them in hiddenItems, from where they are given back.
bool isItemFilteredOut(const PersistentEntityData& item, const kj::Array<kj::String>& filter)
{
    if (item.isHiddenItem)
        return true;
    if (filter.isEmpty())
        return false;
    for (const kj::String& name : filter)
        if (name == item.templateName)
            return false;
    return true;
}

// ---- the screen ----

StateScreenInventory* StateScreenInventory::create(GameContext& context, const ScreenWorldCallbacks& callbacks)
{
    return new StateScreenInventory(context, callbacks);
}

// Does not touch the player's items: that waits for enter. A configuration that cannot be read is
// only remembered here, since a constructor has no result to report it with, and enter then
// refuses to open the screen.
StateScreenInventory::StateScreenInventory(GameContext& context_, const ScreenWorldCallbacks& callbacks)
    : StateScreen(context_), impl(new Impl)
{
    Impl& m = *impl;
    m.owner = this;
    const kj::String content = context.config ? context.config->contentDirectory : kj::String();
    const kj::String path = kj::normalizePath(kj::joinPath(content.cStr(), kConfigPath).cStr());
    try {
        ConfigParser parser(path.cStr(), mountDataArchive());
        InventoryConfig config;
        parseConfigText(parser, &config);
        m.inventoryEntries = std::move(config.entries);
        // Set last, so an exception from the archive, the parser or the configuration leaves it
        // false.
        m.hasConfiguration = true;
    } catch (const kj::Exception& error) {
        // Without its cells the screen could not give the items back: it will not open.
        print_message("Inventory: %s cannot be read, the screen does not open: %s\n", path.cStr(), error.what());
    }
    backgroundImage = kj::String();
    m.worldCallbacks = callbacks;
    m.screenTab = 0;

    GameGraphics* graphics = context.graphics;
    // The world is drawn twice into textures of the window's size, once with false and once with
    // true as drawScene's second argument, and draw blends from the first to the second. Without
    // graphics, configuration or a drawScene callback both handles stay without a value and draw
    // leaves them out.
    if (graphics && graphics->resourceManager() && context.config && m.worldCallbacks.drawScene) {
        const kj::Vector2<int32_t> size = context.config->windowSize;
        graphics->setActiveRenderQueue(GameGraphics::OpaqueDepthless);
        m.worldSnapshot = graphics->createUserRenderTarget(size.x, size.y);
        m.worldCallbacks.drawScene(graphics->userRenderTargetFrameBuffer(m.worldSnapshot), false);
        RendererD3D11::setFrameBuffer(nullptr);
        m.backgroundSnapshot = graphics->createUserRenderTarget(size.x, size.y);
        m.worldCallbacks.drawScene(graphics->userRenderTargetFrameBuffer(m.backgroundSnapshot), true);
        RendererD3D11::setFrameBuffer(nullptr);
    }
}

// This is where the items go home. hasContents is true only after enter has taken the record and
// loaded the widgets, so a screen that refused to open does not return it a second time. Marking
// and writeBack come before setInventoryContainers because they change what it hands over. The
// textures are released while impl still has their handles, and impl goes while the base's gui and
// context still exist.
StateScreenInventory::~StateScreenInventory()
{
    Impl& m = *impl;
    if (m.hasContents) {
        m.markTabItemsSeen();
        m.writeBack();
        m.worldCallbacks.setInventoryContainers(m.contents);
    }
    if (context.graphics) {
        context.graphics->releaseUserTexture(m.worldSnapshot);
        context.graphics->releaseUserTexture(m.backgroundSnapshot);
    }
    impl = kj::AutoPtr<Impl>();
}

// Rebuilds the record from what the widgets show. The order is a priority: eaten items, kept
// equipment, equipment buttons, quick slots, the player's grid, the container, then leftovers. An
// item found at an earlier place is not given back at a later one, so a new place for items has to
// be put in at the right point.
void StateScreenInventory::Impl::writeBack()
{
    InventoryContents& c = contents;
    c.equipOps.clear();
    c.playerItems.clear();
    c.quickEquipSlotItems.clear();
    // In repair mode placeContents leaves the container's grid unfilled, so the container's list
    // must stay as it came; clearing it here would lose its items.
    const bool readsContainer = containerGrid && !(c.containerFlags & kContainerRepair);
    if (readsContainer)
        c.containerItems.clear();

    // Every item goes back exactly once: the first place that shows it wins.
    kj::Array<const PersistentEntityData*> returned;
    // Items are compared by address, not by name: two potions of one template are two items and
    // both go back. Null references are dropped.
    auto giveBack = [&](ItemList& to, const ItemRef& item) {
        if (!item || returned.contains(item.get()))
            return;
        returned.append(item.get());
        to.append(item);
    };
    // Eaten items go first. Once in returned they cannot also reach playerItems through the
    // leftovers loop, which would give the player the eaten item back.
    for (PersistentEntityData* eaten : consumption.consumedItems)
        if (const ItemRef* item = findShown(eaten))
            giveBack(c.dissolvedItems, *item);

    // Equipment; that of hidden slot buttons goes back as it came.
    for (const EquipOp& kept : keptEquipOps) {
        // placeContents took this item out of playerItems so that no cell would show it; it goes
        // back in here beside its equip record. An item named by several records is added once.
        c.equipOps.append(kept);
        if (kept.item && !returned.contains(kept.item.get())) {
            returned.append(kept.item.get());
            c.playerItems.append(kept.item);
        }
    }
    for (kj::GuiSlotButton* button : slotButtons) {
        // Quick slots have a list of their own below, hidden buttons were covered by keptEquipOps,
        // and the drag sink is not a place to keep items.
        if (button->desc.hidden || quickEquipSlots.contains(button) || button == dragSink)
            continue;
        auto equip = [&](const kj::String& slot, const ItemRef& item) {
            EquipOp& op = c.equipOps.append(EquipOp());
            op.slotName = slot;
            op.item = item;
            op.baselineOpIndex = -1;
            op.isSlotWastingRequested = true;
        };
        // An item without a name is still an item: only a button showing none is empty.
        if (button->itemName.isEmpty() && !button->item) {
            // An emptied slot is recorded with a null item for each of its slot names, so the
            // record says that it is empty rather than saying nothing about it.
            for (const kj::String& slot : button->desc.slots)
                equip(slot, ItemRef());
            continue;
        }
        const ItemRef* item = findShown(button->item);
        const ItemComponent* component = item ? itemComponentOf(**item) : nullptr;
        // A button that shows a name but holds no item, which updateSlotButtonStates calls
        // Unavailable, stops here and writes no record for its slots.
        if (!item || !component || !component->usableSlots)
            continue;
        // One usable slot name among the button's is enough. An item that fits none of them gets
        // no equip record and falls through to the leftovers, which return it to the side it came
        // from.
        bool fits = false;
        for (const kj::String& slot : button->desc.slots)
            fits = fits || component->usableSlots->contains(slot);
        if (!fits)
            continue;
        // The button's slots are recorded one by one: with slots A and B and an item usable in A
        // only, A gets the item and B gets an empty record.
        for (const kj::String& slot : button->desc.slots)
            equip(slot, component->usableSlots->contains(slot) ? *item : ItemRef());
        giveBack(c.playerItems, *item);
    }
    for (kj::GuiSlotButton* button : quickEquipSlots) {
        const ItemRef* item = button->item ? findShown(button->item) : nullptr;
        // An empty quick slot adds a null reference, because placeContents matches items to
        // buttons by index. Leaving it out would move the item of slot 3 to slot 2 at the next
        // opening.
        c.quickEquipSlotItems.append(item ? *item : ItemRef());
        if (item)
            giveBack(c.playerItems, *item);
    }
    ItemList gathered;
    if (inventoryGrid)
        collectGridItems(*inventoryGrid, gathered);
    for (const ItemRef& item : gathered)
        giveBack(c.playerItems, item);
    if (readsContainer) {
        gathered.clear();
        collectGridItems(*containerGrid, gathered);
        for (const ItemRef& item : gathered)
            giveBack(c.containerItems, item);
    }
    // What no slot or cell shows any more goes back to the side it came from, unchanged.
    for (const ItemRef& item : shownItems) {
        // These items are in shownItems but in no slot or cell. The side is looked up in
        // containerSideItems, filled at opening, so something of the container's does not end up
        // with the player by accident.
        const bool fromContainer = containerSideItems.contains(item.get());
        if (!fromContainer)
            giveBack(c.playerItems, item);
        else if (readsContainer)
            giveBack(c.containerItems, item);
    }
    for (const ItemRef& item : unplacedItems)
        giveBack(c.playerItems, item);

    c.health = consumption.health;
    c.stamina = consumption.stamina;
    c.experience = consumption.experience;
    c.drunkennessTarget = consumption.drunkenness;
}

// A false result leaves hasContents false, which turns updateScreen, handleScreenInput and the
// destructor's return of items into no-ops. The record and the quest storage are fetched before
// load, because the widget callbacks read the mode, the level, the container's label and the quest
// flags while they bind the widgets.
bool StateScreenInventory::enter()
{
    Impl& m = *impl;
    if (!m.hasConfiguration)
        return false;
    const ScreenWorldCallbacks& world = m.worldCallbacks;
    // These three callbacks are required: without the first two the items could not be taken or
    // returned, and without the factory no component could be looked up. The others are optional
    // and are tested before use.
    if (!world.getInventoryContainers || !world.setInventoryContainers || !world.getEntityFactory) {
        print_message("Inventory: no world to show, the screen does not open\n");
        return false;
    }
    world.getEntityFactory(&m.entityFactory);
    if (world.getQuestStorage)
        world.getQuestStorage(&m.questStorage);
    if (world.getDissolvedTemplateNameMap)
        world.getDissolvedTemplateNameMap(&m.dissolvedTemplates);
    if (!m.entityFactory) {
        print_message("Inventory: the world has no entity factory, the screen does not open\n");
        return false;
    }
    m.descriptionPanel.entityFactory = m.entityFactory;
    m.descriptionPanel.dissolvedTemplates = m.dissolvedTemplates;

    world.getInventoryContainers(m.contents);
    try {
        kj::ZipFileSystem* archive = mountDataArchive();
        // Thrown rather than returned, so that this failure also passes through the handler below,
        // which returns the record.
        if (!archive)
            throw kj::IOException("Inventory: no data archive");
        m.load(*archive, menuConfigPath.cStr(), kScreenName);
        if (const char* missing = m.missingWidget())
            kj::throwMissingMenuPart(kj::String::format("widget \"%s\" of screen \"%s\"", missing, kScreenName));
    } catch (const kj::Exception& error) {
        // Nothing has moved yet: the world gets its record back as it gave it.
        print_message("Inventory: the screen does not open: %s\n", error.what());
        world.setInventoryContainers(m.contents);
        return false;
    }
    // equipSlots is slotButtons without the drag sink. Searches for a place to put an item use it,
    // so the sink is not offered as one.
    for (kj::GuiSlotButton* button : m.slotButtons)
        if (button != m.dragSink)
            m.equipSlots.append(button);
    // From here on the destructor is responsible for returning the record.
    m.hasContents = true;
    m.placeContents();
    if (context.audio)
        context.audio->muffleChannels();
    return true;
}

// Works in a fixed order: slots, then the player's grid, then the container's, then layout, focus,
// tab and icons. Slots come first because an item worn in one must leave playerItems before the
// grid is filled, or it would show twice. refreshCellIcons comes last, as it reads
// showsEquippedItems, which applyInputDeviceLayout sets, and the cells that selectItemTab
// rebuilds.
void StateScreenInventory::Impl::placeContents()
{
    InventoryContents& c = contents;
    consumption.entityFactory = entityFactory;
    consumption.gui = owner->gui.get();
    consumption.inventoryEntries = &inventoryEntries;
    consumption.dissolvedTemplates = dissolvedTemplates;
    consumption.containerMode = c.containerFlags;
    consumption.health = c.health;
    consumption.maxHealth = c.maxHealth;
    consumption.stamina = c.stamina;
    consumption.maxStamina = c.maxStamina;
    consumption.drunkenness = c.drunkennessTarget;
    consumption.experience = c.experience;
    shownItems.clear();

    // Slots first; an item the slot refuses, or that a later one displaces, stays an inventory item.
    kj::Array<PersistentEntityData*> slotted;
    // An item that is already shown is skipped: writeBack records a button's item once per slot
    // name, so the same item can come up in several equip records. The put may refuse the item or
    // push out an earlier one, so nothing is decided about playerItems here; the pass over slotted
    // does that at the end.
    auto putIntoSlot = [&](kj::GuiSlotButton& button, const ItemRef& item) {
        if (findShown(item.get()))
            return;
        GuiOpSlotButton op(button, *entityFactory, *owner->gui, slotButtons, c.containerFlags, 0.0f, nullptr);
        op.put(GuiOpEntry{item->name, item.get()});
        shownItems.append(item);
        slotted.append(item.get());
    };
    // Bounded by both counts, as the layout may have fewer quick slots than the record has
    // entries.
    for (int32_t i = 0; i < c.quickEquipSlotItems.count() && i < quickEquipSlots.count(); ++i)
        if (c.quickEquipSlotItems[i])
            putIntoSlot(*quickEquipSlots[i], c.quickEquipSlotItems[i]);
    for (const EquipOp& op : c.equipOps) {
        if (!op.item)
            continue;
        for (kj::GuiSlotButton* button : slotButtons) {
            if (!button->desc.slots.contains(op.slotName))
                continue;
            if (button->desc.hidden) {
                // A hidden slot shows nothing and takes nothing: its equipment stays as it is.
                keptEquipOps.append(op);
                // Runs backwards, so that removing an entry does not shift the ones still to be
                // looked at.
                for (int32_t i = c.playerItems.count() - 1; i >= 0; --i)
                    if (c.playerItems[i].get() == op.item.get())
                        c.playerItems.removeAt(i);
            } else {
                putIntoSlot(*button, op.item);
            }
            break;
        }
    }
    // Looks at the buttons only after the last put, because a later item can displace an earlier
    // one. What a button still holds leaves playerItems; what none holds is made an ordinary
    // inventory item again.
    for (PersistentEntityData* item : slotted) {
        bool held = false;
        for (const kj::GuiSlotButton* button : slotButtons)
            held = held || button->item == item;
        if (held) {
            for (int32_t i = c.playerItems.count() - 1; i >= 0; --i)
                if (c.playerItems[i].get() == item)
                    c.playerItems.removeAt(i);
        } else {
            // ref points into shownItems, so the item has to be appended to playerItems before the
            // loop below removes that entry. The removal lets the grid pass add the item to
            // shownItems afresh, without a double entry.
            const ItemRef* ref = findShown(item);
            bool listed = false;
            for (const ItemRef& other : c.playerItems)
                listed = listed || other.get() == item;
            if (ref && !listed)
                c.playerItems.append(*ref);
            for (int32_t i = shownItems.count() - 1; i >= 0; --i)
                if (shownItems[i].get() == item)
                    shownItems.removeAt(i);
        }
    }

    if (inventoryGrid) {
        if (!hiddenItems.find(inventoryGrid))
            hiddenItems.insert(inventoryGrid);
        inventoryGrid->cells.reserve(inventoryEntries.count());
        // Each item takes the first cell whose pattern matches it, once.
        kj::Array<const PersistentEntityData*> placed;
        for (const GuiIconGridEntry& entry : inventoryEntries) {
            for (const kj::String& pattern : entry.templateNames) {
                // One cell per pattern, not per entry: an entry with two patterns makes two cells
                // with the same tab and position, of which selectItemTab decides which one is
                // visible.
                kj::GuiIconGridItem& cell = inventoryGrid->cells.append(kj::GuiIconGridItem());
                cell.entry = entry;
                for (const ItemRef& item : c.playerItems) {
                    // An item that matches several patterns goes to the earliest one in the
                    // configuration, so a narrow pattern has to stand before a broad one to get
                    // its items.
                    if (!item || placed.contains(item.get()) || !matchesNamePattern(pattern, item->templateName))
                        continue;
                    placed.append(item.get());
                    if (isItemFilteredOut(*item, c.filterPlayerItemsAllowed))
                        hiddenItems.find(inventoryGrid)->append(item);
                    else
                        addItemToGridCell(*item, inventoryGrid->cells.last(), *entityFactory);
                    shownItems.append(item);
                }
            }
        }
        // Items that no pattern matches have no cell to show them. They are kept aside and
        // writeBack adds them to playerItems again, so opening and closing the screen does not
        // cost the player anything.
        for (const ItemRef& item : c.playerItems)
            if (item && !placed.contains(item.get()))
                unplacedItems.append(item);
    } else {
        unplacedItems = c.playerItems;
    }

    if (!(c.containerFlags & kContainerRepair) && containerGrid) {
        fillGrid(c.containerItems, *containerGrid, buyPriceFactor);
        // Remembers by address which items began on the container's side, for the leftovers step
        // of writeBack.
        for (const ItemRef& item : c.containerItems)
            containerSideItems.append(item.get());
        sortGridCells(containerGrid->cells.data(), containerGrid->cells.count(), *entityFactory);
    }
    applyInputDeviceLayout();
    // With no container mode, or no container widget, the player's grid starts focused; otherwise
    // the container does.
    focusedGrid = c.containerFlags == 0 || !containerGrid ? inventoryGrid : containerGrid;
    if (focusedGrid)
        focusedGrid->hasFocusMark = true;
    // keepSeenMarks is true because the player has not looked at anything yet: the new-item marks
    // must survive the opening.
    selectItemTab(c.selectedTabName, true);
    refreshCellIcons();
}

// Paints the two snapshots instead of the live world, then the GUI, then the messages on top.
void StateScreenInventory::draw(float)
{
    GameGraphics* graphics = context.graphics;
    if (!graphics || !graphics->resourceManager())
        return;
    const Impl& m = *impl;
    const kj::Vector2<int32_t> size = context.config ? context.config->windowSize : kj::Vector2<int32_t>{1280, 720};
    ScreenCamera camera;
    camera.setViewport(0, 0, size.x, size.y);
    graphics->setNormalMode(1);
    graphics->setCamera(camera);
    graphics->setActiveRenderQueue(GameGraphics::AlphaBlendDepthless);
    const kj::Rect2f whole{0.0f, 0.0f, float(size.x), float(size.y)};
    // The two weights run against each other. At fade 0 the plain picture is opaque and the
    // processed one invisible; at fade 1 it is the other way round. The processed picture is drawn
    // second and so lies over the plain one.
    const uint32_t plain = packColor(kj::easeOutCubicLerp(kj::RGBA{255, 255, 255, 255}, kj::RGBA{255, 255, 255, 0}, m.fade));
    const uint32_t processed =
        packColor(kj::easeOutCubicLerp(kj::RGBA{255, 255, 255, 0}, kj::RGBA{255, 255, 255, 255}, m.fade));
    if (m.worldSnapshot.hasValue())
        graphics->drawSprite(whole, m.worldSnapshot, nullptr, &plain);
    if (m.backgroundSnapshot.hasValue())
        graphics->drawSprite(whole, m.backgroundSnapshot, nullptr, &processed);
    // The queued sprites are sent off before the normal mode changes and the GUI canvas starts its
    // own drawing.
    graphics->flush();
    graphics->setNormalMode(0);
    GameGraphicsGuiCanvas canvas(*graphics);
    gui->draw(canvas, showMenuDebugRectangles);
    drawDisplayMessages(*graphics);
}

// ---- the GUI record ----

StateScreenInventory::Impl::Impl() = default;

// The three operations are dropped in the body, while the members they point into, such as
// contents and inventoryEntries, still exist.
StateScreenInventory::Impl::~Impl()
{
    worldSnapshot = kj::Handle<kj::SubTexture2D>();
    backgroundSnapshot = kj::Handle<kj::SubTexture2D>();
    tabButtons = {};
    consumption.consumeOp.reset();
    pendingMove.reset();
    dragOp.reset();
}

// Turns the plain pointer of a cell or button back into the reference that shares the item. Null
// for a null or unknown item. The result points into shownItems, so appending to or removing from
// that list can invalidate it; copy the reference first.
const StateScreenInventory::Impl::ItemRef* StateScreenInventory::Impl::findShown(const PersistentEntityData* item) const
{
    if (!item)
        return nullptr;
    for (const ItemRef& shown : shownItems)
        if (shown.get() == item)
            return &shown;
    return nullptr;
}

// Looked up by template name, so items of one template share the component. Null without a
// factory; callers test the result, as not everything need be an item.
const ItemComponent* StateScreenInventory::Impl::itemComponentOf(const PersistentEntityData& item) const
{
    return entityFactory ? entityFactory->getTemplateComponent<ItemComponent>(item.templateName.cStr()) : nullptr;
}

// Returns the name of the first required widget that load did not bind, or null when all are
// there. enter turns a name into an exception, so code after it can use the grid without a test.
const char* StateScreenInventory::Impl::missingWidget() const
{
    if (!inventoryGrid)
        return "INVENTORY";
    if (const char* missing = descriptionPanel.missingWidget())
        return missing;
    // Crafting mode needs none of the rest, since onImage and onLabel refuse those widgets in that
    // mode.
    if (isCraftingMode())
        return nullptr;
    struct Need {
        const void* widget;
        const char* name;
    };
    const Need needs[] = {
        {containerRectangles.keyboardMouse, "KEYBOARD_MOUSE_CONTAINER_ORANGE_RECTANGLE"},
        {containerRectangles.gamepad, "GAMEPAD_CONTAINER_ORANGE_RECTANGLE"},
        {statsRectangles.keyboardMouse, "KEYBOARD_MOUSE_STATS_DARK_RECTANGLE"},
        {statsRectangles.gamepad, "GAMEPAD_STATS_DARK_RECTANGLE"},
        {healthRectangles.keyboardMouse, "KEYBOARD_MOUSE_HEALTH_DARK_RECTANGLE"},
        {healthRectangles.gamepad, "GAMEPAD_HEALTH_DARK_RECTANGLE"},
        {quickEquipLabel, "QUICK_EQUIP_TEXT"},
        {gamepadQuickEquipIcon, "GAMEPAD_ICON_QUICK_EQUIP_DIRECTIONAL_PAD"},
        {quickSlot1, "QUICK_EQUIP_SLOT_1"},
        {quickSlot2, "QUICK_EQUIP_SLOT_2"},
        {quickSlot3, "QUICK_EQUIP_SLOT_3"},
    };
    for (const Need& need : needs)
        if (!need.widget)
            return need.name;
    return nullptr;
}

// Builds the source or target side of a move. Callers pass -1, -1 when they mean no particular
// cell. The wallet and the three steal fields are pointers into contents, so executing the move
// changes the record itself. The player's grid gets the fixed-placement kind, which also receives
// the configured entries, because its items belong in set cells.
std::unique_ptr<GuiOp> StateScreenInventory::Impl::gridOp(kj::GuiIconGrid& grid, int32_t column, int32_t row,
                                                          float priceFactor, int32_t* wallet, bool stealing)
{
    // Generic over the operation's type, so both grid kinds are filled in the same way before they
    // are returned as a plain GuiOp.
    auto setUp = [&](auto& op) {
        op.column = column;
        op.row = row;
        op.priceFactor = priceFactor;
        op.wallet = wallet;
        if (stealing) {
            op.stealChance = &contents.stealingChance;
            op.stolenCount = &contents.stealState;
            op.caughtFlag = &contents.wasCaughtStealing;
        }
        op.mode = contents.containerFlags;
    };
    if (&grid == inventoryGrid) {
        auto op = std::make_unique<GuiOpIconGrid_FixedPlacement>(grid, inventoryEntries, *entityFactory, *owner->gui);
        setUp(*op);
        return op;
    }
    auto op = std::make_unique<GuiOpIconGrid>(grid, *entityFactory, *owner->gui);
    setUp(*op);
    return op;
}

// Passes all slot buttons, not just the one meant, since an item in one slot can waste the slots
// of another.
std::unique_ptr<GuiOp> StateScreenInventory::Impl::slotOp(kj::GuiSlotButton& slot, float priceFactor, int32_t* wallet)
{
    return std::make_unique<GuiOpSlotButton>(slot, *entityFactory, *owner->gui, slotButtons, contents.containerFlags,
                                             priceFactor, wallet);
}

// Whether a cell of the player's grid takes the item. The grid hands back what none takes, so a
// move into it is refused up front: a bought or stolen item would be paid for and then lost.
bool StateScreenInventory::Impl::hasCellFor(const PersistentEntityData& item) const
{
    for (const GuiIconGridEntry& entry : inventoryEntries)
        for (const kj::String& pattern : entry.templateNames)
            if (matchesNamePattern(pattern, item.templateName))
                return true;
    return false;
}

// What a target displaces falls back into the player's inventory.
std::unique_ptr<GuiOp> StateScreenInventory::Impl::overflowOp()
{
    return gridOp(*inventoryGrid, -1, -1, 1.0f, nullptr, false);
}

// Decides by name and mode what a grid's items cost and whose money moves. When trading or
// repairing, the player's grid gets the sell factor and the wallet, and the container the buy
// factor and no wallet. The container modes are tested in order, so with several flags set the
// first match counts.
bool StateScreenInventory::Impl::onIconGrid(const kj::String& name, kj::GuiIconGrid* grid, IconGridCallbacks& callbacks)
{
    float priceFactor = 1.0f;
    int32_t* wallet = nullptr;
    bool stealing = false;
    const int32_t mode = contents.containerFlags;
    const bool isInventory = name == "INVENTORY";
    if (isInventory) {
        inventoryGrid = grid;
        descriptionPanel.grid = grid;
        if (mode & (kContainerTrade | kContainerRepair)) {
            priceFactor = sellPriceFactor;
            wallet = &contents.money;
        }
    } else if (name == "CONTAINER") {
        containerGrid = grid;
        // Lets the pad cursor rest on container cells whose entry names no template;
        // updateGamepadFocus would otherwise move it away from them.
        grid->canCursorRestOnEmpty = true;
        if (mode & (kContainerTrade | kContainerRepair))
            priceFactor = buyPriceFactor;
        else if (mode & kContainerSteal)
            stealing = true;
        else if (mode & kContainerBoil)
            grid->capacity = 11;
        else if (mode & kContainerNamed)
            grid->capacity = 1;
    }
    installGridCallbacks(grid, callbacks, isInventory, priceFactor, wallet, stealing);
    return true;
}

// The factor, wallet and steal flag are captured by value when the grid is loaded, so they stay as
// they were for the life of the screen; a change of mode would need new callbacks. The GUI passes
// row before column here, while cellAt, gridOp and prepareConsume take column before row.
void StateScreenInventory::Impl::installGridCallbacks(kj::GuiIconGrid* grid, IconGridCallbacks& callbacks,
                                                      bool isInventory, float priceFactor, int32_t* wallet,
                                                      bool stealing)
{
    callbacks.click = [this, grid, isInventory, priceFactor, stealing](kj::Gui::MouseButton button, int32_t row,
                                                                        int32_t column) {
        if (button == kj::Gui::Left)
            return true;
        if (button != kj::Gui::Right)
            return false;
        // A right click eats from the player's own grid, but not during a drag, when the cell's
        // item may be the one being moved. The release sound is for a click that ate nothing.
        bool ate = false;
        if (isInventory && !dragOp) {
            prepareConsume(consumption, column, row, *grid, true, priceFactor,
                           stealing ? &contents.stealingChance : nullptr, stealing ? &contents.stealState : nullptr,
                           stealing ? &contents.wasCaughtStealing : nullptr, &ate);
            syncConsumption();
        }
        if (!ate)
            owner->gui->playSound(grid->theme.soundDragRelease.cStr(), 0.6f, 1.0f);
        return false;
    };
    callbacks.hover = [this, grid, priceFactor](int32_t row, int32_t column, const kj::Vector2<float>& position) {
        kj::GuiIconGridItem* cell = cellAt(grid, column, row);
        if (!cell || cell->items.isEmpty())
            return false;
        hoveredItem = cell->items[0];
        hoveredPriceFactor = priceFactor;
        // position is relative to the grid, so the grid's own place at the current fade is added
        // to keep the description beside the cell while the screen slides in.
        hoverPosition = grid->position(fade) + position;
        return true;
    };
    callbacks.drag = [this, grid, priceFactor, wallet, stealing](kj::Gui::MouseButton button, int32_t row,
                                                                  int32_t column) {
        // A drag already under way is kept, so passing over other cells does not swap its source.
        if (dragOp)
            return true;
        kj::GuiIconGridItem* cell = cellAt(grid, column, row);
        if (!cell || cell->items.isEmpty())
            return false;
        dragOp = gridOp(*grid, column, row, priceFactor, wallet, stealing);
        // The right button drags the whole stack, any other button one item: on a cell of 7 the
        // count is 7 or 1. executePendingMove sets it back to 0.
        grid->draggedCount = button == kj::Gui::Right ? cell->items.count() : 1;
        return true;
    };
    // Only prepares the move. The cells must not change while the GUI is still working through
    // them, so updateScreen executes it after the pass. The player's grid also asks whether the
    // item is allowed there and has a cell; a refused drop leaves dragOp as it is.
    callbacks.drop = [this, grid, isInventory, priceFactor, wallet](kj::Gui::MouseButton button) {
        if (!dragOp)
            return true;
        const kj::Array<GuiOpEntry> first = dragOp->peekFirst(1);
        if (!first.isEmpty() && first[0].item &&
            (!isInventory || (first[0].item->itemIsAllowedInInventory && hasCellFor(*first[0].item)))) {
            std::unique_ptr<GuiOp> target = gridOp(*grid, -1, -1, priceFactor, nullptr, false);
            // release passes the ownership of all three operations to the transfer and leaves
            // dragOp null, which ends the drag. The count is 1, or -1 for the right button, which
            // drags a whole stack.
            pendingMove = std::make_unique<GuiOpTransfer>(dragOp.release(), target.release(), overflowOp().release(),
                                                          button == kj::Gui::Right ? -1 : 1, wallet);
        }
        owner->gui->playSound(grid->theme.soundDragRelease.cStr(), 0.6f, 1.0f);
        return true;
    };
}

// A quick slot enters quickEquipSlots in the order the layout gives it, and that order is the
// index under which its item is stored in the record.
bool StateScreenInventory::Impl::onSlotButton(const kj::String& name, kj::GuiSlotButton* button,
                                              SlotButtonCallbacks& callbacks)
{
    if (nameStartsWith(name, "QUICK_EQUIP_SLOT_"))
        quickEquipSlots.append(button);
    if (name == "EQUIPMENT_SLOT_WEAPON_R")
        weaponSlot = button;
    else if (name == "QUICK_EQUIP_SLOT_1")
        quickSlot1 = button;
    else if (name == "QUICK_EQUIP_SLOT_2")
        quickSlot2 = button;
    else if (name == "QUICK_EQUIP_SLOT_3")
        quickSlot3 = button;
    if (name == "DRAG_SINK") {
        dragSink = button;
        callbacks.button = [this](kj::Gui::MouseButton, const kj::Gui::ButtonState& state) {
            if (!(state.flags & kj::Gui::Released) || !dragOp)
                return;
            // Cancels the drag. Items change place when a transfer executes, and none was made, so
            // the item stays in its source.
            dragOp.reset();
            owner->gui->playSound(kDumpClick, 0.7f, 0.5f);
        };
        return true;
    }
    if (isCraftingMode()) {
        // Crafting mode shows the slots but lets nothing be dragged out of or into them: the
        // button is disabled and gets no callbacks.
        button->isEnabled = false;
        return true;
    }
    callbacks.button = [this, button](kj::Gui::MouseButton which, const kj::Gui::ButtonState& state) {
        if (which != kj::Gui::Left && which != kj::Gui::Right)
            return;
        // Holding the button over an item starts a drag, unless one is running; the release
        // handled below ends it at whichever button it happens over.
        if (state.flags & kj::Gui::Held) {
            if (!dragOp && button->item) {
                dragOp = slotOp(*button, sellPriceFactor, playerWallet());
                owner->gui->playSound(button->theme.soundClick.cStr(), 0.6f, 1.0f);
            }
            return;
        }
        if (!(state.flags & kj::Gui::Released) || !dragOp)
            return;
        // CanTake was set by updateScreen earlier in the same tick for the buttons that accept the
        // dragged item. The level is compared once more before the move is made: an item of level
        // 5 is refused at level 4 and taken at 5.
        if (button->state == kj::GuiSlotButton::CanTake) {
            const kj::Array<GuiOpEntry> first = dragOp->peekFirst(1);
            if (!first.isEmpty() && first[0].item && first[0].item->itemRequiredLevel <= contents.level) {
                // Copied before the drag is given away, because the sound is chosen by the
                // template afterwards.
                const kj::String templateName = first[0].item->templateName;
                pendingMove = std::make_unique<GuiOpTransfer>(dragOp.release(), slotOp(*button, 0.0f, nullptr).release(),
                                                              overflowOp().release(), 1, playerWallet());
                playItemEquipSound(templateName, *entityFactory, *owner->gui);
            }
        }
        if (!pendingMove)
            owner->gui->playSound(kDumpClick, 0.7f, 0.5f);
    };
    callbacks.hover = [this, button](const kj::Vector2<float>& position) {
        hoveredItem = button->item;
        hoveredPriceFactor = playerSidePriceFactor();
        hoverPosition = position;
    };
    return true;
}

// Returning false refuses the image. That happens in crafting mode for the paper doll and for the
// stats, health and quick-equip parts; missingWidget does not ask for them then.
bool StateScreenInventory::Impl::onImage(const kj::String& name, kj::GuiImageRect* image)
{
    if (isCraftingMode() && (name == "PAPER_DOLL_MALE" || name == "GAMEPAD_ICON_QUICK_EQUIP_DIRECTIONAL_PAD" ||
                             name == "GAMEPAD_CONTAINER_ORANGE_RECTANGLE" || nameContains(name, "STATS_DARK_RECTANGLE") ||
                             nameContains(name, "HEALTH_DARK_RECTANGLE")))
        return false;
    struct Binding {
        const char* name;
        kj::GuiImageRect** field;
    };
    ItemDescriptionPanel& p = descriptionPanel;
    // Maps layout names to the fields that receive them. An image with another name is accepted
    // and simply not remembered, so a new image that code has to reach needs a line here.
    const Binding bindings[] = {
        {"GAMEPAD_ICON_INVENTORY_TAB", &gamepadInventoryTabIcon},
        {"GAMEPAD_ICON_MAP_TAB", &gamepadMapTabIcon},
        {"GAMEPAD_ICON_ITEM_CATEGORY_LEFT", &gamepadCategoryLeftIcon},
        {"GAMEPAD_ICON_ITEM_CATEGORY_RIGHT", &gamepadCategoryRightIcon},
        {"GAMEPAD_ICON_QUICK_EQUIP_DIRECTIONAL_PAD", &gamepadQuickEquipIcon},
        {"KEYBOARD_MOUSE_CONTAINER_ORANGE_RECTANGLE", &containerRectangles.keyboardMouse},
        {"GAMEPAD_CONTAINER_ORANGE_RECTANGLE", &containerRectangles.gamepad},
        {"KEYBOARD_MOUSE_STATS_DARK_RECTANGLE", &statsRectangles.keyboardMouse},
        {"GAMEPAD_STATS_DARK_RECTANGLE", &statsRectangles.gamepad},
        {"KEYBOARD_MOUSE_HEALTH_DARK_RECTANGLE", &healthRectangles.keyboardMouse},
        {"GAMEPAD_HEALTH_DARK_RECTANGLE", &healthRectangles.gamepad},
        {"PLAYER_ITEMS_DETAILS_RECTANGLE", &p.detailsRectangle},
        {"PLAYER_ITEMS_DETAILS_TOP_BAR", &p.detailsTopBar},
        {"ITEM_ICON_GOLD", &p.goldIcon},
        {"ITEM_HINT_ICON_1", &p.hintIcons[0]},
        {"ITEM_HINT_ICON_2", &p.hintIcons[1]},
        {"ITEM_HINT_ICON_3", &p.hintIcons[2]},
        {"ITEM_HINT_EXTRA_ICON_1", &p.hintExtraIcon},
    };
    for (const Binding& binding : bindings)
        if (name == binding.name)
            *binding.field = image;
    return true;
}

// Texts that stay the same while the screen is open (container label, level, rank) are written
// here once. Health, armor, damage and money are rewritten by updateScreen on each tick.
bool StateScreenInventory::Impl::onLabel(const kj::String& name, kj::GuiLabelRect* label)
{
    static const char* const kCraftingHidden[] = {
        "QUICK_EQUIP_TEXT",    "PLAYER_HEALTH_TEXT", "PLAYER_HEALTH_NUMBER",       "PLAYER_LEVEL_TEXT",
        "PLAYER_LEVEL_NUMBER", "PLAYER_LEVEL_ROOTHALL_RANK", "PLAYER_DAMAGE_TEXT", "PLAYER_DAMAGE_NUMBER",
        "PLAYER_ARMOR_TEXT",   "PLAYER_ARMOR_NUMBER", "GAMEPAD_CONTAINER_TEXT"};
    // Tested by substring, so one entry covers the keyboard and the gamepad variant of a label.
    if (isCraftingMode())
        for (const char* part : kCraftingHidden)
            if (nameContains(name, part))
                return false;

    if (nameContains(name, "CONTAINER_TEXT")) {
        label->text = contents.containerLabel;
        if (name == "KEYBOARD_MOUSE_CONTAINER_TEXT")
            containerTextLabels.keyboardMouse = label;
        else if (name == "GAMEPAD_CONTAINER_TEXT")
            containerTextLabels.gamepad = label;
        else if (name == "KEYBOARD_MOUSE_CONTAINER_TEXT_SHADOW")
            containerTextShadowLabels.keyboardMouse = label;
        else if (name == "GAMEPAD_CONTAINER_TEXT_SHADOW")
            containerTextShadowLabels.gamepad = label;
        return true;
    }
    if (name == "QUICK_EQUIP_TEXT") {
        quickEquipLabel = label;
        return true;
    }
    struct Pair {
        const char* part;
        LabelPair* pair;
    };
    const Pair pairs[] = {
        {"PLAYER_HEALTH_TEXT", &healthTextLabels},   {"PLAYER_HEALTH_NUMBER", &healthNumberLabels},
        {"PLAYER_ARMOR_TEXT", &armorTextLabels},     {"PLAYER_ARMOR_NUMBER", &armorNumberLabels},
        {"PLAYER_DAMAGE_TEXT", &damageTextLabels},   {"PLAYER_DAMAGE_NUMBER", &damageNumberLabels},
        {"PLAYER_LEVEL_TEXT", &levelTextLabels},     {"PLAYER_LEVEL_NUMBER", &levelNumberLabels},
        {"PLAYER_LEVEL_ROOTHALL_RANK", &rankLabels},
    };
    for (const Pair& pair : pairs) {
        if (!nameContains(name, pair.part))
            continue;
        // The pair's address tells which text the label gets; the level and the rank are the two
        // that are filled in at load.
        if (pair.pair == &levelNumberLabels)
            label->text = kj::String::format("%d", contents.level);
        else if (pair.pair == &rankLabels)
            label->text = rankTitle(questStorage);
        if (nameContains(name, "KEYBOARD_MOUSE"))
            pair.pair->keyboardMouse = label;
        else if (nameContains(name, "GAMEPAD"))
            pair.pair->gamepad = label;
        return true;
    }
    ItemDescriptionPanel& p = descriptionPanel;
    // Keeps a pointer to the label's own text, so updateScreen can write it directly; it is valid
    // as long as the label is.
    if (name == "PLAYER_MONEY_TEXT")
        moneyText = &label->text;
    else if (name == "PLAYER_STEALING_CHANCE_TEXT")
        stealChanceText = &label->text;
    else if (name == "ITEM_NAME_TEXT")
        p.nameLabel = label;
    else if (name == "ITEM_PRICE_TEXT")
        p.priceLabel = label;
    else if (name == "ITEM_DESCRIPTION_TEXT")
        p.descriptionLabel = label;
    else if (name == "ITEM_ATTRIBUTE_TEXT")
        p.attributeLabel = label;
    else if (name == "ITEM_REQUIRED_LEVEL_TEXT") {
        p.requiredLevelLabel = label;
        p.requiredLevelStyle = label->style;
    } else if (name == "ITEM_HINT_TEXT_1")
        p.hintLabels[0] = label;
    else if (name == "ITEM_HINT_TEXT_2")
        p.hintLabels[1] = label;
    else if (name == "ITEM_HINT_TEXT_3")
        p.hintLabels[2] = label;
    return true;
}

// A button whose name starts with "TAB_" is registered under that full name, and selectItemTab
// compares it with the tab of the configured entries. The two must therefore be spelled alike, or
// the tab shows no cells.
bool StateScreenInventory::Impl::onButton(const kj::String& name, kj::GuiButtonRect* button, ButtonCallback& callback)
{
    if (nameStartsWith(name, "TAB_"))
        tabButtons.insert(name, button);
    // Buttons react when the left mouse button is let go, not when it goes down.
    auto released = [](const kj::Gui::ButtonState& state) {
        return (state.flags & kj::Gui::Released) && state.button == kj::Gui::Left;
    };
    if (name == "BUTTON_BACK") {
        backButton = button;
        callback = [this, released](const kj::Gui::ButtonState& state) {
            if (released(state))
                owner->switchTo(nullptr);
        };
    } else if (name == "MENU_TOP_BUTTON_MAP") {
        callback = [this, released](const kj::Gui::ButtonState& state) {
            if (released(state))
                switchScreenTab(1);
        };
    } else if (name == "MENU_TOP_BUTTON_INVENTORY") {
        callback = [this, released](const kj::Gui::ButtonState& state) {
            if (released(state))
                switchScreenTab(0);
        };
    } else {
        // name is captured by value, since the callback runs long after the argument is gone. A
        // button that is no tab ends up on the default tab, because selectItemTab replaces names
        // it does not know.
        callback = [this, released, name](const kj::Gui::ButtonState& state) {
            if (released(state))
                selectItemTab(name, false);
        };
    }
    return true;
}

// Puts the items through one grid operation, starting at column 0, row 0. A filtered item goes to
// the grid's hidden list instead, yet both kinds enter shownItems, since writeBack must find them
// again. Null references are skipped.
void StateScreenInventory::Impl::fillGrid(const ItemList& items, kj::GuiIconGrid& grid, float priceFactor)
{
    GuiOpIconGrid op(grid, *entityFactory, *owner->gui);
    op.column = op.row = 0;
    op.priceFactor = priceFactor;
    op.mode = contents.containerFlags;
    if (!hiddenItems.find(&grid))
        hiddenItems.insert(&grid);
    for (const ItemRef& item : items) {
        if (!item)
            continue;
        if (isItemFilteredOut(*item, contents.filterPlayerItemsAllowed))
            hiddenItems.find(&grid)->append(item);
        else
            op.put(GuiOpEntry{item->name, item.get()});
        shownItems.append(item);
    }
}

// Goes through all cells, including the hidden ones of other tabs, so the tab on view does not
// affect what is given back. The filtered items follow at the end.
void StateScreenInventory::Impl::collectGridItems(kj::GuiIconGrid& grid, ItemList& out)
{
    for (const kj::GuiIconGridItem& cell : grid.cells)
        for (PersistentEntityData* item : cell.items)
            if (const ItemRef* shown = findShown(item))
                out.append(*shown);
    if (const ItemList* hidden = hiddenItems.find(&grid))
        for (const ItemRef& item : *hidden)
            out.append(item);
}

// Runs on each tick, so picking up a gamepad or going back to the mouse changes the layout while
// the screen is open. The widgets are tested for null, as a layout or crafting mode can leave them
// out.
void StateScreenInventory::Impl::applyInputDeviceLayout()
{
    const bool onGamepad = isPlayerOnGamepad();
    const bool ps4 = owner->context.config && owner->context.config->isGamePadPS4;
    struct Icon {
        kj::GuiImageRect* image;
        const char* ps4Image;
    };
    const Icon icons[] = {{gamepadInventoryTabIcon, "ControllerButton-PS4-Triangle"},
                          {gamepadMapTabIcon, "ControllerButtonSpecial-PS4-Select"},
                          {gamepadCategoryLeftIcon, "ControllerButtonSpecial-PS4-L1"},
                          {gamepadCategoryRightIcon, "ControllerButtonSpecial-PS4-R1"}};
    for (const Icon& icon : icons) {
        if (!icon.image)
            continue;
        icon.image->isHidden = !onGamepad;
        if (ps4)
            icon.image->image = icon.ps4Image;
    }
    if (backButton)
        backButton->isHidden = onGamepad;
    if (!isCraftingMode()) {
        for (const ImagePair* pair : {&containerRectangles, &statsRectangles, &healthRectangles})
            showPairFor(pair->keyboardMouse, pair->gamepad, onGamepad);
        for (const LabelPair* pair :
             {&levelTextLabels, &levelNumberLabels, &rankLabels, &healthTextLabels, &healthNumberLabels,
              &armorTextLabels, &armorNumberLabels, &damageTextLabels, &damageNumberLabels, &containerTextLabels,
              &containerTextShadowLabels})
            showPairFor(pair->keyboardMouse, pair->gamepad, onGamepad);
        if (quickEquipLabel)
            quickEquipLabel->isHidden = onGamepad;
        if (gamepadQuickEquipIcon)
            gamepadQuickEquipIcon->isHidden = !onGamepad;
        // With a pad the slots stand around (1030, 230), 60 units away each: slot 1 at y 170, slot
        // 2 at x 1090, slot 3 at y 290. That matches up, right and down in handleScreenInput, so
        // places and directions have to change together. With the mouse they form a row at y 230,
        // 70 units apart.
        const kj::Vector2<float> padPlaces[3] = {{1030.0f, 170.0f}, {1090.0f, 230.0f}, {1030.0f, 290.0f}};
        const kj::Vector2<float> mousePlaces[3] = {{1040.0f, 230.0f}, {1110.0f, 230.0f}, {1180.0f, 230.0f}};
        kj::GuiSlotButton* slots[3] = {quickSlot1, quickSlot2, quickSlot3};
        for (int32_t i = 0; i < 3; ++i) {
            if (!slots[i])
                continue;
            slots[i]->desc.positionEnd = onGamepad ? padPlaces[i] : mousePlaces[i];
            slots[i]->positionEnd = slots[i]->desc.positionEnd;
        }
    }
    showsEquippedItems = !isCraftingMode();
}

// Moves the focus between the grids and then finds the cursor a cell to stand on. A request of -1
// leaves the container and 1 leaves the player's grid. The container also loses the focus when it
// is empty, and cannot gain it then.
void StateScreenInventory::Impl::updateGamepadFocus()
{
    if (!inventoryGrid)
        return;
    if (focusedGrid == containerGrid && containerGrid &&
        (containerGrid->focusRequest == -1 || containerGrid->cells.isEmpty())) {
        focusedGrid = inventoryGrid;
        containerGrid->hasFocusMark = false;
    } else if (focusedGrid == inventoryGrid && inventoryGrid->focusRequest == 1 && containerGrid &&
               !containerGrid->cells.isEmpty()) {
        focusedGrid = containerGrid;
        inventoryGrid->hasFocusMark = false;
    }
    if (!focusedGrid)
        focusedGrid = inventoryGrid;
    kj::GuiIconGrid& grid = *focusedGrid;
    // The mark goes out while X is held to choose a slot, as the directions then pick a slot
    // rather than a cell. The request is cleared so that it is acted on once.
    grid.hasFocusMark = !isQuickEquipHeld;
    grid.focusRequest = 0;
    if (!isPlayerOnGamepad())
        return;
    auto accepts = [&](const kj::GuiIconGridItem& cell) {
        return !cell.isHidden && (grid.canCursorRestOnEmpty || !cell.entry.templateNames.isEmpty());
    };
    // A cursor on an acceptable cell stays where it is; the search below is for one that lost its
    // cell through a move or a change of tab.
    if (const kj::GuiIconGridItem* cursor = cellAt(&grid, grid.cursorColumn, grid.cursorRow))
        if (accepts(*cursor))
            return;
    int32_t visible = 0;
    for (const kj::GuiIconGridItem& cell : grid.cells)
        visible += !cell.isHidden;
    if (visible == 0)
        return;
    // May name one row too many: 10 visible cells in 5 columns give 2, although rows 0 and 1 hold
    // them all. cellAt returns null or a hidden cell for the extra row, and both are skipped.
    const int32_t lastRow = visible / grid.columns;
    // The first pass looks for a cell with an item, the second for any cell the cursor may rest
    // on. If neither finds one, the cursor keeps its position.
    for (int32_t pass = 0; pass < 2; ++pass) {
        for (int32_t row = 0; row <= lastRow; ++row) {
            for (int32_t column = 0; column < grid.columns; ++column) {
                const kj::GuiIconGridItem* cell = cellAt(&grid, column, row);
                if (!cell || cell->isHidden)
                    continue;
                if (pass == 0 ? !cell->items.isEmpty() : accepts(*cell)) {
                    grid.cursorRow = row;
                    grid.cursorColumn = column;
                    return;
                }
            }
        }
    }
}

// Starts the fade-out itself instead of calling switchTo, so the check for accepted input is not
// made here. The successor waits in nextState until the fade machine hands it over. Asking for the
// tab already shown does nothing.
void StateScreenInventory::Impl::switchScreenTab(int32_t tab)
{
    if (tab == screenTab || screenTab < 0 || screenTab > 1)
        return;
    State* next = nullptr;
    if (tab == 0)
        next = StateScreenInventory::create(owner->context, worldCallbacks);
    else if (tab == 1)
        next = makeMapScreen ? makeMapScreen(owner->context, worldCallbacks) : nullptr;
    else
        print_message("Invalid tab!");
    if (tab == 1 && !next)
        return; // no map screen to switch to
    owner->nextState = next ? kj::SharedPtr<State>(next) : kj::SharedPtr<State>();
    owner->stateTime = 0.0f;
    owner->fadeState = ScreenFadeState::FadeOut;
    if (owner->context.stateManager)
        owner->context.stateManager->reinitGraphics = false;
}

// ---- moves ----

void StateScreenInventory::Impl::unequipToInventory(kj::GuiSlotButton& slot)
{
    // Prepares the move of a worn item into the player's grid. It does nothing during a drag, on
    // an empty slot, or for an item that is not allowed there or has no cell. No wallet is passed:
    // the item stays the player's, so no money changes hands.
    if (dragOp || !slot.item)
        return;
    std::unique_ptr<GuiOp> source = slotOp(slot, sellPriceFactor, nullptr);
    const kj::Array<GuiOpEntry> first = source->peekFirst(1);
    if (first.isEmpty() || !first[0].item || !first[0].item->itemIsAllowedInInventory || !hasCellFor(*first[0].item))
        return;
    std::unique_ptr<GuiOp> target =
        gridOp(*inventoryGrid, -1, -1, isTradingOrRepairing() ? sellPriceFactor : 1.0f, nullptr, false);
    pendingMove = std::make_unique<GuiOpTransfer>(source.release(), target.release(), overflowOp().release(),
                                                  first.count(), nullptr);
    owner->gui->playSound(slot.theme.soundDragRelease.cStr(), 1.0f, 1.0f);
}

// Leaves the choice of slot to findSlotButtonForItem and does nothing when the cell is empty or no
// slot suits the item.
void StateScreenInventory::Impl::quickEquipFromCell(int32_t column, int32_t row)
{
    const kj::GuiIconGridItem* cell = cellAt(inventoryGrid, column, row);
    if (!cell || cell->items.isEmpty())
        return;
    const ItemComponent* component = itemComponentOf(*cell->items[0]);
    if (!component)
        return;
    if (kj::GuiSlotButton* button = findSlotButtonForItem(equipSlots, *component))
        equipFromCell(column, row, *button);
}

// Prepares putting one item of the cell into the given button; what the slot held goes to the
// overflow operation and so into the player's grid. An item above the player's level is refused.
// Callers check beforehand that the slot suits the item.
void StateScreenInventory::Impl::equipFromCell(int32_t column, int32_t row, kj::GuiSlotButton& button)
{
    std::unique_ptr<GuiOp> source = gridOp(*inventoryGrid, column, row, 1.0f, nullptr, false);
    const kj::Array<GuiOpEntry> first = source->peekFirst(1);
    if (first.isEmpty() || !first[0].item || first[0].item->itemRequiredLevel > contents.level)
        return;
    const kj::String templateName = first[0].item->templateName;
    pendingMove = std::make_unique<GuiOpTransfer>(source.release(), slotOp(button, 1.0f, nullptr).release(),
                                                  overflowOp().release(), 1, nullptr);
    playItemEquipSound(templateName, *entityFactory, *owner->gui);
}

void StateScreenInventory::Impl::moveInventoryCellToContainer(int32_t column, int32_t row)
{
    if (!containerGrid)
        return;
    // For a sale the wallet sits on the source operation and the transfer gets none. For a
    // purchase, in moveContainerCellToInventory, it is the reverse. Passing it to both would count
    // the money at both ends.
    std::unique_ptr<GuiOp> source = gridOp(*inventoryGrid, column, row, sellPriceFactor, playerWallet(), false);
    if (source->peekFirst(1).isEmpty())
        return;
    std::unique_ptr<GuiOp> target = gridOp(*containerGrid, 0, 0, buyPriceFactor, nullptr, false);
    pendingMove =
        std::make_unique<GuiOpTransfer>(source.release(), target.release(), overflowOp().release(), 1, nullptr);
}

void StateScreenInventory::Impl::moveContainerCellToInventory(int32_t column, int32_t row)
{
    if (!containerGrid)
        return;
    std::unique_ptr<GuiOp> source = gridOp(*containerGrid, column, row, buyPriceFactor, nullptr, true);
    const kj::Array<GuiOpEntry> first = source->peekFirst(1);
    // Without a cell for the item the move is not even prepared, since the player's grid would
    // hand it back after the payment or the theft.
    if (first.isEmpty() || !first[0].item || !hasCellFor(*first[0].item))
        return;
    std::unique_ptr<GuiOp> target = gridOp(*inventoryGrid, 0, 0, sellPriceFactor, nullptr, false);
    // What does not fit goes back to the container, not to the player's grid as in the other
    // moves.
    std::unique_ptr<GuiOp> overflow = gridOp(*containerGrid, -1, -1, 1.0f, nullptr, false);
    pendingMove =
        std::make_unique<GuiOpTransfer>(source.release(), target.release(), overflow.release(), 1, playerWallet());
}

// Computes each state afresh from what the button holds, which also wipes the drag marks of the
// tick before. A name without an item means Unavailable. With a pad, the slots the item under the
// cursor could go into are marked as well, so updateScreen has to call this before it adds its own
// drag marks.
void StateScreenInventory::Impl::updateSlotButtonStates()
{
    for (kj::GuiSlotButton* button : slotButtons)
        button->state = button->item                ? kj::GuiSlotButton::Holds
                        : !button->itemName.isEmpty() ? kj::GuiSlotButton::Unavailable
                                                      : kj::GuiSlotButton::Free;
    if (!hoveredItem || !isPlayerOnGamepad())
        return;
    const ItemComponent* component = itemComponentOf(*hoveredItem);
    if (!component || !component->usableSlots)
        return;
    // canGoIntoSlot is asked for all buttons before any state changes, so a mark set here cannot
    // influence the answer for the next button.
    kj::Array<kj::GuiSlotButton*>& matching = hoverScratch();
    matching.removeAll();
    for (kj::GuiSlotButton* button : equipSlots)
        if (component->canGoIntoSlot(button, true))
            matching.append(button);
    for (kj::GuiSlotButton* button : matching)
        button->state = contents.level < hoveredItem->itemRequiredLevel ? kj::GuiSlotButton::Unavailable
                                                                         : kj::GuiSlotButton::CanTake;
}

// Does nothing without a prepared move, so it can be called freely. The container is sorted before
// the focus is checked, because sorting changes which item lies under the cursor. selectItemTab
// comes last: it rebuilds the cells, and pointers to cells taken before this call are stale
// afterwards.
void StateScreenInventory::Impl::executePendingMove()
{
    if (!pendingMove)
        return;
    pendingMove->execute();
    if (containerGrid)
        sortGridCells(containerGrid->cells.data(), containerGrid->cells.count(), *entityFactory);
    updateGamepadFocus();
    pendingMove.reset();
    if (inventoryGrid)
        inventoryGrid->draggedCount = 0;
    if (containerGrid)
        containerGrid->draggedCount = 0;
    updateSlotButtonStates();
    selectItemTab(contents.selectedTabName, false);
}

// Copies the results of eating into the record, where the health text and the level-up check of
// updateScreen read them.
void StateScreenInventory::Impl::syncConsumption()
{
    contents.health = consumption.health;
    contents.stamina = consumption.stamina;
    contents.experience = consumption.experience;
    contents.drunkennessTarget = consumption.drunkenness;
}

void StateScreenInventory::Impl::refreshCellIcons()
{
    for (kj::GuiIconGrid* grid : {inventoryGrid, containerGrid}) {
        if (!grid)
            continue;
        for (kj::GuiIconGridItem& cell : grid->cells) {
            const PersistentEntityData* shown = cell.items.isEmpty() ? nullptr : cell.items[0];
            // An empty cell of the player's grid borrows the icon of an equipped item that matches
            // its patterns, so a worn item still shows in its place. Only the icon is set; the
            // cell's item list stays empty.
            if (!shown && grid == inventoryGrid && showsEquippedItems)
                for (const kj::GuiSlotButton* button : slotButtons)
                    if (button->item)
                        for (const kj::String& pattern : cell.entry.templateNames)
                            if (matchesNamePattern(pattern, button->item->templateName))
                                shown = button->item;
            const InventoryIconComponent* icon =
                shown ? entityFactory->getTemplateComponent<InventoryIconComponent>(shown->templateName.cStr())
                      : nullptr;
            if (!icon) {
                cell.icon = kj::String();
                continue;
            }
            const kj::String path = itemIconPath(icon->textureName);
            // Written only when it differs, as this runs for all cells on each tick.
            if (cell.icon != path)
                cell.icon = path;
        }
    }
}

// ---- item tabs and new-item marks ----

void StateScreenInventory::Impl::saveNonEmptyCells(const kj::Array<kj::GuiIconGridItem>& cells,
                                                   kj::Array<kj::GuiIconGridItem>& out)
{
    // Drops just the blank cells that selectItemTab made to fill the rows. Cells with a pattern
    // are kept even when empty, as they are the fixed places of the inventory. Without the filter,
    // each change of tab would add another set of blanks.
    out.removeAll();
    for (const kj::GuiIconGridItem& cell : cells)
        if (!cell.items.isEmpty() || !cell.entry.templateNames.isEmpty())
            out.append(cell);
}

// Rebuilds the grid so that the chosen tab's cells stand at their configured places and the others
// follow, hidden. tab is taken by value, because callers pass contents.selectedTabName itself and
// the default may replace it here. It also serves as a refresh after a move, with the tab
// unchanged.
void StateScreenInventory::Impl::selectItemTab(kj::String tab, bool keepSeenMarks)
{
    if (!inventoryGrid)
        return;
    // A name no tab button has would show an empty grid with no tab chosen.
    if (tab.isEmpty() || (!tabButtons.isEmpty() && !tabButtons.find(tab)))
        tab = kDefaultTab;
    for (auto& entry : tabButtons)
        entry.value->isSelected = entry.key == tab;
    kj::Array<kj::GuiIconGridItem>& saved = selectScratch();
    saveNonEmptyCells(inventoryGrid->cells, saved);
    kj::GuiIconGrid& grid = *inventoryGrid;
    grid.cells.removeAll();
    // The highest row in use decides the size: entries in rows 0 to 3 of a 5-column grid give 4
    // rows and 20 cells.
    int32_t rows = 0;
    for (const GuiIconGridEntry& entry : inventoryEntries)
        if (entry.tab == tab)
            rows = std::max(rows, entry.position.y + 1);
    grid.cells.resize(grid.columns * rows);
    for (kj::GuiIconGridItem& cell : saved) {
        // A cell of no tab is never shown, but it keeps its items.
        cell.isHidden = true;
        if (!cell.entry.tab.isEmpty() && cell.entry.tab == tab) {
            kj::GuiIconGridItem* visible = cellAt(&grid, cell.entry.position.x, cell.entry.position.y);
            // Two cells can share a place. Once one with items stands there, the later one stays
            // hidden but keeps its items; an empty one is replaced.
            if (cell.entry.position.x >= 0 && visible && visible->items.isEmpty()) {
                cell.isHidden = false;
                *visible = cell;
            }
        }
        // Hidden cells go behind the full rows, so that row times columns plus column still finds
        // the visible ones.
        if (cell.isHidden)
            grid.cells.append(cell);
    }
    // contents.selectedTabName is still the tab being left, so its items now count as seen. It
    // must therefore not be updated before this point.
    if (!keepSeenMarks && tab != contents.selectedTabName)
        markTabItemsSeen();
    for (auto& entry : tabButtons) {
        // A tab is marked when one of its items has not been seen; the chosen tab never is, as its
        // cells carry the marks themselves.
        bool hasNew = false;
        if (entry.key != tab)
            for (const kj::GuiIconGridItem& cell : saved)
                if (cell.entry.tab == entry.key)
                    for (const PersistentEntityData* item : cell.items)
                        hasNew = hasNew || !item->hasPlayerSeenThisInInventory;
        if (!hasNew)
            entry.value->markImage = kj::String();
        else if (entry.value->markImage != kNewItemMark)
            entry.value->markImage = kNewItemMark;
    }
    updateNewItemMarks();
    isDescriptionHidden = false;
    updateGamepadFocus();
    contents.selectedTabName = tab;
}

// Sets the flag through the item pointers, so the copies of the cells are enough. Called when a
// tab is left and when the screen goes, which is why marks stay visible while the tab is open.
// Without a button for the selected tab nothing is marked.
void StateScreenInventory::Impl::markTabItemsSeen()
{
    if (!inventoryGrid)
        return;
    kj::Array<kj::GuiIconGridItem>& saved = seenScratch();
    saveNonEmptyCells(inventoryGrid->cells, saved);
    if (!tabButtons.find(contents.selectedTabName))
        return;
    for (kj::GuiIconGridItem& cell : saved)
        if (cell.entry.tab == contents.selectedTabName)
            for (PersistentEntityData* item : cell.items)
                item->hasPlayerSeenThisInInventory = true;
}

void StateScreenInventory::Impl::updateNewItemMarks()
{
    for (kj::GuiIconGridItem& cell : inventoryGrid->cells) {
        if (cell.isHidden)
            continue;
        bool hasNew = false;
        for (const PersistentEntityData* item : cell.items)
            hasNew = hasNew || !item->hasPlayerSeenThisInInventory;
        if (!hasNew)
            cell.markImage = kj::String();
        else if (cell.markImage != kNewItemMark)
            cell.markImage = kNewItemMark;
    }
}

// ---- the frame ----

void StateScreenInventory::updateScreen(float dt, float stateTime_, float fadeWeight_)
{
    // The order of the tick matters: finish eating, set the slot states, apply layout and focus,
    // run the GUI, execute a move, then fill in texts and the description. The slot callbacks in
    // the GUI pass rely on the states set just before.
    Impl& m = *impl;
    if (!m.hasContents)
        return;
    InventoryContents& c = m.contents;
    m.fade = fadeWeight_;
    // A window without focus may not hear of the button being let go, so the drag is cancelled
    // instead of hanging on the pointer.
    if (context.config && !context.config->hasFocus)
        m.dragOp.reset();

    // Eating can empty cells, so the container is sorted and the tab rebuilt before anything below
    // reads them.
    if (m.consumption.consumeOp) {
        collectConsumption(m.consumption);
        if (m.containerGrid)
            sortGridCells(m.containerGrid->cells.data(), m.containerGrid->cells.count(), *m.entityFactory);
        m.selectItemTab(c.selectedTabName, false);
    }
    m.updateSlotButtonStates();

    // Shows where the dragged item can go. All usable buttons are first set to Dragging, then the
    // accepting ones to CanTake, or to Unavailable when the player's level is too low. Slots lost
    // to wasting come last and win.
    if (m.dragOp) {
        const kj::Array<GuiOpEntry> dragged = m.dragOp->peekFirst(1);
        const ItemComponent* component =
            !dragged.isEmpty() && dragged[0].item ? m.itemComponentOf(*dragged[0].item) : nullptr;
        if (component) {
            kj::Array<kj::GuiSlotButton*>& accepting = acceptingScratch();
            accepting.removeAll();
            if (component->usableSlots)
                for (kj::GuiSlotButton* button : m.equipSlots)
                    if (component->canGoIntoSlot(button, true))
                        accepting.append(button);
            for (kj::GuiSlotButton* button : m.slotButtons)
                if (button->state != kj::GuiSlotButton::Unavailable)
                    button->state = kj::GuiSlotButton::Dragging;
            for (kj::GuiSlotButton* b : accepting) {
                if (c.level < dragged[0].item->itemRequiredLevel) {
                    b->state = kj::GuiSlotButton::Unavailable;
                    continue;
                }
                b->state = kj::GuiSlotButton::CanTake;
                // Finds buttons whose item wastes a slot of the accepting one. If the item held in
                // A wastes slot B and the dragged item fits B, A turns Unavailable.
                for (kj::GuiSlotButton* other : m.slotButtons) {
                    const ItemComponent* held = other->item ? m.itemComponentOf(*other->item) : nullptr;
                    if (!held || !held->wastedSlots)
                        continue;
                    for (const kj::String& wasted : *held->wastedSlots)
                        if (b->desc.slots.contains(wasted))
                            other->state = kj::GuiSlotButton::Unavailable;
                }
            }
            // The dragged item's own wasted slots are blocked too, even where the steps above set
            // CanTake.
            if (component->wastedSlots)
                for (kj::GuiSlotButton* button : m.slotButtons)
                    for (const kj::String& wasted : *component->wastedSlots)
                        if (button->desc.slots.contains(wasted))
                            button->state = kj::GuiSlotButton::Unavailable;
        }
    }

    m.applyInputDeviceLayout();
    m.updateGamepadFocus();
    const bool onGamepad = isPlayerOnGamepad();
    // Cleared before the GUI pass, whose hover callbacks set it again if the pointer is still over
    // an item.
    if (!onGamepad)
        m.hoveredItem = nullptr;
    m.refreshCellIcons();
    m.update(*gui, stateTime_, fadeWeight_);
    // The first pass has already queued the old state for drawing. Its operations are thrown away
    // and the GUI runs again, so the frame shows the items where they are now and not one tick
    // late.
    if (m.pendingMove) {
        m.executePendingMove();
        m.refreshCellIcons();
        gui->clearOps();
        m.update(*gui, stateTime_, fadeWeight_);
    }
    m.hoveredSlot = nullptr;

    if (!onGamepad) {
        // No description is shown for an item being dragged.
        if (m.dragOp || m.pendingMove)
            m.hoveredItem = nullptr;
        if (!m.hoveredItem)
            m.hoveredPriceFactor = 1.0f;
        m.isQuickEquipHeld = m.hasQuickEquipped = false;
    } else if (m.focusedGrid) {
        kj::GuiIconGrid& grid = *m.focusedGrid;
        m.hoveredItem = nullptr;
        // A description hidden with a trigger stays hidden for that one cell; as soon as the
        // cursor moves on, it shows again.
        if (kj::Vector2<int32_t>{grid.cursorColumn, grid.cursorRow} != m.descriptionCell) {
            m.descriptionCell = {-1, -1};
            m.isDescriptionHidden = false;
        }
        if (const kj::GuiIconGridItem* cell = cellAt(&grid, grid.cursorColumn, grid.cursorRow)) {
            if (!cell->items.isEmpty()) {
                m.hoveredItem = cell->items[0];
                m.hoverPosition = grid.cursorPosition;
                m.hoveredPriceFactor = &grid == m.inventoryGrid ? m.playerSidePriceFactor() : m.buyPriceFactor;
            }
            // An equipped item whose template the cell names replaces the cell's own item as the
            // hovered one. hoveredSlot is set with it, which is how handleScreenInput knows that X
            // should take the item off. Names are compared exactly here, not as patterns.
            for (const kj::String& name : cell->entry.templateNames) {
                for (kj::GuiSlotButton* button : m.slotButtons) {
                    if (button->item && button->item->templateName == name) {
                        m.hoveredItem = button->item;
                        m.hoveredSlot = button;
                        m.hoverPosition = grid.cursorPosition;
                        m.hoveredPriceFactor = m.playerSidePriceFactor();
                        break;
                    }
                }
            }
        }
    }

    char text[64];
    std::snprintf(text, sizeof text, "%d/%d", roundToInt(c.health), roundToInt(c.maxHealth));
    writePair(m.healthNumberLabels, text);
    // Damage starts from the player's own value, armor from 0. A piece with 12 armor and 3 damage
    // taken adds 9. Quick slots add no damage, and hidden items add nothing to either sum.
    float armor = 0.0f, damage = c.damage;
    for (const kj::GuiSlotButton* button : m.slotButtons) {
        if (!button->item || button->item->isHiddenItem)
            continue;
        if (!button->desc.slots.isEmpty())
            armor += button->item->armor - button->item->armorDamageTaken;
        if (!button->desc.isQuickEquipSlot)
            damage += button->item->itemDamageByPlayer + button->item->itemDamageBaseChange;
    }
    std::snprintf(text, sizeof text, "%d", roundToInt(armor));
    writePair(m.armorNumberLabels, text);
    if (m.moneyText) {
        std::snprintf(text, sizeof text, "%d", c.money);
        *m.moneyText = text;
    }
    if ((c.containerFlags & kContainerSteal) && m.stealChanceText) {
        // The chance is a share from 0 to 1: 0.35 shows as 35%.
        std::snprintf(text, sizeof text, "Steal (chance %d%%)", roundToInt(c.stealingChance * 100.0f));
        *m.stealChanceText = text;
    }
    std::snprintf(text, sizeof text, "%d", roundToInt(damage));
    writePair(m.damageNumberLabels, text);

    ItemDescriptionPanel::Frame frame;
    frame.dt = dt;
    frame.gui = gui.get();
    // Lives until the end of the function, because the frame holds a pointer to it while the
    // description panel updates.
    std::optional<GameGraphicsGuiCanvas> canvas;
    if (context.graphics && context.graphics->resourceManager()) {
        canvas.emplace(*context.graphics);
        frame.canvas = &*canvas;
    }
    frame.item = m.isDescriptionHidden ? nullptr : m.hoveredItem;
    frame.position = m.hoverPosition;
    frame.slot = m.hoveredSlot;
    frame.slotButtons = &m.equipSlots;
    frame.pointerMoved = gui->pointerMoved;
    frame.virtualScreenSize = virtualScreenSize;
    frame.playerLevel = c.level;
    frame.priceFactor = m.hoveredPriceFactor;
    // False only for a pad whose focus is outside the player's grid; with the mouse it is true.
    frame.isPlayerSide = !(onGamepad && m.focusedGrid != m.inventoryGrid);
    frame.mode = c.containerFlags;
    frame.isGamePadPS4 = context.config && context.config->isGamePadPS4;
    frame.isGamepadInUse = onGamepad;
    m.descriptionPanel.update(frame);

    updateDisplayMessages(dt);
    // A player with no next level (no level-up record: 0 to reach) is not sent back for one.
    if (c.wasCaughtStealing || (c.experienceForNextLevel > 0 && c.experience >= c.experienceForNextLevel))
        switchTo(nullptr);
}

// Handles pad buttons first, then Escape and the configured keys. True tells the base that the
// event is used up. Moves prepared here wait for the next updateScreen, except where
// executePendingMove is called directly.
bool StateScreenInventory::handleScreenInput(const kj::InputEvent& event, const kj::InputEvent* previous)
{
    Impl& m = *impl;
    if (!m.hasContents)
        return false;
    InventoryContents& c = m.contents;
    if (isPlayerOnGamepad() && event.type == kj::kInputGamepad) {
        using kj::GamePadButton;
        if (isFirstPadPress(event, previous, GamePadButton::LeftShoulder) ||
            isFirstPadPress(event, previous, GamePadButton::RightShoulder)) {
            kj::Array<TabEntry>& tabs = tabScratch();
            tabs.removeAll();
            for (auto& entry : m.tabButtons)
                tabs.append(TabEntry{&entry.key, entry.value});
            // The map's order says nothing about the layout, so the tabs are sorted from left to
            // right to make the shoulder buttons step the way the player sees them.
            std::stable_sort(tabs.begin(), tabs.end(), [](const TabEntry& a, const TabEntry& b) {
                return a.button->positionEnd.x < b.button->positionEnd.x;
            });
            int32_t l = -1;
            for (int32_t i = 0; i < tabs.count(); ++i)
                if (*tabs[i].name == c.selectedTabName)
                    l = i;
            const bool left = event.button == GamePadButton::LeftShoulder;
            // Stops at both ends instead of wrapping: with 3 tabs and the last one chosen, the
            // right shoulder gives min(3, 2) = 2, the same tab, and nothing happens.
            const int32_t h = left ? std::max(l - 1, 0) : std::min(l + 1, tabs.count() - 1);
            if (h != l && h >= 0) {
                m.selectItemTab(*tabs[h].name, false);
                // A button's theme gives one volume and pitch, so the draws have nothing to vary.
                gui->playSound(tabs[h].button->theme.soundClick.cStr(), 0.6f, 1.0f);
            }
            return true;
        }
        if (isFirstPadPress(event, previous, GamePadButton::LeftTrigger) ||
            isFirstPadPress(event, previous, GamePadButton::RightTrigger)) {
            m.isDescriptionHidden = !m.isDescriptionHidden;
            // Remembers the cell the choice was made on; updateScreen undoes the hiding when the
            // cursor leaves it.
            if (m.focusedGrid)
                m.descriptionCell = {m.focusedGrid->cursorColumn, m.focusedGrid->cursorRow};
            return true;
        }
        const ItemComponent* component = m.hoveredItem ? m.itemComponentOf(*m.hoveredItem) : nullptr;
        kj::GuiIconGrid* bag = m.inventoryGrid;
        if (!m.isCraftingMode() && component && m.focusedGrid == bag && event.button == GamePadButton::X) {
            // The number of slots that accept the item decides what X does. With one, a press
            // equips the item or takes it off at once. With two or more, X is held while a
            // direction picks the slot. With none, the event goes on to the checks below.
            int32_t n = 0;
            for (const kj::GuiSlotButton* button : m.equipSlots)
                n += component->canGoIntoSlot(button, true);
            auto emptySameItems = [&] {
                for (kj::GuiSlotButton* button : m.slotButtons)
                    if (button->item && button->item->templateName == m.hoveredItem->templateName)
                        m.unequipToInventory(*button);
            };
            if (n == 1) {
                m.isQuickEquipHeld = m.hasQuickEquipped = false;
                if (isFirstPadPress(event, previous, GamePadButton::X)) {
                    if (m.hoveredSlot)
                        m.unequipToInventory(*m.hoveredSlot);
                    else
                        m.quickEquipFromCell(bag->cursorColumn, bag->cursorRow);
                }
                return true;
            }
            if (n >= 2) {
                const bool wasHeld = m.isQuickEquipHeld;
                // Press and release both come through here. If a direction equipped something
                // during the hold, the release merely ends it. Otherwise the press counts as a tap
                // and takes the item off.
                m.isQuickEquipHeld = event.gamepadPhase == kj::kGamepadButtonPressed;
                if (wasHeld && !m.isQuickEquipHeld) {
                    if (m.hasQuickEquipped) {
                        m.hasQuickEquipped = false;
                    } else {
                        emptySameItems();
                        m.executePendingMove();
                    }
                }
                return true;
            }
        }
        if (!m.isCraftingMode() && component && m.focusedGrid == bag && m.isQuickEquipHeld) {
            // Left is the weapon slot, up, right and down are quick slots 1, 2 and 3. The
            // directional pad and the stick do the same.
            kj::GuiSlotButton* target = nullptr;
            if (isFirstPadPress(event, previous, GamePadButton::DirPadLeft) ||
                isFirstPadPress(event, previous, GamePadButton::StickLeft))
                target = m.weaponSlot;
            else if (isFirstPadPress(event, previous, GamePadButton::DirPadRight) ||
                     isFirstPadPress(event, previous, GamePadButton::StickRight))
                target = m.quickSlot2;
            else if (isFirstPadPress(event, previous, GamePadButton::DirPadUp) ||
                     isFirstPadPress(event, previous, GamePadButton::StickUp))
                target = m.quickSlot1;
            else if (isFirstPadPress(event, previous, GamePadButton::DirPadDown) ||
                     isFirstPadPress(event, previous, GamePadButton::StickDown))
                target = m.quickSlot3;
            const kj::GuiIconGridItem* cell = cellAt(bag, bag->cursorColumn, bag->cursorRow);
            if (target && cell && !cell->items.isEmpty()) {
                const ItemComponent* first = m.itemComponentOf(*cell->items[0]);
                if (first && first->canGoIntoSlot(target, true)) {
                    // A copy is needed: executePendingMove rebuilds the cells, after which cell no
                    // longer points at anything valid.
                    const kj::String templateName = cell->items[0]->templateName;
                    for (kj::GuiSlotButton* button : m.slotButtons)
                        if (button->item && button->item->templateName == templateName) {
                            // Takes the same kind of item out of other slots first. Each move is
                            // executed at once, because pendingMove holds a single move and the
                            // next would replace it.
                            m.unequipToInventory(*button);
                            m.executePendingMove();
                        }
                    m.equipFromCell(bag->cursorColumn, bag->cursorRow, *target);
                    // Tells the release of X that the hold was used, so that it does not take the
                    // item off again.
                    m.hasQuickEquipped = true;
                }
                return true;
            }
        }
        if (isFirstPadPress(event, previous, GamePadButton::A)) {
            // Eats from the player's own grid only. No steal fields are passed, as the food is
            // already the player's. The press is used up even when nothing was edible.
            if (m.hoveredItem && m.focusedGrid == bag && component && component->edible) {
                prepareConsume(m.consumption, bag->cursorColumn, bag->cursorRow, *bag, true, 1.0f, nullptr, nullptr,
                               nullptr, nullptr);
                m.syncConsumption();
            }
            return true;
        }
        // Sends the item under the cursor to the other side. With no container widget the move
        // functions return at once.
        if (isFirstPadPress(event, previous, GamePadButton::B)) {
            if (m.hoveredItem && m.focusedGrid == bag)
                m.moveInventoryCellToContainer(bag->cursorColumn, bag->cursorRow);
            else if (m.hoveredItem && m.focusedGrid && m.focusedGrid == m.containerGrid)
                m.moveContainerCellToInventory(m.containerGrid->cursorColumn, m.containerGrid->cursorRow);
            return true;
        }
    }

    if (isFirstEscapePress(event, previous)) {
        switchTo(nullptr);
        return true;
    }
    const kj::Array<InputConfigEntry>* bindings = context.config ? &context.config->inputConfig : nullptr;
    if (!bindings)
        return false;
    // The action key closes the screen only when it was opened in a container mode; in the plain
    // inventory it is not used here.
    if (c.containerFlags != 0 && isInputEventBoundToAction(InputConfigAction::Action, event, previous, *bindings)) {
        switchTo(nullptr);
        return true;
    }
    // The key for the tab on view closes the screen, and the key for the other tab switches to it.
    if (isInputEventBoundToAction(InputConfigAction::Inventory, event, previous, *bindings)) {
        if (m.screenTab != 0)
            m.switchScreenTab(0);
        else
            switchTo(nullptr);
        return true;
    }
    if (isInputEventBoundToAction(InputConfigAction::Map, event, previous, *bindings)) {
        if (m.screenTab == 1)
            switchTo(nullptr);
        else
            m.switchScreenTab(1);
        return true;
    }
    return false;
}
