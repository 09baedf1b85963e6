// The generator family: seeds, the call flags of generateMaps with a generator of the tests' own,
// the fresh fog of war, the random draws, integer ranges refused as they are read, and the
// forests cleared under water.
#include "worldgen/BiomeParams.h"
#include "worldgen/DisposableEntitySpawner.h"
#include "worldgen/Forest.h"
#include "worldgen/GenDungeonParams.h"
#include "worldgen/GenRandom.h"
#include "worldgen/GenWorld.h"
#include "worldgen/GenWorlds.h"
#include "worldgen/Spawners.h"
#include "worldgen/WorldGenContext.h"
#include "worldgen/WorldMap.h"

#include "TestGenerator.h"
#include "RecordText.h"

#include "data/WorldId.h"
#include "engine/core/Exception.h"
#include "engine/reflection/ReflectionContainers.h"
#include "engine/text/ReflectParser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// ---- Seeds -----------------------------------------------------------------------------------

TEST(WorldSeed, NameHashTimesTheBaseSeed)
{
    struct Case {
        const char* identifier;
        uint32_t baseSeed;
        uint32_t expected;
    };
    // The hash starts at -27, and each character multiplies it by 31 and is added. Unsigned
    // arithmetic keeps the wrap modulo 2^32 well defined, where a signed overflow would not be.
    const uint32_t minus27 = uint32_t(-27);
    // The base seed is multiplied in last, after the whole name is hashed: "Ab" with base 7 goes
    // -27, then -772, then -23834, then -166838 modulo 2^32. A base seed of 0 therefore gives 0
    // whatever the name. The byte 0xE9 read as unsigned would add 233 instead of -23 and change
    // the seed on platforms where plain char differs.
    const Case cases[] = {
        {"", 1, minus27},
        {"", 3, minus27 * 3u},
        {"", 0, 0},
        {"A", 1, minus27 * 31u + 65u},
        {"Ab", 7, (((minus27 * 31u + 65u) * 31u) + 98u) * 7u},
        // Characters are signed bytes: 0xE9 adds -23.
        {"\xE9", 1, minus27 * 31u - 23u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(computeWorldSeed(kj::String(c.identifier), c.baseSeed), c.expected) << '"' << c.identifier << '"';
    // The same name and base must repeat exactly, or a world could not be generated again.
    // Neighbouring base seeds differ by the name's hash itself, so the results differ as long as
    // that hash is not 0.
    EXPECT_EQ(computeWorldSeed(kj::String("Trevinor"), 12345u), computeWorldSeed(kj::String("Trevinor"), 12345u));
    EXPECT_NE(computeWorldSeed(kj::String("Trevinor"), 12345u), computeWorldSeed(kj::String("Trevinor"), 12346u));
}

TEST(WorldSeed, EachGeneratorHashesItsWorldOrItsLandmarkFile)
{
    const WorldId world("Interior-Cellar");
    const uint32_t base = 977u;
    // The generators are compared with the plain function, so a generator that hashed something of
    // its own would show up here.
    const uint32_t byWorld = computeWorldSeed(world.identifier, base);
    EXPECT_EQ(GenWorldContinentSimple().computeSeed(world, base), byWorld);
    EXPECT_EQ(GenWorldContinent().computeSeed(world, base), byWorld);
    EXPECT_EQ(GenWorldInterior().computeSeed(world, base), byWorld);
    EXPECT_EQ(GenWorldDungeon().computeSeed(world, base), byWorld);

    GenWorldFromLandmark fromLandmark;
    fromLandmark.landmarkFilename = "Landmark-Mill.txt";
    // The file name is hashed as it is written, extension included, so renaming a landmark file
    // changes the seed of the world built from it.
    const uint32_t byFile = computeWorldSeed(kj::String("Landmark-Mill.txt"), base);
    EXPECT_EQ(fromLandmark.computeSeed(world, base), byFile);
    EXPECT_EQ(fromLandmark.computeSeed(WorldId("Elsewhere"), base), byFile) << "the world is not hashed";
}

// ---- Call flags ------------------------------------------------------------------------------

TEST(WorldGenCallsTest, NewLoadedCurrentAndOutdatedWorlds)
{
    struct Case {
        const char* name;
        WorldGenCalls calls;
        bool tryCache, allowGenerate, keepFogOfWar, populate;
    };
    // Version 34 is the boundary: 34 and later read the cache, 33 and earlier generate again. In
    // each row exactly one of tryCache and allowGenerate is set, and populate goes with
    // allowGenerate. The fog is kept only when an existing world is generated again. The last two
    // rows share version 0 and differ in the first argument alone, which turns regeneration back
    // into a cache read.
    const Case cases[] = {
        {"new world", WorldGenCalls::newWorld(), false, true, false, true},
        {"saved at the current version", WorldGenCalls::loadedWorld(true, 34), true, false, false, false},
        {"saved at a later version", WorldGenCalls::loadedWorld(true, 35), true, false, false, false},
        {"saved one version before", WorldGenCalls::loadedWorld(true, 33), false, true, true, true},
        {"saved at version 0", WorldGenCalls::loadedWorld(true, 0), false, true, true, true},
        {"no Data cache", WorldGenCalls::loadedWorld(false, 0), true, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.calls.tryCache, c.tryCache) << c.name;
        EXPECT_EQ(c.calls.allowGenerate, c.allowGenerate) << c.name;
        EXPECT_EQ(c.calls.keepFogOfWar, c.keepFogOfWar) << c.name;
        EXPECT_EQ(c.calls.populate, c.populate) << c.name;
    }
}

using kjtest::TestGenerator;

// Wires a context to members of the fixture. The context holds plain pointers to worldSize and to
// a map, so whatever they point to must live as long as the context is used.
class GenerateMapsFlags : public ::testing::Test {
protected:
    void SetUp() override
    {
        worldSize = {100.0f, 40.0f, 10.0f};
        context.worldSize = &worldSize;
        context.worldMap = &map;
        context.fogOfWarCellSize = 16.0f;
        context.worldId = WorldId("TestWorld");
        // A marker value: if it is still there after a call, the call did not write the map's
        // name.
        map.displayName = "Untouched";
    }

    kj::Vector3<float> worldSize;
    WorldGenContext context;
    WorldMap map;
    TestGenerator generator;
    // The tests count on no cache being found under this path. With one there, the rows that set
    // tryCache could succeed without building.
    const kj::String savePath{"Saves/NoSuchSave"};
};

TEST_F(GenerateMapsFlags, WithoutCachesOnlyAllowedGenerationBuilds)
{
    struct Case {
        bool tryCache, allowGenerate, keepFogOfWar;
        bool result;
    };
    // With no cache to find, the result equals allowGenerate in each row. A failed cache attempt
    // falls through to generation when that is allowed, as in {true, true, false}, and returns
    // false when it is not. Asking to keep the fog does not permit generation by itself.
    const Case cases[] = {
        {false, true, false, true}, {true, true, false, true},  {false, true, true, true},
        {false, false, false, false}, {true, false, false, false}, {false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tryCache " << c.tryCache << " allowGenerate " << c.allowGenerate
                                        << " keepFogOfWar " << c.keepFogOfWar);
        WorldMap fresh;
        fresh.displayName = "Untouched";
        // Must be set again on every pass, since the map of the previous pass is gone by now.
        context.worldMap = &fresh;
        // The generator is shared by the passes, so its record is emptied to hold only the calls
        // of this one.
        generator.calls.clear();
        EXPECT_EQ(generator.generateMaps(context, savePath, fresh, c.tryCache, c.allowGenerate, c.keepFogOfWar),
                  c.result);
        if (c.result) {
            EXPECT_EQ(generator.calls, std::vector<std::string>{"build"});
            EXPECT_EQ(fresh.heights.width(), 4);
            // 100 / 16 is 6.25, taken up to 7 cells. This holds in the row with keepFogOfWar too,
            // as there is no saved fog to keep.
            EXPECT_EQ(fresh.fogOfWar.width(), 7);
        } else {
            EXPECT_TRUE(generator.calls.empty());
            EXPECT_TRUE(fresh.heights.isEmpty()) << "the map is left untouched";
            EXPECT_EQ(fresh.fogOfWar.width(), 0);
            EXPECT_EQ(fresh.displayName, "Untouched");
        }
        EXPECT_EQ(worldSize, kj::Vector3<float>(100.0f, 40.0f, 10.0f)) << "the size comes from a cache only";
    }
}

TEST_F(GenerateMapsFlags, FreshFogOfWarCoversTheWorldWithEveryBitSet)
{
    struct Case {
        float x, y, cell;
        int32_t width, height, words;
    };
    // Each side is divided by the cell size and rounded up, then the bits are packed without a
    // break between rows into 32-bit words. In the first row 63 * 38 is 2394 bits, which need 75
    // words (2400 bits); padding each row to a whole word would give 76.
    const Case cases[] = {
        {1000.0f, 600.0f, 16.0f, 63, 38, 75}, // 62.5 and 37.5 go up
        {64.0f, 32.0f, 16.0f, 4, 2, 1},       // whole numbers stay
        {10.0f, 10.0f, 1.0f, 10, 10, 4},      // 100 bits: 13 bytes taken up to 16
        {0.0f, 0.0f, 8.0f, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " x " << c.y << " by " << c.cell);
        worldSize = {c.x, c.y, 10.0f};
        context.fogOfWarCellSize = c.cell;
        WorldMap fresh;
        ASSERT_TRUE(generator.generateMaps(context, savePath, fresh, false, true, true)) << "no cache: a fresh fog";
        EXPECT_EQ(fresh.fogOfWar.width(), c.width);
        EXPECT_EQ(fresh.fogOfWar.height(), c.height);
        // Asserted rather than expected, so the words are only looked at once their count is
        // right.
        ASSERT_EQ(fresh.fogOfWar.words().count(), c.words);
        // Whole words are compared, so the spare bits past the last cell must be set as well: 6 of
        // them in the first case, 28 in the third.
        for (uint32_t word : fresh.fogOfWar.words())
            EXPECT_EQ(word, 0xFFFFFFFFu);
        // An empty grid has no last cell, and the lookup would ask for (-1, -1).
        if (c.width > 0) {
            EXPECT_TRUE(fresh.fogOfWar.get(c.width - 1, c.height - 1));
        }
    }
}

TEST_F(GenerateMapsFlags, AFogCellOfNoSizeIsRefused)
{
    // A size of 0 would make the cell count infinite, and -4 would make it negative: 100 / -4 is
    // -25. Generation is allowed here so that the call gets as far as making the fog.
    for (float cell : {0.0f, -4.0f}) {
        context.fogOfWarCellSize = cell;
        WorldMap fresh;
        EXPECT_THROW(generator.generateMaps(context, savePath, fresh, false, true, false), kj::Exception) << cell;
    }
}

TEST_F(GenerateMapsFlags, AContinentWithoutItsTablesBuildsNothingAndSaysSo)
{
    GenWorldContinent continent;
    // With generation forbidden, the absent tables do not matter: the call finds no cache and
    // returns false without throwing.
    EXPECT_FALSE(continent.generateMaps(context, savePath, map, true, false, false));
    EXPECT_EQ(map.displayName, "Untouched");
    // Caught by hand instead of with EXPECT_THROW because the message is checked too: it has to
    // name the generator that refused.
    try {
        continent.generateMaps(context, savePath, map, false, true, false);
        FAIL() << "expected a refusal";
    } catch (const kj::Exception& e) {
        EXPECT_NE(std::string(e.what()).find("GenWorldContinent"), std::string::npos) << e.what();
    }
}

// ---- Random draws ----------------------------------------------------------------------------

TEST(GenRandomDraws, EachDrawTakesOneOutputByItsFormula)
{
    kj::Random random;
    random.seed(42u);
    // The copy carries the same state, so it foretells the outputs the draws will consume. The
    // draws below must stay in the order of u0 to u3.
    kj::Random twin = random;
    const uint32_t u0 = twin.nextU32();
    const uint32_t u1 = twin.nextU32();
    const uint32_t u2 = twin.nextU32();
    const uint32_t u3 = twin.nextU32();

    // The low 28 bits are scaled by 1 / 2^28 and then by the span, 6 - 2. The maximum can come
    // out: 0x0FFFFFFF has more bits than a float holds and rounds up to 2^28, which gives 2 + 1 *
    // 4 = 6.
    EXPECT_EQ(drawFloat(random, 2.0f, 6.0f), 2.0f + float(u0 & 0x0FFFFFFFu) * (1.0f / 268435456.0f) * 4.0f);
    // Both ends are included, so the modulus is 5 - (-3) + 1 = 9, and a remainder of 8 gives 5.
    EXPECT_EQ(drawInt(random, -3, 5), -3 + int32_t(u1 % 9u));
    EXPECT_EQ(drawIndex(random, 7u), u2 % 7u);
    // The span of 2^32 does not fit in 32 bits and would wrap to a modulus of 0, so the output is
    // used whole: 0 gives INT32_MIN and 0xFFFFFFFF gives INT32_MAX.
    EXPECT_EQ(drawInt(random, INT32_MIN, INT32_MAX), int32_t(0x80000000u + u3)) << "the whole range: the output from the minimum";
    // Agreement here shows that the four draws took four outputs, since one more or one less would
    // shift the sequence. It also moves both generators on by one, so they stay in step for the
    // checks below.
    EXPECT_EQ(random.nextU32(), twin.nextU32()) << "one output per draw";

    // A range of one value has a foregone result but still uses up an output, so draws that follow
    // do not depend on how wide the range was.
    EXPECT_EQ(drawInt(random, 4, 4), 4);
    twin.nextU32(); // the draw of (4, 4)
    EXPECT_EQ(drawInt(random, 10, 17), 10 + int32_t(twin.nextU32() % 8u)) << "a span of a power of two";
}

TEST(GenRandomDraws, ARangeBelowItsMinimumOrNoIndexIsRefused)
{
    kj::Random random;
    random.seed(1u);
    // The span 4 - 5 + 1 is 0, the same value the full 32-bit range wraps to. One has to be
    // refused and the other accepted, so the span alone cannot decide.
    EXPECT_THROW(drawInt(random, 5, 4), kj::Exception) << "maximum one below the minimum: a modulus of 0";
    EXPECT_THROW(drawInt(random, 5, -100), kj::Exception);
    EXPECT_THROW(drawIndex(random, 0u), kj::Exception);
}

// ---- Integer ranges refused as they are read ---------------------------------------------------

template <class T>
void parseInto(const char* text, T& value)
{
    // The name is only a label for error messages; the text comes from the argument. The tests
    // look for this label in the errors.
    kjtest::parseInto(text, value, "Ranges.txt");
}

// Returns the message of a parse error, or an empty string when the text is accepted. Other
// exceptions pass through and fail the test. The signature is the same for every T, which lets the
// table below hold the instances as plain function pointers.
template <class T>
std::string parseError(const char* text)
{
    T value;
    try {
        parseInto(text, value);
    } catch (const kj::ParseError& e) {
        return e.what();
    }
    return std::string();
}

TEST(GeneratorRanges, AMaximumBelowTheMinimumIsAParseErrorNamingTheField)
{
    struct Case {
        const char* text;
        std::string (*parse)(const char*);
        const char* field;
    };
    // The expected text holds the field name and both numbers as read, so an error about another
    // field, or with the ends swapped, does not match. The first six types or fields need their
    // own check, and the nested row shows that an inner refusal still comes out with its field and
    // the outer file's name.
    const Case cases[] = {
        {"{ objectCountRange = (3, 2) }", &parseError<SpawnerObject>, "objectCountRange (3, 2)"},
        {"{ countRange = (1, 0) }", &parseError<GameplayObject>, "countRange (1, 0)"},
        {"{ countRange = (2, -5) }", &parseError<GenRoomDesc>, "countRange (2, -5)"},
        {"{ countRange = (1, 0) }", &parseError<DisposableEntitySpawnDesc>, "countRange (1, 0)"},
        {"{ forestRoadBrushCountRange = (2, 1) }", &parseError<BiomeParams>, "forestRoadBrushCountRange (2, 1)"},
        {"{ forestStandaloneCountRange = (1, 0) }", &parseError<BiomeParams>, "forestStandaloneCountRange (1, 0)"},
        {"{ forestStandaloneBrushCountRange = (9, 8) }", &parseError<BiomeParams>,
         "forestStandaloneBrushCountRange (9, 8)"},
        // Nested: a spawner inside a biome's list, in its file.
        {"{ biomes = [ { name = 'Meadow' spawners = [ SpawnerObject { objectCountRange = (4, 1) } ] } ] }",
         &parseError<BiomeParams>, "objectCountRange (4, 1)"},
    };
    for (const Case& c : cases) {
        const std::string error = c.parse(c.text);
        EXPECT_NE(error.find(c.field), std::string::npos) << c.text << "\n" << error;
        EXPECT_NE(error.find("Ranges.txt"), std::string::npos) << error;
    }
}

TEST(GeneratorRanges, EqualAndRisingRangesAreAccepted)
{
    SpawnerObject spawner;
    // The check compares the two ends with each other and not with 0, so (2, 2), (0, 0) and a
    // minimum of -1 pass.
    parseInto("{ objectCountRange = (2, 2) }", spawner);
    EXPECT_EQ(spawner.objectCountRange, kj::Vector2<int32_t>(2, 2));
    BiomeParams biomes;
    parseInto("{ forestStandaloneCountRange = (-1, 3) forestRoadBrushCountRange = (0, 0) }", biomes);
    EXPECT_EQ(biomes.forestStandaloneCountRange, kj::Vector2<int32_t>(-1, 3));
    EXPECT_EQ(parseError<SpawnerObject>("{ positionJitterMin = (3, 2, 1) }"), "") << "only integer ranges are checked";
}

// ---- Forests cleared under water ----------------------------------------------------------------

TEST(ClearForestsUnderWater, CellsNotAboveTheWaterLoseTheirForestAndKeepTheirLandscape)
{
    struct Case {
        float waterLevel;
        float heightScale;
        float cellHeight;
        bool keepsForest;
    };
    // A forest stays only where the cell height is above waterLevel / heightScale, as heights are
    // stored as fractions of the scale. At level -1 the threshold is -0.1, so even a height of 0
    // is above it.
    const Case cases[] = {
        {2.0f, 10.0f, 0.3f, true},   // threshold 0.2
        {2.0f, 10.0f, 0.2f, false},  // equal: not above
        {2.0f, 10.0f, 0.1f, false},
        {0.0f, 10.0f, 0.0f, false},
        {-1.0f, 10.0f, 0.0f, true},  // water below the ground
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "water " << c.waterLevel << " height " << c.cellHeight);
        WorldMap map;
        map.heights = FloatGrid(2, 2, c.cellHeight);
        // One column wider than the height grid on purpose, to reach cells that have no height.
        map.landscape = Grid16(3, 2);
        // The high byte is the forest and the low byte the landscape, so clearing turns 0x0203
        // into 0x0003.
        map.landscape.fill(0x0203); // BirchForest over Snow
        kj::Vector3<float> worldSize{8.0f, 8.0f, c.heightScale};
        WorldGenContext context;
        context.worldSize = &worldSize;
        context.worldMap = &map;
        context.waterLevel = c.waterLevel;
        context.clearForestsUnderWater();
        for (int32_t y = 0; y < 2; ++y) {
            for (int32_t x = 0; x < 2; ++x)
                EXPECT_EQ(map.landscape.at(x, y), c.keepsForest ? 0x0203 : 0x0003) << x << ", " << y;
            // Column 2 lies outside the height grid: height 0.
            EXPECT_EQ(map.landscape.at(2, y), c.waterLevel >= 0.0f ? 0x0003 : 0x0203) << "outside, row " << y;
        }
    }
}

} // namespace
