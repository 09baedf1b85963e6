/*
 * Keeps one weather entity and rewrites its light, shadow, fog and post-process components each
 * update. The values come from two weather templates, the previous and the current one, blended by
 * how far the change has come (g), and from the time of day as a night factor (q) taken from the
 * sun's height. The templates are only read and the live entity receives the results, so blends do
 * not build up from frame to frame. Particle entities of the weather are spawned on a change,
 * follow the camera, and are removed once the weather has passed and their particles have died.
 */
#include "effects/WeatherSystem.h"

#include "data/components/EnvironmentComponents.h"
#include "data/components/ParticleComponents.h"
#include "data/components/TransformComponents.h"
#include "engine/core/Exception.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTemplate.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/io/Log.h"

#include <algorithm>
#include <cmath>

namespace {

float wrapHours(float hours) noexcept
{
    // std::fmod keeps the sign of its first argument, hence the second step: 25 gives 1 and -1
    // gives 23.
    const float wrapped = std::fmod(hours, 24.0f);
    return wrapped < 0.0f ? wrapped + 24.0f : wrapped;
}

// Hours from a to b going forward round the clock.
float hoursBetween(float a, float b) noexcept
{
    // From 22 to 4 is 6 hours. Equal times are 0 hours apart, not 24.
    return wrapHours(b - a);
}

constexpr float kDegrees = 3.14159265358979f / 180.0f;
// The light's direction while the night factor is above one half.
constexpr kj::Vector3<float> kNightLightDirection{0.0995037f, 0.0f, 0.9950372f};

float mix(float a, float b, float t) noexcept
{
    return a + (b - a) * t;
}

// Uses only compound operators, so it serves both the two- and three-part vectors below.
template <class V>
V mixVector(const V& a, const V& b, float t) noexcept
{
    V out = b;
    out -= a;
    out *= t;
    out += a;
    return out;
}

kj::Vector3<float> fraction(const kj::RGBA& c) noexcept
{
    // The alpha is dropped.
    return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f};
}

// Colours are carried as floats through several blends and rounded to bytes once at the end.
struct Rgba {
    float r, g, b, a;
};

Rgba fractions(const kj::RGBA& c) noexcept
{
    return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
}

Rgba mixRgba(const Rgba& x, const Rgba& y, float t) noexcept
{
    return {mix(x.r, y.r, t), mix(x.g, y.g, t), mix(x.b, y.b, t), mix(x.a, y.a, t)};
}

uint8_t toByte(float f) noexcept
{
    // Clamped first, because a value outside 0 to 255 would not fit the byte; then rounded to
    // nearest, so 0.5 gives 128.
    return uint8_t(std::lround(std::clamp(f, 0.0f, 1.0f) * 255.0f));
}

kj::RGBA toRgba(const Rgba& c) noexcept
{
    return {toByte(c.r), toByte(c.g), toByte(c.b), toByte(c.a)};
}

// The old and the new template's colours blended by g, as fractions.
Rgba blendColor(const kj::RGBA& old, const kj::RGBA& young, float g) noexcept
{
    return mixRgba(fractions(old), fractions(young), g);
}

// Day, twilight and night by the night factor q: the first half of q goes from day to twilight,
// the second from twilight to night.
template <class T, class Mix>
T byNight(const T& day, const T& twilight, const T& night, float q, Mix mixer) noexcept
{
    // At q = 0.25 the result is halfway from day to twilight, at 0.75 halfway from twilight to
    // night.
    if (q < 0.5f)
        return mixer(day, twilight, 2.0f * q);
    if (q > 0.5f)
        return mixer(twilight, night, 2.0f * (q - 0.5f));
    return twilight;
}

