#pragma once
// The record of one world of the game and the state of the world's one job thread.
//
// A world job (a new game, a load, a portal) builds a NewWorld on its own thread, files it in the
// world object's table of generated worlds and publishes it; the main thread collects it. The
// table is the only owner of the records; the world object's current-world pointers refer into
// the installed one.
#include "data/WorldId.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"
#include "worldgen/WorldGenContext.h"

#include <cstdint>

class BrushLibrary;
class EntityFactory;
class Terrain;
class WorldDescription;
struct WorldMap;

// The world object's job state. Only the job thread leaves Running; only the main thread enters
// it and brings a ready result back to Idle.
enum class JobState : int32_t {
    NewGameReady = 0, // a new-game job finished; its NewWorld is published
    LoadReady = 1,    // a load job finished; its NewWorld is published
    PortalReady = 2,  // a portal job finished; its NewWorld is published
    Running = 3,      // a world job runs; nothing is published
    Idle = 4,         // nothing waits: at construction, after a failed job, after an installation
};

// A result waits to be collected: neither Running nor Idle.
inline bool isJobResultReady(JobState state) noexcept
{
    return state != JobState::Running && state != JobState::Idle;
}

struct NewWorld {
    // The world's runtime biome table is the generation context's (genContext.biomeTable).
    kj::SharedPtr<BrushLibrary> brushes;           // "Brushes" under the first texture directory
    kj::SharedPtr<Terrain> terrain;                 // set by the job after generation
    kj::SharedPtr<EntityFactory> entityFactory;     // set by the job
    kj::SharedPtr<WorldMap> worldMap;               // the generated world data
    kj::SharedPtr<WorldDescription> description;    // the world's description files
    WorldGenContext genContext;                     // what the world generator gets
    // Set when the record is made and when a load or portal job takes it from the table; the
    // save writes the caches of the records that have it.
    bool isSavingNeeded = true;
};

// The key of a world's record in the table of generated worlds: the save's cache file name of the
// world without a kind, "<savePath>-<identifier>-.cache".
kj::String worldRecordKey(const kj::String& savePath, const WorldId& worldId);
