// The progression, portal, transition and world-effect components and their records in the
// archive (their own fields only, in table order, with the ids the data model quotes), the
// unstored members that a read leaves alone and a copy carries (the pending change of world of a
// transition, the exit portal's entrance position and entered request, the level-up counter),
// and the record arrays a clone copies. Every field set away from its default:
// EveryFieldRoundTripTest.cpp.
#include "data/components/HudComponents.h"
#include "data/components/InteractionComponent.h"
#include "data/components/PortalComponents.h"

#include "support/ArchiveSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

using kjtest::Builder;
using kjtest::Bytes;
using kjtest::fieldIdsOf;
using kjtest::u32At;

namespace {

// Writes one object through its type's field table and returns the bytes. The object comes as a
// void pointer, so the caller must pass the type that really belongs to it. The stream is flushed
// before its array is read, and the bytes are copied out because the stream ends with this
// function.
Bytes store(const kj::RTTITypeClass* type, const void* object)
{
    kj::MemoryOutStream out;
    kj::BinaryOutArchiver writer(out);
    writer.writeObject(type, object);
    out.flush();
    return Bytes(out.getArray().begin(), out.getArray().end());
}

// Reads into an object that already exists and does not reset it first, so whatever the archive
// does not mention keeps its value; several tests below rely on that. The position check shows
// that the reader used up exactly the bytes given, with none left over.
void load(const Bytes& bytes, const kj::RTTITypeClass* type, void* object)
{
    kj::MemoryInStream in(bytes.data(), int32_t(bytes.size()));
    kj::BinaryInArchiver reader(in);
    reader.readObject(type, object);
    EXPECT_EQ(in.getPosition(), int64_t(bytes.size()));
}

// Three sources are compared: the ids in the archive, the type's field table and the ids quoted
// here. The first two would change together if a field's id changed and would still agree, so the
// quoted constants are what pins the ids of stored data.
TEST(WorldEffects, EachTypeStoresItsOwnFieldsInTableOrderUnderTheQuotedIds)
{
    // The count covers the type's own fields, without those of its bases. The quoted ids may cover
    // some of the fields or none.
    struct Case {
        const kj::RTTITypeClass* type;
        int32_t fieldCount;
        std::map<std::string, uint32_t> quotedIds;
    };
    // A type with no fields, such as EntrancePortalComponent, still earns its row: its archive
    // must then hold no field ids at all, so anything written by a base would show.
    const Case cases[] = {
        {kj::typeOf<LevelUpComponent>(), 10, {{"level", 0x9aeacc13}, {"experience", 0x0590c103}}},
        {kj::typeOf<ExperienceComponent>(), 3, {}},
        {kj::typeOf<TalkWithActionDesc>(), 2, {}},
        {kj::typeOf<ReplaceableItem>(), 2, {}},
        {kj::typeOf<GuardedInteraction>(), 5, {}},
        {kj::typeOf<InteractionComponent>(), 80,
         {{"isEnabled", 0x363ee844}, {"type", 0x8cde5729}, {"unlockText", 0x478e1929}, {"isDoor", 0x2bd84121}}},
        {kj::typeOf<ExitPortalComponent>(), 12,
         {{"openSounds", 0x370acf5d},
          {"world", 0x3a771143},
          {"entrance", 0x87da6189},
          {"enterFlags", 0xfb7d3435},
          {"isOpen", 0x054d96a8}}},
        {kj::typeOf<EntrancePortalComponent>(), 0, {}},
        {kj::typeOf<WaterComponent>(), 1, {{"waterLevel", 0x96702798}}},
        {kj::typeOf<ScreenTransitionComponent>(), 17, {{"enter", 0xb970c06e}}},
        {kj::typeOf<FocusBoneComponent>(), 2, {{"bone", 0x3546bf77}, {"boneIndex", 0x997719d2}}},
        {kj::typeOf<SleepComponent>(), 9, {{"sleepUntil", 0x86cd199b}}},
        {kj::typeOf<GrowthComponent>(), 7, {{"duration", 0x865f80c0}}},
        {kj::typeOf<CinematicCamera>(), 10, {}},
        {kj::typeOf<CinematicCameraComponent>(), 2, {}},
        {kj::typeOf<TimeAndWeatherChanger>(), 14, {}},
        {kj::typeOf<TimeAndWeatherChangerComponent>(), 1, {}},
        {kj::typeOf<TeleportComponent>(), 7, {}},
    };
    for (const Case& c : cases) {
        // Adds the type's name to every failure inside this pass of the loop, as the checks are
        // the same for all rows.
        SCOPED_TRACE(c.type->name);
        void* fresh = c.type->ops.instantiate();
        const std::vector<uint32_t> ids = fieldIdsOf(store(c.type, fresh));
        const kj::RTTIFieldList& fields = c.type->fields();
        ASSERT_EQ(fields.count(), c.fieldCount);
        // This has to stop the test, because the loop below indexes the archive's ids with
        // positions from the field table. If the fields of a base were written too, there would be
        // more ids than the row's count.
        ASSERT_EQ(ids.size(), std::size_t(c.fieldCount)) << "no fields of the bases";
        // A quoted name that is not in the table would never be looked up and so never fail by
        // itself. Counting the matches catches it: LevelUpComponent quotes two ids, so two must
        // have been met by the end of the loop.
        std::size_t quoted = 0;
        for (int32_t i = 0; i < fields.count(); ++i) {
            // Compared position by position, so the same fields in another order fail as well.
            EXPECT_EQ(ids[std::size_t(i)], fields[i].nameCrc) << fields[i].name;
            auto id = c.quotedIds.find(fields[i].name);
            if (id != c.quotedIds.end()) {
                EXPECT_EQ(fields[i].nameCrc, id->second) << fields[i].name;
                ++quoted;
            }
        }
        EXPECT_EQ(quoted, c.quotedIds.size()) << "every quoted field is in the table";
        // The object was made by the type's instantiate operation and is held by a raw pointer, so
        // it has to be given back through the matching destroy.
        c.type->ops.destroy(fresh);
    }
}

// Fills some members and leaves others empty on purpose: position, flagsToRemove and two of the
// originator's optionals stay unset. A copy can then be checked for keeping what was set and for
// inventing nothing. The checks in expectCellarRequest mirror these values, so the two functions
// have to change together.
WorldChangeRequest cellarRequest()
{
    WorldChangeRequest request;
    request.world.identifier = "Cellar";
    request.world.filename = "Interiors/Cellar";
    request.entrance = "Stairs";
    request.orientation.set(kj::Quaternion{0.0f, 0.0f, 1.0f, 0.0f});
    request.entrancePosition.set(kj::Vector3<float>{4.0f, 5.0f, 6.0f});
    request.compoundWorldDescs.emplace().worldName = "Crypt";
    request.compoundWorldDescs[0].count = 3;
    request.flagsToSet.append("Went Below");
    request.originatorWorldId.identifier = "World";
    // Long enough to live in a heap block of its own.
    request.originatorLandmarkId = std::string(150, 'm').c_str();
    request.originatorPlayerPosition.set(kj::Vector3<float>{-1.0f, -2.0f, -3.0f});
    return request;
}

// A failed ASSERT in here leaves only this helper, not the test that called it, so the caller
// carries on with its own checks.
void expectCellarRequest(const WorldChangeRequest& request)
{
    EXPECT_EQ(request.world.identifier, "Cellar");
    EXPECT_EQ(request.world.filename, "Interiors/Cellar");
    EXPECT_EQ(request.entrance, "Stairs");
    EXPECT_FALSE(request.position.hasValue());
    ASSERT_TRUE(request.orientation.hasValue());
    EXPECT_EQ(request.orientation.value().z, 1.0f);
    ASSERT_TRUE(request.entrancePosition.hasValue());
    EXPECT_EQ(request.entrancePosition.value().y, 5.0f);
    ASSERT_EQ(request.compoundWorldDescs.count(), 1);
    EXPECT_EQ(request.compoundWorldDescs[0].worldName, "Crypt");
    EXPECT_EQ(request.compoundWorldDescs[0].count, 3);
    ASSERT_EQ(request.flagsToSet.count(), 1);
    EXPECT_EQ(request.flagsToSet[0], "Went Below");
    EXPECT_EQ(request.flagsToRemove.count(), 0);
    EXPECT_EQ(request.originatorWorldId.identifier, "World");
    EXPECT_EQ(request.originatorLandmarkId.length(), 150);
    ASSERT_TRUE(request.originatorPlayerPosition.hasValue());
    EXPECT_EQ(request.originatorPlayerPosition.value().z, -3.0f);
    EXPECT_FALSE(request.originatorPlayerOrientation.hasValue());
    EXPECT_FALSE(request.originatorEntrancePosition.hasValue());
}

// Covers both directions. An archive without a request is read over a component that has one, and
// the request stays. A component with a request is then written and read into a fresh one, and no
// request arrives.
TEST(ScreenTransition, APendingChangeOfWorldSurvivesARead)
{
    const kj::RTTITypeClass* type = kj::typeOf<ScreenTransitionComponent>();
    ScreenTransitionComponent stored;
    // These two values show that the read really took place; without them, a read that did nothing
    // would also leave the request in place.
    stored.masterIntensity = 0.5f;
    stored.fullyTransitionedFrameCount = 2;
    const Bytes object = store(type, &stored);

    auto* fading = static_cast<ScreenTransitionComponent*>(type->ops.instantiate());
    EXPECT_FALSE(fading->worldChangeRequest.hasValue());
    fading->worldChangeRequest.set(cellarRequest());
    load(object, type, fading);
    EXPECT_EQ(fading->masterIntensity, 0.5f);
    EXPECT_EQ(fading->fullyTransitionedFrameCount, 2);
    ASSERT_TRUE(fading->worldChangeRequest.hasValue()) << "the archive holds no request";
    expectCellarRequest(fading->worldChangeRequest.value());

    auto* fresh = static_cast<ScreenTransitionComponent*>(type->ops.instantiate());
    // The bytes are a temporary that lives until the end of this whole statement, so they outlast
    // the read.
    load(store(type, fading), type, fresh);
    EXPECT_FALSE(fresh->worldChangeRequest.hasValue()) << "nor does the component's own writing store one";
    type->ops.destroy(fresh);
    type->ops.destroy(fading);
}

// The two ways of duplicating differ in one point: a clone starts with m_initialized false, while
// the copy operation carries the flag over. Both give the target a request of its own.
TEST(ScreenTransition, ACloneAndACopyHoldAnEqualSeparateRequest)
{
    ScreenTransitionComponent source;
    source.m_initialized = true;
    source.worldChangeRequest.set(cellarRequest());
    const WorldChangeRequest& pending = source.worldChangeRequest.value();

    kj::AutoPtr<kj::ComponentBase> copy = source.clone();
    // The reference points into the object that copy owns, so neither it nor cloned may be used
    // after the reset below.
    auto& clone = static_cast<ScreenTransitionComponent&>(*copy);
    EXPECT_FALSE(clone.m_initialized);
    ASSERT_TRUE(clone.worldChangeRequest.hasValue());
    const WorldChangeRequest& cloned = clone.worldChangeRequest.value();
    expectCellarRequest(cloned);
    // Both are character pointers, so this compares addresses and not text. The 150 characters
    // were chosen to need a heap block, and two different addresses mean that each string has its
    // own.
    EXPECT_NE(cloned.originatorLandmarkId.cStr(), pending.originatorLandmarkId.cStr());
    EXPECT_NE(&cloned.compoundWorldDescs[0], &pending.compoundWorldDescs[0]);
    EXPECT_NE(&cloned.flagsToSet[0], &pending.flagsToSet[0]);
    // The clone is destroyed before the source is checked again, so a block shared by the two
    // would be gone or damaged by the time the source is read.
    copy.reset();
    expectCellarRequest(source.worldChangeRequest.value());

    // The copy operation assigns the request and the flag, and clears a request the source lacks.
    const kj::RTTITypeClass* type = kj::typeOf<ScreenTransitionComponent>();
    auto* assigned = static_cast<ScreenTransitionComponent*>(type->ops.instantiate());
    type->ops.copy(assigned, &source);
    EXPECT_TRUE(assigned->m_initialized);
    ASSERT_TRUE(assigned->worldChangeRequest.hasValue());
    expectCellarRequest(assigned->worldChangeRequest.value());
    // Source and target are the same object here. A copy that cleared its target before reading
    // the source would lose the request.
    type->ops.copy(assigned, assigned);
    ASSERT_TRUE(assigned->worldChangeRequest.hasValue()) << "a copy onto itself changes nothing";
    expectCellarRequest(assigned->worldChangeRequest.value());
    const ScreenTransitionComponent none;
    type->ops.copy(assigned, &none);
    EXPECT_FALSE(assigned->worldChangeRequest.hasValue());
    type->ops.destroy(assigned);
    expectCellarRequest(source.worldChangeRequest.value());
}

// Unlike the screen transition, the portal holds its request through a shared pointer, so a clone
// points at the same request where the transition's clone has one of its own.
TEST(ExitPortal, TheEntrancePositionAndTheEnteredRequestAreCopiedNotStored)
{
    const kj::RTTITypeClass* type = kj::typeOf<ExitPortalComponent>();
    ExitPortalComponent portal;
    EXPECT_FALSE(portal.entrancePosition.hasValue());
    EXPECT_FALSE(portal.enteredRequest);
    EXPECT_FALSE(portal.enterRadius.hasValue());
    portal.world.identifier = "Cellar";
    portal.entrance = "Stairs";
    portal.entrancePosition.set(kj::Vector3<float>{7.0f, 8.0f, 9.0f});
    portal.enteredRequest = kj::makeShared<WorldChangeRequest>(cellarRequest());

    kj::AutoPtr<kj::ComponentBase> copy = portal.clone();
    const auto& clone = static_cast<const ExitPortalComponent&>(*copy);
    ASSERT_TRUE(clone.entrancePosition.hasValue());
    EXPECT_EQ(clone.entrancePosition.value().x, 7.0f);
    EXPECT_EQ(clone.enteredRequest.get(), portal.enteredRequest.get()) << "shared, not copied";
    // The two holders are the portal and its clone.
    EXPECT_EQ(portal.enteredRequest.useCount(), 2);
    EXPECT_EQ(clone.world.identifier, "Cellar");
    copy.reset();

    const Bytes object = store(type, &portal);
    auto* fresh = static_cast<ExitPortalComponent*>(type->ops.instantiate());
    load(object, type, fresh);
    EXPECT_EQ(fresh->world.identifier, "Cellar");
    EXPECT_EQ(fresh->entrance, "Stairs");
    EXPECT_FALSE(fresh->entrancePosition.hasValue());
    EXPECT_FALSE(fresh->enteredRequest);
    // The portal's own archive is read back over it. It has no entry for the position or the
    // request, so both must stay as they were.
    load(object, type, &portal);
    ASSERT_TRUE(portal.entrancePosition.hasValue()) << "a read leaves it as it was";
    // Back to one holder: the clone let go of its reference when it was reset, and the component
    // read from the archive never got one.
    EXPECT_EQ(portal.enteredRequest.useCount(), 1);
    type->ops.destroy(fresh);
}

TEST(LevelUp, TheCounterStartsAtOneAndNoReadChangesIt)
{
    const kj::RTTITypeClass* type = kj::typeOf<LevelUpComponent>();
    auto* character = static_cast<LevelUpComponent*>(type->ops.instantiate());
    EXPECT_EQ(character->level, 1);
    EXPECT_EQ(character->levelOfCharacterStats, 1);
    EXPECT_EQ(character->experienceRequiredToLevelUp, 1);

    // An archive put together by hand that names level and no other field, so the rest of the
    // component has to keep what instantiate gave it.
    load(Builder().u32(kj::crc32("LevelUpComponent")).u32(1).field("level", Builder().tagged("i32", 6).bytes).bytes,
         type, character);
    EXPECT_EQ(character->level, 6);
    // The level read is 6 and the counter is still 1, so a read alone leaves a gap of five between
    // the two.
    EXPECT_EQ(character->levelOfCharacterStats, 1);
    EXPECT_EQ(character->experience, 0);
    EXPECT_EQ(character->experienceRequiredToLevelUp, 1);
    EXPECT_EQ(character->experienceRequiredMultiplierOnLevelUp, 1.0f);
    EXPECT_EQ(character->maxHealthIncreaseMultiplierOnLevelUp, 1.0f);
    EXPECT_EQ(character->maxStaminaIncreaseMultiplierOnLevelUp, 1.0f);
    EXPECT_FALSE(character->levelUpSpawns);
    type->ops.destroy(character);
}

TEST(WorldEffects, ACloneCopiesTheShotsAndChangersRecordByRecord)
{
    CinematicCameraComponent camera;
    camera.cameras.emplace().dialogueCameraId = "OverShoulder";
    camera.cameras.emplace().nextCameraIndex = 0;
    camera.activeCameraIndex = 1;
    TimeAndWeatherChangerComponent weather;
    // This reference into the array is used only while no further record is added, as growing an
    // array may move its records.
    TimeAndWeatherChanger& dawn = weather.changers.emplace();
    dawn.uniqueId = "Dawn";
    dawn.requiredAllFlags.append("Slept");
    dawn.weather = "<CURRENT_WEATHER>";

    kj::AutoPtr<kj::ComponentBase> cameraCopy = camera.clone();
    kj::AutoPtr<kj::ComponentBase> weatherCopy = weather.clone();
    auto& clonedCamera = static_cast<CinematicCameraComponent&>(*cameraCopy);
    auto& clonedWeather = static_cast<TimeAndWeatherChangerComponent&>(*weatherCopy);
    ASSERT_EQ(clonedCamera.cameras.count(), 2);
    EXPECT_EQ(clonedCamera.cameras[0].dialogueCameraId, "OverShoulder");
    EXPECT_EQ(clonedCamera.cameras[1].nextCameraIndex, 0);
    // The slot was never set above, so 1 is the record's default, just as -1 is for timeOfDay
    // below. Fields left at their defaults have to come through the clone too.
    EXPECT_EQ(clonedCamera.cameras[1].cameraSlot, 1);
    EXPECT_EQ(clonedCamera.activeCameraIndex, 1);
    ASSERT_EQ(clonedWeather.changers.count(), 1);
    ASSERT_EQ(clonedWeather.changers[0].requiredAllFlags.count(), 1);
    EXPECT_EQ(clonedWeather.changers[0].timeOfDay, -1.0f);

    // The clone is changed and the source is then read, which would show any shared storage. The
    // flag lies two levels down, in an array inside a record of an array, so the inner arrays have
    // to be copied as well.
    clonedCamera.cameras[0].dialogueCameraId = "Wide";
    clonedWeather.changers[0].requiredAllFlags[0] = "Dreamt";
    EXPECT_EQ(camera.cameras[0].dialogueCameraId, "OverShoulder");
    EXPECT_EQ(weather.changers[0].requiredAllFlags[0], "Slept");
}

} // namespace
