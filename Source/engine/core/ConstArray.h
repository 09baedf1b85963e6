/*
 * Gives read-only indexed and range access to a run of elements, whether borrowed or held. The
 * ownership flag decides what happens at the end: the destructor and move assignment both go
 * through release, which destroys and frees only when it is set. A move hands the flag over with
 * the pointer, so one array at most frees a block.
 */
#pragma once
// kj::ConstArray<T>: {count, data, ownsData}, a counted view that owns its storage only when built
// from a list of values; over a static table it owns nothing.
#include "engine/core/Memory.h"

#include <cstdint>
#include <initializer_list>
#include <new>

namespace kj {

template <class T>
class ConstArray {
public:
    constexpr ConstArray() noexcept = default;
    // A view over a static table.
    constexpr ConstArray(const T* data, int32_t count) noexcept : m_count(count), m_data(const_cast<T*>(data)) {}
    ConstArray(std::initializer_list<T> items)
    {
        // An empty list allocates nothing and keeps the default null, zero-count state.
        if (items.size() == 0)
            return;
        T* storage = static_cast<T*>(allocate(items.size() * sizeof(T)));
        // Counts finished copies: if the third copy throws, n is 2, and just those two are
        // destroyed before the block is freed.
        int32_t n = 0;
        try {
            for (const T& item : items) {
                new (storage + n) T(item);
                ++n;
            }
        } catch (...) {
            for (int32_t i = 0; i < n; ++i)
                storage[i].~T();
            deallocate(storage);
            throw;
        }
        m_count = n;
        m_data = storage;
        m_ownsData = true;
    }
    ConstArray(const ConstArray&) = delete;
    ConstArray& operator=(const ConstArray&) = delete;
    ConstArray(ConstArray&& other) noexcept : m_count(other.m_count), m_data(other.m_data), m_ownsData(other.m_ownsData)
    {
        // The source must give up its flag, or both destructors would free the same block.
        other.m_count = 0;
        other.m_data = nullptr;
        other.m_ownsData = false;
    }
    ConstArray& operator=(ConstArray&& other) noexcept
    {
        // Without this test a self-move would release the elements and end up empty.
        if (this != &other) {
            release();
            m_count = other.m_count;
            m_data = other.m_data;
            m_ownsData = other.m_ownsData;
            other.m_count = 0;
            other.m_data = nullptr;
            other.m_ownsData = false;
        }
        return *this;
    }
    ~ConstArray() { release(); }

    int32_t count() const noexcept { return m_count; }
    const T* begin() const noexcept { return m_data; }
    const T* end() const noexcept { return m_data + m_count; }
    // Not range-checked: index must lie in 0 to count() - 1.
    const T& operator[](int32_t index) const noexcept { return m_data[index]; }

    bool ownsData() const noexcept { return m_ownsData; }

private:
    void release() noexcept
    {
        if (m_ownsData) {
            for (int32_t i = 0; i < m_count; ++i)
                m_data[i].~T();
            deallocate(m_data);
        }
        m_count = 0;
        m_data = nullptr;
        m_ownsData = false;
    }

    int32_t m_count = 0;
    T* m_data = nullptr;
    bool m_ownsData = false;
};

} // namespace kj
