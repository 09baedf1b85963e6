// The weather's clock over the day and the live weather entity it spawns from its template.
#include "effects/WeatherSystem.h"

#include "data/components/EnvironmentComponents.h"
#include "engine/core/Exception.h"
#include "engine/entity/EntityDatabase.h"
#include "support/EntityTemplateSupport.h"

#include <gtest/gtest.h>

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

} // namespace
