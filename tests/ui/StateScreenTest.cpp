#include "ui/StateScreen.h"

#include "game/GameConfig.h"
#include "session/GameContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Frame {
    float stateTime;
    float fade;
};

// A screen that records its per-frame updates and the events offered to it; it takes the key
// named by consumedKey.
class RecordingScreen : public StateScreen {
public:
    RecordingScreen(GameContext& context, float fadeIn, bool* deleted = nullptr)
        : StateScreen(context, fadeIn), m_deleted(deleted)
    {
    }
    ~RecordingScreen() override
    {
        if (m_deleted)
            *m_deleted = true;
    }
    void updateScreen(float, float time, float fade) override { frames.push_back({time, fade}); }
    bool handleScreenInput(const kj::InputEvent& event, const kj::InputEvent*) override
    {
        ++offered;
        return event.type == kj::kInputKey && event.keyCode == consumedKey;
    }

    std::vector<Frame> frames;
    int offered = 0;
    kj::KeyCode consumedKey = kj::KeyCode::None;

private:
    bool* m_deleted;
};

kj::InputEvent key(kj::KeyCode code, uint32_t phase)
{
    kj::InputEvent e;
    e.type = kj::kInputKey;
    e.keyCode = code;
    e.keyPhase = phase;
    return e;
}

kj::InputEvent mouseDown()
{
    kj::InputEvent e;
    e.type = kj::kInputMouse;
    e.mouseButton = kj::MouseButton::Left;
    e.mousePhase = kj::MousePhase::ButtonDown;
    return e;
}

class StateScreenTest : public ::testing::Test {
protected:
    StateScreenTest()
    {
        m_config.windowSize = {1280, 720};
        m_context.config = &m_config;
    }
    // Opens a screen the way the game does: pending, then current at the next apply.
    RecordingScreen& open(float fadeIn)
    {
        RecordingScreen* screen = new RecordingScreen(m_context, fadeIn);
        m_context.setNextState(screen);
        m_context.applyPendingState();
        EXPECT_EQ(m_context.getCurrentState().get(), screen);
        return *screen;
    }
    // One frame as the in-game state passes it on: apply, update, tick.
    void frame(float dt)
    {
        m_context.applyPendingState();
        if (kj::SharedPtr<State> current = m_context.getCurrentState()) {
            current->update(dt);
            current->tick(dt);
        }
    }

    GameConfig m_config;
    GameContext m_context;
};

// Default times in frames of 0.05 s: three frames of fade-in, shown, three of fade-out after
// switchTo, then Leave hands the successor over and the next frame's apply makes it current.
TEST_F(StateScreenTest, FadesInAndOutAndHandsItsSuccessorToTheContext)
{
    RecordingScreen& screen = open(-1.0f);
    EXPECT_EQ(screen.fadeInTime, 0.15f);
    EXPECT_EQ(screen.fadeState, ScreenFadeState::Start);
    for (int i = 0; i < 5; ++i)
        screen.tick(0.05f);
    EXPECT_EQ(screen.fadeState, ScreenFadeState::Shown);
    bool successorDeleted = false;
    RecordingScreen* successor = new RecordingScreen(m_context, -1.0f, &successorDeleted);
    screen.switchTo(successor);
    EXPECT_EQ(screen.fadeState, ScreenFadeState::FadeOut);
    for (int i = 0; i < 4; ++i)
        screen.tick(0.05f);
    EXPECT_EQ(screen.fadeState, ScreenFadeState::Leave);
    EXPECT_EQ(m_context.stateManager->pendingState.get(), &screen) << "handed over only at Leave";

    const std::vector<Frame> expected = {
        {0.0f, 0.0f}, {0.05f, 1.0f / 3}, {0.1f, 2.0f / 3}, {0.15f, 1.0f}, // fade in
        {0.2f, 1.0f},                                                     // shown: the time runs on
        {0.0f, 1.0f}, {0.05f, 2.0f / 3}, {0.1f, 1.0f / 3}, {0.15f, 0.0f}, // fade out
    };
    ASSERT_EQ(screen.frames.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        EXPECT_NEAR(screen.frames[i].stateTime, expected[i].stateTime, 1e-5f);
        EXPECT_NEAR(screen.frames[i].fade, expected[i].fade, 1e-5f);
    }

    screen.tick(0.05f); // Leave
    EXPECT_EQ(screen.frames.size(), expected.size()) << "no update in Leave";
    EXPECT_EQ(m_context.stateManager->pendingState.get(), successor);
    EXPECT_EQ(m_context.getCurrentState().get(), &screen) << "nothing switches at once";
    frame(0.05f);
    EXPECT_EQ(m_context.getCurrentState().get(), successor);
    EXPECT_FALSE(successorDeleted);
    EXPECT_EQ(successor->frames.size(), 1u) << "the successor runs from the frame it became current";
}

