// The point lights' intensity in a drawn frame: the fade, the flicker (sine and noise, on kept
// values), the lights switched by the night, day suppression, the dimming near the camera and the
// lights of particle effects.
#include "simulation/animation/PointLightAnimation.h"

#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "game/SharedViews.h"

#include "support/EntitySupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

namespace {

// Both ends of a test clear the entity database, because it and the shared views outlive a single
// test and would carry entities over to the next one.
class PointLights : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (kj::EntityView* view : std::initializer_list<kj::EntityView*>{
                 &shared::weatherView, &shared::cameraView, &shared::pointLightView, &shared::particleView})
            if (view->registrationIndex() < 0)
                kj::EntityDatabase::registerView(view);
        kj::EntityDatabase::clear();
    }
    void TearDown() override { kj::EntityDatabase::clear(); }

    // Builds an entity with one component per listed type and commits it at once. The components
    // go on before the commit, so the entity enters the database complete.
    kj::Entity* commit(std::initializer_list<uint32_t> typeIds)
    {
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        kj::Entity* entity = transaction.createEntity(nextId++, nullptr);
        for (uint32_t typeId : typeIds)
            entity->addComponent(kjtest::makeComponent(typeId));
        transaction.commit();
        return entity;
    }
    // The returned reference points into the committed component, so a test can change the night
    // later without another commit.
    FogComponent& commitWeather(float night)
    {
        kj::Entity* weather =
            commit({WeatherComponent::s_typeId, PostProcessConfigComponent::s_typeId, FogComponent::s_typeId,
                    DirectionalLightComponent::s_typeId, CascadeShadowComponent::s_typeId,
                    ParticleGlobalForceComponent::s_typeId, ScreenTransitionComponent::s_typeId});
        FogComponent& fog = *weather->getComponent<FogComponent>();
        fog.nightAmount = night;
        return fog;
    }
    // A light without flicker, at full intensity 4, far from the camera at the origin.
    PointLightComponent steadyLight()
    {
        PointLightComponent light;
        // Zero amplitude makes the flicker factor 1, and zero fade duration takes the light to 4
        // in its first update, so a result other than 4 comes from the effect under test.
        light.amplitude = 0.0f;
        light.fadeDuration = 0.0f;
        light.intensity = 4.0f;
        return light;
    }

    // Particle slots at the origin, alive as listed.
    static void setAlive(ParticleStore& particles, std::initializer_list<bool> alive)
    {
        particles.reserve(int32_t(alive.size()));
        for (bool isAlive : alive)
            particles.bytes()[particles.count++] = isAlive ? 1 : 0;
    }

    const kj::Vector3<float> camera{0.0f, 0.0f, 0.0f};
    const kj::Vector3<float> far{100.0f, 0.0f, 0.0f};
    int32_t nextId = 1;
};

TEST_F(PointLights, TheFadeRunsAtOneSpeedFromTheLargerValue)
{
    commitWeather(0.0f);
    PointLightComponent light = steadyLight();
    light.fadeDuration = 2.0f;
    light.currentIntensity = 0.0f;
    updatePointLight(1.0f, light, 1, far, camera, false);
    // The speed is the larger of the old and new intensity over the duration: max(0, 4) / 2 = 2
    // per second.
    EXPECT_FLOAT_EQ(light.fadeSpeed, 2.0f);
    EXPECT_FLOAT_EQ(light.currentIntensity, 2.0f);
    EXPECT_FLOAT_EQ(light.animatedIntensity, 2.0f);
    // 1.5 s at speed 2 would reach 5, so the fade stops at the target 4. The speed then goes back
    // to -1, which marks that no fade runs and lets the next change work out its own speed.
    updatePointLight(1.5f, light, 1, far, camera, false);
    EXPECT_FLOAT_EQ(light.currentIntensity, 4.0f);
    EXPECT_EQ(light.fadeSpeed, -1.0f);
    // Lowered to 1: 4 / 2 per second.
    light.intensity = 1.0f;
    updatePointLight(0.5f, light, 1, far, camera, false);
    EXPECT_FLOAT_EQ(light.fadeSpeed, 2.0f);
    EXPECT_FLOAT_EQ(light.currentIntensity, 3.0f);
    // 2 s would carry the value from 3 to -1; it stops at the target 1 on the way down as well.
    updatePointLight(2.0f, light, 1, far, camera, false);
    EXPECT_FLOAT_EQ(light.currentIntensity, 1.0f);
    EXPECT_EQ(light.fadeSpeed, -1.0f);
    EXPECT_FLOAT_EQ(light.timer, 5.0f);

    // No fade duration: at once.
    light.fadeDuration = 0.0f;
    light.intensity = 7.0f;
    updatePointLight(0.01f, light, 1, far, camera, false);
    EXPECT_EQ(light.currentIntensity, 7.0f);
}

