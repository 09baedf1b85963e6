#pragma once
// kj::EntityTransaction: the queue of entity edits that the database applies at commit. There is
// one current transaction (kj::EntityDatabase::getTransaction); all code queues on it and
// commits right after:
//
//   kj::EntityTransaction& t = kj::EntityDatabase::getTransaction();
//   kj::Entity* e = t.createEntity(id, "Wolf");           // pending: in no view, not findable
//   e->addComponent(prototype.clone());                   // a pending entity is filled directly
//   t.addComponent(live, AutoPtr<ComponentBase>(new HealthComponent()));  // in place at once
//   t.removeComponent(live, HealthComponent::s_typeId);   // at commit
//   t.removeEntity(otherId);                              // at commit
//   t.commit();                                           // views and hooks learn of it all here
//
// Commit applies the edits in queue order. Edits queued while a commit runs, and edits after one
// whose application threw, stay queued for the next commit.
#include "engine/core/Array.h"
#include "engine/core/AutoPtr.h"
#include "engine/entity/Component.h"
#include "engine/entity/Entity.h"

#include <cstdint>

namespace kj {

class EntityTransaction : NoCopy {
public:
    enum EditCode : int32_t {
        AddEntity = 0,
        ComponentsChanged = 1,
        RemoveEntity = 2,
        RemoveComponent = 3,
    };

    struct Edit {
        int32_t code;
        Entity* entity;   // null for RemoveEntity
        int32_t entityId;
        int32_t typeId;   // RemoveComponent only
    };

    // Leaves the entities of queued creations alone: at process exit their pools may be gone.
    // The database frees them when it drops a transaction (clear, shutdown).
    ~EntityTransaction();

    // A new entity from the entity pool with the id and name (null or empty for none), queued
    // to join the database at commit. Fill in its components before the commit.
    Entity* createEntity(int32_t id, const char* name);
    // Puts the component into the entity at once and queues one ComponentsChanged edit per
    // entity and transaction. Throws kj::Exception, queuing nothing and leaving the caller the
    // owner, when the entity is full or already holds that type.
    void addComponent(Entity* entity, AutoPtr<ComponentBase>&& component);
    // Queues the removal of the component of that type id; nothing happens when the entity
    // lacks it at commit.
    void removeComponent(Entity* entity, uint32_t typeId);
    // Queues the removal of the entity of that id; nothing happens when no live entity has it.
    void removeEntity(int32_t id);

    // Applies the edits queued before the call, in order, and drops them. A component edit
    // whose entity was removed earlier (in this commit or before) is skipped. When applying an
    // edit throws, the edits applied so far and the one that threw are dropped, the rest stay
    // queued, and the exception passes on.
    void commit();

    // The queued edits, in order.
    const Array<Edit>& edits() const noexcept { return m_edits; }

    // Internal, for the database (clear, shutdown): deletes the entities of queued creations and
    // drops every edit.
    void discard() noexcept;

private:
    // Made by the database only (its first clear), so that there is one transaction.
    friend class EntityDatabase;
    EntityTransaction() = default;

    // Removes the first n edits, keeping the later ones in order.
    void dropFirst(int32_t n) noexcept;
    // One per edit code. Each counts its edit in m_done as soon as nothing can keep it queued.
    void applyAddEntity(const Edit& edit);
    void applyComponentsChanged(const Edit& edit);
    void applyRemoveEntity(const Edit& edit);
    void applyRemoveComponent(const Edit& edit);
    // Cache warming of the commit, ahead of applying edit i of n.
    void warmAhead(int32_t i, int32_t n) const noexcept;
    void warmStages(int32_t at, bool lookups, int32_t first, int32_t last) const noexcept;
    // Whether the entity of a component edit is the live entity of its id.
    bool isLive(const Edit& edit) const noexcept;
    // Called before an edit is queued: an empty queue starts counting deletions afresh.
    void beforeQueue() noexcept;

    Array<Edit> m_edits;
    bool m_committing = false;
    // While committing: the edits at the front that leave the queue however the commit ends.
    int32_t m_done = 0;
    // EntityDatabase::deletions() when the oldest queued edit was queued: while the count is
    // the same, the entity of every queued edit is still allocated, and a component edit's
    // entity is live when it is in the database.
    uint64_t m_deletionsAtQueue = 0;
};

} // namespace kj
