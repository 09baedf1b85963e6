// The shell run with SDL's dummy video driver: start-up and shutdown in order, the exit codes,
// a failure at each start-up step, the fade-out, and the window procedure's phase tables.
#include "engine/app/Shell.h"

#include "engine/app/BackgroundJobQueue.h"
#include "engine/app/RecordingStoreRuntime.h"
#include "engine/app/StoreRuntime.h"
#include "engine/core/Exception.h"
#include "engine/core/Memory.h"
#include "engine/io/Log.h"
#include "platform/CrashHandler.h"
#include "platform/Thread.h"
#include "platform/Window.h"
#include "support/CaptureSupport.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The application: closes the window from its update at a chosen frame, can throw from it.
class TestApplication : public kj::Application {
public:
    bool isVSyncEnabled() override { return true; }
    // At this rate a frame lasts 10 microseconds, which keeps even the 500-frame fade short.
    int32_t getTargetFrameRate() override { return 100000; }
    void getDisplayMode(int32_t&, int32_t&, int32_t&, int32_t&) override {}
    // The count goes up first, so the first update is number 1. A failure is thrown in the second
    // update, after one complete pass. Closing compares for equality and so posts a single
    // message, even though updates go on during the fade.
    void update(float) override
    {
        ++updates;
        if (fail && updates == 2)
            fail();
        if (updates == closeAtFrame)
            platform::postCloseMessage(fadeFrames);
    }
    void render(float) override
    {
        // Notes the alpha that is in force when the frame is drawn. The pointer may be null, in
        // which case nothing is recorded.
        if (alphas)
            alphas->push_back(shell().fadeAlpha);
    }
    void onResize(int32_t, int32_t) override {}
    void onFocusChanged(bool) override {}
    void setSuspended(bool) override {}
    void onReserved() override {}

    int32_t updates = 0;
    // With the defaults the application closes in its first update and without a fade.
    int32_t closeAtFrame = 1;
    int32_t fadeFrames = 0;
    std::function<void()> fail;
    // Borrowed from the services object, which has to outlive the application.
    std::vector<float>* alphas = nullptr; // the fade alpha at each render
};

// Start-up's services; failAt names the step that fails.
class TestServices : public ShellServices {
public:
    void createConfiguration() override
    {
        // The exceptions thrown from these steps are meant to travel up to the handlers around the
        // whole run, whose log text and exit code the tests check.
        if (failAt == "configuration")
            throw kj::IOException("unable to open file 'Trevinor.data'");
    }
    void applyDisplayConfiguration(WindowSettings& settings) override
    {
        // Entries 2 and 3 are the width and the height. The position entries are left as they
        // were.
        settings.placement[2] = 320;
        settings.placement[3] = 200;
    }
    int32_t gameLoopMaxIterations() override { return 3; }
    kj::AutoPtr<kj::Application> createApplication(const ApplicationPaths& paths) override
    {
        this->paths = paths;
        if (failAt == "application")
            throw kj::BadAlloc();
        if (failAt == "no application")
            return {};
        // The application is a copy of the prototype, so a test sets up the prototype before the
        // run and the prototype's own counters stay at 0. The recording pointer is set on the
        // copy, to this object's list.
        auto* app = new TestApplication(prototype);
        app->alphas = &alphas;
        return kj::AutoPtr<kj::Application>(app);
    }
    kj::String initializeRenderer(int32_t w, int32_t h, int32_t depth, int32_t samples) override
    {
        // The arguments are recorded before a failure is returned. A text that is not empty means
        // failure; otherwise the base class does the work.
        rendererArgs = {w, h, depth, samples};
        if (failAt == "renderer")
            return kj::String("Failed to create the device.");
        return ShellServices::initializeRenderer(w, h, depth, samples);
    }
    // Can claim that a renderer is there before one has been made, which leads start-up into its
    // "already initialized" error.
    bool rendererExists() override { return failAt == "renderer exists" || ShellServices::rendererExists(); }
    // Replaces the presentation of a frame and keeps the sync interval, so a test can see whether
    // vertical sync was asked for.
    void present(int32_t sync) override { syncIntervals.push_back(sync); }
    void realizePendingResources() override { ++realizations; }

    // Has to equal one of the step names compared above. Any other text, such as "window", makes
    // nothing fail here.
    std::string failAt;
    TestApplication prototype;
    std::vector<float> alphas;
    ApplicationPaths paths;
    std::vector<int32_t> rendererArgs;
    std::vector<int32_t> syncIntervals;
    int32_t realizations = 0;
};

// Lines of text, in order, each found after the one before.
void expectInOrder(const std::string& text, const std::vector<std::string>& lines)
{
    // The search goes on behind the end of the last match, so a line listed twice has to occur
    // twice. A missing line ends this helper at once, but the calling test carries on.
    size_t at = 0;
    for (const std::string& line : lines) {
        size_t found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\nin:\n" << text;
        at = found + line.size();
    }
}

// The shutdown lines in their fixed order. They are expected after failed runs as well as after
// good ones.
const std::vector<std::string> kShutdown = {"Shutting down rendering.\n", "Shutting down window.\n", "DONE!\n"};

// Runs the whole shell in this process with the dummy video driver. The environment variable has
// to be set before SDL starts its video part, and each run must leave no main window behind.
class ShellTest : public testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        kj::clearEvents();
    }
    void TearDown() override
    {
        kj::clearEvents();
        EXPECT_FALSE(platform::hasMainWindow());
    }

    int run()
    {
        // The capture begins before the run and is read after it, so the text covers start-up, the
        // game loop and shutdown.
        kjtest::StderrCapture capture;
        int result = runSteamWrapper(services);
        output = capture.take();
        return result;
    }

    TestServices services;
    std::string output;
};

TEST_F(ShellTest, ANormalRunLogsItsStartUpAndShutdownInOrderAndReturns0)
{
    EXPECT_EQ(run(), 0);
    // Without a store the API line comes first and the build number falls back to 0. The CPU and
    // memory lines are matched by fixed fragments, as their numbers depend on the machine.
    expectInOrder(output, {"Steam: API init failed (Steam must be running)!\n", "[ Trevinor ]\n", "Build ID is 0.\n",
                           "CPU is ", "There is ", " MB of RAM used.\n", "Creating window.\n",
                           "Initializing rendering.\n", "Initializing input.\n", "Initializing raw mouse input.\n",
                           "Monitor is ", "Creating game loop.\n", "Creating application.\n",
                           "Running application.\n", kShutdown[0], kShutdown[1], kShutdown[2]});
    // 320 x 200 comes from the display configuration step and shows that its size reaches the
    // renderer.
    EXPECT_EQ(services.rendererArgs, (std::vector<int32_t>{320, 200, 32, 1}));
    EXPECT_FALSE(services.rendererExists());
    EXPECT_FALSE(shell().application);
    EXPECT_EQ(services.paths.dataDirectory, services.paths.secondaryDirectory);
    EXPECT_EQ(services.paths.dataDirectory.cStr()[services.paths.dataDirectory.length() - 1], '/');
    ASSERT_FALSE(services.syncIntervals.empty());
    // The application reports vertical sync as on, so the first frame is presented with interval
    // 1.
    EXPECT_EQ(services.syncIntervals[0], 1);
}

TEST_F(ShellTest, WithARunningStoreTheRunLogsItsBuildAndRunsItsCallbacksEachIteration)
{
    kj::RecordingStoreRuntime store;
    store.build = 4711;
    kj::setStoreRuntime(&store);
    services.prototype.closeAtFrame = 3;
    int result = run();
    // The store is a local object, so the global pointer to it is taken back before the checks.
    // Nothing may use it once the test has returned.
    kj::setStoreRuntime(nullptr);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(output.find("Steam: API init failed"), std::string::npos);
    expectInOrder(output, {"Build ID is 4711.\n"});
    EXPECT_EQ(store.inits, 1);
    EXPECT_EQ(store.shutdowns, 1);
    EXPECT_EQ(store.statsRequests, 1);
    EXPECT_EQ(store.warningHook, &logSteamWarning);
    // The application closes in its third update, which takes at least three iterations. The exact
    // number is left open.
    EXPECT_GE(store.callbackRuns, 3);
    // The device's pending objects are made once an iteration, as the callbacks run.
    EXPECT_EQ(services.realizations, store.callbackRuns);
}

