/*
 * Turns BMFont text into lookup tables of glyphs and kernings, and loads whole directories of such
 * fonts into the resource registry. Both Font constructors pass the text to read(), which pulls
 * lines from a LineReader and has matchLine extract their numbers. finish() runs last and derives
 * the texture-coordinate scale from the sub-texture. The directory loaders list the names first,
 * then loadFontsNamed fetches a font's glyph page before making the font, as finish() needs the
 * page's size. Parsing depends on line order: three header lines, the character count, the
 * characters, then optional kernings.
 */
#include "engine/render/Font.h"

#include "engine/core/AutoPtr.h"
#include "engine/core/Exception.h"
#include "engine/core/Path.h"
#include "engine/io/DirectoryFileList.h"
#include "engine/io/FileSystem.h"
#include "engine/io/Stream.h"
#include "engine/io/Log.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace kj {

namespace {

constexpr int32_t kMaxLineLength = 1023;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Matches line against pattern as the C scanf family would: a blank matches any run of white
// space (also none), "%d" an optionally signed decimal of at most 10 characters after white
// space, "%q" 1 to 127 characters other than a double quote; any other character must be the
// next one. Stops at the first difference and returns how many values were read.
int32_t matchLine(const char* line, const char* pattern, int32_t* numbers, String* text = nullptr)
{
    // Callers tell a full match from a partial one by this count alone, so numbers must have room
    // for each "%d" of the pattern. Text after the last pattern character is not looked at.
    int32_t read = 0;
    const char* p = line;
    for (const char* q = pattern; *q; ++q) {
        if (*q == ' ') {
            // Accepting runs of any length lets padded columns through: "id=65   x=0" matches the
            // pattern "id=%d x=%d".
            while (isBlank(*p))
                ++p;
        } else if (q[0] == '%' && q[1] == 'd') {
            ++q;
            while (isBlank(*p))
                ++p;
            int32_t taken = 0;
            bool negative = false;
            if (*p == '+' || *p == '-') {
                negative = *p == '-';
                ++p;
                ++taken;
            }
            uint64_t value = 0;
            int32_t digits = 0;
            // The sign uses up one of the ten characters, and at most ten digits keep value well
            // inside 64 bits. For "-12", taken ends at 3, value at 12 and the stored number is
            // -12.
            while (taken < 10 && *p >= '0' && *p <= '9') {
                value = value * 10 + uint64_t(*p - '0');
                ++p;
                ++taken;
                ++digits;
            }
            if (digits == 0)
                return read;
            // Beyond 32 bits only the low bits are kept.
            numbers[read++] = int32_t(uint32_t(negative ? 0 - value : value));
        } else if (q[0] == '%' && q[1] == 'q') {
            ++q;
            int32_t length = 0;
            while (length < 127 && p[length] && p[length] != '"')
                ++length;
            if (length == 0)
                return read;
            if (text)
                *text = String(p, length);
            p += length;
            ++read;
        } else {
            if (*p != *q)
                return read;
            ++p;
        }
    }
    return read;
}

// The lines of a text as a fixed-size line buffer reads them: at most kMaxLineLength characters
// (a longer line goes on as the next one), without the line feed or a carriage return before it.
class LineReader {
public:
    LineReader(const char* text, int32_t length) : m_text(text), m_length(length) {}

    // Reads on from m_position and returns false once the text is used up. "ab\r\ncd" gives "ab",
    // then "cd", then false; a line feed at the very end adds no empty line. The text is bounded
    // by m_length alone and needs no terminator, but it must outlive the reader, which keeps only
    // the pointer.
    bool next()
    {
        if (m_position >= m_length)
            return false;
        int32_t n = 0;
        bool lineFeed = false;
        while (m_position < m_length && n < kMaxLineLength) {
            char c = m_text[m_position++];
            if (c == '\n') {
                lineFeed = true;
                break;
            }
            m_line[n++] = c;
        }
        // Only a line that ended at a line feed loses its carriage return; one that falls on the
        // cut of an overlong line stays in the text.
        if (lineFeed && n > 0 && m_line[n - 1] == '\r')
            --n;
        m_line[n] = 0;
        return true;
    }

    const char* line() const { return m_line; }

private:
    const char* m_text;
    int32_t m_length;
    int32_t m_position = 0;
    // One character more than the longest line, so the terminator still fits when n reaches
    // kMaxLineLength.
    char m_line[kMaxLineLength + 1] = {};
};

bool startsWith(const char* line, const char* prefix) { return std::strncmp(line, prefix, std::strlen(prefix)) == 0; }

float inverse(float value) { return value != 0.0f ? 1.0f / value : 0.0f; }

} // namespace

Font::Font(const char* path, const Handle<SubTexture2D>& glyphs) : m_subTexture(glyphs)
{
    if (std::FILE* file = std::fopen(path, "rb")) {
        std::vector<char> bytes;
        char chunk[4096];
        std::size_t n;
        // The size test keeps the total below INT32_MAX, because read() takes a 32-bit length. A
        // file that would pass that limit is cut at the last chunk that fits.
        while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0 && bytes.size() < std::size_t(INT32_MAX) - n)
            bytes.insert(bytes.end(), chunk, chunk + n);
        std::fclose(file);
        // An empty file passes length 0, so LineReader stops before it touches the pointer, which
        // may then be null.
        read(bytes.data(), int32_t(bytes.size()));
    }
    // Runs even when the file could not be opened, so the texture scale is set for a font without
    // glyphs too.
    finish();
}

