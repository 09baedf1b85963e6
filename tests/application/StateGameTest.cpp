#include "application/StateGame.h"

#include "engine/entity/EntityDatabase.h"
#include "engine/io/FileWatcher.h"
#include "engine/io/WinFileSystem.h"
#include "session/WorldImpl.h"
#include "game/GameConfig.h"
#include "session/GameContext.h"
#include "support/CaptureSupport.h"
#include "support/FileSupport.h"
#include "ui/StateScreen.h"
#include "ui/StateScreenMap.h"
#include "ui/StateScreenPause.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// A screen that counts its updates and the events it is offered.
class CountingScreen : public StateScreen {
public:
    explicit CountingScreen(GameContext& context) : StateScreen(context, -1.0f) {}
    void updateScreen(float, float, float) override { ++updates; }
    bool handleScreenInput(const kj::InputEvent&, const kj::InputEvent*) override
    {
        ++offered;
        return false;
    }
    void onFocusChanged(bool focused) override { focus.push_back(focused); }
    int updates = 0;
    int offered = 0;
    std::vector<bool> focus;
};

kj::InputEvent escape()
{
    kj::InputEvent e;
    e.type = kj::kInputKey;
    e.keyCode = kj::KeyCode::Escape;
    e.keyPhase = kj::kKeyPressed;
    return e;
}

