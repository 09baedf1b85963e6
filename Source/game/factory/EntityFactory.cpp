/*
 * Streams descriptions in and out of the live world. addToSpawnGrid files an entry into the near
 * queue or a grid cell; update first drops the entries of removed descriptions, then moves due
 * entries into spawnNow, builds their entities, and last despawns what was queued for it and files
 * it again. Entries point at descriptions owned by the table slots, so an entry has to leave its
 * queue before its slot is emptied. One budget, counted down as entries are taken, limits the near
 * queue and the grid together.
 */
#include "game/factory/EntityFactory.h"

#include "data/components/CharacterComponents.h"
#include "engine/core/Exception.h"
#include "engine/io/Log.h"
#include "game/GameConfig.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/factory/ItemRules.h"
#include "world/WorldParams.h"

#include <algorithm>
#include <cmath>

namespace {

// A cell coordinate (already rounded) clamped to [0, cells]; NaN gives 0.
int32_t clampCell(float coordinate, int32_t cells)
{
    if (!(coordinate > 0.0f))
        return 0;
    // The comparison is made in float before the cast, since converting a float too large for
    // int32_t, or infinity, is undefined.
    return coordinate < float(cells) ? int32_t(coordinate) : cells;
}

// The cell of a coordinate along one axis (truncated toward zero), -1 outside [0, cells).
int32_t cellAlong(float coordinate, float cellSize, int32_t cells)
{
    // Truncation puts a slightly negative coordinate into the first cell: with cells of 10, -5
    // gives cell 0 and -10 gives -1.
    const float cell = std::trunc(coordinate / cellSize);
    return cell >= 0.0f && cell < float(cells) ? int32_t(cell) : -1;
}

// The number of cells of size cellSize that cover extent (none for an empty or invalid extent).
double cellsOver(float extent, float cellSize)
{
    // Rounds up, so the last cell may reach past the edge: an extent of 100 with cells of 32 takes
    // 4.
    return extent > 0.0f ? std::ceil(double(extent) / double(cellSize)) : 0.0;
}

} // namespace

kj::Array<SpawnCellOrderEntry>& spawnCellOrder()
{
    static kj::Array<SpawnCellOrderEntry> order;
    return order;
}

EntityFactory::EntityFactory(kj::EntityTemplateLibrary* templateLibrary_, const GameConfig* config_,
                             const WorldParams* worldParams_, const kj::Vector2<float>& worldSize_)
    : templateLibrary(templateLibrary_), config(config_), worldParams(worldParams_),
      tileScale(worldParams_->tileScale), regionSizeX(worldParams_->regionSize.x),
      regionSizeY(worldParams_->regionSize.y), worldSize(worldSize_)
{
    const float cellWidth = float(regionSizeX) * tileScale;
    const float cellDepth = float(regionSizeY) * tileScale;
    // The negated comparisons also refuse NaN, which would pass a plain test for zero or less.
    if (!(cellWidth > 0.0f) || !(cellDepth > 0.0f) || std::isinf(cellWidth) || std::isinf(cellDepth))
        throw kj::Exception(kj::String::format("entity factory: a spawn grid cell of %g x %g world units (region size "
                                               "%d x %d, tile scale %g) has no area",
                                               double(cellWidth), double(cellDepth), regionSizeX, regionSizeY,
                                               double(tileScale)));
    const double cellsX = cellsOver(worldSize.x, cellWidth);
    const double cellsY = cellsOver(worldSize.y, cellDepth);
    // Compared in double before the counts are narrowed, because an int32_t product could already
    // have overflowed. Written as a negation, it refuses NaN as well.
    if (!(cellsX * cellsY <= double(kMaxCells)))
        throw kj::Exception(kj::String::format("entity factory: a world of %g x %g world units makes %g x %g spawn grid "
                                               "cells, more than %lld",
                                               double(worldSize.x), double(worldSize.y), cellsX, cellsY,
                                               static_cast<long long>(kMaxCells)));
    m_cellsX = int32_t(cellsX);
    m_cellsY = int32_t(cellsY);
    spawnGrid.resize(cellCount());
    characterSpawnGrid.resize(cellCount());
    loadInventoryConfig();
}

