#pragma once
// Component classes by type id, for tests that build entities from ids.
#include "data/components/ComponentTypes.h"
#include "engine/entity/Entity.h"

namespace kjtest {

struct ComponentClass {
    kj::ComponentBase* (*make)();
    void* (*freeListHead)();
    const kj::RTTITypeClass* (*type)();
};

template <class T>
ComponentClass componentClass()
{
    return {[]() -> kj::ComponentBase* { return new T(); }, []() { return T::freeListHead(); },
            []() { return kj::typeOf<T>(); }};
}

// Indexed by type id.
inline const ComponentClass kComponentClasses[] = {
#define ENTITY_TEST_CLASS(Type) componentClass<::Type>(),
    KJ_COMPONENT_TYPES(ENTITY_TEST_CLASS)
#undef ENTITY_TEST_CLASS
};

inline kj::AutoPtr<kj::ComponentBase> makeComponent(uint32_t typeId)
{
    return kj::AutoPtr<kj::ComponentBase>(kComponentClasses[typeId].make());
}

} // namespace kjtest
