// The GUI core: the letterboxed mapping between virtual units and window pixels, the ease-out
// interpolation, button states from recorded pointer events, the wheel, pad navigation with its
// repeat, the draw operations by layer and the sounds with their recent-play window.
#include "GuiInput.h"
#include "RecordingCanvas.h"

#include "engine/core/Exception.h"
#include "engine/gui/Gui.h"
#include "engine/gui/GuiWidgets.h"
#include "engine/sound/GameAudio.h"
#include "engine/sound/Sound.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kjtest {
namespace {

using kj::Gui;
using kj::GamePadButton;
using kj::MousePhase;

constexpr kj::Vector2<float> kVirtual{1280.0f, 720.0f};

TEST(GuiLetterboxTest, VirtualScreenFitsTheWindowAndIsCentred)
{
    struct Case {
        float width, height;
        float factor;         // virtual units per pixel
        float left, top;      // window pixels of the virtual (0, 0)
        float right, bottom;  // window pixels of the virtual (1280, 720)
    };
    const Case cases[] = {
        {1280, 720, 1.0f, 0, 0, 1280, 720},        // the same size
        {1920, 1080, 2.0f / 3.0f, 0, 0, 1920, 1080}, // 16:9, larger
        {640, 360, 2.0f, 0, 0, 640, 360},          // 16:9, smaller
        {1280, 1024, 1.0f, 0, 152, 1280, 872},     // taller: bars above and below
        {2560, 720, 1.0f, 640, 0, 1920, 720},      // wider: bars left and right
        {800, 800, 1.6f, 0, 175, 800, 625},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        Gui gui(kVirtual, {c.width, c.height});
        const Gui::Impl& impl = gui.impl();
        EXPECT_FLOAT_EQ(impl.factor, c.factor);
        const kj::Vector2<float> topLeft = impl.toPixels({0, 0});
        const kj::Vector2<float> bottomRight = impl.toPixels({1280, 720});
        EXPECT_NEAR(topLeft.x, c.left, 1e-3);
        EXPECT_NEAR(topLeft.y, c.top, 1e-3);
        EXPECT_NEAR(bottomRight.x, c.right, 1e-3);
        EXPECT_NEAR(bottomRight.y, c.bottom, 1e-3);
        // The pointer maps back: the centre of the window is the centre of the virtual screen.
        gui.handleInput(mouseEvent(MousePhase::Move, int(c.width / 2), int(c.height / 2)), nullptr);
        EXPECT_NEAR(gui.pointer.x, 640.0f, 1.0f);
        EXPECT_NEAR(gui.pointer.y, 360.0f, 1.0f);
    }
}

TEST(GuiLetterboxTest, ResizingRecomputesTheMappingAndDrawingFollowsIt)
{
    Gui gui(kVirtual, {1280, 720});
    gui.setScreenSize({2560, 1440});
    gui.beginFrame(0.0f);
    gui.drawImage({100, 50, 200, 100}, "Panel", {255, 255, 255, 255});
    RecordingCanvas canvas;
    gui.draw(canvas, false);
    ASSERT_EQ(canvas.calls.size(), 1u);
    EXPECT_EQ(canvas.calls[0].rect, kj::Rect2f(200, 100, 400, 200));
    EXPECT_EQ(canvas.windowSize.x, 2560.0f);
    EXPECT_EQ(canvas.begins, 1);
    EXPECT_EQ(canvas.ends, 1);
}

TEST(GuiEaseTest, EaseOutCubicLerp)
{
    struct Case {
        float t;
        float eased; // (t - 1)^3 + 1
    };
    const Case cases[] = {{0.0f, 0.0f}, {0.5f, 0.875f}, {1.0f, 1.0f}, {0.25f, 1.0f - 0.421875f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        const kj::Vector2<float> v = kj::easeOutCubicLerp(kj::Vector2<float>{0, 100}, kj::Vector2<float>{200, 0}, c.t);
        EXPECT_FLOAT_EQ(v.x, 200.0f * c.eased);
        EXPECT_FLOAT_EQ(v.y, 100.0f - 100.0f * c.eased);
    }
    // Colours per channel, rounded; a step past the end stays inside 0..255.
    EXPECT_EQ(kj::easeOutCubicLerp(kj::RGBA(0, 255, 10, 0), kj::RGBA(255, 0, 11, 255), 0.5f),
              kj::RGBA(223, 32, 11, 223));
    EXPECT_EQ(kj::easeOutCubicLerp(kj::RGBA(0, 0, 0, 0), kj::RGBA(255, 255, 255, 255), 2.0f),
              kj::RGBA(255, 255, 255, 255));
}

// One frame's pointer events and the state a 100 x 100 button at (100, 100) reports for the left
// button. Positions are window pixels of a 1280 x 720 window (the virtual size).
struct PointerStep {
    MousePhase phase;
    int x, y;
    kj::MouseButton button = kj::MouseButton::Left;
};

struct ButtonCase {
    const char* what;
    std::vector<PointerStep> before; // events of an earlier frame
    std::vector<PointerStep> frame;
    uint32_t flags;
    int clicks;
};

TEST(GuiButtonTest, ButtonStatesFromThePointerEventsOfTheFrame)
{
    using enum kj::MousePhase;
    const ButtonCase cases[] = {
        {"nothing", {}, {}, 0, 0},
        {"hover", {}, {{Move, 150, 150}}, Gui::Hovered, 0},
        {"outside", {}, {{Move, 50, 150}, {ButtonDown, 50, 150}, {ButtonUp, 50, 150}}, 0, 0},
        {"click", {}, {{Move, 150, 150}, {ButtonDown, 150, 150}, {ButtonUp, 150, 150}},
         Gui::Hovered | Gui::Clicked | Gui::Released, 1},
        {"double click", {},
         {{Move, 150, 150}, {ButtonDown, 150, 150}, {ButtonUp, 150, 150}, {ButtonDown, 150, 150}, {ButtonUp, 150, 150}},
         Gui::Hovered | Gui::Clicked | Gui::Released, 2},
        {"held", {}, {{Move, 150, 150}, {ButtonDown, 150, 150}}, Gui::Hovered | Gui::Held, 0},
        {"held from an earlier frame", {{Move, 150, 150}, {ButtonDown, 150, 150}}, {{Move, 160, 150}},
         Gui::Hovered | Gui::Held, 0},
        {"pressed earlier, released inside now", {{Move, 150, 150}, {ButtonDown, 150, 150}}, {{ButtonUp, 150, 150}},
         Gui::Hovered | Gui::Clicked | Gui::Released, 1},
        {"pressed outside, released inside", {}, {{ButtonDown, 50, 50}, {Move, 150, 150}, {ButtonUp, 150, 150}},
         Gui::Hovered | Gui::Released, 0},
        {"pressed inside, released outside", {}, {{ButtonDown, 150, 150}, {ButtonUp, 250, 250}}, 0, 0},
        {"pressed outside, held over it", {}, {{ButtonDown, 50, 50}, {Move, 150, 150}}, Gui::Hovered, 0},
        {"the right button", {},
         {{Move, 150, 150}, {ButtonDown, 150, 150, kj::MouseButton::Right}, {ButtonUp, 150, 150, kj::MouseButton::Right}},
         Gui::Hovered, 0},
    };
    for (const ButtonCase& c : cases) {
        SCOPED_TRACE(c.what);
        Gui gui(kVirtual, {1280, 720});
        auto feed = [&](const std::vector<PointerStep>& steps) {
            for (const PointerStep& s : steps)
                gui.handleInput(mouseEvent(s.phase, s.x, s.y, s.button), nullptr);
        };
        gui.beginFrame(0.016f);
        feed(c.before);
        gui.endFrame(false);
        gui.beginFrame(0.016f);
        feed(c.frame);
        const Gui::ButtonState state = gui.testButton({100, 100, 100, 100}, Gui::Left);
        EXPECT_EQ(state.flags, c.flags);
        EXPECT_EQ(state.clicks, c.clicks);
        EXPECT_EQ(state.button, Gui::Left);
        gui.endFrame(false);
        // The next frame keeps only what lasts: hover and a held button.
        gui.beginFrame(0.016f);
        EXPECT_EQ(gui.testButton({100, 100, 100, 100}, Gui::Left).flags & (Gui::Clicked | Gui::Released), 0u);
    }
}

TEST(GuiButtonTest, HeldButtonReportsHowFarThePointerMovedAndLosingFocusLetsGo)
{
    Gui gui(kVirtual, {1280, 720});
    gui.handleInput(mouseEvent(MousePhase::Move, 110, 110), nullptr);
    gui.handleInput(mouseEvent(MousePhase::ButtonDown, 110, 110), nullptr);
    gui.handleInput(mouseEvent(MousePhase::Move, 113, 114), nullptr);
    EXPECT_FLOAT_EQ(gui.testButton({100, 100, 100, 100}, Gui::Left).moved, 5.0f);
    gui.endFrame(true);
    EXPECT_EQ(gui.testButton({100, 100, 100, 100}, Gui::Left).flags, Gui::Hovered);
    EXPECT_FALSE(gui.isButtonDown(Gui::Left));
}

// The input state hands a held button's press on every frame again, with the press's place: it
// is neither a new press nor a move, so a drag keeps its distance and the pointer stays put.
TEST(GuiButtonTest, TheHeldPressRepeatedEachFrameNeitherPressesAgainNorMovesThePointer)
{
    Gui gui(kVirtual, {1280, 720});
    const kj::InputEvent press = mouseEvent(MousePhase::ButtonDown, 110, 110, kj::MouseButton::Right);
    gui.handleInput(mouseEvent(MousePhase::Move, 110, 110), nullptr);
    gui.handleInput(press, nullptr);
    gui.endFrame(false);
    gui.handleInput(mouseEvent(MousePhase::Move, 140, 150), nullptr);
    EXPECT_TRUE(gui.handleInput(press, &press));
    EXPECT_FLOAT_EQ(gui.pointer.x, 140.0f);
    EXPECT_FLOAT_EQ(gui.pointer.y, 150.0f);
    EXPECT_FLOAT_EQ(gui.testButton({100, 100, 100, 100}, Gui::Right).moved, 50.0f);
    gui.handleInput(mouseEvent(MousePhase::ButtonUp, 140, 150, kj::MouseButton::Right), &press);
    const Gui::ButtonState released = gui.testButton({100, 100, 100, 100}, Gui::Right);
    EXPECT_EQ(released.clicks, 1) << "one press, one release";
    EXPECT_FALSE(gui.isButtonDown(Gui::Right));
}

TEST(GuiButtonTest, PointerInRectIsRelativeToTheCorner)
{
    Gui gui(kVirtual, {640, 360}); // two virtual units per pixel
    gui.handleInput(mouseEvent(MousePhase::Move, 60, 70), nullptr);
    kj::Vector2<float> at;
    ASSERT_TRUE(gui.getPointerInRect({100, 100, 50, 50}, at));
    EXPECT_EQ(at.x, 20.0f);
    EXPECT_EQ(at.y, 40.0f);
    EXPECT_FALSE(gui.getPointerInRect({0, 0, 100, 100}, at));
}

TEST(GuiInputTest, WheelAccumulatesOverTheFrameAndMovesAreNotConsumed)
{
    Gui gui(kVirtual, {1280, 720});
    EXPECT_TRUE(gui.handleInput(wheelEvent(2), nullptr));
    EXPECT_TRUE(gui.handleInput(wheelEvent(-3), nullptr));
    EXPECT_EQ(gui.wheel, -1);
    EXPECT_FALSE(gui.handleInput(mouseEvent(MousePhase::Move, 5, 5), nullptr));
    EXPECT_TRUE(gui.pointerMoved);
    gui.endFrame(false);
    EXPECT_EQ(gui.wheel, 0);
    EXPECT_FALSE(gui.pointerMoved);
}

TEST(GuiNavigationTest, PadButtonsGiveSteps)
{
    struct Case {
        GamePadButton button;
        int x, y;
    };
    const Case cases[] = {
        {GamePadButton::DirPadLeft, -1, 0}, {GamePadButton::StickLeft, -1, 0},  {GamePadButton::DirPadRight, 1, 0},
        {GamePadButton::StickRight, 1, 0},  {GamePadButton::DirPadUp, 0, -1},   {GamePadButton::StickUp, 0, -1},
        {GamePadButton::DirPadDown, 0, 1},  {GamePadButton::StickDown, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.button));
        Gui gui(kVirtual, {1280, 720});
        EXPECT_TRUE(gui.handleInput(padEvent(kj::kGamepadButtonPressed, c.button), nullptr));
        EXPECT_TRUE(gui.navigationPending);
        EXPECT_EQ(gui.navigationX, c.x);
        EXPECT_EQ(gui.navigationY, c.y);
    }
    // Other buttons and the keyboard's arrows give none.
    Gui gui(kVirtual, {1280, 720});
    EXPECT_FALSE(gui.handleInput(padEvent(kj::kGamepadButtonPressed, GamePadButton::A), nullptr));
    EXPECT_FALSE(gui.handleInput(keyEvent(kj::kKeyPressed, kj::KeyCode::Down), nullptr));
    EXPECT_FALSE(gui.navigationPending);
}

TEST(GuiNavigationTest, HeldDirectionRepeatsAfterTheDelayThenAtTheRepeatRate)
{
    // Frames of 1/16 s with the button held from frame 0: steps at 0.375 s (the first frame past
    // 0.35 s), then once 0.1 s more has passed each time, at most one per frame.
    struct Case {
        const char* what;
        float dt;
        std::vector<int> stepFrames; // frames (1 = the first beginFrame after the press)
    };
    const Case cases[] = {
        {"1/16 s frames", 1.0f / 16.0f, {6, 8, 9, 11}},
        {"long frames give one step each", 0.5f, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Gui gui(kVirtual, {1280, 720});
        const kj::InputEvent press = padEvent(kj::kGamepadButtonPressed, GamePadButton::DirPadDown);
        gui.handleInput(press, nullptr);
        ASSERT_TRUE(gui.navigationPending);
        gui.navigationPending = false; // the screen takes the press's step
        std::vector<int> steps;
        for (int frame = 1; frame <= 11; ++frame) {
            gui.beginFrame(c.dt);
            // The input state re-issues the held button every frame: not a new press.
            gui.handleInput(press, &press);
            if (gui.navigationPending) {
                steps.push_back(frame);
                EXPECT_EQ(gui.navigationY, 1);
                gui.navigationPending = false;
            }
            gui.endFrame(false);
        }
        std::vector<int> expected;
        for (int f : c.stepFrames)
            if (f <= 11)
                expected.push_back(f);
        EXPECT_EQ(steps, expected);
    }
}

TEST(GuiNavigationTest, ReleaseOrLostFocusStopsTheRepeat)
{
    for (bool byFocus : {false, true}) {
        SCOPED_TRACE(byFocus ? "focus" : "release");
        Gui gui(kVirtual, {1280, 720});
        gui.handleInput(padEvent(kj::kGamepadButtonPressed, GamePadButton::DirPadLeft), nullptr);
        gui.navigationPending = false;
        if (byFocus)
            gui.endFrame(true);
        else
            gui.handleInput(padEvent(kj::kGamepadButtonReleased, GamePadButton::DirPadLeft), nullptr);
        for (int frame = 0; frame < 10; ++frame)
            gui.beginFrame(0.1f);
        EXPECT_FALSE(gui.navigationPending);
    }
}

TEST(GuiDrawTest, LayersDrawInAscendingOrderAndNegativeMeansTheTopLayer)
{
    Gui gui(kVirtual, {1280, 720});
    gui.beginFrame(0.0f);
    gui.drawImage({0, 0, 1, 1}, "two", {}, 2);
    gui.drawImage({0, 0, 1, 1}, "zero", {}, 0);
    gui.drawImage({0, 0, 1, 1}, "top", {}, -1); // layer 2, the highest so far
    gui.drawText({0, 0, 10, 10}, "one", kj::GuiTextStyle(), kj::GuiTextAlign::Left, 1);
    gui.drawText({0, 0, 10, 10}, "", kj::GuiTextStyle(), kj::GuiTextAlign::Left, 1); // nothing to draw
    RecordingCanvas canvas;
    gui.draw(canvas, false);
    std::vector<std::string> order;
    for (const RecordingCanvas::Call& call : canvas.calls)
        order.push_back(call.name);
    EXPECT_EQ(order, (std::vector<std::string>{"zero", "one", "two", "top"}));

    // The next frame starts empty, and its top layer is 0 again: what a screen queues first (its
    // background) lies under the widgets that follow.
    gui.beginFrame(0.0f);
    RecordingCanvas empty;
    gui.draw(empty, false);
    EXPECT_TRUE(empty.calls.empty());
    gui.drawImage({0, 0, 1, 1}, "background", {}, -1);
    gui.drawImage({0, 0, 1, 1}, "widget", {}, 1);
    RecordingCanvas next;
    gui.draw(next, false);
    EXPECT_EQ(next.names(RecordingCanvas::Call::Image), (std::vector<std::string>{"background", "widget"}));
}

TEST(GuiDrawTest, TextSizeAndBordersAreScaledToPixels)
{
    Gui gui(kVirtual, {640, 360});
    gui.beginFrame(0.0f);
    kj::GuiTextStyle style;
    style.size = 48.0f;
    gui.drawText({0, 0, 200, 60}, "Hi", style, kj::GuiTextAlign::Center);
    gui.drawBorder({100, 100, 200, 100}, "Frame", {20.0f, 20.0f, {255, 255, 255, 255}});
    RecordingCanvas canvas;
    gui.draw(canvas, false);
    ASSERT_EQ(canvas.calls.size(), 10u); // the text and nine pieces
    EXPECT_FLOAT_EQ(canvas.calls[0].size, 24.0f);
    // The top left corner piece: 10 pixels at the rectangle's corner.
    EXPECT_EQ(canvas.calls[1].rect, kj::Rect2f(50, 50, 10, 10));
    EXPECT_EQ(canvas.calls[9].rect, kj::Rect2f(140, 90, 10, 10));
    // Measured text comes back in virtual units.
    EXPECT_FLOAT_EQ(gui.measureText(canvas, "Hi", style).x, 48.0f);
}

// Lines and cut texts that fit a width in virtual units, on a window of half the virtual size
// (the canvas makes a byte 10 units wide: 10 fit in 100).
TEST(GuiDrawTest, TextIsWrappedAndCutToAWidth)
{
    Gui gui({1280, 720}, {640, 360});
    RecordingCanvas canvas;
    kj::GuiTextStyle style;
    style.size = 20.0f;
    struct Case {
        const char* text;
        std::vector<std::string> lines;
        std::string fitted;
    };
    const std::vector<Case> cases = {
        {"", {}, ""},
        {"ten chars!", {"ten chars!"}, "ten chars!"},
        {"one two three four", {"one two", "three four"}, "one two..."},
        {"  spaced   out  words", {"spaced out", "words"}, "  space..."},
        {"abcdefghijklmnopqrstuvwxy z", {"abcdefghij", "klmnopqrst", "uvwxy z"}, "abcdefg..."},
        {"first\nsecond line\n", {"first", "second", "line"}, "first\ns..."},
        // Two bytes a character: no cut falls inside one.
        {"a\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", {"a\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", "\xc3\xa9\xc3\xa9"},
         "a\xc3\xa9\xc3\xa9\xc3\xa9..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> lines;
        for (const kj::String& line : kj::wrapText(gui, canvas, c.text, style, 100.0f))
            lines.push_back(line.cStr());
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(std::string(kj::fitText(gui, canvas, c.text, style, 100.0f).cStr()), c.fitted);
    }
}

TEST(GuiDrawTest, NineSliceCornersAreCappedByTheRectangle)
{
    RecordingCanvas canvas;
    kj::drawNineSlice(canvas, {0, 0, 100, 10}, 20.0f, "F", {255, 255, 255, 255});
    // k = min(49.99, 4.99, 20): the corners stop short of meeting.
    ASSERT_EQ(canvas.calls.size(), 9u);
    EXPECT_NEAR(canvas.calls[0].rect.width, 4.99f, 1e-4);
    EXPECT_NEAR(canvas.calls[3].rect.height, 0.02f, 1e-4);
    EXPECT_EQ(canvas.calls[1].source, kj::Vector4<float>(0.5f, 0.0f, 0.0f, 0.5f));
    canvas.calls.clear();
    kj::drawNineSlice(canvas, {0, 0, 100, 100}, 0.0f, "F", {255, 255, 255, 255});
    EXPECT_TRUE(canvas.calls.empty());
}

// ---- Sounds ----

// A sound mixer that plays nothing and counts the plays of each sound.
class CountingMixer : public kj::SoundMixer {
public:
    uint64_t createSound(const char*, bool) override { return ++m_next; }
    void releaseSound(uint64_t) override {}
    float getSoundLength(uint64_t) const override { return 0.1f; }
    SoundChannel* play(uint64_t sfxHandle, float volume, bool, float pitch, const kj::Vector3<float>*, bool,
                       bool) override
    {
        plays.push_back({sfxHandle, volume, pitch});
        return channelFromId(plays.size());
    }
    void setListener(const kj::SoundListener*, int32_t) override {}
    bool isPlaying(SoundChannel*) override { return true; }
    void setChannelVolume(SoundChannel*, float) override {}
    void setChannelFrequency(SoundChannel*, float) override {}
    void setChannel3DAttributes(SoundChannel*, const kj::Vector3<float>&) override {}
    void setChannelPaused(SoundChannel*, bool) override {}
    void setChannelMinMaxDistance(SoundChannel*, float, float) override {}
    void setChannelEcho(SoundChannel*, float, float, float, float) override {}
    void setChannelReverb(SoundChannel*, const kj::ReverbProperties&) override {}
    void fadeOutChannel(SoundChannel*) override {}
    void fadeOutAllChannels() override {}
    kj::ChannelEffects* findChannelEffects(SoundChannel*) override { return nullptr; }
    void setGlobalReverb(const kj::ReverbProperties&) override {}
    void setChannelEndCallback(std::function<void(SoundChannel*)>) override {}
    void update() override {}
    bool hasOutput() const override { return isHeard; }

    bool isHeard = true;
    struct Play {
        uint64_t sfxHandle;
        float volume, pitch;
    };
    std::vector<Play> plays;

private:
    uint64_t m_next = 0;
};

class GuiSoundTest : public testing::Test {
protected:
    void SetUp() override
    {
        ::clearSoundAssets();
        m_mixer = new CountingMixer();
        m_audio = std::make_unique<GameAudio>(kj::AutoPtr<kj::SoundMixer>(m_mixer), 1.0f, true);
        m_click = m_audio->loadSound("Sounds/sfx/MenuClick.wav", false);
        m_hover = m_audio->loadSound("Sounds/sfx/MenuHover.wav", false);
        ASSERT_TRUE(m_click.hasValue() && m_hover.hasValue());
    }
    void TearDown() override
    {
        m_audio.reset();
        ::clearSoundAssets();
    }
    int playsOf(const kj::Handle<Sound>& sound) const
    {
        int n = 0;
        for (const CountingMixer::Play& play : m_mixer->plays)
            n += play.sfxHandle == sound->sfxHandle;
        return n;
    }

    CountingMixer* m_mixer = nullptr;
    std::unique_ptr<GameAudio> m_audio;
    kj::Handle<Sound> m_click, m_hover;
};

TEST_F(GuiSoundTest, SoundPlaysOnceWithinItsRecentPlayWindow)
{
    Gui gui(kVirtual, {1280, 720});
    // Frames of 0.03 s: asked every frame, the click is queued at frames 0 and 4 (0.12 s after
    // the first, past the 0.1 s window) and 8.
    std::vector<int> queuedAt;
    for (int frame = 0; frame < 10; ++frame) {
        gui.beginFrame(0.03f);
        gui.playSound("MenuClick", 0.5f, 1.25f);
        gui.playSound("MenuClick");
        if (!gui.queuedSounds().isEmpty())
            queuedAt.push_back(frame);
        gui.endFrame(false);
        gui.playQueuedSounds(*m_audio);
        EXPECT_TRUE(gui.queuedSounds().isEmpty());
    }
    EXPECT_EQ(queuedAt, (std::vector<int>{0, 4, 8}));
    EXPECT_EQ(playsOf(m_click), 3);
    ASSERT_FALSE(m_mixer->plays.empty());
    EXPECT_FLOAT_EQ(m_mixer->plays[0].volume, 0.5f);
    EXPECT_FLOAT_EQ(m_mixer->plays[0].pitch, 1.25f);
}

TEST_F(GuiSoundTest, DifferentSoundsHaveWindowsOfTheirOwn)
{
    Gui gui(kVirtual, {1280, 720});
    gui.beginFrame(0.0f);
    gui.playSound("MenuClick");
    gui.playSound("MenuHover");
    gui.playSound("");
    gui.playQueuedSounds(*m_audio);
    EXPECT_EQ(playsOf(m_click), 1);
    EXPECT_EQ(playsOf(m_hover), 1);
}

TEST_F(GuiSoundTest, AFileNamePlaysTheSoundOfItsAssetName)
{
    Gui gui(kVirtual, {1280, 720});
    gui.beginFrame(0.0f);
    gui.playSound("menu/MenuClick.wav");
    gui.playQueuedSounds(*m_audio);
    EXPECT_EQ(playsOf(m_click), 1);
}

TEST_F(GuiSoundTest, UnknownSoundThrowsNamingItAfterThePlayableOnesPlayed)
{
    Gui gui(kVirtual, {1280, 720});
    gui.beginFrame(0.0f);
    gui.playSound("NoSuchSound");
    gui.playSound("MenuClick");
    try {
        gui.playQueuedSounds(*m_audio);
        FAIL() << "no exception";
    } catch (const kj::Exception& e) {
        EXPECT_NE(std::string(e.getMessage()).find("NoSuchSound"), std::string::npos) << e.getMessage();
    }
    EXPECT_EQ(playsOf(m_click), 1);
    EXPECT_TRUE(gui.queuedSounds().isEmpty()) << "a failed sound is not retried every frame";
}

// A game without a sound device reads no sound files: the GUI's sounds are then neither played
// nor reported missing.
TEST_F(GuiSoundTest, WithoutASoundDeviceNoSoundIsPlayedOrMissing)
{
    m_mixer->isHeard = false;
    Gui gui(kVirtual, {1280, 720});
    gui.beginFrame(0.0f);
    gui.playSound("NoSuchSound");
    gui.playSound("MenuClick");
    EXPECT_NO_THROW(gui.playQueuedSounds(*m_audio));
    EXPECT_TRUE(m_mixer->plays.empty());
    EXPECT_TRUE(gui.queuedSounds().isEmpty());
}

} // namespace
} // namespace kjtest