class StateGameTest : public ::testing::Test {
protected:
    StateGameTest()
    {
        m_config.windowSize = {1280, 720};
        m_context.config = &m_config;
    }
    ~StateGameTest() override
    {
        m_context.stateManager->currentState = kj::SharedPtr<State>();
        m_context.stateManager->pendingState = kj::SharedPtr<State>();
        kj::EntityDatabase::shutdown();
    }
    // Waits for the initialisation thread (a world of no entity templates is quick to make).
    void waitForInit(StateGame& game)
    {
        for (int i = 0; i < 5000 && !game.isInitDone(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(game.isInitDone());
    }
    // One frame as the application runs it.
    void frame(StateGame& game, float dt)
    {
        m_context.applyPendingState();
        game.update(dt);
        game.tick(dt);
        game.draw(0.0f);
    }

    GameConfig m_config;
    GameContext m_context;
    kjtest::StderrCapture m_log;
};

// The world is made on the state's own thread; until the application marks it ready the state
// passes nothing on, then the open screen gets its updates, ticks and input through it and
// closes on Escape; with no screen open Escape opens the pause screen.
TEST_F(StateGameTest, RunsTheOpenScreenOnceTheWorldMadeOnItsThreadIsReady)
{
    StateGame game(m_context);
    waitForInit(game);
    ASSERT_NE(game.world(), nullptr);
    const std::string log = m_log.take();
    EXPECT_NE(log.find("Constructing game state.\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Initializing entity database.\n"), std::string::npos) << log;

    CountingScreen* screen = new CountingScreen(m_context);
    m_context.setNextState(screen);
    for (int i = 0; i < 3; ++i)
        frame(game, 0.05f);
    EXPECT_EQ(m_context.getCurrentState().get(), screen);
    EXPECT_EQ(screen->updates, 0) << "nothing passed on before the world is ready";
    EXPECT_EQ(game.updates + game.ticks, 0);

    game.setWorldReady();
    EXPECT_TRUE(game.isWorldReady());
    for (int i = 0; i < 5; ++i)
        frame(game, 0.05f);
    EXPECT_EQ(screen->updates, 5);
    EXPECT_EQ(screen->fadeState, ScreenFadeState::Shown);
    EXPECT_TRUE(game.handleInput(escape(), nullptr)) << "the screen closes on Escape";
    EXPECT_EQ(screen->offered, 1);
    for (int i = 0; i < 6 && m_context.getCurrentState(); ++i)
        frame(game, 0.05f);
    EXPECT_EQ(m_context.getCurrentState().get(), nullptr);
    const kj::InputEvent held = escape();
    EXPECT_FALSE(game.handleInput(escape(), &held)) << "a held Escape opens nothing";
    EXPECT_TRUE(game.handleInput(escape(), nullptr)) << "no screen: Escape opens the pause screen";
    EXPECT_NE(dynamic_cast<StateScreenPause*>(m_context.stateManager->pendingState.get()), nullptr);
}

TEST_F(StateGameTest, FocusGoesToTheScreenElseToTheMouseCapture)
{
    StateGame game(m_context);
    waitForInit(game);
    mouseCaptureRequested = false;
    game.onFocusChanged(true);
    EXPECT_TRUE(mouseCaptureRequested);
    game.onFocusChanged(false);
    EXPECT_FALSE(mouseCaptureRequested);

    CountingScreen* screen = new CountingScreen(m_context);
    m_context.setNextState(screen);
    m_context.applyPendingState();
    game.onFocusChanged(true);
    EXPECT_FALSE(mouseCaptureRequested);
    EXPECT_EQ(screen->focus, std::vector<bool>{true});
}

// A reload request is cleared once the ready state has ticked, even with nothing to reload.
TEST_F(StateGameTest, GraphicsReloadRequestsAreClearedByTheTick)
{
    StateGame game(m_context);
    waitForInit(game);
    m_config.isGraphicsSettingsReloadRequested = true;
    m_config.isGraphicsTexturesReloadRequested = true;
    game.tick(0.05f);
    EXPECT_TRUE(m_config.isGraphicsSettingsReloadRequested) << "not before the world is ready";
    game.setWorldReady();
    game.tick(0.05f);
    EXPECT_FALSE(m_config.isGraphicsSettingsReloadRequested);
    EXPECT_TRUE(m_config.isGraphicsTexturesReloadRequested) << "one request per tick";
    game.tick(0.05f);
    EXPECT_FALSE(m_config.isGraphicsTexturesReloadRequested);
}

// While the player's controls are held (here by the butterfly dream) Escape does not pause.
TEST_F(StateGameTest, EscapePausesOnlyWhileThePlayerHasControl)
{
    StateGame game(m_context);
    waitForInit(game);
    game.setWorldReady();
    game.world()->impl().isPlayerButterflyDream = true;
    EXPECT_FALSE(game.handleInput(escape(), nullptr));
    EXPECT_EQ(m_context.stateManager->pendingState.get(), nullptr);
    game.world()->impl().isPlayerButterflyDream = false;
    EXPECT_TRUE(game.handleInput(escape(), nullptr));
    EXPECT_NE(dynamic_cast<StateScreenPause*>(m_context.stateManager->pendingState.get()), nullptr);
}

// A teleport map the world's rules asked for opens after the tick, in the teleport mode of that
// type, once; none opens over another screen, and a world not yet ready keeps the request.
TEST_F(StateGameTest, AWorldsTeleportMapRequestOpensTheMapInTeleportMode)
{
    StateGame game(m_context);
    waitForInit(game);
    // A world without a map: the screen builds nothing.
    game.world()->impl().screenCallbacks.getMapData = [](MapContents&) {};
    game.world()->impl().teleportMapRequest = "Altar";
    game.tick(0.05f);
    EXPECT_EQ(m_context.stateManager->pendingState.get(), nullptr) << "not before the world is ready";
    game.setWorldReady();
    game.tick(0.05f);
    auto* map = dynamic_cast<StateScreenMap*>(m_context.stateManager->pendingState.get());
    ASSERT_NE(map, nullptr);
    EXPECT_STREQ(map->impl().teleportGroup.cStr(), "Altar");
    EXPECT_TRUE(game.world()->takeTeleportMapRequest().isEmpty()) << "taken";

    CountingScreen* open = new CountingScreen(m_context);
    m_context.setNextState(open);
    m_context.applyPendingState();
    game.world()->impl().teleportMapRequest = "Altar";
    game.tick(0.05f);
    EXPECT_EQ(m_context.stateManager->pendingState.get(), open) << "a screen is open";
    EXPECT_TRUE(game.world()->takeTeleportMapRequest().isEmpty()) << "dropped, not delayed";
}

double g_watchTime = 0.0;
double watchClock() { return g_watchTime; }

// The tick takes the watcher's changed files, without the game's saves and log, to the world.
TEST_F(StateGameTest, TheTickHandsChangedDataFilesButNotTheGamesOwnWrites)
{
    kjtest::TempDir folder;
    g_watchTime = 0.0;
    kj::FileWatcher watcher(&kj::WinFileSystem::instance(), folder.path().c_str(), &watchClock);
    m_context.fileWatcher = &watcher;
    StateGame game(m_context);
    waitForInit(game);
    game.setWorldReady();
    m_log.take();
    kjtest::StderrCapture log;
    for (const char* name : {"Saves/3.sav", "Trevinor.log", "Mods/Trevinor/Entities/Objects.txt"})
        watcher.onFileChanged(name);
    g_watchTime = 1.0;
    game.tick(0.05f);
    const std::string text = log.take();
    m_context.fileWatcher = nullptr;
    EXPECT_NE(text.find("\"Mods/Trevinor/Entities/Objects.txt\" changed"), std::string::npos) << text;
    EXPECT_EQ(text.find("Saves/3.sav"), std::string::npos) << text;
    EXPECT_EQ(text.find("Trevinor.log\" changed"), std::string::npos) << text;
}

} // namespace
