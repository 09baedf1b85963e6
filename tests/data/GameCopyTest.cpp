// Copy and assignment of game objects: members copied deeply or shared by their kind, the
// component flag, self-assignment, and the type objects' copy operation.
#include "data/components/ComponentTypes.h"
#include "support/NameListSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kjtest::names;

TEST(GameCopy, AssignmentSharesSharedMembersAndReleasesTheOldOnes)
{
    ItemComponent source;
    source.addFactions = names({"Elves"});
    source.maxBulletCount = 6;
    ItemComponent destination;
    destination.addFactions = names({"Orcs"});
    // A second reference to the old list keeps it alive after the assignment, so its count can
    // still be read. It goes from 2 to 1 when the destination lets go.
    kj::SharedPtr<kj::Array<kj::String>> oldTarget = destination.addFactions;
    ASSERT_EQ(oldTarget.useCount(), 2);

    destination = source;
    // Equal pointers prove that the list is shared and not copied; the count of 2 stands for the
    // source and the destination.
    EXPECT_EQ(destination.addFactions.get(), source.addFactions.get());
    EXPECT_EQ(source.addFactions.useCount(), 2);
    EXPECT_EQ(oldTarget.useCount(), 1) << "the destination's old target lost its reference";
    EXPECT_EQ(destination.maxBulletCount, 6);

    // A change made through one is seen through the other.
    destination.addFactions->append("Rangers");
    // One name from the source and the one just appended through the destination.
    EXPECT_EQ(source.addFactions->count(), 2);
}

TEST(GameCopy, AssignmentCopiesTheComponentFlagAndACloneStartsClear)
{
    MoneyComponent source;
    source.value = 40;
    source.m_initialized = true;
    MoneyComponent assigned;
    assigned = source;
    EXPECT_TRUE(assigned.m_initialized);
    EXPECT_EQ(assigned.value, 40);

    // The clone comes back as an owning pointer to the base class. Its value is carried over but
    // its flag isn't, unlike in the assignment above, so code that needs the flag can't treat the
    // two as the same.
    kj::AutoPtr<kj::ComponentBase> clone = source.clone();
    EXPECT_FALSE(clone->m_initialized);
    EXPECT_EQ(static_cast<MoneyComponent&>(*clone).value, 40);

    // The type object's copy is the assignment.
    MoneyComponent copied;
    // The destination comes first and the source second.
    kj::typeOf<MoneyComponent>()->ops.copy(&copied, &source);
    EXPECT_TRUE(copied.m_initialized);
    EXPECT_EQ(copied.value, 40);
}

TEST(GameCopy, SelfAssignmentChangesNothing)
{
    ItemComponent item;
    item.addFactions = names({"Elves", "Outlaws"});
    item.bulletCount = 3;
    item.m_initialized = true;
    MapMarkerComponent marker;
    // 200 characters are well beyond the inline limit probed by the string test below, so a copy
    // that gave up its old text before reading the source would lose the name here.
    marker.textureName = std::string(200, 't').c_str();
    marker.scaleRange = {0.5f, 2.0f};

    for (int i = 0; i < 2; ++i) {
        // Assigning through a reference makes the self-assignment one that compilers don't warn
        // about.
        ItemComponent& itemAlias = item;
        item = itemAlias;
        MapMarkerComponent& markerAlias = marker;
        kj::typeOf<MapMarkerComponent>()->ops.copy(&marker, &markerAlias);
    }
    // The count shows both kinds of mistake. Taking a reference without releasing one would leave
    // 3 after two passes, and releasing first would have destroyed the list.
    EXPECT_EQ(item.addFactions.useCount(), 1);
    EXPECT_EQ(item.addFactions->count(), 2);
    EXPECT_EQ(item.bulletCount, 3);
    EXPECT_TRUE(item.m_initialized);
    EXPECT_EQ(marker.textureName.length(), 200);
    EXPECT_EQ(marker.scaleRange.y, 2.0f);
}

