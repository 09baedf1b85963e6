// Game types in the binary archive: their records byte for byte, stored records out of order,
// unknown, missing and repeated, bad input, and the load hooks.
#include "data/Factions.h"
#include "data/components/ComponentTypes.h"
#include "engine/reflection/ReflectionContainers.h"

#include "support/ArchiveSupport.h"
#include "support/CaptureSupport.h"
#include "support/EntityTemplateSupport.h"
#include "support/ReflectionSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kjtest::Builder;
using kjtest::Bytes;

// The field records of an object: the bytes after its tag and field count.
Bytes ownRecords(const Bytes& object)
{
    return Bytes(object.begin() + 8, object.end());
}

// Decodes the count in the host's own byte order, so it agrees with the archive only where 5 is
// laid out as 05 00 00 00. The copy through memcpy is needed because a byte vector promises no
// aligned uint32_t at offset 4. The object must hold at least eight bytes.
uint32_t fieldCountOf(const Bytes& object)
{
    uint32_t count;
    std::memcpy(&count, object.data() + 4, 4);
    return count;
}

TEST(GameBinary, AMoneyComponentIsTwoRecordsOf29Bytes)
{
    MoneyComponent money;
    money.value = 5;
    money.isAutoCollectable = true;
    Bytes object = kjtest::writeValue(money);
    // Each record spends eight bytes on its id and payload size, so the two of them use 16 of the
    // 29 bytes and leave 13 for payloads. A change in field order, id or value encoding breaks
    // this comparison, and with it the reading of archives already stored.
    const Bytes expected = {0x34, 0x58, 0x77, 0x1d, 0x08, 0x00, 0x00, 0x00, 0x0d, 0x1d, 0xfb, 0x84, 0x05, 0x00, 0x00,
                            0x00, 0xe9, 0x3c, 0xe5, 0x25, 0x05, 0x00, 0x00, 0x00, 0x92, 0x36, 0x81, 0x55, 0x01};
    EXPECT_EQ(ownRecords(object), expected);
    // The count needs its own check because ownRecords cuts it off together with the tag.
    EXPECT_EQ(fieldCountOf(object), 2u);

    MoneyComponent back;
    kjtest::readValue(object, back);
    EXPECT_EQ(back.value, 5);
    EXPECT_TRUE(back.isAutoCollectable);
}

TEST(GameBinary, AComponentIsWrittenWithItsOwnFieldsInTableOrder)
{
    MapMarkerComponent marker;
    marker.textureName = "Icons/Camp";
    marker.scaleRange = {0.5f, 1.5f};
    marker.layer = 3;
    Bytes object = kjtest::writeValue(marker);
    ASSERT_EQ(fieldCountOf(object), 6u);

    std::vector<uint32_t> ids;
    // Walks the records by their stored sizes: start behind the eight-byte header, then step over
    // id, size and payload. A payload of 8 bytes moves the position by 16. One wrong size would
    // make the next id come from the middle of a record, so the list of ids also checks the sizes.
    for (std::size_t at = 8; at < object.size();) {
        uint32_t id, size;
        std::memcpy(&id, &object[at], 4);
        std::memcpy(&size, &object[at + 4], 4);
        ids.push_back(id);
        at += 8 + size;
    }
    // The vectors are compared in order, so moving a field in the type's table fails here even
    // though the reader accepts records in any order.
    EXPECT_EQ(ids, (std::vector<uint32_t>{kj::crc32("textureName"), kj::crc32("useScaleRange"), 0x07107181, 0xec462584,
                                          0xe4db211a, 0xf876557d}));
    MapMarkerComponent back;
    kjtest::readValue(object, back);
    EXPECT_EQ(back.textureName, "Icons/Camp");
    EXPECT_EQ(back.scaleRange.y, 1.5f);
    EXPECT_EQ(back.layer, 3);
}

