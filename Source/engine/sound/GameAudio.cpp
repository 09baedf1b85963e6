/*
 * Starts channels on a sound mixer and tracks each one in a record, kept in one of two unordered
 * arrays: one-shots and loops. m_recordByChannel maps a channel to its place in those arrays as
 * one signed key, and m_sharedChannelBySound leads from a unique sound to the channel its users
 * share. playSound adds records; stopSound, onChannelEnded and the list clearing take them out
 * through removeRecord, which keeps both maps in step. Flags, delayed sounds and volumes for
 * shared channels are queued between frames, and update drains those queues before it runs the
 * mixer.
 */
#include "engine/sound/GameAudio.h"

#include "engine/io/Log.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Scales a unit draw into the range: (0.8, 1.2) with a draw of 0.25 gives 0.9. Equal bounds give a
// constant but still use up one draw.
float rangeDraw(kj::Random& random, kj::Vector2<float> range)
{
    return random.nextUnit() * (range.y - range.x) + range.x;
}

bool contains(const char* text, const char* part)
{
    return std::strstr(text, part) != nullptr;
}

// Long ambience beds and music play from the file while they play; spot effects, bells and the
// few short music cues are loaded whole.
bool isStreamedPath(const char* path)
{
    // The match is case-sensitive and may lie anywhere in the path. "Sounds/amb/Wind_spot_01.wav"
    // fails here, then fails the music test too, and so is loaded whole.
    if (contains(path, "amb/") && !contains(path, "_spot_"))
        return true;
    return contains(path, "music/") && !contains(path, "ChurchBells") && !contains(path, "Perhonen");
}

bool isUniqueSound(const GameAudio::ChannelRecord& record) { return record.isUnique; }

} // namespace

GameAudio::GameAudio() = default;

GameAudio::GameAudio(kj::AutoPtr<kj::SoundMixer> mixer, float soundVolume, bool soundEnabled)
    : m_soundSystem(std::move(mixer)), m_soundVolume(soundVolume), m_soundEnabled(soundEnabled)
{
    // The callback keeps a raw this, which stays good because the class cannot be copied and owns
    // the mixer that calls it.
    if (m_soundSystem)
        m_soundSystem->setChannelEndCallback([this](SoundChannel* channel) { onChannelEnded(channel); });
}

GameAudio::~GameAudio()
{
    // The sound system goes first: it reports no end into a half-destroyed object.
    m_soundSystem.reset();
}

// Fills the gap with the last record instead of shifting the rest. Removing index 1 of 4 moves
// record 3 to 1 and rewrites its key to 1 for a one-shot, or to ~1 = -2 for a loop. Pointers and
// indexes into the list may therefore name another record afterwards.
void GameAudio::removeRecord(kj::Array<ChannelRecord>& list, int32_t index)
{
    const ChannelRecord& record = list[index];
    // Both map entries go before the move below, because record refers to the slot that the move
    // overwrites.
    m_recordByChannel.remove(record.channel);
    if (const Sound* sound = record.sound.get()) {
        SoundChannel** shared = m_sharedChannelBySound.find(sound);
        if (shared && *shared == record.channel)
            m_sharedChannelBySound.remove(sound);
    }
    const int32_t last = list.count() - 1;
    if (index != last) {
        list[index] = std::move(list[last]);
        *m_recordByChannel.find(list[index].channel) = indexKey(list, index);
    }
    list.removeLast();
}

void GameAudio::clearChannelList(kj::Array<ChannelRecord>& list)
{
    // Taking records from the end means none has to move, while each still leaves both maps.
    while (!list.isEmpty())
        removeRecord(list, list.count() - 1);
}

kj::Random& GameAudio::generator(Generator which)
{
    // Each purpose has its own generator, so draws made for one do not shift the sequence of
    // another.
    kj::Maybe<kj::Random>& random = m_generators[which];
    if (!random.hasValue())
        random.set();
    return *random;
}

