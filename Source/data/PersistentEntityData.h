#pragma once
// The saved state of one entity: the values of its components that change while the game runs,
// flattened into one pooled record (256 objects per chunk). Spawn descriptions hold it through a
// shared pointer, and items that are not in the world exist only as one. Its members come with
// the entity factory's data model.
#include "engine/core/ObjectPool.h"
#include "engine/reflection/Reflection.h"

class PersistentEntityData : public kj::ObjectPoolAllocated<PersistentEntityData, 256> {
public:
    virtual ~PersistentEntityData();
};
KJ_DECLARE_CLASS(PersistentEntityData);
