// Sections: the failure handlers; start-up and shutdown; the frame loop; the window procedure.
#include "engine/app/Shell.h"

#include "engine/app/Gamepads.h"
#include "engine/app/StoreRuntime.h"
#include "engine/app/SystemInfo.h"
#include "engine/core/Clock.h"
#include "engine/core/Exception.h"
#include "engine/core/Path.h"
#include "engine/io/Log.h"
#include "platform/CrashHandler.h"
#include "platform/Display.h"

#include <exception>

ShellState& shell()
{
    // Allocated once and never deleted, so no destructor of this state runs at process exit;
    // shutdownApplication releases the application, the renderer and the window explicitly while
    // the platform layer still works.
    static ShellState* state = new ShellState;
    return *state;
}

kj::String ShellServices::initializeRenderer(int32_t, int32_t, int32_t, int32_t)
{
    // Makes rendererExists answer true until releaseRenderer clears the flag; without that
    // clearing a second run would stop at the "Already initialized" check in runApplication.
    m_rendererReady = true;
    return kj::String();
}

kj::String ShellServices::resizeRenderer(int32_t, int32_t)
{
    return kj::String();
}

// --- The failure handlers -------------------------------------------------------------------

void showErrorMessage(const char* text)
{
    // No box to be had: the log holds the error and the exit code says it.
    platform::showWarningMessageBox("Error", text);
}

namespace {

constexpr const char* kTitle = "Trevinor";

// Logs before showing the box, so the text is already in the log while the box waits or if it
// cannot be shown.
void reportError(const char* text)
{
    print_message("Error: %s\n", text);
    showErrorMessage(text);
}

// The log file in the services' folder.
kj::String logFilePath(ShellServices& services)
{
    return kj::joinPath(services.fileDirectory().cStr(), kj::getLogFileName(kTitle).cStr());
}

// A failure before the log file opened opens it, so the file tells why the run ended.
void openLogForError(const kj::String& logPath) noexcept
{
    // The function is noexcept and runs inside a catch handler, so an exception leaving it would
    // terminate the process; a log that cannot be opened must not hide the error being reported.
    try {
        if (!kj::isLogFileOpen())
            kj::openLogFile(logPath.cStr());
    } catch (...) {
    }
}

// Runs body under the three handlers; a failure is reported, shutdown runs, and the result is -1.
template <typename Body>
int runHandled(const kj::String& logPath, Body body)
{
    try {
        return body();
    } catch (const kj::Exception& error) {
        openLogForError(logPath);
        reportError(error.what());
    } catch (const std::exception& error) {
        openLogForError(logPath);
        reportError(error.what());
    } catch (...) {
        openLogForError(logPath);
        print_message("Error: Unknown exception!\n");
    }
    // Shutdown itself can fail (a window system error, memory): that must not escape.
    try {
        // May follow a shutdown the body already did: the services pointer, the captured flag and
        // the windowOpen flag are cleared as each is released, so nothing is released twice.
        shutdownApplication();
    } catch (...) {
    }
    return -1;
}

} // namespace

int runProgram(ShellServices& services)
{
    const kj::String logPath = logFilePath(services);
    platform::forwardHangupAndQuitSignals();
    if (!platform::isDebuggerPresent())
        platform::installCrashHandler(logPath.cStr(), kTitle, kj::storeRuntime().buildId());
    // The outer of two runHandled layers: it covers the store calls around the application, while
    // failures within the application are already turned into -1 by the inner layer.
    return runHandled(logPath, [&] { return runSteamWrapper(services); });
}

kj::String exceptionCodeName(const platform::ExceptionRecord& record)
{
    char text[256];
    platform::formatExceptionDescription(record, text, sizeof(text));
    return kj::String(text);
}

void logSteamWarning(int32_t, const char* text)
{
    // The text goes through "%s" because it comes from outside: a percent sign in it would
    // otherwise be read as a format directive.
    print_message("%s", text);
}

int runSteamWrapper(ShellServices& services)
{
    kj::StoreRuntime& store = kj::storeRuntime();
    if (!store.init())
        print_message("Steam: API init failed (Steam must be running)!\n");
    // Asked again after init instead of trusting its result: the hook and the statistics request
    // each depend on their own interface being there.
    if (store.hasClient())
        store.setWarningHook(logSteamWarning);
    if (store.hasUserStats())
        store.requestCurrentStats();
    // runApplication catches what start-up and the frame loop throw and returns -1, so the store's
    // shutdown below is reached after a failed run too.
    int result = runApplication(services);
    store.shutdown();
    return result;
}