void GameAudio::update(float dt)
{
    // Without a flag set the queue is left as it is and keeps growing until a world is given. A
    // flag queued twice is inserted and printed once, since the second pass finds it in the set.
    if (m_worldFlags) {
        for (const kj::String& flag : m_flagsToSet)
            if (!m_worldFlags->contains(flag)) {
                m_worldFlags->insert(flag);
                print_message("Set flag \"%s\".\n", flag.cStr());
            }
        m_flagsToSet.removeAll();
    }

    // The record takes the new volume as well, so that a later setVolume scales from it and not
    // from the volume the channel started with.
    for (const VolumeRequest& request : m_volumeRequests) {
        if (ChannelRecord* record = findChannel(request.channel))
            record->volume = request.volume;
        if (request.channel && m_soundSystem)
            m_soundSystem->setChannelVolume(request.channel, effectiveVolume() * request.volume);
    }
    m_volumeRequests.removeAll();

    // The index advances only past a sound that keeps waiting; after a removal the same index
    // holds one not yet counted down. With dt 0.016, a timer of 0.05 goes 0.034, 0.018, 0.002,
    // -0.014 and plays on the fourth update.
    for (int32_t i = 0; i < m_delayedSounds.count();) {
        DelayedSound& delayed = m_delayedSounds[i];
        delayed.timer -= dt;
        if (delayed.timer > 0.0f) {
            ++i;
            continue;
        }
        // Taken out by value, because the reference above no longer names this sound once it has
        // left the list.
        const DelayedSound due = m_delayedSounds.takeAt(i);
        playSound(due.sound, due.volume, false, due.pitch, kNoLowPass, due.position ? &*due.position : nullptr,
                  due.isGlobalReverbAndEchoAllowed, true, false);
    }

    // Runs last, so sounds started above are already part of this update. Channel ends reported
    // from here queue their flags after the flag step has passed, which is why those reach the
    // world one update later.
    if (m_soundSystem)
        m_soundSystem->update();
}

void GameAudio::setSoundEnabled(bool enabled)
{
    // The flag must change before setVolume runs, since effectiveVolume reads it. The stored
    // volume is passed back unchanged, so 0.8 survives a spell of silence.
    m_soundEnabled = enabled;
    setVolume(m_soundVolume);
}

void GameAudio::setVolume(float volume)
{
    m_soundVolume = volume;
    if (!m_soundSystem)
        return;
    // Records hold unscaled volumes, so repeated changes do not compound: a record at 0.5 gets 0.4
    // under a user volume of 0.8, and 0.5 again under 1.0.
    for (kj::Array<ChannelRecord>* list : {&m_oneShotChannels, &m_loopChannels})
        for (const ChannelRecord& record : *list)
            if (record.channel)
                m_soundSystem->setChannelVolume(record.channel, effectiveVolume() * record.volume);
}

void GameAudio::setListeners(const kj::Vector3<float>* positions, const kj::Vector3<float>* forwards, int32_t count)
{
    m_listeners.removeAll();
    for (int32_t i = 0; i < count; ++i)
        m_listeners.append(kj::SoundListener{positions[i], {0.0f, 0.0f, 0.0f}, forwards[i], {0.0f, 0.0f, 1.0f}});
    if (m_soundSystem)
        m_soundSystem->setListener(m_listeners.data(), m_listeners.count());
}

kj::Handle<Sound> GameAudio::loadSound(const char* path, bool isReload)
{
    const kj::String name = soundAssetName(path);
    const bool isStream = isStreamedPath(path);
    if (kj::SharedPtr<Sound>* registered = findSoundAsset(name.cStr())) {
        Sound& sound = **registered;
        if (isReload && m_soundSystem) {
            if (sound.sfxHandle != 0)
                m_soundSystem->releaseSound(sound.sfxHandle);
            // Normally the slot just freed: the lowest free one.
            sound.sfxHandle = m_soundSystem->createSound(path, isStream);
        }
    } else {
        kj::SharedPtr<Sound> sound = kj::Handle<Sound>::createNew();
        sound->sfxHandle = m_soundSystem ? m_soundSystem->createSound(path, isStream) : 0;
        sound->isUnique = isStream;
        // A sound that got no slot stays unregistered, so the lookup below returns a null handle
        // and a later call with the same name tries the file again. Without a mixer this is the
        // outcome for each new name.
        if (sound->sfxHandle != 0)
            registerSoundAsset(name.cStr(), sound);
    }
    kj::Handle<Sound> handle = findSoundHandle(name.cStr());
    if (Sound* sound = handle.get())
        sound->volume = 1.0f;
    return handle;
}

