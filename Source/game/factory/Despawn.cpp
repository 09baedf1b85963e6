// Despawning live entities back into their descriptions, and removing entities for good.
#include "game/factory/EntityFactory.h"

#include "data/components/ComponentTypes.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/sound/GameAudio.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/factory/Formations.h"

namespace {

// Looks through the edits queued so far, so that one transaction does not despawn an entity or
// remove an item effect twice.
bool isRemovalQueued(const kj::EntityTransaction& transaction, int32_t entityId)
{
    for (const kj::EntityTransaction::Edit& edit : transaction.edits())
        if (edit.code == kj::EntityTransaction::RemoveEntity && edit.entityId == entityId)
            return true;
    return false;
}

// Channel 0 means that no sound is playing. The channel is cleared even without audio, so a second
// call finds nothing to stop.
void stopWaterSounds(CharacterMotionComponent& motion, GameAudio* audio)
{
    for (uint64_t* channel : {&motion.swimmingSoundChannel, &motion.sneakingWaterSoundChannel}) {
        if (*channel == 0)
            continue;
        if (audio)
            audio->stopSound(*channel);
        *channel = 0;
    }
}

} // namespace

void EntityFactory::storeEntityState(int32_t entityId, SpawnEntityInfo& info, const TransformComponent* transform)
{
    // A decoration keeps the placement of its description, whatever its live transform says.
    if (transform && info.decorationType == DecorationType::None) {
        info.position = transform->position;
        info.orientation = transform->orientation;
    }
    info.persistentData = createPersistentEntityData(entityId, true);
    info.scaleFactor = 1.0f;
    info.useOriginatorScale = false;
    // Comes last, so that it sees the placement, record and scale stored above.
    info.recordOriginalState();
}

SpawnEntityInfo* EntityFactory::despawnEntity(kj::EntityTransaction& transaction, const int32_t& entityId,
                                              bool removeEquippedItems)
{
    const kj::Entity* entity = kj::EntityDatabase::findEntity(entityId);
    // A second request for the same entity in one transaction gives null, so the caller does not
    // file its description twice.
    if (!entity || isRemovalQueued(transaction, entityId))
        return nullptr;
    SpawnEntityInfo* info = spawnInfoAt(entityId);
    if (info) {
        storeEntityState(entityId, *info, entity->getComponent<TransformComponent>());
        // The start motion belongs to the first spawn; left in place, it would launch the entity
        // again each time it is streamed back in.
        info->startLinearVelocity = {};
        info->startAngularVelocity = {};
        info->startImpulseMagnitude = 0.0f;
        // The record was made above, while the item entities still existed; only then are they
        // removed for good, through removeEntity, which also deals with their slots.
        if (const InventoryComponent* inventory = entity->getComponent<InventoryComponent>();
            inventory && removeEquippedItems) {
            for (const ItemSlot& slot : inventory->itemSlots)
                if (slot.entityId != -1 && kj::EntityDatabase::findEntity(slot.entityId))
                    removeEntity(transaction, slot.entityId);
        }
    }
    releaseRenderInstance(entityId);
    transaction.removeEntity(entityId);
    return info;
}

