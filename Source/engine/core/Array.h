#pragma once
// kj::Array<T>: a growable array {data, count, capacity} on the engine allocator.
// Growing to n takes the larger of twice the capacity and n, and 4 when that is below 5.
// kj::Array<char> doubles as the string builder (see String.h for its text members).
#include "engine/core/Memory.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>

namespace kj {

class String;

// Where an array's storage comes from: the engine allocator's pooled blocks (Memory.h), unless an
// element type specialises this (the view lists of entities come from a pool of their own).
template <class T>
struct ArrayStorage {
    static T* allocate(int32_t capacity)
    {
        return static_cast<T*>(kj::allocatePooled(std::size_t(capacity) * sizeof(T)));
    }
    static void release(T* data, int32_t capacity) noexcept
    {
        kj::releasePooled(data, std::size_t(capacity) * sizeof(T));
    }
};

template <class T>
class Array {
    static_assert(alignof(T) <= kMaxAllocationAlignment, "element alignment beyond the allocator's");

public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;

    constexpr Array() noexcept = default;

    Array(std::initializer_list<T> items)
    {
        if (items.size() == 0)
            return;
        T* storage = allocateStorage(int32_t(items.size()));
        int32_t n = 0;
        try {
            for (const T& item : items) {
                new (storage + n) T(item);
                ++n;
            }
        } catch (...) {
            destroyRange(storage, n - 1);
            ArrayStorage<T>::release(storage, int32_t(items.size()));
            throw;
        }
        m_data = storage;
        m_count = m_capacity = n;
    }

    // A copy holds exactly the source's count (capacity = count).
    Array(const Array& other) { copyFrom(other); }

    Array(Array&& other) noexcept : m_data(other.m_data), m_count(other.m_count), m_capacity(other.m_capacity)
    {
        other.m_data = nullptr;
        other.m_count = other.m_capacity = 0;
    }

    ~Array() { clear(); }

    Array& operator=(const Array& other)
    {
        if (this != &other) {
            Array copy(other);
            swap(copy);
        }
        return *this;
    }

    Array& operator=(Array&& other) noexcept
    {
        if (this != &other) {
            clear();
            swap(other);
        }
        return *this;
    }

    void swap(Array& other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_count, other.m_count);
        std::swap(m_capacity, other.m_capacity);
    }

    int32_t count() const noexcept { return m_count; }
    int32_t size() const noexcept { return m_count; }
    int32_t capacity() const noexcept { return m_capacity; }
    bool isEmpty() const noexcept { return m_count == 0; }
    T* data() noexcept { return m_data; }
    const T* data() const noexcept { return m_data; }

    // No bounds check: the index must be below count.
    T& operator[](int32_t index) noexcept { return m_data[index]; }
    const T& operator[](int32_t index) const noexcept { return m_data[index]; }
    T& last() noexcept { return m_data[m_count - 1]; }
    const T& last() const noexcept { return m_data[m_count - 1]; }

    T* begin() noexcept { return m_data; }
    T* end() noexcept { return m_data + m_count; }
    const T* begin() const noexcept { return m_data; }
    const T* end() const noexcept { return m_data + m_count; }

    // Grows the capacity to at least n; a failed growth leaves the array unchanged.
    bool reserve(int32_t n)
    {
        if (m_capacity >= n)
            return true;
        int64_t newCapacity = int64_t(m_capacity) * 2;
        if (newCapacity < n)
            newCapacity = n;
        if (newCapacity < 5)
            newCapacity = 4;
        if (newCapacity > INT32_MAX)
            newCapacity = INT32_MAX;
        growTo(int32_t(newCapacity));
        return true;
    }

    // Grows the capacity to exactly n when it is below, for a caller that knows how many
    // elements the array will hold; a failed growth leaves the array unchanged.
    void reserveExactly(int32_t n)
    {
        if (m_capacity < n)
            growTo(n);
    }

    T& append(const T& value)
    {
        if (m_count == m_capacity) {
            T copy(value); // value may live in this array
            reserve(m_count + 1);
            new (m_data + m_count) T(std::move(copy));
        } else {
            new (m_data + m_count) T(value);
        }
        return m_data[m_count++];
    }

    T& append(T&& value)
    {
        if (m_count == m_capacity) {
            T moved(std::move(value));
            reserve(m_count + 1);
            new (m_data + m_count) T(std::move(moved));
        } else {
            new (m_data + m_count) T(std::move(value));
        }
        return m_data[m_count++];
    }

    // Appends an element of a trivial type left default-initialised, for a caller that fills
    // every field in place.
    T& appendUninitialized()
        requires std::is_trivially_default_constructible_v<T>
    {
        if (m_count == m_capacity)
            reserve(m_count + 1);
        new (m_data + m_count) T;
        return m_data[m_count++];
    }

    template <class... Args>
    T& emplace(Args&&... args)
    {
        if (m_count == m_capacity) {
            T value(std::forward<Args>(args)...);
            reserve(m_count + 1);
            new (m_data + m_count) T(std::move(value));
        } else {
            new (m_data + m_count) T(std::forward<Args>(args)...);
        }
        return m_data[m_count++];
    }

