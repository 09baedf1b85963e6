// Saving the game: the main thread serialises the game and every world of it into memory and
// writes the save file; the save thread writes the rest of the bytes and puts the files in
// place (session/SaveWriter.h). The thread reads nothing the main thread changes.
#include "engine/core/Exception.h"
#include "engine/core/Path.h"
#include "engine/io/Log.h"
#include "engine/io/MemoryStream.h"
#include "game/GameConfig.h"
#include "game/SharedViews.h"
#include "game/factory/EntityFactory.h"
#include "platform/Thread.h"
#include "session/GameContext.h"
#include "session/PlayerPlacement.h"
#include "session/SaveFiles.h"
#include "session/SaveWriter.h"
#include "session/World.h"
#include "session/WorldImpl.h"
#include "worldgen/WorldCache.h"
#include "worldgen/WorldMap.h"

#include <atomic>
#include <system_error>

namespace {

// The description of an entity of the factory, its live state stored first; the default one
// (entity id -1) when the factory has none.
SpawnEntityInfo describeEntity(EntityFactory* factory, const kj::Entity* entity, bool dynamicOnly)
{
    SpawnEntityInfo copy;
    if (!factory || !entity)
        return copy;
    SpawnEntityInfo* info = factory->getSpawnEntityInfo(entity->m_id);
    if (!info)
        return copy;
    const TransformComponent* transform = entity->getComponent<TransformComponent>();
    if (dynamicOnly)
        factory->storeDynamicEntityState(entity->m_id, info, transform, entity->getComponent<AttachmentComponent>());
    else
        factory->storeEntityState(entity->m_id, *info, transform);
    copy = *info;
    copy.entityId = -1;
    return copy;
}

bool isPlayerAlive()
{
    if (shared::playerView.isEmpty())
        return false;
    const HealthComponent* health = shared::playerView[0].health;
    return !health || health->health - health->healthDamageTaken > 0.0f;
}

// The snapshot of the game state the save file holds. False when saving is not possible now.
bool collectSaveData(World::Impl& w, SaveHeaderAndData& save)
{
    if (!w.terrain || !w.worldMap || w.jobState.load() == JobState::Running)
        return false;
    if (!(w.worldMap->worldId.filename == "World-Intro-Bonfire-001") && !isPlayerAlive())
        return false;
    SaveHeaderAndData snapshot;
    const kj::Entity* player = shared::playerView.isEmpty() ? nullptr : shared::playerView[0].entity;
    snapshot.header.player = describeEntity(w.entityFactory, player, true);
    if (!shared::playerConfigView.isEmpty()) {
        snapshot.data.shelvedPlayer = shared::playerConfigView[0].playerConfig->shelvedPlayer;
        snapshot.data.shelvedPlayer.entityId = -1;
    }
    for (const shared::InventoryViewCursor& row : shared::inventoryView) {
        if (row.inventory->isMasterInventory) {
            snapshot.data.deathDealerInventory = describeEntity(w.entityFactory, row.entity, false);
            break;
        }
    }
    snapshot.header.version = currentSaveVersion;
    snapshot.header.worldSeed = w.worldSeed;
    snapshot.header.areaName = w.worldMap->displayName;
    SaveData& data = snapshot.data;
    data.worldId = w.worldId;
    data.worldNameIndexMap = w.worldNameIndexMap;
    data.entrancePortalNameIndexMap = w.entrancePortalNameIndexMap;
    data.objectNameMappingType = w.objectNameMappingType;
    data.playerCameraFov = playerCameraFov;
    data.questStorage = w.questStorage;
    data.isEntityTemplateNameDissolvedMap = w.isEntityTemplateNameDissolvedMap;
    data.clueSet = w.clueSet;
    data.mainWorldLandmarks = w.mainWorldLandmarks;
    data.mainWorldLandmarkParamsArray = w.mainWorldLandmarkParamsArray;
    data.mainWorldAudibleAmbiences = w.mainWorldAudibleAmbiences;
    data.mainWorldParams = w.mainWorldParams;
    data.snowPeakHostiles = w.snowPeakHostiles;
    data.worldOriginatorParams = w.worldOriginatorParams;
    data.textSequenceTriggers = w.textSequences.textSequenceTriggers;
    data.bucketRandomIndicesDreams = w.textSequences.bucketRandomIndicesDreams;
    data.isUsingGamePad = !shared::hudView.isEmpty() && shared::hudView[0].hud->isUsingGamePad;
    save.header = snapshot.header;
    save.data = snapshot.data;
    return true;
}

void addFirstSaveFlag(QuestStorage& storage)
{
    if (storage.questFlags.contains(kj::String("FirstSave")))
        return;
    storage.questFlags.insert(kj::String("FirstSave"));
    print_message("Set flag \"%s\".\n", "FirstSave");
}

void reportFailure(World::Impl& w, const char* reason)
{
    if (reason && *reason)
        print_message("%s\n", reason);
    w.saveCaptions.post("Saving FAILED!");
    print_message("Saving failed!\n");
}

// The save thread's body: owns the operation. It writes every file, the marker first, so the
// main thread waits for no disk.
void saveGameJob(World::Impl* w, SaveOperation* operation)
{
    kj::String error;
    const bool isStarted = startSaveFiles(*operation, &error);
    if (!isStarted)
        print_message("%s\n", error.cStr());
    const bool isDone = finishSaveFiles(*operation, isStarted);
    delete operation;
    if (isDone) {
        w->saveCaptions.post("Saving completed.");
        print_message("Saving completed!\n");
    } else {
        reportFailure(*w, nullptr);
    }
    std::atomic_thread_fence(std::memory_order_seq_cst);
    w->isSaving.store(false);
}

void joinSaveThread(World::Impl& w)
{
    if (!w.saveThread)
        return;
    if (w.saveThread->joinable())
        w.saveThread->join();
    w.saveThread = nullptr;
}

} // namespace

