// kj::SoundSystem on OpenAL Soft with EFX.
//
// Contents: conversions (axes, decibels, cut-offs, effect parameters) - voices and channel
// names - construction and slots - play and the channel operations - streams and their feeder
// thread - update.
//
// Channels are a pool of OpenAL sources, one low-pass filter each. A channel's own echo and reverb
// are auxiliary effect slots it sends to (send 1 the echo, send 0 its own reverb or else the global
// reverb); the filter's settings are copied to the direct path (with the echo's dry level) and to
// both sends. OpenAL Soft has 64 effect slots, so every channel with the same echo or reverb
// setting sends to one slot, made for the first and deleted after the last. Distance roll-off,
// volumes and fades are computed in update: the context's distance model is AL_NONE.
#define AL_ALEXT_PROTOTYPES
#include "engine/sound/SoundSystem.h"

#include "engine/core/Exception.h"
#include "engine/core/AutoPtr.h"
#include "engine/core/Path.h"
#include "engine/io/FileStream.h"
#include "engine/io/FileSystem.h"
#include "engine/io/Log.h"
#include "engine/sound/Sound.h"
#include "engine/sound/WavReader.h"
#include "platform/Thread.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kj {

namespace {

// ---- Conversions ----

// World (z up) to OpenAL's right-handed y-up axes; left and right stay where they are.
void toAl(const Vector3<float>& v, ALfloat out[3])
{
    out[0] = v.x;
    out[1] = v.z;
    out[2] = -v.y;
}

// The source's pitch is the factor of the sound's own rate; OpenAL refuses 0 and below.
float pitchOf(float pitch)
{
    return std::isfinite(pitch) ? std::max(pitch, 1e-3f) : 1.0f;
}

float dbToGain(float db)
{
    return std::pow(10.0f, db / 20.0f);
}

// The gain a one-pole low-pass of this cutoff has at the reference frequency: the high-frequency
// gain of an EFX low-pass (reference 5 kHz) or reverb (its HF reference). EFX's low-pass is a shelf
// about that reference, so a cutoff well below it takes off the highs but leaves the cutoff's own
// frequency and 1 kHz all but whole.
float lowPassGainAt(float cutoff, float reference)
{
    if (cutoff >= SoundSystem::kLowPassOff)
        return 1.0f;
    const float ratio = reference / std::max(cutoff, 1.0f);
    return std::clamp(1.0f / std::sqrt(1.0f + ratio * ratio), 0.0f, 1.0f);
}

// Linear-square roll-off between a channel's minimum and maximum distance from the listener.
constexpr float kDefaultMinDistance = 1.0f;
constexpr float kDefaultMaxDistance = 10000.0f;

float rollOff(float distance, float minDistance, float maxDistance)
{
    if (distance <= minDistance)
        return 1.0f;
    if (distance >= maxDistance)
        return 0.0f;
    const float f = 1.0f - (distance - minDistance) / (maxDistance - minDistance);
    return f * f;
}

// The gains of an echo: the slot's, and the share of it that comes with the sound itself.
struct EchoGains {
    float slot = 0.0f;
    float atSound = 0.0f;
};

// EFX's echo has two taps, the first at most 0.207 s after the sound and the second at most 0.404 s
// after the first, and feeds the second back. Both taps heard apart give two repeats a delay, so:
// up to 0.207 s both sit on the delay, each with half the repeat; beyond it the first sits on the
// sound itself (one sample on) and the second on the delay (up to 0.404 s), and the first tap's
// copy of each feedback lands on the second's repeat. Either way repeat k is wet * feedback^(k-1).
EchoGains setEchoParameters(ALuint effect, float delayMs, float feedbackPercent, float wetGain)
{
    constexpr float kFirstTapMax = 0.207f, kSecondTapMax = 0.404f;
    const float delay = std::clamp(delayMs * 0.001f, 0.0f, kSecondTapMax);
    const float feedback = std::clamp(feedbackPercent * 0.01f, 0.0f, 1.0f);
    const float wet = std::clamp(wetGain, 0.0f, 1.0f);
    EchoGains gains;
    if (delay <= kFirstTapMax) {
        alEffectf(effect, AL_ECHO_DELAY, delay);
        alEffectf(effect, AL_ECHO_LRDELAY, 0.0f);
        gains.slot = wet * 0.5f;
    } else {
        alEffectf(effect, AL_ECHO_DELAY, 0.0f);
        alEffectf(effect, AL_ECHO_LRDELAY, delay);
        gains.slot = wet / (1.0f + feedback);
        gains.atSound = gains.slot;
    }
    alEffectf(effect, AL_ECHO_DAMPING, 0.0f);
    alEffectf(effect, AL_ECHO_FEEDBACK, feedback);
    alEffectf(effect, AL_ECHO_SPREAD, 0.0f);
    return gains;
}

// The SFX-reverb parameter set in EAX-reverb terms, each clamped to the parameter's range.
void setReverbParameters(ALuint effect, const ReverbProperties& p)
{
    const float hfReference = std::clamp(p.highFrequencyReference, 1000.0f, 20000.0f);
    const float lateShare = std::clamp(p.earlyLateMix * 0.01f, 0.0f, 1.0f);
    const float decayTime = std::clamp(p.decayTime * 0.001f, 0.1f, 20.0f);
    // OpenAL Soft (1.19) aborts on a late-reverb damping too steep for its filters: the highs may
    // die at most 5 times a second faster than the rest (1 / hfDecay - 1 / decay <= 5).
    const float leastHfRatio = std::max(0.1f, 1.0f / (1.0f + 5.0f * decayTime));
    alEffectf(effect, AL_EAXREVERB_DECAY_TIME, decayTime);
    alEffectf(effect, AL_EAXREVERB_REFLECTIONS_DELAY, std::clamp(p.earlyDelay * 0.001f, 0.0f, 0.3f));
    alEffectf(effect, AL_EAXREVERB_LATE_REVERB_DELAY, std::clamp(p.lateDelay * 0.001f, 0.0f, 0.1f));
    alEffectf(effect, AL_EAXREVERB_HFREFERENCE, hfReference);
    alEffectf(effect, AL_EAXREVERB_DECAY_HFRATIO, std::clamp(p.highFrequencyDecayRatio * 0.01f, leastHfRatio, 2.0f));
    alEffectf(effect, AL_EAXREVERB_DIFFUSION, std::clamp(p.diffusion * 0.01f, 0.0f, 1.0f));
    alEffectf(effect, AL_EAXREVERB_DENSITY, std::clamp(p.density * 0.01f, 0.0f, 1.0f));
    alEffectf(effect, AL_EAXREVERB_LFREFERENCE, std::clamp(p.lowShelfFrequency, 20.0f, 1000.0f));
    alEffectf(effect, AL_EAXREVERB_GAINLF, std::clamp(dbToGain(p.lowShelfGain), 0.0f, 1.0f));
    alEffectf(effect, AL_EAXREVERB_GAINHF, lowPassGainAt(p.highCut, hfReference));
    alEffectf(effect, AL_EAXREVERB_REFLECTIONS_GAIN, 1.0f - lateShare);
    alEffectf(effect, AL_EAXREVERB_LATE_REVERB_GAIN, lateShare);
    alEffectf(effect, AL_EAXREVERB_GAIN, std::clamp(dbToGain(p.wetLevel), 0.0f, 1.0f));
}

// An effect slot with its effect; both 0 when OpenAL gave none.
struct EffectSlot {
    ALuint slot = 0;
    ALuint effect = 0;

