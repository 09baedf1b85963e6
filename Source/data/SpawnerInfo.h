#pragma once
// One spawner of an entity: what it spawns, under which flags and how often, with its own timer
// and spawned state, which the entity's saved state keeps. A pooled record (256 objects per
// chunk).
#include "data/SpawnEntityInfo.h"
#include "engine/core/Array.h"
#include "engine/core/ObjectPool.h"
#include "engine/core/String.h"
#include "engine/reflection/Reflection.h"

class SpawnerInfo : public kj::ObjectPoolAllocated<SpawnerInfo, 256> {
public:
    virtual ~SpawnerInfo();

    // What is spawned, placed at the spawner; its own random-placement fields are the ones used.
    SpawnEntityInfo spawn;
    // Flags that must all be set, and flags of which none may be.
    kj::Array<kj::String> requireFlags;
    kj::Array<kj::String> forbiddenFlags;
    // Below 0 the spawner spawns once; otherwise the seconds between spawns.
    float interval = -1.0f;
    // Seconds since the last spawn.
    float timer = 0.0f;
    bool isSpawned = false;
    // Kept and stored with the record; placement reads the same-named fields of spawn.
    float randomSpawnMaxDistance = 8.0f;
    bool useRandomSpawnPositions = false;
};
KJ_DECLARE_CLASS(SpawnerInfo);
