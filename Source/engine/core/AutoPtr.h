#pragma once
// kj::AutoPtr<T>: the single owner of an object, deleted through its virtual destructor.
#include <cstddef>
#include <utility>

namespace kj {

template <class T>
class AutoPtr {
public:
    constexpr AutoPtr() noexcept = default;
    constexpr AutoPtr(std::nullptr_t) noexcept {}
    explicit AutoPtr(T* object) noexcept : m_object(object) {}
    AutoPtr(const AutoPtr&) = delete;
    AutoPtr(AutoPtr&& other) noexcept : m_object(other.m_object) { other.m_object = nullptr; }
    template <class U>
    AutoPtr(AutoPtr<U>&& other) noexcept : m_object(other.detach())
    {
    }
    ~AutoPtr()
    {
        delete m_object;
        m_object = nullptr;
    }

    AutoPtr& operator=(const AutoPtr&) = delete;
    AutoPtr& operator=(AutoPtr&& other) noexcept
    {
        if (this != &other)
            reset(other.detach());
        return *this;
    }
    // Deletes the old object first unless it is the same one.
    AutoPtr& operator=(T* object) noexcept
    {
        reset(object);
        return *this;
    }

    void reset(T* object = nullptr) noexcept
    {
        if (object == m_object)
            return;
        delete m_object;
        m_object = object;
    }

    // Gives up ownership without deleting.
    T* detach() noexcept
    {
        T* object = m_object;
        m_object = nullptr;
        return object;
    }

    T* get() const noexcept { return m_object; }
    T* operator->() const noexcept { return m_object; }
    T& operator*() const noexcept { return *m_object; }
    explicit operator bool() const noexcept { return m_object != nullptr; }

private:
    T* m_object = nullptr;
};

} // namespace kj