    bool create(ALenum type)
    {
        alGetError();
        alGenAuxiliaryEffectSlots(1, &slot);
        if (alGetError() != AL_NO_ERROR) {
            slot = 0;
            return false;
        }
        alGenEffects(1, &effect);
        alEffecti(effect, AL_EFFECT_TYPE, type);
        if (alGetError() != AL_NO_ERROR) {
            release();
            return false;
        }
        return true;
    }
    // Hands the effect's parameters to the slot (the slot keeps a copy).
    void apply(float gain)
    {
        alAuxiliaryEffectSloti(slot, AL_EFFECTSLOT_EFFECT, ALint(effect));
        alAuxiliaryEffectSlotf(slot, AL_EFFECTSLOT_GAIN, std::clamp(gain, 0.0f, 1.0f));
    }
    void release()
    {
        if (slot)
            alDeleteAuxiliaryEffectSlots(1, &slot);
        if (effect)
            alDeleteEffects(1, &effect);
        slot = effect = 0;
    }
};

// ---- Voices and channel names ----

// The frequency at which an EFX low-pass filter's high-frequency gain applies.
constexpr float kLowPassReference = 5000.0f;
constexpr int32_t kStreamBuffers = 4;
constexpr int32_t kStreamBufferFrames = 8192;
// Whole samples larger than this (16-bit PCM bytes) are refused; such files are streamed.
constexpr int64_t kMaxSampleBytes = int64_t(256) << 20;

// A sound file read through a file system whose streams may only read in order (the data
// archive's): a read ahead of the last one skips to it, a read behind it opens the file again.
class SoundFileStream final : public InStream {
public:
    SoundFileStream(FileSystem& files, const char* path) : m_files(files), m_path(path), m_inner(files.openRead(path))
    {
    }

    const String& getName() const override { return m_inner->getName(); }
    bool canSeek() const override { return true; }
    int64_t getSize() const override { return m_inner->getSize(); }
    int64_t getProvenSize() const override { return m_inner->getProvenSize(); }
    void close() override { m_inner->close(); }

    int32_t readAt(void* destination, int64_t position, int32_t count) override
    {
        if (m_inner->canSeek())
            return m_inner->readAt(destination, position, count);
        if (position < m_position) {
            m_inner = m_files.openRead(m_path.cStr());
            m_position = 0;
        }
        uint8_t skipped[4096];
        while (m_position < position) {
            const int32_t step = int32_t(std::min<int64_t>(position - m_position, int64_t(sizeof skipped)));
            const int32_t read = m_inner->readAt(skipped, m_position, step);
            if (read <= 0)
                return 0;
            m_position += read;
        }
        const int32_t read = m_inner->readAt(destination, position, count);
        m_position += std::max(read, 0);
        return read;
    }

private:
    FileSystem& m_files;
    String m_path;
    AutoPtr<InStream> m_inner;
    int64_t m_position = 0; // of the next byte the inner stream delivers
};

struct Stream {
    std::unique_ptr<InStream> file;
    std::unique_ptr<WavReader> reader;
    ALenum format = 0;
    int64_t nextFrame = 0;
    bool isLooping = false;
    bool isExhausted = false; // every frame is queued; the source ends when they have played
    ALuint buffers[kStreamBuffers] = {};
    int32_t primed = 0; // buffers[primed..] have not been queued yet
    std::unique_ptr<int16_t[]> scratch; // one buffer's frames, not cleared: each fill writes what it queues
};

struct Slot {
    bool isUsed = false;
    bool isStream = false;
    ALuint buffer = 0; // whole samples
    String path;       // streams
    WavFormat format;
    int64_t frameCount = 0;
};

struct Voice {
    ALuint source = 0;
    uint32_t generation = 1;
    bool isActive = false;
    ChannelEffects effects;
    uint64_t sfxHandle = 0;
    float volume = 1.0f;
    float dryGain = 1.0f; // the echo's dry level, less what its first tap adds to the sound
    bool is3D = false;
    Vector3<float> position;
    float minDistance = kDefaultMinDistance;
    float maxDistance = kDefaultMaxDistance;
    bool isPaused = false;
    bool isStopping = false; // stopped by us: its end is due
    bool isFading = false;
    int64_t fadeStopClock = 0;
    ALuint echo = 0;   // shared slots (SharedSlot), 0 when none
    ALuint reverb = 0;
    ALuint send0 = AL_EFFECTSLOT_NULL;
    std::unique_ptr<Stream> stream;
    // What the source was last given, so that update writes changes only.
    float writtenGain = -1.0f;
    float writtenGainHF = -1.0f;
    float writtenDry = -1.0f;
};

// A channel pointer is a name, never dereferenced: voice index + 1 in the low 12 bits, the voice's
// generation above, so a pointer kept past its channel's end matches no voice.
constexpr uintptr_t kIndexBits = 12;

SoundChannel* channelName(int32_t index, uint32_t generation)
{
    return reinterpret_cast<SoundChannel*>((uintptr_t(generation) << kIndexBits) | uintptr_t(index + 1));
}

void reportAlError(const char* what)
{
    const ALenum error = alGetError();
    if (error == AL_NO_ERROR)
        return;
    const char* text = alGetString(error);
    // Written twice, as every failure other than a file that cannot be read.
    for (int i = 0; i < 2; ++i)
        print_message("SoundSystem: OpenAL error (0x%04x) in %s: %s\n", unsigned(error), what, text ? text : "?");
}

ALenum alFormatOf(const WavFormat& format)
{
    return format.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
}

// An effect slot that every channel with the same setting sends to.
struct SharedSlot {
    static constexpr size_t kMaxKey = 12;
    EffectSlot slot;
    ALenum type = 0;
    std::array<float, kMaxKey> key = {}; // the setting as the caller gave it
    size_t keySize = 0;
    int32_t users = 0;
    float atSound = 0.0f; // echoes: the gain that comes with the sound itself

