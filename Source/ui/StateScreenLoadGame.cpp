#include "ui/StateScreenLoadGame.h"

#include "data/PersistentEntityData.h"
#include "engine/core/Exception.h"
#include "engine/core/Path.h"
#include "engine/io/DirectoryFileList.h"
#include "engine/io/FileSystem.h"
#include "engine/io/Log.h"
#include "engine/io/WinFileSystem.h"
#include "game/GameConfig.h"
#include "game/SaveSlotNames.h"
#include "game/UserConfig.h"
#include "graphics/GameGraphics.h"
#include "graphics/GuiCanvas.h"
#include "session/GameContext.h"
#include "session/SaveFiles.h"
#include "session/SaveRecovery.h"
#include "session/SaveSlot.h"
#include "session/World.h"
#include "session/WorldOwner.h"
#include "ui/ScreenMenuFile.h"
#include "ui/StateScreenMainMenu.h"
#include "ui/StateScreenPause.h"
#include "world/SaveData.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace {

// Between a reason and what lies beside it, in virtual units.
constexpr float kReasonGap = 16.0f;

struct SlotEntry {
    kj::GuiListRow row;
    std::array<int32_t, 6> key{}; // year, month, day, hour, minute, second
};

// The header of the save at path; false (logged) when it cannot be read, is too old or names no
// player. damage then says why a save that is damaged (not merely too old) is not offered.
bool readSlotHeader(const char* path, SaveDataHeader& header, kj::String& damage)
{
    // Only the header is read: the screen lists the slot, nothing is loaded.
    print_message("Reading the header of %s... ", path);
    try {
        readSaveHeader(path, header);
    } catch (const kj::Exception& error) {
        print_message("%s\n", error.what());
        damage = "damaged save, its header cannot be read";
        return false;
    }
    // No save of the game was ever written with version 0: the header is damaged.
    if (header.version == 0) {
        print_message("Rejecting damaged version 0!\n");
        damage = "damaged save, its version is 0";
        return false;
    }
    if (header.version < StateScreenLoadGame::kMinimumSaveVersion) {
        print_message("Rejecting incompatible version %i (minimum supported version is %i)!\n", int(header.version),
                      int(StateScreenLoadGame::kMinimumSaveVersion));
        return false;
    }
    if (!header.player.persistentData) {
        print_message("Rejecting a header without a player!\n");
        damage = "damaged save, its header holds no player";
        return false;
    }
    print_message("ok!\n");
    return true;
}

// What the load screen says of a slot that a stopped save or slot change left: the file that is
// left, whether that marker is damaged, and whether the slot change kept the slot's old save.
kj::String describeStoppedSave(const kj::String& pending)
{
    const kj::String file = getFileName(pending.cStr());
    bool isDamaged = false;
    bool isOldSaveKept = false;
    if (pending.endsWith(".slot")) {
        SaveSlotChange change;
        isDamaged = !readSaveSlotMarker(pending, change);
        const kj::String keptSave = keptSaveFileName(replaceExtension(pending.cStr(), ".sav"));
        isOldSaveKept = kj::WinFileSystem::instance().exists(keptSave.cStr());
    } else if (pending.endsWith(".recover")) {
        kj::Array<SavePaths> paths;
        isDamaged = !readSaveRecoveryMarker(pending, paths);
    }
    // Short enough for the row: the player learns first that the old save is not lost.
    return kj::String::format("%s, '%s' is %s", isOldSaveKept ? "old save kept" : "stopped save", file.cStr(),
                              isDamaged ? "damaged" : "left");
}