// Four colours by the night factor: day at 0, the day side of twilight at 1/3, its night side
// at 2/3 and night at 1, linear in between.
Rgba byNight4(const Rgba& day, const Rgba& daySide, const Rgba& nightSide, const Rgba& night, float q) noexcept
{
    // For q = 0.5, t is 1.5: halfway between the two twilight colours.
    const float t = std::clamp(q, 0.0f, 1.0f) * 3.0f;
    if (t <= 1.0f)
        return mixRgba(day, daySide, t);
    if (t <= 2.0f)
        return mixRgba(daySide, nightSide, t - 1.0f);
    return mixRgba(nightSide, night, t - 2.0f);
}

// Degrees into [-90, 270): the sun's path from below the rising horizon to below the setting one.
float skyAngle(float degrees) noexcept
{
    // Shifted by 90 before the wrap and back after it: 300 becomes 390, wraps to 30 and ends as
    // -60, while 180 stays 180.
    const float wrapped = std::fmod(degrees + 90.0f, 360.0f);
    return (wrapped < 0.0f ? wrapped + 360.0f : wrapped) - 90.0f;
}

// The remainder that keeps a drifting coordinate below limit.
float keepBelow(float value, float limit) noexcept
{
    // The sign is kept, so a coordinate drifting downward stays above -limit: with a limit of
    // 1024, -1030 becomes -6.
    return std::fmod(value, limit);
}

template <class T>
const T* prototypeOf(const kj::EntityTemplate& weather)
{
    // Null when the template has no such component. The cast relies on the entry under T's type id
    // holding a T; the pointer is borrowed from the template.
    const kj::EntityTemplate::ComponentEntry* entry = weather.findComponent(T::s_typeId);
    return entry ? static_cast<const T*>(entry->prototype.get()) : nullptr;
}

// The live component and both templates' prototypes, or null when one of the three is missing.
template <class T>
struct Blended {
    T* live;
    const T* old;
    const T* young;
    explicit operator bool() const noexcept { return live && old && young; }
};

template <class T>
Blended<T> blended(kj::Entity& entity, const kj::EntityTemplate& old, const kj::EntityTemplate& young)
{
    // Any of the three may be null; callers test the result as a bool before using it.
    return {entity.getComponent<T>(), prototypeOf<T>(old), prototypeOf<T>(young)};
}

// The sun's place in the sky: elevation verticalAngle above the horizon, compass horizontalAngle
// from +x toward +y; z is up.
kj::Vector3<float> sunPlace(float verticalAngle, float horizontalAngle) noexcept
{
    const float v = verticalAngle * kDegrees;
    const float h = horizontalAngle * kDegrees;
    // A unit vector: both angles at 0 give +x, and a vertical angle of 90 gives straight up.
    return {std::cos(v) * std::cos(h), std::cos(v) * std::sin(h), std::sin(v)};
}

// The component of the entity under id; null without either.
template <class T>
T* componentOf(int32_t id)
{
    kj::Entity* entity = kj::EntityDatabase::findEntity(id);
    return entity ? entity->getComponent<T>() : nullptr;
}

// The ids of the current weather's particle entities, then the old one's.
template <class F>
void forEachParticleId(const WeatherComponent& live, F f)
{
    // f must not add to or remove from the two lists while they are being walked.
    for (int32_t id : live.currentWeatherParticlesIds)
        f(id);
    for (int32_t id : live.oldWeatherParticlesIds)
        f(id);
}

} // namespace

WeatherSystem::WeatherSystem(const kj::EntityTemplateLibrary& templates, const char* weatherTemplate,
                             int32_t entityId, const TimeParams& time)
    : m_templates(templates), m_time(time), m_template(weatherTemplate), m_entityId(entityId)
{
    // Looked up before the database is touched, so an unknown name throws without leaving an
    // entity behind.
    kj::EntityTemplate* found = templates.getTemplate(weatherTemplate);
    if (!found)
        throw kj::Exception(kj::String::format("Weather template \"%s\" not found", weatherTemplate));
    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    found->instantiate(transaction, entityId);
    // Committed at once, so that update can find the entity under its id.
    transaction.commit();
}

