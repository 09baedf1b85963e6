#pragma once
// The two abstract bases of the generator's polymorphic records. A pointer declared as either is
// written with the identity of the object's own class and reads back as that class; neither base
// is ever made itself, so reading a stored id of the base alone is refused.
//
// World creation drives a world's generator on the world-job thread: computeSeed, then
// generateMaps with the flags of WorldGenCalls, then, for a world that was built rather than
// read from its caches, populate; it spawns the returned objects in order.
#include "engine/core/Array.h"
#include "engine/core/AutoPtr.h"
#include "engine/core/Maybe.h"
#include "engine/core/String.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"
#include "engine/reflection/Reflection.h"

#include <cstdint>
#include <functional>

namespace kj {
class Random;
}
class EntityFactory;
class SpawnGround;
class Terrain;
class WorldId;
struct MapObjectBase;
struct WorldGenContext;
struct WorldMap;

// A world's seed: h = -27, then h = h * 31 + c for each signed character of the identifier, all
// modulo 2^32, times the base seed modulo 2^32.
uint32_t computeWorldSeed(const kj::String& identifier, uint32_t baseSeed) noexcept;

// The flags world creation passes to generateMaps, and whether it populates the world after.
struct WorldGenCalls {
    bool tryCache = false;
    bool allowGenerate = true;
    bool keepFogOfWar = false;
    bool populate = true;

    // A new game, or a portal to a world without a save: built and populated.
    static WorldGenCalls newWorld() noexcept;
    // A saved world: a current one (or one whose "Data" cache is missing) comes from its caches
    // alone and is not populated; an outdated one (a stored version below kWorldMapVersion) is
    // built again and populated, keeping the player's fog of war.
    static WorldGenCalls loadedWorld(bool hasDataCache, uint32_t storedVersion) noexcept;
};

// A world's generator: the continent, landmark, interior and dungeon generators derive from it.
class GenWorld {
public:
    GenWorld() = default;
    GenWorld(const GenWorld&) = default;
    GenWorld& operator=(const GenWorld&) = default;
    virtual ~GenWorld();

    // A pure function of the world, the base seed and the generator's own settings.
    virtual uint32_t computeSeed(const WorldId& worldId, uint32_t baseSeed) const = 0;
    // Fills worldMap (the context's own) from the save's caches (tryCache) or by building it
    // (allowGenerate); false only when the caches were not read and building is not allowed, and
    // the map is then untouched. Failures of the steps are thrown.
    virtual bool generateMaps(WorldGenContext& context, const kj::String& savePath, WorldMap& worldMap, bool tryCache,
                              bool allowGenerate, bool keepFogOfWar) = 0;
    // Clears objects and fills it with the world's map objects, in the order of the steps.
    virtual kj::Array<kj::AutoPtr<MapObjectBase>>& populate(kj::Array<kj::AutoPtr<MapObjectBase>>& objects,
                                                            WorldGenContext& context, const Terrain& terrain,
                                                            EntityFactory& factory) = 0;
    virtual const kj::RTTITypeClass* getType() const = 0;
    // The landmark files of a world this generator builds: every landmark it places is of a file
    // of mayPlace, and it places one of each file of mustPlace. False where only building tells
    // (a prebuilt map brings its own). A generator without landmarks: true, both empty.
    virtual bool listLandmarkFiles(kj::Array<kj::String>& mayPlace, kj::Array<kj::String>& mustPlace) const;

protected:
    // The flags' rule every generator follows: with tryCache the whole world from the caches
    // (true at once; sizeFromCache sets x and y of the world size to the height grid's size times
    // the tile scale); otherwise false without allowGenerate, else buildMaps and true.
    static bool generateMapsByFlags(WorldGenContext& context, const kj::String& savePath, WorldMap& worldMap,
                                    bool tryCache, bool allowGenerate, bool sizeFromCache,
                                    const std::function<void()>& buildMaps);
    // The fog-of-war step of building: with keepFogOfWar the save's "FogOfWar" cache, and where
    // that was not asked for or could not be kept (missing, damaged or of another shape: logged,
    // the map starting unexplored) a fresh grid of ceil(x / cell) by ceil(y / cell) cells of the
    // world size, every bit set.
    static void makeFogOfWar(WorldGenContext& context, const kj::String& savePath, WorldMap& worldMap,
                             bool keepFogOfWar);
};
KJ_DECLARE_CLASS(GenWorld);

// What a spawner placed: the objects in order (possibly none), or no value when the placement
// was rejected, and then nothing of it stays.
using SpawnResult = kj::Maybe<kj::Array<kj::AutoPtr<MapObjectBase>>>;
// Answers for a finished map object whether it is kept; empty keeps everything.
using SpawnAccept = std::function<bool(const MapObjectBase&)>;

// A spawner placed by a landmark or a biome.
class GenSpawner {
public:
    // Object groups nest at most this deep; deeper is taken for a group that names itself.
    static constexpr int32_t kMaxGroupDepth = 32;

    GenSpawner() = default;
    GenSpawner(const GenSpawner&) = default;
    GenSpawner& operator=(const GenSpawner&) = default;
    virtual ~GenSpawner();

    // Places what the spawner describes at the caller's origin and orientation into result,
    // drawing from random in a fixed order; the spawner itself does not change. Throws
    // kj::Exception for an object group that names itself, directly or through others.
    void spawn(SpawnResult& result, EntityFactory& factory, WorldGenContext& context, const kj::Vector3<float>& origin,
               const kj::Quaternion& originOrientation, const SpawnGround& ground, const SpawnAccept& accept,
               kj::Random& random) const
    {
        spawnNested(result, factory, context, origin, originOrientation, ground, accept, random, 0);
    }
    // spawn inside groupDepth object groups. A spawner without placement rules places nothing.
    virtual void spawnNested(SpawnResult& result, EntityFactory& factory, WorldGenContext& context,
                             const kj::Vector3<float>& origin, const kj::Quaternion& originOrientation,
                             const SpawnGround& ground, const SpawnAccept& accept, kj::Random& random,
                             int32_t groupDepth) const;

    virtual const kj::RTTITypeClass* getType() const = 0;
};
KJ_DECLARE_CLASS(GenSpawner);
