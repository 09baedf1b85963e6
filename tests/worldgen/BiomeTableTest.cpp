/*
 * Checks how biome names become 16-bit ids, how image colours become ids, how texture names are
 * gathered into sets and how ids become minimap colours. biome() and paramsOf() build a
 * configuration, BiomeTable::create turns it into parallel arrays that share one index per entry,
 * and the tests then load images or collect textures through that table. Configured biomes keep
 * their order and the two transparent entries follow them, so with four biomes index 4 is
 * Transparent. The image tests first write real TGA files made by tgaOf() to a temporary
 * directory, because the loader takes a path.
 */
#include "worldgen/BiomeTable.h"

#include "engine/core/Exception.h"
#include "engine/io/MemoryStream.h"
#include "engine/io/WinFileSystem.h"
#include "engine/render/Image.h"
#include "support/FileSupport.h"
#include "worldgen/Grid.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// The minimap colour copies the import colour except for the alpha of 200, so a test can tell
// which of the two was used.
GenBiome biome(const char* name, kj::RGBA import = {}, const char* base = "", const char* cover = "",
               const char* vertical = "")
{
    GenBiome b;
    b.name = name;
    b.importColor = import;
    b.minimapColor = kj::RGBA(import.r, import.g, import.b, 200);
    b.baseTexture = base;
    b.coverTexture = cover;
    b.verticalTexture = vertical;
    return b;
}

BiomeParams paramsOf(std::initializer_list<GenBiome> biomes)
{
    BiomeParams params;
    for (const GenBiome& b : biomes)
        params.biomes.append(b);
    return params;
}

// A TGA file of width x height pixels given top row first; stored bottom row first unless
// topOrigin, run-length encoded when rle (every pixel a run of one or a repeat of the next).
std::string tgaOf(int32_t width, int32_t height, const std::vector<kj::RGBA>& topFirst, bool topOrigin, bool rle)
{
    // The header is 18 bytes, zero except where set below. Sizes are stored low byte first: a
    // width of 300 becomes 44 and 1. topFirst must hold width * height pixels, as the loops index
    // it unchecked.
    std::string bytes(18, '\0');
    bytes[2] = char(rle ? 10 : 2);
    bytes[12] = char(width & 0xFF);
    bytes[13] = char(width >> 8);
    bytes[14] = char(height & 0xFF);
    bytes[15] = char(height >> 8);
    bytes[16] = 32;
    bytes[17] = char(topOrigin ? 0x28 : 0x08);
    for (int32_t row = 0; row < height; ++row) {
        // For a bottom origin the rows are written in reverse: with height 4, row 0 of the file
        // takes row 3 of topFirst.
        const int32_t y = topOrigin ? row : height - 1 - row;
        for (int32_t x = 0; x < width; ++x) {
            const kj::RGBA& p = topFirst[y * width + x];
            if (rle)
                bytes += char(0); // a raw packet of one pixel
            bytes += {char(p.b), char(p.g), char(p.r), char(p.a)};
        }
    }
    return bytes;
}

