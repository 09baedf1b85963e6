/*
 * Breaks text into lines of code points with their advances, then either measures those lines or
 * writes them as quads. Both addText and measureText call buildLines, which calls nextLine until
 * the cursor reaches the end of the text. The lines live in per-thread lists that are reused, so a
 * list's contents last only until the next call of the same operation on that thread. Glyph
 * metrics and kernings are in font pixels, and scaleOf gives the factor to output units. emitQuad
 * is the one place that writes to the TextBuffer.
 */
#include "engine/render/TextLayout.h"

#include "engine/io/Log.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"

#include <algorithm>
#include <cstring>

namespace {

using kj::Font;

constexpr int32_t kLineFeed = 10;
constexpr int32_t kSpace = 32;
constexpr int32_t kWhiteSquare = 0x25A1;

// A character's glyph, or the white square's when it has none.
const Font::GlyphInfo* glyphOf(const Font* font, int32_t codePoint)
{
    if (!font || font->getGlyphs().isEmpty())
        return nullptr;
    if (const Font::GlyphInfo* glyph = font->findGlyph(codePoint))
        return glyph;
    // This can be null too, when the font has no white square; callers then skip the character.
    return font->findGlyph(kWhiteSquare);
}

// The amount is in font pixels, so callers multiply it by the scale. A pair without an entry
// counts 0.
float kerningOf(const Font* font, int32_t previous, int32_t current)
{
    if (!font || font->getKernings().isEmpty())
        return 0.0f;
    const int32_t* amount = font->findKerning(kj::KerningPair{previous, current});
    return amount ? float(*amount) : 0.0f;
}

// Output units per font pixel: a font size of 32 with a line height of 64 gives 0.5. Without a
// font it is 0.
float scaleOf(const Fonter::Params& params)
{
    const Font* font = params.m_font.get();
    return font ? params.m_fontSize * font->getOneOverLineHeight() : 0.0f;
}

// Fills lines 0 to n - 1 of the list (keeping the storage of every line) and returns n.
int32_t buildLines(kj::Array<Fonter::Line>& lines, const Fonter::Params& params, const char* text, bool wrap,
                   float maxWidth)
{
    for (Fonter::Line& line : lines)
        line.removeAll();
    // A null text has length 0 and so gives no lines.
    Fonter::TextCursor cursor{text, text ? int32_t(std::strlen(text)) : 0, 0};
    int32_t n = 0;
    // Ends because nextLine always moves the cursor by at least one byte. The test is less-than
    // because a truncated last sequence can put the position beyond the length. A final line feed
    // adds no empty line: "a\n" is one line, "a\n\n" two.
    while (cursor.position < cursor.length) {
        // The list grows but never shrinks, so entries from n on may exist as empty leftovers and
        // callers must stop at n.
        if (n == lines.count())
            lines.emplace();
        Fonter::nextLine(lines[n], params, cursor, wrap, maxWidth);
        ++n;
    }
    return n;
}

// The line lists of the two operations, one pair per thread, kept from call to call.
kj::Array<Fonter::Line>& addTextLines()
{
    thread_local kj::Array<Fonter::Line> lines;
    return lines;
}

kj::Array<Fonter::Line>& measureTextLines()
{
    thread_local kj::Array<Fonter::Line> lines;
    return lines;
}

// Writes one glyph's quad with (x, y) as the pen position at the top of the line. The caller has
// already ruled out empty glyphs.
void emitQuad(TextBuffer& target, const Fonter::Params& params, const Font& font, const Font::GlyphInfo& glyph,
              float scale, float x, float y)
{
    bool up = params.m_yAxis == YAxis::Up;
    float x0 = x + float(glyph.xOffset) * scale;
    float x1 = x0 + float(glyph.width) * scale;
    // y0 is the smaller coordinate on either axis. With y = 100, yOffset 4, height 10 and scale
    // 0.5, Down gives 102 to 107 and Up gives 93 to 98.
    float y0 = up ? y - float(glyph.yOffset + glyph.height) * scale : y + float(glyph.yOffset) * scale;
    float y1 = y0 + float(glyph.height) * scale;

    const kj::Vector2<float>& oo = font.getOneOverTextureSize();
    float s0 = float(glyph.x) * oo.x;
    float s1 = float(glyph.x + glyph.width) * oo.x;
    float t0 = float(glyph.y) * oo.y;
    float t1 = float(glyph.y + glyph.height) * oo.y;
    // With y up, y0 is the glyph's lower edge and must take the larger texture row, or the glyph
    // would appear upside down.
    if (up)
        std::swap(t0, t1);
    // The scale is in x and y, the offset in z and w. This default leaves the coordinates
    // unchanged when the font has no sub-texture.
    kj::Vector4<float> so(1.0f, 1.0f, 0.0f, 0.0f);
    if (const kj::SubTexture2D* sub = font.getSubTexture().get())
        so = sub->scaleOffset;
    auto S = [&so](float s) { return so.z + so.x * s; };
    auto T = [&so](float t) { return so.w + so.y * t; };

    // The capacities are public fields apart from the arrays, so the smaller of the two bounds the
    // writes.
    int32_t indexRoom = std::min(target.indexCapacity, target.indices.count());
    int32_t vertexRoom = std::min(target.vertexCapacity, target.vertices.count());
    // Both limits are tested before anything is written, so a quad goes in whole or not at all.
    if (target.indexCount + 6 > indexRoom || target.vertexCount + 4 > vertexRoom) {
        print_message("Fonter::addText(): not enough space in target geometry buffer!");
        return;
    }
    // Indices are 16-bit, so base + 3 has to stay within 65535: a buffer can address at most 65536
    // vertices.
    int32_t base = target.vertexCount;
    DefaultVertex* v = target.vertices.data() + base;
    v[0] = DefaultVertex{{x0, y0, 0.0f}, {S(s0), T(t0)}, params.m_bottomColor};
    v[1] = DefaultVertex{{x1, y0, 0.0f}, {S(s1), T(t0)}, params.m_bottomColor};
    v[2] = DefaultVertex{{x0, y1, 0.0f}, {S(s0), T(t1)}, params.m_topColor};
    v[3] = DefaultVertex{{x1, y1, 0.0f}, {S(s1), T(t1)}, params.m_topColor};
    // Flipping the y axis mirrors the corners, so each axis has its own order; both wind
    // counter-clockwise on screen. The second quad of a buffer has base 4 and with Down gets 4, 6,
    // 5, 5, 6, 7.
    static constexpr uint16_t kDown[6] = {0, 2, 1, 1, 2, 3};
    static constexpr uint16_t kUp[6] = {0, 1, 2, 1, 3, 2};
    const uint16_t* order = up ? kUp : kDown;
    uint16_t* out = target.indices.data() + target.indexCount;
    for (int32_t i = 0; i < 6; ++i)
        out[i] = uint16_t(base + order[i]);
    target.indexCount += 6;
    target.vertexCount += 4;
}

} // namespace