Font::Font(const char* text, int32_t length, const Handle<SubTexture2D>& glyphs) : m_subTexture(glyphs)
{
    read(text, length);
    finish();
}

// Members go in reverse order: kerning, glyphs, face, sub-texture.
Font::~Font() = default;

void Font::parseHeaderLine(const char* line)
{
    int32_t numbers[10];
    if (startsWith(line, "info ")) {
        String face;
        // The face must be the first key after "info". The remaining keys of the line (size, bold
        // and so on) are not read.
        if (matchLine(line, "info face=\"%q", numbers, &face) == 1)
            m_face = face;
        else
            print_message("unable to parse font info line");
    } else if (startsWith(line, "common ")) {
        int32_t read = matchLine(line,
                                 "common lineHeight=%d base=%d scaleW=%d scaleH=%d pages=%d packed=%d "
                                 "alphaChnl=%d redChnl=%d greenChnl=%d blueChnl=%d",
                                 numbers);
        // The line height is the first value, so it is kept even if a later key is missing; the
        // message below then still reports the incomplete line.
        if (read >= 1) {
            m_lineHeight = float(numbers[0]);
            m_ooLineHeight = inverse(m_lineHeight);
        }
        if (read < 10)
            print_message("unable to parse font header line");
    }
}

void Font::parseCharLine(const char* line)
{
    int32_t v[10];
    // Page and channel must be present for the line to count, but they are not stored. "char id=65
    // x=0 y=0 width=20 height=26 xoffset=1 yoffset=5 xadvance=22 page=0 chnl=15" becomes key 65
    // with the glyph {0, 0, 20, 26, 1, 5, 22}.
    if (matchLine(line,
                  "char id=%d x=%d y=%d width=%d height=%d xoffset=%d yoffset=%d xadvance=%d page=%d chnl=%d",
                  v) < 10) {
        print_message("unable to parse font character definition");
        return;
    }
    // Checked before inserting, so the table never grows past its limit from here; further
    // characters are logged and dropped while reading goes on.
    if (m_glyphInfos.count() >= Hash<int32_t, GlyphInfo>::kMaxEntries) {
        print_message("font has too many characters: character %d dropped", v[0]);
        return;
    }
    // The values are narrowed to 16 bits, so positions, sizes, offsets and advance have to lie
    // within -32768 to 32767 to be kept unchanged.
    m_glyphInfos.insert(v[0], GlyphInfo{int16_t(v[1]), int16_t(v[2]), int16_t(v[3]), int16_t(v[4]), int16_t(v[5]),
                                        int16_t(v[6]), int16_t(v[7])});
}

// Walks the text once, front to back. Text that ends early simply ends the reading, and what was
// parsed up to then stays in the font.
void Font::read(const char* text, int32_t length)
{
    LineReader lines(text, length);
    // Exactly three lines are consumed, whatever they hold, so the character count has to be on
    // the fourth. The page line passes through parseHeaderLine without effect.
    for (int32_t i = 0; i < 3; ++i) {
        if (!lines.next())
            return;
        parseHeaderLine(lines.line());
    }
    if (!lines.next())
        return;
    int32_t number[1];
    int32_t charCount = 0;
    // If the count cannot be read it stays 0, so the next line is tested as the kerning header; a
    // character line there ends the reading with no glyphs. A negative count likewise reads no
    // characters.
    if (matchLine(lines.line(), "chars count=%d", number) == 1)
        charCount = number[0];
    else
        print_message("unable to parse font character count");
    // Each turn uses up one line even if it does not parse, which keeps the reader in step with
    // the count.
    for (int32_t i = 0; i < charCount; ++i) {
        if (!lines.next())
            return;
        parseCharLine(lines.line());
    }
    // The kerning section is optional, so its absence is not logged. The 14 is the length of
    // "kernings count".
    if (!lines.next() || std::strncmp(lines.line(), "kernings count", 14) != 0)
        return;
    int32_t kerningCount = 0;
    if (matchLine(lines.line(), "kernings count=%d", number) == 1)
        kerningCount = number[0];
    else
        print_message("unable to parse font kerning counts");
    for (int32_t i = 0; i < kerningCount; ++i) {
        if (!lines.next())
            return;
        int32_t v[3];
        if (matchLine(lines.line(), "kerning first=%d second=%d amount=%d", v) < 3) {
            print_message("unable to parse font kerning definition");
            continue;
        }
        if (m_kerningInfos.count() >= Hash<KerningPair, int32_t>::kMaxEntries) {
            print_message("font has too many kerning pairs: pair (%d, %d) dropped", v[0], v[1]);
            continue;
        }
        // "kerning first=65 second=86 amount=-2" stores -2 under the pair (65, 86). The pair (86,
        // 65) is a different key.
        m_kerningInfos.insert(KerningPair{v[0], v[1]}, v[2]);
    }
}

