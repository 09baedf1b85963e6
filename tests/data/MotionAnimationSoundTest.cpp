// The motion, animation, action and sound components: the meadow templates of the game's own
// data, the run-time ids that loading clears, the clip that reading nextPrimaryAnimation makes,
// the independence of cloned event sounds and the stopping of a looping sound.
#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/text/ReflectParser.h"

#include "support/ArchiveSupport.h"
#include "support/EntityDatabaseSupport.h"
#include "support/EntityTemplateSupport.h"
#include "support/PackedDataSupport.h"
#include "support/GameModelsSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <vector>

namespace {

// Sound names in templates resolve as the game resolves them: a name with no sound gives a
// handle to nothing.
void installSoundParser()
{
    // The lambda runs once per process, on the first call; later calls find the static set and
    // register nothing a second time.
    static const bool installed = [] {
        // The name is parsed even when handle is null, so the parser moves past it and stands at
        // the right place for what follows. In that case nothing is looked up or stored.
        kj::ReflectParser::registerCustomParser<kj::Handle<Sound>>([](kj::ReflectParser& parser, kj::Handle<Sound>* handle) {
            kj::String name = parser.parseString();
            if (handle)
                *handle = findSoundHandle(name.cStr());
        });
        // Only these two names get a sound. The hare's footstep lists one name that resolves and
        // one that does not, and the checks below need exactly that mix.
        kj::registerResource<Sound>("Hare-Step-01", kj::makeShared<Sound>());
        kj::registerResource<Sound>("Brook-Loop", kj::makeShared<Sound>());
        return true;
    }();
    (void)installed;
}

using Meadow = kjtest::DatabaseTest;

// Instantiates four templates in one transaction, commits it, then finds each entity by id and
// compares its components with the values in the template text. A change to the wildlife data
// therefore has to be matched here.
TEST_F(Meadow, EveryTemplateOfTheWildlifeFileBecomesAnEntity)
{
    // Has to come before the templates are loaded and instantiated, as those are the steps that
    // turn sound names in the text into handles.
    installSoundParser();
    kjtest::registerGameModels(); // the creatures name the models the build makes
    kjtest::PackedData data;
    ASSERT_TRUE(data.pack());
    kj::AutoPtr<kj::EntityTemplateLibrary> library = data.loadTemplates({"Entities/Wildlife.txt"});
    ASSERT_TRUE(library);
    // Ids follow the order of the names: Hare 300, Reeds 301, Brook 302, RunningDust 303. The
    // lookups below use these numbers, so a name put in the middle would shift the ones after it.
    int id = 300;
    for (const char* name : {"Hare", "Reeds", "Brook", "RunningDust"}) {
        kj::EntityTemplate* found = library->getTemplate(name);
        ASSERT_NE(found, nullptr) << name;
        found->instantiate(transaction(), id++);
    }
    // The entities were instantiated into the transaction, so the database is asked for them only
    // after the commit.
    transaction().commit();

    kj::Entity* hare = kj::EntityDatabase::findEntity(300);
    ASSERT_NE(hare, nullptr);
    EXPECT_EQ(hare->componentCount(), 12);
    EXPECT_EQ(hare->getComponent<AIControlComponent>()->sightFOV, 340.0f);
    const auto* motion = hare->getComponent<CharacterMotionComponent>();
    EXPECT_EQ(motion->sprintSpeed, 9.0f);
    EXPECT_EQ(motion->aggroSpeed, 0.0f) << "speeds a template leaves out stay 0";
    EXPECT_EQ(motion->terminalVelocity, 50.0f);
    EXPECT_TRUE(motion->isFodderCharacter);
    EXPECT_EQ(motion->rayTestCacheIndex, -1);
    EXPECT_EQ(hare->getComponent<HoppingAnimationComponent>()->duration, 0.35f);
    const auto* animation = hare->getComponent<AnimationComponent>();
    EXPECT_EQ(animation->fallDelay, 0.3f);
    EXPECT_FALSE(animation->isSignatureAnimationEnabled);
    EXPECT_EQ(animation->rideAnimationName, "Carried");
    EXPECT_EQ(animation->nextPrimaryAnimation, nullptr);

    // Actions are checked by position, so their order in the template counts: index 2 has to be
    // AttackPrimary and index 3 Threaten.
    const auto* actions = hare->getComponent<ActionComponent>();
    ASSERT_EQ(actions->actions.count(), 4);
    EXPECT_EQ(actions->actions[2].name, "AttackPrimary");
    EXPECT_EQ(actions->actions[3].name, "Threaten");
    EXPECT_EQ(actions->actions[0].input, InputConfigAction::Jump);
    EXPECT_EQ(actions->actions[0].cooldownRange.y, 1.5f);
    EXPECT_EQ(actions->actions[0].targetId, -1);
    EXPECT_FALSE(actions->actions[1].consumeInput);
    EXPECT_EQ(actions->actions[1].input, InputConfigAction::Last);
    const kj::Array<AnimationDesc>* leap = actions->animationSequences.find("Leap");
    ASSERT_NE(leap, nullptr);
    ASSERT_EQ(leap->count(), 2);
    // Optional fields tell "not given" from a value: useEndFrame and forcedMoveDistance are set by
    // the template, while interruptEndFrame has to stay empty rather than become 0.
    EXPECT_EQ((*leap)[0].useEndFrame.value(), 6);
    EXPECT_EQ((*leap)[0].forcedMoveDistance.value(), 3.0f);
    EXPECT_FALSE((*leap)[0].interruptEndFrame.hasValue());
    EXPECT_FALSE((*leap)[1].allowHeadTracking);
    const AnimationDesc& thump = (*actions->animationSequences.find("Thump"))[0];
    EXPECT_EQ(thump.tracker.value(), "Alert");
    EXPECT_EQ(thump.trackingDirection, OrientationType::LookDirection2D);

    const auto* events = hare->getComponent<EventSoundComponent>();
    EXPECT_EQ(events->masterVolume, 0.8f);
    const EventSound* step = events->events.find("Footstep");
    ASSERT_NE(step, nullptr);
    // Both names keep their place in the list although just one resolves: an unknown sound becomes
    // an empty handle and is not dropped, so the indexes still match the template.
    ASSERT_EQ(step->sounds.count(), 2);
    EXPECT_TRUE(step->sounds[0].hasValue()) << "a registered sound";
    EXPECT_FALSE(step->sounds[1].hasValue()) << "a name with no sound";
    EXPECT_EQ(step->materialToSound.find("Grass")->count(), 1);
    EXPECT_EQ(*step->materialToReverbPreset.find("Stone"), "Cave");
    EXPECT_EQ(step->maxVolumeChange, 0.2f);
    EXPECT_EQ(events->secondaryEvents.find("Thump")->pitchRange.x, 0.9f);
    const auto* rustle = hare->getComponent<SensorSoundComponent>();
    EXPECT_EQ(rustle->sensor->radius, 0.3f);
    EXPECT_EQ(rustle->sounds.count(), 2);
    EXPECT_EQ(*rustle->materialToEchoPreset.find("Bush"), "Small");
    EXPECT_EQ(rustle->speedThreshold, 1.0f);
    EXPECT_EQ(rustle->silentDistance, 100.0f);
    EXPECT_TRUE(rustle->skipNextPlay);

    kj::Entity* reeds = kj::EntityDatabase::findEntity(301);
    ASSERT_NE(reeds, nullptr);
    const auto* wave = reeds->getComponent<WaveAnimationComponent>();
    EXPECT_EQ(wave->amplitude, 14.0f);
    EXPECT_EQ(wave->bendAxis.x, 1.0f);
    EXPECT_GT(wave->displaceValue.y, 0.0f) << "angles in degrees about y";

    kj::Entity* brook = kj::EntityDatabase::findEntity(302);
    ASSERT_NE(brook, nullptr);
    const auto* sound = brook->getComponent<SoundComponent>();
    EXPECT_TRUE(sound->looping);
    EXPECT_FALSE(sound->oneOff);
    // The handle has a value because installSoundParser registered a sound under the name that the
    // brook's template gives.
    EXPECT_TRUE((*sound->sounds)[0].hasValue());
    EXPECT_EQ(sound->dreamOcclusionCutOffHz, 900.0f);
    EXPECT_EQ(sound->deeperDreamOcclusionCutOffHz, 22000.0f);
    EXPECT_EQ(sound->addFlagsAtSoundEnd[0], "Brook heard");
    EXPECT_EQ(sound->timer, -1.0f);
    // Instantiating a template attaches no game audio.
    EXPECT_EQ(sound->gameAudio, nullptr);

    kj::Entity* dust = kj::EntityDatabase::findEntity(303);
    ASSERT_NE(dust, nullptr);
    const auto* particles = dust->getComponent<SensorParticleComponent>();
    EXPECT_EQ((*particles->materials)[1], "Dirt");
    EXPECT_EQ(particles->activationSpeedRange.x, 3.0f);
}

// Covers the two ways in which a component gets its values, template text and a stored object.
// Both have to put the run-time fields back to their "none" values and keep the ordinary ones.
TEST(CharacterMotion, ChannelsAndCacheIndexStartAsNoneAfterATemplateOrARead)
{
    // Templates cannot name the 64-bit channels; the cache index they can.
    auto library = kjtest::loadText("Swimmer { CharacterMotionComponent { rayTestCacheIndex = 3 walkSpeed = 4 } }\n");
    const auto* prototype = kjtest::prototypeOf<CharacterMotionComponent>(library->getTemplate("Swimmer"));
    ASSERT_NE(prototype, nullptr);
    // The 4 proves that the block was parsed, so the -1 on the next line is the template's 3 being
    // cleared and not a block that was skipped.
    EXPECT_EQ(prototype->walkSpeed, 4.0f);
    EXPECT_EQ(prototype->rayTestCacheIndex, -1);

    // Each value set here differs from what is expected after the read: 41 and 42 have to come
    // back as 0, and 7 as -1. Drunkenness is the control: its 0.5 has to survive, which shows that
    // the object was really stored and read.
    CharacterMotionComponent live;
    live.swimmingSoundChannel = 41;
    live.sneakingWaterSoundChannel = 42;
    live.rayTestCacheIndex = 7;
    live.drunkenness = 0.5f;
    CharacterMotionComponent back;
    kjtest::readValue(kjtest::writeValue(live), back);
    EXPECT_EQ(back.swimmingSoundChannel, 0u);
    EXPECT_EQ(back.sneakingWaterSoundChannel, 0u);
    EXPECT_EQ(back.rayTestCacheIndex, -1);
    EXPECT_EQ(back.drunkenness, 0.5f);
}

// The value bytes of one field record of a stored object.
kjtest::Bytes fieldValue(const kjtest::Bytes& object, const char* name)
{
    // Copies the four bytes instead of casting the pointer, since records start at byte offsets
    // that need not be aligned for a uint32_t. The caller keeps at + 4 within the object.
    auto u32At = [&](std::size_t at) {
        uint32_t v;
        std::memcpy(&v, object.data() + at, 4);
        return v;
    };
    // The records start after an 8-byte header whose second word is their count. Each record is
    // the crc32 of the field's name, the size of its value, then the value. If the first value
    // takes 4 bytes, its crc is at 8, its size at 12 and its value at 16, and the next record
    // starts at 20.
    std::size_t at = 8;
    for (uint32_t i = 0; i < u32At(4); ++i) {
        const std::size_t size = u32At(at + 4);
        // The stored object holds no field names, so the match is made on the crc32 of the name.
        if (u32At(at) == kj::crc32(name))
            return kjtest::Bytes(object.begin() + std::ptrdiff_t(at + 8), object.begin() + std::ptrdiff_t(at + 8 + size));
        at += 8 + size;
    }
    // An absent field gives an empty vector, which cannot be mistaken for a stored null pointer,
    // as that takes four zero bytes.
    return {};
}

// A component whose next clip is the first variant of its "Idle" clips.
void pointAtIdle(AnimationComponent& animation)
{
    // The clip belongs to the table. loadedNextPrimaryAnimation is left empty, which is the state
    // of a component that points at one of its own clips and has not been read from an archive.
    animation.animations = kj::makeShared<AnimationComponent::ClipTable>();
    animation.animations->insert("Idle", kj::Array<AnimationInfo>())->emplace();
    // A raw pointer into the array's storage: it holds while the table lives and the array does
    // not grow, so nothing may be added to "Idle" after this.
    animation.nextPrimaryAnimation = &(*animation.animations->find("Idle"))[0];
}

// Checks a null pointer on both sides: the exact bytes written, and the state after reading them.
TEST(NextPrimaryAnimation, NullIsOneZeroWordAndReadsBackNull)
{
    AnimationComponent none;
    const kjtest::Bytes stored = kjtest::writeValue(none);
    EXPECT_EQ(fieldValue(stored, "nextPrimaryAnimation"), (kjtest::Builder().u32(0).bytes));

    AnimationComponent back;
    // Starts with a pointer that is not null, so that the null found after the read must come from
    // the stored zero word.
    pointAtIdle(back);
    kjtest::readValue(stored, back);
    EXPECT_EQ(back.nextPrimaryAnimation, nullptr);
    EXPECT_FALSE(back.loadedNextPrimaryAnimation);
}

// Follows who owns the clip through a read, a second read and a clone. The rule is that a clip
// made by reading is owned by loadedNextPrimaryAnimation, and the raw nextPrimaryAnimation points
// at that same object.
TEST(NextPrimaryAnimation, AStoredClipReadsBackAsANewObjectAndTheOneReadBeforeIsReleased)
{
    AnimationComponent source;
    pointAtIdle(source);
    const kjtest::Bytes stored = kjtest::writeValue(source);
    const kjtest::Bytes clip = fieldValue(stored, "nextPrimaryAnimation");
    // The "Idle" clip was emplaced with its defaults, so a default AnimationInfo written by itself
    // gives the bytes that have to follow the type id.
    AnimationInfo idle;
    const kjtest::Bytes object = kjtest::writeValue(idle);
    ASSERT_EQ(clip.size(), 4u + object.size()) << "the type id, then the clip";
    EXPECT_TRUE(std::equal(object.begin(), object.end(), clip.begin() + 4));

    // Read over a pointer into the component's own clip table: the table keeps its clip.
    AnimationComponent back;
    pointAtIdle(back);
    const AnimationInfo* tableClip = back.nextPrimaryAnimation;
    // A second reference keeps the table and its clip alive even if the read puts another table in
    // back.animations. Without it, the comparison with tableClip after the read could touch a
    // freed table.
    kj::SharedPtr<AnimationComponent::ClipTable> table = back.animations;
    kjtest::readValue(stored, back);
    ASSERT_NE(back.nextPrimaryAnimation, nullptr);
    // Neither the table's clip nor the source's: the read has to make an object of its own.
    EXPECT_NE(back.nextPrimaryAnimation, tableClip);
    EXPECT_NE(back.nextPrimaryAnimation, source.nextPrimaryAnimation);
    EXPECT_EQ(back.loadedNextPrimaryAnimation.get(), back.nextPrimaryAnimation);
    EXPECT_EQ(&(*table->find("Idle"))[0], tableClip);

    // Read again: the first read's clip is let go and a new one kept.
    kj::SharedPtr<AnimationInfo> first = back.loadedNextPrimaryAnimation;
    // One reference is the component's and the other is the local variable's. The local one keeps
    // the old clip alive, so its count can still be read after the component has dropped it.
    EXPECT_EQ(first.useCount(), 2);
    kjtest::readValue(stored, back);
    EXPECT_EQ(first.useCount(), 1) << "released by the component";
    // As the local reference still holds the old clip, the new one cannot be given the same
    // address by chance, and the inequality means something.
    EXPECT_NE(back.nextPrimaryAnimation, first.get());
    EXPECT_EQ(back.loadedNextPrimaryAnimation.get(), back.nextPrimaryAnimation);

    // A clone points at the same read clip and keeps it alive after the source goes.
    kj::AutoPtr<kj::ComponentBase> clone;
    {
        // The reader dies at the end of this block, which takes its reference to the clip away and
        // leaves the clone's.
        AnimationComponent reader;
        kjtest::readValue(stored, reader);
        clone = reader.clone();
        EXPECT_EQ(static_cast<AnimationComponent&>(*clone).nextPrimaryAnimation, reader.nextPrimaryAnimation);
    }
    const auto& cloned = static_cast<AnimationComponent&>(*clone);
    // A count of 1 shows that the clone shares ownership. Had it copied just the raw pointer, that
    // pointer would now dangle.
    EXPECT_EQ(cloned.loadedNextPrimaryAnimation.useCount(), 1);
    EXPECT_EQ(cloned.loadedNextPrimaryAnimation.get(), cloned.nextPrimaryAnimation);
}

// Clones a component with three event sounds, changes each copy and checks that the original kept
// its values.
TEST(EventSoundComponent, AClonesEventSoundsAreEqualButSeparate)
{
    EventSoundComponent source;
    for (const char* name : {"Footstep", "Jump", "Land"}) {
        // insert returns a pointer to the stored sound, so the lines below fill it in place. It is
        // used only until the next insert.
        EventSound* sound = source.events.insert(name, EventSound());
        sound->maxVolumeChange = 0.25f;
        sound->prevVolumes.append(0.5f);
        sound->materialToEchoPreset.insert("Stone", "Cave");
    }
    kj::AutoPtr<kj::ComponentBase> made = source.clone();
    auto& clone = static_cast<EventSoundComponent&>(*made);
    ASSERT_EQ(clone.events.count(), 3);
    for (const char* name : {"Footstep", "Jump", "Land"}) {
        SCOPED_TRACE(name);
        EventSound* copied = clone.events.find(name);
        const EventSound* original = source.events.find(name);
        ASSERT_NE(copied, nullptr);
        EXPECT_NE(copied, original);
        EXPECT_EQ(copied->maxVolumeChange, 0.25f);
        EXPECT_EQ(copied->prevVolumes[0], 0.5f);
        EXPECT_EQ(*copied->materialToEchoPreset.find("Stone"), "Cave");
        // These three writes touch an array, a map and a plain field. If the clone shared storage
        // for one of them, the original's 0.5, its single "Stone" entry or its index 0 would
        // change with it.
        copied->prevVolumes[0] = 0.9f;
        copied->materialToEchoPreset.insert("Grass", "Open");
        copied->soundIndex = 2;
        EXPECT_EQ(original->prevVolumes[0], 0.5f);
        EXPECT_EQ(original->materialToEchoPreset.count(), 1);
        EXPECT_EQ(original->soundIndex, 0);
    }
}

// Records the channels it is asked to stop.
struct RecordingAudio : GameAudio {
    // Keeps the ids in call order, so a test can check which channels were stopped and also in
    // what sequence.
    void stopSound(uint64_t channelId) override { stopped.push_back(channelId); }
    std::vector<uint64_t> stopped;
};

// The destructor asks for a stop only when a game audio is attached, the sound loops and its
// channel id is not 0.
TEST(SoundComponent, DestroyingALoopingSoundOfTheGameAudioStopsItsChannel)
{
    struct Case {
        bool attached;
        bool looping;
        uint64_t channelId;
        std::vector<uint64_t> stopped;
    };
    // The first row meets all three conditions and each later row breaks exactly one of them, so a
    // condition that was dropped from the destructor fails a row of its own.
    const Case cases[] = {
        {true, true, 17, {17}},
        {true, false, 17, {}},  // a sound that ends by itself
        {false, true, 17, {}},  // never attached to the game audio
        {true, true, 0, {}},    // looping, but no channel started yet
    };
    for (const Case& c : cases) {
        // Labels a failure with the row's values run together, such as "truetrue17" for the first
        // one.
        SCOPED_TRACE(testing::Message() << c.attached << c.looping << c.channelId);
        // Declared outside the inner block so that it outlives the sound, whose destructor calls
        // it. The result is compared after that block has ended.
        RecordingAudio audio;
        {
            SoundComponent sound;
            sound.gameAudio = c.attached ? &audio : nullptr;
            sound.looping = c.looping;
            sound.channelId = c.channelId;
        }
        EXPECT_EQ(audio.stopped, c.stopped);
    }
}

// A clone or an assigned copy of a playing sound is attached to the same game audio but holds
// no channel of its own: destroying it stops nothing, and the original keeps its channel.
TEST(SoundComponent, ACopyOfAPlayingSoundHoldsNoChannel)
{
    // Has to outlive both sounds below, as their destructors call stopSound on it.
    RecordingAudio audio;
    {
        SoundComponent source;
        source.gameAudio = &audio;
        source.looping = true;
        source.channelId = 23;
        {
            // The clone is attached and looping like its source, so the channel id of 0 is all
            // that keeps its destructor from stopping channel 23 at the end of this block.
            kj::AutoPtr<kj::ComponentBase> made = source.clone();
            const auto& clone = static_cast<const SoundComponent&>(*made);
            EXPECT_EQ(clone.gameAudio, &audio);
            EXPECT_TRUE(clone.looping);
            EXPECT_EQ(uint64_t(clone.channelId), 0u);
            EXPECT_EQ(clone.volume, 1.0f);
            EXPECT_EQ(clone.targetVolume, 1.0f);
        }
        EXPECT_TRUE(audio.stopped.empty()) << "the clone stopped the original's channel";

        SoundComponent other;
        other.gameAudio = &audio;
        other.looping = true;
        other.channelId = 31;
        // If the assignment took over the id 23, both sounds would stop channel 23 and nothing
        // would stop 31.
        other = source;
        EXPECT_EQ(uint64_t(other.channelId), 31u) << "an assignment keeps the destination's own channel";
        EXPECT_EQ(uint64_t(source.channelId), 23u);
    }
    // Locals are destroyed in reverse order of declaration: other goes first and stops 31, then
    // source stops 23.
    EXPECT_EQ(audio.stopped, (std::vector<uint64_t>{31, 23})) << "each stops only its own channel";
}

// The channels a sensor drives stay with it: a clone's records hold none.
TEST(SensorSoundComponent, ACloneDrivesNoneOfTheOriginalsChannels)
{
    // A made-up address: the test compares this pointer and never follows it.
    SoundChannel* const playing = reinterpret_cast<SoundChannel*>(uintptr_t(0x1000));
    SensorSoundComponent source;
    SensorSoundChannel& record = source.channels.emplace();
    record.channel = playing;
    record.volume = 0.5f;
    kj::AutoPtr<kj::ComponentBase> made = source.clone();
    const auto& clone = static_cast<const SensorSoundComponent&>(*made);
    ASSERT_EQ(clone.channels.count(), 1);
    // The record itself is copied, with its volume of 0.5, and just the channel pointer is
    // cleared. Count and order of the records stay the same.
    EXPECT_EQ(clone.channels[0].channel.get(), nullptr);
    EXPECT_EQ(clone.channels[0].volume, 0.5f);
    EXPECT_EQ(source.channels[0].channel.get(), playing);
}

// The channels an event sound plays on stay with it: a clone starts with none, an assignment
// keeps the destination's own.
TEST(EventSoundComponent, ACloneHoldsNoneOfTheOriginalsChannels)
{
    // The map is keyed by address, so the address of a local variable will do as a key; its value
    // 0 is not used.
    int sound = 0;
    EventSoundComponent source;
    source.masterVolume = 0.5f;
    source.playingChannels.insert(&sound, 23);
    kj::AutoPtr<kj::ComponentBase> made = source.clone();
    const auto& clone = static_cast<const EventSoundComponent&>(*made);
    EXPECT_EQ(clone.masterVolume, 0.5f);
    EXPECT_EQ(clone.playingChannels.count(), 0);
    ASSERT_EQ(source.playingChannels.count(), 1);

    // Uses the same key as the source with another channel, 31 against 23. An assignment that
    // copied or merged the maps would show up as 23 under that key.
    EventSoundComponent other;
    other.playingChannels.insert(&sound, 31);
    other = source;
    ASSERT_EQ(other.playingChannels.count(), 1);
    EXPECT_EQ(*other.playingChannels.find(&sound), 31u);
}

} // namespace
