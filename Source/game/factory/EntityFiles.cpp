// The entity files: their binary form, and loading a world from them, saving it into them and
// storing live entities' state back into their descriptions.
#include "game/factory/EntityFiles.h"

#include "data/components/ComponentTypes.h"
#include "engine/core/Exception.h"
#include "engine/entity/Entity.h"
#include "engine/io/FileStream.h"
#include "engine/io/Log.h"
#include "engine/io/MemoryStream.h"
#include "engine/io/WholeFile.h"
#include "engine/reflection/BinaryArchive.h"
#include "engine/reflection/ReflectionContainers.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/factory/EntityFactory.h"
#include "game/factory/SpawnBounds.h"

#include <algorithm>
#include <cmath>

namespace {

// The volume of the box an entity of the description occupies: the product of the half extents
// of its spawn bounds at the description's scale (a relative box in units of the model's half
// height); 0 without a template transform or any bounds.
float spawnVolume(const EntityFactory& factory, const SpawnEntityInfo& info)
{
    const kj::Vector3<float> half = computeSpawnBoundsOfSpawnInfo(info, factory).halfExtents;
    return half.x * half.y * half.z;
}

// The angle in degrees between the x axes of two orientations.
float angleBetween(const kj::Quaternion& a, const kj::Quaternion& b)
{
    const kj::Vector3<float> x = a.rotateUnitX();
    const kj::Vector3<float> y = b.rotateUnitX();
    const float dot = std::clamp(x.x * y.x + x.y * y.y + x.z * y.z, -1.0f, 1.0f);
    return std::acos(dot) * 57.295776f;
}

void resetToOriginalState(SpawnEntityInfo& info)
{
    info.position = info.positionOriginal;
    info.orientation = info.orientationOriginal;
    info.scaleFactor = info.scaleFactorOriginal;
    if (info.persistentData) {
        info.persistentData->scale = info.scaleOriginal;
        info.persistentData->physicsIsDynamicOnTouch = info.isDynamicOnTouchOriginal;
    }
}

// Runs read; a damaged file's error names the stream, keeping its kind.
template <class Read>
auto namingTheFile(const kj::InStream& in, Read&& read)
{
    try {
        return read();
    } catch (const kj::SerializationError& error) {
        throw kj::SerializationError(
            kj::String::format("damaged entity file '%s': %s", in.getName().cStr(), error.getMessage()));
    } catch (const kj::IOException& error) {
        throw kj::IOException(
            kj::String::format("damaged entity file '%s': %s", in.getName().cStr(), error.getMessage()));
    }
}

} // namespace

void writeEntityFile(kj::OutStream& out, int32_t highestId, const kj::Array<int32_t>& ids,
                     const kj::Array<kj::SharedPtr<SpawnEntityInfo>>& table)
{
    // A file the reader would refuse is not written: the world it holds would be lost.
    if (highestId < -1 || highestId >= kEntityFileIdLimit)
        throw kj::SerializationError(kj::String::format(
            "entity file '%s': highest id %d outside [-1, %d)", out.getName().cStr(), highestId, kEntityFileIdLimit));
    for (int32_t id : ids)
        if (id < 0 || id > highestId)
            throw kj::SerializationError(kj::String::format("entity file '%s': entity id %d outside [0, %d]",
                                                            out.getName().cStr(), id, highestId));
    kj::BinaryOutArchiver writer(out);
    writer.writeI32(highestId);
    writer.writeI32(ids.count());
    static const kj::SharedPtr<SpawnEntityInfo> none;
    for (int32_t id : ids) {
        writer.writeI32(id);
        writer.writeValue(id < table.count() ? table[id] : none);
    }
}

int32_t readEntityFile(kj::InStream& in, kj::Array<kj::SharedPtr<SpawnEntityInfo>>& table)
{
    return namingTheFile(in, [&] {
        kj::BinaryInArchiver reader(in, kj::UnknownEnumValues::Refused);
        int32_t highest = 0;
        reader.readI32(highest);
        if (highest < -1 || highest >= kEntityFileIdLimit)
            throw kj::SerializationError(
                kj::String::format("highest id %d outside [-1, %d)", highest, kEntityFileIdLimit));
        int32_t count = 0;
        reader.readI32(count);
        if (count < 0)
            throw kj::SerializationError(kj::String::format("record count %d is negative", count));
        if (table.count() < highest + 1)
            table.resize(highest + 1);
        for (int32_t i = 0; i < count; ++i) {
            int32_t id = 0;
            reader.readI32(id);
            if (id < 0 || id > highest)
                throw kj::SerializationError(kj::String::format("entity id %d outside [0, %d]", id, highest));
            reader.readValue(table[id]);
        }
        return highest;
    });
}

