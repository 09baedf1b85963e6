#include "ui/StateScreenMainMenu.h"

#include "MenuScreenSupport.h"
#include "engine/core/Exception.h"
#include "support/CaptureSupport.h"
#include "support/FileSupport.h"
#include "ui/StateScreenLoadGame.h"
#include "ui/StateScreenOptions.h"
#include "ui/StateScreenPause.h"

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

using kjtest::MenuScreenTest;

std::vector<std::string> labelNames(StateScreenMainMenu& screen)
{
    std::vector<std::string> names;
    for (const auto& label : screen.impl().labels)
        names.push_back(label->name.cStr());
    return names;
}

// At start-up the main menu opens over the world with the game's four actions and, with no
// ending reached, only the instructions; it fades in over 2.25 s and keeps the world running.
TEST_F(MenuScreenTest, MainMenuShowsItsActionsAndTheInstructions)
{
    openMainMenu(context);
    auto* menu = dynamic_cast<StateScreenMainMenu*>(context.getCurrentState().get());
    ASSERT_NE(menu, nullptr) << "the menu is current at once";
    EXPECT_EQ(menu->fadeInTime, 2.25f);
    EXPECT_TRUE(menu->keepsWorldRunning());
    EXPECT_TRUE(menu->showsWorld());
    std::vector<std::string> actions;
    for (const kj::GuiMenuItem& item : menu->impl().menu->items)
        actions.push_back(item.action.cStr());
    EXPECT_EQ(actions, (std::vector<std::string>{"START", "CONTINUE", "OPTIONS", "QUIT"}));
    EXPECT_TRUE(menu->impl().menu->isActive);
    EXPECT_EQ(labelNames(*menu), std::vector<std::string>{"MAIN_MENU_INSTRUCTIONS"});
    EXPECT_EQ(menu->impl().images.count(), 3);
}

// Each reached ending shows its own label, in the order of the description's label hash, and the
// instructions go.
TEST_F(MenuScreenTest, MainMenuShowsTheEndingsReached)
{
    config.endingsSeen.append("GusAwakeEnding");
    config.endingsSeen.append("CoboldEnding");
    config.endingsSeen.append("NoSuchEnding");
    kj::AutoPtr<StateScreenMainMenu> menu(StateScreenMainMenu::create(context));
    std::vector<std::string> inHashOrder;
    for (const auto& entry : menu->impl().menuConfig.screen("SCREEN_MAIN").labels)
        if (entry.key == "MAIN_MENU_ENDING_GUS_AWAKE_TEXT" || entry.key == "MAIN_MENU_ENDING_COBOLDS_TEXT")
            inHashOrder.push_back(entry.key.cStr());
    EXPECT_EQ(labelNames(*menu), inHashOrder);
    EXPECT_EQ(inHashOrder.size(), 2u);
}

// START takes the lowest free slot number and closes the menu: the world behind it is played.
TEST_F(MenuScreenTest, StartTakesTheFirstFreeSlotAndCloses)
{
    struct Case {
        std::vector<std::string> saves;
        const char* savePath;
    };
    for (const Case& c : std::vector<Case>{{{"1.sav", "2.sav"}, "Saves/3"}, {{"2.sav"}, "Saves/1"}, {{}, "Saves/1"}}) {
        SCOPED_TRACE(c.savePath);
        std::filesystem::remove_all(dir.file("Saves"));
        std::filesystem::create_directories(dir.file("Saves"));
        for (const std::string& save : c.saves)
            kjtest::writeFile(dir.file("Saves/" + save), "save");
        config.savePath = "Saves/9";
        StateScreenMainMenu& menu = open(StateScreenMainMenu::create(context));
        click(290, 326); // START, the first item
        EXPECT_STREQ(config.savePath.cStr(), c.savePath);
        EXPECT_EQ(menu.fadeState, ScreenFadeState::FadeOut);
        EXPECT_EQ(afterLeaving(), nullptr) << "no screen: the game goes on";
    }
}

// Escape is taken and ignored, the pad's B means nothing, the pad's A activates the highlighted
// item (here CONTINUE, after a step down), and QUIT closes the window at once, without a fade.
TEST_F(MenuScreenTest, MainMenuInputAndQuit)
{
    StateScreenMainMenu& menu = open(StateScreenMainMenu::create(context));
    EXPECT_TRUE(menu.handleInput(escape(), nullptr));
    EXPECT_FALSE(menu.handleInput(pad(kj::GamePadButton::B), nullptr));
    frame();
    EXPECT_EQ(menu.fadeState, ScreenFadeState::Shown);

    menu.handleInput(pad(kj::GamePadButton::DirPadDown), nullptr);
    frame();
    EXPECT_EQ(menu.impl().menu->highlighted, 1);
    const kj::InputEvent a = pad(kj::GamePadButton::A);
    EXPECT_FALSE(menu.handleInput(a, &a)) << "a held button is no press";
    EXPECT_TRUE(menu.handleInput(a, nullptr));
    auto* slots = dynamic_cast<StateScreenLoadGame*>(afterLeaving());
    ASSERT_NE(slots, nullptr) << "CONTINUE opens the slots";
    EXPECT_FALSE(slots->impl().isSaveMode);
    EXPECT_TRUE(slots->impl().openedFromMainMenu);
    EXPECT_TRUE(slots->keepsWorldRunning());

    StateScreenMainMenu& again = open(StateScreenMainMenu::create(context));
    again.onMenuAction("QUIT");
    EXPECT_EQ(closeRequests(), 1);
    EXPECT_EQ(again.fadeState, ScreenFadeState::Shown);
}

