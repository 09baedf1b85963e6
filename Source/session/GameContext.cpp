/*
 * Swaps the game's screens at one point of the frame. setNextState only stores a screen as
 * pending; applyPendingState later enters it and makes it current. Closing the window and
 * restarting the graphics go through function pointers, which can be replaced.
 */
#include "session/GameContext.h"

#include "engine/io/Log.h"
#include "game/State.h"
#include "graphics/GameGraphics.h"
#include "platform/Window.h"

namespace {

void closeAtOnce()
{
    platform::postCloseMessage(0);
}

void closeWithFade(int32_t fadeFrames)
{
    platform::postCloseMessage(fadeFrames);
}

} // namespace

GameContext::GameContext()
    : stateManager(new GameStateManager), closeWindow(&closeAtOnce), closeWindowFaded(&closeWithFade)
{
}

GameContext::~GameContext()
{
    stateManager->pendingState = kj::SharedPtr<State>();
    stateManager->currentState = kj::SharedPtr<State>();
    stateManager->activeState = kj::SharedPtr<State>();
    stateManager = kj::AutoPtr<GameStateManager>();
}

kj::SharedPtr<State> GameContext::getCurrentState() const
{
    return stateManager->currentState;
}

void GameContext::setNextState(State* state)
{
    stateManager->pendingState = state ? kj::SharedPtr<State>(state) : kj::SharedPtr<State>();
    // Cleared on each call, so a caller that wants the graphics restarted sets the flag after
    // this.
    stateManager->reinitGraphics = false;
}

int32_t GameContext::reinitializeGraphics(GameContext& context)
{
    context.graphics->shutdown();
    return context.graphics->init(context.config, context.jobQueue);
}

void GameContext::applyPendingState()
{
    GameStateManager& m = *stateManager;
    if (m.currentState.get() == m.pendingState.get())
        return;
    if (m.pendingState) {
        // The old screen's reference goes first, so getCurrentState() is empty while the graphics
        // restart and enter() runs. A failed enter() leaves both states empty.
        m.currentState = kj::SharedPtr<State>();
        if (m.reinitGraphics) {
            if (graphicsReinit(*this) != 0) {
                print_message("ERROR: Graphics reinit failed!\n");
                closeWindow();
            }
            m.reinitGraphics = false;
        }
        if (!m.pendingState->enter()) {
            m.pendingState = kj::SharedPtr<State>();
            print_message("State transition failed!");
            return;
        }
    }
    m.currentState = m.pendingState;
}
