/*
 * Edits the game's configuration in place: a tab menu picks the page, and the widgets of that page
 * read and write the fields of GameConfig directly. Changes the renderer must pick up are raised
 * as reload request flags, window changes go through replaceable hooks, and sound changes go
 * straight to GameAudio. The mouse works through the widget callbacks in updatePage, the pad
 * through focusedWidget, isEditing and the navigation tables, so a new widget has to be added to
 * both paths. The configuration is saved when the screen is destroyed.
 */
#include "ui/StateScreenOptions.h"

#include "engine/app/InputEvent.h"
#include "engine/app/Shell.h"
#include "engine/core/Exception.h"
#include "engine/io/Log.h"
#include "engine/sound/GameAudio.h"
#include "game/UserConfig.h"
#include "graphics/GameGraphics.h"
#include "graphics/GuiCanvas.h"
#include "platform/Clock.h"
#include "platform/Window.h"
#include "session/GameContext.h"
#include "ui/ScreenMenuFile.h"
#include "ui/StateScreenMainMenu.h"
#include "ui/StateScreenPause.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

namespace {

// The frame drawn on the key-binding list's rectangle around every page.
constexpr const char* kPageFrameImage = "Menu-Frame";

// The counters are subtracted as integers and converted afterwards, so a large counter value costs
// no precision in the short difference.
double millisecondsSince(int64_t start)
{
    return double(platform::queryPerformanceCounter() - start) * 1000.0 / double(platform::queryPerformanceFrequency());
}

// True at the moment a key goes down: the previous event must be absent, released or without a
// phase, so the repeats of a held key do not count as new presses.
bool isFirstKeyPress(const kj::InputEvent& e, const kj::InputEvent* p)
{
    return e.type == kj::kInputKey && e.keyPhase == kj::kKeyPressed &&
           (!p || p->keyPhase == kj::kKeyReleased || p->keyPhase == kj::kKeyNone);
}

// The mouse counterpart of isFirstKeyPress; a missing previous event counts as a button that was
// up.
bool isFirstMousePress(const kj::InputEvent& e, const kj::InputEvent* p)
{
    return e.type == kj::kInputMouse && e.mousePhase == kj::MousePhase::ButtonDown &&
           (!p || p->mousePhase == kj::MousePhase::ButtonUp || p->mousePhase == kj::MousePhase::Last);
}

bool monitorSizeOfWindow(int32_t& width, int32_t& height)
{
    return platform::getMonitorSize(width, height);
}

void setShellWindowMode(WindowMode mode, kj::Vector2<int> size)
{
    setWindowMode(int32_t(mode), size.x, size.y);
}

// Makes one widget from its description in the menu file. The theme is looked up by the name the
// description gives, and the widget's own name is passed along with it. The caller owns the
// result.
template <class Widget, class Desc>
kj::AutoPtr<Widget> buildWidget(const kj::MenuConfig& config, const kj::Hash<kj::String, Desc>& descs,
                                const char* kind, const char* name)
{
    const Desc& desc = kj::requireDesc(descs, kind, name, StateScreenOptions::kScreenName);
    kj::AutoPtr<Widget> widget(new Widget(desc, config.theme(desc.theme.cStr(), name)));
    widget->name = name;
    return widget;
}

// One entry of the key table: the numeric key code and the text shown in the key-binding list.
// Codes have gaps, so the table is searched by code and not indexed.
struct KeyName {
    int32_t code;
    const char* name;
};

// The key table, in the order of the lookup.
constexpr KeyName kKeyNames[] = {
    {0, "None"}, {8, "Backspace"}, {9, "Tab"}, {13, "Enter"}, {16, "Shift"}, {17, "Control"}, {18, "Alt"},
    {19, "Pause"}, {20, "CapsLock"}, {27, "Escape"}, {32, "Space"}, {33, "PageUp"}, {34, "PageDown"},
    {35, "End"}, {36, "Home"}, {37, "Left"}, {38, "Up"}, {39, "Right"}, {40, "Down"}, {44, "PrintScreen"},
    {45, "Insert"}, {46, "Delete"}, {48, "Num0"}, {49, "Num1"}, {50, "Num2"}, {51, "Num3"}, {52, "Num4"},
    {53, "Num5"}, {54, "Num6"}, {55, "Num7"}, {56, "Num8"}, {57, "Num9"}, {65, "A"}, {66, "B"}, {67, "C"},
    {68, "D"}, {69, "E"}, {70, "F"}, {71, "G"}, {72, "H"}, {73, "I"}, {74, "J"}, {75, "K"}, {76, "L"},
    {77, "M"}, {78, "N"}, {79, "O"}, {80, "P"}, {81, "Q"}, {82, "R"}, {83, "S"}, {84, "T"}, {85, "U"},
    {86, "V"}, {87, "W"}, {88, "X"}, {89, "Y"}, {90, "Z"}, {96, "Numpad0"}, {97, "Numpad1"}, {98, "Numpad2"},
    {99, "Numpad3"}, {100, "Numpad4"}, {101, "Numpad5"}, {102, "Numpad6"}, {103, "Numpad7"}, {104, "Numpad8"},
    {105, "Numpad9"}, {106, "NumpadMultiply"}, {107, "NumpadPlus"}, {109, "NumpadMinus"},
    {110, "NumpadDecimal"}, {111, "NumpadDivide"}, {112, "F1"}, {113, "F2"}, {114, "F3"}, {115, "F4"},
    {116, "F5"}, {117, "F6"}, {118, "F7"}, {119, "F8"}, {120, "F9"}, {121, "F10"}, {122, "F11"}, {123, "F12"},
    {144, "NumLock"}, {145, "ScrollLock"}, {187, "Plus"}, {188, "Comma"}, {189, "Minus"}, {190, "Period"},
};
// Fails the build when an entry is added or dropped without updating the count here.
static_assert(sizeof(kKeyNames) / sizeof(kKeyNames[0]) == 91);

// Indexed by the mouse button's number. mouseButtonName checks the range against a literal 6, so a
// new name needs that bound raised too.
constexpr const char* kMouseNames[] = {"None", "Left", "Right", "Middle", "Forward", "Back"};

// Indexed by the pad button's number, so the order matters: 0 gives "A" and 16 gives "Select".
// Inserting a name in the middle would shift the names after it.
constexpr const char* kPadNames[] = {
    "A",          "B",           "X",           "Y",           "LeftStick",    "RightStick",
    "DirPadUp",   "DirPadDown",  "DirPadLeft",  "DirPadRight", "LeftShoulder", "RightShoulder",
    "LeftTrigger", "RightTrigger", "Start",     "Back",        "Select",       "Power",
    "Pause",      "System",      "StickUp",     "StickDown",   "StickLeft",    "StickRight",
};
// Ties the table to the literal 24 that gamePadButtonName uses as its bound.
static_assert(sizeof(kPadNames) / sizeof(kPadNames[0]) == 24);

// The four walking actions. A row without a named pad button shows "Left Stick" for these and an
// empty cell for other actions.
bool isMovement(InputConfigAction action)
{
    return action == InputConfigAction::MoveForward || action == InputConfigAction::MoveBackward ||
           action == InputConfigAction::MoveLeft || action == InputConfigAction::MoveRight;
}

} // namespace

// ---- Free functions ----

OptionsWindowHooks& optionsWindowHooks()
{
    // Created on the first call and handed out by reference, so a caller can replace either
    // function. The users below check a hook for null before they call it.
    static OptionsWindowHooks hooks{&monitorSizeOfWindow, &setShellWindowMode};
    return hooks;
}

