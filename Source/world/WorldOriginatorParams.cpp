/*
 * Registers the record of the last portal transition with reflection; a new member must be added
 * to the list as well, or reflection passes over it.
 */
#include "world/WorldOriginatorParams.h"

#include "engine/math/VectorReflection.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"

WorldOriginatorParams::~WorldOriginatorParams() = default;
KJ_REGISTER_CLASS(WorldOriginatorParams, kj::RTTINoParent, KJ_FIELD(worldId), KJ_FIELD(landmarkId),
                  KJ_FIELD(playerPosition), KJ_FIELD(playerOrientation), KJ_FIELD(entrancePosition),
                  KJ_FIELD(objectNameMappingType), KJ_FIELD(compoundWorldDescs), KJ_FIELD(dayIndex),
                  KJ_FIELD(timeOfDay));
