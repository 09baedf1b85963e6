#pragma once
// The world generators, one class per kind of world, each named in a world's description by its
// class name and block:
//
//   worldGen = GenWorldContinent { name = 'Trevinor' terrain = { nodes = [ ... ] }
//                                  importLandmarks = [ { filename = 'Landmark-Oakford.txt' } ] }
//
// and the layout files of the landmark folder, which pin landmarks to places. Generators are made
// zero-filled, so a member without a default starts at zero. Copies copy member by member,
// sharing spawners and moving owned objects (a continent's terrain nodes, a dungeon's commands).
#include "engine/core/Array.h"
#include "engine/core/Maybe.h"
#include "engine/core/ObjectPool.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"
#include "engine/math/Vector.h"
#include "engine/reflection/Reflection.h"
#include "worldgen/GenDungeonParams.h"
#include "worldgen/GenLandmarkParams.h"
#include "worldgen/GenNodeTypes.h"
#include "worldgen/GenWorld.h"
#include "worldgen/WorldMapRecords.h"

#include <cstdint>

// The four operations every generator has (GenWorld). The name-hash seed is the world's
// identifier's; a landmark world's is its landmark file's.
#define KJ_GEN_WORLD_OPERATIONS                                                                                        \
public:                                                                                                                \
    uint32_t computeSeed(const WorldId& worldId, uint32_t baseSeed) const override;                                   \
    bool generateMaps(WorldGenContext& context, const kj::String& savePath, WorldMap& worldMap, bool tryCache,         \
                      bool allowGenerate, bool keepFogOfWar) override;                                                 \
    kj::Array<kj::AutoPtr<MapObjectBase>>& populate(kj::Array<kj::AutoPtr<MapObjectBase>>& objects,                   \
                                                    WorldGenContext& context, const Terrain& terrain,                 \
                                                    EntityFactory& factory) override;                                  \
    const kj::RTTITypeClass* getType() const override;

// The prebuilt continent.
class GenWorldContinentSimple : public GenWorld {
    KJ_ZERO_FILLED
    KJ_GEN_WORLD_OPERATIONS
    bool listLandmarkFiles(kj::Array<kj::String>& mayPlace, kj::Array<kj::String>& mustPlace) const override;

    kj::String name; // the world map's display name
    kj::String descriptionShort;
    kj::String weatherName;
    bool dumpFinalResults = false;
    // Not reflected: collects the world's decoration spawners.
    GenLandmarkParams decorations;
};

// The generated continent.
class GenWorldContinent : public GenWorld {
    KJ_ZERO_FILLED
    // A landmark file imported into the continent, and what replaces the landmark's own values.
    // A file name holding "Layout" names a layout file instead.
    class ImportLandmark : public kj::ObjectPoolAllocated<ImportLandmark, 256> {
    public:
        virtual ~ImportLandmark();

        kj::String filename; // below "Worlds/Landmarks/"; the key of its landmark modifier
        kj::String roadType;
        kj::String attachedToRoadType;
        kj::Maybe<float> elevation; // unset clears the landmark's
        kj::Vector2<float> terrainAngleRange{-1.0f, -1.0f};
        bool isOnShore = false;
        bool isRoadConnected = false;
        bool isCompulsory = false;
    };

    KJ_GEN_WORLD_OPERATIONS
    // The imports that are no layout; the compulsory ones must be placed.
    bool listLandmarkFiles(kj::Array<kj::String>& mayPlace, kj::Array<kj::String>& mustPlace) const override;

    GenTerrainParams terrain;
    kj::Array<ImportLandmark> importLandmarks;
    kj::String name;
    kj::String descriptionShort;
    kj::String weatherName;
    bool dumpNodeResults = false;
    bool dumpFinalResults = false;
    // Not reflected: the wilderness decoration spawners, and the OpenMP team size of the node
    // graph (0: generationThreadCount()).
    GenLandmarkParams decorations;
    int32_t threadCount = 0;
};

// A world grown around one landmark.
class GenWorldFromLandmark : public GenWorld {
    KJ_ZERO_FILLED
    KJ_GEN_WORLD_OPERATIONS
    bool listLandmarkFiles(kj::Array<kj::String>& mayPlace, kj::Array<kj::String>& mustPlace) const override;

    kj::Array<GenLandmarkParams> landmarkParamsArray;
    kj::String landmarkFilename;
    bool dumpNodeResults = false;
    bool dumpFinalResults = false;
    // Not reflected: how many of landmarkParamsArray the description lists, kept from the first
    // build of the maps (-1 before it); the landmark of landmarkFilename follows them.
    int32_t ownLandmarkCount = -1;
};

class GenWorldInterior : public GenWorld {
    KJ_ZERO_FILLED
    KJ_GEN_WORLD_OPERATIONS

    kj::String name;
    kj::String descriptionShort;
    kj::String biome; // fills the biome grid when biomeMap is empty
    kj::String weatherName;
    kj::String heightMap; // raw 32-bit floats below "Worlds/Interiors/"
    kj::String biomeMap;  // image below "Worlds/Interiors/"
    kj::Array<WorldMapRoad> roads;
    kj::Array<WorldMapArea> areas;
    kj::Array<kj::SharedPtr<GenSpawner>> spawners;
};

class GenWorldDungeon : public GenWorld {
    KJ_ZERO_FILLED
    KJ_GEN_WORLD_OPERATIONS

    kj::String name;
    kj::String descriptionShort;
    kj::String biome;
    kj::String weatherName;
    GenDungeonParams params;
    // The description's spawners, then (once the maps are built) the room contents and sockets.
    kj::Array<kj::SharedPtr<GenSpawner>> spawners;
    bool dumpFinalResults = false;
    // Not reflected: the description's own spawners, kept from the first build of the maps.
    kj::Array<kj::SharedPtr<GenSpawner>> ownSpawners;
    bool hasOwnSpawners = false;
};

// One landmark a layout file pins.
class GenLayoutLandmarkParams : public kj::ObjectPoolAllocated<GenLayoutLandmarkParams, 256> {
public:
    virtual ~GenLayoutLandmarkParams();

    kj::String filename;
    kj::Vector2<float> position{0.0f, 0.0f}; // stored as the landmark's position
    int32_t rotation = 0; // stored as the landmark's rotation, a RotationType
};

class GenLayoutParams : public kj::ObjectPoolAllocated<GenLayoutParams, 256> {
public:
    virtual ~GenLayoutParams();

    kj::Array<GenLayoutLandmarkParams> landmarks;
};

KJ_DECLARE_CLASS(GenWorldContinentSimple);
KJ_DECLARE_CLASS(GenWorldContinent::ImportLandmark);
KJ_DECLARE_CLASS(GenWorldContinent);
KJ_DECLARE_CLASS(GenWorldFromLandmark);
KJ_DECLARE_CLASS(GenWorldInterior);
KJ_DECLARE_CLASS(GenWorldDungeon);
KJ_DECLARE_CLASS(GenLayoutLandmarkParams);
KJ_DECLARE_CLASS(GenLayoutParams);