// Turns a size option into a share of the monitor's size, with fractions of a pixel cut off. On a
// 1920x1080 monitor option 0 gives 960x540 and option 2 gives 1536x864. Other numbers than 0, 1
// and 2, negative ones included, give the full size. Without a monitor size the result is 0x0.
kj::Vector2<int> getWindowSizeForOption(int32_t option)
{
    int32_t width = 0, height = 0;
    if (!optionsWindowHooks().monitorSize || !optionsWindowHooks().monitorSize(width, height))
        width = height = 0;
    const double factor = option == 0 ? 0.5 : option == 1 ? 0.65 : option == 2 ? 0.8 : 1.0;
    return {int32_t(double(width) * factor), int32_t(double(height) * factor)};
}

// The order of the cases is that of the radio group's options, and the constructor's switch maps
// the other way; the two must stay in step. An unknown option, such as -1 for no selection, is
// logged and gives WindowMode::Last.
WindowMode windowModeForOption(int32_t option)
{
    switch (option) {
    case 0:
        return WindowMode::Windowed;
    case 1:
        return WindowMode::Borderless;
    case 2:
        return WindowMode::Fullscreen;
    default:
        print_message("Invalid screen mode option!\n");
        return WindowMode::Last;
    }
}

// Fullscreen is logged and leaves the window untouched. Of the other modes Borderless is passed on
// as it is, and whatever remains, WindowMode::Last included, becomes Windowed.
void applyWindowModeAndSize(WindowMode mode, kj::Vector2<int> size)
{
    if (mode == WindowMode::Fullscreen) {
        print_message("Fullscreen mode deprecated\n");
        return;
    }
    if (optionsWindowHooks().setWindowMode)
        optionsWindowHooks().setWindowMode(mode == WindowMode::Borderless ? WindowMode::Borderless : WindowMode::Windowed,
                                           size);
}

// Finds which preset file the configuration came from, ignoring upper and lower case. The index
// doubles as the option of the quality radio group; -1, for a null path or a file that is no
// preset, leaves that group without a selection.
int32_t findGraphicsPresetIndex(const char* path)
{
    for (int32_t i = 0; i < 4; ++i)
        if (path && strcasecmp(path, kGraphicsPresetFiles[i]) == 0)
            return i;
    return -1;
}

// Runs a slider against a setting and tells whether the setting changed. With overRange the
// slider's 0 to 1 position is mapped to minValue to maxValue: for a range of 50 to 250, the value
// 100 sits at 0.25, and moving to 0.5 stores 150. Without it the value is the position itself.
bool updateOptionSlider(kj::Gui& gui, float time, float fade, kj::GuiSlider& slider, float& value, bool overRange)
{
    const float before = value;
    const float minValue = slider.minValue, maxValue = slider.maxValue;
    float position = value;
    // The ends are tested before the division, so a value outside the range is shown at the nearer
    // end. It also means that equal limits do not lead to a division by zero.
    if (overRange)
        position = value <= minValue ? 0.0f : value >= maxValue ? 1.0f : (value - minValue) / (maxValue - minValue);
    bool moved = false;
    slider.update(gui, time, fade, position, [&](float next) {
        position = std::clamp(next, 0.0f, 1.0f);
        moved = true;
    });
    // Written back only when the slider moved: mapping the value there and back need not give it
    // again, and a change every frame would ask for a reload every frame.
    if (moved)
        value = overRange ? minValue + (maxValue - minValue) * position : position;
    return value != before;
}

// A linear search that returns "Unknown" for codes the table lacks. The code that stands for no
// key is handled by buildKeyBindingRows before it gets here.
const char* keyCodeName(int32_t code)
{
    for (const KeyName& key : kKeyNames)
        if (key.code == code)
            return key.name;
    return "Unknown";
}

// Returns null outside the table, which the caller turns into an empty cell.
const char* mouseButtonName(int32_t button)
{
    return button >= 0 && button < 6 ? kMouseNames[button] : nullptr;
}

const char* gamePadButtonName(int32_t button)
{
    return button >= 0 && button < 24 ? kPadNames[button] : nullptr;
}

// Rebuilds the list from scratch, one row per binding: the name, an empty cell, the key or mouse
// button, and the pad button. The cells are copies of text, so this has to run again after a
// change of the bindings. onKeyBindingClicked relies on the name being in cell 0.
void buildKeyBindingRows(const kj::Array<InputConfigEntry>& bindings, kj::Array<kj::GuiListRow>& rows)
{
    rows.removeAll();
    for (const InputConfigEntry& binding : bindings) {
        kj::GuiListRow& row = rows.emplace();
        row.cells.append(binding.displayName);
        row.cells.append(kj::String());
        const int32_t key = int32_t(binding.keyboard);
        // KeyCode::Last marks a binding without a key. The mouse button is shown in its place, or
        // an empty cell when the mouse button has no name either.
        if (key == int32_t(kj::KeyCode::Last)) {
            const char* mouse = mouseButtonName(int32_t(binding.mouse));
            row.cells.append(mouse ? kj::String::format("%s Mouse Button", mouse) : kj::String());
        } else {
            row.cells.append(keyCodeName(key));
        }
        const char* pad = gamePadButtonName(int32_t(binding.gamePad));
        if (pad)
            row.cells.append(pad);
        else
            row.cells.append(isMovement(binding.action) ? "Left Stick" : "");
    }
}

// ---- The screen ----

StateScreenOptions* StateScreenOptions::create(GameContext& context, bool openedFromMainMenu)
{
    // The holder owns the screen until detach gives it to the caller, who then has to hand it to
    // the game's state handling or delete it.
    kj::AutoPtr<StateScreenOptions> screen(new StateScreenOptions(context));
    screen->m_impl->openedFromMainMenu = openedFromMainMenu;
    return screen.detach();
}

