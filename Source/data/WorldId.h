#pragma once
// The world records that game data refers to: which world (WorldId) and one part of a compound
// world (CompoundWorldDesc). Portals and the saved state of entities hold them; the world and
// save data model builds on them.
#include "engine/core/ObjectPool.h"
#include "engine/core/String.h"
#include "engine/reflection/Reflection.h"

#include <cstdint>

// A world: its identifier and the file it is kept in, both empty for none. A plain record with
// no virtual functions. The identifier names the instance (its generated record and cache files);
// the file name its description and modifier, so numbered instances of a world share the file.
// In text files a WorldId is one string, which becomes both: "Interior-SnowPeakTower".
class WorldId {
public:
    WorldId() = default;
    explicit WorldId(const kj::String& name) : identifier(name), filename(name) {}
    explicit WorldId(const char* name) : identifier(name), filename(name) {}
    WorldId(const WorldId&) = default;
    WorldId& operator=(const WorldId&) = default;

    void copyAssign(const WorldId& other) { *this = other; }

    kj::String identifier;
    kj::String filename;
};
KJ_DECLARE_CLASS(WorldId);

// One part of a compound world: a pooled record (256 objects per chunk).
class CompoundWorldDesc : public kj::ObjectPoolAllocated<CompoundWorldDesc, 256> {
public:
    CompoundWorldDesc() = default;
    CompoundWorldDesc(const CompoundWorldDesc&) = default;
    CompoundWorldDesc& operator=(const CompoundWorldDesc&) = default;
    virtual ~CompoundWorldDesc();

    kj::String worldName;
    int32_t index = 0;
    int32_t count = 0;
};
KJ_DECLARE_CLASS(CompoundWorldDesc);
