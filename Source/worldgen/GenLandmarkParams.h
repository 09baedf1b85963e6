#pragma once
// The description of a landmark: a hand-made piece of world (a village, a dungeon, a world of
// its own) with its own height and biome images and spawners, placed by the landmark pass into
// generated terrain. Read from a landmark file below "Worlds/Landmarks/":
//
//   GenLandmarkParams { name = 'Oakford' sizeWU = (64, 64, 16) biomeMap = 'Oakford-Biome.png' }
//
// Copying shares the spawners (each copy holds one more reference) and moves the dungeon's
// commands.
#include "engine/core/Array.h"
#include "engine/core/Maybe.h"
#include "engine/core/ObjectPool.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"
#include "engine/math/Vector.h"
#include "engine/reflection/Reflection.h"
#include "worldgen/BiomeParams.h"
#include "worldgen/GenDungeonParams.h"
#include "worldgen/GenLandmarkTypes.h"
#include "worldgen/GenWorld.h"
#include "worldgen/LandmarkVillageParams.h"
#include "worldgen/WorldMapRecords.h"

#include <cstdint>

class BiomeTable;
namespace kj {
class FileSystem;
}

struct GenLandmarkParams : public kj::ObjectPoolAllocated<GenLandmarkParams, 256> {
    GenLandmarkParams() = default;
    GenLandmarkParams(const GenLandmarkParams&) = default;
    GenLandmarkParams& operator=(const GenLandmarkParams&) = default;
    virtual ~GenLandmarkParams();

    // Unless the footprint is already final: measures it from the biome image
    // "Mods/Trevinor/Worlds/Landmarks/<biomeMap>" read through the table's import colours, as the
    // square that holds every non-transparent cell around the image's centre. A missing image is
    // logged and changes nothing; other exceptions (a colour no biome has) pass on.
    void updatePlacementSize(const BiomeTable& biomes, kj::FileSystem& files);

    kj::String name;
    kj::String filename; // below "Worlds/Landmarks/"
    kj::Vector3<float> sizeWU{1.0f, 1.0f, 1.0f};
    kj::Vector2<int32_t> landmarkPlacementSizeT{1, 1}; // cells placement reserves
    bool isLandmarkPlacementSizeSet = false;
    kj::Maybe<kj::Vector2<float>> position; // cells from the map's centre
    kj::Maybe<RotationType> rotation{RotationType::Degrees0CCW};
    kj::Vector3<float> roadPosition{0.0f, 0.0f, 0.0f};
    GenLandmarkType type = GenLandmarkType::None;
    kj::String descriptionShort;
    kj::String heightMap;
    kj::String heightMapOpacity;
    kj::String biomeMap;
    kj::String weatherName;
    kj::Array<kj::SharedPtr<GenSpawner>> spawners;
    kj::Array<WorldMapArea> areas;
    kj::Array<WorldMapRoad> roads;
    kj::String roadType;
    kj::String roadBiome; // empty: "Road"
    kj::String attachedToRoadType;
    kj::Maybe<float> elevation; // above the water level
    kj::Vector2<float> terrainAngleRange{-1.0f, -1.0f}; // degrees; tested only when both >= 0
    float originOffset = 0.0f;
    float heightMapOpacitySizeMultiplier = 1.0f;
    float roadWidth = 1.0f;
    float insideClueRadius = 0.0f;
    LandscapeId landscapeId = LandscapeId::Unset;
    bool isOnShore = false;
    bool isLandmarkWorld = false;
    bool isRoadConnected = false;
    bool isNameDisplayedInWorld = false;
    bool isNameDisplayedInSigns = false;
    bool isNameAllowedInLocationTag = false;
    bool isNamePrefixedWithThe = false;
    bool isCompulsory = false;
    bool isBiomeOnly = false;
    kj::Maybe<LandmarkVillageParams> paramsVillage; // of a VillageBranch landmark
    kj::Maybe<GenDungeonParams> paramsBspDungeon;   // of a BspDungeon landmark
};
KJ_DECLARE_CLASS(GenLandmarkParams);
