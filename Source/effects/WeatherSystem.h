#pragma once
// WeatherSystem: the weather of the installed world. It spawns the live weather entity from its
// weather template when it is made and removes it when it goes, and it keeps the clock of the
// world's day: the sun angle and the night factor (0 by day, 1 by night) follow the time of day.
// Every frame update writes the live entity's light, shadow, fog, post-processing and weather
// fields as a blend of the weather being left (prevWeather) and the current one, and keeps the
// weather's particle effects (the rain) about the camera.
//
//   WeatherSystem weather(*templates, "ClearDusk", weatherEntityId, worldParams.time);
//   weather.setTimeOfDay(worldMap.timeOfDay);
//   weather.update(dt, false, {hasPlayer, playerHeight, isDialogueFocused});
//   float night = weather.nightFactor();
#include "engine/core/Array.h"
#include "engine/core/String.h"
#include "engine/math/Vector.h"
#include "world/WorldParams.h"

#include <cstdint>

namespace kj {
class EntityTemplate;
class EntityTemplateLibrary;
}
class WeatherComponent;

// What the frame knows besides the time: the player's height drives the fog's altitude, a
// focused dialogue entity switches the shadow split bias; the weather's particle effects are
// made from the templates of the library (none without it) and carried by the camera.
struct WeatherFrameInputs {
    bool hasPlayer = false;
    float playerHeight = 0.0f;
    bool isDialogueFocused = false;
    const kj::EntityTemplateLibrary* particleTemplates = nullptr;
    bool hasCamera = false;
    kj::Vector3<float> cameraPosition;
};

class WeatherSystem {
public:
    // The template used for a weather name the library does not hold.
    static constexpr const char* kDefaultWeather = "DefaultWeather";

    // Instantiates the template under entityId on the entity database's current transaction
    // and commits it. Throws kj::Exception, spawning nothing, when the library has no such
    // template.
    WeatherSystem(const kj::EntityTemplateLibrary& templates, const char* weatherTemplate, int32_t entityId,
                  const TimeParams& time);
    // Removes the weather entity and the weather's particle entities (committed at once).
    ~WeatherSystem();

    // The ids of the weather's particle entities (its template's particleTemplates, the rain):
    // from firstId downward, at most idCount of them alive at once; none before this is set.
    void setParticleIds(int32_t firstId, int32_t idCount) noexcept;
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
    // The night amount of the live weather from the sun's vertical angle (degrees, taken into
    // [-90, 270)): 1 at -5 and below and at 185 and above, 0 from 5 to 175, linear in between.
    static float nightFactorAtSunAngle(float verticalAngle) noexcept;

    // Writes the live weather entity for a frame of dt seconds. A live weather without a name
    // (a new entity, or one emptied to choose again) changes to this system's weather: the
    // particle entities of the weather left stop emitting (currentWeatherParticlesIds become
    // oldWeatherParticlesIds) and the new weather's are spawned. Every frame the particle
    // entities are kept at the camera plus their template's position, and an old one goes once
    // its last particle has died. With isForced the change in progress ends at once. Nothing
    // happens while the entity is gone.
    void update(float dt, bool isForced, const WeatherFrameInputs& inputs = {});

    // The day's clock in seconds of play: timeOfDay x durationOfDay / 24.
    float dayTimeBase() const noexcept { return m_timeOfDay * m_time.durationOfDay / 24.0f; }

    int32_t weatherEntityId() const noexcept { return m_entityId; }
    const kj::String& weatherTemplate() const noexcept { return m_template; }

private:
    const kj::EntityTemplate* findWeather(const kj::String& name) const;
    void swapParticles(WeatherComponent& live, const kj::EntityTemplate& weather,
                       const kj::EntityTemplateLibrary* templates);
    void updateParticles(WeatherComponent& live, const WeatherFrameInputs& inputs);
    int32_t freeParticleId() const;

    const kj::EntityTemplateLibrary& m_templates;
    TimeParams m_time;
    kj::String m_template;
    int32_t m_entityId;
    float m_timeOfDay = 0.0f;
    int32_t m_firstParticleId = 0;
    int32_t m_particleIdCount = 0;
};