WeatherSystem::~WeatherSystem()
{
    // Gone already when the database was cleared first (the world's teardown).
    try {
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        // The id lists live in the weather entity, so the particle entities are collected before
        // it is removed.
        if (const WeatherComponent* live = componentOf<WeatherComponent>(m_entityId)) {
            forEachParticleId(*live, [&](int32_t id) {
                if (kj::EntityDatabase::findEntity(id))
                    transaction.removeEntity(id);
            });
        }
        transaction.removeEntity(m_entityId);
        transaction.commit();
    } catch (const std::exception& error) {
        // An exception leaving a destructor would end the program, so the failure is only logged.
        print_message("WeatherSystem: removing the weather entity failed: %s\n", error.what());
    }
}

void WeatherSystem::setTimeOfDay(float hours) noexcept
{
    m_timeOfDay = wrapHours(hours);
}

// Works from the clock alone: 0 by day, 1 by night and linear through dusk and dawn. update does
// not use it; it takes its factor from the sun's angle.
float WeatherSystem::nightFactor() const noexcept
{
    const float dayStart = wrapHours(m_time.timeOfDayStart);
    const float dayEnd = wrapHours(m_time.timeOfDayEnd);
    const float nightStart = wrapHours(m_time.timeOfNightStart);
    const float nightEnd = wrapHours(m_time.timeOfNightEnd);
    const float now = m_timeOfDay;
    // The clock runs day start, day end, night start, night end, back to day start.
    const float day = hoursBetween(dayStart, dayEnd);
    // Spans are measured forward from one time to the next, so one that crosses midnight needs no
    // special case. This relies on the four times following each other round the clock.
    const float dusk = hoursBetween(dayEnd, nightStart);
    const float night = hoursBetween(nightStart, nightEnd);
    const float sinceDayStart = hoursBetween(dayStart, now);
    if (sinceDayStart <= day)
        return 0.0f;
    // With a day from 6 to 18 and a night from 20 to 4, the time 19 is 13 hours after day start,
    // so the factor is (13 - 12) / 2 = 0.5.
    if (sinceDayStart <= day + dusk)
        return dusk > 0.0f ? (sinceDayStart - day) / dusk : 1.0f;
    if (sinceDayStart <= day + dusk + night)
        return 1.0f;
    // Dawn is what remains of the 24 hours. In the same example it lasts 2 hours, and at 5
    // o'clock, 23 hours after day start, the factor is 1 - (23 - 22) / 2 = 0.5.
    const float dawn = 24.0f - (day + dusk + night);
    return dawn > 0.0f ? 1.0f - (sinceDayStart - day - dusk - night) / dawn : 0.0f;
}

float WeatherSystem::nightFactorAtSunAngle(float verticalAngle) noexcept
{
    // Both twilights (round 0 and round 180) lie whole inside the range.
    const float v = skyAngle(verticalAngle);
    // Night begins 5 degrees below either horizon and full day 5 degrees above it. On the rising
    // side -5 gives 1, 0 gives 0.5 and 5 gives 0; on the setting side 178 gives 0.3.
    if (v <= -5.0f || v >= 185.0f)
        return 1.0f;
    if (v < 5.0f)
        return 1.0f - (v + 5.0f) / 10.0f;
    if (v > 175.0f)
        return (v - 175.0f) / 10.0f;
    return 0.0f;
}

void WeatherSystem::setParticleIds(int32_t firstId, int32_t idCount) noexcept
{
    // The ids count down from firstId: 500 with a count of 3 covers 500, 499 and 498. The range
    // must not reach 0, which freeParticleId returns for no id.
    m_firstParticleId = firstId;
    m_particleIdCount = std::max(idCount, 0);
}

