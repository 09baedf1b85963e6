// The gamepad poller against SDL's virtual joysticks: connection and retry schedule, buttons,
// sticks with Y up and their direction buttons, triggers as buttons, and focus.
#include "engine/app/Gamepads.h"

#include "engine/app/GameLoop.h"
#include "engine/app/Shell.h"
#include "engine/core/AutoPtr.h"
#include "engine/core/Memory.h"
#include "engine/io/Log.h"
#include "support/CaptureSupport.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One virtual game controller, detached at the end.
class VirtualPad {
public:
    // Attaches the device, opens it and moves both triggers to rest. A raw axis value of 0 is the
    // middle of the range, which a trigger would report as half pulled, so 0 has to be sent as raw
    // -32768.
    VirtualPad()
    {
        SDL_VirtualJoystickDesc desc;
        SDL_zero(desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "test pad";
        int device = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(device, 0) << SDL_GetError();
        m_joystick = SDL_JoystickOpen(device);
        EXPECT_NE(m_joystick, nullptr) << SDL_GetError();
        trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0);
        trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0);
    }
    ~VirtualPad()
    {
        // The instance id has to be read while the joystick is still open. The loop then looks the
        // device up by that id, because device indices shift as other joysticks come and go.
        SDL_JoystickID id = SDL_JoystickInstanceID(m_joystick);
        SDL_JoystickClose(m_joystick);
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id)
                SDL_JoystickDetachVirtual(i);
    }
    // SDL stores the value and hands it out at its next joystick update, so a change made here
    // shows up in a later poll, not at once.
    void button(SDL_GameControllerButton b, bool down) { SDL_JoystickSetVirtualButton(m_joystick, b, down ? 1 : 0); }
    void axis(SDL_GameControllerAxis a, int16_t value) { SDL_JoystickSetVirtualAxis(m_joystick, a, value); }
    // SDL maps a virtual trigger's full axis range onto the controller's 0..32767.
    void trigger(SDL_GameControllerAxis a, int32_t value) { axis(a, int16_t(value * 2 - 32768)); }

private:
    SDL_Joystick* m_joystick = nullptr;
};

// Starts SDL's controller subsystem for one test and shuts it down again. The event queue is
// global, so it is emptied on both sides of the test. Pads are locals of the test bodies and are
// therefore detached before TearDown runs.
class GamepadsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        kj::clearEvents();
    }
    void TearDown() override
    {
        kj::clearEvents();
        platform::shutdownGamepads();
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
    // The queued events, one text each.
    static std::vector<std::string> taken()
    {
        std::vector<std::string> out;
        // The loop ends when the queue hands back an empty pointer. The AutoPtr owns the event for
        // one pass, and the queue must hold input events here, since the cast result is read
        // directly.
        while (kj::AutoPtr<kj::Event> e = kj::takeEvent()) {
            auto* input = dynamic_cast<kj::InputEvent*>(e.get());
            std::string pad = "pad" + std::to_string(input->gamepadIndex) + " ";
            char value[64];
            // Floats are written with four decimals, so tests compare whole strings. An unexpected
            // phase becomes "?" and breaks the comparison instead of vanishing.
            switch (input->gamepadPhase) {
            case kj::kGamepadConnected: out.push_back(pad + "connected"); break;
            case kj::kGamepadDisconnected: out.push_back(pad + "disconnected"); break;
            case kj::kGamepadStickMoved:
                std::snprintf(value, sizeof(value), "stick %d %.4f %.4f", int(input->stick), input->stickValue.x,
                              input->stickValue.y);
                out.push_back(pad + value);
                break;
            case kj::kGamepadButtonPressed:
            case kj::kGamepadButtonReleased:
                out.push_back(pad + (input->gamepadPhase == kj::kGamepadButtonPressed ? "press " : "release ") +
                              std::to_string(int(input->button)));
                break;
            case kj::kGamepadAxisMoved:
                std::snprintf(value, sizeof(value), "axis %d %.4f", int(input->axis), input->axisValue);
                out.push_back(pad + value);
                break;
            default: out.push_back(pad + "?"); break;
            }
        }
        return out;
    }
    // A new fixture object is built for each test, so connection states and retry counts start
    // afresh.
    kj::GamepadPoller poller;
};

using Strings = std::vector<std::string>;
constexpr int kA = int(kj::GamePadButton::A);

// The first poll finds nothing and starts the waits. Slot 0 is due at poll 1 + 250 + 0 = 251, slot
// 1 at 252 and slot 2 at 253, so the pads turn up one poll apart although all three are plugged in
// by then.
TEST_F(GamepadsTest, AnAbsentPadIsAskedAgainAfter250PlusItsIndexPolls)
{
    kjtest::StderrCapture log;
    poller.poll(true); // no pads: every slot waits
    VirtualPad first;
    VirtualPad second;
    VirtualPad third;
    // Slots 0, 1 and 2 are asked again at polls 251, 252 and 253.
    for (int poll = 2; poll <= 250; ++poll)
        poller.poll(true);
    EXPECT_TRUE(taken().empty());
    poller.poll(true);
    EXPECT_EQ(taken(), Strings{"pad0 connected"});
    poller.poll(true);
    EXPECT_EQ(taken(), Strings{"pad1 connected"});
    poller.poll(true);
    EXPECT_EQ(taken(), Strings{"pad2 connected"});
    EXPECT_NE(log.take().find("Gamepad #2 connected!\n"), std::string::npos);
}

