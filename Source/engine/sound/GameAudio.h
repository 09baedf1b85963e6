#pragma once
// GameAudio: the game's audio front end over a sound system (kj::SoundMixer). It loads sound files
// into the sound registry, plays kj::Handle<Sound> values with the user's volume applied, and
// keeps a record of every channel it started, so that channels can be found, re-volumed,
// filtered, echoed, muffled by menus and stopped.
//
//   GameAudio audio(kj::AutoPtr<kj::SoundMixer>(new kj::SoundSystem()), 0.8f, true);
//   kj::Handle<Sound> theme = audio.loadSound("Sounds/music/MenuTheme.wav", false); // a stream
//   kj::SoundChannel* music = audio.playSound(theme, 1.0f, true, 1.0f, 22000.0f, nullptr, false, false, false);
//   audio.update(dt);                                           // once per frame, main thread
//   audio.stopSound(music);                                     // fades it out
//
// The rules it keeps:
// - Volumes: what reaches the sound system is the caller's volume times effectiveVolume()
//   (soundVolume, or 0 with sound off); records keep the caller's volume.
// - A unique sound (every stream) plays on one channel that all its users share: a second play
//   adds a user (refCount) and returns the same channel; stopSound fades it out only when its
//   last user stops it. Volumes asked for a shared channel in one frame are collected and the
//   loudest is applied at the next update.
// - Sounds played with a delay wait in a list; update counts their timers down and plays them.
// - muffleChannels caps the low-pass of every channel played with isMuffledByMenus at 800 Hz.
// - The flags of a record's addFlagsAtSoundEnd are set in the world's flag set at the update after
//   its channel ends (and wait while no flag set is given). A stopped channel sets none.
// Everything runs on the main thread; channel ends are reported from inside update.
//
// A sound component talks to it by channel id (channelId below; 0 is no channel); a game audio
// made without a mixer plays nothing (and tests derive from it to record what is stopped).
#include "engine/core/Array.h"
#include "engine/core/AutoPtr.h"
#include "engine/core/Hash.h"
#include "engine/core/Maybe.h"
#include "engine/core/Set.h"
#include "engine/core/String.h"
#include "engine/math/Random.h"
#include "engine/math/Vector.h"
#include "engine/reflection/Resource.h"
#include "engine/sound/Sound.h"
#include "engine/sound/SoundMixer.h"
#include "engine/sound/SoundSystem.h"

#include <cstdint>

namespace kj {
class SoundChannel;
}
using kj::SoundChannel;

// The id of a channel as game records hold it, and back.
inline uint64_t channelId(SoundChannel* channel) noexcept
{
    return uint64_t(reinterpret_cast<uintptr_t>(channel));
}
inline SoundChannel* channelFromId(uint64_t id) noexcept
{
    return reinterpret_cast<SoundChannel*>(uintptr_t(id));
}

class GameAudio {
public:
    // The cutoff of an unfiltered sound, and the lowest one a channel is given.
    static constexpr float kNoLowPass = kj::SoundSystem::kLowPassOff;
    static constexpr float kLowestCutoff = 10.0f;
    // The cutoff menus put on the channels they muffle (when theirs is higher).
    static constexpr float kMenuCutoff = 800.0f;

    // A channel this layer started.
    // What every frame's owners touch comes first, so that it shares one cache line.
    struct ChannelRecord {
        SoundChannel* channel = nullptr;
        float volume = 1.0f;              // the caller's, unscaled
        float lowPassCutoff = kNoLowPass; // the owner's, before any muffling
        int32_t refCount = 0;             // users of a unique sound's channel; 0 otherwise
        bool isMuffledByMenus = false;
        bool isUnique = false;            // the sound's, when the channel started
        kj::Handle<Sound> sound;
        // Set in the world's flag set when the channel ends (the entity sound code fills it).
        kj::Array<kj::String> addFlagsAtSoundEnd;
    };

    // A sound waiting for its timer.
    struct DelayedSound {
        kj::Handle<Sound> sound;
        float timer = 0.0f; // seconds left
        float volume = 1.0f;
        float pitch = 1.0f;
        bool isGlobalReverbAndEchoAllowed = true;
        kj::Maybe<kj::Vector3<float>> position; // none: 2D
    };

