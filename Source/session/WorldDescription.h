#pragma once
// WorldDescription: everything one world reads from its description files, which are the world's
// own file (GeneratorParams) and the shared settings files of the mod's data path table:
//
//   kj::SharedPtr<WorldDescription> description;
//   loadWorldDescription(description, config, "Interior-Mill", &sequences);
//   // read from "Mods/Trevinor/Worlds/Interiors/Interior-Mill.txt" and the settings files
//
// Everything is read from the data archive. A missing file, a parse error, a failed check or a
// failed lookup throws (kj::IOException, kj::ParseError, kj::RequireError, kj::Exception).
#include "engine/core/Array.h"
#include "engine/core/Hash.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"
#include "renderer/TerrainParams.h"
#include "world/StoryGenerator.h"
#include "world/WorldModifiers.h"
#include "world/WorldParams.h"
#include "worldgen/BiomeParams.h"
#include "worldgen/DisposableEntitySpawner.h"
#include "worldgen/Formations.h"
#include "worldgen/GeneratorParams.h"

class ConfigParser;
class GameConfig;
class GameContext;
class TextSequenceSet;

// A world's story generator, from a process-wide pool of 256 per block that never shrinks. Made
// and destroyed only by world record creation and the destruction of descriptions, never while
// another world job runs.
class PooledStoryGenerator : public StoryGenerator, public kj::ObjectPoolAllocated<PooledStoryGenerator, 256> {
public:
    using StoryGenerator::StoryGenerator;
    using kj::ObjectPoolAllocated<PooledStoryGenerator, 256>::operator new;
    using kj::ObjectPoolAllocated<PooledStoryGenerator, 256>::operator delete;
};

class WorldDescription {
public:
    WorldDescription() = default;
    WorldDescription(const WorldDescription&) = delete;
    WorldDescription& operator=(const WorldDescription&) = delete;
    // Returns a set story generator to its pool.
    ~WorldDescription();

    WorldParams worldParams;
    GeneratorParams generatorParams; // background filled by WorldParams::findBackground
    MinimapParams minimapParams;
    TerrainParams terrainParams;
    BiomeParams biomeParams;
    TimeParams timeParams; // the world's own entry of WorldParams' time table, else "Default"
    kj::Hash<kj::String, DisposableEntitySpawner> landmarkEntitySpawners;
    kj::Hash<kj::String, DisposableEntitySpawner> biomeEntitySpawners;
    kj::Hash<kj::String, WorldModifier> worldModifiers;
    kj::Hash<kj::String, LandmarkModifier> landmarkModifiers;
    kj::Hash<kj::String, AreaModifier> areaModifiers;
    kj::Hash<kj::String, RoadModifier> roadModifiers;
    kj::Array<DreamRecipe> dreamRecipes;
    PooledStoryGenerator* storyGenerator = nullptr; // set by world record creation
    FormationParams formationParams;
    FormationMappingParams formationMappingParams;
    ObjectGroupParams objectGroupParams; // merged from every object group file, later files winning
};

// Throws kj::Exception for a world name that could leave its folder or be spliced into another
// file name: one holding "/", "\" or "..", or an empty one.
void checkWorldFileName(const kj::String& worldName);
// The path of the world's own file below the content directory: "Worlds/Interiors/" for a name
// containing "Interior-", then "Worlds/Landmarks/" for "Landmark-", "Worlds/Rooms/" for "Room-",
// else "Worlds/". Throws as checkWorldFileName does.
kj::String getWorldConfigPath(const GameConfig& config, const kj::String& worldName);
// The WorldParams, MinimapParams and TerrainParams blocks of the parser's text.
void parseWorldSettings(ConfigParser& parser, WorldParams* world, MinimapParams* minimap, TerrainParams* terrain);
// Reads every description file of the world into a new out (released when a step throws); the
// text sequences too when sequences is given. Needs the data path table.
void loadWorldDescription(kj::SharedPtr<WorldDescription>& out, const GameConfig& config, const kj::String& worldName,
                          TextSequenceSet* sequences);
// Reads the sound settings file again into the context's sound parameters and hands the audio
// (when there is one) a copy of their echo and reverb presets.
void reloadSoundSettings(GameContext& context);
