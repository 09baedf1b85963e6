#pragma once
// What world creation hands the generator, as far as terrain synthesis reads it so far: the
// generator settings, the world's biome table and brush library, where data files lie, and the
// world map whose grids the output nodes fill.
#include "engine/core/AutoPtr.h"
#include "engine/core/String.h"
#include "engine/math/Vector.h"
#include "worldgen/BiomeTable.h"
#include "worldgen/GeneratorParams.h"
#include "worldgen/Grid.h"
#include "worldgen/RoadSettings.h"
#include "worldgen/WorldMap.h"

#include <cstdint>

namespace kj {
class FileSystem;
namespace gpu {
class Device;
}
} // namespace kj
class BrushLibrary;

struct WorldGenContext {
    kj::Vector3<float>* worldSize = nullptr;
    uint32_t seed = 0;
    float waterLevel = 0.0f;
    const GeneratorParams* generatorParams = nullptr;
    kj::AutoPtr<BiomeTable> biomeTable;
    BrushLibrary* brushLibrary = nullptr; // the world creation's
    float tileScale = 1.0f;               // world units per grid cell
    kj::String dataDirectory;             // the first data directory: "Brushes/" lies under it
    kj::String contentDirectory;          // the game's content folder: "Worlds/" lies under it
    kj::FileSystem* dataFiles = nullptr;  // where biome images are read (null: the disk)
    RoadSettings roads;                   // from the world parameters
    kj::gpu::Device* roadDevice = nullptr; // the generator's own, draws the roads (null: none drawn)
};