    // A volume asked for a shared channel, applied at the next update.
    struct VolumeRequest {
        SoundChannel* channel = nullptr;
        float volume = 0.0f;
    };

    // Plays nothing: every operation finds no channel.
    GameAudio();
    // Over mixer (owned), with the user's sound options.
    GameAudio(kj::AutoPtr<kj::SoundMixer> mixer, float soundVolume, bool soundEnabled);
    virtual ~GameAudio();
    GameAudio(const GameAudio&) = delete;
    GameAudio& operator=(const GameAudio&) = delete;

    // Once per frame: pending flags into the world's flag set, the shared channels' volumes, the
    // delayed sounds whose timers ran out, then the sound system's update (which reports ends).
    void update(float dt);

    float effectiveVolume() const noexcept { return m_soundEnabled ? m_soundVolume : 0.0f; }
    // Store the option and give every tracked channel its volume again.
    void setSoundEnabled(bool enabled);
    void setVolume(float volume);

    // count listeners, each with velocity 0 and up (0, 0, 1).
    void setListeners(const kj::Vector3<float>* positions, const kj::Vector3<float>* forwards, int32_t count);

    // Loads a sound file into the registry under its asset name (a file under "amb/" but not
    // "_spot_", or under "music/" but neither "ChurchBells" nor "Perhonen", is a stream and
    // unique). A registered name loads again only with isReload. A null handle when the file
    // cannot be read.
    kj::Handle<Sound> loadSound(const char* path, bool isReload);

    // Plays sound; null when the handle holds none or no channel could be started. A unique
    // sound already playing gives its channel (this call's volume, pitch and place are not used).
    SoundChannel* playSound(const kj::Handle<Sound>& sound, float volume, bool isLooping, float pitch,
                            float lowPassCutoff, const kj::Vector3<float>* position,
                            bool isGlobalReverbAndEchoAllowed, bool isMuffledByMenus, bool isStartedPaused);
    // The registered sound of name at pitch 1, unfiltered; null for an unknown name.
    SoundChannel* playSoundByName(const char* name, float volume, bool isLooping, const kj::Vector3<float>* position,
                                  bool isGlobalReverbAndEchoAllowed, bool isMuffledByMenus, bool isStartedPaused);
    // Counts timer down by dt; when it runs out, re-arms it with a gap drawn from delayRange
    // (min, max) plus the length of the sound drawn from names, and plays that sound.
    SoundChannel* playWhenTimerExpires(float dt, const char* const* names, int32_t count, float& timer, float volume,
                                       kj::Vector2<float> delayRange, const kj::Vector3<float>* position);
    // One of names with a volume and pitch drawn from their ranges, now or after delay seconds.
    // False when the drawn name is unknown or there is no name.
    bool playRandomSound(const char* const* names, int32_t count, kj::Vector2<float> volumeRange,
                         kj::Vector2<float> pitchRange, float delay);
    bool tryPlayRandomSound(const kj::String* names, int32_t count, kj::Vector2<float> volumeRange,
                            kj::Vector2<float> pitchRange, float delay);

    // Forgets one user of the channel; the channel fades out once no record holds it.
    void stopSound(SoundChannel* channel);
    // The same for a sound component's channel id.
    virtual void stopSound(uint64_t channelId) { stopSound(channelFromId(channelId)); }

    // The record of channel (one-shots first), or null.
    ChannelRecord* findChannel(SoundChannel* channel);
    // The same record, looked for first where hint (kept by the caller from the last call) says
    // it was; hint is refreshed when the record has moved.
    ChannelRecord* findChannel(SoundChannel* channel, int32_t& hint)
    {
        // A channel has one record, so the record at the hint that holds it is the one the index
        // gives.
        kj::Array<ChannelRecord>& hinted = hint >= 0 ? m_oneShotChannels : m_loopChannels;
        const int32_t index = hint >= 0 ? hint : ~hint;
        if (channel && index < hinted.count() && hinted[index].channel == channel)
            return &hinted[index];
        return findChannelAndHint(channel, hint);
    }
    // A shared channel's volume waits for update (the loudest asked wins).
    void setChannelVolume(SoundChannel* channel, float volume);
    // The same two for a record findChannel gave, without looking it up again.
    void setRecordVolume(ChannelRecord& record, float volume);
    void setRecordLowPass(ChannelRecord& record, float cutoff);
    // Eases the channel's low-pass to cutoff (10 .. 22000 Hz) over ten updates.
    void setChannelLowPass(SoundChannel* channel, float cutoff);
    void setChannelMinMaxDistance(SoundChannel* channel, float minDistance, float maxDistance);
    // The named preset; a name without one removes the effect.
    void setChannelEcho(SoundChannel* channel, const char* presetName);
    void setChannelReverb(SoundChannel* channel, const char* presetName);
    // Caps the cutoff of every channel played with isMuffledByMenus at kMenuCutoff. Nothing here
    // lifts it again: the owners set their cutoffs anew.
    void muffleChannels();