int32_t WeatherSystem::freeParticleId() const
{
    // Without the weather component the taken ids cannot be known, so none is offered.
    const WeatherComponent* live = componentOf<WeatherComponent>(m_entityId);
    if (!live)
        return 0;
    for (int32_t k = 0; k < m_particleIdCount; ++k) {
        const int32_t id = m_firstParticleId - k;
        // The lists hold the ids spawned but not committed yet.
        bool isTaken = kj::EntityDatabase::findEntity(id) != nullptr;
        forEachParticleId(*live, [&](int32_t taken) { isTaken = isTaken || taken == id; });
        if (!isTaken)
            return id;
    }
    return 0;
}

// Retires the particles by one stage: the old ones are removed, the current ones become the old
// with their emitters off, and the new weather's are spawned in their place.
void WeatherSystem::swapParticles(WeatherComponent& live, const kj::EntityTemplate& weather,
                                  const kj::EntityTemplateLibrary* templates)
{
    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    // The weather before last's have had a whole change to die out.
    for (int32_t id : live.oldWeatherParticlesIds)
        if (kj::EntityDatabase::findEntity(id))
            transaction.removeEntity(id);
    // Committed before new ids are chosen, so that freeParticleId can find the removed entities
    // gone and use their ids again.
    transaction.commit();
    // Must come before the current list is emptied, or the entities would drop out of both lists
    // and nothing here would remove them.
    live.oldWeatherParticlesIds = live.currentWeatherParticlesIds;
    live.currentWeatherParticlesIds.removeAll();
    for (int32_t id : live.oldWeatherParticlesIds)
        if (ParticleComponent* particle = componentOf<ParticleComponent>(id))
            particle->setEmittersActive(false);
    const WeatherComponent* young = prototypeOf<WeatherComponent>(weather);
    // Tested only now, so the former weather's particles are retired even when there is nothing to
    // spawn.
    if (!templates || !young)
        return;
    for (const kj::String& name : young->particleTemplates) {
        kj::EntityTemplate* found = templates->getTemplate(name.cStr());
        const int32_t id = found ? freeParticleId() : 0;
        // One name that fails is logged and skipped; the rest are still spawned.
        if (!found || id == 0) {
            print_message("Weather: the particles \"%s\" cannot be spawned\n", name.cStr());
            continue;
        }
        found->instantiate(transaction, id);
        // Recorded before the next turn of the loop: the entity is not committed yet, and this
        // list is how freeParticleId knows that the id is taken.
        live.currentWeatherParticlesIds.append(id);
    }
    transaction.commit();
}

void WeatherSystem::updateParticles(WeatherComponent& live, const WeatherFrameInputs& inputs)
{
    // The weather left's go once their last particle has died.
    bool isRemoving = false;
    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    // Backward, because removeAt shifts the entries behind the removed one.
    for (int32_t k = live.oldWeatherParticlesIds.count() - 1; k >= 0; --k) {
        const int32_t id = live.oldWeatherParticlesIds[k];
        const ParticleComponent* particle = componentOf<ParticleComponent>(id);
        // Without a particle component, or without an entity, there is nothing to wait for and the
        // id leaves the list at once.
        if (particle && particle->store.count > 0)
            continue;
        if (kj::EntityDatabase::findEntity(id)) {
            transaction.removeEntity(id);
            isRemoving = true;
        }
        live.oldWeatherParticlesIds.removeAt(k);
    }
    // No commit on the usual frame where nothing was removed.
    if (isRemoving)
        transaction.commit();
    // Comes after the clearing above, which needs neither camera nor templates.
    if (!inputs.hasCamera || !inputs.particleTemplates)
        return;
    // The emitters ride with the camera; the particles they emitted stay where they are.
    forEachParticleId(live, [&](int32_t id) {
        TransformComponent* transform = componentOf<TransformComponent>(id);
        if (!transform)
            return;
        // The entity's name serves as the name of its template, whose position is the offset from
        // the camera: with the camera at (10, 20, 5) and an offset of (0, 0, 8) the emitter sits
        // at (10, 20, 13).
        const kj::String& name = kj::EntityDatabase::findEntity(id)->m_name;
        const kj::EntityTemplate* found = inputs.particleTemplates->getTemplate(name.cStr());
        const auto* offset = found ? prototypeOf<TransformComponent>(*found) : nullptr;
        transform->position = inputs.cameraPosition;
        if (offset)
            transform->position += offset->position;
    });
}

