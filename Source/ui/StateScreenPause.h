#pragma once
// StateScreenPause: the menu over the stopped game ("SCREEN_PAUSE" of the menu description file),
// opened by Escape or the pad's Start while no other screen is open. Its menu "MAIN" knows the
// actions BACK, SAVEGAME, LOADGAME, OPTIONS and MAINMENU; the world does not run while it is open
// and the game's sounds are muffled when it starts.
//
//   context.setNextState(StateScreenPause::create(context));
//
// SAVEGAME is enabled only while the in-game state has a world and says it is in its intro (the
// player alive). MAINMENU starts a new world behind a new main menu. Main thread only.
#include "engine/core/Array.h"
#include "engine/core/AutoPtr.h"
#include "engine/core/String.h"
#include "engine/gui/GuiDesc.h"
#include "engine/gui/GuiWidgets.h"
#include "ui/StateScreen.h"

class StateScreenPause : public StateScreen {
public:
    static constexpr const char* kScreenName = "SCREEN_PAUSE";
    static constexpr const char* kMenuName = "MAIN";

    struct Impl {
        StateScreenPause* owner = nullptr;
        State* inGameState = nullptr; // the context's active state when the screen was made
        kj::MenuConfig menuConfig;
        kj::AutoPtr<kj::GuiMenu> menu;
        kj::Array<kj::AutoPtr<kj::GuiImageRect>> images;
    };

    // Builds the screen from the menu description file; throws as StateScreenMainMenu::create.
    static StateScreenPause* create(GameContext& context);
    explicit StateScreenPause(GameContext& context);
    ~StateScreenPause() override;

    // Muffles the game's sounds; the atlases are not registered again.
    bool enter() override;
    // Pad events only: A activates the highlighted item, Start and B act as BACK.
    bool handleScreenInput(const kj::InputEvent& event, const kj::InputEvent* previous) override;
    void updateScreen(float dt, float stateTime, float fade) override;
    void onMenuAction(const kj::String& action);

    Impl& impl() noexcept { return *m_impl; }

private:
    kj::AutoPtr<Impl> m_impl;
};