// The slots of names that have no save file but a marker ("X.slot", "X.recover") or kept files
// ("X.sav.kept", or any "<name>.kept" of no other slot: X is its name up to the first "." or
// "-"), each with the first such file.
kj::Array<std::pair<kj::String, kj::String>> slotsWithoutSave(const kj::Array<kj::String>& names)
{
    kj::Array<std::pair<kj::String, kj::String>> found;
    const auto has = [&](const kj::String& name) { return std::find(names.begin(), names.end(), name) != names.end(); };
    const auto add = [&](const kj::String& slot, const kj::String& file) {
        if (!isSafeSaveNamePart(slot) || has(slot.concat(".sav")))
            return;
        for (const auto& [known, first] : found)
            if (known == slot)
                return;
        found.append({slot, file});
    };
    for (const char* extension : {".slot", ".recover", ".sav.kept"}) {
        const int32_t length = int32_t(std::char_traits<char>::length(extension));
        for (const kj::String& name : names)
            if (name.endsWith(extension) && name.length() > length)
                add(name.substring(0, name.length() - length), name);
    }
    for (const kj::String& name : names) {
        if (!name.endsWith(".kept"))
            continue;
        bool isKnown = false;
        for (const kj::String& slot : names)
            if (slot.endsWith(".sav") && isFileOfSaveSlot(name, slot.substring(0, slot.length() - 4)))
                isKnown = true;
        for (const auto& [slot, first] : found)
            if (isFileOfSaveSlot(name, slot))
                isKnown = true;
        if (isKnown)
            continue;
        int32_t end = 0;
        while (end < name.length() && name[end] != '.' && name[end] != '-')
            ++end;
        add(name.substring(0, end), name);
    }
    return found;
}

kj::GuiListRow makeRow(const char* a, const char* b, const char* c, const char* d, bool selectable)
{
    kj::GuiListRow row;
    for (const char* cell : {a, b, c, d})
        row.cells.append(cell);
    row.isSelectable = selectable;
    return row;
}

kj::String slotPath(const char* folder, const kj::String& slot)
{
    return kj::String::format("%s/%s", folder, slot.cStr());
}

} // namespace

kj::String formatSaveDate(const kj::FileDate& date)
{
    static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const char* month = date.month >= 1 && date.month <= 12 ? kMonths[date.month - 1] : "";
    return kj::String::format("%s %s%d, %d", month, date.day < 10 ? "0" : "", date.day, date.year);
}

StateScreenLoadGame* StateScreenLoadGame::create(GameContext& context, bool isSaveMode, bool openedFromMainMenu)
{
    return new StateScreenLoadGame(context, isSaveMode, openedFromMainMenu);
}

StateScreenLoadGame::StateScreenLoadGame(GameContext& context_, bool isSaveMode, bool openedFromMainMenu)
    : StateScreen(context_), m_impl(new Impl)
{
    Impl& m = *m_impl;
    m.owner = this;
    m.isSaveMode = isSaveMode;
    m.openedFromMainMenu = openedFromMainMenu;
    m.inGameState = context.stateManager ? context.stateManager->activeState.get() : nullptr;
    // A running save's marker is not a sign of damage: the list is read once it has ended.
    if (World* world = worldOf(m.inGameState))
        world->waitForSave();
    readMenuFile(m.menuConfig, menuConfigPath.cStr());
    const kj::ScreenDescription& screen = m.menuConfig.screen(kScreenName);
    m.menu = buildMenu(m.menuConfig, screen, kScreenName, kMenuName);
    m.list = buildList(m.menuConfig, screen, kScreenName, kListName);
    m.list->rows.clear();
    if (!m.menu->items.isEmpty())
        m.menu->items[0].name = isSaveMode ? "SAVE GAME" : "LOAD GAME";
    if (isSaveMode)
        m.list->rows.append(makeRow(kNewSlotText, "", "", "", true));
    readSlots();

    int32_t selected = 0;
    const kj::String savePath = context.config ? context.config->savePath : kj::String();
    for (int32_t r = 0; r < m.list->rows.count(); ++r) {
        const kj::GuiListRow& row = m.list->rows[r];
        if (row.isSelectable && slotPath(kSaveFolder, row.cells[0]) == savePath) {
            selected = r;
            break;
        }
    }
    m.list->selectedRow = selected;
    m.list->selectedColumn = -1;
    m.list->scrollToRow(selected);
    m.menu->isActive = true;
}

StateScreenLoadGame::~StateScreenLoadGame() = default;

