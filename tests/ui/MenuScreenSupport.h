#pragma once
// The menu screens over a game folder whose data archive holds a menu description file (the
// game's own unless a test gives another), a game context with a configuration of a 1280 x 720
// window (virtual units are pixels) and no graphics, and an in-game state whose world a test may
// make.
#include "engine/entity/EntityDatabase.h"
#include "engine/sound/GameAudio.h"
#include "game/DataPaths.h"
#include "game/GameConfig.h"
#include "game/State.h"
#include "session/GameContext.h"
#include "session/World.h"
#include "session/WorldOwner.h"
#include "support/GameDirSupport.h"
#include "ui/StateScreen.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace kjtest {

inline std::string gameMenuFile()
{
    std::ifstream in(std::string(KJ_DATA_SOURCE_DIR) + "/Menu/Menu.txt", std::ios::binary);
    EXPECT_TRUE(in);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The in-game state as the screens see it.
class FakeInGameState : public State, public WorldOwner {
public:
    World* world() const noexcept override { return ownedWorld.get(); }
    bool isInIntro() override { return inIntro; }

    std::unique_ptr<World> ownedWorld;
    bool inIntro = true;
};

class MenuScreenTest : public testing::Test {
protected:
    void SetUp() override
    {
        writeMenu(gameMenuFile());
        kj::EntityDatabase::clear();
        config.windowSize = {1280, 720};
        config.savePath = "Saves/1";
        context.config = &config;
        context.audio = &audio;
        context.closeWindow = [] { ++closeRequests(); };
        closeRequests() = 0;
        game = new FakeInGameState;
        context.stateManager->activeState = kj::SharedPtr<State>(game);
    }
    // A new game a screen started built the data path table: later tests of the process expect
    // none.
    void TearDown() override { buildDataPathTable(nullptr); }

    void writeMenu(const std::string& text)
    {
        dir.writeArchive({{"Menu/Menu.txt", text}});
        unmountDataArchive();
    }
    void makeWorld() { game->ownedWorld.reset(new World(context)); }

    static int& closeRequests()
    {
        static int count = 0;
        return count;
    }

    // Makes screen the current state and runs frames until it is shown.
    template <class Screen>
    Screen& open(Screen* screen)
    {
        context.setNextState(screen);
        context.applyPendingState();
        EXPECT_EQ(context.getCurrentState().get(), screen);
        for (int i = 0; i < 200 && screen->fadeState != ScreenFadeState::Shown; ++i)
            frame();
        EXPECT_EQ(screen->fadeState, ScreenFadeState::Shown);
        return *screen;
    }
    // One frame as the in-game state passes it on.
    void frame(float dt = 0.05f)
    {
        context.applyPendingState();
        if (kj::SharedPtr<State> current = context.getCurrentState()) {
            current->update(dt);
            current->tick(dt);
        }
    }
    // Frames until the open screen has handed over its successor and that one is current.
    State* afterLeaving()
    {
        State* before = context.getCurrentState().get();
        for (int i = 0; i < 20 && context.getCurrentState().get() == before; ++i)
            frame();
        return context.getCurrentState().get();
    }
    // A left click at (x, y), then the frame that sees it.
    void click(float x, float y)
    {
        kj::SharedPtr<State> current = context.getCurrentState();
        ASSERT_TRUE(current);
        kj::InputEvent e;
        e.type = kj::kInputMouse;
        e.mouseButton = kj::MouseButton::Left;
        e.position = {int32_t(x), int32_t(y)};
        e.mousePhase = kj::MousePhase::ButtonDown;
        current->handleInput(e, nullptr);
        kj::InputEvent up = e;
        up.mousePhase = kj::MousePhase::ButtonUp;
        current->handleInput(up, &e);
        frame();
    }

    static kj::InputEvent pad(kj::GamePadButton button)
    {
        kj::InputEvent e;
        e.type = kj::kInputGamepad;
        e.gamepadPhase = kj::kGamepadButtonPressed;
        e.button = button;
        return e;
    }
    static kj::InputEvent escape()
    {
        kj::InputEvent e;
        e.type = kj::kInputKey;
        e.keyPhase = kj::kKeyPressed;
        e.keyCode = kj::KeyCode::Escape;
        return e;
    }

    GameDir dir;
    GameConfig config;
    GameAudio audio;
    GameContext context;
    FakeInGameState* game = nullptr;
};

} // namespace kjtest
