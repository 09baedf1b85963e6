#pragma once
// The records a world map keeps of its landmarks, roads and areas, as landmark files and world
// generators write them and as saves keep them:
//
//   roads = [ { name = 'Mill Road' width = 3 points = [ { position = (10, 20, 0) } ] } ]
//   areas = [ { name = 'Square' displayName = 'Market Square' points = [(0, 0) (8, 0) (8, 8)] } ]
//
// Copies copy every member, the runtime ones included (a landmark copy points at the same
// parameters). Landmarks, roads and areas are made zero-filled, so a member without a default
// starts at zero.
#include "engine/core/Array.h"
#include "engine/core/Hash.h"
#include "engine/core/Maybe.h"
#include "engine/core/ObjectPool.h"
#include "engine/core/String.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector.h"
#include "engine/reflection/Reflection.h"
#include "worldgen/GenLandmarkTypes.h"

#include <cstdint>

struct GenLandmarkParams;
class WorldParams;

// A point of another road that meets a road at one of its points.
class WorldMapRoadConnection : public kj::ObjectPoolAllocated<WorldMapRoadConnection, 256> {
public:
    virtual ~WorldMapRoadConnection();

    int32_t roadIndex = 0;  // into the world map's roads
    int32_t pointIndex = 0; // into that road's points
};
KJ_DECLARE_CLASS(WorldMapRoadConnection);

struct WorldMapRoadPoint {
    kj::Vector3<float> position{0.0f, 0.0f, 0.0f}; // world units
    kj::Array<WorldMapRoadConnection> connections;
};
KJ_DECLARE_CLASS(WorldMapRoadPoint);

struct WorldMapRoad {
    KJ_ZERO_FILLED

    kj::String name; // the key of its road modifier
    kj::String biome;
    kj::String startLandmark; // landmark ids at the first and the last point
    kj::String endLandmark;
    kj::String startPortal; // portals at the first and the last point
    kj::String endPortal;
    bool isGenerated = true; // false on a hand-made road
    bool hasLandmarkAtBothEnds = true;
    float width = 1.0f; // world units
    int32_t depth = 0;  // branch depth; 0 between two landmarks
    kj::Array<WorldMapRoadPoint> points; // start to end
};
KJ_DECLARE_CLASS(WorldMapRoad);

struct WorldMapArea {
    KJ_ZERO_FILLED

    kj::String name;
    kj::String displayName;
    kj::Array<kj::Vector2<float>> points; // outline, world units
    float minZ = 0.0f; // the height band, world units
    float maxZ = 0.0f;
    // Not reflected: where set, these override the world's settings inside the area.
    kj::Maybe<bool> isInventoryMapQuestsAllowed;
    kj::Maybe<bool> isPlayerHudDisplayed;
    kj::Maybe<bool> isHostile;
};
KJ_DECLARE_CLASS(WorldMapArea);

// A placement point of villages and dungeons.
struct SocketPoint {
    kj::Vector2<float> position{0.0f, 0.0f};
    kj::Vector2<float> normal{0.0f, 0.0f}; // unit facing direction
    float value = 0.0f; // a village socket's radius; the dungeon commands' own meaning
};

// A point of a village's layout, as the village builder leaves it.
struct VillagePoint {
    kj::Vector2<float> position{0.0f, 0.0f};
    kj::Vector2<float> direction{0.0f, 0.0f};
};

// One placed landmark.
struct WorldMapLandmark {
    KJ_ZERO_FILLED

    // Not reflected: the landmark's parameters and the world parameters (for the tile scale).
    const GenLandmarkParams* params = nullptr;
    const WorldParams* worldParams = nullptr;
    kj::String landmarkId; // from the landmark's file name and its tile position
    kj::Rect2f areaWU{0.0f, 0.0f, 0.0f, 0.0f}; // footprint, world units
    kj::Maybe<float> baseObjectZ;
    float heightMapOpacitySizeMultiplier = 1.0f;
    RotationType rotation = RotationType::Degrees0CCW;
    // Not reflected: the village builder's output and placement sockets by socket name (cells
    // from the area's centre), and the village's road segments to paint: pairs of points (cells
    // from the centre), the first of each pair holding the width in w.
    kj::Array<VillagePoint> villagePoints;
    kj::Hash<kj::String, kj::Array<SocketPoint>> villageSockets;
    kj::Array<kj::Vector4<float>> roadStampPoints;
    kj::Array<int32_t> spawnedEntities;

    // areaWU in grid cells: the position rounded down, the extent up, each on its own. The
    // landmark must be linked (its world parameters give the tile scale). Defined with the world
    // parameters, in the world layer.
    kj::Rect2i areaInCells() const;
};
KJ_DECLARE_CLASS(WorldMapLandmark);
