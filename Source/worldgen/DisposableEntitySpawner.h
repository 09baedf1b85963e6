#pragma once
// Spawners of disposable entities: laid along generated roads (the world map keeps them), and
// kept by name for landmarks and biomes in WorldParams. Generation fills only linePoints; the
// live world reads the settings and keeps its state in the run-time fields.
#include "engine/core/Array.h"
#include "engine/core/ObjectPool.h"
#include "engine/core/String.h"
#include "engine/math/Vector.h"
#include "engine/reflection/Reflection.h"

#include <cstdint>

// One kind of entity a spawner produces.
class DisposableEntitySpawnDesc : public kj::ObjectPoolAllocated<DisposableEntitySpawnDesc, 256> {
public:
    DisposableEntitySpawnDesc() = default;
    DisposableEntitySpawnDesc(const DisposableEntitySpawnDesc&) = default;
    DisposableEntitySpawnDesc& operator=(const DisposableEntitySpawnDesc&) = default;
    virtual ~DisposableEntitySpawnDesc();
    // Refuses a count range whose maximum is below its minimum.
    kj::String checkParsed() const;

    kj::String templateName;
    kj::String bossTemplateName;
    kj::Vector2<int32_t> countRange{0, 0};
    kj::Vector2<float> activeTimeRange{0.0f, 24.0f}; // hours of the day
};
KJ_DECLARE_CLASS(DisposableEntitySpawnDesc);

// An entity kind a spawner has active.
class DisposableEntityActiveSpawn : public kj::ObjectPoolAllocated<DisposableEntityActiveSpawn, 256> {
public:
    DisposableEntityActiveSpawn() = default;
    DisposableEntityActiveSpawn(const DisposableEntityActiveSpawn&) = default;
    DisposableEntityActiveSpawn& operator=(const DisposableEntityActiveSpawn&) = default;
    virtual ~DisposableEntityActiveSpawn();

    kj::String templateName;
    float distance = 30.0f;
};
KJ_DECLARE_CLASS(DisposableEntityActiveSpawn);

class DisposableEntitySpawner : public kj::ObjectPoolAllocated<DisposableEntitySpawner, 256> {
public:
    DisposableEntitySpawner() = default;
    DisposableEntitySpawner(const DisposableEntitySpawner&) = default;
    DisposableEntitySpawner& operator=(const DisposableEntitySpawner&) = default;
    virtual ~DisposableEntitySpawner();

    kj::Vector2<float> lineSegmentLengthRange{0.0f, 0.0f}; // road length one spawner covers
    kj::Array<DisposableEntityActiveSpawn> activeSpawns; // run-time
    kj::Array<DisposableEntitySpawnDesc> spawns;
    kj::Vector2<float> spawnRangeLandmark{0.0f, 1.0f};
    kj::Vector2<float> spawnRangeBiome{5.0f, 10.0f};
    float replenishInterval = -1.0f;
    float replenishTimer = 0.0f; // run-time
    float spawnDuration = 0.0f;
    float spawnTimer = 0.0f; // run-time
    float spawnInterval = 0.0f; // run-time
    kj::Array<int32_t> spawnedEntities; // run-time: ids of the entities spawned
    int32_t spawnIndex = -1; // run-time
    kj::Array<kj::Vector2<float>> linePoints; // x, y of the road's points, in road order
    kj::Vector2<float> lineSpawnPosition{0.0f, 0.0f}; // run-time
    kj::Vector2<float> lineSpawnClusterRadiusRange{0.0f, 0.0f};
    kj::Vector2<float> lineSpawnOffsetRange{0.0f, 0.0f};
};
KJ_DECLARE_CLASS(DisposableEntitySpawner);
