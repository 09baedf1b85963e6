/*
 * Names the members of the sound and contact-particle components that templates and archives can
 * reach, and ends a looping sound together with its component. Settings and some timers are
 * listed, while channels, the game audio pointer and built physics shapes are not, as they mean
 * something only in the running world.
 */
#include "data/components/SoundComponents.h"

#include "engine/math/VectorReflection.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"

// gameAudio is a plain pointer, so the game audio must outlive the components attached to it. A
// sound that does not loop is left to play to its end. A copy starts with channelId 0, so
// destroying a clone that never played leaves the original's sound running.
SoundComponent::~SoundComponent()
{
    // A looping sound would play on with nothing left to stop it.
    if (gameAudio && looping && channelId != 0)
        gameAudio->stopSound(channelId);
}

EventSound::~EventSound() = default;
// This record has no table below, because the channels array holding it is not reflected either.
SensorSoundChannel::~SensorSoundChannel() = default;

// timer is listed but channelId is not: a stored source keeps its wait for the next start, yet
// holds no channel after loading.
KJ_REGISTER_COMPONENT(SoundComponent,
                      KJ_FIELD(eatSounds),
                      KJ_FIELD(eatSoundVolume),
                      KJ_FIELD(equipSounds),
                      KJ_FIELD(equipSoundVolume),
                      KJ_FIELD(addFlagsAtSoundEnd),
                      KJ_FIELD(sounds),
                      KJ_FIELD(echoPreset),
                      KJ_FIELD(reverbPreset),
                      KJ_FIELD(volumeRange),
                      KJ_FIELD(pitchRange),
                      KJ_FIELD(intervalRange),
                      KJ_FIELD(timer),
                      KJ_FIELD(duration),
                      KJ_FIELD(loudestVolumeDistance),
                      KJ_FIELD(silentDistance),
                      KJ_FIELD(occlusionCutOffHz),
                      KJ_FIELD(dreamOcclusionCutOffHz),
                      KJ_FIELD(deeperDreamOcclusionCutOffHz),
                      KJ_FIELD(dormantDreamOcclusionCutOffHz),
                      KJ_FIELD(looping),
                      KJ_FIELD(oneOff),
                      KJ_FIELD(disable3D),
                      KJ_FIELD(addIntervalToTimerImmediately),
                      KJ_FIELD(addSoundDurationToInterval),
                      KJ_FIELD(isGlobalReverbAndEchoAllowed),
                      KJ_FIELD(isAmbientSound));
KJ_REGISTER_CLASS(EventSound, kj::RTTINoParent,
                  KJ_FIELD(materialToSound),
                  KJ_FIELD(materialToEchoPreset),
                  KJ_FIELD(materialToReverbPreset),
                  KJ_FIELD(equipmentToSound),
                  KJ_FIELD(sounds),
                  KJ_FIELD(volumeRange),
                  KJ_FIELD(pitchRange),
                  KJ_FIELD(maxVolumeChange),
                  KJ_FIELD(prevVolumes),
                  KJ_FIELD(soundIndexMap),
                  KJ_FIELD(soundIndex));
KJ_REGISTER_COMPONENT(EventSoundComponent, KJ_FIELD(events), KJ_FIELD(secondaryEvents), KJ_FIELD(masterVolume));
// skipNextPlay is not listed, so a loaded sensor begins with it set and passes over the first
// sound due; isPlaybackPermitted is listed and keeps its stored value.
KJ_REGISTER_COMPONENT(SensorSoundComponent,
                      KJ_FIELD(sensor),
                      KJ_FIELD(sensorMasks),
                      KJ_FIELD(materialToSound),
                      KJ_FIELD(materialToEchoPreset),
                      KJ_FIELD(materialToReverbPreset),
                      KJ_FIELD(sounds),
                      KJ_FIELD(volumeRange),
                      KJ_FIELD(pitchRange),
                      KJ_FIELD(intervalRange),
                      KJ_FIELD(loudestVolumeDistance),
                      KJ_FIELD(silentDistance),
                      KJ_FIELD(speedThreshold),
                      KJ_FIELD(addSoundDurationToInterval),
                      KJ_FIELD(disable3D),
                      KJ_FIELD(isPlaybackPermitted),
                      KJ_FIELD(isErrorDisplayed));
// isSetUp is not listed: after loading it is false again, so the emitters count as not yet
// switched off, even when the stored timer is still running.
KJ_REGISTER_COMPONENT(SensorParticleComponent,
                      KJ_FIELD(materials),
                      KJ_FIELD(activationDuration),
                      KJ_FIELD(activationSpeedRange),
                      KJ_FIELD(timer));
