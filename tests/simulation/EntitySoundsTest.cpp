// The entity sounds of the tick, played through a game audio on the loopback device: the sound
// sources' timers, shared sound index, dream muffling and fading; the animation events' firing
// and the wing-stroke variants; the sensors' contact sounds by ground material, and the sensor
// particles that their parent's ground and pace switch on.
#include "simulation/EntitySounds.h"

#include "data/AnimationInfo.h"
#include "data/AnimationPlayback.h"
#include "data/components/ParticleEmitters.h"
#include "engine/physics/PhysicsMaterial.h"
#include "game/RegisteredView.h"

#include "LiveWorldSupport.h"
#include "support/LoopbackAudioSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using kjtest::LoopbackAudio;

// Ties the live world to a game audio whose channels can be inspected. The index by entity name
// outlives a single test, so it is cleared both before and after; otherwise a second test using
// the same entity name would start in the middle of its list.
class EntitySounds : public kjtest::LiveWorldTest {
protected:
    void SetUp() override
    {
        LiveWorldTest::SetUp();
        soundIndexByEntityName.clear();
        world.audio = &sound.audio();
    }
    void TearDown() override
    {
        LiveWorldTest::TearDown();
        soundIndexByEntityName.clear();
    }

    // A frame of the game: the tick, then the game audio's update and the mix.
    void frame(float dt = 0.1f, float timeScale = 1.0f)
    {
        // The time scale goes to the tick only; dt is not multiplied by it, so the audio clock
        // advances by the full dt. The tick comes first, so a sound it starts is already updated
        // and mixed within the same frame.
        world.updateTick(dt, dt, false, timeScale, camera);
        sound.frame(dt);
    }

    kj::SharedPtr<SoundList> list(std::initializer_list<const char*> names, double seconds = 0.5)
    {
        kj::SharedPtr<SoundList> out(new SoundList);
        for (const char* name : names)
            out->append(sound.addSound(name, seconds));
        return out;
    }

    // Adds a source that starts one sound and then waits: an interval of exactly 100 s is far
    // longer than any test here runs, so a second start cannot disturb the counts. The list is
    // shared by pointer, so several sources can be given the same one. Tests change the component
    // before their first frame.
    kj::Entity* addSource(const char* name, const kj::SharedPtr<SoundList>& sounds)
    {
        kj::Entity* entity = commitEntity({SoundComponent::s_typeId, TransformComponent::s_typeId});
        entity->m_name = name;
        SoundComponent& c = component<SoundComponent>(entity);
        c.sounds = sounds;
        c.oneOff = false;
        c.intervalRange = {100.0f, 100.0f};
        return entity;
    }

    // Adds a player who dreams the given type. Sources hold no link to the player, so adding this
    // entity to the world is enough to affect them.
    kj::Entity* addDreamer(const char* dreamType)
    {
        kj::Entity* player = commitEntity({PlayerComponent::s_typeId, PlayerControlComponent::s_typeId,
                                           TransformComponent::s_typeId, InteractionComponent::s_typeId});
        component<PlayerControlComponent>(player).dreamType = dreamType;
        return player;
    }

    // Finds the audio's record for the channel the source holds now. The result can be null when
    // there is no such channel, so tests assert on it before reading volume or cutoff.
    const GameAudio::ChannelRecord* playing(kj::Entity* entity)
    {
        return sound.record(uint64_t(component<SoundComponent>(entity).channelId));
    }

    // GoogleTest calls TearDown before it destroys members, so the audio that world.audio points
    // to is still alive while the base class takes the world down.
    LoopbackAudio sound;
};

TEST_F(EntitySounds, ASourcePlaysOnItsFirstTickUnlessItWaitsAnIntervalFirst)
{
    // With an interval of 2 s and frames of 0.25 s, the waiting source starts on frame 2 / 0.25 =
    // 8. Both numbers are exact in binary, so rounding cannot move the start by a frame.
    const struct {
        bool addIntervalImmediately;
        int firstPlayingFrame;
    } cases[] = {{false, 1}, {true, 8}};
    kj::SharedPtr<SoundList> sounds = list({"Well-Drip"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.addIntervalImmediately);
        kj::Entity* source = addSource("Well", sounds);
        SoundComponent& s = component<SoundComponent>(source);
        s.intervalRange = {2.0f, 2.0f};
        s.addIntervalToTimerImmediately = c.addIntervalImmediately;
        // Zero means not yet started. The loop stops at the first frame with a channel, and the
        // limit of 12 leaves room to report a late start as a wrong number instead of looping on.
        int first = 0;
        for (int i = 1; i <= 12 && first == 0; ++i) {
            frame(0.25f);
            if (component<SoundComponent>(source).channelId != 0)
                first = i;
        }
        EXPECT_EQ(first, c.firstPlayingFrame);
        removeEntity(source);
    }
}

