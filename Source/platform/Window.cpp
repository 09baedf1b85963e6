/*
 * Runs the one main window over SDL and turns SDL's events into WindowMessage records that the
 * caller fetches with pollWindowMessage. Nearly everything goes through the single WindowState,
 * which is not locked. The push functions put made-up input into SDL's own queue, so it takes the
 * same path through translate as real input. Monitor queries also work before the window exists,
 * by opening the video system for their own duration. The last part shows a warning box in a
 * forked child, so that a failure inside the box's libraries cannot take the program down.
 */
#include "platform/Window.h"

#include "platform/Display.h"

#include <SDL.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <cerrno>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

namespace {

struct WindowState {
    SDL_Window* window = nullptr;
    uint32_t closeEvent = 0; // SDL user event carrying the fade frames
    // Set by createMainWindow and cleared by the next poll, which reports createX and createY in a
    // Create message ahead of all else.
    bool createPending = false;
    int32_t createX = 0;
    int32_t createY = 0;
    // A second message made from one SDL event (mouse motion gives a move and a raw motion).
    bool hasQueued = false;
    WindowMessage queued;
    // Where pushed input last put the pointer.
    int32_t pushedX = 0;
    int32_t pushedY = 0;
    // The style last asked for; the window is not asked whether it took it.
    WindowStyle style;
    char error[256] = {};
};

// The function-local static is built on first call, so other static initialisers may use it too.
WindowState& state()
{
    static WindowState s;
    return s;
}

// Call this straight after the failing SDL call, before another one replaces SDL's error text.
// Text beyond 255 characters is cut off.
void setError(const char* what)
{
    WindowState& s = state();
    std::snprintf(s.error, sizeof(s.error), "%s: %s", what, SDL_GetError());
}

// Scancode to virtual-key code, for the keys the game names.
struct KeyRow {
    SDL_Scancode scancode;
    int32_t key;
};
// Letters, digits, keypad digits and F1 to F12 are missing here because virtualKeyForScancode
// computes them. Left and right modifiers share one code, so the message does not tell them apart.
constexpr KeyRow kKeys[] = {
    {SDL_SCANCODE_BACKSPACE, 8},    {SDL_SCANCODE_TAB, 9},          {SDL_SCANCODE_RETURN, 13},
    {SDL_SCANCODE_KP_ENTER, 13},    {SDL_SCANCODE_LSHIFT, 16},      {SDL_SCANCODE_RSHIFT, 16},
    {SDL_SCANCODE_LCTRL, 17},       {SDL_SCANCODE_RCTRL, 17},       {SDL_SCANCODE_LALT, 18},
    {SDL_SCANCODE_RALT, 18},        {SDL_SCANCODE_PAUSE, 19},       {SDL_SCANCODE_CAPSLOCK, 20},
    {SDL_SCANCODE_ESCAPE, 27},      {SDL_SCANCODE_SPACE, 32},       {SDL_SCANCODE_PAGEUP, 33},
    {SDL_SCANCODE_PAGEDOWN, 34},    {SDL_SCANCODE_END, 35},         {SDL_SCANCODE_HOME, 36},
    {SDL_SCANCODE_LEFT, 37},        {SDL_SCANCODE_UP, 38},          {SDL_SCANCODE_RIGHT, 39},
    {SDL_SCANCODE_DOWN, 40},        {SDL_SCANCODE_PRINTSCREEN, 44}, {SDL_SCANCODE_INSERT, 45},
    {SDL_SCANCODE_DELETE, 46},      {SDL_SCANCODE_KP_MULTIPLY, 106}, {SDL_SCANCODE_KP_PLUS, 107},
    {SDL_SCANCODE_KP_MINUS, 109},   {SDL_SCANCODE_KP_PERIOD, 110},  {SDL_SCANCODE_KP_DIVIDE, 111},
    {SDL_SCANCODE_NUMLOCKCLEAR, 144}, {SDL_SCANCODE_SCROLLLOCK, 145}, {SDL_SCANCODE_EQUALS, 187},
    {SDL_SCANCODE_COMMA, 188},      {SDL_SCANCODE_MINUS, 189},      {SDL_SCANCODE_PERIOD, 190},
    // The other punctuation keys by their US meaning (VK_OEM_1 to VK_OEM_7, VK_OEM_102).
    {SDL_SCANCODE_SEMICOLON, 186},  {SDL_SCANCODE_SLASH, 191},      {SDL_SCANCODE_GRAVE, 192},
    {SDL_SCANCODE_LEFTBRACKET, 219}, {SDL_SCANCODE_BACKSLASH, 220}, {SDL_SCANCODE_NONUSHASH, 220},
    {SDL_SCANCODE_RIGHTBRACKET, 221}, {SDL_SCANCODE_APOSTROPHE, 222}, {SDL_SCANCODE_NONUSBACKSLASH, 226},
};

// The keys whose meaning the layout decides: letters, the digit row and punctuation. Keypad,
// function, cursor and modifier keys keep their scancode, whatever character they carry.
bool isCharacterKey(int32_t scancode)
{
    // Relies on SDL's scancode order: A to Z, 1 to 9, 0, then Return, Escape, Backspace, Tab and
    // Space, then Minus onwards. The gap between the two ranges keeps those five keys out.
    return (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_0) ||
           (scancode >= SDL_SCANCODE_MINUS && scancode <= SDL_SCANCODE_SLASH) ||
           scancode == SDL_SCANCODE_NONUSBACKSLASH;
}

// The virtual-key code of the character a key carries (SDL key codes of printable keys are
// their unshifted character); 0 for characters without one.
int32_t virtualKeyForCharacter(int32_t keycode)
{
    // SDL reports the lower-case letter while virtual-key codes use the upper-case one: 'q' gives
    // 65 + 16 = 81.
    if (keycode >= 'a' && keycode <= 'z')
        return 65 + (keycode - 'a');
    if (keycode >= '0' && keycode <= '9')
        return 48 + (keycode - '0');
    switch (keycode) {
    case ';': return 186;
    case '=':
    // Some layouts, the German one for instance, carry an unshifted plus on a key of its own,
    // which has the same virtual-key code.
    case '+': return 187;
    case ',': return 188;
    case '-': return 189;
    case '.': return 190;
    case '/': return 191;
    case '`': return 192;
    case '[': return 219;
    case '\\': return 220;
    case ']': return 221;
    case '\'': return 222;
    default: return 0;
    }
}

// Registers the event type once and keeps it. It returns 0 while SDL has no type to give, and the
// next call then tries again.
uint32_t closeEventType()
{
    WindowState& s = state();
    if (s.closeEvent == 0) {
        uint32_t type = SDL_RegisterEvents(1);
        if (type != uint32_t(-1))
            s.closeEvent = type;
    }
    return s.closeEvent;
}

// Returns false for events that have no message, which the poll loop then skips. Mouse motion also
// fills the queued slot, so one event can yield two messages.
bool translate(const SDL_Event& event, WindowMessage& m)
{
    WindowState& s = state();
    m = WindowMessage();
    // The type is known only at run time and so cannot be a case label. The test against 0 keeps
    // an unregistered type from matching.
    if (s.closeEvent != 0 && event.type == s.closeEvent) {
        m.kind = WindowMessageKind::Close;
        m.fadeFrames = event.user.code;
        return true;
    }
    switch (event.type) {
    case SDL_QUIT:
        m.kind = WindowMessageKind::Close;
        return true;
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_MOVED:
            m.kind = WindowMessageKind::Move;
            m.x = event.window.data1;
            m.y = event.window.data2;
            return true;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            m.kind = WindowMessageKind::Size;
            m.x = event.window.data1;
            m.y = event.window.data2;
            return true;
        case SDL_WINDOWEVENT_MINIMIZED:
            m.kind = WindowMessageKind::Size;
            return true;
        case SDL_WINDOWEVENT_RESTORED: {
            // No size change follows a restore from minimised: post the client size again.
            m.kind = WindowMessageKind::Size;
            int w = 0, h = 0;
            if (s.window)
                SDL_GetWindowSize(s.window, &w, &h);
            m.x = w;
            m.y = h;
            return true;
        }
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
            m.kind = WindowMessageKind::Activate;
            m.active = event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
            return true;
        case SDL_WINDOWEVENT_CLOSE:
            m.kind = WindowMessageKind::Close;
            return true;
        case SDL_WINDOWEVENT_LEAVE:
            m.kind = WindowMessageKind::MouseLeave;
            return true;
        default:
            return false;
        }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        // Keys without a virtual-key code are dropped, both press and release.
        m.keyCode = virtualKeyForKey(event.key.keysym.sym, event.key.keysym.scancode);
        if (m.keyCode == 0)
            return false;
        bool down = event.type == SDL_KEYDOWN;
        // Alt held with another key makes a system key message, as on Windows: Alt+F4 arrives as
        // SystemKeyDown with 115. The Alt key itself (18) stays an ordinary key.
        bool alt = (event.key.keysym.mod & KMOD_ALT) != 0 && m.keyCode != 18;
        m.kind = alt ? (down ? WindowMessageKind::SystemKeyDown : WindowMessageKind::SystemKeyUp)
                     : (down ? WindowMessageKind::KeyDown : WindowMessageKind::KeyUp);
        return true;
    }
    case SDL_MOUSEMOTION:
        m.kind = WindowMessageKind::MouseMove;
        m.x = event.motion.x;
        m.y = event.motion.y;
        // One slot is enough, because pollWindowMessage hands the queued message out before it
        // takes another SDL event.
        s.queued = WindowMessage();
        s.queued.kind = WindowMessageKind::RawMouseMotion;
        s.queued.x = event.motion.xrel;
        s.queued.y = event.motion.yrel;
        s.hasQueued = true;
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        bool down = event.type == SDL_MOUSEBUTTONDOWN;
        // The three main buttons go into button and the side buttons into extraButton; the test on
        // button below picks the message kind from that.
        switch (event.button.button) {
        case SDL_BUTTON_LEFT: m.button = 1; break;
        case SDL_BUTTON_RIGHT: m.button = 2; break;
        case SDL_BUTTON_MIDDLE: m.button = 3; break;
        case SDL_BUTTON_X1: m.extraButton = 1; break;
        case SDL_BUTTON_X2: m.extraButton = 2; break;
        default: return false;
        }
        m.x = event.button.x;
        m.y = event.button.y;
        if (m.button != 0)
            m.kind = down ? WindowMessageKind::ButtonDown : WindowMessageKind::ButtonUp;
        else
            m.kind = down ? WindowMessageKind::ExtraButtonDown : WindowMessageKind::ExtraButtonUp;
        return true;
    }
    case SDL_MOUSEWHEEL: {
        // With reversed ("natural") scrolling SDL flips the sign; this turns it back, so a wheel
        // movement has the same sign under either setting.
        int32_t y = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
        // A purely horizontal scroll has no vertical part and gives no message.
        if (y == 0)
            return false;
        m.kind = WindowMessageKind::MouseWheel;
        // Windows counts 120 units per notch, so two notches down give -240.
        m.wheelDelta = y * 120;
        return true;
    }
    default:
        return false;
    }
}

} // namespace

