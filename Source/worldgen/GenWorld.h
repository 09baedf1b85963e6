#pragma once
// The two abstract bases of the generator's polymorphic records. A pointer declared as either is
// written with the identity of the object's own class and reads back as that class; neither base
// is ever made itself, so reading a stored id of the base alone is refused.
#include "engine/reflection/Reflection.h"

// A world's generator: the continent, landmark, interior and dungeon generators derive from it.
class GenWorld {
public:
    GenWorld() = default;
    GenWorld(const GenWorld&) = default;
    GenWorld& operator=(const GenWorld&) = default;
    virtual ~GenWorld();

    virtual const kj::RTTITypeClass* getType() const = 0;
};
KJ_DECLARE_CLASS(GenWorld);

// A spawner placed by a landmark or a biome.
class GenSpawner {
public:
    GenSpawner() = default;
    GenSpawner(const GenSpawner&) = default;
    GenSpawner& operator=(const GenSpawner&) = default;
    virtual ~GenSpawner();

    virtual const kj::RTTITypeClass* getType() const = 0;
};
KJ_DECLARE_CLASS(GenSpawner);