StateScreenOptions::StateScreenOptions(GameContext& context_) : StateScreen(context_), m_impl(new Impl)
{
    // The rest of the screen uses context.config without a check and depends on this one. When a
    // constructor throws, the destructor does not run, so nothing is saved in that case.
    if (!context.config)
        throw kj::Exception("Options: no configuration to edit");
    Impl& m = *m_impl;
    m.owner = this;
    GameConfig& config = *context.config;

    int64_t start = platform::queryPerformanceCounter();
    readMenuFile(m.menuConfig, menuConfigPath.cStr());
    print_message("Options: Parse '%s': %f ms\n", menuConfigPath.cStr(), millisecondsSince(start));

    start = platform::queryPerformanceCounter();
    const kj::ScreenDescription& screen = m.menuConfig.screen(kScreenName);
    m.tabMenu = buildMenu(m.menuConfig, screen, kScreenName, kMenuName);
    m.keyBindings = buildList(m.menuConfig, screen, kScreenName, kListName);
    // -1 means that no row or column is selected.
    m.keyBindings->selectedRow = m.keyBindings->selectedColumn = -1;
    buildKeyBindingRows(config.inputConfig, m.keyBindings->rows);
    print_message("Options: Parse & sort key bindings: %f ms\n", millisecondsSince(start));
    // Restore Defaults is drawn on every page with the look of the key-binding list, from this
    // copy of its theme.
    m.themeCopy = m.keyBindings->theme;
    m.images = buildImages(screen);
    for (const auto& entry : screen.labels)
        m.labels.append(buildLabel(m.menuConfig, entry.value, entry.key));

    const kj::MenuConfig& c = m.menuConfig;
    // The names passed to these helpers are keys of the menu description file. They must match it
    // exactly, and the lookups happen while the screen is being built.
    auto check = [&](const char* name) { return buildWidget<kj::GuiCheckbox>(c, screen.checkBoxes, "check box", name); };
    auto slider = [&](const char* name) { return buildWidget<kj::GuiSlider>(c, screen.sliders, "slider", name); };
    auto radio = [&](const char* name) {
        return buildWidget<kj::GuiRadioButton>(c, screen.radioButtons, "radio group", name);
    };
    m.invertMouseY = check("TAB_GAME_INVERT_MOUSE_Y");
    m.invertGamepadY = check("TAB_GAME_INVERT_GAMEPAD_Y");
    m.gamepadPs4 = check("TAB_GAME_GAMEPAD_PS4");
    m.minimapRotation = check("TAB_GAME_MINIMAP_ROTATION");
    m.showHud = check("TAB_GAME_SHOW_HUD");
    m.showFps = check("TAB_GAME_SHOW_FPS");
    m.sensitivityMouse = slider("TAB_GAME_SENSITIVITY_MOUSE");
    m.sensitivityGamepad = slider("TAB_GAME_SENSITIVITY_GAMEPAD");
    m.backbufferScale = slider("TAB_VIDEO_BACKBUFFERSCALE");
    m.objectDistance = slider("TAB_VIDEO_OBJECTRENDERDISTANCE");
    m.terrainDistance = slider("TAB_VIDEO_TERRAINRENDERDISTANCE");
    m.vsync = check("TAB_VIDEO_ENABLEVSYNC");
    m.motionBlur = check("TAB_VIDEO_ENABLEMOTIONBLUR");
    m.lod = check("TAB_VIDEO_ENABLELOD");
    m.bloom = check("TAB_VIDEO_ENABLEBLOOM");
    m.chromaticAberration = check("TAB_VIDEO_ENABLECHROMATICABERRATION");
    m.fxaa = check("TAB_VIDEO_ENABLEFXAA");
    m.temporalAa = check("TAB_VIDEO_ENABLETEMPORALAA");
    m.animatedPlants = check("TAB_VIDEO_ANIMATEDPLANTS");
    m.windowMode = radio("TAB_VIDEO_WINDOWMODE");
    m.windowSize = radio("TAB_VIDEO_WINDOWSIZE");
    m.qualityMode = radio("TAB_VIDEO_QUALITYMODE");
    // The radio groups keep a selection of their own, unlike the check boxes and sliders, which
    // get the configuration's value on each update. It is therefore set here from the
    // configuration.
    switch (config.displayConfig.windowMode) {
    case WindowMode::Windowed:
        m.windowMode->selected = 0;
        break;
    case WindowMode::Borderless:
        m.windowMode->selected = 1;
        break;
    case WindowMode::Fullscreen:
        m.windowMode->selected = 2;
        break;
    default:
        print_message("Warning: Invalid screen mode option active! You may ignore this, but the display options "
                      "don't show correctly.\n");
        // No option is shown as chosen; the stored mode itself is left as it is.
        m.windowMode->selected = -1;
        break;
    }
    m.windowSize->selected = config.displayConfig.windowSizeIndex;
    m.qualityMode->selected = findGraphicsPresetIndex(config.graphicsConfigFile.cStr());
    m.soundEnabled = check("TAB_AUDIO_ENABLESOUND");
    m.soundVolume = slider("TAB_AUDIO_SOUNDVOLUME");
    // The focus starts on the tab menu, so the radio groups and sliders begin in their unfocused
    // colour.
    for (kj::GuiRadioButton* r : {m.windowMode.get(), m.windowSize.get(), m.qualityMode.get()})
        r->accentColor = kUnfocusedAccent;
    for (kj::GuiSlider* s : {m.sensitivityMouse.get(), m.sensitivityGamepad.get(), m.backbufferScale.get(),
                             m.objectDistance.get(), m.terrainDistance.get(), m.soundVolume.get()})
        s->accentColor = kUnfocusedAccent;

    // The tables use widget pointers as keys and targets. They can be filled only once the widgets
    // exist, and replacing a widget later would leave them pointing at the old one.
    m.buildNavigation();
    // Marks the tab highlighted at the start as already open, so the first press of A or step to
    // the right on it goes into the page.
    m.currentNavigation = m.getTabNavigation();
    m.tabMenu->isActive = true;
}

StateScreenOptions::~StateScreenOptions()
{
    if (GameConfig* config = context.config) {
        // The window may have been moved while the game ran, so its position is fetched just
        // before saving.
        config->displayConfig.windowPosition = {shell().windowPosition[0], shell().windowPosition[1]};
        // A destructor must not let an exception out, since that would end the program. A failed
        // save is logged and the changes stay in memory.
        try {
            saveUserConfig(*config);
        } catch (const kj::Exception& error) {
            print_message("ERROR: unable to save %s\n%s\n", kUserConfigPath, error.what());
        }
    }
    m_impl = kj::AutoPtr<Impl>();
}

// Draws the frame with the key-binding list's rectangle, border width and layer, also on pages
// that do not show the list. A border width of zero means no frame.
void StateScreenOptions::drawPageFrame(float fade)
{
    const kj::GuiList& list = *m_impl->keyBindings;
    if (list.borderWidth == 0.0f)
        return;
    kj::Gui::BorderStyle style;
    style.pieceWidth = style.pieceHeight = list.borderWidth;
    style.color = kj::fadeColor({255, 255, 255, 255}, fade);
    gui->drawBorder(list.rect(fade), kPageFrameImage, style, list.layer);
}

void StateScreenOptions::updateScreen(float dt, float time, float fade)
{
    Impl& m = *m_impl;
    for (kj::AutoPtr<kj::GuiImageRect>& image : m.images)
        image->update(*gui, fade);
    for (kj::AutoPtr<kj::GuiLabelRect>& label : m.labels)
        label->update(*gui, fade);
    // A click on a tab arrives in selectTab, the same function the pad's path ends in, so both
    // keep the highlight and the navigation table together.
    m.tabMenu->update(*gui, time, fade, [&m](const kj::String& action) { m.selectTab(action); });

    // Restore Defaults.
    const kj::GuiThemeDesc& theme = m.themeCopy;
    // A fixed rectangle in the coordinates of the gui, independent of the menu file; only its
    // height follows the theme's font size.
    const kj::Rect2f box{1050.0f, 650.0f, 150.0f, theme.fontSize};
    const kj::Gui::ButtonState state = gui->testButton(box, kj::Gui::Left);
    kj::RGBA color = theme.colorDefault;
    if (state.flags & (kj::Gui::Held | kj::Gui::Clicked)) {
        color = theme.colorActive;
    } else if (state.flags & kj::Gui::Hovered) {
        color = theme.colorHover;
        const float a = float(color.a);
        // The hovered text pulses between half and full opacity. With an alpha of 200 it is 100
        // where the sine is 0 and 200 where it is 1 or -1. The clamp keeps the result within what
        // uint8_t can hold.
        const float pulse = std::min(std::fabs(std::sin(time * 3.333f)), 1.0f);
        color.a = uint8_t(std::clamp(a * 0.5f + (a - a * 0.5f) * pulse, 0.0f, 255.0f));
    }
    kj::GuiTextStyle style = theme.textStyle(kj::fadeColor(color, fade));
    style.dropShadowColor = kj::fadeColor(style.dropShadowColor, fade);
    gui->drawText(box, kRestoreDefaultsText, style, kj::GuiTextAlign::Left, kj::Gui::kTopLayer);
    // Before the page: its widgets show the restored values in this frame already.
    if (state.flags & kj::Gui::Clicked) {
        gui->playSound(theme.soundClick.cStr(), 1.0f);
        m.restoreDefaults();
    }

    // The caption widths are measured ahead of updatePage, so the sliders are updated with widths
    // that fit their current text. The pad's step comes last: what it changes is shown by the page
    // in the next frame.
    m.measureSliderCaptions();
    m.updatePage(dt, time, fade);
    m.navigate();
}