class BiomeImageTest : public testing::Test {
protected:
    std::string write(const std::string& name, const std::string& bytes)
    {
        const std::string path = dir.file(name);
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before its path is returned. Writing a name again replaces the old contents, which the
        // loops that reuse one file name rely on.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    kjtest::TempDir dir;
    kj::FileSystem& files = kj::WinFileSystem::instance();
};

// ---- Ids and lookups -----------------------------------------------------------------------

TEST(BiomeTableTest, MurmurHashGivesThePublishedValues)
{
    // The lengths exercise different parts of the hash: no input at all, one whole four-byte block
    // and a single byte left over in "hello", ten blocks and three bytes in the longer text.
    EXPECT_EQ(murmurHash3_x86_32("", 0, 0), 0u);
    EXPECT_EQ(murmurHash3_x86_32("", 0, 1), 0x514E28B7u);
    EXPECT_EQ(murmurHash3_x86_32("hello", 5, 0), 0x248BFA47u);
    const char* fox = "The quick brown fox jumps over the lazy dog";
    EXPECT_EQ(murmurHash3_x86_32(fox, int32_t(std::strlen(fox)), 0), 0x2E4FF723u);
    uint32_t seeded = 0;
    murmurHash3_32("Grass", 5, &seeded);
    EXPECT_EQ(seeded, murmurHash3_x86_32("Grass", 5, 0xcafebabe));
    // The id is the low half of the seeded hash, so a hash of 0x1234ABCD would give 0xABCD.
    EXPECT_EQ(biomeIdOfName("Grass"), uint16_t(seeded & 0xFFFF));
}

TEST(BiomeTableTest, AnEmptyConfigurationHoldsOnlyTheTwoTransparentEntries)
{
    BiomeParams params;
    params.importColorTransparentBiome = kj::RGBA(1, 2, 3, 4);
    kj::AutoPtr<BiomeTable> table = BiomeTable::create(params);
    ASSERT_EQ(table->count(), 2);
    EXPECT_EQ(table->names[0], "Transparent");
    EXPECT_EQ(table->ids[0], 0);
    EXPECT_EQ(table->names[1], "TransparentBlocking");
    EXPECT_EQ(table->ids[1], 0xFFFE);
    EXPECT_EQ(table->biomes[1].name, "TransparentBlocking");
    EXPECT_EQ(table->importColors[0].g, 2);
    EXPECT_EQ(table->minimapColors[1].r, 128); // the occupation colour's default
    EXPECT_EQ(table->baseTextures[0], "");
    EXPECT_TRUE(table->textureSetIndices.isEmpty());
}

TEST(BiomeTableTest, LookupsFindTheFirstEntryByExactName)
{
    kj::AutoPtr<BiomeTable> table =
        BiomeTable::create(paramsOf({biome("Grass", {}, "GrassBase"), biome("Rock"), biome("Grass", {}, "Second")}));
    ASSERT_EQ(table->count(), 5);
    EXPECT_EQ(table->findBiomeIndex("Grass"), 0);
    EXPECT_EQ(table->ids[2], table->ids[0]); // configured twice: one id, the first entry wins
    EXPECT_EQ(table->findBiomeId("Grass"), biomeIdOfName("Grass"));
    EXPECT_EQ(table->findBiomeIndex("Rock"), 1);
    EXPECT_EQ(table->findBiomeIndex("grass"), -1);
    EXPECT_EQ(table->findBiomeIndex("Gras"), -1);
    EXPECT_EQ(table->findBiomeId("Snow"), BiomeTable::kNoBiome);
    EXPECT_EQ(table->findBiomeIndex(nullptr), -1);
    EXPECT_EQ(table->findBiomeId("TransparentBlocking"), 0xFFFE);
    EXPECT_EQ(table->baseTextures[0], "GrassBase");
}

TEST(BiomeTableTest, TwoNamesWithOneIdOrANameWithAReservedIdAreRefused)
{
    // Find two names whose ids collide, and one for each reserved id (0, 0xFFFE, 0xFFFF).
    std::unordered_map<uint16_t, std::string> seen;
    std::string first, second, zero, blocking, none;
    // There are 65536 ids, so a shared one turns up within 65537 names. A particular id comes up
    // about once in 65536 names if the hash spreads evenly, which makes four million ample for the
    // reserved ones; the limit ends the search if one never appears.
    for (int i = 0; (second.empty() || zero.empty() || blocking.empty() || none.empty()) && i < 4000000; ++i) {
        const std::string name = "Biome" + std::to_string(i);
        const uint16_t id = biomeIdOfName(name.c_str());
        if (id == 0 && zero.empty())
            zero = name;
        if (id == 0xFFFE && blocking.empty())
            blocking = name;
        if (id == 0xFFFF && none.empty())
            none = name;
        if (second.empty()) {
            // emplace leaves an existing entry alone, so it->second is the earlier of the two
            // names. The message checked below lists them in that order.
            auto [it, fresh] = seen.emplace(id, name);
            if (!fresh) {
                first = it->second;
                second = name;
            }
        }
    }
    ASSERT_FALSE(second.empty());
    ASSERT_FALSE(zero.empty());

    try {
        // Rock stands between the two, so comparing neighbours alone would not find the clash.
        BiomeTable::create(paramsOf({biome(first.c_str()), biome("Rock"), biome(second.c_str())}));
        FAIL() << "a collision was accepted";
    } catch (const kj::Exception& e) {
        EXPECT_NE(std::string(e.what()).find("\"" + first + "\" and \"" + second + "\" share the id"), std::string::npos)
            << e.what();
    }
    // In a grid that holds ids alone, a biome with such an id could not be told from Transparent,
    // TransparentBlocking or a cell without a biome.
    for (const std::string* reserved : {&zero, &blocking, &none}) {
        ASSERT_FALSE(reserved->empty());
        try {
            BiomeTable::create(paramsOf({biome("Rock"), biome(reserved->c_str())}));
            ADD_FAILURE() << "a reserved id was accepted for " << *reserved;
        } catch (const kj::Exception& e) {
            EXPECT_NE(std::string(e.what()).find("\"" + *reserved + "\" has the reserved id"), std::string::npos) << e.what();
        }
    }
}

// ---- Biome images --------------------------------------------------------------------------

// A 4-by-4 image whose pixel (x, y) of the top-first rows is colour (10x, 10y, 0) and the biome
// "x,y" of that import colour.
struct CoordinateImage {
    std::vector<kj::RGBA> pixels;
    BiomeParams params;
    CoordinateImage()
    {
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x) {
                // Each cell has its own colour, and red and green stay at or below 30, clear of
                // the white and the 128 grey that stand for the transparent entries.
                const kj::RGBA colour(uint8_t(10 * x), uint8_t(10 * y), 0, 255);
                pixels.push_back(colour);
                params.biomes.append(biome((std::to_string(x) + "," + std::to_string(y)).c_str(), colour));
            }
    }
};

