/*
 * Builds the main menu from the menu description file, feeds it input and frame updates, and turns
 * its action names into state changes. StateScreenMainMenu::create constructs the screen and then
 * runs build, which fills the Impl that later calls read. Clicks seen in updateScreen and the pad
 * press in handleScreenInput both end in onMenuAction. The two functions at the end put a finished
 * menu in place at once.
 */
#include "ui/StateScreenMainMenu.h"

#include "engine/io/Log.h"
#include "engine/io/WinFileSystem.h"
#include "game/GameConfig.h"
#include "session/GameContext.h"
#include "ui/ScreenMenuFile.h"
#include "ui/StateScreenLoadGame.h"
#include "ui/StateScreenOptions.h"

// The first column is matched against the config's endingsSeen, the second against the label keys
// of the menu description file.
const char* const StateScreenMainMenu::kEndingLabels[13][2] = {
    {"IngridInwardEnding", "MAIN_MENU_ENDING_INGRID_INWARD_TEXT"},
    {"IngridOutwardEnding", "MAIN_MENU_ENDING_INGRID_OUTWARD_TEXT"},
    {"IngridAsleepEnding", "MAIN_MENU_ENDING_INGRID_ASLEEP_TEXT"},
    {"IngridAwakeEnding", "MAIN_MENU_ENDING_INGRID_AWAKE_TEXT"},
    {"WoldomyrInwardEnding", "MAIN_MENU_ENDING_WOLDOMYR_INWARD_TEXT"},
    {"WoldomyrOutwardEnding", "MAIN_MENU_ENDING_WOLDOMYR_OUTWARD_TEXT"},
    {"WoldomyrAsleepEnding", "MAIN_MENU_ENDING_WOLDOMYR_ASLEEP_TEXT"},
    {"WoldomyrAwakeEnding", "MAIN_MENU_ENDING_WOLDOMYR_AWAKE_TEXT"},
    {"GusInwardEnding", "MAIN_MENU_ENDING_GUS_INWARD_TEXT"},
    {"GusOutwardEnding", "MAIN_MENU_ENDING_GUS_OUTWARD_TEXT"},
    {"GusAsleepEnding", "MAIN_MENU_ENDING_GUS_ASLEEP_TEXT"},
    {"GusAwakeEnding", "MAIN_MENU_ENDING_GUS_AWAKE_TEXT"},
    {"CoboldEnding", "MAIN_MENU_ENDING_COBOLDS_TEXT"},
};

namespace {

bool contains(const kj::Array<kj::String>& names, const char* name)
{
    for (const kj::String& n : names)
        if (n == name)
            return true;
    return false;
}

} // namespace

StateScreenMainMenu* StateScreenMainMenu::create(GameContext& context)
{
    // The AutoPtr owns the screen while build runs, so a throw there deletes it; detach then hands
    // ownership to the caller.
    kj::AutoPtr<StateScreenMainMenu> screen(new StateScreenMainMenu(context));
    screen->build();
    return screen.detach();
}

StateScreenMainMenu::StateScreenMainMenu(GameContext& context_) : StateScreen(context_, kFadeInTime), m_impl(new Impl)
{
    m_impl->owner = this;
}

StateScreenMainMenu::~StateScreenMainMenu()
{
    m_impl->labels.clear();
    m_impl = kj::AutoPtr<Impl>();
}

void StateScreenMainMenu::build()
{
    Impl& m = *m_impl;
    readMenuFile(m.menuConfig, menuConfigPath.cStr());
    const kj::ScreenDescription& screen = m.menuConfig.screen(kScreenName);
    m.menu = buildMenu(m.menuConfig, screen, kScreenName, kMenuName);
    m.menu->isActive = true;
    m.images = buildImages(screen);

    kj::Array<kj::String> shown;
    // An empty list that outlives the call lets seen be a reference in both cases; without a
    // config no ending counts as seen.
    static const kj::Array<kj::String> kNone;
    const kj::Array<kj::String>& seen = context.config ? context.config->endingsSeen : kNone;
    for (const auto& pair : kEndingLabels)
        if (contains(seen, pair[0]))
            shown.append(pair[1]);
    if (shown.isEmpty())
        shown.append(kInstructionsLabel);
    // This walks the file's labels, so they keep the file's order, and a wanted label the file
    // lacks is left out silently.
    for (const auto& entry : screen.labels)
        if (contains(shown, entry.key.cStr()))
            m.labels.append(buildLabel(m.menuConfig, entry.value, entry.key));
}

void StateScreenMainMenu::updateScreen(float, float time, float fade)
{
    Impl& m = *m_impl;
    // Clearing the pending flag makes one navigation input move the highlight one step; a purely
    // horizontal one is used up without moving it.
    if (gui->navigationPending && (gui->navigationX != 0 || gui->navigationY != 0)) {
        gui->navigationPending = false;
        if (gui->navigationY < 0)
            m.menu->selectPrevious();
        else if (gui->navigationY > 0)
            m.menu->selectNext();
    }
    for (kj::AutoPtr<kj::GuiImageRect>& image : m.images)
        image->update(*gui, fade);
    for (kj::AutoPtr<kj::GuiLabelRect>& label : m.labels)
        label->update(*gui, fade);
    m.menu->update(*gui, time, fade, [this](const kj::String& action) { onMenuAction(action); });
}

bool StateScreenMainMenu::handleScreenInput(const kj::InputEvent& event, const kj::InputEvent* previous)
{
    if (isFirstEscapePress(event, previous))
        return true;
    if (isFirstGamepadPress(event, previous, kj::GamePadButton::A)) {
        m_impl->menu->activateItem(m_impl->menu->highlighted,
                                   [this](const kj::String& action) { onMenuAction(action); });
        return true;
    }
    return false;
}

void StateScreenMainMenu::onMenuAction(const kj::String& action)
{
    if (action == "START") {
        // The save name is chosen before the menu closes; without a config the menu just closes.
        if (context.config)
            context.config->findFreeSaveName(kj::WinFileSystem::instance());
        switchTo(nullptr);
    } else if (action == "CONTINUE") {
        switchTo(StateScreenLoadGame::create(context, false, true));
    } else if (action == "OPTIONS") {
        StateScreenOptions* options = StateScreenOptions::create(context, true);
        // Set before the switch, so that options opened from the menu on black also know the world
        // is not to be shown.
        options->isOverTheWorld = isOverTheWorld;
        switchTo(options);
    } else if (action == "QUIT") {
        if (context.closeWindow)
            context.closeWindow();
    }
}

void openMainMenu(GameContext& context)
{
    // setNextState only queues the screen; applyPendingState makes it current before this function
    // returns.
    context.setNextState(StateScreenMainMenu::create(context));
    context.applyPendingState();
}

void openMainMenuOnBlack(GameContext& context)
{
    StateScreenMainMenu* menu = StateScreenMainMenu::create(context);
    // showsWorld reads this flag, so it is cleared before the menu becomes the current state.
    menu->isOverTheWorld = false;
    context.setNextState(menu);
    context.applyPendingState();
}
