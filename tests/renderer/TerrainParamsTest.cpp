// The terrain parameters: their text and binary forms, the bake parameter checks and the water
// level the world puts into every level.
#include "renderer/TerrainParams.h"
#include "renderer/TileBaker.h"

#include "engine/core/Crc32.h"
#include "engine/core/Exception.h"
#include "engine/reflection/ReflectionContainers.h"
#include "engine/text/ReflectParser.h"
#include "support/ArchiveSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

// Parses into a default-constructed object, so a key absent from the text leaves its field at the
// default. Parse errors pass through to the caller.
TerrainParams parseParams(const char* text)
{
    TerrainParams params;
    kj::ReflectParser parser;
    parser.setSource("World.txt", text);
    parser.parseValue(&params, kj::typeOf<TerrainParams>());
    return params;
}

// The message of the RequireError the check throws, or "" when it passes.
std::string checkMessage(const TerrainBakeParams& params)
{
    // Just RequireError is turned into text; another exception type would escape and fail the
    // calling test.
    try {
        TileBaker::checkBakeParams(params);
    } catch (const kj::RequireError& e) {
        return e.what();
    }
    return "";
}

// Each list entry starts from the defaults, not from the entry before it: the first level sets
// lodLevel to 1, yet the second, which leaves it out, reads 0.
TEST(TerrainParams, TextGivesTheLevelsAndMissingKeysKeepTheirDefaults)
{
    const TerrainParams params = parseParams(R"({
        foliageRenderDistance = 120
        levelsOfDetail = [ { maxDistance = 200 params = { lodLevel = 1 clipThreshold = 9 } }
                           { maxDistance = 2000 params = { foliageMultiplier = 0 aoRadius = 4 } } ]
    })");
    EXPECT_EQ(params.foliageRenderDistance, 120.0f);
    ASSERT_EQ(params.levelsOfDetail.count(), 2);
    const TerrainLodParams& near = params.levelsOfDetail[0];
    EXPECT_EQ(near.maxDistance, 200.0f);
    EXPECT_EQ(near.params.lodLevel, 1);
    EXPECT_EQ(near.params.clipThreshold, 9.0f);
    // From here on the first level's fields were not in the text and show the defaults.
    EXPECT_EQ(near.params.albedoNoiseScale, 0.032f);
    EXPECT_EQ(near.params.textureRepeat, 4.0f);
    EXPECT_EQ(near.params.aoThreshold, 0.1f);
    const TerrainLodParams& far = params.levelsOfDetail[1];
    EXPECT_EQ(far.params.foliageMultiplier, 0.0f);
    EXPECT_EQ(far.params.aoRadius, 4);
    EXPECT_EQ(far.params.lodLevel, 0);
    EXPECT_EQ(far.params.stepCount, 16);
    EXPECT_EQ(far.params.rayCount, 16);
    EXPECT_EQ(far.params.aoMultiplier, 1.0f);

    const TerrainParams defaults = parseParams("{ }");
    EXPECT_EQ(defaults.foliageRenderDistance, 100.0f);
    EXPECT_TRUE(defaults.levelsOfDetail.isEmpty());

    // A misspelled key is an error rather than being skipped, so a typing mistake in a world file
    // cannot quietly leave a default in place.
    EXPECT_THROW(parseParams("{ levelsOfDetail = [ { params = { lodLvl = 1 } } ] }"), kj::ParseError);
}

