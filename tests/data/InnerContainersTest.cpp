// The containers nested inside the game's records (arrays of guards, actions and spawn
// descriptions, the clip arrays of animation sets, the collision-shape and nested string hashes,
// sound handles, enum and word arrays): their type objects, binary forms, growth and copies.
#include "data/AnimationInfo.h"
#include "data/CollisionShapeInfo.h"
#include "data/SpawnEntityInfo.h"
#include "data/TextSequence.h"
#include "data/components/CharacterComponents.h"
#include "data/components/InteractionComponent.h"
#include "engine/physics/CollisionFilter.h"
#include "engine/reflection/ReflectionContainers.h"
#include "engine/reflection/Resource.h"
#include "engine/sound/Sound.h"

#include "support/ArchiveSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using kjtest::Builder;
using kjtest::Bytes;

// The tests build archive bytes by hand with Builder or get them from kjtest::writeValue, pass
// them through kjtest::readValue and check the container that results. Others act on a container
// directly, or through the ops and attributes of its type object. Hand-built bytes pin the
// archived form itself, while a round trip only shows that writer and reader agree. An array's
// form is the id below, a tagged i32 count and then the elements, with record and enum elements
// carrying their own type ids.
const uint32_t kArrayId = 0x60CDC1B3;

TEST(InnerContainers, EachInstantiationHasItsOwnTypeObjectUnderTheKindsNameAndNoneIsRegistered)
{
    const kj::RTTIType* guards = kj::typeOf<kj::Array<GuardedInteraction>>();
    const kj::RTTIType* numbers = kj::typeOf<kj::Array<int>>();
    EXPECT_NE(guards, numbers);
    const kj::RTTIType* arrays[] = {guards, numbers, kj::typeOf<kj::Array<AnimationInfo>>(),
                                    kj::typeOf<kj::Array<kj::CollisionFilter>>(), kj::typeOf<kj::Array<unsigned>>()};
    // All five share one name and one id, so only the address of the type object tells them apart.
    // A lookup by that id must therefore not return one of them, as it could not know which was
    // meant.
    for (const kj::RTTIType* type : arrays) {
        EXPECT_STREQ(type->name, "Array");
        EXPECT_EQ(type->id, kArrayId);
        EXPECT_NE(kj::findTypeByCrc(kArrayId), type);
    }
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's argument in two.
    EXPECT_STREQ((kj::typeOf<kj::Hash<kj::String, kj::Hash<kj::String, kj::String>>>()->name), "Hash");
    EXPECT_STREQ(kj::typeOf<kj::Handle<Sound>>()->name, "Handle");
}

TEST(InnerContainers, RecordElementsReadWithoutTheirFieldsKeepTheirDefaults)
{
    // Two guards, the first naming only its interaction, the second nothing.
    const Bytes id = kjtest::writeValue(kj::String("Shrine"));
    // A record is its type id, a field count and then that many fields. The count of 0 ends the
    // second guard at once.
    Builder stream;
    stream.u32(kArrayId).tagged("i32", 2);
    stream.u32(kj::crc32("GuardedInteraction")).u32(1).field("interactionId", id);
    stream.u32(kj::crc32("GuardedInteraction")).u32(0);
    kj::Array<GuardedInteraction> guards;
    kjtest::readValue(stream.bytes, guards);
    ASSERT_EQ(guards.count(), 2);
    EXPECT_EQ(guards[0].interactionId, "Shrine");
    // Both guards are checked, since the first must also keep the defaults of the fields it did
    // not name. Two of the flags default to true, so memory that was merely zeroed would fail
    // here.
    for (const GuardedInteraction& guard : guards) {
        EXPECT_EQ(guard.dialogueChoiceId, "");
        EXPECT_TRUE(guard.isRequiredToBeAwareOfPlayer);
        EXPECT_TRUE(guard.isRepeating);
        EXPECT_FALSE(guard.hasHappened);
    }
    EXPECT_EQ(guards[1].interactionId, "");

    kj::Array<SpawnMultiEntityInfo> spawns;
    auto* attribute = kj::typeOf<kj::Array<SpawnMultiEntityInfo>>()->findAttrib<kj::RTTIAttribValueContainer>();
    // appendDefault takes the array as an untyped pointer and returns the new element the same
    // way, so the cast has to name this array's own element type. A spawnCount of 1 shows that the
    // element was constructed and not just zero-filled.
    EXPECT_EQ(static_cast<SpawnMultiEntityInfo*>(attribute->appendDefault(&spawns))->spawnCount, 1);
}

