/*
 * Checks the reflected enum types against a hand-written table of their names, ids and values,
 * then sends single values through text and archive. The table drives the two tests on type
 * records and type operations; the other tests pick particular enums and go through the reflection
 * parser, kjtest::writeValue and kjtest::readValue. A written value is two 32-bit words, the id of
 * its type and then the id of its value name, so its number does not appear in the bytes. The
 * static table is the one thing the tests share, and they only read it.
 */
#include "data/AssetData.h"
#include "data/GameEnums.h"
#include "data/WorldEnums.h"

#include "engine/text/ReflectParser.h"
#include "support/ArchiveSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using kjtest::Builder;
using kjtest::Bytes;

namespace {

// One expected value. The id depends on the spelling alone and not on the enum or the number:
// "Water" has 0x3AF23BDE both as 2 in SpawnerSnapMode and as 10 in SpecialShader.
struct ValueRow {
    int32_t number;
    const char* name;
    uint32_t id;
};

// The type pointer comes from the template lookup, while name and id are written by hand, so a row
// can show that all three ways of finding a type lead to one record.
struct EnumRow {
    const kj::RTTITypeEnum* type;
    const char* name;
    uint32_t id;
    // A row's position must equal its number, because the type's list and this one are walked with
    // a single index. InteractionType has 25 rows, so its Last is 24.
    std::vector<ValueRow> values;
};

// Every game enum with its values in value order; the ids are the CRC-32 of the names.
const std::vector<EnumRow>& enumTable()
{
    // Built on the first call and shared by both tests that walk it. An enum added here also
    // changes the count asserted in EveryEnumIsRegisteredWithItsValueTable.
    static const std::vector<EnumRow> table = {
        {kj::typeOf<DialogueTextSide>(), "DialogueTextSide", 0xC3A868E1,
         {{0, "Any", 0x5CBEB154}, {1, "Left", 0xDA554856}, {2, "Right", 0x750B5A10}, {3, "Last", 0xEAE9069E}}},
        {kj::typeOf<InteractionType>(), "InteractionType", 0xFF1944BF,
         {{0, "FocusOnly", 0x7C26CF53},
          {1, "Talk", 0x3F167A85},
          {2, "Choose", 0x88483147},
          {3, "Sleep", 0xCEF2EDA8},
          {4, "OpenPortal", 0x82DA598C},
          {5, "Unlock", 0x6D48B5D9},
          {6, "Steal", 0x2B320B93},
          {7, "Loot", 0x060076C9},
          {8, "Trade", 0xBFDB6C62},
          {9, "Repair", 0x89483117},
          {10, "Craft", 0x359D6580},
          {11, "TakeCraftingProduct", 0x8854CD54},
          {12, "Carry", 0x394E2B30},
          {13, "Open", 0x04422C9A},
          {14, "PickUp", 0xD3B61869},
          {15, "Examine", 0x8090587E},
          {16, "ActivateCinematicCamera", 0x8E58E881},
          {17, "ActivateAction", 0x02987FF1},
          {18, "Ride", 0x3B0FD3EE},
          {19, "CharacterTransformation", 0xA6D29392},
          {20, "Arrest", 0x2A843509},
          {21, "ReplaceItems", 0xDED3964E},
          {22, "AccessLevitatingItems", 0xB2D30968},
          {23, "TeleportOnMap", 0x5C614E40},
          {24, "Last", 0xEAE9069E}}},
        {kj::typeOf<EndingAlignment>(), "EndingAlignment", 0x6BF7D08F,
         {{0, "Grimaldi", 0x847CED8C},
          {1, "Ingrid", 0xB0F33500},
          {2, "Elves", 0xA63BC319},
          {3, "SirCobold", 0xDA18B9AE},
          {4, "Last", 0xEAE9069E}}},
        {kj::typeOf<QuestDialogOptionAction>(), "QuestDialogOptionAction", 0x5809AEF9,
         {{0, "Choice", 0xC6075FA4},
          {1, "NpcText", 0xE61506E3},
          {2, "QuestAccept", 0xEB9512D5},
          {3, "QuestDecline", 0x433B2807},
          {4, "Sleep", 0xCEF2EDA8},
          {5, "ImmediateClose", 0x80849C16},
          {6, "Exit", 0x343B2B30},
          {7, "Last", 0xEAE9069E}}},
        {kj::typeOf<QuestDialogOptionMode>(), "QuestDialogOptionMode", 0xEC4CFA78,
         {{0, "Available", 0x277E2626}, {1, "Unavailable", 0xEEC64462}, {2, "Hidden", 0x8FF1EC8B}, {3, "Last", 0xEAE9069E}}},
        {kj::typeOf<LabelState>(), "LabelState", 0xBC121BF8,
         {{0, "Hidden", 0x8FF1EC8B}, {1, "Visible", 0xB50DD1C5}, {2, "Last", 0xEAE9069E}}},
        {kj::typeOf<OrientationType>(), "OrientationType", 0x2912CF8E,
         {{0, "MoveDirection", 0xD4F85414},
          {1, "MoveStandDirection", 0x74D8B331},
          {2, "LookDirection2D", 0xFCE8F183},
          {3, "LookDirection3D", 0xE5F3C0C2},
          {4, "Locked", 0xED7ECDA7},
          {5, "MeleeCombat", 0x8178D210},
          {6, "InteractionTarget2D", 0x053CD4DE},
          {7, "InteractionTarget3D", 0x1C27E59F},
          {8, "Last", 0xEAE9069E}}},
        {kj::typeOf<CollisionShapeType>(), "CollisionShapeType", 0xB5DB8740,
         {{0, "Sphere", 0x525563B1},
          {1, "Capsule", 0x0DD5981F},
          {2, "Box", 0x30E40EDA},
          {3, "Plane", 0x00720284},
          {4, "Last", 0xEAE9069E}}},
        {kj::typeOf<PlayerFace>(), "PlayerFace", 0xDA318F50,
         {{0, "Normal", 0x26296DD2}, {1, "Removed", 0x71D1C3E1}, {2, "Mangled", 0xE8731949}, {3, "Last", 0xEAE9069E}}},
        {kj::typeOf<RequiredItemComparisonMode>(), "RequiredItemComparisonMode", 0x53228D0A,
         {{0, "AtLeast", 0x6437621A}, {1, "AtMost", 0x001BAD88}, {2, "Last", 0xEAE9069E}}},
        {kj::typeOf<CoordinateSpace>(), "CoordinateSpace", 0x1C7E7ADD,
         {{0, "Local", 0x4A17A7EC}, {1, "World", 0xFBB63E47}, {2, "Last", 0xEAE9069E}}},
        // The world's enums that spawn descriptions use.
        {kj::typeOf<DecorationType>(), "DecorationType", 0x5B0AB1D0,
         {{0, "None", 0xDFA2AFF1}, {1, "Landmark", 0x2FADDD50}, {2, "Wilderness", 0x33EFB1B4}, {3, "Last", 0xEAE9069E}}},
        {kj::typeOf<SpawnerSnapMode>(), "SpawnerSnapMode", 0xE6300434,
         {{0, "None", 0xDFA2AFF1}, {1, "Ground", 0xA053865E}, {2, "Water", 0x3AF23BDE}, {3, "Last", 0xEAE9069E}}},
        // The special shaders of asset records.
        {kj::typeOf<SpecialShader>(), "SpecialShader", 0x6D279236,
         {{0, "Cloud", 0xF39D39D0},
          {1, "Eyes", 0x07289BA8},
          {2, "Ghost", 0xC292BFA5},
          {3, "GlassRefraction", 0xF718DA38},
          {4, "Glow", 0x4A4E1E2B},
          {5, "Leaves", 0x9AEAA869},
          {6, "LightingDisabled", 0x0F180975},
          {7, "Rim", 0x1745EEC7},
          {8, "Smoke", 0x8887C67E},
          {9, "Snow", 0x96B10A8D},
          {10, "Water", 0x3AF23BDE},
          {11, "Last", 0xEAE9069E}}},
    };
    return table;
}

// Reads one bare value. The address and the type record both come from T, so the parser cannot be
// given a record that does not fit the variable. Nothing is caught here: a parse failure goes on
// to the caller.
template <class T>
void parseInto(T& value, const char* text)
{
    kj::ReflectParser parser;
    parser.setSource("test.txt", text);
    parser.parseValue(&value, kj::typeOf<T>());
}

// The outer checks compare the type records by pointer, not by content, so a second registration
// under the same name or id would be noticed. The inner loop reports a missing, moved or
// renumbered value at its own row.
TEST(GameEnums, EveryEnumIsRegisteredWithItsValueTable)
{
    // 11 + 2 + 1 = 14 rows. Without this check a row lost from the table would go unnoticed, since
    // the loop below would just test less.
    ASSERT_EQ(enumTable().size(), 11u + 2u + 1u) << "the eleven game enums, the two world enums and the asset shaders";
    for (const EnumRow& row : enumTable()) {
        SCOPED_TRACE(row.name);
        const kj::RTTIType* byName = kj::findTypeByName(row.name);
        ASSERT_NE(byName, nullptr);
        EXPECT_EQ(byName, row.type);
        EXPECT_EQ(kj::findTypeByCrc(row.id), row.type);
        EXPECT_STREQ(row.type->name, row.name);
        EXPECT_EQ(row.type->id, row.id);
        EXPECT_EQ(row.type->kind, kj::RTTIKind::Enum);
        EXPECT_EQ(row.type->size, 4u);

        // This has to be fatal: the loop runs to the type's own count, so an extra registered
        // value would index past the end of the expected rows.
        ASSERT_EQ(row.type->values.count(), int32_t(row.values.size()));
        for (int32_t i = 0; i < row.type->values.count(); ++i) {
            const kj::RTTIEnumValue& value = row.type->values[i];
            const ValueRow& expected = row.values[std::size_t(i)];
            EXPECT_STREQ(value.name, expected.name);
            EXPECT_EQ(value.nameCrc, expected.id) << expected.name;
            EXPECT_EQ(value.value, expected.number) << expected.name;
        }
        // Last closes the list and counts the real values.
        const kj::RTTIEnumValue& last = row.type->values[row.type->values.count() - 1];
        // These two checks hold the rule for each type without the expected rows: CoordinateSpace
        // has 3 entries, so its final one must be Last with the value 2.
        EXPECT_STREQ(last.name, "Last");
        EXPECT_EQ(last.value, row.type->values.count() - 1);
    }
}

// The operations of a 4-byte value: zeroed on making, copied whole, written with field framing.
TEST(GameEnums, TypesHaveTheOperationsOfAFourByteValue)
{
    for (const EnumRow& row : enumTable()) {
        SCOPED_TRACE(row.name);
        const kj::RTTITypeOps& ops = row.type->ops;
        EXPECT_FALSE(ops.isPlain);
        EXPECT_EQ(row.type->attributes.count(), 0);
        EXPECT_FALSE(row.type->values.ownsData());

        // instantiate makes a new object and destroy takes it back. construct and destruct below
        // are a separate pair that works on storage the caller provides.
        void* made = ops.instantiate();
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(*static_cast<int32_t*>(made), 0);
        ops.destroy(made);

        // Starts at -1 so that the 0 seen afterwards must have been written by construct; a slot
        // starting at 0 would hide a construct that does nothing.
        int32_t slot = -1;
        ops.construct(&slot);
        EXPECT_EQ(slot, 0);
        // This number belongs to no value in the table and has bits set in all four bytes, so the
        // copy must take the full width and must not check against the value list.
        const int32_t source = 0x7FFFFFFF;
        ops.copy(&slot, &source);
        EXPECT_EQ(slot, source);
        // Neither call may touch the number. It can still be read after destruct because slot is
        // an ordinary integer on the stack.
        ops.onLoaded(&slot);
        ops.destruct(&slot);
        EXPECT_EQ(slot, source);
    }
}

// Text names Last like any value; the archive carries the id of its name.
TEST(GameEnums, LastReadFromTextRoundTripsThroughTheArchive)
{
    OrientationType tracking = OrientationType::Locked;
    parseInto(tracking, "Last");
    EXPECT_EQ(tracking, OrientationType::Last);

    Bytes written = kjtest::writeValue(tracking);
    // Eight bytes in all: the id of OrientationType, then the id of "Last". The number 8 is not
    // written.
    EXPECT_EQ(written, Builder().u32(0x2912CF8E).u32(0xEAE9069E).bytes);
    OrientationType back = OrientationType::MoveDirection;
    kjtest::readValue(written, back);
    EXPECT_EQ(back, OrientationType::Last);
}

// "Sleep" has the same id in both enums; each archive resolves it within its own type.
TEST(GameEnums, ASharedValueNameResolvesWithinItsOwnEnum)
{
    InteractionType interaction = InteractionType::Talk;
    QuestDialogOptionAction action = QuestDialogOptionAction::Choice;
    parseInto(interaction, "Sleep");
    parseInto(action, "Sleep");
    // One word gives two numbers, because the type record handed to the parser selects the value
    // list that is searched.
    EXPECT_EQ(int32_t(interaction), 3);
    EXPECT_EQ(int32_t(action), 4);

    Bytes interactionBytes = kjtest::writeValue(interaction);
    Bytes actionBytes = kjtest::writeValue(action);
    // The second words of the two archives are equal, so the type id in front is what tells them
    // apart.
    EXPECT_EQ(interactionBytes, Builder().u32(0xFF1944BF).u32(0xCEF2EDA8).bytes);
    EXPECT_EQ(actionBytes, Builder().u32(0x5809AEF9).u32(0xCEF2EDA8).bytes);

    InteractionType interactionBack = InteractionType::Talk;
    QuestDialogOptionAction actionBack = QuestDialogOptionAction::Choice;
    kjtest::readValue(interactionBytes, interactionBack);
    kjtest::readValue(actionBytes, actionBack);
    EXPECT_EQ(interactionBack, InteractionType::Sleep);
    EXPECT_EQ(actionBack, QuestDialogOptionAction::Sleep);
}

TEST(GameEnums, AnUnknownValueNameIsAParseError)
{
    CollisionShapeType shape = CollisionShapeType::Box;
    std::string message = kjtest::messageOf([&] { parseInto(shape, "Triangle"); });
    EXPECT_NE(message.find("invalid enum value 'Triangle' for 'CollisionShapeType'"), std::string::npos) << message;
    // Box is 2, so a parser that cleared the value before failing would show up here as Sphere,
    // which is 0.
    EXPECT_EQ(shape, CollisionShapeType::Box);
    // Names are matched exactly.
    message = kjtest::messageOf([&] { parseInto(shape, "last"); });
    // This enum does have "Last", so the failure comes from the small first letter alone.
    EXPECT_NE(message.find("invalid enum value 'last' for 'CollisionShapeType'"), std::string::npos) << message;
}

// "None" has the same id in both enums; text and archive resolve it within the value's own type.
TEST(GameEnums, WorldEnumValuesRoundTripByNameThroughTextAndArchive)
{
    SpawnerSnapMode snap = SpawnerSnapMode::None;
    kj::ReflectParser parser;
    parser.setSource("test.txt", "Water");
    parser.parseValue(&snap, kj::typeOf<SpawnerSnapMode>());
    EXPECT_EQ(snap, SpawnerSnapMode::Water);

    Bytes written = kjtest::writeValue(snap);
    EXPECT_EQ(written, Builder().u32(0xE6300434).u32(0x3AF23BDE).bytes);
    SpawnerSnapMode back = SpawnerSnapMode::Ground;
    kjtest::readValue(written, back);
    EXPECT_EQ(back, SpawnerSnapMode::Water);

    DecorationType decoration = DecorationType::Wilderness;
    // The archive is put together by hand here, so reading is tested apart from writing. The value
    // starts as Wilderness, 2, and must become None, 0.
    kjtest::readValue(Builder().u32(0x5B0AB1D0).u32(0xDFA2AFF1).bytes, decoration);
    EXPECT_EQ(decoration, DecorationType::None);
}

} // namespace
