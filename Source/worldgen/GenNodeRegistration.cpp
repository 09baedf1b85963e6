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

// A node list copies its nodes.
const kj::RTTITypeClass* kj::TypeGetter<NodeList>::get()
{
    static const kj::RTTITypeClass type = makeOwnedListType<GenNode>([](void* destination, const void* source) {
        copyNodeList(*static_cast<NodeList*>(destination), *static_cast<const NodeList*>(source));
    });
    return &type;
}