// Maps by key position alone, without regard to the layout. Ranges that run in step in both
// numberings are computed, the rest is looked up in kKeys, and 0 means no code.
int32_t virtualKeyForScancode(int32_t scancode) noexcept
{
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
        return 65 + (scancode - SDL_SCANCODE_A);
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9)
        return 49 + (scancode - SDL_SCANCODE_1);
    // SDL places 0 after 9, while virtual-key codes place it before 1, so it needs its own case.
    // The keypad's 0 is handled the same way.
    if (scancode == SDL_SCANCODE_0)
        return 48;
    if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9)
        return 97 + (scancode - SDL_SCANCODE_KP_1);
    if (scancode == SDL_SCANCODE_KP_0)
        return 96;
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12)
        return 112 + (scancode - SDL_SCANCODE_F1);
    for (const KeyRow& row : kKeys)
        if (row.scancode == scancode)
            return row.key;
    return 0;
}

// Takes the character first and the position second. On a French keyboard the key in the US Q
// position carries 'a' and gives 65, not 81. The key in the 2 position carries an accented letter
// that has no code, so its position decides and gives 50.
int32_t virtualKeyForKey(int32_t keycode, int32_t scancode) noexcept
{
    if (isCharacterKey(scancode))
        if (int32_t key = virtualKeyForCharacter(keycode))
            return key;
    return virtualKeyForScancode(scancode);
}

