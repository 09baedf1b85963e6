// Text layout: one table of line-building cases (line feeds, wrapping, the line that must take
// at least one character, missing glyphs, malformed UTF-8), then placement: alignment, kerning,
// the y axis, the quads' vertices and the full target buffer.
#include "engine/render/TextLayout.h"

#include "FontFixture.h"
#include "support/ArchiveSupport.h"
#include "support/CaptureSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Codes = std::vector<int32_t>;

// Wraps the font in a resource cell of its own, so a test can lay out text without registering the
// font first. The glyph expectations below rest on the size: at 10 the scale is 1, at 20 it is 2.
// Fields not set here keep the defaults of Params, such as TopLeft and a white top color.
Fonter::Params paramsWith(const kj::SharedPtr<kj::Font>& font, float size = 10.0f)
{
    Fonter::Params params;
    params.m_font = kj::Handle<kj::Font>(
        "Font-Test", kj::SharedPtr<kj::ResourceCell<kj::Font>>(new kj::ResourceCell<kj::Font>{font}));
    params.m_fontSize = size;
    return params;
}

// Gives one code per byte, so it suits ASCII text; expected lines with decoded multi-byte
// characters are written out as numbers instead.
Codes codes(const char* text)
{
    Codes out;
    for (const char* p = text; *p; ++p)
        out.push_back(uint8_t(*p));
    return out;
}

// The lines as addText builds them, each as its code points.
std::vector<Codes> lines(const Fonter::Params& params, const char* text, bool wrap, float width)
{
    std::vector<Codes> out;
    // The length is in bytes and leaves out the terminator. An empty text therefore gives no line
    // at all.
    Fonter::TextCursor cursor{text, int32_t(std::strlen(text)), 0};
    Fonter::Line line;
    // nextLine has to move cursor.position on, or this loop would not end by itself. The cap of
    // 100 lines turns such a standstill into a failed comparison instead of a hanging test. A
    // final line feed leaves the cursor at the end, so no empty line follows it.
    while (cursor.position < cursor.length && out.size() < 100) {
        // The same Line object is passed in each time, so characters left over from the line
        // before would show up in the result.
        Fonter::nextLine(line, params, cursor, wrap, width);
        Codes codes;
        for (const Fonter::LineChar& c : line)
            codes.push_back(c.codePoint);
        out.push_back(codes);
    }
    return out;
}

// Holds two fonts that differ in the white square: with plain, a character without a glyph is
// dropped, with squared the square stands in for it. GoogleTest builds a new fixture for each
// test, so no font object carries over from one test to the next.
class TextLayout : public testing::Test {
protected:
    kj::SharedPtr<kj::Font> plain = kjtest::fontFromText(kjtest::layoutFontText(false));
    kj::SharedPtr<kj::Font> squared = kjtest::fontFromText(kjtest::layoutFontText(true));
};