// Stores the width of each slider's text in its captionWidth. Measuring needs a canvas with loaded
// graphics resources; without them the widths keep their earlier values.
void StateScreenOptions::Impl::measureSliderCaptions()
{
    GameGraphics* graphics = owner->context.graphics;
    if (!graphics || !graphics->resourceManager())
        return;
    GameGraphicsGuiCanvas canvas(*graphics);
    for (kj::GuiSlider* slider : {sensitivityMouse.get(), sensitivityGamepad.get(), backbufferScale.get(),
                                  objectDistance.get(), terrainDistance.get(), soundVolume.get()})
        if (slider)
            slider->captionWidth =
                owner->gui->measureText(canvas, slider->text.cStr(), slider->theme.textStyle(slider->textColor)).x;
}

// Draws the shown page and applies mouse input to it. The page follows tabMenu->selected, while
// getTabNavigation follows tabMenu->highlighted, which the pad can move without opening the page.
void StateScreenOptions::Impl::updatePage(float dt, float time, float fade)
{
    kj::Gui& gui = *owner->gui;
    GameConfig& config = *owner->context.config;
    GraphicsConfig& graphics = config.graphicsConfig;
    GameAudio* audio = owner->context.audio;
    // Makes the callback of a check box that needs the graphics settings reloaded. The references
    // it captures are to fields of the configuration, not to locals of this function.
    // toggleCheckbox does the same for the pad, so a setting added here belongs in its first
    // table.
    auto graphicsFlag = [&config](bool& flag) {
        return [&config, &flag](bool next) {
            flag = next;
            config.isGraphicsSettingsReloadRequested = true;
        };
    };
    switch (tabMenu->selected) {
    case Video:
        owner->drawPageFrame(fade);
        windowMode->update(gui, time, fade, [this](int32_t option) { onWindowModeSelected(option); });
        windowSize->update(gui, time, fade, [this](int32_t option) { onWindowSizeSelected(option); });
        // Written straight to the configuration, without a reload request, as for the plain
        // settings of toggleCheckbox.
        vsync->updateBound(gui, fade, config.displayConfig.vsyncEnabled);
        motionBlur->update(gui, fade, graphics.enableMotionBlur, graphicsFlag(graphics.enableMotionBlur));
        lod->update(gui, fade, graphics.enableLOD, graphicsFlag(graphics.enableLOD));
        bloom->update(gui, fade, graphics.enableBloom, graphicsFlag(graphics.enableBloom));
        chromaticAberration->update(gui, fade, graphics.enableChromaticAberration,
                                    graphicsFlag(graphics.enableChromaticAberration));
        fxaa->update(gui, fade, graphics.enableFXAA, graphicsFlag(graphics.enableFXAA));
        temporalAa->update(gui, fade, graphics.enableTemporalAA, graphicsFlag(graphics.enableTemporalAA));
        animatedPlants->update(gui, fade, config.animatedPlants, graphicsFlag(config.animatedPlants));
        qualityMode->update(gui, time, fade, [this](int32_t option) { onQualitySelected(option); });
        // The reload is requested only in frames where the slider changed the value, because
        // render textures depend on the scale.
        if (updateOptionSlider(gui, time, fade, *backbufferScale, graphics.backbufferScale, true))
            config.isGraphicsTexturesReloadRequested = true;
        updateOptionSlider(gui, time, fade, *objectDistance, graphics.objectRenderDistanceMultiplier, true);
        updateOptionSlider(gui, time, fade, *terrainDistance, graphics.terrainRenderDistance, true);
        // Keeps the distance on multiples of ten: 1234 becomes 1230 and 1236 becomes 1240. It runs
        // in each frame of this page and so also covers values set with the pad. Rounding comes
        // after the slider's range was applied.
        graphics.terrainRenderDistance = std::round(graphics.terrainRenderDistance / 10.0f) * 10.0f;
        break;
    case Audio:
        owner->drawPageFrame(fade);
        soundEnabled->update(gui, fade, config.soundConfig.soundEnabled, [&config, audio](bool next) {
            config.soundConfig.soundEnabled = next;
            if (audio)
                audio->setSoundEnabled(next);
        });
        // With the sound off the caption takes the disabled colour, but the slider can still be
        // moved and its value is kept for when the sound returns.
        soundVolume->textColor = config.soundConfig.soundEnabled ? soundVolume->theme.colorDefault
                                                                  : soundVolume->theme.colorDisabled;
        updateOptionSlider(gui, time, fade, *soundVolume, config.soundConfig.soundVolume, false);
        // The volume is passed on in every frame of this page, whether it changed or not.
        if (audio)
            audio->setVolume(config.soundConfig.soundVolume);
        break;
    case Game:
        owner->drawPageFrame(fade);
        invertMouseY->updateBound(gui, fade, config.invertMouseY);
        invertGamepadY->updateBound(gui, fade, config.invertGamepadY);
        gamepadPs4->updateBound(gui, fade, config.isGamePadPS4);
        minimapRotation->updateBound(gui, fade, config.isMinimapRotating);
        updateOptionSlider(gui, time, fade, *sensitivityMouse, config.sensitivityMouse, true);
        updateOptionSlider(gui, time, fade, *sensitivityGamepad, config.sensitivityGamepad, true);
        showHud->updateBound(gui, fade, config.drawHUD);
        showFps->updateBound(gui, fade, config.drawFPS);
        break;
    case KeyBindings: {
        owner->drawPageFrame(fade);
        blinkTime += dt;
        // Makes the selected row blink while the list is being edited; otherwise p stays 1 and the
        // row is solid. At p = 1 grey and alpha are both 255, at p = 0.5 they are 192 and 128, and
        // at p = 0 they are 128 and 0. The 0.5 added before the cast rounds to the nearest number.
        const float p =
            keyBindings->selectedRow >= 0 && isEditing ? std::fabs(std::cos(blinkTime * 3.14159265f)) : 1.0f;
        const uint8_t grey = uint8_t(int32_t(p * 127.0f + 128.0f + 0.5f));
        keyBindings->selectionColor = {grey, grey, grey, uint8_t(int32_t(p * 255.0f + 0.5f))};
        keyBindings->update(gui, time, fade,
                            [this](kj::Gui::MouseButton button, int32_t row, int32_t column) {
                                return onKeyBindingClicked(button, row, column);
                            },
                            {}, {});
        break;
    }
    case NoPage:
        break;
    default:
        print_message("Invalid menu option!\n");
        break;
    }
}

// The mouse's path for the window mode. It keeps the size option and applies the new mode with the
// size that option stands for; confirmFocused is the pad's path.
void StateScreenOptions::Impl::onWindowModeSelected(int32_t option)
{
    DisplayConfig& display = owner->context.config->displayConfig;
    display.windowMode = windowModeForOption(option);
    applyWindowModeAndSize(display.windowMode, getWindowSizeForOption(display.windowSizeIndex));
    owner->context.config->isGraphicsTexturesReloadRequested = true;
}

