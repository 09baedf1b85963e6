#pragma once
// What world creation hands the generator, as far as terrain synthesis reads it so far: the
// generator settings, the world's biome table, and the world map whose grids the output nodes
// fill.
#include "engine/core/AutoPtr.h"
#include "engine/core/String.h"
#include "engine/math/Vector.h"
#include "worldgen/BiomeTable.h"
#include "worldgen/GeneratorParams.h"
#include "worldgen/Grid.h"

#include <cstdint>

struct WorldGenContext {
    kj::Vector3<float>* worldSize = nullptr;
    uint32_t seed = 0;
    float waterLevel = 0.0f;
    const GeneratorParams* generatorParams = nullptr;
    kj::AutoPtr<BiomeTable> biomeTable;
};

// The world's grids: normalised heights (0 to 1 of the world's vertical extent) and biome ids.
struct WorldMap {
    FloatGrid heights;
    Grid16 biomes;
};
