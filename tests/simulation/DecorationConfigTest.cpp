// The decoration settings read from text (their defaults, every field) and their binary form.
#include "simulation/DecorationConfig.h"

#include "game/ConfigText.h"
#include "game/DataArchive.h"

#include "support/GameDirSupport.h"
#include "support/RoundTripSupport.h"

#include <gtest/gtest.h>

namespace {

// Writes the text into a one-file archive and parses it back through the mounted data archive. The
// directory is declared before the parser, so it outlives it, and the config is returned by value,
// so nothing the caller gets depends on the directory.
DecorationConfig parsed(const char* text)
{
    kjtest::GameDir dir;
    dir.writeArchive({{"Decoration.txt", text}});
    ConfigParser parser("Decoration.txt", mountDataArchive());
    DecorationConfig config;
    parseConfigText(parser, &config);
    return config;
}

TEST(DecorationConfig, EmptyBlockHasTheDefaults)
{
    const DecorationConfig config = parsed("DecorationConfig { }");
    EXPECT_EQ(config.decorationObjects.count(), 0);
    EXPECT_EQ(config.insertDistance, 1.0f);
    EXPECT_EQ(config.removeDistance, 0.9f);
    EXPECT_EQ(config.positionJitter, 0.0f);
    EXPECT_EQ(config.terrainAngleWeight, 0.0f);
    EXPECT_EQ(config.orientationOffset, -1.0f);
    EXPECT_EQ(config.scaleRange, kj::Vector2<float>(1.0f, 1.0f));
    EXPECT_EQ(config.snapMode, SpawnerSnapMode::None);
    EXPECT_EQ(config.heightMapModificationRadius, 2.0f);
    EXPECT_EQ(config.heightMapRaiseLowerSpeed, 1.0f);
    EXPECT_EQ(config.heightMapFlattenSpeed, 1.0f);
    EXPECT_TRUE(config.biomeName.isEmpty());
    EXPECT_EQ(config.biomeMapModificationRadius, 1.0f);
}

TEST(DecorationConfig, TextSetsFieldsByName)
{
    // The text leaves insertDistance out, and it must stay at 1.0 although removeDistance is set
    // to 3: neither distance is clamped to or derived from the other. List items are parted by
    // spaces alone, and the enum is written as a bare name.
    const DecorationConfig config = parsed(
        "DecorationConfig { decorationObjects = [ 'Rock' 'Bush' ] snapMode = Water scaleRange = (0.5, 2) "
        "biomeName = 'Grass' removeDistance = 3 }");
    ASSERT_EQ(config.decorationObjects.count(), 2);
    EXPECT_STREQ(config.decorationObjects[1].cStr(), "Bush");
    EXPECT_EQ(config.snapMode, SpawnerSnapMode::Water);
    EXPECT_EQ(config.scaleRange, kj::Vector2<float>(0.5f, 2.0f));
    EXPECT_STREQ(config.biomeName.cStr(), "Grass");
    EXPECT_EQ(config.removeDistance, 3.0f);
    EXPECT_EQ(config.insertDistance, 1.0f);
}

TEST(DecorationConfig, EveryFieldRoundTrips)
{
    // Each value here differs from its default, so a field that the binary form drops comes back
    // as the default and shows up as a difference. A field added to DecorationConfig needs a
    // non-default value here too.
    DecorationConfig config;
    config.decorationObjects.emplace("Rock");
    config.insertDistance = 4.0f;
    config.removeDistance = 3.5f;
    config.positionJitter = 0.25f;
    config.terrainAngleWeight = 0.75f;
    config.orientationOffset = 90.0f;
    config.scaleRange = {0.5f, 1.5f};
    config.snapMode = SpawnerSnapMode::Ground;
    config.heightMapModificationRadius = 6.0f;
    config.heightMapRaiseLowerSpeed = 2.0f;
    config.heightMapFlattenSpeed = 3.0f;
    config.biomeName = "Sand";
    config.biomeMapModificationRadius = 5.0f;
    kjtest::expectEveryFieldRoundTrips(config);
}

} // namespace