TEST(GameBinary, ALevelUpComponentRoundTripsWithItsSpawnList)
{
    LevelUpComponent source;
    source.levelUpSpawns = kj::makeShared<kj::Array<SpawnEntityInfo>>();
    // Each element gets just one member set, so the read must bring back that value and leave the
    // element's other members at their defaults, such as the entityId of -1 checked below.
    source.levelUpSpawns->emplace().templateName = "Sparkles";
    source.levelUpSpawns->emplace().chance = 40;
    source.levelUpAction = "Cheer";
    source.level = 4;
    source.experience = 77;
    source.maxStaminaIncreaseMultiplierOnLevelUp = 1.5f;
    source.levelOfCharacterStats = 3; // not stored
    kjtest::Bytes object = kjtest::writeValue(source);
    EXPECT_EQ(fieldCountOf(object), 10u);

    // The target comes from the type object instead of the stack, which puts its instantiate under
    // test too. Nothing owns the raw pointer, so it has to go back through destroy of the same
    // type object.
    auto* back = static_cast<LevelUpComponent*>(kj::typeOf<LevelUpComponent>()->ops.instantiate());
    kjtest::readValue(object, *back);
    ASSERT_TRUE(back->levelUpSpawns);
    ASSERT_EQ(back->levelUpSpawns->count(), 2);
    EXPECT_EQ((*back->levelUpSpawns)[0].templateName, "Sparkles");
    EXPECT_EQ((*back->levelUpSpawns)[1].chance, 40);
    EXPECT_EQ((*back->levelUpSpawns)[1].entityId, -1);
    EXPECT_EQ(back->levelUpAction, "Cheer");
    EXPECT_EQ(back->level, 4);
    EXPECT_EQ(back->experience, 77);
    EXPECT_EQ(back->maxStaminaIncreaseMultiplierOnLevelUp, 1.5f);
    // The source held 3, but no record carries it, so the target keeps the 1 it was instantiated
    // with.
    EXPECT_EQ(back->levelOfCharacterStats, 1);
    kj::typeOf<LevelUpComponent>()->ops.destroy(back);
}

TEST(GameBinary, TypesWithoutFieldsAreEmptyObjects)
{
    // The object is read back into the very value it was written from. That lets a caller put
    // marks into the value first and see afterwards whether the read touched them. The eight bytes
    // are the tag and a field count of zero.
    auto check = [](auto& value) {
        Bytes object = kjtest::writeValue(value);
        EXPECT_EQ(object.size(), 8u);
        EXPECT_EQ(fieldCountOf(object), 0u);
        kjtest::readValue(object, value);
    };
    EntrancePortalComponent entrance;
    ProjectileComponent projectile;
    check(entrance);
    check(projectile);

    auto* trail = static_cast<WeaponTrail*>(kj::typeOf<WeaponTrail>()->ops.instantiate());
    trail->sampleEnd = 7;
    trail->pointsA[3] = {1.0f, 2.0f, 3.0f};
    check(*trail);
    EXPECT_EQ(trail->sampleEnd, 7) << "reading an empty object changes nothing";
    EXPECT_EQ(trail->pointsA[3].z, 3.0f);
    kj::typeOf<WeaponTrail>()->ops.destroy(trail);
}

// Records of a MapMarkerComponent object, built by hand.
Bytes markerRecord(const char* name)
{
    // Turned into a std::string so that the comparisons below look at the text; comparing the
    // const char pointers would compare addresses.
    std::string field = name;
    if (field == "textureName")
        return kjtest::writeValue(kj::String("Icons/Well"));
    // The values returned here differ from the member defaults of 0, 0 and 1.0, so a record that
    // was skipped by mistake can't pass for one that was read.
    if (field == "layer")
        return Builder().tagged("i32", 4).bytes;
    if (field == "skip")
        return Builder().tagged("i32", 2).bytes;
    if (field == "scale")
        return Builder().taggedFloat(2.5f).bytes;
    return Builder().tagged("i32", 99).bytes; // a field the class does not know
}

Bytes markerObject(const std::vector<const char*>& fields)
{
    Builder object;
    // The count is taken from the list, so it matches the records that follow, unknown ones
    // included. An empty list gives a bare header with a count of 0.
    object.u32(kj::crc32("MapMarkerComponent")).u32(uint32_t(fields.size()));
    for (const char* name : fields)
        object.field(name, markerRecord(name));
    return object.bytes;
}

