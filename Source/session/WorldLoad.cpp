// Loading a saved game: the save is read on the main thread; the load job restores the world
// object from it, rebuilds the saved world's record from its description and fills it from the
// save's caches, then publishes it for installation.
#include "session/WorldLoad.h"

#include "data/components/HudComponents.h"
#include "data/components/InventoryComponent.h"
#include "engine/core/AutoPtr.h"
#include "engine/core/Clock.h"
#include "engine/core/Exception.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/gpu/gl/GlDevice.h"
#include "engine/io/Log.h"
#include "engine/io/WinFileSystem.h"
#include "engine/text/ConfigParser.h"
#include "game/DataArchive.h"
#include "game/DataPaths.h"
#include "game/GameConfig.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/WorldFlags.h"
#include "game/factory/EntityFactory.h"
#include "renderer/Terrain.h"
#include "session/GameContext.h"
#include "session/NewGame.h"
#include "session/PlayerPlacement.h"
#include "session/SaveSlot.h"
#include "session/SaveWriter.h"
#include "session/World.h"
#include "session/WorldDescription.h"
#include "session/WorldImpl.h"
#include "simulation/TickViews.h"
#include "data/components/SoundComponents.h"
#include "data/components/CharacterComponents.h"
#include "world/StoryFiles.h"
#include "worldgen/BiomeTable.h"
#include "worldgen/FileBytes.h"
#include "worldgen/GenWorld.h"
#include "worldgen/WorldCache.h"
#include "worldgen/WorldMap.h"

#include <cmath>
#include <functional>
#include <memory>
#include <sys/stat.h>

int32_t elapsedInteriorHours(const WorldOriginatorParams& originator, const WorldMap& map,
                             const kj::String& worldFileName)
{
    if (originator.worldId.identifier.isEmpty() || !worldFileName.contains("Interior-"))
        return 0;
    const double now = (double(originator.dayIndex) * 24.0 + originator.timeOfDay) * 3600.0;
    const double lastVisit = (double(map.lastVisitedDayIndex) * 24.0 + map.lastVisitedTimeOfDay) * 3600.0;
    const double elapsed = now > lastVisit ? now - lastVisit : 0.0;
    return int32_t(std::ceil(elapsed * 0.5 / 3600.0 - 1e-9));
}

void removeEndingFlags(SaveData& data)
{
    kj::Array<kj::String> endings;
    for (const kj::String& flag : data.questStorage.questFlags)
        if (flag.contains("Ending"))
            endings.append(flag);
    for (const kj::String& flag : endings)
        data.questStorage.questFlags.remove(flag);
}

