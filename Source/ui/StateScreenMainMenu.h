#pragma once
// StateScreenMainMenu: the main menu over the running world ("SCREEN_MAIN" of the menu
// description file): its menu "MAIN" with the actions START, CONTINUE, OPTIONS and QUIT, the
// screen's images, and one label for each ending the player has reached (GameConfig::endingsSeen)
// or the instructions while none is. It fades in over 2.25 s, keeps the world running behind it
// and cannot be closed with Escape.
//
//   context.setNextState(StateScreenMainMenu::create(context));  // or screen->switchTo(...)
//
// START picks the first free save slot and closes the menu (the world behind it is played);
// CONTINUE opens the save and load screen in load mode; QUIT closes the window at once. Main
// thread only.
#include "engine/core/Array.h"
#include "engine/core/AutoPtr.h"
#include "engine/core/String.h"
#include "engine/gui/GuiDesc.h"
#include "engine/gui/GuiWidgets.h"
#include "ui/StateScreen.h"

class StateScreenMainMenu : public StateScreen {
public:
    static constexpr float kFadeInTime = 2.25f;
    static constexpr const char* kScreenName = "SCREEN_MAIN";
    static constexpr const char* kMenuName = "MAIN";
    static constexpr const char* kInstructionsLabel = "MAIN_MENU_INSTRUCTIONS";
    // The endings in the order their labels are collected, with their labels.
    static const char* const kEndingLabels[13][2];

    struct Impl {
        StateScreenMainMenu* owner = nullptr;
        kj::MenuConfig menuConfig;
        kj::AutoPtr<kj::GuiMenu> menu;
        kj::Array<kj::AutoPtr<kj::GuiImageRect>> images;
        kj::Array<kj::AutoPtr<kj::GuiLabelRect>> labels;
    };

    // Builds the whole screen from the menu description file. Throws what reading the file
    // throws (kj::IOException, kj::ParseError) and a kj::Exception naming a missing screen, menu
    // or theme.
    static StateScreenMainMenu* create(GameContext& context);
    explicit StateScreenMainMenu(GameContext& context);
    ~StateScreenMainMenu() override;

    bool keepsWorldRunning() override { return true; }
    // False for the menu the game opens once loading is over: the world behind it is not the
    // intro's scene, so the menu stands on black until the player starts.
    bool showsWorld() override { return isOverTheWorld; }
    bool isOverTheWorld = true;
    // Escape is taken and ignored; the pad's A activates the highlighted item.
    bool handleScreenInput(const kj::InputEvent& event, const kj::InputEvent* previous) override;
    void updateScreen(float dt, float stateTime, float fade) override;
    // The menu's one handler; an unknown action does nothing.
    void onMenuAction(const kj::String& action);

    Impl& impl() noexcept { return *m_impl; }

private:
    void build();

    kj::AutoPtr<Impl> m_impl;
};

// Opens the main menu over the world now: the new screen becomes the game context's current
// state at once. Throws as StateScreenMainMenu::create.
void openMainMenu(GameContext& context);
// The same menu on black, the world behind it hidden.
void openMainMenuOnBlack(GameContext& context);