bool createMainWindow(const char* title, const WindowRect& rect, const WindowStyle& style) noexcept
{
    WindowState& s = state();
    // A second call keeps the existing window and ignores the new title, rectangle and style.
    if (s.window)
        return true;
    // SDL turns SIGINT and SIGTERM into its quit event from here on: a close without fade.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        setError("video");
        return false;
    }
    closeEventType();
    uint32_t flags = SDL_WINDOW_SHOWN | (style.resizable ? SDL_WINDOW_RESIZABLE : 0) |
                     (style.borderless ? SDL_WINDOW_BORDERLESS : 0) | (style.maximized ? SDL_WINDOW_MAXIMIZED : 0) |
                     (style.topmost ? SDL_WINDOW_ALWAYS_ON_TOP : 0);
    // A window that can take an OpenGL context where the video driver has OpenGL (the dummy
    // driver has none), else a plain one: the GPU device then draws headless.
    s.window = SDL_CreateWindow(title, rect.x, rect.y, rect.width, rect.height, flags | SDL_WINDOW_OPENGL);
    if (!s.window)
        s.window = SDL_CreateWindow(title, rect.x, rect.y, rect.width, rect.height, flags);
    s.style = style;
    if (!s.window) {
        // The error text is taken before the video system closes, since SDL calls made while
        // closing could replace it.
        setError("window");
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    int x = 0, y = 0;
    // The window may have been placed elsewhere than asked, so the Create message reports the
    // position SDL gives back.
    SDL_GetWindowPosition(s.window, &x, &y);
    s.createPending = true;
    s.createX = x;
    s.createY = y;
    return true;
}