TEST(GameBinary, StoredRecordsInAnyOrderUnknownMissingOrRepeated)
{
    // One stored object and the marker it must load as. A field left out of the list has its
    // default in the expected values: an empty texture, 0 for layer and skip, 1.0 for scale.
    struct Case {
        const char* what;
        std::vector<const char*> fields;
        const char* texture;
        int32_t layer;
        int32_t skip;
        float scale;
    };
    const Case cases[] = {
        {"in table order", {"textureName", "scale", "layer", "skip"}, "Icons/Well", 4, 2, 2.5f},
        {"reversed", {"skip", "layer", "scale", "textureName"}, "Icons/Well", 4, 2, 2.5f},
        {"unknown ones between", {"unknownA", "layer", "unknownB", "skip", "unknownC"}, "", 4, 2, 1.0f},
        {"missing ones keep their defaults", {"layer"}, "", 4, 0, 1.0f},
        {"none", {}, "", 0, 0, 1.0f},
    };
    // Every case reads into a new marker, since values left from an earlier case would hide a
    // missing record. In the third case the reader has to step over three unknown records, two of
    // them ahead of known ones, and still arrive at layer 4 and skip 2.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MapMarkerComponent marker;
        kjtest::readValue(markerObject(c.fields), marker);
        EXPECT_EQ(marker.textureName, c.texture);
        EXPECT_EQ(marker.layer, c.layer);
        EXPECT_EQ(marker.skip, c.skip);
        EXPECT_EQ(marker.scale, c.scale);
        // None of the lists contains the scale range, so it has to keep its default in each case.
        EXPECT_EQ(marker.scaleRange.x, 1.0f);
    }

    // A record present twice: the later value stays.
    Builder twice;
    // The count is of records, not of distinct fields: layer 4, skip 1 and layer 8 make three.
    // With a count of 2 the second layer record would not belong to the object.
    twice.u32(kj::crc32("MapMarkerComponent")).u32(3);
    twice.field("layer", Builder().tagged("i32", 4).bytes).field("skip", Builder().tagged("i32", 1).bytes);
    twice.field("layer", Builder().tagged("i32", 8).bytes);
    MapMarkerComponent marker;
    kjtest::readValue(twice.bytes, marker);
    EXPECT_EQ(marker.layer, 8);
    EXPECT_EQ(marker.skip, 1);
}

TEST(GameBinary, AnEnumRecordOfAnotherTypeIsLoggedAndTheNextFieldStillRead)
{
    // The tone record holds an i32 value: tag and payload are the same width as an enum's, so
    // reading on from inside it would take its payload for the next field's header.
    Builder object;
    object.u32(kj::crc32("Record")).u32(2);
    object.field("tone", Builder().tagged("i32", 5).bytes);
    object.field("i32", Builder().tagged("i32", 9).bytes);
    kjtest::Record record;
    // Has to be in place before the read, because the message is written while the tone record is
    // being handled.
    kjtest::StderrCapture log;
    kjtest::readValue(object.bytes, record);
    std::string logText = log.take();
    EXPECT_EQ(record.tone, kjtest::Tone::Mid) << "the member stays as it was";
    // Shows that the reader went on at the end of the tone record: the 9 comes from the second
    // record, while the rejected one held 5.
    EXPECT_EQ(record.i32, 9);
    EXPECT_NE(logText.find(kj::String::format("invalid type 0x%08x, expecting enum Tone", kj::crc32("i32")).cStr()),
              std::string::npos)
        << logText;
}

TEST(GameBinary, EveryTruncationOfAStoredComponentIsAnErrorNotACrash)
{
    ItemComponent item;
    // The list with two names gives the object nested content, so the cuts also fall inside the
    // shared array and its strings and not just between plain fields.
    item.addFactions = kj::makeShared<kj::Array<kj::String>>();
    item.addFactions->append("Elves");
    item.addFactions->append("Outlaws");
    item.maxBulletCount = 6;
    Bytes object = kjtest::writeValue(item);
    // Runs from the empty stream up to one byte short of the whole object; the full size is left
    // out because that read succeeds. Sizes below 8 cut the header itself.
    for (std::size_t size = 0; size < object.size(); ++size) {
        SCOPED_TRACE(size);
        // A copy that holds only the first size bytes, so a read past the cut can't quietly find
        // the rest of the object there. It is declared before the stream and therefore outlives
        // it.
        Bytes cut(object.begin(), object.begin() + std::ptrdiff_t(size));
        kj::MemoryInStream in(cut.data(), int32_t(cut.size()));
        kj::BinaryInArchiver reader(in);
        ItemComponent back;
        EXPECT_THROW(reader.readValue(back), kj::Exception);
    }
}

