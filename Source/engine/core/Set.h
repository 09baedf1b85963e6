#pragma once
// kj::Set<T>: a hash set with 32-bit index chains kept inside each entry {key, next}.
// Same growth, chain and order rules as kj::Hash.
#include "engine/core/HashFunctions.h"
#include "engine/core/Memory.h"

#include <bit>
#include <cstdint>
#include <new>
#include <utility>

namespace kj {

template <class T>
class Set {
public:
    static constexpr int32_t kNone = -1;

    struct Entry {
        T key;
        int32_t next;
    };

    class Iterator {
    public:
        Iterator(const Set* set, int32_t bucket, int32_t slot) : m_set(set), m_bucket(bucket), m_slot(slot) {}
        const T& operator*() const { return m_set->m_entries[m_slot].key; }
        const T* operator->() const { return &m_set->m_entries[m_slot].key; }
        Iterator& operator++()
        {
            m_slot = m_set->m_entries[m_slot].next;
            if (m_slot == kNone) {
                m_bucket = m_set->nextBucket(m_bucket + 1);
                m_slot = m_bucket == kNone ? kNone : m_set->m_buckets[m_bucket];
            }
            return *this;
        }
        bool operator==(const Iterator& other) const { return m_slot == other.m_slot; }
        bool operator!=(const Iterator& other) const { return m_slot != other.m_slot; }

    private:
        const Set* m_set;
        int32_t m_bucket;
        int32_t m_slot;
    };

    constexpr Set() noexcept = default;

    Set(const Set& other)
    {
        if (other.m_count == 0)
            return;
        int32_t capacity = int32_t(std::bit_ceil(uint32_t(other.m_count)));
        Storage storage = Storage::make(capacity);
        int32_t filled = 0;
        try {
            for (const T& key : other) {
                new (&storage.entries[filled]) Entry{key, kNone};
                ++filled;
            }
        } catch (...) {
            for (int32_t i = 0; i < filled; ++i)
                storage.entries[i].~Entry();
            storage.free();
            throw;
        }
        adopt(storage, capacity, filled);
    }

    Set(Set&& other) noexcept { steal(other); }

    Set& operator=(const Set& other)
    {
        if (this != &other) {
            Set copy(other);
            destroy();
            steal(copy);
        }
        return *this;
    }

    Set& operator=(Set&& other) noexcept
    {
        if (this != &other) {
            destroy();
            steal(other);
        }
        return *this;
    }

    ~Set() { destroy(); }

    int32_t count() const noexcept { return m_count; }
    int32_t capacity() const noexcept { return m_capacity; }
    bool isEmpty() const noexcept { return m_count == 0; }

    // Adds the key without testing for a duplicate.
    template <class K>
    void insert(K&& key)
    {
        if (m_count >= m_capacity) {
            T copy(std::forward<K>(key)); // key may live in this set
            rehash(m_capacity ? int64_t(m_capacity) * 2 : 4);
            link(new (&m_entries[takeFreeSlot()]) Entry{std::move(copy), kNone});
            return;
        }
        int32_t slot = takeFreeSlot();
        try {
            link(new (&m_entries[slot]) Entry{T(std::forward<K>(key)), kNone});
        } catch (...) {
            m_entries[slot].next = m_freeHead; // slot memory is raw again; only next is used
            m_freeHead = slot;
            throw;
        }
    }

    template <class L>
    bool contains(const L& key) const noexcept
    {
        if (m_count == 0)
            return false;
        const auto& lookup = lookupKey(key);
        for (int32_t slot = m_buckets[hashKey(lookup) & uint32_t(m_capacity - 1)]; slot != kNone;
             slot = m_entries[slot].next)
            if (keysEqual(m_entries[slot].key, lookup))
                return true;
        return false;
    }

    // Removes the first matching key; true when one was found.
    template <class L>
    bool remove(const L& key)
    {
        if (m_count == 0)
            return false;
        const auto& lookup = lookupKey(key);
        int32_t* link = &m_buckets[hashKey(lookup) & uint32_t(m_capacity - 1)];
        for (int32_t slot = *link; slot != kNone; link = &m_entries[slot].next, slot = *link) {
            if (keysEqual(m_entries[slot].key, lookup)) {
                *link = m_entries[slot].next;
                m_entries[slot].key.~T();
                m_entries[slot].next = m_freeHead;
                m_freeHead = slot;
                --m_count;
                return true;
            }
        }
        return false;
    }

