#pragma once
// The program tests' player: TREVINOR_INPUT_SCRIPT names a text file of steps that are played
// into the main window's event queue as the window system would send them, one step a frame,
// so the input goes the whole way through the window procedure, the shell and the input state
// to the screens and the world. Each step is logged as "Input script: <step>" once done.
//
//   await main-menu     holds until that is on screen and takes input: main-menu, pause,
//                       save, load (the save and load screen in either mode), options,
//                       inventory, map or world (no screen open); gives up, and stops the
//                       script, after kAwaitFrames frames of something else taking input
//   frames 10           lets ten frames pass
//   move 139 212        the pointer to a place in the window, in client pixels
//   down 1 / up 1       a mouse button (1 left, 2 right, 3 middle) where the pointer is
//   click 139 212       move there, press and release the left button (three frames)
//   wheel -3            turns the mouse wheel where the pointer is, in notches (positive away
//                       from the user, negative towards)
//   key Escape          press and release a key by SDL's key name (two frames)
//   keydown W / keyup W a key held down from one step to a later one (names may hold spaces:
//                       keydown Left Shift)
//   tap E / tap button 1  a key, or a mouse button where the pointer is, pressed and released
//                       within one frame
//   pad a down / pad a up    a button of the script's virtual gamepad, by SDL's name
//   axis leftx 32767    an axis of that pad (leftx, lefty, rightx, righty; y grows down)
//   size 1000 600       the window's client area resized, as the player drags its frame
//   shot hover.tga      writes the frame just drawn to a TGA file
//   close               closes the window
//   face Reeve          turns and tilts the view with the mouse, as a player does, until it
//   face 250.5 221      looks at the middle of the nearest entity of that name (its name, label
//                       text or template; names may hold spaces), or turns to a point
//   walkto 2 Reeve      holds W, steering with the mouse, until the player stands within 2 m
//   walkto 1 250.5 221  (across the ground) of that entity or point, then lets W go; a target
//                       that goes with the world mid-walk (a door taken) ends the step; a walk
//                       stopped steps aside (D) a few times before it gives up
//   fight OakfordLaneWolf  faces the nearest entity of that name and strikes it (the left
//                       button), walking up while it is more than kFightReach away, until it
//                       is gone (fallen), at most kFightStrikes times; each strike is logged
//
// A face, walkto or fight whose target cannot be found, that does not settle, or whose walk is
// stopped (by what is solid, or not reaching the target in kAwaitFrames), stops the script
// with the line's number and the distance left, and closes the window, as a lost await does.
//
// Blank lines and lines starting with '#' are skipped. A step that cannot be read stops the
// script with "Input script: line N not understood: ...". Main thread only.
//
// Each frame of a scripted run, once the intro is over, first waits for the work of the other
// threads (a world job, a save, the background queue's bakes and loads), so that a script plays
// the same on a quiet machine and on a busy one. Benchmarks that time the world as a player
// meets it set TREVINOR_INPUT_SCRIPT_PLAYER_TIMING=1: the frames then wait for nothing, and
// that work overlaps them as it does in play.
#include "engine/core/Array.h"
#include "engine/core/AutoPtr.h"
#include "engine/core/String.h"
#include "engine/math/Vector.h"

#include <cstdint>
#include <functional>

class InputScript {
public:
    // A scripted run asks for this many frames a second: each frame is then the game loop's
    // largest step, 1/30 s of play, however long the machine takes to draw it, so that the same
    // script plays the same game time under any load.
    static constexpr int32_t kFrameRate = 30;
    // An await gives up once another screen that takes input (or the world) has been on show for
    // this many frames: the step is logged, the script stops and the window is closed.
    static constexpr int32_t kAwaitFrames = 3000;

    // The player's feet, the camera's eye, its view direction (unit length) and that direction
    // along the ground (unit length).
    struct Aim {
        kj::Vector3<float> feet, eye, direction, forward;
    };

    // What the program offers the script: the screen on show that takes input (the await names,
    // or empty), writing the last drawn frame, closing the window.
    struct Hooks {
        std::function<bool(const char* path)> writeFrame;
        std::function<void()> closeWindow;
        // Where the player aims from; false while there is no world to aim in.
        std::function<bool(Aim& aim)> playerAim;
        // The middle of the nearest entity of a name, as drawn; false when there is none.
        std::function<bool(const kj::String& name, kj::Vector3<float>& at)> locate;
    };

