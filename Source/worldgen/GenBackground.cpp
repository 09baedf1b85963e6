/*
 * Implements the ownership transfer of a background group's spawner on copy and registers the
 * background types' fields for reflection. Copying a GenBackground copies its groups, so that too
 * strips the source's spawners.
 */
#include "worldgen/GenBackground.h"

#include "engine/math/VectorReflection.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"

GenBackgroundGroup::~GenBackgroundGroup() = default;

// Members start from their defaults, so the assignment finds no old spawner to delete.
GenBackgroundGroup::GenBackgroundGroup(const GenBackgroundGroup& other)
{
    *this = other;
}

GenBackgroundGroup& GenBackgroundGroup::operator=(const GenBackgroundGroup& other)
{
    if (this == &other)
        return *this;
    // The spawner moves; the destination's own is deleted first.
    spawner.reset(const_cast<GenBackgroundGroup&>(other).spawner.detach());
    distanceRange = other.distanceRange;
    objectCount = other.objectCount;
    return *this;
}

KJ_REGISTER_CLASS(GenBackgroundGroup, kj::RTTINoParent, KJ_FIELD(spawner), KJ_FIELD(distanceRange), KJ_FIELD(objectCount));

GenBackground::~GenBackground() = default;
KJ_REGISTER_CLASS(GenBackground, kj::RTTINoParent, KJ_FIELD(waterTextureName), KJ_FIELD(groups));
