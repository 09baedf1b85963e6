// The weather's clock over the day, the live weather entity it spawns from its template, the
// live blend it writes there every frame and the weather's particle entities.
#include "effects/WeatherSystem.h"

#include "data/components/EnvironmentComponents.h"
#include "data/components/ParticleComponents.h"
#include "data/components/TransformComponents.h"
#include "engine/core/Exception.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/render/Texture.h"
#include "support/EntityTemplateSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// The defaults: night ends 6, sunrise 7, day 8 to 20, sunset 21, night from 22; the sun at 0
// degrees at sunrise and 180 at sunset.
TEST(WeatherClock, NightFactorAndSunAngleFollowTheTimeOfDay)
{
    kj::EntityDatabase::clear();
    kj::AutoPtr<kj::EntityTemplateLibrary> library = kjtest::loadText("Fair { WeatherComponent {} }");
    ASSERT_TRUE(library);
    WeatherSystem weather(*library, "Fair", 1, TimeParams());
    struct Case {
        float hours;
        float nightFactor;
        float sunAngle;
    };
    const Case cases[] = {
        {12.0f, 0.0f, 64.285714f}, {8.0f, 0.0f, 12.857143f}, {20.0f, 0.0f, 167.14285f},
        {21.0f, 0.5f, 180.0f},  {22.0f, 1.0f, 198.0f},    {0.0f, 1.0f, 234.0f},
        {4.0f, 1.0f, 306.0f},   {6.0f, 1.0f, 342.0f},     {6.5f, 0.75f, 351.0f},
        {7.0f, 0.5f, 0.0f},     {28.0f, 1.0f, 306.0f},    {-2.0f, 1.0f, 198.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hours);
        weather.setTimeOfDay(c.hours);
        EXPECT_GE(weather.timeOfDay(), 0.0f);
        EXPECT_LT(weather.timeOfDay(), 24.0f);
        EXPECT_NEAR(weather.nightFactor(), c.nightFactor, 1e-5f);
        EXPECT_NEAR(weather.sunAngle(), c.sunAngle, 1e-3f);
    }
    weather.setTimeOfDay(6.0f);
    EXPECT_FLOAT_EQ(weather.dayTimeBase(), 6.0f * 100.0f / 24.0f);
}

// A day that runs across midnight (from 20 to 4) is day there and night at noon.
TEST(WeatherClock, ADayAcrossMidnight)
{
    kj::EntityDatabase::clear();
    kj::AutoPtr<kj::EntityTemplateLibrary> library = kjtest::loadText("Fair { WeatherComponent {} }");
    ASSERT_TRUE(library);
    TimeParams time;
    time.timeOfDayStart = 20.0f;
    time.timeOfDayEnd = 4.0f;
    time.timeOfNightStart = 8.0f;
    time.timeOfNightEnd = 16.0f;
    WeatherSystem weather(*library, "Fair", 1, time);
    const float cases[][2] = {{23.0f, 0.0f}, {2.0f, 0.0f}, {6.0f, 0.5f}, {12.0f, 1.0f}, {18.0f, 0.5f}};
    for (const auto& c : cases) {
        weather.setTimeOfDay(c[0]);
        EXPECT_NEAR(weather.nightFactor(), c[1], 1e-5f) << c[0];
    }
}

// The weather entity lives from the system's construction to its destruction; an unknown
// template spawns nothing.
TEST(WeatherEntity, SpawnedFromItsTemplateAndRemovedWithTheSystem)
{
    kj::EntityDatabase::clear();
    kj::AutoPtr<kj::EntityTemplateLibrary> library =
        kjtest::loadText("Fair { WeatherComponent { smoothDuration = 12 } }");
    ASSERT_TRUE(library);
    {
        WeatherSystem weather(*library, "Fair", 42, TimeParams());
        EXPECT_EQ(weather.weatherEntityId(), 42);
        kj::Entity* entity = kj::EntityDatabase::findEntity(42);
        ASSERT_NE(entity, nullptr) << "committed at once";
        const auto* component = entity->getComponent<WeatherComponent>();
        ASSERT_NE(component, nullptr);
        EXPECT_FLOAT_EQ(component->smoothDuration, 12.0f);
    }
    EXPECT_EQ(kj::EntityDatabase::findEntity(42), nullptr);

    EXPECT_THROW(WeatherSystem(*library, "Storm", 43, TimeParams()), kj::Exception);
    EXPECT_EQ(kj::EntityDatabase::findEntity(43), nullptr);
}