TEST(InnerContainers, WordAndEnumArraysHaveTheirTaggedForms)
{
    kj::Array<unsigned> words;
    // Each word carries its own u32 tag. The largest value and zero mark the two ends of the
    // unsigned range.
    kjtest::readValue(Builder().u32(kArrayId).tagged("i32", 3).tagged("u32", 7).tagged("u32", 0xFFFFFFFF).tagged("u32", 0).bytes,
                      words);
    ASSERT_EQ(words.count(), 3);
    EXPECT_EQ(words[0], 7u);
    EXPECT_EQ(words[1], 0xFFFFFFFFu);
    EXPECT_EQ(words[2], 0u);

    kj::Array<kj::CollisionFilter> groups;
    groups.append(kj::CollisionFilter::Characters);
    groups.append(kj::CollisionFilter::Objects);
    // An enum value is archived as the enum's type id followed by the crc32 of the value's name.
    // Renaming a value therefore changes the bytes, while its number does not appear in them.
    const uint32_t enumId = kj::typeOf<kj::CollisionFilter>()->id;
    const Bytes expected = Builder()
                               .u32(kArrayId)
                               .tagged("i32", 2)
                               .u32(enumId)
                               .u32(kj::crc32("Characters"))
                               .u32(enumId)
                               .u32(kj::crc32("Objects"))
                               .bytes;
    EXPECT_EQ(kjtest::writeValue(groups), expected);
    kj::Array<kj::CollisionFilter> back;
    kjtest::readValue(expected, back);
    EXPECT_EQ(back, groups);

    // An element under another type's id has no size to skip it by: the read stops with the
    // error rather than taking the value word for the next element.
    kj::Array<kj::CollisionFilter> mixed;
    // The first element carries the i32 id with enumId as its value word. A reader that skipped
    // only the wrong id would then accept enumId and "Objects" as a well-formed element.
    const Bytes wrong =
        Builder().u32(kArrayId).tagged("i32", 2).u32(kj::crc32("i32")).u32(enumId).u32(kj::crc32("Objects")).bytes;
    EXPECT_EQ(kjtest::messageOf([&] { kjtest::readValue(wrong, mixed); }),
              "invalid type 0x84fb1d0d, expecting enum CollisionFilter");
}