TEST_F(BiomeImageTest, TheImageIsReadBottomUpAndSampledAtCellCentres)
{
    CoordinateImage image;
    kj::AutoPtr<BiomeTable> table = BiomeTable::create(image.params);
    for (bool topOrigin : {false, true})
        for (bool rle : {false, true}) {
            SCOPED_TRACE(std::string(topOrigin ? "top" : "bottom") + (rle ? " rle" : " raw"));
            const std::string path = write("coords.tga", tgaOf(4, 4, image.pixels, topOrigin, rle));

            Grid16 full;
            // A size of 0 by 0 takes the image's own size.
            table->loadBiomeImage(full, files, path.c_str(), 0, 0);
            ASSERT_EQ(full.width(), 4);
            ASSERT_EQ(full.height(), 4);
            EXPECT_EQ(full.at(0, 0), table->findBiomeId("0,3")); // grid row 0 is the image's last row
            EXPECT_EQ(full.at(3, 3), table->findBiomeId("3,0"));

            Grid16 small;
            // Cell i of two samples the pixel at (i + 0.5) * 4 / 2, which gives 1 and 3. Rows
            // count from the bottom, so grid row 0 reads row 3 - 1 = 2 of the picture and grid row
            // 1 reads row 0.
            table->loadBiomeImage(small, files, path.c_str(), 2, 2);
            ASSERT_EQ(small.width(), 2);
            EXPECT_EQ(small.at(0, 0), table->findBiomeId("1,2"));
            EXPECT_EQ(small.at(1, 0), table->findBiomeId("3,2"));
            EXPECT_EQ(small.at(0, 1), table->findBiomeId("1,0"));
            EXPECT_EQ(small.at(1, 1), table->findBiomeId("3,0"));
        }
}

TEST_F(BiomeImageTest, TransparentColoursBecomeTheReservedIdsUnlessABiomeClaimsThemFirst)
{
    BiomeParams params = paramsOf({biome("Grass", {0, 200, 0, 255})});
    const std::vector<kj::RGBA> pixels = {{255, 255, 255, 255}, {128, 128, 128, 255}, {0, 200, 0, 255}};
    const std::string path = write("t.tga", tgaOf(3, 1, pixels, true, false));
    Grid16 grid;
    BiomeTable::create(params)->loadBiomeImage(grid, files, path.c_str(), 0, 0);
    EXPECT_EQ(grid.at(0, 0), 0);
    EXPECT_EQ(grid.at(1, 0), 0xFFFE);
    EXPECT_EQ(grid.at(2, 0), biomeIdOfName("Grass"));

    // The first entry with the colour wins, and configured biomes come before the transparent
    // ones. The table has to be built anew below, since create is what takes the colours from
    // params.
    params.biomes[0].importColor = kj::RGBA(255, 255, 255, 255); // Grass now claims white
    const std::string white = write("w.tga", tgaOf(1, 1, {{255, 255, 255, 255}}, true, false));
    BiomeTable::create(params)->loadBiomeImage(grid, files, white.c_str(), 0, 0);
    EXPECT_EQ(grid.at(0, 0), biomeIdOfName("Grass"));
}

