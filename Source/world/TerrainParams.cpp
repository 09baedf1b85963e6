/*
 * Registers the terrain settings with reflection, from one level's bake parameters up to the whole
 * set, so a text block can fill them by field name.
 */
#include "world/TerrainParams.h"

#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"

TerrainBakeParams::~TerrainBakeParams() = default;
// A member added to the class needs its own KJ_FIELD here, or reflection does not see it.
KJ_REGISTER_CLASS(TerrainBakeParams, kj::RTTINoParent, KJ_FIELD(lodLevel), KJ_FIELD(albedoNoiseScale),
                  KJ_FIELD(textureRepeat), KJ_FIELD(aoRadius), KJ_FIELD(aoMultiplier), KJ_FIELD(stepCount),
                  KJ_FIELD(rayCount), KJ_FIELD(aoThreshold), KJ_FIELD(clipThreshold), KJ_FIELD(foliageMultiplier));

TerrainLodParams::~TerrainLodParams() = default;
KJ_REGISTER_CLASS(TerrainLodParams, kj::RTTINoParent, KJ_FIELD(params), KJ_FIELD(maxDistance));

TerrainParams::~TerrainParams() = default;
KJ_REGISTER_CLASS(TerrainParams, kj::RTTINoParent, KJ_FIELD(levelsOfDetail), KJ_FIELD(foliageRenderDistance));