TEST(InnerContainers, AClipArrayGrowsByMovingItsClipsListsAndAll)
{
    kj::Array<AnimationInfo> clips;
    // Room for exactly four clips means the filling loop never reallocates, and the fifth emplace
    // further down must.
    clips.reserve(4);
    for (int i = 0; i < 4; ++i) {
        AnimationInfo& clip = clips.emplace();
        clip.blendOutFrameCount = i;
        clip.fps = 24 + i;
        // Each clip gets a long name of its own letter, so a clip that ended up in the wrong place
        // could be told from its neighbours.
        clip.startBones.append(kj::String(std::string(130, char('a' + i)).c_str()));
        clip.events.emplace().name = "Step";
    }
    // These addresses have to be taken before the growth. They point into storage owned by the
    // clip's lists, not at the clip itself, so they stay the same if the lists are moved and
    // change if they are copied.
    const char* boneText = clips[2].startBones[0].cStr();
    const AnimationEvent* event = &clips[2].events[0];
    ASSERT_EQ(clips.capacity(), 4);
    clips.emplace();
    EXPECT_EQ(clips.capacity(), 8);
    EXPECT_EQ(clips[2].startBones[0].cStr(), boneText) << "the long bone name changed hands, not copied";
    EXPECT_EQ(&clips[2].events[0], event);
    for (int i = 0; i < 4; ++i) {
        // Clip 0 holds a count that is set to 0, which must not be mistaken for an unset one.
        // additiveReferenceFrame was never assigned and must stay empty through the move.
        ASSERT_TRUE(clips[i].blendOutFrameCount.hasValue());
        EXPECT_EQ(clips[i].blendOutFrameCount.value(), i);
        EXPECT_FALSE(clips[i].additiveReferenceFrame.hasValue());
        EXPECT_EQ(clips[i].fps, 24 + i);
    }

    // A move leaves the source without optional values or lists.
    AnimationInfo moved(std::move(clips[0]));
    // The emptied clip is still element 0 and is destroyed with the array, so the move has to
    // leave it valid.
    EXPECT_FALSE(clips[0].blendOutFrameCount.hasValue());
    EXPECT_EQ(clips[0].startBones.count(), 0);
    EXPECT_EQ(moved.startBones.count(), 1);

    // A fresh clip has the record's defaults.
    const AnimationInfo& fresh = clips[4];
    // This is the clip whose emplace caused the growth, so its values also show that it was
    // properly constructed in the new storage.
    EXPECT_EQ(fresh.blendInFrameCount, 5);
    EXPECT_EQ(fresh.interruptionBlendFrameCount, 5);
    EXPECT_EQ(fresh.startBoneBlendFrameCount, 5);
    EXPECT_EQ(fresh.fps, 30);
    EXPECT_FALSE(fresh.looping);
}

TEST(InnerContainers, AnimationSetsRoundTripThroughTheArchive)
{
    kj::Hash<kj::String, kj::Array<AnimationInfo>> set;
    // insert returns the address of the stored array, so the clip is filled in place inside the
    // hash.
    kj::Array<AnimationInfo>* walk = set.insert("Walk");
    AnimationInfo& clip = walk->emplace();
    clip.additiveReferenceFrame = 3;
    clip.intervalRange = {0.5f, 2.0f};
    clip.looping = true;
    clip.events.emplace().frame = 12.5;
    clip.startBones.append(kj::String("Hips"));
    kj::Hash<kj::String, kj::Array<AnimationInfo>> back;
    kjtest::readValue(kjtest::writeValue(set), back);
    const kj::Array<AnimationInfo>* read = back.find("Walk");
    // A missing key would make the pointer null, so the test must stop here before the lines below
    // follow it.
    ASSERT_TRUE(read);
    ASSERT_EQ(read->count(), 1);
    EXPECT_EQ((*read)[0].additiveReferenceFrame.value(), 3);
    EXPECT_EQ((*read)[0].intervalRange.y, 2.0f);
    EXPECT_TRUE((*read)[0].looping);
    EXPECT_EQ((*read)[0].events[0].frame, 12.5);
    EXPECT_EQ((*read)[0].startBones[0], "Hips");
}

