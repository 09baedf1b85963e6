#pragma once
// The writer of BMFont text font files (".fnt"), the format kj::Font reads: an info line with the
// face name, a common line with the line height and page size, one page line, the character
// count and one line per character, then the kerning count and one line per kerning pair.
//
//   kj::FontFileData data;
//   data.face = "Sans"; data.lineHeight = 38; ...; data.chars.append({65, 0, 0, 20, 26, 1, 5, 22});
//   kj::String text = kj::formatFontFile(data);
#include "engine/core/Array.h"
#include "engine/core/String.h"

#include <cstdint>

namespace kj {

struct FontFileChar {
    int32_t id = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t xOffset = 0;
    int32_t yOffset = 0;
    int32_t xAdvance = 0;
};

struct FontFileKerning {
    int32_t first = 0;
    int32_t second = 0;
    int32_t amount = 0;
};

struct FontFileData {
    String face;   // no double quote, 1 to 127 characters
    int32_t size = 0; // the rasterised size in pixels
    bool bold = false;
    bool italic = false;
    int32_t lineHeight = 0;
    int32_t base = 0; // from the top of a line to the base line
    int32_t scaleW = 0; // size of the glyph page
    int32_t scaleH = 0;
    String pageFile; // the page picture's file name
    Array<FontFileChar> chars;
    Array<FontFileKerning> kernings;
};

// The file's text; a face name the reader cannot take back (empty, too long or with a double
// quote) is not written: the result is empty.
String formatFontFile(const FontFileData& data);
// Writes formatFontFile's text to path; false when the data cannot be written or the file fails.
bool writeFontFile(const char* path, const FontFileData& data);

} // namespace kj
