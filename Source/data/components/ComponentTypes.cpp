#include "data/components/ComponentTypes.h"

namespace kj {

namespace {

// Requests each class's type object in type-id order and moves the id counter past its id.
template <class T>
void registerComponentType()
{
    static_assert(sizeof(T) >= sizeof(void*), "a pooled component holds the free-list link");
    ++ComponentBase::s_nextTypeId;
    typeOf<T>();
}

struct ComponentTypeRegistration {
    ComponentTypeRegistration()
    {
#define KJ_REGISTER_COMPONENT_TYPE(Type) registerComponentType<::Type>();
        KJ_COMPONENT_TYPES(KJ_REGISTER_COMPONENT_TYPE)
#undef KJ_REGISTER_COMPONENT_TYPE
    }
};

const ComponentTypeRegistration s_componentTypes;

} // namespace

static_assert(kComponentTypeCount == 99);
static_assert(TransformComponent::s_typeId == 0 && InstanceComponent::s_typeId == 35 &&
              LabelComponent::s_typeId == 41 && TeleportComponent::s_typeId == 94 && ParticleComponent::s_typeId == 98);

} // namespace kj