SoundChannel* GameAudio::playSound(const kj::Handle<Sound>& sound, float volume, bool isLooping, float pitch,
                                   float lowPassCutoff, const kj::Vector3<float>* position,
                                   bool isGlobalReverbAndEchoAllowed, bool isMuffledByMenus, bool isStartedPaused)
{
    const Sound* asset = sound.get();
    if (!asset)
        return nullptr;

    ChannelRecord* record = nullptr;
    // Joining a running channel only raises the user count, and each such play needs its own
    // stopSound. If the shared entry leads to no record, a new channel is started below.
    if (asset->isUnique) {
        // One channel for every user of a unique sound.
        if (SoundChannel** shared = m_sharedChannelBySound.find(asset))
            if ((record = findChannel(*shared)))
                ++record->refCount;
    }

    if (!record) {
        if (!m_soundSystem)
            return nullptr;
        SoundChannel* channel = m_soundSystem->play(asset->sfxHandle, volume * effectiveVolume(), isLooping, pitch,
                                                    position, isGlobalReverbAndEchoAllowed, isStartedPaused);
        // Nothing has been recorded yet, so a failed start leaves no state to undo.
        if (!channel)
            return nullptr;
        kj::Array<ChannelRecord>& list = isLooping ? m_loopChannels : m_oneShotChannels;
        record = &list.emplace();
        // indexKey tells the lists apart by address, so it must be given the member array itself,
        // as this reference is.
        m_recordByChannel.insert(channel, indexKey(list, list.count() - 1));
        if (asset->isUnique)
            m_sharedChannelBySound.insert(asset, channel);
        record->sound = sound;
        record->channel = channel;
        record->volume = volume;
        record->isMuffledByMenus = isMuffledByMenus;
        record->refCount = asset->isUnique ? 1 : 0;
        record->isUnique = asset->isUnique;
    }

    // New and shared channels both pass through here, so the latest caller's cutoff and the global
    // echo apply to all users of a shared channel. The mixer needs no null check, since a record
    // exists only for a channel it started.
    SoundChannel* channel = record->channel;
    setRecordLowPass(*record, lowPassCutoff);
    if (isGlobalReverbAndEchoAllowed && !m_globalEchoPreset.isEmpty())
        if (const EchoProperties* echo = m_echoPresets.find(m_globalEchoPreset))
            m_soundSystem->setChannelEcho(channel, echo->delay, echo->feedback, echo->dryLevel, echo->wetLevel);
    return channel;
}

SoundChannel* GameAudio::playSoundByName(const char* name, float volume, bool isLooping,
                                         const kj::Vector3<float>* position, bool isGlobalReverbAndEchoAllowed,
                                         bool isMuffledByMenus, bool isStartedPaused)
{
    const kj::Handle<Sound> sound = findSoundHandle(name);
    if (!sound.hasValue())
        return nullptr;
    return playSound(sound, volume, isLooping, 1.0f, kNoLowPass, position, isGlobalReverbAndEchoAllowed,
                     isMuffledByMenus, isStartedPaused);
}

SoundChannel* GameAudio::playWhenTimerExpires(float dt, const char* const* names, int32_t count, float& timer,
                                              float volume, kj::Vector2<float> delayRange,
                                              const kj::Vector3<float>* position)
{
    timer -= dt;
    if (timer > 0.0f)
        return nullptr;
    // The timer is re-armed before a name is looked up, so an empty list or an unknown name waits
    // out a whole gap instead of retrying each frame. With a range of (5, 10) and a draw of 0.4
    // the gap is 7; a 3-second sound makes the timer 10, leaving 7 seconds of quiet after it.
    kj::Random& random = generator(TimerGenerator);
    timer = rangeDraw(random, delayRange);
    if (count <= 0)
        return nullptr;
    const kj::Handle<Sound> sound = findSoundHandle(names[random.nextU32() % uint32_t(count)]);
    if (!sound.hasValue())
        return nullptr;
    if (m_soundSystem)
        timer += m_soundSystem->getSoundLength(sound->sfxHandle);
    return playSound(sound, volume, false, 1.0f, kNoLowPass, position, true, true, false);
}

