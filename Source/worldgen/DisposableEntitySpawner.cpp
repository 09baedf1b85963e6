/*
 * Makes the spawner settings and their run-time state known to reflection by listing the fields of
 * three classes, and holds the check for a parsed spawn description. A field missing from its
 * class's list is unknown to reflection, so a new member needs an entry here as well.
 */
#include "worldgen/DisposableEntitySpawner.h"

#include "engine/math/VectorReflection.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"
#include "worldgen/GenRandom.h"

DisposableEntitySpawnDesc::~DisposableEntitySpawnDesc() = default;

kj::String DisposableEntitySpawnDesc::checkParsed() const
{
    return checkIntRange("countRange", countRange);
}
KJ_REGISTER_CLASS(DisposableEntitySpawnDesc, kj::RTTINoParent, KJ_FIELD(templateName), KJ_FIELD(bossTemplateName),
                  KJ_FIELD(countRange), KJ_FIELD(activeTimeRange));

DisposableEntityActiveSpawn::~DisposableEntityActiveSpawn() = default;
KJ_REGISTER_CLASS(DisposableEntityActiveSpawn, kj::RTTINoParent, KJ_FIELD(templateName), KJ_FIELD(distance));

DisposableEntitySpawner::~DisposableEntitySpawner() = default;
// Settings and run-time fields are registered alike; the list itself does not tell them apart.
KJ_REGISTER_CLASS(DisposableEntitySpawner, kj::RTTINoParent, KJ_FIELD(lineSegmentLengthRange), KJ_FIELD(activeSpawns),
                  KJ_FIELD(spawns), KJ_FIELD(spawnRangeLandmark), KJ_FIELD(spawnRangeBiome),
                  KJ_FIELD(replenishInterval), KJ_FIELD(replenishTimer), KJ_FIELD(spawnDuration),
                  KJ_FIELD(spawnTimer), KJ_FIELD(spawnInterval), KJ_FIELD(spawnedEntities), KJ_FIELD(spawnIndex),
                  KJ_FIELD(linePoints), KJ_FIELD(lineSpawnPosition), KJ_FIELD(lineSpawnClusterRadiusRange),
                  KJ_FIELD(lineSpawnOffsetRange));