void StateScreenLoadGame::readSlots()
{
    Impl& m = *m_impl;
    kj::FileSystem& disk = kj::WinFileSystem::instance();
    kj::Array<SlotEntry> slots;
    kj::Array<SlotEntry> refused;
    const DirectoryFileList files(kSaveFolder, false);
    kj::Array<kj::String> names;
    for (const kj::String& path : files)
        names.append(getFileName(path.cStr()));
    // Named, so that the player knows which save it is; it cannot be chosen.
    const auto refuse = [&](const kj::String& slot, const kj::String& reason, const kj::String& dated) {
        const kj::FileDate date = disk.getModificationDate(slotPath(kSaveFolder, dated).cStr());
        SlotEntry entry;
        entry.row = makeRow(slot.cStr(), reason.cStr(), "", formatSaveDate(date).cStr(), false);
        entry.key = {date.year, date.month, date.day, date.hour, date.minute, date.second};
        refused.append(std::move(entry));
    };
    for (const kj::String& name : names) {
        if (!name.endsWith(".sav"))
            continue;
        const kj::String path = slotPath(kSaveFolder, name);
        // The rule recovery applies: a slot it could not repair is not offered.
        const kj::String slot = name.substring(0, name.length() - 4);
        if (!isSafeSaveNamePart(slot)) {
            print_message("Ignoring save '%s': not a save's name.\n", path.cStr());
            ++m.incompatibleCount;
            continue;
        }
        const kj::String pending = findPendingSaveMarker(slotPath(kSaveFolder, slot));
        if (!pending.isEmpty()) {
            print_message("Ignoring save '%s': its save was stopped and could not be repaired ('%s' is left).\n",
                          path.cStr(), pending.cStr());
            refuse(slot, describeStoppedSave(pending), name);
            continue;
        }
        SaveDataHeader header;
        kj::String damage;
        if (!readSlotHeader(path.cStr(), header, damage)) {
            if (damage.isEmpty())
                ++m.incompatibleCount;
            else
                refuse(slot, damage, name);
            continue;
        }
        const kj::FileDate date = disk.getModificationDate(path.cStr());
        SlotEntry entry;
        const kj::String level = kj::String::format("%u", unsigned(header.player.persistentData->level));
        entry.row = makeRow(slot.cStr(), header.areaName.cStr(), level.cStr(), formatSaveDate(date).cStr(), true);
        entry.key = {date.year, date.month, date.day, date.hour, date.minute, date.second};
        slots.append(std::move(entry));
    }
    // A slot whose save file a stopped slot change set aside still has its marker or its kept
    // files: it is named too.
    for (const auto& [slot, file] : slotsWithoutSave(names)) {
        const kj::String pending = findPendingSaveMarker(slotPath(kSaveFolder, slot));
        print_message("Ignoring save slot '%s': its save was stopped and could not be repaired ('%s' is left).\n",
                      slot.cStr(), pending.cStr());
        refuse(slot, describeStoppedSave(pending.isEmpty() ? slotPath(kSaveFolder, file) : pending), file);
    }
    // The slots that can be chosen stay together, so the pad steps through them alone.
    const auto newestFirst = [](const SlotEntry& a, const SlotEntry& b) { return a.key > b.key; };
    std::sort(slots.begin(), slots.end(), newestFirst);
    std::sort(refused.begin(), refused.end(), newestFirst);
    for (SlotEntry& entry : slots)
        m.list->rows.append(std::move(entry.row));
    for (SlotEntry& entry : refused)
        m.list->rows.append(std::move(entry.row));
    if (m.incompatibleCount >= 1) {
        const kj::String text = kj::String::format("+%d incompatible save%s in the folder", m.incompatibleCount,
                                                   m.incompatibleCount == 1 ? "" : "s");
        m.list->rows.append(makeRow("", text.cStr(), "", "", false));
    }
}

void StateScreenLoadGame::setListFocus(bool focused)
{
    m_impl->listHasFocus = focused;
    m_impl->list->isFocused = focused;
}