// ---- The weather's particles -----------------------------------------------------------------

const char kRainWeathers[] = R"(
Rain { WeatherComponent { smoothDuration = 0 particleTemplates = ['Drops' 'Mist' 'Hail'] } }
)";
const char kRainEffects[] = R"(
Drops { TransformComponent { position = (0, 0, 6) } ParticleComponent { params = 'Drops' } }
Mist { TransformComponent {} ParticleComponent { params = 'Mist' } }
)";

kj::Vector3<float> placeOf(int32_t id)
{
    const kj::Entity* entity = kj::EntityDatabase::findEntity(id);
    return entity ? entity->getComponent<TransformComponent>()->position : kj::Vector3<float>{-1, -1, -1};
}

// The change into a rainy weather spawns its particle templates under the ids given (an unknown
// one is skipped), kept at the camera plus the template's position. The next change stops their
// emitters and spawns anew; a stopped one goes once its last particle has died, and the system
// takes the rest with it.
TEST(WeatherParticles, SpawnedAtTheChangeCarriedByTheCameraAndGoneOnceTheyDie)
{
    kj::EntityDatabase::clear();
    kj::AutoPtr<kj::EntityTemplateLibrary> weathers = kjtest::loadText(kRainWeathers);
    kj::AutoPtr<kj::EntityTemplateLibrary> effects = kjtest::loadText(kRainEffects);
    ASSERT_TRUE(weathers && effects);
    {
        WeatherSystem weather(*weathers, "Rain", 100, TimeParams());
        weather.setParticleIds(99, 8);
        WeatherFrameInputs inputs;
        inputs.particleTemplates = effects.get();
        inputs.hasCamera = true;
        inputs.cameraPosition = {10.0f, 20.0f, 3.0f};
        weather.update(0.1f, false, inputs);
        WeatherComponent* live = kj::EntityDatabase::findEntity(100)->getComponent<WeatherComponent>();
        ASSERT_EQ(live->currentWeatherParticlesIds.count(), 2);
        EXPECT_EQ(live->currentWeatherParticlesIds[0], 99);
        EXPECT_EQ(live->currentWeatherParticlesIds[1], 98);
        EXPECT_EQ(kj::EntityDatabase::findEntity(99)->m_name, "Drops");
        EXPECT_EQ(placeOf(99), (kj::Vector3<float>{10.0f, 20.0f, 9.0f}));
        EXPECT_EQ(placeOf(98), (kj::Vector3<float>{10.0f, 20.0f, 3.0f}));
        inputs.cameraPosition = {12.0f, 20.0f, 4.0f};
        weather.update(0.1f, false, inputs);
        EXPECT_EQ(placeOf(99), (kj::Vector3<float>{12.0f, 20.0f, 10.0f}));

        // The drops still falling, the mist gone dry; the weather chosen again.
        ParticleComponent& drops = *kj::EntityDatabase::findEntity(99)->getComponent<ParticleComponent>();
        drops.store.reserve(1);
        drops.store.count = 1;
        live->currentWeather = kj::String();
        weather.update(0.1f, false, inputs);
        ASSERT_EQ(live->currentWeatherParticlesIds.count(), 2);
        EXPECT_EQ(live->currentWeatherParticlesIds[0], 97);
        EXPECT_EQ(live->currentWeatherParticlesIds[1], 96);
        ASSERT_EQ(live->oldWeatherParticlesIds.count(), 1);
        EXPECT_EQ(live->oldWeatherParticlesIds[0], 99);
        EXPECT_FALSE(drops.areEmittersActive);
        EXPECT_EQ(kj::EntityDatabase::findEntity(98), nullptr);
        drops.store.count = 0;
        weather.update(0.1f, false, inputs);
        EXPECT_EQ(kj::EntityDatabase::findEntity(99), nullptr);
        EXPECT_EQ(live->oldWeatherParticlesIds.count(), 0);
        EXPECT_NE(kj::EntityDatabase::findEntity(97), nullptr);
    }
    EXPECT_EQ(kj::EntityDatabase::findEntity(97), nullptr);
    EXPECT_EQ(kj::EntityDatabase::findEntity(96), nullptr);
}

