// Every component class: a clone starts uninitialised, the copy operation carries the flag.
#include "data/components/ComponentTypes.h"

#include <gtest/gtest.h>

namespace {

// The flag is raised on the source first, because a source left at false could not show whether
// clone() resets the flag or merely copies it.
template <class T>
void expectCloneAndCopyFlags()
{
    const kj::RTTITypeClass* type = kj::typeOf<T>();
    SCOPED_TRACE(type->name);
    auto* source = static_cast<T*>(type->ops.instantiate());
    source->m_initialized = true;
    kj::AutoPtr<kj::ComponentBase> clone = source->clone();
    EXPECT_EQ(clone->getType(), type);
    EXPECT_FALSE(clone->m_initialized);

    auto* destination = static_cast<T*>(type->ops.instantiate());
    type->ops.copy(destination, source);
    EXPECT_TRUE(destination->m_initialized);
    // Objects from ops.instantiate() go back through ops.destroy, while the AutoPtr owns the
    // clone.
    type->ops.destroy(destination);
    type->ops.destroy(source);
}

TEST(EveryComponent, ACloneStartsUninitialisedAndTheCopyOperationCarriesTheFlag)
{
// Expands to one call per listed class; SCOPED_TRACE names the failing one.
#define KJ_EXPECT_FLAGS(Class) expectCloneAndCopyFlags<Class>();
    KJ_COMPONENT_TYPES(KJ_EXPECT_FLAGS)
#undef KJ_EXPECT_FLAGS
}

} // namespace
