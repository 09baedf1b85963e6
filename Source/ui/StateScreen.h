#pragma once
// StateScreen: the base of every menu screen. A screen is the game context's current state on top
// of the in-game state; it owns its Gui, fades in, takes input, and when it is asked to leave
// (switchTo) fades out and hands its successor (or none) to the game context, which starts it at
// the next frame's apply. Nothing switches at once.
//
//   class PauseScreen : public StateScreen {
//       void updateScreen(float dt, float stateTime, float fade) override;  // widgets, once a tick
//       bool handleScreenInput(const kj::InputEvent& e, const kj::InputEvent* previous) override;
//   };
//   screen->switchTo(new OptionsScreen(context));   // or switchTo(nullptr) to close
//
// Fade machine, once per tick: Start -> FadeIn (fadeInTime) -> Shown -> FadeOut (0.15 s) ->
// Leave, which hands the successor over and goes back to Start. Input is refused before 20 % of
// the fade-in and during the fade-out; a first press of Escape that the screen does not take
// closes it. Main thread only.
#include "engine/core/AutoPtr.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"
#include "engine/gui/Gui.h"
#include "engine/gui/GuiWidgets.h"
#include "engine/math/Vector.h"
#include "game/State.h"

#include <cstdint>

class GameContext;

enum class ScreenFadeState : int32_t { Start = 0, FadeIn = 1, Shown = 2, FadeOut = 3, Leave = 4 };

class StateScreen : public State {
public:
    static constexpr float kDefaultFadeTime = 0.15f;
    // Share of the fade-in after which input and switchTo are accepted.
    static constexpr float kInputDelay = 0.2f;
    static const char* const kMenuConfigPath;
    // The GUI atlases every screen draws from, registered by the constructor and by enter.
    static const char* const kAtlasFiles[2];

    // A negative fadeInTime takes the default.
    explicit StateScreen(GameContext& context, float fadeInTime = -1.0f);
    ~StateScreen() override;

    bool enter() override;
    void update(float dt) override;
    void tick(float dt) override;
    void draw(float interpolation) override;
    void setSuspended(bool suspended) override { isSuspended = suspended; }
    void resize(int32_t width, int32_t height) override;
    bool handleInput(const kj::InputEvent& event, const kj::InputEvent* previous) override;

    // Fades out and then hands next (owned from here on; null closes the screen) to the game
    // context. Refused, with next deleted, unless the screen is shown or 20 % into its fade-in.
    void switchTo(State* next);
    // Queues backgroundImage over the whole virtual screen with the fade weight.
    void drawFadeOverlay(float weight);

    // The screen's own input, offered first every accepted event; true consumes it.
    virtual bool handleScreenInput(const kj::InputEvent& event, const kj::InputEvent* previous);
    // Lays out and updates the widgets: once per tick from the start of the fade-in to the end of
    // the fade-out. stateTime: time in the current fade state before this frame; fade: 0..1.
    virtual void updateScreen(float dt, float stateTime, float fade) = 0;

    // Whether an input or a switch would be accepted now.
    bool acceptsInput() const noexcept;
    // The fade weight of the current state: rising in FadeIn, 1 when shown, falling in FadeOut.
    float fadeWeight() const noexcept;

    GameContext& context;
    kj::Vector2<float> virtualScreenSize{1280.0f, 720.0f};
    kj::AutoPtr<kj::Gui> gui;
    kj::String menuConfigPath;
    kj::String backgroundImage; // empty: none
    kj::SharedPtr<State> nextState;
    bool showMenuDebugRectangles = false;
    float stateTime = 0.0f;
    float fadeInTime = kDefaultFadeTime;
    float fadeOutTime = kDefaultFadeTime;
    ScreenFadeState fadeState = ScreenFadeState::Start;
    bool isSuspended = false;

private:
    kj::Vector2<float> windowSize() const;
    void registerAtlases();
};

// A key press of Escape that is not a held key's repeat.
bool isFirstEscapePress(const kj::InputEvent& event, const kj::InputEvent* previous) noexcept;
// A gamepad press of button that is not a held button's repeat.
bool isFirstGamepadPress(const kj::InputEvent& event, const kj::InputEvent* previous, kj::GamePadButton button) noexcept;
// A menu screen's pad buttons: A activates the highlighted item, Start or B sends "BACK" to
// onAction. True when the event was one of them.
bool handleMenuPadInput(kj::GuiMenu& menu, const kj::InputEvent& event, const kj::InputEvent* previous,
                        const kj::GuiMenu::Callback& onAction);
// Whether the player's last input came from a gamepad (the player's HUD says; false without one).
bool isPlayerOnGamepad() noexcept;
