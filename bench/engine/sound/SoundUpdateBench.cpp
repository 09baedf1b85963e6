// SoundSystem::update with 512 playing voices (3D, each with a low-pass easing), against OpenAL
// Soft mixing the same 512 sources for one 60th of a second on its loopback device with no
// per-voice work of ours.
#include "engine/sound/SoundSystem.h"

#include "support/WavSupport.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kRate = kj::SoundSystem::kLoopbackSampleRate;

// 512 looping voices around the listener.
struct Voices {
    kj::SoundSystem sound{kj::SoundOutput::Loopback};
    std::vector<kj::SoundChannel*> channels;

    Voices()
    {
        char folder[] = "/tmp/kj-bench-XXXXXX";
        const std::string path = std::string(mkdtemp(folder)) + "/Hum.wav";
        const kjtest::WavSpec spec{1, kRate, 16};
        std::ofstream(path, std::ios::binary) << kjtest::makeWav(spec, kjtest::tone(220, 0.5, spec));
        const uint64_t hum = sound.createSound(path.c_str(), false);
        std::filesystem::remove_all(folder);
        for (int i = 0; i < kj::SoundSystem::kChannelCount; ++i) {
            const kj::Vector3<float> position{float(i % 32) - 16.0f, float(i / 32) - 8.0f, 1.0f};
            channels.push_back(sound.play(hum, 0.01f, true, 1.0f, &position, true, false));
        }
        sound.update();
    }
};

void SoundSystemUpdate512(benchmark::State& state)
{
    Voices voices;
    int frame = 0;
    for (auto _ : state) {
        // Every voice eases towards a new cut-off now and then, as the ambience code asks.
        if (frame++ % 10 == 0)
            for (kj::SoundChannel* channel : voices.channels)
                if (kj::ChannelEffects* effects = voices.sound.findChannelEffects(channel)) {
                    effects->lowPassTarget = effects->lowPassTarget > 1000.0f ? 800.0f : 22000.0f;
                    effects->lowPassStep = (effects->lowPassTarget - effects->lowPassCutoff) * 0.1f;
                }
        voices.sound.update();
    }
    state.counters["voices"] = double(voices.channels.size());
}
BENCHMARK(SoundSystemUpdate512)->Unit(benchmark::kMicrosecond);

// The yardstick: OpenAL Soft's own mix of the same voices, one frame's worth of samples.
void OpenALMix512(benchmark::State& state)
{
    Voices voices;
    std::vector<float> out(size_t(kRate / 60) * 2);
    for (auto _ : state)
        voices.sound.renderLoopback(out.data(), kRate / 60);
    state.counters["voices"] = double(voices.channels.size());
}
BENCHMARK(OpenALMix512)->Unit(benchmark::kMicrosecond);

} // namespace
