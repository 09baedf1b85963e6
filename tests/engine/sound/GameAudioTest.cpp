// The game audio layer: over a recording sound mixer where the rules show in the calls it makes
// (shared channels, volumes, delays, muffling, end flags, loading), and over the sound system on
// OpenAL Soft's loopback device where they show in the mix (music, the low-pass easing).
#include "engine/sound/GameAudio.h"
#include "engine/sound/SoundSystem.h"

#include "support/FileSupport.h"
#include "support/WavSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kjtest {
namespace {

// A sound mixer that plays nothing and records what it is asked. Channels are numbered from 1;
// ends are reported by the update after endAtNextUpdate.
class RecordingMixer : public kj::SoundMixer {
public:
    struct Play {
        uint64_t sfxHandle;
        float volume;
        bool isLooping;
        float pitch;
        bool hasPosition;
        bool isGlobalReverbAndEchoAllowed;
        bool isStartedPaused;
    };
    struct Echo {
        SoundChannel* channel;
        float delay, feedback, dryLevel, wetLevel;
    };
    struct Load {
        std::string path;
        bool isStream;
    };

    uint64_t createSound(const char* path, bool isStream) override
    {
        loads.push_back({path, isStream});
        if (std::string(path).find("missing") != std::string::npos)
            return 0;
        // The lowest free slot, as the sound system takes it.
        uint64_t handle = 1;
        while (std::find(usedHandles.begin(), usedHandles.end(), handle) != usedHandles.end())
            ++handle;
        usedHandles.push_back(handle);
        return handle;
    }
    void releaseSound(uint64_t sfxHandle) override
    {
        released.push_back(sfxHandle);
        usedHandles.erase(std::remove(usedHandles.begin(), usedHandles.end(), sfxHandle), usedHandles.end());
    }
    float getSoundLength(uint64_t sfxHandle) const override { return sfxHandle ? soundLength : 0.0f; }
    SoundChannel* play(uint64_t sfxHandle, float volume, bool isLooping, float pitch, const kj::Vector3<float>* position,
                       bool isGlobalReverbAndEchoAllowed, bool isStartedPaused) override
    {
        if (sfxHandle == 0 || refusePlays)
            return nullptr;
        plays.push_back({sfxHandle, volume, isLooping, pitch, position != nullptr, isGlobalReverbAndEchoAllowed,
                         isStartedPaused});
        SoundChannel* channel = channelFromId(plays.size());
        volumes[channel] = volume;
        kj::ChannelEffects& e = effects[channel];
        e.lowPass = 1;
        return channel;
    }
    void setListener(const kj::SoundListener* listeners, int32_t count) override
    {
        this->listeners.assign(listeners, listeners + count);
    }
    bool isPlaying(SoundChannel* channel) override { return effects.count(channel) != 0; }
    void setChannelVolume(SoundChannel* channel, float volume) override { volumes[channel] = volume; }
    void setChannelMinMaxDistance(SoundChannel*, float, float) override {}
    void setChannelFrequency(SoundChannel*, float) override {}
    void setChannel3DAttributes(SoundChannel*, const kj::Vector3<float>&) override {}
    void setChannelPaused(SoundChannel*, bool) override {}
    void setGlobalReverb(const kj::ReverbProperties&) override {}
    void setChannelEcho(SoundChannel* channel, float delay, float feedback, float dryLevel, float wetLevel) override
    {
        echoes.push_back({channel, delay, feedback, dryLevel, wetLevel});
    }
    void setChannelReverb(SoundChannel* channel, const kj::ReverbProperties& properties) override
    {
        reverbDecays.push_back({channel, properties.decayTime});
    }
    void fadeOutChannel(SoundChannel* channel) override { fadedOut.push_back(channel); }
    void fadeOutAllChannels() override {}
    kj::ChannelEffects* findChannelEffects(SoundChannel* channel) override
    {
        auto found = effects.find(channel);
        return found == effects.end() ? nullptr : &found->second;
    }
    void setChannelEndCallback(std::function<void(SoundChannel*)> callback) override { endCallback = callback; }
    void update() override
    {
        ++updates;
        std::vector<SoundChannel*> ending;
        ending.swap(endingChannels);
        for (SoundChannel* channel : ending) {
            effects.erase(channel);
            if (endCallback)
                endCallback(channel);
        }
    }

