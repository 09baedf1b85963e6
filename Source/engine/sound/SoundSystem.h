#pragma once
// kj::SoundSystem: the engine's thin layer over its audio back end (OpenAL Soft with EFX, in
// sound/openal/). It loads sound files into numbered slots, plays them on channels with the
// standard set of per-channel effects (a low-pass filter always, an echo and a reverb when
// asked), eases the low-pass cutoff from update to update, fades channels out without clicks,
// places the 3D listener and tells its owner when a channel ends.
//
//   kj::SoundSystem sound;                                   // no device: everything is silent
//   uint64_t step = sound.createSound("Sounds/Step.wav", false);
//   kj::SoundChannel* channel = sound.play(step, 1.0f, false, 1.0f, &position, true, false);
//   ...
//   sound.update();                                          // once per frame, main thread
//
// Sound handles are slot index + 1 (0 is no sound); a freed slot is taken again by the next
// createSound, lowest first. A channel pointer names one play: once its end has been reported
// every operation on it does nothing, even when its voice plays something else by then.
// Positions are in world coordinates (z up); every operation is for the main thread.
#include "engine/core/AutoPtr.h"
#include "engine/math/Vector.h"
#include "engine/sound/SoundMixer.h"

#include <cstdint>
#include <functional>

namespace kj {

class FileSystem;
class ReverbProperties;

// The effects of one playing channel. The ambience code sets lowPassTarget and lowPassStep
// directly; update moves the cutoff by the step until it reaches the target.
struct ChannelEffects {
    uint32_t echo = 0;    // the back end's effect slot of the channel's echo; 0 when none. Every
                          // channel with the same echo setting sends to the same slot.
    uint32_t reverb = 0;  // the same for the channel's own reverb
    uint32_t lowPass = 0; // the back end's low-pass filter; 0 only if it could not be made
    float baseFrequency = 0.0f; // Hz, the sound's own rate; pitch factors multiply it
    float lowPassCutoff = 22000.0f;
    float lowPassTarget = 22000.0f;
    float lowPassStep = 0.0f; // Hz per update, signed
    bool isGlobalReverbAndEchoAllowed = false; // keeps the send to the global reverb
};

struct SoundListener {
    Vector3<float> position;
    Vector3<float> velocity;
    Vector3<float> forward;
    Vector3<float> up;
};

// Where the mix goes: the default output device, or a loopback device whose mix the caller reads
// with renderLoopback (tests and benchmarks; stereo float at kLoopbackSampleRate).
enum class SoundOutput { Device, Loopback };

// A channel: one play of a sound. Its pointers are names, never dereferenced.
class SoundChannel;

class SoundSystem final : public SoundMixer {
public:
    static constexpr int32_t kChannelCount = 512;
    static constexpr int32_t kSlotReserve = 512;
    // A cutoff at or above this turns the low-pass filter off.
    static constexpr float kLowPassOff = 22000.0f;
    static constexpr int32_t kLoopbackSampleRate = 48000;
    // Samples of the mixer clock over which fadeOutChannel ramps a channel to silence.
    static constexpr int32_t kFadeSamples = 64;

    explicit SoundSystem(SoundOutput output = SoundOutput::Device);
    ~SoundSystem() override;
    SoundSystem(const SoundSystem&) = delete;
    SoundSystem& operator=(const SoundSystem&) = delete;

    // The files sounds are read from from now on (not owned; it must outlive the system), a
    // relative path joined to basePath first. Null, the default: the disk, the path as given.
    void setFiles(FileSystem* files, const char* basePath = "");

    // False when no device could be opened: every operation then does nothing.
    bool isActive() const noexcept;

    // Loads a WAV file into the lowest free slot; a stream is read while it plays. 0 (and a log
    // line) when the file cannot be read.
    bool hasOutput() const override;
    uint64_t createSound(const char* path, bool isStream) override;
    // Frees a slot (a reload); channels playing it end first.
    void releaseSound(uint64_t sfxHandle) override;
    // Seconds; 0 for handle 0.
    float getSoundLength(uint64_t sfxHandle) const override;

    // Starts a channel: volume linear, pitch a factor of the sound's own rate, position null for
    // 2D. Null when the handle is 0 or no channel is free.
    SoundChannel* play(uint64_t sfxHandle, float volume, bool isLooping, float pitch, const Vector3<float>* position,
                       bool isGlobalReverbAndEchoAllowed, bool isStartedPaused) override;

    void setListener(const SoundListener* listeners, int32_t count) override;

    bool isPlaying(SoundChannel* channel) override;
    void setChannelVolume(SoundChannel* channel, float volume) override;
    // Full volume up to minDistance (1 until set), silent from maxDistance (10000) on.
    void setChannelMinMaxDistance(SoundChannel* channel, float minDistance, float maxDistance) override;
    void setChannelFrequency(SoundChannel* channel, float pitch) override;
    void setChannel3DAttributes(SoundChannel* channel, const Vector3<float>& position) override;
    // delay in ms (<= 0 removes the echo), feedback in percent, levels in dB.
    void setChannelEcho(SoundChannel* channel, float delay, float feedback, float dryLevel, float wetLevel) override;
    // decayTime <= 0 removes the channel's own reverb (and gives back its global reverb send).
    void setChannelReverb(SoundChannel* channel, const ReverbProperties& properties) override;
    void setChannelPaused(SoundChannel* channel, bool paused) override;
    // Ramps the channel to silence over kFadeSamples and stops it; its end is reported by a later
    // update.
    void fadeOutChannel(SoundChannel* channel) override;
    void fadeOutAllChannels() override;
    ChannelEffects* findChannelEffects(SoundChannel* channel) override;

    // The reverb every channel allowed to sends to; decayTime <= 0 turns it off.
    void setGlobalReverb(const ReverbProperties& properties) override;

    // Called with each channel that ends, from inside update.
    void setChannelEndCallback(std::function<void(SoundChannel*)> callback) override;

    // Once per frame: eases the low-pass cutoffs, applies volumes, distance roll-off and fades,
    // refills streams and reports the channels that ended.
    void update() override;

    // Loopback output only: mixes frames of interleaved stereo float samples into out. False (and
    // out untouched) otherwise.
    bool renderLoopback(float* out, int32_t frames);

    struct Impl;

private:
    AutoPtr<Impl> m_impl;
};

} // namespace kj