namespace {

using EntityStep = std::function<void(kj::EntityTransaction&)>;

// Runs one step on the current transaction and commits it.
void runEntityStep(const EntityStep& step)
{
    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    step(transaction);
    transaction.commit();
}

bool fileExists(const kj::String& path)
{
    struct stat info;
    return ::stat(path.cStr(), &info) == 0 && S_ISREG(info.st_mode);
}

// Whether the entity cache at path is a whole entity file.
bool isEntityCacheWhole(const kj::String& path)
{
    kj::Array<uint8_t> bytes;
    return saveFileSystem().readWhole(path.cStr(), bytes) && isEntityFileValid(bytes);
}

// Restores the world object's game state from the save.
void restoreGameState(World::Impl& w, const SaveHeaderAndData& save)
{
    const SaveData& data = save.data;
    w.worldId = data.worldId;
    w.worldSeed = save.header.worldSeed;
    w.worldNameIndexMap = data.worldNameIndexMap;
    w.worldOriginatorParams = data.worldOriginatorParams;
    w.entrancePortalNameIndexMap = data.entrancePortalNameIndexMap;
    w.objectNameMappingType = data.objectNameMappingType;
    w.clueSet = data.clueSet;
    w.mainWorldLandmarks = data.mainWorldLandmarks;
    w.mainWorldLandmarkParamsArray = data.mainWorldLandmarkParamsArray;
    w.mainWorldAudibleAmbiences = data.mainWorldAudibleAmbiences;
    w.mainWorldParams = data.mainWorldParams;
    w.snowPeakHostiles = data.snowPeakHostiles;
    w.questStorage = data.questStorage;
    w.isEntityTemplateNameDissolvedMap = data.isEntityTemplateNameDissolvedMap;
    playerCameraFov = data.playerCameraFov;
    w.textSequences.textSequenceTriggers = data.textSequenceTriggers;
    w.textSequences.bucketRandomIndicesDreams = data.bucketRandomIndicesDreams;
}

// A save older than the clue format: the clues come from the clue file again and the dream
// flag of that time goes.
void upgradeOldClues(World::Impl& w)
{
    w.clueSet = ClueSet();
    if (const DataPaths* paths = getDataPaths())
        readClueFile(w.clueSet, paths->clueFile.cStr(), mountDataArchive());
    removeFlag(w.questStorage.questFlags, kj::String("EverythingDreams"));
}

// Reads the world's "Data" cache into stored; false when it is missing or damaged (logged).
bool readDataCache(const kj::String& savePath, WorldGenContext& context, WorldMap& stored)
{
    try {
        return loadWorldDataCache(savePath, context, stored);
    } catch (const std::exception& error) {
        print_message("%s\n", error.what());
        return false;
    }
}

// A world whose grids were made again from its seed takes back from its whole "Data" cache what
// the game changed of it: the clock, the weather's override, the last visit and the run-time
// state of the spawners, whose entities the entity caches hold. False, with the map untouched,
// when the world made again is not the one saved: its landmarks or road spawners differ.
bool takeSavedRecords(WorldMap& map, WorldMap& saved)
{
    if (map.landmarks.count() != saved.landmarks.count() ||
        map.roadSegmentSpawners.count() != saved.roadSegmentSpawners.count())
        return false;
    for (int32_t i = 0; i < map.landmarks.count(); ++i)
        if (!(map.landmarks[i].landmarkId == saved.landmarks[i].landmarkId))
            return false;
    for (int32_t i = 0; i < map.landmarks.count(); ++i)
        map.landmarks[i].spawnedEntities.swap(saved.landmarks[i].spawnedEntities);
    map.roadSegmentSpawners.swap(saved.roadSegmentSpawners);
    std::swap(map.weatherNameOverride, saved.weatherNameOverride);
    map.timeOfDay = saved.timeOfDay;
    map.timeOfDayStepMultiplier = saved.timeOfDayStepMultiplier;
    map.lastVisitedTimeOfDay = saved.lastVisitedTimeOfDay;
    map.dayIndex = saved.dayIndex;
    map.lastVisitedDayIndex = saved.lastVisitedDayIndex;
    map.version = saved.version;
    return true;
}

// The water level the maps left, in the description and every terrain level's clip threshold.
void applyWaterLevel(NewWorld& record)
{
    WorldDescription& d = *record.description;
    d.generatorParams.waterLevel = record.genContext.waterLevel;
    for (TerrainLodParams& level : d.terrainParams.levelsOfDetail)
        level.params.clipThreshold = record.genContext.waterLevel;
}

// Builds the maps: from the caches, or (outdated) again from the generator, keeping the fog of
// war. The roads of a rebuilt world are drawn on a device of the generator's own.
bool generateSavedMaps(NewWorld& record, const kj::String& savePath, bool outdated)
{
    GenWorld& generator = *record.description->generatorParams.worldGen;
    kj::AutoPtr<kj::gpu::Device> roadDevice;
    if (outdated) {
        const char* deviceError = nullptr;
        roadDevice.reset(kj::gpu::createGlDevice(16, 16, &deviceError));
        if (!roadDevice)
            print_message("World generation: no device to draw roads on (%s).\n",
                          deviceError ? deviceError : "unknown");
        record.genContext.roadDevice = roadDevice.get();
    }
    const bool made =
        generator.generateMaps(record.genContext, savePath, *record.worldMap, !outdated, outdated, outdated);
    record.genContext.roadDevice = nullptr;
    return made;
}

// The entities of an outdated world: made anew as for a fresh world, without the new master
// inventory (the save brings its own), with the levitating items of the old dynamic file.
void recreateEntities(World::Impl& w, NewWorld& record, const kj::String& dynamicPath)
{
    EntityFactory& factory = *record.entityFactory;
    createInitialEntities(record, w.snowPeakHostiles, w.questStorage, w.context->config->modConfig, true);
    runEntityStep([&](kj::EntityTransaction& transaction) {
        for (const shared::InventoryViewCursor& row : registeredView(shared::inventoryView))
            if (row.inventory->isMasterInventory) {
                const int32_t id = row.entity->m_id;
                factory.removeEntity(transaction, id);
                break;
            }
    });
    if (fileExists(dynamicPath))
        runEntityStep([&](kj::EntityTransaction& transaction) {
            factory.loadLevitatingItems(transaction, dynamicPath.cStr());
        });
    const TimeParams& time = record.description->timeParams;
    if (time.startTimeOfDay.hasValue())
        record.worldMap->timeOfDay = time.startTimeOfDay.value();
    record.worldMap->timeOfDayStepMultiplier = time.timeOfDayStepMultiplier;
}

// The sensor sounds of the entities with a body, held quiet for a while after a world is entered
// again.
struct PersistentDataViewCursor {
    SensorSoundComponent* sensorSound;
    PhysicsComponent* physics;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        sensorSound = kj::requiredComponent<SensorSoundComponent>(e);
        physics = kj::requiredComponent<PhysicsComponent>(e);
    }
    using Fields = kj::CursorFields<SensorSoundComponent, PhysicsComponent>;
};
using PersistentDataViewType = tick::RequiringView<PersistentDataViewCursor, SensorSoundComponent, PhysicsComponent>;