EntityFactory::~EntityFactory() = default;

void EntityFactory::loadInventoryConfig()
{
    try {
        inventoryEntries = readInventoryConfigEntries();
    } catch (const kj::Exception& error) {
        // Items go without configured levels and prices; the world still loads.
        print_message("WARNING: %s\n", error.what());
    }
}

kj::ComponentBase* EntityFactory::findTemplateComponent(const char* templateName, uint32_t typeId) const
{
    const kj::EntityTemplate* found = templateLibrary ? templateLibrary->getTemplate(templateName) : nullptr;
    if (!found)
        return nullptr;
    const kj::EntityTemplate::ComponentEntry* entry = found->findComponent(typeId);
    return entry ? entry->prototype.get() : nullptr;
}

kj::EntityTemplate* EntityFactory::findTemplate(const kj::String& templateName) const
{
    return templateLibrary ? templateLibrary->getTemplate(templateName.cStr()) : nullptr;
}

SpawnEntityInfo* EntityFactory::getSpawnEntityInfo(int32_t entityId) const
{
    if (entityId < 0 || entityId >= spawnInfos.count() || pendingRemovals.contains(entityId))
        return nullptr;
    SpawnEntityInfo* info = spawnInfos[entityId].get();
    if (!info || info->isEntityRemovedButRetained || info->isEntityRemovedButInSpawnQueue)
        return nullptr;
    return info;
}

const kj::Array<uint32_t>& EntityFactory::findNamedGroup(const kj::String& uniqueIdentifier) const
{
    // One shared empty list lets a reference be returned for an unknown name, without adding a
    // group by asking.
    static const kj::Array<uint32_t> none;
    const kj::Array<uint32_t>* group = namedGroups.find(uniqueIdentifier);
    return group ? *group : none;
}

int32_t EntityFactory::cellIndexOf(const kj::Vector3<float>& position) const
{
    // Column and row are checked apart: a flat index alone would take a position past the last
    // column into the next row.
    const int32_t x = cellAlong(position.x, float(regionSizeX) * tileScale, m_cellsX);
    const int32_t y = cellAlong(position.y, float(regionSizeY) * tileScale, m_cellsY);
    return x < 0 || y < 0 ? -1 : y * m_cellsX + x;
}

void EntityFactory::addToSpawnGrid(SpawnEntityInfo* info, int32_t entityId)
{
    const char* name = info->templateName.cStr();
    Cell* target = &nearQueue;
    float radius = std::numeric_limits<float>::infinity();
    if (const HideComponent* hide = getTemplateComponent<HideComponent>(name)) {
        const int32_t index = cellIndexOf(info->position);
        if (index < 0)
            return;
        target = getTemplateComponent<CharacterMotionComponent>(name) ? &characterSpawnGrid[index] : &spawnGrid[index];
        radius = hide->hideMax;
        // takeFromGrid derives its reach from this maximum; if it were not raised here, an entry
        // with a larger hide distance could lie in a cell that is not examined.
        maxHideDistance = std::max(maxHideDistance, hide->hideMax);
    }
    // Tells removeEntity that an entry points at this description, so its slot must not be emptied
    // at once.
    info->isEntityInSpawnQueue = true;
    // The entry copies the position, so changing the description's position later neither moves
    // the entry to another cell nor alters its distance test.
    target->append(SpawnQueueEntry{info->position, radius, entityId, info});
    info->recordOriginalState();
}

// Leaves the entry where it is rather than searching for it; the mark on the description
// identifies it and the flag makes the next update go through the grid cells.
void EntityFactory::markRemovedInSpawnQueue(SpawnEntityInfo& info) noexcept
{
    info.isEntityRemovedButInSpawnQueue = true;
    m_isPurgeDue = true;
}