TEST_F(PointLights, FlickerFollowsASineOrTheSeedsNoiseOnKeptValues)
{
    commitWeather(0.0f);
    PointLightComponent sine = steadyLight();
    sine.isAnimatedIntensityRandom = false;
    sine.amplitude = 0.5f;
    sine.frequency = 2.0f;
    PointLightComponent noise = steadyLight();
    noise.amplitude = 0.25f;
    noise.frequency = 1.5f;
    // The factor is sin(timer * frequency) * amplitude + 1. After the first step of 0.25 s the
    // angle is 0.25 * 2 = 0.5, then 1.0 and 1.5.
    const float kSine[] = {4.0f * (std::sin(0.5f) * 0.5f + 1.0f), 4.0f * (std::sin(1.0f) * 0.5f + 1.0f),
                           4.0f * (std::sin(1.5f) * 0.5f + 1.0f)};
    // Results kept for seed 3 at 0.25, 0.5 and 0.75 s. A change to the noise or to how the seed
    // enters it shows up here.
    const float kNoise[] = {3.4069736f, 3.2870574f, 3.6231236f};
    for (int32_t i = 0; i < 3; ++i) {
        updatePointLight(0.25f, sine, 3, far, camera, false);
        updatePointLight(0.25f, noise, 3, far, camera, false);
        EXPECT_FLOAT_EQ(sine.animatedIntensity, kSine[i]);
        EXPECT_FLOAT_EQ(noise.animatedIntensity, kNoise[i]);
    }
    // Another seed flickers differently.
    PointLightComponent other = steadyLight();
    other.amplitude = 0.25f;
    other.frequency = 1.5f;
    // Starting at 0.5 makes this update end at 0.75 s, the time of the third kept value, so the
    // seed is the one difference.
    other.timer = 0.5f;
    updatePointLight(0.25f, other, 40, far, camera, false);
    EXPECT_NE(other.animatedIntensity, kNoise[2]);
}

