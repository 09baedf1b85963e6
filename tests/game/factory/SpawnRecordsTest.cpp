// The operations on one spawn description (placing it relative to a parent, its originators, its
// original state) and the faction bit sets built from names while the world runs. The faction
// numbering is one table for the whole process: the cases that depend on which names came first
// run in a fresh process of their own (a re-executed child of the test binary).
#include "data/Factions.h"
#include "data/PersistentEntityData.h"
#include "data/SpawnEntityInfo.h"
#include "data/components/CharacterComponents.h"
#include "data/components/TransformComponents.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>

namespace {

// This is the sine and cosine of 45 degrees. A quaternion holds the half angle, so this value in
// one axis and in w is a quarter turn of unit length (0.5 + 0.5 = 1).
constexpr float kHalfRoot2 = 0.70710678f;

// Writes the set bits in ascending order, so bits 3 and 319 give "{3 319}" and an empty set gives
// "{}". Comparing this text instead of the sets makes a failed expectation show the faction
// numbers.
std::string bitsOf(const FactionBits& bits)
{
    std::string text;
    for (int i = 0; i < kMaxFactions; ++i)
        if (bits.test(i))
            text += (text.empty() ? "" : " ") + std::to_string(i);
    return "{" + text + "}";
}

// Keeps order and duplicates as given, because numbering by first appearance and repeated names
// are what the callers check.
kj::Array<kj::String> listOf(std::initializer_list<const char*> names)
{
    kj::Array<kj::String> list;
    for (const char* name : names)
        list.append(name);
    return list;
}

::testing::AssertionResult near(const kj::Vector3<float>& got, const kj::Vector3<float>& expected)
{
    // The tolerance absorbs the rounding that kHalfRoot2 brings in. A NaN component fails, since
    // its comparison is false.
    if (std::fabs(got.x - expected.x) < 1e-5f && std::fabs(got.y - expected.y) < 1e-5f &&
        std::fabs(got.z - expected.z) < 1e-5f)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << got.x << ", " << got.y << ", " << got.z << ")";
}

::testing::AssertionResult near(const kj::Quaternion& got, const kj::Quaternion& expected)
{
    // Signs count here: q and -q are the same rotation but do not compare as near, so an expected
    // quaternion must have the sign that the code produces.
    if (std::fabs(got.x - expected.x) < 1e-5f && std::fabs(got.y - expected.y) < 1e-5f &&
        std::fabs(got.z - expected.z) < 1e-5f && std::fabs(got.w - expected.w) < 1e-5f)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << got.x << ", " << got.y << ", " << got.z << ", " << got.w << ")";
}

// The scale acts on the offset before the parent's turn, and the parent's position is added last.
// In the "offset along Y" case (0, 1, 0) becomes (0, 2, 0), the turn makes it (2, 0, 0), and the
// parent at (1, 1, 0) gives (3, 1, 0).
TEST(SpawnEntityInfo, PlaceRelativeToTurnsTheScaledOffsetByTheParentAndComposesTheOrientations)
{
    const kj::Quaternion identity;
    const kj::Quaternion quarterTurnZ(0, 0, kHalfRoot2, kHalfRoot2);
    const kj::Quaternion quarterTurnX(kHalfRoot2, 0, 0, kHalfRoot2);
    struct Case {
        const char* what;
        kj::Vector3<float> parentPosition;
        kj::Quaternion parentOrientation;
        // Applies to the offset and not to the parent's position: with 2.5, a parent at x = 10 and
        // an offset of 1 give 12.5.
        float scale;
        kj::Vector3<float> positionOffset;
        kj::Quaternion orientationOffset;
        kj::Vector3<float> position;
        kj::Quaternion orientation;
    };
    const Case cases[] = {
        {"identity parent", {1, 2, 3}, identity, 1, {4, -5, 6}, identity, {5, -3, 9}, identity},
        {"offset orientation normalised", {0, 0, 0}, identity, 1, {0, 0, 0}, {0, 0, 0, 2}, {0, 0, 0}, identity},
        {"offset scaled", {10, 0, 0}, identity, 2.5f, {1, 2, 0}, identity, {12.5f, 5, 0}, identity},
        {"zero scale keeps the parent position", {7, 8, 9}, quarterTurnZ, 0, {1, 1, 1}, identity, {7, 8, 9},
         quarterTurnZ},
        // The engine's turn of a vector: a quarter turn about +Z takes +X to -Y.
        {"quarter turn about Z", {0, 0, 0}, quarterTurnZ, 1, {1, 0, 0}, identity, {0, -1, 0}, quarterTurnZ},
        {"quarter turn about Z, offset along Y", {1, 1, 0}, quarterTurnZ, 2, {0, 1, 0}, identity, {3, 1, 0},
         quarterTurnZ},
        // The offset's orientation is the left operand: the other order gives (0.5, 0.5, 0.5, 0.5).
        {"offset orientation first", {0, 0, 0}, quarterTurnZ, 1, {0, 0, 0}, quarterTurnX, {0, 0, 0},
         {0.5f, -0.5f, 0.5f, 0.5f}},
        {"unnormalised parent", {0, 0, 0}, {0, 0, 0, 3}, 1, {0, 0, 0}, identity, {0, 0, 0}, identity},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SpawnEntityInfo info;
        info.positionOffset = c.positionOffset;
        info.orientationOffset = c.orientationOffset;
        info.placeRelativeTo(c.parentPosition, c.parentOrientation, c.scale);
        EXPECT_TRUE(near(info.position, c.position));
        EXPECT_TRUE(near(info.orientation, c.orientation));
        // The offsets are input. If placing overwrote them, placing the same description again
        // would start from an offset that was already turned and scaled.
        EXPECT_TRUE(near(info.positionOffset, c.positionOffset)) << "the offsets stay";
    }
}

TEST(SpawnEntityInfo, SetOriginatorsMakesTheEntityBothOriginatorsWithItsCurrentFactions)
{
    TransformComponent transform;
    transform.position = {3, 4, 5};
    FactionComponent faction;
    faction.factionBits.set(7);
    // A different bit from the current factions, so that reading the wrong set would show as {8}
    // in the check below.
    faction.ownFactionBits.set(8); // not the current factions

    SpawnEntityInfo info;
    // Set beforehand so that merging would leave {1 7}, while replacing leaves {7}.
    info.logicalOriginatorFactions.set(1);
    info.setOriginators(42, transform, &faction);
    EXPECT_EQ(info.physicalOriginatorId, 42);
    EXPECT_EQ(info.logicalOriginatorId, 42);
    // These two are assertions because the optionals are dereferenced right after.
    ASSERT_TRUE(info.physicalOriginatorPosition.hasValue());
    ASSERT_TRUE(info.logicalOriginatorPosition.hasValue());
    EXPECT_TRUE(near(*info.physicalOriginatorPosition, {3, 4, 5}));
    EXPECT_TRUE(near(*info.logicalOriginatorPosition, {3, 4, 5}));
    EXPECT_EQ(bitsOf(info.logicalOriginatorFactions), "{7}") << "replaced, not added to";

    // A null faction component is valid input: the id moves on to 43 and the {7} from the first
    // call is emptied, not kept.
    info.setOriginators(43, transform, nullptr);
    EXPECT_EQ(info.logicalOriginatorId, 43);
    EXPECT_EQ(bitsOf(info.logicalOriginatorFactions), "{}") << "no faction component clears them";
}

TEST(SpawnEntityInfo, RecordOriginalStateKeepsTheFirstRecordAndTheOrientationOnlyWhenModifiable)
{
    // The test keeps its own pointer to the record, so it can later change the scale behind the
    // description's back.
    auto data = kj::makeShared<PersistentEntityData>();
    data->scale = 2.0f;
    data->physicsIsDynamicOnTouch = true;
    SpawnEntityInfo info;
    info.position = {1, 2, 3};
    info.orientation = {0, 0, kHalfRoot2, kHalfRoot2};
    info.scaleFactor = 4.0f;
    info.persistentData = data;
    // Two scales are recorded from two places: scaleFactorOriginal from the description (4) and
    // scaleOriginal from the persistent record (2). Their values differ so that a mix-up would
    // show.
    info.recordOriginalState();
    EXPECT_TRUE(info.isOriginalStateReady);
    EXPECT_TRUE(near(info.positionOriginal, {1, 2, 3}));
    EXPECT_TRUE(near(info.orientationOriginal, info.orientation));
    EXPECT_EQ(info.scaleFactorOriginal, 4.0f);
    EXPECT_EQ(info.scaleOriginal, 2.0f);
    EXPECT_TRUE(info.isDynamicOnTouchOriginal);

    // Every value changed here differs from the recorded one, so a second recording would show up
    // as position 9, factor 5 or scale 3. isOriginalStateReady is already true at this point.
    info.position = {9, 9, 9};
    info.scaleFactor = 5.0f;
    data->scale = 3.0f;
    info.recordOriginalState();
    EXPECT_TRUE(near(info.positionOriginal, {1, 2, 3})) << "the second call changes nothing";
    EXPECT_EQ(info.scaleFactorOriginal, 4.0f);
    EXPECT_EQ(info.scaleOriginal, 2.0f);

    // This description also has no persistent record, so recording has to cope with a null pointer
    // and leaves scaleOriginal at 1.
    SpawnEntityInfo fixed;
    fixed.isOrientationOriginalModifiable = false;
    fixed.orientation = {0, 0, kHalfRoot2, kHalfRoot2};
    fixed.recordOriginalState();
    EXPECT_TRUE(near(fixed.orientationOriginal, kj::Quaternion())) << "left at the identity";
    EXPECT_EQ(fixed.scaleOriginal, 1.0f) << "no persistent record, no recorded scale";
}

TEST(SpawnEntityInfo, ACopySharesThePersistentRecord)
{
    SpawnEntityInfo info;
    info.persistentData = kj::makeShared<PersistentEntityData>();
    // The copy duplicates the pointer and not the record, so health written through one
    // description is read through the other.
    SpawnEntityInfo copy(info);
    copy.persistentData->health = 17.0f;
    EXPECT_EQ(info.persistentData.get(), copy.persistentData.get());
    EXPECT_EQ(info.persistentData->health, 17.0f);
}

// Names no other test uses, so that the cases hold whatever the process numbered before.
TEST(MakeFactionBitSet, SetsOneBitPerDistinctNameNumberedByFirstAppearance)
{
    struct Case {
        std::initializer_list<const char*> names;
        std::initializer_list<const char*> bitsOf; // the names whose numbers are set
    };
    // The order of the rows matters: the second row introduces RunSetOtters and the last one
    // RunSetHerons, which gives Herons the higher number even though its name comes first in that
    // row.
    const Case cases[] = {
        {{}, {}},
        {{"RunSetOtters"}, {"RunSetOtters"}},
        {{"RunSetOtters", "RunSetOtters"}, {"RunSetOtters"}},
        {{"RunSetHerons", "RunSetOtters", "RunSetHerons"}, {"RunSetOtters", "RunSetHerons"}},
    };
    for (const Case& c : cases) {
        FactionBits expected;
        // Asking for the number of an unknown name also assigns one, so this loop, not
        // makeFactionBitSet, numbers the new names of a row.
        for (const char* name : c.bitsOf)
            expected.set(factionNumber(name));
        const FactionBits bits = makeFactionBitSet(listOf(c.names));
        EXPECT_EQ(bitsOf(bits), bitsOf(expected)) << c.names.size() << " names";
    }
    // Only the distance between the two is fixed. If earlier tests had used 12 numbers, Otters
    // would be 12 and Herons 13.
    EXPECT_EQ(factionNumber("RunSetHerons"), factionNumber("RunSetOtters") + 1) << "the next free number";
}

// Runs in the child process: the text goes to stderr, where the death test captures it, and the
// returned 1 becomes the exit code.
int fail(const std::string& what)
{
    std::fprintf(stderr, "FAILED: %s\n", what.c_str());
    return 1;
}

// The "threadsafe" style runs the test binary again for the child, so its faction table starts
// empty. A plain fork would inherit the names already numbered. The style must be set before
// EXPECT_EXIT starts the child.
void inFreshProcess(int (*check)(), const char* expectedOutput)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The check is called inside the statement, so it runs in the child and the parent's table is
    // untouched. Both the exit code and the stderr pattern have to match.
    EXPECT_EXIT(std::exit(check()), testing::ExitedWithCode(0), expectedOutput);
}

