#include "worldgen/GenWorlds.h"

#include "engine/math/VectorReflection.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"

GenWorldContinent::ImportLandmark::~ImportLandmark() = default;
GenLayoutLandmarkParams::~GenLayoutLandmarkParams() = default;
GenLayoutParams::~GenLayoutParams() = default;

#define KJ_GEN_WORLD_TYPE(Class)                                                                                       \
    const kj::RTTITypeClass* Class::getType() const { return kj::typeOf<Class>(); }

KJ_GEN_WORLD_TYPE(GenWorldContinentSimple)
KJ_GEN_WORLD_TYPE(GenWorldContinent)
KJ_GEN_WORLD_TYPE(GenWorldFromLandmark)
KJ_GEN_WORLD_TYPE(GenWorldInterior)
KJ_GEN_WORLD_TYPE(GenWorldDungeon)

KJ_REGISTER_CLASS(GenWorldContinentSimple, GenWorld,
                  KJ_FIELD(name),
                  KJ_FIELD(descriptionShort),
                  KJ_FIELD(weatherName),
                  KJ_FIELD(dumpFinalResults));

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

KJ_REGISTER_CLASS(GenWorldDungeon, GenWorld,
                  KJ_FIELD(name),
                  KJ_FIELD(descriptionShort),
                  KJ_FIELD(biome),
                  KJ_FIELD(weatherName),
                  KJ_FIELD(params),
                  KJ_FIELD(spawners),
                  KJ_FIELD(dumpFinalResults));

KJ_REGISTER_CLASS(GenLayoutLandmarkParams, kj::RTTINoParent,
                  KJ_FIELD(filename),
                  KJ_FIELD(position),
                  KJ_FIELD(rotation));

KJ_REGISTER_CLASS(GenLayoutParams, kj::RTTINoParent,
                  KJ_FIELD(landmarks));