    void endAtNextUpdate(SoundChannel* channel) { endingChannels.push_back(channel); }

    std::vector<Load> loads;
    std::vector<uint64_t> usedHandles;
    std::vector<uint64_t> released;
    std::vector<Play> plays;
    std::map<SoundChannel*, float> volumes;
    std::map<SoundChannel*, kj::ChannelEffects> effects;
    std::vector<Echo> echoes;
    std::vector<std::pair<SoundChannel*, float>> reverbDecays;
    std::vector<SoundChannel*> fadedOut;
    std::vector<kj::SoundListener> listeners;
    std::vector<SoundChannel*> endingChannels;
    std::function<void(SoundChannel*)> endCallback;
    float soundLength = 2.0f;
    bool refusePlays = false;
    int updates = 0;
};

class GameAudioTest : public testing::Test {
protected:
    GameAudioTest() { clearSoundAssets(); }
    ~GameAudioTest() override { clearSoundAssets(); }

    // A fresh game audio over a fresh recording mixer.
    void remake(float soundVolume = 1.0f, bool soundEnabled = true)
    {
        m_audio.reset();
        clearSoundAssets();
        m_mixer = new RecordingMixer;
        m_audio.reset(new GameAudio(kj::AutoPtr<kj::SoundMixer>(m_mixer), soundVolume, soundEnabled));
    }
    // Loads a sound that streams (unique) or not.
    kj::Handle<Sound> load(const char* name, bool unique)
    {
        const std::string path = std::string(unique ? "Sounds/music/" : "Sounds/sfx/") + name + ".wav";
        return m_audio->loadSound(path.c_str(), false);
    }
    SoundChannel* play(const kj::Handle<Sound>& sound, bool looping = false, float volume = 1.0f, bool muffled = true)
    {
        return m_audio->playSound(sound, volume, looping, 1.0f, GameAudio::kNoLowPass, nullptr, true, muffled, false);
    }
    int recordCount() const { return m_audio->oneShotChannels().count() + m_audio->loopChannels().count(); }