    void clear() noexcept
    {
        if (m_count == 0)
            return;
        for (int32_t b = 0; b < m_capacity; ++b) {
            for (int32_t slot = m_buckets[b]; slot != kNone;) {
                int32_t following = m_entries[slot].next;
                m_entries[slot].key.~T();
                slot = following;
            }
            m_buckets[b] = kNone;
        }
        initFreeList(0);
        m_count = 0;
    }

    void rehash(int64_t newCapacity)
    {
        if (newCapacity < m_count)
            newCapacity = m_count;
        newCapacity = int64_t(std::bit_ceil(uint64_t(newCapacity < 1 ? 1 : newCapacity)));
        Storage storage = Storage::make(int32_t(newCapacity));
        int32_t moved = 0;
        for (int32_t b = 0; b < m_capacity; ++b) {
            for (int32_t slot = m_buckets[b]; slot != kNone;) {
                Entry& old = m_entries[slot];
                int32_t following = old.next;
                new (&storage.entries[moved++]) Entry{std::move(old.key), kNone};
                old.key.~T();
                slot = following;
            }
        }
        Storage old{m_buckets, m_entries};
        adopt(storage, int32_t(newCapacity), moved);
        old.free();
    }

    Iterator begin() const noexcept
    {
        int32_t bucket = nextBucket(0);
        return Iterator(this, bucket, bucket == kNone ? kNone : m_buckets[bucket]);
    }
    Iterator end() const noexcept { return Iterator(this, kNone, kNone); }

private:
    struct Storage {
        int32_t* buckets;
        Entry* entries;

        static Storage make(int32_t capacity)
        {
            Storage s{nullptr, nullptr};
            try {
                s.buckets = static_cast<int32_t*>(allocate(std::size_t(capacity) * sizeof(int32_t)));
                s.entries = static_cast<Entry*>(allocate(std::size_t(capacity) * sizeof(Entry)));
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
        }
    };

    // Links the first n entries (in walk order) so that every chain keeps that order.
    void adopt(const Storage& storage, int32_t capacity, int32_t n) noexcept
    {
        m_buckets = storage.buckets;
        m_entries = storage.entries;
        m_capacity = capacity;
        for (int32_t b = 0; b < capacity; ++b)
            m_buckets[b] = kNone;
        uint32_t mask = uint32_t(capacity - 1);
        for (int32_t i = n - 1; i >= 0; --i) {
            int32_t& head = m_buckets[hashKey(m_entries[i].key) & mask];
            m_entries[i].next = head;
            head = i;
        }
        m_count = n;
        initFreeList(n);
    }

    int32_t takeFreeSlot() noexcept
    {
        int32_t slot = m_freeHead;
        m_freeHead = m_entries[slot].next;
        return slot;
    }

    void link(Entry* entry) noexcept
    {
        int32_t slot = int32_t(entry - m_entries);
        int32_t& head = m_buckets[hashKey(entry->key) & uint32_t(m_capacity - 1)];
        entry->next = head;
        head = slot;
        ++m_count;
    }

    void initFreeList(int32_t first) noexcept
    {
        if (first >= m_capacity) {
            m_freeHead = kNone;
            return;
        }
        m_freeHead = first;
        for (int32_t k = first; k + 1 < m_capacity; ++k)
            m_entries[k].next = k + 1;
        m_entries[m_capacity - 1].next = kNone;
    }

    int32_t nextBucket(int32_t from) const noexcept
    {
        for (int32_t b = from; b < m_capacity; ++b)
            if (m_buckets[b] != kNone)
                return b;
        return kNone;
    }

    void destroy() noexcept
    {
        clear();
        Storage{m_buckets, m_entries}.free();
        m_buckets = nullptr;
        m_entries = nullptr;
        m_capacity = 0;
        m_freeHead = kNone;
    }

    void steal(Set& other) noexcept
    {
        m_count = other.m_count;
        m_capacity = other.m_capacity;
        m_freeHead = other.m_freeHead;
        m_buckets = other.m_buckets;
        m_entries = other.m_entries;
        other.m_count = 0;
        other.m_capacity = 0;
        other.m_freeHead = kNone;
        other.m_buckets = nullptr;
        other.m_entries = nullptr;
    }

    int32_t m_count = 0;
    int32_t m_capacity = 0;
    int32_t m_freeHead = kNone;
    int32_t* m_buckets = nullptr;
    Entry* m_entries = nullptr;
};

} // namespace kj
