// Events applied to the device state, and the end of an input frame.
#include "engine/app/InputEvent.h"

#include "support/CaptureSupport.h"

#include <gtest/gtest.h>

namespace {

// The device state is one global object, so it is put back before each test. A mouse position of
// (-1, -1) means that no pointer position is known, which is what makes the next move carry no
// motion.
class InputDeviceStateTest : public testing::Test {
protected:
    void SetUp() override
    {
        kj::initInputDeviceState();
        state().mousePosition = {-1, -1};
        for (bool& b : state().mouseButtons)
            b = false;
    }
    kj::InputDeviceState& state() { return kj::inputDeviceState(); }

    // Fills in the fields that a mouse event needs and leaves the rest at their defaults. An
    // omitted position is {}, which lets a test see whether the stored position replaces it.
    static kj::InputEvent mouse(kj::MousePhase phase, kj::Point2i position = {})
    {
        kj::InputEvent e;
        e.type = kj::kInputMouse;
        e.mousePhase = phase;
        e.position = position;
        return e;
    }
    // The phase is a plain number, so a test can also pass one that does not exist, such as 8.
    static kj::InputEvent touch(uint32_t phase, int32_t finger, kj::Point2i position = {})
    {
        kj::InputEvent e;
        e.type = kj::kInputTouch;
        e.touchPhase = phase;
        e.fingerId = finger;
        e.position = position;
        return e;
    }
};

TEST_F(InputDeviceStateTest, StartUpGivesFourResetPadsAndRoomForEightTouches)
{
    EXPECT_EQ(state().gamepads.count(), 4);
    EXPECT_GE(state().touches.capacity(), 8);
    for (bool key : state().keys)
        EXPECT_FALSE(key);
}

TEST_F(InputDeviceStateTest, TheFirstMoveCarriesNoMotionAndLaterOnesTheDifference)
{
    // Applying an event also writes back into it: the motion is worked out from the stored
    // position before that is replaced. The second move gives 13 - 10 = 3 and 16 - 20 = -4.
    kj::InputEvent first = mouse(kj::MousePhase::Move, {10, 20});
    first.applyToDeviceState();
    EXPECT_EQ(first.motion, (kj::Point2i{0, 0}));
    kj::InputEvent second = mouse(kj::MousePhase::Move, {13, 16});
    second.applyToDeviceState();
    EXPECT_EQ(second.motion, (kj::Point2i{3, -4}));

    // Leaving stores (-1, -1) again, so coming back at (50, 50) counts as a first move and not as
    // a jump across the window.
    kj::InputEvent leave = mouse(kj::MousePhase::Leave, {-1, -1});
    leave.applyToDeviceState();
    kj::InputEvent afterLeave = mouse(kj::MousePhase::Move, {50, 50});
    afterLeave.applyToDeviceState();
    EXPECT_EQ(afterLeave.motion, (kj::Point2i{0, 0}));
}

TEST_F(InputDeviceStateTest, ButtonsAndWheelTakeTheStoredPositionAndTheWheelLastsOneFrame)
{
    mouse(kj::MousePhase::Move, {7, 8}).applyToDeviceState();
    // No position is given here. Applying the event fills in (7, 8) from the last move, and the
    // wheel event below gets the same treatment.
    kj::InputEvent down = mouse(kj::MousePhase::ButtonDown);
    down.mouseButton = kj::MouseButton::Right;
    down.applyToDeviceState();
    EXPECT_TRUE(state().mouseButtons[int(kj::MouseButton::Right)]);
    EXPECT_EQ(down.position, (kj::Point2i{7, 8}));

    kj::InputEvent wheel = mouse(kj::MousePhase::Wheel);
    wheel.wheel = -2;
    wheel.applyToDeviceState();
    EXPECT_EQ(state().wheel, -2);
    EXPECT_EQ(wheel.position, (kj::Point2i{7, 8}));
    // The wheel value describes one frame's turning, so the end of the frame sets it back to 0.
    kj::endInputFrame();
    EXPECT_EQ(state().wheel, 0);
}

// A reset clears the key table and leaves the mouse buttons as they were, so a button held at that
// moment still reads as down.
TEST_F(InputDeviceStateTest, AResetReleasesEveryKeyButKeepsTheMouseButtons)
{
    kj::InputEvent key;
    key.type = kj::kInputKey;
    key.keyPhase = kj::kKeyPressed;
    key.keyCode = kj::KeyCode::W;
    key.applyToDeviceState();
    kj::InputEvent down = mouse(kj::MousePhase::ButtonDown);
    down.mouseButton = kj::MouseButton::Left;
    down.applyToDeviceState();
    ASSERT_TRUE(state().keys[int(kj::KeyCode::W)]);

    kj::InputEvent reset;
    reset.type = kj::kInputReset;
    reset.applyToDeviceState();
    EXPECT_FALSE(state().keys[int(kj::KeyCode::W)]);
    EXPECT_TRUE(state().mouseButtons[int(kj::MouseButton::Left)]);
}

TEST_F(InputDeviceStateTest, ATouchThatBeginsAndEndsInOneFrameIsSeenThenGone)
{
    touch(kj::kTouchBegan, 5, {1, 1}).applyToDeviceState();
    touch(kj::kTouchBegan, 6, {9, 9}).applyToDeviceState();
    kj::InputEvent moved = touch(kj::kTouchMoved, 5, {4, 5});
    moved.applyToDeviceState();
    EXPECT_EQ(moved.motion, (kj::Point2i{3, 4}));
    // The end event carries no position and takes the finger's last one. The touch stays in the
    // list, marked as ended, so that code running in this frame can still see it.
    kj::InputEvent ended = touch(kj::kTouchEnded, 5);
    ended.applyToDeviceState();
    EXPECT_EQ(ended.position, (kj::Point2i{4, 5}));
    ASSERT_EQ(state().touches.count(), 2);
    EXPECT_EQ(state().touches[0].touchPhase, kj::kTouchEnded);

    // The end of the frame removes finger 5, which brings finger 6 to the front, and turns finger
    // 6 from began into stationary.
    kj::endInputFrame();
    ASSERT_EQ(state().touches.count(), 1);
    EXPECT_EQ(state().touches[0].fingerId, 6);
    EXPECT_EQ(state().touches[0].touchPhase, kj::kTouchStationary);
}

TEST_F(InputDeviceStateTest, PadEventsSetTheirPadsRecord)
{
    // One event object is reused for four steps. Its phase decides which of the other fields are
    // read, so values left from an earlier step do no harm.
    kj::InputEvent e;
    e.type = kj::kInputGamepad;
    e.gamepadIndex = 2;
    e.gamepadPhase = kj::kGamepadConnected;
    e.applyToDeviceState();
    e.gamepadPhase = kj::kGamepadButtonPressed;
    e.button = kj::GamePadButton::Y;
    e.applyToDeviceState();
    e.gamepadPhase = kj::kGamepadAxisMoved;
    e.axis = kj::GamePadAxis::RightTrigger;
    e.axisValue = 0.5f;
    e.applyToDeviceState();
    e.gamepadPhase = kj::kGamepadStickMoved;
    e.stick = kj::GamePadStick::Right;
    e.stickValue = {0.25f, -1.0f};
    e.applyToDeviceState();
    const kj::GamepadState& pad = state().gamepads[2];
    EXPECT_TRUE(pad.connected);
    EXPECT_TRUE(pad.buttons[int(kj::GamePadButton::Y)]);
    // Index 1 is the right trigger among the axes and the right stick among the sticks.
    EXPECT_EQ(pad.axes[1], 0.5f);
    EXPECT_EQ(pad.sticks[1], (kj::Point2f{0.25f, -1.0f}));
    EXPECT_FALSE(state().gamepads[0].connected);
}

TEST_F(InputDeviceStateTest, InvalidValuesAreLoggedAndChangeNothing)
{
    struct Case {
        kj::InputEvent event;
        const char* message;
    };
    kj::InputEvent badType;
    badType.type = 9;
    kj::InputEvent badMouse = mouse(kj::MousePhase(17));
    kj::InputEvent badTouch = touch(8, 1);
    kj::InputEvent badPad;
    badPad.type = kj::kInputGamepad;
    badPad.gamepadIndex = 0;
    badPad.gamepadPhase = 11;
    // This event is well formed, but it names a finger that has not begun a touch.
    kj::InputEvent missingFinger = touch(kj::kTouchMoved, 42, {3, 3});
    const Case cases[] = {
        {badType, "invalid input event type: 9"},
        {badMouse, "invalid mouse phase: 17"},
        {badTouch, "invalid touch phase: 8"},
        {badPad, "invalid gamepad phase: 11"},
        {missingFinger, "touch not found: fingerId=42"},
    };
    // Gives the state one live touch. The bad touch event names the same finger, so a wrongly
    // applied phase would show in the checks after the loop.
    touch(kj::kTouchBegan, 1, {2, 2}).applyToDeviceState();
    for (const Case& c : cases) {
        // The cases are const and applying an event may write into it, so a copy is used. The
        // whole captured text is compared, which also rules out further output and a trailing
        // newline.
        kj::InputEvent event = c.event;
        kjtest::StderrCapture capture;
        event.applyToDeviceState();
        EXPECT_EQ(capture.take(), c.message);
    }
    ASSERT_EQ(state().touches.count(), 1);
    EXPECT_EQ(state().touches[0].position, (kj::Point2i{2, 2}));
    EXPECT_EQ(state().mousePosition, (kj::Point2i{-1, -1}));
}

TEST_F(InputDeviceStateTest, CodesOutsideTheTablesAreIgnored)
{
    kj::InputEvent key;
    key.type = kj::kInputKey;
    key.keyPhase = kj::kKeyPressed;
    // The three events go past their tables in different ways: key 4000 is beyond the end, pad 7
    // is beyond the four pads, and button -3 is below the start.
    key.keyCode = kj::KeyCode(4000);
    key.applyToDeviceState();
    kj::InputEvent pad;
    pad.type = kj::kInputGamepad;
    pad.gamepadIndex = 7;
    pad.gamepadPhase = kj::kGamepadConnected;
    pad.applyToDeviceState();
    kj::InputEvent button = mouse(kj::MousePhase::ButtonDown);
    button.mouseButton = kj::MouseButton(-3);
    button.applyToDeviceState();
    for (bool k : state().keys)
        EXPECT_FALSE(k);
}

} // namespace
