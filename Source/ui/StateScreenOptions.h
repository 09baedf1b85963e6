#pragma once
// StateScreenOptions: the options screen ("SCREEN_OPTIONS" of the menu description file) with its
// four pages, video, audio, game and key bindings, chosen by the tab menu "MAIN" (items TAB_VIDEO,
// TAB_AUDIO, TAB_GAME, TAB_KEYBINDS, BACK). Every widget writes the live GameConfig at once:
// window mode and size and the sound settings apply at once, graphics settings raise one of the
// configuration's two reload requests, which the in-game state serves at its next tick. Nothing is
// buffered; the whole configuration is saved to "Config/User.cfg" when the screen is destroyed.
//
//   screen->switchTo(StateScreenOptions::create(context, true));   // from the main menu
//
// The key-binding page lists GameConfig::inputConfig with key, mouse and pad names; a click on a
// binding's key cell starts a capture that the next key or mouse-button press ends (Escape
// cancels). With a gamepad the focus walks the page's widgets by hand-made neighbour tables; A
// toggles a check box or starts and confirms an edit, B and Start cancel it, return to the tab
// menu or leave. Opened from the main menu the world keeps running and BACK returns there; opened
// from the pause screen the world stays stopped and BACK returns to a new pause screen. Main
// thread only.
#include "engine/core/Array.h"
#include "engine/core/AutoPtr.h"
#include "engine/core/String.h"
#include "engine/gui/GuiDesc.h"
#include "engine/gui/GuiWidgets.h"
#include "engine/math/Vector.h"
#include "game/GameConfig.h"
#include "ui/StateScreen.h"

#include <cstdint>
#include <map>
#include <unordered_map>
#include <utility>

// A step (x, y) to the neighbour it leads to; a null neighbour is the tab menu.
using OptionNavigation = std::map<std::pair<int32_t, int32_t>, kj::GuiWidget*>;
using OptionNavigationTable = std::unordered_map<kj::GuiWidget*, OptionNavigation>;

class StateScreenOptions : public StateScreen {
public:
    static constexpr const char* kScreenName = "SCREEN_OPTIONS";
    static constexpr const char* kMenuName = "MAIN";
    static constexpr const char* kListName = "KEYBINDS";
    static constexpr const char* kRestoreDefaultsText = "Restore Defaults";
    // Focus display of radio groups and sliders.
    static constexpr kj::RGBA kFocusedAccent{0xb4, 0xcf, 0xc9, 0xff};
    static constexpr kj::RGBA kUnfocusedAccent{0xb4, 0xcf, 0xc9, 0x8c};

    enum Page : int32_t { Video = 0, Audio = 1, Game = 2, KeyBindings = 3, NoPage = 4 };

    struct Impl {
        StateScreenOptions* owner = nullptr;
        kj::MenuConfig menuConfig;
        kj::AutoPtr<kj::GuiMenu> tabMenu;
        kj::AutoPtr<kj::GuiList> keyBindings;
        float blinkTime = 0.0f;
        bool openedFromMainMenu = false;
        kj::GuiThemeDesc themeCopy;
        // The screen's backdrop: its images and labels.
        kj::Array<kj::AutoPtr<kj::GuiImageRect>> images;
        kj::Array<kj::AutoPtr<kj::GuiLabelRect>> labels;
        InputConfigEntry* capturedBinding = nullptr;

        kj::AutoPtr<kj::GuiCheckbox> showHud, showFps, invertMouseY, invertGamepadY, gamepadPs4, minimapRotation;
        kj::AutoPtr<kj::GuiCheckbox> vsync, motionBlur, lod, bloom, chromaticAberration, fxaa, temporalAa,
            animatedPlants;
        kj::AutoPtr<kj::GuiCheckbox> soundEnabled;
        kj::AutoPtr<kj::GuiSlider> sensitivityMouse, sensitivityGamepad, backbufferScale, objectDistance,
            terrainDistance, soundVolume;
        kj::AutoPtr<kj::GuiRadioButton> windowMode, windowSize, qualityMode;

        OptionNavigationTable gameNavigation, videoNavigation, audioNavigation, keyBindingNavigation;
        OptionNavigationTable* currentNavigation = nullptr;
        kj::GuiWidget* focusedWidget = nullptr;
        kj::GuiWidget* previousFocusedWidget = nullptr;
        int32_t rememberedIndex = -1;
        float rememberedValue = -1.0f;
        bool isEditing = false;

