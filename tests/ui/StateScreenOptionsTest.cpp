/*
 * Drives an options screen with clicks, pad presses and direct calls into its Impl, then checks
 * what reached the shared config, the window hooks and the log. The fixture writes a data archive
 * holding the menu file and four graphics presets, and swaps the window hooks for ones that record
 * their calls. Its helpers turn widget geometry into click positions, so the tests follow the menu
 * file's layout. Settings reach config at once, while reload requests are flags that stay set
 * until a test clears them. Config values that the screen should start from are set before it is
 * opened. Two tests without the fixture check the window-size arithmetic and the texts of the
 * key-binding rows.
 */
#include "ui/StateScreenOptions.h"

#include "MenuScreenSupport.h"
#include "game/InputState.h"
#include "game/UserConfig.h"
#include "support/CaptureSupport.h"
#include "ui/StateScreenMainMenu.h"
#include "ui/StateScreenPause.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using kjtest::MenuScreenTest;

// Reads a shipped data file from the source tree, so the tests run on the real presets. A file
// that can't be opened is recorded as a test failure, but the run goes on with an empty string.
std::string dataFile(const std::string& name)
{
    // Binary mode keeps the line ends as they are on disk, so the archive gets the same bytes.
    std::ifstream in(std::string(KJ_DATA_SOURCE_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// One call of the setWindowMode hook, with the arguments the screen passed.
struct WindowCall {
    WindowMode mode;
    kj::Vector2<int> size;
};
// The record lives outside the fixture because the hook that fills it captures nothing. As a
// function-local static it outlives a single test, so its entries must be cleared before they are
// counted.
std::vector<WindowCall>& windowCalls()
{
    static std::vector<WindowCall> calls;
    return calls;
}

// The options screen over the game's menu file and presets, on a 1000 x 800 monitor whose window
// changes are recorded.
class OptionsScreenTest : public MenuScreenTest {
protected:
    // The base fixture goes first, since writeData needs the directory it provides. The hooks are
    // saved before they are replaced, or TearDown would put the fakes back.
    void SetUp() override
    {
        MenuScreenTest::SetUp();
        writeData();
        saved = optionsWindowHooks();
        // The round monitor size makes the expected window sizes easy to work out: size option 1
        // is 0.65 of it, 650 x 520, and option 2 is 0.8 of it, 800 x 640.
        optionsWindowHooks().monitorSize = [](int32_t& w, int32_t& h) {
            w = 1000;
            h = 800;
            return true;
        };
        // Records the request instead of touching a real window, so the tests can count the calls
        // and see the mode and size asked for.
        optionsWindowHooks().setWindowMode = [](WindowMode mode, kj::Vector2<int> size) {
            windowCalls().push_back({mode, size});
        };
        // Drops calls left over from an earlier test, which would upset the checks that expect
        // exactly one.
        windowCalls().clear();
        // The binding() helper and the key-binding page need one entry per action in the
        // configuration, so the defaults are filled in before a screen is built.
        config.ensureDefaultBindings();
    }
    // The hooks are reached through a global function, so the fakes would stay in force for later
    // tests if they were not put back.
    void TearDown() override { optionsWindowHooks() = saved; }

    // Writes the archive the screen reads its menu and presets from. The Low preset can be
    // replaced by other text, which is how a test supplies a broken file; the other three come
    // from the source tree.
    void writeData(const std::string& lowPreset = dataFile("Config/GraphicsConfigLow.txt"))
    {
        dir.writeArchive({{"Menu/Menu.txt", kjtest::gameMenuFile()},
                          {"Config/GraphicsConfigLow.txt", lowPreset},
                          {"Config/GraphicsConfigMedium.txt", dataFile("Config/GraphicsConfigMedium.txt")},
                          {"Config/GraphicsConfigHigh.txt", dataFile("Config/GraphicsConfigHigh.txt")},
                          {"Config/GraphicsConfigUltra.txt", dataFile("Config/GraphicsConfigUltra.txt")}});
        // SetUp has already written one archive when a test calls this again. Unmounting makes the
        // next read open the new file rather than go on with one mounted before.
        unmountDataArchive();
    }

    // Builds the screen from the present state of config and makes it current. The flag decides
    // where BACK leads, the main menu or the pause screen, and whether the world keeps running.
    StateScreenOptions& openOptions(bool fromMainMenu = true)
    {
        return open(StateScreenOptions::create(context, fromMainMenu));
    }
    // Chooses a tab as a click on its item does.
    void showTab(StateScreenOptions& screen, const char* action)
    {
        // Goes through the menu's own activation with selectTab as the callback, so the menu's
        // selected item and the page shown change together. BACK is an item of the same menu, so
        // showTab(screen, "BACK") leaves the screen. An action that no item has changes nothing.
        kj::GuiMenu& menu = *screen.impl().tabMenu;
        for (int32_t i = 0; i < menu.items.count(); ++i)
            if (menu.items[i].action == action)
                menu.activateItem(i, [&](const kj::String& a) { screen.impl().selectTab(a); });
        // Runs a frame on the new page before the caller clicks on it or reads its state.
        frame();
    }
    // positionEnd is taken as the corner with the smallest coordinates. A widget at (100, 200) of
    // size (40, 20) gives (120, 210).
    static kj::Vector2<float> centre(const kj::GuiWidget& widget)
    {
        return {widget.positionEnd.x + widget.size.x * 0.5f, widget.positionEnd.y + widget.size.y * 0.5f};
    }
    void clickWidget(const kj::GuiWidget& widget)
    {
        const kj::Vector2<float> at = centre(widget);
        click(at.x, at.y);
    }
    // A click on a slider's track at a fraction of its length.
    void clickSlider(const kj::GuiSlider& slider, float fraction)
    {
        // The click lands at half the track's height. On a track that starts at x = 200 and is 400
        // wide, a fraction of 0.25 clicks at x = 300.
        const kj::Rect2f track = slider.trackRect(1.0f);
        click(track.x + track.width * fraction, track.y + track.height * 0.5f);
    }
    void clickOption(const kj::GuiRadioButton& radio, int32_t option)
    {
        // Options count from 0, and the click goes to the middle of that option's own rectangle,
        // not of the whole group.
        const kj::Rect2f box = radio.optionRect(option, 1.0f);
        click(box.x + box.width * 0.5f, box.y + box.height * 0.5f);
    }
    // A pad press, then the frame that takes any navigation step it made.
    void press(StateScreenOptions& screen, kj::GamePadButton button)
    {
        // A null second argument means there is no earlier event, which makes this a fresh press.
        // Passing the same event there would make it a held button, which the screen ignores.
        kj::InputEvent down = pad(button);
        screen.handleInput(down, nullptr);
        kj::InputEvent up = down;
        // The release follows with the press as its earlier event, so the button is not left held
        // when the next press() call comes.
        up.gamepadPhase = kj::kGamepadButtonReleased;
        screen.handleInput(up, &down);
        frame();
    }
    // Builds the event of a key going down. Whether it counts as a press or as a held key's repeat
    // is up to the caller, through the second argument of handleInput.
    static kj::InputEvent key(kj::KeyCode code)
    {
        kj::InputEvent e;
        e.type = kj::kInputKey;
        e.keyPhase = kj::kKeyPressed;
        e.keyCode = code;
        return e;
    }
    // The position is near the window's corner, away from the binding list. A capture takes the
    // button wherever the pointer is.
    static kj::InputEvent mouseDown(kj::MouseButton button)
    {
        kj::InputEvent e;
        e.type = kj::kInputMouse;
        e.mouseButton = button;
        e.mousePhase = kj::MousePhase::ButtonDown;
        e.position = {5, 5};
        return e;
    }
    // Finds the entry by its action, not by its index. It returns a reference into
    // config.inputConfig, so a test can change the binding in place and can compare its address
    // with capturedBinding.
    InputConfigEntry& binding(InputConfigAction action)
    {
        for (InputConfigEntry& entry : config.inputConfig)
            if (entry.action == action)
                return entry;
        // The failure is recorded without ending the test, and the first entry is returned because
        // the function must return a reference. This needs at least one binding in the array.
        ADD_FAILURE() << "no binding";
        return config.inputConfig[0];
    }
    // A click on the key cell of the binding's row.
    void clickKeyCell(StateScreenOptions& screen, int32_t row)
    {
        // Works out the cell from the list's geometry. The x position skips the border and the
        // first two columns, the name and the empty cell, and goes 20 into the key column.
        const kj::GuiList& list = *screen.impl().keyBindings;
        const float x = list.positionEnd.x + list.borderWidth + list.columnWidths[0] + list.columnWidths[1] + 20.0f;
        // Rows are placed relative to the first visible one, so the row must be scrolled into
        // view. With row 5, first visible row 2 and a row height of 30, the click lands (3 + 0.5)
        // * 30 = 105 below the border, in the middle of the row.
        const float y = list.positionEnd.y + list.borderWidth + (float(row - list.firstVisibleRow) + 0.5f) * list.rowHeight;
        click(x, y);
    }
    // No focused widget means that the tab menu has the focus. The name "menu" stands for that
    // case here and in the neighbour table below.
    static const char* focusName(StateScreenOptions& screen)
    {
        kj::GuiWidget* w = screen.impl().focusedWidget;
        return w ? w->name.cStr() : "menu";
    }

    // The hooks in force before SetUp, kept for TearDown.
    OptionsWindowHooks saved{};
};

// The check boxes of every page write their setting at once; the graphics ones also ask for a
// settings reload, the others for nothing.
TEST_F(OptionsScreenTest, EachCheckBoxChangesItsSettingAtOnce)
{
    // The box is a pointer to a member of Impl, so the table can be written before a screen
    // exists. The setting points straight into config, which the screen writes to.
    struct Case {
        const char* tab;
        kj::AutoPtr<kj::GuiCheckbox> StateScreenOptions::Impl::*box;
        bool* setting;
        bool asksReload;
    };
    GraphicsConfig& g = config.graphicsConfig;
    using I = StateScreenOptions::Impl;
    // On the video page vsync is the one box that asks for no reload. Animated plants asks for one
    // although its setting lies outside the graphics configuration.
    const std::vector<Case> cases = {
        {"TAB_VIDEO", &I::vsync, &config.displayConfig.vsyncEnabled, false},
        {"TAB_VIDEO", &I::motionBlur, &g.enableMotionBlur, true},
        {"TAB_VIDEO", &I::lod, &g.enableLOD, true},
        {"TAB_VIDEO", &I::bloom, &g.enableBloom, true},
        {"TAB_VIDEO", &I::chromaticAberration, &g.enableChromaticAberration, true},
        {"TAB_VIDEO", &I::fxaa, &g.enableFXAA, true},
        {"TAB_VIDEO", &I::temporalAa, &g.enableTemporalAA, true},
        {"TAB_VIDEO", &I::animatedPlants, &config.animatedPlants, true},
        {"TAB_AUDIO", &I::soundEnabled, &config.soundConfig.soundEnabled, false},
        {"TAB_GAME", &I::invertMouseY, &config.invertMouseY, false},
        {"TAB_GAME", &I::invertGamepadY, &config.invertGamepadY, false},
        {"TAB_GAME", &I::gamepadPs4, &config.isGamePadPS4, false},
        {"TAB_GAME", &I::minimapRotation, &config.isMinimapRotating, false},
        {"TAB_GAME", &I::showHud, &config.drawHUD, false},
        {"TAB_GAME", &I::showFps, &config.drawFPS, false},
    };
    StateScreenOptions& screen = openOptions();
    for (const Case& c : cases) {
        // The member pointer picks the AutoPtr out of this screen's Impl, and the outer star gives
        // the check box it holds.
        const kj::GuiCheckbox& box = *(screen.impl().*c.box);
        SCOPED_TRACE(box.name.cStr());
        showTab(screen, c.tab);
        // The flag stays set once it has been requested, so without this reset a box that asks for
        // nothing would seem to ask after one that does.
        config.isGraphicsSettingsReloadRequested = false;
        // The old value is read just before the click, so the check holds whatever the default of
        // the setting is.
        const bool before = *c.setting;
        clickWidget(box);
        EXPECT_EQ(*c.setting, !before);
        EXPECT_EQ(config.isGraphicsSettingsReloadRequested, c.asksReload);
    }
    EXPECT_EQ(audio.effectiveVolume(), 0.0f) << "sound switched off through the game audio";
}

// A slider maps its track onto the description's range (the volume onto 0..1); the backbuffer
// scale asks for a texture reload, the terrain distance ends on a multiple of 10.
TEST_F(OptionsScreenTest, EachSliderChangesItsSettingAtOnce)
{
    // As with the check boxes, the slider is named by a member pointer and the setting by its
    // address in config.
    struct Case {
        const char* tab;
        kj::AutoPtr<kj::GuiSlider> StateScreenOptions::Impl::*slider;
        float* setting;
        float expected; // at a quarter of the track
    };
    GraphicsConfig& g = config.graphicsConfig;
    using I = StateScreenOptions::Impl;
    // The expected value is the minimum plus a quarter of the range. For the mouse sensitivity,
    // which runs from 0.1 to 3.0, that is 0.1 + 2.9 * 0.25 = 0.825.
    const std::vector<Case> cases = {
        {"TAB_GAME", &I::sensitivityMouse, &config.sensitivityMouse, 0.1f + 2.9f * 0.25f},
        {"TAB_GAME", &I::sensitivityGamepad, &config.sensitivityGamepad, 0.1f + 2.9f * 0.25f},
        {"TAB_VIDEO", &I::backbufferScale, &g.backbufferScale, 0.5f + 0.5f * 0.25f},
        {"TAB_VIDEO", &I::objectDistance, &g.objectRenderDistanceMultiplier, 0.5f + 1.5f * 0.25f},
        {"TAB_VIDEO", &I::terrainDistance, &g.terrainRenderDistance, 325.0f}, // then snapped
        {"TAB_AUDIO", &I::soundVolume, &config.soundConfig.soundVolume, 0.25f},
    };
    StateScreenOptions& screen = openOptions();
    for (const Case& c : cases) {
        const kj::GuiSlider& slider = *(screen.impl().*c.slider);
        SCOPED_TRACE(slider.name.cStr());
        showTab(screen, c.tab);
        config.isGraphicsTexturesReloadRequested = false;
        // This frame passes without input on the slider. It would show a screen that writes its
        // sliders back, and asks for a reload, on every frame.
        frame();
        EXPECT_FALSE(config.isGraphicsTexturesReloadRequested) << "an untouched slider changes nothing";
        clickSlider(slider, 0.25f);
        // A quarter of the track is 325, which lies halfway between two multiples of 10. Snapping
        // may end on 320 or 330, and both are within the tolerance of 5.
        if (c.setting == &g.terrainRenderDistance) {
            EXPECT_NEAR(*c.setting, c.expected, 5.0f);
            EXPECT_EQ(std::fmod(*c.setting, 10.0f), 0.0f);
        } else {
            // The tolerance allows for a click that does not hit the exact fraction of the track.
            EXPECT_NEAR(*c.setting, c.expected, 0.02f);
        }
        EXPECT_EQ(config.isGraphicsTexturesReloadRequested, c.setting == &g.backbufferScale);
    }
    // The volume was the last case, so the audio must now play at the quarter that was clicked,
    // not just have it stored in config.
    EXPECT_NEAR(audio.effectiveVolume(), 0.25f, 0.02f);
}

// With sound off the volume slider shows the disabled colour and still passes its value on.
TEST_F(OptionsScreenTest, TheVolumeSliderStillWorksWithSoundOff)
{
    // Set before the screen is opened, so the slider is built with the sound already off.
    config.soundConfig.soundEnabled = false;
    StateScreenOptions& screen = openOptions();
    showTab(screen, "TAB_AUDIO");
    const kj::GuiSlider& volume = *screen.impl().soundVolume;
    EXPECT_EQ(volume.textColor.a, volume.theme.colorDisabled.a);
    EXPECT_EQ(volume.textColor.r, volume.theme.colorDisabled.r);
    clickSlider(volume, 0.5f);
    EXPECT_NEAR(config.soundConfig.soundVolume, 0.5f, 0.02f);
}

// The window-mode options 0 to 2 store their mode and request a texture reload; Fullscreen
// leaves the window alone and says so; an option outside them logs and is treated as windowed.
TEST_F(OptionsScreenTest, WindowModeOptions)
{
    // The stored mode and the placed mode are separate columns because they can differ: option 7
    // stores WindowMode::Last but places a normal window. Where placesWindow is false, the placed
    // column is not looked at.
    struct Case {
        int32_t option;
        WindowMode stored;
        bool placesWindow;
        WindowMode placed;
    };
    const std::vector<Case> cases = {
        {0, WindowMode::Windowed, true, WindowMode::Windowed},
        {1, WindowMode::Borderless, true, WindowMode::Borderless},
        {2, WindowMode::Fullscreen, false, WindowMode::Windowed},
        {7, WindowMode::Last, true, WindowMode::Windowed},
    };
    StateScreenOptions& screen = openOptions();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        // Both the call record and the flag carry over from the case before, so they are reset for
        // each option.
        windowCalls().clear();
        config.isGraphicsTexturesReloadRequested = false;
        kjtest::StderrCapture capture;
        // Calls the handler directly, since the group has no box to click for an option such as 7.
        screen.impl().onWindowModeSelected(c.option);
        const std::string log = capture.take();
        EXPECT_EQ(config.displayConfig.windowMode, c.stored);
        EXPECT_TRUE(config.isGraphicsTexturesReloadRequested);
        // This must be an ASSERT, because the checks below index the first recorded call.
        ASSERT_EQ(windowCalls().size(), c.placesWindow ? 1u : 0u);
        if (c.placesWindow) {
            EXPECT_EQ(windowCalls()[0].mode, c.placed);
            EXPECT_EQ(windowCalls()[0].size, (kj::Vector2<int>{650, 520})) << "size option 1: 0.65 of the monitor";
        }
        // Compares two truths, so the message must appear for its own option and must be missing
        // for the other three.
        EXPECT_EQ(log.find("Fullscreen mode deprecated") != std::string::npos, c.option == 2) << log;
        EXPECT_EQ(log.find("Invalid screen mode option!") != std::string::npos, c.option == 7) << log;
    }
}

// This test has no fixture to look after the hooks, so it saves and restores them itself.
TEST(OptionsWindow, SizeOptionsAreSharesOfTheMonitor)
{
    const OptionsWindowHooks saved = optionsWindowHooks();
    // The odd sizes show that the result is cut off and not rounded. Half of 1001 x 799 is 500.5 x
    // 399.5 and must give 500 x 399; 0.8 of it is 800.8 x 639.2 and must give 800 x 639.
    optionsWindowHooks().monitorSize = [](int32_t& w, int32_t& h) {
        w = 1001;
        h = 799;
        return true;
    };
    // Option 3 is the whole monitor, and so is an index outside 0 to 3, negative ones included.
    const std::vector<std::pair<int32_t, kj::Vector2<int>>> cases = {
        {0, {500, 399}}, {1, {650, 519}}, {2, {800, 639}}, {3, {1001, 799}}, {9, {1001, 799}}, {-1, {1001, 799}}};
    for (const auto& [option, size] : cases)
        EXPECT_EQ(getWindowSizeForOption(option), size) << option;
    // EXPECT_EQ does not leave the test on a mismatch, so the hooks are restored even when a size
    // is wrong.
    optionsWindowHooks() = saved;
}

// A window size chosen with the mouse makes the window windowed, the mode group showing option 0.
TEST_F(OptionsScreenTest, AWindowSizeClickMakesTheWindowWindowed)
{
    // Starts from a mode other than windowed, so that the change made by the click can be seen.
    config.displayConfig.windowMode = WindowMode::Borderless;
    StateScreenOptions& screen = openOptions();
    EXPECT_EQ(screen.impl().windowMode->selected, 1);
    clickOption(*screen.impl().windowSize, 2);
    EXPECT_EQ(config.displayConfig.windowSizeIndex, 2);
    EXPECT_EQ(config.displayConfig.windowMode, WindowMode::Windowed);
    EXPECT_EQ(screen.impl().windowMode->selected, 0);
    // One call, not two: moving the mode group to option 0 must not place the window a second
    // time.
    ASSERT_EQ(windowCalls().size(), 1u);
    EXPECT_EQ(windowCalls()[0].mode, WindowMode::Windowed);
    EXPECT_EQ(windowCalls()[0].size, (kj::Vector2<int>{800, 640}));
    EXPECT_TRUE(config.isGraphicsTexturesReloadRequested);
}

// The radio groups start from the configuration; a mode the groups do not offer, and a preset
// file that is none of the four, show no option.
TEST_F(OptionsScreenTest, TheRadioGroupsShowTheConfiguration)
{
    // Size option 3 and the oddly cased file name are set before the screen is built, because that
    // is when the groups take their options from config.
    config.displayConfig.windowSizeIndex = 3;
    config.graphicsConfigFile = "config/graphicsconfigmedium.TXT";
    StateScreenOptions& first = openOptions();
    EXPECT_EQ(first.impl().windowMode->selected, 0);
    EXPECT_EQ(first.impl().windowSize->selected, 3);
    EXPECT_EQ(first.impl().qualityMode->selected, 1) << "compared without regard to case";

    // WindowedMax is a valid mode but has no option in the group, so nothing is selected (-1) and
    // a warning is logged.
    config.displayConfig.windowMode = WindowMode::WindowedMax;
    config.graphicsConfigFile = "Config/GraphicsConfigMine.txt";
    // The capture must start before create(), since the warning is written while the screen is
    // being built.
    kjtest::StderrCapture capture;
    // This screen is never made current, so the context does not take it over and the AutoPtr
    // deletes it.
    kj::AutoPtr<StateScreenOptions> second(StateScreenOptions::create(context, true));
    EXPECT_NE(capture.take().find("Warning: Invalid screen mode option active!"), std::string::npos);
    EXPECT_EQ(second->impl().windowMode->selected, -1);
    EXPECT_EQ(second->impl().qualityMode->selected, -1);
}

// A preset sets its file and its values over the defaults and asks for a settings reload.
TEST_F(OptionsScreenTest, APresetSetsTheMatchingOption)
{
    StateScreenOptions& screen = openOptions();
    config.graphicsConfig.foliageMultiplier = 9.0f; // not in the Low file's way: it names it
    // Turned on so that the reset done by the preset shows: after the click it must be off again.
    config.graphicsConfig.enableDof = true;
    clickOption(*screen.impl().qualityMode, 0);
    EXPECT_EQ(std::string(config.graphicsConfigFile.cStr()), "Config/GraphicsConfigLow.txt");
    EXPECT_EQ(config.graphicsConfig.cascadeCount, 1);
    EXPECT_FALSE(config.graphicsConfig.enableDof);
    EXPECT_EQ(config.graphicsConfig.foliageMultiplier, 0.5f);
    EXPECT_TRUE(config.isGraphicsSettingsReloadRequested);
    EXPECT_EQ(screen.impl().qualityMode->selected, 0);
    EXPECT_EQ(findGraphicsPresetIndex(config.graphicsConfigFile.cStr()), 0);

    // Index 17 is past the last preset, so it is clamped to 3. The call still counts as a success.
    EXPECT_TRUE(config.applyGraphicsPreset(17)) << "clamped to Ultra";
    EXPECT_EQ(findGraphicsPresetIndex(config.graphicsConfigFile.cStr()), 3);
    // The whole name has to match, so a preset name with something added to it is no preset, and
    // neither is the empty string.
    EXPECT_EQ(findGraphicsPresetIndex("Config/GraphicsConfigHigh.txt.bak"), -1);
    EXPECT_EQ(findGraphicsPresetIndex(""), -1);
}

// A preset file that does not parse is logged; the settings, the file name and the group's
// option stay as they were and no reload is asked for.
TEST_F(OptionsScreenTest, ABrokenPresetIsLoggedAndKeepsTheSettings)
{
    // The unknown field comes after a valid one. If the values were written into config while
    // parsing, cascadeCount would end up as 1 instead of the 4 set below.
    writeData("GraphicsConfig { cascadeCount = 1 noSuchField = 3 }");
    // High is option 2 of the group, so the click on option 0 below has a different option to fall
    // back to.
    config.graphicsConfigFile = "Config/GraphicsConfigHigh.txt";
    config.graphicsConfig.cascadeCount = 4;
    StateScreenOptions& screen = openOptions();
    kjtest::StderrCapture capture;
    clickOption(*screen.impl().qualityMode, 0);
    const std::string log = capture.take();
    EXPECT_NE(log.find("ERROR: unable to parse file 'Config/GraphicsConfigLow.txt'"), std::string::npos) << log;
    EXPECT_EQ(std::string(config.graphicsConfigFile.cStr()), "Config/GraphicsConfigHigh.txt");
    EXPECT_EQ(config.graphicsConfig.cascadeCount, 4);
    EXPECT_FALSE(config.isGraphicsSettingsReloadRequested);
    // The click had picked option 0. The group has to go back to 2, or it would show a preset that
    // is not in use.
    EXPECT_EQ(screen.impl().qualityMode->selected, 2);
    EXPECT_EQ(screen.fadeState, ScreenFadeState::Shown);
}

// Restore Defaults resets the settings and bindings but keeps what describes the running program
// and what the player has: the window size, the folders, the focus, the endings reached and the
// save in use. Then the screen leaves as BACK does.
TEST_F(OptionsScreenTest, RestoreDefaultsKeepsTheProgramAndThePlayersProgress)
{
    // The first five values must survive the reset. The sensitivity, the window mode and the two
    // changed bindings after them must go back to their defaults.
    config.windowSize = {1280, 720};
    config.dataDirectory = "/games/trevinor/";
    config.secondaryDirectory = "/games/trevinor/b/";
    config.endingsSeen.append("CoboldEnding");
    config.savePath = "Saves/4";
    config.sensitivityMouse = 2.5f;
    config.displayConfig.windowMode = WindowMode::Borderless;
    binding(InputConfigAction::Sprint).keyboard = kj::KeyCode::J;
    binding(InputConfigAction::Jump).displayName = "Hop";
    StateScreenOptions& screen = openOptions();
    config.hasFocus = false;
    // The item is clicked by its screen position, half a font height below y = 650, which is the
    // middle of its line of text.
    click(1060, 650 + screen.impl().themeCopy.fontSize * 0.5f);

    EXPECT_EQ(config.windowSize, (kj::Vector2<int>{1280, 720}));
    EXPECT_EQ(std::string(config.dataDirectory.cStr()), "/games/trevinor/");
    EXPECT_EQ(std::string(config.secondaryDirectory.cStr()), "/games/trevinor/b/");
    EXPECT_FALSE(config.hasFocus);
    ASSERT_EQ(config.endingsSeen.count(), 1);
    EXPECT_EQ(std::string(config.endingsSeen[0].cStr()), "CoboldEnding");
    EXPECT_EQ(std::string(config.savePath.cStr()), "Saves/4");
    EXPECT_EQ(config.sensitivityMouse, 1.0f);
    EXPECT_EQ(config.displayConfig.windowMode, WindowMode::Windowed);
    EXPECT_EQ(binding(InputConfigAction::Sprint).keyboard, kj::KeyCode::Shift);
    EXPECT_EQ(std::string(binding(InputConfigAction::Jump).displayName.cStr()), "Jump, glide");
    // InputConfigAction::Last serves as the number of actions. The reset must leave one binding
    // for each, neither appending the defaults to the old entries nor losing any.
    EXPECT_EQ(config.inputConfig.count(), int32_t(InputConfigAction::Last));
    EXPECT_TRUE(config.isGraphicsSettingsReloadRequested);
    // Looks at the last call, so the check does not depend on how many times the window is placed
    // during the reset.
    ASSERT_FALSE(windowCalls().empty());
    EXPECT_EQ(windowCalls().back().mode, WindowMode::Windowed);
    // Checked before afterLeaving() lets the fade run its course: the click itself has already
    // started it.
    EXPECT_EQ(screen.fadeState, ScreenFadeState::FadeOut);
    EXPECT_NE(dynamic_cast<StateScreenMainMenu*>(afterLeaving()), nullptr);
}

// BACK returns where the screen came from; from the main menu the world keeps running behind it.
// Settings are in the configuration at once; "Config/User.cfg" is written when the screen goes.
TEST_F(OptionsScreenTest, BackReturnsWhereItCameFromAndTheFileIsWrittenOnLeaving)
{
    for (bool fromMainMenu : {true, false}) {
        SCOPED_TRACE(fromMainMenu);
        // Removes the file of the first pass, or its presence would satisfy the check at the end
        // of the second.
        std::filesystem::remove(dir.file(kUserConfigPath));
        StateScreenOptions& screen = openOptions(fromMainMenu);
        EXPECT_EQ(screen.keepsWorldRunning(), fromMainMenu);
        showTab(screen, "TAB_GAME");
        clickWidget(*screen.impl().showFps);
        EXPECT_TRUE(config.drawFPS);
        // The setting is already in config here, but nothing has been written to disk while the
        // screen is open.
        EXPECT_FALSE(std::filesystem::exists(dir.file(kUserConfigPath)));
        showTab(screen, "BACK");
        State* next = afterLeaving();
        if (fromMainMenu)
            EXPECT_NE(dynamic_cast<StateScreenMainMenu*>(next), nullptr);
        else
            EXPECT_NE(dynamic_cast<StateScreenPause*>(next), nullptr);
        EXPECT_TRUE(std::filesystem::exists(dir.file(kUserConfigPath)));
        // Loads into a fresh configuration, so the value can only have come from the file and not
        // from the config that the screen changed.
        GameConfig loaded;
        loadUserConfig(loaded);
        EXPECT_TRUE(loaded.drawFPS);
        // The click toggles the box, so the second pass must start from off again to end with it
        // on.
        config.drawFPS = false;
    }
}

// Escape returns to the main menu that opened the screen, never to the world behind it unstarted;
// opened from the pause screen, Escape closes the screen and the game goes on.
TEST_F(OptionsScreenTest, EscapeReturnsToTheMainMenu)
{
    StateScreenOptions& fromMenu = openOptions(true);
    EXPECT_TRUE(fromMenu.handleInput(escape(), nullptr));
    EXPECT_NE(dynamic_cast<StateScreenMainMenu*>(afterLeaving()), nullptr);

    // Escape and the pad's B differ here. From the pause screen's options, Escape ends with no
    // screen at all, while B with the tab menu focused goes back to the pause screen.
    StateScreenOptions& fromPause = openOptions(false);
    EXPECT_TRUE(fromPause.handleInput(escape(), nullptr));
    EXPECT_EQ(afterLeaving(), nullptr);
}

// The binding rows: display name, an empty cell, the key or mouse button, the pad button.
TEST(KeyBindingRows, NamesKeysMouseAndPadButtons)
{
    // The inputs are plain numbers, cast to the enums below, so that the table can hold codes that
    // have no name.
    struct Case {
        InputConfigAction action;
        int32_t key, mouse, pad;
        const char* keyText;
        const char* padText;
    };
    // Key 256 makes the key cell show the mouse button instead, and with mouse 6 the cell stays
    // empty. Pad 24 gives an empty pad cell, except for the movement actions, which then show
    // "Left Stick"; with a pad button such as 7 they show that button. Key 0 has a text of its
    // own, "None".
    const std::vector<Case> cases = {
        {InputConfigAction::Jump, 32, 6, 0, "Space", "A"},
        {InputConfigAction::Jump, 0, 6, 23, "None", "StickRight"},
        {InputConfigAction::Jump, 74, 6, 10, "J", "LeftShoulder"},
        {InputConfigAction::Jump, 190, 6, 15, "Period", "Back"},
        {InputConfigAction::Jump, 108, 6, 24, "Unknown", ""}, // 108 is not in the table
        {InputConfigAction::Jump, 300, 6, 24, "Unknown", ""},
        {InputConfigAction::Jump, 256, 6, 24, "", ""},
        {InputConfigAction::UseLeftHand, 256, 2, 12, "Right Mouse Button", "LeftTrigger"},
        {InputConfigAction::UseLeftHand, 256, 4, 12, "Forward Mouse Button", "LeftTrigger"},
        {InputConfigAction::UseLeftHand, 256, 5, 12, "Back Mouse Button", "LeftTrigger"},
        {InputConfigAction::MoveForward, 87, 6, 24, "W", "Left Stick"},
        {InputConfigAction::MoveRight, 68, 6, 24, "D", "Left Stick"},
        {InputConfigAction::MoveRight, 68, 6, 7, "D", "DirPadDown"},
    };
    kj::Array<InputConfigEntry> bindings;
    for (const Case& c : cases) {
        InputConfigEntry& e = bindings.emplace();
        e.action = c.action;
        e.displayName = "name";
        e.keyboard = kj::KeyCode(c.key);
        e.mouse = kj::MouseButton(c.mouse);
        e.gamePad = kj::GamePadButton(c.pad);
    }
    kj::Array<kj::GuiListRow> rows;
    // A leftover row that buildKeyBindingRows must drop: the 13 bindings have to give 13 rows, not
    // 14.
    rows.emplace();
    buildKeyBindingRows(bindings, rows);
    ASSERT_EQ(rows.count(), int32_t(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        // This must be an ASSERT, since the four cells are indexed right after it.
        ASSERT_EQ(rows[int32_t(i)].cells.count(), 4);
        EXPECT_EQ(std::string(rows[int32_t(i)].cells[0].cStr()), "name");
        EXPECT_EQ(std::string(rows[int32_t(i)].cells[1].cStr()), "");
        EXPECT_EQ(std::string(rows[int32_t(i)].cells[2].cStr()), cases[i].keyText);
        EXPECT_EQ(std::string(rows[int32_t(i)].cells[3].cStr()), cases[i].padText);
    }
}

// A click on Sprint's key cell starts a capture; J binds it, is taken from the binding that had
// it, and is what the input layer reads as Sprint from then on. The file written when the screen
// goes holds it.
TEST_F(OptionsScreenTest, ACaptureBindsTheKeyAndIsStoredInTheUserFile)
{
    // Inventory gets both a key and a mouse button. When the capture takes J away, the button is
    // left, and its cell must change to "Middle Mouse Button".
    binding(InputConfigAction::Inventory).keyboard = kj::KeyCode::J;
    binding(InputConfigAction::Inventory).mouse = kj::MouseButton::Middle;
    StateScreenOptions& screen = openOptions();
    showTab(screen, "TAB_KEYBINDS");
    // The default bindings stand in the order of the actions, so the action's number is also its
    // row in the list.
    const int32_t sprintRow = int32_t(InputConfigAction::Sprint);
    clickKeyCell(screen, sprintRow);
    ASSERT_EQ(screen.impl().capturedBinding, &binding(InputConfigAction::Sprint));

    // The pad button is turned down and the capture goes on waiting. The same screen then accepts
    // the key.
    EXPECT_FALSE(screen.handleInput(pad(kj::GamePadButton::A), nullptr)) << "pad buttons are not captured";
    ASSERT_NE(screen.impl().capturedBinding, nullptr);
    const kj::InputEvent j = key(kj::KeyCode::J);
    EXPECT_TRUE(screen.handleInput(j, nullptr));
    EXPECT_EQ(screen.impl().capturedBinding, nullptr);
    EXPECT_EQ(binding(InputConfigAction::Sprint).keyboard, kj::KeyCode::J);
    // A captured key also clears the mouse button of the binding, so that a binding made by
    // capture has one or the other.
    EXPECT_EQ(binding(InputConfigAction::Sprint).mouse, kj::MouseButton::Last);
    EXPECT_EQ(binding(InputConfigAction::Inventory).keyboard, kj::KeyCode::Last);
    const kj::Array<kj::GuiListRow>& rows = screen.impl().keyBindings->rows;
    EXPECT_EQ(std::string(rows[sprintRow].cells[2].cStr()), "J");
    EXPECT_EQ(std::string(rows[int32_t(InputConfigAction::Inventory)].cells[2].cStr()), "Middle Mouse Button");
    // The click had selected the row. The end of the capture clears the selection, so no row looks
    // as if it were still waiting.
    EXPECT_EQ(screen.impl().keyBindings->selectedRow, -1);

    kj::Array<InputRecord> records;
    // Feeds the same key event to the input layer's own check. It reads config.inputConfig, the
    // array that the capture changed, so the new key works without a reload.
    records.emplace().event = j;
    EXPECT_TRUE(InputState::isActionEvent(InputConfigAction::Sprint, records, config.inputConfig));
    EXPECT_FALSE(InputState::isActionEvent(InputConfigAction::Inventory, records, config.inputConfig));

    // Leaving is what writes the user file, so it must be finished before the file is loaded.
    showTab(screen, "BACK");
    afterLeaving();
    GameConfig loaded;
    loadUserConfig(loaded);
    for (const InputConfigEntry& entry : loaded.inputConfig) {
        if (entry.action == InputConfigAction::Sprint) {
            EXPECT_EQ(entry.keyboard, kj::KeyCode::J);
        }
    }
}

// Escape cancels a capture without closing the screen; a mouse button clears the binding's key
// and is taken from every other binding; a key code outside the table is stored as it is.
TEST_F(OptionsScreenTest, CaptureEscapeMouseButtonsAndUnknownKeys)
{
    StateScreenOptions& screen = openOptions();
    showTab(screen, "TAB_KEYBINDS");
    const int32_t jumpRow = int32_t(InputConfigAction::Jump);
    clickKeyCell(screen, jumpRow);
    ASSERT_NE(screen.impl().capturedBinding, nullptr);
    EXPECT_TRUE(screen.handleInput(escape(), nullptr));
    EXPECT_EQ(screen.impl().capturedBinding, nullptr);
    EXPECT_EQ(binding(InputConfigAction::Jump).keyboard, kj::KeyCode::Space);
    // Gives the screen a frame in which it would begin to close if Escape had also been taken as a
    // wish to leave.
    frame();
    EXPECT_EQ(screen.fadeState, ScreenFadeState::Shown);

    clickKeyCell(screen, jumpRow);
    ASSERT_NE(screen.impl().capturedBinding, nullptr);
    // The right button belongs to UseLeftHand by default, so binding it to Jump also shows that it
    // is taken away from its old owner.
    kj::InputEvent right = mouseDown(kj::MouseButton::Right);
    EXPECT_TRUE(screen.handleInput(right, nullptr));
    EXPECT_EQ(binding(InputConfigAction::Jump).keyboard, kj::KeyCode::Last);
    EXPECT_EQ(binding(InputConfigAction::Jump).mouse, kj::MouseButton::Right);
    EXPECT_EQ(binding(InputConfigAction::UseLeftHand).mouse, kj::MouseButton::Last) << "Aim had the right button";
    EXPECT_EQ(std::string(screen.impl().keyBindings->rows[jumpRow].cells[2].cStr()), "Right Mouse Button");
    // Releases the right button and runs a frame, so that the press is over before the next click
    // on the cell.
    kj::InputEvent up = right;
    up.mousePhase = kj::MousePhase::ButtonUp;
    screen.handleInput(up, &right);
    frame();

    clickKeyCell(screen, jumpRow);
    ASSERT_NE(screen.impl().capturedBinding, nullptr);
    // Passing the event as its own predecessor makes it a repeat. It must neither bind nor end the
    // capture, as the fresh press of the same key on the next line shows.
    const kj::InputEvent held = key(kj::KeyCode(108));
    EXPECT_FALSE(screen.handleInput(held, &held)) << "a held key's repeat is no press";
    EXPECT_TRUE(screen.handleInput(key(kj::KeyCode(108)), nullptr));
    EXPECT_EQ(int32_t(binding(InputConfigAction::Jump).keyboard), 108);
    EXPECT_EQ(std::string(screen.impl().keyBindings->rows[jumpRow].cells[2].cStr()), "Unknown");
}

// Two bindings of one display name: a click on either row captures the first; a click on a
// column that is not selectable, or with the right button, starts nothing.
TEST_F(OptionsScreenTest, ClicksThatStartNoCapture)
{
    // Gives the Dodge row the same text as the Sprint row. A click finds its binding by the name
    // in the row, not by the row's index, so the first entry with that name wins.
    binding(InputConfigAction::Dodge).displayName = "Sprint";
    StateScreenOptions& screen = openOptions();
    showTab(screen, "TAB_KEYBINDS");
    StateScreenOptions::Impl& m = screen.impl();
    // Three clicks that are turned down: one with the wrong button, one on the name column and one
    // on the pad column. Column 2, the key column, is the one that starts a capture.
    EXPECT_FALSE(m.onKeyBindingClicked(kj::Gui::Right, int32_t(InputConfigAction::Dodge), 2));
    EXPECT_FALSE(m.onKeyBindingClicked(kj::Gui::Left, int32_t(InputConfigAction::Dodge), 0));
    EXPECT_FALSE(m.onKeyBindingClicked(kj::Gui::Left, int32_t(InputConfigAction::Dodge), 3));
    EXPECT_EQ(m.capturedBinding, nullptr);
    EXPECT_TRUE(m.onKeyBindingClicked(kj::Gui::Left, int32_t(InputConfigAction::Dodge), 2));
    EXPECT_EQ(m.capturedBinding, &binding(InputConfigAction::Sprint));
    // Ends the capture by hand, so that the last check below cannot pass or fail because of it.
    m.capturedBinding = nullptr;
    // The cell now holds a name that no binding has. The click is still taken, as the row is a
    // valid target, but there is nothing to capture.
    m.keyBindings->rows[0].cells[0] = "Nobody";
    EXPECT_TRUE(m.onKeyBindingClicked(kj::Gui::Left, 0, 2)) << "consumed";
    EXPECT_EQ(m.capturedBinding, nullptr);
}

// The neighbour tables, walked with the pad from every widget: *menu* returns the focus to the
// tab menu, an empty cell does nothing.
TEST_F(OptionsScreenTest, PadFocusWalksEveryWidgetByTheNeighbourTables)
{
    // One widget and where the focus must be after a step to the left, right, up and down from it.
    // The tab says which page the widget is on.
    struct Row {
        const char* tab;
        const char* widget;
        const char* left;
        const char* right;
        const char* up;
        const char* down;
    };
    // "" : the step does nothing.
    const std::vector<Row> rows = {
        {"TAB_GAME", "TAB_GAME_INVERT_MOUSE_Y", "menu", "TAB_GAME_INVERT_GAMEPAD_Y", "", "TAB_GAME_SENSITIVITY_MOUSE"},
        {"TAB_GAME", "TAB_GAME_SENSITIVITY_MOUSE", "menu", "TAB_GAME_SENSITIVITY_GAMEPAD", "TAB_GAME_INVERT_MOUSE_Y",
         "TAB_GAME_SHOW_HUD"},
        {"TAB_GAME", "TAB_GAME_SHOW_HUD", "menu", "TAB_GAME_GAMEPAD_PS4", "TAB_GAME_SENSITIVITY_MOUSE",
         "TAB_GAME_SHOW_FPS"},
        {"TAB_GAME", "TAB_GAME_SHOW_FPS", "menu", "TAB_GAME_MINIMAP_ROTATION", "TAB_GAME_SHOW_HUD", ""},
        {"TAB_GAME", "TAB_GAME_INVERT_GAMEPAD_Y", "TAB_GAME_INVERT_MOUSE_Y", "", "", "TAB_GAME_SENSITIVITY_GAMEPAD"},
        {"TAB_GAME", "TAB_GAME_SENSITIVITY_GAMEPAD", "TAB_GAME_SENSITIVITY_MOUSE", "", "TAB_GAME_INVERT_GAMEPAD_Y",
         "TAB_GAME_GAMEPAD_PS4"},
        {"TAB_GAME", "TAB_GAME_GAMEPAD_PS4", "TAB_GAME_SHOW_HUD", "", "TAB_GAME_SENSITIVITY_GAMEPAD",
         "TAB_GAME_MINIMAP_ROTATION"},
        {"TAB_GAME", "TAB_GAME_MINIMAP_ROTATION", "TAB_GAME_SHOW_FPS", "", "TAB_GAME_GAMEPAD_PS4", ""},
        {"TAB_VIDEO", "TAB_VIDEO_WINDOWMODE", "menu", "TAB_VIDEO_QUALITYMODE", "", "TAB_VIDEO_ENABLEVSYNC"},
        {"TAB_VIDEO", "TAB_VIDEO_QUALITYMODE", "menu", "TAB_VIDEO_WINDOWSIZE", "TAB_VIDEO_WINDOWMODE",
         "TAB_VIDEO_ENABLETEMPORALAA"},
        {"TAB_VIDEO", "TAB_VIDEO_WINDOWSIZE", "TAB_VIDEO_QUALITYMODE", "", "", "TAB_VIDEO_BACKBUFFERSCALE"},
        {"TAB_VIDEO", "TAB_VIDEO_ENABLEVSYNC", "menu", "TAB_VIDEO_ENABLETEMPORALAA", "TAB_VIDEO_WINDOWMODE",
         "TAB_VIDEO_ENABLEMOTIONBLUR"},
        {"TAB_VIDEO", "TAB_VIDEO_ENABLEMOTIONBLUR", "menu", "TAB_VIDEO_ENABLEFXAA", "TAB_VIDEO_ENABLEVSYNC",
         "TAB_VIDEO_ENABLELOD"},
        {"TAB_VIDEO", "TAB_VIDEO_ENABLELOD", "menu", "TAB_VIDEO_ENABLECHROMATICABERRATION",
         "TAB_VIDEO_ENABLEMOTIONBLUR", "TAB_VIDEO_ENABLEBLOOM"},
        {"TAB_VIDEO", "TAB_VIDEO_ENABLEBLOOM", "menu", "TAB_VIDEO_ANIMATEDPLANTS", "TAB_VIDEO_ENABLELOD",
         "TAB_VIDEO_OBJECTRENDERDISTANCE"},
        {"TAB_VIDEO", "TAB_VIDEO_ENABLETEMPORALAA", "TAB_VIDEO_ENABLEVSYNC", "", "TAB_VIDEO_QUALITYMODE",
         "TAB_VIDEO_ENABLEFXAA"},
        {"TAB_VIDEO", "TAB_VIDEO_ENABLEFXAA", "TAB_VIDEO_ENABLEMOTIONBLUR", "", "TAB_VIDEO_ENABLETEMPORALAA",
         "TAB_VIDEO_ENABLECHROMATICABERRATION"},
        {"TAB_VIDEO", "TAB_VIDEO_ENABLECHROMATICABERRATION", "TAB_VIDEO_ENABLELOD", "", "TAB_VIDEO_ENABLEFXAA",
         "TAB_VIDEO_ANIMATEDPLANTS"},
        {"TAB_VIDEO", "TAB_VIDEO_ANIMATEDPLANTS", "TAB_VIDEO_ENABLEBLOOM", "", "TAB_VIDEO_ENABLECHROMATICABERRATION",
         "TAB_VIDEO_TERRAINRENDERDISTANCE"},
        {"TAB_VIDEO", "TAB_VIDEO_OBJECTRENDERDISTANCE", "menu", "TAB_VIDEO_TERRAINRENDERDISTANCE",
         "TAB_VIDEO_ENABLEBLOOM", ""},
        {"TAB_VIDEO", "TAB_VIDEO_TERRAINRENDERDISTANCE", "TAB_VIDEO_OBJECTRENDERDISTANCE", "TAB_VIDEO_BACKBUFFERSCALE",
         "TAB_VIDEO_ANIMATEDPLANTS", ""},
        {"TAB_VIDEO", "TAB_VIDEO_BACKBUFFERSCALE", "TAB_VIDEO_TERRAINRENDERDISTANCE", "", "TAB_VIDEO_WINDOWSIZE", ""},
        {"TAB_AUDIO", "TAB_AUDIO_ENABLESOUND", "menu", "", "", "TAB_AUDIO_SOUNDVOLUME"},
        {"TAB_AUDIO", "TAB_AUDIO_SOUNDVOLUME", "menu", "", "TAB_AUDIO_ENABLESOUND", ""},
    };
    StateScreenOptions& screen = openOptions();
    StateScreenOptions::Impl& m = screen.impl();
    // Looks the widget up among the keys of the three navigation tables, so a widget that is
    // missing from them cannot be focused here and is reported by name.
    auto widgetNamed = [&](const char* name) -> kj::GuiWidget* {
        for (OptionNavigationTable* table : {&m.gameNavigation, &m.videoNavigation, &m.audioNavigation})
            for (const auto& entry : *table)
                if (entry.first->name == name)
                    return entry.first;
        ADD_FAILURE() << "no widget " << name;
        return nullptr;
    };
    // The order of the steps must match the order of the expected array below, as both are indexed
    // by d.
    const kj::GamePadButton steps[4] = {kj::GamePadButton::DirPadLeft, kj::GamePadButton::DirPadRight,
                                        kj::GamePadButton::DirPadUp, kj::GamePadButton::DirPadDown};
    for (const Row& row : rows) {
        const char* expected[4] = {row.left, row.right, row.up, row.down};
        for (int d = 0; d < 4; ++d) {
            SCOPED_TRACE(std::string(row.widget) + " step " + std::to_string(d));
            showTab(screen, row.tab);
            // Focus the widget as the pad does: from the tab menu into the first widget, then set.
            ASSERT_EQ(m.focusedWidget, nullptr);
            // showTab has already put the page on show, so a single A enters it. This goes the
            // normal way in and also takes the tab menu out of its active state, which setting
            // focusedWidget alone would not do.
            press(screen, kj::GamePadButton::A);
            ASSERT_NE(m.focusedWidget, nullptr);
            // The highlight has to be moved by hand with the focus, or the first widget of the
            // page would stay lit beside the one under test.
            m.setHighlighted(m.focusedWidget, false);
            m.focusedWidget = widgetNamed(row.widget);
            m.setHighlighted(m.focusedWidget, true);
            press(screen, steps[d]);
            // An empty cell means that the focus stays where it was. A step up from
            // TAB_GAME_INVERT_MOUSE_Y, for example, must leave that widget focused.
            const std::string want = *expected[d] ? expected[d] : row.widget;
            EXPECT_EQ(std::string(focusName(screen)), want);
            EXPECT_EQ(m.tabMenu->isActive, want == "menu");
            // If the step did not lead back to the tab menu, B does, so the next pass starts from
            // there. The check below makes sure of it.
            if (m.focusedWidget)
                press(screen, kj::GamePadButton::B);
            ASSERT_EQ(m.focusedWidget, nullptr);
        }
    }
    // The 24 rows must be as many as the entries of the three tables, so an entry added to the
    // screen without a row here fails the test.
    EXPECT_EQ(m.gameNavigation.size() + m.videoNavigation.size() + m.audioNavigation.size(), rows.size());
    EXPECT_TRUE(m.keyBindingNavigation.empty());
}

// From the tab menu: up and down move the highlight, right or A on a tab whose page is not shown
// switches the page and a second enters it; right on BACK does nothing, A on it leaves.
TEST_F(OptionsScreenTest, PadOnTheTabMenu)
{
    StateScreenOptions& screen = openOptions();
    StateScreenOptions::Impl& m = screen.impl();
    EXPECT_TRUE(m.tabMenu->isActive);
    // The screen opens on the video page, which is the first item of the tab menu.
    EXPECT_EQ(m.currentNavigation, &m.videoNavigation);
    press(screen, kj::GamePadButton::DirPadDown); // Audio
    // The highlight and the selection are two things: the pad has moved to item 1, but item 0 is
    // still the page shown.
    EXPECT_EQ(m.tabMenu->highlighted, 1);
    EXPECT_EQ(m.tabMenu->selected, 0);
    press(screen, kj::GamePadButton::A);
    EXPECT_EQ(m.tabMenu->selected, 1) << "the audio page is shown";
    EXPECT_EQ(m.focusedWidget, nullptr);
    press(screen, kj::GamePadButton::DirPadRight);
    EXPECT_EQ(std::string(focusName(screen)), "TAB_AUDIO_ENABLESOUND");
    EXPECT_TRUE(m.soundEnabled->isFocused);
    EXPECT_FALSE(m.tabMenu->isActive);
    const bool before = config.soundConfig.soundEnabled;
    press(screen, kj::GamePadButton::A);
    EXPECT_NE(config.soundConfig.soundEnabled, before) << "A toggles a check box";
    press(screen, kj::GamePadButton::B);
    EXPECT_EQ(m.focusedWidget, nullptr);
    EXPECT_FALSE(m.soundEnabled->isFocused);

    // Three steps down from item 1 lead to item 4, BACK.
    for (int i = 0; i < 3; ++i)
        press(screen, kj::GamePadButton::DirPadDown);
    ASSERT_EQ(std::string(m.tabMenu->items[m.tabMenu->highlighted].action.cStr()), "BACK");
    press(screen, kj::GamePadButton::DirPadRight);
    EXPECT_EQ(m.focusedWidget, nullptr);
    EXPECT_EQ(screen.fadeState, ScreenFadeState::Shown);
    press(screen, kj::GamePadButton::A);
    EXPECT_NE(dynamic_cast<StateScreenMainMenu*>(afterLeaving()), nullptr);

    // A second screen, opened from the pause screen this time, to see that B follows the origin as
    // BACK does.
    StateScreenOptions& again = openOptions(false);
    press(again, kj::GamePadButton::B);
    EXPECT_NE(dynamic_cast<StateScreenPause*>(afterLeaving()), nullptr) << "B with the tab menu focused leaves";
}

// The quality group: A starts editing, steps move the shown option only, A applies the preset and
// editing goes on, A again ends it; B while editing restores the option remembered at the last A.
TEST_F(OptionsScreenTest, PadEditsTheQualityGroup)
{
    StateScreenOptions& screen = openOptions();
    StateScreenOptions::Impl& m = screen.impl();
    // The first step to the right goes from the tab menu into the video page's first widget, the
    // second on to its neighbour, as the table has it.
    press(screen, kj::GamePadButton::DirPadRight); // window mode
    press(screen, kj::GamePadButton::DirPadRight); // quality
    ASSERT_EQ(std::string(focusName(screen)), "TAB_VIDEO_QUALITYMODE");
    EXPECT_EQ(m.qualityMode->accentColor.a, StateScreenOptions::kFocusedAccent.a);
    press(screen, kj::GamePadButton::A);
    EXPECT_TRUE(m.isEditing);
    EXPECT_TRUE(m.qualityMode->isEditing);
    // The group starts at option 2, High. The first two steps lead to 0, and the third has nowhere
    // to go.
    press(screen, kj::GamePadButton::DirPadLeft);
    press(screen, kj::GamePadButton::DirPadLeft);
    press(screen, kj::GamePadButton::DirPadLeft);
    EXPECT_EQ(m.qualityMode->selected, 0) << "clamped";
    // Stepping changes what the group shows, not the configuration, since applying a preset
    // replaces the graphics settings.
    EXPECT_EQ(std::string(config.graphicsConfigFile.cStr()), "Config/GraphicsConfigHigh.txt") << "not applied yet";
    press(screen, kj::GamePadButton::A);
    EXPECT_EQ(std::string(config.graphicsConfigFile.cStr()), "Config/GraphicsConfigLow.txt");
    EXPECT_TRUE(m.isEditing);
    // Option 1 is shown but not confirmed. B therefore goes back to 0, the option of the last A,
    // and not to the 2 that editing began with.
    press(screen, kj::GamePadButton::DirPadRight);
    EXPECT_EQ(m.qualityMode->selected, 1);
    press(screen, kj::GamePadButton::B);
    EXPECT_FALSE(m.isEditing);
    EXPECT_EQ(m.qualityMode->selected, 0) << "restored";
    EXPECT_EQ(std::string(focusName(screen)), "TAB_VIDEO_QUALITYMODE");
    // The first A starts editing again. The second finds that the shown option is already in use
    // and ends it.
    press(screen, kj::GamePadButton::A);
    press(screen, kj::GamePadButton::A);
    EXPECT_FALSE(m.isEditing) << "confirming the preset in use ends editing";
}

// A window size confirmed with the pad keeps a borderless window borderless.
TEST_F(OptionsScreenTest, PadWindowSizeKeepsTheMode)
{
    config.displayConfig.windowMode = WindowMode::Borderless;
    StateScreenOptions& screen = openOptions();
    StateScreenOptions::Impl& m = screen.impl();
    // The way to the size group: the window mode, then the quality, then the window size.
    press(screen, kj::GamePadButton::DirPadRight);
    press(screen, kj::GamePadButton::DirPadRight);
    press(screen, kj::GamePadButton::DirPadRight);
    ASSERT_EQ(std::string(focusName(screen)), "TAB_VIDEO_WINDOWSIZE");
    press(screen, kj::GamePadButton::A);
    // Moves from size option 1 to 2, and nothing is stored until A confirms it.
    press(screen, kj::GamePadButton::DirPadRight);
    press(screen, kj::GamePadButton::A);
    EXPECT_EQ(config.displayConfig.windowSizeIndex, 2);
    // With the mouse the same choice would have made the window windowed.
    EXPECT_EQ(config.displayConfig.windowMode, WindowMode::Borderless);
    ASSERT_EQ(windowCalls().size(), 1u);
    EXPECT_EQ(windowCalls()[0].mode, WindowMode::Borderless);
    EXPECT_TRUE(m.isEditing);
}

// Sliders change their setting at every step by their step size within their range; B restores
// the value remembered when they gained focus, A ends editing and keeps the value.
TEST_F(OptionsScreenTest, PadEditsSlidersByTheirSteps)
{
    // The start value lies inside the range, so that two steps up are not clamped. The step is
    // what one push of the pad must add.
    struct Case {
        kj::AutoPtr<kj::GuiSlider> StateScreenOptions::Impl::*slider;
        float* setting;
        float start;
        float step;
    };
    using I = StateScreenOptions::Impl;
    GraphicsConfig& g = config.graphicsConfig;
    // The steps are fixed parts of the ranges: 0.029 is a hundredth of the sensitivity's 2.9, and
    // 0.15 a tenth of the object distance's 1.5.
    const std::vector<Case> cases = {
        {&I::sensitivityMouse, &config.sensitivityMouse, 1.0f, 0.029f},
        {&I::sensitivityGamepad, &config.sensitivityGamepad, 1.0f, 0.029f},
        {&I::objectDistance, &g.objectRenderDistanceMultiplier, 1.0f, 0.15f},
        {&I::terrainDistance, &g.terrainRenderDistance, 500.0f, 50.0f},
        {&I::backbufferScale, &g.backbufferScale, 0.75f, 0.05f},
        {&I::soundVolume, &config.soundConfig.soundVolume, 0.5f, 0.05f},
    };
    StateScreenOptions& screen = openOptions();
    I& m = screen.impl();
    for (const Case& c : cases) {
        kj::GuiSlider* slider = (m.*c.slider).get();
        SCOPED_TRACE(slider->name.cStr());
        *c.setting = c.start;
        m.focusedWidget = slider;
        // Gaining the highlight is when the slider's value is remembered for B. The start value
        // must be in the setting before this call, or goBack() would restore something else.
        m.setHighlighted(slider, true);
        // Set by hand because the focus was not reached with the pad here. It makes editFocused
        // and goBack act on the slider's value.
        m.isEditing = true;
        config.isGraphicsTexturesReloadRequested = false;
        // Two steps must add up in the setting: the terrain distance goes from 500 to 600.
        m.editFocused(1, 0);
        m.editFocused(1, 0);
        EXPECT_NEAR(*c.setting, c.start + 2 * c.step, 1e-4f);
        EXPECT_EQ(config.isGraphicsTexturesReloadRequested, slider == m.backbufferScale.get());
        // Far more steps than any of the ranges has. The mouse sensitivity, for example, needs 34
        // to get from 1.058 down to 0.1, and the rest must leave it there.
        for (int i = 0; i < 200; ++i)
            m.editFocused(-1, 0);
        // The volume is checked against 0 and not against the slider's own minimum, since its
        // setting runs from 0 to 1 whatever range the slider has.
        EXPECT_NEAR(*c.setting, slider == m.soundVolume.get() ? 0.0f : slider->minValue, 1e-4f);
        // While editing, goBack() restores the value and ends the editing, but the slider keeps
        // the focus.
        m.goBack();
        EXPECT_FLOAT_EQ(*c.setting, c.start) << "B restores";
        EXPECT_FALSE(m.isEditing);
        m.isEditing = true;
        m.editFocused(1, 0);
        m.confirmFocused();
        EXPECT_FALSE(m.isEditing);
        EXPECT_NEAR(*c.setting, c.start + c.step, 1e-4f) << "A keeps";
        // Now that nothing is being edited, the same call gives the focus back to the tab menu,
        // which leaves the screen ready for the next slider.
        m.goBack();
        EXPECT_EQ(m.focusedWidget, nullptr);
    }
    // The volume was the last case and ended one step above its start, 0.5 + 0.05, and the audio
    // must have followed.
    EXPECT_NEAR(audio.effectiveVolume(), 0.55f, 1e-4f);
}

// The key-binding list is edited whenever it has the focus: up and down move the selected row
// (clamped, scrolled to), A changes nothing, B returns to the tab menu with no current table, so
// the next A activates the tab again.
TEST_F(OptionsScreenTest, PadOnTheKeyBindingList)
{
    StateScreenOptions& screen = openOptions();
    StateScreenOptions::Impl& m = screen.impl();
    for (int i = 0; i < 3; ++i)
        press(screen, kj::GamePadButton::DirPadDown);
    // One A is enough here. It shows the page and gives the list the focus, where the audio page
    // needs a second press to be entered.
    press(screen, kj::GamePadButton::A);
    ASSERT_EQ(m.focusedWidget, m.keyBindings.get());
    EXPECT_TRUE(m.isEditing);
    EXPECT_TRUE(m.keyBindings->isEditing);
    EXPECT_EQ(m.keyBindings->selectedRow, 0);
    press(screen, kj::GamePadButton::DirPadUp);
    EXPECT_EQ(m.keyBindings->selectedRow, 0);
    const int32_t last = m.keyBindings->rows.count() - 1;
    // Calls the edit step directly to save 40 presses. The number must stay large enough to reach
    // the last row if bindings are added.
    for (int i = 0; i < 40; ++i)
        m.editFocused(0, 1);
    EXPECT_EQ(m.keyBindings->selectedRow, last);
    EXPECT_GT(m.keyBindings->firstVisibleRow, 0) << "scrolled to the last row";
    // A press on a row does not start a capture, which takes a click with the left mouse button on
    // the key cell.
    press(screen, kj::GamePadButton::A);
    EXPECT_EQ(m.keyBindings->selectedRow, last);
    EXPECT_EQ(m.capturedBinding, nullptr);
    press(screen, kj::GamePadButton::B);
    EXPECT_EQ(m.focusedWidget, nullptr);
    EXPECT_EQ(m.currentNavigation, nullptr);
    EXPECT_EQ(m.keyBindings->selectedRow, -1);
    // With no current table the menu treats the tab as not entered yet, so A activates it again
    // and the list gets the focus back.
    press(screen, kj::GamePadButton::A);
    EXPECT_EQ(m.focusedWidget, m.keyBindings.get());
}

// The keyboard's arrow keys move nothing.
TEST_F(OptionsScreenTest, ArrowKeysDoNotMoveTheFocus)
{
    StateScreenOptions& screen = openOptions();
    // Enter is tried as well: it must not activate the highlighted tab as the pad's A does, so the
    // focus stays on the menu.
    for (kj::KeyCode code : {kj::KeyCode::Down, kj::KeyCode::Right, kj::KeyCode::Enter}) {
        screen.handleInput(key(code), nullptr);
        frame();
    }
    EXPECT_EQ(screen.impl().tabMenu->highlighted, 0);
    EXPECT_EQ(screen.impl().focusedWidget, nullptr);
}

} // namespace
