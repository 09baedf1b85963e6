// Saving the game: the main thread serialises the game and every world of it into memory and
// writes the save file; the save thread writes the rest of the bytes and puts the files in
// place (session/SaveWriter.h). The thread reads nothing the main thread changes.
#include "session/WorldSave.h"

#include "data/PersistentEntityData.h"
#include "data/components/AbilityComponents.h"
#include "data/components/AttachmentComponents.h"
#include "data/components/CharacterComponents.h"
#include "data/components/DialogueComponents.h"
#include "data/components/HudComponents.h"
#include "data/components/InventoryComponent.h"
#include "data/components/ItemComponents.h"
#include "data/components/PlayerComponents.h"
#include "data/components/TransformComponents.h"
#include "engine/core/Exception.h"
#include "engine/core/Path.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/io/Log.h"
#include "engine/io/MemoryStream.h"
#include "game/GameConfig.h"
#include "game/UserConfig.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/WorldFlags.h"
#include "game/factory/EntityFactory.h"
#include "platform/Thread.h"
#include "session/GameContext.h"
#include "session/PlayerPlacement.h"
#include "session/SaveFiles.h"
#include "session/SaveSlot.h"
#include "session/SaveWriter.h"
#include "session/World.h"
#include "session/WorldDescription.h"
#include "session/WorldImpl.h"
#include "simulation/animation/Attachments.h"
#include "simulation/WorldBubble.h"
#include "simulation/WorldBubbleImpl.h"
#include "worldgen/GenLandmarkParams.h"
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

// Whether the game may be saved now: a live world on its map, no world job, and in any world
// but the intro's a living player.
bool canSave(const World::Impl& w)
{
    return w.worldMap && w.world && w.world->isPlayerAlive();
}

const shared::InventoryViewCursor* findMasterInventory()
{
    for (const shared::InventoryViewCursor& row : registeredView(shared::inventoryView))
        if (row.inventory->isMasterInventory)
            return &row;
    return nullptr;
}

// The loose items of the loaded world: entities that are items with a label and no motion of
// their own.
struct LostItemViewCursor {
    TransformComponent* transform;
    ItemComponent* item;
    LabelComponent* label;
    EldestKingComponent* eldestKing;
    DialogueComponent* dialogue;
    AttachmentComponent* attachment;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        transform = kj::requiredComponent<TransformComponent>(e);
        item = kj::requiredComponent<ItemComponent>(e);
        label = kj::requiredComponent<LabelComponent>(e);
        eldestKing = kj::optionalComponent<EldestKingComponent>(e);
        dialogue = kj::optionalComponent<DialogueComponent>(e);
        attachment = kj::optionalComponent<AttachmentComponent>(e);
    }
    using Fields = kj::CursorFields<TransformComponent, ItemComponent, LabelComponent, EldestKingComponent,
                                    DialogueComponent, AttachmentComponent>;
};

class LostItemViewType : public kj::EntityCursorView<LostItemViewCursor> {
public:
    using Cursor = LostItemViewCursor;
    static kj::EntityFilter makeFilter()
    {
        return kj::EntityFilter().require<TransformComponent, ItemComponent, LabelComponent>().exclude<CharacterMotionComponent>();
    }
    LostItemViewType() : EntityCursorView(makeFilter()) {}
};

bool isMovableToMaster(const kj::SharedPtr<PersistentEntityData>& item)
{
    return item && item->itemIsAllowedInMasterInventory && item->itemIsMovableToMasterInventory &&
           item->itemLevitatingOnArea.isEmpty();
}