void StateScreenLoadGame::updateScreen(float, float time, float fade)
{
    Impl& m = *m_impl;
    kj::GuiList& list = *m.list;
    if (gui->navigationPending && (gui->navigationX != 0 || gui->navigationY != 0)) {
        gui->navigationPending = false;
        if (m.listHasFocus) {
            if (gui->navigationY != 0) {
                int32_t first = -1, last = -1;
                for (int32_t r = 0; r < list.rows.count(); ++r)
                    if (list.rows[r].isSelectable) {
                        first = first < 0 ? r : first;
                        last = r;
                    }
                if (first >= 0) {
                    list.selectedRow = std::clamp(list.selectedRow + gui->navigationY, first, last);
                    list.scrollToRow(list.selectedRow);
                }
            } else if (gui->navigationX < 0) {
                setListFocus(false);
            }
        } else if (gui->navigationY < 0) {
            m.menu->selectPrevious();
        } else if (gui->navigationY > 0) {
            m.menu->selectNext();
        } else if (gui->navigationX > 0) {
            setListFocus(true);
        }
    }
    std::optional<GameGraphicsGuiCanvas> hubCanvas;
    kj::GuiCanvas* canvas = m.textCanvas;
    if (!canvas && context.graphics && context.graphics->resourceManager())
        canvas = &hubCanvas.emplace(*context.graphics);
    // A greyed row's reason takes its column and the empty level column, never the date's.
    if (canvas && !m.reasonsFitted && list.columnWidths.count() >= 4) {
        m.reasonsFitted = true;
        const kj::GuiTextStyle style = list.theme.textStyle(list.theme.colorDisabled);
        const float width = list.columnWidths[1] + list.columnWidths[2] - kReasonGap;
        for (kj::GuiListRow& row : list.rows)
            if (!row.isSelectable && row.cells.count() >= 3 && row.cells[2].isEmpty())
                row.cells[1] = kj::fitText(*gui, *canvas, row.cells[1].cStr(), style, width);
    }
    const auto onAction = [this](const kj::String& action) { onMenuAction(action); };
    m.menu->update(*gui, time, fade, onAction);
    bool confirmed = false;
    list.update(
        *gui, time, fade,
        [&list, &confirmed](kj::Gui::MouseButton button, int32_t row, int32_t column) {
            if (row == list.selectedRow && column == list.selectedColumn)
                confirmed = true;
            return button == kj::Gui::Left;
        },
        {}, {});
    if (!m.statusText.isEmpty()) {
        const kj::Rect2f box = list.rect(fade);
        const kj::Rect2f below{box.x, box.y + box.height + 8.0f, box.width, 40.0f};
        gui->drawText(below, m.statusText.cStr(), m.menu->theme.textStyle(fadeColor(m.menu->theme.colorHover, fade)),
                      kj::GuiTextAlign::Right, list.layer);
        if (!m.statusReason.isEmpty()) {
            // In lines right of the menu, so that none runs past the screen or under the buttons.
            const kj::GuiTextStyle style = list.theme.textStyle(fadeColor(list.theme.colorDefault, fade));
            const kj::Rect2f buttons = m.menu->rect(fade);
            const float left = std::max(below.x, buttons.x + buttons.width + kReasonGap);
            const float width = below.x + below.width - left;
            // Broken again only when the reason or its width changes, not every frame.
            if (canvas && width != m.statusLinesWidth) {
                m.statusLinesWidth = width;
                m.statusLines = kj::wrapText(*gui, *canvas, m.statusReason.cStr(), style, width);
            }
            kj::Array<kj::String> unbroken;
            if (!canvas)
                unbroken.append(m.statusReason);
            const kj::Array<kj::String>& lines = canvas ? m.statusLines : unbroken;
            const float step = style.size * 1.25f;
            for (int32_t i = 0; i < lines.count(); ++i) {
                const kj::Rect2f reason{left, below.y + below.height + float(i) * step, width, below.height};
                gui->drawText(reason, lines[i].cStr(), style, kj::GuiTextAlign::Right, list.layer);
            }
        }
    }
    if (confirmed)
        onMenuAction("START");
}

bool StateScreenLoadGame::handleScreenInput(const kj::InputEvent& event, const kj::InputEvent* previous)
{
    // Opened from the main menu, Escape is BACK: closing the screen would leave the player in
    // the world made behind the menu.
    if (m_impl->openedFromMainMenu && isFirstEscapePress(event, previous)) {
        onMenuAction("BACK");
        return true;
    }
    return handleMenuPadInput(*m_impl->menu, event, previous, [this](const kj::String& action) { onMenuAction(action); });
}