// Without ids, or without the templates, the weather spawns no particles.
TEST(WeatherParticles, NoneWithoutIdsOrTemplates)
{
    kj::AutoPtr<kj::EntityTemplateLibrary> weathers = kjtest::loadText(kRainWeathers);
    kj::AutoPtr<kj::EntityTemplateLibrary> effects = kjtest::loadText(kRainEffects);
    ASSERT_TRUE(weathers && effects);
    for (const bool hasIds : {false, true}) {
        kj::EntityDatabase::clear();
        WeatherSystem weather(*weathers, "Rain", 100, TimeParams());
        if (hasIds)
            weather.setParticleIds(99, 8);
        WeatherFrameInputs inputs;
        inputs.particleTemplates = hasIds ? nullptr : effects.get();
        weather.update(0.1f, false, inputs);
        const WeatherComponent* live = kj::EntityDatabase::findEntity(100)->getComponent<WeatherComponent>();
        EXPECT_EQ(live->currentWeatherParticlesIds.count(), 0) << hasIds;
        EXPECT_EQ(kj::EntityDatabase::findEntity(99), nullptr) << hasIds;
    }
}

// ---- The live blend ------------------------------------------------------------------------------

// Two weathers far apart and a fallback. The clock puts the sun at 15 degrees per hour round the
// whole day (sunrise at 0 h, sunset at 12 h), so a time of day stands for the angle hours x 15.
const char kWeathers[] = R"(
Old {
    DirectionalLightComponent {
        horizontalAngle = 0
        directIntensityDay = 10 directIntensityTwilight = 4 directIntensityNight = 1
        ambientIntensityDay = 2 ambientIntensityTwilight = 1 ambientIntensityNight = 0
        ambientColorDay = (0, 100, 10, 255) directColorDay = (0, 100, 10, 255)
    }
    CascadeShadowComponent {
        splitBias = 0.2 splitBiasDialogue = 0.6 speed = (2, 0) scale = (0.01, 0.02) cookieIntensity = 0
        cookieTexture = 'Cookie-Old'
    }
    FogComponent {
        fogColorDay = (1, 1, 1) fogColorNight = (0, 0, 0) density = 0.2 removeWaterPlane = 0 interiorWeather = 1
        frontCloudSpeed = 0.1 atmosphereThickness = (20, 20, 20) atmosphereThicknessHorizon = (100, 100, 100)
    }
    PostProcessConfigComponent { exposureDay = 1 exposureNight = 3 bloomIntensity = 0 vignetteTexture = 'Vignette-Old' }
    WeatherComponent { smoothDuration = 10 desertShaderStrength = 0 rainShaderStrength = 0.25 }
}
New {
    DirectionalLightComponent {
        horizontalAngle = 90
        directIntensityDay = 6 directIntensityTwilight = 2 directIntensityNight = 0
        ambientIntensityDay = 4 ambientIntensityTwilight = 3 ambientIntensityNight = 1
        ambientColorDay = (255, 200, 13, 255) directColorDay = (255, 200, 13, 255)
    }
    CascadeShadowComponent {
        splitBias = 0.4 splitBiasDialogue = 1 speed = (4, 0) scale = (0.03, 0.04) cookieIntensity = 1
        cookieTexture = 'Cookie-New'
    }
    FogComponent {
        fogColorDay = (0, 0, 1) fogColorNight = (0, 0, 0) density = 0.6 removeWaterPlane = 1 interiorWeather = 0
        frontCloudSpeed = 0.3 atmosphereThickness = (20, 20, 20) atmosphereThicknessHorizon = (100, 100, 100)
    }
    PostProcessConfigComponent { exposureDay = 2 exposureNight = 5 bloomIntensity = 1 vignetteTexture = 'Vignette-New' }
    WeatherComponent { smoothDuration = 4 desertShaderStrength = 1 rainShaderStrength = 0.75 }
}
DefaultWeather {
    DirectionalLightComponent { horizontalAngle = 33 }
    CascadeShadowComponent {}
    FogComponent {}
    PostProcessConfigComponent {}
    WeatherComponent {}
}
)";