// Tries the name asked for, then kDefaultWeather, then the weather given to the constructor. The
// result is null only when all three lookups fail.
const kj::EntityTemplate* WeatherSystem::findWeather(const kj::String& name) const
{
    if (const kj::EntityTemplate* found = m_templates.getTemplate(name.cStr()))
        return found;
    if (const kj::EntityTemplate* fallback = m_templates.getTemplate(kDefaultWeather))
        return fallback;
    // A weather file without "DefaultWeather": the weather this system was made with.
    return m_templates.getTemplate(m_template.cStr());
}

// One frame: settle a pending weather change, tend the particles, then work out g and q and write
// the components. A component takes part only when the live entity and both templates have it;
// otherwise it is left as it is.
void WeatherSystem::update(float dt, bool isForced, const WeatherFrameInputs& inputs)
{
    kj::Entity* entity = kj::EntityDatabase::findEntity(m_entityId);
    WeatherComponent* live = entity ? entity->getComponent<WeatherComponent>() : nullptr;
    if (!live)
        return;

    // A weather without a name changes to this system's weather.
    if (live->currentWeather.isEmpty()) {
        const kj::EntityTemplate* chosen = findWeather(m_template);
        if (!chosen)
            return;
        // Taken from the template found, which may be a fallback with another name than
        // m_template.
        const kj::String name = chosen->name;
        print_message("Weather changing to %s\n", name.cStr());
        if (const WeatherComponent* young = prototypeOf<WeatherComponent>(*chosen))
            live->smoothDuration = young->smoothDuration;
        if (!live->prevWeather.isEmpty()) {
            // What an unfinished blend had already covered becomes the time left: with a duration
            // of 10 and 3 seconds to go, 7 are set. With no blend running the whole 10 are set.
            live->smoothTime = isForced ? 0.0f : std::max(0.0f, live->smoothDuration - live->smoothTime);
            live->prevWeather = live->currentWeather;
        } else {
            // The first weather has nothing to blend from, so both names are the same and no time
            // is left.
            live->smoothTime = 0.0f;
            live->prevWeather = name;
        }
        live->currentWeather = name;
        swapParticles(*live, *chosen, inputs.particleTemplates);
    }
    // After the swap, so that newly spawned emitters are placed at the camera in the same frame.
    updateParticles(*live, inputs);
    // Looked up after the change above, which may have set both names.
    const kj::EntityTemplate* oldWeather = findWeather(live->prevWeather);
    const kj::EntityTemplate* newWeather = findWeather(live->currentWeather);
    if (!oldWeather || !newWeather)
        return;

    // Read before the time is advanced, so the step that ends a blend still counts as changing.
    const bool isChanging = live->smoothTime > 0.0f || isForced;
    if (isForced)
        live->smoothTime = 0.0f;
    live->smoothTime = std::max(0.0f, live->smoothTime - dt);
    float g = 1.0f;
    // With a duration of 10 and 4 seconds left, g is 0.6. The comparison also catches a duration
    // of 0, which would otherwise be a divisor.
    if (live->smoothTime > 0.0f)
        g = live->smoothDuration <= live->smoothTime ? 0.0f : 1.0f - live->smoothTime / live->smoothDuration;

    // The sun's height from the world's clock, or from the weather's own time when it is not
    // dynamic.
    const WeatherComponent* youngWeather = prototypeOf<WeatherComponent>(*newWeather);
    // A weather template without a WeatherComponent counts as dynamic and follows the world's
    // clock.
    const bool isDynamic = youngWeather ? youngWeather->isDynamicWeather : true;
    const float verticalAngle = skyAngle(m_time.sunAngle(isDynamic ? m_timeOfDay : live->timeOfDay));
    const float q = nightFactorAtSunAngle(verticalAngle);

    // Straight up unless the light block below replaces it; the fog reads it, so the light has to
    // be worked out first.
    kj::Vector3<float> sunDirection{0.0f, 0.0f, 1.0f};
    if (Blended<DirectionalLightComponent> light = blended<DirectionalLightComponent>(*entity, *oldWeather, *newWeather)) {
        DirectionalLightComponent& l = *light.live;
        const DirectionalLightComponent& o = *light.old;
        const DirectionalLightComponent& n = *light.young;
        // Outside a change the live value is left alone and not overwritten each frame.
        if (isChanging)
            l.staticLightDirection = n.staticLightDirection;
        l.verticalAngle = verticalAngle;
        l.horizontalAngle = mix(o.horizontalAngle, n.horizontalAngle, g);
        l.directionalLightSpecialMultiplier = mix(o.directionalLightSpecialMultiplier, n.directionalLightSpecialMultiplier, g);
        if (l.staticLightDirection) {
            l.ambientDirection = l.staticLightDirection.value();
        } else {
            l.ambientDirection = sunPlace(l.verticalAngle, l.horizontalAngle);
            // q passes one half as the sun crosses the horizon. There the light jumps to the fixed
            // night direction, while ambientDirection goes on following the sun.
            l.direction = q <= 0.5f ? l.ambientDirection : kNightLightDirection;
        }
        // 0 with the sun overhead, 1 with it on the horizon.
        l.invSunVertical = 1.0f - std::fabs(l.ambientDirection.z);

        // The two weathers are blended first for each part of the day, then the results by the
        // night factor.
        l.intensity = byNight(mix(o.directIntensityDay, n.directIntensityDay, g),
                              mix(o.directIntensityTwilight, n.directIntensityTwilight, g),
                              mix(o.directIntensityNight, n.directIntensityNight, g), q, mix);
        l.ambientIntensity = byNight(mix(o.ambientIntensityDay, n.ambientIntensityDay, g),
                                     mix(o.ambientIntensityTwilight, n.ambientIntensityTwilight, g),
                                     mix(o.ambientIntensityNight, n.ambientIntensityNight, g), q, mix);
        const Rgba direct = byNight4(blendColor(o.directColorDay, n.directColorDay, g),
                                     blendColor(o.directColorTwilightDaySide, n.directColorTwilightDaySide, g),
                                     blendColor(o.directColorTwilightNightSide, n.directColorTwilightNightSide, g),
                                     blendColor(o.directColorNight, n.directColorNight, g), q);
        l.color = toRgba(direct);
        // Taken from the fractions, before they are rounded to bytes.
        l.cloudColor = {direct.r, direct.g, direct.b};
        l.ambientColor = toRgba(byNight(blendColor(o.ambientColorDay, n.ambientColorDay, g),
                                        blendColor(o.ambientColorTwilight, n.ambientColorTwilight, g),
                                        blendColor(o.ambientColorNight, n.ambientColorNight, g), q, mixRgba));
        l.atmosphereLight = fraction(l.ambientColor);
        l.atmosphereLight *= l.ambientIntensity;
        sunDirection = l.direction;
    }

    if (Blended<CascadeShadowComponent> shadow = blended<CascadeShadowComponent>(*entity, *oldWeather, *newWeather)) {
        CascadeShadowComponent& c = *shadow.live;
        const CascadeShadowComponent& o = *shadow.old;
        const CascadeShadowComponent& n = *shadow.young;
        c.splitBias = inputs.isDialogueFocused ? mix(o.splitBiasDialogue, n.splitBiasDialogue, g)
                                               : mix(o.splitBias, n.splitBias, g);
        c.speed = mixVector(o.speed, n.speed, g);
        // The position is running state of the live component: it moves on from its last value and
        // is not blended from the templates.
        c.pos = {keepBelow(c.pos.x + dt * c.speed.x, 16384.0f), keepBelow(c.pos.y + dt * c.speed.y, 16384.0f)};
        // Textures are not mixed here: the old weather's scale and texture and the new one's are
        // both passed on, with g as the weight between them.
        c.scale = o.scale;
        c.scaleBlend = n.scale;
        c.cookieBlend = g;
        c.cookieIntensity = mix(o.cookieIntensity, n.cookieIntensity, g);
        c.cookieTexture = o.cookieTexture;
        c.cookieTextureBlend = n.cookieTexture;
    }

    if (Blended<FogComponent> fog = blended<FogComponent>(*entity, *oldWeather, *newWeather)) {
        FogComponent& f = *fog.live;
        const FogComponent& o = *fog.old;
        const FogComponent& n = *fog.young;
        f.nightAmount = q;
        f.dayAmount = 1.0f - q;
        // Half strength by day, rising to full at night.
        f.pointLightMultiplier = (q + 1.0f) * 0.5f;
        // The live fogColorDay holds the finished colour, night included, so the inputs have to
        // come from the templates and not from f.
        f.fogColorDay = mixVector(mixVector(o.fogColorDay, o.fogColorNight, q), mixVector(n.fogColorDay, n.fogColorNight, q), g);
        f.densityNoiseScale = mixVector(o.densityNoiseScale, n.densityNoiseScale, g);
        f.fogSpeedDamp = std::clamp(mix(o.fogSpeedDamp, n.fogSpeedDamp, g), 0.0f, 1.0f);
        f.fogSpeedMultiplier = mix(o.fogSpeedMultiplier, n.fogSpeedMultiplier, g);
        // The noise drifts with the wind of the weather's global force, damped per second.
        kj::Vector3<float> force;
        if (const ParticleGlobalForceComponent* wind = entity->getComponent<ParticleGlobalForceComponent>())
            force = wind->globalForce;
        // The power makes the damping independent of the frame rate: a damp of 0.25 keeps 0.5 over
        // half a second, and two such steps keep 0.25. It also relies on the clamp above.
        const float kept = std::pow(f.fogSpeedDamp, dt);
        // 60 * dt is 1 at 60 frames a second, so the wind's push is scaled to that rate. Without a
        // global force the speed only decays.
        f.fogSpeed = {f.fogSpeed.x * kept + 60.0f * dt * f.densityNoiseScale.x * force.x,
                      f.fogSpeed.y * kept + 60.0f * dt * f.densityNoiseScale.y * force.y,
                      f.fogSpeed.z * kept + 60.0f * dt * f.densityNoiseScale.z * force.z};
        const float drift = dt * f.fogSpeedMultiplier;
        f.densityNoiseOffset = {keepBelow(f.densityNoiseOffset.x - drift * f.fogSpeed.x, 1024.0f),
                                keepBelow(f.densityNoiseOffset.y - drift * f.fogSpeed.y, 1024.0f),
                                keepBelow(f.densityNoiseOffset.z - drift * f.fogSpeed.z, 1024.0f)};
        if (inputs.hasPlayer) {
            const float target = inputs.playerHeight - 64.0f;
            // An altitude of 0 means not set yet and takes the target directly. After that each
            // update closes a twentieth of the gap: from 100 toward 200 it goes to 105.
            f.playerAltitude = f.playerAltitude == 0.0f ? target : 0.95f * f.playerAltitude + 0.05f * target;
        }
        f.density = 0.5f * mix(o.density, n.density, g);
        f.heightDensity = mix(o.heightDensity, n.heightDensity, g);
        f.scatteringCoef = mix(o.scatteringCoef, n.scatteringCoef, g);
        f.aerosolWeight = std::clamp(mix(o.aerosolWeight, n.aerosolWeight, g), 0.0f, 1.0f);
        f.godrayWeight = mix(o.godrayWeight, n.godrayWeight, g);
        f.interiorSkyWeight = mix(o.interiorSkyWeight, n.interiorSkyWeight, g);
        // Flags cannot be blended, so they switch halfway through the change.
        const FogComponent& switched = g < 0.5f ? o : n;
        f.removeWaterPlane = switched.removeWaterPlane;
        f.interiorWeather = switched.interiorWeather;
        f.aerosolSizes = mixVector(o.aerosolSizes, n.aerosolSizes, g);
        f.atmosphereThicknessHorizon = mixVector(o.atmosphereThicknessHorizon, n.atmosphereThicknessHorizon, g);
        // Reads the horizon value just written. A level light direction gives that value, a
        // vertical one the blended atmosphereThickness.
        f.atmosphereThickness = mixVector(f.atmosphereThicknessHorizon,
                                          mixVector(o.atmosphereThickness, n.atmosphereThickness, g),
                                          std::fabs(sunDirection.z));
        f.skyBlendWeight = g;
        f.frontCloudSpeed = n.frontCloudSpeed;
        f.backCloudSpeed = n.backCloudSpeed;
        f.frontCloudSpeedBlend = o.frontCloudSpeed;
        f.backCloudSpeedBlend = o.backCloudSpeed;
        f.skyBackTexture = o.skyBackTexture;
        f.skyFrontTexture = o.skyFrontTexture;
        f.skyBackTextureBlend = n.skyBackTexture;
        f.skyFrontTextureBlend = n.skyFrontTexture;
    }

    if (Blended<PostProcessConfigComponent> post = blended<PostProcessConfigComponent>(*entity, *oldWeather, *newWeather)) {
        PostProcessConfigComponent& p = *post.live;
        const PostProcessConfigComponent& o = *post.old;
        const PostProcessConfigComponent& n = *post.young;
        // Each weather's exposure is first set for the time of day, then the two are blended.
        p.exposure = mix(mix(o.exposureDay, o.exposureNight, q), mix(n.exposureDay, n.exposureNight, q), g);
        p.bloomIntensity = mix(o.bloomIntensity, n.bloomIntensity, g);
        p.heatDistortIntensity = mix(o.heatDistortIntensity, n.heatDistortIntensity, g);
        p.heatDistortSize = mix(o.heatDistortSize, n.heatDistortSize, g);
        p.lensFlareIntensity = mix(o.lensFlareIntensity, n.lensFlareIntensity, g);
        p.tonemapBlackCutoff = mix(o.tonemapBlackCutoff, n.tonemapBlackCutoff, g);
        p.filmGrainMultiplierIntensity = mix(o.filmGrainMultiplierIntensity, n.filmGrainMultiplierIntensity, g);
        p.filmGrainAdditiveIntensity = mix(o.filmGrainAdditiveIntensity, n.filmGrainAdditiveIntensity, g);
        p.vignetteColorScale = mixVector(o.vignetteColorScale, n.vignetteColorScale, g);
        p.nightIntensity = 0.0f;
        // A texture handle switches halfway, like the fog's flags.
        p.vignetteTexture = g < 0.5f ? o.vignetteTexture : n.vignetteTexture;
        try {
            p.vignetteNightTexture = kj::nullTexture();
        } catch (const kj::Exception&) {
            // No null texture registered: the mask keeps its handle.
        }
    }

    if (const WeatherComponent* o = prototypeOf<WeatherComponent>(*oldWeather); o && youngWeather) {
        live->desertShaderStrength = mix(o->desertShaderStrength, youngWeather->desertShaderStrength, g);
        live->snowShaderStrength = mix(o->snowShaderStrength, youngWeather->snowShaderStrength, g);
        live->wetShaderStrength = mix(o->wetShaderStrength, youngWeather->wetShaderStrength, g);
        // The rain is not blended: it takes the new weather's strength from the first frame of the
        // change.
        live->rainShaderStrength = youngWeather->rainShaderStrength;
    }
}
