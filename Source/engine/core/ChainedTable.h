#pragma once
// kj::detail::ChainedTable<Entry, Index, Links>: the open hash with index chains under kj::Hash
// and kj::Set. Entries (each with a `key`) live in one slot array; buckets hold the slot that
// heads each chain, and each slot links to the next slot of its chain, in an array beside the
// entries (ChainLinks::beside) or in the entry's own `next` (ChainLinks::inEntry). Free slots are
// the freed ones, last freed first, then the never-used ones from a fill mark in ascending order.
//
// The capacity (a power of two) is both the bucket count and the slot count; a full table doubles
// (at least 4). New entries head their chain, so of two equal keys the later one is found first;
// rehashing and copy construction keep the order of every chain. The walk goes bucket by bucket,
// each chain from its head. A copy's capacity is the smallest power of two not below the source's
// count.
//
// Copy assignment clears the destination (its capacity stays), grows it to that power of two when
// it is smaller (never shrinks it), then inserts the source's entries in walk order into slots
// 0, 1, ...; as each heads its chain, two entries sharing a bucket come out in reverse order when
// both tables have the same capacity. It never rehashes while inserting. A throwing entry copy
// leaves the entries copied so far.
//
// Index is uint16_t (none = 0xFFFF, at most 32,768 entries) or int32_t (none = -1).
#include "engine/core/HashFunctions.h"
#include "engine/core/Memory.h"
#include "engine/core/Prefetch.h"

#include <bit>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

namespace kj::detail {

// Throws kj::Exception: the table cannot grow past maxEntries.
[[noreturn]] void throwHashTableFull(int64_t maxEntries);

template <class Index>
struct ChainIndexTraits;

template <>
struct ChainIndexTraits<uint16_t> {
    static constexpr uint16_t none = 0xFFFF;
    static constexpr int64_t maxCapacity = 32768;
};

template <>
struct ChainIndexTraits<int32_t> {
    static constexpr int32_t none = -1;
    static constexpr int64_t maxCapacity = int64_t(1) << 30;
};

// Where a slot keeps the link to the next slot of its chain.
enum class ChainLinks { beside, inEntry };

template <class Entry, class Index, ChainLinks Links>
class ChainedTable {
    using Traits = ChainIndexTraits<Index>;
    static constexpr bool kLinksBeside = Links == ChainLinks::beside;
    struct NoArray {};
    using NextArray = std::conditional_t<kLinksBeside, Index*, NoArray>;

public:
    static constexpr Index kNone = Traits::none;
    static constexpr int64_t kMaxEntries = Traits::maxCapacity;

    // Walks the entries in table order; View::get(entry) is what the walk shows of each.
    template <class View>
    class Iterator {
    public:
        using Reference = decltype(View::get(std::declval<Entry&>()));

        Iterator(const ChainedTable* table, Index bucket, Index slot) : m_table(table), m_bucket(bucket), m_slot(slot) {}
        Reference operator*() const { return View::get(m_table->m_entries[m_slot]); }
        std::remove_reference_t<Reference>* operator->() const { return &View::get(m_table->m_entries[m_slot]); }
        Iterator& operator++()
        {
            m_slot = m_table->next(m_slot);
            if (m_slot == kNone) {
                m_bucket = m_table->nextBucket(int64_t(m_bucket) + 1);
                m_slot = m_bucket == kNone ? kNone : m_table->m_buckets[m_bucket];
            }
            return *this;
        }
        bool operator==(const Iterator& other) const { return m_slot == other.m_slot; }
        bool operator!=(const Iterator& other) const { return m_slot != other.m_slot; }

    private:
        const ChainedTable* m_table;
        Index m_bucket;
        Index m_slot;
    };

    constexpr ChainedTable() noexcept = default;

    ChainedTable(const ChainedTable& other)
    {
        if (other.m_count == 0)
            return;
        const int64_t capacity = capacityFor(other.m_count);
        Storage storage = Storage::make(capacity);
        int64_t filled = 0;
        try {
            other.forEachSlot([&](Index slot) {
                new (&storage.entries[filled]) Entry(other.m_entries[slot]);
                ++filled;
            });
        } catch (...) {
            for (int64_t i = 0; i < filled; ++i)
                storage.entries[i].~Entry();
            storage.free();
            throw;
        }
        adopt(storage, capacity, filled);
    }