    bool matches(ALenum otherType, const float* otherKey, size_t otherSize) const
    {
        return type == otherType && keySize == otherSize &&
               std::memcmp(key.data(), otherKey, keySize * sizeof(float)) == 0;
    }
};

} // namespace

struct SoundSystem::Impl {
    FileSystem* files = nullptr; // null: the disk, by path
    String basePath;             // relative paths of files are joined to it

    // Opens a sound file; throws kj::IOException when it cannot be read.
    std::unique_ptr<InStream> openFile(const char* path) const
    {
        if (!files)
            return std::make_unique<FileInStream>(path);
        const String full = path[0] == '/' || basePath.isEmpty() ? String(path) : joinPath(basePath.cStr(), path);
        return std::make_unique<SoundFileStream>(*files, full.cStr());
    }

    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    bool isLoopback = false;
    bool hasDeviceClock = false;
    bool hasSpatialize = false; // AL_SOFT_source_spatialize: stereo sources placed in 3D
    int32_t sampleRate = 0;
    int64_t mixPeriod = 0; // ns: the mixer's update period, over which it ramps a gain change
    std::vector<Slot> slots;
    std::vector<Voice> voices;
    std::vector<int32_t> freeVoices; // a stack; the lowest index on top at start
    std::vector<int32_t> activeVoices;
    Vector3<float> listenerPosition;
    EffectSlot globalReverb;
    std::vector<SharedSlot> sharedSlots; // one per distinct setting in use: a few
    std::function<void(SoundChannel*)> channelEndCallback;
    std::recursive_mutex mutex;
    std::condition_variable_any feederWake;
    bool isFeederStopping = false;
    std::thread feeder;

    Voice* resolve(SoundChannel* channel)
    {
        const uintptr_t name = reinterpret_cast<uintptr_t>(channel);
        const int64_t index = int64_t(name & ((uintptr_t(1) << kIndexBits) - 1)) - 1;
        if (index < 0 || index >= int64_t(voices.size()))
            return nullptr;
        Voice& voice = voices[size_t(index)];
        return voice.isActive && voice.generation == uint32_t(name >> kIndexBits) ? &voice : nullptr;
    }

    SoundChannel* nameOf(const Voice& voice) const { return channelName(int32_t(&voice - voices.data()), voice.generation); }

    const Slot* findSlot(uint64_t handle) const
    {
        if (handle == 0 || handle > slots.size())
            return nullptr;
        const Slot& slot = slots[size_t(handle - 1)];
        return slot.isUsed ? &slot : nullptr;
    }

    int64_t clock() const
    {
        ALCint64SOFT value = 0;
        if (hasDeviceClock)
            alcGetInteger64vSOFT(device, ALC_DEVICE_CLOCK_SOFT, 1, &value);
        return value;
    }

    void writeFilters(Voice& voice, bool force)
    {
        const float gainHF = lowPassGainAt(voice.effects.lowPassCutoff, kLowPassReference);
        if (!voice.effects.lowPass || (!force && gainHF == voice.writtenGainHF && voice.dryGain == voice.writtenDry))
            return;
        const ALuint filter = voice.effects.lowPass;
        alFilterf(filter, AL_LOWPASS_GAIN, std::clamp(voice.dryGain, 0.0f, 1.0f));
        alFilterf(filter, AL_LOWPASS_GAINHF, gainHF);
        alSourcei(voice.source, AL_DIRECT_FILTER, ALint(filter));
        alFilterf(filter, AL_LOWPASS_GAIN, 1.0f);
        alSource3i(voice.source, AL_AUXILIARY_SEND_FILTER, ALint(voice.send0), 0, ALint(filter));
        alSource3i(voice.source, AL_AUXILIARY_SEND_FILTER, ALint(voice.echo ? voice.echo : AL_EFFECTSLOT_NULL), 1,
                   ALint(filter));
        voice.writtenGainHF = gainHF;
        voice.writtenDry = voice.dryGain;
    }