// A clicked size also switches to windowed mode. The mode's radio group is a separate widget with
// its own selection, so it is set to option 0 by hand to agree with the configuration.
void StateScreenOptions::Impl::onWindowSizeSelected(int32_t option)
{
    DisplayConfig& display = owner->context.config->displayConfig;
    display.windowMode = WindowMode::Windowed;
    windowMode->selected = 0;
    display.windowSizeIndex = option;
    applyWindowModeAndSize(WindowMode::Windowed, getWindowSizeForOption(option));
    owner->context.config->isGraphicsTexturesReloadRequested = true;
}

// Used by the mouse and by confirmFocused; the option is the index of a preset as in
// findGraphicsPresetIndex.
void StateScreenOptions::Impl::onQualitySelected(int32_t option)
{
    GameConfig& config = *owner->context.config;
    // A preset that cannot be read keeps the settings, and the group shows them again.
    if (!config.applyGraphicsPreset(option))
        qualityMode->selected = findGraphicsPresetIndex(config.graphicsConfigFile.cStr());
}

// Replaces the whole configuration by a default one, puts back the fields that are not settings,
// brings window, graphics and sound in line, and leaves the screen. A new field of GameConfig that
// has to survive this needs a copy before copyFrom and an assignment after it.
void StateScreenOptions::Impl::restoreDefaults()
{
    GameConfig& config = *owner->context.config;
    // What describes the running program, and what the player has earned and is playing.
    const kj::Vector2<int> windowSizeNow = config.windowSize;
    const kj::String dataDirectory = config.dataDirectory;
    const kj::String secondaryDirectory = config.secondaryDirectory;
    const ModConfig modConfig = config.modConfig;
    const bool hasFocus = config.hasFocus;
    const kj::Array<kj::String> endingsSeen = config.endingsSeen;
    const kj::String savePath = config.savePath;
    {
        const GameConfig defaults;
        config.copyFrom(defaults);
    }
    config.ensureDefaultBindings();
    config.windowSize = windowSizeNow;
    config.dataDirectory = dataDirectory;
    config.secondaryDirectory = secondaryDirectory;
    config.modConfig = modConfig;
    config.hasFocus = hasFocus;
    config.endingsSeen = endingsSeen;
    config.savePath = savePath;

    // The bindings were replaced: a capture would point into the old list.
    capturedBinding = nullptr;
    // The list shows copies of the bindings' text, so the selection is dropped and the rows are
    // made again from the new bindings.
    keyBindings->selectedRow = keyBindings->selectedColumn = -1;
    buildKeyBindingRows(config.inputConfig, keyBindings->rows);

    applyWindowModeAndSize(config.displayConfig.windowMode,
                           getWindowSizeForOption(config.displayConfig.windowSizeIndex));
    config.isGraphicsSettingsReloadRequested = true;
    // The sound system is told directly; the sliders and check boxes would do so only on a change
    // or on the Audio page.
    if (GameAudio* audio = owner->context.audio) {
        audio->setSoundEnabled(config.soundConfig.soundEnabled);
        audio->setVolume(config.soundConfig.soundVolume);
    }
    selectTab("BACK");
}

// ---- Tabs and focus ----

void StateScreenOptions::Impl::selectTab(const kj::String& action)
{
    if (action == "BACK") {
        GameContext& context = owner->context;
        if (openedFromMainMenu) {
            StateScreenMainMenu* menu = StateScreenMainMenu::create(context);
            menu->isOverTheWorld = owner->isOverTheWorld;
            owner->switchTo(menu);
        } else
            owner->switchTo(StateScreenPause::create(context));
        return;
    }
    for (int32_t i = 0; i < tabMenu->items.count(); ++i)
        if (tabMenu->items[i].action == action)
            tabMenu->highlighted = i;
    // While a widget has the focus, the pad's position and its current table stay as they are.
    if (focusedWidget)
        return;
    currentNavigation = getTabNavigation();
    isEditing = false;
    if (currentNavigation == &keyBindingNavigation) {
        // The focus is set before the highlight, because setHighlighted calls rememberValue, which
        // looks at focusedWidget and not at the widget passed in.
        focusedWidget = keyBindings.get();
        setHighlighted(focusedWidget, true);
        isEditing = true;
        keyBindings->isEditing = true;
        if (keyBindings->selectedRow < 0 && !keyBindings->rows.isEmpty())
            keyBindings->selectedRow = 0;
        tabMenu->isActive = false;
    }
}

// Maps the highlighted tab to its table by the action's name. Null stands for "BACK", an unknown
// action or a highlight outside the list.
OptionNavigationTable* StateScreenOptions::Impl::getTabNavigation()
{
    const int32_t h = tabMenu->highlighted;
    if (h < 0 || h >= tabMenu->items.count())
        return nullptr;
    const kj::String& action = tabMenu->items[h].action;
    if (action == "TAB_GAME")
        return &gameNavigation;
    if (action == "TAB_VIDEO")
        return &videoNavigation;
    if (action == "TAB_AUDIO")
        return &audioNavigation;
    if (action == "TAB_KEYBINDS")
        return &keyBindingNavigation;
    return nullptr;
}

kj::GuiWidget* StateScreenOptions::Impl::firstWidgetOfTab()
{
    OptionNavigationTable* tab = getTabNavigation();
    if (tab == &gameNavigation)
        return invertMouseY.get();
    if (tab == &videoNavigation)
        return windowMode.get();
    if (tab == &audioNavigation)
        return soundEnabled.get();
    if (tab == &keyBindingNavigation)
        return keyBindings.get();
    return nullptr;
}

// Acts on A, or a step to the right, on the tab menu. If the highlighted tab is already open, its
// first widget gets the focus; otherwise the tab is activated. An ordinary page therefore takes
// two presses from another tab: one to open it, one to go in.
void StateScreenOptions::Impl::enterTab()
{
    OptionNavigationTable* tab = getTabNavigation();
    // The key-binding list is entered through its tab, which focuses it for editing.
    if (currentNavigation && currentNavigation == tab && tab != &keyBindingNavigation) {
        focusedWidget = firstWidgetOfTab();
        setHighlighted(focusedWidget, true);
        tabMenu->isActive = false;
        return;
    }
    tabMenu->activateItem(tabMenu->highlighted, [this](const kj::String& action) { selectTab(action); });
}

// Steps out by one level: from editing a widget to having it focused, from there to the tab menu,
// and from the menu out of the screen. The key-binding list is left in one step, since it is
// focused and edited together.
void StateScreenOptions::Impl::goBack()
{
    if (!focusedWidget) {
        selectTab("BACK");
        return;
    }
    kj::GuiWidget* widget = focusedWidget;
    if (isEditing) {
        isEditing = false;
        if (kj::GuiRadioButton* radio = findRadioButton(widget)) {
            radio->isEditing = false;
            // A radio group changes only its own selection until it is confirmed, so resetting the
            // selection is enough and no setting has to be undone.
            if (rememberedIndex >= 0)
                radio->selected = rememberedIndex;
        }
        if (widget == keyBindings.get()) {
            keyBindings->isEditing = false;
            keyBindings->selectedRow = -1;
            setHighlighted(widget, false);
            previousFocusedWidget = widget;
            focusedWidget = nullptr;
            // Without a current table the list's tab no longer counts as open; activating it sets
            // the table again.
            currentNavigation = nullptr;
            tabMenu->isActive = true;
        }
        if (kj::GuiSlider* slider = findSlider(widget)) {
            slider->isEditing = false;
            // A slider writes its setting while it is being moved, so cancelling must write the
            // old value back and repeat the side effects. For example, a volume of 0.8 lowered to
            // 0.6 returns to 0.8 and the sound system is told. -1 means that nothing was
            // remembered.
            if (rememberedValue >= 0.0f) {
                GameConfig& config = *owner->context.config;
                *sliderSetting(slider) = rememberedValue;
                if (slider == backbufferScale.get())
                    config.isGraphicsTexturesReloadRequested = true;
                if (slider == soundVolume.get() && owner->context.audio)
                    owner->context.audio->setVolume(config.soundConfig.soundVolume);
            }
        }
        return;
    }
    setHighlighted(widget, false);
    previousFocusedWidget = widget;
    focusedWidget = nullptr;
    tabMenu->isActive = true;
}

