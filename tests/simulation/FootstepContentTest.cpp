// The wanderer's steps from the packed data: its walking clips fire the "Footstep" event twice a
// cycle, and that event has its own sounds for the road's stone.
#include "data/AnimationPlayback.h"
#include "engine/entity/EntityTemplate.h"
#include "game/EntityTemplateFiles.h"
#include "simulation/EntitySounds.h"

#include "support/GameDirSupport.h"

#include "creatures/CreatureSupport.h"

#include <gtest/gtest.h>

namespace {

// Packs the game data into a temporary game directory and loads the entity templates from the
// archive, so the test sees what the packed files hold and not hand-made components.
class FootstepContent : public kjtest::CreatureTest {
protected:
    void SetUp() override
    {
        CreatureTest::SetUp();
        dir.packGameData();
        library = loadEntityTemplates(*mountDataArchive(), nullptr);
        ASSERT_TRUE(library);
    }
    void TearDown() override
    {
        // The entities go before the base fixture is taken down and before the library, a member,
        // is destroyed.
        kj::EntityDatabase::clear();
        CreatureTest::TearDown();
    }

    kjtest::GameDir dir;
    kj::AutoPtr<kj::EntityTemplateLibrary> library;
};

TEST_F(FootstepContent, TheWanderersWalkingClipsStepTwiceACycleWithSoundsForStone)
{
    const kj::EntityTemplate* found = library->getTemplate("Player");
    ASSERT_NE(found, nullptr);
    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    // The library hands out const templates while instantiate() is not const, hence the cast. The
    // entity's components are read only after the commit.
    kj::Entity* player = const_cast<kj::EntityTemplate*>(found)->instantiate(transaction, nextId++);
    transaction.commit();

    EventSoundComponent& sounds = component<EventSoundComponent>(player);
    const EventSound* step = sounds.events.find("Footstep");
    ASSERT_NE(step, nullptr);
    EXPECT_FALSE(step->sounds.isEmpty()) << "the grass's";
    const SoundList* stone = step->materialToSound.find("Stone");
    ASSERT_NE(stone, nullptr) << "the road's ground";
    EXPECT_FALSE(stone->isEmpty());

    const AnimationComponent& animation = component<AnimationComponent>(player);
    ASSERT_TRUE(animation.animations);
    for (const char* name : {"Walk", "Sprint"}) {
        SCOPED_TRACE(name);
        const kj::Array<AnimationInfo>* clips = animation.animations->find(name);
        ASSERT_NE(clips, nullptr);
        ASSERT_EQ(clips->count(), 1);
        const AnimationInfo& clip = (*clips)[0];
        // Three cycles, a frame at a time.
        AnimationPlaybackInfo playback;
        playback.animation = &clip;
        // Must outlive the frame loop, as collectAnimationEvents() keeps its memory of events here
        // from call to call, while "fired" starts empty each frame.
        kj::Hash<const void*, EventSoundComponent::EventFrameState> state;
        int steps = 0;
        const int frames = 3 * (clip.endFrame - clip.startFrame);
        for (int frame = 0; frame < frames; ++frame) {
            // The time runs on past the clip's end, up to three lengths, so wrapping is left to
            // the collector. A clip of 30 frames gives 90 calls.
            playback.time = float(frame) / float(clip.fps);
            kj::Array<kj::String> fired;
            collectAnimationEvents(playback, state, fired);
            steps += fired.contains(kj::String("Footstep")) ? 1 : 0;
        }
        // Two steps a cycle over three cycles.
        EXPECT_EQ(steps, 6);
    }
}

} // namespace
