#pragma once
// kj::Gui: the immediate-mode core of the menus. Once per frame a screen begins a GUI frame, its
// widgets test their rectangles against the pointer events recorded since the last frame and
// queue draw operations by layer, and the frame is drawn through a kj::GuiCanvas and ended.
//
//   kj::Gui gui({1280, 720}, {1920, 1080});       // virtual size, window size
//   gui.handleInput(event, previous);             // as events arrive
//   gui.beginFrame(dt);
//   if (gui.testButton(rect, kj::Gui::Left).flags & kj::Gui::Clicked) ...;
//   gui.endFrame(false);                          // after the widgets
//   gui.playQueuedSounds(audio);
//   gui.draw(canvas, false);
//
// Layout is in virtual units. The virtual screen is scaled to fit the window and centred
// (letterboxed): pixel = (virtual + offset) / factor, with factor the larger of the two size
// ratios, so that the whole virtual screen is visible.
//
// Navigation: a first press of a pad's direction buttons (the pad and the stick directions) sets
// a pending step; a held direction repeats after kNavigationDelay and then every
// kNavigationRepeat, at most one step per frame. The keyboard gives no steps. A screen takes the
// step by clearing navigationPending.
//
// Sounds: playSound queues a sound unless the same one was queued less than kSoundWindow ago;
// playQueuedSounds plays the frame's queue through the game audio.
#include "engine/core/Array.h"
#include "engine/core/String.h"
#include "engine/gui/GuiCanvas.h"
#include "engine/math/Color.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector.h"

#include <cstdint>

class GameAudio;

namespace kj {

class InputEvent;

// Interpolation with t' = (t - 1)^3 + 1; colours per channel, rounded and clamped to 0..255.
RGBA easeOutCubicLerp(RGBA from, RGBA to, float t);
Vector2<float> easeOutCubicLerp(const Vector2<float>& from, const Vector2<float>& to, float t);

// An opacity in 0..1 as an alpha byte: the integer part of 255 x opacity + 0.5, clamped.
uint8_t alphaByte(float opacity) noexcept;
// color with its alpha multiplied by the opacity.
RGBA fadeColor(RGBA color, float opacity) noexcept;

class Gui {
public:
    enum MouseButton : int32_t { Left = 0, Right = 1, Middle = 2, MouseButtonCount = 3 };

    // ButtonState::flags.
    enum : uint32_t {
        Clicked = 1,  // pressed and released inside the rectangle this frame
        Hovered = 2,  // the pointer is inside
        Held = 4,     // the button is down after a press inside
        Released = 8, // the button was released inside this frame
    };

    struct ButtonState {
        uint32_t flags = 0;
        MouseButton button = Left;
        int32_t clicks = 0;  // clicks this frame
        float moved = 0.0f;  // while held: how far the pointer has moved since the press
    };

    static constexpr float kNavigationDelay = 0.35f;
    static constexpr float kNavigationRepeat = 0.1f;
    static constexpr float kSoundWindow = 0.1f;
    // Layers above this one are drawn on it.
    static constexpr int32_t kTopLayer = 31;

    // One queued draw operation.
    enum class OpKind : int32_t { Image, Text, Frame };
    struct Op {
        OpKind kind = OpKind::Image;
        int32_t params = 0; // image parameters or text style index
        Rect2f rect;        // virtual units
        String name;        // image name, or the text
        float border = 0.0f; // frames: the corner size
        GuiTextAlign align = GuiTextAlign::Left;
    };
    struct ImageParams {
        Vector4<float> source{0.0f, 0.0f, 1.0f, 1.0f};
        float rotation = 0.0f;
        RGBA color{255, 255, 255, 255};
    };
    struct QueuedSound {
        String name;
        float volume = 1.0f;
        float pitch = 1.0f;
        float lowPassCutoff = 22000.0f;
    };

    // The queued operations and the mapping to the window.
    struct Impl {
        Vector2<float> virtualSize;
        Vector2<float> screenSize;
        float factor = 1.0f;  // virtual units per pixel
        Vector2<float> offset; // virtual units left and above the virtual screen
        Array<Array<Op>> layers; // kept between frames, emptied by clearOps
        int32_t topLayer = -1;   // the highest layer given an operation since clearOps
        Array<ImageParams> imageParams;
        Array<GuiTextStyle> textStyles;

