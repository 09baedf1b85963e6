// Reflection of the generator node base.
#include "engine/math/VectorReflection.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"
#include "worldgen/GenNode.h"

KJ_REGISTER_CLASS(GenNode, kj::RTTINoParent,
                  KJ_FIELD(input),
                  KJ_FIELD(output),
                  KJ_FIELD(resolution));

namespace {

using NodeList = kj::Array<kj::AutoPtr<GenNode>>;

void readNodeList(kj::BinaryInArchiver& reader, void* object)
{
    NodeList& list = *static_cast<NodeList*>(object);
    int32_t count = 0;
    reader.readI32(count);
    reader.checkCountFits(count, 4);
    if (count < list.count())
        list.resize(count);
    else
        list.reserve(reader.initialCapacity(count, sizeof(kj::AutoPtr<GenNode>)));
    for (kj::AutoPtr<GenNode>& node : list)
        reader.readValue(node);
    while (list.count() < count)
        reader.readValue(list.emplace());
}

void writeNodeList(kj::BinaryOutArchiver& writer, const void* object)
{
    const NodeList& list = *static_cast<const NodeList*>(object);
    writer.writeI32(list.count());
    for (const kj::AutoPtr<GenNode>& node : list)
        writer.writeValue(node);
}

kj::RTTITypeOps nodeListOps()
{
    kj::RTTITypeOps ops;
    ops.isPlain = true;
    ops.onLoaded = [](void*) {};
    ops.copy = [](void* destination, const void* source) {
        copyNodeList(*static_cast<NodeList*>(destination), *static_cast<const NodeList*>(source));
    };
    ops.instantiate = []() -> void* { return new NodeList(); };
    ops.destroy = [](void* object) { delete static_cast<NodeList*>(object); };
    ops.construct = [](void* memory) {
        if (memory)
            new (memory) NodeList();
    };
    ops.destruct = [](void* object) { static_cast<NodeList*>(object)->~NodeList(); };
    return ops;
}

} // namespace

const kj::RTTITypeClass* kj::TypeGetter<NodeList>::get()
{
    static const kj::RTTITypeClass type = kj::detail::makeContainerType<NodeList>(
        "Array", new kj::RTTIAttribArray<kj::AutoPtr<GenNode>>(), &readNodeList, &writeNodeList, nodeListOps());
    return &type;
}