    void writeGain(Voice& voice)
    {
        float gain = voice.isFading ? 0.0f : std::max(voice.volume, 0.0f);
        if (voice.is3D && !voice.isFading) {
            const Vector3<float> d{voice.position.x - listenerPosition.x, voice.position.y - listenerPosition.y,
                                   voice.position.z - listenerPosition.z};
            gain *= rollOff(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), voice.minDistance, voice.maxDistance);
        }
        if (gain != voice.writtenGain) {
            alSourcef(voice.source, AL_GAIN, gain);
            voice.writtenGain = gain;
        }
    }

    // The send to the global reverb, or to the channel's own reverb while it has one.
    void chooseSend0(Voice& voice)
    {
        voice.send0 = voice.reverb                                                  ? voice.reverb
                      : voice.effects.isGlobalReverbAndEchoAllowed && globalReverb.slot ? globalReverb.slot
                                                                                        : AL_EFFECTSLOT_NULL;
        writeFilters(voice, true);
    }

    // The slot of this setting, made when no channel uses it yet; null when OpenAL has no slot left.
    // The caller sets a new slot's effect parameters.
    SharedSlot* acquireSlot(ALenum type, const float* key, size_t keySize, bool& isNew)
    {
        for (SharedSlot& shared : sharedSlots)
            if (shared.matches(type, key, keySize)) {
                ++shared.users;
                isNew = false;
                return &shared;
            }
        SharedSlot shared;
        if (!shared.slot.create(type))
            return nullptr;
        shared.type = type;
        std::copy(key, key + keySize, shared.key.begin());
        shared.keySize = keySize;
        shared.users = 1;
        isNew = true;
        sharedSlots.push_back(shared);
        return &sharedSlots.back();
    }

    SharedSlot* findSharedSlot(ALuint slot)
    {
        for (SharedSlot& shared : sharedSlots)
            if (slot && shared.slot.slot == slot)
                return &shared;
        return nullptr;
    }

    // One channel less sends to slot; the last one deletes it. No source may send to it any more.
    void releaseSlot(ALuint slot)
    {
        SharedSlot* shared = findSharedSlot(slot);
        if (shared && --shared->users == 0) {
            shared->slot.release();
            sharedSlots.erase(sharedSlots.begin() + (shared - sharedSlots.data()));
        }
    }

    bool fillStreamBuffer(Voice& voice, ALuint buffer);
    void primeStreamBuffer(Voice& voice);
    void refillStream(Voice& voice);
    void releaseVoice(Voice& voice);
    void runFeeder();
};

// ---- Construction and slots ----

