/*
 * Builds the reflection type object for the component base and the hooks that let generic code,
 * holding only an untyped pointer, ask a component for its real class and address.
 */
#include "engine/entity/Component.h"

#include "engine/reflection/Message.h"
#include "engine/reflection/Reflect.h"

namespace kj {

const RTTITypeClass* ComponentBase::getType() const
{
    return typeOf<ComponentBase>();
}

namespace detail {

const RTTITypeClass* componentDynamicType(const void* object)
{
    // The pointer must have started as a ComponentBase*, since a cast from void* adjusts no
    // offset.
    return static_cast<const ComponentBase*>(object)->getType();
}

const void* componentMostDerived(const void* object)
{
    // dynamic_cast to void* yields the start of the complete object, wherever its ComponentBase
    // part sits.
    return dynamic_cast<const void*>(static_cast<const ComponentBase*>(object));
}

// Nothing is read or written at this level, so m_initialized never reaches an archive through
// these hooks.
void readComponentBase(BinaryInArchiver&, void*) {}

void writeComponentBase(BinaryOutArchiver&, const void*) {}

} // namespace detail

const RTTITypeClass* TypeGetter<ComponentBase>::get()
{
    RTTIClassHooks hooks;
    hooks.getFields = &detail::noFields<ComponentBase>;
    hooks.getDynamicType = &detail::componentDynamicType;
    hooks.getMostDerived = &detail::componentMostDerived;
    hooks.readEntry = &detail::readComponentBase;
    hooks.writeEntry = &detail::writeComponentBase;
    // Copy copies m_initialized; instantiate and construct refuse (the class is abstract).
    static const RTTITypeClass* const built = [&] {
        // Function-local statics are built on first use, so another file's static initializer may
        // call this first.
        static const RTTITypeClass type("ComponentBase", uint32_t(sizeof(ComponentBase)),
                                        initTypeOps<ComponentBase>(false), RTTIType::Registration::ByNameAndId, nullptr,
                                        0, hooks);
        return registered(type);
    }();
    return built;
}

static const TypeRegistrar s_componentBaseType(typeOf<ComponentBase>());

} // namespace kj

KJ_REGISTER_CLASS(kj::MessageBase, kj::RTTINoParent);
