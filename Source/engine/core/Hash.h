#pragma once
// kj::Hash<K,V,Index>: an open hash with index chains. Entries {key, value} live in one slot
// array; buckets and next hold slot indices, and free slots form a list through next. The
// capacity (a power of two) is both the bucket count and the slot count; a full table doubles
// (at least 4). New entries head their chain, so of two equal keys the later one is found first;
// rehashing and copying keep the order of every chain.
//
// Index is uint16_t (none = 0xFFFF, at most 32,768 entries) or int32_t (none = -1).
#include "engine/core/HashFunctions.h"
#include "engine/core/Memory.h"

#include <bit>
#include <cstdint>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

namespace kj {

namespace detail {

// Throws kj::Exception: the table cannot grow past maxEntries.
[[noreturn]] void throwHashTableFull(int64_t maxEntries);

template <class Index>
struct HashIndexTraits;

template <>
struct HashIndexTraits<uint16_t> {
    static constexpr uint16_t none = 0xFFFF;
    static constexpr int64_t maxCapacity = 32768;
};

template <>
struct HashIndexTraits<int32_t> {
    static constexpr int32_t none = -1;
    static constexpr int64_t maxCapacity = int64_t(1) << 30;
};

} // namespace detail

template <class K, class V, class Index = uint16_t>
class Hash {
    using Traits = detail::HashIndexTraits<Index>;

public:
    static constexpr Index kNone = Traits::none;
    static constexpr int64_t kMaxEntries = Traits::maxCapacity;

    struct Entry {
        K key;
        V value;
    };

    class Iterator {
    public:
        Iterator(const Hash* table, Index bucket, Index slot) : m_table(table), m_bucket(bucket), m_slot(slot) {}
        Entry& operator*() const { return m_table->m_entries[m_slot]; }
        Entry* operator->() const { return &m_table->m_entries[m_slot]; }
        Iterator& operator++()
        {
            m_slot = m_table->m_next[m_slot];
            if (m_slot == kNone) {
                m_bucket = m_table->nextBucket(int64_t(m_bucket) + 1);
                m_slot = m_bucket == kNone ? kNone : m_table->m_buckets[m_bucket];
            }
            return *this;
        }
        bool operator==(const Iterator& other) const { return m_slot == other.m_slot; }
        bool operator!=(const Iterator& other) const { return m_slot != other.m_slot; }

    private:
        const Hash* m_table;
        Index m_bucket;
        Index m_slot;
    };

    constexpr Hash() noexcept = default;

    // The copy's capacity is the smallest power of two not below the source's count.
    Hash(const Hash& other)
    {
        if (other.m_count == 0)
            return;
        int64_t capacity = 1;
        while (capacity < int64_t(other.m_count))
            capacity *= 2;
        Storage storage = Storage::make(capacity);
        int64_t filled = 0;
        try {
            for (const Entry& entry : other) {
                new (&storage.entries[filled]) Entry{entry.key, entry.value};
                ++filled;
            }
        } catch (...) {
            for (int64_t i = 0; i < filled; ++i)
                storage.entries[i].~Entry();
            storage.free();
            throw;
        }
        adopt(storage, capacity, filled);
    }

    Hash(Hash&& other) noexcept { steal(other); }

    Hash& operator=(const Hash& other)
    {
        if (this != &other) {
            Hash copy(other);
            destroy();
            steal(copy);
        }
        return *this;
    }

    Hash& operator=(Hash&& other) noexcept
    {
        if (this != &other) {
            destroy();
            steal(other);
        }
        return *this;
    }

    ~Hash() { destroy(); }

    int32_t count() const noexcept { return int32_t(m_count); }
    int32_t capacity() const noexcept { return int32_t(m_capacity); }
    bool isEmpty() const noexcept { return m_count == 0; }

    // Adds an entry even when the key is present; returns the stored value.
    template <class KK, class... VV>
    V* insert(KK&& key, VV&&... value)
    {
        if (int64_t(m_count) >= int64_t(m_capacity)) {
            // Build the entry first: the arguments may live in this table.
            Entry entry{K(std::forward<KK>(key)), V(std::forward<VV>(value)...)};
            grow();
            return link(new (&m_entries[takeFreeSlot()]) Entry{std::move(entry.key), std::move(entry.value)});
        }
        Index slot = takeFreeSlot();
        try {
            return link(new (&m_entries[slot]) Entry{K(std::forward<KK>(key)), V(std::forward<VV>(value)...)});
        } catch (...) {
            m_next[slot] = m_freeHead;
            m_freeHead = slot;
            throw;
        }
    }

    // The value of the first matching entry of the chain, or null.
    template <class L>
    V* find(const L& key) noexcept
    {
        Index slot = findSlot(key);
        return slot == kNone ? nullptr : &m_entries[slot].value;
    }

    template <class L>
    const V* find(const L& key) const noexcept
    {
        Index slot = findSlot(key);
        return slot == kNone ? nullptr : &m_entries[slot].value;
    }

    template <class L>
    bool contains(const L& key) const noexcept
    {
        return findSlot(key) != kNone;
    }