void EntityFactory::runEntityRemovalSideEffects(kj::EntityTransaction& transaction, const int32_t& entityId,
                                                GameAudio* audio)
{
    kj::Entity* entity = kj::EntityDatabase::findEntity(entityId);
    if (!entity)
        return;
    if (const TransformComponent* transform = entity->getComponent<TransformComponent>()) {
        AIControlComponent* ai = entity->getComponent<AIControlComponent>();
        if (kj::Entity* master = ai && ai->s.masterEntity != -1 ? kj::EntityDatabase::findEntity(ai->s.masterEntity)
                                                                : nullptr) {
            if (ai->isRespawnableByMage) {
                if (auto* defense = master->getComponent<DefensePointComponent>())
                    defense->respawnPoints.append(transform->position);
            }
            // A master with a formation frees the slot this entity held; for any other master only
            // the entity's own link is cut.
            if (auto* formation = master->getComponent<FormationComponent>())
                releaseFormationSlotOnRemoval(*formation, entityId);
            else
                ai->s.masterEntity = -1;
        }
        if (auto* formation = entity->getComponent<FormationComponent>()) {
            for (int32_t i = 0; i < formation->slots.count(); ++i)
                releaseFormationSlotOnRemoval(*formation, formation->slots[i].assignedEntity);
        }
    }
    if (auto* item = entity->getComponent<ItemComponent>()) {
        // The effects shown while the item was in use go with it.
        for (int32_t effect : item->useEffectIds)
            if (kj::EntityDatabase::findEntity(effect) && !isRemovalQueued(transaction, effect))
                transaction.removeEntity(effect);
        // With the list emptied, running the side effects again queues no effect a second time.
        item->useEffectIds.removeAll();
    }
    if (auto* motion = entity->getComponent<CharacterMotionComponent>())
        stopWaterSounds(*motion, audio);
}

void EntityFactory::removeEntity(kj::EntityTransaction& transaction, const int32_t& entityId)
{
    // Runs before the removal is queued and the slot emptied, and needs the live entity: for a
    // description that is only waiting it finds none and does nothing.
    if (isLoaded)
        runEntityRemovalSideEffects(transaction, entityId, audio);
    SpawnEntityInfo* info = spawnInfoAt(entityId);
    // A waiting description has no live entity to remove. An entity without any description is
    // still removed.
    if (!info || !info->isEntityInSpawnQueue)
        transaction.removeEntity(entityId);
    if (isLoaded)
        releaseRenderInstance(entityId);
    if (!info)
        return;
    leaveNamedGroup(*info, entityId);
    if (isDynamicSavePending) {
        // Removing the same entity twice during a save must list its id only once.
        if (!pendingRemovals.contains(entityId))
            pendingRemovals.append(entityId);
        // The entry must not outlive the slot: the update drops it, and the slot goes after the
        // save.
        if (info->isEntityInSpawnQueue)
            markRemovedInSpawnQueue(*info);
    } else if (info->isEntityInSpawnQueue) {
        // The queue entry holds a bare pointer to the description, so the slot has to stay filled
        // until the purge has dropped the entry.
        markRemovedInSpawnQueue(*info);
    } else {
        spawnInfos[entityId].reset();
    }
}

bool EntityFactory::isLoadable(const SpawnEntityInfo& info) const
{
    if (!info.isLoadingAllowed)
        return false;
    return !isAttachedSpawn(info) || isAttachmentChainLoadable(info.physicalOriginatorId);
}

bool EntityFactory::unload(kj::EntityTransaction& transaction)
{
    if (!isLoaded)
        return true;
    if (isDynamicSavePending)
        return false;
    registeredView(shared::dummyView);
    for (int32_t row = 0; row < shared::dummyView.count(); ++row) {
        const int32_t id = shared::dummyView[row].entity->m_id;
        if (CharacterMotionComponent* motion = shared::dummyView[row].characterMotion)
            stopWaterSounds(*motion, audio);
        // Entities without a description have nothing to be filed under; only their water sounds
        // are stopped here.
        if (id < 0 || id >= spawnInfos.count() || !spawnInfos[id])
            continue;
        if (!isLoadable(*spawnInfos[id])) {
            spawnInfos[id].reset();
            continue;
        }
        if (SpawnEntityInfo* info = despawnEntity(transaction, id, false))
            addToSpawnGrid(info, id);
    }
    despawnQueue.removeAll();
    // Cleared only after the loop, because createPersistentEntityData gives an empty record once
    // the factory is not loaded, and the descriptions would lose their state.
    isLoaded = false;
    // The next update therefore starts without a limit and spawns what is in reach in one go,
    // instead of trickling it in over many frames.
    spawnBudget = -1;
    return true;
}