    // Default-constructs new elements or destroys the ones past n.
    void resize(int32_t n)
    {
        if (n == m_count)
            return;
        if (n > m_count) {
            reserve(n);
            if constexpr (std::is_trivially_default_constructible_v<T> && std::is_trivially_copyable_v<T>) {
                std::memset(static_cast<void*>(m_data + m_count), 0, std::size_t(n - m_count) * sizeof(T));
                m_count = n;
            } else {
                for (; m_count < n; ++m_count)
                    new (m_data + m_count) T();
            }
        } else {
            destroyRange(m_data + n, m_count - n - 1);
            m_count = n;
        }
    }

    // Grows or shrinks to n elements of a trivial type, the new ones left as they are, for a
    // caller that overwrites them at once.
    void resizeForOverwrite(int32_t n)
        requires std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>
    {
        reserve(n);
        m_count = n;
    }

    // Destroys the elements; the storage and the capacity stay for the next ones.
    void removeAll() noexcept
    {
        if (m_count == 0)
            return;
        destroyRange(m_data, m_count - 1);
        m_count = 0;
    }

    // Destroys the elements and frees the storage.
    void clear() noexcept
    {
        if (!m_data)
            return;
        destroyRange(m_data, m_count - 1);
        ArrayStorage<T>::release(m_data, m_capacity);
        m_data = nullptr;
        m_count = m_capacity = 0;
    }

    // Removes the element at index, shifting the following ones down.
    void removeAt(int32_t index)
    {
        for (int32_t i = index; i + 1 < m_count; ++i)
            m_data[i] = std::move(m_data[i + 1]);
        m_data[m_count - 1].~T();
        --m_count;
    }

    // Takes the element at index out and returns it; the last element moves into its place, so
    // the order is not kept.
    T takeAt(int32_t index)
    {
        T taken = std::move(m_data[index]);
        if (index + 1 < m_count)
            m_data[index] = std::move(m_data[m_count - 1]);
        removeLast();
        return taken;
    }

    void removeLast() noexcept
    {
        m_data[m_count - 1].~T();
        --m_count;
    }

    // Index of the first element equal to value, or -1.
    template <class U>
    int32_t indexOf(const U& value) const
    {
        for (int32_t i = 0; i < m_count; ++i)
            if (m_data[i] == value)
                return i;
        return -1;
    }

    template <class U>
    bool contains(const U& value) const
    {
        return indexOf(value) >= 0;
    }

    // Appends value unless an equal element is present; true when it was appended.
    bool appendUnique(const T& value)
    {
        if (contains(value))
            return false;
        append(value);
        return true;
    }

    // String builder (kj::Array<char>): the characters without a terminator.
    Array& append(const char* text)
        requires std::is_same_v<T, char>;
    Array& appendInt(int32_t value)
        requires std::is_same_v<T, char>;
    Array& appendUInt(uint32_t value)
        requires std::is_same_v<T, char>;
    String toString() const
        requires std::is_same_v<T, char>;

private:
    static T* allocateStorage(int32_t n) { return ArrayStorage<T>::allocate(n); }

    void growTo(int32_t newCapacity)
    {
        T* storage = allocateStorage(newCapacity);
        relocate(storage, newCapacity);
        if (m_data)
            ArrayStorage<T>::release(m_data, m_capacity);
        m_data = storage;
        m_capacity = newCapacity;
    }

    // Destroys first[0] .. first[lastIndex].
    static void destroyRange(T* first, int32_t lastIndex) noexcept
    {
        if constexpr (!std::is_trivially_destructible_v<T>)
            for (int32_t i = 0; i <= lastIndex; ++i)
                first[i].~T();
    }

    // Moves the elements into new storage; the old storage is left without live elements.
    void relocate(T* storage, int32_t capacity)
    {
        if constexpr (std::is_trivially_copyable_v<T>) {
            if (m_count)
                std::memcpy(static_cast<void*>(storage), m_data, std::size_t(m_count) * sizeof(T));
        } else if constexpr (std::is_nothrow_move_constructible_v<T>) {
            for (int32_t i = 0; i < m_count; ++i) {
                new (storage + i) T(std::move(m_data[i]));
                m_data[i].~T();
            }
        } else {
            int32_t i = 0;
            try {
                for (; i < m_count; ++i)
                    new (storage + i) T(m_data[i]);
            } catch (...) {
                destroyRange(storage, i - 1);
                ArrayStorage<T>::release(storage, capacity);
                throw;
            }
            destroyRange(m_data, m_count - 1);
        }
    }

    void copyFrom(const Array& other)
    {
        if (other.m_count == 0)
            return;
        T* storage = allocateStorage(other.m_count);
        int32_t i = 0;
        try {
            if constexpr (std::is_trivially_copyable_v<T>) {
                std::memcpy(static_cast<void*>(storage), other.m_data, std::size_t(other.m_count) * sizeof(T));
                i = other.m_count;
            } else {
                for (; i < other.m_count; ++i)
                    new (storage + i) T(other.m_data[i]);
            }
        } catch (...) {
            destroyRange(storage, i - 1);
            ArrayStorage<T>::release(storage, other.m_count);
            throw;
        }
        m_data = storage;
        m_count = m_capacity = other.m_count;
    }

    T* m_data = nullptr;
    int32_t m_count = 0;
    int32_t m_capacity = 0;
};

template <class T, class U>
bool operator==(const Array<T>& a, const Array<U>& b)
{
    if (a.count() != b.count())
        return false;
    for (int32_t i = 0; i < a.count(); ++i)
        if (!(a[i] == b[i]))
            return false;
    return true;
}

} // namespace kj
