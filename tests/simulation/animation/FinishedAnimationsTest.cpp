// The random overlays of living characters and the removal of finished part-body playbacks.
#include "simulation/animation/FinishedAnimations.h"

#include "data/QuestStorage.h"
#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"

#include "support/EntitySupport.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

// Drives removeFinishedAnimations over hand-built characters and checks what it leaves in their
// AnimationComponent. The fixture commits an entity whose clip table holds three clips of
// different lengths, so the frame count of the playing overlay tells which clip was picked. Quest
// flags, drunkenness, health and visibility are set directly on the components or on the quest
// storage before a run. No test advances time: playback times and the delay timer are written by
// hand to stand for a finished or an unfinished clip.
AnimationInfo overlayClip(int32_t frames)
{
    AnimationInfo info;
    info.endFrame = frames;
    info.intervalRange = {2.0f, 2.0f};
    return info;
}

// Entities live in the static EntityDatabase, not in the fixture, so it is cleared on both sides
// of a test to keep one test's characters out of the next one's run.
class FinishedAnimations : public ::testing::Test {
protected:
    void SetUp() override { kj::EntityDatabase::clear(); }
    void TearDown() override { kj::EntityDatabase::clear(); }

    // A visible character with the clips "Random" (10 frames), "DrunkEyes" (20) and "CloseEyes" (30).
    kj::Entity* commitCharacter(std::initializer_list<uint32_t> extra = {})
    {
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        kj::Entity* entity = transaction.createEntity(nextId++, "Fox");
        entity->addComponent(kjtest::makeComponent(AnimationComponent::s_typeId));
        entity->addComponent(kjtest::makeComponent(InstanceComponent::s_typeId));
        for (uint32_t typeId : extra)
            entity->addComponent(kjtest::makeComponent(typeId));
        transaction.commit();
        entity->getComponent<InstanceComponent>()->isCulled = false;
        auto* clips = new AnimationComponent::ClipTable();
        // insert returns the new array, which then gets its single clip. With one clip per name, a
        // random choice within a name has just one outcome.
        clips->insert(kj::String("Random"), kj::Array<AnimationInfo>())->append(overlayClip(10));
        clips->insert(kj::String("DrunkEyes"), kj::Array<AnimationInfo>())->append(overlayClip(20));
        clips->insert(kj::String("CloseEyes"), kj::Array<AnimationInfo>())->append(overlayClip(30));
        // reset hands the table to the component, which owns it from here on.
        entity->getComponent<AnimationComponent>()->animations.reset(clips);
        return entity;
    }

    // Returns 0 when no overlay is set, which can't be mistaken for one of the clips of 10, 20 or
    // 30 frames.
    int32_t overlayFrames(const kj::Entity* entity) const
    {
        const AnimationInfo* clip = entity->getComponent<AnimationComponent>()->randomPlayback.animation;
        return clip ? clip->endFrame : 0;
    }

    QuestStorage quests;
    int32_t nextId = 1;
};

