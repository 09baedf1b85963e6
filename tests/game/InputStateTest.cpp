#include "game/InputState.h"

#include "engine/app/Shell.h"
#include "engine/core/Memory.h"
#include "game/State.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// GCC sees the empty storage of a copied kj::Maybe<InputEvent> as read uninitialised.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace {

using Action = InputConfigAction;
using Key = kj::KeyCode;
using Mouse = kj::MouseButton;
using Pad = kj::GamePadButton;
using kj::InputEvent;

InputEvent keyEvent(Key key, uint32_t phase)
{
    InputEvent e;
    e.type = kj::kInputKey;
    e.keyCode = key;
    e.keyPhase = phase;
    return e;
}

InputEvent mouseEvent(Mouse button, kj::MousePhase phase)
{
    InputEvent e;
    e.type = kj::kInputMouse;
    e.mouseButton = button;
    e.mousePhase = phase;
    return e;
}

InputEvent padEvent(Pad button, uint32_t phase)
{
    InputEvent e;
    e.type = kj::kInputGamepad;
    e.gamepadIndex = 0;
    e.button = button;
    e.gamepadPhase = phase;
    return e;
}

InputEvent resetEvent()
{
    InputEvent e;
    e.type = kj::kInputReset;
    return e;
}

// Each frame's input as the in-game state receives it.
class RecordingState : public State {
public:
    bool handleInput(const InputEvent& event, const InputEvent* previous) override
    {
        InputRecord& record = frame.emplace();
        record.event = event;
        if (previous)
            record.previous.set(*previous);
        return false;
    }
    kj::Array<InputRecord> frame;
};

void addBinding(kj::Array<InputConfigEntry>& bindings, Action action, Key key, Mouse mouse, Pad pad)
{
    InputConfigEntry entry;
    entry.action = action;
    entry.keyboard = key;
    entry.mouse = mouse;
    entry.gamePad = pad;
    bindings.append(entry);
}

// The default bindings of the configuration, with Jump also on F.
kj::Array<InputConfigEntry> testBindings()
{
    GameConfig config;
    config.ensureDefaultBindings();
    kj::Array<InputConfigEntry> bindings = config.inputConfig;
    addBinding(bindings, Action::Jump, Key::F, Mouse::Last, Pad::Last);
    return bindings;
}

