#pragma once
// kj::SharedPtr<T>: {object, control block}. The control block is a separate allocation with an
// atomic reference count and the deleter that destroys the object when the count falls to 0.
// Control blocks come from the engine's block pools (kj::takePooledBlock): each thread keeps the
// blocks it frees for its next ones, and the threads trade spare blocks through shared lists.
#include <atomic>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace kj {

struct SharedControlBlock {
    std::atomic<int32_t> count;
    void (*deleter)(void* object);
    void* object; // the object as it was attached, for the deleter
};

// A control block with count 1 from the pool; throws kj::BadAlloc when none can be had.
SharedControlBlock* newControlBlock(void (*deleter)(void*), void* object);
// Gives a block of newControlBlock back to the pool; any thread may give back any block.
void deleteControlBlock(SharedControlBlock* block) noexcept;

template <class T>
class SharedPtr {
public:
    constexpr SharedPtr() noexcept = default;
    constexpr SharedPtr(std::nullptr_t) noexcept {}

    // Owns object with a deleter that deletes it (null stays null).
    explicit SharedPtr(T* object) { reset(object); }

    SharedPtr(const SharedPtr& other) noexcept : m_object(other.m_object), m_control(other.m_control) { retain(); }
    SharedPtr(SharedPtr&& other) noexcept : m_object(other.m_object), m_control(other.m_control)
    {
        other.m_object = nullptr;
        other.m_control = nullptr;
    }

    template <class U>
        requires std::is_convertible_v<U*, T*>
    SharedPtr(const SharedPtr<U>& other) noexcept : m_object(other.m_object), m_control(other.m_control)
    {
        retain();
    }

    template <class U>
        requires std::is_convertible_v<U*, T*>
    SharedPtr(SharedPtr<U>&& other) noexcept : m_object(other.m_object), m_control(other.m_control)
    {
        other.m_object = nullptr;
        other.m_control = nullptr;
    }

    ~SharedPtr() { release(); }

    SharedPtr& operator=(const SharedPtr& other) noexcept
    {
        if (m_control == other.m_control) {
            m_object = other.m_object;
            return *this;
        }
        // The source is read and retained before the old reference goes: releasing it may
        // destroy the object that holds the source (p = p->next).
        T* object = other.m_object;
        SharedControlBlock* control = other.m_control;
        if (control)
            control->count.fetch_add(1, std::memory_order_relaxed);
        release();
        m_object = object;
        m_control = control;
        return *this;
    }

    SharedPtr& operator=(SharedPtr&& other) noexcept
    {
        if (this != &other) {
            T* object = other.m_object;
            SharedControlBlock* control = other.m_control;
            other.m_object = nullptr;
            other.m_control = nullptr;
            release();
            m_object = object;
            m_control = control;
        }
        return *this;
    }

    // Attaches a new control block with count 1 to object (a shared pointer that owns nothing).
    void attachControlBlock(T* object, void (*deleter)(void*))
    {
        m_control = newControlBlock(deleter, static_cast<void*>(object));
        m_object = object;
    }

    // Releases the old reference and owns object with a fresh control block whose deleter receives
    // deleterArgument (the object as it was made, when object points at one of its bases).
    void adopt(T* object, void (*deleter)(void*), void* deleterArgument)
    {
        release();
        m_control = newControlBlock(deleter, deleterArgument);
        m_object = object;
    }

    // Drops the reference; the last one calls the deleter and frees the control block.
    void release() noexcept
    {
        if (m_control && m_control->count.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            m_control->deleter(m_control->object);
            deleteControlBlock(m_control);
        }
        m_object = nullptr;
        m_control = nullptr;
    }

    // Releases the old reference and owns object with a fresh control block.
    void reset(T* object = nullptr)
    {
        release();
        if (!object)
            return;
        try {
            attachControlBlock(object, &deleteObject);
        } catch (...) {
            delete object;
            throw;
        }
    }

    T* get() const noexcept { return m_object; }
    T* operator->() const noexcept { return m_object; }
    T& operator*() const noexcept { return *m_object; }
    explicit operator bool() const noexcept { return m_object != nullptr; }
    int32_t useCount() const noexcept { return m_control ? m_control->count.load(std::memory_order_relaxed) : 0; }

    friend bool operator==(const SharedPtr& a, const SharedPtr& b) noexcept { return a.m_object == b.m_object; }
    friend bool operator==(const SharedPtr& a, std::nullptr_t) noexcept { return a.m_object == nullptr; }

private:
    template <class U>
    friend class SharedPtr;

    static void deleteObject(void* object) { delete static_cast<T*>(object); }

    void retain() noexcept
    {
        if (m_control)
            m_control->count.fetch_add(1, std::memory_order_relaxed);
    }

    T* m_object = nullptr;
    SharedControlBlock* m_control = nullptr;
};

template <class T, class... Args>
SharedPtr<T> makeShared(Args&&... args)
{
    return SharedPtr<T>(new T(std::forward<Args>(args)...));
}

} // namespace kj
