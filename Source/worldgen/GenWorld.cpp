/*
 * Holds what the generators share: the seed, the call flags, the choice between caches and
 * building, and the fog of war. WorldGenCalls turns "new" or "loaded" into flags, which a
 * generator's generateMaps hands to generateMapsByFlags; that reads the caches or runs the
 * generator's buildMaps callback. A callback can call makeFogOfWar once the world size is known.
 * The base classes also give defaults for generators without landmarks and spawners without
 * placement rules.
 */
#include "worldgen/GenWorld.h"

#include "engine/core/Exception.h"
#include "engine/io/Log.h"
#include "engine/reflection/Reflect.h"
#include "worldgen/MapObject.h"
#include "worldgen/WorldCache.h"
#include "worldgen/WorldGenContext.h"
#include "worldgen/WorldMap.h"

#include <cmath>

// Identifier "a" (97) gives -27 * 31 + 97 = -740, and base seed 2 makes that -1480, or 4294965816
// unsigned. A base seed of 0 gives 0 for every identifier. The cast to signed char keeps bytes
// above 127 the same on platforms where plain char is unsigned.
uint32_t computeWorldSeed(const kj::String& identifier, uint32_t baseSeed) noexcept
{
    uint32_t h = uint32_t(-27);
    for (int32_t i = 0; i < identifier.length(); ++i)
        h = h * 31u + uint32_t(int32_t(static_cast<signed char>(identifier[i])));
    return h * baseSeed;
}

WorldGenCalls WorldGenCalls::newWorld() noexcept
{
    return WorldGenCalls{false, true, false, true};
}

WorldGenCalls WorldGenCalls::loadedWorld(bool hasDataCache, uint32_t storedVersion) noexcept
{
    // The stored version counts only when a data cache exists. Without one the flags are those of
    // a current world, so building stays forbidden and unreadable caches make generateMaps return
    // false.
    const bool outdated = hasDataCache && storedVersion < kWorldMapVersion;
    return WorldGenCalls{!outdated, outdated, outdated, outdated};
}

GenWorld::~GenWorld() = default;

bool GenWorld::listLandmarkFiles(kj::Array<kj::String>& mayPlace, kj::Array<kj::String>& mustPlace) const
{
    mayPlace.clear();
    mustPlace.clear();
    return true;
}
GenSpawner::~GenSpawner() = default;

void GenSpawner::spawnNested(SpawnResult& result, EntityFactory&, WorldGenContext&, const kj::Vector3<float>&,
                             const kj::Quaternion&, const SpawnGround&, const SpawnAccept&, kj::Random&, int32_t) const
{
    // Sets a value holding no objects: nothing was placed, which differs from a rejected
    // placement.
    result.set();
}

bool GenWorld::generateMapsByFlags(WorldGenContext& context, const kj::String& savePath, WorldMap& worldMap,
                                   bool tryCache, bool allowGenerate, bool sizeFromCache,
                                   const std::function<void()>& buildMaps)
{
    if (tryCache && loadWorldCache(savePath, context, worldMap, sizeFromCache)) {
        // The cached grid decides the horizontal size: 512 cells at a tile scale of 2 give 1024.
        // The z size is not touched.
        if (sizeFromCache) {
            context.worldSize->x = float(worldMap.heights.width()) * context.tileScale;
            context.worldSize->y = float(worldMap.heights.height()) * context.tileScale;
        }
        return true;
    }
    if (!allowGenerate)
        return false;
    buildMaps();
    return true;
}

void GenWorld::makeFogOfWar(WorldGenContext& context, const kj::String& savePath, WorldMap& worldMap,
                            bool keepFogOfWar)
{
    // Partial cells round up: 1000 units in cells of 16 are 62.5, so 63 cells.
    const float c = 1.0f / context.fogOfWarCellSize;
    const float width = std::ceil(c * context.worldSize->x);
    const float height = std::ceil(c * context.worldSize->y);
    // Tested before any cast, since converting a float of 2^31 or more to int32_t is undefined.
    // The negated comparisons also catch NaN and the infinity that a cell size of 0 produces.
    if (!(context.fogOfWarCellSize > 0.0f) || !(width >= 0.0f && width < 2147483648.0f) ||
        !(height >= 0.0f && height < 2147483648.0f))
        throw kj::Exception(kj::String::format("Fog of war: cells of %g world units cannot cover %g x %g",
                                               double(context.fogOfWarCellSize), double(context.worldSize->x),
                                               double(context.worldSize->y)));
    if (keepFogOfWar) {
        kj::String lost("its cache is missing");
        // A damaged cache must not stop the build, so its exception only becomes the reason in the
        // warning.
        try {
            // Read into a separate map, so worldMap changes only once the shape has matched.
            WorldMap saved;
            if (loadFogOfWarCache(savePath, context, saved)) {
                // Only a fog of war of this world's shape is kept.
                if (saved.fogOfWar.width() == int32_t(width) && saved.fogOfWar.height() == int32_t(height)) {
                    worldMap.fogOfWar = std::move(saved.fogOfWar);
                    return;
                }
                lost = kj::String::format("%d x %d cells, the world has %d x %d", saved.fogOfWar.width(),
                                          saved.fogOfWar.height(), int32_t(width), int32_t(height));
            }
        } catch (const kj::Exception& e) {
            // Trailing newlines are cut because the text lands in the middle of a log line.
            lost = kj::String(e.what());
            while (lost.endsWith("\n"))
                lost = lost.substring(0, lost.length() - 1);
        }
        print_message("WARNING: the saved fog of war of \"%s\" is not kept: %s; the map starts unexplored\n",
                      context.worldId.identifier.cStr(), lost.cStr());
    }
    worldMap.fogOfWar.setSize(int32_t(width), int32_t(height));
    // A set bit is an unexplored cell.
    worldMap.fogOfWar.fill(true);
}

KJ_REGISTER_CLASS(GenWorld, kj::RTTINoParent);
KJ_REGISTER_CLASS(GenSpawner, kj::RTTINoParent);
