// Creating the record of one world on the job thread: its description, map, biome table,
// brushes, per-world seed, story generator and object name mapping.
#include "engine/core/Exception.h"
#include "engine/core/Path.h"
#include "engine/io/Log.h"
#include "engine/text/ConfigParser.h"
#include "game/DataArchive.h"
#include "game/DataPaths.h"
#include "game/GameConfig.h"
#include "game/UserConfig.h"
#include "session/GameContext.h"
#include "session/WorldDescription.h"
#include "session/WorldImpl.h"
#include "world/StoryFiles.h"
#include "world/WorldRoadSettings.h"
#include "worldgen/BiomeTable.h"
#include "worldgen/BrushLibrary.h"
#include "worldgen/GenWorld.h"
#include "worldgen/WorldMap.h"

#include <new>

namespace {

// Used in place of the exception's own text when std::bad_alloc ends createWorldRecord.
constexpr const char kOutOfMemoryText[] =
    "The game ran out of memory.\nThere may be more RAM available for the system, but the game runs in 32 bits and "
    "can't use more.\n\nTo remedy, please quit all the way to desktop, restart and continue where you left off.";

// Builds the text that createWorldRecord leaves in errorMessage: the save's file name without its
// folders, the world's name, then the reason.
kj::String creationFailure(const kj::String& savePath, const kj::String& worldName, const char* message)
{
    const kj::String save = kj::getFileName(savePath.cStr());
    return kj::String::format("<<  %s  >>\n\n%s WORLD \"%s\" FAILED:\n%s", save.cStr(), "CREATING", worldName.cStr(),
                              message);
}

// Picks the object name mapping of the world into the story generator; the name the world keeps
// (empty when none was asked for).
kj::String chooseNameMapping(StoryGenerator& story, const GeneratorParams& generator, const kj::String& worldName,
                             const kj::String& requested, kj::Random& random)
{
    // The lookup and the returned value both use the resolved name, not the requested one.
    const kj::String name = story.resolveMappedName(requested);
    const auto& mappings = generator.objectNameMapping;
    if (mappings.count() > 0) {
        if (const kj::Hash<kj::String, kj::String>* named = mappings.find(name)) {
            print_message("Object name mapping is \"%s\".\n", name.cStr());
            story.nameMapping = *named;
            return name;
        }
    }
    // A name that gets here was asked for but is not among the mappings, or there are none at all.
    // That ends the creation of the world: createWorldRecord catches the exception and returns
    // null. An empty name goes on to the random choice.
    if (!name.isEmpty())
        throw kj::Exception(kj::String::format("%s.txt: Can't find object name mapping for \"%s\"!", worldName.cStr(),
                                               name.cStr()));
    // Returning here also keeps the remainder below from dividing by zero.
    if (mappings.count() == 0) {
        print_message("Object name mapping is unset.\n");
        return name;
    }
    // With 3 mappings a draw of 7 gives index 1, the second entry in iteration order. The caller
    // seeds the generator from the world's seed just before, so the same seed and the same order
    // of entries give the same choice.
    const uint32_t index = random.nextU32() % uint32_t(mappings.count());
    uint32_t i = 0;
    for (const auto& entry : mappings) {
        if (i++ == index) {
            story.nameMapping = entry.value;
            print_message("Object name mapping is \"%s\".\n", entry.key.cStr());
            break;
        }
    }
    // The name is empty here: a mapping chosen at random is put into the story generator and
    // logged, but its key is not reported to the caller.
    return name;
}

} // namespace

