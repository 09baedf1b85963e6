#pragma once
// What grows in forests, per landscape kind (the `forests` of BiomeParams), and the gameplay
// objects shared out among the forest areas:
//
//   forests = { Grass : { brushes = ['Blob-01'] objectSets = [ { forestId = BirchForest
//                 objects = [ { name = 'Birch' separationRange = (8, 12) } ] } ] } }
//   gameplayObjects = [ { name = 'Shrine' countRange = (1, 2) } ]
#include "engine/core/Array.h"
#include "engine/core/Maybe.h"
#include "engine/core/ObjectPool.h"
#include "engine/core/String.h"
#include "engine/math/Vector.h"
#include "engine/reflection/Reflection.h"

#include <cstdint>

// The forest kind held in the high byte of a landscape cell.
enum class ForestId : int32_t { Unset, AnyForest, BirchForest, Last };
KJ_DECLARE_ENUM(ForestId);

// One kind of object of a forest area.
class ForestObject : public kj::ObjectPoolAllocated<ForestObject, 256> {
public:
    virtual ~ForestObject();

    kj::String name; // entity template, through the story generator's names
    kj::Vector2<float> separationRange{15.0f, 30.0f}; // kept between objects of this kind
    int32_t noiseGroupId = -1; // equal non-negative groups share a noise offset
    float noiseScale = 1.0f;
    kj::Vector2<float> noiseCutOffRange{0.0f, 1.0f}; // of the noise mapped onto [0, 1]
    float spawnChance = 1.0f;
    kj::Vector2<float> scaleRange{1.0f, 1.0f};
    kj::Vector2<float> verticalOffsetRange{0.0f, 0.0f}; // height above the ground
    kj::Vector2<float> terrainHeightDiffRange{-1.0f, -1.0f}; // x below 0: not tested
    float terrainAngleWeight = 0.0f; // how far the object tilts with the ground
};
KJ_DECLARE_CLASS(ForestObject);

// One alternative set of objects; an area picks one set by weight.
class ForestObjectSet : public kj::ObjectPoolAllocated<ForestObjectSet, 256> {
public:
    virtual ~ForestObjectSet();

    ForestId forestId = ForestId::Unset; // Unset marks nothing
    kj::Array<ForestObject> objects;     // placed in this order
    kj::Maybe<kj::Vector2<float>> brushSizeRangeInMeters; // set: the forest's own is replaced
    int32_t selectionChance = 1;
};
KJ_DECLARE_CLASS(ForestObjectSet);

class Forest : public kj::ObjectPoolAllocated<Forest, 256> {
public:
    virtual ~Forest();

    kj::Array<kj::String> brushes; // brush images, one drawn per stamp
    kj::Vector2<float> brushSizeRangeInMeters{10.0f, 10.0f};
    kj::Array<ForestObjectSet> objectSets;
};
KJ_DECLARE_CLASS(Forest);

// An object placed a few times in the world's forest areas.
class GameplayObject : public kj::ObjectPoolAllocated<GameplayObject, 256> {
public:
    virtual ~GameplayObject();
    // Refuses a count range whose maximum is below its minimum.
    kj::String checkParsed() const;

    kj::String name;
    kj::Vector2<int32_t> countRange{0, 0}; // how many times it is placed
    kj::Vector2<float> terrainHeightDiffRange{-1.0f, -1.0f}; // x below 0: not tested
};
KJ_DECLARE_CLASS(GameplayObject);
