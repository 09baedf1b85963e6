/*
 * Registers the forest settings with the reflection layer, so that data can fill them by field
 * name, and holds their destructors. A forest nests object sets, which nest objects; gameplay
 * objects stand apart and carry a check of their own.
 */
#include "worldgen/Forest.h"

#include "engine/math/VectorReflection.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"
#include "worldgen/GenRandom.h"

// Stored as a 4-byte value, like the game enums.
static_assert(sizeof(ForestId) == 4);

ForestObject::~ForestObject() = default;
ForestObjectSet::~ForestObjectSet() = default;
Forest::~Forest() = default;
GameplayObject::~GameplayObject() = default;

// Delegates to checkIntRange, giving it the field's name along with the range, and returns its
// text unchanged.
kj::String GameplayObject::checkParsed() const
{
    return checkIntRange("countRange", countRange);
}

// The numbers matter beyond the data: placement shifts them into the high byte of a landscape
// cell, so AnyForest is stored there as 0x0100 and BirchForest as 0x0200.
KJ_REGISTER_ENUM(ForestId, KJ_ENUM_VALUE(Unset), KJ_ENUM_VALUE(AnyForest), KJ_ENUM_VALUE(BirchForest),
                 KJ_ENUM_VALUE(Last));

KJ_REGISTER_CLASS(ForestObject, kj::RTTINoParent,
                  KJ_FIELD(name),
                  KJ_FIELD(separationRange),
                  KJ_FIELD(noiseGroupId),
                  KJ_FIELD(noiseScale),
                  KJ_FIELD(noiseCutOffRange),
                  KJ_FIELD(spawnChance),
                  KJ_FIELD(scaleRange),
                  KJ_FIELD(verticalOffsetRange),
                  KJ_FIELD(terrainHeightDiffRange),
                  KJ_FIELD(terrainAngleWeight));

KJ_REGISTER_CLASS(ForestObjectSet, kj::RTTINoParent,
                  KJ_FIELD(forestId),
                  KJ_FIELD(objects),
                  KJ_FIELD(brushSizeRangeInMeters),
                  KJ_FIELD(selectionChance));

KJ_REGISTER_CLASS(Forest, kj::RTTINoParent,
                  KJ_FIELD(brushes),
                  KJ_FIELD(brushSizeRangeInMeters),
                  KJ_FIELD(objectSets));

KJ_REGISTER_CLASS(GameplayObject, kj::RTTINoParent,
                  KJ_FIELD(name),
                  KJ_FIELD(countRange),
                  KJ_FIELD(terrainHeightDiffRange));
