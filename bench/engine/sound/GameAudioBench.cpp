// The game audio layer over the sound system on OpenAL Soft's loopback device: 1,000 play requests
// in one frame (most of them users of a few shared streams, the rest one-shots), from silence and
// while the streams play, against the sound system starting the same channels itself; and the
// frame's update with 512 tracked voices, alone and with every owner setting its volume and
// cut-off as entity sounds do each frame. Frames are timed alone (manual time): letting the
// channels end between them is not.
#include "engine/sound/GameAudio.h"
#include "engine/sound/SoundSystem.h"

#include "support/WavSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kRate = kj::SoundSystem::kLoopbackSampleRate;

struct Audio {
    kj::SoundSystem* sound = new kj::SoundSystem(kj::SoundOutput::Loopback);
    GameAudio audio{kj::AutoPtr<kj::SoundMixer>(sound), 1.0f, true};
    std::vector<kj::Handle<Sound>> streams; // unique: one shared channel each
    std::vector<kj::Handle<Sound>> samples;
    std::string root; // streams read their files while they play

    Audio()
    {
        clearSoundAssets();
        char folder[] = "/tmp/kj-bench-XXXXXX";
        root = mkdtemp(folder);
        std::filesystem::create_directories(root + "/amb");
        std::filesystem::create_directories(root + "/sfx");
        const kjtest::WavSpec spec{1, kRate, 16};
        for (int i = 0; i < 10; ++i) {
            const std::string bed = root + "/amb/Bed" + std::to_string(i) + ".wav";
            const std::string shot = root + "/sfx/Shot" + std::to_string(i) + ".wav";
            std::ofstream(bed, std::ios::binary) << kjtest::makeWav(spec, kjtest::tone(200 + 20 * i, 1.0, spec));
            std::ofstream(shot, std::ios::binary) << kjtest::makeWav(spec, kjtest::tone(400 + 20 * i, 0.05, spec));
            streams.push_back(audio.loadSound(bed.c_str(), false));
            samples.push_back(audio.loadSound(shot.c_str(), false));
        }
    }
    ~Audio()
    {
        clearSoundAssets();
        std::filesystem::remove_all(root);
    }

    // Lets fades and one-shots end: the mixer clock moves only as the loopback mix is rendered.
    void settle()
    {
        std::vector<float> out(size_t(kRate / 30) * 2);
        for (int i = 0; i < 4; ++i) {
            sound->renderLoopback(out.data(), kRate / 30);
            audio.update(1.0f / 30.0f);
        }
    }
};

// One frame of 1,000 play requests through the game audio, nine in ten sharing one of the nine
// streams and the rest one-shots, timed per iteration; each frame's channels are then stopped.
void playFramesOf1000(benchmark::State& state, Audio& a)
{
    std::vector<SoundChannel*> channels;
    channels.reserve(1000);
    for (auto _ : state) {
        // The frame alone is timed: setting up and settling the next one are not.
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 1000; ++i) {
            const kj::Vector3<float> position{float(i % 40), float(i / 40), 0.0f};
            const bool shared = i % 10 != 0;
            const kj::Handle<Sound>& sound = shared ? a.streams[size_t(i % 9)] : a.samples[size_t(i / 10 % 10)];
            channels.push_back(a.audio.playSound(sound, 0.5f, shared, 1.0f, 22000.0f, &position, true, true, false));
        }
        a.audio.update(1.0f / 60.0f);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());

        for (SoundChannel* channel : channels)
            a.audio.stopSound(channel);
        channels.clear();
        a.settle();
    }
    state.counters["requests"] = 1000;
}

void GameAudioPlay1000(benchmark::State& state)
{
    Audio a;
    playFramesOf1000(state, a);
}
BENCHMARK(GameAudioPlay1000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The same frame while the nine streams already play (their first users started them before):
// the 900 shared requests only join, so the frame's work is the layer's and the 100 one-shots'.
void GameAudioPlay1000StreamsPlaying(benchmark::State& state)
{
    Audio a;
    for (int i = 0; i < 9; ++i)
        a.audio.playSound(a.streams[size_t(i)], 0.5f, true, 1.0f, 22000.0f, nullptr, true, true, false);
    a.audio.update(0.0f);
    playFramesOf1000(state, a);
}
BENCHMARK(GameAudioPlay1000StreamsPlaying)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The yardstick: the same frame's channels started on the sound system directly (nine streams,
// one hundred one-shots), without the layer's records and sharing.
void SoundSystemPlay109(benchmark::State& state)
{
    Audio a;
    std::vector<kj::SoundChannel*> channels;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 1000; ++i) {
            const kj::Vector3<float> position{float(i % 40), float(i / 40), 0.0f};
            if (i % 10 != 0 && i >= 10)
                continue; // a user of a stream already started
            const bool shared = i % 10 != 0;
            const kj::Handle<Sound>& sound = shared ? a.streams[size_t(i % 9)] : a.samples[size_t(i / 10 % 10)];
            channels.push_back(a.sound->play(sound->sfxHandle, 0.5f, shared, 1.0f, &position, true, false));
        }
        a.sound->update();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());

        for (kj::SoundChannel* channel : channels)
            a.sound->fadeOutChannel(channel);
        channels.clear();
        a.settle();
    }
    state.counters["channels"] = 109;
}
BENCHMARK(SoundSystemPlay109)->UseManualTime()->Unit(benchmark::kMicrosecond);

// 512 looping voices around the listener, every one tracked by the game audio.
struct Voices : Audio {
    std::vector<SoundChannel*> channels;

    Voices()
    {
        for (int i = 0; i < kj::SoundSystem::kChannelCount; ++i) {
            const kj::Vector3<float> position{float(i % 32) - 16.0f, float(i / 32) - 8.0f, 1.0f};
            channels.push_back(audio.playSound(samples[size_t(i % 10)], 0.01f, true, 1.0f, 22000.0f, &position, true,
                                               true, false));
        }
        audio.update(0.0f);
    }
};

void GameAudioUpdate512(benchmark::State& state)
{
    Voices v;
    for (auto _ : state)
        v.audio.update(1.0f / 60.0f);
    state.counters["voices"] = double(v.audio.loopChannels().count());
}
BENCHMARK(GameAudioUpdate512)->Unit(benchmark::kMicrosecond);

void GameAudioFrame512WithOwners(benchmark::State& state)
{
    Voices v;
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        for (size_t i = 0; i < v.channels.size(); ++i) {
            v.audio.setChannelVolume(v.channels[i], 0.01f + 0.001f * float((frame + i) % 8));
            v.audio.setChannelLowPass(v.channels[i], (frame / 30 + i) % 2 ? 22000.0f : 800.0f);
        }
        v.audio.update(1.0f / 60.0f);
    }
    state.counters["voices"] = double(v.audio.loopChannels().count());
}
BENCHMARK(GameAudioFrame512WithOwners)->Unit(benchmark::kMicrosecond);

} // namespace
