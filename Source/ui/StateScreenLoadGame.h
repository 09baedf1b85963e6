#pragma once
// StateScreenLoadGame: the save and load screen ("SCREEN_SAVELOADGAME" of the menu description
// file). Its list "SAVE_GAMES" shows the slots found in "Saves", newest first (slot name, area,
// player level, file date), with a "<NEW SLOT>" row first in save mode, then, greyed and newest
// first, the slots a stopped save left unrepaired (slot name, why, file date), and a row counting
// the saves that cannot be read last; its menu "MAIN" knows START (save into or load the selected
// slot) and BACK (to the screen that opened it).
//
//   screen->switchTo(StateScreenLoadGame::create(context, true, false));  // save, from the pause screen
//
// A slot N is every file in "Saves" named N followed by "." or "-" (the save N.sav, its write,
// old and recovery variants, its cache files); only files named "N.sav" with N a safe name (no
// "/", "\" or "..", the rule recovery applies) are listed. Saving into another slot than the one
// in use prepares it (session/SaveSlot.h): its files are kept until the save into it is whole.
// When the slot cannot be prepared or the world refuses the save, the slot in use stays, the new
// slot stays as it was and the screen shows "Saving FAILED!"; a save that cannot be loaded keeps
// the world in play and shows "Loading FAILED!" with the world's reason under it. The folder is
// read once, when the screen is made. Main thread only.
#include "engine/core/Array.h"
#include "engine/core/AutoPtr.h"
#include "engine/core/String.h"
#include "engine/gui/GuiDesc.h"
#include "engine/gui/GuiWidgets.h"
#include "ui/StateScreen.h"

#include <cstdint>

namespace kj {
class FileSystem;
struct FileDate;
}

class StateScreenLoadGame : public StateScreen {
public:
    static constexpr const char* kScreenName = "SCREEN_SAVELOADGAME";
    static constexpr const char* kMenuName = "MAIN";
    static constexpr const char* kListName = "SAVE_GAMES";
    static constexpr const char* kSaveFolder = "Saves";
    static constexpr const char* kNewSlotText = "<NEW SLOT>";
    static constexpr const char* kSaveFailedText = "Saving FAILED!";
    static constexpr const char* kLoadFailedText = "Loading FAILED!";
    // Saves below this version cannot be loaded.
    static constexpr uint32_t kMinimumSaveVersion = 14;

    struct Impl {
        StateScreenLoadGame* owner = nullptr;
        kj::MenuConfig menuConfig;
        kj::AutoPtr<kj::GuiMenu> menu;
        kj::AutoPtr<kj::GuiList> list;
        State* inGameState = nullptr; // the context's active state when the screen was made
        bool openedFromMainMenu = false;
        bool listHasFocus = false;
        bool isSaveMode = false;
        int32_t incompatibleCount = 0;
        kj::String statusText;   // shown under the list; set when a save or a load fails
        kj::String statusReason; // under it: why a load failed, as the world gave it
        // statusReason in the lines it takes at statusLinesWidth (below 0: not yet broken).
        kj::Array<kj::String> statusLines;
        float statusLinesWidth = -1.0f;
        // Measures the texts made to fit the screen; null: the hub's, when there are graphics.
        kj::GuiCanvas* textCanvas = nullptr;
        bool reasonsFitted = false; // the greyed rows' reasons are cut to their columns
    };

    // Builds the screen and reads the folder. Throws what reading the menu description file
    // throws and a kj::Exception naming a missing screen, widget or theme.
    static StateScreenLoadGame* create(GameContext& context, bool isSaveMode, bool openedFromMainMenu);
    StateScreenLoadGame(GameContext& context, bool isSaveMode, bool openedFromMainMenu);
    ~StateScreenLoadGame() override;

    // Opened from the main menu the world keeps running behind the screen.
    bool keepsWorldRunning() override { return m_impl->openedFromMainMenu; }
    // Pad events: A activates the highlighted item, Start and B act as BACK; opened from the
    // main menu, Escape acts as BACK too.
    bool handleScreenInput(const kj::InputEvent& event, const kj::InputEvent* previous) override;
    void updateScreen(float dt, float stateTime, float fade) override;
    // The handler of START and BACK; other actions do nothing.
    void onMenuAction(const kj::String& action);
    // Shows "Loading FAILED!" with reason under it.
    void showLoadFailure(const kj::String& reason);

    Impl& impl() noexcept { return *m_impl; }

private:
    void readSlots();
    void saveIntoSelectedSlot();
    void loadSelectedSlot();
    void setListFocus(bool focused);

    kj::AutoPtr<Impl> m_impl;
};

// The text of a save's file date in the list: "Mar 05, 2026".
kj::String formatSaveDate(const kj::FileDate& date);

// A save the world refused to load (the death text's restart): the screen in load mode as the
// pause screen opens it, showing the failure and reason, started by the next frame; an open
// load screen (load mode) shows them instead. Throws as StateScreenLoadGame::create.
void openLoadFailure(GameContext& context, const kj::String& reason);
