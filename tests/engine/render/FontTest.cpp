// Font files: the reader (header lines in any of the first three places, characters, kerning,
// malformed lines logged and skipped, a missing file), our writer read back, the font directory
// (no font file at all is "not found") and the font types' reflection.
#include "engine/io/WinFileSystem.h"
#include "engine/render/Font.h"
#include "engine/render/FontFile.h"

#include "engine/reflection/Reflection.h"

#include "FontFixture.h"
#include "support/CaptureSupport.h"
#include "support/FileSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kjtest::charLine;
using kjtest::fontFromText;
using kjtest::kCommonLine;
using kjtest::kInfoLine;
using kjtest::kPageLine;

// Callers can swap the header while the body stays the same. The seven values of a glyph differ
// from one another, so two fields read in the wrong order would show.
std::string standardFile(const std::string& header = std::string(kInfoLine) + kCommonLine + kPageLine)
{
    return header + "chars count=2\n" + charLine(65, 1, 2, 3, 4, 5, 6, 7) + charLine(86, 11, 12, 13, 14, -5, -6, 17) +
           "kernings count=1\nkerning first=65 second=86 amount=-2\n";
}

TEST(FontFile, ReadsTheStandardExport)
{
    kj::SharedPtr<kj::Font> font = fontFromText(standardFile());
    EXPECT_STREQ(font->getFace().cStr(), "Test Sans");
    EXPECT_EQ(font->getLineHeight(), 10.0f);
    EXPECT_EQ(font->getOneOverLineHeight(), 0.1f);
    EXPECT_EQ(font->getGlyphs().count(), 2);
    const kj::Font::GlyphInfo* v = font->findGlyph(86);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->x, 11);
    EXPECT_EQ(v->y, 12);
    EXPECT_EQ(v->width, 13);
    EXPECT_EQ(v->height, 14);
    EXPECT_EQ(v->xOffset, -5);
    EXPECT_EQ(v->yOffset, -6);
    EXPECT_EQ(v->xAdvance, 17);
    EXPECT_EQ(font->getKernings().count(), 1);
    const int32_t* amount = font->findKerning({65, 86});
    ASSERT_NE(amount, nullptr);
    EXPECT_EQ(*amount, -2);
    EXPECT_EQ(font->findKerning({86, 65}), nullptr) << "pairs are ordered";
    // The fixture's page and the common line both say 512 × 256, so this alone does not tell which
    // of them is used; the missing-file test does.
    EXPECT_EQ(font->getOneOverTextureSize().x, 1.0f / 512.0f);
    EXPECT_EQ(font->getOneOverTextureSize().y, 1.0f / 256.0f);
}

TEST(FontFile, HeaderLinesInAnyOfTheFirstThreePlacesAndCrLf)
{
    kj::SharedPtr<kj::Font> swapped = fontFromText(standardFile(std::string(kCommonLine) + kInfoLine + kPageLine));
    EXPECT_STREQ(swapped->getFace().cStr(), "Test Sans");
    EXPECT_EQ(swapped->getLineHeight(), 10.0f);
    EXPECT_EQ(swapped->getGlyphs().count(), 2);

    std::string crlf;
    // Turns each line end into CR LF. A CR left at the end of a line must not spoil the last value
    // on it or the count of records.
    for (char c : standardFile())
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    kj::SharedPtr<kj::Font> windows = fontFromText(crlf);
    EXPECT_STREQ(windows->getFace().cStr(), "Test Sans");
    EXPECT_EQ(windows->getGlyphs().count(), 2);
    EXPECT_EQ(windows->getKernings().count(), 1);

    // Line 4 is the character count: an info line there is not a header and spoils the count.
    kjtest::StderrCapture capture;
    // The common line, the page line and an empty line take the three header places, which pushes
    // the info line to the fourth.
    kj::SharedPtr<kj::Font> late =
        fontFromText(std::string(kCommonLine) + kPageLine + "\n" + kInfoLine + "chars count=0\n");
    EXPECT_NE(capture.take().find("unable to parse font character count"), std::string::npos);
    // The info line was taken as the count and is not tried again as a header, so the face stays
    // empty and no glyphs are read.
    EXPECT_TRUE(late->getFace().isEmpty());
    EXPECT_TRUE(late->getGlyphs().isEmpty());
}