TextBuffer::TextBuffer(int32_t indexCapacity_, int32_t vertexCapacity_)
    : indexCapacity(std::max(indexCapacity_, 0)), vertexCapacity(std::max(vertexCapacity_, 0))
{
    // Sized in full here because emitQuad writes by index and never appends.
    indices.resize(indexCapacity);
    vertices.resize(vertexCapacity);
}

// The position must be before the end of the text, since the lead byte is read without a check.
// Bytes E2 96 A1 give 2, then 0x96 after the first continuation byte, then 0x25A1.
int32_t Fonter::TextCursor::peekCodePoint(int32_t& byteLength) const noexcept
{
    uint8_t lead = uint8_t(text[position]);
    int32_t size;
    int32_t codePoint;
    // Besides ASCII this takes stray continuation bytes (0x80 to 0xBF), each as a character of its
    // own value.
    if (lead < 0xC0) {
        size = 1;
        codePoint = lead;
    } else if (lead < 0xE0) {
        size = 2;
        codePoint = lead & 0x1F;
    } else if (lead < 0xF0) {
        size = 3;
        codePoint = lead & 0x0F;
    } else if (lead < 0xF8) {
        size = 4;
        codePoint = lead & 0x07;
    } else if (lead < 0xFC) {
        size = 5;
        codePoint = lead & 0x03;
    } else {
        size = 6;
        codePoint = lead & 0x01;
    }
    // Set before the length test, so callers can move past a truncated sequence as well. Even six
    // bytes yield only 31 bits, so a decoded value is never negative and -1 stays unambiguous.
    byteLength = size;
    if (size > length - position)
        return -1;
    for (int32_t i = 1; i < size; ++i)
        codePoint = (codePoint << 6) | (uint8_t(text[position + i]) & 0x3F);
    return codePoint;
}