constexpr int32_t kLiveId = 5;

TimeParams roundTheClock()
{
    TimeParams time;
    time.timeOfSunrise = 0.0f;
    time.timeOfSunset = 12.0f;
    return time;
}

class WeatherBlend : public ::testing::Test {
protected:
    void SetUp() override
    {
        kj::EntityDatabase::clear();
        for (const char* name : {"Cookie-Old", "Cookie-New", "Vignette-Old", "Vignette-New"})
            kj::registerResource(name, kj::makeShared<kj::SubTexture2D>());
        library = kjtest::loadText(kWeathers);
        ASSERT_TRUE(library);
        weather = std::make_unique<WeatherSystem>(*library, "New", kLiveId, roundTheClock());
        entity = kj::EntityDatabase::findEntity(kLiveId);
        ASSERT_NE(entity, nullptr);
        live = entity->getComponent<WeatherComponent>();
        light = entity->getComponent<DirectionalLightComponent>();
        shadow = entity->getComponent<CascadeShadowComponent>();
        fog = entity->getComponent<FogComponent>();
        post = entity->getComponent<PostProcessConfigComponent>();
        ASSERT_TRUE(live && light && shadow && fog && post);
    }

    // A change from Old to New at g, the sun at the angle (degrees), written by a frame of no time.
    void blendAt(float g, float sunAngle = 90.0f)
    {
        live->prevWeather = "Old";
        live->currentWeather = "New";
        live->smoothDuration = 10.0f;
        live->smoothTime = 10.0f * (1.0f - g);
        weather->setTimeOfDay(sunAngle / 15.0f);
        weather->update(0.0f, false);
    }

    kj::AutoPtr<kj::EntityTemplateLibrary> library;
    std::unique_ptr<WeatherSystem> weather;
    kj::Entity* entity = nullptr;
    WeatherComponent* live = nullptr;
    DirectionalLightComponent* light = nullptr;
    CascadeShadowComponent* shadow = nullptr;
    FogComponent* fog = nullptr;
    PostProcessConfigComponent* post = nullptr;
};

