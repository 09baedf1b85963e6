#pragma once
// Named resources: per type, a registry of shared cells by name. A kj::Handle<T> holds a cell and
// the name; replacing the resource of a cell (a reload) replaces it under every handle.
#include "engine/core/Exception.h"
#include "engine/core/Hash.h"
#include "engine/core/SharedPtr.h"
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

namespace detail {

template <class T>
const char* resourceTypeName()
{
    if constexpr (requires { TypeGetter<T>::get(); })
        return typeOf<T>()->name;
    else
        return runtimeTypeName(typeid(T));
}

template <class T>
struct ResourceRegistry {
    std::mutex mutex;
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
// A registry holds at most kMaxResources names: a new name past them throws kj::Exception and
// changes nothing.
template <class T>
void registerResource(const char* name, const SharedPtr<T>& resource)
{
    detail::ResourceRegistry<T>& registry = detail::resourceRegistry<T>();
    std::lock_guard<std::mutex> lock(registry.mutex);
    if (SharedPtr<ResourceCell<T>>* cell = registry.cells.find(name)) {
        (*cell)->resource = resource;
        return;
    }
    if (registry.cells.count() >= kMaxResources)
        throw Exception(String::format("Resource \"%s\" (of type %s) not registered: the registry is full (%lld names)",
                                       name, detail::resourceTypeName<T>(), (long long)kMaxResources));
    SharedPtr<ResourceCell<T>> cell(new ResourceCell<T>{resource});
    registry.cells.insert(name, cell);
}

// The registry entry of name, or null.
template <class T>
SharedPtr<ResourceCell<T>> findResource(const char* name)
{
    detail::ResourceRegistry<T>& registry = detail::resourceRegistry<T>();
    std::lock_guard<std::mutex> lock(registry.mutex);
    SharedPtr<ResourceCell<T>>* cell = registry.cells.find(name);
    return cell ? *cell : SharedPtr<ResourceCell<T>>();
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

// How many names the registry of T holds, and how many its table has room for before it grows.
template <class T>
int32_t resourceCount()
{
    detail::ResourceRegistry<T>& registry = detail::resourceRegistry<T>();
    std::lock_guard<std::mutex> lock(registry.mutex);
    return registry.cells.count();
}

template <class T>
int32_t resourceCapacity()
{
    detail::ResourceRegistry<T>& registry = detail::resourceRegistry<T>();
    std::lock_guard<std::mutex> lock(registry.mutex);
    return registry.cells.capacity();
}

// Empties the registry of T and frees its table, as the graphics layer does when it shuts down.
// Handles keep their cells and resources; a name registered again gets a new cell.
template <class T>
void clearResources()
{
    detail::ResourceRegistry<T>& registry = detail::resourceRegistry<T>();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.cells = Hash<String, SharedPtr<ResourceCell<T>>>();
}

} // namespace kj
