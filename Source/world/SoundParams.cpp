/*
 * Registers the ambience records with the reflection system, so that their fields can be reached
 * by name. Each record is registered as a class without a parent, and the records nest:
 * SoundParams holds the ambiences, these hold the phase slots, and the slots hold loops and random
 * sounds. A field added to one of the records needs its own entry in the list here to be
 * reflected.
 */
#include "world/SoundParams.h"

#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"

// Stored as 4-byte values, like the game enums.
static_assert(sizeof(SoundAmbienceMixType) == 4);

KJ_REGISTER_ENUM(SoundAmbienceMixType, KJ_ENUM_VALUE(ReplacePrev), KJ_ENUM_VALUE(KeepPrev), KJ_ENUM_VALUE(EqPrev),
                 KJ_ENUM_VALUE(Last));

// Defined here and not in the header, so that the destructor's code, with the clean-up of its
// members, is emitted in this one place. The other records do the same.
SoundLoop::~SoundLoop() = default;
KJ_REGISTER_CLASS(SoundLoop, kj::RTTINoParent, KJ_FIELD(name), KJ_FIELD(volume), KJ_FIELD(volumeFadeDuration),
                  KJ_FIELD(volumeFadeDurationNight), KJ_FIELD(channel), KJ_FIELD(currentVolume));

SoundRandom::~SoundRandom() = default;
KJ_REGISTER_CLASS(SoundRandom, kj::RTTINoParent, KJ_FIELD(sounds), KJ_FIELD(intervalRange), KJ_FIELD(volumeRange),
                  KJ_FIELD(addSoundDurationToInterval), KJ_FIELD(isAudibleIndoors),
                  KJ_FIELD(isGlobalReverbAndEchoAllowed), KJ_FIELD(channels), KJ_FIELD(timer), KJ_FIELD(volume));

SoundAmbience::~SoundAmbience() = default;
KJ_REGISTER_CLASS(SoundAmbience, kj::RTTINoParent, KJ_FIELD(loops), KJ_FIELD(reverbDecayTime), KJ_FIELD(randomSounds),
                  KJ_FIELD(maskingSound), KJ_FIELD(volume), KJ_FIELD(targetVolume), KJ_FIELD(occlusionCutOffHz),
                  KJ_FIELD(targetOcclusionCutOffHz), KJ_FIELD(isMaskingSoundPlayed), KJ_FIELD(isNightFadeEnabled));

SoundAmbienceDesc::~SoundAmbienceDesc() = default;
KJ_REGISTER_CLASS(SoundAmbienceDesc, kj::RTTINoParent, KJ_FIELD(name), KJ_FIELD(requiredLandscapes),
                  KJ_FIELD(requiredForests), KJ_FIELD(requiredBiomes), KJ_FIELD(requiredFlags),
                  KJ_FIELD(forbiddenFlags), KJ_FIELD(mixType), KJ_FIELD(eqLowPassCutOffHz), KJ_FIELD(fadeDuration),
                  KJ_FIELD(allTimes), KJ_FIELD(allTimesExceptNight), KJ_FIELD(sunrise), KJ_FIELD(day),
                  KJ_FIELD(sunset), KJ_FIELD(night), KJ_FIELD(music), KJ_FIELD(conversation), KJ_FIELD(loopChannel),
                  KJ_FIELD(isSetManually));

SoundParams::~SoundParams() = default;
KJ_REGISTER_CLASS(SoundParams, kj::RTTINoParent, KJ_FIELD(ambiences), KJ_FIELD(echoPresets), KJ_FIELD(reverbPresets));
