#pragma once
// The reflection type of a list of owned records of a class family (kj::Array<kj::AutoPtr<T>>):
// its binary form is the count, then each record in its pointer form, read over the list in
// place. Its copy moves the records (moveOwnedList), leaving the source's entries empty.
#include "engine/core/Array.h"
#include "engine/core/AutoPtr.h"
#include "engine/reflection/BinaryArchive.h"
#include "engine/reflection/ReflectionContainers.h"

#include <new>

template <class T>
void readOwnedList(kj::BinaryInArchiver& reader, void* object)
{
    kj::Array<kj::AutoPtr<T>>& list = *static_cast<kj::Array<kj::AutoPtr<T>>*>(object);
    int32_t count = 0;
    reader.readI32(count);
    reader.checkCountFits(count, 4);
    if (count < list.count())
        list.resize(count);
    else
        list.reserve(reader.initialCapacity(count, sizeof(kj::AutoPtr<T>)));
    for (kj::AutoPtr<T>& record : list)
        reader.readValue(record);
    while (list.count() < count)
        reader.readValue(list.emplace());
}

template <class T>
void writeOwnedList(kj::BinaryOutArchiver& writer, const void* object)
{
    const kj::Array<kj::AutoPtr<T>>& list = *static_cast<const kj::Array<kj::AutoPtr<T>>*>(object);
    writer.writeI32(list.count());
    for (const kj::AutoPtr<T>& record : list)
        writer.writeValue(record);
}

// Moves every record of source into destination (which drops its own); source keeps its count,
// with empty entries.
template <class T>
void moveOwnedList(kj::Array<kj::AutoPtr<T>>& destination, kj::Array<kj::AutoPtr<T>>& source)
{
    if (&destination == &source)
        return;
    destination.clear();
    destination.reserve(source.count());
    for (kj::AutoPtr<T>& record : source)
        destination.emplace().reset(record.detach());
}

template <class T>
kj::RTTITypeClass makeOwnedListType()
{
    using List = kj::Array<kj::AutoPtr<T>>;
    kj::RTTITypeOps ops;
    ops.isPlain = true;
    ops.onLoaded = [](void*) {};
    ops.copy = [](void* destination, const void* source) {
        moveOwnedList(*static_cast<List*>(destination), *const_cast<List*>(static_cast<const List*>(source)));
    };
    ops.instantiate = []() -> void* { return new List(); };
    ops.destroy = [](void* object) { delete static_cast<List*>(object); };
    ops.construct = [](void* memory) {
        if (memory)
            new (memory) List();
    };
    ops.destruct = [](void* object) { static_cast<List*>(object)->~List(); };
    return kj::detail::makeContainerType<List>("Array", new kj::RTTIAttribArray<kj::AutoPtr<T>>(), &readOwnedList<T>,
                                               &writeOwnedList<T>, ops);
}
