// The point-light rule over the live particles of lit effects: 10,000 light particles (100
// effects of 100 slots, every slot alive) driving their effect's light once each per drawn frame,
// with one weather entity at night, noise flicker and the random switching on. Target: under
// 1 ms on one core. The yardstick is a plain loop making the same three noise calls per particle
// and writing the same result, without the rule's records.
#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/reflection/Resource.h"
#include "engine/render/Texture.h"
#include "game/SharedViews.h"
#include "simulation/animation/PointLightAnimation.h"
#include "worldgen/Noise.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr int32_t kEffects = 100;
constexpr int32_t kSlots = 100;

struct Effect {
    PointLightComponent light;
    ParticleStore particles;
};

// The weather entity's components take the null texture by name.
void commitNightWeather()
{
    kj::SharedPtr<kj::Texture2D> texture = kj::makeShared<kj::Texture2D>();
    kj::registerResource(kj::kNullTextureName, texture);
    kj::SharedPtr<kj::SubTexture2D> sub = kj::makeShared<kj::SubTexture2D>();
    sub->container = texture.get();
    sub->name = kj::kNullTextureName;
    kj::registerResource(kj::kNullTextureName, sub);
    if (shared::weatherView.registrationIndex() < 0)
        kj::EntityDatabase::registerView(&shared::weatherView);
    kj::EntityDatabase::clear();
    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    kj::Entity* weather = transaction.createEntity(1, "Weather");
    weather->addComponent(kj::AutoPtr<kj::ComponentBase>(new WeatherComponent()));
    weather->addComponent(kj::AutoPtr<kj::ComponentBase>(new PostProcessConfigComponent()));
    auto* fog = new FogComponent();
    fog->nightAmount = 0.8f;
    weather->addComponent(kj::AutoPtr<kj::ComponentBase>(fog));
    weather->addComponent(kj::AutoPtr<kj::ComponentBase>(new DirectionalLightComponent()));
    weather->addComponent(kj::AutoPtr<kj::ComponentBase>(new CascadeShadowComponent()));
    weather->addComponent(kj::AutoPtr<kj::ComponentBase>(new ParticleGlobalForceComponent()));
    weather->addComponent(kj::AutoPtr<kj::ComponentBase>(new ScreenTransitionComponent()));
    transaction.commit();
}

std::vector<Effect> makeEffects()
{
    std::vector<Effect> effects(kEffects);
    for (int32_t e = 0; e < kEffects; ++e) {
        Effect& effect = effects[std::size_t(e)];
        effect.light.isIntensityRandom = true;
        effect.light.lightChance = 60;
        effect.particles.reserve(kSlots);
        effect.particles.count = kSlots;
        for (int32_t i = 0; i < kSlots; ++i) {
            effect.particles.bytes()[i] = 1;
            effect.particles.floats(ParticleStore::kPositionX)[i] = float(e);
            effect.particles.floats(ParticleStore::kPositionY)[i] = float(i) * 0.1f;
            effect.particles.floats(ParticleStore::kPositionZ)[i] = 1.0f;
        }
    }
    return effects;
}

void BM_ParticleLights(benchmark::State& state)
{
    commitNightWeather();
    std::vector<Effect> effects = makeEffects();
    const kj::Vector3<float> camera{0.0f, 0.0f, 0.0f};
    for (auto _ : state) {
        for (int32_t e = 0; e < kEffects; ++e) {
            Effect& effect = effects[std::size_t(e)];
            updateParticleEffectLight(0.016f, effect.light, e * kSlots, effect.particles, camera);
        }
        benchmark::DoNotOptimize(effects[0].light.animatedIntensity);
    }
    state.SetItemsProcessed(state.iterations() * kEffects * kSlots);
    kj::EntityDatabase::clear();
}
BENCHMARK(BM_ParticleLights)->Unit(benchmark::kMicrosecond);

// The yardstick: the same noise calls and arithmetic per particle in a plain loop.
void BM_PlainNoiseLoop(benchmark::State& state)
{
    std::vector<Effect> effects = makeEffects();
    for (auto _ : state) {
        for (int32_t e = 0; e < kEffects; ++e) {
            Effect& effect = effects[std::size_t(e)];
            for (int32_t i = 0; i < kSlots; ++i) {
                if (!effect.particles.bytes()[i])
                    continue;
                const float phase = float(e * kSlots + i) * 0.052214317f;
                effect.light.timer += 0.016f;
                const float wave = simplexNoise2D(effect.light.frequency * effect.light.timer, phase);
                float value = (wave * effect.light.amplitude + 1.0f) * effect.light.currentIntensity;
                const int32_t number = std::abs(int32_t(simplexNoise2D(phase, 7.0f * phase) * 100.0f));
                value = number % 100 < 48 ? value + std::fabs(simplexNoise2D(0.0f, phase)) + 0.00001f : 0.0f;
                effect.light.animatedIntensity = value;
            }
        }
        benchmark::DoNotOptimize(effects[0].light.animatedIntensity);
    }
    state.SetItemsProcessed(state.iterations() * kEffects * kSlots);
}
BENCHMARK(BM_PlainNoiseLoop)->Unit(benchmark::kMicrosecond);

} // namespace
