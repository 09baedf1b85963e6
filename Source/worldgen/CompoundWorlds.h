#pragma once
// The compounds of a world file: alternative chains of generated worlds that one portal enters.
// The world file may hold one block, which exit portals to the world read:
//
//   CompoundWorldParams { compounds = [ { entranceName = 'Entrance' objectNameMappingType = 'Cave'
//       worlds = [ { worldName = 'Dungeon-Cave' countRange = (2, 3) } { worldName = 'Dungeon-Lair'
//                    countRange = (1, 1) } ] } ] }
#include "engine/core/Array.h"
#include "engine/core/ObjectPool.h"
#include "engine/core/String.h"
#include "engine/math/Vector.h"
#include "engine/reflection/Reflection.h"

#include <cstdint>

// One world of a chain, occurring a random number of consecutive times.
class CompoundWorldTemplate : public kj::ObjectPoolAllocated<CompoundWorldTemplate, 256> {
public:
    virtual ~CompoundWorldTemplate();
    // Refuses a count range whose maximum is below its minimum.
    kj::String checkParsed() const;

    kj::String worldName; // a world file name
    kj::Vector2<int32_t> countRange{0, 0}; // inclusive
};
KJ_DECLARE_CLASS(CompoundWorldTemplate);

class Compound : public kj::ObjectPoolAllocated<Compound, 256> {
public:
    virtual ~Compound();

    kj::Array<CompoundWorldTemplate> worlds;
    kj::String entranceName; // where the chain's portals lead in its worlds
    kj::String objectNameMappingType; // also the key a portal asks for the compound by
};
KJ_DECLARE_CLASS(Compound);

class CompoundWorldParams : public kj::ObjectPoolAllocated<CompoundWorldParams, 256> {
public:
    virtual ~CompoundWorldParams();

    kj::Array<Compound> compounds;
};
KJ_DECLARE_CLASS(CompoundWorldParams);