    ChainedTable(ChainedTable&& other) noexcept { steal(other); }

    ChainedTable& operator=(const ChainedTable& other)
    {
        if (this == &other)
            return *this;
        clear();
        const int64_t needed = capacityFor(other.m_count);
        if (needed > int64_t(m_capacity))
            rehash(needed);
        other.forEachSlot([&](Index slot) { emplace([&] { return Entry(other.m_entries[slot]); }); });
        return *this;
    }

    ChainedTable& operator=(ChainedTable&& other) noexcept
    {
        if (this != &other) {
            destroy();
            steal(other);
        }
        return *this;
    }

    ~ChainedTable() { destroy(); }

    int32_t count() const noexcept { return int32_t(m_count); }
    int32_t capacity() const noexcept { return int32_t(m_capacity); }
    bool isEmpty() const noexcept { return m_count == 0; }
    Entry& entry(Index slot) const noexcept { return m_entries[slot]; }
    Index slotOf(const Entry* entry) const noexcept { return Index(entry - m_entries); }

    // Builds make()'s entry in a free slot, growing first when full, and heads its chain with it
    // (or, when last, ends it: of equal keys the earlier ones stay found first).
    template <class Make>
    Entry* emplace(Make&& make, bool last = false)
    {
        if (int64_t(m_count) >= int64_t(m_capacity)) {
            // Build the entry first: the arguments may live in this table.
            Entry entry = make();
            grow();
            return link(new (&m_entries[takeFreeSlot()]) Entry(std::move(entry)), last);
        }
        Index slot = takeFreeSlot();
        try {
            return link(new (&m_entries[slot]) Entry(make()), last);
        } catch (...) {
            release(slot);
            throw;
        }
    }

    // The slot of the first matching entry of the chain, or kNone.
    template <class L>
    Index findSlot(const L& key) const noexcept
    {
        if (m_count == 0)
            return kNone;
        const auto& lookup = lookupKey(key);
        Index slot = m_buckets[hashKey(lookup) & mask()];
        while (slot != kNone && !keysEqual(m_entries[slot].key, lookup))
            slot = next(slot);
        return slot;
    }

    // Starts loading the bucket of the key, for an insert or lookup that follows soon.
    template <class L>
    [[gnu::always_inline]] void prefetch(const L& key) const noexcept
    {
        if (m_capacity != 0)
            kj::prefetch(&m_buckets[hashKey(lookupKey(key)) & mask()]);
    }

    // Starts loading the first entry of the key's chain. Reads the bucket, so it pays once the
    // bucket has been loaded (prefetch, a while before).
    template <class L>
    [[gnu::always_inline]] void prefetchFirstEntry(const L& key) const noexcept
    {
        if (m_count == 0)
            return;
        const Index slot = m_buckets[hashKey(lookupKey(key)) & mask()];
        if (slot != kNone)
            kj::prefetch(&m_entries[slot]);
    }