bool EntityFactory::isAttachmentChainLoadable(int32_t entityId) const
{
    // A chain through distinct slots is at most as long as the table: a longer one loops.
    for (int32_t steps = 0; steps <= spawnInfos.count(); ++steps) {
        if (entityId < 0 || entityId >= spawnInfos.count())
            return false;
        const SpawnEntityInfo* info = spawnInfos[entityId].get();
        if (!info || !info->isLoadingAllowed)
            return false;
        if (!isAttachedSpawn(*info))
            return true;
        entityId = info->physicalOriginatorId;
    }
    return false;
}

void EntityFactory::load(kj::EntityTransaction& transaction, const char* staticPath, const char* dynamicPath,
                         int32_t resetLimit)
{
    kj::FileInStream staticFile(staticPath);
    kj::FileInStream dynamicFile(dynamicPath);
    load(transaction, staticFile, dynamicFile, resetLimit);
}

void EntityFactory::load(kj::EntityTransaction& transaction, kj::InStream& staticFile, kj::InStream& dynamicFile,
                         int32_t resetLimit)
{
    // Both files are read before the table is touched: a damaged one leaves the factory as it was.
    kj::Array<kj::SharedPtr<SpawnEntityInfo>> table;
    readEntityFile(staticFile, table);
    readEntityFile(dynamicFile, table);

    isLoaded = true;
    // The queues and the removals waiting for a save point into the old table.
    pendingRemovals.removeAll();
    spawnNow.removeAll();
    clearSpawnInfos();
    spawnInfos = std::move(table);

    for (int32_t id = 0; id < spawnInfos.count(); ++id) {
        SpawnEntityInfo* info = spawnInfos[id].get();
        if (!info)
            continue;
        // A description's id is its slot, whatever the file says.
        info->entityId = id;
        if (!isLoadable(*info))
            spawnInfos[id].reset();
    }
    for (const kj::SharedPtr<SpawnEntityInfo>& info : spawnInfos)
        if (info)
            registerInNamedGroup(info.get());
    if (resetLimit > 0)
        resetMovedObjects(resetLimit);
    const int32_t count = spawnInfos.count();
    for (int32_t id = 0; id < count; ++id)
        spawnOrFile(transaction, id);
}

void EntityFactory::clearSpawnInfos() noexcept
{
    nearQueue.removeAll();
    for (Cell& cell : spawnGrid)
        cell.removeAll();
    for (Cell& cell : characterSpawnGrid)
        cell.removeAll();
    spawnInfos.removeAll();
    namedGroups.clear();
}

void EntityFactory::spawnOrFile(kj::EntityTransaction& transaction, int32_t entityId)
{
    if (entityId >= spawnInfos.count())
        return;
    // The slot keeps the description alive while its entity is built.
    const kj::SharedPtr<SpawnEntityInfo> info = spawnInfos[entityId];
    if (!info || info->isEntityRemovedButRetained)
        return;
    info->isEntityInSpawnQueue = false;
    if (info->isSpawnedImmediately)
        spawnEntity(transaction, *info, entityId);
    else
        addToSpawnGrid(info.get(), entityId);
}

void EntityFactory::resetMovedObjects(int32_t limit)
{
    struct Candidate {
        SpawnEntityInfo* info;
        float volume;
    };
    kj::Array<Candidate> candidates;
    for (const kj::SharedPtr<SpawnEntityInfo>& slot : spawnInfos) {
        SpawnEntityInfo* info = slot.get();
        if (!info || !info->isResetToOriginalStateAllowed || !info->isOriginalStateReady || isAttachedSpawn(*info))
            continue;
        const kj::Vector3<float> d = info->position - info->positionOriginal;
        const kj::Quaternion& q = info->orientation;
        const kj::Quaternion& o = info->orientationOriginal;
        const bool moved = d.x != 0.0f || d.y != 0.0f || d.z != 0.0f || q.x != o.x || q.y != o.y || q.z != o.z ||
                           q.w != o.w;
        const bool touched =
            info->persistentData && info->persistentData->physicsIsDynamicOnTouch != info->isDynamicOnTouchOriginal;
        if (!moved && !touched)
            continue;
        const float linear = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        const float angular = angleBetween(o, q);
        if (linear <= 0.25f && angular < 3.0f) {
            resetToOriginalState(*info);
            continue;
        }
        const float volume = spawnVolume(*this, *info);
        print_message("  Considering reset #%d: %s (linear dist = %.2f, angular dist = %.2f, volume = %.2f)\n",
                      info->entityId, info->templateName.cStr(), double(linear), double(angular), double(volume));
        candidates.append(Candidate{info, volume});
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.volume > b.volume; });
    const int32_t resets = std::min(limit, candidates.count());
    for (int32_t i = 0; i < resets; ++i) {
        SpawnEntityInfo& info = *candidates[i].info;
        print_message("  Resetting #%d: %s\n", info.entityId, info.templateName.cStr());
        resetToOriginalState(info);
    }
}

void EntityFactory::loadLevitatingItems(kj::EntityTransaction& transaction, const char* dynamicPath)
{
    kj::FileInStream file(dynamicPath);
    loadLevitatingItems(transaction, file);
}