// Eels takes 0 in the first call. In the second, Newts takes 1, Eels keeps 0 and Toads takes 2,
// which gives {0 1 2}.
int firstNamesGetTheFirstBits()
{
    if (bitsOf(makeFactionBitSet(listOf({"Eels"}))) != "{0}")
        return fail("first call");
    if (bitsOf(makeFactionBitSet(listOf({"Newts", "Eels", "Toads"}))) != "{0 1 2}")
        return fail("second call");
    std::fprintf(stderr, "numbered\n");
    return 0;
}

TEST(MakeFactionBitSet, TheFirstNameEverMetGetsBitZeroAcrossCalls)
{
    // The anchors allow nothing else on stderr, so an unexpected warning fails the test too.
    inFreshProcess(firstNamesGetTheFirstBits, "^numbered\n$");
}

// With all 320 numbers taken, a new name is logged and left out; the other names keep their bits.
int theNamePastTheLastBitIsLoggedAndLeftOut()
{
    // Fills the table completely. Clan i gets number i only because no name was numbered before in
    // this process.
    for (int i = 0; i < kMaxFactions; ++i)
        if (factionNumber(kj::String::format("Clan%d", i)) != i)
            return fail("Clan" + std::to_string(i));
    // The refused name stands in the middle to show that the names after it are still handled:
    // Clan3 sets 3, Stragglers sets nothing and Clan319 sets 319.
    const FactionBits bits = makeFactionBitSet(listOf({"Clan3", "Stragglers", "Clan319"}));
    if (bitsOf(bits) != "{3 319}")
        return fail("bits " + bitsOf(bits));
    if (factionNumber("Clan319") != 319)
        return fail("the table changed");
    std::fprintf(stderr, "left out\n");
    return 0;
}

TEST(MakeFactionBitSet, ANamePastTheLastBitIsLoggedAndLeftOut)
{
    // The pattern holds the warning once and before "left out", so neither filling the table nor
    // looking up Clan319 again may log anything.
    inFreshProcess(theNamePastTheLastBitIsLoggedAndLeftOut,
                   "^WARNING: too many factions: \"Stragglers\" would be faction number 320, but a faction bit set "
                   "holds only 320 \\(numbers 0 to 319\\)\nleft out\n$");
}

} // namespace
