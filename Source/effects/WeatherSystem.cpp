#include "effects/WeatherSystem.h"

#include "engine/core/Exception.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTemplate.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/io/Log.h"

#include <cmath>

namespace {

float wrapHours(float hours) noexcept
{
    const float wrapped = std::fmod(hours, 24.0f);
    return wrapped < 0.0f ? wrapped + 24.0f : wrapped;
}

// Hours from a to b going forward round the clock.
float hoursBetween(float a, float b) noexcept
{
    return wrapHours(b - a);
}

} // namespace

WeatherSystem::WeatherSystem(const kj::EntityTemplateLibrary& templates, const char* weatherTemplate,
                             int32_t entityId, const TimeParams& time)
    : m_time(time), m_template(weatherTemplate), m_entityId(entityId)
{
    kj::EntityTemplate* found = templates.getTemplate(weatherTemplate);
    if (!found)
        throw kj::Exception(kj::String::format("Weather template \"%s\" not found", weatherTemplate));
    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    found->instantiate(transaction, entityId);
    transaction.commit();
}

WeatherSystem::~WeatherSystem()
{
    // Gone already when the database was cleared first (the world's teardown).
    try {
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        transaction.removeEntity(m_entityId);
        transaction.commit();
    } catch (const std::exception& error) {
        print_message("WeatherSystem: removing the weather entity failed: %s\n", error.what());
    }
}

void WeatherSystem::setTimeOfDay(float hours) noexcept
{
    m_timeOfDay = wrapHours(hours);
}

float WeatherSystem::nightFactor() const noexcept
{
    const float dayStart = wrapHours(m_time.timeOfDayStart);
    const float dayEnd = wrapHours(m_time.timeOfDayEnd);
    const float nightStart = wrapHours(m_time.timeOfNightStart);
    const float nightEnd = wrapHours(m_time.timeOfNightEnd);
    const float now = m_timeOfDay;
    // The clock runs day start, day end, night start, night end, back to day start.
    const float day = hoursBetween(dayStart, dayEnd);
    const float dusk = hoursBetween(dayEnd, nightStart);
    const float night = hoursBetween(nightStart, nightEnd);
    const float sinceDayStart = hoursBetween(dayStart, now);
    if (sinceDayStart <= day)
        return 0.0f;
    if (sinceDayStart <= day + dusk)
        return dusk > 0.0f ? (sinceDayStart - day) / dusk : 1.0f;
    if (sinceDayStart <= day + dusk + night)
        return 1.0f;
    const float dawn = 24.0f - (day + dusk + night);
    return dawn > 0.0f ? 1.0f - (sinceDayStart - day - dusk - night) / dawn : 0.0f;
}
