#pragma once
// kj::Hash<K,V,Index>: an open hash with index chains over entries {key, value}, the chain links
// in an array beside them (detail::ChainedTable holds the mechanics and the rules of growth,
// chain order and slot reuse). New entries head their chain, so of two equal keys the later one
// is found first; rehashing and copy construction keep the order of every chain, copy assignment
// reinserts (ChainedTable.h states its rules).
//
// Index is uint16_t (none = 0xFFFF, at most 32,768 entries) or int32_t (none = -1).
#include "engine/core/ChainedTable.h"
#include "engine/core/Prefetch.h"

#include <cstdint>
#include <utility>

namespace kj {

template <class K, class V, class Index = uint16_t>
class Hash {
public:
    struct Entry {
        K key;
        V value;
    };

private:
    using Table = detail::ChainedTable<Entry, Index, detail::ChainLinks::beside>;
    struct ShowEntry {
        static Entry& get(Entry& entry) noexcept { return entry; }
    };

public:
    static constexpr Index kNone = Table::kNone;
    static constexpr int64_t kMaxEntries = Table::kMaxEntries;

    using Iterator = typename Table::template Iterator<ShowEntry>;

    constexpr Hash() noexcept = default;

    int32_t count() const noexcept { return m_table.count(); }
    int32_t capacity() const noexcept { return m_table.capacity(); }
    bool isEmpty() const noexcept { return m_table.isEmpty(); }

    // Adds an entry even when the key is present; returns the stored value.
    template <class KK, class... VV>
    V* insert(KK&& key, VV&&... value)
    {
        return &m_table.emplace([&] { return Entry{K(std::forward<KK>(key)), V(std::forward<VV>(value)...)}; })->value;
    }

    // Adds an entry behind those of equal key, so they stay found first; returns the stored value.
    template <class KK, class... VV>
    V* insertLast(KK&& key, VV&&... value)
    {
        return &m_table.emplace([&] { return Entry{K(std::forward<KK>(key)), V(std::forward<VV>(value)...)}; }, true)
                    ->value;
    }

    // The value of the first matching entry of the chain, or null.
    template <class L>
    V* find(const L& key) noexcept
    {
        Index slot = m_table.findSlot(key);
        return slot == kNone ? nullptr : &m_table.entry(slot).value;
    }

    template <class L>
    const V* find(const L& key) const noexcept
    {
        Index slot = m_table.findSlot(key);
        return slot == kNone ? nullptr : &m_table.entry(slot).value;
    }

    // Slots: an entry keeps its slot until it is removed or the table rehashes (its capacity
    // changes), so a caller may hold a slot instead of looking the key up again.
    template <class KK, class... VV>
    Index insertSlot(KK&& key, VV&&... value)
    {
        return m_table.slotOf(
            m_table.emplace([&] { return Entry{K(std::forward<KK>(key)), V(std::forward<VV>(value)...)}; }));
    }
    // The slot of the first entry of the key, or kNone.
    template <class L>
    Index findSlot(const L& key) const noexcept
    {
        return m_table.findSlot(key);
    }
    V& valueAt(Index slot) noexcept { return m_table.entry(slot).value; }
    const K& keyAt(Index slot) const noexcept { return m_table.entry(slot).key; }
    // Starts loading, for writing, the entry in slot.
    [[gnu::always_inline]] void prefetchSlot(Index slot) const noexcept { kj::prefetchForWrite(&m_table.entry(slot)); }
    // Removes the entry in slot, which must hold key; false when the key's chain does not hold
    // that slot.
    template <class L>
    bool removeSlot(const L& key, Index slot)
    {
        return m_table.removeSlot(key, slot);
    }

    template <class L>
    bool contains(const L& key) const noexcept
    {
        return m_table.findSlot(key) != kNone;
    }

    // Starts loading the bucket of the key, for an insert or lookup that follows soon.
    template <class L>
    [[gnu::always_inline]] void prefetch(const L& key) const noexcept
    {
        m_table.prefetch(key);
    }

    // Starts loading the first entry of the key's chain, once its bucket is loaded (prefetch).
    template <class L>
    [[gnu::always_inline]] void prefetchFirstEntry(const L& key) const noexcept
    {
        m_table.prefetchFirstEntry(key);
    }

    // Starts loading the slot that the insert `ahead` inserts from now will fill, while the
    // inserts take never-used slots in order (as after a clear).
    [[gnu::always_inline]] void prefetchInsertSlot(int32_t ahead) const noexcept { m_table.prefetchInsertSlot(ahead); }

    // Removes the first matching entry; its slot is reused first.
    template <class L>
    bool remove(const L& key)
    {
        return m_table.remove(key);
    }

    // Destroys every entry; the capacity stays.
    void clear() noexcept { m_table.clear(); }

    // Reverses the order of every chain in one pass: entries added with insert, each heading its
    // chain, then stand in the order insertLast would have given them.
    void reverseChains() noexcept { m_table.reverseChains(); }

    // Moves every entry into arrays of newCapacity (a power of two that holds them).
    void rehash(int64_t newCapacity) { m_table.rehash(newCapacity); }

    Iterator begin() const noexcept { return m_table.template begin<ShowEntry>(); }
    Iterator end() const noexcept { return m_table.template end<ShowEntry>(); }

private:
    Table m_table;
};

} // namespace kj