void EntityFactory::purge(Cell& cell)
{
    for (int32_t i = 0; i < cell.count();) {
        if (!cell[i].info->isEntityRemovedButInSpawnQueue) {
            ++i;
            continue;
        }
        const int32_t id = cell[i].entityId;
        // The last entry fills the gap and the index stays put, so the moved entry is examined
        // too: removing B from A, B, C gives A, C.
        cell[i] = cell.last();
        cell.removeLast();
        // Follows the removal of the entry, as emptying the slot may destroy the description the
        // entry points at. The id was saved before the entry was overwritten.
        releaseSlot(id);
    }
}

void EntityFactory::dropRemoved(Cell& cell, int32_t index)
{
    const int32_t id = cell[index].entityId;
    cell.removeAt(index);
    releaseSlot(id);
}

void EntityFactory::releaseSlot(int32_t entityId)
{
    // A slot listed for after the save is emptied by the update that follows the save.
    if (entityId >= 0 && entityId < spawnInfos.count() && !pendingRemovals.contains(entityId))
        spawnInfos[entityId].reset();
}

// An unlimited budget is neither counted nor used up. From 2, the first call leaves 1 and gives
// false, the second leaves 0 and gives true.
bool EntityFactory::spendBudget() noexcept
{
    if (spawnBudget < 0)
        return false;
    spawnBudget = std::max(0, spawnBudget - 1);
    return spawnBudget == 0;
}

bool EntityFactory::takeFromCell(Cell& cell, const kj::Vector3<float>& playerPosition)
{
    const float multiplier = g_objectRenderDistanceMultiplier;
    bool took = false;
    for (int32_t i = 0; i < cell.count();) {
        const SpawnQueueEntry& entry = cell[i];
        if (entry.info->isEntityRemovedButInSpawnQueue) {
            dropRemoved(cell, i);
            continue;
        }
        const kj::Vector3<float> d = entry.position - playerPosition;
        const float spawnDistance = multiplier * entry.radius;
        const int32_t leader = entry.info->formationLeaderId;
        // The limit is exclusive: at multiplier 1 and radius 50, an entry at distance 50 still
        // waits. A formation member also waits until its leader is found in the master view,
        // however near the player is.
        if (!(d.x * d.x + d.y * d.y + d.z * d.z < spawnDistance * spawnDistance) ||
            (leader != -1 && !registeredView(shared::masterView).find(leader))) {
            ++i;
            continue;
        }
        // Copied before the removal, since entry refers into the cell and removeAt changes what
        // lies there. The index then already names the next entry.
        spawnNow.append(entry);
        cell.removeAt(i);
        took = true;
        if (spendBudget())
            break;
    }
    return took;
}

void EntityFactory::takeFromGrid(const kj::Vector3<float>& playerPosition)
{
    const float cellWidth = float(regionSizeX) * tileScale;
    const float cellDepth = float(regionSizeY) * tileScale;
    const float px = playerPosition.x / cellWidth;
    const float py = playerPosition.y / cellDepth;
    const float reach = g_objectRenderDistanceMultiplier * maxHideDistance;
    const float rx = reach / cellWidth;
    const float ry = reach / cellDepth;
    // The ranges are half-open, from the rounded-down start to the rounded-up end: px 5.3 with rx
    // 1.2 gives 4 to 7, so columns 4, 5 and 6 are examined.
    const int32_t x0 = clampCell(std::floor(px - rx), m_cellsX), x1 = clampCell(std::ceil(px + rx), m_cellsX);
    const int32_t y0 = clampCell(std::floor(py - ry), m_cellsY), y1 = clampCell(std::ceil(py + ry), m_cellsY);

    kj::Array<SpawnCellOrderEntry>& order = spawnCellOrder();
    order.removeAll();
    order.reserve((x1 - x0) * (y1 - y0));
    // The key is measured in cell units to each cell's low corner: for px 5.3, column 5 adds 0.09
    // and column 6 adds 0.49.
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x)
            order.append(SpawnCellOrderEntry{x, y, (px - float(x)) * (px - float(x)) + (py - float(y)) * (py - float(y))});
    std::sort(order.begin(), order.end(),
              [](const SpawnCellOrderEntry& a, const SpawnCellOrderEntry& b) { return a.key < b.key; });

    for (const SpawnCellOrderEntry& cell : order) {
        const int32_t index = cell.y * m_cellsX + cell.x;
        // The characters of a cell are taken only when its other entries yielded nothing in this
        // pass, so objects come out before the characters among them.
        if (!takeFromCell(spawnGrid[index], playerPosition) && spawnBudget != 0)
            takeFromCell(characterSpawnGrid[index], playerPosition);
        if (spawnBudget == 0)
            break;
    }
}