void Font::finish()
{
    // A null sub-texture or a size that is not positive becomes 0, which inverse() maps to 0
    // rather than infinity. A 512 by 256 sub-texture gives (1/512, 1/256).
    const SubTexture2D* glyphs = m_subTexture.get();
    float width = glyphs && glyphs->width > 0 ? float(glyphs->width) : 0.0f;
    float height = glyphs && glyphs->height > 0 ? float(glyphs->height) : 0.0f;
    m_ooTextureSize = Vector2<float>(inverse(width), inverse(height));
}

SharedPtr<Font> makeFont(const char* path, const Handle<SubTexture2D>& glyphs)
{
    return SharedPtr<Font>(new Font(path, glyphs));
}

Array<String> listFontNames(const char* directory)
{
    const char* const extensions[] = {"fnt"};
    DirectoryFileList files(directory, extensions, 1, false);
    Array<String> names;
    for (const String& path : files) {
        const String name = getFileName(path.cStr());
        names.append(String(name.cStr(), getStemLength(name.cStr())));
    }
    return names;
}

namespace {

// Registers a font of every name in the list, with its glyph page, made by make(path, glyphs).
template <class MakeFont>
int32_t loadFontsNamed(const char* directory, const Array<String>& names, Array<LoadedFont>& fonts, MakeFont&& make)
{
    if (names.isEmpty()) {
        print_message("Couldn't load font: no font file found in \"%s\"!\n", directory);
        return kFontNotFound;
    }
    for (const String& name : names) {
        // The slot reference is only used until the next emplace, which may move the array's
        // elements. If a lookup throws, the fonts handled before it stay in the array and in the
        // registry.
        LoadedFont& slot = fonts.emplace();
        slot.name = name;
        slot.glyphs = getResource<SubTexture2D>(name.cStr());
        // No separator is added, so directory has to end with one: "Fonts/" and "Font-Sans" give
        // "Fonts/Font-Sans.fnt".
        const String path = String::format("%s%s.fnt", directory, name.cStr());
        // Registration comes before the lookup below, which resolves the handle by the same name.
        registerResource<Font>(name.cStr(), make(path, slot.glyphs));
        slot.font = getResource<Font>(name.cStr());
    }
    return 0;
}

} // namespace

int32_t loadFontDirectory(const char* directory, Array<LoadedFont>& fonts)
{
    // Cleared before anything can fail, so no fonts of an earlier load remain when the directory
    // turns out to be empty.
    fonts.clear();
    return loadFontsNamed(directory, listFontNames(directory), fonts,
                          [](const String& path, const Handle<SubTexture2D>& glyphs) {
                              return makeFont(path.cStr(), glyphs);
                          });
}

Array<String> listFontNames(const char* directory, FileSystem& files)
{
    Array<String> names;
    // The extension check yields the length of the name before the extension; requiring more than
    // 0 keeps empty names out of the list.
    for (const String& file : files.listFiles(directory, false))
        if (const int32_t stem = matchExtension(file.cStr(), "fnt"); stem > 0)
            names.append(String(file.cStr(), stem));
    // Sorting makes the load order independent of the order in which the file system lists its
    // files.
    std::sort(names.begin(), names.end());
    return names;
}

int32_t loadFontDirectory(const char* directory, Array<LoadedFont>& fonts, FileSystem& files)
{
    fonts.clear();
    return loadFontsNamed(directory, listFontNames(directory, files), fonts,
                          [&files](const String& path, const Handle<SubTexture2D>& glyphs) {
                              String text;
                              // An IOException from opening or reading is logged and leaves text
                              // empty, so the font is still made and registered, only without
                              // glyphs. Other exceptions pass through to the caller.
                              try {
                                  AutoPtr<InStream> stream = files.openRead(path.cStr());
                                  text = stream->readAllText();
                              } catch (const IOException& error) {
                                  print_message("Couldn't read font %s: %s\n", path.cStr(), error.what());
                              }
                              return SharedPtr<Font>(new Font(text.cStr(), text.length(), glyphs));
                          });
}

} // namespace kj

// The sub-texture handle is not among the registered fields; the scale derived from it is.
KJ_REGISTER_CLASS(kj::Font, kj::RTTINoParent, KJ_FIELD(m_face), KJ_FIELD(m_glyphInfos), KJ_FIELD(m_kerningInfos),
                  KJ_FIELD(m_lineHeight), KJ_FIELD(m_ooLineHeight), KJ_FIELD(m_ooTextureSize));
KJ_REGISTER_CLASS_NAMED(kj::Font::GlyphInfo, "Font::GlyphInfo", kj::RTTINoParent, KJ_FIELD(x), KJ_FIELD(y),
                        KJ_FIELD(width), KJ_FIELD(height), KJ_FIELD(xOffset), KJ_FIELD(yOffset), KJ_FIELD(xAdvance));
KJ_REGISTER_CLASS(kj::KerningPair, kj::RTTINoParent, KJ_FIELD(first), KJ_FIELD(second));
