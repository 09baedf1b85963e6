// FontBaker: rasterises TrueType fonts into the game's bitmap fonts: one ".fnt" file per font and
// one shared glyph page (PNG, white with the coverage in alpha) with its ".atlas" file, in which
// every font's glyphs lie in one rectangle named like the font.
//
//   FontBaker <out folder> <atlas name> <name>=<font.ttf>@<pixel height> ...
//
// The output is the same for the same input, so the packed data only changes with the fonts.
#include "engine/render/FontFile.h"

#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Each font's rectangle takes the full width, so fonts are stacked from top to bottom and differ
// only in y and height.
constexpr int kPageWidth = 1024;
constexpr int kPadding = 2; // empty pixels around every glyph, so filtering never reaches the next

// The characters every font carries: ASCII, Latin-1, typographic punctuation and the white
// square that stands in for characters a font lacks.
std::vector<int> characterSet()
{
    std::vector<int> codes;
    for (int c = 32; c < 127; ++c)
        codes.push_back(c);
    // Codes 127 to 159 are left out: they are control characters with nothing to draw.
    for (int c = 160; c < 256; ++c)
        codes.push_back(c);
    for (int c : {0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2026, 0x20AC, 0x25A1})
        codes.push_back(c);
    return codes;
}

// A glyph with nothing to draw, such as the space, has width and height 0 and stays at x = y = 0,
// but keeps its xAdvance. The offsets run from the pen position and from the top of the line to
// the bitmap's upper left corner.
struct Glyph {
    int code = 0;
    int index = 0; // in the font
    int width = 0;
    int height = 0;
    int x = 0; // in the font's rectangle
    int y = 0;
    int xOffset = 0;
    int yOffset = 0;
    int xAdvance = 0;
};

struct BakedFont {
    std::string name;
    std::string face;
    std::vector<uint8_t> ttf;
    // Keeps a pointer into ttf, not a copy, so ttf must not change while info is in use. A copied
    // BakedFont would still refer to the bytes of the first one; moving is fine, because a moved
    // vector keeps its buffer.
    stbtt_fontinfo info{};
    float scale = 0.0f;
    int pixelHeight = 0;
    int lineHeight = 0;
    int base = 0;
    std::vector<Glyph> glyphs;
    int rectHeight = 0;
    int rectY = 0; // on the page
};

// An empty file counts as a failure, just like one that cannot be opened.
bool readFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !bytes.empty();
}

// Binary mode keeps each "\n" as a single byte on Windows. A failed open or write leaves the
// stream in error, so the one check after the flush covers them all.
bool writeText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return bool(out.flush());
}