void spawnDeathDealerInventory(EntityFactory& factory, const SaveHeaderAndData& save)
{
    if (!save.data.deathDealerInventory.templateName.isEmpty())
        runEntityStep([&](kj::EntityTransaction& transaction) {
            factory.spawn(transaction, save.data.deathDealerInventory);
        });
}

// A world visited before in this game: its record is taken back as it was left, with a new
// physics scene and its entities brought back by the factory.
NewWorld* takeRegisteredWorld(World::Impl& w, NewWorld& record, const SaveHeaderAndData& save)
{
    record.isSavingNeeded = true;
    WorldDescription& d = *record.description;
    applyWaterLevel(record);
    WorldMap::linkLandmarkParams(w.mainWorldLandmarks, w.mainWorldLandmarkParamsArray, &w.mainWorldParams);
    record.worldMap->mainWorldLandmarks = w.mainWorldLandmarks;
    w.physics->createScene(d.generatorParams.worldSize, d.worldParams.gravity);
    EntityFactory& factory = *record.entityFactory;
    runEntityStep([&](kj::EntityTransaction& transaction) { factory.update(transaction, nullptr, true); });
    for (const PersistentDataViewCursor& row : localView<PersistentDataViewType>()) {
        row.sensorSound->startDelay = w.random.nextUnit() * 6.0f + 1.0f;
        row.sensorSound->isPlaybackPermitted = false;
    }
    spawnDeathDealerInventory(factory, save);
    return &record;
}