    // Starts loading the slot that the insert `ahead` inserts from now will fill, while the
    // inserts take never-used slots in order (as after a clear). An address only, never read.
    [[gnu::always_inline]] void prefetchInsertSlot(int32_t ahead) const noexcept
    {
        if (m_freeHead != kNone)
            return;
        const uintptr_t slot = uintptr_t(m_fill) + uintptr_t(ahead);
        kj::prefetchForWrite(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(m_entries) + slot * sizeof(Entry)));
        if constexpr (kLinksBeside)
            kj::prefetchForWrite(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(m_next) + slot * sizeof(Index)));
    }

    // Removes the first matching entry; its slot is reused first.
    template <class L>
    bool remove(const L& key)
    {
        if (m_count == 0)
            return false;
        const auto& lookup = lookupKey(key);
        Index* link = &m_buckets[hashKey(lookup) & mask()];
        for (Index slot = *link; slot != kNone; link = &next(slot), slot = *link) {
            if (keysEqual(m_entries[slot].key, lookup)) {
                *link = next(slot);
                m_entries[slot].~Entry();
                release(slot);
                --m_count;
                return true;
            }
        }
        return false;
    }

    // Removes the entry in slot, which must hold key: the chain is walked by slot index, so no
    // entry is read. False when the key's chain does not hold that slot (a freed one, say).
    template <class L>
    bool removeSlot(const L& key, Index slot)
    {
        if (m_count == 0 || slot == kNone)
            return false;
        Index* link = &m_buckets[hashKey(lookupKey(key)) & mask()];
        while (*link != slot) {
            if (*link == kNone)
                return false;
            link = &next(*link);
        }
        *link = next(slot);
        m_entries[slot].~Entry();
        release(slot);
        --m_count;
        return true;
    }

    // Reverses the order of every chain, in time linear in the count and the capacity: entries
    // that headed their chains as they came end up in the order they came.
    void reverseChains() noexcept
    {
        for (int64_t b = 0; b < int64_t(m_capacity); ++b) {
            Index reversed = kNone;
            for (Index slot = m_buckets[b]; slot != kNone;) {
                const Index following = next(slot);
                next(slot) = reversed;
                reversed = slot;
                slot = following;
            }
            m_buckets[b] = reversed;
        }
    }

    // Destroys every entry; the capacity stays and inserts take slots 0, 1, ... again.
    void clear() noexcept
    {
        if (m_count == 0) {
            initFreeList(0);
            return;
        }
        for (int64_t b = 0; b < int64_t(m_capacity); ++b) {
            for (Index slot = m_buckets[b]; slot != kNone;) {
                const Index following = next(slot);
                m_entries[slot].~Entry();
                slot = following;
            }
            m_buckets[b] = kNone;
        }
        initFreeList(0);
        m_count = 0;
    }

    // Moves every entry into arrays of newCapacity (a power of two that holds them).
    void rehash(int64_t newCapacity)
    {
        if (newCapacity < int64_t(m_count))
            newCapacity = m_count;
        newCapacity = int64_t(std::bit_ceil(uint64_t(newCapacity < 1 ? 1 : newCapacity)));
        if (newCapacity > kMaxEntries)
            throwHashTableFull(kMaxEntries);
        Storage storage = Storage::make(newCapacity);
        int64_t moved = 0;
        forEachSlot([&](Index slot) {
            Entry& old = m_entries[slot];
            new (&storage.entries[moved]) Entry(std::move(old));
            old.~Entry();
            ++moved;
        });
        Storage old{m_buckets, m_entries, m_next};
        adopt(storage, newCapacity, moved);
        old.free();
    }

    template <class View>
    Iterator<View> begin() const noexcept
    {
        Index bucket = nextBucket(0);
        return Iterator<View>(this, bucket, bucket == kNone ? kNone : m_buckets[bucket]);
    }
    template <class View>
    Iterator<View> end() const noexcept
    {
        return Iterator<View>(this, kNone, kNone);
    }

