#pragma once
// GameContext: the record through which the game's states, screens and world reach the
// application's services, and the state manager with the in-game state, the running screen and
// the screen to start next. Screens never switch at once: a new one is stored as pending and
// started by the next applyPendingState, once per frame on the main thread.
//
//   context.setNextState(new OptionsScreen(context));
//   context.applyPendingState();            // enters it; the previous screen is released
#include "engine/core/AutoPtr.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"
#include "world/SoundParams.h"

#include <cstdint>

class BackgroundJobQueue;
class GameAudio;
class GameConfig;
class GameGraphics;
class InputState;
class MeshRenderer;
class State;
namespace kj {
class FileWatcher;
}

class GameStateManager {
public:
    // The in-game state: set once by the new-game start, never changed by the apply.
    kj::SharedPtr<State> activeState;
    // The screen that runs, and the one the next apply starts.
    kj::SharedPtr<State> currentState;
    kj::SharedPtr<State> pendingState;
    // Re-initialise the graphics hub before the pending state starts.
    bool reinitGraphics = false;
};

class GameContext {
public:
    GameContext();
    // Releases the pending, current and active states in that order; the services stay.
    ~GameContext();
    GameContext(const GameContext&) = delete;
    GameContext& operator=(const GameContext&) = delete;

    // The running screen (a new reference; empty when none runs).
    kj::SharedPtr<State> getCurrentState() const;
    // Takes ownership of a newly created state (or null) as the pending state and clears
    // reinitGraphics.
    void setNextState(State* state);
    // Starts the pending state when it differs from the current one (see GameContext.cpp).
    void applyPendingState();

    // Owned elsewhere; null until the application fills them.
    GameConfig* config = nullptr;
    GameGraphics* graphics = nullptr;
    GameAudio* audio = nullptr;
    InputState* input = nullptr;
    kj::FileWatcher* fileWatcher = nullptr;
    MeshRenderer* meshRenderer = nullptr;
    BackgroundJobQueue* jobQueue = nullptr;
    SoundParams soundParams;
    kj::AutoPtr<GameStateManager> stateManager;
    // The game's frame number: advanced once a frame by the world's update.
    uint32_t frameNumber = 0;

    // Shuts the graphics hub down and initialises it again; init's code (0 on success).
    using GraphicsReinit = int32_t (*)(GameContext& context);
    static int32_t reinitializeGraphics(GameContext& context);
    GraphicsReinit graphicsReinit = &reinitializeGraphics;
    // Closes the window at once (a failed re-initialisation).
    using CloseRequest = void (*)();
    CloseRequest closeWindow;
    // Closes the window over a fade of that many frames (the final ending).
    using FadedCloseRequest = void (*)(int32_t fadeFrames);
    FadedCloseRequest closeWindowFaded;
    // Opens the main menu over the world at once (the screens' openMainMenu, set by the
    // application), for the world's code below the screens; null: none.
    using MenuOpener = void (*)(GameContext& context);
    MenuOpener mainMenuOpener = nullptr;
    // Shows a save the world refused to load, with the reason, on the save and load screen, from
    // which another save or (through the pause screen) the main menu can be chosen (the screens'
    // openLoadFailure, set by the application); null: none.
    using LoadFailureOpener = void (*)(GameContext& context, const kj::String& reason);
    LoadFailureOpener loadFailureOpener = nullptr;
};
