#include "ui/StateScreenPause.h"

#include "MenuScreenSupport.h"
#include "support/CaptureSupport.h"
#include "ui/StateScreenLoadGame.h"
#include "ui/StateScreenMainMenu.h"

#include <string>
#include <vector>

namespace {

using kjtest::MenuScreenTest;

bool isEnabled(StateScreenPause& pause, const char* action)
{
    for (const kj::GuiMenuItem& item : pause.impl().menu->items)
        if (item.action == action)
            return item.isEnabled;
    ADD_FAILURE() << "no item " << action;
    return false;
}

// The five items; SAVEGAME only while the in-game state has a world whose player is alive (or
// in the intro world). The world stays stopped behind the screen.
TEST_F(MenuScreenTest, PauseScreenItemsAndTheSaveEntry)
{
    StateScreenPause& pause = open(StateScreenPause::create(context));
    EXPECT_FALSE(pause.keepsWorldRunning());
    EXPECT_TRUE(pause.showsWorld());
    EXPECT_EQ(pause.impl().inGameState, game);
    std::vector<std::string> actions;
    for (const kj::GuiMenuItem& item : pause.impl().menu->items)
        actions.push_back(item.action.cStr());
    EXPECT_EQ(actions, (std::vector<std::string>{"BACK", "SAVEGAME", "LOADGAME", "OPTIONS", "MAINMENU"}));
    EXPECT_FALSE(isEnabled(pause, "SAVEGAME")) << "no world yet";
    EXPECT_TRUE(isEnabled(pause, "LOADGAME"));

    makeWorld();
    frame();
    EXPECT_TRUE(isEnabled(pause, "SAVEGAME"));
    game->inIntro = false; // the player is dead
    frame();
    EXPECT_FALSE(isEnabled(pause, "SAVEGAME"));
}

// Start, B, the BACK item and Escape all close the screen with no successor.
TEST_F(MenuScreenTest, PauseScreenClosesFourWays)
{
    const std::vector<std::string> ways = {"Start", "B", "item", "Escape"};
    for (const std::string& way : ways) {
        SCOPED_TRACE(way);
        StateScreenPause& pause = open(StateScreenPause::create(context));
        if (way == "Start")
            EXPECT_TRUE(pause.handleInput(pad(kj::GamePadButton::Start), nullptr));
        else if (way == "B")
            EXPECT_TRUE(pause.handleInput(pad(kj::GamePadButton::B), nullptr));
        else if (way == "item")
            click(560, 256); // the first item, BACK
        else
            EXPECT_TRUE(pause.handleInput(escape(), nullptr));
        EXPECT_EQ(pause.fadeState, ScreenFadeState::FadeOut);
        EXPECT_EQ(afterLeaving(), nullptr);
    }
}

// Stepping up from the first enabled item wraps to the last enabled one; with nothing enabled
// the highlight goes round once and stays.
TEST_F(MenuScreenTest, PauseScreenStepsUpOverDisabledItems)
{
    StateScreenPause& pause = open(StateScreenPause::create(context));
    kj::GuiMenu& menu = *pause.impl().menu;
    menu.items[4].isEnabled = false; // MAINMENU, kept by the frame (only the save and load items change)
    pause.handleInput(pad(kj::GamePadButton::DirPadUp), nullptr);
    frame();
    EXPECT_EQ(menu.highlighted, 3) << "OPTIONS, the last enabled item";
    for (kj::GuiMenuItem& item : menu.items)
        item.isEnabled = false;
    pause.handleInput(pad(kj::GamePadButton::DirPadUp), nullptr);
    pause.updateScreen(0.0f, 0.0f, 1.0f);
    EXPECT_EQ(menu.highlighted, 2) << "LOADGAME is enabled by the frame; the rest stay off";
}

// SAVEGAME and LOADGAME open the slots screen in their mode, its BACK returning to a new pause
// screen; MAINMENU opens the main menu, with a world (whose new game is started) or without.
TEST_F(MenuScreenTest, PauseScreenOpensTheSlotsAndTheMainMenu)
{
    makeWorld();
    struct Case {
        const char* action;
        bool saveMode;
    };
    for (const Case& c : std::vector<Case>{{"SAVEGAME", true}, {"LOADGAME", false}}) {
        SCOPED_TRACE(c.action);
        StateScreenPause& pause = open(StateScreenPause::create(context));
        pause.onMenuAction(c.action);
        auto* slots = dynamic_cast<StateScreenLoadGame*>(afterLeaving());
        ASSERT_NE(slots, nullptr);
        EXPECT_EQ(slots->impl().isSaveMode, c.saveMode);
        EXPECT_FALSE(slots->impl().openedFromMainMenu);
        EXPECT_FALSE(slots->keepsWorldRunning());
        for (int i = 0; i < 10; ++i)
            frame();
        slots->onMenuAction("BACK");
        EXPECT_NE(dynamic_cast<StateScreenPause*>(afterLeaving()), nullptr);
    }

    for (bool withWorld : {true, false}) {
        if (!withWorld)
            game->ownedWorld.reset();
        StateScreenPause& pause = open(StateScreenPause::create(context));
        pause.onMenuAction("MAINMENU");
        EXPECT_NE(dynamic_cast<StateScreenMainMenu*>(afterLeaving()), nullptr) << withWorld;
    }
}

} // namespace
