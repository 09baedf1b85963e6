/*
 * Runs the life of a menu screen: fade in, shown, fade out and the hand-over to the next state.
 * tick drives this as a state machine over fadeState and stateTime and calls updateScreen for the
 * screen's own content. update opens the Gui frame that tick closes, so it has to come first.
 * Accepted input goes to handleScreenInput, then to the Escape check, then to the widgets.
 * switchTo starts the fade out and keeps the target in nextState until tick passes it to the state
 * manager.
 */
#include "ui/StateScreen.h"

#include "engine/app/InputEvent.h"
#include "engine/core/Exception.h"
#include "engine/io/Log.h"
#include "engine/render/TexFormat.h"
#include "engine/render/TextureFile.h"
#include "game/GameConfig.h"
#include "game/SharedViews.h"
#include "graphics/GameGraphics.h"
#include "graphics/GuiCanvas.h"
#include "session/GameContext.h"

#include <algorithm>
#include <cmath>

const char* const StateScreen::kMenuConfigPath = "Menu/Menu.txt";
const char* const StateScreen::kAtlasFiles[2] = {
    "Mods/Trevinor/Textures/CompressedAtlases/Font-Alpha-Atlas",
    "Mods/Trevinor/Textures/CompressedAtlases/Menu-FourChannel-Atlas",
};

// A press counts only if the event before it was a release or had no key phase, so a held key that
// repeats fires once. No previous event counts as released.
bool isFirstEscapePress(const kj::InputEvent& event, const kj::InputEvent* previous) noexcept
{
    return event.type == kj::kInputKey && event.keyPhase == kj::kKeyPressed && event.keyCode == kj::KeyCode::Escape &&
           (!previous || previous->keyPhase == kj::kKeyReleased || previous->keyPhase == kj::kKeyNone);
}

// The previous event's phase is checked whatever its button, so a press that directly follows
// another button's press does not count.
bool isFirstGamepadPress(const kj::InputEvent& event, const kj::InputEvent* previous, kj::GamePadButton button) noexcept
{
    return event.type == kj::kInputGamepad && event.gamepadPhase == kj::kGamepadButtonPressed && event.button == button &&
           (!previous || previous->gamepadPhase == kj::kGamepadButtonReleased || previous->gamepadPhase == kj::kGamepadNone);
}

bool handleMenuPadInput(kj::GuiMenu& menu, const kj::InputEvent& event, const kj::InputEvent* previous,
                        const kj::GuiMenu::Callback& onAction)
{
    if (event.type != kj::kInputGamepad)
        return false;
    if (isFirstGamepadPress(event, previous, kj::GamePadButton::A)) {
        menu.activateItem(menu.highlighted, onAction);
        return true;
    }
    // Start and B both report "BACK" to the callback without going through a menu item.
    if (isFirstGamepadPress(event, previous, kj::GamePadButton::Start) ||
        isFirstGamepadPress(event, previous, kj::GamePadButton::B)) {
        onAction("BACK");
        return true;
    }
    return false;
}

bool isPlayerOnGamepad() noexcept
{
    // With no HUD view there is no element 0 to read, and the answer is false.
    return !shared::hudView.isEmpty() && shared::hudView[0].hud->isUsingGamePad;
}

StateScreen::StateScreen(GameContext& context_, float fadeInTime_) : context(context_)
{
    gui = new kj::Gui(virtualScreenSize, windowSize());
    menuConfigPath = kMenuConfigPath;
    showMenuDebugRectangles = context.config && context.config->showMenuDebugRectangles;
    // A negative time selects the default; 0 is kept and means no fade.
    fadeInTime = fadeInTime_ >= 0.0f ? fadeInTime_ : kDefaultFadeTime;
    registerAtlases();
}

StateScreen::~StateScreen()
{
    // Cleared by hand so that nextState is released before gui, whatever the order of the members.
    nextState = kj::SharedPtr<State>();
    gui = kj::AutoPtr<kj::Gui>();
}

kj::Vector2<float> StateScreen::windowSize() const
{
    if (!context.config)
        return virtualScreenSize;
    const kj::Vector2<int>& size = context.config->windowSize;
    return {float(size.x), float(size.y)};
}

// The same parameters as the application's first-frame load, so the registration is shared. A
// missing atlas is logged by the hub; the screen goes on without it.
void StateScreen::registerAtlases()
{
    if (!context.graphics || !context.graphics->resourceManager())
        return;
    kj::TextureLoadParams options;
    options.format = TexFormat(31);
    options.filterMode = 2;
    for (const char* atlas : kAtlasFiles) {
        try {
            context.graphics->loadTexture(atlas, options);
        } catch (const kj::Exception&) {
        }
    }
}

bool StateScreen::enter()
{
    // Repeated on entry because the constructor's call returns early when the graphics or its
    // resource manager is not there yet.
    registerAtlases();
    return true;
}

void StateScreen::update(float dt)
{
    if (isSuspended)
        return;
    mouseCaptureRequested = isPlayerOnGamepad();
    gui->beginFrame(dt);
}

// From 0, hidden, to 1, fully shown. At 0.125 seconds a 0.5 second fade in gives 0.25 and a fade
// out of that length 0.75. Zero durations skip the division; Start and Leave give 0.
float StateScreen::fadeWeight() const noexcept
{
    switch (fadeState) {
    case ScreenFadeState::FadeIn:
        return fadeInTime > 0.0f ? std::clamp(stateTime / fadeInTime, 0.0f, 1.0f) : 1.0f;
    case ScreenFadeState::Shown:
        return 1.0f;
    case ScreenFadeState::FadeOut:
        return 1.0f - (fadeOutTime > 0.0f ? std::clamp(stateTime / fadeOutTime, 0.0f, 1.0f) : 1.0f);
    default:
        return 0.0f;
    }
}

