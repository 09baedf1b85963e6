#pragma once
// kj::Maybe<T>: {hasValue, value}; the value exists only while the flag is set.
//
// Assignment copies the flag and, when the source holds one, copy-constructs the value after
// destroying the old one. A trivially destructible value is not destroyed by a reset, so an
// absent source leaves its bytes as they were (read as absent).
#include <new>
#include <type_traits>
#include <utility>

namespace kj {

template <class T>
class Maybe {
public:
    constexpr Maybe() noexcept {}
    Maybe(const T& value) : m_hasValue(true) { new (&m_value) T(value); }
    Maybe(T&& value) : m_hasValue(true) { new (&m_value) T(std::move(value)); }
    Maybe(const Maybe& other)
    {
        if (other.m_hasValue) {
            new (&m_value) T(other.m_value);
            m_hasValue = true;
        }
    }
    Maybe(Maybe&& other) noexcept(std::is_nothrow_move_constructible_v<T>)
    {
        if (other.m_hasValue) {
            new (&m_value) T(std::move(other.m_value));
            m_hasValue = true;
        }
    }
    ~Maybe() { reset(); }

    Maybe& operator=(const Maybe& other)
    {
        if (this != &other) {
            if (other.m_hasValue)
                set(other.m_value);
            else
                reset();
        }
        return *this;
    }
    Maybe& operator=(Maybe&& other) noexcept(std::is_nothrow_move_constructible_v<T>)
    {
        if (this != &other) {
            if (other.m_hasValue)
                set(std::move(other.m_value));
            else
                reset();
        }
        return *this;
    }

    template <class... Args>
    T& set(Args&&... args)
    {
        reset();
        new (&m_value) T(std::forward<Args>(args)...);
        m_hasValue = true;
        return m_value;
    }

    void reset() noexcept
    {
        if (m_hasValue) {
            m_hasValue = false;
            if constexpr (!std::is_trivially_destructible_v<T>)
                m_value.~T();
        }
    }

    bool hasValue() const noexcept { return m_hasValue; }
    explicit operator bool() const noexcept { return m_hasValue; }
    // The value; only while hasValue() is true.
    T& value() noexcept { return m_value; }
    const T& value() const noexcept { return m_value; }
    T* operator->() noexcept { return &m_value; }
    const T* operator->() const noexcept { return &m_value; }
    T& operator*() noexcept { return m_value; }
    const T& operator*() const noexcept { return m_value; }

private:
    bool m_hasValue = false;
    union {
        T m_value;
    };
};

} // namespace kj
