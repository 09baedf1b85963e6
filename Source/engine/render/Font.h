#pragma once
// kj::Font: a bitmap font read from a BMFont text file (".fnt"): a glyph per character code
// (its rectangle in the font's sub-texture, its offset from the pen and its advance), kerning
// amounts of character pairs and the line height, all in font pixels.
//
//   kj::SharedPtr<kj::Font> font = kj::makeFont("Fonts/Font-Sans.fnt", glyphs);
//   const kj::Font::GlyphInfo* a = font->findGlyph('A');          // null when the font has none
//   int32_t k = font->findKerning({'A', 'V'}) ? ... : 0;
//
// Reading never throws: a line that does not match is logged and reading goes on; a file that
// cannot be opened gives a font without glyphs. Fonts are registered by name in the font
// registry (kj::registerResource<kj::Font>), through which kj::Handle<kj::Font> resolves.
#include "engine/core/Array.h"
#include "engine/core/Hash.h"
#include "engine/core/HashFunctions.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"
#include "engine/math/Vector.h"
#include "engine/reflection/Reflection.h"
#include "engine/reflection/Resource.h"
#include "engine/render/Texture.h"

#include <cstdint>

namespace kj {

class FileSystem;

// An ordered pair of character codes: first is the left character.
struct KerningPair {
    int32_t first = -1;
    int32_t second = -1;

    friend bool operator==(const KerningPair& a, const KerningPair& b) noexcept
    {
        return a.first == b.first && a.second == b.second;
    }
};

inline uint32_t hashKey(const KerningPair& key) noexcept
{
    return hashInt64((uint64_t(uint32_t(key.first)) << 32) + uint64_t(int64_t(key.second)));
}

class Font {
public:
    struct GlyphInfo {
        int16_t x = 0; // top-left corner in the sub-texture, pixels
        int16_t y = 0;
        int16_t width = 0;
        int16_t height = 0;
        int16_t xOffset = 0; // from the pen to the picture: right and down
        int16_t yOffset = 0;
        int16_t xAdvance = 0;
    };

    // Reads the font file at path on disk; glyphs must refer to a loaded sub-texture (its size
    // gives the texture-coordinate scale).
    Font(const char* path, const Handle<SubTexture2D>& glyphs);
    // Reads a font file's text from memory (length bytes).
    Font(const char* text, int32_t length, const Handle<SubTexture2D>& glyphs);
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
    ~Font();

    // One of the first three lines: the face name from an info line, the line height from a
    // common line; other lines are ignored.
    void parseHeaderLine(const char* line);
    // A character line: adds its glyph (a line without all ten numbers adds none).
    void parseCharLine(const char* line);

    const GlyphInfo* findGlyph(int32_t code) const noexcept { return m_glyphInfos.find(code); }
    const int32_t* findKerning(const KerningPair& pair) const noexcept { return m_kerningInfos.find(pair); }

    const Handle<SubTexture2D>& getSubTexture() const noexcept { return m_subTexture; }
    const String& getFace() const noexcept { return m_face; }
    const Hash<int32_t, GlyphInfo>& getGlyphs() const noexcept { return m_glyphInfos; }
    const Hash<KerningPair, int32_t>& getKernings() const noexcept { return m_kerningInfos; }
    float getLineHeight() const noexcept { return m_lineHeight; }
    // 1 / line height; 0 while the font has no (or a zero) line height.
    float getOneOverLineHeight() const noexcept { return m_ooLineHeight; }
    // (1 / sub-texture width, 1 / sub-texture height); 0 for a size that is not positive.
    const Vector2<float>& getOneOverTextureSize() const noexcept { return m_ooTextureSize; }

private:
    void read(const char* text, int32_t length);
    void finish();

    Handle<SubTexture2D> m_subTexture;

public:
    // Reflected fields (the registration names them).
    String m_face;
    Hash<int32_t, GlyphInfo> m_glyphInfos;
    Hash<KerningPair, int32_t> m_kerningInfos;
    float m_lineHeight = 0.0f;
    float m_ooLineHeight = 0.0f;
    Vector2<float> m_ooTextureSize{0.0f, 0.0f};
};

// A new font read from the file at path (never null).
SharedPtr<Font> makeFont(const char* path, const Handle<SubTexture2D>& glyphs);

// One font of a font directory: its name (the file name without extension), the font and the
// sub-texture of its glyph page, which is registered under the same name.
struct LoadedFont {
    String name;
    Handle<Font> font;
    Handle<SubTexture2D> glyphs;
};

inline constexpr int32_t kFontNotFound = -1;

// The names of the ".fnt" files of directory, sorted: each file name without its extension.
Array<String> listFontNames(const char* directory);

// Loads every ".fnt" file of directory (path: directory followed by the name) into fonts, in
// name order, each with the sub-texture registered under its name, and registers each font
// under its name. Returns 0, or kFontNotFound after "Couldn't load font!" when the directory
// holds no font file (fonts is then empty). A font whose sub-texture is not registered throws
// the registry's kj::Exception.
int32_t loadFontDirectory(const char* directory, Array<LoadedFont>& fonts);
// The same through a file system: the directory's listing and the files' text come from files.
Array<String> listFontNames(const char* directory, FileSystem& files);
int32_t loadFontDirectory(const char* directory, Array<LoadedFont>& fonts, FileSystem& files);

} // namespace kj

KJ_DECLARE_CLASS(kj::Font);
KJ_DECLARE_CLASS(kj::Font::GlyphInfo);
KJ_DECLARE_CLASS(kj::KerningPair);