void EntityFactory::loadLevitatingItems(kj::EntityTransaction& transaction, kj::InStream& dynamicFile)
{
    isLoaded = true;
    kj::Array<kj::SharedPtr<SpawnEntityInfo>> old;
    readEntityFile(dynamicFile, old);
    for (const kj::SharedPtr<SpawnEntityInfo>& info : old) {
        if (!info || !info->persistentData || info->persistentData->itemLevitatingOnArea.isEmpty())
            continue;
        const int32_t id = spawnInfos.count();
        info->entityId = id;
        spawnInfos.append(info);
        registerInNamedGroup(info.get());
        spawnOrFile(transaction, id);
    }
}

void EntityFactory::storeDynamicEntityState(int32_t entityId, SpawnEntityInfo* info,
                                            const TransformComponent* transform, const AttachmentComponent* attachment)
{
    if (!info || !info->isSavedAsDynamic)
        return;
    if (attachment) {
        const int32_t parent = attachment->parentEntityId;
        if (parent < 0 || parent >= spawnInfos.count() || !spawnInfos[parent]) {
            info->attachToOriginator = false;
            info->attachBoneName = kj::String();
        }
    }
    storeEntityState(entityId, *info, transform);
}

void EntityFactory::collectDynamicEntities()
{
    if (isDynamicSavePending.load(std::memory_order_acquire))
        throw kj::Exception("collectDynamicEntities: the previous dynamic save is still pending");
    if (isLoaded) {
        registeredView(shared::dummyView);
        for (int32_t row = 0; row < shared::dummyView.count(); ++row) {
            const kj::Entity* entity = shared::dummyView[row].entity;
            const int32_t id = entity->m_id;
            if (id < 0 || id >= spawnInfos.count())
                continue;
            storeDynamicEntityState(id, spawnInfos[id].get(), entity->getComponent<TransformComponent>(),
                                    entity->getComponent<AttachmentComponent>());
        }
    }
    dynamicIds.removeAll();
    highestDynamicId = -1;
    for (int32_t id = 0; id < spawnInfos.count(); ++id) {
        if (spawnInfos[id] && spawnInfos[id]->isSavedAsDynamic) {
            dynamicIds.append(id);
            highestDynamicId = id;
        }
    }
    // The save thread writes these bytes and nothing else: the descriptions, their records and
    // the items those hold go on changing on the main thread.
    kj::MemoryOutStream snapshot;
    writeEntityFile(snapshot, highestDynamicId, dynamicIds, spawnInfos);
    snapshot.flush();
    m_dynamicSnapshot = std::move(snapshot.getArray());
    isDynamicSavePending.store(true, std::memory_order_release);
}

namespace {

// Ends a dynamic save however it ends: the snapshot is let go, then the pending mark clears, so
// that the main thread may release slots, work off the despawn queue and unload again.
struct DynamicSaveEnd {
    std::atomic<bool>& pending;
    kj::Array<uint8_t> snapshot;

    ~DynamicSaveEnd()
    {
        snapshot = kj::Array<uint8_t>();
        pending.store(false, std::memory_order_release);
    }
    void writeTo(kj::OutStream& out) const
    {
        out.write(snapshot.begin(), snapshot.count());
        out.flush();
    }
};

} // namespace

void EntityFactory::saveDynamicEntities(const char* path)
{
    requireDynamicCollection();
    DynamicSaveEnd end{isDynamicSavePending, std::move(m_dynamicSnapshot)};
    kj::String error;
    if (!kj::writeFileWhole(path, end.snapshot.begin(), std::size_t(end.snapshot.count()), &error))
        throw kj::IOException(error);
}

void EntityFactory::saveDynamicEntities(kj::OutStream& out)
{
    requireDynamicCollection();
    DynamicSaveEnd end{isDynamicSavePending, std::move(m_dynamicSnapshot)};
    end.writeTo(out);
}

void EntityFactory::requireDynamicCollection() const
{
    // Without it the snapshot is empty: the file would hold no bytes and no save would load it.
    if (!isDynamicSavePending.load(std::memory_order_acquire))
        throw kj::Exception("saveDynamicEntities: nothing collected, collectDynamicEntities comes first");
}

void EntityFactory::saveStaticEntities(const char* path)
{
    kj::WholeFileOutStream out(path);
    saveStaticEntities(out);
    out.close();
}

void EntityFactory::saveStaticEntities(kj::OutStream& out)
{
    staticIds.removeAll();
    int32_t highest = -1;
    for (int32_t id = 0; id < spawnInfos.count(); ++id) {
        if (spawnInfos[id] && !spawnInfos[id]->isSavedAsDynamic) {
            staticIds.append(id);
            highest = std::max(highestDynamicId, id);
        }
    }
    writeEntityFile(out, highest, staticIds, spawnInfos);
    out.flush();
}
