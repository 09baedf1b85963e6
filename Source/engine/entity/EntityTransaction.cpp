#include "engine/entity/EntityTransaction.h"

#include "engine/core/Exception.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityView.h"
#include "engine/io/Log.h"

namespace kj {

EntityTransaction::~EntityTransaction() = default;

Entity* EntityTransaction::createEntity(int32_t id, const char* name)
{
    m_edits.reserve(m_edits.count() + 1);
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
        m_edits.append(Edit{ComponentsChanged, entity, entity->m_id, 0});
        entity->setChangeQueued(true);
    }
}

void EntityTransaction::removeComponent(Entity* entity, uint32_t typeId)
{
    m_edits.append(Edit{RemoveComponent, entity, entity->m_id, int32_t(typeId)});
}

void EntityTransaction::removeEntity(int32_t id)
{
    m_edits.append(Edit{RemoveEntity, nullptr, id, 0});
}

namespace {

// The edit's entity when it is still the live entity of its id; null once it has been removed.
Entity* liveEntity(const EntityTransaction::Edit& edit) noexcept
{
    Entity* entity = EntityDatabase::findEntity(edit.entityId);
    return entity == edit.entity ? entity : nullptr;
}

} // namespace

// Starts loading the edit's entity (its mask, first slots and view list). The entity may have
// been deleted by an earlier edit: only its address is used.
void EntityTransaction::warmEntity(const Edit& edit) noexcept
{
    if (edit.code != RemoveEntity && edit.entity)
        Entity::prefetchForViews(edit.entity);
}

// Starts loading the id-table bucket of the edit, and the rows of the views it will reach. A
// component edit may name an entity that an earlier edit deleted: its views are read only while
// it is still the live entity of its id.
void EntityTransaction::warmTables(const Edit& edit) noexcept
{
    switch (edit.code) {
    case AddEntity:
        EntityDatabase::prefetchForAdd(*edit.entity);
        break;
    case ComponentsChanged:
    case RemoveComponent:
        if (EntityDatabase::findEntity(edit.entityId) == edit.entity)
            for (const EntityView* view : edit.entity->m_views)
                view->prefetchRow(edit.entityId);
        break;
    default:
        break;
    }
}

// Edits come in long runs over many entities: while edit i is applied, the three after it are
// warmed a stage each, so their cache misses overlap with its work.
void EntityTransaction::warmAhead(int32_t i, int32_t n) const noexcept
{
    if (i + 3 >= 0 && i + 3 < n)
        EntityDatabase::prefetchEntity(m_edits[i + 3].entityId);
    if (i + 2 >= 0 && i + 2 < n)
        warmEntity(m_edits[i + 2]);
    if (i + 1 >= 0 && i + 1 < n)
        warmTables(m_edits[i + 1]);
}

void EntityTransaction::commit()
{
    if (m_committing)
        throw Exception("EntityTransaction: commit called while the transaction commits");
    const int32_t n = m_edits.count();
    if (n == 0)
        return;
    m_committing = true;
    // Edits before this index are applied (or skipped) and leave the queue however the commit ends.
    int32_t done = 0;
    try {
        // The first edits get the warming that the loop gives every later one.
        for (int32_t i = -3; i < 0; ++i)
            warmAhead(i, n);
        for (int32_t i = 0; i < n; ++i) {
            // A copy: a misbehaving hook that queues an edit may move the array.
            const Edit edit = m_edits[i];
            warmAhead(i, n);
            switch (edit.code) {
            case AddEntity:
                EntityDatabase::prefetchInsertSlot(8);
                EntityDatabase::insertEntity(edit.entityId, edit.entity);
                done = i + 1;
                edit.entity->addToViews();
                edit.entity->runComponentHooks();
                break;
            case ComponentsChanged: {
                done = i + 1;
                Entity* entity = liveEntity(edit);
                if (!entity)
                    break;
                entity->setChangeQueued(false);
                entity->updateViews();
                entity->runComponentHooks();
                break;
            }
            case RemoveEntity: {
                done = i + 1;
                Entity* entity = EntityDatabase::findEntity(edit.entityId);
                if (!entity)
                    break;
                for (int32_t v = 0; v < entity->m_views.count(); ++v)
                    entity->m_views[v]->onEntityRemoved(entity);
                // Out of the table before its components go, so their destructors cannot reach it.
                EntityDatabase::eraseEntity(edit.entityId);
                delete entity;
                break;
            }
            case RemoveComponent: {
                done = i + 1;
                Entity* entity = liveEntity(edit);
                if (!entity || uint32_t(edit.typeId) >= 128 || !entity->hasComponent(uint32_t(edit.typeId)))
                    break;
                entity->removeComponent(uint32_t(edit.typeId));
                entity->updateViews();
                break;
            }
            default:
                done = i + 1;
                print_message("Unhandled code path");
                break;
            }
        }
    } catch (...) {
        m_committing = false;
        dropFirst(done);
        throw;
    }
    m_committing = false;
    dropFirst(n);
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
