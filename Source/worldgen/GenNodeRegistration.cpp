// Reflection of the generator node base.
#include "engine/math/VectorReflection.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"
#include "worldgen/GenNode.h"
#include "worldgen/OwnedListType.h"

KJ_REGISTER_CLASS(GenNode, kj::RTTINoParent,
                  KJ_FIELD(input),
                  KJ_FIELD(output),
                  KJ_FIELD(resolution));

using NodeList = kj::Array<kj::AutoPtr<GenNode>>;

// A node list's copy takes the nodes, leaving the source's entries empty.
const kj::RTTITypeClass* kj::TypeGetter<NodeList>::get()
{
    static const kj::RTTITypeClass type = makeOwnedListType<GenNode>();
    return &type;
}