// A clip is archived with its fields in the order of its record; a reader matches fields by id,
// so an archive written in the earlier order (the optional counts first, the loop count before
// the flags) reads back the same.
TEST(InnerContainers, AClipIsArchivedInItsRecordsOrderAndReadInTheEarlierOne)
{
    // Both lists hold the same 17 names. Between them intervalRange moves from third place to
    // first, and loopCount from tenth to twelfth.
    const std::vector<std::string> order = {
        "intervalRange", "blendOutFrameCount", "additiveReferenceFrame", "blendInFrameCount",
        "interruptionBlendFrameCount", "startBoneBlendFrameCount", "startFrame", "endFrame", "fps", "additive",
        "looping", "loopCount", "pingPong", "continuous", "advanceTimerManually", "events", "startBones"};
    const std::vector<std::string> earlier = {
        "blendOutFrameCount", "additiveReferenceFrame", "intervalRange", "blendInFrameCount",
        "interruptionBlendFrameCount", "startBoneBlendFrameCount", "startFrame", "endFrame", "fps", "loopCount",
        "additive", "looping", "pingPong", "continuous", "advanceTimerManually", "events", "startBones"};
    AnimationInfo clip;
    clip.intervalRange = {0.5f, 2.0f};
    clip.blendOutFrameCount = 7;
    clip.startFrame = 10;
    clip.endFrame = 40;
    clip.fps = 24;
    clip.looping = true;
    clip.loopCount = 3;
    clip.pingPong = true;
    clip.startBones.append(kj::String("Spine"));
    const kjtest::Bytes bytes = kjtest::writeValue(clip);
    std::vector<uint32_t> ids;
    for (const std::string& name : order)
        ids.push_back(kj::crc32(name.c_str()));
    // additiveReferenceFrame was not set on this clip, yet its id is expected: an unset optional
    // still takes its place in the archive.
    EXPECT_EQ(kjtest::fieldIdsOf(bytes), ids);

    // The same fields reassembled in the earlier order.
    std::map<uint32_t, kjtest::Bytes> fields;
    // The first 8 bytes are the record's type id and field count. Each field is then an id, a
    // payload size and the payload, so one with 8 payload bytes takes 16 and the field after it
    // starts 16 further on.
    for (std::size_t at = 8; at < bytes.size();) {
        const std::size_t size = 8 + kjtest::u32At(bytes, at + 4);
        fields[kjtest::u32At(bytes, at)] = kjtest::Bytes(bytes.begin() + std::ptrdiff_t(at),
                                                         bytes.begin() + std::ptrdiff_t(at + size));
        at += size;
    }
    // The header can be reused as it is, because reordering changes neither the type nor the
    // number of fields.
    kjtest::Bytes old(bytes.begin(), bytes.begin() + 8);
    for (const std::string& name : earlier) {
        const kjtest::Bytes& field = fields.at(kj::crc32(name.c_str()));
        old.insert(old.end(), field.begin(), field.end());
    }
    // Equal lengths show that no field was lost on the way. Two fields with one id would have
    // collapsed into a single map entry and made this shorter.
    ASSERT_EQ(old.size(), bytes.size());
    // A reader that went by position would hand the loopCount bytes, tenth in this order, to
    // additive. The checks on loopCount, looping and additive would show that.
    AnimationInfo back;
    kjtest::readValue(old, back);
    EXPECT_EQ(back.intervalRange.x, 0.5f);
    EXPECT_EQ(back.blendOutFrameCount.value(), 7);
    EXPECT_FALSE(back.additiveReferenceFrame.hasValue());
    EXPECT_EQ(back.startFrame, 10);
    EXPECT_EQ(back.endFrame, 40);
    EXPECT_EQ(back.fps, 24);
    EXPECT_TRUE(back.looping);
    EXPECT_EQ(back.loopCount, 3);
    EXPECT_TRUE(back.pingPong);
    EXPECT_FALSE(back.additive);
    ASSERT_EQ(back.startBones.count(), 1);
    EXPECT_EQ(back.startBones[0], "Spine");
}