// By day (night factor 0): blends go linearly with g, the switches flip at g = 0.5, the old
// template drives the main layers and the new one the blend layers whatever g is.
TEST_F(WeatherBlend, FieldsFollowTheBlendFactor)
{
    struct Case {
        float g;
        float horizontalAngle, splitBias, cookieIntensity, density, exposure, bloom, desert;
        int32_t removeWaterPlane, interiorWeather;
        const char* vignette;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0.2f, 0.0f, 0.1f, 1.0f, 0.0f, 0.0f, 0, 1, "Vignette-Old"},
        {0.5f, 45.0f, 0.3f, 0.5f, 0.2f, 1.5f, 0.5f, 0.5f, 1, 0, "Vignette-New"},
        {1.0f, 90.0f, 0.4f, 1.0f, 0.3f, 2.0f, 1.0f, 1.0f, 1, 0, "Vignette-New"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.g);
        blendAt(c.g);
        EXPECT_NEAR(light->horizontalAngle, c.horizontalAngle, 1e-4f);
        EXPECT_NEAR(shadow->splitBias, c.splitBias, 1e-6f);
        EXPECT_NEAR(shadow->cookieIntensity, c.cookieIntensity, 1e-6f);
        EXPECT_NEAR(shadow->cookieBlend, c.g, 1e-6f);
        EXPECT_NEAR(fog->skyBlendWeight, c.g, 1e-6f);
        EXPECT_NEAR(fog->density, c.density, 1e-6f) << "half the blended density";
        EXPECT_NEAR(post->exposure, c.exposure, 1e-6f);
        EXPECT_NEAR(post->bloomIntensity, c.bloom, 1e-6f);
        EXPECT_NEAR(live->desertShaderStrength, c.desert, 1e-6f);
        EXPECT_FLOAT_EQ(live->rainShaderStrength, 0.75f) << "the new weather's, not blended";
        EXPECT_EQ(fog->removeWaterPlane, c.removeWaterPlane);
        EXPECT_EQ(fog->interiorWeather, c.interiorWeather);
        EXPECT_EQ(post->vignetteTexture.getName(), c.vignette);
        EXPECT_EQ(shadow->cookieTexture.getName(), "Cookie-Old");
        EXPECT_EQ(shadow->cookieTextureBlend.getName(), "Cookie-New");
        EXPECT_FLOAT_EQ(shadow->scale.y, 0.02f);
        EXPECT_FLOAT_EQ(shadow->scaleBlend.y, 0.04f);
        EXPECT_FLOAT_EQ(fog->frontCloudSpeed, 0.3f);
        EXPECT_FLOAT_EQ(fog->frontCloudSpeedBlend, 0.1f);
        // The fog colour by day: Old's white and New's blue.
        EXPECT_NEAR(fog->fogColorDay.x, 1.0f - c.g, 1e-6f);
        EXPECT_NEAR(fog->fogColorDay.z, 1.0f, 1e-6f);
    }
}

