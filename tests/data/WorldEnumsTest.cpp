/*
 * Compares the reflection data of two enums with a table written out by hand, then passes values
 * through the text parser and the binary archive. The table test looks each type up by name and by
 * id and walks its values in registered order, so a reordered or added value fails it. The round
 * trip depends on the same ids: an archived value is its type's id followed by the id of its name.
 */
#include "data/WorldEnums.h"

#include "engine/text/ReflectParser.h"
#include "support/ArchiveSupport.h"

#include <gtest/gtest.h>

#include <vector>

using kjtest::Builder;
using kjtest::Bytes;

namespace {

// One enum value: the number it has in code, its name, and the id that the archive stores for it.
struct ValueRow {
    int32_t number;
    const char* name;
    uint32_t id;
};

// One enum type with its own id and its values, listed in the order in which the type registers
// them.
struct EnumRow {
    const kj::RTTITypeEnum* type;
    const char* name;
    uint32_t id;
    std::vector<ValueRow> values;
};

// The ids are the CRC-32 of the names.
const std::vector<EnumRow>& enumTable()
{
    // Built on the first call, which comes from a running test, and then shared by reference.
    static const std::vector<EnumRow> table = {
        {kj::typeOf<DecorationType>(), "DecorationType", 0x5B0AB1D0,
         {{0, "None", 0xDFA2AFF1}, {1, "Landmark", 0x2FADDD50}, {2, "Wilderness", 0x33EFB1B4}, {3, "Last", 0xEAE9069E}}},
        {kj::typeOf<SpawnerSnapMode>(), "SpawnerSnapMode", 0xE6300434,
         {{0, "None", 0xDFA2AFF1}, {1, "Ground", 0xA053865E}, {2, "Water", 0x3AF23BDE}, {3, "Last", 0xEAE9069E}}},
    };
    return table;
}

TEST(WorldEnums, EveryEnumIsRegisteredWithItsValueTable)
{
    for (const EnumRow& row : enumTable()) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(kj::findTypeByName(row.name), row.type);
        EXPECT_EQ(kj::findTypeByCrc(row.id), row.type);
        EXPECT_EQ(row.type->id, row.id);
        EXPECT_EQ(row.type->size, 4u);
        EXPECT_FALSE(row.type->ops.isPlain);
        // The loop below runs to the registered count and indexes the expected rows with it, so
        // unequal counts have to stop the test first.
        ASSERT_EQ(row.type->values.count(), int32_t(row.values.size()));
        for (int32_t i = 0; i < row.type->values.count(); ++i) {
            const kj::RTTIEnumValue& value = row.type->values[i];
            const ValueRow& expected = row.values[std::size_t(i)];
            EXPECT_STREQ(value.name, expected.name);
            EXPECT_EQ(value.nameCrc, expected.id) << expected.name;
            EXPECT_EQ(value.value, expected.number) << expected.name;
        }
    }
}

// "None" has the same id in both enums; text and archive resolve it within the value's own type.
TEST(WorldEnums, ValuesRoundTripByNameThroughTextAndArchive)
{
    // Starts at a value other than the expected one, so a parse that stored nothing would be
    // noticed. The two reads below start from a different value for the same reason.
    SpawnerSnapMode snap = SpawnerSnapMode::None;
    kj::ReflectParser parser;
    parser.setSource("test.txt", "Water");
    parser.parseValue(&snap, kj::typeOf<SpawnerSnapMode>());
    EXPECT_EQ(snap, SpawnerSnapMode::Water);

    Bytes written = kjtest::writeValue(snap);
    // Eight bytes in all: the id of SpawnerSnapMode, then the id of "Water". The number 2 is not
    // written.
    EXPECT_EQ(written, Builder().u32(0xE6300434).u32(0x3AF23BDE).bytes);
    SpawnerSnapMode back = SpawnerSnapMode::Ground;
    kjtest::readValue(written, back);
    EXPECT_EQ(back, SpawnerSnapMode::Water);

    DecorationType decoration = DecorationType::Wilderness;
    // Here the shared id of "None" follows DecorationType's id and has to become that enum's
    // value.
    kjtest::readValue(Builder().u32(0x5B0AB1D0).u32(0xDFA2AFF1).bytes, decoration);
    EXPECT_EQ(decoration, DecorationType::None);
}

} // namespace
