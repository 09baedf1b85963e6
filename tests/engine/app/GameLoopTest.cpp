// The event queue and the variable-time-step game loop, on a clock the test sets.
#include "engine/app/GameLoop.h"
#include "engine/core/Clock.h"
#include "support/ThreadSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <vector>

#include <unistd.h>

namespace {

double g_now = 0;
double testClock()
{
    return g_now;
}

// The waits the loop asks for; each one moves the test clock on by what it slept.
std::vector<double> g_sleeps;
void testSleep(double seconds)
{
    g_sleeps.push_back(seconds);
    g_now += seconds;
}

// Records what the loop hands it; posts from inside a handler when asked.
class RecordingApplication : public kj::Application {
public:
    bool isVSyncEnabled() override { return false; }
    int32_t getTargetFrameRate() override { return rate; }
    void getDisplayMode(int32_t&, int32_t&, int32_t&, int32_t&) override {}
    void onInputEvent(const kj::InputEvent& event) override
    {
        keys.push_back(int32_t(event.keyCode));
        if (postFromHandler && event.keyCode == kj::KeyCode::A)
            kj::postKeyEvent(kj::kKeyPressed, kj::KeyCode::B, 0);
    }
    void update(float step) override
    {
        steps.push_back(step);
        keysAtUpdate.push_back(int32_t(keys.size()));
    }
    void render(float) override {}
    void onResize(int32_t, int32_t) override {}
    void onFocusChanged(bool) override {}
    void setSuspended(bool) override {}
    void onReserved() override {}

    int32_t rate = 60;
    bool postFromHandler = false;
    std::vector<int32_t> keys;
    std::vector<float> steps;
    std::vector<int32_t> keysAtUpdate;
};

class GameLoopTest : public testing::Test {
protected:
    void SetUp() override
    {
        kj::clearEvents();
        kj::initInputDeviceState();
        g_now = 100.0;
        auto* variable = new kj::GameLoopVariableTimeStep;
        variable->clock = testClock;
        loop.reset(variable);
    }
    void TearDown() override { kj::clearEvents(); }

    bool tick()
    {
        float interpolation = -1;
        bool ran = loop->tick(app, &interpolation);
        if (ran) {
            EXPECT_EQ(interpolation, 0.0f);
        }
        return ran;
    }