// The night factor from the sun's vertical angle, whatever turn of the circle it is given in.
TEST(WeatherNight, FactorAtTheSunAngleBreakpoints)
{
    const float cases[][2] = {
        {-90.0f, 1.0f}, {-5.0f, 1.0f}, {-2.5f, 0.75f}, {0.0f, 0.5f},  {5.0f, 0.0f},   {90.0f, 0.0f},
        {175.0f, 0.0f}, {177.5f, 0.25f}, {180.0f, 0.5f}, {185.0f, 1.0f}, {269.0f, 1.0f}, {355.0f, 1.0f},
        {359.0f, 0.6f}, {365.0f, 0.0f}, {-180.0f, 0.5f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(WeatherSystem::nightFactorAtSunAngle(c[0]), c[1], 1e-4f) << c[0];
}

// At g = 0.5 each of day, twilight and night is first the mean of the two weathers (intensity:
// 8, 3, 0.5; ambient: 3, 2, 0.5; exposure day 1.5, night 4); the night factor q then walks from
// day through twilight (at q = 0.5) to night, in two straight halves.
TEST_F(WeatherBlend, IntensitiesFollowTheNightFactor)
{
    struct Case {
        float sunAngle, q, intensity, ambient, exposure;
    };
    const Case cases[] = {
        {90.0f, 0.0f, 8.0f, 3.0f, 1.5f},     {177.5f, 0.25f, 5.5f, 2.5f, 2.125f}, {180.0f, 0.5f, 3.0f, 2.0f, 2.75f},
        {182.5f, 0.75f, 1.75f, 1.25f, 3.375f}, {270.0f, 1.0f, 0.5f, 0.5f, 4.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sunAngle);
        blendAt(0.5f, c.sunAngle);
        EXPECT_NEAR(fog->nightAmount, c.q, 1e-4f);
        EXPECT_NEAR(fog->dayAmount, 1.0f - c.q, 1e-4f);
        EXPECT_NEAR(fog->pointLightMultiplier, (c.q + 1.0f) * 0.5f, 1e-4f);
        EXPECT_NEAR(light->intensity, c.intensity, 1e-3f);
        EXPECT_NEAR(light->ambientIntensity, c.ambient, 1e-3f);
        EXPECT_NEAR(post->exposure, c.exposure, 1e-3f);
        // Both fogs fall to black by night.
        EXPECT_NEAR(fog->fogColorDay.z, 1.0f - c.q, 1e-3f);
    }
}

// Colours blend as fractions and go back to bytes rounded, not cut: at g = 0.25 the ambient
// and direct day colours (0, 100, 10) and (255, 200, 13) give 63.75, 125 and 10.75.
TEST_F(WeatherBlend, ColoursBlendPerChannelAndRound)
{
    blendAt(0.25f);
    EXPECT_EQ(light->ambientColor, kj::RGBA(64, 125, 11, 255));
    EXPECT_EQ(light->color, kj::RGBA(64, 125, 11, 255));
    EXPECT_NEAR(light->cloudColor.x, 63.75f / 255.0f, 1e-5f);
    // The ambient light: the stored colour times the ambient intensity (2.5 at g = 0.25).
    EXPECT_NEAR(light->atmosphereLight.y, 125.0f / 255.0f * 2.5f, 1e-5f);
}

// The sun's place: elevation from the clock, compass from the weathers (z up, the compass turning
// from +x toward +y); by night the light comes from the fixed night direction.
TEST_F(WeatherBlend, SunPlaceFromTheAngles)
{
    struct Case {
        float sunAngle, g;
        kj::Vector3<float> place;
        bool isNight;
    };
    const float r = std::sqrt(0.5f);
    const Case cases[] = {
        {15.0f, 0.0f, {std::cos(15.0f * 3.14159265f / 180.0f), 0.0f, std::sin(15.0f * 3.14159265f / 180.0f)}, false},
        {45.0f, 1.0f, {0.0f, r, r}, false},
        {90.0f, 0.5f, {0.0f, 0.0f, 1.0f}, false},
        {135.0f, 0.0f, {-r, 0.0f, r}, false},
        {240.0f, 0.0f, {-0.5f, 0.0f, -0.8660254f}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sunAngle);
        blendAt(c.g, c.sunAngle);
        EXPECT_NEAR(light->verticalAngle, c.sunAngle, 1e-3f);
        EXPECT_NEAR(light->ambientDirection.x, c.place.x, 1e-4f);
        EXPECT_NEAR(light->ambientDirection.y, c.place.y, 1e-4f);
        EXPECT_NEAR(light->ambientDirection.z, c.place.z, 1e-4f);
        EXPECT_NEAR(light->invSunVertical, 1.0f - std::fabs(c.place.z), 1e-4f);
        const kj::Vector3<float> expected = c.isNight ? kj::Vector3<float>{0.0995037f, 0.0f, 0.9950372f} : c.place;
        EXPECT_NEAR(light->direction.x, expected.x, 1e-4f);
        EXPECT_NEAR(light->direction.z, expected.z, 1e-4f);
        // The atmosphere thins from the horizon's 100 to the overhead 20 as the light rises.
        EXPECT_NEAR(fog->atmosphereThickness.x, 100.0f - 80.0f * std::fabs(expected.z), 1e-3f);
    }

    // A fixed direction replaces the computed place and leaves the light's direction alone.
    live->smoothTime = 0.0f;
    light->staticLightDirection = kj::Vector3<float>{1.0f, 0.0f, 0.0f};
    light->direction = {0.0f, 1.0f, 0.0f};
    weather->update(0.0f, false);
    EXPECT_FLOAT_EQ(light->ambientDirection.x, 1.0f);
    EXPECT_FLOAT_EQ(light->direction.y, 1.0f);
    EXPECT_FLOAT_EQ(light->invSunVertical, 1.0f);
}

// smoothTime counts down by the frame time and stops at 0; a forced refresh ends the change at
// once. A weather without a name takes the system's own without a blend.
TEST_F(WeatherBlend, TheChangeCountsDown)
{
    EXPECT_EQ(live->currentWeather, "");
    weather->update(0.0f, true);
    EXPECT_EQ(live->currentWeather, "New");
    EXPECT_EQ(live->prevWeather, "New");
    EXPECT_FLOAT_EQ(live->smoothTime, 0.0f);
    EXPECT_FLOAT_EQ(live->smoothDuration, 4.0f) << "the new weather's";

    blendAt(0.0f);
    weather->update(4.0f, false);
    EXPECT_FLOAT_EQ(live->smoothTime, 6.0f);
    EXPECT_NEAR(shadow->cookieBlend, 0.4f, 1e-6f);
    weather->update(10.0f, false);
    EXPECT_FLOAT_EQ(live->smoothTime, 0.0f);
    EXPECT_FLOAT_EQ(shadow->cookieBlend, 1.0f);

    blendAt(0.0f);
    weather->update(0.0f, true);
    EXPECT_FLOAT_EQ(live->smoothTime, 0.0f);
    EXPECT_FLOAT_EQ(post->exposure, 2.0f) << "the new weather at once";

    // A change into a weather of no duration is whole at once.
    live->prevWeather = "Old";
    live->smoothDuration = 0.0f;
    live->smoothTime = 0.0f;
    weather->update(0.0f, false);
    EXPECT_FLOAT_EQ(shadow->cookieBlend, 1.0f);
}

// The drifts: the cloud shadow by its speed (kept below 16384), the fog's noise against its
// speed, which the wind feeds and the damping drains; the fog's altitude follows the player.
TEST_F(WeatherBlend, DriftsAndFrameInputs)
{
    blendAt(1.0f);
    shadow->pos = {16383.0f, 1.0f};
    weather->update(0.5f, false);
    EXPECT_NEAR(shadow->pos.x, 1.0f, 1e-3f) << "16383 + 0.5 x 4, less 16384";
    EXPECT_FLOAT_EQ(shadow->pos.y, 1.0f);

    fog->fogSpeed = {1.0f, 0.0f, 0.0f};
    fog->densityNoiseOffset = {0.0f, 0.0f, 0.0f};
    weather->update(1.0f, false);
    // Damped by 0.9 over a second, without wind; the offset moves against it.
    EXPECT_NEAR(fog->fogSpeed.x, 0.9f, 1e-5f);
    EXPECT_NEAR(fog->densityNoiseOffset.x, -0.9f, 1e-5f);

    WeatherFrameInputs inputs;
    inputs.hasPlayer = true;
    inputs.playerHeight = 164.0f;
    inputs.isDialogueFocused = true;
    fog->playerAltitude = 0.0f;
    weather->update(0.0f, false, inputs);
    EXPECT_FLOAT_EQ(fog->playerAltitude, 100.0f) << "the target at once from 0";
    EXPECT_FLOAT_EQ(shadow->splitBias, 1.0f) << "the new weather's dialogue bias";
    inputs.playerHeight = 64.0f;
    weather->update(0.0f, false, inputs);
    EXPECT_FLOAT_EQ(fog->playerAltitude, 95.0f);
    inputs.hasPlayer = false;
    weather->update(0.0f, false, inputs);
    EXPECT_FLOAT_EQ(fog->playerAltitude, 95.0f) << "kept without a player";
}

// A name the weather file lacks reads "DefaultWeather"; without one either, the system's own.
TEST_F(WeatherBlend, AnUnknownWeatherFallsBack)
{
    live->prevWeather = "Nowhere";
    live->currentWeather = "Nowhere";
    weather->update(0.0f, true);
    EXPECT_FLOAT_EQ(light->horizontalAngle, 33.0f);

    kj::AutoPtr<kj::EntityTemplateLibrary> bare =
        kjtest::loadText("Fair { DirectionalLightComponent { horizontalAngle = 12 } WeatherComponent {} }");
    ASSERT_TRUE(bare);
    WeatherSystem fair(*bare, "Fair", kLiveId + 1, TimeParams());
    kj::Entity* other = kj::EntityDatabase::findEntity(kLiveId + 1);
    ASSERT_NE(other, nullptr);
    other->getComponent<WeatherComponent>()->prevWeather = "Nowhere";
    other->getComponent<WeatherComponent>()->currentWeather = "Nowhere";
    fair.update(0.0f, true);
    EXPECT_FLOAT_EQ(other->getComponent<DirectionalLightComponent>()->horizontalAngle, 12.0f);
}

} // namespace
