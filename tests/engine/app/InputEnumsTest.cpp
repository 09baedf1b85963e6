/*
 * Compares the input enums' runtime type information with hand-written tables of names and
 * numbers, then sends one value through the archive. The tables are built in the order of the
 * registered values, because the comparison goes index by index. Lookups by name and by CRC must
 * lead to the same type object, and each value must carry the CRC of its own name. That matters
 * beyond these checks: the archive stores an enum value as name CRCs, so renaming a value changes
 * the stored bytes while renumbering it does not.
 */
#include "engine/app/InputEvent.h"

#include "support/ArchiveSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Values = std::vector<std::pair<std::string, int32_t>>;

// The virtual-key numbers of the key names, the runs of letters, digits and function keys
// spelt out by their first member.
Values keyCodes()
{
    // The list has to stay in ascending order of value, since the test matches entries by
    // position. The runs appended below continue it from 48 upwards.
    Values values = {{"None", 0},     {"Backspace", 8}, {"Tab", 9},      {"Enter", 13},      {"Shift", 16},
                     {"Control", 17}, {"Alt", 18},      {"Pause", 19},   {"CapsLock", 20},   {"Escape", 27},
                     {"Space", 32},   {"PageUp", 33},   {"PageDown", 34}, {"End", 35},       {"Home", 36},
                     {"Left", 37},    {"Up", 38},       {"Right", 39},   {"Down", 40},       {"PrintScreen", 44},
                     {"Insert", 45},  {"Delete", 46}};
    for (int i = 0; i < 10; ++i)
        values.push_back({"Num" + std::to_string(i), 48 + i});
    // The codes of the letters equal their ASCII values, from 65 for A to 90 for Z.
    for (char c = 'A'; c <= 'Z'; ++c)
        values.push_back({std::string(1, c), int32_t(c)});
    for (int i = 0; i < 10; ++i)
        values.push_back({"Numpad" + std::to_string(i), 96 + i});
    values.insert(values.end(), {{"NumpadMultiply", 106},
                                 {"NumpadPlus", 107},
                                 {"NumpadMinus", 109},
                                 {"NumpadDecimal", 110},
                                 {"NumpadDivide", 111}});
    // F1 is 111 + 1 = 112 and F12 is 123. The loop has to follow the keypad operators, which end
    // at 111.
    for (int i = 1; i <= 12; ++i)
        values.push_back({"F" + std::to_string(i), 111 + i});
    values.insert(values.end(), {{"NumLock", 144},
                                 {"ScrollLock", 145},
                                 {"Plus", 187},
                                 {"Comma", 188},
                                 {"Minus", 189},
                                 {"Period", 190},
                                 {"Last", 256}});
    return values;
}

// Each value is the name's position in the array, taken from the list's size before the entry is
// added: A gets 0 and Last gets 24. Inserting a name therefore shifts all the later numbers.
Values gamePadButtons()
{
    const char* names[] = {"A",           "B",          "X",           "Y",          "LeftStick",     "RightStick",
                           "DirPadUp",    "DirPadDown", "DirPadLeft",  "DirPadRight", "LeftShoulder", "RightShoulder",
                           "LeftTrigger", "RightTrigger", "Start",     "Back",       "Select",        "Power",
                           "Pause",       "System",     "StickUp",     "StickDown",  "StickLeft",     "StickRight",
                           "Last"};
    Values values;
    for (const char* name : names)
        values.push_back({name, int32_t(values.size())});
    return values;
}

// One enum's registered type together with the name and the values expected of it.
struct EnumCase {
    const kj::RTTITypeEnum* type;
    const char* name;
    Values values;
};

TEST(InputEnums, AreRegisteredWithEveryValueInValueOrder)
{
    // Values need not be consecutive: MouseButton goes from Middle at 3 straight to Last at 6, and
    // the modifiers are single bits whose sum, 127, is All.
    const EnumCase cases[] = {
        {kj::typeOf<kj::KeyCode>(), "KeyCode", keyCodes()},
        {kj::typeOf<kj::GamePadButton>(), "GamePadButton", gamePadButtons()},
        {kj::typeOf<kj::MouseButton>(), "MouseButton", {{"None", 0}, {"Left", 1}, {"Right", 2}, {"Middle", 3}, {"Last", 6}}},
        {kj::typeOf<kj::GamePadAxis>(), "GamePadAxis", {{"LeftTrigger", 0}, {"RightTrigger", 1}, {"Last", 2}}},
        {kj::typeOf<kj::GamePadStick>(), "GamePadStick", {{"Left", 0}, {"Right", 1}, {"Last", 2}}},
        {kj::typeOf<kj::KeyModifier>(),
         "KeyModifier",
         {{"None", 0},
          {"LeftShift", 1},
          {"RightShift", 2},
          {"LeftAlt", 4},
          {"RightAlt", 8},
          {"LeftControl", 16},
          {"RightControl", 32},
          {"Command", 64},
          {"All", 127}}},
        {kj::typeOf<kj::MousePhase>(),
         "MousePhase",
         {{"Move", 0}, {"MoveRelative", 1}, {"Leave", 2}, {"ButtonDown", 3}, {"ButtonUp", 4}, {"Wheel", 5}, {"Last", 6}}},
    };
    for (const EnumCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Both lookups are compared by address, so a second type object with equal contents would
        // fail.
        EXPECT_EQ(kj::findTypeByName(c.name), c.type);
        EXPECT_EQ(kj::findTypeByCrc(kj::crc32(c.name)), c.type);
        EXPECT_EQ(c.type->size, 4u);
        // The counts have to agree before the loop, which uses the same index for both lists.
        ASSERT_EQ(c.type->values.count(), int32_t(c.values.size()));
        for (int32_t i = 0; i < c.type->values.count(); ++i) {
            const kj::RTTIEnumValue& value = c.type->values[i];
            EXPECT_EQ(value.name, c.values[std::size_t(i)].first);
            EXPECT_EQ(value.value, c.values[std::size_t(i)].second) << value.name;
            EXPECT_EQ(value.nameCrc, kj::crc32(value.name));
        }
    }
    // The table adds up as 22 + 10 digits + 26 letters + 10 keypad digits + 5 operators + 12
    // function keys + 7 = 92.
    EXPECT_EQ(kj::typeOf<kj::KeyCode>()->values.count(), 92);
}

TEST(InputEnums, BindingValuesTravelByNameThroughTheArchive)
{
    kj::KeyCode key = kj::KeyCode::Space;
    kjtest::Bytes bytes = kjtest::writeValue(key);
    // The archive holds the CRC of the type's name followed by the CRC of the value's name. The
    // number 32 of Space does not appear in it.
    kjtest::Bytes expected = kjtest::Builder().u32(kj::crc32("KeyCode")).u32(kj::crc32("Space")).bytes;
    EXPECT_EQ(bytes, expected);

    // Starts from another value, so a read that changed nothing would be noticed.
    kj::KeyCode back = kj::KeyCode::None;
    kjtest::readValue(bytes, back);
    EXPECT_EQ(back, kj::KeyCode::Space);
}

} // namespace