// The widths follow from size 10, where a letter advances by 10 and a space by 5. "ab cd ef" in
// 50: "ab cd " takes exactly 50 and the e would make 60, so the line ends behind the last space.
// "abcdef" in 35 has no space to go back to and is cut after 30.
TEST_F(TextLayout, LineBuilding)
{
    struct Case {
        const char* name;
        bool square; // the font has the white square
        const char* text;
        bool wrap;
        float width;
        std::vector<Codes> expected;
    };
    // The UTF-8 cases use the font with the square, so a code point without a glyph still reaches
    // the line. "\xC3" and "Ab" are separate literals because A and b are hex digits and would be
    // read into the escape. The unchecked pair decodes as (0x03 << 6) | (0x41 & 0x3F) = 0xC1. An
    // expected {{}} means one empty line, not none.
    const Case cases[] = {
        {"line feed splits, not drawn", false, "ab\ncd", false, 0.0f, {codes("ab"), codes("cd")}},
        {"no empty line after a final line feed", false, "ab\n", false, 0.0f, {codes("ab")}},
        {"empty lines between line feeds", false, "a\n\nb", false, 0.0f, {codes("a"), {}, codes("b")}},
        {"wrap off ignores the width", false, "abcdef", false, 15.0f, {codes("abcdef")}},
        {"wrap at the last space, which stays", false, "ab cd ef", true, 50.0f, {codes("ab cd "), codes("ef")}},
        {"the space that fits counts", false, "ab cd", true, 25.0f, {codes("ab "), codes("cd")}},
        {"a long word is cut where it overflows", false, "abcdef", true, 35.0f, {codes("abc"), codes("def")}},
        {"exact fit stays on the line", false, "abc", true, 30.0f, {codes("abc")}},
        // A character wider than the line (or any width at or below 0) still takes the line.
        {"a first character wider than the width", false, "abc", true, 5.0f, {codes("a"), codes("b"), codes("c")}},
        {"width 0", false, "ab", true, 0.0f, {codes("a"), codes("b")}},
        {"negative width", false, "a b", true, -10.0f, {codes("a"), codes(" "), codes("b")}},
        {"no glyph: dropped", false, "axb", false, 0.0f, {codes("ab")}},
        {"only glyphless characters make an empty line", false, "xyz", false, 0.0f, {{}}},
        {"no glyph: the white square stands in", true, "axb", false, 0.0f, {{'a', 'x', 'b'}}},
        {"carriage return is a character", true, "a\r\nb", false, 0.0f, {{'a', '\r'}, codes("b")}},
        {"two-byte sequence", true, "a\xC3\xA9", false, 0.0f, {{'a', 0xE9}}},
        {"four-byte sequence", true, "\xF0\x9F\x98\x80", false, 0.0f, {{0x1F600}}},
        {"truncated sequence at the end is -1", true, "a\xE2\x82", false, 0.0f, {{'a', -1}}},
        {"continuation bytes are not checked", true, "\xC3" "Ab", false, 0.0f, {{0xC1, 'b'}}},
        {"a lone continuation byte is itself", true, "\x80", false, 0.0f, {{0x80}}},
        // A glyphless character after the last space must not cost the next line a character.
        {"wrap behind a dropped character", false, "a bxcd", true, 30.0f, {codes("a "), codes("bcd")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fonter::Params params = paramsWith(c.square ? squared : plain);
        EXPECT_EQ(lines(params, c.text, c.wrap, c.width), c.expected);
    }
}

TEST_F(TextLayout, EveryLineMovesTheTextOn)
{
    // With wrap on, a width below every glyph used to leave addText starting the same line
    // forever; now each character takes a line of its own.
    Fonter::Params params = paramsWith(plain);
    TextBuffer buffer(600, 400);
    kj::Rect2f box(0.0f, 0.0f, 0.0f, 0.0f);
    Fonter::addText(buffer, box, true, params, "abc abc");
    // Seven characters take seven lines, but the space draws no quad, which leaves six quads of
    // four vertices.
    EXPECT_EQ(buffer.vertexCount, 6 * 4);
    // Seven lines of height 10, the line of the space included.
    EXPECT_EQ(box.y, 70.0f);
    EXPECT_EQ(Fonter::measureText({-1.0f, 0.0f}, true, params, "abc abc").y, 70.0f);
}

TEST_F(TextLayout, QuadOfOneGlyph)
{
    Fonter::Params params = paramsWith(plain, 20.0f); // scale 2
    params.m_topColor = kj::RGBA(1, 2, 3, 4);
    params.m_bottomColor = kj::RGBA(5, 6, 7, 8);
    TextBuffer buffer(60, 40);
    kj::Rect2f box(100.0f, 50.0f, 0.0f, 0.0f);
    Fonter::addText(buffer, box, false, params, "b");
    ASSERT_EQ(buffer.vertexCount, 4);
    ASSERT_EQ(buffer.indexCount, 6);
    // 'b': picture at (10, 0), 8 × 10, offset (1, 2); the page is 512 × 256 and fills the upper
    // left quarter of its atlas (scaleOffset (0.5, 0.5, 0, 0)).
    const DefaultVertex* v = buffer.vertices.data();
    // Left is 100 + 1 × 2 = 102 and the smaller y is 50 + 2 × 2 = 54; the picture's 8 × 10 doubles
    // to 16 × 20, which puts the opposite corner at (118, 74). Vertices 0 and 1 share the smaller
    // y, 2 and 3 the larger.
    EXPECT_EQ(v[0].position, (kj::Vector3<float>(102.0f, 54.0f, 0.0f)));
    EXPECT_EQ(v[3].position, (kj::Vector3<float>(118.0f, 74.0f, 0.0f)));
    EXPECT_EQ(v[1].position, (kj::Vector3<float>(118.0f, 54.0f, 0.0f)));
    EXPECT_EQ(v[2].position, (kj::Vector3<float>(102.0f, 74.0f, 0.0f)));
    EXPECT_FLOAT_EQ(v[0].texCoord0.x, 0.5f * 10.0f / 512.0f);
    // The right edge of the picture is at 10 + 8 = 18 texels, halved because the page covers half
    // the atlas in each direction.
    EXPECT_FLOAT_EQ(v[3].texCoord0.x, 0.5f * 18.0f / 512.0f);
    EXPECT_FLOAT_EQ(v[0].texCoord0.y, 0.0f);
    EXPECT_FLOAT_EQ(v[3].texCoord0.y, 0.5f * 10.0f / 256.0f);
    EXPECT_EQ(v[0].color, params.m_bottomColor);
    EXPECT_EQ(v[1].color, params.m_bottomColor);
    EXPECT_EQ(v[2].color, params.m_topColor);
    EXPECT_EQ(v[3].color, params.m_topColor);
    // Two triangles that share the edge from vertex 1 to vertex 2.
    EXPECT_EQ(std::vector<uint16_t>(buffer.indices.begin(), buffer.indices.begin() + 6),
              (std::vector<uint16_t>{0, 2, 1, 1, 2, 3}));
    // The box moves on by one line of 20, so a following call with the same box continues below
    // this text.
    EXPECT_EQ(box.y, 70.0f);
    EXPECT_EQ(box.height, 0.0f);
}

// With y growing upward, lines advance by subtracting the line height, and vertex 0 still has the
// smaller y of its quad, which is now the lower edge on screen. With offset 2, height 10 and scale
// 2, the first quad spans 100 - 24 = 76 to 100 - 4 = 96.
TEST_F(TextLayout, YAxisUp)
{
    Fonter::Params params = paramsWith(plain, 20.0f);
    params.m_yAxis = YAxis::Up;
    TextBuffer buffer(60, 40);
    kj::Rect2f box(0.0f, 100.0f, 0.0f, 0.0f);
    Fonter::addText(buffer, box, false, params, "b\nb");
    ASSERT_EQ(buffer.vertexCount, 8);
    const DefaultVertex* v = buffer.vertices.data();
    EXPECT_EQ(v[0].position.y, 100.0f - 24.0f); // y0 = y - (yOffset + height) × scale
    EXPECT_EQ(v[2].position.y, 96.0f);          // y1 = y - yOffset × scale
    // Each quad takes four vertices, so vertex 4 opens the second line, whose pen y is 100 - 20 =
    // 80.
    EXPECT_EQ(v[4].position.y, 80.0f - 24.0f) << "the second line lies towards smaller y";
    EXPECT_FLOAT_EQ(v[0].texCoord0.y, 0.5f * 10.0f / 256.0f) << "t0 and t1 exchanged";
    EXPECT_FLOAT_EQ(v[2].texCoord0.y, 0.0f);
    // The order differs from the y-down case because the axis is mirrored; with it the triangles
    // run counterclockwise on screen in both cases.
    EXPECT_EQ(std::vector<uint16_t>(buffer.indices.begin(), buffer.indices.begin() + 6),
              (std::vector<uint16_t>{0, 1, 2, 1, 3, 2}));
    EXPECT_EQ(box.y, 60.0f);
}

// At size 10 "ab" is 20 wide, so centered it starts at 10 + (100 - 20) / 2 = 50 and right-aligned
// at 110 - 20 = 90. "a " is 15 wide and "AV" 18, its kerning being -2. Two lines are 20 high,
// giving 20 + 80 / 2 = 60 for the middle and 20 + 80 = 100 for the bottom.
TEST_F(TextLayout, Alignment)
{
    Fonter::Params params = paramsWith(plain);
    struct Case {
        TextAlign align;
        const char* text;
        kj::Rect2f box;
        float firstX; // pen x of the first glyph (its quad starts 1 further right)
        float firstY;
    };
    const Case cases[] = {
        {TextAlign::TopLeft, "ab", {10, 20, 100, 100}, 10.0f, 20.0f},
        {TextAlign::TopCenter, "ab", {10, 20, 100, 100}, 50.0f, 20.0f},
        {TextAlign::TopRight, "ab", {10, 20, 100, 100}, 90.0f, 20.0f},
        {TextAlign::TopRight, "a ", {10, 20, 100, 100}, 95.0f, 20.0f}, // the space counts in the width
        {TextAlign::TopRight, "AV", {10, 20, 100, 100}, 92.0f, 20.0f}, // kerning counts in the width
        {TextAlign::MiddleLeft, "a\nb", {10, 20, 100, 100}, 10.0f, 60.0f},
        {TextAlign::BottomLeft, "a\nb", {10, 20, 100, 100}, 10.0f, 100.0f},
        {TextAlign::BottomRight, "a", {10, 20, 100, 100}, 100.0f, 110.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.align));
        SCOPED_TRACE(c.text);
        params.m_align = c.align;
        TextBuffer buffer(60, 40);
        // addText changes the box it is given, so it works on a copy of the constant case.
        kj::Rect2f box = c.box;
        Fonter::addText(buffer, box, false, params, c.text);
        ASSERT_GE(buffer.vertexCount, 4);
        // The picture offset (1, 2) lies between the pen position and the quad's corner, here at
        // scale 1.
        EXPECT_EQ(buffer.vertices[0].position.x, c.firstX + 1.0f);
        EXPECT_EQ(buffer.vertices[0].position.y, c.firstY + 2.0f);
    }

    // Size 20, a box of height 100 and two lines: the first starts 60 below the top.
    params = paramsWith(plain, 20.0f);
    params.m_align = TextAlign::BottomLeft;
    kj::Rect2f box(0.0f, 5.0f, 100.0f, 100.0f);
    TextBuffer buffer(60, 40);
    Fonter::addText(buffer, box, false, params, "a\nb");
    // Two lines of 20 leave 100 - 40 = 60 above them, so the pen starts at 5 + 60 = 65; the
    // picture's y offset adds 2 × 2.
    EXPECT_EQ(buffer.vertices[0].position.y, 65.0f + 4.0f);
    // 65 plus two lines of 20, which is the lower edge of the original box.
    EXPECT_EQ(box.y, 105.0f);

    // An empty text: no line, the box's y at the aligned start of a text of height 0.
    params.m_align = TextAlign::MiddleLeft;
    box = kj::Rect2f(0.0f, 10.0f, 100.0f, 50.0f);
    Fonter::addText(buffer, box, false, params, "");
    // 10 + (50 - 0) / 2 = 35. The height comes back as 0 although it went in as 50.
    EXPECT_EQ(box.y, 35.0f);
    EXPECT_EQ(box.height, 0.0f);
}

TEST_F(TextLayout, InvalidAlignmentsAreLoggedAndPlacedTopLeft)
{
    Fonter::Params params = paramsWith(plain);
    // The value 15 is invalid for both directions, so both messages are expected. The horizontal
    // position depends on the width of the line and is worked out per line, hence two horizontal
    // messages for this two-line text.
    params.m_align = TextAlign(3 + 12);
    TextBuffer buffer(60, 40);
    kj::Rect2f box(10.0f, 20.0f, 100.0f, 100.0f);
    kjtest::StderrCapture capture;
    Fonter::addText(buffer, box, false, params, "a\nb");
    std::string log = capture.take();
    EXPECT_NE(log.find("invalid vertical align!"), std::string::npos);
    size_t first = log.find("invalid horizontal align!");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(log.find("invalid horizontal align!", first + 1), std::string::npos) << "once per line";
    EXPECT_EQ(buffer.vertices[0].position.x, 11.0f);
    EXPECT_EQ(buffer.vertices[0].position.y, 22.0f);
}

// Kerning for this pair is -2 at scale 1 and -4 here, so V starts 16 to the right of A.
// measureText still reports 2 × 20 = 40, whereas the width used for right alignment does include
// kerning; the two widths are not interchangeable.
TEST_F(TextLayout, KerningMovesTheSecondGlyphButNotTheMeasure)
{
    Fonter::Params params = paramsWith(plain, 20.0f);
    TextBuffer buffer(60, 40);
    kj::Rect2f box(0.0f, 0.0f, 0.0f, 0.0f);
    Fonter::addText(buffer, box, false, params, "AV");
    ASSERT_EQ(buffer.vertexCount, 8);
    EXPECT_EQ(buffer.vertices[4].position.x - buffer.vertices[0].position.x, 20.0f - 4.0f);
    EXPECT_EQ(Fonter::measureText({0.0f, 0.0f}, false, params, "AV"), (kj::Vector2<float>(40.0f, 20.0f)));

    params.m_horizontalSpacing = 1.0f;
    // Spacing is scaled with the font and added after each character, the last included: the
    // longer line is 3 × (20 + 1 × 2) = 66 wide. The height is two lines of 20.
    EXPECT_EQ(Fonter::measureText({0.0f, 0.0f}, false, params, "ab\nabc"), (kj::Vector2<float>(66.0f, 40.0f)));
}

TEST_F(TextLayout, AFullBufferDropsQuadsAndLayoutGoesOn)
{
    Fonter::Params params = paramsWith(plain);
    // Room for 12 indices and 8 vertices, which is two quads.
    TextBuffer buffer(12, 8);
    kj::Rect2f box(0.0f, 0.0f, 0.0f, 0.0f);
    // Takes the first quad and moves the box to y 10, where the next call starts.
    Fonter::addText(buffer, box, false, params, "a");
    kjtest::StderrCapture capture;
    Fonter::addText(buffer, box, false, params, "b c\nd");
    std::string log = capture.take();
    // The b fills the second quad; c and d no longer fit and leave the counts unchanged.
    EXPECT_EQ(buffer.indexCount, 12);
    EXPECT_EQ(buffer.vertexCount, 8);
    EXPECT_EQ(buffer.vertices[4].position.x, 1.0f) << "the first visible character is written";
    const std::string message = "Fonter::addText(): not enough space in target geometry buffer!";
    size_t first = log.find(message);
    ASSERT_NE(first, std::string::npos);
    size_t second = log.find(message, first + 1);
    ASSERT_NE(second, std::string::npos) << "c and d";
    EXPECT_EQ(log.find(message, second + 1), std::string::npos) << "the space draws nothing";
    EXPECT_EQ(box.y, 30.0f) << "the box moves as if every quad had been written";
}

TEST_F(TextLayout, ParamsAreReflected)
{
    EXPECT_STREQ(kj::typeOf<Fonter::Params>()->name, "Fonter::Params");
    EXPECT_STREQ(kj::typeOf<TextAlign>()->name, "TextAlign");
    EXPECT_STREQ(kj::typeOf<YAxis>()->name, "YAxis");
    Fonter::Params params;
    EXPECT_EQ(params.m_fontSize, 32.0f);
    EXPECT_EQ(params.m_align, TextAlign::TopLeft);
    EXPECT_EQ(params.m_topColor, kj::RGBA(255, 255, 255, 255));
}

TEST_F(TextLayout, ParamsRoundTripWithTheFontByName)
{
    // The font has to be registered before the handle is fetched and before the bytes are read,
    // since both look it up by name.
    kj::registerResource<kj::Font>("Font-Test", plain);
    Fonter::Params params;
    params.m_font = kj::getResource<kj::Font>("Font-Test");
    params.m_align = TextAlign::BottomCenter;
    // Size, alignment and top color differ from their defaults, so a field lost on the way would
    // not pass by chance.
    params.m_fontSize = 17.0f;
    params.m_topColor = kj::RGBA(1, 2, 3, 4);
    params.m_bottomColor = kj::RGBA(5, 6, 7, 8);
    params.m_horizontalSpacing = 1.5f;
    params.m_yAxis = YAxis::Up;
    kjtest::Bytes bytes = kjtest::writeValue(params);

    Fonter::Params back;
    kjtest::readValue(bytes, back);
    // The same font object comes back, because the data carries its name and reading finds the
    // registered instance.
    EXPECT_EQ(back.m_font.get(), plain.get());
    EXPECT_STREQ(back.m_font.getName().cStr(), "Font-Test");
    EXPECT_EQ(back.m_align, TextAlign::BottomCenter);
    EXPECT_EQ(back.m_fontSize, 17.0f);
    EXPECT_EQ(back.m_topColor, params.m_topColor);
    EXPECT_EQ(back.m_bottomColor, params.m_bottomColor);
    EXPECT_EQ(back.m_horizontalSpacing, 1.5f);
    EXPECT_EQ(back.m_yAxis, YAxis::Up);

    // A font that is not registered fails by name.
    kj::clearResources<kj::Font>();
    Fonter::Params missing;
    try {
        // The bytes still name the font, but the registry no longer has it, so reading has to
        // throw rather than return an empty handle.
        kjtest::readValue(bytes, missing);
        ADD_FAILURE() << "no font of that name";
    } catch (const kj::Exception& e) {
        EXPECT_NE(std::string(e.what()).find("Resource \"Font-Test\" (of type Font) not found"), std::string::npos)
            << e.what();
    }
}

} // namespace