    RecordingMixer* m_mixer = nullptr;
    kj::AutoPtr<GameAudio> m_audio;
};

TEST_F(GameAudioTest, AUniqueSoundSharesOneChannelThatStopsWithItsLastUser)
{
    struct Case {
        const char* what;
        bool unique;
        int plays;
        int stops;
        int channelsPlayed; // by the mixer
        int fadeOuts;
        int recordsLeft;
        int refCountLeft; // of the first record, when one is left
    };
    const Case cases[] = {
        {"one user stops", true, 1, 1, 1, 1, 0, 0},
        {"one of two users stops", true, 2, 1, 1, 0, 1, 1},
        {"both users stop", true, 2, 2, 1, 1, 0, 0},
        {"a stop past the last user does nothing", true, 2, 3, 1, 1, 0, 0},
        {"other sounds get a channel each", false, 2, 1, 2, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        remake();
        const kj::Handle<Sound> sound = load("Theme", c.unique);
        ASSERT_TRUE(sound.hasValue());
        EXPECT_EQ(sound->isUnique, c.unique);
        std::vector<SoundChannel*> channels;
        for (int i = 0; i < c.plays; ++i)
            channels.push_back(play(sound, true));
        if (c.unique) {
            EXPECT_EQ(channels.front(), channels.back()) << "every user gets the one channel";
        }
        for (int i = 0; i < c.stops; ++i)
            m_audio->stopSound(channels[size_t(std::min(i, c.plays - 1))]);
        EXPECT_EQ(int(m_mixer->plays.size()), c.channelsPlayed);
        EXPECT_EQ(int(m_mixer->fadedOut.size()), c.fadeOuts);
        EXPECT_EQ(recordCount(), c.recordsLeft);
        if (c.recordsLeft > 0) {
            EXPECT_EQ(m_audio->loopChannels()[0].refCount, c.refCountLeft);
        }
    }

    // A sound component stops its channel by id.
    remake();
    SoundChannel* channel = play(load("Step", false));
    m_audio->stopSound(channelId(channel));
    EXPECT_EQ(m_mixer->fadedOut, std::vector<SoundChannel*>{channel});
}

// Records leave the lists by stops, ends and a world switch in any order; every channel still
// finds its own record, and one that left finds none.
TEST_F(GameAudioTest, EveryChannelFindsItsOwnRecordWhateverLeavesBeforeIt)
{
    struct Case {
        const char* what;
        std::vector<int> stopped; // indices into the plays: 0-4 one-shots, 5-7 loops
        std::vector<int> ended;
    };
    const Case cases[] = {
        {"the first of each list", {0, 5}, {}},
        {"the last of each list", {4, 7}, {}},
        {"ends and stops mixed", {2, 6}, {0, 7, 3}},
        {"all one-shots", {0, 1, 2, 3, 4}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        remake();
        const kj::Handle<Sound> step = load("Step", false);
        std::vector<SoundChannel*> channels;
        for (int i = 0; i < 8; ++i)
            channels.push_back(play(step, i >= 5, 0.1f * float(i + 1)));
        // Where each record lies now: a hint that goes stale as records move.
        std::vector<int32_t> hints(11, 0);
        for (int i = 0; i < 8; ++i)
            ASSERT_NE(m_audio->findChannel(channels[size_t(i)], hints[size_t(i)]), nullptr);
        std::vector<bool> gone(8, false);
        for (int i : c.stopped) {
            m_audio->stopSound(channels[size_t(i)]);
            gone[size_t(i)] = true;
        }
        for (int i : c.ended) {
            m_mixer->endAtNextUpdate(channels[size_t(i)]);
            gone[size_t(i)] = true;
        }
        m_audio->update(0.0f);
        // New records take the places left.
        for (int i = 8; i < 11; ++i) {
            channels.push_back(play(step, i == 10, 0.1f * float(i + 1)));
            gone.push_back(false);
        }
        for (int i = 0; i < 11; ++i) {
            const GameAudio::ChannelRecord* record = m_audio->findChannel(channels[size_t(i)]);
            EXPECT_EQ(m_audio->findChannel(channels[size_t(i)], hints[size_t(i)]), record) << "by its hint, " << i;
            if (gone[size_t(i)]) {
                EXPECT_EQ(record, nullptr) << i;
                continue;
            }
            ASSERT_NE(record, nullptr) << i;
            EXPECT_EQ(record->channel, channels[size_t(i)]);
            EXPECT_FLOAT_EQ(record->volume, 0.1f * float(i + 1));
        }
        EXPECT_EQ(recordCount(), int(std::count(gone.begin(), gone.end(), false)));
    }

    // A world switch forgets the records; a unique sound then starts a channel of its own again.
    remake();
    const kj::Handle<Sound> theme = load("Theme", true);
    SoundChannel* before = play(theme, true);
    m_audio->clearOneShotChannels();
    m_audio->clearLoopChannels();
    EXPECT_EQ(m_audio->findChannel(before), nullptr);
    SoundChannel* after = play(theme, true);
    EXPECT_NE(after, before);
    EXPECT_EQ(m_audio->findChannel(after)->refCount, 1);
}

TEST_F(GameAudioTest, TheLoudestVolumeAskedForASharedChannelWinsAtTheNextUpdate)
{
    struct Case {
        const char* what;
        bool unique;
        float soundVolume;
        std::vector<float> asked;
        float beforeUpdate; // what the mixer has then
        float afterUpdate;
    };
    const Case cases[] = {
        {"the louder second", true, 1.0f, {0.3f, 0.7f}, 1.0f, 0.7f},
        {"the louder first", true, 1.0f, {0.7f, 0.3f}, 1.0f, 0.7f},
        {"scaled by the sound volume", true, 0.5f, {0.3f, 0.7f}, 0.5f, 0.35f},
        {"below zero asks for silence", true, 1.0f, {-0.5f}, 1.0f, 0.0f},
        {"not shared: each volume at once", false, 1.0f, {0.7f, 0.3f}, 0.3f, 0.3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        remake(c.soundVolume);
        SoundChannel* channel = play(load("Theme", c.unique), true);
        if (c.unique)
            play(load("Theme", c.unique), true); // a second user
        for (float volume : c.asked)
            m_audio->setChannelVolume(channel, volume);
        EXPECT_FLOAT_EQ(m_mixer->volumes[channel], c.beforeUpdate);
        m_audio->update(0.016f);
        EXPECT_FLOAT_EQ(m_mixer->volumes[channel], c.afterUpdate);
        EXPECT_FLOAT_EQ(m_audio->findChannel(channel)->volume, c.afterUpdate / c.soundVolume) << "unscaled";
        // The requests were used up.
        m_mixer->volumes[channel] = -1.0f;
        m_audio->update(0.016f);
        EXPECT_EQ(m_mixer->volumes[channel], -1.0f);
    }
}

TEST_F(GameAudioTest, ADelayedSoundPlaysAtTheFirstUpdateItsTimeHasPassed)
{
    struct Case {
        const char* what;
        std::vector<float> delays;
        float dt;
        std::vector<int> playedAfter; // plays made after each update, counted from the first
    };
    const Case cases[] = {
        {"half a second in fifths", {0.5f}, 0.2f, {0, 0, 1, 1}},
        {"half a second in quarters: exactly at the second", {0.5f}, 0.25f, {0, 1, 1}},
        {"three sounds, the middle one later", {0.1f, 0.5f, 0.1f}, 0.2f, {2, 2, 3}},
        {"no delay plays at once", {0.0f}, 0.2f, {1}},
    };
    const char* names[] = {"Step"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        remake();
        load("Step", false);
        for (float delay : c.delays)
            EXPECT_TRUE(m_audio->playRandomSound(names, 1, {0.4f, 0.4f}, {1.5f, 1.5f}, delay));
        for (size_t i = 0; i < c.playedAfter.size(); ++i) {
            m_audio->update(c.dt);
            EXPECT_EQ(int(m_mixer->plays.size()), c.playedAfter[i]) << "after update " << i + 1;
        }
        EXPECT_EQ(m_audio->delayedSoundCount(), 0);
        for (const RecordingMixer::Play& played : m_mixer->plays) {
            EXPECT_FLOAT_EQ(played.volume, 0.4f);
            EXPECT_FLOAT_EQ(played.pitch, 1.5f);
            EXPECT_FALSE(played.isLooping);
            EXPECT_FALSE(played.hasPosition);
        }
        for (const GameAudio::ChannelRecord& record : m_audio->oneShotChannels())
            EXPECT_TRUE(record.isMuffledByMenus);
    }

    // Names that play nothing.
    remake();
    const char* unknown[] = {"NoSuchSound"};
    EXPECT_FALSE(m_audio->playRandomSound(unknown, 1, {1, 1}, {1, 1}, 0.5f));
    EXPECT_FALSE(m_audio->playRandomSound(unknown, 0, {1, 1}, {1, 1}, 0.0f));
    EXPECT_FALSE(m_audio->tryPlayRandomSound(nullptr, 0, {1, 1}, {1, 1}, 0.0f));
    EXPECT_EQ(m_audio->delayedSoundCount(), 0);
}

TEST_F(GameAudioTest, MenusCapTheLowPassOfTheChannelsTheyMuffle)
{
    struct Case {
        const char* what;
        float cutoff; // asked when played
        bool muffled;
        float target; // of the channel's low-pass after muffling
    };
    const Case cases[] = {
        {"unfiltered", 22000.0f, true, 800.0f},
        {"already lower", 500.0f, true, 500.0f},
        {"below the lowest cutoff", 2.0f, true, 10.0f},
        {"not muffled by menus", 22000.0f, false, 22000.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        remake();
        SoundChannel* channel = m_audio->playSound(load("Wind", false), 1.0f, true, 1.0f, c.cutoff, nullptr, true,
                                                   c.muffled, false);
        kj::ChannelEffects& effects = m_mixer->effects[channel];
        effects.lowPassCutoff = effects.lowPassTarget; // as if eased there
        m_audio->muffleChannels();
        EXPECT_EQ(effects.lowPassTarget, c.target);
        EXPECT_FLOAT_EQ(effects.lowPassStep, (c.target - effects.lowPassCutoff) * 0.1f) << "ten equal steps";
        EXPECT_EQ(m_audio->findChannel(channel)->lowPassCutoff, c.target) << "the capped value is kept";
    }
}

TEST_F(GameAudioTest, AnEndedChannelsFlagsReachTheWorldAtTheNextUpdate)
{
    struct Case {
        const char* what;
        bool hasWorld;
        bool flagAlreadySet;
        bool stoppedFirst;
        int pendingAfterEnd; // flags waiting after the update that reports the end
        std::vector<std::string> setAfterNext;
    };
    const Case cases[] = {
        {"two flags", true, false, false, 2, {"Bell Rung", "Crypt Open"}},
        {"a flag already set is not set twice", true, true, false, 2, {"Bell Rung", "Crypt Open"}},
        {"no world: the flags wait", false, false, false, 2, {}},
        {"a stopped sound sets nothing", true, false, true, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        remake();
        kj::Set<kj::String> flags;
        if (c.flagAlreadySet)
            flags.insert("Bell Rung");
        m_audio->setWorldFlags(c.hasWorld ? &flags : nullptr);
        SoundChannel* channel = play(load("Bell", false));
        GameAudio::ChannelRecord* record = m_audio->findChannel(channel);
        ASSERT_NE(record, nullptr);
        record->addFlagsAtSoundEnd.emplace("Bell Rung");
        record->addFlagsAtSoundEnd.emplace("Crypt Open");
        if (c.stoppedFirst)
            m_audio->stopSound(channel);
        m_mixer->endAtNextUpdate(channel);

        m_audio->update(0.016f);
        EXPECT_EQ(recordCount(), 0);
        EXPECT_EQ(m_audio->pendingFlagCount(), c.pendingAfterEnd);
        EXPECT_EQ(flags.count(), c.flagAlreadySet ? 1 : 0) << "not before the next update";
        m_audio->update(0.016f);
        EXPECT_EQ(flags.count(), int32_t(c.setAfterNext.size()));
        for (const std::string& flag : c.setAfterNext)
            EXPECT_TRUE(flags.contains(kj::String(flag.c_str()))) << flag;
        if (!c.hasWorld) {
            EXPECT_EQ(m_audio->pendingFlagCount(), 2);
            m_audio->setWorldFlags(&flags); // the next world
            m_audio->update(0.016f);
            EXPECT_EQ(flags.count(), 2);
            EXPECT_EQ(m_audio->pendingFlagCount(), 0);
        }
    }
}

TEST_F(GameAudioTest, TheSoundOptionsScaleEveryChannel)
{
    remake(0.8f, false);
    SoundChannel* loop = play(load("Wind", false), true, 0.5f);
    SoundChannel* shot = play(load("Step", false), false, 1.0f);
    EXPECT_EQ(m_mixer->plays[0].volume, 0.0f) << "sound off: new channels start silent";
    m_audio->setSoundEnabled(true);
    EXPECT_FLOAT_EQ(m_mixer->volumes[loop], 0.4f);
    EXPECT_FLOAT_EQ(m_mixer->volumes[shot], 0.8f);
    m_audio->setVolume(0.5f);
    EXPECT_FLOAT_EQ(m_mixer->volumes[loop], 0.25f);
    EXPECT_FLOAT_EQ(m_audio->effectiveVolume(), 0.5f);
}

TEST_F(GameAudioTest, LoadingDecidesStreamsByPathAndLoadsANameOnce)
{
    struct Case {
        const char* path;
        const char* name;
        bool isStream;
    };
    const Case cases[] = {
        {"Sounds/amb/amb_marsh_day.wav", "amb_marsh_day", true},
        {"Sounds/amb/amb_spot_frog_01.wav", "amb_spot_frog_01", false},
        {"Sounds/music/MenuTheme.wav", "MenuTheme", true},
        {"Sounds/music/ChurchBells.wav", "ChurchBells", false},
        {"Sounds/music/Perhonen.wav", "Perhonen", false},
        {"Sounds/sfx/Music.old.wav", "Music.old", false},
    };
    remake();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const kj::Handle<Sound> sound = m_audio->loadSound(c.path, false);
        ASSERT_TRUE(sound.hasValue());
        EXPECT_EQ(sound.getName(), c.name);
        EXPECT_EQ(sound->isUnique, c.isStream);
        EXPECT_EQ(m_mixer->loads.back().isStream, c.isStream);
        EXPECT_EQ(findSoundHandle(c.name), sound);
    }

    // Loaded again: nothing is read, the volume is 1 again; a reload gets its slot back.
    kj::Handle<Sound> theme = findSoundHandle("MenuTheme");
    const uint64_t handle = theme->sfxHandle;
    theme->volume = 0.2f;
    const size_t loads = m_mixer->loads.size();
    EXPECT_EQ(m_audio->loadSound("Sounds/music/MenuTheme.wav", false), theme);
    EXPECT_EQ(m_mixer->loads.size(), loads);
    EXPECT_EQ(theme->volume, 1.0f);
    m_audio->loadSound("Other/music/MenuTheme.wav", true);
    EXPECT_EQ(m_mixer->released, std::vector<uint64_t>{handle});
    EXPECT_EQ(m_mixer->loads.back().path, "Other/music/MenuTheme.wav");
    EXPECT_EQ(theme->sfxHandle, handle) << "the slot just freed";
    EXPECT_TRUE(theme->isUnique);

    // A file that cannot be read is not registered.
    EXPECT_FALSE(m_audio->loadSound("Sounds/sfx/missing.wav", false).hasValue());
    EXPECT_EQ(findSoundAsset("missing"), nullptr);
}

TEST_F(GameAudioTest, TheWorldsEchoGoesToChannelsThatAllowIt)
{
    remake();
    m_audio->echoPresets().insert("Open", EchoProperties())->delay = 320.0f;
    m_audio->reverbPresets().insert("Stone Hall", kj::ReverbProperties())->decayTime = 2800.0f;
    const kj::Handle<Sound> step = load("Step", false);
    m_audio->playSound(step, 1.0f, false, 1.0f, 22000.0f, nullptr, true, true, false);
    EXPECT_TRUE(m_mixer->echoes.empty()) << "no global echo preset yet";
    m_audio->setGlobalEchoPreset("Open");
    SoundChannel* allowed = m_audio->playSound(step, 1.0f, false, 1.0f, 22000.0f, nullptr, true, true, false);
    m_audio->playSound(step, 1.0f, false, 1.0f, 22000.0f, nullptr, false, true, false);
    ASSERT_EQ(m_mixer->echoes.size(), 1u);
    EXPECT_EQ(m_mixer->echoes[0].channel, allowed);
    EXPECT_EQ(m_mixer->echoes[0].delay, 320.0f);

    // By name; a name without a preset takes the effect off.
    m_audio->setChannelEcho(allowed, "No Such Echo");
    EXPECT_EQ(m_mixer->echoes.back().delay, 0.0f);
    m_audio->setChannelReverb(allowed, "Stone Hall");
    m_audio->setChannelReverb(allowed, "");
    ASSERT_EQ(m_mixer->reverbDecays.size(), 2u);
    EXPECT_EQ(m_mixer->reverbDecays[0].second, 2800.0f);
    EXPECT_EQ(m_mixer->reverbDecays[1].second, 0.0f);
    // A channel this layer does not know is left alone.
    m_audio->setChannelEcho(channelFromId(999), "Open");
    EXPECT_EQ(m_mixer->echoes.size(), 2u);
}

TEST_F(GameAudioTest, ATimedSoundWaitsARandomGapAfterTheLastOne)
{
    remake();
    load("Thunder", false);
    const char* names[] = {"Thunder"};
    float timer = 0.5f;
    EXPECT_EQ(m_audio->playWhenTimerExpires(0.2f, names, 1, timer, 0.6f, {3.0f, 3.0f}, nullptr), nullptr);
    EXPECT_FLOAT_EQ(timer, 0.3f);
    SoundChannel* channel = m_audio->playWhenTimerExpires(0.3f, names, 1, timer, 0.6f, {3.0f, 3.0f}, nullptr);
    ASSERT_NE(channel, nullptr);
    EXPECT_FLOAT_EQ(timer, 3.0f + m_mixer->soundLength) << "the gap starts at the sound's end";
    EXPECT_FLOAT_EQ(m_mixer->plays.back().volume, 0.6f);

    // A game audio without a sound system plays nothing and keeps no record.
    GameAudio silent;
    EXPECT_FALSE(silent.loadSound("Sounds/sfx/Step.wav", false).hasValue());
    EXPECT_EQ(silent.playSound(findSoundHandle("Thunder"), 1, false, 1, 22000, nullptr, true, true, false), nullptr);
    silent.update(1.0f);
}

// ---- On the loopback device ----

constexpr int kRate = kj::SoundSystem::kLoopbackSampleRate;

double rms(const std::vector<float>& mix, size_t first, size_t last)
{
    double sum = 0;
    for (size_t i = 2 * first; i < 2 * last; ++i)
        sum += double(mix[i]) * mix[i];
    return std::sqrt(sum / double(std::max<size_t>(1, 2 * (last - first))));
}

double largestStep(const std::vector<float>& mix)
{
    double step = 0;
    for (size_t i = 2; i < mix.size(); ++i)
        step = std::max(step, double(std::fabs(mix[i] - mix[i - 2])));
    return step;
}

class GameAudioLoopback : public testing::Test {
protected:
    GameAudioLoopback()
    {
        clearSoundAssets();
        m_sound = new kj::SoundSystem(kj::SoundOutput::Loopback);
        m_audio.reset(new GameAudio(kj::AutoPtr<kj::SoundMixer>(m_sound), 1.0f, true));
    }
    ~GameAudioLoopback() override
    {
        m_audio.reset();
        clearSoundAssets();
    }
    std::string write(const std::string& name, const std::string& bytes)
    {
        std::filesystem::create_directories(std::filesystem::path(m_dir.file(name)).parent_path());
        writeFile(m_dir.file(name), bytes);
        return m_dir.file(name);
    }
    // Frames of the mix, an update each 60th of a second.
    std::vector<float> frames(int count)
    {
        std::vector<float> mix;
        for (int done = 0; done < count; done += kRate / 60) {
            m_audio->update(1.0f / 60.0f);
            std::vector<float> block(size_t(std::min(kRate / 60, count - done)) * 2);
            EXPECT_TRUE(m_sound->renderLoopback(block.data(), int32_t(block.size() / 2)));
            mix.insert(mix.end(), block.begin(), block.end());
        }
        return mix;
    }

    TempDir m_dir;
    kj::SoundSystem* m_sound = nullptr;
    kj::AutoPtr<GameAudio> m_audio;
};

TEST_F(GameAudioLoopback, MusicStartsFadesAndStops)
{
    ASSERT_TRUE(m_sound->isActive());
    const WavSpec spec{2, kRate, 16};
    const std::string path = write("music/MenuTheme.wav", makeWav(spec, tone(220, 1.0, spec)));
    const kj::Handle<Sound> theme = m_audio->loadSound(path.c_str(), false);
    ASSERT_TRUE(theme.hasValue());
    EXPECT_TRUE(theme->isUnique) << "music streams";

    // The menu and the world both ask for it: one channel, two users.
    SoundChannel* music = m_audio->playSound(theme, 0.8f, true, 1.0f, 22000.0f, nullptr, false, false, false);
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(m_audio->playSound(theme, 0.3f, true, 1.0f, 22000.0f, nullptr, false, false, false), music);
    const double playing = rms(frames(kRate / 2), 0, kRate / 2);
    EXPECT_GT(playing, 0.1);

    // It plays on while one user is left, past the end of the file (it loops).
    m_audio->stopSound(music);
    EXPECT_GT(rms(frames(kRate), kRate / 2, kRate), 0.5 * playing);
    EXPECT_TRUE(m_sound->isPlaying(music));

    // The last user stops it: it fades out without a click and its channel ends.
    m_audio->stopSound(music);
    const std::vector<float> fade = frames(kRate / 4);
    EXPECT_LT(largestStep(fade), 0.05) << "no click";
    EXPECT_LT(rms(fade, kRate / 8, kRate / 4), 1e-4);
    EXPECT_FALSE(m_sound->isPlaying(music));
    EXPECT_TRUE(m_audio->loopChannels().isEmpty());
    EXPECT_EQ(m_sound->findChannelEffects(music), nullptr);
}

TEST_F(GameAudioLoopback, AMuffledChannelEasesToTheMenuCutoffInTenUpdates)
{
    const WavSpec mono{1, kRate, 16};
    const std::string path = write("sfx/Hiss.wav", makeWav(mono, noise(0.5, mono)));
    const kj::Handle<Sound> hiss = m_audio->loadSound(path.c_str(), false);
    SoundChannel* channel = m_audio->playSound(hiss, 1.0f, true, 1.0f, 22000.0f, nullptr, false, true, false);
    ASSERT_NE(channel, nullptr);
    m_audio->muffleChannels();
    const kj::ChannelEffects* effects = m_sound->findChannelEffects(channel);
    ASSERT_NE(effects, nullptr);
    for (int i = 1; i <= 10; ++i) {
        m_audio->update(1.0f / 60.0f);
        if (i == 9) {
            EXPECT_GT(effects->lowPassCutoff, 800.0f) << "not before the tenth";
        }
    }
    EXPECT_FLOAT_EQ(effects->lowPassCutoff, 800.0f);
    m_audio->stopSound(channel);
}

} // namespace
} // namespace kjtest