    const kj::Array<ChannelRecord>& oneShotChannels() const noexcept { return m_oneShotChannels; }
    const kj::Array<ChannelRecord>& loopChannels() const noexcept { return m_loopChannels; }
    // Forgets every record of the one-shot or the loop list without touching the channels (a
    // world switch, after fading every channel out).
    void clearOneShotChannels() { clearChannelList(m_oneShotChannels); }
    void clearLoopChannels() { clearChannelList(m_loopChannels); }
    int32_t delayedSoundCount() const noexcept { return m_delayedSounds.count(); }
    int32_t pendingFlagCount() const noexcept { return m_flagsToSet.count(); }

    // Presets by name; the sound settings fill them.
    kj::Hash<kj::String, EchoProperties>& echoPresets() noexcept { return m_echoPresets; }
    kj::Hash<kj::String, kj::ReverbProperties>& reverbPresets() noexcept { return m_reverbPresets; }
    // The echo preset given to channels played with isGlobalReverbAndEchoAllowed; empty: none.
    void setGlobalEchoPreset(const char* name) { m_globalEchoPreset = name; }
    // The current world's flag set (not owned); null while there is no world.
    void setWorldFlags(kj::Set<kj::String>* flags) noexcept { m_worldFlags = flags; }

    // Null for a game audio made without one.
    kj::SoundMixer* soundSystem() noexcept { return m_soundSystem.get(); }

private:
    // Records live in the two lists; an index finds them by channel, and the shared channel of a
    // unique sound by its Sound, so that lookups do not walk the lists. A channel has one record:
    // only a channel the mixer has just started gets one.
    void removeRecord(kj::Array<ChannelRecord>& list, int32_t index);
    // findChannel through the index, keeping where the record lies in hint.
    ChannelRecord* findChannelAndHint(SoundChannel* channel, int32_t& hint);
    void clearChannelList(kj::Array<ChannelRecord>& list);
    // The position of a record in the index: its index in the one-shots, or ~index in the loops.
    int32_t indexKey(const kj::Array<ChannelRecord>& list, int32_t index) const noexcept
    {
        return &list == &m_oneShotChannels ? index : ~index;
    }
    void onChannelEnded(SoundChannel* channel);
    // The generators of playWhenTimerExpires, playRandomSound and tryPlayRandomSound.
    enum Generator { TimerGenerator, RandomGenerator, TryRandomGenerator, GeneratorCount };
    kj::Random& generator(Generator which);
    bool playRandom(Generator which, const char* name, kj::Vector2<float> volumeRange, kj::Vector2<float> pitchRange,
                    float delay);

    kj::Hash<kj::String, EchoProperties> m_echoPresets;
    kj::Hash<kj::String, kj::ReverbProperties> m_reverbPresets;
    kj::Array<kj::SoundListener> m_listeners;
    kj::Array<ChannelRecord> m_loopChannels;
    kj::Array<ChannelRecord> m_oneShotChannels;
    kj::Array<DelayedSound> m_delayedSounds;
    kj::Array<VolumeRequest> m_volumeRequests;
    kj::Array<kj::String> m_flagsToSet;
    kj::Hash<SoundChannel*, int32_t> m_recordByChannel;
    kj::Hash<const Sound*, SoundChannel*> m_sharedChannelBySound;
    kj::Set<kj::String>* m_worldFlags = nullptr;
    kj::AutoPtr<kj::SoundMixer> m_soundSystem;
    kj::String m_globalEchoPreset;
    float m_soundVolume = 1.0f;
    bool m_soundEnabled = true;
    // Clock-seeded on first use.
    kj::Maybe<kj::Random> m_generators[GeneratorCount];
};
