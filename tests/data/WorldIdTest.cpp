// World identifiers: the text form, missing stage fields and copies.
#include "data/WorldId.h"
#include "data/components/PortalComponents.h"
#include "engine/text/ReflectParser.h"

#include "support/ArchiveSupport.h"

#include <gtest/gtest.h>

namespace {

using kjtest::Builder;

// Lets kj::ParseError through to the caller, which the malformed cases below depend on.
template <class T>
void parseText(T& value, const char* text)
{
    kj::ReflectParser parser;
    parser.setSource("test.txt", text);
    parser.parseValue(&value, kj::typeOf<T>());
}

TEST(WorldId, AStringInATextFileNamesBothTheInstanceAndItsFile)
{
    // Double and single quotes are both accepted around the string.
    const char* const names[] = {"\"Interior-SnowPeakTower\"", "'World'"};
    const char* const expected[] = {"Interior-SnowPeakTower", "World"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(names[i]);
        WorldId world;
        // Filled beforehand to show that parsing replaces an old identifier instead of keeping it.
        world.identifier = "stale";
        parseText(world, names[i]);
        EXPECT_EQ(world.identifier, expected[i]);
        EXPECT_EQ(world.filename, expected[i]);
    }

    // The class body of the two keys still reads; anything else in it is an error.
    WorldId cellar;
    parseText(cellar, "{ identifier = 'Cellar' filename = 'Interiors/Cellar' }");
    EXPECT_EQ(cellar.identifier, "Cellar");
    EXPECT_EQ(cellar.filename, "Interiors/Cellar");
    // In turn: a key the class does not have, a body that is never closed, and a bare word without
    // quotes.
    for (const char* bad : {"{ name = 'Cellar' }", "{ identifier = 'Cellar'", "Cellar"}) {
        SCOPED_TRACE(bad);
        WorldId world;
        EXPECT_THROW(parseText(world, bad), kj::ParseError);
    }

    // The same inside a record that holds one.
    ExitPortalComponent portal;
    parseText(portal, "{ world = \"Interior-SnowPeakTower\" }");
    EXPECT_EQ(portal.world.identifier, "Interior-SnowPeakTower");
    EXPECT_EQ(portal.world.filename, "Interior-SnowPeakTower");
}

TEST(WorldId, ANumberedInstanceKeepsItsBaseFileThroughCopies)
{
    // The constructor gives both fields the name "Cave". Changing the identifier alone then makes
    // the two differ, so a copy that derived one from the other would be caught.
    WorldId instance("Cave");
    instance.identifier = "Cave-Instance-02";
    WorldId copied(instance);
    // Starts with another name in both fields, so the assignment has to overwrite each of them.
    WorldId assigned("World");
    assigned = instance;
    WorldId copyAssigned;
    copyAssigned.copyAssign(instance);
    for (const WorldId* world : {&copied, &assigned, &copyAssigned}) {
        EXPECT_EQ(world->identifier, "Cave-Instance-02");
        EXPECT_EQ(world->filename, "Cave");
    }
    // The copies are their own strings.
    copied.filename = "Other";
    // Changing the copy's file name must not show through in the source.
    EXPECT_EQ(instance.filename, "Cave");
}

TEST(CompoundWorldDesc, AnArchiveWithoutIndexAndCountGivesZeroes)
{
    Builder object;
    object.u32(kj::crc32("CompoundWorldDesc")).u32(1);
    // The only field in the archive. The index and the count are left out on purpose, to see what
    // the reader leaves in them.
    object.field("worldName", kjtest::writeValue(kj::String("Cave")));
    CompoundWorldDesc stage;
    // Not used for reading: these non-zero values are for the copy checks at the end, where zeroes
    // could not tell a copied field from an untouched one.
    stage.index = 5;
    stage.count = 7;
    CompoundWorldDesc fresh;
    kjtest::readValue(object.bytes, fresh);
    EXPECT_EQ(fresh.worldName, "Cave");
    EXPECT_EQ(fresh.index, 0);
    EXPECT_EQ(fresh.count, 0);

    // Copies are member-wise.
    CompoundWorldDesc copy(stage);
    EXPECT_EQ(copy.index, 5);
    EXPECT_EQ(copy.count, 7);
    // Assigning the zeroes over 5 and 7 shows that assignment replaces the numbers too.
    copy = fresh;
    EXPECT_EQ(copy.worldName, "Cave");
    EXPECT_EQ(copy.index, 0);
}

} // namespace