// --- Start-up and shutdown ------------------------------------------------------------------

int runApplication(ShellServices& services)
{
    return runHandled(logFilePath(services), [&] {
        ShellState& s = shell();
        // A new run starts from the initial values (tests run the shell more than once).
        s.running = true;
        // The frame loop runs while this is above 0. A finished run leaves it at 0, and without
        // the reset the next run would end before its first frame.
        s.fadeAlpha = 255.0f;
        s.fadeStep = 0.0f;
        s.focused = false;
        s.captured = false;
        s.relativeMouse = false;
        // Matches no position reported inside the window, so the first button press posts a move
        // to its place first.
        s.pointer[0] = s.pointer[1] = -1;
        s.services = &services;

        services.createConfiguration();

        s.settings = WindowSettings();
        s.settings.title = kTitle;
        s.settings.resizable = false;
        // The position of this call decides what the services can change: title and resizable set
        // above may be overridden, while depth, sample count and refresh rate are assigned
        // afterwards and win.
        services.applyDisplayConfiguration(s.settings);
        s.settings.depthBits = 32;
        s.settings.sampleCount = 1;
        // A fraction, numerator over denominator: a 60 Hz monitor gives 60/1.
        s.settings.refreshRate[0] = platform::getMonitorRefreshRate();
        s.settings.refreshRate[1] = 1;

        kj::openLogFile(
            kj::joinPath(services.fileDirectory().cStr(), kj::getLogFileName(s.settings.title.cStr()).cStr()).cStr());
        print_message("[ %s ]\n", s.settings.title.cStr());

        SystemInfo info = readSystemInfo();
        print_message("Build ID is %i.\n", info.buildId);
        print_message("CPU is %s.\n", info.cpuName.isEmpty() ? "unknown" : info.cpuName.cStr());
        print_message("There is %d/%d MB of RAM used.\n", int32_t(info.totalPhysicalMB - info.availablePhysicalMB),
                      int32_t(info.totalPhysicalMB));

        // Zero counts as pressed in this table, so a zeroed entry would make keyMessage drop the
        // first press of that key as a repeat.
        for (int32_t& phase : s.keyPhases)
            phase = kj::kKeyNone;
        for (int32_t& phase : s.buttonPhases)
            phase = int32_t(kj::MousePhase::Last);

        // Has to come before the renderer, which is created with the clientSize that this call
        // fills in.
        createMainWindow();

        print_message("Initializing rendering.\n");
        if (services.rendererExists())
            throw kj::InitError("D3D11: Already initialized!");
        kj::String failure =
            services.initializeRenderer(s.clientSize[0], s.clientSize[1], s.settings.depthBits, s.settings.sampleCount);
        // The renderer reports failure as text, not by throwing; turning it into an InitError
        // brings it to the handlers that log and show it and then shut down.
        if (!failure.isEmpty())
            throw kj::InitError(failure);

        print_message("Initializing input.\n");
        kj::initInputDeviceState();

        kj::initTimer();

        // SDL delivers relative motion once the mouse is captured: nothing to register.
        print_message("Initializing raw mouse input.\n");

        int32_t widthMm = 0, heightMm = 0;
        platform::getMonitorPhysicalSize(widthMm, heightMm);
        print_message("Monitor is %d mm x %d mm.\n", widthMm, heightMm);

        print_message("Creating game loop.\n");
        s.gameLoop = kj::GameLoopVariableTimeStep::create(services.gameLoopMaxIterations());

        // Taken before the application exists, so the frame loop calls onFocusChanged only for
        // changes from this point on, not for the initial state.
        s.focused = platform::isMainWindowFocused();

        print_message("Creating application.\n");
        ApplicationPaths paths;
        paths.dataDirectory = getExecutableDirectory();
        paths.secondaryDirectory = paths.dataDirectory;
        s.application = services.createApplication(paths);
        // Returns 1 without an exception, so runHandled does not step in: no message box appears,
        // and shutdown has to be called here by hand.
        if (!s.application) {
            print_message("FAILED!\n");
            shutdownApplication();
            return 1;
        }

        print_message("Running application.\n");
        runFrameLoop();
        shutdownApplication();
        return 0;
    });
}

