#pragma once
// The biome configuration of a world as the generator reads it: GenBiome records (name, terrain
// textures, minimap and import colours, foliage rules, spawners, surface material) and
// BiomeParams, the list of them with the two import colours of the transparent biomes, the
// forests of each landscape and the gameplay objects. All are reflected records read from the
// world's configuration text.
//
// Copying a GenBiome moves its spawners: the copy owns them and the source keeps as many empty
// entries (the biome table is built from a copy of the list, and owns them afterwards).
#include "engine/core/Array.h"
#include "engine/core/AutoPtr.h"
#include "engine/core/Hash.h"
#include "engine/core/ObjectPool.h"
#include "engine/core/String.h"
#include "engine/math/Color.h"
#include "engine/math/Vector.h"
#include "engine/reflection/Reflection.h"
#include "worldgen/Forest.h"
#include "worldgen/Spawners.h"

#include <cstdint>

enum class LandscapeId : int32_t { Unset, Grass, Desert, Snow, Last };
KJ_DECLARE_ENUM(LandscapeId);

// One foliage rule of a biome.
class FoliageSpawn : public kj::ObjectPoolAllocated<FoliageSpawn, 256> {
public:
    virtual ~FoliageSpawn();

    kj::String assetName;
    kj::Vector2<float> scaleRange{0.5f, 1.0f};
    float orientationJitter = 0.2f;
    float coverage = 1.0f;
    float terrainAngleWeight = 1.0f;
    kj::Vector2<float> slopeThresholdRange{0.0f, 0.5f};
};
KJ_DECLARE_CLASS(FoliageSpawn);

class GenBiome : public kj::ObjectPoolAllocated<GenBiome, 256> {
public:
    GenBiome() = default;
    GenBiome(const GenBiome& other);
    GenBiome& operator=(const GenBiome& other);
    virtual ~GenBiome();

    kj::String name;
    kj::String baseTexture;
    kj::String coverTexture;
    kj::String verticalTexture;
    kj::RGBA minimapColor;
    kj::RGBA importColor;
    kj::Array<FoliageSpawn> foliageSpawns;
    kj::Array<kj::AutoPtr<SpawnerObject>> spawners;
    LandscapeId landscapeId = LandscapeId::Unset;
    kj::String materialName;
    float staticFriction = 1.0f;
    float dynamicFriction = 1.0f;
    float restitution = 0.5f;
};
KJ_DECLARE_CLASS(GenBiome);

class BiomeParams : public kj::ObjectPoolAllocated<BiomeParams, 256> {
public:
    virtual ~BiomeParams();
    // Refuses an integer range whose maximum is below its minimum.
    kj::String checkParsed() const;

    kj::RGBA importColorTransparentBiome{255, 255, 255, 255};
    kj::RGBA importColorTransparentEnableOccupationWritesBiome{128, 128, 128, 255};
    // Ranges [x, y] that the forest pass draws from.
    kj::Vector2<float> forestRoadSegmentLengthRange{100.0f, 100.0f}; // between road forests
    kj::Vector2<float> forestRoadLandmarkStartSegmentLengthRange{20.0f, 50.0f}; // first one, and a road end's margin
    kj::Vector2<int32_t> forestRoadBrushCountRange{1, 1};
    kj::Vector2<int32_t> forestStandaloneCountRange{0, 0};
    float forestStandaloneJitterRadius = 10.0f; // world units from the forest's centre
    kj::Vector2<int32_t> forestStandaloneBrushCountRange{1, 1};
    kj::Array<GameplayObject> gameplayObjects;
    kj::Hash<LandscapeId, Forest> forests; // empty: no forests grow
    kj::Array<GenBiome> biomes;
};
KJ_DECLARE_CLASS(BiomeParams);
