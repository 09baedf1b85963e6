/*
 * Implements the copying and checking of the biome configuration and registers its records for
 * reflection. The registered fields are how configuration text reaches the members, and
 * checkParsed then judges the integer ranges that were read. Copying a biome is written by hand
 * because its spawners have a single owner and must change hands.
 */
#include "worldgen/BiomeParams.h"

#include "engine/math/VectorReflection.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"
#include "worldgen/GenRandom.h"
#include "worldgen/OwnedListType.h"

FoliageSpawn::~FoliageSpawn() = default;
GenBiome::~GenBiome() = default;

// The members start at their defaults and the assignment fills them, so both ways of copying hand
// over the spawners alike.
GenBiome::GenBiome(const GenBiome& other)
{
    *this = other;
}

// Lists each member by hand: one added to the class must be added here too, or copies keep its
// default.
GenBiome& GenBiome::operator=(const GenBiome& other)
{
    // Without this test, a self-assignment would move the spawner list onto itself.
    if (this == &other)
        return *this;
    name = other.name;
    baseTexture = other.baseTexture;
    coverTexture = other.coverTexture;
    verticalTexture = other.verticalTexture;
    minimapColor = other.minimapColor;
    importColor = other.importColor;
    foliageSpawns = other.foliageSpawns;
    // Alters the source despite its const reference, so a biome can pass on its spawners only
    // once; a second copy gets empty entries.
    moveOwnedList(spawners, const_cast<GenBiome&>(other).spawners);
    landscapeId = other.landscapeId;
    materialName = other.materialName;
    staticFriction = other.staticFriction;
    dynamicFriction = other.dynamicFriction;
    restitution = other.restitution;
    return *this;
}
BiomeParams::~BiomeParams() = default;

// Returns the first refusal found, or an empty string when all three ranges pass. A range of {3,
// 1} is refused, {1, 1} is not. The float ranges are not checked here.
kj::String BiomeParams::checkParsed() const
{
    kj::String refusal = checkIntRange("forestRoadBrushCountRange", forestRoadBrushCountRange);
    if (refusal.isEmpty())
        refusal = checkIntRange("forestStandaloneCountRange", forestStandaloneCountRange);
    if (refusal.isEmpty())
        refusal = checkIntRange("forestStandaloneBrushCountRange", forestStandaloneBrushCountRange);
    return refusal;
}

KJ_REGISTER_ENUM(LandscapeId, KJ_ENUM_VALUE(Unset), KJ_ENUM_VALUE(Grass), KJ_ENUM_VALUE(Desert), KJ_ENUM_VALUE(Snow),
                 KJ_ENUM_VALUE(Last));

KJ_REGISTER_CLASS(FoliageSpawn, kj::RTTINoParent,
                  KJ_FIELD(assetName),
                  KJ_FIELD(scaleRange),
                  KJ_FIELD(orientationJitter),
                  KJ_FIELD(coverage),
                  KJ_FIELD(terrainAngleWeight),
                  KJ_FIELD(slopeThresholdRange));

// Holds the same members as the assignment operator above; a new one belongs in both lists.
KJ_REGISTER_CLASS(GenBiome, kj::RTTINoParent,
                  KJ_FIELD(name),
                  KJ_FIELD(baseTexture),
                  KJ_FIELD(coverTexture),
                  KJ_FIELD(verticalTexture),
                  KJ_FIELD(minimapColor),
                  KJ_FIELD(importColor),
                  KJ_FIELD(foliageSpawns),
                  KJ_FIELD(spawners),
                  KJ_FIELD(landscapeId),
                  KJ_FIELD(materialName),
                  KJ_FIELD(staticFriction),
                  KJ_FIELD(dynamicFriction),
                  KJ_FIELD(restitution));

KJ_REGISTER_CLASS(BiomeParams, kj::RTTINoParent,
                  KJ_FIELD(importColorTransparentBiome),
                  KJ_FIELD(importColorTransparentEnableOccupationWritesBiome),
                  KJ_FIELD(forestRoadSegmentLengthRange),
                  KJ_FIELD(forestRoadLandmarkStartSegmentLengthRange),
                  KJ_FIELD(forestRoadBrushCountRange),
                  KJ_FIELD(forestStandaloneCountRange),
                  KJ_FIELD(forestStandaloneJitterRadius),
                  KJ_FIELD(forestStandaloneBrushCountRange),
                  KJ_FIELD(gameplayObjects),
                  KJ_FIELD(forests),
                  KJ_FIELD(biomes));
