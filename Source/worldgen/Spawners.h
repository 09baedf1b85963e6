#pragma once
// The spawners of biomes, landmarks and object groups: configuration records that populating a
// world turns into placed objects. Each is written in text as its class name and block:
//
//   spawners = [ SpawnerObject { name = 'Wolf' objectCountRange = (1, 3) children = [ ... ] }
//                SpawnerEntrancePortal { name = '<UNIQUE>' } ]
//
// SpawnerObject places objects with random count, offset, rotation and scale and runs its
// children at each; SpawnerEntrancePortal places one portal; SpawnerFormation places a formation.
// SpawnerGroup is made by the dungeon code alone and never read from a file.
#include "engine/core/Array.h"
#include "engine/core/AutoPtr.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"
#include "data/WorldEnums.h"
#include "engine/reflection/Reflection.h"
#include "worldgen/GenWorld.h"

#include <cstdint>

class SpawnerObject : public GenSpawner {
public:
    // Draws the chance, then the count; per object the name (from objects), the jitter, the
    // angles, then the group's draws or the scale (and an exit portal's), then the children's.
    void spawnNested(SpawnResult& result, EntityFactory& factory, WorldGenContext& context,
                     const kj::Vector3<float>& origin, const kj::Quaternion& originOrientation,
                     const SpawnGround& ground, const SpawnAccept& accept, kj::Random& random,
                     int32_t groupDepth) const override;
    const kj::RTTITypeClass* getType() const override;
    // Refuses an object count range whose maximum is below its minimum.
    kj::String checkParsed() const;

    float spawnChance = 100.0f; // percent
    kj::Vector2<int32_t> spawnSpread{1, 1};
    kj::Vector3<float> position{0.0f, 0.0f, 0.0f}; // turned with the caller's orientation
    kj::Vector3<float> positionJitterMin{0.0f, 0.0f, 0.0f};
    kj::Vector3<float> positionJitterMax{0.0f, 0.0f, 0.0f};
    kj::Quaternion orientation;
    kj::Quaternion orientationFix; // the entity object's alone
    kj::Vector3<float> angleJitterMin{0.0f, 0.0f, 0.0f}; // degrees about x, y, z
    kj::Vector3<float> angleJitterMax{0.0f, 0.0f, 360.0f};
    kj::Vector2<float> scaleRange{1.0f, 1.0f};
    kj::Vector2<int32_t> objectCountRange{1, 1}; // inclusive
    kj::Vector2<float> terrainHeightDiffRange{-1.0f, -1.0f}; // a bound below 0 is not tested
    float terrainAngleWeight = 0.0f; // 0 upright, 1 along the terrain normal
    kj::Array<kj::String> objects; // one drawn per object; empty: `name`
    kj::String name;
    kj::String formName;
    SpawnerSnapMode snapMode = SpawnerSnapMode::Ground;
    kj::Array<kj::SharedPtr<GenSpawner>> children; // run at every placed object
    DecorationType decorationType = DecorationType::None;
    bool isScaleBaked = false;
};
KJ_DECLARE_CLASS(SpawnerObject);

class SpawnerEntrancePortal : public GenSpawner {
public:
    // Draws nothing. "<UNIQUE>" becomes "<world identifier>-Portal-NN", numbered per world in
    // spawn order from 01.
    void spawnNested(SpawnResult& result, EntityFactory& factory, WorldGenContext& context,
                     const kj::Vector3<float>& origin, const kj::Quaternion& originOrientation,
                     const SpawnGround& ground, const SpawnAccept& accept, kj::Random& random,
                     int32_t groupDepth) const override;
    const kj::RTTITypeClass* getType() const override;

    kj::String name; // "<UNIQUE>": a name of its own within the world
    kj::Vector3<float> position{0.0f, 0.0f, 0.0f};
    kj::Quaternion rotation;
    SpawnerSnapMode snapMode = SpawnerSnapMode::None;
    DecorationType decorationType = DecorationType::None;
};
KJ_DECLARE_CLASS(SpawnerEntrancePortal);

class SpawnerFormation : public GenSpawner {
public:
    // Draws the chance alone. A layout or mapping that is not found gives a formation without
    // members.
    void spawnNested(SpawnResult& result, EntityFactory& factory, WorldGenContext& context,
                     const kj::Vector3<float>& origin, const kj::Quaternion& originOrientation,
                     const SpawnGround& ground, const SpawnAccept& accept, kj::Random& random,
                     int32_t groupDepth) const override;
    const kj::RTTITypeClass* getType() const override;

    float spawnChance = 100.0f; // percent
    kj::Vector3<float> position{0.0f, 0.0f, 0.0f};
    kj::Quaternion orientation;
    kj::String name;    // the formation layout
    kj::String mapping; // the role-to-entity mapping
    SpawnerSnapMode snapMode = SpawnerSnapMode::Ground;
};
KJ_DECLARE_CLASS(SpawnerFormation);

// The objects of one room file, placed together. It has no default constructor, so the reflection
// refuses to make one: a group named in a file yields nothing.
class SpawnerGroup : public GenSpawner {
public:
    SpawnerGroup(const kj::Vector3<float>& position, const kj::Quaternion& rotation,
                 const kj::Array<kj::SharedPtr<GenSpawner>>& spawners);
    // Every member at the group's place (position and rotation taken onto the caller's), in
    // order; a member that places nothing or is rejected leaves the others' objects.
    void spawnNested(SpawnResult& result, EntityFactory& factory, WorldGenContext& context,
                     const kj::Vector3<float>& origin, const kj::Quaternion& originOrientation,
                     const SpawnGround& ground, const SpawnAccept& accept, kj::Random& random,
                     int32_t groupDepth) const override;
    const kj::RTTITypeClass* getType() const override;

    kj::Vector3<float> position; // from the parent, world units
    kj::Quaternion rotation;
    kj::Array<kj::SharedPtr<GenSpawner>> spawners;
};
KJ_DECLARE_CLASS(SpawnerGroup);

// A biome's own spawners ("Array" of "AutoPtr" entries): a copy moves them, leaving the source's
// entries empty.
template <>
struct kj::TypeGetter<kj::Array<kj::AutoPtr<SpawnerObject>>> {
    static const ::kj::RTTITypeClass* get();
};
