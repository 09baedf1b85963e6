#pragma once
// A game audio over the sound system on OpenAL Soft's loopback device, for the tests of the code
// that plays through it: short WAV files are written to a temporary folder and registered under
// their names, and frames of the mix are rendered as the game's frames pass. What plays shows in
// the game audio's channel records (volume, low-pass, end flags) and in the channels' effects.
//
//   LoopbackAudio sound;
//   sound.addSound("Bird-01", 0.2);           // a 0.2 s tone, registered as "Bird-01"
//   ... code under test plays through sound.audio() ...
//   sound.frame(0.1f);                        // the game audio's update and 0.1 s of mix
#include "engine/sound/GameAudio.h"
#include "engine/sound/Sound.h"
#include "engine/sound/SoundSystem.h"

#include "support/FileSupport.h"
#include "support/WavSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kjtest {

class LoopbackAudio {
public:
    LoopbackAudio()
    {
        clearSoundAssets();
        m_system = new kj::SoundSystem(kj::SoundOutput::Loopback);
        m_audio.reset(new GameAudio(kj::AutoPtr<kj::SoundMixer>(m_system), 1.0f, true));
    }
    ~LoopbackAudio()
    {
        m_audio.reset();
        clearSoundAssets();
    }
    LoopbackAudio(const LoopbackAudio&) = delete;
    LoopbackAudio& operator=(const LoopbackAudio&) = delete;

    GameAudio& audio() { return *m_audio; }
    kj::SoundSystem& system() { return *m_system; }

    // A tone of seconds registered under name (its folder decides whether it streams: "amb/"
    // streams, as the game's ambience beds do).
    kj::Handle<Sound> addSound(const std::string& name, double seconds, const std::string& folder = "sfx/")
    {
        const WavSpec spec{1, kj::SoundSystem::kLoopbackSampleRate, 16};
        const std::string path = m_dir.file(folder + name + ".wav");
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        writeFile(path, makeWav(spec, tone(440.0, seconds, spec)));
        return m_audio->loadSound(path.c_str(), false);
    }

    // One game frame: the game audio's update, then dt seconds of mix.
    void frame(float dt)
    {
        m_audio->update(dt);
        const int32_t frames = std::max(1, int32_t(dt * float(kj::SoundSystem::kLoopbackSampleRate)));
        m_mix.resize(size_t(frames) * 2);
        m_system->renderLoopback(m_mix.data(), frames);
    }

    // The record of a channel id, or null.
    const GameAudio::ChannelRecord* record(uint64_t id) { return m_audio->findChannel(channelFromId(id)); }
    int32_t channelCount() const
    {
        return m_audio->oneShotChannels().count() + m_audio->loopChannels().count();
    }

private:
    TempDir m_dir;
    kj::SoundSystem* m_system = nullptr;
    kj::AutoPtr<GameAudio> m_audio;
    std::vector<float> m_mix;
};

} // namespace kjtest