TEST_F(PointLights, NearTheCameraALightDims)
{
    commitWeather(0.0f);
    const struct {
        float distance;
        // The rows lie on the line (distance - 0.8) / 4, held between 0.01 and 1: 2.0 gives 0.3
        // and 4.0 gives 0.8, while 0.5 would fall below zero and gets 0.01.
        float share;
    } cases[] = {{0.5f, 0.01f}, {0.84f, 0.01f}, {2.0f, 0.3f}, {4.0f, 0.8f}, {4.8f, 1.0f}, {30.0f, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        PointLightComponent light = steadyLight();
        updatePointLight(0.1f, light, 1, {0.0f, c.distance, 0.0f}, camera, false);
        EXPECT_NEAR(light.animatedIntensity, 4.0f * c.share, 1e-5f);
        PointLightComponent particle = steadyLight();
        updatePointLight(0.1f, particle, 1, {0.0f, c.distance, 0.0f}, camera, true);
        EXPECT_FLOAT_EQ(particle.animatedIntensity, 4.0f) << "particle lights are not dimmed";
    }
}

TEST_F(PointLights, DayLightsStayOffByDayAndRandomLightsComeOnWithTheNight)
{
    FogComponent& fog = commitWeather(0.0f);
    PointLightComponent lamp = steadyLight();
    lamp.isDisabledDuringDay = true;
    updatePointLight(0.1f, lamp, 1, far, camera, false);
    EXPECT_EQ(lamp.animatedIntensity, 0.0f);
    fog.nightAmount = 0.5f;
    updatePointLight(0.1f, lamp, 1, far, camera, false);
    EXPECT_FLOAT_EQ(lamp.animatedIntensity, 2.0f) << "scaled by the night";

    // lightChance 50 at half night: on when the seed's number mod 100 is below 25 (kept values:
    // 3, 52, 76, 25, 18 and 16).
    const struct {
        int32_t seed;
        bool isOn;
    } seeds[] = {{1, true}, {3, false}, {9, false}, {11, false}, {19, true}, {24, true}};
    for (const auto& s : seeds) {
        SCOPED_TRACE(s.seed);
        PointLightComponent random = steadyLight();
        random.isIntensityRandom = true;
        // The limit is 50 * 0.5 = 25 and is itself excluded: seed 11 has the number 25 and stays
        // off, seed 1 has 3 and lights.
        random.lightChance = 50;
        updatePointLight(0.1f, random, s.seed, far, camera, false);
        // A lit light must exceed its base of 4 and an unlit one must be exactly 0, so a value in
        // between fails for both kinds of seed.
        EXPECT_EQ(random.animatedIntensity > 4.0f, s.isOn);
        EXPECT_EQ(random.animatedIntensity == 0.0f, !s.isOn);
    }
}

TEST_F(PointLights, WithoutWeatherTheIntensityIsKeptAndWithoutCameraNothingRuns)
{
    kj::Entity* lit = commit({TransformComponent::s_typeId, PointLightComponent::s_typeId});
    // This reference is used across two later commits, so it relies on the component staying where
    // it is while other entities are added.
    PointLightComponent& light = *lit->getComponent<PointLightComponent>();
    light.animatedIntensity = 3.0f;
    updatePointLights(0.5f);
    EXPECT_EQ(light.timer, 0.0f) << "no camera";
    commit({CameraComponent::s_typeId});
    updatePointLights(0.5f);
    EXPECT_EQ(light.timer, 0.5f);
    EXPECT_EQ(light.animatedIntensity, 3.0f) << "no weather";
    commitWeather(0.0f);
    light.amplitude = 0.0f;
    light.fadeDuration = 0.0f;
    lit->getComponent<TransformComponent>()->position = far;
    updatePointLights(0.5f);
    // No intensity is set in this test, so the 10 is the component's default, reached at once
    // without a fade duration.
    EXPECT_FLOAT_EQ(light.animatedIntensity, 10.0f);
}

TEST_F(PointLights, EveryLiveParticleOfAnEffectDrivesItsLightInTurn)
{
    commitWeather(0.0f);
    PointLightComponent light = steadyLight();
    ParticleStore particles;
    setAlive(particles, {true, false, true, true});
    // One light serves the whole effect and is updated once per live slot: three of the four are
    // alive, so its timer gains 3 * 0.1 s. The particles sit at the camera and the light still
    // gives 4, undimmed.
    updateParticleEffectLight(0.1f, light, 20, particles, camera);
    EXPECT_FLOAT_EQ(light.timer, 0.3f);
    EXPECT_FLOAT_EQ(light.animatedIntensity, 4.0f);
}

TEST_F(PointLights, TheFrameDrivesTheLightsOfShownParticleEffects)
{
    commit({CameraComponent::s_typeId});
    commitWeather(0.0f);
    kj::Entity* shown = commit({ParticleComponent::s_typeId});
    kj::Entity* hidden = commit({ParticleComponent::s_typeId});
    kj::Entity* unlit = commit({ParticleComponent::s_typeId});
    for (kj::Entity* effect : {shown, hidden, unlit}) {
        ParticleComponent& particle = *effect->getComponent<ParticleComponent>();
        // The third effect is visible and has live particles but no light, so the frame has to
        // skip the null pointer.
        if (effect != unlit) {
            particle.particleLight = kj::makeShared<PointLightComponent>();
            *particle.particleLight = steadyLight();
        }
        particle.isVisible = effect != hidden;
        setAlive(particle.store, {false, true, true});
    }
    updatePointLights(0.1f);
    const PointLightComponent& light = *shown->getComponent<ParticleComponent>()->particleLight;
    EXPECT_FLOAT_EQ(light.timer, 0.2f) << "once per live particle";
    EXPECT_FLOAT_EQ(light.animatedIntensity, 4.0f) << "a particle light at the camera is not dimmed";
    EXPECT_EQ(hidden->getComponent<ParticleComponent>()->particleLight->timer, 0.0f);
}

} // namespace