// The items of the loaded world that may go to the master inventory go there: those that other
// inventories (not the player's) hold, and loose ones lying in the world.
void gatherLooseItems(World::Impl& w)
{
    const shared::InventoryViewCursor* masterRow = findMasterInventory();
    if (!masterRow || !w.entityFactory)
        return;
    InventoryComponent& master = *masterRow->inventory;
    for (const shared::InventoryViewCursor& row : shared::inventoryView) {
        if (&row == masterRow || row.playerControl)
            continue;
        kj::Array<kj::SharedPtr<PersistentEntityData>>& items = row.inventory->items;
        for (int32_t i = 0; i < items.count();) {
            if (isMovableToMaster(items[i])) {
                master.items.append(items[i]);
                items.removeAt(i);
            } else {
                ++i;
            }
        }
    }

    static LostItemViewType lostItems;
    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    for (const LostItemViewCursor& row : registeredView(lostItems)) {
        if (!row.item->isMovableToMasterInventory || !row.item->levitatingOnArea.isEmpty())
            continue;
        if (row.attachment && row.attachment->parentEntityId != -1)
            continue;
        // The eldest king waits where the story left it while it still has far texts to say.
        if (row.eldestKing && row.dialogue && row.dialogue->currentFarTextSetIndex >= 0)
            continue;
        const int32_t id = row.entity->m_id;
        kj::SharedPtr<PersistentEntityData> data = w.entityFactory->createPersistentEntityData(id, true);
        if (!data || !data->itemIsAllowedInMasterInventory)
            continue;
        master.items.append(data);
        w.entityFactory->removeEntity(transaction, id);
    }
    transaction.commit();
}

// The companions that travel with the player to the next world (followers first, then the
// arrested entity); their descriptions in the world are no longer loaded there.
kj::Array<SpawnEntityInfo> collectTravellers(EntityFactory* factory, const kj::Entity* player)
{
    kj::Array<SpawnEntityInfo> travellers;
    if (!factory || !player)
        return travellers;
    const int32_t playerId = player->m_id;
    // The followers of the player. The factory's descriptions keep their ids: only the copies
    // travel without one.
    for (const shared::FollowerViewCursor& row : registeredView(shared::followerView)) {
        if (row.aiControl->s.masterEntity != playerId)
            continue;
        SpawnEntityInfo* info = factory->getSpawnEntityInfo(row.entity->m_id);
        if (!info)
            continue;
        factory->storeDynamicEntityState(row.entity->m_id, info, row.transform,
                                         row.entity->getComponent<AttachmentComponent>());
        info->isLoadingAllowed = false;
        SpawnEntityInfo& copy = travellers.emplace();
        copy = *info;
        copy.entityId = -1;
    }
    // The entity the arrest rule has taken is brought to the tower's mirror.
    const PlayerControlComponent* control = player->getComponent<PlayerControlComponent>();
    if (control && control->arrestedEntityId != -1)
        if (SpawnEntityInfo* info = factory->getSpawnEntityInfo(control->arrestedEntityId)) {
            info->isLoadingAllowed = false;
            info->entranceName = "Marker_SnowPeak_Mirror";
            SpawnEntityInfo& copy = travellers.emplace();
            copy = *info;
            copy.entityId = -1;
        }
    return travellers;
}

} // namespace