void shutdownApplication()
{
    ShellState& s = shell();
    print_message("Shutting down rendering.\n");
    // The application goes first, while the renderer and the window it may still use exist; then
    // the renderer, and the window last.
    s.application.reset();
    if (s.services)
        s.services->releaseRenderer();
    // The services belong to the run; messages handled after it must not reach them.
    s.services = nullptr;
    if (s.captured) {
        platform::setMouseCaptured(false);
        s.captured = false;
    }
    print_message("Shutting down window.\n");
    if (s.windowOpen) {
        platform::destroyMainWindow();
        s.windowOpen = false;
    }
    print_message("DONE!\n");
}

WindowPlacement computeWindowPlacement(int32_t mode, int32_t width, int32_t height)
{
    ShellState& s = shell();
    WindowPlacement placement;
    if (mode == kBorderless) {
        placement.style.borderless = true;
        placement.style.topmost = true;
        // Without a monitor rectangle the settings' size is used, placed at the origin.
        if (!platform::getMonitorRect(placement.rect))
            placement.rect = {0, 0, s.settings.placement[2], s.settings.placement[3]};
        platform::placeMainWindow(placement.rect, placement.style);
        return placement;
    }
    placement.style.resizable = s.settings.resizable;
    placement.style.maximized = mode == kWindowedMax;
    platform::WindowRect& rect = placement.rect;
    // The requested size counts only if both values are positive: 800 by 0 takes width and height
    // from the settings, never a mix of the two.
    rect.width = width > 0 && height > 0 ? width : s.settings.placement[2];
    rect.height = width > 0 && height > 0 ? height : s.settings.placement[3];
    // SDL places and sizes the client area, and the window system adds the frame around it:
    // the client area is centred where a framed window of that client size would put it.
    platform::WindowRect work;
    if (!platform::getMonitorWorkArea(work))
        work = {0, 0, rect.width, rect.height};
    // For a 1920 by 1040 work area at (0, 0) and a 960 by 640 client area, x is 960 - 480 = 480
    // and y is 520 - 320 = 200. A client area 1200 high would give y = 520 - 600 = -80, which the
    // check below raises to 0.
    rect.x = work.width / 2 + work.x - rect.width / 2;
    rect.y = work.height / 2 + work.y - rect.height / 2;
    if (rect.y <= 0)
        rect.y = 0;
    return placement;
}

void setWindowMode(int32_t mode, int32_t width, int32_t height)
{
    WindowPlacement placement = computeWindowPlacement(mode, width, height);
    platform::placeMainWindow(placement.rect, placement.style);
    // The Activate message reads this mode to decide whether the window's topmost state follows
    // activation.
    shell().currentWindowMode = mode;
}

void createMainWindow()
{
    ShellState& s = shell();
    print_message("Creating window.\n");
    int32_t mode = s.settings.windowMode;
    WindowPlacement placement = computeWindowPlacement(mode, 0, 0);
    if (!platform::createMainWindow(s.settings.title.cStr(), placement.rect, placement.style)) {
        print_message("%s\n", platform::lastWindowError());
        throw kj::InitError("Failed to create a window.");
    }
    // Set before the display check, so that when it throws, shutdownApplication still destroys the
    // window just created.
    s.windowOpen = true;
    // A window nobody can see would run until killed.
    if (platform::isWithoutDisplay())
        throw kj::InitError("No display found: set DISPLAY or WAYLAND_DISPLAY, or SDL_VIDEODRIVER=offscreen to run "
                            "without one.");
    if (mode == kBorderless) {
        setWindowMode(kBorderless, 0, 0);
        // Borderless takes the size of the covered monitor, not the configured one; the renderer
        // is created with these numbers.
        s.clientSize[0] = placement.rect.width;
        s.clientSize[1] = placement.rect.height;
    } else {
        s.clientSize[0] = s.settings.placement[2];
        s.clientSize[1] = s.settings.placement[3];
    }
    s.currentWindowMode = mode;
}

// --- The frame loop -------------------------------------------------------------------------

namespace {

void fadeStep()
{
    ShellState& s = shell();
    if (s.fadeAlpha >= 255.0f)
        return;
    // Truncates, then limits to 0..255. With a fade of 10 frames the step is 25.5, so after the
    // first drawn frame 229.5 becomes an opacity of 229.
    int32_t alpha = int32_t(s.fadeAlpha);
    alpha = alpha < 0 ? 0 : alpha > 255 ? 255 : alpha;
    if (platform::setMainWindowOpacity(alpha) == platform::OpacityResult::Failed)
        print_message("Error (%d) setting the window attributes when fading out (alpha = %d)\n", 0, alpha);
}

void releaseCapture()
{
    ShellState& s = shell();
    platform::setMouseCaptured(false);
    s.captured = false;
}

} // namespace

