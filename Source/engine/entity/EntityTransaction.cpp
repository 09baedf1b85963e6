#include "engine/entity/EntityTransaction.h"

#include "engine/core/Exception.h"
#include "engine/core/Prefetch.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityView.h"
#include "engine/io/Log.h"

#include <algorithm>
#include <bit>

namespace kj {

namespace {

// How many edits ahead the commit starts loading an edit's entity: an edit takes well under the
// time a loaded machine's memory needs to answer, so four ahead left most of the wait showing.
constexpr int32_t kFar = 12;

// How many edits ahead the commit starts loading, for a component edit, the end of its entity's
// view list, once the entity's lines are in.
constexpr int32_t kNear = 6;

} // namespace

EntityTransaction::~EntityTransaction() = default;

inline void EntityTransaction::beforeQueue() noexcept
{
    if (m_edits.isEmpty())
        m_deletionsAtQueue = EntityDatabase::deletions();
}

Entity* EntityTransaction::createEntity(int32_t id, const char* name)
{
    m_edits.reserve(m_edits.count() + 1);
    beforeQueue();
    Entity* entity = new Entity(id, name);
    m_edits.append(Edit{AddEntity, entity, id, 0});
    return entity;
}

void EntityTransaction::addComponent(Entity* entity, AutoPtr<ComponentBase>&& component)
{
    const bool queue = !entity->isChangeQueued();
    if (queue)
        m_edits.reserve(m_edits.count() + 1);
    entity->addComponent(std::move(component));
    if (queue) {
        beforeQueue();
        m_edits.append(Edit{ComponentsChanged, entity, entity->m_id, 0});
        entity->setChangeQueued(true);
    }
}

void EntityTransaction::removeComponent(Entity* entity, uint32_t typeId)
{
    m_edits.reserve(m_edits.count() + 1);
    beforeQueue();
    m_edits.append(Edit{RemoveComponent, entity, entity->m_id, int32_t(typeId)});
}

void EntityTransaction::removeEntity(int32_t id)
{
    m_edits.reserve(m_edits.count() + 1);
    beforeQueue();
    m_edits.append(Edit{RemoveEntity, nullptr, id, 0});
}

// Without a deletion since the edit was queued its entity is still allocated, and the flag
// answers; else the id table does, the entity being possibly gone.
[[gnu::always_inline]] inline bool EntityTransaction::isLive(const Edit& edit) const noexcept
{
    if (EntityDatabase::deletions() == m_deletionsAtQueue)
        return edit.entity && edit.entity->isInDatabase();
    return edit.entity && EntityDatabase::findEntity(edit.entityId) == edit.entity;
}

void EntityTransaction::commit()
{
    if (m_committing)
        throw Exception("EntityTransaction: commit called while the transaction commits");
    const int32_t n = m_edits.count();
    if (n == 0)
        return;
    m_committing = true;
    m_done = 0;
    try {
        for (int32_t i = 0; i < n; ++i) {
            // A copy: a misbehaving hook that queues an edit may move the array.
            const Edit edit = m_edits[i];
            warmAhead(i, n);
            switch (edit.code) {
            case AddEntity:
                applyAddEntity(edit);
                break;
            case ComponentsChanged:
                applyComponentsChanged(edit);
                break;
            case RemoveEntity:
                applyRemoveEntity(edit);
                break;
            case RemoveComponent:
                applyRemoveComponent(edit);
                break;
            default:
                ++m_done;
                print_message("Unhandled code path");
                break;
            }
        }
    } catch (...) {
        m_committing = false;
        dropFirst(m_done);
        throw;
    }
    m_committing = false;
    dropFirst(n);
}

// Into the id table first: when that throws, the edit stays queued and keeps its entity.
inline void EntityTransaction::applyAddEntity(const Edit& edit)
{
    EntityDatabase::insertEntity(edit.entityId, edit.entity);
    ++m_done;
    edit.entity->addToViews();
    edit.entity->runComponentHooks();
}

inline void EntityTransaction::applyComponentsChanged(const Edit& edit)
{
    ++m_done;
    if (!isLive(edit))
        return;
    Entity* entity = edit.entity;
    entity->setChangeQueued(false);
    entity->updateViews();
    entity->runComponentHooks();
}

inline void EntityTransaction::applyRemoveEntity(const Edit& edit)
{
    ++m_done;
    Entity* entity = EntityDatabase::findEntity(edit.entityId);
    if (!entity)
        return;
    for (int32_t v = 0; v < entity->m_views.count(); ++v)
        entity->m_views[v]->onEntityRemoved(entity);
    // Out of the table before its components go, so their destructors cannot reach it.
    EntityDatabase::eraseEntity(edit.entityId, entity);
    delete entity;
}

inline void EntityTransaction::applyRemoveComponent(const Edit& edit)
{
    ++m_done;
    if (!isLive(edit))
        return;
    Entity* entity = edit.entity;
    const uint32_t typeId = uint32_t(edit.typeId);
    if (typeId >= 128 || !entity->hasComponent(typeId))
        return;
    entity->removeComponent(typeId);
    entity->updateViews();
}

// Edits come in long runs over many entities, so their cache misses are made to overlap: while
// edit i is applied, edit i + kFar's entity lines (masks, view list, row hints, first slots) are
// loaded, with its id-table bucket when the edit will look its id up, edit i + 3's id-table
// entry and, for a creation, edit i + 1's row-map buckets; an addition loads the id-table slot of
// the insert eight on. A component change finds its rows in the views through the entity's row
// hints, in the lines loaded. The first call also does the stages of calls -kFar to -1, so that
// every edit gets each stage once. An earlier edit may have deleted an edit's entity: its lines
// are warmed by address only.
[[gnu::always_inline]] inline void EntityTransaction::warmAhead(int32_t i, int32_t n) const noexcept
{
    // Component edits look their ids up only after a deletion.
    const bool lookups = EntityDatabase::deletions() != m_deletionsAtQueue;
    if (i > 0 && i + kFar < n) [[likely]] {
        warmStages(i, lookups, 1, kFar);
    } else {
        for (int32_t at = i == 0 ? -kFar : i; at <= i; ++at)
            warmStages(at, lookups, std::max(1, -at), std::min(kFar, n - 1 - at));
    }
    if (m_edits[i].code == AddEntity)
        EntityDatabase::prefetchInsertSlot(8);
}

// The warming stages 1 to kFar at edit index `at`, those from `first` to `last` (their edits
// queued). Stage k warms for edit at + k.
[[gnu::always_inline]] inline void EntityTransaction::warmStages(int32_t at, bool lookups, int32_t first,
                                                                 int32_t last) const noexcept
{
    const Edit* edits = m_edits.data();
    // Codes 0 (AddEntity) and 2 (RemoveEntity) look their ids up; 1 and 3 are component edits.
    static_assert(AddEntity == 0 && RemoveEntity == 2 && ComponentsChanged == 1 && RemoveComponent == 3);
    auto looksUp = [lookups](const Edit& edit) { return lookups || (edit.code & 1) == 0; };
    if (last >= kFar) {
        const Edit& far = edits[at + kFar];
        if (looksUp(far))
            EntityDatabase::prefetchEntity(far.entityId);
        if (far.entity)
            Entity::prefetchForViews(far.entity);
    }
    if (first <= kNear && last >= kNear) {
        // A view the entity joins is appended there, and one it leaves looked for from there.
        const Edit& near = edits[at + kNear];
        if ((near.code & 1) != 0 && uint32_t(near.code) <= RemoveComponent && isLive(near)) {
            const Array<EntityView*>& list = near.entity->m_views;
            kj::prefetchForWrite(list.data() + (list.isEmpty() ? 0 : list.count() - 1));
        }
    }
    if (first <= 3 && last >= 3 && looksUp(edits[at + 3]))
        EntityDatabase::prefetchEntityEntry(edits[at + 3].entityId);
    if (first <= 1 && last >= 1 && edits[at + 1].code == AddEntity)
        EntityDatabase::prefetchForAdd(*edits[at + 1].entity);
}

void EntityTransaction::dropFirst(int32_t n) noexcept
{
    const int32_t count = m_edits.count();
    for (int32_t i = n; i < count; ++i)
        m_edits[i - n] = m_edits[i];
    m_edits.resize(count - n);
}

void EntityTransaction::discard() noexcept
{
    for (const Edit& edit : m_edits)
        if (edit.code == AddEntity)
            delete edit.entity;
    m_edits.resize(0);
}

} // namespace kj