// A key, mouse button or gamepad button pressed in frame 1 and released in frame 5: the state
// sees the press (previous: the default event), a re-sent press in frames 2 to 4 (previous: the
// press itself) and the release (previous: the press); the queries over each frame's records see
// a fresh press in frame 1 only, the binding held in frames 1 to 4 and the release in frame 5.
TEST(InputState, PressHoldAndReleaseOfKeysButtonsAndPads)
{
    const kj::Array<InputConfigEntry> bindings = testBindings();
    struct Case {
        const char* what;
        Action action;
        InputEvent press;
        InputEvent release;
        Pad triggered; // isActionTriggered's button, Last when the case is no gamepad
    };
    const std::vector<Case> cases = {
        {"Space for Jump", Action::Jump, keyEvent(Key::Space, kj::kKeyPressed), keyEvent(Key::Space, kj::kKeyReleased),
         Pad::Last},
        {"F, Jump's second entry", Action::Jump, keyEvent(Key::F, kj::kKeyPressed),
         keyEvent(Key::F, kj::kKeyReleased), Pad::Last},
        {"the right mouse button for UseLeftHand", Action::UseLeftHand,
         mouseEvent(Mouse::Right, kj::MousePhase::ButtonDown), mouseEvent(Mouse::Right, kj::MousePhase::ButtonUp),
         Pad::Last},
        {"the left trigger for UseLeftHand", Action::UseLeftHand, padEvent(Pad::LeftTrigger, kj::kGamepadButtonPressed),
         padEvent(Pad::LeftTrigger, kj::kGamepadButtonReleased), Pad::LeftTrigger},
    };
    // Frame by frame: the event posted, then what the queries answer.
    struct Frame {
        int posted; // 0 none, 1 press, 2 release
        bool down, held, released;
    };
    const Frame frames[] = {
        {1, true, true, false},  {0, false, true, false}, {0, false, true, false},
        {0, false, true, false}, {2, false, false, true}, {0, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InputState input(nullptr);
        RecordingState state;
        for (int i = 0; i < int(std::size(frames)); ++i) {
            SCOPED_TRACE("frame " + std::to_string(i + 1));
            const Frame& f = frames[i];
            if (f.posted)
                input.onInputEvent(f.posted == 1 ? c.press : c.release);
            state.frame.removeAll();
            input.update(state);
            ASSERT_EQ(state.frame.count(), i < 5 ? 1 : 0);
            EXPECT_EQ(InputState::isActionDown(c.action, state.frame, bindings), f.down);
            EXPECT_EQ(InputState::isActionEvent(c.action, state.frame, bindings), f.held);
            EXPECT_EQ(InputState::isActionPhaseEvent(c.action, state.frame, bindings), f.released);
            // Another action is never matched.
            EXPECT_FALSE(InputState::isActionEvent(Action::Map, state.frame, bindings));
            if (c.triggered != Pad::Last) {
                EXPECT_EQ(InputState::isActionTriggered(c.triggered, state.frame), f.down);
            }
            if (state.frame.isEmpty())
                continue;
            const InputRecord& record = state.frame[0];
            ASSERT_TRUE(record.previous.hasValue());
            const InputEvent* previous = &record.previous.value();
            EXPECT_EQ(isInputEventBoundToAction(c.action, record.event, previous, bindings), f.down);
            if (i == 0) {
                EXPECT_EQ(previous->type, kj::kInputNone) << "the default event";
            } else {
                EXPECT_EQ(previous->type, c.press.type);
                EXPECT_EQ(previous->keyPhase, c.press.keyPhase);
                EXPECT_EQ(previous->mousePhase, c.press.mousePhase);
                EXPECT_EQ(previous->gamepadPhase, c.press.gamepadPhase);
            }
        }
    }
}

// Short sequences: the events of each frame and the handler calls the state gets.
TEST(InputState, SequencesWithinAFrameAndAcrossAReset)
{
    const kj::Array<InputConfigEntry> bindings = testBindings();
    const InputEvent press = keyEvent(Key::Space, kj::kKeyPressed);
    const InputEvent release = keyEvent(Key::Space, kj::kKeyReleased);
    struct Case {
        const char* what;
        std::vector<std::vector<InputEvent>> frames;
        std::vector<int> calls;         // handler calls per frame
        std::vector<bool> releasedLast; // isActionPhaseEvent per frame
    };
    const std::vector<Case> cases = {
        {"pressed and released in one frame: the press in it, the release in the next, no re-send",
         {{press, release}, {}, {}},
         {1, 1, 0},
         {false, true, false}},
        {"two taps in one frame: each press counts, a frame apart",
         {{press, release, press, release}, {}, {}, {}},
         {1, 2, 1, 0},
         {false, true, true, false}},
        {"a reset between press and release: nothing re-sent, no release reported",
         {{press}, {resetEvent()}, {release}},
         {1, 1, 1},
         {false, false, false}},
        {"a mouse move has no record and is never re-sent",
         {{mouseEvent(Mouse::Last, kj::MousePhase::Move)}, {}},
         {1, 0},
         {false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InputState input(nullptr);
        RecordingState state;
        for (size_t i = 0; i < c.frames.size(); ++i) {
            for (const InputEvent& e : c.frames[i])
                input.onInputEvent(e);
            state.frame.removeAll();
            input.update(state);
            EXPECT_EQ(state.frame.count(), c.calls[i]) << "frame " << i + 1;
            EXPECT_EQ(InputState::isActionPhaseEvent(Action::Jump, state.frame, bindings), c.releasedLast[i])
                << "frame " << i + 1;
            // Every press is a fresh one, whatever came before it in the frame.
            int presses = 0;
            for (const InputEvent& e : c.frames[i])
                presses += e.type == kj::kInputKey && e.keyPhase == kj::kKeyPressed;
            if (presses > 0) {
                EXPECT_TRUE(InputState::isActionDown(Action::Jump, state.frame, bindings)) << "frame " << i + 1;
            }
        }
    }
}

bool g_flag = false;
bool* testFlag()
{
    return &g_flag;
}

// The gamepad-in-use flag: keys and mouse events clear it (a plain move resting at the window's
// centre does not), gamepad events other than stick moves set it, a stick held beyond the dead
// zone sets it at every update; with no HUD it is neither read nor written.
TEST(InputState, GamepadInUseFlag)
{
    ShellState& s = shell();
    const int32_t savedSize[2] = {s.clientSize[0], s.clientSize[1]};
    s.clientSize[0] = 641;
    s.clientSize[1] = 361;
    InputEvent atCentre = mouseEvent(Mouse::Last, kj::MousePhase::Move);
    atCentre.position = {320, 180};
    InputEvent offCentre = atCentre;
    offCentre.position.x = 321;
    InputEvent movingAtCentre = atCentre;
    movingAtCentre.motion = {1, 0};
    InputEvent stick;
    stick.type = kj::kInputGamepad;
    stick.gamepadPhase = kj::kGamepadStickMoved;
    stick.stick = kj::GamePadStick::Left;
    stick.stickValue = {1, 0};
    struct Case {
        const char* what;
        InputEvent event;
        bool before, after;
    };
    const std::vector<Case> cases = {
        {"a key clears it", keyEvent(Key::A, kj::kKeyPressed), true, false},
        {"a move resting at the centre leaves it set", atCentre, true, true},
        {"the same move one pixel away clears it", offCentre, true, false},
        {"a move with motion at the centre clears it", movingAtCentre, true, false},
        {"a mouse button clears it", mouseEvent(Mouse::Left, kj::MousePhase::ButtonDown), true, false},
        {"a pad button sets it", padEvent(Pad::A, kj::kGamepadButtonPressed), false, true},
        {"a stick event by itself does not", stick, false, false},
        {"a reset leaves it alone", resetEvent(), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InputState input(&testFlag);
        g_flag = c.before;
        input.onInputEvent(c.event);
        EXPECT_EQ(g_flag, c.after);
        EXPECT_EQ(input.isGamepadInUse(), c.after);
    }
    // No HUD: nothing to read or write.
    InputState noHud([]() -> bool* { return nullptr; });
    noHud.onInputEvent(padEvent(Pad::A, kj::kGamepadButtonPressed));
    EXPECT_FALSE(noHud.isGamepadInUse());

    // A connected pad's stick beyond the dead zone sets it in every update.
    kj::InputDeviceState& devices = kj::inputDeviceState();
    const kj::Array<kj::GamepadState> savedPads = devices.gamepads;
    devices.gamepads.clear();
    devices.gamepads.append(kj::GamepadState()); // not connected: never looked at
    devices.gamepads[0].sticks[0] = {1, 1};
    kj::GamepadState pad;
    pad.connected = true;
    pad.sticks[1] = {0, -0.625f};
    devices.gamepads.append(pad);
    InputState input(&testFlag);
    RecordingState state;
    for (int frame = 0; frame < 3; ++frame) {
        g_flag = false;
        input.update(state);
        EXPECT_TRUE(g_flag) << "frame " << frame;
    }
    EXPECT_EQ(InputState::getStick(0).x, 0.0f);
    EXPECT_FLOAT_EQ(InputState::getStick(1).y, -0.5f);
    devices.gamepads[1].sticks[1] = {0.25f, -0.2f};
    g_flag = false;
    input.update(state);
    EXPECT_FALSE(g_flag) << "inside the dead zone";
    devices.gamepads = savedPads;
    s.clientSize[0] = savedSize[0];
    s.clientSize[1] = savedSize[1];
    EXPECT_EQ(InputState::getStick(0), kj::Point2f{}) << "no pad connected";
}

TEST(InputState, StickDeadZone)
{
    const std::vector<std::pair<float, float>> cases = {
        {0.0f, 0.0f},  {0.25f, 0.0f},  {-0.25f, 0.0f}, {0.625f, 0.5f},
        {-0.625f, -0.5f}, {1.0f, 1.0f}, {-1.3f, -1.0f}, {2.0f, 1.0f},
    };
    for (const auto& [in, out] : cases) {
        const kj::Point2f got = applyStickDeadZone({in, -in});
        EXPECT_FLOAT_EQ(got.x, out) << in;
        EXPECT_FLOAT_EQ(got.y, -out) << in;
    }
}

class CountingState : public State {
public:
    bool handleInput(const InputEvent&, const InputEvent* previous) override
    {
        ++calls;
        withPrevious += previous != nullptr;
        return false;
    }
    int calls = 0;
    int withPrevious = 0;
};

// Once the queue has held a frame's events, later frames with as many events, held keys, mouse
// buttons and pad buttons re-sent among them, allocate nothing.
TEST(InputState, SteadyStateAllocatesNothing)
{
    if (!kj::allocationCountingAvailable())
        GTEST_SKIP() << "the engine's allocator does not count here";
    InputState input(nullptr);
    CountingState state;
    auto frame = [&](int n) {
        for (int i = 0; i < 8; ++i)
            input.onInputEvent(keyEvent(Key(int(Key::A) + (n + i) % 26), (n + i) % 2 ? kj::kKeyReleased : kj::kKeyPressed));
        input.onInputEvent(mouseEvent(Mouse::Left, n % 2 ? kj::MousePhase::ButtonUp : kj::MousePhase::ButtonDown));
        input.onInputEvent(padEvent(Pad::B, n % 2 ? kj::kGamepadButtonReleased : kj::kGamepadButtonPressed));
        input.onInputEvent(mouseEvent(Mouse::Last, kj::MousePhase::Move));
        input.update(state);
    };
    input.onInputEvent(keyEvent(Key::Space, kj::kKeyPressed)); // held throughout
    // The first frames size the queues: releases of a frame's own presses wait for the next one.
    for (int n = 0; n < 4; ++n)
        frame(n);
    const int before = state.calls;
    kj::AllocationCounter counter;
    for (int n = 4; n < 204; ++n)
        frame(n);
    EXPECT_EQ(counter.count(), 0u);
    EXPECT_GT(state.calls - before, 200 * 12) << "the held inputs were re-sent";
}

} // namespace
