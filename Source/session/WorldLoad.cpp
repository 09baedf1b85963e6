// Loading a saved game: the save is read on the main thread; the load job restores the world
// object from it, rebuilds the saved world's record from its description and fills it from the
// save's caches, then publishes it for installation.
#include "session/WorldLoad.h"

#include "engine/core/Exception.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/io/Log.h"
#include "game/GameConfig.h"
#include "game/factory/EntityFactory.h"
#include "session/GameContext.h"
#include "session/World.h"
#include "session/WorldDescription.h"
#include "session/WorldImpl.h"
#include "worldgen/WorldCache.h"
#include "worldgen/WorldMap.h"

#include <cmath>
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

bool fileExists(const kj::String& path)
{
    struct stat info;
    return ::stat(path.cStr(), &info) == 0 && S_ISREG(info.st_mode);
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
    w.textSequences.textSequenceTriggers = data.textSequenceTriggers;
    w.textSequences.bucketRandomIndicesDreams = data.bucketRandomIndicesDreams;
}

// The saved world's record, filled from the save's caches; null (with errorMessage unset) when
// it cannot be made. Job thread.
NewWorld* loadSavedWorld(World::Impl& w, const SaveHeaderAndData& save)
{
    if (save.data.worldId.identifier.isEmpty())
        return nullptr;
    restoreGameState(w, save);
    GameConfig& config = *w.context->config;
    if (save.header.version < currentSaveVersion &&
        w.questStorage.questFlags.remove(kj::String("EverythingDreams")))
        print_message("Remove flag \"%s\".\n", "EverythingDreams");
    std::unique_ptr<NewWorld> record(w.createWorldRecord(config, save.data.worldId.filename));
    if (!record)
        return nullptr;
    WorldGenContext& context = record->genContext;
    if (!loadWorldCache(config.savePath, context, *record->worldMap))
        return nullptr;
    const WorldDescription& description = *record->description;
    const kj::Vector3<float>& size = description.generatorParams.worldSize;
    print_message("Initializing entity factory.\n");
    record->entityFactory = kj::SharedPtr<EntityFactory>(
        new EntityFactory(w.entityTemplates.get(), &config, &description.worldParams, {size.x, size.y}));
    const kj::String identifier = save.data.worldId.identifier;
    const kj::String staticPath = formatWorldCacheFileName(config.savePath.cStr(), identifier.cStr(), "StaticEntities");
    const kj::String dynamicPath =
        formatWorldCacheFileName(config.savePath.cStr(), identifier.cStr(), "DynamicEntities");
    const int32_t hours = elapsedInteriorHours(w.worldOriginatorParams, *record->worldMap, save.data.worldId.filename);
    if (fileExists(staticPath) && fileExists(dynamicPath)) {
        kj::EntityDatabase::transact([&](kj::EntityTransaction& transaction) {
            record->entityFactory->load(transaction, staticPath.cStr(), dynamicPath.cStr(), hours);
        });
    }
    kj::EntityDatabase::transact([&](kj::EntityTransaction& transaction) {
        record->entityFactory->update(transaction, nullptr, true);
    });
    NewWorld* made = record.release();
    kj::SharedPtr<NewWorld> shared(made);
    *w.generatedWorlds.insert(worldRecordKey(config.savePath, save.data.worldId), shared) = shared;
    return made;
}

void loadGameJob(World* world, const SaveHeaderAndData& save)
{
    World::Impl& w = world->impl();
    try {
        SaveHeaderAndData copy;
        copy.header = save.header;
        copy.data = save.data;
        removeEndingFlags(copy.data);
        NewWorld* record = loadSavedWorld(w, copy);
        if (!record) {
            w.failJob("Error loading the world", false);
            return;
        }
        w.pointAtRecord(*record);
        w.publishWorld(record, JobState::LoadReady);
    } catch (const std::exception& error) {
        w.failJob(error.what(), true);
    }
}

} // namespace

bool World::startLoadGame()
{
    Impl& w = *m_impl;
    if (!w.entityTemplates || !w.context->config)
        return false;
    const kj::String path = kj::String::format("%s.sav", w.context->config->savePath.cStr());
    kj::Maybe<SaveHeaderAndData> read = readSaveHeaderAndData(path.cStr());
    if (!read)
        return false;
    // A save still writing these files finishes first.
    updateSave();
    if (w.saveThread && w.saveThread->joinable())
        w.saveThread->join();
    w.saveThread = nullptr;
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
