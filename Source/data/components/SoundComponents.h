#pragma once
// Sound components: a sound source (SoundComponent), sounds for named events chosen by material
// or equipment (EventSoundComponent), sounds of what touches a sensor (SensorSoundComponent) and
// particles started by such contacts (SensorParticleComponent). Ranges are (lower, upper), times
// seconds, distances world units, frequencies hertz; a cut-off of 22000 filters nothing.
#include "data/CollisionShapeInfo.h"
#include "engine/core/Array.h"
#include "engine/core/CopyPolicy.h"
#include "engine/core/Hash.h"
#include "engine/core/ObjectPool.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"
#include "engine/entity/Component.h"
#include "engine/math/Vector.h"
#include "engine/physics/CollisionFilter.h"
#include "engine/physics/PhysicsBinding.h"
#include "engine/reflection/Resource.h"
#include "engine/sound/GameAudio.h"
#include "engine/sound/Sound.h"

#include <cstdint>
#include <limits>

using SoundList = kj::Array<kj::Handle<Sound>>;

// A sound source: plays its sounds in turn, once (oneOff, then the component goes), looping or
// repeating after an interval drawn from intervalRange, with a volume and pitch drawn at each
// start. The live world's sound hook attaches it to the game audio; destroying a looping one that
// is attached stops its channel. Cleared to zero before it is constructed.
//
// A copy keeps gameAudio but starts with no channel (channelId 0): a clone of an attached
// component is attached to the same game audio and never drives, nor stops, the original's
// sound. Copy assignment keeps the destination's own channel.
class SoundComponent : public kj::Component<SoundComponent> {
    KJ_COMPONENT(SoundComponent)
    KJ_ZERO_FILLED

    SoundComponent() = default;
    SoundComponent(const SoundComponent&) = default;
    SoundComponent& operator=(const SoundComponent&) = default;
    ~SoundComponent() override;

    // Sound file names of an item's eating and equipping sounds, with their volumes.
    kj::Array<kj::String> eatSounds;
    float eatSoundVolume = 1.0f;
    kj::Array<kj::String> equipSounds;
    float equipSoundVolume = 1.0f;
    // World flags set when a sound ends, or at once when it cannot start.
    kj::Array<kj::String> addFlagsAtSoundEnd;
    // Empty: none.
    kj::String echoPreset;
    kj::String reverbPreset;
    kj::Vector2<float> volumeRange{1.0f, 1.0f};
    kj::Vector2<float> pitchRange{1.0f, 1.0f};
    kj::Vector2<float> intervalRange;
    // What the sound rule reads each tick comes first and together (about one cache line).
    // Shared by every copy.
    kj::SharedPtr<SoundList> sounds;
    // Not reflected: the channel the component's sound plays on (0: none) and where the game
    // audio kept the channel's record at the last lookup.
    kj::BoundId<uint64_t> channelId;
    int32_t channelRecordHint = 0;
    // Run time: time to the next start; -1 until one is scheduled.
    float timer = -1.0f;
    // Not reflected: the volume now, and the one drawn at the last start that it moves to.
    float volume = 1.0f;
    float targetVolume = 1.0f;
    // Playing time left before the sound is stopped; negative: no limit.
    float duration = -1.0f;
    bool looping = false;
    bool oneOff = true;
    bool disable3D = false;
    // The first start waits a drawn interval.
    bool addIntervalToTimerImmediately = false;
    bool addSoundDurationToInterval = false;
    bool isGlobalReverbAndEchoAllowed = true;
    // Plays at its own volume, not scaled with the other entity sounds.
    bool isAmbientSound = false;
    // Low-pass cut-offs in a dream, a deeper dream and a dormant dream.
    float dreamOcclusionCutOffHz = 22000.0f;
    float deeperDreamOcclusionCutOffHz = 22000.0f;
    float dormantDreamOcclusionCutOffHz = 22000.0f;
    // Not reflected: the game audio the component is attached to (null: none).
    GameAudio* gameAudio = nullptr;
    float loudestVolumeDistance = 5.0f;
    float silentDistance = 40.0f;
    float occlusionCutOffHz = 22000.0f;
};

// The sounds of one named event: by the material of the entity's body, by the armour worn
// (keys "ArmorLight_01" and the like), or sounds; a volume and pitch are drawn for each play.
// A pooled record (256 objects per chunk), held inline in its component's tables.
class EventSound : public kj::ObjectPoolAllocated<EventSound, 256> {
public:
    virtual ~EventSound();

    kj::Hash<kj::String, SoundList> materialToSound;
    kj::Hash<kj::String, kj::String> materialToEchoPreset;
    kj::Hash<kj::String, kj::String> materialToReverbPreset;
    kj::Hash<kj::String, SoundList> equipmentToSound;
    SoundList sounds;
    kj::Vector2<float> volumeRange{1.0f, 1.0f};
    kj::Vector2<float> pitchRange{1.0f, 1.0f};
    // The most a drawn volume may differ from the previous one of its slot.
    float maxVolumeChange = 1.0f;
    // Run time: the last volume per slot (-1: none), a random order of the sounds of the list
    // being played and the position of the next one in it.
    kj::Array<float> prevVolumes;
    kj::Array<int32_t> soundIndexMap;
    int32_t soundIndex = 0;
};
KJ_DECLARE_CLASS(EventSound);

