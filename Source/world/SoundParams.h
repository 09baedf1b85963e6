#pragma once
// The ambient sound of the worlds as the sound settings file describes it: looping sounds
// (SoundLoop), randomly repeated sounds (SoundRandom), a set of both heard in one phase of the day
// (SoundAmbience), an ambience with its conditions, six phase slots, music and conversation
// (SoundAmbienceDesc), and the settings as a whole with the effect presets (SoundParams).
//
//   SoundParams {
//       ambiences = [ { name = "<Marsh>" requiredLandscapes = [ Grass ]
//                       night = { loops = [ { name = "amb_marsh_night" volume = 0.8 } ] } } ]
//       echoPresets = { "Cave" : { delay = 120 feedback = 30 } }
//   }
//
// A missing key keeps the default given here. Fields marked "run time" are the state of the
// ambience's playback (volumes, timers, channel ids); they are reflected and may appear in a file.
#include "engine/core/Array.h"
#include "engine/core/Hash.h"
#include "engine/core/ObjectPool.h"
#include "engine/core/String.h"
#include "engine/math/Vector.h"
#include "engine/reflection/Reflection.h"
#include "engine/sound/Sound.h"
#include "worldgen/BiomeParams.h"

#include <array>
#include <cstdint>

class TimeParams;

// How an ambience combines with the ambiences selected before it: ReplacePrev silences them,
// KeepPrev lets them play on, EqPrev lets them play on through a low-pass.
enum class SoundAmbienceMixType : int32_t { ReplacePrev, KeepPrev, EqPrev, Last };
KJ_DECLARE_ENUM(SoundAmbienceMixType);

// A looping sound of an ambience slot.
class SoundLoop : public kj::ObjectPoolAllocated<SoundLoop, 256> {
public:
    SoundLoop() = default;
    SoundLoop(const SoundLoop&) = default;
    SoundLoop& operator=(const SoundLoop&) = default;
    virtual ~SoundLoop();

    kj::String name;     // registered sound name
    float volume = 1.0f; // full volume; 0 or less keeps it silent
    float volumeFadeDuration = 2.0f;      // seconds from 0 to volume
    float volumeFadeDurationNight = 10.0f; // the same while its slot fades at night
    uint64_t channel = 0;                 // run time: the playing channel's id, 0 when none
    float currentVolume = 0.0f;           // run time: 0 .. 1
};
KJ_DECLARE_CLASS(SoundLoop);

// Sounds drawn from a list and played at random intervals.
class SoundRandom : public kj::ObjectPoolAllocated<SoundRandom, 256> {
public:
    SoundRandom() = default;
    SoundRandom(const SoundRandom&) = default;
    SoundRandom& operator=(const SoundRandom&) = default;
    virtual ~SoundRandom();

    kj::Array<kj::String> sounds; // empty: never plays
    kj::Vector2<float> intervalRange{1.0f, 1.0f}; // seconds between sounds, uniform in [x, y)
    kj::Vector2<float> volumeRange{1.0f, 1.0f};
    bool addSoundDurationToInterval = true;
    bool isAudibleIndoors = true; // false: not started in an interior world
    bool isGlobalReverbAndEchoAllowed = true;
    kj::Array<uint64_t> channels; // run time: the channels it started
    float timer = -1.0f;          // run time: seconds to the next sound; negative: not armed
    float volume = 0.0f;          // run time: the volume drawn for the last sound
};
KJ_DECLARE_CLASS(SoundRandom);

// The loops and random sounds of one phase of the day.
class SoundAmbience : public kj::ObjectPoolAllocated<SoundAmbience, 256> {
public:
    SoundAmbience() = default;
    SoundAmbience(const SoundAmbience&) = default;
    SoundAmbience& operator=(const SoundAmbience&) = default;
    virtual ~SoundAmbience();

    kj::Array<SoundLoop> loops;
    float reverbDecayTime = 0.0f; // carried with the record
    kj::Array<SoundRandom> randomSounds;
    SoundRandom maskingSound; // played once each time the slot becomes audible
    // Run time: the slot's volume and cut-off, and where they move to.
    float volume = 0.0f;
    float targetVolume = 0.0f;
    float occlusionCutOffHz = 22000.0f;
    float targetOcclusionCutOffHz = 22000.0f;
    bool isMaskingSoundPlayed = false;
    bool isNightFadeEnabled = false;
};
KJ_DECLARE_CLASS(SoundAmbience);

// An ambience: where and when it is heard, and what it plays in each phase of the day.
class SoundAmbienceDesc : public kj::ObjectPoolAllocated<SoundAmbienceDesc, 256> {
public:
    SoundAmbienceDesc() = default;
    SoundAmbienceDesc(const SoundAmbienceDesc&) = default;
    SoundAmbienceDesc& operator=(const SoundAmbienceDesc&) = default;
    virtual ~SoundAmbienceDesc();

    kj::String name;
    // Each list, when not empty, must hold the value at the listener.
    kj::Array<LandscapeId> requiredLandscapes;
    kj::Array<ForestId> requiredForests;
    kj::Array<kj::String> requiredBiomes;
    kj::Array<kj::String> requiredFlags;  // all set
    kj::Array<kj::String> forbiddenFlags; // none set
    SoundAmbienceMixType mixType = SoundAmbienceMixType::ReplacePrev;
    float eqLowPassCutOffHz = 8000.0f; // with EqPrev: the cut-off of the ambiences before it
    float fadeDuration = -1.0f;        // negative: each loop's own fade durations
    SoundAmbience allTimes;
    SoundAmbience allTimesExceptNight;
    SoundAmbience sunrise;
    SoundAmbience day;
    SoundAmbience sunset;
    SoundAmbience night;
    SoundRandom music;
    SoundRandom conversation;
    uint64_t loopChannel = 0;   // run time, carried with the record
    bool isSetManually = false; // run time: selected by hand in this frame

    // The six slots in the order they are always handled.
    std::array<SoundAmbience*, 6> slots() noexcept
    {
        return {&allTimes, &allTimesExceptNight, &sunrise, &day, &sunset, &night};
    }
    std::array<const SoundAmbience*, 6> slots() const noexcept
    {
        return {&allTimes, &allTimesExceptNight, &sunrise, &day, &sunset, &night};
    }
    // Each slot's targetVolume is its weight at hour (and the night fade of allTimesExceptNight
    // is set while it is silent at night). See world/SoundAmbience.h.
    void computePhaseWeights(float hour, const TimeParams& time);
    // Selected by hand, bypassing the mix: the weights times volumeFactor, taken at once, and
    // both cut-offs at cutOffHz.
    void selectManually(float hour, const TimeParams& time, float volumeFactor, float cutOffHz);
};
KJ_DECLARE_CLASS(SoundAmbienceDesc);

// The sound settings: every ambience in selection order, and the effect presets by name.
class SoundParams : public kj::ObjectPoolAllocated<SoundParams, 256> {
public:
    SoundParams() = default;
    SoundParams(const SoundParams&) = default;
    SoundParams& operator=(const SoundParams&) = default;
    virtual ~SoundParams();

    kj::Array<SoundAmbienceDesc> ambiences;
    kj::Hash<kj::String, EchoProperties> echoPresets;
    kj::Hash<kj::String, kj::ReverbProperties> reverbPresets;
};
KJ_DECLARE_CLASS(SoundParams);