// The saved world's record, built from its description and filled from the save's caches; null
// when it cannot be made (a record failure leaves its text in errorMessage). A lost grid cache has
// the grids made again from the seed under the saved things. A "StaticEntities" cache that cannot
// be read fails a load; a portal, which has no world to go back to, has the entities made again
// (remakesUnreadableStatics). Job thread.
NewWorld* loadSavedWorld(World::Impl& w, const SaveHeaderAndData& save, bool remakesUnreadableStatics)
{
    if (save.data.worldId.identifier.isEmpty())
        return nullptr;
    restoreGameState(w, save);
    GameConfig& config = *w.context->config;
    if (kj::SharedPtr<NewWorld>* registered = w.generatedWorlds.find(worldRecordKey(config.savePath, save.data.worldId)))
        if (*registered)
            return takeRegisteredWorld(w, **registered, save);
    kj::AutoPtr<NewWorld> owned(w.createWorldRecord(config, save.data.worldId.filename));
    if (!owned)
        return nullptr;
    NewWorld& record = *owned;
    if (save.header.version < currentSaveVersion)
        upgradeOldClues(w);

    const kj::String& identifier = save.data.worldId.identifier;
    WorldMap savedRecords;
    const bool isDataCacheWhole = readDataCache(config.savePath, record.genContext, savedRecords);
    bool outdated = isDataCacheWhole && savedRecords.version < currentSaveVersion;
    bool made = generateSavedMaps(record, config.savePath, outdated);
    // A grid cache that is missing, damaged or of another shape: the grids hold none of the
    // world's things, so they alone are made again from the seed (keeping the fog of war when
    // its cache is whole); the things and what the game changed of the map come from the save.
    if (!made && isDataCacheWhole && !outdated) {
        print_message("The grids of the saved world \"%s\" are made again from its seed: its grid caches cannot be "
                      "loaded.\n",
                      identifier.cStr());
        made = generateSavedMaps(record, config.savePath, true);
        // A load has refused a world whose files no longer place the saved landmarks
        // (findChangedWorld); what only building tells is refused here.
        if (made && !takeSavedRecords(*record.worldMap, savedRecords)) {
            print_message("The saved world \"%s\" cannot be loaded: made again from its seed, its landmarks or roads "
                          "are not those saved.\n",
                          identifier.cStr());
            return nullptr;
        }
    }
    if (!made)
        return nullptr;
    const kj::String staticPath = formatWorldCacheFileName(config.savePath.cStr(), identifier.cStr(), "StaticEntities");
    const kj::String dynamicPath =
        formatWorldCacheFileName(config.savePath.cStr(), identifier.cStr(), "DynamicEntities");
    // The entity files share one table of ids, which a world made again does not give back
    // (spawn chances are drawn anew): the saved dynamic entities cannot be put over remade static
    // ones. A load refuses such a save before it starts (findUnloadableWorldCache), and here
    // before the scene is made; a portal has the entities made again, as for an outdated world,
    // and the next save writes the cache anew.
    const bool isStaticCacheLost = !outdated && !isEntityCacheWhole(staticPath);
    if (isStaticCacheLost && !remakesUnreadableStatics) {
        print_message("The saved world \"%s\" cannot be loaded: '%s' cannot be read.\n", identifier.cStr(),
                      staticPath.cStr());
        return nullptr;
    }
    WorldDescription& d = *record.description;
    WorldMap& map = *record.worldMap;
    record.genContext.biomeTable->collectTerrainTextures(map.biomes);
    applyWaterLevel(record);
    WorldMap::linkLandmarkParams(w.mainWorldLandmarks, w.mainWorldLandmarkParamsArray, &w.mainWorldParams);
    map.mainWorldLandmarks = w.mainWorldLandmarks;
    w.physics->createScene(d.generatorParams.worldSize, d.worldParams.gravity);

    // The renderer's terrain keeps a table of its own, built from the same biomes.
    kj::SharedPtr<BiomeTable> terrainBiomes(BiomeTable::create(d.biomeParams).detach());
    terrainBiomes->collectTerrainTextures(map.biomes);
    record.terrain.reset(new Terrain(d.generatorParams.worldSize, d.worldParams, config.graphicsConfig, map.heights,
                                     map.biomes, terrainBiomes, d.terrainParams, w.context->jobQueue));

    print_message("Initializing entity factory.\n");
    const double started = kj::getTimeSeconds();
    const kj::Vector2<float> extent{d.generatorParams.worldSize.x, d.generatorParams.worldSize.y};
    record.entityFactory.reset(new EntityFactory(w.entityTemplates.get(), &config, &d.worldParams, extent));
    record.entityFactory->storyGenerator = d.storyGenerator;
    record.entityFactory->questStorage = &w.questStorage;
    // The scene exists already: the bodies of the entities spawned from here on are queued for
    // the first step.
    record.entityFactory->physics = w.physics.get();
    print_message("  took %.2f seconds!\n", kj::getTimeSeconds() - started);

    EntityFactory& factory = *record.entityFactory;
    if (isStaticCacheLost) {
        print_message("The entities of the saved world \"%s\" are made again from the world: '%s' cannot be read.\n",
                      identifier.cStr(), staticPath.cStr());
        outdated = true;
    }
    if (outdated) {
        recreateEntities(w, record, dynamicPath);
    } else {
        const int32_t hours = elapsedInteriorHours(w.worldOriginatorParams, map, save.data.worldId.filename);
        runEntityStep([&](kj::EntityTransaction& transaction) {
            factory.load(transaction, staticPath.cStr(), dynamicPath.cStr(), hours);
        });
    }
    runEntityStep([&](kj::EntityTransaction& transaction) { factory.update(transaction, nullptr, true); });

    kj::SharedPtr<NewWorld> filed(owned.detach());
    *w.generatedWorlds.insert(worldRecordKey(config.savePath, save.data.worldId), filed) = filed;
    spawnDeathDealerInventory(factory, save);
    applyStoryStateToWorld(&factory, &map, &w.questStorage, &w.random);
    return filed.get();
}

} // namespace

