#pragma once
// One dungeon: rectangular rooms joined by straight corridors, grown on a coarse layout grid from
// door candidates on the walls of what is already placed (despite the name, nothing partitions
// space). A dungeon is made in three steps, each once and in this order:
//
//   BspDungeonGenerator dungeon;
//   dungeon.params = params;
//   dungeon.generate(seed, gridSize);                    // rooms, corridors and pools
//   dungeon.rasterizeRooms(biomes, heights, biomeIds);   // rock, floors, pools, room biomes
//   dungeon.populateRooms(spawners, seed, worldSize, cellSize, contentFolder, files);
//
// Every draw comes from generators seeded with the seed, so the seed, the parameters and the grid
// size decide the whole dungeon.
#include "engine/core/Array.h"
#include "engine/core/AutoPtr.h"
#include "engine/core/Hash.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"
#include "engine/math/Random.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector.h"
#include "worldgen/GenDungeonParams.h"
#include "worldgen/WorldMapRecords.h"

#include <cstdint>

namespace kj {
class FileSystem;
} // namespace kj
class BiomeTable;
class FloatGrid;
class GenSpawner;
class Grid16;

class BspDungeonGenerator {
public:
    struct DoorCandidate {
        kj::Vector2<int32_t> position;
        kj::Vector2<int32_t> direction; // away from the wall
        int32_t roomIndex = -1;         // on a room wall, or -1
        int32_t corridorIndex = -1;     // at a corridor end, or -1
    };

    BspDungeonGenerator();
    BspDungeonGenerator(const BspDungeonGenerator&) = delete;
    BspDungeonGenerator& operator=(const BspDungeonGenerator&) = delete;

    // Lays the dungeon out for output grids of gridSize; 0 on success. Throws kj::Exception
    // "Invalid dungeon form!" for a form that is neither Cluster nor Tunnel, and for parameters
    // whose draws have no range (no room asked for, sizes or lengths whose maximum is below their
    // minimum, a first room wider than the central half of the layout grid).
    int32_t generate(uint32_t seed, const kj::Vector2<int32_t>& gridSize);

    // Rock (1) everywhere, room and corridor floors, sunken pools; each room's biome over the room
    // and one cell around it. Throws "Room description has invalid biome name '%s'!\n".
    void rasterizeRooms(const BiomeTable& biomes, FloatGrid& heights, Grid16& biomeIds) const;

    // The room contents (one group per room with a content file, read from
    // "<contentFolder>/Worlds/Rooms/<file>"), then an object spawner per socket the dungeon commands
    // lay out. Resets the socket state first. cellSize is world units per output cell.
    kj::Array<kj::SharedPtr<GenSpawner>>& populateRooms(kj::Array<kj::SharedPtr<GenSpawner>>& out, uint32_t seed,
                                                        const kj::Vector3<float>& worldSize, float cellSize,
                                                        const char* contentFolder, kj::FileSystem& files);

    // Appends one candidate per side the mask allows (0 all four; 1 high x and low x; 2 low y and
    // high y) whose chance roll passes, at a fraction of the wall drawn from range.
    void addDoorCandidates(const kj::Rect2i& rect, int32_t roomIndex, int32_t corridorIndex, int32_t chance,
                           const kj::Vector2<float>& range, int32_t sideMask, kj::Array<DoorCandidate>& candidates);

    // The socket list of that name, created empty when absent.
    kj::Array<SocketPoint>& getSocketList(const char* name);
    // Adds the list to the blocking set unless it is there.
    void addBlockingList(kj::Array<SocketPoint>& list);

    kj::Random random;
    kj::Array<kj::Rect2i> rooms;
    kj::Array<kj::Rect2i> corridors;
    kj::Array<kj::Rect2i> pools;
    kj::Array<int32_t> roomDescIndices; // per room, its entry of params.roomDescs
    kj::Hash<kj::String, kj::AutoPtr<kj::Array<SocketPoint>>> socketLists;
    kj::Vector2<int32_t> gridSize{0, 0};
    kj::Vector2<int32_t> cellGridSize{0, 0};
    kj::Array<kj::Array<SocketPoint>*> blockingLists; // into socketLists, not owned
    kj::Array<kj::Rect2f> contentRects;                // room content footprints, output cells
    GenDungeonParams params;
};

// Whether a socket at the candidate's position with its value as clearance keeps clear of every
// point of the blocking lists (by the sum of both clearances) and of every content rectangle.
bool canPlaceSocket(const kj::Array<kj::Array<SocketPoint>*>& blocking, const kj::Array<kj::Rect2f>& contentRects,
                    const SocketPoint& candidate);