TEST_F(EntitySounds, EntitiesOfOneNameWalkTheirListTogether)
{
    kj::SharedPtr<SoundList> sounds = list({"Frog-01", "Frog-02", "Frog-03"});
    kj::Entity* a = addSource("Frog", sounds);
    kj::Entity* b = addSource("Frog", sounds);
    kj::Entity* other = addSource("Toad", sounds);
    frame();
    ASSERT_NE(playing(a), nullptr);
    ASSERT_NE(playing(b), nullptr);
    // The index moves on within a single tick: a takes entry 0 and b entry 1, leaving 2 as the
    // place for the next Frog. The key is the entity's name and not the list, so Toad starts at 0
    // although it shares the same list.
    EXPECT_EQ(playing(a)->sound.get(), (*sounds)[0].get());
    EXPECT_EQ(playing(b)->sound.get(), (*sounds)[1].get());
    EXPECT_EQ(playing(other)->sound.get(), (*sounds)[0].get()) << "another name keeps its own place";
    EXPECT_EQ(*soundIndexByEntityName.find(kj::String("Frog")), 2);
}

TEST_F(EntitySounds, ADeeperDreamMufflesTheSourcesThatSayHowAndFadesTheOthers)
{
    kj::SharedPtr<SoundList> sounds = list({"Brook"}, 5.0);
    kj::Entity* muffled = addSource("Brook", sounds);
    kj::Entity* faded = addSource("Brook", sounds);
    for (kj::Entity* e : {muffled, faded})
        component<SoundComponent>(e).looping = true;
    // A cutoff set on the source selects muffling: the low-pass drops to 500 Hz and the volume
    // stays at 1. The other source keeps its default and is faded instead, with its filter left at
    // 22000 Hz.
    component<SoundComponent>(muffled).deeperDreamOcclusionCutOffHz = 500.0f;
    addDreamer("<DREAM_DEEPER_Cave>");
    // Ten frames give only nine steps of fading, because the first frame starts the sound at full
    // volume: 1 - 9 * 0.1 * 0.5 = 0.55. Counting the first frame as well would give 0.5.
    for (int i = 0; i < 10; ++i)
        frame(0.1f);
    ASSERT_NE(playing(muffled), nullptr);
    ASSERT_NE(playing(faded), nullptr);
    EXPECT_FLOAT_EQ(playing(muffled)->lowPassCutoff, 500.0f);
    EXPECT_FLOAT_EQ(playing(muffled)->volume, 1.0f);
    EXPECT_FLOAT_EQ(playing(faded)->lowPassCutoff, 22000.0f);
    EXPECT_NEAR(playing(faded)->volume, 0.55f, 1e-4f) << "0.5 a second, from its start in the first frame";
}

TEST_F(EntitySounds, AOneOffSourceLeavesWhenItsSoundEndsAndAnUnplayableOneSetsItsFlagsAtOnce)
{
    kj::Entity* once = addSource("Bell", list({"Bell"}, 0.05));
    component<SoundComponent>(once).oneOff = true;
    component<SoundComponent>(once).addFlagsAtSoundEnd.append("BellRang");
    // The list has one entry, but its handle is empty, so nothing can play. The flag must still be
    // set, or whatever waits for it would wait for good. This source is not one-off, so the rule
    // does not depend on that setting.
    kj::Entity* silent = addSource("Ghost", kj::SharedPtr<SoundList>(new SoundList{kj::Handle<Sound>()}));
    component<SoundComponent>(silent).addFlagsAtSoundEnd.append("GhostSpoke");
    quests.questFlags.clear();
    frame();
    EXPECT_TRUE(quests.questFlags.contains(kj::String("GhostSpoke")));
    EXPECT_FALSE(quests.questFlags.contains(kj::String("BellRang")));
    // The Bell's flag is set when its channel ends, which the audio notices, so the audio needs
    // the flag set to write into. The pointer is taken back at the end of the test so that the
    // audio does not keep it beyond its use.
    sound.audio().setWorldFlags(&quests.questFlags);
    for (int i = 0; i < 5; ++i)
        frame();
    EXPECT_EQ(kj::optionalComponent<SoundComponent>(*once), nullptr);
    EXPECT_TRUE(quests.questFlags.contains(kj::String("BellRang")));
    sound.audio().setWorldFlags(nullptr);
}

