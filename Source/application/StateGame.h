#pragma once
// StateGame: the in-game state, the application's active state from its first frame to its end.
// It builds the data path table and, on a thread of its own, clears the entity database and makes
// its world. Until the application marks the world ready at the end of the intro, its update and
// tick do nothing; from then on update, tick and draw go to the world (World::updateScreens,
// update and draw, which pass them on to the open screen, the game context's current state) and
// input to the open screen.
//
//   context.stateManager->activeState = kj::SharedPtr<State>(new StateGame(context));
//   ...                                       // the application, each frame:
//   game->update(dt); input->update(*game); game->tick(dt); game->draw(0);
//
// Threads: world() and isWorldReady() may be read on the main thread while the initialisation
// thread runs; both are published with release order. The destructor joins the thread.
#include "engine/core/Array.h"
#include "engine/core/AutoPtr.h"
#include "engine/core/String.h"
#include "engine/core/SharedPtr.h"
#include "game/State.h"
#include "session/World.h"
#include "session/WorldOwner.h"

#include <atomic>
#include <memory>
#include <thread>

class EntityAssetLibrary;
class WorldHud;
class GameContext;

class StateGame : public State, public WorldOwner {
public:
    explicit StateGame(GameContext& context);
    // Waits for the world's thread, destroys the world and drops the data path table.
    ~StateGame() override;

    void update(float step) override;
    // Also takes the data files changed on disk (always, so none wait for a later world) and, once
    // the world runs, hands them to World::reloadDirtyFiles.
    void tick(float step) override;
    // Clears the bound frame buffer, then draws the world (with the open screen) once it is ready and
    // the graphics have started; else, or once a world draw has failed (logged once), the open
    // screen alone.
    void draw(float interpolation) override;
    // Once the world is ready, with no screen open, a first press of Escape or of the pad's Start
    // opens the pause screen while the player's controls are free (World::isPlayerControlAllowed),
    // and the inventory key opens the inventory screen while the world allows the menu screens
    // (World::canOpenMenuScreens). Otherwise a usable world gets the event through
    // World::handleInput (the open screen first); without one only the open screen gets it.
    bool handleInput(const kj::InputEvent& event, const kj::InputEvent* previous) override;
    // To the open screen; without one the in-game view wants the mouse whenever it has the focus.
    void onFocusChanged(bool focused) override;
    // A new window size (or settings that size the targets): the render targets made again for
    // it, then the world (its screen and cameras) or the open screen told.
    void resize(int32_t width, int32_t height) override;
    // resize with the configuration's window size.
    void refreshDisplay() override;
    // On the world, when there is one: start loading the slot of GameConfig::savePath (false
    // when it did not start), save into it.
    bool loadGame() override;
    void saveGame() override;
    // Whether the game may be saved now (World::isPlayerAlive); false without a world.
    bool isInIntro() override;

    // The world is published by the thread with release order and read here with acquire order,
    // so a non-null world is seen fully constructed; the ready flag likewise.
    World* world() const noexcept override { return m_world.load(std::memory_order_acquire); }
    bool isWorldReady() const noexcept { return m_worldReady.load(std::memory_order_acquire); }
    void setWorldReady() noexcept { m_worldReady.store(true, std::memory_order_release); }
    // Whether the initialisation thread has ended (its world made or its failure logged).
    bool isInitDone() const noexcept { return m_initDone.load(std::memory_order_acquire); }

    // Frames updated and ticked since the world became ready.
    int32_t updates = 0;
    int32_t ticks = 0;

private:
    // The open screen, or null.
    kj::SharedPtr<State> screen() const;
    void reloadGraphicsWhenAsked();
    // The data files the directory watcher reports changed, without the game's own saves and log.
    kj::Array<kj::String> takeChangedDataFiles();
    // Whether the inventory screen may open now.
    bool canOpenInventory(const World& w) const;

    // The models, textures and sounds of the mod, loaded on the initialisation thread.
    void loadAssets();

    GameContext& m_context;
    kj::AutoPtr<EntityAssetLibrary> m_assets;
    kj::Array<kj::String> m_textureDirs; // the assets' texture folders, for their reload
    // Bound to the world's hooks, so it goes after the world.
    std::unique_ptr<WorldHud> m_hud;
    kj::AutoPtr<World> m_ownedWorld;
    std::atomic<World*> m_world{nullptr};
    std::atomic<bool> m_worldReady{false};
    std::atomic<bool> m_initDone{false};
    // A world draw threw (a resource it needs is missing): from then on only the screen is drawn.
    bool m_worldDrawFailed = false;
    std::thread m_worldThread;
};

// Stamps a loading step into the process-wide progress record: a new step name starts its detail
// over; null arguments keep what is there.
void runTimedInitStep(const char* stepName, const char* detailText = nullptr, const float* detailFraction = nullptr);
