/*
 * Builds the pause menu from the menu description file and turns its choices into a change of
 * screen. The constructor reads the description and makes the menu and images; each update then
 * refreshes the enabled flags, applies a pending navigation step and updates the widgets. The
 * menu's own callback and the pad presses from handleScreenInput both end in onMenuAction, so an
 * action behaves the same from either.
 */
#include "ui/StateScreenPause.h"

#include "engine/io/Log.h"
#include "engine/sound/GameAudio.h"
#include "session/GameContext.h"
#include "session/World.h"
#include "session/WorldOwner.h"
#include "ui/ScreenMenuFile.h"
#include "ui/StateScreenLoadGame.h"
#include "ui/StateScreenMainMenu.h"
#include "ui/StateScreenOptions.h"

StateScreenPause* StateScreenPause::create(GameContext& context)
{
    return new StateScreenPause(context);
}

StateScreenPause::StateScreenPause(GameContext& context_) : StateScreen(context_), m_impl(new Impl)
{
    Impl& m = *m_impl;
    m.owner = this;
    // Not owned, and taken once: a later change of the active state is not followed.
    m.inGameState = context.stateManager ? context.stateManager->activeState.get() : nullptr;
    readMenuFile(m.menuConfig, menuConfigPath.cStr());
    const kj::ScreenDescription& screen = m.menuConfig.screen(kScreenName);
    m.menu = buildMenu(m.menuConfig, screen, kScreenName, kMenuName);
    m.menu->isActive = true;
    m.images = buildImages(screen);
}

StateScreenPause::~StateScreenPause() = default;

bool StateScreenPause::enter()
{
    if (context.audio)
        context.audio->muffleChannels();
    return true;
}

void StateScreenPause::updateScreen(float, float time, float fade)
{
    Impl& m = *m_impl;
    // Worked out anew at each update and set before the menu's own update, so that this frame
    // already uses the fresh flags.
    const bool canSave = worldOf(m.inGameState) && m.inGameState->isInIntro();
    for (kj::GuiMenuItem& item : m.menu->items) {
        if (item.action == "LOADGAME")
            item.isEnabled = true;
        else if (item.action == "SAVEGAME")
            item.isEnabled = canSave;
    }
    // Clearing the flag consumes the step, so that it moves the selection once. A purely
    // horizontal step such as (1, 0) is consumed without moving anything.
    if (gui->navigationPending && (gui->navigationX != 0 || gui->navigationY != 0)) {
        gui->navigationPending = false;
        if (gui->navigationY < 0)
            m.menu->selectPrevious();
        else if (gui->navigationY > 0)
            m.menu->selectNext();
    }
    m.menu->update(*gui, time, fade, [this](const kj::String& action) { onMenuAction(action); });
    for (kj::AutoPtr<kj::GuiImageRect>& image : m.images)
        image->update(*gui, fade);
}

bool StateScreenPause::handleScreenInput(const kj::InputEvent& event, const kj::InputEvent* previous)
{
    return handleMenuPadInput(*m_impl->menu, event, previous, [this](const kj::String& action) { onMenuAction(action); });
}

void StateScreenPause::onMenuAction(const kj::String& action)
{
    if (action == "BACK") {
        switchTo(nullptr);
    } else if (action == "SAVEGAME") {
        switchTo(StateScreenLoadGame::create(context, true, false));
    } else if (action == "LOADGAME") {
        switchTo(StateScreenLoadGame::create(context, false, false));
    } else if (action == "OPTIONS") {
        switchTo(StateScreenOptions::create(context, false));
    } else if (action == "MAINMENU") {
        // The restart comes before the main menu is created; without a world only the screen
        // changes.
        if (World* world = worldOf(m_impl->inGameState))
            world->startNewGame(true);
        switchTo(StateScreenMainMenu::create(context));
    }
}
