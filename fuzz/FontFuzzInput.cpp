/*
 * Splits the input into four setting bytes, a font file and a text, then lays the text out in the
 * font read from the input and in a well-formed reference font. For each font, layOut steps
 * through the lines, fills a buffer and measures the text, and compares the three results with
 * each other. A mismatch ends the process through broken, so it cannot be mistaken for an accepted
 * error.
 */
#include "FontFuzzInput.h"

#include "FuzzSeed.h"

#include "engine/render/Font.h"
#include "engine/render/TextLayout.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kj::fuzz {

namespace {

[[noreturn]] void broken(const char* what)
{
    std::fprintf(stderr, "font fuzz: %s\n", what);
    std::abort();
}

Handle<SubTexture2D> page()
{
    // The size matches scaleW and scaleH in wellFormedFont; the first argument is null, as nothing
    // is drawn.
    SharedPtr<SubTexture2D> sub = makeShared<SubTexture2D>(nullptr, String("fuzz"), 256, 128,
                                                           Vector4<float>(0.5f, 0.5f, 0.25f, 0.25f));
    return Handle<SubTexture2D>("fuzz", SharedPtr<ResourceCell<SubTexture2D>>(new ResourceCell<SubTexture2D>{sub}));
}

std::string charLine(int id, int x, int advance)
{
    return "char id=" + std::to_string(id) + " x=" + std::to_string(x) +
           " y=0 width=7 height=9 xoffset=1 yoffset=1 xadvance=" + std::to_string(advance) + " page=0 chnl=15\n";
}

// Line height 10; a to z, A, V, a space and the white square; one kerning pair.
std::string wellFormedFont()
{
    std::string chars;
    // The chars count line must agree with the lines written: 26 letters, then A, V, the square
    // and the space make 30.
    int count = 0;
    for (int c = 'a'; c <= 'z'; ++c, ++count)
        chars += charLine(c, 8 * count, 8);
    chars += charLine('A', 0, 9) + charLine('V', 8, 9) + charLine(0x25A1, 16, 9);
    chars += "char id=32 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=4 page=0 chnl=15\n";
    count += 4;
    return "info face=\"Fuzz\" size=10\n"
           "common lineHeight=10 base=8 scaleW=256 scaleH=128 pages=1 packed=0 alphaChnl=0 redChnl=0 greenChnl=0 "
           "blueChnl=0\n"
           "page id=0 file=\"fuzz.png\"\n"
           "chars count=" +
           std::to_string(count) + "\n" + chars + "kernings count=1\nkerning first=65 second=86 amount=-2\n";
}

void check(const TextBuffer& buffer)
{
    if (buffer.indexCount < 0 || buffer.indexCount > buffer.indexCapacity || buffer.vertexCount < 0 ||
        buffer.vertexCount > buffer.vertexCapacity)
        broken("a count past the buffer");
    // A quad takes 4 vertices and 6 indices, so 3 quads give 12 and 18, and both products are 72.
    if (buffer.indexCount * 4 != buffer.vertexCount * 6)
        broken("indices and vertices of different quad counts");
    for (int32_t i = 0; i < buffer.indexCount; ++i)
        if (buffer.indices[i] >= buffer.vertexCount)
            broken("an index past the vertices");
}

void layOut(const SharedPtr<Font>& font, const uint8_t* settings, const char* text, int32_t length)
{
    Fonter::Params params;
    params.m_font = Handle<Font>("fuzz", SharedPtr<ResourceCell<Font>>(new ResourceCell<Font>{font}));
    bool wrap = settings[0] & 1;
    params.m_yAxis = (settings[0] & 2) ? YAxis::Up : YAxis::Down;
    // Bits 2 to 5 become the alignment, which is why the seeds write it as 5 << 2.
    params.m_align = TextAlign((settings[0] >> 2) & 15);
    // The top two bits give the sizes 1, 13, 25 and 37, never zero.
    params.m_fontSize = float(settings[0] >> 6) * 12.0f + 1.0f;
    // Read as signed quarter steps from -32 to 31.75, so glyphs can also be pushed together: byte
    // 252 is -4, a spacing of -1.
    params.m_horizontalSpacing = float(int8_t(settings[3])) * 0.25f;
    // Widths from -64 to 191, narrower than any glyph included.
    float width = float(int32_t(settings[1]) - 64);
    int32_t quads = settings[2];

    // Every line moves the text on.
    Fonter::TextCursor cursor{text, length, 0};
    Fonter::Line line;
    int32_t lines = 0;
    while (cursor.position < cursor.length) {
        int32_t before = cursor.position;
        Fonter::nextLine(line, params, cursor, wrap, width);
        if (cursor.position <= before)
            broken("a line took no text");
        ++lines;
    }

    // Room for 0 to 255 quads whatever the length of the text, so addText often has to stop at a
    // full buffer.
    TextBuffer buffer(quads * 6, quads * 4);
    Rect2f box(3.0f, 5.0f, width, 40.0f);
    Fonter::addText(buffer, box, wrap, params, text);
    check(buffer);
    Vector2<float> size = Fonter::measureText(Vector2<float>(width, 0.0f), wrap, params, text);
    // The height has to be the lines counted above times the font size: 3 lines at size 13 give
    // 39, and an empty text gives 0.
    if (size.y != float(lines) * params.m_fontSize)
        broken("the measure counts other lines than the layout");
    if (!std::isfinite(size.x) || size.x < 0.0f)
        broken("a measure that is not a width");
}

} // namespace