// Checks the format in two ways: the field ids in the written bytes, then a full round trip
// through a record that already holds levels.
TEST(TerrainParams, BinaryArchiveKeepsEveryValueInFieldOrder)
{
    TerrainParams params;
    TerrainLodParams& level = params.levelsOfDetail.emplace();
    level.maxDistance = 300.0f;
    level.params = {};
    level.params.lodLevel = 2;
    level.params.albedoNoiseScale = 0.5f;
    level.params.textureRepeat = 8.0f;
    level.params.aoRadius = 3;
    level.params.aoMultiplier = 2.0f;
    // stepCount and rayCount both default to 16, so giving them different values reveals a field
    // that is skipped or swapped with its neighbour.
    level.params.stepCount = 5;
    level.params.rayCount = 6;
    level.params.aoThreshold = 0.25f;
    level.params.clipThreshold = -4.0f;
    level.params.foliageMultiplier = 0.75f;
    params.levelsOfDetail.emplace().maxDistance = 900.0f;
    params.foliageRenderDistance = 55.0f;

    const kjtest::Bytes bytes = kjtest::writeValue(level.params);
    // The order written is part of what is tested. An id is the CRC-32 of the field's name, so
    // renaming a field changes its id in the archive just as moving it changes its place.
    const char* names[] = {"lodLevel",  "albedoNoiseScale", "textureRepeat", "aoRadius",      "aoMultiplier",
                           "stepCount", "rayCount",         "aoThreshold",   "clipThreshold", "foliageMultiplier"};
    const std::vector<uint32_t> ids = kjtest::fieldIdsOf(bytes);
    // Stops the test on a differing count, since the loop uses the same index for both lists.
    ASSERT_EQ(ids.size(), std::size(names));
    for (std::size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(ids[i], kj::crc32(names[i])) << names[i];

    // A record holding three levels reads two: the surplus one goes.
    TerrainParams back;
    back.levelsOfDetail.resize(3);
    kjtest::readValue(kjtest::writeValue(params), back);
    EXPECT_EQ(back.foliageRenderDistance, 55.0f);
    ASSERT_EQ(back.levelsOfDetail.count(), 2);
    const TerrainBakeParams& read = back.levelsOfDetail[0].params;
    EXPECT_EQ(back.levelsOfDetail[0].maxDistance, 300.0f);
    EXPECT_EQ(read.lodLevel, 2);
    EXPECT_EQ(read.albedoNoiseScale, 0.5f);
    EXPECT_EQ(read.textureRepeat, 8.0f);
    EXPECT_EQ(read.aoRadius, 3);
    EXPECT_EQ(read.aoMultiplier, 2.0f);
    EXPECT_EQ(read.stepCount, 5);
    EXPECT_EQ(read.rayCount, 6);
    EXPECT_EQ(read.aoThreshold, 0.25f);
    EXPECT_EQ(read.clipThreshold, -4.0f);
    EXPECT_EQ(read.foliageMultiplier, 0.75f);
    EXPECT_EQ(back.levelsOfDetail[1].maxDistance, 900.0f);
    // The second level was given a distance and nothing else, so its other values come back as
    // defaults.
    EXPECT_EQ(back.levelsOfDetail[1].params.aoRadius, 16);
}

// The checks run in the order lodLevel, aoRadius, aoMultiplier, aoThreshold and stop at the first
// failure. Cases that break several values at once pin down that order.
TEST(TerrainParams, CheckBakeParamsReportsTheFirstFailingTest)
{
    // Messages are compared character for character, with path, number and expression, so a change
    // to any of these in the check must be repeated here.
    const std::string lod = "Require error in ..\\..\\..\\Source\\TileBaker:166:\n\nExpression: 'p.lodLevel >= 0'\n";
    const std::string radius = "Require error in ..\\..\\..\\Source\\TileBaker:168:\n\nExpression: 'p.aoRadius > 0'\n";
    const std::string multiplier =
        "Require error in ..\\..\\..\\Source\\TileBaker:169:\n\nExpression: 'p.aoMultiplier >= 0.0f'\n";
    const std::string threshold =
        "Require error in ..\\..\\..\\Source\\TileBaker:170:\n\nExpression: 'p.aoThreshold >= 0.0f'\n";
    struct Case {
        const char* what;
        // Alters a default set of parameters, so a case states just what differs from a passing
        // one.
        std::function<void(TerrainBakeParams&)> change;
        std::string message;
    };
    const Case cases[] = {
        {"defaults", [](TerrainBakeParams&) {}, ""},
        {"lodLevel -1", [](TerrainBakeParams& p) { p.lodLevel = -1; }, lod},
        {"lodLevel -1 before every other failure",
         [](TerrainBakeParams& p) {
             // All four checked values are bad here, and the message must still be the one for
             // lodLevel.
             p.lodLevel = -1;
             p.aoRadius = 0;
             p.aoMultiplier = -1.0f;
             p.aoThreshold = -1.0f;
         },
         lod},
        {"aoRadius 0", [](TerrainBakeParams& p) { p.aoRadius = 0; }, radius},
        {"aoRadius -3 before the others",
         [](TerrainBakeParams& p) {
             p.aoRadius = -3;
             p.aoMultiplier = -1.0f;
         },
         radius},
        {"aoMultiplier below 0", [](TerrainBakeParams& p) { p.aoMultiplier = -0.001f; }, multiplier},
        {"aoMultiplier before aoThreshold",
         [](TerrainBakeParams& p) {
             p.aoMultiplier = -2.0f;
             p.aoThreshold = -2.0f;
         },
         multiplier},
        {"aoThreshold below 0", [](TerrainBakeParams& p) { p.aoThreshold = -0.5f; }, threshold},
        {"zero limits pass",
         [](TerrainBakeParams& p) {
             // The lowest values accepted: aoRadius must be above 0, so 1 is its limit, while the
             // other three may be exactly 0.
             p.lodLevel = 0;
             p.aoRadius = 1;
             p.aoMultiplier = 0.0f;
             p.aoThreshold = 0.0f;
         },
         ""},
        {"NaN passes",
         [](TerrainBakeParams& p) {
             // NaN >= 0.0f is false, so this case passes only if the check refuses values below
             // zero instead of demanding the expression its message prints.
             p.aoMultiplier = std::nanf("");
             p.aoThreshold = std::nanf("");
         },
         ""},
        {"unchecked values",
         [](TerrainBakeParams& p) {
             // These six fields are not looked at by the check, so even zero or negative values
             // get through.
             p.stepCount = 0;
             p.rayCount = -5;
             p.textureRepeat = -1.0f;
             p.albedoNoiseScale = 0.0f;
             p.foliageMultiplier = -2.0f;
             p.clipThreshold = -100.0f;
         },
         ""},
    };
    for (const Case& c : cases) {
        // Made anew for each case, so one case's change cannot reach the next.
        TerrainBakeParams params;
        c.change(params);
        EXPECT_EQ(checkMessage(params), c.message) << c.what;
    }
}

// The water level overrides whatever the text says, above or below it: 50 and -7 both become 12.5.
TEST(TerrainParams, TheWaterLevelReplacesEveryClipThresholdBeforeTheChecks)
{
    TerrainParams params = parseParams(R"({ levelsOfDetail = [ { params = { clipThreshold = 50 } }
                                                               { params = { clipThreshold = -7 } } ] })");
    applyWaterLevelAndCheck(params, 12.5f);
    EXPECT_EQ(params.levelsOfDetail[0].params.clipThreshold, 12.5f);
    EXPECT_EQ(params.levelsOfDetail[1].params.clipThreshold, 12.5f);

    TerrainParams none;
    // With no levels there is nothing to set or check, and that counts as valid.
    EXPECT_NO_THROW(applyWaterLevelAndCheck(none, 3.0f));

    // A bad second level is reported after the first has been checked and given the water level.
    TerrainParams bad = parseParams("{ levelsOfDetail = [ { } { params = { aoRadius = 0 } } { } ] }");
    // Levels are handled one at a time, each set and checked before the next. The exception at the
    // second therefore leaves the first changed to 4 and the third at its default of 0, with no
    // rollback.
    EXPECT_THROW(applyWaterLevelAndCheck(bad, 4.0f), kj::RequireError);
    EXPECT_EQ(bad.levelsOfDetail[0].params.clipThreshold, 4.0f);
    EXPECT_EQ(bad.levelsOfDetail[2].params.clipThreshold, 0.0f);
}

} // namespace
