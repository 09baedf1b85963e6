#pragma once
// The main window over SDL2: one window per process, its messages as records named after the
// window messages the shell's window procedure handles, mouse capture, opacity, the monitor and
// message boxes. SDL types stay in Window.cpp.
//
//   platform::createMainWindow("Trevinor", {0, 0, 960, 640}, platform::WindowStyle());
//   platform::WindowMessage message;
//   while (platform::pollWindowMessage(message))
//       handle(message);
//
// Keys arrive as Windows virtual-key codes (the numbers "Config/User.cfg" stores), mapped by
// virtualKeyForKey: letters, digits and punctuation by what the keyboard layout puts on the key,
// the other keys by their SDL scancode; keys without a code are dropped.
#include <cstdint>

namespace platform {

enum class WindowMessageKind : int32_t {
    Create,          // x, y: the window position
    Move,            // x, y: the new position
    Size,            // x, y: the client width and height (0, 0 when minimised, again when restored)
    Activate,        // active: gained (true) or lost the focus
    Close,           // fadeFrames: frames to fade out over (0 or less: at once)
    RawMouseMotion,  // x, y: relative motion
    KeyDown,         // keyCode
    KeyUp,           // keyCode
    SystemKeyDown,   // keyCode, with Alt held
    SystemKeyUp,     // keyCode, with Alt held
    MouseMove,       // x, y: the pointer in client pixels
    ButtonDown,      // button: 1 left, 2 right, 3 middle; x, y: the pointer in client pixels
    ButtonUp,        // button; x, y
    ExtraButtonDown, // extraButton: 1 the first, 2 the second extra button; x, y
    ExtraButtonUp,   // extraButton; x, y
    MouseWheel,      // wheelDelta: in 120ths of a notch, positive away from the user
    CaptureChanged,  // otherWindow: the capture went to another window
    MouseLeave,      // the pointer left the client area
};

struct WindowMessage {
    WindowMessageKind kind = WindowMessageKind::Create;
    int32_t x = 0;
    int32_t y = 0;
    int32_t keyCode = 0;
    int32_t button = 0;
    int32_t extraButton = 0;
    int32_t wheelDelta = 0;
    int32_t fadeFrames = 0;
    bool active = false;
    bool otherWindow = false;
};

// The virtual-key code of an SDL scancode (USB usage numbers: 4 is A), the key's US meaning; 0
// when the key has none.
int32_t virtualKeyForScancode(int32_t scancode) noexcept;
// The virtual-key code of a key press: for the letter, digit and punctuation keys the code of the
// SDL key code's character (',' gives VK_OEM_COMMA wherever the layout puts it), else, and for
// characters without a code, that of the scancode.
int32_t virtualKeyForKey(int32_t keycode, int32_t scancode) noexcept;

struct WindowRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// How the window looks: without frame (a popup), with a sizing frame, maximised, above others.
struct WindowStyle {
    bool borderless = false;
    bool resizable = false;
    bool maximized = false;
    bool topmost = false;
};

// Creates the main window with its client area at rect, in the style. False on failure, with
// the reason in lastWindowError. A create message is queued for the next poll.
bool createMainWindow(const char* title, const WindowRect& rect, const WindowStyle& style) noexcept;
// Restyles the window and moves its client area to rect; nothing without a window.
void placeMainWindow(const WindowRect& rect, const WindowStyle& style) noexcept;
// Sizes the client area, as the window system would on the player's drag; the size message
// follows at the next poll. Nothing without a window.
void setMainWindowSize(int32_t width, int32_t height) noexcept;
// Keeps the window above others, or not.
void setMainWindowTopmost(bool topmost) noexcept;
// The client area's position and size; false without a window.
bool getMainWindowRect(WindowRect& rect) noexcept;
// The style last applied (window systems without borders or stacking, as the headless ones,
// may not show it).
WindowStyle getMainWindowStyle() noexcept;
// Destroys the window and closes the video system; nothing when there is no window.
void destroyMainWindow() noexcept;
bool hasMainWindow() noexcept;
const char* lastWindowError() noexcept;

// Takes the next pending message; false when none is left. SDL's quit (a signal, the session
// ending) arrives as a close with no fade.
bool pollWindowMessage(WindowMessage& message) noexcept;
// Queues a close message with the number of fade frames (from any thread).
void postCloseMessage(int32_t fadeFrames) noexcept;

// Whether the main window has the keyboard focus. A headless video driver (dummy, offscreen)
// has no other window to give it to: its window has the focus from the start.
bool isMainWindowFocused() noexcept;

// Input as the window system would send it, queued on the main window after what is pending
// (the input script of the program tests): the pointer moved to x, y in client pixels; a button
// (1 left, 2 right, 3 middle) pressed or released where the pointer is; a key, by SDL's key name
// ("Escape", "Return", "W"), pressed or released; the wheel turned by notches (positive away
// from the user). False without a window or for an unknown key.
bool pushMouseMotion(int32_t x, int32_t y) noexcept;
// The pointer moved by (dx, dy) from where the last pushed motion left it.
bool pushMouseMotionBy(int32_t dx, int32_t dy) noexcept;
bool pushMouseButton(int32_t button, bool down) noexcept;
bool pushMouseWheel(int32_t notches) noexcept;
bool pushKey(const char* name, bool down) noexcept;

// Captures the mouse: relative motion, hidden cursor, pointer kept inside the client area less
// its first row and column. Off releases all three.
void setMouseCaptured(bool captured) noexcept;
// Moves the system cursor to x, y in client pixels; while the mouse is captured the cursor
// stands there once the capture ends. Nothing without a window.
void warpMousePointer(int32_t x, int32_t y) noexcept;

enum class OpacityResult { Set, Unsupported, Failed };
// Sets the window's opacity, 0 to 255. Unsupported where the window system has none.
OpacityResult setMainWindowOpacity(int32_t alpha) noexcept;

// The refresh rate of the window's monitor (the first monitor without a window); 60 when it is
// unknown or below 2.
int32_t getMonitorRefreshRate() noexcept;
// The full rectangle of that monitor, and the part of it not taken by task bars and docks;
// false when unknown.
bool getMonitorRect(WindowRect& rect) noexcept;
bool getMonitorWorkArea(WindowRect& rect) noexcept;
// The size of the full rectangle.
bool getMonitorSize(int32_t& width, int32_t& height) noexcept;
// Its physical size in millimetres from its pixel density; 0, 0 when unknown.
void getMonitorPhysicalSize(int32_t& widthMm, int32_t& heightMm) noexcept;

// Held modifier keys: bit 0 left Shift, 1 right Shift, 2 left Alt, 3 right Alt, 4 left Control,
// 5 right Control.
uint32_t readKeyModifiers() noexcept;

// Whether a message box can be shown: a display exists and the video driver is not a headless one.
bool canShowMessageBox() noexcept;
// A message box with an OK button and the warning icon, no owner window. Shows nothing (and does
// not block) when canShowMessageBox is false. While it waits for OK, a request to end the program
// ends it (runEndingOnRequest). The box is shown by a child process (runIsolated), so a display
// that fails it (an X server reset) cannot take the program down: false when it could not be
// shown, and the caller's log and exit code are what remains.
bool showWarningMessageBox(const char* caption, const char* text) noexcept;
// Runs call(user) in a child process and waits for it; the child ends with its parent. True when
// the call returned; false when no child could be made or the call crashed or was killed.
bool runIsolated(void (*call)(void* user), void* user) noexcept;
// Runs wait(user), a call that waits for the user (a message box), with SIGTERM, SIGINT, SIGHUP
// and SIGQUIT ending the process at once with status -1 (255), as a failure ends it: nothing
// reads the window's quit event meanwhile. The handlers of before are put back afterwards.
void runEndingOnRequest(void (*wait)(void* user), void* user) noexcept;

} // namespace platform