    kj::AutoPtr<kj::GameLoop> loop;
    RecordingApplication app;
};

TEST_F(GameLoopTest, TheFirstTickRunsAtOnceWithAStepOfOneInterval)
{
    EXPECT_TRUE(tick());
    ASSERT_EQ(app.steps.size(), 1u);
    EXPECT_FLOAT_EQ(app.steps[0], 1.0f / 60.0f);
}

TEST_F(GameLoopTest, StepsAreCappedAtAThirtiethOfASecondAndNoFrameRunsBeforeAnInterval)
{
    ASSERT_TRUE(tick());
    struct Case {
        double advance;
        bool runs;
        float step;
    };
    const Case cases[] = {
        {0.2, true, 1.0f / 30.0f},    // a stall: the lost time is dropped
        {0.001, false, 0},            // too soon
        {0.02, true, 0.021f},         // late by less than the cap: the step covers it
        {0.05, true, 1.0f / 30.0f},
    };
    for (const Case& c : cases) {
        g_now += c.advance;
        size_t before = app.steps.size();
        EXPECT_EQ(tick(), c.runs) << c.advance;
        if (c.runs) {
            ASSERT_EQ(app.steps.size(), before + 1);
            EXPECT_NEAR(app.steps.back(), c.step, 1e-5f) << c.advance;
        } else {
            EXPECT_EQ(app.steps.size(), before);
        }
    }
}

TEST_F(GameLoopTest, AFrameNotDueSleepsThroughAllButTheSpinTime)
{
    auto& variable = static_cast<kj::GameLoopVariableTimeStep&>(*loop);
    variable.sleep = testSleep;
    g_sleeps.clear();
    ASSERT_TRUE(tick());
    const double interval = double(1.0f / 60.0f);
    struct Case {
        double advance; // since the last frame, before the tick
        bool runs;
        double slept;   // 0: no sleep asked
    };
    const Case cases[] = {
        {0.0, false, interval - 0.002},    // just after a frame: most of the interval is slept
        {0.010, false, interval - 0.012},  // what is left of it, less the spin time
        {0.0155, false, 0},                // within the spin time: no sleep, the tick spins
        {0.02, true, 0},                   // due: the frame runs without sleeping
    };
    for (const Case& c : cases) {
        g_now = variable.lastTime + c.advance;
        g_sleeps.clear();
        size_t before = app.steps.size();
        EXPECT_EQ(tick(), c.runs) << c.advance;
        EXPECT_EQ(app.steps.size(), before + (c.runs ? 1 : 0)) << c.advance;
        if (c.slept > 0) {
            ASSERT_EQ(g_sleeps.size(), 1u) << c.advance;
            EXPECT_NEAR(g_sleeps[0], c.slept, 1e-9) << c.advance;
        } else {
            EXPECT_TRUE(g_sleeps.empty()) << c.advance;
        }
    }
    // Slept to within the spin time of the frame, the next ticks run it on time.
    g_now = variable.lastTime;
    while (!tick())
        g_now += 0.0001;
    EXPECT_NEAR(app.steps.back(), interval, 1e-4);
}

TEST_F(GameLoopTest, ATickThatRunsNoFrameLeavesTheEventsQueued)
{
    ASSERT_TRUE(tick());
    kj::postKeyEvent(kj::kKeyPressed, kj::KeyCode::A, 0);
    g_now += 0.001;
    EXPECT_FALSE(tick());
    EXPECT_EQ(kj::queuedEventCount(), 1);
    EXPECT_TRUE(app.keys.empty());
}

TEST_F(GameLoopTest, FiveHundredEventsAcrossFramesAreDeliveredInOrderBeforeTheUpdate)
{
    ASSERT_TRUE(tick());
    std::vector<int32_t> posted;
    for (int32_t frame = 0; frame < 3; ++frame) {
        for (int32_t i = 0; i < 500; ++i) {
            // Letters and digits in turn: the order shows in the codes.
            kj::KeyCode key = kj::KeyCode(65 + (frame * 500 + i) % 26);
            kj::postKeyEvent(i % 2 ? kj::kKeyReleased : kj::kKeyPressed, key, 0);
            posted.push_back(int32_t(key));
        }
        g_now += 0.02;
        ASSERT_TRUE(tick());
        EXPECT_EQ(app.keysAtUpdate.back(), int32_t(posted.size())) << "every event of the frame before its update";
        EXPECT_EQ(kj::queuedEventCount(), 0);
    }
    EXPECT_EQ(app.keys, posted);
}

TEST_F(GameLoopTest, AnEventPostedByAHandlerIsDeliveredInTheSameFrame)
{
    app.postFromHandler = true;
    kj::postKeyEvent(kj::kKeyPressed, kj::KeyCode::A, 0);
    ASSERT_TRUE(tick());
    EXPECT_EQ(app.keys, (std::vector<int32_t>{int32_t(kj::KeyCode::A), int32_t(kj::KeyCode::B)}));
}

// At 30 frames a second or fewer the interval is not below the cap: a frame still runs once an
// interval has passed, with the capped step.
TEST_F(GameLoopTest, ARateOfThirtyOrFewerRunsAFrameEachIntervalWithTheCappedStep)
{
    for (const int32_t rate : {30, 24, 10}) {
        SetUp();
        app.rate = rate;
        app.steps.clear();
        const double interval = double(1.0f / float(rate));
        EXPECT_TRUE(tick()) << rate;
        g_now += interval * 0.5;
        EXPECT_FALSE(tick()) << rate;
        g_now += interval * 0.5;
        EXPECT_TRUE(tick()) << rate;
        g_now += interval * 3.0;
        EXPECT_TRUE(tick()) << rate << ": a stall";
        ASSERT_EQ(app.steps.size(), 3u) << rate;
        for (const float step : app.steps)
            EXPECT_FLOAT_EQ(step, 1.0f / 30.0f) << rate;
    }
}

TEST_F(GameLoopTest, ATargetRateOfZeroStillRunsFramesAtSixty)
{
    app.rate = 0;
    ASSERT_TRUE(tick());
    g_now += 0.01;
    EXPECT_FALSE(tick());
    g_now += 0.01;
    EXPECT_TRUE(tick());
}

TEST_F(GameLoopTest, PostingStampsTheEventInMicroseconds)
{
    kj::InputEvent event;
    event.type = kj::kInputKey;
    event.timestamp = 12345678901234u;
    kj::postEvent(event);
    EXPECT_NE(event.timestamp, 12345678901234u);
    kj::AutoPtr<kj::Event> queued = kj::takeEvent();
    auto* copy = dynamic_cast<kj::InputEvent*>(queued.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->timestamp, event.timestamp);
    EXPECT_EQ(copy->type, kj::kInputKey);
}

// A non-input event runs its execute.
class CountingEvent : public kj::Event {
public:
    explicit CountingEvent(int* runs) : m_runs(runs) {}
    void execute() override { ++*m_runs; }

private:
    int* m_runs;
};

// Each maker queues its own event, with its fields, stamped between two reads of the clock.
TEST_F(GameLoopTest, EveryMakerQueuesOneStampedEventOfItsKind)
{
    struct Case {
        const char* name;
        void (*post)();
        uint32_t type;
        bool (*fields)(const kj::InputEvent&);
    };
    const Case cases[] = {
        {"reset", [] { kj::postResetEvent(); }, kj::kInputReset, [](const kj::InputEvent&) { return true; }},
        {"relative move", [] { kj::postMouseRelativeMoveEvent({3, -4}, 1); }, kj::kInputMouse,
         [](const kj::InputEvent& e) {
             return e.mousePhase == kj::MousePhase::MoveRelative && e.motion == kj::Point2i{3, -4} &&
                    e.position == kj::Point2i{-1, -1} && e.modifiers == 1;
         }},
        {"position", [] { kj::postMousePositionEvent(kj::MousePhase::Move, {7, 8}, 2); }, kj::kInputMouse,
         [](const kj::InputEvent& e) { return e.mousePhase == kj::MousePhase::Move && e.position == kj::Point2i{7, 8}; }},
        {"button", [] { kj::postMouseButtonEvent(kj::MousePhase::ButtonDown, kj::MouseButton::Right, 0); }, kj::kInputMouse,
         [](const kj::InputEvent& e) { return e.mouseButton == kj::MouseButton::Right; }},
        {"wheel", [] { kj::postMouseWheelEvent(-2, 0); }, kj::kInputMouse,
         [](const kj::InputEvent& e) { return e.mousePhase == kj::MousePhase::Wheel && e.wheel == -2; }},
        {"key", [] { kj::postKeyEvent(kj::kKeyReleased, kj::KeyCode::Q, 16); }, kj::kInputKey,
         [](const kj::InputEvent& e) { return e.keyPhase == kj::kKeyReleased && e.keyCode == kj::KeyCode::Q && e.modifiers == 16; }},
        {"pad connection", [] { kj::postGamepadConnectionEvent(1, kj::kGamepadConnected); }, kj::kInputGamepad,
         [](const kj::InputEvent& e) { return e.gamepadIndex == 1 && e.gamepadPhase == kj::kGamepadConnected; }},
        {"stick", [] { kj::postGamepadStickEvent(0, kj::GamePadStick::Right, {0.5f, -1.0f}); }, kj::kInputGamepad,
         [](const kj::InputEvent& e) { return e.stick == kj::GamePadStick::Right && e.stickValue == kj::Point2f{0.5f, -1.0f}; }},
        {"pad button", [] { kj::postGamepadButtonEvent(2, kj::kGamepadButtonPressed, kj::GamePadButton::Y); }, kj::kInputGamepad,
         [](const kj::InputEvent& e) { return e.button == kj::GamePadButton::Y && e.gamepadPhase == kj::kGamepadButtonPressed; }},
        {"axis", [] { kj::postGamepadAxisEvent(0, kj::GamePadAxis::RightTrigger, 0.25f); }, kj::kInputGamepad,
         [](const kj::InputEvent& e) { return e.axis == kj::GamePadAxis::RightTrigger && e.axisValue == 0.25f; }},
        {"stick button", [] { kj::postGamepadStickButtonEvent(3, kj::kGamepadButtonReleased, kj::GamePadButton::StickUp); },
         kj::kInputGamepad,
         [](const kj::InputEvent& e) { return e.button == kj::GamePadButton::StickUp && e.stick == kj::GamePadStick::Left; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = uint64_t(kj::getTimeSeconds() * 1000000.0);
        c.post();
        const auto after = uint64_t(kj::getTimeSeconds() * 1000000.0);
        ASSERT_EQ(kj::queuedEventCount(), 1);
        kj::AutoPtr<kj::Event> queued = kj::takeEvent();
        auto* event = dynamic_cast<kj::InputEvent*>(queued.get());
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(event->type, c.type);
        EXPECT_TRUE(c.fields(*event));
        EXPECT_GE(event->timestamp, before);
        EXPECT_LE(event->timestamp, after);
    }
}

TEST_F(GameLoopTest, OtherEventsRunTheirExecute)
{
    int runs = 0;
    kj::postEvent(kj::AutoPtr<kj::Event>(new CountingEvent(&runs)));
    ASSERT_TRUE(tick());
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(app.keys.empty());
}

// Queues a key event carrying its number in the position.
void postNumbered(int32_t thread, int32_t number)
{
    kj::InputEvent event;
    event.type = kj::kInputKey;
    event.keyCode = kj::KeyCode(thread);
    event.position = {number, 0};
    kj::postEvent(event);
}

// The number of the oldest event, -1 when none is queued.
int32_t takeNumbered()
{
    kj::AutoPtr<kj::Event> queued = kj::takeEvent();
    auto* event = dynamic_cast<kj::InputEvent*>(queued.get());
    return event ? event->position.x : -1;
}

// Takes until the posters have all finished and the queue is empty, checking that each poster's
// events (the key code carries the poster, the position its sequence number) come out in its
// order; the count taken, or -1 at the first out of place.
int takeInEachPostersOrder(int posters, const std::atomic<int>& finished)
{
    std::vector<int> next(size_t(posters), 0);
    int taken = 0;
    for (;;) {
        const bool done = finished.load() == posters;
        while (kj::AutoPtr<kj::Event> queued = kj::takeEvent()) {
            auto* event = dynamic_cast<kj::InputEvent*>(queued.get());
            const int t = event ? int(event->keyCode) : -1;
            if (t < 0 || t >= posters || event->position.x != next[size_t(t)])
                return -1;
            ++next[size_t(t)];
            ++taken;
        }
        if (done)
            return taken;
    }
}

// The taker holds a batch of what was queued: events posted while it is part-way through come
// after the rest of that batch, and are counted with it, however many (the queue grows).
TEST_F(GameLoopTest, EventsPostedWhileTheTakerIsPartWayThroughABatchComeAfterIt)
{
    for (int32_t i = 0; i < 3; ++i)
        postNumbered(0, i);
    ASSERT_EQ(takeNumbered(), 0);
    for (int32_t i = 3; i < 3000; ++i)
        postNumbered(0, i);
    EXPECT_EQ(kj::queuedEventCount(), 2999);
    ASSERT_EQ(takeNumbered(), 1);
    postNumbered(0, 3000);
    for (int32_t i = 2; i <= 3000; ++i)
        ASSERT_EQ(takeNumbered(), i);
    EXPECT_EQ(takeNumbered(), -1);
    EXPECT_EQ(kj::queuedEventCount(), 0);
    postNumbered(0, 7);
    EXPECT_EQ(kj::queuedEventCount(), 1);
    EXPECT_EQ(takeNumbered(), 7);
}

// Three threads post while the test takes: every event comes out once, each thread's in the
// order it posted them (the key code carries the thread, the position its sequence number).
TEST_F(GameLoopTest, EventsPostedFromSeveralThreadsAreEachTakenOnceInTheirThreadsOrder)
{
    constexpr int kThreads = 3;
    constexpr int kPerThread = 3000;
    std::atomic<int> finished{0};
    kjtest::ThreadGroup group;
    for (int t = 0; t < kThreads; ++t)
        ASSERT_TRUE(group.start([t, &finished] {
            for (int i = 0; i < kPerThread; ++i) {
                kj::InputEvent event;
                event.type = kj::kInputKey;
                event.keyCode = kj::KeyCode(t);
                event.position = {i, 0};
                kj::postEvent(event);
            }
            ++finished;
        }));
    EXPECT_EQ(takeInEachPostersOrder(kThreads, finished), kThreads * kPerThread);
    group.join();
    EXPECT_EQ(kj::queuedEventCount(), 0);
}

// Two threads post while a third counts and the test takes: nothing is lost, each poster's events
// come out in its order, and a count is never more than was posted (run under ThreadSanitizer).
TEST_F(GameLoopTest, EventsAreCountedFromAnyThreadWhileTwoPostAndOneTakes)
{
    constexpr int kPosters = 2;
    constexpr int kPerThread = 20000;
    std::atomic<int> finished{0};
    std::atomic<bool> countedTooMany{false};
    kjtest::ThreadGroup group;
    for (int t = 0; t < kPosters; ++t)
        ASSERT_TRUE(group.start([t, &finished] {
            for (int i = 0; i < kPerThread; ++i)
                postNumbered(t, i);
            ++finished;
        }));
    ASSERT_TRUE(group.start([&] {
        while (finished.load() < kPosters) {
            const int32_t count = kj::queuedEventCount();
            if (count < 0 || count > kPosters * kPerThread)
                countedTooMany = true;
        }
    }));
    EXPECT_EQ(takeInEachPostersOrder(kPosters, finished), kPosters * kPerThread);
    group.join();
    EXPECT_FALSE(countedTooMany.load());
    EXPECT_EQ(kj::queuedEventCount(), 0);
}

// Ends the process with code 0 when deleted.
class ExitWhenDeleted : public kj::Event {
public:
    ~ExitWhenDeleted() override { _exit(0); }
    void execute() override {}
};

// Events still queued when the process exits are deleted (their blocks go back before the
// pools go): the exit with code 1 ends in the queued event's destructor, which exits with 0.
TEST_F(GameLoopTest, EventsStillQueuedAtExitAreDeleted)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            kj::postKeyEvent(kj::kKeyPressed, kj::KeyCode::A, 0);
            kj::postEvent(kj::AutoPtr<kj::Event>(new ExitWhenDeleted));
            std::exit(1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
