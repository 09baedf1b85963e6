#pragma once
// The application shell: the program's entry, its ordered start-up and shutdown, the frame loop
// with the window's fade-out, and the window procedure that turns window messages into input
// events. Everything here runs on the main thread.
//
//   int main() { MyServices services; return runProgram(services); }
//
// runProgram returns 0 after a normal run, 1 when no application object resulted and -1 after
// an error: a kj::Exception or a standard exception (kj::BadAlloc among them) is logged as
// "Error: %s\n" and shown in a message box, anything else logged as "Error: Unknown
// exception!\n"; shutdown follows in every case and releases only what exists. An error before
// the log file opened opens it first, so the log of every run tells how it ended.
//
// What start-up needs of the layers above (the configuration, the application object) and of
// the GPU device comes through ShellServices; its renderer defaults to a device that draws
// nothing, so the program runs with a window and no GPU.
#include "engine/app/Application.h"
#include "engine/app/GameLoop.h"
#include "engine/core/AutoPtr.h"
#include "engine/core/String.h"
#include "platform/CrashHandler.h"
#include "platform/Window.h"

#include <cstdint>

// The window modes, as the configuration's WindowMode numbers them.
enum : int32_t { kWindowed = 0, kWindowedMax = 1, kBorderless = 2, kFullscreen = 3 };

// What the window and the renderer are created with.
struct WindowSettings {
    kj::String title = "kj::Application"; // also the product name
    bool resizable = true;
    int32_t placement[4] = {20, 20, 960, 640}; // x, y, width, height
    int32_t windowMode = 0;                     // a WindowMode value (kWindowed...)
    int32_t depthBits = 16;
    int32_t sampleCount = 1;
    int32_t refreshRate[2] = {0, 0}; // numerator, denominator
};

// Handed to the application factory: both members are the executable's directory.
struct ApplicationPaths {
    kj::String dataDirectory;
    kj::String secondaryDirectory;
};

class ShellServices {
public:
    virtual ~ShellServices() = default;

    // Creates the process-wide configuration with its defaults and loads the user's file.
    virtual void createConfiguration() = 0;
    // Fills the window's placement (x, y and the size option's width and height) and mode
    // from the display configuration.
    virtual void applyDisplayConfiguration(WindowSettings& settings) = 0;
    virtual int32_t gameLoopMaxIterations() = 0;
    // The application object; null when none could be made.
    virtual kj::AutoPtr<kj::Application> createApplication(const ApplicationPaths& paths) = 0;

    // The folder the log file is written in; empty (the default): the working directory.
    virtual kj::String fileDirectory() { return kj::String(); }

    // The renderer: by default a device that draws nothing.
    virtual bool rendererExists() { return m_rendererReady; }
    // An empty text on success, else the failure.
    virtual kj::String initializeRenderer(int32_t width, int32_t height, int32_t depthBits, int32_t sampleCount);
    virtual void releaseRenderer() { m_rendererReady = false; }
    // The back buffer follows a new client size: an empty text on success, else the failure.
    virtual kj::String resizeRenderer(int32_t width, int32_t height);
    virtual void present(int32_t syncInterval) { (void)syncInterval; }
    virtual void setFrameBufferDirty() {}
    // Once per frame loop iteration, before the game loop's tick: the device makes what other
    // threads asked it for since the last call.
    virtual void realizePendingResources() {}

private:
    bool m_rendererReady = false;
};

// The shell's process-wide variables.
struct ShellState {
    kj::AutoPtr<kj::Application> application;
    kj::AutoPtr<kj::GameLoop> gameLoop;
    ShellServices* services = nullptr;
    WindowSettings settings;
    bool windowOpen = false;
    bool running = true;
    float fadeAlpha = 255.0f;
    float fadeStep = 0.0f;
    bool focused = false;
    bool captured = false;
    bool relativeMouse = false;
    int32_t clientSize[2] = {0, 0};
    int32_t windowPosition[2] = {0, 0};
    int32_t currentWindowMode = 0;
    // Last phase posted per virtual-key code (0 pressed, 1 released) and per mouse button
    // (3 pressed, 4 released); any other value is unreported, so the next press or release is.
    int32_t keyPhases[256] = {};
    int32_t buttonPhases[6] = {};
    // The pointer position last posted ((-1, -1): none, or it left the window).
    int32_t pointer[2] = {-1, -1};
};
ShellState& shell();

// The entry: sends SIGHUP and SIGQUIT on as SIGTERM (a close request once the window exists),
// arms the crash handler (unless a debugger is attached) and runs the store wrapper under the
// three failure handlers.
int runProgram(ShellServices& services);
// A crash's description: "continuable exception EXCEPTION_ACCESS_VIOLATION at address 0x...",
// with the access detail for access faults. The crash handler (platform/CrashHandler.h) writes
// the same text.
kj::String exceptionCodeName(const platform::ExceptionRecord& record);
// Starts the store runtime (its absence is logged and the run goes on), runs the application,
// stops the runtime.
int runSteamWrapper(ShellServices& services);
// The store's warning hook: logs the text as it stands.
void logSteamWarning(int32_t severity, const char* text);
// Start-up, frame loop and shutdown.
int runApplication(ShellServices& services);
// Ordered release; safe to call again and after a start-up that stopped at any step.
void shutdownApplication();

// The main thread's loop: runs until the closing window is fully transparent.
void runFrameLoop();
// Where a window mode puts the window: its client area and style (style.topmost is the z-order).
// Borderless covers the monitor and stays on top, moving an existing window there at once; the
// other modes centre the requested size (or the settings' size) on the monitor's work area, the
// top edge never above it, and WindowedMax maximises. Fullscreen opens an ordinary window.
struct WindowPlacement {
    platform::WindowRect rect;
    platform::WindowStyle style;
};
WindowPlacement computeWindowPlacement(int32_t mode, int32_t width, int32_t height);
// Restyles and places the window for the mode (0, 0: the settings' size) and records the mode.
void setWindowMode(int32_t mode, int32_t width, int32_t height);
// Opens the main window from the settings; throws kj::InitError on failure, and when SDL fell
// back to a driver that shows nothing without SDL_VIDEODRIVER asking for it (no display).
void createMainWindow();
// The window procedure: one window message in, input events and shell changes out.
void mainWindowProc(const platform::WindowMessage& message);
// Focus lost: every phase unreported, a reset event, the cursor freed.
void resetInputOnFocusLoss();
// A message box with the text, the caption "Error" and the warning icon (never blocking
// without a display).
void showErrorMessage(const char* text);