bool World::saveGame(bool gatherLostItems)
{
    Impl& w = *m_impl;
    if (!w.terrain || w.jobState.load() == JobState::Running || !w.context->config) {
        print_message("World: no world to save.\n");
        return false;
    }
    joinSaveThread(w);
    (void)gatherLostItems;

    SaveHeaderAndData save;
    if (!collectSaveData(w, save))
        return false;
    addFirstSaveFlag(save.data.questStorage);
    addFirstSaveFlag(w.questStorage);

    const kj::String savePath = w.context->config->savePath;
    kj::AutoPtr<SaveOperation> operation(new SaveOperation);
    operation->savePath = savePath;
    try {
        operation->saveFile = encodeSaveFile(save);
        for (auto& entry : w.generatedWorlds) {
            NewWorld& record = *entry.value;
            if (!record.worldMap || !record.entityFactory)
                continue;
            SaveWorldFiles& files = operation->worlds.emplace();
            files.paths = makeSavePaths(savePath, record.worldMap->worldId.identifier.cStr());
            files.paths.isSavingNeeded = record.isSavingNeeded;
            if (record.isSavingNeeded)
                serialiseSaveWorld(record, files);
        }
    } catch (const std::exception& error) {
        // Nothing is written yet.
        reportFailure(w, error.what());
        return false;
    }

    const kj::String fileName = kj::getFileName(savePath.cStr());
    w.saveCaptions.post(kj::String::format("Saving %s.sav...", fileName.cStr()).cStr());
    print_message("Saving to \"%s.sav\"...\n", savePath.cStr());
    for (auto& entry : w.generatedWorlds) {
        NewWorld& record = *entry.value;
        if (record.isSavingNeeded && record.worldMap) {
            record.worldMap->lastVisitedDayIndex = record.worldMap->dayIndex;
            record.worldMap->lastVisitedTimeOfDay = record.worldMap->timeOfDay;
        }
    }

    w.isSaving.exchange(true);
    SaveOperation* job = operation.detach();
    Impl* self = &w;
    try {
        w.saveThread = new std::thread(platform::startThread([self, job] { saveGameJob(self, job); }));
    } catch (const std::system_error&) {
        // No thread to be had: the save finishes here.
        saveGameJob(self, job);
    }
    // The thread reports how the save ended.
    return true;
}

bool World::updateSave()
{
    Impl& w = *m_impl;
    if (w.isSaving.load())
        return true;
    joinSaveThread(w);
    return false;
}

kj::String World::takeSaveCaption()
{
    return m_impl->saveCaptions.take();
}
