// The interior world: an authored place from its description alone. Its grids are one cell larger
// than the world in each direction; heights come from an optional raw file, biomes from an
// optional image or one named biome; the authored roads, areas and spawners are centred on the
// world's middle, heights relative to the water level.
#include "engine/core/Exception.h"
#include "engine/math/Random.h"
#include "worldgen/BiomeTable.h"
#include "worldgen/FolderPath.h"
#include "worldgen/GenWorlds.h"
#include "worldgen/Grid.h"
#include "worldgen/LandmarkStamping.h"
#include "worldgen/MapObject.h"
#include "worldgen/MapObjectServices.h"
#include "worldgen/SmallWorlds.h"
#include "worldgen/SpawnAll.h"
#include "worldgen/WorldGenContext.h"
#include "worldgen/WorldMap.h"

namespace {

// Names are relative to the interiors folder: "hall.raw" becomes "Worlds/Interiors/hall.raw" below
// the content directory.
kj::String interiorPath(const WorldGenContext& context, const kj::String& name)
{
    const kj::String relative = kj::String::format("Worlds/Interiors/%s", name.cStr());
    return pathBelowFolder(context.contentDirectory.cStr(), relative.cStr());
}

} // namespace

bool GenWorldInterior::generateMaps(WorldGenContext& context, const kj::String& savePath, WorldMap& worldMap,
                                    bool tryCache, bool allowGenerate, bool keepFogOfWar)
{
    return generateMapsByFlags(context, savePath, worldMap, tryCache, allowGenerate, false, [&] {
        const kj::Vector2<int32_t> cells = smallWorldCells(context);
        // One more than the cells, since a row of 64 cells has 65 corner points. The grids below
        // are all made or loaded at this size.
        const int32_t width = cells.x + 1;
        const int32_t height = cells.y + 1;
        kj::FileSystem& files = context.files();

        // This flat grid stays in place when no height map is named or when loading returns null,
        // so a null result gives ground at 0 and no error.
        worldMap.heights = FloatGrid(width, height, 0.0f);
        if (!heightMap.isEmpty()) {
            const kj::String path = interiorPath(context, heightMap);
            // The file's grid has exactly the map's size.
            if (const kj::AutoPtr<FloatGrid> source = loadRawFloatGrid(path.cStr(), width, height, files))
                worldMap.heights = std::move(*source);
        }

        if (!context.biomeTable)
            throw kj::Exception("GenWorldInterior: the world has no biome table");
        // The image wins over the named biome, which is then not looked up at all, so a wrong
        // biome name shows only when biomeMap is empty.
        if (!biomeMap.isEmpty()) {
            const kj::String path = interiorPath(context, biomeMap);
            context.biomeTable->loadBiomeImage(worldMap.biomes, files, path.cStr(), width, height);
        } else {
            const uint16_t id = context.biomeTable->findBiomeId(biome.cStr());
            if (id == BiomeTable::kNoBiome)
                throw kj::Exception(kj::String::format("Biome \"%s\" not found!", biome.cStr()));
            worldMap.biomes = Grid16(width, height);
            worldMap.biomes.fill(id);
        }
        worldMap.landscape = Grid16(width, height);
        worldMap.occupation = Grid16(width, height);
        makeFogOfWar(context, savePath, worldMap, keepFogOfWar);
        nameWorldMap(context, worldMap, name, descriptionShort, weatherName);

        // The map's copies are shifted, not the description's own roads and areas, so a second
        // build starts from the authored coordinates again.
        worldMap.roads = roads;
        worldMap.areas = areas;
        // Authored positions are measured from the world's middle, the map's from its corner. In a
        // world 200 by 100 with water level 10, the road point (-100, 0, 2) becomes (0, 50, 12).
        const float hx = context.worldSize->x * 0.5f;
        const float hy = context.worldSize->y * 0.5f;
        const float hz = context.waterLevel;
        for (WorldMapRoad& road : worldMap.roads) {
            road.isGenerated = false;
            if (context.roadModifiers) {
                const float modified = mapObjectServices().roadModifierWidth(*context.roadModifiers, road.name);
                // A modifier's width replaces the authored one outright; with 0 or less the road
                // keeps its own.
                if (modified > 0.0f)
                    road.width = modified;
            }
            for (WorldMapRoadPoint& point : road.points)
                point.position = point.position + kj::Vector3<float>(hx, hy, hz);
        }
        for (WorldMapArea& area : worldMap.areas) {
            for (kj::Vector2<float>& point : area.points)
                point = point + kj::Vector2<float>(hx, hy);
            // Area points have no height, so only the height range takes the water level: with
            // level 10, a range of -5 to 3 becomes 5 to 13.
            area.minZ += hz;
            area.maxZ += hz;
        }
    });
}

kj::Array<kj::AutoPtr<MapObjectBase>>& GenWorldInterior::populate(kj::Array<kj::AutoPtr<MapObjectBase>>& objects,
                                                                  WorldGenContext& context, const Terrain& terrain,
                                                                  EntityFactory& factory)
{
    objects.clear();
    kj::Random random;
    random.seed(context.seed);
    // Uses the same half extents as the roads and areas in generateMaps, so that the spawners line
    // up with them: a world 200 by 100 gives (100, 50).
    const kj::Vector3<float> centre(context.worldSize->x * 0.5f, context.worldSize->y * 0.5f, 0.0f);
    spawnAllAt(objects, spawners, factory, context, centre, kj::Quaternion(), random);
    finishSmallWorld(objects, context, terrain, factory, random);
    return objects;
}
