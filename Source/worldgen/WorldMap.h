#pragma once
// A world's map: its grids (heights, occupation, landscape, biomes, the fog of war), the main
// world's landmarks, and the reflected records a save keeps of the world (its placed landmarks
// and their parameters, roads, areas, road-side spawners, identity, names, weather and clock).
// The grids are stored by the world caches on their own; the reflection never writes them.
//
// Copy assignment copies the landmarks, areas, roads, road-side spawners, identity, names,
// weather, landmark height and the time of day with its step; it leaves the grids, the main
// world's landmarks, the landmark parameters and the fields from lastVisitedTimeOfDay onward as
// they were.
#include "data/WorldId.h"
#include "engine/core/Array.h"
#include "engine/core/String.h"
#include "engine/math/Vector.h"
#include "engine/reflection/Reflection.h"
#include "worldgen/DisposableEntitySpawner.h"
#include "worldgen/GenLandmarkParams.h"
#include "worldgen/Grid.h"
#include "worldgen/WorldMapRecords.h"

#include <cstdint>

class WorldParams;
struct WorldGenContext;

// The world-data version the save writes into every "Data" cache; a stored one below it is
// outdated.
constexpr uint32_t kWorldMapVersion = 34;

// One bit per cell, cell (x, y) at index x + y * width, least significant bit first in 32-bit
// words; the storage is the bytes the bits need, rounded up to whole words.
class BitGrid {
public:
    int32_t width() const noexcept { return m_width; }
    int32_t height() const noexcept { return m_height; }
    // New dimensions make new storage with every bit clear; the same dimensions keep the bits.
    // Negative dimensions throw kj::Exception.
    void setSize(int32_t width, int32_t height);
    void fill(bool value);
    // Cells outside the grid read as clear; setting one changes nothing.
    bool get(int32_t x, int32_t y) const noexcept;
    void set(int32_t x, int32_t y, bool value) noexcept;
    const kj::Array<uint32_t>& words() const noexcept { return m_words; }

    // The bit grid file: width and height (u32), the zlib block's length (u32) and the block of
    // the storage, checked on reading as Grid16's file is. save and load go through the disk.
    kj::Array<uint8_t> encodeFile() const;
    void save(const char* path) const;
    void load(const char* path);
    void readFile(const uint8_t* bytes, int64_t count, const char* name);

private:
    kj::Array<uint32_t> m_words;
    int32_t m_width = 0;
    int32_t m_height = 0;
};

struct WorldMap;

// What a save writes of one world map, taken on the main thread so that the save thread never
// reads the live map, which the main thread goes on changing (the clock, the fog of war): the
// encoded "Data" archive of its reflected fields and a copy of the fog of war. The generated
// grids are read in place; nothing changes them once the world is built.
struct WorldMapSaveState {
    kj::Array<uint8_t> data; // binary archive of one "WorldMap" value
    BitGrid fogOfWar;
    const WorldMap* grids = nullptr; // heights, occupation, landscape, biomes
};

struct WorldMap {
    WorldMap() = default;
    WorldMap(const WorldMap& other);
    WorldMap& operator=(const WorldMap& other);
    virtual ~WorldMap();

    // The landmark whose occupation value covers the ground position (world units), or null: off
    // the grid, on a free or marked cell, or in a world without landmarks. The landmarks must be
    // linked (the first one's world parameters give the tile scale). Defined with the world
    // parameters, in the world layer.
    const WorldMapLandmark* findLandmarkAt(const kj::Vector2<float>& position) const;

    // Points every landmark at the first parameters whose file name equals the part of its id
    // before the first '|' (the whole id when it has none), and at the world parameters. A
    // landmark that none matches throws kj::Exception; those before it stay linked.
    static void linkLandmarkParams(kj::Array<WorldMapLandmark>& landmarks, const kj::Array<GenLandmarkParams>& params,
                                   const WorldParams* worldParams);

    // Marks the map as of the current version (kWorldMapVersion), as the save does, and takes
    // what the save writes. Main thread only.
    WorldMapSaveState takeSaveState();
    // Swaps every reflected field with the other map's, as if the other's archive had been read
    // into this one; the grids and the main world's landmarks stay.
    void takeRecordsFrom(WorldMap& other) noexcept;
    // Rebuilds the roads from the placed landmarks' own roads (turned and moved into the world,
    // heights read from the height grid), then snaps road ends onto other roads, splits crossing
    // roads and links coinciding points both ways. Roads whose name holds "_NoModify" keep their
    // points and take part in none of it.
    void resolveRoadConnections(const WorldGenContext& context);
    // Rebuilds the areas from the placed landmarks' own areas.
    void rebuildAreas();
    // The first area whose name is exactly name, or null.
    WorldMapArea* findArea(const kj::String& name);
    const WorldMapArea* findArea(const kj::String& name) const;

    // Not reflected.
    FloatGrid heights;  // fractions of the world's height extent
    Grid16 occupation;  // 0 free; n the landmark n - 1; 32764 to 32767 the marks of other passes
    Grid16 landscape;   // low byte LandscapeId, high byte ForestId
    Grid16 biomes;      // biome table ids; 0xFFFF where none was found
    BitGrid fogOfWar;   // 1: not yet revealed
    kj::Array<WorldMapLandmark> mainWorldLandmarks;

    kj::Array<WorldMapLandmark> landmarks; // index + 1 is the occupation value
    kj::Array<GenLandmarkParams> landmarkParamsArray;
    kj::Array<WorldMapRoad> roads;
    kj::Array<WorldMapArea> areas;
    kj::Array<DisposableEntitySpawner> roadSegmentSpawners;
    WorldId worldId;
    kj::String displayName;
    kj::String descriptionShort;
    kj::String weatherName;
    kj::String weatherNameOverride; // set by weather changers
    float highestLandmarkHeight = 0.0f; // above the terrain's height extent, world units
    float timeOfDay = 8.0f;             // hours
    float timeOfDayStepMultiplier = 1.0f;
    float lastVisitedTimeOfDay = 8.0f; // as of the last save
    uint32_t version = 0;
    int32_t dayIndex = 0;
    int32_t lastVisitedDayIndex = 0;
    int32_t fixedCameraSlot = 0;
    bool isTimeDisplayAllowed = true;
};
KJ_DECLARE_CLASS(WorldMap);
