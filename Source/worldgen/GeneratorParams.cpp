/*
 * Copies a world's configuration and registers its fields for reflection. Both ways of copying end
 * in the assignment operator, which is written out field by field because the generator changes
 * hands while the rest is copied.
 */
#include "worldgen/GeneratorParams.h"

#include "engine/math/VectorReflection.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"

GeneratorParams::GeneratorParams(const GeneratorParams& other)
{
    *this = other;
}

// Writes to the source through the const_cast, so each source can give its generator once: after a
// = b and then c = b, a holds it and c has none.
GeneratorParams& GeneratorParams::operator=(const GeneratorParams& other)
{
    if (this == &other)
        return *this;
    worldSize = other.worldSize;
    // The generator moves; the destination's own is deleted first.
    worldGen.reset(const_cast<GeneratorParams&>(other).worldGen.detach());
    simulationDistanceMultiplier = other.simulationDistanceMultiplier;
    waterLevel = other.waterLevel;
    hasMultipleInstancesOfWorld = other.hasMultipleInstancesOfWorld;
    isPlayerHudDisplayed = other.isPlayerHudDisplayed;
    isInventoryMapQuestsAllowed = other.isInventoryMapQuestsAllowed;
    startPlayerEntity = other.startPlayerEntity;
    startPlayerEntrance = other.startPlayerEntrance;
    defaultBiome = other.defaultBiome;
    forests = other.forests;
    roadSpawners = other.roadSpawners;
    objectNameMapping = other.objectNameMapping;
    backgroundType = other.backgroundType;
    background = other.background;
    return *this;
}

GeneratorParams::~GeneratorParams() = default;

// A new field needs a line in operator= as well as one here; background is copied there but not
// registered.
KJ_REGISTER_CLASS(GeneratorParams, kj::RTTINoParent,
                  KJ_FIELD(worldSize),
                  KJ_FIELD(worldGen),
                  KJ_FIELD(simulationDistanceMultiplier),
                  KJ_FIELD(waterLevel),
                  KJ_FIELD(hasMultipleInstancesOfWorld),
                  KJ_FIELD(isPlayerHudDisplayed),
                  KJ_FIELD(isInventoryMapQuestsAllowed),
                  KJ_FIELD(startPlayerEntity),
                  KJ_FIELD(startPlayerEntrance),
                  KJ_FIELD(defaultBiome),
                  KJ_FIELD(forests),
                  KJ_FIELD(roadSpawners),
                  KJ_FIELD(objectNameMapping),
                  KJ_FIELD(backgroundType));