TEST_F(FinishedAnimations, TheOverlayByDrunkennessAndTheEndingsFlags)
{
    struct Case {
        const char* name;
        std::initializer_list<const char*> flags;
        float drunkenness;
        int32_t frames;
        bool holds;
    };
    // The drunk eyes need more than 0.5, so 0.5 itself still gives the 10 frames of "Random". In
    // the last case the closing eyes win over a drunkenness of 0.9, and theirs is the one overlay
    // held at its end.
    const Case cases[] = {
        {"blinking", {}, 0.0f, 10, false},
        {"drunk at 0.5 still blinks", {}, 0.5f, 10, false},
        {"drunk eyes at 0.51", {}, 0.51f, 20, false},
        {"the song blinks", {"EndingSongStarts"}, 0.0f, 10, false},
        {"the song and no blinking", {"EndingSongStarts", "EndingDontBlink"}, 0.0f, 0, false},
        {"eyes shut for good", {"EndingSongStarts", "EndingCloseEyes"}, 0.9f, 30, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with an empty database and a fresh flag set, so neither the earlier
        // character nor its flags affect the next result. The ids keep counting up through nextId.
        kj::EntityDatabase::clear();
        quests.questFlags = kj::Set<kj::String>();
        for (const char* flag : c.flags)
            quests.questFlags.insert(kj::String(flag));
        kj::Entity* fox = commitCharacter({CharacterMotionComponent::s_typeId});
        fox->getComponent<CharacterMotionComponent>()->drunkenness = c.drunkenness;
        removeFinishedAnimations(quests);
        const AnimationComponent& animation = *fox->getComponent<AnimationComponent>();
        EXPECT_EQ(overlayFrames(fox), c.frames);
        EXPECT_EQ(animation.randomPlayback.holdAtEnd, c.holds);
        // Both ends of the clip's interval are 2, so the delay drawn is exactly 2.0; without an
        // overlay the timer stays at 0.
        EXPECT_EQ(animation.randomPlaybackDelayTimer, c.frames ? 2.0f : 0.0f);
    }
}

TEST_F(FinishedAnimations, ANewOverlayWaitsForTheOldOneAndTheDelay)
{
    kj::Entity* fox = commitCharacter();
    AnimationComponent& animation = *fox->getComponent<AnimationComponent>();
    removeFinishedAnimations(quests);
    ASSERT_EQ(overlayFrames(fox), 10);
    // Finished, but the delay is not over.
    animation.randomPlayback.time = 1.0f;
    // Replaces the 2.0 the first run set. The time of 1.0 serves as a marker: it stays while the
    // old overlay is kept and drops to 0 when a new one starts.
    animation.randomPlaybackDelayTimer = 0.5f;
    removeFinishedAnimations(quests);
    EXPECT_EQ(animation.randomPlayback.time, 1.0f);
    // Closing eyes ignore the delay.
    quests.questFlags.insert(kj::String("EndingCloseEyes"));
    removeFinishedAnimations(quests);
    EXPECT_EQ(animation.randomPlayback.time, 0.0f);
    // Without "EndingSongStarts" the flag lifts the delay but does not choose the "CloseEyes"
    // clip, so the new overlay is again the one of 10 frames.
    EXPECT_EQ(overlayFrames(fox), 10);
}

TEST_F(FinishedAnimations, FinishedPlaybacksGoInOrderButNotFromUnseenCharacters)
{
    kj::Entity* fox = commitCharacter({HealthComponent::s_typeId});
    HealthComponent& health = *fox->getComponent<HealthComponent>();
    health.health = 10.0f;
    // Damage equal to the health counts as dead, which keeps the overlay away in the last check.
    health.healthDamageTaken = 10.0f;
    AnimationComponent& animation = *fox->getComponent<AnimationComponent>();
    const AnimationInfo& clip = (*animation.animations->find(kj::String("Random")))[0];
    // For the clip of 10 frames, 1.0 and 2.0 lie past the end while 0.0 and 0.1 do not. Finished
    // and running playbacks alternate, so a removal that skipped an entry or changed the order
    // would show.
    const float times[] = {0.0f, 1.0f, 0.1f, 2.0f};
    for (float time : times) {
        kj::SharedPtr<AnimationPlaybackInfo> playback(new AnimationPlaybackInfo());
        playback->animation = &clip;
        playback->time = time;
        animation.secondaryPlaybacks.append(playback);
    }
    // A fifth playback with no clip assigned; it goes along with the two finished ones, hence 5
    // becomes 2.
    animation.secondaryPlaybacks.append(kj::SharedPtr<AnimationPlaybackInfo>(new AnimationPlaybackInfo()));

    fox->getComponent<InstanceComponent>()->isHidden = true;
    removeFinishedAnimations(quests);
    EXPECT_EQ(animation.secondaryPlaybacks.count(), 5);

    fox->getComponent<InstanceComponent>()->isHidden = false;
    removeFinishedAnimations(quests);
    // An assertion that stops the test, since the next lines index both remaining entries.
    ASSERT_EQ(animation.secondaryPlaybacks.count(), 2);
    EXPECT_EQ(animation.secondaryPlaybacks[0]->time, 0.0f);
    EXPECT_EQ(animation.secondaryPlaybacks[1]->time, 0.1f);
    EXPECT_EQ(overlayFrames(fox), 0) << "the dead get no overlay";
}

} // namespace