void runFontInput(const uint8_t* data, std::size_t size)
{
    // The four setting bytes are required; font and text may both be empty.
    if (size < 4 || size > (1u << 20))
        return;
    const uint8_t* settings = data;
    const char* rest = reinterpret_cast<const char*>(data + 4);
    std::size_t restSize = size - 4;
    const char* nul = static_cast<const char*>(std::memchr(rest, 0, restSize));
    // Without a NUL the same bytes serve as the font and as the text.
    std::size_t fontSize = nul ? std::size_t(nul - rest) : restSize;
    std::string text = nul ? std::string(nul + 1, rest + restSize) : std::string(rest, restSize);
    text = text.c_str(); // up to its first NUL, as callers hand texts over

    SharedPtr<Font> fuzzed(new Font(rest, int32_t(fontSize), page()));
    if (fuzzed->getGlyphs().count() > Hash<int32_t, Font::GlyphInfo>::kMaxEntries)
        broken("more glyphs than the table holds");
    std::string wellFormed = wellFormedFont();
    SharedPtr<Font> reference(new Font(wellFormed.data(), int32_t(wellFormed.size()), page()));
    // The reference font has usable glyphs even when the input's font has none, so the layout is
    // always exercised with real characters.
    for (const SharedPtr<Font>& font : {fuzzed, reference})
        layOut(font, settings, text.c_str(), int32_t(text.size()));
}

void writeFontSeeds(const char* folder)
{
    // Writes the four setting bytes in the order layOut reads them, with spacing 0, then font, NUL
    // and text. The width byte is offset by 64: 164 gives a box 100 wide, 66 one of 2, and 0 one
    // of -64.
    auto seed = [folder](const char* name, uint8_t mode, uint8_t width, uint8_t quads, const std::string& font,
                         const std::string& text) {
        std::string bytes;
        bytes += char(mode);
        bytes += char(width);
        bytes += char(quads);
        bytes += char(0);
        bytes += font;
        bytes += '\0';
        bytes += text;
        writeSeed(folder, name, bytes);
    };
    std::string font = wellFormedFont();
    seed("seed-plain", 0, 164, 64, font, "AVa bc\ndef");
    seed("seed-wrap-centred", 1 | (5 << 2), 94, 64, font, "the quick brown fox jumps over the lazy dog");
    seed("seed-narrower-than-a-glyph", 1, 66, 64, font, "abc def");
    seed("seed-width-below-zero", 1 | (10 << 2) | 2, 0, 64, font, "ab\n\ncd");
    seed("seed-malformed-utf8", 0, 164, 64, font, "a\xC3(\xE2\x82\xF8\x80\x80\x80\x80\xFF \xF0\x9F");
    // Twelve letters, but room for one quad.
    seed("seed-full-buffer", 1, 164, 1, font, "abcdef abcdef");
    std::string crlf;
    for (char c : font)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    seed("seed-crlf-font", 0, 164, 64, crlf, "Ab\r\nc");
    // Both counts far exceed the lines that follow, and the second does not fit in 32 bits.
    seed("seed-huge-counts", 0, 164, 64,
         "common lineHeight=1 base=1 scaleW=1 scaleH=1 pages=1 packed=0 alphaChnl=0 redChnl=0 greenChnl=0 "
         "blueChnl=0\ninfo face=\"x\"\n\nchars count=2147483647\n" +
             charLine('a', 0, 32767) + "kernings count=99999999999\n",
         "aaaa");
}

} // namespace kj::fuzz
