// One tick's entity sound update over 1,000 sound sources, every one of them playing a placed
// loop that follows its entity (its channel's place, volume and low-pass set each tick, through
// the game audio's records). Target: within 3x of the yardstick, a plain loop over the same view
// reading the same components and easing the same volume. The sound system is a mixer that
// starts channels and plays nothing, so that the figures are the rule's and the game audio's.
#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/sound/GameAudio.h"
#include "simulation/EntitySounds.h"
#include "simulation/TickViews.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

namespace {

constexpr int32_t kSources = 1000;

// Starts channels numbered from 1 and plays nothing; every channel plays on.
class SilentMixer : public kj::SoundMixer {
public:
    uint64_t createSound(const char*, bool) override { return 1; }
    void releaseSound(uint64_t) override {}
    float getSoundLength(uint64_t) const override { return 1.0f; }
    kj::SoundChannel* play(uint64_t, float, bool, float, const kj::Vector3<float>*, bool, bool) override
    {
        return channelFromId(++m_channels);
    }
    void setListener(const kj::SoundListener*, int32_t) override {}
    bool isPlaying(kj::SoundChannel*) override { return true; }
    void setChannelVolume(kj::SoundChannel*, float) override {}
    void setChannelFrequency(kj::SoundChannel*, float) override {}
    void setChannel3DAttributes(kj::SoundChannel*, const kj::Vector3<float>&) override {}
    void setChannelPaused(kj::SoundChannel*, bool) override {}
    void setChannelMinMaxDistance(kj::SoundChannel*, float, float) override {}
    void setChannelEcho(kj::SoundChannel*, float, float, float, float) override {}
    void setChannelReverb(kj::SoundChannel*, const kj::ReverbProperties&) override {}
    void fadeOutChannel(kj::SoundChannel*) override {}
    void fadeOutAllChannels() override {}
    kj::ChannelEffects* findChannelEffects(kj::SoundChannel*) override { return nullptr; }
    void setGlobalReverb(const kj::ReverbProperties&) override {}
    void setChannelEndCallback(std::function<void(kj::SoundChannel*)>) override {}
    void update() override {}

private:
    uint64_t m_channels = 0;
};

struct SourceCursor {
    SoundComponent* sound;
    TransformComponent* transform;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        sound = kj::requiredComponent<SoundComponent>(e);
        transform = kj::optionalComponent<TransformComponent>(e);
    }
    using Fields = kj::CursorFields<SoundComponent, TransformComponent>;
};
using SourceView = tick::RequiringView<SourceCursor, SoundComponent>;

// 1,000 looping sources of ten names, each started by a first update.
void commitSources(GameAudio& audio)
{
    kj::EntityDatabase::clear();
    soundIndexByEntityName.clear();
    kj::SharedPtr<Sound> asset = kj::Handle<Sound>::createNew();
    asset->sfxHandle = 1;
    clearSoundAssets();
    registerSoundAsset("Brook", asset);
    const kj::Handle<Sound> handle = findSoundHandle("Brook");
    kj::SharedPtr<SoundList> list(new SoundList{handle});
    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    for (int32_t i = 0; i < kSources; ++i) {
        kj::Entity* entity = transaction.createEntity(i + 1, nullptr);
        entity->m_name = i % 10 == 0 ? "Well" : "Brook";
        auto* sound = new SoundComponent();
        sound->sounds = list;
        sound->looping = true;
        sound->oneOff = false;
        sound->intervalRange = {5.0f, 10.0f};
        entity->addComponent(kj::AutoPtr<kj::ComponentBase>(sound));
        auto* transform = new TransformComponent();
        transform->position = {float(i % 40), float(i / 40), 1.0f};
        entity->addComponent(kj::AutoPtr<kj::ComponentBase>(transform));
    }
    transaction.commit();
    GameSystems::updateSounds(kj::EntityDatabase::getTransaction(), 0.016f, 1.0f, audio, nullptr, nullptr);
    kj::EntityDatabase::getTransaction().commit();
}

void BM_EntitySoundUpdate(benchmark::State& state)
{
    GameAudio audio(kj::AutoPtr<kj::SoundMixer>(new SilentMixer()), 1.0f, true);
    commitSources(audio);
    for (auto _ : state) {
        GameSystems::updateSounds(kj::EntityDatabase::getTransaction(), 0.016f, 1.0f, audio, nullptr, nullptr);
        kj::EntityDatabase::getTransaction().commit();
    }
    state.SetItemsProcessed(state.iterations() * kSources);
    state.counters["channels"] = double(audio.loopChannels().count());
    kj::EntityDatabase::clear();
}
BENCHMARK(BM_EntitySoundUpdate)->Unit(benchmark::kMicrosecond);

// The yardstick: the same view, the same components read, the same volume eased.
void BM_PlainLoopOverTheSources(benchmark::State& state)
{
    GameAudio audio(kj::AutoPtr<kj::SoundMixer>(new SilentMixer()), 1.0f, true);
    commitSources(audio);
    static SourceView view;
    if (view.registrationIndex() < 0)
        kj::EntityDatabase::registerView(&view);
    for (auto _ : state) {
        float sum = 0.0f;
        for (const SourceCursor& row : view) {
            SoundComponent& c = *row.sound;
            c.timer = std::fmax(c.timer - 0.016f, 0.0f);
            const float gap = c.targetVolume - c.volume;
            c.volume = std::fabs(gap) <= 0.008f ? c.targetVolume : c.volume + (gap > 0.0f ? 0.008f : -0.008f);
            sum += c.volume + row.transform->position.x + float(uint64_t(c.channelId) & 1u);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kSources);
    kj::EntityDatabase::clear();
}
BENCHMARK(BM_PlainLoopOverTheSources)->Unit(benchmark::kMicrosecond);

} // namespace
