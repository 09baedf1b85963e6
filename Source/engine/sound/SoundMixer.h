#pragma once
// kj::SoundMixer: what the game audio, and game code through it, asks of a sound system.
// kj::SoundSystem (sound/openal/) is the one that plays; tests hand the game audio a recording
// double. The operations and their arguments are SoundSystem's (see SoundSystem.h); a channel
// pointer is a name, never dereferenced, and every operation on a channel that has ended does
// nothing.
#include "engine/math/Vector.h"

#include <cstdint>
#include <functional>

namespace kj {

class ReverbProperties;
class SoundChannel;
struct ChannelEffects;
struct SoundListener;

class SoundMixer {
public:
    virtual ~SoundMixer() = default;

    // False when no output device could be opened: every sound is then silent and unread.
    virtual bool hasOutput() const { return true; }

    // The sound's slot + 1, or 0 when the file cannot be read.
    virtual uint64_t createSound(const char* path, bool isStream) = 0;
    virtual void releaseSound(uint64_t sfxHandle) = 0;
    // Seconds; 0 for handle 0.
    virtual float getSoundLength(uint64_t sfxHandle) const = 0;

    // Null when the handle is 0 or no channel is free.
    virtual SoundChannel* play(uint64_t sfxHandle, float volume, bool isLooping, float pitch,
                               const Vector3<float>* position, bool isGlobalReverbAndEchoAllowed,
                               bool isStartedPaused) = 0;

    virtual void setListener(const SoundListener* listeners, int32_t count) = 0;

    virtual bool isPlaying(SoundChannel* channel) = 0;
    virtual void setChannelVolume(SoundChannel* channel, float volume) = 0;
    // pitch: a factor of the sound's own rate.
    virtual void setChannelFrequency(SoundChannel* channel, float pitch) = 0;
    virtual void setChannel3DAttributes(SoundChannel* channel, const Vector3<float>& position) = 0;
    virtual void setChannelPaused(SoundChannel* channel, bool paused) = 0;
    // A 3D channel is at full volume up to minDistance and silent from maxDistance on.
    virtual void setChannelMinMaxDistance(SoundChannel* channel, float minDistance, float maxDistance) = 0;
    virtual void setChannelEcho(SoundChannel* channel, float delay, float feedback, float dryLevel,
                                float wetLevel) = 0;
    virtual void setChannelReverb(SoundChannel* channel, const ReverbProperties& properties) = 0;
    virtual void fadeOutChannel(SoundChannel* channel) = 0;
    virtual void fadeOutAllChannels() = 0;
    // The channel's effects, or null when it has none (ended, or never played).
    virtual ChannelEffects* findChannelEffects(SoundChannel* channel) = 0;
    // The reverb of the world, for every channel allowed it; decayTime <= 0 turns it off.
    virtual void setGlobalReverb(const ReverbProperties& properties) = 0;

    virtual void setChannelEndCallback(std::function<void(SoundChannel*)> callback) = 0;
    // Once per frame; channel ends are reported from inside it.
    virtual void update() = 0;
};

} // namespace kj
