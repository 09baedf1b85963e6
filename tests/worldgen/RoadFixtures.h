#pragma once
// A small world for the road tests: flat height, biome, mask and occupation grids, a biome table
// with "Grass", "Road" and "Dirt", a brush library, and a road generator over a device (null: none).
#include "engine/gpu/Device.h"
#include "worldgen/BiomeParams.h"
#include "worldgen/BiomeTable.h"
#include "worldgen/BrushLibrary.h"
#include "worldgen/GenLandmarkParams.h"
#include "worldgen/RoadDrawing.h"
#include "worldgen/RoadGenerator.h"
#include "worldgen/RoadPassParams.h"
#include "worldgen/WorldGenContext.h"

#include <memory>

namespace kjtest {

struct RoadWorld {
    explicit RoadWorld(int32_t width = 64, int32_t height = 64, float ground = 0.25f)
        : heights(width, height, ground), roadMask(width, height, 0.0f), biomes(width, height),
          occupation(width, height)
    {
        BiomeParams biomeParams;
        for (const char* name : {"Grass", "Road", "Dirt"}) {
            GenBiome biome;
            biome.name = name;
            biomeParams.biomes.append(biome);
        }
        context.biomeTable = BiomeTable::create(biomeParams);
        grass = context.biomeTable->findBiomeId("Grass");
        biomes.fill(grass);
        size = kj::Vector3<float>(float(width), float(height), 100.0f);
        context.worldSize = &size;
        context.seed = 1234;
        context.tileScale = 1.0f;
        context.brushLibrary = &brushes;
        context.roads.roadSubdivisionCount = 0;
    }

    RoadPassGrids grids() { return RoadPassGrids{&heights, &roadMask, &biomes, &occupation, &roads}; }
    RoadGenerator& generator(kj::gpu::Device* device)
    {
        made = std::make_unique<RoadGenerator>(pass, context, context.waterLevel / size.z, device);
        return *made;
    }

    FloatGrid heights;
    FloatGrid roadMask;
    Grid16 biomes;
    Grid16 occupation;
    kj::Array<WorldMapRoad> roads;
    kj::Vector3<float> size;
    BrushLibrary brushes;
    GenRoadPassParams pass;
    WorldGenContext context;
    uint16_t grass = 0;
    std::unique_ptr<RoadGenerator> made;
};

// A road of type name through the points (cells, z heights).
inline WorldMapRoad roadThrough(std::initializer_list<kj::Vector3<float>> points, float width = 3.0f,
                                const char* name = "RoadSide")
{
    WorldMapRoad road;
    road.name = name;
    road.biome = "Road";
    road.startLandmark = "A";
    road.endLandmark = "B";
    road.width = width;
    for (const kj::Vector3<float>& p : points)
        road.points.emplace().position = p;
    return road;
}

} // namespace kjtest
