#pragma once
// The formation layouts, their role mappings and the named object groups, loaded with the world
// parameters (one block each of "Config/Formations.txt", "Config/FormationMapping.txt" and the
// object-group files):
//
//   FormationParams { formations = { 'Patrol' : { leaderType = 'Captain'
//       slots = [ { type = 'Guard' positionOffset = (2, 0) } ] } } }
//   FormationMappingParams { mapping = { 'Bandits' : { types = { 'Captain' : 'BanditChief' } } } }
//   ObjectGroupParams { groups = { 'Camp' : [ SpawnerObject { name = 'Tent' } ] } }
//
// Roles are plain strings; a role means only what the mapping in use makes of it.
#include "engine/core/Array.h"
#include "engine/core/Hash.h"
#include "engine/core/ObjectPool.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"
#include "engine/reflection/Reflection.h"
#include "worldgen/GenWorld.h"

// One member place of a layout, relative to the leader in the formation's own frame.
class FormationParamsSlot : public kj::ObjectPoolAllocated<FormationParamsSlot, 256> {
public:
    virtual ~FormationParamsSlot();

    kj::String type; // the member's role
    kj::Vector2<float> positionOffset{0.0f, 0.0f}; // world units, turned with the formation
    kj::Quaternion orientationOffset; // the member faces orientationOffset * the formation's
};
KJ_DECLARE_CLASS(FormationParamsSlot);

class Formation : public kj::ObjectPoolAllocated<Formation, 256> {
public:
    virtual ~Formation();

    kj::String leaderType;
    kj::Vector2<float> positionOffsetOutsideLeader{0.0f, 0.0f}; // kept by the placed formation
    kj::Array<FormationParamsSlot> slots; // the members after the leader
};
KJ_DECLARE_CLASS(Formation);

class FormationParams : public kj::ObjectPoolAllocated<FormationParams, 256> {
public:
    virtual ~FormationParams();

    kj::Hash<kj::String, Formation> formations;
};
KJ_DECLARE_CLASS(FormationParams);

// Role to the entity name that fills it (resolved through the story generator's names).
class FormationMapping : public kj::ObjectPoolAllocated<FormationMapping, 256> {
public:
    virtual ~FormationMapping();

    kj::Hash<kj::String, kj::String> types;
};
KJ_DECLARE_CLASS(FormationMapping);

class FormationMappingParams : public kj::ObjectPoolAllocated<FormationMappingParams, 256> {
public:
    virtual ~FormationMappingParams();

    kj::Hash<kj::String, FormationMapping> mapping;
};
KJ_DECLARE_CLASS(FormationMappingParams);

// Spawners that run, in order, wherever a spawner object names the group.
class ObjectGroupParams : public kj::ObjectPoolAllocated<ObjectGroupParams, 256> {
public:
    virtual ~ObjectGroupParams();

    kj::Hash<kj::String, kj::Array<kj::SharedPtr<GenSpawner>>> groups;
};
KJ_DECLARE_CLASS(ObjectGroupParams);
