#pragma once
// The component base. Every component class T derives from kj::Component<T>, which derives from
// kj::ComponentBase and from T's object pool (1024 objects per chunk):
//
//   class TransformComponent : public kj::Component<TransformComponent> {
//       KJ_COMPONENT(TransformComponent)
//   public:
//       ...members...
//   };
//
// and its registration .cpp has KJ_REGISTER_COMPONENT(TransformComponent, KJ_FIELD(...), ...).
// The class must be listed in ComponentTypeList.h, which gives it its type id.
//
// Each component has three type objects in its parent chain: its own (registered under the class
// name), "Component" (one per class, not registered) and "ComponentBase" (registered).
#include "engine/core/AutoPtr.h"
#include "engine/core/ObjectPool.h"
#include "engine/entity/ComponentTypeList.h"
#include "engine/reflection/Reflection.h"

#include <cstdint>
#include <typeinfo>

namespace kj {

class ComponentBase {
public:
    ComponentBase() noexcept = default;
    // A copy starts with m_initialized clear, so every clone does; assignment copies the flag.
    ComponentBase(const ComponentBase&) noexcept {}
    ComponentBase& operator=(const ComponentBase& other) noexcept
    {
        m_initialized = other.m_initialized;
        return *this;
    }
    virtual ~ComponentBase() = 0;

    // The class's component type id (0 to 98).
    virtual uint32_t getTypeId() const = 0;
    // A copy of the same class, from that class's pool.
    virtual AutoPtr<ComponentBase> clone() const = 0;
    // The reflection type of the object's class.
    virtual const RTTITypeClass* getType() const;

    // Set by the game rule owning the component type once it has done its one-time set-up;
    // while set, the entity database runs no component hook on the component.
    bool m_initialized = false;

    // Moved past each class's id by the start-up registration (ComponentTypes.cpp), in id
    // order; holds the number of component classes afterwards.
    static inline uint32_t s_nextTypeId = 0;
};

inline ComponentBase::~ComponentBase() = default;

// "ComponentBase": registered, no fields, no parent; its dynamic type is the object's getType.
template <>
struct TypeGetter<ComponentBase> {
    static const RTTITypeClass* get();
};

template <class T>
class Component;

// The "Component" type object of Component<T>: unregistered, no fields, parent "ComponentBase".
template <class T>
struct TypeGetter<Component<T>> {
    static const RTTITypeClass* get();
};

template <class T>
class Component : public ComponentBase, public ObjectPoolAllocated<T, 1024> {
public:
    static constexpr uint32_t s_typeId = componentTypeIdOf<T>();
    static_assert(s_typeId != kNoComponentTypeId, "every component class is listed in ComponentTypeList.h");

    uint32_t getTypeId() const override { return s_typeId; }

    // Copy-constructs a T in storage popped from T's pool; a throwing copy gives the storage back.
    AutoPtr<ComponentBase> clone() const override
    {
        return AutoPtr<ComponentBase>(new T(static_cast<const T&>(*this)));
    }

    // Overridden by T with its own type; this level answers only during construction.
    const RTTITypeClass* getType() const override { return typeOf<Component<T>>(); }

    ~Component() override = default;

protected:
    // Only complete component classes are created.
    Component() noexcept = default;
    Component(const Component&) noexcept = default;
    Component& operator=(const Component&) noexcept = default;
    // A class's own members (strings, arrays) move; the base's flag is copied.
    Component(Component&&) noexcept = default;
    Component& operator=(Component&&) noexcept = default;
};

namespace detail {

// Hooks of the "ComponentBase" type, shared by the "Component" level.
const RTTITypeClass* componentDynamicType(const void* object);
const void* componentMostDerived(const void* object);
void readComponentBase(BinaryInArchiver& reader, void* object);
void writeComponentBase(BinaryOutArchiver& writer, const void* object);

// Builds the "Component" type object of Component<T>.
template <class T>
RTTITypeClass makeComponentLevelType()
{
    using Level = Component<T>;
    RTTITypeOps ops;
    ops.onLoaded = [](void*) {};
    ops.copy = [](void* destination, const void* source) {
        static_cast<Level*>(destination)->m_initialized = static_cast<const Level*>(source)->m_initialized;
    };
    ops.instantiate = []() -> void* {
        refuseInstantiate(runtimeTypeName(typeid(Level)));
        return nullptr;
    };
    ops.destroy = [](void* object) { delete static_cast<Level*>(object); };
    ops.construct = [](void*) { refuseConstruct(runtimeTypeName(typeid(Level))); };
    ops.destruct = [](void* object) { static_cast<Level*>(object)->~Level(); };
    ops.isPlain = false;

    RTTIClassHooks hooks;
    hooks.getFields = &noFields<Level>;
    hooks.getDynamicType = &componentDynamicType;
    hooks.getMostDerived = &componentMostDerived;
    // The parent "ComponentBase" sits at offset 0 and has no fields of its own.
    hooks.readEntry = &readComponentBase;
    hooks.writeEntry = &writeComponentBase;
    return RTTITypeClass("Component", uint32_t(sizeof(ComponentBase)), ops, RTTIType::Registration::None,
                         typeOf<ComponentBase>(), baseOffset<Level, ComponentBase>(), hooks);
}

} // namespace detail

template <class T>
const RTTITypeClass* TypeGetter<Component<T>>::get()
{
    static const RTTITypeClass type = detail::makeComponentLevelType<T>();
    return &type;
}

} // namespace kj

// Inside a component class: answers getType with the class's own type object.
#define KJ_COMPONENT(Type)                                                                                              \
public:                                                                                                                \
    const ::kj::RTTITypeClass* getType() const override { return ::kj::typeOf<Type>(); }

// In the class's registration .cpp (with engine/Reflect.h): the class type, parent "Component",
// and its fields in field-table order.
#define KJ_REGISTER_COMPONENT(Type, ...)                                                                                \
    KJ_REGISTER_CLASS_IMPL(Type, ::kj::detail::unqualifiedName(#Type), ::kj::Component<Type>, false,                   \
                           #__VA_ARGS__ __VA_OPT__(, ) __VA_ARGS__)
