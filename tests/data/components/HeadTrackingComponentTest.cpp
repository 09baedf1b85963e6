// Head tracking: the named tracker sets through the archive and the template text, the run-time
// on/off state that stays empty until set, and copies that own their trackers. Every field
// through the archive: EveryFieldRoundTripTest.cpp.
#include "data/components/ComponentTypes.h"

#include "support/EntityTemplateSupport.h"
#include "support/ArchiveSupport.h"

#include <gtest/gtest.h>

namespace {

// Fills a tracker with values chosen to stand apart from the defaults, such as 120 where
// maxHorizontalAngle starts at 179 and 14 where boneIndex starts at -1. A field lost on the way
// then shows up as its default. Only the bone and the blend differ between trackers.
TargetTracker tracker(const char* bone, float blend)
{
    TargetTracker result;
    result.boneName = bone;
    result.maxHorizontalAngle = 120.0f;
    result.maxVerticalAngle = 60.0f;
    result.horizontalAngle = 12.0f;
    result.verticalAngle = -4.0f;
    result.blendAmount = blend;
    result.blendVariance = 0.1f;
    result.blendVarianceTimer = 0.7f;
    result.boneIndex = 14;
    result.horizontalSpeed = 0.4f;
    result.verticalSpeed = 0.5f;
    result.horizontalAngleOffset = 5.0f;
    result.verticalAngleOffset = -5.0f;
    result.horizontalAngularDistanceOfEaseOut = 30.0f;
    result.verticalAngularDistanceOfEaseOut = 20.0f;
    result.conserveEnergy = false;
    return result;
}

// A component with two sets: "Idle" with head and neck, "IdleAggro" with the spine.
HeadTrackingComponent withTwoSets()
{
    HeadTrackingComponent tracking;
    tracking.isEnabled = true;
    // Stores "off" as a value, which is not the same as leaving the state empty. The copy test
    // relies on hasValue() being true here.
    tracking.headTracking.set(false);
    tracking.targetBone = "Eyes";
    tracking.eyeMovementScale = {0.3f, 0.4f};
    tracking.eyeMovementMax = {0.1f, 0.2f};
    tracking.defaultTracker = "Idle";
    // insert returns a pointer to the array stored in the map, so the trackers are appended in
    // place. The pointer is last used before the second set is inserted.
    kj::Array<TargetTracker>* idle = tracking.trackers.insert("Idle", kj::Array<TargetTracker>());
    idle->append(tracker("Head", 0.6f));
    idle->append(tracker("Neck", 0.4f));
    tracking.trackers.insert("IdleAggro", kj::Array<TargetTracker>())->append(tracker("Spine", 0.2f));
    tracking.systemBlend = 0.7f;
    tracking.systemBlendDuration = 2.0f;
    return tracking;
}

// Checks what withTwoSets() built, after an archive trip or a copy. It returns void because the
// ASSERT macros need that, and a failed ASSERT leaves only this function: the calling test carries
// on with its own checks.
void expectTwoSets(const HeadTrackingComponent& tracking)
{
    ASSERT_EQ(tracking.trackers.count(), 2);
    const kj::Array<TargetTracker>* idle = tracking.trackers.find("Idle");
    ASSERT_NE(idle, nullptr);
    ASSERT_EQ(idle->count(), 2);
    EXPECT_EQ((*idle)[0].boneName, "Head");
    EXPECT_EQ((*idle)[0].blendAmount, 0.6f);
    EXPECT_EQ((*idle)[1].boneName, "Neck");
    // The bone index is expected back as well, so it is part of what the archive stores for a
    // tracker.
    EXPECT_EQ((*idle)[1].boneIndex, 14);
    const kj::Array<TargetTracker>* aggro = tracking.trackers.find("IdleAggro");
    ASSERT_NE(aggro, nullptr);
    ASSERT_EQ(aggro->count(), 1);
    EXPECT_EQ((*aggro)[0].boneName, "Spine");
    EXPECT_FALSE((*aggro)[0].conserveEnergy);
}

// Writes a component whose run-time fields are all set and reads it into a fresh one. The tracker
// sets must arrive, while the run-time fields must still hold their starting values.
TEST(HeadTracking, TheSetsRoundTripAndTheRunTimeStateStaysOut)
{
    HeadTrackingComponent tracking = withTwoSets();
    // Points into this component's own map. Such an address means nothing to another object, so
    // the one read back must have null here.
    tracking.activeTrackers = tracking.trackers.find("Idle");
    tracking.currentTracker = "IdleAggro";
    tracking.targetPoint = {1.0f, 2.0f, 3.0f};
    tracking.wantedSystemBlend = 1.0f;

    HeadTrackingComponent back;
    kjtest::readValue(kjtest::writeValue(tracking), back);
    expectTwoSets(back);
    EXPECT_EQ(back.activeTrackers, nullptr);
    EXPECT_EQ(back.currentTracker, "");
    EXPECT_EQ(back.targetPoint.x, 0.0f);
    EXPECT_EQ(back.wantedSystemBlend, 0.0f);
}

// The state has three forms: empty, off and on. Each case goes from text to prototype and then
// through the archive, and empty must not turn into off on either step.
TEST(HeadTracking, TheOnOffStateStaysEmptyUntilStoredOrSet)
{
    // `present` says whether the state should hold anything. `value` counts only when it does, so
    // for the first case it is just a filler.
    struct Case {
        const char* what;
        const char* block;
        bool present;
        bool value;
    };
    const Case cases[] = {
        {"not named", "isEnabled = true", false, false},
        {"named off", "isEnabled = true headTracking = false", true, false},
        {"named on", "headTracking = true", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto library = kjtest::loadText(std::string("Head { HeadTrackingComponent { ") + c.block + " } }\n");
        const HeadTrackingComponent* parsed = kjtest::prototypeOf<HeadTrackingComponent>(library->getTemplate("Head"));
        ASSERT_NE(parsed, nullptr);
        EXPECT_EQ(parsed->headTracking.hasValue(), c.present);

        // The value is read only when one is expected, as an empty state has none to give.
        if (c.present) {
            EXPECT_EQ(parsed->headTracking.value(), c.value);
        }

        HeadTrackingComponent back;
        kjtest::readValue(kjtest::writeValue(*parsed), back);
        EXPECT_EQ(back.headTracking.hasValue(), c.present);
        if (c.present) {
            EXPECT_EQ(back.headTracking.value(), c.value);
        }
    }

    // An archive that lacks the field altogether.
    kjtest::Builder object;
    // Built by hand, with isEnabled as its only field. The class is identified by the CRC-32 of
    // its name, and the field's value carries the CRC-32 of its type name ahead of the byte.
    object.u32(kj::crc32("HeadTrackingComponent")).u32(1);
    object.field("isEnabled", kjtest::Builder().u32(kj::crc32("bool")).u8(1).bytes);
    HeadTrackingComponent back;
    kjtest::readValue(object.bytes, back);
    EXPECT_TRUE(back.isEnabled);
    EXPECT_FALSE(back.headTracking.hasValue());
}

// In the text, a map entry is a quoted key, a colon and a value, and here each value is a list of
// tracker blocks. The blocks name only some fields, so the test also covers the defaults of the
// others.
TEST(HeadTracking, TrackerSetsAreReadFromTemplateText)
{
    auto library = kjtest::loadText("Villager { HeadTrackingComponent {\n"
                                    "    isEnabled = true\n"
                                    "    defaultTracker = 'Idle'\n"
                                    "    trackers = {\n"
                                    "        'Idle' : [ { boneName = 'Head' blendAmount = 0.6 } { boneName = 'Neck' } ]\n"
                                    "        'IdleAggro' : [ { boneName = 'Spine' maxVerticalAngle = 30 } ]\n"
                                    "    }\n"
                                    "} }\n");
    const HeadTrackingComponent* parsed = kjtest::prototypeOf<HeadTrackingComponent>(library->getTemplate("Villager"));
    ASSERT_NE(parsed, nullptr);
    ASSERT_EQ(parsed->trackers.count(), 2);
    const kj::Array<TargetTracker>* idle = parsed->trackers.find("Idle");
    ASSERT_NE(idle, nullptr);
    ASSERT_EQ(idle->count(), 2);
    EXPECT_EQ((*idle)[0].blendAmount, 0.6f);
    EXPECT_EQ((*idle)[1].boneName, "Neck");
    EXPECT_EQ((*idle)[1].blendAmount, 1.0f) << "fields a block leaves out keep their defaults";
    EXPECT_EQ((*idle)[1].boneIndex, -1);
    const kj::Array<TargetTracker>* aggro = parsed->trackers.find("IdleAggro");
    ASSERT_NE(aggro, nullptr);
    EXPECT_EQ((*aggro)[0].maxVerticalAngle, 30.0f);
    // This block limits only the vertical angle to 30, so the horizontal limit stays at its
    // default of 179.
    EXPECT_EQ((*aggro)[0].maxHorizontalAngle, 179.0f);
}

// Runs the two ways of copying, clone() into a new object and ops.copy over an existing one, and
// expects the same result from both.
TEST(HeadTracking, ACopyOwnsItsTrackersAndStartsWithoutActiveTrackers)
{
    HeadTrackingComponent source = withTwoSets();
    source.activeTrackers = source.trackers.find("Idle");
    source.currentTracker = "IdleAggro";
    source.targetPoint = {4.0f, 5.0f, 6.0f};
    source.wantedSystemBlend = 1.0f;

    kj::AutoPtr<kj::ComponentBase> clone = source.clone();
    auto& cloned = static_cast<HeadTrackingComponent&>(*clone);
    HeadTrackingComponent assigned;
    // Gives the target content of its own, so the check for "Old" below can tell replacing the map
    // from merging into it.
    assigned.trackers.insert("Old", kj::Array<TargetTracker>());
    // The target comes first and the source second.
    kj::typeOf<HeadTrackingComponent>()->ops.copy(&assigned, &source);

    for (HeadTrackingComponent* copy : {&cloned, &assigned}) {
        expectTwoSets(*copy);
        EXPECT_FALSE(copy->trackers.contains("Old"));
        // The source's pointer leads into the source's map, so a copied address would tie the copy
        // to another object's storage. The other run-time fields are plain values and are carried
        // over, unlike in the archive test.
        EXPECT_EQ(copy->activeTrackers, nullptr);
        EXPECT_EQ(copy->currentTracker, "IdleAggro");
        EXPECT_EQ(copy->targetPoint.z, 6.0f);
        EXPECT_EQ(copy->wantedSystemBlend, 1.0f);
        EXPECT_TRUE(copy->headTracking.hasValue());
        // Different addresses for the same key mean separate arrays. The rename that follows tests
        // this by writing: both copies change "Head" to "Jaw", and the source must still say
        // "Head" after the loop.
        EXPECT_NE(copy->trackers.find("Idle"), source.trackers.find("Idle"));
        (*copy->trackers.find("Idle"))[0].boneName = "Jaw";
    }
    EXPECT_EQ((*source.trackers.find("Idle"))[0].boneName, "Head") << "the copies' trackers are their own";
    // Copying leaves the source's own active pointer as it was.
    EXPECT_EQ(source.activeTrackers, source.trackers.find("Idle"));
}

} // namespace
