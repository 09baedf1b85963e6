// The landmark world: one landmark file grown into a world of its own size, its landmark placed by
// the landmark pass on flat ground with its roads, and the road-side spawners laid along them.
#include "engine/core/Exception.h"
#include "engine/math/Random.h"
#include "worldgen/BiomeTable.h"
#include "worldgen/GenWorlds.h"
#include "worldgen/Grid.h"
#include "worldgen/LandmarkLoading.h"
#include "worldgen/LandmarkPass.h"
#include "worldgen/LandmarkRoads.h"
#include "worldgen/MapObject.h"
#include "worldgen/MapObjectServices.h"
#include "worldgen/RoadPassParams.h"
#include "worldgen/RoadSpawners.h"
#include "worldgen/SmallWorlds.h"
#include "worldgen/WorldGenContext.h"
#include "worldgen/WorldMap.h"

bool GenWorldFromLandmark::generateMaps(WorldGenContext& context, const kj::String& savePath, WorldMap& worldMap,
                                        bool tryCache, bool allowGenerate, bool keepFogOfWar)
{
    kj::FileSystem& files = context.files();
    // Every call makes the landmark anew after the description's own (the caches need its size
    // and water level too), in place of an earlier call's: a load that tries the caches and then
    // builds places it once.
    if (ownLandmarkCount < 0)
        ownLandmarkCount = landmarkParamsArray.count();
    // With 2 described landmarks the first call puts this one at index 2. The next call cuts the
    // array from 3 back to 2 and adds it there again.
    landmarkParamsArray.resize(ownLandmarkCount);
    GenLandmarkParams& landmark = landmarkParamsArray.emplace();
    loadLandmarkParams(landmark, landmarkFilename.cStr(), context, files, true);
    landmark.filename = landmarkFilename;
    // The modifier acts on the loaded values and comes before updatePlacementSize, so the size is
    // worked out from the modified landmark.
    if (context.landmarkModifiers && !context.landmarkModifiers->isEmpty())
        mapObjectServices().applyLandmarkModifier(*context.landmarkModifiers, landmarkFilename, landmark);
    if (!context.biomeTable)
        throw kj::Exception("GenWorldFromLandmark: the world has no biome table");
    landmark.updatePlacementSize(*context.biomeTable, files);
    // The origin offset is moved into the water level: an offset of 12 gives water level 12,
    // offset 0, elevation -12 and a world 12 high. The level must be taken before the offset is
    // zeroed.
    context.waterLevel = landmark.originOffset;
    landmark.originOffset = 0.0f;
    landmark.elevation.set(-context.waterLevel);
    if (!context.worldSize)
        throw kj::Exception("GenWorldFromLandmark: the world has no size");
    *context.worldSize = kj::Vector3<float>(landmark.sizeWU.x, landmark.sizeWU.y, context.waterLevel);

    // The steps use landmark, a reference into landmarkParamsArray, so nothing may add to or
    // resize that array until they are done.
    return generateMapsByFlags(context, savePath, worldMap, tryCache, allowGenerate, false, [&] {
        const kj::Vector2<int32_t> cells = smallWorldCells(context);
        worldMap.heights = FloatGrid(cells.x, cells.y, 1.0f);
        worldMap.occupation = Grid16(cells.x, cells.y);
        worldMap.biomes = Grid16(cells.x, cells.y);
        worldMap.biomes.fill(context.biomeTable->findBiomeId("BiomeDefault"));
        worldMap.landscape = Grid16(cells.x, cells.y);
        worldMap.landscape.fill(uint16_t(LandscapeId::Grass));
        makeFogOfWar(context, savePath, worldMap, keepFogOfWar);
        nameWorldMap(context, worldMap, landmark.name, landmark.descriptionShort, landmark.weatherName);

        setDefaultRoadBiome(landmarkParamsArray);
        for (GenLandmarkParams& params : landmarkParamsArray)
            params.isLandmarkWorld = true;
        // Copied only now, so that the map's own params carry the road biome and the
        // isLandmarkWorld flag set above.
        worldMap.landmarkParamsArray = landmarkParamsArray;
        // Emptied so that no landmark of an earlier map remains beside those the pass places.
        worldMap.landmarks.clear();

        kj::AutoPtr<LandmarkPassData> data = LandmarkPassData::create();
        data->seed = context.seed;
        // The pass gets pointers to the map's own grids, not copies, so these must have their
        // final size before it runs and must not be replaced while it does.
        data->heightGrid = &worldMap.heights;
        data->biomeGrid = &worldMap.biomes;
        data->gridWidth = cells.x;
        data->gridHeight = cells.y;
        GenRoadPassParams roadParams;
        LandmarkPass(data, roadParams, context, worldMap);

        kj::Random random;
        random.seed(context.seed);
        // Follows the landmark pass, because the landmark's roads are laid there. Without
        // generatorParams no road-side spawners are placed.
        if (context.generatorParams)
            placeRoadSegmentSpawners(context.generatorParams->roadSpawners, worldMap, random);
    });
}

// Unlike the prebuilt continent's populate, this accepts a context without a world map: the
// landmark spawners are skipped and finishSmallWorld still runs.
kj::Array<kj::AutoPtr<MapObjectBase>>& GenWorldFromLandmark::populate(kj::Array<kj::AutoPtr<MapObjectBase>>& objects,
                                                                      WorldGenContext& context, const Terrain& terrain,
                                                                      EntityFactory& factory)
{
    objects.clear();
    kj::Random random;
    random.seed(context.seed);
    if (context.worldMap)
        spawnLandmarkSpawners(objects, *context.worldMap, factory, context, random);
    finishSmallWorld(objects, context, terrain, factory, random);
    return objects;
}