void EntityFactory::update(kj::EntityTransaction& transaction, const kj::Vector3<float>* playerPosition, bool unlimited)
{
    isLoaded = true;

    // Entries of descriptions removed while they waited leave their queues, and their slots go.
    purge(nearQueue);
    if (m_isPurgeDue) {
        for (Cell& cell : spawnGrid)
            purge(cell);
        for (Cell& cell : characterSpawnGrid)
            purge(cell);
        m_isPurgeDue = false;
    }

    // A budget of -1 left by the previous update or by unload stays unlimited for this one;
    // otherwise the frame's allowance is renewed.
    if (unlimited)
        spawnBudget = -1;
    else if (spawnBudget >= 0)
        spawnBudget = config->maxEntitySpawnCountPerFrame;
    // With a configured count of 0 nothing is taken and the entries go on waiting.
    if (spawnBudget != 0) {
        while (!nearQueue.isEmpty()) {
            spawnNow.append(nearQueue[0]);
            // Filling the front from the back avoids shifting the queue but changes the order: A,
            // B, C are taken as A, C, B.
            nearQueue[0] = nearQueue.last();
            nearQueue.removeLast();
            if (spendBudget())
                break;
        }
        if (spawnBudget != 0 && playerPosition)
            takeFromGrid(*playerPosition);
    }

    spawnedThisFrame = 0;
    for (const SpawnQueueEntry& entry : spawnNow) {
        // The slot keeps the description alive while its entity is built.
        const kj::SharedPtr<SpawnEntityInfo> info =
            entry.entityId >= 0 && entry.entityId < spawnInfos.count() ? spawnInfos[entry.entityId]
                                                                        : kj::SharedPtr<SpawnEntityInfo>();
        // Skips an entry whose slot was emptied or given another description since it was taken.
        // Only the pointers are compared, so a description that is gone is not touched.
        if (info.get() != entry.info)
            continue;
        if (const kj::Entity* entity = spawnEntity(transaction, *info, entry.entityId))
            classify(*info, *entity);
        // Cleared even when no entity was built, because the entry has left its queue either way.
        // The revive request likewise counts for one spawn only.
        info->isEntityInSpawnQueue = false;
        info->performReviveAction = false;
    }
    spawnNow.removeAll();

    if (!isDynamicSavePending) {
        // Runs after the spawning, so a description filed again here waits at least until the next
        // update. An id listed twice is filed once: despawnEntity gives null when the removal is
        // already queued.
        while (!despawnQueue.isEmpty()) {
            const int32_t id = despawnQueue.last();
            despawnQueue.removeLast();
            if (SpawnEntityInfo* info = despawnEntity(transaction, id, true))
                addToSpawnGrid(info, id);
        }
        // With no save pending, the slots held back for it can go; the range check covers ids
        // outside the table.
        for (int32_t id : pendingRemovals)
            if (id >= 0 && id < spawnInfos.count())
                spawnInfos[id].reset();
        pendingRemovals.removeAll();
    }

    // Without a player the next update is unlimited too. With one, an unlimited update is followed
    // by limited ones, so a first large load is not spread over frames while later streaming is.
    if (!playerPosition)
        spawnBudget = -1;
    else if (spawnBudget == -1)
        spawnBudget = config->maxEntitySpawnCountPerFrame;
}
