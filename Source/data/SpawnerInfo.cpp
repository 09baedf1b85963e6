/*
 * Registers a spawner's settings and its running state (timer and isSpawned) side by side, so that
 * a restored spawner continues its interval instead of starting over.
 */
#include "data/SpawnerInfo.h"

#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"

SpawnerInfo::~SpawnerInfo() = default;
KJ_REGISTER_CLASS(SpawnerInfo, kj::RTTINoParent,
                  KJ_FIELD(spawn),
                  KJ_FIELD(requireFlags),
                  KJ_FIELD(forbiddenFlags),
                  KJ_FIELD(interval),
                  KJ_FIELD(timer),
                  KJ_FIELD(isSpawned),
                  KJ_FIELD(randomSpawnMaxDistance),
                  KJ_FIELD(useRandomSpawnPositions));