        int32_t addImageParams(const ImageParams& params);
        int32_t addTextStyle(const GuiTextStyle& style);
        // A negative layer is the current top layer (the highest given an operation this frame, or
        // 0); layers above kTopLayer are kTopLayer.
        void pushOp(Op op, int32_t layer);
        void updateScale();
        Vector2<float> toPixels(const Vector2<float>& point) const noexcept;
        Vector2<float> toVirtual(const Vector2<float>& pixels) const noexcept;
    };

    Gui(const Vector2<float>& virtualSize, const Vector2<float>& screenSize);
    ~Gui();
    Gui(const Gui&) = delete;
    Gui& operator=(const Gui&) = delete;

    Impl& impl() noexcept { return m_impl; }
    const Impl& impl() const noexcept { return m_impl; }
    void setScreenSize(const Vector2<float>& screenSize);

    // Clears the queued operations, ages the recently played sounds and runs the navigation repeat.
    void beginFrame(float dt);
    // Clears the frame's pointer events and per-frame input; without the focus every held button
    // and direction is let go.
    void endFrame(bool noFocus);
    void clearOps();

    // Feeds one event (previous: the last event of the same key or button, or null); true when
    // the GUI took it.
    bool handleInput(const InputEvent& event, const InputEvent* previous);
    ButtonState testButton(const Rect2f& rect, MouseButton button) const;
    // The pointer relative to the rectangle's corner, when it lies inside.
    bool getPointerInRect(const Rect2f& rect, Vector2<float>& point) const;
    bool isPointerInRect(const Rect2f& rect) const;

    // Draw operations, in virtual units. layer -1: the current top layer.
    void drawImage(const Rect2f& rect, const char* image, RGBA color, int32_t layer = -1,
                   const Vector4<float>& source = {0.0f, 0.0f, 1.0f, 1.0f}, float rotation = 0.0f);
    void drawText(const Rect2f& box, const char* text, const GuiTextStyle& style, GuiTextAlign align,
                  int32_t layer = -1);
    // A nine-slice frame of image around rect; style: the corner piece's width and height and the
    // colour.
    struct BorderStyle {
        float pieceWidth = 16.0f;
        float pieceHeight = 16.0f;
        RGBA color{255, 255, 255, 255};
    };
    void drawBorder(const Rect2f& rect, const char* image, const BorderStyle& style, int32_t layer = -1);
    // The extent of a text in virtual units.
    Vector2<float> measureText(GuiCanvas& canvas, const char* text, const GuiTextStyle& style) const;

    // Draws the layers in ascending order through the canvas, in window pixels; with
    // showDebugRectangles, every operation's rectangle is outlined too.
    void draw(GuiCanvas& canvas, bool showDebugRectangles);

    void playSound(const char* name, float volume = 1.0f, float pitch = 1.0f, float lowPassCutoff = 22000.0f);
    // Plays the queued sounds and empties the queue; a name the sound registry does not hold
    // throws a kj::Exception naming it, after the others were played.
    void playQueuedSounds(GameAudio& audio);
    const Array<QueuedSound>& queuedSounds() const noexcept { return m_queuedSounds; }

    // Pointer and navigation state.
    Vector2<float> pointer{-1.0e6f, -1.0e6f}; // virtual units
    int32_t wheel = 0;                        // this frame
    bool pointerMoved = false;                // this frame
    int32_t navigationX = 0;
    int32_t navigationY = 0;
    bool navigationPending = false;
    // Whether a press of this button is down now.
    bool isButtonDown(MouseButton button) const noexcept { return m_buttons[button].down; }

private:
    struct PointerEvent {
        MouseButton button = Left;
        bool down = false;
        Vector2<float> position;
        Vector2<float> pressPosition; // releases: where the press was
        bool hadPress = false;        // releases: whether a press was recorded
    };
    struct ButtonRecord {
        bool down = false;
        Vector2<float> pressPosition;
    };
    struct RecentSound {
        String name;
        float age = 0.0f;
    };
    void pointerButton(MouseButton button, bool down);
    void navigationPress(int32_t button);

    Impl m_impl;
    Array<PointerEvent> m_events;
    ButtonRecord m_buttons[MouseButtonCount];
    Array<QueuedSound> m_queuedSounds;
    Array<RecentSound> m_recentSounds;
    int32_t m_heldNavigationButton = -1;
    float m_navigationTimer = 0.0f;
};

} // namespace kj