// Volume and pitch are drawn when the call is made, even if the sound is delayed. True means that
// the name was found, not that a channel started.
bool GameAudio::playRandom(Generator which, const char* name, kj::Vector2<float> volumeRange,
                           kj::Vector2<float> pitchRange, float delay)
{
    const kj::Handle<Sound> sound = findSoundHandle(name);
    if (!sound.hasValue())
        return false;
    kj::Random& random = generator(which);
    const float volume = rangeDraw(random, volumeRange);
    const float pitch = rangeDraw(random, pitchRange);
    if (delay > 0.0f) {
        DelayedSound& delayed = m_delayedSounds.emplace();
        delayed.sound = sound;
        delayed.timer = delay;
        delayed.volume = volume;
        delayed.pitch = pitch;
    } else {
        playSound(sound, volume, false, pitch, kNoLowPass, nullptr, true, true, false);
    }
    return true;
}

bool GameAudio::playRandomSound(const char* const* names, int32_t count, kj::Vector2<float> volumeRange,
                                kj::Vector2<float> pitchRange, float delay)
{
    if (count <= 0)
        return false;
    const char* name = names[generator(RandomGenerator).nextU32() % uint32_t(count)];
    return playRandom(RandomGenerator, name, volumeRange, pitchRange, delay);
}

bool GameAudio::tryPlayRandomSound(const kj::String* names, int32_t count, kj::Vector2<float> volumeRange,
                                   kj::Vector2<float> pitchRange, float delay)
{
    if (count <= 0)
        return false;
    const char* name = names[generator(TryRandomGenerator).nextU32() % uint32_t(count)].cStr();
    return playRandom(TryRandomGenerator, name, volumeRange, pitchRange, delay);
}

void GameAudio::stopSound(SoundChannel* channel)
{
    if (!channel)
        return;
    // The sign of the key picks the list: 2 is one-shot 2, while -3 is loop ~(-3) = 2. Complement
    // rather than negation keeps index 0 distinct, as ~0 is -1.
    const int32_t* at = m_recordByChannel.find(channel);
    if (!at)
        return;
    kj::Array<ChannelRecord>& list = *at >= 0 ? m_oneShotChannels : m_loopChannels;
    const int32_t index = *at >= 0 ? *at : ~*at;
    // A shared channel stops with its last user.
    ChannelRecord& record = list[index];
    if (isUniqueSound(record) && --record.refCount > 0)
        return;
    // The record goes before the fade, so when the mixer later reports the end, onChannelEnded
    // finds nothing and queues no flags.
    removeRecord(list, index);
    if (m_soundSystem)
        m_soundSystem->fadeOutChannel(channel);
}

// The pointer is good only until a record is added or removed, as either can move records.
GameAudio::ChannelRecord* GameAudio::findChannel(SoundChannel* channel)
{
    const int32_t* at = m_recordByChannel.find(channel);
    if (!at)
        return nullptr;
    return *at >= 0 ? &m_oneShotChannels[*at] : &m_loopChannels[~*at];
}

GameAudio::ChannelRecord* GameAudio::findChannelAndHint(SoundChannel* channel, int32_t& hint)
{
    const int32_t* at = m_recordByChannel.find(channel);
    if (!at)
        return nullptr;
    // Written only on a hit, in the same signed form as the index; an unknown channel leaves the
    // caller's hint alone.
    hint = *at;
    return *at >= 0 ? &m_oneShotChannels[*at] : &m_loopChannels[~*at];
}

void GameAudio::setChannelVolume(SoundChannel* channel, float volume)
{
    if (ChannelRecord* record = findChannel(channel))
        setRecordVolume(*record, volume);
}