SoundSystem::SoundSystem(SoundOutput output) : m_impl(new Impl)
{
    Impl& m = *m_impl;
    m.isLoopback = output == SoundOutput::Loopback;
    std::vector<ALCint> attributes = {ALC_MONO_SOURCES, kChannelCount, ALC_STEREO_SOURCES, 0,
                                      ALC_MAX_AUXILIARY_SENDS, 2};
    if (m.isLoopback) {
        m.device = alcLoopbackOpenDeviceSOFT(nullptr);
        attributes.insert(attributes.end(), {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                                             ALC_FLOAT_SOFT, ALC_FREQUENCY, kLoopbackSampleRate, ALC_HRTF_SOFT,
                                             ALC_FALSE, ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE});
    } else {
        m.device = alcOpenDevice(nullptr);
    }
    if (!m.device) {
        print_message("SoundSystem: no sound device could be opened; the game runs silent\n");
        return;
    }
    attributes.push_back(0);
    if (!alcIsExtensionPresent(m.device, "ALC_EXT_EFX") ||
        !(m.context = alcCreateContext(m.device, attributes.data())) || !alcMakeContextCurrent(m.context)) {
        print_message("SoundSystem: the sound device has no usable context with effects; the game runs silent\n");
        if (m.context)
            alcDestroyContext(m.context);
        m.context = nullptr;
        alcCloseDevice(m.device);
        m.device = nullptr;
        return;
    }
    m.hasDeviceClock = alcIsExtensionPresent(m.device, "ALC_SOFT_device_clock");
    m.hasSpatialize = alIsExtensionPresent("AL_SOFT_source_spatialize");
    ALCint rate = 0;
    alcGetIntegerv(m.device, ALC_FREQUENCY, 1, &rate);
    m.sampleRate = rate > 0 ? rate : 44100;
    ALCint refresh = 0;
    alcGetIntegerv(m.device, ALC_REFRESH, 1, &refresh);
    m.mixPeriod = 1000000000 / (refresh > 0 ? std::min(refresh, 1000) : 50);
    alDistanceModel(AL_NONE);
    alGetError();

    m.voices.resize(kChannelCount);
    int32_t made = 0;
    for (Voice& voice : m.voices) {
        alGenSources(1, &voice.source);
        if (alGetError() != AL_NO_ERROR)
            break;
        alGenFilters(1, &voice.effects.lowPass);
        alFilteri(voice.effects.lowPass, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
        if (alGetError() != AL_NO_ERROR) // the channel plays without its filter
            voice.effects.lowPass = 0;
        alSourcef(voice.source, AL_MAX_GAIN, 16.0f);
        ++made;
    }
    m.voices.resize(size_t(made));
    for (int32_t i = made - 1; i >= 0; --i)
        m.freeVoices.push_back(i);
    m.activeVoices.reserve(size_t(made));
    if (made < kChannelCount)
        print_message("SoundSystem: only %d of %d channels are available\n", made, kChannelCount);
    m.slots.reserve(kSlotReserve);
    reportAlError("set-up");

    m.feeder = platform::startThread([this] { m_impl->runFeeder(); });
}

SoundSystem::~SoundSystem()
{
    Impl& m = *m_impl;
    if (!m.device)
        return;
    {
        std::lock_guard<std::recursive_mutex> lock(m.mutex);
        m.isFeederStopping = true;
    }
    m.feederWake.notify_all();
    m.feeder.join();
    for (Voice& voice : m.voices) {
        if (voice.isActive)
            m.releaseVoice(voice);
        alDeleteSources(1, &voice.source);
        if (voice.effects.lowPass)
            alDeleteFilters(1, &voice.effects.lowPass);
    }
    for (Slot& slot : m.slots)
        if (slot.buffer)
            alDeleteBuffers(1, &slot.buffer);
    for (SharedSlot& shared : m.sharedSlots) // none: the voices' release deleted them
        shared.slot.release();
    m.globalReverb.release();
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(m.context);
    alcCloseDevice(m.device);
}

void SoundSystem::setFiles(FileSystem* files, const char* basePath)
{
    std::lock_guard<std::recursive_mutex> lock(m_impl->mutex);
    m_impl->files = files;
    m_impl->basePath = basePath ? basePath : "";
}

bool SoundSystem::isActive() const noexcept
{
    return m_impl->device != nullptr;
}

bool SoundSystem::hasOutput() const
{
    return m_impl->device != nullptr;
}

uint64_t SoundSystem::createSound(const char* path, bool isStream)
{
    Impl& m = *m_impl;
    if (!m.device)
        return 0;
    std::lock_guard<std::recursive_mutex> lock(m.mutex);
    size_t index = 0;
    while (index < m.slots.size() && m.slots[index].isUsed)
        ++index;
    Slot slot;
    slot.isStream = isStream;
    try {
        const std::unique_ptr<InStream> file = m.openFile(path);
        WavReader reader(*file);
        slot.format = reader.format();
        slot.frameCount = reader.frameCount();
        if (isStream) {
            slot.path = path;
        } else {
            const int64_t samples = slot.frameCount * slot.format.channels;
            if (samples * 2 > kMaxSampleBytes)
                throw IOException(String::format("%s: too long to load whole (stream it)", path));
            std::vector<int16_t> data(static_cast<size_t>(samples));
            for (int64_t frame = 0; frame < slot.frameCount;) {
                const int32_t count = int32_t(std::min<int64_t>(slot.frameCount - frame, WavReader::kMaxReadFrames));
                frame += reader.readFrames(frame, data.data() + frame * slot.format.channels, count);
            }
            alGetError();
            alGenBuffers(1, &slot.buffer);
            alBufferData(slot.buffer, alFormatOf(slot.format), data.data(), ALsizei(samples * 2), slot.format.sampleRate);
            if (alGetError() != AL_NO_ERROR) {
                alDeleteBuffers(1, &slot.buffer);
                throw IOException(String::format("%s: the sound device refused the samples", path));
            }
        }
    } catch (const IOException& e) {
        print_message("SoundSystem: %s\n", e.what());
        return 0;
    }
    slot.isUsed = true;
    if (index == m.slots.size())
        m.slots.push_back(std::move(slot));
    else
        m.slots[index] = std::move(slot);
    return uint64_t(index + 1);
}

void SoundSystem::releaseSound(uint64_t sfxHandle)
{
    Impl& m = *m_impl;
    std::lock_guard<std::recursive_mutex> lock(m.mutex);
    if (!m.device || !m.findSlot(sfxHandle))
        return;
    for (int32_t index : m.activeVoices) {
        Voice& voice = m.voices[size_t(index)];
        if (voice.sfxHandle == sfxHandle) {
            alSourceStop(voice.source);
            alSourcei(voice.source, AL_BUFFER, 0);
            voice.isStopping = true;
            voice.sfxHandle = 0;
        }
    }
    Slot& slot = m.slots[size_t(sfxHandle - 1)];
    if (slot.buffer)
        alDeleteBuffers(1, &slot.buffer);
    slot = Slot();
    reportAlError("releaseSound");
}

float SoundSystem::getSoundLength(uint64_t sfxHandle) const
{
    std::lock_guard<std::recursive_mutex> lock(m_impl->mutex);
    const Slot* slot = m_impl->findSlot(sfxHandle);
    return slot ? float(double(slot->frameCount) / slot->format.sampleRate) : 0.0f;
}

// ---- Play and the channel operations ----

SoundChannel* SoundSystem::play(uint64_t sfxHandle, float volume, bool isLooping, float pitch,
                                const Vector3<float>* position, bool isGlobalReverbAndEchoAllowed,
                                bool isStartedPaused)
{
    Impl& m = *m_impl;
    std::lock_guard<std::recursive_mutex> lock(m.mutex);
    const Slot* slot = m.device ? m.findSlot(sfxHandle) : nullptr;
    if (!slot)
        return nullptr;
    if (m.freeVoices.empty()) {
        print_message("SoundSystem: all %d channels are playing\n", int(m.voices.size()));
        return nullptr;
    }
    std::unique_ptr<Stream> stream;
    if (slot->isStream) {
        stream = std::make_unique<Stream>();
        try {
            stream->file = m.openFile(slot->path.cStr());
            stream->reader = std::make_unique<WavReader>(*stream->file);
        } catch (const IOException& e) {
            print_message("SoundSystem: %s\n", e.what());
            return nullptr;
        }
        stream->format = alFormatOf(stream->reader->format());
        stream->isLooping = isLooping;
        stream->scratch.reset(new int16_t[size_t(kStreamBufferFrames * stream->reader->format().channels)]);
    }

    const int32_t index = m.freeVoices.back();
    m.freeVoices.pop_back();
    m.activeVoices.push_back(index);
    Voice& voice = m.voices[size_t(index)];
    const ALuint filter = voice.effects.lowPass;
    voice.effects = ChannelEffects();
    voice.effects.lowPass = filter;
    voice.effects.baseFrequency = float(slot->format.sampleRate);
    voice.effects.isGlobalReverbAndEchoAllowed = isGlobalReverbAndEchoAllowed;
    voice.isActive = true;
    voice.sfxHandle = sfxHandle;
    voice.volume = volume;
    voice.dryGain = 1.0f;
    voice.isPaused = isStartedPaused;
    voice.isStopping = voice.isFading = false;
    voice.minDistance = kDefaultMinDistance;
    voice.maxDistance = kDefaultMaxDistance;
    voice.writtenGain = -1.0f;

    if (stream) {
        alGenBuffers(kStreamBuffers, stream->buffers);
        voice.stream = std::move(stream);
        // One buffer starts the source; updates and the feeder queue the others, one a pass.
        m.primeStreamBuffer(voice);
        alSourcei(voice.source, AL_LOOPING, AL_FALSE);
    } else {
        // A released voice was rewound: it starts at offset 0.
        alSourcei(voice.source, AL_BUFFER, ALint(slot->buffer));
        alSourcei(voice.source, AL_LOOPING, isLooping ? AL_TRUE : AL_FALSE);
    }
    SoundChannel* channel = m.nameOf(voice);
    alSourcef(voice.source, AL_PITCH, pitchOf(pitch));
    if (position) {
        setChannel3DAttributes(channel, *position);
    } else {
        voice.is3D = false;
        // The voice may have played in 3D before: a 2D stereo sound keeps its own channels.
        if (m.hasSpatialize)
            alSourcei(voice.source, AL_SOURCE_SPATIALIZE_SOFT, AL_AUTO_SOFT);
        alSourcei(voice.source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(voice.source, AL_POSITION, 0.0f, 0.0f, 0.0f);
        alSource3f(voice.source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    }
    m.chooseSend0(voice);
    m.writeGain(voice);
    if (!isStartedPaused)
        alSourcePlay(voice.source);
    reportAlError("play");
    return channel;
}

void SoundSystem::setListener(const SoundListener* listeners, int32_t count)
{
    Impl& m = *m_impl;
    std::lock_guard<std::recursive_mutex> lock(m.mutex);
    // OpenAL has one listener: the first is taken.
    if (!m.device || count < 1)
        return;
    const SoundListener& listener = listeners[0];
    m.listenerPosition = listener.position;
    ALfloat position[3], velocity[3], orientation[6];
    toAl(listener.position, position);
    toAl(listener.velocity, velocity);
    toAl(listener.forward, orientation);
    toAl(listener.up, orientation + 3);
    alListenerfv(AL_POSITION, position);
    alListenerfv(AL_VELOCITY, velocity);
    alListenerfv(AL_ORIENTATION, orientation);
    reportAlError("setListener");
}

bool SoundSystem::isPlaying(SoundChannel* channel)
{
    Impl& m = *m_impl;
    std::lock_guard<std::recursive_mutex> lock(m.mutex);
    Voice* voice = m.resolve(channel);
    if (!voice || voice->isStopping)
        return false;
    ALint state = AL_STOPPED;
    alGetSourcei(voice->source, AL_SOURCE_STATE, &state);
    // A stream that ran dry waits for its feeder, it has not ended.
    return state != AL_STOPPED || (voice->stream && !voice->stream->isExhausted);
}

void SoundSystem::setChannelVolume(SoundChannel* channel, float volume)
{
    std::lock_guard<std::recursive_mutex> lock(m_impl->mutex);
    if (Voice* voice = m_impl->resolve(channel)) {
        voice->volume = volume;
        m_impl->writeGain(*voice);
    }
}

void SoundSystem::setChannelMinMaxDistance(SoundChannel* channel, float minDistance, float maxDistance)
{
    std::lock_guard<std::recursive_mutex> lock(m_impl->mutex);
    Voice* voice = m_impl->resolve(channel);
    // A range that is not one (NaN, max below min) keeps the one the channel has.
    if (!voice || !(minDistance >= 0.0f) || !(maxDistance > minDistance))
        return;
    voice->minDistance = minDistance;
    voice->maxDistance = maxDistance;
    m_impl->writeGain(*voice);
}

void SoundSystem::setChannelFrequency(SoundChannel* channel, float pitch)
{
    std::lock_guard<std::recursive_mutex> lock(m_impl->mutex);
    if (Voice* voice = m_impl->resolve(channel)) {
        alSourcef(voice->source, AL_PITCH, pitchOf(pitch));
        reportAlError("setChannelFrequency");
    }
}

void SoundSystem::setChannel3DAttributes(SoundChannel* channel, const Vector3<float>& position)
{
    std::lock_guard<std::recursive_mutex> lock(m_impl->mutex);
    if (Voice* voice = m_impl->resolve(channel)) {
        voice->is3D = true;
        voice->position = position;
        ALfloat p[3];
        toAl(position, p);
        // Without it OpenAL plays a stereo source unplaced, straight to the left and right.
        if (m_impl->hasSpatialize)
            alSourcei(voice->source, AL_SOURCE_SPATIALIZE_SOFT, AL_TRUE);
        alSourcei(voice->source, AL_SOURCE_RELATIVE, AL_FALSE);
        alSourcefv(voice->source, AL_POSITION, p);
        alSource3f(voice->source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
        m_impl->writeGain(*voice);
    }
}

void SoundSystem::setChannelEcho(SoundChannel* channel, float delay, float feedback, float dryLevel, float wetLevel)
{
    Impl& m = *m_impl;
    std::lock_guard<std::recursive_mutex> lock(m.mutex);
    Voice* voice = m.resolve(channel);
    if (!voice)
        return;
    if (delay <= 0.0f && !voice->echo)
        return;
    const float key[] = {delay, feedback, wetLevel};
    const SharedSlot* current = m.findSharedSlot(voice->echo);
    if (delay > 0.0f && current && current->matches(AL_EFFECT_ECHO, key, std::size(key))) {
        voice->dryGain = std::max(dbToGain(dryLevel) - current->atSound, 0.0f);
        m.writeFilters(*voice, true);
        reportAlError("setChannelEcho");
        return;
    }
    // The channel lets go of its old setting first: its slot may be the one a new setting needs.
    if (voice->echo) {
        alSource3i(voice->source, AL_AUXILIARY_SEND_FILTER, AL_EFFECTSLOT_NULL, 1, AL_FILTER_NULL);
        m.releaseSlot(voice->echo);
        voice->echo = 0;
        voice->dryGain = 1.0f;
    }
    if (delay > 0.0f) {
        bool isNew = false;
        SharedSlot* shared = m.acquireSlot(AL_EFFECT_ECHO, key, std::size(key), isNew);
        if (shared && isNew) {
            const EchoGains gains = setEchoParameters(shared->slot.effect, delay, feedback, dbToGain(wetLevel));
            shared->slot.apply(gains.slot);
            shared->atSound = gains.atSound;
        }
        if (shared) {
            voice->echo = shared->slot.slot;
            voice->dryGain = std::max(dbToGain(dryLevel) - shared->atSound, 0.0f);
        } else {
            print_message("SoundSystem: no effect slot is left for an echo\n");
        }
    }
    voice->effects.echo = voice->echo;
    m.writeFilters(*voice, true);
    reportAlError("setChannelEcho");
}

void SoundSystem::setChannelReverb(SoundChannel* channel, const ReverbProperties& properties)
{
    Impl& m = *m_impl;
    std::lock_guard<std::recursive_mutex> lock(m.mutex);
    Voice* voice = m.resolve(channel);
    if (!voice)
        return;
    if (properties.decayTime <= 0.0f && !voice->reverb)
        return;
    const ReverbProperties& p = properties;
    // The setting: every field, in the order of the record.
    const float key[] = {p.decayTime, p.earlyDelay, p.lateDelay, p.highFrequencyReference,
                         p.highFrequencyDecayRatio, p.diffusion, p.density, p.lowShelfFrequency,
                         p.lowShelfGain, p.highCut, p.earlyLateMix, p.wetLevel};
    const SharedSlot* current = m.findSharedSlot(voice->reverb);
    if (p.decayTime > 0.0f && current && current->matches(AL_EFFECT_EAXREVERB, key, std::size(key)))
        return;
    if (voice->reverb) {
        alSource3i(voice->source, AL_AUXILIARY_SEND_FILTER, AL_EFFECTSLOT_NULL, 0, AL_FILTER_NULL);
        m.releaseSlot(voice->reverb);
        voice->reverb = 0;
    }
    if (properties.decayTime > 0.0f) {
        bool isNew = false;
        SharedSlot* shared = m.acquireSlot(AL_EFFECT_EAXREVERB, key, std::size(key), isNew);
        if (shared && isNew) {
            setReverbParameters(shared->slot.effect, properties);
            shared->slot.apply(1.0f);
        }
        if (shared)
            voice->reverb = shared->slot.slot;
        else
            print_message("SoundSystem: no effect slot is left for a reverb\n");
    }
    voice->effects.reverb = voice->reverb;
    m.chooseSend0(*voice);
    reportAlError("setChannelReverb");
}

void SoundSystem::setGlobalReverb(const ReverbProperties& properties)
{
    Impl& m = *m_impl;
    std::lock_guard<std::recursive_mutex> lock(m.mutex);
    if (!m.device)
        return;
    if (properties.decayTime > 0.0f) {
        if (!m.globalReverb.slot && !m.globalReverb.create(AL_EFFECT_EAXREVERB))
            return;
        setReverbParameters(m.globalReverb.effect, properties);
        m.globalReverb.apply(1.0f);
    } else if (m.globalReverb.slot) {
        // OpenAL refuses to delete a slot that a source still sends to.
        for (int32_t index : m.activeVoices)
            if (m.voices[size_t(index)].send0 == m.globalReverb.slot)
                alSource3i(m.voices[size_t(index)].source, AL_AUXILIARY_SEND_FILTER, AL_EFFECTSLOT_NULL, 0, AL_FILTER_NULL);
        m.globalReverb.release();
    } else {
        return;
    }
    for (int32_t index : m.activeVoices) {
        Voice& voice = m.voices[size_t(index)];
        if (!voice.reverb) {
            alSource3i(voice.source, AL_AUXILIARY_SEND_FILTER, AL_EFFECTSLOT_NULL, 0, AL_FILTER_NULL);
            m.chooseSend0(voice);
        }
    }
    reportAlError("setGlobalReverb");
}

void SoundSystem::setChannelPaused(SoundChannel* channel, bool paused)
{
    std::lock_guard<std::recursive_mutex> lock(m_impl->mutex);
    Voice* voice = m_impl->resolve(channel);
    if (!voice || voice->isStopping)
        return;
    voice->isPaused = paused;
    ALint state = AL_STOPPED;
    alGetSourcei(voice->source, AL_SOURCE_STATE, &state);
    if (paused && state == AL_PLAYING)
        alSourcePause(voice->source);
    else if (!paused && (state == AL_PAUSED || state == AL_INITIAL))
        alSourcePlay(voice->source);
    reportAlError("setChannelPaused");
}

void SoundSystem::fadeOutChannel(SoundChannel* channel)
{
    Impl& m = *m_impl;
    std::lock_guard<std::recursive_mutex> lock(m.mutex);
    Voice* voice = m.resolve(channel);
    if (!voice || voice->isFading || voice->isStopping)
        return;
    // OpenAL Soft ramps a gain change over the mix it first applies to (kFadeSamples or more): the
    // channel goes silent without a click, and is stopped once the mixer clock has passed two
    // update periods, so that the stop never cuts the ramp short.
    voice->isFading = true;
    m.writeGain(*voice);
    const int64_t fade = int64_t(kFadeSamples) * 1000000000 / m.sampleRate + 2 * m.mixPeriod;
    voice->fadeStopClock = m.hasDeviceClock ? m.clock() + fade : 0;
}

void SoundSystem::fadeOutAllChannels()
{
    std::lock_guard<std::recursive_mutex> lock(m_impl->mutex);
    for (int32_t index : std::vector<int32_t>(m_impl->activeVoices))
        fadeOutChannel(m_impl->nameOf(m_impl->voices[size_t(index)]));
}

ChannelEffects* SoundSystem::findChannelEffects(SoundChannel* channel)
{
    std::lock_guard<std::recursive_mutex> lock(m_impl->mutex);
    Voice* voice = m_impl->resolve(channel);
    return voice ? &voice->effects : nullptr;
}

void SoundSystem::setChannelEndCallback(std::function<void(SoundChannel*)> callback)
{
    std::lock_guard<std::recursive_mutex> lock(m_impl->mutex);
    m_impl->channelEndCallback = std::move(callback);
}

bool SoundSystem::renderLoopback(float* out, int32_t frames)
{
    Impl& m = *m_impl;
    if (!m.device || !m.isLoopback || frames <= 0)
        return false;
    alcRenderSamplesSOFT(m.device, out, frames);
    return true;
}

// ---- Streams and their feeder ----

bool SoundSystem::Impl::fillStreamBuffer(Voice& voice, ALuint buffer)
{
    Stream& stream = *voice.stream;
    if (stream.isExhausted)
        return false;
    int32_t frames = 0;
    try {
        frames = stream.reader->readFrames(stream.nextFrame, stream.scratch.get(), kStreamBufferFrames);
        if (frames == 0 && stream.isLooping) {
            stream.nextFrame = 0;
            frames = stream.reader->readFrames(0, stream.scratch.get(), kStreamBufferFrames);
        }
    } catch (const IOException& e) {
        print_message("SoundSystem: %s\n", e.what());
        frames = 0;
    }
    if (frames == 0) {
        stream.isExhausted = true;
        return false;
    }
    stream.nextFrame += frames;
    const int32_t channels = stream.reader->format().channels;
    alBufferData(buffer, stream.format, stream.scratch.get(), ALsizei(frames * channels * 2),
                 stream.reader->format().sampleRate);
    return true;
}

void SoundSystem::Impl::primeStreamBuffer(Voice& voice)
{
    Stream& stream = *voice.stream;
    if (stream.primed == kStreamBuffers)
        return;
    ALuint buffer = stream.buffers[stream.primed++];
    if (fillStreamBuffer(voice, buffer))
        alSourceQueueBuffers(voice.source, 1, &buffer);
}

void SoundSystem::Impl::refillStream(Voice& voice)
{
    ALint processed = 0;
    alGetSourcei(voice.source, AL_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(voice.source, 1, &buffer);
        if (fillStreamBuffer(voice, buffer))
            alSourceQueueBuffers(voice.source, 1, &buffer);
    }
    primeStreamBuffer(voice);
    ALint state = AL_STOPPED, queued = 0;
    alGetSourcei(voice.source, AL_SOURCE_STATE, &state);
    alGetSourcei(voice.source, AL_BUFFERS_QUEUED, &queued);
    // The queue ran dry before it was refilled: play on from the new buffers.
    if (state == AL_STOPPED && queued > 0 && !voice.isPaused && !voice.isStopping && !voice.isFading)
        alSourcePlay(voice.source);
}

void SoundSystem::Impl::runFeeder()
{
    std::unique_lock<std::recursive_mutex> lock(mutex);
    while (!isFeederStopping) {
        for (int32_t index : activeVoices)
            if (voices[size_t(index)].stream && !voices[size_t(index)].isStopping)
                refillStream(voices[size_t(index)]);
        feederWake.wait_for(lock, std::chrono::milliseconds(10));
    }
}

void SoundSystem::Impl::releaseVoice(Voice& voice)
{
    // Rewound, the source is AL_INITIAL again: a later play that starts paused has not ended.
    alSourceRewind(voice.source);
    alSource3i(voice.source, AL_AUXILIARY_SEND_FILTER, AL_EFFECTSLOT_NULL, 0, AL_FILTER_NULL);
    alSource3i(voice.source, AL_AUXILIARY_SEND_FILTER, AL_EFFECTSLOT_NULL, 1, AL_FILTER_NULL);
    alSourcei(voice.source, AL_DIRECT_FILTER, AL_FILTER_NULL);
    alSourcei(voice.source, AL_BUFFER, 0);
    releaseSlot(voice.echo);
    releaseSlot(voice.reverb);
    voice.echo = voice.reverb = 0;
    if (voice.stream) {
        alDeleteBuffers(kStreamBuffers, voice.stream->buffers);
        voice.stream.reset();
    }
    voice.isActive = false;
    voice.send0 = AL_EFFECTSLOT_NULL;
    voice.writtenGain = voice.writtenGainHF = voice.writtenDry = -1.0f;
    ++voice.generation;
    if (voice.generation >= (uint32_t(1) << (32 - kIndexBits)))
        voice.generation = 1;
    const int32_t index = int32_t(&voice - voices.data());
    activeVoices.erase(std::find(activeVoices.begin(), activeVoices.end(), index));
    freeVoices.push_back(index);
}

// ---- Update ----

void SoundSystem::update()
{
    Impl& m = *m_impl;
    std::lock_guard<std::recursive_mutex> lock(m.mutex);
    if (!m.device)
        return;
    // Every change of the frame reaches the mixer at once.
    alDeferUpdatesSOFT();
    const int64_t now = m.clock();
    for (int32_t index : m.activeVoices) {
        Voice& voice = m.voices[size_t(index)];
        ChannelEffects& e = voice.effects;
        if (e.lowPassCutoff < e.lowPassTarget) {
            e.lowPassCutoff += e.lowPassStep;
            if (e.lowPassCutoff > e.lowPassTarget)
                e.lowPassCutoff = e.lowPassTarget;
        } else if (e.lowPassCutoff > e.lowPassTarget) {
            e.lowPassCutoff += e.lowPassStep;
            if (e.lowPassCutoff < e.lowPassTarget)
                e.lowPassCutoff = e.lowPassTarget;
        }
        m.writeFilters(voice, false);
        m.writeGain(voice);
        if (voice.isFading && !voice.isStopping && now >= voice.fadeStopClock) {
            alSourceStop(voice.source);
            voice.isStopping = true;
        }
    }
    alProcessUpdatesSOFT();
    reportAlError("update");

    // Streams are refilled here too, so that a loopback mix rendered between updates never waits
    // for the feeder thread.
    std::vector<int32_t> ended;
    for (int32_t index : m.activeVoices) {
        Voice& voice = m.voices[size_t(index)];
        if (voice.stream && !voice.isStopping)
            m.refillStream(voice);
        ALint state = AL_STOPPED;
        alGetSourcei(voice.source, AL_SOURCE_STATE, &state);
        if (state == AL_STOPPED && (voice.isStopping || !voice.stream || voice.stream->isExhausted))
            ended.push_back(index);
    }
    // The owner hears of each end first; the channel is freed after (the callback may play more).
    for (int32_t index : ended) {
        Voice& voice = m.voices[size_t(index)];
        if (!voice.isActive)
            continue;
        const uint32_t generation = voice.generation;
        if (m.channelEndCallback)
            m.channelEndCallback(channelName(index, generation));
        if (voice.isActive && voice.generation == generation)
            m.releaseVoice(voice);
    }
}

} // namespace kj
