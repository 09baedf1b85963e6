/*
 * Checks the reflection data of CollisionFilter: its type entry, its table of named values, and
 * the use of those names in text. The first test compares the table with a hand-written list in
 * order, and the second parses a bracketed list of names into an array of masks.
 */
#include "engine/core/Array.h"
#include "engine/core/Crc32.h"
#include "engine/core/SharedPtr.h"
#include "engine/physics/CollisionFilter.h"
#include "engine/reflection/ReflectionContainers.h"
#include "engine/text/ReflectParser.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using kj::CollisionFilter;

TEST(CollisionFilter, RegisteredWithEveryGroupInOrder)
{
    const kj::RTTITypeEnum* type = kj::typeOf<CollisionFilter>();
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->name, "CollisionFilter");
    EXPECT_EQ(type->size, 4u);
    EXPECT_EQ(kj::findTypeByName("CollisionFilter"), type);
    EXPECT_EQ(kj::findTypeByCrc(kj::crc32("CollisionFilter")), type);

    // The last two entries are combined masks. AllReal, 0x7FF583FB, leaves out 0x400, 0x800,
    // 0x1000 and 0x2000, which are StompSensors, Sensors, SightSensors and LootDrop.
    struct Value {
        const char* name;
        uint32_t value;
    } values[] = {
        {"None", 0},
        {"Characters", 0x1},
        {"CharactersGiant", 0x2},
        {"Environment", 0x8},
        {"Objects", 0x10},
        {"Interactions", 0x20},
        {"Collectables", 0x40},
        {"Damages", 0x80},
        {"Damageables", 0x100},
        {"Waveables", 0x200},
        {"StompSensors", 0x400},
        {"Sensors", 0x800},
        {"SightSensors", 0x1000},
        {"LootDrop", 0x2000},
        {"All", 0xFFF7FFFF},
        {"AllReal", 0x7FF583FB},
    };
    // Stops the test on a mismatch, because the loop uses one index for both tables and would run
    // past the shorter one.
    ASSERT_EQ(type->values.count(), int32_t(std::size(values)));
    for (int32_t i = 0; i < type->values.count(); ++i) {
        SCOPED_TRACE(values[i].name);
        const kj::RTTIEnumValue& value = type->values[i];
        EXPECT_STREQ(value.name, values[i].name);
        EXPECT_EQ(value.nameCrc, kj::crc32(values[i].name));
        // Compared as unsigned bit patterns, since a mask such as 0xFFF7FFFF is negative when held
        // as an int32_t.
        EXPECT_EQ(uint32_t(value.value), values[i].value);
        EXPECT_EQ(type->findValueByCrc(kj::crc32(values[i].name)), &value);
    }
    // The bits the body code sets by value have no name.
    EXPECT_EQ(type->findValue(int32_t(kj::kCollisionSensed)), nullptr);
    EXPECT_EQ(type->findValue(int32_t(kj::kCollisionReportsTriggers)), nullptr);
}

TEST(CollisionFilter, ListsOfGroupsReadByName)
{
    kj::Array<CollisionFilter> masks;
    kj::ReflectParser parser;
    parser.setSource("masks.txt", "[ Characters Environment AllReal ]");
    // The type passed here tells the parser what the pointer refers to, so it must match the
    // declaration of masks.
    parser.parseValue(&masks, kj::typeOf<kj::Array<CollisionFilter>>());
    // The elements are indexed below, so a wrong count has to end the test here.
    ASSERT_EQ(masks.count(), 3);
    EXPECT_EQ(masks[0], CollisionFilter::Characters);
    EXPECT_EQ(masks[1], CollisionFilter::Environment);
    EXPECT_EQ(masks[2], CollisionFilter::AllReal);
    EXPECT_NE(kj::typeOf<kj::SharedPtr<kj::Array<CollisionFilter>>>(), nullptr);
}

} // namespace
