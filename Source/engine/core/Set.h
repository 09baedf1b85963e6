#pragma once
// kj::Set<T>: a hash set with 32-bit index chains kept inside each entry {key, next}. Same
// growth, chain and order rules as kj::Hash (both are a detail::ChainedTable).
#include "engine/core/ChainedTable.h"

#include <cstdint>
#include <utility>

namespace kj {

template <class T>
class Set {
public:
    struct Entry {
        T key;
        int32_t next;
    };

private:
    using Table = detail::ChainedTable<Entry, int32_t, detail::ChainLinks::inEntry>;
    struct ShowKey {
        static const T& get(const Entry& entry) noexcept { return entry.key; }
    };

public:
    static constexpr int32_t kNone = Table::kNone;

    using Iterator = typename Table::template Iterator<ShowKey>;

    constexpr Set() noexcept = default;

    int32_t count() const noexcept { return m_table.count(); }
    int32_t capacity() const noexcept { return m_table.capacity(); }

    // Adds the key without testing for a duplicate.
    template <class K>
    void insert(K&& key)
    {
        m_table.emplace([&] { return Entry{T(std::forward<K>(key)), kNone}; });
    }

    template <class L>
    bool contains(const L& key) const noexcept
    {
        return m_table.findSlot(key) != kNone;
    }

    // Removes the first matching key; true when one was found.
    template <class L>
    bool remove(const L& key)
    {
        return m_table.remove(key);
    }

    void clear() noexcept { m_table.clear(); }
    // Makes room for at least n keys.
    void rehash(int64_t newCapacity) { m_table.rehash(newCapacity); }

    Iterator begin() const noexcept { return m_table.template begin<ShowKey>(); }
    Iterator end() const noexcept { return m_table.template end<ShowKey>(); }

private:
    Table m_table;
};

} // namespace kj