// Switches the focus look of any kind of widget; null is ignored. Taking the highlight away also
// ends the editing state of radio groups, sliders and the list, though not isEditing of the screen
// itself. Giving it stores the value that goBack may restore.
void StateScreenOptions::Impl::setHighlighted(kj::GuiWidget* widget, bool highlighted)
{
    if (!widget)
        return;
    if (kj::GuiRadioButton* radio = findRadioButton(widget)) {
        radio->accentColor = highlighted ? kFocusedAccent : kUnfocusedAccent;
        radio->isFocused = highlighted;
        if (!highlighted)
            radio->isEditing = false;
    } else if (kj::GuiSlider* slider = findSlider(widget)) {
        slider->accentColor = highlighted ? kFocusedAccent : kUnfocusedAccent;
        slider->isFocused = highlighted;
        if (!highlighted)
            slider->isEditing = false;
    } else if (kj::GuiCheckbox* box = findCheckbox(widget)) {
        box->isFocused = highlighted;
    } else if (widget == keyBindings.get()) {
        keyBindings->isFocused = highlighted;
        if (!highlighted)
            keyBindings->isEditing = false;
    }
    if (highlighted)
        rememberValue();
}

// Notes the focused widget's value as the one to return to on cancel. It runs when a widget is
// highlighted and again after a confirmation, so a later cancel goes back to the confirmed value.
// Both fields are reset first, which leaves no value of a previous widget behind.
void StateScreenOptions::Impl::rememberValue()
{
    rememberedIndex = -1;
    rememberedValue = -1.0f;
    if (kj::GuiRadioButton* radio = findRadioButton(focusedWidget))
        rememberedIndex = radio->selected;
    else if (focusedWidget && focusedWidget == keyBindings.get())
        rememberedIndex = keyBindings->selectedRow;
    else if (kj::GuiSlider* slider = findSlider(focusedWidget))
        rememberedValue = *sliderSetting(slider);
}

// Recognises a widget by comparing pointers with the known ones, and returns null for null or for
// another kind. findCheckbox and findSlider work the same way; a widget missing from its list is
// ignored by the pad.
kj::GuiRadioButton* StateScreenOptions::Impl::findRadioButton(kj::GuiWidget* widget) const
{
    for (kj::GuiRadioButton* r : {windowMode.get(), windowSize.get(), qualityMode.get()})
        if (widget && widget == r)
            return r;
    return nullptr;
}

kj::GuiCheckbox* StateScreenOptions::Impl::findCheckbox(kj::GuiWidget* widget) const
{
    for (kj::GuiCheckbox* b : {showHud.get(), showFps.get(), invertMouseY.get(), invertGamepadY.get(), gamepadPs4.get(),
                               minimapRotation.get(), vsync.get(), motionBlur.get(), lod.get(), bloom.get(),
                               chromaticAberration.get(), fxaa.get(), temporalAa.get(), animatedPlants.get(),
                               soundEnabled.get()})
        if (widget && widget == b)
            return b;
    return nullptr;
}

kj::GuiSlider* StateScreenOptions::Impl::findSlider(kj::GuiWidget* widget) const
{
    for (kj::GuiSlider* s : {sensitivityMouse.get(), sensitivityGamepad.get(), backbufferScale.get(),
                             objectDistance.get(), terrainDistance.get(), soundVolume.get()})
        if (widget && widget == s)
            return s;
    return nullptr;
}

// Gives the setting behind a slider. Whatever is not one of the first five gets the sound volume,
// null included, so callers first make sure through findSlider that they have a slider.
float* StateScreenOptions::Impl::sliderSetting(kj::GuiSlider* slider) const
{
    GameConfig& config = *owner->context.config;
    if (slider == sensitivityMouse.get())
        return &config.sensitivityMouse;
    if (slider == sensitivityGamepad.get())
        return &config.sensitivityGamepad;
    if (slider == backbufferScale.get())
        return &config.graphicsConfig.backbufferScale;
    if (slider == objectDistance.get())
        return &config.graphicsConfig.objectRenderDistanceMultiplier;
    if (slider == terrainDistance.get())
        return &config.graphicsConfig.terrainRenderDistance;
    return &config.soundConfig.soundVolume;
}

// The pad's way of switching a check box. The box is not touched, as updatePage passes it the
// setting's value when it draws the page. The tables pair each box with its setting, split by
// whether a graphics reload is needed.
void StateScreenOptions::Impl::toggleCheckbox(kj::GuiCheckbox* box)
{
    GameConfig& config = *owner->context.config;
    GraphicsConfig& graphics = config.graphicsConfig;
    struct Setting {
        kj::GuiCheckbox* box;
        bool* value;
    };
    const Setting graphicsSettings[] = {
        {motionBlur.get(), &graphics.enableMotionBlur}, {lod.get(), &graphics.enableLOD},
        {bloom.get(), &graphics.enableBloom},           {chromaticAberration.get(), &graphics.enableChromaticAberration},
        {fxaa.get(), &graphics.enableFXAA},             {temporalAa.get(), &graphics.enableTemporalAA},
        {animatedPlants.get(), &config.animatedPlants},
    };
    for (const Setting& s : graphicsSettings)
        if (s.box == box) {
            *s.value = !*s.value;
            config.isGraphicsSettingsReloadRequested = true;
            return;
        }
    const Setting plainSettings[] = {
        {vsync.get(), &config.displayConfig.vsyncEnabled}, {invertMouseY.get(), &config.invertMouseY},
        {invertGamepadY.get(), &config.invertGamepadY},    {gamepadPs4.get(), &config.isGamePadPS4},
        {minimapRotation.get(), &config.isMinimapRotating}, {showHud.get(), &config.drawHUD},
        {showFps.get(), &config.drawFPS},
    };
    for (const Setting& s : plainSettings)
        if (s.box == box) {
            *s.value = !*s.value;
            return;
        }
    // The sound switch stands apart because the sound system has to be told as well.
    if (box == soundEnabled.get()) {
        config.soundConfig.soundEnabled = !config.soundConfig.soundEnabled;
        if (owner->context.audio)
            owner->context.audio->setSoundEnabled(config.soundConfig.soundEnabled);
    }
}

