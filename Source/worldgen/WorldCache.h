#pragma once
// The save's caches of a world: one file per world and kind, "<save prefix>-<world>-<kind>.cache",
// each written whole or not at all. The kinds of the world map: "Height" (height file), "Biome",
// "Landscape" and "Occupation" (16-bit grid files), "FogOfWar" (bit grid file) and "Data":
//
//   u32 L (the file's size - 4), then L bytes: the binary archive of one "WorldMap" value
//   followed by the u32 CRC-32 of the archive.
//
// A cache that is missing, damaged, cut short or foreign is not loaded: the readers return false
// (logging why for a damaged one), and the world is then built again where that is allowed.
#include "engine/core/Array.h"
#include "engine/core/String.h"

#include <cstdint>

struct WorldGenContext;
struct WorldMap;
struct WorldMapSaveState;

// "<save prefix>-<world name>-<kind>.cache".
kj::String formatWorldCacheFileName(const char* savePrefix, const char* worldName, const char* kind);

// The "Data" file of an archive, and the archive of a "Data" file's bytes. A file whose stored
// length disagrees with its size throws kj::Exception "Corrupted file ..."; one whose checksum
// does not match, kj::Exception as well.
kj::Array<uint8_t> encodeWorldDataFile(const kj::Array<uint8_t>& archive);
void readWorldDataFile(const uint8_t* bytes, int64_t count, const char* name, WorldMap& worldMap);

// Reads the "Data" cache of the context's world into the map: false when it is missing. A damaged
// one throws (kj::Exception, kj::SerializationError) and may leave the map partly read.
bool loadWorldDataCache(const kj::String& savePrefix, WorldGenContext& context, WorldMap& worldMap);
// Reads the "FogOfWar" cache into the map's fog of war: false when it is missing; a damaged one
// throws kj::IOException and leaves the fog of war as it was.
bool loadFogOfWarCache(const kj::String& savePrefix, WorldGenContext& context, WorldMap& worldMap);
// Reads the whole world of the context from the save's caches into the map: the data, the fog of
// war and the four grids; then adds the highest landmark height to the z of the world size and
// links the landmarks to their parameters (which throws for a landmark the world no longer
// defines) and runs the village pass over the map (which throws when a world with landmarks has
// no "Road" biome). False, with the map and the world size untouched, when a cache is missing or damaged
// (a damaged one is logged), or of another shape than the world (logged): the four grids must
// share one size, which must cover the context's world size in cells of its tile scale unless
// sizeFromCache (the world takes its size from the cache), and the fog of war must have the
// cells of the fog cell size over the world.
bool loadWorldCache(const kj::String& savePrefix, WorldGenContext& context, WorldMap& worldMap,
                    bool sizeFromCache = false);

// Why the grid caches of the world (the four grids and the fog of war) cannot be loaded, or empty:
// one is missing or damaged, or the four grids are not of one size. What the world's own size
// asks of them, loadWorldCache alone checks.
kj::String findUnloadableGridCache(const kj::String& savePrefix, const char* worldName);

// Writes the six caches of one world from its save state (kj::IOException on failure; each file
// is either the old one or the new one whole).
void saveWorldCaches(const char* savePrefix, const char* worldName, const WorldMapSaveState& state);