TEST_F(ShellTest, NoApplicationObjectLogsFailedAndReturns1)
{
    // An empty pointer is not an exception: the run logs "FAILED!" and returns 1, where the
    // exception handlers return -1. The shutdown is the same.
    services.failAt = "no application";
    EXPECT_EQ(run(), 1);
    expectInOrder(output, {"Creating application.\n", "FAILED!\n", kShutdown[0], kShutdown[1], kShutdown[2]});
    EXPECT_EQ(output.find("Running application."), std::string::npos);
}

// An exception from the second update has to end in a log line, a full shutdown and -1. The four
// cases cover the engine's own exceptions, a failed allocation, standard exceptions and a thrown
// int, which has no text to show.
TEST_F(ShellTest, EachOfTheThreeHandlersLogsShutsDownAndReturnsMinus1)
{
    struct Case {
        const char* what;
        std::function<void()> fail;
        std::string logged;
    };
    const Case cases[] = {
        {"engine exception", [] { throw kj::Exception("world file damaged"); }, "Error: world file damaged\n"},
        {"failed allocation", [] { throw kj::BadAlloc(); }, "Error: bad allocation\n"},
        {"standard exception", [] { throw std::runtime_error("bad state"); }, "Error: bad state\n"},
        {"anything else", [] { throw 42; }, "Error: Unknown exception!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        services = TestServices();
        // Frame 1000 lies far behind the failure in frame 2, so the exception and not a normal
        // close ends the run.
        services.prototype.closeAtFrame = 1000;
        services.prototype.fail = c.fail;
        EXPECT_EQ(run(), -1);
        expectInOrder(output, {"Running application.\n", c.logged, kShutdown[0], kShutdown[1], kShutdown[2]});
        EXPECT_FALSE(platform::hasMainWindow());
        EXPECT_FALSE(services.rendererExists());
    }
}

// Breaks one start-up step at a time. The full list of shutdown lines is expected even when
// neither window nor renderer was made, so shutdown has to cope with parts that do not exist.
TEST_F(ShellTest, AFailureAtEachStartUpStepShutsDownWhatExists)
{
    struct Case {
        const char* step;
        const char* driver;
        std::string logged;
        bool windowOpened;
    };
    // The window case fails through a video driver that SDL does not know; the other cases fail
    // through the services object.
    const Case cases[] = {
        {"configuration", "dummy", "Error: unable to open file 'Trevinor.data'\n", false},
        {"window", "no-such-driver", "Error: Failed to create a window.\n", false},
        {"renderer exists", "dummy", "Error: D3D11: Already initialized!\n", true},
        {"renderer", "dummy", "Error: Failed to create the device.\n", true},
        {"application", "dummy", "Error: bad allocation\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        services = TestServices();
        services.failAt = c.step;
        setenv("SDL_VIDEODRIVER", c.driver, 1);
        EXPECT_EQ(run(), -1);
        expectInOrder(output, {c.logged, kShutdown[0], kShutdown[1], kShutdown[2]});
        // "Creating window." is logged before the attempt, so it also appears in the case where
        // the window fails. It is absent when the configuration already failed.
        EXPECT_EQ(output.find("Creating window.") != std::string::npos, c.windowOpened || std::string(c.step) == "window");
        EXPECT_EQ(output.find("Running application."), std::string::npos);
        EXPECT_FALSE(platform::hasMainWindow());
        EXPECT_FALSE(shell().application);
    }
    // The last case may not be the last test, so the environment goes back to the driver that
    // works.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
}

TEST_F(ShellTest, ShutdownASecondTimeDoesNothingHarmful)
{
    ASSERT_EQ(run(), 0);
    kjtest::StderrCapture capture;
    // The first shutdown already happened inside the run. The second logs the same lines again
    // although there is nothing left to close.
    shutdownApplication();
    expectInOrder(capture.take(), kShutdown);
}

TEST_F(ShellTest, ClosingWithNFramesFadesOutOverNFramesWhileTheGameRuns)
{
    // One frame drops the alpha from 255 to 0 in a single step, while 500 frames take off 0.51
    // each. The short and the long fade must both end at exactly 0.
    for (int32_t frames : {1, 10, 500}) {
        SCOPED_TRACE(frames);
        services = TestServices();
        services.prototype.closeAtFrame = 3;
        services.prototype.fadeFrames = frames;
        ASSERT_EQ(run(), 0);
        // The frames drawn while the alpha fell, ending with the one that reached 0.
        int32_t fading = 0;
        float last = 255.0f;
        // Frames at full opacity were drawn before the close and are skipped. From then on each
        // alpha has to be below the one before.
        for (float alpha : services.alphas) {
            if (alpha < 255.0f) {
                ++fading;
                EXPECT_LT(alpha, last);
                last = alpha;
            }
        }
        // One frame more than asked for is allowed, but none fewer.
        EXPECT_GE(fading, frames);
        EXPECT_LE(fading, frames + 1);
        EXPECT_EQ(last, 0.0f);
        EXPECT_EQ(output.find("setting the window attributes"), std::string::npos);
    }
}

TEST_F(ShellTest, ClosingWithNoFadeEndsAfterTheCurrentIteration)
{
    services.prototype.closeAtFrame = 3;
    ASSERT_EQ(run(), 0);
    // Frames 1 to 3 at full opacity; at most one more, in the iteration that took the close.
    ASSERT_GE(services.alphas.size(), 3u);
    // The close is a message, so it takes effect when the loop fetches it and not inside the
    // update that posted it. That leaves room for a fourth frame.
    EXPECT_LE(services.alphas.size(), 4u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(services.alphas[i], 255.0f);
}

// The window procedure fed message records directly.
class WindowProcTest : public testing::Test {
public:
    // The procedure works on the global shell state, so what it reads is set by hand. Key phase
    // "none" and button phase "last" mean that nothing has been reported yet, so the first press
    // counts as a change.
    void SetUp() override
    {
        kj::clearEvents();
        ShellState& s = shell();
        s.running = true;
        s.relativeMouse = false;
        // Where the messages below put the pointer unless they say otherwise.
        s.pointer[0] = s.pointer[1] = 0;
        for (int32_t& phase : s.keyPhases)
            phase = kj::kKeyNone;
        for (int32_t& phase : s.buttonPhases)
            phase = int32_t(kj::MousePhase::Last);
    }
    void TearDown() override { kj::clearEvents(); }

    // Puts the same number into every field that a message kind might read. The active flag is not
    // among them, so an Activate message sent this way reports that focus was lost.
    static void send(platform::WindowMessageKind kind, int32_t value = 0)
    {
        platform::WindowMessage m;
        m.kind = kind;
        m.keyCode = value;
        m.button = value;
        m.extraButton = value;
        m.wheelDelta = value;
        m.fadeFrames = value;
        mainWindowProc(m);
    }
    // The queued events as "key <code> <phase>", "button <n> <phase>", "wheel <n>", "reset".
    static std::vector<std::string> taken()
    {
        std::vector<std::string> out;
        while (kj::AutoPtr<kj::Event> e = kj::takeEvent()) {
            auto* input = dynamic_cast<kj::InputEvent*>(e.get());
            // Keys and resets are sorted out first, because the mouse phase says something about
            // mouse events alone. Whatever is left counts as a button event.
            if (input->type == kj::kInputKey)
                out.push_back("key " + std::to_string(int(input->keyCode)) + " " + std::to_string(input->keyPhase));
            else if (input->type == kj::kInputReset)
                out.push_back("reset");
            else if (input->mousePhase == kj::MousePhase::Wheel)
                out.push_back("wheel " + std::to_string(input->wheel));
            else if (input->mousePhase == kj::MousePhase::Move)
                out.push_back("move " + std::to_string(input->position.x) + " " + std::to_string(input->position.y));
            else
                out.push_back("button " + std::to_string(int(input->mouseButton)) + " " +
                              std::to_string(int(input->mousePhase)));
        }
        return out;
    }
};

using Kind = platform::WindowMessageKind;

TEST_F(WindowProcTest, AHeldKeyIsReportedOnceAndEveryFirstPressAfterFocusLossAgain)
{
    // The last phase is kept per key, and a message that repeats it posts nothing. That drops the
    // auto-repeats and the second release. Losing focus posts a reset and forgets the phases, so
    // key 87 is reported as pressed again although no release came in between.
    send(Kind::KeyDown, 65);
    send(Kind::KeyDown, 65); // auto-repeat
    send(Kind::KeyDown, 65);
    send(Kind::KeyUp, 65);
    send(Kind::KeyUp, 65);
    send(Kind::SystemKeyDown, 13);
    send(Kind::KeyDown, 87);
    send(Kind::Activate, 0); // focus lost while W is held
    send(Kind::KeyDown, 87);
    send(Kind::KeyUp, 87);
    EXPECT_EQ(taken(), (std::vector<std::string>{"key 65 0", "key 65 1", "key 13 0", "key 87 0", "reset", "key 87 0",
                                                 "key 87 1"}));
}

TEST_F(WindowProcTest, ButtonsAreReportedOncePerPhaseAndTheExtraButtonsAreFiveAndFour)
{
    // Phase 3 is down and 4 is up. Extra button 1 becomes button 5 and extra button 2 becomes
    // button 4; number 3 has no counterpart and is dropped.
    send(Kind::ButtonDown, 1);
    send(Kind::ButtonDown, 1);
    send(Kind::ButtonUp, 1);
    send(Kind::ButtonDown, 2);
    send(Kind::ExtraButtonDown, 1);
    send(Kind::ExtraButtonDown, 2);
    send(Kind::ExtraButtonDown, 3); // no such button
    send(Kind::ExtraButtonUp, 1);
    EXPECT_EQ(taken(), (std::vector<std::string>{"button 1 3", "button 1 4", "button 2 3", "button 5 3", "button 4 3",
                                                 "button 5 4"}));
}

// A press lands where the window system puts it: a place no motion reported is posted first, as
// a move; in relative mouse mode there is no pointer to move.
TEST_F(WindowProcTest, APressWhereNoMotionWasReportedMovesThePointerThereFirst)
{
    // Unlike send(), this sets a position and leaves the fields of other message kinds alone.
    auto message = [](Kind kind, int32_t button, int32_t x, int32_t y) {
        platform::WindowMessage m;
        m.kind = kind;
        m.button = button;
        m.x = x;
        m.y = y;
        mainWindowProc(m);
    };
    message(Kind::MouseMove, 0, 40, 30);
    // The press is at the reported position (40, 30), so no move precedes it. The release at (139,
    // 212) is somewhere new and posts the move first. The press at (7, 8) posts none, as relative
    // mode is on by then.
    message(Kind::ButtonDown, 1, 40, 30);
    message(Kind::ButtonUp, 1, 139, 212);
    shell().relativeMouse = true;
    message(Kind::ButtonDown, 2, 7, 8);
    EXPECT_EQ(taken(), (std::vector<std::string>{"move 40 30", "button 1 3", "move 139 212", "button 1 4",
                                                 "button 2 3"}));
}

TEST_F(WindowProcTest, OneNotchAwayFromTheUserIsMinusOneStep)
{
    // A notch is 120 units and the sign is turned round: 120 gives -1 and -240 gives 2. Half a
    // notch is cut down to 0, yet the event is still posted.
    send(Kind::MouseWheel, 120);
    send(Kind::MouseWheel, -240);
    send(Kind::MouseWheel, 60); // less than a notch
    EXPECT_EQ(taken(), (std::vector<std::string>{"wheel -1", "wheel 2", "wheel 0"}));
}

TEST_F(WindowProcTest, InRelativeMouseModeOnlyRawMotionIsReported)
{
    shell().relativeMouse = true;
    platform::WindowMessage move;
    move.kind = Kind::MouseMove;
    // An ordinary move posts nothing in this mode. The raw motion is therefore the first event in
    // the queue, and the empty queue further down proves it is the last one too.
    mainWindowProc(move);
    platform::WindowMessage raw;
    raw.kind = Kind::RawMouseMotion;
    raw.x = 3;
    raw.y = -2;
    mainWindowProc(raw);
    kj::AutoPtr<kj::Event> e = kj::takeEvent();
    auto* input = dynamic_cast<kj::InputEvent*>(e.get());
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->mousePhase, kj::MousePhase::MoveRelative);
    EXPECT_EQ(input->motion, (kj::Point2i{3, -2}));
    // Relative motion has no place in the window, so the position is (-1, -1).
    EXPECT_EQ(input->position, (kj::Point2i{-1, -1}));
    EXPECT_EQ(kj::queuedEventCount(), 0);
    shell().relativeMouse = false;
}

TEST_F(WindowProcTest, CloseSetsTheFadeStepOrEndsAtOnce)
{
    ShellState& s = shell();
    s.fadeAlpha = 255.0f;
    // The step is 255 / 500 = 0.51 for each frame. The message sets the step and stops the running
    // flag, but leaves the alpha alone: lowering it is up to the game loop.
    send(Kind::Close, 500);
    EXPECT_FALSE(s.running);
    EXPECT_FLOAT_EQ(s.fadeStep, 255.0f / 500.0f);
    EXPECT_EQ(s.fadeAlpha, 255.0f);
    // A close with 0 frames sets the alpha to 0 even when a fade is already under way.
    send(Kind::Close, 0);
    EXPECT_EQ(s.fadeAlpha, 0.0f);
    // While closing, focus loss no longer resets the input.
    send(Kind::Activate, 0);
    EXPECT_TRUE(taken().empty());
    // Other tests read the same shell state, so it goes back to running and fully opaque.
    s.running = true;
    s.fadeAlpha = 255.0f;
}

// A real (dummy-driver) window: placement per mode, and SDL events through the window procedure.
class WindowTest : public testing::Test {
protected:
    // Puts the shell into the state before a window exists. Without services and without an
    // application, the window procedure has to manage with neither. The work area is read here
    // because the expected positions are computed from it.
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        kj::clearEvents();
        ShellState& s = shell();
        s.settings = WindowSettings();
        s.settings.resizable = false;
        s.settings.placement[2] = 320;
        s.settings.placement[3] = 200;
        s.services = nullptr;
        s.application.reset();
        s.running = true;
        s.relativeMouse = false;
        s.fadeAlpha = 255.0f;
        s.fadeStep = 0.0f;
        for (int32_t& phase : s.keyPhases)
            phase = kj::kKeyNone;
        for (int32_t& phase : s.buttonPhases)
            phase = int32_t(kj::MousePhase::Last);
        ASSERT_TRUE(platform::getMonitorWorkArea(work));
    }
    void TearDown() override
    {
        // The window goes first, and the event queue is emptied last, so events queued up to that
        // point do not reach the next test.
        platform::destroyMainWindow();
        shell().windowOpen = false;
        shell().running = true;
        shell().fadeAlpha = 255.0f;
        kj::clearEvents();
    }
    // Fetches and handles messages until none is left, as one round of the shell's loop would. SDL
    // events take effect through this call.
    static void pump()
    {
        platform::WindowMessage message;
        while (platform::pollWindowMessage(message))
            mainWindowProc(message);
    }
    // The event is zeroed first, so fields not named here are 0. With the keycode left unknown,
    // the key is worked out from the scancode alone.
    static void push(uint32_t type, SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN, uint16_t mod = 0,
                     SDL_Keycode sym = SDLK_UNKNOWN)
    {
        SDL_Event event;
        SDL_zero(event);
        event.type = type;
        event.key.keysym.scancode = scancode;
        event.key.keysym.sym = sym;
        event.key.keysym.mod = mod;
        SDL_PushEvent(&event);
    }
    // The meaning of the two data values depends on the window event; minimising and restoring are
    // sent with zeros.
    static void pushWindowEvent(SDL_WindowEventID id, int32_t data1 = 0, int32_t data2 = 0)
    {
        SDL_Event event;
        SDL_zero(event);
        event.type = SDL_WINDOWEVENT;
        event.window.event = uint8_t(id);
        event.window.data1 = data1;
        event.window.data2 = data2;
        SDL_PushEvent(&event);
    }
    platform::WindowRect work;
};

// Checks the computed placement without opening a window. A requested size counts when its width
// is above 0; otherwise the size in the settings is used.
TEST_F(WindowTest, EachModePlacesTheWindowAsItShould)
{
    struct Case {
        int32_t mode;
        int32_t width, height; // requested; 0, 0 for the settings' 320 x 200
        bool borderless, maximized, topmost;
    };
    const Case cases[] = {
        {kWindowed, 0, 0, false, false, false},
        {kWindowed, 640, 480, false, false, false},
        {kWindowedMax, 0, 0, false, true, false},
        {kFullscreen, 0, 0, false, false, false}, // an ordinary window
    };
    for (const Case& c : cases) {
        WindowPlacement p = computeWindowPlacement(c.mode, c.width, c.height);
        int32_t w = c.width > 0 ? c.width : 320, h = c.width > 0 ? c.height : 200;
        EXPECT_EQ(p.rect.width, w) << c.mode;
        EXPECT_EQ(p.rect.height, h) << c.mode;
        // Centres the window in the work area, with each half rounded on its own. For a work area
        // 1024 wide starting at 0, a 320 wide window gets x = 512 - 160 = 352.
        EXPECT_EQ(p.rect.x, work.width / 2 + work.x - w / 2) << c.mode;
        EXPECT_EQ(p.rect.y, work.height / 2 + work.y - h / 2) << c.mode;
        EXPECT_EQ(p.style.borderless, c.borderless) << c.mode;
        EXPECT_EQ(p.style.maximized, c.maximized) << c.mode;
        EXPECT_EQ(p.style.topmost, c.topmost) << c.mode;
        EXPECT_FALSE(p.style.resizable);
    }
    platform::WindowRect monitor;
    ASSERT_TRUE(platform::getMonitorRect(monitor));
    // Borderless ignores the requested 100 x 100 and covers the whole monitor, including what lies
    // outside the work area.
    WindowPlacement borderless = computeWindowPlacement(kBorderless, 100, 100);
    EXPECT_EQ(borderless.rect.x, monitor.x);
    EXPECT_EQ(borderless.rect.y, monitor.y);
    EXPECT_EQ(borderless.rect.width, monitor.width);
    EXPECT_EQ(borderless.rect.height, monitor.height);
    EXPECT_TRUE(borderless.style.borderless && borderless.style.topmost);
}

TEST_F(WindowTest, ASizeLargerThanTheWorkAreaKeepsTheTopEdgeOnScreen)
{
    WindowPlacement p = computeWindowPlacement(kWindowed, work.width + 400, work.height + 300);
    // Centring would put the top edge 150 above the work area, so y is held at 0. There is no such
    // limit for x, which lands about 200 left of the work area.
    EXPECT_EQ(p.rect.y, 0);
    EXPECT_EQ(p.rect.x, work.width / 2 + work.x - (work.width + 400) / 2);
    EXPECT_LT(p.rect.x, 0);
}

TEST_F(WindowTest, CreatingAndSwitchingModesMovesTheWindow)
{
    createMainWindow();
    platform::WindowRect rect;
    ASSERT_TRUE(platform::getMainWindowRect(rect));
    EXPECT_EQ(rect.width, 320);
    EXPECT_EQ(rect.x, work.width / 2 + work.x - 160);
    EXPECT_EQ(shell().clientSize[0], 320);
    EXPECT_EQ(shell().currentWindowMode, kWindowed);
    // The requested size replaces the 320 x 200 of the settings for this call.
    setWindowMode(kWindowed, 640, 400);
    ASSERT_TRUE(platform::getMainWindowRect(rect));
    EXPECT_EQ(rect.width, 640);
    EXPECT_EQ(rect.height, 400);
    setWindowMode(kBorderless, 0, 0);
    EXPECT_TRUE(platform::getMainWindowStyle().borderless);
    EXPECT_EQ(shell().currentWindowMode, kBorderless);
    // Borderless stays on top only while it has the focus.
    platform::WindowMessage activate;
    // The active flag of a fresh message is false, so this reports focus lost. The second message
    // sets it and brings the topmost style back.
    activate.kind = platform::WindowMessageKind::Activate;
    mainWindowProc(activate);
    EXPECT_FALSE(platform::getMainWindowStyle().topmost);
    activate.active = true;
    mainWindowProc(activate);
    EXPECT_TRUE(platform::getMainWindowStyle().topmost);
}

TEST_F(WindowTest, ABorderlessConfigurationOpensOverTheWholeMonitor)
{
    // The mode comes from the settings this time, so the window opens borderless without a later
    // switch, and the client size has to match the monitor at once.
    shell().settings.windowMode = kBorderless;
    createMainWindow();
    platform::WindowRect monitor, rect;
    ASSERT_TRUE(platform::getMonitorRect(monitor));
    ASSERT_TRUE(platform::getMainWindowRect(rect));
    EXPECT_EQ(rect.width, monitor.width);
    EXPECT_EQ(shell().clientSize[0], monitor.width);
    EXPECT_EQ(shell().clientSize[1], monitor.height);
    EXPECT_TRUE(platform::getMainWindowStyle().borderless);
}

TEST_F(WindowTest, SdlEventsBecomeKeyWheelAndCloseEventsAndAltEnterGoesBorderless)
{
    createMainWindow();
    // Opening the window can bring events of its own. They are handled and cleared so that the
    // comparison below sees the pushed ones alone.
    pump();
    kj::clearEvents();
    push(SDL_KEYDOWN, SDL_SCANCODE_A);
    push(SDL_KEYDOWN, SDL_SCANCODE_A); // repeat
    push(SDL_KEYUP, SDL_SCANCODE_A);
    SDL_Event wheel;
    SDL_zero(wheel);
    wheel.type = SDL_MOUSEWHEEL;
    // SDL counts whole notches, and the result is the same -1 that a wheel message of 120 gives.
    wheel.wheel.y = 1; // one notch away from the user
    SDL_PushEvent(&wheel);
    push(SDL_KEYDOWN, SDL_SCANCODE_RETURN, KMOD_LALT);
    pump();
    // Alt+Enter also posts its key event, 13, in addition to switching the mode.
    EXPECT_EQ(WindowProcTest::taken(), (std::vector<std::string>{"key 65 0", "key 65 1", "wheel -1", "key 13 0"}));
    EXPECT_EQ(shell().currentWindowMode, kBorderless);
    EXPECT_TRUE(platform::getMainWindowStyle().borderless);
    // Alt+Enter again stays borderless.
    push(SDL_KEYUP, SDL_SCANCODE_RETURN, KMOD_LALT);
    push(SDL_KEYDOWN, SDL_SCANCODE_RETURN, KMOD_LALT);
    pump();
    EXPECT_EQ(shell().currentWindowMode, kBorderless);

    // The step is 255 / 30 = 8.5. No game loop runs here, so the alpha stays at 255 until the quit
    // event, which closes without a fade, sets it to 0.
    platform::postCloseMessage(30);
    pump();
    EXPECT_FALSE(shell().running);
    EXPECT_FLOAT_EQ(shell().fadeStep, 255.0f / 30.0f);
    EXPECT_EQ(shell().fadeAlpha, 255.0f);
    push(SDL_QUIT);
    pump();
    EXPECT_EQ(shell().fadeAlpha, 0.0f);
}

TEST_F(WindowTest, KeysPostTheCodeOfWhatTheLayoutPutsOnThem)
{
    createMainWindow();
    pump();
    kj::clearEvents();
    push(SDL_KEYDOWN, SDL_SCANCODE_M, 0, SDLK_COMMA);     // a French layout's ',' where US has M
    push(SDL_KEYDOWN, SDL_SCANCODE_SEMICOLON, 0, SDLK_m); // and its M where US has ';'
    // This is the same physical key as in the line before, but it now carries another character.
    // Repeats are told apart by the resulting code, so 186 is a first press although 77 was not
    // released.
    push(SDL_KEYDOWN, SDL_SCANCODE_SEMICOLON, 0, SDLK_SEMICOLON);
    push(SDL_KEYUP, SDL_SCANCODE_SEMICOLON, 0, SDLK_SEMICOLON);
    pump();
    EXPECT_EQ(WindowProcTest::taken(), (std::vector<std::string>{"key 188 0", "key 77 0", "key 186 0", "key 186 1"}));
}

TEST_F(WindowTest, RestoringAMinimisedWindowGivesTheClientSizeBack)
{
    // Packs a size into one number, width * 10000 + height, so that 320 x 200 is recorded as
    // 3200200.
    struct App : TestApplication {
        void onResize(int32_t width, int32_t height) override { sizes.push_back(width * 10000 + height); }
        std::vector<int32_t> sizes;
    };
    createMainWindow();
    pump();
    auto* app = new App;
    // The shell owns the application from here on. The plain pointer stays usable as long as the
    // shell keeps the object.
    shell().application = kj::AutoPtr<kj::Application>(app);
    pushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    pump();
    // Minimising stores a client size of 0 x 0 without telling the application. Restoring brings
    // the real size back and causes the single recorded call.
    EXPECT_EQ(shell().clientSize[0], 0);
    EXPECT_EQ(shell().clientSize[1], 0);
    pushWindowEvent(SDL_WINDOWEVENT_RESTORED);
    pump();
    EXPECT_EQ(shell().clientSize[0], 320);
    EXPECT_EQ(shell().clientSize[1], 200);
    EXPECT_EQ(app->sizes, (std::vector<int32_t>{3200200}));
}

// The dummy driver has no window system to hand the focus around: its window has it from the
// start, so its input is taken without a focus change.
TEST_F(WindowTest, AHeadlessWindowHasTheFocusFromTheStart)
{
    // Without a window the answer is no, so the focus really comes from creating it.
    EXPECT_FALSE(platform::isMainWindowFocused()) << "no window yet";
    createMainWindow();
    EXPECT_TRUE(platform::isMainWindowFocused());
}

TEST_F(WindowTest, InRelativeModeSdlMotionGivesOnlyRawMotion)
{
    createMainWindow();
    pump();
    kj::clearEvents();
    shell().relativeMouse = true;
    SDL_Event motion;
    SDL_zero(motion);
    motion.type = SDL_MOUSEMOTION;
    // The event carries both a position and a relative motion. In relative mode just the second
    // may get through, so one event has to be in the queue and no more.
    motion.motion.x = 50;
    motion.motion.y = 60;
    motion.motion.xrel = 3;
    motion.motion.yrel = -2;
    SDL_PushEvent(&motion);
    pump();
    kj::AutoPtr<kj::Event> event = kj::takeEvent();
    ASSERT_TRUE(event);
    auto* input = dynamic_cast<kj::InputEvent*>(event.get());
    EXPECT_EQ(input->mousePhase, kj::MousePhase::MoveRelative);
    EXPECT_EQ(input->motion.x, 3);
    EXPECT_EQ(input->motion.y, -2);
    EXPECT_FALSE(kj::takeEvent());
}

// The size message: the back buffer and the application follow; a minimised window changes
// neither; a failing resize ends the run with the renderer's text.
TEST(WindowSize, TheRendererAndTheApplicationFollowTheClientSize)
{
    // Pretends that a renderer exists and records the sizes it is given. A width of 13 returns an
    // error text; other widths succeed with an empty string.
    struct Services : TestServices {
        bool rendererExists() override { return true; }
        kj::String resizeRenderer(int32_t width, int32_t height) override
        {
            resizes.push_back(width * 10000 + height);
            return width == 13 ? kj::String("DXGI_ERROR_DEVICE_REMOVED") : kj::String();
        }
        std::vector<int32_t> resizes;
    } services;
    struct App : TestApplication {
        void onResize(int32_t width, int32_t height) override { sizes.push_back(width * 10000 + height); }
        std::vector<int32_t> sizes;
    };
    ShellState& s = shell();
    // The shell points at a local object from here on, so the pointer and the application are
    // cleared at the end of the test.
    s.services = &services;
    auto* app = new App;
    s.application = kj::AutoPtr<kj::Application>(app);
    platform::WindowMessage size;
    size.kind = platform::WindowMessageKind::Size;
    size.x = 800;
    size.y = 600;
    mainWindowProc(size);
    // A size of 0 x 0 is stored as the client size but is passed to neither the renderer nor the
    // application.
    size.x = 0;
    size.y = 0;
    mainWindowProc(size); // minimised
    EXPECT_EQ(s.clientSize[0], 0);
    size.x = 13;
    size.y = 7;
    // The renderer's text has to arrive as an InitError. Getting past the call without an
    // exception counts as a failure.
    try {
        mainWindowProc(size);
        ADD_FAILURE() << "no error";
    } catch (const kj::InitError& error) {
        EXPECT_STREQ(error.what(), "DXGI_ERROR_DEVICE_REMOVED");
    }
    EXPECT_EQ(services.resizes, (std::vector<int32_t>{8000600, 130007}));
    // The size 13 x 7 is missing here: the renderer is resized first, and its error keeps the call
    // from reaching the application.
    EXPECT_EQ(app->sizes, (std::vector<int32_t>{8000600}));
    s.application.reset();
    s.services = nullptr;
}

// Walks through all 512 scancodes and ticks off the codes they give. None (0) and Last (256) are
// left out, since they are markers and 256 would lie outside the tick list.
TEST(KeyTable, EveryKeyCodeButNoneAndLastComesFromAScancode)
{
    std::vector<bool> produced(256, false);
    for (int32_t scancode = 0; scancode < 512; ++scancode) {
        int32_t key = platform::virtualKeyForScancode(scancode);
        // These have to stop the test, because the result is used as an index in the next line.
        ASSERT_GE(key, 0);
        ASSERT_LT(key, 256);
        produced[size_t(key)] = true;
    }
    for (const kj::RTTIEnumValue& value : kj::typeOf<kj::KeyCode>()->values)
        if (value.value != 0 && value.value != 256) {
            EXPECT_TRUE(produced[size_t(value.value)]) << value.name;
        }
    struct Case {
        int32_t scancode;
        int32_t key;
    };
    // USB usage numbers: 4 A, 29 Z, 30 "1", 39 "0", 40 Return, 58 F1, 89 keypad 1, 98 keypad 0.
    const Case cases[] = {{4, 65}, {29, 90}, {30, 49}, {39, 48}, {40, 13}, {58, 112}, {89, 97}, {98, 96}, {0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(platform::virtualKeyForScancode(c.scancode), c.key) << c.scancode;
}

TEST(KeyTable, LettersDigitsAndPunctuationFollowTheLayoutAndTheOtherKeysTheirScancode)
{
    struct Case {
        SDL_Keycode keycode;
        SDL_Scancode scancode;
        int32_t key;
    };
    // The same character can give different codes: minus on the main block is 189 wherever the
    // layout puts it, while minus on the keypad stays 109 because of its scancode.
    const Case cases[] = {
        {SDLK_m, SDL_SCANCODE_M, 77},
        {SDLK_COMMA, SDL_SCANCODE_M, 188},        // French: ',' on the US M key
        {SDLK_m, SDL_SCANCODE_SEMICOLON, 77},     // and M on the US ';' key
        {SDLK_q, SDL_SCANCODE_A, 81},
        {SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON, 186},
        {SDLK_SEMICOLON, SDL_SCANCODE_COMMA, 186},
        {SDLK_PLUS, SDL_SCANCODE_RIGHTBRACKET, 187}, // German '+'
        {SDLK_EQUALS, SDL_SCANCODE_EQUALS, 187},
        {SDLK_MINUS, SDL_SCANCODE_SLASH, 189},
        {SDLK_SLASH, SDL_SCANCODE_SLASH, 191},
        {SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE, 192},
        {SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET, 219},
        {SDLK_BACKSLASH, SDL_SCANCODE_BACKSLASH, 220},
        {SDLK_RIGHTBRACKET, SDL_SCANCODE_RIGHTBRACKET, 221},
        {SDLK_QUOTE, SDL_SCANCODE_APOSTROPHE, 222},
        {SDLK_3, SDL_SCANCODE_3, 51},
        // Characters without a code of their own keep the key's US meaning.
        {SDLK_AMPERSAND, SDL_SCANCODE_1, 49},     // French digit row
        {0xE9, SDL_SCANCODE_2, 50},               // 'é'
        {0xFC, SDL_SCANCODE_LEFTBRACKET, 219},    // 'ü'
        {SDLK_LESS, SDL_SCANCODE_NONUSBACKSLASH, 226},
        {SDLK_UNKNOWN, SDL_SCANCODE_K, 75},
        // Keypad, function, cursor and modifier keys go by scancode whatever they carry.
        {SDLK_MINUS, SDL_SCANCODE_KP_MINUS, 109},
        {SDLK_SLASH, SDL_SCANCODE_KP_DIVIDE, 111},
        {SDLK_KP_1, SDL_SCANCODE_KP_1, 97},
        {SDLK_F1, SDL_SCANCODE_F1, 112},
        {SDLK_LEFT, SDL_SCANCODE_LEFT, 37},
        {SDLK_RETURN, SDL_SCANCODE_RETURN, 13},
        {SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, 16},
        {SDLK_SPACE, SDL_SCANCODE_SPACE, 32},
        {SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::virtualKeyForKey(c.keycode, c.scancode), c.key)
            << "keycode " << c.keycode << ", scancode " << c.scancode;
}

// A crash while the log's lock is held (here: inside the log's own clock) still reports and
// ends the process with -1 instead of hanging on the lock.
platform::LocalTime crashInsideTheLog()
{
    // The handler ends the process from inside this call, so the return merely satisfies the
    // signature.
    std::raise(SIGSEGV);
    return {};
}

// A file that cannot be opened gives an empty text, so the failure shows in the caller's content
// checks.
std::string readWhole(const std::string& path)
{
    std::string text;
    if (FILE* in = std::fopen(path.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), in)) > 0)
            text.append(buffer, n);
        std::fclose(in);
    }
    return text;
}

// A temporary folder with the log file; the crashing child works in it.
struct CrashFolder {
    // mkdtemp writes the final name into the array, which is why the pattern is not a string
    // constant. The log file is created empty, so it exists before the child opens it.
    CrashFolder()
    {
        char pattern[] = "/tmp/kj-crash-XXXXXX";
        EXPECT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        log = dir + "/Trevinor.log";
        std::fclose(std::fopen(log.c_str(), "w"));
    }
    ~CrashFolder()
    {
        // With an error code the removal does not throw, as an exception must not leave a
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    // The files in the folder whose names start with prefix.
    std::vector<std::string> files(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            std::string name = entry.path().filename().string();
            // Searching backwards from position 0 can match at the very start alone, which makes
            // this a prefix test.
            if (name.rfind(prefix, 0) == 0)
                out.push_back(name);
        }
        return out;
    }
    // Runs body in a child in the folder with the handler installed; the child's exit status.
    template <typename Body>
    int crashChild(Body body)
    {
        // The crash has to happen in a process of its own, or it would take the test program with
        // it. The child leaves through _exit on its normal paths, so it runs none of the parent's
        // destructors and does not delete the folder.
        pid_t child = fork();
        if (child == 0) {
            alarm(60); // a handler that hangs fails the test instead of stopping the suite
            // Status 3 marks a failed change of folder, so it cannot be mistaken for the 255 of a
            // handled crash.
            if (chdir((work.empty() ? dir : work).c_str()) != 0)
                _exit(3);
            // The home folder is set before the handler is installed, so it is in place whether it
            // is read then or at the crash.
            if (!home.empty())
                setenv("HOME", home.c_str(), 1);
            kj::openLogFile(log.c_str());
            print_message("before\n");
            // The 7 is the build number that later appears in the report names the tests search
            // for.
            platform::installCrashHandler(log.c_str(), "Trevinor", 7);
            body();
            // Reached when the body did not crash; the caller then sees 0 where it expects 255.
            _exit(0);
        }
        lastChild = child;
        int status = 0;
        EXPECT_EQ(waitpid(child, &status, 0), child);
        // A child killed by a signal, be it the crash itself or the alarm, has not exited and is
        // reported with the signal's number. An exit code keeps its lowest 8 bits, which turns -1
        // into 255.
        EXPECT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
        return WEXITSTATUS(status);
    }
    std::string dir;
    std::string log;
    std::string home; // the child's $HOME when set
    std::string work; // the child's working folder when set (else dir)
    // Kept for the test that looks for the sender's process id in the report.
    pid_t lastChild = 0;
};

// The one report the child wrote, empty when there is none.
std::string onlyReport(const CrashFolder& folder)
{
    // More or fewer than one report fails the check but does not stop the test; the text is then
    // empty.
    std::vector<std::string> reports = folder.files("Trevinor_BuildID7_");
    EXPECT_EQ(reports.size(), 1u);
    return reports.size() == 1 ? readWhole(folder.dir + "/" + reports[0]) : std::string();
}

// What follows the description of an exception in each crash log. The log file ends its lines with
// "\r\n", while the report uses a plain "\n".
const std::vector<std::string> kCrashLogTail = {"!\r\n", "Writing minidump...\r\n", "Error: Unknown exception!\r\n"};

TEST(CrashHandler, ACrashWhileTheLogIsLockedReportsAndExits)
{
    CrashFolder folder;
    // The time source is swapped first, so the next message asks it for the time while the log
    // holds its lock, and crashes there.
    int status = folder.crashChild([] {
        kj::setLogTimeSource(crashInsideTheLog);
        print_message("this line takes the lock and crashes\n");
    });
    EXPECT_EQ(status, 255);
    // The log file ends its lines as the log does; a raised signal has no access detail.
    expectInOrder(readWhole(folder.log),
                  {"before\r\n", "Crashed due to continuable exception EXCEPTION_ACCESS_VIOLATION at address 0x",
                   "!\r\n", "Writing minidump...\r\n", "Error: Unknown exception!\r\n"});
}

// Volatile keeps the compiler from knowing that the address is 0, so the read in readNowhere() is
// really carried out.
volatile uintptr_t g_nowhere = 0;

// The fault itself, kept from the undefined-behaviour checks of sanitizer builds.
__attribute__((noinline, no_sanitize("undefined"))) int readNowhere()
{
    return *reinterpret_cast<volatile int*>(g_nowhere);
}

TEST(CrashHandler, ANullReadWritesAReportWithTheCodeAndABacktraceAndExitsMinus1)
{
    CrashFolder folder;
    int status = folder.crashChild([] { (void)readNowhere(); });
    EXPECT_EQ(status, 255);
    expectInOrder(readWhole(folder.log),
                  {"Crashed due to continuable exception EXCEPTION_ACCESS_VIOLATION at address 0x",
                   " while reading address 0x0000000000000000\n!\r\n", "Writing minidump...\r\n",
                   "Error: Unknown exception!\r\n"});
    std::vector<std::string> reports = folder.files("Trevinor_BuildID7_");
    // Has to hold before the first name is used.
    ASSERT_EQ(reports.size(), 1u);
    const std::string& name = reports[0];
    // Trevinor_BuildID7_yyyy-mm-dd_hh-mm-ss.mdmp
    ASSERT_EQ(name.size(), std::string("Trevinor_BuildID7_2026-01-01_00-00-00.mdmp").size()) << name;
    EXPECT_EQ(name.substr(name.size() - 5), ".mdmp");
    std::string report = readWhole(folder.dir + "/" + name);
    expectInOrder(report, {"EXCEPTION_ACCESS_VIOLATION", "Code: 0xC0000005", "SIGSEGV", "Registers:",
                           "Backtrace:\n", "Memory map:\n", "[stack]"});
    // The backtrace names frames of this executable.
    size_t trace = report.find("Backtrace:\n");
    size_t map = report.find("Memory map:\n");
    // The search is limited to the part between the two headings, because the memory map names the
    // executable too.
    EXPECT_NE(report.substr(trace, map - trace).find("app_tests"), std::string::npos);
}

// Each frame keeps a page of its own, so the recursion reaches the guard page below the stack.
volatile int g_depthLimit = 1 << 30;

// The limit is volatile, so the compiler cannot tell how deep the calls go. Adding page[0] after
// the call keeps it from becoming a loop, which would use no further stack. Reaching the limit
// would take 2^30 frames of 4096 bytes, or 4 TiB.
__attribute__((noinline)) int recurseForever(int depth)
{
    volatile char page[4096];
    page[0] = char(depth);
    if (depth >= g_depthLimit)
        return 0;
    return recurseForever(depth + 1) + page[0];
}

TEST(CrashHandler, AStackOverflowIsReportedFromTheAlternateStack)
{
    CrashFolder folder;
    // Once the stack is used up, a handler has no room on it. A complete log and report therefore
    // show that the handler ran on a stack of its own.
    int status = folder.crashChild([] { (void)recurseForever(0); });
    EXPECT_EQ(status, 255);
    expectInOrder(readWhole(folder.log), {"Crashed due to continuable exception EXCEPTION_STACK_OVERFLOW at address 0x",
                                          "!\r\n", "Writing minidump...\r\n", "Error: Unknown exception!\r\n"});
    EXPECT_EQ(folder.files("Trevinor_BuildID7_").size(), 1u);
}

// Small frames that each touch both ends, so no page below the stack is stepped over.
__attribute__((noinline)) int recurseInSmallSteps(int depth)
{
    volatile char block[256];
    block[0] = char(depth);
    block[255] = char(depth);
    if (depth >= g_depthLimit)
        return 0;
    return recurseInSmallSteps(depth + 1) + block[0] + block[255];
}

// An alternate signal stack belongs to one thread, so the main thread's does not help a worker.
// Both ways of starting a worker have to provide one.
TEST(CrashHandler, AStackOverflowOnAnEngineThreadIsReported)
{
    struct Case {
        const char* thread;
        void (*body)();
    };
    const Case cases[] = {
        {"started by the engine",
         [] {
             // The overflow ends the whole process with the handler's status, so the join does not
             // return and the child does not get as far as status 0.
             std::thread worker = platform::startThread([] { (void)recurseInSmallSteps(0); });
             worker.join();
         }},
        {"the job queue's worker, started as a plain thread",
         [] {
             BackgroundJobQueue queue;
             // The thread is started without the engine's helper, so the signal stack has to come
             // from the worker loop itself.
             std::thread worker([&] { queue.workerLoop(); });
             BackgroundJobQueue::Job job = {[](void*) { (void)recurseInSmallSteps(0); }, kj::allocate(8)};
             queue.push(&job, 1);
             worker.join(); // the job ends the process
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.thread);
        CrashFolder folder;
        EXPECT_EQ(folder.crashChild(c.body), 255);
        std::vector<std::string> log = {"Crashed due to continuable exception EXCEPTION_STACK_OVERFLOW at address 0x"};
        log.insert(log.end(), kCrashLogTail.begin(), kCrashLogTail.end());
        expectInOrder(readWhole(folder.log), log);
        expectInOrder(onlyReport(folder), {"EXCEPTION_STACK_OVERFLOW", "Registers:", "Backtrace:\n", "Memory map:\n"});
    }
}

// Checks that a SignalStack object swaps in its own stack and puts back the previous one, with
// address and size, when it goes out of scope.
TEST(CrashHandler, AStartedThreadPutsBackTheSignalStackItFound)
{
    std::vector<char> mine(64 * 1024);
    stack_t before = {};
    before.ss_sp = mine.data();
    before.ss_size = mine.size();
    std::thread worker = platform::startThread([&] {
        stack_t inside = {};
        EXPECT_EQ(sigaltstack(nullptr, &inside), 0);
        // The engine's helper has already given this thread a signal stack, so it must not be
        // marked as disabled.
        EXPECT_EQ(inside.ss_flags & SS_DISABLE, 0);
        {
            // Makes the test's buffer the current stack, so that there is something recognisable
            // for the nested object to replace and restore.
            ASSERT_EQ(sigaltstack(&before, nullptr), 0);
            platform::SignalStack nested;
            stack_t own = {};
            sigaltstack(nullptr, &own);
            EXPECT_NE(own.ss_sp, before.ss_sp);
        }
        stack_t after = {};
        sigaltstack(nullptr, &after);
        EXPECT_EQ(after.ss_sp, before.ss_sp);
        EXPECT_EQ(after.ss_size, before.ss_size);
        // Takes the test's buffer out of use as a signal stack before the thread's own clean-up
        // runs.
        stack_t none = {};
        none.ss_flags = SS_DISABLE;
        sigaltstack(&none, nullptr);
    });
    worker.join();
}

#if defined(__x86_64__)
// Has to stay equal to the literal in the assembler code below, as the test builds the expected
// register text from it.
constexpr uint64_t kCorruptStackPointer = 0x00000DEAD0000000ull;

// Points the stack at unmapped memory, then reads address 0.
__attribute__((noinline)) void faultWithACorruptStackPointer()
{
    // With the stack pointer set to an unmapped address, clearing eax also clears all of rax, so
    // the load reads address 0. That read is the fault to be reported, not an access to the stack.
    asm volatile("movabs $0x00000DEAD0000000, %%rsp\n\t"
                 "xorl %%eax, %%eax\n\t"
                 "movl (%%rax), %%eax\n\t"
                 :
                 :
                 : "rax", "memory");
}
#endif

// The registers and the fault address do not depend on the stack, so they have to be reported. The
// backtrace does depend on it and may fail, but the memory map must still follow.
TEST(CrashHandler, ACorruptStackPointerStillGivesTheRegistersTheFaultAndTheRestOfTheReport)
{
#if defined(__x86_64__)
    CrashFolder folder;
    int status = folder.crashChild([] { faultWithACorruptStackPointer(); });
    EXPECT_EQ(status, 255);
    std::vector<std::string> log = {"Crashed due to continuable exception EXCEPTION_ACCESS_VIOLATION at address 0x",
                                    " while reading address 0x0000000000000000\n"};
    log.insert(log.end(), kCrashLogTail.begin(), kCrashLogTail.end());
    expectInOrder(readWhole(folder.log), log);
    std::string rsp = "rsp = 0x";
    // Writes the 16 hexadecimal digits from the highest to the lowest, four bits at a time, which
    // gives "rsp = 0x00000DEAD0000000".
    for (int shift = 60; shift >= 0; shift -= 4)
        rsp += "0123456789ABCDEF"[(kCorruptStackPointer >> shift) & 15];
    std::vector<std::string> report = {"EXCEPTION_ACCESS_VIOLATION", "Fault address: 0x0000000000000000\n",
                                       "Registers:\n", rsp, "rip = 0x", "Backtrace:\n"};
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // The unwinder faults on the broken stack (the sanitizers' own unwinders stop instead).
    report.push_back("(the stack could not be read)\n");
#endif
    report.insert(report.end(), {"Memory map:\n", "[stack]"});
    expectInOrder(onlyReport(folder), report);
#else
    GTEST_SKIP() << "the stack pointer is set by x86-64 code";
#endif
}

TEST(CrashHandler, MemoryMapPathsUnderTheHomeFolderAreWrittenWithATilde)
{
    CrashFolder folder;
    std::filesystem::create_directory(folder.dir + "/home");
    // The trailing slash is deliberate input: the home folder has to be recognised with it as
    // well.
    folder.home = folder.dir + "/home/";
    // One file in the home folder, one whose path only starts with the same letters.
    const std::string inside = folder.dir + "/home/mapped.bin", beside = folder.dir + "/homework.bin";
    // The child maps both files and keeps the mappings until the crash, so both paths are in its
    // memory map. Status 4 would mean that mapping failed.
    int status = folder.crashChild([&] {
        for (const std::string& path : {inside, beside}) {
            FILE* out = std::fopen(path.c_str(), "w");
            std::fputs("mapped", out);
            std::fclose(out);
            int file = open(path.c_str(), O_RDONLY);
            if (mmap(nullptr, 6, PROT_READ, MAP_PRIVATE, file, 0) == MAP_FAILED)
                _exit(4);
        }
        (void)readNowhere();
    });
    EXPECT_EQ(status, 255);
    std::string report = onlyReport(folder);
    // When the heading is missing, the position is cut down to the text's length. That gives an
    // empty string, where substr would otherwise throw.
    std::string map = report.substr(std::min(report.find("Memory map:\n"), report.size()));
    EXPECT_NE(map.find(" ~/mapped.bin\n"), std::string::npos) << map;
    EXPECT_EQ(map.find(inside), std::string::npos);
    // "homework.bin" begins with the same letters as the home folder but is not inside it, so its
    // path has to stay whole.
    EXPECT_NE(map.find(" " + beside + "\n"), std::string::npos) << map;
}

// The report goes beside the log, whatever the working folder.
TEST(CrashHandler, TheReportGoesBesideTheLogNotIntoTheWorkingFolder)
{
    CrashFolder folder;
    // The child runs in a subfolder while the log stays in the parent folder, so the two possible
    // places for the report differ.
    folder.work = folder.dir + "/elsewhere";
    std::filesystem::create_directory(folder.work);
    EXPECT_EQ(folder.crashChild([] { (void)readNowhere(); }), 255);
    EXPECT_EQ(folder.files("Trevinor_BuildID7_").size(), 1u);
    EXPECT_TRUE(std::filesystem::is_empty(folder.work));
}

// The backtrace writes the home folder as "~", as the memory map does.
TEST(CrashHandler, BacktracePathsUnderTheHomeFolderAreWrittenWithATilde)
{
    // The C library is on every backtrace (the handler's frame returns into it), by its full path.
    Dl_info info = {};
    // Asks the loader which file holds write(), which gives the full path of the C library on this
    // machine.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&::write), &info), 0);
    ASSERT_NE(info.dli_fname, nullptr);
    const std::string library = info.dli_fname;
    ASSERT_EQ(library.front(), '/');
    CrashFolder folder;
    // The library's own folder is declared to be the home folder, so a path known to be in the
    // backtrace has to be shortened. Cutting off the folder leaves a rest that starts with "/".
    folder.home = std::filesystem::path(library).parent_path().string();
    const std::string below = library.substr(folder.home.size()); // "/libc.so.6"
    const std::string& executable = library;
    EXPECT_EQ(folder.crashChild([] { (void)readNowhere(); }), 255);
    std::string report = onlyReport(folder);
    size_t trace = report.find("Backtrace:\n");
    size_t map = report.find("Memory map:\n");
    ASSERT_NE(trace, std::string::npos);
    ASSERT_NE(map, std::string::npos);
    const std::string backtrace = report.substr(trace, map - trace);
    // The line has to begin with "~", followed by the rest of the path and the opening bracket.
    // The full path must not appear anywhere in the backtrace.
    EXPECT_NE(backtrace.find("\n~" + below + "("), std::string::npos) << backtrace;
    EXPECT_EQ(backtrace.find(executable), std::string::npos) << backtrace;
}

// A signal another process sent names its sender instead of a fault address.
TEST(CrashHandler, ASentSignalNamesItsSenderNotAFaultAddress)
{
    CrashFolder folder;
    // The child sends the signal to itself, so the sender is the child's own process id and the
    // signal code is 0. There was no faulty access, so the report has no address to name.
    EXPECT_EQ(folder.crashChild([] { kill(getpid(), SIGSEGV); }), 255);
    std::string report = onlyReport(folder);
    EXPECT_NE(report.find("SIGSEGV (segmentation fault), code 0, sent by pid " + std::to_string(folder.lastChild) + "\n"),
              std::string::npos)
        << report;
    EXPECT_EQ(report.find("Fault address"), std::string::npos) << report;
}

// Flag 0 gives "continuable" and 1 gives "non-continuable"; with the unknown code, flag 2 leaves
// that wording out altogether. Access kinds 0, 1 and 8 add a read, write or execution text and a
// newline. Kind 3 adds nothing, and neither does a division by zero, although it has parameters as
// well.
TEST(CrashHandler, TheDescriptionNamesTheCodeAndTheAccess)
{
    struct Case {
        uint32_t code;
        uint32_t flags;
        uint32_t parameterCount;
        uintptr_t access;
        const char* text;
    };
    const Case cases[] = {
        {0xC0000005u, 0, 2, 0, "continuable exception EXCEPTION_ACCESS_VIOLATION at address 0x0000000000001234"
                               " while reading address 0x0000000000000010\n"},
        {0xC0000006u, 1, 2, 1, "non-continuable exception EXCEPTION_IN_PAGE_ERROR at address 0x0000000000001234"
                               " while writing to address 0x0000000000000010\n"},
        {0xC0000005u, 0, 2, 8, "continuable exception EXCEPTION_ACCESS_VIOLATION at address 0x0000000000001234"
                               " triggering data execution prevention (DEP) at address 0x0000000000000010\n"},
        {0xC0000005u, 0, 2, 3, "continuable exception EXCEPTION_ACCESS_VIOLATION at address 0x0000000000001234"},
        {0xC0000094u, 0, 2, 0, "continuable exception EXCEPTION_INT_DIVIDE_BY_ZERO at address 0x0000000000001234"},
        {0x12345678u, 2, 0, 0, "<unknown> at address 0x0000000000001234"},
    };
    for (const Case& c : cases) {
        platform::ExceptionRecord record;
        record.code = c.code;
        record.flags = c.flags;
        record.address = 0x1234;
        record.parameterCount = c.parameterCount;
        // The first parameter is the kind of access and the second is the address it went to,
        // which is separate from the address of the instruction.
        record.parameters[0] = c.access;
        record.parameters[1] = 0x10;
        EXPECT_STREQ(exceptionCodeName(record).cStr(), c.text);
    }
}

TEST(CrashHandler, TheReportNameHasTheProductBuildAndTime)
{
    platform::LocalTime time;
    time.year = 2026;
    time.month = 3;
    time.day = 9;
    time.hour = 7;
    time.minute = 5;
    time.second = 4;
    char name[128];
    // The month, day and time parts are filled up to two digits, so March becomes "03". That keeps
    // the names equally long and in order of time when sorted.
    platform::formatCrashReportName("Trevinor", 0, time, name, sizeof(name));
    EXPECT_STREQ(name, "Trevinor_BuildID0_2026-03-09_07-05-04.mdmp");
}

// Maps a signal and its detail code to an exception code. The context may be null, and for SIGABRT
// the signal information too, which gives an unknown, non-continuable exception at address 0.
TEST(CrashHandler, SignalsBecomeTheExceptionsTheyStandFor)
{
    siginfo_t info = {};
    info.si_code = FPE_INTDIV;
    EXPECT_EQ(platform::exceptionRecordForSignal(SIGFPE, &info, nullptr).code, 0xC0000094u);
    info.si_code = ILL_ILLOPC;
    EXPECT_EQ(platform::exceptionRecordForSignal(SIGILL, &info, nullptr).code, 0xC000001Du);
    info.si_code = BUS_ADRALN;
    EXPECT_EQ(platform::exceptionRecordForSignal(SIGBUS, &info, nullptr).code, 0x80000002u);
    platform::ExceptionRecord abort = platform::exceptionRecordForSignal(SIGABRT, nullptr, nullptr);
    EXPECT_STREQ(exceptionCodeName(abort).cStr(), "non-continuable exception <unknown> at address 0x0000000000000000");
}

} // namespace
