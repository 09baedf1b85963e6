#pragma once
// The layout parameters of a village landmark (its wall ring, roads, streets and paths, lengths
// in grid cells and angles in degrees) and its socket requests, processed in list order; and the
// name syllable sets that travel with the generator's records.
#include "engine/core/Array.h"
#include "engine/core/ObjectPool.h"
#include "engine/core/String.h"
#include "engine/reflection/Reflection.h"

#include <cstdint>

enum class LandmarkVillageSocketType : int32_t {
    Tower,
    Wall,
    Gate,
    LotRoad,
    LotStreet,
    People,
    ClearSocketDependencies, // places nothing: later requests need no longer keep clear of earlier lists
    Last,
};
KJ_DECLARE_ENUM(LandmarkVillageSocketType);

// One request for a named list of sockets of one kind; requests of one name add to one list.
class LandmarkVillageSocketParams : public kj::ObjectPoolAllocated<LandmarkVillageSocketParams, 256> {
public:
    virtual ~LandmarkVillageSocketParams();

    kj::String name = "DEFAULT";
    LandmarkVillageSocketType type = LandmarkVillageSocketType::Tower;
    float radius = 1.0f; // each socket's radius; also wall spacing and lot offset
    float offset = 0.0f; // along the socket's normal
    int32_t density = 1; // candidates per segment, for the lot types
};
KJ_DECLARE_CLASS(LandmarkVillageSocketParams);

class LandmarkVillageParams : public kj::ObjectPoolAllocated<LandmarkVillageParams, 256> {
public:
    virtual ~LandmarkVillageParams();

    float wallBoundsInset = 0.05f; // fraction of the area's width
    float wallRotationAngle = 0.0f;
    int32_t wallTowerCount = 8;
    int32_t wallDisplaceIter = 1;
    float wallDisplaceStrength = 0.25f;
    float wallDisplacePersistence = 0.5f;
    float roadWidth = 6.0f;
    float streetWidth = 4.0f;
    float pathWidth = 3.0f;
    float roadsideWidth = 3.0f;
    int32_t roadDisplaceIter = 2;
    float roadDisplaceStrength = 0.125f;
    float roadDisplacePersistence = 0.75f;
    int32_t streetIterations = 4;
    int32_t streetBranchChance = 100; // percent
    int32_t streetGrowIterations = 4;
    float streetGrowAmountMin = 20.0f;
    float streetGrowAmountMax = 40.0f;
    float streetDisplaceAmount = 10.0f;
    float streetMinLength = 20.0f;
    float pathMinLength = 4.8f;
    kj::Array<LandmarkVillageSocketParams> socketParams;
};
KJ_DECLARE_CLASS(LandmarkVillageParams);

// Read with the generator's files; nothing builds names from it yet.
class GenNameSyllableParams : public kj::ObjectPoolAllocated<GenNameSyllableParams, 256> {
public:
    virtual ~GenNameSyllableParams();

    kj::String name;
    kj::Array<kj::String> startSyllables;
    kj::Array<kj::String> endSyllables;
    kj::Array<kj::Array<kj::String>> middleSyllables;
};
KJ_DECLARE_CLASS(GenNameSyllableParams);
