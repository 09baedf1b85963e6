#pragma once
// The settings that all worlds of a game share (WorldParams), with the minimap settings, the time
// of day of one world and the dream recipes. The world settings file fills them from its blocks
// of the same names; a missing key keeps the default given here.
//
//   WorldParams { seed = 1234 time = { 'Default' : { timeOfSunrise = 6 } } dreamRecipes = [...] }
#include "engine/core/Array.h"
#include "engine/core/Hash.h"
#include "engine/core/Maybe.h"
#include "engine/core/ObjectPool.h"
#include "engine/core/Set.h"
#include "engine/core/String.h"
#include "engine/math/Vector.h"
#include "engine/reflection/Reflection.h"
#include "world/WorldModifiers.h"
#include "worldgen/DisposableEntitySpawner.h"
#include "worldgen/GenBackground.h"

#include <cstdint>

// Minimap and fog-of-war settings.
class MinimapParams : public kj::ObjectPoolAllocated<MinimapParams, 256> {
public:
    MinimapParams() = default;
    MinimapParams(const MinimapParams&) = default;
    MinimapParams& operator=(const MinimapParams&) = default;
    virtual ~MinimapParams();

    int32_t resolution = 16; // re-centring steps of areaWidth / resolution tiles
    int32_t areaWidth = 160; // tiles covered, centred on the player
    kj::Vector2<float> position{10.0f, 10.0f};
    float rotation = 0.0f; // carried, no consumer
    float pitch = 0.0f;
    float scale = 1.0f;
    float scaleHeight = 4.0f;
    float scalePlayerMarker = 2.0f;
    float fogCellSize = 10.0f; // world units per fog-of-war cell
    float fogIntensityScale = 0.1f;
    float fogIntensityOffset = 0.05f;
    int32_t maxTrailCells = 24; // carried, no consumer
};
KJ_DECLARE_CLASS(MinimapParams);

// The time of day of one world, in hours on a 24-hour clock (values wrap at 24).
class TimeParams : public kj::ObjectPoolAllocated<TimeParams, 256> {
public:
    TimeParams() = default;
    TimeParams(const TimeParams&) = default;
    TimeParams& operator=(const TimeParams&) = default;
    virtual ~TimeParams();

    // The sun angle in degrees at a time of day: from the sunrise angle to the sunset angle over
    // the day, then on to the sunrise angle + 360 over the night, across midnight.
    float sunAngle(float timeOfDay) const noexcept;

    float timeOfDayStepMultiplier = 1.0f;
    kj::Maybe<float> startTimeOfDay;
    bool isStartTimeOfDayOnlyFirstTime = false;
    float durationOfDay = 100.0f;
    float timeOfNightEnd = 6.0f;
    float timeOfSunrise = 7.0f;
    float timeOfDayStart = 8.0f;
    float timeOfDayEnd = 20.0f;
    float timeOfSunset = 21.0f;
    float timeOfNightStart = 22.0f;
    float sunAngleAtTimeOfSunrise = 0.0f;
    float sunAngleAtTimeOfSunset = 180.0f;
};
KJ_DECLARE_CLASS(TimeParams);

// A dream: where it leads (world and entrance) or, without a world, the text sequence it plays,
// and what it takes: the player's most recently consumed items and set quest flags.
class DreamRecipe : public kj::ObjectPoolAllocated<DreamRecipe, 256> {
public:
    DreamRecipe() = default;
    DreamRecipe(const DreamRecipe&) = default;
    DreamRecipe& operator=(const DreamRecipe&) = default;
    virtual ~DreamRecipe();

    // True when every required flag is set and the required items, in any order, match the last
    // of the consumed items one for one. A name with "*" matches items that begin with the text
    // before its first "*".
    bool isMatched(const kj::Array<kj::String>& consumedItems, const kj::Set<kj::String>& questFlags) const;

    kj::String world;
    kj::String entrance;
    kj::String textSequence;
    kj::Array<kj::String> requiredItems;
    kj::Array<kj::String> requiredFlags;
};
KJ_DECLARE_CLASS(DreamRecipe);

// The first recipe, in order, that the player's consumed items and quest flags satisfy; null
// when none does.
const DreamRecipe* findDream(const kj::Array<DreamRecipe>& recipes, const kj::Array<kj::String>& consumedItems,
                             const kj::Set<kj::String>& questFlags);

// What all worlds of a game share.
class WorldParams : public kj::ObjectPoolAllocated<WorldParams, 256> {
public:
    WorldParams() = default;
    WorldParams(const WorldParams&) = default;
    WorldParams& operator=(const WorldParams&) = default;
    virtual ~WorldParams();

    // The base seed of a new game: seed when given, else the system clock in whole seconds
    // since 1970, truncated to 32 bits.
    int32_t baseSeed() const noexcept;

    // The background (or time of day) of a world: the entry named name; for an empty name the
    // world's own entry, else "Default". Never null: a missing entry throws kj::Exception
    // naming the kind and "<worldName>.txt".
    static GenBackground* findBackground(const kj::String& name, kj::Hash<kj::String, GenBackground>& table,
                                         const kj::String& worldName);
    static TimeParams* findTime(const kj::String& name, kj::Hash<kj::String, TimeParams>& table,
                                const kj::String& worldName);

    kj::Maybe<int32_t> seed;
    kj::Vector2<int32_t> regionSize{32, 32}; // tiles
    float tileScale = 1.0f; // world units per tile
    int32_t noiseTextureSize = 128;
    kj::String waterTextureName = "Water-01";
    kj::Vector3<float> gravity{0.0f, 0.0f, -9.81f};
    kj::Vector2<float> roadWorldHeightCostRange{0.0f, 0.0f};
    float roadHorizontalCostPerMeter = 1.0f;
    float roadVerticalCostPerMeter = 1.0f;
    float roadWaterCost = 0.0f;
    float roadLandmarkCost = 0.0f;
    float roadTurnCost = 0.0f;
    float mainRoadMaxInclinationAngle = 45.0f; // degrees
    float sideRoadMaxInclinationAngle = 45.0f;
    int32_t mainRoadMapDimensions = 100;
    int32_t sideRoadMapDimensions = 500;
    int32_t roadSubdivisionCount = 2;
    kj::Hash<kj::String, GenBackground> background; // by name
    kj::Hash<kj::String, TimeParams> time; // by world name, "Default" for the rest
    kj::Hash<kj::String, WorldModifier> worldModifiers;
    kj::Hash<kj::String, LandmarkModifier> landmarkModifiers;
    kj::Hash<kj::String, AreaModifier> areaModifiers;
    kj::Hash<kj::String, RoadModifier> roadModifiers;
    kj::Array<DreamRecipe> dreamRecipes; // tried in this order
    kj::Hash<kj::String, DisposableEntitySpawner> landmarkEntitySpawners;
    kj::Hash<kj::String, DisposableEntitySpawner> biomeEntitySpawners;
};
KJ_DECLARE_CLASS(WorldParams);