    // The mouse's turn a degree of the view's error, and at most a frame, in pixels: about half
    // the error each frame at the default sensitivity, so the view settles without swinging.
    static constexpr float kTurnPixelsPerDegree = 12.0f;
    static constexpr int32_t kMaxTurnPixels = 1500;
    // A face also tilts the view onto the target's middle, within kFacedPitchDegrees, or as far
    // as the camera tilts.
    static constexpr float kPitchPixelsPerDegree = 8.0f;
    static constexpr float kFacedPitchDegrees = 4.0f;
    // A face settles once within this many degrees; it gives up after kAimFrames.
    static constexpr float kFacedDegrees = 2.0f;
    static constexpr int32_t kAimFrames = 300;
    // A walk that moves less than kStuckMetres in kStuckFrames has been stopped.
    static constexpr float kStuckMetres = 0.3f;
    static constexpr int32_t kStuckFrames = 90;
    // A stopped walk first steps aside (D held for kSidestepFrames) up to kSidesteps times, as a
    // player walks round a stone; then it has been stopped for good.
    static constexpr int32_t kSidesteps = 3;
    static constexpr int32_t kSidestepFrames = 30;
    // A fight strikes once every kStrikeFrames frames (the button held four) while the view is
    // within kStrikeDegrees of the target, from within kFightReach metres.
    static constexpr int32_t kStrikeFrames = 20;
    static constexpr int32_t kFightStrikes = 40;
    static constexpr float kStrikeDegrees = 15.0f;
    static constexpr float kFightReach = 2.0f;

    // The script named by TREVINOR_INPUT_SCRIPT, waiting for the other threads unless
    // TREVINOR_INPUT_SCRIPT_PLAYER_TIMING is "1"; null without one or when it cannot be read
    // (logged).
    static kj::AutoPtr<InputScript> fromEnvironment();
    // A script from its text.
    explicit InputScript(const char* text);

    // Whether each frame waits for the other threads' work before it runs.
    bool waitsForOtherThreads() const noexcept { return m_waitsForOtherThreads; }

    // Once a drawn frame, with what it showed: plays at most one step.
    void frameDrawn(const char* shown, const Hooks& hooks);
    bool isDone() const noexcept { return m_next >= m_steps.count(); }

private:
    struct Step {
        enum Kind { Await, Frames, Move, Down, Up, Wheel, Key, TapKey, TapButton, PadButton, PadAxis, Size, Shot, Close, Face, WalkTo, Fight } kind = Frames;
        int32_t a = 0, b = 0;
        bool down = false;
        // face and walkto: the point aimed at, when the target is one; walkto: the reach.
        bool isPoint = false;
        kj::Vector2<float> point{0.0f, 0.0f};
        float reach = 0.0f;
        kj::String text; // await: the name; key: the key name; shot: the path; face, walkto: the target
        kj::String line; // as logged
        int32_t lineNumber = 0;
    };

    bool parse(const kj::String& line, int32_t lineNumber);
    // One frame of a face or walkto: true once the step is over; false with the script stopped
    // (m_next past the end) when it fails.
    bool aim(const Step& step, const Hooks& hooks);
    void fail(const Step& step, const char* why, float metresLeft, const Hooks& hooks);
    // Lets go of what a face, walkto or fight holds down: W, D, the left button.
    void releaseHeld();

    kj::Array<Step> m_steps;
    bool m_waitsForOtherThreads = true;
    int32_t m_next = 0;
    int32_t m_framesLeft = -1;
    int32_t m_awaitedFrames = 0;
    // The running face or walkto: its frames, W held, the frames settled, where the walk last
    // made headway and when.
    int32_t m_aimFrames = 0;
    bool m_walking = false;
    int32_t m_settledFrames = 0;
    kj::Vector3<float> m_headwayAt{0.0f, 0.0f, 0.0f};
    int32_t m_headwayFrame = 0;
    // The walk's steps aside so far, and the frames left of the one under way.
    int32_t m_sidesteps = 0;
    int32_t m_sidestepFrames = 0;
    // The running fight: strikes made, frames into the current one (-1: none under way).
    int32_t m_strikes = 0;
    int32_t m_strikeFrame = -1;
    // The view's tilt last frame, in degrees: a face whose tilt stops short has met the camera's
    // limit.
    float m_lastPitch = 0.0f;
};
