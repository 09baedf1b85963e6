#pragma once
// A yardstick for the entity benchmarks: a small sparse-set registry with non-owning groups.
//
// Each component type has its own storage: a sparse array from entity to dense index, the dense
// array of entities and the components themselves, packed by value beside them; removal swaps
// the last element into the hole. A group is a sparse set of the entities that hold every
// required type and no excluded one. It listens to the storages of the types it names: a
// construction or destruction there tests the one entity again and adds or drops it, so groups
// that name none of a changed type are never touched.
#include "engine/entity/EntityFilter.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace bench {

using EntityId = uint32_t;

class SparseSet {
public:
    static constexpr uint32_t kNone = ~uint32_t(0);

    bool contains(EntityId e) const noexcept { return e < m_sparse.size() && m_sparse[e] != kNone; }
    uint32_t indexOf(EntityId e) const noexcept { return m_sparse[e]; }
    std::size_t size() const noexcept { return m_dense.size(); }
    const std::vector<EntityId>& entities() const noexcept { return m_dense; }

    void insert(EntityId e)
    {
        if (e >= m_sparse.size())
            m_sparse.resize(std::size_t(e) + 1, kNone);
        m_sparse[e] = uint32_t(m_dense.size());
        m_dense.push_back(e);
    }

    // Swap and pop; returns the index the entity had.
    uint32_t erase(EntityId e) noexcept
    {
        const uint32_t at = m_sparse[e];
        const EntityId last = m_dense.back();
        m_dense[at] = last;
        m_sparse[last] = at;
        m_dense.pop_back();
        m_sparse[e] = kNone;
        return at;
    }

private:
    std::vector<uint32_t> m_sparse;
    std::vector<EntityId> m_dense;
};

class Registry;

// A non-owning group over the required types, none of the excluded ones held.
class Group {
public:
    Group(const Registry& registry, const kj::EntityFilter& filter) : m_registry(registry), m_filter(filter) {}

    const SparseSet& entities() const noexcept { return m_set; }

    // After a construction of a type the group names.
    void constructed(EntityId e);
    // Before a destruction of a type the group names (the entity still holds it).
    void destroying(EntityId e, uint32_t typeId);

private:
    bool passes(EntityId e, int32_t without) const noexcept;

    const Registry& m_registry;
    kj::EntityFilter m_filter;
    SparseSet m_set;
};

class StorageBase {
public:
    explicit StorageBase(bool typed) noexcept : m_typed(typed) {}
    virtual ~StorageBase() = default;
    virtual void erase(EntityId e) noexcept = 0;

    SparseSet m_set;
    // The groups naming the type.
    std::vector<Group*> m_listeners;
    // False for the placeholder a group makes before the type's first component.
    bool m_typed;
};

template <class T>
class Storage final : public StorageBase {
public:
    Storage() noexcept : StorageBase(true) {}

    T& emplace(EntityId e)
    {
        m_set.insert(e);
        return m_components.emplace_back();
    }
    void erase(EntityId e) noexcept override
    {
        const uint32_t at = m_set.erase(e);
        if (at + 1 != m_components.size())
            m_components[at] = std::move(m_components.back());
        m_components.pop_back();
    }
    T& get(EntityId e) noexcept { return m_components[m_set.indexOf(e)]; }

private:
    std::vector<T> m_components;
};

class Registry {
public:
    Registry() : m_storages(128) {}

    bool has(EntityId e, uint32_t typeId) const noexcept
    {
        return m_storages[typeId] && m_storages[typeId]->m_set.contains(e);
    }

    template <class T>
    T& emplace(EntityId e)
    {
        Storage<T>& storage = storageOf<T>();
        T& component = storage.emplace(e);
        for (Group* group : storage.m_listeners)
            group->constructed(e);
        return component;
    }

    template <class T>
    void remove(EntityId e)
    {
        StorageBase* storage = m_storages[T::s_typeId].get();
        if (!storage || !storage->m_set.contains(e))
            return;
        for (Group* group : storage->m_listeners)
            group->destroying(e, T::s_typeId);
        storage->erase(e);
    }

    // A group over the filter, filled from the entities held so far; its storages are made as
    // needed. The registry owns it.
    const Group& group(const kj::EntityFilter& filter, std::size_t entityCount)
    {
        m_groups.push_back(std::make_unique<Group>(*this, filter));
        Group* made = m_groups.back().get();
        for (uint32_t typeId = 0; typeId < 128; ++typeId) {
            if (!filter.m_required.test(int(typeId)) && !filter.m_excluded.test(int(typeId)))
                continue;
            if (!m_storages[typeId])
                m_storages[typeId] = std::make_unique<Placeholder>();
            m_storages[typeId]->m_listeners.push_back(made);
        }
        for (EntityId e = 0; e < entityCount; ++e)
            made->constructed(e);
        return *made;
    }

    std::size_t groupCount() const noexcept { return m_groups.size(); }

    // The component of a type the entity holds.
    template <class T>
    T& get(EntityId e) noexcept
    {
        return static_cast<Storage<T>&>(*m_storages[T::s_typeId]).get(e);
    }

private:
    // The storage of a type no entity holds yet, made by a group naming it.
    class Placeholder final : public StorageBase {
    public:
        Placeholder() noexcept : StorageBase(false) {}
        void erase(EntityId e) noexcept override { m_set.erase(e); }
    };

    template <class T>
    Storage<T>& storageOf()
    {
        std::unique_ptr<StorageBase>& slot = m_storages[T::s_typeId];
        if (!slot) {
            slot = std::make_unique<Storage<T>>();
        } else if (!slot->m_typed) {
            // A group made it before the type's first component: keep its listeners.
            auto typed = std::make_unique<Storage<T>>();
            typed->m_listeners = std::move(slot->m_listeners);
            slot = std::move(typed);
        }
        return static_cast<Storage<T>&>(*slot);
    }

    std::vector<std::unique_ptr<StorageBase>> m_storages;
    std::vector<std::unique_ptr<Group>> m_groups;
};

inline bool Group::passes(EntityId e, int32_t without) const noexcept
{
    for (int half = 0; half < 2; ++half) {
        for (uint64_t bits = m_filter.m_required.word64(half); bits; bits &= bits - 1) {
            const int32_t typeId = half * 64 + __builtin_ctzll(bits);
            if (typeId == without || !m_registry.has(e, uint32_t(typeId)))
                return false;
        }
        for (uint64_t bits = m_filter.m_excluded.word64(half); bits; bits &= bits - 1) {
            const int32_t typeId = half * 64 + __builtin_ctzll(bits);
            if (typeId != without && m_registry.has(e, uint32_t(typeId)))
                return false;
        }
    }
    return true;
}

inline void Group::constructed(EntityId e)
{
    const bool in = m_set.contains(e);
    const bool passing = passes(e, -1);
    if (passing && !in)
        m_set.insert(e);
    else if (!passing && in)
        m_set.erase(e);
}

inline void Group::destroying(EntityId e, uint32_t typeId)
{
    const bool in = m_set.contains(e);
    const bool passing = passes(e, int32_t(typeId));
    if (passing && !in)
        m_set.insert(e);
    else if (!passing && in)
        m_set.erase(e);
}

} // namespace bench
