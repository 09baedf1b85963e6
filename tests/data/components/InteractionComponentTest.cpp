// The interaction component and its records: their fields in the archive in the fixed order with
// the ids the data model fixes, the interaction kind by name in text and by the id of its name in the
// archive, records read with fields missing, faction bits that a read leaves alone, and the lists
// a clone shares or copies. Every field set away from its default: EveryFieldRoundTripTest.cpp.
#include "data/components/InteractionComponent.h"

#include "support/ArchiveSupport.h"
#include "support/EntityTemplateSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using kjtest::Builder;
using kjtest::Bytes;
using kjtest::fieldIdsOf;
using kjtest::u32At;

namespace {

// The value bytes of one field record of a stored object; empty when absent.
Bytes recordValue(const Bytes& object, const char* name)
{
    // A stored object opens with two 32-bit words, the type id at byte 0 and the field count at
    // byte 4, so the first field record starts at byte 8.
    std::size_t at = 8;
    for (uint32_t i = 0; i < u32At(object, 4); ++i) {
        // A record is a 32-bit field id, a 32-bit size and then that many value bytes. The size
        // leaves out the 8 bytes of the record's own header, which is why the value starts at `at
        // + 8`.
        const uint32_t size = u32At(object, at + 4);
        if (u32At(object, at) == kj::crc32(name))
            return Bytes(object.begin() + std::ptrdiff_t(at + 8), object.begin() + std::ptrdiff_t(at + 8 + size));
        // Steps over header and value together: a 4-byte value in the record at 8 puts the next
        // record at 20.
        at += 8 + size;
    }
    // A field stored with a size of zero gives the same empty result as a missing one, so a caller
    // cannot tell the two apart from the bytes alone.
    return {};
}

// The order the component's fields are stored in, as the data model fixes it.
const char* const kFieldOrder[80] = {
    "isEnabled", "interactionId", "interactionText", "type", "unlockItems", "unlockText",
    "isUnlockableWithoutItems", "isDoor", "isAwareOfPlayer", "isAwareOfPlayerPrev", "isFarInteractable",
    "isTargetLocked", "isCloseUpCameraForced", "isInteractionAllowedWhenUnconscious", "isPlayerFocusAllowed",
    "isInteractionActionable", "talkAutomaticallyActions", "talkAutomaticallyFlags", "hasTalkedAutomatically",
    "forceTalkAutomaticallyToPlayer", "hasForceTalkedAutomaticallyToPlayer", "isRelicGuard",
    "relicGuardDialogueChoiceId", "relicGuardDisguiseItem", "guardedInteractions", "guardedAreaName",
    "guardedAreaDialogueChoiceId", "guardedAreaRequiredAnyEquippedItem", "activeFromAreaName", "replaceableItems",
    "filterPlayerItemsAllowed", "selectInventoryTab", "pairedContainerUniqueId", "setFlagsOnPlayerInteraction",
    "playerAction", "playerOffset", "playerOrientationOffset", "isPlayerRepositioned", "isAnimalPartygoer",
    "isAnimalPartygoerChosen", "hasAnimalPartygoerCorrectPhrase", "isArrestable", "teleportOnMapType",
    "closeUpCameraLocalDirection", "interactionCameraFov", "interactionCameraDofNearMaxCoc", "focusedEntity",
    "focusedEntityPrev", "focusedEntityChangeTimer", "focusedEntityChangeDelay", "maxInterest",
    "isMainTargetFocusOnlyEnabledWhenTalking", "NEAR_mainTargetFocusDurationRange",
    "NEAR_otherTargetFocusDurationRange", "NEAR_otherTargetFocusCountRange", "NEAR_otherTargetBoundingBoxScale",
    "NEAR_maxInterest", "NEAR_isLookingAtOtherInteractionTargets", "FAR_mainTargetFocusDurationRange",
    "FAR_otherTargetFocusDurationRange", "FAR_otherTargetFocusCountRange", "FAR_otherTargetHorizontalAngleRange",
    "FAR_otherTargetVerticalAngleRange", "FAR_maxInterest", "FAR_isLookingAtOtherInteractionTargets",
    "focusChangeTimer", "focusOtherTargetCount", "focusTrackEntity", "focusTrackBone", "focusTrackOffset",
    "isStareStraightAheadPending", "hasGreetedPlayer", "allowInteractionThroughEntities", "stealBoneName",
    "allowedTargetFactionBits", "allowedTargetFactions", "textSequence", "isTextSequencePlayerCollapseEnabled",
    "setFlagsAtTextSequenceEnd", "setTimeOfDayAtTextSequenceEnd",
};

// The records' fields in stored order: a record with every field set away from its default.
TEST(Interaction, TheRecordsStoreTheirFieldsInTheFixedOrder)
{
    // Only one field of each record is set here, yet the lists below expect all of them: a field
    // still at its default is written as well.
    TalkWithActionDesc talk;
    talk.action = "Bow";
    ReplaceableItem replaceable;
    replaceable.resultItem = "Bread";
    GuardedInteraction guard;
    guard.interactionId = "Shrine";
    struct Case {
        const char* name;
        Bytes object;
        std::vector<const char*> fields;
    } cases[] = {
        {"TalkWithActionDesc", kjtest::writeValue(talk), {"action", "dialogueChoiceId"}},
        {"ReplaceableItem", kjtest::writeValue(replaceable), {"requiredItem", "resultItem"}},
        {"GuardedInteraction", kjtest::writeValue(guard),
         {"interactionId", "dialogueChoiceId", "isRequiredToBeAwareOfPlayer", "isRepeating", "hasHappened"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The object's first word is the hash of its type name, so renaming one of these types
        // would change what the archive holds.
        EXPECT_EQ(u32At(c.object, 0), kj::crc32(c.name));
        std::vector<uint32_t> expected;
        for (const char* field : c.fields)
            expected.push_back(kj::crc32(field));
        // Comparing the whole vectors catches a swapped, an extra and a missing field alike, which
        // a search for each id would not.
        EXPECT_EQ(fieldIdsOf(c.object), expected);
    }
}

// Writes one component with fields of many kinds, checks the ids of the stored records against
// kFieldOrder, then reads the same bytes into a fresh component and compares the values. The first
// half fixes the layout, the second shows that the layout can be read.
TEST(Interaction, TheEightyFieldsAreStoredInTableOrderWithTheFixedIds)
{
    InteractionComponent source;
    source.interactionId = "CellarDoor";
    source.type = InteractionType::Unlock;
    source.unlockItems.append("CellarKey");
    source.unlockText = "Unlock the cellar";
    source.isDoor = true;
    source.guardedInteractions = kj::makeShared<kj::Array<GuardedInteraction>>();
    source.guardedInteractions->emplace().interactionId = "Shrine";
    source.replaceableItems.emplace().resultItem = "Bread";
    // A quarter turn about z, with the components in the order x, y, z, w: the sine and the cosine
    // of 45 degrees are both 0.7071068.
    source.playerOrientationOffset = {0.0f, 0.0f, 0.7071068f, 0.7071068f};
    source.NEAR_otherTargetFocusCountRange = {2, 5};
    source.focusTrackOffset.set(kj::Vector3<float>{0.0f, 0.0f, 1.6f});
    // The two bits lie far apart on purpose: 7 is in the first word of the set, while 300 is lost
    // if only the first 64 bits are stored.
    source.allowedTargetFactionBits.set(7);
    source.allowedTargetFactionBits.set(300);
    source.setTimeOfDayAtTextSequenceEnd = 6.5f;

    const Bytes object = kjtest::writeValue(source);
    EXPECT_EQ(u32At(object, 0), 0xc5e62166u);
    const std::vector<uint32_t> ids = fieldIdsOf(object);
    // This must stop the test when it fails, because the loop below indexes kFieldOrder with the
    // same counter and the table has just 80 entries.
    ASSERT_EQ(ids.size(), 80u) << "no fields of the component's bases";
    for (std::size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(ids[i], kj::crc32(kFieldOrder[i])) << "field " << i << ", " << kFieldOrder[i];
    // These ids are literals and do not go through kj::crc32. If the hash function itself changed,
    // both sides of the loop above would move together and still agree; these four lines would
    // not.
    EXPECT_EQ(ids[0], 0x363ee844u) << "isEnabled";
    EXPECT_EQ(ids[3], 0x8cde5729u) << "type";
    EXPECT_EQ(ids[5], 0x478e1929u) << "unlockText";
    EXPECT_EQ(ids[7], 0x2bd84121u) << "isDoor";

    // The target starts from its defaults, so each value below that differs from a default can
    // only have come from the bytes.
    InteractionComponent back;
    kjtest::readValue(object, back);
    EXPECT_EQ(back.interactionId, "CellarDoor");
    EXPECT_EQ(back.type, InteractionType::Unlock);
    ASSERT_EQ(back.unlockItems.count(), 1);
    EXPECT_EQ(back.unlockItems[0], "CellarKey");
    EXPECT_TRUE(back.isDoor);
    ASSERT_TRUE(back.guardedInteractions);
    // The read builds a list of its own. Sharing a list is what clone() does, as the last test of
    // these shows, and the archive carries contents, not pointers.
    EXPECT_NE(back.guardedInteractions.get(), source.guardedInteractions.get());
    ASSERT_EQ(back.guardedInteractions->count(), 1);
    EXPECT_EQ((*back.guardedInteractions)[0].interactionId, "Shrine");
    // The source never set this field of the emplaced record, so the true seen here is the
    // record's default, stored and read back.
    EXPECT_TRUE((*back.guardedInteractions)[0].isRepeating);
    ASSERT_EQ(back.replaceableItems.count(), 1);
    EXPECT_EQ(back.replaceableItems[0].resultItem, "Bread");
    EXPECT_EQ(back.playerOrientationOffset.z, 0.7071068f);
    EXPECT_EQ(back.NEAR_otherTargetFocusCountRange.y, 5);
    ASSERT_TRUE(back.focusTrackOffset.hasValue());
    EXPECT_EQ(back.focusTrackOffset.value().z, 1.6f);
    EXPECT_TRUE(back.allowedTargetFactionBits.test(300));
    EXPECT_TRUE(back.allowedTargetFactionBits.test(7));
    EXPECT_FALSE(back.allowedTargetFactionBits.test(8));
    // The source left this list null, and it comes back null, not as an empty list.
    EXPECT_FALSE(back.allowedTargetFactions);
    EXPECT_EQ(back.setTimeOfDayAtTextSequenceEnd, 6.5f);
    EXPECT_EQ(back.focusedEntity, -1);
}

TEST(Interaction, TheKindIsReadByNameAndStoredAsTheIdOfItsName)
{
    auto library = kjtest::loadText("Swap { InteractionComponent { type = ReplaceItems } }\n");
    const auto* read = kjtest::prototypeOf<InteractionComponent>(library->getTemplate("Swap"));
    ASSERT_NE(read, nullptr);
    // The number of the enumerator in memory. It is checked here so that the next step can show
    // that the archive holds something else.
    EXPECT_EQ(int32_t(read->type), 21);

    const Bytes object = kjtest::writeValue(*read);
    // The stored value is two words, the hash of the enum's type name and the id of the
    // enumerator's name. The number 21 is in neither, so the archive does not depend on the
    // enumerators' numeric values.
    EXPECT_EQ(recordValue(object, "type"), Builder().u32(kj::crc32("InteractionType")).u32(0xded3964e).bytes);
    InteractionComponent back;
    kjtest::readValue(object, back);
    EXPECT_EQ(back.type, InteractionType::ReplaceItems);
}

TEST(Interaction, RecordsReadWithFieldsMissingKeepTheirDefaults)
{
    const Bytes id = kjtest::writeValue(kj::String("Shrine"));
    GuardedInteraction guard;
    // Both flags are set against their defaults, which the fresh record further down shows to be
    // true and false. Left at their defaults, they could not tell "kept" from "reset".
    guard.isRepeating = false;
    guard.hasHappened = true;
    // An object built by hand: the type id, a count of 1 and a single field record. The other four
    // fields of the record are absent.
    kjtest::readValue(Builder().u32(kj::crc32("GuardedInteraction")).u32(1).field("interactionId", id).bytes, guard);
    EXPECT_EQ(guard.interactionId, "Shrine");
    EXPECT_TRUE(guard.isRequiredToBeAwareOfPlayer);
    EXPECT_FALSE(guard.isRepeating) << "a field the archive lacks keeps the object's value";
    EXPECT_TRUE(guard.hasHappened);

    // The same bytes read into an untouched record. The defaults seen here come from its
    // construction; the read adds nothing for absent fields.
    GuardedInteraction fresh;
    kjtest::readValue(Builder().u32(kj::crc32("GuardedInteraction")).u32(1).field("interactionId", id).bytes, fresh);
    EXPECT_TRUE(fresh.isRequiredToBeAwareOfPlayer);
    EXPECT_TRUE(fresh.isRepeating);
    EXPECT_FALSE(fresh.hasHappened);
}

// The bits come from the names when the entity is spawned, not from the read.
TEST(Interaction, AReadLeavesTheFactionBitsAsStored)
{
    // Only the names are set and no bit, so any bit found after the read would have been made by
    // the read itself.
    InteractionComponent source;
    source.allowedTargetFactions = kj::makeShared<kj::Array<kj::String>>();
    source.allowedTargetFactions->append("Wolves");
    InteractionComponent withoutBits;
    Bytes object = kjtest::writeValue(source);
    // Drop the record of allowedTargetFactionBits and count one field less.
    Builder rebuilt;
    // The count in the header has to match the records that follow it, so it falls from 80 to 79
    // as one record is dropped.
    rebuilt.u32(u32At(object, 0)).u32(u32At(object, 4) - 1);
    for (const kj::RTTIField& field : kj::typeOf<InteractionComponent>()->fields())
        if (std::strcmp(field.name, "allowedTargetFactionBits") != 0)
            rebuilt.field(field.name, recordValue(object, field.name));
    kjtest::readValue(rebuilt.bytes, withoutBits);
    // The names did arrive, which shows that the rebuilt object was read properly and that the
    // empty bits below are not just the result of a failed read.
    ASSERT_TRUE(withoutBits.allowedTargetFactions);
    EXPECT_EQ((*withoutBits.allowedTargetFactions)[0], "Wolves");
    EXPECT_FALSE(withoutBits.allowedTargetFactionBits.any());
}

TEST(Interaction, ACloneSharesTheGuardListsAndCopiesTheItemExchanges)
{
    InteractionComponent source;
    source.guardedInteractions = kj::makeShared<kj::Array<GuardedInteraction>>();
    source.guardedInteractions->emplace().interactionId = "Chest";
    source.guardedInteractions->emplace().interactionId = "Altar";
    source.talkAutomaticallyActions = kj::makeShared<kj::Array<TalkWithActionDesc>>();
    source.talkAutomaticallyActions->emplace().action = "Sneak";
    source.replaceableItems.emplace().requiredItem = "Flour";
    source.replaceableItems.emplace().requiredItem = "Fish";
    source.focusTrackOffset.set(kj::Vector3<float>{1.0f, 2.0f, 3.0f});
    source.allowedTargetFactionBits.set(12);
    source.hasTalkedAutomatically.append(true);

    // The clone comes back as a pointer to the base class, so the cast below relies on clone()
    // making an object of the source's own type. `clone` is a reference into `copy` and must not
    // be used after the reset at the end.
    kj::AutoPtr<kj::ComponentBase> copy = source.clone();
    auto& clone = static_cast<InteractionComponent&>(*copy);
    EXPECT_EQ(clone.guardedInteractions.get(), source.guardedInteractions.get());
    // One reference is held by the source and one by the clone; a deep copy would leave this at 1.
    EXPECT_EQ(source.guardedInteractions.useCount(), 2);
    EXPECT_EQ(clone.talkAutomaticallyActions.get(), source.talkAutomaticallyActions.get());
    ASSERT_EQ(clone.replaceableItems.count(), 2);
    // Different addresses show that the exchanges are separate storage, and the next line shows
    // that their contents came along in order.
    EXPECT_NE(&clone.replaceableItems[0], &source.replaceableItems[0]);
    EXPECT_EQ(clone.replaceableItems[1].requiredItem, "Fish");
    ASSERT_TRUE(clone.focusTrackOffset.hasValue());
    EXPECT_EQ(clone.focusTrackOffset.value().y, 2.0f);
    EXPECT_TRUE(clone.allowedTargetFactionBits.test(12));
    ASSERT_EQ(clone.hasTalkedAutomatically.count(), 1);

    // A change through the clone's shared list shows in the source; its own exchanges do not.
    (*clone.guardedInteractions)[1].hasHappened = true;
    // The source still has to read "Flour" after this, whereas the flag set through the shared
    // guard list must show up there.
    clone.replaceableItems[0].requiredItem = "Salt";
    EXPECT_TRUE((*source.guardedInteractions)[1].hasHappened);
    EXPECT_EQ(source.replaceableItems[0].requiredItem, "Flour");
    // Destroying the clone gives back its reference to the shared list, so the count falls from 2
    // to 1 and the source keeps its list.
    copy.reset();
    EXPECT_EQ(source.guardedInteractions.useCount(), 1);
}

} // namespace
