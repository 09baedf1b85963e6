/*
 * Checks texture atlases at two levels: the parser that turns atlas text into entries and
 * rectangles, and the resource manager that loads a page image together with its atlas text.
 * Parser cases run on strings in memory, while loading cases write files into the fixture's data
 * folder. A load registers the page texture, one sub-texture for each entry and a file record, and
 * the tests look these up by name afterwards. The registries outlive a single load, so
 * sub-textures have to be cleared between tests.
 */
#include "ResourceManagerFixture.h"

#include "engine/assets/AtlasFile.h"
#include "engine/io/MemoryStream.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace assetstest;

// Parses straight from memory, so the parser cases need no files. The length is passed explicitly,
// and an empty text is a valid input that gives no entries.
kj::AtlasFile readAtlas(const std::string& text)
{
    kj::MemoryInStream stream(text.data(), int32_t(text.size()));
    return kj::readAtlasFile(stream);
}

// Gives a handle that may be empty when the name is not registered, so a test should check
// hasValue() before it reads through the handle.
kj::Handle<kj::SubTexture2D> sub(const char* name)
{
    return kj::getOrNullResource<kj::SubTexture2D>(name);
}

TEST(AtlasFileTest, EntriesGiveTheirSizeAndScaleOffset)
{
    const struct {
        const char* what;
        const char* header;
        const char* entry;
        int32_t width, height;
        // x and y are the scale, z and w the offset, both as fractions of the page. The texel
        // offset insets every side: with 0.5, a width of 100 at x=10 on a 1024 page gives a scale
        // of (100 - 2 * 0.5) / 1024 = 99 / 1024 and an offset of 10.5 / 1024. The _2x suffix
        // halves only the pixel size, rounding down: 65 becomes 32, while the scale still uses 65.
        kj::Vector4<float> scaleOffset;
    } cases[] = {
        {"inset by half a texel", "atlas name=Menu w=1024 h=512 texeloffset=0.5", "  name=Button x=10 y=20 w=100 h=50",
         100, 50, {99.0f / 1024, 49.0f / 512, 10.5f / 1024, 20.5f / 512}},
        {"no inset, no leading blanks", "atlas name=Menu w=256 h=256 texeloffset=0", "name=Icon x=0 y=128 w=64 h=32",
         64, 32, {0.25f, 0.125f, 0.0f, 0.5f}},
        {"_2x halves the pixel size", "atlas name=Menu w=1024 h=512 texeloffset=0", "  name=Big_2x x=0 y=0 w=65 h=33",
         32, 16, {65.0f / 1024, 33.0f / 512, 0.0f, 0.0f}},
        {"the suffix alone counts", "atlas name=Menu w=64 h=64 texeloffset=0", "  name=_2x x=0 y=0 w=8 h=8", 4, 4,
         {0.125f, 0.125f, 0.0f, 0.0f}},
        {"a name shorter than the suffix", "atlas name=Menu w=64 h=64 texeloffset=0", "  name=2x x=0 y=0 w=8 h=8", 8,
         8, {0.125f, 0.125f, 0.0f, 0.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const kj::AtlasFile atlas = readAtlas(std::string(c.header) + "\n" + c.entry + "\n");
        // Fatal on purpose, because the next line indexes the first entry.
        ASSERT_EQ(atlas.entries.size(), 1);
        const kj::AtlasRect rect = kj::atlasRect(atlas, atlas.entries[0]);
        EXPECT_EQ(rect.width, c.width);
        EXPECT_EQ(rect.height, c.height);
        EXPECT_FLOAT_EQ(rect.scaleOffset.x, c.scaleOffset.x);
        EXPECT_FLOAT_EQ(rect.scaleOffset.y, c.scaleOffset.y);
        EXPECT_FLOAT_EQ(rect.scaleOffset.z, c.scaleOffset.z);
        EXPECT_FLOAT_EQ(rect.scaleOffset.w, c.scaleOffset.w);
    }
}

TEST(AtlasFileTest, MalformedLinesAreLoggedAndStillUsed)
{
    // Must exist before the parser runs, because it sees only what is written to standard error
    // during its lifetime.
    LogCapture capture;
    // The second entry gives its name only and takes the rest from the line before; a line
    // without a name is dropped; the empty line ends the list.
    kj::AtlasFile atlas = readAtlas("atlas name=A w=100 h=100 texeloffset=0\r\n"
                                    "  name=One x=1 y=2 w=3 h=4\r\n"
                                    "  name=Two x=9\n"
                                    "  garbage\n"
                                    "  name=Three x=5 y=6 w=7 h=99999999999\n"
                                    "\n"
                                    "  name=After x=0 y=0 w=1 h=1\n");
    std::string log = capture.take();
    ASSERT_EQ(atlas.entries.size(), 3);
    EXPECT_EQ(atlas.entries[1].name, "Two");
    EXPECT_EQ(atlas.entries[1].x, 9);
    // Two gives only x=9, so y=2 and height=4 are carried over from One.
    EXPECT_EQ(atlas.entries[1].y, 2);
    EXPECT_EQ(atlas.entries[1].height, 4);
    EXPECT_EQ(atlas.entries[2].name, "Three");
    // The width stands before the bad number on its line, so it is still taken. The height falls
    // back to 4, which Two had itself inherited from One.
    EXPECT_EQ(atlas.entries[2].width, 7);
    EXPECT_EQ(atlas.entries[2].height, 4); // out of range: the previous line's value
    size_t count = 0;
    for (size_t at = log.find("Unable to parse atlas info!"); at != std::string::npos;
         at = log.find("Unable to parse atlas info!", at + 1))
        ++count;
    // One message for each faulty line: Two with its missing fields, the garbage line, and Three
    // with its oversized height.
    EXPECT_EQ(count, 3u);

    // A header without a page size: the fractions would mean nothing, so no entry is kept.
    atlas = readAtlas("atlas name=A texeloffset=0\n  name=One x=1 y=2 w=3 h=4\n");
    EXPECT_NE(capture.take().find("Unable to parse atlas info!"), std::string::npos);
    EXPECT_EQ(atlas.entries.size(), 0);
    // A header without its texel offset still gives the page.
    atlas = readAtlas("atlas name=A w=10 h=10\n  name=One x=1 y=2 w=3 h=4\n");
    EXPECT_EQ(atlas.entries.size(), 1);
    // A missing texel offset counts as 0, so the rectangles are not inset.
    EXPECT_EQ(atlas.texelOffset, 0.0f);
    EXPECT_EQ(readAtlas("").entries.size(), 0);
}

class AtlasTest : public ResourceManagerTest {
protected:
    // The base fixture clears effects and textures but not sub-textures. Left behind, they would
    // spoil the resource counts of later tests in the same process, so they go first, while their
    // page still exists.
    void TearDown() override
    {
        kj::clearResources<kj::SubTexture2D>();
        ResourceManagerTest::TearDown();
    }
};

TEST_F(AtlasTest, LoadingRegistersThePageItsSubTexturesAndItsFileRecord)
{
    // The fixture creates only the Effects and Textures folders.
    std::filesystem::create_directories(m_dir.file("Gui"));
    put("Gui/Menu.dds", ddsTexture(8));
    put("Gui/Menu.atlas", "atlas name=Menu w=8 h=8 texeloffset=0\n"
                          "  name=Button x=0 y=0 w=4 h=4\n"
                          "  name=Icon_2x x=4 y=4 w=4 h=4\n");
    kj::TextureLoadOptions options;
    options.filterMode = 1;
    m_manager->loadTextureAtlas("Gui/Menu", options);
    kj::Texture2D* page = texture("Gui/Menu");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->m_filterMode, kj::FilterMode::Bilinear); // the page keeps the options' filter mode
    auto button = sub("Button");
    ASSERT_TRUE(button.hasValue());
    EXPECT_EQ(button->container, page);
    EXPECT_EQ(button->name, "Button");
    EXPECT_EQ(button->width, 4);
    // The button covers 4 of the page's 8 texels, hence 0.5.
    EXPECT_FLOAT_EQ(button->scaleOffset.x, 0.5f);
    // The suffix stays part of the registered name, and only the width is halved, from 4 to 2.
    EXPECT_EQ(sub("Icon_2x")->width, 2);
    const auto specs = m_manager->getFileSpecs("Gui/Menu");
    ASSERT_EQ(specs.size(), 1);
    auto* spec = dynamic_cast<kj::FileSpecTexAtlas*>(specs[0].get());
    ASSERT_NE(spec, nullptr);
    EXPECT_EQ(spec->texture.get(), page);
    EXPECT_EQ(spec->options.filterMode, 1);

    // A second load updates the sub-texture objects every handle refers to.
    put("Gui/Menu.atlas", "atlas name=Menu w=8 h=8 texeloffset=0\n  name=Button x=4 y=0 w=2 h=2\n");
    m_manager->loadTextureAtlas("Gui/Menu", options);
    EXPECT_EQ(sub("Button").get(), button.get());
    EXPECT_EQ(button->width, 2);
    // The page is looked up again instead of using the earlier pointer, which is not relied on
    // after a second load.
    EXPECT_EQ(button->container, texture("Gui/Menu"));
    // Icon_2x is no longer in the file but stays registered beside Button, so the count is still
    // 2.
    EXPECT_EQ(kj::resourceCount<kj::SubTexture2D>(), 2);
}

TEST_F(AtlasTest, MissingFilesAndAnEmptyEntryList)
{
    std::filesystem::create_directories(m_dir.file("Gui"));
    put("Gui/Bare.dds", ddsTexture(8));
    LogCapture capture;
    // The image exists but its atlas text does not. That is logged without an exception, and
    // neither the page nor a file record is left registered.
    m_manager->loadTextureAtlas("Gui/Bare", kj::TextureLoadOptions());
    EXPECT_NE(capture.take().find("ERROR: unable to load Gui/Bare.atlas!\n"), std::string::npos);
    EXPECT_EQ(texture("Gui/Bare"), nullptr);
    EXPECT_EQ(m_manager->getFileSpecs("Gui/Bare").size(), 0);

    // With no page image either, the load throws instead of only logging.
    EXPECT_THROW(m_manager->loadTextureAtlas("Gui/NoPage", kj::TextureLoadOptions()), kj::IOException);

    // The blank line directly after the header ends the list, so Late is never read. An atlas
    // without entries is still valid: its page and file record are registered.
    put("Gui/Bare.atlas", "atlas name=Bare w=8 h=8 texeloffset=0\n\n  name=Late x=0 y=0 w=1 h=1\n");
    m_manager->loadTextureAtlas("Gui/Bare", kj::TextureLoadOptions());
    EXPECT_NE(texture("Gui/Bare"), nullptr);
    EXPECT_EQ(m_manager->getFileSpecs("Gui/Bare").size(), 1);
    EXPECT_EQ(kj::resourceCount<kj::SubTexture2D>(), 0);
}

} // namespace