        // The tab menu's callback, also used for BACK.
        void selectTab(const kj::String& action);
        // The table of the highlighted tab; null for BACK.
        OptionNavigationTable* getTabNavigation();
        // The first widget of the highlighted tab; null for BACK.
        kj::GuiWidget* firstWidgetOfTab();
        void enterTab();
        void goBack();
        void setHighlighted(kj::GuiWidget* widget, bool highlighted);
        void rememberValue();
        kj::GuiRadioButton* findRadioButton(kj::GuiWidget* widget) const;
        kj::GuiCheckbox* findCheckbox(kj::GuiWidget* widget) const;
        kj::GuiSlider* findSlider(kj::GuiWidget* widget) const;
        // The setting a slider edits, and whether its position runs over the description's range.
        float* sliderSetting(kj::GuiSlider* slider) const;
        // A gamepad press of A on the focused widget, and a navigation step while editing.
        void confirmFocused();
        void editFocused(int32_t x, int32_t y);
        // Toggles the setting of a check box as the page does.
        void toggleCheckbox(kj::GuiCheckbox* box);
        void onWindowModeSelected(int32_t option);
        void onWindowSizeSelected(int32_t option);
        void onQualitySelected(int32_t option);
        bool onKeyBindingClicked(kj::Gui::MouseButton button, int32_t row, int32_t column);
        // The capture of a new binding; true when the event ended it.
        bool captureInput(const kj::InputEvent& event, const kj::InputEvent* previous);
        void restoreDefaults();
        // Each slider's caption width as drawn, so that its track starts after the caption.
        void measureSliderCaptions();
        void updatePage(float dt, float time, float fade);
        void navigate();
        void buildNavigation();
    };

    // Builds the whole screen from the menu description file; throws as StateScreenMainMenu::create.
    static StateScreenOptions* create(GameContext& context, bool openedFromMainMenu);
    explicit StateScreenOptions(GameContext& context);
    // Records the window's position and saves the configuration (a failure is logged).
    ~StateScreenOptions() override;

    bool keepsWorldRunning() override { return m_impl->openedFromMainMenu; }
    // Opened from a main menu on black, the screen stands on black too, and BACK returns to such
    // a menu.
    bool showsWorld() override { return isOverTheWorld; }
    bool isOverTheWorld = true;
    // A running capture first; then Escape, as BACK when opened from the main menu (else the
    // screen base closes the screen); otherwise gamepad presses only.
    bool handleScreenInput(const kj::InputEvent& event, const kj::InputEvent* previous) override;
    void updateScreen(float dt, float stateTime, float fade) override;
    // The frame of the page: a border on the key-binding list's rectangle.
    void drawPageFrame(float fade);

    Impl& impl() noexcept { return *m_impl; }

private:
    kj::AutoPtr<Impl> m_impl;
};

// The window size of a window-size option: 0.5, 0.65, 0.8 or (3 and any other) 1 times the
// monitor's size, truncated.
kj::Vector2<int> getWindowSizeForOption(int32_t option);
// 0 Windowed, 1 Borderless, 2 Fullscreen; any other logs "Invalid screen mode option!" and gives
// Last.
WindowMode windowModeForOption(int32_t option);
// Fullscreen only logs "Fullscreen mode deprecated"; Borderless goes borderless at the size, every
// other mode windowed.
void applyWindowModeAndSize(WindowMode mode, kj::Vector2<int> size);
// The preset (0..3) whose path equals path without regard to case; -1 for none.
int32_t findGraphicsPresetIndex(const char* path);

// What the options screen does to the window, replaceable by tests: the monitor's rectangle
// (false when unknown) and the window's mode and size.
struct OptionsWindowHooks {
    bool (*monitorSize)(int32_t& width, int32_t& height);
    void (*setWindowMode)(WindowMode mode, kj::Vector2<int> size);
};
OptionsWindowHooks& optionsWindowHooks();

// Shows and updates one slider bound to value; over the description's range the position maps
// linearly onto minValue..maxValue, else the position is the value. True when the value changed.
bool updateOptionSlider(kj::Gui& gui, float time, float fade, kj::GuiSlider& slider, float& value, bool overRange);

// The names of the binding list: a key code's ("Unknown" outside the table), a mouse button's
// (0..5) and a gamepad button's (0..23); null outside the mouse and gamepad tables.
const char* keyCodeName(int32_t code);
const char* mouseButtonName(int32_t button);
const char* gamePadButtonName(int32_t button);
// One row per binding: display name, an empty cell, the key (or "%s Mouse Button"), the pad button
// ("Left Stick" for the four movements without one).
void buildKeyBindingRows(const kj::Array<InputConfigEntry>& bindings, kj::Array<kj::GuiListRow>& rows);
