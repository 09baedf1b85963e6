#pragma once
// The audio records: a loaded sound asset (Sound) and the effect presets that sound settings name
// (kj::ReverbProperties, EchoProperties). Components refer to sounds through kj::Handle<Sound>;
// the registry keeps one Sound per asset name, so a reloaded sound plays under every handle.
//
//   kj::Handle<Sound> step = findSoundHandle("Footstep-Grass-01");   // no object when unknown
//
// The asset name of a file is its file name up to the last '.' ("amb/Theme.old.wav" is
// "Theme.old"; ".hidden" stays whole).
#include "engine/core/ObjectPool.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"
#include "engine/reflection/Reflection.h"
#include "engine/reflection/Resource.h"

#include <cstdint>

namespace kj {

// A reverb of its own on one channel. decayTime <= 0 means no reverb. The units are those of the
// classic "SFX reverb" parameter set: times in ms, ratios and mixes in percent, levels in dB,
// frequencies in Hz (SoundSystem converts them for its back end).
class ReverbProperties : public ObjectPoolAllocated<ReverbProperties, 256> {
public:
    virtual ~ReverbProperties();

    float decayTime = 0.0f;
    float earlyDelay = 0.0f;
    float lateDelay = 0.0f;
    float highFrequencyReference = 0.0f;
    float highFrequencyDecayRatio = 0.0f;
    float diffusion = 0.0f;
    float density = 0.0f;
    float lowShelfFrequency = 0.0f;
    float lowShelfGain = 0.0f;
    float highCut = 0.0f;
    float earlyLateMix = 0.0f;
    float wetLevel = 0.0f;
};

} // namespace kj
KJ_DECLARE_CLASS(kj::ReverbProperties);

// An echo on one channel. delay <= 0 means no echo.
class EchoProperties : public kj::ObjectPoolAllocated<EchoProperties, 256> {
public:
    virtual ~EchoProperties();

    float delay = 250.0f;   // ms
    float feedback = 50.0f; // percent
    float dryLevel = 0.0f;  // dB
    float wetLevel = 0.0f;  // dB
};
KJ_DECLARE_CLASS(EchoProperties);

// One loaded sound file.
class Sound : public kj::ObjectPoolAllocated<Sound, 256> {
public:
    virtual ~Sound();

    uint64_t sfxHandle = 0; // the sound's slot in SoundSystem plus 1; 0 when nothing is loaded
    float volume = 1.0f;
    bool isUnique = false; // plays as one shared channel (streamed sounds)
};
KJ_DECLARE_CLASS(Sound);

// The asset name of a sound file path (see the top of this file).
kj::String soundAssetName(const char* path);

// The registry entry of name (exact, case-sensitive), or null. The pointer stays valid until
// clearSoundAssets.
kj::SharedPtr<Sound>* findSoundAsset(const char* name);
// The handle of the sound registered under name; a null handle (empty name, no error) when none is.
kj::Handle<Sound> findSoundHandle(const char* name);
// Registers sound under name; only called after findSoundAsset found nothing.
void registerSoundAsset(const char* name, const kj::SharedPtr<Sound>& sound);
// Drops every entry. Handles made before keep their sounds.
void clearSoundAssets();