TEST(GameBinary, CountsBeyondTheBytesLeftAreRefused)
{
    // addFactions: a shared array that claims a billion names in a few bytes.
    Builder object;
    // The count of a billion still fits a positive int32_t, so a check for negative counts would
    // let it through. It has to be measured against the bytes that are left.
    object.u32(kj::crc32("ItemComponent")).u32(1);
    object.field("addFactions", Builder().u32(kj::crc32("SharedPtr")).u32(kj::crc32("Array"))
                                    .u32(kj::crc32("Array")).tagged("i32", 1000000000).bytes);
    kj::MemoryInStream in(object.bytes.data(), int32_t(object.bytes.size()));
    kj::BinaryInArchiver reader(in);
    ItemComponent item;
    std::string message = kjtest::messageOf([&] { reader.readValue(item); });
    // Looking for the count in the message tells this refusal apart from an error raised later,
    // when the data runs out.
    EXPECT_NE(message.find("invalid element count 1000000000"), std::string::npos) << message;
}

// A magazine before and after loading. Stored 0 of 6 loads as 6, 2 of 6 stays 2 because it isn't
// empty, and 0 of 0 stays 0. Both tests below use the same table, so an archive read and a
// template parse must agree.
struct BulletCase {
    int32_t stored;
    int32_t max;
    int32_t loaded;
};
const BulletCase kBulletCases[] = {{0, 6, 6}, {2, 6, 2}, {0, 0, 0}};

TEST(LoadHooks, AnItemReadFromAnArchiveFillsAnEmptyMagazine)
{
    for (const BulletCase& c : kBulletCases) {
        ItemComponent item;
        // Set directly on the member, which runs no load hook, so the item is still empty when it
        // is written and the filling has to happen on the read.
        item.bulletCount = c.stored;
        item.maxBulletCount = c.max;
        Bytes object = kjtest::writeValue(item);
        ItemComponent back;
        kjtest::readValue(object, back);
        EXPECT_EQ(back.bulletCount, c.loaded) << c.stored << " of " << c.max;
    }
}

TEST(LoadHooks, AnItemParsedInATemplateRunsItsHook)
{
    for (const BulletCase& c : kBulletCases) {
        // For the first case the text is "Gun { ItemComponent { bulletCount = 0 maxBulletCount = 6
        // } }". The 0 can become 6 only if the hook runs once both values are in place.
        auto library = kjtest::loadText("Gun { ItemComponent { bulletCount = " + std::to_string(c.stored) +
                                        " maxBulletCount = " + std::to_string(c.max) + " } }\n");
        const kj::EntityTemplate::ComponentEntry* entry =
            library->getTemplate("Gun")->findComponent(ItemComponent::s_typeId);
        ASSERT_NE(entry, nullptr);
        // The cast relies on the entry having been looked up by ItemComponent's own type id.
        const auto* item = reinterpret_cast<const ItemComponent*>(kj::EntityTemplate::objectOf(*entry));
        EXPECT_EQ(item->bulletCount, c.loaded) << c.stored << " of " << c.max;
    }
}

TEST(LoadHooks, AnItemJoinsTheBitsOfItsFactions)
{
    auto library = kjtest::loadText("Banner { ItemComponent { addFactions = ['Hookers' 'Rangers' 'Hookers'] } }\n");
    const auto* item = reinterpret_cast<const ItemComponent*>(
        kj::EntityTemplate::objectOf(*library->getTemplate("Banner")->findComponent(ItemComponent::s_typeId)));
    // Built from the names, because the numbers depend on what the process has numbered before.
    // The name listed twice in the template adds no further bit.
    FactionBits expected;
    expected.set(factionNumber("Hookers"));
    expected.set(factionNumber("Rangers"));
    EXPECT_TRUE(item->addFactionBits == expected);
    // If both names shared a number, the comparison above would pass with a single bit set.
    EXPECT_NE(factionNumber("Hookers"), factionNumber("Rangers"));

    // Without a list the bits stay as they were.
    ItemComponent plain;
    plain.addFactionBits.set(7);
    // Calls the hook directly on an item whose list was never set, with bit 7 as the mark that
    // must survive.
    kj::typeOf<ItemComponent>()->ops.onLoaded(&plain);
    EXPECT_TRUE(plain.addFactionBits.test(7));
}

} // namespace