// Per sound played, by its address, the channel it plays on. The channels are the holder's own,
// as a bound id is: a copy starts with none and copy assignment keeps the destination's own.
class PlayingChannels : public kj::Hash<const void*, uint64_t> {
public:
    PlayingChannels() = default;
    PlayingChannels(const PlayingChannels&) noexcept {}
    PlayingChannels(PlayingChannels&&) = default;
    PlayingChannels& operator=(const PlayingChannels&) noexcept { return *this; }
    PlayingChannels& operator=(PlayingChannels&&) = default;
    ~PlayingChannels() = default;
};

// Sounds by event name; secondaryEvents answers for a name that events lacks.
class EventSoundComponent : public kj::Component<EventSoundComponent> {
    KJ_COMPONENT(EventSoundComponent)
    KJ_ZERO_FILLED

    kj::Hash<kj::String, EventSound> events;
    kj::Hash<kj::String, EventSound> secondaryEvents;
    float masterVolume = 1.0f;
    // Not reflected.
    PlayingChannels playingChannels;
    // Not reflected: per animation event, by its address, the frame it last fired for and the
    // last frame seen (-1 while it has not fired).
    struct EventFrameState {
        int32_t lastFiredFrame = -1;
        int32_t lastFrame = -1;
    };
    kj::Hash<const void*, EventFrameState> eventFrameState;
};

// One channel a sensor sound plays on, with its volume now and the one it fades to. Never made
// alone; it comes back to its class's free list all the same. A copy (the channels of a cloned
// sensor) holds no channel: only the record that started a channel drives it.
class SensorSoundChannel : public kj::ObjectPoolAllocated<SensorSoundChannel, 256> {
public:
    virtual ~SensorSoundChannel();

    kj::Binding<SoundChannel> channel;
    float volume = 0.0f;
    float targetVolume = 0.0f;
};

// Sounds played when bodies of the given collision groups touch the sensor, chosen by the
// touched material (sounds when materialToSound has none). Cleared to zero before it is
// constructed.
class SensorSoundComponent : public kj::Component<SensorSoundComponent> {
    KJ_COMPONENT(SensorSoundComponent)
    KJ_ZERO_FILLED

    kj::Hash<kj::String, SoundList> materialToSound;
    kj::Hash<kj::String, kj::String> materialToEchoPreset;
    kj::Hash<kj::String, kj::String> materialToReverbPreset;
    // Not reflected: per sound list in play, by its address, the seconds until it may sound again.
    kj::Hash<const void*, float> intervalTimers;
    SoundList sounds;
    // Not reflected: the channels this sensor drives.
    kj::Array<SensorSoundChannel> channels;
    kj::Vector2<float> volumeRange{1.0f, 1.0f};
    kj::Vector2<float> pitchRange{1.0f, 1.0f};
    kj::Vector2<float> intervalRange;
    // Not reflected: a factor on the drawn volumes, kept for the sensor sound rule.
    float volumeFactor = 1.0f;
    float loudestVolumeDistance = 10.0f;
    float silentDistance = 100.0f;
    // The least speed of the entity at which sounds play; negative: no speed test.
    float speedThreshold = -1.0f;
    // Not reflected: the contacts of the sensor at the last update, kept for the sensor sound rule.
    int32_t contactCount = 0;
    // Not reflected: seconds during which the sensor triggers nothing (a loaded world gives each
    // sensor a few, so that what was touching at the save does not sound at once).
    float startDelay = 0.0f;
    // Not reflected: while set, the next sound due is skipped (and the flag cleared).
    bool skipNextPlay = true;
    bool addSoundDurationToInterval = false;
    bool disable3D = false;
    // Run time: without a speed test, each contact sounds once (cleared at a start, set again
    // when the sensor touches nothing).
    bool isPlaybackPermitted = true;
    bool isErrorDisplayed = false;
    // Not reflected: seconds during which the sensor starts no sound, so that a body woken from
    // far away does not sound as it settles.
    float silenceTimer = 0.0f;
    // Not reflected: a shuffled order of the indices of the list in play and the position of the
    // next one; it empties when the position reaches the list's length.
    kj::Array<int32_t> soundOrder;
    int32_t soundOrderIndex = 0;
    kj::SharedPtr<CollisionShapeInfo> sensor;
    kj::SharedPtr<kj::Array<kj::CollisionFilter>> sensorMasks;
    // Not reflected: the sensor built from sensor in the physics world; contacts name it by address.
    kj::SharedPtr<kj::PhysicsShape> physicsSensor;
};

// Switches the emitters of an attached particle entity on while its parent touches one of the
// materials (null or empty: any) at a speed within activationSpeedRange (bounds included).
class SensorParticleComponent : public kj::Component<SensorParticleComponent> {
    KJ_COMPONENT(SensorParticleComponent)

    kj::SharedPtr<kj::Array<kj::String>> materials;
    float activationDuration = 0.0f;
    kj::Vector2<float> activationSpeedRange{0.001f, std::numeric_limits<float>::infinity()};
    // Run time: set to activationDuration at each activating contact, counted down to 0.
    float timer = 0.0f;
    // Run time: the effect's emitters have been switched off once, when it was new.
    bool isSetUp = false;
};
