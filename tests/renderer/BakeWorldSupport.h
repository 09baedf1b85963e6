#pragma once
// A small world to bake tiles from: 24 x 24 cells of one world unit, height scale 40, regions of
// 8 x 8 cells (3 x 3), one biome "Meadow" whose single rule grows the registered model
// "BakeWorldTuft" everywhere (coverage 1, any upward slope, no tilt, scale 1). The model is one
// triangle standing on its origin with normals (0, 0, 1), tangents (1, 0, 0) and normalW 0.5.
#include "data/AssetData.h"
#include "data/Mesh.h"
#include "engine/reflection/Resource.h"
#include "game/GameConfig.h"
#include "renderer/Terrain.h"
#include "renderer/TerrainParams.h"
#include "world/WorldParams.h"
#include "worldgen/BiomeParams.h"
#include "worldgen/BiomeTable.h"
#include "worldgen/Grid.h"

#include <functional>
#include <memory>

namespace kjtest {

inline void registerBakeWorldTuft()
{
    kj::SharedPtr<AssetData> asset = kj::makeShared<AssetData>();
    asset->mesh = kj::makeShared<Mesh>();
    Mesh& mesh = *asset->mesh;
    mesh.positions = {{0.0f, 0.0f, 0.0f}, {0.5f, 0.0f, 1.0f}, {0.0f, 0.5f, 1.0f}};
    mesh.normals = {{0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f}};
    mesh.tangents = {{1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}};
    mesh.texCoords = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}};
    mesh.normalW = {0.5f, 0.5f, 0.5f};
    mesh.indices = {0, 1, 2};
    kj::registerResource("BakeWorldTuft", asset);
}

struct BakeWorld {
    static constexpr int32_t kCells = 24;
    static constexpr float kHeightScale = 40.0f;

    BakeWorld() : heights(kCells, kCells, 0.5f), biomeIds(kCells, kCells)
    {
        registerBakeWorldTuft();
        worldParams.regionSize = {8, 8};
        worldParams.tileScale = 1.0f;
        BiomeParams biomes;
        GenBiome& meadow = biomes.biomes.emplace();
        meadow.name = "Meadow";
        FoliageSpawn& tuft = meadow.foliageSpawns.emplace();
        tuft.assetName = "BakeWorldTuft";
        tuft.coverage = 1.0f;
        tuft.slopeThresholdRange = {0.0f, 1.0f};
        tuft.orientationJitter = 0.0f;
        tuft.scaleRange = {1.0f, 1.0f};
        table = kj::SharedPtr<BiomeTable>(BiomeTable::create(biomes).detach());
        const uint16_t meadowId = table->findBiomeId("Meadow");
        for (int32_t i = 0; i < kCells * kCells; ++i)
            biomeIds.cells()[i] = meadowId;
        foliageMask.resize(kCells * kCells);
    }

    // Raw height of every cell from f(cx, cy).
    void shape(const std::function<float(int32_t, int32_t)>& f)
    {
        for (int32_t y = 0; y < kCells; ++y)
            for (int32_t x = 0; x < kCells; ++x)
                heights.at(x, y) = f(x, y);
    }

    // The foliage rules of the one biome, to change before the terrain is made.
    kj::Array<FoliageSpawn>& foliageRules() { return const_cast<GenBiome&>(table->biomes[0]).foliageSpawns; }

    Terrain& terrain()
    {
        if (!m_terrain)
            m_terrain = std::make_unique<Terrain>(kj::Vector3<float>{float(kCells), float(kCells), kHeightScale},
                                                  worldParams, graphics, heights, biomeIds, table, terrainParams,
                                                  jobQueue);
        return *m_terrain;
    }

    FloatGrid heights;
    Grid16 biomeIds;
    WorldParams worldParams;
    GraphicsConfig graphics;
    kj::SharedPtr<BiomeTable> table;
    TerrainParams terrainParams;
    kj::Array<uint8_t> foliageMask;
    BackgroundJobQueue* jobQueue = nullptr;

private:
    std::unique_ptr<Terrain> m_terrain;
};

} // namespace kjtest
