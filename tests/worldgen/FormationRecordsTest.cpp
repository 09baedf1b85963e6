// The formation, object-group and compound-world records through text and the binary archive:
// nested tables and lists come back whole, a group's spawners keep their own classes, and a
// copy shares the group's spawners.
#include "worldgen/CompoundWorlds.h"
#include "worldgen/Formations.h"
#include "worldgen/Spawners.h"

#include "RecordText.h"
#include "engine/text/ReflectParser.h"
#include "support/ArchiveSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kjtest::parse;

// Parses a record from text, writes it, reads it into an empty record and checks that second one,
// so a field lost on either side of the archive shows up as its default.
TEST(FormationRecords, LayoutsAndMappingsSurviveTheArchive)
{
    const FormationParams params = parse<FormationParams>(
        "{ formations = { 'Patrol' : { leaderType = 'Lead' positionOffsetOutsideLeader = (1, 2)"
        "  slots = [ { type = 'Left' positionOffset = (2, 0) orientationOffset = (0, 0, 1, 0) } { } ] } } }");
    FormationParams back;
    kjtest::readValue(kjtest::writeValue(params), back);
    const Formation* patrol = back.formations.find(kj::String("Patrol"));
    ASSERT_NE(patrol, nullptr);
    EXPECT_EQ(std::string(patrol->leaderType.cStr()), "Lead");
    EXPECT_EQ(patrol->positionOffsetOutsideLeader, kj::Vector2<float>(1.0f, 2.0f));
    // The count is asserted, not just expected, because the lines below index the slots.
    ASSERT_EQ(patrol->slots.count(), 2);
    EXPECT_EQ(std::string(patrol->slots[0].type.cStr()), "Left");
    EXPECT_EQ(patrol->slots[0].orientationOffset, kj::Quaternion(0.0f, 0.0f, 1.0f, 0.0f));
    // An empty block is the default slot.
    EXPECT_TRUE(patrol->slots[1].type.isEmpty());
    EXPECT_EQ(patrol->slots[1].positionOffset, kj::Vector2<float>(0.0f, 0.0f));
    EXPECT_EQ(patrol->slots[1].orientationOffset, kj::Quaternion());

    const FormationMappingParams mapping =
        parse<FormationMappingParams>("{ mapping = { 'Bandits' : { types = { 'Lead' : 'Chief' } } } }");
    FormationMappingParams mappingBack;
    kjtest::readValue(kjtest::writeValue(mapping), mappingBack);
    // The mapping is a table inside a table, so the inner one is looked up separately once the
    // outer entry is known to exist.
    const FormationMapping* bandits = mappingBack.mapping.find(kj::String("Bandits"));
    ASSERT_NE(bandits, nullptr);
    ASSERT_NE(bandits->types.find(kj::String("Lead")), nullptr);
    EXPECT_EQ(std::string(bandits->types.find(kj::String("Lead"))->cStr()), "Chief");
}

// The group is a list of pointers to the base class GenSpawner, so the archive has to carry the
// class of each element as well as its fields.
TEST(FormationRecords, GroupSpawnersKeepTheirClassesAndCopiesShareThem)
{
    const ObjectGroupParams groups = parse<ObjectGroupParams>(
        "{ groups = { 'Camp' : [ SpawnerObject { name = 'Tent' objectCountRange = (2, 3) }"
        "                        SpawnerFormation { name = 'Patrol' } SpawnerEntrancePortal { name = 'Gate' } ] } }");
    ObjectGroupParams back;
    kjtest::readValue(kjtest::writeValue(groups), back);
    // This pointer goes into the table of back, which therefore stays unchanged until the end of
    // the test.
    const kj::Array<kj::SharedPtr<GenSpawner>>* camp = back.groups.find(kj::String("Camp"));
    ASSERT_NE(camp, nullptr);
    ASSERT_EQ(camp->count(), 3);
    // getType gives the class of the object itself, not of the pointer. The cast below relies on
    // the first element being a SpawnerObject.
    EXPECT_EQ((*camp)[0]->getType(), kj::typeOf<SpawnerObject>());
    EXPECT_EQ((*camp)[1]->getType(), kj::typeOf<SpawnerFormation>());
    EXPECT_EQ((*camp)[2]->getType(), kj::typeOf<SpawnerEntrancePortal>());
    EXPECT_EQ(static_cast<const SpawnerObject&>(*(*camp)[0]).objectCountRange, kj::Vector2<int32_t>(2, 3));

    ObjectGroupParams copy;
    copy = back;
    // Compares addresses, not contents: the copied array holds shared pointers, so a change made
    // through one record is seen through the other.
    EXPECT_EQ((*copy.groups.find(kj::String("Camp")))[0].get(), (*camp)[0].get()) << "shared, not duplicated";
}

// Covers lists nested in list elements: a compound holds its own list of worlds, and both counts
// are asserted before they are indexed.
TEST(FormationRecords, CompoundsSurviveTheArchive)
{
    const CompoundWorldParams params = parse<CompoundWorldParams>(
        "{ compounds = [ { entranceName = 'Mouth' objectNameMappingType = 'Cave'"
        "  worlds = [ { worldName = 'Dungeon-Deep' countRange = (2, 3) } ] } ] }");
    CompoundWorldParams back;
    kjtest::readValue(kjtest::writeValue(params), back);
    ASSERT_EQ(back.compounds.count(), 1);
    EXPECT_EQ(std::string(back.compounds[0].entranceName.cStr()), "Mouth");
    EXPECT_EQ(std::string(back.compounds[0].objectNameMappingType.cStr()), "Cave");
    ASSERT_EQ(back.compounds[0].worlds.count(), 1);
    // The range checks a field of the innermost record, two lists deep.
    EXPECT_EQ(back.compounds[0].worlds[0].countRange, kj::Vector2<int32_t>(2, 3));
}

} // namespace