NewWorld* World::Impl::loadWorld(const SaveHeaderAndData& save)
{
    return loadSavedWorld(*this, save, true);
}

namespace {

void loadGameJob(World* world, const SaveHeaderAndData& save)
{
    World::Impl& w = world->impl();
    try {
        reloadSoundSettings(*w.context);
        SaveHeaderAndData copy;
        copy.header = save.header;
        copy.data = save.data;
        removeEndingFlags(copy.data);
        NewWorld* record = loadSavedWorld(w, copy, false);
        if (!record) {
            w.failJob("Error loading the world", false);
            return;
        }
        const WorldDescription& description = *record->description;
        const kj::String& worldName = copy.data.worldId.filename;
        const WorldModifier* modifier = description.worldModifiers.find(worldName);
        const bool sleepsAfter = modifier && modifier->isSleepingAfterThisWorld;
        SpawnEntityInfo& player = copy.header.player;
        int32_t playerId = player.entityId;
        const kj::Maybe<kj::Entity*> spawned =
            spawnPlayer(playerId, description.generatorParams, *record->entityFactory, w.questStorage,
                        player.position, player.orientation, &copy, sleepsAfter, worldName);
        if (!spawned.hasValue()) {
            w.failJob("Unable to create player entity", true);
            return;
        }
        if (!shared::hudView.isEmpty())
            shared::hudView[0].hud->isUsingGamePad = copy.data.isUsingGamePad;
        w.pointAtRecord(*record);
        w.publishWorld(record, JobState::LoadReady);
    } catch (const std::exception& error) {
        w.failJob(error.what(), true);
    }
}

// Why the caches of the saved world cannot be loaded, or empty. The "Data" cache must be whole
// (read into stored); so must the two entity caches, which an outdated world (its entities made
// anew) may lack.
kj::String findUnloadableWorldCache(const kj::String& savePath, const WorldId& worldId, WorldMap& stored)
{
    const kj::String& identifier = worldId.identifier;
    if (identifier.isEmpty())
        return kj::String();
    const kj::String dataPath = formatWorldCacheFileName(savePath.cStr(), identifier.cStr(), "Data");
    kj::FileSystem& disk = kj::WinFileSystem::instance();
    if (!disk.exists(dataPath.cStr()))
        return kj::String::format("its world cache '%s' is missing", dataPath.cStr());
    try {
        const kj::Array<uint8_t> bytes = readFileBytes(dataPath.cStr(), disk);
        readWorldDataFile(bytes.data(), bytes.count(), dataPath.cStr(), stored);
    } catch (const std::exception& error) {
        kj::String reason(error.what());
        while (reason.endsWith("\n") || reason.endsWith("!"))
            reason = reason.substring(0, reason.length() - 1);
        return kj::String::format("its world cache cannot be read: %s", reason.cStr());
    }
    const kj::String dynamicPath = formatWorldCacheFileName(savePath.cStr(), identifier.cStr(), "DynamicEntities");
    const bool outdated = stored.version < currentSaveVersion;
    if (outdated && !disk.exists(dynamicPath.cStr()))
        return kj::String();
    if (!isEntityCacheWhole(dynamicPath))
        return kj::String::format("its entity cache '%s' is missing or damaged", dynamicPath.cStr());
    const kj::String staticPath = formatWorldCacheFileName(savePath.cStr(), identifier.cStr(), "StaticEntities");
    if (!outdated && !isEntityCacheWhole(staticPath))
        return kj::String::format("its entity cache '%s' is missing or damaged", staticPath.cStr());
    return kj::String();
}

// A reason without the full stop or line end an exception's message may end with.
kj::String withoutEnding(const char* message)
{
    kj::String reason(message);
    while (reason.endsWith("\n") || reason.endsWith("!") || reason.endsWith("."))
        reason = reason.substring(0, reason.length() - 1);
    return reason;
}

// Why the world the save names cannot be made: its description file is not in the data. Empty
// for a save without a world, which fails in the job.
kj::String findMissingWorld(const GameConfig& config, const WorldId& worldId)
{
    if (worldId.identifier.isEmpty())
        return kj::String();
    try {
        const kj::String path = getWorldConfigPath(config, worldId.filename);
        if (!mountDataArchive()->exists(path.cStr()))
            return kj::String::format("its world \"%s\" does not exist ('%s' is missing)", worldId.filename.cStr(),
                                      path.cStr());
    } catch (const std::exception& error) {
        return kj::String::format("its world cannot be made: %s", withoutEnding(error.what()).cStr());
    }
    return kj::String();
}

// Why a player the save names cannot be made: its template is not among the mod's.
kj::String findMissingPlayerTemplate(const kj::EntityTemplateLibrary& templates, const SaveHeaderAndData& save)
{
    for (const SpawnEntityInfo* player : {&save.header.player, &save.data.shelvedPlayer}) {
        const kj::String& name = player->templateName;
        if (!name.isEmpty() && !templates.getTemplate(name.cStr()))
            return kj::String::format("its player template \"%s\" does not exist", name.cStr());
    }
    return kj::String();
}

// Why the save at path, which is there but which the reader refused, cannot be read.
kj::String findUnreadableSave(const char* path)
{
    try {
        SaveDataHeader header;
        readSaveHeader(path, header);
        if (header.version < minimumSaveVersion)
            return kj::String::format("its version %u is older than %u, the oldest that loads", unsigned(header.version),
                                      unsigned(minimumSaveVersion));
        SaveHeaderAndData save;
        readSaveFile(path, save);
    } catch (const std::exception& error) {
        return withoutEnding(error.what());
    }
    return kj::String("it cannot be read");
}

// The landmark file a landmark's id names: the id up to its "|".
kj::String landmarkFileOf(const kj::String& landmarkId)
{
    const int32_t bar = landmarkId.find("|");
    return bar < 0 ? landmarkId : landmarkId.substring(0, bar);
}

// Why the saved world, made again from its seed, would not be the one saved, or empty. Only a
// current world whose grid caches cannot be loaded is made again under its saved things; its
// landmarks must then be the saved ones (takeSavedRecords), which the world's own file tells:
// every saved landmark of a file its generator places, one of each file it must place. stored is
// the world's "Data" cache as findUnloadableWorldCache read it whole.
kj::String findChangedWorld(const GameConfig& config, const WorldId& worldId, const WorldMap& stored)
{
    const kj::String& identifier = worldId.identifier;
    if (identifier.isEmpty())
        return kj::String();
    if (stored.version < currentSaveVersion)
        return kj::String(); // rebuilt whole, its things made anew
    const kj::String lost = findUnloadableGridCache(config.savePath, identifier.cStr());
    if (lost.isEmpty())
        return kj::String();
    GeneratorParams params;
    try {
        const kj::String path = getWorldConfigPath(config, worldId.filename);
        ConfigParser(path.cStr(), mountDataArchive()).parse(&params);
    } catch (const std::exception& error) {
        return kj::String::format("its grid caches cannot be loaded (%s) and its world cannot be made again: %s",
                                  lost.cStr(), withoutEnding(error.what()).cStr());
    }
    kj::Array<kj::String> mayPlace;
    kj::Array<kj::String> mustPlace;
    if (!params.worldGen || !params.worldGen->listLandmarkFiles(mayPlace, mustPlace))
        return kj::String();
    kj::Array<kj::String> savedFiles;
    for (const WorldMapLandmark& landmark : stored.landmarks)
        savedFiles.appendUnique(landmarkFileOf(landmark.landmarkId));
    for (const kj::String& file : savedFiles) {
        if (!mayPlace.contains(file))
            return kj::String::format("its grid caches cannot be loaded (%s), and its world made again from its seed "
                                      "would lack its landmark \"%s\"",
                                      lost.cStr(), file.cStr());
    }
    for (const kj::String& file : mustPlace) {
        if (!savedFiles.contains(file))
            return kj::String::format("its grid caches cannot be loaded (%s), and its world made again from its seed "
                                      "would hold a landmark \"%s\" it did not",
                                      lost.cStr(), file.cStr());
    }
    return kj::String();
}

// Why the save, read whole, cannot be loaded, or empty: checked before the world in play goes.
kj::String findLoadRefusal(const World::Impl& w, const SaveHeaderAndData& save)
{
    const GameConfig& config = *w.context->config;
    kj::String refusal;
    if (!isSavedPlayerPlaceable(save, save.data.worldId.filename, &refusal))
        return refusal.isEmpty() ? kj::String("its player cannot be placed") : refusal;
    WorldMap stored;
    refusal = findUnloadableWorldCache(config.savePath, save.data.worldId, stored);
    if (refusal.isEmpty())
        refusal = findMissingWorld(config, save.data.worldId);
    if (refusal.isEmpty())
        refusal = findMissingPlayerTemplate(*w.entityTemplates, save);
    if (refusal.isEmpty())
        refusal = findChangedWorld(config, save.data.worldId, stored);
    return refusal;
}

} // namespace

