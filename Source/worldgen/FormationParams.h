#pragma once
// The formation layouts, the role mappings and the named object groups of a world, each read
// from its own settings file:
//
//   FormationParams { formations = { 'Patrol' : { leaderType = 'Captain'
//                         slots = [ { type = 'Guard' positionOffset = (-2, -2) } ] } } }
//   FormationMappingParams { mapping = { 'Bandits' : { types = { 'Captain' : 'BanditChief' } } } }
//   ObjectGroupParams { groups = { 'Market' : [ SpawnerObject { names = [ 'Stall' ] } ] } }
//
// A SpawnerFormation names one layout and one mapping; a role means only what the mapping makes
// of it.
#include "engine/core/Array.h"
#include "engine/core/Hash.h"
#include "engine/core/ObjectPool.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"
#include "engine/reflection/Reflection.h"
#include "worldgen/Spawners.h"

// One member place of a layout, relative to the leader in the formation's own frame.
class FormationParamsSlot : public kj::ObjectPoolAllocated<FormationParamsSlot, 256> {
public:
    FormationParamsSlot() = default;
    FormationParamsSlot(const FormationParamsSlot&) = default;
    FormationParamsSlot& operator=(const FormationParamsSlot&) = default;
    virtual ~FormationParamsSlot();

    kj::String type; // the member's role
    kj::Vector2<float> positionOffset{0.0f, 0.0f};
    kj::Quaternion orientationOffset; // applied before the formation's orientation
};
KJ_DECLARE_CLASS(FormationParamsSlot);

class Formation : public kj::ObjectPoolAllocated<Formation, 256> {
public:
    Formation() = default;
    Formation(const Formation&) = default;
    Formation& operator=(const Formation&) = default;
    virtual ~Formation();

    kj::String leaderType;
    kj::Vector2<float> positionOffsetOutsideLeader{0.0f, 0.0f};
    kj::Array<FormationParamsSlot> slots; // the members after the leader
};
KJ_DECLARE_CLASS(Formation);

class FormationParams : public kj::ObjectPoolAllocated<FormationParams, 256> {
public:
    FormationParams() = default;
    FormationParams(const FormationParams&) = default;
    FormationParams& operator=(const FormationParams&) = default;
    virtual ~FormationParams();

    kj::Hash<kj::String, Formation> formations; // by layout name
};
KJ_DECLARE_CLASS(FormationParams);

// Role -> entity name.
class FormationMapping : public kj::ObjectPoolAllocated<FormationMapping, 256> {
public:
    FormationMapping() = default;
    FormationMapping(const FormationMapping&) = default;
    FormationMapping& operator=(const FormationMapping&) = default;
    virtual ~FormationMapping();

    kj::Hash<kj::String, kj::String> types;
};
KJ_DECLARE_CLASS(FormationMapping);

class FormationMappingParams : public kj::ObjectPoolAllocated<FormationMappingParams, 256> {
public:
    FormationMappingParams() = default;
    FormationMappingParams(const FormationMappingParams&) = default;
    FormationMappingParams& operator=(const FormationMappingParams&) = default;
    virtual ~FormationMappingParams();

    kj::Hash<kj::String, FormationMapping> mapping; // by mapping name
};
KJ_DECLARE_CLASS(FormationMappingParams);

class ObjectGroupParams : public kj::ObjectPoolAllocated<ObjectGroupParams, 256> {
public:
    ObjectGroupParams() = default;
    ObjectGroupParams(const ObjectGroupParams&) = default;
    ObjectGroupParams& operator=(const ObjectGroupParams&) = default;
    virtual ~ObjectGroupParams();

    // The spawners of each group, in order; copies share them.
    kj::Hash<kj::String, kj::Array<kj::SharedPtr<GenSpawner>>> groups;
};
KJ_DECLARE_CLASS(ObjectGroupParams);
