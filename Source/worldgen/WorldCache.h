#pragma once
// The save's caches of a world: one file per world and kind, "<save prefix>-<world>-<kind>.cache".
#include "engine/core/String.h"

struct WorldGenContext;
struct WorldMap;

// Reads the whole world of the context from the save's caches into the map; false when they
// cannot be read.
bool loadWorldCache(const kj::String& savePrefix, WorldGenContext& context, WorldMap& worldMap);
// Reads the "FogOfWar" cache into the map's fog of war; false when it cannot be read.
bool loadFogOfWarCache(const kj::String& savePrefix, WorldGenContext& context, WorldMap& worldMap);