void GameAudio::setRecordVolume(ChannelRecord& record, float volume)
{
    SoundChannel* channel = record.channel;
    if (!isUniqueSound(record)) {
        record.volume = volume;
        if (m_soundSystem)
            m_soundSystem->setChannelVolume(channel, effectiveVolume() * volume);
        return;
    }
    // The users of a shared channel get the loudest of their requests.
    for (VolumeRequest& request : m_volumeRequests)
        if (request.channel == channel) {
            // Requests of 0.3 and 0.7 in one frame give 0.7. As update empties the list, a lone
            // 0.2 in the next frame can lower the volume again.
            request.volume = std::max(request.volume, volume);
            return;
        }
    m_volumeRequests.append(VolumeRequest{channel, std::max(0.0f, volume)});
}

void GameAudio::setRecordLowPass(ChannelRecord& record, float cutoff)
{
    record.lowPassCutoff = std::max(cutoff, kLowestCutoff);
    kj::ChannelEffects* effects = m_soundSystem ? m_soundSystem->findChannelEffects(record.channel) : nullptr;
    if (!effects || !effects->lowPass)
        return;
    effects->lowPassTarget = std::clamp(cutoff, kLowestCutoff, kNoLowPass);
    // A tenth of the distance from where the filter stands now, so a new target in mid-ease starts
    // a fresh ten steps: from 4000 to 800 the step is -320.
    effects->lowPassStep = (effects->lowPassTarget - effects->lowPassCutoff) * 0.1f;
}

void GameAudio::setChannelLowPass(SoundChannel* channel, float cutoff)
{
    if (ChannelRecord* record = findChannel(channel))
        setRecordLowPass(*record, cutoff);
}

void GameAudio::setChannelMinMaxDistance(SoundChannel* channel, float minDistance, float maxDistance)
{
    // A stopped channel may still be fading out, but it has no record any more and so is left
    // alone.
    if (channel && m_soundSystem && findChannel(channel))
        m_soundSystem->setChannelMinMaxDistance(channel, minDistance, maxDistance);
}

void GameAudio::setChannelEcho(SoundChannel* channel, const char* presetName)
{
    if (!channel || !m_soundSystem || !findChannel(channel))
        return;
    // The zeros are spelled out because a default EchoProperties has a delay of 250 and would be
    // audible; the default reverb below has decayTime 0, which does mean none.
    if (const EchoProperties* echo = m_echoPresets.find(presetName))
        m_soundSystem->setChannelEcho(channel, echo->delay, echo->feedback, echo->dryLevel, echo->wetLevel);
    else
        m_soundSystem->setChannelEcho(channel, 0.0f, 0.0f, 0.0f, 0.0f);
}

void GameAudio::setChannelReverb(SoundChannel* channel, const char* presetName)
{
    if (!channel || !m_soundSystem || !findChannel(channel))
        return;
    if (const kj::ReverbProperties* reverb = m_reverbPresets.find(presetName))
        m_soundSystem->setChannelReverb(channel, *reverb);
    else
        m_soundSystem->setChannelReverb(channel, kj::ReverbProperties());
}

void GameAudio::muffleChannels()
{
    // The capped value replaces the one in the record: 2000 becomes 800, while 500 stays. Calling
    // this again changes no record further.
    for (kj::Array<ChannelRecord>* list : {&m_oneShotChannels, &m_loopChannels})
        for (ChannelRecord& record : *list)
            if (record.isMuffledByMenus)
                setRecordLowPass(record, std::min(record.lowPassCutoff, kMenuCutoff));
}

void GameAudio::onChannelEnded(SoundChannel* channel)
{
    const int32_t* at = m_recordByChannel.find(channel);
    if (!at)
        return;
    kj::Array<ChannelRecord>& list = *at >= 0 ? m_oneShotChannels : m_loopChannels;
    const int32_t index = *at >= 0 ? *at : ~*at;
    // Flags are copied out before removeRecord destroys or overwrites the record. The user count
    // is not consulted, since an ended channel is over for all who shared it.
    for (const kj::String& flag : list[index].addFlagsAtSoundEnd)
        m_flagsToSet.append(flag);
    removeRecord(list, index);
}