TEST_F(GamepadsTest, UnpluggingIsReportedOnTheNextPollOfThatPad)
{
    kjtest::StderrCapture log;
    {
        // The pad exists before the first poll, so it connects at once without a retry wait.
        // Leaving the inner scope detaches it.
        VirtualPad pad;
        poller.poll(true);
        EXPECT_EQ(taken(), Strings{"pad0 connected"});
    }
    poller.poll(true);
    EXPECT_EQ(taken(), Strings{"pad0 disconnected"});
    EXPECT_NE(log.take().find("Gamepad #0 disconnected!\n"), std::string::npos);
}

TEST_F(GamepadsTest, ButtonsAreReportedOncePerChangeAndAnUnchangedPadPostsNothing)
{
    VirtualPad pad;
    poller.poll(true);
    // Drops the connection event so that the later comparisons see button events alone.
    taken();
    pad.button(SDL_CONTROLLER_BUTTON_A, true);
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    poller.poll(true);
    // The events come in the poller's own order, not in the order of the presses: the direction
    // pad is reported before A although A was set first.
    EXPECT_EQ(taken(), (Strings{"pad0 press " + std::to_string(int(kj::GamePadButton::DirPadUp)),
                                "pad0 press " + std::to_string(kA)}));
    poller.poll(true);
    EXPECT_TRUE(taken().empty());
    pad.button(SDL_CONTROLLER_BUTTON_A, false);
    poller.poll(true);
    EXPECT_EQ(taken(), Strings{"pad0 release " + std::to_string(kA)});
}

TEST_F(GamepadsTest, TheLeftStickPointsUpAndItsDirectionsArePressedOnceBeyondHalfWay)
{
    VirtualPad pad;
    poller.poll(true);
    taken();
    const std::string left = std::to_string(int(kj::GamePadButton::StickLeft));
    const std::string up = std::to_string(int(kj::GamePadButton::StickUp));
    // The full negative range gives -1 on X, while Y changes sign: SDL counts downwards as
    // positive and the event counts upwards as positive.
    pad.axis(SDL_CONTROLLER_AXIS_LEFTX, -32768);
    pad.axis(SDL_CONTROLLER_AXIS_LEFTY, -32768); // SDL: up
    poller.poll(true);
    EXPECT_EQ(taken(), (Strings{"pad0 stick 0 -1.0000 1.0000", "pad0 press " + left, "pad0 press " + up}));
    // 30000 / 32767 rounds to 0.9156, while a divisor of 32768 would print 0.9155. The stick is
    // still beyond half way, so the move is reported without a second press.
    pad.axis(SDL_CONTROLLER_AXIS_LEFTX, -30000);
    poller.poll(true);
    EXPECT_EQ(taken(), Strings{"pad0 stick 0 -0.9156 1.0000"});
    pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
    pad.axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
    poller.poll(true);
    // A negated floating-point zero would print as "-0.0000", so the flipped Y has to come out as
    // plain zero.
    EXPECT_EQ(taken(), (Strings{"pad0 stick 0 0.0000 0.0000", "pad0 release " + left, "pad0 release " + up}));
    // The right stick has no direction buttons.
    pad.axis(SDL_CONTROLLER_AXIS_RIGHTX, 32767);
    poller.poll(true);
    EXPECT_EQ(taken(), Strings{"pad0 stick 1 1.0000 0.0000"});
}

TEST_F(GamepadsTest, ATriggerFrom30Of255IsPressed)
{
    VirtualPad pad;
    poller.poll(true);
    taken();
    const std::string trigger = std::to_string(int(kj::GamePadButton::LeftTrigger));
    // SDL's 0..32767 becomes 0..255: 3789 gives 29, 3919 gives 30.
    pad.trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 3790);
    // 29 / 255 prints as 0.1137. The axis has moved and is reported, but the value is one short of
    // the 30 that counts as a press.
    poller.poll(true);
    EXPECT_EQ(taken(), Strings{"pad0 axis 0 0.1137"});
    pad.trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 3920);
    poller.poll(true);
    // 30 / 255 prints as 0.1176 and reaches the threshold. The axis event comes before the button
    // event, on the press as on the release.
    EXPECT_EQ(taken(), (Strings{"pad0 axis 0 0.1176", "pad0 press " + trigger}));
    pad.trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0);
    poller.poll(true);
    EXPECT_EQ(taken(), (Strings{"pad0 axis 0 0.0000", "pad0 release " + trigger}));
}

TEST_F(GamepadsTest, InTheBackgroundNothingIsReadAndTheFirstPollAfterReportsAgainstTheOldState)
{
    VirtualPad pad;
    poller.poll(true);
    taken();
    pad.button(SDL_CONTROLLER_BUTTON_B, true);
    poller.poll(false);
    pad.button(SDL_CONTROLLER_BUTTON_X, true);
    poller.poll(false);
    EXPECT_TRUE(taken().empty());
    // B went down before the first background poll and X between the two. Both appear now, because
    // the comparison is with the state last read while in focus.
    poller.poll(true);
    EXPECT_EQ(taken(), (Strings{"pad0 press " + std::to_string(int(kj::GamePadButton::B)),
                                "pad0 press " + std::to_string(int(kj::GamePadButton::X))}));
}

} // namespace

namespace {

// The device state keeps its four pad records throughout; losing focus makes the accessor return
// an empty list instead. The focus flag belongs to the global shell state and is left false for
// the tests that follow.
TEST(GamepadStates, ThePadsAreSeenOnlyWhileTheWindowHasFocus)
{
    kj::initInputDeviceState();
    shell().focused = false;
    EXPECT_EQ(getGamepadStates().count(), 0);
    shell().focused = true;
    EXPECT_EQ(getGamepadStates().count(), 4);
    shell().focused = false;
}

} // namespace
