#pragma once
// The terrain settings of a world: its levels of detail, each with the distance up to which it
// serves a region and the parameters its tiles are baked with, and the distance within which
// regions are drawn with their foliage. A world's description holds them as the block
// "TerrainParams"; a missing key keeps the default given here.
//
//   TerrainParams {
//       foliageRenderDistance = 120
//       levelsOfDetail = [ { maxDistance = 200 params = { lodLevel = 0 } }
//                          { maxDistance = 2000 params = { lodLevel = 2 foliageMultiplier = 0 } } ]
//   }
//
// The world overwrites every level's clipThreshold with its water level and checks each level
// (applyWaterLevelAndCheck, with the renderer) before the terrain is built.
#include "engine/core/Array.h"
#include "engine/core/ObjectPool.h"
#include "engine/reflection/Reflection.h"

#include <cstdint>

class TerrainBakeParams : public kj::ObjectPoolAllocated<TerrainBakeParams, 256> {
public:
    TerrainBakeParams() = default;
    TerrainBakeParams(const TerrainBakeParams&) = default;
    TerrainBakeParams& operator=(const TerrainBakeParams&) = default;
    virtual ~TerrainBakeParams();

    // A tile of S cells per side has (S >> lodLevel) + 1 vertices per side.
    int32_t lodLevel = 0;
    // World position to albedo-noise space.
    float albedoNoiseScale = 0.032f;
    // Texture coordinate = world coordinate * textureRepeat / S.
    float textureRepeat = 4.0f;
    // The ambient-occlusion settings are kept and checked; no bake step reads them.
    int32_t aoRadius = 16;
    float aoMultiplier = 1.0f;
    int32_t stepCount = 16;
    int32_t rayCount = 16;
    float aoThreshold = 0.1f;
    // Triangles whose corners all lie at or below this height are dropped.
    float clipThreshold = 0.0f;
    // Foliage candidates per grid vertex at foliage quality 1; 0 gives the level no foliage.
    float foliageMultiplier = 1.0f;
};
KJ_DECLARE_CLASS(TerrainBakeParams);

class TerrainLodParams : public kj::ObjectPoolAllocated<TerrainLodParams, 256> {
public:
    TerrainLodParams() = default;
    TerrainLodParams(const TerrainLodParams&) = default;
    TerrainLodParams& operator=(const TerrainLodParams&) = default;
    virtual ~TerrainLodParams();

    TerrainBakeParams params;
    // A region is served by the level with the smallest maxDistance not below its distance.
    float maxDistance = 0.0f;
};
KJ_DECLARE_CLASS(TerrainLodParams);

class TerrainParams : public kj::ObjectPoolAllocated<TerrainParams, 256> {
public:
    TerrainParams() = default;
    TerrainParams(const TerrainParams&) = default;
    TerrainParams& operator=(const TerrainParams&) = default;
    virtual ~TerrainParams();

    kj::Array<TerrainLodParams> levelsOfDetail;
    // Regions within this distance (beyond their own radius) are wanted with their foliage.
    float foliageRenderDistance = 100.0f;
};
KJ_DECLARE_CLASS(TerrainParams);
