// Spawn descriptions: their defaults from text, the multi description behind a base pointer and
// its field order in the archive, a missing spawnCount, formation slots and shared saved state.
#include "data/PersistentEntityData.h"
#include "data/SpawnEntityInfo.h"
#include "engine/reflection/ReflectionContainers.h"
#include "engine/text/ReflectParser.h"

#include "support/ArchiveSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using kjtest::Builder;
using kjtest::Bytes;

// The scalar part comes last in the constructor, so (0, 0, 0, 1) means no rotation. Defaults are
// compared with it exactly.
const kj::Quaternion kIdentity(0.0f, 0.0f, 0.0f, 1.0f);

// The parser works on a bare address plus a type descriptor, so both are taken from the same T
// here to keep them in step. Fields that the text doesn't name keep what the value already held,
// which is how the tests see defaults.
template <class T>
void parseText(T& value, const char* text)
{
    kj::ReflectParser parser;
    parser.setSource("test.txt", text);
    parser.parseValue(&value, kj::typeOf<T>());
}

TEST(SpawnEntityInfo, ATextBlockNamingOnlyTheTemplateKeepsTheDefaults)
{
    struct Case {
        const char* text;
        // The type the created object must report. Without a name before the brace it is the
        // pointer's declared type. With one it is the named type, still held by the base pointer.
        const kj::RTTITypeClass* type;
    };
    const Case cases[] = {
        {"{ templateName = 'Wolf' }", kj::typeOf<SpawnEntityInfo>()},
        {"SpawnMultiEntityInfo { templateName = 'Wolf' }", kj::typeOf<SpawnMultiEntityInfo>()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts empty, so an object found after the parse was created by the parser.
        kj::SharedPtr<SpawnEntityInfo> info;
        parseText(info, c.text);
        ASSERT_NE(info.get(), nullptr);
        ASSERT_EQ(info->getType(), c.type);
        EXPECT_EQ(info->templateName, "Wolf");

        EXPECT_EQ(info->entityId, -1);
        EXPECT_EQ(info->chance, 100);
        EXPECT_EQ(info->scaleFactor, 1.0f);
        EXPECT_TRUE(info->orientation == kIdentity);
        EXPECT_TRUE(info->isLoadingAllowed);
        EXPECT_TRUE(info->isSavedAsDynamic);
        EXPECT_TRUE(info->collideWithFamily);
        EXPECT_TRUE(info->removeIfNoParent);
        EXPECT_TRUE(info->isGraveAllowed);
        EXPECT_TRUE(info->isResetToOriginalStateAllowed);
        EXPECT_EQ(info->physicalOriginatorId, -1);
        EXPECT_EQ(info->logicalOriginatorId, -1);

        // The other defaults that are not zero, and some that are.
        EXPECT_EQ(info->startImpulseDir, (kj::Vector3<float>{1.0f, 0.0f, 0.0f}));
        // Exact float comparison is sound here, because 1 and 8 are represented exactly and come
        // straight from the defaults rather than from arithmetic.
        EXPECT_EQ(info->particleCountMultiplier, 1.0f);
        EXPECT_EQ(info->randomSpawnMaxDistance, 8.0f);
        EXPECT_TRUE(info->isOrientationOriginalModifiable);
        EXPECT_EQ(info->formationLeaderId, -1);
        EXPECT_EQ(info->scaleOriginal, 1.0f);
        EXPECT_EQ(info->scaleFactorOriginal, 1.0f);
        EXPECT_TRUE(info->orientationOffset == kIdentity);
        EXPECT_TRUE(info->formationOrientationOffset == kIdentity);
        EXPECT_TRUE(info->orientationOriginal == kIdentity);
        EXPECT_TRUE(info->isGroundParticleSpawnAllowed);
        EXPECT_EQ(info->startImpulseTorqueCoordinateSpace, CoordinateSpace::Local);
        EXPECT_EQ(info->snapMode, SpawnerSnapMode::None);
        EXPECT_FALSE(info->makeDynamic);
        // An unset position is a state of its own and differs from a position of (0, 0, 0).
        EXPECT_FALSE(info->physicalOriginatorPosition.hasValue());
        EXPECT_TRUE(info->logicalOriginatorFactions.none());
        EXPECT_EQ(info->formationSlots.count(), 0);
        EXPECT_EQ(info->persistentData.get(), nullptr);
        // The cast gives null for the plain description, so this check runs for the second case
        // alone. The default is one spawn, not zero.
        if (auto* multi = dynamic_cast<SpawnMultiEntityInfo*>(info.get())) {
            EXPECT_EQ(multi->spawnCount, 1);
        }
    }
}

// Returned as the base pointer, like threeBoars(), so that both fit the one function pointer type
// in the case table.
kj::SharedPtr<SpawnEntityInfo> singleBoar()
{
    kj::SharedPtr<SpawnEntityInfo> info(new SpawnEntityInfo());
    info->templateName = "Boar";
    return info;
}

kj::SharedPtr<SpawnEntityInfo> threeBoars()
{
    // Kept as a pointer to the derived class until spawnCount is set, since the base has no such
    // field. The returned SharedPtr then takes ownership.
    auto* multi = new SpawnMultiEntityInfo();
    multi->templateName = "Boar";
    multi->spawnCount = 3;
    return kj::SharedPtr<SpawnEntityInfo>(multi);
}

TEST(SpawnEntityInfo, BehindABasePointerTheArchiveRecordsTheObjectsOwnType)
{
    struct Case {
        const char* what;
        kj::SharedPtr<SpawnEntityInfo> (*make)();
        // Written out as a literal instead of being asked from the type, so that an id that
        // changes, and would no longer match stored archives, fails here.
        uint32_t typeId;
        // The multi description has one field more than its parent: 69 + spawnCount = 70.
        uint32_t fieldCount;
    };
    const Case cases[] = {
        {"a single description", &singleBoar, 0xd7c564e5, 69},
        {"a multi description", &threeBoars, 0x6cdde2bf, 70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A pointer's archive opens with four 32-bit words: the tag at byte 0, the object's own
        // type at 4, the declared type at 8 and the field count at 12.
        Bytes bytes = kjtest::writeValue(c.make());
        // The pointer's tag, the object's own type, then the object as a value of the declared type.
        EXPECT_EQ(kjtest::u32At(bytes, 0), kj::crc32("SharedPtr"));
        EXPECT_EQ(kjtest::u32At(bytes, 4), c.typeId);
        // This word is the base type in both cases, so the word before it is what tells the two
        // descriptions apart.
        EXPECT_EQ(kjtest::u32At(bytes, 8), kj::typeOf<SpawnEntityInfo>()->id);
        // The count follows the object and not the declared type: a multi description behind a
        // base pointer still writes 70.
        EXPECT_EQ(kjtest::u32At(bytes, 12), c.fieldCount);

        kj::SharedPtr<SpawnEntityInfo> back;
        kjtest::readValue(bytes, back);
        ASSERT_NE(back.get(), nullptr);
        EXPECT_EQ(back->getType()->id, c.typeId);
        EXPECT_EQ(back->templateName, "Boar");
        auto* multi = dynamic_cast<SpawnMultiEntityInfo*>(back.get());
        // Compares two booleans, so it also fails when a single description comes back as a multi
        // one.
        EXPECT_EQ(multi != nullptr, c.typeId == kj::typeOf<SpawnMultiEntityInfo>()->id);
        if (multi) {
            EXPECT_EQ(multi->spawnCount, 3);
        }
    }
    // Ties the literal in the table to its source: the id is the CRC of the class name, so
    // renaming the class changes the id.
    EXPECT_EQ(kj::typeOf<SpawnMultiEntityInfo>()->id, kj::crc32("SpawnMultiEntityInfo"));
}

TEST(SpawnEntityInfo, AMultiDescriptionIsItsParentsFieldsThenSpawnCountUnderOneCount)
{
    SpawnMultiEntityInfo multi;
    multi.templateName = "Boar";
    multi.spawnCount = 5;

    // The order is taken from the parent's reflected fields instead of a typed list. The two ends
    // and the size are pinned below, so an empty or shortened field list can't pass.
    std::vector<uint32_t> expected;
    for (const kj::RTTIField& field : kj::typeOf<SpawnEntityInfo>()->fields())
        expected.push_back(field.nameCrc);
    // Stops the test on a mismatch, because front() and back() need a vector that isn't empty.
    ASSERT_EQ(expected.size(), 69u);
    EXPECT_EQ(expected.front(), kj::crc32("entityId"));
    EXPECT_EQ(expected.back(), kj::crc32("persistentData"));
    expected.push_back(kj::crc32("spawnCount"));

    struct Case {
        const char* what;
        const kj::RTTITypeClass* declared;
    };
    const Case cases[] = {
        {"as itself", kj::typeOf<SpawnMultiEntityInfo>()},
        {"as a SpawnEntityInfo", kj::typeOf<SpawnEntityInfo>()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kj::MemoryOutStream out;
        kj::BinaryOutArchiver writer(out);
        // Both cases pass the same base address and differ in the declared type alone. The first
        // word therefore changes, while the count and the field order stay those of the whole
        // object.
        writer.writeObject(c.declared, static_cast<const SpawnEntityInfo*>(&multi));
        out.flush();
        Bytes bytes(out.getArray().begin(), out.getArray().end());
        // An object written directly has no pointer tag and no second type, so its field count
        // sits at byte 4 and not at byte 12.
        EXPECT_EQ(kjtest::u32At(bytes, 0), c.declared->id);
        EXPECT_EQ(kjtest::u32At(bytes, 4), 70u);
        EXPECT_EQ(kjtest::fieldIdsOf(bytes), expected);
    }

    SpawnMultiEntityInfo back;
    kjtest::readValue(kjtest::writeValue(multi), back);
    EXPECT_EQ(back.templateName, "Boar");
    EXPECT_EQ(back.spawnCount, 5);
}

TEST(SpawnEntityInfo, AStoredMultiDescriptionWithoutSpawnCountReadsBackWithOne)
{
    // A stored single description relabelled as a multi one: every parent field, no spawnCount.
    SpawnEntityInfo single;
    single.templateName = "Boar";
    single.chance = 40;
    // Copied to the heap because the SharedPtr takes ownership of its object, and single is a
    // local.
    Bytes allParentFields = kjtest::writeValue(kj::SharedPtr<SpawnEntityInfo>(new SpawnEntityInfo(single)));
    const uint32_t multiId = kj::typeOf<SpawnMultiEntityInfo>()->id;
    // Overwrites bytes 4 to 7, the object's own type. The length and the field count of 69 stay as
    // they were, so the reader meets a multi description that lacks its last field.
    std::memcpy(allParentFields.data() + 4, &multiId, 4);

    Builder oneField;
    // The same four header words by hand, with a field count of 1, followed by that single field.
    oneField.u32(kj::crc32("SharedPtr")).u32(multiId).u32(kj::typeOf<SpawnEntityInfo>()->id).u32(1);
    oneField.field("templateName", kjtest::writeValue(kj::String("Boar")));

    struct Case {
        const char* what;
        Bytes bytes;
        // 40 was stored and must survive the read. The second archive has no chance field, so the
        // default of 100 must remain.
        int32_t chance;
    };
    const Case cases[] = {
        {"every parent field", allParentFields, 40},
        {"only the template name", oneField.bytes, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kj::SharedPtr<SpawnEntityInfo> back;
        kjtest::readValue(c.bytes, back);
        // Succeeds only if the reader chose the class from the patched word and not from the
        // declared type.
        auto* multi = dynamic_cast<SpawnMultiEntityInfo*>(back.get());
        ASSERT_NE(multi, nullptr);
        EXPECT_EQ(multi->spawnCount, 1);
        EXPECT_EQ(multi->templateName, "Boar");
        EXPECT_EQ(multi->chance, c.chance);
    }
}

TEST(SpawnEntityInfoFormationSlot, ADefaultSlotIsEmptyAtTheLeaderWithIdentityOrientation)
{
    using Slot = SpawnEntityInfoFormationSlot;
    const kj::RTTITypeClass* type = kj::typeOf<Slot>();
    // The object comes from the type's own operations and has to go back through destroy, not
    // delete, since slots are pooled.
    auto* slot = static_cast<Slot*>(type->ops.instantiate());
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->type, "");
    EXPECT_EQ(slot->positionOffset, (kj::Vector2<float>{0.0f, 0.0f}));
    EXPECT_TRUE(slot->orientationOffset == kIdentity);
    type->ops.destroy(slot);
    // The pointer is compared as an address and not followed. The slot released last is the head
    // of the free list.
    EXPECT_EQ(Slot::freeListHead(), slot) << "the slot goes back to its pool";

    Slot parsed;
    parseText(parsed, "{ type = 'Flank' positionOffset = (2, -1) }");
    EXPECT_EQ(parsed.type, "Flank");
    EXPECT_EQ(parsed.positionOffset, (kj::Vector2<float>{2.0f, -1.0f}));
    // The text doesn't name this field, so parsing must leave the constructor's value alone.
    EXPECT_TRUE(parsed.orientationOffset == kIdentity);
}

// One value of each kind of field: strings, vectors, enums, optional positions, faction bits,
// pooled slots and the shared saved state.
SpawnEntityInfo filledDescription()
{
    SpawnEntityInfo info;
    info.entityId = 12;
    info.uniqueIdentifier = "Camp_Guard";
    info.templateName = "Guard";
    info.position = {10.0f, -4.0f, 2.5f};
    // 0.70710677 is both the sine and the cosine of 45 degrees, which makes this a quarter turn
    // about z.
    info.orientation = {0.0f, 0.0f, 0.70710677f, 0.70710677f};
    info.startImpulseTorqueCoordinateSpace = CoordinateSpace::World;
    info.chance = 50;
    info.isLoadingAllowed = false;
    info.decorationType = DecorationType::Landmark;
    info.snapMode = SpawnerSnapMode::Water;
    // Its logical counterpart is left unset, so one description covers an optional position in
    // both states.
    info.physicalOriginatorPosition.set(1.0f, 2.0f, 3.0f);
    info.logicalOriginatorFactions.set(3);
    // Bit 300 lies well beyond the first 64 bits, so an archive that kept just the low word would
    // lose it while bit 3 survived.
    info.logicalOriginatorFactions.set(300);
    info.formationSlots.emplace().type = "Left";
    // No slot is added after this one, so the reference can't be outdated by the array growing.
    SpawnEntityInfoFormationSlot& right = info.formationSlots.emplace();
    right.type = "Right";
    right.positionOffset = {1.5f, 0.0f};
    info.formationType = "Wedge";
    info.persistentData = kj::SharedPtr<PersistentEntityData>(new PersistentEntityData());
    return info;
}

TEST(SpawnEntityInfo, AFilledDescriptionRoundTripsThroughTheArchive)
{
    const SpawnEntityInfo info = filledDescription();
    SpawnEntityInfo back;
    kjtest::readValue(kjtest::writeValue(info), back);
    EXPECT_EQ(back.entityId, 12);
    EXPECT_EQ(back.uniqueIdentifier, "Camp_Guard");
    EXPECT_EQ(back.templateName, "Guard");
    EXPECT_EQ(back.position, info.position);
    EXPECT_TRUE(back.orientation == info.orientation);
    EXPECT_EQ(back.startImpulseTorqueCoordinateSpace, CoordinateSpace::World);
    EXPECT_EQ(back.chance, 50);
    EXPECT_FALSE(back.isLoadingAllowed);
    EXPECT_EQ(back.decorationType, DecorationType::Landmark);
    EXPECT_EQ(back.snapMode, SpawnerSnapMode::Water);
    ASSERT_TRUE(back.physicalOriginatorPosition.hasValue());
    EXPECT_EQ(back.physicalOriginatorPosition.value(), (kj::Vector3<float>{1.0f, 2.0f, 3.0f}));
    // An absent position must come back absent, not as a zero vector.
    EXPECT_FALSE(back.logicalOriginatorPosition.hasValue());
    EXPECT_TRUE(back.logicalOriginatorFactions == info.logicalOriginatorFactions);
    ASSERT_EQ(back.formationSlots.count(), 2);
    EXPECT_EQ(back.formationSlots[0].type, "Left");
    EXPECT_EQ(back.formationSlots[1].type, "Right");
    EXPECT_EQ(back.formationSlots[1].positionOffset, (kj::Vector2<float>{1.5f, 0.0f}));
    EXPECT_TRUE(back.formationSlots[1].orientationOffset == kIdentity);
    EXPECT_EQ(back.formationType, "Wedge");
    ASSERT_NE(back.persistentData.get(), nullptr);
    // Reading creates a new saved state. Sharing holds between copies in memory, as the next test
    // shows, but doesn't pass through an archive.
    EXPECT_NE(back.persistentData.get(), info.persistentData.get());
}

TEST(SpawnEntityInfo, ACopySharesTheSavedStateAndCopiesTheSlots)
{
    const SpawnEntityInfo info = filledDescription();
    const kj::RTTITypeClass* type = kj::typeOf<SpawnEntityInfo>();
    auto* copy = static_cast<SpawnEntityInfo*>(type->ops.instantiate());
    ASSERT_NE(copy, nullptr);
    // Copies over an object that is already constructed, so instantiate has to come first.
    type->ops.copy(copy, &info);
    // The same address: a change to the saved state through one description is seen through the
    // other.
    EXPECT_EQ(copy->persistentData.get(), info.persistentData.get());
    EXPECT_EQ(copy->templateName, "Guard");
    ASSERT_EQ(copy->formationSlots.count(), 2);
    // Slots are duplicated, unlike the saved state, so editing a slot of the copy leaves the
    // original's slot alone.
    EXPECT_NE(&copy->formationSlots[1], &info.formationSlots[1]);
    EXPECT_EQ(copy->formationSlots[1].type, "Right");
    // Drops the copy's share of the saved state. The original still holds its own, so the state
    // outlives this call.
    type->ops.destroy(copy);
}

} // namespace
