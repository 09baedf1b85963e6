#pragma once
// Where the exit portals a world's spawners place lead. "<ORIGINATOR>" leads back to the world
// the player came from; a world whose file holds a "CompoundWorldParams" block starts a chain of
// worlds entered through one portal, and every exit portal generated inside the chain leads on
// to its next world; a world whose modifier has hasMultipleInstances gets a fresh
// "<file>-Instance-NN" identifier for every portal to it.
//
//   ExitPortalTarget target;
//   if (createExitPortals("Dungeon-Cave", "Entrance", "", context, random, target))
//       data.exitPortalWorldId = target.worldId;   // and the other exitPortal fields
#include "engine/core/String.h"
#include "worldgen/MapObjectServices.h"

namespace kj {
class Random;
}
struct WorldGenContext;

// The configuration file of a world below the content directory: "Worlds/Interiors/%s.txt" for a
// name holding "Interior-", "Worlds/Landmarks/%s.txt" for "Landmark-", "Worlds/Rooms/%s.txt" for
// "Room-", else "Worlds/%s.txt".
kj::String worldConfigPathIn(const kj::String& contentDirectory, const kj::String& worldFilename);

// Reads the context's originator, content directory, data files (the disk when null), world
// modifiers, instance counters (updated) and object-name mapping; draws at most one compound
// choice and one count per world template. Returns whether target was filled; it is left as it
// was otherwise. Throws the file system's exception when the target world's file cannot be read.
bool createExitPortals(kj::String worldFilename, kj::String entranceName, kj::String objectNameMappingType,
                       WorldGenContext& context, kj::Random& random, ExitPortalTarget& target);