TEST(FontFile, GlyphValuesKeepTheirLowSixteenBitsAndTheNewestDuplicateWins)
{
    std::string header = std::string(kInfoLine) + kCommonLine + kPageLine;
    kj::SharedPtr<kj::Font> font = fontFromText(header + "chars count=3\n" + charLine(65, 0, 0, 70000, 1, 0, 0, 1) +
                                                charLine(66, 0, 0, 1, 1, 0, 0, 1) + charLine(66, 0, 0, 2, 2, 0, 0, 2));
    // 70000 - 65536 = 4464.
    EXPECT_EQ(font->findGlyph(65)->width, 4464);
    // Both records for 66 stay in the list, so the count is 3, while a lookup by id gives the
    // later one.
    EXPECT_EQ(font->getGlyphs().count(), 3);
    EXPECT_EQ(font->findGlyph(66)->width, 2);
    EXPECT_TRUE(font->getKernings().isEmpty()) << "no kerning section";
}

TEST(FontFile, MalformedLinesAreLoggedAndSkipped)
{
    std::string header = std::string(kInfoLine) + kCommonLine + kPageLine;
    struct Case {
        const char* name;
        std::string text;
        // Null means that nothing at all may be logged.
        const char* log;
        int glyphs;
        int kernings;
    };
    // A bad count reads as zero, so the lines after it are ignored. A bad record uses up one of
    // the counted lines but not the ones after it: two declared characters, the first too short,
    // leave one glyph. A count far past the end of the text, such as 1000000, stops at the last
    // line without a message.
    const Case cases[] = {
        {"empty face", "info face=\"\" size=10\n" + std::string(kCommonLine) + kPageLine + "chars count=0\n",
         "unable to parse font info line", 0, 0},
        {"short common line", std::string(kInfoLine) + "common lineHeight=12 base=8\n" + kPageLine + "chars count=0\n",
         "unable to parse font header line", 0, 0},
        {"bad count", header + "chars count=x\n" + charLine(65, 0, 0, 1, 1, 0, 0, 1), "unable to parse font character count",
         0, 0},
        {"short char line", header + "chars count=2\nchar id=65 x=1 y=2\n" + charLine(66, 0, 0, 1, 1, 0, 0, 1),
         "unable to parse font character definition", 1, 0},
        {"bad kerning count", header + "chars count=0\nkernings count=?\nkerning first=1 second=2 amount=3\n",
         "unable to parse font kerning counts", 0, 0},
        {"short kerning line",
         header + "chars count=0\nkernings count=2\nkerning first=1 second=2\nkerning first=1 second=3 amount=4\n",
         "unable to parse font kerning definition", 0, 1},
        {"counts past the end", header + "chars count=1000000\n" + charLine(65, 0, 0, 1, 1, 0, 0, 1), nullptr, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh capture for each case, so that a message from an earlier case cannot satisfy a
        // later one.
        kjtest::StderrCapture capture;
        kj::SharedPtr<kj::Font> font = fontFromText(c.text);
        std::string log = capture.take();
        if (c.log)
            EXPECT_NE(log.find(c.log), std::string::npos) << log;
        else
            EXPECT_EQ(log, "");
        EXPECT_EQ(font->getGlyphs().count(), c.glyphs);
        EXPECT_EQ(font->getKernings().count(), c.kernings);
    }
    kjtest::StderrCapture capture;
    kj::SharedPtr<kj::Font> shortCommon =
        fontFromText(std::string(kInfoLine) + "common lineHeight=12 base=8\n" + kPageLine);
    // Takes the expected complaint about the short line, which other cases have already checked.
    capture.take();
    EXPECT_EQ(shortCommon->getLineHeight(), 12.0f) << "the line height of a partial common line is used";
}

TEST(FontFile, AMissingFileOrAFileWithoutLineHeightGivesAnInertFont)
{
    // A missing file still gives a font object, so callers can ask it for glyphs and get null
    // instead of testing the font first.
    kj::SharedPtr<kj::Font> missing = kj::makeFont("/nonexistent/Font-None.fnt", kjtest::glyphPage());
    EXPECT_TRUE(missing->getGlyphs().isEmpty());
    EXPECT_EQ(missing->findGlyph('a'), nullptr);
    EXPECT_TRUE(missing->getFace().isEmpty());
    EXPECT_EQ(missing->getOneOverLineHeight(), 0.0f) << "no line height is no scale, not an infinite one";
    // No file was read here, so the texture size must come from the glyph page.
    EXPECT_EQ(missing->getOneOverTextureSize().x, 1.0f / 512.0f);
}

TEST(FontFile, OurWriterIsReadBack)
{
    kj::FontFileData data;
    data.face = "DejaVu Sans";
    data.size = 32;
    data.lineHeight = 38;
    data.base = 30;
    data.scaleW = 256;
    data.scaleH = 128;
    data.pageFile = "Font-Alpha-Atlas.png";
    // The characters cover the awkward cases: a space without a picture, an id of 0x25A1 placed
    // before the smaller 65, and a negative x offset.
    data.chars.append({32, 0, 0, 0, 0, 0, 30, 10});
    data.chars.append({0x25A1, 200, 100, 20, 22, 2, 8, 24});
    data.chars.append({65, 10, 0, 20, 23, -1, 7, 21});
    // The pair is stored in both orders with different amounts, so a lookup that ignored the order
    // would return a wrong value.
    data.kernings.append({65, 86, -2});
    data.kernings.append({86, 65, -3});

    kjtest::TempDir dir;
    std::string path = dir.file("Font-Sans.fnt");
    ASSERT_TRUE(kj::writeFontFile(path.c_str(), data));
    // Starts before the read, because the empty log is the proof that the reader accepted what the
    // writer wrote.
    kjtest::StderrCapture capture;
    kj::SharedPtr<kj::Font> font = kj::makeFont(path.c_str(), kjtest::glyphPage());
    EXPECT_EQ(capture.take(), "");
    EXPECT_STREQ(font->getFace().cStr(), "DejaVu Sans");
    EXPECT_EQ(font->getLineHeight(), 38.0f);
    ASSERT_EQ(font->getGlyphs().count(), 3);
    // Glyphs are found by id, so the check does not depend on the order in which the reader stores
    // them.
    for (const kj::FontFileChar& c : data.chars) {
        const kj::Font::GlyphInfo* g = font->findGlyph(c.id);
        ASSERT_NE(g, nullptr) << c.id;
        EXPECT_EQ(g->x, c.x);
        EXPECT_EQ(g->y, c.y);
        EXPECT_EQ(g->width, c.width);
        EXPECT_EQ(g->height, c.height);
        EXPECT_EQ(g->xOffset, c.xOffset);
        EXPECT_EQ(g->yOffset, c.yOffset);
        EXPECT_EQ(g->xAdvance, c.xAdvance);
    }
    ASSERT_EQ(font->getKernings().count(), 2);
    EXPECT_EQ(*font->findKerning({86, 65}), -3);

    // A face name the reader could not take back is refused rather than written.
    for (const char* face : {"", "A \"quoted\" face"}) {
        data.face = face;
        // A refusal shows as empty text here and as false from the function that writes the file.
        // An empty face is one the reader rejects, and a quote inside the name would end it early.
        EXPECT_TRUE(kj::formatFontFile(data).isEmpty()) << face;
        EXPECT_FALSE(kj::writeFontFile(dir.file("bad.fnt").c_str(), data));
    }
}

class FontDirectory : public testing::Test {
protected:
    void TearDown() override
    {
        // Loaded fonts and their pages are registered by name and outlive the test, so they would
        // be found by the next one.
        kj::clearResources<kj::Font>();
        kj::clearResources<kj::SubTexture2D>();
    }
};

TEST_F(FontDirectory, NoFontFileIsNotFound)
{
    kjtest::TempDir dir;
    // The directory exists and holds a related file, so the result is about the absence of a .fnt
    // file and not of the directory.
    kjtest::writeFile(dir.file("Font-Alpha-Atlas.atlas"), "atlas name=x w=1 h=1 texeloffset=0\n");
    kj::Array<kj::LoadedFont> fonts;
    // One entry is put in beforehand so that the check at the end can tell whether a failed load
    // empties the array.
    fonts.emplace();
    kjtest::StderrCapture capture;
    EXPECT_EQ(kj::loadFontDirectory((dir.path() + "/").c_str(), fonts), kj::kFontNotFound);
    EXPECT_NE(capture.take().find("Couldn't load font: no font file found"), std::string::npos);
    EXPECT_TRUE(fonts.isEmpty());
}

// The same from the disk and through a file system (the game's: disk, else the data archive).
TEST_F(FontDirectory, LoadsEveryFontInNameOrderWithItsPage)
{
    // Both ways must give the same names, order and results, so the whole test body runs twice.
    for (bool throughFiles : {false, true}) {
        SCOPED_TRACE(throughFiles ? "through a file system" : "from the disk");
        kj::FileSystem& files = kj::WinFileSystem::instance();
        // Picks the overload with or without the file system; the steps below stay the same for
        // both rounds.
        auto list = [&](const std::string& dir) {
            return throughFiles ? kj::listFontNames(dir.c_str(), files) : kj::listFontNames(dir.c_str());
        };
        auto load = [&](const std::string& dir, kj::Array<kj::LoadedFont>& fonts) {
            return throughFiles ? kj::loadFontDirectory(dir.c_str(), fonts, files)
                                : kj::loadFontDirectory(dir.c_str(), fonts);
        };
        kjtest::TempDir dir;
        kjtest::writeFile(dir.file("Font-B.fnt"), standardFile());
        // Upper-case F has a smaller character code than lower-case a, so Font-B comes first. An
        // order that ignored case would put a first.
        kjtest::writeFile(dir.file("a.fnt"), kjtest::layoutFontText(false));
        kjtest::writeFile(dir.file("notes.txt"), "not a font");
        kj::Array<kj::String> names = list(dir.path());
        ASSERT_EQ(names.count(), 2);
        // Names come back without the extension. The same name is used for the glyph page and for
        // the font in their registries.
        EXPECT_STREQ(names[0].cStr(), "Font-B");
        EXPECT_STREQ(names[1].cStr(), "a");

        kj::Array<kj::LoadedFont> fonts;
        // No page is registered yet, so the load must throw. The same call has to work once the
        // pages exist, which also shows that the failed attempt does not block a second one.
        EXPECT_THROW(load(dir.path() + "/", fonts), kj::Exception) << "a font without its glyph page";
        for (const char* name : {"Font-B", "a"})
            kj::registerResource<kj::SubTexture2D>(name, kjtest::glyphPage(name).getCell()->resource);
        ASSERT_EQ(load(dir.path() + "/", fonts), 0);
        ASSERT_EQ(fonts.count(), 2);
        EXPECT_STREQ(fonts[0].name.cStr(), "Font-B");
        EXPECT_EQ(fonts[0].font->getGlyphs().count(), 2);
        // Six letters a to f, the capitals A and V, and the space make nine.
        EXPECT_EQ(fonts[1].font->getGlyphs().count(), 9);
        // The loaded font shares the registered page object, and the next line shows that the font
        // itself is registered under its name.
        EXPECT_EQ(fonts[1].glyphs.get(), kj::getResource<kj::SubTexture2D>("a").get());
        EXPECT_EQ(kj::getResource<kj::Font>("a").get(), fonts[1].font.get());
        // Without this the second round would still find the pages of the first, and its load
        // would not throw.
        kj::clearResources<kj::Font>();
        kj::clearResources<kj::SubTexture2D>();
    }
}

TEST(FontReflection, TypesAndTheNonCopyableFont)
{
    EXPECT_STREQ(kj::typeOf<kj::Font>()->name, "Font");
    EXPECT_STREQ(kj::typeOf<kj::Font::GlyphInfo>()->name, "Font::GlyphInfo");
    EXPECT_STREQ(kj::typeOf<kj::KerningPair>()->name, "KerningPair");
    // Starts with values other than the default, so that construct visibly resets both to -1.
    kj::KerningPair pair{3, 4};
    kj::typeOf<kj::KerningPair>()->ops.construct(&pair);
    EXPECT_EQ(pair, (kj::KerningPair{-1, -1}));

    // A font is shared, never copied or made empty through its type.
    kj::SharedPtr<kj::Font> a = fontFromText(standardFile());
    // A font without glyphs as the target: if the copy went through, it would end up with the two
    // glyphs of the other.
    kj::SharedPtr<kj::Font> b = fontFromText(std::string(kInfoLine) + kCommonLine + kPageLine);
    kjtest::StderrCapture capture;
    kj::typeOf<kj::Font>()->ops.copy(b.get(), a.get());
    EXPECT_EQ(kj::typeOf<kj::Font>()->ops.instantiate(), nullptr);
    // One take collects the messages of both refused calls.
    std::string log = capture.take();
    EXPECT_NE(log.find("trying to copy non-copyable type"), std::string::npos) << log;
    EXPECT_NE(log.find("trying to instantiate non-constructible type"), std::string::npos) << log;
    EXPECT_TRUE(b->getGlyphs().isEmpty());
}

} // namespace