bool World::startLoadGame()
{
    Impl& w = *m_impl;
    w.loadRefusal = kj::String();
    if (!w.entityTemplates || !w.context->config)
        return false;
    // A save still writing these files finishes first.
    waitForSave();
    const kj::String path = kj::String::format("%s.sav", w.context->config->savePath.cStr());
    const auto refuse = [&](const kj::String& reason) {
        print_message("Rejecting \"%s\": %s!\n", path.cStr(), reason.cStr());
        w.loadRefusal = reason;
        return false;
    };
    // A save stopped where the start could not repair it may be a mix of two saves.
    const kj::String pending = findPendingSaveMarker(w.context->config->savePath);
    if (!pending.isEmpty())
        return refuse(kj::String::format("its save was stopped and could not be repaired ('%s' is left)",
                                         pending.cStr()));
    kj::Maybe<SaveHeaderAndData> read = readSaveHeaderAndData(path.cStr());
    if (!read) {
        // No save is no refusal; the reader has logged why one that is there cannot be read.
        struct stat info;
        if (::stat(path.cStr(), &info) == 0)
            w.loadRefusal = findUnreadableSave(path.cStr());
        return false;
    }
    // A damaged save, or a save whose caches, world or player cannot be loaded, is refused before
    // the current world goes.
    const kj::String refusal = findLoadRefusal(w, *read);
    if (!refusal.isEmpty())
        return refuse(refusal);
    w.joinJobThread();
    w.silenceWorld();
    w.destroyCurrentWorld();
    w.publishedWorld.exchange(nullptr);
    w.generatedWorlds.clear();
    auto save = std::make_shared<SaveHeaderAndData>();
    save->header = read->header;
    save->data = read->data;
    World* self = this;
    return w.startJobThread([self, save] { loadGameJob(self, *save); });
}

const kj::String& World::loadRefusal() const noexcept
{
    return m_impl->loadRefusal;
}
