#pragma once
// Reads arbitrary bytes as a font file and a text laid out in it: the first four bytes choose
// the layout (wrap, alignment, y axis, box width, buffer size), the bytes up to the first NUL are
// the font file and the rest is the text. The text is laid out both in that font and in a
// well-formed one. Shared by the fuzz target and the regression test over the kept inputs.
#include <cstddef>
#include <cstdint>

namespace kj::fuzz {

// Reading and layout throw nothing: any exception escapes, and a broken layout invariant (a
// count past the buffer, an index past the vertices, a line that takes no text, a measure that
// disagrees with the layout) aborts.
void runFontInput(const uint8_t* data, std::size_t size);
// Well-formed font files with texts: plain, wrapped narrower than a glyph, malformed UTF-8.
void writeFontSeeds(const char* folder);

} // namespace kj::fuzz
