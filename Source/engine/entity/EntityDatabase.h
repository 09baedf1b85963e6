#pragma once
// kj::EntityDatabase: the live entities (id to entity), the registered views and the component
// hooks, all static. Entities change only through the current transaction; see
// EntityTransaction.h. One thread at a time uses the database; it takes no locks.
//
// Life cycle: views register from their constructors (also before main); clear() makes the
// first transaction and empties the database between worlds; shutdown() releases the views'
// storage and forgets them when the application ends.
#include "engine/core/Array.h"
#include "engine/core/AutoPtr.h"
#include "engine/core/BitSet.h"
#include "engine/core/Hash.h"
#include "engine/entity/Component.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityFilter.h"
#include "engine/entity/EntityTransaction.h"

#include <cstdint>
#include <functional>
#include <utility>

namespace kj {

class EntityView;

// Run by the commit on each component of the hooked type that an added or changed entity holds,
// unless the component is initialised.
class ComponentHook {
public:
    using Function = std::function<void(ComponentBase*)>;

    ComponentHook() = default;
    ComponentHook(Function function) : m_function(std::move(function)) {}

    // Throws std::bad_function_call when the function is empty.
    void invoke(ComponentBase* component) const { m_function(component); }

    Function m_function;
};

class EntityDatabase {
public:
    EntityDatabase() = delete;

    // Empties the views (without removal notices), deletes every entity, including those of
    // creations still queued, empties the hook table and makes a new, empty transaction. The
    // views stay registered. Runs before the first transaction is used.
    static void clear();
    // Releases the views' storage and forgets them, deletes every entity (queued creations too),
    // frees the id and hook tables and drops the queued edits. The transaction object stays.
    static void shutdown();

    // Appends the view and hands it every committed entity that passes its filter, in ascending
    // address order. A view registers once (a second registration is logged and ignored). When it
    // throws, the view is not listed and no entity lists it.
    static void registerView(EntityView* view);

    // The current transaction. Throws kj::RequireError before the first clear.
    static EntityTransaction& getTransaction();
    // Calls the function with the current transaction, then commits it. An empty function throws
    // std::bad_function_call before anything is queued; when the function throws, nothing is
    // committed and its edits stay queued.
    static void transact(const std::function<void(EntityTransaction&)>& function);

    // Adds a hook for a component type id (several hooks may share one).
    static void installComponentHook(uint32_t typeId, ComponentHook hook);

    // The live entity of an id, or null.
    static Entity* findEntity(int32_t id) noexcept
    {
        Entity* const* entity = m_entityHash.find(id);
        return entity ? *entity : nullptr;
    }
    static const Hash<int32_t, Entity*, int32_t>& entities() noexcept { return m_entityHash; }
    // The registered views in registration order, the order of every notice.
    static const Array<EntityView*>& views() noexcept { return m_views; }

    // Component type id to hook.
    static Hash<int32_t, ComponentHook> m_componentHooks;

    // ---- Internal: for the commit (EntityTransaction) and the view upkeep of entities (Entity).