// Acts on A with a widget focused. A check box is switched at once; the others start editing on
// the first press. In a radio group a press on a changed option applies it and keeps editing, and
// a press on the option already in force ends editing. Going from windowed to borderless is thus
// A, right, A to apply, A to finish.
void StateScreenOptions::Impl::confirmFocused()
{
    kj::GuiWidget* widget = focusedWidget;
    if (kj::GuiCheckbox* box = findCheckbox(widget)) {
        toggleCheckbox(box);
        return;
    }
    GameConfig& config = *owner->context.config;
    DisplayConfig& display = config.displayConfig;
    kj::GuiRadioButton* radio = findRadioButton(widget);
    kj::GuiSlider* slider = findSlider(widget);
    const bool isList = widget == keyBindings.get();
    if (!isEditing) {
        isEditing = true;
    } else {
        if (radio == qualityMode.get()) {
            if (radio->selected == findGraphicsPresetIndex(config.graphicsConfigFile.cStr()))
                isEditing = false;
            else
                onQualitySelected(radio->selected);
        } else if (radio == windowMode.get()) {
            const WindowMode mode = windowModeForOption(radio->selected);
            if (mode == display.windowMode) {
                isEditing = false;
            } else {
                display.windowMode = mode;
                applyWindowModeAndSize(mode, getWindowSizeForOption(display.windowSizeIndex));
                config.isGraphicsTexturesReloadRequested = true;
            }
        } else if (radio == windowSize.get()) {
            // The window keeps its current mode here, while a click on a size switches to windowed
            // mode.
            if (radio->selected == display.windowSizeIndex) {
                isEditing = false;
            } else {
                display.windowSizeIndex = radio->selected;
                applyWindowModeAndSize(display.windowMode, getWindowSizeForOption(radio->selected));
                config.isGraphicsTexturesReloadRequested = true;
            }
        } else if (slider) {
            // The slider's value was already written by editFocused, so confirming only ends the
            // editing.
            isEditing = false;
        }
        // What is in force now becomes the value to which goBack returns.
        rememberValue();
    }
    if (radio)
        radio->isEditing = isEditing;
    if (slider)
        slider->isEditing = isEditing;
    if (isList) {
        keyBindings->isEditing = isEditing;
        if (!isEditing)
            keyBindings->selectedRow = -1;
        else if (keyBindings->selectedRow < 0 && !keyBindings->rows.isEmpty())
            keyBindings->selectedRow = 0;
    }
}

// Applies one step of the pad to the widget being edited. A radio group moves only its selection,
// with no effect before A; the list moves its row with y; a slider changes its setting immediately
// with x.
void StateScreenOptions::Impl::editFocused(int32_t x, int32_t y)
{
    kj::GuiWidget* widget = focusedWidget;
    if (kj::GuiRadioButton* radio = findRadioButton(widget)) {
        // The clamp stops at the first and last option without wrapping. It also brings a group
        // without a selection back into range: from -1 a step in either direction gives 0.
        if (x != 0 && !radio->options.isEmpty())
            radio->selected = std::clamp(radio->selected + x, 0, radio->options.count() - 1);
        return;
    }
    if (widget == keyBindings.get()) {
        if (y != 0 && !keyBindings->rows.isEmpty()) {
            keyBindings->selectedRow = std::clamp(keyBindings->selectedRow + y, 0, keyBindings->rows.count() - 1);
            keyBindings->scrollToRow(keyBindings->selectedRow);
        }
        return;
    }
    kj::GuiSlider* slider = findSlider(widget);
    if (!slider || x == 0)
        return;
    GameConfig& config = *owner->context.config;
    const float lo = slider->minValue, hi = slider->maxValue, range = hi - lo, step = float(x);
    float& value = *sliderSetting(slider);
    if (slider == sensitivityMouse.get() || slider == sensitivityGamepad.get()) {
        // One step is a hundredth of the range: for limits of 0 and 2 it changes the value by
        // 0.02.
        value = std::clamp(value + step * 0.01f * range, lo, hi);
    } else if (slider == objectDistance.get()) {
        value = std::clamp(value + step * 0.1f * range, lo, hi);
    } else if (slider == terrainDistance.get()) {
        // A fixed step of 50 whatever the range is. Being a multiple of ten, it is not altered by
        // the rounding in updatePage when the value was already rounded.
        value = std::clamp(value + step * 50.0f, lo, hi);
    } else if (slider == backbufferScale.get()) {
        value = std::clamp(value + step * 0.1f * range, lo, hi);
        config.isGraphicsTexturesReloadRequested = true;
    } else if (slider == soundVolume.get()) {
        value = std::clamp(value + step * 0.05f, 0.0f, 1.0f);
        if (owner->context.audio)
            owner->context.audio->setVolume(value);
    }
}

// Handles one step of the pad's direction: on the tab menu it changes the highlight or enters a
// page, in editing it changes the value, and otherwise it moves the focus by the current table.
void StateScreenOptions::Impl::navigate()
{
    kj::Gui& gui = *owner->gui;
    if (!gui.navigationPending || (gui.navigationX == 0 && gui.navigationY == 0))
        return;
    // The step is used up here, so a direction counts once until the gui reports a new one.
    gui.navigationPending = false;
    const int32_t x = gui.navigationX, y = gui.navigationY;
    if (!focusedWidget) {
        if (y < 0)
            tabMenu->selectPrevious();
        else if (y > 0)
            tabMenu->selectNext();
        // Read after the move, so a diagonal step down and right enters the newly highlighted tab.
        // "BACK" is left out: it takes A, so that a push to the right cannot close the screen.
        const int32_t h = tabMenu->highlighted;
        if (x == 1 && h >= 0 && h < tabMenu->items.count() && tabMenu->items[h].action != "BACK")
            enterTab();
        return;
    }
    if (isEditing) {
        editFocused(x, y);
        return;
    }
    if (!currentNavigation)
        return;
    kj::GuiWidget* old = focusedWidget;
    auto found = currentNavigation->find(focusedWidget);
    // A widget without an entry in the table can still be left with a step to the left, which then
    // works like B.
    if (found == currentNavigation->end()) {
        if (x == -1)
            goBack();
        return;
    }
    // The tables hold no diagonal directions, so a diagonal step does not move the focus.
    auto step = found->second.find({x, y});
    if (step == found->second.end())
        return;
    previousFocusedWidget = old;
    focusedWidget = step->second;
    if (focusedWidget != old) {
        // The new widget is highlighted after focusedWidget was changed, as rememberValue needs. A
        // null target means the tab menu: setHighlighted ignores it, and the menu becomes active
        // instead.
        setHighlighted(focusedWidget, true);
        setHighlighted(old, false);
        tabMenu->isActive = focusedWidget == nullptr;
    }
}