void Fonter::TextCursor::step() noexcept
{
    int32_t byteLength;
    peekCodePoint(byteLength);
    position += byteLength;
}

void Fonter::nextLine(Line& line, const Params& params, TextCursor& cursor, bool wrap, float maxWidth)
{
    line.removeAll();
    const Font* font = params.m_font.get();
    float scale = scaleOf(params);
    // Scanning uses a copy; the caller's cursor is set only where the line ends, as the break may
    // lie well behind the scan.
    TextCursor scan = cursor;
    int32_t previous = 0;
    float width = 0.0f;
    // Where the next line starts when it breaks after the last space taken.
    int32_t afterSpace = -1;
    while (scan.position < scan.length) {
        int32_t byteLength;
        int32_t ch = scan.peekCodePoint(byteLength);
        // The line feed is consumed but not stored, so an empty line is simply an empty list.
        if (ch == kLineFeed) {
            cursor.position = scan.position + byteLength;
            return;
        }
        float kerning = kerningOf(font, previous, ch) * scale;
        previous = ch;
        const Font::GlyphInfo* glyph = glyphOf(font, ch);
        // A character without a glyph takes no width and is not stored. Without a font every line
        // is therefore empty, yet line feeds still count towards the height.
        if (!glyph) {
            scan.position += byteLength;
            continue;
        }
        float advance = kerning + (float(glyph->xAdvance) + params.m_horizontalSpacing) * scale;
        width += advance;
        // A line exactly maxWidth wide still fits. The sum includes kerning and any spaces at the
        // end.
        if (wrap && width > maxWidth) {
            if (afterSpace >= 0) {
                // afterSpace is set only once a space has been stored, so this loop always finds
                // one. With characters 10 wide and a maxWidth of 45, "ab cd" overflows at d: c is
                // removed, the line keeps "ab " with its space, and the next line starts at c.
                while (line.last().codePoint != kSpace)
                    line.removeLast();
                cursor.position = afterSpace;
                return;
            }
            // No space to break at: the line ends before this character, which opens the next
            // line.
            if (!line.isEmpty()) {
                cursor.position = scan.position;
                return;
            }
            // Too wide on its own: the line still takes it, so every line moves the text on.
            line.append(LineChar{ch, advance});
            cursor.position = scan.position + byteLength;
            return;
        }
        scan.position += byteLength;
        line.append(LineChar{ch, advance});
        if (ch == kSpace)
            afterSpace = scan.position;
    }
    cursor.position = scan.position;
}

// Returns the y at which the first line starts. For Down, a box at y 10 of height 100 and a text
// 40 high give 10 for top, 40 for middle and 70 for bottom.
float Fonter::alignVertically(const kj::Rect2f& box, YAxis yAxis, TextAlign align, float textHeight)
{
    float s = yAxis == YAxis::Up ? -1.0f : 1.0f;
    // Masks out the horizontal part: MiddleRight is 6, and 6 & 12 is 4.
    switch (int32_t(align) & 12) {
    case 0:
        return box.y;
    case 4:
        return box.y + box.height * 0.5f - s * 0.5f * textHeight;
    case 8:
        return box.y + box.height - s * textHeight;
    default:
        print_message("invalid vertical align!");
        return box.y;
    }
}