void StateScreen::tick(float dt)
{
    // update returns early on the same flag, so beginFrame and endFrame stay paired, and stateTime
    // stands still.
    if (isSuspended)
        return;
    switch (fadeState) {
    case ScreenFadeState::Start:
        // Drops the target of an earlier run, so the screen can be used again after Leave. The
        // fall through lets this same tick draw the first frame of the fade.
        nextState = kj::SharedPtr<State>();
        stateTime = 0.0f;
        fadeState = ScreenFadeState::FadeIn;
        [[fallthrough]];
    case ScreenFadeState::FadeIn:
    case ScreenFadeState::Shown:
    case ScreenFadeState::FadeOut: {
        // A fade ends on the time before the screen's update, unless that update switched away;
        // a zero fade is over at once.
        const ScreenFadeState phase = fadeState;
        const float duration = phase == ScreenFadeState::FadeIn ? fadeInTime : fadeOutTime;
        const bool isOver =
            phase != ScreenFadeState::Shown && (duration > 0.0f ? stateTime / duration : 1.0f) >= 1.0f;
        // Taken once before updateScreen, so the background and the content fade with the same
        // weight.
        const float w = fadeWeight();
        drawFadeOverlay(w);
        updateScreen(dt, stateTime, w);
        // If updateScreen called switchTo, fadeState is already FadeOut and no longer equals
        // phase; without the comparison a fade in that ends now would overwrite it with Shown.
        if (isOver && fadeState == phase)
            fadeState = phase == ScreenFadeState::FadeIn ? ScreenFadeState::Shown : ScreenFadeState::Leave;
        break;
    }
    case ScreenFadeState::Leave:
        if (context.stateManager) {
            // Reached one tick after the fade out ends. nextState may be empty here, as it is
            // after Escape.
            context.stateManager->pendingState = nextState;
            context.stateManager->reinitGraphics = false;
        }
        fadeState = ScreenFadeState::Start;
        break;
    default:
        print_message("Unknown state!");
        break;
    }
    // Runs in each fade state, Leave included, to close the frame. A missing config counts as
    // having focus.
    gui->endFrame(context.config && !context.config->hasFocus);
    if (context.audio) {
        // A sound that fails is logged and does not stop the frame, so stateTime still advances.
        try {
            gui->playQueuedSounds(*context.audio);
        } catch (const kj::Exception& error) {
            print_message("%s\n", error.what());
        }
    }
    stateTime += dt;
}

void StateScreen::draw(float)
{
    if (!context.graphics)
        return;
    GameGraphicsGuiCanvas canvas(*context.graphics);
    gui->draw(canvas, showMenuDebugRectangles);
}

void StateScreen::resize(int32_t width, int32_t height)
{
    gui->setScreenSize({float(width), float(height)});
}

bool StateScreen::acceptsInput() const noexcept
{
    // Input opens during the fade in, once the kInputDelay share of it has passed. It is closed
    // during the fade out, so a second press cannot change the target.
    return fadeState == ScreenFadeState::Shown ||
           (fadeState == ScreenFadeState::FadeIn && stateTime >= kInputDelay * fadeInTime);
}

bool StateScreen::handleInput(const kj::InputEvent& event, const kj::InputEvent* previous)
{
    if (!acceptsInput())
        return false;
    gui->setScreenSize(windowSize());
    // The screen's own handler comes first, so it can take Escape for itself; otherwise Escape
    // leaves before the widgets see it.
    if (handleScreenInput(event, previous))
        return true;
    if (isFirstEscapePress(event, previous)) {
        switchTo(nullptr);
        return true;
    }
    return gui->handleInput(event, previous);
}

bool StateScreen::handleScreenInput(const kj::InputEvent&, const kj::InputEvent*)
{
    return false;
}

void StateScreen::switchTo(State* next)
{
    // Takes ownership of next even when the switch is refused, so the caller must not use the
    // pointer afterwards.
    if (!acceptsInput()) {
        delete next;
        return;
    }
    nextState = next ? kj::SharedPtr<State>(next) : kj::SharedPtr<State>();
    stateTime = 0.0f;
    fadeState = ScreenFadeState::FadeOut;
}

void StateScreen::drawFadeOverlay(float weight)
{
    if (backgroundImage.isEmpty())
        return;
    const float w = std::clamp(weight, 0.0f, 1.0f);
    // Eases out with a cubic, so the image appears quickly and settles slowly: weight 0.5 gives 1
    // - 0.125 = 0.875, an alpha of 223.
    const float e = 1.0f - (1.0f - w) * (1.0f - w) * (1.0f - w);
    kj::Gui::ImageParams params;
    params.color = {255, 255, 255, uint8_t(std::clamp(std::lround(255.0f * e), 0L, 255L))};
    kj::Gui::Impl& g = gui->impl();
    kj::Gui::Op op;
    op.kind = kj::Gui::OpKind::Image;
    op.params = g.addImageParams(params);
    // Covers the virtual screen, whatever the window's size.
    op.rect = kj::Rect2f(0.0f, 0.0f, virtualScreenSize.x, virtualScreenSize.y);
    op.name = backgroundImage;
    g.pushOp(std::move(op), -1);
}
