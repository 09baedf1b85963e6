/*
 * Holds the shared tables of entities, views, view filters and component hooks, and answers two
 * questions as bit sets with one bit per registered view: which views a component mask passes, and
 * which views a set of changed types concerns. The view of index i is bit i & 63 of word i >> 6 in
 * all these sets. m_views and m_filters run in parallel, so they change together, and
 * resetMatchCache() must follow to rebuild what is derived from them. clear() creates the
 * transaction, so it has to run before getTransaction() or transact().
 */
#include "engine/entity/EntityDatabase.h"

#include "engine/core/Exception.h"
#include "engine/entity/EntityView.h"
#include "engine/io/Log.h"

#include <algorithm>
#include <bit>

namespace kj {

// Constant-initialised: views may register from any start-up initialiser.
constinit Hash<int32_t, ComponentHook> EntityDatabase::m_componentHooks;
// Entities by id. The table owns them: deleteEntities() deletes each value.
constinit Hash<int32_t, Entity*, int32_t> EntityDatabase::m_entityHash;
constinit Array<EntityView*> EntityDatabase::m_views;
constinit Array<EntityDatabase::FilterWords> EntityDatabase::m_filters;
constinit AutoPtr<EntityTransaction> EntityDatabase::m_transaction;
// Each entry says which mask and generation its slot was filled for; the slot's words lie in
// m_matchBits.
constinit EntityDatabase::MatchCacheEntry EntityDatabase::m_matchCache[kMatchCacheEntries];
constinit Array<uint64_t> EntityDatabase::m_matchBits;
// One row of 2 * n words per type id, n being viewWords(): first the views whose filter names the
// type, then the views that read it. With n = 2, type 5 starts at word 20: filtering in 20 and 21,
// reading in 22 and 23. Row kReadAllRow uses its second half only.
constinit Array<uint64_t> EntityDatabase::m_typeViews;
constinit uint32_t EntityDatabase::m_matchGeneration = 1;
constinit uint64_t EntityDatabase::m_deletions = 0;

namespace {

constexpr int32_t kReservedViews = 128;
constexpr int32_t kReservedEntities = 32768;

} // namespace

void EntityDatabase::matchViews(const BitSet<128>& mask, uint64_t* words) noexcept
{
    const int32_t n = viewWords();
    if (n == 0)
        return;
    if (m_matchBits.count() < kMatchCacheEntries * n) {
        // Not sized for the views (registerView sizes it): test directly.
        testFilters(mask, words);
        return;
    }
    // A mask has exactly one slot, so a different mask found there is simply overwritten.
    const int32_t slot = cacheSlot(mask, kMatchCacheEntries);
    MatchCacheEntry& entry = m_matchCache[slot];
    uint64_t* cached = m_matchBits.data() + std::size_t(slot) * std::size_t(n);
    // The generation matters as much as the mask: after a registration the filters differ, and a
    // changed n also moves where each slot's words begin.
    if (entry.generation != m_matchGeneration || !(entry.mask == mask)) {
        testFilters(mask, cached);
        entry.mask = mask;
        entry.generation = m_matchGeneration;
    }
    // The caller gets a copy because a later lookup may overwrite the slot while the caller still
    // walks the bits, as addToViews() does while it calls views.
    for (int32_t w = 0; w < n; ++w)
        words[w] = cached[w];
}

int32_t EntityDatabase::cacheSlot(const BitSet<128>& mask, int32_t entries) noexcept
{
    // The words mixed, then a full avalanche: masks a bit or two apart spread over the cache.
    uint32_t h = mask.word(0) * 0x9e3779b1u ^ mask.word(1) * 0x85ebca77u ^ mask.word(2) * 0xc2b2ae3du ^
                 mask.word(3) * 0x27d4eb2fu;
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    // The mask keeps the low bits of h, so entries must be a power of two for every slot to be
    // reachable.
    return int32_t(h & uint32_t(entries - 1));
}

void EntityDatabase::matchChanged(const BitSet<128>& changed, uint64_t* filtering, uint64_t* reading) noexcept
{
    const int32_t n = viewWords();
    if (m_typeViews.count() < kTypeViewRows * 2 * n) {
        // Not sized for the views (registerView sizes it): every registered view may change.
        for (int32_t w = 0; w < n; ++w) {
            // With 70 views, word 0 gets all 64 bits and word 1 gets 6, which is 0x3F. A full word
            // is handled apart because shifting a 64-bit value by 64 is undefined.
            const int32_t inWord = std::min<int32_t>(m_views.count() - w * 64, 64);
            filtering[w] = reading[w] = inWord == 64 ? ~uint64_t(0) : (uint64_t(1) << inWord) - 1;
        }
        return;
    }
    const uint64_t* table = m_typeViews.data();
    // Views that name no fetched types read every change, an empty one too.
    const uint64_t* all = table + std::size_t(kReadAllRow) * 2 * std::size_t(n);
    const uint64_t halves[2] = {changed.word64(0), changed.word64(1)};
    if (n == 1) {
        uint64_t f = 0;
        uint64_t r = all[1];
        for (int h = 0; h < 2; ++h) {
            for (uint64_t bits = halves[h]; bits; bits &= bits - 1) {
                // Type 70 is bit 6 of the high half, so its row is 1 * 64 + 6 = 70 and starts at
                // word 140.
                const uint64_t* views = table + 2 * (h * 64 + std::countr_zero(bits));
                f |= views[0];
                r |= views[1];
            }
        }
        *filtering = f;
        *reading = r;
        return;
    }
    for (int32_t w = 0; w < n; ++w) {
        filtering[w] = 0;
        // Reading starts from the read-all row instead of zero; the loop below only adds bits.
        reading[w] = all[n + w];
    }
    for (int h = 0; h < 2; ++h) {
        for (uint64_t bits = halves[h]; bits; bits &= bits - 1) {
            const uint64_t* views = table + std::size_t(h * 64 + std::countr_zero(bits)) * 2 * std::size_t(n);
            for (int32_t w = 0; w < n; ++w) {
                filtering[w] |= views[w];
                reading[w] |= views[n + w];
            }
        }
    }
}

void EntityDatabase::prefetchForAdd(const Entity& entity) noexcept
{
    m_entityHash.prefetch(entity.m_id);
    const int32_t words = viewWords();
    // The stack buffer covers 16 * 64 = 1024 views. Past that no rows are prefetched, which costs
    // time but changes no result.
    if (words == 0 || words > 16)
        return;
    uint64_t passing[16];
    matchViews(entity.componentMask(), passing);
    for (int32_t w = 0; w < words; ++w)
        for (uint64_t bits = passing[w]; bits; bits &= bits - 1)
            m_views[(w << 6) + std::countr_zero(bits)]->prefetchRow(entity.m_id);
}

void EntityDatabase::resetMatchCache()
{
    // Makes all cached entries stale at once, without visiting them.
    ++m_matchGeneration;
    if (m_matchBits.count() < kMatchCacheEntries * viewWords())
        m_matchBits.resize(kMatchCacheEntries * viewWords());
    const int32_t n = viewWords();
    // The loop below only sets bits, so none may survive from the previous layout; going through
    // size 0 makes every element a new one.
    m_typeViews.resize(0);
    m_typeViews.resize(kTypeViewRows * 2 * n);
    for (int32_t i = 0; i < m_filters.count(); ++i) {
        const FilterWords& f = m_filters[i];
        const uint64_t bit = uint64_t(1) << (i & 63);
        for (int32_t typeId = 0; typeId < 128; ++typeId) {
            uint64_t* views = m_typeViews.data() + std::size_t(typeId) * 2 * std::size_t(n);
            // Excluded types count as well as required ones: adding or removing either kind can
            // change whether an entity passes.
            if (f.required.test(typeId) || f.excluded.test(typeId))
                views[i >> 6] |= bit;
            if (f.readsAll || f.fetched.test(typeId))
                views[n + (i >> 6)] |= bit;
        }
        if (f.readsAll)
            m_typeViews[std::size_t(kReadAllRow) * 2 * std::size_t(n) + std::size_t(n) + std::size_t(i >> 6)] |= bit;
    }
}

void EntityDatabase::testFilters(const BitSet<128>& mask, uint64_t* words) noexcept
{
    const FilterWords* filters = m_filters.data();
    const int32_t n = m_filters.count();
    for (int32_t base = 0; base < n; base += 64) {
        // With 70 filters the passes cover 64 and then 6; the unused high bits of the last word
        // stay zero.
        const int32_t end = std::min<int32_t>(n - base, 64);
        uint64_t bits = 0;
        for (int32_t j = 0; j < end; ++j)
            bits |= uint64_t(filters[base + j].passes(mask)) << j;
        words[base >> 6] = bits;
    }
}

// In descending address order: the pools hand freed objects out again last in, first out, so
// the next world's entities and components come out in ascending address order, as they were
// made, and its views walk memory forwards.
void EntityDatabase::deleteEntities() noexcept
{
    if (m_entityHash.isEmpty())
        return;
    // This function is noexcept, so a failed allocation comes back as null and the entities are
    // then deleted in table order: only the address order is lost.
    Entity** order = static_cast<Entity**>(allocateNoThrow(std::size_t(m_entityHash.count()) * sizeof(Entity*), 8));
    if (order) {
        int32_t n = 0;
        for (const auto& entry : m_entityHash)
            order[n++] = entry.value;
        std::sort(order, order + n, [](const Entity* a, const Entity* b) { return a > b; });
        for (int32_t i = 0; i < n; ++i)
            delete order[i];
        deallocate(order);
    } else {
        for (const auto& entry : m_entityHash)
            delete entry.value;
    }
    // From the first delete until here the table holds dangling pointers, so nothing run by the
    // destructors may look an entity up.
    m_entityHash.clear();
    ++m_deletions;
}

void EntityDatabase::clear()
{
    // Views go first because the Entity destructor tells no view. They stay registered; only their
    // contents are dropped.
    for (int32_t i = 0; i < m_views.count(); ++i)
        m_views[i]->clear();
    m_views.reserve(kReservedViews);
    m_filters.reserve(kReservedViews);
    deleteEntities();
    if (m_entityHash.capacity() < kReservedEntities)
        m_entityHash.rehash(kReservedEntities);
    // Hooks do not survive a clear and must be installed again afterwards.
    m_componentHooks.clear();
    // The one transaction object stays, so references to it never dangle; its queued edits are
    // dropped and the entities of its queued creations freed.
    if (m_transaction)
        m_transaction->discard();
    else
        m_transaction = AutoPtr<EntityTransaction>(new EntityTransaction());
}

void EntityDatabase::shutdown()
{
    for (int32_t i = 0; i < m_views.count(); ++i)
        m_views[i]->release();
    // An index of -1 marks a view as unregistered, so registerView() accepts it again.
    for (EntityView* view : m_views)
        view->setRegistrationIndex(-1);
    m_views.resize(0);
    m_filters.resize(0);
    resetMatchCache();
    deleteEntities();
    m_entityHash = Hash<int32_t, Entity*, int32_t>();
    m_componentHooks = Hash<int32_t, ComponentHook>();
    if (m_transaction)
        m_transaction->discard();
}

void EntityDatabase::registerView(EntityView* view)
{
    int32_t index = view->registrationIndex();
    // The index alone proves nothing; the view must also be found at that position.
    if (index >= 0 && index < m_views.count() && m_views[index] == view) {
        print_message("EntityDatabase: a view was registered twice; the second registration is ignored\n");
        return;
    }
    // Everything that can fail, but handing the entities over, comes before the view is listed.
    Array<Entity*> matching;
    for (const auto& entry : m_entityHash)
        if (view->m_filter.matches(entry.value->componentMask()))
            matching.append(entry.value);
    std::sort(matching.begin(), matching.end());
    m_views.reserve(m_views.count() + 1);
    m_filters.reserve(m_filters.count() + 1);
    // The count is rounded up for one more view: 63 registered views need (63 + 64) >> 6 = 1 word,
    // 64 need 2. With this room reserved, resetMatchCache() need not allocate once the view is
    // listed.
    m_matchBits.reserve(kMatchCacheEntries * ((m_views.count() + 64) >> 6));
    m_typeViews.reserve(kTypeViewRows * 2 * ((m_views.count() + 64) >> 6));

    FilterWords filter;
    filter.required = view->m_filter.m_required;
    filter.excluded = view->m_filter.m_excluded;
    filter.fetched = view->fetchedTypes();
    // A full set of 128 bits stands for a view that names no particular types.
    filter.readsAll = view->fetchedTypes() == ~BitSet<128>();
    // Taken before the append, so it equals the position the view is about to get.
    view->setRegistrationIndex(m_views.count());
    m_views.append(view);
    m_filters.append(filter);
    resetMatchCache();

    // A failure while handing the entities over takes the view off the list and out of the
    // entities it reached, so a view whose constructor throws leaves nothing pointing at it.
    int32_t handed = 0;
    try {
        for (Entity* entity : matching) {
            // The list room and the hint block may fail to allocate, so both come before the view
            // is told; listView() can then append without failing.
            entity->m_views.reserve(entity->m_views.count() + 1);
            entity->reserveRowHint(view->registrationIndex());
            view->onEntityAdded(entity);
            entity->listView(view, view->registrationIndex());
            ++handed;
        }
    } catch (...) {
        // If the fourth entity throws, handed is 3 and entities 0 to 2 are unlisted; the fourth
        // was never listed. The index is still needed here, so it is reset only afterwards.
        for (int32_t i = 0; i < handed; ++i)
            matching[i]->unlistView(view, view->registrationIndex());
        view->clear();
        view->setRegistrationIndex(-1);
        m_views.removeLast();
        m_filters.removeLast();
        resetMatchCache(); // fewer views: never grows the cache
        throw;
    }
}

EntityTransaction& EntityDatabase::getTransaction()
{
    if (!m_transaction)
        throw RequireError("EntityDatabase: the database is used before its first clear");
    return *m_transaction;
}

void EntityDatabase::transact(const std::function<void(EntityTransaction&)>& function)
{
    if (!function)
        throw std::bad_function_call();
    EntityTransaction& transaction = getTransaction();
    // The transaction is shared, so function adds to whatever getTransaction() callers have
    // already queued.
    function(transaction);
    transaction.commit();
}

void EntityDatabase::installComponentHook(uint32_t typeId, ComponentHook hook)
{
    // The key is signed; runComponentHooks() casts it back and skips ids of 128 and above.
    m_componentHooks.insert(int32_t(typeId), std::move(hook));
}

} // namespace kj
