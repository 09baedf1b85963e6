#pragma once
// Small scope helpers shared by the text parsers.
#include <cstdint>

namespace kj::detail {

// Keeps a count (a nesting depth) raised while it lives.
class ScopedIncrement {
public:
    explicit ScopedIncrement(int32_t& count) : m_count(count) { ++m_count; }
    ~ScopedIncrement() { --m_count; }
    ScopedIncrement(const ScopedIncrement&) = delete;
    ScopedIncrement& operator=(const ScopedIncrement&) = delete;

private:
    int32_t& m_count;
};

// Destroys an object made for a value unless it was handed on.
class MadeObject {
public:
    MadeObject(void* object, void (*destroy)(void*)) : m_object(object), m_destroy(destroy) {}
    ~MadeObject()
    {
        if (m_object && m_destroy)
            m_destroy(m_object);
    }
    MadeObject(const MadeObject&) = delete;
    MadeObject& operator=(const MadeObject&) = delete;
    void* release() noexcept
    {
        void* object = m_object;
        m_object = nullptr;
        return object;
    }
    unsigned char* get() const noexcept { return static_cast<unsigned char*>(m_object); }

private:
    void* m_object;
    void (*m_destroy)(void*);
};

} // namespace kj::detail