// The snapshot of the game state the save file holds. False when saving is not possible now.
bool collectSaveData(World::Impl& w, SaveHeaderAndData& save)
{
    if (!canSave(w))
        return false;
    SaveHeaderAndData snapshot;
    const kj::Entity* player = shared::playerView.isEmpty() ? nullptr : shared::playerView[0].entity;
    snapshot.header.player = describeEntity(w.entityFactory, player, true);
    const WorldModifier* modifier =
        w.worldDescription ? w.worldDescription->worldModifiers.find(w.worldId.filename) : nullptr;
    if (snapshot.header.player.persistentData && modifier && modifier->isSleepingAfterThisWorld) {
        // The save's own copy: the player in play is not asleep.
        kj::SharedPtr<PersistentEntityData> asleep(new PersistentEntityData(*snapshot.header.player.persistentData));
        asleep->isSleeping = true;
        snapshot.header.player.persistentData = asleep;
    }
    if (!registeredView(shared::playerConfigView).isEmpty()) {
        snapshot.data.shelvedPlayer = shared::playerConfigView[0].playerConfig->shelvedPlayer;
        snapshot.data.shelvedPlayer.entityId = -1;
    }
    snapshot.data.entities = collectTravellers(w.entityFactory, player);
    if (const shared::InventoryViewCursor* master = findMasterInventory())
        snapshot.data.deathDealerInventory = describeEntity(w.entityFactory, master->entity, false);
    snapshot.header.version = currentSaveVersion;
    snapshot.header.worldSeed = w.worldSeed;
    const kj::Vector3<float>& at = w.bubble->impl().playerPosition;
    const WorldMapLandmark* landmark = w.worldMap->findLandmarkAt({at.x, at.y});
    snapshot.header.areaName = saveAreaName(w.worldId.identifier, landmark, w.worldMap->displayName);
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

namespace {

void addFirstSaveFlag(QuestStorage& storage)
{
    setFlag(storage.questFlags, kj::String("FirstSave"));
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
    w->isSlotChangeUndone = operation->changesSlot && !isDone;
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
    // A new slot: the configuration names it once it holds the save; when it is back as it was
    // the game goes on in the slot it came from.
    if (!w.slotFallbackPath.isEmpty() && w.context->config) {
        GameConfig& config = *w.context->config;
        if (w.isSlotChangeUndone) {
            print_message("Saving into \"%s\" failed: the game goes on in \"%s\".\n", config.savePath.cStr(),
                          w.slotFallbackPath.cStr());
            config.savePath = w.slotFallbackPath;
        }
        try {
            saveUserConfig(config);
        } catch (const kj::Exception& error) {
            print_message("WARNING: %s\n", error.what());
        }
    }
    w.isSlotChangeUndone = false;
    w.slotFallbackPath = kj::String();
}

} // namespace

kj::String saveAreaName(const kj::String& worldIdentifier, const WorldMapLandmark* landmark,
                        const kj::String& displayName)
{
    kj::String area;
    if (worldIdentifier.contains("Random")) {
        area = "Wilderness";
        if (landmark && landmark->params && !landmark->params->name.isEmpty())
            area = landmark->params->name;
    }
    if (area == displayName)
        return area;
    if (area.isEmpty())
        return displayName;
    return kj::String::format("%s in %s", area.cStr(), displayName.cStr());
}

bool World::saveGame(bool gatherLostItems)
{
    Impl& w = *m_impl;
    // Refused before anything moves: a save that is not made changes nothing.
    if (!canSave(w) || !w.context->config) {
        print_message("World: no world to save.\n");
        return false;
    }
    joinSaveThread(w);
    const kj::String savePath = w.context->config->savePath;
    // Recovery repairs only saves with such names.
    if (!isSafeSaveNamePart(kj::getFileName(savePath.cStr()))) {
        reportFailure(w, kj::String::format("\"%s\" is not a save's name.", savePath.cStr()).cStr());
        return false;
    }
    // What a stopped save or slot change left that the start could not settle is the only copy of
    // the slot's old save, and a save over it could never be loaded: only the marker of a slot
    // prepared for this save may be there.
    SaveSlotChange slotChange;
    const kj::String slotMarker = saveSlotMarkerPath(savePath);
    const kj::String pending = findPendingSaveMarker(savePath);
    const bool changesSlot = pending == slotMarker && readSaveSlotMarker(slotMarker, slotChange);
    if (!pending.isEmpty() && !changesSlot) {
        reportFailure(w, kj::String::format("Saving into \"%s\" refused: it holds a stopped save that could not be "
                                            "repaired ('%s' is left), which stays as it is.",
                                            savePath.cStr(), pending.cStr())
                             .cStr());
        return false;
    }

    // The items left lying in every world of the game, then those of the loaded world, go to
    // the master inventory.
    registeredView(shared::inventoryView);
    for (auto& entry : w.generatedWorlds)
        if (EntityFactory* factory = entry.value->entityFactory.get())
            factory->moveItemsToMasterInventory();
    if (gatherLostItems)
        gatherLooseItems(w);

    SaveHeaderAndData save;
    if (!collectSaveData(w, save))
        return false;
    // The world's own flag is logged; the snapshot's copy is set quietly.
    addFirstSaveFlag(w.questStorage);
    const kj::String firstSave("FirstSave");
    if (!save.data.questStorage.questFlags.contains(firstSave))
        save.data.questStorage.questFlags.insert(firstSave);
    if (w.entityFactory) {
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        removeOrphanedAttachments(transaction, *w.entityFactory);
        transaction.commit();
    }

    kj::AutoPtr<SaveOperation> operation(new SaveOperation);
    operation->savePath = savePath;
    operation->changesSlot = changesSlot;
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

    w.slotFallbackPath = operation->changesSlot ? slotChange.previousSavePath : kj::String();
    w.isSlotChangeUndone = false;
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

void World::waitForSave()
{
    joinSaveThread(*m_impl);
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