// Measures every glyph and places them on shelves in a rectangle kPageWidth wide.
bool measure(BakedFont& font)
{
    if (!stbtt_InitFont(&font.info, font.ttf.data(), stbtt_GetFontOffsetForIndex(font.ttf.data(), 0)))
        return false;
    font.scale = stbtt_ScaleForPixelHeight(&font.info, float(font.pixelHeight));
    int ascent, descent, lineGap;
    stbtt_GetFontVMetrics(&font.info, &ascent, &descent, &lineGap);
    // The descent is negative, so subtracting it adds the part below the baseline. With ascent
    // 1600, descent -400, line gap 100 and a pixel height of 20 the scale is 0.01, the base 16 and
    // the line height 21.
    font.base = int(std::lround(float(ascent) * font.scale));
    font.lineHeight = int(std::lround(float(ascent - descent + lineGap) * font.scale));
    for (int code : characterSet()) {
        int index = stbtt_FindGlyphIndex(&font.info, code);
        // Index 0 means that the font lacks the character. It is left out of the font file instead
        // of being stored as the font's own placeholder.
        if (index == 0)
            continue;
        Glyph g;
        g.code = code;
        g.index = index;
        int x0, y0, x1, y1;
        stbtt_GetGlyphBitmapBox(&font.info, index, font.scale, font.scale, &x0, &y0, &x1, &y1);
        g.width = std::max(x1 - x0, 0);
        g.height = std::max(y1 - y0, 0);
        // Clears both sides if either is 0, so the code further on can test the width alone.
        if (g.width == 0 || g.height == 0)
            g.width = g.height = 0;
        g.xOffset = g.width > 0 ? x0 : 0;
        // y0 is measured downwards from the baseline and is negative above it: with a base of 16
        // and y0 = -12 the bitmap starts 4 pixels below the top of the line.
        g.yOffset = g.width > 0 ? font.base + y0 : 0;
        int advance, bearing;
        stbtt_GetGlyphHMetrics(&font.info, index, &advance, &bearing);
        g.xAdvance = int(std::lround(float(advance) * font.scale));
        font.glyphs.push_back(g);
    }
    // The pointers stay valid because font.glyphs no longer grows. Sorting them leaves the glyphs
    // themselves in character order for the font file.
    std::vector<Glyph*> order;
    for (Glyph& g : font.glyphs)
        if (g.width > 0)
            order.push_back(&g);
    // Tallest first, so glyphs of similar height share a shelf and little space is lost. The
    // stable sort keeps equal heights in character order, which makes the layout repeatable.
    std::stable_sort(order.begin(), order.end(), [](const Glyph* a, const Glyph* b) { return a->height > b->height; });
    int x = kPadding, y = kPadding, shelf = 0;
    for (Glyph* g : order) {
        // No shelf can hold a glyph wider than 1020 pixels, and a new shelf would not help it.
        if (g->width + 2 * kPadding > kPageWidth)
            return false;
        // At x = 1000 a glyph 22 pixels wide still fits, as 1000 + 22 + 2 = 1024, while one of 23
        // moves to the next shelf, below the tallest glyph of this one.
        if (x + g->width + kPadding > kPageWidth) {
            x = kPadding;
            y += shelf + kPadding;
            shelf = 0;
        }
        g->x = x;
        g->y = y;
        x += g->width + kPadding;
        shelf = std::max(shelf, g->height);
    }
    font.rectHeight = y + shelf + kPadding;
    return true;
}

// Needs the positions from measure() and the rectY set by main(). Only the alpha byte is written;
// the colour stays white as main() filled it.
void draw(const BakedFont& font, std::vector<uint8_t>& page)
{
    std::vector<uint8_t> coverage;
    for (const Glyph& g : font.glyphs) {
        if (g.width == 0)
            continue;
        coverage.assign(std::size_t(g.width) * std::size_t(g.height), 0);
        stbtt_MakeGlyphBitmap(&font.info, coverage.data(), g.width, g.height, g.width, font.scale, font.scale, g.index);
        for (int row = 0; row < g.height; ++row)
            for (int col = 0; col < g.width; ++col) {
                // rectY turns a position in the rectangle into one on the page: with rectY 100, x
                // 5 and y 2 the first pixel is (102 * 1024 + 5) * 4 = 417812, and its alpha lies
                // at 417815.
                std::size_t at = (std::size_t(font.rectY + g.y + row) * kPageWidth + std::size_t(g.x + col)) * 4;
                page[at + 3] = coverage[std::size_t(row) * std::size_t(g.width) + std::size_t(col)];
            }
    }
}

kj::FontFileData describe(const BakedFont& font, const std::string& face, const std::string& pageFile)
{
    kj::FontFileData data;
    data.face = face.c_str();
    data.size = font.pixelHeight;
    data.lineHeight = font.lineHeight;
    data.base = font.base;
    data.scaleW = kPageWidth;
    // The height of the font's own rectangle and not of the page, because the glyph positions are
    // relative to that rectangle.
    data.scaleH = font.rectHeight;
    data.pageFile = pageFile.c_str();
    for (const Glyph& g : font.glyphs)
        data.chars.append({g.code, g.x, g.y, g.width, g.height, g.xOffset, g.yOffset, g.xAdvance});
    // Tries all ordered pairs, since the kerning of a before b need not be that of b before a.
    // Amounts that round to 0 pixels are not stored.
    for (const Glyph& a : font.glyphs)
        for (const Glyph& b : font.glyphs) {
            int amount = int(std::lround(float(stbtt_GetGlyphKernAdvance(&font.info, a.index, b.index)) * font.scale));
            if (amount != 0)
                data.kernings.append({a.code, b.code, amount});
        }
    return data;
}