TEST(GameCopy, StringsAroundTheInlineLimitCopyWhole)
{
    // An empty text, one on each side of the inline limit, and one far beyond it.
    for (int length : {0, 123, 124, 300}) {
        TalkWithActionDesc source;
        // The std::string is gone at the end of this statement, so action must hold its own
        // characters by then.
        source.action = std::string(std::size_t(length), 'a').c_str();
        source.dialogueChoiceId = "greeting";
        TalkWithActionDesc destination;
        // The destination starts with 150 characters, so the first three lengths replace a longer
        // text and 300 replaces a shorter one. Leftovers of the old text would show in the length
        // or the comparison.
        destination.action = std::string(150, 'b').c_str();
        destination = source;
        EXPECT_EQ(destination.action.length(), length);
        EXPECT_EQ(destination.action, source.action);
        EXPECT_NE(destination.action.cStr(), source.action.cStr()) << "texts are copied, not shared";
        EXPECT_EQ(destination.dialogueChoiceId, "greeting");
    }
}

TEST(GameCopy, AWeaponTrailCopiesAsOneBlock)
{
    const kj::RTTITypeClass* type = kj::typeOf<WeaponTrail>();
    auto* source = static_cast<WeaponTrail*>(type->ops.instantiate());
    auto* destination = static_cast<WeaponTrail*>(type->ops.instantiate());
    source->pointsB[255] = {4.0f, 5.0f, 6.0f};
    source->ages[10] = 0.25f;
    source->hitTestedEnd = 9;
    type->ops.copy(destination, source);
    // Compares every byte, including any padding, which a copy made member by member need not
    // carry over. Giving the type a member that can't be copied as plain bytes would break what
    // this test relies on.
    EXPECT_EQ(std::memcmp(destination, source, sizeof(WeaponTrail)), 0);
    type->ops.destroy(source);
    type->ops.destroy(destination);
}

TEST(GameCopy, NoCopyMakesTwoComponentsShareABindingOrPointIntoTheSource)
{
    // The components only hold the engine objects: storage stands in for them, never read.
    alignas(8) static char objects[3][8];
    // Three distinct addresses are all that is needed, because the checks below only compare
    // pointers.
    auto* context = reinterpret_cast<kj::PhysicsContext*>(objects[0]);
    auto* sourceBody = reinterpret_cast<kj::PhysicsBody*>(objects[1]);
    auto* destinationBody = reinterpret_cast<kj::PhysicsBody*>(objects[2]);
    PhysicsComponent source;
    source.physicsContext = context;
    source.body = sourceBody;
    source.m_initialized = true;

    kj::AutoPtr<kj::ComponentBase> clone = source.clone();
    auto& cloned = static_cast<PhysicsComponent&>(*clone);
    EXPECT_EQ(cloned.body, nullptr);
    EXPECT_EQ(cloned.physicsContext, nullptr);

    PhysicsComponent destination;
    destination.physicsContext = context;
    destination.body = destinationBody;
    destination = source;
    // The flag is taken over from the source while the body stays, so after an assignment the flag
    // describes the source's state and not the destination's own binding.
    EXPECT_EQ(destination.body, destinationBody) << "assignment keeps the destination's own body";
    EXPECT_TRUE(destination.m_initialized);
    // The type object's copy has to follow the same rule as the assignment operator, since a plain
    // copy of the bytes would bring in the source's body.
    kj::typeOf<PhysicsComponent>()->ops.copy(&destination, &source);
    EXPECT_EQ(destination.body, destinationBody);
    EXPECT_EQ(source.body, sourceBody);

    kj::Array<TargetTracker> ownTrackers;
    HeadTrackingComponent tracking;
    tracking.activeTrackers = &ownTrackers;
    kj::AutoPtr<kj::ComponentBase> trackingClone = tracking.clone();
    EXPECT_EQ(static_cast<HeadTrackingComponent&>(*trackingClone).activeTrackers, nullptr);
    HeadTrackingComponent other;
    kj::Array<TargetTracker> otherTrackers;
    other.activeTrackers = &otherTrackers;
    // Here the assignment clears the pointer instead of keeping the destination's own, which
    // differs from the physics body above: other held otherTrackers and ends with null.
    other = tracking;
    EXPECT_EQ(other.activeTrackers, nullptr);
    EXPECT_EQ(tracking.activeTrackers, &ownTrackers);
}

} // namespace