// Input and switchTo are refused until 20 % of the fade-in has passed; a refused event reaches
// neither the screen nor its GUI, and a refused successor is deleted.
TEST_F(StateScreenTest, RefusesInputAndSwitchesInTheFirstFifthOfTheFadeIn)
{
    struct Case {
        int ticks; // of 0.1 s on a fade-in of 1 s; 2 reaches 20 % exactly
        bool accepted;
    };
    for (const Case& c : std::vector<Case>{{0, false}, {1, false}, {2, true}, {3, true}, {9, true}, {12, true}}) {
        SCOPED_TRACE("ticks " + std::to_string(c.ticks));
        RecordingScreen screen(m_context, 1.0f);
        for (int i = 0; i < c.ticks; ++i)
            screen.tick(0.1f);
        EXPECT_EQ(screen.handleInput(mouseDown(), nullptr), c.accepted);
        EXPECT_EQ(screen.offered, c.accepted ? 1 : 0);
        EXPECT_EQ(screen.gui->isButtonDown(kj::Gui::Left), c.accepted) << "the GUI saw the click";
        bool deleted = false;
        screen.switchTo(new RecordingScreen(m_context, -1.0f, &deleted));
        EXPECT_EQ(deleted, !c.accepted);
        EXPECT_EQ(screen.fadeState == ScreenFadeState::FadeOut, c.accepted);
    }
}

TEST_F(StateScreenTest, InputDuringTheFadeOutIsRefusedAndASecondSwitchIgnored)
{
    RecordingScreen& screen = open(0.0f);
    screen.tick(0.05f);
    ASSERT_EQ(screen.fadeState, ScreenFadeState::Shown) << "a zero fade-in is over at once";
    screen.switchTo(nullptr);
    bool deleted = false;
    screen.switchTo(new RecordingScreen(m_context, -1.0f, &deleted));
    EXPECT_TRUE(deleted);
    EXPECT_EQ(screen.nextState.get(), nullptr);
    const kj::InputEvent escape = key(kj::KeyCode::Escape, kj::kKeyPressed);
    EXPECT_FALSE(screen.handleInput(escape, nullptr));
    EXPECT_EQ(screen.offered, 0);
}

// Escape closes the shown screen: after the fade-out the context has no screen. A held Escape
// (its previous event pressed) and an Escape the screen takes itself do not close it.
TEST_F(StateScreenTest, FirstPressOfEscapeClosesTheScreen)
{
    const kj::InputEvent pressed = key(kj::KeyCode::Escape, kj::kKeyPressed);
    const kj::InputEvent released = key(kj::KeyCode::Escape, kj::kKeyReleased);
    const kj::InputEvent idle = key(kj::KeyCode::Escape, kj::kKeyNone);
    const kj::InputEvent space = key(kj::KeyCode::Space, kj::kKeyPressed);
    struct Case {
        const char* what;
        const kj::InputEvent* event;
        const kj::InputEvent* previous;
        kj::KeyCode consumed;
        bool closes;
    };
    const std::vector<Case> cases = {
        {"first press", &pressed, nullptr, kj::KeyCode::None, true},
        {"press after release", &pressed, &released, kj::KeyCode::None, true},
        {"press after idle", &pressed, &idle, kj::KeyCode::None, true},
        {"held", &pressed, &pressed, kj::KeyCode::None, false},
        {"release", &released, &pressed, kj::KeyCode::None, false},
        {"other key", &space, nullptr, kj::KeyCode::None, false},
        {"taken by the screen", &pressed, nullptr, kj::KeyCode::Escape, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingScreen& screen = open(0.15f);
        screen.consumedKey = c.consumed;
        for (int i = 0; i < 4; ++i)
            frame(0.05f);
        ASSERT_EQ(screen.fadeState, ScreenFadeState::Shown);
        const bool consumed = screen.handleInput(*c.event, c.previous);
        EXPECT_EQ(consumed, c.closes || c.consumed != kj::KeyCode::None);
        for (int i = 0; i < 6; ++i)
            frame(0.05f);
        EXPECT_EQ(m_context.getCurrentState().get() == nullptr, c.closes);
        m_context.setNextState(nullptr);
        m_context.applyPendingState();
    }
}

// The background image lies under the widgets with an ease-out alpha of the fade weight; without
// one nothing is queued.
TEST_F(StateScreenTest, FadeOverlayQueuesTheBackgroundWithAnEasedAlpha)
{
    RecordingScreen screen(m_context, -1.0f);
    screen.gui->beginFrame(0.0f);
    screen.drawFadeOverlay(1.0f);
    EXPECT_EQ(screen.gui->impl().topLayer, -1) << "no background, nothing queued";

    screen.backgroundImage = "Menu-Background";
    const std::vector<std::pair<float, int>> alphas = {{0.0f, 0}, {0.5f, 223}, {1.0f, 255}, {2.0f, 255}};
    for (const auto& [weight, alpha] : alphas) {
        SCOPED_TRACE(weight);
        screen.gui->beginFrame(0.0f);
        screen.drawFadeOverlay(weight);
        const kj::Gui::Impl& g = screen.gui->impl();
        ASSERT_GE(g.topLayer, 0);
        const kj::Array<kj::Gui::Op>& ops = g.layers[g.topLayer];
        ASSERT_EQ(ops.count(), 1);
        EXPECT_EQ(ops[0].name, "Menu-Background");
        EXPECT_EQ(ops[0].rect, kj::Rect2f(0, 0, 1280, 720));
        EXPECT_EQ(g.imageParams[ops[0].params].color.a, alpha);
    }
}

TEST_F(StateScreenTest, SuspendedScreenStandsStill)
{
    RecordingScreen screen(m_context, -1.0f);
    screen.setSuspended(true);
    screen.update(0.05f);
    screen.tick(0.05f);
    EXPECT_EQ(screen.fadeState, ScreenFadeState::Start);
    EXPECT_TRUE(screen.frames.empty());
    screen.setSuspended(false);
    screen.tick(0.05f);
    EXPECT_EQ(screen.frames.size(), 1u);
}

} // namespace