// Builds the record step by step and hands it to the caller, who then owns it. Null comes back in
// two ways: quietly when no description was loaded, or with errorMessage filled and printed after
// a kj::Exception or std::bad_alloc. Other exceptions pass through. It also reseeds the shared
// random generator.
NewWorld* World::Impl::createWorldRecord(GameConfig& config, const kj::String& worldName)
{
    // Holds the record until detach() at the end, so an early return or an exception frees what
    // was built so far.
    kj::AutoPtr<NewWorld> record(new NewWorld());
    try {
        checkWorldFileName(worldName);
        checkWorldFileName(worldId.identifier);
        loadWorldDescription(record->description, config, worldName, &textSequences);
        if (!record->description)
            return nullptr;
        WorldDescription& d = *record->description;
        print_message("World seed = %d\n", int32_t(worldSeed));
        // The main thread writes the user configuration when it collects the world.
        pendingConfigSeed = int32_t(worldSeed);
        // Stays set when a later step fails, so the seed is still written to the configuration
        // after a world that could not be created.
        isConfigSeedPending = true;

        // Made before the story generator and the generation context, which both take its raw
        // pointer.
        record->worldMap.reset(new WorldMap());
        record->genContext.biomeTable = BiomeTable::create(d.biomeParams);
        const DataPaths* paths = getDataPaths();
        const kj::String textures = firstTextureDirectory();
        // The brushes lie in the data archive's "Brushes" folder.
        record->brushes.reset(new BrushLibrary(kj::String("Brushes"), mountDataArchive()));

        const GenWorld* generator = d.generatorParams.worldGen.get();
        if (!generator)
            throw kj::Exception(kj::String::format("%s.txt: no world generator!", worldName.cStr()));
        // Computed from the member worldId and the game's seed, so it does not depend on the
        // worldName argument. The same value goes into the generation context below.
        const uint32_t seed = generator->computeSeed(worldId, worldSeed);
        // Has to come before chooseNameMapping, which draws from this generator; otherwise the
        // mapping would depend on earlier draws.
        random.seed(seed);

        // A plain substring test with the hyphen: "World-Interior-Cave" counts as an interior,
        // "World-Interior" does not.
        const bool isInterior = worldId.filename.contains("Interior-");
        delete d.storyGenerator;
        // Cleared before the new one is made: if the allocation or constructor throws, the
        // description must not keep a pointer to the deleted generator.
        d.storyGenerator = nullptr;
        d.storyGenerator =
            new PooledStoryGenerator(isInterior, worldOriginatorParams.landmarkId, &clueSet, record->worldMap.get());
        kj::FileSystem* data = mountDataArchive();
        // Each story file adds to the generator; a form whose range ends below its start is refused.
        if (paths)
            for (const kj::String& file : paths->generatorFiles)
                readStoryFile(*d.storyGenerator, file.cStr(), data);
        // Comes after the loop, once the story files have added their content.
        d.storyGenerator->prepareBuckets();
        const kj::String mapping =
            chooseNameMapping(*d.storyGenerator, d.generatorParams, worldName, objectNameMappingType, random);

        // Mostly pointers into this record's description, map and brushes, so those must stay in
        // place as long as the context is used. The originator and the two count tables belong to
        // World::Impl instead, so later changes to them show through here. The biome table was set
        // above.
        WorldGenContext& g = record->genContext;
        g.worldSize = &d.generatorParams.worldSize;
        g.worldId = worldId;
        g.seed = seed;
        g.waterLevel = d.generatorParams.waterLevel;
        g.worldParams = &d.worldParams;
        g.generatorParams = &d.generatorParams;
        g.biomeParams = &d.biomeParams;
        g.formationParams = &d.formationParams;
        g.formationMappingParams = &d.formationMappingParams;
        g.objectGroupParams = &d.objectGroupParams;
        g.originator = &worldOriginatorParams;
        g.gameConfig = &config;
        g.worldModifiers = &d.worldModifiers;
        g.landmarkModifiers = &d.landmarkModifiers;
        g.roadModifiers = &d.roadModifiers;
        g.worldMap = record->worldMap.get();
        g.storyGenerator = d.storyGenerator;
        g.brushLibrary = record->brushes.get();
        g.worldInstanceCounts = &worldNameIndexMap;
        g.portalCounts = &entrancePortalNameIndexMap;
        g.fogOfWarCellSize = d.minimapParams.fogCellSize;
        // Empty unless a mapping was asked for by name, even when one was drawn at random.
        g.objectNameMapping = mapping;
        g.tileScale = d.worldParams.tileScale;
        g.dataDirectory = textures;
        g.contentDirectory = config.contentDirectory;
        g.dataFiles = data;
        g.roads = roadSettingsOf(d.worldParams);
        return record.detach();
    } catch (const kj::Exception& error) {
        errorMessage = creationFailure(config.savePath, worldName, error.what());
    } catch (const std::bad_alloc&) {
        errorMessage = creationFailure(config.savePath, worldName, kOutOfMemoryText);
    }
    // Both handlers end here; the record is freed on return.
    print_message("%s\n", errorMessage.cStr());
    return nullptr;
}

// Writes the seed that createWorldRecord left pending, at most once for each time it was set.
void World::Impl::saveConfigSeed()
{
    // Without a configuration the flag stays set, so a later call can still write the seed.
    if (!isConfigSeedPending || !context->config)
        return;
    // Cleared before the write, so a failed write is logged and not tried again; the seed stays in
    // the configuration in memory.
    isConfigSeedPending = false;
    GameConfig& config = *context->config;
    config.worldSeed = pendingConfigSeed;
    try {
        saveUserConfig(config);
    } catch (const kj::Exception& error) {
        print_message("%s\n", error.what());
    }
}
