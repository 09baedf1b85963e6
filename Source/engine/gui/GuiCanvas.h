#pragma once
// kj::GuiCanvas: what the GUI toolkit draws through. The toolkit hands it images, text and
// measurements in window pixels; the game's graphics hub implements it (tests implement it with a
// recorder), so the toolkit sees neither the hub nor the device.
//
//   class HubCanvas : public kj::GuiCanvas { ... };   // drawImage -> the hub's sprites
//   gui.draw(canvas, false);                          // begin, every queued op, end
//
// Rectangles are (x, y, width, height) in window pixels, y growing downward; a source rectangle
// is (u, v, du, dv) in the image's own 0 to 1 space.
#include "engine/core/String.h"
#include "engine/math/Color.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector.h"

#include <cstdint>

namespace kj {

// How a text is drawn: the font by name, its pixel size, the colour of the text and of its drop
// shadow (alpha 0: no shadow) and the shadow's offset in pixels.
struct GuiTextStyle {
    String font = "Accidental Presidency";
    float size = 48.0f;
    RGBA color{255, 255, 255, 255};
    RGBA dropShadowColor{0, 0, 0, 255};
    Vector2<float> dropShadowOffset{2.0f, 2.0f};
};

// Where a text lies in its box.
enum class GuiTextAlign : int32_t { Left, Center, Right };

class GuiCanvas {
public:
    virtual ~GuiCanvas() = default;

    // A frame of GUI drawing on a window of this size in pixels; end draws what was given.
    virtual void begin(const Vector2<float>& windowSize) = 0;
    virtual void end() = 0;
    // Everything given so far lies under what follows (a canvas that draws text in a pass of its
    // own draws what it has here).
    virtual void endLayer() {}

    // The named image (an atlas entry or texture name; empty: plain colour) over rect, its source
    // part stretched, tinted by color, turned by rotation degrees about its centre.
    virtual void drawImage(const Rect2f& rect, const char* image, const Vector4<float>& source, RGBA color,
                           float rotation) = 0;
    // One line of text in box, vertically centred, placed by align; the style's size is in pixels.
    virtual void drawText(const Rect2f& box, const char* text, const GuiTextStyle& style, GuiTextAlign align) = 0;
    // The extent of text as drawText would draw it, in pixels.
    virtual Vector2<float> measureText(const char* text, const GuiTextStyle& style) = 0;
};

// A rectangle as nine pieces of one image: the corners unstretched at a size of
// min(0.4999 w, 0.499 h, border), the edges and the centre stretching the image's middle lines.
void drawNineSlice(GuiCanvas& canvas, const Rect2f& rect, float border, const char* image, RGBA color);

} // namespace kj
