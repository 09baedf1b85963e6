/*
 * Ties the world generators and the landmark layout records to the reflection system and gives
 * each generator its seed. The registrations at the end list the fields a description can set, and
 * getType hands back the class of an object known only as a GenWorld. computeSeed chooses the text
 * the seed is made from, the world's identifier or the landmark file's name. listLandmarkFiles
 * answers from the generator's fields alone, without building the maps.
 */
#include "worldgen/GenWorlds.h"

#include "data/WorldId.h"
#include "engine/core/Exception.h"
#include "engine/math/VectorReflection.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"
#include "worldgen/MapObject.h"
#include "worldgen/WorldGenContext.h"

// The virtual destructors are defined here once, so that files including the header do not each
// produce them.
GenWorldContinent::ImportLandmark::~ImportLandmark() = default;
GenLayoutLandmarkParams::~GenLayoutLandmarkParams() = default;
GenLayoutParams::~GenLayoutParams() = default;

const kj::RTTITypeClass* GenWorldFromLandmark::getType() const
{
    return kj::typeOf<GenWorldFromLandmark>();
}

const kj::RTTITypeClass* GenWorldInterior::getType() const
{
    return kj::typeOf<GenWorldInterior>();
}

const kj::RTTITypeClass* GenWorldDungeon::getType() const
{
    return kj::typeOf<GenWorldDungeon>();
}

uint32_t GenWorldContinentSimple::computeSeed(const WorldId& worldId, uint32_t baseSeed) const
{
    return computeWorldSeed(worldId.identifier, baseSeed);
}

uint32_t GenWorldContinent::computeSeed(const WorldId& worldId, uint32_t baseSeed) const
{
    return computeWorldSeed(worldId.identifier, baseSeed);
}

// The world id is ignored: two worlds grown from the same landmark file with the same base seed
// hand computeWorldSeed the same inputs, whatever their identifiers.
uint32_t GenWorldFromLandmark::computeSeed(const WorldId&, uint32_t baseSeed) const
{
    return computeWorldSeed(landmarkFilename, baseSeed);
}

uint32_t GenWorldInterior::computeSeed(const WorldId& worldId, uint32_t baseSeed) const
{
    return computeWorldSeed(worldId.identifier, baseSeed);
}

uint32_t GenWorldDungeon::computeSeed(const WorldId& worldId, uint32_t baseSeed) const
{
    return computeWorldSeed(worldId.identifier, baseSeed);
}

// Has no list to give: both arrays are emptied, even of what the caller had in them, and the
// result is false, where the landmark world returns true.
bool GenWorldContinentSimple::listLandmarkFiles(kj::Array<kj::String>& mayPlace,
                                                kj::Array<kj::String>& mustPlace) const
{
    mayPlace.clear();
    mustPlace.clear();
    return false;
}

// Every file goes to mayPlace, and mustPlace stays empty. Once generateMaps has run,
// landmarkParamsArray also holds the entry made from landmarkFilename, so that name is listed
// twice.
bool GenWorldFromLandmark::listLandmarkFiles(kj::Array<kj::String>& mayPlace, kj::Array<kj::String>& mustPlace) const
{
    mayPlace.clear();
    mustPlace.clear();
    mayPlace.append(landmarkFilename);
    for (const GenLandmarkParams& params : landmarkParamsArray)
        mayPlace.append(params.filename);
    return true;
}

KJ_REGISTER_CLASS(GenWorldContinentSimple, GenWorld,
                  KJ_FIELD(name),
                  KJ_FIELD(descriptionShort),
                  KJ_FIELD(weatherName),
                  KJ_FIELD(dumpFinalResults));

// Registered under its qualified name because the class is nested. It has no reflected parent, as
// its base is only the pool allocator.
KJ_REGISTER_CLASS_NAMED(GenWorldContinent::ImportLandmark, "GenWorldContinent::ImportLandmark", kj::RTTINoParent,
                        KJ_FIELD(filename),
                        KJ_FIELD(roadType),
                        KJ_FIELD(attachedToRoadType),
                        KJ_FIELD(elevation),
                        KJ_FIELD(terrainAngleRange),
                        KJ_FIELD(isOnShore),
                        KJ_FIELD(isRoadConnected),
                        KJ_FIELD(isCompulsory));

KJ_REGISTER_CLASS(GenWorldContinent, GenWorld,
                  KJ_FIELD(terrain),
                  KJ_FIELD(importLandmarks),
                  KJ_FIELD(name),
                  KJ_FIELD(descriptionShort),
                  KJ_FIELD(weatherName),
                  KJ_FIELD(dumpNodeResults),
                  KJ_FIELD(dumpFinalResults));

KJ_REGISTER_CLASS(GenWorldFromLandmark, GenWorld,
                  KJ_FIELD(landmarkParamsArray),
                  KJ_FIELD(landmarkFilename),
                  KJ_FIELD(dumpNodeResults),
                  KJ_FIELD(dumpFinalResults));

KJ_REGISTER_CLASS(GenWorldInterior, GenWorld,
                  KJ_FIELD(name),
                  KJ_FIELD(descriptionShort),
                  KJ_FIELD(biome),
                  KJ_FIELD(weatherName),
                  KJ_FIELD(heightMap),
                  KJ_FIELD(biomeMap),
                  KJ_FIELD(roads),
                  KJ_FIELD(areas),
                  KJ_FIELD(spawners));

// The build extends the spawners field with the room contents, while ownSpawners and
// hasOwnSpawners are left out here because they are build state, not description.
KJ_REGISTER_CLASS(GenWorldDungeon, GenWorld,
                  KJ_FIELD(name),
                  KJ_FIELD(descriptionShort),
                  KJ_FIELD(biome),
                  KJ_FIELD(weatherName),
                  KJ_FIELD(params),
                  KJ_FIELD(spawners),
                  KJ_FIELD(dumpFinalResults));

// Needs a registration of its own as the element type of the landmarks field below.
KJ_REGISTER_CLASS(GenLayoutLandmarkParams, kj::RTTINoParent,
                  KJ_FIELD(filename),
                  KJ_FIELD(position),
                  KJ_FIELD(rotation));

KJ_REGISTER_CLASS(GenLayoutParams, kj::RTTINoParent,
                  KJ_FIELD(landmarks));
