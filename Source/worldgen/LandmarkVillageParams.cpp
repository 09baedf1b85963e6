/*
 * Registers the village and name-syllable parameter types and the socket type enum with the
 * reflection system, and defines the destructors of the three classes. It holds no generation
 * logic.
 */
#include "worldgen/LandmarkVillageParams.h"

#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"

// Defaulted outside the classes, these destructors count as user-provided: the types are not
// trivially destructible, and code that destroys them links against the definitions here.
LandmarkVillageSocketParams::~LandmarkVillageSocketParams() = default;
LandmarkVillageParams::~LandmarkVillageParams() = default;
GenNameSyllableParams::~GenNameSyllableParams() = default;

// Values are listed one by one, so a new enumerator needs its own entry here. Last is registered
// like the others.
KJ_REGISTER_ENUM(LandmarkVillageSocketType, KJ_ENUM_VALUE(Tower), KJ_ENUM_VALUE(Wall), KJ_ENUM_VALUE(Gate),
                 KJ_ENUM_VALUE(LotRoad), KJ_ENUM_VALUE(LotStreet), KJ_ENUM_VALUE(People),
                 KJ_ENUM_VALUE(ClearSocketDependencies), KJ_ENUM_VALUE(Last));

// Registered without a parent class; a field added to the struct is not registered until it is
// listed here.
KJ_REGISTER_CLASS(LandmarkVillageSocketParams, kj::RTTINoParent,
                  KJ_FIELD(name),
                  KJ_FIELD(type),
                  KJ_FIELD(radius),
                  KJ_FIELD(offset),
                  KJ_FIELD(density));

KJ_REGISTER_CLASS(LandmarkVillageParams, kj::RTTINoParent,
                  KJ_FIELD(wallBoundsInset),
                  KJ_FIELD(wallRotationAngle),
                  KJ_FIELD(wallTowerCount),
                  KJ_FIELD(wallDisplaceIter),
                  KJ_FIELD(wallDisplaceStrength),
                  KJ_FIELD(wallDisplacePersistence),
                  KJ_FIELD(roadWidth),
                  KJ_FIELD(streetWidth),
                  KJ_FIELD(pathWidth),
                  KJ_FIELD(roadsideWidth),
                  KJ_FIELD(roadDisplaceIter),
                  KJ_FIELD(roadDisplaceStrength),
                  KJ_FIELD(roadDisplacePersistence),
                  KJ_FIELD(streetIterations),
                  KJ_FIELD(streetBranchChance),
                  KJ_FIELD(streetGrowIterations),
                  KJ_FIELD(streetGrowAmountMin),
                  KJ_FIELD(streetGrowAmountMax),
                  KJ_FIELD(streetDisplaceAmount),
                  KJ_FIELD(streetMinLength),
                  KJ_FIELD(pathMinLength),
                  KJ_FIELD(socketParams));

// The three syllable lists are registered in the order start, end, middle.
KJ_REGISTER_CLASS(GenNameSyllableParams, kj::RTTINoParent,
                  KJ_FIELD(name),
                  KJ_FIELD(startSyllables),
                  KJ_FIELD(endSyllables),
                  KJ_FIELD(middleSyllables));