// The face name the font file records: the font file's name without folder and extension.
std::string faceName(const std::string& path)
{
    std::size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::size_t dot = name.rfind('.');
    // A dot in first place is no extension, so ".ttf" keeps its name, while "fonts/Mono.Bold.ttf"
    // gives "Mono.Bold".
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    name.erase(std::remove(name.begin(), name.end(), '"'), name.end());
    return name.empty() || name.size() > 127 ? std::string("Font") : name;
}

} // namespace

// Works in passes: read all fonts, measure and stack them, and only then create the page, whose
// height depends on all of them. Returns 2 for wrong arguments and 1 when a font or an output file
// fails.
int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: FontBaker <out folder> <atlas name> <name>=<font.ttf>@<pixel height> ...\n");
        return 2;
    }
    std::string out = argv[1];
    std::string atlas = argv[2];
    std::vector<BakedFont> fonts;
    for (int i = 3; i < argc; ++i) {
        std::string spec = argv[i];
        // The first '=' and the last '@' split the argument, so the path itself may contain both:
        // "Mono=a@b/f.ttf@16" gives the path "a@b/f.ttf" and the size 16.
        std::size_t equals = spec.find('=');
        std::size_t at = spec.rfind('@');
        if (equals == std::string::npos || at == std::string::npos || at < equals) {
            std::fprintf(stderr, "FontBaker: expected <name>=<font.ttf>@<pixel height>, got '%s'\n", spec.c_str());
            return 2;
        }
        BakedFont font;
        font.name = spec.substr(0, equals);
        font.pixelHeight = std::atoi(spec.substr(at + 1).c_str());
        std::string path = spec.substr(equals + 1, at - equals - 1);
        // A size without digits becomes 0 in atoi and is refused here, before the file is opened.
        if (font.pixelHeight <= 0 || !readFile(path, font.ttf)) {
            std::fprintf(stderr, "FontBaker: cannot read '%s' or bad size in '%s'\n", path.c_str(), spec.c_str());
            return 1;
        }
        font.face = faceName(path);
        fonts.push_back(std::move(font));
    }

    int pageHeight = 0;
    for (BakedFont& font : fonts) {
        if (!measure(font)) {
            std::fprintf(stderr, "FontBaker: cannot rasterise '%s'\n", font.name.c_str());
            return 1;
        }
        // Rectangles of 120 and 200 rows get rectY 0 and 120. Together they need 320 rows, so the
        // page below grows from 4 by doubling to 512.
        font.rectY = pageHeight;
        pageHeight += font.rectHeight;
    }
    int height = 4;
    while (height < pageHeight)
        height *= 2;

    // White with alpha 0 throughout, so filtering at the edge of a glyph blends towards
    // transparent white and draws no dark rim.
    std::vector<uint8_t> page(std::size_t(kPageWidth) * std::size_t(height) * 4, 0);
    for (std::size_t i = 0; i < page.size(); i += 4)
        page[i] = page[i + 1] = page[i + 2] = 255;
    std::string atlasText = "atlas name=" + atlas + " w=" + std::to_string(kPageWidth) + " h=" + std::to_string(height) +
                            " texeloffset=0\n";
    for (BakedFont& font : fonts) {
        draw(font, page);
        atlasText += "  name=" + font.name + " x=0 y=" + std::to_string(font.rectY) + " w=" + std::to_string(kPageWidth) +
                     " h=" + std::to_string(font.rectHeight) + "\n";
        std::string fnt = out + "/" + font.name + ".fnt";
        if (!kj::writeFontFile(fnt.c_str(), describe(font, font.face, atlas + ".png"))) {
            std::fprintf(stderr, "FontBaker: cannot write '%s'\n", fnt.c_str());
            return 1;
        }
    }
    std::string png = out + "/" + atlas + ".png";
    // The atlas file is written only after the PNG succeeded. The font files are already on disk
    // by then and stay there if this step fails.
    if (!stbi_write_png(png.c_str(), kPageWidth, height, 4, page.data(), kPageWidth * 4) ||
        !writeText(out + "/" + atlas + ".atlas", atlasText)) {
        std::fprintf(stderr, "FontBaker: cannot write the page '%s'\n", png.c_str());
        return 1;
    }
    return 0;
}