// Closing only clears running; the loop goes on ticking and rendering until fadeAlpha reaches 0,
// so the application must cope with frames after the close request.
void runFrameLoop()
{
    ShellState& s = shell();
    while (s.fadeAlpha > 0.0f) {
        if (!s.running)
            fadeStep();

        platform::WindowMessage message;
        // Drains the whole queue before the tick, so a resize or close that is waiting takes
        // effect in this iteration's frame. An exception from the window procedure leaves the loop
        // and ends in runHandled.
        while (platform::pollWindowMessage(message))
            mainWindowProc(message);

        bool focused = platform::isMainWindowFocused();
        if (focused != s.focused) {
            s.focused = focused;
            if (s.application)
                s.application->onFocusChanged(focused);
        }

        // Capture is wanted only while the window has focus and relative mode is on; both branches
        // act just on a difference. If a reset freed the mouse while both still hold, the next
        // iteration captures it again.
        if (focused && s.relativeMouse && !s.captured) {
            platform::setMouseCaptured(true);
            s.captured = true;
        } else if (s.captured && !(focused && s.relativeMouse)) {
            releaseCapture();
        }

        kj::storeRuntime().runCallbacks();
        pollGamepads();
        if (s.services)
            s.services->realizePendingResources();

        float interpolation = 0.0f;
        // Fade and rendering advance only when the tick reports a frame, so the fade's length is
        // counted in drawn frames, not in loop iterations.
        if (s.gameLoop && s.application && s.gameLoop->tick(*s.application, &interpolation)) {
            if (!s.running) {
                s.fadeAlpha -= s.fadeStep;
                if (s.fadeAlpha < 0.0f)
                    s.fadeAlpha = 0.0f;
            }
            s.application->render(interpolation);
            if (s.services) {
                s.services->present(s.application->isVSyncEnabled() ? 1 : 0);
                s.services->setFrameBufferDirty();
            }
        }
    }
}

// --- The window procedure -------------------------------------------------------------------

void resetInputOnFocusLoss()
{
    ShellState& s = shell();
    // No release is posted for keys held at this moment; the reset event below covers them. With
    // the phases forgotten, a key pressed again afterwards is reported even if its release was
    // never seen.
    for (int32_t& phase : s.keyPhases)
        phase = kj::kKeyNone;
    for (int32_t& phase : s.buttonPhases)
        phase = int32_t(kj::MousePhase::Last);
    kj::postResetEvent();
    releaseCapture();
}

namespace {

void keyMessage(int32_t keyCode, uint32_t phase)
{
    ShellState& s = shell();
    // Keeps the index within the 256 entries of keyPhases. The comparison below then drops
    // auto-repeat: a held key sends many key-down messages but posts one press.
    int32_t key = keyCode & 0xFF;
    if (s.keyPhases[key] == int32_t(phase))
        return;
    kj::postKeyEvent(phase, kj::KeyCode(key), platform::readKeyModifiers());
    s.keyPhases[key] = int32_t(phase);
}

void pointerMessage(kj::MousePhase phase, int32_t x, int32_t y)
{
    ShellState& s = shell();
    s.pointer[0] = x;
    s.pointer[1] = y;
    kj::postMousePositionEvent(phase, {x, y}, platform::readKeyModifiers());
}

// A press lands where the window system says it is, even where no motion reported that place
// (the pointer was captured, or it was moved there without one).
void buttonMessage(int32_t button, kj::MousePhase phase, const platform::WindowMessage& message)
{
    ShellState& s = shell();
    // The range test must precede the table lookup, as buttonPhases has 6 entries. It also
    // discards the 0 that extraButton returns for an unknown button.
    if (button < 1 || button > 5 || s.buttonPhases[button] == int32_t(phase))
        return;
    // With the last position at (-1, -1), a press at (40, 30) posts a move to (40, 30) and then
    // the press. In relative mode positions are not posted at all.
    if (!s.relativeMouse && (message.x != s.pointer[0] || message.y != s.pointer[1]))
        pointerMessage(kj::MousePhase::Move, message.x, message.y);
    kj::postMouseButtonEvent(phase, kj::MouseButton(button), platform::readKeyModifiers());
    s.buttonPhases[button] = int32_t(phase);
}

int32_t extraButton(int32_t which)
{
    return which == 1 ? 5 : which == 2 ? 4 : 0;
}

} // namespace

