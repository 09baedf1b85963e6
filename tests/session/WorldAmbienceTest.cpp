// The world's ambience on the loopback device: the phase weights of the day, the selection by
// name gates, places, drunkenness and the endings, the mix types, the slots' fades, the masking
// sound, the outside and portal ambiences and the butterfly dream's silence.
#include "session/WorldAmbience.h"

#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "game/SharedViews.h"
#include "world/SoundAmbience.h"
#include "world/SoundParams.h"
#include "world/WorldParams.h"
#include "worldgen/WorldMapRecords.h"

#include "support/EntitySupport.h"
#include "support/LoopbackAudioSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kjtest::LoopbackAudio;

// Each row gives an hour and the weight expected of each slot then. At 7.5 sunrise hands over to
// day and at 21.5 sunset hands over to night, so the two slots of a pair weigh 0.5 each and still
// sum to 1.
TEST(PhaseWeights, TheDefaultDayWeighsItsSlotsByTheHour)
{
    const struct {
        float hour;
        float allTimes, exceptNight, sunrise, day, sunset, night;
    } cases[] = {
        {14.0f, 1, 1, 0, 1, 0, 0},       {7.0f, 1, 1, 1, 0, 0, 0},        {23.0f, 1, 0, 0, 0, 0, 1},
        {7.5f, 1, 1, 0.5f, 0.5f, 0, 0}, {21.5f, 1, 1, 0, 0, 0.5f, 0.5f},
    };
    // The hours in the table rest on the default phase times, so a change to those defaults moves
    // the expected weights too.
    const TimeParams time;
    for (const auto& c : cases) {
        SoundAmbienceDesc d;
        d.computePhaseWeights(c.hour, time);
        // The order must be that of slots(), since the two are compared by index.
        const float expected[6] = {c.allTimes, c.exceptNight, c.sunrise, c.day, c.sunset, c.night};
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(d.slots()[size_t(i)]->targetVolume, expected[i], 1e-5f) << c.hour << " slot " << i;
        // The flag is expected for the full night at 23 only. At 21.5 the night slot already
        // weighs 0.5, yet the flag is still off.
        EXPECT_EQ(d.allTimesExceptNight.isNightFadeEnabled, c.hour == 23.0f) << c.hour;
    }
}

