// The dungeon world's maps: a grid of rock grown into rooms and corridors, with the spawners of
// its room contents and sockets kept for populating.
#include "engine/core/Exception.h"
#include "engine/math/Random.h"
#include "worldgen/BiomeTable.h"
#include "worldgen/BspDungeonGenerator.h"
#include "worldgen/GenWorlds.h"
#include "worldgen/Grid.h"
#include "worldgen/MapObject.h"
#include "worldgen/OwnedListType.h"
#include "worldgen/SmallWorlds.h"
#include "worldgen/SpawnAll.h"
#include "worldgen/WorldGenContext.h"
#include "worldgen/WorldMap.h"

#include <cmath>

namespace {

// Cells of cellSize covering extent, rounded up.
int32_t cellsOver(float extent, float cellSize)
{
    // Rounding up covers a partial last cell: 1000 world units in cells of 3 give 333.3 and so
    // 334.
    const float cells = std::ceil(extent / cellSize);
    // The comparisons are negated so that a NaN, as from 0 divided by 0, fails them too. The check
    // comes before the cast because converting an out-of-range float to an integer is undefined.
    if (!(cellSize > 0.0f) || !(cells >= 0.0f && cells <= 16384.0f))
        throw kj::Exception(kj::String::format("GenWorldDungeon: cells of %g world units cannot cover %g",
                                               double(cellSize), double(extent)));
    return int32_t(cells);
}

} // namespace

bool GenWorldDungeon::generateMaps(WorldGenContext& context, const kj::String& savePath, WorldMap& worldMap,
                                   bool tryCache, bool allowGenerate, bool keepFogOfWar)
{
    return generateMapsByFlags(context, savePath, worldMap, tryCache, allowGenerate, false, [&] {
        const float cellSize = context.tileScale;
        const int32_t width = cellsOver(context.worldSize->x, cellSize);
        const int32_t height = cellsOver(context.worldSize->y, cellSize);
        if (!context.biomeTable)
            throw kj::Exception("GenWorldDungeon: the world has no biome table");
        // Looked up before any grid is made, so an unknown biome name throws while the world map's
        // grids are still as they were.
        const int32_t biomeIndex = context.biomeTable->findBiomeIndex(biome.cStr());
        if (biomeIndex < 0)
            throw kj::Exception(kj::String::format("Biome \"%s\" not found!", biome.cStr()));
        const uint16_t biomeId = context.biomeTable->ids[biomeIndex];
        worldMap.heights = FloatGrid(width, height, 0.0f);
        worldMap.occupation = Grid16(width, height);
        worldMap.landscape = Grid16(width, height);
        worldMap.biomes = Grid16(width, height);
        worldMap.biomes.fill(biomeId);
        makeFogOfWar(context, savePath, worldMap, keepFogOfWar);
        nameWorldMap(context, worldMap, name, descriptionShort, weatherName);

        BspDungeonGenerator generator;
        generator.params = params;
        // The copy takes the commands; they come back however the steps end.
        struct GiveBack {
            GenDungeonParams& to;
            GenDungeonParams& from;
            // giveBack is declared after generator, so it is destroyed first, while
            // generator.params still exists. This holds when a step throws as well.
            ~GiveBack() { moveOwnedList(to.socketCommands, from.socketCommands); }
        } giveBack{params, generator.params};
        // The order matters, as all steps work on the one generator: the layout comes first, then
        // its rooms go into the height and biome grids, then they yield spawners. Both grids must
        // already have their full size here.
        generator.generate(context.seed, kj::Vector2<int32_t>(width, height));
        generator.rasterizeRooms(*context.biomeTable, worldMap.heights, worldMap.biomes);
        kj::FileSystem& files = context.files();
        // Collected apart from spawners, so that the description's own list can be saved before
        // the room spawners join it.
        kj::Array<kj::SharedPtr<GenSpawner>> generated;
        generator.populateRooms(generated, context.seed, *context.worldSize, cellSize,
                                context.contentDirectory.cStr(), files);
        // Only the first build saves the list. With 2 described and 5 generated spawners it ends
        // at 7; a second build goes back to the 2 before appending, where it would otherwise grow
        // to 12.
        if (!hasOwnSpawners) {
            ownSpawners = spawners;
            hasOwnSpawners = true;
        }
        spawners = ownSpawners;
        for (const kj::SharedPtr<GenSpawner>& spawner : generated)
            spawners.append(spawner);
    });
}

// Every spawner at the world's origin, the description's first and then the rooms'; a dungeon
// has no background, forests or graves to thin.
kj::Array<kj::AutoPtr<MapObjectBase>>& GenWorldDungeon::populate(kj::Array<kj::AutoPtr<MapObjectBase>>& objects,
                                                                 WorldGenContext& context, const Terrain&,
                                                                 EntityFactory& factory)
{
    objects.clear();
    // The room spawners are in the list only once the build steps of generateMaps have run; before
    // that, only the description's are placed.
    kj::Random random;
    random.seed(context.seed);
    spawnAllAt(objects, spawners, factory, context, kj::Vector3<float>(0.0f, 0.0f, 0.0f), kj::Quaternion(),
               random);
    return objects;
}
