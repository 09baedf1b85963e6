// The game's baked fonts: both fonts the game selects, every glyph inside its font's rectangle
// of the glyph page, and the page itself readable by the texture loader with the glyphs drawn
// where the font files say.
#include "engine/io/WinFileSystem.h"
#include "engine/render/Font.h"
#include "engine/render/TextureData.h"
#include "engine/render/TextureFile.h"

#include "support/CaptureSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

namespace {

const std::string kDir = KJ_FONT_DATA_DIR;

struct AtlasEntry {
    int x = 0, y = 0, w = 0, h = 0;
};

// The entries of the page's atlas file, and the page size.
std::map<std::string, AtlasEntry> readAtlas(int& width, int& height)
{
    // If the file does not open, nothing below is read: the sizes stay 0, offset stays -1 and the
    // map comes back empty.
    std::ifstream in(kDir + "/Font-Alpha-Atlas.atlas");
    std::string line;
    std::map<std::string, AtlasEntry> entries;
    width = height = 0;
    // The expected value is 0, so starting at -1 makes a header that was not read fail the check
    // below instead of passing by default.
    float offset = -1.0f;
    char name[512];
    if (std::getline(in, line)) {
        // The width 511 leaves room for the terminating null in the 512 bytes of name.
        EXPECT_EQ(std::sscanf(line.c_str(), "atlas name=%511s w=%d h=%d texeloffset=%f", name, &width, &height, &offset),
                  4);
    }
    EXPECT_EQ(offset, 0.0f);
    // Entries end at the first empty line or at the end of the file.
    while (std::getline(in, line) && !line.empty()) {
        AtlasEntry e;
        EXPECT_EQ(std::sscanf(line.c_str(), " name=%511s x=%d y=%d w=%d h=%d", name, &e.x, &e.y, &e.w, &e.h), 5)
            << line;
        entries[name] = e;
    }
    return entries;
}

TEST(GameFonts, BothFontsWithTheirGlyphsOnThePage)
{
    kj::Array<kj::String> names = kj::listFontNames(kDir.c_str());
    ASSERT_EQ(names.count(), 2);
    EXPECT_STREQ(names[0].cStr(), "Font-AccidentalPresidency");
    EXPECT_STREQ(names[1].cStr(), "Font-Majalla");
    EXPECT_TRUE(std::ifstream(kDir + "/DejaVu-LICENSE.txt").good()) << "the licence ships beside the fonts";

    int pageWidth, pageHeight;
    std::map<std::string, AtlasEntry> atlas = readAtlas(pageWidth, pageHeight);
    kj::SharedPtr<kj::TextureData> page =
        kj::loadTexture2DFile(kj::WinFileSystem::instance(), (kDir + "/Font-Alpha-Atlas").c_str(), {});
    // These three are fatal checks because alpha below indexes the raw bytes by pageWidth with
    // four bytes a texel.
    ASSERT_EQ(page->width, pageWidth);
    ASSERT_EQ(page->height, pageHeight);
    ASSERT_EQ(page->format, TexFormat::R8G8B8A8);
    // Rows lie one after another and alpha is the fourth byte of a texel. On a page 1024 wide, x =
    // 2, y = 1 is byte (1024 + 2) * 4 + 3 = 4107.
    auto alpha = [&](int x, int y) { return page->levels[0][0][(std::size_t(y) * std::size_t(pageWidth) + std::size_t(x)) * 4 + 3]; };

    for (const kj::String& name : names) {
        SCOPED_TRACE(name.cStr());
        // Checked before the lookup, since operator[] on a map would insert an all-zero rectangle
        // for a missing name.
        ASSERT_EQ(atlas.count(name.cStr()), 1u);
        const AtlasEntry& rect = atlas[name.cStr()];
        EXPECT_LE(rect.x + rect.w, pageWidth);
        EXPECT_LE(rect.y + rect.h, pageHeight);
        kj::SharedPtr<kj::SubTexture2D> sub = kj::makeShared<kj::SubTexture2D>(
            nullptr, name, rect.w, rect.h, kj::Vector4<float>(1.0f, 1.0f, 0.0f, 0.0f));
        kj::Handle<kj::SubTexture2D> glyphs(name.cStr(), kj::SharedPtr<kj::ResourceCell<kj::SubTexture2D>>(
                                                             new kj::ResourceCell<kj::SubTexture2D>{sub}));
        // Capturing starts before the font is made, so anything written to stderr while it loads
        // makes the next check fail.
        kjtest::StderrCapture capture;
        kj::SharedPtr<kj::Font> font = kj::makeFont((kDir + "/" + name.cStr() + ".fnt").c_str(), glyphs);
        EXPECT_EQ(capture.take(), "") << "the baked files read without a complaint";
        EXPECT_GT(font->getLineHeight(), 30.0f);
        EXPECT_FALSE(font->getKernings().isEmpty());
        // Codes 32 to 126 are the printable ASCII characters.
        for (int code = 32; code < 127; ++code)
            EXPECT_NE(font->findGlyph(code), nullptr) << code;
        EXPECT_NE(font->findGlyph(0x25A1), nullptr) << "the stand-in of missing characters";
        // Glyph positions count from the corner of the font's own rectangle, not of the page, so
        // the limits are 0 and the rectangle's size.
        for (const auto& entry : font->getGlyphs()) {
            const kj::Font::GlyphInfo& g = entry.value;
            EXPECT_GE(g.x, 0);
            EXPECT_GE(g.y, 0);
            EXPECT_LE(g.x + g.width, rect.w) << entry.key;
            EXPECT_LE(g.y + g.height, rect.h) << entry.key;
        }
        // The capital H: well covered inside its rectangle, nothing in the padding around it.
        const kj::Font::GlyphInfo* h = font->findGlyph('H');
        ASSERT_NE(h, nullptr);
        // Adding the two corners gives page texels: a rectangle at 100 with the glyph at 20 inside
        // it starts at 120.
        int left = rect.x + h->x;
        int top = rect.y + h->y;
        int covered = 0;
        for (int y = top; y < top + h->height; ++y) {
            for (int x = left; x < left + h->width; ++x)
                covered += alpha(x, y) > 128;
            // The columns just left and right of the glyph must be fully transparent.
            EXPECT_EQ(alpha(left - 1, y), 0);
            EXPECT_EQ(alpha(left + h->width, y), 0);
        }
        for (int x = left; x < left + h->width; ++x) {
            EXPECT_EQ(alpha(x, top - 1), 0);
            EXPECT_EQ(alpha(x, top + h->height), 0);
        }
        // Texels with alpha above 128 must exceed a fifth of the area: a glyph of 20 by 30 needs
        // more than 120 of its 600.
        EXPECT_GT(covered, h->width * h->height / 5);
    }
}

} // namespace