private:
    struct Storage {
        Index* buckets;
        Entry* entries;
        [[no_unique_address]] NextArray next;

        static Storage make(int64_t capacity)
        {
            Storage s{nullptr, nullptr, {}};
            try {
                s.buckets = static_cast<Index*>(allocate(std::size_t(capacity) * sizeof(Index)));
                s.entries = static_cast<Entry*>(allocate(std::size_t(capacity) * sizeof(Entry)));
                if constexpr (kLinksBeside)
                    s.next = static_cast<Index*>(allocate(std::size_t(capacity) * sizeof(Index)));
            } catch (...) {
                s.free();
                throw;
            }
            return s;
        }
        void free() noexcept
        {
            deallocate(buckets);
            deallocate(entries);
            if constexpr (kLinksBeside)
                deallocate(next);
        }
    };

    uint32_t mask() const noexcept { return uint32_t(m_capacity - 1); }

    // The smallest power of two not below count; 0 for none.
    static int64_t capacityFor(int64_t count) noexcept
    {
        return count == 0 ? 0 : int64_t(std::bit_ceil(uint64_t(count)));
    }

    // The link from slot to the next slot of its chain (or of the free list).
    Index& next(Index slot) const noexcept
    {
        if constexpr (kLinksBeside)
            return m_next[slot];
        else
            return m_entries[slot].next;
    }

    // Calls f(slot) for every entry in walk order; f may destroy the entry.
    template <class F>
    void forEachSlot(F&& f) const
    {
        for (int64_t b = 0; b < int64_t(m_capacity); ++b) {
            for (Index slot = m_buckets[b]; slot != kNone;) {
                const Index following = next(slot);
                f(slot);
                slot = following;
            }
        }
    }

    // Takes arrays of capacity slots whose first n hold entries in walk order, and links them
    // so that every chain keeps that order.
    void adopt(const Storage& storage, int64_t capacity, int64_t n) noexcept
    {
        m_buckets = storage.buckets;
        m_entries = storage.entries;
        m_next = storage.next;
        m_capacity = Index(capacity);
        for (int64_t b = 0; b < capacity; ++b)
            m_buckets[b] = kNone;
        const uint32_t bucketMask = mask();
        // Linking from the last entry back puts every chain in walk order.
        for (int64_t i = n - 1; i >= 0; --i) {
            Index& head = m_buckets[hashKey(m_entries[i].key) & bucketMask];
            next(Index(i)) = head;
            head = Index(i);
        }
        m_count = Index(n);
        initFreeList(n);
    }

    // Freed slots first, last freed first; then the never-used ones in ascending order.
    Index takeFreeSlot() noexcept
    {
        if (m_freeHead == kNone)
            return m_fill++;
        Index slot = m_freeHead;
        m_freeHead = next(slot);
        return slot;
    }

    // Puts a slot that holds no entry at the head of the free list.
    void release(Index slot) noexcept
    {
        next(slot) = m_freeHead;
        m_freeHead = slot;
    }

    Entry* link(Entry* entry, bool last = false) noexcept
    {
        Index slot = Index(entry - m_entries);
        Index* at = &m_buckets[hashKey(entry->key) & mask()];
        if (last)
            while (*at != kNone)
                at = &next(*at);
        next(slot) = *at;
        *at = slot;
        ++m_count;
        return entry;
    }

    void grow()
    {
        int64_t newCapacity = m_capacity ? int64_t(m_capacity) * 2 : 4;
        if (newCapacity < 4)
            newCapacity = 4;
        rehash(newCapacity);
    }

    // Slots from first on are free, in ascending order; none was freed before them.
    void initFreeList(int64_t first) noexcept
    {
        m_freeHead = kNone;
        m_fill = Index(first);
    }

    Index nextBucket(int64_t from) const noexcept
    {
        for (int64_t b = from; b < int64_t(m_capacity); ++b)
            if (m_buckets[b] != kNone)
                return Index(b);
        return kNone;
    }

    void destroy() noexcept
    {
        clear();
        Storage{m_buckets, m_entries, m_next}.free();
        m_buckets = nullptr;
        m_entries = nullptr;
        m_next = {};
        m_capacity = 0;
        m_freeHead = kNone;
        m_fill = 0;
    }

    void steal(ChainedTable& other) noexcept
    {
        m_count = std::exchange(other.m_count, Index(0));
        m_capacity = std::exchange(other.m_capacity, Index(0));
        m_freeHead = std::exchange(other.m_freeHead, kNone);
        m_fill = std::exchange(other.m_fill, Index(0));
        m_buckets = std::exchange(other.m_buckets, nullptr);
        m_entries = std::exchange(other.m_entries, nullptr);
        m_next = std::exchange(other.m_next, NextArray{});
    }

    Index m_count = 0;
    Index m_capacity = 0;
    // Freed slots below m_fill, linked through next(); every slot from m_fill on is free.
    Index m_freeHead = kNone;
    Index m_fill = 0;
    Index* m_buckets = nullptr;
    Entry* m_entries = nullptr;
    [[no_unique_address]] NextArray m_next{};
};

} // namespace kj::detail
