#pragma once
// The world records that game data refers to: which world (WorldId) and one part of a compound
// world (CompoundWorldDesc). Portals and the saved state of entities hold them; the world and
// save data model builds on them.
#include "engine/core/ObjectPool.h"
#include "engine/core/String.h"
#include "engine/reflection/Reflection.h"

#include <cstdint>

// A world: its identifier and the file it is kept in, both empty for none. A plain record with
// no virtual functions.
class WorldId {
public:
    kj::String identifier;
    kj::String filename;
};
KJ_DECLARE_CLASS(WorldId);

// One part of a compound world: a pooled record (256 objects per chunk).
class CompoundWorldDesc : public kj::ObjectPoolAllocated<CompoundWorldDesc, 256> {
public:
    virtual ~CompoundWorldDesc();

    kj::String worldName;
    int32_t index = 0;
    int32_t count = 0;
};
KJ_DECLARE_CLASS(CompoundWorldDesc);
