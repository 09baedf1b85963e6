#pragma once
// What a world, an imported landmark, a named map area and a road type change about the game.
// The world settings file keeps each kind in a table of WorldParams by name:
//
//   worldModifiers = { "Interior-SnowPeakTower" : { name = "Snow Peak Tower" isWeaponAllowed = false } }
//
// Keys are case-sensitive. A missing key keeps the default given here.
#include "engine/core/Maybe.h"
#include "engine/core/ObjectPool.h"
#include "engine/core/String.h"
#include "engine/math/Vector.h"
#include "engine/reflection/Reflection.h"
#include "worldgen/BiomeParams.h"

#include <cstdint>

// The rules of one world, keyed by the file name of its WorldId (numbered instances share it).
class WorldModifier : public kj::ObjectPoolAllocated<WorldModifier, 256> {
public:
    WorldModifier() = default;
    WorldModifier(const WorldModifier&) = default;
    WorldModifier& operator=(const WorldModifier&) = default;
    virtual ~WorldModifier();

    kj::String name; // the world map's display name
    kj::String camera; // camera template of a new game, in place of the mod's
    kj::String echoPreset;
    kj::String reverbPreset;
    kj::Maybe<kj::Vector3<float>> gravity; // in place of WorldParams::gravity
    bool isDreamWorld = false;
    bool isPickUpCarryEnabled = true;
    bool isPlayerHudDisplayed = true;
    bool isDisplayMessageDisplayed = true;
    bool isInventoryMapQuestsAllowed = true;
    bool isWeaponAllowed = true;
    bool isTimeDisplayAllowed = true;
    bool hasMultipleInstances = false; // each exit portal leads to a numbered instance
    bool isSleepingAfterThisWorld = false;
    bool isOutsideWorldAmbiencePlayed = true;
    float shadowMaxRange = -1.0f; // 0 or more replaces the configured range; negative keeps it
    int32_t fixedCameraSlot = 0;
};
KJ_DECLARE_CLASS(WorldModifier);

// Overrides of an imported landmark's parameters, keyed by the landmark's file name.
class LandmarkModifier : public kj::ObjectPoolAllocated<LandmarkModifier, 256> {
public:
    LandmarkModifier() = default;
    LandmarkModifier(const LandmarkModifier&) = default;
    LandmarkModifier& operator=(const LandmarkModifier&) = default;
    virtual ~LandmarkModifier();

    kj::String name;
    kj::String description;
    LandscapeId landscapeId = LandscapeId::Unset;
    float insideClueRadius = 0.0f;
    bool isNameAllowedInLocationTag = false;
    bool isNameDisplayedInWorld = false;
    bool isNameDisplayedInSigns = false;
    bool isNamePrefixedWithThe = false;
};
KJ_DECLARE_CLASS(LandmarkModifier);

// A named area of the world map: its display name (an empty one empties the area's) and three
// optional flags copied into the area.
class AreaModifier : public kj::ObjectPoolAllocated<AreaModifier, 256> {
public:
    AreaModifier() = default;
    AreaModifier(const AreaModifier&) = default;
    AreaModifier& operator=(const AreaModifier&) = default;
    virtual ~AreaModifier();

    kj::String displayName;
    kj::Maybe<bool> isInventoryMapQuestsAllowed;
    kj::Maybe<bool> isPlayerHudDisplayed;
    kj::Maybe<bool> isHostile;
};
KJ_DECLARE_CLASS(AreaModifier);

// A road type: a width above 0 replaces the width of the roads generated of that type.
class RoadModifier : public kj::ObjectPoolAllocated<RoadModifier, 256> {
public:
    RoadModifier() = default;
    RoadModifier(const RoadModifier&) = default;
    RoadModifier& operator=(const RoadModifier&) = default;
    virtual ~RoadModifier();

    float width = 0.0f;
};
KJ_DECLARE_CLASS(RoadModifier);