    // Starts loading the bucket of the key, for an insert or lookup that follows soon.
    template <class L>
    [[gnu::always_inline]] void prefetch(const L& key) const noexcept
    {
        if (m_capacity != 0)
            __builtin_prefetch(&m_buckets[hashKey(lookupKey(key)) & uint32_t(m_capacity - 1)]);
    }

    // Starts loading the entry slot that the insert `ahead` inserts from now will fill, while the
    // inserts take never-used slots in order (as after a clear). An address only, never read.
    [[gnu::always_inline]] void prefetchInsertSlot(int32_t ahead) const noexcept
    {
        if (m_freeHead != kNone)
            return;
        const uintptr_t slot = uintptr_t(m_fill) + uintptr_t(ahead);
        __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(m_entries) + slot * sizeof(Entry)), 1);
        __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(m_next) + slot * sizeof(Index)), 1);
    }

    // Removes the first matching entry; its slot is reused first.
    template <class L>
    bool remove(const L& key)
    {
        if (m_count == 0)
            return false;
        const auto& lookup = lookupKey(key);
        Index* link = &m_buckets[hashKey(lookup) & uint32_t(m_capacity - 1)];
        for (Index slot = *link; slot != kNone; link = &m_next[slot], slot = *link) {
            if (keysEqual(m_entries[slot].key, lookup)) {
                *link = m_next[slot];
                m_entries[slot].~Entry();
                m_next[slot] = m_freeHead;
                m_freeHead = slot;
                --m_count;
                return true;
            }
        }
        return false;
    }

    // Destroys every entry; the capacity stays.
    void clear() noexcept
    {
        if (m_count == 0)
            return;
        for (int64_t b = 0; b < int64_t(m_capacity); ++b) {
            for (Index slot = m_buckets[b]; slot != kNone; slot = m_next[slot])
                m_entries[slot].~Entry();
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
            detail::throwHashTableFull(kMaxEntries);
        Storage storage = Storage::make(newCapacity);
        int64_t moved = 0;
        for (int64_t b = 0; b < int64_t(m_capacity); ++b) {
            for (Index slot = m_buckets[b]; slot != kNone; slot = m_next[slot]) {
                Entry& old = m_entries[slot];
                new (&storage.entries[moved]) Entry{std::move(old.key), std::move(old.value)};
                old.~Entry();
                ++moved;
            }
        }
        Storage old{m_buckets, m_entries, m_next};
        adopt(storage, newCapacity, moved);
        old.free();
    }

    Iterator begin() const noexcept
    {
        Index bucket = nextBucket(0);
        return Iterator(this, bucket, bucket == kNone ? kNone : m_buckets[bucket]);
    }
    Iterator end() const noexcept { return Iterator(this, kNone, kNone); }

private:
    struct Storage {
        Index* buckets;
        Entry* entries;
        Index* next;

        static Storage make(int64_t capacity)
        {
            Storage s{nullptr, nullptr, nullptr};
            try {
                s.buckets = static_cast<Index*>(allocate(std::size_t(capacity) * sizeof(Index)));
                s.entries = static_cast<Entry*>(allocate(std::size_t(capacity) * sizeof(Entry)));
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
            deallocate(next);
        }
    };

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
        uint32_t mask = uint32_t(capacity - 1);
        // Linking from the last entry back puts every chain in walk order.
        for (int64_t i = n - 1; i >= 0; --i) {
            Index& head = m_buckets[hashKey(m_entries[i].key) & mask];
            m_next[i] = head;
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
        m_freeHead = m_next[slot];
        return slot;
    }

    V* link(Entry* entry) noexcept
    {
        Index slot = Index(entry - m_entries);
        Index& head = m_buckets[hashKey(entry->key) & uint32_t(m_capacity - 1)];
        m_next[slot] = head;
        head = slot;
        ++m_count;
        return &entry->value;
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

    template <class L>
    Index findSlot(const L& key) const noexcept
    {
        if (m_count == 0)
            return kNone;
        const auto& lookup = lookupKey(key);
        Index slot = m_buckets[hashKey(lookup) & uint32_t(m_capacity - 1)];
        while (slot != kNone && !keysEqual(m_entries[slot].key, lookup))
            slot = m_next[slot];
        return slot;
    }

    void destroy() noexcept
    {
        clear();
        Storage{m_buckets, m_entries, m_next}.free();
        m_buckets = nullptr;
        m_entries = nullptr;
        m_next = nullptr;
        m_capacity = 0;
        m_freeHead = kNone;
        m_fill = 0;
    }

    void steal(Hash& other) noexcept
    {
        m_count = other.m_count;
        m_capacity = other.m_capacity;
        m_freeHead = other.m_freeHead;
        m_fill = other.m_fill;
        m_buckets = other.m_buckets;
        m_entries = other.m_entries;
        m_next = other.m_next;
        other.m_count = 0;
        other.m_capacity = 0;
        other.m_freeHead = kNone;
        other.m_fill = 0;
        other.m_buckets = nullptr;
        other.m_entries = nullptr;
        other.m_next = nullptr;
    }

    Index m_count = 0;
    Index m_capacity = 0;
    // Freed slots below m_fill, linked through m_next; every slot from m_fill on is free.
    Index m_freeHead = kNone;
    Index m_fill = 0;
    Index* m_buckets = nullptr;
    Entry* m_entries = nullptr;
    Index* m_next = nullptr;
};

} // namespace kj
