// World, landmark, area and road modifiers: their tables in the settings text, defaults and copies.
#include "engine/core/Hash.h"
#include "engine/reflection/ReflectionContainers.h"
#include "engine/text/ReflectParser.h"
#include "world/WorldModifiers.h"

#include <gtest/gtest.h>

namespace {

// Parses short settings texts into tables of world, landmark, area and road modifiers through the
// reflected type of the table, then looks entries up by key and checks both the fields the text
// gives and those it leaves out. The helper parses into a value the test owns, so the local parser
// can go when it returns while the table stays. The last test uses no text: it builds modifiers in
// code and checks that assignment also carries over the absence of an optional field.
template <class T>
void parseText(T& value, const char* text)
{
    kj::ReflectParser parser;
    parser.setSource("test.txt", text);
    parser.parseValue(&value, kj::typeOf<T>());
}

TEST(WorldModifiers, ATableByWorldFileNameKeepsTheDefaultsOfMissingKeys)
{
    kj::Hash<kj::String, WorldModifier> table;
    parseText(table, "{ 'World' : { name = 'Trevinor' shadowMaxRange = 0 gravity = (0, 0, -3) }"
                     "  'Dream-Marsh' : { isDreamWorld = true isPickUpCarryEnabled = false } }");
    ASSERT_EQ(table.count(), 2);

    const WorldModifier* world = table.find("World");
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->name, "Trevinor");
    EXPECT_EQ(world->shadowMaxRange, 0.0f) << "0 is an override, not the fallback";
    ASSERT_TRUE(world->gravity.hasValue());
    EXPECT_EQ(world->gravity->z, -3.0f);
    EXPECT_FALSE(world->isDreamWorld);
    EXPECT_TRUE(world->isPickUpCarryEnabled);

    const WorldModifier* dream = table.find("Dream-Marsh");
    ASSERT_NE(dream, nullptr);
    EXPECT_TRUE(dream->isDreamWorld);
    EXPECT_FALSE(dream->isPickUpCarryEnabled);
    EXPECT_FALSE(dream->gravity.hasValue());
    // A missing key leaves -1 here, which is how an entry that gives no range differs from one
    // that gives 0.
    EXPECT_EQ(dream->shadowMaxRange, -1.0f);
    EXPECT_TRUE(dream->isPlayerHudDisplayed);
    EXPECT_TRUE(dream->isOutsideWorldAmbiencePlayed);

    // Keys are compared in full and by case.
    EXPECT_EQ(table.find("world"), nullptr);
    EXPECT_EQ(table.find("Worl"), nullptr);
    EXPECT_EQ(table.find("World2"), nullptr);
    const kj::Hash<kj::String, WorldModifier> empty;
    EXPECT_EQ(empty.find("World"), nullptr);
}

TEST(WorldModifiers, LandmarkAreaAndRoadEntriesFromText)
{
    kj::Hash<kj::String, LandmarkModifier> landmarks;
    parseText(landmarks, "{ 'Landmark-Tower' : { name = 'Old Tower' landscapeId = Snow isNamePrefixedWithThe = true } }");
    const LandmarkModifier* tower = landmarks.find("Landmark-Tower");
    ASSERT_NE(tower, nullptr);
    EXPECT_EQ(tower->name, "Old Tower");
    EXPECT_EQ(tower->landscapeId, LandscapeId::Snow);
    EXPECT_TRUE(tower->isNamePrefixedWithThe);
    EXPECT_FALSE(tower->isNameDisplayedInSigns);

    kj::Hash<kj::String, AreaModifier> areas;
    parseText(areas, "{ 'Bandit Camp' : { displayName = '' isHostile = true } }");
    const AreaModifier* camp = areas.find("Bandit Camp");
    ASSERT_NE(camp, nullptr);
    EXPECT_EQ(camp->displayName, "");
    ASSERT_TRUE(camp->isHostile.hasValue());
    EXPECT_TRUE(*camp->isHostile);
    // An optional left out of the text has no value at all, which is not the same as a given
    // false; callers must ask hasValue first.
    EXPECT_FALSE(camp->isPlayerHudDisplayed.hasValue());

    kj::Hash<kj::String, RoadModifier> roads;
    parseText(roads, "{ 'Path' : { } 'Highway' : { width = 6 } }");
    // An empty block still makes an entry, so 'Path' is found and carries the default width of 0.
    EXPECT_EQ(roads.find("Path")->width, 0.0f);
    EXPECT_EQ(roads.find("Highway")->width, 6.0f);
}

TEST(WorldModifiers, AssigningAnAbsentOptionalMarksTheTargetAbsent)
{
    AreaModifier source;
    source.displayName = "Ruins";
    AreaModifier target;
    // Both optionals start out set, one of them to false, so an assignment that skipped absent
    // source fields would leave them behind.
    target.isHostile = true;
    target.isPlayerHudDisplayed = false;
    target = source;
    EXPECT_EQ(target.displayName, "Ruins");
    EXPECT_FALSE(target.isHostile.hasValue());
    EXPECT_FALSE(target.isPlayerHudDisplayed.hasValue());

    WorldModifier lowGravity;
    lowGravity.gravity = kj::Vector3<float>(0.0f, 0.0f, -1.0f);
    WorldModifier copy(lowGravity);
    ASSERT_TRUE(copy.gravity.hasValue());
    EXPECT_EQ(copy.gravity->z, -1.0f);
    copy = WorldModifier();
    EXPECT_FALSE(copy.gravity.hasValue());
}

} // namespace