// A ramp within one day runs plainly from a to b: 5 o'clock is half way from 4 to 6 and gives 0.5.
// One across midnight is split there, and each side is scaled by its length over 24 hours. From 22
// to 2 both sides last two hours, so 23 and 1 are each half way through theirs and give 0.5 * 2 /
// 24, about 0.042, and the end at 2 gives 2 / 24, about 0.083.
TEST(PhaseWeights, ARampAcrossMidnightWeighsEachSideByItsShareOfTheDay)
{
    // Past its end a ramp gives 0 and not its end value: 7 o'clock after a ramp from 4 to 6 yields
    // 0, though b is 1. An hour below zero is wrapped into the day, so -19 counts as 5.
    const struct {
        float hour, from, to, a, b, expected;
    } cases[] = {
        {5.0f, 4.0f, 6.0f, 0.0f, 1.0f, 0.5f},  {4.0f, 4.0f, 6.0f, 0.0f, 1.0f, 0.0f},
        {7.0f, 4.0f, 6.0f, 0.0f, 1.0f, 0.0f},  {23.0f, 22.0f, 2.0f, 0.0f, 1.0f, 0.5f * 2.0f / 24.0f},
        {1.0f, 22.0f, 2.0f, 0.0f, 1.0f, 0.5f * 2.0f / 24.0f}, {2.0f, 22.0f, 2.0f, 0.0f, 1.0f, 2.0f / 24.0f},
        {-19.0f, 4.0f, 6.0f, 0.0f, 1.0f, 0.5f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(phaseRamp(c.hour, c.from, c.to, c.a, c.b), c.expected, 1e-6f) << c.hour;
}

// A test fills params with descriptions, sets the frame and the flags, and calls run() for each
// step of time. The frame and the ambiences last from one run to the next, so a test with several
// cases has to set again whatever an earlier case changed.
class WorldAmbience : public testing::Test {
protected:
    void SetUp() override
    {
        // SetUp runs for each test but the registration outlasts it, so a view that already has an
        // index is left alone.
        for (kj::EntityView* view : {static_cast<kj::EntityView*>(&shared::portalView)})
            if (view->registrationIndex() < 0)
                kj::EntityDatabase::registerView(view);
        // The entity database is shared by the tests too; a door or a player left from another one
        // would be heard or asked here.
        kj::EntityDatabase::clear();
        loopSound = sound.addSound("Forest-Day", 5.0);
        birdSound = sound.addSound("Bird-01", 0.3);
        // At 14 o'clock the day slot weighs 1 and the night slot 0, which the tests below count
        // on.
        frame.hour = 14.0f;
        // The frame points at the set, so a flag inserted later is seen by the next run without
        // touching the frame.
        frame.flags = &flags;
        frame.worldFileName = "World-Trevinor";
    }
    void TearDown() override
    {
        kj::EntityDatabase::clear();
        params.ambiences.removeAll();
        for (int i = 0; i < 3; ++i)
            sound.frame(0.1f);
    }

    // A description heard at all times with one loop.
    SoundAmbienceDesc& add(const char* name, SoundAmbienceMixType mix = SoundAmbienceMixType::ReplacePrev)
    {
        // Tests hold on to the returned reference while they add further descriptions, so the
        // container must keep its elements where they are.
        SoundAmbienceDesc& d = params.ambiences.emplace();
        d.name = name;
        d.mixType = mix;
        // The loop is found by name and must be one of the sounds that SetUp added.
        d.allTimes.loops.emplace().name = "Forest-Day";
        return d;
    }
    // The ambience is updated before the device moves on by the same time, so what an update
    // starts or stops takes effect within the same step.
    void run(float dt = 0.1f)
    {
        updateWorldAmbience(dt, params, frame, audible, isDreamAmbiencePending, sound.audio());
        sound.frame(dt);
    }
    // The target volume tells the selection at once, while the volume itself may still be fading.
    // The slot for all times is asked because it has full weight at any hour; a description dimmed
    // to zero counts as not selected.
    bool isSelected(const SoundAmbienceDesc& d) const { return d.allTimes.targetVolume > 0.0f; }
    // One entry for each description, in the order in which they were added.
    std::vector<bool> selection() const
    {
        std::vector<bool> out;
        for (const SoundAmbienceDesc& d : params.ambiences)
            out.push_back(isSelected(d));
        return out;
    }

    LoopbackAudio sound;
    kj::Handle<Sound> loopSound, birdSound;
    SoundParams params;
    AmbienceFrame frame;
    kj::Set<kj::String> flags;
    kj::Array<kj::String> audible;
    bool isDreamAmbiencePending = false;
};

// All the descriptions keep what lies beneath them, so that none hides another and the selection
// shows the name gates alone.
TEST_F(WorldAmbience, TheNameGateLetsThroughWhatThePlaceAndThePlayerName)
{
    add("", SoundAmbienceMixType::KeepPrev);
    add("World-Trevinor", SoundAmbienceMixType::KeepPrev);
    add("Landmark-Oakford", SoundAmbienceMixType::KeepPrev);
    add("Area_Marsh", SoundAmbienceMixType::KeepPrev);
    add("<DRUNKENNESS_80>", SoundAmbienceMixType::KeepPrev);
    add("<DRUNKENNESS_60>", SoundAmbienceMixType::KeepPrev);
    add("<Forest>", SoundAmbienceMixType::KeepPrev);
    add("Interior-Inn", SoundAmbienceMixType::KeepPrev);
    // Drunkenness is asked of a player, so one is made and its control component handed to the
    // frame below.
    kj::Entity* player = kj::EntityDatabase::getTransaction().createEntity(1, nullptr);
    player->addComponent(kjtest::makeComponent(PlayerControlComponent::s_typeId));
    kj::EntityDatabase::getTransaction().commit();
    PlayerControlComponent& control = *kj::requiredComponent<PlayerControlComponent>(*player);
    // The frame is given pointers to these locals. They live until the body ends, and TearDown
    // runs only the sound after that, not the ambience.
    const kj::String landmark("Landmark-Oakford-12-7");
    WorldMapArea marsh;
    marsh.name = "Area_Marsh";
    kj::Array<WorldMapArea*> areas;
    areas.append(&marsh);

    // The expected values follow the order of the add calls. A world's name has to match whole, so
    // "Interior-Inn" stays out in "Interior-Inn-01", whereas a landmark's id may go on after the
    // name, as "Landmark-Oakford-12-7" does. At 0.85 the gate of 80 opens and that of 60 does not
    // open with it.
    const struct {
        const char* world;
        bool atLandmark, inMarsh;
        float drunkenness;
        std::vector<bool> expected;
    } cases[] = {
        {"World-Trevinor", false, false, 0.0f, {true, true, false, false, false, false, true, false}},
        {"Interior-Inn-01", false, false, 0.0f, {true, false, false, false, false, false, true, false}},
        {"World-Trevinor", true, true, 0.0f, {true, true, true, true, false, false, true, false}},
        {"World-Trevinor", false, false, 0.85f, {true, true, false, false, true, false, true, false}},
        {"World-Trevinor", false, false, 0.1f, {true, true, false, false, false, false, true, false}},
    };
    for (const auto& c : cases) {
        frame.worldFileName = c.world;
        frame.landmarkId = c.atLandmark ? &landmark : nullptr;
        frame.areas = c.inMarsh ? &areas : nullptr;
        frame.player = &control;
        frame.hasDrunkenness = true;
        frame.drunkenness = c.drunkenness;
        run();
        EXPECT_EQ(selection(), c.expected) << c.world << " " << c.drunkenness;
    }
}

// The last one added is the topmost. ReplacePrev silences what is beneath it and leaves what is
// above, so in the middle it drops the first only. EqPrev lets those beneath play on, but muffled
// to 8000 Hz, while its own cut-off stays at 22000.
TEST_F(WorldAmbience, TheMixTypesDecideWhatPlaysBeneathTheTopmost)
{
    using M = SoundAmbienceMixType;
    const struct {
        M d1, d2, d3;
        std::vector<bool> expected;
        float cutOffs[3];
    } cases[] = {
        {M::KeepPrev, M::KeepPrev, M::ReplacePrev, {false, false, true}, {22000, 22000, 22000}},
        {M::KeepPrev, M::ReplacePrev, M::KeepPrev, {false, true, true}, {22000, 22000, 22000}},
        {M::KeepPrev, M::KeepPrev, M::EqPrev, {true, true, true}, {8000, 8000, 22000}},
    };
    for (const auto& c : cases) {
        // New descriptions for each case, so that no target or cut-off is carried over from the
        // one before.
        params.ambiences.removeAll();
        add("", c.d1);
        add("", c.d2);
        add("", c.d3);
        run();
        EXPECT_EQ(selection(), c.expected);
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(params.ambiences[i].allTimes.targetOcclusionCutOffHz, c.cutOffs[i]) << i;
    }
}

TEST_F(WorldAmbience, SlotsFadeOverTwoSecondsWithALoopAndATenthWithout)
{
    SoundAmbienceDesc& looped = add("");
    SoundAmbienceDesc& bare = add("", SoundAmbienceMixType::KeepPrev);
    bare.allTimes.loops.removeAll();
    bare.allTimes.randomSounds.emplace().sounds.append("Bird-01");
    // Forty steps of 0.1 s make 4 s, twice the longer fade, so both slots start the measurement
    // from full volume.
    for (int i = 0; i < 40; ++i)
        run();
    ASSERT_FLOAT_EQ(looped.allTimes.volume, 1.0f);
    ASSERT_FLOAT_EQ(bare.allTimes.volume, 1.0f);
    ASSERT_NE(looped.allTimes.loops[0].channel, 0u);

    // Nothing selected any more (the intro's transition): the fade handed on is -1.
    flags.insert(kj::String("IntroTransitionReady"));
    // Half of the short fade: the slot without a loop falls to 0.5 and the looped one by 0.05 / 2
    // to 0.975. A whole tenth of a second would already empty the first and show nothing of its
    // rate.
    run(0.05f);
    EXPECT_NEAR(looped.allTimes.volume, 1.0f - 0.05f / 2.0f, 1e-5f);
    EXPECT_NEAR(bare.allTimes.volume, 0.5f, 1e-5f);
    for (int i = 0; i < 80; ++i)
        run();
    EXPECT_FLOAT_EQ(looped.allTimes.volume, 0.0f);
    EXPECT_EQ(looped.allTimes.loops[0].channel, 0u) << "a silent loop of a silent slot stops";
}

TEST_F(WorldAmbience, AFadeOfZeroOnTheTopmostTakesEveryTargetAtOnce)
{
    SoundAmbienceDesc& below = add("", SoundAmbienceMixType::KeepPrev);
    SoundAmbienceDesc& top = add("", SoundAmbienceMixType::KeepPrev);
    top.fadeDuration = 0.0f;
    // One step of 0.1 s is enough here, where the usual two seconds would have brought the volume
    // to 0.05 only.
    run();
    for (SoundAmbienceDesc* d : {&below, &top}) {
        EXPECT_FLOAT_EQ(d->allTimes.volume, 1.0f);
        EXPECT_FLOAT_EQ(d->allTimes.loops[0].currentVolume, 1.0f);
        EXPECT_FLOAT_EQ(d->day.volume, 1.0f);
        EXPECT_FLOAT_EQ(d->night.volume, 0.0f);
    }
    // The flag is not set, so the lower description drops out. It falls silent at once because the
    // topmost, still selected, has the fade of zero.
    below.requiredFlags.append("Never");
    run();
    EXPECT_FLOAT_EQ(below.allTimes.volume, 0.0f);
    EXPECT_FLOAT_EQ(below.allTimes.loops[0].currentVolume, 0.0f);
}

TEST_F(WorldAmbience, TheMaskingSoundPlaysOnceEachTimeItsSlotBecomesAudible)
{
    SoundAmbienceDesc& d = add("");
    d.allTimes.loops.removeAll();
    SoundRandom& masking = d.allTimes.maskingSound;
    masking.sounds.append("Bird-01");
    // Both ends are equal, so the interval drawn is one second each time and the frames below can
    // be counted against it.
    masking.intervalRange = {1.0f, 1.0f};
    // Counts the frames in which the number of the sound's channels rose.
    const auto plays = [&](int frames) {
        int started = 0;
        for (int i = 0; i < frames; ++i) {
            const int32_t before = int32_t(masking.channels.count());
            run();
            started += masking.channels.count() > before ? 1 : 0;
        }
        return started;
    };
    // Four seconds hold several intervals, so a sound that repeated by its interval would be
    // counted more than once.
    EXPECT_EQ(plays(40), 1) << "once, however long it stays audible";
    d.requiredFlags.append("Dawn");
    EXPECT_EQ(plays(5), 0);
    // With the five frames before, 2.5 s of silence: longer than the interval, which could
    // otherwise hold back the next start.
    EXPECT_EQ(plays(20), 0) << "silent, the interval passes";
    flags.insert(kj::String("Dawn"));
    EXPECT_EQ(plays(20), 1) << "audible again";
}

// In the hall the description beneath still gets 0.5, although a ReplacePrev one lies over it: the
// endings set the volumes past the mix types. Turning off the lights lowers only the ending's own,
// from 1 to 0.3.
TEST_F(WorldAmbience, TheCoboldEndingsDimTheWorld)
{
    add("", SoundAmbienceMixType::KeepPrev);
    add("World-Ending-Cobold-001", SoundAmbienceMixType::ReplacePrev);
    frame.worldFileName = "World-Ending-Cobold-001";
    const struct {
        std::vector<const char*> flags;
        float other, ending;
    } cases[] = {
        {{"Area_CoboldEnding_HallOfKings"}, 0.5f, 1.0f},
        {{"Area_CoboldEnding_HallOfKings", "FinalCoboldTurnsOffLights"}, 0.5f, 0.3f},
        {{"Area_CoboldEnding_FinalCobold"}, 0.0f, 0.6f},
        {{"Area_CoboldEnding_FinalCobold", "FinalCoboldEndsTheWorld"}, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        // The set is emptied so that each row stands for its own flags and not for those of the
        // rows before.
        flags.clear();
        for (const char* flag : c.flags)
            flags.insert(kj::String(flag));
        run();
        EXPECT_FLOAT_EQ(params.ambiences[0].allTimes.targetVolume, c.other) << c.flags.back();
        EXPECT_FLOAT_EQ(params.ambiences[1].allTimes.targetVolume, c.ending) << c.flags.back();
    }
}

TEST_F(WorldAmbience, ALoopStartsAgainAfterAChangeOfWorldSilencedIt)
{
    SoundAmbienceDesc& d = add("");
    run();
    const uint64_t first = d.allTimes.loops[0].channel;
    ASSERT_NE(first, 0u);
    // What a change of world does to the game audio: every channel faded out and forgotten.
    sound.audio().soundSystem()->fadeOutAllChannels();
    sound.audio().clearOneShotChannels();
    sound.audio().clearLoopChannels();
    // The description still holds the number of the silenced channel; the update has to notice
    // that the audio no longer knows it and start another.
    run();
    const uint64_t again = d.allTimes.loops[0].channel;
    EXPECT_NE(again, 0u);
    EXPECT_NE(again, first);
    EXPECT_NE(sound.record(again), nullptr) << "the game audio knows the new channel";
}

TEST_F(WorldAmbience, TheButterflyDreamSilencesEverythingAtOnce)
{
    SoundAmbienceDesc& d = add("");
    for (int i = 0; i < 30; ++i)
        run();
    ASSERT_GT(d.allTimes.volume, 0.9f);
    frame.isButterflyDream = true;
    // One step only: the usual fade of a loop would still leave the volume at about 0.95.
    run();
    EXPECT_FLOAT_EQ(d.allTimes.volume, 0.0f);
    EXPECT_FLOAT_EQ(d.allTimes.targetVolume, 0.0f);
    EXPECT_FLOAT_EQ(d.allTimes.loops[0].currentVolume, 0.0f);
    EXPECT_EQ(d.allTimes.loops[0].channel, 0u);
}

TEST_F(WorldAmbience, AnInteriorIsHeardThroughItsDoorAndTheContinentFromInside)
{
    SoundAmbienceDesc& forest = add("World-Trevinor");
    SoundAmbienceDesc& inn = add("Interior-Inn-01", SoundAmbienceMixType::KeepPrev);

    // Outside, 6.5 units from the inn's door.
    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    kj::Entity* door = transaction.createEntity(7, nullptr);
    for (uint32_t type : {ExitPortalComponent::s_typeId, TransformComponent::s_typeId, ItemComponent::s_typeId})
        door->addComponent(kjtest::makeComponent(type));
    // Committed before the components are looked up and filled in, and before the run that goes
    // through the portals.
    transaction.commit();
    kj::requiredComponent<ExitPortalComponent>(*door)->world = WorldId("Interior-Inn-01");
    kj::requiredComponent<ItemComponent>(*door)->isOpenable = true;
    kj::requiredComponent<TransformComponent>(*door)->position = {106.5f, 100.0f, 0.0f};
    frame.listener = {100.0f, 100.0f, 0.0f};
    run();
    // The volume and the cut-off are there after one step, so what comes through a door takes its
    // values without a fade.
    EXPECT_FLOAT_EQ(inn.allTimes.volume, 0.5f);
    EXPECT_FLOAT_EQ(inn.allTimes.occlusionCutOffHz, 200.0f);
    EXPECT_FLOAT_EQ(inn.allTimes.targetOcclusionCutOffHz, 200.0f);
    EXPECT_EQ(kjtest::toVector(audible), std::vector<std::string>{"World-Trevinor"}) << "not the one behind the door";

    // Inside a cellar that lets the continent be heard.
    frame.isInterior = true;
    frame.isMainWorld = true;
    frame.outsideCutOffHz = 80.0f;
    frame.worldFileName = "Interior-Inn-Cellar-01";
    // About 146 units from the door, which is still in the world, so that the inn plays no part in
    // what follows.
    frame.listener = {0.0f, 0.0f, 0.0f};
    run();
    EXPECT_FLOAT_EQ(forest.day.targetVolume, 1.0f);
    EXPECT_FLOAT_EQ(forest.allTimes.targetOcclusionCutOffHz, 80.0f);
    // The cut-off is at its target after a single step and does not sweep down while the player
    // stands inside.
    EXPECT_FLOAT_EQ(forest.allTimes.occlusionCutOffHz, 80.0f);
    EXPECT_EQ(kjtest::toVector(audible), std::vector<std::string>{"World-Trevinor"}) << "kept inside";
    frame.isOutsideAllowed = false;
    run();
    EXPECT_FLOAT_EQ(forest.allTimes.targetVolume, 0.0f);
}

} // namespace
