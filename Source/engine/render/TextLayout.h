#pragma once
// Fonter: lays out UTF-8 text in a kj::Font. Lines break at line feeds and, with wrap on, at the
// last space that fits the box width (a word with no space before it is cut between
// characters); each line is placed by the alignment and every visible glyph becomes a quad of
// four vertices and six indices written into a preallocated TextBuffer.
//
//   TextBuffer buffer(0x6000, 0x4000);
//   Fonter::Params params;
//   params.m_font = kj::getResource<kj::Font>("Font-Sans");
//   kj::Rect2f box(10, 10, 200, 0);
//   Fonter::addText(buffer, box, true, params, "Hello, world");   // box.y: one line past the text
//   kj::Vector2<float> size = Fonter::measureText({200, 0}, true, params, "Hello, world");
//
// Layout allocates nothing once its per-thread line lists have grown to the largest text: quads
// go into the buffer's arrays, which never grow (a quad that does not fit is logged and dropped).
#include "engine/core/Array.h"
#include "engine/math/Color.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector.h"
#include "engine/reflection/Reflection.h"
#include "engine/reflection/Resource.h"
#include "engine/render/Font.h"
#include "engine/render/VertexLayout.h"

#include <cstdint>

// Horizontal part (left 0, centre 1, right 2) plus vertical part (top 0, middle 4, bottom 8).
enum class TextAlign : int32_t {
    TopLeft = 0,
    TopCenter = 1,
    TopRight = 2,
    MiddleLeft = 4,
    MiddleCenter = 5,
    MiddleRight = 6,
    BottomLeft = 8,
    BottomCenter = 9,
    BottomRight = 10,
    Last = 11,
};

enum class YAxis : int32_t { Down = 0, Up = 1 };

// The CPU side of a text mesh: arrays allocated to their capacities, filled up to the counts.
struct TextBuffer {
    TextBuffer() = default;
    TextBuffer(int32_t indexCapacity_, int32_t vertexCapacity_);

    kj::Array<uint16_t> indices;
    kj::Array<DefaultVertex> vertices;
    int32_t indexCapacity = 0;
    int32_t vertexCapacity = 0;
    int32_t indexCount = 0;
    int32_t vertexCount = 0;
};

class Fonter {
public:
    struct Params {
        kj::Handle<kj::Font> m_font;
        TextAlign m_align = TextAlign::TopLeft;
        float m_fontSize = 32.0f; // line height in output units
        kj::RGBA m_topColor{255, 255, 255, 255};    // the quads' y1 edge
        kj::RGBA m_bottomColor{255, 255, 255, 255}; // the quads' y0 edge
        float m_horizontalSpacing = 0.0f; // extra advance per character, font pixels
        YAxis m_yAxis = YAxis::Down;
    };

    struct LineChar {
        int32_t codePoint;
        float advance; // output units, kerning included
    };
    using Line = kj::Array<LineChar>;

    // A position in a NUL-terminated text.
    struct TextCursor {
        const char* text = nullptr;
        int32_t length = 0;
        int32_t position = 0;

        // The code point at the position and its length in bytes (the lead byte alone decides
        // it); -1 when the sequence runs past the end of the text.
        int32_t peekCodePoint(int32_t& byteLength) const noexcept;
        void step() noexcept;
    };

    // Appends the text's quads to target; box.y ends one line past the last line, box.height 0.
    static void addText(TextBuffer& target, kj::Rect2f& box, bool wrap, const Params& params, const char* text);
    // (width of the widest line without kerning, line count × font size); only maxSize.x is used.
    static kj::Vector2<float> measureText(const kj::Vector2<float>& maxSize, bool wrap, const Params& params,
                                          const char* text);
    // Fills line with the next line at cursor and moves the cursor past it. A line takes at
    // least one character, however narrow maxWidth is.
    static void nextLine(Line& line, const Params& params, TextCursor& cursor, bool wrap, float maxWidth);
    static float alignVertically(const kj::Rect2f& box, YAxis yAxis, TextAlign align, float textHeight);
};

KJ_DECLARE_ENUM(TextAlign);
KJ_DECLARE_ENUM(YAxis);
KJ_DECLARE_CLASS(Fonter::Params);
