#pragma once
// WeatherSystem: the weather of the installed world. It spawns the live weather entity from its
// weather template when it is made and removes it when it goes, and it keeps the clock of the
// world's day: the sun angle and the night factor (0 by day, 1 by night) follow the time of day.
//
//   WeatherSystem weather(*templates, "ClearDusk", weatherEntityId, worldParams.time);
//   weather.setTimeOfDay(worldMap.timeOfDay);
//   float night = weather.nightFactor();
#include "engine/core/String.h"
#include "world/WorldParams.h"

#include <cstdint>

namespace kj {
class EntityTemplateLibrary;
}

class WeatherSystem {
public:
    // Instantiates the template under entityId on the entity database's current transaction
    // and commits it. Throws kj::Exception, spawning nothing, when the library has no such
    // template.
    WeatherSystem(const kj::EntityTemplateLibrary& templates, const char* weatherTemplate, int32_t entityId,
                  const TimeParams& time);
    // Removes the weather entity (committed at once).
    ~WeatherSystem();
    WeatherSystem(const WeatherSystem&) = delete;
    WeatherSystem& operator=(const WeatherSystem&) = delete;

    const TimeParams& timeParams() const noexcept { return m_time; }
    // Hours; kept wrapped into [0, 24).
    void setTimeOfDay(float hours) noexcept;
    float timeOfDay() const noexcept { return m_timeOfDay; }

    // Degrees: from the sunrise angle to the sunset angle by day, on to the sunrise angle + 360
    // by night.
    float sunAngle() const noexcept { return m_time.sunAngle(m_timeOfDay); }
    // 0 from the start to the end of the day, 1 from the start to the end of the night, linear
    // in between (dusk and dawn).
    float nightFactor() const noexcept;
    // The day's clock in seconds of play: timeOfDay x durationOfDay / 24.
    float dayTimeBase() const noexcept { return m_timeOfDay * m_time.durationOfDay / 24.0f; }

    int32_t weatherEntityId() const noexcept { return m_entityId; }
    const kj::String& weatherTemplate() const noexcept { return m_template; }

private:
    TimeParams m_time;
    kj::String m_template;
    int32_t m_entityId;
    float m_timeOfDay = 0.0f;
};