    // Bit i of words[i / 64] is set when the mask passes registered view i's filter; fills
    // viewWords() words.
    static void matchViews(const BitSet<128>& mask, uint64_t* words) noexcept;
    // For a change of the component types in changed: bit i of filtering[i / 64] is set when
    // registered view i's filter names one of them (only those views can gain or lose the
    // entity), bit i of reading[i / 64] when the view reads a component of one of them
    // (EntityView::fetchedTypes) or names no such types. Fills viewWords() words of each.
    static void matchChanged(const BitSet<128>& changed, uint64_t* filtering, uint64_t* reading) noexcept;
    // matchChanged for one changed type id (0 to 127): the rows of views whose filters name it and of
    // views that read it, viewWords() words each, read in place; false while the table is not
    // sized for the views.
    [[gnu::always_inline]] static bool changedTypeRows(int32_t typeId, const uint64_t** filtering,
                                                       const uint64_t** reading) noexcept
    {
        const int32_t n = viewWords();
        if (m_typeViews.count() < kTypeViewRows * 2 * n)
            return false;
        *filtering = m_typeViews.data() + std::size_t(typeId) * 2 * std::size_t(n);
        *reading = *filtering + n;
        return true;
    }
    // Whether the mask passes registered view i's filter.
    [[gnu::always_inline]] static bool passesView(int32_t view, const BitSet<128>& mask) noexcept
    {
        return m_filters[view].passes(mask);
    }
    static int32_t viewWords() noexcept { return (m_views.count() + 63) >> 6; }
    // Puts a committed entity into the id table under its id, or takes it out before it is
    // deleted.
    static void insertEntity(int32_t id, Entity* entity)
    {
        m_entityHash.insert(id, entity);
        entity->setInDatabase(true);
    }
    static void eraseEntity(int32_t id, Entity* entity)
    {
        m_entityHash.remove(id);
        entity->setInDatabase(false);
        ++m_deletions;
    }
    // Counts the deletions of committed entities (eraseEntity, clear, shutdown): while it stays
    // the same, every entity that was in the id table is still allocated.
    static uint64_t deletions() noexcept { return m_deletions; }
    // Starts loading the id-table bucket of an id.
    [[gnu::always_inline]] static void prefetchEntity(int32_t id) noexcept { m_entityHash.prefetch(id); }
    // Starts loading the first id-table entry of the id's bucket, once the bucket is loaded.
    [[gnu::always_inline]] static void prefetchEntityEntry(int32_t id) noexcept { m_entityHash.prefetchFirstEntry(id); }
    // Starts loading the id-table slot that the insert `ahead` inserts from now will fill.
    [[gnu::always_inline]] static void prefetchInsertSlot(int32_t ahead) noexcept
    {
        m_entityHash.prefetchInsertSlot(ahead);
    }
    // Starts loading the id-table bucket of a committed entity to come and the row-map buckets of
    // the views it will join.
    static void prefetchForAdd(const Entity& entity) noexcept;

private:
    // A registered view's filter, kept beside the view list so that matching an entity against
    // every view walks one array.
    struct FilterWords {
        BitSet<128> required;
        BitSet<128> excluded;
        BitSet<128> fetched;
        // A view that names no fetched types is told of every change.
        bool readsAll;

        [[gnu::always_inline]] bool passes(const BitSet<128>& mask) const noexcept
        {
            return EntityFilter::passes(required, excluded, mask);
        }
    };

    // Which views the masks seen lately pass: entities made from one template share a mask, so
    // a commit tests the filters once per template rather than once per entity. Direct-mapped;
    // an entry is good while its generation is the current one (a new one when views register
    // or are forgotten).
    struct MatchCacheEntry {
        BitSet<128> mask;
        uint32_t generation = 0;
    };
    static constexpr int32_t kMatchCacheEntries = 256;
    // The cache entry of a mask among entries (a power of two).
    static int32_t cacheSlot(const BitSet<128>& mask, int32_t entries) noexcept;
    static void testFilters(const BitSet<128>& mask, uint64_t* words) noexcept;
    // After the view list changed: drops the cached matches, sizes the cache for the views and
    // builds the views of each type.
    static void resetMatchCache();
    // Deletes every entity of the id table and empties it.
    static void deleteEntities() noexcept;

    static Hash<int32_t, Entity*, int32_t> m_entityHash;
    static Array<EntityView*> m_views;
    static Array<FilterWords> m_filters;
    static AutoPtr<EntityTransaction> m_transaction;
    static MatchCacheEntry m_matchCache[kMatchCacheEntries];
    // viewWords() words per cache entry.
    static Array<uint64_t> m_matchBits;
    // Per component type id, 2 * viewWords() words: the views whose filters name the type, then
    // the views that read it; a last row reads the views that read every change.
    static constexpr int32_t kReadAllRow = 128;
    static constexpr int32_t kTypeViewRows = 129;
    static Array<uint64_t> m_typeViews;
    static uint32_t m_matchGeneration;
    static uint64_t m_deletions;
};

} // namespace kj