void Fonter::addText(TextBuffer& target, kj::Rect2f& box, bool wrap, const Params& params, const char* text)
{
    kj::Array<Line>& lines = addTextLines();
    // The lines must be built before the vertical alignment, which needs their number.
    int32_t n = buildLines(lines, params, text, wrap, box.width);
    const Font* font = params.m_font.get();
    float scale = scaleOf(params);
    float textHeight = float(n) * params.m_fontSize;
    box.y = alignVertically(box, params.m_yAxis, params.m_align, textHeight);
    box.height = textHeight;
    float s = params.m_yAxis == YAxis::Up ? -1.0f : 1.0f;
    for (int32_t i = 0; i < n; ++i) {
        const Line& line = lines[i];
        float lineWidth = 0.0f;
        for (const LineChar& entry : line)
            lineWidth += entry.advance;
        float x;
        // The low two bits are the horizontal part. Last (11) leaves 3 here and takes the default
        // branch, logged once per line.
        switch (int32_t(params.m_align) & 3) {
        case 0:
            x = box.x;
            break;
        case 1:
            x = box.x + box.width * 0.5f - lineWidth * 0.5f;
            break;
        case 2:
            x = box.x + box.width - lineWidth;
            break;
        default:
            print_message("invalid horizontal align!");
            x = box.x;
            break;
        }
        float y = box.y;
        // Restarted for each line, so no kerning reaches across a break.
        int32_t previous = -1;
        for (const LineChar& entry : line) {
            x += kerningOf(font, previous, entry.codePoint) * scale;
            previous = entry.codePoint;
            const Font::GlyphInfo* glyph = glyphOf(font, entry.codePoint);
            if (!glyph)
                continue;
            // Glyphs without an area, as a space may be, use no buffer room but still move the
            // pen. The font is not null here, since glyphOf found a glyph in it.
            if (glyph->width > 0 && glyph->height > 0)
                emitQuad(target, params, *font, *glyph, scale, x, y);
            x += (float(glyph->xAdvance) + params.m_horizontalSpacing) * scale;
        }
        // Lines run down the screen on both axes, so y falls when the axis points up.
        box.y += s * params.m_fontSize;
        box.height = std::max(box.height - params.m_fontSize, 0.0f);
    }
}

kj::Vector2<float> Fonter::measureText(const kj::Vector2<float>& maxSize, bool wrap, const Params& params,
                                       const char* text)
{
    kj::Array<Line>& lines = measureTextLines();
    int32_t n = buildLines(lines, params, text, wrap, maxSize.x);
    const Font* font = params.m_font.get();
    float scale = scaleOf(params);
    float widest = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        float width = 0.0f;
        // Sums the glyph advances afresh because the stored ones include kerning. The line breaks
        // did count kerning, so a measured width can differ from the one addText aligns by.
        for (const LineChar& entry : lines[i])
            if (const Font::GlyphInfo* glyph = glyphOf(font, entry.codePoint))
                width += (float(glyph->xAdvance) + params.m_horizontalSpacing) * scale;
        widest = std::max(widest, width);
    }
    return kj::Vector2<float>(widest, float(n) * params.m_fontSize);
}

KJ_REGISTER_ENUM(TextAlign, KJ_ENUM_VALUE(TopLeft), KJ_ENUM_VALUE(TopCenter), KJ_ENUM_VALUE(TopRight),
                 KJ_ENUM_VALUE(MiddleLeft), KJ_ENUM_VALUE(MiddleCenter), KJ_ENUM_VALUE(MiddleRight),
                 KJ_ENUM_VALUE(BottomLeft), KJ_ENUM_VALUE(BottomCenter), KJ_ENUM_VALUE(BottomRight),
                 KJ_ENUM_VALUE(Last));
KJ_REGISTER_ENUM(YAxis, KJ_ENUM_VALUE(Down), KJ_ENUM_VALUE(Up));
KJ_REGISTER_CLASS_NAMED(Fonter::Params, "Fonter::Params", kj::RTTINoParent, KJ_FIELD(m_font), KJ_FIELD(m_align),
                        KJ_FIELD(m_fontSize), KJ_FIELD(m_topColor), KJ_FIELD(m_bottomColor),
                        KJ_FIELD(m_horizontalSpacing), KJ_FIELD(m_yAxis));
