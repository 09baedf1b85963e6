#pragma once
// What world creation fills once per world and hands to every generator step: the world's
// extent, identity and seed, its settings and tables, the world map being filled and the counters
// kept across worlds. The steps change only what worldSize and worldMap point to, and the two
// counter tables. Nothing here is owned except the biome table; the rest belongs to world
// creation.
#include "data/WorldId.h"
#include "engine/core/AutoPtr.h"
#include "engine/core/Hash.h"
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
class BiomeParams;
class BrushLibrary;
class FormationMappingParams;
class FormationParams;
class GameConfig;
class LandmarkModifier;
class ObjectGroupParams;
class RoadModifier;
class StoryGenerator;
class WorldModifier;
class WorldOriginatorParams;
class WorldParams;

struct WorldGenContext {
    kj::Vector3<float>* worldSize = nullptr; // x, y the extent in world units, z the height scale
    WorldId worldId;
    uint32_t seed = 0; // computeSeed of the world's generator
    float waterLevel = 0.0f; // world height units
    const WorldParams* worldParams = nullptr;
    const GeneratorParams* generatorParams = nullptr;
    kj::AutoPtr<BiomeTable> biomeTable;
    const BiomeParams* biomeParams = nullptr;
    const FormationParams* formationParams = nullptr;
    const FormationMappingParams* formationMappingParams = nullptr;
    const ObjectGroupParams* objectGroupParams = nullptr;
    const WorldOriginatorParams* originator = nullptr; // where the player came from
    const GameConfig* gameConfig = nullptr;
    const kj::Hash<kj::String, WorldModifier>* worldModifiers = nullptr;
    const kj::Hash<kj::String, LandmarkModifier>* landmarkModifiers = nullptr; // by landmark file name
    const kj::Hash<kj::String, RoadModifier>* roadModifiers = nullptr;
    WorldMap* worldMap = nullptr; // the map being filled
    StoryGenerator* storyGenerator = nullptr;
    BrushLibrary* brushLibrary = nullptr; // the world creation's
    kj::Hash<kj::String, int32_t>* worldInstanceCounts = nullptr; // per world name, kept across worlds
    kj::Hash<kj::String, int32_t>* portalCounts = nullptr;        // per world, kept across worlds
    float fogOfWarCellSize = 1.0f; // world units per fog-of-war cell
    kj::String objectNameMapping;

    // Copies of what the world parameters and the game configuration give, for the layers below
    // them.
    float tileScale = 1.0f;               // world units per grid cell
    kj::String dataDirectory;             // the first data directory: "Brushes/" lies under it
    kj::String contentDirectory;          // the game's content folder: "Worlds/" lies under it
    kj::FileSystem* dataFiles = nullptr;  // where biome images are read (null: the disk)
    RoadSettings roads;                   // from the world parameters
    kj::gpu::Device* roadDevice = nullptr; // the generator's own, draws the roads (null: none drawn)

    // dataFiles, or the disk without them.
    kj::FileSystem& files() const;
    // Erases the forest kind (the high byte) of every landscape cell whose height is not above
    // waterLevel / worldSize z; cells outside the height grid count as height 0. Needs worldMap
    // and worldSize.
    void clearForestsUnderWater();
};