void StateScreenLoadGame::onMenuAction(const kj::String& action)
{
    Impl& m = *m_impl;
    if (action == "START") {
        if (isPlayerOnGamepad() && !m.listHasFocus) {
            setListFocus(true);
            return;
        }
        if (m.isSaveMode)
            saveIntoSelectedSlot();
        else
            loadSelectedSlot();
    } else if (action == "BACK") {
        if (m.listHasFocus)
            setListFocus(false);
        else if (m.openedFromMainMenu)
            switchTo(StateScreenMainMenu::create(context));
        else
            switchTo(StateScreenPause::create(context));
    }
}

void StateScreenLoadGame::saveIntoSelectedSlot()
{
    Impl& m = *m_impl;
    GameConfig* config = context.config;
    if (!config || m.list->selectedRow < 0 || m.list->selectedRow >= m.list->rows.count() ||
        !m.list->rows[m.list->selectedRow].isSelectable)
        return;
    kj::FileSystem& disk = kj::WinFileSystem::instance();
    // The slot in use is copied whole, not while a save rewrites it; that save may also change
    // which slot is in use.
    World* world = worldOf(m.inGameState);
    if (world)
        world->waitForSave();
    const kj::String oldPath = config->savePath;
    const kj::String oldSlot = getFileName(oldPath.cStr());
    kj::String newSlot;
    if (m.list->selectedRow != 0) {
        newSlot = m.list->rows[m.list->selectedRow].cells[0];
    } else {
        newSlot = findFreeSaveSlot(disk, kSaveFolder);
    }
    const bool changesSlot = newSlot != oldSlot;
    const auto fail = [&] {
        // The game goes on saving into the slot it had.
        config->savePath = oldPath;
        m.statusText = kSaveFailedText;
        print_message("%s\n", kSaveFailedText);
    };
    if (!isSafeSaveNamePart(newSlot) || (changesSlot && !world)) {
        fail();
        return;
    }
    config->savePath = slotPath(kSaveFolder, newSlot);
    if (changesSlot && !prepareSaveSlot(kSaveFolder, oldSlot, newSlot)) {
        fail();
        return;
    }
    // A save into a new slot writes the configuration once it is whole.
    if (!changesSlot)
        try {
            saveUserConfig(*config);
        } catch (const kj::Exception& error) {
            print_message("WARNING: %s\n", error.what());
        }
    if (world && !world->saveGame(true)) {
        if (changesSlot)
            settleSaveSlot(config->savePath, false);
        fail();
        return;
    }
    switchTo(nullptr);
}

void StateScreenLoadGame::loadSelectedSlot()
{
    Impl& m = *m_impl;
    GameConfig* config = context.config;
    const kj::GuiList& list = *m.list;
    if (!config || list.rows.isEmpty() || list.selectedRow < 0 || list.selectedRow >= list.rows.count() ||
        !list.rows[list.selectedRow].isSelectable)
        return;
    World* world = worldOf(m.inGameState);
    if (world)
        world->waitForSave();
    const kj::String oldPath = config->savePath;
    config->savePath = slotPath(kSaveFolder, list.rows[list.selectedRow].cells[0]);
    if (world && !world->startLoadGame()) {
        // The save cannot be loaded: the world in play and its slot stay, and the screen says why.
        config->savePath = oldPath;
        showLoadFailure(world->loadRefusal());
        return;
    }
    try {
        saveUserConfig(*config);
    } catch (const kj::Exception& error) {
        print_message("WARNING: %s\n", error.what());
    }
    switchTo(nullptr);
}

void StateScreenLoadGame::showLoadFailure(const kj::String& reason)
{
    m_impl->statusText = kLoadFailedText;
    m_impl->statusReason = reason;
    m_impl->statusLinesWidth = -1.0f;
    if (reason.isEmpty())
        print_message("%s\n", kLoadFailedText);
    else
        print_message("%s %s\n", kLoadFailedText, reason.cStr());
}

void openLoadFailure(GameContext& context, const kj::String& reason)
{
    const kj::SharedPtr<State> open = context.getCurrentState();
    if (auto* screen = dynamic_cast<StateScreenLoadGame*>(open.get()); screen && !screen->impl().isSaveMode) {
        screen->showLoadFailure(reason);
        return;
    }
    StateScreenLoadGame* screen = StateScreenLoadGame::create(context, false, false);
    screen->showLoadFailure(reason);
    context.setNextState(screen);
}
