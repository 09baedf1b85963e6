#pragma once
// Small fonts for the font and layout tests, written as font file text and read from memory.
#include "engine/core/SharedPtr.h"
#include "engine/reflection/Resource.h"
#include "engine/render/Font.h"
#include "engine/render/Texture.h"

#include <string>

namespace kjtest {

// A 512 × 256 glyph page whose rectangle covers the upper-left quarter of its atlas.
inline kj::Handle<kj::SubTexture2D> glyphPage(const char* name = "Font-Test")
{
    kj::SharedPtr<kj::SubTexture2D> page =
        kj::makeShared<kj::SubTexture2D>(nullptr, kj::String(name), 512, 256, kj::Vector4<float>(0.5f, 0.5f, 0.0f, 0.0f));
    return kj::Handle<kj::SubTexture2D>(name, kj::SharedPtr<kj::ResourceCell<kj::SubTexture2D>>(
                                                  new kj::ResourceCell<kj::SubTexture2D>{page}));
}

inline std::string charLine(int id, int x, int y, int w, int h, int xo, int yo, int xa)
{
    return "char id=" + std::to_string(id) + " x=" + std::to_string(x) + " y=" + std::to_string(y) +
           " width=" + std::to_string(w) + " height=" + std::to_string(h) + " xoffset=" + std::to_string(xo) +
           " yoffset=" + std::to_string(yo) + " xadvance=" + std::to_string(xa) + " page=0 chnl=15\n";
}

inline kj::SharedPtr<kj::Font> fontFromText(const std::string& text, const char* page = "Font-Test")
{
    return kj::SharedPtr<kj::Font>(new kj::Font(text.data(), int32_t(text.size()), glyphPage(page)));
}

inline const char kInfoLine[] =
    "info face=\"Test Sans\" size=10 bold=0 italic=0 charset=\"\" unicode=1 stretchH=100 smooth=1 aa=1 "
    "padding=0,0,0,0 spacing=1,1\n";
inline const char kCommonLine[] =
    "common lineHeight=10 base=8 scaleW=512 scaleH=256 pages=1 packed=0 alphaChnl=0 redChnl=4 greenChnl=4 "
    "blueChnl=4\n";
inline const char kPageLine[] = "page id=0 file=\"Font-Test.png\"\n";

// Line height 10. Lower-case letters a to f and the capitals A and V: 8 × 10 pictures at x = 10 ×
// index, offset (1, 2), advance 10; a space of advance 5 and no picture; the pair (A, V) kerned
// by -2. whiteSquare adds U+25A1 (advance 10).
inline std::string layoutFontText(bool whiteSquare)
{
    std::string chars;
    int count = 0;
    auto add = [&](int id, int index, int w, int h, int advance) {
        chars += charLine(id, 10 * index, 0, w, h, 1, 2, advance);
        ++count;
    };
    for (int c = 'a'; c <= 'f'; ++c)
        add(c, c - 'a', 8, 10, 10);
    add('A', 6, 8, 10, 10);
    add('V', 7, 8, 10, 10);
    add(' ', 8, 0, 0, 5);
    if (whiteSquare)
        add(0x25A1, 9, 8, 10, 10);
    return std::string(kInfoLine) + kCommonLine + kPageLine + "chars count=" + std::to_string(count) + "\n" + chars +
           "kernings count=1\nkerning first=65 second=86 amount=-2\n";
}

} // namespace kjtest