TEST_F(BiomeImageTest, BadImagesThrowWithTheirNameOrColour)
{
    kj::AutoPtr<BiomeTable> table = BiomeTable::create(paramsOf({biome("Grass", {0, 200, 0, 255})}));
    Grid16 grid;

    // The first pixel is known, so the failure comes from the second. The message gives red,
    // green, blue and alpha, although the file stores blue first.
    const std::string unknown = write("u.tga", tgaOf(2, 1, {{0, 200, 0, 255}, {9, 8, 7, 6}}, true, false));
    try {
        table->loadBiomeImage(grid, files, unknown.c_str(), 0, 0);
        FAIL();
    } catch (const kj::Exception& e) {
        EXPECT_EQ(std::string(e.what()), unknown + ": color (9, 8, 7, 6) does not match any biome!");
    }

    const std::string whole = tgaOf(2, 2, std::vector<kj::RGBA>(4, {0, 200, 0, 255}), false, true);
    // The whole file has 18 + 4 * 5 = 38 bytes. The cuts end it inside the header, inside the
    // first pixel and one byte before the end, where just the last alpha is lost.
    for (size_t cut : {size_t(5), size_t(20), whole.size() - 1}) {
        const std::string path = write("cut.tga", whole.substr(0, cut));
        try {
            table->loadBiomeImage(grid, files, path.c_str(), 0, 0);
            FAIL() << cut;
        } catch (const kj::IOException& e) {
            EXPECT_NE(std::string(e.what()).find("unable to load image: "), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(table->loadBiomeImage(grid, files, dir.file("missing.tga").c_str(), 0, 0), kj::IOException);
}

// ---- Texture sets and the minimap ----------------------------------------------------------

TEST(BiomeTableTest, TextureSetsAreSharedByBiomesWithTheSameThreeNames)
{
    kj::AutoPtr<BiomeTable> table = BiomeTable::create(paramsOf({
        biome("Moss", {}, "MossRock", "Moss", "Cliff"),
        biome("Rock", {}, "Rock", "Moss", "Cliff"),  // contained in MossRock, yet a set of its own
        biome("Forest", {}, "MossRock", "Moss", "Cliff"), // the same names: Moss's set
        biome("Snow", {}, "Snow", "", ""),           // not in the grid
    }));
    Grid16 grid(4, 1);
    const uint16_t cells[4] = {table->ids[0], table->ids[1], table->ids[2], 0};
    std::copy(cells, cells + 4, grid.cells());

    // Entries whose id is not in the grid get -1, and each set's names are stored with a suffix
    // per kind of texture.
    table->collectTerrainTextures(grid);
    ASSERT_EQ(table->textureSetIndices.count(), table->count());
    EXPECT_EQ(table->textureSetIndices[0], 0);
    EXPECT_EQ(table->textureSetIndices[1], 1);
    EXPECT_EQ(table->textureSetIndices[2], 0);
    EXPECT_EQ(table->textureSetIndices[3], -1);
    EXPECT_EQ(table->textureSetIndices[4], 0); // Transparent: empty names take the first set
    EXPECT_EQ(table->textureSetIndices[5], -1);
    ASSERT_EQ(table->baseAlbedoTextures.count(), 2);
    EXPECT_EQ(table->baseAlbedoTextures[1], "Rock-Albedo");
    EXPECT_EQ(table->verticalNormalTextures[0], "Cliff-Normal");

    // A later call keeps and reuses the sets it found.
    Grid16 snow(1, 1);
    // The indices are worked out afresh for the new grid, so Moss returns to -1, while its set 0
    // stays and Snow's set is added as number 2.
    snow.at(0, 0) = table->ids[3];
    table->collectTerrainTextures(snow);
    EXPECT_EQ(table->textureSetIndices[0], -1);
    EXPECT_EQ(table->textureSetIndices[3], 2);
    ASSERT_EQ(table->baseAlbedoTextures.count(), 3);
    EXPECT_EQ(table->coverAlbedoTextures[2], "-Albedo"); // nothing before it had the name Snow
}

// Empty names fit the names of any set; only when there is no set yet do they make one of their
// own, named "-Albedo" and "-Normal".
TEST(BiomeTableTest, EmptyTextureNamesTakeTheFirstSetThatFits)
{
    const BiomeParams params = paramsOf({
        biome("Rock", {}, "Rock", "Moss", "Cliff"),
        biome("Scree", {}, "Scree", "", "Cliff"), // fits no set: its base name is its own
        biome("Bare", {}, "", "", "Cliff"),       // fits Rock's set, the first
        biome("Rubble", {}, "Scree", "Dust", ""), // Scree's base, but the cover name differs
    });
    kj::AutoPtr<BiomeTable> table = BiomeTable::create(params);
    Grid16 transparentOnly(1, 1);
    transparentOnly.at(0, 0) = 0;
    table->collectTerrainTextures(transparentOnly);
    EXPECT_EQ(table->textureSetIndices[4], 0);
    ASSERT_EQ(table->baseAlbedoTextures.count(), 1);
    EXPECT_EQ(table->baseAlbedoTextures[0], "-Albedo");
    EXPECT_EQ(table->verticalNormalTextures[0], "-Normal");

    // A new table is needed: the first one keeps its set of empty names as number 0, which would
    // shift the numbers expected below.
    kj::AutoPtr<BiomeTable> fresh = BiomeTable::create(params);
    Grid16 grid(5, 1);
    const uint16_t cells[5] = {fresh->ids[0], fresh->ids[1], fresh->ids[2], fresh->ids[3], 0};
    std::copy(cells, cells + 5, grid.cells());
    fresh->collectTerrainTextures(grid);
    // Rock makes set 0, Scree set 1 and Rubble set 2. An empty name fits anything only on the side
    // of the biome being placed: Scree's set has an empty cover, and Rubble's Dust does not match
    // it. Transparent, all empty, takes set 0, and TransparentBlocking is not in the grid.
    const int32_t expected[6] = {0, 1, 0, 2, 0, -1};
    for (int32_t v = 0; v < 6; ++v)
        EXPECT_EQ(fresh->textureSetIndices[v], expected[v]) << fresh->names[v].cStr();
    ASSERT_EQ(fresh->baseAlbedoTextures.count(), 3);
    EXPECT_EQ(fresh->coverAlbedoTextures[1], "-Albedo");
    EXPECT_EQ(fresh->coverAlbedoTextures[2], "Dust-Albedo");
}

TEST(BiomeTableTest, MinimapColoursFollowTheCellsAndUnknownIdsAreMagenta)
{
    kj::AutoPtr<BiomeTable> table = BiomeTable::create(paramsOf({biome("Grass", {0, 200, 0, 255})}));
    Grid16 grid(3, 1);
    grid.at(0, 0) = biomeIdOfName("Grass");
    grid.at(1, 0) = 0xFFFF;
    grid.at(2, 0) = 0xFFFE;
    kj::Image image;
    fillBiomeColorImage(*table, grid, image);
    ASSERT_EQ(image.width(), 3);
    uint32_t pixels[3];
    std::memcpy(pixels, image.pixels(), sizeof(pixels));
    // Grass is expected with alpha 200, which shows that its minimap colour is used and not the
    // import colour with its 255.
    const kj::RGBA grass(0, 200, 0, 200), magenta(255, 0, 255, 255), blocking(128, 128, 128, 255);
    EXPECT_EQ(std::memcmp(&pixels[0], &grass, 4), 0);
    EXPECT_EQ(std::memcmp(&pixels[1], &magenta, 4), 0);
    // In memory the bytes are FF 00 FF FF for red, green, blue and alpha; read as a number with
    // the low byte first, alpha ends up on top.
    EXPECT_EQ(pixels[1], 0xFFFF00FFu);
    EXPECT_EQ(std::memcmp(&pixels[2], &blocking, 4), 0);
}

} // namespace