TEST(InnerContainers, CopiesOfRecordArraysAndHashesGetTheRoomTheyNeed)
{
    kj::Array<TakeDamageAction> actions;
    for (int i = 0; i < 3; ++i)
        actions.emplace().action = "Flinch";
    kj::Array<TakeDamageAction> target;
    for (int i = 0; i < 10; ++i)
        target.emplace();
    // The destination comes first. Its old room for ten must be given up, since the capacity is
    // expected to be exactly 3 afterwards.
    kj::typeOf<kj::Array<TakeDamageAction>>()->ops.copy(&target, &actions);
    EXPECT_EQ(target.count(), 3);
    EXPECT_EQ(target.capacity(), 3);
    EXPECT_EQ(target[2].action, "Flinch");

    kj::Hash<kj::String, CollisionShapeInfo> shapes;
    for (const char* name : {"Head", "Body", "Tail", "Paw", "Ear"})
        shapes.insert(name)->radius = 0.25f;
    kj::Hash<kj::String, CollisionShapeInfo> copy;
    kj::typeOf<kj::Hash<kj::String, CollisionShapeInfo>>()->ops.copy(&copy, &shapes);
    // Five entries are expected to get a table of 8. The empty hash below must copy to a capacity
    // of 0, so copying nothing reserves nothing.
    EXPECT_EQ(copy.capacity(), 8);
    EXPECT_EQ(copy.find("Ear")->radius, 0.25f);
    kj::Hash<kj::String, CollisionShapeInfo> empty;
    kj::Hash<kj::String, CollisionShapeInfo> none;
    kj::typeOf<kj::Hash<kj::String, CollisionShapeInfo>>()->ops.copy(&none, &empty);
    EXPECT_EQ(none.capacity(), 0);
}

TEST(InnerContainers, ACopiedGuardOwnsItsLongTexts)
{
    GuardedInteraction source;
    // The std::string is a temporary that dies at the end of this statement, so its pointer is
    // good only for the assignment itself.
    source.interactionId = std::string(130, 'g').c_str();
    source.hasHappened = true;
    GuardedInteraction copy(source);
    // Different addresses show separate storage, and the write to the copy below confirms that it
    // cannot reach the source.
    EXPECT_NE(copy.interactionId.cStr(), source.interactionId.cStr());
    copy.interactionId = "Other";
    EXPECT_EQ(source.interactionId, std::string(130, 'g').c_str());
    EXPECT_TRUE(copy.hasHappened);

    kj::Array<TextSequence> sequences;
    // The text lies two arrays deep. A copy that shared the inner array would let the change below
    // show up in the original.
    sequences.emplace().textSequence.emplace().text = "The ferry waits.";
    kj::Array<TextSequence> sequencesCopy(sequences);
    sequencesCopy[0].textSequence[0].text = "Changed";
    EXPECT_EQ(sequences[0].textSequence[0].text, "The ferry waits.");
}

TEST(InnerContainers, ASoundHandleNamesALoadedSoundOrFails)
{
    // A handle is archived by name alone, so the sounds must be registered before a handle to them
    // is looked up or read.
    kj::registerResource("Inner bell", kj::makeShared<Sound>());
    kj::registerResource("Gong", kj::makeShared<Sound>());
    kj::Handle<Sound> handle;
    kjtest::readValue(kjtest::writeValue(findSoundHandle("Inner bell")), handle);
    ASSERT_TRUE(handle.hasValue());
    EXPECT_EQ(handle.getName(), "Inner bell");

    // An empty name leaves the handle as it was.
    kjtest::readValue(kjtest::writeValue(kj::Handle<Sound>()), handle);
    EXPECT_EQ(handle.getName(), "Inner bell");

    // The same stream form with a name no loaded sound carries.
    const Bytes unknown = Builder().u32(kj::crc32("Handle")).raw(kjtest::writeValue(kj::String("Nowhere"))).bytes;
    // Writing a known name gives exactly this form, so the failure below comes from the name and
    // not from malformed bytes.
    EXPECT_EQ(kjtest::writeValue(findSoundHandle("Gong")),
              Builder().u32(kj::crc32("Handle")).raw(kjtest::writeValue(kj::String("Gong"))).bytes);
    EXPECT_EQ(kjtest::messageOf([&] { kjtest::readValue(unknown, handle); }),
              "Resource \"Nowhere\" (of type Sound) not found");
    // The failed lookup must leave the handle untouched, still naming the sound from the first
    // read.
    EXPECT_EQ(handle.getName(), "Inner bell");
}

} // namespace
