/*
 * Works out animatedIntensity for scene lights and for the lights of particle effects, seen from
 * the first camera. updatePointLights sends both kinds through updatePointLight, which advances
 * the timer, fades currentIntensity, and then applies flicker, night switching and camera dimming
 * in that order. The fade and the timer carry state from frame to frame, while animatedIntensity
 * is rebuilt from them for each weather row, so the last row's result stands.
 */
#include "simulation/animation/PointLightAnimation.h"

#include "data/components/ComponentTypes.h"
#include "game/SharedViews.h"
#include "worldgen/Noise.h"

#include <algorithm>
#include <cmath>

namespace {

void fadeTowardsIntensity(PointLightComponent& light, float dt)
{
    // Handling a zero duration here also keeps the division below from dividing by zero.
    if (light.fadeDuration <= 0.0f) {
        light.currentIntensity = light.intensity;
        return;
    }
    if (light.currentIntensity == light.intensity)
        return;
    // One speed for the whole fade: the larger of the two values over the duration.
    if (light.fadeSpeed < 0.0f)
        light.fadeSpeed = std::max(light.currentIntensity, light.intensity) / light.fadeDuration;
    const float step = dt * light.fadeSpeed;
    const bool isRising = light.currentIntensity < light.intensity;
    light.currentIntensity += isRising ? step : -step;
    // Landing exactly on the wanted value stops overshoot and lets the equality test above end the
    // fade. Clearing the speed makes the next fade work out its own.
    if (isRising ? light.currentIntensity >= light.intensity : light.currentIntensity <= light.intensity) {
        light.currentIntensity = light.intensity;
        light.fadeSpeed = -1.0f;
    }
}

} // namespace

void updatePointLight(float dt, PointLightComponent& light, int32_t seed, const kj::Vector3<float>& position,
                      const kj::Vector3<float>& cameraPosition, bool isParticleLight)
{
    light.timer += dt;
    fadeTowardsIntensity(light, dt);
    const float phase = float(seed) * 0.052214317f;
    for (const shared::WeatherViewCursor& weather : shared::weatherView) {
        const float night = weather.fog->nightAmount;
        if (light.isDisabledDuringDay && !(night > 0.0f)) {
            light.animatedIntensity = 0.0f;
            continue;
        }
        // Only the noise uses the seed's phase. Sine lights with equal timers and frequencies move
        // in step.
        const float wave = light.isAnimatedIntensityRandom ? simplexNoise2D(light.frequency * light.timer, phase)
                                                           : std::sin(light.frequency * light.timer);
        // The amplitude is a share of the current intensity: wave 0.5, amplitude 0.2 and intensity
        // 10 give 11.
        light.animatedIntensity = (wave * light.amplitude + 1.0f) * light.currentIntensity;
        if (light.isIntensityRandom) {
            // A fixed number per light: those below the chance scaled by the night are on.
            const int32_t number = std::abs(int32_t(simplexNoise2D(phase, 7.0f * phase) * 100.0f));
            // With lightChance 60 and night 0.5 the limit is 30, so a light numbered 25 is on and
            // one numbered 45 is off. At night 1 the limit is 60 and both are on.
            if (number % 100 < int32_t(float(light.lightChance) * night))
                light.animatedIntensity += std::fabs(simplexNoise2D(0.0f, phase)) + 0.00001f;
            else
                light.animatedIntensity = 0.0f;
        }
        // At night 0.3 an intensity of 2 drops to 0.6, while one of 0.2 is below the night amount
        // and stays.
        if (light.isDisabledDuringDay && night <= light.animatedIntensity)
            light.animatedIntensity *= night;
        if (!isParticleLight) {
            // The factor is 1 from a distance of 4.8 outwards, 0.3 at 2, and held at 0.01 from
            // 0.84 inwards.
            const float distance = (position - cameraPosition).length();
            light.animatedIntensity *= std::max(std::min(distance * 0.25f - 0.2f, 1.0f), 0.01f);
        }
    }
}

void updateParticleEffectLight(float dt, PointLightComponent& light, int32_t effectId,
                               const ParticleStore& particles, const kj::Vector3<float>& cameraPosition)
{
    // The particles share one light, so each live slot advances its timer and fade by dt. With no
    // live slot the light is left as it was.
    for (int32_t i = 0; i < particles.count; ++i)
        if (particles.bytes()[i])
            updatePointLight(dt, light, effectId + i,
                             {particles.floats(ParticleStore::kPositionX)[i], particles.floats(ParticleStore::kPositionY)[i],
                              particles.floats(ParticleStore::kPositionZ)[i]},
                             cameraPosition, true);
}

void updatePointLights(float dt)
{
    if (shared::cameraView.isEmpty())
        return;
    const kj::Vector3<float> cameraPosition = shared::cameraView[0].camera->camera.getPosition();
    for (const shared::PointLightViewCursor& row : shared::pointLightView)
        updatePointLight(dt, *row.pointLight, row.entity->m_id, row.transform->position, cameraPosition, false);
    for (const shared::ParticleViewCursor& row : shared::particleView) {
        ParticleComponent& effect = *row.particle;
        if (effect.particleLight && effect.isVisible)
            updateParticleEffectLight(dt, *effect.particleLight, row.entity->m_id, effect.store, cameraPosition);
    }
}
