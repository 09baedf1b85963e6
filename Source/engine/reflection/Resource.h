#pragma once
// Named resources: per type, a registry of shared cells by name. A kj::Handle<T> holds a cell and
// the name; replacing the resource of a cell (a reload) replaces it under every handle.
//
//   kj::registerResource("Shadow", shadow);                      // a second call replaces it
//   kj::Handle<kj::FrameBuffer> fb = kj::getResource<kj::FrameBuffer>("Shadow");   // or throws
//   kj::Handle<kj::FrameBuffer> maybe = kj::getOrNullResource<kj::FrameBuffer>("Bloom");
//
// One name has one entry, so the newest registration of a name is the one found, however often
// the table has grown since. The table grows by doubling from 4.
#include "engine/core/Exception.h"
#include "engine/core/Hash.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/SpinLock.h"
#include "engine/core/String.h"
#include "engine/reflection/Reflection.h"

#include <mutex>

namespace kj {

template <class T>
struct ResourceCell {
    SharedPtr<T> resource;
};

template <class T>
class Handle {
public:
    Handle() = default;
    Handle(const char* name, const SharedPtr<ResourceCell<T>>& cell) : m_cell(cell), m_name(name) {}

    // A fresh default resource for the caller to fill and register.
    static SharedPtr<T> createNew() { return makeShared<T>(); }

    T* get() const noexcept { return m_cell ? m_cell->resource.get() : nullptr; }
    T* operator->() const noexcept { return get(); }
    bool hasValue() const noexcept { return get() != nullptr; }
    const String& getName() const noexcept { return m_name; }
    const SharedPtr<ResourceCell<T>>& getCell() const noexcept { return m_cell; }

    void assign(const SharedPtr<ResourceCell<T>>& cell, const char* name)
    {
        m_name = name;
        m_cell = cell;
    }

    friend bool operator==(const Handle& a, const Handle& b) noexcept { return a.m_cell == b.m_cell && a.m_name == b.m_name; }

private:
    SharedPtr<ResourceCell<T>> m_cell;
    String m_name;
};

// The most names one registry holds (its table's 16-bit chains).
inline constexpr int64_t kMaxResources = Hash<String, int>::kMaxEntries;

// The registered type name of a resource type that is only declared where its registry is used
// (ResourceTypeName<FrameBuffer>::value = "FrameBuffer"); reflected types need none.
template <class T>
struct ResourceTypeName {};

namespace detail {

template <class T>
const char* resourceTypeName()
{
    if constexpr (requires { ResourceTypeName<T>::value; })
        return ResourceTypeName<T>::value;
    else if constexpr (requires { TypeGetter<T>::get(); })
        return typeOf<T>()->name;
    else
        return runtimeTypeName(typeid(T));
}

template <class T>
struct ResourceRegistry {
    // Looked up by name many times a frame, written at load: a lock that is cheap to take free.
    SpinLock mutex;
    Hash<String, SharedPtr<ResourceCell<T>>> cells;
};

template <class T>
ResourceRegistry<T>& resourceRegistry()
{
    static ResourceRegistry<T> registry;
    return registry;
}

} // namespace detail

// Registers resource under name; a name already registered gets the new resource in its cell.
// Returns the registered pointer, which lives in the cell as long as the registry or a handle
// holds it. A registry holds at most kMaxResources names: a new name past them throws
// kj::Exception and changes nothing.
template <class T>
SharedPtr<T>* registerResource(const char* name, const SharedPtr<T>& resource)
{
    detail::ResourceRegistry<T>& registry = detail::resourceRegistry<T>();
    std::lock_guard<SpinLock> lock(registry.mutex);
    if (SharedPtr<ResourceCell<T>>* cell = registry.cells.find(name)) {
        (*cell)->resource = resource;
        return &(*cell)->resource;
    }
    if (registry.cells.count() >= kMaxResources)
        throw Exception(String::format("Resource \"%s\" (of type %s) not registered: the registry is full (%lld names)",
                                       name, detail::resourceTypeName<T>(), (long long)kMaxResources));
    SharedPtr<ResourceCell<T>> cell(new ResourceCell<T>{resource});
    registry.cells.insert(name, cell);
    return &cell->resource;
}

// The registry entry of name, or null.
template <class T>
SharedPtr<ResourceCell<T>> findResource(const char* name)
{
    detail::ResourceRegistry<T>& registry = detail::resourceRegistry<T>();
    std::lock_guard<SpinLock> lock(registry.mutex);
    SharedPtr<ResourceCell<T>>* cell = registry.cells.find(name);
    return cell ? *cell : SharedPtr<ResourceCell<T>>();
}

// The registry's cell of name, or null, without a reference of its own: the cell lives while
// the name stays registered (until clearResources), so the caller keeps it no longer than that.
template <class T>
ResourceCell<T>* findResourceCell(const char* name)
{
    detail::ResourceRegistry<T>& registry = detail::resourceRegistry<T>();
    std::lock_guard<SpinLock> lock(registry.mutex);
    SharedPtr<ResourceCell<T>>* cell = registry.cells.find(name);
    return cell ? cell->get() : nullptr;
}

// Points handle at the registered resource name; throws kj::Exception when it is not registered.
template <class T>
void getResource(Handle<T>& handle, const char* name)
{
    SharedPtr<ResourceCell<T>> cell = findResource<T>(name);
    if (!cell)
        throw Exception(String::format("Resource \"%s\" (of type %s) not found", name, detail::resourceTypeName<T>()));
    handle.assign(cell, name);
}

// A handle on the registered resource name; throws kj::Exception when it is not registered.
template <class T>
Handle<T> getResource(const char* name)
{
    Handle<T> handle;
    getResource(handle, name);
    return handle;
}

// A handle on the registered resource name, or an empty handle (no resource, empty name).
template <class T>
Handle<T> getOrNullResource(const char* name)
{
    SharedPtr<ResourceCell<T>> cell = findResource<T>(name);
    return cell ? Handle<T>(name, cell) : Handle<T>();
}

// How many names the registry of T holds, and how many its table has room for before it grows.
template <class T>
int32_t resourceCount()
{
    detail::ResourceRegistry<T>& registry = detail::resourceRegistry<T>();
    std::lock_guard<SpinLock> lock(registry.mutex);
    return registry.cells.count();
}

template <class T>
int32_t resourceCapacity()
{
    detail::ResourceRegistry<T>& registry = detail::resourceRegistry<T>();
    std::lock_guard<SpinLock> lock(registry.mutex);
    return registry.cells.capacity();
}

// Empties the registry of T and frees its table, as the graphics layer does when it shuts down.
// Handles keep their cells and resources; a name registered again gets a new cell.
template <class T>
void clearResources()
{
    detail::ResourceRegistry<T>& registry = detail::resourceRegistry<T>();
    std::lock_guard<SpinLock> lock(registry.mutex);
    registry.cells = Hash<String, SharedPtr<ResourceCell<T>>>();
}

} // namespace kj