// Fills the tables that say where each direction leads from each widget. The key-binding table
// gets no entries, as its list handles up and down itself through editFocused.
void StateScreenOptions::Impl::buildNavigation()
{
    kj::GuiWidget* const menu = nullptr;
    // One widget with its four neighbours. A null neighbour alone is ambiguous, as it is also the
    // target for the tab menu; the bits of present decide whether the direction exists at all.
    struct Row {
        kj::GuiWidget* widget;
        kj::GuiWidget* left;
        kj::GuiWidget* right;
        kj::GuiWidget* up;
        kj::GuiWidget* down;
        uint8_t present; // bits: 1 left, 2 right, 4 up, 8 down
    };
    // Only directions whose bit is set are entered. For invertMouseY the bits 1 | 2 | 8 give left
    // to the menu, right to invertGamepadY and down to sensitivityMouse, while up has no entry and
    // does nothing.
    auto fill = [](OptionNavigationTable& table, std::initializer_list<Row> rows) {
        for (const Row& r : rows) {
            OptionNavigation& n = table[r.widget];
            if (r.present & 1)
                n[{-1, 0}] = r.left;
            if (r.present & 2)
                n[{1, 0}] = r.right;
            if (r.present & 4)
                n[{0, -1}] = r.up;
            if (r.present & 8)
                n[{0, 1}] = r.down;
        }
    };
    // present bits: L 1, R 2, U 4, D 8.
    fill(gameNavigation, {
        {invertMouseY.get(), menu, invertGamepadY.get(), nullptr, sensitivityMouse.get(), 1 | 2 | 8},
        {sensitivityMouse.get(), menu, sensitivityGamepad.get(), invertMouseY.get(), showHud.get(), 15},
        {showHud.get(), menu, gamepadPs4.get(), sensitivityMouse.get(), showFps.get(), 15},
        {showFps.get(), menu, minimapRotation.get(), showHud.get(), nullptr, 1 | 2 | 4},
        {invertGamepadY.get(), invertMouseY.get(), nullptr, nullptr, sensitivityGamepad.get(), 1 | 8},
        {sensitivityGamepad.get(), sensitivityMouse.get(), nullptr, invertGamepadY.get(), gamepadPs4.get(), 1 | 4 | 8},
        {gamepadPs4.get(), showHud.get(), nullptr, sensitivityGamepad.get(), minimapRotation.get(), 1 | 4 | 8},
        {minimapRotation.get(), showFps.get(), nullptr, gamepadPs4.get(), nullptr, 1 | 4},
    });
    // The moves follow the page's layout and are not all reversible: right from windowMode leads
    // to qualityMode, but left from qualityMode leads to the tab menu. windowSize and
    // backbufferScale are linked directly, up and down.
    fill(videoNavigation, {
        {windowMode.get(), menu, qualityMode.get(), nullptr, vsync.get(), 1 | 2 | 8},
        {qualityMode.get(), menu, windowSize.get(), windowMode.get(), temporalAa.get(), 15},
        {windowSize.get(), qualityMode.get(), nullptr, nullptr, backbufferScale.get(), 1 | 8},
        {vsync.get(), menu, temporalAa.get(), windowMode.get(), motionBlur.get(), 15},
        {motionBlur.get(), menu, fxaa.get(), vsync.get(), lod.get(), 15},
        {lod.get(), menu, chromaticAberration.get(), motionBlur.get(), bloom.get(), 15},
        {bloom.get(), menu, animatedPlants.get(), lod.get(), objectDistance.get(), 15},
        {temporalAa.get(), vsync.get(), nullptr, qualityMode.get(), fxaa.get(), 1 | 4 | 8},
        {fxaa.get(), motionBlur.get(), nullptr, temporalAa.get(), chromaticAberration.get(), 1 | 4 | 8},
        {chromaticAberration.get(), lod.get(), nullptr, fxaa.get(), animatedPlants.get(), 1 | 4 | 8},
        {animatedPlants.get(), bloom.get(), nullptr, chromaticAberration.get(), terrainDistance.get(), 1 | 4 | 8},
        {objectDistance.get(), menu, terrainDistance.get(), bloom.get(), nullptr, 1 | 2 | 4},
        {terrainDistance.get(), objectDistance.get(), backbufferScale.get(), animatedPlants.get(), nullptr, 1 | 2 | 4},
        {backbufferScale.get(), terrainDistance.get(), nullptr, windowSize.get(), nullptr, 1 | 4},
    });
    fill(audioNavigation, {
        {soundEnabled.get(), menu, nullptr, nullptr, soundVolume.get(), 1 | 8},
        {soundVolume.get(), menu, nullptr, soundEnabled.get(), nullptr, 1 | 4},
    });
}

// ---- Input ----

bool StateScreenOptions::Impl::onKeyBindingClicked(kj::Gui::MouseButton button, int32_t row, int32_t column)
{
    if (button != kj::Gui::Left)
        return false;
    const kj::Array<bool>& selectable = keyBindings->columnsSelectable;
    if (column < 0 || column >= selectable.count() || !selectable[column])
        return false;
    if (row < 0 || row >= keyBindings->rows.count() || keyBindings->rows[row].cells.isEmpty())
        return true;
    // The binding is found by the name shown in the first cell, so the order of the rows does not
    // matter; with equal names the first binding is taken.
    const kj::String& name = keyBindings->rows[row].cells[0];
    for (InputConfigEntry& binding : owner->context.config->inputConfig)
        if (binding.displayName == name) {
            // Points into the configuration's array, so the array must not grow, shrink or be
            // replaced while a capture is pending.
            capturedBinding = &binding;
            // The blinking starts at full brightness.
            blinkTime = 0.0f;
            break;
        }
    return true;
}

// Waits for the first key or mouse press and assigns it to the captured binding. Key and mouse
// button exclude each other, so setting one clears the other; the pad button stays. Other events
// give false and the capture goes on.
bool StateScreenOptions::Impl::captureInput(const kj::InputEvent& event, const kj::InputEvent* previous)
{
    kj::Array<InputConfigEntry>& bindings = owner->context.config->inputConfig;
    if (isFirstKeyPress(event, previous)) {
        // Escape ends the capture and leaves the binding as it was, which also means that it
        // cannot be assigned here.
        if (event.keyCode != kj::KeyCode::Escape) {
            // A key serves one action at a time. If W belongs to one action and is pressed for
            // another, the first loses its key and its row shows its mouse button, if it has one.
            for (InputConfigEntry& other : bindings)
                if (&other != capturedBinding && other.keyboard == event.keyCode)
                    other.keyboard = kj::KeyCode::Last;
            capturedBinding->keyboard = event.keyCode;
            capturedBinding->mouse = kj::MouseButton::Last;
        }
    } else if (isFirstMousePress(event, previous)) {
        for (InputConfigEntry& other : bindings)
            if (&other != capturedBinding && other.mouse == event.mouseButton)
                other.mouse = kj::MouseButton::Last;
        capturedBinding->keyboard = kj::KeyCode::Last;
        capturedBinding->mouse = event.mouseButton;
    } else {
        return false;
    }
    // The capture ends before the rows are rebuilt from the changed bindings, and the next event
    // is handled normally again.
    capturedBinding = nullptr;
    keyBindings->selectedRow = keyBindings->selectedColumn = -1;
    buildKeyBindingRows(bindings, keyBindings->rows);
    return true;
}

bool StateScreenOptions::handleScreenInput(const kj::InputEvent& event, const kj::InputEvent* previous)
{
    Impl& m = *m_impl;
    // A pending capture comes before everything else, so Escape cancels it instead of leaving the
    // screen, and the pad's buttons do nothing here until it is over.
    if (m.capturedBinding)
        return m.captureInput(event, previous);
    // Opened from the main menu, Escape goes back there: closing the screen would leave the world
    // behind it to be played without the menu's START.
    if (m.openedFromMainMenu && isFirstEscapePress(event, previous)) {
        m.selectTab("BACK");
        return true;
    }
    if (event.type != kj::kInputGamepad)
        return false;
    if (isFirstGamepadPress(event, previous, kj::GamePadButton::A)) {
        if (m.focusedWidget)
            m.confirmFocused();
        else
            m.enterTab();
        return true;
    }
    // Start and B both go back by one level, which from the tab menu means leaving the screen.
    if (isFirstGamepadPress(event, previous, kj::GamePadButton::Start) ||
        isFirstGamepadPress(event, previous, kj::GamePadButton::B)) {
        m.goBack();
        return true;
    }
    return false;
}