void mainWindowProc(const platform::WindowMessage& message)
{
    using Kind = platform::WindowMessageKind;
    ShellState& s = shell();
    switch (message.kind) {
    case Kind::Create:
    case Kind::Move:
        s.windowPosition[0] = message.x;
        s.windowPosition[1] = message.y;
        break;
    case Kind::Size:
        // A minimised window (0, 0) leaves the back buffer and the application's size alone.
        s.clientSize[0] = message.x;
        s.clientSize[1] = message.y;
        if (message.x > 0 && message.y > 0) {
            // Size messages can arrive before the renderer exists or after the services are
            // detached. The back buffer is resized before onResize, so the application reacts with
            // the new size already in place.
            if (s.services && s.services->rendererExists()) {
                kj::String failure = s.services->resizeRenderer(message.x, message.y);
                if (!failure.isEmpty())
                    throw kj::InitError(failure);
            }
            if (s.application)
                s.application->onResize(message.x, message.y);
        }
        break;
    case Kind::Activate:
        if (!message.active) {
            // Skipped during the fade-out, when running is already false.
            if (s.running)
                resetInputOnFocusLoss();
            // A topmost window would keep covering the window the user switched to; activation
            // puts it back on top.
            if (s.currentWindowMode == kBorderless)
                platform::setMainWindowTopmost(false);
        } else if (s.currentWindowMode == kBorderless) {
            platform::setMainWindowTopmost(true);
        }
        break;
    case Kind::Close:
        s.running = false;
        // 30 frames give a step of 8.5, reaching 0 after 30 drawn frames. Zero or fewer ends the
        // loop after the current iteration and avoids dividing by zero.
        if (message.fadeFrames <= 0)
            s.fadeAlpha = 0.0f;
        else
            s.fadeStep = 255.0f / float(message.fadeFrames);
        break;
    case Kind::RawMouseMotion:
        if (s.relativeMouse)
            kj::postMouseRelativeMoveEvent({message.x, message.y}, platform::readKeyModifiers());
        break;
    case Kind::SystemKeyDown:
        // Alt+Enter always goes borderless; it never goes back to a window.
        if ((message.keyCode & 0xFF) == 13)
            setWindowMode(kBorderless, 0, 0);
        // Enter is still passed on as a normal press after the mode switch.
        keyMessage(message.keyCode, kj::kKeyPressed);
        break;
    case Kind::KeyDown:
        keyMessage(message.keyCode, kj::kKeyPressed);
        break;
    case Kind::KeyUp:
    case Kind::SystemKeyUp:
        // System and ordinary releases share one path, so a key pressed with Alt held and released
        // without it still ends as released.
        keyMessage(message.keyCode, kj::kKeyReleased);
        break;
    case Kind::MouseMove:
        if (!s.relativeMouse)
            pointerMessage(kj::MousePhase::Move, message.x, message.y);
        break;
    case Kind::ButtonDown:
        buttonMessage(message.button, kj::MousePhase::ButtonDown, message);
        break;
    case Kind::ButtonUp:
        buttonMessage(message.button, kj::MousePhase::ButtonUp, message);
        break;
    case Kind::ExtraButtonDown:
        buttonMessage(extraButton(message.extraButton), kj::MousePhase::ButtonDown, message);
        break;
    case Kind::ExtraButtonUp:
        buttonMessage(extraButton(message.extraButton), kj::MousePhase::ButtonUp, message);
        break;
    case Kind::MouseWheel:
        // Integer division with the sign turned: 120 gives -1, -240 gives 2, and a delta smaller
        // than 120, such as 60, gives 0.
        kj::postMouseWheelEvent(message.wheelDelta / -120, platform::readKeyModifiers());
        break;
    case Kind::CaptureChanged:
        if (message.otherWindow && s.running)
            resetInputOnFocusLoss();
        break;
    case Kind::MouseLeave:
        // Storing (-1, -1) makes the next press inside the window post its position first.
        if (!s.relativeMouse)
            pointerMessage(kj::MousePhase::Leave, -1, -1);
        break;
    }
}