// OPTIONS opens the options screen, which knows it came from the main menu and, like a menu on
// black, hides the world, as the menu BACK returns to does; unknown actions do nothing.
TEST_F(MenuScreenTest, OptionsOpensTheOptionsScreenAndUnknownActionsDoNothing)
{
    for (bool overTheWorld : {true, false}) {
        SCOPED_TRACE(overTheWorld);
        StateScreenMainMenu* made = StateScreenMainMenu::create(context);
        made->isOverTheWorld = overTheWorld;
        StateScreenMainMenu& menu = open(made);
        menu.onMenuAction("CREDITS");
        EXPECT_EQ(menu.fadeState, ScreenFadeState::Shown);
        menu.onMenuAction("OPTIONS");
        auto* options = dynamic_cast<StateScreenOptions*>(afterLeaving());
        ASSERT_NE(options, nullptr);
        EXPECT_TRUE(options->impl().openedFromMainMenu);
        EXPECT_EQ(options->showsWorld(), overTheWorld);
        for (int i = 0; i < 10; ++i)
            frame();
        options->impl().selectTab("BACK");
        auto* back = dynamic_cast<StateScreenMainMenu*>(afterLeaving());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->showsWorld(), overTheWorld);
    }
    EXPECT_EQ(closeRequests(), 0);
}

// Escape on a screen the main menu opened does what its BACK does: back to the main menu, never
// into the world made behind the menu, whose START was not chosen.
TEST_F(MenuScreenTest, EscapeOnAScreenOpenedFromTheMainMenuGoesBack)
{
    for (const char* action : {"CONTINUE", "OPTIONS"}) {
        SCOPED_TRACE(action);
        StateScreenMainMenu& menu = open(StateScreenMainMenu::create(context));
        menu.onMenuAction(action);
        State* opened = afterLeaving();
        ASSERT_NE(opened, nullptr);
        ASSERT_EQ(dynamic_cast<StateScreenMainMenu*>(opened), nullptr);
        for (int i = 0; i < 10; ++i)
            frame();
        EXPECT_TRUE(opened->handleInput(escape(), nullptr));
        EXPECT_NE(dynamic_cast<StateScreenMainMenu*>(afterLeaving()), nullptr);
    }
}

// A menu description without a screen, widget or theme a screen needs is an exception naming
// it, for every screen.
TEST_F(MenuScreenTest, AMissingScreenWidgetOrThemeIsNamed)
{
    const std::string game = kjtest::gameMenuFile();
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = game;
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        return text;
    };
    struct Case {
        std::string menu;
        std::string named;
    };
    const std::vector<Case> cases = {
        {replaced("\"SCREEN_MAIN\" :", "\"SCREEN_OTHER\" :"), "screen \"SCREEN_MAIN\""},
        {replaced("\"SCREEN_PAUSE\" : {\n            menus = {\n                \"MAIN\"",
                  "\"SCREEN_PAUSE\" : {\n            menus = {\n                \"OTHER\""),
         "menu \"MAIN\" of screen \"SCREEN_PAUSE\""},
        {replaced("\"SAVE_GAMES\" : { theme = \"Text\"", "\"SAVE_GAMES\" : { theme = \"Nothing\""),
         "theme \"Nothing\" of widget \"SAVE_GAMES\""},
        {replaced("\"SAVE_GAMES\" :", "\"SAVES\" :"), "list \"SAVE_GAMES\" of screen \"SCREEN_SAVELOADGAME\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        writeMenu(c.menu);
        auto build = [&]() -> State* {
            if (c.named.find("PAUSE") != std::string::npos)
                return StateScreenPause::create(context);
            if (c.named.find("SAVE") != std::string::npos)
                return StateScreenLoadGame::create(context, true, false);
            return StateScreenMainMenu::create(context);
        };
        kjtest::StderrCapture capture;
        try {
            delete build();
            ADD_FAILURE() << "built without it";
        } catch (const kj::Exception& error) {
            EXPECT_NE(std::string(error.what()).find(c.named), std::string::npos) << error.what();
        }
        capture.take();
    }
}

} // namespace