void placeMainWindow(const WindowRect& rect, const WindowStyle& style) noexcept
{
    SDL_Window* window = state().window;
    if (!window)
        return;
    state().style = style;
    // Leaves the maximised or minimised state first, so that the size and position below apply to
    // a normal window.
    if (!style.maximized)
        SDL_RestoreWindow(window);
    SDL_SetWindowBordered(window, style.borderless ? SDL_FALSE : SDL_TRUE);
    SDL_SetWindowResizable(window, style.resizable ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowAlwaysOnTop(window, style.topmost ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowSize(window, rect.width, rect.height);
    SDL_SetWindowPosition(window, rect.x, rect.y);
    // Comes last, after the normal size and position have been requested.
    if (style.maximized)
        SDL_MaximizeWindow(window);
}

void setMainWindowSize(int32_t width, int32_t height) noexcept
{
    // Sizes of zero or less are ignored and the window stays as it is.
    if (SDL_Window* window = state().window; window && width > 0 && height > 0)
        SDL_SetWindowSize(window, width, height);
}

void setMainWindowTopmost(bool topmost) noexcept
{
    if (SDL_Window* window = state().window) {
        state().style.topmost = topmost;
        SDL_SetWindowAlwaysOnTop(window, topmost ? SDL_TRUE : SDL_FALSE);
    }
}

// Position and size are those of the client area, without borders. Without a window, rect is left
// untouched.
bool getMainWindowRect(WindowRect& rect) noexcept
{
    SDL_Window* window = state().window;
    if (!window)
        return false;
    SDL_GetWindowPosition(window, &rect.x, &rect.y);
    SDL_GetWindowSize(window, &rect.width, &rect.height);
    return true;
}

WindowStyle getMainWindowStyle() noexcept
{
    return state().style;
}

void destroyMainWindow() noexcept
{
    WindowState& s = state();
    if (!s.window)
        return;
    SDL_DestroyWindow(s.window);
    s.window = nullptr;
    // Undelivered messages belong to the old window and must not reach the next one. The style,
    // the error text and the pushed pointer position are kept.
    s.createPending = false;
    s.hasQueued = false;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool hasMainWindow() noexcept
{
    return state().window != nullptr;
}

const char* lastWindowError() noexcept
{
    return state().error;
}

// Delivers one message per call, so callers repeat it until it returns false. The order is the
// pending Create, then the queued second message, then SDL's events.
bool pollWindowMessage(WindowMessage& message) noexcept
{
    WindowState& s = state();
    if (s.createPending) {
        s.createPending = false;
        message = WindowMessage();
        message.kind = WindowMessageKind::Create;
        message.x = s.createX;
        message.y = s.createY;
        return true;
    }
    if (s.hasQueued) {
        s.hasQueued = false;
        message = s.queued;
        return true;
    }
    if (!s.window)
        return false;
    SDL_Event event;
    // Events without a message are consumed here, so false means that SDL's queue has run empty,
    // not that one event was uninteresting.
    while (SDL_PollEvent(&event))
        if (translate(event, message))
            return true;
    return false;
}

// Does nothing without a window. The frame count travels in the event's code field, where
// translate picks it up, and the close waits its turn behind events already in the queue.
void postCloseMessage(int32_t fadeFrames) noexcept
{
    uint32_t type = state().window ? closeEventType() : 0;
    if (type == 0)
        return;
    SDL_Event event;
    SDL_zero(event);
    event.type = type;
    event.user.code = fadeFrames;
    SDL_PushEvent(&event);
}

bool isMainWindowFocused() noexcept
{
    SDL_Window* window = state().window;
    if (!window)
        return false;
    // A headless driver has no real input focus, so its window counts as focused.
    return isHeadlessVideoDriver() || (SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

// The relative motion is measured from the last pushed position, not from the real pointer: (100,
// 50) followed by (130, 40) gives 30 and -10. The first push is measured from (0, 0).
bool pushMouseMotion(int32_t x, int32_t y) noexcept
{
    WindowState& s = state();
    if (!s.window)
        return false;
    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = SDL_GetWindowID(s.window);
    event.motion.x = x;
    event.motion.y = y;
    event.motion.xrel = x - s.pushedX;
    event.motion.yrel = y - s.pushedY;
    s.pushedX = x;
    s.pushedY = y;
    return SDL_PushEvent(&event) == 1;
}

// Adds to the last pushed position, so real mouse movement in between has no influence.
bool pushMouseMotionBy(int32_t dx, int32_t dy) noexcept
{
    const WindowState& s = state();
    return pushMouseMotion(s.pushedX + dx, s.pushedY + dy);
}

// Takes the button numbers that translate gives out: 1 left, 2 right, 3 middle. The click lands
// where the last pushed motion put the pointer.
bool pushMouseButton(int32_t button, bool down) noexcept
{
    WindowState& s = state();
    if (!s.window || button < 1 || button > 3)
        return false;
    // SDL numbers the middle button 2 and the right one 3, hence the table instead of passing the
    // number through.
    static constexpr uint8_t kButtons[] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE};
    SDL_Event event;
    SDL_zero(event);
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.windowID = SDL_GetWindowID(s.window);
    event.button.button = kButtons[button - 1];
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    event.button.x = s.pushedX;
    event.button.y = s.pushedY;
    return SDL_PushEvent(&event) == 1;
}

bool pushMouseWheel(int32_t notches) noexcept
{
    SDL_Window* window = state().window;
    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_MOUSEWHEEL;
    event.wheel.y = notches;
    event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    event.wheel.windowID = window ? SDL_GetWindowID(window) : 0;
    // The window is checked before the push, so an event prepared with window ID 0 never enters
    // the queue.
    return window && SDL_PushEvent(&event) == 1;
}

// The name is SDL's scancode name, and an unknown or null one gives false. The modifier state
// stays zero, so translate reports a key pushed after a pushed Alt as an ordinary key.
bool pushKey(const char* name, bool down) noexcept
{
    WindowState& s = state();
    SDL_Scancode scancode = name ? SDL_GetScancodeFromName(name) : SDL_SCANCODE_UNKNOWN;
    if (!s.window || scancode == SDL_SCANCODE_UNKNOWN)
        return false;
    SDL_Event event;
    SDL_zero(event);
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = SDL_GetWindowID(s.window);
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = scancode;
    // The key code comes from the current layout, so virtualKeyForKey treats the pushed key like a
    // real one.
    event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    return SDL_PushEvent(&event) == 1;
}

void setMouseCaptured(bool captured) noexcept
{
    SDL_Window* window = state().window;
    if (!window)
        return;
    if (captured) {
        int w = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        // Leaves out the first column and row: an 800 by 600 window gives 799 by 599 from (1, 1).
        // The lower limit of 1 keeps the rectangle from becoming empty in a tiny window.
        SDL_Rect rect = {1, 1, w > 1 ? w - 1 : 1, h > 1 ? h - 1 : 1};
        SDL_SetWindowMouseRect(window, &rect);
        SDL_SetRelativeMouseMode(SDL_TRUE);
        SDL_ShowCursor(SDL_DISABLE);
    } else {
        SDL_SetRelativeMouseMode(SDL_FALSE);
        SDL_SetWindowMouseRect(window, nullptr);
        SDL_ShowCursor(SDL_ENABLE);
    }
}

void warpMousePointer(int32_t x, int32_t y) noexcept
{
    if (SDL_Window* window = state().window)
        SDL_WarpMouseInWindow(window, x, y);
}

OpacityResult setMainWindowOpacity(int32_t alpha) noexcept
{
    SDL_Window* window = state().window;
    if (!window)
        return OpacityResult::Failed;
    // Values outside 0 to 255 are clamped before scaling to 0 to 1: 300 counts as 255 and gives
    // 1.0.
    float opacity = float(alpha < 0 ? 0 : alpha > 255 ? 255 : alpha) / 255.0f;
    if (SDL_SetWindowOpacity(window, opacity) == 0)
        return OpacityResult::Set;
    // SDL returns the same code for every failure, so its error text has to tell a missing feature
    // from a failed call.
    return std::strstr(SDL_GetError(), "not supported") ? OpacityResult::Unsupported : OpacityResult::Failed;
}

namespace {

// Falls back to display 0 without a window or when SDL cannot tell which display the window is on.
int displayIndex()
{
    SDL_Window* window = state().window;
    int index = window ? SDL_GetWindowDisplayIndex(window) : 0;
    return index < 0 ? 0 : index;
}

// The video system, opened for a query made before the window exists.
struct VideoForQuery {
    // True only if this object opened the video system, so the destructor never closes one that
    // the main window is using.
    bool opened = false;
    bool ok = true;
    VideoForQuery()
    {
        if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
            ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
            opened = ok;
        }
    }
    ~VideoForQuery()
    {
        if (opened)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
};

} // namespace

int32_t getMonitorRefreshRate() noexcept
{
    VideoForQuery video;
    SDL_DisplayMode mode;
    // SDL reports 0 for an unknown rate; anything below 2 is treated as unknown and answered with
    // 60.
    if (!video.ok || SDL_GetCurrentDisplayMode(displayIndex(), &mode) != 0 || mode.refresh_rate < 2)
        return 60;
    return mode.refresh_rate;
}

namespace {

// Shared by the two rectangle queries; query is an SDL function that returns 0 on success. On
// failure out is not changed.
template <typename Query>
bool monitorRect(WindowRect& out, Query query)
{
    // Must come before displayIndex and the query, which need the video system open, and it stays
    // open until the function returns.
    VideoForQuery video;
    SDL_Rect rect;
    if (!video.ok || query(displayIndex(), &rect) != 0)
        return false;
    out = {rect.x, rect.y, rect.w, rect.h};
    return true;
}

} // namespace

bool getMonitorRect(WindowRect& rect) noexcept
{
    return monitorRect(rect, SDL_GetDisplayBounds);
}

// The usable bounds leave out areas the desktop reserves, such as panels or a task bar.
bool getMonitorWorkArea(WindowRect& rect) noexcept
{
    return monitorRect(rect, SDL_GetDisplayUsableBounds);
}

bool getMonitorSize(int32_t& width, int32_t& height) noexcept
{
    WindowRect rect;
    if (!getMonitorRect(rect))
        return false;
    width = rect.width;
    height = rect.height;
    return true;
}

// Both sizes stay 0 unless the bounds and both densities are known.
void getMonitorPhysicalSize(int32_t& widthMm, int32_t& heightMm) noexcept
{
    widthMm = 0;
    heightMm = 0;
    VideoForQuery video;
    SDL_Rect rect;
    float hdpi = 0, vdpi = 0;
    int index = displayIndex();
    if (!video.ok || SDL_GetDisplayBounds(index, &rect) != 0 || SDL_GetDisplayDPI(index, nullptr, &hdpi, &vdpi) != 0 ||
        hdpi <= 0 || vdpi <= 0)
        return;
    // Pixels over dots per inch give inches, and 25.4 mm make an inch: 1920 pixels at 96 dpi are
    // 508 mm. Adding 0.5 rounds to the nearest millimetre.
    widthMm = int32_t(float(rect.w) / hdpi * 25.4f + 0.5f);
    heightMm = int32_t(float(rect.h) / vdpi * 25.4f + 0.5f);
}

// Packs each side of a modifier into its own bit, which the key messages cannot tell: left Shift
// with right Ctrl gives 1 + 32 = 33.
uint32_t readKeyModifiers() noexcept
{
    SDL_Keymod mod = SDL_GetModState();
    uint32_t bits = 0;
    if (mod & KMOD_LSHIFT) bits |= 1;
    if (mod & KMOD_RSHIFT) bits |= 2;
    if (mod & KMOD_LALT) bits |= 4;
    if (mod & KMOD_RALT) bits |= 8;
    if (mod & KMOD_LCTRL) bits |= 16;
    if (mod & KMOD_RCTRL) bits |= 32;
    return bits;
}

// Decides from the environment alone, so it works without starting SDL's video system.
bool canShowMessageBox() noexcept
{
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0))
        return false;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as no display.
    return (x11 && *x11) || (wayland && *wayland);
}

namespace {

constexpr int kEndRequests[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

// _exit may be called from a signal handler; exit may not, because it runs exit handlers and
// flushes streams that the interrupted code could be using.
void endOnRequest(int)
{
    _exit(255);
}

struct MessageBoxText {
    const char* caption;
    const char* text;
};

} // namespace

// Makes the four end requests finish the process at once with status 255 while wait blocks, then
// puts the earlier handlers back. Signal handlers belong to the whole process, so this affects the
// other threads too.
void runEndingOnRequest(void (*wait)(void* user), void* user) noexcept
{
    struct sigaction ending = {};
    ending.sa_handler = endOnRequest;
    sigemptyset(&ending.sa_mask);
    struct sigaction previous[sizeof(kEndRequests) / sizeof(kEndRequests[0])] = {};
    for (size_t i = 0; i < sizeof(kEndRequests) / sizeof(kEndRequests[0]); ++i)
        sigaction(kEndRequests[i], &ending, &previous[i]);
    wait(user);
    for (size_t i = 0; i < sizeof(kEndRequests) / sizeof(kEndRequests[0]); ++i)
        sigaction(kEndRequests[i], &previous[i], nullptr);
}

// Runs call in a forked copy of the process and waits for it. A crash there costs only the child,
// but whatever call writes to memory is lost with it; the exit status is the one result.
bool runIsolated(void (*call)(void* user), void* user) noexcept
{
    // Output still buffered at the fork would exist in both processes and could be written twice.
    std::fflush(nullptr);
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, the death signal would never come; a
        // changed parent ID reveals that case.
        if (::getppid() != parent)
            _exit(1);
        call(user);
        // Leaves without running the exit handlers and destructors the child inherited from the
        // parent.
        _exit(0);
    }
    int status = 0;
    // A signal can interrupt the wait while the child is still running, so the wait is repeated.
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// True once the box was shown and closed, false when there is no display or the child failed. The
// call blocks until then.
bool showWarningMessageBox(const char* caption, const char* text) noexcept
{
    if (!canShowMessageBox())
        return false;
    struct Shown {
        MessageBoxText box;
        bool isShown;
    } shown{{caption, text}, false};
    // An end request during the wait ends this process, and the child's parent-death signal then
    // removes the box from the screen.
    runEndingOnRequest(
        [](void* user) {
            auto* request = static_cast<Shown*>(user);
            request->isShown = runIsolated(
                [](void* box) {
                    const auto* message = static_cast<const MessageBoxText*>(box);
                    // The child cannot hand a value back through memory, so a failure leaves as a
                    // non-zero exit status, which runIsolated turns into false.
                    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, message->caption, message->text, nullptr) != 0)
                        _exit(2);
                },
                &request->box);
        },
        &shown);
    return shown.isShown;
}

} // namespace platform
