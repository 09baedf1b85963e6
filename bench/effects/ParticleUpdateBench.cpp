// The particle update over 10,000 live particles (one effect, a steady emitter balancing the
// deaths) under the wind and the effect's own acceleration, against a plain structure-of-arrays
// loop doing the same integration, ageing and swap-removal of the dead. Target: within 1.3 times
// the yardstick, and no allocation a frame once the store has grown (allocs_per_frame).
#include "data/components/ParticleComponents.h"
#include "effects/ParticleSystem.h"
#include "engine/core/Memory.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Measures one frame of a particle effect held at a steady population, once through the particle
// system and once through plain arrays. Both sides take their settings from steadyEffect() and
// first run for one and a half lifetimes, so the timed frames see deaths and births in balance
// rather than a filling store. Items are live particles, which makes the two rates comparable per
// particle.
constexpr int32_t kParticles = 10000;
constexpr float kDt = 0.016f;
constexpr float kLifetime = 2.0f;

ParticleEffectParams steadyEffect()
{
    ParticleEffectParams params;
    params.name = "Steady";
    // Births per second that hold the population: 10,000 / 2 s = 5,000, or 80 in a frame of 0.016
    // s. A particle lives about 125 frames, and 80 × 125 gives the 10,000 back.
    params.rate = float(kParticles) / kLifetime;
    params.lifetime = {kLifetime, kLifetime};
    params.speed = {0.5f, 1.0f};
    params.acceleration = {0.0f, 0.0f, 0.3f};
    params.growth = 0.1f;
    params.maxParticles = kParticles + 64;
    return params;
}

void BM_ParticleSystemUpdate(benchmark::State& state)
{
    ParticleSystem system{kj::Handle<kj::Texture2D>()};
    ParticleEffectList list;
    list.effects.append(steadyEffect());
    system.setEffects(list);
    ParticleComponent effect;
    effect.isEnabled = true;
    effect.params = "Steady";
    effect.particleCountMultiplier = 1.0f;
    kj::Array<uint32_t> scratch;
    const ParticleUpdateInputs inputs;
    const kj::Vector3<float> origin{0.0f, 0.0f, 0.0f};
    // Run to the steady state: the emitter refills what dies.
    for (float t = 0.0f; t < kLifetime * 1.5f; t += kDt)
        system.updateEffect(effect, origin, scratch, kDt, inputs);
    // Started after the warm-up, so the store's growth there is not counted.
    const kj::AllocationCounter allocations;
    for (auto _ : state) {
        system.updateEffect(effect, origin, scratch, kDt, inputs);
        benchmark::DoNotOptimize(effect.store.count);
    }
    state.counters["live"] = double(effect.store.count);
    state.counters["allocs_per_frame"] = double(allocations.count()) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * effect.store.count);
}
BENCHMARK(BM_ParticleSystemUpdate)->Unit(benchmark::kMicrosecond);

// The yardstick: the same arrays, integration, ageing, death and emission in one plain loop.
struct PlainParticles {
    std::vector<float> px, py, pz, vx, vy, vz, age, lifetime, size;
    int32_t count = 0;
    float carry = 0.0f;
    uint32_t seed = 1;
    // A linear congruential step that relies on unsigned wrap-around. The top 24 bits, which a
    // float holds exactly, are scaled by 2^-24, so the result is at least 0 and below 1; the first
    // draw from seed 1 is about 0.236.
    float unit() noexcept
    {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) * (1.0f / 16777216.0f);
    }
};

void plainFrame(PlainParticles& p, std::vector<uint32_t>& dead, const ParticleEffectParams& params)
{
    const float ax = 0.0f, ay = 0.0f, az = params.acceleration.z * kDt;
    for (int32_t i = 0; i < p.count; ++i) {
        // Velocity changes before position, so a frame's acceleration already moves the particle
        // in that frame.
        p.vx[i] += ax;
        p.vy[i] += ay;
        p.vz[i] += az;
        p.px[i] += p.vx[i] * kDt;
        p.py[i] += p.vy[i] * kDt;
        p.pz[i] += p.vz[i] * kDt;
        p.age[i] += kDt;
        // The clamp matters for a negative growth, which would otherwise shrink the size below
        // zero.
        p.size[i] = std::max(p.size[i] + params.growth * kDt, 0.0f);
    }
    dead.clear();
    for (int32_t i = 0; i < p.count; ++i)
        if (!(p.age[i] < p.lifetime[i]))
            dead.push_back(uint32_t(i));
    // Highest index first, so the last live slot is never a dead one still waiting for removal.
    // With 5 particles and 1 and 4 dead, 4 drops off the end, then 3 moves into 1; in ascending
    // order the dead 4 would be copied into 1 and the live 3 lost.
    for (auto k = dead.rbegin(); k != dead.rend(); ++k) {
        const int32_t i = int32_t(*k);
        const int32_t last = --p.count;
        for (std::vector<float>* a : {&p.px, &p.py, &p.pz, &p.vx, &p.vy, &p.vz, &p.age, &p.lifetime, &p.size})
            (*a)[std::size_t(i)] = (*a)[std::size_t(last)];
    }
    // Whole particles are born now and the fraction waits: 80.4 due gives 80 and carries 0.4. The
    // array size is the cap, so with 10,000 live only 64 fit, and the births refused are dropped,
    // not carried.
    const float due = p.carry + params.rate * kDt;
    const int32_t n = std::min(int32_t(due), int32_t(p.px.size()) - p.count);
    p.carry = due - float(int32_t(due));
    for (int32_t k = 0; k < n; ++k) {
        const int32_t i = p.count++;
        const float speed = params.speed.x + (params.speed.y - params.speed.x) * p.unit();
        p.px[i] = p.py[i] = p.pz[i] = 0.0f;
        p.vx[i] = p.vy[i] = 0.0f;
        p.vz[i] = speed;
        p.age[i] = 0.0f;
        p.lifetime[i] = params.lifetime.x;
        p.size[i] = params.size.x;
    }
}

void BM_PlainArraysUpdate(benchmark::State& state)
{
    const ParticleEffectParams params = steadyEffect();
    PlainParticles p;
    // Full size from the start: count marks the live part, and no timed frame has to grow an
    // array.
    for (std::vector<float>* a : {&p.px, &p.py, &p.pz, &p.vx, &p.vy, &p.vz, &p.age, &p.lifetime, &p.size})
        a->assign(std::size_t(params.maxParticles), 0.0f);
    std::vector<uint32_t> dead;
    dead.reserve(std::size_t(params.maxParticles));
    for (float t = 0.0f; t < kLifetime * 1.5f; t += kDt)
        plainFrame(p, dead, params);
    for (auto _ : state) {
        plainFrame(p, dead, params);
        benchmark::DoNotOptimize(p.count);
    }
    state.counters["live"] = double(p.count);
    state.SetItemsProcessed(state.iterations() * p.count);
}
BENCHMARK(BM_PlainArraysUpdate)->Unit(benchmark::kMicrosecond);

} // namespace