TEST(WingStrokes, TheTimeScalePicksTheStroke)
{
    // The factors blend neighbouring strokes and add up to 1 in each row. At 0.55 the slow stroke
    // is alone, at 0.5 it shares equally with the very slow one, and at 0.6 equally with the
    // normal one. From these rows, no more than two strokes sound together.
    const struct {
        float timeScale, normal, slow, verySlow;
    } cases[] = {
        {0.3f, 0.0f, 0.0f, 1.0f}, {0.5f, 0.0f, 0.5f, 0.5f}, {0.55f, 0.0f, 1.0f, 0.0f},
        {0.6f, 0.5f, 0.5f, 0.0f}, {0.7f, 1.0f, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        const WingStrokeFactors f = wingStrokeFactors(c.timeScale);
        EXPECT_NEAR(f.normal, c.normal, 1e-5f) << c.timeScale;
        EXPECT_NEAR(f.slow, c.slow, 1e-5f) << c.timeScale;
        EXPECT_NEAR(f.verySlow, c.verySlow, 1e-5f) << c.timeScale;
    }
}

// A clip of startFrame .. endFrame at 30 fps with one event at frame.
AnimationInfo clip(int32_t startFrame, int32_t endFrame, double frame, const char* name = "Step")
{
    // At 30 fps a clip from frame 0 to 30 lasts one second, so an event at frame 15 falls at 0.5
    // s. A playback stores only a pointer to the info, so the caller must keep the returned value
    // alive while it is used.
    AnimationInfo info;
    info.startFrame = startFrame;
    info.endFrame = endFrame;
    info.fps = 30;
    AnimationEvent& event = info.events.emplace();
    event.name = name;
    event.frame = frame;
    return info;
}

// The times (in tenths of a second) at which the event fired over the playback's times.
std::vector<int> firings(const AnimationInfo& info, const std::vector<int>& tenths)
{
    // The state is carried through all the times, since it is what tells a new loop or a restart
    // from the same pass. The list of fired names is fresh at each time, because a name already in
    // it would not be added again and later firings would go unseen.
    AnimationPlaybackInfo playback;
    playback.animation = &info;
    kj::Hash<const void*, EventSoundComponent::EventFrameState> state;
    std::vector<int> out;
    for (int t : tenths) {
        playback.time = float(t) / 10.0f;
        kj::Array<kj::String> fired;
        collectAnimationEvents(playback, state, fired);
        if (!fired.isEmpty())
            out.push_back(t);
    }
    return out;
}

TEST(AnimationEvents, AnEventFiresOncePerLoopAndAgainAfterARestart)
{
    // One-second loops; the playback restarts at 2.5 s.
    std::vector<int> times;
    // The playback runs through 0 to 2.5 s and then steps back to 0 and on to 0.5 s. For the event
    // at frame 15 that gives 0.5, 1.5 and 2.5 s, then 0.5 s again: going back in time counts as a
    // new start, even though the last firing was at the same place in the loop.
    for (int t = 0; t <= 25; ++t)
        times.push_back(t);
    for (int t = 0; t <= 5; ++t)
        times.push_back(t);
    const struct {
        double frame;
        std::vector<int> expected;
    } cases[] = {
        {0.0, {0, 10, 20, 0}},  // the first frame
        {15.0, {5, 15, 25, 5}}, // the middle
    };
    for (const auto& c : cases)
        EXPECT_EQ(firings(clip(0, 30, c.frame), times), c.expected) << c.frame;
}

TEST(AnimationEvents, AClipOfNoFramesFiresItsEventsOncePerPlaybackStart)
{
    // Formerly the frame was taken modulo a cycle of zero frames.
    const AnimationInfo still = clip(12, 12, 12.0);
    // The event fires at the first 0, stays quiet at the repeated 0 and at 0.3 and 0.7 s, and
    // fires again when the time falls from 0.7 to 0. The last 0 is no step back, so it adds
    // nothing.
    EXPECT_EQ(firings(still, {0, 0, 3, 7, 0, 0}), (std::vector<int>{0, 0})) << "again once the time goes back";
}

TEST(AnimationEvents, ANameFiresOnceAmongSeveralPlaybacks)
{
    // Two separate clips carry an event of the same name at the same frame. Both calls add to one
    // list, and the second finds the name already there, so blended animations do not double a
    // sound.
    const AnimationInfo a = clip(0, 30, 0.0, "Step");
    const AnimationInfo b = clip(0, 30, 0.0, "Step");
    AnimationPlaybackInfo pa, pb;
    pa.animation = &a;
    pb.animation = &b;
    kj::Hash<const void*, EventSoundComponent::EventFrameState> state;
    kj::Array<kj::String> fired;
    collectAnimationEvents(pa, state, fired);
    collectAnimationEvents(pb, state, fired);
    EXPECT_EQ(fired.count(), 1);
}

TEST_F(EntitySounds, AnAnimationEventPlaysItsEventSound)
{
    // The queue item and the playback below keep raw pointers to these infos, so both clips have
    // to live until the last frame of the test.
    const AnimationInfo wings = clip(0, 30, 0.0, "WingStroke_Slow");
    kj::Entity* bird = commitEntity({EventSoundComponent::s_typeId, AnimationComponent::s_typeId});
    EventSound& stroke = *component<EventSoundComponent>(bird).events.insert(kj::String("WingStroke_Slow"));
    stroke.sounds.append(sound.addSound("Wing-Slow", 0.3));
    const Sound* slow = stroke.sounds[0].get();
    AnimationPlaybackQueueItem& item = component<AnimationComponent>(bird).primaryAnimationPlaybackQueue.items.emplace();
    item.animation = &wings;
    item.weight = 1.0f;
    // Out of its pace the stroke still plays, silent, so its order moves on; a stroke of no known
    // pace does not play.
    EventSound& unknown = *component<EventSoundComponent>(bird).events.insert(kj::String("WingStroke_Fast"));
    unknown.sounds.append(sound.addSound("Wing-Fast", 0.3));
    const AnimationInfo fast = clip(0, 30, 0.0, "WingStroke_Fast");
    // The second clip runs as a secondary playback beside the queued one, so both events come up
    // in the same tick and the count below covers both sources of animation.
    kj::SharedPtr<AnimationPlaybackInfo> other(new AnimationPlaybackInfo());
    other->animation = &fast;
    component<AnimationComponent>(bird).secondaryPlaybacks.append(other);
    // At a time scale of 1 the slow stroke has no share and its channel starts at volume zero; at
    // 0.55 it is the only stroke and is heard.
    const struct {
        float timeScale;
        float expectedVolume;
    } cases[] = {{1.0f, 0.0f}, {0.55f, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.timeScale);
        // The frames have a dt of zero, so the playback stays at frame 0 and the event would count
        // as already fired in the second case. Clearing the state makes it new again.
        component<EventSoundComponent>(bird).eventFrameState.clear();
        // The count before the frame is also the index of the first channel added by it. Exactly
        // one more channel shows that the slow stroke started and WingStroke_Fast did not.
        const int32_t before = sound.audio().oneShotChannels().count();
        frame(0.0f, c.timeScale);
        ASSERT_EQ(sound.audio().oneShotChannels().count(), before + 1);
        const GameAudio::ChannelRecord& played = sound.audio().oneShotChannels()[before];
        EXPECT_EQ(played.sound.get(), slow);
        EXPECT_EQ(played.volume > 0.0f, c.expectedVolume > 0.0f) << played.volume;
    }
}

// The ground's material picks the variants and the presets; a material without variants of its
// own keeps the default list but still takes its presets. No event sounds while the player dreams.
TEST_F(EntitySounds, AnEventSoundFollowsTheGroundAndIsSilentInADream)
{
    sound.audio().echoPresets().insert(kj::String("Cave"), EchoProperties())->delay = 320.0f;
    sound.audio().reverbPresets().insert(kj::String("Hall"), kj::ReverbProperties())->decayTime = 2800.0f;
    const kj::Handle<Sound> dirt = sound.addSound("Step-Dirt", 0.3);
    const kj::Handle<Sound> stone = sound.addSound("Step-Stone", 0.3);
    EventSoundComponent events;
    // The three cases part the lookups from each other: Stone has its own sound and an echo but no
    // reverb, Ice has both presets but no sound of its own, and the empty name matches no entry at
    // all.
    EventSound& step = *events.events.insert(kj::String("Footstep"), EventSound());
    step.sounds.append(dirt);
    step.materialToSound.insert(kj::String("Stone"), kj::Array<kj::Handle<Sound>>{stone});
    step.materialToEchoPreset.insert(kj::String("Stone"), kj::String("Cave"));
    step.materialToEchoPreset.insert(kj::String("Ice"), kj::String("Cave"));
    step.materialToReverbPreset.insert(kj::String("Ice"), kj::String("Hall"));
    PhysicsComponent body;
    kj::Random random;
    const struct {
        const char* ground;
        const Sound* expected;
        bool isEchoed, isReverbed;
    } cases[] = {
        {"", dirt.get(), false, false}, {"Stone", stone.get(), true, false}, {"Ice", dirt.get(), true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ground);
        body.groundMaterialName = c.ground;
        const int32_t before = sound.audio().oneShotChannels().count();
        playEventSound(kj::String("Footstep"), 1.0f, events, &body, nullptr, nullptr, sound.audio(), random);
        ASSERT_EQ(sound.audio().oneShotChannels().count(), before + 1);
        const GameAudio::ChannelRecord& played = sound.audio().oneShotChannels()[before];
        EXPECT_EQ(played.sound.get(), c.expected);
        // Effects are looked up by the channel that was just started; a non-zero echo or reverb
        // means that the preset named for the ground was found and attached.
        const kj::ChannelEffects* effects = sound.system().findChannelEffects(played.channel);
        ASSERT_NE(effects, nullptr);
        EXPECT_EQ(effects->echo != 0, c.isEchoed);
        EXPECT_EQ(effects->reverb != 0, c.isReverbed);
    }

    // The dreamer is not passed to playEventSound; the call is the same as in the loop above, so
    // the dream reaches it through shared state. No channel is started at all here, unlike the
    // sensor sounds, which start at volume zero in a dream world.
    registeredView(shared::playerView);
    kj::Entity* dreamer = commitEntity({PlayerComponent::s_typeId, PlayerControlComponent::s_typeId,
                                        TransformComponent::s_typeId, InteractionComponent::s_typeId});
    component<PlayerControlComponent>(dreamer).dreamType = "<DREAM_TEXT>";
    const int32_t before = sound.audio().oneShotChannels().count();
    playEventSound(kj::String("Footstep"), 1.0f, events, &body, nullptr, nullptr, sound.audio(), random);
    EXPECT_EQ(sound.audio().oneShotChannels().count(), before) << "silent while the player dreams";
}

// Adds a physics scene and a walking body to the audio fixture. Its sounds last 0.5 s, or five
// frames of 0.1 s, which the tests count on when they wait for a channel to end.
class SensorSounds : public EntitySounds {
protected:
    void SetUp() override
    {
        EntitySounds::SetUp();
        withScene();
        grass = sound.addSound("Step-Grass", 0.5);
        stone = sound.addSound("Step-Stone", 0.5);
        fallback = sound.addSound("Step-Dirt", 0.5);
    }

    // Gives Grass and Stone lists of their own and leaves any other material to the fallback. A
    // new sensor keeps its first contact silent, so tests that expect a sound at once set
    // skipNextPlay to false.
    kj::Entity* addWalker()
    {
        kj::Entity* walker = commitBall({10.0f, 10.0f, 10.0f}, false, {SensorSoundComponent::s_typeId});
        SensorSoundComponent& c = component<SensorSoundComponent>(walker);
        c.materialToSound.insert(kj::String("Grass"), SoundList{grass});
        c.materialToSound.insert(kj::String("Stone"), SoundList{stone});
        c.sounds.append(fallback);
        return walker;
    }
    // Writes the material name straight into the physics component, where the next tick reads it.
    // An empty name means off the ground as long as hasGroundActor is not set.
    void ground(kj::Entity* walker, const char* material)
    {
        component<PhysicsComponent>(walker).groundMaterialName = material;
    }
    // The sounds the tick of this frame started.
    std::vector<const Sound*> started(float dt = 0.1f)
    {
        // Compares channels by pointer and not by count, so a channel that ends during the tick
        // cannot hide one that starts. The audio is updated only after the new records have been
        // gathered, since that update may end channels.
        std::vector<SoundChannel*> before;
        for (const GameAudio::ChannelRecord& r : sound.audio().oneShotChannels())
            before.push_back(r.channel);
        world.updateTick(dt, dt, false, 1.0f, camera);
        std::vector<const Sound*> out;
        for (const GameAudio::ChannelRecord& r : sound.audio().oneShotChannels())
            if (std::find(before.begin(), before.end(), r.channel) == before.end())
                out.push_back(r.sound.get());
        sound.frame(dt);
        return out;
    }

    kj::Handle<Sound> grass, stone, fallback;
};

TEST_F(SensorSounds, EachTouchSoundsOnceAndTheFirstIsSilent)
{
    kj::Entity* walker = addWalker();
    // Off the ground (no material) nothing sounds, even with a list for other materials.
    const struct {
        const char* ground;
        int expected;
    } steps[] = {
        {"Grass", 0}, // the first contact after creation
        {"", 0},      {"Grass", 1}, {"Grass", 0}, {"", 0}, {"Stone", 1}, {"", 0}, {"Mud", 1}, {"", 0},
    };
    // Only a change from no contact to contact sounds: the second Grass in a row is the same touch
    // and gives 0. Mud has no list, so its touch plays the fallback and still counts as one.
    for (const auto& s : steps) {
        ground(walker, s.ground);
        EXPECT_EQ(int(started().size()), s.expected) << s.ground;
    }
}

TEST_F(SensorSounds, TheGroundMaterialPicksTheList)
{
    kj::Entity* walker = addWalker();
    component<SensorSoundComponent>(walker).skipNextPlay = false;
    const struct {
        const char* ground;
        const kj::Handle<Sound>* expected;
    } steps[] = {{"Grass", &grass}, {"", nullptr}, {"Stone", &stone}, {"", nullptr}, {"Sand", &fallback}};
    // The steps with an empty name end each touch, so that the next material is met as a new
    // contact and not as a change under a standing foot.
    for (const auto& s : steps) {
        ground(walker, s.ground);
        const std::vector<const Sound*> now = started();
        if (!s.expected) {
            EXPECT_TRUE(now.empty()) << s.ground;
            continue;
        }
        ASSERT_EQ(now.size(), 1u) << s.ground;
        EXPECT_EQ(now[0], s.expected->get()) << s.ground;
    }
}

// Standing on a body whose material has no name sounds the list for other materials, once per
// contact; stepping off (nothing under the body) arms the next one.
TEST_F(SensorSounds, ABodyWithoutAMaterialNameSoundsTheOtherList)
{
    // The material name is empty in each step, and only hasGroundActor tells standing from being
    // in the air. Without that flag the first two steps would look like no contact and give no
    // sound.
    kj::Entity* walker = addWalker();
    component<SensorSoundComponent>(walker).skipNextPlay = false;
    const struct {
        bool onBody;
        int expected;
    } steps[] = {{true, 1}, {true, 0}, {false, 0}, {true, 1}};
    for (const auto& s : steps) {
        ground(walker, "");
        component<PhysicsComponent>(walker).hasGroundActor = s.onBody;
        const std::vector<const Sound*> now = started();
        ASSERT_EQ(int(now.size()), s.expected) << s.onBody;
        if (s.expected) {
            EXPECT_EQ(now[0], fallback.get());
        }
    }
}

TEST_F(SensorSounds, AStartDelayHoldsNewSoundsWhilePlayingChannelsGoOn)
{
    kj::Entity* walker = addWalker();
    SensorSoundComponent& c = component<SensorSoundComponent>(walker);
    c.skipNextPlay = false;
    ground(walker, "Grass");
    EXPECT_EQ(started().size(), 1u);
    ASSERT_EQ(c.channels.count(), 1);
    ground(walker, "");
    started();
    // The delay is set after the Grass sound has started, so one channel is already being followed
    // when new sounds are held back.
    c.startDelay = 3.0f;
    ground(walker, "Stone");
    int during = 0;
    // 28 frames cover 2.8 s and three more reach 3.1 s, so the 3 s limit lies between them with
    // room for the rounding of 0.1. The Stone contact begins during the delay and is not lost: it
    // sounds once when the delay has run out.
    for (int i = 0; i < 28; ++i)
        during += int(started().size());
    EXPECT_EQ(during, 0) << "nothing in the first 3 s";
    EXPECT_EQ(c.channels.count(), 0) << "the playing channel was followed until it ended";
    int after = 0;
    for (int i = 0; i < 3; ++i)
        after += int(started().size());
    EXPECT_EQ(after, 1);
}

TEST_F(SensorSounds, InADreamWorldASensorSoundStartsAndStaysSilent)
{
    // Here the dream is a flag on the HUD and not the dream type of a player. The sensor sound is
    // started and followed as usual, only with a volume of zero.
    kj::Entity* hud = commitEntity({HUDComponent::s_typeId});
    component<HUDComponent>(hud).isDreamWorld = true;
    kj::Entity* walker = addWalker();
    SensorSoundComponent& c = component<SensorSoundComponent>(walker);
    c.skipNextPlay = false;
    ground(walker, "Grass");
    ASSERT_EQ(started().size(), 1u);
    ASSERT_EQ(c.channels.count(), 1);
    EXPECT_FLOAT_EQ(sound.audio().findChannel(c.channels[0].channel.get())->volume, 0.0f);
    frame();
    // The channel may have left the list by now. If it is still followed, the update after the
    // start must not have raised the volume, neither in the component's record nor in the audio's.
    if (!c.channels.isEmpty()) {
        EXPECT_FLOAT_EQ(c.channels[0].volume, 0.0f);
        EXPECT_FLOAT_EQ(sound.audio().findChannel(c.channels[0].channel.get())->volume, 0.0f);
    }
}

TEST_F(SensorSounds, ASensorWithout3DKeepsItsSoundsUnplaced)
{
    const struct {
        bool disable3D;
    } cases[] = {{true}, {false}};
    for (const auto& c : cases) {
        kj::Entity* walker = addWalker();
        SensorSoundComponent& s = component<SensorSoundComponent>(walker);
        s.skipNextPlay = false;
        s.disable3D = c.disable3D;
        // The walker stands at (10, 10, 10), some 690 units from the listener, while a placed
        // sound is already silent at 2. Only a sound without a place can be heard there.
        s.loudestVolumeDistance = 1.0f;
        s.silentDistance = 2.0f;
        ground(walker, "Grass");
        // The listener is far from the walker: a placed sound is out of hearing.
        const kj::Vector3<float> far(500.0f, 500.0f, 10.0f), ahead(0.0f, 1.0f, 0.0f);
        sound.audio().setListeners(&far, &ahead, 1);
        // The tick is kept short and the two audio frames add 0.1 s, so the 0.5 s sound is still
        // running when the mix is measured. The buffer holds two floats for each of the 4800
        // frames.
        started(1.0f / 60.0f);
        ASSERT_EQ(s.channels.count(), 1);
        sound.frame(0.05f);
        sound.frame(0.05f);
        float loudest = 0.0f;
        std::vector<float> mix(4800 * 2);
        sound.system().renderLoopback(mix.data(), 4800);
        for (float v : mix)
            loudest = std::max(loudest, std::fabs(v));
        if (c.disable3D)
            EXPECT_GT(loudest, 0.05f);
        else
            EXPECT_LT(loudest, 0.01f);
        removeBall(walker);
        // One second lets the sound of this case run out. The audible case comes first, and what
        // was left of it would otherwise be measured in the mix of the silent one.
        for (int i = 0; i < 10; ++i)
            sound.frame(0.1f);
    }
}

TEST_F(SensorSounds, ATriggerSensorNamesTheTerrainFaceUnderItAndTheShapesMaterial)
{
    // A terrain of grass up to x = 50 and the stone of the village square beyond.
    static kj::String grassName("Grass"), stoneName("Stone"), woodName("Wood");
    kj::PhysicsMaterial* grassMaterial = physics.acquireMaterial(grassName, 0.5f, 0.5f, 0.1f, true);
    kj::PhysicsMaterial* stoneMaterial = physics.acquireMaterial(stoneName, 0.5f, 0.5f, 0.1f, true);
    kj::PhysicsMaterial* woodMaterial = physics.acquireMaterial(woodName, 0.5f, 0.5f, 0.1f, true);
    // The face callbacks are lambdas without captures, so they can reach this table only because
    // it is static.
    static kj::PhysicsMaterial* faces[2];
    faces[0] = grassMaterial;
    faces[1] = stoneMaterial;
    kj::PhysicsShape terrain;
    terrain.faceAt = [](const void*, const kj::Vector3<float>& p) { return p.x < 50.0f ? 0 : 1; };
    terrain.faceMaterial = [](const void*, int32_t face) { return faces[face]; };
    kj::PhysicsShape plank;
    plank.material = woodMaterial;

    TransformComponent transform;
    // A terrain has a material for each face, so a position is needed to choose one: x = 10 gives
    // face 0, Grass, and x = 60 face 1, Stone, while without a transform there is no name. The
    // plank has one material for the whole shape and needs no position. A contact without another
    // shape gives null.
    const struct {
        const kj::PhysicsShape* shape;
        float x;
        bool hasTransform;
        const char* expected;
    } cases[] = {{&terrain, 10.0f, true, "Grass"}, {&terrain, 60.0f, true, "Stone"}, {&terrain, 60.0f, false, nullptr},
                 {&plank, 60.0f, false, "Wood"},   {nullptr, 0.0f, true, nullptr}};
    for (const auto& c : cases) {
        kj::PhysicsContext::OverlapInfo contact;
        contact.otherShape = const_cast<kj::PhysicsShape*>(c.shape);
        transform.position = {c.x, 0.0f, 0.0f};
        const kj::String* name = findContactMaterialName(contact, c.hasTransform ? &transform : nullptr);
        if (!c.expected)
            EXPECT_EQ(name, nullptr) << c.x;
        else {
            ASSERT_NE(name, nullptr) << c.x;
            EXPECT_EQ(*name, c.expected);
        }
    }

    // A footstep sensor walking from the grass onto the square.
    kj::Entity* walker = addWalker();
    SensorSoundComponent& s = component<SensorSoundComponent>(walker);
    s.skipNextPlay = false;
    s.physicsSensor = kj::SharedPtr<kj::PhysicsShape>(new kj::PhysicsShape);
    kj::PhysicsContext::OverlapInfo touch;
    // The overlap is stored under the sensor's own shape, which is how the tick finds the contacts
    // of this walker among all the others.
    touch.shape = s.physicsSensor.get();
    touch.otherShape = &terrain;
    const struct {
        float x;
        bool touches;
        const kj::Handle<Sound>* expected;
    } steps[] = {{40.0f, true, &grass}, {45.0f, false, nullptr}, {55.0f, true, &stone}};
    for (const auto& step : steps) {
        // Overlaps stay until they are cleared, so a step without a touch has to empty the set.
        // The step at x = 45 lifts the foot; the touch at 55 is then a new one and names the face
        // under the walker's new position.
        physics.triggerOverlaps.clear();
        if (step.touches)
            physics.triggerOverlaps.emplace(s.physicsSensor.get(), touch);
        component<TransformComponent>(walker).position.x = step.x;
        const std::vector<const Sound*> now = started();
        if (!step.expected) {
            EXPECT_TRUE(now.empty()) << step.x;
            continue;
        }
        ASSERT_EQ(now.size(), 1u) << step.x;
        EXPECT_EQ(now[0], step.expected->get()) << step.x;
    }
    // The stored overlap points to the local terrain shape and to the sensor, so it goes before
    // either of them does. Each material acquired above is released once.
    physics.triggerOverlaps.clear();
    s.physicsSensor = kj::SharedPtr<kj::PhysicsShape>();
    for (kj::PhysicsMaterial* m : {grassMaterial, stoneMaterial, woodMaterial})
        physics.releaseMaterial(m);
}

// The sensor particle rule: the effect attached to a walker emits while the walker's ground is
// one of its materials and its pace lies within the range (both bounds in); otherwise, and in a
// still world, it does not. Only the emission is switched: the effect stays enabled, so the
// particles already out live on.
TEST_F(EntitySounds, SensorParticlesEmitOnTheirMaterialsWithinTheirPace)
{
    // The system is called directly below and not through a tick, so its view is registered here,
    // before the entities it should hold are committed.
    registeredView(shared::sensorParticleView);
    kj::Entity* walker = commitEntity({TransformComponent::s_typeId, PhysicsComponent::s_typeId,
                                       CharacterMotionComponent::s_typeId});
    kj::Entity* dust = commitEntity({TransformComponent::s_typeId, ParticleComponent::s_typeId,
                                     AttachmentComponent::s_typeId, SensorParticleComponent::s_typeId});
    component<AttachmentComponent>(dust).parentEntityId = walker->m_id;
    SensorParticleComponent& sensor = component<SensorParticleComponent>(dust);
    sensor.materials = kj::makeShared<kj::Array<kj::String>>(kjtest::names({"Sand", "Dirt"}));
    sensor.activationDuration = 0.25f;
    sensor.activationSpeedRange = {1.0f, 5.0f};
    ParticleComponent& effect = component<ParticleComponent>(dust);
    effect.isEnabled = true;
    effect.emitters.append(makeParticleEmitter(ParticleEffectParams()));
    // The fourth case follows an emitting one by only 0.1 s, yet emission stops at once: the 0.25
    // s timer does not hold it on. The last case would pass on both material and pace, and only
    // its dt of zero keeps it off.
    const struct {
        const char* ground;
        float speed;
        float dt;
        bool emits;
    } cases[] = {{"Sand", 0.5f, 0.1f, false}, {"Sand", 1.0f, 0.1f, true}, {"Dirt", 5.0f, 0.1f, true},
                 {"Sand", 6.0f, 0.1f, false}, {"Turf", 3.0f, 0.1f, false}, {"", 3.0f, 0.1f, false},
                 {"Sand", 3.0f, 0.0f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ground) + " at " + std::to_string(c.speed));
        component<PhysicsComponent>(walker).groundMaterialName = c.ground;
        // The factors 0.6 and 0.8 make a vector whose length is the wanted speed, for example (3,
        // 4, 0) for 5. The pace is thus tested as a length, and reading a single axis would give
        // the wrong answer at the bounds.
        component<CharacterMotionComponent>(walker).previousVelocity = {c.speed * 0.6f, c.speed * 0.8f, 0.0f};
        GameSystems::updateSensorParticles(c.dt, nullptr);
        EXPECT_EQ(effect.emitters[0]->isEmitting(), c.emits);
        EXPECT_TRUE(effect.isEnabled);
        if (c.emits) {
            // Sand at 1 and Dirt at 5 follow each other, and the timer must read the full 0.25
            // after both, so it is set anew and does not just run down from the first contact.
            EXPECT_FLOAT_EQ(sensor.timer, 0.25f) << "set at each activating contact";
        }
    }
}

} // namespace
